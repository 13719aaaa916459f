/*
 * Implements two carrier bills, money collected and money paid, with one form, handler, validator
 * and data object whose differences lie in a TqxMaterialFlowBillKind. The form works on two
 * tables: cdsBillDetail holds accounts and amounts, cdsReceiveBillDetail the other bills this
 * money settles. Choosing partner and company brings in open bills, the detail total and the fee
 * give the amount available, and TqxMaterialFlowSettlement checks and spreads it. The handler
 * saves the bill before its settlement and does not post the bill while a settlement save fails.
 * Changes reach the screen through UpdateDetailInfo and RefreshSettlement.
 */
#include "fuMaterialFlowBill.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <map>

#include "qxActionController.h"
#include "qxCellEditorKeys.h"
#include "qxActionPermit.h"
#include "qxBillActionExport.h"
#include "qxBillPrinter.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxPluginLibrary.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

// The leading flag is Kind.Collection, which goes into the settlement calls and picks the
// settlement grid's captions. The texts are the captions and the validator message in which the
// two bills differ, so a new difference belongs here rather than in a branch in the form.
const TqxMaterialFlowBillKind kMaterialFlowReceiveKind{true, "代收金额", "收款账户", "收款金额", "代收总金额",
                                                       "请输入收款账户！"};
const TqxMaterialFlowBillKind kMaterialFlowPayKind{false, "代付金额", "付款账户", "付款金额", "代付总金额",
                                                   "请输入付款账户！"};

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Empty and null count as 0. A Currency is taken as it is, without a detour through double that
// could round it; other types are converted, and what is no number becomes 0.
Currency MoneyOf(const Variant& v) {
    if (v.IsEmptyOrNull()) return Currency();
    if (auto* c = v.Get<Currency>()) return *c;
    return Currency::FromDouble(v.AsDoubleDef(0));
}

// Typed money: empty is 0; grouping and currency signs are not part of a number.
bool ParseMoney(const std::string& text, Currency& out) {
    std::string t = text::Trim(text);
    if (t.empty()) {
        out = Currency();
        return true;
    }
    try {
        // Parse reports bad text by throwing, so out keeps its old value when the answer is false.
        out = Currency::Parse(t);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool RedWordRow(const data::DataTable& t, int recNo) {
    // A table without the field, or a null in it, means an ordinary row. recNo must be an existing
    // record, because its values are read without a range test.
    const int f = t.FindField("ISREDWORD");
    return f >= 0 && t.RowValues(recNo).at(static_cast<size_t>(f)).AsInt64Def(0) == 1;
}

std::string MoneyText(const Variant& v, const std::string& format) {
    return v.IsEmptyOrNull() ? std::string() : FormatFloat(format, MoneyOf(v).ToDouble());
}

// The spin style of the name; null when the client has none of it.
const ui::SpinEditStyle* SpinStyle(const std::string& name) {
    if (name.empty()) return nullptr;
    try {
        // Points at the framework's own style object: callers must not delete it. An unknown name
        // ends in the handler below and becomes null, which makes the callers fall back to two
        // decimals.
        return &Framework().GetEditStyle(name);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// How a money cell shows under its editing style.
std::string StyledMoney(const Variant& v, const std::string& style) {
    // A missing style or one without a display format falls back to two decimals with grouping, so
    // 1234.5 shows as 1,234.50. An empty value stays blank and does not turn into 0.00.
    const ui::SpinEditStyle* s = SpinStyle(style);
    const std::string format = s && !s->DisplayFormat.isEmpty() ? s->DisplayFormat.toStdString() : "#,##0.00";
    return MoneyText(v, format);
}

// A QDoubleSpinBox starts with the range 0 to 99.99, so without a wider one an amount such as 1500
// could not be typed.
constexpr double kMoneyLimit = 1e12;

// A money cell edits in a spin box of its column's style: decimals and limits.
class TqxMoneyStyleDelegate : public QStyledItemDelegate {
public:
    TqxMoneyStyleDelegate(std::string style, QObject* parent) : QStyledItemDelegate(parent), style_(std::move(style)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* box = new QDoubleSpinBox(parent);
        box->setObjectName("edMoneyCell");
        if (const ui::SpinEditStyle* s = SpinStyle(style_)) {
            s->ApplyTo(*box);
            // A style whose minimum and maximum are both 0 is taken as one without limits; applied
            // literally, it would allow nothing but 0.
            if (s->MinValue == 0 && s->MaxValue == 0) box->setRange(-kMoneyLimit, kMoneyLimit);
        } else {
            box->setDecimals(2);
            box->setRange(-kMoneyLimit, kMoneyLimit);
        }
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        box->setValue(index.data(Qt::EditRole).toString().toDouble());
        // Kept for setModelData, which compares texts and not values. A stored 12.3456 opens in a
        // two-decimal box as 12.35; leaving the cell unchanged must not write the rounded figure
        // back.
        box->setProperty("qxOpened", box->text());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        // Left as it was: nothing typed, nothing checked.
        if (box->text() == box->property("qxOpened").toString()) return;
        // Takes in text that the spin box has not yet turned into its value. The result is passed
        // on in fixed notation without grouping, the form ParseMoney can read.
        box->interpretText();
        model->setData(index, QString::number(box->value(), 'f', 4), Qt::EditRole);
    }

private:
    std::string style_;
};

}  // namespace

// ---- detail grid: the accounts and their amounts

namespace {

// These are positions in the list DetailColumns returns, used as column numbers by the model, the
// delegates and InitDetailColumns. Both orders must be changed together.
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
    // The edit role hands out the plain id, which SetDetailCell gets back as a number; the name is
    // for display.
    if (column == cAccount)
        return role == Qt::EditRole ? QVariant::fromValue(v.AsInt64Def(0)) : QVariant(Q(BillAccountName(v.AsInt64Def(0))));
    if (column == cRemark) return Q(v.AsStringDef(""));
    if (role == Qt::EditRole) return v.IsEmptyOrNull() ? QString() : Q(MoneyOf(v).ToString());
    return Q(StyledMoney(v, m.ColumnStyle(column)));
}

}  // namespace

// Writes one cell of the account grid through the table's edit and post. ok becomes true only
// after Post, so refused money or a failure on the way leaves it false, and the grid is refreshed
// in either case.
bool TfmMaterialFlowBill::SetDetailCell(int row, int column, const QVariant& value) {
    bool ok = false;
    data::DataTable& t = cdsBillDetail;
    RunGuarded([&] {
        t.MoveTo(row);
        Variant v;
        if (column == cAccount) {
            const int64_t id = value.toLongLong();
            // No account is stored as null, not as 0. CheckBill reads both as a missing account.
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
    // An edit that did not reach Post is dropped, so the line keeps its old values and does not
    // stay open in edit mode.
    if (t.InEdit() && !ok) t.Cancel();
    UpdateDetailInfo();
    return ok;
}

// ---- settlement grid

class TqxSettlementModel : public QAbstractTableModel {
public:
    // Shows cdsReceiveBillDetail without holding any data itself: cells are read from the form's
    // table, and writes go through the form or straight into that table. After records are added,
    // removed or reloaded, Rebuild must run, or the row numbers no longer fit.
    TqxSettlementModel(TfmMaterialFlowBill& f, QObject* parent) : QAbstractTableModel(parent), f_(f) {}
    struct Col {
        const char *Field, *Caption;
    };
    const std::vector<Col>& Cols() const {
        static const std::vector<Col> receive = {{"REFBILLCODE", "单据编号"},    {"REFBILLTYPENAME", "单据类型"},
                                                 {"REFBILLDATE", "单据日期"},    {"REFBILLMONEY", "代收总金额"},
                                                 {"OLDMONEY", "已付金额"},       {"CURLEFTMONEY", "未结金额"},
                                                 {"MONEY", "本次结算金额"},      {"ASSIGNALL", "全部结算"},
                                                 {"REMARK", "备 注"}};
        static const std::vector<Col> pay = [] {
            auto c = receive;
            // Index 3 is the REFBILLMONEY column of the list above; it has to follow when columns
            // are inserted or reordered.
            c[3].Caption = "代付总金额";
            return c;
        }();
        return f_.Kind.Collection ? receive : pay;
    }
    int Column(const char* field) const {
        for (size_t i = 0; i < Cols().size(); ++i)
            if (text::SameText(Cols()[i].Field, field)) return static_cast<int>(i);
        return -1;
    }
    // The records shown: red-word rows only with showRedWord.
    void Rebuild(bool showRedWord) {
        // The reset tells the view that its indexes have become invalid, which it must know since
        // both the number of rows and their records may change. A closed table gives an empty
        // grid.
        beginResetModel();
        rows_.clear();
        data::DataTable& t = f_.cdsReceiveBillDetail;
        for (int i = 0; t.Active() && i < t.RecordCount(); ++i)
            if (showRedWord || !RedWordRow(t, i)) rows_.push_back(i);
        endResetModel();
    }
    int RecNo(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : -1; }
    int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return static_cast<int>(Cols().size()); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QString::fromUtf8(Cols().at(static_cast<size_t>(section)).Caption);
    }
    Variant Raw(int recNo, const char* field) const {
        data::DataTable& t = f_.cdsReceiveBillDetail;
        const int f = t.FindField(field);
        if (f < 0 || recNo < 0 || recNo >= t.RecordCount()) return Variant();
        // While the current record is being edited, its new values are in the edit buffer that
        // Value reads; the stored row still has the old ones.
        return recNo == t.RecNo() && t.InEdit() ? t.Value(f) : t.RowValues(recNo).at(static_cast<size_t>(f));
    }
    // The open amount follows the typed money while the bill is open (as a save stores it).
    Variant Cell(int recNo, const char* field) const {
        // A bill of 1000 with 300 paid earlier and 200 typed now leaves 500. Typing 800 would give
        // -100, which has the opposite sign of the bill and is shown as 0; for a negative bill the
        // test is mirrored. Once the settlement can no longer be changed, the stored figure is
        // shown instead.
        if (!text::SameText(field, "CURLEFTMONEY") || !f_.SettlementWritable()) return Raw(recNo, field);
        const Currency bill = MoneyOf(Raw(recNo, "REFBILLMONEY"));
        Currency left = bill - MoneyOf(Raw(recNo, "OLDMONEY")) - MoneyOf(Raw(recNo, "MONEY"));
        if ((bill.raw > 0 && left.raw < 0) || (bill.raw < 0 && left.raw > 0)) left = Currency();
        return Variant(left);
    }
    bool Editable(int column, int recNo) const {
        // Three columns take input, and only in rows that are not red-word, while the settlement
        // is writable. flags uses this to offer an editor or check box, and the double click
        // handler to tell editing from opening a bill.
        const std::string f = Cols().at(static_cast<size_t>(column)).Field;
        if (f != "MONEY" && f != "REMARK" && f != "ASSIGNALL") return false;
        return f_.SettlementWritable() && !RedWordRow(f_.cdsReceiveBillDetail, recNo);
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const int rec = RecNo(index.row());
        const char* field = Cols().at(static_cast<size_t>(index.column())).Field;
        const Variant v = Cell(rec, field);
        if (role == Qt::ForegroundRole && RedWordRow(f_.cdsReceiveBillDetail, rec)) return QColor(Qt::red);
        const bool money = text::SameText(field, "REFBILLMONEY") || text::SameText(field, "OLDMONEY") ||
                           text::SameText(field, "CURLEFTMONEY") || text::SameText(field, "MONEY");
        if (role == Qt::TextAlignmentRole && money) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (text::SameText(field, "ASSIGNALL")) {
            // This column is a bare check box; the other roles answer nothing, so that no 0 or 1
            // appears beside it.
            if (role == Qt::CheckStateRole) return v.AsInt64Def(0) == 1 ? Qt::Checked : Qt::Unchecked;
            return {};
        }
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        if (money) {
            if (role == Qt::EditRole) return v.IsEmptyOrNull() ? QString() : Q(MoneyOf(v).ToString());
            auto style = Styles.find(Cols().at(static_cast<size_t>(index.column())).Field);
            return Q(StyledMoney(v, style == Styles.end() ? std::string() : style->second));
        }
        if (auto* d = v.Get<TDateTime>()) return Q(DateToStr(*d));
        return v.IsEmptyOrNull() ? QString() : Q(v.AsString());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags fl = QAbstractTableModel::flags(index);
        const int rec = RecNo(index.row());
        if (!Editable(index.column(), rec)) return fl;
        // Checkable but not editable: a click toggles the box, and no text editor opens over it.
        if (text::SameText(Cols().at(static_cast<size_t>(index.column())).Field, "ASSIGNALL"))
            return fl | Qt::ItemIsUserCheckable;
        return fl | Qt::ItemIsEditable;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid()) return false;
        // Record and field are looked up before anything is written, because the writes refresh
        // the settlement, which resets this model and makes the index invalid.
        const int rec = RecNo(index.row());
        const char* field = Cols().at(static_cast<size_t>(index.column())).Field;
        bool ok = false;
        if (role == Qt::CheckStateRole && text::SameText(field, "ASSIGNALL")) {
            // Ticking the box also writes the amount, so the MONEY cell of the row changes along
            // with it.
            RunGuarded([&] { f_.SetAssignAll(rec, value.toInt() == Qt::Checked); });
            ok = true;
        } else if (role == Qt::EditRole && text::SameText(field, "MONEY")) {
            Currency c;
            if (!ParseMoney(value.toString().toStdString(), c)) {
                TqxClientUtils::ShowTip("请输入正确的金额！");
                return false;
            }
            // The amount goes through the form, where the settlement rules may refuse it; ok then
            // stays false and the cell keeps its old amount.
            RunGuarded([&] { ok = f_.SetSettlementMoney(rec, Variant(c)); });
        } else if (role == Qt::EditRole && text::SameText(field, "REMARK")) {
            RunGuarded([&] {
                data::DataTable& t = f_.cdsReceiveBillDetail;
                t.MoveTo(rec);
                t.Edit();
                t.SetValue("REMARK", Variant(value.toString().toStdString()));
                t.SetValue("MD_", Variant(ClientNow()));
                t.Post();
                ok = true;
            });
        }
        f_.UpdateDetailInfo();
        return ok;
    }

    // Editing style by field.
    std::map<std::string, std::string> Styles;

private:
    TfmMaterialFlowBill& f_;
    // Record number for each grid row. With records 0 to 3 of which 1 is red-word and hidden, it
    // holds 0, 2, 3, so grid row 1 is record 2. Never pass a grid row where a record number is
    // expected; RecNo translates and answers -1 outside the grid.
    std::vector<int> rows_;
};

// ---- handler

void TqxMaterialFlowBillPrinter::PrepareReport(int64_t AStyleId) {
    TqxBillPrinter::PrepareReport(AStyleId);
    // PrintSettlement is filled by RegisterPluginPrintDataObjects. When it has rows, the report
    // stays as the base class prepared it.
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(Handler());
    if (!h || !h->PrintSettlement.IsEmpty()) return;
    // Nothing settled: no page of settled bills (the style itself keeps it).
    auto& pages = GetReport().Pages;
    // Runs from the last page down to index 1, so that erasing a page does not shift those still
    // to be looked at. Page 0 is never removed, even if it carries such a band: with three pages,
    // 2 and then 1 are tested.
    for (size_t i = pages.size(); i-- > 1;)
        for (const auto& band : pages[i].Bands)
            if ((band.Kind == report::BandKind::MasterData || band.Kind == report::BandKind::DetailData) &&
                band.DataSet == "结算明细") {
                // The bands being walked belong to the page erased here, so the inner loop has to
                // end at once.
                pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
}

void TqxMaterialFlowReceiveAction::RegisterSelf() {
    RegisterPluginBillAction(0x2FD2B2D300D3D028, "物流代收款单", ActionClassOf<TqxMaterialFlowReceiveAction>(),
                             PluginFormClass<TfmMaterialFlowReceive>(), atFinanceBill, "MaterialFlowReceive", 0);
}

void TqxMaterialFlowPayAction::RegisterSelf() {
    RegisterPluginBillAction(0x580F48B200D3D028, "物流代付款单", ActionClassOf<TqxMaterialFlowPayAction>(),
                             PluginFormClass<TfmMaterialFlowPay>(), atFinanceBill, "MaterialFlowPay", 0);
}

// Null while the handler has no form or one of another class, which is why the callers test the
// result before they use it.
TfmMaterialFlowBill* TqxMaterialFlowBillAction::Form() const {
    return dynamic_cast<TfmMaterialFlowBill*>(GetFormIntf());
}

// The base configuration is filled in first, so the settings below have the last word.
void TqxMaterialFlowBillAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->IsGoodsBill = false;
    c->HasPayment = false;
    c->ShowBillDiscount = false;
    c->ShowFreight = false;
    c->UseColumnController = false;
    c->CheckDiscountLimit = false;
    // The lines name cash and bank accounts.
    c->DetailAccountCodes = "1001,1002";
    // The print-out carries the partner and the bill's extra data.
    c->WithPartnerInfo = true;
}

void TqxMaterialFlowBillAction::InitControlsEditingStyle() {
    TqxBillActionHandler::InitControlsEditingStyle();
    // The prefix of each name tells ApplyEditingStyles which grid is meant, cvBillDetail or
    // cvReceiveBillDetail; the rest names the column. A renamed grid column must be renamed here
    // as well, since names that match no column are skipped there.
    ColumnStyles = {{"cvBillDetailTOTALMONEY", "StyleMoneyEx"},
                    {"cvReceiveBillDetailREFBILLMONEY", "StyleMoney"},
                    {"cvReceiveBillDetailCURLEFTMONEY", "StyleMoney"},
                    {"cvReceiveBillDetailMONEY", "StyleMoneyEx"}};
    HeaderStyles = {{"edTotalMoney", "StyleMoney"}, {"edHandleFee", "StyleMoney"}};
    if (TfmMaterialFlowBill* f = Form()) f->ApplyEditingStyles(ColumnStyles, HeaderStyles);
}

void TqxMaterialFlowBillAction::RegisterPluginPrintDataObjects() {
    auto* printer = dynamic_cast<TqxBillPrinter*>(GetBillPrinter());
    TfmMaterialFlowBill* f = Form();
    if (!printer || !f) return;
    // The bills this one settles money on, as saved.
    data::DataTable& from = f->cdsReceiveBillDetail;
    // Built afresh on each call, with the fields of the live table, so rows of an earlier
    // print-out do not remain.
    PrintSettlement.Close();
    PrintSettlement.SetFields(from.Fields());
    PrintSettlement.Open();
    const int money = from.FindField("MONEY");
    // Rows with no amount are left out. The test is for unequal to 0, so negative amounts are
    // printed too. If nothing is copied, PrepareReport finds the table empty and drops the
    // settlement pages.
    for (int i = 0; from.Active() && money >= 0 && i < from.RecordCount(); ++i)
        if (MoneyOf(from.RowValues(i).at(static_cast<size_t>(money))).raw != 0)
            PrintSettlement.AppendRecord(from.RowValues(i));
    PrintSettlement.First();
    // PrepareReport looks for bands bound to this data set name, so the two texts must stay
    // identical.
    printer->RegisterPluginPrintDataObject(
        &PrintSettlement,
        {"REFBILLCODE=单据编号", "REFBILLTYPENAME=单据类型", "REFBILLDATE=单据日期",
         std::string("REFBILLMONEY=") + Kind().BillTotalCaption, "OLDMONEY=已付金额", "CURLEFTMONEY=未结金额",
         "MONEY=本次结算金额", "REMARK=备注"},
        "结算明细");
}

void TqxMaterialFlowBillAction::InitClasses() {
    // The base class installs its own factories first; those replaced below must be set after it.
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillValidator>(h); };
    Classes.SequenceProcessor = nullptr;
    Classes.Printer = [](TqxBillActionHandler* h) { return std::make_unique<TqxMaterialFlowBillPrinter>(h); };
}

void TqxMaterialFlowBillAction::SetDataSetStatus() {
    if (TfmMaterialFlowBill* f = Form()) {
        data::DataTable* bill = GetBillDataSet();
        // Another user's bill: its settlement is his unless the user may change others' bills.
        const bool others = !UserPermit().GetModifyOtherBill() && bill && bill->Active() && !bill->IsEmpty() &&
                            !bill->IsNull("BillMaker_Id") &&
                            bill->Value("BillMaker_Id").AsInt64Def(0) != LoginInfo().UserId;
        // Set in both directions, so the mark left by another user's bill is lifted again for the
        // next one. It comes before the base call, so whatever that refreshes finds it in place. A
        // bill without a maker does not count as someone else's.
        f->cdsReceiveBillDetail.SetReadOnly(others);
    }
    TqxBillActionHandler::SetDataSetStatus();
}

void TqxMaterialFlowBillAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    TfmMaterialFlowBill* f = Form();
    data::DataTable* bill = GetBillDataSet();
    if (!f || !bill) return;
    // The lines' accounts carry the money: the bill's total and the money moved.
    const Currency total = f->DetailTotal();
    if (!bill->InEdit()) bill->Edit();
    bill->SetValue("TOTALMONEY", Variant(total));
    bill->SetValue("CURMONEY", Variant(total));
    bill->Post();
}

// Settlement rows live in a table of their own, so their unsent changes and open edits are added
// to what the base class knows about.
bool TqxMaterialFlowBillAction::Modified() {
    TfmMaterialFlowBill* f = Form();
    return TqxBillActionHandler::Modified() ||
           (f && (f->cdsReceiveBillDetail.HasDelta() || f->cdsReceiveBillDetail.InEdit()));
}

void TqxMaterialFlowBillAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    data::DataTable* bill = GetBillDataSet();
    if (bill && bill->Active() && !bill->IsEmpty()) {
        // SetSettlementOwner compares a choice with these values. With partner 12 remembered,
        // choosing 12 again changes nothing, while 15 clears the settlement rows. Without this
        // step, choosing the same partner on an opened bill would delete its saved settlement.
        RememberedPartner = bill->Value("PARTNER_ID").AsInt64Def(0);
        RememberedCompany = bill->Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0);
    }
    if (TfmMaterialFlowBill* f = Form()) {
        f->cdsBillForAssign.Close();
        f->LoadSettlement(BillId);
    }
}

bool TqxMaterialFlowBillAction::NewBill() {
    if (!TqxBillActionHandler::NewBill()) return false;
    // Zero matches no valid id, so the first partner and the first company chosen on the new bill
    // both count as a change and can load open bills.
    RememberedPartner = RememberedCompany = 0;
    if (TfmMaterialFlowBill* f = Form()) {
        f->cdsBillForAssign.Close();
        f->LoadSettlement(BillId);
        // LoadSettlement carries the read-only mark over from the bill shown before, so it has to
        // be lifted here for a new one.
        f->cdsReceiveBillDetail.SetReadOnly(false);
        f->UpdateDetailInfo();
    }
    return true;
}

// The bill is saved first and its settlement after it. If the settlement save is refused, the user
// has seen the reason and the changes stay in the table, so Modified remains true and PostBill
// tries the save again.
void TqxMaterialFlowBillAction::SaveBill() {
    TqxBillActionHandler::SaveBill();
    if (TfmMaterialFlowBill* f = Form()) f->SaveSettlement(true);
}

void TqxMaterialFlowBillAction::PostBill() {
    TfmMaterialFlowBill* f = Form();
    if (f) {
        data::DataTable& s = f->cdsReceiveBillDetail;
        // A row still in edit mode is posted first, so that its values are part of the changes
        // tested and saved next.
        if (s.InEdit()) s.Post();
        // A settlement the server has not taken is not posted with the bill.
        if (s.HasDelta() && !f->SaveSettlement(true)) Abort();
    }
    TqxBillActionHandler::PostBill();
}

void TqxMaterialFlowBillAction::AfterPostBill() {
    TqxBillActionHandler::AfterPostBill();
    // Posting marked the rows audited and applied them on the server.
    if (TfmMaterialFlowBill* f = Form()) f->LoadSettlement(BillId);
}

// The question comes only when settlement rows exist. Declining returns before the base class is
// called, so neither the bill nor its rows are touched.
void TqxMaterialFlowBillAction::RedWordBill() {
    TfmMaterialFlowBill* f = Form();
    if (f && f->cdsReceiveBillDetail.Active() && !f->cdsReceiveBillDetail.IsEmpty() &&
        !TqxClientUtils::AskWithExit("红冲单据将会删除所有结算明细，是否继续？"))
        return;
    // The server gives the settled money back and removes the rows with the reversal.
    TqxBillActionHandler::RedWordBill();
    if (f) f->LoadSettlement(BillId);
}

void TqxMaterialFlowBillAction::DiscardBill() {
    TfmMaterialFlowBill* f = Form();
    // Unsaved settlement changes go; the server removes the saved rows with the bill.
    if (f && f->cdsReceiveBillDetail.Active()) {
        // The open edit is ended before the collected changes are undone.
        if (f->cdsReceiveBillDetail.InEdit()) f->cdsReceiveBillDetail.Cancel();
        f->cdsReceiveBillDetail.CancelUpdates();
    }
    TqxBillActionHandler::DiscardBill();
    // The status tells whether the discard really took place. If it did not, the table stays open
    // and shows the rows without the local changes.
    if (f && GetBillStatus() == bsDiscarded) {
        f->cdsReceiveBillDetail.Close();
        f->UpdateDetailInfo();
    }
}

// ---- validator and new lines

bool TqxMaterialFlowBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(Handler());
    if (bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        FocusControl("edPartner");
        TqxClientUtils::ShowTip("请选择往来单位！");
        return false;
    }
    if (bill->Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0) <= 0) {
        FocusControl("edMaterialFlowCompany");
        TqxClientUtils::ShowTip("请选择物流公司！");
        return false;
    }
    // The loop below reads stored rows, so an account chosen in a line that is still being edited
    // has to be posted to be seen.
    if (detail->InEdit()) detail->Post();
    const int keep = detail->RecNo();
    for (int i = 0; i < detail->RecordCount(); ++i) {
        if (detail->RowValues(i).at(static_cast<size_t>(detail->FieldIndex("ACCOUNT_ID"))).AsInt64Def(0) > 0)
            continue;
        // The first line without an account becomes the current one: with accounts 5, null, 7 the
        // check stops at index 1 and selects that row in the grid.
        detail->MoveTo(i);
        TqxClientUtils::ShowTip(h ? h->Kind().MissingAccount : "请输入收款账户！");
        if (IqxBillForm* f = h ? h->GetFormIntf() : nullptr)
            if (QTableView* grid = f->GetBillGrid()) {
                grid->setFocus();
                grid->setCurrentIndex(grid->model()->index(i, 0));
            }
        return false;
    }
    if (keep >= 0 && keep < detail->RecordCount()) detail->MoveTo(keep);
    return true;
}

void TqxMaterialFlowBillDataObject::DoDetailAfterInsert(data::DataTable& ATable) {
    // A new line starts with an amount of 0 instead of null, set before the base handler runs. The
    // field test lets the routine serve tables without this column.
    if (ATable.FindField("TOTALMONEY") >= 0) ATable.SetValue("TOTALMONEY", Variant(Currency()));
    TqxBillDataObject::DoDetailAfterInsert(ATable);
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
        // Hidden, not deleted: these editors are members of the base form, which still holds the
        // pointers.
        FindLayoutItemOf(e)->setVisible(false);
        e->setVisible(false);
    }
    FindLayoutItemOf(edMaterialFlowCompanyEdit)->setObjectName("edMaterialFlowCollectionCompanyItem");
    // With the base editor renamed, a lookup of edMaterialFlowCompany by name, as the validator
    // makes, finds the combo box added below.
    edMaterialFlowCompanyEdit->setObjectName("edMaterialFlowCollectionCompany");
    edMaterialFlowCompany = new QComboBox(lcBill);
    edMaterialFlowCompany->setFixedWidth(160);
    AddHeaderItem("edMaterialFlowCompany", "物流公司", edMaterialFlowCompany);
    // Writes the chosen carrier into the bill; the table's OnFieldChange hook then reloads the
    // settlement. The first entry has id 0 and is stored as null. While the list is being filled
    // or positioned by the program, showingCompany_ keeps this from writing.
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
    // The account grid gives up its stretch and is capped at 160 pixels, so that the settlement
    // grid, inserted further down with stretch 1, gets the remaining height.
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
    // RefreshSettlement and ApplyEditingStyles cast this pointer back to TqxSettlementModel
    // without a check, so no other model may be stored in it.
    assignModel_ = model;
    cvReceiveBillDetail->setModel(model);
    cvReceiveBillDetail->horizontalHeader()->setStretchLastSection(true);
    cvReceiveBillDetail->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ui::KeepGridKeysInCells(cvReceiveBillDetail);
    lbAssignFooter = new QLabel(ClientArea());
    lbAssignFooter->setObjectName("lbAssignFooter");
    // After the detail footer, before the attachments.
    const int at = main->indexOf(findChild<QLabel*>("lbDetailFooter")) + 1;
    main->insertWidget(at, Panel1);
    main->insertWidget(at + 1, cvReceiveBillDetail, 1);
    main->insertWidget(at + 2, lbAssignFooter);
    connect(ckDisplayRedWordBill, &QCheckBox::toggled, this, [this] { RefreshSettlement(); });
    // A double click opens the settled bill.
    connect(cvReceiveBillDetail, &QTableView::doubleClicked, this, [this, model](const QModelIndex& index) {
        const int rec = model->RecNo(index.row());
        // In a cell that can be edited, the double click belongs to the editor and opens no bill.
        if (rec < 0 || model->Editable(index.column(), rec)) return;
        const int64_t id = model->Cell(rec, "REFBILLID").AsInt64Def(0);
        if (id > 0) RunGuarded([id] { ActionController().OpenBill(id); });
    });

    detailModel_ = UsePluginDetailModel(DetailColumns(kind));
    detailModel_->CellData = [this](int r, int c, int role) { return AccountCellData(*detailModel_, r, c, role); };
    // Typed values go to SetDetailCell, and ok carries back whether the value was stored.
    detailModel_->CellSetData = [this](int r, int c, const QVariant& v, bool& ok) {
        ok = SetDetailCell(r, c, v);
        return true;
    };
    detail->setItemDelegateForColumn(cAccount, new TqxBillAccountDelegate(*this, detail));

    // One adapter loads and saves the settlement rows, the other fetches open bills. Kept apart, a
    // query for open bills does not change the call that LoadSettlement has set up.
    AssignedAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService());
    AssignBillDataAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROFinanceService());
}

void TfmMaterialFlowBill::SetActionObject(TqxActionHandler* handler) {
    TqxBillActionForm::SetActionObject(handler);
    // May run more than once, and also before a bill handler exists. Without the flag a second run
    // would wrap the hook in itself, and each change of partner would be handled twice.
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
    // Fields are also set while a bill is being loaded; reacting then would clear the settlement
    // of the bill just opened.
    if (!h || h->GetLoading()) return;
    const bool partner = text::SameText(field, "PARTNER_ID");
    if (!partner && !text::SameText(field, "MATERIALFLOWCOMPANY_ID")) return;
    const int64_t id = cdsBill.Value(field).AsInt64Def(0);
    // Clearing the partner or company leaves the settlement rows alone; they go when another one
    // is chosen.
    if (id <= 0) return;
    RunGuarded([&] { partner ? SetSettlementPartner(id) : SetSettlementCompany(id); });
}

QWidget* TfmMaterialFlowBill::GetFocusControl() { return GetFormControl("edPartner"); }

void TfmMaterialFlowBill::InitForm() {
    TqxBillActionForm::InitForm();
    for (const char* n : {"edStoreHouse", "edCurMoney", "edDiscRate"})
        if (QWidget* e = GetFormControl(n)) {
            // The editor and the layout item that carries its caption are hidden together,
            // otherwise an empty label would remain.
            e->setVisible(false);
            FindLayoutItemOf(e)->setVisible(false);
        }
    SetHeaderCaption(GetFormControl("edTotalMoney"), Kind.TotalCaption);
    FillCompanies();
}

void TfmMaterialFlowBill::FillCompanies() {
    // Set while the list is rebuilt, so that the combo box handler does not take this for a choice
    // and write to the bill.
    showingCompany_ = true;
    edMaterialFlowCompany->clear();
    // The blank entry is at index 0, where ShowCompany falls back to when a bill has no carrier.
    // It is there even when the lookup table is missing or closed.
    edMaterialFlowCompany->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    if (data::DataTable* t = Framework().GetLookupInterface().GetMaterialFlowCompanyLookupTable(); t && t->Active()) {
        const int id = t->FindField("ID_"), name = t->FindField("NAME_"), stopped = t->FindField("STOPED");
        for (int i = 0; id >= 0 && name >= 0 && i < t->RecordCount(); ++i) {
            const auto& row = t->RowValues(i);
            // Carriers marked as stopped are not offered. Without that field in the lookup table,
            // every carrier is listed.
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
    // The list may be older than the lookup table, so an id it does not know makes it fill once
    // more before giving up.
    if (at < 0 && id > 0) {
        FillCompanies();
        // FillCompanies has just cleared the flag, and the index is still to be set below.
        showingCompany_ = true;
        at = edMaterialFlowCompany->findData(QVariant::fromValue(id));
    }
    // findData answers -1 for an unknown id, which becomes 0, the blank entry.
    edMaterialFlowCompany->setCurrentIndex(std::max(at, 0));
    edMaterialFlowCompany->setEnabled(has && !cdsBill.ReadOnly());
    showingCompany_ = false;
}

// UpdateDetailInfo calls this after each reload, so the two hidden columns stay hidden and the two
// widths return to the values set here.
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
    // Gives a column a money editor, or with editor false takes its own delegate away so that the
    // grid's default serves it. A view does not own its delegates, so the replaced one is deleted
    // here, later rather than at once because it may still be in use.
    auto use = [](QTableView* grid, int column, const std::string& style, bool editor) {
        QAbstractItemDelegate* old = grid->itemDelegateForColumn(column);
        grid->setItemDelegateForColumn(column, editor ? new TqxMoneyStyleDelegate(style, grid) : nullptr);
        if (old && old != grid->itemDelegate()) old->deleteLater();
    };
    for (const auto& [name, style] : AColumns) {
        if (name.rfind(assignPrefix, 0) == 0) {
            // cvReceiveBillDetailMONEY leaves MONEY, which is column 6 of the settlement grid and
            // the one there that gets a money editor. The other styled columns just change their
            // display.
            const std::string field = text::UpperAscii(name.substr(assignPrefix.size()));
            const int c = assign->Column(field.c_str());
            if (c < 0) continue;
            assign->Styles[field] = style;
            use(cvReceiveBillDetail, c, style, field == "MONEY");
        } else if (name.rfind(detailPrefix, 0) == 0) {
            // The full column name is tried first, then the part after the prefix as a field name.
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
        // Takes the larger number of decimals of the editing and the display format, so a figure
        // shown with more places can also be typed. Without a style it is 2.
        const int decimals =
            s ? std::max(ui::SpinEditStyle::DecimalsOf(s->EditFormat), ui::SpinEditStyle::DecimalsOf(s->DisplayFormat)) : 2;
        const bool negative = name != "edHandleFee" && s && s->MinValue < 0;
        // With two decimals and no minus this gives ^[\d,]{0,16}(\.\d{0,2})?$, which accepts
        // 1,234.5 and an empty field but not 1.234. Commas are allowed because the header shows
        // grouped figures; AvailableAmount removes them before parsing.
        const QString pattern = QString("^%1[\\d,]{0,16}(\\.\\d{0,%2})?$").arg(negative ? "-?" : "").arg(decimals);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), e));
    }
    detail->Reload();
    RefreshSettlement();
}

// Brings the editors in line with the bill's status: the account grid opens for typing only in a
// normal, writable bill, the settlement grid only when SettlementWritable agrees.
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

// The common last step after a change to accounts or settlement: it reloads the account grid,
// rewrites its total and, through RefreshSettlement, the settlement grid and the amount left.
void TfmMaterialFlowBill::UpdateDetailInfo() {
    TqxBillActionForm::UpdateDetailInfo();
    if (detailModel_) detailModel_->Reload();
    if (detailModel_) InitDetailColumns();
    auto* footer = findChild<QLabel*>("lbDetailFooter");
    footer->setText(Q(FormatFloat("金额￥：0.0000", DetailTotal().ToDouble())));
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
    // Editors without a configured caption are not exported. The carrier is added separately, with
    // a fallback caption, so it is exported in any case.
    for (const char* n : {"edPartner", "edTotalMoney", "edHandleFee"})
        if (QWidget* e = GetFormControl(n); e && !ConfiguredCaption(e).empty()) AExchange->AddHeader(ConfiguredCaption(e), e);
    AExchange->AddHeader(ConfiguredCaption(edMaterialFlowCompany, "物流公司"), edMaterialFlowCompany);
}

// The one test for whether the settlement may change. Cells, buttons, triggers and the preparation
// of a save rely on it, so a new way to edit settlement rows should ask it too.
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
    // Settling anew fetches the bills itself, so it needs a partner but, unlike the other two
    // actions, no existing rows.
    actAssignBill->setEnabled(cdsBill.Active() && !cdsBill.IsEmpty() && cdsBill.Value("PARTNER_ID").AsInt64Def(0) > 0 &&
                              SettlementWritable());
    RefreshLeftMoney();
}

// ---- amounts

Currency TfmMaterialFlowBill::DetailTotal() {
    Currency sum;
    const int f = cdsBillDetail.Active() ? cdsBillDetail.FindField("TOTALMONEY") : -1;
    for (int i = 0; f >= 0 && i < cdsBillDetail.RecordCount(); ++i) {
        // A line in edit mode counts with its typed amount: with 500 and 300 stored and the second
        // being changed to 400, the total is already 900. A closed table gives 0.
        const Variant& v = i == cdsBillDetail.RecNo() && cdsBillDetail.InEdit()
                               ? cdsBillDetail.Value(f)
                               : cdsBillDetail.RowValues(i).at(static_cast<size_t>(f));
        sum = sum + MoneyOf(v);
    }
    return sum;
}

Currency TfmMaterialFlowBill::AvailableAmount() {
    Currency fee;
    // The fee as its editor shows it; 0 when that is no number.
    if (!ParseMoney(edHandleFee->text().remove(',').toStdString(), fee)) fee = Currency();
    return TqxMaterialFlowSettlement::AvailableAmount(DetailTotal(), fee, Kind.Collection);
}

Currency TfmMaterialFlowBill::AssignedTotal() { return Settlement().AssignedTotal(); }

// Makes a new calculator over the live settlement table for each use. The callback lets it ask the
// finance service for a figure on a referenced bill, given that bill's id and this one's; an
// answer without a number counts as 0.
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
    char buf[64];
    // The amount left is what is available less what is assigned: 800 and 500 show 300.00. More
    // assigned than available shows as a negative figure and is not cut to 0.
    std::snprintf(buf, sizeof buf, "%.2f", (AvailableAmount() - AssignedTotal()).ToDouble());
    lblLeftMoney->setText(buf);
}

// Rebuilds the settlement grid from the table and sums it again. The footer covers the rows shown,
// so toggling the red-word box changes count and totals. Calls that come before the model exists
// do nothing.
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
        // The sums use Cell and not the stored fields, so the open amount in the footer follows
        // the typed money just as the column does.
        money = money + MoneyOf(m->Cell(rec, "MONEY"));
        ++shown;
    }
    const std::string sum = "合计：￥,0.00;合计：￥-,0.00";
    lbAssignFooter->setText(Q("共计：" + std::to_string(shown) + " 张单据    " + Kind.BillTotalCaption + " " +
                              FormatFloat(sum, bill.ToDouble()) + "    未结金额 " + FormatFloat(sum, left.ToDouble()) +
                              "    本次结算金额 " + FormatFloat(sum, money.ToDouble())));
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
    // The mark says whether this user may change the settlement; it is put back after the reload
    // so that loading fresh rows does not change that right.
    const bool ro = cdsReceiveBillDetail.ReadOnly();
    // The table is closed and filled anew, so typed amounts that were not saved are lost here.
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
    // Needs both ids. On a new bill the first choice, partner or carrier, therefore loads nothing,
    // and the second one brings in the open bills.
    if (!h || companyId <= 0 || partnerId <= 0) return;
    // The client's own shop.
    TqxMaterialFlowSettlement::LoadOpenBills(*AssignBillDataAdapter, cdsBillForAssign, partnerId, companyId,
                                             Kind.Collection, h->BillId);
    // New rows need ids of their own, which the callback fetches from the framework whenever the
    // settlement asks for one.
    Settlement().AppendOpenBills(cdsBillForAssign, h->BillId, LoginInfo().UserId, [] { return Framework().GetId(); });
    RefreshSettlement();
}

void TfmMaterialFlowBill::SetSettlementPartner(int64_t id) { SetSettlementOwner(id, true); }
void TfmMaterialFlowBill::SetSettlementCompany(int64_t id) { SetSettlementOwner(id, false); }

void TfmMaterialFlowBill::SetSettlementOwner(int64_t id, bool partner) {
    auto* h = dynamic_cast<TqxMaterialFlowBillAction*>(GetBillAction());
    if (!h) return;
    // A reference into the handler, so the assignment further down updates the remembered partner
    // or company itself.
    int64_t& remembered = partner ? h->RememberedPartner : h->RememberedCompany;
    if (id == remembered) return;
    // Another partner or company: the rows so far no longer apply.
    data::DataTable& t = cdsReceiveBillDetail;
    if (t.InEdit()) t.Cancel();
    // Rows are deleted one by one rather than by closing the table, so the removal of rows already
    // saved is recorded as a change and reaches the server with the next save.
    while (t.Active() && !t.IsEmpty()) {
        t.First();
        t.Delete();
    }
    remembered = id;
    // Uses both remembered ids, one of which was updated just above. With the setting off, the
    // grid stays empty until the user asks for the bills with the resettle button.
    if (ClientConfig().ShowDetailForAssign) LoadOpenBills(h->RememberedCompany, h->RememberedPartner);
    RefreshSettlement();
    UpdateActions();
}

bool TfmMaterialFlowBill::SetSettlementMoney(int recNo, const Variant& value) {
    data::DataTable& t = cdsReceiveBillDetail;
    if (recNo < 0 || recNo >= t.RecordCount()) return false;
    // The check gets nothing but an amount and works on the current record, so the table must
    // stand on the right row first.
    t.MoveTo(recNo);
    // An empty text means accepted; otherwise it is the reason, shown to the user, and the row is
    // left unchanged.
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
    // Ticked, the whole remainder is assigned: 1000 with 300 paid earlier gives 700. Unticked, the
    // amount goes back to 0, not to what was typed before.
    t.SetValue("MONEY", Variant(on ? MoneyOf(t.Value("REFBILLMONEY")) - MoneyOf(t.Value("OLDMONEY")) : Currency()));
    t.SetValue("MD_", Variant(ClientNow()));
    t.Post();
    RefreshSettlement();
}

// Checks, stamps and sends the settlement rows, and answers whether the bill may go on. quiet
// suppresses the success message, while refusals and errors are shown either way.
bool TfmMaterialFlowBill::SaveSettlement(bool quiet) {
    TqxBillActionHandler* h = GetBillAction();
    data::DataTable& t = cdsReceiveBillDetail;
    // With no settlement there is nothing that could fail, so this counts as success and does not
    // stop a posting.
    if (!h || !t.Active()) return true;
    // Open edits in both tables are posted first, so that the check and the save work on what the
    // user sees.
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    if (t.InEdit()) t.Post();
    RefreshLeftMoney();
    const Currency available = AvailableAmount();
    std::string refused;
    if (SettlementWritable()) {
        const std::string why = Settlement().PrepareSave(available, quiet);
        if (!why.empty()) {
            TqxClientUtils::ShowTip(why);
            // After a refusal the cursor goes to the amount of the current account line, the place
            // where the available money can be corrected.
            GetBillGrid()->setFocus();
            if (cdsBillDetail.Active() && !cdsBillDetail.IsEmpty())
                GetBillGrid()->setCurrentIndex(
                    GetBillGrid()->model()->index(std::max(cdsBillDetail.RecNo(), 0), cMoney));
            RefreshSettlement();
            return false;
        }
        // The audited mark and the time of every row.
        const int64_t mark = t.Bookmark();
        // Keeps the grids from following the walk over the rows; the bookmark brings the current
        // record back afterwards. The pair with EnableControls must stay balanced.
        t.DisableControls();
        const bool audited = h->GetBillStatus() == bsAudited;
        // Writing a new time into each row makes it a change, so a writable settlement is sent as
        // a whole and not just the rows the user touched.
        for (t.First(); !t.Eof(); t.Next()) {
            t.Edit();
            t.SetValue("AUDITED", Variant(int32_t(audited ? 1 : 0)));
            t.SetValue("MD_", Variant(ClientNow()));
            t.Post();
        }
        if (mark) t.GotoBookmark(mark);
        t.EnableControls();
    }
    // Nothing to send: success, but without the message that data was saved.
    if (!t.HasDelta()) {
        RefreshSettlement();
        return true;
    }
    try {
        AssignedAdapter->ApplyUpdates(t);
    } catch (const EAbort&) {
        // An abort is passed on unchanged, so it is not shown as a failed save by the next
        // handler.
        throw;
    } catch (const std::exception& e) {
        const std::string msg = TqxClientUtils::GetErrorMessage(e.what());
        // The server's refusal is recognised by its wording. If that text changes, the user gets
        // the general error instead of the advice to settle anew.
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
    // Asks only when amounts are already assigned, since those may be overwritten.
    if (AssignedTotal().raw != 0 && !TqxClientUtils::AskWithExit("自动结算可能会覆盖您录入的金额，是否继续？")) return;
    TqxBillActionHandler* h = GetBillAction();
    if (cdsBillDetail.InEdit()) cdsBillDetail.Post();
    // The state of the red-word box is passed along, so hidden rows can be treated differently
    // from visible ones. A returned text is a message for the user; the grid is refreshed either
    // way, as rows may have changed.
    const std::string refused = Settlement().AutoAssign(h->BillId, AvailableAmount(), ckDisplayRedWordBill->isChecked());
    if (!refused.empty()) TqxClientUtils::ShowTip(refused);
    RefreshSettlement();
    UpdateActions();
}

void TfmMaterialFlowBill::actAssignSaveExecute() {
    if (!CheckBillExists()) return;
    SaveSettlement(false);
}

// Settles anew in a fixed order: fetch the open bills, drop local changes, mark the affected rows
// and send the marks, reload the rows, then merge the open bills in. The fetch comes first because
// the marking needs its result.
void TfmMaterialFlowBill::actAssignBillExecute() {
    if (!CheckBillExists()) return;
    if (AssignedTotal().raw != 0 && !TqxClientUtils::AskWithExit("重新结算可能会覆盖您录入的金额，是否继续？")) return;
    TqxBillActionHandler* h = GetBillAction();
    const int64_t partner = cdsBill.Value("PARTNER_ID").AsInt64Def(0);
    const int64_t company = cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0);
    if (partner <= 0) return;
    TqxMaterialFlowSettlement::LoadOpenBills(*AssignBillDataAdapter, cdsBillForAssign, partner, company,
                                             Kind.Collection, h->BillId);
    // With no open bills the method ends before anything local is dropped, so typed amounts are
    // kept.
    if (cdsBillForAssign.IsEmpty()) return;
    data::DataTable& t = cdsReceiveBillDetail;
    // Local changes go; the rows of bills still open are marked as being
    // refreshed on the server and come back with the server's figures.
    if (t.InEdit()) t.Cancel();
    if (t.Active())
        t.CancelUpdates();
    else
        t.Open();
    // Kept across the reload further down: LoadSettlement refills the same table object, so the
    // calculator still works on the current rows.
    auto s = Settlement();
    s.MarkRefreshing(cdsBillForAssign);
    try {
        AssignedAdapter->ApplyUpdates(t);
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception&) {
        // The marks exist locally only to be sent. When the server refuses them they are taken
        // back, and the error goes on to the caller instead of being handled here.
        t.CancelUpdates();
        RefreshSettlement();
        throw;
    }
    // Must come before the merge, which would otherwise work on the marked rows and lose its
    // additions when the table is refilled.
    LoadSettlement(h->BillId);
    s.MergeOpenBills(cdsBillForAssign, h->BillId, LoginInfo().UserId, [] { return Framework().GetId(); });
    RefreshSettlement();
    UpdateActions();
}

}  // namespace qx
