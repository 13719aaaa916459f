// A window with the rows of one table the server answered during bill work
// (goods that would go below zero, goods without a cost, a bill's vouchers, the
// bills and lines to reference), a hint above them and 确定, or 继续 and 取消.
// Keys: Enter takes the default choice (继续, or 取消 where the window is a
// question before posting: EnterCancels), Esc cancels, Tab reaches the choices,
// a choice's letter chooses it with Alt, alone on a button and on a question's
// lines (a list of bills searches by the letters typed on it), Space ticks the
// current row of a window with a check column. It owns the rows it shows. UI
// thread only.
#pragma once
#include <QDialog>
#include <memory>
#include <vector>

#include "qxDialog.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"

class QKeyEvent;
class QPushButton;
class QTableView;

namespace qx {

// Every field of a table as a column under its own name; a "CHECKED" field is a
// check box the user ticks.
std::vector<ui::GridColumn> AllFieldColumns(const data::DataTable& table);

class TfmBillRows : public TqxDialog {
    Q_OBJECT
public:
    // Every field (AllFieldColumns).
    TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                QWidget* parent = nullptr);
    // Only the given columns, under their captions.
    TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                std::vector<ui::GridColumn> columns, QWidget* parent = nullptr);
    QTableView* Grid() const { return grid_; }
    data::DataTable& Rows() { return *rows_; }
    // Enter chooses 取消: the choice that posts nothing; the lines search by no
    // letter, Y (继续) and C (取消) typed on them choose.
    void EnterCancels();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<data::DataTable> rows_;
    QTableView* grid_;
    QPushButton *ok_ = nullptr, *cancel_ = nullptr;
};

}  // namespace qx
