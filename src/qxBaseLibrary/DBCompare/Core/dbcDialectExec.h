// The script executor and script extractor of the SQL dialects other than
// Firebird/InterBase; each engine's folder binds them to the engine
// (Engines/<engine>/dbc<Engine>SQLExec.h). They read with the script parser
// the engine's descriptor gives; without one, its executor and extractor report
// that scripts of the engine cannot be read.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "dbcEngine.h"
#include "dbcSQL_Exec.h"
#include "dbcScriptExtract.h"

namespace qx::dbc {

// A new parser of the engine on the model; nullptr when it has none.
std::unique_ptr<TCustomSQLParser> CreateDialectParser(TDatabaseType type, TCustomObjs* objs);
// The engine's name in messages.
std::string DialectName(TDatabaseType type);

// Executor of one dialect: loads scripts with the dialect's parser, connects the
// adapter before a run and leaves it connected. Every CONNECT/USE statement
// connects to the database it names; SET statements are sent where the engine's
// descriptor says so (SET NAMES, CHARACTER SET and BLOBFILE keep their own handling).
class TDialectSQLExec : public TSQLExec {
public:
    explicit TDialectSQLExec(TDatabaseType type);
    std::string ClassName() const override { return "TDialectSQLExec"; }
    std::unique_ptr<TCustomSQLParser> CreateParser(TCustomObjs* objs) override;
    void LoadScript(const TStrings& script) override;
    bool ExecuteScript() override;
    bool ExecStatement(TStatement* statement) override;
    bool RunConnect() override;
    bool RunCreateDb() override;

    void SetDBCConnection(TDBCCustomConnection* value) { SetConnection(value); }
    TDBCCustomConnection* GetDBCConnection() const { return DBCConnection; }
};

// Script extractor of one dialect.
class TDialectScriptExtract : public TCustomScriptExtract {
public:
    explicit TDialectScriptExtract(TDatabaseType type) { DatabaseType = type; }
    std::string ClassName() const override { return "TDialectScriptExtract"; }
    std::unique_ptr<TCustomSQLParser> CreateParser() override;
    bool ExtractDatabase() override;
};

}  // namespace qx::dbc
