/*
 * Builds the scripts of a package's header and body by putting a CREATE OR REPLACE line before the
 * stored text.
 */
#include "dbcKinds.h"

namespace qx::dbc {

std::string TPkgData::HeaderDef() const {
    return "CREATE OR REPLACE PACKAGE " + GetObjName() + "\r\n" + HeaderText;
}

std::string TPkgData::BodyDef() const {
    return "CREATE OR REPLACE PACKAGE BODY " + GetObjName() + "\r\n" + BodyText;
}

}  // namespace qx::dbc
