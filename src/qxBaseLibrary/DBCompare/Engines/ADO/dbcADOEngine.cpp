// The engine descriptor of Pervasive, MS Access and other OLE DB sources.
#include "dbcEngine.h"

namespace qx::dbc {

const TScriptWriter& OLEDBScriptWriter();

const TEngineDescriptor& PervasiveEngine() {
    static const TEngineDescriptor d{
        .Name = "Pervasive"};
    return d;
}

const TEngineDescriptor& MSAccessEngine() {
    static const TEngineDescriptor d{
        .Name = "MS Access",
        .Writer = OLEDBScriptWriter};
    return d;
}

const TEngineDescriptor& OLEDBEngine() {
    static const TEngineDescriptor d{
        .Name = "OLE DB",
        .Writer = OLEDBScriptWriter};
    return d;
}

}  // namespace qx::dbc
