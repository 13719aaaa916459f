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
};

}  // namespace

std::string TDB2Writer::QuoteIdent(const std::string& name, TIBSQLServerVersionType, int) const {
    return DB2QuoteIdent(name);
}


const TScriptWriter& DB2ScriptWriter() {
    static const TDB2Writer writer;
    return writer;
}

}  // namespace qx::dbc
