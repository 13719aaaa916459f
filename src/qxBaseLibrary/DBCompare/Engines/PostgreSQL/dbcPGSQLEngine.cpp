// The engine descriptor of PostgreSQL.
#include "dbcEngine.h"

#include "dbcPGSQLParser.h"

namespace qx::dbc {

const TScriptWriter& PGSQLScriptWriter();

const TEngineDescriptor& PGSQLEngine() {
    static const TEngineDescriptor d{
        .Name = "PostgreSQL",
        .Connects = true,
        .Writer = PGSQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TPGSQLParser>(o); },
        .DefaultSchema = "public"};
    return d;
}

}  // namespace qx::dbc
