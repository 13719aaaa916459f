// Reads the structure of any ODBC source into the comparer's model through the
// ODBC catalogue calls (tables, columns, statistics, primary keys) run on the
// comparer connection: tables with their columns, indexes and primary keys,
// and views, whose texts come from INFORMATION_SCHEMA.VIEWS where the source
// has it. TMSAccessDBExtract is the same for MS Access files; its models carry
// the engine dbMSAccess.
#pragma once
#include <memory>
#include <string>

#include "dbcDBEngine.h"

namespace qx::dbc {

class TTblData;

class TOLEDBExtract : public TCustomExtract {
public:
    TOLEDBExtract();
    ~TOLEDBExtract() override;
    std::string ClassName() const override { return "TOLEDBExtract"; }

    // True when the whole catalogue was read; false after a failed check, an
    // error, a missing ODBC connection or a stop.
    bool ExtractDatabase() override;
    void SetDBCConnection(TDBCCustomConnection* value);
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }

    void ExtractHeader();
    bool ExtractADOX_DB();
    bool ExtractADOX_Tbl();
    bool ExtractADOX_Viw();
    void ExtractADOX_Idx(TTblData* table, const std::string& schema);
    void AddToLog(const std::string& text) { DoLogNextLine(text); }

    // System tables are read too when set.
    bool AllowSystemTables = false;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;
    TDatabaseType Engine = dbCustomOLEDB;

private:
    // Runs a catalogue call (or statement) with its arguments.
    void Call(const std::string& text, const std::vector<std::string>& args);
    TDBCCustomConnection* DBCConnection = nullptr;
    int progressMax_ = 16;
    std::unique_ptr<TDBCQuery> query_;
};

class TMSAccessDBExtract : public TOLEDBExtract {
public:
    TMSAccessDBExtract() { Engine = dbMSAccess; }
    std::string ClassName() const override { return "TMSAccessDBExtract"; }
};

// Model type of an ODBC SQL type; iftUnknown when it has none.
int OdbcSqlTypeToModelType(int sqlType);

}  // namespace qx::dbc
