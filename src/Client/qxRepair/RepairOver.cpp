/*
 * Builds and runs the pick-up bill of a repair, on which replacement goods lent at intake are
 * returned or sold and the fees are settled. The form shows fees, replacement lines and parts
 * used; the action handler configures, opens, saves and prints the bill. The amount due comes from
 * RepairOverDue in two places, RecalcDue during editing and BeforeSave, so a change to the inputs
 * of one belongs in the other too. Parts are fetched late, when their tab is opened or printing is
 * prepared.
 */
#include "RepairOver.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "qxBillConfig.h"
#include "qxBillPrinter.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxPluginLibrary.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

#include "RepairBillSupport.h"

namespace qx {

using namespace repairbill;

namespace {

// The position is the value kept in QTY2: 0 is a return, 1 a sale. ColumnFocusable and
// DoDetailFieldChanged test these numbers, so the order must not change.
const std::vector<std::string> kReturnWays = {"归还", "销售"};

// QTY2 carries the return way here, not a second quantity, and TOTALMONEY is the typed sale amount
// that goes into the amount due.
std::vector<TqxRepairColumn> PickUpColumns() {
    return Join(GoodsColumns(), {{"DESTSTOREHOUSE_ID", "归还仓库", "cvBillDetailDestStoreHouse", K::StoreHouse},
                                 {"NEWSEQUENCECODE", "序列号", "cvBillDetailSequenceCode", K::Text, {}, true, true},
                                 {"QTY", "数量", "cvBillDetailQTY", K::Number, {}, true},
                                 {"QTY2", "归还方式", "cvBillDetailQty2", K::Choice, kReturnWays},
                                 {"TOTALMONEY", "销售金额", "cvBillDetailTOTALMONEY", K::Number},
                                 {"TOTALMONEY2", "预估费用", "cvBillDetailTotalMoney2", K::Number, {}, true},
                                 {"PRICE2", "零售价", "cvBillDetailPrice2", K::Number, {}, true}});
}

}  // namespace

TfmRepairOver::TfmRepairOver(TqxActionHandler* owner) : TfmRepairBillForm(owner, PickUpColumns()) {
    setObjectName("fmRepairOver");
    AddHeaderEditor("edFee1", "TOTALMONEY1", "配件费用");
    AddHeaderEditor("edFee2", "HANDLEFEE", "维修费用");
    AddHeaderEditor("edStoredMoney", "STOREDMONEY", "预收款", true);
    AddHeaderEditor("edGiveUpMoney", "GIVEUPMONEY", "优惠金额");
    AddHeaderEditor("edLeftMoney", "LEFTMONEY", "未收金额", true)
        ->setToolTip(U("应收金额减收款金额；为负数时是留在客户账上的余额"));
    // These four inputs change the amount due or what is left of it, so finishing an edit in one
    // of them recalculates both.
    for (const char* n : {"edFee1", "edFee2", "edGiveUpMoney", "edCurMoney"})
        connect(qobject_cast<QLineEdit*>(GetFormControl(n)), &QLineEdit::editingFinished, this,
                [this] { RunGuarded([this] { RecalcDue(); }); });
    AddRepairGoodsPages();
    // The repair way and the two fees under one caption, above the bill's money.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    gbFee = new QGroupBox(U("维修费用和折扣"), ClientArea());
    gbFee->setObjectName("gbFee");
    auto* fees = new QGridLayout(gbFee);
    fees->setHorizontalSpacing(10);
    int column = 0;
    // The label is found through its buddy, the combo box, and goes in front of it; the column
    // counter moves on only when a label was found.
    for (QLabel* l : ClientArea()->findChildren<QLabel*>())
        if (l->buddy() == cbRepairType) fees->addWidget(l, 0, column++);
    fees->addWidget(cbRepairType, 0, column++);
    for (const char* name : {"edFee1", "edFee2"}) {
        QWidget* e = GetFormControl(name);
        fees->addWidget(FindLayoutItemOf(e), 0, column++);
        fees->addWidget(e, 0, column++);
    }
    fees->setColumnStretch(column, 1);
    main->insertWidget(main->indexOf(lcBill), gbFee);
    // The two levels: the replacement goods lent at intake and the parts used.
    auto* view = GetBillGrid();
    // The position is read after the fee box was inserted, which shifts what follows it by one,
    // and before the grid is taken out, so the tabs land exactly where the grid was.
    const int at = main->indexOf(view);
    main->removeWidget(view);
    pcLevels = new QTabWidget(ClientArea());
    pcLevels->setObjectName("pcLevels");
    pcLevels->addTab(view, U("代用商品"));
    cvBillDetail1 = new ui::DBGridView(pcLevels);
    cvBillDetail1->setObjectName("cvBillDetail1");
    cvBillDetail1->SetTable(&cdsMaterials);
    std::vector<ui::GridColumn> cols;
    for (auto [field, caption] : std::initializer_list<std::pair<const char*, const char*>>{
             {"GOODSCODE", "商品编码"}, {"BARCODE", "条形码"}, {"GOODSNAME", "商品名称"}, {"SEQUENCECODE", "序列号"},
             {"UNIT", "单位"}, {"SPECIAL", "规格"}, {"PRICE", "单价"}, {"BATCHCODE", "批号"}, {"AREA", "产地"},
             {"MADEDATE", "生产日期"}, {"QTY", "数量"}, {"TOTALMONEY", "金额"}, {"REMARK", "备 注"},
             {"REMARK1", "备注一"}, {"REMARK2", "备注二"}, {"REMARK3", "备注三"}, {"REMARK4", "备注四"}}) {
        ui::GridColumn c;
        c.Name = std::string("cvBillDetail1") + field;
        c.Caption = caption;
        c.Field = field;
        if (std::string(field) == "PRICE" || std::string(field) == "TOTALMONEY") c.DisplayFormat = "0.00";
        // The serial number column stays in the list even without the sequence module and is just
        // hidden, so the print aliases built from these columns still include it.
        c.Visible = std::string(field) != "SEQUENCECODE" || SequenceModuleLoaded();
        cols.push_back(c);
    }
    cvBillDetail1->SetColumns(cols);
    pcLevels->addTab(cvBillDetail1, U("配件/商品列表"));
    main->insertWidget(at, pcLevels, 1);
    // Tab 1 is the parts list because it is added second. Each switch to it fetches the parts
    // again.
    connect(pcLevels, &QTabWidget::currentChanged, this, [this](int i) {
        if (i == 1) RunGuarded([this] { LoadMaterials(); });
    });
    cbRepairType->setEnabled(false);
}

QWidget* TfmRepairOver::GetFocusControl() { return GetFormControl("edCurMoney"); }

// The base class runs first, then the header is adapted. The two fee editors are missing from the
// compact list because the constructor has moved them into the fee box.
void TfmRepairOver::SetActionObject(TqxActionHandler* handler) {
    TfmRepairBillForm::SetActionObject(handler);
    HideHeaderItem("edStoreHouse");
    CaptionHeaderItem("edTotalMoney", "应收金额");
    CaptionHeaderItem("edCurMoney", "收款金额");
    CompactHeader({"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr", "edBillDate", "edBillCode", "edGiveUpMoney",
                   "edStoredMoney", "edTotalMoney", "edCurMoney", "edLeftMoney"});
}

// The sale amount can be entered only on a line that has goods and is marked as sold (QTY2 = 1);
// an empty QTY2 counts as a return. Other columns are not restricted here.
bool TfmRepairOver::ColumnFocusable(int row, const TqxRepairColumn& c) {
    if (c.Field != "TOTALMONEY") return true;
    return Detail->Cell(row, "GOODS_ID").AsInt64Def(0) > 0 && Detail->Cell(row, "QTY2").AsInt64Def(0) == 1;
}

// A returned line must carry no sale amount, whichever field changed. If 80 was typed for a sale
// and the line is switched back to return, the 80 becomes 0. The test for a non-zero amount avoids
// writing again once it is cleared.
void TfmRepairOver::DoDetailFieldChanged(data::DataTable& t, const std::string& field) {
    if (t.Value("QTY2").AsInt64Def(0) == 0 && Money(t.Value("TOTALMONEY")) != Currency())
        t.SetValue("TOTALMONEY", Variant(Currency()));
    (void)field;
}

// REPAIRTYPE is used directly as the index of the combo box; an empty bill or a null value selects
// the first entry.
void TfmRepairOver::AfterFillBillData() {
    TfmRepairBillForm::AfterFillBillData();
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    cbRepairType->setCurrentIndex(has ? static_cast<int>(cdsBill.Value("REPAIRTYPE").AsInt64Def(0)) : 0);
}

// REFORDERBILL_ID of the header holds the id of the intake line, and the service finds the parts
// by it. Without one the method returns and leaves the table as it is, so OpenBill closes the
// table beforehand to drop the previous bill's parts.
void TfmRepairOver::LoadMaterials() {
    const int64_t line = cdsBill.Active() && !cdsBill.IsEmpty() ? cdsBill.Value("REFORDERBILL_ID").AsInt64Def(0) : 0;
    if (line == 0) return;
    cdsMaterials.Close();
    data::RemoteDataAdapter a(*Framework().GetROBillService());
    a.SetGetDataCall("GetMaterialsData");
    a.GetDataCall().SetParam("ARepairInBillDetailId", Variant(line));
    a.Fill(cdsMaterials);
    cvBillDetail1->RefreshRows();
}

// Does nothing on a missing or read-only bill, whose stored amounts stay as they are. The detail
// is posted before its sale amounts are summed, and a closed detail counts as zero.
void TfmRepairOver::RecalcDue() {
    if (!cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
    Post(cdsBillDetail);
    Currency sold;
    const int f = cdsBillDetail.Active() ? cdsBillDetail.FindField("TOTALMONEY") : -1;
    for (int i = 0; f >= 0 && i < cdsBillDetail.RecordCount(); ++i)
        sold += Money(cdsBillDetail.RowValues(i).at(static_cast<size_t>(f)));
    const Currency due = RepairOverDue(sold, Money(cdsBill.Value("TOTALMONEY1")), Money(cdsBill.Value("HANDLEFEE")),
                                       Money(cdsBill.Value("STOREDMONEY")), Money(cdsBill.Value("GIVEUPMONEY")));
    SetHeader(cdsBill, "TOTALMONEY", Variant(due));
    // With 120 due and 150 received, -30 is left, which stands for a balance in the customer's
    // favour.
    SetHeader(cdsBill, "LEFTMONEY", Variant(due - Money(cdsBill.Value("CURMONEY"))));
    Post(cdsBill);
    ShowHeader();
}

void TqxRepairOverAction::RegisterSelf() {
    RegisterPluginBillAction(0x490BEC5101705078, "维修取件单", ActionClassOf<TqxRepairOverAction>(),
                             PluginFormClass<TfmRepairOver>(), atRepair, "RepairOver", 1);
}

void TqxRepairOverAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->ShowBillDiscount = c->HasPayment = c->WithPartnerInfo = c->AllowEmptyDetail = c->LockUnit = true;
    // The sale amounts are typed; AutoRecalc would price them by quantity.
    c->AutoRecalc = false;
    c->KeepLineTotals = true;
}

void TqxRepairOverAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxRepairOverBillValidator>(h); };
}

// The header is posted if the base class left it in edit, so a new bill starts without a pending
// change; the result is still that of the base class.
bool TqxRepairOverAction::NewBill() {
    const bool r = TqxBillActionHandler::NewBill();
    if (data::DataTable* b = GetBillDataSet(); b && b->InEdit()) b->Post();
    return r;
}

void TqxRepairOverAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    if (!f) return;
    data::DataTable* b = GetBillDataSet();
    QLineEdit* code = f->edRefBillCode;
    const int64_t ref = b->Value("REFBILL_ID").AsInt64Def(0);
    if (ref > 0) {
        // The header stores just the id of the referenced bill, so its readable code is asked from
        // the service.
        remoting::NamedRequest r(*Framework().GetROBillService(), "BillIdToCode");
        r.SetParam("ABillId", Variant(ref));
        r.Execute();
        code->setText(Q(r.Result().ToVariant().AsStringDef("")));
    }
    // Going back to the first tab makes the next click on the parts tab a real change, which
    // triggers loading for this bill. The closed table and refreshed grid keep the former bill's
    // parts from showing until then.
    f->pcLevels->setCurrentIndex(0);
    f->cdsMaterials.Close();
    f->cvBillDetail1->RefreshRows();
    f->ShowRepairGoods(ABillId);
}

// Works out the amounts afresh from the tables, so what is saved does not depend on RecalcDue
// having run after the last change to a line.
void TqxRepairOverAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* b = GetBillDataSet();
    data::DataTable* d = GetDetailDataSet();
    Currency sold;
    if (d->Active()) {
        Post(*d);
        const int f = d->FindField("TOTALMONEY");
        for (int i = 0; i < d->RecordCount(); ++i) sold += Money(d->RowValues(i).at(static_cast<size_t>(f)));
    }
    const Currency due = RepairOverDue(sold, Money(b->Value("TOTALMONEY1")), Money(b->Value("HANDLEFEE")),
                                       Money(b->Value("STOREDMONEY")), Money(b->Value("GIVEUPMONEY")));
    const Currency received = Money(b->Value("CURMONEY"));
    if (!b->InEdit()) b->Edit();
    b->SetValue("TOTALMONEY", Variant(due));
    b->SetValue("LEFTMONEY", Variant(due - received));
    const std::string refusal = RepairOverReceiptRefusal(received, due);
    // A non-empty text means the receipt is refused. The header is posted first so the new amounts
    // are kept and it is not left in edit; then the reason is shown, the receipt editor focused
    // and the save ended.
    if (!refusal.empty()) {
        b->Post();
        TqxClientUtils::ShowTip(refusal);
        if (auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf()))
            if (QWidget* e = f->GetFormControl("edCurMoney")) e->setFocus();
        Abort();
    }
    b->Post();
}

void TqxRepairOverAction::DoBeforeGoodsSelect(QObject* ASender) {
    TqxBillActionHandler::DoBeforeGoodsSelect(ASender);
    // Set after the base class has prepared the selector, so that its setup cannot override this
    // limit to one article at a time.
    GoodsSelector().CanMultiSelect = false;
}

void TqxRepairOverAction::RegisterPluginPrintDataObjects() {
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    auto* p = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    if (!f || !p) return;
    // The user may never have opened the parts tab, so the parts are loaded here before they are
    // registered for printing.
    f->LoadMaterials();
    std::vector<std::string> parts;
    // Each alias pairs a field with its grid caption, such as "QTY=数量", so a caption changed in
    // the grid also changes in print.
    for (const auto& c : f->cvBillDetail1->Model().Columns()) parts.push_back(c.Field + "=" + c.Caption);
    p->RegisterPluginPrintDataObject(&f->cdsMaterials, parts, "配件信息");
    if (!f->cdsRepairGoods.Active() && BillId > 0) f->ShowRepairGoods(BillId);
    p->RegisterPluginPrintDataObject(&f->cdsRepairGoods, RepairGoodsPrintAliases(), "待修商品信息");
}

// Puts the loaded tables back on their first row before printing, since browsing may have left
// them elsewhere; tables not open are skipped.
void TqxRepairOverAction::PreparePluginPrintData() {
    auto* f = dynamic_cast<TfmRepairOver*>(GetFormIntf());
    if (!f) return;
    for (data::DataTable* t : {&f->cdsMaterials, &f->cdsRepairGoods})
        if (t->Active()) t->First();
}

// The general checks come first and end the validation if they fail. A partner is then required; a
// null id reads as 0 and is refused like a missing one.
bool TqxRepairOverBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    if (GetBillDataSet()->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    return true;
}

}  // namespace qx
