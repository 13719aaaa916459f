// Reads a live PostgreSQL database (12 or later) into the comparer's model. The
// catalogues are read as a login without superuser rights; the server writes
// each object's definition (format_type, pg_get_expr, pg_get_constraintdef,
// pg_get_viewdef, pg_get_functiondef, pg_get_triggerdef, pg_get_indexdef) and
// the PostgreSQL parser builds the objects from those texts. System schemas,
// temporary and TOAST schemas and extension members are skipped; kinds the
// model lacks (aggregates, window functions, procedures, enum and range types,
// materialized views, partitioned tables, expression and partial indexes) are
// left out with a warning naming each.
#pragma once
#include <memory>
#include <string>

#include "dbcDBEngine.h"
#include "dbcPGSQLParser.h"

namespace qx::dbc {

class TPGDBExtract : public TCustomExtract {
public:
    TPGDBExtract();
    ~TPGDBExtract() override;
    std::string ClassName() const override { return "TPGDBExtract"; }

    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

    // The definition script read from the catalogues by the last extraction.
    const TStrings& Script() const { return script_; }

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    bool ExtractDB();
    bool Step(int value);
    // Rows of a query as texts by column name.
    using Row = std::vector<std::string>;
    std::vector<Row> Rows(const std::string& sql, size_t columns);
    void Add(const std::string& ddl);
    void Warn(const std::string& text);
    void ExtractHeader();
    void ExtractSch();
    void ExtractDmn();
    void ExtractTyp();
    void ExtractCnv();
    void ExtractOpr();
    void ExtractOpc();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void ExtractCtr();
    void ExtractLeftOut();
    void ExtractDescriptions();
    TDBCCustomConnection* DBCConnection = nullptr;
    std::unique_ptr<TDBCQuery> query_;
    TStrings script_;
};

}  // namespace qx::dbc
