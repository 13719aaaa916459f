// The bill handler's reference copying: a bill filled from a chosen reference bill.
#include "qxBillAction.h"
#include "qxBillEditor.h"
#include "qxBillSequenceSupport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFinally.h"
#include "qxFramework.h"
#include "qxProgressBar.h"
#include "qxRefBillClasses.h"
#include "qxText.h"

namespace qx {

namespace {

// Skips fields the table does not have, so the same copy code serves bills with different columns.
void SetIf(data::DataTable& t, const char* field, const Variant& v) {
    if (t.FindField(field) >= 0) t.SetValue(field, v);
}

void EditIfBrowse(data::DataTable& t) {
    if (!t.InEdit()) t.Edit();
}

// Edit, post, edit: the post gives a new line its id.
void PostForId(data::DataTable& t) {
    if (!t.IsNull("Id_")) return;
    EditIfBrowse(t);
    t.Post();
    t.Edit();
}

}  // namespace

// Null when the bill does not support serial numbers or holds another kind of helper, so callers
// must test the result.
TqxBillSequenceProcessor* TqxBillActionHandler::GetSequenceProcessor() const {
    return GetSequenceSupported() ? dynamic_cast<TqxBillSequenceProcessor*>(sequence_.get()) : nullptr;
}

// Returns false when the user declines the warning or no reference is chosen, and nothing in the
// bill has been changed by then. After that it replaces the head fields, removes payments, lines
// and serial numbers, appends the reference's lines, and finally works out the head total and
// refreshes the goods information. An exception in the middle leaves the bill partly filled, but
// the controls, the progress bar and the price lock are still released.
bool TqxBillActionHandler::RefBill(const std::string& ACode) {
    if (text::Trim(ACode).empty()) throw Exception("此单据不能调用其它单据！");
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    // Only lines that hold something are covered: the empty line started for typing is none.
    bool held = false;
    for (int r = 0; detail->Active() && r < detail->RecordCount() && !held; ++r)
        held = !config_->IsGoodsBill || TqxBillEditor::LineHasGoods(*detail, r);
    if (held && !TqxClientUtils::AskWithCancel("调用单据将会覆盖所录入的明细，是否继续？")) return false;
    // Under the lock, writing quantity, rates and prices starts no price rule, so the reference's
    // figures are kept. The total rule still works, and DoRefCopyDetailPrices relies on that. For
    // the price reference types the lock stays off and the rules calculate as usual.
    auto* recalc = QueryInterface<IqxBillRecalc>();
    // Locked for the copy only: afterwards edits recalculate again.
    if (recalc) recalc->SetPricesLocked(!IsPriceRefBillType(ACode));
    // A destructor releases the lock, so the early return below and an abort release it too.
    struct Unlock {
        IqxBillRecalc* r;
        ~Unlock() {
            if (r) r->SetPricesLocked(false);
        }
    } unlock{recalc};
    TqxRefBillObject ref(ACode);
    if (bill->Active() && !bill->IsEmpty()) ref.CurrentPartnerId = bill->Value("PARTNER_ID").AsInt64Def(0);
    if (!Support().RefBill(ACode, &ref)) return false;
    auto& list = ref.GetDetailList();
    detail->DisableControls();
    TqxProgressBar& bar = PBar();
    Finally(
        [&] {
            DoBeforeFillBillData();
            bar.StartWithTitle(QString::fromUtf8("正在调用单据明细数据，请稍候..."));
            // One step for the head, then one for each reference line, skipped lines included.
            bar.SetMax(list.GetCount() + 1);
            // The list is filled again line by line, through AddGoods in DoRefCopyDetailFields.
            if (auto* goods = QueryInterface<IqxBillGoods>()) goods->Clear();
            bill->SetReadOnly(false);
            detail->SetReadOnly(false);
            EditIfBrowse(*bill);
            DoRefCopyBillFields(&ref, ACode);
            if (data::DataTable* pay = dataObject_->GetPaymentDataSet(); pay && pay->Active()) {
                pay->SetReadOnly(false);
                while (!pay->IsEmpty()) {
                    pay->First();
                    pay->Delete();
                }
            }
            DoAfterFillBillData();
            bar.StepIt();
            // A line still being typed is dropped first, so that the loop below meets only posted
            // rows.
            if (detail->InEdit()) detail->Cancel();
            while (!detail->IsEmpty()) {
                detail->First();
                detail->Delete();
            }
            if (TqxBillSequenceProcessor* p = GetSequenceProcessor()) {
                if (config_->SequenceSupportType == stOutPut || config_->SequenceSupportType == stDynamic)
                    p->ClearBillOutStockList();
                if (data::DataTable* s = p->GetSequenceDataSet()) {
                    s->SetReadOnly(false);
                    // The filter may still show the serial numbers of a single line. With it on,
                    // the loop would leave those of the other deleted lines behind.
                    s->SetFiltered(false);
                    while (!s->IsEmpty()) {
                        s->First();
                        s->Delete();
                    }
                }
            }
            detail->First();
            for (int i = 0; i < list.GetCount(); ++i) {
                // A line other bills took over whole has nothing left to take.
                if (config_->IsGoodsBill && list.GetObject(i)->TakenOverQty() != 0) {
                    DoRefCopyDetailFields(list.GetObject(i), ACode);
                    // DoRefCopyDetailFields leaves its line in edit mode, so it is posted before
                    // the next one is appended.
                    if (detail->InEdit()) detail->Post();
                }
                bar.StepIt();
            }
            // The head carries the money of the lines taken, less the whole-bill allowance, as
            // saving books it: a bill taking part of its reference's lines is not worth all of it.
            if (config_->IsGoodsBill && bill->FindField("TOTALMONEY") >= 0 && detail->FindField("TOTALMONEY") >= 0) {
                // Replaces the total that DoRefCopyBillFields took from the reference. Two lines
                // of 100 and 50 with an allowance of 5 give 145; a missing or null allowance
                // counts as 0.
                const Currency lines = TqxClientDBUtils::SumMoney(*detail, "TOTALMONEY");
                const Variant given = bill->FindField("GIVEUPMONEY") >= 0 ? bill->Value("GIVEUPMONEY") : Variant();
                const Currency allowance = given.IsEmptyOrNull() ? Currency() : given.AsCurrency();
                EditIfBrowse(*bill);
                bill->SetValue("TOTALMONEY", Variant(lines - allowance));
            }
            FillDetailGoodsInfo(false);
            if (config_->ShowStock)
                RefreshStockQty(false, GetBillDataSet()->Value("DestStorehouse_Id").AsInt64Def(0));
        },
        [&] {
            // Runs after a failure as well, so the grid is not left with its controls disabled and
            // the form is told in either case.
            detail->EnableControls();
            bar.Stop();
            if (IqxBillForm* f = GetFormIntf()) f->AfterFillBillData();
        });
    return true;
}

// Fills the head before any line is copied. Its total is provisional for goods bills, where
// RefBill replaces it with the sum of the lines taken.
void TqxBillActionHandler::DoRefCopyBillFields(TqxRefBillObject* ARefBill, const std::string&) {
    data::DataTable& b = *GetBillDataSet();
    const TqxRefBillDataObject& r = ARefBill->GetBillObject();
    EditIfBrowse(b);
    // A reference marked as completed leaves no link in the head, though its other values are
    // still copied.
    if (!r.RefCompleted) SetIf(b, "refbill_Id", Variant(r.BillId));
    SetIf(b, "partner_id", Variant(r.PartnerId));
    SetIf(b, "discrate", Variant(r.DiscRate));
    SetIf(b, "totalmoney", Variant(r.TotalMoney));
    SetIf(b, "curmoney", Variant(Currency()));
    SetIf(b, "giveupmoney", Variant(r.GiveupMoney));
    SetIf(b, "MaterialFlowMoney", Variant(r.MaterialFlowMoney));
    if (b.FindField("materialflowcompany_id") >= 0 && b.Value("materialflowcompany_id").AsInt64Def(0) > 0)
        b.SetValue("materialflowcompany_id", Variant(r.MaterialFlowCompanyId));
    DoRefCopyBillStorehouse(&ARefBill->GetBillObject());
    // A storehouse id of 0 stands for none and is stored as null.
    if (b.FindField("DestStorehouse_Id") >= 0 && b.Value("DestStorehouse_Id").AsInt64Def(0) == 0)
        b.SetValue("DESTSTOREHOUSE_ID", Variant::Null());
    SetIf(b, "remark", Variant(r.Remark));
}

// A reference without a storehouse leaves the bill's own in place.
void TqxBillActionHandler::DoRefCopyBillStorehouse(TqxRefBillDataObject* ARefBill) {
    if (ARefBill->DestStorehouseId > 0) SetIf(*GetBillDataSet(), "DestStorehouse_Id", Variant(ARefBill->DestStorehouseId));
}

// Appends one line, copies the descriptive fields, then the prices and the storehouse, and makes
// sure the line has an id before its serial numbers are attached. The line is left in edit mode
// for RefBill to post. Goods that AddGoods cannot supply leave the input code empty, but the line
// is still added.
void TqxBillActionHandler::DoRefCopyDetailFields(TqxRefBillDetailDataObject* line, const std::string& ACode) {
    data::DataTable& d = *GetDetailDataSet();
    std::string goodsCode;
    if (auto* goods = QueryInterface<IqxBillGoods>())
        if (TqxGoodsBaseInfo* g = goods->AddGoods(line->GoodsId)) goodsCode = g->code;
    d.DisableControls();
    Finally(
        [&] {
            d.Append();
            d.SetValue("GOODS_ID", Variant(line->GoodsId));
            // Posted with nothing but the goods set, so the fields written below go into a row
            // that already exists and are not overwritten by what this post may fill in.
            d.Post();
            d.Edit();
            try {
                d.SetValue("PRICE", Variant(line->Price));
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception&) {
            }
            SetIf(d, "GoodsInput", Variant(goodsCode));
            SetIf(d, "RefBill_Id", Variant(line->Owner->GetRefBillId()));
            SetIf(d, "RefBillDetail_Id", Variant(line->Id));
            SetIf(d, "BASEGOODSID", Variant(line->BaseGoodsId));
            SetIf(d, "GoodsRate", Variant(line->GoodsRate));
            SetIf(d, "MultiUnitDescript", Variant(line->MultiUnitDescript));
            SetIf(d, "MultiUnitQty", Variant(line->MultiUnitQty));
            SetIf(d, "IsPromotionPrice", line->IsPromotionPrice);
            SetIf(d, "IsPromotionDiscount", line->IsPromotionDiscount);
            SetIf(d, "Remark", Variant(line->Remark));
            SetIf(d, "Remark1", Variant(line->Remark1));
            SetIf(d, "Remark2", Variant(line->Remark2));
            SetIf(d, "Remark3", Variant(line->Remark3));
            SetIf(d, "Remark4", Variant(line->Remark4));
            SetIf(d, "CostEcc", Variant(line->CostEcc));
            SetIf(d, "FACTORYID", Variant(line->FactoryId));
            SetIf(d, "Area", Variant(line->Area));
            SetIf(d, "Batch_Code", Variant(line->BatchCode));
            // Ids and dates that are not positive mean no value and are stored as null.
            SetIf(d, "Batch_Id", line->BatchId > 0 ? Variant(line->BatchId) : Variant::Null());
            SetIf(d, "Made_Date", line->MadeDate.value > 0 ? Variant(line->MadeDate) : Variant::Null());
            PostForId(d);
            DoRefCopyDetailPrices(line, ACode);
            DoRefCopyDetailStorehouse(line);
            PostForId(d);
            auto* recalc = QueryInterface<IqxBillRecalc>();
            // Fills a missing total or tax with 0 while the rules are suspended. Otherwise a total
            // of 0 would run TotalMoneyChanged, which sets the discounted price to 0, or stops the
            // copy with its tip when the quantity is 0.
            for (const char* f : {"TotalMoney", "Tax"}) {
                if (d.FindField(f) < 0 || !d.IsNull(f)) continue;
                const bool was = recalc && recalc->GetSuspended();
                if (recalc) recalc->SetSuspended(true);
                Finally(
                    [&] {
                        EditIfBrowse(d);
                        d.SetValue(f, Variant(Currency()));
                        d.Post();
                        d.Edit();
                    },
                    [&] {
                        // Puts back the earlier state instead of false, since a caller may have
                        // suspended the rules itself.
                        if (recalc) recalc->SetSuspended(was);
                    });
            }
            // Used when the posts above gave no id. The serial numbers are tied to the line by
            // this value, so the copy does not go on without one.
            while (d.IsNull("Id_")) {
                EditIfBrowse(d);
                d.SetValue("Id_", Variant(Framework().GetId()));
                d.Post();
                d.Edit();
            }
        },
        [&] { d.EnableControls(); });
    if (TqxBillSequenceProcessor* p = GetSequenceProcessor()) {
        const int64_t newLine = d.Value("Id_").AsInt64Def(0);
        // Recorded so that FillStocksDataSet already knows the line and its storehouse when
        // numbers are next picked.
        if (config_->SequenceSupportType == stOutPut || config_->SequenceSupportType == stDynamic)
            p->AddOutStockList(line->DestStorehouseId > 0 ? line->DestStorehouseId : 0, newLine);
        DoRefCopySequenceDetail(line->Id, newLine);
    }
}

// The order of writing matters: quantity and rates go in before the total, because the total rule
// divides by the quantity and uses the tax rate. Values of 0 or less are mostly skipped, which
// leaves the field as it was.
void TqxBillActionHandler::DoRefCopyDetailPrices(TqxRefBillDetailDataObject* line, const std::string& ACode) {
    data::DataTable& d = *GetDetailDataSet();
    EditIfBrowse(d);
    SetIf(d, "costprice", Variant(line->CostPrice));
    const double qty = line->TakenOverQty();
    d.SetValue("qty", Variant(qty));
    // A tax rate of 0 is a real rate and is copied; only a negative one is skipped.
    if (line->TaxRate >= 0) SetIf(d, "taxrate", Variant(line->TaxRate));
    if (line->DiscRate > 0) SetIf(d, "discrate", Variant(line->DiscRate));
    if (line->TaxPrice.raw > 0) SetIf(d, "TAXPRICE", Variant(line->TaxPrice));
    if (line->Price2.raw > 0) SetIf(d, "price2", Variant(line->Price2));
    if (line->TotalMoney2.raw > 0) SetIf(d, "totalmoney2", Variant(line->TotalMoney2));
    if (line->RetailPrice > 0) SetIf(d, "RetailPrice", Variant(line->RetailPrice));
    if (line->RetailSum > 0) SetIf(d, "RetailSum", Variant(line->RetailSum));
    if (!IsPriceRefBillType(ACode)) {
        // With Qty2 at 0 and a price, the reference's total is taken unchanged, so no rounding
        // creeps in. A line without a price gets price 0 and no total. Otherwise the total is
        // worked out for the quantity taken: 4 pieces at a tax-inclusive price of 11.3 make 45.2.
        if (line->Qty2 == 0 && line->Price.raw != 0)
            d.SetValue("TotalMoney", Variant(line->TotalMoney));
        else if (line->Price.raw == 0)
            d.SetValue("Price", Variant(Currency()));
        else
            // Exact currency: the taken-over quantity times the tax-inclusive price.
            d.SetValue("TotalMoney", Variant(line->TaxPrice.MulRound(qty)));
    }
    if (line->DestStorehouseId >= 0) {
        EditIfBrowse(d);
        d.SetValue("DESTSTOREHOUSE_ID", Variant(line->DestStorehouseId));
    }
}

// Runs after the prices and has the last word on the storehouse. A line with storehouse 0 under a
// head with 7 is first given 0 there and then 7 here; if neither has one, the field stays as it
// is.
void TqxBillActionHandler::DoRefCopyDetailStorehouse(TqxRefBillDetailDataObject* line) {
    const int64_t store =
        line->DestStorehouseId > 0 ? line->DestStorehouseId : line->Owner->GetBillObject().DestStorehouseId;
    if (store > 0) {
        EditIfBrowse(*GetDetailDataSet());
        GetDetailDataSet()->SetValue("DESTSTOREHOUSE_ID", Variant(store));
    }
}

// Copies the serial numbers of the reference line to the new line. Bills without a serial table
// and an empty answer are left alone.
void TqxBillActionHandler::DoRefCopySequenceDetail(int64_t ARefLineId, int64_t ANewLineId) {
    TqxBillSequenceProcessor* p = GetSequenceProcessor();
    data::DataTable* s = p ? p->GetSequenceDataSet() : nullptr;
    if (!s) return;
    // The server's named query; the id is bound there.
    const Bytes answer =
        Framework().GetFrameworkService().GetDataSet(Variant("SerialsOfLine(" + std::to_string(ARefLineId) + ")"));
    if (answer.empty()) return;
    data::DataStreamReader reader(answer);
    auto names = reader.TableNames();
    if (names.empty()) return;
    auto rows = reader.ReadTable(names.front());
    const data::DataTable::Event rule = s->BeforePost;
    // The table's own posting rule is taken off while whole rows are copied, and put back even if
    // a post fails.
    s->BeforePost = nullptr;
    Finally(
        [&] {
            const TDateTime now = ClientNow();
            for (int i = 0; i < rows->RecordCount(); ++i) {
                const auto& v = rows->RowValues(i);
                s->Append();
                // By name: the answer's columns need not be in the table's order.
                for (size_t k = 0; k < rows->Fields().size(); ++k)
                    if (s->FindField(rows->Fields()[k].name) >= 0) s->SetValue(rows->Fields()[k].name, v[k]);
                // Must follow the copy by name, which brings along the source row's id, dates and
                // links. Overwriting them makes the row a new one that belongs to this bill and
                // line.
                s->SetValue("Id_", Variant(Framework().GetId()));
                s->SetValue("cd_", Variant(now));
                s->SetValue("md_", Variant(now));
                s->SetValue("BillId", Variant(BillId));
                s->SetValue("BillDetailId", Variant(ANewLineId));
                s->Post();
            }
        },
        [&] { s->BeforePost = rule; });
}

}  // namespace qx
