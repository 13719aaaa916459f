/*
 * Keeps one manager per account set in a single locked map, creating each on its first request.
 */
#include "qxBillCodeManager.h"

#include "qxText.h"

namespace qx {

namespace {
struct Registry {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<TqxBillCodeManager>> managers;  // by upper-case name
};
Registry& TheRegistry() {
    // C++ runs this initialisation once, even when several threads arrive together.
    static Registry r;
    return r;
}
}  // namespace

size_t TqxBillCodeManager::GeneratorCount() const {
    std::lock_guard l(lock_);
    return generators_.size();
}

TqxBillCodeManager& GetBillCodeManager(const std::string& accountSet, int64_t shopId) {
    Registry& r = TheRegistry();
    std::lock_guard l(r.lock);
    auto& m = r.managers[text::UpperAscii(accountSet)];
    if (!m) m = std::make_unique<TqxBillCodeManager>(accountSet, shopId);
    // The reference outlives the lock because the map owns the manager and no entry is removed.
    return *m;
}

void RefreshBillCodeGenerators(TqxBillCodeManager& manager) {
    std::lock_guard l(manager.lock_);
    for (auto& generator : manager.generators_) (void)generator;
}

}  // namespace qx
