/*
 * Checks a bill before saving, merges repeated goods lines and refreshes a line's goods data.
 * CheckBill goes from header to lines to bill-wide totals and stops at the first refusal, with the
 * detail cursor still on the refused line. Choosing goods goes through CheckSelectedGoods, which
 * hands over to CheckDuplicatedLine where a bill may not repeat goods. The methods share the
 * detail table's cursor and edit state, so a caller must expect pending edits to be posted and the
 * current line to change.
 */
#include "qxBillValidator.h"

#include "qxBillSequenceSupport.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QTableView>

#include "qxBillAction.h"
#include "qxBillRules.h"
#include "qxBillConfig.h"
#include "qxBillGoodsList.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"

namespace qx {

namespace {

std::string DateText(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

}  // namespace

TqxBillValidator::TqxBillValidator(TqxBillActionHandler* AHandler) : TqxBillHelperObject(AHandler) {}
TqxBillValidator::~TqxBillValidator() = default;

std::string TqxBillValidator::ControlCaption(const std::string& AControl, const std::string& ADef) const {
    return GetBillConfig()->Caption(AControl, ADef);
}

std::string TqxBillValidator::ColumnCaption(const std::string& AField, const std::string& ADef) const {
    return GetBillConfig()->Caption(AField, ADef);
}

// Falls back to an empty name when the handler offers no goods interface or the cache lacks the
// goods; a null goods_Id is looked up as 0.
std::string TqxBillValidator::LineGoodsName() {
    data::DataTable* d = GetDetailDataSet();
    if (auto* g = Handler()->QueryInterface<IqxBillGoods>())
        if (TqxGoodsBaseInfo* info = g->FindGoods(d->Value("goods_Id").AsInt64Def(0))) return info->name;
    return {};
}

void TqxBillValidator::FocusControl(const std::string& AControl) {
    if (IqxBillForm* f = GetFormIntf()) f->SetControlFocus(AControl);
}

// Uses the table's record number as the grid row, so the grid's model must list the rows in table
// order. A negative record number is raised to row 0, and an unknown column leaves the focus
// alone.
void TqxBillValidator::FocusColumnByName(const std::string& AColumnName) {
    IqxBillForm* f = GetFormIntf();
    QTableView* v = f ? f->GetBillGrid() : nullptr;
    const int c = f ? f->GetGridColumnByName(AColumnName) : -1;
    if (!v || !v->model() || c < 0) return;
    v->setFocus();
    v->setCurrentIndex(v->model()->index(std::max(0, GetDetailDataSet()->RecNo()), c));
}

bool TqxBillValidator::CheckBill() {
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    TqxBillConfiguration* c = GetBillConfig();
    // Pending header edits are posted first, so the checks below read what the user last entered.
    if (bill->InEdit()) bill->Post();
    if (bill->IsNull("BillMaker_id")) {
        TqxClientUtils::ShowTip("请选择制单人！");
        FocusControl("edBillMaker");
        return false;
    }
    if (bill->IsNull("Operator_id")) {
        TqxClientUtils::ShowTip(std::string("请选择") + ControlCaption("edOperator", "经手人") + "！");
        FocusControl("edOperator");
        return false;
    }
    const TDateTime begin = ClientConfig().PeromidBeginDate;
    // Opening stock is exempt from the period start, and a bill without a date is not compared at
    // all.
    if (!c->Traits().openingStock && !bill->IsNull("BillDate") &&
        bill->Value("BillDate").AsDateTime() < begin) {
        TqxClientUtils::ShowTip(std::string("制单日期不能小于本期开始日期:\r\n“") + DateText(begin) + "”!");
        FocusControl("edBillDate");
        return false;
    }
    // Comparing the formatted days drops the time of day: a hope date at midnight passes against a
    // bill date at 15:30 of the same day. The year-month-day order makes text order equal date
    // order.
    if (c->CheckHopeDate && !bill->IsNull("HopeDate") && !bill->IsNull("BillDate") &&
        DateText(bill->Value("HopeDate").AsDateTime()) < DateText(bill->Value("BillDate").AsDateTime())) {
        // Named as the header names the field; an order keeps the item's own caption.
        TqxClientUtils::ShowTip(c->HopeDateSide() == -1 ? "收款日期不能小于制单日期" : "付款日期不能小于制单日期");
        FocusControl("edHopeDate");
        return false;
    }
    // Bills without goods end here; the line, serial and freight checks below apply to goods bills
    // only.
    if (!c->IsGoodsBill) return true;
    Currency freight;
    if (detail->InEdit()) detail->Post();
    detail->First();
    while (!detail->Eof() && !detail->IsEmpty()) {
        if (detail->IsNull("GOODS_ID")) {
            // A bill that needs lines refuses when its only row has no goods. With more rows, or
            // where an empty detail is allowed, the user may have the row deleted instead.
            if (!c->AllowEmptyDetail && detail->RecordCount() == 1) {
                TqxClientUtils::ShowTip("请选择商品!");
                FocusColumnByName("cvBillDetailGOODSCODE");
                return false;
            }
            if (!TqxClientUtils::AskWithCancel("单据明细中存在没有选择商品的行，是否删除此行信息？")) {
                FocusColumnByName("cvBillDetailGOODSCODE");
                return false;
            }
            detail->Delete();
            if (detail->IsEmpty()) {
                if (c->AllowEmptyDetail) break;
                return false;
            }
            // No Next() after a deletion: the loop tests again from the row the cursor now stands
            // on, which would otherwise be skipped unchecked.
            continue;
        }
        if (!billrules::QtyMayBeNonPositive(c->BillTypeCode) &&
            (detail->IsNull("QTY") || detail->Value("QTY").AsDouble() <= 0)) {
            TqxClientUtils::ShowTip(billrules::QtyNotPositiveText(ColumnCaption("qty", "数量")));
            FocusGrid();
            FocusField("QTY");
            return false;
        }
        // A null price counts as 0 and raises no question. Unlike the quantity check this one can
        // be overruled, and the line then goes on to the remaining checks.
        if (detail->FindField("PRICE") >= 0 && detail->Value("PRICE").AsDoubleDef(0) < 0 &&
            billrules::PriceBelowZeroIsDoubtful(c->BillTypeCode)) {
            FocusGrid();
            FocusField("PRICE");
            if (!TqxClientUtils::AskWithCancel(
                    billrules::NegativeValueQuestion(LineGoodsName(), ColumnCaption("PRICE", "单价"))))
                return false;
        }
        if (c->MultiStorehouse && !ValidatMultiStoreHouse()) return false;
        // A line sum that was never computed does not wipe the line's total.
        if (!detail->ReadOnly() && !c->KeepLineTotals && !detail->IsNull("DetailSum") &&
            !(detail->Value("TOTALMONEY") == detail->Value("DetailSum"))) {
            detail->Edit();
            detail->SetValue("TOTALMONEY", detail->Value("DetailSum"));
            detail->Post();
        }
        if (TqxBillSequenceProcessor* seq = Handler()->GetSequenceSupported() ? Handler()->GetSequenceProcessor() : nullptr) {
            try {
                seq->CheckSequenceBeforeSave();
            } catch (const EAbort&) {
                FocusGrid();
                FocusField("QTY");
                return false;
            }
        }
        // Adds up the freight shares for the header comparison after the loop; a null share adds
        // nothing.
        if (!detail->IsNull("totalmoney3")) freight += detail->Value("totalmoney3").AsCurrency();
        detail->Next();
    }
    // Runs once after the loop because the same serial number may sit on two different lines.
    if (TqxBillSequenceProcessor* seq = Handler()->GetSequenceSupported() ? Handler()->GetSequenceProcessor() : nullptr)
        if (seq->CheckDuplicated()) return false;
    if (c->ShowFreight && bill->FindField("TotalMoney1") >= 0) {
        const Currency header = bill->IsNull("TotalMoney1") ? Currency() : bill->Value("TotalMoney1").AsCurrency();
        // The shares must equal the header freight exactly: lines of 30 and 20 need a header of
        // 50. A null header counts as zero, so it passes only when the shares also come to zero.
        if (header != freight) {
            TqxClientUtils::ShowTip("运费分摊不正确，请检查!");
            return false;
        }
        if (freight > Currency() && bill->FindField("Vendor_Id") >= 0 && bill->IsNull("Vendor_Id")) {
            TqxClientUtils::ShowTip("请选择运输单位!");
            FocusControl("edOtherFeePartner");
            return false;
        }
    }
    return true;
}

bool TqxBillValidator::CheckToSave() {
    QObject* save = Handler()->FindFormAction("actSave");
    // Leaving is allowed without a question here, so false is left for a missing save action or
    // the cancel answer.
    if (!save) return false;
    // Nothing to save: a disabled command, or a bill that is not changed.
    if (!save->property("enabled").toBool() || GetBillStatus() != bsNormal || !Handler()->Modified()) return true;
    switch (TqxClientUtils::Choice("单据内容已经改变，是否保存？", "提示")) {
        case pdrCancel:
            return false;
        case pdrYes:
            GetBillIntf()->SaveBill();
            return true;
        default:
            return true;
    }
}

// CheckBill calls this for each line it reaches while MultiStorehouse is on. A null storehouse
// counts as 0 and is refused; the focus goes to the line's column if it is shown, otherwise to the
// header control.
bool TqxBillValidator::ValidatMultiStoreHouse() {
    if (GetDetailDataSet()->Value("DestStorehouse_Id").AsInt64Def(0) != 0) return true;
    TqxClientUtils::ShowTip(std::string("请选择") + ControlCaption("edStoreHouse", "仓库") + "！");
    if (IsFieldVisible("DestStoreHouse_Id")) {
        FocusGrid();
        FocusField("DestStoreHouse_Id");
    } else {
        FocusControl("edStoreHouse");
    }
    return false;
}

bool TqxBillValidator::CheckSelectedGoods(TqxGoodsInfo* AGoodsInfo) {
    TqxBillConfiguration* c = GetBillConfig();
    data::DataTable* detail = GetDetailDataSet();
    // The book stock is written before any duplicate check, so it is filled in even where repeated
    // goods are allowed and the method returns early.
    if (c->FillBookStock && AGoodsInfo) {
        if (!detail->InEdit()) detail->Edit();
        detail->SetValue("qty2", Variant(AGoodsInfo->StockQty));
        detail->SetValue("HelpQty2", Variant(AGoodsInfo->StockHelpQty));
    }
    if (c->GetCanMultiInfo()) return true;
    GoodsSelector().OnlyBaseGoods = false;
    if (!AGoodsInfo) Abort();
    return CheckDuplicatedLine(AGoodsInfo);
}

// Looks for another line with the same base goods, raises that line's quantity by 1 and deletes
// the new line. On a merge the cursor ends on the surviving line, in edit; without one it stays on
// the new line.
bool TqxBillValidator::CheckDuplicatedLine(TqxGoodsInfo* AGoodsInfo) {
    data::DataTable* d = GetDetailDataSet();
    if (d->InEdit()) d->Post();
    const Variant lineId = d->Value("id_");
    const int64_t inOut = d->Value("INOUT").AsInt64Def(0);
    // Controls stay disabled while the cursor jumps between lines; both the normal path and the
    // catch block enable them again, so a new exit in between must do so too.
    d->DisableControls();
    bool merged = false;
    try {
        int match = -1;
        const int current = d->RecNo();
        const int64_t base = AGoodsInfo ? AGoodsInfo->BaseGoodsId : 0;
        if (AGoodsInfo) {
            // Rows are read in place: the cursor stays on the new line unless a match is found.
            const int baseField = d->FieldIndex("BaseGoodsid");
            const int batchField = AGoodsInfo->BatchId > 0 ? d->FieldIndex("batch_Id") : -1;
            const int inOutField = d->FieldIndex("INOUT");
            const int count = d->RecordCount();
            for (int i = 0; i < count; ++i) {
                if (i == current) continue;
                const std::vector<Variant>& row = d->RowValues(i);
                if (row[baseField].AsInt64Def(0) != base) continue;
                // Goods with a batch match on the batch alone. Without one, the direction must
                // agree, and an INOUT of 1 is merged only when CostEcc is 2; otherwise the new
                // line stays separate.
                if (AGoodsInfo->BatchId > 0) {
                    if (row[batchField].AsInt64Def(0) == AGoodsInfo->BatchId) match = i;
                } else if (AGoodsInfo->CostEcc == 2 || inOut != 1) {
                    if (row[inOutField].AsInt64Def(0) == inOut) match = i;
                }
                if (match >= 0) break;
            }
        }
        if (match < 0) {
            if (d->RecNo() != current) d->Locate("id_", lineId);
        } else {
            d->MoveTo(match);
            // Both lines are found again by id because deleting a row shifts the positions after
            // it: with the new line at 1 and the match at 3, the match moves to 2.
            const Variant keep = d->Value("id_");
            if (!AGoodsInfo || AGoodsInfo->SequenceManage) {
                // The serial-number entry of the existing line comes with the serial-number processor.
                Handler()->OnDuplicatedSerialGoods(AGoodsInfo, d->Value("batch_id").AsInt64Def(0));
            } else {
                d->Edit();
                // Adds one unit, whatever the new line's own quantity: 3 becomes 4, and a null
                // quantity becomes 1.
                d->SetValue("Qty", Variant(d->Value("Qty").AsDoubleDef(0) + 1));
                d->Post();
            }
            if (d->Locate("id_", lineId)) d->Delete();
            d->Locate("id_", keep);
            d->Edit();
            merged = true;
        }
    } catch (...) {
        d->EnableControls();
        throw;
    }
    d->EnableControls();
    return !merged;
}

// Null counts as zero and 0.5 passes. With AAsk set the user's answer is the result; without it
// the value is refused.
bool TqxBillValidator::CheckZero(const std::string& AFieldName, bool AAsk) {
    data::DataTable* d = GetDetailDataSet();
    if (d->Value(AFieldName).AsDoubleDef(0) > 0) return true;
    FocusGrid();
    FocusField(AFieldName);
    const std::string name = LineGoodsName();
    const std::string caption = ColumnCaption(AFieldName, AFieldName);
    if (AAsk) return TqxClientUtils::AskWithCancel(billrules::ZeroValueQuestion(name, caption));
    TqxClientUtils::ShowTip(std::string("[") + name + "] 的" + caption + "必须“ > 0”!");
    return false;
}

void TqxBillValidator::ValidateDetailGoods(int64_t AGoodsId) {
    if (AGoodsId <= 0) throw Exception("没有选择商品!");
    TqxBillConfiguration* c = GetBillConfig();
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    // Purchases ask with 1, sales with -1 and other bills with 0; the price direction setting
    // overrides all three with -1.
    int32_t inOut = c->IsActionType(atPurchaseBill) ? 1 : (c->IsActionType(atSaleBill) ? -1 : 0);
    if (c->OutPriceDirection && c->NeedOtherPriceInfo) inOut = -1;
    std::unique_ptr<TqxGoodsArray> answer = Framework().GetBaseInfoInterface().GetGoodsInfoList(
        std::string("~").append(std::to_string(AGoodsId)).append("~"), bill->Value("Partner_Id").AsInt64Def(0),
        d->Value("DestStorehouse_id").AsInt64Def(0),
        bill->IsNull("BillDate") ? TDateTime() : bill->Value("BillDate").AsDateTime(), Handler()->GetStockCheckDate(),
        ClientConfig().ShopId, inOut, c->NeedRecentPrice, c->NeedTrackInfo, c->NeedOtherPriceInfo,
        c->NeedPromotionInfo, true, d->Value("Qty").AsDoubleDef(0));
    // An empty answer leaves the line as it was and skips the handler's follow-up.
    if (!answer || answer->GetCount() == 0) return;
    TqxGoodsInfo& g = answer->GetItem(0);
    // The batch comes from the line, so that the follow-up below works with the batch already
    // chosen there.
    g.BatchId = d->Value("batch_id").AsInt64Def(0);
    if (c->RefreshCostPrice) {
        if (!d->InEdit()) d->Edit();
        const double rate = d->Value("GOODSRATE").AsDoubleDef(0);
        // Converts the stock price to the line's unit: a StockPrice of 2.5 with UnitRate 12 and a
        // line rate of 6 gives 5. A null or zero rate gives a cost of 0 instead of a division by
        // zero.
        const double cost = rate != 0 ? TqxNumericUtiles::RoundEx(4, g.StockPrice * g.UnitRate / rate) : 0;
        d->SetValue("costprice", Variant(cost));
        // a move carries its goods at their cost; a count holds the book stock beside the counted
        d->SetValue("price", Variant(c->Traits().linesRule == "MOVE" ? cost : 0.0));
        if (c->Traits().countsStock) {
            d->SetValue("qty2", Variant(g.StockQty));
            // The difference is counted minus book: 8 counted against a stock of 10 gives -2.
            d->SetValue("qty3", Variant(d->Value("qty").AsDoubleDef(0) - g.StockQty));
        }
    }
    Handler()->DoAfterGoodsSelected(&g);
}

}  // namespace qx
