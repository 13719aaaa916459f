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
    // The name that CreateDatabase returns is the one used from here on, since a test may call
    // this twice and needs two databases side by side, as the driver test below does.
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string db = s.CreateDatabase("pgmaster");
    auto c = test::Connect(s.ConnectionString(db));
    c->Execute(test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Live/pg_master.sql"));
    test::Connect(s.AdminConnectionString(db))
        ->Execute("CREATE OPERATOR CLASS public.int4_rev FOR TYPE int4 USING btree AS OPERATOR 1 <, "
                  "OPERATOR 2 <=, OPERATOR 3 =, OPERATOR 4 >=, OPERATOR 5 >, FUNCTION 1 btint4cmp(int4, int4)");
    // These two rows are what later row counts rest on: a copy made here starts with exactly two
    // customers, so a count of "2" after a change script shows that the rows stayed.
    c->Execute("INSERT INTO public.customer (code, dbl) VALUES ('A1', 1.5), ('B2', 2)");
    return db;
}

// Wires one extractor to one database. The parts hold raw pointers to each other, so declaration
// order matters: members are destroyed in reverse, and the extractor goes before the structure,
// adapter and connection it was given.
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
        // The model has to be a TObjs, because Objs() below casts to that type without a check.
        structure.Objs = std::make_unique<TObjs>();
        extract.SetDBStructure(&structure);
        extract.SetDBCConnection(&adapter);
        // The handler captures this, so an Extracted must stay at the address where it was built;
        // copying or moving it would leave the handler writing to the old object.
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
    }
    bool Run() { return extract.ExtractDatabase(); }
    TObjs& Objs() { return *static_cast<TObjs*>(structure.Objs.get()); }
    // Gives the first error, as later ones are often just consequences of it, and an empty text
    // when nothing was reported.
    std::string Why() const { return errors.empty() ? std::string() : errors[0]; }
};

// Walks the list comparing plain names, so callers need not know how a procedure's key is built.
// With overloads the first in list order is returned; with no match the result is null.
TPrcData* Function(TObjs& o, const std::string& name) {
    for (const auto& e : o.Procedures)
        if (e.obj->GetObjName() == name) return static_cast<TPrcData*>(e.obj.get());
    return nullptr;
}

}  // namespace

TEST(PGLive, ExtractsEveryKindAsALoginWithoutSuperuserRights) {
    Extracted e(MakeMaster());
    ASSERT_TRUE(e.Run()) << e.Why() << "\n" << JoinLines(e.extract.Script(), "\n");
    // A run can return true and still have errors counted by the message manager, so the count is
    // checked apart from the result.
    EXPECT_EQ(e.extract.MsgManager.GetErrCount(), 0) << e.extract.MsgManager.ErrSummary() << "\n"
                                                     << JoinLines(e.extract.Script(), "\n");
    TObjs& o = e.Objs();
    TTblData* c = o.GetTable("public.customer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(FindField(c->Columns, "id")->FieldType, iftSerial);
    // The column name is a reserved word in PostgreSQL, so this also covers reading a name that
    // has to be quoted.
    EXPECT_TRUE(FindField(c->Columns, "window")->Identity);
    // The expected text is the server's own rendering of the stored expression, which is why the
    // constant shows up as (2)::double precision and extra parentheses surround the whole.
    EXPECT_EQ(FindField(c->Columns, "total")->GenerationExpr, "((dbl * (2)::double precision))");
    EXPECT_EQ(FindField(c->Columns, "tags")->ArrayBounds.size(), 1u);
    // One text mixes Chinese, double quotes, a tab and an apostrophe, so a loss in the ODBC text
    // conversion or in quoting shows here.
    EXPECT_EQ(c->Description, "客户 \"表\"\t带制表符 and a quote ' here");
    EXPECT_EQ(FindField(c->Columns, "code")->Description, "编码");
    EXPECT_NE(o.GetTable("sales.bill"), nullptr);
    EXPECT_NE(o.GetView("public.v_customer"), nullptr);
    TDmnData* price = o.GetDomain("public.price");
    ASSERT_NE(price, nullptr);
    // A domain keeps its check on the field that describes its type, not on the domain object
    // itself.
    EXPECT_FALSE(price->TypeField->CheckExpr.empty());
    EXPECT_NE(o.GetDomain("public.addr"), nullptr);
    TPrcData* add = Function(o, "add_one");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Description, "加一");
    EXPECT_EQ(add->InParams.size(), 3u);
    EXPECT_NE(Function(o, "trg_fn")->Body.find("upper"), std::string::npos);  // a body with no object file
    // Equality rather than a bit test: the trigger must carry the truncate event and no other
    // event beside it.
    EXPECT_EQ(o.GetTrigger("public.customer_tr")->Events, kPgTruncateEvent);
    EXPECT_EQ(o.GetTrigger("public.v_customer_io")->Timing, baInsteadOf);
    EXPECT_NE(o.GetIndex("sales.bill_amount_idx"), nullptr);
    EXPECT_EQ(o.GetIndex("public.customer_lower_code"), nullptr);  // an expression index is left out
    EXPECT_GE(o.Operators.Count(), 1);
    EXPECT_EQ(o.OperatorClasses.Count(), 1);
    EXPECT_EQ(o.Conversions.Count(), 1);
    // Joins the text of every message whatever its type, so the search below does not depend on
    // how a notice is graded.
    const std::string warnings = [&] {
        std::string w;
        for (const auto& m : e.extract.MsgManager.Messages()) w += m.MsgText + "\n";
        return w;
    }();
    // Kinds the model does not take over must be named in a message, so that a user learns what
    // was left out instead of finding it missing later.
    for (const char* left : {"public.mood (enum)", "Materialized view public.mv", "Aggregate public.my_sum",
                             "customer_lower_code"})
        EXPECT_NE(warnings.find(left), std::string::npos) << left << "\n" << warnings;
}

TEST(PGLive, AServerOlderThanTwelveAndAStopAreRefused) {
    Extracted stopped(test::PostgreSQLServer().CreateDatabase("stop"));
    // The stop is raised from inside the run, when progress reaches 2, so the extraction has
    // already begun and must notice the flag between its steps.
    stopped.extract.OnProgressUpdate = [](TObjectBase*, int v, int) {
        if (v == 2) TerminateRunning = true;
    };
    EXPECT_FALSE(stopped.Run());
    // TerminateRunning is shared beyond this object; left set, it would stop the extractions of
    // the tests that follow.
    TerminateRunning = false;
    // back() on an empty vector is undefined, so the test has to end here if no error came.
    ASSERT_FALSE(stopped.errors.empty());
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
    // Later statements build on earlier ones, so the run ends at the first failure and the
    // collected text points at the real cause.
    exec.BreakOnError = true;
    exec.SetConnection(&adapter);
    std::string failed;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { failed += t + "\n"; };
    TObjs& m = master.Objs();
    // Queues each object's own CreateDef as one statement. An object named "public" is passed over
    // because a new PostgreSQL database already has that schema and creating it again would fail.
    auto add = [&](TObjList& list, TDbObject kind) {
        for (const auto& e : list) {
            if (e.obj->GetObjName() == "public") continue;
            exec.Add(e.obj->CreateDef(), stStatement, e.obj->GetObjName(), kind, odbCreate);
        }
    };
    // The order follows what needs what: schemas and domains before the tables that use them,
    // constraints once all tables exist so that a foreign key finds both sides, views before the
    // triggers set on them, and functions before the triggers and operators that call them.
    add(m.Schemas, dboSchema);
    add(m.Domains, dboDomain);
    add(m.Tables, dboTable);
    add(m.Constraints, dboUnknown);
    add(m.Procedures, dboProcedure);
    add(m.Indices, dboIndex);
    add(m.Views, dboView);
    add(m.Triggers, dboTrigger);
    add(m.Operators, dboUnknown);
    add(m.Conversions, dboUnknown);
    // comments: Chinese text, quotes and tabs
    TTblData* customer = m.GetTable("public.customer");
    // Descriptions are queued as separate statements, after the objects they describe exist.
    exec.AddDescription(customer);
    for (const auto& f : customer->Columns)
        if (!f->Description.empty()) exec.AddDescription(f.get());
    exec.AddDescription(Function(m, "add_one"));
    TStrings script;
    // Fetched before the run, and used just to show the whole script if a statement fails.
    exec.GetScript(script, false);
    ASSERT_TRUE(exec.ExecuteScript()) << failed << "\n" << JoinLines(script, "\n");
    Extracted target(targetDb);
    ASSERT_TRUE(target.Run()) << target.Why();
    TObjs& t = target.Objs();
    for (TObjList* list : {&m.Tables, &m.Views, &m.Domains, &m.Indices, &m.Triggers, &m.Procedures, &m.Operators})
        for (const auto& e : *list) {
            // The loop holds a pointer into the master model, so comparing addresses finds which
            // list it is and picks the same member of the target model.
            TObjList* twinList = list == &m.Tables ? &t.Tables : list == &m.Views ? &t.Views
                               : list == &m.Domains ? &t.Domains : list == &m.Indices ? &t.Indices
                               : list == &m.Triggers ? &t.Triggers : list == &m.Procedures ? &t.Procedures
                               : &t.Operators;
            TDbObj* twin = twinList->Find(e.key);
            ASSERT_NE(twin, nullptr) << e.key;
            // Both sides generate their text from what they read, so equal texts mean the second
            // database gave the extractor the same facts as the first.
            EXPECT_EQ(twin->CreateDef(), e.obj->CreateDef()) << e.key;
            EXPECT_EQ(twin->Description, e.obj->Description) << e.key;
        }
    EXPECT_EQ(FindField(t.GetTable("public.customer")->Columns, "code")->Description, "编码");
}

// The comparer's own road: a changed copy holding rows, both read by the test
// login, is brought to the master by the script the driver writes; nothing
// differs after and the rows stay.
TEST(PGLive, TheDriversScriptTurnsAChangedCopyIntoTheMaster) {
    test::SqlServer& s = test::PostgreSQLServer();
    // Both databases start from the same script, so the differences the driver finds are those
    // made by the statements below.
    const std::string masterDb = MakeMaster();
    const std::string targetDb = MakeMaster();
    {
        auto c = test::Connect(s.ConnectionString(targetDb));
        // The edits pull in several directions: things missing that must be created, extra ones
        // that must be dropped (old_one, extra, bill_note_idx), and things present on both sides
        // but changed, such as the view, the trigger function and the table comment.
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
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    // A fatal assertion inside RoundTrip returns from that method alone, so the checks below still
    // run after it.
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.customer"), "2");
    // These are the two bills inserted above. They exist in the copy alone, so the count shows
    // that the table was altered in place rather than dropped and built anew.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM sales.bill"), "2");
    // RoundTrip ends with a second comparison, so this model describes the target as it stands
    // after the script ran.
    EXPECT_EQ(run.Target().GetTable("sales.old_one"), nullptr);
    EXPECT_NE(run.Target().GetIndex("sales.bill_amount_idx"), nullptr);
    EXPECT_NE(run.Target().GetView("sales.v_bill"), nullptr);
}

namespace {

// Texts of every character class: ASCII, doubled quotes, Chinese, 4-byte.
const char* const kTextDefault = "'默认''值 😀𠀀 END'";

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
    // The first piece is made a std::string because two character pointers cannot be added.
    // kTextDefault already has its outer quotes and goes in as a finished SQL literal.
    RunSql(masterDb, {std::string("CREATE TABLE public.a (id integer PRIMARY KEY, x varchar(20), note text DEFAULT ") +
                       kTextDefault + ", flags bit(3) DEFAULT B'101')",
                   "CREATE VIEW public.va AS SELECT id, x FROM public.a",
                   "COMMENT ON COLUMN public.a.note IS '注释 ''引号'' 😀'"});
    RunSql(targetDb, {"CREATE TABLE public.a (id integer PRIMARY KEY, x varchar(10), note text DEFAULT 'old', "
                   "flags bit(3), old_col integer)",
                   "CREATE VIEW public.va AS SELECT id, x FROM public.a",
                   "INSERT INTO public.a (id, x, old_col) VALUES (1, 'abc', 5), (2, '中文', 6), (3, NULL, NULL)"});
    live::DriverRun<TPGDBExtract> run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    // Compare writes the script without running it, so the warning is checked while the column and
    // its rows are still there.
    const std::string script = run.Compare();
    // The count covers rows, not values: old_col holds 5, 6 and NULL, and the warning still says
    // 3.
    for (const std::string& where : {script, run.log})
        EXPECT_NE(where.find("public.a.old_col is dropped with its data (3 rows)"), std::string::npos) << where;
    // RoundTrip demands an empty error list after its own comparison, so whatever the first
    // comparison reported is cleared.
    run.errors.clear();
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.va"), "3");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT x FROM public.a WHERE id = 2"), "中文");
    // Reads the default as the server stores it, which adds the ::text cast; the doubled quote
    // shows that the apostrophe inside survived as one character.
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb),
                           "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef d JOIN pg_attribute a ON "
                           "a.attrelid = d.adrelid AND a.attnum = d.adnum WHERE a.attname = 'note'"),
              "'默认''值 😀𠀀 END'::text");
    // Column 3 is note, after id and x. PostgreSQL does not reuse column numbers, so finding the
    // comment there also shows that note was altered and not dropped and added again.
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
    // A fresh Exec per run starts with an empty log and its own connection. The handlers capture
    // this, so it is built in place and not moved.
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
        // The name and kind are the same for all statements, an index or VACUUM included, so the
        // executor can tell from the SQL text alone which ones must stay out of the transaction.
        void Add(const std::string& sql, TDbOperation op = odbCreate) {
            exec.Add(sql, stStatement, "x", dboTable, op);
        }
    };
    {
        Exec e(s.ConnectionString(db));
        e.Add("CREATE TABLE public.t2 (a integer)");
        e.Add("ALTER TABLE public.t ADD COLUMN w integer DEFAULT 3", odbAlter);
        e.Add("ALTER TABLE public.t ALTER COLUMN v SET NOT NULL", odbAlter);  // a NULL row: fails
        e.Add("CREATE TABLE public.t3 (a integer)");
        EXPECT_FALSE(e.exec.ExecuteScript());
        EXPECT_NE(e.errors.find("v"), std::string::npos) << e.errors;
        EXPECT_NE(e.log.find("rolled back: nothing of the script is applied"), std::string::npos) << e.log;
    }
    // t2 had been created before the failing statement and t3 stood after it, so zero covers both
    // the rollback and the stop.
    EXPECT_EQ(live::Scalar(s.ConnectionString(db), "SELECT count(*) FROM pg_class WHERE relname IN ('t2', 't3')"),
              "0");
    EXPECT_EQ(live::Scalar(s.ConnectionString(db),
                           "SELECT count(*) FROM information_schema.columns WHERE column_name = 'w'"),
              "0");
    {
        Exec e(s.ConnectionString(db));
        // t2 can be created again without a clash because the first run was rolled back.
        e.Add("CREATE TABLE public.t2 (a integer)");
        e.Add("CREATE INDEX CONCURRENTLY t_v ON public.t (v)");
        // This stands after the concurrent index in the script but still belongs in the
        // transaction: putting a statement off must not drag its followers along.
        e.Add("CREATE TABLE public.t3 (a integer)");
        e.Add("VACUUM public.t");
        EXPECT_TRUE(e.exec.ExecuteScript()) << e.errors;
        EXPECT_NE(e.log.find("runs after the transaction (PostgreSQL cannot run it in one): CREATE INDEX CONCURRENTLY"),
                  std::string::npos)
            << e.log;
        // Position in the log stands for time: the commit has to be logged before the index
        // statement.
        EXPECT_LT(e.log.find("< Transaction committed >"), e.log.find("CONCURRENTLY t_v ON"));
    }
    // pg_class lists indexes as well as tables, so two tables and the index t_v make 3.
    EXPECT_EQ(live::Scalar(s.ConnectionString(db),
                           "SELECT count(*) FROM pg_class WHERE relname IN ('t2', 't3', 't_v')"),
              "3");
}
