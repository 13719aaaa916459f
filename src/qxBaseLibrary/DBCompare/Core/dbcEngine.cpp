/*
 * Finds an engine's descriptor by its kind: listed kinds through a switch generated from the
 * engine list, added ones through a map. AddEngine enters a kind in both the map and the kind
 * list, so that lookup and enumeration agree.
 */
#include "dbcEngine.h"

#include <map>

namespace qx::dbc {

namespace {

// Engines added after the list's, by kind.
std::map<TDatabaseType, const TEngineDescriptor& (*)()>& AddedEngines() {
    // Created on first use, so AddEngine also works during static initialisation.
    static std::map<TDatabaseType, const TEngineDescriptor& (*)()> added;
    return added;
}

std::vector<TDatabaseType>& Kinds() {
#define QX_DBC_ENGINE_KIND(k, describe) k,
    static std::vector<TDatabaseType> kinds{QX_DBC_ENGINE_KINDS(QX_DBC_ENGINE_KIND)};
#undef QX_DBC_ENGINE_KIND
    return kinds;
}

}  // namespace

const TEngineDescriptor& EngineDescriptor(TDatabaseType kind) {
    static const TEngineDescriptor none;
    switch (kind) {
#define QX_DBC_ENGINE_CASE(k, describe) \
    case k: return describe();
        QX_DBC_ENGINE_KINDS(QX_DBC_ENGINE_CASE)
#undef QX_DBC_ENGINE_CASE
        default: break;
    }
    const auto& added = AddedEngines();
    const auto it = added.find(kind);
    return it == added.end() ? none : it->second();
}

const std::vector<TDatabaseType>& EngineKinds() { return Kinds(); }

// With 13 listed kinds the first free ordinal is 14, so 14 to 31 are accepted.
bool AddEngine(TDatabaseType kind, const TEngineDescriptor& (*describe)()) {
    // a kind is a bit of the engine sets
    if (kind < kFirstAddedEngineKind || kind >= 32 || !describe) return false;
    // emplace keeps an existing entry, so a second add of a kind fails before it could be listed
    // twice.
    if (!AddedEngines().emplace(kind, describe).second) return false;
    Kinds().push_back(kind);
    return true;
}

}  // namespace qx::dbc
