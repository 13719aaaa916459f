// MariaDB cannot undo DDL: a change script the comparer writes must be taken
// whole, or nothing of it is written. Each case runs the whole road on the live
// server: compare, run the script, compare again with nothing left to do, the
// rows kept.
#include <gtest/gtest.h>

#include "LiveDriver.h"
#include "dbcMySQLDatabaseExtract.h"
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
    EXPECT_NE(run.Errors().find("Cannot be done: column note.body is narrowed (TEXT -> VARCHAR(5)) and 1 rows hold "
                                "longer values: the changes of table note are not written."),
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
