// The detail grid of the plug-in bill form and its cell editors.
#pragma once

#include <functional>
#include <string>

#include <QStyledItemDelegate>
#include <QTableView>

class QTableView;

namespace qx {

class TqxBillActionForm;

// The bill's detail grid: Tab and Shift+Tab stop only on the cells TabStop
// names (by default those that take typing), row after row, passing by the
// figures a line shows; the other keys move as in any table.
class TqxBillGridView : public QTableView {
public:
    using QTableView::QTableView;
    std::function<bool(const QModelIndex&)> TabStop;

protected:
    QModelIndex moveCursor(CursorAction ACursorAction, Qt::KeyboardModifiers AModifiers) override;
};

// The name of a detail column of the form ("" past the last).
const std::string& DetailColumnName(int AColumn);

// Editors of the goods-code, unit, batch-code, area and made-date columns.
QStyledItemDelegate* NewDetailDelegate(TqxBillActionForm& AForm, QObject* AParent);
// Enter on a cell that is not being edited, and Down on the last line.
QObject* NewDetailEnterFilter(TqxBillActionForm& AForm, QTableView* AView);

// The account cell of money bills and logistics bills, configured by the bill
// configuration's DetailAccountCodes: its editor "edAccount" is the tree of the
// accounts under those codes; a leaf account is chosen (its id goes to the
// model), typing finds one by name, code or pinyin.
class TqxBillAccountDelegate : public QStyledItemDelegate {
public:
    TqxBillAccountDelegate(TqxBillActionForm& AForm, QObject* AParent);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The tree drops down from the cell.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;

protected:
    // Enter is the tree's: it takes a leaf account (or nothing) itself.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    TqxBillActionForm& form_;
};

}  // namespace qx
