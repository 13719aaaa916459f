// Reads a live DB2 database from the SYSCAT views into the comparer's model:
// tables with their columns (identity and generated ones), views, procedure
// names, triggers, indexes, primary keys, unique constraints and foreign keys;
// the DB2 parser then re-reads the texts of views and triggers.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbcDB2Parser.h"
#include "dbcDBEngine.h"

namespace qx::dbc {

class TDB2DBExtract : public TCustomExtract {
public:
    TDB2DBExtract();
    ~TDB2DBExtract() override;
    std::string ClassName() const override { return "TDB2DBExtract"; }

    // True when the whole model was read; false after a failed check, an error
    // or a stop (then "Extraction stopped." is reported).
    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

    void ExtractHeader();
    void ExtractTbl();
    void ExtractViw();
    void ExtractPrc();
    void ExtractTrg();
    void ExtractIdx();
    void Extract_PK(bool unique);
    void Extract_FK();
    void ParseBodies();
    void AddToLog(const std::string& text) { DoLogNextLine(text); }
    // Maps a SYSCAT type name onto the field; false for a name it does not know.
    bool ColumnType(TFldData& f, const std::string& typeName, int length, int scale, bool nullable);

    // The user-schema condition on a schema column.
    static std::string SchemaFilter(const std::string& column);

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    using TRow = std::map<std::string, std::string>;  // upper-case column name -> text
    std::vector<TRow> Rows(const std::string& sql, const std::vector<std::pair<std::string, std::string>>& params = {});
    bool ExtractDB();  // false when stopped
    bool Step(int value);
    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
    bool stopped_ = false;
};

}  // namespace qx::dbc
