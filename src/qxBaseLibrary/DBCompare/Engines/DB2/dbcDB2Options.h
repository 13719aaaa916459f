// The server options of DB2: the server version.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dbcDBOptions.h"

namespace qx::dbc {

enum TDB2ServerVersionType : uint8_t { st_DB2_8x };

class TDB2ServerOptions : public TVersionOnlyOptions<TDB2ServerVersionType, st_DB2_8x> {
public:
    std::string ClassName() const override { return "TDB2ServerOptions"; }
};

// The DB2 options of a set.
TDB2ServerOptions& DB2Options(const TEngineOptionSet& options);

}  // namespace qx::dbc
