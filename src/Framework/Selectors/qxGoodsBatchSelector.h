// Batch selection of one goods in one storehouse as of a date
// ("GetGoodsBatchForSelect" of "qxGoodsService"): colours for batches near or
// past expiry, refusal of expired batches, a new batch for stock checks, and the
// serial numbers in stock of the focused batch (the named query
// "SerialsOfBatch"). The caller owns the selector; the window lives during
// Execute. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxDataTable.h"
#include "qxDateTime.h"
#include "qxROMapping.h"

namespace qx {

// One chosen batch.
struct TqxBatchChoice {
    std::string BatchCode;
    int64_t BatchId = 0;
    std::string Area;
    int64_t FactoryId = 0;
    TDateTime MadeDate, OverDate;  // 0 when empty
    double CostPrice = 0;
    int32_t CostEcc = 0;
    double Qty = 0;
};

class TfmGoodsBatchSelect;

class TqxGoodsBatchSelector {
public:
    // True when the window closed with OK; "选择序列号必须有确定的仓库，请先选择仓库！"
    // and False for a serial-managed goods without a storehouse.
    bool Execute();
    std::vector<TqxBatchChoice> BatchInfo;
    const TqxGoodsInfo* GoodsInfo = nullptr;
    int64_t StoreHouseId = 0;
    bool MultiSelect = true;
    int64_t BatchId = 0;
    bool CanAddBatch = false;
    TDateTime StockDate;
    bool ShowStockDate = false;
    bool CheckOverDate = false;
    data::DataTable Batches{"P_BATCHSELECTOR"};
    // The open window (during Execute), for the caller's hooks.
    TfmGoodsBatchSelect* Window = nullptr;

private:
    void FillResult();
};

// A selector with these values; the caller owns it.
std::unique_ptr<TqxGoodsBatchSelector> CreateGoodsBatchSelector(int64_t storeHouseId, const TqxGoodsInfo* goods,
                                                                TDateTime stockDate, bool multiSelect, int64_t batchId,
                                                                bool checkOverDate);

}  // namespace qx
