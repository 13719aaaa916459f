/*
 * Gives typed access to the DB2 entry of an option set.
 */
#include "dbcDB2Options.h"

namespace qx::dbc {

TDB2ServerOptions& DB2Options(const TEngineOptionSet& options) { return options.As<TDB2ServerOptions>(dbDB2); }

}  // namespace qx::dbc
