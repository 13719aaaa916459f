// The account selection window: the chart of accounts as a tree, limited to the
// children of given parent codes ("GetChildAccountsByParentCodeList") and,
// when asked, to leaf accounts; five fixed accounts only offer their children.
// The tree is a data tree over the accounts that pass the filter.
// Made for one selection and freed after it. UI thread only.
#pragma once
#include <QDialog>

#include "qxDialog.h"
#include <cstdint>
#include <memory>
#include <string>

#include "qxDataTable.h"

namespace qx {

namespace ui {
class DBTreeList;
}

class TfmAccountSelect : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmAccountSelect(QWidget* parent = nullptr);
    // The chosen account's id: a unique leaf match of the text answers without a
    // window; -1 when cancelled.
    static int64_t GetSelectedId(const std::string& parentCodes, bool onlyLeaf, const std::string& searchText);
    bool TestFuzzyQuery(const std::string& text);
    int64_t GetResultId() const;
    static bool IsAccountMustAdded(const std::string& code);
    // Loads the accounts of the parent codes.
    void LoadAccounts();
    // Shows the accounts that pass the filter text (all for an empty text).
    void ApplyFilter(const std::string& text);
    bool HasChildren(int64_t id) const;
    // Selects the account of that id in the tree; false when it is not shown.
    bool Locate(int64_t id);
    void OkClicked();
    // A double-click on the focused node (also Enter): OK unless the node cannot be chosen.
    void NodeDoubleClicked();
    ui::DBTreeList* Tree() const { return tree_; }
    data::DataTable& Accounts() { return cdsAccount_; }

    std::string ParentCodeList;
    bool OnlyLeaf = false;

protected:
    // Enter, Right and Left on the tree.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The balances shown: the figures, or the mask without the right to open the chart.
    void ShowColumns();
    ui::DBTreeList* tree_;
    data::DataTable cdsAccount_{"Account"};
    // The accounts that pass the filter; the tree shows them.
    data::DataTable shown_{"AccountShown"};
    bool maskBalances_ = false;
};

}  // namespace qx
