// Reads a live MySQL/MariaDB database into the comparer's model: the tables and
// views that SHOW FULL TABLES lists, each from its SHOW CREATE text read by the
// MySQL parser, without the current database's name in its texts. Sequences,
// routines, triggers and events are left out with a warning; users and grants
// are not read.
#pragma once
#include <memory>
#include <string>

#include "dbcDBEngine.h"
#include "dbcMySQLParser.h"

namespace qx::dbc {

class TMySQLDBExtract : public TCustomExtract {
public:
    TMySQLDBExtract();
    ~TMySQLDBExtract() override;
    std::string ClassName() const override { return "TMySQLDBExtract"; }

    // True when the whole model was read; false after a failed check, an error
    // or a stop (then "Extraction stopped." is reported).
    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

    void ExtractHeader();
    void ExtractTbl();
    void ParseBodies();
    void AddToLog(const std::string& text) { DoLogNextLine(text); }

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    bool ExtractDB();  // false when stopped
    bool Step(int value);
    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
    std::unique_ptr<TMySQLParser> parser_;
};

}  // namespace qx::dbc
