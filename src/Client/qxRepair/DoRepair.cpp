/*
 * Implements the repair bill, from its line columns and window to the rules for opening,
 * totalling, saving, checking and posting it. The handler's InitClasses plugs in the data object,
 * the validator and the poster, while the window and the handler work on the same bill and line
 * tables. REPAIRTYPE in the bill row ties them together: choosing type 1 empties the lines and
 * locks them, and SetDataSetStatus restores that lock for a loaded bill. The parts fee and the
 * total are written in BeforeSave, which also needs the warranty flag that OpenBill had the window
 * read.
 */
#include "DoRepair.h"

#include <QComboBox>
#include <QLineEdit>

#include "qxActionPermit.h"
#include "qxBillConfig.h"
#include "qxBillPrinter.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"

#include "RepairBillSupport.h"

namespace qx {

using namespace repairbill;

namespace {

// The position in this list is the grid column number by which the form's callbacks and the cell
// editors find a column, so the order must match on both sides.
std::vector<TqxRepairColumn> RepairColumns() {
    return Join(GoodsColumns(), {{"DESTSTOREHOUSE_ID", "出库仓库", "cvBillDetailDestStoreHouse", K::StoreHouse},
                                 {"NEWSEQUENCECODE", "序列号", "cvBillDetailSequenceCode", K::Text, {}, false, true},
                                 {"QTY", "数量", "cvBillDetailQTY", K::Number},
                                 {"PRICE", "单价", "cvBillDetailPRICE", K::Number},
                                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number, {}, true},
                                 {"TOTALMONEY", "小计", "cvBillDetailTOTALMONEY", K::Number, {}, true},
                                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number},
                                 {"REMARK", "备 注", "cvBillDetailRemark"}});
}

}  // namespace

TfmDoRepair::TfmDoRepair(TqxActionHandler* owner) : TfmRepairBillForm(owner, RepairColumns()) {
    setObjectName("fmDoRepair");
    AddHeaderEditor("edFee1", "TOTALMONEY1", "配件费用", true)->setToolTip(U("配件/商品列表的小计合计，保存时计算"));
    AddHeaderEditor("edFee2", "HANDLEFEE", "维修费用");
    // This call creates cbRepairType, so it has to run before the connect below.
    AddRepairGoodsPages();
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the box or putting it back does not enter RepairTypeChosen again.
    connect(cbRepairType, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { RunGuarded([this, i] { RepairTypeChosen(i); }); });
}

QWidget* TfmDoRepair::GetFocusControl() { return GetFormControl("edFee2"); }

void TfmDoRepair::SetActionObject(TqxActionHandler* handler) {
    TfmRepairBillForm::SetActionObject(handler);
    CaptionHeaderItem("edStoreHouse", "出库仓库");
    CaptionHeaderItem("edOperator", "维修员");
    CaptionHeaderItem("edTotalMoney", "费用总计");
    HideHeaderItem("edCurMoney");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edOperator",
                   "edStoreHouse", "edFee1", "edFee2", "edTotalMoney"});
}

// Both line buttons need a permit to create or edit, a bill of normal status and a writable line
// table. A bill of type 1 therefore has them off, because its lines are read-only.
void TfmDoRepair::UpdateActions() {
    TfmRepairBillForm::UpdateActions();
    TqxBillActionHandler* h = GetBillAction();
    if (!h) return;
    const bool may = (h->HasPermit(ptNew) || h->HasPermit(ptEdit)) && h->GetBillStatus() == bsNormal &&
                     cdsBillDetail.Active() && !cdsBillDetail.ReadOnly();
    actNewRecord->setEnabled(may);
    actDeleteRecord->setEnabled(may && !cdsBillDetail.IsEmpty());
}

void TfmDoRepair::AfterFillBillData() {
    TfmRepairBillForm::AfterFillBillData();
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    // Without a bill row, or with no stored type, the box falls back to entry 0.
    cbRepairType->setCurrentIndex(has ? static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0)) : 0);
    cbRepairType->setEnabled(has && !cdsBill.ReadOnly());
}

void TfmDoRepair::RepairTypeChosen(int type) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetLoading() || !cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
    const int previous = static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0));
    // Picking the current entry again ends here, before any question, deletion or posting.
    if (type == previous) return;
    if (type == 1) {
        // A line still being edited is posted first, so that the emptiness test and the deletion
        // meet a settled table.
        Post(cdsBillDetail);
        if (!cdsBillDetail.IsEmpty()) {
            if (!TqxClientUtils::AskWithCancel("选择【送修】将会清空单据明细，是否继续?")) {
                // REPAIRTYPE has not been written yet, so putting the box back is all that a
                // refusal has to undo.
                cbRepairType->setCurrentIndex(previous);
                return;
            }
            cdsBillDetail.SetReadOnly(false);
            // Each pass deletes the first remaining line, so three lines take three passes and no
            // row index goes stale.
            while (!cdsBillDetail.IsEmpty()) {
                cdsBillDetail.First();
                cdsBillDetail.Delete();
            }
        }
    }
    // The type goes into the bill before the lines are locked, because SetDataSetStatus derives
    // the same lock from this field.
    SetHeader(cdsBill, "REPAIRTYPE", Variant(int32_t(type)));
    Post(cdsBill);
    // Leaving type 1 unlocks the lines again; the lines deleted earlier do not come back.
    cdsBillDetail.SetReadOnly(type == 1);
    UpdateDetailInfo();
    UpdateActions();
}


void TqxDoRepairAction::RegisterSelf() {
    RegisterPluginBillAction(0x1E3E455E016A5078, "维修单", ActionClassOf<TqxDoRepairAction>(),
                             PluginFormClass<TfmDoRepair>(), atRepair, "DoRepair", 1);
}

void TqxDoRepairAction::InitConfig() {
    // The base runs first, so the settings below have the last word.
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->NeedOtherPriceInfo = c->CheckDiscountLimit = c->AutoRecalc = c->CheckMinPrice = c->WithPartnerInfo =
        c->AllowEmptyDetail = c->LockUnit = c->MultiStorehouse = true;
    if (SequenceModuleLoaded()) c->SequenceSupportType = static_cast<TqxSequenceSupportType>(2);
}

void TqxDoRepairAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    // Each factory replaces the one set by the base and makes a new object bound to the handler it
    // is given.
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillValidator>(h); };
    Classes.Poster = [](TqxBillActionHandler* h) { return std::make_unique<TqxDoRepairBillPoster>(h); };
}

bool TqxDoRepairAction::NewBill() {
    const bool r = TqxBillActionHandler::NewBill();
    // The new bill row may still be in edit after the base call; it is posted here, and the base's
    // answer is returned either way.
    if (data::DataTable* b = GetBillDataSet(); b && b->InEdit()) b->Post();
    return r;
}

void TqxDoRepairAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    // The item under repair is read by bill id once the base has opened the bill. Without a window
    // of this type the step is skipped.
    if (auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf())) f->ShowRepairGoods(ABillId);
    SetDataSetStatus();
}

// Adds the type 1 lock on top of the state the base has set. It never unlocks, so a line table the
// base made read-only stays so.
void TqxDoRepairAction::SetDataSetStatus() {
    TqxBillActionHandler::SetDataSetStatus();
    data::DataTable* b = GetBillDataSet();
    if (b && b->Active() && !b->IsEmpty() && b->Value("REPAIRTYPE").AsInt64Def(0) == 1)
        if (data::DataTable* d = GetDetailDataSet()) d->SetReadOnly(true);
}

// Sums the lines' TOTALMONEY into the parts fee and adds HANDLEFEE. Lines of 12.50 and 30.00 with
// a fee of 20.00 give TOTALMONEY1 42.50 and TOTALMONEY 62.50. With the line table closed, the
// parts fee is zero.
void TqxDoRepairAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* b = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    Currency parts;
    if (d->Active()) {
        // The sum reads stored rows, so a pending line must be posted before it.
        Post(*d);
        const int f = d->FindField("TOTALMONEY");
        for (int i = 0; i < d->RecordCount(); ++i) parts += Money(d->RowValues(i).at(static_cast<size_t>(f)));
    }
    // The parts sum is rounded to the decimals of the client's money format; HANDLEFEE is then
    // added as it stands.
    parts = RoundExact(Exact::FromCurrency(parts), FormatDecimals(ClientConfig().MoneyFormat)).ToCurrency();
    const Currency total = parts + Money(b->Value("HANDLEFEE"));
    if (!b->InEdit()) b->Edit();
    b->SetValue("TOTALMONEY1", Variant(parts));
    b->SetValue("TOTALMONEY", Variant(total));
    auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf());
    if (total > Currency() && f && f->InWarranty &&
        !TqxClientUtils::AskWithCancel("费用总计大于0,但此商品尚在保修期内，是否继续？")) {
        // Declining drops the pending edit of the bill row, including both fees just set, before
        // the save is aborted.
        b->Cancel();
        Abort();
    }
    b->Post();
}

void TqxDoRepairAction::RegisterPluginPrintDataObjects() {
    auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf());
    auto* p = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    if (!f || !p) return;
    // For a saved bill whose item has not been read yet, the item is loaded now. The printer gets
    // the address of the window's own table, not a copy.
    if (!f->cdsRepairGoods.Active() && BillId > 0) f->ShowRepairGoods(BillId);
    p->RegisterPluginPrintDataObject(&f->cdsRepairGoods, RepairGoodsPrintAliases(), "待修商品信息");
}

void TqxDoRepairAction::PreparePluginPrintData() {
    if (auto* f = dynamic_cast<TfmDoRepair*>(GetFormIntf()); f && f->cdsRepairGoods.Active()) f->cdsRepairGoods.First();
}

void TqxDoRepairBillDataObject::DoDetailBeforePost(data::DataTable& t) {
    TqxBillDataObject::DoDetailBeforePost(t);
    // Each line gets -1 as it is posted, whatever it held before, because the parts leave stock.
    t.SetValue("INOUT", Variant(int32_t(-1)));
}

bool TqxDoRepairBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    if (!d->Active()) return true;
    // The check goes line by line through the table's cursor and stops at the first line that
    // fails.
    for (d->First(); !d->Eof(); d->Next())
        if (!CheckZero("Price", true)) return false;
    return true;
}

// Compares the repair man assigned to the task line in REFORDERBILL_ID with the bill's operator.
// If 7 is assigned and the bill names 9, posting is aborted; with nobody assigned, any operator
// passes.
void TqxDoRepairBillPoster::CheckBillStatus() {
    TqxBillPoster::CheckBillStatus();
    const int64_t line = GetBillValue("REFORDERBILL_ID").AsInt64Def(0);
    data::DataTable t("RepairManOfLine");
    ReadNamedQuery("RepairManOfLine(" + std::to_string(line) + ")", t);
    if (!t.Active() || t.IsEmpty() || t.IsNull("REPAIRMANID")) return;
    if (t.Value("REPAIRMANID").AsInt64Def(0) != GetBillValue("OPERATOR_ID").AsInt64Def(0)) {
        TqxClientUtils::ShowTip("当前维修员与指派维修员不符, 不能审核");
        Abort();
    }
}

}  // namespace qx
