/*
 * Returns names unquoted for three dialects and holds the replaceable reserved word check of
 * InterBase in one shared static hook.
 */
#include "dbcDialects.h"

namespace qx::dbc {

std::string DB2QuoteIdent(const std::string& name) { return name; }
std::string LocalSQLQuoteIdent(const std::string& name) { return name; }
std::string OracleQuoteIdent(const std::string& name) { return name; }

TIBReservedWordCheck& IBReservedWordHook() {
    static TIBReservedWordCheck hook = IBReservedWordCheckDefault;
    return hook;
}

}  // namespace qx::dbc
