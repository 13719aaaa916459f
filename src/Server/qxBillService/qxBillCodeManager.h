// The process-wide registry of bill-code managers, one per account set. A
// manager holds the per-type code generators of its account set; nothing puts
// one there (codes come from the bill service's code routine), so a refresh
// visits an empty container. The registry and each manager lock themselves;
// managers live until the program ends.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qx {

class TqxBillCodeManager {
public:
    TqxBillCodeManager(std::string accountSet, int64_t shopId) : AccountSet(std::move(accountSet)), ShopId(shopId) {}
    const std::string AccountSet;
    const int64_t ShopId;

    // Generators by bill-type id (empty).
    size_t GeneratorCount() const;

private:
    friend void RefreshBillCodeGenerators(TqxBillCodeManager& manager);
    mutable std::mutex lock_;
    std::map<int64_t, std::string> generators_;
};

// The manager of the account set (name compared without regard to case);
// created with the shop id on first request. Thread-safe.
TqxBillCodeManager& GetBillCodeManager(const std::string& accountSet, int64_t shopId);
// Visits the manager's generators under its lock.
void RefreshBillCodeGenerators(TqxBillCodeManager& manager);

}  // namespace qx
