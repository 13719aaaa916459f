// A live MariaDB 10.11 database read through ODBC by a login that is no
// superuser, its model written as a script that builds a second database, and
// that database read again.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcMySQLDatabaseExtract.h"
#include "LiveDriver.h"
#include "dbcMySQLOptions.h"
#include "dbcSQL_Exec.h"
#include "qxSqlServers.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

std::string MakeDatabase(const std::string& prefix, bool withMaster) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string db = s.CreateDatabase(prefix);
    if (withMaster) {
        auto c = test::Connect(s.ConnectionString(db));
        const std::string script =
            test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/MySQL/mariadb_master.sql");
        size_t from = 0;
        for (size_t at; (at = script.find(";\n", from)) != std::string::npos; from = at + 2)
            c->Execute(script.substr(from, at - from));
    }
    return db;
}

struct Extracted {
    TADOConnection connection;
    TDBCConnectionADO adapter;
    TCustomDBStructure structure;
    TMySQLDBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;
    explicit Extracted(const std::string& db, bool caseSensitive = true) {
        connection.ConnectionString = test::MariaDBServer().ConnectionString(db);
        adapter.SetConnection(&connection);
        adapter.SetDatabaseType(dbMySQL);
        structure.Objs = std::make_unique<TObjs>();
        MySQLOptions(structure.Objs->ServerOptions).MySQLCompareOptions->CaseSensitiveIdentifiers = caseSensitive;
        extract.SetDBStructure(&structure);
        extract.SetDBCConnection(&adapter);
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }
    bool Run() { return ok = extract.ExtractDatabase(); }
    TObjs& Objs() { return *static_cast<TObjs*>(structure.Objs.get()); }
};

}  // namespace

TEST(MySQLLive, ExtractsEveryTableAndViewOfMariaDB) {
    Extracted e(MakeDatabase("master", true));
    ASSERT_TRUE(e.Run()) << (e.errors.empty() ? "" : e.errors[0]);
    EXPECT_TRUE(e.errors.empty()) << e.errors[0];
    TObjs& o = e.Objs();
    // a name with a blank, a table with rows (AUTO_INCREMENT=n), a MERGE view
    TTblData* all = o.GetTable("all types");
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(FindField(all->Columns, "bt")->FieldType, iftBit);
    EXPECT_NE(FindField(all->Columns, "Mixed Case"), nullptr);
    EXPECT_NE(o.GetTable("parent"), nullptr);
    ASSERT_NE(o.GetView("v_merge"), nullptr);
    EXPECT_EQ(o.GetView("v_merge")->Algorithm, "MERGE");
    EXPECT_EQ(o.GetTable("seq1"), nullptr);  // left out with a warning
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0);
    EXPECT_FALSE(e.extract.MsgManager.Messages().empty());
}

TEST(MySQLLive, CaseInsensitiveKeysAndAStopAreReported) {
    const std::string db = MakeDatabase("keys", true);
    Extracted up(db, false);
    ASSERT_TRUE(up.Run()) << (up.errors.empty() ? "" : up.errors[0]);
    EXPECT_NE(up.Objs().GetTable("ALL TYPES"), nullptr);
    Extracted stopped(db);
    stopped.extract.OnProgressUpdate = [](TObjectBase*, int v, int) {
        if (v == 1) TerminateRunning = true;
    };
    EXPECT_FALSE(stopped.Run());
    TerminateRunning = false;
    ASSERT_FALSE(stopped.errors.empty());
    EXPECT_EQ(stopped.errors.back(), "Extraction stopped.");
}

// The model's CREATE texts build a second database that reads back alike.
TEST(MySQLLive, TheModelsScriptBuildsADatabaseThatReadsBackAlike) {
    Extracted master(MakeDatabase("src", true));
    ASSERT_TRUE(master.Run());
    const std::string targetDb = MakeDatabase("dst", false);
    TADOConnection conn;
    conn.ConnectionString = test::MariaDBServer().ConnectionString(targetDb);
    TDBCConnectionADO adapter;
    adapter.SetConnection(&conn);
    TSQLExec exec;
    exec.DatabaseType = dbMySQL;
    exec.BreakOnError = true;
    exec.SetConnection(&adapter);
    std::string failed;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { failed += t + "\n"; };
    for (const char* t : {"parent", "all types", "mem"})
        exec.Add(master.Objs().GetTable(t)->CreateDef(), stStatement, t, dboTable, odbCreate);
    for (const auto& e : master.Objs().Views)
        exec.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), dboView, odbCreate);
    ASSERT_TRUE(exec.ExecuteScript()) << failed;
    Extracted target(targetDb);
    ASSERT_TRUE(target.Run());
    for (const auto& e : master.Objs().Tables) {
        TTblData* twin = target.Objs().GetTable(e.key);
        ASSERT_NE(twin, nullptr) << e.key;
        EXPECT_EQ(twin->CreateDef(), e.obj->CreateDef());
    }
    for (const auto& e : master.Objs().Views) {
        TViwData* twin = target.Objs().GetView(e.key);
        ASSERT_NE(twin, nullptr) << e.key;
        EXPECT_EQ(twin->Algorithm, static_cast<TViwData*>(e.obj.get())->Algorithm);
    }
}

// The comparer's own road: a changed copy holding rows is brought to the
// master by the script the driver writes; nothing differs after, rows stay.
TEST(MySQLLive, TheDriversScriptTurnsAChangedCopyIntoTheMaster) {
    const std::string masterDb = MakeDatabase("rtm", true);
    const std::string targetDb = MakeDatabase("rtt", true);
    test::SqlServer& s = test::MariaDBServer();
    {
        auto c = test::Connect(s.ConnectionString(targetDb));
        for (const char* sql : {
                 "ALTER TABLE parent ADD COLUMN extra int DEFAULT 7",
                 "ALTER TABLE parent COMMENT='旧'",
                 "ALTER TABLE `all types` DROP COLUMN tm, DROP INDEX ix_vc, DROP FOREIGN KEY fk_parent",
                 "ALTER TABLE parent DROP INDEX uk_code, ADD INDEX ix_code (code)",
                 "CREATE TABLE eng (a int) ENGINE=MyISAM",
                 "ALTER TABLE `all types` MODIFY ch char(5) DEFAULT 'z'",
                 "ALTER TABLE `all types` MODIFY en enum('a','b''c') DEFAULT 'a'",
                 "CREATE TABLE old_one (a int PRIMARY KEY) ENGINE=InnoDB",
                 "INSERT INTO old_one VALUES (1)",
                 "DROP VIEW v_temp",
                 "CREATE OR REPLACE VIEW v_plain AS SELECT p.id FROM parent p",
                 "DROP TABLE mem",
                 "CREATE TABLE mem (a int) ENGINE=InnoDB",
                 "INSERT INTO parent(code) VALUES ('B')",
             })
            c->Execute(sql);
    }
    live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM parent"), "2");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM `all types`"), "3");
    EXPECT_EQ(run.Target().GetTable("old_one"), nullptr);
    EXPECT_NE(run.Target().GetView("v_temp"), nullptr);
}

// A column a view uses is widened, texts of every class (ASCII, doubled
// quotes, Chinese; 4-byte characters in rows, as MariaDB keeps defaults and
// comments in 3-byte UTF-8) and a bit default come over, a generated column
// stays generated, and a column only the target has is dropped with a
// warning naming it and its rows; the rows stay.
TEST(MySQLLive, WideningAViewsColumnTextsOfEveryClassAndABitDefaultConverge) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = MakeDatabase("wm", false), targetDb = MakeDatabase("wt", false);
    live::RunMy(masterDb, {"CREATE TABLE a (id int PRIMARY KEY, x varchar(20) COLLATE utf8mb4_unicode_ci, "
                      "note varchar(40) DEFAULT '默认''值 END' COMMENT '注释 ''引号''', "
                      "flags bit(3) DEFAULT b'101', twice int GENERATED ALWAYS AS (id * 2) VIRTUAL) "
                      "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                      "CREATE VIEW va AS SELECT id, x FROM a"});
    live::RunMy(targetDb, {"CREATE TABLE a (id int PRIMARY KEY, x varchar(10) COLLATE utf8mb4_unicode_ci, "
                      "note varchar(40) DEFAULT 'old', flags bit(3), twice int GENERATED ALWAYS AS (id * 2) VIRTUAL, "
                      "old_col int) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4",
                      "CREATE VIEW va AS SELECT id, x FROM a",
                      "INSERT INTO a (id, x, old_col) VALUES (1, 'abc', 5), (2, '中文😀', 6)"});
    live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_TRUE(run.errors.empty()) << run.Errors();
    for (const std::string& where : {script, run.log})
        EXPECT_NE(where.find("column a.old_col is dropped with its data (2 rows)"), std::string::npos) << where;
    TTblData* m = run.Master().GetTable("a");
    ASSERT_NE(m, nullptr);
    for (const char* c : {"note", "x", "twice", "flags"}) ASSERT_NE(FindField(m->Columns, c), nullptr) << c;
    EXPECT_EQ(FindField(m->Columns, "note")->GetDefValue(), "'默认''值 END'");
    EXPECT_EQ(FindField(m->Columns, "x")->Collation, "utf8mb4_unicode_ci");
    EXPECT_FALSE(FindField(m->Columns, "twice")->GenerationExpr.empty());
    run.errors.clear();
    run.RoundTrip();
    const std::string cs = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(cs, "SELECT count(*) FROM va"), "2");
    EXPECT_EQ(live::Scalar(cs, "SELECT x FROM a WHERE id = 2"), "中文😀");
    EXPECT_EQ(live::Scalar(cs, "SELECT column_default FROM information_schema.columns WHERE table_schema = "
                               "database() AND column_name = 'note'"),
              "'默认''值 END'");
    EXPECT_EQ(live::Scalar(cs, "SELECT column_default FROM information_schema.columns WHERE table_schema = "
                               "database() AND column_name = 'flags'"),
              "b'101'");
}

// MariaDB cannot undo DDL: after a failure the log names the statements that
// ran and stay.
TEST(MySQLLive, AFailedScriptLogsTheStatementsThatStayApplied) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string db = MakeDatabase("fail", false);
    TADOConnection conn;
    conn.ConnectionString = s.ConnectionString(db);
    TDBCConnectionADO adapter;
    adapter.SetConnection(&conn);
    adapter.SetDatabaseType(dbMySQL);
    TSQLExec exec;
    exec.DatabaseType = dbMySQL;
    exec.BreakOnError = true;
    exec.SetConnection(&adapter);
    std::string log;
    exec.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log += t + "\n"; };
    exec.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    exec.Add("CREATE TABLE t1 (a int)", stStatement, "t1", dboTable, odbCreate);
    exec.Add("CREATE TABLE t2 (a int)", stStatement, "t2", dboTable, odbCreate);
    exec.Add("ALTER TABLE no_such ADD b int", stStatement, "no_such", dboTable, odbAlter);
    exec.Add("CREATE TABLE t3 (a int)", stStatement, "t3", dboTable, odbCreate);
    EXPECT_FALSE(exec.ExecuteScript());
    EXPECT_NE(log.find("2 of 3 statements run stay applied"), std::string::npos) << log;
    EXPECT_NE(log.find("applied >: CREATE TABLE t1 (a int)"), std::string::npos) << log;
    EXPECT_NE(log.find("applied >: CREATE TABLE t2 (a int)"), std::string::npos) << log;
    EXPECT_EQ(log.find("applied >: ALTER TABLE no_such"), std::string::npos) << log;
}

// MariaDB names the index of an unnamed foreign key after its column, and an
// unnamed check CONSTRAINT_1, in each table: two tables with a key on cust_id
// hold two indexes and two checks of one name, each its own table's, read live
// and from a mysqldump alike and made on a target.
TEST(MySQLLive, IndexesOfOneNameOnTwoTablesAreEachTheirTablesOwn) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = MakeDatabase("ixm", false), targetDb = MakeDatabase("ixt", false);
    live::RunMy(masterDb, {"CREATE TABLE customer (id int PRIMARY KEY) ENGINE=InnoDB",
                      "CREATE TABLE orders (id int PRIMARY KEY, cust_id int, FOREIGN KEY (cust_id) REFERENCES "
                      "customer (id), CHECK (id > 0)) ENGINE=InnoDB",
                      "CREATE TABLE invoices (id int PRIMARY KEY, cust_id int, FOREIGN KEY (cust_id) REFERENCES "
                      "customer (id), CHECK (id > 1)) ENGINE=InnoDB"});
    Extracted e(masterDb);
    ASSERT_TRUE(e.Run()) << (e.errors.empty() ? "" : e.errors[0]);
    EXPECT_TRUE(e.errors.empty()) << e.errors[0];
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0) << live::Messages(e.extract.MsgManager);
    live::ReadScript<TMySQLParser> dump(dbMySQL, live::MariaDBDump(masterDb));
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << live::Messages(dump.parser.MsgManager);
    for (TObjs* o : {&e.Objs(), &dump.objs}) {
        EXPECT_EQ(o->Tables.Count(), 3);
        for (const char* t : {"orders", "invoices"}) {
            TIdxData* x = o->GetIndex(std::string(t) + ".cust_id");
            ASSERT_NE(x, nullptr) << t;
            EXPECT_EQ(x->TableName, t);
            EXPECT_NE(o->GetConstraint(std::string(t) + ".CONSTRAINT_1"), nullptr) << t;
        }
    }
    live::ExpectSameModel(e.Objs(), dump.objs);
    live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_NE(run.Target().GetIndex("invoices.cust_id"), nullptr);
}

// A default drawn from a sequence names it without the database's name: two
// databases of one structure read alike, and a table made on the target draws
// its numbers from the target's own sequence, never from the master's. A
// sequence of another database is kept as named and warned about.
TEST(MySQLLive, ASequenceDefaultDrawsFromTheTargetsOwnSequence) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = MakeDatabase("seqm", false), targetDb = MakeDatabase("seqt", false);
    const std::string otherDb = MakeDatabase("seqo", false);
    live::RunMy(otherDb, {"CREATE SEQUENCE far_seq"});
    live::RunMy(masterDb, {"CREATE SEQUENCE bill_no_seq START WITH 1050",
                      "CREATE TABLE bill (id int PRIMARY KEY, no bigint DEFAULT NEXT VALUE FOR bill_no_seq) "
                      "ENGINE=InnoDB",
                      "CREATE TABLE bill2 (id int PRIMARY KEY, no bigint DEFAULT NEXT VALUE FOR bill_no_seq) "
                      "ENGINE=InnoDB",
                      "INSERT INTO bill (id) VALUES (1)"});
    live::RunMy(targetDb, {"CREATE SEQUENCE bill_no_seq START WITH 7000",
                      "CREATE TABLE bill (id int PRIMARY KEY, no bigint DEFAULT NEXT VALUE FOR bill_no_seq) "
                      "ENGINE=InnoDB"});
    {
        Extracted m(masterDb);
        ASSERT_TRUE(m.Run());
        const std::string def = FindField(m.Objs().GetTable("bill")->Columns, "no")->GetDefValue();
        EXPECT_EQ(def.find(masterDb), std::string::npos) << def;
        EXPECT_NE(def.find("bill_no_seq"), std::string::npos) << def;
        // a mysqldump names the database too, and reads alike
        live::ReadScript<TMySQLParser> dump(dbMySQL, live::MariaDBDump(masterDb));
        EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << live::Messages(dump.parser.MsgManager);
        live::ExpectSameModel(m.Objs(), dump.objs);
    }
    live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();  // bill is alike on both sides; bill2 is made
    const std::string master = s.ConnectionString(masterDb), target = s.ConnectionString(targetDb);
    live::RunMy(targetDb, {"INSERT INTO bill2 (id) VALUES (1)"});
    EXPECT_EQ(live::Scalar(target, "SELECT no FROM bill2"), "7000");
    EXPECT_EQ(live::Scalar(master, "SELECT NEXT VALUE FOR bill_no_seq"), "1051");
    // a sequence of another database
    live::RunMy(masterDb, {"CREATE TABLE far (id int PRIMARY KEY, no bigint DEFAULT NEXT VALUE FOR " + otherDb +
                      ".far_seq) ENGINE=InnoDB"});
    Extracted m(masterDb);
    ASSERT_TRUE(m.Run());
    const std::string def = FindField(m.Objs().GetTable("far")->Columns, "no")->GetDefValue();
    EXPECT_NE(def.find(otherDb), std::string::npos) << def;
    // said alike of the live database and of its dump, and of no foreign key (its database is part of it)
    live::RunMy(otherDb, {"CREATE TABLE codes (id int PRIMARY KEY) ENGINE=InnoDB"});
    live::RunMy(masterDb, {"CREATE TABLE coded (id int PRIMARY KEY, c int, FOREIGN KEY (c) REFERENCES " + otherDb +
                      ".codes (id)) ENGINE=InnoDB"});
    Extracted again(masterDb);
    ASSERT_TRUE(again.Run());
    live::ReadScript<TMySQLParser> dump(dbMySQL, live::MariaDBDump(masterDb));
    for (const TMsgManager* said : {&again.extract.MsgManager, &dump.parser.MsgManager}) {
        EXPECT_NE(live::Messages(*said).find("Table far refers to database " + otherDb), std::string::npos)
            << live::Messages(*said);
        EXPECT_EQ(live::Messages(*said).find("Table coded refers"), std::string::npos) << live::Messages(*said);
    }
}

// A renamed column is a column added and one dropped: the comparison's
// warnings name the dropped column and its rows before the script is run.
TEST(MySQLLive, ARenamedColumnsLossIsAmongTheComparisonsWarnings) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string masterDb = MakeDatabase("rnm", false), targetDb = MakeDatabase("rnt", false);
    live::RunMy(masterDb, {"CREATE TABLE staff (id int PRIMARY KEY, `月薪` decimal(10,2)) ENGINE=InnoDB"});
    live::RunMy(targetDb, {"CREATE TABLE staff (id int PRIMARY KEY, salary decimal(10,2)) ENGINE=InnoDB",
                      "INSERT INTO staff VALUES (1, 10), (2, 20), (3, 30)"});
    live::DriverRun<TMySQLDBExtract> run(dbMySQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.Compare();
    bool warned = false;
    for (const auto& m : run.cmp.MsgManager.Messages())
        if (m.MsgType == mt_Wrn && m.MsgText.find("staff.salary is dropped with its data (3 rows)") != std::string::npos)
            warned = true;
    EXPECT_TRUE(warned) << live::Messages(run.cmp.MsgManager);
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(`月薪`) FROM staff"), "0");
}

// What the reader does not hold is named in a warning, live and from a
// mysqldump alike, never passed over quietly; MariaDB's own types (uuid,
// inet4, inet6) and an invisible column are read and written as they stand,
// and a view's CHECK OPTION from a dump reads as the live one.
TEST(MySQLLive, TheReaderNamesWhatItLeavesOut) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string db = MakeDatabase("myleft", false), targetDb = MakeDatabase("myleftt", false);
    live::RunMy(db, {"CREATE TABLE p (id int PRIMARY KEY) PARTITION BY HASH (id) PARTITIONS 2",
                "CREATE TABLE sv (id int) WITH SYSTEM VERSIONING",
                "CREATE TABLE inv (id int, h int INVISIBLE)",
                "CREATE TABLE cmp (id int, t text COMPRESSED)",
                "CREATE TABLE ty (id int PRIMARY KEY, u uuid, i4 inet4, i6 inet6 DEFAULT '::1')",
                "CREATE VIEW v AS SELECT id FROM ty WITH CHECK OPTION",
                "CREATE PROCEDURE pr() SELECT 1",
                "CREATE FUNCTION fn() RETURNS int RETURN 1",
                "CREATE TRIGGER tr BEFORE INSERT ON ty FOR EACH ROW SET NEW.id = NEW.id + 1",
                "CREATE EVENT ev ON SCHEDULE EVERY 1 DAY DO SELECT 1"});
    Extracted e(db);
    ASSERT_TRUE(e.Run()) << (e.errors.empty() ? "" : e.errors[0]);
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0) << live::Messages(e.extract.MsgManager);
    live::ReadScript<TMySQLParser> dump(dbMySQL, live::MariaDBDump(db));
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << live::Messages(dump.parser.MsgManager);
    const std::string common[] = {"Trigger tr is left out.", "Compression of column cmp.t is left out.",
                                  "Partitions of table p are not read.", "System versioning of table sv is left out."};
    for (const std::string& w : common) {
        EXPECT_NE(live::Messages(e.extract.MsgManager).find(w), std::string::npos) << w;
        EXPECT_NE(live::Messages(dump.parser.MsgManager).find(w), std::string::npos) << w;
    }
    for (const char* w : {"Procedure pr is left out.", "Function fn is left out.", "Event ev is left out."})
        EXPECT_NE(live::Messages(e.extract.MsgManager).find(w), std::string::npos) << w;
    live::ExpectSameModel(e.Objs(), dump.objs);
    EXPECT_TRUE(FindField(e.Objs().GetTable("inv")->Columns, "h")->Invisible);
    const TFieldList& cols = e.Objs().GetTable("ty")->Columns;
    EXPECT_EQ(FindField(cols, "u")->TypeDef(), "UUID");
    EXPECT_EQ(FindField(cols, "i6")->TypeDef(), "INET6 DEFAULT '::1'");
    // the types and the view are made on a target as they stand
    live::RunMy(targetDb, {"CREATE TABLE keep (a int)"});
    TADOConnection conn;
    conn.ConnectionString = s.ConnectionString(targetDb);
    TDBCConnectionADO adapter;
    adapter.SetConnection(&conn);
    TSQLExec exec;
    exec.DatabaseType = dbMySQL;
    exec.BreakOnError = true;
    exec.SetConnection(&adapter);
    std::string failed;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { failed += t + "\n"; };
    exec.Add(e.Objs().GetTable("ty")->CreateDef(), stStatement, "ty", dboTable, odbCreate);
    exec.Add(e.Objs().GetView("v")->CreateDef(), stStatement, "v", dboView, odbCreate);
    ASSERT_TRUE(exec.ExecuteScript()) << failed;
    Extracted t(targetDb);
    ASSERT_TRUE(t.Run());
    EXPECT_EQ(t.Objs().GetTable("ty")->CreateDef(), e.Objs().GetTable("ty")->CreateDef());
    EXPECT_EQ(t.Objs().GetView("v")->CreateDef(), e.Objs().GetView("v")->CreateDef());
}
