// The script writer of DB2.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcDB2Parser.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

// The engine's texts of the model's objects.
std::string DB2ColumnType(const TFldData& fld);
bool DB2ConstraintNameGenerated(const TCtrData& ctr);
std::string DB2TriggerHeader(const TTrgData& trg);

namespace {

// Holds no data of its own, so one shared const instance can serve every caller. The overrides
// give the DB2 spelling of a script's pieces and leave the rest to TScriptWriter; column types,
// trigger headers and the test for generated constraint names go to free functions below, which
// carry the real rules.
class TDB2Writer : public TScriptWriter {
public:
    std::string ObjectCaption(const TDbObj& o) const override {
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    std::string QuoteIdent(const std::string& name, const TEngineOptionSet& options) const override;
    std::string ColumnType(const TFldData& f) const override { return DB2ColumnType(f); }
    // Routines give empty text in this dialect, for create as well as for alter.
    std::string RoutineCreate(const TPrcData&) const override { return {}; }
    std::string RoutineAlter(const TPrcData&) const override { return {}; }
    std::string DomainCreate(const TDmnData& d) const override { return DomainCreateWithoutAs(d); }
    std::string TriggerHeader(const TTrgData& t) const override { return DB2TriggerHeader(t); }
    // indexes are schema objects
    void IndexNames(const TIdxData&, const std::string& schema, std::string& name, std::string& table) const override {
        // Without a schema both names stay as they came. Otherwise schema is joined as it stands,
        // with no dot added here: "S." and "IX1" give "S.IX1".
        if (schema.empty()) return;
        name = schema + name;
        table = schema + table;
    }
    std::string ViewCreate(const TViwData& v) const override { return "CREATE VIEW " + v.GetObjFullName() + ViewTail(v); }
    // Built from the raw, unquoted names, in the schema "." name form by which the parser keys its
    // objects; an object without a schema is keyed by its name alone.
    std::string ObjectKey(const TDbObj& o) const override {
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    // -- constraints
    bool ConstraintNameGenerated(const TCtrData& c) const override { return DB2ConstraintNameGenerated(c); }
    std::string ConstraintTable(const TCtrData& c) const override { return SchemaQualified(c, c.GetSchema(), c.TblName); }
    // the referenced table's own schema, else the key's
    std::string ReferencedTable(const TCtrData& c) const override {
        return SchemaQualified(c, c.RefSchema.empty() ? c.GetSchema() : c.RefSchema, c.RefTblName);
    }

    // -- tables and columns
    bool HasSchemas() const override { return true; }

    // -- the script's layout, views and sequences
    std::string SchemaSwitch(const std::string& quotedSchema) const override {
        return "SET CURRENT SCHEMA = " + quotedSchema;
    }

    // -- indexes, domains, roles and grants
    std::string IndexTail(const TIdxData& x) const override {
        return TScriptWriter::IndexTail(x) + (x.AllowReverseScans ? "\r\n  ALLOW REVERSE SCANS" : "");
    }
};

}  // namespace

// The options play no part: whether quotes are needed depends on the name alone.
std::string TDB2Writer::QuoteIdent(const std::string& name, const TEngineOptionSet&) const {
    return DB2QuoteIdent(name);
}

std::string DB2ColumnType(const TFldData& fld) {
    std::string r;
    if (fld.FieldType == iftDomain) {
        // A domain column is written by its domain name alone; length, precision and scale are not
        // added.
        r = fld.DomainName;
    } else {
        r = FieldTypeName(fld.FieldType);
        switch (fld.FieldType) {
            case iftChar: case iftVarchar: case iftBlob: case iftClob: case iftDbClob: case iftGraphic:
            case iftVarGraphic:
                // A length of zero or less leaves the bare type name.
                if (fld.CharLength > 0) r += Paren(fld.CharLength);
                break;
            case iftNumeric: case iftDecimal:
                // The scale is written even when it is zero, so precision 10 and scale 0 give
                // "(10,0)"; precision 0 leaves the bare type name.
                if (fld.Precision != 0) r += "(" + std::to_string(fld.Precision) + "," + std::to_string(fld.Scale) + ")";
                break;
            default: break;
        }
    }
    if (fld.ForBitData) r += " FOR BIT DATA";
    // Logged and Compact have three states: 0 writes the NOT form, 1 the positive form, and any
    // other value writes nothing.
    if (fld.Logged == 0) r += " NOT LOGGED";
    else if (fld.Logged == 1) r += " LOGGED";
    if (fld.Compact == 0) r += " NOT COMPACT";
    else if (fld.Compact == 1) r += " COMPACT";
    if (!fld.Nullable) r += " NOT NULL";
    // Other values of Generated write no clause. An identity column without a Generator gets a
    // plain AS IDENTITY with no parameters.
    if (fld.Generated == 'A' || fld.Generated == 'D') {
        r += std::string(" GENERATED ") + (fld.Generated == 'A' ? "ALWAYS " : "BY DEFAULT ");
        r += fld.Identity ? "AS IDENTITY" + (fld.Generator ? fld.Generator->ParamDef() : std::string()) : "AS(" + fld.GenerationExpr + ")";
    }
    const std::string def = fld.GetDefValue();
    if (!def.empty()) r += " WITH DEFAULT " + def;
    return r;
}

// -- constraints

bool DB2ConstraintNameGenerated(const TCtrData& ctr) {
    const std::string& n = ctr.GetObjName();
    // DB2 names unnamed constraints "SQL" plus 15 more characters, 18 in all. Just the length and
    // the upper-case prefix are tested, not the remaining characters.
    return n.size() == 18 && n.compare(0, 3, "SQL") == 0;
}

// -- routines and triggers

std::string DB2TriggerHeader(const TTrgData& trg) {
    const char* const CRLF = "\r\n";
    // The same prefix serves the trigger and its table below, so both are written in the trigger's
    // schema.
    const std::string schema = trg.GetSchema().empty() ? std::string() : trg.QuoteIdent(trg.GetSchema()) + ".";
    std::string r = "CREATE TRIGGER " + schema + trg.QuoteIdent(trg.GetObjName()) + CRLF;
    // Any timing but baBefore is written as AFTER.
    r += std::string(trg.Timing == baBefore ? "  NO CASCADE BEFORE" : "  AFTER") + " " + EventsOr(trg.Events);
    if (!trg.UpdateColumns.empty()) r += " OF " + JoinLines(trg.UpdateColumns, ", ");
    r += " ON " + schema + trg.QuoteIdent(trg.OwnName) + CRLF;
    // REFERENCING needs at least one name after it, so the keyword is written only when one of the
    // four is set.
    if (!trg.NewName.empty() || !trg.OldName.empty() || !trg.NewTableName.empty() || !trg.OldTableName.empty()) {
        r += std::string("  REFERENCING") + CRLF;
        if (!trg.NewName.empty()) r += "  NEW AS " + trg.NewName + CRLF;
        if (!trg.OldName.empty()) r += "  OLD AS " + trg.OldName + CRLF;
        if (!trg.NewTableName.empty()) r += "  NEW_TABLE AS " + trg.NewTableName + CRLF;
        if (!trg.OldTableName.empty()) r += "  OLD_TABLE AS " + trg.OldTableName + CRLF;
    }
    if (trg.ForEachRow) r += "  FOR EACH ROW";
    if (trg.ForEachStatement) r += "  FOR EACH STATEMENT";
    // The line is ended once, after MODE or else after the granularity, so that WHEN starts on a
    // line of its own; with neither there is no line to end.
    if (!trg.Mode.empty()) r += " MODE " + trg.Mode + CRLF;
    else if (trg.ForEachRow || trg.ForEachStatement) r += CRLF;
    if (!trg.WhenClause.empty()) r += "  WHEN " + trg.WhenClause + CRLF;
    return r;
}

// -- the script's layout, views and sequences

// The identity parameters of a column.
std::string TGnrData::ParamDef() const {
    // a sequence without a cache (CACHE 0 in the catalogue) is NO CACHE
    const bool noCache = Cache.empty() || Cache == "0";
    // StartWith "1", IncrementBy "1" and Cache "20" give "(START WITH 1, INCREMENT BY 1, CACHE
    // 20)".
    return "(START WITH " + StartWith + ", INCREMENT BY " + IncrementBy + (noCache ? ", NO CACHE" : ", CACHE " + Cache) + ")";
}

const TScriptWriter& DB2ScriptWriter() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const TDB2Writer writer;
    return writer;
}

}  // namespace qx::dbc
