/*
 * Builds the bill window that sets a grid of accounts and amounts above a second grid of the bills
 * those amounts settle. The form draws and routes, while the settlement editor decides what may be
 * assigned, saved or redone; it pulls the bill's current figures through BillState and reports
 * back through RefreshSettlement. An edit in either grid ends in UpdateDetailInfo, which renews
 * the totals and then the settlement. A new partner or company reaches the editor through the
 * field hook on cdsBill, which exists only once SetActionObject has attached a bill handler.
 */
#include "fuMaterialFlowBillForm.h"
#include "qxBillGridEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "qxActionController.h"
#include "qxBillAccounts.h"
#include "qxCellEditorKeys.h"
#include "qxBillActionExport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxMoneyFormat.h"
#include "qxRemoteService.h"
#include "qxText.h"

#include "qxMaterialFlowBillAction.h"
#include "qxMaterialFlowBillSupport.h"
#include "qxMaterialFlowMoneyDelegate.h"
#include "qxMaterialFlowSettlementModel.h"

namespace qx {

using namespace materialflowbill;

// ---- detail grid: the accounts and their amounts

namespace {

// The values are positions in the list DetailColumns returns and are also used as view columns, so
// the two must be reordered together.
enum { cAccount, cMoney, cRemark, cRefBillMoney, cOldMoney };

// The two kinds of bill share fields and column names; only the captions of the account and the
// amount come from the kind.
std::vector<TqxBillDetailColumn> DetailColumns(const TqxMaterialFlowBillKind& kind) {
    return {{"ACCOUNT_ID", kind.AccountCaption, "cvBillDetailAccountId"},
            {"TOTALMONEY", kind.MoneyCaption, "cvBillDetailTOTALMONEY"},
            {"REMARK", "备 注", "cvBillDetailRemark"},
            {"REFBILLMONEY", "单据总金额", "cvBillDetailRefBillMoney", 0, true},
            {"OLDMONEY", "已付金额", "cvBillDetailOldMoney", 0, true}};
}

// Accounts show their names and edit by id; amounts show under their column's style.
QVariant AccountCellData(const TqxBillDetailModel& m, int row, int column, int role) {
    // For the account and remark columns an alignment request falls through to the role test below
    // and returns an empty value, which leaves them at the view's default alignment.
    if (role == Qt::TextAlignmentRole && column != cAccount && column != cRemark)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Variant v = m.Cell(row, m.DetailColumns().at(static_cast<size_t>(column)).Field);
    if (column == cAccount)
        return role == Qt::EditRole ? QVariant::fromValue(v.AsInt64Def(0)) : QVariant(Q(BillAccountName(v.AsInt64Def(0))));
    if (column == cRemark) return Q(v.AsStringDef(""));
    // The editor gets the plain amount without the column's style, and an empty text for a null
    // amount, so an unset cell doesn't open with a zero in it.
    if (role == Qt::EditRole) return v.IsEmptyOrNull() ? QString() : Q(MoneyOf(v).ToString());
    return Q(StyledMoney(v, m.ColumnStyle(column)));
}

}  // namespace

// Writes one edited cell to the detail table and returns whether it was posted. The constructor
// hooks it into the detail model's CellSetData. The new value is worked out in full before the
// record enters edit mode.
bool TfmMaterialFlowBill::SetDetailCell(int row, int column, const QVariant& value) {
    bool ok = false;
    data::DataTable& t = cdsBillDetail;
    RunGuarded([&] {
        t.MoveTo(row);
        Variant v;
        if (column == cAccount) {
            const int64_t id = value.toLongLong();
            // An id of 0 stands for no account in the cell data, so it goes back to the table as
            // null and not as a reference to account 0.
            v = id > 0 ? Variant(id) : Variant::Null();
        } else if (column == cMoney) {
            Currency c;
            if (!ParseMoney(value.toString().toStdString(), c)) {
                TqxClientUtils::ShowTip("请输入正确的金额！");
                // This leaves only the lambda: ok stays false, and the cancel and refresh after
                // the guarded block still run.
                return;
            }
            v = Variant(c);
        } else {
            v = Variant(value.toString().trimmed().toStdString());
        }
        if (!t.InEdit()) t.Edit();
        t.SetValue(detailModel_->DetailColumns().at(static_cast<size_t>(column)).Field, v);
        t.Post();
        ok = true;
    });
    // Catches a record left open when SetValue or Post did not get through; without the cancel the
    // refused value would stay pending in the table.
    if (t.InEdit() && !ok) t.Cancel();
    // Runs after a refusal too, so the grid goes back to showing what the table holds.
    UpdateDetailInfo();
    return ok;
}

// ---- form

TfmMaterialFlowBill::TfmMaterialFlowBill(TqxActionHandler* owner, const TqxMaterialFlowBillKind& kind)
    : TqxBillActionForm(owner),
      Kind(kind),
      AssignedAdapter(std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService())),
      AssignBillDataAdapter(std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService())),
      Settlement(std::make_unique<TqxMaterialFlowSettlementEditor>(
          kind, TqxMaterialFlowServer::Remote(*AssignedAdapter, *AssignBillDataAdapter))),
      cdsReceiveBillDetail(Settlement->Rows),
      cdsBillForAssign(Settlement->OpenBills) {
    // A callback and not a copy: the editor gets the bill's figures as they are at the moment it
    // asks, including amounts changed since the last call.
    Settlement->Bill = [this] { return BillState(); };
    Settlement->OnChanged = [this] { RefreshSettlement(); };
    setObjectName(kind.Collection ? "fmMaterialFlowReceive" : "fmMaterialFlowPay");
    edHandleFee = AddHeaderEditor("edHandleFee", "HANDLEFEE", "手 续 费");
    // The bill is the carrier's own: its company chooser takes the place of the
    // sales bills' collection box, company and amount.
    for (QWidget* e : {static_cast<QWidget*>(ckEnableMaterialFlow), static_cast<QWidget*>(edMaterialFlowCompanyEdit),
                       static_cast<QWidget*>(edMaterialFlowMoneyEdit)}) {
        FindLayoutItemOf(e)->setVisible(false);
        e->setVisible(false);
    }
    // The hidden editor and its layout item get names of their own before the chooser is added as
    // edMaterialFlowCompany, so a lookup by that name can't land on them.
    FindLayoutItemOf(edMaterialFlowCompanyEdit)->setObjectName("edMaterialFlowCollectionCompanyItem");
    edMaterialFlowCompanyEdit->setObjectName("edMaterialFlowCollectionCompany");
    edMaterialFlowCompany = new QComboBox(lcBill);
    edMaterialFlowCompany->setFixedWidth(160);
    AddHeaderItem("edMaterialFlowCompany", "物流公司", edMaterialFlowCompany);
    // Qt emits activated for the user's choice only, not for setCurrentIndex, so showing a bill's
    // company doesn't write it back. The flag guards the same rule.
    connect(edMaterialFlowCompany, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (showingCompany_) return;
        RunGuarded([this] {
            if (!cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
            const int64_t id = edMaterialFlowCompany->currentData().toLongLong();
            if (!cdsBill.InEdit()) cdsBill.Edit();
            // The blank entry carries id 0 and clears the field. Once SetActionObject has hooked
            // cdsBill, setting the field also leads to OnBillFieldChange, so the settlement needs
            // no call from here.
            cdsBill.SetValue("MATERIALFLOWCOMPANY_ID", id > 0 ? Variant(id) : Variant::Null());
            cdsBill.Post();
        });
        UpdateActions();
    });

    // The settlement bar and grid below the accounts.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    auto* detail = GetBillGrid();
    // With no stretch and a height cap, the accounts leave the spare height to the settlement
    // grid, which is inserted below with a stretch of 1.
    main->setStretchFactor(detail, 0);
    detail->setMaximumHeight(160);
    Panel1 = new QWidget(ClientArea());
    Panel1->setObjectName("Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 4, 0, 4);
    actAutoAssign = NewAction("actAutoAssign", "自动结算", [this] { actAutoAssignExecute(); });
    actAssignSave = NewAction("actAssignSave", "保存结算结果", [this] { actAssignSaveExecute(); });
    actAssignBill = NewAction("actAssignBill", "重新结算", [this] { actAssignBillExecute(); });
    // This list sets the order of the buttons on the bar, which differs from the order in which
    // the actions are created.
    for (QAction* a : {actAssignBill, actAutoAssign, actAssignSave}) {
        auto* b = new QToolButton(Panel1);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(b);
    }
    ckDisplayRedWordBill = new QCheckBox(QString::fromUtf8("显示红冲单据"), Panel1);
    ckDisplayRedWordBill->setObjectName("ckDisplayRedWordBill");
    bar->addWidget(ckDisplayRedWordBill);
    bar->addStretch();
    bar->addWidget(new QLabel(QString::fromUtf8("可结算金额："), Panel1));
    lblLeftMoney = new QLabel("0.00", Panel1);
    lblLeftMoney->setObjectName("lblLeftMoney");
    bar->addWidget(lblLeftMoney);
    cvReceiveBillDetail = new QTableView(ClientArea());
    cvReceiveBillDetail->setObjectName("cvReceiveBillDetail");
    auto* model = new TqxSettlementModel(*Settlement, cvReceiveBillDetail);
    // A changed settlement amount takes the same route as a changed account amount, so totals,
    // footers and the remaining money are renewed together.
    model->AfterEdit = [this] { UpdateDetailInfo(); };
    assignModel_ = model;
    cvReceiveBillDetail->setModel(model);
    cvReceiveBillDetail->horizontalHeader()->setStretchLastSection(true);
    cvReceiveBillDetail->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui::KeepGridKeysInCells(cvReceiveBillDetail);
    lbAssignFooter = new QLabel(ClientArea());
    lbAssignFooter->setObjectName("lbAssignFooter");
    // After the detail footer's row, before the attachments.
    QLabel* footer = DetailFooter();
    // Starts at the end of the layout, which is where the settlement goes if the footer isn't
    // found. The footer may be an item itself or sit inside a nested row, so both are tested. With
    // the footer in item 2, at becomes 3 and the bar, grid and settlement footer take places 3, 4
    // and 5.
    int at = main->count();
    for (int i = 0; i < main->count(); ++i) {
        QLayoutItem* item = main->itemAt(i);
        if (item->widget() == footer || (item->layout() && item->layout()->indexOf(footer) >= 0)) {
            at = i + 1;
            break;
        }
    }
    main->insertWidget(at, Panel1);
    main->insertWidget(at + 1, cvReceiveBillDetail, 1);
    main->insertWidget(at + 2, lbAssignFooter);
    connect(ckDisplayRedWordBill, &QCheckBox::toggled, this, [this] { RefreshSettlement(); });
    // A double click opens the settled bill.
    connect(cvReceiveBillDetail, &QTableView::doubleClicked, this, [this, model](const QModelIndex& index) {
        // View rows are not table records, since the red bill check box changes which rows are
        // shown; RecNo translates, and a negative result means there is no record behind the row.
        const int rec = model->RecNo(index.row());
        // In an editable cell a double click belongs to the cell editor, so it must not open
        // another bill.
        if (rec < 0 || model->Editable(index.column(), rec)) return;
        const int64_t id = model->Cell(rec, "REFBILLID").AsInt64Def(0);
        if (id > 0) RunGuarded([id] { ActionController().OpenBill(id); });
    });

    detailModel_ = UsePluginDetailModel(DetailColumns(kind));
    detailModel_->CellData = [this](int r, int c, int role) { return AccountCellData(*detailModel_, r, c, role); };
    detailModel_->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) {
        // The outcome travels in ok; the hook itself returns true even when the value was refused.
        ok = SetDetailCell(r, c, v);
        return true;
    };
    // The view doesn't take ownership of a column delegate, so the grid is passed as its parent to
    // have it destroyed with the grid.
    detail->setItemDelegateForColumn(cAccount, new TqxBillAccountDelegate(*this, detail));
}

// May be called more than once, but the hooks are set only on the first call that finds a bill
// handler. Without hooked_, each call would wrap OnFieldChange again and one change would set the
// owner several times.
void TfmMaterialFlowBill::SetActionObject(TqxActionHandler* handler) {
    TqxBillActionForm::SetActionObject(handler);
    if (hooked_ || !GetBillAction()) return;
    hooked_ = true;
    // The settled bills' layout, kept beside the lines' (the bill's name and the grid's).
    settlementColumns_ =
        std::make_unique<TqxGridColumnController>(cvReceiveBillDetail, handler->GetActionName() + ".cvReceiveBillDetail");
    // Partner and company chosen: the settlement follows (after any earlier handler).
    auto before = cdsBill.OnFieldChange;
    // The earlier handler is captured by value, because the assignment replaces the member it was
    // copied from.
    cdsBill.OnFieldChange = [this, before](data::DataTable& t, int field) {
        if (before) before(t, field);
        OnBillFieldChange(t.Fields().at(static_cast<size_t>(field)).name);
    };
}

// Passes a newly chosen partner or company on to the settlement. Changes made while the handler is
// loading are skipped, since they are stored values and not a new choice.
void TfmMaterialFlowBill::OnBillFieldChange(const std::string& field) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetLoading()) return;
    const bool partner = text::SameText(field, "PARTNER_ID");
    if (!partner && !text::SameText(field, "MATERIALFLOWCOMPANY_ID")) return;
    const int64_t id = cdsBill.Value(field).AsInt64Def(0);
    // Clearing the partner or company leaves the settlement with the owner it had.
    if (id <= 0) return;
    RunGuarded([&] {
        // The flag tells the editor which of the two the id belongs to: true for a partner, false
        // for a logistics company.
        Settlement->SetOwner(id, partner);
        UpdateActions();
    });
}

QWidget* TfmMaterialFlowBill::GetFocusControl() { return GetFormControl("edPartner"); }

void TfmMaterialFlowBill::InitForm() {
    TqxBillActionForm::InitForm();
    // These inherited header fields are hidden along with their layout items, so no caption is
    // left behind; one that the form doesn't have is skipped.
    for (const char* n : {"edStoreHouse", "edCurMoney", "edDiscRate"})
        if (QWidget* e = GetFormControl(n)) {
            e->setVisible(false);
            FindLayoutItemOf(e)->setVisible(false);
        }
    SetHeaderCaption(GetFormControl("edTotalMoney"), Kind.TotalCaption);
    FillCompanies();
}

// Rebuilds the chooser from the lookup table. Entry 0 is always the blank one with id 0, and
// ShowCompany relies on that as its fallback. If the table is missing, inactive or lacks the id or
// name column, the blank entry is all there is.
void TfmMaterialFlowBill::FillCompanies() {
    showingCompany_ = true;
    edMaterialFlowCompany->clear();
    edMaterialFlowCompany->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    if (data::DataTable* t = Framework().GetLookupInterface().GetMaterialFlowCompanyLookupTable(); t && t->Active()) {
        const int id = t->FindField("ID_"), name = t->FindField("NAME_"), stopped = t->FindField("STOPED");
        for (int i = 0; id >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            // Stopped companies can't be chosen. When the table has no such column, none are left
            // out.
            if (stopped >= 0 && row.at(static_cast<size_t>(stopped)).AsInt64Def(0) == 1) continue;
            edMaterialFlowCompany->addItem(Q(row.at(static_cast<size_t>(name)).AsStringDef("")),
                                           QVariant::fromValue<qlonglong>(row.at(static_cast<size_t>(id)).AsInt64Def(0)));
        }
    }
    showingCompany_ = false;
}

// Brings the chooser in line with the bill. It is filled by hand and not bound to the field, so
// the methods that load, create or change the status of a bill have to call this.
void TfmMaterialFlowBill::ShowCompany() {
    showingCompany_ = true;
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    const qlonglong id = has ? cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) : 0;
    int at = edMaterialFlowCompany->findData(QVariant::fromValue(id));
    // The bill names a company the list doesn't hold, perhaps because the lookup table was filled
    // later, so the list is rebuilt once. If the id is still absent, the blank entry is shown and
    // the field keeps its value.
    if (at < 0 && id > 0) {
        FillCompanies();
        // FillCompanies clears the flag on its way out, so it has to be raised again for the index
        // change below.
        showingCompany_ = true;
        at = edMaterialFlowCompany->findData(QVariant::fromValue(id));
    }
    edMaterialFlowCompany->setCurrentIndex(std::max(at, 0));
    edMaterialFlowCompany->setEnabled(has && !cdsBill.ReadOnly());
    showingCompany_ = false;
}

// Called again after each reload in UpdateDetailInfo, so the two reference columns stay hidden
// whatever the reload did to the view.
void TfmMaterialFlowBill::InitDetailColumns() {
    auto* view = GetBillGrid();
    if (!detailModel_) return;
    view->setColumnHidden(cRefBillMoney, true);
    view->setColumnHidden(cOldMoney, true);
    view->setColumnWidth(cAccount, 200);
    view->setColumnWidth(cMoney, 140);
}

// Each pair holds a control or column name and a style name. The name's prefix decides which grid
// a column belongs to, and names that match no column are skipped. Both grids are refreshed at the
// end, because the styles also change how existing amounts are displayed.
void TfmMaterialFlowBill::ApplyEditingStyles(const std::vector<std::pair<std::string, std::string>>& AColumns,
                                             const std::vector<std::pair<std::string, std::string>>& AHeaders) {
    TqxBillDetailModel* detail = detailModel_;
    TqxSettlementModel* assign = assignModel_;
    if (!detail || !assign) return;
    const std::string detailPrefix = "cvBillDetail", assignPrefix = "cvReceiveBillDetail";
    // Swaps a column's delegate: a styled money editor, or none, which returns the column to the
    // grid's default. The view doesn't delete the replaced delegate, so that is done here,
    // deferred in case it is still in use. The grid's default delegate is spared, as other columns
    // share it.
    auto use = [](QTableView* grid, int column, const std::string& style, bool editor) {
        QAbstractItemDelegate* old = grid->itemDelegateForColumn(column);
        grid->setItemDelegateForColumn(column, editor ? new TqxMoneyStyleDelegate(style, grid) : nullptr);
        if (old && old != grid->itemDelegate()) old->deleteLater();
    };
    for (const auto& [name, style] : AColumns) {
        if (name.rfind(assignPrefix, 0) == 0) {
            // The rest of the name is the field: cvReceiveBillDetailMoney gives MONEY, which is
            // both the key in Styles and the one column that gets a money editor.
            const std::string field = text::UpperAscii(name.substr(assignPrefix.size()));
            const int c = assign->Column(field.c_str());
            if (c < 0) continue;
            assign->Styles[field] = style;
            use(cvReceiveBillDetail, c, style, field == "MONEY");
        } else if (name.rfind(detailPrefix, 0) == 0) {
            // The full name is tried first because it need not contain the field:
            // cvBillDetailAccountId stands for ACCOUNT_ID. Only then is the part after the prefix
            // looked up as a field.
            int c = detail->ColumnByName(name);
            if (c < 0) c = detail->ColumnByField(name.substr(detailPrefix.size()));
            if (c < 0) continue;
            detail->SetColumnStyle(c, style);
            use(GetBillGrid(), c, style, c == cMoney);
        }
    }
    // Typed header money keeps the style's decimals and minimum (the fee is never negative).
    for (const auto& [name, style] : AHeaders) {
        auto* e = qobject_cast<QLineEdit*>(GetFormControl(name));
        const ui::SpinEditStyle* s = SpinStyle(style);
        if (!e || e->isReadOnly()) continue;
        // The more generous of the two formats wins: 2 decimals for editing and 4 for display
        // allow 4. Without a known style it is 2.
        const int decimals =
            s ? std::max(ui::SpinEditStyle::DecimalsOf(s->EditFormat), ui::SpinEditStyle::DecimalsOf(s->DisplayFormat)) : 2;
        const bool negative = name != "edHandleFee" && s && s->MinValue < 0;
        // With 2 decimals and no negatives this accepts 1,234.5 and an empty text, but not 1.234
        // or -1. Thousands separators count towards the 16 characters before the point.
        const QString pattern = QString("^%1[\\d,]{0,16}(\\.\\d{0,%2})?$").arg(negative ? "-?" : "").arg(decimals);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    }
    detail->Reload();
    RefreshSettlement();
}

// Sets what may be edited for the new status. The accounts need a normal bill and a writable
// table, while the settlement grid follows the editor's own Writable rule, so one can be open
// while the other is closed.
void TfmMaterialFlowBill::BillStatusChanged() {
    TqxBillActionForm::BillStatusChanged();
    ShowCompany();
    TqxBillActionHandler* h = GetBillAction();
    const bool cells = h && h->GetBillStatus() == bsNormal && !cdsBillDetail.ReadOnly();
    GetBillGrid()->setEditTriggers(cells ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    cvReceiveBillDetail->setEditTriggers(SettlementWritable() ? QAbstractItemView::AllEditTriggers
                                                              : QAbstractItemView::NoEditTriggers);
    // The detail grid's selection, only while the settlement may be changed.
    cvReceiveBillDetail->setSelectionMode(cdsReceiveBillDetail.ReadOnly() ? QAbstractItemView::SingleSelection
                                                                           : GetBillGrid()->selectionMode());
    RefreshSettlement();
}

// The order matters: the accounts are reloaded and totalled first, and the settlement comes last
// because its remaining money depends on that total.
void TfmMaterialFlowBill::UpdateDetailInfo() {
    TqxBillActionForm::UpdateDetailInfo();
    if (detailModel_) detailModel_->Reload();
    if (detailModel_) InitDetailColumns();
    DetailFooter()->setText(Q(FormatCurr("金额￥：0.0000", DetailTotal())));
    RefreshSettlement();
}

void TfmMaterialFlowBill::AfterFillBillData() {
    TqxBillActionForm::AfterFillBillData();
    ShowCompany();
}

void TfmMaterialFlowBill::AfterNewBill() {
    TqxBillActionForm::AfterNewBill();
    ShowCompany();
}

void TfmMaterialFlowBill::InitExportHeaderControls(TqxBillDataExchange* AExchange) {
    TqxBillActionForm::InitExportHeaderControls(AExchange);
    for (const char* n : {"edPartner", "edTotalMoney", "edHandleFee"})
        if (QWidget* e = GetFormControl(n); e && !ConfiguredCaption(e).empty()) AExchange->AddHeader(ConfiguredCaption(e), e);
    AExchange->AddHeader(ConfiguredCaption(edMaterialFlowCompany, "物流公司"), edMaterialFlowCompany);
}

bool TfmMaterialFlowBill::SettlementWritable() const { return Settlement->Writable(); }

void TfmMaterialFlowBill::UpdateActions() {
    TqxBillActionForm::UpdateActions();
    // The settlement's state depends on the bill handler, so until one is attached its actions and
    // the remaining money are left as they are.
    if (!GetBillAction()) return;
    actAutoAssign->setEnabled(Settlement->CanAssign());
    actAssignSave->setEnabled(Settlement->CanAssign());
    actAssignBill->setEnabled(Settlement->CanReassign());
    RefreshLeftMoney();
}

// ---- amounts

Currency TfmMaterialFlowBill::DetailTotal() { return Editor().LinesMoney(); }

// Takes a fresh snapshot of the bill for the settlement editor. Without a handler it returns the
// default state, and without a bill record the partner and company keep their defaults. The fee
// comes from the editor's text and not from the table, so one still being typed already counts;
// 1,234.50 is read as 1234.50.
TqxMaterialFlowBillState TfmMaterialFlowBill::BillState() {
    TqxMaterialFlowBillState b;
    TqxBillActionHandler* h = GetBillAction();
    if (!h) return b;
    b.Loaded = cdsBill.Active();
    b.Normal = h->GetBillStatus() == bsNormal;
    b.Audited = h->GetBillStatus() == bsAudited;
    b.BillId = h->BillId;
    if (cdsBill.Active() && !cdsBill.IsEmpty()) {
        b.PartnerId = cdsBill.Value("PARTNER_ID").AsInt64Def(0);
        b.CompanyId = cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0);
    }
    b.UserId = LoginInfo().UserId;
    b.DetailTotal = DetailTotal();
    // The fee as its editor shows it; 0 when that is no number.
    if (!ParseMoney(edHandleFee->text().remove(',').toStdString(), b.HandleFee)) b.HandleFee = Currency();
    b.ShowOpenBills = ClientConfig().ShowDetailForAssign;
    return b;
}

void TfmMaterialFlowBill::RefreshLeftMoney() { lblLeftMoney->setText(Q(Settlement->LeftText())); }

// Rebuilds the visible settlement rows. The footer is computed from the rows shown, so ticking the
// red bill box can change it. Hidden columns and widths are set again after each rebuild.
void TfmMaterialFlowBill::RefreshSettlement() {
    TqxSettlementModel* m = assignModel_;
    if (!m) return;
    m->Rebuild(ckDisplayRedWordBill->isChecked());
    lbAssignFooter->setText(Q(Settlement->FooterText(m->Shown())));
    cvReceiveBillDetail->setColumnHidden(m->Column("OLDMONEY"), true);
    cvReceiveBillDetail->setColumnWidth(m->Column("REFBILLCODE"), 160);
    cvReceiveBillDetail->setColumnWidth(m->Column("REFBILLTYPENAME"), 110);
    RefreshLeftMoney();
}

// ---- settlement

void TfmMaterialFlowBill::LoadSettlement(int64_t billId) { Settlement->Load(billId); }

// Returns true when saved, or when there is no bill handler and so nothing to save; false tells
// the caller to stop. Cells still being edited in either grid are posted first, otherwise Save
// would work with the old amounts.
bool TfmMaterialFlowBill::SaveSettlement(bool quiet) {
    if (!GetBillAction()) return true;
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    if (cdsReceiveBillDetail.InEdit()) cdsReceiveBillDetail.Post();
    RefreshLeftMoney();
    switch (Settlement->Save(quiet)) {
        case TqxMaterialFlowSettlementEditor::TqxSave::OverAssigned:
            // to the amounts that settle too little
            GetBillGrid()->setFocus();
            // Puts the cursor on the amount of the current account, the figure to be corrected. A
            // negative record number is raised to 0, the first row.
            if (cdsBillDetail.Active() && !cdsBillDetail.IsEmpty())
                GetBillGrid()->setCurrentIndex(GetBillGrid()->model()->index(std::max(cdsBillDetail.RecNo(), 0), cMoney));
            return false;
        case TqxMaterialFlowSettlementEditor::TqxSave::Refused:
            UpdateActions();
            return false;
        case TqxMaterialFlowSettlementEditor::TqxSave::Saved:
            break;
    }
    UpdateActions();
    return true;
}

void TfmMaterialFlowBill::actAutoAssignExecute() {
    // The amount being typed has to be in the table before the editor shares the total out over
    // the open bills.
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    // The check box state goes along, so the assignment is told whether red bills are on display.
    Settlement->AutoAssign(ckDisplayRedWordBill->isChecked());
    UpdateActions();
}

void TfmMaterialFlowBill::actAssignSaveExecute() {
    // Nothing is posted or saved when this check fails; SaveSettlement deals with the later
    // outcomes itself, so its result isn't needed here.
    if (!Settlement->CheckBillExists()) return;
    SaveSettlement(false);
}

void TfmMaterialFlowBill::actAssignBillExecute() {
    Settlement->Reassign();
    UpdateActions();
}

}  // namespace qx
