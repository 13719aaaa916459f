// Identifier quoting of the other SQL dialects, as the core calls it. Where a
// dialect has no parser yet its function returns the name unchanged; MySQL's
// and PostgreSQL's live with their parsers. The Firebird reserved-word check is
// a hook the Firebird parser installs.
#pragma once
#include <functional>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType serverVersion);  // dbcASAParser.cpp
std::string ASAObjFullName(const std::string& owner, const std::string& name);       // dbcASAParser.cpp
std::string ASEQuoteIdent(const std::string& name);  // dbcASEParser.cpp
std::string DB2QuoteIdent(const std::string& name);       // dbcDB2Parser.cpp
std::string LocalSQLQuoteIdent(const std::string& name);  // dbcLocalSQLParser.cpp
std::string MSSQLQuoteIdent(const std::string& name);  // dbcMSSQLParser.cpp
std::string MySQLQuoteIdent(const std::string& name);
std::string OracleQuoteIdent(const std::string& name);  // dbcOracleParser.cpp
std::string PGSQLQuoteIdent(const std::string& name);

// True when a name is a reserved symbol of that Firebird/InterBase version.
using TIBReservedWordCheck = std::function<bool(const std::string& name, TIBSQLServerVersionType version)>;
TIBReservedWordCheck& IBReservedWordHook();
// The Firebird parser's check (dbcIBParser.cpp): reserved symbols of the version,
// and under st_FireBird_2x also the words Firebird 3 reserves.
bool IBReservedWordCheckDefault(const std::string& name, TIBSQLServerVersionType version);

}  // namespace qx::dbc
