/*
 * Publishes CanLogin on top of the properties inherited from the base object.
 */
#include "qxUserObjects.h"

namespace qx {

const PropTable& TqxUserObject::Table() {
    static const PropTable t =
        PropBuilder<TqxUserObject>(&TqxBaseInfoObject::Table()).Field("CanLogin", &TqxUserObject::CanLogin).Build();
    return t;
}

}  // namespace qx
