/*
 * Lets the user split a bill's paid amount over payment types, with a table-backed model, a thin
 * Qt grid adapter over it and a dialog around both. ShowModal fills the rows from the payment type
 * list and overlays the amounts the bill already has. An edited cell goes through
 * RowsModel::setData into SetTotal, and the resulting dataChanged signal refreshes the footer. OK
 * only builds the summary text and sum; the payment table changes when SaveToBillPaymentDataSet is
 * called, which the window itself does not do. The two Payment handlers fill and check rows of
 * that payment table.
 */
#include "fuPaymentTypeEditor.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "qxCellEditorKeys.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFormat.h"

namespace qx {

namespace {

// An empty or null value counts as 0. A stored Currency is returned exactly; only other types take
// the way through double, where rounding can occur.
Currency MoneyOf(const Variant& v) {
    if (v.IsEmptyOrNull()) return Currency();
    if (auto* c = v.Get<Currency>()) return *c;
    return Currency::FromDouble(v.AsDoubleDef(0));
}

// The rows as a grid: name (read-only) and amount (editable when allowed).
class RowsModel : public QAbstractTableModel {
public:
    RowsModel(TqxPaymentTypeEditorModel& m, QObject* parent) : QAbstractTableModel(parent), m_(m) {}
    int rowCount(const QModelIndex& = {}) const override { return m_.Rows().RecordCount(); }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole || o != Qt::Horizontal) return {};
        return QString::fromUtf8(s == 0 ? "支付方式" : "支付金额");
    }
    // Display text is rounded to two decimals while the edit text is exact, so opening an editor
    // and leaving it unchanged cannot cut off further decimals.
    QVariant data(const QModelIndex& i, int role) const override {
        if (i.isValid() && i.column() == 1 && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        if (!i.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        const auto& row = m_.Rows().RowValues(i.row());
        if (i.column() == 0) return QString::fromStdString(row[1].AsStringDef(""));
        const Currency v = MoneyOf(row[2]);
        // The amount is edited as its exact text.
        return role == Qt::EditRole ? QString::fromStdString(v.ToString())
                                    : QString::fromStdString(FormatFloat("0.00", v.ToDouble()));
    }
    // The name column is enabled but not selectable, so only amounts can be selected. With
    // Editable off the amounts stay selectable but open no editor.
    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled;
        if (i.column() == 1) {
            f |= Qt::ItemIsSelectable;
            if (m_.Editable) f |= Qt::ItemIsEditable;
        }
        return f;
    }
    bool setData(const QModelIndex& i, const QVariant& v, int role) override {
        if (role != Qt::EditRole || i.column() != 1 || !m_.Editable) return false;
        // The amount starts at 0, so clearing the cell means 0, and on saving a row of 0 removes
        // that type's payment.
        Currency amount;
        const QString text = v.toString().trimmed();
        // Parse throws on text that is no amount. The tip is shown and false returned before the
        // row is touched, so the old amount stays.
        try {
            if (!text.isEmpty()) amount = Currency::Parse(text.toStdString());
        } catch (const std::exception&) {
            TqxClientUtils::ShowTip("请输入正确的金额！");
            return false;
        }
        // SetTotal finds rows by payment type, not by position, so the grid row is first turned
        // into its type id.
        const int64_t id = m_.Rows().RowValues(i.row())[0].AsInt64Def(0);
        m_.SetTotal(id, amount);
        emit dataChanged(i, i);
        return true;
    }
    // The rows are filled in the data table without the view knowing; the reset makes it read the
    // row count and cells again.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

private:
    TqxPaymentTypeEditorModel& m_;
};

}  // namespace

// ---- model

TqxPaymentTypeEditorModel::TqxPaymentTypeEditorModel() {
    // The order of these fields matters: the rest of the code reads rows by position, 0 for the
    // id, 1 for the name and 2 for the total.
    rows_.AddField("PaymentTypeId", data::DataType::Int64);
    rows_.AddField("PaymentTypeName", data::DataType::String, 100);
    rows_.AddField("Total", data::DataType::Currency);
    rows_.Open();
}

// The old rows go first, so without an active list the window is empty rather than showing the
// previous bill's types. A list without the "Stoped" field counts every type as in use, and one
// without "Name_" gives empty names.
void TqxPaymentTypeEditorModel::InitMemDataSet() {
    rows_.Clear();
    if (!ListTable || !ListTable->Active()) return;
    const int id = ListTable->FindField("Id_"), name = ListTable->FindField("Name_"),
              stopped = ListTable->FindField("Stoped");
    // Read by row: the list's cursor stays where it is.
    for (int i = 0; i < ListTable->RecordCount(); ++i) {
        const auto& r = ListTable->RowValues(i);
        if (stopped >= 0 && r[static_cast<size_t>(stopped)].AsInt64Def(0) != 0) continue;
        rows_.AppendRecord({r[static_cast<size_t>(id)], name >= 0 ? r[static_cast<size_t>(name)] : Variant(""),
                            Variant(Currency())});
    }
}

// Runs after InitMemDataSet, which would clear what is set here. With types 1 and 2 offered and
// payments of 50 for type 1 and 20 for type 3, row 1 becomes 50, row 2 stays 0 and a third row is
// appended for type 3 with 20, so the total is 70.
void TqxPaymentTypeEditorModel::LoadFromBillPaymentDataSet() {
    if (!PaymentTable || !PaymentTable->Active()) return;
    const int type = PaymentTable->FindField("PaymentType_Id"), money = PaymentTable->FindField("Money");
    if (type < 0 || money < 0) return;
    for (int i = 0; i < PaymentTable->RecordCount(); ++i) {
        const auto& r = PaymentTable->RowValues(i);
        const int64_t typeId = r[static_cast<size_t>(type)].AsInt64Def(-1);
        const Currency amount = MoneyOf(r[static_cast<size_t>(money)]);
        if (SetTotal(typeId, amount)) continue;
        // A type no longer offered keeps its row and amount here.
        std::string name;
        if (ListTable && ListTable->Active()) {
            const int id = ListTable->FindField("Id_"), n = ListTable->FindField("Name_");
            // The name is looked up in the whole list, including the stopped types InitMemDataSet
            // left out. A type not found there keeps an empty name but still shows its amount.
            for (int k = 0; n >= 0 && k < ListTable->RecordCount(); ++k)
                if (ListTable->RowValues(k)[static_cast<size_t>(id)].AsInt64Def(0) == typeId)
                    name = ListTable->RowValues(k)[static_cast<size_t>(n)].AsStringDef("");
        }
        rows_.AppendRecord({Variant(typeId), Variant(name), Variant(amount)});
    }
}

// Changes the first row with this type and leaves the table's cursor on it. It never adds a row:
// the false result is how LoadFromBillPaymentDataSet learns that one must be appended.
bool TqxPaymentTypeEditorModel::SetTotal(int64_t paymentTypeId, Currency total) {
    for (int i = 0; i < rows_.RecordCount(); ++i)
        if (rows_.RowValues(i)[0].AsInt64Def(0) == paymentTypeId) {
            rows_.MoveTo(i);
            rows_.Edit();
            rows_.SetValue("Total", Variant(total));
            rows_.Post();
            return true;
        }
    return false;
}

Currency TqxPaymentTypeEditorModel::Amount(int64_t paymentTypeId) const {
    for (int i = 0; i < rows_.RecordCount(); ++i)
        if (rows_.RowValues(i)[0].AsInt64Def(0) == paymentTypeId) return MoneyOf(rows_.RowValues(i)[2]);
    return Currency();
}

// Each row counts here whatever its sign, while BuildReturnValue sums only the rows above 0.
Currency TqxPaymentTypeEditorModel::RowsTotal() const {
    Currency sum;
    for (int i = 0; i < rows_.RecordCount(); ++i) sum += MoneyOf(rows_.RowValues(i)[2]);
    return sum;
}

// Text and sum are rebuilt from nothing, so repeated calls do not pile up. Rows of 50, 0 and 20
// give two entries, each a name, a space and the amount, parted by one semicolon, and a sum of 70.
// A pending edit is posted first so that its amount is included.
void TqxPaymentTypeEditorModel::BuildReturnValue() {
    if (rows_.InEdit()) rows_.Post();
    summary_.clear();
    sum_ = Currency();
    for (int i = 0; i < rows_.RecordCount(); ++i) {
        const auto& r = rows_.RowValues(i);
        if (r[2].IsEmptyOrNull()) continue;
        const Currency total = MoneyOf(r[2]);
        if (total <= Currency()) continue;
        if (!summary_.empty()) summary_ += ';';
        summary_ += r[1].AsStringDef("");
        summary_ += ' ';
        summary_ += total.ToString();
        sum_ += total;
    }
}

// Brings the payment table in line with the rows, type by type. If type 1 goes from 50 to 0 and
// type 2 from 0 to 30, the payment of type 1 is deleted and one of 30 is appended for type 2. An
// amount below 0 is treated like 0. Payments whose type has no row are left alone.
void TqxPaymentTypeEditorModel::SaveToBillPaymentDataSet() {
    if (!PaymentTable) return;
    data::DataTable& p = *PaymentTable;
    for (int i = 0; i < rows_.RecordCount(); ++i) {
        const auto& r = rows_.RowValues(i);
        const Variant type = r[0];
        const Currency total = MoneyOf(r[2]);
        const bool found = p.Locate("PaymentType_Id", type);
        if (total > Currency()) {
            if (found) {
                p.Edit();
            } else {
                p.Append();
                // Only a new payment needs its type set, and it must have it before Post, since
                // PaymentBeforePost refuses a row without one.
                p.SetValue("PaymentType_Id", type);
            }
            p.SetValue("Money", Variant(total));
            p.Post();
        } else if (found) {
            p.Delete();
        }
    }
}

// Gives a new payment its id, times and bill. Without an id source it throws before any field is
// set.
void TqxPaymentTypeEditorModel::PaymentAfterInsert(data::DataTable& t) {
    if (!OnGetNewId) throw Exception("请先设置TqxPaymentBox.OnGetNewId事件");
    int64_t id = 0;
    OnGetNewId(id);
    // One reading of the clock serves both fields, so a new row has equal CD_ and MD_ values.
    const TDateTime now = ClientNow();
    t.SetValue("ID_", Variant(id));
    t.SetValue("CD_", Variant(now));
    t.SetValue("MD_", Variant(now));
    t.SetValue("Bill_Id", Variant(BillId));
    // Starting at 0 instead of null lets a new row pass the amount check of PaymentBeforePost; the
    // payment type is left empty and must still be chosen.
    t.SetValue("Money", Variant(Currency()));
}

// Each refusal shows its tip and then aborts, so the checks after it do not run. An amount of
// exactly 0 passes; null and anything below 0 do not.
void TqxPaymentTypeEditorModel::PaymentBeforePost(data::DataTable& t) {
    if (t.IsNull("PAYMENTTYPE_ID")) {
        TqxClientUtils::ShowTip("请选择支付方式！");
        Abort();
    }
    if (t.IsNull("MONEY") || t.Value("MONEY").AsDoubleDef(0) < 0) {
        TqxClientUtils::ShowTip("金额不能小于零或等于空值,请检查!");
        Abort();
    }
}

// ---- window

std::function<bool(TfmPaymentTypeEditor&)> TfmPaymentTypeEditor::Presenter;

TfmPaymentTypeEditor::TfmPaymentTypeEditor(QWidget* parent) : TqxDialog(parent) {
    setObjectName("fmPaymentTypeEditor");
    setWindowTitle(QString::fromUtf8("支付方式"));
    auto* v = new QVBoxLayout(this);
    grid_ = new QTableView(this);
    grid_->setObjectName("grdPaymentTypes");
    ui::KeepGridKeysInCells(grid_);
    grid_->setModel(new RowsModel(model_, grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    v->addWidget(grid_);
    auto* footer = new QLabel(this);
    footer->setObjectName("lbFooter");
    footer->setAlignment(Qt::AlignRight);
    v->addWidget(footer);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QString::fromUtf8("确定"), QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOK");
    auto* cancel = buttons->addButton(QString::fromUtf8("取消"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("btnCancel");
    v->addWidget(buttons);
    // When OkClick throws, accept is not reached and the window stays open. The error is caught
    // here because exceptions must not leave a Qt slot; a silent abort shows nothing more, any
    // other error is shown as a warning.
    connect(ok, &QPushButton::clicked, this, [this] {
        try {
            OkClick();
        } catch (const std::exception& e) {
            if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(e.what());
        }
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    SetSaveCommand(ok);
    // The format is read at each update, so one set by SetMoneyFormat before ShowModal already
    // applies to the first footer text.
    connect(grid_->model(), &QAbstractItemModel::dataChanged, this, [this, footer] {
        footer->setText(QString::fromStdString("合计:" + FormatFloat(moneyFormat_, model_.RowsTotal().ToDouble())));
    });
    resize(320, 260);
}

TfmPaymentTypeEditor::~TfmPaymentTypeEditor() = default;

// The footer format has two parts, for positive and negative sums: "0.00" gives
// "合计:0.00;合计:-0.00". The label in the window uses the plain money format instead.
void TfmPaymentTypeEditor::SetMoneyFormat(const std::string& format) {
    moneyFormat_ = format;
    footer_ = "合计:" + format + ";合计:-" + format;
}

bool TfmPaymentTypeEditor::ShowModal() {
    model_.InitMemDataSet();
    model_.LoadFromBillPaymentDataSet();
    static_cast<RowsModel*>(grid_->model())->Reset();
    // A model reset does not emit dataChanged, on which the footer depends. This signal with empty
    // indexes writes the first total.
    emit grid_->model()->dataChanged({}, {});
    // The presenter is asked after the rows are filled, so it sees the same state a user would.
    if (Presenter) return Presenter(*this);
    return exec() == QDialog::Accepted;
}

// The summary is built before the window closes, so a caller can read it as soon as ShowModal
// returns true.
void TfmPaymentTypeEditor::OkClick() {
    model_.BuildReturnValue();
    accept();
}

}  // namespace qx
