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

#include "dbcCatalogExtract.h"
#include "dbcPGSQLParser.h"

namespace qx::dbc {

class TPGDBExtract : public TCatalogExtract {
public:
    TPGDBExtract();
    std::string ClassName() const override { return "TPGDBExtract"; }

    // The definition script read from the catalogues by the last extraction.
    const TStrings& Script() const { return script_; }

protected:
    bool ExtractDB() override;
    void PrepareModel(TCustomObjs* objs) override;

private:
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
    void ExtractOwners();
    TStrings script_;
    int64_t version_ = 0;  // server_version_num
};

}  // namespace qx::dbc
