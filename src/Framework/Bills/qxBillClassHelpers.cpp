/*
 * Gives one column of a detail view a delegate that picks its editor per row, by asking the column
 * helper's callback for a registry name.
 */
#include "qxBillClassHelpers.h"

#include <QTableView>

#include "qxGridUtils.h"

namespace qx {

void TqxBillColumnHelper::BindEvents() {
    if (!View || Column < 0 || !OnGetColumnEditor) return;
    // The view does not own its delegates, so the view is passed as parent to delete this one.
    View->setItemDelegateForColumn(Column, new TqxRowEditorDelegate(OnGetColumnEditor, View));
}

QWidget* TqxRowEditorDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    const std::string name = chooser_ ? chooser_(index) : std::string();
    if (!name.empty())
        if (QWidget* w = TqxEditorRegistry::Instance().Create(name, parent)) return w;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

}  // namespace qx
