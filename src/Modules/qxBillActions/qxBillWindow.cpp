/*
 * Shows and edits one bill through a header form, a line grid, attachments and a toolbar, over
 * data tables that the window holds and lends to its handler's data object. Header input passes
 * through WriteHeader into cdsBill_ and comes back through ShowHeader; the flag showing_ keeps the
 * two from feeding each other. Grid input passes through the model's setData, which diverts goods
 * codes and units to EnterGoodsCode and ChangeUnit and posts other values at once, with the line
 * recalculated as its fields change. The action classes at the middle register one bill type per
 * action id, and that type code settles direction and reference bill.
 */
#include "qxBillWindow.h"

#include <QAction>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

#include "qxDateEdit.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxPaymentBox.h"
#include "qxFormat.h"
#include "qxEditStyles.h"
#include "qxFramework.h"
#include "qxGridUtils.h"
#include "qxBillActionExport.h"
#include "qxBillFormClasses.h"
#include "qxBillActionsModule.h"
#include "qxGoodsSelector.h"
#include "qxRemoteService.h"
#include "qxBillSequenceSupport.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Dates shown and typed in the editors: Qt dates from day counts and back.
QDate ToQDate(TDateTime d) { return QDate(1899, 12, 30).addDays(static_cast<qint64>(d.value)); }
// The whole part counts days from 1899-12-30 and the fraction is the time of day, which a date
// editor cannot show and would otherwise lose. With a kept value of 45000.75 and the next day
// picked, the result is 45001.75. A negative fraction counts as no time.
TDateTime FromQDate(const QDate& d, TDateTime keepTime) {
    const double time = keepTime.value - static_cast<double>(static_cast<int64_t>(keepTime.value));
    return TDateTime(static_cast<double>(QDate(1899, 12, 30).daysTo(d)) + (time > 0 ? time : 0));
}

// GOODS_ID is bound twice, as code and as unit, so those two columns can only be told apart by
// name. The code column must stay first: EnterGoodsCode compares with the front column and a new
// line opens column 0 for typing.
const std::vector<TqxBillColumnDef>& DetailColumns() {
    static const std::vector<TqxBillColumnDef> c = {
        {"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE"},
        {"GOODS_ID", "单位", "cvBillDetailUNIT"},
        {"QTY", "数量", "cvBillDetailQTY"},
        {"PRICE", "单价", "cvBillDetailPRICE"},
        {"DISCRATE", "折扣率(%)", "cvBillDetailDiscRate"},
        {"DISCPRICE", "折后单价", "cvBillDetailDiscPrice"},
        {"TAXRATE", "税率(%)", "cvBillDetailTAXRATE"},
        {"TAXPRICE", "含税单价", "cvBillDetailTaxPrice"},
        {"TAX", "税额", "cvBillDetailTax"},
        {"TOTALMONEY", "金额", "cvBillDetailTOTALMONEY"},
        {"TOTALMONEY3", "运费分摊", "cvBillDetailTOTALMONEY3"},
        {"REMARK", "备 注", "cvBillDetailRemark"},
    };
    return c;
}

// The calculator editor's lowest value (quantities may be negative).
constexpr double kCalcMinValue = -9999999999999.0;
// Editors without limits of their own stay inside the currency's range.
constexpr double kEditLimit = 99999999999999.0;

// The host's spin style of that name; null when there is none.
const ui::SpinEditStyle* SpinStyle(const std::string& name) {
    // A style of another class under that name also gives null, as does a program without a
    // framework instance. Callers then keep their own limits or leave the control alone.
    IqxClientHost* host = TqxFramework::HasInstance() ? Framework().GetAppHost() : nullptr;
    return host ? dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle(name)) : nullptr;
}

// A cell editor: typed numbers kept to 4 decimals (the currency's), shown with
// no more trailing zeros than the display format asks.
template <class Base>
class CellNumberEdit : public Base {
public:
    // Four decimals are what the box holds and rounds to; shownDecimals only decides how many of
    // them stay visible when they are zeros.
    explicit CellNumberEdit(QWidget* parent, int shownDecimals) : Base(parent), shown_(shownDecimals) {
        this->setDecimals(4);
        this->setButtonSymbols(QAbstractSpinBox::NoButtons);
    }
    // Starts from the full four decimals and cuts zeros from the right, but not below the shown
    // count. With 2 shown, 12.5 is first "12.5000" and ends as "12.50", while 12.3456 stays whole.
    // With 0 shown, 12 goes from "12.0000" to "12." and then loses the bare point as well.
    QString textFromValue(double v) const override {
        QString t = QString::number(v, 'f', this->decimals());
        const qsizetype dot = t.indexOf('.');
        if (dot < 0) return t;
        qsizetype keep = dot + (shown_ > 0 ? shown_ + 1 : 0);
        qsizetype end = t.size();
        while (end > keep && end > dot + 1 && t[end - 1] == '0') --end;
        if (end == dot + 1) --end;
        return t.left(end);
    }

private:
    int shown_;
};

// Text cells take no more characters than their field holds.
class TqxTextLengthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The length comes from the model's MaxLengthRole, which answers 0 for fields that are not
    // text; such an editor keeps Qt's own limit.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* e = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(e))
            if (const int n = index.data(TqxBillDetailModel::MaxLengthRole).toInt(); n > 0) line->setMaxLength(n);
        return e;
    }
};

// The editor of a styled detail column: the calculator editor ("Calc") or a
// spin editor of a named style. An editor left as it was opened writes nothing
// back: a stored value keeps its decimals and an empty cell stays empty.
class TqxBillStyleDelegate : public QStyledItemDelegate {
public:
    TqxBillStyleDelegate(std::string style, QObject* parent) : QStyledItemDelegate(parent), style_(std::move(style)) {}
    // Both kinds of editor derive from QDoubleSpinBox, which setEditorData and setModelData rely
    // on when they cast without a check.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        const int shown = ui::SpinEditStyle::DecimalsOf(QString::fromStdString(ColumnStyleFormat(style_)));
        if (style_ == "Calc") {
            auto* e = new CellNumberEdit<TqxCalcEdit>(parent, shown);
            e->setRange(kCalcMinValue, kEditLimit);
            // The minimum is needed a second time here, because setModelData clamps the result by
            // these properties and not by the range of the box.
            e->Properties().MinValue = kCalcMinValue;
            return e;
        }
        auto* e = new CellNumberEdit<QDoubleSpinBox>(parent, shown);
        const ui::SpinEditStyle* s = SpinStyle(style_);
        // A style whose limits are both 0 has none set; taking it literally would pin the editor
        // to 0.
        if (s && (s->MinValue != 0 || s->MaxValue != 0))
            e->setRange(s->MinValue, s->MaxValue);
        else
            e->setRange(-kEditLimit, kEditLimit);
        return e;
    }
    // A cell that is empty or holds no number opens as 0.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        bool ok = false;
        const double v = index.data(Qt::EditRole).toString().toDouble(&ok);
        box->setValue(ok ? v : 0);
        // Noted after setValue, so this is the text as the box itself rounds and trims it, and
        // setModelData compares like with like. A stored 1.23456 opens as 1.2346; left alone, the
        // two texts are equal and the stored value is not replaced by the rounded one.
        box->setProperty("qxOpened", box->text());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        auto* box = static_cast<QDoubleSpinBox*>(editor);
        if (box->text() == box->property("qxOpened").toString()) return;
        // Makes the box take over text still being typed, so that value() below is current.
        box->interpretText();
        double v = box->value();
        if (auto* calc = dynamic_cast<TqxCalcEdit*>(box)) v = calc->Properties().Clamp(v);
        // Goes to the model as plain text with four decimals and without an exponent, since
        // setData builds its value from the text.
        model->setData(index, QString::number(v, 'f', 4), Qt::EditRole);
    }

private:
    std::string style_;
};

}  // namespace

// ---- detail model

void TqxBillDetailModel::SetColumnStyle(int column, const std::string& style) {
    // A column outside the grid is ignored. The signal repaints the column in its new format and
    // also runs the header total that the window hooks to dataChanged.
    if (column < 0 || column >= columnCount()) return;
    cols_[static_cast<size_t>(column)].Style = style;
    emit dataChanged(index(0, column), index(std::max(0, rowCount() - 1), column));
}

// Answers in a fixed order: the serial number hint, the field length, then the text. DisplayText
// is asked before the field itself and any valid answer wins, even an empty string. That keeps a
// goods column blank when its goods is unknown, instead of showing the raw GOODS_ID.
QVariant TqxBillDetailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !t_.Active()) return {};
    const auto& col = cols_.at(static_cast<size_t>(index.column()));
    if (role == Qt::ToolTipRole && text::SameText(col.Field, "QTY") && SerialRow && SerialRow(index.row()))
        return QString::fromUtf8("双击此处可录入序列号");
    if (role == MaxLengthRole) {
        const int f = t_.FindField(col.Field);
        const data::FieldDef* def = f >= 0 ? &t_.Fields()[static_cast<size_t>(f)] : nullptr;
        return def && def->type == data::DataType::String ? def->size : 0;
    }
    // From here on display and edit share the path; they part only at styled numbers and at
    // currency values.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    if (DisplayText && index.row() < t_.RecordCount())
        if (QVariant text = DisplayText(index.row(), col); text.isValid()) return text;
    // A column whose field the table lacks stays blank, so the fixed column list also works with
    // tables that carry fewer fields.
    const int f = t_.FindField(col.Field);
    if (f < 0 || index.row() >= t_.RecordCount()) return {};
    // The current row shows its edit buffer.
    const Variant v = index.row() == t_.RecNo() && t_.InEdit() ? t_.Value(f)
                                                                : t_.RowValues(index.row()).at(static_cast<size_t>(f));
    if (v.IsEmptyOrNull()) return {};
    if (role == Qt::DisplayRole && !col.Style.empty() && v.IsNumeric())
        if (const std::string shown = StyledCellText(col.Style, v.AsDouble()); !shown.empty()) return Q(shown);
    if (auto* d = v.Get<TDateTime>()) return Q(DateTimeToStr(*d));
    if (auto* c = v.Get<Currency>()) {
        // Shown in the account set's format; edited and stored exactly.
        if (role == Qt::EditRole) return Q(c->ToString());
        // The three unit prices use the price format and other currency fields the money format.
        // This is reached only when the column has no style or its style gave no text.
        const bool price = text::SameText(col.Field, "PRICE") || text::SameText(col.Field, "DISCPRICE") ||
                           text::SameText(col.Field, "TAXPRICE");
        return Q(FormatFloat(price ? ClientConfig().PriceFormat : ClientConfig().MoneyFormat, c->ToDouble()));
    }
    return Q(v.AsString());
}

QVariant TqxBillDetailModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal) return {};
    // The bound field and the column's name (the printers read the grid's sort through them).
    if (role == Qt::UserRole) return Q(cols_.at(static_cast<size_t>(section)).Field);
    if (role == Qt::UserRole + 1) return Q(cols_.at(static_cast<size_t>(section)).Name);
    if (role != Qt::DisplayRole) return {};
    return Q(cols_.at(static_cast<size_t>(section)).Caption);
}

// A cell can be edited when table and column allow it, the column's style is not "***", and it is
// not the quantity of a serial goods. That quantity is entered through the double click wired up
// in the window's constructor.
Qt::ItemFlags TqxBillDetailModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && !t_.ReadOnly() && !cols_.at(static_cast<size_t>(index.column())).ReadOnly &&
        cols_.at(static_cast<size_t>(index.column())).Style != "***" &&
        !(text::SameText(cols_.at(static_cast<size_t>(index.column())).Field, "QTY") && SerialRow &&
          SerialRow(index.row())))
        f |= Qt::ItemIsEditable;
    return f;
}

// Writes one cell and posts the line straight away, so the table is not left in edit between
// cells. The columns that EditValue claims never reach the plain write below.
bool TqxBillDetailModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || t_.ReadOnly()) return false;
    const auto& col = cols_.at(static_cast<size_t>(index.column()));
    if (EditValue) {
        bool ok = false;
        if (EditValue(index.row(), col, value, ok)) {
            // Goods entry can add lines as well as change this one, so the whole model is read
            // again, also when the entry was refused.
            Reload();
            return ok;
        }
    }
    try {
        // Edit, SetValue and Post work on the table's current record, so the edited row has to
        // become current first.
        t_.MoveTo(index.row());
        if (!t_.InEdit()) t_.Edit();
        t_.SetValue(col.Field, value.isNull() ? Variant::Null() : Variant(value.toString().toStdString()));
        t_.Post();
    } catch (const std::exception& e) {
        // Without the cancel the refused value would stay in the edit buffer, which data() shows
        // for the current row, and the next step would try to post it again.
        if (t_.InEdit()) t_.Cancel();
        // A refusal told the user already.
        if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(e.what());
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return false;
    }
    // The whole row is signalled, not just the cell, because a changed field may have had other
    // fields of the line recalculated.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

// ---- data object and handler

void TqxBillWindowDataObject::DoDetailBeforePost(data::DataTable& ATable) {
    // Lines are made here without a goods entry: they take their ids here.
    if (ATable.IsNull("id_")) ATable.SetValue("id_", Variant(Handler()->GetNewBillID()));
    // Overwrites what the line held, so a line copied or imported with another direction still
    // gets that of this bill. Tables without the field are passed over.
    if (ATable.FindField("INOUT") >= 0) ATable.SetValue("INOUT", Variant(int32_t(inOut_)));
    TqxBillDataObject::DoDetailBeforePost(ATable);
}

// Set after the base class has done its part, so this direction stands; DoDetailBeforePost sets it
// once more on posting.
void TqxBillWindowDataObject::DoDetailAfterInsert(data::DataTable& ATable) {
    TqxBillDataObject::DoDetailAfterInsert(ATable);
    if (ATable.FindField("INOUT") >= 0) ATable.SetValue("INOUT", Variant(int32_t(inOut_)));
}

// Goods leave with a purchase return and a sale, giving -1. The other types give 1, the purchase
// order among them, and so does a handler without properties.
int TqxBillWindowAction::InOut() {
    const std::string code = GetProperties() ? GetProperties()->BillTypeCode : "";
    return text::SameText(code, "PurchaseReturn") || text::SameText(code, "Sale") ? -1 : 1;
}

// Replaces the factory after the base class has filled in its own. The direction is read when the
// factory runs, not here, and the cast holds because the factory is installed only on handlers of
// this class.
void TqxBillWindowAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) {
        return std::make_unique<TqxBillWindowDataObject>(h, static_cast<TqxBillWindowAction*>(h)->InOut());
    };
}

// The base class goes first, then its column and header styles are passed to the window. A handler
// without a form, or with a form of another class, skips that.
void TqxBillWindowAction::InitControlsEditingStyle() {
    TqxBillActionHandler::InitControlsEditingStyle();
    if (auto* w = dynamic_cast<TqxBillWindow*>(GetFormIntf())) w->ApplyEditingStyles(ColumnStyles, HeaderStyles);
}

// Settings come after the base call so that they win over its defaults. The window's constructor
// reads several of them once, so later changes to HasPayment, CheckHopeDate or RefBillTypeCode do
// not reach the widgets.
void TqxBillWindowAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->HasPayment = true;
    c->CheckHopeDate = true;
    c->ShowFreight = true;
    c->AutoRecalc = true;
    c->SequenceSupportType = stDynamic;
    // The window keeps no line sum apart from the line total.
    c->KeepLineTotals = true;
    // The bill each type is filled from.
    const std::string code = GetProperties() ? GetProperties()->BillTypeCode : "";
    // A purchase is filled from its order, a return from the bill it returns. No code is set here
    // for the purchase order, and with an empty code the window hides its reference bill button.
    if (text::SameText(code, "Purchase")) c->RefBillTypeCode = "PurchaseOrder";
    if (text::SameText(code, "PurchaseReturn")) c->RefBillTypeCode = "Purchase";
    if (text::SameText(code, "Sale")) c->RefBillTypeCode = "SaleOrder";
    if (text::SameText(code, "SaleReturn")) c->RefBillTypeCode = "Sale";
}

namespace {

// ActionClassOf is keyed by type, so each action id needs a class of its own; the number is the
// only difference between them.
template <int Id>
class TqxBillWindowActionOf : public TqxBillWindowAction {
public:
    static void RegisterSelf();
};

struct BillAction {
    int64_t id;
    const char* caption;
    const char* code;
    TqxActionType type;
};

// RegisterSelf finds its row by id. A new bill type needs a row here and an entry with the same id
// in BillWindowActionClasses; an id without a row registers nothing.
constexpr BillAction kBillActions[] = {
    {41, "采购单", "Purchase", atPurchaseBill},
    {107, "采购退货单", "PurchaseReturn", atPurchaseBill},
    {106, "采购订单", "PurchaseOrder", atPurchaseBill},
    {109, "销售单", "Sale", atSaleBill},
    {110, "销售退货单", "SaleReturn", atSaleBill},
};

// Picks the row of this Id and registers it with a factory that makes a TqxBillWindow.
template <int Id>
void TqxBillWindowActionOf<Id>::RegisterSelf() {
    for (const auto& a : kBillActions) {
        if (a.id != Id) continue;
        TqxActionDescriptor* d = ActionRepository().RegisterAction(
            a.id, a.caption, ActionClassOf<TqxBillWindowActionOf<Id>>(),
            [](TqxActionHandler* h) -> QWidget* { return new TqxBillWindow(h); }, a.type);
        // When the registration returns no descriptor, the one already held under this id is used.
        // It must still get the type code, because InOut and InitConfig decide by it.
        if (!d) d = ActionRepository().GetActionProperties(int64_t(Id));
        if (d) {
            d->BillTypeCode = a.code;
            d->IsGoodsBill = 1;
        }
    }
}

}  // namespace

std::vector<const TqxActionClass*> BillWindowActionClasses() {
    return {ActionClassOf<TqxBillWindowActionOf<41>>(), ActionClassOf<TqxBillWindowActionOf<107>>(),
            ActionClassOf<TqxBillWindowActionOf<106>>(), ActionClassOf<TqxBillWindowActionOf<109>>(),
            ActionClassOf<TqxBillWindowActionOf<110>>()};
}

// ---- window

TqxBillWindow::TqxBillWindow(TqxActionHandler* owner) : action_(owner) {
    // Builds the widgets first, then connects them to the handler, and last sets the hooks of the
    // line table and the model. With a handler that is not a bill handler the widgets exist but
    // the buttons do nothing. Object names are part of the contract: GetFormControl,
    // ApplyEditingStyles and BillStatusChanged find controls and actions by them.
    auto* main = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName("BillToolBar");
    actNewBill_ = bar->addAction(QString::fromUtf8("新单"));
    actNewBill_->setObjectName("actNewBill");
    actSave_ = bar->addAction(QString::fromUtf8("保存"));
    actSave_->setObjectName("actSave");
    auto* actAudit = bar->addAction(QString::fromUtf8("审核"));
    actAudit->setObjectName("actAudit");
    auto* actAddLine = bar->addAction(QString::fromUtf8("增行"));
    actAddLine->setObjectName("actAddDetail");
    actAddLine->setShortcut(QKeySequence(Qt::Key_Insert));
    actAddLine->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* actDeleteLine = bar->addAction(QString::fromUtf8("删行"));
    actDeleteLine->setObjectName("actDeleteDetail");
    actDeleteLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    actDeleteLine->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Their keys work anywhere in the window.
    addAction(actAddLine);
    addAction(actDeleteLine);
    auto* actRefBill = bar->addAction(QString::fromUtf8("调用单据"));
    actRefBill->setObjectName("actRefBill");
    auto* actAttach = bar->addAction(QString::fromUtf8("上传附件"));
    actAttach->setObjectName("actAttachFile");
    actExport_ = bar->addAction(QString::fromUtf8("导出"));
    actExport_->setObjectName("actExportBill");
    actImport_ = bar->addAction(QString::fromUtf8("导入"));
    actImport_->setObjectName("actImportBill");
    auto* actPreview = bar->addAction(QString::fromUtf8("打印预览"));
    actPreview->setObjectName("actPrintPreview");
    auto* actPrint = bar->addAction(QString::fromUtf8("打印"));
    actPrint->setObjectName("actPrint");
    auto* actHistory = bar->addAction(QString::fromUtf8("打印历史"));
    actHistory->setObjectName("actPrintHistory");
    main->addWidget(bar);

    auto* top = new QHBoxLayout;
    billType_ = new QLabel(this);
    billType_->setObjectName("BillTypeItem");
    billType_->setStyleSheet("font-family: '宋体'; font-size: 24px;");
    lbAuditStatus_ = new QLabel(this);
    lbAuditStatus_->setObjectName("lbAuditStatus");
    top->addWidget(billType_);
    top->addStretch();
    top->addWidget(lbAuditStatus_);
    top->addWidget(new QLabel(QString::fromUtf8("打印次数:"), this));
    auto* printCount = new QLabel("0", this);
    printCount->setObjectName("lcBillPrintCount");
    top->addWidget(printCount);
    main->addLayout(top);

    auto* header = new QGroupBox(this);
    header->setObjectName("BillHeaderGroup");
    auto* form = new QFormLayout(header);
    // Makes a date editor and enters it in editors_, the list that ShowHeader fills, HeaderEditor
    // searches and the export walks. The field name is captured as a bare pointer, so pass only
    // string literals.
    auto date = [&](const char* name, const char* field, const char* caption) {
        auto* e = new ui::DateEdit(header);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat("yyyy-MM-dd");
        // The earliest date stands for none and shows empty.
        e->setMinimumDate(QDate(1900, 1, 1));
        // A single space, because Qt treats an empty special text as none and would show the
        // minimum date itself.
        e->setSpecialValueText(" ");
        form->addRow(QString::fromUtf8(caption), e);
        editors_.push_back({field, e, caption});
        e->setProperty(TqxBillDataExchange::kFieldProperty, QString::fromUtf8(field));
        connect(e, &QDateEdit::dateChanged, this, [this, field](const QDate& d) {
            // ShowHeader sets dates too; without this test, merely showing a bill would write to
            // it and put it in edit.
            if (showing_) return;
            // The stored value is fetched for its time of day, which FromQDate carries over to the
            // picked date.
            const Variant old = cdsBill_.Active() && !cdsBill_.IsEmpty() ? cdsBill_.Value(field) : Variant();
            if (d == QDate(1900, 1, 1))
                WriteHeader(field, Variant::Null());
            else
                WriteHeader(field, Variant(FromQDate(d, old.IsEmptyOrNull() ? TDateTime() : old.AsDateTime())));
        });
        return e;
    };
    // Like the date helper, for text. A read-only editor is listed and filled the same way but
    // gets no connection, so it never writes.
    auto line = [&](const char* name, const char* field, const char* caption, bool readOnly) {
        auto* e = new QLineEdit(header);
        e->setObjectName(name);
        e->setReadOnly(readOnly);
        form->addRow(QString::fromUtf8(caption), e);
        editors_.push_back({field, e, caption});
        e->setProperty(TqxBillDataExchange::kFieldProperty, QString::fromUtf8(field));
        if (!readOnly)
            connect(e, &QLineEdit::editingFinished, this, [this, e, field] {
                // An emptied editor stores null, not an empty text.
                if (!showing_) WriteHeader(field, e->text().isEmpty() ? Variant::Null() : Variant(e->text().toStdString()));
            });
        return e;
    };
    date("edBillDate", "BILLDATE", "制单日期")
        ->setToolTip(QString::fromUtf8("当前单据的制作日期，由系统自\r\n动填写，只有在补单情况下才可\r\n以手动更改。"));
    line("edBillCode", "CODE_", "单据编号", true)->setToolTip(QString::fromUtf8("当前单据编号,由系统自动生成\r\n"));
    line("edCustomCode", "CUSTOMCODE", "自定义编号", false);
    line("edPartner", "PARTNER_ID", "往来单位", false);
    line("edStoreHouse", "DESTSTOREHOUSE_ID", "仓库", false);
    line("edBillMaker", "BILLMAKER_ID", "制单人", true);
    line("edOperator", "OPERATOR_ID", "经手人", false);
    line("edTotalMoney", "TOTALMONEY", "成交金额", true);
    {
        // Money typed into the header: exact to 1/10000, written only when changed.
        auto* e = new CellNumberEdit<QDoubleSpinBox>(header, 2);
        e->setObjectName("edTotalOtherFee");
        e->setRange(-kEditLimit, kEditLimit);
        form->addRow(QString::fromUtf8("运费"), e);
        editors_.push_back({"TOTALMONEY1", e, "运费"});
        e->setProperty(TqxBillDataExchange::kFieldProperty, QString::fromUtf8("TOTALMONEY1"));
        // editingFinished also fires when the focus merely passes through. The qxTyped mark, set
        // only by a change that did not come from ShowHeader, lets the next handler tell the two
        // apart.
        connect(e, &QDoubleSpinBox::valueChanged, this, [this, e] {
            if (!showing_) e->setProperty("qxTyped", true);
        });
        connect(e, &QDoubleSpinBox::editingFinished, this, [this, e] {
            if (showing_ || !e->property("qxTyped").toBool()) return;
            // Cleared before writing, so that Enter followed by leaving the editor writes only
            // once.
            e->setProperty("qxTyped", false);
            WriteHeader("TOTALMONEY1", Variant(Currency::FromDouble(e->value())));
        });
    }
    line("edOtherFeePartner", "VENDOR_ID", "运输单位", false);
    {
        // The paid amount (typed: all of it by the default payment type) and its split.
        auto* row = new QHBoxLayout;
        auto* fast = new QDoubleSpinBox(header);
        fast->setObjectName("edCurMoney");
        fast->setDecimals(2);
        fast->setRange(0, 999999999.99);
        fast->setButtonSymbols(QAbstractSpinBox::NoButtons);
        payment_ = new TqxPaymentBox(header);
        payment_->setObjectName("edPayment");
        payment_->SetFastEdit(fast);
        row->addWidget(fast);
        row->addWidget(payment_, 1);
        form->addRow(QString::fromUtf8("付款金额"), row);
        // Listed so that ShowHeader fills and enables it, but not connected to WriteHeader: the
        // typed amount is left to payment_, which was given this box as its fast editor.
        editors_.push_back({"CURMONEY", fast, "付款金额"});
    }
    date("edHopeDate", "HOPEDATE", "付款日期");
    line("edRemark", "REMARK", "备注一", false);
    main->addWidget(header);

    grid_ = new QTableView(this);
    grid_->setObjectName("BillDetailGrid");
    model_ = new TqxBillDetailModel(cdsBillDetail_, DetailColumns(), grid_);
    grid_->setModel(model_);
    grid_->setItemDelegate(new TqxTextLengthDelegate(grid_));
    grid_->horizontalHeader()->setStretchLastSection(true);
    main->addWidget(grid_, 1);
    // The header's total follows the lines as they are typed.
    auto total = [this] {
        // A read-only bill keeps the stored TOTALMONEY that ShowHeader displayed; only a bill that
        // can still change shows the sum of its lines.
        if (cdsBill_.Active() && !cdsBill_.IsEmpty() && !cdsBill_.ReadOnly()) ShowLinesTotal();
    };
    connect(model_, &QAbstractItemModel::dataChanged, this, total);
    connect(model_, &QAbstractItemModel::modelReset, this, total);

    attachments_ = new QGroupBox(QString::fromUtf8("附件"), this);
    attachments_->setObjectName("AttachmentGroup");
    // A layout made with a widget as parent installs itself there, so no variable is needed.
    // GetAttachmentGroup gives the box to whoever fills it.
    new QVBoxLayout(attachments_);
    main->addWidget(attachments_);

    // The tables go to the handler's data object with the bill module's adapter.
    if (TqxBillActionHandler* h = Handler()) {
        TqxBillDataObject* o = h->GetBillDataObject();
        IqxBillSupport& support = Framework().GetBillSupportInterface();
        o->SetDataAdapter(support.GetBillDataAdapter());
        o->SetAttachmentDataAdapter(support.GetBillAttachmentAdapter());
        o->SetBillDataSet(&cdsBill_);
        o->SetDetailDataSet(&cdsBillDetail_);
        o->SetBillExtraDataSet(&cdsBillExtra_);
        o->SetBillBatchDataSet(&cdsBillBatch_);
        // Without payments the data object gets no payment table, though the payment box is still
        // bound to it below and merely disabled.
        if (h->GetBillConfig()->HasPayment) o->SetPaymentDataSet(&cdsBillPayment_);
        payment_->DataSource = &cdsBillPayment_;
        payment_->BillDataSource = &cdsBill_;
        payment_->ListSource = Framework().GetLookupInterface().GetPaymentTypeListSource();
        payment_->FieldName = "CURMONEY";
        payment_->OnGetNewId = [](int64_t& id) { id = Framework().GetId(); };
        payment_->setEnabled(h->GetBillConfig()->HasPayment);
        if (h->GetSequenceSupported()) o->SetSequenceDetailDataSet(&cdsSequenceDetail_);
        // Must follow the calls that hand over the tables, as events can only be hooked to tables
        // the data object already has.
        o->InitDataTableEvents();
        billType_->setText(Q(h->GetActionName()));
        // The result needs no null check: HOPEDATE was entered in editors_ above for each bill
        // type.
        HeaderEditor("HOPEDATE")->setVisible(h->GetBillConfig()->CheckHopeDate);
        // Here and below, this as context ends the connection with the window. The handler is
        // captured as a plain pointer, so it has to be alive for as long as the buttons can be
        // clicked.
        connect(actNewBill_, &QAction::triggered, this, [h] { h->NewBill(); });
        connect(actSave_, &QAction::triggered, this, [h] { h->SaveBill(); });
        connect(actAudit, &QAction::triggered, this, [h] { h->PostBill(); });
        connect(actPreview, &QAction::triggered, this, [h] { h->PrintPreview(); });
        connect(actPrint, &QAction::triggered, this, [h] { h->Print(); });
        connect(actHistory, &QAction::triggered, this, [h] { h->ShowPrintHistory(); });
        // Copied into the click handler, so the reference bill is fixed when the window is built.
        const std::string refCode = h->GetBillConfig()->RefBillTypeCode;
        actRefBill->setVisible(!refCode.empty());
        connect(actRefBill, &QAction::triggered, this, [h, refCode] { h->RefBill(refCode); });
        // A serial goods' quantity opens its serial numbers.
        model_->SerialRow = [this, h](int row) {
            TqxBillSequenceProcessor* p = h->GetSequenceProcessor();
            auto* goods = h->QueryInterface<IqxBillGoods>();
            if (!p || !goods || h->GetBillStatus() != bsNormal || row < 0 || row >= cdsBillDetail_.RecordCount())
                return false;
            // Reads the row without MoveTo. The model asks this for tooltips and cell flags, when
            // another line may be current and in edit, and moving the record would disturb it.
            const auto& v = cdsBillDetail_.RowValues(row);
            const int f = cdsBillDetail_.FindField("BASEGOODSID");
            TqxGoodsBaseInfo* g = f < 0 ? nullptr : goods->FindGoods(v[static_cast<size_t>(f)].AsInt64Def(0));
            return g && g->SequenceManage;
        };
        connect(grid_, &QTableView::doubleClicked, this, [this, h](const QModelIndex& i) {
            TqxBillSequenceProcessor* p = h->GetSequenceProcessor();
            if (!p || i.column() != GetGridColumn("QTY") || i.row() >= cdsBillDetail_.RecordCount()) return;
            // LineGoods takes no row number, so the clicked line has to be made current first.
            cdsBillDetail_.MoveTo(i.row());
            TqxGoodsBaseInfo* g = p->LineGoods();
            if (!g || !g->SequenceManage) return;
            try {
                // Leaving the entry by an abort is not an error and shows nothing; the grid is
                // reloaded either way.
                p->OnQtyDblClick();
            } catch (const EAbort&) {
            }
            model_->Reload();
        });
        // A new line for the next goods: its code cell opens for typing.
        connect(actAddLine, &QAction::triggered, this, [this, h] {
            if (h->GetBillStatus() != bsNormal || !cdsBillDetail_.Active() || cdsBillDetail_.ReadOnly()) return;
            Guarded([this, h] {
                // The open line is posted before a new one is added. If that is refused, Guarded
                // shows the reason and AddDetail does not run.
                if (cdsBillDetail_.InEdit()) cdsBillDetail_.Post();
                h->AddDetail();
            });
            model_->Reload();
            // Column 0 is the goods code. After a refusal this is the last line already there.
            const QModelIndex at = model_->index(cdsBillDetail_.RecordCount() - 1, 0);
            grid_->setFocus();
            grid_->setCurrentIndex(at);
            grid_->edit(at);
        });
        connect(actDeleteLine, &QAction::triggered, this, [this, h] {
            // The row is taken from the grid, not from the table, as the selected cell and the
            // current record may differ.
            const int row = grid_->currentIndex().row();
            if (h->GetBillStatus() != bsNormal || cdsBillDetail_.ReadOnly() || row < 0 ||
                row >= cdsBillDetail_.RecordCount())
                return;
            Guarded([this, row] {
                if (cdsBillDetail_.InEdit()) cdsBillDetail_.Cancel();
                // Checked again because cancelling a line that was never posted removes it. With
                // three lines, the last of them new, row 2 no longer exists after the cancel, and
                // going on would delete another line.
                if (row >= cdsBillDetail_.RecordCount()) return;
                cdsBillDetail_.MoveTo(row);
                cdsBillDetail_.Delete();
            });
            model_->Reload();
        });
        connect(actAttach, &QAction::triggered, this, [h] {
            try {
                h->AttachFile();
            } catch (const std::exception& e) {
                if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
            }
        });
        connect(actExport_, &QAction::triggered, this, [this, h] { Guarded([h] { h->ExportBill(); }); });
        connect(actImport_, &QAction::triggered, this, [this, h] {
            Guarded([h] { h->ImportBill(); });
            model_->Reload();
        });
    }
    // Assigned after InitDataTableEvents, so this handler is the one that stays on the table.
    cdsBillDetail_.OnFieldChange = [this](data::DataTable& t, int f) { OnDetailFieldChange(t, f); };
    model_->DisplayText = [this](int row, const TqxBillColumnDef& col) { return GoodsText(row, col); };
    // Returns true for the code and unit columns even when the entry fails, and reports success
    // through ok. Returning false would let setData write the typed text into GOODS_ID, which
    // holds an id.
    model_->EditValue = [this](int row, const TqxBillColumnDef& col, const QVariant& v, bool& ok) {
        const bool code = col.Name == "cvBillDetailGOODSCODE", unit = col.Name == "cvBillDetailUNIT";
        if (!code && !unit) return false;
        ok = false;
        try {
            // EnterGoodsCode and ChangeUnit both work on the current line and take no row.
            cdsBillDetail_.MoveTo(row);
            if (code)
                EnterGoodsCode(v.toString().trimmed().toStdString());
            else
                ChangeUnit(v.toString().trimmed().toStdString());
            ok = true;
        } catch (const std::exception& e) {
            if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(e.what());
        }
        return true;
    };
}

TqxBillWindow::~TqxBillWindow() {
    // The hook captures this window, so it goes first, before the table can report changes to a
    // window being taken apart.
    cdsBillDetail_.OnFieldChange = nullptr;
    // The handler may outlive its window: its data object forgets the tables.
    if (TqxBillActionHandler* h = Handler())
        if (TqxBillDataObject* o = h->GetBillDataObject(); o && o->GetBillDataSet() == &cdsBill_) {
            // Reached only while the data object still points at this window's bill table. If it
            // has been given other tables in the meantime, those are left in place.
            o->SetBillDataSet(nullptr);
            o->SetDetailDataSet(nullptr);
            o->SetBillExtraDataSet(nullptr);
            o->SetBillBatchDataSet(nullptr);
            o->SetPaymentDataSet(nullptr);
            o->SetSequenceDetailDataSet(nullptr);
        }
}

// Null when the action is not a bill handler, so callers test the result before use.
TqxBillActionHandler* TqxBillWindow::Handler() const { return dynamic_cast<TqxBillActionHandler*>(action_); }

QWidget* TqxBillWindow::GetFormControl(const std::string& n) { return findChild<QWidget*>(Q(n)); }
QObject* TqxBillWindow::GetFormComponent(const std::string& n) { return findChild<QObject*>(Q(n)); }
void TqxBillWindow::SetControlFocus(const std::string& n) {
    if (QWidget* w = GetFormControl(n)) w->setFocus();
}

// Letter case is ignored. Null when no editor is bound to the field, so names not entered by the
// constructor need a check.
QWidget* TqxBillWindow::HeaderEditor(const std::string& field) const {
    for (auto& e : editors_)
        if (text::SameText(e.Field, field)) return e.Editor;
    return nullptr;
}

// Returns the first column bound to the field, or -1. For GOODS_ID that is the code column; the
// unit column can only be reached by name or caption.
TqxBillGridColumn TqxBillWindow::GetGridColumn(const std::string& AFieldName) {
    const auto& c = model_->Columns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, AFieldName)) return static_cast<int>(i);
    return -1;
}

// Unlike the other two lookups, this one compares exactly, including the spaces inside a caption.
TqxBillGridColumn TqxBillWindow::GetGridColumnByCaption(const std::string& ACaption) {
    const auto& c = model_->Columns();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].Caption == ACaption) return static_cast<int>(i);
    return -1;
}

TqxBillGridColumn TqxBillWindow::GetGridColumnByName(const std::string& AName) {
    const auto& c = model_->Columns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Name, AName)) return static_cast<int>(i);
    return -1;
}

void TqxBillWindow::InitExportHeaderControls(TqxBillDataExchange* AExchange) {
    for (auto& e : editors_) AExchange->AddHeader(e.Caption, e.Editor);
}

// Runs a step started by a button and keeps its exceptions from leaving the slot, where Qt does
// not expect them. The header is shown again after success and failure alike, since the step may
// have changed the bill before it stopped.
void TqxBillWindow::Guarded(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(e.what());
    }
    ShowHeader();
}

bool TqxBillWindow::IsFieldVisible(const std::string& AFieldName) {
    const int c = GetGridColumn(AFieldName);
    return c >= 0 && !grid_->isColumnHidden(c);
}

QWidget* TqxBillWindow::GetAttachmentGroup() { return attachments_; }

// Does nothing without an open, writable bill or when the field is missing. The header record is
// left in edit; nothing is posted here.
void TqxBillWindow::WriteHeader(const std::string& field, const Variant& v) {
    if (!cdsBill_.Active() || cdsBill_.IsEmpty() || cdsBill_.ReadOnly() || cdsBill_.FindField(field) < 0) return;
    try {
        if (!cdsBill_.InEdit()) cdsBill_.Edit();
        cdsBill_.SetValue(field, v);
    } catch (const std::exception& e) {
        TqxClientUtils::ShowWarn(e.what());
        // Puts the stored value back into the editor, which still shows the refused one.
        ShowHeader();
    }
}

void TqxBillWindow::ShowHeader() {
    // While this is set, the change handlers of the editors ignore what is filled in below.
    showing_ = true;
    const bool has = cdsBill_.Active() && !cdsBill_.IsEmpty();
    for (auto& e : editors_) {
        const bool field = has && cdsBill_.FindField(e.Field) >= 0;
        const Variant v = field ? cdsBill_.Value(e.Field) : Variant();
        // An editor is enabled only if the bill has its field and may be written, so without an
        // open bill the whole header is disabled.
        e.Editor->setEnabled(field && !cdsBill_.ReadOnly());
        if (auto* d = qobject_cast<QDateEdit*>(e.Editor))
            d->setDate(v.IsEmptyOrNull() ? d->minimumDate() : ToQDate(v.AsDateTime()));
        else if (auto* n = qobject_cast<QDoubleSpinBox*>(e.Editor)) {
            n->setValue(v.AsDoubleDef(0));
            // Setting the value is not typing, so a mark left from earlier input is dropped and
            // leaving the box writes nothing.
            n->setProperty("qxTyped", false);
        }
        else if (auto* l = qobject_cast<QLineEdit*>(e.Editor)) {
            // A text field's editor takes no more than the field holds.
            const int f = field ? cdsBill_.FindField(e.Field) : -1;
            const data::FieldDef* def = f >= 0 ? &cdsBill_.Fields()[static_cast<size_t>(f)] : nullptr;
            // 32767 is QLineEdit's own default. Setting it explicitly lifts a shorter limit left
            // from a field shown before.
            l->setMaxLength(def && def->type == data::DataType::String && def->size > 0 ? def->size : 32767);
            if (auto* c = v.Get<Currency>())
                l->setText(Q(FormatFloat(ClientConfig().MoneyFormat, c->ToDouble())));
            else
                l->setText(v.IsEmptyOrNull() ? QString() : Q(v.AsString()));
        }
    }
    showing_ = false;
    // A bill being entered shows what saving will store.
    if (has && !cdsBill_.ReadOnly()) ShowLinesTotal();
}

void TqxBillWindow::ApplyEditingStyles(const std::vector<std::pair<std::string, std::string>>& AColumns,
                                       const std::vector<std::pair<std::string, std::string>>& AHeaders) {
    // Starts with no style for each column, so a column not named in this call goes back to the
    // plain editor and the method can be called repeatedly.
    std::vector<std::string> styles(model_->Columns().size());
    for (const auto& [name, style] : AColumns)
        if (const int c = GetGridColumnByName(name); c >= 0) styles[static_cast<size_t>(c)] = style;
    // The serial-number processor's quantity column: the calculator too, serial goods' cells read-only.
    if (TqxBillActionHandler* h = Handler(); h && h->GetSequenceSupported())
        if (const int c = GetGridColumnByName("cvBillDetailQTY"); c >= 0 && styles[static_cast<size_t>(c)].empty())
            styles[static_cast<size_t>(c)] = "Calc";
    grid_->setUpdatesEnabled(false);
    for (size_t c = 0; c < styles.size(); ++c) {
        const int column = static_cast<int>(c);
        QAbstractItemDelegate* old = grid_->itemDelegateForColumn(column);
        const bool editor = !styles[c].empty() && styles[c] != "***";
        // A null delegate returns the column to the grid's own one, which limits text length.
        // Style "***" gets none either, since flags() keeps those cells from being edited.
        grid_->setItemDelegateForColumn(column, editor ? new TqxBillStyleDelegate(styles[c], grid_) : nullptr);
        // The view does not delete a delegate it replaces. It is released later rather than at
        // once because an open editor may still be using it.
        if (old && old != grid_->itemDelegate()) old->deleteLater();
        model_->SetColumnStyle(column, styles[c]);
    }
    grid_->setUpdatesEnabled(true);
    for (const auto& [name, style] : AHeaders) {
        auto* box = qobject_cast<QDoubleSpinBox*>(GetFormControl(name));
        // Only number boxes with a spin style known to the host are restyled; other names are
        // skipped.
        if (!box || !SpinStyle(style)) continue;
        Framework().SetControlEditingStyle(box, style);
        // Repeated after styling, which may have brought the arrow buttons back. The next step
        // pulls in a range wider than the currency can hold.
        box->setButtonSymbols(QAbstractSpinBox::NoButtons);
        if (box->maximum() > kEditLimit) box->setRange(-kEditLimit, kEditLimit);
    }
    // A new range or number of decimals may have altered what a box shows, so the values are read
    // from the bill again.
    ShowHeader();
}

// Changes only the text of the editor, not the bill; BeforeSave stores the sum.
void TqxBillWindow::ShowLinesTotal() {
    auto* edit = qobject_cast<QLineEdit*>(HeaderEditor("TOTALMONEY"));
    const int f = cdsBillDetail_.Active() ? cdsBillDetail_.FindField("TOTALMONEY") : -1;
    if (!edit || f < 0) return;
    Currency total;
    for (int i = 0; i < cdsBillDetail_.RecordCount(); ++i) {
        // The line being edited counts with its edit buffer, so the total follows before the line
        // is posted.
        const Variant v = i == cdsBillDetail_.RecNo() && cdsBillDetail_.InEdit()
                              ? cdsBillDetail_.Value(f)
                              : cdsBillDetail_.RowValues(i).at(static_cast<size_t>(f));
        // Adds the raw integers of the currency, so no rounding creeps in over many lines. Lines
        // of 10.50 and 20.25 and one still empty give 30.75.
        if (!v.IsEmptyOrNull()) total = Currency::FromRaw(total.raw + v.AsCurrency().raw);
    }
    edit->setText(Q(FormatFloat(ClientConfig().MoneyFormat, total.ToDouble())));
}

void TqxBillWindow::BillStatusChanged() {
    TqxBillActionHandler* h = Handler();
    const TqxBillStatus s = h ? h->GetBillStatus() : bsNormal;
    // Indexed by the status value, so the order must match TqxBillStatus, and a new status needs
    // its text at the same place.
    static const char* const texts[] = {"", "已审核", "已红冲", "已作废", "挂单", "不能新建"};
    lbAuditStatus_->setText(QString::fromUtf8(texts[s]));
    // Only a bill that may be changed is filled from another.
    for (const char* name : {"actRefBill", "actAddDetail", "actDeleteDetail"})
        if (auto* a = findChild<QAction*>(name)) a->setEnabled(s == bsNormal && !cdsBillDetail_.ReadOnly());
    ShowHeader();
    model_->Reload();
}

void TqxBillWindow::BeforeFillBillData() { model_->Reload(); }

void TqxBillWindow::AfterFillBillData() {
    ShowHeader();
    payment_->RefreshDisplayText();
    payment_->RefreshHintText();
    model_->Reload();
}

void TqxBillWindow::AfterNewBill() { ShowHeader(); }

void TqxBillWindow::AfterSave() { ShowHeader(); }

// Stores the sum of the lines in the header. It reads the rows as posted, not an edit buffer, so
// an open line has to be posted before. A bill without lines gets 0.
void TqxBillWindow::BeforeSave() {
    if (!cdsBill_.Active() || cdsBill_.IsEmpty() || cdsBill_.FindField("TOTALMONEY") < 0) return;
    Currency total;
    const int f = cdsBillDetail_.Active() ? cdsBillDetail_.FindField("TOTALMONEY") : -1;
    for (int i = 0; f >= 0 && i < cdsBillDetail_.RecordCount(); ++i) {
        const Variant& v = cdsBillDetail_.RowValues(i).at(static_cast<size_t>(f));
        if (!v.IsEmptyOrNull()) total = Currency::FromRaw(total.raw + v.AsCurrency().raw);
    }
    // An equal total returns before Edit, so saving does not turn an unchanged header into a
    // changed one.
    if (cdsBill_.Value("TOTALMONEY") == Variant(total)) return;
    if (!cdsBill_.InEdit()) cdsBill_.Edit();
    cdsBill_.SetValue("TOTALMONEY", Variant(total));
    cdsBill_.Post();
}

// Recalculates the line after a field change, if the configuration asks for it. While a bill is
// loading nothing is recalculated, so stored figures stay as they were saved.
void TqxBillWindow::OnDetailFieldChange(data::DataTable& t, int field) {
    TqxBillActionHandler* h = Handler();
    if (recalculating_ || !h || !h->GetBillConfig()->AutoRecalc || h->GetLoading()) return;
    auto* recalc = h->QueryInterface<IqxBillRecalc>();
    if (!recalc) return;
    // Detached while it runs: its own changes do not call it again.
    recalculating_ = true;
    try {
        recalc->ReCalc(t.Fields().at(static_cast<size_t>(field)).name, &t);
    } catch (...) {
        // The flag must fall on failure too, or no later change would be recalculated. The
        // exception goes on to the caller, where setData cancels the line and warns.
        recalculating_ = false;
        throw;
    }
    recalculating_ = false;
}

}  // namespace qx

namespace qx {

// ---- goods entry

QVariant TqxBillWindow::GoodsText(int row, const TqxBillColumnDef& col) const {
    // An invalid result means the column is not a goods column and the model should read the field
    // itself. An empty string means it is one, but there is nothing to show.
    const bool code = col.Name == "cvBillDetailGOODSCODE", unit = col.Name == "cvBillDetailUNIT";
    if (!code && !unit) return {};
    TqxBillActionHandler* h = Handler();
    const int f = cdsBillDetail_.FindField("GOODS_ID");
    if (!h || f < 0) return QString();
    const Variant v = row == cdsBillDetail_.RecNo() && cdsBillDetail_.InEdit()
                          ? cdsBillDetail_.Value(f)
                          : cdsBillDetail_.RowValues(row).at(static_cast<size_t>(f));
    auto* goods = h->QueryInterface<IqxBillGoods>();
    TqxGoodsBaseInfo* g = goods && !v.IsEmptyOrNull() ? goods->FindGoods(v.AsInt64Def(0)) : nullptr;
    if (!g) return QString();
    return Q(code ? g->code : g->unitname);
}

// Fills the current line with the first goods and appends a line for each further one. Three goods
// chosen on an open line overwrite that line and add two. Without an answer nothing changes.
void TqxBillWindow::AddDetailGoods(const std::string& AGoodsIds, int ACount) {
    TqxBillActionHandler* h = Handler();
    if (!h || AGoodsIds.empty() || ACount <= 0) return;
    data::DataTable& d = cdsBillDetail_;
    std::unique_ptr<TqxGoodsArray> answer = ReadBillGoodsInfo(*h, cdsBill_, d, AGoodsIds);
    const int n = answer ? answer->GetCount() : 0;
    if (n == 0) return;
    // All new rows take ids of one block, also where a new row is posted on insert.
    h->ReserveLineIds(n);
    // Keeps bound controls quiet while lines are added; both ways out of the loop switch them on
    // again.
    d.DisableControls();
    try {
        for (int i = 0; i < n; ++i) {
            if (i > 0 || d.IsEmpty()) {
                if (d.InEdit()) d.Post();
                d.Append();
            } else if (!d.InEdit()) {
                d.Edit();
            }
            // An appended line may already have got its id on insert, and a reused line keeps its
            // own.
            if (d.IsNull("Id_")) d.SetValue("Id_", Variant(h->GetNewBillID()));
            h->AddDetailGoods(&answer->GetItem(i));
            // Each line is posted before the next is started, so lines finished before a failure
            // remain in the table.
            if (d.InEdit()) d.Post();
        }
    } catch (...) {
        // Gives up the rest of the reserved block, so that later lines do not draw from it.
        h->ReserveLineIds(0);
        d.EnableControls();
        model_->Reload();
        throw;
    }
    h->ReserveLineIds(0);
    d.EnableControls();
    UpdateDetailInfo();
}

// Opens the goods selector with the typed text and puts what is chosen into the lines. On a line
// without goods even empty text opens it; on a filled line empty text is ignored.
void TqxBillWindow::EnterGoodsCode(const std::string& AText) {
    TqxBillActionHandler* h = Handler();
    if (!h || h->GetBillStatus() != bsNormal) return;
    data::DataTable& d = cdsBillDetail_;
    if (d.Active() && !d.IsEmpty() && !d.IsNull("GOODS_ID")) {
        // The same code again changes nothing.
        if (AText.empty() || AText == GoodsText(d.RecNo(), model_->Columns().front()).toString().toStdString()) return;
    }
    TqxGoodsSelector& s = GoodsSelector();
    h->GoodsSelecting = true;
    try {
        h->BeforeGoodsSelect();
        s.PresetText = AText;
        if (!AText.empty() && !h->GetBillConfig()->LockUnit) s.OnlyBaseGoods = false;
        const bool ok = s.Execute();
        s.OnlyBaseGoods = true;
        // A cancelled selection leaves through the same catch as an error, which resets the flags.
        // The caller recognises the silent abort and shows no message.
        if (!ok) Abort();
        int count = 0;
        std::string ids = s.ResultAsDelimiterText(count, true);
        // With nothing marked, the selector's current goods is taken, written in the list form
        // with a tilde on each side: id 15 becomes "~15~" with a count of 1.
        if (count == 0 && s.GetCurrentId() > 0) {
            ids = std::string("~").append(std::to_string(s.GetCurrentId())).append("~");
            count = 1;
        }
        AddDetailGoods(ids, count);
    } catch (...) {
        // The selector is held by reference and outlives this call, so multiple selection is
        // switched off again for its next user.
        s.CanMultiSelect = false;
        h->GoodsSelecting = false;
        throw;
    }
    s.CanMultiSelect = false;
    h->GoodsSelecting = false;
}

// Each unit of a goods has a goods id of its own, so changing the unit means replacing GOODS_ID by
// the id that belongs to the new unit. A bill that locks units ignores the entry without a
// message.
void TqxBillWindow::ChangeUnit(const std::string& AUnitName) {
    TqxBillActionHandler* h = Handler();
    data::DataTable& d = cdsBillDetail_;
    if (!h || !d.Active() || d.IsEmpty() || d.IsNull("BaseGoodsId") || h->GetBillStatus() != bsNormal) return;
    TqxBillConfiguration* c = h->GetBillConfig();
    if (c->LockUnit) return;
    std::unique_ptr<TqxGoodsArray> answer = ReadGoodsUnits(
        d.Value("BaseGoodsId").AsInt64Def(0), cdsBill_.Value("PARTNER_ID").AsInt64Def(0),
        d.Value("DestStorehouse_Id").AsInt64Def(0),
        cdsBill_.IsNull("BillDate") ? TDateTime() : cdsBill_.Value("BillDate").AsDateTime(), GoodsUnitsInOutFlag(*c));
    TqxGoodsArray& units = *answer;
    auto* goods = h->QueryInterface<IqxBillGoods>();
    int64_t chosen = 0;
    for (int i = 0; i < units.GetCount(); ++i) {
        TqxGoodsInfo& u = units.GetItem(i);
        // The handler is given the units read, so the new id can be resolved when GoodsText next
        // shows the line.
        if (goods) goods->AddGoods(&u);
        // The unit may be typed by name or given as its goods id.
        if (u.unitname == AUnitName || std::to_string(u.id) == AUnitName) chosen = u.id;
    }
    if (chosen == 0) {
        TqxClientUtils::ShowTip(std::string("“").append(AUnitName).append("”不是这个商品的单位！"));
        // The abort leaves the line as it was, and the grid reload in setData brings the former
        // unit back into the cell.
        Abort();
    }
    // The same unit chosen again must not post or validate the line.
    if (d.Value("GOODS_ID").AsInt64Def(0) == chosen) return;
    if (!d.InEdit()) d.Edit();
    d.SetValue("GOODS_ID", Variant(chosen));
    d.Post();
    if (auto* v = h->QueryInterface<IqxBillValidator>()) v->ValidateDetailGoods(chosen);
    // The validation runs on the posted line and may put it in edit again, so it is posted a
    // second time if needed.
    if (d.InEdit()) d.Post();
    UpdateDetailInfo();
}

}  // namespace qx
