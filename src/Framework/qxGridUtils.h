// Helpers of grid views and editors: the filter a user built on a view, written
// for the server in the data layer's filter syntax; the calculator editor that
// keeps its value between a minimum and a maximum; the spin editor with a hint
// and a double-click; the list editor that shows ";"-separated keys by their
// names; the registry that makes these editors by name (also as grid delegates).
// UI thread only.
#pragma once
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxStringList.h"
#include "qxVariant.h"

namespace qx {
namespace data {
class DataTable;
enum class TableState;
}  // namespace data
namespace ui {
class DBGridView;
class DBGridModel;
struct GridColumn;
}  // namespace ui

// One condition of a view's filter, or a group of them.
struct TqxViewFilterItem {
    enum Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual, Like, NotLike, IsNull, IsNotNull };
    std::string Field;
    Op Operator = Equal;
    Variant Value;
};

struct TqxViewFilter {
    bool Or = false;  // the items are joined by OR (else AND)
    std::vector<TqxViewFilterItem> Items;
    std::vector<TqxViewFilter> Groups;  // nested groups follow the items
};

// The filter as the server and the data layer read it: each condition in
// brackets, NOT LIKE as (NOT (F LIKE 'v')), = NULL as (F  IS NULL), <> NULL as
// (NOT (F IS NULL)); texts quoted with inner quotes doubled. "" for no condition.
// A field name that is not a plain name is refused ("过滤字段名不正确：<name>").
std::string GetViewFilterString(const TqxViewFilter& filter);
// The filter a grid view shows, rendered so; "" when its filter is off.
std::string GetViewFilterString(ui::DBGridView& view);

// A grid view's own operations for the code that works on it: its updates and
// filter text. Does not own the view.
class TqxGridViewHelper {
public:
    explicit TqxGridViewHelper(ui::DBGridView& view) : view_(view) {}
    void BeginUpdate();
    void EndUpdate();
    void Invalidate();
    std::string GetViewFilterString();

protected:
    ui::DBGridView& view_;
};

// A data-bound grid view reached by its items: a column found by its name, its
// field or its caption (letter case ignored; the first that matches), a cell by
// table record and column. A column that is not there reads as null and takes
// no value. Does not own the view or its table.
class TqxDBGridViewHelper : public TqxGridViewHelper {
public:
    using TqxGridViewHelper::TqxGridViewHelper;
    // The table's operations of the same names (nothing without a table).
    void Append();
    void Insert();
    void Edit();
    void Delete();
    void Post();
    data::TableState GetEditState();
    // The table record of the focused row; -1 without one.
    int CurrentRecIndex();
    ui::DBGridModel& GetDataController();
    ui::DBGridView& GetDBGridView() { return view_; }

    // Null when none.
    const ui::GridColumn* ItemByName(const std::string& name);
    const ui::GridColumn* ItemByField(const std::string& field);
    const ui::GridColumn* ItemByCaption(const std::string& caption);
    // -1 when none.
    int IndexByName(const std::string& name);
    int IndexByField(const std::string& field);
    int IndexByCaption(const std::string& caption);

    // A cell of a record (the table's record number) and a column (its index).
    Variant GetValue(int record, int item);
    // Edits the record (a row in edit elsewhere is posted first); not posted.
    void SetValue(int record, int item, const Variant& value);
    Variant GetValueByField(int record, const std::string& field) { return GetValue(record, IndexByField(field)); }
    Variant GetValueByName(int record, const std::string& name) { return GetValue(record, IndexByName(name)); }
    void SetValueByField(int record, const std::string& field, const Variant& v) { SetValue(record, IndexByField(field), v); }
    void SetValueByName(int record, const std::string& name, const Variant& v) { SetValue(record, IndexByName(name), v); }
    Variant GetCurValue(int item) { return GetValue(CurrentRecIndex(), item); }
    void SetCurValue(int item, const Variant& v) { SetValue(CurrentRecIndex(), item, v); }
    Variant GetCurValueByField(const std::string& field) { return GetCurValue(IndexByField(field)); }
    Variant GetCurValueByName(const std::string& name) { return GetCurValue(IndexByName(name)); }
    void SetCurValueByField(const std::string& field, const Variant& v) { SetCurValue(IndexByField(field), v); }
    void SetCurValueByName(const std::string& name, const Variant& v) { SetCurValue(IndexByName(name), v); }

private:
    data::DataTable* Table();
};

// Every shown summed column of the grid gets the footer "合计:" and its sum in
// the column's display format (its style's, else its own); others are left.
void SetSumFooterFormats(ui::DBGridView& grid);

// Widths of a grid the user has not laid out: the columns of AWhole (fields)
// as wide as their longest shown text (never narrower than they are, at most
// AMost); the columns of ANarrow that show nothing at all take ANarrowWidth.
void FitGridTexts(ui::DBGridView& grid, const std::vector<std::string>& AWhole,
                  const std::vector<std::string>& ANarrow = {}, int ANarrowWidth = 72, int AMost = 360);

// Limits of a calculator editor: a value below MinValue becomes MinValue; above a
// MaxValue other than 0 becomes MaxValue.
struct TqxCalcEditProperties {
    double MinValue = 0;
    double MaxValue = 0;
    std::string Hint;
    std::function<void(QWidget*)> OnDblClick;
    double Clamp(double value) const;
    // Numbers and texts that convert are valid; null becomes 0, others are clamped.
    bool IsEditValueValid(Variant& value) const;
};

class TqxCalcEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TqxCalcEdit(QWidget* parent = nullptr);
    TqxCalcEditProperties& Properties() { return props_; }
    // The value, clamped.
    void SetEditValue(double value);
    // New limits pull the current value inside.
    void SetMinValue(double v);
    void SetMaxValue(double v);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    TqxCalcEditProperties props_;
};

class TqxSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit TqxSpinEdit(QWidget* parent = nullptr) : QDoubleSpinBox(parent) {}
    std::string Hint;
    std::function<void(QWidget*)> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
};

// Keys "=" names of a list editor whose value is a ";"-separated list of keys.
class TqxMultiEditListProperties {
public:
    void AddKeyValue(const std::string& key, const std::string& value);
    void AddKeyValue(int64_t id, const std::string& value) { AddKeyValue(std::to_string(id), value); }
    // An empty value removes the key.
    void SetValue(const std::string& key, const std::string& value) { map_.SetValues(key, value); }
    // The key's name, or the key itself when it has none.
    std::string GetValue(const std::string& key) const { return GetMapValue(key); }
    std::string GetMapValue(const std::string& key) const;
    void SetMapList(const TStringList& list) { map_ = list; }
    const TStringList& MapList() const { return map_; }
    // "1;2;3" -> "现金;银行;3".
    std::string DisplayText(const std::string& editValue) const;
    static std::vector<std::string> Split(const std::string& text);

private:
    TStringList map_;
};

class TqxMultiEditList : public QLineEdit {
    Q_OBJECT
public:
    explicit TqxMultiEditList(QWidget* parent = nullptr) : QLineEdit(parent) { setReadOnly(true); }
    TqxMultiEditListProperties& Properties() { return props_; }
    void SetEditValue(const std::string& value);
    const std::string& EditValue() const { return value_; }
    // Left as it is when the text gives no items.
    void GetDisplayValueList(std::vector<Variant>& out) const;
    void GetEditValueList(std::vector<Variant>& out) const;

private:
    TqxMultiEditListProperties props_;
    std::string value_;
};

// Editors by registered name ("qxSpinEdit", "qxCalcEdit"); the description
// follows the name after "|".
class TqxEditorRegistry {
public:
    using Factory = std::function<QWidget*(QWidget* parent)>;
    static TqxEditorRegistry& Instance();
    void Register(const std::string& nameAndDescription, Factory factory);
    // Null for an unknown name.
    QWidget* Create(const std::string& name, QWidget* parent) const;
    std::vector<std::string> Names() const;

private:
    std::vector<std::pair<std::string, Factory>> entries_;
};

// A grid delegate editing its column with a registered editor.
class TqxEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TqxEditorDelegate(std::string editor, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), editor_(std::move(editor)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::string editor_;
};

}  // namespace qx
