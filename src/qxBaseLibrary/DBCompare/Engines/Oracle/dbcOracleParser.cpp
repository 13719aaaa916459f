/*
 * Turns Oracle SQL and SQL*Plus scripts, and the DDL texts of single catalog objects, into the
 * comparer's object model. Characters become tokens in DoGetSy, ParseText picks a reader by the
 * first word of a statement, and that reader fills a new object and hands it to Objs, or fills the
 * object it was given. The readers share one current token, Sy with Ident, and leave it on the
 * first token they do not use, which ParseText expects to be a terminator. ParseObjText runs the
 * same readers over the stored source of one object. Link_Depend comes last, because it looks
 * types up by name in the finished model.
 */
#include "dbcOracleParser.h"

#include <cctype>
#include <functional>

#include "dbcCompObj.h"
#include "dbcComp_Rol.h"

#include "dbcParser.h"
#include "dbcTypes.h"

namespace qx::dbc {

namespace {
// The order is part of the token codes: entry i is the token kBaseSymbolCount + i, and the kw
// constants further down repeat these positions as numbers. Moving or inserting a word shifts the
// code of each word after it. START stands before SELECT, at 84 and 85, so the list is not
// strictly alphabetical.
const char* const kResWords[] = {
    "ACCESS", "ADD", "ALL", "ALTER", "AND", "ANY", "ARRAYLEN", "AS", "ASC", "AUDIT", "BETWEEN", "BY", "CHAR",
    "CHECK", "CLUSTER", "COLUMN", "COMMENT", "COMPRESS", "CONNECT", "CREATE", "CURRENT", "DATE", "DECIMAL",
    "DEFAULT", "DELETE", "DESC", "DISTINCT", "DROP", "ELSE", "EXCLUSIVE", "EXISTS", "FILE", "FLOAT", "FOR", "FROM",
    "GRANT", "GROUP", "HAVING", "IDENTIFIER", "IMMEDIATE", "IN", "INCREMENT", "INDEX", "INITIAL", "INSERT",
    "INTEGER", "INTERSECT", "INTO", "IS", "LEVEL", "LIKE", "LOCK", "LONG", "MAXEXTENTS", "MINUS", "MODE", "MODIFY",
    "NOAUDIT", "NOCOMPRESS", "NOT", "NOTFOUND", "NOWAIT", "NULL", "NUMBER", "OF", "OFFLINE", "ON", "ONLINE",
    "OPTION", "OR", "ORDER", "PCTFREE", "PRIOR", "PRIVILEGES", "PUBLIC", "RAW", "RENAME", "RESOURCE", "REVOKE",
    "ROW", "ROWID", "ROWLABEL", "ROWNUM", "ROWS", "START", "SELECT", "SESSION", "SET", "SHARE", "SIZE", "SMALLINT",
    "SQLBUF", "SUCCESSFUL", "SYNONYM", "SYSDATE", "TABLE", "THEN", "TO", "TRIGGER", "UID", "UNION", "UNIQUE",
    "UPDATE", "USER", "VALIDATE", "VALUES", "VARCHAR", "VARCHAR2", "VIEW", "WHENEVER", "WHERE", "WITH",
};
constexpr int kResCount = static_cast<int>(sizeof(kResWords) / sizeof(kResWords[0]));
}  // namespace

// Compares without regard to case and answers with a token code, or with syIdent when the word is
// not reserved. For example "table" becomes TABLE, is found at position 95 and gives
// kBaseSymbolCount + 95, which is kwTABLE.
int OracleSymbolByResWord(const std::string& word) {
    const std::string up = UpperCase(word);
    for (int i = 0; i < kResCount; ++i)
        if (up == kResWords[i]) return kBaseSymbolCount + i;
    return syIdent;
}

// Quotes a name only where Oracle would otherwise read it differently. EMP stays as it is, while
// emp, TABLE, 1A and MY COL are put in quotes, because an unquoted name is folded to upper case,
// must not be reserved and must begin with a letter.
std::string OracleQuoteIdent(const std::string& name) {
    // An empty name is returned first, since the test of the first letter reads name[0].
    if (name.empty()) return name;
    auto plain = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#'; };
    // Digits, _, $ and # are legal from the second character on but not as the first, so the first
    // character has a stricter test of its own and the loop below starts at 1.
    bool quote = OracleSymbolByResWord(name) != syIdent || !(name[0] >= 'A' && name[0] <= 'Z');
    for (size_t i = 1; i < name.size() && !quote; ++i) quote = !plain(name[i]);
    if (!quote) return name;
    std::string r = "\"";
    for (char c : name) {
        // A quote inside the name is doubled: A"B is written as "A""B".
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}


// ---------------------------------------------------------------- tokens

namespace {
// The offsets repeat by hand the zero-based positions in kResWords: kwTABLE is 95 because TABLE is
// entry 95 there. After a change in the middle of that list the numbers from that place on have to
// be counted again.
constexpr int kwALTER = kBaseSymbolCount + 3, kwAS = kBaseSymbolCount + 7, kwCHAR = kBaseSymbolCount + 12,
              kwCHECK = kBaseSymbolCount + 13, kwCLUSTER = kBaseSymbolCount + 14, kwCOLUMN = kBaseSymbolCount + 15,
              kwCOMMENT = kBaseSymbolCount + 16, kwCOMPRESS = kBaseSymbolCount + 17,
              kwCONNECT = kBaseSymbolCount + 18, kwCREATE = kBaseSymbolCount + 19, kwDATE = kBaseSymbolCount + 21,
              kwDECIMAL = kBaseSymbolCount + 22, kwDEFAULT = kBaseSymbolCount + 23, kwDELETE = kBaseSymbolCount + 24,
              kwDROP = kBaseSymbolCount + 27, kwFLOAT = kBaseSymbolCount + 32, kwFOR = kBaseSymbolCount + 33,
              kwFROM = kBaseSymbolCount + 34, kwGRANT = kBaseSymbolCount + 35, kwIDENTIFIER = kBaseSymbolCount + 38,
              kwINCREMENT = kBaseSymbolCount + 41, kwINDEX = kBaseSymbolCount + 42, kwINSERT = kBaseSymbolCount + 44,
              kwINTEGER = kBaseSymbolCount + 45, kwINTO = kBaseSymbolCount + 47, kwIS = kBaseSymbolCount + 48,
              kwLONG = kBaseSymbolCount + 52, kwMODIFY = kBaseSymbolCount + 56, kwNOCOMPRESS = kBaseSymbolCount + 58,
              kwNOT = kBaseSymbolCount + 59, kwNULL = kBaseSymbolCount + 62, kwNUMBER = kBaseSymbolCount + 63,
              kwOF = kBaseSymbolCount + 64, kwON = kBaseSymbolCount + 66, kwOR = kBaseSymbolCount + 69,
              kwPCTFREE = kBaseSymbolCount + 71, kwPUBLIC = kBaseSymbolCount + 74, kwRAW = kBaseSymbolCount + 75,
              kwREVOKE = kBaseSymbolCount + 78, kwROW = kBaseSymbolCount + 79, kwROWID = kBaseSymbolCount + 80,
              kwSELECT = kBaseSymbolCount + 85, kwSET = kBaseSymbolCount + 87, kwSMALLINT = kBaseSymbolCount + 90,
              kwSTART = kBaseSymbolCount + 84, kwSYNONYM = kBaseSymbolCount + 93, kwSYSDATE = kBaseSymbolCount + 94,
              kwTABLE = kBaseSymbolCount + 95, kwTO = kBaseSymbolCount + 97, kwTRIGGER = kBaseSymbolCount + 98,
              kwUID = kBaseSymbolCount + 99, kwUNIQUE = kBaseSymbolCount + 101, kwUPDATE = kBaseSymbolCount + 102,
              kwUSER = kBaseSymbolCount + 103, kwVARCHAR = kBaseSymbolCount + 106,
              kwVARCHAR2 = kBaseSymbolCount + 107, kwVIEW = kBaseSymbolCount + 108,
              kwWHENEVER = kBaseSymbolCount + 109, kwWITH = kBaseSymbolCount + 111;

// Bytes from 0x80 up count as letters, so a name with non-ASCII characters stays one word whatever
// its encoding. The cast is needed because plain char may be signed, and such bytes would then
// compare as negative.
bool WordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c == '#' || static_cast<unsigned char>(c) >= 0x80;
}
// Narrower than WordChar: a digit, _, $ or # can continue a word but not begin one, so numbers go
// on to the base tokenizer.
bool WordStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}
// Bodies, grants and dictionary sources pass through this split and join, so their line breaks
// take the one form that JoinLines writes.
std::string CRLFText(const std::string& s) { return JoinLines(SplitLines(s)); }
}  // namespace

// The word list is filled here because a virtual call made while the base constructor runs could
// not reach the BuildResWords of this class.
TOracleParser::TOracleParser(TCustomObjs* objs) : TCustomSQLParser(objs) {
    SetDatabaseType(dbOracle);
    BuildResWords();
}

// Starts again from an empty list, lets the base class add its words and then adds Oracle's. The
// code of a word is stored in a uint8_t, so kBaseSymbolCount plus the last position, 111 at
// present, has to stay within 255.
void TOracleParser::BuildResWords() {
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    for (int i = 0; i < kResCount; ++i) ResWords.Add(kResWords[i], static_cast<uint8_t>(kBaseSymbolCount + i));
}

// Translates "not reserved" from syIdent to -1, the answer used here for a word that was not
// found. It looks in kResWords directly, not in the ResWords list.
int TOracleParser::FindResWord(const std::string& upperWord) const {
    const int sy = OracleSymbolByResWord(upperWord);
    return sy == syIdent ? -1 : sy;
}

// Position runs ahead of the text: CurChar is the character at index Position - 2, so the one
// before it is at Position - 3. At the very beginning of the text that index is -1 and the answer
// is false, so only a real line break counts as a line start.
bool TOracleParser::AtLineStart() const {
    const int i = Position - 3;  // the character before CurChar
    return i >= 0 && i < LengthTxt() && Text[static_cast<size_t>(i)] == '\n';
}

// Alternates between the skipping of the base class and REM lines until neither moves on, since
// blanks, comments and further REM lines can follow each other in any order. The result tells
// whether anything was skipped. REM counts only between statements; inside one it may be the name
// of a column that happens to begin a line.
bool TOracleParser::SkipText() {
    bool any = false;
    for (;;) {
        bool step = TCustomSQLParser::SkipText();
        // REM / REMARK lines between statements, at the start of a line after blanks
        if (betweenStatements_ && (CurChar == 'R' || CurChar == 'r')) {
            // Walks back over blanks and tabs to see whether the word is the first on its line. An
            // index below zero means that the text itself begins here, which counts as a line
            // start too.
            int i = Position - 3;
            while (i >= 0 && (Text[static_cast<size_t>(i)] == ' ' || Text[static_cast<size_t>(i)] == '\t')) --i;
            const bool lineStart = i < 0 || Text[static_cast<size_t>(i)] == '\n';
            const size_t at = static_cast<size_t>(Position - 2);
            size_t end = at;
            while (end < Text.size() && WordChar(Text[end])) ++end;
            // The whole word is compared, not its first letters, so a line that begins with
            // REMOTE_ID is not taken for a remark.
            const std::string word = UpperCase(Text.substr(at, end - at));
            if (lineStart && (word == "REM" || word == "REMARK")) {
                while (CurChar && CurChar != '\r' && CurChar != '\n') GetChar();
                step = true;
            }
        }
        if (!step) return any;
        any = true;
    }
}

// Collects characters as written; folding to upper case is left to the caller. It may return an
// empty string if CurChar is no word character.
void TOracleParser::ReadWord(std::string& into) {
    into.clear();
    while (CurChar && WordChar(CurChar)) {
        into += CurChar;
        GetChar();
    }
}

// Reads the rest of a qualified name, one part for each level of recursion, and leaves the result
// in Ident. SCOTT.EMP gives "SCOTT.EMP", while "SCOTT"."EMP" in quotes gives only EMP. Code that
// needs both parts of a quoted name has to go back to the text, as ParseComment does.
void TOracleParser::Dotted(bool quotedFirst) {
    // blanks, not line breaks, may stand around the dot
    while (CurChar == ' ') GetChar();
    if (CurChar != '.') return;
    GetChar();
    while (CurChar == ' ') GetChar();
    std::string part;
    bool quoted = false;
    if (WordStart(CurChar)) {
        ReadWord(part);
        part = UpperCase(part);
        // A reserved word cannot be an unquoted part of a name; ROWID is let through because it is
        // written as a column, as in T.ROWID.
        if (OracleSymbolByResWord(part) != syIdent && part != "ROWID") ErrMsg("Must be: <Ident>");
    } else if (CurChar == '"') {
        GetStr();
        part = ValueText;
        quoted = true;
    } else if (CurChar == '*') {
        GetChar();
        part = "*";
    } else {
        ErrMsg("Must be: <Ident>");
        return;
    }
    // The head is saved before the recursion, because the nested call overwrites Ident. For A.B.C
    // the inner call returns B.C and this level puts A in front.
    const std::string head = Ident;
    Ident = part;
    Dotted(quoted);
    Sy = syIdent;
    // an unquoted qualified name reads as one name; after a quoted part, the last part
    if (!quotedFirst) Ident = head + "." + Ident;
}

// Recognizes what is special to Oracle first and leaves numbers, strings and single characters to
// the base class. The order matters: a slash at the start of a line must be seen as a terminator
// before it can be read as a division sign, unless it opens a block comment.
void TOracleParser::DoGetSy() {
    if ((CurChar == '/' && CurCh() != '*') && AtLineStart()) {
        GetChar();
        Sy = syTerm;
        return;
    }
    if (CheckTermStr()) {
        Sy = syTerm;
        return;
    }
    if (CurChar == '|' && CurCh() == '|') {
        GetChar();
        GetChar();
        Sy = syConcat;
        return;
    }
    if (WordStart(CurChar)) {
        std::string w;
        ReadWord(w);
        const std::string up = UpperCase(w);
        const int sy = OracleSymbolByResWord(up);
        if (sy != syIdent) {
            // Ident is set for reserved words too, since Is compares the text and not the code.
            // They do not go through Dotted, so a name cannot start with an unquoted reserved
            // word.
            Sy = sy;
            Ident = up;
            return;
        }
        Sy = syIdent;
        Ident = up;
        Dotted(false);
        return;
    }
    // A quoted name keeps its case and is not looked up among the reserved words, so "TABLE" in
    // quotes is an ordinary identifier.
    if (CurChar == '"') {
        GetStr();
        Ident = ValueText;
        Dotted(true);
        Sy = syIdent;
        return;
    }
    TCustomParser::DoGetSy();
}

// Tests the current token by its text, whether or not the word is reserved. Many syntax words,
// such as TYPE, PRIMARY or CONSTRAINT, are not in kResWords and arrive as identifiers, while
// others, such as ORDER, arrive with a code of their own. The check of Sy keeps out a stale Ident
// left behind by an earlier token.
bool TOracleParser::Is(const char* word) const {
    return (Sy == syIdent || Sy >= kBaseSymbolCount) && SameText(Ident, word);
}

// Takes the current identifier and moves on. If another token stands here, TestSy deals with the
// mismatch, the target keeps its value and the token is not consumed.
bool TOracleParser::Name(std::string& into) {
    if (Sy != syIdent) {
        TestSy(syIdent);
        return false;
    }
    into = Ident;
    GetSy();
    return true;
}

// Copies raw text from CurChar up to a terminator that stands outside quotes and comments, then
// makes the terminator the current token. The token that is current at the call has already been
// read, so its text is not part of the result; callers rely on that to start right after AS, a
// name or GRANT. The flags choose what ends the text: rtSlash a slash at a line start, rtSlashLine
// a slash alone on its line, rtSemicolonLine a semicolon that ends its line.
std::string TOracleParser::ExtractToTerm(uint8_t terms) {
    std::string r;
    auto at = [&](size_t i) -> char { return i < Text.size() ? Text[i] : '\0'; };
    char quote = 0;
    bool lineComment = false, blockComment = false;
    while (CurChar) {
        const size_t i = static_cast<size_t>(Position - 2);
        if (!quote && !lineComment && !blockComment) {
            size_t j = i;
            // A CR LF pair is one line break, so j moves to the LF and the slash is looked for
            // behind it.
            if (at(j) == '\r' && at(j + 1) == '\n') ++j;
            if (at(j) == '\n' && at(j + 1) == '/') {
                size_t k = j + 2;
                // The loop ends while CurChar is still on the line break, so neither the break nor
                // the slash is copied. The GetSy after the loop then finds the slash at a line
                // start and reads it as syTerm. A slash followed by a star opens a comment and
                // does not count.
                if ((terms & rtSlash) && at(k) != '*') break;
                while (at(k) == ' ' || at(k) == '\t') ++k;
                // The stricter rule: only blanks may follow the slash. An expression continued on
                // a new line with "/ 100" therefore stays inside the text.
                if ((terms & rtSlashLine) && (at(k) == '\r' || at(k) == '\n' || at(k) == '\0')) break;
            }
            if ((terms & rtSemicolonLine) && at(i) == ';') {
                size_t k = i + 1;
                while (at(k) == ' ' || at(k) == '\t') ++k;
                // Only a semicolon with nothing but blanks behind it ends the text; in "a; b" it
                // is copied like any other character.
                if (at(k) == '\r' || at(k) == '\n' || at(k) == '\0') break;
            }
        }
        const char c = CurChar;
        if (lineComment) {
            if (c == '\n') lineComment = false;
        } else if (blockComment) {
            if (c == '*' && at(i + 1) == '/') {
                // The star is copied here and the closing slash by the common step below, so that
                // this slash is not examined again as the start of something else.
                r += c;
                GetChar();
                blockComment = false;
            }
        } else if (quote) {
            // A doubled quote needs no case of its own: in 'it''s' the second quote closes the
            // string and the third opens it again at once.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '-' && at(i + 1) == '-') {
            lineComment = true;
        } else if (c == '/' && at(i + 1) == '*') {
            blockComment = true;
            r += c;
            GetChar();
        }
        r += CurChar;
        GetChar();
    }
    GetSy();
    return r;
}

// While ParseObjText works on an object, errors are tied to that object and begin with its kind
// and name, as in "Table EMP: Must be: <Ident>". Without such an object the base class reports
// them for the script. "Type " is the prefix for the kinds not listed here.
void TOracleParser::ErrMsg(const std::string& text) {
    if (!curObj_) {
        TCustomSQLParser::ErrMsg(text);
        return;
    }
    if (!AdmitError()) return;
    const char* kind = curObj_->KindCode == kcTable ? "Table " : curObj_->KindCode == kcView ? "View "
                       : curObj_->KindCode == kcTrigger ? "Trigger " : curObj_->KindCode == kcProcedure ? "Procedure "
                       : curObj_->KindCode == kcPackage ? "Package " : "Type ";
    const std::string msg = kind + curObj_->GetObjName() + ": " + text;
    // The message is raised through DoErrorMessage only while the message manager reports no error
    // yet; each admitted message is added to the list with its place in the text.
    if (!MsgManager.GetIsErr()) DoErrorMessage(msg + GetScriptInfo());
    MsgManager.AddObjMsg(msg + GetScriptInfo(), curObj_, GetPosX(), PosY, mt_Err);
}

// ---------------------------------------------------------------- script loop

void TOracleParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // Dependencies are linked after the complete script, since a table or type can name a type
    // that another statement creates.
    TCustomSQLParser::ParseScript(script, objs);
    Link_Depend();
}

// Reads one statement on each pass of the loop: it clears the description of the last one, lets
// the first word choose a reader, records the text and moves on to the next statement.
// TerminateRunning is looked at once per statement, so a stop takes effect between two statements.
void TOracleParser::ParseText() {
    // The flag is raised only while the first token of a statement is fetched. That is the one
    // place where SkipText may treat REM as a remark.
    betweenStatements_ = true;
    GetSy();
    betweenStatements_ = false;
    while (Sy != syEOF) {
        if (TerminateRunning) break;
        StatementStart = SyStart;
        aTyp = stStatement;
        aObjName.clear();
        aOwnName.clear();
        aObjType = dboUnknown;
        aOperation = odbUnknown;
        // Cleared for each statement, so that the password position of an earlier CONNECT is not
        // applied to a later text.
        secretLen_ = 0;
        bool record = true;
        // Worked out before the readers run, because Sy has moved on by the time the terminator is
        // checked.
        const bool needTerm = Sy == kwCREATE || Sy == kwALTER || Sy == kwDROP || Sy == kwGRANT || Sy == kwCOMMENT ||
                              Sy == kwINSERT || Sy == kwUPDATE || Sy == kwDELETE || Sy == kwSELECT;
        auto line = [&] {
            while (CurChar && CurChar != '\r' && CurChar != '\n') GetChar();
            GetSy();
        };
        if (Sy == syTerm) {
            record = false;
        } else if (Is("COMMIT") || Is("DISCONNECT") || Is("EXIT") || Is("SHUTDOWN") || Is("QUIT")) {
            if (Is("COMMIT")) aTyp = st_Commit;
            GetSy();
            if (Is("WORK")) GetSy();
        } else if (Is("SHOW")) {
            GetSy();
            if (TestIdent("ERRORS")) GetSy();
        } else if (Is("DECLARE") || Is("BEGIN") || Is("VARIABLE") || Sy == kwCOLUMN) {
            // A PL/SQL block contains semicolons at line ends, so only a slash at the start of a
            // line ends it. VARIABLE and COLUMN are SQL*Plus commands and end with their line.
            if (Is("DECLARE") || Is("BEGIN")) ExtractToTerm(rtSlash);
            else line();
        } else if (Is("PROMPT") || Is("COL") || Is("PAUSE") || Is("SPOOL") || Sy == syAt || Is("TTITLE") ||
                   Is("BTITLE") || Is("REPFOOTER") || Is("CLEAR") || Is("DEFINE") || Is("UNDEFINE")) {
            // The rest of the line is skipped as characters, not tokens, because the text after
            // PROMPT may hold a single apostrophe that would otherwise open a string.
            line();
        } else if (Sy == kwSET) {
            line();
        } else if (Is("EXECUTE") || Is("EXEC") || Is("CALL") || Is("STARTUP") || Is("LOAD") || Is("PURGE") ||
                   Is("ANALYZE") || Is("TRUNCATE") || Is("MERGE") || Is("LOCK") || Is("ROLLBACK") ||
                   Is("SAVEPOINT") || Is("RENAME") || Is("AUDIT") || Is("NOAUDIT") || Is("FLASHBACK")) {
            SkipToTerm();
        } else if (Sy == kwCONNECT) {
            ParseConnect();
        } else if (Sy == kwCREATE) {
            ParseCreate();
        } else if (Sy == kwALTER) {
            ParseAlter();
        } else if (Sy == kwDROP) {
            ParseDrop();
        } else if (Sy == kwGRANT) {
            ParseGrant();
        } else if (Sy == kwCOMMENT) {
            ParseComment();
        } else if (Sy == kwINSERT || Sy == kwUPDATE || Sy == kwDELETE) {
            // The first word is remembered, since the type and operation are set only after the
            // table name has been reached.
            const int first = Sy;
            GetSy();
            if (first == kwINSERT) TestAndGetSy(kwINTO);
            else if (first == kwDELETE && Sy == kwFROM) GetSy();
            if (Sy == syIdent) aObjName = Ident;
            aTyp = first == kwINSERT ? stInsert : first == kwUPDATE ? stUpdate : stDelete;
            aOperation = first == kwINSERT ? odbInsert : first == kwUPDATE ? odbUpdate : odbDelete;
            aObjType = dboTable;
            SkipToTerm();
        } else if (Sy == kwSELECT || Sy == kwREVOKE || Sy == kwWHENEVER) {
            if (Sy == kwSELECT) aTyp = stSelect;
            SkipToTerm();
        } else if (Sy == syIdent) {
            ErrMsg("Unknown statement: <Ident>");
            GetSy();
            SkipToTerm();
        } else {
            ErrMsg("Missing / unknown: DDL-statement: " + SyWord);
            GetSy();
            SkipToTerm();
        }
        if (record) {
            // SyStart is now the start of the terminator, so the copied text reaches up to it but
            // leaves it out.
            std::string text = CopyTxt(StatementStart, SyStart - StatementStart);
            // Both positions count from the start of the whole text, so their difference is the
            // offset within this statement. With the statement at 100 and the password of CONNECT
            // SCOTT/... at 114, the 14 characters up to the slash stay. The replacement has five
            // stars whatever the length, and it has to come before Trim, which could shift the
            // offsets.
            if (secretLen_ > 0 && secretStart_ >= StatementStart)
                text.replace(static_cast<size_t>(secretStart_ - StatementStart), static_cast<size_t>(secretLen_),
                             "*****");
            DoAddStatement(Trim(text), aTyp, aObjName, aObjType, aOperation, aTyp == stConnect ? std::string() : aOwnName);
        }
        // SQL*Plus commands end with their line; SQL statements need a terminator
        if (Sy != syTerm && Sy != syEOF && needTerm) {
            // The reader stopped before the end of its statement. TestSy is asked for the
            // terminator and the remainder is skipped, so that the next pass begins at a new
            // statement and not in the middle of this one.
            TestSy(syTerm);
            SkipToTerm();
        }
        betweenStatements_ = true;
        while (Sy == syTerm) GetSy();
        betweenStatements_ = false;
    }
}

// Reads user/password[@service] [AS role] into ConnectionOptions and marks where the password
// stands, so that ParseText can mask it in the recorded statement. The role is read past and not
// kept.
void TOracleParser::ParseConnect() {
    aTyp = stConnect;
    GetSy();
    if (Sy != syIdent) {
        TestSy(syIdent);
        SkipToTerm();
        return;
    }
    aObjName = Ident;
    ConnectionOptions->UserName = Ident;
    // the password is read as written, character by character
    if (CurChar == ' ') SkipText();
    // CurChar is examined and not Sy: reading the next token could already swallow part of the
    // password. Without a slash there is no password to read, and secretLen_ stays 0.
    if (CurChar != '/') {
        GetSy();
        TestSy(sySlash);
        return;
    }
    GetChar();
    while (CurChar == ' ' || CurChar == '\t') GetChar();
    // Position - 1 is the place of CurChar on the same scale as SyStart, which lets ParseText
    // subtract the two.
    secretStart_ = Position - 1;
    std::string pw;
    while (CurChar && std::string(" \t\r\n/;\\@").find(CurChar) == std::string::npos) {
        pw += CurChar;
        GetChar();
    }
    secretLen_ = static_cast<int>(pw.size());
    ConnectionOptions->Password = pw;
    if (CurChar == '@') {  // user/password@service
        GetChar();
        std::string db;
        while (CurChar && std::string(" \t\r\n;").find(CurChar) == std::string::npos) {
            db += CurChar;
            GetChar();
        }
        ConnectionOptions->DatabaseName = db;
    }
    GetSy();
    if (Sy == kwAS) {
        GetSy();
        if (Sy == syIdent) GetSy();
    }
}

// ---------------------------------------------------------------- CREATE

void TOracleParser::ParseCreate() {
    // Reads the words between CREATE and the kind of object, then passes control to the reader of
    // that kind. The readers are called with nullptr here, which makes them create, log and add an
    // object of their own; ParseObjText passes an existing object.
    aOperation = odbCreate;
    GetSy();
    if (Sy == kwOR) {
        GetSy();
        if (TestIdent("REPLACE")) GetSy();
    }
    bool temporary = false;
    if (Is("FORCE") || Is("NOFORCE")) GetSy();
    if (Is("EDITIONABLE") || Is("NONEDITIONABLE") || Is("EDITIONING")) GetSy();
    if (Is("GLOBAL")) {
        GetSy();
        if (TestIdent("TEMPORARY")) GetSy();
        temporary = true;
    }
    // Asked a second time so that both orders are accepted: in "EDITIONABLE FORCE VIEW" the first
    // pair of tests takes EDITIONABLE and this pair takes FORCE.
    if (Is("FORCE") || Is("NOFORCE")) GetSy();
    if (Is("EDITIONABLE") || Is("NONEDITIONABLE") || Is("EDITIONING")) GetSy();
    if (Is("BITMAP")) GetSy();
    if (Sy == kwTABLE) {
        ParseTable(nullptr, temporary);
    } else if (Sy == kwINDEX) {
        ParseIndex(false);
    } else if (Sy == kwUNIQUE) {
        GetSy();
        // UNIQUE has been consumed, so the fact is passed on as an argument; ParseIndex itself
        // begins at the word INDEX.
        if (Sy == kwINDEX) ParseIndex(true);
        else SkipToTerm();
    } else if (Sy == kwTRIGGER) {
        ParseTrigger(nullptr);
    } else if (Sy == kwVIEW) {
        ParseView(nullptr);
    } else if (Is("TYPE")) {
        ParseType(nullptr);
    } else if (Is("SEQUENCE")) {
        ParseSequence(false);
    } else if (Is("ROLE")) {
        GetSy();
        std::string name;
        if (Name(name)) {
            auto r = std::make_unique<TRolData>(Objs);
            // A role is kept by its name alone; whatever follows, such as an identification
            // clause, is skipped.
            r->SetObjName(name);
            if (Objs) Objs->AddObj(std::move(r));
            DoLogNextLine("Role: " + name);
        }
        SkipToTerm();
    } else if (Is("PROCEDURE") || Is("FUNCTION")) {
        ParseProcedure(nullptr, Is("FUNCTION"));
    } else if (Is("PACKAGE")) {
        ParsePackage(nullptr);
    } else if (Sy == kwSYNONYM || Sy == kwPUBLIC || Is("DIMENSION") || Is("ROLLBACK") || Is("TABLESPACE") ||
               Is("TEMPORARY") || Is("DATABASE") || Sy == kwCLUSTER || Sy == kwUSER || Is("LIBRARY") ||
               Is("DIRECTORY") || Is("MATERIALIZED") || Is("CONTEXT") || Is("JAVA")) {
        // The kinds in this branch have no object in the model. Only materialized views and their
        // logs leave a warning; the others are passed over without one.
        if (Is("MATERIALIZED")) {
            GetSy();
            if (Sy == kwVIEW) {
                GetSy();
                if (Is("LOG")) WrnMsg("A materialized view log is left out.");
                else WrnMsg("Materialized view " + Ident + " is left out.");
            }
        }
        SkipToTerm();
    } else if (Sy == syIdent) {
        ErrMsg("Unknown CREATE statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown CREATE-statement.");
        SkipToTerm();
    }
}

// Fills the given table, or creates one if none is given. A new table is handed to Objs at the
// end, when its columns and storage are complete; until then the readers of its parts get it by
// pointer, as a lookup by name would not find it. Its constraints go into the model separately,
// while the column list is read.
void TOracleParser::ParseTable(TTblData* given, bool temporary) {
    GetSy();  // TABLE
    std::string name;
    if (!Name(name)) return;
    aObjType = dboTable;
    aObjName = name;
    std::unique_ptr<TTblData> fresh;
    TTblData* t = given;
    if (!t) {
        fresh = std::make_unique<TTblData>(Objs);
        fresh->SetObjName(name);
        t = fresh.get();
        DoLogNextLine("Table: " + name);
    }
    t->Temporary = temporary;
    if (Sy == kwOF) {
        GetSy();
        Name(t->OfType);
    }
    // Constraints are filed under the name the object has in the model, which for a given table
    // may differ from the name in the DDL, for example by a schema in front.
    if (Sy == syLParent) ParseTableFields(t, t->GetObjName(), false);
    if (Sy == kwAS) {
        // AS is the current token, so the raw text begins with the query itself. The query is kept
        // as one text and not taken apart.
        t->AsQuery = Trim(ExtractToTerm(rtSlash | rtSemicolonLine));
    }
    // ON COMMIT is read for a temporary table only. DELETE ROWS and PRESERVE ROWS are told apart
    // by the word after COMMIT.
    if (temporary && Sy == kwON) {
        GetSy();
        if (Is("COMMIT")) GetSy();
        if (Sy == kwDELETE) t->OnCommit = tocDelete;
        else if (Is("PRESERVE")) t->OnCommit = tocPreserve;
        else ErrMsg("Unknown ON COMMIT declaration.");
        GetSy();
        if (Is("ROWS")) GetSy();
        else ErrMsg("Must be: ROWS");
    }
    ParseStorageOptions(t);
    if (fresh && Objs) Objs->AddObj(std::move(fresh));
}

// Accepts the clauses after the column list in any order and any number, and returns at the first
// token it does not know, leaving that token to the caller. Some clauses are stored in the table;
// others, such as PARALLEL, CACHE and ROW MOVEMENT, are only read past so that the clauses behind
// them are still reached.
void TOracleParser::ParseStorageOptions(TTblData* t) {
    for (;;) {
        if (Sy == kwCLUSTER) {
            GetSy();
            Name(t->Cluster);
            if (Sy == syLParent) t->ClusterColumns = ParenText();
        } else if (Sy == kwPCTFREE || Is("PCTUSED") || Is("INITRANS") || Is("MAXTRANS") || Is("STORAGE")) {
            ParseTableSpace(t->TableSpace);
        } else if (Sy == kwCOMPRESS) {
            t->Compress = true;
            GetSy();
            if (Is("BASIC") || Is("ADVANCED") || Sy == kwFOR) SkipStatement({syTerm, syIdent});
        } else if (Sy == kwNOCOMPRESS) {
            t->Compress = false;
            GetSy();
        } else if (Is("ORGANIZATION")) {
            GetSy();
            if (Is("HEAP") || Sy == kwINDEX || Is("EXTERNAL")) GetSy();
            else ErrMsg("Must be: HEAP / INDEX / EXTERNAL");
        } else if (Is("TABLESPACE")) {
            GetSy();
            Name(t->TableSpaceName);
        } else if (Is("LOGGING") || Is("NOLOGGING")) {
            t->NoLogging = Is("NOLOGGING");
            GetSy();
        } else if (Is("SEGMENT")) {  // SEGMENT CREATION IMMEDIATE / DEFERRED
            GetSy();
            if (Is("CREATION")) GetSy();
            if (Is("IMMEDIATE") || Is("DEFERRED")) GetSy();
        } else if (Sy == kwDEFAULT) {  // DEFAULT COLLATION name
            GetSy();
            if (Is("COLLATION")) GetSy();
            if (Sy == syIdent) GetSy();
        } else if (Is("PARTITION")) {
            GetSy();
            if (Is("BY")) GetSy();
            if (Is("RANGE")) {
                GetSy();
                if (Sy == syLParent) t->PartitionColumns = ParenText();
                // Range partitions are kept as text in the order interval, store list, partition
                // list. With an interval the list is appended after a blank; without one it stands
                // alone, so there is no leading blank.
                std::string parts;
                if (Is("INTERVAL")) {  // a new partition for each interval rows arrive in
                    GetSy();
                    parts = "INTERVAL " + ParenText();
                    if (Is("STORE")) {
                        GetSy();
                        if (Is("IN")) GetSy();
                        parts += " STORE IN " + ParenText();
                    }
                }
                if (Sy == syLParent) parts += (parts.empty() ? "" : " ") + ParenText();
                t->Partitions = parts;
            } else {  // LIST, HASH, REFERENCE, SYSTEM: the table is kept without its partitions
                WrnMsg("Partitioning of table " + t->GetObjName() + " (" + Ident + ") is left out.");
                GetSy();
                // Reads past the column list, the counts and the storage lists, so that the loop
                // goes on with the next table clause.
                while (Sy == syLParent || Sy == syInteger || Is("PARTITIONS") || Is("AUTOMATIC") || Is("STORE") ||
                       Is("IN"))
                    if (Sy == syLParent) ParenText();
                    else GetSy();
            }
        } else if (Is("LOB")) {
            GetSy();
            std::string lob = Sy == syLParent ? ParenText() : std::string();
            if (Is("STORE")) {
                GetSy();
                if (Sy == kwAS) GetSy();
                // The loop ends after its first pass, so one word is taken at most.
                while (Sy == syIdent) {  // SECUREFILE / BASICFILE / a segment name
                    lob += " STORE AS " + Ident;
                    GetSy();
                    break;
                }
                // If a word was read, STORE AS is already in the text and only a blank is needed
                // before the parentheses. In STORE AS (...) without a word it still has to be
                // written here.
                if (Sy == syLParent) lob += (lob.find(" STORE AS ") == std::string::npos ? " STORE AS " : " ") + ParenText();
            }
            t->LobClause = lob;
        } else if (Is("NESTED")) {
            GetSy();
            if (Sy == kwTABLE) GetSy();
            std::string item, store;
            Name(item);
            if (Is("STORE")) GetSy();
            if (Sy == kwAS) GetSy();
            Name(store);
            t->NestedTable = item;
            t->StoreAs = store;
            // Options in parentheses are appended to the storage table's name, so StoreAs holds
            // both in one string.
            if (Sy == syLParent) t->StoreAs += " " + ParenText();
        } else if (Is("PCTTHRESHOLD")) {  // of an index-organized table
            GetSy();
            if (TestSy(syInteger)) GetSy();
        } else if (Is("INCLUDING")) {
            GetSy();
            if (Sy == syIdent) GetSy();
        } else if (Is("OVERFLOW") || Is("NOMAPPING")) {
            GetSy();
        } else if (Is("MAPPING")) {
            GetSy();
            if (Sy == kwTABLE) GetSy();
        } else if (Is("CACHE") || Is("NOCACHE") || Is("MONITORING") || Is("NOMONITORING") || Is("NOPARALLEL") ||
                   Is("ROWDEPENDENCIES") || Is("NOROWDEPENDENCIES")) {
            GetSy();
        } else if (Is("PARALLEL")) {
            GetSy();
            if (Sy == syInteger) GetSy();
        } else if (Is("ENABLE") || Is("DISABLE")) {  // ROW MOVEMENT
            GetSy();
            if (Sy == kwROW) GetSy();
            if (Is("MOVEMENT")) GetSy();
        } else {
            return;
        }
    }
}

// Reads the physical attributes that tables, keys and indexes share. For PCTFREE 10 INITRANS 2 it
// sets PctFree to 10 and IniTrans to 2, then returns at the next foreign token. Attributes that
// are not written keep the value they had.
void TOracleParser::ParseTableSpace(TTableSpace& ts) {
    for (;;) {
        // The pointer selects the target of a numeric option, so the four options share one piece
        // of reading code; null means that the token is none of them.
        int* into = Sy == kwPCTFREE ? &ts.PctFree : Is("PCTUSED") ? &ts.PctUsed : Is("INITRANS") ? &ts.IniTrans
                  : Is("MAXTRANS") ? &ts.MaxTrans : nullptr;
        if (into) {
            GetSy();
            if (TestSy(syInteger)) {
                *into = IntValue;
                GetSy();
            }
        } else if (Is("STORAGE")) {
            GetSy();
            ts.Storage = ParenText();
        } else if (Is("COMPUTE")) {  // COMPUTE STATISTICS of an index
            GetSy();
            if (Is("STATISTICS")) GetSy();
        } else {
            return;
        }
    }
}

// Reads a parenthesized list of columns and constraints, for CREATE TABLE and for ALTER TABLE with
// ADD or MODIFY. Without a table pointer it looks the table up by name. If there is no such table
// the columns are still parsed, to reach the end of the list, but are not kept.
void TOracleParser::ParseTableFields(TTblData* table, const std::string& tableName, bool modify) {
    TObjs* o = GetObjs();
    if (!table && o) table = o->GetTable(tableName);
    GetSy();  // (
    for (;;) {
        // The constraint words have to be tested before syIdent: CONSTRAINT, PRIMARY and FOREIGN
        // are not reserved here and would otherwise be read as column names.
        if (Is("CONSTRAINT")) {
            ParseConstraint(tableName, nullptr);
        } else if (Is("PRIMARY") || Is("FOREIGN") || Sy == kwCHECK || Sy == kwUNIQUE) {
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetTblName(tableName);
            ParseCtr(std::move(c));
        } else if (Sy == syIdent) {
            ParseField(table, nullptr, nullptr, modify);
        } else {
            TestSy(syIdent);
            break;
        }
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
}

// Reads one column or attribute with its inline constraints. Where it ends up depends on the
// arguments: the columns of a table, the attributes of a type, or a plain list. With modify set,
// an existing column of the table is changed in place.
void TOracleParser::ParseField(TTblData* table, TDmnData* type, TFieldList* list, bool modify) {
    if (Sy != syIdent) {
        TestSy(syIdent);
        return;
    }
    const std::string name = Ident;
    TFldData* existing = modify && table ? FindField(table->Columns, name) : nullptr;
    std::unique_ptr<TFldData> fresh;
    TFldData* f = existing;
    if (!f) {
        fresh = std::make_unique<TFldData>(Objs);
        f = fresh.get();
    }
    if (table) {
        f->TableName = table->GetObjName();
        f->OwnerObj = table;
    }
    f->SetObjName(name);
    GetSy();
    // Only for a column that already exists may the type be missing without being reset.
    ParseDataType(f, modify && existing);
    // inline constraints
    for (;;) {
        if (Is("ENABLE") || Is("DISABLE")) {
            GetSy();
        } else if (Is("CONSTRAINT")) {
            if (!table && !fresh) {
                ErrMsg("fld = nil");
            }
            ParseConstraint(table ? table->GetObjName() : f->TableName, f);
        } else if (Is("PRIMARY") || Sy == kwUNIQUE || Is("REFERENCES") || Sy == kwCHECK) {
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetTblName(table ? table->GetObjName() : f->TableName);
            // The column is entered as the key's only field in advance, because an inline PRIMARY
            // KEY or REFERENCES has no column list of its own.
            c->Fields.push_back(name);
            ParseCtr(std::move(c));
        } else {
            break;
        }
    }
    // Without a fresh object an existing column was changed in place, and there is nothing to
    // attach.
    if (!fresh) return;
    if (modify) return;  // a modified column that does not exist is not kept
    if (table) {
        // The first column of a name stays; a second one is reported and dropped.
        if (FindField(table->Columns, name)) ErrMsg("Duplicate column: " + name);
        else table->Columns.push_back(std::move(fresh));
    } else if (type) {
        type->Attributes.push_back(std::move(fresh));
    } else if (list) {
        list->push_back(std::move(fresh));
    }
}

// Reads a type and then the options that may follow it, such as DEFAULT, NOT NULL and GENERATED.
// Constraints are left to ParseField. It also serves attributes of types, elements of collections
// and results of member functions.
void TOracleParser::ParseDataType(TFldData* f, bool modify) {
    auto size = [&] {
        // CHAR and NCHAR hold one character when no length is written; a PL/SQL type has none
        const bool one = f->FieldType == iftChar || f->FieldType == iftNChar;
        f->CharLength = f->FieldLength = one ? 1 : 0;
        f->LengthInChars = false;
        if (Sy != syLParent) return;
        GetSy();
        if (TestSy(syInteger)) {
            // VARCHAR2(20 CHAR) sets both lengths to 20 and LengthInChars to true; VARCHAR2(20)
            // sets the same lengths and leaves the flag false.
            f->CharLength = f->FieldLength = IntValue;
            GetSy();
        }
        // n CHAR counts characters; n BYTE, the default, bytes
        if (Is("BYTE") || Sy == kwCHAR) {
            f->LengthInChars = Sy == kwCHAR;
            GetSy();
        }
        TestAndGetSy(syRParent);
    };
    // NUMBER(10,2) gives precision 10 and scale 2. NUMBER(*) gives precision 0, and NUMBER(*,2)
    // gives 38 and 2.
    auto precision = [&] {
        if (Sy != syLParent) return;
        GetSy();
        bool star = false;
        if (Sy == syStar) {
            f->Precision = 0;
            star = true;
            GetSy();
        } else if (TestSy(syInteger)) {
            f->Precision = IntValue;
            GetSy();
        }
        if (Sy == syComma) {
            GetSy();
            const std::string s = GetIntConst();
            f->Scale = static_cast<int>(TextToInt64(s));
            GetSy();
            if (star) f->Precision = 38;  // NUMBER(*,s): the most digits there are
        }
        TestAndGetSy(syRParent);
    };
    // ( n ) of a time type; `otherwise` when none is written
    auto digits = [&](int otherwise) {
        int n = otherwise;
        if (Sy != syLParent) return n;
        GetSy();
        if (TestSy(syInteger)) {
            n = IntValue;
            GetSy();
        }
        TestAndGetSy(syRParent);
        return n;
    };
    struct TType {
        const char* name;
        TDBFieldType type;
        int sizes;  // 1 size, 2 precision and scale, 0 none
    };
    // Holds the types that are one word plus an optional size. LONG RAW, DOUBLE PRECISION,
    // TIMESTAMP and INTERVAL need further words and have branches of their own. SYS.XMLTYPE is
    // listed besides XMLTYPE because an unquoted qualified name arrives as one identifier, while
    // in quotes only its last part arrives.
    static const TType kTypes[] = {
        {"CHAR", iftChar, 1},        {"VARCHAR", iftVarchar, 1},   {"VARCHAR2", iftVarChar2, 1},
        {"NCHAR", iftNChar, 1},      {"NVARCHAR", iftNVarChar, 1}, {"NVARCHAR2", iftNVarChar2, 1},
        {"RAW", iftRaw, 1},          {"NUMBER", iftNumber, 2},     {"NUMERIC", iftNumeric, 2},
        {"DECIMAL", iftDecimal, 2},  {"FLOAT", iftFloat, 2},       {"UROWID", iftURowID, 2},
        {"INTEGER", iftInteger, 0},  {"INT", iftInteger, 0},       {"SMALLINT", iftSmallInt, 0},
        {"REAL", iftReal, 0},        {"DATE", iftDate, 0},         {"ROWID", iftRowID, 0},
        {"CLOB", iftClob, 0},        {"NCLOB", iftNClob, 0},       {"BLOB", iftBlob, 0},
        {"BFILE", iftBFile, 0},      {"XMLTYPE", iftXml, 0},       {"SYS.XMLTYPE", iftXml, 0},
        {"BINARY_FLOAT", iftBinaryFloat, 0}, {"BINARY_DOUBLE", iftBinaryDouble, 0},
    };
    const bool word = Sy == syIdent || Sy >= kBaseSymbolCount;
    const TType* hit = nullptr;
    if (word)
        for (const TType& t : kTypes)
            if (Ident == t.name) hit = &t;
    if (hit) {
        f->FieldType = hit->type;
        // A modified column may have had a user type before, whose name must not survive next to a
        // built-in type.
        f->DomainName.clear();
        GetSy();
        if (hit->sizes == 1) size();
        else if (hit->sizes == 2) precision();
    } else if (Sy == kwLONG) {
        GetSy();
        f->FieldType = iftLong;
        if (Sy == kwRAW) {
            f->FieldType = iftLongRaw;
            GetSy();
        }
    } else if (Is("DOUBLE")) {
        GetSy();
        if (TestIdent("PRECISION")) GetSy();
        f->FieldType = iftDoublePrecision;
    } else if (Is("TIMESTAMP")) {
        GetSy();
        f->FieldType = iftTimeStamp;
        // TIMESTAMP without digits means 6. WITH TIME ZONE and WITH LOCAL TIME ZONE set two
        // different flags, not one flag and a detail.
        f->Precision = digits(6);
        if (Sy == kwWITH) {
            GetSy();
            if (Is("LOCAL")) {
                f->WithLocalTimeZone = true;
                GetSy();
            } else {
                f->WithTimeZone = true;
            }
            if (Is("TIME")) GetSy();
            if (Is("ZONE")) GetSy();
        }
    } else if (Is("INTERVAL")) {
        GetSy();
        if (Is("YEAR")) {
            f->FieldType = iftIntervalYearToMonth;
            GetSy();
            f->Precision = digits(2);
            if (Sy == kwTO) GetSy();
            if (Is("MONTH")) GetSy();
        } else if (Is("DAY")) {
            f->FieldType = iftIntervalDayToSecond;
            GetSy();
            // Precision holds the digits of the leading field and Scale those of the seconds:
            // INTERVAL DAY(3) TO SECOND(2) gives 3 and 2, and without digits the values are 2 and
            // 6.
            f->Precision = digits(2);
            if (Sy == kwTO) GetSy();
            if (Is("SECOND")) GetSy();
            f->Scale = digits(6);
        } else {
            f->FieldType = iftUnknown;
        }
    } else if (Is("REF") || Is("REFERENCES")) {
        if (Is("REF")) {
            GetSy();
            f->FieldType = iftDomain;
            f->IsRef = true;
            Name(f->DomainName);
        }
    } else if (Is("CONSTRAINT") || Is("PRIMARY") || Is("FOREIGN") || Sy == kwDEFAULT || Sy == kwNOT ||
               Sy == kwNULL || Sy == kwUNIQUE || Sy == kwCHECK) {
        // no type written: a modified column keeps its own
        if (!modify) f->FieldType = iftUnknown;
    } else if (Sy == syIdent) {
        // A name that is no built-in type is taken for a user type and kept by name; Link_Depend
        // resolves it later. CONSTRAINT, PRIMARY and FOREIGN had to be excluded before, since they
        // are identifiers as well and can follow a column name directly.
        f->FieldType = iftDomain;
        f->DomainName = Ident;
        GetSy();
    } else {
        if (!modify) f->FieldType = iftUnknown;
    }
    // column options
    for (;;) {
        // The options are accepted in any order. The first unknown token ends the loop and stays
        // current, which is how ParseField gets to see the inline constraints.
        if (Sy == kwDEFAULT) {
            GetSy();
            if (Is("ON")) {  // DEFAULT ON NULL
                GetSy();
                if (Sy == kwNULL) GetSy();
            }
            std::string v;
            if (Sy == syIdent || Sy == kwNULL || Sy == kwSYSDATE || Sy == kwUID || Sy == kwUSER) {
                v = Ident.empty() ? SyWord : Ident;
                GetSy();
            } else if (Sy == syFloat) {
                v = ValueText;
                GetSy();
            } else if (Sy == syString) {
                // The tokenizer has removed the quotes, so they are put back; the default is
                // stored the way it is written in SQL.
                v = QuotedStr(ValueText);
                GetSy();
            } else if (Sy == syInteger) {
                // Converting to a number and back drops leading zeros: 007 and 7 both give the
                // text 7.
                v = std::to_string(TextToInt64(ValueText));
                GetSy();
            } else if (Sy == syMinus || Sy == syPlus) {
                v.assign(1, Sy == syMinus ? '-' : '+');
                GetSy();
                // Sign and number are separate tokens and are joined again without a blank, so -1
                // stays -1.
                v += ValueText;
                GetSy();
            } else {
                ErrMsg("Unknown default-value.");
            }
            // Takes the arguments of a function call: for DEFAULT SYS_GUID() the name was read
            // above and the parentheses are added here.
            if (Sy == syLParent) v += ParenText();
            f->DefaultValue = Trim(v);
        } else if (Sy == kwNULL) {
            f->Nullable = true;
            GetSy();
        } else if (Sy == kwNOT) {
            GetSy();
            if (TestAndGetSy(kwNULL)) f->Nullable = false;
        } else if (Is("GENERATED") || Sy == kwAS) {
            ParseGenerated(f);
        } else if (Is("COLLATE") || Is("SORT") || Is("VISIBLE") || Is("INVISIBLE")) {
            GetSy();
            // COLLATE is followed by a name, which is read past. CONSTRAINT and ENABLE are exempt,
            // because after VISIBLE, for instance, they begin a clause that ParseField handles.
            if (Sy == syIdent && !Is("CONSTRAINT") && !Is("ENABLE")) GetSy();
        } else {
            break;
        }
    }
}

// Reads both forms behind GENERATED: an expression in parentheses for a virtual column, or
// IDENTITY with its sequence options. The result is a letter in Generated: V for virtual, A for
// ALWAYS, D for BY DEFAULT and N for BY DEFAULT ON NULL.
void TOracleParser::ParseGenerated(TFldData* f) {
    char kind = 'A';
    if (Is("GENERATED")) {
        GetSy();
        if (Is("ALWAYS")) {
            GetSy();
        } else if (Is("BY")) {
            GetSy();
            TestAndGetSy(kwDEFAULT);
            kind = 'D';
            if (Sy == kwON) {
                GetSy();
                TestAndGetSy(kwNULL);
                kind = 'N';
            }
        } else {
            ErrMsg("Must be: ALWAYS / BY DEFAULT");
        }
    }
    // Also reached directly when the column has only AS (expression) without GENERATED, as that
    // word is optional for virtual columns.
    TestAndGetSy(kwAS);
    if (Sy == syLParent) {  // a virtual column
        f->GenerationExpr = ParenText();
        f->Generated = 'V';
        if (Is("VIRTUAL")) GetSy();
        return;
    }
    if (!Is("IDENTITY")) {
        ErrMsg("Must be: IDENTITY / (");
        return;
    }
    GetSy();
    f->Identity = true;
    f->Generated = kind;
    // Start and step are 1 unless the options say otherwise: START WITH 100 INCREMENT BY 5 gives
    // 100 and 5.
    f->IdentitySeed = f->IdentityIncrement = 1;
    const bool paren = Sy == syLParent;
    if (paren) GetSy();
    // a number, signed or not; false when none stands here
    auto number = [&](int64_t* into) {
        bool minus = false;
        if (Sy == syMinus || Sy == syPlus) {
            minus = Sy == syMinus;
            GetSy();
        }
        if (Sy != syInteger && Sy != syFloat) return false;
        // A null target means that the number is only read past. MAXVALUE uses this, so a limit
        // such as 9999999999999999999999999999 is not converted to 64 bits.
        if (into) *into = (minus ? -1 : 1) * TextToInt64(ValueText);
        GetSy();
        return true;
    };
    // the sequence options DBMS_METADATA writes; only the start and the step are kept
    for (;;) {
        if (Is("START")) {
            GetSy();
            if (Is("WITH")) GetSy();
            if (Is("LIMIT")) {  // START WITH LIMIT VALUE
                GetSy();
                if (Is("VALUE")) GetSy();
            } else if (!number(&f->IdentitySeed)) {
                TestSy(syInteger);
            }
        } else if (Is("INCREMENT")) {
            GetSy();
            if (Is("BY")) GetSy();
            if (!number(&f->IdentityIncrement)) TestSy(syInteger);
        } else if (Is("MAXVALUE") || Is("MINVALUE") || Is("CACHE")) {
            GetSy();
            if (!number(nullptr)) TestSy(syInteger);
        } else if (Is("NOMAXVALUE") || Is("NOMINVALUE") || Is("CYCLE") || Is("NOCYCLE") || Is("NOCACHE") ||
                   Is("ORDER") || Is("NOORDER") || Is("KEEP") || Is("NOKEEP") || Is("NOSCALE") || Is("NOSHARD")) {
            GetSy();
        } else if (Is("SCALE") || Is("SHARD")) {  // [EXTEND | NOEXTEND]
            GetSy();
            if (Is("EXTEND") || Is("NOEXTEND")) GetSy();
        } else {
            break;
        }
        // A comma belongs to the options only inside parentheses. Without them it separates this
        // column from the next one and must be left to ParseTableFields.
        if (paren && Sy == syComma) GetSy();
    }
    if (paren) TestAndGetSy(syRParent);
}

// Reads CONSTRAINT name and lets ParseCtr do the rest. The column is passed for an inline
// constraint and is null for a table constraint.
void TOracleParser::ParseConstraint(const std::string& tableName, TFldData* column) {
    GetSy();  // CONSTRAINT
    auto c = std::make_unique<TCtrData>(Objs);
    c->SetTblName(tableName);
    // Entered before ParseCtr runs; a column list written in the constraint replaces it there.
    if (column) c->Fields.push_back(column->GetObjName());
    std::string name;
    if (!Name(name)) return;
    c->SetObjName(name);
    TCtrData* made = ParseCtr(std::move(c));
    // a named NOT NULL of a column is the column's nullability, as an unnamed one is
    if (made && column && made->CtType == ctNotNull) {
        column->Nullable = false;
        // ParseCtr has already put the constraint into the model, so it is taken out again; left
        // there, NOT NULL would be recorded twice, in the column and as a constraint. The pointer
        // is not used after this.
        if (Objs) Objs->Constraints.Extract(made);
        return;
    }
    // a column without a type of its own takes the referenced column's
    TObjs* o = GetObjs();
    if (made && column && column->FieldType == iftUnknown && o && !made->RefTblName.empty())
        if (TTblData* r = o->GetTable(made->RefTblName)) {
            // RefFields is usually filled even if the script names no column, as ParseCtr takes
            // the columns from the key of the referenced table. The type comes from the first of
            // them, and the column stays without a type if the table or column is not in the model
            // yet.
            const std::string refCol = made->RefFields.empty() ? std::string() : made->RefFields[0];
            if (TFldData* rc = FindField(r->Columns, refCol)) column->AssignDataType(*rc);
        }
}

// Returns the names in the order written, which is significant for keys. If no parenthesis stands
// here the result is empty and nothing is consumed. The list ends at the first token that is not
// followed by a comma.
TStrings TOracleParser::FieldsSeq() {
    TStrings r;
    if (Sy != syLParent) return r;
    GetSy();
    for (;;) {
        if (Sy != syIdent) {
            TestSy(syIdent);
            break;
        }
        r.push_back(Ident);
        GetSy();
        if (Sy != syComma) break;
        GetSy();
    }
    TestAndGetSy(syRParent);
    return r;
}

// Reads the constraint from its kind on, takes ownership of the object and adds it to the model.
// The returned pointer refers to the object inside the model; it is null for an unknown kind,
// without a model, or if AddObj refuses the object. Callers must not assume a result.
TCtrData* TOracleParser::ParseCtr(std::unique_ptr<TCtrData> c) {
    TObjs* o = GetObjs();
    if (Is("PRIMARY")) {
        c->SetCtType(ctPKey);
        GetSy();
        if (TestIdent("KEY")) GetSy();
    } else if (Is("FOREIGN")) {
        c->SetCtType(ctFKey);
        GetSy();
        if (TestIdent("KEY")) GetSy();
    } else if (Is("REFERENCES")) {
        // REFERENCES is left as the current token, because the foreign key part below reads it for
        // inline and table constraints alike.
        c->SetCtType(ctFKey);
    } else if (Sy == kwCHECK) {
        c->SetCtType(ctCheck);
        GetSy();
        c->SetBody(ParenText());
    } else if (Sy == kwNOT) {
        c->SetCtType(ctNotNull);
        GetSy();
        TestAndGetSy(kwNULL);
    } else if (Sy == kwUNIQUE) {
        c->SetCtType(ctUnique);
        GetSy();
    } else if (Sy == syIdent) {
        ErrMsg("Unknown constraint.");
        return nullptr;
    } else {
        ErrMsg("Unknown constraint declaration (PRIMARY / FOREIGN / UNIQUE / CHECK / NOT NULL).");
        return nullptr;
    }
    // A written list replaces the column that an inline constraint was given in advance.
    if (Sy == syLParent) c->Fields = FieldsSeq();
    if (c->CtType == ctFKey) {
        if (Is("REFERENCES")) {
            GetSy();
            std::string ref;
            if (Name(ref)) c->SetRefTblName(ref);
            if (Sy == syLParent) c->RefFields = FieldsSeq();
        } else {
            ErrMsg("Must be: REFERENCES");
        }
        if (c->RefFields.empty() && o) {
            TCtrData* key = nullptr;
            // A reference without columns means the key of the other table: REFERENCES DEPT with a
            // primary key (ID) gives ID. Primary keys are tried first and unique ones only if
            // there is none; among several unique keys the last in the list is used. The key has
            // to be in the model already, otherwise RefFields stays empty.
            for (TConstraintType kind : {ctPKey, ctUnique}) {
                for (const auto& e : o->Constraints)
                    if (auto* k = static_cast<TCtrData*>(e.obj.get()); k->CtType == kind && k->TblName == c->RefTblName)
                        key = k;
                if (key) break;
            }
            if (key) c->RefFields = key->Fields;
        }
        while (Sy == kwON) {
            GetSy();
            const bool del = Sy == kwDELETE;
            if (!del && Sy != kwUPDATE) {
                ErrMsg("Missing: UPDATE/DELETE in constraint rule.");
                break;
            }
            GetSy();
            // The reference lets one piece of code serve ON DELETE and ON UPDATE. NO ACTION
            // assigns nothing and so leaves the rule at its initial value.
            TUDAction& rule = del ? c->DeleteRule : c->UpdateRule;
            if (Is("NO")) {
                GetSy();
                if (Is("ACTION")) GetSy();
            } else if (Is("CASCADE")) {
                rule = udaCascade;
                GetSy();
            } else if (Sy == kwSET) {
                GetSy();
                if (Sy == kwDEFAULT) rule = udaDefault;
                else if (Sy == kwNULL) rule = udaNull;
                else ErrMsg("Missing: DEFAULT/NULL in constraint rule.");
                GetSy();
            } else {
                ErrMsg("Unknown Constraint declaration (ON rule).");
                GetSy();
            }
        }
    }
    // states and index options, read past
    for (;;) {
        if (Sy == kwNOT && Is("NOT")) {
            GetSy();
            if (Is("DEFERRABLE")) GetSy();
        } else if (Is("DEFERRABLE") || Is("ENABLE") || Is("DISABLE") || Is("VALIDATE") || Is("NOVALIDATE") ||
                   Is("RELY") || Is("NORELY")) {
            GetSy();
        } else if (Is("INITIALLY")) {
            GetSy();
            if (Is("IMMEDIATE") || Is("DEFERRED")) GetSy();
            else ErrMsg("Must be: IMMEDIATE / DEFERRED");
        } else if (Is("USING")) {
            GetSy();
            if (Sy == kwINDEX) GetSy();
            // Reads the index options inside USING INDEX. The words that state whether the
            // constraint is enabled or deferrable are kept out of the identifier case: in USING
            // INDEX PK_IX ENABLE the name is read past here and ENABLE goes back to the outer
            // loop.
            for (;;) {
                if (Sy == kwPCTFREE || Is("PCTUSED") || Is("INITRANS") || Is("MAXTRANS") || Is("STORAGE") ||
                    Is("COMPUTE")) {
                    ParseTableSpace(c->TableSpace);
                } else if (Is("TABLESPACE")) {
                    GetSy();
                    if (Sy == kwDEFAULT || Sy == syIdent) GetSy();
                } else if (Sy == syLParent) {
                    ParenText();  // USING INDEX (CREATE INDEX ...)
                } else if (Sy == syIdent && !Is("ENABLE") && !Is("DISABLE") && !Is("RELY") && !Is("NORELY") &&
                           !Is("DEFERRABLE") && !Is("INITIALLY") && !Is("NOVALIDATE") && !Is("VALIDATE")) {
                    GetSy();  // an index name, LOGGING, NOCOMPRESS ...
                } else if (Sy == kwNOCOMPRESS || Sy == kwCOMPRESS) {
                    GetSy();
                } else {
                    break;
                }
            }
        } else {
            break;
        }
    }
    if (Sy == kwPCTFREE || Is("PCTUSED") || Is("INITRANS") || Is("MAXTRANS") || Is("STORAGE"))
        ParseTableSpace(c->TableSpace);
    // a unique index of the key's name and columns is the key's own
    if (o && (c->CtType == ctPKey || c->CtType == ctUnique) && !c->GetObjName().empty())
        if (auto* idx = dynamic_cast<TIdxData*>(o->Indices.Find(c->GetObjName()));
            idx && idx->Unique && idx->Fields == c->Fields)
            o->Indices.Extract(idx);
    // Names beginning with SYS_, such as SYS_C0071, are made up by the server and differ between
    // databases. The name moves to SysName and the constraint counts as unnamed. This has to
    // follow the index search above, which still needs the name.
    if (c->GetObjName().compare(0, 4, "SYS_") == 0) {
        c->SysName = c->GetObjName();
        c->SetObjName("");
    }
    DoLogNextLine("Constraint: " + c->Def());
    // The pointer is noted before ownership is given away, and it is returned only if AddObj
    // accepts the object, so a caller gets no pointer to a constraint outside the model.
    TCtrData* raw = c.get();
    if (!Objs) return nullptr;
    std::unique_ptr<TDbObj> obj(c.release());
    return Objs->AddObj(obj) ? raw : nullptr;
}

// Reads an index with its columns or expression and its options. The caller has already consumed
// UNIQUE and BITMAP, and only the first of the two is passed on.
void TOracleParser::ParseIndex(bool unique) {
    GetSy();  // INDEX
    auto idx = std::make_unique<TIdxData>(Objs);
    idx->Unique = unique;
    std::string name;
    if (!Name(name)) return;
    idx->SetObjName(name);
    aObjType = dboIndex;
    aObjName = name;
    if (!TestAndGetSy(kwON)) return;
    if (Sy == kwCLUSTER) {
        GetSy();
        Name(idx->TableName);
    } else {
        Name(idx->TableName);
        if (Sy == syLParent) {
            // columns, or an expression kept as the index's body
            const int start = SyStart;
            TStrings cols;
            GetSy();
            // Stays true while the list holds only names and commas. (ENAME, SAL) becomes two
            // fields. (UPPER(ENAME)) and (HIREDATE DESC) clear the flag, the first by its inner
            // parenthesis and the second by the reserved word DESC, and are kept as body text.
            bool plain = true;
            int depth = 1;
            while (Sy != syEOF && depth > 0) {
                if (Sy == syLParent) ++depth, plain = false;
                else if (Sy == syRParent) --depth;
                else if (Sy == syIdent && depth == 1) cols.push_back(Ident);
                else if (Sy != syComma) plain = false;
                // The last pass steps beyond the closing parenthesis, so the text copied from
                // start up to SyStart includes both outer parentheses.
                GetSy();
            }
            if (plain) idx->Fields = cols;
            else idx->SetBody(Trim(CopyTxt(start, SyStart - start)));
        }
    }
    for (;;) {
        if (Sy == kwCOMPRESS) {
            idx->Compress = true;
            GetSy();
            // Only the fact of compression is kept; the number of compressed columns is read past.
            if (Sy == syInteger) GetSy();
        } else if (Sy == kwNOCOMPRESS) {
            idx->NoCompress = true;
            GetSy();
        } else if (Is("INDEXTYPE")) {
            GetSy();
            if (Sy == kwIS) GetSy();
            Name(idx->IndexType);
            if (Is("PARAMETERS")) {
                GetSy();
                idx->Parameters = ParenText();
            }
        } else if (Is("NOLOGGING")) {
            idx->NoLogging = true;
            GetSy();
        } else if (Is("LOGGING") || Is("REVERSE") || Is("NOPARALLEL") || Is("ONLINE") || Is("VISIBLE") ||
                   Is("INVISIBLE")) {
            GetSy();
        } else if (Is("TABLESPACE")) {
            GetSy();
            Name(idx->TableSpaceName);
        } else if (Sy == kwPCTFREE || Is("PCTUSED") || Is("INITRANS") || Is("MAXTRANS") || Is("STORAGE") ||
                   Is("COMPUTE")) {
            ParseTableSpace(idx->TableSpace);
        } else {
            break;
        }
    }
    DoLogNextLine("Index: " + idx->Def());
    if (Objs) Objs->AddObj(std::move(idx));
}

// Reads CREATE SEQUENCE into a new object or applies ALTER SEQUENCE to the one in the model. An
// ALTER for an unknown sequence is skipped without an error. Since ALTER works on the existing
// object, options it does not mention keep their values.
void TOracleParser::ParseSequence(bool alter) {
    GetSy();  // SEQUENCE
    std::string name;
    if (!Name(name)) return;
    aObjType = dboGenerator;
    aObjName = name;
    TObjs* o = GetObjs();
    std::unique_ptr<TGnrData> fresh;
    TGnrData* g = nullptr;
    if (alter) {
        g = o ? o->GetGenerator(name) : nullptr;
        if (!g) {
            SkipToTerm();
            return;
        }
    } else {
        fresh = std::make_unique<TGnrData>(Objs);
        fresh->SetObjName(name);
        g = fresh.get();
        DoLogNextLine("Sequence: " + name);
    }
    // Returns the digits as text with their sign and does not convert them, so the value is not
    // bound to the range of an integer type. If no number follows, the result is only the sign or
    // empty.
    auto number = [&] {
        std::string sign;
        if (Sy == syMinus || Sy == syPlus) {
            sign.assign(1, Sy == syMinus ? '-' : '+');
            GetSy();
        }
        if (!TestSy(syInteger)) return sign;
        sign += ValueText;
        GetSy();
        return sign;
    };
    // INCREMENT, START and ORDER are reserved words with codes of their own, so a test for syIdent
    // alone would end the loop in front of them.
    while (Sy == syIdent || Sy == kwINCREMENT || Sy == kwSTART || Is("ORDER")) {
        if (Is("CACHE")) {
            GetSy();
            g->SetCache(number());
        } else if (Is("MINVALUE")) {
            GetSy();
            g->MinValue = number();
        } else if (Is("MAXVALUE")) {
            GetSy();
            g->SetMaxValue(number());
        } else if (Is("NOMAXVALUE")) {
            g->SetMaxValue("");
            GetSy();
        } else if (Is("NOCACHE")) {
            g->SetNoCache(true);
            GetSy();
        } else if (Is("NOMINVALUE")) {
            g->MinValue.clear();
            GetSy();
        } else if (Is("ORDER") || Is("NOORDER")) {
            g->Order = Is("ORDER");
            GetSy();
        } else if (Is("CYCLE") || Is("NOCYCLE")) {
            g->Cycle = Is("CYCLE");
            GetSy();
        } else if (Sy == kwINCREMENT) {
            GetSy();
            if (Is("BY")) GetSy();
            g->IncrementBy = number();
        } else if (Sy == kwSTART) {
            GetSy();
            if (Sy == kwWITH) GetSy();
            g->StartWith = number();
        } else if (Is("NOKEEP") || Is("KEEP") || Is("NOSCALE") || Is("SCALE") || Is("GLOBAL") || Is("SESSION") ||
                   Is("NOSHARD") || Is("SHARD") || Is("NOPARTITION")) {
            GetSy();
        } else {
            // An unknown word is reported and stepped over, which keeps the loop moving and lets
            // the options after it be read.
            ErrMsg("Unknown SEQUENCE declaration.");
            GetSy();
        }
    }
    if (fresh && o) {
        std::unique_ptr<TDbObj> obj(fresh.release());
        // Sequences are added to the Generators list directly; a refusal means that the name is
        // taken, and the first sequence stays.
        if (!o->Generators.Add(name, obj)) ErrMsg("Duplicate name: " + name);
    }
}

// Reads the head of a view, its object type, object identifier and column names, and keeps the
// query after AS as text. As with tables, a given view is filled in place and a new one is added
// at the end.
void TOracleParser::ParseView(TViwData* given) {
    GetSy();  // VIEW
    std::string name;
    if (!Name(name)) return;
    aObjType = dboView;
    aObjName = name;
    std::unique_ptr<TViwData> fresh;
    TViwData* v = given;
    if (!v) {
        fresh = std::make_unique<TViwData>(Objs);
        fresh->SetObjName(name);
        v = fresh.get();
        DoLogNextLine("View: " + name);
    }
    for (;;) {
        if (Sy == kwOF) {
            GetSy();
            Name(v->OfType);
        } else if (Sy == kwWITH) {
            GetSy();
            if (Is("OBJECT")) GetSy();
            if (Sy == kwIDENTIFIER) {
                v->ObjectIdPrefix.clear();
                GetSy();
            } else if (Sy == syIdent) {
                v->ObjectIdPrefix = Ident;  // OID
                GetSy();
            }
            if (Sy == kwDEFAULT) GetSy();
            else v->ObjectIdColumns = FieldsSeq();
        } else if (Sy == syLParent) {
            const TStrings cols = FieldsSeq();
            // The names are taken only if the view has none yet. A given view may already have its
            // columns from the catalog, and adding the list again would double them.
            if (v->Columns.empty())
                for (const auto& c : cols) v->AddField(c);
        } else if (Sy == kwDEFAULT) {  // DEFAULT COLLATION name
            GetSy();
            if (Is("COLLATION")) GetSy();
            if (Sy == syIdent) GetSy();
        } else if (Is("BEQUEATH")) {
            // Two steps: one past BEQUEATH and one past its argument.
            GetSy();
            GetSy();
        } else {
            break;
        }
    }
    if (Sy != kwAS) {
        TestSy(kwAS);
        SkipToTerm();
        return;
    }
    // AS is the current token, so the body starts with the query. A slash counts only when alone
    // on its line, so a division continued on the next line does not cut the query short.
    v->SetBody(CRLFText(Trim(ExtractToTerm(rtSlashLine | rtSemicolonLine))));
    if (fresh && Objs) Objs->AddObj(std::move(fresh));
}

// Takes the head of a trigger apart into timing, events, table, row level and condition, then
// keeps the rest as body text. The parts must come in the order in which they are tested here.
void TOracleParser::ParseTrigger(TTrgData* given) {
    GetSy();  // TRIGGER
    std::string name;
    if (!Name(name)) return;
    aObjType = dboTrigger;
    aObjName = name;
    std::unique_ptr<TTrgData> fresh;
    TTrgData* t = given;
    if (!t) {
        fresh = std::make_unique<TTrgData>(Objs);
        fresh->SetObjName(name);
        t = fresh.get();
        DoLogNextLine("Trigger: " + name);
    }
    if (Is("BEFORE")) {
        t->Timing = baBefore;
        GetSy();
    } else if (Is("AFTER")) {
        t->Timing = baAfter;
        GetSy();
    } else if (Is("INSTEAD")) {
        t->Timing = baInsteadOf;
        GetSy();
        TestAndGetSy(kwOF);
    } else {
        ErrMsg("Must be: BEFORE / AFTER / INSTEAD OF");
    }
    // Cleared first, because a given trigger may carry events from elsewhere and the loop only
    // adds bits. INSERT OR UPDATE OF SAL sets the insert and update bits and leaves SAL in
    // UpdateColumns.
    t->Events = 0;
    t->UpdateColumns.clear();
    for (;;) {
        if (Sy == kwINSERT) {
            t->Events |= IudBit(iudInsert);
            GetSy();
        } else if (Sy == kwUPDATE) {
            t->Events |= IudBit(iudUpdate);
            GetSy();
            if (Sy == kwOF) {
                GetSy();
                while (Sy == syIdent) {
                    t->UpdateColumns.push_back(Ident);
                    GetSy();
                    if (Sy != syComma) break;
                    GetSy();
                }
            }
        } else if (Sy == kwDELETE) {
            t->Events |= IudBit(iudDelete);
            GetSy();
        }
        if (Sy != kwOR) break;
        GetSy();
    }
    if (TestAndGetSy(kwON)) {
        // The table the trigger belongs to is stored as its owner name.
        std::string own;
        if (Name(own)) t->SetOwnName(own);
    }
    if (Is("REFERENCING")) {
        GetSy();
        for (;;) {
            // Chooses the string to fill, so NEW AS N, OLD AS O and PARENT AS P can come in any
            // order. Another word gives null and ends the clause.
            std::string* into = Is("NEW") ? &t->NewName : Is("OLD") ? &t->OldName : Is("PARENT") ? &t->ParentName
                                                                                               : nullptr;
            if (!into) break;
            GetSy();
            TestAndGetSy(kwAS);
            Name(*into);
        }
    }
    if (Sy == kwFOR) {
        GetSy();
        if (Is("EACH")) GetSy();
        if (Sy == kwROW) t->ForEachRow = true;
        else if (Is("STATEMENT")) t->ForEachStatement = true;
        GetSy();
    }
    if (Is("ENABLE") || Is("DISABLE")) {
        // The state can be part of the head; ParseAlterTrigger sets the same flag from a separate
        // statement.
        t->Active = Is("ENABLE");
        GetSy();
    }
    if (Is("WHEN")) {
        GetSy();
        t->WhenClause = ParenText();
    }
    // the body from its first token to the "/" line
    // the body is read raw from its first token on
    const int start = SyStart;
    const int line = PosY;
    // The first word of the body, DECLARE or BEGIN for example, is already the current token,
    // while ExtractToTerm starts at CurChar behind it. Reading is therefore restarted on the same
    // text and moved forward until CurChar is the first character of that token; otherwise the
    // body would lose its first word.
    AssignTxt(Text);
    while (Position - 1 < start && CurChar) GetChar();
    (void)line;
    t->SetBody(CRLFText(Trim(ExtractToTerm(rtSlashLine))));
    if (fresh && Objs) Objs->AddObj(std::move(fresh));
}

// Only ENABLE and DISABLE change the model, and only if the trigger is known. COMPILE is read
// past.
void TOracleParser::ParseAlterTrigger() {
    GetSy();  // TRIGGER
    std::string name;
    if (!Name(name)) return;
    TObjs* o = GetObjs();
    TTrgData* t = o ? o->GetTrigger(name) : nullptr;
    if (Is("ENABLE") || Is("DISABLE")) {
        if (t) t->Active = Is("ENABLE");
        GetSy();
    } else if (Is("COMPILE")) {
        GetSy();
    }
}

// Keeps everything after the name, parameters and return type included, as one body text. Only the
// name and the difference between procedure and function are held separately.
void TOracleParser::ParseProcedure(TPrcData* given, bool function) {
    GetSy();  // PROCEDURE / FUNCTION
    std::string name;
    if (Sy != syIdent) {
        TestSy(syIdent);
        SkipToTerm();
        return;
    }
    // Name is not used here, because it would fetch the following token and the body would then
    // start behind it. With the name still current, ExtractToTerm begins right after the name.
    name = Ident;
    aObjType = dboProcedure;
    aObjName = name;
    std::unique_ptr<TPrcData> fresh;
    TPrcData* p = given;
    if (!p) {
        fresh = std::make_unique<TPrcData>(Objs);
        fresh->SetObjName(name);
        fresh->IsFunction = function;
        p = fresh.get();
        DoLogNextLine(std::string(function ? "Function: " : "Procedure: ") + name);
    }
    p->SetBody(CRLFText(Trim(ExtractToTerm(rtSlashLine))));
    if (fresh && Objs) {
        std::unique_ptr<TDbObj> obj(fresh.release());
        if (!Objs->AddObj(obj)) ErrMsg("Duplicate name: " + name);
    }
}

// Specification and body are two statements but one object. CREATE PACKAGE BODY P looks for a
// package P in the model and adds its text there; only if none exists is a new one made, so the
// two may come in either order.
void TOracleParser::ParsePackage(TPkgData* given) {
    GetSy();  // PACKAGE
    bool body = false;
    if (Is("BODY")) {
        body = true;
        GetSy();
    }
    if (Sy != syIdent) {
        TestSy(syIdent);
        SkipToTerm();
        return;
    }
    // Taken without moving on, as for procedures, so that the extracted text starts directly after
    // the name.
    const std::string name = Ident;
    aObjType = dboPackage;
    aObjName = name;
    TObjs* o = GetObjs();
    TPkgData* p = given;
    std::unique_ptr<TPkgData> fresh;
    if (!p) p = o ? o->GetPackage(name) : nullptr;
    if (!p) {
        fresh = std::make_unique<TPkgData>(Objs);
        fresh->SetObjName(name);
        p = fresh.get();
        DoLogNextLine("Package: " + name);
    }
    // Any slash at the start of a line ends the text, unless it opens a comment; semicolons do
    // not, since PL/SQL is full of them.
    const std::string text = CRLFText(Trim(ExtractToTerm(rtSlash)));
    (body ? p->BodyText : p->HeaderText) = text;
    if (fresh && Objs) Objs->AddObj(std::move(fresh));
}

// Collects the words in front of a member or behind a type. FINAL and NOT FINAL have separate
// flags, as have the two forms of INSTANTIABLE, so "not stated" can still be told from either.
void TOracleParser::ParseTypeDirective(TTypeDirective& d) {
    for (;;) {
        if (Sy == kwNOT) {
            GetSy();
            if (Is("INSTANTIABLE")) d.NotInstantiable = true;
            else if (Is("FINAL")) d.NotFinal = true;
            else ErrMsg("Unknown MEMBER declaration.");
            GetSy();
        } else if (Is("FINAL")) {
            d.Final = true;
            GetSy();
        } else if (Is("INSTANTIABLE")) {
            d.Instantiable = true;
            GetSy();
        } else if (Is("OVERRIDING")) {
            d.Overriding = true;
            GetSy();
        } else {
            return;
        }
    }
}

// Reads an object type, a VARRAY, a nested table type or a subtype made with UNDER. Attributes and
// members become objects of their own; for the collection forms only the element type is kept, in
// TypeField.
void TOracleParser::ParseType(TDmnData* given) {
    GetSy();  // TYPE
    if (Is("BODY")) {  // a type body: PL/SQL the model does not hold
        ExtractToTerm(rtSlash);
        return;
    }
    std::string name;
    if (!Name(name)) return;
    aObjName = name;
    aObjType = dboDomain;
    TObjs* o = GetObjs();
    std::unique_ptr<TDmnData> fresh;
    TDmnData* d = given;
    if (!d) {
        // A second declaration of the name is reported but still read to its end; the check before
        // AddObj then keeps it out of the model.
        if (o && o->GetDomain(name)) DoErrorMessage("Data type: " + name + " already declared.");
        fresh = std::make_unique<TDmnData>(Objs);
        fresh->SetObjName(name);
        d = fresh.get();
        DoLogNextLine("Type: " + name);
    }
    if (Is("FORCE")) GetSy();
    if (Is("TIMESTAMP")) {
        GetSy();
        if (Sy == syString) d->TimeStampText = ValueText;
        GetSy();
    }
    if (Is("OID")) {
        GetSy();
        if (Sy == syString) d->OidText = ValueText;
        GetSy();
    }
    if (Is("AUTHID")) {
        GetSy();
        // The second step passes the argument of AUTHID, which is not kept.
        GetSy();
    }
    // Remembered because the model distinguishes AS TABLE OF from IS TABLE OF, and the word is
    // gone once the next token has been read.
    const bool is = Sy == kwIS;
    // Shared by AS OBJECT and UNDER, whose lists look the same. Without a parenthesis it does
    // nothing, so a type without a list passes as well.
    auto members = [&] {
        if (Sy != syLParent) return;
        GetSy();
        for (;;) {
            // These words have to be tested before the attribute case: MEMBER, STATIC and most of
            // the others are plain identifiers here and would be read as attribute names.
            if (Sy == kwNOT || Is("MEMBER") || Is("FINAL") || Is("OVERRIDING") || Is("INSTANTIABLE") ||
                Is("STATIC") || Is("MAP") || Is("ORDER") || Is("CONSTRUCTOR")) {
                auto m = std::make_unique<TMemberPrcData>(Objs);
                m->TypeName = d->GetObjName();
                ParseTypeDirective(m->Directive);
                if (Is("MEMBER") || Is("STATIC") || Is("MAP") || Is("ORDER") || Is("CONSTRUCTOR")) {
                    // MAP and ORDER stand in front of MEMBER, so they take one step more: MAP
                    // MEMBER FUNCTION needs two, STATIC FUNCTION one.
                    if (Is("MAP") || Is("ORDER")) GetSy();
                    GetSy();
                } else {
                    ErrMsg("Must be: MEMBER");
                }
                if (Is("PROCEDURE") || Is("FUNCTION")) {
                    m->IsFunction = Is("FUNCTION");
                    GetSy();
                } else {
                    ErrMsg("Must be: PROCEDURE / FUNCTION.");
                }
                std::string mname;
                Name(mname);
                m->SetObjName(mname);
                if (Sy == syLParent) m->ParamsText = ParenText();
                if (m->IsFunction && Is("RETURN")) {
                    GetSy();
                    // The result type is held as a single nameless field in OutParams, so that
                    // ParseDataType can read it like the type of a column.
                    auto r = std::make_unique<TFldData>(Objs);
                    ParseDataType(r.get(), false);
                    r->CharLength = r->FieldLength = 0;  // a PL/SQL result has no length
                    m->OutParams.push_back(std::move(r));
                }
                d->Members.push_back(std::move(m));
            } else if (Sy == syIdent) {
                ParseField(nullptr, d, nullptr, false);
            } else {
                TestSy(syIdent);
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
        // Behind the closing parenthesis NOT FINAL and NOT INSTANTIABLE apply to the type itself,
        // not to its last member.
        ParseTypeDirective(d->Directive);
    };
    if (Sy == kwAS || Sy == kwIS) {
        GetSy();
        if (Is("OBJECT")) {
            d->TypeForm = odObject;
            GetSy();
            members();
        } else if (Is("VARRAY") || Is("VARYING")) {
            d->TypeForm = odVArray;
            GetSy();
            if (Is("ARRAY")) GetSy();
            if (TestAndGetSy(syLParent)) {
                // VARRAY(10) OF NUMBER gives a limit of 10 and puts NUMBER into TypeField.
                if (Sy == syInteger) d->VArrayLimit = IntValue;
                GetSy();
                TestAndGetSy(syRParent);
            }
            if (TestAndGetSy(kwOF)) ParseDataType(d->TypeField.get(), false);
        } else if (Sy == kwTABLE) {
            d->TypeForm = is ? odIsTable : odAsTable;
            GetSy();
            if (TestAndGetSy(kwOF)) ParseDataType(d->TypeField.get(), false);
        } else {
            ErrMsg("Unknown TYPE-statement.");
        }
    } else if (Is("UNDER")) {
        GetSy();
        if (Sy == syIdent) {
            d->SuperType = Ident;
            GetSy();
        } else {
            ErrMsg("Must be: <Ident>.");
        }
        members();
    } else {
        ErrMsg("Must be: AS / IS / UNDER.");
    }
    if (fresh && o && !o->GetDomain(name)) o->AddObj(std::move(fresh));
}

// Understands ADD ATTRIBUTE with a list in parentheses; other changes are skipped. The new
// attributes go to AddedAttributes and not among the original ones, so the two groups stay
// distinct.
void TOracleParser::ParseAlterType() {
    GetSy();  // TYPE
    std::string name;
    if (!Name(name)) return;
    TObjs* o = GetObjs();
    TDmnData* d = o ? o->GetDomain(name) : nullptr;
    if (!d) {
        ErrMsg("Altered Type: " + name + " not exists.");
        SkipToTerm();
        return;
    }
    if (Is("ADD")) {
        GetSy();
        if (Is("ATTRIBUTE")) GetSy();
        if (TestAndGetSy(syLParent)) {
            while (Sy == syIdent) {
                ParseField(nullptr, nullptr, &d->AddedAttributes, false);
                if (Sy != syComma) break;
                GetSy();
            }
            TestAndGetSy(syRParent);
        }
        if (Is("CASCADE")) {
            d->Cascade = true;
            GetSy();
        }
    }
    SkipToTerm();
}

// ---------------------------------------------------------------- ALTER, DROP, GRANT, COMMENT

void TOracleParser::ParseAlter() {
    // Applies to the model the changes that scripts commonly use to complete a table: added
    // columns and constraints, and modified columns. Sequences, types and triggers have readers of
    // their own, and the remaining kinds are skipped. ParseObjText calls it too, for constraints
    // written after the CREATE TABLE.
    GetSy();
    aOperation = odbAlter;
    if (Is("SEQUENCE")) {
        ParseSequence(true);
    } else if (Is("TYPE")) {
        ParseAlterType();
    } else if (Sy == kwTRIGGER) {
        ParseAlterTrigger();
    } else if (Sy == kwTABLE) {
        GetSy();
        std::string table;
        if (!Name(table)) return;
        aObjType = dboTable;
        aObjName = table;
        TObjs* o = GetObjs();
        // May be null for a table the model does not hold. The statement is still read, and a
        // constraint is filed by table name alone.
        TTblData* t = o ? o->GetTable(table) : nullptr;
        if (Is("ADD")) {
            GetSy();
            if (Is("CONSTRAINT")) {
                ParseConstraint(table, nullptr);
            } else if (Is("PRIMARY") || Is("FOREIGN") || Sy == kwCHECK || Sy == kwUNIQUE) {
                auto c = std::make_unique<TCtrData>(Objs);
                c->SetTblName(table);
                ParseCtr(std::move(c));
            } else if (Sy == syLParent) {
                ParseTableFields(t, table, false);
            } else if (Sy == syIdent) {
                ParseField(t, nullptr, nullptr, false);
            } else {
                ErrMsg("Unknown ALTER TABLE ADD... statement.");
            }
        } else if (Sy == kwMODIFY) {
            GetSy();
            // The last argument makes ParseField change existing columns and not append new ones.
            if (Sy == syLParent) ParseTableFields(t, table, true);
            else if (Sy == syIdent) ParseField(t, nullptr, nullptr, true);
            else ErrMsg("Unknown ALTER TABLE MODIFY... statement.");
        } else if (Sy == kwDROP || Is("RENAME") || Is("ENABLE") || Is("DISABLE") || Is("MOVE") ||
                   Sy == kwPCTFREE || Is("LOGGING") || Is("NOLOGGING") || Is("SHRINK") || Is("TRUNCATE")) {
            SkipToTerm();  // the model reads such changes back from the database
        } else if (Sy != syIdent) {
            ErrMsg("Unknown ALTER TABLE statement.");
            GetSy();
        }
    } else if (Is("PACKAGE") || Is("PROCEDURE") || Is("FUNCTION") || Is("SESSION") || Sy == kwUSER || Sy == kwVIEW ||
               Is("ROLLBACK") || Is("SYSTEM") || Sy == kwINDEX || Is("DATABASE") || Is("TABLESPACE") ||
               Is("MATERIALIZED") || Is("ROLE") || Sy == kwSYNONYM) {
        SkipToTerm();
    } else if (Sy == syIdent) {
        ErrMsg("Unknown ALTER statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown ALTER-statement.");
        GetSy();
    }
}

void TOracleParser::ParseDrop() {
    // Notes the kind and name of the dropped object for the recorded statement. The model itself
    // is not changed, so an object created earlier in the script remains in it.
    aOperation = odbDrop;
    GetSy();
    if (Sy == kwPUBLIC) {
        GetSy();
        if (Sy != kwSYNONYM && !Is("DATABASE")) ErrMsg("Unknown DROP PUBLIC...");
        SkipToTerm();
        return;
    }
    if (Sy == kwINDEX || Sy == kwTABLE || Sy == kwTRIGGER || Sy == kwVIEW || Sy == kwUSER || Sy == kwSYNONYM ||
        Is("PROCEDURE") || Is("SEQUENCE") || Is("FUNCTION") || Is("LIBRARY") || Is("TYPE") || Is("PACKAGE") ||
        Is("ROLE") || Is("MATERIALIZED") || Is("DIRECTORY")) {
        // The kind has to be worked out before GetSy leaves the word. Kinds without a type of
        // their own here, such as roles and synonyms, are recorded as dboUnknown.
        aObjType = Sy == kwTABLE ? dboTable : Sy == kwVIEW ? dboView : Sy == kwTRIGGER ? dboTrigger
                 : Sy == kwINDEX ? dboIndex : Is("PACKAGE") ? dboPackage : Is("SEQUENCE") ? dboGenerator
                 : Is("PROCEDURE") || Is("FUNCTION") ? dboProcedure : dboUnknown;
        GetSy();
        if (Is("BODY")) GetSy();
        if (Sy == syIdent) aObjName = Ident;
        SkipToTerm();
    } else if (Sy == syIdent) {
        ErrMsg("Unknown drop statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown DROP-statement.");
        SkipToTerm();
    }
}

void TOracleParser::ParseGrant() {
    // GRANT is the current token and no GetSy comes before this, so the text starts with the
    // privileges.
    const std::string text = Trim(ExtractToTerm(rtSlash | rtSemicolonLine));
    auto g = std::make_unique<TGntData>(Objs);
    // the text after GRANT: the grant's definition writes the word again
    g->GrantText = CRLFText(text);
    g->GrantObjType = -1;
    DoLogNextLine("Grant: GRANT " + g->GrantText);
    if (Objs) {
        std::unique_ptr<TDbObj> obj(g.release());
        // The key is the whole statement, for example "GRANT SELECT ON EMP TO APP", so two grants
        // are the same only if their texts are. It is built from the object after release, as g is
        // empty by then.
        const std::string key = "GRANT " + static_cast<TGntData*>(obj.get())->GrantText;
        Objs->Grants.Add(key, obj);
    }
}

// Attaches the text of COMMENT ON TABLE or COLUMN to the object in the model. If the table or
// column is unknown, the target stays null and the statement is read without effect.
void TOracleParser::ParseComment() {
    aTyp = stDescription;
    GetSy();
    if (!TestAndGetSy(kwON)) return;
    TObjs* o = GetObjs();
    TDbObj* target = nullptr;
    if (Sy == kwCOLUMN) {
        GetSy();
        if (Sy != syIdent) {
            TestSy(syIdent);
            return;
        }
        // [schema.]table.column, each part quoted or not: the last two name the column
        const int start = SyStart;
        // Ident is not enough here, because for "EMP"."SAL" the tokenizer keeps only SAL. Stepping
        // to the next token shows where the name ends, and the parts are then taken from the
        // written text.
        GetSy();
        TStrings parts{std::string()};
        const std::string written = Trim(CopyTxt(start, SyStart - start));
        bool quoted = false;
        for (size_t i = 0; i < written.size(); ++i) {
            const char c = written[i];
            if (c == '"') {
                // Two quotes inside a quoted part stand for one, and the second is skipped by the
                // ++i.
                if (quoted && i + 1 < written.size() && written[i + 1] == '"') parts.back() += written[++i];
                else quoted = !quoted;
            } else if (c == '.' && !quoted) {
                parts.emplace_back();
            } else if (c != ' ' || quoted) {
                // Unquoted letters are folded to upper case and unquoted blanks dropped, while
                // quoted ones stay as written. For hr."Emp".sal the parts are HR, Emp and SAL, so
                // the table is Emp and the column SAL.
                parts.back() += quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (parts.size() >= 2 && o) {
            const std::string table = parts[parts.size() - 2], column = parts.back();
            aObjName = table;
            if (TTblData* t = o->GetTable(table)) target = FindField(t->Columns, column);
        }
    } else if (Sy == kwTABLE) {
        GetSy();
        if (Sy == syIdent) {
            aObjName = Ident;
            if (o) target = o->GetTable(Ident);
            GetSy();
        }
    } else if (Is("MATERIALIZED")) {  // the view itself is left out, with a warning
        SkipToTerm();
        return;
    } else {
        ErrMsg("Unknown COMMENT-statement.");
        SkipToTerm();
        return;
    }
    if (!TestAndGetSy(kwIS)) return;
    if (Sy == syString) {
        if (target) target->SetDescription(ValueText);
        GetSy();
    } else {
        TestSy(syString);
    }
}

// ---------------------------------------------------------------- object texts

void TOracleParser::ParseObjText(TDbObj* obj) {
    // Reads the DDL stored in an object's Source back into that same object. The class of the
    // object decides which reader runs, and the readers get the object as their argument, so they
    // fill it and do not add a new one. An object without source is left untouched.
    if (!obj || obj->Source.empty()) return;
    std::string text = CRLFText(obj->Source);
    // From here on ErrMsg ties its messages to this object; it is reset at the end so that later
    // script errors are reported the ordinary way.
    curObj_ = obj;
    auto run = [&](const std::string& source, const std::function<void()>& read) {
        // The added slash line gives each text a terminator, which the readers of bodies look for.
        AssignTxt(source + "\r\n/\r\n");
        Guarded([&] {
            GetSy();
            StatementStart = SyStart;
            if (!TestAndGetSy(kwCREATE)) return;
            if (Sy == kwOR) {
                GetSy();
                if (Is("REPLACE")) GetSy();
            }
            read();
        });
    };
    // "CREATE OR REPLACE [NON]EDITIONABLE <kind> BODY" at the start of a line
    auto cutAt = [&](const char* kind) -> size_t {
        size_t from = 0;
        for (;;) {
            const size_t nl = text.find('\n', from);
            if (nl == std::string::npos) return std::string::npos;
            // Looks at no more than 120 characters after each line break. The kind must begin
            // within the first 60: in CREATE OR REPLACE EDITIONABLE PACKAGE BODY it begins at 30,
            // after 18 and 12 characters. The search starts behind the first line break, so the
            // statement that opens the text is not found as its own body.
            std::string line = UpperCase(Trim(text.substr(nl + 1, 120)));
            if (line.rfind("CREATE OR REPLACE ", 0) == 0 && line.find(kind) != std::string::npos &&
                line.find(kind) < 60)
                return nl + 1;
            from = nl + 1;
        }
    };
    auto skipEditionable = [&] {
        if (Is("FORCE") || Is("NOFORCE")) GetSy();
        if (Is("EDITIONABLE") || Is("NONEDITIONABLE") || Is("EDITIONING")) GetSy();
    };
    if (auto* p = dynamic_cast<TPkgData*>(obj)) {
        // The DDL holds specification and body one after the other. They are run separately
        // because one run reads a single CREATE, and ParsePackage puts each text into its own
        // field of the same object.
        const size_t cut = cutAt("PACKAGE BODY ");
        const std::string spec = Trim(cut == std::string::npos ? text : text.substr(0, cut));
        run(spec, [&] {
            skipEditionable();
            if (Is("PACKAGE")) ParsePackage(p);
        });
        if (cut != std::string::npos)
            run(Trim(text.substr(cut)), [&] {
                skipEditionable();
                if (Is("PACKAGE")) ParsePackage(p);
            });
    } else if (auto* t = dynamic_cast<TTrgData*>(obj)) {
        // An ALTER TRIGGER statement can follow the trigger in the DDL. It is cut off first, since
        // the body is read up to a slash line and would otherwise take it in.
        const size_t alter = UpperCase(text).find("\nALTER TRIGGER ");
        if (alter != std::string::npos) text = text.substr(0, alter);
        // the DDL ends with the body's "/" line
        std::string body = Trim(text);
        if (body.size() >= 1 && body.back() == '/') body = Trim(body.substr(0, body.size() - 1));
        run(body, [&] {
            skipEditionable();
            if (Sy == kwTRIGGER) ParseTrigger(t);
        });
    } else if (auto* d = dynamic_cast<TDmnData*>(obj)) {
        // Only the part before the type body is read, as the model has no place for the body.
        const size_t cut = cutAt("TYPE BODY ");
        run(Trim(cut == std::string::npos ? text : text.substr(0, cut)), [&] {
            skipEditionable();
            if (Is("TYPE")) ParseType(d);
        });
    } else if (auto* tb = dynamic_cast<TTblData*>(obj)) {
        run(Trim(text), [&] {
            bool temporary = false;
            if (Is("GLOBAL")) {
                GetSy();
                if (Is("TEMPORARY")) GetSy();
                temporary = true;
            }
            if (Sy == kwTABLE) ParseTable(tb, temporary);
            // constraints written after the table (ALTER TABLE in the DDL)
            while (Sy == syTerm || Sy == kwALTER) {
                if (Sy == syTerm) {
                    GetSy();
                    continue;
                }
                // Each ALTER TABLE behind the table adds its constraint through the same code as
                // in a script. The loop goes on only if the statement ended at a terminator;
                // otherwise the rest of the text is left unread.
                ParseAlter();
                if (Sy != syTerm) break;
            }
        });
    } else if (auto* pr = dynamic_cast<TPrcData*>(obj)) {
        std::string src = Trim(text);
        // A source that begins with PROCEDURE or FUNCTION lacks the CREATE that run insists on, so
        // it is put in front: "FUNCTION F RETURN NUMBER" becomes "CREATE FUNCTION F RETURN
        // NUMBER".
        if (UpperCase(src).rfind("PROCEDURE", 0) == 0 || UpperCase(src).rfind("FUNCTION", 0) == 0)
            src = "CREATE " + src;
        run(src, [&] {
            skipEditionable();
            if (Is("PROCEDURE") || Is("FUNCTION")) ParseProcedure(pr, Is("FUNCTION"));
        });
    } else if (auto* v = dynamic_cast<TViwData*>(obj)) {
        run(Trim(text), [&] {
            skipEditionable();
            if (Sy == kwVIEW) ParseView(v);
        });
    }
    curObj_ = nullptr;
    Text.clear();
}

// ---------------------------------------------------------------- dependencies

void TOracleParser::Link_Depend() {
    // The base class links first; then the dependencies on user types are added, in the form
    // LinkDepend(user, used).
    TCustomSQLParser::Link_Depend();
    TObjs* o = GetObjs();
    if (!o) return;
    // Gives null for an empty name and for a type the model does not hold, so columns of built-in
    // types add no link.
    auto type = [&](const std::string& name) -> TDbObj* { return name.empty() ? nullptr : o->GetDomain(name); };
    for (const auto& e : o->Domains) {
        auto* d = dynamic_cast<TDmnData*>(e.obj.get());
        if (!d) continue;
        if (TDbObj* s = type(d->SuperType)) LinkDepend(d, s);
        // A subtype made with UNDER does not get its TypeForm set to odObject by ParseType, so it
        // is recognized by its supertype; otherwise its attributes would not be followed.
        if (d->TypeForm == odObject || !d->SuperType.empty())
            for (const auto& a : d->Attributes)
                if (TDbObj* u = type(a->DomainName)) LinkDepend(d, u);
        // A collection depends on its element type: T_LIST AS TABLE OF T_ITEM links T_LIST to
        // T_ITEM.
        if (d->TypeForm == odVArray || d->TypeForm == odAsTable || d->TypeForm == odIsTable)
            if (TDbObj* u = type(d->TypeField->DomainName)) LinkDepend(d, u);
    }
    for (const auto& e : o->Tables) {
        auto* t = static_cast<TTblData*>(e.obj.get());
        // An object table depends on the type it is made OF, besides the types of its single
        // columns.
        if (TDbObj* u = type(t->OfType)) LinkDepend(t, u);
        for (const auto& c : t->Columns)
            if (TDbObj* u = type(c->DomainName)) LinkDepend(t, u);
    }
}

}  // namespace qx::dbc
