/*
 * Lets the user pick batches or serial numbers of one goods item and hands back the chosen rows as
 * plain records. The factory stores the criteria, Execute fills Batches from the server and runs a
 * modal window over it, and FillResult copies the selected rows into BatchInfo. BatchInfo is
 * rebuilt only after the window is accepted, so a cancelled run leaves its earlier content.
 */
#include "qxGoodsBatchSelector.h"

#include "fuGoodsBatchSelect.h"
#include "qxBaseInfoEditor.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxProgressBar.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

// The goods pointer is stored, not copied, so the object must outlive every Execute call.
std::unique_ptr<TqxGoodsBatchSelector> CreateGoodsBatchSelector(int64_t storeHouseId, const TqxGoodsInfo* goods,
                                                                TDateTime stockDate, bool multiSelect, int64_t batchId,
                                                                bool checkOverDate) {
    auto s = std::make_unique<TqxGoodsBatchSelector>();
    s->StoreHouseId = storeHouseId;
    s->GoodsInfo = goods;
    s->StockDate = stockDate;
    s->MultiSelect = multiSelect;
    s->BatchId = batchId;
    s->CheckOverDate = checkOverDate;
    return s;
}

bool TqxGoodsBatchSelector::Execute() {
    if (!GoodsInfo) return false;
    // Storehouse 0 means none chosen; only sequence-managed goods are refused then, others send 0
    // to the server.
    if (GoodsInfo->SequenceManage && StoreHouseId == 0) {
        TqxClientUtils::ShowTip("选择序列号必须有确定的仓库，请先选择仓库！");
        return false;
    }
    // The progress window (of goods being filled) steps aside meanwhile.
    PBar().Pause();
    TfmGoodsBatchSelect window(*this);
    // Points at a local object, so both the normal and the exception path must reset it before
    // leaving.
    Window = &window;
    bool ok = false;
    try {
        window.RefreshUI(*GoodsInfo);
        data::RemoteDataAdapter adapter(*Framework().GetROGoodsService());
        adapter.SetGetDataCall("GetGoodsBatchForSelect");
        adapter.GetDataCall().SetParam("AGoodsId", Variant(GoodsInfo->id));
        adapter.GetDataCall().SetParam("AStorehouseId", Variant(StoreHouseId));
        adapter.GetDataCall().SetParam("ADate", Variant(StockDate));
        Batches.Clear();
        adapter.Fill(Batches);
        Batches.SetLogChanges(false);
        if (BatchId > 0) Batches.Locate("Id_", Variant(BatchId));
        window.IsSequence = GoodsInfo->SequenceManage;
        ok = RunModal(window) == QDialog::Accepted;
        if (ok) FillResult();
    } catch (...) {
        Window = nullptr;
        PBar().Resume();
        throw;
    }
    Window = nullptr;
    PBar().Resume();
    return ok;
}

void TqxGoodsBatchSelector::FillResult() {
    BatchInfo.clear();
    if (!Batches.Active()) return;
    for (int i = 0; i < Batches.RecordCount(); ++i) {
        const auto& row = Batches.RowValues(i);
        // A column absent from the result reads as an empty Variant, so the defaults below apply,
        // e.g. Qty becomes 0.
        auto v = [&](const char* f) {
            return Batches.FindField(f) >= 0 ? row.at(static_cast<size_t>(Batches.FieldIndex(f))) : Variant();
        };
        // Rows with SELECTED 1, 0 and null yield one choice, as null counts as 0.
        if (v("SELECTED").AsInt64Def(0) != 1) continue;
        TqxBatchChoice c;
        c.BatchCode = v("batch_code").AsStringDef("");
        c.BatchId = v("Id_").AsInt64Def(0);
        c.Area = v("Area").AsStringDef("");
        c.FactoryId = v("FactoryId").AsInt64Def(0);
        const Variant made = v("made_date"), over = v("OVERDATE");
        // Without a date value Get yields null and the record keeps its default date.
        if (auto* d = made.Get<TDateTime>()) c.MadeDate = *d;
        if (auto* d = over.Get<TDateTime>()) c.OverDate = *d;
        c.CostPrice = v("CostPrice").AsDoubleDef(0);
        c.CostEcc = static_cast<int32_t>(v("CostEcc").AsInt64Def(0));
        c.Qty = v("Qty").AsDoubleDef(0);
        BatchInfo.push_back(c);
    }
}

}  // namespace qx
