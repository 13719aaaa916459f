#include "qxFilter.h"

#include "qxSqlTokens.h"
#include "qxText.h"

namespace qx::data {

using detail::Tok;
using detail::Token;

struct Filter::Node {
    enum Kind { And, Or, Not, Cmp, IsNull, Like, In } kind = Cmp;
    std::shared_ptr<const Node> a, b;
    int field = -1;
    std::string op;
    std::vector<Variant> values;  // literal(s), already of the field's type where possible
    bool ignoreCase = false;
};

namespace {

std::u32string fold(std::u32string s, bool ic) {
    if (ic)
        for (auto& c : s)
            if (c < 128) c = static_cast<char32_t>(std::toupper(static_cast<int>(c)));
    return s;
}

bool like32(const std::u32string& v, size_t i, const std::u32string& p, size_t j) {
    while (j < p.size()) {
        char32_t pc = p[j];
        if (pc == U'%' || pc == U'*') {
            while (j < p.size() && (p[j] == U'%' || p[j] == U'*')) ++j;
            if (j == p.size()) return true;
            for (size_t k = i; k <= v.size(); ++k)
                if (like32(v, k, p, j)) return true;
            return false;
        }
        if (i >= v.size()) return false;
        if (pc != U'_' && pc != U'?' && pc != v[i]) return false;
        ++i;
        ++j;
    }
    return i == v.size();
}

class Parser {
public:
    Parser(std::string_view src, const std::vector<FieldDef>& f, bool ic)
        : src_(src), fields_(f), ic_(ic), toks_(detail::Tokenize(src, msg())) {}

    std::shared_ptr<const Filter::Node> Parse() {
        auto n = orExpr();
        if (cur().kind != Tok::End) fail();
        return n;
    }

private:
    using NodeP = std::shared_ptr<const Filter::Node>;
    std::string msg() const { return "过滤条件“" + std::string(src_) + "”不正确"; }
    [[noreturn]] void fail() const { throw EDataError(msg() + "！"); }
    const Token& cur() const { return toks_[p_]; }
    bool word(std::string_view w) {
        if (cur().IsWord(w)) { ++p_; return true; }
        return false;
    }
    NodeP bin(Filter::Node::Kind k, NodeP a, NodeP b) {
        auto n = std::make_shared<Filter::Node>();
        n->kind = k; n->a = std::move(a); n->b = std::move(b);
        return n;
    }
    NodeP orExpr() {
        NodeP n = andExpr();
        while (word("OR")) n = bin(Filter::Node::Or, n, andExpr());
        return n;
    }
    NodeP andExpr() {
        NodeP n = notExpr();
        while (word("AND")) n = bin(Filter::Node::And, n, notExpr());
        return n;
    }
    NodeP notExpr() {
        if (word("NOT")) return bin(Filter::Node::Not, notExpr(), nullptr);
        if (cur().kind == Tok::LParen) {
            ++p_;
            NodeP n = orExpr();
            if (cur().kind != Tok::RParen) fail();
            ++p_;
            return n;
        }
        return predicate();
    }
    Variant literal(int field) {
        const Token& t = cur();
        Variant v;
        if (t.kind == Tok::Text) v = Variant(t.text);
        else if (t.kind == Tok::Number) {
            if (t.text.find_first_of(".eE") == std::string::npos) v = Variant(Variant(t.text).AsInt64());
            else v = Variant(Variant(t.text).AsDouble());
        } else if (t.IsWord("TRUE")) v = Variant(true);
        else if (t.IsWord("FALSE")) v = Variant(false);
        else fail();
        ++p_;
        const FieldDef& f = fields_[static_cast<size_t>(field)];
        try {
            return CoerceToField(f, v);
        } catch (const EDataError&) {
            return v;  // compared as written
        }
    }
    NodeP predicate() {
        if (cur().kind != Tok::Ident) fail();
        int field = FindField(fields_, cur().text);
        if (field < 0) throw EDataError("过滤条件中的字段“" + cur().text + "”不存在！");
        ++p_;
        auto n = std::make_shared<Filter::Node>();
        n->field = field;
        n->ignoreCase = ic_;
        bool negate = false;
        if (word("IS")) {
            negate = word("NOT");
            if (!word("NULL")) fail();
            n->kind = Filter::Node::IsNull;
        } else {
            negate = word("NOT");
            if (word("LIKE")) {
                n->kind = Filter::Node::Like;
                if (cur().kind != Tok::Text) fail();
                n->values.push_back(Variant(cur().text));
                ++p_;
            } else if (word("IN")) {
                n->kind = Filter::Node::In;
                if (cur().kind != Tok::LParen) fail();
                ++p_;
                for (;;) {
                    n->values.push_back(literal(field));
                    if (cur().kind == Tok::Comma) { ++p_; continue; }
                    if (cur().kind != Tok::RParen) fail();
                    ++p_;
                    break;
                }
            } else if (!negate && cur().kind == Tok::Op) {
                n->op = cur().text;
                ++p_;
                if (word("NULL")) {  // "A = NULL" is "A IS NULL", "A <> NULL" is "NOT (A IS NULL)"
                    if (n->op != "=" && n->op != "<>") fail();
                    negate = n->op == "<>";
                    n->kind = Filter::Node::IsNull;
                } else {
                    n->kind = Filter::Node::Cmp;
                    n->values.push_back(literal(field));
                }
            } else {
                fail();
            }
        }
        NodeP r = n;
        if (negate) r = bin(Filter::Node::Not, r, nullptr);
        return r;
    }

    std::string_view src_;
    const std::vector<FieldDef>& fields_;
    bool ic_;
    std::vector<Token> toks_;
    size_t p_ = 0;
};

bool eval(const Filter::Node& n, const std::vector<Variant>& row) {
    switch (n.kind) {
        case Filter::Node::And: return eval(*n.a, row) && eval(*n.b, row);
        case Filter::Node::Or: return eval(*n.a, row) || eval(*n.b, row);
        case Filter::Node::Not: return !eval(*n.a, row);
        case Filter::Node::IsNull: return row[static_cast<size_t>(n.field)].IsEmptyOrNull();
        case Filter::Node::Like: {
            const Variant& v = row[static_cast<size_t>(n.field)];
            if (v.IsEmptyOrNull()) return false;
            return LikeMatch(v.AsString(), *n.values[0].Get<std::string>(), n.ignoreCase);
        }
        case Filter::Node::In: {
            const Variant& v = row[static_cast<size_t>(n.field)];
            if (v.IsEmptyOrNull()) return false;
            for (const auto& x : n.values)
                if (CompareValues(v, x, n.ignoreCase) == 0) return true;
            return false;
        }
        case Filter::Node::Cmp: {
            const Variant& v = row[static_cast<size_t>(n.field)];
            if (v.IsEmptyOrNull()) return false;  // SQL rule: a comparison with null is not true
            int c = CompareValues(v, n.values[0], n.ignoreCase);
            if (n.op == "=") return c == 0;
            if (n.op == "<>") return c != 0;
            if (n.op == "<") return c < 0;
            if (n.op == ">") return c > 0;
            if (n.op == "<=") return c <= 0;
            return c >= 0;
        }
    }
    return false;
}

}  // namespace

bool LikeMatch(std::string_view value, std::string_view pattern, bool ignoreCase) {
    return like32(fold(text::Utf8ToUtf32(value), ignoreCase), 0, fold(text::Utf8ToUtf32(pattern), ignoreCase), 0);
}

Filter Filter::Compile(std::string_view expression, const std::vector<FieldDef>& fields, bool ignoreCase) {
    Filter f;
    if (text::Trim(expression).empty()) return f;
    f.root_ = Parser(expression, fields, ignoreCase).Parse();
    return f;
}

bool Filter::Matches(const std::vector<Variant>& row) const { return !root_ || eval(*root_, row); }

}  // namespace qx::data
