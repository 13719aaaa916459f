// Settings of the Sybase ASE script writer.
#pragma once
#include <string>

namespace qx::dbc {

// Password a new Sybase ASE login is created with, until its owner sets one.
extern std::string ASENewLoginPassword;

}  // namespace qx::dbc
