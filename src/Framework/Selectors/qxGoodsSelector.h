// Goods selection: goods are too many to mirror, so the window asks the
// server's goods selector ("qxLookupService": by class or by text, all units or
// base units only). Checked goods are kept in ChosenIds across searches. One
// process-wide instance (GoodsSelector), which owns its window. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxDataTable.h"
#include "qxROMapping.h"

namespace qx {
namespace data {
class RemoteDataAdapter;
}
class TfmGoodsSelect;
class TqxGridColumnController;

struct TqxGoodsSelectResult {
    int64_t Id = 0, BaseGoodsId = 0;
    std::string Code, BarCode, Name, Unit, Special, Py;
    double StockQty = 0, PosIndex = 0, Rate = 0;
    std::string P6, P7, P8, P9;
};

class TqxGoodsSelectResultList {
public:
    TqxGoodsSelectResult& Add() { return items_.emplace_back(); }
    void Clear() { items_.clear(); }
    int GetCount() const { return static_cast<int>(items_.size()); }
    // Null outside 0 .. count - 1.
    const TqxGoodsSelectResult* GetGoods(int index) const {
        return index >= 0 && index < GetCount() ? &items_[static_cast<size_t>(index)] : nullptr;
    }

private:
    std::vector<TqxGoodsSelectResult> items_;
};

class TqxGoodsSelector {
public:
    TqxGoodsSelector();
    ~TqxGoodsSelector();
    TqxGoodsSelector(const TqxGoodsSelector&) = delete;
    TqxGoodsSelector& operator=(const TqxGoodsSelector&) = delete;

    // True when confirmed; a preset text that finds exactly one goods takes it
    // without the window. StoreHouseId and AgencyPartnerId are reset afterwards.
    bool Execute();
    int64_t GetResultId() const;
    int64_t GetCurrentId() const { return GoodsTable.Active() && !GoodsTable.IsEmpty() ? GetResultId() : -1; }
    bool IsEmpty() const { return !GoodsTable.Active() || GoodsTable.IsEmpty(); }
    void FillResult();
    // The checked rows; the caller owns the list.
    std::unique_ptr<TqxGoodsSelectResultList> BuildResultList();
    // "~101~;~102~" with markers, "101;102" without; count gets the number of ids.
    std::string ResultAsDelimiterText(int& count, bool withMarkers) const;
    void AddId(int64_t id);
    void RemoveId(int64_t id);
    // "商品类别编号超出范围：<id>" for a class id the all-units request cannot carry.
    void GetGoodsByClass(int64_t classId);
    void GetGoodsByName(const std::string& text, bool barCodeFirst);
    // Sends the last request again (by class or by text, as it was); nothing
    // when none was sent since Execute began.
    void Reload();
    void DoGridCustomize();

    TfmGoodsSelect& Form() { return *form_; }
    data::DataTable ClassTable{"GOODSCLASS"};
    data::DataTable GoodsTable{"P_GOODSSELECTOR"};
    std::string PresetText;
    bool OnlyBaseGoods = true;
    bool CanMultiSelect = false;
    int64_t StoreHouseId = 0;
    std::unique_ptr<TqxGoodsInfo> GoodsInfo;
    std::function<void(data::DataTable&)> OnGoodsSelected;
    std::vector<std::string> ChosenIds;
    int64_t AgencyPartnerId = -1;
    int32_t AgencyType = 0;
    int Requests = 0;  // server requests made (for the record)
    // The goods view's column layout; the stock column shows only with "DisplayStock" on.
    std::unique_ptr<TqxGridColumnController> GridColumnController;

private:
    void Fetch(const std::function<void(data::RemoteDataAdapter&)>& prepare);
    void Recheck();
    std::unique_ptr<TfmGoodsSelect> form_;
    std::function<void()> lastRequest_;
};

// The process-wide goods selector (made on first use).
TqxGoodsSelector& GoodsSelector();
void DestroyGoodsSelector();

}  // namespace qx
