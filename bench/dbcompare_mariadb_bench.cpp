// The whole comparison of a hotel's schema on MariaDB each way (both read,
// compared, the script written), its run and a second comparison; the best of
// three rounds of each.
#include <cstdio>

#include "dbcMySQLDatabaseExtract.h"
#include "qxBenchHotel.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;

int main() {
    try {
        bench::HotelBench<TMySQLDBExtract>(test::MariaDBServer(), dbMySQL, bench::HotelMy);
        test::StopSqlServers();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dbcompare_mariadb_bench: %s\n", e.what());
        test::StopSqlServers();
        return 1;
    }
}
