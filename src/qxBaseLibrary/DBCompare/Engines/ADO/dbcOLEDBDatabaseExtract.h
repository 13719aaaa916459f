// Reads the structure of any ODBC source into the comparer's model through the
// ODBC catalogue calls (tables, columns, statistics, primary keys) run on the
// comparer connection: tables with their columns, indexes and primary keys,
// and views, whose texts come from INFORMATION_SCHEMA.VIEWS where the source
// has it. TMSAccessDBExtract is the same for MS Access files; its models carry
// the engine dbMSAccess.
#pragma once
#include <memory>
#include <string>

#include "dbcCatalogExtract.h"

namespace qx::dbc {

class TTblData;

// ExtractDatabase() is false too without an ODBC connection.
class TOLEDBExtract : public TCatalogExtract {
public:
    TOLEDBExtract();
    std::string ClassName() const override { return "TOLEDBExtract"; }

    void ExtractHeader();
    bool ExtractADOX_DB();
    bool ExtractADOX_Tbl();
    bool ExtractADOX_Viw();
    void ExtractADOX_Idx(TTblData* table, const std::string& schema);
    void AddToLog(const std::string& text) { DoLogNextLine(text); }

    // System tables are read too when set.
    bool AllowSystemTables = false;

protected:
    bool ExtractDB() override { return ExtractADOX_DB(); }
    bool StartExtract() override;
    void PrepareModel(TCustomObjs* objs) override { objs->SetDatabaseType(Engine); }
    void Connect() override;
    TDatabaseType Engine = dbCustomOLEDB;

private:
    // Runs a catalogue call (or statement) with its arguments.
    void Call(const std::string& text, const std::vector<std::string>& args);
};

class TMSAccessDBExtract : public TOLEDBExtract {
public:
    TMSAccessDBExtract() { Engine = dbMSAccess; }
    std::string ClassName() const override { return "TMSAccessDBExtract"; }
};

// Model type of an ODBC SQL type; iftUnknown when it has none.
int OdbcSqlTypeToModelType(int sqlType);

}  // namespace qx::dbc
