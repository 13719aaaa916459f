// The one selection window of the selector registry: a grid view per kind of
// base information (one shown at a time), the class tree of the active kind, a
// search box that filters at every key, and the edit button of the kind's
// editor. The registry owns it and re-targets it to each selector. UI thread only.
#pragma once
#include <map>
#include <string>

#include "qxFormActions.h"
#include "qxTypes.h"
#include "qxVariant.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qx {
namespace ui {
class DBGridView;
class DBTreeList;
}
class TqxBaseInfoSelector;

class TfmSelect : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmSelect(QWidget* parent = nullptr);
    void SetSelector(TqxBaseInfoSelector* selector);
    TqxBaseInfoSelector* Selector() const { return selector_; }
    // Binds the active kind's view, tree and check column.
    void SetupUI();
    // True when the text leaves exactly one row (its id becomes the current key).
    bool TestFuzzyQuery(const std::string& text);
    Variant GetCurrentKey();
    Variant CurrentKey() const { return currentKey_; }
    void ResetCurrentKey() { currentKey_ = Variant(int64_t(-1)); }
    ui::DBGridView* GetActiveView() const;
    ui::DBGridView* View(TqxSelectType type) const;
    TqxSelectType GetSelectType() const;
    void SetEditButtonStatus();
    void ShowSelectedColumn(bool visible);
    void SetTreeListDataSource(data::DataTable* table);
    static std::string GetParentFieldName(TqxSelectType type);
    // Re-applies the active kind's filter (class tree click without a node: the search).
    void RefreshFilter();

    QLineEdit* Input() const { return edInput_; }
    ui::DBTreeList* Tree() const { return tlSelect_; }
    QPushButton* EditButton() const { return edit_; }
    std::string SearchText;

    // The buttons and keys as the user works them.
    void OkClicked();
    void EditClicked();
    void TreeClicked(const Variant& classId);
    void InputKeyUp(int key);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void RegisterViews();
    void SetBalanceStyles();
    // Column widths of a view the user has not laid out: whole names, narrow extension properties.
    void FitColumns(ui::DBGridView& v);
    // FitColumns on the shown list while the user has not laid its columns out
    // (after every search: the names of the rows shown so far show whole).
    void Fit();
    // The selector's search, then Fit.
    void Search(const std::string& AText);
    static bool IsBalanceColumn(const std::string& caption);
    TqxBaseInfoSelector* selector_ = nullptr;
    Variant currentKey_;
    bool showsMultiSelect_ = false;
    QLineEdit* edInput_;
    ui::DBTreeList* tlSelect_;
    QStackedWidget* level_;
    QPushButton *edit_, *customize_;
    std::map<TqxSelectType, ui::DBGridView*> views_;
};

}  // namespace qx
