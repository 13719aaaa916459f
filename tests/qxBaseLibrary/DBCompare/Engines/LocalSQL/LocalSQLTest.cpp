// Local SQL (Paradox, dBase): word table, quoting and the statement splitter.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcLocalSQLParser.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Parses a script in its constructor and keeps copies of what the parser reports. The parser and
// its object list end with the constructor, so tests read only the copied strings and codes.
struct Split {
    struct Stmt {
        std::string text, name;
        TStatType type;
        TDbObject kind;
        TDbOperation op;
    };
    std::vector<Stmt> stmts;
    std::string errors;
    explicit Split(const std::string& script) {
        TObjs objs;
        TLocalSQLParser p(&objs);
        // Messages are ignored here because the errors are taken from the message manager once
        // parsing has ended.
        p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
        p.OnAddStatement = [this](TObjectBase*, const std::string& text, TStatType t, const std::string& name,
                                  TDbObject kind, TDbOperation op, const std::string&, TStatement*&) {
            // The order follows the fields of Stmt, name before type, and not the order of the
            // callback's parameters.
            stmts.push_back({text, name, t, kind, op});
        };
        p.ParseScript(SplitLines(script), &objs);
        errors = p.MsgManager.ErrSummary();
    }
};

}  // namespace

TEST(LocalSQL, WordCodesAndQuoting) {
    // Lookup ignores case, and a short and a long form can share a code, as asc and ASCENDING do
    // with 38. A word outside the table gives syIdent.
    const std::pair<const char*, int> codes[] = {{"IACTIVE", 30}, {"asc", 38},     {"ASCENDING", 38}, {"character", 54},
                                                 {"DECIMAL", 74}, {"DELETE", 77},  {"descending", 78}, {"FROM", 99},
                                                 {"IN", 111},     {"INACTIVE", 112}, {"INSERT", 116}, {"INT", 117},
                                                 {"INTEGER", 117}, {"INTO", 118},  {"SET", 190},      {"UPDATE", 223},
                                                 {"USER", 240},   {"YEAR", 254},   {"Amount", syIdent}};
    for (const auto& [w, c] : codes) EXPECT_EQ(LocalSQLSymbolByResWord(w), c) << w;
    // Reserved words and names with a blank or a quote are quoted with their case kept, and an
    // inner quote is doubled: a"b becomes "a""b". Chinese letters need no quotes, and an empty
    // name stays empty instead of becoming a pair of quotes.
    const std::pair<std::string, std::string> quoting[] = {
        {"date", "\"date\""},          {"Date", "\"Date\""},   {"Amount", "Amount"},
        {"unit price", "\"unit price\""}, {"a\"b", "\"a\"\"b\""}, {"数量", "数量"},
        {"", ""},                      {"COMMITED", "\"COMMITED\""}};
    for (const auto& [in, out] : quoting) EXPECT_EQ(LocalSQLQuoteIdent(in), out) << in;
    // the core quotes through it for both desktop engines
    EXPECT_EQ(Quote_Ident("order", dbParadox, TEngineOptionSet()), "\"order\"");
    EXPECT_EQ(Quote_Ident("my field", dbDBASE, TEngineOptionSet()), "\"my field\"");
}

TEST(LocalSQL, ScriptSplitsIntoRecordedStatements) {
    // The semicolon inside 'a;b' must not end the INSERT, and the comment before ALTER must not
    // become part of its text.
    Split s("DELETE FROM Orders WHERE Qty = 0;\n"
            "INSERT INTO \"Order Lines\" (\"Line No\", Qty) VALUES (1, 'a;b');\n"
            "UPDATE Customer SET Name = 'x' WHERE ID = 1;\n"
            "SET BLOBFILE 'c:\\data\\blobs.dat';\n"
            "SET DATE FORMAT 'yyyy';\n"
            "CREATE TABLE \"Parts\" (\"Part No\" INTEGER, Descr CHAR(30));\n"
            "/* comment */ ALTER TABLE Parts ADD Price MONEY;\n");
    EXPECT_EQ(s.errors, "");
    // Stops the test on a wrong count, since the checks below index the list directly.
    ASSERT_EQ(s.stmts.size(), 7u);
    EXPECT_EQ(s.stmts[0].type, stDelete);
    EXPECT_EQ(s.stmts[0].name, "ORDERS");  // names read as the tokenizer gives them
    EXPECT_EQ(s.stmts[0].op, odbDelete);
    EXPECT_EQ(s.stmts[0].kind, dboTable);
    // The text keeps the script's own case and drops the terminator, while the name above is in
    // upper case.
    EXPECT_EQ(s.stmts[0].text, "DELETE FROM Orders WHERE Qty = 0");
    EXPECT_EQ(s.stmts[1].type, stInsert);
    EXPECT_EQ(s.stmts[1].name, "\"Order Lines\"");  // the quotes stay part of the name
    EXPECT_EQ(s.stmts[1].text, "INSERT INTO \"Order Lines\" (\"Line No\", Qty) VALUES (1, 'a;b')");
    EXPECT_EQ(s.stmts[2].type, stUpdate);
    EXPECT_EQ(s.stmts[2].name, "CUSTOMER");
    EXPECT_EQ(s.stmts[3].type, stSetBlobFile);
    // A file name is a string literal, so its quotes are removed, unlike those of a quoted table
    // name.
    EXPECT_EQ(s.stmts[3].name, "c:\\data\\blobs.dat");
    EXPECT_EQ(s.stmts[3].op, odbUnknown);
    EXPECT_EQ(s.stmts[4].type, stStatement);
    EXPECT_EQ(s.stmts[4].name, "");
    // CREATE TABLE is recorded as a general statement with unknown kind, although it names a
    // table.
    EXPECT_EQ(s.stmts[5].type, stStatement);
    EXPECT_EQ(s.stmts[5].kind, dboUnknown);
    EXPECT_EQ(s.stmts[6].text, "ALTER TABLE Parts ADD Price MONEY");
}

TEST(LocalSQL, BrokenStatementsAreReported) {
    const std::pair<const char*, const char*> cases[] = {
        {"DELETE Orders;", "Missing"},            // FROM left out
        {"INSERT Orders VALUES (1);", "Missing"},  // INTO left out
        {"SET BLOBFILE x;", "Missing"},            // the file name is no string
        {"DELETE FROM Orders", "Missing"},         // no terminator at the end
    };
    for (const auto& [script, err] : cases) {
        Split s(script);
        EXPECT_NE(s.errors.find(err), std::string::npos) << script << ": " << s.errors;
        // A broken statement is still recorded, so an error does not make it vanish from the list.
        EXPECT_FALSE(s.stmts.empty()) << script;
    }
}
