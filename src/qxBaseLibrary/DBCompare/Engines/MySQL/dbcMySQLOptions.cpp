/*
 * Copies and resets the MySQL server options, hands them out in their own type from a general
 * option set, and holds the ODBC driver name.
 */
#include "dbcMySQLOptions.h"

#include <cstdlib>

namespace qx::dbc {

QX_DBC_ASSIGN(TMySQLCompareOptions, { d.CaseSensitiveIdentifiers = s->CaseSensitiveIdentifiers; })

TMySQLServerOptions::TMySQLServerOptions() : MySQLCompareOptions(std::make_unique<TMySQLCompareOptions>()) {}
QX_DBC_ASSIGN(TMySQLServerOptions, {
    d.SQLServerVersion = s->SQLServerVersion; d.CharSet = s->CharSet; d.Names = s->Names;
    d.MySQLCompareOptions->Assign(*s->MySQLCompareOptions);
})
void TMySQLServerOptions::Clear() {
    SQLServerVersion = st_MySQL_5x; CharSet.clear(); Names.clear(); MySQLCompareOptions->Clear();
}

TMySQLServerOptions& MySQLOptions(const TEngineOptionSet& options) { return options.As<TMySQLServerOptions>(dbMySQL); }

std::string& MySQLODBCDriver() {
    // The environment is read at the first call; later changes go through the returned reference.
    // An unset or empty variable gives the default.
    static std::string driver = [] {
        const char* v = std::getenv("QX_ODBC_MYSQL_DRIVER");
        return std::string(v && *v ? v : "MariaDB Unicode");
    }();
    return driver;
}

}  // namespace qx::dbc
