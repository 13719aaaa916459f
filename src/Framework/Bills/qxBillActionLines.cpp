// The bill handler's operations on detail lines: goods into lines with their
// prices, batches, multi-unit and retail fields, and the refreshes of cost,
// stock, prices and storehouses; the print refusals and the form's editing styles.
#include <QApplication>
#include <QLabel>
#include <QTableView>

#include <algorithm>

#include "qxActionController.h"
#include "qxBillDetailModel.h"
#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillGoodsList.h"
#include "qxBillPrinter.h"
#include "qxBillSequenceSupport.h"
#include "qxBaseInfoEditor.h"
#include "fuPrintHistory.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxExact.h"
#include "qxFinally.h"
#include "qxFramework.h"
#include "qxGoodsBatchSelector.h"
#include "qxGoodsSelector.h"
#include "qxProgressBar.h"
#include "qxText.h"

namespace qx {

namespace {

// One price and discount the sale-side price choice weighs.
struct TPriceAndDiscount {
    // Either value may be empty or null, which means this candidate has nothing to offer for it.
    // Price and discount are picked separately, so one line may take them from two candidates.
    Variant Price, Discount;
    // The smallest number is tried first.
    int Priority = 0;
    // Copied to the line only when this candidate's price or discount is the one chosen, so the
    // two marks can differ.
    bool IsPromotionPrice = false, IsPromotionDiscount = false;
};

// Orders by Priority alone and answers 0 for a tie, which leaves the order of equal candidates to
// the caller's sort.
int Compare(const TPriceAndDiscount& a, const TPriceAndDiscount& b) {
    return a.Priority > b.Priority ? 1 : (a.Priority < b.Priority ? -1 : 0);
}

// Opens the line only if it is not open already. Callers repeat it after steps that may have
// posted or cancelled the line, since the field writes that follow need it in edit.
void EditLine(data::DataTable* t) {
    if (!t->InEdit()) t->Edit();
}

}  // namespace

// The current line's destination storehouse wins over the bill header's. A null, zero or negative
// id counts as none, and 0 is the answer when neither gives one.
int64_t TqxBillActionHandler::GetGoodsSelectorStoreHouseId() {
    data::DataTable* d = GetDetailDataSet();
    if (d && d->Active() && !d->IsEmpty() && d->Value("DestStorehouse_Id").AsInt64Def(0) > 0)
        return d->Value("DestStorehouse_Id").AsInt64Def(0);
    data::DataTable* b = GetBillDataSet();
    if (b && b->Active() && !b->IsEmpty() && b->Value("DestStorehouse_Id").AsInt64Def(0) > 0)
        return b->Value("DestStorehouse_Id").AsInt64Def(0);
    return 0;
}

// Sets up the shared goods selector before it opens. OnlyBaseGoods stays on until
// DoAfterGoodsSelected turns it off again.
void TqxBillActionHandler::DoBeforeGoodsSelect(QObject*) {
    TqxGoodsSelector& s = GoodsSelector();
    s.OnlyBaseGoods = true;
    s.CanMultiSelect = true;
    // The storehouse is looked up only while stock is displayed. With the display off the selector
    // gets -1000, which differs from the 0 of a lookup that found no storehouse.
    s.StoreHouseId = ClientConfig().DisplayStock ? GetGoodsSelectorStoreHouseId() : -1000;
    data::DataTable* bill = GetBillDataSet();
    if (config_->IsAgencyBill) {
        s.AgencyPartnerId = bill->Value("partner_id").AsInt64Def(0);
        s.AgencyType = config_->AgencyType;
    }
    // With price or discount tracking on, a purchase or sale bill needs its partner before goods
    // are chosen. The tip is followed by Abort, so the selection does not go on.
    if ((ClientConfig().CanPriceTrack || ClientConfig().CanDiscountTrack) &&
        config_->IsActionType({atPurchaseBill, atSaleBill}) && bill->Value("Partner_Id").AsInt64Def(0) == 0) {
        TqxClientUtils::ShowTip("价格或折扣跟踪模式下请先选择往来单位！");
        Abort();
    }
}

// Fills the current line from the chosen goods: identity and batch, price and discount, stock,
// quantity, then the fields worked out from the quantity. Null goods abort silently, and a base
// goods id of 0 or less throws. It does not write goods_Id; AddDetailGoods does that afterwards.
void TqxBillActionHandler::DoAfterGoodsSelected(TqxGoodsInfo* g) {
    if (!g) Abort();
    GoodsSelector().OnlyBaseGoods = false;
    data::DataTable* d = GetDetailDataSet();
    EditLine(d);
    if (g->BaseGoodsId <= 0) throw Exception("Assertion failed: 商品的基本商品编号无效");
    // The reference to another bill and both promotion marks are reset here because the line may
    // have held other goods before. The code below only ever sets the marks to 1, so an old mark
    // would otherwise survive.
    TqxBillDataObject::SetDataSetValuesBatch(
        d, {Variant("BaseGoodsId"), Variant(g->BaseGoodsId), Variant("GoodsRate"), Variant(g->UnitRate),
            Variant("RefBill_Id"), Variant(int64_t(0)), Variant("IsPromotionPrice"), Variant(int32_t(0)),
            Variant("IsPromotionDiscount"), Variant(int32_t(0)), Variant("CostEcc"), Variant(g->CostEcc),
            Variant("Batch_Id"), Variant(g->BatchId), Variant("AREA"), Variant(g->ProductArea), Variant("FactoryId"),
            Variant(g->FactoryId)});
    // Goods with CostEcc 2 carry no batch, so the batch id just written is taken back, and the
    // batch code and making date left by earlier goods are emptied.
    if (g->CostEcc == 2)
        TqxBillDataObject::SetDataSetValuesBatch(d, {Variant("batch_id"), Variant(int64_t(0)), Variant("BATCH_CODE"),
                                                     Variant(std::string()), Variant("Made_Date"), Variant::Null()});
    const TqxClientConfig& cc = ClientConfig();
    if (config_->IsActionType({atPurchaseBill, atSaleBill, atAngencyBill})) {
        if (config_->Traits().IsPurchaseSide()) {
            // a return takes back what was bought: no price or discount followed
            const bool back = config_->Traits().moneySign == -1;
            // The recent cost price is the starting value. A tracked price written after it
            // replaces it, provided tracking is on, the bill is no return and a tracked price
            // exists.
            d->SetValue("price", Variant(g->RecentCostPrice));
            if (cc.CanPriceTrack && !back && !g->TrackedPrice.IsEmptyOrNull()) d->SetValue("price", g->TrackedPrice);
            if (cc.CanDiscountTrack && !back && !g->TrackedDiscount.IsEmptyOrNull())
                d->SetValue("discrate", g->TrackedDiscount);
        } else if (config_->Traits().IsSaleSide()) {
            // Example: with priorities previous 2, promotion 1 and tracked 3, promotion is tried
            // first. If it has a price but no discount, the price comes from promotion and the
            // discount from previous, and only the promotion price mark is set.
            TPriceAndDiscount c[3] = {{g->PrePrice, g->PreDiscount, cc.PrePricePriority, false, false},
                                      {g->PromotionPrice, g->PromotionDiscount, cc.PromotionPricePriority, true, true},
                                      {g->TrackedPrice, g->TrackedDiscount, cc.TracePricePriority, false, false}};
            // Equal priorities keep the order previous, promotion, tracked.
            std::stable_sort(std::begin(c), std::end(c), [](auto& a, auto& b) { return Compare(a, b) < 0; });
            // These stand when no candidate offers a value: price 0, discount 100 and priority 0
            // for both.
            Variant price(0.0), disc(100.0);
            bool promoPrice = false, promoDisc = false;
            int pricePriority = 0, discPriority = 0;
            for (auto& x : c)
                if (!x.Price.IsEmptyOrNull()) {
                    price = x.Price;
                    promoPrice = x.IsPromotionPrice;
                    pricePriority = x.Priority;
                    break;
                }
            // A second pass from the first candidate on, independent of where the price was found.
            for (auto& x : c)
                if (!x.Discount.IsEmptyOrNull()) {
                    disc = x.Discount;
                    promoDisc = x.IsPromotionDiscount;
                    discPriority = x.Priority;
                    break;
                }
            // The goods list is told which priorities supplied price and discount, 0 meaning that
            // the default was used.
            if (auto* goods = QueryInterface<IqxBillGoods>()) goods->AddGoodsSaleInfo(g, pricePriority, discPriority);
            d->SetValue("price", price);
            if (promoPrice) d->SetValue("ISPROMOTIONPRICE", Variant(int32_t(1)));
            // The user's lowest permitted rate is a floor for the discount. With a floor of 80, a
            // discount of 85 is kept with its promotion mark, while 75 becomes 80 and the line is
            // not marked as a promotion discount.
            const double minDisc = UserPermit().MinSaleDiscRate();
            if (disc.AsDoubleDef(100) >= minDisc) {
                d->SetValue("discrate", disc);
                if (promoDisc) d->SetValue("ISPROMOTIONDISCOUNT", Variant(int32_t(1)));
            } else {
                d->SetValue("discrate", Variant(minDisc));
            }
        }
    }
    // Lines of goods going out show the stock of their storehouse (the unit's).
    if (config_->ShowStock && cc.DisplayStock) {
        d->SetValue("qty2", Variant(g->StockQty));
        d->SetValue("HelpQty2", Variant(g->StockHelpQty));
    }
    const bool serial = GetSequenceSupported() && g->SequenceManage;
    if (config_->IsGoodsBill) {
        // Only an empty or zero quantity takes the default, so one already entered survives a
        // change of goods. Goods managed by serial numbers are left out, as the serial window
        // opens for them further down.
        if (d->Value("qty").AsDoubleDef(0) == 0 && !serial) d->SetValue("qty", Variant(config_->DefaultQty));
        d->SetValue("taxrate", Variant(cc.DefaultTaxRate));
        d->SetValue("code_", Variant(BillCode));
        d->SetValue("GOODSINPUT", Variant(g->code));
    }
    // Both come after the quantity and the unit rate are on the line: FillRetailInfo gives up
    // without them, and its sum is worked out from the quantity.
    if (config_->GetNeedFillMultiInfo()) FillMultiInfo(g);
    if (config_->HasRetailPrice) FillRetailInfo(g);
    if (GetSequenceSupported()) {
        // Serial numbers recorded under this line belong to the goods it held before, so they go
        // first. Goods with serial numbers then open the serial window and the method ends there,
        // without the auxiliary quantity below.
        ClearSequenceCode(d->Value("id_"));
        if (g->SequenceManage) {
            DoSequenceInput(g);
            return;
        }
    }
    EditLine(d);
    // The quantity is turned into base units and divided by the auxiliary rate: 5 of a unit with
    // rate 12 and an auxiliary rate of 10 give 5 * 12 / 10 = 6. A rate of 0 or less gives 0 rather
    // than a division by zero.
    d->SetValue("HelpQty", Variant(g->HelpRate > 0 ? d->Value("qty").AsDoubleDef(0) *
                                                         d->Value("GOODSRATE").AsDoubleDef(0) / g->HelpRate
                                                   : 0.0));
}

namespace {

// The serial window for the goods being put on a line; the processor names them.
void RunSerialWindow(TqxBillSequenceProcessor& p, const TqxGoodsInfo* goods, int64_t batchId) {
    // The processor only borrows the goods. Finally pairs the window with clearing CurrentGoods,
    // so the pointer does not stay behind once the caller's goods are gone.
    p.BatchId = batchId;
    p.CurrentGoods = goods;
    Finally([&p] { p.Execute(); }, [&p] { p.CurrentGoods = nullptr; });
}

}  // namespace

// Opens the serial window for a batch the caller names, unlike DoSequenceInput, which takes the
// batch from the goods. Without a sequence processor nothing happens.
void TqxBillActionHandler::OnDuplicatedSerialGoods(TqxGoodsInfo* AGoodsInfo, int64_t ABatchId) {
    if (TqxBillSequenceProcessor* p = GetSequenceProcessor()) RunSerialWindow(*p, AGoodsInfo, ABatchId);
}

// Null goods are accepted and open the window with batch 0.
void TqxBillActionHandler::DoSequenceInput(TqxGoodsInfo* AGoodsInfo) {
    if (TqxBillSequenceProcessor* p = GetSequenceProcessor())
        RunSerialWindow(*p, AGoodsInfo, AGoodsInfo ? AGoodsInfo->BatchId : 0);
}

// Puts the goods on the current line, and on further lines when several batches are chosen. It
// decides whether a batch is needed, gets it from PresetBatch or the batch window, and runs the
// same fill step for each line. Null goods are ignored.
void TqxBillActionHandler::AddDetailGoods(TqxGoodsInfo* g) {
    if (!g) return;
    data::DataTable* d = GetDetailDataSet();
    auto* validator = QueryInterface<IqxBillValidator>();
    auto* goods = QueryInterface<IqxBillGoods>();
    // A handler without a validator accepts all goods.
    auto check = [&] { return !validator || validator->CheckSelectedGoods(g); };
    // Fills one line, with a null batch for goods that need none. The order matters: batch values
    // go into the goods before the check and before DoAfterGoodsSelected, which both work from the
    // goods, and goods_Id is written at the end.
    auto fill = [&](const TqxGoodsBatchItem* batch) {
        if (batch) {
            g->BatchId = batch->BatchId;
            // The batch's cost is scaled to the chosen unit: a cost of 2.5 with a unit rate of 12
            // gives 30.
            g->StockPrice = batch->CostPrice.ToDouble() * g->UnitRate;
            g->StockQty = batch->Qty;
        }
        // Refused goods drop the line's pending changes and put it back in edit. Only this fill
        // step ends, so the remaining chosen batches are still tried.
        if (!check()) {
            if (d->InEdit()) d->Cancel();
            EditLine(d);
            return;
        }
        DoAfterGoodsSelected(g);
        EditLine(d);
        // Written after DoAfterGoodsSelected because that method fills area and factory from the
        // goods, and the batch's own values must replace them. CostEcc 2 is left out since its
        // batch fields were just emptied. A batch without a making date writes null.
        if (batch && g->CostEcc != 2)
            TqxBillDataObject::SetDataSetValuesBatch(
                d, {Variant("batch_id"), Variant(batch->BatchId), Variant("BATCH_CODE"), Variant(batch->BatchCode),
                    Variant("AREA"), Variant(batch->Area), Variant("FactoryId"), Variant(batch->FactoryId),
                    Variant("MADE_DATE"), batch->MadeDate.value > 0 ? Variant(batch->MadeDate) : Variant::Null()});
        // The goods list learns of the goods before goods_Id is set, so whatever looks the id up
        // afterwards can find them there.
        if (goods) goods->AddGoods(g);
        EditLine(d);
        d->SetValue("goods_Id", Variant(g->id));
    };
    // A batch goods names its batch where it leaves, is moved or revalued, or is ordered to be
    // sold; a count names the batch of every goods kept in layers.
    const billtypes::TqxBillTypeTraits& t = config_->Traits();
    // Examples: CostEcc 3 on a line with INOUT -1 needs a batch; the same goods on an incoming
    // line of an ordinary purchase do not. On a bill that counts stock, every CostEcc but 2 needs
    // one, whatever the direction.
    const bool needBatch =
        (g->CostEcc == 3 && (d->Value("INOUT").AsInt64Def(0) == -1 || t.linesRule == "MOVE" ||
                             t.linesRule == "COSTCHANGE" || (t.orderBill && t.IsSaleSide()))) ||
        (t.countsStock && g->CostEcc != 2);
    if (!needBatch) {
        fill(nullptr);
        return;
    }
    // A batch set beforehand is used as it is, and no window opens.
    if (PresetBatch) {
        fill(PresetBatch.get());
        return;
    }
    // A bill with two storehouses takes its batches from the source, where the goods leave; other
    // bills know only the destination.
    const bool source = config_->Traits().twoStores;
    auto sel = CreateGoodsBatchSelector(d->Value(source ? "SrcStorehouse_Id" : "DestStorehouse_Id").AsInt64Def(0), g,
                                        GetStockCheckDate(), true, 0, config_->Traits().SellsOutOfStock());
    sel->CanAddBatch = config_->Traits().countsStock;
    // RunBatchSelector, when set, stands in for the window. The line has not been touched yet, so
    // a cancel leaves it as it was.
    if (!(RunBatchSelector ? RunBatchSelector(*sel) : sel->Execute())) return;
    // The first batch goes on the current line and each further one on a new line: three chosen
    // batches give the current line and two more. An empty choice changes nothing.
    for (size_t i = 0; i < sel->BatchInfo.size(); ++i) {
        const TqxBatchChoice& b = sel->BatchInfo[i];
        TqxGoodsBatchItem item;
        item.BatchId = b.BatchId;
        item.BatchCode = b.BatchCode;
        item.Area = b.Area;
        item.FactoryId = b.FactoryId;
        item.MadeDate = b.MadeDate;
        item.CostEcc = b.CostEcc;
        item.CostPrice = Currency::FromDouble(b.CostPrice);
        item.Qty = b.Qty;
        if (i == 0) {
            EditLine(d);
        } else {
            // The filled line is posted before the next is appended. The new line gets its own id
            // before the fill step, because DoAfterGoodsSelected clears serial numbers by that id
            // and they must not be another line's.
            if (d->InEdit()) d->Post();
            d->Append();
            TqxBillDataObject::SetDataSetValuesBatch(d, {Variant("id_"), Variant(GetNewBillID()), Variant("goods_Id"),
                                                         Variant(g->id), Variant("basegoodsid"),
                                                         Variant(g->BaseGoodsId)});
        }
        fill(&item);
    }
}

// Changes the batch of the current line without refilling it: price and discount are not written
// here. It applies only to goods with CostEcc 3 that the goods list knows; otherwise it returns
// without a message.
void TqxBillActionHandler::ReSelectBatch() {
    data::DataTable* d = GetDetailDataSet();
    if (!d->Active() || d->IsEmpty()) return;
    if (!config_->IsGoodsBill && d->IsNull("BaseGoodsId")) return;
    if (d->Value("CostEcc").AsInt64Def(0) != 3) return;
    auto* goods = dynamic_cast<TqxBillGoodsList*>(goodsList_.get());
    TqxGoodsBaseInfo* cur = goods ? goods->CurGoodsInfo() : nullptr;
    if (!cur) return;
    // The selector works on a local goods object filled from the list's entry, not on the entry
    // itself.
    TqxGoodsInfo info;
    info.FromROTypes(*cur);
    const bool source = config_->Traits().twoStores;
    const int64_t current = d->Value("batch_id").AsInt64Def(0);
    auto sel = CreateGoodsBatchSelector(d->Value(source ? "SrcStorehouse_Id" : "DestStorehouse_Id").AsInt64Def(0),
                                        &info, GetStockCheckDate(), false, current, config_->Traits().SellsOutOfStock());
    if (!(RunBatchSelector ? RunBatchSelector(*sel) : sel->Execute()) || sel->BatchInfo.empty()) return;
    // One line holds one batch, so only the first choice counts.
    const TqxBatchChoice& b = sel->BatchInfo.front();
    EditLine(d);
    // Serial numbers were picked for the old batch. A different batch removes them and sets the
    // quantity to 0 for them to be entered again; choosing the same batch keeps both.
    if (b.BatchId != current && GetSequenceSupported() && cur->SequenceManage) {
        ClearSequenceCode(d->Value("id_"));
        d->SetValue("qty", Variant(0.0));
    }
    TqxBillDataObject::SetDataSetValuesBatch(
        d, {Variant("FactoryId"), Variant(b.FactoryId), Variant("AREA"), Variant(b.Area), Variant("batch_id"),
            Variant(b.BatchId), Variant("BATCH_CODE"), Variant(b.BatchCode), Variant("MADE_DATE"),
            b.MadeDate.value > 0 ? Variant(b.MadeDate) : Variant::Null()});
    // Cost and stock come straight from the chosen batch, with no further stock query. The
    // follow-up for a changed cost must run after costprice is set and before the line is posted.
    if (config_->RefreshCostPrice) {
        d->SetValue("costprice", Variant(b.CostPrice));
        d->SetValue("qty2", Variant(b.Qty));
        d->SetValue("HelpQty2", Variant(0.0));
        AfterRefreshGoodsCostPrice();
    }
    d->Post();
}

// The reload comes first, since the form's refresh is meant to show the goods just loaded.
void TqxBillActionHandler::FillDetailGoodsInfo(bool AReload) {
    if (AReload)
        if (auto* g = QueryInterface<IqxBillGoods>()) g->Load();
    if (IqxBillForm* f = GetFormIntf()) f->UpdateDetailInfo();
}

// Used while goods are being selected: the text and quantity were already worked out in the goods.
// The version without a parameter asks for them anew from the line's goods and quantity.
void TqxBillActionHandler::FillMultiInfo(TqxGoodsInfo* g) {
    if (!g) return;
    data::DataTable* d = GetDetailDataSet();
    EditLine(d);
    d->SetValue("MULTIUNITDESCRIPT", Variant(g->MULTIUNITDESCRIPT));
    d->SetValue("MULTIUNITQTY", Variant(g->MULTIUNITQTY));
}

// For a line that already has its goods. If the lookup gives nothing, the line keeps its former
// values and is not put into edit.
void TqxBillActionHandler::FillMultiInfo() {
    data::DataTable* d = GetDetailDataSet();
    if (!d->Active() || d->IsEmpty() || d->IsNull("goods_Id")) return;
    std::unique_ptr<TqxMultiUnitInfo> m =
        Support().GetMultiInfo(d->Value("goods_Id").AsInt64Def(0), d->Value("qty").AsDoubleDef(0));
    if (!m) return;
    EditLine(d);
    d->SetValue("MULTIUNITDESCRIPT", Variant(m->MultiUnitDescript));
    d->SetValue("MULTIUNITQTY", Variant(m->MultiUnitQty));
}

// With goods given, their retail price is taken; with null, the line's own price stays and only
// the sum is worked out again. Details without a RetailPrice field, and lines lacking base goods,
// quantity or rate, are left alone.
void TqxBillActionHandler::FillRetailInfo(TqxGoodsInfo* g) {
    data::DataTable* d = GetDetailDataSet();
    if (d->FindField("RetailPrice") < 0) return;
    if (d->IsNull("BaseGoodsId") || d->IsNull("Qty") || d->IsNull("GoodsRate")) return;
    double price = d->Value("RetailPrice").AsDoubleDef(0);
    if (g) price = g->RetailPrice;
    EditLine(d);
    d->SetValue("RetailPrice", Variant(price));
    // Multiplied as exact numbers and only then turned into currency, so that binary fractions do
    // not disturb the last digit: 19.99 times 3 gives 59.97.
    d->SetValue("RetailSum",
                Variant((Exact::FromDouble(price) * Exact::FromDouble(d->Value("Qty").AsDoubleDef(0))).ToCurrency()));
}

// Deletes the serial number rows of one detail line. The filter is switched off meanwhile, because
// it could hide rows of that line, and is put back as it was found.
void TqxBillActionHandler::ClearSequenceCode(const Variant& ALineId) {
    data::DataTable* s = dataObject_->GetSequenceDetailDataSet();
    if (!s || !s->Active()) return;
    const bool filtered = s->Filtered();
    s->SetFiltered(false);
    s->DisableControls();
    Finally(
        [&] {
            // After a delete the following row becomes the current one, so Next is called only for
            // rows that stay; calling it after a delete would skip a row.
            s->First();
            while (!s->Eof() && !s->IsEmpty()) {
                // Ids are compared as they are and also as integers, for the case that the two
                // sides hold different types. The defaults -1 and -2 differ so that two ids
                // without a number do not count as equal.
                if (s->Value("BillDetailId") == ALineId || s->Value("BillDetailId").AsInt64Def(-1) == ALineId.AsInt64Def(-2))
                    s->Delete();
                else
                    s->Next();
            }
        },
        [&] {
            s->EnableControls();
            s->SetFiltered(filtered);
        });
}

// Removes lines without goods. An open line is posted first, since moving through the table would
// disturb it. The cursor ends up past its old place, so callers that care remember the line's id
// and locate it again.
void TqxBillActionHandler::DeleteBlankRow() {
    data::DataTable* d = GetDetailDataSet();
    if (d->InEdit()) d->Post();
    d->First();
    while (!d->Eof() && !d->IsEmpty()) {
        if (d->IsNull("Goods_Id"))
            d->Delete();
        else
            d->Next();
    }
}

// Reads cost and stock again for the current line or for all lines. It throws on bills that are
// not goods bills and does nothing while SkipCostRefresh is set.
void TqxBillActionHandler::RefreshGoodsCostPrice(bool AAllLines) {
    if (!config_->IsGoodsBill) throw Exception("Assertion failed: 只有商品单据才能刷新成本价");
    if (SkipCostRefresh) return;
    data::DataTable* d = GetDetailDataSet();
    // Taken before blank lines are removed and the cursor moves. With no current line it stays
    // empty, and the search at the end is left out.
    const Variant remembered = d->Active() && !d->IsEmpty() ? d->Value("id_") : Variant();
    auto refreshLine = [&] {
        if (d->IsNull("Goods_Id")) return;
        // Goods with CostEcc 3 keep the cost of their batch. Where the clerk enters the cost, only
        // CostEcc 2 is updated: a line with CostEcc 1 gets a new cost on an ordinary bill but
        // keeps the entered one on a count. Stock figures are written either way.
        bool costUpdate = d->Value("CostEcc").AsInt64Def(0) != 3;
        // where its clerk enters the cost (a gain, a count) only an average cost is read again
        if (config_->Traits().ClerkEntersCost())
            costUpdate = d->Value("CostEcc").AsInt64Def(0) == 2;
        const bool source = config_->Traits().twoStores;
        auto info = Framework().GetBaseInfoInterface().GetGoodsStockInfo(
            d->Value("goods_Id").AsInt64Def(0), d->Value(source ? "SrcStorehouse_Id" : "DestStorehouse_Id").AsInt64Def(0),
            GetStockCheckDate(), d->Value("batch_id").AsInt64Def(0), d->Value("qty").AsDoubleDef(0));
        EditLine(d);
        if (info) {
            if (costUpdate) d->SetValue("costprice", Variant(info->CostPrice));
            d->SetValue("qty2", Variant(info->Qty));
            d->SetValue("HelpQty2", Variant(info->HelpQty));
        } else {
            // No stock record counts as cost 0 and stock 0, so figures of an earlier storehouse or
            // batch do not stay on the line.
            if (costUpdate) d->SetValue("costprice", Variant(int32_t(0)));
            d->SetValue("qty2", Variant(0.0));
        }
        // Runs while the line is still in edit, so what it changes is posted together with the
        // cost. The line is then opened again, which the loop over all lines undoes by posting
        // before it moves on.
        AfterRefreshGoodsCostPrice();
        d->Post();
        d->Edit();
    };
    if (!AAllLines) {
        if (d->Active() && !d->IsEmpty()) refreshLine();
        return;
    }
    d->DisableControls();
    Finally(
        [&] {
            // Blank lines go first. If nothing is left, the bar is not started, but the outer
            // clean-up still turns the controls back on.
            DeleteBlankRow();
            if (d->IsEmpty()) return;
            int count = 0;
            for (int i = 0; i < d->RecordCount(); ++i)
                if (!d->RowValues(i).at(static_cast<size_t>(d->FieldIndex("Goods_Id"))).IsEmptyOrNull()) ++count;
            TqxProgressBar& bar = PBar();
            bar.SetMax(count);
            bar.StartWithTitle(QString::fromUtf8("正在刷新成本价, 请稍候..."));
            Finally(
                [&] {
                    for (d->First(); !d->Eof(); d->Next()) {
                        refreshLine();
                        if (d->InEdit()) d->Post();
                        bar.StepIt();
                        // The loop holds the UI thread, so pending events are handled here to let
                        // the bar repaint between lines.
                        QApplication::processEvents();
                    }
                },
                [&] { bar.Stop(); });
        },
        [&] {
            d->EnableControls();
            if (remembered.AsInt64Def(0) > 0) d->Locate("id_", remembered);
        });
}

// Reads only the stock figures, for one storehouse given by the caller and by base goods id, and
// leaves the cost alone. Lines without base goods are skipped, and storehouse 0 skips them all. A
// missing stock record shows as 0.
void TqxBillActionHandler::RefreshStockQty(bool ACurrentOnly, int64_t AStoreHouseId) {
    if (!config_->IsGoodsBill) throw Exception("Assertion failed: 只有商品单据才能刷新库存");
    data::DataTable* d = GetDetailDataSet();
    if (!d->Active() || d->IsEmpty()) return;
    auto refreshLine = [&] {
        const int64_t base = d->Value("BaseGoodsId").AsInt64Def(0);
        if (base == 0 || AStoreHouseId == 0) return;
        auto info = Framework().GetBaseInfoInterface().GetGoodsStockInfo(base, AStoreHouseId, GetStockCheckDate(),
                                                                         d->Value("batch_id").AsInt64Def(0), 0);
        EditLine(d);
        d->SetValue("Qty2", Variant(info ? info->Qty : 0.0));
        d->SetValue("HelpQty2", Variant(info ? info->HelpQty : 0.0));
        d->Post();
    };
    if (ACurrentOnly) {
        refreshLine();
        return;
    }
    // Remembered before blank lines are removed, so the user returns to the same line if it still
    // exists.
    const Variant remembered = d->Value("Id_");
    d->DisableControls();
    Finally(
        [&] {
            DeleteBlankRow();
            for (d->First(); !d->Eof(); d->Next()) refreshLine();
        },
        [&] {
            d->EnableControls();
            if (remembered.AsInt64Def(0) > 0) d->Locate("Id_", remembered);
        });
}

// Prices the lines anew after a change of partner, once the user agrees. The partner is remembered
// at that point, so a further call for the same one rewrites nothing.
void TqxBillActionHandler::RefreshDetailPriceAndDiscount(int64_t APartnerId) {
    data::DataTable* d = GetDetailDataSet();
    if (!d->Active() || d->IsEmpty()) return;
    if (!TqxClientUtils::ChoiceYesNo("是否刷新明细中的价格和折扣信息？", "提示")) return;
    if (APartnerId == rememberedPartner_) return;
    rememberedPartner_ = APartnerId;
    // The remembered sale prices were gathered for the former partner and must go before the lines
    // are validated again.
    if (auto* g = dynamic_cast<TqxBillGoodsList*>(goodsList_.get())) g->ClearGoodsSaleInfo();
    const Variant remembered = d->Value("id_");
    auto* validator = QueryInterface<IqxBillValidator>();
    d->DisableControls();
    TqxProgressBar& bar = PBar();
    Finally(
        [&] {
            if (d->InEdit()) d->Post();
            bar.SetMax(d->RecordCount());
            bar.StartWithTitle(QString::fromUtf8("正在刷新价格和折扣信息..."));
            for (d->First(); !d->Eof(); d->Next()) {
                const int64_t goods = d->Value("Goods_Id").AsInt64Def(0);
                // Price and discount are not worked out here: the validator takes the line's goods
                // as if newly entered. Lines without goods keep their values but still move the
                // bar.
                if (goods > 0 && validator) {
                    validator->ValidateDetailGoods(goods);
                    if (d->InEdit()) d->Post();
                }
                bar.StepIt();
            }
        },
        [&] {
            bar.Stop();
            d->EnableControls();
            d->Locate("id_", remembered);
            if (IqxBillForm* f = GetFormIntf()) f->UpdateDetailInfo();
        });
}

// Carries a changed storehouse into the detail lines. Calls while the bill is loading are ignored,
// as is a storehouse already remembered for that side.
void TqxBillActionHandler::RefreshDetailStoreHouse(const std::string& AFieldName, int64_t AStoreHouseId) {
    if (loading_) return;
    const std::string field = AFieldName.empty() ? "DestStoreHouse_id" : AFieldName;
    // Source and destination are remembered apart, so a change of one does not hide a change of
    // the other.
    const bool dest = text::SameText(field, "DestStoreHouse_id");
    int64_t& remembered = dest ? rememberedDestStore_ : rememberedSrcStore_;
    if (AStoreHouseId == remembered) return;
    data::DataTable* d = GetDetailDataSet();
    if (d->Active() && !d->IsEmpty()) {
        IqxBillForm* f = GetFormIntf();
        const int col = f ? f->GetGridColumnByName("cvBilldetailDestStoreHouse") : -1;
        const bool shown = f && col >= 0 && f->GetDetailView() && !f->GetDetailView()->isColumnHidden(col);
        // The question appears only if the form shows the storehouse column. Where it is hidden
        // the user could not tell the lines apart, so they are changed without asking.
        if (!shown || TqxClientUtils::AskWithCancel("是否批量修改单据明细中的仓库？")) {
            const Variant line = d->Value("Id_");
            d->DisableControls();
            Finally(
                [&] {
                    if (d->InEdit()) d->Post();
                    for (d->First(); !d->Eof(); d->Next()) {
                        d->Edit();
                        d->SetValue(field, Variant(AStoreHouseId));
                        d->Post();
                    }
                    // Remembered only after the last line is written. If the user declines, the
                    // same storehouse is offered again on the next call.
                    remembered = AStoreHouseId;
                },
                [&] {
                    d->Locate("Id_", line);
                    d->EnableControls();
                    if (IqxBillForm* form = GetFormIntf()) form->UpdateDetailInfo();
                });
            d->Edit();
        }
    }
    if (config_->RefreshCostPrice && AFieldName != "DestStoreHouse_Id") RefreshGoodsCostPrice(true);
}

void TqxBillActionHandler::GetCostPermitFields(std::vector<std::string>& AList) {
    // Cleared first, so a missing form or a grid with another kind of model yields an empty list
    // instead of old names.
    AList.clear();
    // What the detail grid masks, asked of its model.
    IqxBillForm* f = GetFormIntf();
    QTableView* view = f ? f->GetDetailView() : nullptr;
    if (auto* m = view ? dynamic_cast<ui::DBGridModel*>(view->model()) : nullptr) AList = m->MaskedFields();
}

void TqxBillActionHandler::ShowHistoryPrice() {
    data::DataTable* d = GetDetailDataSet();
    TqxParams p;
    // Without a current line the goods parameter is null; the partner comes from the bill header.
    p.AddParam("p1", d->Active() && !d->IsEmpty() ? d->Value("Goods_Id") : Variant::Null());
    p.AddParam("p2", GetBillDataSet()->Value("Partner_Id"));
    // The trade bills and orders of each side.
    const billtypes::TqxBillTypeTraits& t = config_->Traits();
    // Orders count by their side alone, other bills by their report group as well. A bill matching
    // neither branch opens no query.
    if (t.IsPurchaseSide() && (t.orderBill || t.reportGroup == "PURCHASE"))
        ActionController().ExecuteWithParams("采购历史价格查询", p);
    else if (t.IsSaleSide() && (t.orderBill || t.reportGroup == "SALE"))
        ActionController().ExecuteWithParams("销售历史价格查询", p);
}

// ---- printing and styles

void TqxBillActionHandler::Print() {
    // An empty detail is refused unless the configuration allows it, and unsaved changes are
    // refused next; only then does the printer start.
    if (!config_->AllowEmptyDetail && (!GetDetailDataSet()->Active() || GetDetailDataSet()->IsEmpty())) {
        TqxClientUtils::ShowTip("没有明细数据，不能打印预览！");
        return;
    }
    if (Modified()) {
        TqxClientUtils::ShowTip("请先保存数据再打印！");
        return;
    }
    DoPrint(false);
}

// Holds to the same two conditions as Print, in the same order.
void TqxBillActionHandler::PrintPreview() {
    if (!config_->AllowEmptyDetail && (!GetDetailDataSet()->Active() || GetDetailDataSet()->IsEmpty())) {
        TqxClientUtils::ShowTip("没有明细数据，不能打印预览！");
        return;
    }
    if (Modified()) {
        TqxClientUtils::ShowTip("请先保存数据再打印！");
        return;
    }
    DoPrint(true);
}

void TqxBillActionHandler::DoPrint(bool APreview) {
    // A printer helper that is absent or of another type ends in a tip.
    auto* printer = dynamic_cast<TqxBillPrinter*>(printer_.get());
    if (!printer) {
        TqxClientUtils::ShowTip("打印功能没有载入！");
        return;
    }
    if (APreview)
        printer->PrintPreview();
    else
        printer->Print();
}

void TqxBillActionHandler::ShowPrintHistory() {
    TfmPrintHistory d(this, GetActionForm());
    d.setWindowTitle(QString::fromUtf8("打印历史"));
    d.LoadPrintHistory(BillId);
    RunModal(d);
}

void TqxBillActionHandler::InitFieldAlias(TqxBillFieldAliases* AAliases) { DoInitFieldAlias(AAliases); }

void TqxBillActionHandler::DoInitFieldAlias(TqxBillFieldAliases* AAliases) {
    auto* printer = dynamic_cast<TqxBillPrinter*>(printer_.get());
    if (!printer || !AAliases) return;
    // The printer's aliases are filtered before they are read. The target list is cleared only
    // once a printer is known, so without one it keeps its content. Pairs lacking a field or a
    // caption are left out.
    printer->FilterAlias();
    AAliases->Clear();
    for (const auto& [f, c] : printer->ServerBillAliases())
        if (!f.empty() && !c.empty()) AAliases->SetBillAlias(f, c);
    for (const auto& [f, c] : printer->ServerDetailAliases())
        if (!f.empty() && !c.empty()) AAliases->SetDetailAlias(f, c);
}

void TqxBillActionHandler::RefreshPrintCount() {
    IqxClientBillPrint* print = Framework().GetBillPrintInterface();
    IqxBillForm* f = GetFormIntf();
    if (!print || !f) return;
    std::unique_ptr<TqxBillPrintedInfo> info = print->GetBillPrintedInfo(BillId);
    // A bill without print information shows 0, and a form without this label is left as it is.
    if (auto* label = qobject_cast<QLabel*>(f->GetFormControl("lcBillPrintCount")))
        label->setText(QString::number(info ? info->PrintCount : 0));
}

// Builds the style lists anew on every call, since they depend on the current user's right to see
// costs and on serial number support. The inherited step and the data set status come first.
void TqxBillActionHandler::InitControlsEditingStyle() {
    TqxFormAction::InitControlsEditingStyle();
    SetDataSetStatus();
    ColumnStyles.clear();
    const bool viewCost = UserPermit().GetViewCost();
    auto set = [&](std::initializer_list<const char*> names, const char* style) {
        for (const char* n : names) ColumnStyles.emplace_back(n, style);
    };
    // With serial number support the quantity column gets no style here.
    if (!GetSequenceSupported()) set({"cvBillDetailQTY"}, "Calc");
    set({"cvBillDetailCOSTPRICE", "cvBillDetailCOSTPRICE2", "cvBillDetailCOSTPRICE3"},
        CostStyle(viewCost, "StyleCostPrice").c_str());
    set({"cvBillDetailPRICE", "cvBillDetailPRICE2", "cvBillDetailRetailPrice", "cvBillDetailDiscPrice",
         "cvBillDetailTaxPrice"},
        "StylePrice");
    set({"cvBillDetailRetailSum", "cvBillDetailTax", "cvBillDetailDetailSum", "cvBillDetailTOTALMONEY",
         "cvBillDetailTOTALMONEY2", "cvBillDetailTOTALMONEY3"},
        "StyleMoney");
    set({"cvBillDetailQTY2", "cvBillDetailQTY3", "cvBillDetailStockQty"}, "StyleQty");
    set({"cvBillDetailDiscRate", "cvBillDetailTAXRATE"}, "StyleRate");
    set({"cvBillDetailHelpQty"}, "Calc");
    // Columns the form lacks are skipped.
    if (IqxBillForm* f = GetFormIntf())
        std::erase_if(ColumnStyles, [f](auto& e) { return f->GetGridColumnByName(e.first) < 0; });
    HeaderStyles = {{"edGiveUpMoney", "StyleMoney"}, {"edTotalOtherFee", "StyleMoney"}, {"edDiscRate", "StyleRate"}};
    // An open window shows its lines in the styles of now (another user's rights after a login).
    if (IqxBillForm* f = GetFormIntf()) f->UpdateDetailInfo();
}

}  // namespace qx
