/*
 * Runs the repair intake bill: the form with its line columns, the reactions to edited fields, the
 * bill's configuration and the checks before saving. A change to a line passes through
 * DoDetailFieldChanged, which asks the bill service for the item's repair data and derives the
 * warranty state from it. The advance typed on the lines is totalled twice, in UpdateDetailInfo
 * for the footer and in CheckBill against the header amount. The handler plugs in its own data
 * object and validator through InitClasses, and OpenBill loads the bill before it refreshes the
 * history page.
 */
#include "RepairIn.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "qxBillConfig.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxRemoteService.h"
#include "qxText.h"

#include "RepairBillSupport.h"
#include "RepairFaultSelect.h"

namespace qx {

using namespace repairbill;

namespace {

const std::vector<std::string> kWarrantTypes = {"保内", "保外"};
const std::vector<std::string> kPriorities = {"一般", "缓慢", "紧急"};

// A field of a record answer (letter case ignored).
Variant RecordField(const remoting::Value& v, const std::string& name) {
    // The first item with a matching name and at least one value wins; class switches are passed
    // over. When nothing matches, the empty Variant lets callers fall back, so a missing AWarranty
    // reads as 0 through AsInt64Def(0).
    for (const auto& item : v.items)
        if (!item.classSwitch && text::SameText(item.name, name) && !item.value.empty()) return item.value[0].ToVariant();
    return Variant();
}

std::vector<TqxRepairColumn> IntakeColumns() {
    // The shared goods columns come first, then the intake's own. The third text of an entry is
    // the column name that CheckBill passes to FocusColumnByName, for instance
    // cvBillDetailColumn14, so a renamed column must be renamed there too.
    return Join(GoodsColumns(),
                {{"OLDSEQUENCECODE", "序列号", "cvBillDetailOldSequenceCode", K::Text, {}, false, true},
                 {"ERRORDESC", "故障描述", "cvBillDetailErrorDesc"},
                 {"SUGGEST", "处理建议", "cvBillDetailSuggest"},
                 {"REPAIRTYPE", "建议维修方式", "cvBillDetailRepairType", K::Choice, kRepairTypes},
                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number},
                 {"TOTALMONEY3", "预收款", "cvBillDetailTotalMoney3", K::Number},
                 {"INVOICE", "发票编号", "cvBillDetailInvoice"},
                 {"BUYDATE", "购买日期", "cvBillDetailBuyDate", K::Date},
                 {"WARRANTY", "保修期(天)", "cvBillDetailWarranty", K::Number},
                 {"WARRANTTYPE", "保修情况", "cvBillDetailWarrantType", K::Choice, kWarrantTypes},
                 {"REPAIRMAN_ID", "维修员", "cvBillDetailRepairMan", K::Employee},
                 {"PRIORITY", "紧急度", "cvBillDetailPriority", K::Choice, kPriorities},
                 {"REPLACEGOODSID", "代用商品", "cvBillDetailColumn14", K::ReplaceGoods},
                 {"NEWSEQUENCECODE", "代用商品序列号", "cvBillDetailNewSequenceCode", K::Text, {}, false, true},
                 {"DESTSTOREHOUSE_ID", "代用品仓库", "cvBilldetailDestStoreHouse", K::StoreHouse},
                 {"BATCH_CODE", "代用品批号", "cvBillDetailBatchCode", K::Text, {}, true},
                 {"AREA", "代用品产地", "cvBillDetailArea", K::Text, {}, true},
                 {"MADE_DATE", "代用品生产日期", "cvBillDetailMadeDate", K::Date, {}, true},
                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number}});
}

}  // namespace

TfmRepairIn::TfmRepairIn(TqxActionHandler* owner) : TfmRepairBillForm(owner, IntakeColumns()) {
    setObjectName("fmRepairIn");
    cbShowLower->setText(U("显示维修记录"));
    pcLower->addTab(AddHistoryPage(), U("历史维修记录"));
    auto* select = new QPushButton(U("选择已定义维修故障..."), ClientArea());
    select->setObjectName("btnSelectFault");
    select->setToolTip(U("从维修故障资料中选择，填入当前行的故障描述、处理建议、维修方式和预估费用"));
    // Position 0 puts the button ahead of what the base form placed in the bar, and the spacing at
    // position 1 then falls directly behind it.
    lowerBar->insertWidget(0, select);
    lowerBar->insertSpacing(1, 16);
    connect(select, &QPushButton::clicked, this, [this] { RunGuarded([this] { SelectFault(); }); });
}

QWidget* TfmRepairIn::GetFocusControl() { return GetFormControl("edPartner"); }

void TfmRepairIn::SetActionObject(TqxActionHandler* handler) {
    // The base call comes first because the captions and hidden items below adjust the header of
    // the handler being set.
    TfmRepairBillForm::SetActionObject(handler);
    CaptionHeaderItem("edOperator", "接件人");
    // On this bill the header's money is the advance received; CheckBill compares it with the sum
    // of the lines.
    CaptionHeaderItem("edCurMoney", "预收金额");
    // The items go to the repair storehouse: the header storehouse and amount have no use here.
    HideHeaderItem("edStoreHouse");
    HideHeaderItem("edTotalMoney");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edOperator",
                   "edCurMoney"});
}

void TfmRepairIn::UpdateActions() {
    TfmRepairBillForm::UpdateActions();
    // The constructor keeps no pointer to the button, so it is looked up by object name. Renaming
    // it there without changing this text would leave its enabled state untouched, with no error.
    if (auto* b = findChild<QPushButton*>("btnSelectFault"))
        b->setEnabled(cdsBillDetail.Active() && !cdsBillDetail.IsEmpty() && !cdsBillDetail.ReadOnly());
}

void TfmRepairIn::UpdateDetailInfo() {
    TfmRepairBillForm::UpdateDetailInfo();
    // The intake's money is the advance of its lines.
    Currency advance;
    // A closed table or an absent field gives a negative index, which skips the loop and leaves
    // the total at zero.
    const int f = cdsBillDetail.Active() ? cdsBillDetail.FindField("TOTALMONEY3") : -1;
    // Rows are read by index instead of stepping through the table, so this loop does not itself
    // move the user's current line.
    for (int i = 0; f >= 0 && i < cdsBillDetail.RecordCount(); ++i)
        advance += Money(cdsBillDetail.RowValues(i).at(static_cast<size_t>(f)));
    DetailFooter()->setText(Q("预收款合计 ￥" + MoneyText(advance) + "  共计" +
                              std::to_string(cdsBillDetail.Active() ? cdsBillDetail.RecordCount() : 0) + "条明细"));
}

bool TfmRepairIn::ColumnFocusable(int, const TqxRepairColumn& c) {
    // The batch, origin and production date of the replacement item are shown but skipped when the
    // focus moves; the other columns accept it.
    return c.Field != "BATCH_CODE" && c.Field != "AREA" && c.Field != "MADE_DATE";
}

void TfmRepairIn::DoDetailFieldChanged(data::DataTable& t, const std::string& field) {
    // Asks the server about one goods item, optionally narrowed by serial number. The answer is a
    // record whose fields are picked out with RecordField.
    auto repairInfo = [](int64_t goods, const std::string& serial) {
        remoting::NamedRequest r(*Framework().GetROBillService(), "GetGoodsRepairInfo");
        r.SetParam("AGoodsId", Variant(goods));
        r.SetParam("ASequenceCode", Variant(serial));
        r.Execute();
        return r.Result();
    };
    const int64_t goods = t.Value("GOODS_ID").AsInt64Def(0);
    // Another item makes the old serial number, purchase date and invoice meaningless, so they are
    // cleared. No serial is known yet, hence the empty one in the request, and just the warranty
    // period is taken from the answer.
    if (text::SameText(field, "GOODS_ID")) {
        t.SetValue("OLDSEQUENCECODE", Variant::Null());
        t.SetValue("BUYDATE", Variant::Null());
        t.SetValue("INVOICE", Variant::Null());
        if (goods > 0) {
            const remoting::Value info = repairInfo(goods, "");
            t.SetValue("WARRANTY", Variant(int32_t(RecordField(info, "AWarranty").AsInt64Def(0))));
        }
        t.SetValue("WARRANTTYPE", Variant(int32_t(1)));
    } else if (text::SameText(field, "REPLACEGOODSID")) {
        // A serial number belongs to one replacement item and must not survive a change of that
        // item.
        t.SetValue("NEWSEQUENCECODE", Variant::Null());
    } else if (text::SameText(field, "OLDSEQUENCECODE") && goods > 0) {
        // The request is made before the fields are cleared, so an exception from the call leaves
        // the line's earlier values in place.
        const remoting::Value info = repairInfo(goods, t.Value("OLDSEQUENCECODE").AsStringDef(""));
        t.SetValue("BUYDATE", Variant::Null());
        t.SetValue("INVOICE", Variant::Null());
        t.SetValue("WARRANTY", Variant::Null());
        t.SetValue("WARRANTTYPE", Variant(int32_t(1)));
        const Variant buy = RecordField(info, "ABuyDate");
        // A missing or zero purchase date stays null, which also keeps the warranty calculation at
        // the end from running.
        if (!buy.IsEmptyOrNull() && buy.AsDateTime().value > 0) t.SetValue("BUYDATE", buy);
        const std::string invoice = RecordField(info, "AInvoice").AsStringDef("");
        if (!invoice.empty()) t.SetValue("INVOICE", Variant(invoice));
        const int64_t warranty = RecordField(info, "AWarranty").AsInt64Def(0);
        if (warranty > 0) t.SetValue("WARRANTY", Variant(int32_t(warranty)));
    }
    // Runs after a change to whichever field, so typing the date or the period by hand updates the
    // state as well. Both must be present: with a period of 365 and no purchase date, the value
    // set above or chosen by the user stays.
    if (!t.IsNull("BUYDATE") && t.Value("BUYDATE").AsDateTime().value > 0 && t.Value("WARRANTY").AsInt64Def(0) > 0)
        t.SetValue("WARRANTTYPE", Variant(int32_t(WarrantTypeOf(t.Value("BUYDATE").AsDateTime(),
                                                                static_cast<int>(t.Value("WARRANTY").AsInt64()),
                                                                ClientNow()))));
}

void TfmRepairIn::SelectFault() {
    if (!cdsBillDetail.Active() || cdsBillDetail.IsEmpty()) {
        TqxClientUtils::ShowTip("请先录入接件商品！");
        return;
    }
    // The dialog gets the live detail table and works on it directly. The footer is refreshed
    // whatever the dialog's result, since the estimate and other line values may have changed.
    TfmRepairFaultSelect dialog(&cdsBillDetail, this);
    dialog.LoadClasses();
    RunModal(dialog);
    UpdateDetailInfo();
}

void TqxRepairInAction::RegisterSelf() {
    RegisterPluginBillAction(0x6FA169E6016D5078, "维修接件单", ActionClassOf<TqxRepairInAction>(),
                             PluginFormClass<TfmRepairIn>(), atRepair, "RepairIn", 1);
}

void TqxRepairInAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->WithPartnerInfo = c->LockUnit = c->HasPayment = true;
    // Advances and estimates are typed per line; no line total is recomputed.
    c->KeepLineTotals = true;
}

void TqxRepairInAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    // Assigned after the base call, so these two factories replace whatever it has set for the
    // data object and the validator.
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairInBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairInBillValidator>(h); };
}

void TqxRepairInAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    // The history is reloaded after the bill is open. Without a form of this type, the step is
    // skipped.
    if (auto* f = dynamic_cast<TfmRepairIn*>(GetFormIntf())) f->ReloadHistory();
}


void TqxRepairInBillDataObject::DoDetailAfterInsert(data::DataTable& t) {
    TqxBillDataObject::DoDetailAfterInsert(t);
    t.SetValue("PRIORITY", Variant(int32_t(0)));
    t.SetValue("REPAIRTYPE", Variant(int32_t(0)));
    // A new line starts as one item; the base defaults are applied first, so these values win.
    t.SetValue("QTY", Variant(1.0));
}

void TqxRepairInBillDataObject::DoDetailBeforePost(data::DataTable& t) {
    TqxBillDataObject::DoDetailBeforePost(t);
    // Set at each post, so a line cannot be stored with another value, whatever was in the field
    // before.
    t.SetValue("INOUT", Variant(int32_t(1)));
}

bool TqxRepairInBillValidator::CheckBill() {
    // The base checks come first and end the whole check when they fail. After them the order runs
    // from header to lines to the total, and the user sees one message at a time.
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    if (!d->Active() || d->IsEmpty()) {
        TqxClientUtils::ShowTip("此维修接件单没有录入明细，请先录入明细再保存！ ");
        return false;
    }
    Currency sum;
    // Leaving the loop early keeps the table on the offending line, so the column focused next
    // belongs to the line the message is about.
    for (d->First(); !d->Eof(); d->Next()) {
        const bool replace = d->Value("REPLACEGOODSID").AsInt64Def(0) > 0;
        // A serial number of blanks counts as none, as it is trimmed before the test.
        if (!text::Trim(d->Value("NEWSEQUENCECODE").AsStringDef("")).empty() && !replace) {
            TqxClientUtils::ShowTip("输入了代用序列号未选择代用商品！ ");
            FocusColumnByName("cvBillDetailColumn14");
            return false;
        }
        // The storehouse is required just for lines that hand out a replacement item.
        if (replace && d->Value("DESTSTOREHOUSE_ID").AsInt64Def(0) == 0) {
            TqxClientUtils::ShowTip("请选择代用品仓库！ ");
            FocusColumnByName("cvBilldetailDestStoreHouse");
            return false;
        }
        sum += Money(d->Value("TOTALMONEY3"));
    }
    // Both sides are rounded to two decimals before they are compared. Lines with advances of
    // 30.00 and 20.50 need a header amount of 50.50.
    if (RoundExact(Exact::FromCurrency(Money(bill->Value("CURMONEY"))), 2) != RoundExact(Exact::FromCurrency(sum), 2)) {
        TqxClientUtils::ShowTip("预收金额与明细不符！");
        FocusControl("edCurMoney");
        return false;
    }
    return true;
}

}  // namespace qx
