// The goods batches a user chose in the batch selector, in the order chosen.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"

namespace qx {

class TqxGoodsBatchItem {
public:
    int64_t BatchId = 0;
    std::string BatchCode;
    int64_t FactoryId = 0;
    std::string Area;
    TDateTime MadeDate;  // 0 when none
    TDateTime GurDate;   // 0 when none
    int32_t CostEcc = 0;
    Currency CostPrice;
    double Qty = 0, HelpQty = 0;
};

class TqxGoodsBatchInfo {
public:
    TqxGoodsBatchItem* Add();
    void Clear() { items_.clear(); }
    // Null outside the list.
    TqxGoodsBatchItem* GetItem(int AIndex) const;
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    // By BatchId: <0, 0, >0.
    static int ItemCompare(const TqxGoodsBatchItem& A, const TqxGoodsBatchItem& B);

private:
    std::vector<std::unique_ptr<TqxGoodsBatchItem>> items_;
};

}  // namespace qx
