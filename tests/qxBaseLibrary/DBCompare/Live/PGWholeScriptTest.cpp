// PostgreSQL: a change script the comparer writes is taken whole by the
// server, or the comparison says why before any statement.
#include <gtest/gtest.h>

#include "LiveDriver.h"
#include "dbcPGDatabaseExtract.h"
#include "qxSqlServers.h"

using namespace qx;
using namespace qx::dbc;
