// The whole comparison of a hotel's schema and of 100 tables of 1,000 rows on
// MariaDB each way (both read, compared, the script written and rehearsed), its
// run and a second comparison: compare, rehearsal and run apart, with (compare
// + rehearsal + run) / (compare + run); the best of three rounds of each, first
// with the rehearsal on the target's connection alone, then on the sessions it
// shares its work among.
#include <cstdio>

#include "dbcMySQLDatabaseExtract.h"
#include "qxBenchHotel.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;

int main() {
    try {
        bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, "hotel", bench::HotelMy, true);
        bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, "100 tables x 1,000 rows", bench::WideMy, true);
        test::StopSqlServers();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbcompare_mariadb_bench: %s\n", e.what());
        test::StopSqlServers();
        return 1;
    }
}
