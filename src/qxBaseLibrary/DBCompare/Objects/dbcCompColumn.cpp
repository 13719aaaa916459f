#include "dbcCompColumn.h"

#include <algorithm>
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

// The first rows of table t a condition picks, named by the table's key, with the value of a
// column where one is given: " (first: id = 2, qty = 'x'; ...)"; "" where none are read.
std::string RowsWhere(TCustomDBComparer& cmp, const TTblData& t, const std::string& where, const std::string& column);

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

// Rows of t whose value of column c the master's type m cannot hold: integers out of its
// range, numbers with more digits before the point; nullopt where nothing narrows or the
// server cannot be asked.
std::optional<std::string> NumbersOutOfRange(TCustomDBComparer& cmp, const TTblData& t, const TFldData& m,
                                             const TFldData& tc, std::string& where) {
    long double low = 0, high = 0, tlow = 0, thigh = 0;
    const std::string c = t.QuoteIdent(tc.GetObjName());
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
    return TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t.GetObjFullName() + " WHERE " + where);
}

}  // namespace

// A narrowed column whose target rows hold values the new type cannot hold (a longer
// text, a number out of its range): the server would stop the script at it (MySQL
// then keeps what ran before), so the comparison says so first. Where the server
// cannot be asked, nothing is said.
std::string NarrowingRefused(TCustomDBComparer& cmp, const TTblData& m, const TTblData& t) {
    for (const auto& mc : m.Columns) {
        const TFldData* tc = FindField(t.Columns, mc->GetObjName());
        if (!tc || mc->Computed() || tc->Computed() || !mc->ArrayBounds.empty() || !tc->ArrayBounds.empty() ||
            !mc->GenerationExpr.empty() || !tc->GenerationExpr.empty())
            continue;
        const std::string table = TableCaption(t);
        std::string where;
        if (const auto n = NumbersOutOfRange(cmp, t, *mc, *tc, where); n && !n->empty() && *n != "0")
            return "column " + table + "." + mc->GetObjName() + " is narrowed (" + ShownType(*tc) + " -> " +
                   ShownType(*mc) + ") and " + *n + " rows hold values out of its range" +
                   RowsWhere(cmp, t, where, tc->GetObjName());
        // a text the master's type holds fewer characters of, whether or not the engine warns of it
        const int64_t room = TextRoom(*mc), had = TextRoom(*tc);
        if (room <= 0 || room == kUnbounded || had <= room) continue;
        const std::string longer = "CHAR_LENGTH(" + t.QuoteIdent(tc->GetObjName()) + ") > " + std::to_string(room);
        const auto n = TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t.GetObjFullName() + " WHERE " + longer);
        if (!n || n->empty() || *n == "0") continue;
        return "column " + table + "." + mc->GetObjName() + " is narrowed (" + ShownType(*tc) + " -> " +
               ShownType(*mc) + ") and " + *n + " rows hold longer values" + RowsWhere(cmp, t, longer, tc->GetObjName());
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
        const std::string null = t->QuoteIdent(tc->GetObjName()) + " IS NULL";
        const auto n = TTargetSession(cmp.GetSQLExec()).Ask("SELECT COUNT(*) FROM " + t->GetObjFullName() + " WHERE " + null);
        if (!n || n->empty() || *n == "0") continue;
        return column + " becomes NOT NULL and " + *n + " rows hold NULL in it" + RowsWhere(cmp, *t, null, {});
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

// Up to three rows of a query whose first columns are a row's key and the rest values, as a
// message names them ("id = 1, code = 'a'; id = 3, code = 'b'"): a number as it stands.
std::string FirstRows(TCustomDBComparer& cmp, const std::string& sql, const TStrings& names) {
    std::string r;
    for (const auto& row : TTargetSession(cmp.GetSQLExec()).FirstRows(sql, 3)) {
        std::string one;
        for (size_t i = 0; i < row.size() && i < names.size(); ++i) {
            std::string v = row[i] ? *row[i] : "NULL";
            const bool number = row[i] && !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
            if (row[i] && !number) v = "'" + (v.size() > 60 ? v.substr(0, 60) : v) + "'";
            one += (one.empty() ? "" : ", ") + names[i] + " = " + v;
        }
        r += (r.empty() ? "" : "; ") + one;
    }
    return r.empty() ? r : " (first: " + r + ")";
}

// The key a table's rows are named by: its primary key, else its first unique key; none where it has none.
TStrings RowKey(TCustomDBComparer& cmp, const TTblData* t) {
    TCustomObjs* target = cmp.GetTObjs();
    if (!t || !target) return {};
    TStrings unique;
    for (TCtrData* c : ObjectsOf<TCtrData>(target->Constraints)) {
        if (c->TblName != t->GetObjName() || c->GetSchema() != t->GetSchema() || !HasColumns(*t, c->Fields)) continue;
        if (c->CtType == ctPKey) return c->Fields;
        if (c->CtType == ctUnique && unique.empty()) unique = c->Fields;
    }
    return unique;
}

std::string RowsWhere(TCustomDBComparer& cmp, const TTblData& t, const std::string& where, const std::string& column) {
    TStrings names = RowKey(cmp, &t);
    if (!column.empty()) names.push_back(column);
    if (names.empty()) return {};
    std::string select;
    for (const auto& n : names) select += (select.empty() ? "" : ", ") + t.QuoteIdent(n);
    return FirstRows(cmp, "SELECT " + select + " FROM " + t.GetObjFullName() + " WHERE " + where, names);
}

// Rows of a table (" FROM t qx_t") that repeat a value of the columns as the master's definitions
// hold them (NULLs are no value unless nullsEqual), with the first of them named.
std::pair<int64_t, std::string> Repeated(TCustomDBComparer& cmp, const std::string& from, const TTblData* t,
                                         const TDbObj& o, const TStrings& fields, bool nullsEqual) {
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
    TStrings key = RowKey(cmp, t), names = key;
    std::string select, match;
    for (const auto& k : key) select += (select.empty() ? "" : ", ") + std::string("qx_t.") + o.QuoteIdent(k);
    for (size_t i = 0; i < fields.size(); ++i) {
        select += (select.empty() ? "" : ", ") + std::string("qx_t.") + o.QuoteIdent(fields[i]);
        names.push_back(fields[i]);
        match += std::string(match.empty() ? "" : " AND ") + Under(w, t, fields[i], "qx_t", o) + " = qx_r.qx_v" + std::to_string(i);
    }
    std::string values;
    for (size_t i = 0; i < fields.size(); ++i)
        values += std::string(i ? ", " : "") + Under(w, t, fields[i], "qx_t", o) + " AS qx_v" + std::to_string(i);
    const std::string first = "(SELECT " + values + from + notNull + " GROUP BY " + groups + " HAVING COUNT(*) > 1) qx_r";
    return {n, FirstRows(cmp, "SELECT " + select + from + ", " + first + " WHERE " + match, names)};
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
            asMaster = " FROM (SELECT " + list + " FROM " + t->GetObjFullName() + " qx_s) qx_t";
        }
    }
    const TStrings key = RowKey(cmp, t);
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
    // a check's broken rows, named by the table's key
    const auto broken = [&](const std::string& body) -> std::pair<int64_t, std::string> {
        const int64_t n = Count(cmp, "SELECT COUNT(*)" + asMaster + " WHERE NOT (" + body + ")");
        if (n <= 0 || key.empty()) return {n, {}};
        std::string select;
        for (const auto& k : key) select += (select.empty() ? "" : ", ") + std::string("qx_t.") + t->QuoteIdent(k);
        return {n, FirstRows(cmp, "SELECT " + select + asMaster + " WHERE NOT (" + body + ")", key)};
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
                    return "check" + Caption(*c) + " of table " + table + " " + Shown(c->Body) + " is broken by " +
                           std::to_string(n) + " rows" + rows;
                break;
            }
            case ctPKey: case ctUnique: {
                if (!has(c->Fields) || (same && !ComparesOtherwise(w, t, c->Fields))) break;
                const bool nullsEqual = c->CtType == ctPKey || c->NullsNotDistinct;
                if (const auto [n, rows] = Repeated(cmp, from, t, *c, c->Fields, nullsEqual); n > 0)
                    return std::string(c->CtType == ctPKey ? "primary key" : "unique key") + Caption(*c) + " of table " +
                           table + " (" + Names(c->Fields) + ") is broken by " + std::to_string(n) +
                           " rows that repeat a value" + rows;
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
                if (n > 0) {
                    TStrings names = key;
                    std::string select;
                    for (const auto& k : key) select += (select.empty() ? "" : ", ") + std::string("qx_t.") + c->QuoteIdent(k);
                    for (const auto& f : c->Fields) {
                        select += (select.empty() ? "" : ", ") + std::string("qx_t.") + c->QuoteIdent(f);
                        names.push_back(f);
                    }
                    return "foreign key" + Caption(*c) + " of table " + table + " (" + Names(c->Fields) +
                           ") is broken by " + std::to_string(n) + " rows whose value table " + c->RefTblName + " lacks" +
                           FirstRows(cmp, "SELECT " + select + from + " WHERE " + where, names);
                }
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
        if (const auto [n, rows] = Repeated(cmp, from, t, *x, x->Fields, false); n > 0)
            return "unique index " + x->GetObjName() + " of table " + table + " (" + Names(x->Fields) +
                   ") is broken by " + std::to_string(n) + " rows that repeat a value" + rows;
    }
    // a column's own check, as MySQL writes it in the column
    if (!m || !t) return {};
    for (const auto& mc : m->Columns) {
        const TFldData* tc = FindField(t->Columns, mc->GetObjName());
        if (!tc || mc->CheckExpr.empty() || mc->CheckExpr == tc->CheckExpr || !w.ChecksTestRows() ||
            !InCmpSet(set, coTable))
            continue;
        if (const auto [n, rows] = broken(mc->CheckExpr); n > 0)
            return "the check of column " + table + "." + mc->GetObjName() + " " + Shown(mc->CheckExpr) +
                   " is broken by " + std::to_string(n) + " rows" + rows;
    }
    return {};
}

// A domain that becomes NOT NULL while a column of it holds NULL in the target's rows.
std::string DomainNullsRefused(TCustomDBComparer& cmp, const TDmnData& M, const TDmnData& T) {
    TCustomObjs* target = cmp.GetTObjs();
    if (!target || !M.TypeField || !T.TypeField || M.TypeField->Nullable || !T.TypeField->Nullable) return {};
    for (TTblData* t : ObjectsOf<TTblData>(target->Tables))
        for (const auto& c : t->Columns) {
            if (c->FieldType != iftDomain || DomainOf(*c) != &T) continue;
            const int64_t n = Count(cmp, "SELECT COUNT(*) FROM " + t->GetObjFullName() + " WHERE " +
                                             t->QuoteIdent(c->GetObjName()) + " IS NULL");
            if (n > 0) {
                return "domain " + TableCaption(T) + " becomes NOT NULL and " + std::to_string(n) + " rows of " +
                       TableCaption(*t) + "." + c->GetObjName() + " hold NULL in it";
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
