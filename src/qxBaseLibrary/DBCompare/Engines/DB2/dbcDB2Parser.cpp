/*
 * Parses DB2 SQL into the comparer's model and holds the helpers that quote, key and wrap DB2
 * text. ParseText walks a whole script statement by statement, while ParseObjText re-reads the
 * stored source of one view or trigger into the object it is given. Both drive the same methods
 * over the current symbol Sy; curObj_ tells them which mode is on and changes where errors go and
 * where a body ends. Names pass through SchemaPart and NamePart, which the next name read
 * overwrites. Link_Depend runs on the filled model and ties indexes and constraints to tables
 * stored under a schema key.
 */
#include "dbcDB2Parser.h"

#include <string_view>

#include "dbcCompObj.h"
#include "dbcTypes.h"

namespace qx::dbc {

namespace {
// Pairs a reserved word with its symbol code. BuildResWords casts the code to uint8_t, so a new
// one must stay below 256; the highest here is 110.
struct TWord {
    std::string_view word;
    int sy;
};

// CHAR and CHARACTER share a code.
constexpr TWord kWords[] = {
    {"ADD", 30}, {"AFTER", 31}, {"ALIAS", 32}, {"ALLOW", 33}, {"ALTER", 34}, {"AS", 35}, {"AUTHORIZATION", 36},
    {"BEFORE", 37}, {"BUFFERPOOL", 38}, {"BY", 39}, {"CACHE", 40}, {"CAPTURE", 41}, {"CARDINALITY", 42},
    {"CHAR", 43}, {"CHARACTER", 43}, {"CHECK", 44}, {"CLUSTER", 45}, {"CONNECT", 46}, {"COMMIT", 47},
    {"CONSTRAINT", 48}, {"CREATE", 49}, {"CURRENT", 50}, {"DATA", 51}, {"DATABASE", 52}, {"DB2SQL", 53},
    {"DEFAULT", 54}, {"DELETE", 55}, {"DISALLOW", 56}, {"DOUBLE", 57}, {"EACH", 58}, {"FILE", 59}, {"FOR", 60},
    {"FOREIGN", 61}, {"GENERATED", 62}, {"GRANT", 63}, {"GROUP", 64}, {"GRAPHIC", 65}, {"IDENTITY", 66}, {"IN", 67},
    {"INCREMENT", 68}, {"INDEX", 69}, {"INSERT", 70}, {"KEY", 71}, {"LONG", 72}, {"MODE", 73}, {"NEW", 74},
    {"NEW_TABLE", 75}, {"NO", 76}, {"NOT", 77}, {"NULL", 78}, {"OF", 79}, {"OLD", 80}, {"OLD_TABLE", 81}, {"ON", 82},
    {"OPTIMIZATION", 83}, {"OPTION", 84}, {"PARTITION", 85}, {"PATH", 86}, {"PRIMARY", 87}, {"RECOVERY", 88},
    {"REFERENCES", 89}, {"REFERENCING", 90}, {"RESET", 91}, {"RESTRICT", 92}, {"ROW", 93}, {"SCHEMA", 94},
    {"SELECT", 95}, {"SET", 96}, {"START", 97}, {"SYSTEM", 98}, {"TABLE", 99}, {"TABLESPACE", 100}, {"TO", 101},
    {"TRIGGER", 102}, {"UNIQUE", 103}, {"UPDATE", 104}, {"USER", 105}, {"USING", 106}, {"VIEW", 107}, {"WHEN", 108},
    {"WITH", 109}, {"YEARS", 110},
};

// Looks a word up at compile time, so the kw constants cannot drift from the codes in kWords. The
// search is linear and case-sensitive, so words must be given in upper case.
constexpr int W(std::string_view w) {
    for (const TWord& e : kWords)
        if (e.word == w) return e.sy;
    // A misspelt word yields -1 and still compiles, so check the spelling against kWords when
    // adding a constant.
    return -1;
}

// These exist so that the parser can compare Sy with a plain integer. Words without a constant are
// compared through W("...") at the place of use.
constexpr int kwADD = W("ADD"), kwAFTER = W("AFTER"), kwALIAS = W("ALIAS"), kwALLOW = W("ALLOW"),
              kwALTER = W("ALTER"), kwAS = W("AS"), kwAUTHORIZATION = W("AUTHORIZATION"), kwBEFORE = W("BEFORE"),
              kwBY = W("BY"), kwCACHE = W("CACHE"), kwCAPTURE = W("CAPTURE"), kwCARDINALITY = W("CARDINALITY"),
              kwCHAR = W("CHAR"), kwCHECK = W("CHECK"), kwCLUSTER = W("CLUSTER"), kwCONNECT = W("CONNECT"),
              kwCOMMIT = W("COMMIT"), kwCONSTRAINT = W("CONSTRAINT"), kwCREATE = W("CREATE"),
              kwCURRENT = W("CURRENT"), kwDATA = W("DATA"), kwDEFAULT = W("DEFAULT"), kwDELETE = W("DELETE"),
              kwDISALLOW = W("DISALLOW"), kwDOUBLE = W("DOUBLE"), kwEACH = W("EACH"), kwFOR = W("FOR"),
              kwFOREIGN = W("FOREIGN"), kwGENERATED = W("GENERATED"), kwGRANT = W("GRANT"), kwGROUP = W("GROUP"),
              kwGRAPHIC = W("GRAPHIC"), kwIDENTITY = W("IDENTITY"), kwIN = W("IN"), kwINCREMENT = W("INCREMENT"),
              kwINDEX = W("INDEX"), kwINSERT = W("INSERT"), kwKEY = W("KEY"), kwLONG = W("LONG"), kwMODE = W("MODE"),
              kwNEW = W("NEW"), kwNEW_TABLE = W("NEW_TABLE"), kwNO = W("NO"), kwNOT = W("NOT"), kwNULL = W("NULL"),
              kwOF = W("OF"), kwOLD = W("OLD"), kwOLD_TABLE = W("OLD_TABLE"), kwON = W("ON"),
              kwOPTIMIZATION = W("OPTIMIZATION"), kwOPTION = W("OPTION"), kwPATH = W("PATH"),
              kwPRIMARY = W("PRIMARY"), kwREFERENCES = W("REFERENCES"), kwREFERENCING = W("REFERENCING"),
              kwRESET = W("RESET"), kwRESTRICT = W("RESTRICT"), kwROW = W("ROW"), kwSCHEMA = W("SCHEMA"),
              kwSET = W("SET"), kwSTART = W("START"), kwSYSTEM = W("SYSTEM"), kwTABLE = W("TABLE"),
              kwTABLESPACE = W("TABLESPACE"), kwTO = W("TO"), kwTRIGGER = W("TRIGGER"), kwUNIQUE = W("UNIQUE"),
              kwUPDATE = W("UPDATE"), kwUSER = W("USER"), kwUSING = W("USING"), kwVIEW = W("VIEW"),
              kwWHEN = W("WHEN"), kwWITH = W("WITH");

// Splitting and rejoining gives mixed line breaks one form, so trigger texts do not differ by
// their line ends alone.
std::string CRLFText(const std::string& s) { return JoinLines(SplitLines(s)); }

// Lower-case letters fail this test on purpose: DB2 folds unquoted names to upper case, so a name
// holding one has to be quoted to survive.
bool UpperIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' || c == '@' || c == '_';
}
}  // namespace

// Ignores case, unlike W, and answers syIdent for a word that is not reserved. DB2QuoteIdent
// relies on that answer to decide on quotes.
int DB2SymbolByResWord(const std::string& word) {
    const std::string up = UpperCase(word);
    for (const TWord& e : kWords)
        if (e.word == up) return e.sy;
    return syIdent;
}

// Quotes a name only where DB2 needs it: ORDERS stays bare, while Orders, TABLE and MY COL get
// double quotes. An empty name comes back empty, without quotes.
std::string DB2QuoteIdent(const std::string& name) {
    if (name.empty()) return name;
    // The first character has a stricter rule than the rest: it must be A to Z, so _X and 1A are
    // quoted although both characters are fine further on. The loop therefore starts at index 1.
    bool quote = DB2SymbolByResWord(name) != syIdent || !(name[0] >= 'A' && name[0] <= 'Z');
    for (size_t i = 1; i < name.size() && !quote; ++i) quote = !UpperIdentChar(name[i]);
    if (!quote) return name;
    std::string r = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and does not end the
        // identifier early.
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// Builds the key under which the model is searched: SALES and ORDERS give SALES.ORDERS, an empty
// schema gives ORDERS. No quoting is applied, so the parts must be the plain names.
std::string DB2ObjKey(const std::string& schema, const std::string& name) {
    return schema.empty() ? name : schema + "." + name;
}

// Rewraps a long body into lines of about 80 characters without touching literals or comments. The
// first pass copies the text to t and marks where a line may or must break; the second cuts t at
// those marks. A text under 80 characters is returned as it is, not even trimmed.
std::string DB2FormatBody(const std::string& text) {
    if (text.size() < 80) return text;
    // Line breaks outside literals and comments become blanks; the break that
    // ends a "--" comment stays. Blanks outside literals and comments may break.
    std::string t;
    // Runs parallel to t: mark[i] belongs to t[i]. Append through put alone, or the second pass
    // reads the marks of the wrong characters.
    std::vector<char> mark;  // 'b' breakable blank, 'f' forced break, 0 kept
    auto put = [&](char c, char m) {
        t += c;
        mark.push_back(m);
    };
    // Each branch moves i past what it consumed, so quotes inside comments and dashes inside
    // literals are not taken for the start of something new.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Literals and quoted names are copied with mark 0, so blanks and line breaks inside them
        // stay as they are. One that is not closed runs to the end of the text.
        if (c == '\'' || c == '"') {
            put(c, 0);
            ++i;
            while (i < text.size()) {
                put(text[i], 0);
                if (text[i++] == c) {
                    // A doubled quote is part of the literal: in 'it''s' the pair after "it" is
                    // copied and the loop goes on to the last quote.
                    if (i < text.size() && text[i] == c) {
                        put(text[i++], 0);
                        continue;
                    }
                    break;
                }
            }
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\r' && text[i] != '\n') put(text[i++], 0);
            // Takes \r\n, a lone \r or a lone \n as the one end of the comment. The forced break
            // put in its place keeps the following code from being pulled into the comment.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            put('\n', 'f');
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            while (i < stop) put(text[i++], 0);
        } else if (c == '\r' || c == '\n') {
            // The pair \r\n counts as one break and leaves one blank, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            put(' ', 'b');
        } else {
            put(c, c == ' ' ? 'b' : 0);
            ++i;
        }
    }
    std::string r;
    // s is where the current output line starts in t, and rem is the last breakable blank seen
    // within 80 characters of s, or -1 when there is none.
    size_t s = 0;
    long rem = -1;
    // Copies from up to but not including to, so the blank or break at the cut is dropped and
    // replaced by the line end.
    auto line = [&](size_t from, size_t to) { r += t.substr(from, to - from) + "\r\n"; };
    for (size_t i = 0; i < t.size(); ++i) {
        if (mark[i] == 'f') {
            line(s, i);
            s = i + 1;
            rem = -1;
        } else if (mark[i] == 'b') {
            // A cut is decided only on reaching a blank. With blanks at 40, 75 and 90 and s at 0,
            // the one at 90 is too far, so the line ends at 75 and the next starts at 76.
            if (i - s < 80) {
                rem = static_cast<long>(i);
            } else if (rem >= static_cast<long>(s)) {
                line(s, static_cast<size_t>(rem));
                s = static_cast<size_t>(rem) + 1;
                rem = -1;
            } else {
                // No blank was found within the limit, so a single long word or literal fills the
                // line; it is cut at this first blank after it instead of in its middle.
                line(s, i);
                s = i + 1;
                rem = -1;
            }
        }
    }
    // What follows the last cut still has to be written. Trim then removes the line end that the
    // last line added.
    if (s < t.size()) line(s, t.size());
    return Trim(r);
}

// ---------------------------------------------------------------- tokens

TDB2Parser::TDB2Parser(TCustomObjs* objs) : TCustomSQLParser(objs) {
    // The words are built here because a call made during the base constructor would not reach
    // this class's BuildResWords.
    SetDatabaseType(dbDB2);
    BuildResWords();
}

// Starts from an empty list, so a repeated call does not pile up entries, then adds the DB2 words
// after those of the base class.
void TDB2Parser::BuildResWords() {
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    for (const TWord& e : kWords) ResWords.Add(std::string(e.word), static_cast<uint8_t>(e.sy));
}

// Returns null when the parser works without a model, so a caller has to test the result.
TDB2ServerOptions* TDB2Parser::GetDB2ServerOptions() const {
    return Objs ? &DB2Options(Objs->ServerOptions) : nullptr;
}

// Turns a double-quoted token into an identifier, since in DB2 double quotes delimit names and not
// strings. The rest of the parser can then test for syIdent alone. It must happen before the base
// hook, which would otherwise still see a string.
void TDB2Parser::DoAfterGetSy() {
    if (Sy == syString && QuoteChar == '"') {
        Sy = syIdent;
        Ident = ValueText;
    }
    TCustomSQLParser::DoAfterGetSy();
}

// Lets a comment change the statement terminator in mid-script. When Comment holds "#SET
// TERMINATOR @", the statements after it end at "@", so a trigger body may contain ";". The
// comment counts as skipped whether or not it was such a directive.
bool TDB2Parser::SkipComment() {
    if (!TCustomSQLParser::SkipComment()) return false;
    // --#SET TERMINATOR x, as the DB2 command line processor reads it
    const std::string c = Trim(Comment);
    static const std::string head = "#SET TERMINATOR";
    // The size must exceed that of the head, as a bare directive names no terminator. The
    // comparison ignores case.
    if (c.size() > head.size() && UpperCase(c.substr(0, head.size())) == head) {
        const std::string term = Trim(c.substr(head.size()));
        // A rest with a blank in it is taken for ordinary comment text and leaves the terminator
        // as it was.
        if (!term.empty() && term.find(' ') == std::string::npos) SetTermStr(term);
    }
    return true;
}

// Outside ParseObjText the base class reports the error. While curObj_ is set the message starts
// with the kind and name of the object, because a position inside a catalogue text says little
// without them.
void TDB2Parser::ErrMsg(const std::string& text) {
    if (!curObj_) {
        TCustomSQLParser::ErrMsg(text);
        return;
    }
    // AdmitError may turn the message down; then nothing is shown or stored.
    if (!AdmitError()) return;
    const std::string msg =
        std::string(curObj_->KindCode == kcTrigger ? "Trigger " : "View ") + curObj_->GetObjName() + ": " + text;
    // The message is shown directly only if no error is on record yet, but it is stored below in
    // either case.
    if (!MsgManager.GetIsErr()) DoErrorMessage(msg + GetScriptInfo());
    if (!ScriptFileName.empty())
        MsgManager.AddScriptMsg(msg, ScriptFileName, GetPosX(), PosY, mt_Err);
    else
        MsgManager.AddObjMsg(msg + GetScriptInfo(), curObj_, GetPosX(), PosY, mt_Err);
}

// Tries schema.name first and falls back to the bare name, which finds a table stored without a
// schema. Returns null without a model or a match, and the caller has to cope with that.
TTblData* TDB2Parser::FindTable(const std::string& schema, const std::string& name) const {
    TObjs* o = GetObjs();
    if (!o) return nullptr;
    if (TTblData* t = o->GetTable(DB2ObjKey(schema, name))) return t;
    return schema.empty() ? nullptr : o->GetTable(name);
}

// Reads "name" or "schema.name" into NamePart and SchemaPart, and accepts "*" for a part. Both
// members are cleared at the start, so a caller that needs a name later must copy it before the
// next call. On failure it returns false, and the symbol that did not fit stays current.
bool TDB2Parser::Obj_Ident() {
    SchemaPart.clear();
    NamePart.clear();
    auto part = [&](std::string& into) {
        if (Sy == syIdent) into = Ident;
        else if (Sy == syStar) into = "*";
        else {
            TestSy(syPoint);
            return false;
        }
        GetSy();
        return true;
    };
    if (!part(NamePart)) return false;
    if (Sy == syPoint) {
        GetSy();
        // The first part turns out to be the schema only once the point is seen: for SALES.ORDERS,
        // SALES is read into NamePart and then moved over.
        SchemaPart = NamePart;
        NamePart.clear();
        return part(NamePart);
    }
    return true;
}

// Returns the text from start to the end of the statement and moves the parser there. A catalogue
// text holds one object, so there it runs to the end of the text; in a script it stops before the
// terminator.
std::string TDB2Parser::RestText(int start) {
    if (curObj_) {
        while (Sy != syEOF) GetSy();
        // Positions count from 1: with a length of 10 and start 4 this copies 7 characters, 4 to
        // 10.
        return Trim(CopyTxt(start, LengthTxt() + 1 - start));
    }
    SkipToTerm();
    return Trim(CopyTxt(start, SyStart - start));
}

// Moves past a compound statement, terminators inside included, and stops on the symbol after its
// closing END. Call it with BEGIN as the current symbol. At the end of the text it simply stops,
// without a message.
void TDB2Parser::SkipBlock() {
    // BEGIN [ATOMIC] ... END; IF/CASE/FOR/WHILE/LOOP/REPEAT close with END <word>
    int depth = 0;
    while (Sy != syEOF) {
        // CASE is counted along with BEGIN, because a CASE expression closes with a bare END that
        // would otherwise be taken for the end of the block.
        if (IsIdent("BEGIN") || IsIdent("CASE")) {
            ++depth;
        } else if (IsIdent("END")) {
            GetSy();
            // The openings of these words are not counted, so their END must not be either. In
            // BEGIN IF ... END IF; END the depth goes to 1, stays there at END IF and reaches 0 at
            // the last END.
            if (IsIdent("IF") || IsIdent("FOR") || IsIdent("WHILE") || IsIdent("LOOP") || IsIdent("REPEAT")) {
                GetSy();
                continue;
            }
            // A CASE statement closes with END CASE; the second word is consumed so that it does
            // not count as a new opening.
            if (IsIdent("CASE")) GetSy();
            if (--depth <= 0) return;
            continue;
        }
        GetSy();
    }
}

// ---------------------------------------------------------------- statements

void TDB2Parser::ParseText() {
    // The schema and path set by one script must not leak into the next, so both start empty here,
    // as does the copy kept in the model.
    CurrentSchema.clear();
    CurrentPath.clear();
    if (Objs) Objs->CurrentSchema.clear();
    GetSy();
    while (Sy != syEOF) {
        if (TerminateRunning) break;
        // Marks where the recorded text begins. The fields reset below are filled by the statement
        // methods and read again when the statement is recorded, so without the reset a statement
        // would inherit the name or type of the one before.
        StatementStart = SyStart;
        aTyp = stStatement;
        aObjName.clear();
        aObjType = dboUnknown;
        aOperation = odbUnknown;
        bool record = true;
        // A lone terminator is an empty statement and is not recorded.
        if (Sy == syTerm) {
            GetSy();
            continue;
        }
        if (IsIdent("TERMINATE")) {
            GetSy();
        } else if (Sy == kwCREATE) {
            StatementCreate();
        } else if (Sy == kwCONNECT) {
            StatementConnect();
        } else if (Sy == kwALTER) {
            StatementAlter();
        } else if (Sy == kwSET) {
            StatementSet();
        } else if (Sy == kwINSERT || Sy == kwUPDATE || Sy == kwDELETE) {
            // Kept because GetSy replaces Sy, while the type and operation are chosen further
            // down.
            const int first = Sy;
            GetSy();
            // INSERT INTO and DELETE FROM have a word before the table name; UPDATE names the
            // table at once.
            if (first != kwUPDATE && (Sy == kwIN || IsIdent("INTO") || IsIdent("FROM"))) GetSy();
            if (Obj_Ident()) aObjName = NamePart;
            aTyp = first == kwINSERT ? stInsert : first == kwUPDATE ? stUpdate : stDelete;
            aOperation = first == kwINSERT ? odbInsert : first == kwUPDATE ? odbUpdate : odbDelete;
            aObjType = dboTable;
            SkipToTerm();
        } else if (Sy == kwCOMMIT) {
            GetSy();
            if (IsIdent("WORK")) GetSy();
            aTyp = st_Commit;
        } else if (Sy == kwGRANT) {
            StatementGrant();
        } else if (IsIdent("DROP") || IsIdent("COMMENT") || IsIdent("RENAME") || IsIdent("CALL") ||
                   Sy == W("SELECT") || IsIdent("REVOKE") || IsIdent("DECLARE") || IsIdent("LOCK") ||
                   IsIdent("ROLLBACK") || IsIdent("REFRESH") || IsIdent("REORG") || IsIdent("RUNSTATS") ||
                   IsIdent("LABEL") || IsIdent("TRUNCATE") || IsIdent("VALUES") || Sy == kwWITH) {
            // DDL and data statements the model does not hold
            SkipToTerm();
        } else {
            // The statement is reported and left unrecorded. GetSy steps past the unknown word
            // first, then the rest is skipped, so parsing resumes at the next statement.
            ErrMsg("Unknown statement: " + (Sy == syIdent ? Ident : SyWord));
            GetSy();
            SkipToTerm();
            record = false;
        }
        // The text is joined from the part before the password, five asterisks and the part after
        // it. In "CONNECT TO D USER U USING abc" the password starts at 27 with length 3, so 26
        // characters come first and the tail starts at 30.
        if (record && secretLen_ > 0) {
            // the password stays with the connection options, never in the statement
            const std::string text = CopyTxt(StatementStart, secretStart_ - StatementStart) + "*****" +
                                     CopyTxt(secretStart_ + secretLen_, SyStart - secretStart_ - secretLen_);
            DoAddStatement(Trim(text), aTyp, aObjName, aObjType, aOperation, {});
        } else if (record) {
            DoAddStatement(aTyp, aObjName, aObjType, aOperation, {});
        }
        // Cleared after each statement; otherwise the next one would be masked at positions that
        // belong to this one.
        secretLen_ = 0;
        if (Sy != syEOF) {
            // A statement method should stop on the terminator. Anything left over is reported
            // once and skipped, so one bad clause does not disturb the next statement.
            if (Sy != syTerm) {
                TestSy(syTerm);
                SkipToTerm();
            }
            GetSy();
        }
    }
    // Leaves the model with the schema in force at the end of the script, also when the loop was
    // stopped early.
    if (Objs) Objs->CurrentSchema = CurrentSchema;
}

// Picks the parser by the word after CREATE. The branches for tables, views, triggers and indexes
// put an object into the model; the others only move to the end and leave a recorded statement.
void TDB2Parser::StatementCreate() {
    GetSy();
    aOperation = odbCreate;
    if (IsIdent("OR")) {  // CREATE OR REPLACE (9.7 and later)
        GetSy();
        if (IsIdent("REPLACE")) GetSy();
    }
    if (Sy == kwTABLE) {
        ParseTable();
    } else if (Sy == kwTRIGGER) {
        // Null asks for a new object that is added to the model; ParseObjText passes an existing
        // one instead.
        ParseTrigger(nullptr);
    } else if (Sy == kwALIAS) {
        GetSy();
        // Both names are read to check the syntax, but no alias is kept and the recorded statement
        // carries no object name.
        Obj_Ident();
        if (TestAndGetSy(kwFOR)) Obj_Ident();
    } else if (Sy == kwUNIQUE || Sy == kwINDEX) {
        ParseIndex();
    } else if (Sy == kwSCHEMA) {
        GetSy();
        aObjType = dboSchema;
        // The name is optional, since CREATE SCHEMA AUTHORIZATION may follow without one; aObjName
        // then stays empty.
        if (Sy == syIdent) {
            aObjName = Ident;
            GetSy();
        }
        if (Sy == kwAUTHORIZATION) {
            GetSy();
            Obj_Ident();
        }
    } else if (Sy == kwVIEW) {
        ParseView(nullptr);
    } else if (Sy == kwTABLESPACE || Sy == kwSYSTEM || Sy == kwUSER || IsIdent("REGULAR") || IsIdent("LARGE") ||
               IsIdent("TEMPORARY") || IsIdent("BUFFERPOOL") || Sy == W("BUFFERPOOL") || IsIdent("SEQUENCE") ||
               IsIdent("PROCEDURE") || IsIdent("FUNCTION") || IsIdent("DISTINCT") || IsIdent("TYPE") ||
               Sy == W("DATABASE")) {
        // table spaces, buffer pools, sequences and routines are not held by the model
        // a routine's body may hold ";": its BEGIN ... END block is read whole
        while (Sy != syTerm && Sy != syEOF) {
            if (IsIdent("BEGIN")) SkipBlock();
            else GetSy();
        }
    } else {
        ErrMsg("Unknown CREATE-statement");
        GetSy();
        SkipToTerm();
    }
}

// Reads the columns and constraints between the parentheses, then the table options. The table is
// added at the very end, when it is complete, while its constraints go into the model as they are
// met and refer to it by name and schema.
void TDB2Parser::ParseTable() {
    GetSy();
    if (!Obj_Ident()) return;
    auto t = std::make_unique<TTblData>(Objs);
    // Copied now, because a REFERENCES clause further down runs Obj_Ident again and overwrites
    // NamePart and SchemaPart.
    t->SetObjName(NamePart);
    t->SetSchema(SchemaOr());
    aObjType = dboTable;
    aObjName = NamePart;
    if (TestAndGetSy(syLParent)) {
        for (;;) {
            // The constraint words must be tested before the column branch, which also accepts
            // reserved words as column names and would read PRIMARY as a column.
            if (Sy == kwCONSTRAINT || Sy == kwPRIMARY || Sy == kwFOREIGN || Sy == kwUNIQUE || Sy == kwCHECK) {
                auto c = std::make_unique<TCtrData>(Objs);
                c->SetTblName(t->GetObjName());
                c->SetSchema(t->GetSchema());
                // AddObj takes over ownership, so the object is filled and its name checked
                // through this pointer before the move.
                TCtrData* raw = c.get();
                if (Sy == kwCONSTRAINT) ParseConstraint(raw);
                else ParseCtr(raw);
                raw->CheckSysName();
                AddObj(std::move(c));
            } else if (Sy == syIdent || Sy >= kBaseSymbolCount) {
                ParseField(t.get());
            } else {
                TestSy(syIdent);
                break;
            }
            if (Sy != syComma) break;
            GetSy();
        }
        TestAndGetSy(syRParent);
    }
    for (;;) {
        // The options may come in any order. The loop ends at the first symbol it does not know,
        // which ParseText then reports if it is not the terminator.
        if (Sy == kwIN) {
            GetSy();
            if (Sy == syIdent) {
                t->TableSpaceName = Ident;
                GetSy();
            }
        } else if (IsIdent("INDEX") || Sy == kwINDEX || IsIdent("LONG") || Sy == kwLONG) {
            // INDEX IN and LONG IN name other table spaces. Their IN is consumed here so that the
            // branch above does not store them as the table's own.
            GetSy();
            if (Sy == kwIN) GetSy();
            if (Sy == syIdent) GetSy();
        } else if (Sy == kwNOT) {
            GetSy();
            if (TestIdent("LOGGED")) GetSy();
            if (TestIdent("INITIALLY")) GetSy();
        } else if (Sy == kwDATA) {
            GetSy();
            if (Sy == kwCAPTURE) GetSy();
            else ErrMsg("Must be: CAPTURE");
            if (IsIdent("CHANGES") || IsIdent("NONE")) GetSy();
            else ErrMsg("Must be: CHANGES");
        } else if (IsIdent("COMPRESS") || IsIdent("ORGANIZE") || IsIdent("DISTRIBUTE") || Sy == W("PARTITION")) {
            // storage clauses the model does not hold
            while (Sy != syTerm && Sy != syEOF && Sy != kwIN && Sy != kwNOT && Sy != kwDATA) {
                // A parenthesised group is taken whole, so an IN or NOT inside it does not end the
                // skipping.
                if (Sy == syLParent) ParenText();
                else GetSy();
            }
        } else {
            break;
        }
    }
    AddObj(std::move(t));
}

// Reads one column with its type and options and appends it to the table. Called with the column
// name as the current symbol; without a table the column is parsed and then dropped.
void TDB2Parser::ParseField(TTblData* table) {
    auto f = std::make_unique<TFldData>(Objs);
    // Owner and table name must be set before ParseDataType, which reads them for a constraint
    // written inside the column.
    f->OwnerObj = table;
    f->TableName = table ? table->GetObjName() : std::string();
    // A reserved word may serve as a column name; Ident does not apply to it, so its text comes
    // from SyWord.
    f->SetObjName(Sy == syIdent ? Ident : SyWord);
    GetSy();
    ParseDataType(f.get());
    if (!table) return;
    // On a duplicate the first column stays and this one is discarded with a message.
    if (FindField(table->Columns, f->GetObjName())) {
        ErrMsg("Duplicate column: " + f->GetObjName());
        return;
    }
    table->Columns.push_back(std::move(f));
}

// Reads the type, then the optional FOR ... DATA, then the column options until a symbol fits none
// of them. That symbol stays current for the caller, normally a comma or the closing parenthesis.
void TDB2Parser::ParseDataType(TFldData* f) {
    // Reads an optional "(n)" with a K, M or G suffix. Without a parenthesis it changes nothing,
    // so the field keeps its initial length.
    auto length = [&] {
        if (Sy != syLParent) return;
        GetSy();
        if (Sy == syInteger) {
            f->CharLength = f->FieldLength = IntValue;
            GetSy();
            if (IsIdent("K") || IsIdent("M") || IsIdent("G")) {
                // The product is taken in 64 bits and capped: 2 K gives 2048, while 2 G gives
                // 2147483648, one more than an int holds, and is stored as 2147483647.
                const int mul = IsIdent("K") ? 1024 : IsIdent("M") ? 1024 * 1024 : 1024 * 1024 * 1024;
                f->CharLength = f->FieldLength = static_cast<int>(std::min<long long>(
                    static_cast<long long>(f->CharLength) * mul, 2147483647LL));
                GetSy();
            }
        } else {
            TestSy(syInteger);
        }
        TestAndGetSy(syRParent);
    };
    // Saved before the parser moves on, for the error message at the end of the chain.
    const std::string word = Sy == syIdent ? Ident : UpperCase(SyWord);
    // CHAR, LONG, GRAPHIC and DOUBLE are in kWords and arrive with their own codes, so they need
    // branches of their own; the table below sees only plain identifiers. CHARACTER shares the
    // code of CHAR and lands here too.
    if (Sy == kwCHAR) {
        f->FieldType = iftChar;
        GetSy();
        if (IsIdent("VARYING")) {
            f->FieldType = iftVarchar;
            GetSy();
        }
        length();
    } else if (Sy == kwLONG) {
        GetSy();
        if (IsIdent("VARCHAR")) {
            f->FieldType = iftLongVarchar;
            GetSy();
            length();
        } else if (IsIdent("VARGRAPHIC")) {
            f->FieldType = iftVarGraphic;
            GetSy();
        } else {
            f->FieldType = iftLong;
        }
    } else if (Sy == kwGRAPHIC) {
        f->FieldType = iftGraphic;
        GetSy();
        length();
    } else if (Sy == kwDOUBLE) {
        f->FieldType = iftDouble;
        GetSy();
        if (IsIdent("PRECISION")) GetSy();
    } else if (Sy == syIdent) {
        // One row per type name; sizes tells what may follow in parentheses. Synonyms such as INT
        // and INTEGER map to one field type, so they compare as equal.
        struct TType {
            const char* name;
            TDBFieldType type;
            int sizes;  // 0 none, 1 length, 2 precision and scale, 3 optional precision dropped
        };
        static const TType kTypes[] = {
            {"DATE", iftDate, 0},         {"TIME", iftTime, 0},           {"TIMESTAMP", iftTimeStamp, 3},
            {"BLOB", iftBlob, 1},         {"CLOB", iftClob, 1},           {"DBCLOB", iftDbClob, 1},
            {"REAL", iftReal, 0},         {"VARCHAR", iftVarchar, 1},     {"VARGRAPHIC", iftVarGraphic, 1},
            {"SMALLINT", iftSmallInt, 0}, {"INTEGER", iftInteger, 0},     {"INT", iftInteger, 0},
            {"BIGINT", iftBigInt, 0},     {"DECIMAL", iftDecimal, 2},     {"DEC", iftDecimal, 2},
            {"NUMERIC", iftNumeric, 2},   {"XML", iftXml, 0},             {"FLOAT", iftDouble, 3},
        };
        const TType* hit = nullptr;
        for (const TType& t : kTypes)
            if (Ident == t.name) hit = &t;
        if (!hit) {
            ErrMsg("Unknown DataType: " + std::string("<Ident>"));
            GetSy();
        } else {
            f->FieldType = hit->type;
            GetSy();
            // DECIMAL(9,2) fills Precision and Scale. For TIMESTAMP and FLOAT the parentheses are
            // read and dropped, so FLOAT(24) and FLOAT(53) both end as iftDouble.
            if (hit->sizes == 1) length();
            else if (hit->sizes == 2 && Sy == syLParent) GetNumDec(f->Precision, f->Scale);
            else if (hit->sizes == 3 && Sy == syLParent) ParenText();
        }
    } else {
        ErrMsg("Unknown DataType: " + word);
        GetSy();
    }
    if (Sy == kwFOR) {
        // FOR BIT DATA; FOR EACH and the like end the column
        GetSy();
        if (IsIdent("BIT")) {
            GetSy();
            if (Sy == kwDATA) GetSy();
            f->ForBitData = true;
        } else if (IsIdent("SBCS") || IsIdent("MIXED")) {
            // These two clauses are consumed without a trace; only FOR BIT DATA changes the field.
            GetSy();
            if (Sy == kwDATA) GetSy();
        }
    }
    // Options are accepted in any order and may repeat, in which case the later one wins for the
    // plain fields.
    for (;;) {
        if (Sy == kwNULL) {
            f->Nullable = true;
            GetSy();
        } else if (Sy == kwNOT) {
            GetSy();
            if (Sy == kwNULL) f->Nullable = false;
            else if (IsIdent("LOGGED")) f->Logged = 0;
            else if (IsIdent("COMPACT")) f->Compact = 0;
            else ErrMsg("Unknown symbol: " + (Sy == syIdent ? Ident : SyWord));
            // Consumes the word after NOT for the branches above, the unknown one included, so the
            // loop moves on after an error.
            GetSy();
        } else if (IsIdent("LOGGED")) {
            f->Logged = 1;
            GetSy();
        } else if (IsIdent("COMPACT")) {
            f->Compact = 1;
            GetSy();
        } else if (Sy == kwGENERATED) {
            GetSy();
            if (Sy == kwBY) {
                GetSy();
                TestAndGetSy(kwDEFAULT);
                // 'D' stands for BY DEFAULT and 'A' for ALWAYS. The mode is set before AS is
                // checked, so it is kept even if the rest of the clause is malformed.
                f->Generated = 'D';
            } else if (IsIdent("ALWAYS")) {
                GetSy();
                f->Generated = 'A';
            } else {
                ErrMsg("Must be: ALWAYS / BY DEFAULT");
            }
            if (!TestAndGetSy(kwAS)) continue;
            if (Sy == syLParent) {
                f->GenerationExpr = ParenText();
                // ParenText returns the parentheses too; the outer pair is cut so that (A + B) is
                // stored as A + B. The size test keeps size() - 2 from wrapping around on a
                // shorter text.
                if (f->GenerationExpr.size() >= 2) f->GenerationExpr = Trim(f->GenerationExpr.substr(1, f->GenerationExpr.size() - 2));
            } else if (Sy == kwIDENTITY) {
                f->Identity = true;
                GetSy();
                // The identity settings live in a generator owned by the field and named after the
                // column. An existing one is reused.
                if (!f->Generator) f->Generator = std::make_unique<TGnrData>(Objs);
                TGnrData& g = *f->Generator;
                g.SetObjName(f->GetObjName());
                if (Sy == syLParent) {
                    GetSy();
                    // The test for the end of the text stops the loop when the closing parenthesis
                    // is missing.
                    while (Sy != syRParent && Sy != syEOF) {
                        if (Sy == kwSTART) {
                            GetSy();
                            TestAndGetSy(kwWITH);
                            g.StartWith = GetIntConst();
                            // A leading plus is removed so that START WITH +1 and START WITH 1
                            // compare as equal.
                            if (g.StartWith.size() && g.StartWith[0] == '+') g.StartWith.erase(0, 1);
                            GetSy();
                        } else if (Sy == kwINCREMENT) {
                            GetSy();
                            TestAndGetSy(kwBY);
                            g.IncrementBy = GetIntConst();
                            if (g.IncrementBy.size() && g.IncrementBy[0] == '+') g.IncrementBy.erase(0, 1);
                            GetSy();
                        } else if (Sy == kwCACHE) {
                            GetSy();
                            g.SetCache(GetIntConst());
                            GetSy();
                        } else if (Sy == kwNO || Sy == syIdent) {
                            // NO CACHE, MINVALUE n, NO CYCLE, ORDER ...: not held
                            GetSy();
                            // Reads past the value of an option the model does not hold, such as
                            // the number after MINVALUE, sign included.
                            if (Sy == syInteger || Sy == syMinus || Sy == syPlus) {
                                GetIntConst();
                                GetSy();
                            } else if (Sy == kwCACHE || Sy == syIdent) {
                                GetSy();
                            }
                        } else {
                            ErrMsg("Unknown symbol: " + SyWord);
                            GetSy();
                        }
                        // The comma between options is optional here, so lists with and without
                        // commas are both read.
                        if (Sy == syComma) GetSy();
                    }
                    TestAndGetSy(syRParent);
                }
            } else {
                ErrMsg("Must be: IDENTITY / (");
            }
        } else if (Sy == kwWITH || Sy == kwDEFAULT) {
            if (Sy == kwWITH) {
                GetSy();
                if (Sy != kwDEFAULT) {
                    TestSy(kwDEFAULT);
                    // The wrong symbol has been reported and not consumed; the loop now tries it
                    // as the next option.
                    continue;
                }
            }
            GetSy();
            std::string v;
            if (Sy == syMinus || Sy == syPlus) {
                // The sign is a symbol of its own and is put in front of the value read next, so
                // DEFAULT -5 is stored as "-5".
                v.assign(1, Sy == syMinus ? '-' : '+');
                GetSy();
            }
            if (Sy == syIdent) {
                v += Ident;
                GetSy();
                // A name followed by parentheses is a function call, and its arguments become part
                // of the default's text.
                if (Sy == syLParent) v += ParenText();
            } else if (Sy == syInteger || Sy == syFloat) {
                v += ValueText;
                GetSy();
            } else if (Sy == syString) {
                // The value is quoted again, because DefaultValue holds SQL text; a bare ABC would
                // read as a name.
                v += QuotedStr(ValueText);
                GetSy();
            } else if (Sy == kwNULL) {
                v += "NULL";
                GetSy();
            } else if (Sy == kwCURRENT) {
                GetSy();
                v += "CURRENT " + (Sy == syIdent ? Ident : UpperCase(SyWord));
                GetSy();
            } else if (Sy == kwUSER) {
                v += "USER";
                GetSy();
            }
            // DEFAULT without a value on a timestamp column means the current time and is spelled
            // out. Other types keep an empty default text.
            if (v.empty() && f->FieldType == iftTimeStamp) v = "CURRENT TIMESTAMP";
            f->DefaultValue = v;
        } else if (Sy == kwCONSTRAINT || Sy == kwPRIMARY || Sy == kwUNIQUE || Sy == kwREFERENCES || Sy == kwCHECK) {
            // an inline constraint of the column
            auto c = std::make_unique<TCtrData>(Objs);
            auto* t = dynamic_cast<TTblData*>(f->OwnerObj);
            c->SetTblName(f->TableName);
            // The table's schema is preferred over the script's current one, since CREATE TABLE
            // may have named another schema. The cast gives null when the field has no owner.
            c->SetSchema(t ? t->GetSchema() : CurrentSchema);
            c->Fields.push_back(f->GetObjName());
            if (Sy == kwCONSTRAINT) {
                GetSy();
                if (Sy == syIdent) {
                    c->SetObjName(Ident);
                    GetSy();
                }
            }
            // The inline form has no FOREIGN KEY (...) part, which ParseCtr expects, so the
            // referenced table and columns are read here. The referencing column is already in
            // Fields.
            if (Sy == kwREFERENCES) {
                c->SetCtType(ctFKey);
                GetSy();
                if (Obj_Ident()) c->SetRefTblName(NamePart);
                if (Sy == syLParent) IndexFields(&c->RefFields, nullptr);
            } else {
                ParseCtr(c.get());
            }
            c->CheckSysName();
            AddObj(std::move(c));
        } else {
            break;
        }
    }
}

// Reads a comma-separated column list, with or without parentheses; either output may be null. For
// (A, B DESC) list receives A and B, and objs receives two fields with SortOrder 0 and 2. Besides
// indexes it serves keys, view columns and the columns of UPDATE OF, which has no parentheses.
void TDB2Parser::IndexFields(TStrings* list, TFieldList* objs) {
    const bool paren = Sy == syLParent;
    if (paren) GetSy();
    for (;;) {
        if (!TestSy(syIdent)) break;
        std::string name = Ident;
        GetSy();
        // 0 means no order was written, 1 ASC and 2 DESC; a missing order is kept apart from an
        // explicit ASC.
        int order = 0;
        if (IsIdent("ASC")) {
            order = 1;
            GetSy();
        } else if (IsIdent("DESC")) {
            order = 2;
            GetSy();
        }
        if (list) list->push_back(name);
        if (objs) {
            auto fo = std::make_unique<TFldData>(Objs);
            fo->SetObjName(name);
            fo->SortOrder = order;
            objs->push_back(std::move(fo));
        }
        if (Sy != syComma) break;
        GetSy();
    }
    // The closing parenthesis is demanded only if the list opened with one.
    if (paren) TestAndGetSy(syRParent);
}

// Reads the name and leaves the rest to ParseCtr. A missing name is reported, yet the definition
// is still read, so the constraint is not lost.
void TDB2Parser::ParseConstraint(TCtrData* c) {
    GetSy();  // CONSTRAINT
    if (Sy == syIdent) {
        c->SetObjName(Ident);
        GetSy();
    } else {
        TestSy(syIdent);
    }
    ParseCtr(c);
}

// Fills the constraint from its leading word and then reads past the enforcement options.
// ParseConstraint, ParseDataType and the table methods call it with that word as the current
// symbol.
void TDB2Parser::ParseCtr(TCtrData* c) {
    if (Sy == kwPRIMARY) {
        c->SetCtType(ctPKey);
        GetSy();
        TestAndGetSy(kwKEY);
        c->Fields.clear();
        if (Sy == syLParent) IndexFields(&c->Fields, nullptr);
    } else if (Sy == kwUNIQUE) {
        c->SetCtType(ctUnique);
        GetSy();
        // A UNIQUE written inside a column has no list. Fields then keeps the column that
        // ParseDataType put there, so it is cleared only when a list follows.
        if (Sy == syLParent) {
            c->Fields.clear();
            IndexFields(&c->Fields, nullptr);
        }
    } else if (Sy == kwFOREIGN) {
        c->SetCtType(ctFKey);
        GetSy();
        TestAndGetSy(kwKEY);
        c->Fields.clear();
        IndexFields(&c->Fields, nullptr);
        if (TestAndGetSy(kwREFERENCES)) {
            if (Obj_Ident()) {
                c->SetRefTblName(NamePart);
                // A referenced table without a schema belongs to the current one. Link_Depend
                // later builds the table's key from this value.
                c->SetRefSchema(SchemaPart.empty() ? CurrentSchema : SchemaPart);
            }
            if (Sy == syLParent) IndexFields(&c->RefFields, nullptr);
        }
        // ON DELETE and ON UPDATE may come in either order; upd remembers which of the two rules
        // the action goes to.
        while (Sy == kwON) {
            GetSy();
            const bool upd = Sy == kwUPDATE;
            if (!upd && Sy != kwDELETE) {
                ErrMsg("Must be: UPDATE / DELETE");
                GetSy();
                continue;
            }
            GetSy();
            // NO ACTION needs no assignment below because it is the starting value. It also
            // remains when the action is not recognised.
            TUDAction a = udaNoAction;
            if (IsIdent("CASCADE")) {
                a = udaCascade;
                GetSy();
            } else if (Sy == kwRESTRICT) {
                a = udaRestrict;
                GetSy();
            } else if (Sy == kwNO) {
                GetSy();
                if (TestIdent("ACTION")) GetSy();
            } else if (Sy == kwSET) {
                GetSy();
                if (Sy == kwNULL) {
                    a = udaNull;
                    GetSy();
                } else if (Sy == kwDEFAULT) {
                    a = udaDefault;
                    GetSy();
                }
            } else {
                ErrMsg("Unknown action for FK");
                GetSy();
            }
            (upd ? c->UpdateRule : c->DeleteRule) = a;
        }
    } else if (Sy == kwCHECK) {
        c->SetCtType(ctCheck);
        GetSy();
        // The condition is stored as ParenText returns it, with its parentheses.
        c->SetBody(ParenText());
    } else {
        ErrMsg("Unknown CONSTRAINT " + (Sy == syIdent ? Ident : SyWord));
        GetSy();
        return;
    }
    // These clauses are read but not stored, so constraints that differ in them alone look the
    // same in the model.
    for (;;) {
        if (Sy == kwNOT) {
            GetSy();
            if (IsIdent("ENFORCED")) GetSy();
        } else if (IsIdent("ENFORCED")) {
            GetSy();
        } else if (IsIdent("ENABLE") || IsIdent("DISABLE")) {
            GetSy();
            if (IsIdent("QUERY")) GetSy();
            if (Sy == kwOPTIMIZATION) GetSy();
        } else {
            break;
        }
    }
}

// ALTER TABLE is the one form that can change the model. The other known forms are skipped and
// recorded as plain statements without an object name.
void TDB2Parser::StatementAlter() {
    GetSy();
    if (Sy == kwTABLE) {
        ParseAlterTable();
    } else if (Sy == kwTABLESPACE || IsIdent("SEQUENCE") || IsIdent("VIEW") || Sy == kwVIEW || IsIdent("INDEX") ||
               Sy == kwINDEX || IsIdent("TRIGGER") || Sy == kwTRIGGER || IsIdent("PROCEDURE") || IsIdent("FUNCTION") ||
               IsIdent("BUFFERPOOL") || Sy == W("BUFFERPOOL") || Sy == W("DATABASE")) {
        SkipToTerm();
    } else {
        ErrMsg("Unknown ALTER-statement");
        GetSy();
        SkipToTerm();
    }
}

void TDB2Parser::ParseAlterTable() {
    GetSy();
    if (!Obj_Ident()) return;
    // Schema and table are copied because parsing a foreign key below overwrites SchemaPart and
    // NamePart.
    const std::string schema = SchemaOr();
    const std::string table = NamePart;
    aObjType = dboTable;
    aObjName = table;
    aOperation = odbAlter;
    // May be null when the script alters a table it did not create. Constraints are still added,
    // as they refer to the table by name, but a new column has nowhere to go and is skipped.
    TTblData* t = FindTable(schema, table);
    if (IsIdent("APPEND")) {
        // Two steps: APPEND and the word after it.
        GetSy();
        GetSy();
    } else if (IsIdent("VOLATILE") || IsIdent("NOT")) {
        SkipToTerm();
    } else if (Sy == kwADD) {
        GetSy();
        if (Sy == kwCONSTRAINT || Sy == kwPRIMARY || Sy == kwFOREIGN || Sy == kwUNIQUE || Sy == kwCHECK) {
            auto c = std::make_unique<TCtrData>(Objs);
            c->SetTblName(table);
            c->SetSchema(schema);
            if (Sy == kwCONSTRAINT) ParseConstraint(c.get());
            else ParseCtr(c.get());
            c->CheckSysName();
            AddObj(std::move(c));
        } else {
            // ADD [COLUMN] definition
            if (IsIdent("COLUMN")) GetSy();
            if (t) ParseField(t);
            else SkipToTerm();
        }
    } else if (IsIdent("DROP") || Sy == kwALTER || IsIdent("ACTIVATE") || IsIdent("RENAME") || Sy == kwDATA ||
               IsIdent("PCTFREE") || IsIdent("LOCKSIZE") || IsIdent("COMPRESS")) {
        // changes the model reads back from the catalogue
        SkipToTerm();
    } else {
        ErrMsg("Unknown ALTER TABLE statement");
        GetSy();
        SkipToTerm();
    }
}

// Called on UNIQUE or INDEX. Returning early on a syntax error drops the unfinished index, as it
// joins the model only in the last line.
void TDB2Parser::ParseIndex() {
    auto idx = std::make_unique<TIdxData>(Objs);
    if (Sy == kwUNIQUE) {
        idx->Unique = true;
        GetSy();
    }
    if (!TestAndGetSy(kwINDEX)) return;
    if (!Obj_Ident()) return;
    idx->SetObjName(NamePart);
    idx->SetSchema(SchemaOr());
    aObjType = dboIndex;
    aObjName = NamePart;
    if (!TestAndGetSy(kwON)) return;
    if (!Obj_Ident()) return;
    // The table is kept by its bare name; Link_Depend finds it again through the schema of the
    // index.
    idx->TableName = NamePart;
    // Fields holds the names and FieldObjs the same columns with their sort order, filled together
    // so that their positions match.
    IndexFields(&idx->Fields, &idx->FieldObjs);
    // Of the options only the INCLUDE columns and the reverse scan setting are kept; the others
    // are consumed so that they do not count as errors.
    for (;;) {
        if (IsIdent("SPECIFICATION")) {
            GetSy();
            if (IsIdent("ONLY")) GetSy();
        } else if (IsIdent("INCLUDE")) {
            GetSy();
            IndexFields(&idx->IncludeCols, nullptr);
        } else if (Sy == kwCLUSTER) {
            GetSy();
        } else if (IsIdent("PCTFREE") || IsIdent("MINPCTUSED")) {
            GetSy();
            if (Sy == syInteger) GetSy();
        } else if (IsIdent("LEVEL2")) {
            GetSy();
            if (IsIdent("PCTFREE")) GetSy();
            if (Sy == syInteger) GetSy();
        } else if (Sy == kwALLOW || Sy == kwDISALLOW) {
            idx->AllowReverseScans = Sy == kwALLOW;
            GetSy();
            if (IsIdent("REVERSE")) GetSy();
            if (IsIdent("SCANS")) GetSy();
        } else if (IsIdent("PAGE")) {
            GetSy();
            if (IsIdent("SPLIT")) GetSy();
            GetSy();
        } else if (IsIdent("COLLECT")) {
            GetSy();
            if (IsIdent("SAMPLED")) GetSy();
            if (IsIdent("DETAILED")) GetSy();
            if (IsIdent("STATISTICS")) GetSy();
        } else {
            break;
        }
    }
    AddObj(std::move(idx));
}

// Works in two ways. With null it creates a view, names it and adds it to the model; with a given
// view it replaces the body and leaves name, schema and columns alone, whatever the text says.
void TDB2Parser::ParseView(TViwData* given) {
    std::unique_ptr<TViwData> fresh;
    TViwData* v = given;
    if (!v) {
        // fresh owns the new view until AddObj takes it, so an early return frees it; v points at
        // whichever view is being filled.
        fresh = std::make_unique<TViwData>(Objs);
        v = fresh.get();
    }
    GetSy();  // VIEW
    if (!Obj_Ident()) return;
    if (!given) {
        v->SetObjName(NamePart);
        v->SetSchema(SchemaOr());
    }
    aObjType = dboView;
    aObjName = NamePart;
    if (Sy == syLParent) {
        TStrings cols;
        // The list has to be read in both cases to reach AS, but only a new view takes its columns
        // from it.
        IndexFields(&cols, nullptr);
        if (!given)
            for (const auto& c : cols) v->AddField(c);
    }
    if (!TestAndGetSy(kwAS)) return;
    // SyStart is the first symbol after AS, so the body holds the query without the CREATE VIEW
    // head.
    v->SetBody(DB2FormatBody(RestText(SyStart)));
    if (fresh) AddObj(std::move(fresh));
}

// Reads the trigger head clause by clause in the order DB2 prescribes, then takes the rest as the
// body. As in ParseView, a given trigger keeps its name and schema and null makes a new one that
// is added at the end.
void TDB2Parser::ParseTrigger(TTrgData* given) {
    std::unique_ptr<TTrgData> fresh;
    TTrgData* t = given;
    if (!t) {
        fresh = std::make_unique<TTrgData>(Objs);
        t = fresh.get();
    }
    GetSy();  // TRIGGER
    if (!Obj_Ident()) return;
    if (!given) {
        t->SetObjName(NamePart);
        t->SetSchema(SchemaOr());
    }
    aObjType = dboTrigger;
    aObjName = NamePart;
    if (Sy == kwNO) {
        GetSy();
        if (IsIdent("CASCADE")) GetSy();
        if (Sy == kwBEFORE) {
            t->Timing = baBefore;
            GetSy();
        } else {
            ErrMsg("Must be: NO CASCADE DBEFORE / AFTER");
        }
    } else if (Sy == kwBEFORE) {
        t->Timing = baBefore;
        GetSy();
    } else if (Sy == kwAFTER) {
        t->Timing = baAfter;
        GetSy();
    } else if (IsIdent("INSTEAD")) {
        // INSTEAD OF triggers belong to views, which is why the owner is searched among the views
        // as well further down.
        t->Timing = baInsteadOf;
        GetSy();
        TestAndGetSy(kwOF);
    } else {
        ErrMsg("Must be: NO CASCADE DBEFORE / AFTER");
        GetSy();
    }
    // Cleared first, because a given trigger may already hold events. The event word is consumed
    // only if it was recognised.
    t->Events = 0;
    if (Sy == kwINSERT) t->Events = IudBit(iudInsert);
    else if (Sy == kwUPDATE) t->Events = IudBit(iudUpdate);
    else if (Sy == kwDELETE) t->Events = IudBit(iudDelete);
    if (t->Events) GetSy();
    else ErrMsg("Must be: INSERT/ UPDATE / DELETE");
    if (Sy == kwOF) {
        GetSy();
        // Without this, re-reading a given trigger would add its columns a second time.
        t->UpdateColumns.clear();
        IndexFields(&t->UpdateColumns, nullptr);
    }
    if (!TestAndGetSy(kwON)) return;
    if (!Obj_Ident()) return;
    t->OwnName.clear();
    // The old link is dropped first, so if there is no model or no match the trigger has an owner
    // name but no object.
    t->OwnObj = nullptr;
    t->OwnName = NamePart;
    if (Objs) {
        // Tables are searched first and views second, both under the schema key.
        t->OwnObj = Objs->Tables.Find(DB2ObjKey(SchemaOr(), NamePart));
        if (!t->OwnObj) t->OwnObj = Objs->Views.Find(DB2ObjKey(SchemaOr(), NamePart));
    }
    if (Sy == kwREFERENCING) {
        GetSy();
        for (;;) {
            // Picks the field that receives the name after OLD, NEW, OLD_TABLE or NEW_TABLE;
            // REFERENCING OLD AS O NEW AS N sets OldName to O and NewName to N. Another word gives
            // null and ends the list.
            std::string* into = Sy == kwOLD ? &t->OldName : Sy == kwNEW ? &t->NewName
                              : Sy == kwOLD_TABLE ? &t->OldTableName : Sy == kwNEW_TABLE ? &t->NewTableName : nullptr;
            if (!into) break;
            GetSy();
            if (IsIdent("TABLE")) GetSy();  // OLD TABLE AS
            if (Sy == kwAS) GetSy();
            if (Sy == syIdent) {
                *into = Ident;
                GetSy();
            } else {
                TestSy(syIdent);
                break;
            }
        }
    }
    if (Sy == kwFOR) {
        GetSy();
        TestAndGetSy(kwEACH);
        if (Sy == kwROW) t->ForEachRow = true;
        else if (IsIdent("STATEMENT")) t->ForEachStatement = true;
        else ErrMsg("Must be: ROW / STATEMENT");
        GetSy();
    }
    if (Sy == kwMODE) {
        GetSy();
        // DB2SQL is itself in kWords and so comes as a reserved symbol, not as an identifier; its
        // text is then taken from SyWord in upper case.
        t->Mode = Sy == syIdent ? Ident : UpperCase(SyWord);
        GetSy();
    }
    if (Sy == kwWHEN) {
        GetSy();
        t->WhenClause = CRLFText(ParenText());
    }
    // Remembered before SkipBlock moves on, as the body is copied from here.
    const int start = SyStart;
    std::string body;
    // In a script the block may contain the terminator, so SkipBlock has to find its end. A
    // catalogue text needs no such care, since RestText takes it to the end.
    if (IsIdent("BEGIN") && !curObj_) {
        SkipBlock();
        body = Trim(CopyTxt(start, SyStart - start));
        // If something other than the terminator follows END, the body is extended up to the
        // terminator from the same start.
        if (Sy != syTerm && Sy != syEOF) body = RestText(start);
    } else {
        body = RestText(start);
    }
    t->SetBody(CRLFText(body));
    if (fresh) AddObj(std::move(fresh));
}

// Follows SET SCHEMA, because later names without a schema depend on it, and SET PATH. The other
// known settings are skipped without effect on the model.
void TDB2Parser::StatementSet() {
    GetSy();
    if (Sy == kwCURRENT) GetSy();
    if (Sy == kwSCHEMA || IsIdent("SQLID")) {
        GetSy();
        if (Sy == syEqual) GetSy();
        if (Sy == syIdent) CurrentSchema = Ident;
        else if (Sy == syString) CurrentSchema = ValueText;
        else if (Sy == kwUSER) CurrentSchema = {};
        else TestSy(syIdent);
        // The parser and the model each hold the current schema; both are changed together so that
        // they stay equal.
        if (Objs) Objs->CurrentSchema = CurrentSchema;
        aObjType = dboSchema;
        aObjName = CurrentSchema;
        aOperation = odbSet;
        SkipToTerm();
    } else if (Sy == kwPATH || IsIdent("FUNCTION")) {
        if (IsIdent("FUNCTION")) GetSy();
        GetSy();
        if (Sy == syEqual) GetSy();
        // The path is kept as raw text between the optional "=" and the terminator and is not
        // split into schemas.
        const int start = SyStart;
        SkipToTerm();
        CurrentPath = Trim(CopyTxt(start, SyStart - start));
    } else if (IsIdent("INTEGRITY") || IsIdent("ISOLATION") || IsIdent("ENCRYPTION") || IsIdent("DEGREE") ||
               IsIdent("QUERY") || IsIdent("LOCK")) {
        SkipToTerm();
    } else {
        ErrMsg("Unknown SET-statement");
        GetSy();
        SkipToTerm();
    }
}

// Copies database, user and password from CONNECT TO into the connection options. USER and USING
// are optional, and CONNECT RESET changes none of them.
void TDB2Parser::StatementConnect() {
    GetSy();
    aTyp = stConnect;
    if (Sy == kwTO) {
        GetSy();
        if (Sy == syIdent) {
            aObjName = Ident;
            ConnectionOptions->DatabaseName = Ident;
            GetSy();
        }
        if (Sy == kwUSER) {
            GetSy();
            if (Sy == syIdent) {
                ConnectionOptions->UserName = Ident;
                GetSy();
            }
            // USING password: kept apart, never in the statement's name
            if (Sy == kwUSING) {
                GetSy();
                if (Sy == syIdent || Sy == syString) {
                    // The span is kept in script positions, since ParseText cuts the recorded text
                    // by them. An unquoted password is copied from the text instead of Ident, so
                    // it stays as written.
                    const int len = Position - 1 - SyStart;
                    ConnectionOptions->Password = Sy == syString ? ValueText : CopyTxt(SyStart, len);
                    secretStart_ = SyStart;
                    secretLen_ = len;
                    GetSy();
                }
            }
        }
    } else if (Sy == kwRESET) {
        GetSy();
    } else {
        ErrMsg("Unknown CONNECT statement");
        SkipToTerm();
    }
}

void TDB2Parser::StatementGrant() {
    // GRANT statements pass as plain statements; the model holds no DB2 grants
    SkipToTerm();
}

// ---------------------------------------------------------------- object texts

void TDB2Parser::ParseObjText(TDbObj* obj) {
    // Re-reads the source of one view or trigger into the same object. A null object, an empty
    // source or another kind of object is left untouched; the casts accept null, and obj is tested
    // before its source is read.
    auto* v = dynamic_cast<TViwData*>(obj);
    auto* t = dynamic_cast<TTrgData*>(obj);
    if (!obj || obj->Source.empty() || (!v && !t)) return;
    // Names without a schema in this text belong to the object's own schema, so that one is put in
    // force for the time being and the old one restored at the end.
    const std::string oldSchema = CurrentSchema;
    CurrentSchema = obj->GetSchema();
    SetTermStr(";");
    AssignTxt(obj->Source);
    // Switches ErrMsg, RestText and ParseTrigger to object mode; set it before the first symbol is
    // read, so that errors from there on name the object.
    curObj_ = obj;
    Guarded([&] {
        GetSy();
        StatementStart = SyStart;
        // This return leaves only the lambda, so the restoring steps below still run.
        if (!TestAndGetSy(kwCREATE)) return;
        if (IsIdent("OR")) {
            GetSy();
            if (IsIdent("REPLACE")) GetSy();
        }
        if (v) {
            if (TestSy(kwVIEW)) ParseView(v);
        } else if (TestSy(kwTRIGGER)) {
            ParseTrigger(t);
        }
    });
    // Must be cleared, or errors in a script parsed later would be reported under this object and
    // bodies would run to the end of the text.
    curObj_ = nullptr;
    Text.clear();
    CurrentSchema = oldSchema;
}

// Adds the links for tables stored under schema.name, after the base class has made its own. Run
// it once the tables are in the model; without a model it stops after the base step.
void TDB2Parser::Link_Depend() {
    TCustomSQLParser::Link_Depend();
    TObjs* o = GetObjs();
    if (!o) return;
    // indexes and constraints name their table without its schema
    for (const auto& e : o->Indices) {
        auto* idx = static_cast<TIdxData*>(e.obj.get());
        // A table found under its bare name is left to the base class. Otherwise an index of
        // schema SALES on ORDERS is looked up as SALES.ORDERS and linked to the table and to its
        // columns.
        if (o->GetTable(idx->TableName)) continue;
        if (TTblData* tb = o->GetTable(DB2ObjKey(idx->GetSchema(), idx->TableName))) {
            LinkDepend(idx, tb, "");
            for (const auto& c : idx->Fields) LinkDepend(idx, tb, c);
        }
    }
    for (const auto& e : o->Constraints) {
        auto* c = static_cast<TCtrData*>(e.obj.get());
        // The constraint's own table and the referenced one are checked apart, since one may be
        // found by its bare name while the other needs its schema.
        if (!o->GetTable(c->TblName))
            if (TTblData* tb = o->GetTable(DB2ObjKey(c->GetSchema(), c->TblName))) {
                LinkDepend(c, tb, "");
                for (const auto& f : c->Fields) LinkDepend(c, tb, f);
            }
        // Concerns foreign keys, as other constraints have no referenced table. The schema falls
        // back to the constraint's own when the reference recorded none.
        if (!c->RefTblName.empty() && !o->GetTable(c->RefTblName))
            if (TTblData* r = o->GetTable(DB2ObjKey(c->RefSchema.empty() ? c->GetSchema() : c->RefSchema, c->RefTblName))) {
                LinkDepend(c, r, "");
                for (const auto& f : c->RefFields) LinkDepend(c, r, f);
            }
    }
}

}  // namespace qx::dbc
