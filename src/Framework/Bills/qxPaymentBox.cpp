/*
 * Shows the bill's payment rows as text and hint, and replaces those rows by two routes: the modal
 * editor (DoButtonClick) and a single typed amount (DoFastEditValueChanged). Both routes lend the
 * payment table's events to an editor model while rows are written, update the bill header and
 * report through OnChanged. The fast edit's signal is detached while code sets its value or the
 * editor is open, and fastConnected_ records its state. Commands started by clicks, keys or the
 * fast edit run inside Guarded.
 */
#include "qxPaymentBox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <cstdio>

#include "fuPaymentTypeEditor.h"
#include "qxClientUtils.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxMoneyEdit.h"
#include "qxMoneyFormat.h"

namespace qx {

namespace {

// Runs a command of the box: the silent abort ends it, other failures are shown.
template <class F>
void Guarded(F f) {
    // The callers are Qt slots and event handlers, and Qt does not support exceptions passing
    // through its event loop, so a std::exception has to end here.
    try {
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
    }
}

std::string Money(Currency v) { return FormatCurr("￥0.00", v); }

// Empty and Null cells count as zero, so AsCurrency is asked only about cells that hold a value.
Currency MoneyOf(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

// The header's current money; 0 without a bill.
Currency CurMoney(const data::DataTable* bill) {
    // The conditions run from left to right: the table must exist, be active and have a row before
    // the column is looked up, and a header without CurMoney gives 0.
    return bill && bill->Active() && !bill->IsEmpty() && bill->FindField("CurMoney") >= 0 ? MoneyOf(bill->Value("CurMoney"))
                                                                                          : Currency();
}

// The payment table's events while an editor lives; the previous ones come back.
struct PaymentEvents {
    // Borrowed, not owned: the table must outlive this object, since the destructor writes to it.
    data::DataTable* t;
    data::DataTable::Event afterInsert, beforePost;
    // The handlers keep a reference to the model, so this object must be destroyed before the
    // editor that owns the model. Callers get that by declaring the editor first, as locals die in
    // reverse order.
    PaymentEvents(data::DataTable* table, TqxPaymentTypeEditorModel& m, bool withBeforePost) : t(table) {
        afterInsert = t->AfterInsert;
        beforePost = t->BeforePost;
        t->AfterInsert = [&m](data::DataTable& x) { m.PaymentAfterInsert(x); };
        // Without this flag the table's own BeforePost stays in force, and only the insert event
        // is lent.
        if (withBeforePost) t->BeforePost = [&m](data::DataTable& x) { m.PaymentBeforePost(x); };
    }
    ~PaymentEvents() {
        t->AfterInsert = afterInsert;
        t->BeforePost = beforePost;
    }
};

// A style lookup that throws does not stop the editor from opening; the amounts then use two
// decimals.
std::string MoneyFormat() {
    try {
        return Framework().GetEditStyle("StyleMoney").DisplayFormat.toStdString();
    } catch (const std::exception&) {
        return "0.00";
    }
}

}  // namespace

TqxPaymentBox::TqxPaymentBox(QWidget* parent) : QWidget(parent) {
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("edPaymentText");
    edit_->setReadOnly(true);
    // Mouse and key events go to the child edit, not to this widget, so the box has to filter them
    // to open the editor from there.
    edit_->installEventFilter(this);
    button_ = new QToolButton(this);
    button_->setObjectName("btnPayment");
    button_->setText("…");
    h->addWidget(edit_, 1);
    h->addWidget(button_);
    connect(button_, &QToolButton::clicked, this, [this] { Guarded([this] { DoButtonClick(); }); });
}

TqxPaymentBox::~TqxPaymentBox() = default;

std::string TqxPaymentBox::Text() const { return edit_->text().toStdString(); }
std::string TqxPaymentBox::Hint() const { return edit_->toolTip().toStdString(); }

void TqxPaymentBox::SetFastEdit(QDoubleSpinBox* edit) {
    // The old spin box must be detached before the pointer changes, because ConnectFastEdit works
    // on fastEdit_. A null edit leaves the box detached.
    ConnectFastEdit(false);
    fastEdit_ = edit;
    ConnectFastEdit(true);
}

// Attaches or detaches the handler of the fast edit. Asking for the state already in force does
// nothing, which prevents a second connection that would run the handler twice for one edit.
void TqxPaymentBox::ConnectFastEdit(bool on) {
    if (!fastEdit_ || on == fastConnected_) return;
    fastConnected_ = on;
    if (on)
        connect(fastEdit_, &QDoubleSpinBox::editingFinished, this, [this] {
            // Leaving the box without a new amount keeps the split as it is.
            if (BillDataSource && BillDataSource->Active() && !BillDataSource->IsEmpty() &&
                !BillDataSource->IsNull("CurMoney") &&
                SpinMoney(*fastEdit_) == BillDataSource->Value("CurMoney").AsCurrency())
                return;
            Guarded([this] { DoFastEditValueChanged(); });
        });
    else
        disconnect(fastEdit_, &QDoubleSpinBox::editingFinished, this, nullptr);
}

void TqxPaymentBox::SetFastValue(Currency v) {
    if (!fastEdit_) return;
    // The former state is restored rather than simply switched on. When DoButtonClick calls this
    // with the signal already detached, it stays detached until the editor is gone.
    const bool was = fastConnected_;
    ConnectFastEdit(false);
    SetSpinMoney(*fastEdit_, v);
    ConnectFastEdit(was);
}

void TqxPaymentBox::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    Guarded([this] { DoButtonClick(); });
}

bool TqxPaymentBox::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edit_ && e->type() == QEvent::MouseButtonDblClick) {
        Guarded([this] { DoButtonClick(); });
        // Consumed here, so the line edit does not also select a word.
        return true;
    }
    if (watched == edit_ && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Return is the main key and Enter the keypad one. While text is shown and Ctrl is not
        // held, both go on to the base class.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
            (edit_->text().isEmpty() || (k->modifiers() & Qt::ControlModifier))) {
            Guarded([this] { DoButtonClick(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// Looks the type up row by row through the row index, without moving the table's current row. An
// unknown id, a missing column or an inactive list gives an empty name.
std::string TqxPaymentBox::PaymentTypeIdToName(int64_t id) const {
    if (!ListSource || !ListSource->Active()) return {};
    const int f = ListSource->FindField("ID_"), n = ListSource->FindField("NAME_");
    if (f < 0 || n < 0) return {};
    for (int i = 0; i < ListSource->RecordCount(); ++i)
        if (ListSource->RowValues(i)[static_cast<size_t>(f)].AsInt64Def(0) == id)
            return ListSource->RowValues(i)[static_cast<size_t>(n)].AsStringDef("");
    return {};
}

// Finds the default type by filtering the shared list table for a moment. Filter text, filter flag
// and current row are saved first and put back on both the normal and the throwing path, with
// controls disabled so bound views do not follow the changes.
int64_t TqxPaymentBox::GetDefaultPaymentTypeId() {
    if (!ListSource || !ListSource->Active()) return -1;
    data::DataTable& t = *ListSource;
    const std::string oldFilter = t.FilterText();
    const bool oldFiltered = t.Filtered();
    const int64_t mark = t.Bookmark();
    int64_t id = -1;
    t.DisableControls();
    try {
        t.SetFilter("IsDefault=1 and Stoped=0", true);
        t.SetFiltered(true);
        if (!t.IsEmpty()) {
            t.First();
            id = t.Value("ID_").AsInt64Def(-1);
        }
    } catch (...) {
        t.SetFilter(oldFilter, true);
        t.SetFiltered(oldFiltered);
        t.GotoBookmark(mark);
        t.EnableControls();
        throw;
    }
    // The filter goes back before the bookmark, because the marked row may be hidden by the
    // temporary filter.
    t.SetFilter(oldFilter, true);
    t.SetFiltered(oldFiltered);
    t.GotoBookmark(mark);
    t.EnableControls();
    return id;
}

// Joins the rows as name, space and amount. Types named A and B with 100 and 20.5 give "A
// ￥100.00;B ￥20.50" with the separator ";".
std::string TqxPaymentBox::Rows(const char* separator) const {
    std::string out;
    if (!DataSource || !DataSource->Active()) return out;
    const int type = DataSource->FindField("PaymentType_Id"), money = DataSource->FindField("Money");
    if (type < 0 || money < 0) return out;
    for (int i = 0; i < DataSource->RecordCount(); ++i) {
        const auto& r = DataSource->RowValues(i);
        if (!out.empty()) out += separator;
        out += PaymentTypeIdToName(r[static_cast<size_t>(type)].AsInt64Def(-1));
        out += ' ';
        out += Money(MoneyOf(r[static_cast<size_t>(money)]));
    }
    return out;
}

void TqxPaymentBox::RefreshDisplayText() { edit_->setText(QString::fromStdString(Rows(";"))); }

void TqxPaymentBox::RefreshHintText() { edit_->setToolTip(QString::fromStdString(Rows("\r"))); }

void TqxPaymentBox::DoButtonClick() {
    // A header that is read-only, closed or empty blocks the editor, while having no header at all
    // does not.
    if (BillDataSource && (BillDataSource->ReadOnly() || !BillDataSource->Active() || BillDataSource->IsEmpty()))
        return;
    auto editor = std::make_unique<TfmPaymentTypeEditor>(window());
    editor->SetMoneyFormat(MoneyFormat());
    if (!DataSource) throw Exception("没有设置DataSource属性");
    if (!ListSource) throw Exception("没有设置ListDataSource属性");
    TqxPaymentTypeEditorModel& m = editor->Model();
    const bool was = fastConnected_;
    // Opening the dialog can take the focus from the spin box, which then emits editingFinished.
    // Still attached, that could replace the payment rows while the editor works on them.
    ConnectFastEdit(false);
    struct Reattach {
        TqxPaymentBox* b;
        bool on;
        ~Reattach() { b->ConnectFastEdit(on); }
    } reattach{this, was};
    std::unique_ptr<PaymentEvents> events;
    if (DataSource->Active()) {
        m.PaymentTable = DataSource;
        m.ListTable = ListSource;
        if (BillDataSource) m.BillId = BillDataSource->Value("ID_").AsInt64Def(0);
        // PaymentEditable answers from this value, which starts as true and is refreshed here.
        editable_ = !DataSource->ReadOnly();
        m.Editable = editable_;
        m.OnGetNewId = OnGetNewId;
        events = std::make_unique<PaymentEvents>(DataSource, m, true);
    }
    // Leaving here needs no cleanup by hand: the destructors restore the table's events first and
    // then the fast edit's connection.
    if (!editor->ShowModal() || !editable_) return;
    // The table events are still lent to the model at this point, so rows inserted while saving
    // get its handling.
    m.SaveToBillPaymentDataSet();
    edit_->setText(QString::fromStdString(m.SummaryText()));
    RefreshHintText();
    if (DataSource->Active() && BillDataSource) {
        if (BillDataSource->FindField(FieldName) < 0) throw Exception("找不到字段 \"" + FieldName + "\"");
        if (!BillDataSource->InEdit()) BillDataSource->Edit();
        BillDataSource->SetValue(FieldName, Variant(m.SummedTotal()));
        // The fast edit shows the header's amount again.
        if (BillDataSource->FindField("CurMoney") >= 0) SetFastValue(CurMoney(BillDataSource));
    }
    if (OnChanged) OnChanged();
}

// Makes the typed amount the bill's whole payment. The header is written first, because the new
// row's Money is read back from the header's CurMoney.
void TqxPaymentBox::DoFastEditValueChanged() {
    if (!fastEdit_) return;
    // The typed amount is the header's current money.
    if (BillDataSource && BillDataSource->Active() && !BillDataSource->IsEmpty() && !BillDataSource->ReadOnly()) {
        if (!BillDataSource->InEdit()) BillDataSource->Edit();
        BillDataSource->SetValue("CurMoney", Variant(SpinMoney(*fastEdit_)));
    }
    const int64_t type = GetDefaultPaymentTypeId();
    if (type == -1) {
        TqxClientUtils::ShowTip("请先在基本信息中配置缺省支付方式!");
        // Without a default type the amount cannot be assigned, so the spin box and an editable
        // header return to zero and listeners are told before the command is aborted.
        SetFastValue(Currency());
        if (BillDataSource && BillDataSource->InEdit()) BillDataSource->SetValue("CurMoney", Variant(Currency()));
        if (OnChanged) OnChanged();
        Abort();
    }
    if (!DataSource || !DataSource->Active() || DataSource->ReadOnly()) {
        if (OnChanged) OnChanged();
        return;
    }
    // This editor is not shown; it is created for its model, which handles the insert event below.
    // BillId and OnGetNewId are set before Append fires that event.
    TfmPaymentTypeEditor editor(window());
    TqxPaymentTypeEditorModel& m = editor.Model();
    m.BillId = BillDataSource ? BillDataSource->Value("ID_").AsInt64Def(0) : 0;
    m.OnGetNewId = OnGetNewId;
    PaymentEvents events(DataSource, m, false);
    // The former split is dropped entirely: rows of 60 and 40 with 150 typed become one row of
    // 150.
    DataSource->First();
    while (!DataSource->IsEmpty()) DataSource->Delete();
    DataSource->Append();
    DataSource->SetValue("PaymentType_Id", Variant(type));
    DataSource->SetValue("Money", BillDataSource ? BillDataSource->Value("CurMoney") : Variant(Currency()));
    DataSource->Post();
    RefreshDisplayText();
    RefreshHintText();
    if (OnChanged) OnChanged();
}

void TqxPaymentBox::DoValidateFastEditValue() {
    if (!fastEdit_) return;
    char buf[160];
    std::snprintf(buf, sizeof buf, "输入金额错误，输入值应该在 %.2f 和 %.2f 之间!", fastEdit_->minimum(),
                  fastEdit_->maximum());
    TqxClientUtils::ShowTip(buf);
    // The header's amount is put back before the text is selected, so the selection covers the
    // restored value. Abort comes last because it ends the command.
    SetFastValue(CurMoney(BillDataSource));
    fastEdit_->setFocus();
    fastEdit_->selectAll();
    Abort();
}

}  // namespace qx
