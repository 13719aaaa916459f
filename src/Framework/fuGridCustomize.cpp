/*
 * Edits grid column layouts as rows of a table. The panel fills its rows from the controller's
 * column properties, and changes stay in the widgets until Apply writes them back and saves the
 * layout. Row order stands for column order, and the name in the first cell ties a row to its
 * property. The updating_ flag marks cell changes made by code, so that the itemChanged handler
 * reacts to the user's changes alone. The two dialogs are frames around one or two such panels.
 */
#include "fuGridCustomize.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "qxClientUtils.h"
#include "qxGridColumnController.h"

namespace qx {

namespace {
// The order must match the header labels, and cAlign must stay last: SwapRows exchanges the items
// before it in a loop and handles the combo box apart.
enum Col { cName, cText, cWidth, cVisible, cAlign };
}

// ---- one grid's columns

TqxGridCustomizePanel::TqxGridCustomizePanel(TqxGridColumnController& controller, QWidget* parent)
    : QWidget(parent), controller_(controller) {
    grid_ = new QTableWidget(0, 5, this);
    grid_->setObjectName("grdCustomize");
    grid_->setHorizontalHeaderLabels({QStringLiteral("列名"), QStringLiteral("自定义标题"), QStringLiteral("列宽度"),
                                      QStringLiteral("是否显示"), QStringLiteral("对齐方式")});
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    auto* up = new QPushButton(QStringLiteral("上移"), this);
    auto* down = new QPushButton(QStringLiteral("下移"), this);
    up->setObjectName("btnMoveUp");
    down->setObjectName("btnMoveDown");
    auto* side = new QVBoxLayout;
    // TfmGridCustomize finds the layout by this name to add its own button; under another name
    // that button would get no place in it.
    side->setObjectName("lySide");
    side->addWidget(up);
    side->addWidget(down);
    side->addStretch(1);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(grid_, 1);
    l->addLayout(side);
    connect(up, &QPushButton::clicked, this, &TqxGridCustomizePanel::MoveUp);
    connect(down, &QPushButton::clicked, this, &TqxGridCustomizePanel::MoveDown);
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // itemChanged fires for captions and widths too, and for changes made by code; just a
        // user's click on the visibility box goes further.
        if (updating_ || item->column() != cVisible) return;
        const bool on = item->checkState() == Qt::Checked;
        const std::string name = grid_->item(item->row(), cName)->text().toStdString();
        if (OnGetColumnReadOnly && OnGetColumnReadOnly(name)) {
            // The box has already flipped when the signal arrives, so a refusal flips it back, and
            // the flag keeps that second change from entering this handler again.
            updating_ = true;
            item->setCheckState(on ? Qt::Unchecked : Qt::Checked);
            updating_ = false;
            TqxClientUtils::ShowTip("此列是系统列，不能修改其可见性!");
            return;
        }
        // The clicked row already has its new state; this call brings its linked rows along.
        SetRowVisible(item->row(), on);
    });
    Fill();
}

void TqxGridCustomizePanel::Fill() {
    updating_ = true;
    auto props = controller_.ColumnProperties();
    // The sort works on a copy, so the controller's own order is untouched. Columns with equal
    // Position keep their relative order.
    std::stable_sort(props.begin(), props.end(), [](auto& a, auto& b) { return a.Position < b.Position; });
    grid_->setRowCount(static_cast<int>(props.size()));
    for (int r = 0; r < static_cast<int>(props.size()); ++r) {
        const auto& p = props[static_cast<size_t>(r)];
        auto* name = new QTableWidgetItem(QString::fromStdString(p.Name));
        // Enabled but not editable, because Apply looks the property up by this text.
        name->setFlags(Qt::ItemIsEnabled);
        grid_->setItem(r, cName, name);
        grid_->setItem(r, cText, new QTableWidgetItem(QString::fromStdString(p.DisplayText)));
        auto* width = new QTableWidgetItem;
        // Stored as an int, so the cell gets a number editor and Apply reads a number back. A
        // width of 0 is shown as 1.
        width->setData(Qt::EditRole, std::max(1, p.Width));
        grid_->setItem(r, cWidth, width);
        auto* visible = new QTableWidgetItem;
        visible->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        visible->setCheckState(p.Visible ? Qt::Checked : Qt::Unchecked);
        grid_->setItem(r, cVisible, visible);
        auto* align = new QComboBox;
        align->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
        // The index is the Alignment value itself: 0 is 左, 1 is 中, 2 is 右. A value outside the
        // range moves to the nearest end, so 5 shows as 右.
        align->setCurrentIndex(std::clamp(p.Alignment, 0, 2));
        grid_->setCellWidget(r, cAlign, align);
    }
    if (grid_->rowCount()) grid_->setCurrentCell(0, cText);
    updating_ = false;
}

// The given row has no special treatment: it changes when LinkedColumns lists its own name.
// OnGetColumnReadOnly is asked in the click handler, not here, so a direct call changes system
// columns as well.
void TqxGridCustomizePanel::SetRowVisible(int row, bool visible) {
    updating_ = true;
    const auto linked = TqxGridColumnController::LinkedColumns(grid_->item(row, cName)->text().toStdString());
    for (int r = 0; r < grid_->rowCount(); ++r)
        for (const auto& n : linked)
            if (grid_->item(r, cName)->text().compare(QString::fromStdString(n), Qt::CaseInsensitive) == 0)
                grid_->item(r, cVisible)->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    updating_ = false;
}

void TqxGridCustomizePanel::SwapRows(int a, int b) {
    updating_ = true;
    for (int c = 0; c < cAlign; ++c) {
        // takeItem hands ownership over. Both items must be out before either is put back, since
        // setItem deletes the item it replaces.
        QTableWidgetItem* x = grid_->takeItem(a, c);
        QTableWidgetItem* y = grid_->takeItem(b, c);
        grid_->setItem(a, c, y);
        grid_->setItem(b, c, x);
    }
    // The table owns its cell widgets, so the combo boxes stay where they are and exchange their
    // indexes instead.
    auto* ca = qobject_cast<QComboBox*>(grid_->cellWidget(a, cAlign));
    auto* cb = qobject_cast<QComboBox*>(grid_->cellWidget(b, cAlign));
    const int ia = ca->currentIndex();
    ca->setCurrentIndex(cb->currentIndex());
    cb->setCurrentIndex(ia);
    updating_ = false;
}

void TqxGridCustomizePanel::MoveUp() {
    const int r = grid_->currentRow();
    // Covers the top row and also -1, the answer when no cell is current.
    if (r <= 0) return;
    SwapRows(r, r - 1);
    // The current cell follows the moved row, so pressing the button again moves the same column
    // further.
    grid_->setCurrentCell(r - 1, grid_->currentColumn());
    grid_->setFocus();
}

void TqxGridCustomizePanel::MoveDown() {
    const int r = grid_->currentRow();
    // With 5 rows the last is r = 4, and 4 + 1 reaches the count, so it stays.
    if (r < 0 || r + 1 >= grid_->rowCount()) return;
    SwapRows(r, r + 1);
    grid_->setCurrentCell(r + 1, grid_->currentColumn());
    grid_->setFocus();
}

void TqxGridCustomizePanel::Apply() {
    const int current = grid_->currentRow();
    for (int r = 0; r < grid_->rowCount(); ++r) {
        TqxColumnProperty* p = controller_.GetProperty(grid_->item(r, cName)->text().toStdString());
        // A row whose column the controller does not know is skipped here and in the second pass.
        if (!p) continue;
        controller_.SetWidth(*p, std::max(1, grid_->item(r, cWidth)->data(Qt::EditRole).toInt()));
        const bool visible = grid_->item(r, cVisible)->checkState() == Qt::Checked;
        // SetVisible is called on a real change, whereas OnChangeVisible is told about unchanged
        // columns too.
        if (p->Visible != visible) controller_.SetVisible(p->Name, visible);
        if (OnChangeVisible) OnChangeVisible(visible, *p);
        controller_.SetDisplayText(*p, grid_->item(r, cText)->text().toStdString());
        controller_.SetAlignment(*p, qobject_cast<QComboBox*>(grid_->cellWidget(r, cAlign))->currentIndex());
    }
    // Positions follow in a pass of their own once the other settings are written. A skipped row
    // still uses up its number: if the middle one of three is unknown, the others get 0 and 2.
    for (int r = 0; r < grid_->rowCount(); ++r)
        if (TqxColumnProperty* p = controller_.GetProperty(grid_->item(r, cName)->text().toStdString()))
            controller_.SetPosition(*p, r);
    // One save after both passes, so the stored layout has the new settings together with the new
    // order.
    controller_.SaveConfig();
    if (current >= 0) grid_->setCurrentCell(current, cText);
}

// ---- one grid

TfmGridCustomize::TfmGridCustomize(TqxGridColumnController& controller, QWidget* parent)
    : TqxDialogActionForm(nullptr, parent),
      panel_(new TqxGridCustomizePanel(controller, Body())),
      OnGetColumnReadOnly(panel_->OnGetColumnReadOnly),
      OnChangeVisible(panel_->OnChangeVisible) {
    // The dialog's two hook members are references to the panel's, so a hook set on the dialog is
    // the one the panel calls.
    setWindowTitle(QStringLiteral("列配置"));
    auto* apply = new QPushButton(QStringLiteral("应 用[&A]"), Body());
    apply->setObjectName("btnApply");
    // Apply stands under the panel's up and down buttons.
    if (auto* side = panel_->findChild<QVBoxLayout*>("lySide")) side->addWidget(apply);
    auto* l = new QVBoxLayout(Body());
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(panel_);
    connect(apply, &QPushButton::clicked, this, &TfmGridCustomize::Apply);
    connect(OkButton(), &QPushButton::clicked, this, &TfmGridCustomize::Apply);
    SetSaveCommand(OkButton());
}

// ---- two grids

TfmDoubleGridCustomize::TfmDoubleGridCustomize(TqxGridColumnController& upper, TqxGridColumnController& lower,
                                               QWidget* parent)
    : TqxDialog(parent) {
    setWindowTitle(QStringLiteral("列配置"));
    setObjectName("fmDoubleGridCustomize");
    resize(654, 620);
    auto* main = new QVBoxLayout(this);
    auto box = [&](const char* name, const char* caption, TqxGridColumnController& c) {
        auto* group = new QGroupBox(QString::fromUtf8(caption), this);
        group->setObjectName(name);
        auto* panel = new TqxGridCustomizePanel(c, group);
        (new QVBoxLayout(group))->addWidget(panel);
        main->addWidget(group, 1);
        return panel;
    };
    // The boxes join the main layout in call order, which puts the upper grid on top; equal
    // stretch shares the height between them.
    upper_ = box("gbUpper", "上表格", upper);
    lower_ = box("gbLower", "下表格", lower);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(name);
        // Push buttons in a QDialog are auto-default otherwise, and Enter pressed while editing a
        // cell could trigger one.
        b->setAutoDefault(false);
        bottom->addWidget(b);
        return b;
    };
    QPushButton* ok = button("btnOk", "确 定[&Y]");
    QPushButton* apply = button("btnApply", "应 用[&A]");
    QPushButton* exit = button("btnExit", "退 出[&X]");
    main->addLayout(bottom);
    // The rows are written before the dialog closes, so a caller that sees Accepted finds the
    // controllers up to date.
    connect(ok, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(apply, &QPushButton::clicked, this, &TfmDoubleGridCustomize::Apply);
    // Leaves without writing the rows, but does not undo what 应用 has already saved.
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    SetSaveCommand(ok);
}

void TfmDoubleGridCustomize::Apply() {
    // The upper layout is written and saved first, so it stays in force if the lower one throws.
    upper_->Apply();
    lower_->Apply();
}

}  // namespace qx
