/*
 * Fills a list of SQL statements by parsing a written script, writes such a list out as script
 * text, and runs it against a database. ExecuteScript walks the list and passes each statement to
 * ExecStatement, which stores it in CurrentStatement and picks a Run method by its type. The Run
 * methods share the connection, one Query object, the open blob file and the OneTransaction flag,
 * which decides who commits and rolls back. They report failure by returning false, and the loop
 * then stops or goes on depending on BreakOnError and OneTransaction. What differs between engines
 * is read from the EngineDescriptor of DatabaseType.
 */
#include "dbcSQL_Exec.h"

#include "dbcEngine.h"

#include <cctype>
#include <filesystem>
#include <vector>

#include "dbcCompObj.h"
#include "dbcDBComparer.h"
#include "dbcRehearsal.h"

namespace qx::dbc {

namespace {

// Leading and trailing blanks and control characters off.
std::string TrimCtl(const std::string& s) {
    // The casts to unsigned char keep bytes above 127, as in UTF-8 text, from comparing as
    // negative numbers and being trimmed. Text made up of blanks gives an empty string, because b
    // runs up to e.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Appends a piece of text cut at CR LF pairs, one line per part.
void AddPiece(TStrings& script, const std::string& piece) {
    // The rest after the last CR LF is pushed even when it is empty, so "^\r\n" adds two lines,
    // "^" and an empty one. GetScript relies on this for the blank line between statements.
    size_t start = 0;
    for (;;) {
        size_t p = piece.find("\r\n", start);
        if (p == std::string::npos) {
            script.push_back(piece.substr(start));
            return;
        }
        script.push_back(piece.substr(start, p - start));
        start = p + 2;
    }
}

// Eight digits are required, so the value fits 32 bits exactly and cannot overflow: "0000001F"
// gives 31. On a bad digit v keeps a partial value, so it counts only when the result is true.
bool IsHex(const std::string& s, uint32_t& v) {
    if (s.size() != 8) return false;
    v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

// The first line of a statement, for the log.
std::string FirstLine(const TStatement& st) {
    // Blank lines are passed over, and a long line is cut to 120 bytes plus dots. A statement with
    // no text at all falls back to its caption.
    for (const auto& l : st.Lines) {
        const std::string t = Trim(l);
        if (!t.empty()) return t.size() > 120 ? t.substr(0, 120) + "..." : t;
    }
    return st.GetCaption();
}

}  // namespace

// ExecuteScript uses this to count what an engine that cannot undo DDL has to report as applied.
// Connects, blob file settings and comments stay out of that count.
bool ReachesServer(TStatType t) {
    switch (t) {
        case stStatement: case stProcedure: case stTrigger: case stDescription: case stInsert: case stUpdate:
        case stDelete: case stSet: case st_Commit: return true;
        default: return false;
    }
}

// The name is H, eight hex digits of offset, an underscore and eight hex digits of length, 18
// characters in all. H0000001F_00000010 gives offset 31 and length 16. The outputs may be half
// written when the result is false.
bool ParseBlobParamName(const std::string& name, uint32_t& offset, uint32_t& length) {
    if (name.size() != 18 || (name[0] != 'H' && name[0] != 'h') || name[9] != '_') return false;
    return IsHex(name.substr(1, 8), offset) && IsHex(name.substr(10, 8), length);
}

TSQLExec::TSQLExec()
    : ConnectionOptions(std::make_unique<TConnectionOptions>()) {}

TSQLExec::~TSQLExec() {
    // The query came from the connection, so it goes first. Dropping the connection then withdraws
    // the free notification, so that the connection does not notify an object that is gone.
    Query.reset();
    SetConnection(nullptr);
}

void TSQLExec::Notification(TDbcComponent* component, TOperation operation) {
    TCustomSQLExec::Notification(component, operation);
    // The connection is not owned here and may be destroyed first. Clearing the pointer is what
    // makes the later null checks on DBCConnection meaningful.
    if (operation == opRemove && component == DBCConnection) DBCConnection = nullptr;
}

void TSQLExec::SetConnection(TDBCCustomConnection* value) {
    // Registration has to stay paired: the old connection forgets this object before the new one
    // learns of it. Setting the same connection again changes nothing.
    if (value == DBCConnection) return;
    if (DBCConnection) DBCConnection->RemoveFreeNotification(this);
    DBCConnection = value;
    if (DBCConnection) DBCConnection->FreeNotification(this);
}

std::string TSQLExec::QuoteIdent(const std::string& name) const {
    return Quote_Ident(name, DatabaseType, ServerOptions);
}

void TSQLExec::Clear() {
    // The settings of this class are reset before the base class clears its own part.
    // ExecuteScript calls the base Clear directly when it wants to keep the connection and server
    // options.
    ConnectionOptions->Clear();
    ServerOptions.Clear();
    LoadFailed = false;
    RehearseBeforeRun = false;
    RehearsalSeconds = 0;
    StructureBefore = {};
    OnRunFailed = nullptr;
    TCustomSQLExec::Clear();
}

TStatement* TSQLExec::AddComment(const std::string& text) {
    // The text is stored as given, so the caller must pass it already written as a comment, as
    // ExecuteScript does through GenCommentText.
    return Add(text, stComment, "/*  */", dboUnknown, odbComment, "", "");
}

void TSQLExec::Add_Commit() {
    const std::string& commit = EngineDescriptor(DatabaseType).CommitText;
    // The caption is the commit text up to the first semicolon or CR, so "COMMIT;\r\n" would be
    // listed as "COMMIT". With neither character present the whole text is the caption.
    Add(commit, st_Commit, commit.substr(0, commit.find_first_of(";\r")), dboUnknown, odbCommit);
}

void TSQLExec::AddReConnect() {
    // An engine without a reconnect function adds no statement.
    if (const auto reconnect = EngineDescriptor(DatabaseType).Reconnect) reconnect(*this);
}

std::unique_ptr<TCustomSQLParser> TSQLExec::CreateParser(TCustomObjs* objs) {
    const TEngineDescriptor& engine = EngineDescriptor(DatabaseType);
    // The plain base parser stands in for an engine that loads no written scripts or has no parser
    // of its own, so callers get an object in either case.
    if (!engine.LoadsWrittenScripts || !engine.Parser) return std::make_unique<TCustomSQLParser>(objs);
    // the parser reads what the server's version allows
    if (objs) objs->ServerOptions.AssignEngine(DatabaseType, ServerOptions);
    return engine.Parser(objs);
}

void TSQLExec::LoadScript(const TStrings& script) {
    // For an engine that loads no written scripts the call ends here, and the statements already
    // in the list stay as they were.
    if (!EngineDescriptor(DatabaseType).LoadsWrittenScripts) return;
    Statements.clear();
    MsgManager.Clear();
    LoadFailed = false;
    // Declared before the parser, which receives its address: locals are destroyed in reverse
    // order, so the parser goes first.
    TObjs objs;
    objs.SetDatabaseType(DatabaseType);
    std::unique_ptr<TCustomSQLParser> parser = CreateParser(&objs);
    ReadScript(*parser, objs, script);
    DoLogNextLine(LoadFailed ? "Script not loaded: " + std::to_string(parser->MsgManager.GetErrCount()) + " errors."
                             : "Script loaded.");
}

void TSQLExec::ReadScript(TCustomSQLParser& parser, TCustomObjs& objs, const TStrings& script) {
    // The base method is named on purpose. The override in this class writes into
    // CurrentStatement, which during a load may still point at a statement of an earlier run that
    // LoadScript has removed.
    parser.OnErrorMessage = [this](TObjectBase*, const std::string& t) { TCustomSQLExec::DoErrorMessage(t); };
    parser.OnLogNextLine = [this](TObjectBase*, const std::string& t) { DoLogNextLine(t); };
    parser.OnProgressUpdate = [this](TObjectBase*, int v, int m) { DoProgressUpdate(v, m); };
    parser.ScriptFileName = ScriptFileName;
    parser.OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType statType,
                                   const std::string& objName, TDbObject objType, TDbOperation operation,
                                   const std::string& ownerName, TStatement*& statement) {
        // The statement parameter is a reference to a pointer, so the parser gets the stored
        // statement back and can go on working with it.
        statement = Add(text, statType, objName, objType, operation, ownerName, "");
    };
    DoLogNextLine("Loading script...");
    parser.ParseScript(script, &objs);
    ConnectionOptions->Assign(*parser.ConnectionOptions);
    MsgManager.CopyFrom(&parser.MsgManager);
    // A statement the parser could not read is not dropped quietly: the load fails.
    LoadFailed = parser.MsgManager.GetIsErr();
}

void TSQLExec::DoGetParamValue(TDBCParam& param) {
    // The value is set to null first, so a parameter nobody supplies is bound as NULL and does not
    // keep the value of an earlier statement.
    param.Value = Variant::Null();
    if (OnGetParamValue) OnGetParamValue(this, param);
}

void TSQLExec::DoErrorMessage(const std::string& text) {
    // The text is kept with the statement because ExecuteScript later logs it and hands it to
    // OnRunFailed. A second error of the same statement replaces the first.
    if (CurrentStatement) CurrentStatement->ErrorText = text;
    TCustomSQLExec::DoErrorMessage(text);
}

// ---------------------------------------------------------------- script text

void TSQLExec::GetScript(TStrings& script, bool recordLines) {
    const TEngineDescriptor& engine = EngineDescriptor(DatabaseType);
    const bool ib = engine.BlocksInSetTerm;
    const bool commit = ib && engine.CommitsEachStatement && engine.CommitsEachStatement(ServerOptions);
    // True while blocks are being written. Neighbouring blocks share one SET TERM switch and
    // comments between them do not end it: for procedure, comment, trigger, table, the switch
    // stands before the procedure and the switch back before the table.
    bool inTerm = false;
    for (auto& up : Statements) {
        TStatement* st = up.get();
        if (st->Skip) continue;
        // ScriptLine is a zero-based index into the script, which may already hold lines from
        // before this call.
        if (recordLines) st->ScriptLine = static_cast<int>(script.size());
        const bool block = st->StatType == stProcedure || st->StatType == stTrigger;
        if (block && !inTerm) {
            if (ib) {
                AddPiece(script, "SET TERM ^ ;\r\n");
                // The switch has just added lines, so the index is taken again to point at the
                // statement itself and not at SET TERM.
                if (recordLines) st->ScriptLine = static_cast<int>(script.size());
            }
            inTerm = true;
        }
        if (!block && st->StatType != stComment && inTerm) {
            if (ib) {
                AddPiece(script, "SET TERM ; ^\r\n");
                if (recordLines) st->ScriptLine = static_cast<int>(script.size());
            }
            inTerm = false;
        }
        const std::string text = st->Text();
        const std::string term = GenScriptTerm(DatabaseType);
        if (block || (st->StatType == stStatement && st->ObjType == dboPackage && st->Operation == odbCreate)) {
            if (ib) {
                for (const auto& l : st->Lines) script.push_back(l);
                AddPiece(script, "^\r\n");
            } else if (engine.SlashAfterBlocks) {
                // The lines go out one by one and untrimmed, so the slash that follows stands on a
                // line of its own, as SQL*Plus needs it to run the block.
                for (const auto& l : st->Lines) script.push_back(l);
                AddPiece(script, "/\r\n");
            } else {
                AddPiece(script, TrimCtl(text) + term);
            }
        } else if (st->StatType == stDescription) {
            AddPiece(script, TrimCtl(text) + ";\r\n");
        } else if (st->ObjType == dboView) {
            if (ib && st->Lines.size() == 1) {
                AddPiece(script, TrimCtl(text) + term);
            } else {
                // Each AddPiece call starts a new line, so here the terminator goes below the view
                // text. Only a single-line view on a SET TERM engine gets it on the same line.
                AddPiece(script, TrimCtl(text));
                AddPiece(script, term);
            }
        } else {
            switch (st->StatType) {
                case stConnect: case stCreateDb: case stSet: case stStatement: case stSetNames: case stCharSet:
                case stSqlDialect:
                    // These types bring the terminator recorded with the statement, while the next
                    // group takes the one of the engine. Whatever reaches the default branch, such
                    // as comments, gets none added.
                    AddPiece(script, TrimCtl(text) + st->Terminator);
                    break;
                case stReconnect: case stSetBlobFile: case stInsert: case stUpdate: case stDelete:
                    AddPiece(script, TrimCtl(text) + term);
                    break;
                default:
                    AddPiece(script, TrimCtl(text));
            }
        }
        // The commit line must end with the terminator in force at that point, which is ^ while
        // blocks are being written. Data statements get no commit line here.
        if (commit && (st->StatType == stStatement || block || st->StatType == stDescription))
            script.push_back(inTerm ? "COMMIT WORK ^" : "COMMIT WORK;");
    }
}

// ---------------------------------------------------------------- running

bool TSQLExec::ExecuteScript() {
    // The checks run in a fixed order: a script that was only partly loaded is refused, an empty
    // one succeeds even without a connection, and only then is the connection required.
    ErrorCount = 0;
    CurrentStatement = nullptr;
    if (LoadFailed) {
        DoErrorMessage("Script was not loaded completely; it is not executed.");
        return false;
    }
    if (Statements.empty()) {
        DoLogNextLine("Update script is empty.");
        return true;
    }
    if (!DBCConnection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return false;
    }
    // proven on the target's own rows before the first statement, or nothing runs
    if (RehearseBeforeRun) {
        std::string error;
        if (!RehearseStatements(*this, "Nothing of the script runs.", [this](const std::string& l) { DoLogNextLine(l); },
                                error, RehearsalSeconds)) {
            MsgManager.AddMsg(error, mt_Err);
            DoErrorMessage(error);
            // Only the base class is cleared, so the connection and server options survive. That
            // is why RehearseBeforeRun has to be reset by hand. The two comments added next leave
            // the refusal in the list itself.
            TCustomSQLExec::Clear();
            RehearseBeforeRun = false;
            AddComment(GenCommentText(DatabaseType, error));
            AddComment(GenCommentText(DatabaseType, "The script is not run: its rehearsal refused it."));
            DoLogNextLine("Error: the script is not run: its rehearsal refused it.");
            return false;
        }
    }
    // Remembered so that a connection opened for this run is closed at the end, and one that was
    // already open stays open.
    const bool wasConnected = DBCConnection->GetConnected();
    Query = DBCConnection->CreateQuery();
    DoLogNextLine("Updating target database...");
    const int last = StatementsCount() - 1;
    DoProgressUpdate(0, last);
    // an engine that runs DDL in transactions runs a change script in one, so
    // that a failure leaves nothing applied (a script that connects or
    // creates databases itself runs statement by statement)
    const TEngineDescriptor& engine = EngineDescriptor(DatabaseType);
    OneTransaction = engine.DDLInOneTransaction;
    CommittedInScript = false;
    for (const auto& st : Statements)
        if (!st->Skip && (st->StatType == stConnect || st->StatType == stCreateDb)) OneTransaction = false;
    // The first list holds statements put off until the transaction is committed, the second those
    // the server accepted. Both hold plain pointers into Statements, so the list must not lose
    // entries during the run.
    std::vector<TStatement*> later, ran;
    TStatement* failed = nullptr;  // the first statement the server refused
    int serverStatements = 0;
    bool result = true;
    for (int i = 0; i < StatementsCount(); ++i) {
        // Inside one transaction the first failure stops the run even without BreakOnError,
        // because everything would be rolled back anyway.
        if (!result && (BreakOnError || OneTransaction)) {
            DoLogNextLine("< Break on Error! >");
            break;
        }
        if (TerminateRunning) {
            // Stopping counts as a failure, so a script running in one transaction is rolled back
            // and not committed half done.
            result = false;
            break;
        }
        DoBeforeStatementExecute(i);
        TStatement* st = Statements[i].get();
        // A statement the engine refuses inside a transaction is put off only while the script
        // runs in one. Otherwise it runs in its place, and RunStatement starts no transaction for
        // it.
        if (!st->Skip && OneTransaction && st->StatType == stStatement && engine.OutsideTransaction &&
            engine.OutsideTransaction(st->Text())) {
            later.push_back(st);
        } else if (!st->Skip) {
            const bool ok = ExecStatement(st);
            if (ReachesServer(st->StatType)) {
                ++serverStatements;
                if (ok) ran.push_back(st);
                else if (!failed) failed = st;
            }
            // A failure sticks: once result is false, later successes cannot turn it back to true.
            result = ok && result;
        } else if (GetShowFullLog()) {
            std::string l = "< Skipping statement >:";
            for (const auto& line : st->Lines) l += "\r\n// " + line;
            DoLogNextLine(l);
        } else {
            DoLogNextLine("< Skipping statement >: " + st->GetCaption());
        }
        DoProgressUpdate(i, last);
        DoAfterStatementExecute(i);
        ProcessMessages();
    }
    if (OneTransaction) {
        // Cleared before the commit because the postponed statements run next, and RunStatement
        // must then handle transactions for each of them by itself.
        OneTransaction = false;
        try {
            // The transaction may already be gone, for instance when the script ends with its own
            // COMMIT, so both branches ask first.
            if (result && DBCConnection->InTransaction()) DBCConnection->Commit();
            else if (!result && DBCConnection->InTransaction()) DBCConnection->Rollback();
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
            // A commit that fails makes the whole run fail, and the postponed statements are then
            // not run.
            result = false;
        }
        if (!result) {
            DoLogNextLine(CommittedInScript
                              ? "< Transaction rolled back: statements after the script's last COMMIT are not applied >"
                              : "< Transaction rolled back: nothing of the script is applied >");
            if (!later.empty())
                DoLogNextLine("< Not run: " + std::to_string(later.size()) +
                              " statements meant to run after the transaction >");
        } else {
            if (!later.empty()) DoLogNextLine("< Transaction committed >");
            for (TStatement* st : later) {
                if (!result && BreakOnError) break;
                DoLogNextLine("< Statement runs after the transaction (" + engine.Name + " cannot run it in one): " +
                              FirstLine(*st) + " >");
                // The call stands to the left of &&, so with BreakOnError off the statement still
                // runs after an earlier one has failed.
                result = ExecStatement(st) && result;
            }
        }
    }
    // an engine without transactional DDL: a script its rehearsal proved that fails anyway ends as
    // the master or as the target was (the last line of defence); otherwise the log says what stays
    TRunRecovery recovered = TRunRecovery::None;
    // The handler is asked only when the server itself refused a statement, not when the run was
    // stopped from outside. If the handler throws, recovered stays None and the applied statements
    // are listed below.
    if (engine.ReportsAppliedDDL && !result && failed && OnRunFailed && !TerminateRunning) {
        DoLogNextLine("< Statement " + FirstLine(*failed) + " failed after the rehearsal proved the script: " +
                      failed->ErrorText + " >");
        try {
            recovered = OnRunFailed(*this, *failed, failed->ErrorText);
        } catch (const std::exception& e) {
            DoLogNextLine("< The target cannot be compared again: " + std::string(e.what()) + " >");
        }
        if (recovered == TRunRecovery::AsMaster) {
            // what the script was to make stands: the failure changed nothing of it
            ErrorCount = 0;
            result = true;
        }
    }
    // With BreakOnError, a script whose third server statement fails logs "2 of 3": the refused
    // statement is counted as run but is not in the list of applied ones.
    if (engine.ReportsAppliedDDL && !result && recovered == TRunRecovery::None) {
        DoLogNextLine("< " + engine.Name + " cannot undo DDL: " + std::to_string(ran.size()) + " of " +
                      std::to_string(serverStatements) + " statements run stay applied >");
        for (TStatement* st : ran) DoLogNextLine("<   applied >: " + FirstLine(*st));
    }
    BlobBuffer.clear();
    BlobFile.reset();
    if (DBCConnection) {
        // Data statements that ran under savepoints are still uncommitted here, so this commit
        // makes them last when the script has no COMMIT at its end. It must come before the
        // disconnect.
        if (DBCConnection->InTransaction()) DBCConnection->Commit();
        if (!wasConnected) DBCConnection->SetConnected(false);
    }
    if (ErrorCount != 0) {
        DoLogNextLine("< Script executed: " + std::to_string(ErrorCount) + " errors... >");
        result = false;
    } else {
        DoLogNextLine("< Script executed succesfully! >");
    }
    Query.reset();
    return result;
}

bool TSQLExec::ExecStatement(TStatement* statement) {
    // The Run methods take no argument and read the statement from here, and DoErrorMessage stores
    // error texts in it.
    CurrentStatement = statement;
    if (!statement || !DBCConnection) return false;
    switch (statement->StatType) {
        case stStatement: case stProcedure: case stTrigger: case stDescription: case stInsert: case stUpdate:
        case stDelete:
            // The connection is opened only when a statement needs it. Connect, reconnect and
            // create database are left out because they set up the connection themselves.
            if (!DBCConnection->GetConnected()) DBCConnection->SetConnected(true);
            break;
        default: break;
    }
    switch (statement->StatType) {
        case stConnect: return RunConnect();
        case stReconnect: return RunReConnect();
        case stCreateDb: return RunCreateDb();
        // SET statements go to the server only on engines that end blocks with a slash. Elsewhere
        // they count as done without being sent.
        case stSet: return EngineDescriptor(DatabaseType).SlashAfterBlocks ? RunStatement() : true;
        case stStatement: case stProcedure: case stTrigger: return RunStatement();
        case stSetBlobFile: return RunSetBlobFile();
        case stDescription: return RunDescription();
        case stInsert: case stUpdate: case stDelete: return RunInsertUpdateDelete();
        case st_Commit: return RunCommit();
        // Types without an action, such as comments, succeed, so they never stop a script.
        default: return true;
    }
}

// COMMIT and ROLLBACK of a script end the running transaction the way isql does.
bool TSQLExec::RunCommit() {
    TStatement* st = CurrentStatement;
    const bool rollback = st->Operation == odbRollback;
    // This lets ExecuteScript word its rollback message correctly: after a COMMIT in the script,
    // only the statements that follow it can still be undone.
    if (OneTransaction && !rollback) CommittedInScript = true;
    try {
        // With no transaction running there is nothing to end, and the statement succeeds. The
        // next statement starts a new transaction where it needs one.
        if (DBCConnection->GetConnected() && DBCConnection->InTransaction()) {
            if (rollback) DBCConnection->Rollback();
            else DBCConnection->Commit();
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
    DoLogNextLine(rollback ? "< Rollback >: data statements since the last commit are undone."
                           : "< Commit >");
    return true;
}

// Runs one command of transaction control (savepoints) in the running transaction.
void TSQLExec::RunControl(const std::string& sql) {
    // A query of its own is used because the shared Query already holds the data statement and its
    // parameters when the savepoint is set. Exceptions go on to the caller.
    auto q = DBCConnection->CreateQuery();
    q->SetParamCheck(false);
    q->SetSQL(sql);
    q->ExecSQL();
}

std::string TSQLExec::ServerText(const TStatement& st, std::string&) const {
    std::string text = st.Text();
    // a password the recorded text shows masked goes to the server as written
    if (!st.Password.empty() && st.StatType != stConnect && st.StatType != stReconnect)
        if (const size_t at = text.find(kMaskedPassword); at != std::string::npos)
            text.replace(at, std::string(kMaskedPassword).size(), st.Password);
    // For these blocks the CRs are dropped and a slash is put on the last line: "BEGIN\r\nEND;"
    // becomes "BEGIN\nEND;\n/".
    if (EngineDescriptor(DatabaseType).SlashAfterBlocks && (st.StatType == stProcedure || st.StatType == stTrigger)) {
        std::string t;
        for (char c : text)
            if (c != '\r') t += c;
        text = t + "\n/";
    }
    return text;
}

void TSQLExec::LogExec(const TStatement* st, const std::string& head) {
    // The recorded text is logged, not the result of ServerText, so a password that is masked
    // there stays masked in the log.
    if (GetShowFullLog()) DoLogNextLine(head + ":\r\n" + Trim(st->Text()));
    else DoLogNextLine(head + ": " + st->GetCaption());
}

bool TSQLExec::RunStatement() {
    TStatement* st = CurrentStatement;
    if (!DBCConnection || !DBCConnection->GetConnected()) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    if (!Query) Query = DBCConnection->CreateQuery();
    LogExec(st, "< Exec SQL >");
    bool ok = true;
    try {
        // data statements run before are committed first, so that a failing
        // DDL statement cannot take them back with it (unless the whole
        // script runs in one transaction)
        if (DBCConnection->InTransaction() && !OneTransaction) DBCConnection->Commit();
        const TEngineDescriptor& engine = EngineDescriptor(DatabaseType);
        // A transaction is started only if none is running, the engine does not commit by itself,
        // and the statement may run inside one.
        if (!DBCConnection->InTransaction() && !engine.AutoCommits &&
            !(engine.OutsideTransaction && engine.OutsideTransaction(st->Text())))
            DBCConnection->StartTransaction();
        // With parameter checking off, colons in a body, such as :NEW in a trigger, are not taken
        // for parameters. It is switched on again at the end because Query is shared.
        Query->SetParamCheck(false);
        if (TDBCParams* p = Query->GetParams()) p->Clear();
        std::string refusal;
        Query->SetSQL(TSQLExec::ServerText(*st, refusal));
        Query->ExecSQL();
        Query->GetSQL().clear();
        if (DBCConnection->InTransaction() && !OneTransaction) DBCConnection->Commit();
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        Query->GetSQL().clear();
        try {
            // In a script-wide transaction the rollback is left to ExecuteScript. A rollback that
            // fails is ignored here, since the error that led to it has already been reported.
            if (DBCConnection->InTransaction() && !OneTransaction) DBCConnection->Rollback();
        } catch (...) {
        }
        ok = false;
    }
    Query->GetSQL().clear();
    Query->SetParamCheck(true);
    return ok;
}

// A data statement runs in the running transaction (committed by the next DDL
// statement, a COMMIT or the end of the run). On Firebird it runs under a
// savepoint, so that a failure undoes only itself; elsewhere it is committed
// at once. Either way the statements before a failing one stay.
bool TSQLExec::RunInsertUpdateDelete() {
    TStatement* st = CurrentStatement;
    if (!DBCConnection || !DBCConnection->GetConnected()) {
        DoErrorMessage("Disconnected from database...");
        return false;
    }
    if (!Query) Query = DBCConnection->CreateQuery();
    LogExec(st, "< Exec SQL >");
    const bool savepoint = EngineDescriptor(DatabaseType).BlocksInSetTerm;
    // Set only after the savepoint exists, so the error path does not roll back to one that was
    // never made.
    bool marked = false;
    try {
        if (!DBCConnection->InTransaction()) DBCConnection->StartTransaction();
        Query->SetParamCheck(true);
        Query->SetSQL(st->Text());
        TDBCParams* params = Query->GetParams();
        // The parameters come from the SQL text, so they can be filled only after SetSQL. If a
        // blob cannot be read, the statement ends here, before any savepoint is set.
        if (params && params->Count() > 0 && !AcceptBlobParams()) {
            Query->GetSQL().clear();
            DoLogNextLine("< Statement not run >");
            return false;
        }
        if (savepoint) {
            RunControl("SAVEPOINT QX_STATEMENT");
            marked = true;
        }
        Query->ExecSQL();
        Query->GetSQL().clear();
        // Releasing the savepoint keeps the changes in the running transaction, and ONLY limits
        // the release to this one savepoint. Engines without this step commit at once, unless the
        // script runs in one transaction.
        if (marked) RunControl("RELEASE SAVEPOINT QX_STATEMENT ONLY");
        else if (DBCConnection->InTransaction() && !OneTransaction) DBCConnection->Commit();
        return true;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        Query->GetSQL().clear();
        try {
            if (marked) {
                RunControl("ROLLBACK TO SAVEPOINT QX_STATEMENT");
                // Rolling back to a savepoint leaves the savepoint itself in place, so it still
                // has to be released before the next statement sets one of the same name.
                RunControl("RELEASE SAVEPOINT QX_STATEMENT ONLY");
            } else if (!savepoint && DBCConnection->InTransaction() && !OneTransaction) {
                DBCConnection->Rollback();
            }
            if (!OneTransaction) DoLogNextLine("< Statement undone >");
        } catch (const std::exception& e2) {
            // the transaction cannot be kept: everything since the last commit is lost
            DoErrorMessage(e2.what());
            try {
                if (DBCConnection->InTransaction()) DBCConnection->Rollback();
            } catch (...) {
            }
            DoLogNextLine("< Rollback >: data statements since the last commit are undone.");
        }
        return false;
    }
}

bool TSQLExec::AcceptBlobParams() {
    TDBCParams* params = Query ? Query->GetParams() : nullptr;
    if (!params) return true;
    bool ok = true;
    for (int i = 0; i < params->Count(); ++i) {
        TDBCParam& p = (*params)[i];
        uint32_t offset = 0, length = 0;
        // Parameters with other names, or any parameter while no blob file is open, are asked for
        // through OnGetParamValue and do not count as errors.
        if (!BlobFile || !ParseBlobParamName(p.Name, offset, length)) {
            DoGetParamValue(p);
            continue;
        }
        BlobBuffer.assign(length, 0);
        // A length of zero gives an empty value without touching the file. Otherwise
        // H0000000A_00000004 reads the four bytes from offset 10 to 13.
        if (length > 0) {
            // An earlier read past the end leaves error flags on the stream, and with them set the
            // next read would fail too.
            BlobFile->clear();
            BlobFile->seekg(offset);
            BlobFile->read(reinterpret_cast<char*>(BlobBuffer.data()), length);
            if (!*BlobFile) {
                DoErrorMessage("Cannot read " + std::to_string(length) + " bytes at offset " + std::to_string(offset) +
                               " of the blob file " + BlobFileName + ".");
                // Reading fewer bytes than asked for sets the fail state and ends up here. The
                // loop goes on, so each unreadable parameter is reported before the statement is
                // given up.
                ok = false;
                continue;
            }
        }
        p.Value = Variant(BlobBuffer);
    }
    return ok;
}

bool TSQLExec::RunSetBlobFile() {
    namespace fs = std::filesystem;
    std::string name = CurrentStatement->ObjName;
    fs::path p(name);
    // A bare file name is looked for beside the script: "data.blb" in "/work/run.sql" becomes
    // "/work/data.blb". A name with a directory is used as written.
    if (!p.has_parent_path()) {
        if (ScriptFileName.empty()) {
            DoErrorMessage("ScriptFileName not specified (for BlobFile).");
            return false;
        }
        p = fs::path(ScriptFileName).parent_path() / p;
    }
    BlobFileName = p.string();
    // With an error code passed, exists returns false on a file system error and does not throw,
    // so the failure is reported like a missing file.
    std::error_code ec;
    if (!fs::exists(p, ec)) {
        DoErrorMessage("BlobFile not found: " + BlobFileName);
        return false;
    }
    BlobFile = std::make_unique<std::ifstream>(p, std::ios::binary);
    if (!*BlobFile) {
        // A stream that did not open is dropped, because AcceptBlobParams takes a non-null
        // BlobFile as one it can read from.
        BlobFile.reset();
        DoErrorMessage("Cannot open BlobFile: " + BlobFileName);
        return false;
    }
    BlobBuffer.clear();
    return true;
}

void TSQLExec::CopyOptionsToConnection() {
    // Both sets of options have to be in place before the connection is opened, so the callers
    // copy first and connect afterwards.
    DBCConnection->ConnectionOptions->Assign(*ConnectionOptions);
    DBCConnection->ServerOptions.Assign(ServerOptions);
}

bool TSQLExec::RunConnect() {
    try {
        if (DBCConnection->GetConnected()) DBCConnection->SetConnected(false);
        ParseConnect(CurrentStatement->Text());
        // This must follow ParseConnect: the text may show the password masked, and the one kept
        // with the statement then takes its place.
        if (!CurrentStatement->Password.empty()) ConnectionOptions->Password = CurrentStatement->Password;
        CopyOptionsToConnection();
        DBCConnection->SetConnected(true);
        if (!DBCConnection->GetConnected()) {
            // the adapter reports its own failure; the statement must not pass
            DoErrorMessage("Cannot connect to database: \"" + ConnectionOptions->DatabaseName + "\"");
            return false;
        }
        DoLogNextLine("Connect: \"" + ConnectionOptions->DatabaseName + "\"");
        if (const auto log = EngineDescriptor(DatabaseType).ConnectedLog) DoLogNextLine(log(ServerOptions));
        return true;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
}

bool TSQLExec::RunReConnect() {
    // a new connection would end the script's transaction; an engine that runs one needs none
    if (OneTransaction) return true;
    try {
        DoLogNextLine("ReConnect...");
        // The statement text is not read here. The connection is closed and opened again with the
        // options this object holds at that moment.
        DBCConnection->SetConnected(false);
        CopyOptionsToConnection();
        DBCConnection->SetConnected(true);
        if (!DBCConnection->GetConnected()) {
            DoErrorMessage("Cannot connect to database: \"" + ConnectionOptions->DatabaseName + "\"");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
}

bool TSQLExec::RunCreateDb() {
    try {
        // The old connection is closed first so that the new options apply. After a successful
        // creation the connection is opened, and the statements that follow run in the new
        // database.
        DBCConnection->SetConnected(false);
        DBCConnection->ConnectionOptions->Assign(*ConnectionOptions);
        DBCConnection->ServerOptions.Assign(ServerOptions);
        if (DBCConnection->CreateDatabase()) {
            DBCConnection->SetConnected(true);
            return true;
        }
        DoErrorMessage("Cann't create database.");
        return false;
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
        return false;
    }
}

bool TSQLExec::RunDescription() {
    if (GetShowFullLog()) DoLogNextLine("< Update Description >:\r\n" + CurrentStatement->Text());
    else DoLogNextLine("<Update Description>");
    return UpdateDescription();
}

// A description is sent like any other statement, with the same commit, rollback and error
// handling as in RunStatement.
bool TSQLExec::UpdateDescription() { return RunStatement(); }

void TSQLExec::ExecuteStatement(TStatement* statement) {
    if (!statement) return;
    if (!DBCConnection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return;
    }
    if (!Query) Query = DBCConnection->CreateQuery();
    // Runs one statement outside a script, without rehearsal or progress. No result comes back, so
    // a failure shows only through DoErrorMessage. The connection is left open or closed as it was
    // found.
    const bool wasConnected = DBCConnection->GetConnected();
    if (!wasConnected) DBCConnection->SetConnected(true);
    ExecStatement(statement);
    if (!wasConnected && DBCConnection) DBCConnection->SetConnected(false);
    Query.reset();
}

}  // namespace qx::dbc
