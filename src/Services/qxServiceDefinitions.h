// The two service definition documents, "qxServerCoreLib" and "qxLibrary", made
// from the contract tables: the platform's abstract services, the message service
// and (in "qxLibrary") the eleven business services, the event sinks, the records,
// the enumerations and the arrays. Built once per process; read-only afterwards.
#pragma once
#include <string>
#include <vector>

#include "qxServiceDefinition.h"

namespace qx::services {

inline constexpr const char* kLibraryUID = "{50484D8D-E912-4147-9030-92DB277F858C}";

const remoting::LibraryDef& ServerCoreLibDocument();
const remoting::LibraryDef& LibraryDocument();
// The documents as XML (UTF-8), as the server hands them out.
std::string ServerCoreLibXml();
std::string LibraryXml();

// Generated from the tables.
std::vector<remoting::ServiceDef> qxServerCoreLibServices();
std::vector<remoting::ServiceDef> qxLibraryServices();

}  // namespace qx::services
