// The engine descriptor of MySQL and MariaDB.
#include "dbcEngine.h"

#include "dbcMySQLParser.h"

namespace qx::dbc {

const TScriptWriter& MySQLScriptWriter();

const TEngineDescriptor& MySQLEngine() {
    static const TEngineDescriptor d{
        .Name = "MySQL",
        .Connects = true,
        .Writer = MySQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TMySQLParser>(o); }};
    return d;
}

}  // namespace qx::dbc
