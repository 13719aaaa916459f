/*
 * Assembles the two service definition documents and writes them as XML. Common fills what both
 * share: platform services first, then the message service, sinks, records, enumerations and
 * arrays; LibraryDocument appends the business services. Each document is a function-local static
 * with its own copy of the shared parts, built on first use and handed out by const reference.
 */
#include "qxServiceDefinitions.h"

#include "qxContractTypes.h"
#include "qxLibrary_Intf.h"
#include "qxServerCoreLib_Intf.h"

namespace qx::services {

using namespace remoting;

namespace {

// The data-access platform's abstract services, which the services above derive from.
void AddPlatformServices(LibraryDef& lib) {
    // Each row holds name, id and ancestor, with an ancestor placed before the services that
    // derive from it.
    const char* names[][3] = {
        {"DataAbstractService", "{4C2EC238-4FB4-434E-8CFF-ED25EEFF1525}", ""},
        {"SimpleLoginService", "{B186DEA5-0B86-4C5A-8A3B-6E1F5C0E4B70}", "DataAbstractService"},
        {"BaseLoginService", "{C349DB1A-B1D3-4C4B-9F1C-2A7D6E0B9C31}", "DataAbstractService"},
        {"MultiDbLoginService", "{4D2A8F5B-6C1E-4E7A-8B3D-9F0A1C2E3D42}", "BaseLoginService"},
        {"MultiDbLoginServiceV5", "{5E3B9A6C-7D2F-4F8B-9C4E-A01B2D3F4E53}", "MultiDbLoginService"}};
    for (auto& n : names) {
        // The contract declares the operations of some of them.
        bool declared = false;
        // A declaration from the contract replaces the whole row, its id and ancestor included;
        // the row's values serve only services the contract leaves out.
        for (auto& d : qxLibraryAbstractServices())
            if (d.name == n[0]) {
                lib.services.push_back(d);
                declared = true;
            }
        if (declared) continue;
        ServiceDef s;
        s.name = n[0];
        s.uid = n[1];
        s.ancestor = n[2];
        s.isAbstract = true;
        // These entries have no interface id of their own, so the service id stands in.
        s.interfaceUid = s.uid;
        lib.services.push_back(std::move(s));
    }
}

LibraryDef Common(const char* name, const char* uid) {
    LibraryDef lib;
    lib.name = name;
    lib.uid = uid;
    // Has to come before the loop below, which searches lib.services for BaseLoginService to give
    // it Logout unless the contract already declares one.
    AddPlatformServices(lib);
    // The login services' platform operation that ends the caller's session.
    for (auto& s : lib.services)
        if (s.name == "BaseLoginService" && !s.Find("Logout"))
            s.operations.push_back({"Logout", "{A1C3E2F4-6B7D-4E8F-9A0B-1C2D3E4F5A6B}", "", {}});
    // The function returns a fresh vector by value, so its elements can be moved out.
    for (auto& s : qxServerCoreLibServices()) lib.services.push_back(std::move(s));
    // The sinks as the core library declares them.
    lib.sinks = qx::ServerCoreLibDefinition().sinks;
    lib.structs = ContractStructs();
    lib.enums.push_back({"ColumnSortDirection", "{2A6F1D3B-8E4C-4B5A-9D7E-0F1A2B3C4D5E}", std::nullopt,
                         {"Ascending", "Descending"}});
    lib.enums.push_back({"qxQueryType", "{DF3A001D-E8D9-4F08-BB12-B89743004111}", std::string("0"),
                         {"qtSQL", "qtStoredProc"}});
    lib.arrays = ContractArrays();
    return lib;
}

}  // namespace

const LibraryDef& ServerCoreLibDocument() {
    static const LibraryDef lib = Common(qx::kServerCoreLibName, qx::kServerCoreLibUID);
    return lib;
}

const LibraryDef& LibraryDocument() {
    static const LibraryDef lib = [] {
        LibraryDef l = Common("qxLibrary", kLibraryUID);
        // Appended after the shared services, so the ancestors and the message service come first
        // in the document.
        for (auto& s : qxLibraryServices()) l.services.push_back(std::move(s));
        return l;
    }();
    return lib;
}

std::string ServerCoreLibXml() { return WriteServiceDefinition(ServerCoreLibDocument()); }
std::string LibraryXml() { return WriteServiceDefinition(LibraryDocument()); }

}  // namespace qx::services
