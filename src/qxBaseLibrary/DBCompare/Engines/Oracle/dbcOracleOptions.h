// The server options of Oracle: the server version.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TOracleServerVersionType : uint8_t { st_Oracle_7x, st_Oracle_8x, st_Oracle_9x, st_Oracle_10x };

class TOracleServerOptions : public TVersionOnlyOptions<TOracleServerVersionType, st_Oracle_10x> {
public:
    std::string ClassName() const override { return "TOracleServerOptions"; }
};

// The Oracle options of a set.
TOracleServerOptions& OracleOptions(const TEngineOptionSet& options);

}  // namespace qx::dbc
