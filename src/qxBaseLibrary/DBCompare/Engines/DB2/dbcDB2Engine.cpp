// The engine descriptor of DB2.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcDB2Parser.h"

namespace qx::dbc {

const TScriptWriter& DB2ScriptWriter();

namespace {

// The OLE DB string of the ADO adapter: the server at its port (50000 when none).
std::string DB2OLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=IBMDADB2;";
    if (!l.Server.empty())
        r += "Location=" + ConnectionStringValue(l.Server) + ":" + std::to_string(l.Port != 0 ? l.Port : 50000) + ";";
    r += "Persist Security Info=True;";
    if (!l.Database.empty()) r += ConnectionStringKeyword("Data Source=", l.Database);
    return r + OLEDBUserAndPassword(l);
}

}  // namespace

const TEngineDescriptor& DB2Engine() {
    static const TEngineDescriptor d{
        .Name = "DB2",
        .Options = MakeEngineOptions<TDB2ServerOptions>,
        .Connects = true,
        .Writer = DB2ScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TDB2Parser>(o); },
        .OLEDBConnectionString = DB2OLEDBConnectionString};
    return d;
}

}  // namespace qx::dbc
