// PostgreSQL 15 and MariaDB 10.11 servers for tests: each is started once per
// test program in a temporary folder on a free port (as the unprivileged
// account "nobody" when the tests run as root), reached over ODBC with the
// Debian drivers registered in a private odbcinst.ini, and stopped by its pid
// when the program ends. Every test makes a database of its own, owned by a
// login that is no superuser (on MariaDB it may also make the comparer's scratch
// databases, qx_rehearsal_...). A missing package fails with its name.
#pragma once
#include <memory>
#include <string>

#include "qxOdbc.h"

namespace qx::test {

class SqlServer {
public:
    virtual ~SqlServer();
    // A new empty database that the test login owns; returns its name.
    virtual std::string CreateDatabase(const std::string& prefix) = 0;
    // Connection string of a database for the test login (no superuser).
    virtual std::string ConnectionString(const std::string& database) const = 0;
    // Connection string for the administrator.
    virtual std::string AdminConnectionString(const std::string& database) const = 0;
    int Port() const { return port_; }
    std::string Version() const { return version_; }

protected:
    void Stop();
    int pid_ = 0;
    int port_ = 0;
    std::string dir_, version_;
    int counter_ = 0;
};

// The server of the test program, started on first use.
SqlServer& PostgreSQLServer();
SqlServer& MariaDBServer();
// Stops both; a test program does so when its tests are torn down, other programs themselves.
void StopSqlServers();

// Opens a connection; throws odbc::OdbcError on failure.
std::unique_ptr<odbc::Connection> Connect(const std::string& connectionString);

}  // namespace qx::test
