/*
 * Keeps a process-wide list of service factories that is filled during static initialisation and
 * read back by ascending order number. Reading sorts a copy under the lock, and the factories run
 * on that copy after the lock is released.
 */
#include "qxServerServices.h"

#include <algorithm>
#include <mutex>

#include "qxLibrary_Intf.h"

namespace qx {

namespace {

struct Entry {
    int order;
    std::string name;
    TqxServiceRegistrationFn make;
};

std::mutex& EntriesLock() {
    static std::mutex m;
    return m;
}

// Local to the function, so the list exists at the first Add, whichever module's static
// initialiser runs first.
std::vector<Entry>& Entries() {
    static std::vector<Entry> e;
    return e;
}

std::vector<Entry> Sorted() {
    std::lock_guard l(EntriesLock());
    auto e = Entries();
    // Stable, so entries with equal order numbers keep the order in which they were added.
    std::stable_sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    return e;
}

}  // namespace

// A service name the contract does not know gives an empty list.
std::vector<std::string> ContractOperations(const std::string& serviceName) {
    std::vector<std::string> operations;
    for (const auto& s : services::qxLibraryServices())
        if (s.name == serviceName)
            for (const auto& op : s.operations) operations.push_back(op.name);
    return operations;
}

bool TqxServiceFactories::Add(int order, std::string serviceName, TqxServiceRegistrationFn make) {
    std::lock_guard l(EntriesLock());
    Entries().push_back({order, std::move(serviceName), std::move(make)});
    return true;
}

std::vector<remoting::ServiceRegistration> TqxServiceFactories::Registrations() {
    std::vector<remoting::ServiceRegistration> r;
    for (auto& e : Sorted()) r.push_back(e.make());
    return r;
}

std::vector<std::string> TqxServiceFactories::Names() {
    std::vector<std::string> r;
    for (auto& e : Sorted()) r.push_back(e.name);
    return r;
}

void TqxServiceFactories::RegisterAll(remoting::RemotingServer& server) {
    for (auto& reg : Registrations()) server.RegisterService(std::move(reg));
}

}  // namespace qx
