// Connection strings of the ADO road, the dialect executors and script
// extractors without a server, and the data comparer's value texts and
// catalogue reads of engines that do not run here (on the recording adapter).
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcDB_ADO.h"
#include "dbcConnection_ADO.h"
#include "dbcDialectExec.h"
#include "dbcASESQLExec.h"
#include "dbcDB2SQLExec.h"
#include "dbcMSSQLSQLExec.h"
#include "dbcMySQLSQLExec.h"
#include "dbcOracleSQLExec.h"
#include "dbcPGSQLExec.h"
#include "dbcPGSQLOptions.h"
#include "dbcOLEDBDatabaseExtract.h"
#include "dbcTableDataComparer.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

// Checks without any server the texts the program would send or log, and the models it would
// build. The first tests compare connection strings with fixed expectations; the executor tests
// load scripts through dialect parsers and run some on a recording connection. That connection is
// loaded with fixture text, in which a query is followed by the columns and rows to answer, and it
// keeps a log of the statements. The comparer and catalogue tests set its DatabaseType to stand
// for an engine, so the dialect follows from that field and not from a real driver.
TEST(AdoConnectionString, BuildsEachEnginesTextAndKeepsValuesInside) {
    // The rows also show which input wins. Oracle takes the server as its data source and falls
    // back to the database name; for DB2 port 0 becomes 50000; for MSSQL a Windows login leaves
    // user and password out.
    struct Case {
        TDatabaseType type;
        const char *server, *database, *user, *password;
        bool windows, mask;
        int port;
        const char* expected;
    } cases[] = {
        {dbSybaseASA, "", "demo", "dba", "sql", false, false, 0, "Provider=ASAProv;DBN=demo;User ID=dba;Password=sql;"},
        {dbSybaseASA, "srv", "/data/demo.db", "", "", false, false, 0,
         "Provider=ASAProv;Extended Properties=\"ServerName=srv\";DBF=/data/demo.db;"},
        {dbOracle, "orcl", "other", "scott", "tiger", false, false, 0,
         "Provider=OraOLEDB.Oracle;Data Source=orcl;User ID=scott;Password=tiger;"},
        {dbOracle, "", "other", "", "", false, false, 0, "Provider=OraOLEDB.Oracle;Data Source=other;"},
        {dbMSSQL, "srv", "db", "sa", "pw", true, false, 0,
         "Provider=SQLOLEDB;Initial Catalog=db;Data Source=srv;Integrated Security=SSPI;Persist Security Info=False;"},
        {dbMSSQL, "", "", "sa", "pw", false, true, 0,
         "Provider=SQLOLEDB;Initial Catalog=;Data Source=;Persist Security Info=True;User ID=sa;Password=*******;"},
        {dbDB2, "host", "", "", "", false, false, 0, "Provider=IBMDADB2;Location=host:50000;Persist Security Info=True;"},
        {dbDB2, "host", "SAMPLE", "", "", false, false, 50001,
         "Provider=IBMDADB2;Location=host:50001;Persist Security Info=True;Data Source=SAMPLE;"},
        {dbSybaseASE, "host", "", "sa", "", false, false, 5000,
         "Provider=Sybase.ASEOLEDBProvider;Server Name=host,5000;Optimize Prepare=Partial;Select Method=Direct;"
         "Raise Error Behavior=MS Compatible;Print Statement Behavior=MS Compatible;Extended ErrorInfo=FALSE;"
         "Stored Proc Row Count=Last Statement Only;User ID=sa;Password=\"\";"},
        {dbPervasiveSQL, "h", "d", "", "", false, false, 0,
         "Provider=PervasiveOLEDB;Location=h;Data Source=d;Persist Security Info=False;"},
        {dbMSAccess, "x", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb", "u", "p", false, false, 0,
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb"},
        {dbPostgreSQL, "h", "d", "u", "a;b=c}d", false, false, 0,
         "Provider=PostgreSQL;Data Source=h;Location=d;User ID=u;Password={a;b=c}}d};"},
        {dbParadox, "h", "d", "u", "p", false, false, 0, ""},
    };
    // An Access database text that is already a provider string comes back unchanged, and an
    // engine without a provider, such as Paradox here, gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(ADOConnectionString(c.type, c.server, c.database, c.user, c.password, c.windows, c.mask, c.port),
                  c.expected)
            << c.expected;
}

TEST(AdoConnectionString, MasksEveryPasswordOfAnyString) {
    // Covers a braced, a plain, a quoted and an empty value, with the keyword in either case. An
    // empty password stays empty, and a text without keywords is left alone.
    const struct {
        const char *in, *out;
    } cases[] = {
        {"DRIVER={X};PWD={a;b=c}}d};UID=u;", "DRIVER={X};PWD=*******;UID=u;"},
        {"Provider=P;Password=secret;User ID=u", "Provider=P;Password=*******;User ID=u"},
        {"pwd=\"x;y\";a=b", "pwd=*******;a=b"},
        {"DSN=x;PWD=;", "DSN=x;PWD=;"},
        {"no keywords", "no keywords"},
    };
    // The braced value must be skipped as a whole, with }} read as one brace inside it. Stopping
    // at its first semicolon would leave the rest of the password readable.
    for (const auto& c : cases) EXPECT_EQ(MaskConnectionPassword(c.in), c.out) << c.in;
    TConnectionOptions o;
    o.HostName = "127.0.0.1";
    o.Port = 6543;
    o.DatabaseName = "db";
    o.UserName = "u";
    o.Password = "p;w=}";
    PGSQLODBCDriver() = "PG";
    // The password ends in a closing brace, which is doubled before the closing one is added,
    // hence three in a row.
    EXPECT_EQ(ODBCConnectionString(dbPostgreSQL, o),
              "DRIVER={PG};SERVER=127.0.0.1;PORT=6543;DATABASE=db;UID=u;PWD={p;w=}}};BoolsAsChar=0;"
              "ByteaAsLongVarBinary=1;");
    // For an engine without an ODBC text the function answers with an empty string.
    EXPECT_EQ(ODBCConnectionString(dbOracle, o), "");
}

TEST(AdoDatabase, RefusesAnEngineWithoutAProviderAndAQueryOfAnotherWrapper) {
    RegisterADOConnection();
    TDBCConnection c;
    std::vector<std::string> errors;
    c.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    c.SetDatabaseType(dbInterBase);
    c.SetConnectionType(cnADO);
    // Choosing cnADO is enough to create the ADO wrapper; no connection has been opened yet.
    ASSERT_NE(dynamic_cast<TDBCADODatabase*>(c.Database.get()), nullptr);
    // The refusal does not come as an exception: the handler gets the message and the connection
    // stays closed.
    c.SetConnected(true);
    EXPECT_FALSE(c.GetConnected());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Not supported DatabaseType select.");
    TDBCADOQuery q(&c, nullptr);
    TDBCDatabase other(&c);
    // A plain TDBCDatabase is not the ADO wrapper that this query needs, so it must be turned
    // down.
    EXPECT_THROW(q.SetDatabase(&other), std::exception);
    // a parameter list that does not fit the text is an error, no assertion
    q.GetSQL() = {"select :A, :B"};
    // The text asks for A and B while the list holds only C.
    q.GetParams()->Add("C");
    EXPECT_THROW(q.AssignParams({"A", "B"}), std::exception);
}

namespace {

// Gathers the log and the errors of one executor next to the connection it runs on. The handlers
// point back into this object, so it has to be declared before the executor, as the tests do.
struct Exec {
    test::TRecordingConnection conn;
    std::vector<std::string> log, errors;
    template <class T>
    void Wire(T& e) {
        e.SetDBCConnection(&conn);
        e.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log.push_back(t); };
        e.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }
};

}  // namespace

TEST(DialectExec, LoadsThroughItsParserAndRunsOnTheAdapter) {
    Exec x;
    TMSSQLExec e;
    x.Wire(e);
    x.conn.DatabaseType = dbMSSQL;
    // Gives the recording connection an entry for each of the two statements the script should
    // send.
    x.conn.LoadFixtureText("query: CREATE TABLE T1 (ID int NOT NULL)\nend\nquery: CREATE DATABASE Shop\nend\n");
    // GO only ends a batch, so four lines make two statements.
    e.LoadScript({"CREATE TABLE T1 (ID int NOT NULL)", "GO", "CREATE DATABASE Shop", "GO"});
    EXPECT_EQ(x.log.back(), "Script loaded: 2 statements");
    ASSERT_EQ(e.StatementsCount(), 2);
    // CREATE DATABASE gets a statement type of its own; the last check shows that it is still sent
    // as plain text.
    EXPECT_EQ(e.GetStatement(1)->StatType, stCreateDb);
    EXPECT_TRUE(e.ExecuteScript()) << (x.errors.empty() ? "" : x.errors[0]);
    EXPECT_TRUE(x.conn.GetConnected());  // left connected
    // Two entries for two statements: the GO lines never reach the connection.
    ASSERT_EQ(x.conn.Log.size(), 2u);
    EXPECT_EQ(x.conn.Log[1], "CREATE DATABASE Shop");  // sent as a statement

    // an empty script still connects and answers true
    Exec y;
    TPGSQLExec pg;
    y.Wire(pg);
    pg.LoadScript({});
    // With nothing loaded the message carries no count.
    EXPECT_EQ(y.log.back(), "Script loaded.");
    EXPECT_TRUE(pg.ExecuteScript());
    EXPECT_TRUE(y.conn.GetConnected());
}

TEST(DialectExec, OracleDB2AndASEScriptsAreSplitByTheirOwnParsers) {
    {
        Exec x;
        TASESQLExec e;
        x.Wire(e);
        x.conn.DatabaseType = dbSybaseASE;
        e.LoadScript({"create table T1 (ID int not null)", "go", "create table T2 (ID int not null)", "go"});
        // The text after the check is evaluated only if the check fails, so the first error is not
        // read from an empty list.
        EXPECT_TRUE(x.errors.empty()) << x.errors[0];
        EXPECT_EQ(e.StatementsCount(), 2);
    }
    {
        Exec x;
        TOracleSQLExec e;
        x.Wire(e);
        x.conn.DatabaseType = dbOracle;
        // The procedure has semicolons inside its body and ends only at the slash. Cutting at
        // every semicolon would break it apart, while the right count is two: the table and the
        // whole procedure.
        e.LoadScript({"CREATE TABLE T1 (ID NUMBER(10) NOT NULL);", "CREATE OR REPLACE PROCEDURE P1 AS",
                      "BEGIN", "  NULL;", "END;", "/"});
        EXPECT_TRUE(x.errors.empty()) << x.errors[0];
        EXPECT_EQ(e.StatementsCount(), 2);
    }
    {
        Exec x;
        TDB2SQLExec e;
        x.Wire(e);
        x.conn.DatabaseType = dbDB2;
        // The first line changes the terminator to @ and is not counted as a statement itself.
        e.LoadScript({"--#SET TERMINATOR @", "CREATE TABLE T1 (ID INTEGER NOT NULL)@",
                      "CREATE TABLE T2 (ID INTEGER NOT NULL)@"});
        EXPECT_TRUE(x.errors.empty()) << x.errors[0];
        EXPECT_EQ(e.StatementsCount(), 2);
    }
}

TEST(DialectExec, AnEngineWithoutParserSaysSoAndRunsNothing) {
    for (TDatabaseType t : {dbSybaseASE, dbSybaseASA, dbOracle, dbDB2}) {
        // Engines that do have a parser are skipped, so which ones the checks below reach depends
        // on the modules linked into the program.
        if (auto probe = CreateDialectParser(t, nullptr)) continue;  // plugged in by its dialect module
        Exec x;
        TDialectSQLExec e(t);
        x.Wire(e);
        e.LoadScript({"create table T (A int)"});
        // Loading reports the missing parser through the handler, and exactly once.
        ASSERT_EQ(x.errors.size(), 1u);
        EXPECT_NE(x.errors[0].find("no parser for this SQL dialect"), std::string::npos);
        EXPECT_FALSE(e.ExecuteScript());
        // The empty log shows that the run stopped before anything was sent.
        EXPECT_TRUE(x.conn.Log.empty());
        TCustomDBStructure s;
        s.Objs = std::make_unique<TObjs>();
        // The script extractor depends on the same parser, so it has to fail for such an engine as
        // well.
        TDialectScriptExtract se(t);
        se.SetDBStructure(&s);
        se.SetScriptFileName("x.sql");
        EXPECT_FALSE(se.ExtractDatabase());
    }
}

TEST(DialectScriptExtract, ReadsTwoFilesIntoOneModelOfItsEngine) {
    test::TempDir dir;
    test::WriteFile(dir / "a.sql", "CREATE TABLE `parent` (`id` int NOT NULL, PRIMARY KEY (`id`));\n");
    test::WriteFile(dir / "b.sql", "CREATE TABLE `child` (`id` int NOT NULL, `pid` int,\n"
                                   " CONSTRAINT `fk_p` FOREIGN KEY (`pid`) REFERENCES `parent` (`id`));\n");
    TCustomDBStructure s;
    s.Objs = std::make_unique<TObjs>();
    // Set to another engine on purpose, so the check below proves that the extraction itself
    // switches the model to MySQL.
    s.Objs->SetDatabaseType(dbPostgreSQL);
    TMySQLScriptExtract e;
    e.SetDBStructure(&s);
    std::vector<std::string> errors;
    e.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    // The foreign key in the second file refers to the table in the first, so both files have to
    // end up in one model.
    e.SetScriptFileNames({(dir / "a.sql").string(), (dir / "b.sql").string()});
    ASSERT_TRUE(e.ExtractDatabase()) << (errors.empty() ? "" : errors[0]);
    TObjs& o = *static_cast<TObjs*>(s.Objs.get());
    EXPECT_EQ(o.GetDatabaseType(), dbMySQL);
    EXPECT_NE(o.GetTable("parent"), nullptr);
    EXPECT_NE(o.GetTable("child"), nullptr);
}

namespace {

// Makes a field from a type and a value; scale is given where it matters, as for the digits after
// the second.
TDBCField F(TFieldType t, Variant v, int scale = 0) { return TDBCField{"F", std::move(v), t, 0, scale}; }

}  // namespace

TEST(TableDataComparer, WritesValuesExactlyForEachEngine) {
    // Long decimals keep their digits and lose only closing zeros, so .50 becomes .5. InterBase
    // times are cut to four digits and not rounded: .123456 gives .1234, where rounding would give
    // .1235.
    struct Case {
        TDatabaseType engine;
        TDBCField field;
        const char* text;
    } cases[] = {
        {dbPostgreSQL, F(ftFMTBcd, std::string("12345678901234567890.123456789")), "12345678901234567890.123456789"},
        {dbPostgreSQL, F(ftFMTBcd, std::string("-99999999999999999999.50")), "-99999999999999999999.5"},
        {dbMySQL, F(ftFloat, 0.1), "0.1"},
        {dbMySQL, F(ftFloat, 1234.5), "1234.5"},
        {dbMySQL, F(ftFloat, 3e10), "30000000000"},
        {dbMySQL, F(ftFloat, 1.0 / 3.0), "0.3333333333333333"},
        {dbPostgreSQL, F(ftBoolean, int64_t(1)), "TRUE"},
        {dbMySQL, F(ftBoolean, int64_t(0)), "FALSE"},
        {dbMSAccess, F(ftBoolean, int64_t(1)), "-1"},
        {dbParadox, F(ftBoolean, int64_t(0)), "0"},
        {dbMySQL, F(ftDate, std::string("2012-12-31")), "'2012-12-31'"},
        {dbPostgreSQL, F(ftDateTime, std::string("2012-12-31 23:59:58.123456"), 6), "'2012-12-31 23:59:58.123456'"},
        {dbInterBase, F(ftDateTime, std::string("2012-12-31 23:59:58.123456"), 6), "'2012-12-31 23:59:58.1234'"},
        {dbMySQL, F(ftTime, std::string("10:11:12")), "'10:11:12'"},
        {dbMySQL, F(ftString, std::string("a'b\\c\td")), "'a\\'b\\\\c\\td'"},
        {dbPostgreSQL, F(ftString, std::string("a'b\\c")), "'a''b\\c'"},
        {dbMSSQL, F(ftString, Variant::Null()), "Null"},
        {dbMSSQL, F(ftLargeint, int64_t(INT64_MIN)), "-9223372036854775808"},
    };
    // The value alone does not decide the text. The same boolean is TRUE for PostgreSQL and -1 for
    // Access, and a quote inside a string is escaped with a backslash for MySQL but doubled for
    // PostgreSQL.
    for (const auto& c : cases) {
        test::TRecordingConnection conn;
        conn.DatabaseType = c.engine;
        TTableDataComparer cmp;
        // The comparer takes the dialect from its master connection, so this comes before
        // FldValue.
        cmp.SetDBCConnectionMaster(&conn);
        EXPECT_EQ(cmp.FldValue(c.field, true), c.text) << c.text;
    }
}

TEST(TableDataComparer, ComparesNumbersOfAnyWidthByValueAndNullsLast) {
    TTableDataComparer cmp;
    EXPECT_EQ(cmp.CompareFields(F(ftInteger, int64_t(5)), F(ftLargeint, int64_t(5))), 0);
    // An integer and a decimal text meet by value, so 5 equals 5.000 although the texts differ.
    EXPECT_EQ(cmp.CompareFields(F(ftInteger, int64_t(5)), F(ftFMTBcd, std::string("5.000"))), 0);
    // The two differ only in the 21st digit, which a double cannot hold; a comparison through
    // floating point would call them equal.
    EXPECT_EQ(cmp.CompareFields(F(ftFMTBcd, std::string("12345678901234567890.1")),
                                F(ftFMTBcd, std::string("12345678901234567890.2"))),
              -1);
    // The order of the sizes turns round below zero: 10 is more than 9, but -10 is less than -9.
    EXPECT_EQ(cmp.CompareFields(F(ftFMTBcd, std::string("-10")), F(ftFMTBcd, std::string("-9"))), -1);
    EXPECT_EQ(cmp.CompareFields(F(ftAutoInc, int64_t(2)), F(ftInteger, int64_t(1))), 1);
    // The byte of a is 97 and that of B is 66, so a comes after B, whatever a server's collation
    // says.
    EXPECT_EQ(cmp.CompareFields(F(ftString, std::string("a")), F(ftString, std::string("B"))), 1);  // byte-wise
    // A null sorts after any text, even after z.
    EXPECT_EQ(cmp.CompareFields(F(ftString, Variant::Null()), F(ftString, std::string("z"))), 1);
    // The same moment is written with six digits and with one; the closing zeros must not count.
    EXPECT_EQ(cmp.CompareFields(F(ftDateTime, std::string("2020-01-01 00:00:00.500000"), 6),
                                F(ftDateTime, std::string("2020-01-01 00:00:00.5"), 1)),
              0);
}

// Column lists of engines that do not run here, read from their catalogues.
TEST(TableDataComparer, ReadsColumnsFromEachCatalogue) {
    // Each fixture holds the catalogue queries that the engine needs for one table. Some engines
    // take two steps: Sybase ASA first looks up the table id, 7, and then asks for the columns of
    // table 7.
    struct Case {
        TDatabaseType engine;
        const char* fixture;
        const char* table;
        const char* columns;
    } cases[] = {
        {dbSybaseASA,
         "query: Select table_name, table_id from SYS.SYSTABLE where table_name = 'GOODS'\ncolumns: TABLE_NAME\tTABLE_ID\n"
         "row: GOODS\t7\nend\nquery: Select c.column_id, c.column_name from SYS.SYSCOLUMN c where c.table_id = 7 order "
         "by c.column_id, c.column_name\ncolumns: COLUMN_ID\tCOLUMN_NAME\nrow: 1\tID \nrow: 2\tNAME\nend\n",
         "goods", "ID NAME"},
        {dbSybaseASE,
         "query: Select o.id, o.name from sysobjects o where o.type = 'U ' and o.name = 'GOODS'\ncolumns: ID\tNAME\n"
         "row: 9\tGOODS\nend\nquery: select c.name COLUMN_NAME from syscolumns c where c.id = 9 order by c.colid\n"
         "columns: COLUMN_NAME\nrow: ID\nend\n",
         "Goods", "ID"},
        {dbOracle,
         "query: Select t.table_name as name, t.tablespace_name from user_tables t where t.table_name = 'GOODS'\n"
         "columns: NAME\tTABLESPACE_NAME\nrow: GOODS\tUSERS\nend\n"
         "query: select c.column_name, c.data_type, c.data_length, c.data_precision, c.data_scale, c.column_id, "
         "c.character_set_name, c.char_col_decl_length, c.char_length, c.Nullable from user_tab_columns c where "
         "c.table_name = 'GOODS' order by c.column_id\ncolumns: COLUMN_NAME\nrow: ID\nrow: PRICE\nend\n",
         "goods", "ID PRICE"},
        {dbPervasiveSQL, "query: call psp_columns (null, 'GOODS', null)\ncolumns: COLUMN_NAME\nrow: A\nend\n", "goods",
         "A"},
        {dbMSAccess,
         "query: SQLColumns :TABLE_SCHEM, :TABLE_NAME\nparams: \tGoods\ncolumns: TABLE_NAME\tCOLUMN_NAME\n"
         "row: Goods\tID\nrow: goods\tX\nrow: Goods\tMemo\nend\n"
         "query: SQLPrimaryKeys :TABLE_SCHEM, :TABLE_NAME\nparams: \tGoods\ncolumns: COLUMN_NAME\nrow: ID\nend\n",
         "Goods", "ID Memo"},
        {dbParadox, "query: Select * from GOODS\ncolumns: ID\tNAME\nrow: 1\tx\nend\n", "goods", "ID NAME"},
    };
    // Several engines are asked for GOODS in capitals although the test says goods. Access keeps
    // the name as given, and the row for the table goods is left out when Goods is asked for.
    for (const auto& c : cases) {
        test::TRecordingConnection conn;
        conn.DatabaseType = c.engine;
        // GetDBFields is called directly here and not through a whole comparison, so the test
        // opens the connection itself.
        conn.SetConnected(true);
        conn.LoadFixtureText(c.fixture);
        TTableDataComparer cmp;
        std::vector<std::string> errors;
        cmp.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
        cmp.SetDBCConnectionMaster(&conn);
        cmp.TableOptionsMaster.TableName = c.table;
        auto q = conn.CreateQuery();
        EXPECT_TRUE(cmp.TableOptionsMaster.GetDBFields(q.get())) << c.columns << (errors.empty() ? "" : errors[0]);
        // Joined with one space, so a name that kept the blank after ID in the first fixture would
        // show as two spaces and fail.
        EXPECT_EQ(JoinLines(cmp.TableOptionsMaster.DBFlds, " "), c.columns);
    }
}

// MS Access answers the catalogue calls as its ODBC driver documents them.
TEST(OLEDBExtract, ReadsAnAccessCatalogueOnTheRecordingAdapter) {
    test::TRecordingConnection conn;
    conn.ConnectionType = cnADO;
    conn.DatabaseType = dbMSAccess;
    // Holds an answer for each step of the extraction: the table list, then columns, primary key
    // and indexes of Goods, and last the list of views.
    conn.LoadFixtureText(
        "query: SQLTables :TABLE_TYPE\nparams: \ncolumns: TABLE_SCHEM\tTABLE_NAME\tTABLE_TYPE\n"
        "row: \\N\tGoods\tTABLE\nrow: \\N\tMSysObjects\tSYSTEM TABLE\nrow: \\N\tLinked\tLINK\n"
        "row: \\N\tCheap\tVIEW\nend\n"
        "query: SQLColumns :TABLE_SCHEM, :TABLE_NAME\nparams: \tGoods\n"
        "columns: COLUMN_NAME\tDATA_TYPE\tCOLUMN_SIZE\tDECIMAL_DIGITS\tNULLABLE\n"
        "row: ID\t4\t10\t0\t0\nrow: Note\t-10\t1073741823\t\\N\t1\nrow: Price\t2\t19\t4\t1\n"
        "row: Big\t-5\t19\t0\t1\nrow: Odd\t-150\t0\t0\t1\nend\n"
        "query: SQLPrimaryKeys :TABLE_SCHEM, :TABLE_NAME\nparams: \tGoods\n"
        "columns: COLUMN_NAME\tKEY_SEQ\tPK_NAME\nrow: ID\t1\tPrimaryKey\nend\n"
        "query: SQLStatistics :TABLE_SCHEM, :TABLE_NAME\nparams: \tGoods\n"
        "columns: TYPE\tINDEX_NAME\tNON_UNIQUE\tORDINAL_POSITION\tCOLUMN_NAME\n"
        "row: 0\t\\N\t\\N\t\\N\t\\N\nrow: 1\tPrimaryKey\t0\t1\tID\nrow: 3\tByPrice\t1\t1\tPrice\nend\n"
        "query: SQLTables :TABLE_TYPE\nparams: VIEW\ncolumns: TABLE_SCHEM\tTABLE_NAME\tTABLE_TYPE\n"
        "row: \\N\tCheap\tVIEW\nend\n");
    TCustomDBStructure s;
    s.Objs = std::make_unique<TObjs>();
    TMSAccessDBExtract e;
    e.SetDBStructure(&s);
    e.SetDBCConnection(&conn);
    std::vector<std::string> errors, log;
    e.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    e.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log.push_back(t); };
    ASSERT_TRUE(e.ExtractDatabase()) << (errors.empty() ? "" : errors[0]);
    TObjs& o = *static_cast<TObjs*>(s.Objs.get());
    EXPECT_EQ(o.GetDatabaseType(), dbMSAccess);
    EXPECT_EQ(o.Tables.Count(), 1);  // system and linked tables are left out
    TTblData* t = o.GetTable("Goods");
    ASSERT_NE(t, nullptr);
    // All five columns are kept, including Odd, whose type the extractor does not know.
    ASSERT_EQ(t->Columns.size(), 5u);
    EXPECT_EQ(t->Columns[1]->FieldType, iftNVarChar);  // memo
    // Precision and scale are taken from the COLUMN_SIZE and DECIMAL_DIGITS values in the Price
    // row, 19 and 4.
    EXPECT_EQ(t->Columns[2]->Precision, 19);
    EXPECT_EQ(t->Columns[2]->Scale, 4);
    EXPECT_EQ(t->Columns[3]->FieldType, iftBigInt);
    EXPECT_FALSE(t->Columns[0]->Nullable);
    bool unknownLogged = false;
    // The unknown type goes to the log with table, column and number; it does not make the
    // extraction fail.
    for (const auto& l : log) unknownLogged |= l == "Unknown datatype: Goods / Odd: -150";
    EXPECT_TRUE(unknownLogged);
    ASSERT_EQ(o.Constraints.Count(), 1);
    auto* pk = static_cast<TCtrData*>(o.Constraints[0]);
    EXPECT_EQ(pk->GetObjName(), "");
    // The name from the catalogue is kept as the system name only, and the constraint's own name
    // stays empty.
    EXPECT_EQ(pk->SysName, "PrimaryKey");
    ASSERT_NE(o.GetIndex("Goods.ByPrice"), nullptr);
    // The statistics answer has three rows but only ByPrice becomes an index: one row has no name,
    // and PrimaryKey is already there as the constraint.
    EXPECT_EQ(o.Indices.Count(), 1);
    ASSERT_NE(o.GetView("Cheap"), nullptr);
    EXPECT_EQ(o.GetView("Cheap")->Body, "");  // no INFORMATION_SCHEMA here: logged, not failed

    // another connection type is refused; an ADO adapter without connection is no empty success
    conn.ConnectionType = cnIBDAC;
    // Cleared so that the last entry read below can only come from the refused run.
    errors.clear();
    EXPECT_FALSE(e.ExtractDatabase());
    EXPECT_EQ(errors.back(), "Connection.ConnectionType must be: cnADO.");
    // Never given a connection, so the extraction has to fail with a message and not report an
    // empty database as read.
    TDBCConnectionADO bare;
    e.SetDBCConnection(&bare);
    EXPECT_FALSE(e.ExtractDatabase());
    EXPECT_EQ(errors.back(), "ADOConnection not assigned.");
}
