/*
 * Loads a Firebird or InterBase script into statements and runs them over a connection. LoadScript
 * lets the parser call AddStatement for what it recognises, then takes over the options and
 * messages the parser gathered. Before a statement runs, its text goes through
 * TranslateSysTableWrite: a write into a system table is replaced by the matching DDL or refused,
 * and other text runs unchanged. The run methods work on CurrentStatement, so it must be set
 * first; some of them swap its Lines for the generated SQL during the run and put the script's
 * text back afterwards.
 */
#include "dbcIBSQLExec.h"

#include <cctype>
#include <map>

#include "dbcCompObj.h"
#include "dbcIBQuote.h"

namespace qx::dbc {

TIBSQLExec::TIBSQLExec() { DatabaseType = dbInterBase; }

std::unique_ptr<TCustomSQLParser> TIBSQLExec::CreateParser(TCustomObjs* objs) {
    return std::make_unique<TIbExParser>(objs);
}

std::string TIBSQLExec::QuoteIdent(const std::string& name) const {
    // The dialect is fixed at 3, so a name that needs quotes gets them whatever dialect the loaded
    // script declared.
    return IBQuoteIdent(name, IBOptions(ServerOptions).GetServerVersion(), 3);
}

// The last parameter carries the result: the pointer that Add returns goes back through the
// parser's callback to the parser.
void TIBSQLExec::AddStatement(TObjectBase*, const std::string& text, TStatType statType, const std::string& objName,
                              TDbObject objType, TDbOperation operation, const std::string& ownerName,
                              TStatement*& statement) {
    statement = Add(text, statType, objName, objType, operation, ownerName, "");
}

void TIBSQLExec::LoadFromFile(const std::string& fileName) {
    // A script that cannot be read leaves nothing behind to be run by mistake.
    Statements.clear();
    MsgManager.Clear();
    // Set before the base class reads the file, so an early failure leaves the load marked as
    // failed; LoadScript resets it once there is text to parse.
    LoadFailed = true;
    TSQLExec::LoadFromFile(fileName);
}

void TIBSQLExec::LoadScript(const TStrings& script) {
    Statements.clear();
    MsgManager.Clear();
    LoadFailed = false;
    // Declared before the parser, which holds a pointer to it, so that it is destroyed after the
    // parser.
    TObjs objs;
    TIbExParser parser(&objs);
    parser.IBServerOptions->SetServerVersion(IBOptions(ServerOptions).GetServerVersion());
    // Parsing starts in dialect 1; the dialect that holds at the end of the script is read back
    // after ParseScript.
    parser.IBServerOptions->SetSQLDialect(1);
    // The qualified call bypasses the virtual override, so a parse error takes the base class's
    // path and not that of a failed statement.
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
    // These copies have to follow ParseScript, because the parser's options only then hold what
    // the script declared.
    ConnectionOptions->Assign(*parser.ConnectionOptions);
    IBOptions(ServerOptions).SetServerVersion(parser.IBServerOptions->GetServerVersion());
    IBOptions(ServerOptions).SetSQLDialect(parser.IBServerOptions->SQLDialect());
    // A script that names no character set leaves the one already in ServerOptions in place.
    if (!parser.IBServerOptions->DBCharSet().empty()) IBOptions(ServerOptions).SetDbCharSet(parser.IBServerOptions->DBCharSet());
    MsgManager.CopyFrom(&parser.MsgManager);
    // A statement the parser could not read is not dropped quietly: the load fails.
    LoadFailed = parser.MsgManager.GetIsErr();
    DoLogNextLine(LoadFailed ? "Script not loaded: " + std::to_string(parser.MsgManager.GetErrCount()) + " errors."
                             : "Script loaded.");
}

// Takes the quoted values of a CONNECT statement by position: database, user, password, role. From
// CONNECT 'db' USER 'u' the first step leaves db' USER 'u', which gives db as the database and u
// as the user; the values that are absent stay empty.
void TIBSQLExec::ParseConnect(const std::string& text) {
    ConnectionOptions->DatabaseName.clear();
    ConnectionOptions->UserName.clear();
    ConnectionOptions->Password.clear();
    ConnectionOptions->RoleName.clear();
    std::string s = text;
    size_t p = UpperCase(s).find("CONNECT '");
    // Nine characters are the keyword, one blank and the opening quote, so the database name then
    // starts the text and ends at the next quote.
    if (p != std::string::npos) s.erase(p, 9);
    // database name: up to the next quote
    size_t q = s.find('\'');
    std::string values[4];
    if (q != std::string::npos) {
        values[0] = s.substr(0, q);
        s.erase(0, q + 1);
        for (int i = 1; i < 4; ++i) {
            size_t a = s.find('\'');
            // A missing quote ends the loop, and the remaining values keep their empty strings.
            if (a == std::string::npos) break;
            size_t b = s.find('\'', a + 1);
            if (b == std::string::npos) break;
            values[i] = s.substr(a + 1, b - a - 1);
            // Cutting the text behind the closing quote makes the next find start at the following
            // value.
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
        // An open connection is closed first, so the options assigned below are the ones the new
        // connection opens with.
        if (DBCConnection->GetConnected()) DBCConnection->SetConnected(false);
        DBCConnection->ConnectionOptions->Assign(*ConnectionOptions);
        IBOptions(DBCConnection->ServerOptions).Assign(IBOptions(ServerOptions));
        DBCConnection->SetConnected(true);
        DoLogNextLine("Connect: \"" + ConnectionOptions->DatabaseName + "\"");
    } catch (const std::exception& e) {
        // A failed connect is reported as an error message and does not leave this method as an
        // exception.
        DoErrorMessage(e.what());
    }
}

void TIBSQLExec::DisconnectFromDatabase() {
    if (!DBCConnection) return;
    try {
        if (DBCConnection->GetConnected()) {
            // The name comes from the connection's own options, since those of this object may
            // already describe another database. It is logged before the connection closes.
            DoLogNextLine("Disconnect: \"" + DBCConnection->ConnectionOptions->DatabaseName + "\"");
            DBCConnection->SetConnected(false);
        }
    } catch (const std::exception& e) {
        DoErrorMessage(e.what());
    }
}

bool TIBSQLExec::ExecStatement(TStatement* statement) {
    CurrentStatement = statement;
    // SET NAMES is not sent to the server. The name goes into ServerOptions, and ConnectToDatabase
    // copies it to the connection from there, so it has to come before the connect to take effect
    // on it.
    if (statement && statement->StatType == stSetNames) {
        IBOptions(ServerOptions).SetDbCharSet(statement->ObjName);
        return true;
    }
    return TSQLExec::ExecStatement(statement);
}

// Runs one statement with a query of its own and ends the open transaction right after it: commit
// on success, rollback on failure. A later failure therefore does not undo earlier statements.
void TIBSQLExec::ExecuteStatement(TStatement* statement) {
    if (!statement) return;
    if (!DBCConnection) {
        DoErrorMessage(ClassName() + "(" + Name + "): Connection property not assigned.");
        return;
    }
    // Kinds outside this list return without a message, and CurrentStatement stays as it was.
    switch (statement->StatType) {
        case stStatement: case stProcedure: case stTrigger: case stDescription: case stInsert: case stUpdate:
        case stDelete: break;
        default: return;
    }
    CurrentStatement = statement;
    // a write into a system table runs as its DDL here too, or not at all
    const TSysTableWrite w = TranslateSysTableWrite(statement->Text(), IBOptions(ServerOptions).GetServerVersion(), 3);
    if (w.IsSysWrite && w.Ddl.empty()) {
        DoErrorMessage("Cannot be done: the statement writes a system table, which the server refuses, and there "
                       "is no DDL for the same change (" + statement->GetCaption() + ").");
        return;
    }
    bool ok = true;
    auto query = DBCConnection->CreateQuery();
    try {
        if (!DBCConnection->GetConnected()) DBCConnection->SetConnected(true);
        query->Close();
        query->GetSQL().clear();
        query->SetParamCheck(false);
        // The DDL takes the place of a system-table write here, while the log lines below still
        // show the statement as the script wrote it.
        query->SetSQL(w.IsSysWrite ? w.Ddl : statement->Text());
        if (GetShowFullLog()) DoLogNextLine("< Exec SQL >:" + Trim(statement->Text()));
        else DoLogNextLine("< Exec SQL >: " + statement->GetCaption());
        query->ExecSQL();
        query->SetParamCheck(true);
        query->Close();
        query->GetSQL().clear();
        // Reached only when ExecSQL did not throw; a failed statement gets its ErrorText instead.
        statement->Skip = true;
    } catch (const std::exception& e) {
        statement->ErrorText = e.what();
        DoErrorMessage(e.what());
        query->Close();
        query->GetSQL().clear();
        ok = false;
    }
    // A separate try block, so the transaction is also ended after a failed statement and an error
    // in the commit itself is reported too.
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
    // Builds the COMMENT ON statement for the object that st describes. An empty result means that
    // the kind has no such statement, and the callers turn that into a refusal.
    auto q = [this](const std::string& n) { return QuoteIdent(n); };
    std::string target;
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
        // Columns and parameters are named through their owner, so OwnerName must hold the table
        // or procedure.
        case dboField: target = "COLUMN " + q(st.OwnerName) + "." + q(st.ObjName); break;
        case dboParam: target = "PARAMETER " + q(st.OwnerName) + "." + q(st.ObjName); break;
        case dboDatabase: target = "DATABASE"; break;
        default: return {};
    }
    // An empty description becomes NULL, which removes the stored one. For table T with the text
    // it's, the result is COMMENT ON TABLE T IS 'it''s'.
    return "COMMENT ON " + target + " IS " + (st.Description.empty() ? std::string("NULL") : QuotedStr(st.Description));
}

// Gives the text the server would receive for a statement, without running it. When a description
// or a system-table write has no DDL, the result is empty and refusal says why; otherwise this
// method leaves refusal to the base class or untouched.
std::string TIBSQLExec::ServerText(const TStatement& st, std::string& refusal) const {
    if (st.StatType == stDescription) {
        std::string sql = CommentDef(st);
        if (sql.empty())
            refusal = "The description of " + st.GetCaption() + " cannot be stored: the object kind has no description.";
        return sql;
    }
    // Only these kinds are scanned for system-table writes; the others go straight to the base
    // class.
    if (st.StatType == stStatement || st.StatType == stInsert || st.StatType == stUpdate || st.StatType == stDelete) {
        const TSysTableWrite w = TranslateSysTableWrite(st.Text(), IBOptions(ServerOptions).GetServerVersion(), 3);
        if (w.IsSysWrite) {
            if (w.Ddl.empty())
                refusal = "Cannot be done: the statement writes a system table, which the server refuses, and there "
                          "is no DDL for the same change (" + st.GetCaption() + ").";
            return w.Ddl;
        }
    }
    return TSQLExec::ServerText(st, refusal);
}

bool TIBSQLExec::UpdateDescription() {
    TStatement* st = CurrentStatement;
    std::string sql = st ? CommentDef(*st) : std::string();
    // Also covers a missing CurrentStatement, which gives an empty sql, so st is not null below
    // this block.
    if (sql.empty()) {
        DoErrorMessage("The description of " + (st ? st->GetCaption() : std::string("?")) +
                       " cannot be stored: the object kind has no description.");
        return false;
    }
    // Firebird 3 refuses writes into RDB$ relations; COMMENT ON is its DDL for them.
    TStrings saved = st->Lines;
    // RunStatement takes its text from the current statement, so the COMMENT ON stands in its
    // Lines for the run. It passes the system-table check there, since it starts with none of
    // INSERT, DELETE or UPDATE.
    st->Lines = SplitLines(sql);
    bool ok = RunStatement();
    st->Lines = saved;
    return ok;
}

// ---------------------------------------------------------------- system-table writes

namespace {

// A token of a system-table write: a word (identifier or keyword), a quoted
// text, a number or one punctuation character.
struct Tok {
    enum Kind { End, Word, Text, Number, Punct } kind = End;
    std::string text;  // upper-cased word, unquoted text, number, punctuation
};

// Reads the text from left to right once; no backtracking.
class SysWriteScanner {
public:
    // Reads the first token at once, so Cur is valid from the start. The scanner keeps a reference
    // to the text, which must outlive it.
    explicit SysWriteScanner(const std::string& s) : s_(s) { Next(); }
    const Tok& Cur() const { return cur_; }
    bool IsWord(const char* w) const { return cur_.kind == Tok::Word && cur_.text == w; }
    bool IsPunct(char c) const { return cur_.kind == Tok::Punct && cur_.text[0] == c; }
    // Moves on only when the word matches; otherwise the token stays for the next test. That is
    // how optional words such as INTO are skipped without a check of the result.
    bool Eat(const char* w) {
        if (!IsWord(w)) return false;
        Next();
        return true;
    }
    bool EatPunct(char c) {
        if (!IsPunct(c)) return false;
        Next();
        return true;
    }
    void Next() {
        Skip();
        // The fresh token has kind End, and at the end of the text it stays so; calling Next again
        // there does no harm.
        cur_ = Tok{};
        if (i_ >= s_.size()) return;
        const char c = s_[i_];
        auto word = [](char ch) {
            // Bytes from 0x80 up count as letters, so a name with national characters stays one
            // word. The casts matter because isalnum is undefined for negative values.
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '$' || ch == '_' ||
                   static_cast<unsigned char>(ch) >= 0x80;
        };
        if (c == '\'' || c == '"') {
            // Double quotes make a word that keeps its case, single quotes make a text. A doubled
            // quote inside stands for one: 'it''s' is read as it's.
            cur_.kind = c == '\'' ? Tok::Text : Tok::Word;
            ++i_;
            while (i_ < s_.size()) {
                if (s_[i_] == c) {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == c) {
                        cur_.text += c;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    return;
                }
                cur_.text += s_[i_++];
            }
            cur_.kind = Tok::Punct;  // an open quote: nothing that matches
            cur_.text = "?";
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Digits only: 1.5 gives the number 1, then a point, then 5. The leftover point stops
            // the translation, so no DDL is built from part of a number.
            cur_.kind = Tok::Number;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) cur_.text += s_[i_++];
            return;
        }
        if (word(c)) {
            cur_.kind = Tok::Word;
            while (i_ < s_.size() && word(s_[i_])) cur_.text += s_[i_++];
            cur_.text = UpperCase(cur_.text);
            return;
        }
        cur_.kind = Tok::Punct;
        cur_.text = std::string(1, c);
        ++i_;
    }

private:
    void Skip() {
        // Loops because blanks and comments can follow each other in any order; it returns only
        // when neither is left.
        for (;;) {
            while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') ++i_;
            // compare accepts a position equal to the size, so this also works at the end of the
            // text. An unclosed comment runs to the end.
            if (s_.compare(i_, 2, "/*") == 0) {
                size_t e = s_.find("*/", i_ + 2);
                i_ = e == std::string::npos ? s_.size() : e + 2;
            } else if (s_.compare(i_, 2, "--") == 0) {
                size_t e = s_.find('\n', i_);
                i_ = e == std::string::npos ? s_.size() : e + 1;
            } else {
                return;
            }
        }
    }
    const std::string& s_;
    size_t i_ = 0;
    Tok cur_;
};

// A value on the right of "=": a text, a number, NULL, or a sub-select.
struct SysValue {
    enum Kind { None, Text, Number, Null, SubSelect } kind = None;
    std::string text;
};

// Reads one value and stops behind it. Kind None, also returned for a minus sign without a number,
// tells the caller to give up on a DDL.
SysValue ReadValue(SysWriteScanner& sc) {
    SysValue v;
    if (sc.Cur().kind == Tok::Text) {
        v.kind = SysValue::Text;
        v.text = sc.Cur().text;
        sc.Next();
    } else if (sc.IsPunct('-') || sc.Cur().kind == Tok::Number) {
        std::string sign = sc.EatPunct('-') ? "-" : "";
        if (sc.Cur().kind != Tok::Number) return v;
        v.kind = SysValue::Number;
        v.text = sign + sc.Cur().text;
        sc.Next();
    } else if (sc.Eat("NULL")) {
        v.kind = SysValue::Null;
    } else if (sc.IsPunct('(')) {
        // a sub-select: its text is not needed, only that one stands here
        int depth = 0;
        // Counts brackets until the first one is closed: for (SELECT (1)) the depth goes 1, 2, 1,
        // 0. Brackets inside quotes or comments do not count, since the scanner never delivers
        // them as punctuation.
        do {
            if (sc.IsPunct('(')) ++depth;
            else if (sc.IsPunct(')')) --depth;
            sc.Next();
        } while (depth > 0 && sc.Cur().kind != Tok::End);
        // No branch of the translation accepts this kind, so an assignment from a sub-select ends
        // without a DDL.
        v.kind = SysValue::SubSelect;
    }
    return v;
}

}  // namespace

// The result has three forms: IsSysWrite false means run the text as it is, IsSysWrite with a Ddl
// means run that instead, and IsSysWrite with an empty Ddl means refuse. Once IsSysWrite is set,
// each early return below is therefore a refusal.
TSysTableWrite TranslateSysTableWrite(const std::string& sql, TIBSQLServerVersionType version, int dialect) {
    TSysTableWrite r;
    SysWriteScanner sc(sql);
    auto isSys = [](const std::string& rel) { return rel.rfind("RDB$", 0) == 0 || rel.rfind("MON$", 0) == 0; };
    // Inserts and deletes on system tables are recognised but never translated.
    if (sc.Eat("INSERT") || sc.Eat("DELETE")) {
        sc.Eat("INTO");
        sc.Eat("FROM");
        r.IsSysWrite = sc.Cur().kind == Tok::Word && isSys(sc.Cur().text);
        return r;
    }
    if (!sc.Eat("UPDATE")) return r;
    // UPDATE OR INSERT INTO is read only as far as the table name. A column list follows there and
    // not SET, so on a system table it ends as a refusal.
    if (sc.Eat("OR")) {
        sc.Eat("INSERT");
        sc.Eat("INTO");
    }
    if (sc.Cur().kind != Tok::Word || !isSys(sc.Cur().text)) return r;
    r.IsSysWrite = true;
    const std::string rel = sc.Cur().text;
    sc.Next();
    if (!sc.Eat("SET")) return r;
    // SET col = value {, col = value}
    std::vector<std::pair<std::string, SysValue>> sets;
    // Reads all assignments, although only a single one is translated, so that the scanner reaches
    // the WHERE clause.
    do {
        if (sc.Cur().kind != Tok::Word) return r;
        std::string col = sc.Cur().text;
        sc.Next();
        if (!sc.EatPunct('=')) return r;
        SysValue v = ReadValue(sc);
        if (v.kind == SysValue::None) return r;
        sets.emplace_back(col, v);
    } while (sc.EatPunct(','));
    // WHERE col = 'text' {AND col = 'text'}; any other condition has no DDL
    std::map<std::string, std::string> where;
    // Only equality with a quoted text is accepted, joined by AND. Values are trimmed, because
    // names in the catalogue can be padded with blanks. Without WHERE the map stays empty, which
    // only the RDB$DATABASE cases accept.
    if (sc.Eat("WHERE")) {
        do {
            if (sc.Cur().kind != Tok::Word) return r;
            std::string col = sc.Cur().text;
            sc.Next();
            if (!sc.EatPunct('=')) return r;
            SysValue v = ReadValue(sc);
            if (v.kind != SysValue::Text) return r;
            where[col] = Trim(v.text);
        } while (sc.Eat("AND"));
    }
    sc.EatPunct(';');
    // Text left over, such as an OR condition, or a second assignment means that one DDL would not
    // make the same change.
    if (sc.Cur().kind != Tok::End || sets.size() != 1) return r;
    const std::string& col = sets[0].first;
    const SysValue& value = sets[0].second;
    auto q = [&](const std::string& n) { return IBQuoteIdent(n, version, dialect); };
    auto w = [&](const char* k) {
        auto it = where.find(k);
        return it == where.end() ? std::string() : it->second;
    };
    // True when the conditions are exactly these columns, each with a value that is not empty. An
    // extra condition fails on the size, so a DDL is never built for an update that was narrowed
    // further.
    auto has = [&](std::initializer_list<const char*> keys) {
        if (where.size() != keys.size()) return false;
        for (const char* k : keys)
            if (w(k).empty()) return false;
        return true;
    };
    // With RDB$RELATION_NAME = 'T' and RDB$FIELD_NAME = 'F' on RDB$RELATION_FIELDS, the target
    // becomes COLUMN T.F. A table or set of conditions that matches no case leaves target and Ddl
    // empty.
    if (col == "RDB$DESCRIPTION") {
        if (value.kind != SysValue::Text && value.kind != SysValue::Null) return r;
        std::string target;
        if (rel == "RDB$RELATIONS" && has({"RDB$RELATION_NAME"})) target = "TABLE " + q(w("RDB$RELATION_NAME"));
        else if (rel == "RDB$PROCEDURES" && has({"RDB$PROCEDURE_NAME"}))
            target = "PROCEDURE " + q(w("RDB$PROCEDURE_NAME"));
        else if (rel == "RDB$TRIGGERS" && has({"RDB$TRIGGER_NAME"})) target = "TRIGGER " + q(w("RDB$TRIGGER_NAME"));
        else if (rel == "RDB$EXCEPTIONS" && has({"RDB$EXCEPTION_NAME"}))
            target = "EXCEPTION " + q(w("RDB$EXCEPTION_NAME"));
        else if (rel == "RDB$INDICES" && has({"RDB$INDEX_NAME"})) target = "INDEX " + q(w("RDB$INDEX_NAME"));
        else if (rel == "RDB$FUNCTIONS" && has({"RDB$FUNCTION_NAME"}))
            target = "FUNCTION " + q(w("RDB$FUNCTION_NAME"));
        else if (rel == "RDB$GENERATORS" && has({"RDB$GENERATOR_NAME"}))
            target = "SEQUENCE " + q(w("RDB$GENERATOR_NAME"));
        else if (rel == "RDB$ROLES" && has({"RDB$ROLE_NAME"})) target = "ROLE " + q(w("RDB$ROLE_NAME"));
        else if (rel == "RDB$FIELDS" && has({"RDB$FIELD_NAME"})) target = "DOMAIN " + q(w("RDB$FIELD_NAME"));
        else if (rel == "RDB$RELATION_FIELDS" && has({"RDB$RELATION_NAME", "RDB$FIELD_NAME"}))
            target = "COLUMN " + q(w("RDB$RELATION_NAME")) + "." + q(w("RDB$FIELD_NAME"));
        else if (rel == "RDB$PROCEDURE_PARAMETERS" && has({"RDB$PROCEDURE_NAME", "RDB$PARAMETER_NAME"}))
            target = "PARAMETER " + q(w("RDB$PROCEDURE_NAME")) + "." + q(w("RDB$PARAMETER_NAME"));
        else if (rel == "RDB$DATABASE" && where.empty()) target = "DATABASE";
        if (!target.empty())
            r.Ddl = "COMMENT ON " + target + " IS " + (value.kind == SysValue::Null ? "NULL" : QuotedStr(value.text));
        return r;
    }
    if (col == "RDB$NULL_FLAG") {
        if (value.kind != SysValue::Number && value.kind != SysValue::Null) return r;
        // The flag 1 gives SET NOT NULL; 0 and NULL both give DROP NOT NULL.
        const bool set = value.kind == SysValue::Number && value.text != "0";
        const std::string action = set ? " SET NOT NULL" : " DROP NOT NULL";
        if (rel == "RDB$RELATION_FIELDS" && has({"RDB$RELATION_NAME", "RDB$FIELD_NAME"})) {
            // Table, Column and SetNotNull are filled for a column only; RunSysTableWrite uses
            // them to look for NULL values before it runs the DDL.
            r.Table = w("RDB$RELATION_NAME");
            r.Column = w("RDB$FIELD_NAME");
            r.SetNotNull = set;
            r.Ddl = "ALTER TABLE " + q(r.Table) + " ALTER " + q(r.Column) + action;
        } else if (rel == "RDB$FIELDS" && has({"RDB$FIELD_NAME"})) {
            r.Ddl = "ALTER DOMAIN " + q(w("RDB$FIELD_NAME")) + action;
        }
        return r;
    }
    if (rel == "RDB$RELATION_FIELDS" && has({"RDB$RELATION_NAME", "RDB$FIELD_NAME"})) {
        // Both changes of a column share this start. A field source becomes its TYPE, a domain
        // name. A position is raised by one, because the catalogue counts from 0 and the DDL from
        // 1: RDB$FIELD_POSITION = 2 gives POSITION 3.
        const std::string head = "ALTER TABLE " + q(w("RDB$RELATION_NAME")) + " ALTER " + q(w("RDB$FIELD_NAME"));
        if (col == "RDB$FIELD_SOURCE" && value.kind == SysValue::Text && !Trim(value.text).empty())
            r.Ddl = head + " TYPE " + q(Trim(value.text));
        else if (col == "RDB$FIELD_POSITION" && value.kind == SysValue::Number && value.text[0] != '-')
            r.Ddl = head + " POSITION " + std::to_string(std::stoll(value.text.substr(0, 9)) + 1);
        return r;
    }
    // RDB$DATABASE holds a single row, so the update is accepted only without conditions. NULL
    // becomes the character set NONE.
    if (rel == "RDB$DATABASE" && col == "RDB$CHARACTER_SET_NAME" && where.empty()) {
        if (value.kind == SysValue::Null) r.Ddl = "ALTER DATABASE SET DEFAULT CHARACTER SET NONE";
        else if (value.kind == SysValue::Text && !Trim(value.text).empty())
            r.Ddl = "ALTER DATABASE SET DEFAULT CHARACTER SET " + q(Trim(value.text));
    }
    return r;
}

// A statement that writes a system table runs as the DDL for the same change,
// or fails with "Cannot be done"; any other statement runs as it is.
bool TIBSQLExec::RunSysTableWrite(const TSysTableWrite& w, bool& handled) {
    // Tells the caller whether the return value counts; when it is false, the caller runs the
    // statement in the normal way.
    handled = w.IsSysWrite;
    if (!handled) return true;
    TStatement* st = CurrentStatement;
    if (w.Ddl.empty()) {
        DoErrorMessage("Cannot be done: the statement writes a system table, which the server refuses, and there "
                       "is no DDL for the same change (" + st->GetCaption() + ").");
        return false;
    }
    // Counts the NULL values first, so a column that holds some is reported with their number and
    // the ALTER TABLE is not tried.
    if (w.SetNotNull) {
        try {
            if (!Query) Query = DBCConnection->CreateQuery();
            Query->SetParamCheck(false);
            Query->SetSQL("SELECT COUNT(*) AS N FROM " + QuoteIdent(w.Table) + " WHERE " + QuoteIdent(w.Column) +
                          " IS NULL");
            Query->Open();
            const TDBCField* n = Query->FieldByName("N");
            int64_t count = n ? n->AsInteger() : 0;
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
    TStrings saved = st->Lines;
    st->Lines = SplitLines(w.Ddl);
    // Calls the base class directly, because the DDL needs no second scan. It runs as a plain
    // statement even when the script's text was an UPDATE that came through RunInsertUpdateDelete.
    bool ok = TSQLExec::RunStatement();
    st->Lines = saved;
    return ok;
}

// CurrentStatement must be set, as its text is read without a check. The base class runs only what
// was not handled, so a refused write never reaches it.
bool TIBSQLExec::RunStatement() {
    bool handled = false;
    bool ok = RunSysTableWrite(
        TranslateSysTableWrite(CurrentStatement->Text(), IBOptions(ServerOptions).GetServerVersion(), 3), handled);
    return handled ? ok : TSQLExec::RunStatement();
}

// The same check on the path for data changes, where an UPDATE of a system table would otherwise
// go to the server as it is.
bool TIBSQLExec::RunInsertUpdateDelete() {
    bool handled = false;
    bool ok = RunSysTableWrite(
        TranslateSysTableWrite(CurrentStatement->Text(), IBOptions(ServerOptions).GetServerVersion(), 3), handled);
    return handled ? ok : TSQLExec::RunInsertUpdateDelete();
}

}  // namespace qx::dbc
