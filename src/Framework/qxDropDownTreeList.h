// The drop-down tree editor: a closed box showing the name of the chosen row of
// a tree-shaped table (classes hung under their parents); its drop-down is a
// tree list of the rows. F4, Alt+↓, the space bar or a click open it, a typed
// letter opens it and finds the node (by the start of its name or of its
// pinyin initials); in the tree the arrows move, ← and →
// fold and unfold, Enter or a click on a node chooses it, Esc closes without a
// change. Delete clears the value where the editor allows an empty one. The
// tree only reads the table: the table's cursor stays where it is. UI thread only.
#pragma once
#include <QComboBox>

#include <functional>
#include <string>

#include "qxVariant.h"

class QFrame;

namespace qx {
namespace data {
class DataTable;
}
namespace ui {
class DBTreeList;
}

class TqxDropDownTreeEdit;

class TqxDropDownTreeEditProperties {
public:
    explicit TqxDropDownTreeEditProperties(TqxDropDownTreeEdit& owner);
    ~TqxDropDownTreeEditProperties();
    TqxDropDownTreeEditProperties(const TqxDropDownTreeEditProperties&) = delete;
    TqxDropDownTreeEditProperties& operator=(const TqxDropDownTreeEditProperties&) = delete;

    // The drop-down's tree ("InnerTreeList"), made on creation and again when it
    // is missing; its KeyField, ParentField and DisplayField name the table's fields.
    ui::DBTreeList* TreeList();
    // The rows offered; not owned.
    data::DataTable* DataSource = nullptr;
    // Opens the data source when it is closed as the drop-down opens.
    std::function<void(data::DataTable&)> OpenDataSource;
    // A typed letter opens the drop-down (and looks for the node).
    bool ImmediateDropDown = true;
    // A click anywhere on the editor opens the drop-down (else only on its button).
    bool ImmediatePopup = true;
    // Delete and Backspace clear the value.
    bool AllowClear = false;

    // Before the drop-down opens: the tree made when missing, a closed data
    // source opened, the nodes read again.
    void PrepareTree();

private:
    friend class TqxDropDownTreeEdit;
    TqxDropDownTreeEdit& owner_;
    QFrame* popup_ = nullptr;
    ui::DBTreeList* tree_ = nullptr;
};

class TqxDropDownTreeEdit : public QComboBox {
    Q_OBJECT
public:
    explicit TqxDropDownTreeEdit(QWidget* parent = nullptr);
    ~TqxDropDownTreeEdit() override;
    TqxDropDownTreeEditProperties& Properties() { return props_; }

    // The key of the chosen row; null for none.
    const Variant& EditValue() const { return value_; }
    // Shows the row of the key (empty when the data source has no such row). Not told as a choice.
    void SetEditValue(const Variant& value);
    // The name of the chosen row as it shows.
    QString DisplayText() const { return currentText(); }
    // Reads the name again (after the data source changed).
    void RefreshText();
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ReadOnly() const { return readOnly_; }
    bool PopupVisible() const;

    void showPopup() override;
    void hidePopup() override;

signals:
    // The user chose a row, or cleared the value.
    void Chosen();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend class TqxDropDownTreeEditProperties;
    void Choose(const Variant& value);
    TqxDropDownTreeEditProperties props_;
    Variant value_;
    bool readOnly_ = false;
};

}  // namespace qx
