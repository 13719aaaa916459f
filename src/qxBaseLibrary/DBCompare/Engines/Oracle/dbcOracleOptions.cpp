/*
 * Fetches the Oracle entry of an engine option set, typed.
 */
#include "dbcOracleOptions.h"

namespace qx::dbc {

TOracleServerOptions& OracleOptions(const TEngineOptionSet& options) { return options.As<TOracleServerOptions>(dbOracle); }

}  // namespace qx::dbc
