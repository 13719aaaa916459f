// Config/Profiles.xml: the connection definitions of the account sets in the
// connection manager's XML form (root "Connections" with the pool settings and
// "Definitions"/"Definition" elements), read and written by the data layer's
// connection manager. Pure functions; the caller serialises access.
#pragma once
#include <string>
#include <vector>

#include "qxConnectionManager.h"

namespace qx {

// Reads the definitions in file order. Throws the data layer's EConnectionError on
// a malformed document or an unreadable file.
std::vector<data::ConnectionDefinition> LoadConnectionsFile(const std::string& fileName);
// Writes the definitions, replacing the file (written whole to a temporary file
// first, then renamed). Creates the folder when missing.
void SaveConnectionsFile(const std::string& fileName, const std::vector<data::ConnectionDefinition>& defs);
// Replaces the definitions of the manager by these.
void ApplyDefinitions(data::ConnectionManager& manager, const std::vector<data::ConnectionDefinition>& defs);

}  // namespace qx
