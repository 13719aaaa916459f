// Reads two 1,000-table PostgreSQL databases (keys, indexes, views, triggers)
// that differ slightly with the comparer's extractor and compares the models,
// beside pg_dump --schema-only of both; prints both times and their ratio. Then
// the whole comparison of a hotel's schema and of 100 tables of 1,000 rows each
// way (read, compared, the script written), its rehearsal and run and a second
// comparison: compare, rehearsal and run apart, with (compare + rehearsal + run)
// / (compare + run). With the argument "extract" only the first part runs.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dbcCompObj.h"
#include "dbcConnection_ADO.h"
#include "dbcDBComparer.h"
#include "dbcPGDatabaseExtract.h"
#include "qxBenchHotel.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;

namespace {

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Creates a database, fills it with 1,000 chained tables and returns its name. With changed set,
// tables 200, 400, 600, 800 and 1000 are altered afterwards, which gives the comparison its
// differences.
std::string Build(test::SqlServer& s, const char* prefix, bool changed) {
    const std::string db = s.CreateDatabase(prefix);
    auto c = test::Connect(s.ConnectionString(db));
    // The function has to exist before the loop creates triggers that call it.
    c->Execute("CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
    // One DO block builds everything on the server, without a round trip per statement. Table t1
    // refers to itself and each later one to its predecessor. Every tenth table also gets a view
    // and a trigger, 100 of each.
    std::string body = "DO $$BEGIN FOR i IN 1..1000 LOOP "
                       "EXECUTE format('CREATE TABLE t%s (id integer PRIMARY KEY, code varchar(20) UNIQUE, "
                       "parent integer REFERENCES t%s(id), amount numeric(12,2) DEFAULT 0, note text)', i, "
                       "CASE WHEN i > 1 THEN i - 1 ELSE 1 END); "
                       "EXECUTE format('CREATE INDEX t%s_amount ON t%s (amount)', i, i); "
                       "IF i % 10 = 0 THEN "
                       "EXECUTE format('CREATE VIEW v%s AS SELECT id, code FROM t%s', i, i); "
                       "EXECUTE format('CREATE TRIGGER t%s_touch BEFORE UPDATE ON t%s FOR EACH ROW EXECUTE "
                       "FUNCTION touch()', i, i); END IF; ";
    // Every table altered here also has a view, since 200 is a multiple of 10. The view selects
    // only id and code, so PostgreSQL lets the column note be dropped.
    if (changed)
        body += "IF i % 200 = 0 THEN EXECUTE format('ALTER TABLE t%s DROP COLUMN note, ADD COLUMN extra integer', "
                "i); END IF; ";
    // Closes the loop and the block, so it must follow the optional ALTER step, which belongs
    // inside the loop.
    body += "END LOOP; END$$";
    c->Execute(body);
    return db;
}

}  // namespace

int main(int argc, char** argv) {
    // "extract" runs the first part alone
    const bool extractOnly = argc > 1 && std::string(argv[1]) == "extract";
    try {
        test::SqlServer& s = test::PostgreSQLServer();
        const std::string a = Build(s, "bench_a", false), b = Build(s, "bench_b", true);
        // The clock starts before the connections are set up, because each pg_dump run below also
        // pays for its own connection.
        auto t0 = std::chrono::steady_clock::now();
        TCustomDBStructure sa, sb;
        int differences = 0;
        {
            // The inner block frees extractors, adapters and connections before the time is read,
            // so their cleanup counts too, while the two structures live on outside it.
            TADOConnection ca, cb;
            TDBCConnectionADO aa, ab;
            ca.ConnectionString = s.ConnectionString(a);
            cb.ConnectionString = s.ConnectionString(b);
            aa.SetConnection(&ca);
            ab.SetConnection(&cb);
            // Each structure gets its object model before an extractor is pointed at it;
            // LinkReferences and the loop below dereference both models.
            sa.Objs = std::make_unique<TObjs>();
            sb.Objs = std::make_unique<TObjs>();
            TPGDBExtract ea, eb;
            ea.SetDBStructure(&sa);
            eb.SetDBStructure(&sb);
            ea.SetDBCConnection(&aa);
            eb.SetDBCConnection(&ab);
            // The databases are read one after the other, and the second is not read if the first
            // fails.
            if (!ea.ExtractDatabase() || !eb.ExtractDatabase()) throw std::runtime_error("extraction failed");
            // Has to run before the loop below, which reads RefObj as the counterpart in the other
            // model.
            LinkReferences(*sa.Objs, *sb.Objs);
            // Walks the five lists of the first database. An object counts as differing when it
            // has no counterpart or when the two definitions are not the same text.
            for (TObjList* list : {&sa.Objs->Tables, &sa.Objs->Views, &sa.Objs->Indices, &sa.Objs->Triggers,
                                   &sa.Objs->Constraints})
                for (const auto& e : *list)
                    if (!e.obj->RefObj || e.obj->RefObj->CreateDef() != e.obj->CreateDef()) ++differences;
        }
        const double ours = Seconds(t0);
        // Ends with a space because the database name is appended directly.
        const std::string dump = "/usr/lib/postgresql/15/bin/pg_dump --schema-only -h 127.0.0.1 -p " +
                                 std::to_string(s.Port()) + " -U qxtest ";
        // pg_dump takes the password from this variable, inherited through std::system, and so
        // does not stop to ask for it.
        setenv("PGPASSWORD", "qxtest-pw", 1);
        t0 = std::chrono::steady_clock::now();
        // The dumps also run one after the other, like the extractions, and their output is
        // discarded, so no disk writing of the dump is timed.
        for (const std::string& db : {a, b})
            if (std::system((dump + db + " > /dev/null").c_str()) != 0) throw std::runtime_error("pg_dump failed");
        const double theirs = Seconds(t0);
        std::printf("tables per database: 1000 (views 100, triggers 100)\n");
        std::printf("extract both and compare: %.2f s (%d differing objects)\n", ours, differences);
        std::printf("pg_dump --schema-only of both: %.2f s\n", theirs);
        std::printf("ratio: %.2f (target: at most 2)\n", ours / theirs);
        // These longer comparisons use the same server, after the first part's ratio has been
        // printed.
        if (!extractOnly) {
            bench::HotelBench<TPGDBExtract>(s, dbPostgreSQL, "hotel", bench::HotelPg);
            bench::HotelBench<TPGDBExtract>(s, dbPostgreSQL, "100 tables x 1,000 rows", bench::WidePg);
        }
        test::StopSqlServers();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbcompare_pg_bench: %s\n", e.what());
        // The servers are stopped on this path as well, so a failed extraction or dump does not
        // leave them to outlive the run.
        test::StopSqlServers();
        return 1;
    }
}
