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

    // -- tables and columns
    bool HasSchemas() const override { return true; }

    // -- routines and triggers

    // -- the script's layout, views and sequences

    // -- indexes, domains, roles and grants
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

// -- tables and columns

// -- routines and triggers

// -- the script's layout, views and sequences

// -- indexes, domains, roles and grants

const TScriptWriter& DB2ScriptWriter() {
    static const TDB2Writer writer;
    return writer;
}

}  // namespace qx::dbc
