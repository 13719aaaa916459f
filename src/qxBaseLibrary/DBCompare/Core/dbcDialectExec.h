// Script executors and script extractors of the SQL dialects other than
// Firebird/InterBase. Each binds the generic executor (or script extractor) to
// one engine and that engine's script parser: the one its engine descriptor
// gives, or one registered in its place with RegisterDialectParser. Without
// either, its executor and extractor report that scripts of the engine cannot
// be read.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "dbcEngine.h"
#include "dbcIBScriptExtract.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

// Registers (or replaces) the script parser of an engine.
void RegisterDialectParser(TDatabaseType type, TDialectParserFactory factory);
// A new parser of the engine on the model; nullptr when none is registered.
std::unique_ptr<TCustomSQLParser> CreateDialectParser(TDatabaseType type, TCustomObjs* objs);
// The engine's name in messages.
std::string DialectName(TDatabaseType type);

// Executor of one dialect: loads scripts with the dialect's parser, connects the
// adapter before a run and leaves it connected. Every CONNECT/USE statement
// connects to the database it names; SET statements are sent on MySQL and
// PostgreSQL (SET NAMES, CHARACTER SET and BLOBFILE keep their own handling).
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

class TMSSQLExec : public TDialectSQLExec {
public:
    TMSSQLExec() : TDialectSQLExec(dbMSSQL) {}
    std::string ClassName() const override { return "TMSSQLExec"; }
};
class TASESQLExec : public TDialectSQLExec {
public:
    TASESQLExec() : TDialectSQLExec(dbSybaseASE) {}
    std::string ClassName() const override { return "TASESQLExec"; }
};
class TASASQLExec : public TDialectSQLExec {
public:
    TASASQLExec() : TDialectSQLExec(dbSybaseASA) {}
    std::string ClassName() const override { return "TASASQLExec"; }
};
class TPGSQLExec : public TDialectSQLExec {
public:
    TPGSQLExec() : TDialectSQLExec(dbPostgreSQL) {}
    std::string ClassName() const override { return "TPGSQLExec"; }
};
class TMySQLExec : public TDialectSQLExec {
public:
    TMySQLExec() : TDialectSQLExec(dbMySQL) {}
    std::string ClassName() const override { return "TMySQLExec"; }
};
class TDB2SQLExec : public TDialectSQLExec {
public:
    TDB2SQLExec() : TDialectSQLExec(dbDB2) {}
    std::string ClassName() const override { return "TDB2SQLExec"; }
};
// Oracle connects with the script's user and password only and sends its
// statements itself, procedure and trigger bodies with line feeds and no "/".
class TOracleSQLExec : public TDialectSQLExec {
public:
    TOracleSQLExec() : TDialectSQLExec(dbOracle) {}
    std::string ClassName() const override { return "TOracleSQLExec"; }
    bool RunConnect() override;
    bool RunStatement() override;
};

// Script extractor of one dialect.
class TDialectScriptExtract : public TCustomScriptExtract {
public:
    explicit TDialectScriptExtract(TDatabaseType type) { DatabaseType = type; }
    std::string ClassName() const override { return "TDialectScriptExtract"; }
    std::unique_ptr<TCustomSQLParser> CreateParser() override;
    bool ExtractDatabase() override;
};

class TMSSQLScriptExtract : public TDialectScriptExtract {
public:
    TMSSQLScriptExtract() : TDialectScriptExtract(dbMSSQL) {}
    std::string ClassName() const override { return "TMSSQLScriptExtract"; }
};
class TOracleScriptExtract : public TDialectScriptExtract {
public:
    TOracleScriptExtract() : TDialectScriptExtract(dbOracle) {}
    std::string ClassName() const override { return "TOracleScriptExtract"; }
};
class TMySQLScriptExtract : public TDialectScriptExtract {
public:
    TMySQLScriptExtract() : TDialectScriptExtract(dbMySQL) {}
    std::string ClassName() const override { return "TMySQLScriptExtract"; }
};
class TASAScriptExtract : public TDialectScriptExtract {
public:
    TASAScriptExtract() : TDialectScriptExtract(dbSybaseASA) {}
    std::string ClassName() const override { return "TASAScriptExtract"; }
};
class TASEScriptExtract : public TDialectScriptExtract {
public:
    TASEScriptExtract() : TDialectScriptExtract(dbSybaseASE) {}
    std::string ClassName() const override { return "TASEScriptExtract"; }
};
class TPGScriptExtract : public TDialectScriptExtract {
public:
    TPGScriptExtract() : TDialectScriptExtract(dbPostgreSQL) {}
    std::string ClassName() const override { return "TPGScriptExtract"; }
};
class TDB2ScriptExtract : public TDialectScriptExtract {
public:
    TDB2ScriptExtract() : TDialectScriptExtract(dbDB2) {}
    std::string ClassName() const override { return "TDB2ScriptExtract"; }
};

}  // namespace qx::dbc
