/*
 * Decides whether a name must stand in double quotes in a script, and writes it that way.
 * IBQuoteIdent is the entry: a dialect other than 3 gets the name back untouched, while in dialect
 * 3 IdentDialect3 tests the spelling, then the parser's reserved words, then the version's own
 * list. The word sets are built once, on the first call, and are only read after that.
 */
#include "dbcIBQuote.h"

#include <set>

#include "dbcIBParser.h"

namespace qx::dbc {

namespace {

// The words a server version reserves that its parser's table does not hold.
const std::set<std::string>& ExtraWords(TIBSQLServerVersionType v) {
    static const std::set<std::string> ib4 = {
        "BASE_NAME", "DEBUG", "INPUT_TYPE", "ISOLATION", "LENGTH", "LEVEL", "LOG_BUFFER_SIZE", "LOGFILE",
        "LONG", "MANUAL", "MAXIMUM_SEGMENT", "MESSAGE", "NUM_LOG_BUFFERS", "ONLY", "OUTPUT_TYPE", "OVERFLOW",
        "PAGE", "PAGES", "PROTECTED", "RAW_PARTITIONS", "READ", "RECORD_VERSION", "RESERV", "RESERVING",
        "RETAIN", "ROLLBACK", "SCHEMA", "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION",
        "WAIT", "WRITE"};
    // Statics in a function are initialised in the order they are written, so a set that copies
    // another must stand below it.
    static const std::set<std::string> ib5 = [] {
        auto s = ib4;
        s.insert("RESTRICT");
        return s;
    }();
    static const std::set<std::string> ib6 = [] {
        auto s = ib5;
        s.insert({"DAY", "HOUR", "MINUTE", "MONTH", "SECOND", "WEEKDAY", "YEAR", "YEARDAY"});
        return s;
    }();
    static const std::set<std::string> ib7 = [] {
        auto s = ib6;
        s.insert({"COALESCE", "FALSE", "NULLIF", "TRUE", "UNKNOWN"});
        return s;
    }();
    static const std::set<std::string> fb1 = [] {
        auto s = ib6;
        s.insert({"BREAK", "CURRENT_ROLE", "CURRENT_USER", "DESCRIPTOR", "FIRST", "RECREATE", "SKIP", "SUBSTRING"});
        return s;
    }();
    // Starts from ib6 and not from fb1, so BREAK, DESCRIPTOR, FIRST, SKIP and SUBSTRING count as
    // extra words for st_FireBird_1x but not here.
    static const std::set<std::string> fb15 = [] {
        auto s = ib6;
        s.insert({"BIGINT", "CASE", "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER",
                  "RECREATE", "RELEASE", "ROW_COUNT", "SAVEPOINT"});
        return s;
    }();
    // A complete list, not an extension of the others: BASE_NAME and WEEKDAY, for example, are in
    // ib6 but missing here.
    static const std::set<std::string> fb2 = {
        "BIGINT", "BIT_LENGTH", "BOTH", "CASE", "CHAR_LENGTH", "CHARACTER_LENGTH", "CLOSE", "CROSS",
        "CURRENT_CONNECTION", "CURRENT_ROLE", "CURRENT_TRANSACTION", "CURRENT_USER", "DAY", "DEBUG", "FETCH",
        "HOUR", "INPUT_TYPE", "ISOLATION", "LEADING", "LENGTH", "LEVEL", "LONG", "LOWER", "MANUAL", "MESSAGE",
        "MINUTE", "MONTH", "OCTET_LENGTH", "ONLY", "OPEN", "OUTPUT_TYPE", "OVERFLOW", "PAGE", "PAGES",
        "PROTECTED", "READ", "RECORD_VERSION", "RECREATE", "RELEASE", "RESERV", "RESERVING", "RETAIN",
        "ROLLBACK", "SCHEMA", "SECOND", "SHADOW", "SHARED", "SNAPSHOT", "STABILITY", "STARTS", "TRANSACTION",
        "WAIT", "WRITE", "YEAR", "ROW_COUNT", "ROWS", "SAVEPOINT", "TRAILING", "TRIM", "USING"};
    // A version without a list gets the empty set, which leaves the decision to IBReservedWord
    // alone.
    static const std::set<std::string> none;
    switch (v) {
        case st_InterBase_4x: return ib4;
        case st_InterBase_5x: return ib5;
        case st_InterBase_6x: return ib6;
        case st_InterBase_7x: return ib7;
        case st_FireBird_1x: return fb1;
        case st_FireBird_15: return fb15;
        case st_FireBird_2x: return fb2;
        default: return none;
    }
}

}  // namespace

bool IdentDialect3(const std::string& name, TIBSQLServerVersionType serverVersion) {
    // An empty name never asks for quotes, and the test also keeps name[0] below within the text.
    if (name.empty()) return false;
    // The first character is stricter than the rest: _A and 1A need quotes, while A_1 passes both
    // tests. Lower case needs them too, because the server folds an unquoted name to upper case.
    if (!(name[0] >= 'A' && name[0] <= 'Z')) return true;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) return true;
    if (IBReservedWord(name, serverVersion)) return true;
    return ExtraWords(serverVersion).count(name) > 0;
}

std::string IBQuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion, int sqlDialect) {
    if (sqlDialect == 3 && IdentDialect3(name, serverVersion)) return DoubleQuotedIdent(name);
    return name;
}

}  // namespace qx::dbc
