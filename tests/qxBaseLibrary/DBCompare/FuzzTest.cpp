// The tokenizer, both Firebird parsers, the executor's load, the script
// extractor, the system-table translation and the MySQL, PostgreSQL, Oracle,
// DB2, local SQL, Transact-SQL, ASE and SQL Anywhere parsers
// fed random bytes, token soup and cut or mutated db/ scripts and server texts (odd bracketed, quoted and
// nested names among the mutations). Inputs come from a fixed seed, so every run reads
// the same ones; each must end in bounded time and memory without a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "dbcIBOptions.h"
#include "dbcIBSQLExec.h"
#include "dbcIBScriptExtract.h"
#include "dbcASAParser.h"
#include "dbcASEParser.h"
#include "dbcMSSQLParser.h"
#include "dbcDB2Parser.h"
#include "dbcLocalSQLParser.h"
#include "dbcMySQLParser.h"
#include "dbcOracleParser.h"
#include "dbcPGSQLParser.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
namespace fs = std::filesystem;

namespace {

// Ends the process when one input runs longer than the limit: a hang would
// otherwise only show as the test program's time-out.
class Watchdog {
public:
    // The thread starts inside this constructor and goes straight into Run(), so everything Run()
    // touches must already be built by then; the member order below sees to that.
    Watchdog() : thread_([this] { Run(); }) {}
    // Sets the stop flag under the mutex, wakes the thread, then joins it. Without the join,
    // destroying a thread object that is still joinable would call std::terminate. The inner
    // braces release the mutex before the join, because Run() has to take it again to see the flag
    // and return.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> l(m_);
            stop_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    // Call before each input and pair with Done(). The text is copied so that Run() can print it
    // from the other thread without depending on the caller's string, and the clock is read after
    // the copy, so copying isn't charged to the input.
    void Start(const std::string& input) {
        std::lock_guard<std::mutex> l(m_);
        input_ = input;
        started_ = std::chrono::steady_clock::now();
        busy_ = true;
    }
    // Only clears the busy flag; the text and start time stay until the next Start() replaces
    // them. Time spent between Done() and the next Start(), such as building an input, is
    // therefore not measured.
    void Done() {
        std::lock_guard<std::mutex> l(m_);
        busy_ = false;
    }

private:
    // Holds the mutex except while waiting, so the flag, the time and the text are read as one
    // consistent set.
    void Run() {
        std::unique_lock<std::mutex> l(m_);
        while (!stop_) {
            // The wait has no predicate: a time-out, a notify and a spurious wake-up all lead to
            // the same checks, so none of them does harm. Start() doesn't notify, which means an
            // overlong input is noticed at the next 200 ms tick, about 20.2 s after its start at
            // the latest on an idle machine.
            cv_.wait_for(l, std::chrono::milliseconds(200));
            if (busy_ && std::chrono::steady_clock::now() - started_ > std::chrono::seconds(20)) {
                // Prints the start of the input before aborting, since the abort ends the whole
                // test program and leaves no assertion message that would show which text hung.
                // The cut at 2000 bytes keeps a large script from flooding the log.
                std::fprintf(stderr, "fuzz input runs longer than 20 s:\n%s\n", input_.substr(0, 2000).c_str());
                std::abort();
            }
        }
    }
    // Guards input_, started_, busy_ and stop_, which the test thread writes and the watching
    // thread reads.
    std::mutex m_;
    std::condition_variable cv_;
    std::string input_;
    std::chrono::steady_clock::time_point started_;
    bool busy_ = false, stop_ = false;
    // Must stay the last member. Members are initialised in declaration order, so the mutex, the
    // condition variable and the flags exist before the thread that uses them begins; placed
    // higher, Run() could lock a mutex that isn't constructed yet.
    std::thread thread_;
};

TStrings Lines(const std::string& text) { return SplitLines(text); }

// Bracketed, quoted and nested names, closers inside them included.
const char* const kNames[] = {"[a]]b]", "[x y]", "[]]]", "[a].[b]]c].[d]", "\"Q\"\"R\"", "\"A\".\"B\".\"C\"",
                              "`x``y`", "`a`.`b`", "[\xE5\xAE\xA2]]\xE5\x90\x8D]", "[[x]", "\"\"", "[]",
                              "[dbo].[t]]]", "\"a]b\"", "[a\"b]", "#[x]", "@[x]", "[a]]", "[a.b].c", "[select]"};

// Puts one of those names in place of the word at or after a random place.
void MutateName(std::string& input, std::mt19937& rng) {
    // The array length comes from sizeof, so names can be added to the table without touching this
    // line, though that also changes which inputs a given seed produces.
    const std::string name = kNames[rng() % (sizeof(kNames) / sizeof(kNames[0]))];
    // An empty text has no place to choose: the modulo below would divide by zero. It becomes the
    // bare name instead.
    if (input.empty()) {
        input = name;
        return;
    }
    // The cast to unsigned char is needed because isalnum has undefined behaviour for negative
    // values, which a byte above 0x7F gives where char is signed.
    auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The place may fall inside a word, and then just the rest of that word is replaced: in "TABLE
    // T" with place 2, the name goes in after "TA" and "BLE" is lost. A place between words moves
    // forward to the next one.
    size_t at = rng() % input.size();
    while (at < input.size() && !word(input[at])) ++at;
    size_t end = at;
    while (end < input.size() && word(input[end])) ++end;
    // If no word follows the chosen place, both positions equal the length, the replaced range is
    // empty and the name is appended.
    input.replace(at, end - at, name);
}

// Every reader of the core on one input. Returns the number of messages kept.
size_t FeedAll(const std::string& text) {
    // Keeps the largest count of one reader, not the sum, so the callers' limits apply to each
    // parser alone and needn't grow when another reader is added here.
    size_t messages = 0;
    const TStrings lines = Lines(text);
    // Swallows the messages as they are raised; the counts below come from each parser's
    // MsgManager instead.
    auto quiet = [](TObjectBase*, const std::string&) {};
    {  // the tokenizer alone
        // Runs without an object store. The loop ends only at syEOF, so a tokenizer that stops
        // advancing on some byte would spin here until the watchdog ends the process.
        TCustomSQLParser p(nullptr);
        p.OnErrorMessage = quiet;
        p.AssignTxt(text);
        for (p.GetSy(); p.Sy != syEOF; p.GetSy()) {}
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    for (int dialect : {1, 3}) {  // the DDL parser, both dialects
        // A fresh object store and parser for each dialect, so objects created in the first pass
        // can't turn into duplicates in the second.
        TObjs objs;
        TIbParser p(&objs);
        p.OnErrorMessage = quiet;
        p.OnLogNextLine = quiet;
        p.IBServerOptions->SetServerVersion(st_FireBird_2x);
        TStrings script = lines;
        // Dialect 3 is asked for by a statement put before the script, as a real script would do
        // it; the dialect 1 pass feeds the lines unchanged. A SET SQL DIALECT inside the input
        // itself still comes after this one.
        if (dialect == 3) script.insert(script.begin(), "SET SQL DIALECT 3;");
        p.ParseScript(script, &objs);
        // Linking runs even after a broken script, so it has to cope with half-read objects and
        // references to names that were not found. Messages are counted afterwards to include its
        // own.
        p.Link_Depend();
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    {  // the executor's load (the PSQL parser on whole scripts)
        TIBSQLExec exec;
        exec.OnErrorMessage = quiet;
        exec.OnLogNextLine = quiet;
        exec.LoadScript(lines);
        messages = std::max<size_t>(messages, exec.MsgManager.Messages().size());
        TStrings script;
        // The rebuilt script is thrown away: what matters is that writing out whatever was loaded
        // ends without a crash. The same goes for the translation of each statement below.
        exec.GetScript(script, true);
        for (int i = 0; i < exec.StatementsCount(); ++i)
            TranslateSysTableWrite(exec.GetStatement(i)->Text(), st_FireBird_2x, 3);
    }
    {  // the script extractor, then every body read again alone
        // Declared before the extractor that gets a pointer to it, so it is destroyed after the
        // extractor.
        TCustomDBStructure structure;
        structure.Objs = std::make_unique<TObjs>();
        TIBScriptExtract extract;
        extract.SetOnErrorMessage(quiet);
        extract.OnLogNextLine = quiet;
        extract.SetDBStructure(&structure);
        extract.ExtractDatabase(lines);
        // Borrowed from the structure, which owns it through the unique_ptr set above. The
        // static_cast is valid because that object was created here as a TObjs.
        auto* objs = static_cast<TObjs*>(structure.Objs.get());
        auto* p = static_cast<TIbExParser*>(extract.GetParser());
        // Drops the messages of the extraction, so the count taken below is that of the second
        // reading of the bodies alone.
        p->MsgManager.Clear();
        for (TObjList* list : {&objs->Procedures, &objs->Triggers, &objs->Views, &objs->Indices})
            for (const auto& e : *list) p->ParseObjBody(e.obj.get());
        messages = std::max<size_t>(messages, p->MsgManager.Messages().size());
    }
    {  // the MySQL parser on the script, then on the text as one table's and one view's CREATE
        // One parser instance reads the script and then the two loose texts, so anything a broken
        // script leaves behind in it meets the next text too. The text is handed over whatever it
        // holds: a table may get a procedure's source or plain noise as its CREATE.
        TObjs objs;
        objs.SetDatabaseType(dbMySQL);
        TMySQLParser p(&objs);
        p.OnErrorMessage = quiet;
        p.ParseScript(lines, &objs);
        TTblData t(&objs);
        t.Source = text;
        p.ParseObjText(&t);
        TViwData v(&objs);
        v.Source = text;
        p.ParseObjText(&v);
        // Comes after the single texts, so that linking also meets whatever reading them changed
        // in the store.
        p.Link_Depend();
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    {  // the PostgreSQL parser on the script, then on the text as a trigger's, view's and function's
        // Same pattern as for MySQL, with a trigger, a view and a function as the loose objects.
        // They are locals declared after the store and the parser, and so are destroyed before
        // both.
        TObjs objs;
        objs.SetDatabaseType(dbPostgreSQL);
        TPGSQLParser p(&objs);
        p.OnErrorMessage = quiet;
        p.ParseScript(lines, &objs);
        TTrgData t(&objs);
        t.Source = text;
        p.ParseObjText(&t);
        TViwData v(&objs);
        v.Source = text;
        p.ParseObjText(&v);
        TPrcData f(&objs);
        f.Source = text;
        p.ParseObjText(&f);
        p.Link_Depend();
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    {  // the Oracle parser on the script, then on the text as each kind's DDL
        TObjs objs;
        objs.SetDatabaseType(dbOracle);
        TOracleParser p(&objs);
        p.OnErrorMessage = quiet;
        p.ParseScript(lines, &objs);
        // Six kinds of object receive the identical text, so for most inputs at least five of them
        // get a source that doesn't fit their kind.
        TTblData t(&objs);
        TViwData v(&objs);
        TTrgData g(&objs);
        TPrcData f(&objs);
        TPkgData k(&objs);
        TDmnData d(&objs);
        // The list type is spelled out because the six addresses have different pointer types,
        // from which a plain braced list could not deduce a common one.
        for (TDbObj* o : std::initializer_list<TDbObj*>{&t, &v, &g, &f, &k, &d}) {
            o->Source = text;
            p.ParseObjText(o);
        }
        p.Link_Depend();
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    {  // the DB2 parser on the script, then on the text as a view's and a trigger's
        TObjs objs;
        objs.SetDatabaseType(dbDB2);
        TDB2Parser p(&objs);
        p.OnErrorMessage = quiet;
        p.ParseScript(lines, &objs);
        TViwData v(&objs);
        v.Source = text;
        p.ParseObjText(&v);
        TTrgData g(&objs);
        g.Source = text;
        p.ParseObjText(&g);
        p.Link_Depend();
        // Formats the raw text rather than a parsed body; the result is dropped, as only its
        // ending matters.
        DB2FormatBody(text);
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    {  // the local SQL splitter
        // Splits statements without an object store: both the constructor and ParseScript get a
        // null pointer.
        TLocalSQLParser p(nullptr);
        p.OnErrorMessage = quiet;
        p.ParseScript(lines, nullptr);
        messages = std::max<size_t>(messages, p.MsgManager.Messages().size());
    }
    // The executor block translates single statements; this passes the whole input as if it were
    // one, including text that no parser has split or accepted.
    TranslateSysTableWrite(text, st_FireBird_2x, 3);
    return messages;
}

// Collects the contents, not the paths, of the .sql files directly in these directories;
// subdirectories are not entered. A missing directory makes directory_iterator throw, which fails
// the test rather than quietly shrinking the pool.
std::vector<std::string> DbScripts() {
    std::vector<std::string> r;
    for (const char* sub : {"schema", "demo"})
        for (const auto& e : fs::directory_iterator(test::SourceDir() / "db" / sub))
            if (e.path().extension() == ".sql") r.push_back(test::ReadFile(e.path()));
    // what MariaDB, PostgreSQL and the other engines' tools print
    for (const char* dir : {"fixtures", "tools"})
        for (const auto& e : fs::directory_iterator(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts" / dir))
            if (e.path().extension() == ".sql") r.push_back(test::ReadFile(e.path()));
    // Directory order is unspecified and differs between file systems. Sorting by content gives
    // each script the same index everywhere, without which one seed would pick different scripts
    // on different machines.
    std::sort(r.begin(), r.end());
    return r;
}

// Besides whole words it holds openers without their closers, such as a comment start, a dollar
// quote, a backtick and E', so a soup often leaves a comment or literal open to the end of the
// text.
const char* const kSoup[] = {
    "CREATE", "ALTER", "RECREATE", "TABLE", "VIEW", "PROCEDURE", "TRIGGER", "FUNCTION", "PACKAGE", "BODY", "DOMAIN",
    "SEQUENCE", "GENERATOR", "EXCEPTION", "INDEX", "ROLE", "GRANT", "REVOKE", "ON", "TO", "SELECT", "FROM", "WHERE",
    "INSERT", "INTO", "VALUES", "UPDATE", "SET", "DELETE", "MERGE", "USING", "WHEN", "MATCHED", "THEN", "BEGIN",
    "END", "DECLARE", "VARIABLE", "AS", "RETURNS", "RETURN", "SUSPEND", "EXIT", "IF", "ELSE", "WHILE", "DO", "FOR",
    "EXECUTE", "STATEMENT", "NEXT", "VALUE", "OVER", "PARTITION", "BY", "ORDER", "GROUP", "CASE", "CAST", "GEN_ID",
    "COMPUTED", "GENERATED", "IDENTITY", "DEFAULT", "NOT", "NULL", "CHECK", "PRIMARY", "KEY", "FOREIGN",
    "REFERENCES", "UNIQUE", "CONSTRAINT", "INTEGER", "VARCHAR", "BLOB", "SUB_TYPE", "BOOLEAN", "NUMERIC",
    "CHARACTER", "COLLATE", "COMMIT", "ROLLBACK", "TERM", "SQL", "DIALECT", "COMMENT", "IS", "DESCRIBE",
    "CONNECT", "PLAN", "JOIN", "UNION", "WITH", "RDB$RELATIONS", "RDB$DESCRIPTION", "RDB$NULL_FLAG", "T", "A", "B",
    "(", ")", ",", ";", "^", ".", ":", "=", "<>", "||", "+", "-", "*", "/", "[", "]", "'x'", "'it''s'", "\"Q\"",
    "1", "2.5", "1E+3", "-7", "/*", "*/", "--", "\n", "_UTF8", "?", "\x01", "", "\xE4\xB8\xAD",
    "$$", "$fn$", "E'", "`", "#", "::", "OPERATOR", "CLASS", "TYPE", "AS", "ENGINE", "AUTO_INCREMENT", "DEFINER",
    "@", "ALGORITHM", "\\restrict", "REM", "\n/\n", "PACKAGE BODY", "BEGIN ATOMIC", "--#SET TERMINATOR @\n",
    "EDITIONABLE", "\"APP\".\"T\"", "WITH DEFAULT", "MODE DB2SQL", "[a]]b]", "\"Q\"\"R\"", "`x``y`",
    "[a].[b]]c]"};  // "": a NUL byte

}  // namespace

// Texts that crashed the core or ran without end before.
TEST(CoreFuzz, KnownCrashInputsEndWithBoundedMessages) {
    Watchdog dog;
    const std::string longText(60000, 'x');
    // The checks after the loop use entries 0 and 2 by position, so new texts belong at the end.
    // Entry 2 is built with an explicit length, because a string made from a plain literal would
    // stop at its NUL byte.
    const std::vector<std::string> corpus = {
        "CREATE TABLE T (ID INTEGER);\nCREATE VIEW V (N) AS SELECT ROW_NUMBER() OVER (ORDER BY ID FROM T;\n",
        "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = '" + longText + "' WHERE RDB$RELATION_NAME = 'T';\n",
        std::string("CREATE TABLE A (X INTEGER);\0CREATE TABLE B (Y INTEGER);\n", 54),
        "SET TERM",
        "SET TERM ^",
        "CREATE PROCEDURE P AS BEGIN",
        "SELECT ((((((((((((((((((((((((((((((((((((((((((((((((((((",
        std::string(5000, '(') + "SELECT",
        "CREATE TABLE T (A INTEGER DEFAULT 99999999999999999999999, B NUMERIC(99999999999, -2147483648));",
        "SET GENERATOR G TO -9223372036854775809;",
        "SET TERM ^ ;\nCREATE TRIGGER X FOR T AS BEGIN NEW. = ; END^",
    };
    for (const auto& input : corpus) {
        dog.Start(input);
        // These texts hold a handful of statements at most, so a parser that reports an error per
        // character or per parenthesis would break this limit at once: the 5000 opening
        // parentheses alone would give thousands.
        EXPECT_LT(FeedAll(input), 200u) << input.substr(0, 200);
        dog.Done();
    }
    // one typo is one error, and the statements after it are read
    TObjs objs;
    // The view in entry 0 never closes the parenthesis after OVER. The parser has to give up on
    // that statement, report it once and resume at the next one, which the table appended here
    // proves.
    TIbExParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p.IBServerOptions->SetServerVersion(st_FireBird_2x);
    p.ParseScript(SplitLines(corpus[0] + "CREATE TABLE AFTER_IT (A INTEGER);\n"), &objs);
    EXPECT_EQ(p.MsgManager.GetErrCount(), 1) << p.MsgManager.ErrSummary();
    EXPECT_NE(objs.GetTable("AFTER_IT"), nullptr);
    // a NUL byte is reported where it stands, and the text goes on
    TObjs objs2;
    // Entry 2 has its NUL between two CREATE TABLE statements, so finding table B shows that
    // reading didn't end at the byte as a C string would.
    TIbParser p2(&objs2);
    p2.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p2.ParseScript(SplitLines(corpus[2]), &objs2);
    // ASSERT rather than EXPECT, because the next line reads the first message and must not run on
    // an empty list.
    ASSERT_TRUE(p2.MsgManager.GetIsErr());
    EXPECT_EQ(p2.MsgManager.Messages()[0].MsgText, "Invalid char in source text: \"#0\".");
    EXPECT_NE(objs2.GetTable("B"), nullptr);
    // a long description with line breaks becomes one COMMENT ON that keeps them
    TSysTableWrite w = TranslateSysTableWrite(
        "UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = 'line1\nline2" + longText + "'\nWHERE RDB$RELATION_NAME = 'T'",
        st_FireBird_2x, 3);
    // The line break inside the literal must survive, while the one before WHERE is mere white
    // space and vanishes. The length of the text guards against a description being cut on its way
    // into the DDL.
    EXPECT_EQ(w.Ddl, "COMMENT ON TABLE T IS 'line1\nline2" + longText + "'");
}

TEST(CoreFuzz, RandomBytesTokenSoupAndMutatedScripts) {
    Watchdog dog;
    // The sequence of mt19937 is fixed by the C++ standard for a given seed. Numbers are reduced
    // with a plain modulo because the results of the standard distributions may differ between
    // libraries, and inputs would then no longer repeat.
    std::mt19937 rng(20240611);
    // Gives 0 to n - 1 and needs n above zero. Every call below either adds one to the size or
    // runs behind a check that the text isn't empty.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::vector<std::string> scripts = DbScripts();
    // Must stop the test here: with no scripts, pick(0) below would divide by zero.
    ASSERT_FALSE(scripts.empty());
    // Limits the whole loop, whereas the watchdog limits one input. It is tested between inputs,
    // so a slow machine feeds a shorter run of the same sequence, not different inputs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int fed = 0;
    for (int i = 0; i < 6000 && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string input;
        switch (i % 4) {
            case 0:  // random bytes
                // Length 0 to 399, so the empty input turns up as well.
                for (size_t n = pick(400); n > 0; --n) input += static_cast<char>(rng() & 0xFF);
                break;
            case 1:  // token soup
                for (size_t n = 1 + pick(120); n > 0; --n) {
                    const size_t k = pick(sizeof(kSoup) / sizeof(kSoup[0]));
                    // The empty entry stands for a NUL byte, which has to be added by length,
                    // since a string made from "" would add nothing.
                    input += kSoup[k][0] ? std::string(kSoup[k]) : std::string(1, '\0');
                    // About one token in four is glued to the next, which forms new ones: "-" and
                    // "-" become a comment start, "SET" and "TERM" the single word SETTERM.
                    input += pick(4) ? " " : "";
                }
                break;
            case 2: {  // a script cut anywhere
                const std::string& s = scripts[pick(scripts.size())];
                // The length ranges from 0 to the full size inclusive, so both the empty text and
                // the uncut script can occur.
                input = s.substr(0, pick(s.size() + 1));
                break;
            }
            default: {  // a script with a few bytes changed, removed or doubled, or names made odd
                input = scripts[pick(scripts.size())];
                // One to eight changes. An erase may remove the last bytes, so emptiness is tested
                // before every round; otherwise the pick of a place would divide by zero.
                for (size_t n = 1 + pick(8); n > 0 && !input.empty(); --n) {
                    const size_t at = pick(input.size());
                    switch (pick(4)) {
                        case 0: input[at] = static_cast<char>(rng() & 0xFF); break;
                        // Removes 1 to 20 bytes; erase stops at the end of the text by itself.
                        case 1: input.erase(at, 1 + pick(20)); break;
                        case 2: MutateName(input, rng); break;
                        // Repeats up to 29 bytes in front of themselves: "AS BEGIN" with place 3
                        // and length 5 becomes "AS BEGINBEGIN". The substr makes a copy first, so
                        // inserting into the same string is well defined.
                        default: input.insert(at, input.substr(at, pick(30))); break;
                    }
                }
            }
        }
        dog.Start(input);
        const size_t messages = FeedAll(input);
        dog.Done();
        // errors are capped per statement: a few per statement at most
        const size_t statements = 1 + static_cast<size_t>(std::count(input.begin(), input.end(), ';')) +
                                  static_cast<size_t>(std::count(input.begin(), input.end(), '^'));
        // The limit grows with the number of terminators, counting ^ because scripts with SET TERM
        // use it. An input with two semicolons and one ^ counts as 4 statements and may give 100
        // messages; one with no terminator may give 40.
        EXPECT_LE(messages, 20 * statements + 20) << input.substr(0, 300);
        ++fed;
    }
    // Guards against a loop that the deadline cut so short that the test would pass having tried
    // almost nothing.
    EXPECT_GE(fed, 200);
}

namespace {

// The Transact-SQL parser on one input: a whole script, then every stored body
// read again as a catalogue text.
size_t FeedMSSQL(const std::string& text) {
    auto quiet = [](TObjectBase*, const std::string&) {};
    TObjs objs;
    objs.SetDatabaseType(dbMSSQL);
    TMSSQLParser p(&objs);
    p.OnErrorMessage = quiet;
    p.OnLogNextLine = quiet;
    // An empty handler: it leaves the statement reference in its last parameter as it was given.
    p.OnAddStatement = [](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                          const std::string&, TStatement*&) {};
    p.ParseScript(SplitLines(text), &objs);
    // Read before the bodies are parsed again and compared at the end, so the result is the higher
    // of the two counts whether or not ParseObjText starts a new message list.
    size_t messages = p.MsgManager.Messages().size();
    for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views})
        for (const auto& e : *list) {
            // The stored source is replaced by the start of the input, so an object is read from a
            // text that seldom matches it; an input beginning with CREATE even yields "CREATE
            // CREATE". The cut at 400 bytes keeps the cost proportional to the number of objects,
            // not to that number times the script size.
            e.obj->Source = "CREATE " + text.substr(0, 400);
            p.ParseObjText(e.obj.get());
        }
    return std::max(messages, p.MsgManager.Messages().size());
}

// GO appears twice: alone, where it mostly lands in the middle of a line, and with line breaks
// around it, where it stands on a line of its own as a batch separator. No entry is empty, so the
// loop below needs no special case for NUL.
const char* const kMsSoup[] = {
    "CREATE", "ALTER", "DROP", "TABLE", "VIEW", "PROC", "FUNCTION", "TRIGGER", "RULE", "DEFAULT", "TYPE", "XML",
    "SCHEMA", "COLLECTION", "INDEX", "UNIQUE", "CLUSTERED", "ON", "FOR", "AFTER", "INSTEAD", "OF", "AS", "BEGIN",
    "END", "IF", "ELSE", "WHILE", "CASE", "WHEN", "THEN", "SELECT", "FROM", "JOIN", "WHERE", "INSERT", "INTO",
    "VALUES", "UPDATE", "SET", "DELETE", "EXEC", "sp_executesql", "sp_addextendedproperty", "sp_bindrule",
    "sp_addtype", "GRANT", "DENY", "REVOKE", "TO", "WITH", "CHECK", "NOCHECK", "ADD", "CONSTRAINT", "PRIMARY",
    "KEY", "FOREIGN", "REFERENCES", "IDENTITY", "NOT", "NULL", "RETURNS", "RETURN", "DECLARE", "CURSOR", "LOGIN",
    "PASSWORD", "GO", "\nGO\n", "[a]]b]", "[", "]", "#t", "##t", "@v", "@@ERROR", "N'x'", "'it''s'", "0x4A",
    "$1.5", "\"Q\"", "(", ")", ",", ";", ".", "::", ":", "=", "*=", "!<", "/*", "*/", "--", "\n", "int",
    "varchar(max)", "float(10)", "\xE5\xAE\xA2", "\x01", "!", "{", "}", "BACKUP", "RESTORE", "DBCC", "WAITFOR",
    "DELAY", "SEND", "RECEIVE", "CONVERSATION", "TIMEOUT", "DISK", "MOVE", "DUMP", "TRAN", "DISABLE", "SETUSER",
    "READTEXT", "UPDATETEXT", "THROW"};

}  // namespace

TEST(MSSQLFuzz, SeededScriptsFaultInputsAndMutationsEndInBoundedTime) {
    Watchdog dog;
    std::mt19937 rng(20261213);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    std::vector<std::string> seeds;
    for (const auto& e : fs::directory_iterator(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/mssql"))
        if (e.path().extension() == ".sql") seeds.push_back(test::ReadFile(e.path()));
    // the scripts written from recorded catalogues
    for (const auto& e : fs::directory_iterator(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/fixtures"))
        if (e.path().extension() == ".sql" && e.path().filename().string().rfind("mssql", 0) == 0)
            seeds.push_back(test::ReadFile(e.path()));
    seeds.push_back(test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/tools/ssms.sql"));
    // Sorted for the same reason as in DbScripts(): the index picked from the seed must mean the
    // same script on each machine.
    std::sort(seeds.begin(), seeds.end());
    ASSERT_FALSE(seeds.empty());
    // inputs that once broke a parser of this dialect
    const std::vector<std::string> faults = {
        "SELECT " + std::string(100000, '('),
        std::string(20000, '[') + "x",
        "EXEC sp_addextendedproc 'a', 'b'\nGO\nSELECT 1",
        "CREATE LOGIN x WITH PASSWORD = ",
        "CREATE TABLE [a]]b] ([c]]] int)",
        "/* /* /* unterminated",
        "EXEC sp_executesql N'EXEC sp_executesql N''EXEC sp_executesql N''''SELECT 1'''''''",
        "CREATE PROCEDURE p AS BEGIN BEGIN BEGIN",
        "CREATE TABLE t (a int DEFAULT ((((((((",
        "CREATE TABLE t (a time(",
        "CREATE TABLE t (a datetime2(x)",
        "CREATE OR ALTER",
        "CREATE OR ALTER TABLE t (a int)",
        "ALTER ROLE r ADD MEMBER",
        "CREATE FULLTEXT INDEX ON",
        "CREATE COLUMNSTORE INDEX",
        "CREATE TYPE t AS TABLE (",
        "CREATE FUNCTION f() RETURNS @t TABLE (",
        "END CONVERSATION",
        "lbl: GOTO lbl",
    };
    for (const auto& f : faults) {
        dog.Start(f);
        EXPECT_LT(FeedMSSQL(f), 200u) << f.substr(0, 200);
        dog.Done();
    }
    // Started after the fixed inputs, so the time they take doesn't reduce the random part.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int fed = 0;
    for (int i = 0; i < 4000 && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string input;
        switch (i % 3) {
            case 0:
                for (size_t n = 1 + pick(120); n > 0; --n) {
                    input += kMsSoup[pick(sizeof(kMsSoup) / sizeof(kMsSoup[0]))];
                    input += pick(4) ? " " : "";
                }
                break;
            case 1: {
                const std::string& s = seeds[pick(seeds.size())];
                input = s.substr(0, pick(s.size() + 1));
                break;
            }
            default: {
                input = seeds[pick(seeds.size())];
                for (size_t n = 1 + pick(8); n > 0 && !input.empty(); --n) {
                    const size_t at = pick(input.size());
                    switch (pick(4)) {
                        case 0: input[at] = static_cast<char>(rng() & 0xFF); break;
                        case 1: input.erase(at, 1 + pick(20)); break;
                        case 2: MutateName(input, rng); break;
                        default: input.insert(at, input.substr(at, pick(30))); break;
                    }
                }
            }
        }
        dog.Start(input);
        const size_t messages = FeedMSSQL(input);
        dog.Done();
        // Counts lines, not GO separators. As a separator takes a line of its own, this is never
        // below the number of batches: "a", GO and "b" on three lines hold 2 batches, count as 3
        // and may give 80 messages.
        const size_t batches = 1 + static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
        EXPECT_LE(messages, 20 * batches + 20) << input.substr(0, 300);
        ++fed;
    }
    EXPECT_GE(fed, 200);
}

namespace {

// The ASE parser on one input, as FeedMSSQL.
size_t FeedASE(const std::string& text) {
    auto quiet = [](TObjectBase*, const std::string&) {};
    TObjs objs;
    objs.SetDatabaseType(dbSybaseASE);
    TASEParser p(&objs);
    p.OnErrorMessage = quiet;
    p.OnLogNextLine = quiet;
    p.OnAddStatement = [](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                          const std::string&, TStatement*&) {};
    p.ParseScript(SplitLines(text), &objs);
    size_t messages = p.MsgManager.Messages().size();
    for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views})
        for (const auto& e : *list) {
            // Replaces the source as FeedMSSQL does, with the same cut at 400 bytes.
            e.obj->Source = "CREATE " + text.substr(0, 400);
            p.ParseObjText(e.obj.get());
        }
    return std::max(messages, p.MsgManager.Messages().size());
}

}  // namespace

TEST(ASEFuzz, SeededScriptsFaultInputsAndMutationsEndInBoundedTime) {
    Watchdog dog;
    std::mt19937 rng(20261214);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::string seed = test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/ase/shop.sql");
    // Mainly statements that end where an operand is due. The last three instead are complete ones
    // whose bracketed index, constraint and user names contain a doubled closer, which must not be
    // taken for the end of the name.
    const std::vector<std::string> faults = {
        "create table t (a int,\nGOODS_ID int)\ngo",
        "create role r with passwd",
        "create role r with passwd 'x', \"passwd expiration\"",
        "disk init name =",
        "sp_addlogin",
        "sp_adduser a,",
        "alter table nosuch add constraint c default 0 for a",
        "create table t (a int) lock",
        "create table t (a unsigned",
        "create table t (a unsigned varchar(3))",
        "create table t (a int) lock datarows with dml_logging =",
        "create table t (a int) with transfer table",
        "grant role",
        "grant role r to",
        "create index i on t (a) with index_compression =",
        "alter table t with nocheck add",
        "create table t (a int default (((((",
        "grant select on t to a, b, , c",
        "p1 1, 2\ngo\np2\ngo",
        "create table t (x int)\ngo\ncreate index [i]]x] on t (x)\ngo",
        "create table t (x int, constraint [c]]k] check (x > 0))\ngo",
        "create table t (x int)\ngo\ngrant select on t to [u]]s]\ngo",
    };
    for (const auto& f : faults) {
        dog.Start(f);
        EXPECT_LT(FeedASE(f), 200u) << f;
        dog.Done();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int fed = 0;
    for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string input;
        // Odd rounds cut the script and even ones mutate it. There is no token soup here, so the
        // inputs stay close to real ASE text.
        if (i % 2) {
            input = seed.substr(0, pick(seed.size() + 1));
        } else {
            input = seed;
            for (size_t n = 1 + pick(8); n > 0 && !input.empty(); --n) {
                const size_t at = pick(input.size());
                switch (pick(4)) {
                    case 0: input[at] = static_cast<char>(rng() & 0xFF); break;
                    case 1: input.erase(at, 1 + pick(20)); break;
                    case 2: MutateName(input, rng); break;
                    default: input.insert(at, input.substr(at, pick(30))); break;
                }
            }
        }
        dog.Start(input);
        const size_t messages = FeedASE(input);
        dog.Done();
        const size_t batches = 1 + static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
        EXPECT_LE(messages, 20 * batches + 20) << input.substr(0, 300);
        ++fed;
    }
    // Lower than in the tests above, to go with the shorter deadline of 8 s and the 2000 rounds at
    // most.
    EXPECT_GE(fed, 100);
}

namespace {

// The SQL Anywhere parser on one input, and on catalogue texts cut from it.
size_t FeedASA(const std::string& text) {
    auto quiet = [](TObjectBase*, const std::string&) {};
    TObjs objs;
    objs.SetDatabaseType(dbSybaseASA);
    TASAParser p(&objs);
    p.OnErrorMessage = quiet;
    p.OnLogNextLine = quiet;
    p.OnAddStatement = [](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                          const std::string&, TStatement*&) {};
    p.ParseScript(SplitLines(text), &objs);
    // Linked before the first count, so messages raised while resolving dependencies are included
    // in it.
    p.Link_Depend();
    size_t messages = p.MsgManager.Messages().size();
    for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views})
        for (const auto& e : *list) {
            e.obj->Source = "CREATE " + text.substr(0, 400);
            p.ParseObjText(e.obj.get());
        }
    return std::max(messages, p.MsgManager.Messages().size());
}

}  // namespace

TEST(ASAFuzz, SeededScriptsFaultInputsAndMutationsEndInBoundedTime) {
    Watchdog dog;
    std::mt19937 rng(20261215);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::string seed = test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/asa/shop.sql");
    // Covers unclosed brackets, braces and comments, lists that break off after a comma or
    // keyword, and separators with nothing between them. The second entry is complete and lists
    // column types written with one word, two words or a length.
    const std::vector<std::string> faults = {
        "create table [a b (x int)",
        "create table t (a double precision, b bigint, c varbinary(8), d uniqueidentifier, e unsigned int)",
        "create table t (a int, unique (a), constraint c check (a > 0), constraint",
        "create function f(in a int) returns int deterministic",
        "create procedure p(in a int default",
        "create trigger t before update of a, b, insert order on t for each",
        "create event e schedule s between '1' and",
        "create publication p (table t (a, b) where (x > 0), table",
        "grant connect to a, b identified by",
        "grant select, update (a on t to u",
        "comment to preserve format on procedure p is {",
        "alter table t modify a not",
        "set option public.statistics =",
        "go\ngo\n;\n;go",
        "%\n//\n/*",
    };
    for (const auto& f : faults) {
        dog.Start(f);
        EXPECT_LT(FeedASA(f), 200u) << f;
        dog.Done();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    int fed = 0;
    for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < deadline; ++i) {
        std::string input;
        if (i % 2) {
            input = seed.substr(0, pick(seed.size() + 1));
        } else {
            input = seed;
            for (size_t n = 1 + pick(8); n > 0 && !input.empty(); --n) {
                const size_t at = pick(input.size());
                switch (pick(4)) {
                    case 0: input[at] = static_cast<char>(rng() & 0xFF); break;
                    case 1: input.erase(at, 1 + pick(20)); break;
                    case 2: MutateName(input, rng); break;
                    default: input.insert(at, input.substr(at, pick(30))); break;
                }
            }
        }
        dog.Start(input);
        const size_t messages = FeedASA(input);
        dog.Done();
        const size_t lines = 1 + static_cast<size_t>(std::count(input.begin(), input.end(), '\n'));
        EXPECT_LE(messages, 20 * lines + 20) << input.substr(0, 300);
        ++fed;
    }
    EXPECT_GE(fed, 100);
}
