/*
 * Implements four report windows and their handlers, each pair registered as a finance report. A
 * window's constructor lays out its columns, conditions and menu actions; BindParams turns the
 * conditions into query parameters, and a handler that overrides DoAfterQueryData goes on to work
 * on the result or the footer. Windows hand over to one another through the action controller, by
 * caption and with parameters read by position: balances lead to the statement, the bill list to
 * the settlement history. The statement and the bill list narrow the rows already loaded with a
 * table filter, so changing the display mode runs no new query.
 */
#include "fuMaterialFlowQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDateTime.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

#include "qxMaterialFlowQueryRules.h"

namespace qx {

using namespace materialflowquery;

namespace {

// The ids the four handlers are registered under, one for each RegisterSelf below. The windows
// open one another by caption, not by these ids.
constexpr int64_t kAccountQueryId = 0x4FB006DE00D3D028, kCheckAccountId = 0x514DAC1400D3D028,
                  kBillPaymentId = 0x7339397500D3D028, kBillPaymentDetailId = 0x4197B6E100D3D028;

// Gives the address of the framework's own style object rather than a copy, so the money columns
// formatted here all point at the same style.
const ui::SpinEditStyle* MoneyStyle() { return &Framework().GetEditStyle("StyleMoney"); }

// Footer sums of the named columns in the money style.
void SumColumns(ui::DBGridView* grid, std::initializer_list<const char*> names, bool sum = true) {
    // A name the grid doesn't have is skipped without an error, so a misspelt column simply stays
    // unformatted. With sum false the column still gets the money style but no footer total.
    for (const char* n : names) {
        const int c = grid->ColumnByName(n);
        if (c >= 0) grid->Model().SetColumnFormat(c, ui::GridColumnFormat{sum, "", MoneyStyle()});
    }
}

// Keeps the calendar day and drops the time of day, as the date editors hold days.
QDate ToQDate(const Variant& v) {
    const DateParts p = DecodeDateTime(v.AsDateTime());
    return QDate(p.year, p.month, p.day);
}

// The reverse of ToQDate: the value is built from year, month and day alone, with no time part.
Variant FromQDate(const QDate& d) { return Variant(EncodeDate(d.year(), d.month(), d.day())); }

// The parent widget owns the box. It shows computed amounts, so the user can select and copy the
// text but not type into it.
QLineEdit* ReadOnlyMoney(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(110);
    return e;
}

}  // namespace

// ---- 1: balances per company ----

TfmMaterialFlowAccountQuery::TfmMaterialFlowAccountQuery(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName("P_REPORT_MFACCOUNT");
    SetQueryColumns({{"cvCode", "物流公司编号", "Code_"},
                     {"cvName", "物流公司全名", "Name_"},
                     {"cvRecieve", "应收余额", "Recieve"},
                     {"cvPay", "应付余额", "Pay"},
                     {"cvRemain", "核销后余额", "Remain"},
                     {"cvLinkMan", "联系人", "LinkMan"},
                     {"cvTelephone", "固定电话", "TELEPHONE"},
                     {"cvMobile", "移动电话", "MobilPhone"},
                     {"cvBankNo", "银行账号", "BANKNO"},
                     {"cvAddress", "联系地址", "Address"},
                     {"cvP6", "扩展属性一", "P6", true, 1},
                     {"cvP7", "扩展属性二", "P7", true, 1},
                     {"cvP8", "扩展属性三", "P8", true, 1},
                     {"cvP9", "扩展属性四", "P9", true, 1},
                     {"cvObjectId", "ObjectId", "OBJECTID", false}});
    // The balances are one per company, so adding them up over the rows gives a meaningful total,
    // unlike the running balances of the statement below.
    SumColumns(gdQuery, {"cvRecieve", "cvPay", "cvRemain"});
    edMaterialFlowCompany = AddLookupCondition(*this, "物流公司：", "edMaterialFlowCompany", stMaterialFlowCompany);
    // The stretch takes up the free width, which keeps the conditions packed at the left. The cast
    // is needed because addStretch belongs to the box layouts and not to QLayout.
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
    // The balances take no period: BindParams binds the company and the shop but no dates, so the
    // date editors would have no effect.
    plDateInput->setVisible(false);
    actCheckAccount = NewAction("actCheckAccount", "物流对账", [this] { actCheckAccountExecute(); }, {}, 253);
    // Places the action second in the popup menu. If the menu has fewer than two entries, value(1)
    // gives null and insertAction appends instead.
    GridPopupMenu->insertAction(GridPopupMenu->actions().value(1), actCheckAccount);
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计:%1个条目");
}

void TfmMaterialFlowAccountQuery::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButton(actCheckAccount, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmMaterialFlowAccountQuery::UpdateActions() {
    TfmQueryAction::UpdateActions();
    // Without rows there is no company to reconcile, so the action is greyed out until a query has
    // brought some.
    actCheckAccount->setEnabled(cdsQuery.Active() && !cdsQuery.IsEmpty());
    Footer->Update();
}

void TfmMaterialFlowAccountQuery::BindParams() {
    QueryParams->AddParamMap("MATERIALFLOWCOMPANYID", pcEqual, edMaterialFlowCompany);
    QueryParams->AddParamMap("ShopId", pcEqual, Variant(ClientConfig().ShopId));
}

// Goes through the action rather than calling the method directly, so a double click and the menu
// entry take the same road.
void TfmMaterialFlowAccountQuery::ShowRowBill() { ExecuteAction(actCheckAccount); }

void TfmMaterialFlowAccountQuery::actCheckAccountExecute() {
    // With rows loaded the action can be enabled while no row has the focus; then nothing is
    // opened.
    if (gdQuery->FocusedRecNo() < 0) return;
    TqxParams p;
    // The statement's handler takes the company from the first parameter by position, so the order
    // matters and the name does not.
    p.AddParam("PartnerId", gdQuery->FocusedValue("OBJECTID"));
    // The target is found by its caption, which must stay identical to the one the statement is
    // registered with further down.
    ActionController().ExecuteWithParams("物流公司往来对账", p);
}

void TqxMaterialFlowAccountQueryAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    // This query and the settlement history name their server method here; the other two leave the
    // base handler's setting as it is.
    SetQueryMethodName("ExecuteQueryBySP");
}

void TqxMaterialFlowAccountQueryAction::RegisterSelf() {
    RegisterPluginAction(kAccountQueryId, "物流公司应收应付查询", ActionClassOf<TqxMaterialFlowAccountQueryAction>(),
                         PluginFormClass<TfmMaterialFlowAccountQuery>(), atFinanceReport);
}

// ---- 2: statement by bill ----

TfmCheckMaterialFlowAccountByBillQuery::TfmCheckMaterialFlowAccountByBillQuery(TqxActionHandler* owner)
    : TfmQueryAction(owner) {
    cdsQuery.SetName("CheckMaterFlowAccountByBill");
    SetQueryColumns({{"cvBillDate", "单据日期", "BillDate"},
                     {"cvBillCode", "单据编号", "BILLCODE"},
                     {"cvBillType", "单据类型", "BILLTYPENAME"},
                     {"cvRecieveSum", "应收发生额", "RECIEVESUM"},
                     {"cvRecieveRemain", "应收余额", "RECIEVEREMAIN"},
                     {"cvPaySum", "应付发生额", "PAYSUM"},
                     {"cvPayRemain", "应付余额", "PAYREMAIN"},
                     {"cvRemain", "核销后余额", "REMAIN"},
                     {"cvRemark", "备注", "REMARK"},
                     {"cvBillStatus", "BILLSTATUS", "BILLSTATUS", false},
                     {"cvSpecialId", "SPECIAL_ID", "SPECIAL_ID", false},
                     {"cvIsChecked", "对账标志", "IsChecked", true, 100},
                     {"cvId", "Id_", "ID_", false}});
    // These three are running balances, each row already containing the ones before it, so they
    // get the money style without a footer sum. The amounts in the next call are per bill and are
    // summed.
    SumColumns(gdQuery, {"cvRecieveRemain", "cvPayRemain", "cvRemain"}, false);
    SumColumns(gdQuery, {"cvRecieveSum", "cvPaySum"});
    edMaterialFlowCompany = AddLookupCondition(*this, "物流公司：", "edMaterialFlowCompany", stMaterialFlowCompany);
    ckHideRedWord = new QCheckBox("隐藏红冲单据", cxGroupBox1);
    ckHideRedWord->setObjectName("ckHideRedWord");
    cxGroupBox1->layout()->addWidget(ckHideRedWord);
    auto* pre = new QGroupBox("此前余额：", cxGroupBox1);
    pre->setObjectName("gbPreRemain");
    auto* preRow = new QHBoxLayout(pre);
    preRow->setContentsMargins(4, 0, 4, 0);
    edPreRecieveRemain = ReadOnlyMoney(pre, "edPreRecieveRemain");
    edPrePayRemain = ReadOnlyMoney(pre, "edPrePayRemain");
    edPreRemain = ReadOnlyMoney(pre, "edPreRemain");
    for (auto [caption, e] : {std::pair{"应收", edPreRecieveRemain}, std::pair{"应付", edPrePayRemain},
                              std::pair{"核销后", edPreRemain}}) {
        preRow->addWidget(new QLabel(QString::fromUtf8(caption), pre));
        preRow->addWidget(e);
    }
    cxGroupBox1->layout()->addWidget(pre);
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
    gbQueryConditions->setMinimumHeight(96);

    // The numbers are the display modes handed to StatementFilter: 0 all, 1 reconciled, 2 not
    // reconciled.
    actShowAll = NewAction("actShowAll", "显示所有", [this] { SetDisplayMode(0); });
    actShowChecked = NewAction("actShowChecked", "显示已对账", [this] { SetDisplayMode(1); });
    actShowUnChecked = NewAction("actShowUnChecked", "显示未对账", [this] { SetDisplayMode(2); });
    // Toggling the box filters the loaded rows again and doesn't query the server. SetDisplayMode
    // blocks this signal when it clears the box itself.
    connect(ckHideRedWord, &QCheckBox::toggled, this, [this] { RunGuarded([this] { ApplyFilter(); }); });

    // Called per record and role; an empty result leaves the grid's default look. Font and colour
    // are decided separately, so a reconciled row with a SPECIAL_ID is bold and red at once.
    gdQuery->Model().RowStyle = [this](int recNo, int role) -> QVariant {
        if (recNo < 0 || !cdsQuery.Active()) return {};
        const auto& row = cdsQuery.RowValues(recNo);
        auto value = [&](const char* f) {
            // A field the result doesn't contain reads as null, so the row falls back to the
            // default style instead of indexing with -1.
            const int i = cdsQuery.FindField(f);
            return i >= 0 ? row[static_cast<size_t>(i)] : Variant::Null();
        };
        const bool checked = value("ISCHECKED").AsInt64Def(0) == 1;
        if (role == Qt::FontRole && checked) {
            QFont f = gdQuery->font();
            f.setBold(true);
            return f;
        }
        if (role != Qt::ForegroundRole) return {};
        // The order of the tests is the priority of the colours: SPECIAL_ID gives red, then status
        // 2 blue, then the reconciliation mark orange. A reconciled row of status 2 without a
        // SPECIAL_ID is therefore blue, and its mark shows by the bold font alone.
        if (!value("SPECIAL_ID").IsEmptyOrNull()) return QColor(Qt::red);
        if (value("BILLSTATUS").AsInt64Def(0) == 2) return QColor(Qt::blue);
        // 33023 is 0x0080FF; read as blue, green, red its bytes are 00, 80 and FF, which gives the
        // red, green, blue order used here.
        if (checked) return QColor(0xFF, 0x80, 0x00);  // 33023 as BGR
        return {};
    };
    connect(gdQuery->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex&, const QList<int>&) {
                // The model also reports changes made by the program. While walking_ is set they
                // are ignored, otherwise filling in balances or putting a mark back would be sent
                // to the server as a user's edit. Changes whose first column isn't the mark are
                // ignored as well.
                if (walking_ || !from.isValid() || from.column() != gdQuery->ColumnByName("cvIsChecked")) return;
                // The signal gives a grid row, while the table is addressed by record number; with
                // a filter or a sort the two need not agree, so the row is translated first.
                const int rec = gdQuery->Model().RecNo(from.row());
                RunGuarded([this, rec] { CheckedChanged(rec); });
            });
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计%1条明细");
}

void TfmCheckMaterialFlowAccountByBillQuery::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddSubItem("显示方式", {actShowAll, actShowChecked, actShowUnChecked}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmCheckMaterialFlowAccountByBillQuery::UpdateActions() {
    TfmQueryAction::UpdateActions();
    Footer->Update();
}

void TfmCheckMaterialFlowAccountByBillQuery::BindParams() {
    // The company is matched exactly; actQueryExecute has made sure that one is chosen before the
    // query starts.
    QueryParams->AddParamMap("a.MaterialFlowCompany_Id", pcEqual, edMaterialFlowCompany);
    QueryParams->AddBetweenMap("A.BILLDATE", edBeginDate, edEndDate);
    QueryParams->AddParamMap("A.SRCSHOP_ID", pcEqual, Variant(ClientConfig().ShopId));
    // Posted and red-worded bills, as a typed condition.
    QueryParams->AddParamMap("A.BILLSTATUS", pcIn, Variant(std::string("1,2")));
    // The sort order travels as a parameter too. It matters for the result: running balances are
    // built row after row, so the bills have to arrive in date order.
    QueryParams->AddParamMap("Order By", pcEqual, Variant(std::string("A.BillDate, A.MD_")));
}

void TfmCheckMaterialFlowAccountByBillQuery::actQueryExecute() {
    // A statement with its opening balance makes sense for one company only. Without a choice the
    // query isn't started, and the focus goes to the editor that needs filling.
    if (QueryEditorValue(edMaterialFlowCompany).IsEmptyOrNull()) {
        TqxClientUtils::ShowTip("请选择物流公司");
        edMaterialFlowCompany->setFocus();
        return;
    }
    TfmQueryAction::actQueryExecute();
}

// Run by the handler once the rows have arrived. It fetches the balances before the period, shows
// them, carries them through the rows and then filters.
void TfmCheckMaterialFlowAccountByBillQuery::AfterQuery() {
    // Fetched before walking_ is set and the controls are disabled, so a failing call leaves
    // nothing to undo.
    const TqxPremain before = RemotePremain()(FromQDate(edBeginDate->date()).AsDateTime(),
                                              QueryEditorValue(edMaterialFlowCompany).AsInt64Def(0),
                                              ClientConfig().ShopId);
    edPreRecieveRemain->setText(QString::fromStdString(MoneyText(before.Recieve)));
    edPrePayRemain->setText(QString::fromStdString(MoneyText(before.Pay)));
    edPreRemain->setText(QString::fromStdString(MoneyText(before.Remain())));
    // Set for the whole walk, because the rows written there would otherwise reach the dataChanged
    // handler. Controls and grid are held as well, so they don't follow each single write.
    walking_ = true;
    cdsQuery.DisableControls();
    gdQuery->BeginUpdate();
    // Both ways out undo the three steps: the flag is cleared, then grid and table are released in
    // the reverse order of locking. Leaving the flag set would make the window ignore every later
    // mark of the user.
    try {
        WalkStatement(cdsQuery, before);
    } catch (...) {
        walking_ = false;
        gdQuery->EndUpdate();
        cdsQuery.EnableControls();
        throw;
    }
    walking_ = false;
    gdQuery->EndUpdate();
    cdsQuery.EnableControls();
    // The box and the display mode outlast a query, so the new rows have to be filtered by them
    // again.
    ApplyFilter();
}

void TfmCheckMaterialFlowAccountByBillQuery::ApplyFilter() {
    // The box and the mode actions can be used before the first query; the choice is then kept and
    // takes effect in AfterQuery.
    if (!cdsQuery.Active()) return;
    const std::string filter = StatementFilter(ckHideRedWord->isChecked(), DisplayMode);
    cdsQuery.SetFilter(filter);
    // An empty expression means that nothing is to be hidden, so filtering is switched off rather
    // than run with an empty condition.
    cdsQuery.SetFiltered(!filter.empty());
    gdQuery->RefreshRows();
    Footer->Update();
}

void TfmCheckMaterialFlowAccountByBillQuery::SetDisplayMode(int mode) {
    DisplayMode = mode;
    if (mode == 0) {
        // "Show all" must also bring back the red-word bills, so mode 0 clears the box. The
        // blocker keeps the toggled signal from running ApplyFilter here, as it runs once at the
        // end anyway. Modes 1 and 2 leave the box alone and combine with it.
        const QSignalBlocker quiet(ckHideRedWord);
        ckHideRedWord->setChecked(false);
    }
    ApplyFilter();
}

void TfmCheckMaterialFlowAccountByBillQuery::CheckedChanged(int recNo) {
    if (!cdsQuery.Active()) return;
    // A mark put back is no change of the user's.
    walking_ = true;
    try {
        SendCheckedFlag(cdsQuery, recNo, RemoteChecked());
    } catch (...) {
        // Cleared on failure too, otherwise later marks would no longer be sent. The repaint is
        // needed on both paths, since the row's font and colour depend on the mark.
        walking_ = false;
        gdQuery->viewport()->update();
        throw;
    }
    walking_ = false;
    gdQuery->viewport()->update();
}

void TqxCheckMaterialFlowAccountByBillQueryAction::DoAfterQueryData() {
    TqxQueryActionHandler::DoAfterQueryData();
    // The base work comes first; the balances follow only if the handler's form is a statement
    // window.
    if (auto* f = dynamic_cast<TfmCheckMaterialFlowAccountByBillQuery*>(GetActionForm())) f->AfterQuery();
}

bool TqxCheckMaterialFlowAccountByBillQueryAction::ExecuteWithParams(const TqxParams& params) {
    const bool result = TqxQueryActionHandler::ExecuteWithParams(params);
    auto* f = dynamic_cast<TfmCheckMaterialFlowAccountByBillQuery*>(GetActionForm());
    // Without a parameter the window is just opened, and the user chooses the company and starts
    // the query.
    if (!f || params.Count() < 1) return result;
    TqxParams p;
    p.Assign(params);
    // The company has to be in the editor before the query is started, since actQueryExecute
    // refuses to run without one.
    f->edMaterialFlowCompany->SetEditValue(p.Items(0).Value);
    // Entry 6 is "本年", so a statement opened from the balances covers the current year.
    f->edFastDate->setCurrentIndex(6);
    f->ExecuteAction(f->actQuery);
    return result;
}

void TqxCheckMaterialFlowAccountByBillQueryAction::RegisterSelf() {
    // The balances window opens the statement by this caption; a change here has to be made there
    // too.
    RegisterPluginAction(kCheckAccountId, "物流公司往来对账", ActionClassOf<TqxCheckMaterialFlowAccountByBillQueryAction>(),
                         PluginFormClass<TfmCheckMaterialFlowAccountByBillQuery>(), atFinanceReport);
}

// ---- 3: bills with logistics money ----

TfmMaterialFlowBillPaymentQuery::TfmMaterialFlowBillPaymentQuery(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName("MaterialFlowBillPayment");
    SetQueryColumns({{"cvBillDate", "单据日期", "BILLDATE"},
                     {"cvBillType", "单据类型", "BILLTYPENAME"},
                     {"cvBillCode", "单据编号", "BILLCODE"},
                     {"cvCompany", "物流公司", "MATERIALFLOWCOMPANYNAME"},
                     {"cvPartner", "往来单位", "PARTNERNAME"},
                     {"cvOperator", "经手人", "OPERATORNAME"},
                     {"cvTotalMoney", "单据总金额", "TOTALMONEY"},
                     {"cvMaterialFlowMoney", "物流代收/付金额", "MaterialFlowMoney"},
                     {"cvLeftMoney", "未结金额", "LEFTMONEY"},
                     {"cvRemark", "备注", "REMARK"},
                     {"cvBillId", "BillId", "BILLID", false}});
    SumColumns(gdQuery, {"cvTotalMoney", "cvMaterialFlowMoney", "cvLeftMoney"});
    edPartner = AddLookupCondition(*this, "往来单位", "edPartner", stPartner, true);
    edEmployee = AddLookupCondition(*this, "经手人", "edEmployee", stUser, true);
    cxGroupBox1->layout()->addWidget(new QLabel("单据类型", cxGroupBox1));
    edBillType = new QComboBox(cxGroupBox1);
    edBillType->setObjectName("edBillType");
    // Each entry carries its bill type id as item data, which BillTypeId reads back; the visible
    // name plays no part in the query.
    for (const auto& type : PaymentBillTypes())
        edBillType->addItem(QString::fromUtf8(type.Name), QVariant::fromValue<qlonglong>(type.Id));
    edBillType->setCurrentIndex(0);
    cxGroupBox1->layout()->addWidget(edBillType);
    edMaterialFlowCompany = AddLookupCondition(*this, "物流公司：", "edMaterialFlowCompany", stMaterialFlowCompany);
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
    gbQueryConditions->setMinimumHeight(96);

    // Unlike the statement, this window keeps no mode of its own: the number goes straight into
    // SettledFilter.
    actShowAll = NewAction("actShowAll", "显示所有", [this] { SetDisplayMode(0); });
    actShowSettled = NewAction("actShowSettled", "显示已结清单据", [this] { SetDisplayMode(1); });
    actShowUnSettled = NewAction("actShowUnSettled", "显示未结清单据", [this] { SetDisplayMode(2); });
    actPaymentDetail = NewAction("actPaymentDetail", "结算明细", [this] { actPaymentDetailExecute(); }, {}, 253);
    GridPopupMenu->insertAction(GridPopupMenu->actions().value(1), actPaymentDetail);
    gdQuery->Model().RowStyle = [this](int recNo, int role) -> QVariant {
        if (recNo < 0 || !cdsQuery.Active() || (role != Qt::ForegroundRole && role != Qt::FontRole)) return {};
        const int i = cdsQuery.FindField("LEFTMONEY");
        if (i < 0) return {};
        const Variant& left = cdsQuery.RowValues(recNo)[static_cast<size_t>(i)];
        // A row counts as settled at exactly zero. An open amount of 0.00 turns it bold and green,
        // 0.01 leaves it plain, and a missing amount is not taken for zero.
        if (left.IsEmptyOrNull() || left.AsCurrency() != Currency()) return {};
        if (role == Qt::ForegroundRole) return QColor(0, 128, 0);
        QFont f = gdQuery->font();
        f.setBold(true);
        return f;
    };
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计:%1个条目");
}

void TfmMaterialFlowBillPaymentQuery::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddSubItem("显示方式", {actShowAll, actShowSettled, actShowUnSettled}, true);
    AddButton(actPaymentDetail, false);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmMaterialFlowBillPaymentQuery::UpdateActions() {
    TfmQueryAction::UpdateActions();
    actPaymentDetail->setEnabled(cdsQuery.Active() && !cdsQuery.IsEmpty());
    Footer->Update();
}

// With nothing selected the item data is invalid and converts to 0, which BindParams treats like
// "全部".
int64_t TfmMaterialFlowBillPaymentQuery::BillTypeId() const { return edBillType->currentData().toLongLong(); }

void TfmMaterialFlowBillPaymentQuery::BindParams() {
    QueryParams->AddParamMap("BILL.PARTNER_ID", pcEqual, edPartner);
    QueryParams->AddParamMap("BILL.MATERIALFLOWCOMPANY_ID", pcEqual, edMaterialFlowCompany);
    QueryParams->AddParamMap("BILL.OPERATOR_ID", pcEqual, edEmployee);
    QueryParams->AddBetweenMap("BILL.BILLDATE", edBeginDate, edEndDate);
    // Type 0 stands for all types, so the condition is left out; binding it would look for bills
    // whose type id is 0.
    if (BillTypeId() > 0) QueryParams->AddParamMap("BILL.BILLTYPE_ID", pcEqual, Variant(BillTypeId()));
    QueryParams->AddParamMap("BIll.SRCShop_Id", pcEqual, Variant(ClientConfig().ShopId));
}

void TfmMaterialFlowBillPaymentQuery::SetDisplayMode(int mode) {
    // The filter works on loaded rows, so before the first query the call does nothing and the
    // choice is not remembered.
    if (!cdsQuery.Active()) return;
    const std::string filter = SettledFilter(mode);
    cdsQuery.SetFilter(filter);
    cdsQuery.SetFiltered(!filter.empty());
    gdQuery->RefreshRows();
    Footer->Update();
}

void TfmMaterialFlowBillPaymentQuery::actPaymentDetailExecute() {
    if (gdQuery->FocusedRecNo() < 0) return;
    TqxParams p;
    // The settlement history reads these five by position: bill id, bill code, first day, last
    // day, logistics money. Adding or moving one means changing its ExecuteWithParams as well.
    p.AddParam("p1", gdQuery->FocusedValue("BillId"));
    p.AddParam("p2", gdQuery->FocusedValue("BILLCODE"));
    // The period comes from this window's date editors, so the history opens with the same dates
    // as the list.
    p.AddParam("p3", FromQDate(edBeginDate->date()));
    p.AddParam("p4", FromQDate(edEndDate->date()));
    p.AddParam("p5", gdQuery->FocusedValue("MaterialFlowMoney"));
    // Found by caption, which must match the one the settlement history is registered with.
    ActionController().ExecuteWithParams("物流单据结算明细查询", p);
}

void TqxMaterialFlowBillPaymentQueryAction::DoAfterQueryData() {
    TqxQueryActionHandler::DoAfterQueryData();
    // Refreshes the count as soon as the rows are in, without waiting for the next UpdateActions.
    if (auto* f = dynamic_cast<TfmMaterialFlowBillPaymentQuery*>(GetActionForm())) f->Footer->Update();
}

void TqxMaterialFlowBillPaymentQueryAction::RegisterSelf() {
    RegisterPluginAction(kBillPaymentId, "物流单据结算查询", ActionClassOf<TqxMaterialFlowBillPaymentQueryAction>(),
                         PluginFormClass<TfmMaterialFlowBillPaymentQuery>(), atFinanceReport);
}

// ---- 4: settlement history of a bill ----

TfmMaterialFlowBillPaymentDetailQuery::TfmMaterialFlowBillPaymentDetailQuery(TqxActionHandler* owner)
    : TfmQueryAction(owner) {
    cdsQuery.SetName("P_MFBILLPAYMENTHISTORY");
    SetQueryColumns({{"cvBillDate", "单据日期", "BILLDATE"},
                     {"cvBillType", "单据类型", "BILLTYPENAME"},
                     {"cvBillCode", "单据编号", "BILLCODE"},
                     {"cvOperator", "经手人", "OPERATORNAME"},
                     {"cvMoney", "结算金额", "MONEY"},
                     {"cvLeftMoney", "未结金额", "LEFTMONEY"},
                     {"cvPayDate", "结算日期", "PayDate"},
                     {"cvBillId", "BillId", "BILLID", false}});
    SumColumns(gdQuery, {"cvMoney"});
    // The open amount is what remains after each settlement, so a sum over the rows would count
    // the same money repeatedly; it gets the style alone.
    SumColumns(gdQuery, {"cvLeftMoney"}, false);
    cxGroupBox1->layout()->addWidget(new QLabel("单据编号", cxGroupBox1));
    edBillCode = new QLineEdit(cxGroupBox1);
    edBillCode->setObjectName("edBillCode");
    // The box only shows which bill the history belongs to. The query uses BillId, so typing
    // another code here could not change the result.
    edBillCode->setEnabled(false);
    edBillCode->setFixedWidth(180);
    cxGroupBox1->layout()->addWidget(edBillCode);
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计%1张单据");
}

void TfmMaterialFlowBillPaymentDetailQuery::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmMaterialFlowBillPaymentDetailQuery::UpdateActions() {
    TfmQueryAction::UpdateActions();
    Footer->Update();
}

void TfmMaterialFlowBillPaymentDetailQuery::BindParams() {
    // BillId stays 0 until ExecuteWithParams has set it, so a window opened without its parameters
    // asks for bill 0.
    QueryParams->AddParamMap("ABillId", pcEqual, Variant(BillId));
    QueryParams->AddParamMap("STARTDATE", pcMajorOrEqual, edBeginDate);
    QueryParams->AddParamMap("ENDDATE", pcLessOrEqual, edEndDate, true);
}

void TqxMaterialFlowBillPaymentDetailQueryAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    SetQueryMethodName("ExecuteQueryBySP");
}

void TqxMaterialFlowBillPaymentDetailQueryAction::DoAfterQueryData() {
    TqxQueryActionHandler::DoAfterQueryData();
    data::DataTable* t = QueryDataTable();
    // The walk gets the bill's logistics money kept from the last ExecuteWithParams. Querying
    // again from the window with other dates therefore still uses the same amount.
    if (t && t->Active()) WalkHistory(*t, MaterialFlowMoney);
}

bool TqxMaterialFlowBillPaymentDetailQueryAction::ExecuteWithParams(const TqxParams& params) {
    const bool result = TqxQueryActionHandler::ExecuteWithParams(params);
    auto* f = dynamic_cast<TfmMaterialFlowBillPaymentDetailQuery*>(GetActionForm());
    // All five values are needed. With fewer, the window stays open as it is and no query is
    // started.
    if (!f || params.Count() < 5) return result;
    TqxParams p;
    p.Assign(params);
    f->BillId = p.Items(0).Value.AsInt64Def(0);
    f->edBillCode->setText(QString::fromStdString(p.Items(1).Value.AsStringDef("")));
    f->edBeginDate->setDate(ToQDate(p.Items(2).Value));
    f->edEndDate->setDate(ToQDate(p.Items(3).Value));
    // A missing amount becomes zero. It has to be stored before the query below, because
    // DoAfterQueryData hands it to the walk over the new rows.
    MaterialFlowMoney = p.Items(4).Value.IsEmptyOrNull() ? Currency() : p.Items(4).Value.AsCurrency();
    f->ExecuteAction(f->actQuery);
    return result;
}

void TqxMaterialFlowBillPaymentDetailQueryAction::RegisterSelf() {
    // The bill list opens this window by the same caption, so both strings have to change
    // together.
    RegisterPluginAction(kBillPaymentDetailId, "物流单据结算明细查询",
                         ActionClassOf<TqxMaterialFlowBillPaymentDetailQueryAction>(),
                         PluginFormClass<TfmMaterialFlowBillPaymentDetailQuery>(), atFinanceReport);
}

}  // namespace qx
