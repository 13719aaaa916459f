#include "qxFilter.h"

#include "qxSqlTokens.h"
#include "qxText.h"

namespace qx::data {

using detail::Tok;
using detail::Token;

struct Filter::Node {
    enum Kind { And, Or, Not, Cmp, IsNull, Like, In } kind = Cmp;
    std::vector<std::shared_ptr<const Node>> items;  // operands of And and Or; the one of Not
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

bool isAny(char32_t c) { return c == U'%' || c == U'*'; }
bool isOne(char32_t c) { return c == U'_' || c == U'?'; }

// Matching with one resume point: when a character fails after a run wildcard,
// the part after the wildcard is tried one character further on. A later
// wildcard replaces the resume point, since whatever the earlier one could still
// absorb the later one absorbs as well. At most value x pattern steps.
bool like32(const std::u32string& v, const std::u32string& p) {
    size_t i = 0, j = 0;
    size_t starJ = std::u32string::npos, starI = 0;
    while (i < v.size()) {
        if (j < p.size() && isAny(p[j])) {
            starJ = ++j;
            starI = i;
        } else if (j < p.size() && (isOne(p[j]) || p[j] == v[i])) {
            ++i;
            ++j;
        } else if (starJ != std::u32string::npos) {
            j = starJ;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < p.size() && isAny(p[j])) ++j;
    return j == p.size();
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
    std::string msg() const { return "过滤条件“" + detail::Excerpt(src_) + "”不正确"; }
    [[noreturn]] void fail() const { throw EDataError(msg() + "！"); }
    const Token& cur() const { return toks_[p_]; }
    bool word(std::string_view w) {
        if (cur().IsWord(w)) { ++p_; return true; }
        return false;
    }
    static NodeP negation(NodeP a) {
        auto n = std::make_shared<Filter::Node>();
        n->kind = Filter::Node::Not;
        n->items.push_back(std::move(a));
        return n;
    }
    // A run of operands joined by one word is one node: long runs nest no deeper.
    NodeP joined(Filter::Node::Kind k, std::string_view joiner, NodeP (Parser::*operand)()) {
        NodeP first = (this->*operand)();
        if (!cur().IsWord(joiner)) return first;
        auto n = std::make_shared<Filter::Node>();
        n->kind = k;
        n->items.push_back(std::move(first));
        while (word(joiner)) n->items.push_back((this->*operand)());
        return n;
    }
    NodeP orExpr() { return joined(Filter::Node::Or, "OR", &Parser::andExpr); }
    NodeP andExpr() { return joined(Filter::Node::And, "AND", &Parser::notExpr); }
    NodeP notExpr() {
        bool isNot = cur().IsWord("NOT");
        if (!isNot && cur().kind != Tok::LParen) return predicate();
        if (++depth_ > detail::kMaxConditionDepth)
            throw EDataError("过滤条件嵌套太深（超过" + std::to_string(detail::kMaxConditionDepth) + "层）！");
        ++p_;
        NodeP n;
        if (isNot) {
            n = negation(notExpr());
        } else {
            n = orExpr();
            if (cur().kind != Tok::RParen) fail();
            ++p_;
        }
        --depth_;
        return n;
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
        if (negate) r = negation(r);
        return r;
    }

    std::string_view src_;
    const std::vector<FieldDef>& fields_;
    bool ic_;
    std::vector<Token> toks_;
    size_t p_ = 0;
    int depth_ = 0;
};

bool eval(const Filter::Node& n, const std::vector<Variant>& row) {
    switch (n.kind) {
        case Filter::Node::And:
            for (const auto& x : n.items)
                if (!eval(*x, row)) return false;
            return true;
        case Filter::Node::Or:
            for (const auto& x : n.items)
                if (eval(*x, row)) return true;
            return false;
        case Filter::Node::Not: return !eval(*n.items[0], row);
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
    return like32(fold(text::Utf8ToUtf32(value), ignoreCase), fold(text::Utf8ToUtf32(pattern), ignoreCase));
}

Filter Filter::Compile(std::string_view expression, const std::vector<FieldDef>& fields, bool ignoreCase) {
    Filter f;
    if (text::Trim(expression).empty()) return f;
    if (expression.size() > detail::kMaxConditionLength)
        throw EDataError("过滤条件太长（超过" + std::to_string(detail::kMaxConditionLength) + "个字节）！");
    f.root_ = Parser(expression, fields, ignoreCase).Parse();
    return f;
}

bool Filter::Matches(const std::vector<Variant>& row) const { return !root_ || eval(*root_, row); }

}  // namespace qx::data
