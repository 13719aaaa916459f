// The whole comparison of a hotel's schema, of a bike share's with 100,000 trips
// and members, and of 100 tables of 1,000 rows on MariaDB each way (both read, compared, the script written and rehearsed), its
// run and a second comparison: compare, rehearsal and run apart, with (compare
// + rehearsal + run) / (compare + run); the best of three rounds of each, first
// with the rehearsal on durable copies of the target's tables, then on the
// temporary copies it takes where they can stand for the script.
#include <cstdio>
#include <string>

#include "dbcMySQLDatabaseExtract.h"
#include "qxBenchHotel.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;

// An argument ("hotel", "bikes", "100") runs only the schema whose name it begins.
int main(int argc, char** argv) {
    const auto wanted = [&](const std::string& name) { return argc < 2 || name.rfind(argv[1], 0) == 0; };
    try {
        if (wanted("hotel"))
            bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, "hotel", bench::HotelMy, true);
        if (wanted("bikes"))
            bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, "bikes (100,000 members and trips)",
                                               bench::BikesMy, true, 2.0);
        if (wanted("100 tables"))
            bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, "100 tables x 1,000 rows", bench::WideMy, true);
        test::StopSqlServers();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbcompare_mariadb_bench: %s\n", e.what());
        test::StopSqlServers();
        return 1;
    }
}
