/*
 * Runs a query window, a box of conditions with a date range above a grid of result rows, and a
 * dialog that finds a row by its text. The query itself is the handler's work: SetActionObject
 * gives it this form's cdsQuery to fill and connects the printer, and InitForm reads its name and
 * options and sets the starting dates. Picking a fast date sets both date editors and then runs
 * actQuery, which checks the dates, sets Querying and calls DoQuery. Double-click or Enter on a
 * row opens its detail, or else its bill. The free functions hold the rules for date ranges, bill
 * ids, row search and printed header fields.
 */
#include "fuQueryAction.h"

#include <cxxabi.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <pugixml.hpp>

#include "qxDateEdit.h"
#include "qxActionController.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientIntf.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGridColumnController.h"
#include "qxMessage.h"
#include "qxPrinter.h"
#include "qxText.h"
#include "qxUtils.h"

namespace qx {

// The position of an entry is its meaning: FastDateRange switches on the index and InitForm
// selects 4. A change of order or number here has to be followed there and in the offset used by
// edFastDatePropertiesChange.
const char* const kFastDateEntries[8] = {"今天", "昨天", "本周", "上一周", "本月", "上一月", "本年", "全部"};

namespace {

QDate ToQDate(TDateTime d) {
    const DateParts p = DecodeDateTime(d);
    return QDate(p.year, p.month, p.day);
}

// The result points into v, so it is valid only while v lives unchanged. Null means that no item
// of that name holds a value; callers test for it.
const remoting::Value* StructField(const remoting::Value& v, const char* name) {
    for (const auto& item : v.items)
        if (!item.classSwitch && text::SameText(item.name, name) && !item.value.empty()) return &item.value.front();
    return nullptr;
}

// A value as the header field's type; a text that is not of the type stays text.
std::pair<data::DataType, Variant> AsFieldValue(data::DataType type, const Variant& v) {
    // A text type takes the value as a string, and an empty value of another type is passed on as
    // it is. Past this line there is a value to convert: text that parses takes the field's type,
    // while text that doesn't, such as "abc" for a number, comes back as String. The type returned
    // can therefore differ from the one asked for.
    if (v.IsEmptyOrNull() || data::IsTextType(type)) return {type, data::IsTextType(type) ? Variant(v.AsStringDef("")) : v};
    if (type == data::DataType::DateTime) {
        if (v.Get<TDateTime>()) return {type, v};
        if (auto d = TryStrToDateTime(v.AsString())) return {type, Variant(*d)};
        return {data::DataType::String, Variant(v.AsString())};
    }
    if (type == data::DataType::Boolean) {
        if (v.Get<bool>()) return {type, v};
        if (v.IsNumeric()) return {type, Variant(v.AsDouble() != 0)};
        return {data::DataType::String, Variant(v.AsString())};
    }
    if (v.IsNumeric()) return {type, v};
    if (auto n = TryStrToFloat(v.AsString())) return {type, Variant(*n)};
    return {data::DataType::String, Variant(v.AsString())};
}

}  // namespace

// ---- fast dates ----

std::optional<std::pair<QDate, QDate>> FastDateRange(int entry, const QDate& today) {
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday: on a Wednesday it is 3, so two days are
    // taken off; on a Monday none are, and on a Sunday six.
    const QDate week = today.addDays(1 - today.dayOfWeek());  // Monday
    const QDate month(today.year(), today.month(), 1);
    switch (entry) {
        case 0:
            return std::pair{today, today};
        case 1:
            return std::pair{today.addDays(-1), today.addDays(-1)};
        case 2:
            return std::pair{week, today};
        case 3:
            return std::pair{week.addDays(-7), week.addDays(-1)};
        case 4:
            return std::pair{month, today};
        case 5:
            // The day before the first of this month is the last of the previous one, whatever its
            // length: on 10 March the range is 1 February to 28 or 29 February.
            return std::pair{month.addMonths(-1), month.addDays(-1)};
        case 6:
            return std::pair{QDate(today.year(), 1, 1), today};
        case 7:
            return std::pair{ToQDate(TqxUtils::EmptyDateTime()), today};
        default:
            return std::nullopt;
    }
}

std::vector<TqxMonthBalance> LoadMonthBalances() {
    TqxDynamicRequest request;
    const remoting::Value list = request.CallFunc("qxFinanceService", "GetMonthBalanceInfo", {}).Raw;
    // The order of the reply is kept, since the entries of edFastDate and monthBalances_ are
    // matched by position.
    std::vector<TqxMonthBalance> out;
    for (const auto& e : list.elements) {
        TqxMonthBalance m;
        if (auto* n = StructField(e, "Name")) m.Name = n->ToVariant().AsStringDef("");
        if (auto* b = StructField(e, "BeginDate"); b && !b->ToVariant().IsEmptyOrNull())
            m.BeginDate = ToQDate(b->ToVariant().AsDateTime());
        if (auto* d = StructField(e, "EndDate"); d && !d->ToVariant().IsEmptyOrNull())
            m.EndDate = ToQDate(d->ToVariant().AsDateTime());
        out.push_back(std::move(m));
    }
    return out;
}

// ---- header fields ----

data::DataType DelphiFieldType(const std::string& name) {
    using T = data::DataType;
    // The first 42 field types of the platform, by name.
    static const std::pair<const char*, T> kTypes[] = {
        {"ftUnknown", T::String},   {"ftString", T::String},      {"ftSmallint", T::SmallInt},
        {"ftInteger", T::Integer},  {"ftWord", T::Integer},       {"ftBoolean", T::Boolean},
        {"ftFloat", T::Double},     {"ftCurrency", T::Currency},  {"ftBCD", T::Currency},
        {"ftDate", T::DateTime},    {"ftTime", T::DateTime},      {"ftDateTime", T::DateTime},
        {"ftBytes", T::String},     {"ftVarBytes", T::String},    {"ftAutoInc", T::Integer},
        {"ftBlob", T::String},      {"ftMemo", T::Memo},          {"ftGraphic", T::String},
        {"ftFmtMemo", T::Memo},     {"ftParadoxOle", T::String},  {"ftDBaseOle", T::String},
        {"ftTypedBinary", T::String}, {"ftCursor", T::String},    {"ftFixedChar", T::String},
        {"ftWideString", T::String}, {"ftLargeint", T::Int64},    {"ftADT", T::String},
        {"ftArray", T::String},     {"ftReference", T::String},   {"ftDataSet", T::String},
        {"ftOraBlob", T::String},   {"ftOraClob", T::Memo},       {"ftVariant", T::String},
        {"ftInterface", T::String}, {"ftIDispatch", T::String},   {"ftGuid", T::String},
        {"ftTimeStamp", T::DateTime}, {"ftFMTBcd", T::Currency},  {"ftFixedWideChar", T::String},
        {"ftWideMemo", T::Memo},    {"ftOraTimeStamp", T::DateTime}, {"ftOraInterval", T::String},
    };
    for (const auto& [n, t] : kTypes)
        if (text::SameText(n, name)) return t;
    return T::String;
}

QMenu* NewQueryGridMenu(QWidget& owner, ui::DBGridView& grid, QAction* query, QAction* print, QAction* preview,
                        QAction* styles, QAction* exportRows, QAction* columns, QAction* locate) {
    auto* menu = new QMenu(&owner);
    menu->setObjectName("GridPopupMenu");
    menu->addAction(query);
    menu->addSeparator();
    for (QAction* a : {print, preview, styles, exportRows}) menu->addAction(a);
    menu->addSeparator();
    menu->addAction(columns);
    menu->addAction(locate);
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as a table view, Qt gives this position relative to the viewport and
    // not to the widget, so it is mapped through viewport(); the grid itself would put the menu
    // off by the size of the headers.
    QObject::connect(&grid, &QWidget::customContextMenuRequested, menu,
                     [menu, &grid](const QPoint& p) { menu->popup(grid.viewport()->mapToGlobal(p)); });
    return menu;
}

// Finds the entry named after the handler's class and adds one field for each element under its
// Header, with the value the callback gives. A file that doesn't load, or a class without an
// entry, leaves header as it was and raises no error. A control the callback doesn't know does
// raise one, after the fields before it have been added. Only the first matching entry is used.
void ReadHeaderFields(const std::string& fileName, const std::string& className, TqxQueryPagerFields& header,
                      const TqxHeaderControlValue& value) {
    pugi::xml_document doc;
    if (!doc.load_file(fileName.c_str())) return;
    for (auto entry : doc.document_element().children()) {
        if (!text::SameText(entry.attribute("name").as_string(), className)) continue;
        for (auto f : entry.child("Header").children()) {
            if (f.type() != pugi::node_element) continue;
            const std::string control = f.attribute("ControlName").as_string();
            const bool asText = text::SameText(f.attribute("ValueProperties").as_string(), "Text");
            const std::optional<Variant> v = value(control, asText);
            if (!v) throw Exception("找不到控件<" + control + "> ！");
            const auto [type, fieldValue] = AsFieldValue(DelphiFieldType(f.attribute("DataType").as_string()), *v);
            header.Add(f.attribute("name").as_string(), f.attribute("Caption").as_string(), type, fieldValue,
                       f.attribute("Size").as_int());
        }
        return;
    }
}

// typeid on a reference to a polymorphic object gives the class the object was made as, not
// TqxActionHandler, so each kind of handler can have its own entry in the header file. The
// namespace is cut off: qx::TfooHandler becomes TfooHandler.
std::string HandlerClassName(const TqxActionHandler& handler) {
    const char* mangled = typeid(handler).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to go back through free and not
    // delete. If it fails, the mangled name is used as it is.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && plain ? plain.get() : mangled;
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Gives the id of the bill behind the current row, or Null without a row or without one of the
// five id fields. The first field that exists decides, even if its value is null. A filled special
// field then replaces it: BillId 5 with SPECIAL_ID 9 gives 9, and with SPECIAL_ID null it stays 5.
// If both special fields are filled, ASPECIAL_ID wins, being read last.
Variant RowBillId(const data::DataTable& t) {
    if (!t.Active() || t.IsEmpty()) return Variant::Null();
    Variant id = Variant::Null();
    bool found = false;
    for (const char* f : {"BillId", "Bill_Id", "ABillId", "Id_", "Y_ID"})
        if (t.FindField(f) >= 0) {
            id = t.Value(f);
            found = true;
            break;
        }
    if (!found) return id;
    // The red-word copy's source replaces the id, also where the row names no id of its own.
    for (const char* special : {"SPECIAL_ID", "ASPECIAL_ID"})
        if (t.FindField(special) >= 0 && !t.Value(special).IsEmptyOrNull()) id = t.Value(special);
    return id;
}

// ---- locate ----

int LocateRow(const std::function<QString(int)>& text, int rowCount, int focused, TqxLocateDirection direction,
              const QString& key, bool caseSensitive) {
    // Upper case maps in full ("ß" is "SS").
    const QString k = caseSensitive ? key : key.toUpper();
    // An empty key is contained in every text, so it matches the first row looked at.
    auto matches = [&](int row) {
        const QString t = text(row);
        return (caseSensitive ? t : t.toUpper()).contains(k);
    };
    switch (direction) {
        case TqxLocateDirection::Forward:
            // The focused row is left out, so repeating the search moves on: from row 4 it starts
            // at 5. Without a focus, at -1, it starts at row 0. It ends at the last row and does
            // not wrap round.
            for (int r = std::max(focused + 1, 0); r < rowCount; ++r)
                if (matches(r)) return r;
            break;
        case TqxLocateDirection::Backward:
            // A focus past the end is first brought back to rowCount: with 10 rows and a focus of
            // 12 the search starts at row 9. With a focus of 0 or -1 there is nothing above, and
            // the result is -1.
            for (int r = std::min(focused, rowCount) - 1; r >= 0; --r)
                if (matches(r)) return r;
            break;
        case TqxLocateDirection::FromStart:
            for (int r = 0; r < rowCount; ++r)
                if (matches(r)) return r;
            break;
    }
    return -1;
}

// ---- the window ----

TfmQueryAction::TfmQueryAction(TqxActionHandler* owner, QWidget* parent) : TqxActionForm(owner, parent) {
    auto* layout = new QVBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(ClientArea());
    Panel1->setObjectName("Panel1");
    Panel1->setAutoFillBackground(true);
    Panel1->setStyleSheet("#Panel1 { background: white; }");
    layout->addWidget(Panel1);
    auto* panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    gbQueryConditions = new QGroupBox(Panel1);
    gbQueryConditions->setObjectName("gbQueryConditions");
    gbQueryConditions->setMinimumHeight(72);
    panel->addWidget(gbQueryConditions);
    auto* box = new QVBoxLayout(gbQueryConditions);
    auto* top = new QHBoxLayout;
    lbCaption = new QLabel(gbQueryConditions);
    // Object names are looked up at run time: FillHeaderFooter finds a control by the name given
    // in the XML file, so renaming one makes ReadHeaderFields throw for an entry that uses it.
    lbCaption->setObjectName("lbCaption");
    QFont big = lbCaption->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 4);
    lbCaption->setFont(big);
    top->addWidget(lbCaption);
    top->addStretch(1);
    top->addSpacing(400);
    box->addLayout(top);
    cxGroupBox1 = new QWidget(gbQueryConditions);
    cxGroupBox1->setObjectName("cxGroupBox1");
    cxGroupBox1->setProperty("tag", 1);
    new QHBoxLayout(cxGroupBox1);
    cxGroupBox1->layout()->setContentsMargins(0, 0, 0, 0);
    box->addWidget(cxGroupBox1);

    // The date panel floats at the top right of the condition box.
    plDateInput = new QWidget(gbQueryConditions);
    plDateInput->setObjectName("plDateInput");
    auto* dates = new QHBoxLayout(plDateInput);
    dates->setContentsMargins(0, 0, 0, 0);
    lblFastDate = new QLabel("日期选择", plDateInput);
    lblFastDate->setObjectName("lblFastDate");
    edFastDate = new QComboBox(plDateInput);
    edFastDate->setObjectName("edFastDate");
    edFastDate->setMaxVisibleItems(20);
    for (const char* e : kFastDateEntries) edFastDate->addItem(QString::fromUtf8(e));
    lblStartDate = new QLabel("起始日期", plDateInput);
    lblStartDate->setObjectName("lblStartDate");
    edBeginDate = new ui::DateEdit(plDateInput);
    edBeginDate->setObjectName("edBeginDate");
    lblEndDate = new QLabel("结束日期", plDateInput);
    lblEndDate->setObjectName("lblEndDate");
    edEndDate = new ui::DateEdit(plDateInput);
    edEndDate->setObjectName("edEndDate");
    for (QWidget* w : std::initializer_list<QWidget*>{lblFastDate, edFastDate, lblStartDate, edBeginDate, lblEndDate,
                                                      edEndDate}) {
        w->setProperty("tag", 1);
        dates->addWidget(w);
    }
    InitDateEdits({edBeginDate, edEndDate});
    // The lowest date stands for an empty editor.
    for (QDateEdit* e : {edBeginDate, edEndDate}) {
        e->setMinimumDate(QDate(1899, 12, 30));
        // Qt shows this text in place of the date when the editor is at its minimum, and ignores
        // it if it is empty, which is why it is one space.
        e->setSpecialValueText(" ");
        e->setDate(QDate::currentDate());
    }
    plDateInput->adjustSize();

    // The grid with its footer row under it; they move together.
    gdQueryPanel = new QWidget(Panel1);
    gdQueryPanel->setObjectName("gdQueryPanel");
    auto* gridBox = new QVBoxLayout(gdQueryPanel);
    gridBox->setContentsMargins(0, 0, 0, 0);
    gridBox->setSpacing(0);
    gdQuery = new ui::DBGridView(gdQueryPanel);
    gdQuery->setObjectName("gdQuery");
    gdQuery->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gdQuery->setSelectionBehavior(QAbstractItemView::SelectRows);
    gdQuery->SetTable(&cdsQuery);
    gridBox->addWidget(gdQuery, 1);
    gdQueryFooter = new ui::GridFooterRow(gdQuery, gdQueryPanel);
    gridBox->addWidget(gdQueryFooter);
    panel->addWidget(gdQueryPanel, 1);

    actQuery = NewAction("actQuery", "查询", [this] { actQueryExecute(); }, QKeySequence(Qt::Key_F5), 2);
    actPrintPreview =
        NewAction("actPrintPreview", "打印预览", [this] { actPrintPreviewExecute(); }, QKeySequence("Ctrl+W"), 37);
    actPrint = NewAction("actPrint", "打印", [this] { actPrintExecute(); }, QKeySequence("Ctrl+P"), 36);
    actExport = NewAction("actExport", "导出", [this] { actExportExecute(); });
    actExport->setVisible(false);
    actPrintStyles = NewAction("actPrintStyles", "打印样式", [this] { actPrintStylesExecute(); }, {}, 60);
    actLocate = NewAction("actLocate", "定位", [this] { actLocateExecute(); }, {}, 153);
    actSequence = NewAction("actSequence", "序列号", [this] { actSequenceExecute(); }, QKeySequence(Qt::Key_F12), 60);
    actQuickExport->setProperty("imageIndex", 309);

    GridPopupMenu = NewQueryGridMenu(*this, *gdQuery, actQuery, actPrint, actPrintPreview, actPrintStyles, actExport,
                                     actGridColumnCustomize, actLocate);

    // currentIndexChanged comes with a change by code or by the user, and only sets the dates.
    // activated comes with a pick by the user alone, after the index has changed, so the query
    // runs with the new dates. Picking the same entry again also emits activated and repeats the
    // query.
    connect(edFastDate, &QComboBox::currentIndexChanged, this, [this] { RunGuarded([this] { edFastDatePropertiesChange(); }); });
    connect(edFastDate, &QComboBox::activated, this, [this] {
        if (FormCreated()) RunGuarded([this] { edFastDatePropertiesCloseUp(); });
    });
    connect(gdQuery->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this] { RunGuarded([this] { cvQueryColumnPosChanged(); }); });
    // Section sizes also change from code and layout before the window is shown; the test keeps
    // those changes from reaching the column controller.
    connect(gdQuery->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (FormCreated() && isVisible()) RunGuarded([this, column, width] { cvQueryColumnSizeChanged(column, width); });
    });
}

TfmQueryAction::~TfmQueryAction() = default;

TqxQueryActionHandler* TfmQueryAction::Handler() const {
    // Null when there is no handler or it is not a query handler, so callers test the result. The
    // const_cast is there because GetActionObject is not a const method.
    return dynamic_cast<TqxQueryActionHandler*>(const_cast<TfmQueryAction*>(this)->GetActionObject());
}

// Appends six extra columns, except where the window lists one of the same Name, which then stays
// with its own settings: if cvP6 is given, five are added. Names are compared exactly.
void TfmQueryAction::SetQueryColumns(std::vector<ui::GridColumn> columns) {
    std::vector<ui::GridColumn> hidden = {{"cvMultiUnit", "多单位", "MultiUnitDescript", false, 1},
                                          {"cvMultiUnitQty", "多单位数量", "MultiUnitQty", false, 1},
                                          {"cvP6", "扩展属性一", "P6", false, 1},
                                          {"cvP7", "扩展属性二", "P7", false, 1},
                                          {"cvP8", "扩展属性三", "P8", false, 1},
                                          {"cvP9", "扩展属性四", "P9", false, 1}};
    // A window may list some of them itself (shown).
    for (auto& c : hidden)
        if (std::none_of(columns.begin(), columns.end(), [&](const ui::GridColumn& o) { return o.Name == c.Name; }))
            columns.push_back(c);
    gdQuery->SetColumns(std::move(columns));
}

// Links handler and form both ways: the handler gets the form's table, and QueryParams points at
// the handler's own parameters, so it must not be used once the handler is gone. A handler of
// another kind gets only the base class's part.
void TfmQueryAction::SetActionObject(TqxActionHandler* handler) {
    TqxActionForm::SetActionObject(handler);
    auto* h = dynamic_cast<TqxQueryActionHandler*>(handler);
    if (!h) return;
    if (IqxClientQuery* q = Framework().GetQueryInterface()) h->SetQueryDataAdapter(q->GetQueryDataAdapter());
    h->SetQueryDataTable(&cdsQuery);
    gdQuery->SetTable(&cdsQuery);
    QueryParams = &h->QueryParams();
    h->CreatePrinter(false);
    // The printer comes back to this form through HeaderFooter and OnInitReport, so both pointers
    // need the form to be alive while it prints.
    if (auto* p = dynamic_cast<TqxQueryPrinter*>(h->Printer())) {
        p->QueryData = &cdsQuery;
        p->QueryView = gdQuery;
        p->HeaderFooter = this;
        p->OnInitReport = [this](report::Report& r) { InitReport(&r); };
    }
}

void TfmQueryAction::InitForm() {
    TqxActionForm::InitForm();
    // The base part runs at each call, the rest once: a second pass would add the month balances
    // to edFastDate again and reset the dates.
    if (queryFormInited_) return;
    queryFormInited_ = true;
    for (QAction* a : {actPrint, actPrintPreview, actPrintStyles}) a->setVisible(true);
    InitQueryControls();
    TqxQueryActionHandler* h = Handler();
    lbCaption->setText(h ? QString::fromStdString(h->GetActionName()) : QString());
    // Entries 0 to 7 are the fast dates, so the separator becomes entry 8 and the first period
    // entry 9, the 9 that edFastDatePropertiesChange subtracts.
    if (h && h->FillFastDateEditWithMonthBalanceHistory()) {
        monthBalances_ = LoadMonthBalances();
        edFastDate->addItem(QString::fromUtf8(kMonthBalanceSeparator));
        for (const auto& m : monthBalances_) edFastDate->addItem(QString::fromStdString(m.Name));
    }
    // Starts with entry 4, the current month up to today. Setting an index the box already has
    // emits no signal, so in that case the dates are set by a direct call.
    if (edFastDate->currentIndex() == 4)
        edFastDatePropertiesChange();
    else
        edFastDate->setCurrentIndex(4);
    LayoutConditions();
}

void TfmQueryAction::LayoutConditions() {
    plDateInput->adjustSize();
    // A dateLeft_ of 0 or more fixes the panel's left edge; a negative one aligns the panel to the
    // right. With a box 1000 wide, a panel 600 wide and an offset of 217, x is 183. In a narrow
    // box x turns negative and is held at 0.
    const int x = dateLeft_ >= 0 ? dateLeft_
                                 : gbQueryConditions->width() - plDateInput->width() - dateRightOffset_;
    plDateInput->move(std::max(0, x), 14);
    plDateInput->raise();
}

void TfmQueryAction::ShrinkEditors() {
    TqxActionForm::ShrinkEditors();
    // The offset adds up, so each call moves a right-aligned panel another 217 pixels to the left.
    dateRightOffset_ += 217;
    LayoutConditions();
}

QTableView* TfmQueryAction::GetExportGrid() { return gdQuery; }
QTableView* TfmQueryAction::GetQueryView() { return gdQuery; }

// Querying disables the query and exit actions in UpdateActions and makes actExitExecute do
// nothing. Each StartQuery needs its EndQuery, or the exit action stays blocked.
void TfmQueryAction::StartQuery() {
    Querying = true;
    update();
}

void TfmQueryAction::EndQuery() { Querying = false; }

void TfmQueryAction::UpdateActions() {
    TqxQueryActionHandler* h = Handler();
    auto permit = [&](TqxPermitType t) { return h && h->HasPermit(t); };
    actQuery->setEnabled(!Querying);
    actExit->setEnabled(!Querying);
    actPrint->setEnabled(permit(ptPrint));
    actPrintPreview->setEnabled(permit(ptPrintPreview));
    actQuickExport->setEnabled(permit(ptExcel) && cdsQuery.Active() && !cdsQuery.IsEmpty());
}

void TfmQueryAction::actExitExecute() {
    if (!Querying) TqxActionForm::actExitExecute();
}

// Checks the dates, then has the handler run the query with Querying set and the wait cursor on.
// F5 doesn't take the focus out of an editor, so text still being typed has to be turned into a
// value here, before the dates are read.
void TfmQueryAction::actQueryExecute() {
    // A value being typed is committed first.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget())) spin->interpretText();
    for (QDateEdit* e : {edBeginDate, edEndDate}) e->interpretText();
    struct Empty {
        QDateEdit* editor;
        const char* tip;
    };
    for (const Empty& e : {Empty{edBeginDate, "查询起始日期不能为空，请输入！"}, Empty{edEndDate, "查询结束日期不能为空，请输入！"}}) {
        // isVisibleTo leaves out an editor that has been hidden within the form, and doesn't
        // depend on the window itself being on screen.
        if (e.editor->isVisibleTo(this) && QueryEditorValue(e.editor).IsEmptyOrNull()) {
            TqxClientUtils::ShowTip(e.tip);
            e.editor->setFocus();
            return;
        }
    }
    SetToolBarCursor(Qt::WaitCursor);
    StartQuery();
    // Ends the query state on each way out from here: the return for reversed dates, a normal end
    // and an exception from DoQuery.
    struct Finally {
        TfmQueryAction* f;
        ~Finally() {
            f->EndQuery();
            f->SetToolBarCursor(Qt::ArrowCursor);
        }
    } finally{this};
    if (edBeginDate->isVisibleTo(this) && edBeginDate->date() > edEndDate->date()) {
        TqxClientUtils::ShowTip("查询起始日期不能大于结束日期！");
        edBeginDate->setFocus();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    actExit->setEnabled(false);
    // Declared after finally, so it is destroyed first: the override cursor and actExit are
    // restored, then Querying is cleared.
    struct Restore {
        TfmQueryAction* f;
        ~Restore() {
            QApplication::restoreOverrideCursor();
            f->actExit->setEnabled(true);
        }
    } restore{this};
    if (TqxQueryActionHandler* h = Handler()) h->DoQuery();
    if (gdQuery->isVisible()) gdQuery->setFocus();
}

void TfmQueryAction::actPrintExecute() {
    if (TqxQueryActionHandler* h = Handler()) h->Print();
}

void TfmQueryAction::actPrintPreviewExecute() {
    if (TqxQueryActionHandler* h = Handler()) h->PrintPreview();
}

void TfmQueryAction::actPrintStylesExecute() {
    TqxQueryActionHandler* h = Handler();
    if (!h) return;
    h->CreatePrinter(false);
    auto* p = dynamic_cast<TqxPrinter*>(h->Printer());
    if (!p) throw Exception("打印功能没有载入！");
    p->SelectStyle();
}

void TfmQueryAction::actLocateExecute() {
    TfmQueryResultLocator locator(*this, this);
    locator.InitForm();
    RunModal(locator);
}

// The action is found by name, so a window without actShowDetail gets false and the caller falls
// back on the bill. A disabled action has the same result; UpdateActions runs first so that the
// enabled state is not an old one.
bool TfmQueryAction::RunShowDetail() {
    auto* a = qobject_cast<QAction*>(FindAction("actShowDetail"));
    if (!a) return false;
    UpdateActions();
    if (!a->isEnabled()) return false;
    ExecuteAction(a);
    return true;
}

void TfmQueryAction::cvQueryCellDblClick(Qt::MouseButton button) {
    if (button == Qt::RightButton || !cdsQuery.Active() || cdsQuery.IsEmpty()) return;
    if (!RunShowDetail()) ShowRowBill();
}

// handled stays false for other keys and for an empty grid, and the event goes on to the base
// filter. With a row it is true even if neither a detail nor a bill opens.
void TfmQueryAction::cvQueryKeyDown(QKeyEvent* key, bool& handled) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return;
    // Enter on a row does what a double-click does: its detail, else its bill.
    if (!cdsQuery.Active() || cdsQuery.IsEmpty()) return;
    handled = true;
    if (!RunShowDetail()) ShowRowBill();
}

void TfmQueryAction::ShowRowBill() {
    const Variant id = RowBillId(cdsQuery);
    if (!id.IsEmptyOrNull()) ActionController().OpenBill(id.AsInt64());
}

void TfmQueryAction::edFastDatePropertiesChange() {
    const int index = edFastDate->currentIndex();
    std::optional<std::pair<QDate, QDate>> range = FastDateRange(index, QDate::currentDate());
    // Entry 9 is the first month balance, so entry 10 gives period 1. The separator, entry 8,
    // gives -1 and fails the test below, which leaves both dates as they are.
    const int period = index - 9;
    if (!range && period >= 0 && period < static_cast<int>(monthBalances_.size()))
        range = std::pair{monthBalances_[static_cast<size_t>(period)].BeginDate,
                          monthBalances_[static_cast<size_t>(period)].EndDate};
    if (!range) return;
    edBeginDate->setDate(range->first);
    edEndDate->setDate(range->second);
}

void TfmQueryAction::edFastDatePropertiesCloseUp() { ExecuteAction(actQuery); }

void TfmQueryAction::cvQueryColumnPosChanged() {
    TqxQueryActionHandler* h = Handler();
    if (TqxGridColumnController* c = h ? h->GetGridColumnController() : nullptr) c->OnPosChanged();
}

void TfmQueryAction::cvQueryColumnSizeChanged(int column, int) {
    TqxQueryActionHandler* h = Handler();
    if (TqxGridColumnController* c = h ? h->GetGridColumnController() : nullptr) c->OnChangeSize(column);
}

void TfmQueryAction::FillHeaderFooter(TqxQueryPagerFields& header, TqxQueryPagerFields&) {
    TqxActionHandler* h = GetActionObject();
    if (!h) return;
    // With asText the callback gives the text as shown, say the chosen entry of a combo box, and
    // falls back on QueryEditorValue for other kinds of control. nullopt stands for an unknown
    // name, on which ReadHeaderFields throws.
    ReadHeaderFields(ClientObject().GetConfigPath() + "qxQueryHeaderFooter.xml", HandlerClassName(*h), header,
                     [this](const std::string& name, bool asText) -> std::optional<Variant> {
                         QWidget* w = findChild<QWidget*>(QString::fromStdString(name));
                         if (!w) return std::nullopt;
                         if (!asText) return QueryEditorValue(w);
                         if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return Variant(s->text().toStdString());
                         if (auto* c = qobject_cast<QComboBox*>(w)) return Variant(c->currentText().toStdString());
                         if (auto* l = qobject_cast<QLineEdit*>(w)) return Variant(l->text().toStdString());
                         if (auto* l = qobject_cast<QLabel*>(w)) return Variant(l->text().toStdString());
                         return QueryEditorValue(w);
                     });
}

bool TfmQueryAction::eventFilter(QObject* watched, QEvent* event) {
    // The date panel is in no layout, so it has to be placed again whenever the box changes size.
    // The event itself still goes on to the base filter.
    if (watched == gbQueryConditions && event->type() == QEvent::Resize) LayoutConditions();
    if (FormCreated() && watched == gdQuery->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        RunGuarded([&] { cvQueryCellDblClick(button); });
        return true;
    }
    if (FormCreated() && watched == gdQuery && event->type() == QEvent::KeyPress) {
        bool handled = false;
        RunGuarded([&] { cvQueryKeyDown(static_cast<QKeyEvent*>(event), handled); });
        if (handled) return true;
    }
    return TqxActionForm::eventFilter(watched, event);
}

// ---- locator ----

TfmQueryResultLocator::TfmQueryResultLocator(TfmQueryAction& form, QWidget* parent)
    : TqxDialogActionForm(form.GetActionObject(), parent), form_(&form) {
    CreateControls();
}

TfmQueryResultLocator::TfmQueryResultLocator(TqxActionHandler* owner, ui::DBGridView& view, QWidget* parent)
    : TqxDialogActionForm(owner, parent), view_(&view) {
    CreateControls();
}

void TfmQueryResultLocator::CreateControls() {
    setWindowTitle("定位");
    auto* l = new QVBoxLayout(Body());
    l->addWidget(new QLabel("请选择列", Body()));
    cbGridColumn = new QComboBox(Body());
    cbGridColumn->setObjectName("cbGridColumn");
    l->addWidget(cbGridColumn);
    l->addWidget(new QLabel("请输入需要定位的目标值", Body()));
    edKey = new QLineEdit(Body());
    edKey->setObjectName("edKey");
    l->addWidget(edKey);
    rbByForward = new QRadioButton("从当前位置往下", Body());
    rbByForward->setObjectName("rbByForward");
    rbByForward->setChecked(true);
    rbByCircle = new QRadioButton("从头开始往下", Body());
    rbByCircle->setObjectName("rbByCircle");
    rbByBackWard = new QRadioButton("从当前位置往上", Body());
    rbByBackWard->setObjectName("rbByBackWard");
    // Checked makes the case count: Search passes the state on as caseSensitive.
    ckCaseInsensitive = new QCheckBox("区分大小写", Body());
    ckCaseInsensitive->setObjectName("ckCaseInsensitive");
    for (QWidget* w : std::initializer_list<QWidget*>{rbByForward, rbByCircle, rbByBackWard, ckCaseInsensitive})
        l->addWidget(w);
    btnNext = new QPushButton("下一条", Body());
    btnNext->setObjectName("btnNext");
    l->addWidget(btnNext);
    connect(btnNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { actNextExecute(); }); });
    // Drops the connections the OK button already has, so that a click runs actOkExecute alone.
    disconnect(OkButton(), nullptr, nullptr, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { RunGuarded([this] { actOkExecute(); }); });
    connect(cbGridColumn, &QComboBox::activated, this, [this] { edKey->setFocus(); });
}

void TfmQueryResultLocator::InitForm() {
    TqxDialogActionForm::InitForm();
    // A locator made for a form asks it for the grid here; one made with a view already has it.
    // Without a DBGridView the list stays empty and Search only shows its tip.
    if (form_) view_ = dynamic_cast<ui::DBGridView*>(form_->GetQueryView());
    cbGridColumn->clear();
    columns_.clear();
    if (!view_) return;
    QHeaderView* header = view_->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        // Columns are listed in the order seen on screen, not in the model's. columns_ keeps the
        // model column of each entry: with columns placed as 2, 0, 1 and column 0 hidden it is {2,
        // 1}, so entry 1 leads to column 1.
        const int column = header->logicalIndex(visual);
        if (view_->isColumnHidden(column)) continue;
        columns_.push_back(column);
        cbGridColumn->addItem(view_->model()->headerData(column, Qt::Horizontal).toString());
    }
    // addItem selects the first entry by itself; -1 undoes that, so that the user has to choose a
    // column.
    cbGridColumn->setCurrentIndex(-1);
}

bool TfmQueryResultLocator::Search() {
    const int entry = cbGridColumn->currentIndex();
    if (entry < 0 || entry >= static_cast<int>(columns_.size()) || !view_) {
        TqxClientUtils::ShowTip("请选择要定位的列！");
        cbGridColumn->setFocus();
        return false;
    }
    const int column = columns_[static_cast<size_t>(entry)];
    const TqxLocateDirection direction = rbByBackWard->isChecked() ? TqxLocateDirection::Backward
                                         : rbByCircle->isChecked() ? TqxLocateDirection::FromStart
                                                                   : TqxLocateDirection::Forward;
    // Compares the text the model displays, not the stored value. The count, the focused row and
    // the model index have to use the same row numbers, those of the filtered rows.
    const int row = LocateRow([&](int r) { return view_->model()->index(r, column).data().toString(); },
                              view_->FilteredCount(), view_->FocusedRow(), direction, edKey->text(),
                              ckCaseInsensitive->isChecked());
    if (row < 0) return false;
    view_->FocusRow(row);
    return true;
}

void TfmQueryResultLocator::actOkExecute() {
    // The result is ignored: the dialog closes even when nothing is found or, after the tip, when
    // no column is chosen.
    Search();
    accept();
}

}  // namespace qx
