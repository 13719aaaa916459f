// Connection base without a database: connection strings, parameter markers,
// session texts and the base's refusals.
#include <gtest/gtest.h>

#include "dbcDBEngine.h"
#include "dbcIBOptions.h"
#include "dbcMySQLOptions.h"
#include "qxRecordingConnection.h"

using namespace qx::dbc;

TEST(DbcEngine, ConnectionStringPerProtocol) {
    struct Case {
        TDatabaseType type;
        std::string host;
        int port;
        TDBCProtocol protocol;
        std::string expected;
    } cases[] = {
        {dbInterBase, "H", 3050, ptTCP, "H/3050:D"},
        {dbInterBase, "H", 0, ptTCP, "H:D"},
        {dbInterBase, "H", 0, ptNamedPipe, "\\\\H\\D"},
        {dbInterBase, "H", 0, ptSPX, "H@D"},
        {dbInterBase, "", 3050, ptTCP, "D"},
        {dbMySQL, "H", 3306, ptTCP, "D"},
    };
    // Only InterBase puts the server into the string. TCP adds the port when it is not 0
    // (H/3050:D, else H:D), a named pipe gives \\H\D and SPX gives H@D. Without a host the port is
    // dropped as well, leaving D, and MySQL yields just the database name.
    for (const auto& c : cases) {
        TDBCCustomConnection con;
        con.DatabaseType = c.type;
        con.ConnectionOptions->DatabaseName.assign(1, 'D');
        con.ConnectionOptions->HostName = c.host;
        con.ConnectionOptions->Port = c.port;
        con.ConnectionOptions->Protocol = c.protocol;
        EXPECT_EQ(con.GetDBConnectionString(), c.expected) << c.expected;
    }
}

TEST(DbcEngine, ParamsParseSqlRules) {
    struct Case {
        std::string sql, expected;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from T where A = :A and B = '::x' and C = 10:30",
         "select * from T where A = ? and B = '::x' and C = 10:30", {"A"}},
        {"select :A, :B,:C from T", "select ?, ?,? from T", {"A", "B", "C"}},
        {"x = :\"My Name\" + :`b`", "x = ? + ?", {"My Name", "b"}},
        {"a::int, ': ', \":q\"", "a:int, ': ', \":q\"", {}},
        {"a = : b, c = :\r\n", "a = : b, c = :\r\n", {}},
        {"tbl:x", "tbl:x", {}},
        {"12:X", "12?", {"X"}},
        {"v=:P1)", "v=?)", {"P1"}},
        {"v=:名称 and", "v=? and", {"名称"}},
        {"end:", "end:", {}},
    };
    // A marker is a colon followed at once by a name or a quoted name, and it becomes one question
    // mark. It does not count inside quotes, after a letter (tbl:x), before a digit (10:30) or
    // before a blank, but a digit in front is allowed, so 12:X gives 12?. A double colon outside
    // quotes is written as a single one: a::int becomes a:int.
    for (const auto& c : cases) {
        TDBCParams p;
        // This leftover must vanish: with true as the last argument the list is emptied before the
        // names found are added, even when the text has no markers.
        p.Add("stale");
        EXPECT_EQ(ParamsParseSQL(&p, c.sql, true), c.expected) << c.sql;
        std::vector<std::string> names;
        for (int i = 0; i < p.Count(); ++i) names.push_back(p[i].Name);
        EXPECT_EQ(names, c.names) << c.sql;
    }
    // With false the text is still rewritten, but the list is left as it was: K stays and X is not
    // added.
    TDBCParams keep;
    keep.Add("K");
    EXPECT_EQ(ParamsParseSQL(&keep, "a = :X", false), "a = ?");
    EXPECT_EQ(keep.Count(), 1);
}

TEST(DbcEngine, SimpleParamsParse) {
    TDBCParams p;
    // Unlike ParamsParseSQL, this one also counts a plain question mark, as a parameter without a
    // name, so positions in the list match the marks in the text. Names may hold # and $, and the
    // quoted :no is skipped.
    EXPECT_EQ(Params_ParseSQL(&p, "insert into T values (?, :A#1, ':no', :$b)", true),
              "insert into T values (?, ?, ':no', ?)");
    ASSERT_EQ(p.Count(), 3);
    EXPECT_EQ(p[0].Name, "");
    EXPECT_EQ(p[1].Name, "A#1");
    EXPECT_EQ(p[2].Name, "$b");
    EXPECT_TRUE(p[1].Value.IsNull());
    EXPECT_THROW(p.ParamByName("nope"), qx::Exception);
    // The lookup ignores case and returns the list's own element, not a copy, so a value set
    // through it is the one in the list. An unknown name throws.
    EXPECT_EQ(&p.ParamByName("a#1"), &p[1]);
}

TEST(DbcEngine, UnitNamePerConnectionType) {
    EXPECT_EQ(UnitName(cnIBDAC), "dbcConnection_IBDACDB");
    EXPECT_EQ(UnitName(cnPostgresDAC), "dbcConnection_PGDACDB");
    // A type without a unit of its own gets the XXX placeholder instead of an empty name.
    EXPECT_EQ(UnitName(cnAbstract), "dbcConnection_XXXDB");
}

TEST(DbcEngine, IsSelectSql) {
    // Leading blanks and line breaks are skipped and case is ignored, so only the first word
    // decides.
    EXPECT_TRUE(IsSelectSQL("   \r\n select 1 from rdb$database"));
    EXPECT_TRUE(IsSelectSQL("SELECT"));
    EXPECT_FALSE(IsSelectSQL("update T set A = 1"));
    EXPECT_FALSE(IsSelectSQL(""));
}

TEST(DbcEngine, BaseAdapterRefusesAndReports) {
    TDBCCustomConnection con;
    std::vector<std::string> errors;
    con.OnErrorMessage = [&](qx::dbc::TObjectBase*, const std::string& t) { errors.push_back(t); };
    // Connect and CreateQuery fail without a message; only CreateDatabase reports, which is why
    // the list below holds a single text. It is counted in the message manager as well.
    EXPECT_FALSE(con.Connect());
    EXPECT_EQ(con.CreateQuery(), nullptr);
    EXPECT_FALSE(con.CreateDatabase());
    EXPECT_EQ(errors, std::vector<std::string>{"CREATE DATABASE not implemented (TDBCCustomConnection)."});
    EXPECT_EQ(con.GetMsgManager().GetErrCount(), 1);
    EXPECT_EQ(con.TestConnectInfo(), "");
    TDBCQuery q(&con);
    // A base query stands at its end from the start and has neither parameters nor fields, so a
    // read loop ends at once, but callers must check both pointers for null.
    EXPECT_TRUE(q.GetEof());
    EXPECT_EQ(q.GetParams(), nullptr);
    EXPECT_EQ(q.FieldByName("X"), nullptr);
}

TEST(DbcEngine, AssignCopiesTypesAndOptions) {
    TDBCCustomConnection a, b;
    a.DatabaseType = dbInterBase;
    a.ConnectionType = cnIBDAC;
    a.ConnectionOptions->DatabaseName = "x.qdb";
    // Options of two engines are set although the type is dbInterBase. The set keeps them side by
    // side, and Assign must copy all of them, not just those of the current type.
    IBOptions(a.ServerOptions).SetSQLDialect(1);
    MySQLOptions(a.ServerOptions).Names = "utf8";
    b.Assign(a);
    EXPECT_EQ(b.DatabaseType, dbInterBase);
    EXPECT_EQ(b.ConnectionType, cnIBDAC);
    EXPECT_EQ(b.ConnectionOptions->DatabaseName, "x.qdb");
    EXPECT_EQ(IBOptions(b.ServerOptions).SQLDialect(), 1);
    EXPECT_EQ(MySQLOptions(b.ServerOptions).Names, "utf8");
    // The copy keeps the concrete options class; a copy cut down to the base would lose the
    // InterBase settings.
    EXPECT_EQ(IBOptions(b.ServerOptions).ClassName(), "TIBEngineOptions");
}

TEST(DbcEngine, FirebirdConnectInfoLines) {
    TDBCCustomConnection con;
    con.DatabaseType = dbInterBase;
    con.ConnectionOptions->DatabaseName = "/d/shop.qdb";
    auto& d = IBOptions(con.ServerOptions).DatabaseOptions();
    // Knowing the database name is not enough: the text stays empty until facts about the server
    // are filled in.
    EXPECT_EQ(con.TestConnectInfo(), "");
    d.ServerVersionText = "Firebird 3.0.11";
    d.ODSMajor = 12;
    d.PageSize = 8192;
    // The buffer size in the last line is worked out from pages and page size: 3 * 8192 = 24576
    // bytes, which is 24 Kb. The minor ODS number, the dialect and the read-only flag are not set
    // here, so 0, 3 and False are defaults.
    d.CachePages = 3;
    d.SweepInterval = 20000;
    d.ForcedWrites = 1;
    IBOptions(con.ServerOptions).SetDbCharSet("GB_2312");
    EXPECT_EQ(con.TestConnectInfo(),
              "Firebird 3.0.11\r\nDatabase name : /d/shop.qdb\r\nCharacter set : GB_2312\r\n"
              "ODS version   : 12.0\r\nSQL Dialect   : 3\r\nSweep interval: 20000\r\nPage size     : 8192\r\n"
              "Read-only     : False\r\nForced writes : On\r\nBuffers       : 3 pages (24 Kb)\r\n");
}

TEST(DbcEngine, ConnectInfoOfSqlAnywhereSqlServerAndAse) {
    struct Case {
        TDatabaseType type;
        std::string database, fixture, text;
        std::vector<std::string> log;
    };
    // Each fixture holds the queries with their answers. For SQL Server and ASE the session moves
    // to master first and back to the database last. The name Shop'1 is written in two ways: as a
    // literal its apostrophe is doubled, while in brackets it stays as it is. Padding in db_size
    // is trimmed, so "     16.00 MB" prints as 16.00 MB.
    const std::vector<Case> cases = {
        {dbSybaseASA, "",
         "query: SELECT xp_msver('ProductName') AS ProductName, xp_msver('ProductVersion') AS ProductVersion, "
         "xp_msver('CompanyName') AS CompanyName, xp_msver('FileDescription') AS FileDescription, "
         "xp_msver('LegalCopyright') AS LegalCopyright, xp_msver('LegalTrademarks') AS LegalTrademarks, "
         "xp_msver('Language') AS Language\n"
         "columns: ProductName\tProductVersion\tCompanyName\tFileDescription\tLegalCopyright\tLegalTrademarks\t"
         "Language\n"
         "row: SQL Anywhere\t9.0.2.3951\tiAnywhere Solutions, Inc.\tSQL Anywhere Network Server\t"
         "Copyright 2005\tSQL Anywhere is a trademark\tEnglish\nend\n",
         "SQL Anywhere v.9.0.2.3951\r\niAnywhere Solutions, Inc.\r\nSQL Anywhere Network Server\r\nCopyright 2005\r\n"
         "SQL Anywhere is a trademark\r\n",
         {}},
        {dbMSSQL, "Shop'1",
         "query: Use master\nend\n"
         "query: xp_msver 'ProductName'\ncolumns: Index\tName\tInternal_Value\tCharacter_Value\n"
         "row: 1\tProductName\t\\N\tMicrosoft SQL Server\nend\n"
         "query: SELECT SERVERPROPERTY('Edition') AS Edition, SERVERPROPERTY('ProductLevel') AS ProductLevel, "
         "SERVERPROPERTY('ProductVersion') AS ProductVersion, SERVERPROPERTY('Collation') AS Collation\n"
         "columns: Edition\tProductLevel\tProductVersion\tCollation\n"
         "row: Developer Edition (64-bit)\tRTM\t15.0.2000.5\tChinese_PRC_CI_AS\nend\n"
         "query: xp_msver 'Language'\ncolumns: Index\tName\tInternal_Value\tCharacter_Value\n"
         "row: 2\tLanguage\t2052\t中文(简体)\nend\n"
         "query: sp_helpdb 'Shop''1'\ncolumns: name\tdb_size\towner\tdbid\tcreated\tstatus\tcompatibility_level\n"
         "row: Shop'1\t     16.00 MB\tsa\t5\tDec 14 2026\tStatus=ONLINE, Recovery=FULL\t150\nend\n"
         "query: Use [Shop'1]\nend\n",
         "Microsoft SQL Server [Developer Edition (64-bit)]  v.15.0.2000.5 (RTM)\r\n"
         "Default collation: Chinese_PRC_CI_AS\r\nLanguage: 中文(简体)\r\nDatabase: Shop'1\r\nOwner   : sa\r\n"
         "Size    : 16.00 MB\r\nCreated : Dec 14 2026\r\nOptions : Status=ONLINE, Recovery=FULL\r\n",
         {"Use master", "xp_msver 'ProductName'", "xp_msver 'Language'", "sp_helpdb 'Shop''1'", "Use [Shop'1]"}},
        {dbSybaseASE, "shop db",
         "query: Use master\nend\n"
         "query: select @@version\ncolumns: version\n"
         "row: Adaptive Server Enterprise/16.0 SP03/EBF 27189\nend\n"
         "query: exec sp_helpdb 'shop db'\ncolumns: name\tdb_size\towner\tdbid\tcreated\tdurability\tstatus\n"
         "row: shop db\t 20.0 MB\tsa\t4\tJan 01, 2024\tfull\tselect into/bulkcopy/pllsort\nend\n"
         "query: Use [shop db]\nend\n",
         "Adaptive Server Enterprise/16.0 SP03/EBF 27189\r\n  Database: shop db\r\n  Size    : 20.0 MB\r\n"
         "  Owner   : sa\r\n  Created : Jan 01, 2024\r\n  Status  : select into/bulkcopy/pllsort\r\n",
         {"Use master", "select @@version", "exec sp_helpdb 'shop db'", "Use [shop db]"}},
    };
    for (const auto& c : cases) {
        qx::test::TRecordingConnection con;
        con.DatabaseType = c.type;
        con.ConnectionOptions->DatabaseName = c.database;
        con.LoadFixtureText(c.fixture);
        std::vector<std::string> errors;
        con.OnErrorMessage = [&](qx::dbc::TObjectBase*, const std::string& t) { errors.push_back(t); };
        ASSERT_TRUE(con.Connect());
        EXPECT_EQ(con.TestConnectInfo(), c.text) << c.fixture;
        EXPECT_TRUE(errors.empty()) << errors.front();
        for (const auto& q : c.log) {
            bool sent = false;
            // A log entry is either the bare statement or the statement followed by " |" and more.
            // Asking for that separator keeps a longer statement with the same beginning from
            // counting.
            for (const auto& l : con.Log) sent = sent || l.rfind(q + " |", 0) == 0 || l == q;
            EXPECT_TRUE(sent) << q;
        }
    }
    // a database name ASE cannot write is reported, not sent
    qx::test::TRecordingConnection ase;
    ase.DatabaseType = dbSybaseASE;
    // The closing bracket would end a bracketed name early, so no Use statement can be built for
    // it. The fixture's sp_helpdb answer has no rows, which leaves the version as the whole text.
    ase.ConnectionOptions->DatabaseName = "a]b";
    ase.LoadFixtureText("query: Use master\nend\nquery: select @@version\ncolumns: version\nrow: ASE\nend\n"
                        "query: exec sp_helpdb 'a]b'\ncolumns: name\nend\n");
    std::vector<std::string> errors;
    ase.OnErrorMessage = [&](qx::dbc::TObjectBase*, const std::string& t) { errors.push_back(t); };
    ASSERT_TRUE(ase.Connect());
    EXPECT_EQ(ase.TestConnectInfo(), "ASE\r\n");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("a]b"), std::string::npos);
}

namespace {

// A registered adapter whose database and queries record what the generic adapter forwards.
struct FakeDatabase : TDBCDatabase {
    using TDBCDatabase::TDBCDatabase;
    bool connected = false;
    // Points to the adapter's list and is used without a check, so it must be set before the first
    // call and the adapter must outlive its use.
    std::vector<std::string>* log = nullptr;
    bool GetConnected() const override { return connected; }
    void SetConnected(bool v) override { connected = v, log->push_back(v ? "connect" : "disconnect"); }
    void StartTransaction() override { log->push_back("start"); }
    void Commit() override { log->push_back("commit"); }
};

struct FakeAdapter : TDBCAbstractConnection {
    std::vector<std::string> log;
    // The registry finds an adapter by this type, so it has to be set before registration.
    FakeAdapter() { ConnectionType = cnZEOS; }
    std::unique_ptr<TDBCDatabase> CreateDatabase(TDBCConnection* owner) override {
        auto d = std::make_unique<FakeDatabase>(owner);
        // Databases of this adapter write into one shared list, which shows the order of calls
        // across them.
        d->log = &log;
        return d;
    }
    std::unique_ptr<TDBCQuery> CreateQuery(TDBCConnection* owner) override {
        return std::make_unique<TDBCQuery>(owner);
    }
};

}  // namespace

TEST(DbcEngine, GenericAdapterForwardsToTheRegisteredOneAndLetsItGo) {
    TDBCConnection con;
    try {
        // This has to come before RegisterConnection below. Choosing a type that has no adapter
        // throws, and the message names the unit that would supply it.
        con.SetConnectionType(cnZEOS);
        FAIL() << "no adapter is registered yet";
    } catch (const qx::Exception& e) {
        EXPECT_EQ(std::string(e.what()).rfind("\r\nNot supported connection select.", 0), 0u);
        EXPECT_NE(std::string(e.what()).find("dbcConnection_ZEOSDB"), std::string::npos);
    }
    auto owned = std::make_unique<FakeAdapter>();
    // RegisterConnection takes ownership, so a plain pointer is kept for the checks. It must not
    // be used once the adapter is unregistered.
    FakeAdapter* adapter = owned.get();
    ASSERT_TRUE(RegisterConnection("Zeos", std::move(owned)));
    EXPECT_FALSE(RegisterConnection("Zeos", std::make_unique<FakeAdapter>())) << "a name is registered once";
    EXPECT_EQ(TDBCConnection::FindConnection(cnZEOS), adapter);
    // The adapter answers its own kind only (another test of this program may register ADO).
    EXPECT_NE(TDBCConnection::FindConnection(cnADO), adapter);

    // The engine is chosen before the connection type, and the adapter picked afterwards must
    // still receive it.
    con.SetDatabaseType(dbMySQL);
    con.SetConnectionType(cnZEOS);
    EXPECT_EQ(con.Adapter, adapter);
    EXPECT_EQ(adapter->DatabaseType, dbMySQL);
    int after = 0;
    con.OnAfterConnect = [&](TObjectBase*) { ++after; };
    EXPECT_TRUE(con.Connect());
    con.StartTransaction();
    con.Commit();
    auto q = con.CreateQuery();
    ASSERT_TRUE(q);
    // The adapter creates the query, but its owner is the generic connection, so callers never
    // deal with the adapter itself.
    EXPECT_EQ(q->Connection, &con);
    EXPECT_EQ(q->Database, con.Database.get());
    con.SetConnected(false);
    // Each call arrives once and in order. The adapter's log is read here, while the adapter is
    // still registered.
    EXPECT_EQ(adapter->log, (std::vector<std::string>{"connect", "start", "commit", "disconnect"}));
    EXPECT_EQ(after, 1);
    // The result is a bit set with one bit per connection type, here for MySQL: ADO is in it and
    // UIB is not.
    EXPECT_TRUE(con.GetSupportedConnections() & (1u << cnADO));
    EXPECT_FALSE(con.GetSupportedConnections() & (1u << cnUIB));

    // unregistering the adapter leaves the generic one without it, not dangling
    EXPECT_TRUE(UnRegisterConnection(cnZEOS));
    EXPECT_FALSE(UnRegisterConnection(cnZEOS));
    // Unregistering must reach connections that already hold the adapter. Without it CreateQuery
    // gives null and GetConnected gives false, where a stale pointer would be followed into freed
    // memory.
    EXPECT_EQ(con.Adapter, nullptr);
    EXPECT_EQ(con.CreateQuery(), nullptr);
    EXPECT_FALSE(con.GetConnected());
    // Removal by name returns the adapter, or null when that name is not registered, as here after
    // the removal by type.
    EXPECT_EQ(UnRegisterConnection("Zeos"), nullptr);
}
