#include "dbcPGSQLOptions.h"

#include <cstdlib>

namespace qx::dbc {

TPGSQLServerOptions& PGSQLOptions(const TEngineOptionSet& options) { return options.As<TPGSQLServerOptions>(dbPostgreSQL); }

std::string& PGSQLODBCDriver() {
    static std::string driver = [] {
        const char* v = std::getenv("QX_ODBC_PGSQL_DRIVER");
        return std::string(v && *v ? v : "PostgreSQL Unicode");
    }();
    return driver;
}

}  // namespace qx::dbc
