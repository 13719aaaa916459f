/*
 * Runs scripts and reads them into a model with the parser and the flags of the engine's
 * descriptor. The executor loads a script first, then ExecuteScript opens the connection and
 * leaves the run to TSQLExec; the overrides for single statements handle session SET, CONNECT or
 * USE, and CREATE DATABASE where the descriptor asks for it, and otherwise fall back to TSQLExec.
 * LoadFailed carries a missing parser from the load to the run.
 */
#include "dbcDialectExec.h"

#include "dbcCompObj.h"

namespace qx::dbc {

namespace {

std::string NoParser(TDatabaseType type) {
    return "Scripts of " + DialectName(type) + " cannot be read: no parser for this SQL dialect is built in.";
}

}  // namespace

std::unique_ptr<TCustomSQLParser> CreateDialectParser(TDatabaseType type, TCustomObjs* objs) {
    const TDialectParserFactory& make = EngineDescriptor(type).Parser;
    // An engine without a parser has an empty function here, and calling that would throw.
    return make ? make(objs) : nullptr;
}

std::string DialectName(TDatabaseType type) { return EngineDescriptor(type).Name; }

// ---------------------------------------------------------------- executors

TDialectSQLExec::TDialectSQLExec(TDatabaseType type) { DatabaseType = type; }

std::unique_ptr<TCustomSQLParser> TDialectSQLExec::CreateParser(TCustomObjs* objs) {
    return CreateDialectParser(DatabaseType, objs);
}

void TDialectSQLExec::LoadScript(const TStrings& script) {
    Statements.clear();
    MsgManager.Clear();
    LoadFailed = false;
    // A model for this load only. It is declared before the parser, so the parser that was made on
    // it is destroyed first.
    TObjs objs;
    objs.SetDatabaseType(DatabaseType);
    std::unique_ptr<TCustomSQLParser> parser = CreateParser(&objs);
    if (!parser) {
        // The qualified name calls the base's version directly, past any override.
        TCustomSQLExec::DoErrorMessage(NoParser(DatabaseType));
        LoadFailed = true;
        return;
    }
    ReadScript(*parser, objs, script);
    if (EngineDescriptor(DatabaseType).CountsLoadedStatements)
        DoLogNextLine("Script loaded: " + std::to_string(StatementsCount()) + " statements");
    else
        DoLogNextLine("Script loaded.");
}

bool TDialectSQLExec::ExecuteScript() {
    // After a failed load the connection is not opened, but the base still runs and decides the
    // result.
    if (DBCConnection && !LoadFailed) DBCConnection->SetConnected(true);
    return TSQLExec::ExecuteScript();
}

bool TDialectSQLExec::ExecStatement(TStatement* statement) {
    // SET of the session (search_path, FOREIGN_KEY_CHECKS ...) is sent where it stands
    if (statement && statement->StatType == stSet && DBCConnection && EngineDescriptor(DatabaseType).SendsSessionSet) {
        // This path bypasses TSQLExec::ExecStatement, so the current statement is set here before
        // it is run.
        CurrentStatement = statement;
        if (!DBCConnection->GetConnected()) DBCConnection->SetConnected(true);
        return RunStatement();
    }
    return TSQLExec::ExecStatement(statement);
}

bool TDialectSQLExec::RunConnect() {
    // each USE goes to the database it names, not to the script's last one
    const TEngineDescriptor& engine = EngineDescriptor(DatabaseType);
    // Must be set before the base connects, as the options say which database to open.
    if (CurrentStatement && !CurrentStatement->ObjName.empty() && engine.UseNamesDatabase)
        ConnectionOptions->DatabaseName = CurrentStatement->ObjName;
    // USE is sent only after a successful connect. The test below looks at the start of the
    // trimmed, uppercased text: " use sales" passes, "CONNECT ..." does not.
    if (!TSQLExec::RunConnect()) return false;
    // an adapter over a host-configured connection keeps its database: USE switches it
    if (CurrentStatement && engine.UseSentOnConnection &&
        UpperCase(Trim(CurrentStatement->Text())).rfind("USE", 0) == 0)
        return RunStatement();
    return true;
}

bool TDialectSQLExec::RunCreateDb() {
    if (!EngineDescriptor(DatabaseType).CreatesDatabaseConnected) return TSQLExec::RunCreateDb();
    try {
        if (!DBCConnection->GetConnected()) DBCConnection->SetConnected(true);
        // Ends an open transaction first, since servers such as PostgreSQL refuse CREATE DATABASE
        // inside one; the script's earlier work is thereby committed.
        if (DBCConnection->InTransaction()) DBCConnection->Commit();
    } catch (const std::exception& e) {
        // A failed connect or commit becomes a message and false; the statement itself runs
        // outside this try.
        DoErrorMessage(e.what());
        return false;
    }
    return RunStatement();
}

// ---------------------------------------------------------------- script extractors

std::unique_ptr<TCustomSQLParser> TDialectScriptExtract::CreateParser() {
    if (!DBStructure || !DBStructure->Objs) return nullptr;
    return CreateDialectParser(DatabaseType, DBStructure->Objs.get());
}

bool TDialectScriptExtract::ExtractDatabase() {
    // With a model but no parser, only the TCustomExtract step runs, past TCustomScriptExtract,
    // and then the error is reported. Without a model the normal path is taken.
    if (DBStructure && DBStructure->Objs && !Parser) {
        TCustomExtract::ExtractDatabase();
        DoErrorMessage(NoParser(DatabaseType));
        return false;
    }
    return TCustomScriptExtract::ExtractDatabase();
}

}  // namespace qx::dbc
