#include "fuBillRows.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "qxText.h"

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
    : QDialog(parent), rows_(std::move(rows)) {
    setWindowTitle(caption);
    auto* main = new QVBoxLayout(this);
    if (!hint.isEmpty()) {
        auto* l = new QLabel(hint, this);
        l->setWordWrap(true);
        main->addWidget(l);
    }
    grid_ = new QTableView(this);
    auto* model = new ui::DBGridModel(grid_);
    model->SetTable(rows_.get());
    model->SetColumns(columns.empty() ? AllFieldColumns(*rows_) : std::move(columns));
    model->Refresh();
    grid_->setModel(model);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->horizontalHeader()->setStretchLastSection(true);
    main->addWidget(grid_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QString::fromUtf8(ask ? "继续" : "确定"), this);
    ok->setObjectName("btnOk");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    if (ask) {
        auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
        cancel->setObjectName("btnCancel");
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(cancel);
    }
    main->addLayout(buttons);
    resize(640, 400);
}

}  // namespace qx
