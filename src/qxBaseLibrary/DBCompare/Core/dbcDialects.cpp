/*
 * Holds the one replaceable reserved-word check, initially IBReservedWordCheckDefault; assigning
 * through the returned reference replaces it.
 */
#include "dbcDialects.h"

namespace qx::dbc {

TIBReservedWordCheck& IBReservedWordHook() {
    static TIBReservedWordCheck hook = IBReservedWordCheckDefault;
    return hook;
}

}  // namespace qx::dbc
