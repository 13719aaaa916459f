#include "dbcCompColumn.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "dbcComp_Ctr.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Idx.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcRehearsal.h"
#include "dbcScriptWriter.h"

namespace qx::dbc {

namespace {

const char* const CRLF = "\r\n";

constexpr int64_t kUnbounded = INT64_MAX;

// The characters a text column holds: its length, kUnbounded for a text without
// one (text, CLOB, varchar without a length), -1 for no text or not known.
int64_t TextRoom(const TFldData& f) {
    switch (f.FieldType) {
        case iftVarchar: case iftNVarChar: case iftVarChar2: case iftNVarChar2: case iftUniVarChar: case iftVarGraphic:
            return f.CharLength > 0 ? f.CharLength : kUnbounded;
        case iftChar: case iftNChar: case iftNationalChar: case iftUniChar: case iftGraphic:
            return f.CharLength > 0 ? f.CharLength : -1;
        case iftTinyText: return 255;
        case iftText: case iftLongVarchar: case iftMediumText: case iftLongText: case iftClob: case iftNText:
        case iftNClob: case iftDbClob: case iftUniText:
            return kUnbounded;
        default: return -1;
    }
}

// Whether the master's type holds fewer digits or characters than the target's:
// numbers of the same kind, texts of any kind (text to varchar(40)), array
// elements alike. Where a text that does not fit stops the copy of the column,
// text is not warned of.
bool Narrows(const TFldData& m, const TFldData& t, TDatabaseType engine) {
    if (m.ArrayBounds.size() != t.ArrayBounds.size()) return false;
    // a date keeps no time of day
    const auto stamp = [](TDBFieldType f) {
        return f == iftTimeStamp || f == iftTimeStampTZ || f == iftDateTime || f == iftDateTime2 ||
               f == iftSmallDateTime || f == iftBigDateTime;
    };
    if (m.FieldType == iftDate && stamp(t.FieldType)) return true;
    const auto numeric = [](TDBFieldType f) { return f == iftNumeric || f == iftDecimal || f == iftNumber; };
    if (numeric(m.FieldType) && numeric(t.FieldType))
        return m.Precision != 0 && t.Precision != 0 && (m.Precision - m.Scale < t.Precision - t.Scale || m.Scale < t.Scale);
    if (!ScriptWriter(engine).WarnsNarrowedText()) return false;
    const int64_t mr = TextRoom(m), tr = TextRoom(t);
    if (mr < 0 && tr < 0)  // binary and bit strings: of the same kind
        return m.FieldType == t.FieldType && m.CharLength > 0 && (t.CharLength == -1 || t.CharLength > m.CharLength);
    return mr > 0 && mr != kUnbounded && tr > mr;
}

}  // namespace

// A column's type as a message names it: UNSIGNED too, which the engine's type text leaves to
// the column's definition.
std::string ShownType(const TFldData& f) {
    std::string r = f.FieldTypeDef();
    if (f.Unsigned && UpperCase(r).find("UNSIGNED") == std::string::npos) r += " UNSIGNED";
    return r;
}

namespace {

// The rows of table schema.name (t: its model, where it was read) that a query's tail (" FROM
// ... qx_t ... WHERE ...") picks, as a refusal names them: n of them, the first one's values of
// the columns (qx_t's), and the keys of the first rows that hold them (oneValue: every row the tail
// picks holds the value the check stopped at).
TRefusedRows RowsRead(TCustomDBComparer& cmp, const std::string& schema, const std::string& name, const TTblData* t,
                      const std::string& tail, const TStrings& columns, int64_t n, bool oneValue, const TDbObj& quoting);
// The rows of t a condition on qx_t picks, with the values of the columns.
TRefusedRows RowsWhere(TCustomDBComparer& cmp, const TTblData& t, const std::string& where, const TStrings& columns,
                       int64_t n);

// A column whose values may not fit the master's type: a warning in the log and
// in the script, as a dropped column gets, before the script runs.
void WarnNarrowing(TCustomDBComparer& cmp, const TTblData& table, const TFldData& m, const TFldData& t) {
    if (m.Computed() || t.Computed() || !Narrows(m, t, m.GetDatabaseType())) return;
    const std::string name = TableCaption(table);
    const std::string text = "Warning: column " + name + "." + m.GetObjName() + " is narrowed (" + ShownType(t) +
                             " -> " + ShownType(m) + "): values may be rounded or cut";
    cmp.MsgManager.AddMsg(text, mt_Wrn);
    cmp.DoLogNextLine(text);
    if (TCustomSQLExec* exec = cmp.GetSQLExec()) exec->AddComment(GenCommentText(cmp.DatabaseType, text));
}

}  // namespace

namespace {

// The values an integer type holds; false for a type that is no integer.
bool IntegerRange(const TFldData& f, long double& low, long double& high) {
    int bits = 0;
    switch (f.FieldType) {
        case iftTinyInt: bits = 8; break;
        case iftSmallInt: case iftInt2: bits = 16; break;
        case iftMediumInt: bits = 24; break;
        case iftInteger: case iftInt4: case iftSerial: bits = 32; break;
        case iftBigInt: case iftInt8: case iftBigSerial: bits = 64; break;
        default: return false;
    }
    const long double span = std::ldexp(1.0L, bits);
    low = f.Unsigned ? 0 : -span / 2;
    high = (f.Unsigned ? span : span / 2) - 1;
    return true;
}

bool Numeric(const TFldData& f) {
    return (f.FieldType == iftNumeric || f.FieldType == iftDecimal || f.FieldType == iftNumber) && f.Precision > 0;
}

std::string Number(long double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0Lf", v);
    return buf;
}

// Rows of t (as qx_t) whose value of column c the master's type m cannot hold: integers out of
// its range, numbers with more digits before the point once rounded to its decimals; nullopt
// where nothing narrows or the server cannot be asked.
std::optional<std::string> NumbersOutOfRange(TCustomDBComparer& cmp, const TTblData& t, const TFldData& m,
                                             const TFldData& tc, std::string& where) {
    long double low = 0, high = 0, tlow = 0, thigh = 0;
    const int decimals = Numeric(m) ? std::max(m.Scale, 0) : 0;
    const std::string q = "qx_t." + t.QuoteIdent(tc.GetObjName());
    const std::string c = Numeric(tc) && tc.Scale > decimals ? "ROUND(" + q + ", " + std::to_string(decimals) + ")" : q;
    if (IntegerRange(m, low, high)) {
        const bool integer = IntegerRange(tc, tlow, thigh);
        if ((integer && tlow >= low && thigh <= high) || !(integer || Numeric(tc))) return std::nullopt;
        where = c + " < " + Number(low) + " OR " + c + " > " + Number(high);
    } else if (Numeric(m) && (Numeric(tc) || IntegerRange(tc, tlow, thigh))) {
        const int digits = m.Precision - m.Scale;
        if (Numeric(tc) && tc.Precision - tc.Scale <= digits) return std::nullopt;
        if (!Numeric(tc) && digits >= 20) return std::nullopt;
        const std::string bound = "1" + std::string(static_cast<size_t>(std::max(digits, 0)), '0');
        where = c + " <= -" + bound + " OR " + c + " >= " + bound;
    } else {
        return std::nullopt;
    }
    return TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t.GetObjFullName() + " qx_t WHERE " + where);
}

}  // namespace

// A narrowed column whose target rows hold values the new type cannot hold (a longer
// text, a number out of its range): the server would stop the script at it (MySQL
// then keeps what ran before), so the comparison says so first. Where the server
// cannot be asked, nothing is said.
std::string NarrowingRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) {
    const TScriptWriter& w = ScriptWriter(m.GetDatabaseType());
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t.Columns, mc->GetObjName());
        if (!tc || mc->Computed() || tc->Computed() || !mc->ArrayBounds.empty() || !tc->ArrayBounds.empty() ||
            !mc->GenerationExpr.empty() || !tc->GenerationExpr.empty())
            continue;
        // the engine itself tries each value where the comparison converts them on the target
        if (w.ConvertsValuesOnTarget(cmp, *mc, *tc)) continue;
        const std::string table = TableCaption(t), column = tc->GetObjName();
        const std::string what = "column " + table + "." + mc->GetObjName() + " is narrowed (" + ShownType(*tc) + " -> " +
                                 ShownType(*mc) + ") and rows hold ";
        std::string where;
        if (const auto n = NumbersOutOfRange(cmp, t, *mc, *tc, where); n && !n->empty() && *n != "0")
            return what + "values out of its range: " +
                   RefusedRowsText(RowsWhere(cmp, t, where, {column}, std::strtoll(n->c_str(), nullptr, 10)));
        // a text the master's type holds fewer characters of, whether or not the engine warns of it
        const int64_t room = TextRoom(*mc), had = TextRoom(*tc);
        if (room <= 0 || room == kUnbounded || had <= room) continue;
        // the blanks after the new length are cut, not refused
        const std::string longer = "CHAR_LENGTH(TRIM(TRAILING FROM qx_t." + t.QuoteIdent(column) + ")) > " + std::to_string(room);
        const auto n = TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t.GetObjFullName() + " qx_t WHERE " + longer);
        if (!n || n->empty() || *n == "0") continue;
        return what + "longer values: " + RefusedRowsText(RowsWhere(cmp, t, longer, {column}, std::strtoll(n->c_str(), nullptr, 10)));
    }
    return {};
}

namespace {

// The domain a column is of, in its own model; nullptr for none.
const TDmnData* DomainOf(const TFldData& f) {
    if (f.FieldType != iftDomain || f.DomainName.empty() || !f.Objs) return nullptr;
    return dynamic_cast<const TDmnData*>(f.Objs->Domains.Find(f.Objs->KeyOf(f.DomainSchema, f.DomainName)));
}

// Whether a column holds no NULL: by its own NOT NULL or its domain's.
bool NotNull(const TFldData& f) {
    if (!f.Nullable) return true;
    const TDmnData* d = DomainOf(f);
    return d && d->TypeField && !d->TypeField->Nullable;
}

}  // namespace

// A column that becomes NOT NULL while target rows hold NULL in it, or one added
// NOT NULL to a table that holds rows the server gives no value: every engine's
// server refuses it where the script has changed what came before it (MySQL then
// keeps that), so the comparison says so first. Where the server cannot be asked,
// nothing is said.
std::string NullsRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData* t) {
    if (!t) return {};
    const std::string table = TableCaption(*t);
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t->Columns, mc->GetObjName());
        const std::string column = "column " + table + "." + mc->GetObjName();
        if (!tc) {
            const TDmnData* d = DomainOf(*mc);
            if (!NotNull(*mc) || ScriptWriter(m.GetDatabaseType()).FillsAddedColumn(*mc) ||
                (d && d->TypeField && !d->TypeField->GetDefValue().empty()))
                continue;
            if (const int64_t rows = TargetRowCount(cmp.GetSQLExec(), *t); rows > 0)
                return column + " is added NOT NULL without a default to " + table + ", which holds " +
                       std::to_string(rows) + " rows";
            continue;
        }
        // a computed or generated column's values are the server's
        if (mc->Computed() || tc->Computed() || !mc->GenerationExpr.empty() || !tc->GenerationExpr.empty() ||
            !NotNull(*mc) || NotNull(*tc))
            continue;
        const std::string null = "qx_t." + t->QuoteIdent(tc->GetObjName()) + " IS NULL";
        const auto n = TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t->GetObjFullName() + " qx_t WHERE " + null);
        if (!n || n->empty() || *n == "0") continue;
        return column + " becomes NOT NULL and rows hold NULL in it: " +
               RefusedRowsText(RowsWhere(cmp, *t, null, {tc->GetObjName()}, std::strtoll(n->c_str(), nullptr, 10)));
    }
    return {};
}

namespace {

// The first column of the first row of a count, as a number; 0 where the server cannot be asked.
int64_t Count(TCustomDBComparer& cmp, const std::string& sql) {
    const auto n = TTargetSession(cmp.GetSQLExec()).Ask(sql);
    return n && !n->empty() ? std::strtoll(n->c_str(), nullptr, 10) : 0;
}

std::string Columns(const TDbObj& o, const TStrings& fields) {
    std::string r;
    for (const auto& f : fields) r += (r.empty() ? "" : ", ") + o.QuoteIdent(f);
    return r;
}

// The columns as a message names them.
std::string Names(const TStrings& fields) {
    std::string r;
    for (const auto& f : fields) r += (r.empty() ? "" : ", ") + f;
    return r;
}

// Whether every column is one of the table's.
bool HasColumns(const TTblData& t, const TStrings& fields) {
    for (const auto& f : fields)
        if (!FindField(t.Columns, f)) return false;
    return !fields.empty();
}

// The target's value of a column of table t (alias.column; the column alone without an alias) as
// the master's column holds it (ValueAsMasterHolds); as it stands where the master has no such
// column or t is not known.
std::string Under(const TScriptWriter& w, const TTblData* t, const std::string& column, const std::string& alias,
                  const TDbObj& quoting) {
    const std::string q = (alias.empty() ? std::string() : alias + ".") + quoting.QuoteIdent(column);
    const auto* m = t ? dynamic_cast<const TTblData*>(t->RefObj) : nullptr;
    const TFldData* mc = m ? FindField(m->Columns, column) : nullptr;
    const TFldData* tc = t ? FindField(t->Columns, column) : nullptr;
    return mc && tc ? w.ValueAsMasterHolds(*mc, *tc, q) : q;
}

// Whether a column's values compare otherwise under the master's definition.
bool ComparesOtherwise(const TScriptWriter& w, const TTblData* t, const TStrings& fields) {
    if (!t) return false;
    for (const auto& f : fields)
        if (Under(w, t, f, "qx", *t) != "qx." + t->QuoteIdent(f)) return true;
    return false;
}

// Whether a column's values are numbers, as a refusal shows them.
bool NumberColumn(const TFldData& f) {
    if (const TDmnData* d = DomainOf(f); d && d->TypeField) return NumberColumn(*d->TypeField);
    switch (f.FieldType) {
        case iftInteger: case iftBigInt: case iftSmallInt: case iftTinyInt: case iftMediumInt: case iftInt2:
        case iftInt4: case iftInt8: case iftSerial: case iftBigSerial: case iftNumeric: case iftDecimal: case iftNumber:
        case iftFloat: case iftFloat4: case iftFloat8: case iftReal: case iftDouble: case iftDoublePrecision:
        case iftMoney: case iftSmallMoney: case iftBinaryFloat: case iftBinaryDouble:
            return true;
        default: return false;
    }
}

// The key a table's rows are named by: its primary key, else a unique key or index of columns that
// hold no NULL (where the table is read); none where it has none.
TStrings RowKey(TCustomDBComparer& cmp, const std::string& schema, const std::string& name, const TTblData* t) {
    TCustomObjs* target = cmp.GetTObjs();
    if (!target) return {};
    const auto usable = [&](const TStrings& fields) {
        if (!t) return !fields.empty();
        for (const auto& f : fields)
            if (const TFldData* c = FindField(t->Columns, f); !c || !NotNull(*c)) return false;
        return !fields.empty();
    };
    TStrings unique;
    for (TCtrData* c : ObjectsOf<TCtrData>(target->Constraints)) {
        if (c->TblName != name || c->GetSchema() != schema || (t && !HasColumns(*t, c->Fields))) continue;
        if (c->CtType == ctPKey) return c->Fields;
        if (c->CtType == ctUnique && unique.empty() && usable(c->Fields)) unique = c->Fields;
    }
    if (!unique.empty()) return unique;
    for (TIdxData* x : ObjectsOf<TIdxData>(target->Indices))
        if (x->Unique && x->TableName == name && x->GetSchema() == schema && x->Condition.empty() && usable(x->Fields))
            return x->Fields;
    return {};
}

}  // namespace

namespace {

TRefusedRows RowsRead(TCustomDBComparer& cmp, const std::string& schema, const std::string& name, const TTblData* t,
                      const std::string& tail, const TStrings& columns, int64_t n, bool oneValue, const TDbObj& quoting) {
    const TStrings key = RowKey(cmp, schema, name, t);
    std::string select;
    for (const auto& c : key) select += (select.empty() ? "" : ", ") + std::string("qx_t.") + quoting.QuoteIdent(c);
    for (const auto& c : columns) select += (select.empty() ? "" : ", ") + std::string("qx_t.") + quoting.QuoteIdent(c);
    // the rows of the first value among the first few dozen
    const TReadRows read =
        select.empty() ? TReadRows() : TTargetSession(cmp.GetSQLExec()).FirstRows("SELECT " + select + tail, oneValue ? 3 : 50);
    // a column the model does not hold (a table not read): a number where its first value reads as one
    const auto shown = [&](const TStrings& names, size_t from) {
        std::vector<TShownColumn> r;
        for (size_t i = 0; i < names.size(); ++i) {
            const TFldData* f = t ? FindField(t->Columns, names[i]) : nullptr;
            bool number = f && NumberColumn(*f);
            if (!f && !read.empty() && from + i < read.front().size() && read.front()[from + i]) {
                const std::string& v = *read.front()[from + i];
                number = !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
            }
            r.push_back({names[i], number});
        }
        return r;
    };
    return RefusedRowsOf(TableCaption(schema, name), columns.empty() ? std::string() : columns.front(), n,
                         shown(key, 0), shown(columns, key.size()), read, oneValue);
}

TRefusedRows RowsWhere(TCustomDBComparer& cmp, const TTblData& t, const std::string& where, const TStrings& columns,
                       int64_t n) {
    return RowsRead(cmp, t.GetSchema(), t.GetObjName(), &t, " FROM " + t.GetObjFullName() + " qx_t WHERE " + where,
                    columns, n, false, t);
}

// Rows of a table (" FROM t qx_t") that repeat a value of the columns as the master's definitions
// hold them (NULLs are no value unless nullsEqual), with the rows of the first value named.
std::pair<int64_t, TRefusedRows> Repeated(TCustomDBComparer& cmp, const std::string& schema, const std::string& name,
                                          const std::string& from, const TTblData* t, const TDbObj& o,
                                          const TStrings& fields, bool nullsEqual) {
    const TScriptWriter& w = ScriptWriter(cmp.GetTObjs() ? cmp.GetTObjs()->GetDatabaseType() : cmp.DatabaseType);
    std::string notNull, groups;
    for (const auto& f : fields) {
        if (!nullsEqual) notNull += std::string(notNull.empty() ? " WHERE " : " AND ") + "qx_t." + o.QuoteIdent(f) + " IS NOT NULL";
        groups += (groups.empty() ? "" : ", ") + Under(w, t, f, "qx_t", o);
    }
    const int64_t n = Count(cmp, "SELECT COALESCE(SUM(n), 0) FROM (SELECT COUNT(*) AS n" + from + notNull + " GROUP BY " +
                                     groups + " HAVING COUNT(*) > 1) qx_repeated");
    if (n <= 0) return {n, {}};
    // the rows of the first value repeated
    std::string match, values;
    for (size_t i = 0; i < fields.size(); ++i) {
        match += std::string(match.empty() ? "" : " AND ") + Under(w, t, fields[i], "qx_t", o) + " = qx_r.qx_v" + std::to_string(i);
        values += std::string(i ? ", " : "") + Under(w, t, fields[i], "qx_t", o) + " AS qx_v" + std::to_string(i);
    }
    const std::string first = "(SELECT " + values + from + notNull + " GROUP BY " + groups + " HAVING COUNT(*) > 1) qx_r";
    return {n, RowsRead(cmp, schema, name, t, from + ", " + first + " WHERE " + match, fields, n, true, o)};
}

// The columns of table t a check's expression names, in the order it first names them.
TStrings ColumnsNamed(const TTblData& t, const std::string& expression) {
    TStrings r;
    const auto add = [&](const std::string& word, bool quoted) {
        for (const auto& c : t.Columns) {
            const bool same = quoted ? c->GetObjName() == word : UpperCase(c->GetObjName()) == UpperCase(word);
            if (same && std::find(r.begin(), r.end(), c->GetObjName()) == r.end()) r.push_back(c->GetObjName());
        }
    };
    const auto wordChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
    };
    for (size_t i = 0; i < expression.size();) {
        const char c = expression[i];
        if (c == '\'' || c == '"' || c == '`') {
            size_t e = i + 1;
            std::string inner;
            for (; e < expression.size(); ++e) {
                if (expression[e] != c) inner += expression[e];
                else if (e + 1 < expression.size() && expression[e + 1] == c) inner += expression[++e];
                else break;
            }
            if (c != '\'') add(inner, true);
            i = e + 1;
        } else if (wordChar(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            size_t e = i;
            while (e < expression.size() && wordChar(expression[e])) ++e;
            add(expression.substr(i, e - i), false);
            i = e;
        } else {
            ++i;
        }
    }
    return r;
}

std::string Caption(const TDbObj& o) { return o.GetObjName().empty() ? std::string() : " " + o.GetObjName(); }

// Whether the parenthesis at 0 closes at the text's end.
bool WhollyEnclosed(const std::string& s) {
    if (s.size() < 2 || s.front() != '(' || s.back() != ')') return false;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') {
            const size_t e = s.find('\'', i + 1);
            if (e == std::string::npos) return false;
            i = e;
        } else if (s[i] == '(') {
            ++depth;
        } else if (s[i] == ')' && --depth == 0) {
            return i + 1 == s.size();
        }
    }
    return false;
}

// A check's expression in one pair of parentheses, as a message shows it.
std::string Shown(const std::string& expression) {
    std::string r = Trim(expression);
    while (WhollyEnclosed(r) && WhollyEnclosed(Trim(r.substr(1, r.size() - 2)))) r = Trim(r.substr(1, r.size() - 2));
    return WhollyEnclosed(r) ? r : "(" + r + ")";
}

}  // namespace

// The keys and checks the master gives a table the target keeps, and the checks of
// its columns, are made on the rows it holds: every engine's server tests them there
// (Firebird builds a key's index on them at the commit) and refuses the statement,
// where the script has changed what came before it (MySQL keeps that), so the
// comparison counts them first. A check the rows are not tested against (NOT VALID,
// or an engine that does not test them) and a key on a column the script adds are
// passed over.
std::string RowsRefused(TCustomDBComparer& cmp, const std::string& schema, const std::string& name, const TTblData* t) {
    TCustomObjs* master = cmp.GetMObjs();
    TCustomObjs* target = cmp.GetTObjs();
    if (!master || !target) return {};
    const TScriptWriter& w = ScriptWriter(target->GetDatabaseType());
    const auto* m = t ? dynamic_cast<const TTblData*>(t->RefObj) : nullptr;
    const std::string table = TableCaption(schema, name);
    // without the table's model (a pass of foreign keys alone) the key names its table
    std::string from;
    if (t) from = " FROM " + t->GetObjFullName() + " qx_t";
    // the rows as the master's columns hold them, where one of them compares otherwise (a check
    // reads the columns by their names)
    std::string asMaster = from;
    if (t && m) {
        TStrings all;
        for (const auto& c : t->Columns)
            if (FindField(m->Columns, c->GetObjName())) all.push_back(c->GetObjName());
        if (ComparesOtherwise(w, t, all)) {
            std::string list;
            for (const auto& c : all) list += (list.empty() ? "" : ", ") + Under(w, t, c, "qx_s", *t) + " AS " + t->QuoteIdent(c);
            // the key as it stands beside them, for naming the rows
            for (const auto& k : RowKey(cmp, schema, name, t))
                if (std::find(all.begin(), all.end(), k) == all.end()) list += ", qx_s." + t->QuoteIdent(k);
            asMaster = " FROM (SELECT " + list + " FROM " + t->GetObjFullName() + " qx_s) qx_t";
        }
    }
    const auto has = [&](const TStrings& fields) { return !t || HasColumns(*t, fields); };
    const TCmpObjSetType set = cmp.GetCompareObjects();
    const auto compared = [&](TConstraintType k) {
        switch (k) {
            case ctCheck: return InCmpSet(set, coCheck);
            case ctPKey: return InCmpSet(set, coPrimaryKey);
            case ctUnique: return InCmpSet(set, coUnique);
            case ctFKey: return InCmpSet(set, coForeignKey);
            default: return false;
        }
    };
    // a check's broken rows, named by the table's key with the values of the columns it names
    const auto broken = [&](const std::string& body) -> std::pair<int64_t, std::string> {
        const std::string tail = asMaster + " WHERE NOT (" + body + ")";
        const int64_t n = Count(cmp, "SELECT COUNT(*)" + tail);
        if (n <= 0 || !t) return {n, {}};
        return {n, RefusedRowsText(RowsRead(cmp, schema, name, t, tail, ColumnsNamed(*t, body), n, false, *t))};
    };
    for (TCtrData* c : ObjectsOf<TCtrData>(master->Constraints)) {
        if (c->TblName != name || c->GetSchema() != schema || c->NotValid || !compared(c->CtType)) continue;
        // a key the target has as it is counts again only where the script gives its columns other definitions
        const bool same = c->RefObj && c->RefObj->Def() == c->Def();
        if (!t) from = " FROM " + w.ConstraintTable(*c) + " qx_t";
        switch (c->CtType) {
            case ctCheck: {
                if (same || !w.ChecksTestRows() || c->Body.empty()) break;
                if (const auto [n, rows] = broken(c->Body); n > 0)
                    return "check" + Caption(*c) + " of table " + table + " " + Shown(c->Body) + " is broken: " +
                           (rows.empty() ? "table " + table + ", " + std::to_string(n) + " rows" : rows);
                break;
            }
            case ctPKey: case ctUnique: {
                if (!has(c->Fields) || (same && !ComparesOtherwise(w, t, c->Fields))) break;
                const bool nullsEqual = c->CtType == ctPKey || c->NullsNotDistinct;
                if (const auto [n, rows] = Repeated(cmp, schema, name, from, t, *c, c->Fields, nullsEqual); n > 0)
                    return std::string(c->CtType == ctPKey ? "primary key" : "unique key") + Caption(*c) + " of table " +
                           table + " (" + Names(c->Fields) + ") is broken by rows that repeat a value: " +
                           RefusedRowsText(rows);
                break;
            }
            case ctFKey: {
                if (!has(c->Fields) || c->Fields.size() != c->RefFields.size()) break;
                const std::string refSchema = c->RefSchema.empty() ? c->GetSchema() : c->RefSchema;
                // a table the target lacks is one the script makes, without rows (where the tables are read)
                const bool tablesRead = master->Tables.Count() > 0 || target->Tables.Count() > 0;
                const auto* parent = dynamic_cast<const TTblData*>(target->Tables.Find(target->KeyOf(refSchema, c->RefTblName)));
                const bool there = w.ReferencesOtherDatabase(*c) || !tablesRead || parent;
                if (same && !ComparesOtherwise(w, t, c->Fields) && !(parent && ComparesOtherwise(w, parent, c->RefFields)))
                    break;
                std::string having, join, childValues, parentValues, parentHas, groups;
                bool plainParent = true;
                for (size_t i = 0; i < c->Fields.size(); ++i) {
                    const std::string cv = Under(w, t, c->Fields[i], "qx_t", *c);
                    const std::string p = "qx_p." + c->QuoteIdent(c->RefFields[i]);
                    const std::string pv = Under(w, parent, c->RefFields[i], "qx_p", *c);
                    plainParent = plainParent && pv == p;
                    having += std::string(having.empty() ? "" : " AND ") + "qx_t." + c->QuoteIdent(c->Fields[i]) + " IS NOT NULL";
                    parentHas += std::string(parentHas.empty() ? "" : " AND ") + p + " IS NOT NULL";
                    join += std::string(join.empty() ? "" : " AND ") + p + " = " + cv;
                    childValues += std::string(i ? ", " : "") + cv;
                    parentValues += std::string(i ? ", " : "") + pv + " AS qx_k" + std::to_string(i);
                    groups += std::string(i ? ", " : "") + "qx_k" + std::to_string(i);
                }
                int64_t n = 0;
                std::string where = having;  // the child's rows that find none, as a condition on qx_t
                if (!there || plainParent) {
                    if (there) where += " AND NOT EXISTS (SELECT 1 FROM " + w.ReferencedTable(*c) + " qx_p WHERE " + join + ")";
                    n = Count(cmp, "SELECT COUNT(*)" + from + " WHERE " + where);
                } else {
                    // both ends compare otherwise: the values of both, sorted once as the master's definitions hold them
                    const std::string values = "SELECT " + groups + ", MAX(qx_s) AS qx_has, SUM(1 - qx_s) AS qx_n FROM (SELECT " +
                                               parentValues + ", 1 AS qx_s FROM " + w.ReferencedTable(*c) + " qx_p WHERE " +
                                               parentHas + " UNION ALL SELECT " + childValues + ", 0" + from + " WHERE " +
                                               having + ") qx_u GROUP BY " + groups;
                    n = Count(cmp, "SELECT COALESCE(SUM(qx_n), 0) FROM (" + values + ") qx_g WHERE qx_has = 0");
                    std::string match;
                    for (size_t i = 0; i < c->Fields.size(); ++i)
                        match += std::string(i ? " AND " : "") + Under(w, t, c->Fields[i], "qx_t", *c) + " = qx_g.qx_k" + std::to_string(i);
                    where += " AND EXISTS (SELECT 1 FROM (" + values + ") qx_g WHERE qx_has = 0 AND " + match + ")";
                }
                if (n > 0)
                    return "foreign key" + Caption(*c) + " of table " + table + " (" + Names(c->Fields) +
                           ") is broken by rows whose value table " + c->RefTblName + " lacks: " +
                           RefusedRowsText(RowsRead(cmp, schema, name, t, from + " WHERE " + where, c->Fields, n, false, *c));
                break;
            }
            default: break;
        }
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(master->Indices)) {
        if (!t || !InCmpSet(set, coIndex) || !x->Unique || x->TableName != name || x->GetSchema() != schema ||
            !x->Condition.empty() || !HasColumns(*t, x->Fields))
            continue;
        if (x->RefObj && x->RefObj->Def() == x->Def() && !ComparesOtherwise(w, t, x->Fields)) continue;
        bool prefix = false;
        for (size_t i = 0; i < x->Fields.size(); ++i)
            if (const TFldData* f = x->FieldObj(i); f && f->CharLength > 0) prefix = true;
        if (prefix) continue;
        if (const auto [n, rows] = Repeated(cmp, schema, name, from, t, *x, x->Fields, false); n > 0)
            return "unique index " + x->GetObjName() + " of table " + table + " (" + Names(x->Fields) +
                   ") is broken by rows that repeat a value: " + RefusedRowsText(rows);
    }
    // a column's own check, as MySQL writes it in the column
    if (!m || !t) return {};
    for (const auto& mc : m->Columns) {
        const TFldData* tc = FindField(t->Columns, mc->GetObjName());
        if (!tc || mc->CheckExpr.empty() || mc->CheckExpr == tc->CheckExpr || !w.ChecksTestRows() ||
            !InCmpSet(set, coTable))
            continue;
        if (const auto [n, rows] = broken(mc->CheckExpr); n > 0)
            return "the check of column " + table + "." + mc->GetObjName() + " " + Shown(mc->CheckExpr) + " is broken: " + rows;
    }
    return {};
}

TStrings RefusalKey(TCustomDBComparer& cmp, const TTblData& t) { return RowKey(cmp, t.GetSchema(), t.GetObjName(), &t); }

TRefusedRows RefusedRowsOfTable(const TTblData& t, const TStrings& key, const TStrings& columns, int64_t n,
                                const TReadRows& read) {
    const auto shown = [&](const TStrings& names) {
        std::vector<TShownColumn> r;
        for (const auto& c : names) {
            const TFldData* f = FindField(t.Columns, c);
            r.push_back({c, f && NumberColumn(*f)});
        }
        return r;
    };
    return RefusedRowsOf(TableCaption(t), columns.empty() ? std::string() : columns.front(), n, shown(key), shown(columns),
                         read, false);
}

// A domain that becomes NOT NULL while a column of it holds NULL in the target's rows.
std::string DomainNullsRefused(TCustomDBComparer& cmp, const TDmnData& M, const TDmnData& T) {
    TCustomObjs* target = cmp.GetTObjs();
    if (!target || !M.TypeField || !T.TypeField || M.TypeField->Nullable || !T.TypeField->Nullable) return {};
    for (TTblData* t : ObjectsOf<TTblData>(target->Tables))
        for (const auto& c : t->Columns) {
            if (c->FieldType != iftDomain || DomainOf(*c) != &T) continue;
            const std::string null = "qx_t." + t->QuoteIdent(c->GetObjName()) + " IS NULL";
            const int64_t n = Count(cmp, "SELECT COUNT(*) FROM " + t->GetObjFullName() + " qx_t WHERE " + null);
            if (n > 0) {
                return "domain " + TableCaption(T) + " becomes NOT NULL and rows of " + TableCaption(*t) + "." +
                       c->GetObjName() + " hold NULL in it: " + RefusedRowsText(RowsWhere(cmp, *t, null, {c->GetObjName()}, n));
            }
        }
    return {};
}

std::string TColumnChange::Q(const std::string& n) const { return M.QuoteIdent(n); }
TStatement* TColumnChange::Add(const std::string& text, TDbOperation op) {
    return exec ? exec->Add(text, stStatement, col, dboField, op, tbl) : nullptr;
}
TStatement* TColumnChange::Comment(const std::string& text) {
    return exec ? exec->AddComment(GenCommentText(cmp.DatabaseType, text)) : nullptr;
}
void TColumnChange::Note(const std::string& text, TStatement* st) { AddConversionNote(cmp, text, st); }
void TColumnChange::Views() { table.SetViewsReCreateFlag(); }
std::string TColumnChange::AlterHead() const { return "ALTER TABLE " + Q(tbl) + " ALTER COLUMN " + Q(col); }
std::string TColumnChange::Where() const { return " /" + tbl + "(" + col + ")/"; }
void TColumnChange::CannotBeDone(const std::string& why, TMsgType type) {
    AddCannotBeDone(cmp, "Cannot be done: " + tbl + "." + col + ": " + why + " (" + T.FieldTypeDef() + " -> " +
                             M.FieldTypeDef() + ")", type);
}
bool TColumnChange::GenerationRefused(const char* engine) {
    if (M.Identity == T.Identity && M.Generated == T.Generated && M.GenerationExpr == T.GenerationExpr &&
        (!M.Identity || (M.IdentitySeed == T.IdentitySeed && M.IdentityIncrement == T.IdentityIncrement)))
        return false;
    CannotBeDone(std::string("no ALTER of ") + engine + " makes or changes an identity or generated column", mt_Err);
    return true;
}



void GenScriptColumnsAlter(TCustomDBComparer& cmp) {
    TCustomObjs* master = cmp.GetMObjs();
    if (!master) return;
    TCustomSQLExec* exec = cmp.GetSQLExec();
    const TDatabaseType e = cmp.GetTObjs() ? cmp.GetTObjs()->GetDatabaseType() : cmp.DatabaseType;
    bool wrote = false;
    for (const auto& entry : master->Tables) {
        auto* m = dynamic_cast<TTblData*>(entry.obj.get());
        auto* t = m ? dynamic_cast<TTblData*>(m->RefObj) : nullptr;
        if (!t || m->ReCreated) continue;
        if (exec) ScriptWriter(e).MoveColumns(*exec, *m, *t);
        std::vector<std::pair<TFldData*, TFldData*>> pairs;
        for (auto& mc : m->Columns)
            if (TFldData* tc = FindField(t->Columns, mc->GetObjName())) pairs.emplace_back(mc.get(), tc);
        for (auto [mc, tc] : pairs) {
            if (ScriptWriter(e).AltersOnlyKeptColumns() && !tc->GetObjCreated()) continue;  // gone and made again from the master
            if (mc->CompareDef() != tc->CompareDef()) {
                WarnNarrowing(cmp, *m, *mc, *tc);
                TColumnChange c{cmp, exec, *m, *mc, *tc, false, false, m->GetObjName(), mc->GetObjName()};
                ScriptWriter(e).AlterColumn(c);
                wrote = wrote || c.wrote;
            }
            if (InCmpSet(cmp.GetCompareObjects(), coDescription) && mc->Description != tc->Description && exec)
                exec->AddDescription(mc);
        }
    }
    if (wrote && exec) exec->AddComment(CRLF);
}

}  // namespace qx::dbc
