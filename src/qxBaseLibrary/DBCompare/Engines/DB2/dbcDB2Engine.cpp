// The engine descriptor of DB2.
#include "dbcEngine.h"

#include "dbcDB2Parser.h"

namespace qx::dbc {

const TScriptWriter& DB2ScriptWriter();

const TEngineDescriptor& DB2Engine() {
    static const TEngineDescriptor d{
        .Name = "DB2",
        .Connects = true,
        .Writer = DB2ScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TDB2Parser>(o); }};
    return d;
}

}  // namespace qx::dbc
