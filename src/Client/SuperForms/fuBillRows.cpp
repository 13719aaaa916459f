/*
 * Shows the rows of a data table it owns in a read-only grid, above one or two buttons that end
 * the dialog through accept() or reject(). The rows go from rows_ through a DBGridModel into
 * grid_, and the window installs itself as the grid's event filter. That filter sees keys before
 * the grid does: Enter clicks the default button, which EnterCancels can move from ok_ to cancel_,
 * and Space flips the check box of the current row through the model.
 */
#include "fuBillRows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "qxText.h"
#include "qxWindowKeys.h"

namespace qx {

std::vector<ui::GridColumn> AllFieldColumns(const data::DataTable& table) {
    std::vector<ui::GridColumn> columns;
    for (const auto& f : table.Fields()) {
        ui::GridColumn c{"", f.name, f.name};
        if (text::SameText(f.name, "CHECKED")) c.Tag = 100;
        columns.push_back(std::move(c));
    }
    return columns;
}

TfmBillRows::TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                         QWidget* parent)
    : TfmBillRows(caption, hint, std::move(rows), ask, {}, parent) {}

TfmBillRows::TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                         std::vector<ui::GridColumn> columns, QWidget* parent)
    : TqxDialog(parent), rows_(std::move(rows)) {
    setWindowTitle(caption);
    auto* main = new QVBoxLayout(this);
    if (!hint.isEmpty()) {
        auto* l = new QLabel(hint, this);
        l->setWordWrap(true);
        main->addWidget(l);
    }
    grid_ = new QTableView(this);
    grid_->setObjectName("gdRows");
    auto* model = new ui::DBGridModel(grid_);
    model->SetTable(rows_.get());
    // An empty column list stands for all fields; this is how the shorter constructor, which
    // passes {}, gets them. The fields are read from rows_, because the rows parameter has already
    // been moved from.
    model->SetColumns(columns.empty() ? AllFieldColumns(*rows_) : std::move(columns));
    model->Refresh();
    grid_->setModel(model);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With Tab navigation on, a table view uses Tab to step through its cells, and the focus would
    // not get to the buttons.
    grid_->setTabKeyNavigation(false);
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Codes, names and figures whole: the columns as wide as what they show.
    grid_->resizeColumnsToContents();
    grid_->installEventFilter(this);
    main->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Each choice answers its letter, alone or with Alt (the dialogs' rule).
    ok_ = new QPushButton(QString::fromUtf8(ask ? "继 续[&Y]" : "确 定[&O]"), this);
    ok_->setObjectName("btnOk");
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok_);
    if (ask) {
        cancel_ = new QPushButton(QString::fromUtf8("取 消[&C]"), this);
        cancel_->setObjectName("btnCancel");
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel_);
    }
    // Tab goes from the rows to the choices, which show the focus.
    QWidget* before = grid_;
    for (QPushButton* b : {ok_, cancel_})
        if (b) {
            // Buttons in a QDialog are auto-default unless told otherwise, and a focused
            // auto-default button takes Enter for itself. Turning this off leaves Enter with the
            // one button chosen by setDefault.
            b->setAutoDefault(false);
            b->setFocusPolicy(Qt::StrongFocus);
            setTabOrder(before, b);
            before = b;
        }
    ok_->setDefault(true);
    main->addLayout(buttons);
    resize(640, 400);
    // The keys work the rows from the start: the first one current.
    if (model->rowCount() > 0) grid_->setCurrentIndex(model->index(0, 0));
    grid_->setFocus();
}

void TfmBillRows::EnterCancels() {
    // Without ask there is no cancel_, so ok_ stays the default and the letter search is left as
    // it was.
    if (!cancel_) return;
    ok_->setDefault(false);
    cancel_->setDefault(true);
    SetSearchesByLetters(grid_, false);
}

void TfmBillRows::keyPressEvent(QKeyEvent* event) {
    // Enter is the default choice wherever the focus is: a stray Enter (a
    // scanner's) on 继续 posts nothing; Space presses the button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return QDialog::keyPressEvent(event);
    TqxDialog::keyPressEvent(event);
}

bool TfmBillRows::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid_ || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        (cancel_ && cancel_->isDefault() ? cancel_ : ok_)->click();
        return true;
    }
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
        // The current row's tick, wherever the cursor stands in it.
        auto* model = static_cast<ui::DBGridModel*>(grid_->model());
        const QModelIndex at = grid_->currentIndex();
        // Flips the first checkable column of the row and stops there. With no current row, or no
        // checkable column, the loop changes nothing and Space goes on to the grid.
        for (int c = 0; at.isValid() && c < model->columnCount(); ++c)
            if (model->flags(model->index(at.row(), c)) & Qt::ItemIsUserCheckable) {
                const QModelIndex box = model->index(at.row(), c);
                const bool on = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                model->setData(box, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qx
