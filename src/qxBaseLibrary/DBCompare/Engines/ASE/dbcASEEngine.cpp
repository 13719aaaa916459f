// The engine descriptor of Sybase ASE.
#include "dbcEngine.h"

#include "dbcASEParser.h"

namespace qx::dbc {

const TScriptWriter& ASEScriptWriter();

const TEngineDescriptor& ASEEngine() {
    static const TEngineDescriptor d{
        .Name = "Sybase ASE",
        .Connects = true,
        .Writer = ASEScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TASEParser>(o); },
        .DefaultSchema = "dbo",
        .Terminator = "\r\ngo\r\n"};
    return d;
}

}  // namespace qx::dbc
