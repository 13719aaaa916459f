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
#include "qxCellEditorKeys.h"
#include "qxBillActionExport.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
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

const TqxMaterialFlowBillKind kMaterialFlowReceiveKind{true, "代收金额", "收款账户", "收款金额", "代收总金额",
                                                       "请输入收款账户！"};
const TqxMaterialFlowBillKind kMaterialFlowPayKind{false, "代付金额", "付款账户", "付款金额", "代付总金额",
                                                   "请输入付款账户！"};

// ---- detail grid: the accounts and their amounts

namespace {

enum { cAccount, cMoney, cRemark, cRefBillMoney, cOldMoney };

std::vector<TqxBillDetailColumn> DetailColumns(const TqxMaterialFlowBillKind& kind) {
    return {{"ACCOUNT_ID", kind.AccountCaption, "cvBillDetailAccountId"},
            {"TOTALMONEY", kind.MoneyCaption, "cvBillDetailTOTALMONEY"},
            {"REMARK", "备 注", "cvBillDetailRemark"},
            {"REFBILLMONEY", "单据总金额", "cvBillDetailRefBillMoney", 0, true},
            {"OLDMONEY", "已付金额", "cvBillDetailOldMoney", 0, true}};
}

// Accounts show their names and edit by id; amounts show under their column's style.
QVariant AccountCellData(const TqxBillDetailModel& m, int row, int column, int role) {
    if (role == Qt::TextAlignmentRole && column != cAccount && column != cRemark)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const Variant v = m.Cell(row, m.DetailColumns().at(static_cast<size_t>(column)).Field);
    if (column == cAccount)
        return role == Qt::EditRole ? QVariant::fromValue(v.AsInt64Def(0)) : QVariant(Q(BillAccountName(v.AsInt64Def(0))));
    if (column == cRemark) return Q(v.AsStringDef(""));
    if (role == Qt::EditRole) return v.IsEmptyOrNull() ? QString() : Q(MoneyOf(v).ToString());
    return Q(StyledMoney(v, m.ColumnStyle(column)));
}

}  // namespace

bool TfmMaterialFlowBill::SetDetailCell(int row, int column, const QVariant& value) {
    bool ok = false;
    data::DataTable& t = cdsBillDetail;
    RunGuarded([&] {
        t.MoveTo(row);
        Variant v;
        if (column == cAccount) {
            const int64_t id = value.toLongLong();
            v = id > 0 ? Variant(id) : Variant::Null();
        } else if (column == cMoney) {
            Currency c;
            if (!ParseMoney(value.toString().toStdString(), c)) {
                TqxClientUtils::ShowTip("请输入正确的金额！");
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
    if (t.InEdit() && !ok) t.Cancel();
    UpdateDetailInfo();
    return ok;
}

// ---- form

TfmMaterialFlowBill::TfmMaterialFlowBill(TqxActionHandler* owner, const TqxMaterialFlowBillKind& kind)
    : TqxBillActionForm(owner), Kind(kind) {
    setObjectName(kind.Collection ? "fmMaterialFlowReceive" : "fmMaterialFlowPay");
    edHandleFee = AddHeaderEditor("edHandleFee", "HANDLEFEE", "手 续 费");
    // The bill is the carrier's own: its company chooser takes the place of the
    // sales bills' collection box, company and amount.
    for (QWidget* e : {static_cast<QWidget*>(ckEnableMaterialFlow), static_cast<QWidget*>(edMaterialFlowCompanyEdit),
                       static_cast<QWidget*>(edMaterialFlowMoneyEdit)}) {
        FindLayoutItemOf(e)->setVisible(false);
        e->setVisible(false);
    }
    FindLayoutItemOf(edMaterialFlowCompanyEdit)->setObjectName("edMaterialFlowCollectionCompanyItem");
    edMaterialFlowCompanyEdit->setObjectName("edMaterialFlowCollectionCompany");
    edMaterialFlowCompany = new QComboBox(lcBill);
    edMaterialFlowCompany->setFixedWidth(160);
    AddHeaderItem("edMaterialFlowCompany", "物流公司", edMaterialFlowCompany);
    connect(edMaterialFlowCompany, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
        if (showingCompany_) return;
        RunGuarded([this] {
            if (!cdsBill.Active() || cdsBill.IsEmpty() || cdsBill.ReadOnly()) return;
            const int64_t id = edMaterialFlowCompany->currentData().toLongLong();
            if (!cdsBill.InEdit()) cdsBill.Edit();
            cdsBill.SetValue("MATERIALFLOWCOMPANY_ID", id > 0 ? Variant(id) : Variant::Null());
            cdsBill.Post();
        });
        UpdateActions();
    });

    // The settlement bar and grid below the accounts.
    auto* main = static_cast<QVBoxLayout*>(ClientArea()->layout());
    auto* detail = GetBillGrid();
    main->setStretchFactor(detail, 0);
    detail->setMaximumHeight(160);
    Panel1 = new QWidget(ClientArea());
    Panel1->setObjectName("Panel1");
    auto* bar = new QHBoxLayout(Panel1);
    bar->setContentsMargins(0, 4, 0, 4);
    actAutoAssign = NewAction("actAutoAssign", "自动结算", [this] { actAutoAssignExecute(); });
    actAssignSave = NewAction("actAssignSave", "保存结算结果", [this] { actAssignSaveExecute(); });
    actAssignBill = NewAction("actAssignBill", "重新结算", [this] { actAssignBillExecute(); });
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
    auto* model = new TqxSettlementModel(*this, cvReceiveBillDetail);
    assignModel_ = model;
    cvReceiveBillDetail->setModel(model);
    cvReceiveBillDetail->horizontalHeader()->setStretchLastSection(true);
    cvReceiveBillDetail->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui::KeepGridKeysInCells(cvReceiveBillDetail);
    lbAssignFooter = new QLabel(ClientArea());
    lbAssignFooter->setObjectName("lbAssignFooter");
    // After the detail footer's row, before the attachments.
    QLabel* footer = DetailFooter();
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
        const int rec = model->RecNo(index.row());
        if (rec < 0 || model->Editable(index.column(), rec)) return;
        const int64_t id = model->Cell(rec, "REFBILLID").AsInt64Def(0);
        if (id > 0) RunGuarded([id] { ActionController().OpenBill(id); });
    });

    detailModel_ = UsePluginDetailModel(DetailColumns(kind));
    detailModel_->CellData = [this](int r, int c, int role) { return AccountCellData(*detailModel_, r, c, role); };
    detailModel_->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) {
        ok = SetDetailCell(r, c, v);
        return true;
    };
    detail->setItemDelegateForColumn(cAccount, new TqxBillAccountDelegate(*this, detail));

    AssignedAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService());
    AssignBillDataAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService());
}

void TfmMaterialFlowBill::SetActionObject(TqxActionHandler* handler) {
    TqxBillActionForm::SetActionObject(handler);
    if (hooked_ || !GetBillAction()) return;
    hooked_ = true;
    // Partner and company chosen: the settlement follows (after any earlier handler).
    auto before = cdsBill.OnFieldChange;
    cdsBill.OnFieldChange = [this, before](data::DataTable& t, int field) {
        if (before) before(t, field);
        OnBillFieldChange(t.Fields().at(static_cast<size_t>(field)).name);
    };
}

void TfmMaterialFlowBill::OnBillFieldChange(const std::string& field) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetLoading()) return;
    const bool partner = text::SameText(field, "PARTNER_ID");
    if (!partner && !text::SameText(field, "MATERIALFLOWCOMPANY_ID")) return;
    const int64_t id = cdsBill.Value(field).AsInt64Def(0);
    if (id <= 0) return;
    RunGuarded([&] { partner ? SetSettlementPartner(id) : SetSettlementCompany(id); });
}

QWidget* TfmMaterialFlowBill::GetFocusControl() { return GetFormControl("edPartner"); }

void TfmMaterialFlowBill::InitForm() {
    TqxBillActionForm::InitForm();
    for (const char* n : {"edStoreHouse", "edCurMoney", "edDiscRate"})
        if (QWidget* e = GetFormControl(n)) {
            e->setVisible(false);
            FindLayoutItemOf(e)->setVisible(false);
        }
    SetHeaderCaption(GetFormControl("edTotalMoney"), Kind.TotalCaption);
    FillCompanies();
}

void TfmMaterialFlowBill::FillCompanies() {
    showingCompany_ = true;
    edMaterialFlowCompany->clear();
    edMaterialFlowCompany->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    if (data::DataTable* t = Framework().GetLookupInterface().GetMaterialFlowCompanyLookupTable(); t && t->Active()) {
        const int id = t->FindField("ID_"), name = t->FindField("NAME_"), stopped = t->FindField("STOPED");
        for (int i = 0; id >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            if (stopped >= 0 && row.at(static_cast<size_t>(stopped)).AsInt64Def(0) == 1) continue;
            edMaterialFlowCompany->addItem(Q(row.at(static_cast<size_t>(name)).AsStringDef("")),
                                           QVariant::fromValue<qlonglong>(row.at(static_cast<size_t>(id)).AsInt64Def(0)));
        }
    }
    showingCompany_ = false;
}

void TfmMaterialFlowBill::ShowCompany() {
    showingCompany_ = true;
    const bool has = cdsBill.Active() && !cdsBill.IsEmpty();
    const qlonglong id = has ? cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) : 0;
    int at = edMaterialFlowCompany->findData(QVariant::fromValue(id));
    if (at < 0 && id > 0) {
        FillCompanies();
        showingCompany_ = true;
        at = edMaterialFlowCompany->findData(QVariant::fromValue(id));
    }
    edMaterialFlowCompany->setCurrentIndex(std::max(at, 0));
    edMaterialFlowCompany->setEnabled(has && !cdsBill.ReadOnly());
    showingCompany_ = false;
}

void TfmMaterialFlowBill::InitDetailColumns() {
    auto* view = GetBillGrid();
    if (!detailModel_) return;
    view->setColumnHidden(cRefBillMoney, true);
    view->setColumnHidden(cOldMoney, true);
    view->setColumnWidth(cAccount, 200);
    view->setColumnWidth(cMoney, 140);
}

void TfmMaterialFlowBill::ApplyEditingStyles(const std::vector<std::pair<std::string, std::string>>& AColumns,
                                             const std::vector<std::pair<std::string, std::string>>& AHeaders) {
    TqxBillDetailModel* detail = detailModel_;
    auto* assign = static_cast<TqxSettlementModel*>(assignModel_);
    if (!detail || !assign) return;
    const std::string detailPrefix = "cvBillDetail", assignPrefix = "cvReceiveBillDetail";
    auto use = [](QTableView* grid, int column, const std::string& style, bool editor) {
        QAbstractItemDelegate* old = grid->itemDelegateForColumn(column);
        grid->setItemDelegateForColumn(column, editor ? new TqxMoneyStyleDelegate(style, grid) : nullptr);
        if (old && old != grid->itemDelegate()) old->deleteLater();
    };
    for (const auto& [name, style] : AColumns) {
        if (name.rfind(assignPrefix, 0) == 0) {
            const std::string field = text::UpperAscii(name.substr(assignPrefix.size()));
            const int c = assign->Column(field.c_str());
            if (c < 0) continue;
            assign->Styles[field] = style;
            use(cvReceiveBillDetail, c, style, field == "MONEY");
        } else if (name.rfind(detailPrefix, 0) == 0) {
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
        const int decimals =
            s ? std::max(ui::SpinEditStyle::DecimalsOf(s->EditFormat), ui::SpinEditStyle::DecimalsOf(s->DisplayFormat)) : 2;
        const bool negative = name != "edHandleFee" && s && s->MinValue < 0;
        const QString pattern = QString("^%1[\\d,]{0,16}(\\.\\d{0,%2})?$").arg(negative ? "-?" : "").arg(decimals);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    }
    detail->Reload();
    RefreshSettlement();
}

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

bool TfmMaterialFlowBill::SettlementWritable() const {
    TqxBillActionHandler* h = GetBillAction();
    // Posting applies the settlement: from then on the server keeps it as it is.
    return h && cdsReceiveBillDetail.Active() && !cdsReceiveBillDetail.ReadOnly() && h->GetBillStatus() == bsNormal;
}

void TfmMaterialFlowBill::UpdateActions() {
    TqxBillActionForm::UpdateActions();
    if (!GetBillAction()) return;
    const bool rows = cdsReceiveBillDetail.Active() && !cdsReceiveBillDetail.IsEmpty();
    actAutoAssign->setEnabled(rows && SettlementWritable());
    actAssignSave->setEnabled(rows && SettlementWritable());
    actAssignBill->setEnabled(cdsBill.Active() && !cdsBill.IsEmpty() && cdsBill.Value("PARTNER_ID").AsInt64Def(0) > 0 &&
                              SettlementWritable());
    RefreshLeftMoney();
}

// ---- amounts

Currency TfmMaterialFlowBill::DetailTotal() { return Editor().LinesMoney(); }

Currency TfmMaterialFlowBill::AvailableAmount() {
    Currency fee;
    // The fee as its editor shows it; 0 when that is no number.
    if (!ParseMoney(edHandleFee->text().remove(',').toStdString(), fee)) fee = Currency();
    return TqxMaterialFlowSettlement::AvailableAmount(DetailTotal(), fee, Kind.Collection);
}

Currency TfmMaterialFlowBill::AssignedTotal() { return Settlement().AssignedTotal(); }

TqxMaterialFlowSettlement TfmMaterialFlowBill::Settlement() {
    return TqxMaterialFlowSettlement(cdsReceiveBillDetail, [](int64_t ref, int64_t bill) {
        return TqxDynamicRequest()
            .CallFunc("qxFinanceService", "GetOtherMaterialFlowBillPayMoney", {Variant(ref), Variant(bill)})
            .AsVariant()
            .AsDoubleDef(0);
    });
}

void TfmMaterialFlowBill::RefreshLeftMoney() {
    if (!cdsBill.Active()) {
        lblLeftMoney->setText("0.00");
        return;
    }
    lblLeftMoney->setText(Q(FormatCurr("0.00", AvailableAmount() - AssignedTotal())));
}

void TfmMaterialFlowBill::RefreshSettlement() {
    auto* m = static_cast<TqxSettlementModel*>(assignModel_);
    if (!m) return;
    m->Rebuild(ckDisplayRedWordBill->isChecked());
    Currency bill, old, left, money;
    int shown = 0;
    for (int row = 0; row < m->rowCount(); ++row) {
        const int rec = m->RecNo(row);
        bill = bill + MoneyOf(m->Cell(rec, "REFBILLMONEY"));
        old = old + MoneyOf(m->Cell(rec, "OLDMONEY"));
        left = left + MoneyOf(m->Cell(rec, "CURLEFTMONEY"));
        money = money + MoneyOf(m->Cell(rec, "MONEY"));
        ++shown;
    }
    const std::string sum = "合计：￥,0.00;合计：￥-,0.00";
    lbAssignFooter->setText(Q("共计：" + std::to_string(shown) + " 张单据    " + Kind.BillTotalCaption + " " +
                              FormatCurr(sum, bill) + "    未结金额 " + FormatCurr(sum, left) + "    本次结算金额 " +
                              FormatCurr(sum, money)));
    cvReceiveBillDetail->setColumnHidden(m->Column("OLDMONEY"), true);
    cvReceiveBillDetail->setColumnWidth(m->Column("REFBILLCODE"), 160);
    cvReceiveBillDetail->setColumnWidth(m->Column("REFBILLTYPENAME"), 110);
    RefreshLeftMoney();
}

// ---- settlement

bool TfmMaterialFlowBill::CheckBillExists() {
    TqxBillActionHandler* h = GetBillAction();
    const bool exists =
        h && TqxDynamicRequest().CallFunc("qxBillService", "CheckBillExists", {Variant(h->BillId)}).AsVariant().AsBool();
    if (!exists) TqxClientUtils::ShowTip("单据尚未保存，请先保存单据!");
    return exists;
}

void TfmMaterialFlowBill::LoadSettlement(int64_t billId) {
    cdsBillForAssign.Close();
    AssignedAdapter->SetGetDataCall("GetAssignedMaterialFlowBill");
    AssignedAdapter->GetDataCall().SetParam("ABillId", Variant(billId));
    const bool ro = cdsReceiveBillDetail.ReadOnly();
    cdsReceiveBillDetail.Close();
    AssignedAdapter->Fill(cdsReceiveBillDetail);
    cdsReceiveBillDetail.Open();
    // Oldest bills first: the order the automatic settlement fills them in.
    if (cdsReceiveBillDetail.FindField("REFBILLDATE") >= 0 && cdsReceiveBillDetail.FindField("REFBILLCODE") >= 0)
        cdsReceiveBillDetail.SetSort("REFBILLDATE;REFBILLCODE");
    cdsReceiveBillDetail.SetReadOnly(ro);
    RefreshSettlement();
}

void TfmMaterialFlowBill::LoadOpenBills(int64_t companyId, int64_t partnerId) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || companyId <= 0 || partnerId <= 0) return;
    // The client's own shop.
    TqxMaterialFlowSettlement::LoadOpenBills(*AssignBillDataAdapter, cdsBillForAssign, partnerId, companyId,
                                             Kind.Collection, h->BillId);
    Settlement().AppendOpenBills(cdsBillForAssign, h->BillId, LoginInfo().UserId, [] { return Framework().GetId(); });
    RefreshSettlement();
}

void TfmMaterialFlowBill::SetSettlementPartner(int64_t id) { SetSettlementOwner(id, true); }
void TfmMaterialFlowBill::SetSettlementCompany(int64_t id) { SetSettlementOwner(id, false); }

void TfmMaterialFlowBill::SetSettlementOwner(int64_t id, bool partner) {
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(GetBillAction());
    if (!h) return;
    int64_t& remembered = partner ? h->RememberedPartner : h->RememberedCompany;
    if (id == remembered) return;
    // Another partner or company: the rows so far no longer apply.
    data::DataTable& t = cdsReceiveBillDetail;
    if (t.InEdit()) t.Cancel();
    while (t.Active() && !t.IsEmpty()) {
        t.First();
        t.Delete();
    }
    remembered = id;
    if (ClientConfig().ShowDetailForAssign) LoadOpenBills(h->RememberedCompany, h->RememberedPartner);
    RefreshSettlement();
    UpdateActions();
}

bool TfmMaterialFlowBill::SetSettlementMoney(int recNo, const Variant& value) {
    data::DataTable& t = cdsReceiveBillDetail;
    if (recNo < 0 || recNo >= t.RecordCount()) return false;
    t.MoveTo(recNo);
    const std::string refused = Settlement().CheckAmount(MoneyOf(value));
    if (!refused.empty()) {
        TqxClientUtils::ShowTip(refused);
        return false;
    }
    t.Edit();
    t.SetValue("MONEY", Variant(MoneyOf(value)));
    t.SetValue("MD_", Variant(ClientNow()));
    t.Post();
    RefreshSettlement();
    return true;
}

void TfmMaterialFlowBill::SetAssignAll(int recNo, bool on) {
    data::DataTable& t = cdsReceiveBillDetail;
    if (recNo < 0 || recNo >= t.RecordCount()) return;
    t.MoveTo(recNo);
    t.Edit();
    t.SetValue("ASSIGNALL", Variant(int32_t(on ? 1 : 0)));
    t.SetValue("MONEY", Variant(on ? MoneyOf(t.Value("REFBILLMONEY")) - MoneyOf(t.Value("OLDMONEY")) : Currency()));
    t.SetValue("MD_", Variant(ClientNow()));
    t.Post();
    RefreshSettlement();
}

bool TfmMaterialFlowBill::SaveSettlement(bool quiet) {
    TqxBillActionHandler* h = GetBillAction();
    data::DataTable& t = cdsReceiveBillDetail;
    if (!h || !t.Active()) return true;
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    if (t.InEdit()) t.Post();
    RefreshLeftMoney();
    const Currency available = AvailableAmount();
    std::string refused;
    if (SettlementWritable()) {
        const std::string why = Settlement().PrepareSave(available, quiet);
        if (!why.empty()) {
            TqxClientUtils::ShowTip(why);
            GetBillGrid()->setFocus();
            if (cdsBillDetail.Active() && !cdsBillDetail.IsEmpty())
                GetBillGrid()->setCurrentIndex(
                    GetBillGrid()->model()->index(std::max(cdsBillDetail.RecNo(), 0), cMoney));
            RefreshSettlement();
            return false;
        }
        // The audited mark and the time of every row.
        const int64_t mark = t.Bookmark();
        t.DisableControls();
        const bool audited = h->GetBillStatus() == bsAudited;
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.SetValue("AUDITED", Variant(int32_t(audited ? 1 : 0)));
            t.SetValue("MD_", Variant(ClientNow()));
            t.Post();
        }
        if (mark) t.GotoBookmark(mark);
        t.EnableControls();
    }
    if (!t.HasDelta()) {
        RefreshSettlement();
        return true;
    }
    try {
        AssignedAdapter->ApplyUpdates(t);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        const std::string msg = TqxClientUtils::GetErrorMessage(e.what());
        if (msg.find("剩余金额与原单剩余金额不符！") != std::string::npos)
            TqxClientUtils::ShowTip(
                "保存结算数据失败，剩余金额与原单剩余金额不符！\r解决办法:\r1. 请点“重新结算”来刷新数据,然后保存！\r"
                "2. 可能有部份单据已被其它收款单结算完毕，请确保这部份单据末重新结算!");
        else
            TqxClientUtils::ShowTip("保存结算数据错误：" + msg);
        // The changes stay: the bill counts as modified and is not audited so.
        RefreshSettlement();
        UpdateActions();
        return false;
    }
    if (!quiet) TqxClientUtils::ShowTip("保存结算数据成功!");
    RefreshSettlement();
    UpdateActions();
    return true;
}

void TfmMaterialFlowBill::actAutoAssignExecute() {
    if (!CheckBillExists()) return;
    if (AssignedTotal().raw != 0 && !TqxClientUtils::AskWithExit("自动结算可能会覆盖您录入的金额，是否继续？")) return;
    TqxBillActionHandler* h = GetBillAction();
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    const std::string refused = Settlement().AutoAssign(h->BillId, AvailableAmount(), ckDisplayRedWordBill->isChecked());
    if (!refused.empty()) TqxClientUtils::ShowTip(refused);
    RefreshSettlement();
    UpdateActions();
}

void TfmMaterialFlowBill::actAssignSaveExecute() {
    if (!CheckBillExists()) return;
    SaveSettlement(false);
}

void TfmMaterialFlowBill::actAssignBillExecute() {
    if (!CheckBillExists()) return;
    if (AssignedTotal().raw != 0 && !TqxClientUtils::AskWithExit("重新结算可能会覆盖您录入的金额，是否继续？")) return;
    TqxBillActionHandler* h = GetBillAction();
    const int64_t partner = cdsBill.Value("PARTNER_ID").AsInt64Def(0);
    const int64_t company = cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0);
    if (partner <= 0) return;
    TqxMaterialFlowSettlement::LoadOpenBills(*AssignBillDataAdapter, cdsBillForAssign, partner, company,
                                             Kind.Collection, h->BillId);
    if (cdsBillForAssign.IsEmpty()) return;
    data::DataTable& t = cdsReceiveBillDetail;
    // Local changes go; the rows of bills still open are marked as being
    // refreshed on the server and come back with the server's figures.
    if (t.InEdit()) t.Cancel();
    if (t.Active())
        t.CancelUpdates();
    else
        t.Open();
    auto s = Settlement();
    s.MarkRefreshing(cdsBillForAssign);
    try {
        AssignedAdapter->ApplyUpdates(t);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        t.CancelUpdates();
        RefreshSettlement();
        throw;
    }
    LoadSettlement(h->BillId);
    s.MergeOpenBills(cdsBillForAssign, h->BillId, LoginInfo().UserId, [] { return Framework().GetId(); });
    RefreshSettlement();
    UpdateActions();
}

}  // namespace qx
