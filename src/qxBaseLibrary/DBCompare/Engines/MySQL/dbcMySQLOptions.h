// The server options of MySQL and MariaDB: the version, the session's character
// set and names, and how names are compared; the ODBC driver the ADO adapter opens.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TMySQLServerVersionType : uint8_t { st_MySQL_3x, st_MySQL_4x, st_MySQL_5x };

class TMySQLCompareOptions : public TDbcPersistent {
public:
    std::string ClassName() const override { return "TMySQLCompareOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() { CaseSensitiveIdentifiers = true; }
    bool CaseSensitiveIdentifiers = true;
};

class TMySQLServerOptions : public TEngineOptions {
public:
    TMySQLServerOptions();
    std::string ClassName() const override { return "TMySQLServerOptions"; }
    void Assign(const TDbcPersistent& source) override;
    void AssignTo(TDbcPersistent& dest) const override;
    void Clear() override;
    TMySQLServerVersionType SQLServerVersion = st_MySQL_5x;
    std::string CharSet, Names;
    std::unique_ptr<TMySQLCompareOptions> MySQLCompareOptions;
};

// The MySQL options of a set.
TMySQLServerOptions& MySQLOptions(const TEngineOptionSet& options);
// The ODBC driver the ADO adapter opens MySQL and MariaDB with: Debian's, or
// QX_ODBC_MYSQL_DRIVER; a host may set another.
std::string& MySQLODBCDriver();

}  // namespace qx::dbc
