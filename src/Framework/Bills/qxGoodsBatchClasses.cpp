/*
 * Holds batch items in a growing list; as each is allocated separately, pointers from Add or
 * GetItem outlive later growth and end with Clear.
 */
#include "qxGoodsBatchClasses.h"

namespace qx {

TqxGoodsBatchItem* TqxGoodsBatchInfo::Add() {
    items_.push_back(std::make_unique<TqxGoodsBatchItem>());
    return items_.back().get();
}

TqxGoodsBatchItem* TqxGoodsBatchInfo::GetItem(int AIndex) const {
    if (AIndex < 0 || AIndex >= GetItemCount()) return nullptr;
    return items_[static_cast<size_t>(AIndex)].get();
}

int TqxGoodsBatchInfo::ItemCompare(const TqxGoodsBatchItem& A, const TqxGoodsBatchItem& B) {
    return A.BatchId < B.BatchId ? -1 : A.BatchId > B.BatchId ? 1 : 0;
}

}  // namespace qx
