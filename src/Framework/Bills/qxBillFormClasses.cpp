/*
 * Reads goods, units and batch lists from the services and prepares the figures and formats a bill
 * form shows. A batch lookup goes from the list's Find to AddItem, which fills a new item through
 * ReadGoodsBatchInfos and keeps it until the list is cleared. The unit and goods readers keep
 * nothing: each call asks again and hands the caller a new TqxGoodsArray. The server calls run in
 * the caller's thread, and their exceptions pass through.
 */
#include "qxBillFormClasses.h"
#include "qxBillDetailModel.h"

#include <algorithm>

#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxROMapping.h"
#include "qxRemoteService.h"

namespace qx {

std::vector<std::string> SplitSemicolonList(const std::string& AText) {
    std::vector<std::string> out;
    size_t start = 0;
    // "a;;b" gives "a" and "b": the second round finds its separator at the start position and
    // adds nothing. After the last part, start moves past the end of the text, which stops the
    // loop.
    while (start <= AText.size()) {
        size_t end = AText.find(';', start);
        if (end == std::string::npos) end = AText.size();
        if (end > start) out.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void ReadGoodsBatchInfos(int64_t AGoodsId, int64_t AStorehouseId, std::vector<std::string>* ABatchCodes,
                         std::vector<std::string>* AAreas, std::vector<std::string>* AMadeDates) {
    remoting::NamedRequest r(*Framework().GetROGoodsService(), "GetGoodsBatchInfos");
    r.SetParam("AGoodsId", Variant(AGoodsId));
    r.SetParam("AStorehouseId", Variant(AStorehouseId));
    r.Execute();
    auto read = [&](const char* name, std::vector<std::string>* out) {
        // A null list is skipped, which lets BuildGoodsBatchInfo leave out the made dates. A given
        // list is replaced, not extended, so Refresh() drops typed values the server does not
        // return.
        if (out) *out = SplitSemicolonList(remoting::ScalarOf(r.Param(name)).AsStringDef(""));
    };
    read("ABatchCodeList", ABatchCodes);
    read("AAreaList", AAreas);
    read("AMadeDateList", AMadeDates);
}

void TqxBillGoodsBatchLookupItem::Refresh() { ReadGoodsBatchInfos(GoodsId, StorehouseId, &BatchCodes, &Areas, &MadeDates); }

void TqxBillGoodsBatchLookupItem::UpdateItem(std::vector<std::string>& AList, const std::string& AText) {
    if (std::find(AList.begin(), AList.end(), AText) == AList.end()) AList.push_back(AText);
}

TqxBillGoodsBatchLookupItem* TqxBillGoodsBatchLookupList::AddItem(int64_t AGoodsId, int64_t AStorehouseId) {
    auto item = std::make_unique<TqxBillGoodsBatchLookupItem>(AGoodsId, AStorehouseId);
    // Filled before it is stored, so a failing read leaves no empty item that Find would later
    // return as known.
    item->Refresh();
    items_.push_back(std::move(item));
    // The list holds its items by pointer, so the returned address stays valid while the list
    // grows, until Clear(). AddItem does not look for an existing pair; going through Find avoids
    // doubles.
    return items_.back().get();
}

TqxBillGoodsBatchLookupItem* TqxBillGoodsBatchLookupList::Find(int64_t AGoodsId, int64_t AStorehouseId,
                                                               bool AAddWhenMissing) {
    if (AGoodsId == 0 || AStorehouseId == 0) return nullptr;
    for (auto& i : items_)
        if (i->GoodsId == AGoodsId && i->StorehouseId == AStorehouseId) return i.get();
    return AAddWhenMissing ? AddItem(AGoodsId, AStorehouseId) : nullptr;
}

void TqxBillFormObject::BuildGoodsBatchInfo(int64_t AGoodsId, int64_t AStorehouseId,
                                            std::vector<std::string>& ABatchCodes, std::vector<std::string>& AAreas) {
    ReadGoodsBatchInfos(AGoodsId, AStorehouseId, &ABatchCodes, &AAreas, nullptr);
}

std::unique_ptr<TqxGoodsArray> ReadGoodsUnits(int64_t ABaseGoodsId, int64_t APartnerId, int64_t AStoreHouseId,
                                              TDateTime ABillDate, int32_t AInOutFlag) {
    remoting::NamedRequest r(*Framework().GetROBaseInfoService(), "GetGoodsBaseInfoList");
    r.SetParam("ABaseGoodsId", Variant(ABaseGoodsId));
    r.SetParam("APartnerId", Variant(APartnerId));
    r.SetParam("AStoreHouseId", Variant(AStoreHouseId));
    r.SetParam("ABillDate", Variant(ABillDate));
    r.SetParam("AInOutFlag", Variant(AInOutFlag));
    r.Execute();
    auto units = std::make_unique<TqxGoodsArray>();
    for (auto& e : r.Result().elements) remoting::ReadRecord(e, units->Add());
    return units;
}

int32_t GoodsUnitsInOutFlag(const TqxBillConfiguration& c) {
    // listed: the units of goods given or moved are offered as for goods going out, whatever
    // the direction of their lines (no trait says so)
    if (c.IsBillType({"SendIn", "SendOut", "MoveGoods"})) return -1;
    return c.IsActionType(atPurchaseBill) ? 1 : (c.IsActionType(atSaleBill) ? -1 : 0);
}

std::unique_ptr<TqxGoodsArray> ReadBillGoodsInfo(TqxBillActionHandler& h, data::DataTable& b, data::DataTable& d,
                                                 const std::string& AGoodsIds) {
    TqxBillConfiguration* c = h.GetBillConfig();
    const int32_t inOut = c->Traits().priceSide;
    const bool has = d.Active() && !d.IsEmpty();
    const bool source = has && c->Traits().LeavesSourceStore(d.Value("INOUT").AsInt64Def(0));
    int64_t store = has ? d.Value(source ? "SrcStorehouse_Id" : "DestStorehouse_Id").AsInt64Def(0) : 0;
    const bool header = b.Active() && !b.IsEmpty();
    // A line without a storehouse falls back to the header's destination, also for bills whose
    // lines leave a source store.
    if (store == 0 && header) store = b.Value("DestStorehouse_Id").AsInt64Def(0);
    double qty = 1;
    // The quantity is asked in base units: 3 at a GOODSRATE of 12 asks for 36. A missing rate
    // counts as 1, and a missing line or quantity leaves the 1 set above.
    if (has && !d.IsNull("Qty")) qty = d.Value("Qty").AsDouble() * d.Value("GOODSRATE").AsDoubleDef(1);
    // a cost change and a count ask the goods' whole stock
    if (c->Traits().linesRule == "COSTCHANGE" || c->Traits().countsStock) qty = 0;
    return Framework().GetBaseInfoInterface().GetGoodsInfoList(
        AGoodsIds, header ? b.Value("PARTNER_ID").AsInt64Def(0) : 0, store,
        !header || b.IsNull("BillDate") ? TDateTime() : b.Value("BillDate").AsDateTime(), h.GetStockCheckDate(), 2,
        inOut, c->NeedRecentPrice, c->NeedTrackInfo, c->NeedOtherPriceInfo, c->NeedPromotionInfo,
        c->GetNeedFillMultiInfo(), qty);
}

// If 5 ids are asked for and the server answers 105, the block is 101 to 105 and 101 is returned.
int64_t FirstIdOfBlock(int32_t ACount) { return Framework().GetStepId(ACount) - ACount + 1; }

// "Calc" and the cost mask are settled before the host is asked, so they work without a running
// framework. A style that is not a spin style gives an empty format.
std::string ColumnStyleFormat(const std::string& AStyle) {
    if (AStyle == "Calc") return ClientConfig().QtyFormat;
    if (IsCostMask(AStyle)) return AStyle;
    IqxClientHost* host = TqxFramework::HasInstance() ? Framework().GetAppHost() : nullptr;
    const auto* s = host ? dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle(AStyle)) : nullptr;
    return s ? s->DisplayFormat.toStdString() : std::string();
}

std::string StyledCellText(const std::string& AStyle, double AValue) {
    // With a format of "0.00" the value 12.5 shows as "12.50"; with "***" the mask itself comes
    // back and the value does not appear.
    const std::string format = AStyle.empty() ? std::string() : ColumnStyleFormat(AStyle);
    if (format.empty()) return format;
    // A format without digit places masks the figure.
    return format.find_first_of("0#") == std::string::npos ? format : FormatFloat(format, AValue);
}

}  // namespace qx
