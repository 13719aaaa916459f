/*
 * Collects conditions as lists of pieces (fixed SQL text, columns, values) and renders them into a
 * WHERE clause, an ORDER BY clause or a complete select. Typed conditions and client texts end in
 * the same item list; a client text is parsed and written anew from recognised parts, not copied.
 * Values travel as parameters and column names are taken from the declared fields, so what a
 * client typed reaches the SQL only as a checked alias. Parameters are numbered during rendering,
 * which keeps their order equal to that of the placeholders. Refusals are reported as EWhereError.
 */
#include "qxWhereBuilder.h"

#include "qxBusinessProcessor.h"
#include "qxSqlTokens.h"
#include "qxText.h"

namespace qx::data {

using detail::Tok;
using detail::Token;
using Piece = WhereBuilder::Piece;

namespace {

Piece text(std::string s) {
    Piece p;
    p.text = std::move(s);
    return p;
}

// castText marks a literal inside a function call, where no compared column stands beside the
// placeholder; render then wraps it in a CAST.
Piece param(Variant v, bool castText = false) {
    Piece p;
    p.kind = Piece::Param;
    p.value = std::move(v);
    p.castText = castText;
    return p;
}

// 'text' with doubled quotes inside -> text; anything else unchanged.
Variant unquote(const Variant& v) {
    const std::string* s = v.Get<std::string>();
    if (!s) return v;
    // Trimming serves the quote test and the quoted result; a text without quotes is returned with
    // its spaces.
    std::string t = text::Trim(*s);
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
        std::string r;
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            r.push_back(t[i]);
            // Skips the second quote of a pair: for 'it''s' the loop copies i, t, one quote and s,
            // and stops before the closing quote.
            if (t[i] == '\'' && t[i + 1] == '\'') ++i;
        }
        return Variant(r);
    }
    return v;
}

// Tokens of a client text; a malformed text is a refusal of the builder.
std::vector<Token> tokens(std::string_view s, const std::string& refusal) {
    // Tokenize raises EDataError with the position; it is turned into EWhereError here, while an
    // EWhereError passes through unchanged.
    try {
        return detail::Tokenize(s, refusal);
    } catch (const EWhereError&) {
        throw;
    } catch (const EDataError& e) {
        throw EWhereError(std::string(e.what()) + "！");
    }
}

// The only functions a client text may call. operand() writes the name into the SQL, so a name
// added here must be one the database knows.
bool isFunction(const Token& t) {
    return t.IsWord("UPPER") || t.IsWord("LOWER") || t.IsWord("TRIM") || t.IsWord("RUPPER");
}

// The spaces are part of the text, so callers add none. A condition without a case is written as
// equality, which is why Add checks the range first.
const char* opText(Condition c) {
    switch (c) {
        case Condition::pcDifferent: return " <> ";
        case Condition::pcMajor: return " > ";
        case Condition::pcLess: return " < ";
        case Condition::pcMajorOrEqual: return " >= ";
        case Condition::pcLessOrEqual: return " <= ";
        default: return " = ";
    }
}

}  // namespace

// --- restricted texts ---------------------------------------------------

class TextParser {
public:
    // toks_ is built with refusal(), which reads src_, so src_ must stay declared before toks_:
    // members are initialised in declaration order. src_ is only a view, and the caller's text
    // must outlive the parser.
    TextParser(const WhereBuilder& b, std::string_view src,
               Piece (WhereBuilder::*column)(std::string_view) const,
               const FieldDef& (WhereBuilder::*fieldOf)(const Piece&) const)
        : b_(b), src_(src), column_(column), fieldOf_(fieldOf), toks_(tokens(src, refusal())) {}

    // [AND|OR] condition
    std::vector<Piece> Condition(bool& orJoin) {
        // A leading AND or OR tells how the condition joins the earlier ones and is handed back
        // instead of being written: "OR A = 1" sets orJoin and yields only the pieces of A = 1.
        orJoin = false;
        if (word("AND")) orJoin = false;
        else if (word("OR")) orJoin = true;
        std::vector<Piece> out;
        expr(out);
        // Anything left over, such as the bracket in "A = 1)", refuses the whole text.
        if (cur().kind != Tok::End) fail();
        return out;
    }

    std::string refusal() const { return "查询条件“" + detail::Excerpt(src_) + "”不是允许的形式"; }
    [[noreturn]] void fail() const { throw EWhereError(refusal() + "！"); }

    // p_ moves only past tokens already recognised as something other than End, so this index
    // stays within the list.
    const Token& cur() const { return toks_[p_]; }
    // Advances only on a match, so alternatives can be tried one after another.
    bool word(std::string_view w) {
        if (cur().IsWord(w)) { ++p_; return true; }
        return false;
    }

private:
    // Parentheses, NOT and functions nest at most kMaxConditionDepth deep.
    struct Nested {
        // Counts a level for as long as the object lives. This bounds the recursion and so the
        // stack: level 100 is accepted, level 101 throws.
        explicit Nested(int& depth) : d(depth) {
            if (++d > detail::kMaxConditionDepth)
                throw EWhereError("查询条件嵌套太深（超过" + std::to_string(detail::kMaxConditionDepth) + "层）！");
        }
        ~Nested() { --d; }
        int& d;
    };

    // Pieces are written in the order read, without a tree; the precedence of AND over OR is left
    // to the database.
    void expr(std::vector<Piece>& out) {
        term(out);
        for (;;) {
            if (word("AND")) out.push_back(text(" AND "));
            else if (word("OR")) out.push_back(text(" OR "));
            else break;
            term(out);
        }
    }
    // Each NOT and each parenthesis passes through here and costs one level, so a long chain of
    // NOTs is bounded as well.
    void term(std::vector<Piece>& out) {
        if (cur().IsWord("NOT") || cur().kind == Tok::LParen) {
            Nested nested(depth_);
            group(out);
            return;
        }
        predicate(out);
    }
    void group(std::vector<Piece>& out) {
        if (word("NOT")) {
            out.push_back(text("NOT "));
            term(out);
            return;
        }
        if (cur().kind == Tok::LParen) {
            // a group, unless it is the first operand of a predicate: "(A) = 1" is not allowed
            ++p_;
            out.push_back(text("("));
            expr(out);
            if (cur().kind != Tok::RParen) fail();
            ++p_;
            out.push_back(text(")"));
        }
    }
    // operand: column, literal or function of one operand. subject: the column the
    // operand refers to (nullptr for a literal). Literals are bound later, once the
    // compared column is known.
    struct Operand {
        // An operand has either a subject or a literal. The literal's Param piece stays empty
        // until bind() fills it.
        std::vector<Piece> pieces;
        const FieldDef* subject = nullptr;
        size_t literalAt = SIZE_MAX;  // index of the literal's Param piece
        Token literal;
    };
    Operand operand(bool inFunction = false) {
        Operand o;
        const Token& t = cur();
        // A function name counts as one only before "(", so a column that is called TRIM can still
        // be used. Reading p_ + 1 is valid because End follows the identifier at the latest.
        if (t.kind == Tok::Ident && isFunction(t) && toks_[p_ + 1].kind == Tok::LParen) {
            Nested nested(depth_);
            std::string fn = text::UpperAscii(t.text);
            p_ += 2;
            Operand inner = operand(true);
            if (cur().kind != Tok::RParen) fail();
            ++p_;
            o.pieces.push_back(text(fn + "("));
            // The function text goes in front of the inner pieces and moves the literal by one: in
            // UPPER(TRIM('x')) its index is 0 in the literal, 1 after TRIM and 2 after UPPER.
            o.literalAt = inner.literalAt == SIZE_MAX ? SIZE_MAX : inner.literalAt + 1;
            o.literal = inner.literal;
            o.subject = inner.subject;
            for (auto& p : inner.pieces) o.pieces.push_back(std::move(p));
            o.pieces.push_back(text(")"));
            return o;
        }
        if (t.kind == Tok::Ident) {
            // "A = NULL" is refused here; a null test has to be written with IS.
            if (t.IsWord("NULL") || t.IsWord("SELECT")) fail();
            Piece c = (b_.*column_)(t.text);
            // subject points into the builder's own field list, not into the piece, so it stays
            // valid when c is moved on the next line.
            o.subject = &(b_.*fieldOf_)(c);
            o.pieces.push_back(std::move(c));
            ++p_;
            return o;
        }
        if (t.kind == Tok::Number || t.kind == Tok::Text) {
            o.literal = t;
            o.literalAt = 0;
            o.pieces.push_back(param(Variant(), inFunction));
            ++p_;
            return o;
        }
        fail();
    }
    Variant literalValue(const Token& t, const FieldDef* against) {
        Variant v;
        if (t.kind == Tok::Number) {
            try {
                // A number with a point or an exponent is bound as a double, otherwise as a 64-bit
                // integer. One that cannot be converted refuses the text instead of letting the
                // conversion error out.
                if (t.text.find_first_of(".eE") == std::string::npos) v = Variant(Variant(t.text).AsInt64());
                else v = Variant(Variant(t.text).AsDouble());
            } catch (const qx::Exception&) {
                fail();
            }
        } else {
            v = Variant(t.text);
        }
        // A text compared with a date column must be a readable date and is bound as a date value.
        // Without a column to compare against, it stays text.
        if (against && against->type == DataType::DateTime && t.kind == Tok::Text) {
            TDateTime dt;
            if (!ParseDateText(t.text, dt)) fail();
            return Variant(dt);
        }
        return v;
    }
    // A text literal compared with a text column is bound as that column's type: one
    // longer than the column is refused by the column's name, as a typed condition is.
    static void fits(const Token& literal, const FieldDef* against) {
        // A size of 0 or less means no limit. Lengths are compared in characters, not bytes, so
        // multi-byte text is not refused too early.
        if (literal.kind != Tok::Text || !against || against->type != DataType::String || against->size <= 0) return;
        if (CharCount(literal.text) > static_cast<size_t>(against->size))
            throw EWhereError(TooLongMessage(against->name, against->size));
    }
    // Fills the value left open by operand(); a column operand has none and is left alone. typed
    // is false for LIKE, CONTAINING and STARTING, whose right side is a fragment: '2024' against a
    // date column must not be parsed as a full date.
    void bind(Operand& o, const FieldDef* against, bool typed = true) {
        if (o.literalAt == SIZE_MAX) return;
        Piece& p = o.pieces[o.literalAt];
        if (!p.castText) fits(o.literal, against);
        p.value = literalValue(o.literal, p.castText || !typed ? nullptr : against);
    }
    void append(std::vector<Piece>& out, Operand& o) {
        for (auto& p : o.pieces) out.push_back(std::move(p));
    }
    void predicate(std::vector<Piece>& out) {
        Operand left = operand();
        // "1 = 1" ends here, while UPPER(A) passes because its subject is A.
        if (!left.subject) fail();  // conditions are about the dataset's columns
        const FieldDef* subject = left.subject;
        if (word("IS")) {
            bool neg = word("NOT");
            if (!word("NULL")) fail();
            append(out, left);
            out.push_back(text(neg ? " IS NOT NULL" : " IS NULL"));
            return;
        }
        bool neg = word("NOT");
        // With NOT in front, a comparison operator is not accepted: "A NOT = 1" runs through the
        // word operators below and is refused.
        if (cur().kind == Tok::Op && !neg) {
            // op can go into the SQL because Tokenize produces only six operator texts: =, <, >,
            // <>, <= and >=.
            std::string op = cur().text;
            ++p_;
            Operand right = operand();
            bind(right, subject);
            if (left.literalAt != SIZE_MAX) bind(left, right.subject);
            append(out, left);
            out.push_back(text(" " + op + " "));
            append(out, right);
            return;
        }
        append(out, left);
        std::string notText = neg ? " NOT" : "";
        if (word("LIKE")) {
            Operand right = operand();
            bind(right, subject, false);
            out.push_back(text(notText + " LIKE "));
            append(out, right);
        } else if (word("CONTAINING")) {
            Operand right = operand();
            bind(right, subject, false);
            out.push_back(text(notText + " CONTAINING "));
            append(out, right);
        } else if (word("STARTING")) {
            // WITH may be missing in the client text, but is written in either case.
            word("WITH");
            Operand right = operand();
            bind(right, subject, false);
            out.push_back(text(notText + " STARTING WITH "));
            append(out, right);
        } else if (word("BETWEEN")) {
            Operand a = operand();
            bind(a, subject);
            // This AND belongs to BETWEEN and must be consumed here, before expr() can see it. In
            // "A BETWEEN 1 AND 5 AND B = 2" only the second AND joins two conditions. Both ends
            // are included, unlike in AddBetween.
            if (!word("AND")) fail();
            Operand b = operand();
            bind(b, subject);
            out.push_back(text(notText + " BETWEEN "));
            append(out, a);
            out.push_back(text(" AND "));
            append(out, b);
        } else if (word("IN")) {
            if (cur().kind != Tok::LParen) fail();
            ++p_;
            out.push_back(text(notText + " IN ("));
            for (bool first = true;; first = false) {
                // A list holds literals only, no columns or functions. The test runs again after
                // each comma, so "IN ()" and "IN (1,)" are both refused.
                if (cur().kind != Tok::Number && cur().kind != Tok::Text) fail();
                if (!first) out.push_back(text(", "));
                fits(cur(), subject);
                out.push_back(param(literalValue(cur(), subject)));
                ++p_;
                if (cur().kind == Tok::Comma) { ++p_; continue; }
                if (cur().kind != Tok::RParen) fail();
                ++p_;
                break;
            }
            out.push_back(text(")"));
        } else {
            fail();
        }
    }

    const WhereBuilder& b_;
    std::string_view src_;
    Piece (WhereBuilder::*column_)(std::string_view) const;
    const FieldDef& (WhereBuilder::*fieldOf_)(const Piece&) const;
    std::vector<Token> toks_;
    size_t p_ = 0;
    int depth_ = 0;
};

// Refuses a client text longer than the bound before it is parsed.
void checkLength(std::string_view s, const char* what) {
    // Counts bytes and has to run before the text is tokenized, so that an oversized text costs no
    // parsing.
    if (s.size() > detail::kMaxConditionLength)
        throw EWhereError(std::string(what) + "太长（超过" + std::to_string(detail::kMaxConditionLength) + "个字节）！");
}

// --- builder ------------------------------------------------------------

WhereBuilder::WhereBuilder(std::vector<FieldDef> columns) : fields_(std::move(columns)) {
    // Rendering writes these names into the SQL without quotes, so each must be a plain
    // identifier.
    for (const auto& f : fields_) CheckIdentifier(f.name);
}

Piece WhereBuilder::column(std::string_view ref) const {
    std::string r = text::Trim(ref);
    std::string alias, name = r;
    // Splits at the last point: "t.NAME" gives the alias t and the name NAME.
    size_t dot = r.rfind('.');
    if (dot != std::string::npos) {
        alias = r.substr(0, dot);
        name = r.substr(dot + 1);
    }
    int i = FindField(fields_, name);
    bool aliasOk = true;
    if (!alias.empty()) {
        // The alias is the one part of a reference that comes from the client and reaches the SQL,
        // so it must be a plain identifier. A bad one is reported in the same way as an unknown
        // field.
        try { CheckIdentifier(alias); } catch (const EDataError&) { aliasOk = false; }
    }
    if (i < 0 || !aliasOk) throw EWhereError("查询条件中的字段“" + r + "”不存在！");
    Piece p;
    p.kind = Piece::Column;
    // Takes the declared spelling of the name, not the one the client wrote.
    p.text = fields_[static_cast<size_t>(i)].name;
    p.alias = alias;
    return p;
}

const FieldDef& WhereBuilder::fieldOf(const Piece& col) const {
    // There is no test for a missing field: col must come from column(), which has already found
    // the name.
    return fields_[static_cast<size_t>(FindField(fields_, col.text))];
}

Variant WhereBuilder::valueFor(const FieldDef& f, const Variant& v, Condition c) const {
    // A search fragment stays text whatever the column type, so part of a number or date can be
    // looked for.
    if (c == Condition::pcLike || c == Condition::pcContaining) return Variant(v.AsString());
    Variant u = v;
    // Quotes around a value for a number or date column are only notation and are removed. For a
    // text column they may belong to the value and are kept.
    if (f.type == DataType::DateTime || !IsTextType(f.type)) u = unquote(v);
    try {
        return CoerceToField(f, u);
    } catch (const EDataError&) {
        throw EWhereError("查询条件中字段“" + f.name + "”的值“" + v.AsStringDef("") + "”不正确！");
    }
}

void WhereBuilder::addItem(std::vector<Piece> pieces, bool orJoin) {
    items_.push_back(Item{orJoin, std::move(pieces)});
}

void WhereBuilder::Add(std::string_view columnRef, Condition c, const Variant& value, const Variant& value2) {
    Piece col = column(columnRef);
    const FieldDef& f = fieldOf(col);
    std::vector<Piece> out;
    out.push_back(col);
    switch (c) {
        case Condition::pcIsNull: out.push_back(text(" IS NULL")); break;
        case Condition::pcIsNotNull: out.push_back(text(" IS NOT NULL")); break;
        case Condition::pcBetween:
            // AddBetween adds an item of its own. The return matters: a break would add a second
            // item holding just the column.
            AddBetween(columnRef, value, value2);
            return;
        case Condition::pcLike:
            out.push_back(text(" LIKE "));
            out.push_back(param(valueFor(f, value, c)));
            break;
        case Condition::pcContaining:
            out.push_back(text(" CONTAINING "));
            out.push_back(param(valueFor(f, value, c)));
            break;
        case Condition::pcIn: {
            std::string list = text::Trim(value.AsStringDef(""));
            if (value.IsNumeric()) list = value.AsString();
            // "(1,2,3)" and "1,2,3" mean the same list; a plain number is a list of one.
            if (list.size() >= 2 && list.front() == '(' && list.back() == ')') list = list.substr(1, list.size() - 2);
            auto toks = tokens(list, "查询条件中字段“" + f.name + "”的值列表不正确");
            out.push_back(text(" IN ("));
            size_t k = 0;
            for (bool first = true;; first = false) {
                const Token& t = toks[k];
                // End as the first token means an empty list, and after a comma a missing value;
                // both are refused.
                if (t.kind != Tok::Number && t.kind != Tok::Text)
                    throw EWhereError("查询条件中字段“" + f.name + "”的值列表不正确！");
                if (!first) out.push_back(text(", "));
                out.push_back(param(valueFor(f, Variant(t.text), c)));
                ++k;
                if (toks[k].kind == Tok::Comma) { ++k; continue; }
                if (toks[k].kind != Tok::End) throw EWhereError("查询条件中字段“" + f.name + "”的值列表不正确！");
                break;
            }
            out.push_back(text(")"));
            break;
        }
        default:
            if (value.IsEmptyOrNull()) {
                // In SQL a comparison with null is true for no row, so equal and different become
                // null tests. The other comparisons have no such meaning and are refused.
                if (c == Condition::pcEqual) { out.push_back(text(" IS NULL")); break; }
                if (c == Condition::pcDifferent) { out.push_back(text(" IS NOT NULL")); break; }
                throw EWhereError("查询条件中字段“" + f.name + "”没有值！");
            }
            // The enum may have been cast from a client's number; outside 0 to 11 it would
            // otherwise be written as equality by opText.
            if (static_cast<int>(c) < 0 || static_cast<int>(c) > 11)
                throw EWhereError("查询条件的比较方式不正确！");
            out.push_back(text(opText(c)));
            out.push_back(param(valueFor(f, value, c)));
    }
    addItem(std::move(out));
}

void WhereBuilder::AddBetween(std::string_view columnRef, const Variant& from, const Variant& to) {
    Piece col = column(columnRef);
    const FieldDef& f = fieldOf(col);
    // The range is half open: from 10 to 20 matches 10 but not 20. Quotes are removed here for
    // text columns too, which valueFor alone would leave in place.
    Variant a = valueFor(f, unquote(from), Condition::pcMajorOrEqual);
    Variant b = valueFor(f, unquote(to), Condition::pcLess);
    // No parentheses are needed, because AND binds tighter than an OR that may join the next item.
    addItem({col, text(" >= "), param(a), text(" AND "), col, text(" < "), param(b)});
}

void WhereBuilder::AddDateRange(std::string_view columnRef, TDateTime firstDay, TDateTime lastDay) {
    auto day = [](TDateTime d) {
        DateParts p = DecodeDateTime(d);
        return EncodeDate(p.year, p.month, p.day);
    };
    // Times of day are dropped and the excluded upper bound is the day after the last. From 5
    // March 14:30 to 7 March gives >= 5 March 0:00 and < 8 March 0:00, so a record of 7 March
    // 23:59 is found.
    AddBetween(columnRef, day(firstDay), day(lastDay) + 1.0);
}

void WhereBuilder::AddContaining(const std::vector<std::string>& columns, const std::string& value) {
    if (columns.empty()) return;
    // The parentheses hold the OR chain together when the item is joined to others by AND. The
    // value is bound once per column, so two columns give two parameters.
    std::vector<Piece> out{text("(")};
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i) out.push_back(text(" OR "));
        out.push_back(column(columns[i]));
        out.push_back(text(" CONTAINING "));
        out.push_back(param(Variant(value)));
    }
    out.push_back(text(")"));
    addItem(std::move(out));
}

void WhereBuilder::AddText(std::string_view condition) {
    if (text::Trim(condition).empty()) return;
    checkLength(condition, "查询条件");
    TextParser p(*this, condition, &WhereBuilder::column, &WhereBuilder::fieldOf);
    bool orJoin = false;
    std::vector<Piece> pieces = p.Condition(orJoin);
    // Without the parentheses an OR in the text would regroup with its neighbours: C = 3 followed
    // by the text "A = 1 OR B = 2" must become C = 3 AND (A = 1 OR B = 2).
    pieces.insert(pieces.begin(), text("("));
    pieces.push_back(text(")"));
    addItem(std::move(pieces), orJoin);
}

void WhereBuilder::SetOrderBy(std::string_view orderText) {
    checkLength(orderText, "排序");
    std::string refusal = "排序“" + detail::Excerpt(orderText) + "”不是允许的形式";
    auto toks = tokens(orderText, refusal);
    // Collected locally and assigned at the end, so a refused text leaves the previous order in
    // place. A valid text replaces that order, and an empty one clears it.
    std::vector<Order> order;
    size_t k = 0;
    while (toks[k].kind != Tok::End) {
        if (toks[k].kind != Tok::Ident) throw EWhereError(refusal + "！");
        Piece c = column(toks[k].text);
        ++k;
        bool desc = false;
        if (toks[k].IsWord("DESC")) { desc = true; ++k; }
        else if (toks[k].IsWord("ASC")) ++k;
        order.push_back(Order{c.alias, c.text, desc});
        // A trailing comma must be caught here, since the loop would take the End after it as a
        // normal finish.
        if (toks[k].kind == Tok::Comma) { ++k; if (toks[k].kind == Tok::End) throw EWhereError(refusal + "！"); continue; }
        if (toks[k].kind != Tok::End) throw EWhereError(refusal + "！");
    }
    order_ = std::move(order);
}

void WhereBuilder::AddParamList(const std::vector<QueryParam>& list) {
    for (const auto& p : list) {
        // The flag is a member, so it also holds for later calls: after an Order by entry, even an
        // entry that would be skipped is refused.
        if (afterOrder_) throw EWhereError("Order by 参数只能在最后！");
        if (p.ParamName.empty() && !p.IsTextCondition) continue;
        if (text::SameText(text::Trim(p.ParamName), "Order by")) {
            SetOrderBy(p.ParamValue.AsStringDef(""));
            afterOrder_ = true;
            continue;
        }
        if (p.IsTextCondition) {
            AddText(p.ParamValue.AsStringDef(""));
            continue;
        }
        if (p.Condition < 0 || p.Condition > 11) throw EWhereError("查询条件的比较方式不正确！");
        Condition c = static_cast<Condition>(p.Condition);
        bool noValue = c == Condition::pcIsNull || c == Condition::pcIsNotNull;
        // An entry without a value is left out, so an unfilled search field does not filter.
        // Calling Add directly differs: there equality with an empty value becomes IS NULL. Only
        // the two null tests do without a value.
        if (!noValue && p.ParamValue.IsEmptyOrNull()) continue;
        if (p.IsBetween) {
            // A range needs both ends; with one missing the whole entry is dropped rather than
            // turned into a one-sided condition.
            if (p.ParamValue_2.IsEmptyOrNull()) continue;
            AddBetween(p.ParamName, p.ParamValue, p.ParamValue_2);
            continue;
        }
        // pcBetween without the IsBetween flag is treated as equality, because no second value is
        // passed on.
        Add(p.ParamName, c == Condition::pcBetween ? Condition::pcEqual : c, p.ParamValue);
    }
}

// --- rendering ----------------------------------------------------------

void WhereBuilder::render(const std::vector<Piece>& pieces, bool keepAliases, std::string_view prefix,
                          SqlText& out) {
    for (const auto& p : pieces) {
        switch (p.kind) {
            case Piece::Text: out.sql += p.text; break;
            case Piece::Column:
                if (keepAliases && !p.alias.empty()) out.sql += p.alias + ".";
                out.sql += p.text;
                break;
            case Piece::Param: {
                // The value is stored before the number is taken, so names start at 1: the prefix
                // P gives :P1, :P2. With an empty prefix each placeholder is a plain ? and only
                // the order links it to its value.
                out.params.push_back(p.value);
                std::string ph(1, prefix.empty() ? '?' : ':');
                if (!prefix.empty()) {
                    ph.append(prefix);
                    ph.append(std::to_string(out.params.size()));
                }
                if (p.castText) out.sql.append("CAST(");
                out.sql.append(ph);
                if (p.castText) out.sql.append(" AS VARCHAR(8000))");
                break;
            }
        }
    }
}

SqlText WhereBuilder::Where(bool keepAliases, std::string_view namePrefix) const {
    SqlText out;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The join word of the first item is ignored, so a text starting with OR can also stand
        // alone. Items are not grouped further: A AND B OR C follows SQL precedence.
        if (i) out.sql += items_[i].orJoin ? " OR " : " AND ";
        render(items_[i].pieces, keepAliases, namePrefix, out);
    }
    return out;
}

std::string WhereBuilder::OrderBy(bool keepAliases) const {
    std::string s;
    for (size_t i = 0; i < order_.size(); ++i) {
        // The result brings its own leading space and keyword and is empty without an order, so it
        // can be appended to any select.
        s += i ? ", " : " ORDER BY ";
        if (keepAliases && !order_[i].alias.empty()) s += order_[i].alias + ".";
        s += order_[i].field;
        if (order_[i].desc) s += " DESC";
    }
    return s;
}

SqlText WhereBuilder::Apply(const std::string& select, std::string_view namePrefix) const {
    static const std::string macro = "{WHERE}";
    // Searched in an upper-case copy, so {Where} is found in any case. The offset is then used on
    // the original text, which requires UpperAscii to keep the length. Only the first place is
    // replaced.
    std::string upper = text::UpperAscii(select);
    size_t at = upper.find(macro);
    if (at != std::string::npos) {
        SqlText w = Where(true, namePrefix);
        SqlText out;
        // The condition stands inside the select, where its table aliases are known, so they are
        // kept. With no items 1=1 keeps "WHERE {Where}" valid; otherwise the parentheses keep an
        // OR from mixing with conditions beside the place. The order goes to the end of the whole
        // text.
        out.sql = select.substr(0, at) + (w.sql.empty() ? "1=1" : "(" + w.sql + ")") +
                  select.substr(at + macro.size()) + OrderBy(true);
        out.params = std::move(w.params);
        return out;
    }
    if (items_.empty() && order_.empty()) return SqlText{select, {}};
    SqlText w = Where(false, namePrefix);
    SqlText out;
    // Without a place the select becomes a derived table and is filtered from outside. Only its
    // result columns are visible there, not the tables within, so aliases are dropped: t.NAME = ?
    // becomes NAME = ?.
    out.sql = "SELECT * FROM (" + select + ") QX_W";
    if (!w.sql.empty()) out.sql += " WHERE " + w.sql;
    out.sql += OrderBy(false);
    // Holds the values of the conditions only; parameters that the select itself contains are not
    // added here.
    out.params = std::move(w.params);
    return out;
}

}  // namespace qx::data
