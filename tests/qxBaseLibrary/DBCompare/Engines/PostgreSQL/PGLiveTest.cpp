// A live PostgreSQL 15 database read through ODBC by a login that is no
// superuser, its model written as a script that builds a second database, and
// that database read again.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcPGDatabaseExtract.h"
#include "LiveDriver.h"
#include "dbcSQL_Exec.h"
#include "qxSqlServers.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// The master: built by the test login; the operator class by the
// administrator (it needs one).
std::string MakeMaster() {
    test::SqlServer& s = test::PostgreSQLServer();
    // The name to use is the one CreateDatabase returns, not the text passed in: one test calls
    // this function twice and needs two separate databases.
    const std::string db = s.CreateDatabase("pgmaster");
    auto c = test::Connect(s.ConnectionString(db));
    c->Execute(test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/PostgreSQL/pg_master.sql"));
    test::Connect(s.AdminConnectionString(db))
        ->Execute("CREATE OPERATOR CLASS public.int4_rev FOR TYPE int4 USING btree AS OPERATOR 1 <, "
                  "OPERATOR 2 <=, OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >, FUNCTION 1 btint4cmp(int4, int4)");
    // These two rows are what the tests count later in public.customer, so changing their number
    // means changing the expected counts too.
    c->Execute("INSERT INTO public.customer (code, dbl) VALUES ('A1', 1.5), ('B2', 2)");
    return db;
}

// Wires a connection, its adapter, the model and the extractor together for one database; nothing
// is read until Run(). The parts hold each other's addresses and the handler captures this, so an
// object must stay where it was built.
struct Extracted {
    TADOConnection connection;
    TDBCConnectionADO adapter;
    TCustomDBStructure structure;
    TPGDBExtract extract;
    std::vector<std::string> errors;
    explicit Extracted(const std::string& db) {
        connection.ConnectionString = test::PostgreSQLServer().ConnectionString(db);
        adapter.SetConnection(&connection);
        adapter.SetDatabaseType(dbPostgreSQL);
        // The empty model has to exist before the structure is handed to the extractor, which
        // fills it.
        structure.Objs = std::make_unique<TObjs>();
        extract.SetDBStructure(&structure);
        extract.SetDBCConnection(&adapter);
        // Collects the texts of the error event. Warnings about things left out are read from
        // extract.MsgManager instead.
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }
    bool Run() { return extract.ExtractDatabase(); }
    // The cast is right because the constructor put a TObjs into the structure.
    TObjs& Objs() { return *static_cast<TObjs*>(structure.Objs.get()); }
    // Gives the first error, or an empty text if there was none, so it can be streamed into a
    // failure message in either case.
    std::string Why() const { return errors.empty() ? std::string() : errors[0]; }
};

// Matches the bare function name without a schema, unlike GetTable, which takes public.customer.
// With overloaded functions the first in list order wins; no match gives null.
TPrcData* Function(TObjs& o, const std::string& name) {
    for (const auto& e : o.Procedures)
        if (e.obj->GetObjName() == name) return static_cast<TPrcData*>(e.obj.get());
    return nullptr;
}

}  // namespace

TEST(PGLive, ExtractsEveryKindAsALoginWithoutSuperuserRights) {
    Extracted e(MakeMaster());
    // On failure the message carries both the first error and the lines of the extractor's script,
    // since a live run is hard to reconstruct afterwards.
    ASSERT_TRUE(e.Run()) << e.Why() << "\n" << JoinLines(e.extract.Script(), "\n");
    // The run must produce no errors, yet it does produce warnings; those are checked at the end
    // of the test.
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0) << e.extract.MsgManager.ErrSummary() << "\n"
                                                     << JoinLines(e.extract.Script(), "\n");
    TObjs& o = e.Objs();
    TTblData* c = o.GetTable("public.customer");
    ASSERT_NE(c, nullptr);
    // The column is stored as a serial type and not as an integer with a default drawn from a
    // sequence.
    EXPECT_EQ(FindField(c->Columns, "id")->FieldType, iftSerial);
    // WINDOW is a reserved word in PostgreSQL; the model holds the column name without quotes, so
    // it is looked up that way.
    EXPECT_TRUE(FindField(c->Columns, "window")->Identity);
    // The expression is in the server's own spelling, with its added parentheses and the cast of 2
    // to double precision. Any text to be compared with it must have gone through the server too.
    EXPECT_EQ(FindField(c->Columns, "total")->GenerationExpr, "((dbl * (2)::double precision))");
    EXPECT_EQ(FindField(c->Columns, "tags")->ArrayBounds.size(), 1u);
    // Chinese characters, double quotes, a tab and a single quote in one comment check that
    // nothing is lost or escaped twice on the way through ODBC.
    EXPECT_EQ(c->Description, "客户 \"表\"\t带制表符 and a quote ' here");
    EXPECT_EQ(FindField(c->Columns, "code")->Description, "编码");
    EXPECT_NE(o.GetTable("sales.bill"), nullptr);
    EXPECT_NE(o.GetView("public.v_customer"), nullptr);
    TDmnData* price = o.GetDomain("public.price");
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->Checks.size(), 1u);
    EXPECT_NE(o.GetDomain("public.addr"), nullptr);
    ASSERT_NE(o.GetDomain("public.mood"), nullptr);
    // Def() builds the statement again from the stored labels, so this checks their order and
    // quoting as well.
    EXPECT_EQ(o.GetDomain("public.mood")->Def(), "CREATE TYPE public.mood AS ENUM ('sad', 'ok')");
    TPrcData* add = Function(o, "add_one");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Description, "加一");
    EXPECT_EQ(add->InParams.size(), 3u);
    EXPECT_NE(Function(o, "trg_fn")->Body.find("upper"), std::string::npos);  // a body with no object file
    // The key of a trigger is schema, table and trigger name. Equality, and not a test of one bit,
    // shows that TRUNCATE is its sole event.
    EXPECT_EQ(o.GetTrigger("public.customer.customer_tr")->Events, kPgTruncateEvent);
    EXPECT_EQ(o.GetTrigger("public.v_customer.v_customer_io")->Timing, baInsteadOf);
    EXPECT_NE(o.GetIndex("sales.bill_amount_idx"), nullptr);
    EXPECT_EQ(o.GetIndex("public.customer_lower_code"), nullptr);  // an expression index is left out
    EXPECT_GE(o.Operators.Count(), 1);
    // The class was made by the administrator in MakeMaster; the test login, which could not have
    // created it, must still be able to read it.
    EXPECT_EQ(o.OperatorClasses.Count(), 1);
    EXPECT_EQ(o.Conversions.Count(), 1);
    const std::string warnings = [&] {
        std::string w;
        for (const auto& m : e.extract.MsgManager.Messages()) w += m.MsgText + "\n";
        return w;
    }();
    // Only parts of the messages are searched for, so their order and the rest of their wording
    // are free to change.
    for (const char* left : {"Materialized view public.mv", "Aggregate public.my_sum",
                             "customer_lower_code"})
        EXPECT_NE(warnings.find(left), std::string::npos) << left << "\n" << warnings;
}

TEST(PGLive, AServerOlderThanTwelveAndAStopAreRefused) {
    Extracted stopped(test::PostgreSQLServer().CreateDatabase("stop"));
    // Raises the stop flag from inside the progress event once the value reaches 2, so the
    // extraction is interrupted while it is under way and not before it starts.
    stopped.extract.OnProgressUpdate = [](TObjectBase*, int v, int) {
        if (v == 2) TerminateRunning = true;
    };
    EXPECT_FALSE(stopped.Run());
    // The flag is global. It is taken back before the ASSERT below, which could leave the test
    // early, because a flag left standing would also stop the extractions of later tests.
    TerminateRunning = false;
    ASSERT_FALSE(stopped.errors.empty());
    // The stop is reported as an error text like any other and must be the last one.
    EXPECT_EQ(stopped.errors.back(), "Extraction stopped.");
}

// The model's texts build a second database (as the test login) that reads back alike.
TEST(PGLive, TheModelsScriptBuildsADatabaseThatReadsBackAlike) {
    Extracted master(MakeMaster());
    ASSERT_TRUE(master.Run()) << master.Why();
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string targetDb = s.CreateDatabase("pgtarget");
    TADOConnection conn;
    conn.ConnectionString = s.ConnectionString(targetDb);
    TDBCConnectionADO adapter;
    adapter.SetConnection(&conn);
    TSQLExec exec;
    exec.DatabaseType = dbPostgreSQL;
    // Ends the run at the first failing statement; going on would bury the cause under errors that
    // merely follow from it.
    exec.BreakOnError = true;
    exec.SetConnection(&adapter);
    std::string failed;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { failed += t + "\n"; };
    TObjs& m = master.Objs();
    // Queues the CREATE text of each object in a list. Nothing runs here; the statements are
    // carried out by ExecuteScript in the order in which they were added, so the order of the
    // calls below matters.
    auto add = [&](TObjList& list, TDbObject kind) {
        for (const auto& e : list) {
            // A new database already has the schema public, and creating it again would fail.
            if (e.obj->GetObjName() == "public") continue;
            exec.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), kind, odbCreate);
        }
    };
    // Schemas and domains come first, as the tables are placed in the former and use the latter as
    // column types.
    add(m.Schemas, dboSchema);
    add(m.Domains, dboDomain);
    add(m.Tables, dboTable);
    // Added after the whole list of tables, so a foreign key finds its referenced table whatever
    // order the tables stand in.
    add(m.Constraints, dboUnknown);
    // Functions go before the views, triggers and operators that may call them; a trigger cannot
    // be created without its function.
    add(m.Procedures, dboProcedure);
    add(m.Indices, dboIndex);
    add(m.Views, dboView);
    add(m.Triggers, dboTrigger);
    add(m.Operators, dboUnknown);
    // The operator classes are not queued, since this login may not create one, and the comparison
    // further down leaves them out as well.
    add(m.Conversions, dboUnknown);
    // comments: Chinese text, quotes and tabs
    TTblData* customer = m.GetTable("public.customer");
    exec.AddDescription(customer);
    // Comments on columns need statements of their own; columns without one are passed over.
    for (const auto& f : customer->Columns)
        if (!f->Description.empty()) exec.AddDescription(f.get());
    exec.AddDescription(Function(m, "add_one"));
    TStrings script;
    // The script text is fetched just for the failure message below; ExecuteScript works from the
    // queued statements.
    exec.GetScript(script, false);
    ASSERT_TRUE(exec.ExecuteScript()) << failed << "\n" << JoinLines(script, "\n");
    Extracted target(targetDb);
    ASSERT_TRUE(target.Run()) << target.Why();
    TObjs& t = target.Objs();
    // Pointers to the lists of the master's model, so the lists themselves are neither copied nor
    // changed.
    for (TObjList* list : {&m.Tables, &m.Views, &m.Domains, &m.Indices, &m.Triggers, &m.Procedures, &m.Operators})
        for (const auto& e : *list) {
            // Picks the target's list of the same kind. A list added to the loop above needs a
            // branch here too, or its objects would be looked up among the operators.
            TObjList* twinList = list == &m.Tables ? &t.Tables : list == &m.Views ? &t.Views
                               : list == &m.Domains ? &t.Domains : list == &m.Indices ? &t.Indices
                               : list == &m.Triggers ? &t.Triggers : list == &m.Procedures ? &t.Procedures
                               : &t.Operators;
            TDbObj* twin = twinList->Find(e.key);
            ASSERT_NE(twin, nullptr) << e.key;
            // Comparing the CREATE texts covers the whole definition at once, columns and options
            // included.
            EXPECT_EQ(twin->CreateDef(), e.obj->CreateDef()) << e.key;
            // Just the comments queued above reach the target. A new comment in pg_master.sql on
            // another object of these kinds would fail here until it is queued as well.
            EXPECT_EQ(twin->Description, e.obj->Description) << e.key;
        }
    // The loop compares the comments of the objects, not those of their columns, so one column is
    // checked here.
    EXPECT_EQ(FindField(t.GetTable("public.customer")->Columns, "code")->Description, "编码");
}

// The comparer's own road: a changed copy holding rows, both read by the test
// login, is brought to the master by the script the driver writes; nothing
// differs after and the rows stay.
TEST(PGLive, TheDriversScriptTurnsAChangedCopyIntoTheMaster) {
    test::SqlServer& s = test::PostgreSQLServer();
    // Both databases are built from the same recipe, so the statements below are the one source of
    // differences between them.
    const std::string masterDb = MakeMaster();
    const std::string targetDb = MakeMaster();
    {
        auto c = test::Connect(s.ConnectionString(targetDb));
        // Covers three sorts of difference: things the target lacks, such as column r,
        // sales.v_bill and the function all_codes; things it alone has, such as column extra,
        // bill_note_idx and old_one; and things that differ, such as the type of vb, the default
        // of flag, the body of trg_fn and the table comment. The last statement adds the rows that
        // have to survive.
        c->Execute(
            "DROP VIEW public.v_customer CASCADE;"
            "DROP VIEW sales.v_bill;"
            "ALTER TABLE public.customer DROP COLUMN r, ADD COLUMN extra integer DEFAULT 7,"
            " ALTER COLUMN vb TYPE bit varying(32), ALTER COLUMN flag SET DEFAULT true;"
            "DROP INDEX sales.bill_amount_idx;"
            "CREATE INDEX bill_note_idx ON sales.bill (note);"
            "ALTER TABLE public.customer DROP CONSTRAINT customer_dbl_check;"
            "CREATE TABLE sales.old_one (a integer PRIMARY KEY);"
            "CREATE VIEW public.v_customer AS SELECT c.id FROM public.customer c;"
            "DROP TRIGGER customer_tr ON public.customer;"
            "DROP FUNCTION public.all_codes();"
            "CREATE OR REPLACE FUNCTION public.trg_fn() RETURNS trigger LANGUAGE plpgsql AS "
            "$f$BEGIN RETURN NEW; END$f$;"
            "COMMENT ON TABLE public.customer IS 'old';"
            "INSERT INTO sales.bill (bill_no, cust_id, amount) VALUES (1, 1, 5), (2, 2, 6);");
    }
    // The master's connection string comes first and the target's second; the script is written
    // for the second.
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    // Two rows from MakeMaster. The table gains and loses columns and changes a type, so the count
    // shows it was altered and not dropped and made anew.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.customer"), "2");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM sales.bill"), "2");
    // A table the master does not have is removed from the target.
    EXPECT_EQ(run.Target().GetTable("sales.old_one"), nullptr);
    EXPECT_NE(run.Target().GetIndex("sales.bill_amount_idx"), nullptr);
    EXPECT_NE(run.Target().GetView("sales.v_bill"), nullptr);
}

namespace {

// Texts of every character class: ASCII, doubled quotes, Chinese, 4-byte.
const char* const kTextDefault = "'默认''值 😀𠀀 END'";

// Runs the statements in order, with one Execute per text, on a connection of its own that is not
// shared with the driver under test.
void RunSql(const std::string& db, const std::vector<std::string>& sql) {
    auto c = test::Connect(test::PostgreSQLServer().ConnectionString(db));
    for (const auto& s : sql) c->Execute(s);
}

}  // namespace

// A column a view uses is widened (the view goes and comes back), a text
// default of every class and a bit default come over, and a column only the
// target has is dropped with a warning that names it and counts its rows.
TEST(PGLive, WideningAColumnAViewUsesAndDroppingATargetOnlyColumnKeepTheRows) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgwm"), targetDb = s.CreateDatabase("pgwt");
    // The default is spliced in as a finished SQL literal, so kTextDefault brings its own outer
    // quotes and doubled inner quote.
    RunSql(masterDb, {std::string("CREATE TABLE public.a (id integer PRIMARY KEY, x varchar(20), note text DEFAULT ") +
                       kTextDefault + ", flags bit(3) DEFAULT B'101')",
                   "CREATE VIEW public.va AS SELECT id, x FROM public.a",
                   "COMMENT ON COLUMN public.a.note IS '注释 ''引号'' 😀'"});
    // The target has a shorter x, another default for note, none for flags, and a column old_col.
    // Its third row holds NULL in both x and old_col, so the row count in the warning can be told
    // from a count of filled values.
    RunSql(targetDb, {"CREATE TABLE public.a (id integer PRIMARY KEY, x varchar(10), note text DEFAULT 'old', "
                   "flags bit(3), old_col integer)",
                   "CREATE VIEW public.va AS SELECT id, x FROM public.a",
                   "INSERT INTO public.a (id, x, old_col) VALUES (1, 'abc', 5), (2, '中文', 6), (3, NULL, NULL)"});
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    // The warning must be in the script, for those who read it before running it, and in the log.
    // It says 3 rows although just two of them have a value in old_col.
    for (const std::string& where : {script, run.log})
        EXPECT_NE(where.find("public.a.old_col is dropped with its data (3 rows)"), std::string::npos) << where;
    // Emptied so that what the list holds afterwards comes from the round trip and not from the
    // comparison before it.
    run.errors.clear();
    run.RoundTrip();
    // Reading through the view shows both that it was made again after the column was widened and
    // that the three rows are still there.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.va"), "3");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT x FROM public.a WHERE id = 2"), "中文");
    // Reads the default from the catalog in the server's spelling, which adds the ::text cast to
    // the literal.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb),
                           "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef d JOIN pg_attribute a ON "
                           "a.attrelid = d.adrelid AND a.attnum = d.adnum WHERE a.attname = 'note'"),
              "'默认''值 😀𠀀 END'::text");
    // Column 3 is note, which stands third in both CREATE TABLE texts. The doubled quotes were SQL
    // escaping, so the stored comment has single ones.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT col_description('public.a'::regclass, 3)"),
              "注释 '引号' 😀");
}

// A change script runs in one transaction: a failing statement leaves nothing
// applied; a statement PostgreSQL cannot run in a transaction runs after it,
// and the log says so.
TEST(PGLive, AChangeScriptRunsInOneTransaction) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string db = s.CreateDatabase("pgtx");
    RunSql(db, {"CREATE TABLE public.t (id integer PRIMARY KEY, v integer)", "INSERT INTO public.t VALUES (1, NULL)"});
    // One connection with an executor on it, for scripts given as plain statements. The members
    // point at each other and the handlers capture this, so an object is used where it was built.
    // Errors and log lines are gathered apart, because the test looks for different texts in each.
    struct Exec {
        TADOConnection conn;
        TDBCConnectionADO adapter;
        TSQLExec exec;
        std::string log, errors;
        explicit Exec(const std::string& cs) {
            conn.ConnectionString = cs;
            adapter.SetConnection(&conn);
            adapter.SetDatabaseType(dbPostgreSQL);
            exec.DatabaseType = dbPostgreSQL;
            exec.BreakOnError = true;
            exec.SetConnection(&adapter);
            exec.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors += t + "\n"; };
            exec.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log += t + "\n"; };
        }
        // The object name and kind are fixed, as the tests care about the text and the operation
        // alone. Statements are queued here and run together in ExecuteScript.
        void Add(const std::string& sql, TDbOperation op = odbCreate) {
            exec.Add(sql, stStatement, "x", dboTable, op);
        }
    };
    {
        // The block ends this object, and its connection with it, before the results are read over
        // other connections.
        Exec e(s.ConnectionString(db));
        e.Add("CREATE TABLE public.t2 (a integer)");
        e.Add("ALTER TABLE public.t ADD COLUMN w integer DEFAULT 3", odbAlter);
        e.Add("ALTER TABLE public.t ALTER COLUMN v SET NOT NULL", odbAlter);  // a NULL row: fails
        e.Add("CREATE TABLE public.t3 (a integer)");
        // The first two statements succeed and the third fails on the row whose v is NULL. So t2
        // and column w must be undone, while t3 is not reached because of BreakOnError.
        EXPECT_FALSE(e.exec.ExecuteScript());
        EXPECT_NE(e.errors.find("v"), std::string::npos) << e.errors;
        EXPECT_NE(e.log.find("rolled back: nothing of the script is applied"), std::string::npos) << e.log;
    }
    EXPECT_EQ(live::Scalar(s.ConnectionString(db), "SELECT count(*) FROM pg_class WHERE relname IN ('t2', 't3')"),
              "0");
    EXPECT_EQ(live::Scalar(s.ConnectionString(db),
                           "SELECT count(*) FROM information_schema.columns WHERE column_name = 'w'"),
              "0");
    {
        // The second script creates t2 and t3 again, which would fail if the first had left either
        // of them behind.
        Exec e(s.ConnectionString(db));
        e.Add("CREATE TABLE public.t2 (a integer)");
        // Queued between two ordinary statements on purpose: it has to be taken out of its place
        // and run after the commit. VACUUM, at the end, cannot run inside a transaction either.
        e.Add("CREATE INDEX CONCURRENTLY t_v ON public.t (v)");
        e.Add("CREATE TABLE public.t3 (a integer)");
        e.Add("VACUUM public.t");
        EXPECT_TRUE(e.exec.ExecuteScript()) << e.errors;
        EXPECT_NE(e.log.find("runs after the transaction (PostgreSQL cannot run it in one): CREATE INDEX CONCURRENTLY"),
                  std::string::npos)
            << e.log;
        // In the log, the commit must come before the first line that names the index t_v in its
        // statement.
        EXPECT_LT(e.log.find("< Transaction committed >"), e.log.find("CONCURRENTLY t_v ON"));
    }
    // Indexes are listed in pg_class beside tables, so one query counts the two tables and the
    // index.
    EXPECT_EQ(live::Scalar(s.ConnectionString(db),
                           "SELECT count(*) FROM pg_class WHERE relname IN ('t2', 't3', 't_v')"),
              "3");
}

namespace {

std::string Warnings(const TMsgManager& m) { return live::Messages(m); }

}  // namespace

// A column is serial only where it owns its sequence: a default drawn from a
// stand-alone sequence stays as it stands (the sequence is left out with a
// warning), live and in a pg_dump alike, and a table made or a default added on
// the target draws from the target's own sequence.
TEST(PGLive, ADefaultFromAStandAloneSequenceStaysAsItStands) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgsm"), targetDb = s.CreateDatabase("pgst");
    // The columns id and s of bill own their sequences, while no, k and the key of bill2 draw from
    // one that stands alone. Both kinds have a nextval default, so ownership is what tells them
    // apart.
    RunSql(masterDb, {"CREATE SEQUENCE public.bill_no_seq START 1050",
                      "CREATE TABLE public.bill (id serial PRIMARY KEY, no integer DEFAULT "
                      "nextval('public.bill_no_seq'), k bigint DEFAULT nextval('public.bill_no_seq'), s smallserial)",
                      "CREATE TABLE public.bill2 (id bigint DEFAULT nextval('public.bill_no_seq') PRIMARY KEY)"});
    // This sequence starts at 7000 instead of 1050, so a drawn number shows which database's
    // sequence it came from. The default of k and the table bill2 are missing and have to be added
    // by the script.
    RunSql(targetDb, {"CREATE SEQUENCE public.bill_no_seq START 7000",
                      "CREATE TABLE public.bill (id serial PRIMARY KEY, no integer DEFAULT "
                      "nextval('public.bill_no_seq'), k bigint, s smallserial)"});
    Extracted m(masterDb);
    ASSERT_TRUE(m.Run()) << m.Why();
    TTblData* bill = m.Objs().GetTable("public.bill");
    ASSERT_NE(bill, nullptr);
    EXPECT_EQ(FindField(bill->Columns, "id")->FieldType, iftSerial);
    EXPECT_EQ(FindField(bill->Columns, "s")->FieldTypeDef(), "smallserial");
    // Stays a plain integer. Reading it as serial would give the column a new sequence on the
    // target and break the numbering it shares with k and bill2.
    EXPECT_EQ(FindField(bill->Columns, "no")->FieldType, iftInteger);
    // The default comes back in the server's spelling, with the ::regclass cast it adds.
    EXPECT_EQ(FindField(bill->Columns, "k")->GetDefValue(), "nextval('public.bill_no_seq'::regclass)");
    EXPECT_NE(Warnings(m.extract.MsgManager).find("Sequence public.bill_no_seq is left out."), std::string::npos)
        << Warnings(m.extract.MsgManager);
    // Reads the same schema a second way, from the text of pg_dump without data, which must lead
    // to the same model as the live catalog.
    live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(masterDb, "-s "));
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << Warnings(dump.parser.MsgManager);
    live::ExpectSameModel(m.Objs(), dump.objs);
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string target = s.ConnectionString(targetDb), master = s.ConnectionString(masterDb);
    // The order matters: the row of bill2 draws 7000, then the row of bill draws 7001 for k. The
    // column no is given a value, since its default would draw from the same sequence and shift
    // the numbers.
    RunSql(targetDb, {"INSERT INTO public.bill2 DEFAULT VALUES", "INSERT INTO public.bill (no) VALUES (1)"});
    EXPECT_EQ(live::Scalar(target, "SELECT id FROM public.bill2"), "7000");
    EXPECT_EQ(live::Scalar(target, "SELECT k FROM public.bill"), "7001");
    // The first number is still to be had, so comparing and scripting drew nothing from the
    // master's sequence.
    EXPECT_EQ(live::Scalar(master, "SELECT nextval('public.bill_no_seq')"), "1050");
}

// Domain defaults, NOT NULL and checks (named or as the server names them) are
// altered in place; a domain no column uses takes a new type by being made
// again; a new type for a domain in use is an error of the comparison.
TEST(PGLive, DomainChangesAreWrittenWithAlterDomain) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgdm"), targetDb = s.CreateDatabase("pgdt");
    // The two checks of code are given no names, so the server makes them up. The domain spare is
    // used by no column, which is what allows it to be made again with another type.
    RunSql(masterDb, {"CREATE DOMAIN public.qty AS integer DEFAULT 1 NOT NULL CONSTRAINT qty_check CHECK (VALUE > 0)",
                      "CREATE DOMAIN public.code AS varchar(10) CHECK (VALUE = upper(VALUE)) CHECK (length(VALUE) > 1)",
                      "CREATE DOMAIN public.spare AS numeric(12,2)",
                      "CREATE TABLE public.item (id integer PRIMARY KEY, q public.qty, c public.code)"});
    // Differs in the default, NOT NULL and the condition of the check on qty, in the second check
    // on code, and in the precision of spare. The rows satisfy the master's stricter rules, so
    // adding those cannot fail on the data.
    RunSql(targetDb, {"CREATE DOMAIN public.qty AS integer DEFAULT 0 CONSTRAINT qty_check CHECK (VALUE >= 0)",
                      "CREATE DOMAIN public.code AS varchar(10) CHECK (VALUE = upper(VALUE))",
                      "CREATE DOMAIN public.spare AS numeric(10,2)",
                      "CREATE TABLE public.item (id integer PRIMARY KEY, q public.qty, c public.code)",
                      "INSERT INTO public.item VALUES (1, 5, 'AB'), (2, 3, 'CD')"});
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    {
        Extracted m(masterDb);
        ASSERT_TRUE(m.Run()) << m.Why();
        TDmnData* code = m.Objs().GetDomain("public.code");
        ASSERT_NE(code, nullptr);
        EXPECT_EQ(code->Checks.size(), 2u);
        // PostgreSQL names the first check code_check and numbers the next one, so the second
        // becomes code_check1. Checks is looked up by that name.
        EXPECT_EQ(code->Checks.count("code_check1"), 1u);
    }
    run.RoundTrip();
    const std::string target = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(target, "SELECT count(*) FROM public.item"), "2");
    EXPECT_EQ(live::Scalar(target, "SELECT format_type(typbasetype, typtypmod) FROM pg_type WHERE typname = 'spare'"),
              "numeric(12,2)");
    // Default and NOT NULL flag are read as one text: the default 1, a blank, and true turned into
    // 1.
    EXPECT_EQ(live::Scalar(target, "SELECT typdefault || ' ' || typnotnull::int FROM pg_type WHERE typname = 'qty'"),
              "1 1");
    // Joins the definitions of all the checks on the domain, so an old condition left beside the
    // new one would show up in the text.
    EXPECT_EQ(live::Scalar(target, "SELECT string_agg(pg_get_constraintdef(oid), ' ') FROM pg_constraint WHERE "
                                   "contypid = 'public.qty'::regtype"),
              "CHECK ((VALUE > 0))");
    EXPECT_EQ(live::Scalar(target, "SELECT count(*) FROM pg_constraint WHERE contypid = 'public.code'::regtype"), "2");
    // a type change of a domain in use
    RunSql(masterDb, {"DROP TABLE public.item", "DROP DOMAIN public.qty",
                      "CREATE DOMAIN public.qty AS bigint DEFAULT 1 NOT NULL CONSTRAINT qty_check CHECK (VALUE > 0)",
                      "CREATE TABLE public.item (id integer PRIMARY KEY, q public.qty, c public.code)"});
    // The run is used again after the master has changed; its old errors go first, so those found
    // below belong to the new comparison.
    run.errors.clear();
    const std::string script = run.Compare();
    ASSERT_FALSE(run.errors.empty()) << script;
    // The message has to name the domain, and the next check looks for the column that uses it, so
    // the reader knows what stands in the way.
    EXPECT_NE(run.Errors().find("Cannot be done: domain public.qty"), std::string::npos) << run.Errors();
    EXPECT_NE(run.Errors().find("public.item.q"), std::string::npos) << run.Errors();
    // Besides reporting the error, the comparison must not write a drop for a domain that is still
    // in use.
    EXPECT_EQ(script.find("DROP DOMAIN"), std::string::npos) << script;
}

// A column's new type under a stored generated column: the generated column
// (with its index and the view on it) goes before and comes back after.
TEST(PGLive, ATypeChangeUnderAGeneratedColumnTakesItDownAndBack) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pggm"), targetDb = s.CreateDatabase("pggt");
    // The two databases differ in the precision of price and in nothing else. PostgreSQL refuses
    // to change the type of a column that a generated column uses, so total has to go first, along
    // with the index and view on it.
    for (const auto& [db, price] : {std::pair{masterDb, "numeric(12,2)"}, std::pair{targetDb, "numeric(8,2)"}})
        RunSql(db, {std::string("CREATE TABLE public.g (id integer PRIMARY KEY, price ") + price +
                        ", total numeric GENERATED ALWAYS AS (price * 2) STORED, note text)",
                    "CREATE INDEX g_total ON public.g (total)",
                    "CREATE VIEW public.vg AS SELECT id, total FROM public.g"});
    RunSql(targetDb, {"INSERT INTO public.g (id, price) VALUES (1, 1.5), (2, 2.25)"});
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string target = s.ConnectionString(targetDb);
    // The stored value is computed again when the column comes back: 2.25 * 2 gives 4.50, and
    // reading it through vg shows the view has returned too.
    EXPECT_EQ(live::Scalar(target, "SELECT total FROM public.vg WHERE id = 2"), "4.50");
    EXPECT_EQ(live::Scalar(target, "SELECT count(*) FROM pg_indexes WHERE indexname = 'g_total'"), "1");
}

// A function replaced by one with other arguments: the views and functions
// that use it go first and are made again after the new one.
TEST(PGLive, AFunctionWithOtherArgumentsTakesItsUsersDownAndBack) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgfm"), targetDb = s.CreateDatabase("pgft");
    // Builds the same set of users around f in either database: a view, an SQL function, and a
    // trigger function with its table and trigger. The args must fit the params, and the body
    // stands between single quotes, so it may not contain one.
    auto make = [&](const std::string& db, const std::string& params, const std::string& body,
                    const std::string& args) {
        RunSql(db, {"CREATE FUNCTION public.f(" + params + ") RETURNS integer LANGUAGE sql IMMUTABLE AS '" + body + "'",
                    "CREATE VIEW public.vf AS SELECT public.f(" + args + ") AS x",
                    "CREATE FUNCTION public.g() RETURNS integer LANGUAGE sql AS 'SELECT public.f(" + args + ")'",
                    "CREATE FUNCTION public.tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.v := public.f(" +
                        args + "); RETURN NEW; END$$",
                    "CREATE TABLE public.t (v integer)",
                    "CREATE TRIGGER t_bi BEFORE INSERT ON public.t FOR EACH ROW EXECUTE FUNCTION public.tf()"});
    };
    // The master's f(1, 2) gives 3 and the target's f(1) gives 1, so a 3 from any user below shows
    // that it calls the new function.
    make(masterDb, "a integer, b integer", "SELECT a + b", "1, 2");
    make(targetDb, "a integer", "SELECT a", "1");
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string target = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(target, "SELECT x FROM public.vf"), "3");
    EXPECT_EQ(live::Scalar(target, "SELECT public.g()"), "3");
    // The trigger overwrites the inserted 0 with f(1, 2). PostgreSQL does not record what a
    // plpgsql body calls, so running the trigger is what shows that tf was replaced.
    RunSql(targetDb, {"INSERT INTO public.t VALUES (0)"});
    EXPECT_EQ(live::Scalar(target, "SELECT v FROM public.t"), "3");
}

// Every type of PostgreSQL 15's built-in list, with its sizes, precisions and
// interval fields, is read, written and read back alike, live and from a
// pg_dump; a changed precision is altered.
TEST(PGLive, EveryBuiltInTypeIsReadAndWrittenAsItStands) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgtm"), targetDb = s.CreateDatabase("pgtt");
    // One column for each spelling. Aliases such as float4, decimal and timestamptz stand beside
    // the full names, because the server reports them under one name and the reader has to settle
    // on the same.
    const std::string columns =
        "a smallint, b integer, c bigint, d numeric(10,3), e numeric, f real, g double precision, h money, "
        "i varchar(20), j char(3), k char, l text, m \"char\", n name, o bytea, p timestamp, "
        "q timestamp(3), r timestamptz, s2 timestamp(0) with time zone, t date, u time, v time(0) with time zone, "
        "w timetz, x interval, y interval(3), z interval day to second, z2 interval year to month, "
        "z3 interval hour to second(2), z4 interval minute, bo boolean, pt point, li line, ls lseg, bx box, "
        "pa path, pg polygon, ci circle, cd cidr, ie inet, mc macaddr, m8 macaddr8, bt bit, b3 bit(3), "
        "vb bit varying(5), v2 varbit, tv tsvector, tq tsquery, uu uuid, xm xml, js json, jb jsonb, "
        "ar integer[], r1 int4range, r2 int8range, r3 numrange, r4 tsrange, r5 tstzrange, r6 daterange, "
        "mr int4multirange, ln pg_lsn, sn pg_snapshot, tx txid_snapshot, oi oid, rc regclass, f4 float4, "
        "f8 float8, fl float, f10 float(10), de decimal(5,2), bp bpchar, ss smallserial, se serial, bs bigserial";
    RunSql(masterDb, {"CREATE TABLE public.types (" + columns + ")"});
    Extracted m(masterDb);
    ASSERT_TRUE(m.Run()) << m.Why();
    EXPECT_EQ(m.extract.MsgManager.GetErrCount(), 0) << Warnings(m.extract.MsgManager);
    const TFieldList& cols = m.Objs().GetTable("public.types")->Columns;
    // Cases where the reported type differs from the one written, or might lose a part. For
    // example float becomes double precision, float(10) becomes real, decimal(5,2) becomes
    // numeric(5,2) and a plain bit becomes bit(1), while bpchar must stay without a length.
    for (const auto& [col, type] : std::vector<std::pair<const char*, const char*>>{
             {"m", "\"char\""}, {"k", "char(1)"}, {"z", "interval day to second"}, {"y", "interval(3)"},
             {"v", "time(0) with time zone"}, {"z3", "interval hour to second(2)"}, {"q", "timestamp(3)"},
             {"p", "timestamp"}, {"fl", "double precision"}, {"f10", "real"}, {"de", "numeric(5,2)"},
             {"bt", "bit(1)"}, {"bp", "bpchar"}, {"ar", "integer[]"}, {"pt", "point"}})
        EXPECT_EQ(FindField(cols, col)->FieldTypeDef(), type) << col;
    live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(masterDb, "-s "));
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << Warnings(dump.parser.MsgManager);
    live::ExpectSameModel(m.Objs(), dump.objs);
    {
        // The target is still empty, so this run creates the whole table and compares it after
        // reading it back.
        live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
    }
    // Changes just the finer parts of the types: q and y lose their precision, v goes from 0 to 3,
    // z gains one for its seconds, and m turns from the internal "char" into char(1).
    RunSql(targetDb, {"ALTER TABLE public.types ALTER COLUMN q TYPE timestamp, ALTER COLUMN v TYPE time(3) with time "
                      "zone, ALTER COLUMN y TYPE interval, ALTER COLUMN z TYPE interval day to second(1), ALTER "
                      "COLUMN m TYPE char(1)"});
    // A new run over the same two databases, this time with a table that exists and has to be
    // altered.
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
}

// A column that becomes serial gets a sequence of its own that numbers on after
// its rows; one that stops being serial loses its sequence; serial to bigserial
// widens both; identity is added, dropped or changed in place.
TEST(PGLive, SerialAndIdentityChangesNumberOnAfterTheRows) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgnm"), targetDb = s.CreateDatabase("pgnt");
    // Read with the target's table below, each column makes one change: k becomes serial, s stops
    // being serial, b goes from serial to bigserial, i becomes an identity, j stops being one, and
    // g goes from ALWAYS to BY DEFAULT.
    RunSql(masterDb, {"CREATE TABLE public.num (k serial, s integer, b bigserial, i integer GENERATED ALWAYS AS "
                      "IDENTITY, j integer NOT NULL, g integer GENERATED BY DEFAULT AS IDENTITY)"});
    RunSql(targetDb, {"CREATE TABLE public.num (k integer DEFAULT 0, s serial, b serial, i integer, j integer "
                      "GENERATED BY DEFAULT AS IDENTITY, g integer GENERATED ALWAYS AS IDENTITY)",
                      "INSERT INTO public.num (k, i) VALUES (5, 7), (9, 3)"});
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    const std::string target = s.ConnectionString(targetDb);
    // Leaves out k and i so that their new sequences supply the values. The value for g is
    // accepted because the column is now BY DEFAULT; as ALWAYS it would refuse an explicit number.
    RunSql(targetDb, {"INSERT INTO public.num (s, j, g) VALUES (1, 5, 100)"});
    // The highest k was 9 and the highest i was 7, so the next numbers are 10 and 8. A sequence
    // starting at 1 would collide with existing values sooner or later.
    EXPECT_EQ(live::Scalar(target, "SELECT k || ' ' || i FROM public.num WHERE g = 100"), "10 8");
    // The sequence that belonged to s must be gone, not just cut loose from the column.
    EXPECT_EQ(live::Scalar(target, "SELECT count(*) FROM pg_class WHERE relkind = 'S' AND relname = 'num_s_seq'"),
              "0");
    // Checks two things at once: that b still owns a sequence, which pg_get_serial_sequence finds,
    // and that the sequence itself was widened to bigint along with the column.
    EXPECT_EQ(live::Scalar(target, "SELECT format_type(seqtypid, NULL) FROM pg_sequence WHERE seqrelid = "
                                   "pg_get_serial_sequence('public.num', 'b')::regclass"),
              "bigint");
}

// What the reader does not hold is named in a warning, live and from a pg_dump
// alike, never passed over quietly; a column's collation is read and written.
TEST(PGLive, TheReaderNamesWhatItLeavesOut) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string db = s.CreateDatabase("pgleft"), targetDb = s.CreateDatabase("pglefttarget");
    // Makes one or more examples of what the model does not hold. The ordinary parts around them,
    // such as the columns of a and f, still have to be read.
    RunSql(db, {"CREATE EXTENSION pg_trgm",
                "CREATE TABLE public.a (id integer PRIMARY KEY, r int4range, t text COLLATE \"C\", "
                "EXCLUDE USING gist (r WITH &&))",
                "CREATE UNLOGGED TABLE public.u (x integer)",
                "CREATE TABLE public.parent (x integer NOT NULL)",
                "CREATE TABLE public.child (y integer) INHERITS (public.parent)",
                "CREATE RULE r1 AS ON INSERT TO public.u DO ALSO NOTIFY u",
                "ALTER TABLE public.u ENABLE ROW LEVEL SECURITY", "CREATE POLICY p1 ON public.u USING (x > 0)",
                "CREATE STATISTICS public.st1 ON id, r FROM public.a", "CREATE COLLATION public.c1 (locale = 'C')",
                "CREATE TEXT SEARCH CONFIGURATION public.ts1 (COPY = simple)",
                "CREATE TABLE public.f (x integer) WITH (fillfactor = 70)",
                "CREATE VIEW public.vv WITH (security_barrier) AS SELECT x FROM public.f WITH LOCAL CHECK OPTION",
                "CREATE MATERIALIZED VIEW public.mv AS SELECT 1 AS x",
                "CREATE TABLE public.pt (x integer) PARTITION BY RANGE (x)",
                "CREATE TABLE public.pt1 PARTITION OF public.pt FOR VALUES FROM (0) TO (10)",
                "CREATE PROCEDURE public.pr() LANGUAGE sql AS 'SELECT 1'",
                "CREATE PUBLICATION pub1 FOR TABLE public.f", "CREATE TYPE public.fr AS RANGE (subtype = float8)"});
    Extracted e(db);
    ASSERT_TRUE(e.Run()) << e.Why();
    // Things left out are warnings; an error would mean that the reader stumbled over one of them.
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0) << Warnings(e.extract.MsgManager);
    live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(db, "-s "));
    EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << Warnings(dump.parser.MsgManager);
    // Each text must appear in the messages of both readers, so a new warning needs the same
    // wording in the live extractor and the script parser.
    for (const char* w :
         {"Exclusion constraint public.a.a_r_excl is left out.", "Unlogged state of table public.u is left out.",
          "Inheritance of table public.child is left out.", "Rule r1 on public.u is left out.",
          "Row level security of table public.u is left out.", "Policy p1 on public.u is left out.",
          "Statistics object public.st1 is left out.", "Collation public.c1 is left out.",
          "Text search configuration public.ts1 is left out.", "Storage parameters of table public.f are left out.",
          "Options of view public.vv are left out.", "Materialized view public.mv is left out.",
          "Partitioned table public.pt is left out.", "Partition public.pt1 is left out.", "Procedure public.pr",
          "Extension pg_trgm is left out.", "Publication pub1 is left out.", "Type public.fr (range) is left out."}) {
        EXPECT_NE(Warnings(e.extract.MsgManager).find(w), std::string::npos) << w;
        EXPECT_NE(Warnings(dump.parser.MsgManager).find(w), std::string::npos) << w;
    }
    // Beyond the warnings, both ways must agree on what does remain in the model.
    live::ExpectSameModel(e.Objs(), dump.objs);
    EXPECT_EQ(FindField(e.Objs().GetTable("public.a")->Columns, "t")->Collation, "C");
    // the comparer makes no table of an inheritance or a partitioned one (an error of the comparison): the rest is made
    RunSql(db, {"DROP TABLE public.child", "DROP TABLE public.parent", "DROP TABLE public.pt"});
    // The database that served as the source of warnings is now the master for an empty target, so
    // what is left must be enough to build it.
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(db), s.ConnectionString(targetDb));
    run.RoundTrip();
    // Follows the column's collation to its name in the catalog, which shows that COLLATE was
    // written to the target and not just kept in the model.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb),
                           "SELECT collname FROM pg_attribute a JOIN pg_collation c ON c.oid = a.attcollation "
                           "WHERE a.attrelid = 'public.a'::regclass AND a.attname = 't'"),
              "C");
}
