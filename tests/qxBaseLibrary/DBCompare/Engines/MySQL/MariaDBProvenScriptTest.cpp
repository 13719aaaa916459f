// A MariaDB script the comparer calls proven runs whole, on live MariaDB: the
// rows a key or a unique key meets are counted on the target under the
// definitions the script gives their columns, what the engine does by itself is
// what the script expects, and a run that fails anyway (a row written between
// the rehearsal and the run) ends as the target was or as the master. A script
// refused is refused before its first statement, the target's keys, collations
// and rows as they were.
#include <gtest/gtest.h>

#include "LiveDriver.h"
#include "dbcMySQLDatabaseExtract.h"
#include "dbcMySQLSQLExec.h"
#include "dbcSQL_Exec.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;
using live::MyRows;
using live::MyScratchDatabases;
using live::MyStructure;
using live::RunMy;

namespace {

using MyRun = live::DriverRun<TMySQLDBExtract>;

// The target's structure and rows of its tables, to tell it untouched.
std::string Everything(const std::string& db, const std::vector<std::pair<std::string, std::string>>& tables) {
    std::string r = MyStructure(db);
    for (const auto& [table, columns] : tables) r += "|" + MyRows(db, table, columns);
    return r;
}

}  // namespace

// The rows a key or a unique key meets are counted as the definitions the script
// gives the columns hold them, before any statement is written (the rehearsal's
// own counts, on either road, are MariaDBWholeScript's case table): a key standing
// over codes told apart only by case is refused where the master makes them
// case-sensitive (the target then keeps its key, its collations and its rows);
// made case-blind, the rows the key now finds are proven and the script runs
// whole; made without padding, a code with a trailing blank finds no row; a
// unique key whose codes a case-blind collation makes one is refused. Both roads.
TEST(MariaDBProvenScript, RowsAreCountedUnderTheDefinitionsTheScriptGives) {
    const auto tables = [](const char* collation, const char* parentKey, bool key) {
        return std::vector<std::string>{
            std::string("CREATE TABLE p (id int PRIMARY KEY, code varchar(10) COLLATE ") + collation + ", " + parentKey +
                ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
            std::string("CREATE TABLE c (id int PRIMARY KEY, code varchar(10) COLLATE ") + collation + ", KEY ix_c (code)" +
                (key ? ", CONSTRAINT fk_c FOREIGN KEY (code) REFERENCES p (code)" : "") +
                ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"};
    };
    struct Case {
        const char* name;
        std::vector<std::string> target, master, rows;
        const char* refused;  // "": proven and run whole
    };
    const char* unique = "UNIQUE KEY uk_p (code)";
    const std::vector<Case> cases = {
        {"case-blind made case-sensitive under a standing key", tables("utf8mb4_general_ci", unique, true),
         tables("utf8mb4_bin", unique, true), {"INSERT INTO p VALUES (1, 'A'), (2, 'B')", "INSERT INTO c VALUES (1, 'a'), (2, 'B')"},
         "foreign key fk_c of table c (code) is broken by rows whose value table p lacks: table c, column code, 1 rows (code "
         "= 'a' at id = 1)"},
        {"case-sensitive made case-blind under a new key", tables("utf8mb4_bin", unique, false),
         tables("utf8mb4_general_ci", unique, true),
         {"INSERT INTO p VALUES (1, 'A'), (2, 'B')", "INSERT INTO c VALUES (1, 'a'), (2, 'B')"}, ""},
        {"padded made unpadded under a new key", tables("utf8mb4_bin", unique, false),
         tables("utf8mb4_nopad_bin", unique, true),
         {"INSERT INTO p VALUES (1, 'A'), (2, 'B')", "INSERT INTO c VALUES (1, 'A '), (2, 'B')"},
         "foreign key fk_c of table c (code) is broken by rows whose value table p lacks: table c, column code, 1 rows (code "
         "= 'A ' at id = 1)"},
        {"a unique key made case-blind", tables("utf8mb4_bin", unique, false), tables("utf8mb4_general_ci", unique, false),
         {"INSERT INTO p VALUES (1, 'B'), (2, 'b')", "INSERT INTO c VALUES (1, 'x')"},
         "unique index uk_p of table p (code) is broken by rows that repeat a value: table p, column code, 2 rows (code "
         "= 'B' at id = 1; id = 2)"},
    };
    test::SqlServer& s = test::MariaDBServer();
    for (const Case& k : cases)
        for (const bool durable : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (durable ? ", durable copies" : ", temporary copies"));
            const std::string masterDb = s.CreateDatabase("mypcm"), targetDb = s.CreateDatabase("mypct");
            RunMy(masterDb, k.master);
            RunMy(targetDb, k.target);
            RunMy(targetDb, k.rows);
            const std::vector<std::pair<std::string, std::string>> rows = {{"p", "id, code"}, {"c", "id, code"}};
            const std::string before = Everything(targetDb, rows);
            MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
            run.exec.RehearseOnDurableCopies = durable;
            if (!*k.refused) {
                run.RoundTrip();
                EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
                continue;
            }
            const std::string script = run.Compare();
            EXPECT_NE(run.Errors().find(std::string("Cannot be done: ") + k.refused), std::string::npos)
                << run.Errors() << "\n" << run.log;
            EXPECT_EQ(run.Body(), 0) << script;
            EXPECT_TRUE(run.exec.ExecuteScript());
            EXPECT_EQ(Everything(targetDb, rows), before);
            EXPECT_EQ(MyScratchDatabases(), "");
        }
}

// InnoDB makes an index for a foreign key whose table has none, and drops it by
// itself once another index serves the key: the master, which holds a wider index
// instead, makes the script drop that index only where it still stands, and the
// rehearsal's copies hold it as the engine does. A key's index made by a statement
// stays and is dropped. Either way the script is proven and runs whole, both roads.
TEST(MariaDBProvenScript, AnIndexTheEngineDropsByItselfIsDroppedWhereItStands) {
    const std::string parent = "CREATE TABLE p (id int PRIMARY KEY) ENGINE=InnoDB";
    test::SqlServer& s = test::MariaDBServer();
    for (const bool own : {true, false})
        for (const bool durable : {false, true}) {
            SCOPED_TRACE(std::string(own ? "the engine's own index" : "an index made by a statement") +
                         (durable ? ", durable copies" : ", temporary copies"));
            const std::string masterDb = s.CreateDatabase("myoim"), targetDb = s.CreateDatabase("myoit");
            RunMy(masterDb, {parent, "CREATE TABLE c (id int PRIMARY KEY, p_id int, x int, CONSTRAINT fk_c FOREIGN KEY "
                                     "(p_id) REFERENCES p (id)) ENGINE=InnoDB",
                             "CREATE INDEX ix_px ON c (p_id, x)"});
            RunMy(targetDb, {parent,
                             std::string("CREATE TABLE c (id int PRIMARY KEY, p_id int, x int, ") +
                                 (own ? "" : "KEY fk_c (p_id), ") +
                                 "CONSTRAINT fk_c FOREIGN KEY (p_id) REFERENCES p (id)) ENGINE=InnoDB",
                             "INSERT INTO p VALUES (1), (2)", "INSERT INTO c VALUES (1, 1, 5), (2, 2, 6)"});
            ASSERT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(index_name ORDER BY index_name) FROM "
                                                                 "information_schema.statistics WHERE table_schema = "
                                                                 "database() AND table_name = 'c'"),
                      "fk_c,PRIMARY");
            MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
            run.exec.RehearseOnDurableCopies = durable;
            const std::string script = run.Compare();
            EXPECT_NE(script.find("DROP INDEX IF EXISTS `fk_c` ON `c`"), std::string::npos) << script;
            run.errors.clear();
            run.RoundTrip();
            EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
            EXPECT_EQ(run.log.find("put back"), std::string::npos) << run.log;
            EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(DISTINCT index_name ORDER BY "
                                                                 "index_name) FROM information_schema.statistics WHERE "
                                                                 "table_schema = database() AND table_name = 'c'"),
                      "ix_px,PRIMARY");
        }
}

// A stored generated column made plain keeps its values (MODIFY, which MariaDB
// takes of a stored column); the rows are as they were, and no warning says
// otherwise.
TEST(MariaDBProvenScript, AStoredColumnMadePlainKeepsItsValues) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mystm"), targetDb = s.CreateDatabase("mystt");
    RunMy(masterDb, {"CREATE TABLE g (id int PRIMARY KEY, a int, twice int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE g (id int PRIMARY KEY, a int, twice int GENERATED ALWAYS AS (a * 2) STORED) ENGINE=InnoDB",
                     "INSERT INTO g (id, a) VALUES (1, 5), (2, 6), (3, NULL)"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(script.find("MODIFY COLUMN `twice`"), std::string::npos) << script;
    EXPECT_EQ(live::Messages(run.cmp.MsgManager).find("not kept"), std::string::npos) << live::Messages(run.cmp.MsgManager);
    run.errors.clear();
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(concat(id, ':', coalesce(twice, 'NULL')) "
                                                         "ORDER BY id) FROM g"),
              "1:10,2:12,3:NULL");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT is_generated FROM information_schema.columns WHERE "
                                                         "table_schema = database() AND column_name = 'twice'"),
              "NEVER");
}

// A database named by a keyword is used by its quoted name: a script written for a
// target read from its dump (which names it `order`) starts with USE `order`, which
// the server takes and the script's own reading reads back as order.
TEST(MariaDBProvenScript, ADatabaseNamedOrderIsUsedByItsQuotedName) {
    test::SqlServer& s = test::MariaDBServer();
    {
        auto admin = test::Connect(s.AdminConnectionString(""));
        admin->Execute("CREATE DATABASE `order` CHARACTER SET utf8mb4");
        admin->Execute("GRANT ALL ON `order`.* TO 'qxtest'@'%'");
    }
    const std::string masterDb = s.CreateDatabase("myordm");
    RunMy(masterDb, {"CREATE TABLE bill (id int PRIMARY KEY, code varchar(20), qty int) ENGINE=InnoDB"});
    RunMy("order", {"CREATE TABLE bill (id int PRIMARY KEY, code varchar(10)) ENGINE=InnoDB",
                    "INSERT INTO bill VALUES (1, 'a')"});
    const std::string dump = live::MariaDBDump("order", "--databases ");
    ASSERT_NE(dump.find("USE `order`;"), std::string::npos) << dump;
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString("order"));
    TMySQLScriptExtract fromDump;
    fromDump.SetScriptFileName("order.sql");
    fromDump.OnLoadScript = [&](TObjectBase*, const std::string&, TStrings& lines, bool& loaded) {
        lines = SplitLines(dump);
        loaded = true;
    };
    fromDump.SetOnErrorMessage([&](TObjectBase*, const std::string& t) { run.errors.push_back(t); });
    run.cmp.SetExtractorTarget(&fromDump);
    const std::string script = run.Compare();
    ASSERT_TRUE(run.errors.empty()) << run.Errors();
    EXPECT_NE(script.find("\nUSE `order`;\n"), std::string::npos) << script;
    // the script as a file, read back by its own executor and run on the server
    TMySQLExec exec;
    exec.SetDBCConnection(&run.tadapter);
    exec.BreakOnError = true;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { run.errors.push_back(t); };
    exec.LoadScript(SplitLines(script));
    ASSERT_FALSE(exec.LoadFailed) << run.Errors();
    EXPECT_EQ(exec.ConnectionOptions->DatabaseName, "order");
    EXPECT_TRUE(exec.ExecuteScript()) << run.Errors();
    EXPECT_EQ(live::Scalar(s.ConnectionString("order"), "SELECT concat(code, ' ', coalesce(qty, 'NULL')) FROM bill"),
              "a NULL");
    EXPECT_EQ(live::Scalar(s.ConnectionString("order"), "SELECT character_maximum_length FROM information_schema.columns "
                                                        "WHERE table_schema = 'order' AND column_name = 'code'"),
              "20");
}

// The last line of defence: a run that fails after the rehearsal proved its
// script (a row written through the executor's own hook before its first
// statement, which the rehearsal could not see) never ends between two
// structures. Here the new row finds its key's row only case-blind: the key,
// taken down for the columns' new collation, cannot come back; the target is
// compared again, is not the master, and what ran is put back by a script of its
// own (rehearsed, then run): keys, collations and rows as they were, with the new
// row. Where what failed is already made (another session made the same index
// first), the target compared again is the master and the run ends well.
TEST(MariaDBProvenScript, ARunThatFailsAfterItsRehearsalEndsAsTheTargetWasOrAsTheMaster) {
    test::SqlServer& s = test::MariaDBServer();
    const auto keyed = [](const char* collation) {
        return std::vector<std::string>{
            std::string("CREATE TABLE p (id int PRIMARY KEY, code varchar(10) COLLATE ") + collation +
                ", UNIQUE KEY uk_p (code)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
            std::string("CREATE TABLE c (id int PRIMARY KEY, code varchar(10) COLLATE ") + collation +
                ", CONSTRAINT fk_c FOREIGN KEY (code) REFERENCES p (code)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"};
    };
    for (const bool durable : {false, true}) {
        SCOPED_TRACE(durable ? "durable copies" : "temporary copies");
        const std::string masterDb = s.CreateDatabase("myfrm"), targetDb = s.CreateDatabase("myfrt");
        RunMy(masterDb, keyed("utf8mb4_bin"));
        RunMy(targetDb, keyed("utf8mb4_general_ci"));
        RunMy(targetDb, {"INSERT INTO p VALUES (1, 'A'), (2, 'B')", "INSERT INTO c VALUES (1, 'A'), (2, 'B')"});
        MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.exec.RehearseOnDurableCopies = durable;
        const std::string script = run.Compare();
        ASSERT_TRUE(run.errors.empty()) << run.Errors();
        ASSERT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
        const std::string before = MyStructure(targetDb);
        // between the rehearsal and the run: a row the key finds only case-blind
        bool written = false;
        run.exec.OnBeforeStatementExecute = [&](TObjectBase*, int) {
            if (written) return;
            written = true;
            RunMy(targetDb, {"INSERT INTO c VALUES (3, 'a')"});
        };
        EXPECT_FALSE(run.exec.ExecuteScript()) << run.log;
        ASSERT_TRUE(written);
        EXPECT_NE(run.log.find("failed after the rehearsal proved the script"), std::string::npos) << run.log;
        EXPECT_NE(run.log.find("the target is as it was before the run, and the run fails"), std::string::npos) << run.log;
        EXPECT_EQ(run.log.find("stay applied"), std::string::npos) << run.log;
        EXPECT_EQ(MyStructure(targetDb), before) << script;
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(code ORDER BY id) FROM c"), "A,B,a");
        EXPECT_EQ(MyScratchDatabases(), "");
    }
    // what failed is made already: the target is the master
    const std::string masterDb = s.CreateDatabase("myfim"), targetDb = s.CreateDatabase("myfit");
    RunMy(masterDb, {"CREATE TABLE t (id int PRIMARY KEY, code varchar(10), qty int, KEY ix_code (code)) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE t (id int PRIMARY KEY, code varchar(10)) ENGINE=InnoDB", "INSERT INTO t VALUES (1, 'a')"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    ASSERT_NE(script.find("CREATE INDEX `ix_code`"), std::string::npos) << script;
    run.exec.OnBeforeStatementExecute = [&](TObjectBase*, int i) {
        if (run.exec.GetStatement(i)->Text().find("CREATE INDEX") != std::string::npos)
            RunMy(targetDb, {"CREATE INDEX ix_code ON t (code)"});
    };
    EXPECT_TRUE(run.exec.ExecuteScript()) << run.log;
    EXPECT_NE(run.log.find("The target compared again is as the master"), std::string::npos) << run.log;
    run.exec.OnBeforeStatementExecute = nullptr;
    run.errors.clear();
    run.Compare();
    EXPECT_EQ(run.Body(), 0);
}
