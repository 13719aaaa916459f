/*
 * Reads a Firebird script symbol by symbol, fills a model with the objects it declares and files
 * one event for a statement the executor may run. ParseText finds the statement kind and hands
 * over to a parse method, which leaves the scan on the terminator; ParseText alone steps over it.
 * Field types, clauses, constraints and raw bodies are read by shared helpers. The dialect and the
 * server version in IBServerOptions steer how words and quoted text are read, so they must be
 * right before the text they govern is scanned. Link_Depend settles what needs the complete model.
 */
#include "dbcIBParser.h"

#include <array>
#include <cstring>
#include <vector>

#include "dbcIBQuote.h"

namespace qx::dbc {

namespace {

// Nine bits, one for each value of TIBSQLServerVersionType, so a word with this mask is reserved
// whatever version is configured. A new version needs a further bit here.
constexpr uint16_t kAllVersions = 0x1FF;

struct WordEntry {
    const char* word;
    uint16_t versions;
};

// The order counts: symbols are numbered in the order of this list, and a synonym shares the
// symbol of its main word only if that word stands before it, as INTEGER does before INT.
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
    // version, and anything else means it is not. The string must hold eight characters, since
    // Table() reads that many.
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
// Maps a column to its version. The columns do not follow the enum: column 3 is st_InterBase_7x
// with the value 6, and the last column is st_Yaffil_1x with the value 4, so the column number
// cannot serve as the bit number.
const int kColumnVersion[8] = {st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_InterBase_7x,
                               st_FireBird_1x,  st_FireBird_15,  st_FireBird_2x,  st_Yaffil_1x};

// Symbols are stored in a uint8_t and index the versions array, so the base symbols and the
// distinct words together must fit into 256 values. A longer word list would wrap round and give
// two words one symbol.
struct WordTable {
    std::vector<std::pair<std::string, uint8_t>> words;  // table order
    std::array<uint16_t, 256> versions{};                // per symbol
    std::map<std::string, uint8_t> index;
};

const WordTable& Table() {
    // Built once at the first call and constant from then on, so parsers share it and the symbol
    // of a word stays the same for the whole run.
    static const WordTable t = [] {
        WordTable w;
        int next = kBaseSymbolCount;
        auto add = [&](const std::string& word, uint16_t versions) {
            // Both spellings of a pair get one symbol, so Kw("INT") is also true on INTEGER and
            // the parse methods need not ask for both.
            static const std::map<std::string, std::string> synonym = {
                {"INT", "INTEGER"}, {"CHARACTER", "CHAR"}, {"DEC", "DECIMAL"}, {"ASCENDING", "ASC"},
                {"DESCENDING", "DESC"}};
            uint8_t sy;
            auto syn = synonym.find(word);
            if (syn != synonym.end() && w.index.count(syn->second)) sy = w.index[syn->second];
            else sy = static_cast<uint8_t>(next++);
            w.words.emplace_back(word, sy);
            w.index.emplace(word, sy);
            // The masks are joined because synonyms share a slot; assigning would let the later
            // spelling replace the versions of the earlier one.
            w.versions[sy] |= versions;
        };
        for (const char* word : kAlwaysWords) add(word, kAllVersions);
        for (const VarWord& v : kVersionWords) {
            // The InterBase 7.5 bit is set for each of these words, whatever its marks say. That
            // version therefore serves elsewhere as the way to get a word's symbol whether or not
            // the configured version reserves it.
            uint16_t mask = uint16_t(1) << st_InterBase_75;
            // BIGINT has its marks in columns 5 and 6, which are the versions 5 and 7; with bit 8
            // from above the mask is 32 + 128 + 256 = 416.
            for (int i = 0; i < 8; ++i)
                if (v.marks[i] == 'x') mask |= uint16_t(1) << kColumnVersion[i];
            add(v.word, mask);
        }
        return w;
    }();
    return t;
}

// This list gives no symbols and does not change the scan. It only widens the answer of
// IBReservedWord, so OFFSET, which is in no table above, counts as reserved there without becoming
// a keyword of the parser.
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

bool IsTypeStart(const TIbParser& p) {
    static const char* const words[] = {"BLOB", "CHAR", "CHARACTER", "CSTRING", "DATE", "DECIMAL", "DEC",
                                        "DOUBLE", "FLOAT", "INTEGER", "INT", "NUMERIC", "REAL", "SMALLINT",
                                        "TIME", "TIMESTAMP", "VARCHAR", "NCHAR", "BIGINT", "BOOLEAN"};
    // Kw also compares the text of an unquoted identifier, so a type name that the configured
    // version does not reserve is still recognised here.
    for (const char* w : words)
        if (p.Kw(w)) return true;
    return false;
}

}  // namespace

int IBSymbolByResWord(const std::string& word, TIBSQLServerVersionType version) {
    const WordTable& t = Table();
    auto it = t.index.find(UpperCase(word));
    if (it == t.index.end()) return syIdent;
    // InterBase 7.5 passes without a look at the mask. For any other version a word that is known
    // but not reserved gives syIdent, the same answer as an unknown word.
    if (version == st_InterBase_75 || (t.versions[it->second] & (uint16_t(1) << version))) return it->second;
    return syIdent;
}

bool IsFirebird3ReservedWord(const std::string& upperWord) { return Firebird3Words().count(upperWord) > 0; }

bool IBReservedWord(const std::string& name, TIBSQLServerVersionType version) {
    if (IBSymbolByResWord(name, version) != syIdent) return true;
    // The 2.x setting also stands for Firebird 3 servers, hence the second list. OFFSET is
    // reserved under st_FireBird_2x and free under st_FireBird_15.
    return version == st_FireBird_2x && IsFirebird3ReservedWord(UpperCase(name));
}

// ---------------------------------------------------------------- TIbParser

TIbParser::TIbParser(TCustomObjs* objs) : TCustomSQLParser(objs), IBServerOptions(std::make_unique<TIBServerOptions>()) {
    DatabaseType = dbInterBase;
    // Named with its class because virtual calls made in a constructor do not reach a subclass; a
    // subclass with words of its own has to build the list again itself.
    TIbParser::BuildResWords();
    // The options object starts at dialect 3, while a script counts as dialect 1 until it says
    // otherwise. ParseScript sets this again for each script, so a dialect does not carry over
    // from the one before.
    IBServerOptions->SetSQLDialect(1);
}

TIbParser::~TIbParser() = default;

void TIbParser::BuildResWords() {
    // Starts from an empty list so that a second call does not add the words twice. The words of
    // all versions go in, and FindResWord sorts out the version at lookup, so changing the server
    // version needs no rebuild.
    ResWords = TResWordList();
    TCustomParser::BuildResWords();
    for (const auto& [word, sy] : Table().words) ResWords.Add(word, sy);
    // DoGetSy produces this symbol itself when it meets an underscore; FindResWord refuses it, so
    // it is not found as a word.
    ResWords.Add("_<charset>", static_cast<uint8_t>(syIntroducer));
}

int TIbParser::FindResWord(const std::string& upperWord) const {
    int sy = ResWords.Find(upperWord);
    // Base symbols and the introducer are not words of the language, so they are answered like an
    // unknown word.
    if (sy < kBaseSymbolCount || sy == syIntroducer) return -1;
    TIBSQLServerVersionType v = IBServerOptions ? IBServerOptions->GetServerVersion() : st_FireBird_2x;
    // A word of another version gives -1 and is left to be read as an identifier; the parse
    // methods then find it through IsIdent or Kw.
    if (v == st_InterBase_75 || (Table().versions[sy] & (uint16_t(1) << v))) return sy;
    return -1;
}

void TIbParser::DoGetSy() {
    QuotedId = false;
    // An underscore starts a character set introducer, as in _WIN1252 'text', unless the current
    // terminator begins with one; then it has to reach the base scanner to end the statement.
    if (CurChar == '_' && (TermStr.empty() || TermStr[0] != '_')) {
        GetIdent();
        Ident = UpperCase(Ident);
        Sy = syIntroducer;
        return;
    }
    TCustomSQLParser::DoGetSy();
    // In dialect 3 double quotes enclose a name, in dialect 1 a string. "Order" thus becomes an
    // identifier with its letter case kept, and QuotedId stops Kw from taking it for the keyword.
    // Empty quotes stay a string, since a name cannot be empty.
    if (Sy == syString && QuoteChar == '"' && !ValueText.empty() && IBServerOptions->SQLDialect() == 3) {
        Sy = syIdent;
        Ident = ValueText;
        QuotedId = true;
    }
}

bool TIbParser::Kw(const char* word) const {
    // An unquoted identifier is compared by its text, which covers words the configured version
    // does not reserve; a reserved word is compared by symbol, which covers synonyms. The argument
    // must be in upper case, like the keys of the table.
    if (Sy == syIdent) return !QuotedId && Ident == word;
    if (Sy < kBaseSymbolCount) return false;
    auto it = Table().index.find(word);
    return it != Table().index.end() && it->second == Sy;
}

// Keywords are accepted as names, because a script may use a word that is reserved here as the
// name of a table or column. Callers that expect a keyword must therefore test for it before they
// call GetName.
bool TIbParser::IsName() const { return Sy == syIdent || (Sy >= kBaseSymbolCount && Sy != syIntroducer); }

// Returns the name and moves to the next symbol. On something that is no name the result is empty
// and the symbol is still passed, which keeps the callers' loops moving. The terminator and the
// end of text are not passed, since the statement loops stop on them.
std::string TIbParser::GetName() {
    std::string n;
    if (Sy == syIdent) n = Ident;
    else if (IsName()) n = SyWord;
    else TestSy(syIdent);
    if (Sy != syEOF && Sy != syTerm) GetSy();
    return n;
}

std::string TIbParser::QuoteIdent(const std::string& name) const {
    // Only dialect 3 has quoted names; in dialect 1 the quotes would turn the name into a string.
    if (IBServerOptions->SQLDialect() == 3 && IdentDialect3(name, IBServerOptions->GetServerVersion()))
        return DoubleQuotedIdent(name);
    return name;
}

std::string TIbParser::GetScriptInfo() const {
    std::string r = TCustomParser::GetScriptInfo();
    // ParseTable clears both names when it is done, so a message from a later statement does not
    // point to an old column.
    if (!CurTable.empty() && !CurField.empty()) r += " Table:" + CurTable + " Field:" + CurField + " ";
    return r;
}

void TIbParser::ParseScript(const TStrings& script, TCustomObjs* objs) {
    // The session state of the previous script is reset before reading, as SET AUTODDL and SET SQL
    // DIALECT change it along the way.
    AutoDDL = true;
    IBServerOptions->SetSQLDialect(1);
    TCustomSQLParser::ParseScript(script, objs);
    // Hands the model what the script said about dialect, character set and page size. The
    // parser's server version and compare options are copied along with them, so they replace
    // those of the model.
    if (Objs) IBOptions(Objs->ServerOptions).Assign(*IBServerOptions);
}

TStatement* TIbParser::Event(TStatType type, const std::string& name, TDbObject kind, TDbOperation op,
                             const std::string& owner) {
    // The callers come here with the scan on the terminator or at the end of the text. The result
    // may be null, which is why ParseDescribe tests it before use.
    LastStatement = DoAddStatement(type, name, kind, op, owner);
    return LastStatement;
}

void TIbParser::SkipToTerm() { SkipStatement({syTerm}); }

void TIbParser::ExpectTerm() {
    if (Sy != syTerm) {
        // One message is given for whatever is left over, and the rest is skipped, so an error
        // stays within its statement and reading goes on with the next one.
        TestSy(syTerm);
        SkipToTerm();
    }
}

void TIbParser::ParseText() {
    GetSy();
    bool unknownRun = false;  // symbols that start no statement count as one statement
    while (Sy != syEOF && !TerminateRunning) {
        // Marks where the text of the statement begins; ParseDeclare cuts its source from here. In
        // a run of unknown symbols the mark stays at the first of them.
        if (!unknownRun) StatementStart = SyStart;
        unknownRun = false;
        // These commands are compared by text because the configured version may not reserve them.
        // A quoted name is shut out, so an identifier that happens to spell a command does not
        // start one. RECREATE is tested again below for versions that do reserve it.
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
                // RECREATE is read like a plain CREATE: neither flag is set, so the object is
                // built new and no existing one is looked up to be changed.
                ParseCreate(false, false);
            } else if (Ident == "ROLLBACK") {
                GetSy();
                if (Kw("WORK")) GetSy();
                if (IsIdent("RETAIN")) GetSy();
                if (Kw("TO")) {
                    ErrMsg("Savepoints are not supported in scripts.");
                    SkipToTerm();
                } else {
                    ExpectTerm();
                    // Filed with a fixed text and not with the words of the script, so the
                    // executor meets one form of the command.
                    DoAddStatement("ROLLBACK WORK;", st_Commit, "ROLLBACK WORK", dboUnknown, odbRollback, "");
                }
            } else if (Ident == "SAVEPOINT" || Ident == "RELEASE") {
                ErrMsg("Savepoints are not supported in scripts.");
                SkipToTerm();
            } else {
                ErrMsg("Unknown statement: " + SyWord);
                GetSy();
                unknownRun = true;
                continue;
            }
        } else if (Kw("CREATE")) {
            GetSy();
            if (Kw("OR")) {
                GetSy();
                if (Kw("ALTER")) GetSy();
                else TestIdent("ALTER");
                // The flag makes the parse methods look for an existing object first and change it
                // in place; they build a new one if there is none.
                ParseCreate(false, true);
            } else {
                ParseCreate(false, false);
            }
        } else if (Kw("RECREATE")) {
            GetSy();
            ParseCreate(false, false);
        } else if (Kw("ALTER")) {
            GetSy();
            ParseAlter();
        } else if (Kw("MERGE")) {
            GetSy();
            if (Kw("INTO")) GetSy();
            // For the data statements only the target table is read. The rest, up to the
            // terminator, belongs to the executor and is not checked here.
            std::string t = GetName();
            SkipToTerm();
            Event(stUpdate, t, dboTable, odbUpdate);
        } else if (Kw("DECLARE")) {
            ParseDeclare();
        } else if (Kw("COMMIT")) {
            GetSy();
            if (Kw("WORK")) GetSy();
            if (IsIdent("RETAIN")) GetSy();
            ExpectTerm();
            DoAddStatement("COMMIT WORK;", st_Commit, "COMMIT WORK", dboUnknown, odbCommit, "");
        } else if (Kw("DROP")) {
            ParseDrop();
        } else if (Kw("GRANT")) {
            ParseGrant();
        } else if (Kw("REVOKE")) {
            SkipToTerm();
            Event(stStatement, "", dboGrant, odbDrop);
        } else if (Kw("SELECT") || Kw("WITH")) {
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
            // UPDATE OR INSERT INTO T is filed as an insert into T, while a plain UPDATE T is
            // filed as an update.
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
            // The block may hold any statements, so nothing is read from it and the event carries
            // neither a name nor a kind.
            Event(stStatement, "", dboUnknown, odbUnknown);
        } else if (Kw("SET")) {
            ParseSet();
        } else if (Kw("SAVEPOINT") || Kw("RELEASE")) {
            ErrMsg("Savepoints are not supported in scripts.");
            SkipToTerm();
        } else {
            ErrMsg("Missing/unknown: DDL-statement: " + SyWord);
            GetSy();
            unknownRun = true;
            continue;
        }
        // The one place where a terminator is passed. The parse methods must stop on it, otherwise
        // the first symbol of the next statement would be lost.
        if (Sy == syTerm) GetSy();
    }
}

// Commands that change how the script is read take effect here at once: AUTODDL, the dialect, the
// character set and the terminator. Others are only filed as events.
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
            // Set before the next symbol is read, so the text that follows is scanned by the new
            // dialect: "Name" is a string ahead of this statement and an identifier after it under
            // dialect 3.
            IBServerOptions->SetSQLDialect(IntValue);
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
        // The new terminator is read by characters, since it may be something the scanner has no
        // symbol for. It ends at white space or at the first character of the current terminator,
        // so "SET TERM ^ ;" and "SET TERM ^;" both give "^".
        while (SkipText()) {}
        std::string t;
        while (CurChar && CurChar != ' ' && CurChar != '\t' && CurChar != '\r' && CurChar != '\n' &&
               (TermStr.empty() || CurChar != TermStr[0])) {
            t += CurChar;
            GetChar();
        }
        GetSy();
        if (t.empty()) ErrMsg("Missing: new terminator in SET TERM");
        // The statement still ends with the old terminator, so that one is tested before the new
        // one is set. Setting it first would make the closing semicolon an error. No event is
        // filed, as the terminator only concerns the reading of the script.
        if (TestSy(syTerm) && !t.empty()) SetTermStr(t);
        else SkipToTerm();
    } else if (Kw("GENERATOR")) {
        GetSy();
        std::string g = GetName();
        DoLogNextLine("Generator: " + g);
        if (Kw("TO")) GetSy();
        else TestSy(IBSymbolByResWord("TO", st_InterBase_75));
        // GetIntConst leaves the scan on the number, hence the test and the step after it. The
        // value is converted from its text because a generator holds 64 bits.
        std::string v = GetIntConst();
        if (Sy == syInteger) {
            // A generator that this model does not hold is passed over, and the statement is filed
            // all the same.
            if (TGnrData* gen = GetObjs() ? GetObjs()->GetGenerator(g) : nullptr) gen->Value = TextToInt64(v);
            GetSy();
        }
        ExpectTerm();
        Event(stStatement, g, dboGenerator, odbAlter);
    } else if (Kw("NAMES")) {
        GetSy();
        std::string cs = GetName();
        // Besides the header text this decides which column character sets count as the default:
        // ParseFieldType drops a set equal to this one.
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

// Serves both CONNECT and CREATE DATABASE, with the scan on the file name. Names and password go
// to ConnectionOptions, page size and character set to IBServerOptions. The clauses may come in
// any order, and the event is filed even when an unknown clause cuts the reading short.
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
            // The clause is noted before the scan moves on to its string, as Kw only sees the
            // current symbol.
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
            SkipToTerm();
            break;
        }
    }
    Event(create ? stCreateDb : stConnect, file, dboUnknown, odbSet);
}

void TIbParser::ParseDescribe() {
    GetSy();
    TObjs* o = GetObjs();
    // A kind word may be scanned as an identifier or as a keyword, depending on the version, and
    // its text then stands in a different member.
    std::string kindWord = Sy == syIdent ? Ident : SyWord;
    GetSy();
    std::string name = GetName(), owner;
    TDbObject kind = dboUnknown;
    TDbObj* obj = nullptr;
    if (kindWord == "FIELD") {
        // A field is given as FIELD name TABLE owner or FIELD name VIEW owner, so the name comes
        // before the object it belongs to.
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
            // Without a model there is nothing to look up, yet the kind is still known and goes
            // with the event.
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

// Reads COMMENT ON kind name IS text. The object is searched in the model and gets the
// description; if it is not there the statement is still read to its end and filed, so the
// executor can run it against a database that has the object.
void TIbParser::ParseComment() {
    GetSy();
    if (Kw("ON")) GetSy();
    TObjs* o = GetObjs();
    std::string kindWord = Sy == syIdent ? Ident : SyWord;
    GetSy();
    if (kindWord == "EXTERNAL") {
        if (Kw("FUNCTION")) GetSy();
        // COMMENT ON EXTERNAL FUNCTION F is brought to the same form as COMMENT ON FUNCTION F, so
        // one lookup below does for both.
        kindWord = "FUNCTION";
    }
    TDbObj* obj = nullptr;
    std::string name = GetName();
    // The name of a column or parameter has two parts: in T.C the owner T lands in name and C in
    // sub.
    if (kindWord == "COLUMN" || kindWord == "PARAMETER") {
        std::string sub;
        if (Sy == syPoint) {
            GetSy();
            sub = GetName();
        }
        if (o) {
            if (kindWord == "COLUMN") {
                // COLUMN is used for tables and views alike, so the table is tried first and the
                // view only if no field was found.
                obj = o->GetTableField(name, sub);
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
    // Stays empty for IS NULL, and the empty text then clears the description of the object.
    std::string text;
    if (Sy == syString) text = ValueText;
    else if (!Kw("NULL")) ErrMsg("Invalid comment text");
    GetSy();
    ExpectTerm();
    if (obj) obj->SetDescription(text);
    // A COMMENT ON is a statement of its own for the executor.
    TDbObject kind = kindWord == "COLUMN" ? dboField : kindWord == "PARAMETER" ? dboParam : dboUnknown;
    Event(stStatement, name, kind, odbDescription);
}

// Works out kind and name for the event only; nothing is taken out of the model here. Kinds the
// model does not hold are passed to the executor without a name.
void TIbParser::ParseDrop() {
    GetSy();
    TDbObject kind = dboUnknown;
    bool known = true;
    if (Kw("DOMAIN")) kind = dboDomain;
    else if (Kw("EXCEPTION")) kind = dboException;
    else if (Kw("EXTERNAL")) {
        // Moves to FUNCTION, so that the common step below passes that word as it passes the kind
        // word of the other forms.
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
    else if (IsIdent("PACKAGE")) {
        GetSy();
        if (IsIdent("BODY")) GetSy();
        std::string name = IsName() ? GetName() : std::string();
        ExpectTerm();
        Event(stStatement, name, dboPackage, odbDrop);
        return;
    } else if (IsPassThroughKind()) {
        known = false;
    } else {
        ErrMsg("Unknown DROP statement");
    }
    if (!known) {
        SkipToTerm();
        Event(stStatement, "", dboUnknown, odbDrop);
        return;
    }
    GetSy();
    // The test keeps a statement without a name from raising a second message through GetName; the
    // event then has an empty name.
    std::string name = IsName() ? GetName() : std::string();
    ExpectTerm();
    Event(stStatement, name, kind, odbDrop);
}

// Kinds of objects the model does not hold; their statements only run.
bool TIbParser::IsPassThroughKind() const {
    // Words are asked for as identifier and as keyword where versions differ in reserving them.
    // Such a statement is skipped to its terminator by the caller and filed without a name.
    return IsIdent("USER") || Kw("USER") || IsIdent("MAPPING") || IsIdent("COLLATION") || Kw("FILTER") ||
           IsIdent("SHADOW") || Kw("CHARACTER") || Kw("DATABASE") || IsIdent("GLOBAL") || Kw("GLOBAL");
}

// Reads DECLARE EXTERNAL FUNCTION: the name, a list of argument types without parentheses, the
// return value, entry point and module. A missing part is reported and reading goes on with the
// next, so one mistake does not hide the others.
void TIbParser::ParseDeclare() {
    GetSy();
    if (Kw("FILTER")) {  // DECLARE FILTER: runs, the model has no filters
        SkipToTerm();
        Event(stStatement, "", dboUnknown, odbCreate);
        return;
    }
    if (!Kw("EXTERNAL")) {
        TestSy(IBSymbolByResWord("EXTERNAL", st_InterBase_75));
        SkipToTerm();
        return;
    }
    GetSy();
    if (Kw("FUNCTION")) GetSy();
    else TestSy(IBSymbolByResWord("FUNCTION", st_InterBase_75));
    std::string name = GetName();
    auto udf = std::make_unique<TUdfData>(Objs);
    udf->SetObjName(name);
    // An argument has no name, only a type, so the list goes on while something that can be a type
    // follows. RETURNS is a reserved word in each version and therefore ends it.
    while (IsTypeStart(*this) || Sy == syIdent || Kw("TYPE")) {
        TFldData* a = udf->Arguments.emplace_back(std::make_unique<TFldData>(Objs)).get();
        a->TableName = name;
        a->OwnerObj = udf.get();
        const int before = SyStart;
        ParseFieldType(a, false);
        // No progress means ParseFieldType could not read the symbol; without this test the loop
        // would come back to it for ever.
        if (SyStart == before) break;
        if (Sy == syComma) GetSy();
        else break;
    }
    if (Kw("RETURNS")) {
        GetSy();
        // RETURNS PARAMETER 2 says that the second argument carries the result, so a number is
        // stored in place of a type.
        if (Kw("PARAMETER")) {
            GetSy();
            if (TestSy(syInteger)) {
                udf->ReturnField->ReturnParam = IntValue;
                GetSy();
            }
        } else {
            udf->ReturnField->TableName = name;
            ParseFieldType(udf->ReturnField.get(), false);
        }
        if (Kw("FREE_IT") || IsIdent("FREE_IT")) {
            GetSy();
            udf->FreeIt = true;
        }
    } else {
        TestSy(IBSymbolByResWord("RETURNS", st_InterBase_75));
    }
    if (Kw("ENTRY_POINT") && GetAndTestSy(syString)) {
        udf->EntryPoint = ValueText;
        GetSy();
    } else {
        TestSy(IBSymbolByResWord("ENTRY_POINT", st_InterBase_75));
    }
    if (Kw("MODULE_NAME") && GetAndTestSy(syString)) {
        udf->ModuleName = ValueText;
        GetSy();
    } else {
        TestSy(IBSymbolByResWord("MODULE_NAME", st_InterBase_75));
    }
    ExpectTerm();
    // Cut only after the whole declaration has been read, so it holds the text from DECLARE on.
    udf->Source = Trim(CopyTxtFrom(StatementStart));
    DoLogNextLine("External function: " + name);
    Event(stStatement, name, dboFunction, odbCreate);
    AddObj(std::move(udf));
}

// Chooses the parse method by the word after CREATE. The flags are joined for the kinds that can
// be changed in place; tables, domains, indexes and roles are built new. The scan still stands on
// the kind word when a parse method is called, and most of them begin by passing it.
void TIbParser::ParseCreate(bool alter, bool orAlter) {
    if (IsIdent("SEQUENCE") || Kw("GENERATOR")) {
        ParseGenerator(alter || orAlter);
    } else if (Kw("ROLE") || IsIdent("ROLE")) {
        GetSy();
        std::string n = GetName();
        ExpectTerm();
        auto r = std::make_unique<TRolData>(Objs);
        r->SetObjName(n);
        Event(stStatement, n, dboRole, odbCreate);
        AddObj(std::move(r));
    } else if (Kw("ASC") || Kw("DESC") || Kw("INDEX") || Kw("UNIQUE")) {
        ParseIndex();
    } else if (Kw("DATABASE")) {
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
        ParseView(alter || orAlter);
    } else if (IsIdent("PACKAGE")) {
        ParsePackage(alter || orAlter);
    } else if (IsPassThroughKind()) {
        SkipToTerm();
        Event(stStatement, "", dboUnknown, odbCreate);
    } else if (Sy == syIdent) {
        ErrMsg("Unknown CREATE statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown CREATE-statement");
        SkipToTerm();
    }
}

// Only some alterations change the model: a sequence restart, an index switch, exceptions,
// procedures, triggers, views, packages and added table parts. The others, such as ALTER DOMAIN,
// are skipped to the terminator and filed for the executor.
void TIbParser::ParseAlter() {
    if (IsIdent("SEQUENCE") || Kw("GENERATOR")) {
        GetSy();
        std::string n = GetName();
        if (IsIdent("RESTART")) {
            GetSy();
            if (Kw("WITH")) {
                GetSy();
                std::string v = GetIntConst();
                // RESTART WITH sets the value of a generator the model holds; RESTART alone leaves
                // it as it is.
                if (TGnrData* g = GetObjs() ? GetObjs()->GetGenerator(n) : nullptr)
                    if (Sy == syInteger) g->Value = TextToInt64(v);
                if (Sy == syInteger) GetSy();
            }
        }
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
        TIdxData* idx = GetObjs() ? GetObjs()->GetIndex(n) : nullptr;
        if (Kw("ACTIVE") || Kw("INACTIVE")) {
            // The word must be looked at before the scan moves past it. Only the switch is
            // changed, since ALTER INDEX cannot alter the columns.
            if (idx) idx->Active = Kw("ACTIVE");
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
    } else if (Kw("VIEW")) {
        ParseView(true);
    } else if (IsIdent("PACKAGE")) {
        ParsePackage(true);
    } else if (Kw("EXTERNAL")) {  // ALTER EXTERNAL FUNCTION: entry point or module changes
        SkipToTerm();
        Event(stStatement, "", dboFunction, odbAlter);
    } else if (IsPassThroughKind() || IsIdent("SESSION") || IsIdent("CURRENT_USER")) {
        SkipToTerm();
        Event(stStatement, "", dboUnknown, odbAlter);
    } else if (Sy == syIdent) {
        ErrMsg("Unknown ALTER-statement.");
        SkipToTerm();
    } else {
        ErrMsg("Unknown ALTER statement.");
        SkipToTerm();
    }
}

// ---------------------------------------------------------------- types and fields

// A type keyword: reserved in the configured version, or a word that the
// version reads as a type although it does not reserve it.
bool TIbParser::TypeWord(const char* word) const {
    if (Sy != syIdent) return Kw(word);
    return Ident == word && IdentIsTypeWord();
}

bool TIbParser::IdentIsTypeWord() const {
    // A quoted name is not a type word, so a column declared as "BOOLEAN" in quotes refers to a
    // domain of that name.
    if (Sy != syIdent || QuotedId) return false;
    const std::string& word = Ident;
    const TIBSQLServerVersionType v = IBServerOptions->GetServerVersion();
    if (v == st_Yaffil_1x) {
        static const std::set<std::string> yaffil = {"BIGINT", "REAL", "FLOAT", "NUMERIC", "NUM", "DECIMAL", "DEC",
                                                     "BLOB", "CHAR", "CHARACTER", "INT", "INTEGER", "SMALLINT",
                                                     "CSTRING", "TIME", "DATE", "TIMESTAMP", "NCHAR"};
        return yaffil.count(word) > 0;
    }
    // Firebird 3 (configured as the 2.x server) has BOOLEAN without reserving it
    return v == st_FireBird_2x && word == "BOOLEAN";
}

// Reads one type from the current symbol into the field and then its clauses through
// ParseFieldDesc. LastTypeText keeps the source text of the type, which ParseDomain stores. If no
// type is found a message is given and the scan does not move, so loops over fields must check for
// progress. The order of the branches matters: whatever is no type word is taken for a domain.
void TIbParser::ParseFieldType(TFldData* field, bool domainMode) {
    const int start = SyStart;
    auto lengthInParens = [&](TFldData* f) {
        // CHAR without a length means CHAR(1), so the length is set before the parentheses are
        // looked for.
        f->FieldLength = f->CharLength = 1;
        if (Sy != syLParent) return;
        GetSy();
        if (TestSy(syInteger)) {
            f->FieldLength = f->CharLength = IntValue;
            GetSy();
        }
        TestAndGetSy(syRParent);
    };
    if (Kw("TYPE") || IsIdent("TYPE")) {
        GetSy();
        if (Kw("OF")) GetSy();
        // TYPE OF D and TYPE OF COLUMN T.C are both stored as a domain reference; the second keeps
        // "T.C" in DomainName, and the flag tells them from a plain use of a domain.
        field->TypeOf = true;
        field->FieldType = iftDomain;
        if (Kw("COLUMN") || IsIdent("COLUMN")) {
            GetSy();
            std::string t = GetName();
            if (Sy == syPoint) {
                GetSy();
                t += "." + GetName();
            }
            field->DomainName = t;
        } else {
            field->DomainName = GetName();
        }
    } else if (Kw("COMPUTED")) {
        ParseComputed(field);
        LastTypeText = "COMPUTED BY " + field->Body;
        ParseFieldDesc(field, domainMode, nullptr);
        LastTypeText = Trim(CopyTxtFrom(start));
        return;
    } else if (IsIdent("GENERATED")) {
        // A column without a type. This test must stay ahead of the domain branch, which would
        // take GENERATED for the name of a domain.
        ParseFieldDesc(field, domainMode, nullptr);
        LastTypeText = Trim(CopyTxtFrom(start));
        return;
    } else if ((Sy == syIdent && !IdentIsTypeWord()) || (Sy == syString && QuoteChar == '"')) {
        // An identifier that the version does not read as a type names a domain. In dialect 1 a
        // name in double quotes arrives as a string, hence the second condition and the two
        // sources of the name.
        field->FieldType = iftDomain;
        field->DomainName = Sy == syIdent ? Ident : ValueText;
        GetSy();
    } else if (TypeWord("BLOB")) {
        GetSy();
        field->FieldType = iftBlob;
        // The server's default segment size, set first so that a declaration without SEGMENT SIZE
        // equals one that spells out 80.
        field->SegmentSize = 80;
        if (Kw("SUB_TYPE")) {
            GetSy();
            // Sub-types defined by users are negative, and the sign is a symbol of its own: for
            // SUB_TYPE -5 the minus is noted, then 5 is read and stored as -5.
            if (Sy == syMinus || Sy == syPlus) {
                const bool neg = Sy == syMinus;
                GetSy();
                if (TestSy(syInteger)) {
                    field->SubType = neg ? -IntValue : IntValue;
                    GetSy();
                }
            } else if (Sy == syInteger) {
                field->SubType = IntValue;
                GetSy();
            } else if (IsIdent("BINARY") || IsIdent("TEXT") || IsIdent("BLR")) {
                field->SubType = IsIdent("BINARY") ? 0 : IsIdent("TEXT") ? 1 : 2;
                // The name is kept for TEXT and BLR only; BINARY is sub-type 0, the default, and
                // needs none.
                field->SubTypeName = field->SubType ? Ident : "";
                GetSy();
            } else {
                ErrMsg("Unknown blob-subtype.");
                if (Sy == syIdent) GetSy();
            }
        }
        if (Kw("SEGMENT")) {
            GetSy();
            if (Kw("SIZE")) GetSy();
            if (TestSy(syInteger)) {
                field->SegmentSize = IntValue;
                GetSy();
            }
        }
        // The short form BLOB(80, 1) means segment size 80 and sub-type 1; either value replaces
        // what was set above.
        if (Sy == syLParent) {
            GetSy();
            if (TestSy(syInteger)) {
                field->SegmentSize = IntValue;
                GetSy();
            }
            if (Sy == syComma) {
                GetSy();
                std::string v = GetIntConst();
                if (Sy == syInteger) {
                    field->SubType = IntValue;
                    GetSy();
                }
            }
            TestAndGetSy(syRParent);
        }
    } else if (TypeWord("CHAR") || TypeWord("CHARACTER")) {
        GetSy();
        field->FieldType = iftChar;
        if (Kw("VARYING")) {
            GetSy();
            // CHAR VARYING and CHARACTER VARYING are other spellings of VARCHAR and are stored as
            // that, so they compare as equal.
            field->FieldType = iftVarchar;
        }
        lengthInParens(field);
    } else if (TypeWord("VARCHAR") || TypeWord("CSTRING")) {
        // Decided before the scan leaves the word; CSTRING occurs in external functions.
        field->FieldType = Kw("VARCHAR") || IsIdent("VARCHAR") ? iftVarchar : iftCstring;
        GetSy();
        lengthInParens(field);
    } else if (TypeWord("NCHAR") || Kw("NATIONAL")) {
        if (Kw("NATIONAL")) {
            GetSy();
            if (Kw("CHAR") || Kw("CHARACTER")) GetSy();
            else TestSy(IBSymbolByResWord("CHAR", st_InterBase_75));
        } else {
            GetSy();
        }
        field->FieldType = iftChar;
        if (Kw("VARYING")) {
            GetSy();
            field->FieldType = iftVarchar;
        }
        // The national character types carry this set by definition, so no CHARACTER SET clause is
        // needed to give it.
        field->CharSet = "ISO8859_1";
        lengthInParens(field);
    } else if (TypeWord("DECIMAL") || TypeWord("DEC") || TypeWord("NUMERIC") || TypeWord("NUM")) {
        field->FieldType = Kw("NUMERIC") || IsIdent("NUMERIC") || IsIdent("NUM") ? iftNumeric : iftDecimal;
        GetSy();
        GetNumDec(field->Precision, field->Scale);
        // the storage type that the precision gives
        const int p = field->Precision > 0 ? field->Precision : 9;
        field->BaseType = p <= 4 ? iftSmallInt : p <= 9 ? iftInteger
                          : IBServerOptions->SQLDialect() == 3 ? iftBigInt : iftDoublePrecision;
    } else if (TypeWord("DOUBLE")) {
        GetSy();
        field->FieldType = iftDoublePrecision;
        if (Kw("PRECISION")) GetSy();
        else TestSy(IBSymbolByResWord("PRECISION", st_InterBase_75));
    } else if (TypeWord("FLOAT")) {
        GetSy();
        field->FieldType = iftFloat;
        // The precision in FLOAT(n) is read over and not stored.
        if (Sy == syLParent) {  // FLOAT(precision)
            GetSy();
            if (TestSy(syInteger)) GetSy();
            TestAndGetSy(syRParent);
        }
    } else {
        static const std::pair<const char*, TDBFieldType> plain[] = {
            {"DATE", iftDate},       {"TIME", iftTime},         {"TIMESTAMP", iftTimeStamp}, {"SMALLINT", iftSmallInt},
            {"INTEGER", iftInteger}, {"INT", iftInteger},       {"BIGINT", iftBigInt},       {"REAL", iftReal},
            {"BOOLEAN", iftBoolean}};
        // TypeWord accepts the word as a keyword or as an identifier that the version reads as a
        // type, so BOOLEAN is found under the 2.x server although it is not reserved there.
        bool found = false;
        for (const auto& [w, t] : plain)
            if (TypeWord(w)) {
                field->FieldType = t;
                found = true;
                break;
            }
        if (!found) {
            ErrMsg("Missing: data type (" + SyWord + ")");
            return;
        }
        GetSy();
    }
    if (Sy == syLBracket) {  // array bounds
        // A domain or an earlier reading must not leave bounds behind, so the list starts empty.
        field->ArrayBounds.clear();
        GetSy();
        for (;;) {
            std::string lo = GetIntConst();
            // A pair [1:5] is stored as (1, 5). A single bound goes into the first place with 0 in
            // the second, so [10] becomes (10, 0); whoever writes the bounds has to know this
            // form.
            int l = Sy == syInteger ? IntValue : 0, u = 0;
            if (Sy == syInteger) GetSy();
            if (Sy == syColon) {
                GetSy();
                GetIntConst();
                if (Sy == syInteger) {
                    u = IntValue;
                    GetSy();
                }
            }
            field->ArrayBounds.emplace_back(l, u);
            if (Sy == syComma) GetSy();
            else break;
        }
        TestAndGetSy(syRBracket);
    }
    if (Kw("CHARACTER")) {
        GetSy();
        if (Kw("SET")) GetSy();
        else TestSy(IBSymbolByResWord("SET", st_InterBase_75));
        field->CharSet = UpperCase(GetName());
        // A set equal to that of the database is dropped, so a column that names it and a column
        // that relies on the default come out alike. The comparison uses what SET NAMES or DEFAULT
        // CHARACTER SET gave up to this point.
        if (SameText(field->CharSet, IBServerOptions->DBCharSet())) field->CharSet.clear();
    }
    // Taken before the clauses are read, so DEFAULT, NOT NULL and CHECK stay out of the type text.
    // Computed and generated columns take theirs afterwards, because there the clause is all there
    // is.
    LastTypeText = Trim(CopyTxtFrom(start));
    ParseFieldDesc(field, domainMode, nullptr);
}

// COMPUTED [BY] ( expr ) and GENERATED ALWAYS AS ( expr ): the expression is
// the field's body.
void TIbParser::ParseComputed(TFldData* field) {
    GetSy();
    if (Kw("BY")) GetSy();
    // Starts at the opening parenthesis, so the stored body keeps its parentheses, as in "(A +
    // B)".
    if (TestSy(syLParent)) ParseBody(field, SyStart);
}

void TIbParser::ParseFieldDesc(TFldData* field, bool domainMode, TTblData* table) {
    (void)table;
    // Takes the clauses in whatever order they come and returns at the first symbol that starts
    // none, normally the comma or parenthesis that the caller waits for.
    for (;;) {
        if (Kw("DEFAULT") || Sy == syEqual) {
            // Remembers which of the two spellings was used, the word or the equal sign; the value
            // itself is read the same way.
            field->DefaultWord = Sy != syEqual;
            GetSy();
            field->DefaultValue = GetDefaultValue(field);
            // A default that merely repeats the one of the domain is dropped, so the column
            // compares equal to one that inherits it. This needs the domain to be in the model
            // already; otherwise the default stays.
            if (!field->DomainName.empty())
                if (TObjs* o = GetObjs())
                    if (TDmnData* d = o->GetDomain(field->DomainName))
                        if (field->GetDefValue() == d->TypeField->GetDefValue()) field->DefaultValue.clear();
        } else if (Kw("NOT")) {
            GetSy();
            if (Kw("NULL")) GetSy();
            else TestSy(IBSymbolByResWord("NULL", st_InterBase_75));
            field->Nullable = false;
        } else if (Kw("NULL")) {
            // A bare NULL says only what holds without it, so nothing is stored.
            GetSy();
        } else if (Kw("COLLATE")) {
            GetSy();
            field->Collation = UpperCase(GetName());
        } else if (Kw("BY")) {
            GetSy();
            // How an external function passes a value: ByValue and ByDescriptor belong to the
            // arguments and results that ParseDeclare reads.
            if (Kw("VALUE")) field->ByValue = true;
            else if (Kw("DESCRIPTOR") || IsIdent("DESCRIPTOR")) field->ByDescriptor = true;
            else ErrMsg("Must be: BY DESCRIPTOR / BY VALUE");
            if (field->ByValue || field->ByDescriptor) GetSy();
        } else if (Kw("COMPUTED") && field->Body.empty()) {
            ParseComputed(field);
        } else if (IsIdent("GENERATED")) {
            GetSy();
            if (Kw("BY")) {
                GetSy();
                if (Kw("DEFAULT")) GetSy();
                else TestSy(IBSymbolByResWord("DEFAULT", st_InterBase_75));
                // D stands for GENERATED BY DEFAULT and A for GENERATED ALWAYS; the value 0 means
                // neither.
                field->Generated = 'D';
            } else if (Kw("ALL") || IsIdent("ALWAYS")) {
                GetSy();
                field->Generated = 'A';
            } else {
                TestIdent("ALWAYS");
            }
            if (Kw("AS")) GetSy();
            else TestSy(IBSymbolByResWord("AS", st_InterBase_75));
            if (IsIdent("IDENTITY")) {
                GetSy();
                field->Identity = true;
                if (Sy == syLParent) {  // (START WITH n [INCREMENT [BY] n])
                    GetSy();
                    // Each turn passes at least one symbol, also on an error, so the loop ends at
                    // the parenthesis, the terminator or the end of the text. START WITH 10
                    // INCREMENT BY 5 gives the seed 10 and the increment 5.
                    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
                        if (IsIdent("START") || IsIdent("INCREMENT")) {
                            const bool startWith = IsIdent("START");
                            GetSy();
                            if (Kw("WITH") || Kw("BY")) GetSy();
                            std::string v = GetIntConst();
                            if (Sy == syInteger) {
                                (startWith ? field->IdentitySeed : field->IdentityIncrement) = TextToInt64(v);
                                GetSy();
                            }
                        } else {
                            ErrMsg("Must be: START WITH / INCREMENT BY");
                            GetSy();
                        }
                    }
                    TestAndGetSy(syRParent);
                }
            } else if (field->Generated == 'A' && Sy == syLParent) {
                field->Generated = 0;  // GENERATED ALWAYS AS (expr): a computed column
                ParseBody(field, SyStart);
            } else {
                TestIdent("IDENTITY");
            }
        } else if (Kw("CONSTRAINT") || Kw("CHECK") || Kw("PRIMARY") || Kw("UNIQUE") || Kw("REFERENCES") ||
                   Kw("FOREIGN")) {
            // A domain may carry only a CHECK; its constraint name is read over. On any other
            // constraint the method returns, and ExpectTerm in ParseDomain skips the rest.
            if (domainMode) {
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    GetName();
                }
                if (Kw("CHECK")) {
                    // the raw text of the parenthesised condition, read by characters
                    while (SkipText()) {}
                    std::string e = GetExpr();
                    field->CheckExpr = e;
                    // GetExpr worked on characters, so the scan still holds the old symbol and has
                    // to be brought forward.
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
                // Passing the field name makes this a constraint of one column: a key without a
                // column list then applies to that field.
                if (!ParseConstraint(name, field->TableName, field->GetObjName())) return;
            }
        } else {
            return;
        }
    }
}

std::string TIbParser::GetDefaultValue(TFldData* field) {
    (void)field;
    int start = SyStart;
    // A sign or an introducer is only the first half of the value: for -5 this step goes to the 5
    // and the last step goes past it, which leaves "-5" as the text.
    if (Sy == syMinus || Sy == syPlus || Sy == syIntroducer) {
        GetSy();
    } else if (Kw("CURRENT_TIME") || Kw("CURRENT_TIMESTAMP") || IsIdent("CURRENT_TIME") ||
               IsIdent("CURRENT_TIMESTAMP")) {
        GetSy();
        if (Sy == syLParent) {
            // CURRENT_TIMESTAMP(3) is read up to its closing parenthesis, which the common last
            // step passes. Without parentheses the word is complete and the method returns here,
            // as that last step would swallow the next clause.
            SkipStatement({syRParent, syTerm});
        } else {
            return Trim(CopyTxtFrom(start));
        }
    } else if (!(Sy == syIdent || Sy == syInteger || Sy == syFloat || Sy == syString || Kw("NULL") ||
                 Kw("USER") || Kw("CURRENT_DATE") || IsName())) {
        ErrMsg("DEFAUT <value> error...");
    }
    if (Sy != syEOF && Sy != syTerm) GetSy();
    return Trim(CopyTxtFrom(start));
}

// A column naming a domain the model lacks, where the model is a whole database
// (a catalogue or a script read by an extractor) that holds domains; a change
// script names the domains of its database.
void TIbParser::CheckDomain(const TFldData& f, const std::string& table) {
    TObjs* o = GetObjs();
    if (f.DomainName.empty() || !o || o->ExtractFrom == efUnknown || !InCmpSet(o->CompareObjects, coDomain) ||
        o->GetDomain(f.DomainName))
        return;
    ErrMsg("Domain: " + f.DomainName + " not found for: " + table + "(" + f.GetObjName() + ").");
}

std::unique_ptr<TFldData> TIbParser::ParseField(TDbObj* owner) {
    // The new field belongs to the caller. Its owner is recorded, but the field is not added to
    // the owner's columns here.
    auto f = std::make_unique<TFldData>(Objs);
    f->SetObjName(GetName());
    CurField = f->GetObjName();
    if (owner) {
        f->TableName = owner->GetObjName();
        f->OwnerObj = owner;
    }
    ParseFieldType(f.get(), false);
    return f;
}

TStrings TIbParser::ParseColumnList() {
    TStrings cols;
    // Without an opening parenthesis the list is empty and the scan does not move. A missing comma
    // ends the list, and the test for the closing parenthesis then reports it.
    if (!TestSy(syLParent)) return cols;
    GetSy();
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        cols.push_back(GetName());
        if (Sy == syComma) GetSy();
        else break;
    }
    TestAndGetSy(syRParent);
    return cols;
}

std::string TIbParser::PrimaryKeyDef(const std::string& columns) const { return "PRIMARY KEY (" + columns + ")"; }

namespace {
// One line of text for the log and the warnings; it is not stored in the model.
std::string CtrText(const TCtrData& c) {
    const std::string cols = JoinLines(c.Fields, ", ");
    switch (c.CtType) {
        case ctPKey: return "PRIMARY KEY (" + cols + ")";
        case ctUnique: return "UNIQUE (" + cols + ")";
        case ctFKey:
            return "FOREIGN KEY (" + cols + ") REFERENCES " + c.RefTblName + " (" + JoinLines(c.RefFields, ", ") + ")";
        default: return "CHECK " + c.Body;
    }
}
}  // namespace

// Reads one constraint, with the scan behind its optional name, and files it in the model. The
// column is given for a constraint written at a column and empty for one of the table. The result
// belongs to the model; it is null when the text was not a constraint or the constraint was not
// filed.
TCtrData* TIbParser::ParseConstraint(const std::string& name, const std::string& table, const std::string& column) {
    // With ServerNamedConstraints set, a name such as INTEG_12 was made up by the server and says
    // nothing about the constraint. It is kept in SysName, so the constraint counts as unnamed.
    auto c = std::make_unique<TCtrData>(Objs);
    if (ServerNamedConstraints && name.rfind("INTEG_", 0) == 0) c->SysName = name;
    else c->SetObjName(name);
    c->TblName = table;
    TObjs* o = GetObjs();
    TDbObject kind = dboConstraint;
    if (Kw("CHECK")) {
        c->SetCtType(ctCheck);
        kind = dboCheck;
        GetSy();
        if (TestSy(syLParent)) ParseBody(c.get(), SyStart);
    } else if (Kw("PRIMARY") || Kw("UNIQUE")) {
        const bool pk = Kw("PRIMARY");
        c->SetCtType(pk ? ctPKey : ctUnique);
        kind = pk ? dboPKey : dboUnique;
        GetSy();
        if (pk) {
            if (Kw("KEY")) GetSy();
            else TestSy(IBSymbolByResWord("KEY", st_InterBase_75));
        }
        // A key written at a column has no list and covers that column alone; in a table
        // constraint the list says which columns it covers.
        if (Sy == syLParent) c->Fields = ParseColumnList();
        else if (!column.empty()) c->Fields = {column};
    } else if (Kw("FOREIGN") || Kw("REFERENCES")) {
        c->SetCtType(ctFKey);
        kind = dboFKey;
        if (Kw("FOREIGN")) {
            GetSy();
            if (Kw("KEY")) GetSy();
            else TestSy(IBSymbolByResWord("KEY", st_InterBase_75));
            c->Fields = ParseColumnList();
        } else if (!column.empty()) {
            c->Fields = {column};
        }
        if (Kw("REFERENCES")) GetSy();
        else TestSy(IBSymbolByResWord("REFERENCES", st_InterBase_75));
        c->RefTblName = GetName();
        // Stays empty when the reference names only the table, which in SQL means the primary key
        // of that table.
        if (Sy == syLParent) c->RefFields = ParseColumnList();
        while (Kw("ON")) {
            GetSy();
            const bool upd = Kw("UPDATE");
            if (!upd && !Kw("DELETE")) ErrMsg("Missing: UPDATE/DELETE");
            GetSy();
            // NO ACTION is the rule in SQL when none is given, and it is also what remains after a
            // rule that could not be read.
            TUDAction a = udaNoAction;
            if (Kw("NO")) {
                GetSy();
                if (Kw("ACTION") || IsIdent("ACTION")) GetSy();
                else ErrMsg("Must be: ACTION");
            } else if (Kw("CASCADE") || IsIdent("CASCADE")) {
                a = udaCascade;
                GetSy();
            } else if (Kw("SET")) {
                GetSy();
                if (Kw("DEFAULT")) a = udaDefault;
                else if (Kw("NULL")) a = udaNull;
                else ErrMsg("Missing: DEFAULT/NULL");
                // The scan moves on only if DEFAULT or NULL was there; after an error the symbol
                // stays for the code that follows.
                if (a != udaNoAction) GetSy();
            } else {
                ErrMsg("Unknown action into UPDATE/DELETE rule.");
                // Passes the unknown word but not a symbol that ends the constraint, as the
                // callers need the comma, the parenthesis or the terminator.
                if (Sy != syTerm && Sy != syEOF && Sy != syComma && Sy != syRParent) GetSy();
            }
            (upd ? c->UpdateRule : c->DeleteRule) = a;
        }
    } else {
        ErrMsg("Missing: PRIMARY... or UNIQUE...");
        return nullptr;
    }
    // Names the index that the server builds for a key, with an optional direction in front.
    if (Kw("USING") || IsIdent("USING")) {
        GetSy();
        if (Kw("ASC") || Kw("DESC")) {
            c->UsingDescending = Kw("DESC");
            GetSy();
        }
        if (Kw("INDEX")) GetSy();
        else TestSy(IBSymbolByResWord("INDEX", st_InterBase_75));
        c->UsingIndex = GetName();
    }
    const std::string def = CtrText(*c);
    switch (c->CtType) {
        case ctCheck: DoLogNextLine("Check: " + def); break;
        case ctUnique: DoLogNextLine("Unique: " + def); break;
        case ctPKey: DoLogNextLine("Primary key: " + def); break;
        default: DoLogNextLine("Foreign key: " + def); break;
    }
    // The key text from ObjKeyDef finds an equal foreign key even if the two have different names.
    // This only warns; the constraint is still filed below.
    if (c->CtType == ctFKey && o && o->Constraints.Find(c->ObjKeyDef())) {
        WrnMsg("Duplicate Foreign Key:");
        WrnMsg(def);
        WrnMsg("");
    }
    if (c->CtType == ctPKey && o) {
        // A table can have one primary key, so the keys filed so far are searched for one of the
        // same table.
        for (const auto& e : o->Constraints) {
            auto* x = static_cast<TCtrData*>(e.obj.get());
            if (x->CtType != ctPKey || x->TblName != c->TblName) continue;
            WrnMsg("Duplicate Primary Key, Table: " + QuoteIdent(c->TblName) + " (convert to Unique)");
            WrnMsg(CtrText(*x));
            WrnMsg(def);
            c->SetCtType(ctUnique);
            WrnMsg(CtrText(*c));
            WrnMsg("");
            return nullptr;  // the second key is not filed
        }
    }
    (void)kind;
    if (o && IBOptions(o->ServerOptions).IBCompareOptions().IgnoreIBEObjects &&
        (UpperCase(c->GetObjName()).rfind("IBE$", 0) == 0 || UpperCase(c->TblName).rfind("IBE$", 0) == 0))
        return nullptr;
    if (o) {
        // Inside CREATE TABLE the table joins the model only after its constraints, so the lookup
        // usually finds it just for ALTER TABLE. The referenced table is found if it was created
        // earlier in the script.
        if (TTblData* t = o->GetTable(c->TblName)) LinkDepend(c.get(), t, "");
        if (!c->RefTblName.empty())
            if (TTblData* r = o->GetTable(c->RefTblName)) LinkDepend(c.get(), r, "");
    }
    return static_cast<TCtrData*>(AddObj(std::move(c)));
}

void TIbParser::ParseParams(TPrcData* prc, bool out) {
    // Parameters are optional; without a parenthesis the scan stays where it is and the routine
    // has none.
    if (Sy != syLParent) return;
    GetSy();
    int position = 0;
    while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
        std::string n = GetName();
        TFldData* f = out ? prc->AddOutParam(n) : prc->AddInParam(n);
        // Numbered from 0 in the order of declaration, separately for input and output, as each
        // list is read by its own call.
        f->Position = position++;
        ParseFieldType(f, false);
        if (Sy == syComma) GetSy();
        else break;
    }
    TestAndGetSy(syRParent);
}

// ---------------------------------------------------------------- statements

bool TIbParser::IgnoredIBE(const std::string& name) const {
    // The prefix is compared without regard to letter case. Callers file the event first and leave
    // out only the object, so the statement itself still reaches the executor.
    return Objs && IBOptions(Objs->ServerOptions).IBCompareOptions().IgnoreIBEObjects &&
           UpperCase(name).rfind("IBE$", 0) == 0;
}

// Reads CREATE TABLE with its columns, constraints and options. The table is kept aside until the
// end, while its constraints go to the model as they are read and refer to it by name.
void TIbParser::ParseTable(bool temporary) {
    GetSy();
    auto t = std::make_unique<TTblData>(Objs);
    t->SetObjName(GetName());
    t->Temporary = temporary;
    // Named for the messages: GetScriptInfo adds table and field to them while both are known.
    CurTable = t->GetObjName();
    DoLogNextLine("Table: " + CurTable);
    TObjs* o = GetObjs();
    if (Kw("EXTERNAL")) {
        GetSy();
        if (Kw("FILE")) GetSy();
        if (TestSy(syString)) {
            t->ExternalFile = ValueText;
            GetSy();
        }
    }
    if (TestAndGetSy(syLParent)) {
        int position = 0;
        while (Sy != syRParent && Sy != syEOF && Sy != syTerm) {
            // Compared after the element to see whether anything was read; a symbol that nobody
            // takes would otherwise keep the loop here for ever.
            const int before = SyStart;
            if (Kw("CONSTRAINT") || Kw("PRIMARY") || Kw("UNIQUE") || Kw("FOREIGN") || Kw("CHECK")) {
                std::string name;
                if (Kw("CONSTRAINT")) {
                    GetSy();
                    name = GetName();
                }
                ParseConstraint(name, t->GetObjName(), "");
            } else {
                std::string n = GetName();
                TFldData* f = t->AddField(n);
                // Only columns are counted. In (A INTEGER, PRIMARY KEY (A), B INTEGER) column A
                // gets 0 and B gets 1.
                f->Position = position++;
                CurField = n;
                ParseFieldType(f, false);
                CheckDomain(*f, t->GetObjName());
                // Links the column to a domain that is known already; Link_Depend does it again
                // for domains created later in the script.
                if (!f->DomainName.empty() && o)
                    if (TDmnData* d = o->GetDomain(f->DomainName)) LinkDepend(f, d, "");
            }
            if (Sy == syComma) GetSy();
            else if (SyStart == before) break;
            else if (Sy != syRParent) {
                TestSy(syComma);
                break;
            }
        }
        TestAndGetSy(syRParent);
    }
    // Applies to temporary tables: whether their rows are deleted or preserved at the end of a
    // transaction. Without the clause OnCommit stays unknown.
    if (Kw("ON")) {
        GetSy();
        if (Kw("COMMIT")) GetSy();
        else TestSy(IBSymbolByResWord("COMMIT", st_InterBase_75));
        if (Kw("DELETE")) t->OnCommit = tocDelete;
        else if (Kw("PRESERVE") || IsIdent("PRESERVE")) t->OnCommit = tocPreserve;
        else ErrMsg("Must be: DELETE ROWS / PRESERVE ROWS.");
        if (t->OnCommit != tocUnknown) GetSy();
        if (Kw("ROWS") || IsIdent("ROWS")) GetSy();
    }
    ExpectTerm();
    // Copied before the table is moved into the model, because t is empty from then on.
    std::string name = t->GetObjName();
    Event(stStatement, name, dboTable, odbCreate);
    if (!IgnoredIBE(name)) AddObj(std::move(t));
    CurTable.clear();
    CurField.clear();
}

void TIbParser::ParseAlterTable() {
    GetSy();
    std::string table = GetName();
    TObjs* o = GetObjs();
    // Null when the model does not hold the table. The statement is then still read to its end, so
    // its mistakes are found and its event is filed.
    TTblData* t = o ? o->GetTable(table) : nullptr;
    // One statement, one event: a single clause names its column or constraint,
    // several clauses make an alteration of the table.
    int clauses = 0;
    std::string evName;
    TDbObject evKind = dboTable;
    TDbOperation evOp = odbAlter;
    auto clause = [&](const std::string& n, TDbObject k, TDbOperation op) {
        // Only the first clause sets the event. A lone ADD C INTEGER is filed as the creation of
        // field C with the table as its owner; with a second clause the count is 2 and the event
        // becomes an alteration of the table.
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
                // Without a table the column is read into a throwaway field, so that the scan
                // moves past it correctly.
                std::unique_ptr<TFldData> tmp;
                TFldData* f;
                if (t) {
                    f = t->AddField(n);
                    // AddField has already put the field at the end, so its position is the new
                    // size less one.
                    f->Position = static_cast<int>(t->Columns.size()) - 1;
                } else {
                    tmp = std::make_unique<TFldData>(Objs);
                    f = tmp.get();
                    f->SetObjName(n);
                }
                f->TableName = table;
                ParseFieldType(f, false);
                CheckDomain(*f, table);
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
            SkipToTerm();
        }
    }
    if (clauses == 1) Event(stStatement, evName, evKind, evOp, table);
    else Event(stStatement, table, dboTable, odbAlter);
}

void TIbParser::ParseIndex() {
    bool unique = false, desc = false;
    // The words may come in any order and number. ASC needs no note, as ascending is what remains
    // when DESC is missing.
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
    else TestSy(IBSymbolByResWord("ON", st_InterBase_75));
    idx->TableName = GetName();
    // An index covers either an expression, kept as its body, or a list of columns.
    if (Kw("COMPUTED")) {
        GetSy();
        if (Kw("BY")) GetSy();
        if (TestSy(syLParent)) ParseBody(idx.get(), SyStart);
    } else {
        idx->Fields = ParseColumnList();
    }
    ExpectTerm();
    std::string name = idx->GetObjName();
    DoLogNextLine("Index: " + name);
    Event(stStatement, name, dboIndex, odbCreate);
    if (!IgnoredIBE(name)) AddObj(std::move(idx));
}

// Reads a procedure or a stored function, which share one type and one list in the model. An
// existing routine is changed in place, so pointers to it stay valid; otherwise a new one is built
// and added at the end. The body is kept as text and not examined.
void TIbParser::ParseProcedure(bool alter, bool isFunction) {
    GetSy();
    std::string name = GetName();
    DoLogNextLine((isFunction ? "Function: " : "Procedure: ") + name);
    TObjs* o = GetObjs();
    std::unique_ptr<TPrcData> fresh;
    // An ALTER that finds nothing goes on with a new routine, just as CREATE OR ALTER does.
    TPrcData* prc = alter && o ? o->GetProcedure(name) : nullptr;
    if (prc && prc->IsFunction != isFunction) {
        // one list holds procedures and functions: a second kind under one name is refused
        ErrMsg("A procedure and a function are both named " + name + ".");
        prc = nullptr;
    }
    if (!prc) {
        fresh = std::make_unique<TPrcData>(Objs);
        fresh->SetObjName(name);
        prc = fresh.get();
    }
    prc->IsFunction = isFunction;
    // A reused routine still holds its old text and parameters, and the new declaration replaces
    // them completely.
    prc->Body.clear();
    prc->ClearParams();
    ParseParams(prc, false);
    if (Kw("RETURNS")) {
        GetSy();
        if (isFunction) {
            // The result of a function is held as a single output parameter with the fixed name
            // RESULT, so procedures and functions store their results in the same place.
            TFldData* r = prc->AddOutParam("RESULT");
            ParseFieldType(r, false);
            if (IsIdent("DETERMINISTIC")) {
                prc->IsDeterministic = true;
                GetSy();
            }
        } else {
            ParseParams(prc, true);
        }
    }
    if (IsIdent("SQL")) {  // SQL SECURITY DEFINER | INVOKER
        // Passes the three words of SQL SECURITY DEFINER or INVOKER without storing them.
        GetSy();
        GetSy();
        GetSy();
    }
    if (Kw("AS")) {
        // With -1 the body begins behind AS. It runs to the terminator, so a script must have set
        // another one with SET TERM if the body contains semicolons.
        ParseBody(prc, -1);
    } else if (Kw("EXTERNAL")) {
        SkipToTerm();
    } else {
        TestSy(IBSymbolByResWord("AS", st_InterBase_75));
        SkipToTerm();
    }
    ExpectTerm();
    Event(stProcedure, name, isFunction ? dboFunction : dboProcedure, alter ? odbAlter : odbCreate);
    // Only a new routine has to be added; a changed one is in the model already.
    if (fresh && !IgnoredIBE(name)) {
        if (o && o->GetProcedure(name)) ErrMsg("A procedure and a function are both named " + name + ".");
        else AddObj(std::move(fresh));
    }
}

// Reads triggers on tables and views, database triggers and DDL triggers. The part before AS is a
// loop over words in free order, which gathers owner, timing, events and position; the type code
// is worked out after it.
void TIbParser::ParseTrigger(bool alter) {
    GetSy();
    std::string name = GetName();
    TObjs* o = GetObjs();
    std::unique_ptr<TTrgData> fresh;
    TTrgData* trg = alter && o ? o->GetTrigger(name) : nullptr;
    // Goes by whether the trigger was found: CREATE OR ALTER of a trigger the model lacks is filed
    // as a creation.
    TDbOperation op = trg ? odbAlter : odbCreate;
    if (!trg) {
        fresh = std::make_unique<TTrgData>(Objs);
        fresh->SetObjName(name);
        // Assumed until FOR or ON names a table, since database and DDL triggers have no other
        // owner.
        fresh->OwnName = "DATABASE";
        trg = fresh.get();
    }
    auto owner = [&](const std::string& t) {
        trg->OwnName = t;
        trg->OwnObj = nullptr;
        if (o) {
            // Tables are tried before views. If neither is known the name alone is kept and OwnObj
            // stays null.
            if (TTblData* tb = o->GetTable(t)) trg->OwnObj = tb;
            else if (TViwData* v = o->GetView(t)) trg->OwnObj = v;
            if (trg->OwnObj) LinkDepend(trg, trg->OwnObj, "");
        }
    };
    if (Kw("FOR")) {
        GetSy();
        owner(GetName());
    }
    int events = 0;
    // Negative until BEFORE or AFTER has been read; a type code is computed only once the timing
    // is known.
    int64_t base = -1;
    std::string ddl;  // events of a DDL trigger
    while (Sy != syTerm && Sy != syEOF && !Kw("AS")) {
        if (Kw("ACTIVE") || Kw("INACTIVE")) {
            trg->Active = Kw("ACTIVE");
            GetSy();
        } else if (Kw("BEFORE") || Kw("AFTER")) {
            trg->Timing = Kw("BEFORE") ? baBefore : baAfter;
            base = Kw("BEFORE") ? 0 : 1;
            GetSy();
        } else if ((Kw("INSERT") || Kw("UPDATE") || Kw("DELETE")) && ddl.empty()) {
            const int code = Kw("INSERT") ? 1 : Kw("UPDATE") ? 2 : 3;
            trg->Events |= IudBit(code == 1 ? iudInsert : code == 2 ? iudUpdate : iudDelete);
            ++events;
            // Each event takes two bits above the timing bit, in the order written. BEFORE INSERT
            // OR UPDATE starts at 0, adds 1 << 1 = 2 and 2 << 3 = 16 and reaches 18, which is
            // stored as 17 after the loop. AFTER DELETE is 1 + (3 << 1) = 7 and is stored as 6.
            if (base >= 0 && events <= 3) base += int64_t(code) << (2 * events - 1);
            GetSy();
        } else if (Kw("OR")) {
            GetSy();
        } else if (Kw("POSITION")) {
            GetSy();
            if (TestSy(syInteger)) {
                trg->Order = IntValue;
                GetSy();
            }
        } else if (Kw("ON")) {
            // ON has two uses: in front of a database event, and in the SQL form in front of the
            // table. The second is accepted only after a timing word, as a database trigger has
            // none.
            GetSy();
            if (IsIdent("CONNECT") || IsIdent("DISCONNECT") || IsIdent("TRANSACTION")) {
                std::string ev = Ident;
                GetSy();
                if (ev == "TRANSACTION") {
                    // COMMIT is a reserved word while START and ROLLBACK are scanned as
                    // identifiers, so the text comes from SyWord or from Ident. The result is one
                    // of the keys of the map below, such as "TRANSACTION COMMIT".
                    if (IsIdent("START") || Kw("COMMIT") || IsIdent("ROLLBACK")) ev += " " + UpperCase(SyWord == "<Ident>" ? Ident : SyWord);
                    else ErrMsg("Unknown event for database trigger");
                    GetSy();
                }
                trg->DatabaseEvent = ev;
                trg->OwnName = "DATABASE";
            } else if (trg->Timing != baUnknown && IsName()) {
                owner(GetName());  // the SQL form: BEFORE INSERT ON table
            } else {
                ErrMsg("Unknown event for database trigger");
                GetSy();
            }
        } else if (IsIdent("ANY") || Kw("ANY") || Kw("CREATE") || Kw("ALTER") || Kw("DROP")) {
            // a DDL trigger: ANY DDL STATEMENT, or CREATE TABLE OR ALTER PROCEDURE ...
            while (Sy != syTerm && Sy != syEOF && !Kw("AS") && !Kw("POSITION") && !Kw("ACTIVE") &&
                   !Kw("INACTIVE")) {
                // The words are joined by single blanks, so line breaks and spacing in the script
                // do not show up as differences.
                ddl += (ddl.empty() ? "" : " ") + (Sy == syIdent ? Ident : SyWord);
                GetSy();
            }
            trg->DatabaseEvent = ddl;
            trg->OwnName = "DATABASE";
        } else {
            ErrMsg("Must be: BEFORE / AFTER");
            GetSy();
        }
    }
    if (ddl.empty() && trg->DatabaseEvent.empty() && base >= 0 && events > 0) trg->TypeCode = base - 1;
    // Database events have fixed codes from 8192 on. DDL triggers are left out and get no type
    // code here, as their events are kept only as text.
    if (!trg->DatabaseEvent.empty() && ddl.empty()) {
        static const std::map<std::string, int> codes = {{"CONNECT", 8192},           {"DISCONNECT", 8193},
                                                         {"TRANSACTION START", 8194}, {"TRANSACTION COMMIT", 8195},
                                                         {"TRANSACTION ROLLBACK", 8196}};
        auto it = codes.find(trg->DatabaseEvent);
        if (it != codes.end()) trg->TypeCode = it->second;
    }
    DoLogNextLine("Trigger: " + name);
    if (Kw("AS")) ParseBody(trg, SyStart);  // a trigger's body starts with AS, as its stored source does
    ExpectTerm();
    Event(stTrigger, name, dboTrigger, op);
    if (fresh && !IgnoredIBE(name)) AddObj(std::move(fresh));
}

void TIbParser::ParseView(bool alter) {
    GetSy();
    std::string name = GetName();
    DoLogNextLine("View: " + name);
    TObjs* o = GetObjs();
    // Read into a new object even for a view that exists, so the old one is touched only after the
    // whole statement has been read.
    auto v = std::make_unique<TViwData>(Objs);
    v->SetObjName(name);
    if (Sy == syLParent) {
        int position = 0;
        // The column list is optional; without it the view has no columns here, since the names
        // inside the query are not examined.
        for (const auto& c : ParseColumnList()) v->AddField(c)->Position = position++;
    }
    if (Kw("AS")) {
        // Steps past AS, so the body of a view starts with its query, unlike the body of a
        // trigger.
        GetSy();
        ParseBody(v.get(), SyStart);
    } else {
        TestSy(IBSymbolByResWord("AS", st_InterBase_75));
        SkipToTerm();
    }
    ExpectTerm();
    TViwData* old = alter && o ? o->GetView(name) : nullptr;
    Event(stStatement, name, dboView, old ? odbAlter : odbCreate);
    if (old) {
        // an altered view keeps its place in the model and takes the new text
        old->Columns = std::move(v->Columns);
        // The fields still point to v, which is destroyed at the end of this method, so they must
        // be turned to the view that keeps them.
        for (auto& f : old->Columns) f->OwnerObj = old;
        old->Body = v->Body;
        return;
    }
    if (!IgnoredIBE(name)) AddObj(std::move(v));
}

void TIbParser::ParseDomain() {
    GetSy();
    auto d = std::make_unique<TDmnData>(Objs);
    d->SetObjName(GetName());
    if (Kw("AS")) GetSy();
    TFldData* type = d->TypeField.get();
    type->TableName = d->GetObjName();
    // Domain mode lets ParseFieldDesc accept a CHECK and store it as raw text in CheckExpr, where
    // a column would get a constraint object.
    ParseFieldType(type, true);
    // For an ordinary type this is the text without default and check; the check goes into the
    // body separately.
    d->Source = LastTypeText;
    d->Body = type->CheckExpr;
    ExpectTerm();
    std::string name = d->GetObjName();
    DoLogNextLine("Domain: " + name);
    Event(stStatement, name, dboDomain, odbCreate);
    if (!IgnoredIBE(name)) AddObj(std::move(d));
}

void TIbParser::ParseException(bool alter) {
    GetSy();
    std::string name = GetName();
    TObjs* o = GetObjs();
    // An exception that exists is kept and only gets the new message; if it is missing, ALTER
    // builds a new one as CREATE does.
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
    if (fresh && !IgnoredIBE(name)) AddObj(std::move(fresh));
}

void TIbParser::ParseGenerator(bool orAlter) {
    GetSy();
    std::string name = GetName();
    DoLogNextLine("Generator: " + name);
    auto g = std::make_unique<TGnrData>(Objs);
    g->SetObjName(name);
    // START WITH n / INCREMENT [BY] n of Firebird 3
    while (Sy != syTerm && Sy != syEOF) {
        // START WITH 100 INCREMENT BY 5 gives StartWith "100", Value 100 and IncrementBy "5". The
        // texts are kept as written, with the number beside them for the current value.
        if (IsIdent("START") || IsIdent("RESTART") || IsIdent("INCREMENT")) {
            const bool inc = IsIdent("INCREMENT");
            GetSy();
            if (Kw("WITH") || Kw("BY")) GetSy();
            std::string v = GetIntConst();
            if (Sy == syInteger) {
                (inc ? g->IncrementBy : g->StartWith) = v;
                if (!inc) g->Value = TextToInt64(v);
                GetSy();
            }
        } else {
            ErrMsg("Must be: START WITH / INCREMENT BY");
            // Ends the loop too, as it leaves the scan on the terminator or at the end of the
            // text.
            SkipToTerm();
        }
    }
    Event(stStatement, name, dboGenerator, orAlter ? odbAlter : odbCreate);
    TObjs* o = GetObjs();
    if (orAlter && o && o->GetGenerator(name)) return;
    if (!IgnoredIBE(name)) AddObj(std::move(g));
}

// CREATE [OR ALTER] PACKAGE [BODY] name AS BEGIN ... END: kept as text.
void TIbParser::ParsePackage(bool alter) {
    GetSy();
    const bool body = IsIdent("BODY");
    if (body) GetSy();
    std::string name = GetName();
    DoLogNextLine("Package: " + name);
    // The text is cut from behind the name to the terminator, so it begins with AS and holds
    // neither the name nor the word BODY.
    int start = SyStart;
    SkipToTerm();
    std::string text = Trim(CopyTxt(start, SyStart - start));
    TObjs* o = GetObjs();
    // Header and body come as two statements under one name. The second finds the object that the
    // first one made and fills the other half, so neither overwrites the other.
    TPkgData* p = o ? o->GetPackage(name) : nullptr;
    std::unique_ptr<TPkgData> fresh;
    if (!p) {
        fresh = std::make_unique<TPkgData>(Objs);
        fresh->SetObjName(name);
        p = fresh.get();
    }
    (body ? p->BodyText : p->HeaderText) = text;
    // written and run like a procedure: its text holds ";"
    Event(stProcedure, name, dboPackage, alter ? odbAlter : odbCreate);
    if (fresh && !IgnoredIBE(name)) AddObj(std::move(fresh));
}

// Reads a grant of privileges on an object or of a role to a grantee. What the script leaves open,
// such as the kind of the object or of the grantee, is worked out from the model as far as it has
// been read; Link_Depend classifies the grantees again at the end.
void TIbParser::ParseGrant() {
    GetSy();
    auto g = std::make_unique<TGntData>(Objs);
    g->DefLine = PosY;
    TObjs* o = GetObjs();
    bool privileges = false;
    while (Kw("ALL") || Kw("DELETE") || Kw("EXECUTE") || Kw("INSERT") || Kw("REFERENCES") || Kw("SELECT") ||
           Kw("UPDATE") || IsIdent("USAGE")) {
        privileges = true;
        if (Kw("ALL")) {
            // ALL covers the five table privileges; EXECUTE and USAGE have to be named on their
            // own.
            g->Privileges |= GntBit(gntInsert) | GntBit(gntUpdate) | GntBit(gntDelete) | GntBit(gntSelect) |
                             GntBit(gntReferences);
            GetSy();
            if (Kw("PRIVILEGES")) GetSy();
        } else {
            // Noted before the scan moves: only UPDATE and REFERENCES can be limited to columns,
            // so a parenthesis after another privilege is not read as a column list.
            const bool cols = Kw("UPDATE") || Kw("REFERENCES");
            if (Kw("DELETE")) g->Privileges |= GntBit(gntDelete);
            else if (Kw("EXECUTE")) g->Privileges |= GntBit(gntExecute);
            else if (Kw("INSERT")) g->Privileges |= GntBit(gntInsert);
            else if (Kw("REFERENCES")) g->Privileges |= GntBit(gntReferences);
            else if (Kw("SELECT")) g->Privileges |= GntBit(gntSelect);
            else if (IsIdent("USAGE")) g->Privileges |= GntBit(gntUsage);
            else g->Privileges |= GntBit(gntUpdate);
            GetSy();
            if (cols && Sy == syLParent) g->Columns = ParseColumnList();
        }
        if (Sy == syComma) GetSy();
    }
    if (!privileges && (Kw("CREATE") || Kw("ALTER") || Kw("DROP"))) {
        // privileges on metadata (GRANT CREATE TABLE TO ...): they run, the model has no place for them
        SkipToTerm();
        Event(stStatement, "", dboGrant, odbCreate);
        return;
    }
    if (privileges) {
        if (Kw("ON")) GetSy();
        else TestSy(IBSymbolByResWord("ON", st_InterBase_75));
        if (Kw("PROCEDURE")) g->GrantObjType = 5;
        else if (Kw("TABLE")) g->GrantObjType = 0;
        else if (Kw("TRIGGER")) g->GrantObjType = 2;
        else if (Kw("VIEW")) g->GrantObjType = 1;
        else if (Kw("FUNCTION")) g->GrantObjType = 15;
        else if (IsIdent("PACKAGE")) g->GrantObjType = 18;
        else if (IsIdent("SEQUENCE") || Kw("GENERATOR")) g->GrantObjType = 14;
        else if (Kw("EXCEPTION")) g->GrantObjType = 7;
        // The value -1 means no kind word was written; the scan is then already on the name and
        // must not move.
        if (g->GrantObjType != -1) GetSy();
        g->GrantObjName = GetName();
        if (g->GrantObjType == -1) {
            // Without a kind word the model tells a table from a view. System tables are not in
            // the model, so a SELECT on a name beginning with RDB$ is taken as a table. Otherwise
            // the kind stays open at -1.
            if (o && o->GetTable(g->GrantObjName)) g->GrantObjType = 0;
            else if (o && o->GetView(g->GrantObjName)) g->GrantObjType = 1;
            else if (UpperCase(g->GrantObjName).rfind("RDB$", 0) == 0 && (g->Privileges & GntBit(gntSelect)))
                g->GrantObjType = 0;
        }
    } else {
        // Without a privilege the first name is a role, as in GRANT R TO U, and there is no ON
        // clause.
        g->GrantObjName = GetName();  // a role granted
        g->GrantObjType = 13;
    }
    if (Kw("TO")) GetSy();
    else TestSy(IBSymbolByResWord("TO", st_InterBase_75));
    // Means that the script does not say what the grantee is. Link_Depend looks for this value and
    // replaces it once all objects are known.
    g->GrantClass = coGrant;
    if (Kw("PROCEDURE")) g->GranteeType = 5, g->GrantClass = coObjGrant;
    else if (Kw("TRIGGER")) g->GranteeType = 2, g->GrantClass = coObjGrant;
    else if (Kw("VIEW")) g->GranteeType = 1, g->GrantClass = coObjGrant;
    else if (Kw("FUNCTION")) g->GranteeType = 15, g->GrantClass = coObjGrant;
    else if (IsIdent("PACKAGE")) g->GranteeType = 18, g->GrantClass = coObjGrant;
    else if (Kw("USER")) g->GranteeType = 8, g->GrantClass = coUserGrant;
    else if (Kw("ROLE") || IsIdent("ROLE")) g->GranteeType = 13, g->GrantClass = coRoleGrant;
    else if (IsIdent("GROUP")) g->GranteeType = 12;
    if (g->GrantClass != coGrant || IsIdent("GROUP")) GetSy();
    g->Grantee = GetName();
    // A first guess from the roles read so far: 13 for a known role, otherwise 8 for a user.
    if (g->GrantClass == coGrant) g->GranteeType = o && o->GetRole(g->Grantee) ? 13 : 8;
    if (Kw("WITH")) {
        GetSy();
        if (Kw("GRANT") || Kw("ADMIN") || IsIdent("ADMIN")) {
            GetSy();
            if (Kw("OPTION")) GetSy();
            else TestSy(IBSymbolByResWord("OPTION", st_InterBase_75));
            g->GrantOption = true;
        } else {
            ErrMsg("Must be: with GRANT/ADMIN option");
        }
    }
    if (IsIdent("GRANTED")) {  // GRANTED BY user
        // The grantor is read over and not stored.
        GetSy();
        if (Kw("BY")) GetSy();
        GetName();
    }
    ExpectTerm();
    DoLogNextLine("Grant: " + g->GrantObjName + " to " + g->Grantee);
    // Grants also go to the executor like any statement.
    Event(stStatement, g->GrantObjName, dboGrant, odbCreate, g->Grantee);
    if (IgnoredIBE(g->GrantObjName)) return;
    if (Objs) {
        // From here on g is empty, so its names have to be used before this move, as the event and
        // the IBE$ test above do.
        std::unique_ptr<TDbObj> obj = std::move(g);
        Objs->AddGrant(obj);
    }
}

void TIbParser::ParseBody(TDbObj* obj, int startPos) {
    // Raw text: a parenthesised expression up to its ")", anything else up to
    // the terminator (comments and strings kept).
    int start = startPos >= 0 ? startPos : Position - 1;
    if (startPos >= 0 && Sy == syLParent) {
        int depth = 0;
        // Counts parentheses by symbols, so one inside a string or comment does not count. For "(A
        // + (B))" the depth goes 1, 2, 1, 0, and the scan then stands behind the last parenthesis,
        // where the text ends. A terminator inside stops the loop, so an unclosed expression does
        // not run into the next statement.
        do {
            if (Sy == syLParent) ++depth;
            else if (Sy == syRParent) --depth;
            GetSy();
        } while (depth > 0 && Sy != syEOF && Sy != syTerm);
    } else {
        SkipToTerm();
    }
    if (obj) obj->SetBody(Trim(CopyTxt(start, SyStart - start)));
}

// Runs on the finished model, since grantees, constraints and domains may be created after the
// statements that name them.
void TIbParser::Link_Depend() {
    TObjs* o = GetObjs();
    if (!o) return;
    // grants not classified while reading: by what the grantee is
    for (const auto& e : o->Grants) {
        auto* g = static_cast<TGntData*>(e.obj.get());
        if (g->GrantClass != coGrant) continue;
        // A role is looked for first, then tables, views, procedures and triggers; a name that is
        // none of these counts as a user.
        if (o->GetRole(g->Grantee)) g->GrantClass = coRoleGrant;
        else if (o->GetTable(g->Grantee) || o->GetView(g->Grantee) || o->GetProcedure(g->Grantee) ||
                 o->GetTrigger(g->Grantee))
            g->GrantClass = coObjGrant;
        else g->GrantClass = coUserGrant;
    }
    // an index standing for a constraint of the same name, table and columns goes
    for (int i = o->Indices.Count() - 1; i >= 0; --i) {
        auto* idx = static_cast<TIdxData*>(o->Indices[i]);
        TCtrData* c = o->GetConstraint(idx->GetObjName());
        // Name, table and columns must all agree, the columns in the same order. An index on (A,
        // B) stays beside a key on (B, A). Checks have no index of their own and are left out.
        if (c && c->CtType != ctCheck && c->TblName == idx->TableName &&
            JoinLines(c->Fields, ",") == JoinLines(idx->Fields, ",")) {
            DoLogNextLine("Remove index: " + idx->GetObjName() + "\r\nfor constraint: " + c->GetObjName());
            o->Indices.Extract(idx);
        }
    }
    // Called after the removals, so the common linking does not meet the indexes that were just
    // taken out.
    TCustomSQLParser::Link_Depend();
    // Covers the columns that could not be linked while reading: those whose domain came later in
    // the script and those added by ALTER TABLE, which makes no link itself.
    for (const auto& e : o->Tables) {
        auto* t = static_cast<TTblData*>(e.obj.get());
        for (auto& f : t->Columns)
            if (!f->DomainName.empty())
                if (TDmnData* d = o->GetDomain(f->DomainName)) LinkDepend(f.get(), d, "");
    }
}

}  // namespace qx::dbc
