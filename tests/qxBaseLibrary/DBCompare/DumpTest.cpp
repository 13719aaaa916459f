// Scripts the servers' own dump tools write (pg_dump with and without data,
// mysqldump with triggers and views) from a schema the test makes, read by
// the parsers: no error, and the model equal to the live extraction.
#include <gtest/gtest.h>


#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcMySQLDatabaseExtract.h"
#include "dbcMySQLParser.h"
#include "dbcPGDatabaseExtract.h"
#include "dbcPGSQLParser.h"
#include "LiveDriver.h"
#include "qxSqlServers.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::dbc::live::ExpectSameModel;
using qx::dbc::live::Messages;

namespace {

// Reads one throwaway database twice and checks that both readings give the same model. The
// extractor runs over a live connection inside Live's constructor, and the matching parser reads
// the text that the server's dump tool writes for the same database. The database therefore has to
// be filled before Live is built, and the dump is taken after that with no change in between.
// ExpectSameModel compares the two object sets, and the checks after it look at details that each
// test cares about.
template <class Extract>
struct Live {
    // Members are destroyed in reverse order, so the extractor goes first, while the structure,
    // the adapter and the connection it was given still exist.
    TADOConnection connection;
    TDBCConnectionADO adapter;
    TCustomDBStructure structure;
    Extract extract;
    // The result of ExtractDatabase; a test must assert it before it uses the model.
    bool ok;
    Live(TDatabaseType engine, const std::string& cs) {
        connection.ConnectionString = cs;
        adapter.SetConnection(&connection);
        adapter.SetDatabaseType(engine);
        // This has to be a TObjs, since Objs() below casts to that type without a check.
        structure.Objs = std::make_unique<TObjs>();
        extract.SetDBStructure(&structure);
        extract.SetDBCConnection(&adapter);
        // Error texts are dropped here, so a failed extraction shows only as ok being false.
        extract.OnErrorMessage = [](TObjectBase*, const std::string&) {};
        ok = extract.ExtractDatabase();
    }
    TObjs& Objs() { return *static_cast<TObjs*>(structure.Objs.get()); }
};

}  // namespace

TEST(Dumps, PgDumpWithDataAndSchemaOnlyReadLikeTheLiveDatabase) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string db = s.CreateDatabase("pgdump");
    auto c = test::Connect(s.ConnectionString(db));
    c->Execute(test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/PostgreSQL/pg_master.sql"));
    // PostgreSQL lets only a superuser create an operator class, hence the admin connection for
    // this one statement.
    test::Connect(s.AdminConnectionString(db))
        ->Execute("CREATE OPERATOR CLASS public.int4_rev FOR TYPE int4 USING btree AS OPERATOR 1 <, "
                  "OPERATOR 2 <=, OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >, FUNCTION 1 btint4cmp(int4, int4)");
    // The values hold a real tab, a doubled quote and non-ASCII text, so the dump with data
    // carries rows that could upset a parser looking for statements.
    c->Execute("INSERT INTO public.customer (code, dbl, \"Name\") VALUES ('A1', 1.5, 'x\ty'), ('B2', 2, '中''文')");
    Live<TPGDBExtract> live(dbPostgreSQL, s.ConnectionString(db));
    ASSERT_TRUE(live.ok);
    // The empty flags dump the rows as well, and -s dumps the schema alone; both must give the
    // same model.
    for (const std::string& flags : {std::string(), std::string("-s ")}) {
        SCOPED_TRACE(flags);
        const std::string script = live::PgDump(db, flags);
        ASSERT_NE(script.find("CREATE TABLE public.customer"), std::string::npos) << script;
        live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, script);
        EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << Messages(dump.parser.MsgManager);
        const std::string warnings = Messages(dump.parser.MsgManager);
        // No error was counted, yet the messages must still name these two objects, so a silent
        // reading fails here.
        for (const char* left : {"Sequence public.bill_seq", "customer_lower_code"})
            EXPECT_NE(warnings.find(left), std::string::npos) << left << "\n" << warnings;
        ExpectSameModel(live.Objs(), dump.objs);
        // the texts keep the schema they name
        EXPECT_NE(dump.objs.GetView("public.v_customer")->CreateDef().find("FROM public.customer c"),
                  std::string::npos);
        EXPECT_NE(dump.objs.GetTrigger("public.customer.customer_tr")->CreateDef().find("public.trg_fn()"), std::string::npos);
        // types, operators (with the owner ALTER OPERATOR gives), operator
        // classes and conversions
        EXPECT_NE(dump.objs.GetDomain("public.addr"), nullptr);
        EXPECT_EQ(dump.objs.OperatorClasses.Count(), 1);
        EXPECT_EQ(dump.objs.Conversions.Count(), 1);
        // Fatal on a mismatch, because the next lines index the first operator of the dump.
        ASSERT_EQ(dump.objs.Operators.Count(), 1);
        EXPECT_EQ(dump.objs.Operators[0]->OwnerName, "qxtest");
        EXPECT_EQ(dump.objs.Operators[0]->CreateDef(), live.Objs().Operators[0]->CreateDef());
    }
}

TEST(Dumps, MysqldumpWithTriggersAndViewsReadsLikeTheLiveDatabase) {
    test::SqlServer& s = test::MariaDBServer();
    const std::string db = s.CreateDatabase("mydump");
    {
        auto c = test::Connect(s.ConnectionString(db));
        const std::string script =
            test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/MySQL/mariadb_master.sql");
        size_t from = 0;
        // Cuts the script at each semicolon that ends a line: for "A;\nB;\n" it runs A from 0 to
        // 1, goes on at 3 and runs B. A statement with such a semicolon inside would be cut in
        // two, and text after the last one is not run.
        for (size_t at; (at = script.find(";\n", from)) != std::string::npos; from = at + 2)
            c->Execute(script.substr(from, at - from));
        // One column for each case checked at the end: a bit literal, a virtual and a persistent
        // generated column, and a default with a quote and non-ASCII text.
        c->Execute("CREATE TABLE gen (id int PRIMARY KEY, flags bit(3) DEFAULT b'101', "
                   "twice int GENERATED ALWAYS AS (id * 2) VIRTUAL, kept int AS (id + 1) PERSISTENT, "
                   "note varchar(20) DEFAULT '默认''值') ENGINE=InnoDB");
        c->Execute("INSERT INTO gen (id) VALUES (1), (2)");
        // Sent on its own, because the body holds a semicolon before a line break and the loop
        // above would cut it there. The semicolon inside 'x;y' tests the same care in the parser.
        c->Execute("CREATE TRIGGER gen_bi BEFORE INSERT ON gen FOR EACH ROW BEGIN\n"
                   "  IF NEW.note IS NULL THEN SET NEW.note = 'x;y'; END IF;\nEND");
    }
    Live<TMySQLDBExtract> live(dbMySQL, s.ConnectionString(db));
    ASSERT_TRUE(live.ok);
    const std::string script = live::MariaDBDump(db);
    // Makes sure the dump really switches its delimiter for triggers; otherwise the parser would
    // not be tested on it.
    ASSERT_NE(script.find("DELIMITER ;;"), std::string::npos) << script;
    // Views stand inside version comments, which MySQL servers run as code, so the parser has to
    // read into them and not skip them as remarks.
    ASSERT_NE(script.find("/*!50001 CREATE"), std::string::npos) << script;
    live::ReadScript<TMySQLParser> dump(dbMySQL, script);
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << Messages(dump.parser.MsgManager);
    // the sequence is left out with the warning the live reader gives
    for (const TMsgManager* m : {&live.extract.MsgManager, &dump.parser.MsgManager})
        EXPECT_NE(Messages(*m).find("Sequence seq1 is left out."), std::string::npos) << Messages(*m);
    ExpectSameModel(live.Objs(), dump.objs);
    TTblData* gen = dump.objs.GetTable("gen");
    ASSERT_NE(gen, nullptr);
    EXPECT_EQ(FindField(gen->Columns, "flags")->GetDefValue(), "b'101'");
    EXPECT_EQ(FindField(gen->Columns, "twice")->Generated, 'V');
    // PERSISTENT is MariaDB's other word for STORED, hence 'S'.
    EXPECT_EQ(FindField(gen->Columns, "kept")->Generated, 'S');
    // A missing view yields an empty text and a failed comparison instead of a null dereference.
    EXPECT_EQ(dump.objs.GetView("v_merge") ? dump.objs.GetView("v_merge")->Algorithm : "", "MERGE");
}
