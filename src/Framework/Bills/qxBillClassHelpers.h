// A bill helper that chooses the editor of one detail column per row: the
// column's delegate asks OnGetColumnEditor for the row and edits with the
// editor it names (a name of the editor registry; empty: the plain editor).
#pragma once
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <string>

#include "qxBillClasses.h"

namespace qx {

using TqxGetColumnEditor = std::function<std::string(const QModelIndex& ARow)>;

class TqxBillColumnHelper : public TqxBillHelperObject {
    Q_OBJECT
public:
    using TqxBillHelperObject::TqxBillHelperObject;
    // The detail view and its model column.
    QPointer<QTableView> View;
    int Column = -1;
    TqxGetColumnEditor OnGetColumnEditor;
    // With a column and an event: the column edits through a per-row chooser.
    virtual void BindEvents();
    virtual void SetEditingStyle() {}
};

// The delegate of a column helper.
class TqxRowEditorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TqxRowEditorDelegate(TqxGetColumnEditor chooser, QObject* parent)
        : QStyledItemDelegate(parent), chooser_(std::move(chooser)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

private:
    TqxGetColumnEditor chooser_;
};

}  // namespace qx
