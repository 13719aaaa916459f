// The script writer of DB2.
#include "dbcScriptWriter.h"

#include "dbcCompColumn.h"
#include "dbcDBComparer.h"
#include "dbcComp_Viw.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Trg.h"
#include "dbcComp_Dmn.h"
#include "dbcComp_Prc.h"
#include "dbcDialects.h"
#include "dbcComp_Ctr.h"

namespace qx::dbc {

namespace {

class TDB2Writer : public TScriptWriter {
public:
    std::string QuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion,
                           int sqlDialect) const override;
    std::string ColumnType(const TFldData& f) const override { return f.DB2TypeDef(); }
    std::string RoutineCreate(const TPrcData&) const override { return {}; }
    std::string RoutineAlter(const TPrcData&) const override { return {}; }
    std::string DomainCreate(const TDmnData& d) const override { return DomainCreateWithoutAs(d); }
    std::string TriggerHeader(const TTrgData& t) const override { return t.DB2HeaderDef(); }
    // indexes are schema objects
    void IndexNames(const TIdxData&, const std::string& schema, std::string& name, std::string& table) const override {
        if (schema.empty()) return;
        name = schema + name;
        table = schema + table;
    }
    std::string ViewCreate(const TViwData& v) const override { return "CREATE VIEW " + v.GetObjFullName() + ViewTail(v); }
    std::string ObjectKey(const TDbObj& o) const override {
        return o.GetSchema().empty() ? o.GetObjName() : o.GetSchema() + "." + o.GetObjName();
    }
    // -- constraints
    bool ConstraintNameGenerated(const TCtrData& c) const override { return c.DB2CheckSysName(); }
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

std::string TDB2Writer::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const {
    return DB2QuoteIdent(name);
}

std::string TFldData::DB2TypeDef() const {
    std::string r;
    if (FieldType == iftDomain) {
        r = DomainName;
    } else {
        r = FieldTypeName(FieldType);
        switch (FieldType) {
            case iftChar: case iftVarchar: case iftBlob: case iftClob: case iftDbClob: case iftGraphic:
            case iftVarGraphic:
                if (CharLength > 0) r += Paren(CharLength);
                break;
            case iftNumeric: case iftDecimal:
                if (Precision != 0) r += "(" + std::to_string(Precision) + "," + std::to_string(Scale) + ")";
                break;
            default: break;
        }
    }
    if (ForBitData) r += " FOR BIT DATA";
    if (Logged == 0) r += " NOT LOGGED";
    else if (Logged == 1) r += " LOGGED";
    if (Compact == 0) r += " NOT COMPACT";
    else if (Compact == 1) r += " COMPACT";
    if (!Nullable) r += " NOT NULL";
    if (Generated == 'A' || Generated == 'D') {
        r += std::string(" GENERATED ") + (Generated == 'A' ? "ALWAYS " : "BY DEFAULT ");
        r += Identity ? "AS IDENTITY" + (Generator ? Generator->ParamDef() : std::string()) : "AS(" + GenerationExpr + ")";
    }
    const std::string def = GetDefValue();
    if (!def.empty()) r += " WITH DEFAULT " + def;
    return r;
}

// -- constraints

bool TCtrData::DB2CheckSysName() const {
    const std::string& n = GetObjName();
    return n.size() == 18 && n.compare(0, 3, "SQL") == 0;
}

// -- routines and triggers

std::string TTrgData::DB2HeaderDef() const {
    const char* const CRLF = "\r\n";
    const std::string schema = GetSchema().empty() ? std::string() : QuoteIdent(GetSchema()) + ".";
    std::string r = "CREATE TRIGGER " + schema + QuoteIdent(GetObjName()) + CRLF;
    r += std::string(Timing == baBefore ? "  NO CASCADE BEFORE" : "  AFTER") + " " + EventsOr(Events);
    if (!UpdateColumns.empty()) r += " OF " + JoinLines(UpdateColumns, ", ");
    r += " ON " + schema + QuoteIdent(OwnName) + CRLF;
    if (!NewName.empty() || !OldName.empty() || !NewTableName.empty() || !OldTableName.empty()) {
        r += std::string("  REFERENCING") + CRLF;
        if (!NewName.empty()) r += "  NEW AS " + NewName + CRLF;
        if (!OldName.empty()) r += "  OLD AS " + OldName + CRLF;
        if (!NewTableName.empty()) r += "  NEW_TABLE AS " + NewTableName + CRLF;
        if (!OldTableName.empty()) r += "  OLD_TABLE AS " + OldTableName + CRLF;
    }
    if (ForEachRow) r += "  FOR EACH ROW";
    if (ForEachStatement) r += "  FOR EACH STATEMENT";
    if (!Mode.empty()) r += " MODE " + Mode + CRLF;
    else if (ForEachRow || ForEachStatement) r += CRLF;
    if (!WhenClause.empty()) r += "  WHEN " + WhenClause + CRLF;
    return r;
}

// -- the script's layout, views and sequences

// The identity parameters of a column.
std::string TGnrData::ParamDef() const {
    // a sequence without a cache (CACHE 0 in the catalogue) is NO CACHE
    const bool noCache = Cache.empty() || Cache == "0";
    return "(START WITH " + StartWith + ", INCREMENT BY " + IncrementBy + (noCache ? ", NO CACHE" : ", CACHE " + Cache) + ")";
}

const TScriptWriter& DB2ScriptWriter() {
    static const TDB2Writer writer;
    return writer;
}

}  // namespace qx::dbc
