/*
 * Splits a Local SQL script into statements and decides which names must be quoted. One word table
 * feeds both jobs: the parser loads it into its reserved-word list, so that ParseText can compare
 * Sy with the table's codes, and the quoting function looks a name up in it to see whether it
 * clashes with a keyword. ParseText walks the tokens one at a time, records each statement through
 * DoAddStatement and picks up again after the terminator. Double-quoted text reaches it as an
 * identifier, because DoAfterGetSy rewrites such tokens first.
 */
#include "dbcLocalSQLParser.h"

#include <cctype>

#include "dbcTypes.h"

namespace qx::dbc {

namespace {
// Words are stored in upper case, since the lookup upper-cases its argument and then compares
// exactly.
struct TWord {
    const char* word;
    int sy;
};

// Codes as the table data comparer and older scripts know them; some words share one.
constexpr TWord kWords[] = {
    {"IACTIVE", 30}, {"ADD", 31}, {"ALL", 32}, {"AFTER", 33}, {"ALTER", 34}, {"AND", 35}, {"ANY", 36}, {"AS", 37},
    {"ASC", 38}, {"ASCENDING", 38}, {"AT", 39}, {"AUTO", 40}, {"AUTOINC", 41}, {"AVG", 42}, {"BASE_NAME", 43},
    {"BEFORE", 44}, {"BEGIN", 45}, {"BETWEEN", 46}, {"BLOB", 47}, {"BOOLEAN", 48}, {"BOTH", 49}, {"BY", 50},
    {"BYTES", 51}, {"CACHE", 52}, {"CAST", 53}, {"CHAR", 54}, {"CHARACTER", 54}, {"CHECK", 55},
    {"CHECK_POINT_LENGTH", 56}, {"COLLATE", 57}, {"COLUMN", 58}, {"COMMIT", 59}, {"COMMITED", 60}, {"COMPUTED", 61},
    {"CONDITIONAL", 62}, {"CONSTRAINT", 63}, {"CONTAINING", 64}, {"COUNT", 65}, {"CREATE", 66}, {"CSTRING", 67},
    {"CURRENT", 68}, {"CURSOR", 69}, {"DATABASE", 70}, {"DATE", 71}, {"DAY", 72}, {"DEBUG", 73}, {"DEC", 74},
    {"DECIMAL", 74}, {"DECLARE", 75}, {"DEFAULT", 76}, {"DELETE", 77}, {"DESC", 78}, {"DESCENDING", 78},
    {"DISTINCT", 79}, {"DO", 80}, {"DOMAIN", 81}, {"DOUBLE", 82}, {"DROP", 83}, {"ELSE", 84}, {"END", 85},
    {"ENTRY_POINT", 86}, {"ESCAPE", 87}, {"EXCEPTION", 88}, {"EXECUTE", 89}, {"EXISTS", 90}, {"EXIT", 91},
    {"EXTERNAL", 92}, {"EXTRACT", 93}, {"FILE", 94}, {"FILTER", 95}, {"FLOAT", 96}, {"FOR", 97}, {"FOREIGN", 98},
    {"FROM", 99}, {"FULL", 100}, {"FUNCTION", 101}, {"GDSCODE", 102}, {"GENERATOR", 103}, {"GEN_ID", 104},
    {"GRANT", 105}, {"GROUP", 106}, {"GROUP_COMMIT_WAIT_TIME", 107}, {"HAVING", 108}, {"HOUR", 109}, {"IF", 110},
    {"IN", 111}, {"INT", 117}, {"INACTIVE", 112}, {"INDEX", 113}, {"INNER", 114}, {"INPUT_TYPE", 115},
    {"INSERT", 116}, {"INTEGER", 117}, {"INTO", 118}, {"IS", 119}, {"ISOLATION", 120}, {"JOIN", 121}, {"KEY", 122},
    {"LONG", 123}, {"LENGTH", 124}, {"LOGFILE", 125}, {"LOWER", 126}, {"LEADING", 127}, {"LEFT", 128},
    {"LEVEL", 129}, {"LIKE", 130}, {"LOG_BUFFER_SIZE", 131}, {"MANUAL", 132}, {"MAX", 133}, {"MAXIMUM_SEGMENT", 134},
    {"MERGE", 135}, {"MESSAGE", 136}, {"MIN", 137}, {"MINUTE", 138}, {"MODULE_NAME", 139}, {"MONEY", 140},
    {"MONTH", 141}, {"NAMES", 142}, {"NATIONAL", 143}, {"NATURAL", 144}, {"NCHAR", 145}, {"NO", 146}, {"NOT", 147},
    {"NULL", 148}, {"NUM_LOG_BUFFERS", 149}, {"NUMERIC", 150}, {"OF", 151}, {"ON", 152}, {"ONLY", 153},
    {"OPTION", 154}, {"OR", 155}, {"ORDER", 156}, {"OUTER", 157}, {"OUTPUT_TYPE", 158}, {"OVERFLOW", 159},
    {"PAGE_SIZE", 160}, {"PAGE", 161}, {"PAGES", 162}, {"PARAMETER", 163}, {"PASSWORD", 164}, {"PLAN", 165},
    {"POSITION", 166}, {"POST_EVENT", 167}, {"PRECISION", 168}, {"PROCEDURE", 169}, {"PROTECTED", 170},
    {"PRIMARY", 171}, {"PRIVILEGES", 172}, {"RAW_PARTITIONS", 173}, {"RDB$DB_KEY", 174}, {"READ", 175},
    {"REAL", 176}, {"RECORD_VERSION", 177}, {"REFERENCES", 178}, {"RESERV", 179}, {"RESERVING", 180},
    {"RETAIN", 181}, {"RETURNING_VALUES", 182}, {"RETURNS", 183}, {"REVOKE", 184}, {"RIGHT", 185}, {"ROLLBACK", 186},
    {"SECOND", 187}, {"SEGMENT", 188}, {"SELECT", 189}, {"SET", 190}, {"SHARED", 191}, {"SHADOW", 192},
    {"SCHEMA", 193}, {"SINGULAR", 194}, {"SIZE", 195}, {"SMALLINT", 196}, {"SNAPSHOT", 197}, {"SOME", 198},
    {"SORT", 199}, {"SQLCODE", 200}, {"STABILITY", 201}, {"STARTING", 202}, {"STARTS", 203}, {"STATISTICS", 204},
    {"SUB_TYPE", 205}, {"SUBSTRING", 206}, {"SUM", 207}, {"SUSPEND", 208}, {"TABLE", 209}, {"THEN", 210},
    {"TIME", 211}, {"TIMESTAMP", 212}, {"TIMEZONE_HOUR", 213}, {"TIMEZONE_MINUTE", 214}, {"TO", 215},
    {"TRAILING", 216}, {"TRANSACTION", 217}, {"TRIGGER", 218}, {"TRIM", 219}, {"UNCOMMITTED", 220}, {"UNION", 221},
    {"UNIQUE", 222}, {"UPDATE", 223}, {"UPPER", 224}, {"USER", 240}, {"VALUE", 241}, {"VALUES", 242},
    {"VARCHAR", 243}, {"VARIABLE", 244}, {"VARYING", 245}, {"VIEW", 246}, {"WAIT", 247}, {"WHEN", 248},
    {"WHERE", 249}, {"WHILE", 250}, {"WITH", 251}, {"WORK", 252}, {"WRITE", 253}, {"YEAR", 254},
};

// These must stay equal to the codes of the same words in kWords, because ParseText compares them
// with Sy. Changing FROM from 99 in one place only would make DELETE FROM fail its keyword test.
constexpr int syDELETE = 77, syFROM = 99, syINSERT = 116, syINTO = 118, sySET = 190, syUPDATE = 223;
}  // namespace

// Linear search in which the first match wins. Integer is upper-cased and gives 117, as INT does,
// while CUSTOMER runs through the whole table and gives syIdent.
int LocalSQLSymbolByResWord(const std::string& word) {
    const std::string up = UpperCase(word);
    for (const TWord& w : kWords)
        if (up == w.word) return w.sy;
    return syIdent;
}

// The name comes back unchanged unless it is in the word table or holds an ASCII character other
// than a letter, digit, underscore or dollar sign. ORDERS stays bare, Date becomes "Date" with its
// case kept, and an empty name stays empty instead of turning into a pair of quotes.
std::string LocalSQLQuoteIdent(const std::string& name) {
    if (name.empty()) return name;
    bool quote = LocalSQLSymbolByResWord(name) != syIdent;
    for (char c : name) {
        // isalnum is undefined for negative values, which a plain char above 0x7F can have, so the
        // byte is made unsigned first.
        const auto u = static_cast<unsigned char>(c);
        // blanks, quotes and other punctuation; letters of other scripts stay bare
        if (u < 0x80 && !std::isalnum(u) && c != '_' && c != '$') quote = true;
    }
    if (!quote) return name;
    std::string r = "\"";
    for (char c : name) {
        // An inner quote is doubled so that it does not end the identifier early: a"b is written
        // as "a""b".
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

// The list is filled here because a virtual call made in a base class constructor would not reach
// this class's BuildResWords.
TLocalSQLParser::TLocalSQLParser(TCustomObjs* objs) : TCustomSQLParser(objs) { BuildResWords(); }

void TLocalSQLParser::BuildResWords() {
    // Starting from an empty list lets the method run again without piling up entries.
    ResWords = TResWordList();
    TCustomSQLParser::BuildResWords();
    // Codes are narrowed to one byte. The highest in the table is 254; one above 255 would wrap to
    // a different code without warning.
    for (const TWord& w : kWords) ResWords.Add(w.word, static_cast<uint8_t>(w.sy));
}

// Turns a token in double quotes into an identifier and leaves other strings alone. Ident gets its
// surrounding quotes back and inner ones doubled, so the value My "x" is held as "My ""x""". The
// base hook runs last and so sees the changed token.
void TLocalSQLParser::DoAfterGetSy() {
    if (Sy == syString && QuoteChar == '"') {
        std::string name = "\"";
        for (char c : ValueText) {
            if (c == '"') name += '"';
            name += c;
        }
        Sy = syIdent;
        Ident = name + "\"";
    }
    TCustomSQLParser::DoAfterGetSy();
}

// Each pass of the loop starts on the first token of a statement. DELETE FROM ORDERS WHERE ID = 1
// is recorded as stDelete with the name ORDERS, dboTable and odbDelete; a statement that starts
// with none of the handled keywords keeps stStatement and an empty name.
void TLocalSQLParser::ParseText() {
    auto skip = [this] { SkipStatement({syTerm}); };
    GetSy();
    while (Sy != syEOF) {
        StatementStart = SyStart;
        TStatType type = stStatement;
        std::string name;
        TDbObject kind = dboUnknown;
        TDbOperation op = odbUnknown;
        if (Sy == syDELETE || Sy == syINSERT || Sy == syUPDATE) {
            // Kept because Sy moves on with the next GetSy, while type and operation are worked
            // out only after the statement has been passed over.
            const int first = Sy;
            GetSy();
            if (first != syUPDATE) TestAndGetSy(first == syDELETE ? syFROM : syINTO);
            // The name is copied before skip reads on, as Ident changes with later tokens. Without
            // an identifier here the name stays empty, yet the statement is still recorded with
            // its type.
            if (TestSy(syIdent)) name = Ident;
            skip();
            type = first == syDELETE ? stDelete : first == syINSERT ? stInsert : stUpdate;
            op = first == syDELETE ? odbDelete : first == syINSERT ? odbInsert : odbUpdate;
            kind = dboTable;
        } else if (Sy == sySET) {
            GetSy();
            // The file string becomes the statement's name. This branch does not skip to the
            // terminator, so leftover tokens are met by the test after DoAddStatement.
            if (IsIdent("BLOBFILE")) {
                GetSy();
                if (TestSy(syString)) {
                    name = ValueText;
                    GetSy();
                }
                type = stSetBlobFile;
            } else {
                skip();
            }
        } else {
            skip();
        }
        // Recorded before the terminator is tested, so a last statement that runs to the end of
        // the text is kept too.
        DoAddStatement(type, name, kind, op, {});
        TestSy(syTerm);
        if (Sy == syEOF) break;
        if (Sy != syTerm) skip();
        GetSy();
    }
}

}  // namespace qx::dbc
