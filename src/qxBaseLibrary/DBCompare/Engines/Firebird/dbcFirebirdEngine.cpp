// The engine descriptor of Firebird and InterBase.
#include "dbcEngine.h"

namespace qx::dbc {

const TScriptWriter& IBScriptWriter();

const TEngineDescriptor& FirebirdEngine() {
    static const TEngineDescriptor d{
        .Name = "Firebird/InterBase",
        .Connects = true,
        .Writer = IBScriptWriter};
    return d;
}

}  // namespace qx::dbc
