// A master model of another engine rewritten into MySQL: names in lower case
// outside the reserved words, types and defaults MySQL has.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <sstream>

#include "dbcConvert.h"
#include "dbcEngine.h"

namespace qx::dbc {

using namespace convert;

namespace {

// MySQL words that cannot name an object unquoted.
bool MySQLReserved(const std::string& upper) {
    // The set is built on the first call and reused. Its words are in upper case and the lookup is
    // exact, so the caller has to pass an upper-case name.
    static const std::set<std::string> words = {
        "ADD", "ALL", "ALTER", "AND", "AS", "ASC", "BETWEEN", "BY", "CASE", "CHECK", "COLUMN", "CONSTRAINT",
        "CREATE", "CROSS", "DATABASE", "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXISTS", "FOR",
        "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INNER", "INSERT", "INTERVAL", "INTO", "IS", "JOIN",
        "KEY", "KEYS", "LEFT", "LIKE", "LIMIT", "LOCK", "MATCH", "NOT", "NULL", "ON", "OPTION", "OR", "ORDER",
        "OUTER", "PRIMARY", "REFERENCES", "RENAME", "REPLACE", "RIGHT", "SELECT", "SET", "SHOW", "TABLE", "THEN",
        "TO", "UNION", "UNIQUE", "UPDATE", "USAGE", "USE", "USING", "VALUES", "WHEN", "WHERE", "WITH", "READ",
        "WRITE", "CONDITION", "DESCRIBE", "RANGE", "RELEASE", "REPEAT", "RETURN", "SCHEMA", "SIGNAL", "TRIGGER"};
    return words.count(upper) > 0;
}

}  // namespace

// Rewrites the master model in place, in the order tables, views, constraints, indices. The
// constraint pass reads column types, so it has to follow the table pass, which replaces domains
// by their base types and maps the other engine's types.
void ConvertToMySQLDb(TDBComparer& cmp) {
    TCustomObjs& m = *cmp.GetMObjs();
    cmp.DoLogNextLine("Convert master-database to MySQL-database...");
    cmp.NarrowCompareObjects(Bits({coDomain, coFunction, coGenerator, coException, coView, coProcedure, coTrigger,
                                   coRole, coGrant}));
    // The source engine and its dialect are read before SetDatabaseType below, after which the
    // model reports MySQL. An engine without a ServerDialectAndCharSet function leaves both flags
    // false, and the short circuit keeps the null pointer from being called.
    const TDatabaseType from = m.GetDatabaseType();
    const auto dialectOf = EngineDescriptor(from).ServerDialectAndCharSet;
    const bool fromDialects = dialectOf != nullptr;
    const bool dialect1 = fromDialects && dialectOf(m.ServerOptions).SQLDialect == 1;
    m.SetDatabaseType(dbMySQL);
    // The reserved-word test sees the name before blanks are replaced: order becomes order_, while
    // order details matches no word and becomes order_details. The name is taken by value, so the
    // caller's string is untouched.
    auto rule = [](std::string n) {
        if (MySQLReserved(UpperCase(n))) n += "_";
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    };
    for (TTblData* tb : ObjectsOf<TTblData>(m.Tables)) {
        // Table names are lowered before the rule is applied; column and view names go through the
        // rule alone and keep their case.
        tb->SetObjName(rule(LowerCase(tb->GetObjName())));
        bool nowTaken = false;
        for (auto& cp : tb->Columns) {
            TFldData& c = *cp;
            c.SetObjName(rule(c.GetObjName()));
            // Keeps the column's own copy of the table name in step with the renamed table.
            c.TableName = tb->GetObjName();
            c.Body.clear();
            // A column based on a domain takes over the domain's type, lengths and nullability,
            // but a default of its own wins over the domain's. The lookup has to come before
            // DomainName is cleared.
            if (c.FieldType == iftDomain || !c.DomainName.empty()) {
                if (auto* d = dynamic_cast<TDmnData*>(m.Domains.Find(c.DomainName)); d && d->TypeField) {
                    const TFldData& s = *d->TypeField;
                    c.FieldType = s.FieldType;
                    c.FieldLength = s.FieldLength;
                    c.CharLength = s.CharLength;
                    c.Precision = s.Precision;
                    c.Scale = s.Scale;
                    c.Nullable = s.Nullable;
                    if (c.DefaultValue.empty()) c.DefaultValue = s.DefaultValue;
                }
                c.DomainName.clear();
            }
            // Cleared before the switch, because the national character types set UTF8 again
            // there.
            c.CharSet.clear();
            c.Collation.clear();
            switch (c.FieldType) {
                case iftDoublePrecision: case iftMoney: c.FieldType = iftDouble; break;
                case iftNumeric: c.FieldType = iftDecimal; break;
                case iftNChar: c.FieldType = iftChar; c.CharSet = "UTF8"; break;
                case iftNVarChar: c.FieldType = iftVarchar; c.CharSet = "UTF8"; break;
                case iftNText: c.FieldType = iftText; c.CharSet = "UTF8"; break;
                case iftBit: c.FieldType = iftTinyInt; break;
                case iftImage: c.FieldType = iftLongBlob; break;
                case iftBlob:
                    // For an engine with dialects the blob's subtype decides: 1 or TEXT gives a
                    // long text, other subtypes a long binary. Blobs from other engines keep their
                    // type.
                    if (fromDialects) {
                        c.FieldType = c.SubType == 1 || UpperCase(c.SubTypeName) == "TEXT" ? iftLongText : iftLongBlob;
                        c.SegmentSize = 0;
                    }
                    break;
                case iftDate:
                    // In dialect 1 a DATE also holds the time of day. Without a current-time
                    // default, the test further down turns this timestamp into iftDateTime.
                    if (dialect1) c.FieldType = iftTimeStamp;
                    break;
                default: break;
            }
            // Placed after the switch so that national types, by now plain CHAR or VARCHAR, get
            // their length too.
            if (c.FieldType == iftVarchar || c.FieldType == iftChar) c.Precision = c.CharLength;
            // One column per table may take the current time as default.
            if (IsNowDefault(c.DefaultValue)) {
                // With two timestamp columns that default to the current time, the first stays a
                // timestamp, NOT NULL, with CURRENT_TIMESTAMP; the second loses its default and
                // becomes iftDateTime below. The flag starts afresh for each table.
                if (!nowTaken && c.FieldType == iftTimeStamp) {
                    nowTaken = true;
                    c.DefaultValue = "CURRENT_TIMESTAMP";
                    c.Nullable = false;
                } else {
                    c.DefaultValue.clear();
                }
            }
            // Runs after the default is settled, since only the column that was given
            // CURRENT_TIMESTAMP may stay a timestamp.
            if (c.FieldType == iftTimeStamp && c.DefaultValue != "CURRENT_TIMESTAMP") c.FieldType = iftDateTime;
            const std::string u = UpperCase(Trim(c.DefaultValue));
            if (u == "'TODAY'" || u == "CURRENT_DATE" || u == "CURRENT_TIME") {
                c.DefaultValue.clear();
            } else if (!c.DefaultValue.empty() && c.DefaultValue != "CURRENT_TIMESTAMP" && c.DefaultValue[0] != '\'') {
                char* end = nullptr;
                const double v = std::strtod(c.DefaultValue.c_str(), &end);
                // strtod leaves end on the terminating zero only if the whole text was read as a
                // number, so 12abc does not count as one.
                const bool number = end && *end == 0;
                std::string text = c.DefaultValue;
                if (number && c.FieldType == iftDouble && v == static_cast<double>(static_cast<long long>(v)))
                    text = std::to_string(static_cast<long long>(v));
                else if (number && c.FieldType == iftDecimal) {
                    std::ostringstream o;
                    // Without fixed notation a value could be printed with an exponent.
                    o.setf(std::ios::fixed);
                    o.precision(c.Scale);
                    o << v;
                    text = o.str();
                }
                c.DefaultValue = QuotedStr(text);
            }
        }
    }
    for (TViwData* v : ObjectsOf<TViwData>(m.Views)) v->SetObjName(rule(v->GetObjName()));
    auto constraints = ObjectsOf<TCtrData>(m.Constraints);
    for (auto it = constraints.rbegin(); it != constraints.rend(); ++it) {
        TCtrData& c = **it;
        // MySQL calls every primary key PRIMARY, so a name from the other engine has no use.
        if (c.CtType == ctPKey) c.SetObjName({});
        c.TblName = LowerCase(c.TblName);
        c.RefTblName = LowerCase(c.RefTblName);
        c.RefSchema.clear();  // the other engine's schema, not a database: the table is this one's
        // Applies to a key of exactly one column. Domain columns already carry their real type
        // here, so an integer domain passes the iftInteger test.
        if (c.CtType == ctPKey && c.Fields.size() == 1)
            if (TTblData* tb = FindTable(m, c.TblName))
                if (TFldData* f = FindField(tb->Columns, c.Fields.front()); f && f->FieldType == iftInteger)
                    f->Nullable = false;
    }
    for (TIdxData* x : ObjectsOf<TIdxData>(m.Indices)) {
        x->TableName = LowerCase(x->TableName);
        // another engine's access method and options are not MySQL's
        x->IndexType.clear();
        x->Parameters.clear();
        // The direction of a descending index moves into its fields, each of which is reversed:
        // sort orders 1 and 2 become 2 and 1, and a value other than 2 becomes 2.
        if (!x->Descending) continue;
        x->Descending = false;
        for (auto& f : x->FieldObjs) f->SortOrder = f->SortOrder == 2 ? 1 : 2;
    }
}

}  // namespace qx::dbc
