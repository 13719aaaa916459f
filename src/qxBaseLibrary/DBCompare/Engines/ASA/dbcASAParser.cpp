/*
 * Reads SQL Anywhere scripts and catalogue texts and turns them into database objects. ParseText
 * walks a script statement by statement, hands each to a method by its first keyword and reports
 * its text to a listener; ParseObjText reads the source of one object already loaded. The methods
 * share the current symbol Sy, and each leaves it on the first token it did not use. Bodies of
 * procedures, triggers, views and events are cut out as raw text up to a GO line. Link_Depend
 * connects the objects by name and must run after they are loaded.
 */
#include "dbcASAParser.h"

#include <unordered_map>
#include <unordered_set>

#include "dbcTypes.h"

namespace qx::dbc {

namespace {
// ASA keywords in the order of their codes (30 up); words of one row share a code.
const char* const kWords[] = {
    "ADD", "ALL", "ALTER", "AND", "ANY", "AS", "ASC", "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BIT", "BY", "CALL",
    "CASCADE", "CHAR|CHARACTER", "CHECK", "CLOSE", "COMMENT", "COMMIT", "CONNECT", "CONSTRAINT", "CREATE",
    "CURRENT", "CURRENT_TIMESTAMP", "CURRENT_USER", "DATE", "DBSPACE", "DEC|DECIMAL", "DECLARE", "DEFAULT",
    "DELETE", "DESC", "DOUBLE", "DROP", "ENCRYPTED", "END", "EXCEPTION", "EXEC|EXECUTE", "FLOAT", "FOR", "FOREIGN",
    "FROM", "GRANT", "GROUP", "IDENTIFIED", "IF", "IN", "INDEX", "INOUT", "INSERT", "INT|INTEGER", "INTO", "IS",
    "KEY", "LONG", "MEMBERSHIP", "MESSAGE", "MODE", "MODIFY", "NATURAL", "NO", "NOT", "NOTIFY", "NULL", "NUMERIC",
    "OF", "OFF", "ON", "OPEN", "OPTION", "OPTIONS", "OR", "ORDER", "OUT", "OUTER", "PRECISION", "PRIMARY",
    "PRIVILEGES", "PUBLICATION", "PROC|PROCEDURE", "REAL", "REFERENCES", "REMOTE", "RENAME", "RESOURCE",
    "RESTORE", "RESTRICT", "REVOKE", "SELECT", "SET", "SETUSER", "SMALLINT", "START", "TABLE", "TEMPORARY", "TIME",
    "TIMESTAMP", "TINYINT", "TO", "TRAN|TRANSACTION", "TRIGGER", "TRUNCATE", "UNIQUE", "UNIQUEIDENTIFIER",
    "UNKNOWN", "UNSIGNED", "UPDATE", "USER", "USING", "VALUES", "VARBINARY", "VARCHAR", "VARIABLE", "VARYING",
    "VIEW", "WHEN", "WITH", "WORK"};

// Further words SQL Anywhere reserves: names spelled so are quoted too.
const char* const kQuoteWords[] = {
    "BACKUP", "BETWEEN", "BOTTOM", "BREAK", "CAPABILITY", "CASE", "CAST", "CHAR_CONVERT", "CHECKPOINT", "CONFLICT",
    "CONTAINS", "CONTINUE", "CONVERT", "CROSS", "CUBE", "CURSOR", "DBSPACE", "DEALLOCATE", "DELETING", "DISTINCT",
    "DO", "DYNAMIC", "ELSE", "ELSEIF", "ENDIF", "ESCAPE", "EXCEPT", "EXISTING", "EXISTS", "EXTERNLOGIN", "FETCH",
    "FIRST", "FORCE", "FORWARD", "FULL", "GOTO", "HAVING", "HOLDLOCK", "INDEX_LPAREN", "INNER", "INSENSITIVE",
    "INSERTING", "INSTALL", "INSTEAD", "INTEGRATED", "INTERSECT", "IQ", "ISOLATION", "JOIN", "LATERAL", "LEFT",
    "LIKE", "LOCK", "LOGIN", "MATCH", "NEW", "NOHOLDLOCK", "OTHERS", "OVER", "PASSTHROUGH", "PREPARE", "PRINT",
    "PUBLICATION", "RAISERROR", "READTEXT", "REFERENCE", "RELEASE", "REORGANIZE", "RETURN", "RIGHT", "ROLLBACK",
    "ROLLUP", "SAVE", "SAVEPOINT", "SCROLL", "SENSITIVE", "SESSION", "SHARE", "SOME", "SQLCODE", "SQLSTATE",
    "START", "STOP", "SUBTRANS", "SUBTRANSACTION", "SYNCHRONIZE", "SYNTAX_ERROR", "THEN", "TOP", "TRAN", "TSEQUAL",
    "UNBOUNDED", "UNION", "UPDATING", "VALIDATE", "WAIT", "WAITFOR", "WHERE", "WHILE", "WINDOW", "WITH_CUBE",
    "WITH_LPAREN", "WITH_ROLLUP", "WITHIN", "WRITETEXT"};

// Changes a to z and leaves other bytes alone, whatever the locale, so UTF-8 or code page letters
// pass through unharmed and the length stays the same. ParsePublication relies on that equal
// length.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Maps each spelling to its symbol code. The table is filled on first use, which lets the kw
// constants below call it during start-up.
const std::unordered_map<std::string, uint8_t>& WordCodes() {
    static const std::unordered_map<std::string, uint8_t> m = [] {
        std::unordered_map<std::string, uint8_t> r;
        // Codes count rows, not words: ADD is 30, the sixteenth row gives CHAR and CHARACTER both
        // 45, and CHECK follows with 46. BuildResWords counts the same way and has to stay in
        // step, or the scanner would deliver other codes than the kw constants hold.
        uint8_t code = 30;
        for (const char* row : kWords) {
            std::string words = row;
            for (size_t at = 0;;) {
                const size_t bar = words.find('|', at);
                // Without a further bar the count is npos, so substr takes the rest of the row as
                // its last word.
                r.emplace(words.substr(at, bar == std::string::npos ? std::string::npos : bar - at), code);
                if (bar == std::string::npos) break;
                at = bar + 1;
            }
            ++code;
        }
        return r;
    }();
    return m;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
}  // namespace

// Gives 1 for a word that is not in kWords; real codes begin at 30, so the two cannot be confused.
// Case does not matter, and the version has no influence on the result.
uint8_t ASASymbolByResWord(const std::string& word, TASAServerVersionType) {
    const auto& m = WordCodes();
    auto it = m.find(UpperAscii(word));
    return it == m.end() ? 1 : it->second;
}

// Returns the name as it can be written in a script. A plain name such as order_no comes back
// unchanged, "my col" and "2nd" gain double quotes, and an empty name stays empty.
std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType serverVersion) {
    if (name.empty()) return name;
    static const std::unordered_set<std::string> quoteWords(std::begin(kQuoteWords), std::end(kQuoteWords));
    const std::string up = UpperAscii(name);
    // A reserved word is quoted in capitals, so order becomes "ORDER". It needs no doubling of
    // inner quotes, as no word in either list contains one.
    if (ASASymbolByResWord(up, serverVersion) != 1 || quoteWords.count(up)) return "\"" + up + "\"";
    // Digits are accepted from the second character on. Bytes above ASCII do not count as letters
    // here, so such names are quoted although the scanner would read them bare.
    bool need = !(name[0] == '#' || name[0] == '$' || name[0] == '@' || name[0] == '_' || IsLetter(name[0]));
    for (size_t i = 1; !need && i < name.size(); ++i) {
        const char c = name[i];
        need = !(c == '#' || c == '$' || c == '@' || c == '_' || IsLetter(c) || (c >= '0' && c <= '9'));
    }
    if (!need) return name;
    // an inner double quote is doubled, so the name reads back as written
    std::string r = "\"";
    for (char c : name) {
        r += c;
        if (c == '"') r += '"';
    }
    return r + "\"";
}

// Builds the key under which the methods below look objects up. An empty owner counts as DBA, so
// orders and DBA.orders lead to the same entry; the parts are joined without quoting.
std::string ASAObjFullName(const std::string& owner, const std::string& name) {
    return (owner.empty() ? std::string("DBA") : owner) + "." + name;
}

}  // namespace qx::dbc

// ---------------------------------------------------------------- TASAParser

namespace qx::dbc {

namespace {
// The word has to be spelled as in kWords. Any other gives 1, the value for an unknown word, and
// nothing reports it.
int K(const char* w) { return ASASymbolByResWord(w, st_ASA9); }

// These values are computed at start-up from kWords and are no compile-time constants, which is
// why the methods below choose by if chains and not by switch. Adding a row in the middle of
// kWords moves the later codes and these constants along with them.
const int kwADD = K("ADD"), kwALL = K("ALL"), kwALTER = K("ALTER"), kwAND = K("AND"), kwAS = K("AS"),
          kwASC = K("ASC"), kwBEGIN = K("BEGIN"), kwBETWEEN = K("BETWEEN"), kwBIGINT = K("BIGINT"),
          kwBINARY = K("BINARY"), kwBIT = K("BIT"), kwBY = K("BY"), kwCALL = K("CALL"), kwCASCADE = K("CASCADE"),
          kwCHAR = K("CHAR"), kwCHECK = K("CHECK"), kwCOMMENT = K("COMMENT"), kwCOMMIT = K("COMMIT"),
          kwCONNECT = K("CONNECT"), kwCONSTRAINT = K("CONSTRAINT"), kwCREATE = K("CREATE"),
          kwCURRENT = K("CURRENT"), kwCURRENT_TIMESTAMP = K("CURRENT_TIMESTAMP"),
          kwCURRENT_USER = K("CURRENT_USER"), kwDATE = K("DATE"), kwDBSPACE = K("DBSPACE"), kwDEC = K("DEC"),
          kwDEFAULT = K("DEFAULT"), kwDELETE = K("DELETE"), kwDESC = K("DESC"), kwDOUBLE = K("DOUBLE"),
          kwDROP = K("DROP"), kwENCRYPTED = K("ENCRYPTED"), kwEXECUTE = K("EXECUTE"), kwFLOAT = K("FLOAT"),
          kwFOR = K("FOR"), kwFOREIGN = K("FOREIGN"), kwFROM = K("FROM"), kwGRANT = K("GRANT"), kwGROUP = K("GROUP"),
          kwIDENTIFIED = K("IDENTIFIED"), kwIF = K("IF"), kwIN = K("IN"), kwINDEX = K("INDEX"), kwINOUT = K("INOUT"),
          kwINSERT = K("INSERT"), kwINT = K("INT"), kwIS = K("IS"), kwKEY = K("KEY"), kwLONG = K("LONG"),
          kwMEMBERSHIP = K("MEMBERSHIP"), kwMESSAGE = K("MESSAGE"), kwMODIFY = K("MODIFY"), kwNOT = K("NOT"),
          kwNULL = K("NULL"), kwNUMERIC = K("NUMERIC"), kwOF = K("OF"), kwOFF = K("OFF"), kwON = K("ON"),
          kwOPTION = K("OPTION"), kwOPTIONS = K("OPTIONS"), kwORDER = K("ORDER"), kwOUT = K("OUT"),
          kwPRECISION = K("PRECISION"), kwPRIMARY = K("PRIMARY"), kwPRIVILEGES = K("PRIVILEGES"),
          kwPUBLICATION = K("PUBLICATION"), kwPROC = K("PROC"), kwREAL = K("REAL"), kwREFERENCES = K("REFERENCES"),
          kwREMOTE = K("REMOTE"), kwRESOURCE = K("RESOURCE"), kwRESTRICT = K("RESTRICT"), kwSELECT = K("SELECT"),
          kwSET = K("SET"), kwSETUSER = K("SETUSER"), kwSMALLINT = K("SMALLINT"), kwSTART = K("START"),
          kwTABLE = K("TABLE"), kwTEMPORARY = K("TEMPORARY"), kwTIME = K("TIME"), kwTIMESTAMP = K("TIMESTAMP"),
          kwTINYINT = K("TINYINT"), kwTO = K("TO"), kwTRAN = K("TRAN"), kwTRIGGER = K("TRIGGER"),
          kwUNIQUE = K("UNIQUE"), kwUNIQUEIDENTIFIER = K("UNIQUEIDENTIFIER"), kwUNSIGNED = K("UNSIGNED"),
          kwUPDATE = K("UPDATE"), kwUSER = K("USER"), kwUSING = K("USING"), kwVARBINARY = K("VARBINARY"),
          kwVARCHAR = K("VARCHAR"), kwVARIABLE = K("VARIABLE"), kwVARYING = K("VARYING"), kwVIEW = K("VIEW"),
          kwWITH = K("WITH"), kwWORK = K("WORK");

// The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
// comparison, which would split names with non-ASCII letters.
bool AsaIdentStart(char c) {
    return IsLetter(c) || c == '#' || c == '$' || c == '@' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool AsaIdentChar(char c) { return AsaIdentStart(c) || (c >= '0' && c <= '9'); }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Splitting and joining again gives the text uniform line ends, whichever kind the script used.
std::string CRLFText(const std::string& s) { return JoinLines(SplitLines(s)); }
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
// Index (0-based) of a GO line at or after `from`; npos when none.
size_t FindGoLine(const std::string& t, size_t from) {
    // Both letters must exist, hence the test on i + 1. The result is the index of the G itself,
    // not of the start of its line.
    for (size_t i = from; i + 1 < t.size(); ++i) {
        if ((t[i] != 'G' && t[i] != 'g') || (t[i + 1] != 'O' && t[i + 1] != 'o')) continue;
        // GO must be followed by a blank, a line end or the end of the text, so GOTO and GO_LIVE
        // do not end a statement.
        if (i + 2 < t.size() && !Blank(t[i + 2])) continue;
        size_t j = i;
        while (j > 0 && (t[j - 1] == ' ' || t[j - 1] == '\t')) --j;
        // Just spaces and tabs may stand between the line start and GO. An indented "  go" counts,
        // while the go in "select go" does not.
        if (j == 0 || t[j - 1] == '\n') return i;
    }
    return std::string::npos;
}
}  // namespace

// The word list must be complete before the first symbol is read, because DoGetSy looks up each
// word in it. During construction the call reaches this class's own BuildResWords.
TASAParser::TASAParser(TCustomObjs* objs) : TCustomSQLParser(objs) {
    SetDatabaseType(dbSybaseASA);
    SetTermStr("\r\nGO");
    BuildResWords();
}

// Starts from an empty list, so a repeated call does not pile up words. The base words go in
// first, then the ASA words with the codes that WordCodes gives them.
void TASAParser::BuildResWords() {
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    uint8_t code = 30;
    for (const char* row : kWords) {
        std::string words = row;
        for (size_t at = 0;;) {
            const size_t bar = words.find('|', at);
            ResWords.Add(words.substr(at, bar == std::string::npos ? std::string::npos : bar - at), code);
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        ++code;
    }
}

// Handles the two line comments, "%" and "//"; other kinds are left to the base class. True means
// that a comment was passed.
bool TASAParser::SkipComment() {
    if (CurChar == '%' || (CurChar == '/' && CurCh() == '/')) {
        const bool percent = CurChar == '%';
        std::string c;
        // Stops in front of the line end, so the break itself is still read in the normal way and
        // a GO on the next line is still found at the start of its line.
        while (CurChar && CurChar != '\r' && CurChar != '\n') {
            c += CurChar;
            GetChar();
        }
        // Cuts off the comment mark: one character for "%", two for "//". The loop has read at
        // least that many, so substr cannot run past the end.
        Comment = c.substr(percent ? 1 : 2);
        if (percent && (DebugLog & dlComment)) DoDbgMsg("Comment: " + Comment);
        return true;
    }
    return TCustomSQLParser::SkipComment();
}

void TASAParser::DoGetSy() {
    // Position is one-based and already stands behind CurChar, so the zero-based index of CurChar
    // is two less.
    const size_t at = static_cast<size_t>(Position - 2);  // index of CurChar
    const char c = CurChar;
    // The GO test has to come before the reading of words, which would otherwise take GO as a
    // plain name. FindGoLine also checks the line start, so a column named go inside a line is
    // still an identifier.
    if ((c == 'G' || c == 'g') && FindGoLine(Text, at) == at) {
        GetChar();
        GetChar();
        Sy = syTerm;
        return;
    }
    if (AsaIdentStart(c)) {
        Ident.clear();
        while (CurChar && AsaIdentChar(CurChar)) {
            Ident += CurChar;
            GetChar();
        }
        // Ident keeps the spelling of the script even when the word is a keyword. ReadPart and
        // GetObjName depend on this to accept keywords as names. Codes below kBaseSymbolCount,
        // such as the 1 of an unknown word, become syIdent.
        const int sy = FindResWord(UpperAscii(Ident));
        Sy = sy >= kBaseSymbolCount ? sy : syIdent;
        return;
    }
    if (c == '[') {
        // a bracketed name is read whole, blanks and all
        Ident.clear();
        GetChar();
        while (CurChar && CurChar != ']') {
            Ident += CurChar;
            GetChar();
        }
        // A name that is still open at the end of the text is reported, and what was read so far
        // is used as the name.
        if (CurChar) GetChar();
        else ErrMsg("Missing: <]>");
        Sy = syIdent;
        return;
    }
    if (c == '|' && CurCh() == '|') {
        GetChar();
        GetChar();
        Sy = syConcat;
        return;
    }
    TCustomParser::DoGetSy();
}

// Turns a double-quoted string into an identifier, so "table" in quotes is a name and not the
// keyword. It also remembers where the last two tokens ended.
void TASAParser::DoAfterGetSy() {
    if (Sy == syString && QuoteChar == '"') {
        Sy = syIdent;
        Ident = ValueText;
    }
    // Both are one-based positions just behind a token. For DROP TABLE x, tokEnd_ is 5 after DROP;
    // after TABLE it is 11 and prevTokEnd_ is 5. ParseText cuts the statements with them.
    prevTokEnd_ = tokEnd_;
    tokEnd_ = Position - 1;
}

void TASAParser::ErrMsg(const std::string& text) {
    // Without a current object the text comes from a script, and the base class reports it. While
    // ParseObjText runs, the message names the object, since a line number alone would not tell
    // which source is meant.
    if (!curObj_) {
        TCustomSQLParser::ErrMsg(text);
        return;
    }
    std::string kind = "Procedure ";
    if (curObj_->KindCode == kcTrigger) kind = "Trigger ";
    else if (curObj_->KindCode == kcView) kind = "View ";
    const std::string msg = kind + curObj_->GetObjName() + ": " + text;
    // AdmitError can refuse the message, and then nothing is shown or recorded.
    if (!AdmitError()) return;
    // The first error is shown directly as well; once MsgManager has an error, further ones just
    // go into its list.
    if (!MsgManager.GetIsErr()) DoErrorMessage(msg + GetScriptInfo());
    MsgManager.AddScriptMsg(msg, ScriptFileName, GetPosX(), PosY, mt_Err);
}

// Looks ahead over blanks without moving the scanner. It tells DEFAULT now() from DEFAULT now, and
// CHECK (...) from CHECK ON COMMIT. A comment in between is not skipped.
bool TASAParser::NextCharIs(char c) const {
    size_t i = static_cast<size_t>(Position - 2);
    while (i < Text.size() && Blank(Text[i])) ++i;
    return i < Text.size() && Text[i] == c;
}

// Leaves the stopping symbol current for EndStatement. With false, semicolons are passed over, as
// a block needs whose inner statements end with them.
void TASAParser::SkipToEnd(bool semicolonStops) {
    while (Sy != syEOF && Sy != syTerm && !(semicolonStops && Sy == sySemicolon)) GetSy();
}

// Notes the start and length of the current token, so it has to be called before GetSy moves on.
// The positions count from the start of the whole text; ParseText converts them to offsets within
// the statement.
void TASAParser::MarkSecret() {
    if (Sy != syEOF && Sy != syTerm) secrets_.emplace_back(SyStart, Position - 1 - SyStart);
}

// ---------------------------------------------------------------- statements

void TASAParser::EndStatement() {
    // Passes one semicolon and one GO, in this order, so "drop table a;" with GO on the next line
    // ends once. Further terminators are skipped by the loop in ParseText.
    if (Sy == sySemicolon) GetSy();
    if (Sy == syTerm) GetSy();
}

// Runs until the end of the text or until TerminateRunning is set. Each pass resets the
// description of the statement, lets a branch fill it, reports it and then passes the terminator.
void TASAParser::ParseText() {
    tokEnd_ = prevTokEnd_ = 1;
    GetSy();
    while (Sy != syEOF && !TerminateRunning) {
        if (Sy == syTerm || Sy == sySemicolon) {
            GetSy();
            continue;
        }
        // Starts at the end of the token before, so comments in front of a statement belong to its
        // text.
        StatementStart = prevTokEnd_;
        aTyp = stStatement;
        aObjName.clear();
        aObjType = dboUnknown;
        aOperation = odbUnknown;
        secrets_.clear();
        // Kept to find out below whether the branch has moved at all.
        const int before = SyStart;
        if (Sy == syIdent) {
            if (IsIdent("USE")) {
                GetSy();
                aObjType = dboDatabase;
                // The database name may be a string or an identifier; both end up in aObjName.
                if (Sy == syString) {
                    aObjName = ValueText;
                    GetSy();
                } else {
                    Obj_Ident(dboDatabase);
                    aObjName = NamePart;
                }
            } else if (IsIdent("INPUT") || IsIdent("PARAMETERS")) {
                SkipToEnd(true);
            } else {
                ErrMsg("Missing/Unknown: DDL-statement " + SyWord);
                // Steps over a single token, so that a known statement word right behind is still
                // recognised.
                GetSy();
            }
        } else if (Sy == kwALTER) {
            aOperation = odbAlter;
            ParseAlter();
        } else if (Sy == kwBEGIN || Sy == kwIF || Sy == kwMESSAGE) {
            // Semicolons inside the block belong to it, so the statement ends at the GO line or at
            // the end of the text.
            SkipToEnd(false);
        } else if (Sy == kwCALL) {
            SkipToEnd(true);
        } else if (Sy == kwCOMMENT) {
            aTyp = stDescription;
            ParseComment();
        } else if (Sy == kwCOMMIT) {
            aTyp = st_Commit;
            GetSy();
            if (Sy == kwWORK || Sy == kwTRAN) GetSy();
        } else if (Sy == kwCONNECT) {
            ParseConnect();
        } else if (Sy == kwCREATE) {
            aOperation = odbCreate;
            ParseCreate();
        } else if (Sy == kwDELETE) {
            aTyp = stDelete;
            aOperation = odbDelete;
            SkipToEnd(true);
        } else if (Sy == kwDROP) {
            aOperation = odbDrop;
            ParseDrop();
        } else if (Sy == kwGRANT) {
            ParseGrant();
        } else if (Sy == kwINSERT) {
            aTyp = stInsert;
            aOperation = odbInsert;
            SkipToEnd(true);
        } else if (Sy == kwSELECT) {
            aTyp = stSelect;
            SkipToEnd(true);
        } else if (Sy == kwSET) {
            aTyp = stSet;
            ParseSet();
        } else if (Sy == kwSETUSER) {
            GetSy();
            if (Sy == kwWITH) {
                GetSy();
                if (Sy == kwOPTIONS) GetSy();
            }
            ReadPart();
        } else if (Sy == kwUPDATE) {
            aTyp = stUpdate;
            aOperation = odbUpdate;
            SkipToEnd(true);
        } else {
            ErrMsg("Missing/Unknown: DDL-statement " + SyWord);
            GetSy();
        }
        if (OnAddStatement) {
            // up to the end of its last token: comments after it belong to the next one
            const int end = Sy == syEOF ? tokEnd_ : prevTokEnd_;
            // At the end of the text no token follows, so the end comes from tokEnd_. Otherwise Sy
            // is already the terminator or the next statement, and the token before it ends this
            // one.
            std::string text = CopyTxt(StatementStart, end - StatementStart);
            std::string secret;
            // a password stays out of the recorded text; the statement keeps it to run
            for (auto it = secrets_.rbegin(); it != secrets_.rend(); ++it) {
                // Goes from the last secret to the first: the mask may differ in length from the
                // password, and replacing from the back leaves the earlier offsets right.
                const int off = it->first - StatementStart;
                if (off < 0 || off + it->second > static_cast<int>(text.size())) continue;
                secret = text.substr(static_cast<size_t>(off), static_cast<size_t>(it->second));
                text.replace(static_cast<size_t>(off), static_cast<size_t>(it->second), kMaskedPassword);
            }
            // Trimming waits until after the masking, because the offsets refer to the untrimmed
            // text.
            TStatement* st = DoAddStatement(Trim(text), aTyp, aObjName, aObjType, aOperation, {});
            // With several passwords no single one could stand for the statement, so it is stored
            // just when there is exactly one.
            if (st && secrets_.size() == 1) st->Password = secret;
        }
        EndStatement();
        // Guards against an endless loop: when a branch and EndStatement have read nothing, one
        // token is passed.
        if (SyStart == before && Sy != syEOF) GetSy();
    }
}

// Chooses by the words after CREATE. aObjType and aTyp are set before the branch parses, and the
// branch adds aObjName where it reads a name.
void TASAParser::ParseCreate() {
    GetSy();
    if (Sy == kwTABLE) {
        aObjType = dboTable;
        ParseTable(false);
    } else if (IsIdent("GLOBAL")) {
        GetSy();
        TestAndGetSy(kwTEMPORARY);
        aObjType = dboTable;
        // The current symbol must still be TABLE, as ParseTable passes that word itself.
        if (TestSy(kwTABLE)) ParseTable(true);
    } else if (Sy == kwUNIQUE || IsIdent("CLUSTERED") || Sy == kwINDEX) {
        bool unique = false, clustered = false;
        // The loop takes both words in either order before INDEX.
        while (Sy == kwUNIQUE || IsIdent("CLUSTERED")) {
            if (Sy == kwUNIQUE) unique = true;
            else clustered = true;
            GetSy();
        }
        aObjType = dboIndex;
        ParseIndex(unique, clustered);
    } else if (IsIdent("FUNCTION")) {
        aObjType = dboFunction;
        // Functions and procedures share the statement type stProcedure; aObjType tells them
        // apart.
        aTyp = stProcedure;
        GetSy();
        ParseProc(nullptr, false, false);
    } else if (Sy == kwPROC) {
        aObjType = dboProcedure;
        aTyp = stProcedure;
        GetSy();
        ParseProc(nullptr, true, false);
    } else if (Sy == kwVIEW) {
        aObjType = dboView;
        ParseView(nullptr);
    } else if (Sy == kwTRIGGER) {
        aObjType = dboTrigger;
        aTyp = stTrigger;
        GetSy();
        ParseTrigger(nullptr);
    } else if (Sy == kwREMOTE) {
        // Reads the name and the optional address of a remote message type to get past them; no
        // object is filed.
        GetSy();
        if (Sy == kwMESSAGE) GetSy();
        if (IsIdent("TYPE")) GetSy();
        ReadPart();
        if (IsIdent("ADDRESS")) {
            GetSy();
            if (Sy == syString) GetSy();
        }
    } else if (IsIdent("DATABASE")) {
        aTyp = stCreateDb;
        SkipToEnd(true);
    } else if (Sy == kwPUBLICATION) {
        aObjType = dboPublication;
        ParsePublication();
    } else if (Sy == kwVARIABLE) {
        GetSy();
        ReadPart();
        // The type is parsed into a throwaway field, which checks the syntax and moves to the end
        // of the statement.
        TFldData scratch(Objs);
        ParseDataType(&scratch);
    } else if (IsIdent("DATATYPE") || IsIdent("DOMAIN")) {
        aObjType = dboDomain;
        StatementCreateDomain();
    } else if (IsIdent("EVENT")) {
        aObjType = dboEvent;
        StatementCreateEvent();
    } else {
        ErrMsg("Unknown CREATE-statement");
        GetSy();
    }
}

// ---------------------------------------------------------------- names

std::string TASAParser::ReadPart() {
    std::string r;
    // A keyword is accepted as a name too, with the spelling of the script, so a table called
    // Order can be read without quotes.
    if (Sy == syIdent || Sy >= kBaseSymbolCount) {
        r = Ident;
        GetSy();
    } else if (Sy == syStar) {
        r = "*";
        GetSy();
    } else if (Sy == syLess) {
        // A placeholder such as <table name> is returned whole, brackets and inner blanks
        // included, and not as separate tokens.
        const int start = SyStart;
        while (Sy != syGreater && Sy != syEOF && Sy != syTerm) GetSy();
        r = Trim(CopyTxt(start, Position - 1 - start));
        if (Sy == syGreater) GetSy();
    } else {
        // Nothing usable was found: the result is empty and the token stays current.
        TestSy(syPoint);
    }
    return r;
}

// Reads a dotted name into OwnerPart, NamePart and ThirdPart. The next call overwrites these
// members, so a caller that reads more names must copy them first.
void TASAParser::Obj_Ident(TDbObject kind, TDbObj* obj) {
    OwnerPart.clear();
    NamePart = ReadPart();
    ThirdPart.clear();
    if (Sy == syPoint) {
        GetSy();
        OwnerPart = NamePart;
        NamePart = ReadPart();
        // These kinds hang on a table. "DBA.orders.ix1" gives owner DBA, name orders and third
        // part ix1; with two parts, "orders.ix1" is shifted to name orders and third part ix1 with
        // no owner. For other kinds two parts are owner and name.
        if (kind == dboTrigger || kind == dboIndex || kind == dboField) {
            if (Sy == syPoint) {
                GetSy();
                ThirdPart = ReadPart();
            } else {
                ThirdPart = NamePart;
                NamePart = OwnerPart;
                OwnerPart.clear();
            }
        }
    }
    if (obj) {
        obj->SetObjName(NamePart);
        // An owner that is not written leaves the object's present owner in place, so the caller
        // can set a default afterwards.
        if (!OwnerPart.empty()) obj->OwnerName = OwnerPart;
    }
}

// Unlike Obj_Ident this hands the parts to the caller's variables and accepts strings as names.
// For DBA.orders the owner is DBA and the name orders.
bool TASAParser::GetObjName(bool defaultOwner, std::string& owner, std::string& name) {
    owner.clear();
    name.clear();
    std::vector<std::string> parts;
    for (;;) {
        if (Sy == syIdent || Sy >= kBaseSymbolCount) parts.push_back(Ident);
        else if (Sy == syString) parts.push_back(ValueText);
        else {
            ErrMsg("Must be: <IDENT>");
            break;
        }
        GetSy();
        if (Sy != syPoint || parts.size() == 3) break;
        GetSy();
    }
    // False means that not even one part was read; owner and name are then empty. A dot with
    // nothing usable behind it is reported, but the parts before it still count.
    if (parts.empty()) return false;
    name = parts.back();
    if (parts.size() > 1) owner = parts.front();
    if (owner.empty() && defaultOwner) owner = "DBA";
    return true;
}

// ---------------------------------------------------------------- tables

void TASAParser::ParseTable(bool temporary) {
    GetSy();
    auto owned = std::make_unique<TTblData>(Objs);
    TTblData* t = owned.get();
    Obj_Ident(dboTable, t);
    if (t->OwnerName.empty()) t->OwnerName = "DBA";
    aObjName = t->GetObjName();
    t->Temporary = temporary;
    // This is the starting value for a temporary table; an ON COMMIT clause further down can
    // change it.
    if (temporary) t->OnCommit = tocDelete;
    // filed before its columns, so that its keys find it
    if (!Objs) return;
    if (!AddObj(std::move(owned))) {
        ErrMsg("Table " + ASAObjFullName(t->OwnerName, aObjName) + " is defined twice");
        t = nullptr;
    }
    // Takes the columns of a repeated definition. They are parsed to reach the end of the
    // statement and then dropped, so the table filed first keeps its own columns.
    TTblData scratch(Objs);
    if (!t) {
        t = &scratch;
        t->SetObjName(aObjName);
        t->OwnerName = OwnerPart.empty() ? "DBA" : OwnerPart;
    }
    if (!TestAndGetSy(syLParent)) return;
    for (;;) {
        // A column starts with a name or a string. A bare keyword such as PRIMARY starts a
        // constraint and takes the other branch.
        if (Sy == syIdent || Sy == syString) {
            // Counted before the column is added, so positions run from 0.
            const int pos = static_cast<int>(t->Columns.size());
            auto f = ParseField(t);
            f->Position = pos;
            t->Columns.push_back(std::move(f));
        } else if (!ParseTableConstraint(t, t->OwnerName, t->GetObjName())) {
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
    // The name behind IN is read to get past it and is not stored.
    if (Sy == kwIN) {
        GetSy();
        ReadPart();
    }
    if (Sy == kwON) {
        GetSy();
        TestAndGetSy(kwCOMMIT);
        if (Sy == kwDELETE) t->OnCommit = tocDelete;
        else if (IsIdent("PRESERVE")) t->OnCommit = tocPreserve;
        else ErrMsg("Must be: DELETE / PRESERVE");
        GetSy();
        if (TestIdent("ROWS")) GetSy();
    }
}

// Returns true when it has used a constraint, false when the tokens do not begin one. The table
// may be null, as in an ALTER TABLE for an unknown table; owner and tblName then describe it.
bool TASAParser::ParseTableConstraint(TTblData* table, const std::string& owner, const std::string& tblName) {
    std::string name;
    if (Sy == kwCONSTRAINT) {
        GetSy();
        name = ReadPart();
    }
    if (Sy == kwPRIMARY) ParsePKey(table, nullptr, owner, tblName, name);
    else if (Sy == kwFOREIGN) ParseFKey(table, owner, tblName, name);
    else if (Sy == kwUNIQUE) ParseUnique(table, nullptr, owner, tblName, name);
    else if (Sy == kwCHECK) ParseCheck(table, owner, tblName, name);
    else {
        // After CONSTRAINT and a name, an unknown kind is reported but still counts as used, so
        // the caller does not take the list for finished.
        if (!name.empty()) ErrMsg("Must be: PRIMARY / FOREIGN / UNIQUE / CHECK");
        return !name.empty();
    }
    return true;
}

// Serves table columns, parameters and result columns. The caller must have checked that the
// current symbol is an identifier or a string. Position stays with the caller.
std::unique_ptr<TFldData> TASAParser::ParseField(TDbObj* owner) {
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(Sy == syString ? ValueText : Ident);
    // A column allows NULL until a NOT NULL clause is read.
    f->Nullable = true;
    // Must be set before ParseFieldDesc: a key written at the column takes the table's owner and
    // name from here.
    f->OwnerObj = owner;
    if (auto* t = dynamic_cast<TTblData*>(owner)) f->TableName = t->GetObjName();
    GetSy();
    ParseDataType(f.get());
    ParseFieldDesc(f.get());
    return f;
}

void TASAParser::ParseDataType(TFldData* f) {
    // For types with an optional length. The type word is current on entry and is passed here.
    // Without brackets the length is 1; varchar(30) puts 30 into both length fields.
    auto length = [&](TDBFieldType type) {
        f->FieldType = type;
        f->CharLength = f->FieldLength = 1;
        GetSy();
        if (Sy == syLParent) {
            GetSy();
            if (TestSy(syInteger)) {
                f->CharLength = f->FieldLength = IntValue;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
    };
    auto plain = [&](TDBFieldType type) {
        f->FieldType = type;
        GetSy();
    };
    // UNSIGNED stands before the type name and is kept as a flag beside the type.
    if (Sy == kwUNSIGNED) {
        f->Unsigned = true;
        GetSy();
    }
    if (Sy == syIdent) {
        TObjs* o = GetObjs();
        const std::string up = UpperAscii(Ident);
        // the extractor's catalogue names read back as their types, unless a domain bears the name
        static const std::pair<const char*, TDBFieldType> kNamed[] = {
            {"DATETIME", iftDateTime}, {"SMALLDATETIME", iftSmallDateTime}, {"MONEY", iftMoney},
            {"SMALLMONEY", iftSmallMoney}, {"TEXT", iftText}, {"NTEXT", iftNText}, {"IMAGE", iftImage},
            {"SYSNAME", iftSysName}, {"SQL_VARIANT", iftSqlVariant}, {"NCHAR", iftNChar}, {"NVARCHAR", iftNVarChar}};
        // A domain of that name wins over the built-in meaning. Without an object collection there
        // are no domains to ask, so the list applies directly.
        if (!o || !o->GetDomain(Ident))
            for (const auto& [name, type] : kNamed)
                if (up == name) {
                    if (type == iftNChar || type == iftNVarChar) length(type);
                    else plain(type);
                    return;
                }
        // Any other name is taken for a domain, whether or not that domain has been read yet.
        f->FieldType = iftDomain;
        f->DomainName = Ident;
        GetSy();
        return;
    }
    if (Sy == kwBINARY) length(iftBinary);
    else if (Sy == kwVARBINARY) length(iftVarBinary);
    else if (Sy == kwCHAR) {
        GetSy();
        // For CHAR VARYING(20), VARYING is the current symbol, and length passes it like a type
        // word. For plain CHAR the scanner already stands behind the word, so the brackets are
        // read here; calling length would skip the opening one.
        if (Sy == kwVARYING) length(iftVarchar);
        else {
            f->FieldType = iftChar;
            f->CharLength = f->FieldLength = 1;
            if (Sy == syLParent) {
                GetSy();
                if (TestSy(syInteger)) {
                    f->CharLength = f->FieldLength = IntValue;
                    GetSy();
                }
                TestAndGetSy(syRParent);
            }
        }
    } else if (Sy == kwVARCHAR) length(iftVarchar);
    else if (Sy == kwBIT) plain(iftBit);
    else if (Sy == kwDATE) plain(iftDate);
    else if (Sy == kwTIME) plain(iftTime);
    else if (Sy == kwTIMESTAMP) plain(iftTimeStamp);
    else if (Sy == kwDEC || Sy == kwNUMERIC) {
        // The type has to be chosen before GetSy replaces the symbol it depends on.
        f->FieldType = Sy == kwDEC ? iftDecimal : iftNumeric;
        GetSy();
        GetNumDec(f->Precision, f->Scale);
    } else if (Sy == kwDOUBLE) {
        plain(iftDouble);
        // DOUBLE and DOUBLE PRECISION are the same type.
        if (Sy == kwPRECISION) GetSy();
    } else if (Sy == kwFLOAT) {
        plain(iftFloat);
        if (Sy == syLParent) {
            GetSy();
            if (TestSy(syInteger)) {
                // The number in FLOAT(24) is kept as the precision, not as a length.
                f->Precision = IntValue;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
    } else if (Sy == kwREAL) plain(iftReal);
    else if (Sy == kwINT) plain(iftInteger);
    else if (Sy == kwBIGINT) plain(iftBigInt);
    else if (Sy == kwSMALLINT) plain(iftSmallInt);
    else if (Sy == kwTINYINT) plain(iftTinyInt);
    else if (Sy == kwUNIQUEIDENTIFIER) plain(iftUniqueIdent);
    else if (Sy == kwLONG) {
        GetSy();
        if (Sy == kwBINARY) f->FieldType = iftLongBinary;
        else if (Sy == kwVARCHAR) f->FieldType = iftLongVarchar;
        GetSy();
    } else {
        ErrMsg("Unknown datatype: " + (Sy == syIdent ? Ident : SyWord));
        // A comma or closing bracket is left in place, so the list around this type can go on with
        // its next entry.
        if (Sy != syEOF && Sy != syTerm && Sy != syRParent && Sy != syComma) GetSy();
    }
}

// Takes the clauses after a type in any order and returns at the first token that begins none of
// them. A later clause overrides an earlier one, so NOT NULL followed by NULL allows NULL.
void TASAParser::ParseFieldDesc(TFldData* f) {
    for (;;) {
        if (Sy == kwCHECK) {
            // GetExpr is called while CHECK is still the current symbol; the GetSy behind it moves
            // on to the next clause.
            f->CheckExpr = GetExpr();
            GetSy();
        } else if (Sy == kwDEFAULT) {
            GetSy();
            f->DefaultValue = GetDefaultValue();
        } else if (Sy == kwNOT) {
            GetSy();
            if (TestAndGetSy(kwNULL)) f->Nullable = false;
        } else if (Sy == kwNULL) {
            f->Nullable = true;
            GetSy();
        } else if (Sy == kwPRIMARY || Sy == kwUNIQUE) {
            auto* t = dynamic_cast<TTblData*>(f->OwnerObj);
            // A field that belongs to a table takes the table's owner for its key. For other
            // holders, such as a procedure or a domain, DBA is used.
            const std::string owner = t ? t->OwnerName : std::string("DBA");
            // The null table tells the key method that the key stands at a single column.
            if (Sy == kwPRIMARY) ParsePKey(nullptr, f, owner, f->TableName, {});
            else ParseUnique(nullptr, f, owner, f->TableName, {});
        } else {
            return;
        }
    }
}

// Returns the default in one uniform spelling, so that two scripts differing in case or spacing of
// special values compare equal. On an unknown value it reports an error, returns an empty text and
// leaves the token unread.
std::string TASAParser::GetDefaultValue() {
    std::string r;
    if (IsIdent("LAST")) {
        // LAST and the word after it form one value and keep their spelling.
        r = Ident;
        GetSy();
        r += " " + Ident;
        GetSy();
    } else if (IsIdent("UTC")) {
        GetSy();
        GetSy();
        r = "utc timestamp";
    } else if (IsIdent("GLOBAL")) {
        const int start = SyStart;
        GetSy();
        GetSy();  // AUTOINCREMENT
        if (Sy == syLParent) {
            while (Sy != syRParent && Sy != syEOF && Sy != syTerm) GetSy();
            // SyStart is the start of the current token and Position - 1 its end, so the closing
            // bracket is included: GLOBAL AUTOINCREMENT (100) becomes global autoincrement (100).
            r = LowerAscii(CopyTxt(start, Position - 1 - start));
            GetSy();
        } else {
            // Without brackets the text runs up to the next token, and Trim removes the blanks in
            // front of that token.
            r = LowerAscii(Trim(CopyTxt(start, SyStart - start)));
        }
    } else if (IsIdent("AUTOINCREMENT")) {
        r = "autoincrement";
        GetSy();
    } else if (Sy == syIdent) {
        r = Ident;
        // The name is still the current symbol, so an opening bracket is looked for in the text
        // behind it. If there is one, the arguments are appended and now(*) stays together.
        if (NextCharIs('(')) r += GetExpr();
        GetSy();
    } else if (Sy == syInteger || Sy == syFloat) {
        r = ValueText;
        GetSy();
    } else if (Sy == syMinus || Sy == syPlus) {
        const bool minus = Sy == syMinus;
        GetSy();
        if (Sy == syInteger || Sy == syFloat) {
            // The sign and the number are two tokens. "- 5" becomes -5, and a plus sign is
            // dropped.
            r = (minus ? "-" : "") + ValueText;
            GetSy();
        } else {
            ErrMsg(std::string("DEFAUT <sign><value> error"));
        }
    } else if (Sy == syString) {
        // ValueText holds the value without its quotes, so they are put back.
        r = QuotedStr(ValueText);
        GetSy();
    } else if (Sy == kwCURRENT) {
        GetSy();
        std::string w = LowerAscii(Ident);
        // These values have three words: CURRENT REMOTE USER becomes current remote user, while
        // CURRENT DATE ends after the second word as current date.
        if (Sy == kwREMOTE || IsIdent("UTC")) {
            GetSy();
            w += " " + LowerAscii(Ident);
        }
        r = "current " + w;
        GetSy();
    } else if (Sy == kwCURRENT_TIMESTAMP || Sy == kwCURRENT_USER) {
        r = LowerAscii(Ident);
        GetSy();
    } else if (Sy == kwNULL) {
        r = "NULL";
        GetSy();
    } else if (Sy == kwTIMESTAMP) {
        r = "timestamp";
        GetSy();
    } else if (Sy == kwUSER) {
        r = "USER";
        GetSy();
    } else {
        ErrMsg("DEFAUT <value> error");
    }
    return r;
}

// ---------------------------------------------------------------- keys and checks

namespace {
// Prepares a constraint with what the four kinds have in common. The caller's holder owns it; the
// returned pointer is just for access. An empty name is kept, as constraints need not be named.
TCtrData* NewCtr(TCustomObjs* objs, TConstraintType type, const std::string& owner, const std::string& table,
                 const std::string& name, std::unique_ptr<TCtrData>& holder) {
    holder = std::make_unique<TCtrData>(objs);
    holder->CtType = type;
    holder->OwnerName = owner.empty() ? std::string("DBA") : owner;
    holder->TblName = table;
    holder->SetObjName(name);
    return holder.get();
}
}  // namespace

// Called with PRIMARY as the current symbol, for a table constraint with table or owner and
// tblName, and for a column clause with field.
void TASAParser::ParsePKey(TTblData* table, TFldData* field, const std::string& owner, const std::string& tblName,
                           const std::string& name) {
    GetSy();
    TestAndGetSy(kwKEY);
    std::unique_ptr<TCtrData> c;
    NewCtr(Objs, ctPKey, table ? table->OwnerName : owner, table ? table->GetObjName() : tblName, name, c);
    if (IsIdent("CLUSTERED")) {
        c->Clustered = true;
        GetSy();
    }
    // A written list decides the columns. Without one, a key at a column consists of that column
    // alone.
    if (Sy == syLParent) IdxFieldsList(&c->Fields, nullptr);
    else if (field) c->Fields.push_back(field->GetObjName());
    // The key is filed beside the table, not inside it; owner and table name are the connection
    // between them.
    AddObj(std::move(c));
}

// Works like ParsePKey, except that no KEY follows the word UNIQUE.
void TASAParser::ParseUnique(TTblData* table, TFldData* field, const std::string& owner, const std::string& tblName,
                             const std::string& name) {
    GetSy();
    std::unique_ptr<TCtrData> c;
    NewCtr(Objs, ctUnique, table ? table->OwnerName : owner, table ? table->GetObjName() : tblName, name, c);
    if (IsIdent("CLUSTERED")) {
        c->Clustered = true;
        GetSy();
    }
    if (Sy == syLParent) IdxFieldsList(&c->Fields, nullptr);
    else if (field) c->Fields.push_back(field->GetObjName());
    AddObj(std::move(c));
}

void TASAParser::ParseFKey(TTblData* table, const std::string& owner, const std::string& tblName,
                           const std::string& name) {
    GetSy();
    std::unique_ptr<TCtrData> c;
    NewCtr(Objs, ctFKey, table ? table->OwnerName : owner, table ? table->GetObjName() : tblName, name, c);
    TestAndGetSy(kwKEY);
    // A name between KEY and the opening bracket is the role of the foreign key, separate from the
    // constraint name passed in.
    if (Sy == syIdent || Sy == syString) {
        c->FKeyRole = Sy == syString ? ValueText : Ident;
        GetSy();
    }
    IdxFieldsList(&c->Fields, nullptr);
    if (TestAndGetSy(kwREFERENCES)) {
        GetObjName(true, c->RefOwner, c->RefTblName);
        // Without a list RefFields stays empty, as the script does not say which columns are
        // meant.
        if (Sy == syLParent) IdxFieldsList(&c->RefFields, nullptr);
    }
    for (;;) {
        if (Sy == kwON) {
            GetSy();
            // Points at the rule the following action belongs to. ON DELETE SET NULL stores
            // udaNull in DeleteRule and leaves UpdateRule alone.
            TUDAction* rule = nullptr;
            if (Sy == kwUPDATE) rule = &c->UpdateRule;
            else if (Sy == kwDELETE) rule = &c->DeleteRule;
            else {
                ErrMsg("Must be: ON UPDATE/ON DELETE");
                GetSy();
                break;
            }
            GetSy();
            // An unknown action is reported and then stored as this value.
            TUDAction a = udaNoAction;
            if (Sy == kwCASCADE) a = udaCascade;
            else if (Sy == kwRESTRICT) a = udaRestrict;
            else if (Sy == kwSET) {
                GetSy();
                if (Sy == kwNULL) a = udaNull;
                else if (Sy == kwDEFAULT) a = udaDefault;
                else ErrMsg("Mest be: SET NULL / SET DEFAULT");
            } else {
                ErrMsg("Unknown/Invalid FK-action");
            }
            *rule = a;
            GetSy();
        } else if (Sy == kwCHECK && !NextCharIs('(')) {
            GetSy();
            TestAndGetSy(kwON);
            TestAndGetSy(kwCOMMIT);
            c->CheckOnCommit = true;
        } else {
            break;
        }
    }
    AddObj(std::move(c));
}

void TASAParser::ParseCheck(TTblData* table, const std::string& owner, const std::string& tblName,
                            const std::string& name) {
    std::unique_ptr<TCtrData> c;
    NewCtr(Objs, ctCheck, table ? table->OwnerName : owner, table ? table->GetObjName() : tblName, name, c);
    // The condition is kept as text. CHECK is still current when GetExpr starts, as for a check at
    // a column.
    c->Body = GetExpr();
    GetSy();
    AddObj(std::move(c));
}

// Reads a bracketed column list into either target or both; each may be null. With two nulls, as
// in ParseGrant, the list is just passed over.
void TASAParser::IdxFieldsList(TStrings* names, TFieldList* objs) {
    if (!TestAndGetSy(syLParent)) return;
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        const std::string n = Sy == syString ? ValueText : Ident;
        GetSy();
        // 0 means that no direction was written, 1 ascending and 2 descending. For (a DESC, b),
        // names receives a and b, and objs gets the sort orders 2 and 0. The direction is lost to
        // callers that ask for names alone.
        int order = 0;
        if (Sy == kwASC) order = 1;
        else if (Sy == kwDESC) order = 2;
        if (order) GetSy();
        if (names) names->push_back(n);
        if (objs) {
            auto f = std::make_unique<TFldData>(Objs);
            f->SetObjName(n);
            f->SortOrder = order;
            objs->push_back(std::move(f));
        }
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
}

void TASAParser::ParseIndex(bool unique, bool clustered) {
    TestAndGetSy(kwINDEX);
    auto x = std::make_unique<TIdxData>(Objs);
    std::string owner, name;
    // No default owner is asked for: an index takes the owner of its table, read after ON.
    GetObjName(false, owner, name);
    x->SetObjName(name);
    aObjName = name;
    x->Unique = unique;
    x->Clustered = clustered;
    if (TestAndGetSy(kwON)) {
        GetObjName(true, x->OwnerName, x->TableName);
        // The plain names serve for comparing and linking, the field objects also hold the sort
        // order.
        IdxFieldsList(&x->Fields, &x->FieldObjs);
    }
    if (Sy == kwIN) {
        GetSy();
        ReadPart();
    }
    // indexes are filed under their table: a second one of that name on one table is reported, not lost quietly
    const std::string table = ASAObjFullName(x->OwnerName, x->TableName);
    // The index is moved away here, so its table name had to be built beforehand. Without an
    // object collection nothing can be filed, and no warning is due.
    if (!AddObj(std::move(x)) && Objs) WrnMsg("Index " + name + " of " + table + " is not kept: the name is taken");
}

// ---------------------------------------------------------------- procedures

std::string TASAParser::ExtractToTerm(int start) {
    // start is one-based like SyStart and tokEnd_. The text from there to the next GO line is
    // returned, or to the end if there is none.
    const size_t from = static_cast<size_t>(start > 0 ? start - 1 : 0);
    size_t end = FindGoLine(Text, from);
    if (end == std::string::npos) end = Text.size();
    // read on to the GO line, so that line numbers stay right
    while (CurChar && static_cast<size_t>(Position - 2) < end) GetChar();
    // Marks the body as the last token, so ParseText ends the recorded statement here. The scanner
    // now stands on GO, and the caller's next GetSy reads it as the terminator. For "AS select 1",
    // a line break and GO, G has index 13 and tokEnd_ becomes 14.
    tokEnd_ = static_cast<int>(end) + 1;
    return Text.substr(from, end - from);
}

// Fills one of three objects: the one given by ParseObjText, an existing one for ALTER, or a new
// one. A new one is filed at the very end, when it is complete; the other two are changed in
// place.
void TASAParser::ParseProc(TPrcData* given, bool isProc, bool isAlter) {
    Obj_Ident(dboProcedure);
    // Copied at once, since the name members are overwritten whenever another dotted name is read.
    const std::string owner = OwnerPart, name = NamePart;
    aObjName = name;
    TPrcData* p = given;
    if (!p && isAlter)
        if (TObjs* o = GetObjs()) p = o->GetProcedure(ASAObjFullName(owner, name));
    std::unique_ptr<TPrcData> created;
    if (!p) {
        created = std::make_unique<TPrcData>(Objs);
        p = created.get();
    }
    p->IsFunction = !isProc;
    p->SetObjName(name);
    if (!owner.empty()) p->OwnerName = owner;
    // These two short forms change neither parameters nor body of an existing procedure.
    if (IsIdent("REPLICATE")) {
        GetSy();
        if (Sy != kwON && Sy != kwOFF) ErrMsg("Must be: ON / OFF");
        GetSy();
    } else if (Sy == kwSET) {
        GetSy();
        if (TestIdent("HIDDEN")) GetSy();
    } else {
        // A new definition replaces the old parameters; without this, ALTER PROCEDURE would append
        // its parameters to those already known.
        if (!created) {
            p->InParams.clear();
            p->OutParams.clear();
        }
        ParseParams(p);
        // the body starts at the token after the header, whatever it is
        std::string body = Trim(ExtractToTerm(SyStart));
        // One closing semicolon is dropped and line ends are unified, so such differences do not
        // make two equal bodies look different.
        if (!body.empty() && body.back() == ';') body.pop_back();
        p->Body = Trim(CRLFText(body));
        // ExtractToTerm stops in front of GO without reading it; this makes it the current symbol
        // for EndStatement.
        GetSy();
    }
    if (created) AddObj(std::move(created));
}

// Reads the parameter list, then RETURNS, then RESULT, each of them optional. The procedure's
// lists must be empty on entry, as entries are appended.
void TASAParser::ParseParams(TPrcData* p) {
    if (Sy == syLParent) {
        GetSy();
        while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
            // A parameter without a direction word counts as IN.
            TParamInOutType dir = ioIn;
            if (Sy == kwIN) dir = ioIn;
            else if (Sy == kwOUT) dir = ioOut;
            else if (Sy == kwINOUT) dir = ioInout;
            if (Sy == kwIN || Sy == kwOUT || Sy == kwINOUT) GetSy();
            if (Sy != syIdent && Sy != syString) {
                ErrMsg("Must be: <IDENT>");
                break;
            }
            auto f = ParseField(p);
            f->ParamType = dir;
            // A default can follow DEFAULT, which ParseField has already handled, or an equals
            // sign as here.
            if (Sy == syEqual) {
                GetSy();
                f->DefaultValue = GetDefaultValue();
            }
            // All declared parameters go into InParams in the order written, also those marked OUT
            // or INOUT; ParamType holds the direction. OutParams is kept for what RETURNS and
            // RESULT describe.
            p->InParams.push_back(std::move(f));
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    if (IsIdent("RETURNS")) {
        GetSy();
        // The return value has a type but no name, which sets it apart from the named columns of
        // RESULT.
        auto f = std::make_unique<TFldData>(Objs);
        f->OwnerObj = p;
        ParseDataType(f.get());
        p->OutParams.push_back(std::move(f));
    }
    if (IsIdent("RESULT")) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            while (Sy == syIdent || Sy == syString) {
                p->OutParams.push_back(ParseField(p));
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
    }
}

// ---------------------------------------------------------------- triggers and views

void TASAParser::ParseTrigger(TTrgData* given) {
    std::unique_ptr<TTrgData> created;
    TTrgData* t = given;
    if (!t) {
        created = std::make_unique<TTrgData>(Objs);
        t = created.get();
    }
    // With dboUnknown a two-part name is read as owner and trigger. dboTrigger would take the
    // first part for a table.
    Obj_Ident(dboUnknown, t);
    aObjName = t->GetObjName();
    std::string body;
    if (Sy == kwON) {
        // Transact-SQL form: ON table FOR events AS body
        t->TriggerForm = 1;
        GetSy();
        Obj_Ident(dboTable);
        // An owner written at the table wins over one written at the trigger; DBA is used when
        // both are missing.
        if (!OwnerPart.empty()) t->OwnerName = OwnerPart;
        if (t->OwnerName.empty()) t->OwnerName = "DBA";
        t->SetOwnName(NamePart);
        TestAndGetSy(kwFOR);
        for (;;) {
            // Each event sets its own bit, so FOR INSERT, UPDATE leaves two bits set and the order
            // of the words does not matter.
            if (Sy == kwINSERT) t->Events |= IudBit(iudInsert);
            else if (Sy == kwUPDATE) t->Events |= IudBit(iudUpdate);
            else if (Sy == kwDELETE) t->Events |= IudBit(iudDelete);
            else {
                ErrMsg("Must be: INSERT / UPDATE / DELETE");
                break;
            }
            GetSy();
            if (Sy != syComma) break;
            GetSy();
        }
        // AS is still the current symbol, so its end is where the body begins. Starting there
        // keeps comments that stand between AS and the first statement.
        if (TestSy(kwAS)) body = Trim(ExtractToTerm(tokEnd_));
    } else {
        if (IsIdent("BEFORE")) t->Timing = baBefore;
        else if (IsIdent("AFTER")) t->Timing = baAfter;
        else if (IsIdent("RESOLVE")) t->Timing = baResolve;
        else ErrMsg("Must be: BEFORE / AFTER / RESOLVE");
        GetSy();
        // Collects the events, separated by commas. UPDATE can bring its own column list, which
        // uses the same separator.
        for (;;) {
            if (Sy == kwDELETE) {
                t->Events |= IudBit(iudDelete);
                GetSy();
            } else if (Sy == kwINSERT) {
                t->Events |= IudBit(iudInsert);
                GetSy();
            } else if (Sy == kwUPDATE) {
                t->Events |= IudBit(iudUpdate);
                GetSy();
                if (Sy == kwOF) {
                    GetSy();
                    t->UpdateColumns.clear();
                    for (;;) {
                        t->UpdateColumns.push_back(Sy == syString ? ValueText : Ident);
                        GetSy();
                        // a "," followed by an event word ends the column list
                        if (Sy != syComma) break;
                        GetSy();
                        if (Sy == kwINSERT || Sy == kwDELETE || Sy == kwUPDATE) break;
                    }
                    // In UPDATE OF price, qty, DELETE the inner loop has already passed the comma
                    // before DELETE. The outer loop therefore goes on directly, without looking
                    // for another comma.
                    if (Sy == kwINSERT || Sy == kwDELETE || Sy == kwUPDATE) continue;
                }
            } else {
                ErrMsg("Must be: INSERT / UPDATE / DELETE");
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        if (Sy == kwORDER) {
            GetSy();
            if (TestSy(syInteger)) {
                t->Order = IntValue;
                GetSy();
            }
        }
        if (TestAndGetSy(kwON)) {
            std::string owner, table;
            GetObjName(true, owner, table);
            // GetObjName supplies DBA when no owner is written at the table, and this replaces an
            // owner read with the trigger name.
            t->OwnerName = owner;
            t->SetOwnName(table);
        }
        if (IsIdent("REFERENCING")) {
            GetSy();
            // The three names can come in any order, each at most as often as written; the first
            // other token ends the clause.
            for (;;) {
                std::string* target = nullptr;
                if (IsIdent("OLD")) target = &t->OldName;
                else if (IsIdent("NEW")) target = &t->NewName;
                else if (Sy == kwREMOTE) target = &t->RemoteName;
                else break;
                GetSy();
                TestAndGetSy(kwAS);
                *target = ReadPart();
            }
        }
        if (Sy == kwFOR) {
            GetSy();
            if (TestIdent("EACH")) GetSy();
            if (IsIdent("ROW")) t->ForEachRow = true;
            else if (IsIdent("STATEMENT")) t->ForEachStatement = true;
            else ErrMsg("Must be: FOR EACH ROW / FOR EACH STATEMENT");
            GetSy();
        }
        // Everything from the current token on is body, so a WHEN condition in front of BEGIN is
        // part of it.
        body = Trim(ExtractToTerm(SyStart));
    }
    // The closing semicolon is a terminator and not part of the body; the second Trim removes
    // blanks that stood before it.
    if (!body.empty() && body.back() == ';') body = Trim(body.substr(0, body.size() - 1));
    t->Body = body;
    GetSy();
    if (created) AddObj(std::move(created));
}

// Fills the given view or a new one, which is filed at the end. VIEW must be the current symbol.
void TASAParser::ParseView(TViwData* given) {
    TestAndGetSy(kwVIEW);
    std::unique_ptr<TViwData> created;
    TViwData* v = given;
    if (!v) {
        created = std::make_unique<TViwData>(Objs);
        v = created.get();
    }
    Obj_Ident(dboView, v);
    if (v->OwnerName.empty()) v->OwnerName = "DBA";
    aObjName = v->GetObjName();
    if (Sy == syLParent) {
        TStrings names;
        IdxFieldsList(&names, nullptr);
        // Old columns are replaced just when the text has a list of its own; without a list they
        // stay as they were.
        v->Columns.clear();
        for (const auto& n : names) {
            auto f = std::make_unique<TFldData>(Objs);
            f->SetObjName(n);
            f->OwnerObj = v;
            f->TableName = v->GetObjName();
            v->Columns.push_back(std::move(f));
        }
    }
    // The query starts right behind AS, which is still current, so leading comments are kept.
    if (TestSy(kwAS)) v->Body = Trim(ExtractToTerm(tokEnd_));
    GetSy();
    if (created) AddObj(std::move(created));
}

// ---------------------------------------------------------------- domains, events, publications

void TASAParser::StatementCreateDomain() {
    // AS is accepted before the name as well as after it.
    GetSy();
    if (Sy == kwAS) GetSy();
    auto d = std::make_unique<TDmnData>(Objs);
    Obj_Ident(dboDomain, d.get());
    aObjName = d->GetObjName();
    if (Sy == kwAS) GetSy();
    // The type, the default, the check and the NULL rule of a domain are held in a field, so the
    // methods for columns can read them unchanged.
    if (!d->TypeField) d->TypeField = std::make_unique<TFldData>(Objs);
    d->TypeField->OwnerObj = d.get();
    d->TypeField->Nullable = true;
    ParseDataType(d->TypeField.get());
    ParseFieldDesc(d->TypeField.get());
    AddObj(std::move(d));
}

// The clauses are expected in this order: TYPE, WHERE, SCHEDULE, ENABLE or DISABLE, AT, HANDLER.
// Each can be missing, but one that is out of order is not recognised.
void TASAParser::StatementCreateEvent() {
    GetSy();
    auto e = std::make_unique<TEvtData>(Objs);
    Obj_Ident(dboEvent);
    // The owner part of the name is not stored; StatementAlterEvent likewise looks an event up by
    // its name alone.
    e->SetObjName(NamePart);
    aObjName = NamePart;
    if (IsIdent("TYPE")) {
        GetSy();
        e->EventType = ReadPart();
    }
    if (IsIdent("WHERE")) {
        GetSy();
        const int start = SyStart;
        while (Sy != syEOF && Sy != syTerm && !IsIdent("SCHEDULE") && !IsIdent("ENABLE") && !IsIdent("DISABLE") &&
               !IsIdent("AT") && !IsIdent("HANDLER"))
            GetSy();
        // The condition is copied as written, from its first token up to the word that starts the
        // next clause.
        e->Condition = Trim(CopyTxt(start, SyStart - start));
    }
    if (IsIdent("SCHEDULE")) {
        do {
            // Passes SCHEDULE in the first round and the comma in later ones. The next line then
            // also accepts a repeated SCHEDULE after the comma.
            GetSy();
            if (IsIdent("SCHEDULE")) GetSy();
            EventScheduleSpec(e.get());
        } while (Sy == syComma);
    }
    if (IsIdent("ENABLE") || IsIdent("DISABLE")) {
        e->Enabled = IsIdent("ENABLE");
        GetSy();
    }
    if (IsIdent("AT")) {
        GetSy();
        if (!IsIdent("CONSOLIDATED") && Sy != kwREMOTE && Sy != kwALL)
            ErrMsg("Must be: CONSOLIDATED / REMOTE / ALL");
        e->Location = Ident;
        GetSy();
    }
    if (IsIdent("HANDLER")) {
        GetSy();
        // The handler is the last clause, because its text runs up to the GO line.
        e->Body = Trim(CRLFText(ExtractToTerm(SyStart)));
        GetSy();
    }
    AddObj(std::move(e));
}

// Appends one schedule to the event and fills it: an optional name, the start, then EVERY, ON and
// START DATE where present.
void TASAParser::EventScheduleSpec(TEvtData* e) {
    TEvtSdlData* s = e->AddSchedule();
    // START and BETWEEN are keywords, so a plain identifier here can be a name. EVERY is no
    // keyword and has to be excluded.
    if (Sy == syIdent && !IsIdent("EVERY")) {
        s->SchedName = Ident;
        GetSy();
    }
    if (Sy == kwSTART && !IsIdent("DATE")) {
        GetSy();
        if (Sy == kwTIME) {
            GetSy();
            if (TestSy(syString)) {
                s->StartTime = ValueText;
                GetSy();
            }
        } else if (Sy == kwDATE) {
            GetSy();
            if (TestSy(syString)) {
                s->StartDate = ValueText;
                GetSy();
            }
        } else {
            ErrMsg("Must be: START TIME / BETWEEN");
        }
    } else if (Sy == kwBETWEEN) {
        GetSy();
        if (TestSy(syString)) {
            s->StartTime = ValueText;
            GetSy();
        }
        TestAndGetSy(kwAND);
        if (TestSy(syString)) {
            s->EndTime = ValueText;
            GetSy();
        }
    } else {
        ErrMsg("Must be: START TIME / BETWEEN");
    }
    if (IsIdent("EVERY")) {
        GetSy();
        // The number is read before its unit, so it waits here until the unit shows which field it
        // belongs to. EVERY 2 HOURS sets EveryHours to 2.
        const int n = TestSy(syInteger) ? IntValue : 0;
        GetSy();
        if (IsIdent("HOURS") || IsIdent("HOUR")) s->EveryHours = n;
        else if (IsIdent("MINUTES") || IsIdent("MINUTE")) s->EveryMinutes = n;
        else if (IsIdent("SECONDS") || IsIdent("SECOND")) s->EverySeconds = n;
        else ErrMsg("Must be: HOURS / MINUTES / SECONDS");
        GetSy();
    }
    if (Sy == kwON) {
        GetSy();
        if (TestAndGetSy(syLParent)) {
            while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
                // Days 1 to 31 use bits 0 to 30, and 0 uses the top bit. ON (1, 15, 0) gives
                // 0x80004001. The range test keeps the shift below 32; commas and other tokens are
                // passed over.
                if (Sy == syInteger && IntValue >= 0 && IntValue <= 31)
                    s->Days |= IntValue == 0 ? 0x80000000u : (1u << (IntValue - 1));
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
    }
    if (Sy == kwSTART) {
        GetSy();
        if (TestSy(kwDATE)) GetSy();
        if (TestSy(syString)) {
            s->StartDate = ValueText;
            GetSy();
        }
    }
}

void TASAParser::StatementAlterEvent() {
    GetSy();
    Obj_Ident(dboEvent);
    aObjName = NamePart;
    TObjs* o = GetObjs();
    TEvtData* e = o ? o->GetEvent(NamePart) : nullptr;
    // Takes the changes when the event is unknown, so the statement is still read to its end.
    TEvtData scratch(Objs);
    if (!e) e = &scratch;
    for (;;) {
        if (Sy == kwDELETE) {
            GetSy();
            if (IsIdent("TYPE")) e->EventType.clear();
            else if (IsIdent("HANDLER")) e->Body.clear();
            else ErrMsg("Must be: TYPE / HANDLER");
            GetSy();
        } else if (IsIdent("TYPE")) {
            GetSy();
            ReadPart();
        } else if (Sy == kwADD) {
            GetSy();
            if (TestIdent("SCHEDULE")) GetSy();
            EventScheduleSpec(e);
        } else {
            break;
        }
    }
}

// Builds a publication from its list of articles. It is filed after the closing bracket, so the
// articles are complete by then.
void TASAParser::ParsePublication() {
    GetSy();
    auto p = std::make_unique<TPblData>(Objs);
    Obj_Ident(dboPublication, p.get());
    if (p->OwnerName.empty()) p->OwnerName = "DBA";
    aObjName = p->GetObjName();
    if (Sy != syLParent) return;  // no articles: nothing is recorded
    GetSy();
    while (Sy == kwTABLE) {
        GetSy();
        std::string owner, table;
        GetObjName(true, owner, table);
        TPblArtData* a = p->AddArticle(owner, table);
        // Without a column list Columns stays empty.
        if (Sy == syLParent) IdxFieldsList(&a->Columns, nullptr);
        // WHERE and SUBSCRIBE BY are kept as written
        int depth = 0;
        const int start = SyStart;
        // Commas and closing brackets end the article just outside inner brackets. In WHERE f(a,
        // b) > 0 the comma lies at depth 1 and stays part of the condition.
        while (Sy != syEOF && Sy != syTerm && !(depth == 0 && (Sy == syComma || Sy == syRParent))) {
            if (Sy == syLParent) ++depth;
            if (Sy == syRParent) --depth;
            GetSy();
        }
        const std::string rest = Trim(CopyTxt(start, SyStart - start));
        if (!rest.empty()) {
            // The keywords are searched in a capital copy, but the parts are cut from the
            // original. That works because UpperAscii keeps the length.
            const std::string up = UpperAscii(rest);
            const size_t sub = up.find("SUBSCRIBE BY");
            // 5 is the length of WHERE and 12 that of SUBSCRIBE BY. For "WHERE qty > 0 SUBSCRIBE
            // BY region" the second word group starts at 14, which gives "qty > 0" and "region".
            if (up.rfind("WHERE", 0) == 0) a->WhereExpr = Trim(rest.substr(5, sub == std::string::npos ? std::string::npos : sub - 5));
            if (sub != std::string::npos) a->SubscribeByExpr = Trim(rest.substr(sub + 12));
        }
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
    AddObj(std::move(p));
}

// ---------------------------------------------------------------- ALTER, DROP, GRANT, COMMENT, SET, CONNECT

void TASAParser::ParseAlter() {
    GetSy();
    if (Sy == kwTABLE) {
        aObjType = dboTable;
        GetSy();
        std::string owner, name;
        GetObjName(true, owner, name);
        aObjName = name;
        TObjs* o = GetObjs();
        TTblData* t = o ? o->GetTable(ASAObjFullName(owner, name)) : nullptr;
        if (Sy == kwADD) {
            GetSy();
            if (Sy == syIdent || Sy == syString) {
                // a new column
                TTblData scratch(Objs);
                TTblData* into = t ? t : &scratch;
                // A column added later takes the next free position at the end of the table.
                const int pos = static_cast<int>(into->Columns.size());
                auto f = ParseField(into);
                f->Position = pos;
                into->Columns.push_back(std::move(f));
            } else if (!ParseTableConstraint(t, owner, name)) {
                // ADD followed by anything else changes nothing here
            }
        } else if (Sy == kwDROP) {
            GetSy();
            if (Sy == kwPRIMARY) {
                GetSy();
                TestAndGetSy(kwKEY);
            } else if (Sy == kwFOREIGN) {
                GetSy();
                TestAndGetSy(kwKEY);
                // The foreign key is named by its role here, and that name is optional to the
                // reader.
                if (Sy == syIdent || Sy == syString) GetSy();
            } else if (Sy == kwCONSTRAINT) {
                GetSy();
                ReadPart();
            } else {
                ReadPart();
            }
        } else if (Sy == kwMODIFY) {
            GetSy();
            // The name is copied before GetSy replaces it.
            const std::string col = Sy == syString ? ValueText : Ident;
            GetSy();
            TFldData* f = nullptr;
            if (t)
                for (auto& c : t->Columns)
                    if (SameText(c->GetObjName(), col)) f = c.get();
            TFldData scratch(Objs);
            // Stands in for an unknown table or column, so type and clauses can still be parsed.
            if (!f) {
                scratch.SetObjName(col);
                scratch.TableName = name;
                f = &scratch;
            }
            // a type written before the clauses changes it too
            if (Sy != kwNOT && Sy != kwNULL && Sy != kwDEFAULT && Sy != kwCHECK && Sy != kwPRIMARY &&
                Sy != kwUNIQUE && Sy != syTerm && Sy != syEOF && Sy != sySemicolon)
                ParseDataType(f);
            // Clauses that are not written leave the column's settings as they are, since the
            // existing field is changed and not replaced.
            ParseFieldDesc(f);
        } else {
            ErrMsg("Unknown ALTER TABLE statement");
            GetSy();
        }
    } else if (Sy == kwPROC || IsIdent("FUNCTION")) {
        // Noted before GetSy moves on, because the choice depends on the current word.
        const bool isProc = Sy == kwPROC;
        aObjType = isProc ? dboProcedure : dboFunction;
        aTyp = stProcedure;
        GetSy();
        // The last argument makes ParseProc look for the existing procedure and change it in
        // place.
        ParseProc(nullptr, isProc, true);
    } else if (IsIdent("EVENT")) {
        aObjType = dboEvent;
        StatementAlterEvent();
    } else {
        ErrMsg("Unknown ALTER-statement");
        GetSy();
    }
}

void TASAParser::ParseDrop() {
    GetSy();
    if (Sy == kwINDEX || Sy == kwPROC || Sy == kwTABLE || Sy == kwTRIGGER || Sy == kwVARIABLE || Sy == kwVIEW ||
        Sy == kwPUBLICATION || Sy == kwDBSPACE || IsIdent("FUNCTION") || IsIdent("DATATYPE") || IsIdent("DOMAIN") ||
        IsIdent("EVENT")) {
        // The kind matters for splitting a dotted name: an index or a trigger can be written with
        // its table, as in DBA.orders.ix1, and other objects cannot.
        const TDbObject kind = Sy == kwINDEX ? dboIndex : Sy == kwTRIGGER ? dboTrigger : dboUnknown;
        GetSy();
        Obj_Ident(kind);
    } else {
        ErrMsg("Unknown DROP statement: " + (Sy == syIdent ? Ident : SyWord));
        GetSy();
    }
}

// Has three groups: CONNECT with passwords, authorities that are read but not stored, and
// privileges on an object, which are added to that object.
void TASAParser::ParseGrant() {
    GetSy();
    if (Sy == kwCONNECT) {
        GetSy();
        TestAndGetSy(kwTO);
        while (Sy == syIdent || Sy == syString || Sy == syComma) GetSy();
        if (Sy == kwIDENTIFIED) {
            GetSy();
            TestAndGetSy(kwBY);
            // ENCRYPTED itself is passed before the marking starts, so it stays readable in the
            // recorded text.
            if (Sy == kwENCRYPTED) GetSy();
            while (Sy != syEOF && Sy != syTerm && Sy != sySemicolon) {
                // Each token between the commas is masked. With several users there are several
                // secrets, and ParseText then stores none of them with the statement.
                if (Sy != syComma) MarkSecret();
                GetSy();
            }
        }
        return;
    }
    if (Sy == kwGROUP || Sy == kwREMOTE || Sy == kwRESOURCE || Sy == kwMEMBERSHIP || IsIdent("DBA") ||
        IsIdent("SCHEDULE")) {
        while (Sy != kwTO && Sy != syEOF && Sy != syTerm && Sy != sySemicolon) GetSy();
        if (TestAndGetSy(kwTO)) SkipToEnd(true);
        return;
    }
    if (Sy == kwALL) {
        SkipToEnd(true);
        return;
    }
    // A word that begins no privilege is refused before the loop, so that the loop can simply end
    // at the first other token.
    if (Sy != kwALTER && Sy != kwDELETE && Sy != kwEXECUTE && Sy != kwINSERT && Sy != kwREFERENCES &&
        Sy != kwSELECT && Sy != kwUPDATE) {
        ErrMsg("Unknown GRANT-statement");
        GetSy();
        return;
    }
    // One bit per privilege: GRANT SELECT, UPDATE sets two. A column list behind a privilege is
    // passed over, so the bit stands for the object as a whole.
    TGrantPrivilegeSet privileges = 0;
    for (;;) {
        if (Sy == kwALL) privileges |= GntBit(gntAll);
        else if (Sy == kwALTER) privileges |= GntBit(gntAlter);
        else if (Sy == kwDELETE) privileges |= GntBit(gntDelete);
        else if (Sy == kwEXECUTE) privileges |= GntBit(gntExecute);
        else if (Sy == kwINSERT) privileges |= GntBit(gntInsert);
        else if (Sy == kwREFERENCES) privileges |= GntBit(gntReferences);
        else if (Sy == kwSELECT) privileges |= GntBit(gntSelect);
        else if (Sy == kwUPDATE) privileges |= GntBit(gntUpdate);
        else break;
        GetSy();
        if (Sy == syLParent) IdxFieldsList(nullptr, nullptr);
        if (Sy != syComma) break;
        GetSy();
    }
    if (!TestAndGetSy(kwON)) return;
    std::string owner, name;
    GetObjName(true, owner, name);
    aObjName = name;
    if (TObjs* o = GetObjs()) {
        // grants add up: a later GRANT keeps what an earlier one gave
        const std::string key = ASAObjFullName(owner, name);
        // The name alone does not say what kind of object it is, so the three collections are
        // asked in turn and each match receives the bits.
        for (TDbObj* x : {static_cast<TDbObj*>(o->GetTable(key)), static_cast<TDbObj*>(o->GetProcedure(key)),
                          static_cast<TDbObj*>(o->GetView(key))})
            if (x) x->Privileges |= privileges;
    }
    if (TestAndGetSy(kwTO)) {
        // The names of the grantees are read to get past them and are not stored.
        ReadPart();
        while (Sy == syComma) {
            GetSy();
            ReadPart();
        }
    }
    if (Sy == kwWITH) {
        GetSy();
        if (Sy == kwGRANT) GetSy();
        TestAndGetSy(kwOPTION);
    }
    if (Sy == kwFROM) {
        GetSy();
        ReadPart();
    }
}

// Finds the object that is described, then stores the text in its Description. When the object is
// unknown, target stays null and the statement is still read to its end.
void TASAParser::ParseComment() {
    GetSy();
    bool preserve = false;
    if (Sy == kwTO) {
        GetSy();
        if (TestIdent("PRESERVE")) GetSy();
        if (TestIdent("FORMAT")) GetSy();
        // COMMENT TO PRESERVE FORMAT has its text in braces and not in quotes, so it is read in
        // another way below.
        preserve = true;
    }
    TestAndGetSy(kwON);
    TObjs* o = GetObjs();
    TDbObj* target = nullptr;
    if (Sy == kwUSER || IsIdent("EVENT")) {
        GetSy();
        ReadPart();
    } else if (IsIdent("COLUMN")) {
        GetSy();
        // With dboField, orders.price is table and column: NamePart holds the table and ThirdPart
        // the column.
        Obj_Ident(dboField);
        if (TTblData* t = o ? o->GetTable(ASAObjFullName(OwnerPart, NamePart)) : nullptr)
            for (auto& c : t->Columns)
                if (SameText(c->GetObjName(), ThirdPart)) target = c.get();
    } else if (Sy == kwTABLE || Sy == kwPROC || Sy == kwVIEW) {
        // Kept because reading the name replaces the current symbol.
        const int kind = Sy;
        GetSy();
        Obj_Ident(dboUnknown);
        const std::string key = ASAObjFullName(OwnerPart, NamePart);
        aObjName = NamePart;
        if (o) {
            if (kind == kwTABLE) target = o->GetTable(key);
            else if (kind == kwPROC) target = o->GetProcedure(key);
            else target = o->GetView(key);
        }
    } else if (Sy == kwTRIGGER) {
        GetSy();
        Obj_Ident(dboTrigger);
        aObjName = ThirdPart;
        // Triggers are looked up by owner and trigger name, without the table: DBA.orders.trg1
        // leads to DBA.trg1.
        if (o) target = o->GetTrigger(ASAObjFullName(OwnerPart, ThirdPart));
    } else {
        ErrMsg("Invalid/Unknown COMMENT-statement");
    }
    // The test leaves IS current. The braced form needs that, as its text must be read by
    // characters before the scanner makes tokens of it.
    if (!TestSy(kwIS)) return;
    if (preserve) {
        // the braced text is read as it stands, up to its "}"
        while (CurChar && Blank(CurChar)) GetChar();
        if (CurChar == '{') {
            while (CurChar && CurChar != '}') GetChar();
            if (CurChar) GetChar();
        }
        GetSy();
        return;
    }
    GetSy();
    if (Sy == syString) {
        if (target) target->Description = ValueText;
        GetSy();
    } else if (Sy == kwNULL) {
        // IS NULL removes a description given earlier.
        if (target) target->Description.clear();
        GetSy();
    } else {
        TestSy(syString);
    }
}

// Of all options two are kept in the database settings, STATISTICS and DATE_ORDER; other SET
// statements are passed over.
void TASAParser::ParseSet() {
    GetSy();
    if (Sy == kwTEMPORARY) GetSy();
    if (Sy != kwOPTION) {
        SkipToEnd(true);
        return;
    }
    GetSy();
    std::string owner, name;
    // The owner is read apart from the option, so SET OPTION PUBLIC.DATE_ORDER = 'YMD' is
    // recognised by DATE_ORDER and stores YMD.
    GetObjName(false, owner, name);
    const std::string up = UpperAscii(name);
    if (Sy == syEqual) GetSy();
    // Without an object collection there is no place for the settings; the statement is then just
    // read.
    TASADatabaseOptions* d = Objs ? ASAOptions(Objs->ServerOptions).DatabaseOptions.get() : nullptr;
    if (up == "STATISTICS" && Sy == syInteger) {
        if (d) d->Statistics = IntValue;
        GetSy();
    } else if (up == "DATE_ORDER" && Sy == syString) {
        if (d) d->DateOrder = ValueText;
        GetSy();
    }
    // Covers options that are not stored and whatever is left behind a stored value.
    SkipToEnd(true);
}

// Reads the statement to its end with the single aim of marking the password behind IDENTIFIED BY.
void TASAParser::ParseConnect() {
    GetSy();
    while (Sy != syEOF && Sy != syTerm && Sy != sySemicolon) {
        if (Sy == kwIDENTIFIED) {
            GetSy();
            TestAndGetSy(kwBY);
            MarkSecret();
        }
        // Passes the password after it was marked; marking afterwards would hide the next token
        // instead.
        GetSy();
    }
}

// ---------------------------------------------------------------- catalogue texts and links

void TASAParser::ParseObjText(TDbObj* obj) {
    if (!obj || obj->Source.empty()) return;
    // From here to its reset below, ErrMsg names this object in its messages.
    curObj_ = obj;
    // the catalogue's owner stands: the object is filed under it
    const std::string owner = obj->OwnerName;
    SetTermStr("\r\nGO");
    AssignTxt(obj->Source);
    LineCount = static_cast<int>(SplitLines(obj->Source).size());
    // The scanner was used for another text before, so its marks must go back to the start of this
    // one.
    StatementStart = 1;
    tokEnd_ = prevTokEnd_ = 1;
    Guarded([&] {
        GetSy();
        if (auto* p = dynamic_cast<TPrcData*>(obj)) {
            TestAndGetSy(kwCREATE);
            bool isProc = true;
            if (Sy == kwPROC) isProc = true;
            else if (IsIdent("FUNCTION")) isProc = false;
            else ErrMsg("Must be: PROCEDURE / FUNCTION");
            GetSy();
            // Cleared here as well, because ParseProc leaves the parameters alone in its two short
            // forms.
            p->InParams.clear();
            p->OutParams.clear();
            ParseProc(p, isProc, false);
        } else if (auto* t = dynamic_cast<TTrgData*>(obj)) {
            TestAndGetSy(kwCREATE);
            TestAndGetSy(kwTRIGGER);
            ParseTrigger(t);
            // The text may name another owner than the catalogue. The table was then looked for
            // under the wrong owner, so the link is dropped and the table name set again under the
            // right one.
            if (!owner.empty() && t->OwnerName != owner) {
                t->OwnerName = owner;
                t->OwnObj = nullptr;
                t->SetOwnName(t->OwnName);
            }
        } else if (auto* v = dynamic_cast<TViwData*>(obj)) {
            TestAndGetSy(kwCREATE);
            ParseView(v);
        }
    });
    // Puts back the owner for the other kinds too, since their parse methods take over an owner
    // written in the text.
    if (!owner.empty()) obj->OwnerName = owner;
    curObj_ = nullptr;
    Text.clear();
}

// Records which object depends on which, by looking up names. A table that was not loaded is
// skipped without a message, so running this before loading has finished would lose links.
void TASAParser::Link_Depend() {
    TObjs* o = GetObjs();
    if (!o) return;
    for (const auto& e : o->Publications) {
        auto* p = static_cast<TPblData*>(e.obj.get());
        for (const auto& a : p->Articles)
            if (TTblData* t = o->GetTable(ASAObjFullName(a->TblOwner, a->TblName))) {
                // An empty column name links to the table as a whole; the loop behind it adds one
                // link per column.
                LinkDepend(p, t, "");
                for (const auto& c : a->Columns) LinkDepend(p, t, c);
            }
    }
    // Puts the collected grants in order before the remaining links are made.
    o->SortGrants();
    for (const auto& e : o->Indices) {
        auto* idx = static_cast<TIdxData*>(e.obj.get());
        if (TTblData* t = o->GetTable(ASAObjFullName(idx->OwnerName, idx->TableName))) {
            LinkDepend(idx, t, "");
            for (const auto& c : idx->Fields) LinkDepend(idx, t, c);
        }
    }
    // A constraint depends on its own table and, for a foreign key, also on the table it refers
    // to, each with the columns concerned.
    for (const auto& e : o->Constraints) {
        auto* c = static_cast<TCtrData*>(e.obj.get());
        if (TTblData* t = o->GetTable(ASAObjFullName(c->OwnerName, c->TblName))) {
            LinkDepend(c, t, "");
            for (const auto& f : c->Fields) LinkDepend(c, t, f);
        }
        if (!c->RefTblName.empty())
            if (TTblData* r = o->GetTable(ASAObjFullName(c->RefOwner, c->RefTblName))) {
                LinkDepend(c, r, "");
                for (const auto& f : c->RefFields) LinkDepend(c, r, f);
            }
    }
    // Needs a pass of its own: a foreign key also depends on the primary or unique key it points
    // at, and that key can stand anywhere in the list.
    for (const auto& e : o->Constraints) {
        auto* fk = static_cast<TCtrData*>(e.obj.get());
        if (fk->CtType != ctFKey) continue;
        for (const auto& k : o->Constraints) {
            auto* key = static_cast<TCtrData*>(k.obj.get());
            // Table and owner are compared without regard to case, and ASAObjFullName with an
            // empty name makes a missing owner equal to DBA. The column lists must match exactly,
            // in order and spelling: (a, b) does not match (b, a).
            if ((key->CtType == ctPKey || key->CtType == ctUnique) && SameText(key->TblName, fk->RefTblName) &&
                SameText(ASAObjFullName(key->OwnerName, ""), ASAObjFullName(fk->RefOwner, "")) &&
                key->Fields == fk->RefFields) {
                LinkDepend(fk, key, "");
                // The first matching key is enough; a second one on the same columns gets no link.
                break;
            }
        }
    }
}

}  // namespace qx::dbc
