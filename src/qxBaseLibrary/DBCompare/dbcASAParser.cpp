/*
 * Looks up SQL Anywhere keywords and puts names into the form that scripts and lookups use.
 * ASASymbolByResWord searches a map that WordCodes builds once, on first use, from kWords.
 * ASAQuoteIdent asks that map first, then the further reserved words, and only then looks at the
 * characters of the name. Words are upper-cased before the search, so their case does not matter.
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

// Only a to z change, so the result does not depend on the locale and bytes outside ASCII pass
// through untouched.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

const std::unordered_map<std::string, uint8_t>& WordCodes() {
    static const std::unordered_map<std::string, uint8_t> m = [] {
        std::unordered_map<std::string, uint8_t> r;
        // Codes follow the row position: ADD is 30, ALL is 31, CHAR and CHARACTER are both 45.
        // Inserting or moving a row shifts the codes after it, and the last code must not exceed
        // 255.
        uint8_t code = 30;
        for (const char* row : kWords) {
            std::string words = row;
            for (size_t at = 0;;) {
                // For "CHAR|CHARACTER" the first round finds the bar at 4 and stores CHAR; the
                // second starts at 5, finds no bar, stores CHARACTER and ends the loop.
                const size_t bar = words.find('|', at);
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

uint8_t ASASymbolByResWord(const std::string& word, TASAServerVersionType) {
    const auto& m = WordCodes();
    auto it = m.find(UpperAscii(word));
    // The value 1 cannot clash with a keyword, since their codes start at 30.
    return it == m.end() ? 1 : it->second;
}

std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType serverVersion) {
    // An empty name comes back without quotes; the test of name[0] below relies on this return.
    if (name.empty()) return name;
    static const std::unordered_set<std::string> quoteWords(std::begin(kQuoteWords), std::end(kQuoteWords));
    const std::string up = UpperAscii(name);
    // A reserved word changes case as well: order becomes "ORDER". The listed words hold only
    // letters and underscores, so no inner quote needs doubling here.
    if (ASASymbolByResWord(up, serverVersion) != 1 || quoteWords.count(up)) return "\"" + up + "\"";
    // A digit may not come first but may follow: 2nd is quoted, n2 is not. A blank or a byte
    // outside ASCII forces quotes at any position.
    bool need = !(name[0] == '#' || name[0] == '$' || name[0] == '@' || name[0] == '_' || IsLetter(name[0]));
    for (size_t i = 1; !need && i < name.size(); ++i) {
        const char c = name[i];
        need = !(c == '#' || c == '$' || c == '@' || c == '_' || IsLetter(c) || (c >= '0' && c <= '9'));
    }
    if (!need) return name;
    // an inner double quote is doubled, so the name reads back as written
    std::string r = "\"";
    // Here the case is kept, unlike for reserved words: a"b becomes "a""b".
    for (char c : name) {
        r += c;
        if (c == '"') r += '"';
    }
    return r + "\"";
}

std::string ASAObjFullName(const std::string& owner, const std::string& name) {
    // The parts are joined as passed: sales and Orders give sales.Orders, and without an owner
    // DBA.Orders. Lookups by this key need the same spelling.
    return (owner.empty() ? std::string("DBA") : owner) + "." + name;
}

}  // namespace qx::dbc
