/*
 * Lookup boxes whose value is an object's id while the text shows a field read through the select
 * controller. A click or double-click hands the typed text to RunSelect, and the id that comes
 * back goes through the virtual StoreId, so the data-bound box also writes its table where the
 * plain one just keeps the key. The two delegates put the plain box into grid cells and copy their
 * properties into each new editor. Without a select controller the texts stay empty and nothing
 * can be chosen.
 */
#include "kzKeyValueEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>

#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxGridUtils.h"
#include "qxSelectorInterfaces.h"
#include "qxText.h"

namespace qx {

void TkzBaseInfoEditProperties::Assign(const TkzBaseInfoEditProperties& o) {
    SelectType = o.SelectType;
    DisplayField = o.DisplayField;
    OnlyLeaf = o.OnlyLeaf;
    ParentCodeList = o.ParentCodeList;
    OnlyBaseGoods = o.OnlyBaseGoods;
}

// A null key, or one that reads as empty text, gives an empty display without asking the
// controller. An empty DisplayField falls back to NAME_.
std::string TkzBaseInfoEditProperties::GetDisplayValueFromKey(const Variant& key) const {
    IqxBaseInfoSelectController* c = SelectController();
    if (!c || key.IsEmptyOrNull() || key.AsString().empty()) return {};
    return c->GetFieldValueByKey(SelectType, key, DisplayField.empty() ? "NAME_" : DisplayField).AsStringDef("");
}

// Accounts go through ChildSelect, which takes the parent codes and the leaf flag; the other kinds
// get the search text and the current key. A missing controller, an unregistered kind and a
// cancelled choice all come back as -1.
int64_t TkzBaseInfoEditProperties::RunSelect(const std::string& searchText, int64_t currentKey) const {
    IqxBaseInfoSelectController* c = SelectController();
    if (!c) return -1;
    IqxBaseInfoSelector* s = c->GetSelector(SelectType, false);
    if (!s) return -1;
    // The selector is shared: its base-goods mode comes back afterwards.
    const bool old = s->GetOnlyBaseGoods();
    s->SetOnlyBaseGoods(OnlyBaseGoods);
    int64_t id = -1;
    try {
        const bool ok = SelectType == stAccount ? s->ChildSelect(ParentCodeList, OnlyLeaf, searchText)
                                                : s->Select(searchText, "", currentKey);
        if (ok) id = s->GetResultId();
    } catch (...) {
        // The mode is put back on a throw too, or the next user of the shared selector would
        // inherit this one's setting.
        s->SetOnlyBaseGoods(old);
        throw;
    }
    s->SetOnlyBaseGoods(old);
    return id;
}

// ---- editor ----

TkzBaseInfoEdit::TkzBaseInfoEdit(QWidget* parent) : QLineEdit(parent) {
    QAction* button = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    button->setObjectName("kzButton0");
    // Exceptions end here instead of passing into Qt's event handling: a silent abort shows
    // nothing, anything else becomes a tip.
    connect(button, &QAction::triggered, this, [this] {
        try {
            DoButtonClick(0);
        } catch (const std::exception& e) {
            if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        }
    });
}

// The key is kept even when it has no display text, so an unknown id leaves an empty box that
// still holds its key.
void TkzBaseInfoEdit::SetEditValue(const Variant& value) {
    value_ = value;
    setText(QString::fromStdString(GetDisplayValueFromKey(value)));
}

// Folds null, unreadable, zero and negative values into 0, which means no object: a stored -1
// gives 0, a stored 12 gives 12.
int64_t TkzBaseInfoEdit::CurrentKey() const {
    if (value_.IsEmptyOrNull()) return 0;
    try {
        const int64_t v = value_.AsInt64();
        return v > 0 ? v : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// Without a key only a blank text counts as matching; with one, the trimmed text must equal the
// key's display text.
bool TkzBaseInfoEdit::TextShowsItsObject() const {
    const int64_t key = CurrentKey();
    const std::string typed = text().trimmed().toStdString();
    if (key == 0) return typed.empty();
    return text::SameText(typed, GetDisplayValueFromKey(Variant(key)));
}

// With key 7 shown as "Box", index 0 and the text "Box" open the selector with an empty search and
// 7 as current key; the text "Bo" is passed on as the search. Without a key, whatever was typed is
// searched.
void TkzBaseInfoEdit::DoButtonClick(int index) {
    const int64_t key = CurrentKey();
    if (!CanSelect()) return;
    const std::string shown = GetDisplayValueFromKey(Variant(key));
    const std::string typed = text().toStdString();
    // The text still names the stored object.
    if (index != 0 && key > 0 && text::SameText(typed, shown)) return;
    if (props_.BeforeSelect) {
        bool can = true;
        // The handler runs before RunSelect reads the properties, so it can still change the kind
        // or the parent codes as well as refuse.
        props_.BeforeSelect(can);
        if (!can) Abort();
    }
    if (!SelectController()) return;
    std::string search;
    if (key == 0)
        search = typed;
    else if (!text::SameText(typed, shown))
        search = typed;
    const int64_t id = props_.RunSelect(search, key);
    // A cancelled choice leaves the old key in place and skips AfterSelect.
    if (id < 0) Abort();
    StoreId(id);
    // The handler runs after StoreId, so it already finds the new key in the box and, when bound,
    // in the table.
    if (props_.AfterSelect) props_.AfterSelect(id);
}

void TkzBaseInfoEdit::StoreId(int64_t id) { SetEditValue(Variant(id)); }

// A partly changed text keeps the old key until another object is chosen; only a fully emptied one
// drops it.
void TkzBaseInfoEdit::ResetContents() {
    if (text().isEmpty()) value_ = Variant();
}

void TkzBaseInfoEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    QLineEdit::mouseDoubleClickEvent(e);
    try {
        DoButtonClick(0);
    } catch (const std::exception& ex) {
        if (!IsSilentAbort(ex)) TqxClientUtils::ShowTip(GetErrorMessage(ex.what()));
    }
}

void TkzBaseInfoEdit::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    ResetContents();
}

// ---- data-bound ----

void TkzDBBaseInfoEdit::SetDataBinding(data::DataTable* table, const std::string& field) {
    table_ = table;
    field_ = field;
    RefreshFromData();
}

void TkzDBBaseInfoEdit::RefreshFromData() {
    // An empty table is still read while it is in edit, when a record is being entered.
    if (!table_ || !table_->Active() || table_->FindField(field_) < 0 || (table_->IsEmpty() && !table_->InEdit())) {
        value_ = Variant();
        clear();
        return;
    }
    SetEditValue(table_->Value(field_));
}

// StoreId uses the table without testing it and relies on DoButtonClick having asked here first.
bool TkzDBBaseInfoEdit::CanSelect() const {
    return TkzBaseInfoEdit::CanSelect() && table_ && table_->Active() && !table_->ReadOnly();
}

// Opens an edit when none is running and leaves the record unposted.
void TkzDBBaseInfoEdit::StoreId(int64_t id) {
    if (!table_->InEdit()) table_->Edit();
    table_->SetValue(field_, Variant(id));
    SetEditValue(Variant(id));
}

void TkzDBBaseInfoEdit::ResetContents() {
    if (!table_ || !table_->Active() || table_->ReadOnly() || (table_->IsEmpty() && !table_->InEdit())) return;
    if (!text().isEmpty()) return;
    // An empty box of an empty field (a key released in it as the focus passed) changes nothing.
    if (table_->FindField(field_) >= 0 && table_->Value(field_).IsEmptyOrNull()) {
        value_ = Variant();
        return;
    }
    if (!table_->InEdit()) table_->Edit();
    table_->SetValue(field_, Variant());
    value_ = Variant();
}

// ---- grid column ----

TkzBaseInfoEditDelegate::TkzBaseInfoEditDelegate(ui::DBGridView* view) : QStyledItemDelegate(view), view_(view) {}

QString TkzBaseInfoEditDelegate::displayText(const QVariant& value, const QLocale&) const {
    if (!value.isValid() || value.toString().isEmpty()) return {};
    return QString::fromStdString(props_.GetDisplayValueFromKey(Variant(value.toString().toStdString())));
}

// Assign leaves the events out, so they are copied one by one; the cell's data is the key itself,
// which displayText turns into a name.
QWidget* TkzBaseInfoEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
    auto* e = new TkzBaseInfoEdit(parent);
    e->Properties().Assign(props_);
    e->Properties().BeforeSelect = props_.BeforeSelect;
    e->Properties().AfterSelect = props_.AfterSelect;
    e->SetEditValue(Variant(index.data().toString().toStdString()));
    return e;
}

void TkzBaseInfoEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    auto* e = qobject_cast<TkzBaseInfoEdit*>(editor);
    data::DataTable* t = view_->Model().Table();
    if (!e || !t) return;
    const auto& col = view_->Model().Columns().at(static_cast<size_t>(index.column()));
    // RecNo turns the view's row into the table's record, which must be current before Edit, or
    // another record would be changed.
    t->MoveTo(view_->Model().RecNo(index.row()));
    t->Edit();
    t->SetValue(col.Field, e->EditValue());
    t->Post();
    view_->RefreshRows();
}

// The view owns the delegate, so the returned reference is valid as long as the view lives.
// Settings changed through it reach editors opened afterwards.
TkzBaseInfoEditProperties& InitLookupColumn(ui::DBGridView* view, int column, TqxSelectType type,
                                            const std::string& displayField) {
    auto* d = new TkzBaseInfoEditDelegate(view);
    d->Properties().SelectType = type;
    d->Properties().DisplayField = displayField;
    view->setItemDelegateForColumn(column, d);
    return d->Properties();
}

QWidget* TkzBaseInfoColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const {
    if (index.model() != model_) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* e = new TkzBaseInfoEdit(parent);
    e->Properties().Assign(props_);
    e->Properties().BeforeSelect = props_.BeforeSelect;
    e->Properties().AfterSelect = props_.AfterSelect;
    const QVariant key = index.data(Qt::EditRole);
    e->SetEditValue(key.isValid() && !key.toString().isEmpty() ? Variant(key.toString().toStdString()) : Variant());
    return e;
}

void TkzBaseInfoColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // The lookup editor got its key when it was made.
    if (index.model() != model_) QStyledItemDelegate::setEditorData(editor, index);
}

// Another model's cells or a foreign editor take the standard path. No key is written as an
// invalid value, any other as a 64-bit integer.
void TkzBaseInfoColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    auto* e = qobject_cast<TkzBaseInfoEdit*>(editor);
    if (!e || model != model_) return QStyledItemDelegate::setModelData(editor, model, index);
    const Variant& key = e->EditValue();
    model->setData(index, key.IsEmptyOrNull() ? QVariant() : QVariant::fromValue<qlonglong>(key.AsInt64Def(0)),
                   Qt::EditRole);
}

TkzBaseInfoEditProperties& InitLookupColumn(QTableView* view, int column, TqxSelectType type,
                                            const std::string& displayField) {
    // The delegate remembers the view's model at this moment, so the model must be set on the view
    // before this call.
    auto* d = new TkzBaseInfoColumnDelegate(view, view->model());
    d->Properties().SelectType = type;
    d->Properties().DisplayField = displayField;
    view->setItemDelegateForColumn(column, d);
    return d->Properties();
}

namespace {
// The constant exists for its initialiser, which registers the editor when the program's static
// objects are set up.
const bool registered = [] {
    TqxEditorRegistry::Instance().Register("BaseInfoEdit|Base info object editor",
                                           [](QWidget* parent) -> QWidget* { return new TkzBaseInfoEdit(parent); });
    return true;
}();
}  // namespace

}  // namespace qx
