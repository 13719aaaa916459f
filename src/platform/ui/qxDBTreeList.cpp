/*
 * Builds a one-column tree from a table's rows and keeps the tree's focus and the table's cursor
 * in step. RefreshNodes makes the nodes in one pass and hangs them under their parents in a
 * second. Each node carries its key as item data, which KeyOf reads back for the focus handler,
 * FocusedKey and NodeOfKey. While filling_ is set the handler stays quiet, so a rebuild neither
 * moves the cursor nor reaches OnFocusedNodeChanged.
 */
#include "qxDBTreeList.h"

#include <map>

namespace qx::ui {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;

Variant KeyOf(const QTreeWidgetItem* item) {
    if (!item) return Variant::Null();
    const QVariant v = item->data(0, kKeyRole);
    return v.isValid() ? Variant(static_cast<int64_t>(v.toLongLong())) : Variant::Null();
}
}  // namespace

DBTreeList::DBTreeList(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (filling_) return;
        // The cursor moves before the callback runs, so a callback that reads the table finds it
        // already moved.
        if (SyncCursor && table_ && table_->Active() && now) table_->Locate(KeyField, KeyOf(now));
        if (OnFocusedNodeChanged) OnFocusedNodeChanged(KeyOf(before), KeyOf(now));
    });
}

void DBTreeList::RefreshNodes() {
    filling_ = true;
    clear();
    if (table_ && table_->Active() && table_->FindField(KeyField) >= 0) {
        const int key = table_->FieldIndex(KeyField);
        const int parent = table_->FindField(ParentField);
        const int display = table_->FindField(DisplayField);
        const Variant current = table_->IsEmpty() ? Variant::Null() : table_->Value(key);
        std::map<int64_t, QTreeWidgetItem*> nodes;
        // A child's row may come before its parent's, so linking waits until the nodes are made.
        std::vector<std::pair<QTreeWidgetItem*, Variant>> parents;
        for (int i = 0; i < table_->RecordCount(); ++i) {
            const auto& row = table_->RowValues(i);
            const Variant& k = row.at(static_cast<size_t>(key));
            if (k.IsEmptyOrNull()) continue;
            auto* item = new QTreeWidgetItem;
            item->setData(0, kKeyRole, QVariant::fromValue<qlonglong>(k.AsInt64()));
            if (display >= 0) item->setText(0, QString::fromStdString(row.at(static_cast<size_t>(display)).AsStringDef("")));
            // With a repeated key the later row takes the map entry and gets the children; the
            // earlier one keeps its node.
            nodes[k.AsInt64()] = item;
            parents.emplace_back(item, parent >= 0 ? row.at(static_cast<size_t>(parent)) : Variant::Null());
        }
        for (auto& [item, p] : parents) {
            auto it = p.IsEmptyOrNull() ? nodes.end() : nodes.find(p.AsInt64());
            // A row whose parent chain leads back to itself is a top node too.
            bool loop = false;
            // With 1 under 2 and 2 under 1, node 1 is hung under 2 first; then node 2 meets itself
            // above 1 and goes to the top.
            if (it != nodes.end())
                for (QTreeWidgetItem* up = it->second; up && !loop; up = up->parent()) loop = up == item;
            if (it != nodes.end() && !loop) it->second->addChild(item);
            else addTopLevelItem(item);
        }
        expandAll();
        if (QTreeWidgetItem* cur = current.IsEmptyOrNull() ? nullptr : NodeOfKey(current)) setCurrentItem(cur);
    }
    filling_ = false;
}

Variant DBTreeList::FocusedKey() const { return KeyOf(currentItem()); }

QTreeWidgetItem* DBTreeList::NodeOfKey(const Variant& key) const {
    if (key.IsEmptyOrNull()) return nullptr;
    QTreeWidgetItemIterator it(const_cast<DBTreeList*>(this));
    for (; *it; ++it)
        if (KeyOf(*it).AsInt64() == key.AsInt64()) return *it;
    return nullptr;
}

bool DBTreeList::FocusKey(const Variant& key) {
    QTreeWidgetItem* item = NodeOfKey(key);
    if (!item) return false;
    setCurrentItem(item);
    return true;
}

}  // namespace qx::ui
