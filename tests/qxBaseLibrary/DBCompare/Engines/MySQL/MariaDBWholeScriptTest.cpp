// MariaDB cannot undo DDL: a change script the comparer writes must be taken
// whole, or nothing of it is written. Each case runs the whole road on the live
// server: compare, run the script, compare again with nothing left to do, the
// rows kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "LiveDriver.h"
#include "dbcConnection_ADO.h"
#include "dbcMySQLDatabaseExtract.h"
#include "dbcMySQLRehearsal.h"
#include "dbcRehearsal.h"
#include "dbcSQL_Exec.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;
using live::MyRows;
using live::RunMy;

namespace {

using MyRun = live::DriverRun<TMySQLDBExtract>;

std::string Column(const std::string& db, const std::string& table, const std::string& column, const char* what) {
    return live::Scalar(test::MariaDBServer().ConnectionString(db),
                        std::string("SELECT ") + what + " FROM information_schema.columns WHERE table_schema = "
                        "database() AND table_name = '" + table + "' AND column_name = '" + column + "'");
}

bool Warned(const TMsgManager& m, const std::string& text) {
    for (const auto& e : m.Messages())
        if (e.MsgType == mt_Wrn && e.MsgText.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

// Views are made after the views they read, whatever their names: a new view
// on a new view, a changed view on a changed one, and a view that reads a view
// made again, which goes down with it and comes back in the same script.
TEST(MariaDBWholeScript, ViewsAreMadeAfterTheViewsTheyRead) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myvm"), targetDb = s.CreateDatabase("myvt");
    for (const std::string& db : {masterDb, targetDb})
        RunMy(db, {"CREATE TABLE goods (id int PRIMARY KEY, name varchar(20), price decimal(10,2)) ENGINE=InnoDB",
                   "INSERT INTO goods VALUES (1, 'a', 2.5), (2, 'b', 4)"});
    RunMy(masterDb, {"CREATE VIEW z_base AS SELECT id, name, price FROM goods",
                     "CREATE VIEW y_mid AS SELECT id, price FROM z_base WHERE price > 1",
                     "CREATE VIEW x_top AS SELECT count(*) AS n, sum(price) AS total FROM y_mid",
                     "CREATE VIEW a_reader AS SELECT name FROM z_base",
                     "CREATE VIEW b_new AS SELECT n FROM x_top"});
    RunMy(targetDb, {"CREATE VIEW z_base AS SELECT id, name FROM goods",
                     "CREATE VIEW y_mid AS SELECT id FROM z_base",
                     "CREATE VIEW a_reader AS SELECT name FROM z_base"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string t = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(t, "SELECT concat(n, ' ', total) FROM x_top"), "2 6.50");
    EXPECT_EQ(live::Scalar(t, "SELECT n FROM b_new"), "2");
    EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM a_reader"), "2");
    EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM information_schema.views WHERE table_schema = database()"), "5");
}

// A table the master lacks is dropped whole, its AUTO_INCREMENT key, its
// indexes and the foreign keys on and to it with it, and the comparison warns
// of its rows as it does of a dropped column's.
TEST(MariaDBWholeScript, ADroppedTableGoesWholeWithAWarningOfItsRows) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mydm"), targetDb = s.CreateDatabase("mydt");
    RunMy(masterDb, {"CREATE TABLE keep (id int PRIMARY KEY) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE keep (id int PRIMARY KEY) ENGINE=InnoDB",
                     "CREATE TABLE old_bill (id int AUTO_INCREMENT PRIMARY KEY, note varchar(10), KEY ix_note (note)) "
                     "ENGINE=InnoDB",
                     "CREATE TABLE old_line (id int PRIMARY KEY, bill_id int, CONSTRAINT fk_line_bill FOREIGN KEY "
                     "(bill_id) REFERENCES old_bill (id)) ENGINE=InnoDB",
                     "CREATE TABLE a_ref (id int PRIMARY KEY, line_id int, CONSTRAINT fk_ref_line FOREIGN KEY "
                     "(line_id) REFERENCES old_line (id)) ENGINE=InnoDB",
                     "INSERT INTO old_bill (note) VALUES ('a'), ('b')", "INSERT INTO old_line VALUES (1, 1)"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    for (const char* w : {"table old_bill is dropped with its data (2 rows)",
                          "table old_line is dropped with its data (1 rows)",
                          "table a_ref is dropped with its data (0 rows)"}) {
        EXPECT_TRUE(Warned(run.cmp.MsgManager, w)) << w << "\n" << live::Messages(run.cmp.MsgManager);
        EXPECT_NE(run.log.find(w), std::string::npos) << w;
        EXPECT_NE(script.find(w), std::string::npos) << script;
    }
    EXPECT_EQ(script.find("DROP PRIMARY KEY"), std::string::npos) << script;
    EXPECT_EQ(script.find("DROP INDEX"), std::string::npos) << script;
    run.errors.clear();
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb),
                           "SELECT group_concat(table_name) FROM information_schema.tables WHERE table_schema = "
                           "database()"),
              "keep");
}

// A column's collation is its real one, not what SHOW CREATE TABLE prints
// (only where it differs from the table's default): a column whose table's
// default differs is told apart, a changed table default alone writes no
// column change, and a column whose type changes keeps the master's collation
// whatever the table's default is.
TEST(MariaDBWholeScript, ColumnCollationsAreTheRealOnesAndTableDefaultsAreWritten) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mycolm"), targetDb = s.CreateDatabase("mycolt");
    RunMy(masterDb, {"CREATE TABLE a (id int PRIMARY KEY, x varchar(20) COLLATE utf8mb4_bin, y varchar(20), "
                     "z varchar(10)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
                     "CREATE TABLE b (id int PRIMARY KEY, c varchar(20) COLLATE utf8mb4_bin) ENGINE=InnoDB "
                     "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci"});
    RunMy(targetDb, {"CREATE TABLE a (id int PRIMARY KEY, x varchar(20), y varchar(20), z varchar(5)) ENGINE=InnoDB "
                     "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin",
                     "CREATE TABLE b (id int PRIMARY KEY, c varchar(20)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
                     "COLLATE=utf8mb4_bin",
                     "INSERT INTO a VALUES (1, 'a', 'B', 'x'), (2, 'A', 'b', NULL)", "INSERT INTO b VALUES (1, 'q')"});
    const std::string rows = MyRows(targetDb, "a", "id, x, y, z");
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_EQ(script.find("MODIFY COLUMN `c`"), std::string::npos) << script;
    EXPECT_EQ(script.find("MODIFY COLUMN `x`"), std::string::npos) << script;
    run.RoundTrip();
    for (const auto& [table, column, collation] :
         {std::tuple{"a", "x", "utf8mb4_bin"}, std::tuple{"a", "y", "utf8mb4_unicode_ci"},
          std::tuple{"a", "z", "utf8mb4_unicode_ci"}, std::tuple{"b", "c", "utf8mb4_bin"}})
        EXPECT_EQ(Column(targetDb, table, column, "collation_name"), collation) << table << "." << column;
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(table_collation ORDER BY table_name) "
                                                         "FROM information_schema.tables WHERE table_schema = database()"),
              "utf8mb4_unicode_ci,utf8mb4_unicode_ci");
    EXPECT_EQ(MyRows(targetDb, "a", "id, x, y, z"), rows);
}

// A type change on the columns a foreign key joins (int to bigint on both
// ends): the key goes before and comes back after, the rows stay.
TEST(MariaDBWholeScript, ATypeChangeUnderAForeignKeyTakesTheKeyDownAndBack) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myfkm"), targetDb = s.CreateDatabase("myfkt");
    for (const auto& [db, type] : {std::pair{masterDb, "bigint"}, std::pair{targetDb, "int"}})
        RunMy(db, {std::string("CREATE TABLE bill (id ") + type + " AUTO_INCREMENT PRIMARY KEY, no varchar(10)) "
                                                                   "ENGINE=InnoDB",
                   std::string("CREATE TABLE line (id int PRIMARY KEY, bill_id ") + type +
                       " NOT NULL, qty int, CONSTRAINT fk_line_bill FOREIGN KEY (bill_id) REFERENCES bill (id) ON "
                       "DELETE CASCADE) ENGINE=InnoDB"});
    RunMy(targetDb, {"INSERT INTO bill (no) VALUES ('a'), ('b')", "INSERT INTO line VALUES (1, 1, 5), (2, 2, 6)"});
    const std::string rows = MyRows(targetDb, "line", "id, bill_id, qty");
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_EQ(Column(targetDb, "line", "bill_id", "data_type"), "bigint");
    EXPECT_EQ(Column(targetDb, "bill", "id", "data_type"), "bigint");
    EXPECT_EQ(MyRows(targetDb, "line", "id, bill_id, qty"), rows);
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb),
                           "SELECT concat(constraint_name, ' ', delete_rule) FROM "
                           "information_schema.referential_constraints WHERE constraint_schema = database()"),
              "fk_line_bill CASCADE");
}

// A text narrowed to a bounded one warns, as a shorter varchar does; where
// rows hold longer values the server would stop the script at that column, so
// the comparison says so and writes nothing.
TEST(MariaDBWholeScript, ATextNarrowedToAVarcharWarnsAndLongerValuesAreAnError) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mytnm"), targetDb = s.CreateDatabase("mytnt");
    RunMy(masterDb, {"CREATE TABLE note (id int PRIMARY KEY, body varchar(5), tag varchar(300)) ENGINE=InnoDB",
                     "CREATE TABLE other (id int PRIMARY KEY, n int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE note (id int PRIMARY KEY, body text, tag tinytext) ENGINE=InnoDB",
                     "CREATE TABLE other (id int PRIMARY KEY) ENGINE=InnoDB",
                     "INSERT INTO note VALUES (1, 'abc', 'x'), (2, '长文本超过五个字', 'y')"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(run.Errors().find("Cannot be done: column note.body is narrowed (TEXT -> VARCHAR(5)) and rows hold longer "
                                "values: table note, column body, 1 rows (body = '长文本超过五个字' at id = 2): the changes "
                                "of table note are not written."),
              std::string::npos)
        << run.Errors();
    EXPECT_EQ(run.Body(), 0) << script;
    RunMy(targetDb, {"UPDATE note SET body = '短' WHERE id = 2"});
    run.errors.clear();
    run.Compare();
    EXPECT_TRUE(Warned(run.cmp.MsgManager, "column note.body is narrowed (TEXT -> VARCHAR(5)): values may be "
                                           "rounded or cut"))
        << live::Messages(run.cmp.MsgManager);
    EXPECT_FALSE(Warned(run.cmp.MsgManager, "note.tag")) << live::Messages(run.cmp.MsgManager);  // widened
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(body ORDER BY id) FROM note"), "abc,短");
}

// A date keeps no time of day: a DATETIME made a DATE warns as a narrowed
// column does. An unsigned integer made a signed one whose rows hold values out
// of its range is named with its whole type.
TEST(MariaDBWholeScript, ANarrowedDateWarnsAndAnUnsignedIntegerIsNamedSo) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myndm"), targetDb = s.CreateDatabase("myndt");
    RunMy(masterDb, {"CREATE TABLE stay (id int PRIMARY KEY, d date) ENGINE=InnoDB",
                     "CREATE TABLE counter (id int PRIMARY KEY, u int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE stay (id int PRIMARY KEY, d datetime) ENGINE=InnoDB",
                     "CREATE TABLE counter (id int PRIMARY KEY, u int unsigned) ENGINE=InnoDB",
                     "INSERT INTO stay VALUES (1, '2024-05-01 14:30:00')", "INSERT INTO counter VALUES (1, 4000000000)"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.Compare();
    EXPECT_NE(run.Errors().find("Cannot be done: column counter.u is narrowed (INTEGER UNSIGNED -> INTEGER) and rows hold "
                                "values out of its range: table counter, column u, 1 rows (u = 4000000000 at id = 1)"),
              std::string::npos)
        << run.Errors();
    RunMy(targetDb, {"UPDATE counter SET u = 7"});
    run.errors.clear();
    run.Compare();
    EXPECT_TRUE(Warned(run.cmp.MsgManager, "column stay.d is narrowed (DATETIME -> DATE): values may be rounded or cut"))
        << live::Messages(run.cmp.MsgManager);
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT concat(d, ' ', u) FROM stay JOIN counter USING (id)"),
              "2024-05-01 7");
}

// The cases together, both ways: a small warehouse whose two forms differ in
// views on views, collations, types under foreign keys, a generated column, a
// check, a dropped table and columns; each form becomes the other and a second
// compare finds nothing.
TEST(MariaDBWholeScript, AWarehouseConvergesBothWays) {
    const std::vector<std::string> first = {
        "CREATE TABLE category (id int PRIMARY KEY, name varchar(40) NOT NULL, parent_id int, CONSTRAINT fk_cat_parent "
        "FOREIGN KEY (parent_id) REFERENCES category (id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
        "COLLATE=utf8mb4_unicode_ci",
        "CREATE TABLE goods (id bigint AUTO_INCREMENT PRIMARY KEY, code varchar(20) COLLATE utf8mb4_bin NOT NULL, "
        "name varchar(60), price decimal(12,2) DEFAULT 0, cat_id int, note varchar(200), twice decimal(13,2) "
        "GENERATED ALWAYS AS (price * 2) VIRTUAL, UNIQUE KEY uk_code (code), KEY ix_name (name), CONSTRAINT "
        "fk_goods_cat FOREIGN KEY (cat_id) REFERENCES category (id), CONSTRAINT ck_price CHECK (price >= 0)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
        "CREATE TABLE stock (id int PRIMARY KEY, goods_id bigint NOT NULL, qty int NOT NULL DEFAULT 0, `库位` "
        "varchar(10), CONSTRAINT fk_stock_goods FOREIGN KEY (goods_id) REFERENCES goods (id) ON DELETE CASCADE) "
        "ENGINE=InnoDB",
        "CREATE TABLE `order` (id int PRIMARY KEY, `select` int, `from date` date) ENGINE=InnoDB",
        "CREATE VIEW z_goods AS SELECT g.id, g.code, g.name, c.name AS cat FROM goods g LEFT JOIN category c ON c.id = "
        "g.cat_id",
        "CREATE VIEW y_stock AS SELECT z.code, z.cat, s.qty FROM z_goods z JOIN stock s ON s.goods_id = z.id",
        "CREATE VIEW a_summary AS SELECT cat, sum(qty) AS total FROM y_stock GROUP BY cat",
        "INSERT INTO category VALUES (1, 'c1', NULL)", "INSERT INTO goods (code, name, price, cat_id) VALUES ('A', 'a', 1.5, 1)",
        "INSERT INTO stock VALUES (1, 1, 5, 'L1')"};
    const std::vector<std::string> second = {
        "CREATE TABLE category (id int PRIMARY KEY, name text, parent_id int) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 "
        "COLLATE=utf8mb4_bin",
        "CREATE TABLE goods (id int AUTO_INCREMENT PRIMARY KEY, code varchar(20) NOT NULL, name varchar(100), price "
        "decimal(10,2), cat_id int, note text, UNIQUE KEY uk_code (code), CONSTRAINT ck_price CHECK (price > -1)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci",
        "CREATE TABLE stock (id int PRIMARY KEY, goods_id int NOT NULL, qty int, extra int, CONSTRAINT fk_stock_goods "
        "FOREIGN KEY (goods_id) REFERENCES goods (id)) ENGINE=InnoDB",
        "CREATE TABLE old_log (id int AUTO_INCREMENT PRIMARY KEY, msg varchar(50), KEY ix_msg (msg)) ENGINE=InnoDB",
        "CREATE TABLE `order` (id int PRIMARY KEY, `select` bigint) ENGINE=InnoDB",
        "CREATE VIEW z_goods AS SELECT g.id, g.code FROM goods g",
        "CREATE VIEW y_stock AS SELECT z.code, s.qty FROM z_goods z JOIN stock s ON s.goods_id = z.id",
        "INSERT INTO category VALUES (1, 'c1', NULL), (2, 'c2', 1)",
        "INSERT INTO goods (code, name, price, cat_id, note) VALUES ('A', 'a', 1.5, 1, 'n'), ('B', 'b', 2, 2, NULL)",
        "INSERT INTO stock VALUES (1, 1, 5, 0), (2, 2, 7, 1)", "INSERT INTO old_log (msg) VALUES ('x')",
        "INSERT INTO `order` VALUES (1, 2)"};
    test::SqlServer& s = test::MariaDBServer();
    for (const bool forth : {true, false}) {
        const std::string masterDb = s.CreateDatabase("mywm"), targetDb = s.CreateDatabase("mywt");
        RunMy(masterDb, forth ? first : second);
        RunMy(targetDb, forth ? second : first);
        const std::string rows = MyRows(targetDb, "goods", "id, code, name");
        MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_EQ(MyRows(targetDb, "goods", "id, code, name"), rows) << forth;
    }
}

namespace {

std::string Structure(const std::string& db) { return live::MyStructure(db); }
std::string ScratchDatabases() { return live::MyScratchDatabases(); }

}  // namespace

// MariaDB cannot undo DDL: the script runs first in a scratch database the
// comparer makes on the target's server and drops, holding one of the target's
// rows for each value a statement converts. A conversion those values refuse
// refuses the comparison, naming the table, the column, the rows that hold the
// value it stopped at and the engine's word, before the target sees the first
// statement (a new table and a column added to another one come before it in
// the script): the target's structure and rows stay as they were. Once the rows
// are repaired the same change is proven and runs.
TEST(MariaDBWholeScript, AConversionTheTargetsRowsRefuseLeavesTheTargetUntouched) {
    struct Shape {
        const char* what;
        std::string column, made;    // the target's column, the master's column made of it
        std::string target, master;  // the column (or columns) of t2 after its id
        std::vector<std::string> rows, repair;
        std::string refused;  // the refusal after "on the target's rows: "
        std::string after;    // a digest of the converted rows once run
    };
    const std::vector<Shape> shapes = {
        {"text to integer", "qty", "qty", "qty varchar(10)", "qty int",
         {"INSERT INTO t2 VALUES (1, '12'), (2, 'twelve'), (3, '7')"},
         {"UPDATE t2 SET qty = '12' WHERE id = 2"},
         "table t2, column qty, 1 rows (qty = 'twelve' at id = 2): Truncated incorrect INTEGER value: 'twelve'", "12,12,7"},
        {"an ENUM losing a value rows hold", "e", "e", "e enum('a','b','c')", "e enum('a','b')",
         {"INSERT INTO t2 VALUES (1, 'a'), (2, 'c'), (3, 'c')"},
         {"UPDATE t2 SET e = 'b' WHERE e = 'c'"},
         "table t2, column e, 2 rows (e = 'c' at id = 2; id = 3): Data truncated for column 'e'", "a,b,b"},
        {"a VARCHAR made an ENUM without a value rows hold", "s", "s", "s varchar(10)", "s enum('x','y')",
         {"INSERT INTO t2 VALUES (1, 'x'), (2, 'zz'), (3, 'y')"},
         {"UPDATE t2 SET s = 'y' WHERE id = 2"},
         "table t2, column s, 1 rows (s = 'zz' at id = 2): Data truncated for column 's'", "x,y,y"},
        {"utf8mb4 narrowed to latin1", "n", "n", "n varchar(20) CHARACTER SET utf8mb4", "n varchar(20) CHARACTER SET latin1",
         {"INSERT INTO t2 VALUES (1, 'Li Lei'), (2, '李雷'), (3, 'Hélène')"},
         {"UPDATE t2 SET n = 'Li' WHERE id = 2"},
         "table t2, column n, 1 rows (n = '李雷' at id = 2): Incorrect string value: '\\xE6\\x9D\\x8E\\xE9\\x9B\\xB7' for column ",
         "Li Lei,Li,Hélène"},
        {"a stored generated TINYINT its values overflow", "a", "g", "a int", "a int, g tinyint GENERATED ALWAYS AS (a * 2) STORED",
         {"INSERT INTO t2 VALUES (1, 5), (2, 1000), (3, 1000)"},
         {"UPDATE t2 SET a = 50 WHERE a = 1000"},
         "table t2, column g, 2 rows (a = 1000 at id = 2; id = 3): Out of range value for column 'g'", "10,100,100"},
    };
    test::SqlServer& s = test::MariaDBServer();
    for (const Shape& k : shapes) {
        SCOPED_TRACE(k.what);
        const std::string masterDb = s.CreateDatabase("myrhm"), targetDb = s.CreateDatabase("myrht");
        RunMy(masterDb, {"CREATE TABLE other (id int PRIMARY KEY, added int) ENGINE=InnoDB",
                         "CREATE TABLE fresh (id int PRIMARY KEY) ENGINE=InnoDB",
                         "CREATE TABLE t2 (id int PRIMARY KEY, " + k.master + ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"});
        RunMy(targetDb, {"CREATE TABLE other (id int PRIMARY KEY) ENGINE=InnoDB", "INSERT INTO other VALUES (1)",
                         "CREATE TABLE t2 (id int PRIMARY KEY, " + k.target + ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4"});
        RunMy(targetDb, k.rows);
        const std::string before = Structure(targetDb), rows = MyRows(targetDb, "t2", "id, " + k.column);
        {
            MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
            const std::string script = run.Compare();
            EXPECT_NE(run.Errors().find("is refused in its rehearsal on the target's rows: " + k.refused),
                      std::string::npos)
                << run.Errors() << "\n" << run.log;
            EXPECT_NE(run.Errors().find("Nothing of the script is written."), std::string::npos) << run.Errors();
            EXPECT_EQ(run.Body(), 0) << script;
            EXPECT_TRUE(run.exec.ExecuteScript());
        }
        EXPECT_EQ(Structure(targetDb), before);
        EXPECT_EQ(MyRows(targetDb, "t2", "id, " + k.column), rows);
        EXPECT_EQ(ScratchDatabases(), "");
        // the rows repaired, the change is proven and made
        RunMy(targetDb, k.repair);
        MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(" + k.made + " ORDER BY id) FROM t2"),
                  k.after);
    }
}

// A login that may not make the scratch database runs no script unproven.
TEST(MariaDBWholeScript, ALoginThatMayNotMakeTheScratchDatabaseRunsNoScriptUnproven) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myplm"), targetDb = s.CreateDatabase("myplt");
    RunMy(masterDb, {"CREATE TABLE note (id int PRIMARY KEY, body varchar(20), added int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE note (id int PRIMARY KEY, body varchar(20)) ENGINE=InnoDB",
                     "INSERT INTO note VALUES (1, '订'), (2, 'x')"});
    const std::string before = Structure(targetDb);
    {
        auto admin = test::Connect(s.AdminConnectionString(""));
        admin->Execute("CREATE USER 'qxplain'@'%' IDENTIFIED BY 'plain-pw'");
        for (const std::string& db : {masterDb, targetDb}) admin->Execute("GRANT ALL ON " + db + ".* TO 'qxplain'@'%'");
    }
    const auto plain = [&](const std::string& db) {
        std::string c = s.ConnectionString(db);
        c.replace(c.find("UID=qxtest;PWD=qxtest-pw;"), 25, "UID=qxplain;PWD=plain-pw;");
        return c;
    };
    MyRun run(dbMySQL, plain(masterDb), plain(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(run.Errors().find("the script cannot be rehearsed, and it is not run unproven: the login may not make the "
                                "scratch database qx_rehearsal_"),
              std::string::npos)
        << run.Errors();
    EXPECT_EQ(run.Body(), 0) << script;
    EXPECT_TRUE(run.exec.ExecuteScript());
    EXPECT_EQ(Structure(targetDb), before);
}

// MariaDB takes an AUTO_INCREMENT column only as the first column of a key: a
// column that becomes one takes the key the master gives it (an index, a
// primary key) in the same statement, and the rows keep their numbers.
TEST(MariaDBWholeScript, AColumnMadeAutoIncrementTakesItsNewKeyInTheSameStatement) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myaim"), targetDb = s.CreateDatabase("myait");
    RunMy(masterDb, {"CREATE TABLE seat (a int NOT NULL AUTO_INCREMENT, n int, KEY k_a (a)) ENGINE=InnoDB",
                     "CREATE TABLE desk (a int NOT NULL AUTO_INCREMENT PRIMARY KEY, n int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE seat (a int NOT NULL, n int) ENGINE=InnoDB",
                     "CREATE TABLE desk (a int NOT NULL, n int) ENGINE=InnoDB", "INSERT INTO seat VALUES (7, 1), (9, 2)",
                     "INSERT INTO desk VALUES (3, 1)"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string t = s.ConnectionString(targetDb);
    RunMy(targetDb, {"INSERT INTO seat (n) VALUES (3)", "INSERT INTO desk (n) VALUES (2)"});
    EXPECT_EQ(live::Scalar(t, "SELECT group_concat(a ORDER BY a) FROM seat"), "7,9,10");
    EXPECT_EQ(live::Scalar(t, "SELECT group_concat(a ORDER BY a) FROM desk"), "3,4");
}

// A scratch database is named for its connection and held by a lock of that
// name while it stands: one whose connection is gone (a comparison killed in
// its rehearsal) is dropped by the next comparison, one of a live connection
// is left to it.
TEST(MariaDBWholeScript, ScratchDatabasesOfGoneConnectionsAreDroppedByTheNextComparison) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mygom"), targetDb = s.CreateDatabase("mygot");
    RunMy(masterDb, {"CREATE TABLE note (id int PRIMARY KEY, added int) ENGINE=InnoDB"});
    RunMy(targetDb, {"CREATE TABLE note (id int PRIMARY KEY) ENGINE=InnoDB"});
    // a comparison that is gone, and one that still runs
    std::string live, gone;
    {
        auto c = test::Connect(s.ConnectionString(""));
        odbc::Query q(*c);
        q.Open("SELECT CONNECTION_ID()");
        gone = "qx_rehearsal_" + q.Value(0).AsString();
        c->Execute("CREATE DATABASE " + gone);
        c->Execute("CREATE TABLE " + gone + ".note (id int)");
        q.Open("SELECT GET_LOCK('" + gone + "', 0)");
        ASSERT_EQ(q.Value(0).AsString(), "1");
    }
    auto running = test::Connect(s.ConnectionString(""));
    {
        odbc::Query q(*running);
        q.Open("SELECT CONNECTION_ID()");
        live = "qx_rehearsal_" + q.Value(0).AsString();
        running->Execute("CREATE DATABASE " + live);
        q.Open("SELECT GET_LOCK('" + live + "', 0)");
        ASSERT_EQ(q.Value(0).AsString(), "1");
    }
    // the gone connection's lock is free once the server has seen it go
    for (int i = 0; i < 500 && live::Scalar(s.ConnectionString(""), "SELECT IS_FREE_LOCK('" + gone + "')") != "1"; ++i)
        usleep(10000);
    ASSERT_EQ(live::Scalar(s.ConnectionString(""), "SELECT IS_FREE_LOCK('" + gone + "')"), "1");
    ASSERT_EQ(ScratchDatabases(), std::min(gone, live) + "," + std::max(gone, live));
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_NE(run.log.find("Dropped the scratch database " + gone + ", which a comparison whose connection is gone left."),
              std::string::npos)
        << run.log;
    EXPECT_EQ(ScratchDatabases(), live);
    // its connection gone too, the next comparison drops it
    running.reset();
    for (int i = 0; i < 500 && live::Scalar(s.ConnectionString(""), "SELECT IS_FREE_LOCK('" + live + "')") != "1"; ++i)
        usleep(10000);
    ASSERT_EQ(live::Scalar(s.ConnectionString(""), "SELECT IS_FREE_LOCK('" + live + "')"), "1");
    RunMy(masterDb, {"ALTER TABLE note ADD more int"});
    run.errors.clear();
    run.RoundTrip();
    EXPECT_EQ(ScratchDatabases(), "");
}

// The rehearsal shares its work among sessions of the target's login where the
// script splits into sets of statements that share no table (tables joined by a
// foreign key are one set): it comes to the verdict the target's connection alone
// comes to, on temporary copies as on durable ones. Two sets hold values their
// conversion refuses: whichever session meets its refusal first, the refusal is
// of the first of them in the script, as on one session, and the target stays as
// it was; the rows repaired, the script is proven on the sessions and runs.
TEST(MariaDBWholeScript, ARehearsalSharedAmongSessionsComesToTheVerdictOfOneSession) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myssm"), targetDb = s.CreateDatabase("mysst");
    std::vector<std::string> master = {
        "CREATE TABLE p (id bigint PRIMARY KEY, code varchar(10)) ENGINE=InnoDB",
        "CREATE TABLE c (id int PRIMARY KEY, p_id bigint, qty int, CONSTRAINT fk_c_p FOREIGN KEY (p_id) REFERENCES p "
        "(id)) ENGINE=InnoDB"};
    std::vector<std::string> target = {
        "CREATE TABLE p (id int PRIMARY KEY, code varchar(10)) ENGINE=InnoDB",
        "CREATE TABLE c (id int PRIMARY KEY, p_id int, qty varchar(10), CONSTRAINT fk_c_p FOREIGN KEY (p_id) "
        "REFERENCES p (id)) ENGINE=InnoDB",
        "INSERT INTO p VALUES (1, 'a'), (2, 'b')", "INSERT INTO c VALUES (1, 1, '3'), (2, 2, '4')"};
    for (int i = 1; i <= 6; ++i) {
        const std::string t = "t" + std::to_string(i);
        master.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, qty int) ENGINE=InnoDB");
        target.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, qty varchar(10)) ENGINE=InnoDB");
        target.push_back("INSERT INTO " + t + " VALUES (1, '1'), (2, " + (i == 3 ? "'twelve'" : i == 5 ? "'five'" : "'2'") + ")");
    }
    RunMy(masterDb, master);
    RunMy(targetDb, target);
    const std::string before = Structure(targetDb);
    std::string alone;
    for (const auto& [durable, sessions] : {std::pair{true, 1}, std::pair{true, 4}, std::pair{false, 1}, std::pair{false, 4}}) {
        SCOPED_TRACE(std::to_string(sessions) + (durable ? " durable" : " temporary"));
        MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.exec.RehearsalSessions = sessions;
        run.exec.RehearseOnDurableCopies = durable;
        const std::string script = run.Compare();
        EXPECT_NE(run.Errors().find("is refused in its rehearsal on the target's rows: table t3, column qty, 1 rows (qty "
                                    "= 'twelve' at id = 2): Truncated incorrect INTEGER value: 'twelve'"),
                  std::string::npos)
            << run.Errors() << "\n" << run.log;
        EXPECT_EQ(run.Body(), 0) << script;
        if (alone.empty()) alone = run.Errors();
        else EXPECT_EQ(run.Errors(), alone);
        EXPECT_EQ(run.log.find(" sessions), dropped.") != std::string::npos, sessions > 1) << run.log;
        // a refusal is the durable copies' to make
        EXPECT_EQ(run.log.find(" is refused on the temporary copies (Truncated incorrect INTEGER value: 'twelve')") !=
                      std::string::npos,
                  !durable)
            << run.log;
        EXPECT_TRUE(run.exec.ExecuteScript());
        EXPECT_EQ(Structure(targetDb), before);
        EXPECT_EQ(ScratchDatabases(), "");
    }
    RunMy(targetDb, {"UPDATE t3 SET qty = '12' WHERE id = 2", "UPDATE t5 SET qty = '5' WHERE id = 2"});
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.exec.RehearsalSessions = 4;
    run.RoundTrip();
    EXPECT_NE(run.log.find("statements on temporary copies"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("on 4 sessions), dropped."), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(qty ORDER BY id) FROM t3"), "1,12");
    EXPECT_EQ(ScratchDatabases(), "");
}

// A session opened beside the target's connection rehearses as that connection
// runs the script: it takes the connection's settings. Here the host's
// connection keeps time ten hours behind the server's: the datetimes of
// midnight on 1 January 1970 are a TIMESTAMP there, and the rehearsal on
// several sessions proves what the run does instead of refusing it as a session
// on the server's time would.
TEST(MariaDBWholeScript, SessionsBesideTheTargetsConnectionTakeItsSettings) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("mysem"), targetDb = s.CreateDatabase("myset");
    ASSERT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT TIMESTAMP('1970-01-01 00:00:00') < FROM_UNIXTIME(1)"), "1");
    std::vector<std::string> master, target;
    for (int i = 1; i <= 4; ++i) {
        const std::string t = "n" + std::to_string(i);
        master.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, at timestamp NULL) ENGINE=InnoDB");
        target.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, at datetime) ENGINE=InnoDB");
        target.push_back("INSERT INTO " + t + " VALUES (1, '1970-01-01 00:00:00'), (2, '2024-05-01 08:00:00')");
    }
    RunMy(masterDb, master);
    RunMy(targetDb, target);
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.tadapter.OnAfterConnect = [](TObjectBase* c) {
        static_cast<TDBCCustomConnection*>(c)->RunSessionStatement("SET SESSION time_zone = '-10:00'", true);
    };
    run.exec.RehearsalSessions = 4;
    run.RoundTrip();
    EXPECT_NE(run.log.find("on 4 sessions), dropped."), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
    for (const std::string t : {"n1", "n2", "n3", "n4"})
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(CONVERT_TZ(at, @@time_zone, '-10:00') "
                                                             "ORDER BY id) FROM " + t),
                  "1970-01-01 00:00:00,2024-05-01 08:00:00")
            << t;
}

// A session that cannot be set as the target's connection is does no work:
// here the host's connection takes a role that a new session of the login does
// not have, so the rehearsal runs on the target's connection alone, and the
// script is proven there.
TEST(MariaDBWholeScript, ARehearsalWhoseSessionsCannotBeSetAsTheTargetsRunsOnItsConnection) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = s.CreateDatabase("myonm"), targetDb = s.CreateDatabase("myont");
    std::vector<std::string> master, target;
    for (int i = 1; i <= 4; ++i) {
        const std::string t = "o" + std::to_string(i);
        master.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, qty int) ENGINE=InnoDB");
        target.push_back("CREATE TABLE " + t + " (id int PRIMARY KEY, qty varchar(10)) ENGINE=InnoDB");
        target.push_back("INSERT INTO " + t + " VALUES (1, '7')");
    }
    RunMy(masterDb, master);
    RunMy(targetDb, target);
    {
        auto admin = test::Connect(s.AdminConnectionString(""));
        admin->Execute("CREATE ROLE qxrehearsal");
        admin->Execute("GRANT qxrehearsal TO 'qxtest'@'%'");
    }
    MyRun run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.tadapter.OnAfterConnect = [](TObjectBase* c) {
        static_cast<TDBCCustomConnection*>(c)->RunSessionStatement("SET ROLE qxrehearsal", true);
    };
    run.exec.RehearsalSessions = 4;
    run.RoundTrip();
    // the host's connection has the role (the comparison leaves it closed)
    ASSERT_TRUE(run.tadapter.Connect());
    const auto role = TScriptRehearsal::RowsOn(run.tadapter, "SELECT CURRENT_ROLE()");
    ASSERT_EQ(role.size(), 1u);
    ASSERT_EQ(role.front(), std::vector<std::string>{"qxrehearsal"});
    EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find(" sessions), dropped."), std::string::npos) << run.log;
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT group_concat(qty) FROM o4"), "7");
}

namespace {

struct Rehearsed {
    bool proven = false;
    std::string error, log;
};

// A script rehearsed on the target as the comparer rehearses the one it writes.
Rehearsed RehearseOn(const std::string& db, const std::vector<std::string>& script, bool durable) {
    TADOConnection conn;
    conn.ConnectionString = test::MariaDBServer().ConnectionString(db);
    TDBCConnectionADO adapter;
    adapter.SetConnection(&conn);
    adapter.SetDatabaseType(dbMySQL);
    TSQLExec exec;
    exec.DatabaseType = dbMySQL;
    exec.SetConnection(&adapter);
    exec.RehearseOnDurableCopies = durable;
    for (const auto& st : script) exec.Add(st, stStatement, "", dboTable, odbAlter);
    Rehearsed r;
    double seconds = 0;
    r.proven = RehearseStatements(exec, "Nothing of the script runs.", [&](const std::string& l) { r.log += l + "\n"; },
                                  r.error, seconds);
    return r;
}

}  // namespace

// The statement of a script the engine itself first refuses, run on the target (from 1; 0: it takes
// the whole script).
size_t EngineRefuses(const std::string& db, const std::vector<std::string>& script) {
    auto c = test::Connect(test::MariaDBServer().ConnectionString(db));
    for (size_t i = 0; i < script.size(); ++i) {
        try {
            c->Execute(script[i]);
        } catch (const std::exception&) {
            return i + 1;
        }
    }
    return 0;
}

// Temporary copies cost MariaDB a tenth of durable ones, but hold no foreign key
// and no view reads them: the rehearsal stands in for the engine there, by the
// rules of its table (MySQLTemporaryRules), each holding a case here. Each script
// is rehearsed both ways on a target of its own and comes to the verdict of the
// durable copies and of the engine itself, which then runs it on that target:
// proven where the engine takes it whole, refused at the statement it refuses.
// What the temporary copies cannot prove goes to the durable ones. The
// rehearsals never touch the target.
TEST(MariaDBWholeScript, TemporaryCopiesComeToTheVerdictOfTheEngine) {
    test::SqlServer& s = test::MariaDBServer();
    const std::vector<std::string> target = {
        "CREATE TABLE p (id int PRIMARY KEY, code varchar(10), UNIQUE KEY uk_code (code)) ENGINE=InnoDB",
        "CREATE TABLE c (id int PRIMARY KEY, p_id int, qty varchar(10), KEY ix_p (p_id), CONSTRAINT fk_c_p FOREIGN KEY "
        "(p_id) REFERENCES p (id)) ENGINE=InnoDB",
        "CREATE TABLE o (id int PRIMARY KEY, p_id int) ENGINE=InnoDB",
        "CREATE TABLE q (id int PRIMARY KEY, p_id int) ENGINE=InnoDB",
        "CREATE TABLE n (id int PRIMARY KEY, p_id int NOT NULL) ENGINE=InnoDB",
        // the engine makes fk_g_q's index itself
        "CREATE TABLE g (id int PRIMARY KEY, q_id int, x int, CONSTRAINT fk_g_q FOREIGN KEY (q_id) REFERENCES q (id)) "
        "ENGINE=InnoDB",
        // codes joined under one collation, and others under another
        "CREATE TABLE kp (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_general_ci, UNIQUE KEY uk_kp (code)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE kc (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_general_ci, CONSTRAINT fk_kc FOREIGN KEY "
        "(code) REFERENCES kp (code)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE bp (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_bin, UNIQUE KEY uk_bp (code)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE bc (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_bin, KEY ix_bc (code)) ENGINE=InnoDB "
        "DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE bn (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_bin, KEY ix_bn (code)) ENGINE=InnoDB "
        "DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE bu (id int PRIMARY KEY, code varchar(10) COLLATE utf8mb4_bin, UNIQUE KEY uk_bu (code)) "
        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
        "CREATE TABLE w (id int PRIMARY KEY, note varchar(20), num int) ENGINE=InnoDB",
        "CREATE VIEW v_c AS SELECT c.id, c.qty, p.code FROM c JOIN p ON p.id = c.p_id",
        "INSERT INTO p VALUES (1, 'a'), (2, 'b')",
        "INSERT INTO c VALUES (1, 1, '3'), (2, 2, 'x')",
        "INSERT INTO o VALUES (1, 1), (2, 9)",
        "INSERT INTO q VALUES (1, 2)",
        "INSERT INTO n VALUES (1, 1)",
        "INSERT INTO g VALUES (1, 1, 5)",
        "INSERT INTO kp VALUES (1, 'A'), (2, 'B')",
        "INSERT INTO kc VALUES (1, 'a'), (2, 'B')",
        "INSERT INTO bp VALUES (1, 'A'), (2, 'B')",
        "INSERT INTO bc VALUES (1, 'a'), (2, 'B'), (3, 'A ')",
        "INSERT INTO bn VALUES (1, 'A '), (2, 'B')",
        "INSERT INTO bu VALUES (1, 'B'), (2, 'b')",
        "INSERT INTO w VALUES (1, 'longer note', 70000), (2, NULL, 5)"};
    const std::string toBin = " MODIFY code varchar(10) COLLATE utf8mb4_bin";
    const std::string toCi = " MODIFY code varchar(10) COLLATE utf8mb4_general_ci";
    const std::string toNoPad = " MODIFY code varchar(10) COLLATE utf8mb4_nopad_bin";
    struct Case {
        const char* name;
        std::vector<std::string> script;
        const char* road;   // "temporary", or why the durable copies rehearse it
        const char* error;  // "": proven; else the refusal holds it
    };
    const std::vector<Case> cases = {
        {"keys down and back",
         {"ALTER TABLE c DROP FOREIGN KEY fk_c_p", "ALTER TABLE p MODIFY id bigint", "ALTER TABLE c MODIFY p_id bigint",
          "ALTER TABLE c ADD CONSTRAINT fk_c_p FOREIGN KEY (p_id) REFERENCES p (id)"},
         "temporary", ""},
        {"keys down and back under a new collation",
         {"ALTER TABLE kc DROP FOREIGN KEY fk_kc", "ALTER TABLE kp" + toBin, "ALTER TABLE kc" + toBin,
          "ALTER TABLE kc ADD CONSTRAINT fk_kc FOREIGN KEY (code) REFERENCES kp (code)"},
         "temporary",
         "statement 4 of the script (ALTER TABLE kc ADD CONSTRAINT fk_kc FOREIGN KEY (code) REFERENCES kp (code)) is "
         "refused in its rehearsal on the target's rows: table kc, column code, 1 rows (code = 'a' at id = 1): Cannot "
         "add or update a child row"},
        {"a key made under a coarser collation",
         {"ALTER TABLE bp" + toCi, "ALTER TABLE bc" + toCi,
          "ALTER TABLE bc ADD CONSTRAINT fk_bc FOREIGN KEY (code) REFERENCES bp (code)"},
         "temporary", ""},
        {"a key made under a collation without padding",
         {"ALTER TABLE bp" + toNoPad, "ALTER TABLE bn" + toNoPad,
          "ALTER TABLE bn ADD CONSTRAINT fk_bn FOREIGN KEY (code) REFERENCES bp (code)"},
         "temporary", "table bn, column code, 1 rows (code = 'A ' at id = 1): Cannot add or update a child row"},
        {"a unique key under a new collation", {"ALTER TABLE bu" + toCi}, "temporary",
         "table bu, column code, 2 rows (code = 'B' at id = 1; id = 2): Duplicate entry 'B' for key 'uk_bu'"},
        {"a column a standing key joins", {"ALTER TABLE p MODIFY id bigint"},
         "changes a column or index foreign key fk_c_p stands on", "fk_c_p"},
        {"a key across types", {"ALTER TABLE q ADD CONSTRAINT fk_q_p FOREIGN KEY (p_id) REFERENCES p (code)"},
         "joins columns of different types", "fk_q_p"},
        {"a key to columns no index serves", {"ALTER TABLE q ADD CONSTRAINT fk_q_o FOREIGN KEY (p_id) REFERENCES o (p_id)"},
         "references columns no index has first", "statement 1"},
        {"SET NULL on a column that holds no NULL",
         {"ALTER TABLE n ADD CONSTRAINT fk_n_p FOREIGN KEY (p_id) REFERENCES p (id) ON DELETE SET NULL"},
         "sets NULL in a column that holds none", "statement 1"},
        {"a key whose rows find no row", {"ALTER TABLE o ADD CONSTRAINT fk_o_p FOREIGN KEY (p_id) REFERENCES p (id)"},
         "temporary",
         "table o, column p_id, 1 rows (p_id = 9 at id = 2): Cannot add or update a child row: a foreign key constraint fails"},
        {"the engine's own index", {"CREATE INDEX ix_g ON g (q_id, x)", "DROP INDEX IF EXISTS fk_g_q ON g"}, "temporary", ""},
        {"the engine's own index dropped after it went", {"CREATE INDEX ix_g ON g (q_id, x)", "DROP INDEX fk_g_q ON g"},
         "statement 2 is refused on the temporary copies", "fk_g_q"},
        {"a key whose own index another replaces",
         {"ALTER TABLE q ADD CONSTRAINT fk_q_p FOREIGN KEY (p_id) REFERENCES p (id)", "CREATE INDEX ix_q ON q (p_id, id)",
          "DROP INDEX fk_q_p ON q"},
         "statement 3 is refused on the temporary copies", "fk_q_p"},
        {"an index a key stands on", {"ALTER TABLE c DROP INDEX ix_p"}, "changes a column or index foreign key fk_c_p",
         "ix_p"},
        {"a referenced table dropped", {"DROP TABLE p"}, "drops a table foreign key fk_c_p references", "foreign key"},
        {"a key that is not there", {"ALTER TABLE c DROP FOREIGN KEY fk_none"}, "drops a foreign key the table does not have",
         "fk_none"},
        {"a key's name another table holds", {"ALTER TABLE q ADD CONSTRAINT fk_c_p FOREIGN KEY (p_id) REFERENCES p (id)"},
         "is unnamed or its name is taken", "statement 1"},
        {"a view over a dropped column", {"ALTER TABLE c DROP COLUMN qty", "CREATE VIEW v_c2 AS SELECT id, qty FROM c"},
         "makes a view the copies do not prove", "qty"},
        {"a view on a view", {"CREATE VIEW v_c3 AS SELECT code, count(*) AS n FROM v_c GROUP BY code"}, "temporary", ""},
        {"a view replaced over a changed table",
         {"ALTER TABLE p ADD label varchar(20)", "CREATE OR REPLACE VIEW v_c AS SELECT c.id, p.label FROM c JOIN p ON p.id = c.p_id"},
         "temporary", ""},
        {"a text widened", {"ALTER TABLE w MODIFY note varchar(40)", "ALTER TABLE w MODIFY num bigint"}, "temporary", ""},
        {"a text narrowed over a value that does not fit", {"ALTER TABLE w MODIFY note varchar(5)"}, "temporary",
         "table w, column note, 1 rows (note = 'longer note' at id = 1): Data too long for column 'note'"},
        {"an integer narrowed over a value out of its range", {"ALTER TABLE w MODIFY num smallint"}, "temporary",
         "table w, column num, 1 rows (num = 70000 at id = 1): Out of range value for column 'num'"},
        {"a column made NOT NULL over a NULL", {"ALTER TABLE w MODIFY note varchar(20) NOT NULL"}, "temporary",
         "table w, column note, 1 rows (note = NULL at id = 2): Invalid use of NULL value"},
        {"a text made a number over a row that refuses", {"ALTER TABLE c MODIFY qty int"},
         "statement 1 is refused on the temporary copies (Truncated incorrect INTEGER value: 'x')",
         "table c, column qty, 1 rows (qty = 'x' at id = 2): Truncated incorrect INTEGER value: 'x'"},
        {"a trigger", {"CREATE TRIGGER c_bi BEFORE INSERT ON c FOR EACH ROW SET NEW.qty = '1'"}, "says TRIGGER", ""},
        {"a routine whose body makes a view",
         {"CREATE DEFINER=CURRENT_USER PROCEDURE pr() CREATE VIEW v_pr AS SELECT id FROM c"}, "statement 1", ""},
        {"views with their definer and security",
         {"CREATE DEFINER=CURRENT_USER SQL SECURITY INVOKER VIEW v_d AS SELECT id FROM p",
          "CREATE ALGORITHM=MERGE DEFINER='qxtest'@'%' VIEW v_e AS SELECT code FROM p"},
         "temporary", ""},
        {"a new table with its key",
         {"CREATE TABLE nt (id int PRIMARY KEY, p_id int, CONSTRAINT fk_nt_p FOREIGN KEY (p_id) REFERENCES p (id)) ENGINE=InnoDB",
          "DROP TABLE nt"},
         "temporary", ""},
        {"a key on a column added empty",
         {"ALTER TABLE o ADD p2 int", "ALTER TABLE o ADD CONSTRAINT fk_o_p2 FOREIGN KEY (p2) REFERENCES p (id)"},
         "temporary", ""},
    };
    // each rule the rehearsal stands in for the engine by is held by a case here
    for (const TTemporaryRule& rule : MySQLTemporaryRules())
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& k) { return k.name == std::string(rule.Case); }))
            << rule.Rule << ": no case " << rule.Case;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string db = s.CreateDatabase("mytmp");
        RunMy(db, target);
        const std::string before = Structure(db) + live::Scalar(s.ConnectionString(db), "SELECT group_concat(qty) FROM c");
        const Rehearsed durable = RehearseOn(db, k.script, true);
        const Rehearsed temporary = RehearseOn(db, k.script, false);
        EXPECT_EQ(temporary.proven, !*k.error) << temporary.error << "\n" << temporary.log;
        EXPECT_NE(temporary.error.find(k.error), std::string::npos) << temporary.error;
        EXPECT_EQ(temporary.error, durable.error);
        EXPECT_EQ(temporary.proven, durable.proven);
        if (std::string(k.road) == "temporary") {
            EXPECT_NE(temporary.log.find("statements on temporary copies"), std::string::npos) << temporary.log;
        } else {
            EXPECT_NE(temporary.log.find("The script is rehearsed on durable copies: "), std::string::npos) << temporary.log;
            EXPECT_NE(temporary.log.find(k.road), std::string::npos) << temporary.log;
        }
        EXPECT_EQ(Structure(db) + live::Scalar(s.ConnectionString(db), "SELECT group_concat(qty) FROM c"), before);
        EXPECT_EQ(ScratchDatabases(), "");
        // the engine's own verdict on the target itself
        const size_t refused = EngineRefuses(db, k.script);
        EXPECT_EQ(refused == 0, temporary.proven) << "the engine refuses statement " << refused;
        if (refused)
            EXPECT_NE(temporary.error.find("statement " + std::to_string(refused) + " of the script"), std::string::npos)
                << temporary.error;
    }
}
