// The engine descriptor of SQL Server.
#include "dbcEngine.h"

#include "dbcMSSQLParser.h"

namespace qx::dbc {

const TScriptWriter& MSSQLScriptWriter();

const TEngineDescriptor& MSSQLEngine() {
    static const TEngineDescriptor d{
        .Name = "MS SQL Server",
        .Connects = true,
        .Writer = MSSQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TMSSQLParser>(o); },
        .DefaultSchema = "dbo",
        .Terminator = "\r\nGO\r\n"};
    return d;
}

}  // namespace qx::dbc
