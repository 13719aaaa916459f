/*
 * Turns view filters into condition text, supplies calculator, spin and key-list editors, and
 * reads and writes grid cells through the table behind a view. A live grid's filter is first
 * copied into the TqxViewFilter tree, then rendered by the same recursive function that serves
 * trees built by hand. Editors are made by name through one shared registry, which the delegate
 * asks before falling back to Qt's own. Cell access turns a name, field or caption into a column
 * index, where -1 means not found and is passed on rather than checked by the callers. Table
 * operations do nothing unless the table is active.
 */
#include "qxGridUtils.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "qxDBGridView.h"
#include "qxEditStyles.h"
#include "qxException.h"
#include "qxText.h"

namespace qx {

// ---- view filter ----

namespace {

// Numbers go out bare and booleans as 1 or 0; every other type is written as quoted text. A quote
// inside is written twice so that it does not end the literal: a'b becomes 'a''b'.
std::string Literal(const Variant& v) {
    switch (v.Type()) {
        case VarType::Integer:
        case VarType::Int64:
        case VarType::Double:
        case VarType::Currency:
            return v.AsString();
        case VarType::Boolean:
            return v.AsBool() ? "1" : "0";
        default:
            break;
    }
    std::string s = v.AsStringDef("");
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// The name goes into the condition without quoting, so one that is not letters, digits and
// underscores stops the whole rendering with an exception. "F_1" passes; "1F", "a.b" and an empty
// name throw.
std::string FieldName(const std::string& f) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(QString::fromStdString(f)).hasMatch()) throw Exception("过滤字段名不正确：" + f);
    return f;
}

std::string Condition(const TqxViewFilterItem& i) {
    const std::string f = FieldName(i.Field);
    switch (i.Operator) {
        case TqxViewFilterItem::Equal: return "(" + f + " = " + Literal(i.Value) + ")";
        case TqxViewFilterItem::NotEqual: return "(" + f + " <> " + Literal(i.Value) + ")";
        case TqxViewFilterItem::Less: return "(" + f + " < " + Literal(i.Value) + ")";
        case TqxViewFilterItem::Greater: return "(" + f + " > " + Literal(i.Value) + ")";
        case TqxViewFilterItem::LessEqual: return "(" + f + " <= " + Literal(i.Value) + ")";
        case TqxViewFilterItem::GreaterEqual: return "(" + f + " >= " + Literal(i.Value) + ")";
        case TqxViewFilterItem::Like: return "(" + f + " LIKE " + Literal(i.Value) + ")";
        case TqxViewFilterItem::NotLike: return "(NOT (" + f + " LIKE " + Literal(i.Value) + "))";
        // The two null tests use the operator alone; the item's Value is not read.
        case TqxViewFilterItem::IsNull: return "(" + f + "  IS NULL)";
        case TqxViewFilterItem::IsNotNull: return "(NOT (" + f + " IS NULL))";
    }
    return {};
}

}  // namespace

// Each level joins its own parts with its own Or flag, so the brackets around a nested group keep
// its meaning inside the outer join. With AND outside, items A = 1 and B = 2 and an OR group of C
// = 3 and D = 4 give (A = 1) AND (B = 2) AND ((C = 3) OR (D = 4)).
std::string GetViewFilterString(const TqxViewFilter& filter) {
    std::vector<std::string> parts;
    for (auto& i : filter.Items) parts.push_back(Condition(i));
    for (auto& g : filter.Groups) {
        std::string s = GetViewFilterString(g);
        // A group without conditions is dropped, otherwise "()" would stand between the joins.
        if (!s.empty()) parts.push_back("(" + s + ")");
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += filter.Or ? " OR " : " AND ";
        out += parts[i];
    }
    return out;
}

// ---- calculator ----

double TqxCalcEditProperties::Clamp(double value) const {
    // The lower limit holds even at its default 0, while an upper limit of 0 means none. With both
    // at 0, -5 becomes 0 and 250 stays; with MaxValue 100, 250 becomes 100.
    if (value < MinValue) return MinValue;
    if (MaxValue != 0 && value > MaxValue) return MaxValue;
    return value;
}

// Rewrites the caller's value in place when it is valid; on false the value is left as it came.
bool TqxCalcEditProperties::IsEditValueValid(Variant& value) const {
    if (value.IsEmptyOrNull()) {
        value = Variant(0.0);
        return true;
    }
    bool ok = true;
    double d = 0;
    if (value.Type() == VarType::String) {
        d = QString::fromStdString(value.AsString()).trimmed().toDouble(&ok);
    } else {
        try {
            d = value.AsDouble();
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // Texts such as "inf" and "nan" convert without an error, so finiteness needs its own test
    // before clamping.
    if (!ok || !std::isfinite(d)) return false;
    value = Variant(Clamp(d));
    return true;
}

TqxCalcEdit::TqxCalcEdit(QWidget* parent) : QDoubleSpinBox(parent) {
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    // The spin box has a range of its own, 0 to 99.99 by default, that would cut values before
    // Clamp sees them. It is opened wide here so that the limits in props_ decide.
    setRange(-1e15, 1e15);
    // The spin box rounds what it is given to these decimals: 1.23456 is held as 1.2346.
    setDecimals(4);
    // Typed values are clamped as they are taken.
    connect(this, &QDoubleSpinBox::editingFinished, this, [this] { SetEditValue(value()); });
}

void TqxCalcEdit::SetEditValue(double v) { setValue(props_.Clamp(v)); }

// Moves the current value only when the new limit passes it. A limit written straight through
// Properties() does not touch the value until the next SetEditValue.
void TqxCalcEdit::SetMinValue(double v) {
    if (v == props_.MinValue) return;
    props_.MinValue = v;
    if (value() < v) setValue(v);
}

void TqxCalcEdit::SetMaxValue(double v) {
    if (v == props_.MaxValue) return;
    props_.MaxValue = v;
    // Setting 0 lifts the upper limit, so the value stays as it is.
    if (v != 0 && value() > v) setValue(v);
}

void TqxCalcEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QDoubleSpinBox::mouseDoubleClickEvent(e);
    if (props_.OnDblClick) props_.OnDblClick(this);
}

void TqxCalcEdit::focusInEvent(QFocusEvent* e) {
    // Hint is a plain field whose change signals nothing, so the tooltip is taken from it at each
    // focus; a new hint shows from the next focus on.
    setToolTip(QString::fromStdString(props_.Hint));
    QDoubleSpinBox::focusInEvent(e);
}

void TqxSpinEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QDoubleSpinBox::mouseDoubleClickEvent(e);
    if (OnDblClick) OnDblClick(this);
}

void TqxSpinEdit::focusInEvent(QFocusEvent* e) {
    setToolTip(QString::fromStdString(Hint));
    QDoubleSpinBox::focusInEvent(e);
}

// ---- multi-value list ----

void TqxMultiEditListProperties::AddKeyValue(const std::string& key, const std::string& value) {
    // A key already in the map is replaced at its place, which keeps the order of the list and one
    // entry per key added here.
    const int i = map_.IndexOfName(key);
    if (i < 0)
        map_.Add(key + "=" + value);
    else
        map_.Put(static_cast<size_t>(i), key + "=" + value);
}

std::string TqxMultiEditListProperties::GetMapValue(const std::string& key) const {
    const int i = map_.IndexOfName(key);
    return i < 0 ? key : map_.ValueFromIndex(static_cast<size_t>(i));
}

std::vector<std::string> TqxMultiEditListProperties::Split(const std::string& text) {
    TStringList l;
    // Set before the text is handed over, since the split goes by this delimiter.
    l.Delimiter = ';';
    l.SetDelimitedText(text);
    std::vector<std::string> r;
    for (size_t i = 0; i < l.Count(); ++i) r.push_back(l[i]);
    return r;
}

std::string TqxMultiEditListProperties::DisplayText(const std::string& editValue) const {
    if (editValue.empty()) return {};
    std::string out;
    const auto items = Split(editValue);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ';';
        out += GetMapValue(items[i]);
    }
    return out;
}

// The keys are kept in value_ and only their names go into the text. Names added to the map later
// do not show until this is called again.
void TqxMultiEditList::SetEditValue(const std::string& value) {
    value_ = value;
    setText(QString::fromStdString(props_.DisplayText(value)));
}

void TqxMultiEditList::GetDisplayValueList(std::vector<Variant>& out) const {
    // Read back from the shown text, not looked up again, so the names are those the map had at
    // the last SetEditValue.
    auto items = TqxMultiEditListProperties::Split(text().toStdString());
    if (items.empty()) return;
    out.clear();
    for (auto& s : items) out.emplace_back(s);
}

void TqxMultiEditList::GetEditValueList(std::vector<Variant>& out) const {
    auto items = TqxMultiEditListProperties::Split(value_);
    if (items.empty()) return;
    out.clear();
    for (auto& s : items) out.emplace_back(s);
}

// ---- editor registry ----

TqxEditorRegistry& TqxEditorRegistry::Instance() {
    // Built once, on first use, with the built-in editors registered before anyone gets the
    // reference. It is never deleted, so it can still be used while other statics are being
    // destroyed at exit.
    static TqxEditorRegistry* r = [] {
        auto* reg = new TqxEditorRegistry;
        reg->Register("qxSpinEdit|SpinEditor with DblClick on cxGrid",
                      [](QWidget* p) -> QWidget* { return new TqxSpinEdit(p); });
        reg->Register("qxCalcEdit|Calculator Editor for Orvex",
                      [](QWidget* p) -> QWidget* { return new TqxCalcEdit(p); });
        return reg;
    }();
    return *r;
}

void TqxEditorRegistry::Register(const std::string& nameAndDescription, Factory factory) {
    entries_.emplace_back(nameAndDescription, std::move(factory));
}

// Compares only the part before "|", or the whole entry when it has none. Entries are tried in
// order of registration, so a second one under the same name is not reached.
QWidget* TqxEditorRegistry::Create(const std::string& name, QWidget* parent) const {
    for (auto& [key, factory] : entries_)
        if (key.substr(0, key.find('|')) == name) return factory(parent);
    return nullptr;
}

// Gives whole entries, description included; cut them at "|" before passing one to Create.
std::vector<std::string> TqxEditorRegistry::Names() const {
    std::vector<std::string> r;
    for (auto& e : entries_) r.push_back(e.first);
    return r;
}

QWidget* TqxEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    if (QWidget* w = TqxEditorRegistry::Instance().Create(editor_, parent)) return w;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void TqxEditorDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* calc = qobject_cast<TqxCalcEdit*>(editor)) {
        // Clamps before the write, so the commit does not depend on editingFinished having run:
        // with MaxValue 100, a typed 250 reaches the model as 100.
        calc->SetEditValue(calc->value());
        model->setData(index, calc->value());
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

namespace {
// Copies the grid's filter tree level by level, each with its own Or flag. Like is the one
// operator told apart; anything else comes out as Equal.
TqxViewFilter ToViewFilter(const ui::GridFilterList& list) {
    TqxViewFilter f;
    f.Or = list.Or;
    for (const auto& c : list.Items)
        f.Items.push_back({c.Field, c.Operator == ui::GridCriterion::Like ? TqxViewFilterItem::Like : TqxViewFilterItem::Equal,
                           c.Value});
    for (const auto& l : list.Lists) f.Groups.push_back(ToViewFilter(l));
    return f;
}
}  // namespace

std::string GetViewFilterString(ui::DBGridView& view) {
    auto& model = view.Model();
    if (!model.FilterActive()) return {};
    return GetViewFilterString(ToViewFilter(model.FilterRoot()));
}

// ---- grid view helpers ----

void TqxGridViewHelper::BeginUpdate() { view_.BeginUpdate(); }
void TqxGridViewHelper::EndUpdate() { view_.EndUpdate(); }
void TqxGridViewHelper::Invalidate() { view_.viewport()->update(); }
// The qx:: is needed: inside the class the member's name hides the free function.
std::string TqxGridViewHelper::GetViewFilterString() { return qx::GetViewFilterString(view_); }

// A table that is set but not active counts as none, so callers need only the one null test.
data::DataTable* TqxDBGridViewHelper::Table() {
    data::DataTable* t = view_.Model().Table();
    return t && t->Active() ? t : nullptr;
}

void TqxDBGridViewHelper::Append() {
    if (data::DataTable* t = Table()) t->Append();
}
void TqxDBGridViewHelper::Insert() {
    if (data::DataTable* t = Table()) t->Insert();
}
void TqxDBGridViewHelper::Edit() {
    if (data::DataTable* t = Table()) t->Edit();
}
void TqxDBGridViewHelper::Delete() {
    if (data::DataTable* t = Table()) t->Delete();
    // Delete and Post make the view reload its rows afterwards, even when there was no table to
    // act on; Append, Insert and Edit leave that to the caller.
    view_.RefreshRows();
}
void TqxDBGridViewHelper::Post() {
    if (data::DataTable* t = Table(); t && t->InEdit()) t->Post();
    view_.RefreshRows();
}

data::TableState TqxDBGridViewHelper::GetEditState() {
    data::DataTable* t = Table();
    return t ? t->State() : data::TableState::Browse;
}

int TqxDBGridViewHelper::CurrentRecIndex() { return view_.FocusedRecNo(); }

ui::DBGridModel& TqxDBGridViewHelper::GetDataController() { return view_.Model(); }

const ui::GridColumn* TqxDBGridViewHelper::ItemByName(const std::string& name) {
    const int i = IndexByName(name);
    // Points into the model's own column list, so do not keep it across a change of the columns.
    return i < 0 ? nullptr : &view_.Model().Columns()[static_cast<size_t>(i)];
}
const ui::GridColumn* TqxDBGridViewHelper::ItemByField(const std::string& field) {
    const int i = IndexByField(field);
    return i < 0 ? nullptr : &view_.Model().Columns()[static_cast<size_t>(i)];
}
const ui::GridColumn* TqxDBGridViewHelper::ItemByCaption(const std::string& caption) {
    const int i = IndexByCaption(caption);
    return i < 0 ? nullptr : &view_.Model().Columns()[static_cast<size_t>(i)];
}

int TqxDBGridViewHelper::IndexByName(const std::string& name) { return view_.ColumnByName(name); }
int TqxDBGridViewHelper::IndexByField(const std::string& field) { return view_.ColumnByField(field); }
int TqxDBGridViewHelper::IndexByCaption(const std::string& caption) {
    // The caption as the header shows it (a user may have renamed the column).
    ui::DBGridModel& m = view_.Model();
    const QString wanted = QString::fromStdString(caption);
    for (int c = 0; c < m.columnCount(); ++c)
        if (m.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

Variant TqxDBGridViewHelper::GetValue(int record, int item) {
    data::DataTable* t = Table();
    ui::DBGridModel& m = view_.Model();
    // Catches the -1 of a failed column lookup or of no focused row, which the ByField, ByName and
    // Cur wrappers pass on unchecked.
    if (!t || item < 0 || item >= m.columnCount() || record < 0 || record >= t->RecordCount()) return Variant::Null();
    const std::string& field = m.Columns()[static_cast<size_t>(item)].Field;
    // The table's own field comes first; a column whose field is not in the table is asked of the
    // model's FieldValue callback, if one is set.
    if (const int f = t->FindField(field); f >= 0) return t->RowValues(record).at(static_cast<size_t>(f));
    return m.FieldValue ? m.FieldValue(record, field) : Variant::Null();
}

void TqxDBGridViewHelper::SetValue(int record, int item, const Variant& value) {
    data::DataTable* t = Table();
    ui::DBGridModel& m = view_.Model();
    if (!t || item < 0 || item >= m.columnCount() || record < 0 || record >= t->RecordCount()) return;
    const int f = t->FindField(m.Columns()[static_cast<size_t>(item)].Field);
    // A column served by FieldValue has no table field to store into, so the call ends before the
    // table is moved or put in edit.
    if (f < 0) return;
    // The order matters: a pending edit of another record is posted while the table still stands
    // on it, then the table moves, and only then does editing start. When the record is already in
    // edit, all three steps are skipped and the value joins that edit.
    if (t->InEdit() && t->RecNo() != record) t->Post();
    if (t->RecNo() != record) t->MoveTo(record);
    if (!t->InEdit()) t->Edit();
    t->SetValue(f, value);
    view_.viewport()->update();
}

void SetSumFooterFormats(ui::DBGridView& grid) {
    auto& model = grid.Model();
    for (int c = 0; c < model.columnCount(); ++c) {
        ui::GridColumnFormat f = model.Format(c);
        const ui::GridColumn& column = model.Columns()[static_cast<size_t>(c)];
        // A style overrides the column's own format even when its DisplayFormat is empty; the
        // column is then skipped below.
        const std::string format = f.Style ? f.Style->DisplayFormat.toStdString() : column.EffectiveFormat();
        if (!f.Sum || grid.isColumnHidden(c) || format.empty()) continue;
        // Two sections, the second with its minus written out for negative sums: "0.00" gives
        // "合计:0.00;合计:-0.00".
        f.FooterFormat = "合计:" + format + ";合计:-" + format;
        model.SetColumnFormat(c, f);
    }
}

void FitGridTexts(ui::DBGridView& grid, const std::vector<std::string>& AWhole, const std::vector<std::string>& ANarrow,
                  int ANarrowWidth, int AMost) {
    auto& model = grid.Model();
    auto named = [](const std::vector<std::string>& fields, const std::string& field) {
        return std::any_of(fields.begin(), fields.end(), [&](const std::string& f) { return text::SameText(f, field); });
    };
    for (int c = 0; c < model.columnCount(); ++c) {
        if (grid.isColumnHidden(c)) continue;
        const std::string& field = model.Columns()[static_cast<size_t>(c)].Field;
        if (named(AWhole, field)) {
            // Read first, because resizing to the contents overwrites it.
            const int before = grid.columnWidth(c);
            grid.resizeColumnToContents(c);
            // AMost is applied last and wins. With AMost 360, a column 100 wide whose text needs
            // 80 stays at 100, one that needs 500 gets 360, and one already 400 wide comes down to
            // 360.
            grid.setColumnWidth(c, std::min(std::max(grid.columnWidth(c), before), AMost));
        } else if (named(ANarrow, field)) {
            bool shows = false;
            // Stops at the first visible row with text other than blanks. Hidden rows do not
            // count, so a grid with no visible rows narrows all these columns. A field also named
            // in AWhole does not get here.
            for (int r = 0; r < model.rowCount() && !shows; ++r)
                shows = !grid.isRowHidden(r) && !model.index(r, c).data().toString().trimmed().isEmpty();
            if (!shows) grid.setColumnWidth(c, ANarrowWidth);
        }
    }
}

}  // namespace qx
