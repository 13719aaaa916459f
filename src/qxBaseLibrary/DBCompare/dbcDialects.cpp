#include "dbcDialects.h"

namespace qx::dbc {

std::string ASAQuoteIdent(const std::string& name, TASAServerVersionType) { return name; }

TIBReservedWordCheck& IBReservedWordHook() {
    static TIBReservedWordCheck hook = IBReservedWordCheckDefault;
    return hook;
}

}  // namespace qx::dbc
