// A tree list over a data table, in place of the data-bound tree list of the
// visual suite: one node per row, hung under the row whose key field equals its
// parent field (a row whose parent is no row's key is a top node), showing the
// display field. The focused node follows the table's cursor (unless SyncCursor
// is off, as in a drop-down that only picks a key); a change of the
// focused node is told with the keys of the previous and new nodes. Neither the
// tree nor its nodes own the table. GUI thread only.
#pragma once
#include <QTreeWidget>
#include <functional>
#include <string>

#include "qxDataTable.h"

namespace qx::ui {

class DBTreeList : public QTreeWidget {
    Q_OBJECT
public:
    explicit DBTreeList(QWidget* parent = nullptr);
    void SetTable(data::DataTable* table) { table_ = table; }
    data::DataTable* Table() const { return table_; }
    std::string KeyField = "ID_";
    std::string ParentField = "PARENTID";
    std::string DisplayField = "NAME_";
    // A focused node moves the table's cursor to its row.
    bool SyncCursor = true;
    // Rebuilds the nodes from the table (an inactive table leaves the tree empty);
    // the node of the table's current row becomes the focused one, silently.
    void RefreshNodes();
    // The key of the focused node; Null without one.
    Variant FocusedKey() const;
    // Focuses the node of a key; false when there is none.
    bool FocusKey(const Variant& key);
    QTreeWidgetItem* NodeOfKey(const Variant& key) const;
    // Told when the focused node changes (not while RefreshNodes runs).
    std::function<void(const Variant& previous, const Variant& current)> OnFocusedNodeChanged;

private:
    data::DataTable* table_ = nullptr;
    bool filling_ = false;
};

}  // namespace qx::ui
