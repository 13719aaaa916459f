// The pieces of the ADO adapter's connection strings that each engine's
// descriptor puts together (its OLEDBConnectionString and ODBCConnectionString):
// values kept inside their keyword, the login part and the ODBC string of a
// server engine (each engine keeps its ODBC driver's name with its options).
// Nothing here needs the ODBC library.
#pragma once
#include <string>

namespace qx::dbc {

class TConnectionOptions;

// What an OLE DB connection string is made of.
struct TOLEDBLogin {
    std::string Server, Database, User, Password;
    bool WindowsAuthentication = false;
    bool MaskPassword = false;  // the password as "*******"
    int Port = 0;               // 0: the engine's default
};

// A value as a connection-string value: in braces when it needs them.
std::string ConnectionStringValue(const std::string& value);
// "key" followed by the value and ";" ("key" ends with its "=").
std::string ConnectionStringKeyword(const std::string& key, const std::string& value);
// "User ID=...;" and "Password=...;" of the ones given (the password masked when asked).
std::string OLEDBUserAndPassword(const TOLEDBLogin& login);
// The ODBC string of an engine on a server: the driver, server (localhost when
// none), port, database, user and password, then the driver's own settings.
std::string ODBCServerConnectionString(const std::string& driver, const TConnectionOptions& options,
                                       const std::string& driverSettings);

}  // namespace qx::dbc
