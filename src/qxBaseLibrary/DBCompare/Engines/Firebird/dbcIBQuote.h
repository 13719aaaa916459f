// Firebird and InterBase names: the words each server version reserves beyond
// its parser's, and the dialect-3 quoting of a name.
#pragma once
#include <string>

#include "dbcIBOptions.h"

namespace qx::dbc {

// True when a dialect-3 name needs double quotes: not a plain upper-case
// identifier, or a word the server version reserves.
bool IdentDialect3(const std::string& name, TIBSQLServerVersionType serverVersion);
// A name as a script of that server version and dialect writes it: in double
// quotes where dialect 3 needs them, else as it is.
std::string IBQuoteIdent(const std::string& name, TIBSQLServerVersionType serverVersion, int sqlDialect);

}  // namespace qx::dbc
