// The ADO road's generic wrapper on live PostgreSQL and MariaDB, the dialect
// executors running saved scripts there, and the table data comparer making a
// target table equal to its master by script and immediately.
#include <gtest/gtest.h>

#include "dbcConnection_ADO.h"
#include "dbcCompObj.h"
#include "dbcDialectExec.h"
#include "dbcMySQLOptions.h"
#include "dbcMySQLSQLExec.h"
#include "dbcPGSQLExec.h"
#include "dbcPGSQLOptions.h"
#include "dbcOLEDBDatabaseExtract.h"
#include "dbcTableDataComparer.h"
#include "qxSqlServers.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Makes the table target equal to the table master on live servers and checks the outcome with
// queries of its own. An Engine holds what differs between the two dialects, a Side is one
// connection with its adapter, and a Fixture builds the tables with known differences and wires
// comparers to them. The round trips either write a change script and run it through the dialect
// executor, or let the comparer change the target at once. The remaining tests use Side or the
// generic TDBCConnection for key pairing, logging in, session statements and reading the
// catalogue.
struct Engine {
    TDatabaseType type;
    // A function rather than a server object, so building the constants below only takes an
    // address and calls nothing.
    test::SqlServer& (*server)();
    const char* table;  // CREATE TABLE text with %s for the name
    const char* child;  // child table with %s for its name and %p for the parent
};

// The rows are inserted without a column list, so the order of the columns here must fit the row
// texts below.
const Engine kPG{dbPostgreSQL, test::PostgreSQLServer,
                 "CREATE TABLE %s (id integer PRIMARY KEY, code varchar(40), qty bigint, price numeric(30,10), "
                 "ratio double precision, ts timestamp(6), d date, flag boolean, note varchar(200), data bytea)",
                 "CREATE TABLE %s (id integer PRIMARY KEY, pid integer REFERENCES %p(id) ON DELETE CASCADE)"};
// Has the same ten columns in the same order as kPG, so one set of rows serves both. The foreign
// key is a table constraint because MySQL ignores a REFERENCES written on the column itself.
const Engine kMaria{dbMySQL, test::MariaDBServer,
                    "CREATE TABLE %s (id integer PRIMARY KEY, code varchar(40), qty bigint, price decimal(30,10), "
                    "ratio double, ts datetime(6), d date, flag boolean, note varchar(200), data longblob)",
                    "CREATE TABLE %s (id integer PRIMARY KEY, pid integer, FOREIGN KEY (pid) REFERENCES %p(id) "
                    "ON DELETE CASCADE)"};

// Replaces the first %s and, if there is one, the first %p; later ones would stay. A text without
// %s makes replace throw out_of_range.
std::string Fill(std::string s, const std::string& name, const std::string& parent = {}) {
    s.replace(s.find("%s"), 2, name);
    if (const size_t p = s.find("%p"); p != std::string::npos) s.replace(p, 2, parent);
    return s;
}

// Rows with every kind of value; the target differs by an insert, an update and a delete.
const char* kMasterRows =
    "(1, 'a''b\\\\c\tTab', 9007199254740993, 12345678901234567890.1234567891, 0.1, '2024-02-29 23:59:59.123456', "
    "'2012-12-31', TRUE, '中文', NULL),"
    "(2, NULL, -9223372036854775808, -0.0000000001, 1e300, '1999-01-01 00:00:00', NULL, FALSE, 'x', NULL),"
    "(3, 'B', 3, 3, 3, NULL, '2000-01-01', NULL, NULL, NULL)";
// Against the master, id 1 is missing, id 3 has 'b' where the master has 'B', and id 4 is extra.
// Id 2 is the same here and gets its difference later, in the data column.
const char* kTargetRows =
    "(2, NULL, -9223372036854775808, -0.0000000001, 1e300, '1999-01-01 00:00:00', NULL, FALSE, 'x', NULL),"
    "(3, 'b', 3, 3, 3, NULL, '2000-01-01', NULL, NULL, NULL),"
    "(4, 'gone', 4, 4, 4, NULL, NULL, TRUE, NULL, NULL)";

// One connection to one database; it opens at the first Exec or Count and not in the constructor.
// The adapter is declared after the connection it points at, so it is destroyed before it.
struct Side {
    TADOConnection conn;
    TDBCConnectionADO adapter;
    Side(const Engine& e, const std::string& db) {
        conn.ConnectionString = e.server().ConnectionString(db);
        // booleans and bytea as such
        if (e.type == dbPostgreSQL) conn.ConnectionString += "BoolsAsChar=0;ByteaAsLongVarBinary=1;";
        adapter.SetConnection(&conn);
        adapter.SetDatabaseType(e.type);
        adapter.ConnectionOptions->DatabaseName = db;
    }
    // Connects again if something closed the connection in between, so it can be called after a
    // component has used the adapter.
    void Exec(const std::string& sql) {
        if (!adapter.GetConnected()) adapter.SetConnected(true);
        odbc::Query q(conn.Connection);
        q.Exec(sql);
    }
    // Reads the first column of the first row, so it is meant for queries that give exactly one
    // row, such as count(*).
    int64_t Count(const std::string& sql) {
        if (!adapter.GetConnected()) adapter.SetConnected(true);
        odbc::Query q(conn.Connection);
        q.Open(sql);
        return q.Value(0).AsInt64();
    }
};

// Keeps only a reference to the engine, which must outlive it; kPG and kMaria do. The side is held
// by pointer because the database name is known only inside the constructor.
struct Fixture {
    const Engine& e;
    std::string db;
    std::unique_ptr<Side> side;
    test::TempDir dir;
    std::vector<std::string> errors, log;
    explicit Fixture(const Engine& engine) : e(engine) {
        db = e.server().CreateDatabase("data");
        side = std::make_unique<Side>(e, db);
        const bool pg = e.type == dbPostgreSQL;
        side->Exec(Fill(e.table, "master"));
        side->Exec(Fill(e.table, "target"));
        // Comes after target, which its foreign key refers to.
        side->Exec(Fill(e.child, "child", "target"));
        // The two dialects write bytes differently: 00ff10 becomes '\x00ff10' on PostgreSQL and
        // x'00ff10' on MariaDB.
        auto bytes = [&](const char* hex) { return pg ? std::string("'\\x") + hex + "'" : std::string("x'") + hex + "'"; };
        side->Exec(std::string("INSERT INTO master VALUES ") + kMasterRows);
        side->Exec(std::string("INSERT INTO target VALUES ") + kTargetRows);
        side->Exec("UPDATE master SET data = " + bytes("00ff10") + " WHERE id = 1");
        // Empty bytes, not NULL: the comparer must carry them over as an empty value, since EXCEPT
        // treats the two as different.
        side->Exec("UPDATE master SET data = " + bytes("") + " WHERE id = 2");
        side->Exec("UPDATE target SET data = " + bytes("00ff") + " WHERE id = 2");
        // Hangs on target row 3 with ON DELETE CASCADE. If the comparer replaced that row by a
        // delete and an insert, this child would vanish, so its survival proves an update in
        // place.
        side->Exec("INSERT INTO child VALUES (30, 3)");
    }
    // Both sides share one adapter and differ only in the table name. The handlers keep a pointer
    // to this fixture, so it has to outlive the comparer.
    void Wire(TTableDataComparer& c) {
        c.SetDBCConnectionMaster(&side->adapter);
        c.SetDBCConnectionTarget(&side->adapter);
        c.SetTableNameMaster("master");
        c.SetTableNameTarget("target");
        c.SetScriptFileName((dir / "change.sql").string());
        c.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        c.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log.push_back(t); };
    }
    // Counts rows in both directions, because a single EXCEPT misses the extra rows of its second
    // table. A changed row counts twice: at the start on PostgreSQL ids 1, 2 and 3 differ one way
    // and 2, 3 and 4 the other, which makes 6.
    int64_t Differences() {
        return side->Count("select count(*) from (select * from master except select * from target) x") +
               side->Count("select count(*) from (select * from target except select * from master) x");
    }
    // Gives the first error only; the lists gather across runs unless a test clears them.
    std::string Why() const { return errors.empty() ? std::string() : errors[0]; }
};

// Takes three steps that build on each other: compare and write the script, run the script, then
// compare again to see that nothing is left.
void RoundTripByScript(const Engine& e) {
    Fixture f(e);
    TTableDataComparer c;
    f.Wire(c);
    ASSERT_TRUE(c.CompareData()) << f.Why();
    // Id 1 is the insert, and the delete further down is id 4.
    EXPECT_EQ(c.InsertedCount, 1);
    EXPECT_EQ(c.UpdatedCount, 2);  // id 2 (data) and 3 (code): updates, not delete and insert
    EXPECT_EQ(c.DeletedCount, 1);
    std::unique_ptr<TDialectSQLExec> exec;
    if (e.type == dbPostgreSQL) exec = std::make_unique<TPGSQLExec>();
    else exec = std::make_unique<TMySQLExec>();
    exec->SetDBCConnection(&f.side->adapter);
    exec->OnErrorMessage = [&](TObjectBase*, const std::string& t) { f.errors.push_back(t); };
    // Reads the very file that CompareData has just written, under the name set in Wire.
    exec->LoadFromFile((f.dir / "change.sql").string());
    ASSERT_TRUE(exec->ExecuteScript()) << f.Why() << "\n" << test::ReadFile(f.dir / "change.sql");
    EXPECT_EQ(f.Differences(), 0) << test::ReadFile(f.dir / "change.sql");
    EXPECT_EQ(f.side->Count("select count(*) from child"), 1);  // the child of the updated row stays
    // a second comparison writes nothing
    TTableDataComparer again;
    f.Wire(again);
    ASSERT_TRUE(again.CompareData()) << f.Why();
    EXPECT_EQ(again.InsertedCount + again.UpdatedCount + again.DeletedCount, 0);
    // Ids 1, 2 and 3 are now on both sides, and id 4 is gone.
    EXPECT_EQ(again.EqualCount, 3);
    EXPECT_EQ(test::ReadFile(f.dir / "change.sql").find("PASSWORD"), std::string::npos);
}

// Runs the comparer twice on the same fixture: first with a delete that the server refuses, to see
// everything undone, then without the obstacle.
void RoundTripImmediately(const Engine& e) {
    Fixture f(e);
    // a target row a refusing child holds: the DELETE fails, nothing changes
    f.side->Exec(Fill(e.child, "holder", "target").replace(Fill(e.child, "holder", "target").find(" ON DELETE CASCADE"),
                                                           18, ""));
    // Points at target row 4, the one the comparer has to delete. Without the cascade the server
    // refuses that.
    f.side->Exec("INSERT INTO holder VALUES (40, 4)");
    const int64_t before = f.Differences();
    TTableDataComparer failing;
    f.Wire(failing);
    failing.SetUpdateImmediately(true);
    EXPECT_FALSE(failing.CompareData());
    // The same count as before means that the insert and the updates did not stay either, only
    // because one delete failed.
    EXPECT_EQ(f.Differences(), before);
    // Cleared so that Why() shows an error of the second run and not the expected one of the
    // first.
    f.errors.clear();
    // Releases target row 4, so the same comparison can now succeed.
    f.side->Exec("DELETE FROM holder");
    TTableDataComparer c;
    f.Wire(c);
    c.SetUpdateImmediately(true);
    ASSERT_TRUE(c.CompareData()) << f.Why();
    EXPECT_EQ(c.UpdatedCount, 2);
    EXPECT_EQ(f.Differences(), 0);
    EXPECT_EQ(f.side->Count("select count(*) from child"), 1);
}

}  // namespace

TEST(AdoData, PostgreSQLRoundTripByScript) { RoundTripByScript(kPG); }
TEST(AdoData, MariaDBRoundTripByScript) { RoundTripByScript(kMaria); }
TEST(AdoData, PostgreSQLRoundTripImmediately) { RoundTripImmediately(kPG); }
TEST(AdoData, MariaDBRoundTripImmediately) { RoundTripImmediately(kMaria); }

// Keys without a primary key pair right under a case-insensitive collation and with NULLs.
TEST(AdoData, CaseInsensitiveCollationAndNullKeysPairRight) {
    const std::string db = kMaria.server().CreateDatabase("ci");
    Side s(kMaria, db);
    for (const char* t : {"m", "t"}) {
        s.Exec(std::string("CREATE TABLE ") + t + " (code varchar(10) COLLATE utf8mb4_general_ci, n int)");
        // 'B' and 'b' are equal under this collation, so a server sorting by code alone may return
        // them in either order. All four rows must still find their partners.
        s.Exec(std::string("INSERT INTO ") + t + " VALUES ('a', 1), ('B', 2), (NULL, 3), ('b', 4)");
    }
    TTableDataComparer c;
    c.SetDBCConnectionMaster(&s.adapter);
    c.SetDBCConnectionTarget(&s.adapter);
    c.SetTableNameMaster("m");
    c.SetTableNameTarget("t");
    // No script file is named; the test looks only at the counts and the messages.
    c.ScriptFileName.clear();
    std::string why;
    c.OnErrorMessage = [&](TObjectBase*, const std::string& t) { why += t; };
    ASSERT_TRUE(c.CompareData()) << why;
    EXPECT_EQ(c.EqualCount, 4);
    EXPECT_EQ(c.InsertedCount + c.DeletedCount + c.UpdatedCount, 0);
    // a key met twice on one side: an error and no statement (its DELETE would hit both)
    s.Exec("INSERT INTO t VALUES ('a', 1)");
    // Would normally give one insert. The counts must stay 0 even so, because the repeated key
    // rules out statements for other rows too.
    s.Exec("INSERT INTO m VALUES ('z', 9)");
    why.clear();
    EXPECT_FALSE(c.CompareData());
    EXPECT_NE(why.find("is repeated in table t"), std::string::npos) << why;
    EXPECT_EQ(c.InsertedCount + c.DeletedCount + c.UpdatedCount, 0);
}

// The generic adapter's wrapper reaches both servers with a password that holds ";", "=" and "}".
TEST(AdoData, TheWrapperConnectsWithAnAwkwardPasswordAndMasksIt) {
    RegisterADOConnection();
    // The names have to match drivers registered with ODBC on the machine that runs the test.
    PGSQLODBCDriver() = "QX PostgreSQL";
    MySQLODBCDriver() = "QX MariaDB";
    // In an ODBC connection string a semicolon ends a value and a closing brace ends a braced one.
    // Such a value has to be put in braces with its own closing brace doubled, as x}y becomes
    // {x}}y}.
    const std::string password = "p;w=}x";
    for (const Engine* e : {&kPG, &kMaria}) {
        const std::string db = e->server().CreateDatabase("pw");
        auto admin = test::Connect(e->server().AdminConnectionString(db));
        const std::string user = "qx_semi";
        if (e->type == dbPostgreSQL) {
            // Roles belong to the whole server and outlive the test database, so the role may be
            // there already. PostgreSQL has no IF NOT EXISTS for CREATE ROLE, hence the block.
            admin->Execute("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'qx_semi') THEN "
                           "CREATE ROLE qx_semi LOGIN PASSWORD 'p;w=}x'; END IF; END$$");
        } else {
            admin->Execute("CREATE USER IF NOT EXISTS 'qx_semi'@'%' IDENTIFIED BY 'p;w=}x'");
            // A new MariaDB user has no rights on the database just made; without the grant the
            // login below could not use it.
            admin->Execute("GRANT ALL ON " + db + ".* TO 'qx_semi'@'%'");
        }
        TDBCConnection c;
        std::vector<std::string> log;
        std::string why;
        c.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log.push_back(t); };
        c.OnErrorMessage = [&](TObjectBase*, const std::string& t) { why += t; };
        c.SetDatabaseType(e->type);
        c.SetConnectionType(cnADO);
        c.ConnectionOptions->HostName = "127.0.0.1";
        c.ConnectionOptions->Port = e->server().Port();
        c.ConnectionOptions->DatabaseName = db;
        c.ConnectionOptions->UserName = user;
        c.ConnectionOptions->Password = password;
        ASSERT_NO_THROW(c.SetConnected(true)) << why;
        ASSERT_TRUE(c.GetConnected()) << why;
        auto q = c.CreateQuery();
        q->SetSQL("select current_user");
        q->Open();
        // MariaDB answers with the host after the name, as in qx_semi@%, and PostgreSQL with the
        // name alone; the first 7 characters are the same in both.
        EXPECT_EQ(q->GetFields()->at(0).AsString().substr(0, 7), user);
        // Fatal, since the first log line is read below, and an empty log would also pass the loop
        // without checking anything.
        ASSERT_FALSE(log.empty());
        for (const auto& l : log) EXPECT_EQ(l.find("p;w"), std::string::npos) << l;
        EXPECT_NE(log[0].find("PWD=*******;"), std::string::npos) << log[0];
        c.SetConnected(false);
        // a wrong password is refused, not prompted for
        c.ConnectionOptions->Password = "wrong";
        // Checked on MariaDB only; a PostgreSQL server can be set up to accept a login without
        // looking at its password.
        if (e->type == dbMySQL) {
            EXPECT_THROW(c.SetConnected(true), std::exception);
        }
    }
}

// A PostgreSQL script's SET search_path and a MySQL script's several USE statements act where they stand.
TEST(AdoData, SetAndUseActWhereTheyStand) {
    {
        const std::string db = kPG.server().CreateDatabase("set");
        Side s(kPG, db);
        s.Exec("CREATE SCHEMA shop");
        TPGSQLExec exec;
        exec.SetDBCConnection(&s.adapter);
        std::string why;
        exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { why += t; };
        // The table name has no schema, so it lands in shop only if the SET has already taken
        // effect in the session that runs the CREATE.
        exec.LoadScript({"SET search_path TO shop;", "CREATE TABLE goods (id integer);"});
        ASSERT_TRUE(exec.ExecuteScript()) << why;
        EXPECT_EQ(s.Count("select count(*) from information_schema.tables where table_schema = 'shop' and "
                          "table_name = 'goods'"),
                  1);
    }
    {
        const std::string db1 = kMaria.server().CreateDatabase("use1");
        const std::string db2 = kMaria.server().CreateDatabase("use2");
        Side s(kMaria, db1);
        TMySQLExec exec;
        exec.SetDBCConnection(&s.adapter);
        std::string why;
        exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { why += t; };
        // Table a1 must land in the first database although a later USE names the second. Row 7
        // has no parent in p, so its insert succeeds only if the SET still holds in the same
        // session.
        exec.LoadScript({"USE " + db1 + ";", "CREATE TABLE a1 (id int);", "USE " + db2 + ";",
                         "SET FOREIGN_KEY_CHECKS=0;", "CREATE TABLE p (id int PRIMARY KEY);",
                         "CREATE TABLE c (pid int, FOREIGN KEY (pid) REFERENCES p(id));", "INSERT INTO c VALUES (7);"});
        ASSERT_TRUE(exec.ExecuteScript()) << why;
        EXPECT_EQ(s.Count("select count(*) from information_schema.tables where table_schema = '" + db1 +
                          "' and table_name = 'a1'"),
                  1);
        EXPECT_EQ(s.Count("select count(*) from " + db2 + ".c"), 1);
    }
}

// The catalogue extractor reads what the dialect extractors read: tables, column types, keys, indexes.
TEST(AdoData, CatalogueExtractorReadsBothServersLikeTheirDialectExtractors) {
    for (const Engine* e : {&kPG, &kMaria}) {
        Fixture f(*e);
        f.side->Exec("CREATE INDEX by_code ON master (code)");
        // Closed on purpose, so the extraction has to start from an adapter that is not connected.
        f.side->adapter.SetConnected(false);
        TCustomDBStructure s;
        s.Objs = std::make_unique<TObjs>();
        TOLEDBExtract x;
        x.SetDBStructure(&s);
        x.SetDBCConnection(&f.side->adapter);
        std::string why;
        x.OnErrorMessage = [&](TObjectBase*, const std::string& t) { why += t; };
        ASSERT_TRUE(x.ExtractDatabase()) << why;
        TObjs& o = *static_cast<TObjs*>(s.Objs.get());
        for (const char* name : {"master", "target", "child"}) ASSERT_NE(o.GetTable(name), nullptr) << name;
        TTblData* m = o.GetTable("master");
        // Fatal, since the lookups below use the found columns without a null check.
        ASSERT_EQ(m->Columns.size(), 10u);
        EXPECT_EQ(FindField(m->Columns, "qty")->FieldType, iftBigInt);
        // Precision and scale come from the (30,10) that both CREATE TABLE texts give for price.
        EXPECT_EQ(FindField(m->Columns, "price")->Precision, 30);
        EXPECT_EQ(FindField(m->Columns, "price")->Scale, 10);
        EXPECT_EQ(FindField(m->Columns, "code")->CharLength, 40);
        EXPECT_FALSE(FindField(m->Columns, "id")->Nullable);
        // The column is bytea on one server and longblob on the other, so the test asks only for
        // some known type.
        EXPECT_NE(FindField(m->Columns, "data")->FieldType, iftUnknown);
        int keys = 0;
        for (int i = 0; i < o.Constraints.Count(); ++i) {
            auto* c = static_cast<TCtrData*>(o.Constraints[i]);
            // target and child have primary keys of their own, so the count takes only those of
            // master.
            if (c->CtType == ctPKey && c->TblName == "master") {
                ++keys;
                EXPECT_EQ(JoinLines(c->Fields, ","), "id");
            }
        }
        EXPECT_EQ(keys, 1);
        bool index = false;
        // Looks for an index on exactly the column code and accepts others in the list, such as
        // those a server makes for keys.
        for (int i = 0; i < o.Indices.Count(); ++i)
            index |= static_cast<TIdxData*>(o.Indices[i])->TableName == "master" &&
                     JoinLines(static_cast<TIdxData*>(o.Indices[i])->Fields, ",") == "code";
        EXPECT_TRUE(index);
    }
}
