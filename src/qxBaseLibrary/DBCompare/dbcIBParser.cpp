/*
 * Parses InterBase and Firebird SQL scripts into model objects and a list of statement events.
 * ParseText reads one statement after another and hands it to a method for its kind, which
 * consumes symbols up to the terminator, records an event and, for a creation, adds an object to
 * the model. Reserved words come from one shared static table filtered by server version, so the
 * same word may arrive as a reserved symbol or as a plain identifier, and Kw hides that
 * difference. Link_Depend later drops indexes that stand for constraints and links columns to
 * their domains.
 */
#include "dbcIBParser.h"

#include <array>
#include <cstring>
#include <vector>

#include "dbcDialects.h"

namespace qx::dbc {

namespace {

// Nine set bits, tested as 1 << version. A version ordinal of 9 or more would find none of the
// words below reserved, so the mask has to grow with the enumeration.
constexpr uint16_t kAllVersions = 0x1FF;

struct WordEntry {
    const char* word;
    uint16_t versions;
};

// The order counts: symbol numbers are handed out from the top of this list, and a synonym shares
// a number only when its main word stands before it, as INTEGER does before INT and CHAR before
// CHARACTER.
const char* const kAlwaysWords[] = {
    "AT", "NATIONAL", "NCHAR", "PAGE_SIZE", "CONDITIONAL", "CURSOR", "VARYING", "FILTER", "AUTO", "DATABASE",
    "USER", "PASSWORD", "CREATE", "ALTER", "PRIMARY", "FOREIGN", "KEY", "TABLE", "NOT", "NULL", "DEFAULT",
    "INTEGER", "INT", "FLOAT", "DOUBLE", "PRECISION", "SMALLINT", "CHAR", "CHARACTER", "CSTRING", "VARCHAR",
    "DATE", "REAL", "DECIMAL", "DEC", "NUMERIC", "BLOB", "SUB_TYPE", "SEGMENT", "SET", "NAMES", "SIZE",
    "COLLATE", "UNIQUE", "ADD", "DROP", "CONSTRAINT", "DECLARE", "EXTERNAL", "FUNCTION", "RETURNS",
    "ENTRY_POINT", "MODULE_NAME", "INDEX", "ASC", "ASCENDING", "DESC", "DESCENDING", "ON", "GENERATOR", "TO",
    "EXCEPTION", "COMMIT", "WORK", "PROCEDURE", "TRIGGER", "REFERENCES", "DOMAIN", "AS", "BY", "VALUE",
    "INSERT", "UPDATE", "DELETE", "NO", "VIEW", "CHECK", "GRANT", "FOR", "BEFORE", "AFTER", "POSITION",
    "ACTIVE", "INACTIVE", "COMPUTED", "PARAMETER", "OR", "AND", "SELECT", "ALL", "PRIVILEGES", "WITH",
    "OPTION", "REVOKE", "EXECUTE", "FILE", "VARIABLE", "BEGIN", "END", "IF", "WHILE", "WHEN", "EXIT",
    "POST_EVENT", "SUSPEND", "GEN_ID", "AVG", "CAST", "COUNT", "MAX", "MIN", "SUM", "UPPER", "THEN", "ELSE",
    "IS", "IN", "GDSCODE", "SQLCODE", "GROUP", "ORDER", "ANY", "DO", "INTO", "FROM", "DISTINCT", "INNER",
    "OUTER", "LEFT", "RIGHT", "FULL", "JOIN", "WHERE", "HAVING", "UNION", "LIKE", "PLAN", "OF", "RDB$DB_KEY",
    "EXISTS", "BETWEEN", "STARTING", "STARTS", "VALUES", "RETURNING_VALUES", "SORT", "MERGE", "NATURAL",
    "SOME", "SINGULAR", "CURRENT", "CONTAINING", "ESCAPE", "STATISTICS"};

// Columns: IB 4x, 5x, 6x, 7x, FB 1x, FB 1.5, FB 2x, Yaffil.
struct VarWord {
    const char* word;
    // One character per column of the heading above; an x marks the word as reserved in that
    // version.
    const char* marks;
};
const VarWord kVersionWords[] = {
    {"CHECK_POINT_LENGTH", "xxxxxx.x"}, {"COLUMN", "..xxxxx."}, {"CACHE", "xxxxxx.x"},
    {"RELEASE", "...x.xx."}, {"TIME", "..xxxxxx"}, {"TIMESTAMP", "..xxxxxx"}, {"GLOBAL", "...x...."},
    {"FREE_IT", ".xxxxx.x"}, {"ACTION", ".xxxxx.x"}, {"CASCADE", ".xxxxx.x"}, {"ROLE", ".xxxxx.x"},
    {"DESCRIBE", "........"}, {"DESCRIPTOR", "........"}, {"ADMIN", ".xxxxxxx"}, {"BIGINT", ".....xx."},
    {"BOOLEAN", "...x...."}, {"PERCENT", "...x...."}, {"USING", "......x."}, {"CURRENT_TIME", "..xxxxx."},
    {"CURRENT_DATE", "..xxxxx."}, {"CURRENT_TIMESTAMP", "..xxxxx."}, {"EXTRACT", "..xxxxx."},
    {"CASE", "...x.xxx"}, {"TEMPORARY", "...x...."}, {"TIES", "...x...."}, {"ROWS", "...x..x."},
    {"PRESERVE", "...x...."}, {"RECREATE", "....xxx."}, {"SAVEPOINT", "...x.xx."}, {"TYPE", "..xxxx.."},
    {"OPEN", "......x."}, {"CLOSE", "......x."}, {"CROSS", "......x."}, {"YEAR", "..xxxxxx"},
    {"YEARDAY", "..xxxxxx"}, {"FETCH", "......x."}};
// Translates a position in marks to a version ordinal, so its order must stay that of the columns.
const int kColumnVersion[8] = {st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_InterBase_7x,
                               st_FireBird_1x,  st_FireBird_15,  st_FireBird_2x,  st_Yaffil_1x};

// The scanner's word list, the version masks and the reverse lookup. The masks are kept per symbol
// rather than per word, so synonyms share one mask.
struct WordTable {
    std::vector<std::pair<std::string, uint8_t>> words;  // table order
    std::array<uint16_t, 256> versions{};                // per symbol
    std::map<std::string, uint8_t> index;
};

// Built once, on first use, and shared by the parsers and the free functions. Numbers start at
// kBaseSymbolCount, above the scanner's own symbols, and must stay below 256 and apart from
// syIntroducer, because symbols are stored as uint8_t and index the 256 version masks.
const WordTable& Table() {
    static const WordTable t = [] {
        WordTable w;
        int next = kBaseSymbolCount;
        auto add = [&](const std::string& word, uint16_t versions) {
            static const std::map<std::string, std::string> synonym = {
                {"INT", "INTEGER"}, {"CHARACTER", "CHAR"}, {"DEC", "DECIMAL"}, {"ASCENDING", "ASC"},
                {"DESCENDING", "DESC"}};
            uint8_t sy;
            auto syn = synonym.find(word);
            // A synonym reuses the main word's number, which is why Kw("INTEGER") is also true for
            // INT, and Kw("CHAR") for CHARACTER. If the main word were not in the index yet, the
            // synonym would get a number of its own and such tests would miss it.
            if (syn != synonym.end() && w.index.count(syn->second)) sy = w.index[syn->second];
            else sy = static_cast<uint8_t>(next++);
            w.words.emplace_back(word, sy);
            w.index.emplace(word, sy);
            // Combined with OR, as a synonym adds its versions to a mask that may already hold
            // some.
            w.versions[sy] |= versions;
        };
        for (const char* word : kAlwaysWords) add(word, kAllVersions);
        for (const VarWord& v : kVersionWords) {
            // Version 7.5 starts out set, in line with the lookups, which accept any table word
            // for that version.
            uint16_t mask = uint16_t(1) << st_InterBase_75;
            for (int i = 0; i < 8; ++i)
                if (v.marks[i] == 'x') mask |= uint16_t(1) << kColumnVersion[i];
            add(v.word, mask);
        }
        return w;
    }();
    return t;
}

// A separate list for checking names. FindResWord does not read it, so a word found here and not
// in the table still reaches the parser as an identifier.
const std::set<std::string>& Firebird3Words() {
    static const std::set<std::string> s = {
        "ADD", "ADMIN", "ALL", "ALTER", "AND", "ANY", "AS", "AT", "AVG", "BEGIN", "BETWEEN", "BIGINT",
        "BIT_LENGTH", "BLOB", "BOOLEAN", "BOTH", "BY", "CASE", "CAST", "CHAR", "CHAR_LENGTH", "CHARACTER",
        "CHARACTER_LENGTH", "CHECK", "CLOSE", "COLLATE", "COLUMN", "COMMIT", "CONNECT", "CONSTRAINT", "CORR",
        "COUNT", "COVAR_POP", "COVAR_SAMP", "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE",
        "CURRENT_ROLE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR",
        "DATE", "DAY", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DELETE", "DELETING", "DETERMINISTIC",
        "DISCONNECT", "DISTINCT", "DOUBLE", "DROP", "ELSE", "END", "ESCAPE", "EXECUTE", "EXISTS", "EXTERNAL",
        "EXTRACT", "FALSE", "FETCH", "FILTER", "FLOAT", "FOR", "FOREIGN", "FROM", "FULL", "FUNCTION", "GDSCODE",
        "GLOBAL", "GRANT", "GROUP", "HAVING", "HOUR", "IN", "INDEX", "INNER", "INSENSITIVE", "INSERT",
        "INSERTING", "INT", "INTEGER", "INTO", "IS", "JOIN", "LEADING", "LEFT", "LIKE", "LONG", "LOWER", "MAX",
        "MAXIMUM_SEGMENT", "MERGE", "MIN", "MINUTE", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOT",
        "NULL", "NUMERIC", "OCTET_LENGTH", "OF", "OFFSET", "ON", "ONLY", "OPEN", "OR", "ORDER", "OUTER", "OVER",
        "PARAMETER", "PLAN", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PROCEDURE", "RDB$DB_KEY",
        "RDB$RECORD_VERSION", "REAL", "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES", "REGR_AVGX",
        "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY",
        "REGR_SYY", "RELEASE", "RETURN", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "ROLLBACK", "ROW",
        "ROW_COUNT", "ROWS", "SAVEPOINT", "SCROLL", "SECOND", "SELECT", "SENSITIVE", "SET", "SIMILAR",
        "SMALLINT", "SOME", "SQLCODE", "SQLSTATE", "START", "STDDEV_POP", "STDDEV_SAMP", "SUM", "TABLE",
        "THEN", "TIME", "TIMESTAMP", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UNION", "UNIQUE",
        "UNKNOWN", "UPDATE", "UPDATING", "UPPER", "USER", "USING", "VALUE", "VALUES", "VAR_POP", "VAR_SAMP",
        "VARCHAR", "VARIABLE", "VARYING", "VIEW", "WHEN", "WHERE", "WHILE", "WITH", "YEAR"};
    return s;
}

// Kw also matches an unquoted identifier, so a type word is recognised here even when the current
// server version does not reserve it.
bool IsTypeStart(const TIbParser& p) {
    static const char* const words[] = {"BLOB", "CHAR", "CHARACTER", "CSTRING", "DATE", "DECIMAL", "DEC",
                                        "DOUBLE", "FLOAT", "INTEGER", "INT", "NUMERIC", "REAL", "SMALLINT",
                                        "TIME", "TIMESTAMP", "VARCHAR", "NCHAR", "BIGINT", "BOOLEAN"};
    for (const char* w : words)
        if (p.Kw(w)) return true;
    return false;
}

}  // namespace

// Gives syIdent both for a word outside the table and for one that the version does not reserve.
// Example: ROLE has ".xxxxx.x", so st_InterBase_4x gives syIdent and st_InterBase_5x gives its
// symbol. For st_InterBase_75 the mask is not consulted.
int IBSymbolByResWord(const std::string& word, TIBSQLServerVersionType version) {
    const WordTable& t = Table();
    auto it = t.index.find(UpperCase(word));
    if (it == t.index.end()) return syIdent;
    if (version == st_InterBase_75 || (t.versions[it->second] & (uint16_t(1) << version))) return it->second;
    return syIdent;
}

bool IsFirebird3ReservedWord(const std::string& upperWord) { return Firebird3Words().count(upperWord) > 0; }

// Example: OFFSET is not in the parser's table but is in the Firebird 3 list, so it counts as
// reserved for st_FireBird_2x and as free for the other versions. That list holds upper-case
// words, hence the conversion before the second lookup.
bool IBReservedWordCheckDefault(const std::string& name, TIBSQLServerVersionType version) {
    if (IBSymbolByResWord(name, version) != syIdent) return true;
    return version == st_FireBird_2x && IsFirebird3ReservedWord(UpperCase(name));
}

// ---------------------------------------------------------------- TIbParser

TIbParser::TIbParser(TCustomObjs* objs) : TCustomSQLParser(objs), IBServerOptions(std::make_unique<TIBServerOptions>()) {
    DatabaseType = dbInterBase;
    // The qualified name makes plain which version runs: a virtual call in a constructor does not
    // reach an override in a derived class.
    TIbParser::BuildResWords();
    IBServerOptions->SetSQLDialect(1);
}

TIbParser::~TIbParser() = default;

void TIbParser::BuildResWords() {
    // Starts from an empty list, so a repeated call does not add the words a second time. The base
    // words go in before this dialect's own.
    ResWords = TResWordList();
    TCustomParser::BuildResWords();
    for (const auto& [word, sy] : Table().words) ResWords.Add(word, sy);
    ResWords.Add("_<charset>", static_cast<uint8_t>(syIntroducer));
}

// Tells the scanner whether a word is reserved under the current server version; -1 makes it a
// plain identifier. Example: TYPE has "..xxxx..", so it is reserved for Firebird 1.5 but not for
// 2x, and the parsing methods have to accept both forms. Without options, st_FireBird_2x is
// assumed.
int TIbParser::FindResWord(const std::string& upperWord) const {
    int sy = ResWords.Find(upperWord);
    if (sy < kBaseSymbolCount || sy == syIntroducer) return -1;
    TIBSQLServerVersionType v = IBServerOptions ? IBServerOptions->GetServerVersion() : st_FireBird_2x;
    if (v == st_InterBase_75 || (Table().versions[sy] & (uint16_t(1) << v))) return sy;
    return -1;
}

void TIbParser::DoGetSy() {
    QuotedId = false;
    // An underscore begins a character set introducer, as in _WIN1252 'text', unless the statement
    // terminator itself begins with an underscore; then the base scanner has to see it.
    if (CurChar == '_' && (TermStr.empty() || TermStr[0] != '_')) {
        GetIdent();
        Ident = UpperCase(Ident);
        Sy = syIntroducer;
        return;
    }
    TCustomSQLParser::DoGetSy();
    // In dialect 3 double quotes enclose a name, in dialect 1 a string. The name keeps its letter
    // case, and QuotedId stops Kw from taking a column called "TABLE" for the keyword. An empty
    // pair of quotes stays a string, since there is no empty name.
    if (Sy == syString && QuoteChar == '"' && !ValueText.empty() && IBServerOptions->SQLDialect() == 3) {
        Sy = syIdent;
        Ident = ValueText;
        QuotedId = true;
    }
}

// Tests for a word whether or not the server version reserves it: an unquoted identifier is
// compared by its text, a reserved symbol by its number. The word must be given in upper case as
// in the table. For a reserved symbol, a word outside the table gives false.
bool TIbParser::Kw(const char* word) const {
    if (Sy == syIdent) return !QuotedId && Ident == word;
    if (Sy < kBaseSymbolCount) return false;
    auto it = Table().index.find(word);
    return it != Table().index.end() && it->second == Sy;
}

// Reserved words count as names too, so callers must test for the keywords they expect before they
// ask for a name.
bool TIbParser::IsName() const { return Sy == syIdent || (Sy >= kBaseSymbolCount && Sy != syIntroducer); }

// Returns the name and moves on to the next symbol. With no name present it reports an error and
// returns an empty string, stepping over the wrong symbol but not over the terminator or the end,
// so the caller's ExpectTerm still finds where the statement stops.
std::string TIbParser::GetName() {
    std::string n;
    if (Sy == syIdent) n = Ident;
    else if (IsName()) n = SyWord;
    else TestSy(syIdent);
    if (Sy != syEOF && Sy != syTerm) GetSy();
    return n;
}

std::string TIbParser::QuoteIdent(const std::string& name) const {
    // Quoted names exist in dialect 3 alone; elsewhere double quotes would turn the name into a
    // string.
    if (IBServerOptions->SQLDialect() == 3 && IdentDialect3(name, IBServerOptions->GetServerVersion()))
        return DoubleQuotedIdent(name);
    return name;
}

std::string TIbParser::GetScriptInfo() const {
    std::string r = TCustomParser::GetScriptInfo();
    if (!CurTable.empty() && !CurField.empty()) r += " Table:" + CurTable + " Field:" + CurField + " ";
    return r;
}

void TIbParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // AutoDDL and the dialect go back to their defaults, so SET statements of an earlier script
    // have no effect on this one. Afterwards the model receives the options as the script left
    // them, including a dialect or character set it chose.
    AutoDDL = true;
    IBServerOptions->SetSQLDialect(1);
    TCustomSQLParser::ParseScript(script, objs);
    if (Objs) Objs->IBServerOptions->Assign(*IBServerOptions);
}

TStatement* TIbParser::Event(TStatType type, const std::string& name, TDbObject kind, TDbOperation op,
                             const std::string& owner) {
    // Kept in LastStatement as well, so the newest statement stays reachable after the call.
    LastStatement = DoAddStatement(type, name, kind, op, owner);
    return LastStatement;
}

void TIbParser::SkipToTerm() { SkipStatement({syTerm}); }

// Ends a statement. Anything left before the terminator is reported once and skipped, so one
// mistake does not spread into the next statement. The terminator itself stays the current symbol,
// because ParseText steps over it.
void TIbParser::ExpectTerm() {
    if (Sy != syTerm) {
        TestSy(syTerm);
        SkipToTerm();
    }
}

// The main loop. It chooses a handler by the first word of a statement, and the handler leaves the
// terminator as the current symbol. TerminateRunning is looked at between statements, so a stop
// request waits until the current one is finished.
void TIbParser::ParseText() {
    GetSy();
    while (Sy != syEOF && !TerminateRunning) {
        // Marks where the statement's text begins; ParseDeclare copies the source from here.
        StatementStart = SyStart;
        // Statement words outside the reserved set arrive as identifiers and are told apart by
        // their text. A quoted name cannot begin a statement, so it falls through to the error at
        // the end of the chain.
        if (Sy == syIdent && !QuotedId) {
            if (Ident == "CONNECT") {
                GetSy();
                if (Kw("DATABASE")) GetSy();
                ParseDBDef(false);
            } else if (Ident == "RECONNECT") {
                GetSy();
                ExpectTerm();
                Event(stReconnect, "", dboUnknown, odbUnknown);
            } else if (Ident == "DESCRIBE") {
                ParseDescribe();
            } else if (Ident == "COMMENT") {
                ParseComment();
            } else if (Ident == "REINSERT") {
                SkipToTerm();
            } else if (Ident == "RECREATE") {
                GetSy();
                ParseCreate(false, true);
            } else if (Ident == "ROLLBACK") {
                SkipToTerm();
            } else {
                ErrMsg("Unknown statement: " + SyWord);
                // Moves on by one symbol so that the loop makes progress, then tries again from
                // there without looking for a terminator.
                GetSy();
                continue;
            }
        } else if (Kw("CREATE")) {
            GetSy();
            // CREATE OR ALTER sets orAlter, which lets procedures, triggers and exceptions reuse
            // an object of that name already in the model.
            if (Kw("OR")) {
                GetSy();
                if (Kw("ALTER")) GetSy();
                else TestIdent("ALTER");
                ParseCreate(false, true);
            } else {
                ParseCreate(false, false);
            }
        } else if (Kw("ALTER")) {
            GetSy();
            ParseAlter();
        } else if (Kw("DECLARE")) {
            ParseDeclare();
        } else if (Kw("COMMIT")) {
            GetSy();
            if (Kw("WORK")) GetSy();
            ExpectTerm();
        } else if (Kw("DROP")) {
            ParseDrop();
        } else if (Kw("GRANT")) {
            ParseGrant();
        } else if (Kw("REVOKE")) {
            SkipToTerm();
            Event(stStatement, "", dboGrant, odbDrop);
        } else if (Kw("SELECT")) {
            SkipToTerm();
            Event(stSelect, "", dboUnknown, odbUnknown);
        } else if (Kw("INSERT")) {
            GetSy();
            if (Kw("INTO")) GetSy();
            std::string t = GetName();
            SkipToTerm();
            Event(stInsert, t, dboTable, odbInsert);
        } else if (Kw("UPDATE")) {
            GetSy();
            // UPDATE OR INSERT counts as an insert: "UPDATE OR INSERT INTO T ..." gives stInsert
            // for table T with odbInsert, while "UPDATE T ..." gives stUpdate.
            bool orInsert = false;
            if (Kw("OR")) {
                GetSy();
                if (Kw("INSERT")) GetSy();
                if (Kw("INTO")) GetSy();
                orInsert = true;
            }
            std::string t = GetName();
            SkipToTerm();
            Event(orInsert ? stInsert : stUpdate, t, dboTable, orInsert ? odbInsert : odbUpdate);
        } else if (Kw("DELETE")) {
            GetSy();
            if (Kw("FROM")) GetSy();
            std::string t = GetName();
            SkipToTerm();
            Event(stDelete, t, dboTable, odbDelete);
        } else if (Kw("EXECUTE")) {
            // EXECUTE PROCEDURE / EXECUTE BLOCK as a statement of the script
            SkipToTerm();
            Event(stStatement, "", dboUnknown, odbUnknown);
        } else if (Kw("SET")) {
            ParseSet();
        } else {
            ErrMsg("Missing/unknown: DDL-statement: " + SyWord);
            GetSy();
            continue;
        }
        // The one place that steps over the terminator after a handled statement; a handler that
        // did so itself would leave the first word of the next statement here.
        if (Sy == syTerm) GetSy();
    }
}

void TIbParser::ParseSet() {
    GetSy();
    if (IsIdent("AUTODDL")) {
        GetSy();
        if (Kw("ON")) AutoDDL = true;
        else if (IsIdent("OFF")) AutoDDL = false;
        else ErrMsg("Missing: ON/OFF in \"SET AUTODDL...\"");
        GetSy();
        ExpectTerm();
        Event(stSet, "", dboUnknown, odbSet);
    } else if (IsIdent("SQL")) {
        GetSy();
        TestIdent("DIALECT");
        GetSy();
        if (Sy == syEqual) GetSy();
        if (TestSy(syInteger)) {
            // Set before the next symbol is read, so double-quoted text after this point already
            // follows the new dialect.
            IBServerOptions->SetSQLDialect(IntValue);
            // The number is saved as text now, as reading further symbols may overwrite IntValue.
            std::string n = std::to_string(IntValue);
            GetSy();
            ExpectTerm();
            Event(stSqlDialect, n, dboUnknown, odbSet);
        } else {
            SkipToTerm();
        }
    } else if (IsIdent("BLOBFILE")) {
        GetSy();
        std::string f = Sy == syString ? ValueText : std::string();
        TestSy(syString);
        GetSy();
        ExpectTerm();
        Event(stSetBlobFile, f, dboUnknown, odbSet);
    } else if (IsIdent("TERM")) {
        // The new terminator is read by characters, since it need not be a symbol the scanner
        // knows. Reading ends at white space or at the first character of the old terminator, so
        // with ";" in force both "SET TERM ^ ;" and "SET TERM ^;" give "^".
        while (SkipText()) {}
        std::string t;
        while (CurChar && CurChar != ' ' && CurChar != '\t' && CurChar != '\r' && CurChar != '\n' &&
               (TermStr.empty() || CurChar != TermStr[0])) {
            t += CurChar;
            GetChar();
        }
        GetSy();
        if (t.empty()) ErrMsg("Missing: new terminator in SET TERM");
        // The statement still ends with the old terminator, so that one is checked before the new
        // one takes effect. This branch records no event.
        if (TestSy(syTerm) && !t.empty()) SetTermStr(t);
        else SkipToTerm();
    } else if (Kw("GENERATOR")) {
        GetSy();
        std::string g = GetName();
        DoLogNextLine("Generator: " + g);
        // TestSy needs a symbol number for its message. Asking for st_InterBase_75 gives the
        // number of any table word, whatever version the script is parsed for; the same idiom
        // returns in the methods below.
        if (Kw("TO")) GetSy();
        else TestSy(IBSymbolByResWord("TO", st_InterBase_75));
        GetIntConst();
        // Without a number the current symbol is left for ExpectTerm to judge.
        if (Sy == syInteger) GetSy();
        ExpectTerm();
        Event(stStatement, g, dboGenerator, odbAlter);
    } else if (Kw("NAMES")) {
        GetSy();
        std::string cs = GetName();
        IBServerOptions->SetDbCharSet(cs);
        ExpectTerm();
        Event(stSetNames, cs, dboUnknown, odbSet);
    } else if (Kw("STATISTICS")) {
        GetSy();
        if (Kw("INDEX")) GetSy();
        std::string i = GetName();
        ExpectTerm();
        Event(stStatement, i, dboIndex, odbSet);
    } else {
        SkipToTerm();
        Event(stSet, "", dboUnknown, odbSet);
    }
}

// Serves CONNECT and CREATE DATABASE; create decides just the type of the event. The file name
// comes first and the options follow in any order. A missing name is reported, but the options are
// still read and the event is recorded with an empty name.
void TIbParser::ParseDBDef(bool create) {
    std::string file;
    if (TestSy(syString)) {
        file = ValueText;
        ConnectionOptions->DatabaseName = file;
        DoLogNextLine("Database connect: " + file);
        GetSy();
    }
    while (Sy != syTerm && Sy != syEOF) {
        if (Kw("PAGE_SIZE")) {
            GetSy();
            if (Sy == syEqual) GetSy();
            if (TestSy(syInteger)) IBServerOptions->DatabaseOptions().PageSize = IntValue;
            GetSy();
        } else if (Kw("DEFAULT")) {
            GetSy();
            if (Kw("CHARACTER")) GetSy();
            if (Kw("SET")) GetSy();
            IBServerOptions->SetDbCharSet(GetName());
        } else if (Kw("USER") || Kw("PASSWORD") || Kw("ROLE") || IsIdent("ROLE")) {
            // Remembers which option it was, because the next GetSy replaces the current word with
            // its value.
            std::string what = Kw("USER") ? "U" : Kw("PASSWORD") ? "P" : "R";
            GetSy();
            if (TestSy(syString)) {
                if (what == "U") ConnectionOptions->UserName = ValueText;
                else if (what == "P") ConnectionOptions->Password = ValueText;
                else ConnectionOptions->RoleName = ValueText;
            }
            GetSy();
        } else {
            ErrMsg("Unknown token in DB-declaration.");
            // An unknown option gives up the rest of the declaration; the values read so far are
            // kept and the event still follows.
            SkipToTerm();
            break;
        }
    }
    Event(create ? stCreateDb : stConnect, file, dboUnknown, odbSet);
}

// Reads statements such as DESCRIBE FIELD F TABLE T 'text', where the owner comes after the name,
// and DESCRIBE TABLE T 'text'. With a model at hand the object is looked up and gets the text; an
// object not found there is no error, and the statement is recorded all the same.
void TIbParser::ParseDescribe() {
    GetSy();
    TObjs* o = GetObjs();
    std::string kindWord = Sy == syIdent ? Ident : SyWord;
    GetSy();
    std::string name = GetName(), owner;
    TDbObject kind = dboUnknown;
    TDbObj* obj = nullptr;
    if (kindWord == "FIELD") {
        if (Kw("TABLE") || Kw("VIEW")) {
            bool view = Kw("VIEW");
            GetSy();
            owner = GetName();
            kind = dboField;
            if (o) obj = view ? o->GetViewField(owner, name) : o->GetTableField(owner, name);
        } else {
            ErrMsg("Unknown DESCRIBE statement.");
        }
    } else if (kindWord == "PARAMETER") {
        if (Kw("PROCEDURE")) GetSy();
        owner = GetName();
        kind = dboParam;
        if (o) obj = o->GetProcParam(owner, name);
    } else {
        static const std::map<std::string, TDbObject> kinds = {
            {"DOMAIN", dboDomain},       {"EXCEPTION", dboException}, {"FUNCTION", dboFunction},
            {"GENERATOR", dboGenerator}, {"SEQUENCE", dboGenerator},  {"INDEX", dboIndex},
            {"PROCEDURE", dboProcedure}, {"ROLE", dboRole},           {"TABLE", dboTable},
            {"TRIGGER", dboTrigger},     {"VIEW", dboView}};
        auto it = kinds.find(kindWord);
        if (it == kinds.end()) {
            ErrMsg("Unknown DESCRIBE statement.");
        } else if (o) {
            kind = it->second;
            switch (kind) {
                case dboDomain: obj = o->GetDomain(name); break;
                case dboException: obj = o->GetException(name); break;
                case dboFunction: obj = o->GetFunction(name); break;
                case dboGenerator: obj = o->GetGenerator(name); break;
                case dboIndex: obj = o->GetIndex(name); break;
                case dboProcedure: obj = o->GetProcedure(name); break;
                case dboRole: obj = o->GetRole(name); break;
                case dboTable: obj = o->GetTable(name); break;
                case dboTrigger: obj = o->GetTrigger(name); break;
                case dboView: obj = o->GetView(name); break;
                default: break;
            }
        } else {
            // Without a model there is nothing to look up, but the event still needs the kind.
            kind = it->second;
        }
    }
    std::string text;
    if (TestSy(syString)) {
        text = ValueText;
        GetSy();
    }
    ExpectTerm();
    if (obj) obj->SetDescription(text);
    // The text goes with the statement even for an object this script does not
    // create: the executor must not clear a description it was asked to set.
    if (TStatement* st = Event(stDescription, name, kind, odbDescription, owner)) st->Description = text;
}

// Reads COMMENT ON kind name IS 'text'. Columns and parameters carry their owner in front, so in
// COLUMN T.F the first name is T and sub is F. The model object gets the text when found, and the
// event is recorded either way.
void TIbParser::ParseComment() {
    GetSy();
    if (Kw("ON")) GetSy();
    TObjs* o = GetObjs();
    std::string kindWord = Sy == syIdent ? Ident : SyWord;
    GetSy();
    if (kindWord == "EXTERNAL") {
        if (Kw("FUNCTION")) GetSy();
        kindWord = "FUNCTION";
    }
    TDbObj* obj = nullptr;
    std::string name = GetName();
    if (kindWord == "COLUMN" || kindWord == "PARAMETER") {
        std::string sub;
        if (Sy == syPoint) {
            GetSy();
            sub = GetName();
        }
        if (o) {
            if (kindWord == "COLUMN") {
                obj = o->GetTableField(name, sub);
                // The statement does not say whether the owner is a table or a view, so tables are
                // tried first.
                if (!obj) obj = o->GetViewField(name, sub);
            } else {
                obj = o->GetProcParam(name, sub);
            }
        }
    } else if (o) {
        if (kindWord == "DOMAIN") obj = o->GetDomain(name);
        else if (kindWord == "EXCEPTION") obj = o->GetException(name);
        else if (kindWord == "FUNCTION") obj = o->GetFunction(name);
        else if (kindWord == "GENERATOR" || kindWord == "SEQUENCE") obj = o->GetGenerator(name);
        else if (kindWord == "INDEX") obj = o->GetIndex(name);
        else if (kindWord == "PROCEDURE") obj = o->GetProcedure(name);
        else if (kindWord == "ROLE") obj = o->GetRole(name);
        else if (kindWord == "TABLE") obj = o->GetTable(name);
        else if (kindWord == "TRIGGER") obj = o->GetTrigger(name);
        else if (kindWord == "VIEW") obj = o->GetView(name);
        else if (kindWord == "DATABASE") {}
        else ErrMsg("Unknown Comment-statement");
    }
    if (Kw("IS")) GetSy();
    std::string text;
    // IS NULL leaves the text empty, which clears the description of the object found.
    if (Sy == syString) text = ValueText;
    else if (!Kw("NULL")) ErrMsg("Invalid comment text");
    GetSy();
    ExpectTerm();
    if (obj) obj->SetDescription(text);
    // A COMMENT ON is a statement of its own for the executor.
    TDbObject kind = kindWord == "COLUMN" ? dboField : kindWord == "PARAMETER" ? dboParam : dboUnknown;
    Event(stStatement, name, kind, odbDescription);
}

// Finds the kind and name and records an event with odbDrop; this method itself takes nothing out
// of the model. An unknown kind is reported and recorded as dboUnknown.
void TIbParser::ParseDrop() {
    GetSy();
    TDbObject kind = dboUnknown;
    if (Kw("DOMAIN")) kind = dboDomain;
    else if (Kw("EXCEPTION")) kind = dboException;
    else if (Kw("EXTERNAL")) {
        // Steps to the word FUNCTION, which the common GetSy below then passes.
        GetSy();
        kind = dboFunction;
    } else if (Kw("FUNCTION")) kind = dboFunction;
    else if (Kw("INDEX")) kind = dboIndex;
    else if (Kw("PROCEDURE")) kind = dboProcedure;
    else if (Kw("ROLE") || IsIdent("ROLE")) kind = dboRole;
    else if (Kw("TABLE")) kind = dboTable;
    else if (Kw("TRIGGER")) kind = dboTrigger;
    else if (Kw("VIEW")) kind = dboView;
    else if (Kw("GENERATOR") || IsIdent("SEQUENCE")) kind = dboGenerator;
    else ErrMsg("Unknown DROP statement");
    GetSy();
    // With no name before the terminator the event gets an empty one, and GetName's error is
    // avoided.
    std::string name = IsName() ? GetName() : std::string();
    ExpectTerm();
    Event(stStatement, name, kind, odbDrop);
}

// Handles DECLARE EXTERNAL FUNCTION. The parameters are not taken apart: the whole declaration is
// kept as source text.
void TIbParser::ParseDeclare() {
    GetSy();
    if (!Kw("EXTERNAL")) {
        TestSy(IBSymbolByResWord("EXTERNAL", st_InterBase_75));
        SkipToTerm();
        return;
    }
    GetSy();
    if (Kw("FUNCTION")) GetSy();
    std::string name = GetName();
    auto udf = std::make_unique<TUdfData>(Objs);
    udf->SetObjName(name);
    SkipToTerm();
    // Copies from the word DECLARE up to the terminator, so it has to run after SkipToTerm and
    // before ParseText moves on.
    udf->SourceText = Trim(CopyTxtFrom(StatementStart));
    DoLogNextLine("External function: " + name);
    Event(stStatement, name, dboFunction, odbCreate);
    AddObj(std::move(udf));
}

// Called with the word after CREATE as the current symbol. Most handlers begin with a GetSy that
// passes this word, so it must still be current when they start. The two flags are joined for
// procedures, functions and triggers, where both mean that an existing object may be replaced.
void TIbParser::ParseCreate(bool alter, bool orAlter) {
    if (IsIdent("SEQUENCE") || Kw("GENERATOR")) {
        ParseGenerator();
    } else if (Kw("ROLE") || IsIdent("ROLE")) {
        GetSy();
        std::string n = GetName();
        ExpectTerm();
        auto r = std::make_unique<TRolData>(Objs);
        r->SetObjName(n);
        Event(stStatement, n, dboRole, odbCreate);
        AddObj(std::move(r));
    } else if (Kw("ASC") || Kw("DESC") || Kw("INDEX") || Kw("UNIQUE")) {
        // ParseIndex gets UNIQUE, ASC or DESC unread, because it has to note them itself.
        ParseIndex();
    } else if (Kw("DATABASE")) {
        // ParseDBDef expects the file name as the current symbol, so DATABASE is passed here
        // first.
        GetSy();
        ParseDBDef(true);
    } else if (Kw("DOMAIN")) {
        ParseDomain();
    } else if (Kw("EXCEPTION")) {
        ParseException(orAlter);
    } else if (Kw("PROCEDURE")) {
        ParseProcedure(alter || orAlter, false);
    } else if (Kw("FUNCTION")) {
        ParseProcedure(alter || orAlter, true);
    } else if (Kw("TABLE")) {
        ParseTable(false);
    } else if (Kw("GLOBAL") || IsIdent("GLOBAL")) {
        GetSy();
        if (IsIdent("TEMPORARY") || Kw("TEMPORARY")) GetSy();
        else TestIdent("TEMPORARY");
        ParseTable(true);
    } else if (Kw("TRIGGER")) {
        ParseTrigger(alter || orAlter);
    } else if (Kw("VIEW")) {
        ParseView();
    } else if (Sy == syIdent) {
        ErrMsg("Unknown CREATE statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown CREATE-statement");
        SkipToTerm();
    }
}

// Called with the word after ALTER. Sequences, domains and indexes are just recorded as events,
// their model objects staying as they are; exceptions, procedures, functions, tables and triggers
// go to the methods that also update the model.
void TIbParser::ParseAlter() {
    if (IsIdent("SEQUENCE")) {
        GetSy();
        std::string n = GetName();
        SkipToTerm();
        Event(stStatement, n, dboGenerator, odbAlter);
    } else if (Kw("DOMAIN")) {
        GetSy();
        std::string n = GetName();
        SkipToTerm();
        Event(stStatement, n, dboDomain, odbAlter);
    } else if (Kw("EXCEPTION")) {
        ParseException(true);
    } else if (Kw("INDEX")) {
        GetSy();
        std::string n = GetName();
        // The index is looked up for the log line alone; the event is recorded whether or not the
        // model has it.
        TIdxData* idx = GetObjs() ? GetObjs()->GetIndex(n) : nullptr;
        if (Kw("ACTIVE") || Kw("INACTIVE")) {
            GetSy();
        } else {
            ErrMsg("Must be: ACTIVE/INACTIVE (ALTER INDEX... declaration)");
        }
        if (idx) DoLogNextLine("Alter index: " + n);
        ExpectTerm();
        Event(stStatement, n, dboIndex, odbAlter);
    } else if (Kw("PROCEDURE")) {
        ParseProcedure(true, false);
    } else if (Kw("FUNCTION")) {
        ParseProcedure(true, true);
    } else if (Kw("TABLE")) {
        ParseAlterTable();
    } else if (Kw("TRIGGER")) {
        ParseTrigger(true);
    } else if (Sy == syIdent) {
        ErrMsg("Unknown ALTER-statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown ALTER statement.");
        SkipToTerm();
    }
}

// ---------------------------------------------------------------- types and fields

void TIbParser::ParseFieldType(TFldData* field, bool domainMode) {
    // Remembers where the type begins. The branches below mainly check the syntax and move past
    // it; the text between this point and the end of the type becomes TypeText, so NUMERIC(15,2)
    // is kept as the script wrote it.
    int start = SyStart;
    if (Kw("TYPE") || IsIdent("TYPE")) {
        GetSy();
        if (Kw("OF")) GetSy();
        if (Kw("COLUMN") || IsIdent("COLUMN")) {
            GetSy();
            std::string t = GetName();
            if (Sy == syPoint) {
                GetSy();
                GetName();
            }
            // TYPE OF COLUMN T.F names a column and not a domain, so Domain stays empty and no
            // domain link is made; the reference survives in TypeText.
            field->Domain.clear();
            (void)t;
        } else {
            field->Domain = GetName();
        }
    } else if (Kw("COMPUTED")) {
        GetSy();
        if (Kw("BY")) GetSy();
        TestSy(syLParent);
        // The expression is kept with its parentheses: COMPUTED BY (A + B) gives the body "(A +
        // B)" and the type text "COMPUTED BY (A + B)". It returns early, as the common code below
        // would overwrite that text.
        ParseBody(field, SyStart);
        field->TypeText = "COMPUTED BY " + field->Body;
        ParseFieldDesc(field, domainMode, nullptr);
        return;
    } else if (Sy == syIdent || (Sy == syString && QuoteChar == '"')) {
        // In dialect 1 a double-quoted name arrives as a string, so its text is in ValueText
        // rather than Ident.
        field->Domain = Sy == syIdent ? Ident : ValueText;
        GetSy();
    } else if (Kw("BLOB")) {
        GetSy();
        if (Kw("SUB_TYPE")) {
            GetSy();
            // The scanner gives the sign of a negative subtype as a symbol of its own.
            if (Sy == syMinus || Sy == syPlus) GetSy();
            if (Sy == syInteger || IsIdent("BINARY") || IsIdent("TEXT") || IsIdent("BLR")) GetSy();
            else ErrMsg("Unknown blob-subtype.");
        }
        if (Kw("SEGMENT")) {
            GetSy();
            if (Kw("SIZE")) GetSy();
            if (TestSy(syInteger)) GetSy();
        }
        // The short form such as BLOB(80, 1) is passed as a whole, up to its closing parenthesis.
        if (Sy == syLParent) SkipStatement({syRParent}), GetSy();
    } else if (Kw("CHAR") || Kw("VARCHAR") || Kw("CSTRING") || Kw("NCHAR") || Kw("NATIONAL")) {
        if (Kw("NATIONAL")) GetSy();
        GetSy();
        if (Kw("VARYING")) GetSy();
        if (Sy == syLParent) {
            GetSy();
            if (TestSy(syInteger)) GetSy();
            TestAndGetSy(syRParent);
        }
    } else if (Kw("DECIMAL") || Kw("NUMERIC")) {
        GetSy();
        int p, s;
        // The two numbers are read for the syntax and then dropped, as TypeText holds them.
        GetNumDec(p, s);
    } else if (Kw("DOUBLE")) {
        GetSy();
        if (Kw("PRECISION")) GetSy();
    } else if (Kw("FLOAT")) {
        GetSy();
        if (Sy == syLParent) SkipStatement({syRParent}), GetSy();
    } else if (IsTypeStart(*this) || IsIdent("BIGINT") || IsIdent("BOOLEAN") || IsIdent("TIME") ||
               IsIdent("TIMESTAMP")) {
        GetSy();
    } else {
        ErrMsg("Missing: data type (" + SyWord + ")");
        return;
    }
    // Array bounds such as [1:10] are passed here and so become part of TypeText.
    if (Sy == syLBracket) SkipStatement({syRBracket}), GetSy();
    if (Kw("CHARACTER")) {
        GetSy();
        if (Kw("SET")) GetSy();
        GetName();
    }
    // Has to be copied before ParseFieldDesc runs, or the clauses for default, nullability and
    // constraints would end up in the type text.
    field->TypeText = Trim(CopyTxtFrom(start));
    ParseFieldDesc(field, domainMode, nullptr);
}

// Reads the clauses after a type in whatever order they come. It stops without an error at the
// first symbol it does not know, such as the comma or parenthesis after a column, and leaves the
// caller to judge it.
void TIbParser::ParseFieldDesc(TFldData* field, bool domainMode, TTblData* table) {
    (void)table;
    for (;;) {
        if (Kw("DEFAULT") || Sy == syEqual) {
            GetSy();
            field->DefValue = GetDefaultValue(field);
        } else if (Kw("NOT")) {
            GetSy();
            if (Kw("NULL")) GetSy();
            else TestSy(IBSymbolByResWord("NULL", st_InterBase_75));
            field->Nullable = false;
        } else if (Kw("NULL")) {
            GetSy();
        } else if (Kw("COLLATE")) {
            GetSy();
            GetName();
        } else if (Kw("BY")) {
            GetSy();
            if (Kw("VALUE") || Kw("DESCRIPTOR") || IsIdent("DESCRIPTOR")) GetSy();
            else ErrMsg("Must be: BY DESCRIPTOR / BY VALUE");
        } else if (Kw("CONSTRAINT") || Kw("CHECK") || Kw("PRIMARY") || Kw("UNIQUE") || Kw("REFERENCES") ||
                   Kw("FOREIGN")) {
            // A domain can hold just a CHECK, stored as the field's Body. For a column the same
            // words create a constraint object of the table.
            if (domainMode) {
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    GetName();
                }
                if (Kw("CHECK")) {
                    // the raw text of the parenthesised condition, read by characters
                    while (SkipText()) {}
                    field->Body = GetExpr();
                    // GetExpr worked on characters, so the next symbol has to be read to bring the
                    // scanner back in step.
                    GetSy();
                } else {
                    TestSy(IBSymbolByResWord("CHECK", st_InterBase_75));
                    return;
                }
            } else {
                std::string name;
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    name = GetName();
                }
                // Takes the table from OwnerName, so callers with a table must set it before
                // parsing the type. Example: "ID INTEGER NOT NULL PRIMARY KEY" in table T sets
                // Nullable to false and adds a ctPKey constraint on T with the single column ID.
                ParseConstraint(name, field->OwnerName, field->GetObjName());
            }
        } else {
            return;
        }
    }
}

std::string TIbParser::GetDefaultValue(TFldData* field) {
    (void)field;
    // The value is returned as source text, not evaluated: DEFAULT -1 gives "-1". A sign or a
    // character set introducer is passed first, since the value itself follows it.
    int start = SyStart;
    if (Sy == syMinus || Sy == syPlus || Sy == syIntroducer) {
        GetSy();
    } else if (Kw("CURRENT_TIME") || Kw("CURRENT_TIMESTAMP") || IsIdent("CURRENT_TIME") ||
               IsIdent("CURRENT_TIMESTAMP")) {
        GetSy();
        if (Sy == syLParent) {
            SkipStatement({syRParent});
        } else {
            // The word is already passed here; the GetSy below would swallow the clause that
            // follows, such as NOT NULL.
            return Trim(CopyTxtFrom(start));
        }
    } else if (!(Sy == syIdent || Sy == syInteger || Sy == syFloat || Sy == syString || Kw("NULL") ||
                 Kw("USER") || Kw("CURRENT_DATE") || IsName())) {
        ErrMsg("DEFAUT <value> error...");
    }
    // Passes the last symbol of the value: the closing parenthesis, the literal after a sign, or
    // the single word or literal.
    GetSy();
    return Trim(CopyTxtFrom(start));
}

std::unique_ptr<TFldData> TIbParser::ParseField(TDbObj* owner) {
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(GetName());
    CurField = f->GetObjName();
    if (owner) {
        f->OwnerName = owner->GetObjName();
        f->OwnerObj = owner;
    }
    ParseFieldType(f.get(), false);
    return f;
}

// Reads "(A, B)" into {"A", "B"} and ends on the symbol after the parenthesis. If the opening one
// is missing, the error is reported and an empty list is returned without moving on.
TStrings TIbParser::ParseColumnList() {
    TStrings cols;
    if (!TestSy(syLParent)) return cols;
    GetSy();
    // Testing for the terminator and the end keeps an unclosed list from running into the next
    // statement.
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        cols.push_back(GetName());
        if (Sy == syComma) GetSy();
        else break;
    }
    TestAndGetSy(syRParent);
    return cols;
}

// Called with the constraint's own word as the current symbol, the optional CONSTRAINT and name
// being read already, so name may be empty. A constraint written inside a column passes that
// column, while one at table level passes an empty string. The finished object goes to AddObj at
// once; an unknown word gives null and adds nothing.
TCtrData* TIbParser::ParseConstraint(const std::string& name, const std::string& table, const std::string& column) {
    auto c = std::make_unique<TCtrData>(Objs);
    c->SetObjName(name);
    c->TblName = table;
    TDbObject kind = dboConstraint;
    if (Kw("CHECK")) {
        c->SetCtType(ctCheck);
        kind = dboCheck;
        GetSy();
        TestSy(syLParent);
        // The condition is kept with its parentheses.
        ParseBody(c.get(), SyStart);
    } else if (Kw("PRIMARY") || Kw("UNIQUE")) {
        bool pk = Kw("PRIMARY");
        c->SetCtType(pk ? ctPKey : ctUnique);
        kind = pk ? dboPKey : dboUnique;
        GetSy();
        if (pk) {
            if (Kw("KEY")) GetSy();
        }
        // Without a list of its own, a constraint written at a column covers that one column.
        if (Sy == syLParent) c->Columns = ParseColumnList();
        else if (!column.empty()) c->Columns = {column};
    } else if (Kw("FOREIGN") || Kw("REFERENCES")) {
        c->SetCtType(ctFKey);
        kind = dboFKey;
        if (Kw("FOREIGN")) {
            GetSy();
            if (Kw("KEY")) GetSy();
            c->Columns = ParseColumnList();
        } else if (!column.empty()) {
            c->Columns = {column};
        }
        if (Kw("REFERENCES")) GetSy();
        else TestSy(IBSymbolByResWord("REFERENCES", st_InterBase_75));
        c->RefTblName = GetName();
        // Without a list RefColumns stays empty, which means the script named no columns of the
        // referenced table.
        if (Sy == syLParent) c->RefColumns = ParseColumnList();
        // Up to two rules may follow, one for UPDATE and one for DELETE. They are checked for
        // syntax and not kept in the constraint.
        while (Kw("ON")) {
            GetSy();
            if (!(Kw("UPDATE") || Kw("DELETE"))) ErrMsg("Missing: UPDATE/DELETE");
            GetSy();
            if (Kw("NO")) {
                GetSy();
                GetSy();  // ACTION
            } else if (Kw("CASCADE") || IsIdent("CASCADE")) {
                GetSy();
            } else if (Kw("SET")) {
                GetSy();
                if (Kw("DEFAULT") || Kw("NULL")) GetSy();
                else ErrMsg("Missing: DEFAULT/NULL");
            } else {
                ErrMsg("Unknown action into UPDATE/DELETE rule.");
                GetSy();
            }
        }
    } else {
        ErrMsg("Missing: PRIMARY... or UNIQUE...");
        return nullptr;
    }
    if (Kw("USING") || IsIdent("USING")) {
        // The name of the supporting index is read so that the statement can go on, and is not
        // kept.
        GetSy();
        if (Kw("ASC") || Kw("DESC")) GetSy();
        if (Kw("INDEX")) GetSy();
        GetName();
    }
    if (c->GetObjName().empty()) c->SystemName = "";
    (void)kind;
    return static_cast<TCtrData*>(AddObj(std::move(c)));
}

void TIbParser::ParseParams(TPrcData* prc, bool out) {
    // The parameter list is optional, so a missing parenthesis is no error.
    if (Sy != syLParent) return;
    GetSy();
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        std::string n = GetName();
        // The procedure owns the new parameter; the pointer lets its type be filled in while it is
        // already in the list.
        TFldData* f = out ? prc->AddOutParam(n) : prc->AddInParam(n);
        f->InOut = out ? ioOut : ioIn;
        ParseFieldType(f, false);
        if (Sy == syComma) GetSy();
        else break;
    }
    TestAndGetSy(syRParent);
}

// ---------------------------------------------------------------- statements

void TIbParser::ParseTable(bool temporary) {
    // Passes the word TABLE, which both callers leave as the current symbol.
    GetSy();
    auto t = std::make_unique<TTblData>(Objs);
    t->SetObjName(GetName());
    CurTable = t->GetObjName();
    DoLogNextLine("Table: " + CurTable);
    TObjs* o = GetObjs();
    if (Kw("EXTERNAL")) {
        GetSy();
        if (Kw("FILE")) GetSy();
        // Passes the file name of an external table, which is not kept.
        GetSy();
    }
    std::vector<std::unique_ptr<TCtrData>> pending;
    if (TestAndGetSy(syLParent)) {
        while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
            // These words must be tested before a column name is read, because GetName accepts
            // reserved words and would make a column called PRIMARY.
            if (Kw("CONSTRAINT") || Kw("PRIMARY") || Kw("UNIQUE") || Kw("FOREIGN") || Kw("CHECK")) {
                std::string name;
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    name = GetName();
                }
                // Table constraints enter the model right here, before the table, which is added
                // at the end of the statement; they refer to it by name.
                ParseConstraint(name, t->GetObjName(), "");
            } else {
                std::string n = GetName();
                TFldData* f = t->AddField(n);
                // Set before ParseFieldType, because a constraint written at the column takes its
                // table name from here.
                f->OwnerName = t->GetObjName();
                f->OwnerObj = t.get();
                CurField = n;
                ParseFieldType(f, false);
                // Links a domain that the model already has. One that the script creates further
                // down is linked by Link_Depend.
                if (!f->Domain.empty() && o)
                    if (TDmnData* d = o->GetDomain(f->Domain)) LinkDepend(f, d, "");
            }
            if (Sy == syComma) GetSy();
            else break;
        }
        TestAndGetSy(syRParent);
    }
    if (Kw("ON")) {
        GetSy();
        if (Kw("COMMIT")) GetSy();
        if (Kw("DELETE") || Kw("PRESERVE") || IsIdent("PRESERVE")) GetSy();
        else ErrMsg("Must be: DELETE ROWS / PRESERVE ROWS.");
        if (Kw("ROWS") || IsIdent("ROWS")) GetSy();
    }
    (void)temporary;
    ExpectTerm();
    std::string name = t->GetObjName();
    Event(stStatement, name, dboTable, odbCreate);
    AddObj(std::move(t));
    // Cleared so that GetScriptInfo does not name this table in messages about later statements.
    CurTable.clear();
    CurField.clear();
}

void TIbParser::ParseAlterTable() {
    GetSy();
    std::string table = GetName();
    TObjs* o = GetObjs();
    TTblData* t = o ? o->GetTable(table) : nullptr;
    // One statement, one event: a single clause names its column or constraint,
    // several clauses make an alteration of the table.
    int clauses = 0;
    std::string evName;
    TDbObject evKind = dboTable;
    TDbOperation evOp = odbAlter;
    // The first clause fills in the event, later ones just raise the count. "ALTER TABLE T ADD A
    // INTEGER" records the creation of field A with owner T; with ", ADD B INTEGER" appended, it
    // records an alteration of table T.
    auto clause = [&](const std::string& n, TDbObject k, TDbOperation op) {
        if (++clauses == 1) {
            evName = n;
            evKind = k;
            evOp = op;
        }
    };
    while (Sy != syTerm && Sy != syEOF) {
        if (Kw("ADD")) {
            GetSy();
            if (Kw("CONSTRAINT") || Kw("PRIMARY") || Kw("UNIQUE") || Kw("FOREIGN") || Kw("CHECK")) {
                std::string name;
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    name = GetName();
                }
                ParseConstraint(name, table, "");
                clause(name, dboConstraint, odbCreate);
            } else {
                std::string n = GetName();
                std::unique_ptr<TFldData> tmp;
                TFldData* f;
                // A table outside the model, for instance one that the script did not create, gets
                // its column parsed into a temporary object. The clause is thus read and counted
                // in the same way, and the object is dropped.
                if (t) {
                    f = t->AddField(n);
                    f->OwnerObj = t;
                } else {
                    tmp = std::make_unique<TFldData>(Objs);
                    f = tmp.get();
                    f->SetObjName(n);
                }
                f->OwnerName = table;
                ParseFieldType(f, false);
                clause(n, dboField, odbCreate);
            }
        } else if (Kw("ALTER")) {
            GetSy();
            if (Kw("COLUMN") || IsIdent("COLUMN")) GetSy();
            std::string n = GetName();
            SkipToTerm();
            clause(n, dboField, odbAlter);
        } else if (Kw("DROP")) {
            GetSy();
            // CONSTRAINT is tested first, since IsName would accept it as a column name.
            if (Kw("CONSTRAINT")) {
                GetSy();
                std::string n = GetName();
                clause(n, dboConstraint, odbDrop);
            } else if (IsName()) {
                std::string n = GetName();
                clause(n, dboField, odbDrop);
            } else {
                ErrMsg("Unknown ALTER TABLE <table-name> DROP statement");
                SkipToTerm();
            }
        } else if (Sy == syComma) {
            GetSy();
        } else {
            ErrMsg("Unknown symbol");
            // Skipping to the terminator ends the loop; staying on the unknown symbol would repeat
            // it for ever.
            SkipToTerm();
        }
    }
    if (clauses == 1) Event(stStatement, evName, evKind, evOp, table);
    else Event(stStatement, table, dboTable, odbAlter);
}

void TIbParser::ParseIndex() {
    bool unique = false, desc = false;
    // Accepts these words in any order and number. ASC leaves no trace, since ascending is the
    // default.
    while (Kw("UNIQUE") || Kw("ASC") || Kw("DESC")) {
        if (Kw("UNIQUE")) unique = true;
        if (Kw("DESC")) desc = true;
        GetSy();
    }
    if (Kw("INDEX")) GetSy();
    else TestSy(IBSymbolByResWord("INDEX", st_InterBase_75));
    auto idx = std::make_unique<TIdxData>(Objs);
    idx->SetObjName(GetName());
    idx->Unique = unique;
    idx->Descending = desc;
    if (Kw("ON")) GetSy();
    idx->TblName = GetName();
    if (Kw("COMPUTED")) {
        GetSy();
        if (Kw("BY")) GetSy();
        TestSy(syLParent);
        // An index holds either an expression in its body or a list of columns.
        ParseBody(idx.get(), SyStart);
    } else {
        idx->Columns = ParseColumnList();
    }
    ExpectTerm();
    std::string name = idx->GetObjName();
    DoLogNextLine("Index: " + name);
    Event(stStatement, name, dboIndex, odbCreate);
    AddObj(std::move(idx));
}

void TIbParser::ParseProcedure(bool alter, bool isFunction) {
    // With alter set, a procedure found in the model is filled anew in place, so pointers to it
    // stay good. Otherwise fresh owns a new object until it is handed over at the end; prc points
    // to whichever of the two is in use.
    GetSy();
    std::string name = GetName();
    DoLogNextLine((isFunction ? "Function: " : "Procedure: ") + name);
    TObjs* o = GetObjs();
    std::unique_ptr<TPrcData> fresh;
    TPrcData* prc = nullptr;
    if (alter && o && !isFunction) prc = o->GetProcedure(name);
    if (!prc) {
        fresh = std::make_unique<TPrcData>(Objs);
        fresh->SetObjName(name);
        prc = fresh.get();
    }
    // An existing procedure still holds its old body and parameters; without this the new
    // parameters would be added to the old ones.
    prc->Body.clear();
    prc->InParams.clear();
    prc->OutParams.clear();
    ParseParams(prc, false);
    if (Kw("RETURNS")) {
        GetSy();
        if (isFunction) {
            // A function's single return value is held as an output parameter called RESULT.
            TFldData* r = prc->AddOutParam("RESULT");
            r->InOut = ioOut;
            ParseFieldType(r, false);
            if (IsIdent("DETERMINISTIC")) GetSy();
        } else {
            ParseParams(prc, true);
        }
    }
    if (IsIdent("SQL")) {  // SQL SECURITY DEFINER | INVOKER
        // Three steps pass the words SQL, SECURITY and the mode.
        GetSy();
        GetSy();
        GetSy();
    }
    // A stored function is kept as a function object of the model; its
    // parameters stay with the scratch procedure.
    std::unique_ptr<TUdfData> udf;
    if (isFunction) {
        udf = std::make_unique<TUdfData>(Objs);
        udf->SetObjName(name);
    }
    // Chooses who receives the body: the function object, which goes into the model, or the
    // procedure.
    TDbObj* bodyObj = isFunction ? static_cast<TDbObj*>(udf.get()) : prc;
    if (Kw("AS")) {
        // With -1 the body starts right after the word AS, so comments in front of the first
        // symbol are kept.
        ParseBody(bodyObj, -1);
    } else if (Kw("EXTERNAL")) {
        SkipToTerm();
    } else {
        TestSy(IBSymbolByResWord("AS", st_InterBase_75));
        SkipToTerm();
    }
    ExpectTerm();
    if (isFunction) {
        Event(stProcedure, name, dboFunction, alter ? odbAlter : odbCreate);
        AddObj(std::move(udf));
        return;
    }
    Event(stProcedure, name, dboProcedure, alter ? odbAlter : odbCreate);
    // An existing procedure is in the model already, so just a new one is added.
    if (fresh) AddObj(std::move(fresh));
}

void TIbParser::ParseTrigger(bool alter) {
    GetSy();
    std::string name = GetName();
    TObjs* o = GetObjs();
    std::unique_ptr<TTrgData> fresh;
    TTrgData* trg = alter && o ? o->GetTrigger(name) : nullptr;
    // The operation follows the model and not the statement: ALTER TRIGGER for a trigger that the
    // model lacks is recorded as a creation, and so is CREATE OR ALTER for a new one.
    TDbOperation op = trg ? odbAlter : odbCreate;
    if (!trg) {
        fresh = std::make_unique<TTrgData>(Objs);
        fresh->SetObjName(name);
        // Stands for a trigger without a table; the owner function replaces it once FOR or ON
        // names one.
        fresh->TblName = "DATABASE";
        trg = fresh.get();
    }
    // Stores the owner's name in either case, and adds a dependency when the model has a table or,
    // failing that, a view of that name.
    auto owner = [&](const std::string& t) {
        trg->TblName = t;
        if (o) {
            if (TTblData* tb = o->GetTable(t)) LinkDepend(trg, tb, "");
            else if (TViwData* v = o->GetView(t)) LinkDepend(trg, v, "");
        }
    };
    if (Kw("FOR")) {
        GetSy();
        owner(GetName());
    }
    while (Sy != syTerm && Sy != syEOF && !Kw("AS")) {
        if (Kw("ON") && op == odbCreate) {
            GetSy();
            if (Kw("TABLE")) GetSy();
            if (IsIdent("CONNECT") || IsIdent("DISCONNECT") || IsIdent("TRANSACTION")) {
                bool tr = IsIdent("TRANSACTION");
                GetSy();
                // TRANSACTION is followed by a second word, such as START or COMMIT, which CONNECT
                // and DISCONNECT do not have.
                if (tr) GetSy();
            } else {
                owner(GetName());
            }
            continue;
        }
        if (Kw("POSITION")) {
            GetSy();
            if (TestSy(syInteger)) GetSy();
            continue;
        }
        // Timing, state and events may come in any order and are just stepped over here.
        if (Kw("BEFORE") || Kw("AFTER") || Kw("ACTIVE") || Kw("INACTIVE") || Kw("INSERT") || Kw("UPDATE") ||
            Kw("DELETE") || Kw("OR")) {
            GetSy();
            continue;
        }
        ErrMsg("Unknown trigger declaration: " + SyWord);
        // Moves past the unknown word, so the loop goes on and can still find AS and the body.
        GetSy();
    }
    if (Kw("AS")) ParseBody(trg, -1);
    ExpectTerm();
    Event(stTrigger, name, dboTrigger, op);
    if (fresh) AddObj(std::move(fresh));
}

void TIbParser::ParseView() {
    GetSy();
    auto v = std::make_unique<TViwData>(Objs);
    v->SetObjName(GetName());
    DoLogNextLine("View: " + v->GetObjName());
    // The column list is optional; without it the view gets no column objects here.
    if (Sy == syLParent) {
        for (const auto& c : ParseColumnList()) {
            TFldData* f = v->AddField(c);
            f->OwnerName = v->GetObjName();
            f->OwnerObj = v.get();
        }
    }
    if (Kw("AS")) {
        GetSy();
        // The first symbol after AS has been read already, so the body starts at its position.
        ParseBody(v.get(), SyStart);
    } else {
        TestSy(IBSymbolByResWord("AS", st_InterBase_75));
        SkipToTerm();
    }
    ExpectTerm();
    std::string name = v->GetObjName();
    Event(stStatement, name, dboView, odbCreate);
    AddObj(std::move(v));
}

void TIbParser::ParseDomain() {
    GetSy();
    auto d = std::make_unique<TDmnData>(Objs);
    d->SetObjName(GetName());
    if (Kw("AS")) GetSy();
    // A domain has the syntax of a column type, so a local field receives it; its type text and
    // CHECK condition are then copied to the domain.
    TFldData type(Objs);
    ParseFieldType(&type, true);
    d->SourceText = type.TypeText;
    d->Body = type.Body;
    ExpectTerm();
    std::string name = d->GetObjName();
    DoLogNextLine("Domain: " + name);
    Event(stStatement, name, dboDomain, odbCreate);
    AddObj(std::move(d));
}

void TIbParser::ParseException(bool alter) {
    GetSy();
    std::string name = GetName();
    TObjs* o = GetObjs();
    // ALTER and CREATE OR ALTER change the message of an exception the model already has;
    // otherwise a new object is made and added below.
    TExcData* e = alter && o ? o->GetException(name) : nullptr;
    std::unique_ptr<TExcData> fresh;
    if (!e) {
        fresh = std::make_unique<TExcData>(Objs);
        fresh->SetObjName(name);
        e = fresh.get();
    }
    if (TestSy(syString)) {
        e->Message = ValueText;
        GetSy();
    }
    ExpectTerm();
    DoLogNextLine("Exception: " + name);
    Event(stStatement, name, dboException, odbCreate);
    if (fresh) AddObj(std::move(fresh));
}

void TIbParser::ParseGenerator() {
    GetSy();
    std::string name = GetName();
    DoLogNextLine("Generator: " + name);
    // START WITH n / INCREMENT [BY] n of newer servers
    SkipToTerm();
    auto g = std::make_unique<TGnrData>(Objs);
    // The options were skipped, so the model object holds the name alone.
    g->SetObjName(name);
    Event(stStatement, name, dboGenerator, odbCreate);
    AddObj(std::move(g));
}

void TIbParser::ParseGrant() {
    // Reads both forms of the statement. "GRANT SELECT, UPDATE ON T TO U" sets two privilege bits
    // for object T and grantee U, while "GRANT R TO U" finds no privilege word and takes R as the
    // granted role, with Privileges empty.
    GetSy();
    auto g = std::make_unique<TGntData>(Objs);
    g->DefLine = PosY;
    TObjs* o = GetObjs();
    bool privileges = false;
    while (Kw("ALL") || Kw("DELETE") || Kw("EXECUTE") || Kw("INSERT") || Kw("REFERENCES") || Kw("SELECT") ||
           Kw("UPDATE")) {
        privileges = true;
        if (Kw("ALL")) {
            // ALL covers these five table privileges; EXECUTE is not among them.
            g->Privileges |= GntBit(gntInsert) | GntBit(gntUpdate) | GntBit(gntDelete) | GntBit(gntSelect) |
                             GntBit(gntReferences);
            GetSy();
            if (Kw("PRIVILEGES")) GetSy();
        } else {
            if (Kw("DELETE")) g->Privileges |= GntBit(gntDelete);
            else if (Kw("EXECUTE")) g->Privileges |= GntBit(gntExecute);
            else if (Kw("INSERT")) g->Privileges |= GntBit(gntInsert);
            else if (Kw("REFERENCES")) g->Privileges |= GntBit(gntReferences);
            else if (Kw("SELECT")) g->Privileges |= GntBit(gntSelect);
            else g->Privileges |= GntBit(gntUpdate);
            GetSy();
        }
        if (Sy == syComma) GetSy();
    }
    // A role grant has no ON clause, so the object's kind is looked for after privileges alone.
    if (privileges) {
        if (Kw("ON")) GetSy();
        else TestSy(IBSymbolByResWord("ON", st_InterBase_75));
        if (Kw("PROCEDURE") || Kw("TABLE") || Kw("TRIGGER") || Kw("VIEW") || Kw("FUNCTION") || IsIdent("SEQUENCE") ||
            Kw("GENERATOR") || Kw("EXCEPTION"))
            GetSy();
    }
    g->GrantObjName = GetName();
    (void)o;
    if (Kw("TO")) GetSy();
    else TestSy(IBSymbolByResWord("TO", st_InterBase_75));
    if (Kw("PROCEDURE") || Kw("TRIGGER") || Kw("USER") || Kw("VIEW") || Kw("ROLE") || IsIdent("ROLE")) GetSy();
    g->GranteeName = GetName();
    if (Kw("WITH")) {
        GetSy();
        if (Kw("GRANT") || Kw("ADMIN") || IsIdent("ADMIN")) {
            GetSy();
            if (Kw("OPTION")) GetSy();
            // WITH GRANT OPTION for privileges and WITH ADMIN OPTION for roles share this one
            // flag.
            g->WithGrantOption = true;
        } else {
            ErrMsg("Must be: with GRANT/ADMIN option");
        }
    }
    if (Kw("GRANTED")) SkipToTerm();
    ExpectTerm();
    DoLogNextLine("Grant: " + g->GrantObjName + " to " + g->GranteeName);
    // Grants also go to the executor like any statement.
    Event(stStatement, g->GrantObjName, dboGrant, odbCreate, g->GranteeName);
    if (Objs) {
        // Moved last, because the event above still reads the names from g. AddGrant takes a
        // reference to a base class pointer, so a variable of that type is needed.
        std::unique_ptr<TDbObj> obj = std::move(g);
        Objs->AddGrant(obj);
    }
}

// Callers pass the start of the current symbol, or -1 for the text right after it. The body ends
// at the terminator in force, so a script has to switch it with SET TERM before a procedure or
// trigger whose statements end in semicolons.
void TIbParser::ParseBody(TDbObj* obj, int startPos) {
    // Raw text: a parenthesised expression up to its ")", anything else up to
    // the terminator (comments and strings kept).
    int start = startPos >= 0 ? startPos : Position - 1;
    if (startPos >= 0 && Sy == syLParent) {
        int depth = 0;
        // Counts the current symbol before reading the next, so for "(A + (B))" the depth runs 1,
        // 2, 1, 0 and the loop ends on the symbol after the outer parenthesis.
        do {
            if (Sy == syLParent) ++depth;
            else if (Sy == syRParent) --depth;
            GetSy();
        } while (depth > 0 && Sy != syEOF && Sy != syTerm);
    } else {
        SkipToTerm();
    }
    // SyStart is now the start of the first symbol after the body, so the copied length leaves
    // that symbol out.
    if (obj) obj->SetBody(Trim(CopyTxt(start, SyStart - start)));
}

void TIbParser::Link_Depend() {
    TObjs* o = GetObjs();
    if (!o) return;
    // an index standing for a constraint of the same name, table and columns goes
    for (int i = o->Indices.Count() - 1; i >= 0; --i) {
        // The loop runs from the end, so removing an index does not shift the ones still to be
        // visited.
        auto* idx = static_cast<TIdxData*>(o->Indices[i]);
        TCtrData* c = o->GetConstraint(idx->GetObjName());
        // The columns must agree in order too: "A,B" and "B,A" are different. A CHECK constraint
        // has no index to stand for it.
        if (c && c->CtType != ctCheck && c->TblName == idx->TblName && JoinLines(c->Columns, ",") ==
                                                                          JoinLines(idx->Columns, ",")) {
            DoLogNextLine("Remove index: " + idx->GetObjName() + "\r\nfor constraint: " + c->GetObjName());
            o->Indices.Extract(idx);
        }
    }
    // Runs after the removal, so the general linking does not meet the indexes taken out above.
    TCustomSQLParser::Link_Depend();
    for (const auto& e : o->Tables) {
        // Catches columns whose domain was created after their table, which ParseTable could not
        // link yet.
        auto* t = static_cast<TTblData*>(e.obj.get());
        for (auto& f : t->Fields)
            if (!f->Domain.empty())
                if (TDmnData* d = o->GetDomain(f->Domain)) LinkDepend(f.get(), d, "");
    }
}

}  // namespace qx::dbc
