#include "dbcEngine.h"

namespace qx::dbc {

const TEngineDescriptor& EngineDescriptor(TDatabaseType kind) {
    static const TEngineDescriptor none;
    switch (kind) {
#define QX_DBC_ENGINE_CASE(k, describe) \
    case k: return describe();
        QX_DBC_ENGINE_KINDS(QX_DBC_ENGINE_CASE)
#undef QX_DBC_ENGINE_CASE
        default: return none;
    }
}

const std::vector<TDatabaseType>& EngineKinds() {
#define QX_DBC_ENGINE_KIND(k, describe) k,
    static const std::vector<TDatabaseType> kinds{QX_DBC_ENGINE_KINDS(QX_DBC_ENGINE_KIND)};
#undef QX_DBC_ENGINE_KIND
    return kinds;
}

}  // namespace qx::dbc
