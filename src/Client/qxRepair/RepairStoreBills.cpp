/*
 * Implements the repair storehouse's transfer, loss and overflow bills as one set of classes
 * steered by a TqxRepairStoreBillKind. The handler passes its kind to the data object and the
 * validator through the factories in InitClasses. The data object fills storehouse, direction and
 * line sums as rows are inserted and posted, and BeforeSave builds the header total from those
 * sums. The subclasses add only what a single bill needs, such as the loss's own poster or the
 * transfer's cost styles.
 */
#include "RepairStoreBills.h"

#include <QLabel>

#include "qxBillActionExport.h"
#include "qxBillDetailColumns.h"
#include "qxBillPoster.h"
#include "qxBillRules.h"
#include "qxBillValidator.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"

namespace qx {

// The user picks the receiving storehouse in the header, and the lines' sums make up the header
// total.
const TqxRepairStoreBillKind kRepairConvertKind = {
    "RepairConvert", 2, "转入仓库", "请选择转入仓库！",
    "此维修品转库单没有录入商品信息，请先录入商品信息再保存！ ", true, stOutPut};
// Without SumLines the header total of a loss or an overflow is saved as 0.
const TqxRepairStoreBillKind kRepairLossKind = {
    "RepairLoss", -1, "报损仓库：", "请选择报损仓库！", "此报损单没有录入商品信息，请先录入商品信息再保存！ ",
    false, stOutPut};
const TqxRepairStoreBillKind kRepairOverflowKind = {
    "RepairOverflow", 1, "报溢仓库：", "请选择报溢仓库！", "此报溢单没有录入商品信息，请先录入商品信息再保存！ ",
    false, stInput};

namespace {

// The kind is recognised by its address, not its content. A copy of kRepairConvertKind would be
// treated as a loss or overflow, so kinds must be passed by reference or pointer.
bool IsConvert(const TqxRepairStoreBillKind& k) { return &k == &kRepairConvertKind; }

// Storehouse, lines, and for the transfer a price above 0 or the user's yes.
class TqxRepairStoreBillValidator : public TqxBillValidator {
public:
    TqxRepairStoreBillValidator(TqxBillActionHandler* h, const TqxRepairStoreBillKind& kind)
        : TqxBillValidator(h), kind_(kind) {}
    bool CheckBill() override {
        // The checks stop at the first failure, so the user sees one message at a time.
        if (!TqxBillValidator::CheckBill()) return false;
        data::DataTable* bill = GetBillDataSet();
        data::DataTable* detail = GetDetailDataSet();
        if (bill->IsNull("DESTSTOREHOUSE_ID")) {
            TqxClientUtils::ShowTip(kind_.NoStoreHouse);
            FocusControl("edStoreHouse");
            return false;
        }
        if (detail->IsEmpty()) {
            TqxClientUtils::ShowTip(kind_.NoRows);
            return false;
        }
        // The loop moves the detail cursor, and CheckZero gets no row of its own, so it depends on
        // that position. When a line is refused the cursor stays on it.
        if (IsConvert(kind_))
            for (detail->First(); !detail->Eof(); detail->Next())
                if (!CheckZero("Price", true)) return false;
        return true;
    }

private:
    const TqxRepairStoreBillKind& kind_;
};

// Posting a loss never asks for missing cost prices.
class TqxRepairLossBillPoster : public TqxBillPoster {
public:
    using TqxBillPoster::TqxBillPoster;
    bool CostInput() override { return true; }
};

}  // namespace

// ---- data object

void TqxRepairStoreBillDataObject::DoBillAfterInsert(data::DataTable& t) {
    TqxBillDataObject::DoBillAfterInsert(t);
    // A transfer is left without a storehouse, so the validator's null check makes the user choose
    // one. The other two start with -1.
    if (!IsConvert(Kind)) t.SetValue("DESTSTOREHOUSE_ID", Variant(kRepairStoreHouseId));
}

void TqxRepairStoreBillDataObject::DoDetailBeforePost(data::DataTable& t) {
    TqxBillDataObject::DoDetailBeforePost(t);
    // Written after the base step, so the kind's direction wins over any value set there.
    t.SetValue("INOUT", Variant(Kind.InOut));
    if (IsConvert(Kind)) {
        t.SetValue("SRCSTOREHOUSE_ID", Variant(kRepairStoreHouseId));
        // The line's sum: quantity × price, a null counting 0, to the cent.
        const Currency c = RoundExact(ExactOf(t.Value("QTY")) * ExactOf(t.Value("PRICE")), 2).ToCurrency();
        // Both fields get the same amount: 3 × 2.333 = 6.999 is stored as 7.00. BeforeSave adds up
        // DETAILSUM, while the form shows TOTALMONEY as 小计.
        t.SetValue("DETAILSUM", Variant(c));
        t.SetValue("TOTALMONEY", Variant(c));
    } else {
        // A loss also names its storehouse in the DEST field although the goods leave it; INOUT -1
        // tells it from an overflow, which has 1.
        t.SetValue("DESTSTOREHOUSE_ID", Variant(kRepairStoreHouseId));
    }
}

// ---- actions

void TqxRepairStoreBillAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    // The factories capture the kind's address rather than this handler. The kinds are
    // namespace-level constants, so the pointer stays valid.
    const TqxRepairStoreBillKind* kind = &Kind;
    Classes.DataObject = [kind](TqxBillActionHandler* h) {
        return std::make_unique<TqxRepairStoreBillDataObject>(h, *kind);
    };
    Classes.Validator = [kind](TqxBillActionHandler* h) {
        return std::make_unique<TqxRepairStoreBillValidator>(h, *kind);
    };
}

void TqxRepairStoreBillAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    // Without the serial-number module the value from the base configuration stays.
    if (Framework().Modules().SequenceLoaded()) c->SequenceSupportType = Kind.Sequence;
    // The transfer prints the partner and the bill's extra data.
    if (IsConvert(Kind)) c->NeedOtherPriceInfo = c->WithPartnerInfo = true;
}

void TqxRepairStoreBillAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    // Without an open header row there is nothing to total.
    if (!bill || !bill->Active() || bill->IsEmpty()) return;
    // A line still being edited is posted first, because its DETAILSUM is set on posting and the
    // total would otherwise miss the change.
    if (detail->InEdit()) detail->Post();
    const Currency lines = TqxClientDBUtils::SumMoney(*detail, "DETAILSUM");
    // A transfer with lines of 7.00 and 12.50 gets 19.50; a loss or overflow with the same lines
    // gets 0.
    const Currency total = Kind.SumLines ? RoundExact(Exact::FromCurrency(lines), 2).ToCurrency() : Currency();
    if (!bill->InEdit()) bill->Edit();
    bill->SetValue("TOTALMONEY", Variant(total));
    bill->Post();
}

void TqxRepairLossAction::InitClasses() {
    // The shared step sets the data object and validator; only the poster is replaced afterwards.
    TqxRepairStoreBillAction::InitClasses();
    Classes.Poster = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairLossBillPoster>(h); };
}

void TqxRepairConvertAction::InitControlsEditingStyle() {
    // The base has to run first: the loop changes entries already in ColumnStyles and adds none.
    TqxRepairStoreBillAction::InitControlsEditingStyle();
    // Transfers go at cost: the price and the line's sum take the cost styles.
    for (auto& [name, style] : ColumnStyles) {
        if (name == "cvBillDetailPRICE") style = "StyleCostPrice";
        if (name == "cvBillDetailTOTALMONEY") style = "StyleCostSum";
    }
}

void TqxRepairConvertAction::RegisterSelf() {
    RegisterPluginBillAction(0x477A0CBC01705078, "维修品转库单", ActionClassOf<TqxRepairConvertAction>(),
                             PluginFormClass<TfmRepairConvert>(), atRepair, "RepairConvert", 1);
}

void TqxRepairLossAction::RegisterSelf() {
    RegisterPluginBillAction(0x5C854004017A5078, "维修品报损单", ActionClassOf<TqxRepairLossAction>(),
                             PluginFormClass<TfmRepairLoss>(), atRepair, "RepairLoss", 1);
}

void TqxRepairOverflowAction::RegisterSelf() {
    RegisterPluginBillAction(0x5C5F96C0017A5078, "维修品报溢单", ActionClassOf<TqxRepairOverflowAction>(),
                             PluginFormClass<TfmRepairOverflow>(), atRepair, "RepairOverflow", 1);
}

// ---- windows

TfmRepairStoreBill::TfmRepairStoreBill(TqxActionHandler* owner, const TqxRepairStoreBillKind& kind,
                                       const char* caption, const char* focus)
    : TqxBillActionForm(owner), Kind(kind), focus_(focus) {
    // The transfer passes null and keeps the title it already has.
    if (caption) setWindowTitle(QString::fromUtf8(caption));
    SetHeaderCaption(GetFormControl("edStoreHouse"), kind.StoreCaption);
}

// Transfers start at the storehouse, which is still blank, the other two at the operator, since
// their storehouse is filled in.
QWidget* TfmRepairStoreBill::GetFocusControl() { return GetFormControl(focus_); }

TfmRepairConvert::TfmRepairConvert(TqxActionHandler* owner)
    : TfmRepairStoreBill(owner, kRepairConvertKind, nullptr, "edStoreHouse") {}

std::string TfmRepairConvert::DetailColumnCaption(int AColumn) const {
    // The column is matched by name, so moving it does no harm; at() throws on an index out of
    // range.
    if (BillFormColumns().at(static_cast<size_t>(AColumn)).Name == "cvBillDetailTOTALMONEY") return "小计";
    return TfmRepairStoreBill::DetailColumnCaption(AColumn);
}

void TfmRepairConvert::InitExportHeaderControls(TqxBillDataExchange* AExchange) {
    TqxBillActionForm::InitExportHeaderControls(AExchange);
    QWidget* e = GetFormControl("edStoreHouse");
    AExchange->AddHeader(ConfiguredCaption(e, Kind.StoreCaption), e);
}

TfmRepairLoss::TfmRepairLoss(TqxActionHandler* owner)
    : TfmRepairStoreBill(owner, kRepairLossKind, "报损单", "edOperator") {}

TfmRepairOverflow::TfmRepairOverflow(TqxActionHandler* owner)
    : TfmRepairStoreBill(owner, kRepairOverflowKind, "报溢单", "edOperator") {}

// The base version is not called, so this step adds just the view button.
void TfmRepairOverflow::InitSequenceButtons() { AddButton(actSequenceView, true); }

}  // namespace qx
