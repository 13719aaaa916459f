// The engine descriptor of SQL Anywhere.
#include "dbcEngine.h"

#include "dbcASAParser.h"

namespace qx::dbc {

const TScriptWriter& ASAScriptWriter();

const TEngineDescriptor& ASAEngine() {
    static const TEngineDescriptor d{
        .Name = "SQL Anywhere",
        .Connects = true,
        .Writer = ASAScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TASAParser>(o); },
        .DefaultSchema = "DBA",
        .Terminator = "\r\ngo\r\n"};
    return d;
}

}  // namespace qx::dbc
