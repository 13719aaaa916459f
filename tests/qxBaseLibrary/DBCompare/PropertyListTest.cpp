// Every property docs/dbcompare.md lists for an engine, one case each, on the
// live servers: a compared property is a master and a target that differ only
// there, compared, written, compared again (nothing left) and read back from
// the catalogue alike; a warned or refused one gives the doc's text. The doc's
// table is the list: a row without a case or a case without a row fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LiveDriver.h"
#include "dbcMySQLDatabaseExtract.h"
#include "dbcMySQLParser.h"
#include "dbcPGDatabaseExtract.h"
#include "dbcScriptWriter.h"
#include "qxSqlServers.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Takes the documented property lists as the test plan and walks them through live databases.
// DocRows reads the rows, and PgCases or MyCases supplies the SQL for the same keys; ExpectOneList
// reports where the two lists part, and Walk stops there. Otherwise Walk sets up both sides in the
// order of the rows, compares, runs the script, compares again and asks the catalogues through
// Answers. Rows marked refused share a second pair of databases and rows marked rehearsed get a
// pair each, so that their errors stay out of the main run.
struct Row {
    // The word in handling picks the checks Walk makes: compared, warned, refused or rehearsed.
    // For the last three, text is the piece of a message that has to turn up; for a compared row
    // it is not looked at.
    std::string key, handling, text;
};

// The rows of the doc's table under the heading: "object | property" as the key.
std::vector<Row> DocRows(const std::string& heading) {
    std::vector<Row> rows;
    // Rows that do not have exactly four cells are passed over. The first two cells are joined
    // with " | ", so the cells "view" and "query" give the key "view | query", and a case has to
    // spell its key in just that way.
    for (const auto& cells : test::MarkdownTable(test::SourceDir() / "docs/dbcompare.md", heading))
        if (cells.size() == 4) rows.push_back({cells[0] + " | " + cells[1], cells[2], cells[3]});
    return rows;
}

// A case: the statements of each side ("@admin " before one: run by the
// administrator) and, for a compared property, a query of one text that both
// catalogues answer alike once the script has run (and not before).
struct Case {
    std::vector<std::string> master, target;
    // Left empty for a case that is not compared. A compared row needs a query here: Answers would
    // put an empty one into its SQL as "()", and since all queries travel as one statement, the
    // others would fail with it.
    std::string check;
};
using Cases = std::map<std::string, Case>;
// A Case with its key in front, so that the long lists below can be written as flat braces of four
// parts: key, master statements, target statements, check. Keyed turns them into the map that Walk
// searches.
struct Entry {
    std::string key;
    std::vector<std::string> master, target;
    std::string check;
};
Cases Keyed(const std::vector<Entry>& entries) {
    Cases r;
    // Assignment through the key means that of two entries with the same key the later one stays.
    // The map is sorted by key, so the written order of the entries is lost here; the order of
    // setup comes from the doc's rows instead.
    for (const auto& e : entries) r[e.key] = Case{e.master, e.target, e.check};
    return r;
}

// The rows and the cases are one list.
void ExpectOneList(const std::vector<Row>& rows, const Cases& cases) {
    // A wrong heading or an empty table would make both loops below meaningless, so this ends the
    // function. It ends only this function, though: the caller has to ask whether a failure was
    // recorded.
    ASSERT_FALSE(rows.empty()) << "the doc's table was not found";
    for (const auto& r : rows) EXPECT_TRUE(cases.count(r.key)) << "the doc lists a property no case tests: " << r.key;
    // The other direction, from case to row. Together with the loop above it catches a property
    // added to the doc without a test, and a case left behind when its row was renamed or removed.
    // Both loops go on after a mismatch, so one run names every key that is out of step.
    for (const auto& [key, c] : cases) {
        bool listed = false;
        for (const auto& r : rows) listed = listed || r.key == key;
        EXPECT_TRUE(listed) << "a case tests a property the doc does not list: " << key;
    }
}

// Runs a side's statements; "${db}" in one stands for the side's database.
void Run(const std::string& user, const std::string& admin, const std::string& db, const std::vector<std::string>& sql) {
    // A new connection for each side of each case, so a session setting of one case is not there
    // for the next. It is opened even when all the statements turn out to be the administrator's.
    auto c = test::Connect(user);
    // Opened at the first "@admin " statement and kept for the rest of the list, so a case without
    // one costs no second connection.
    std::unique_ptr<odbc::Connection> a;
    // Taken by value, because the statement is edited before it is run while the case's own list
    // is const.
    for (std::string s : sql) {
        // Replaces each occurrence, searching from the start again after every change; 5 is the
        // length of "${db}". For a side whose database is called x, "`${db}`.pl_fin" becomes
        // "`x`.pl_fin". The foreign key that reaches into the target from another database needs
        // this, since the name is not known when the case is written.
        for (size_t at; (at = s.find("${db}")) != std::string::npos;) s.replace(at, 5, db);
        // The prefix has seven characters with its blank, which is what substr(7) cuts off. The
        // two connections work on the same database and the statements run strictly in the order
        // of the list, so an administrator's step can prepare something for the ordinary one that
        // follows it.
        if (s.rfind("@admin ", 0) == 0) {
            if (!a) a = test::Connect(admin);
            a->Execute(s.substr(7));
        } else {
            c->Execute(s);
        }
    }
}

// The answers of every compared case's query, in one round trip.
std::map<std::string, std::string> Answers(const std::string& connection, const std::vector<Row>& rows,
                                           const Cases& cases) {
    // Builds one SELECT for each compared row and joins them with UNION ALL: SELECT 'view |
    // query', coalesce((...), '<null>'). A check stands there as a scalar subquery, so it must
    // give one column and at most one row. The coalesce turns both NULL and no row into the text
    // <null>, which lets a missing comment or object count as an answer. Keys such as "column |
    // identity's sequence name" contain an apostrophe and therefore go through QuotedStr.
    std::string sql;
    for (const auto& r : rows)
        if (r.handling == "compared" && cases.count(r.key))
            sql += (sql.empty() ? "SELECT " : " UNION ALL SELECT ") + QuotedStr(r.key) + ", coalesce(" +
                   "(" + cases.at(r.key).check + "), '<null>')";
    std::map<std::string, std::string> r;
    auto c = test::Connect(connection);
    odbc::Query q(*c);
    // Column 0 is the key and column 1 the answer. The rows of a UNION ALL have no promised order,
    // so the key is sent along and the answers are filed by it.
    for (q.Open(sql); !q.Eof(); q.Next()) r[q.Value(0).AsString()] = q.Value(1).AsString();
    return r;
}

// Every message of the run: the readers', the comparison's and the errors.
template <class Extract>
std::string AllMessages(live::DriverRun<Extract>& run) {
    // Everything goes into one string, so a warned row is satisfied whichever of the readers or
    // the comparison said its text.
    return live::Messages(run.mext.MsgManager) + live::Messages(run.text.MsgManager) +
           live::Messages(run.cmp.MsgManager) + run.Errors();
}

// What differs between the two servers, apart from the extract and parser types that Walk takes as
// template arguments. The tests build it as a temporary in the call, which lasts until Walk
// returns, so the lambda in Walk may hold a reference to it.
struct Engine {
    TDatabaseType type;
    // A reference, so the databases are created on the very server object the test asked for; it
    // has to outlive the walk.
    test::SqlServer& server;
    // With true, the statements without a prefix run as the administrator as well, and "@admin "
    // makes no difference to the account. With false the prefix is what separates the two
    // accounts.
    bool admin;  // the comparer connects as the administrator
    std::function<std::string(const std::string&)> dump;  // the dump tool's script of a database
};

// Goes through one engine's list in stages: setup of all rows, the main comparison, the dump read
// against the live reader, execution, a second comparison, and at last the refused and the
// rehearsed pairs. The main stages lean on each other, which is why a few checks are ASSERT and
// end the walk while the checks of single rows are EXPECT and let the rest be reported. Fatal
// assertions need a function that returns void.
template <class Extract, class Parser>
void Walk(const Engine& e, const std::string& heading, const Cases& cases) {
    const std::vector<Row> rows = DocRows(heading);
    ExpectOneList(rows, cases);
    // An ASSERT inside ExpectOneList leaves only that function, so the outcome is asked for here.
    // Going on with lists that do not match would make cases.at throw for a row without a case.
    if (testing::Test::HasFailure()) return;
    test::SqlServer& s = e.server;
    // The main pair takes the compared and the warned rows together, so one script has to carry
    // all their changes at once. This also means that the object names of different cases must not
    // collide.
    const std::string masterDb = s.CreateDatabase("plm"), targetDb = s.CreateDatabase("plt");
    const std::string refusedMaster = s.CreateDatabase("plrm"), refusedTarget = s.CreateDatabase("plrt");
    // The one place that chooses the account. Setup, queries and comparisons all go through it, so
    // what a case creates belongs to the same account the comparer later connects with, unless the
    // case uses "@admin ".
    const auto conn = [&](const std::string& db) { return e.admin ? s.AdminConnectionString(db) : s.ConnectionString(db); };
    // a change refused in its rehearsal ends the rehearsal: each has a pair of its own
    std::map<std::string, std::pair<std::string, std::string>> rehearsed;
    // Setup follows the rows of the doc, not the map of cases. That order matters: several cases
    // use tables or functions that an earlier row of their group creates, so moving a row in the
    // doc can break the setup of another one.
    for (const auto& r : rows) {
        // Adds the row's key to a failure recorded while its statements are run.
        SCOPED_TRACE(r.key);
        const Case& c = cases.at(r.key);
        const bool refused = r.handling == "refused";
        // The pair is created before the lookup below, so for a rehearsed row the lookup finds it
        // and for any other row it gives end().
        if (r.handling == "rehearsed") rehearsed[r.key] = {s.CreateDatabase("plhm"), s.CreateDatabase("plht")};
        const auto pair = rehearsed.find(r.key);
        // A rehearsed row uses its own pair, a refused row the refused pair, and anything else the
        // main pair. A refused or rehearsed case therefore has to create all that it needs itself:
        // the tables made by compared rows are in other databases.
        const std::string m = pair != rehearsed.end() ? pair->second.first : refused ? refusedMaster : masterDb;
        const std::string t = pair != rehearsed.end() ? pair->second.second : refused ? refusedTarget : targetDb;
        // The master is set up before the target. For cases that also use the extra MariaDB
        // database this is the order in which the shared tables appear there.
        Run(conn(m), s.AdminConnectionString(m), m, c.master);
        Run(conn(t), s.AdminConnectionString(t), t, c.target);
    }
    // Asked after the whole setup and before any comparison: first holds the master's answers,
    // second the target's. The queries run against both sides, so a check must also work where the
    // target does not yet have the object.
    const auto before = std::pair{Answers(conn(masterDb), rows, cases), Answers(conn(targetDb), rows, cases)};
    for (const auto& r : rows) {
        if (r.handling == "compared") {
            // Proves that the case tests something. If both sides gave the same answer from the
            // start, the equality at the end would hold even for a property the comparer ignores
            // altogether.
            EXPECT_NE(before.first.at(r.key), before.second.at(r.key)) << r.key << ": the case does not differ";
        }
    }
    // The same object serves both comparisons and the execution between them, so the second pass
    // runs with whatever state the first one left in it.
    live::DriverRun<Extract> run(e.type, conn(masterDb), conn(targetDb));
    const std::string script = run.Compare();
    // Copied right after the first comparison. The same run compares once more further down, and a
    // warning that turned up only then must not satisfy a warned row.
    const std::string said = AllMessages(run);
    // the master's dump reads into the model the live reader gives, and its reader says what the live one says
    live::DriverRun<Extract> alone(e.type, conn(masterDb), conn(masterDb));
    // The reader has to be told which model to fill before ExtractDatabase is called. The
    // assertion follows because an unfinished model would make the comparison with the dump report
    // differences that are not there.
    alone.mext.SetDBStructure(&alone.master);
    ASSERT_TRUE(alone.mext.ExtractDatabase()) << alone.Errors();
    // The same database once more, but by way of the engine's dump tool and the script parser.
    // ExpectSameModel then holds the two ways of reading against each other, so a property that
    // only one of them understands shows up even when the comparison of live databases is right.
    live::ReadScript<Parser> dump(e.type, e.dump(masterDb));
    live::ExpectSameModel(alone.Master(), dump.objs);
    for (const auto& r : rows) {
        if (r.handling == "warned") {
            // A search for a part of the text, so the doc may give the core of a message without
            // the object names around it. The message printed on failure names the row and the
            // text that was looked for.
            EXPECT_NE(said.find(r.text), std::string::npos) << r.key << ": " << r.text;
        }
    }
    // the dump's reader warns of what the live one does, and of nothing else
    const std::set<std::string> live = live::Warnings(alone.mext.MsgManager), fromDump = live::Warnings(dump.parser.MsgManager);
    for (const auto& w : live) EXPECT_TRUE(fromDump.count(w)) << "not said of the dump: " << w;
    for (const auto& w : fromDump) EXPECT_TRUE(live.count(w)) << "said of the dump only: " << w;
    // Checked before the script is run. Rows that are meant to produce errors were set up in other
    // databases, so an error at this point belongs to a compared or warned row.
    EXPECT_TRUE(run.errors.empty()) << run.Errors();
    // Fatal, because the checks that follow speak of a changed target. The script is printed with
    // the errors, since it holds the statement that failed.
    ASSERT_TRUE(run.exec.ExecuteScript()) << run.Errors() << "\n" << script;
    const std::string again = run.Compare();
    // The second comparison must have nothing left to write. This finds a change that was written
    // but did not take, for example one the server stores in another form than the script gave,
    // which would otherwise be written again on each run. Both scripts are printed, as the cause
    // is usually seen by laying them side by side.
    EXPECT_EQ(run.Body(), 0) << "first script:\n" << script << "\nsecond script:\n" << again;
    // Setting the variable to any value prints both scripts and the log even when nothing failed,
    // which is a help when a new case is written.
    if (std::getenv("QX_SHOW_SCRIPT")) std::cout << script << "\n----\n" << again << "\n----\n" << run.log << "\n";
    // Asked again from the catalogues themselves. The empty second script shows only that the
    // comparer sees no difference; a property its reader does not read would pass there and fail
    // here.
    const auto after = std::pair{Answers(conn(masterDb), rows, cases), Answers(conn(targetDb), rows, cases)};
    for (const auto& r : rows) {
        if (r.handling == "compared") {
            // The master is asked again too, so the two answers compared here come from the same
            // moment, after the script.
            EXPECT_EQ(after.first.at(r.key), after.second.at(r.key)) << r.key;
        }
    }
    // the refused changes: each is an error of the comparison, before any statement
    live::DriverRun<Extract> refused(e.type, conn(refusedMaster), conn(refusedTarget));
    const std::string refusedScript = refused.Compare();
    // a refused change writes no statement of itself (the pair holds nothing else)
    EXPECT_EQ(refused.Body(), 0) << refusedScript;
    // Each refused row needs its own text in the errors. The empty body checked above is not
    // enough, as a comparison that overlooked the change would leave the script empty too.
    for (const auto& r : rows) {
        if (r.handling == "refused") {
            EXPECT_NE(refused.Errors().find(r.text), std::string::npos) << r.key << ": " << r.text << "\n"
                                                                          << refused.Errors();
        }
    }
    // the changes the engine refuses in the rehearsal (when the comparison writes the script, or
    // when it runs where the rehearsal runs on the target): the error, no statement kept or run
    for (const auto& [key, pair] : rehearsed) {
        // A run of its own for each pair, with its own errors. A text found below therefore
        // belongs to this row and cannot come from another change that was refused.
        live::DriverRun<Extract> run(e.type, conn(pair.first), conn(pair.second));
        const std::string script = run.Compare();
        EXPECT_EQ(run.exec.ExecuteScript(), run.Body() == 0) << key << "\n" << run.Errors();
        // The map was filled from the keys of these same rows, so the search finds one and the
        // result may be dereferenced without a test for end().
        const std::string text = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == key; })->text;
        EXPECT_NE(run.Errors().find(text), std::string::npos) << key << ": " << text << "\n" << run.Errors();
        EXPECT_EQ(run.Body(), 0) << key << "\n" << script;
    }
}

// ---------------------------------------------------------------- PostgreSQL

std::string Att(const std::string& table, const std::string& column, const std::string& expr) {
    // The cast to regclass raises an error when the table is missing, and that would fail the
    // whole joined query. The table must therefore exist on both sides before and after the
    // script, even where only the column differs. Expressions may use the alias a, and have to
    // give text, as attnotnull::text does.
    return "SELECT " + expr + " FROM pg_attribute a WHERE a.attrelid = 'public." + table +
           "'::regclass AND a.attname = '" + column + "'";
}
// Gives the constraint as PostgreSQL itself prints it, such as UNIQUE (a) INCLUDE (b), so columns,
// actions and deferral are all in one answer. It searches by name without table or schema, so the
// name has to be unique in the database; a second row would be an error in a scalar subquery.
std::string Con(const std::string& name) {
    return "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conname = '" + name + "'";
}
// The printed definition holds uniqueness, access method, key columns with DESC, and INCLUDE
// columns, so one helper serves all these rows. For pl_ix3 the master's answer ends in (d DESC)
// and the target's at first in (d). The index must exist on both sides, as regclass does not
// accept a missing name.
std::string Idx(const std::string& name) { return "SELECT pg_get_indexdef('public." + name + "'::regclass)"; }
// pg_get_serial_sequence finds the sequence through the column, for identity and serial alike, so
// its name does not enter the answer. For pl_cido the master gives "10 2 3" from START WITH 10
// INCREMENT BY 2 CACHE 3, against "1 1 1" for the plain identity of the target.
std::string SeqOptions(const std::string& table, const std::string& column) {
    return "SELECT seqstart || ' ' || seqincrement || ' ' || seqcache FROM pg_sequence WHERE seqrelid = "
           "pg_get_serial_sequence('public." + table + "', '" + column + "')::regclass";
}
// Functions of one name may differ in their arguments, so there can be several rows; string_agg
// makes one answer of them. For pl_f2 this matters: had the script added the integer version and
// kept the text one, both would stand in the answer, parted by "; ", and it would not equal the
// master's.
std::string Fn(const std::string& name, const std::string& expr) {
    return "SELECT string_agg(" + expr + ", '; ') FROM pg_proc p WHERE p.proname = '" + name + "'";
}
// Trigger names are unique per table only, and the table is not asked for here, so each trigger in
// the cases needs a name of its own. The expression may use the alias t, as in
// pg_get_triggerdef(t.oid), which prints timing, events, level, condition and function together.
std::string Trg(const std::string& name, const std::string& expr) {
    return "SELECT " + expr + " FROM pg_trigger t WHERE t.tgname = '" + name + "'";
}
// Serves domains, which are rows of pg_type like any other type. No cast to regtype is used, so a
// missing type gives no row, and Answers shows it as <null> where a cast would raise an error.
std::string Typ(const std::string& name, const std::string& expr) {
    return "SELECT " + expr + " FROM pg_type t WHERE t.typname = '" + name + "'";
}

// The cases of a group build on each other. The row for pl_fk1 makes the table pl_fkp that pl_fk2
// to pl_fk6 refer to, the first index row makes pl_ix, the first trigger row makes pl_trg and its
// functions, and the foreign server and foreign table rows need the wrapper and server of the rows
// before them. Such a group must stay in one pair of databases, with the row that creates the
// shared object first in the doc.
Cases PgCases() {
    // A role belongs to the whole server and not to one database, so the second side or the second
    // case to ask for it finds it there. CREATE ROLE has no IF NOT EXISTS, hence the block that
    // swallows duplicate_object and nothing else. A role made for one side can be named on the
    // other side as well.
    const std::string role = "@admin DO $$BEGIN CREATE ROLE pl_other; EXCEPTION WHEN duplicate_object THEN NULL; END$$";
    // Used by the trigger cases and made on both sides by the first of them, so that a difference
    // lies in the trigger and not in a missing function.
    const std::string tf = "CREATE FUNCTION public.pl_tf() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$";
    // The other function for the row "trigger | function": pl_trg4 calls pl_tf2 on the master and
    // pl_tf on the target. The target gets it as well, so the script has a trigger to change but
    // no function to make for it.
    const std::string tf2 = "CREATE FUNCTION public.pl_tf2() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$";
    // Column a is what UPDATE OF a and WHEN (NEW.a > 0) refer to. The table is the same on both
    // sides, so it gives the script nothing of its own to do.
    const std::string trgTable = "CREATE TABLE public.pl_trg (a integer, b integer)";
    // A foreign key may refer only to columns under a primary key or unique constraint. So id and
    // code each have one for the keys of one column, and x and y share one for those of two
    // columns, which MATCH FULL and SET NULL (b) need.
    const std::string fkParents = "CREATE TABLE public.pl_fkp (id integer PRIMARY KEY, code integer UNIQUE, x integer, "
                                  "y integer, UNIQUE (x, y))";
    // Despite its name it takes any table constraint. The table always has the integer columns a
    // and b, and the constraint is named after it: fk("pl_uq", "UNIQUE (a)") gives a table pl_uq
    // with the constraint pl_uq_k, the name the case then hands to Con. With the same columns on
    // both sides, only the constraint differs.
    const auto fk = [](const std::string& table, const std::string& constraint) {
        return "CREATE TABLE public." + table + " (a integer, b integer, CONSTRAINT " + table + "_k " + constraint + ")";
    };
    // The body starts with the timing and holds the rest of the statement. The constraint trigger
    // row does not use it, since its statement has the word CONSTRAINT before TRIGGER.
    const auto trigger = [](const std::string& name, const std::string& body) {
        return "CREATE TRIGGER " + name + " " + body;
    };
    // An empty target list means the target lacks the object, and an empty check that no catalogue
    // query goes with the case. Where rows decide the outcome, the target inserts values that
    // break the master's definition: 5000000000 is above the integer limit of 2147483647, and
    // 12345.5 does not fit numeric(5,2), whose largest value is 999.99. The check for pl_cstkt
    // uses to_regclass for pl_cstkn_seq, because the target lacks that sequence before the script
    // and to_regclass gives NULL where a cast would fail.
    return Keyed({
        {"schema | made, dropped",
         {"CREATE SCHEMA pl_snew"}, {"CREATE SCHEMA pl_sold"},
         "SELECT string_agg(nspname, ',' ORDER BY nspname) FROM pg_namespace WHERE nspname IN ('pl_snew', 'pl_sold')"},
        {"schema | comment",
         {"CREATE SCHEMA pl_scom", "COMMENT ON SCHEMA pl_scom IS '营业'"}, {"CREATE SCHEMA pl_scom"},
         "SELECT obj_description(oid, 'pg_namespace') FROM pg_namespace WHERE nspname = 'pl_scom'"},
        {"schema | owner", {role, "CREATE SCHEMA pl_sown"}, {role, "CREATE SCHEMA pl_sown AUTHORIZATION pl_other"}, ""},
        {"schema | privileges", {role, "CREATE SCHEMA pl_spriv", "GRANT USAGE ON SCHEMA pl_spriv TO pl_other"},
         {"CREATE SCHEMA pl_spriv"}, ""},
        {"table | made, dropped with a warning of its rows",
         {"CREATE TABLE public.pl_tnew (id integer)"},
         {"CREATE TABLE public.pl_told (id integer)", "INSERT INTO public.pl_told VALUES (1)"},
         "SELECT string_agg(relname, ',' ORDER BY relname) FROM pg_class WHERE relname IN ('pl_tnew', 'pl_told')"},
        {"table | comment",
         {"CREATE TABLE public.pl_tcom (id integer)", "COMMENT ON TABLE public.pl_tcom IS '账'"},
         {"CREATE TABLE public.pl_tcom (id integer)"}, "SELECT obj_description('public.pl_tcom'::regclass, 'pg_class')"},
        {"table | owner", {"CREATE TABLE public.pl_town (id integer)"},
         {role, "CREATE TABLE public.pl_town (id integer)", "ALTER TABLE public.pl_town OWNER TO pl_other"}, ""},
        {"table | privileges, also of its columns",
         {role, "CREATE TABLE public.pl_tpriv (id integer, c integer)", "GRANT SELECT (c) ON public.pl_tpriv TO pl_other"},
         {"CREATE TABLE public.pl_tpriv (id integer, c integer)"}, ""},
        {"table | column order (PostgreSQL cannot move a column)",
         {"CREATE TABLE public.pl_order (a integer, b integer)"}, {"CREATE TABLE public.pl_order (b integer, a integer)"},
         ""},
        {"table | unlogged", {"CREATE UNLOGGED TABLE public.pl_unlog (a integer)"},
         {"CREATE TABLE public.pl_unlog (a integer)"}, ""},
        {"table | storage parameters", {"CREATE TABLE public.pl_tstore (a integer) WITH (fillfactor = 70)"},
         {"CREATE TABLE public.pl_tstore (a integer)"}, ""},
        {"table | row level security",
         {"CREATE TABLE public.pl_rls (a integer)", "ALTER TABLE public.pl_rls ENABLE ROW LEVEL SECURITY"},
         {"CREATE TABLE public.pl_rls (a integer)"}, ""},
        {"table | policies",
         {"CREATE TABLE public.pl_polt (a integer)", "CREATE POLICY pl_pol ON public.pl_polt USING (a > 0)"},
         {"CREATE TABLE public.pl_polt (a integer)"}, ""},
        {"table | rules",
         {"CREATE TABLE public.pl_rulet (a integer)",
          "CREATE RULE pl_rule AS ON INSERT TO public.pl_rulet DO ALSO NOTIFY pl_rulet"},
         {"CREATE TABLE public.pl_rulet (a integer)"}, ""},
        {"table | inheritance",
         {"CREATE TABLE public.pl_inh (a integer, b integer)", "CREATE TABLE public.pl_inhc () INHERITS (public.pl_inh)"},
         {"CREATE TABLE public.pl_inh (a integer)", "CREATE TABLE public.pl_inhc () INHERITS (public.pl_inh)"}, ""},
        {"table | partitioning",
         {"CREATE TABLE public.pl_part (d date, x integer) PARTITION BY RANGE (d)"},
         {"CREATE TABLE public.pl_part (d date) PARTITION BY RANGE (d)"}, ""},
        {"column | added, dropped with a warning of its rows",
         {"CREATE TABLE public.pl_cadd (id integer, added integer)"},
         {"CREATE TABLE public.pl_cadd (id integer, gone integer)", "INSERT INTO public.pl_cadd VALUES (1, 2)"},
         "SELECT string_agg(attname, ',' ORDER BY attname) FROM pg_attribute WHERE attrelid = 'public.pl_cadd'::regclass "
         "AND attnum > 0 AND NOT attisdropped"},
        {"column | type with its size, precision, seconds and interval fields, arrays",
         {"CREATE TABLE public.pl_ctype (a varchar(20), b numeric(10,2), c timestamp(3), d interval day to second(2), "
          "e bigint[])"},
         {"CREATE TABLE public.pl_ctype (a varchar(10), b numeric(8,1), c timestamp, d interval, e integer[])"},
         "SELECT string_agg(format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
         "'public.pl_ctype'::regclass AND attnum > 0"},
        {"column | collation", {"CREATE TABLE public.pl_ccoll (a text COLLATE \"C\")"},
         {"CREATE TABLE public.pl_ccoll (a text)"},
         "SELECT collname FROM pg_attribute a JOIN pg_collation c ON c.oid = a.attcollation WHERE a.attrelid = "
         "'public.pl_ccoll'::regclass AND a.attname = 'a'"},
        {"column | NOT NULL", {"CREATE TABLE public.pl_cnn (a integer NOT NULL)"},
         {"CREATE TABLE public.pl_cnn (a integer)"}, Att("pl_cnn", "a", "attnotnull::text")},
        {"column | NOT NULL where rows hold NULL",
         // its foreign key changes too: the refused table keeps it as it is
         {"CREATE TABLE public.pl_cnnrp (id integer PRIMARY KEY)",
          "CREATE TABLE public.pl_cnnr (id integer, meta jsonb NOT NULL DEFAULT '{}', p integer, CONSTRAINT pl_cnnr_fk "
          "FOREIGN KEY (p) REFERENCES public.pl_cnnrp (id) ON DELETE CASCADE)"},
         {"CREATE TABLE public.pl_cnnrp (id integer PRIMARY KEY)",
          "CREATE TABLE public.pl_cnnr (id integer, meta jsonb DEFAULT '{}', p integer, CONSTRAINT pl_cnnr_fk "
          "FOREIGN KEY (p) REFERENCES public.pl_cnnrp (id))",
          "INSERT INTO public.pl_cnnr VALUES (1, '{}', NULL), (2, NULL, NULL)"},
         ""},
        {"column | a narrowed type whose values the rows do not fit",
         {"CREATE TABLE public.pl_cnar (a integer, b numeric(5,2))"},
         {"CREATE TABLE public.pl_cnar (a bigint, b numeric(10,2))",
          "INSERT INTO public.pl_cnar VALUES (5000000000, 1), (1, 12345.5)"},
         ""},
        {"column | a default drawing on a sequence the target lacks",
         {"CREATE SEQUENCE public.pl_sqr", "CREATE TABLE public.pl_cseq (id integer DEFAULT nextval('public.pl_sqr'), a integer)"},
         {}, ""},
        {"column | dropped while a policy the comparer leaves out reads it",
         {"CREATE TABLE public.pl_polc (a integer)"},
         {"CREATE TABLE public.pl_polc (a integer, b integer)", "CREATE POLICY pl_polc_p ON public.pl_polc USING (b > 0)"},
         ""},
        {"column | default", {"CREATE TABLE public.pl_cdef (a integer DEFAULT 5)"},
         {"CREATE TABLE public.pl_cdef (a integer DEFAULT 3)"},
         "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'public.pl_cdef'::regclass"},
        {"column | identity, ALWAYS or BY DEFAULT",
         {"CREATE TABLE public.pl_cid (a integer GENERATED ALWAYS AS IDENTITY, b integer GENERATED BY DEFAULT AS "
          "IDENTITY)"},
         {"CREATE TABLE public.pl_cid (a integer GENERATED BY DEFAULT AS IDENTITY, b integer)"},
         "SELECT string_agg(attidentity::text, ',' ORDER BY attnum) FROM pg_attribute WHERE attrelid = "
         "'public.pl_cid'::regclass AND attnum > 0"},
        {"column | identity's sequence options",
         {"CREATE TABLE public.pl_cido (a integer GENERATED BY DEFAULT AS IDENTITY (START WITH 10 INCREMENT BY 2 "
          "CACHE 3))"},
         {"CREATE TABLE public.pl_cido (a integer GENERATED BY DEFAULT AS IDENTITY)"}, SeqOptions("pl_cido", "a")},
        {"column | identity's sequence name",
         {"CREATE TABLE public.pl_cidn (a integer GENERATED BY DEFAULT AS IDENTITY (SEQUENCE NAME public.pl_cidn_own))"},
         {"CREATE TABLE public.pl_cidn (a integer GENERATED BY DEFAULT AS IDENTITY)"},
         "SELECT pg_get_serial_sequence('public.pl_cidn', 'a')"},
        {"column | serial (a default from the sequence the column owns)",
         {"CREATE TABLE public.pl_cser (a serial)"}, {"CREATE TABLE public.pl_cser (a integer NOT NULL)"},
         "SELECT pg_get_serial_sequence('public.pl_cser', 'a')"},
        {"column | serial's sequence options",
         {"CREATE TABLE public.pl_csero (a serial)",
          "ALTER SEQUENCE public.pl_csero_a_seq INCREMENT BY 10 START WITH 1000 CACHE 5"},
         {"CREATE TABLE public.pl_csero (a serial)"}, SeqOptions("pl_csero", "a")},
        {"column | serial's sequence of another type (a sequence the column takes over)",
         {"CREATE SEQUENCE public.pl_cstk",
          "CREATE TABLE public.pl_cstkt (a integer NOT NULL DEFAULT nextval('public.pl_cstk'))",
          "ALTER SEQUENCE public.pl_cstk OWNED BY public.pl_cstkt.a",
          // and in a table the script makes
          "CREATE SEQUENCE public.pl_cstkn_seq",
          "CREATE TABLE public.pl_cstkn (a integer NOT NULL DEFAULT nextval('public.pl_cstkn_seq'))",
          "ALTER SEQUENCE public.pl_cstkn_seq OWNED BY public.pl_cstkn.a"},
         {"CREATE SEQUENCE public.pl_cstk AS integer",
          "CREATE TABLE public.pl_cstkt (a integer NOT NULL DEFAULT nextval('public.pl_cstk'))"},
         "SELECT coalesce(pg_get_serial_sequence('public.pl_cstkt', 'a'), 'none') || ' ' || format_type(seqtypid, NULL) "
         "|| ' ' || seqmax || ' ' || coalesce((SELECT format_type(n.seqtypid, NULL) || ' ' || n.seqmax FROM "
         "pg_sequence n WHERE n.seqrelid = to_regclass('public.pl_cstkn_seq')), 'none') FROM pg_sequence WHERE "
         "seqrelid = 'public.pl_cstk'::regclass"},
        {"column | serial's sequence let go (OWNED BY NONE), its keys kept",
         {"CREATE TABLE public.pl_cown (a integer NOT NULL, CONSTRAINT pl_cown_pk PRIMARY KEY (a))",
          "CREATE SEQUENCE public.pl_cown_a_seq AS integer",
          "ALTER TABLE public.pl_cown ALTER a SET DEFAULT nextval('public.pl_cown_a_seq')",
          "CREATE TABLE public.pl_cown_mark (a integer)"},
         {"CREATE TABLE public.pl_cown (a serial, CONSTRAINT pl_cown_pk PRIMARY KEY (a))",
          "CREATE TABLE public.pl_cown_mark (a integer)"},
         // a key made again comes after the table made after it
         "SELECT coalesce(pg_get_serial_sequence('public.pl_cown', 'a'), 'none') || ' ' || ((SELECT oid FROM "
         "pg_constraint WHERE conname = 'pl_cown_pk') < 'public.pl_cown_mark'::regclass::oid)::text"},
        {"column | serial's sequence name",
         {"CREATE TABLE public.pl_csern (a integer NOT NULL)",
          "CREATE SEQUENCE public.pl_csern_own AS integer OWNED BY public.pl_csern.a",
          "ALTER TABLE public.pl_csern ALTER a SET DEFAULT nextval('public.pl_csern_own')"},
         {"CREATE TABLE public.pl_csern (a serial)"}, "SELECT pg_get_serial_sequence('public.pl_csern', 'a')"},
        {"column | stored generated expression",
         {"CREATE TABLE public.pl_cgen (a integer, b integer GENERATED ALWAYS AS (a * 2) STORED)"},
         {"CREATE TABLE public.pl_cgen (a integer, b integer GENERATED ALWAYS AS (a * 3) STORED)"},
         "SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = 'public.pl_cgen'::regclass"},
        {"column | comment",
         {"CREATE TABLE public.pl_ccom (a integer)", "COMMENT ON COLUMN public.pl_ccom.a IS '数量'"},
         {"CREATE TABLE public.pl_ccom (a integer)"}, "SELECT col_description('public.pl_ccom'::regclass, 1)"},
        {"column | statistics target",
         {"CREATE TABLE public.pl_cstat (a integer)", "ALTER TABLE public.pl_cstat ALTER a SET STATISTICS 100"},
         {"CREATE TABLE public.pl_cstat (a integer)"}, ""},
        {"column | storage",
         {"CREATE TABLE public.pl_cstore (a integer, b text)", "ALTER TABLE public.pl_cstore ALTER b SET STORAGE EXTERNAL"},
         {"CREATE TABLE public.pl_cstore (a integer, b text)"}, ""},
        {"column | compression",
         {"CREATE TABLE public.pl_ccomp (a integer, b text COMPRESSION pglz)"},
         {"CREATE TABLE public.pl_ccomp (a integer, b text)"}, ""},
        {"primary key | columns", {fk("pl_pk", "PRIMARY KEY (a, b)")}, {fk("pl_pk", "PRIMARY KEY (a)")}, Con("pl_pk_k")},
        {"primary key, unique | INCLUDE columns", {fk("pl_inc", "UNIQUE (a) INCLUDE (b)")}, {fk("pl_inc", "UNIQUE (a)")},
         Con("pl_inc_k")},
        {"unique | columns, NULLS NOT DISTINCT", {fk("pl_uq", "UNIQUE NULLS NOT DISTINCT (a, b)")},
         {fk("pl_uq", "UNIQUE (a)")}, Con("pl_uq_k")},
        {"primary key, unique | DEFERRABLE, INITIALLY DEFERRED", {fk("pl_ud", "UNIQUE (a) DEFERRABLE INITIALLY DEFERRED")},
         {fk("pl_ud", "UNIQUE (a)")}, Con("pl_ud_k")},
        {"foreign key | columns, referenced table and columns",
         {fkParents, fk("pl_fk1", "FOREIGN KEY (b) REFERENCES public.pl_fkp (code)")},
         {fkParents, fk("pl_fk1", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id)")}, Con("pl_fk1_k")},
        {"foreign key | ON DELETE, ON UPDATE",
         {fk("pl_fk2", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id) ON DELETE CASCADE ON UPDATE RESTRICT")},
         {fk("pl_fk2", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id)")}, Con("pl_fk2_k")},
        {"foreign key | ON DELETE SET NULL (columns)",
         {fk("pl_fk3", "FOREIGN KEY (a, b) REFERENCES public.pl_fkp (x, y) ON DELETE SET NULL (b)")},
         {fk("pl_fk3", "FOREIGN KEY (a, b) REFERENCES public.pl_fkp (x, y) ON DELETE SET NULL")}, Con("pl_fk3_k")},
        {"foreign key | MATCH FULL", {fk("pl_fk4", "FOREIGN KEY (a, b) REFERENCES public.pl_fkp (x, y) MATCH FULL")},
         {fk("pl_fk4", "FOREIGN KEY (a, b) REFERENCES public.pl_fkp (x, y)")}, Con("pl_fk4_k")},
        {"foreign key | DEFERRABLE", {fk("pl_fk5", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id) DEFERRABLE")},
         {fk("pl_fk5", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id)")}, Con("pl_fk5_k")},
        {"foreign key | INITIALLY DEFERRED",
         {fk("pl_fk6", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id) DEFERRABLE INITIALLY DEFERRED")},
         {fk("pl_fk6", "FOREIGN KEY (a) REFERENCES public.pl_fkp (id) DEFERRABLE")}, Con("pl_fk6_k")},
        {"check | expression", {fk("pl_ck1", "CHECK (a > 0)")}, {fk("pl_ck1", "CHECK (a >= 0)")}, Con("pl_ck1_k")},
        {"check | an expression the rows break", {fk("pl_ckr", "CHECK (a > 0)")},
         {"CREATE TABLE public.pl_ckr (a integer, b integer)", "INSERT INTO public.pl_ckr VALUES (1, 1), (-1, 2)"}, ""},
        {"unique | columns whose values the rows repeat", {fk("pl_uqr", "UNIQUE (a)")},
         {"CREATE TABLE public.pl_uqr (a integer, b integer)", "INSERT INTO public.pl_uqr VALUES (1, 1), (1, 2), (2, 3)"},
         ""},
        {"foreign key | a value the referenced table lacks",
         {"CREATE TABLE public.pl_fkrp (id integer PRIMARY KEY)", fk("pl_fkr", "FOREIGN KEY (a) REFERENCES public.pl_fkrp (id)")},
         {"CREATE TABLE public.pl_fkrp (id integer PRIMARY KEY)", "CREATE TABLE public.pl_fkr (a integer, b integer)",
          "INSERT INTO public.pl_fkrp VALUES (1)", "INSERT INTO public.pl_fkr VALUES (1, 1), (5, 2), (NULL, 3)"},
         ""},
        {"check | NO INHERIT", {fk("pl_ck2", "CHECK (a < 100) NO INHERIT")}, {fk("pl_ck2", "CHECK (a < 100)")},
         Con("pl_ck2_k")},
        {"check, foreign key | NOT VALID",
         {"CREATE TABLE public.pl_nv (a integer)", "ALTER TABLE public.pl_nv ADD CONSTRAINT pl_nv_k CHECK (a > 0) NOT VALID"},
         {"CREATE TABLE public.pl_nv (a integer)", "ALTER TABLE public.pl_nv ADD CONSTRAINT pl_nv_k CHECK (a > 0)"},
         Con("pl_nv_k")},
        {"exclusion constraint | all", {"CREATE TABLE public.pl_excl (r int4range, EXCLUDE USING gist (r WITH &&))"},
         {"CREATE TABLE public.pl_excl (r int4range)"}, ""},
        {"index | columns, UNIQUE",
         {"CREATE TABLE public.pl_ix (a integer, b integer, c integer, d integer)",
          "CREATE UNIQUE INDEX pl_ix1 ON public.pl_ix (a, b)"},
         {"CREATE TABLE public.pl_ix (a integer, b integer, c integer, d integer)", "CREATE INDEX pl_ix1 ON public.pl_ix (a)"},
         Idx("pl_ix1")},
        {"index | access method", {"CREATE INDEX pl_ix2 ON public.pl_ix USING hash (c)"},
         {"CREATE INDEX pl_ix2 ON public.pl_ix (c)"}, Idx("pl_ix2")},
        {"index | descending columns", {"CREATE INDEX pl_ix3 ON public.pl_ix (d DESC)"},
         {"CREATE INDEX pl_ix3 ON public.pl_ix (d)"}, Idx("pl_ix3")},
        {"index | INCLUDE columns", {"CREATE INDEX pl_ix4 ON public.pl_ix (a) INCLUDE (b)"},
         {"CREATE INDEX pl_ix4 ON public.pl_ix (a)"}, Idx("pl_ix4")},
        {"index | comment", {"CREATE INDEX pl_ix5 ON public.pl_ix (b)", "COMMENT ON INDEX public.pl_ix5 IS '索引'"},
         {"CREATE INDEX pl_ix5 ON public.pl_ix (b)"}, "SELECT obj_description('public.pl_ix5'::regclass, 'pg_class')"},
        {"index | an expression or a condition", {"CREATE INDEX pl_iexpr ON public.pl_ix ((a + b))"}, {}, ""},
        {"index | an expression calling a function whose parameters change",
         {"CREATE TABLE public.pl_fxt (a integer)",
          "CREATE FUNCTION public.pl_fx(y integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT y + 1'",
          "CREATE INDEX pl_fxi ON public.pl_fxt ((public.pl_fx(a)))"},
         {"CREATE TABLE public.pl_fxt (a integer)",
          "CREATE FUNCTION public.pl_fx(x integer) RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT x + 1'",
          "CREATE INDEX pl_fxi ON public.pl_fxt ((public.pl_fx(a)))"},
         ""},
        {"index | collations, operator classes, NULLS order, storage parameters",
         {"CREATE INDEX pl_iopt ON public.pl_ix (c) WITH (fillfactor = 70)"},
         {"CREATE INDEX pl_iopt ON public.pl_ix (c)"}, ""},
        {"view | query", {"CREATE VIEW public.pl_v1 AS SELECT 1 AS x"}, {"CREATE VIEW public.pl_v1 AS SELECT 2 AS x"},
         "SELECT pg_get_viewdef('public.pl_v1'::regclass)"},
        {"view | comment", {"CREATE VIEW public.pl_v2 AS SELECT 1 AS x", "COMMENT ON VIEW public.pl_v2 IS '视图'"},
         {"CREATE VIEW public.pl_v2 AS SELECT 1 AS x"}, "SELECT obj_description('public.pl_v2'::regclass, 'pg_class')"},
        {"view | column comments (its columns are named by its query)",
         {"CREATE VIEW public.pl_v3 AS SELECT 1 AS x", "COMMENT ON COLUMN public.pl_v3.x IS '列'"},
         {"CREATE VIEW public.pl_v3 AS SELECT 1 AS x"}, ""},
        {"view | owner", {"CREATE VIEW public.pl_vown AS SELECT 1 AS x"},
         {role, "CREATE VIEW public.pl_vown AS SELECT 1 AS x", "ALTER VIEW public.pl_vown OWNER TO pl_other"}, ""},
        {"view | options (security_barrier, CHECK OPTION)",
         {"CREATE VIEW public.pl_vopt WITH (security_barrier) AS SELECT 1 AS x"},
         {"CREATE VIEW public.pl_vopt AS SELECT 1 AS x"}, ""},
        {"materialized view | all", {"CREATE MATERIALIZED VIEW public.pl_mv AS SELECT 1 AS x"}, {}, ""},
        {"function | body", {"CREATE FUNCTION public.pl_f1() RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         {"CREATE FUNCTION public.pl_f1() RETURNS integer LANGUAGE sql AS 'SELECT 2'"},
         Fn("pl_f1", "pg_get_functiondef(p.oid)")},
        {"function | arguments (another function)",
         {"CREATE FUNCTION public.pl_f2(a integer) RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         {"CREATE FUNCTION public.pl_f2(a text) RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         Fn("pl_f2", "pg_get_function_identity_arguments(p.oid)")},
        {"function | result", {"CREATE FUNCTION public.pl_f3(x integer) RETURNS bigint LANGUAGE sql AS 'SELECT 1'"},
         {"CREATE FUNCTION public.pl_f3(x integer) RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         Fn("pl_f3", "pg_get_function_result(p.oid)")},
        {"function | parameter names, defaults, OUT arguments",
         {"CREATE FUNCTION public.pl_f4(a integer, b integer DEFAULT 1, OUT r bigint) LANGUAGE sql AS 'SELECT 1::bigint'"},
         {"CREATE FUNCTION public.pl_f4(x integer, b integer, OUT r integer) LANGUAGE sql AS 'SELECT 1'"},
         Fn("pl_f4", "pg_get_function_arguments(p.oid) || ' ' || pg_get_function_result(p.oid)")},
        {"function | language, volatility, STRICT",
         {"CREATE FUNCTION public.pl_f5(integer) RETURNS integer LANGUAGE plpgsql IMMUTABLE STRICT AS "
          "'BEGIN RETURN $1; END'"},
         {"CREATE FUNCTION public.pl_f5(integer) RETURNS integer LANGUAGE sql AS 'SELECT $1'"},
         Fn("pl_f5", "(SELECT lanname FROM pg_language l WHERE l.oid = p.prolang) || p.provolatile::text || "
                     "p.proisstrict::text")},
        {"function | SECURITY DEFINER, LEAKPROOF, PARALLEL, COST, ROWS, SET",
         {"CREATE FUNCTION public.pl_f6() RETURNS SETOF integer LANGUAGE sql SECURITY DEFINER LEAKPROOF PARALLEL SAFE "
          "COST 7 ROWS 5 SET search_path = public AS 'SELECT 1'"},
         {"CREATE FUNCTION public.pl_f6() RETURNS SETOF integer LANGUAGE sql AS 'SELECT 1'"},
         Fn("pl_f6", "p.prosecdef::text || ' ' || p.proleakproof::text || ' ' || p.proparallel::text || ' ' || "
                     "p.procost::text || ' ' || p.prorows::text || ' ' || coalesce(array_to_string(p.proconfig, ','), '')")},
        {"function | comment",
         {"CREATE FUNCTION public.pl_f7() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
          "COMMENT ON FUNCTION public.pl_f7() IS '函数'"},
         {"CREATE FUNCTION public.pl_f7() RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         Fn("pl_f7", "obj_description(p.oid, 'pg_proc')")},
        {"function | owner", {"CREATE FUNCTION public.pl_fown() RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
         {role, "CREATE FUNCTION public.pl_fown() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
          "ALTER FUNCTION public.pl_fown() OWNER TO pl_other"},
         ""},
        {"function | privileges",
         {"CREATE FUNCTION public.pl_fpriv() RETURNS integer LANGUAGE sql AS 'SELECT 1'",
          "REVOKE ALL ON FUNCTION public.pl_fpriv() FROM PUBLIC"},
         {"CREATE FUNCTION public.pl_fpriv() RETURNS integer LANGUAGE sql AS 'SELECT 1'"}, ""},
        {"procedure | all", {"CREATE PROCEDURE public.pl_proc(IN days integer) LANGUAGE sql AS 'SELECT 1'"}, {}, ""},
        {"aggregate | all", {"CREATE AGGREGATE public.pl_agg(integer) (SFUNC = int4pl, STYPE = integer)"}, {}, ""},
        {"trigger | timing, events, UPDATE OF columns",
         {tf, tf2, trgTable, trigger("pl_trg1", "BEFORE UPDATE OF a ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION "
                                                "public.pl_tf()")},
         {tf, tf2, trgTable, trigger("pl_trg1", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION "
                                                "public.pl_tf()")},
         Trg("pl_trg1", "pg_get_triggerdef(t.oid)")},
        {"trigger | FOR EACH ROW or STATEMENT",
         {trigger("pl_trg2", "AFTER INSERT ON public.pl_trg FOR EACH STATEMENT EXECUTE FUNCTION public.pl_tf()")},
         {trigger("pl_trg2", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()")},
         Trg("pl_trg2", "pg_get_triggerdef(t.oid)")},
        {"trigger | WHEN",
         {trigger("pl_trg3", "BEFORE INSERT ON public.pl_trg FOR EACH ROW WHEN (NEW.a > 0) EXECUTE FUNCTION "
                             "public.pl_tf()")},
         {trigger("pl_trg3", "BEFORE INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()")},
         Trg("pl_trg3", "pg_get_triggerdef(t.oid)")},
        {"trigger | function",
         {trigger("pl_trg4", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf2()")},
         {trigger("pl_trg4", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()")},
         Trg("pl_trg4", "pg_get_triggerdef(t.oid)")},
        {"trigger | WHEN calling a function whose parameters change",
         {"CREATE TABLE public.pl_fwt (a integer)",
          "CREATE FUNCTION public.pl_fw(y integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT y > 0'",
          trigger("pl_trg7", "BEFORE INSERT ON public.pl_fwt FOR EACH ROW WHEN (public.pl_fw(NEW.a)) EXECUTE FUNCTION "
                             "public.pl_tf()")},
         {"CREATE TABLE public.pl_fwt (a integer)",
          "CREATE FUNCTION public.pl_fw(x integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT x > 0'",
          trigger("pl_trg7", "BEFORE INSERT ON public.pl_fwt FOR EACH ROW WHEN (public.pl_fw(NEW.a)) EXECUTE FUNCTION "
                             "public.pl_tf()")},
         "SELECT (" + Fn("pl_fw", "pg_get_function_arguments(p.oid)") + ") || ' ' || (" +
             Trg("pl_trg7", "pg_get_triggerdef(t.oid)") + ")"},
        {"trigger | comment",
         {trigger("pl_trg5", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()"),
          "COMMENT ON TRIGGER pl_trg5 ON public.pl_trg IS '触发器'"},
         {trigger("pl_trg5", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()")},
         Trg("pl_trg5", "obj_description(t.oid, 'pg_trigger')")},
        {"trigger | disabled, ALWAYS or REPLICA",
         {trigger("pl_trg6", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()"),
          "ALTER TABLE public.pl_trg DISABLE TRIGGER pl_trg6"},
         {trigger("pl_trg6", "AFTER INSERT ON public.pl_trg FOR EACH ROW EXECUTE FUNCTION public.pl_tf()")}, ""},
        {"constraint trigger | all",
         {"CREATE CONSTRAINT TRIGGER pl_ctrg AFTER INSERT ON public.pl_trg DEFERRABLE FOR EACH ROW EXECUTE FUNCTION "
          "public.pl_tf()"},
         {}, ""},
        {"domain | type, collation (a domain no column uses)", {"CREATE DOMAIN public.pl_d1 AS bigint"},
         {"CREATE DOMAIN public.pl_d1 AS integer"}, Typ("pl_d1", "format_type(t.typbasetype, t.typtypmod)")},
        {"domain | type, collation (a domain in use)",
         {"CREATE DOMAIN public.pl_dused AS bigint", "CREATE TABLE public.pl_dt (a public.pl_dused)"},
         {"CREATE DOMAIN public.pl_dused AS integer", "CREATE TABLE public.pl_dt (a public.pl_dused)"}, ""},
        {"domain | NOT NULL where rows of a column of it hold NULL",
         {"CREATE DOMAIN public.pl_dnn AS integer NOT NULL", "CREATE TABLE public.pl_dnnt (a public.pl_dnn, b integer)"},
         {"CREATE DOMAIN public.pl_dnn AS integer", "CREATE TABLE public.pl_dnnt (a public.pl_dnn, b integer)",
          "INSERT INTO public.pl_dnnt VALUES (1, 1), (NULL, 2)"},
         ""},
        {"domain | type of a domain another domain is made over",
         {"CREATE DOMAIN public.pl_dbase AS bigint", "CREATE DOMAIN public.pl_dover AS public.pl_dbase"},
         {"CREATE DOMAIN public.pl_dbase AS integer", "CREATE DOMAIN public.pl_dover AS public.pl_dbase"}, ""},
        {"domain | default, NOT NULL", {"CREATE DOMAIN public.pl_d2 AS integer DEFAULT 3 NOT NULL"},
         {"CREATE DOMAIN public.pl_d2 AS integer"}, Typ("pl_d2", "coalesce(t.typdefault, '') || t.typnotnull::text")},
        {"domain | checks", {"CREATE DOMAIN public.pl_d3 AS integer CONSTRAINT pl_d3_c CHECK (VALUE > 0)"},
         {"CREATE DOMAIN public.pl_d3 AS integer"},
         "SELECT string_agg(conname || pg_get_constraintdef(c.oid), ',') FROM pg_constraint c JOIN pg_type t ON t.oid = "
         "c.contypid WHERE t.typname = 'pl_d3'"},
        {"domain | comment", {"CREATE DOMAIN public.pl_d4 AS integer", "COMMENT ON DOMAIN public.pl_d4 IS '域'"},
         {"CREATE DOMAIN public.pl_d4 AS integer"}, Typ("pl_d4", "obj_description(t.oid, 'pg_type')")},
        {"enum type | values", {"CREATE TYPE public.pl_e AS ENUM ('a', 'b', 'c')"},
         {"CREATE TYPE public.pl_e AS ENUM ('a', 'c')"}, "SELECT enum_range(NULL::public.pl_e)::text"},
        {"composite type | attributes", {"CREATE TYPE public.pl_ct AS (a integer, b text)"},
         {"CREATE TYPE public.pl_ct AS (a integer)"},
         "SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute "
         "WHERE attrelid = (SELECT typrelid FROM pg_type WHERE typname = 'pl_ct')"},
        {"composite type | attributes added or dropped (a type in use)",
         {"CREATE TYPE public.pl_ctu AS (a integer, b text)", "CREATE TABLE public.pl_ctut (v public.pl_ctu)"},
         {"CREATE TYPE public.pl_ctu AS (a integer, c date)", "CREATE TABLE public.pl_ctut (v public.pl_ctu)",
          "INSERT INTO public.pl_ctut VALUES (ROW(1, '2024-01-01'))"},
         "SELECT string_agg(attname || ' ' || format_type(atttypid, atttypmod), ',' ORDER BY attnum) FROM pg_attribute "
         "WHERE attrelid = (SELECT typrelid FROM pg_type WHERE typname = 'pl_ctu') AND NOT attisdropped"},
        {"composite type | attribute types, their order (a type in use)",
         {"CREATE TYPE public.pl_ctr AS (a bigint)", "CREATE TABLE public.pl_ctrt (v public.pl_ctr)"},
         {"CREATE TYPE public.pl_ctr AS (a integer)", "CREATE TABLE public.pl_ctrt (v public.pl_ctr)"}, ""},
        {"composite type | attribute types of a type used inside another",
         {"CREATE TYPE public.pl_cin AS (a bigint)", "CREATE TYPE public.pl_cout AS (x public.pl_cin)"},
         {"CREATE TYPE public.pl_cin AS (a integer)", "CREATE TYPE public.pl_cout AS (x public.pl_cin)"}, ""},
        {"type | privileges",
         {role, "CREATE TYPE public.pl_tp AS ENUM ('x')", "GRANT USAGE ON TYPE public.pl_tp TO pl_other"},
         {"CREATE TYPE public.pl_tp AS ENUM ('x')"}, ""},
        {"range type | all", {"CREATE TYPE public.pl_range AS RANGE (subtype = float8)"}, {}, ""},
        {"sequence a column does not own | all", {"CREATE SEQUENCE public.pl_seq"}, {}, ""},
        {"partition | all, its own keys, checks, indexes and triggers with it",
         {"CREATE TABLE public.pl_prt (d date, x integer) PARTITION BY RANGE (d)",
          "CREATE TABLE public.pl_prt1 PARTITION OF public.pl_prt (CONSTRAINT pl_prt1_ck CHECK (x > 0)) FOR VALUES FROM "
          "('2020-01-01') TO ('2021-01-01')"},
         {"CREATE TABLE public.pl_prt (d date, x integer) PARTITION BY RANGE (d)",
          "CREATE TABLE public.pl_prt1 PARTITION OF public.pl_prt (CONSTRAINT pl_prt1_ck CHECK (x > 0)) FOR VALUES FROM "
          "('2020-01-01') TO ('2021-01-01')"},
         ""},
        {"operator | definition",
         {"CREATE FUNCTION public.pl_opf(integer, integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 = $2'",
          "CREATE OPERATOR public.=== (PROCEDURE = public.pl_opf, LEFTARG = integer, RIGHTARG = integer)"},
         {"CREATE FUNCTION public.pl_opf(integer, integer) RETURNS boolean LANGUAGE sql IMMUTABLE AS 'SELECT $1 = $2'"},
         "SELECT count(*)::text FROM pg_operator WHERE oprname = '==='"},
        {"operator class | definition",
         {"CREATE OPERATOR CLASS public.pl_opc FOR TYPE int4 USING btree AS OPERATOR 1 <, OPERATOR 2 <=, OPERATOR 3 =, "
          "OPERATOR 4 >=, OPERATOR 5 >, FUNCTION 1 btint4cmp(int4, int4)"},
         {}, "SELECT count(*)::text FROM pg_opclass WHERE opcname = 'pl_opc'"},
        {"conversion | definition",
         {"CREATE CONVERSION public.pl_conv FOR 'LATIN1' TO 'UTF8' FROM iso8859_1_to_utf8"}, {},
         "SELECT count(*)::text FROM pg_conversion WHERE conname = 'pl_conv'"},
        {"collation | all", {"CREATE COLLATION public.pl_coll (locale = 'C')"}, {}, ""},
        {"text search configuration | all", {"CREATE TEXT SEARCH CONFIGURATION public.pl_ts (COPY = simple)"}, {}, ""},
        {"extension | all (its objects are skipped)", {"CREATE EXTENSION pg_trgm"}, {}, ""},
        {"event trigger | all",
         {"CREATE FUNCTION public.pl_evf() RETURNS event_trigger LANGUAGE plpgsql AS 'BEGIN END'",
          "CREATE EVENT TRIGGER pl_evt ON ddl_command_start EXECUTE FUNCTION public.pl_evf()"},
         {"CREATE FUNCTION public.pl_evf() RETURNS event_trigger LANGUAGE plpgsql AS 'BEGIN END'"}, ""},
        {"publication | all", {"CREATE PUBLICATION pl_pub"}, {}, ""},
        {"foreign data wrapper | all", {"CREATE FOREIGN DATA WRAPPER pl_fdw"}, {}, ""},
        {"foreign server | all", {"CREATE SERVER pl_srv FOREIGN DATA WRAPPER pl_fdw"}, {}, ""},
        {"foreign table | all", {"CREATE FOREIGN TABLE public.pl_ft (a integer) SERVER pl_srv"}, {}, ""},
        {"cast | all",
         {"CREATE TYPE public.pl_cst AS (a integer)",
          "CREATE FUNCTION public.pl_cstf(public.pl_cst) RETURNS text LANGUAGE sql AS 'SELECT ($1).a::text'",
          "CREATE CAST (public.pl_cst AS text) WITH FUNCTION public.pl_cstf(public.pl_cst)"},
         {"CREATE TYPE public.pl_cst AS (a integer)",
          "CREATE FUNCTION public.pl_cstf(public.pl_cst) RETURNS text LANGUAGE sql AS 'SELECT ($1).a::text'"},
         ""},
        {"statistics object | all",
         {"CREATE TABLE public.pl_stxt (a integer, b integer)", "CREATE STATISTICS public.pl_stx ON a, b FROM public.pl_stxt"},
         {"CREATE TABLE public.pl_stxt (a integer, b integer)"}, ""},
        {"default privileges | all", {role, "ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO pl_other"}, {}, ""},
    });
}

// ---------------------------------------------------------------- MariaDB

std::string MyCol(const std::string& table, const std::string& column, const std::string& expr) {
    // Reads one column's entry for the current database, so the same text serves both sides
    // although their databases have different names. The expression may join several fields, as in
    // concat(extra, ' ', column_key), which shows AUTO_INCREMENT and the key that goes with it in
    // one answer.
    return "SELECT " + expr + " FROM information_schema.columns WHERE table_schema = database() AND table_name = '" +
           table + "' AND column_name = '" + column + "'";
}
// For the options of a table, with the name of the catalogue field as the expression: engine,
// table_collation, auto_increment or create_options. A table that is missing gives no row and so
// the answer <null>.
std::string MyShow(const std::string& table, const std::string& expr) {
    return "SELECT " + expr + " FROM information_schema.tables WHERE table_schema = database() AND table_name = '" +
           table + "'";
}
// Lists all indexes of the table, one entry per index column, in a fixed order so that the text
// can be compared. concat_ws leaves out NULL, so a column without a prefix length has no number.
// For pl_ix3 the master's entries begin "k 1 a 5 A BTREE" and "k 1 b D BTREE", and the target's
// first one begins "k 1 a A BTREE". Primary and unique keys are in the list too, which is why
// their rows use this helper.
std::string MyIdx(const std::string& table) {
    return "SELECT group_concat(concat_ws(' ', index_name, non_unique, column_name, sub_part, collation, index_type, "
           "index_comment, ignored) ORDER BY index_name, seq_in_index) FROM information_schema.statistics WHERE "
           "table_schema = database() AND table_name = '" + table + "'";
}
// The name of a referenced database cannot be compared, since the two sides are in different
// databases. So each column pair holds 1 when the referenced table is in the current database and
// 0 when it is not: for pl_fk3 the master gives a>0id and the target a>1id. The update rule stands
// before the delete rule, so pl_fk2 on the master reads SET NULL CASCADE.
std::string MyFk(const std::string& name) {
    return "SELECT concat_ws(' ', r.unique_constraint_name, r.update_rule, r.delete_rule, r.referenced_table_name, "
           "(SELECT group_concat(concat(k.column_name, '>', k.referenced_table_schema = database(), k.referenced_column_name) "
           "ORDER BY k.ordinal_position) FROM information_schema.key_column_usage k WHERE k.constraint_schema = "
           "r.constraint_schema AND k.constraint_name = r.constraint_name)) FROM information_schema.referential_constraints "
           "r WHERE r.constraint_schema = database() AND r.constraint_name = '" + name + "'";
}
// MariaDB stores a view's query with the database name in front of its tables. A check that
// compares the query of a view over tables or views has to take that name out, as the pl_v1 case
// does with replace, or the two sides would differ for ever.
std::string MyView(const std::string& name, const std::string& expr) {
    return "SELECT " + expr + " FROM information_schema.views WHERE table_schema = database() AND table_name = '" +
           name + "'";
}

// The argument names a third database that both sides share, for foreign keys that cross
// databases. The master's setup makes pl_codes there and the target's makes pl_fout, whose key
// points back into the target. It has to exist before the walk starts. As in the other list, cases
// lean on earlier rows: pl_fk2 and pl_fk3 refer to the table pl_fkp that the pl_fk1 case makes.
Cases MyCases(const std::string& other) {
    // The options are put straight after ENGINE=InnoDB, so they have to begin with a blank, as "
    // AUTO_INCREMENT=500" does. Partitioning can be passed the same way, since its clause follows
    // the table options. Tables that need another engine or WITH SYSTEM VERSIONING are written out
    // in full.
    const auto t = [](const std::string& name, const std::string& body, const std::string& options = "") {
        return "CREATE TABLE " + name + " (" + body + ") ENGINE=InnoDB" + options;
    };
    // Some targets mix several changes on purpose of order: pl_cpos2 has to go from c, gone, a, b
    // to a, x, b, c, d, so columns are added, dropped and moved in one table that holds a row. In
    // pl_ix5 the word IGNORED passes from index j to index k while nothing else changes. In
    // pl_fkix the index ix_old carries a foreign key, and InnoDB does not let such an index go
    // unless another one can take its place, here ix_new.
    return Keyed({
        {"table | made, dropped with a warning of its rows", {t("pl_tnew", "id int")},
         {t("pl_told", "id int"), "INSERT INTO pl_told VALUES (1)"},
         "SELECT group_concat(table_name ORDER BY table_name) FROM information_schema.tables WHERE table_schema = "
         "database() AND table_name IN ('pl_tnew', 'pl_told')"},
        {"table | comment", {t("pl_tcom", "id int", " COMMENT='旅客'")}, {t("pl_tcom", "id int", " COMMENT='users'")},
         MyShow("pl_tcom", "table_comment")},
        {"table | engine", {"CREATE TABLE pl_teng (id int) ENGINE=Aria"}, {t("pl_teng", "id int")},
         MyShow("pl_teng", "engine")},
        {"table | default character set and collation",
         {t("pl_tcs", "id int", " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin")},
         {t("pl_tcs", "id int", " DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci")}, MyShow("pl_tcs", "table_collation")},
        {"table | AUTO_INCREMENT (the next number)", {t("pl_tai", "id int AUTO_INCREMENT PRIMARY KEY", " AUTO_INCREMENT=500")},
         {t("pl_tai", "id int AUTO_INCREMENT PRIMARY KEY")}, MyShow("pl_tai", "auto_increment")},
        {"table | PACK_KEYS", {t("pl_tpk", "id int", " PACK_KEYS=1")}, {t("pl_tpk", "id int")},
         MyShow("pl_tpk", "create_options")},
        {"table | ROW_FORMAT and the other options", {t("pl_rowf", "id int", " ROW_FORMAT=COMPRESSED")},
         {t("pl_rowf", "id int", " ROW_FORMAT=DYNAMIC")}, ""},
        {"table | partitioning", {t("pl_part", "id int PRIMARY KEY", " PARTITION BY HASH (id) PARTITIONS 2")},
         {t("pl_part", "id int PRIMARY KEY")}, ""},
        {"table | system versioning", {"CREATE TABLE pl_sv (id int, a int) WITH SYSTEM VERSIONING"},
         {"CREATE TABLE pl_sv (id int) WITH SYSTEM VERSIONING"}, ""},
        {"table | a foreign key of another database into it", {t("pl_fin", "id bigint PRIMARY KEY")},
         {t("pl_fin", "id int PRIMARY KEY"),
          "CREATE TABLE `" + other + "`.pl_fout (id int PRIMARY KEY, fin_id int, FOREIGN KEY (fin_id) REFERENCES "
          "`${db}`.pl_fin (id)) ENGINE=InnoDB"},
         ""},
        {"column | added, dropped with a warning of its rows", {t("pl_cadd", "id int, added int")},
         {t("pl_cadd", "id int, gone int"), "INSERT INTO pl_cadd VALUES (1, 2)"},
         "SELECT group_concat(column_name ORDER BY column_name) FROM information_schema.columns WHERE table_schema = "
         "database() AND table_name = 'pl_cadd'"},
        {"column | type, length, precision, UNSIGNED, ZEROFILL width",
         {t("pl_ctype", "a varchar(20), b decimal(10,2), c int unsigned, d int(8) zerofill, e datetime(3)")},
         {t("pl_ctype", "a varchar(10), b decimal(8,1), c int, d int(6) zerofill, e datetime")},
         "SELECT group_concat(column_type ORDER BY ordinal_position) FROM information_schema.columns WHERE "
         "table_schema = database() AND table_name = 'pl_ctype'"},
        {"column | character set and collation", {t("pl_ccoll", "a varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")},
         {t("pl_ccoll", "a varchar(10) CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci")},
         MyCol("pl_ccoll", "a", "collation_name")},
        {"column | NOT NULL", {t("pl_cnn", "a int NOT NULL")}, {t("pl_cnn", "a int")}, MyCol("pl_cnn", "a", "is_nullable")},
        {"column | NOT NULL where rows hold NULL",
         {t("pl_cnnr", "id int, meta json NOT NULL DEFAULT '{}'")},
         {t("pl_cnnr", "id int, meta json DEFAULT '{}'"), "INSERT INTO pl_cnnr VALUES (1, '{}'), (2, NULL)"}, ""},
        {"column | a narrowed type whose values the rows do not fit", {t("pl_cnar", "a int, b decimal(5,2)")},
         {t("pl_cnar", "a bigint, b decimal(10,2)"), "INSERT INTO pl_cnar VALUES (5000000000, 1), (1, 12345.5)"}, ""},
        {"column | AUTO_INCREMENT with the key the master gives it", {t("pl_caik", "a int NOT NULL AUTO_INCREMENT, KEY k (a)")},
         {t("pl_caik", "a int NOT NULL")}, MyCol("pl_caik", "a", "concat(extra, ' ', column_key)")},
        {"column | default, ON UPDATE",
         {t("pl_cdef", "a int DEFAULT 5, b timestamp NULL DEFAULT NULL ON UPDATE current_timestamp()")},
         {t("pl_cdef", "a int DEFAULT 3, b timestamp NULL DEFAULT NULL")},
         "SELECT group_concat(concat_ws(' ', column_default, extra) ORDER BY ordinal_position) FROM "
         "information_schema.columns WHERE table_schema = database() AND table_name = 'pl_cdef'"},
        {"column | AUTO_INCREMENT", {t("pl_cai", "a int NOT NULL AUTO_INCREMENT, PRIMARY KEY (a)")},
         {t("pl_cai", "a int NOT NULL, PRIMARY KEY (a)")}, MyCol("pl_cai", "a", "extra")},
        {"column | comment", {t("pl_ccom", "a int COMMENT '座位'")}, {t("pl_ccom", "a int")},
         MyCol("pl_ccom", "a", "column_comment")},
        {"column | virtual or persistent generated expression",
         {t("pl_cgen", "a int, b int AS (a * 2) VIRTUAL, c int AS (a + 1) PERSISTENT")},
         {t("pl_cgen", "a int, b int AS (a * 3) VIRTUAL, c int AS (a + 1) VIRTUAL")},
         "SELECT group_concat(concat_ws(' ', generation_expression, extra) ORDER BY ordinal_position) FROM "
         "information_schema.columns WHERE table_schema = database() AND table_name = 'pl_cgen'"},
        {"column | virtual or persistent, read by another generated column",
         {t("pl_cgr", "a int, g1 int AS (a * 2) PERSISTENT, g2 int AS (g1 + 1) VIRTUAL, CONSTRAINT pl_cgr_ck CHECK (a > 0)")},
         {t("pl_cgr", "a int, g1 int AS (a * 2) VIRTUAL, g2 int AS (g1 + 1) VIRTUAL, CONSTRAINT pl_cgr_ck CHECK (a > 0)"),
          "INSERT INTO pl_cgr (a) VALUES (1), (2)"},
         "SELECT group_concat(concat_ws(' ', column_name, generation_expression, extra) ORDER BY ordinal_position) FROM "
         "information_schema.columns WHERE table_schema = database() AND table_name = 'pl_cgr'"},
        {"column | a default drawing on a sequence the target lacks",
         {"CREATE SEQUENCE pl_sqr", t("pl_cseq", "id int DEFAULT nextval(pl_sqr), a int")}, {}, ""},
        {"column | check", {t("pl_cck", "a int CHECK (a > 0)")}, {t("pl_cck", "a int CHECK (a >= 0)")},
         "SELECT group_concat(check_clause) FROM information_schema.check_constraints WHERE constraint_schema = "
         "database() AND table_name = 'pl_cck'"},
        {"column | position", {t("pl_cpos", "a int, b int, c int")}, {t("pl_cpos", "b int, a int, c int")},
         "SELECT group_concat(column_name ORDER BY ordinal_position) FROM information_schema.columns WHERE "
         "table_schema = database() AND table_name = 'pl_cpos'"},
        {"column | position, with columns added and dropped", {t("pl_cpos2", "a int, x int, b int, c int, d int")},
         {t("pl_cpos2", "c int, gone int, a int, b int"), "INSERT INTO pl_cpos2 VALUES (3, 0, 1, 2)"},
         "SELECT group_concat(column_name ORDER BY ordinal_position) FROM information_schema.columns WHERE "
         "table_schema = database() AND table_name = 'pl_cpos2'"},
        {"column | JSON", {t("pl_cjson", "a json")}, {t("pl_cjson", "a longtext")},
         MyCol("pl_cjson", "a", "concat_ws(' ', column_type, collation_name, (SELECT check_clause FROM "
                                "information_schema.check_constraints k WHERE k.constraint_schema = database() AND "
                                "k.table_name = 'pl_cjson'))")},
        {"column | invisible", {t("pl_cinv", "id int, h varchar(30) INVISIBLE, g int INVISIBLE")},
         {t("pl_cinv", "id int, h varchar(20) INVISIBLE, g int")},
         "SELECT group_concat(concat_ws(' ', column_name, column_type, extra) ORDER BY ordinal_position) FROM "
         "information_schema.columns WHERE table_schema = database() AND table_name = 'pl_cinv'"},
        {"column | compression", {t("pl_ccomp", "id int, t text COMPRESSED")}, {t("pl_ccomp", "id int, t text")}, ""},
        {"primary key | columns", {t("pl_pk", "a int, b int, PRIMARY KEY (a, b)")}, {t("pl_pk", "a int, b int, PRIMARY KEY (a)")},
         MyIdx("pl_pk")},
        {"primary key | columns the table's partitioning forbids",
         {t("pl_pkpart", "a int NOT NULL, b int NOT NULL, PRIMARY KEY (b)")},
         {t("pl_pkpart", "a int NOT NULL, b int NOT NULL, PRIMARY KEY (a, b)", " PARTITION BY HASH (a) PARTITIONS 2")}, ""},
        {"unique | columns", {t("pl_uq", "a int, b int, CONSTRAINT pl_uq_k UNIQUE (a, b)")},
         {t("pl_uq", "a int, b int, CONSTRAINT pl_uq_k UNIQUE (a)")}, MyIdx("pl_uq")},
        {"foreign key | columns, referenced table and columns",
         {t("pl_fkp", "id int PRIMARY KEY, code int UNIQUE"),
          t("pl_fk1", "a int, b int, CONSTRAINT pl_fk1_k FOREIGN KEY (b) REFERENCES pl_fkp (code)")},
         {t("pl_fkp", "id int PRIMARY KEY, code int UNIQUE"),
          t("pl_fk1", "a int, b int, CONSTRAINT pl_fk1_k FOREIGN KEY (a) REFERENCES pl_fkp (id)")},
         MyFk("pl_fk1_k")},
        {"foreign key | ON DELETE, ON UPDATE",
         {t("pl_fk2", "a int, CONSTRAINT pl_fk2_k FOREIGN KEY (a) REFERENCES pl_fkp (id) ON DELETE CASCADE ON UPDATE SET NULL")},
         {t("pl_fk2", "a int, CONSTRAINT pl_fk2_k FOREIGN KEY (a) REFERENCES pl_fkp (id)")}, MyFk("pl_fk2_k")},
        {"foreign key | a table of another database",
         {"CREATE TABLE `" + other + "`.pl_codes (id int PRIMARY KEY) ENGINE=InnoDB",
          t("pl_fk3", "a int, CONSTRAINT pl_fk3_k FOREIGN KEY (a) REFERENCES `" + other + "`.pl_codes (id)")},
         {t("pl_fk3", "a int, CONSTRAINT pl_fk3_k FOREIGN KEY (a) REFERENCES pl_fkp (id)")}, MyFk("pl_fk3_k")},
        {"check | expression", {t("pl_ck", "a int, CONSTRAINT pl_ck_k CHECK (a < 100)")},
         {t("pl_ck", "a int, CONSTRAINT pl_ck_k CHECK (a < 10)")},
         "SELECT check_clause FROM information_schema.check_constraints WHERE constraint_schema = database() AND "
         "constraint_name = 'pl_ck_k'"},
        {"check | an expression the rows break", {t("pl_ckr", "a int, CONSTRAINT pl_ckr_k CHECK (a > 0)")},
         {t("pl_ckr", "a int"), "INSERT INTO pl_ckr VALUES (1), (-1)"}, ""},
        {"unique | columns whose values the rows repeat", {t("pl_uqr", "a int, b int, CONSTRAINT pl_uqr_k UNIQUE (a)")},
         {t("pl_uqr", "a int, b int"), "INSERT INTO pl_uqr VALUES (1, 1), (1, 2), (2, 3)"}, ""},
        {"foreign key | a value the referenced table lacks",
         {t("pl_fkrp", "id int PRIMARY KEY"), t("pl_fkr", "a int, CONSTRAINT pl_fkr_k FOREIGN KEY (a) REFERENCES pl_fkrp (id)")},
         {t("pl_fkrp", "id int PRIMARY KEY"), t("pl_fkr", "a int"), "INSERT INTO pl_fkrp VALUES (1)",
          "INSERT INTO pl_fkr VALUES (1), (5), (NULL)"},
         ""},
        {"index | columns, UNIQUE", {t("pl_ix1", "a int, b int, UNIQUE KEY k (a, b)")}, {t("pl_ix1", "a int, b int, KEY k (a)")},
         MyIdx("pl_ix1")},
        {"index | FULLTEXT, SPATIAL",
         {t("pl_ix2", "a varchar(20), g point NOT NULL, FULLTEXT KEY k (a), SPATIAL KEY s (g)")},
         {t("pl_ix2", "a varchar(20), g point NOT NULL, KEY k (a), KEY s (g)")}, MyIdx("pl_ix2")},
        {"index | prefix lengths, descending columns", {t("pl_ix3", "a varchar(20), b int, KEY k (a(5), b DESC)")},
         {t("pl_ix3", "a varchar(20), b int, KEY k (a, b)")}, MyIdx("pl_ix3")},
        {"index | USING, COMMENT, IGNORED", {t("pl_ix4", "a int, b int, KEY k (a) USING HASH COMMENT '票' IGNORED, KEY j (b)")},
         {t("pl_ix4", "a int, b int, KEY k (a), KEY j (b)")}, MyIdx("pl_ix4")},
        {"index | IGNORED, and nothing else", {t("pl_ix5", "a int, b int, KEY k (a) IGNORED, KEY j (b)")},
         {t("pl_ix5", "a int, b int, KEY k (a), KEY j (b) IGNORED")}, MyIdx("pl_ix5")},
        {"index | the index of a foreign key under another name",
         {t("pl_fkixp", "id int PRIMARY KEY"),
          t("pl_fkix", "a int, b int, KEY ix_new (a, b), CONSTRAINT pl_fkix_k FOREIGN KEY (a) REFERENCES pl_fkixp (id)")},
         {t("pl_fkixp", "id int PRIMARY KEY"),
          t("pl_fkix", "a int, b int, KEY ix_old (a), CONSTRAINT pl_fkix_k FOREIGN KEY (a) REFERENCES pl_fkixp (id)")},
         MyIdx("pl_fkix")},
        // over a view that reads another, which the script does not name
        {"view | query",
         {"CREATE VIEW pl_vlow AS SELECT 1 AS x", "CREATE VIEW pl_vmid AS SELECT x FROM pl_vlow",
          "CREATE VIEW pl_v1 AS SELECT x FROM pl_vmid WHERE x > 0"},
         {"CREATE VIEW pl_vlow AS SELECT 1 AS x", "CREATE VIEW pl_vmid AS SELECT x FROM pl_vlow",
          "CREATE VIEW pl_v1 AS SELECT x FROM pl_vmid"},
         MyView("pl_v1", "replace(view_definition, concat('`', database(), '`.'), '')")},
        {"view | ALGORITHM, SQL SECURITY, CHECK OPTION",
         {t("pl_vt", "a int"), "CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW pl_v2 AS SELECT a FROM pl_vt WHERE a > 0 "
                               "WITH CASCADED CHECK OPTION"},
         {t("pl_vt", "a int"), "CREATE VIEW pl_v2 AS SELECT a FROM pl_vt WHERE a > 0"},
         MyView("pl_v2", "concat_ws(' ', algorithm, security_type, check_option)")},
        {"view | a query calling a function the comparer leaves out",
         {"CREATE FUNCTION pl_vf(a int) RETURNS int DETERMINISTIC RETURN a * 2",
          "CREATE VIEW pl_vfn AS SELECT pl_vf(1) AS x, 2 AS y"},
         {"CREATE FUNCTION pl_vf(a int) RETURNS int DETERMINISTIC RETURN a * 2", "CREATE VIEW pl_vfn AS SELECT pl_vf(1) AS x"},
         MyView("pl_vfn", "view_definition")},
        {"view | definer (a view made takes the connecting account)", {"CREATE VIEW pl_vdef AS SELECT 1 AS x"},
         {"@admin CREATE DEFINER=`root`@`localhost` VIEW pl_vdef AS SELECT 1 AS x"}, ""},
        {"sequence | all", {"CREATE SEQUENCE pl_seq"}, {}, ""},
        {"procedure | all", {"CREATE PROCEDURE pl_proc() SELECT 1"}, {}, ""},
        {"function | all", {"CREATE FUNCTION pl_func() RETURNS int RETURN 1"}, {}, ""},
        {"trigger | all", {t("pl_trgt", "a int"), "CREATE TRIGGER pl_trg BEFORE INSERT ON pl_trgt FOR EACH ROW SET NEW.a = 1"},
         {t("pl_trgt", "a int")}, ""},
        {"trigger | one that reads a column the script drops", {t("pl_trgc", "a int")},
         {t("pl_trgc", "a int, note varchar(10)"),
          "CREATE TRIGGER pl_trgc_t BEFORE INSERT ON pl_trgc FOR EACH ROW SET NEW.note = 'x'"},
         ""},
        {"event | all", {"CREATE EVENT pl_evt ON SCHEDULE EVERY 1 DAY DO SELECT 1"}, {}, ""},
    });
}

}  // namespace

TEST(PropertyList, EveryPostgreSQLPropertyIsComparedOrWarned) {
    // The option -s leaves the rows out, so the dump holds definitions only, which is what the
    // model is made of. The tool is called by the full path of its version; pg_dump refuses a
    // server of a newer major version than its own, so the two have to be moved together.
    const auto dump = [](const std::string& db) {
        return live::Output("/usr/lib/postgresql/15/bin/pg_dump -h 127.0.0.1 -p " +
                            std::to_string(test::PostgreSQLServer().Port()) + " -U postgres -s " + db);
    };
    // The administrator's account is used throughout because the cases need it: event triggers,
    // LEAKPROOF functions and foreign data wrappers can be made only by a superuser. The heading
    // has to match the doc's, as DocRows finds the table by it.
    Walk<TPGDBExtract, TPGSQLParser>({dbPostgreSQL, test::PostgreSQLServer(), true, dump},
                                     "#### PostgreSQL, property by property", PgCases());
}

TEST(PropertyList, EveryMariaDBPropertyIsComparedOrWarned) {
    test::SqlServer& s = test::MariaDBServer();
    // Made before the cases are built, because MyCases writes its name into their statements. It
    // belongs to neither side, and the walk does not compare it.
    const std::string other = s.CreateDatabase("plo");
    // The dump tool leaves out procedures, functions and events unless asked. Without these
    // options the dump's reader could not say anything about them, and a warning of the live
    // reader on one would have no counterpart in the check of both sets.
    const auto dump = [](const std::string& db) { return live::MariaDBDump(db, "--routines --events "); };
    // Here the comparer connects with an ordinary account, so the prefix "@admin " matters: the
    // pl_vdef case uses it to make the target's view with root as its definer, while the master's
    // view belongs to the connecting account.
    Walk<TMySQLDBExtract, TMySQLParser>({dbMySQL, s, false, dump}, "#### MariaDB, property by property",
                                        MyCases(other));
}
