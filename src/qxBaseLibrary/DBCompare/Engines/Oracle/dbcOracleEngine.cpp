// The engine descriptor of Oracle.
#include "dbcEngine.h"

#include "dbcOracleParser.h"

namespace qx::dbc {

const TScriptWriter& OracleScriptWriter();

const TEngineDescriptor& OracleEngine() {
    static const TEngineDescriptor d{
        .Name = "Oracle",
        .Connects = true,
        .Writer = OracleScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TOracleParser>(o); }};
    return d;
}

}  // namespace qx::dbc
