// The engine descriptor of Paradox and dBase tables.
#include "dbcEngine.h"

namespace qx::dbc {

const TScriptWriter& LocalSQLScriptWriter();

const TEngineDescriptor& ParadoxEngine() {
    static const TEngineDescriptor d{
        .Name = "Paradox",
        .Connects = true,
        .Writer = LocalSQLScriptWriter};
    return d;
}

const TEngineDescriptor& DBaseEngine() {
    static const TEngineDescriptor d{
        .Name = "dBase",
        .Connects = true,
        .Writer = LocalSQLScriptWriter};
    return d;
}

}  // namespace qx::dbc
