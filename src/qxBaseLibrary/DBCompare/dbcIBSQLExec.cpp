/*
 * Turns an InterBase/Firebird script into a list of statements and runs them on the attached
 * connection. LoadScript parses with a parser of its own, whose callback fills Statements, then
 * takes over the connection and server options the parser ended with; ConnectToDatabase later
 * hands those same options to the connection. ExecuteStatement sends one statement and then
 * commits or rolls back. Descriptions and updates of RDB$ tables go out as DDL instead: the new
 * text is put into the current statement's Lines for one RunStatement call and then taken out
 * again. Those paths work on CurrentStatement, so it has to be set before they are called.
 */
#include "dbcIBSQLExec.h"

#include <regex>

#include "dbcCompObj.h"

namespace qx::dbc {

TIBSQLExec::TIBSQLExec() { DatabaseType = dbInterBase; }

std::unique_ptr<TCustomSQLParser> TIBSQLExec::CreateParser(TCustomObjs* objs) {
    return std::make_unique<TIbExParser>(objs);
}

// Called through the parser's OnAddStatement. The new entry goes back through the reference
// parameter, so the parser can reach the statement it has just caused to be stored.
void TIBSQLExec::AddStatement(TObjectBase*, const std::string& text, TStatType statType, const std::string& objName,
                              TDbObject objType, TDbOperation operation, const std::string& ownerName,
                              TStatement*& statement) {
    statement = Add(text, statType, objName, objType, operation, ownerName, "");
}

void TIBSQLExec::LoadFromFile(const std::string& fileName) {
    // A script that cannot be read leaves nothing behind to be run by mistake.
    Statements.clear();
    MsgManager.Clear();
    // Set before the file is touched, so a read that fails leaves the flag on. In this unit it is
    // LoadScript that clears it, once there is text to parse.
    LoadFailed = true;
    TSQLExec::LoadFromFile(fileName);
}

void TIBSQLExec::LoadScript(const TStrings& script) {
    Statements.clear();
    MsgManager.Clear();
    LoadFailed = false;
    // The model exists for this parse alone and is gone on return. What outlives it are the
    // statements, the options and the messages copied below.
    TObjs objs;
    TIbExParser parser(&objs);
    parser.IBServerOptions->SetServerVersion(IBServerOptions->GetServerVersion());
    // Parsing starts in dialect 1 whatever this object's own options say. The dialect the parser
    // holds at the end is copied back after ParseScript.
    parser.IBServerOptions->SetSQLDialect(1);
    // The qualified call goes straight to the TCustomSQLExec version and passes by any override
    // further down the class tree. The callbacks must be in place before ParseScript runs, since
    // statements and messages arrive while it is reading.
    parser.OnErrorMessage = [this](TObjectBase*, const std::string& t) { TCustomSQLExec::DoErrorMessage(t); };
    parser.OnLogNextLine = [this](TObjectBase*, const std::string& t) { DoLogNextLine(t); };
    parser.OnProgressUpdate = [this](TObjectBase*, int v, int m) { DoProgressUpdate(v, m); };
    parser.ScriptFileName = ScriptFileName;
    parser.OnAddStatement = [this](TObjectBase* sender, const std::string& text, TStatType statType,
                                   const std::string& objName, TDbObject objType, TDbOperation operation,
                                   const std::string& ownerName, TStatement*& statement) {
        AddStatement(sender, text, statType, objName, objType, operation, ownerName, statement);
    };
    DoLogNextLine("Loading script...");
    parser.ParseScript(script, &objs);
    ConnectionOptions->Assign(*parser.ConnectionOptions);
    IBServerOptions->SetServerVersion(parser.IBServerOptions->GetServerVersion());
    IBServerOptions->SetSQLDialect(parser.IBServerOptions->SQLDialect());
    // Copied only when the parser has a character set, so a script that names none leaves the
    // present setting alone.
    if (!parser.IBServerOptions->DBCharSet().empty()) IBServerOptions->SetDbCharSet(parser.IBServerOptions->DBCharSet());
    MsgManager.CopyFrom(&parser.MsgManager);
    // A statement the parser could not read is not dropped quietly: the load fails.
    LoadFailed = parser.MsgManager.GetIsErr();
    DoLogNextLine(LoadFailed ? "Script not loaded: " + std::to_string(parser.MsgManager.GetErrCount()) + " errors."
                             : "Script loaded.");
}

// Values are taken by position, not by keyword: database, user, password, role. From CONNECT
// 'a.fdb' USER 'U' PASSWORD 'P' the first nine characters are cut, a.fdb runs up to the next
// quote, and the following quoted pairs give U and P. There is no fourth pair, so the role stays
// empty.
void TIBSQLExec::ParseConnect(const std::string& text) {
    ConnectionOptions->DatabaseName.clear();
    ConnectionOptions->UserName.clear();
    ConnectionOptions->Password.clear();
    ConnectionOptions->RoleName.clear();
    std::string s = text;
    size_t p = UpperCase(s).find("CONNECT '");
    if (p != std::string::npos) s.erase(p, 9);
    // database name: up to the next quote
    size_t q = s.find('\'');
    std::string values[4];
    if (q != std::string::npos) {
        values[0] = s.substr(0, q);
        s.erase(0, q + 1);
        for (int i = 1; i < 4; ++i) {
            size_t a = s.find('\'');
            // A missing opening or closing quote ends the search, and the values not yet reached
            // remain empty strings.
            if (a == std::string::npos) break;
            size_t b = s.find('\'', a + 1);
            if (b == std::string::npos) break;
            values[i] = s.substr(a + 1, b - a - 1);
            s.erase(0, b + 1);
        }
    }
    ConnectionOptions->DatabaseName = values[0];
    ConnectionOptions->UserName = values[1];
    ConnectionOptions->Password = values[2];
    ConnectionOptions->RoleName = values[3];
}

void TIBSQLExec::ConnectToDatabase() {
    if (!DBCConnection) return;
    try {
        // An open connection is closed first, so that the options assigned next belong to the new
        // connection. A failure at any step is reported through DoErrorMessage and does not leave
        // this method as an exception.
        if (DBCConnection->GetConnected()) DBCConnection->SetConnected(false);
        DBCConnection->ConnectionOptions->Assign(*ConnectionOptions);
        DBCConnection->IBServerOptions().Assign(*IBServerOptions);
        DBCConnection->SetConnected(true);
        DoLogNextLine("Connect: \"" + ConnectionOptions->DatabaseName + "\"");
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

void TIBSQLExec::DisconnectFromDatabase() {
    if (!DBCConnection) return;
    try {
        if (DBCConnection->GetConnected()) {
            // The name comes from the connection's own options, because ParseConnect may already
            // have put the next database into this object's ConnectionOptions. It is logged before
            // closing.
            DoLogNextLine("Disconnect: \"" + DBCConnection->ConnectionOptions->DatabaseName + "\"");
            DBCConnection->SetConnected(false);
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

bool TIBSQLExec::ExecStatement(TStatement* statement) {
    CurrentStatement = statement;
    // SET NAMES is not sent to the server. It only changes the stored character set, which reaches
    // the connection when ConnectToDatabase next assigns IBServerOptions.
    if (statement && statement->StatType == stSetNames) {
        IBServerOptions->SetDbCharSet(statement->ObjName);
        return true;
    }
    return TSQLExec::ExecStatement(statement);
}

void TIBSQLExec::ExecuteStatement(TStatement* statement) {
    if (!statement) return;
    if (!DBCConnection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return;
    }
    // Kinds outside this list return without a message and without touching the connection or the
    // statement.
    switch (statement->StatType) {
        case stStatement: case stProcedure: case stTrigger: case stDescription: case stInsert: case stUpdate:
        case stDelete: break;
        default: return;
    }
    CurrentStatement = statement;
    bool ok = true;
    auto query = DBCConnection->CreateQuery();
    try {
        // Connecting on demand happens inside the try, so a failed connect is recorded on the
        // statement just like a failed execution.
        if (!DBCConnection->GetConnected()) DBCConnection->SetConnected(true);
        query->Close();
        query->GetSQL().clear();
        // Procedure and trigger bodies contain :name variables of their own. With parameter
        // checking off they stay part of the text instead of being taken for query parameters.
        query->SetParamCheck(false);
        query->SetSQL(statement->Text());
        if (GetShowFullLog()) DoLogNextLine("< Exec SQL >:" + Trim(statement->Text()));
        else DoLogNextLine("< Exec SQL >: " + statement->GetCaption());
        query->ExecSQL();
        query->SetParamCheck(true);
        query->Close();
        query->GetSQL().clear();
        // Reached only when ExecSQL did not throw. A failed statement gets ErrorText instead and
        // its Skip is left as it was.
        statement->Skip = true;
    } catch (const std::exception& e) {
        statement->ErrorText = e.what();
        DoErrorMessage(e.what());
        query->Close();
        query->GetSQL().clear();
        ok = false;
    }
    // Ending the transaction has its own try, so an error from Commit or Rollback is reported too.
    // One transaction per statement lets later statements build on DDL that is already committed.
    try {
        if (DBCConnection->InTransaction()) {
            if (ok) DBCConnection->Commit();
            else DBCConnection->Rollback();
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

// ---------------------------------------------------------------- descriptions

std::string TIBSQLExec::CommentDef(const TStatement& st) const {
    auto q = [this](const std::string& n) { return QuoteIdent(n); };
    std::string target;
    // Fields and parameters need their owner in front: OwnerName T and ObjName C give COLUMN T.C,
    // quoted as QuoteIdent decides. The database takes no name. A kind not listed yields an empty
    // string, which UpdateDescription reads as "cannot be stored".
    switch (st.ObjType) {
        case dboTable: target = "TABLE " + q(st.ObjName); break;
        case dboView: target = "VIEW " + q(st.ObjName); break;
        case dboProcedure: target = "PROCEDURE " + q(st.ObjName); break;
        case dboTrigger: target = "TRIGGER " + q(st.ObjName); break;
        case dboFunction: target = "FUNCTION " + q(st.ObjName); break;
        case dboException: target = "EXCEPTION " + q(st.ObjName); break;
        case dboIndex: target = "INDEX " + q(st.ObjName); break;
        case dboDomain: target = "DOMAIN " + q(st.ObjName); break;
        case dboGenerator: target = "SEQUENCE " + q(st.ObjName); break;
        case dboRole: target = "ROLE " + q(st.ObjName); break;
        case dboField: target = "COLUMN " + q(st.OwnerName) + "." + q(st.ObjName); break;
        case dboParam: target = "PARAMETER " + q(st.OwnerName) + "." + q(st.ObjName); break;
        case dboDatabase: target = "DATABASE"; break;
        default: return {};
    }
    // An empty description is written as NULL, which removes a comment already stored.
    return "COMMENT ON " + target + " IS " + (st.Description.empty() ? std::string("NULL") : QuotedStr(st.Description));
}

bool TIBSQLExec::UpdateDescription() {
    TStatement* st = CurrentStatement;
    std::string sql = st ? CommentDef(*st) : std::string();
    // An empty text also covers a null CurrentStatement, so st can be dereferenced after this
    // test.
    if (sql.empty()) {
        DoErrorMessage("The description of " + (st ? st->GetCaption() : std::string("?")) +
                       " cannot be stored: the object kind has no description.");
        return false;
    }
    // Firebird 3 refuses writes into RDB$ relations; COMMENT ON is its DDL for them.
    TStrings saved = st->Lines;
    // ExecuteStatement sends the text of the statement itself, so the DDL has to stand in Lines
    // during the run. The saved lines go back afterwards and the list shows the script's own text
    // again.
    st->Lines = SplitLines(sql);
    bool ok = RunStatement();
    st->Lines = saved;
    return ok;
}

// ---------------------------------------------------------------- system-table writes

TSysTableWrite TranslateSysTableWrite(const std::string& sql, TIBSQLServerVersionType version, int dialect) {
    // The result has three states. IsSysWrite false means no RDB$ update, so the caller runs the
    // text as it is; IsSysWrite with an empty Ddl means there is no translation; otherwise Ddl is
    // what to run.
    TSysTableWrite r;
    std::string flat;
    // The dot in these patterns does not match line ends, so a statement spread over several lines
    // would not be recognised without this.
    for (char c : sql) flat += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    static const std::regex head(R"(^\s*UPDATE\s+(RDB\$\w+)\s+SET\s+(.*)$)", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(flat, m, head)) return r;
    r.IsSysWrite = true;
    const std::string rel = UpperCase(m[1].str());
    const std::string rest = m[2].str();
    // Accepts a single assignment of a string, NULL or an integer, with an optional WHERE. An
    // update that sets two columns does not match and comes back with IsSysWrite set and no Ddl.
    static const std::regex setWhere(
        R"(^\s*(RDB\$\w+)\s*=\s*('(?:[^']|'')*'|NULL|-?\d+)\s*(?:WHERE\s+(.*?))?\s*;?\s*$)", std::regex::icase);
    std::smatch s;
    if (!std::regex_match(rest, s, setWhere)) return r;
    const std::string col = UpperCase(s[1].str());
    // The value keeps the quotes of its literal and can go into the DDL as it stands. Names from
    // the WHERE are unquoted below, because q quotes them anew.
    const std::string value = s[2].str();
    std::map<std::string, std::string> where;
    std::string cond = s[3].str();
    static const std::regex eq(R"((RDB\$\w+)\s*=\s*'((?:[^']|'')*)')", std::regex::icase);
    for (auto it = std::sregex_iterator(cond.begin(), cond.end(), eq); it != std::sregex_iterator(); ++it) {
        std::string v = (*it)[2].str();
        std::string unq;
        // Doubled quotes become one: for A''B the first quote is copied, the second is skipped by
        // the extra increment, and A'B remains.
        for (size_t i = 0; i < v.size(); ++i) {
            unq += v[i];
            if (v[i] == '\'' && i + 1 < v.size() && v[i + 1] == '\'') ++i;
        }
        where[UpperCase((*it)[1].str())] = Trim(unq);
    }
    auto q = [&](const std::string& n) { return Quote_Ident(n, dbInterBase, version, dialect); };
    // A column absent from the WHERE reads as an empty string, which the checks below use to
    // reject incomplete conditions.
    auto w = [&](const char* k) {
        auto it = where.find(k);
        return it == where.end() ? std::string() : it->second;
    };
    if (col == "RDB$DESCRIPTION") {
        std::string target;
        if (rel == "RDB$RELATIONS" && !w("RDB$RELATION_NAME").empty()) target = "TABLE " + q(w("RDB$RELATION_NAME"));
        else if (rel == "RDB$PROCEDURES") target = "PROCEDURE " + q(w("RDB$PROCEDURE_NAME"));
        else if (rel == "RDB$TRIGGERS") target = "TRIGGER " + q(w("RDB$TRIGGER_NAME"));
        else if (rel == "RDB$EXCEPTIONS") target = "EXCEPTION " + q(w("RDB$EXCEPTION_NAME"));
        else if (rel == "RDB$INDICES") target = "INDEX " + q(w("RDB$INDEX_NAME"));
        else if (rel == "RDB$FUNCTIONS") target = "FUNCTION " + q(w("RDB$FUNCTION_NAME"));
        else if (rel == "RDB$GENERATORS") target = "SEQUENCE " + q(w("RDB$GENERATOR_NAME"));
        else if (rel == "RDB$ROLES") target = "ROLE " + q(w("RDB$ROLE_NAME"));
        else if (rel == "RDB$FIELDS") target = "DOMAIN " + q(w("RDB$FIELD_NAME"));
        else if (rel == "RDB$RELATION_FIELDS")
            target = "COLUMN " + q(w("RDB$RELATION_NAME")) + "." + q(w("RDB$FIELD_NAME"));
        else if (rel == "RDB$PROCEDURE_PARAMETERS")
            target = "PARAMETER " + q(w("RDB$PROCEDURE_NAME")) + "." + q(w("RDB$PARAMETER_NAME"));
        else if (rel == "RDB$DATABASE") target = "DATABASE";
        // Catches names the WHERE did not supply: "PROCEDURE " ends in a blank, "COLUMN .C"
        // contains a blank before the dot, and an empty quoted name shows as two double quotes in
        // a row. Ddl then stays empty.
        if (!target.empty() && target.back() != ' ' && target.find(" .") == std::string::npos &&
            target.find("\"\"") == std::string::npos)
            r.Ddl = "COMMENT ON " + target + " IS " + value;
        return r;
    }
    if (col == "RDB$NULL_FLAG") {
        // Only the value 1 sets the constraint; NULL, 0 and others drop it. With 1 for column C of
        // table T the result is ALTER TABLE T ALTER C SET NOT NULL.
        const bool set = value == "1";
        const std::string action = set ? " SET NOT NULL" : " DROP NOT NULL";
        if (rel == "RDB$RELATION_FIELDS" && !w("RDB$RELATION_NAME").empty() && !w("RDB$FIELD_NAME").empty()) {
            // Table, Column and SetNotNull are filled for table columns alone. They tell
            // RunInsertUpdateDelete to count NULLs first; the domain branch sets none of them, so
            // no count is made there.
            r.Table = w("RDB$RELATION_NAME");
            r.Column = w("RDB$FIELD_NAME");
            r.SetNotNull = set;
            r.Ddl = "ALTER TABLE " + q(r.Table) + " ALTER " + q(r.Column) + action;
        } else if (rel == "RDB$FIELDS" && !w("RDB$FIELD_NAME").empty()) {
            r.Ddl = "ALTER DOMAIN " + q(w("RDB$FIELD_NAME")) + action;
        }
    }
    return r;
}

bool TIBSQLExec::RunInsertUpdateDelete() {
    TStatement* st = CurrentStatement;
    // Dialect 3 is passed as a constant, independent of the dialect LoadScript took from the
    // script.
    TSysTableWrite w = TranslateSysTableWrite(st->Text(), IBServerOptions->GetServerVersion(), 3);
    if (!w.IsSysWrite) return TSQLExec::RunInsertUpdateDelete();
    if (w.Ddl.empty()) {
        DoErrorMessage("Cannot be done: the statement writes a system table, which the server refuses, and there "
                       "is no DDL for the same change (" + st->GetCaption() + ").");
        return false;
    }
    // Existing NULLs would contradict the new constraint. Counting them first lets the message
    // name the column and the number of rows, and the ALTER is not sent.
    if (w.SetNotNull) {
        try {
            if (!Query) Query = DBCConnection->CreateQuery();
            Query->SetParamCheck(false);
            Query->SetSQL("SELECT COUNT(*) AS N FROM " + QuoteIdent(w.Table) + " WHERE " + QuoteIdent(w.Column) +
                          " IS NULL");
            Query->Open();
            const TDBCField* n = Query->FieldByName("N");
            int64_t count = n ? n->AsInteger() : 0;
            // Query is a member that is kept for later use, so its text is emptied and parameter
            // checking is switched on again before it is left.
            Query->Close();
            Query->GetSQL().clear();
            Query->SetParamCheck(true);
            if (count > 0) {
                DoErrorMessage("Column " + w.Table + "." + w.Column + " holds " + std::to_string(count) +
                               " NULL values; NOT NULL cannot be set.");
                return false;
            }
        } catch (const std::exception& e) {
            DoErrorMessage(e.what());
            return false;
        }
    }
    // The same exchange of Lines as in UpdateDescription: the DDL is in place only while
    // RunStatement works.
    TStrings saved = st->Lines;
    st->Lines = SplitLines(w.Ddl);
    bool ok = RunStatement();
    st->Lines = saved;
    return ok;
}

}  // namespace qx::dbc
