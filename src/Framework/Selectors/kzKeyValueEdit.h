// Lookup editors of base information: the value is an object's id, the text its
// display field read through the selector registry's caches. The button (or a
// double-click) opens the kind's selector; Enter in a dialog opens it only when
// the text no longer names the stored object. TkzDBBaseInfoEdit writes the id
// into a data table's field; TkzBaseInfoEditDelegate does the same in a grid
// column ("BaseInfoEdit|Base info object editor"). UI thread only.
#pragma once
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>
#include <string>

#include "qxFormIntf.h"
#include "qxTypes.h"
#include "qxVariant.h"

class QTableView;

namespace qx {
namespace data {
class DataTable;
}
namespace ui {
class DBGridView;
}

using TqxBeforeSelectEvents = std::function<void(bool& ACanSelect)>;
using TqxAfterSelectEvents = std::function<void(int64_t AResultId)>;

struct TkzBaseInfoEditProperties {
    TqxSelectType SelectType = stGoods;
    bool OnlyLeaf = false;
    std::string ParentCodeList;
    std::string DisplayField = "NAME_";
    TqxBeforeSelectEvents BeforeSelect;
    TqxAfterSelectEvents AfterSelect;
    bool OnlyBaseGoods = false;
    bool ReadOnly = false;
    // Copies the settings, not the events.
    void Assign(const TkzBaseInfoEditProperties& other);
    // The display text of a key; empty without a select controller or for an unknown key.
    std::string GetDisplayValueFromKey(const Variant& key) const;
    // Runs the kind's selector; the chosen id, or -1 when nothing was chosen.
    int64_t RunSelect(const std::string& searchText, int64_t currentKey) const;
};

class TkzBaseInfoEdit : public QLineEdit, public IqxButtonClickEdit {
    Q_OBJECT
public:
    explicit TkzBaseInfoEdit(QWidget* parent = nullptr);
    TkzBaseInfoEditProperties& Properties() { return props_; }
    const Variant& EditValue() const { return value_; }
    // Sets the key and shows its display text.
    void SetEditValue(const Variant& value);
    // Index 0: always select; another index: only when the text no longer names the key.
    void DoButtonClick(int index) override;
    // An emptied text clears the key.
    virtual void ResetContents();
    std::string GetDisplayValueFromKey(const Variant& key) const { return props_.GetDisplayValueFromKey(key); }
    // The text shows the stored object as it is (an empty text, none): nothing was typed to look up.
    bool TextShowsItsObject() const;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    virtual void StoreId(int64_t id);
    virtual bool CanSelect() const { return !props_.ReadOnly && !isReadOnly(); }
    int64_t CurrentKey() const;
    TkzBaseInfoEditProperties props_;
    Variant value_;
};

class TkzDBBaseInfoEdit : public TkzBaseInfoEdit {
    Q_OBJECT
public:
    explicit TkzDBBaseInfoEdit(QWidget* parent = nullptr) : TkzBaseInfoEdit(parent) {}
    void SetDataBinding(data::DataTable* table, const std::string& field);
    // Shows the current row's key.
    void RefreshFromData();
    void ResetContents() override;

protected:
    void StoreId(int64_t id) override;
    bool CanSelect() const override;

private:
    data::DataTable* table_ = nullptr;
    std::string field_;
};

// A lookup column of a grid view over a data table.
class TkzBaseInfoEditDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TkzBaseInfoEditDelegate(ui::DBGridView* view);
    TkzBaseInfoEditProperties& Properties() { return props_; }
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    ui::DBGridView* view_;
    TkzBaseInfoEditProperties props_;
};

// Makes a grid column a lookup column of the kind; answers its properties.
TkzBaseInfoEditProperties& InitLookupColumn(ui::DBGridView* view, int column, TqxSelectType type,
                                            const std::string& displayField = "NAME_");

// A lookup column of a table view over a model of its own: the model answers
// the key in its edit role (and the display text itself) and takes the chosen
// key, or an invalid value for none, through setData. Cells of another model
// put on the view later get the plain editor.
class TkzBaseInfoColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TkzBaseInfoColumnDelegate(QObject* parent, const QAbstractItemModel* model)
        : QStyledItemDelegate(parent), model_(model) {}
    TkzBaseInfoEditProperties& Properties() { return props_; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    const QAbstractItemModel* model_;
    TkzBaseInfoEditProperties props_;
};
TkzBaseInfoEditProperties& InitLookupColumn(QTableView* view, int column, TqxSelectType type,
                                            const std::string& displayField = "NAME_");

}  // namespace qx
