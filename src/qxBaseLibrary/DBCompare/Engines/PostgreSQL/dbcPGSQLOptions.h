// The server options of PostgreSQL: the server version; the ODBC driver the ADO
// adapter opens.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TPGSQLServerVersionType : uint8_t { st_PostgreSQL_7x, st_PostgreSQL_8x };

class TPGSQLServerOptions : public TVersionOnlyOptions<TPGSQLServerVersionType, st_PostgreSQL_8x> {
public:
    std::string ClassName() const override { return "TPGSQLServerOptions"; }
};

// The PostgreSQL options of a set.
TPGSQLServerOptions& PGSQLOptions(const TEngineOptionSet& options);
// The ODBC driver the ADO adapter opens PostgreSQL with: Debian's, or
// QX_ODBC_PGSQL_DRIVER; a host may set another.
std::string& PGSQLODBCDriver();

}  // namespace qx::dbc
