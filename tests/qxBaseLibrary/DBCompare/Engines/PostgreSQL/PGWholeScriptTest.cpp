// PostgreSQL: a change script the comparer writes is taken whole by the
// server, or the comparison says why before any statement.
#include <gtest/gtest.h>

#include "LiveDriver.h"
#include "dbcPGDatabaseExtract.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;
#include "dbcPGSQLParser.h"

using live::PgRows;
using live::RunPg;

namespace {

using PgRun = live::DriverRun<TPGDBExtract>;

bool Warned(const TMsgManager& m, const std::string& text) {
    for (const auto& e : m.Messages())
        if (e.MsgType == mt_Wrn && e.MsgText.find(text) != std::string::npos) return true;
    return false;
}

std::string PgType(const std::string& db, const std::string& table, const std::string& column) {
    return live::Scalar(test::PostgreSQLServer().ConnectionString(db),
                        "SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = '" + table +
                            "'::regclass AND attname = '" + column + "'");
}

}  // namespace

// A function the master lacks is dropped by the types of its arguments: the
// names' defaults and the OUT arguments are no part of DROP FUNCTION.
TEST(PGWholeScript, AFunctionIsDroppedByItsArgumentTypes) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgfm"), targetDb = s.CreateDatabase("pgft");
    RunPg(masterDb, {"CREATE TABLE public.t (id integer)"});
    RunPg(targetDb, {"CREATE TABLE public.t (id integer)",
                     "CREATE FUNCTION public.f(a integer, b integer DEFAULT 1) RETURNS integer LANGUAGE sql AS "
                     "'SELECT a + b'",
                     "CREATE FUNCTION public.g(IN a text, OUT n integer, INOUT c text DEFAULT 'x') LANGUAGE sql AS "
                     "'SELECT length(a), c'"});
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM pg_proc WHERE pronamespace = "
                                                         "'public'::regnamespace"),
              "0");
}

// A type change the server does not make by itself is written with USING
// where a cast exists (text to integer, a new enum type); where none exists
// (int4range to int8range) it is an error of the comparison naming the
// column, and that table is left as it stands while the rest is written. So is
// a column of a type the comparer leaves out (a range type) that the target lacks.
// A generated column the script adds over a changed column waits for the change.
TEST(PGWholeScript, ATypeChangeIsCastWithUsingOrRefusedBeforeAnyStatement) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgcam"), targetDb = s.CreateDatabase("pgcat");
    RunPg(masterDb, {"CREATE TYPE public.mood AS ENUM ('sad', 'ok')",
                     "CREATE TABLE public.item (id integer PRIMARY KEY, qty integer DEFAULT 0, tags integer[], "
                     "m public.mood, n bigint, twice integer GENERATED ALWAYS AS (qty * 2) STORED)",
                     "CREATE TABLE public.span (id integer, r int8range)", "CREATE TABLE public.other (id integer, x integer)",
                     "CREATE TYPE public.floatrange AS RANGE (subtype = float8)",
                     "CREATE TABLE public.fresh (id integer, f public.floatrange)"});
    RunPg(targetDb, {"CREATE TABLE public.item (id integer PRIMARY KEY, qty text DEFAULT '7', tags text[], m text, "
                     "n integer)",
                     "CREATE TABLE public.span (id integer, r int4range)", "CREATE TABLE public.other (id integer)",
                     "INSERT INTO public.item VALUES (1, '12', '{1,2}', 'ok', 5), (2, NULL, NULL, NULL, NULL)",
                     "INSERT INTO public.span VALUES (1, '[1,5)')"});
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(run.Errors().find("Cannot be done: column public.span.r: PostgreSQL has no cast from int4range to "
                                "int8range"),
              std::string::npos)
        << run.Errors();
    EXPECT_NE(run.Errors().find("Cannot be done: column public.fresh.f is of type public.floatrange, which the "
                                "comparer leaves out and the target lacks: the changes of table public.fresh are not "
                                "written."),
              std::string::npos)
        << run.Errors();
    EXPECT_EQ(script.find("ALTER TABLE public.span"), std::string::npos) << script;
    EXPECT_EQ(script.find("public.fresh"), std::string::npos) << script;
    EXPECT_NE(script.find("USING qty::integer"), std::string::npos) << script;
    EXPECT_EQ(script.find("USING n::"), std::string::npos) << script;  // integer to bigint: the server's own
    ASSERT_TRUE(run.exec.ExecuteScript()) << run.Errors() << script;
    const std::string t = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(t, "SELECT qty || ' ' || tags[2] || ' ' || m || ' ' || n || ' ' || twice FROM public.item "
                              "WHERE id = 1"),
              "12 2 ok 5 24");
    EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM public.item WHERE qty IS NULL AND m IS NULL"), "1");
    EXPECT_EQ(PgType(targetDb, "public.other", "x"), "integer");
    EXPECT_EQ(PgType(targetDb, "public.span", "r"), "int4range");
    // only the refused change is left
    run.errors.clear();
    run.Compare();
    EXPECT_NE(run.Errors().find("public.span.r"), std::string::npos) << run.Errors();
    EXPECT_NE(run.Errors().find("public.fresh.f"), std::string::npos) << run.Errors();
    EXPECT_EQ(run.Body(), 0);
}

// A NOT NULL column without a default cannot be added to a table holding
// rows: the comparison says so, naming the table and its rows, and writes
// nothing for that table; added to an empty table it is written.
TEST(PGWholeScript, ANotNullColumnWithoutDefaultOnATableWithRowsIsRefused) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgnnm"), targetDb = s.CreateDatabase("pgnnt");
    for (const char* t : {"bill", "empty"})
        RunPg(masterDb, {std::string("CREATE TABLE public.") + t + " (id integer, code text NOT NULL, n integer NOT "
                                                                   "NULL DEFAULT 0)"});
    RunPg(targetDb, {"CREATE TABLE public.bill (id integer)", "CREATE TABLE public.empty (id integer)",
                     "INSERT INTO public.bill VALUES (1), (2), (3)"});
    const std::string rows = PgRows(targetDb, "public.bill");
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(run.Errors().find("Cannot be done: column public.bill.code is added NOT NULL without a default to "
                                "public.bill, which holds 3 rows"),
              std::string::npos)
        << run.Errors();
    EXPECT_EQ(script.find("ALTER TABLE public.bill"), std::string::npos) << script;
    ASSERT_TRUE(run.exec.ExecuteScript()) << run.Errors() << script;
    EXPECT_EQ(PgType(targetDb, "public.empty", "code"), "text");
    EXPECT_EQ(PgType(targetDb, "public.bill", "code"), "");
    EXPECT_EQ(PgRows(targetDb, "public.bill"), rows);
}

// Enum types are read, made, given their new values in place and dropped; a
// new value the script uses (a default) is added and committed before the rest,
// since PostgreSQL lets no transaction use a value it added: the rehearsal
// cannot run what uses it, and the log names that statement instead of calling
// the script proven. A value dropped or moved in a type a column uses is an
// error of the comparison.
TEST(PGWholeScript, EnumTypesAreMadeAndGivenTheirNewValues) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgenm"), targetDb = s.CreateDatabase("pgent");
    RunPg(masterDb, {"CREATE TYPE public.mood AS ENUM ('sad', 'ok', 'happy', '很好')",
                     "CREATE TYPE public.color AS ENUM ('red', 'green')",
                     "CREATE TABLE public.person (id integer, m public.mood DEFAULT 'ok', c public.color[])",
                     "CREATE TABLE public.paint (id integer, c public.color NOT NULL DEFAULT 'red')"});
    RunPg(targetDb, {"CREATE TYPE public.mood AS ENUM ('sad', 'happy')", "CREATE TYPE public.gone AS ENUM ('x')",
                     "CREATE TABLE public.person (id integer, m public.mood DEFAULT 'sad')",
                     "INSERT INTO public.person VALUES (1, 'happy'), (2, 'sad')"});
    {
        live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(masterDb, "-s "));
        PgRun read(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(masterDb));
        read.Compare();
        EXPECT_EQ(read.Body(), 0);
        live::ExpectSameModel(read.Master(), dump.objs);
        EXPECT_FALSE(Warned(read.cmp.MsgManager, "(enum) is left out")) << live::Messages(read.cmp.MsgManager);
    }
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    const size_t added = script.find("ALTER TYPE public.mood ADD VALUE 'ok' BEFORE 'happy'");
    EXPECT_LT(added, script.find("COMMIT WORK")) << script;
    EXPECT_LT(script.find("COMMIT WORK"), script.find("SET DEFAULT 'ok'::public.mood")) << script;
    run.RoundTrip();
    EXPECT_NE(run.log.find("SET DEFAULT 'ok'::public.mood), 8 (DROP TYPE public.gone) are not rehearsed: statement 7 "
                           "uses what the script commits before it"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("The script is not proven whole: 2 of its 7 statements are not rehearsed."), std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("The script is proven"), std::string::npos) << run.log;
    const std::string t = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(t, "SELECT string_agg(e::text, ',' ORDER BY e) FROM unnest(enum_range(NULL::public.mood)) e"),
              "sad,ok,happy,很好");
    EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM pg_type WHERE typname = 'gone'"), "0");
    EXPECT_EQ(live::Scalar(t, "SELECT string_agg(m::text, ',' ORDER BY id) FROM public.person"), "happy,sad");
    // a value moved in a type in use
    RunPg(masterDb, {"DROP TABLE public.paint", "DROP TABLE public.person", "DROP TYPE public.color",
                     "ALTER TYPE public.mood RENAME VALUE 'sad' TO 'blue'"});
    PgRun moved(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    moved.Compare();
    EXPECT_NE(moved.Errors().find("Cannot be done: type public.mood"), std::string::npos) << moved.Errors();
}

// A text narrowed to a bounded one warns, in arrays too, as a shorter varchar does.
TEST(PGWholeScript, ATextNarrowedToAVarcharWarns) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgtnm"), targetDb = s.CreateDatabase("pgtnt");
    RunPg(masterDb, {"CREATE TABLE public.note (id integer, body varchar(40), tags varchar(30)[], w text)"});
    RunPg(targetDb, {"CREATE TABLE public.note (id integer, body text, tags text[], w varchar(10))",
                     "INSERT INTO public.note VALUES (1, 'abc', '{a,b}', 'w')"});
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.Compare();
    for (const char* w : {"column public.note.body is narrowed (text -> varchar(40))",
                          "column public.note.tags is narrowed (text[] -> varchar(30)[])"})
        EXPECT_TRUE(Warned(run.cmp.MsgManager, w)) << w << "\n" << live::Messages(run.cmp.MsgManager);
    EXPECT_FALSE(Warned(run.cmp.MsgManager, "public.note.w")) << live::Messages(run.cmp.MsgManager);
    run.errors.clear();
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT body || tags[2] FROM public.note"), "abcb");
}

// A table the master lacks warns of its rows as a dropped column does.
TEST(PGWholeScript, ADroppedTableWarnsOfItsRows) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgdtm"), targetDb = s.CreateDatabase("pgdtt");
    RunPg(masterDb, {"CREATE TABLE public.keep (id integer)"});
    RunPg(targetDb, {"CREATE TABLE public.keep (id integer)", "CREATE TABLE public.\"旧 单\" (id integer PRIMARY KEY)",
                     "INSERT INTO public.\"旧 单\" VALUES (1), (2)"});
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_TRUE(Warned(run.cmp.MsgManager, "Warning: table public.旧 单 is dropped with its data (2 rows)"))
        << live::Messages(run.cmp.MsgManager);
    EXPECT_NE(script.find("table public.旧 单 is dropped with its data (2 rows)"), std::string::npos) << script;
    run.errors.clear();
    run.RoundTrip();
}

// A partitioned table is read with its key and the bounds of its partitions,
// live and from a pg_dump alike: one alike on both sides is left as it is, a
// change to it (a column, a partition) or one only the target has is an error
// of the comparison, and nothing is written for it.
TEST(PGWholeScript, AChangeToAPartitionedTableIsAnError) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgptm"), targetDb = s.CreateDatabase("pgptt");
    const std::vector<std::string> same = {
        "CREATE TABLE public.same (id integer NOT NULL, d date NOT NULL, note text, PRIMARY KEY (id, d)) PARTITION BY "
        "RANGE (d)",
        "CREATE TABLE public.same_2024 PARTITION OF public.same FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
        "CREATE INDEX same_note ON public.same (note)", "COMMENT ON TABLE public.same IS '分区表'",
        "CREATE VIEW public.v_same AS SELECT id, note FROM public.same"};
    RunPg(masterDb, same);
    RunPg(targetDb, same);
    RunPg(masterDb, {"CREATE TABLE public.grown (id integer, qty integer, extra integer) PARTITION BY LIST (id)",
                     "CREATE TABLE public.grown_1 PARTITION OF public.grown FOR VALUES IN (1)",
                     "CREATE TABLE public.parts (id integer) PARTITION BY HASH (id)",
                     "CREATE TABLE public.parts_0 PARTITION OF public.parts FOR VALUES WITH (MODULUS 2, REMAINDER 0)",
                     "CREATE TABLE public.parts_1 PARTITION OF public.parts FOR VALUES WITH (MODULUS 2, REMAINDER 1)",
                     "CREATE TABLE public.plain (id integer, b integer)"});
    RunPg(targetDb, {"CREATE TABLE public.grown (id integer, qty integer) PARTITION BY LIST (id)",
                     "CREATE TABLE public.grown_1 PARTITION OF public.grown FOR VALUES IN (1)",
                     "INSERT INTO public.grown VALUES (1, 5)",
                     "CREATE TABLE public.parts (id integer) PARTITION BY HASH (id)",
                     "CREATE TABLE public.parts_0 PARTITION OF public.parts FOR VALUES WITH (MODULUS 2, REMAINDER 0)",
                     "CREATE TABLE public.retired (id integer) PARTITION BY RANGE (id)",
                     "CREATE TABLE public.plain (id integer)"});
    {
        live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(masterDb, "-s "));
        EXPECT_EQ(dump.parser.MsgManager.GetErrCount(), 0) << live::Messages(dump.parser.MsgManager);
        PgRun read(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(masterDb));
        read.Compare();
        EXPECT_TRUE(read.errors.empty()) << read.Errors();
        EXPECT_EQ(read.Body(), 0);
        live::ExpectSameModel(read.Master(), dump.objs);
        for (const char* w : {"Partitioned table public.grown is left out.", "Partition public.grown_1 is left out."}) {
            EXPECT_TRUE(Warned(read.mext.MsgManager, w)) << w;
            EXPECT_TRUE(Warned(dump.parser.MsgManager, w)) << w;
        }
        EXPECT_EQ(read.Master().GetTable("public.parts")->Partitions, dump.objs.GetTable("public.parts")->Partitions);
    }
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    for (const char* e : {"Cannot be done: table public.grown is partitioned by LIST (id), a form the comparer leaves "
                          "out: its changes are not written.",
                          "Cannot be done: table public.parts is partitioned by HASH (id)",
                          "Cannot be done: table public.retired is partitioned by RANGE (id), a form the comparer leaves "
                          "out: it is not dropped."})
        EXPECT_NE(run.Errors().find(e), std::string::npos) << e << "\n" << run.Errors();
    EXPECT_EQ(run.Errors().find("public.same"), std::string::npos) << run.Errors();
    for (const char* t : {"public.grown", "public.parts", "public.retired", "public.same"})
        EXPECT_EQ(script.find(std::string("TABLE ") + t), std::string::npos) << t << "\n" << script;
    EXPECT_NE(script.find("ALTER TABLE public.plain ADD b integer"), std::string::npos) << script;
    ASSERT_TRUE(run.exec.ExecuteScript()) << run.Errors() << script;
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.grown"), "1");
}

// A function whose result, an input parameter's name, a default or an OUT
// argument changes cannot be replaced in place: it is dropped by its argument
// types and made again, and the views, checks, defaults and triggers that use
// it go before and come back after.
TEST(PGWholeScript, AFunctionWhoseSignatureChangesIsMadeAgainWithItsUsers) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgsgm"), targetDb = s.CreateDatabase("pgsgt");
    const auto make = [](const std::string& db, const std::string& result, const std::string& hParam,
                         const std::string& kDefault, const std::string& outType) {
        RunPg(db, {"CREATE FUNCTION public.f(x integer) RETURNS " + result + " LANGUAGE sql IMMUTABLE AS 'SELECT x * 2'",
                   "CREATE FUNCTION public.h(" + hParam + " integer) RETURNS integer LANGUAGE sql AS 'SELECT 1'",
                   "CREATE FUNCTION public.k(a integer" + kDefault + ") RETURNS integer LANGUAGE sql AS 'SELECT a'",
                   "CREATE FUNCTION public.o(a integer, OUT r " + outType + ") LANGUAGE sql AS 'SELECT a'",
                   "CREATE FUNCTION public.g() RETURNS bigint LANGUAGE sql AS 'SELECT public.f(5)::bigint'",
                   "CREATE TABLE public.t (id integer, n integer DEFAULT public.f(1), CONSTRAINT ck_n CHECK "
                   "(public.f(n) < 1000))",
                   "CREATE FUNCTION public.tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN NEW.id := public.f("
                   "NEW.id); RETURN NEW; END$$",
                   "CREATE TRIGGER t_bi BEFORE INSERT ON public.t FOR EACH ROW EXECUTE FUNCTION public.tf()",
                   "CREATE VIEW public.v1 AS SELECT id, public.f(id) AS twice FROM public.t",
                   "CREATE VIEW public.v2 AS SELECT twice FROM public.v1"});
    };
    make(masterDb, "bigint", "renamed", "", "bigint");
    make(targetDb, "integer", "a", " DEFAULT 1", "integer");
    RunPg(targetDb, {"INSERT INTO public.t (id) VALUES (3)"});
    const std::string rows = PgRows(targetDb, "public.t");
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(script.find("DROP FUNCTION public.f(integer)"), std::string::npos) << script;
    EXPECT_EQ(script.find("CREATE OR REPLACE FUNCTION public.f"), std::string::npos) << script;
    run.errors.clear();
    run.RoundTrip();
    const char* signatures =
        "SELECT string_agg(proname || '(' || pg_get_function_arguments(oid) || ') ' || pg_get_function_result(oid), "
        "'; ' ORDER BY proname) FROM pg_proc WHERE pronamespace = 'public'::regnamespace";
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), signatures), live::Scalar(s.ConnectionString(masterDb), signatures));
    EXPECT_EQ(PgRows(targetDb, "public.t"), rows);
    const std::string t = s.ConnectionString(targetDb);
    EXPECT_EQ(live::Scalar(t, "SELECT twice FROM public.v2"), "12");
    EXPECT_EQ(live::Scalar(t, "SELECT public.g()"), "10");
    RunPg(targetDb, {"INSERT INTO public.t (id) VALUES (4)"});
    EXPECT_EQ(live::Scalar(t, "SELECT n || ' ' || pg_typeof(public.f(1)) FROM public.t WHERE id = 8"), "2 bigint");
    EXPECT_EQ(live::Scalar(t, "SELECT count(*) FROM pg_constraint WHERE conname = 'ck_n'"), "1");
}

// A sequence a column owned that the master keeps as a stand-alone one its
// default draws from is let go (OWNED BY NONE), not dropped; the other way
// the column takes the sequence its default draws from over. Both ways the
// rows and the numbering stay.
TEST(PGWholeScript, ASequenceThatStopsBeingOwnedStaysForTheDefaultThatDrawsFromIt) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::vector<std::string> standAlone = {
        "CREATE SEQUENCE public.s", "CREATE TABLE public.t (id integer NOT NULL DEFAULT nextval('public.s'), note text)"};
    const std::vector<std::string> owned = {
        "CREATE TABLE public.t (id integer NOT NULL, note text)", "CREATE SEQUENCE public.s AS integer OWNED BY public.t.id",
        "ALTER TABLE public.t ALTER COLUMN id SET DEFAULT nextval('public.s')"};
    const char* owner = "SELECT coalesce((SELECT refobjsubid::text FROM pg_depend WHERE objid = 'public.s'::regclass "
                        "AND refobjid = 'public.t'::regclass AND deptype = 'a'), 'none') || ' ' || "
                        "(SELECT column_default FROM information_schema.columns WHERE table_name = 't' AND "
                        "column_name = 'id')";
    for (const bool keepOwned : {false, true}) {
        SCOPED_TRACE(keepOwned ? "the column takes the sequence over" : "the sequence is let go");
        const std::string masterDb = s.CreateDatabase("pgsqm"), targetDb = s.CreateDatabase("pgsqt");
        RunPg(masterDb, keepOwned ? owned : standAlone);
        RunPg(targetDb, keepOwned ? standAlone : owned);
        RunPg(targetDb, {"INSERT INTO public.t (note) VALUES ('a'), ('b')"});
        const std::string rows = PgRows(targetDb, "public.t");
        PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), owner), live::Scalar(s.ConnectionString(masterDb), owner));
        EXPECT_EQ(PgRows(targetDb, "public.t"), rows);
        RunPg(targetDb, {"INSERT INTO public.t (note) VALUES ('c')"});
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT id FROM public.t WHERE note = 'c'"), "3");
    }
}

// The constraints a partitioned table makes for its partitions, and for the
// partitions of a partitioned table it references (named ..._fkey1), come
// with their parents: the live reader reads them as a pg_dump has them, and a
// change beside them leaves them be. An index of a partition is no partition.
TEST(PGWholeScript, ThePartitionsOwnCopiesOfKeysComeWithTheirPartitionedTables) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pgpkm"), targetDb = s.CreateDatabase("pgpkt");
    const std::vector<std::string> shared = {
        "CREATE TABLE public.rt (id integer, d date, PRIMARY KEY (id, d)) PARTITION BY RANGE (d)",
        "CREATE TABLE public.rt_24 PARTITION OF public.rt FOR VALUES FROM ('2024-01-01') TO ('2025-01-01')",
        "CREATE TABLE public.rt_25 PARTITION OF public.rt FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')",
        "CREATE TABLE public.pt (id integer, rid integer, rd date, FOREIGN KEY (rid, rd) REFERENCES public.rt) "
        "PARTITION BY LIST (id)",
        "CREATE TABLE public.pt_1 PARTITION OF public.pt FOR VALUES IN (1)",
        "CREATE TABLE public.plain (id integer)"};
    RunPg(masterDb, shared);
    RunPg(targetDb, shared);
    RunPg(masterDb, {"ALTER TABLE public.plain ADD extra integer"});
    RunPg(targetDb, {"INSERT INTO public.rt VALUES (1, '2024-05-01')", "INSERT INTO public.pt VALUES (1, 1, '2024-05-01')"});
    {
        live::ReadScript<TPGSQLParser> dump(dbPostgreSQL, live::PgDump(masterDb, "-s "));
        PgRun read(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(masterDb));
        read.Compare();
        EXPECT_EQ(read.Body(), 0);
        live::ExpectSameModel(read.Master(), dump.objs);
        EXPECT_FALSE(Warned(read.mext.MsgManager, "_pkey is left out")) << live::Messages(read.mext.MsgManager);
    }
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    run.RoundTrip();
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT count(*) FROM public.pt"), "1");
}

namespace {

// The target's structure as the catalogue tells it: its tables with their columns and types,
// its functions with their bodies and its checks.
std::string PgStructure(const std::string& db) {
    return live::Scalar(test::PostgreSQLServer().ConnectionString(db),
                        "SELECT concat_ws('|', (SELECT string_agg(attrelid::regclass || ' ' || attname || ' ' || "
                        "format_type(atttypid, atttypmod), ',' ORDER BY attrelid::regclass::text, attnum) FROM "
                        "pg_attribute a JOIN pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = "
                        "'public'::regnamespace AND c.relkind = 'r' AND attnum > 0 AND NOT attisdropped), (SELECT "
                        "string_agg(proname || ' ' || prosrc, ',' ORDER BY proname) FROM pg_proc WHERE pronamespace = "
                        "'public'::regnamespace), (SELECT string_agg(conname, ',' ORDER BY conname) FROM pg_constraint "
                        "WHERE connamespace = 'public'::regnamespace))");
}

}  // namespace

// A comparison alone takes no lock the target's users would wait for: the
// rehearsal, which runs the script on the target in a transaction rolled back,
// waits for the run. A session that reads the table the script alters keeps
// its lock through the comparison (the comparer's own session gives up after a
// lock timeout); once it is gone the run rehearses and runs the script. A
// conversion the target's rows refuse is refused there, before the first
// statement, naming the table, the column, the rows that hold the value it
// stopped at and the engine's word: the new table and column that come before
// it in the script are not made.
TEST(PGWholeScript, TheRehearsalWaitsForTheRunAndTheRowsAConversionRefusesAreNamed) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string masterDb = s.CreateDatabase("pglkm"), targetDb = s.CreateDatabase("pglkt");
    RunPg(masterDb, {"CREATE TABLE public.other (id integer PRIMARY KEY, added integer)",
                     "CREATE TABLE public.fresh (id integer)",
                     "CREATE TABLE public.item (id integer PRIMARY KEY, qty integer)"});
    RunPg(targetDb, {"CREATE TABLE public.other (id integer PRIMARY KEY)",
                     "CREATE TABLE public.item (id integer PRIMARY KEY, qty text)",
                     "INSERT INTO public.item VALUES (1, '12'), (2, 'twelve'), (3, 'twelve'), (4, NULL)"});
    const std::string before = PgStructure(targetDb), rows = PgRows(targetDb, "public.item");
    auto reader = test::Connect(s.ConnectionString(targetDb));
    reader->StartTransaction();
    {
        odbc::Query q(*reader);
        q.Open("SELECT count(*) FROM public.item");
        ASSERT_EQ(q.Value(0).AsString(), "4");
    }
    // the comparer's session waits 3 s at most for a lock
    const auto waiting = [&](const std::string& db) { return s.ConnectionString(db) + "ConnSettings={SET lock_timeout = 3000};"; };
    PgRun run(dbPostgreSQL, waiting(masterDb), waiting(targetDb));
    const std::string script = run.Compare();
    EXPECT_TRUE(run.errors.empty()) << run.Errors() << "\n" << run.log;
    EXPECT_NE(run.log.find("The script is rehearsed when it runs, before its first statement"), std::string::npos)
        << run.log;
    EXPECT_NE(script.find("USING qty::integer"), std::string::npos) << script;
    reader->Commit();
    reader.reset();
    EXPECT_FALSE(run.exec.ExecuteScript());
    EXPECT_NE(run.Errors().find("is refused in its rehearsal on the target's rows: table public.item, column qty, 2 rows "
                                "(qty = 'twelve' at id = 2; id = 3): ERROR: invalid input syntax for type integer: \"twelve\""),
              std::string::npos)
        << run.Errors();
    EXPECT_NE(run.Errors().find("Nothing of the script runs."), std::string::npos) << run.Errors();
    EXPECT_EQ(run.Body(), 0);
    EXPECT_EQ(PgStructure(targetDb), before);
    EXPECT_EQ(PgRows(targetDb, "public.item"), rows);
    // the row repaired, the script is proven and runs
    RunPg(targetDb, {"UPDATE public.item SET qty = '13' WHERE qty = 'twelve'"});
    run.errors.clear();
    run.RoundTrip();
    EXPECT_NE(run.log.find("The script is proven in its rehearsal."), std::string::npos) << run.log;
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT string_agg(qty::text, ',' ORDER BY id) FROM public.item"),
              "12,13,13");
}

// PostgreSQL tests no row when a function changes: a function that a check
// calls (of a table, or of a domain a column is of) made stricter than the rows
// hold would leave rows that break their check, and a dump of the target that
// no longer restores. The rehearsal makes those checks again on the rows after
// the script's statements: the run is refused, naming the check, its table or
// column and the rows, and nothing of it runs. Once the rows fit, it runs.
TEST(PGWholeScript, AFunctionACheckCallsIsNotChangedUnderRowsThatBreakTheCheck) {
    test::SqlServer& s = test::PostgreSQLServer();
    const auto forms = [](const char* body) {
        return std::vector<std::string>{
            std::string("CREATE FUNCTION public.fits(a integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS '") + body + "'",
            "CREATE FUNCTION public.fits_twice(a integer) RETURNS boolean LANGUAGE plpgsql IMMUTABLE AS "
            "$$BEGIN RETURN public.fits(a) AND public.fits(a); END$$",
            "CREATE DOMAIN public.qty AS integer CHECK (public.fits_twice(VALUE))",
            "CREATE TABLE public.bill (id integer PRIMARY KEY, qty integer CONSTRAINT bill_qty_fits CHECK "
            "(public.fits(qty)))",
            "CREATE TABLE public.stock (id integer PRIMARY KEY, q public.qty)"};
    };
    struct Case {
        const char* what;
        std::vector<std::string> rows, repair;
        std::string refused;
    };
    const std::vector<Case> cases = {
        {"a table's check", {"INSERT INTO public.bill VALUES (1, 5), (2, 50), (3, 60)"},
         {"UPDATE public.bill SET qty = 6 WHERE qty > 9"},
         "Cannot be done: check bill_qty_fits of table public.bill fits(qty) is broken once the script has "
         "changed the functions it calls (statement 1, CREATE OR REPLACE FUNCTION public.fits): table public.bill, "
         "column qty, 2 rows (qty = 50 at id = 2): ERROR: "
         "check constraint \"bill_qty_fits\" of relation \"bill\" is violated by some row. Nothing of the script runs."},
        {"a domain's check, through a function calling it", {"INSERT INTO public.stock VALUES (1, 3), (2, 30)"},
         {"UPDATE public.stock SET q = 3"},
         "Cannot be done: check qty_check of domain public.qty (public.stock.q) fits_twice(VALUE) is broken once "
         "the script has changed the functions it calls (statement 1, CREATE OR REPLACE FUNCTION public.fits): table "
         "public.stock, column q, 1 rows (q = 30 at id = 2): ERROR: column \"q\" of table \"stock\" contains values that violate the new constraint. Nothing "
         "of the script runs."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string masterDb = s.CreateDatabase("pgckm"), targetDb = s.CreateDatabase("pgckt");
        RunPg(masterDb, forms("SELECT a > 0 AND a < 10"));
        RunPg(targetDb, forms("SELECT a > 0"));
        RunPg(targetDb, k.rows);
        const std::string before = PgStructure(targetDb);
        PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        const std::string script = run.Compare();
        EXPECT_TRUE(run.errors.empty()) << run.Errors();
        EXPECT_GT(run.Body(), 0) << script;
        EXPECT_FALSE(run.exec.ExecuteScript());
        EXPECT_NE(run.Errors().find(k.refused), std::string::npos) << run.Errors() << "\n" << script;
        EXPECT_EQ(PgStructure(targetDb), before);
        RunPg(targetDb, k.repair);
        run.errors.clear();
        run.RoundTrip();
    }
}

// The rows a unique key meets are counted as the master's collation holds them:
// a key the master adds over codes a case-blind collation made one is proven
// where the master makes them case-sensitive ("C"), and runs; a key standing
// over codes the master makes case-blind is refused before any statement, naming
// the rows that repeat a value.
TEST(PGWholeScript, AUniqueKeysRowsAreCountedUnderTheMastersCollation) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string blind = "CREATE COLLATION public.blind (provider = icu, locale = 'und-u-ks-level2', "
                              "deterministic = false)";
    const auto table = [](const char* collation, bool key) {
        return std::string("CREATE TABLE public.p (id integer PRIMARY KEY, code varchar(10) COLLATE ") + collation +
               (key ? ", CONSTRAINT uk_p UNIQUE (code))" : ")");
    };
    // made case-sensitive under a new key: proven, and run
    {
        const std::string masterDb = s.CreateDatabase("pgukm"), targetDb = s.CreateDatabase("pgukt");
        RunPg(masterDb, {blind, table("\"C\"", true)});
        RunPg(targetDb, {blind, table("public.blind", false), "INSERT INTO public.p VALUES (1, 'B'), (2, 'b')"});
        PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        run.RoundTrip();
        EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT string_agg(code, ',' ORDER BY id) FROM public.p"), "B,b");
    }
    // made case-blind under a standing key: refused, the target as it was
    const std::string masterDb = s.CreateDatabase("pgukm"), targetDb = s.CreateDatabase("pgukt");
    RunPg(masterDb, {blind, table("public.blind", true)});
    RunPg(targetDb, {blind, table("\"C\"", true), "INSERT INTO public.p VALUES (1, 'B'), (2, 'b')"});
    PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
    const std::string script = run.Compare();
    EXPECT_NE(run.Errors().find("Cannot be done: unique key uk_p of table public.p (code) is broken by rows that "
                                "repeat a value: table public.p, column code, 2 rows (code = 'B' at id = 1; id = 2)"),
              std::string::npos)
        << run.Errors() << "\n" << script;
    EXPECT_EQ(script.find("ALTER TABLE public.p ALTER COLUMN code"), std::string::npos) << script;
    EXPECT_TRUE(run.exec.ExecuteScript());
    EXPECT_EQ(PgType(targetDb, "public.p", "code"), "character varying(10)");
    EXPECT_EQ(live::Scalar(s.ConnectionString(targetDb), "SELECT collation_name FROM information_schema.columns WHERE "
                                                         "table_name = 'p' AND column_name = 'code'"),
              "C");
}

// Every check the target's rows meet names the rows it stops at: the table, the column, how many,
// the value of the first and the keys of the first rows that hold it (the primary key, else a
// unique key of columns that hold no NULL, else "the table has no key"). The comparison counts
// them before any statement, under the definitions the script gives the columns; a row written
// after the comparison meets the rehearsal, which reads the rows once the statements before the
// refused one have run again. Either way nothing of the table's changes runs.
TEST(PGWholeScript, ARowCheckNamesTheRowsKeysAndValuesItStopsAt) {
    test::SqlServer& s = test::PostgreSQLServer();
    const std::string blind = "CREATE COLLATION public.blind (provider = icu, locale = 'und-u-ks-level2', "
                              "deterministic = false)";
    struct Case {
        const char* what;
        std::vector<std::string> master, target, bad;
        std::string table, counted, rehearsed;
    };
    const std::vector<Case> cases = {
        {"a narrowed text", {"CREATE TABLE public.w (id integer PRIMARY KEY, note varchar(5))"},
         {"CREATE TABLE public.w (id integer PRIMARY KEY, note varchar(20))",
          "INSERT INTO public.w VALUES (1, 'short'), (5, 'blank          ')"},
         {"INSERT INTO public.w VALUES (2, 'longer note'), (3, 'longer note'), (4, 'longest note')"}, "public.w",
         "column public.w.note is narrowed (varchar(20) -> varchar(5)) and rows hold longer values: "
         "table public.w, column note, 3 rows (note = 'longer note' at id = 2; id = 3)",
         "table public.w, column note, 3 rows (note = 'longer note' at id = 2; id = 3): ERROR: value too long"},
        {"a narrowed number, rounded to its new decimals", {"CREATE TABLE public.w (id integer PRIMARY KEY, amount numeric(4,2))"},
         {"CREATE TABLE public.w (id integer PRIMARY KEY, amount numeric(6,3))", "INSERT INTO public.w VALUES (1, 99.994)"},
         {"INSERT INTO public.w VALUES (2, 99.996)"}, "public.w",
         "column public.w.amount is narrowed (numeric(6,3) -> numeric(4,2)) and rows hold values out of its range: table "
         "public.w, column amount, 1 rows (amount = 99.996 at id = 2)",
         "table public.w, column amount, 1 rows (amount = 99.996 at id = 2): ERROR: numeric field overflow"},
        {"a NOT NULL", {"CREATE TABLE public.w (id integer PRIMARY KEY, note text NOT NULL)"},
         {"CREATE TABLE public.w (id integer PRIMARY KEY, note text)", "INSERT INTO public.w VALUES (1, 'a')"},
         {"INSERT INTO public.w VALUES (2, NULL)"}, "public.w",
         "column public.w.note becomes NOT NULL and rows hold NULL in it: table public.w, column note, 1 rows (note = "
         "NULL at id = 2)",
         "table public.w, column note, 1 rows (note = NULL at id = 2): ERROR: column \"note\" of relation \"w\" contains "
         "null values"},
        {"a check, on a table without a key",
         {"CREATE TABLE public.w (id integer, qty integer, CONSTRAINT ck_qty CHECK (qty > 0))"},
         {"CREATE TABLE public.w (id integer, qty integer)", "INSERT INTO public.w VALUES (1, 5)"},
         {"INSERT INTO public.w VALUES (2, -1)"}, "public.w",
         "check ck_qty of table public.w (qty > 0) is broken: table public.w, column qty, 1 rows (qty = -1; the table "
         "has no key)",
         "table public.w, column qty, 1 rows (qty = -1; the table has no key): ERROR: check constraint \"ck_qty\" of "
         "relation \"w\" is violated by some row"},
        {"a unique key, rows named by another unique key",
         {"CREATE TABLE public.w (no integer NOT NULL CONSTRAINT uk_no UNIQUE, code text CONSTRAINT uk_code UNIQUE)"},
         {"CREATE TABLE public.w (no integer NOT NULL CONSTRAINT uk_no UNIQUE, code text)",
          "INSERT INTO public.w VALUES (1, 'B'), (2, 'C')"},
         {"INSERT INTO public.w VALUES (3, 'B')"}, "public.w",
         "unique key uk_code of table public.w (code) is broken by rows that repeat a value: table public.w, column "
         "code, 2 rows (code = 'B' at no = 1; no = 3)",
         "table public.w, column code, 2 rows (code = 'B' at no = 1; no = 3): ERROR: could not create unique index "
         "\"uk_code\""},
        {"a foreign key",
         {"CREATE TABLE public.p (id integer PRIMARY KEY)",
          "CREATE TABLE public.c (id integer PRIMARY KEY, p_id integer CONSTRAINT fk_c REFERENCES public.p (id))"},
         {"CREATE TABLE public.p (id integer PRIMARY KEY)", "CREATE TABLE public.c (id integer PRIMARY KEY, p_id integer)",
          "INSERT INTO public.p VALUES (1)", "INSERT INTO public.c VALUES (1, 1)"},
         {"INSERT INTO public.c VALUES (2, 9)"}, "public.c",
         "foreign key fk_c of table public.c (p_id) is broken by rows whose value table p lacks: table public.c, column "
         "p_id, 1 rows (p_id = 9 at id = 2)",
         "table public.c, column p_id, 1 rows (p_id = 9 at id = 2): ERROR: insert or update on table \"c\" violates "
         "foreign key constraint \"fk_c\""},
        {"a standing unique key over codes made case-blind",
         {blind, "CREATE TABLE public.p (id integer PRIMARY KEY, code varchar(10) COLLATE public.blind, CONSTRAINT uk_p "
                 "UNIQUE (code))"},
         {blind, "CREATE TABLE public.p (id integer PRIMARY KEY, code varchar(10) COLLATE \"C\", CONSTRAINT uk_p UNIQUE "
                 "(code))",
          "INSERT INTO public.p VALUES (1, 'B'), (2, 'c')"},
         {"INSERT INTO public.p VALUES (3, 'b')"}, "public.p",
         "unique key uk_p of table public.p (code) is broken by rows that repeat a value: table public.p, column code, "
         "2 rows (code = 'B' at id = 1; id = 3)",
         "table public.p, column code, 2 rows (code = 'B' at id = 1; id = 3): ERROR: could not create unique index "
         "\"uk_p\""},
    };
    // one pair of databases, made empty for each case
    const std::string masterDb = s.CreateDatabase("pgrkm"), targetDb = s.CreateDatabase("pgrkt");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (const std::string& db : {masterDb, targetDb}) RunPg(db, {"DROP SCHEMA public CASCADE", "CREATE SCHEMA public"});
        RunPg(masterDb, k.master);
        RunPg(targetDb, k.target);
        // the rows fit when the comparison counts them; a row written before the run meets the rehearsal
        PgRun run(dbPostgreSQL, s.ConnectionString(masterDb), s.ConnectionString(targetDb));
        const std::string script = run.Compare();
        ASSERT_TRUE(run.errors.empty()) << run.Errors();
        ASSERT_GT(run.Body(), 0) << script;
        RunPg(targetDb, k.bad);
        const std::string before = PgStructure(targetDb), rows = PgRows(targetDb, k.table);
        EXPECT_FALSE(run.exec.ExecuteScript());
        EXPECT_NE(run.Errors().find("is refused in its rehearsal on the target's rows: " + k.rehearsed), std::string::npos)
            << run.Errors() << "\n" << script;
        EXPECT_NE(run.Errors().find("Nothing of the script runs."), std::string::npos) << run.Errors();
        EXPECT_EQ(PgStructure(targetDb), before);
        EXPECT_EQ(PgRows(targetDb, k.table), rows);
        // counted by the comparison: the table's changes are not written
        run.errors.clear();
        const std::string again = run.Compare();
        EXPECT_NE(run.Errors().find("Cannot be done: " + k.counted + ": the changes of table " + k.table +
                                    " are not written."),
                  std::string::npos)
            << run.Errors() << "\n" << again;
        EXPECT_TRUE(run.exec.ExecuteScript()) << run.Errors() << "\n" << again;
        EXPECT_EQ(PgStructure(targetDb), before);
        EXPECT_EQ(PgRows(targetDb, k.table), rows);
    }
}
