// The column dialogs ("列配置"): caption, width, shown, alignment and order of
// each column of a grid; linked columns are shown and hidden together. Apply
// and OK write the rows to the column controller and save the layout.
// TfmGridCustomize lays out one grid; TfmDoubleGridCustomize the two grids of a
// window that shows two (上表格 and 下表格), each in a box of its own. UI thread only.
#pragma once
#include <QDialog>

#include "qxDialog.h"
#include <functional>

#include "qxFormActions.h"

class QPushButton;
class QTableWidget;

namespace qx {

class TqxColumnProperty;
class TqxGridColumnController;

// The rows of one grid's columns with their up and down buttons.
class TqxGridCustomizePanel : public QWidget {
    Q_OBJECT
public:
    TqxGridCustomizePanel(TqxGridColumnController& controller, QWidget* parent);
    QTableWidget* Grid() const { return grid_; }
    // Asked before a column's visibility changes: true keeps it as it is.
    std::function<bool(const std::string& name)> OnGetColumnReadOnly;
    // Told, as Apply writes each column, the visibility it was given.
    std::function<void(bool visible, const TqxColumnProperty& column)> OnChangeVisible;
    void MoveUp();
    void MoveDown();
    // The rows into the controller's columns, saved.
    void Apply();
    // Shows or hides a row (and its linked rows) as the check box does.
    void SetRowVisible(int row, bool visible);

private:
    void Fill();
    void SwapRows(int a, int b);
    TqxGridColumnController& controller_;
    QTableWidget* grid_;
    bool updating_ = false;
};

class TfmGridCustomize : public TqxDialogActionForm {
    Q_OBJECT
    TqxGridCustomizePanel* panel_;  // made first: the members below refer to it

public:
    explicit TfmGridCustomize(TqxGridColumnController& controller, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return panel_->Grid(); }
    std::function<bool(const std::string& name)>& OnGetColumnReadOnly;
    std::function<void(bool visible, const TqxColumnProperty& column)>& OnChangeVisible;
    void MoveUp() { panel_->MoveUp(); }
    void MoveDown() { panel_->MoveDown(); }
    void Apply() { panel_->Apply(); }
    void SetRowVisible(int row, bool visible) { panel_->SetRowVisible(row, visible); }
};

// Both grids of a window: the upper grid's columns (first controller) in
// "上表格", the lower grid's in "下表格"; 确定, 应用 and 退出 below. Neither asks
// which columns are the system's nor tells the visibility it gave.
class TfmDoubleGridCustomize : public TqxDialog {
    Q_OBJECT
public:
    TfmDoubleGridCustomize(TqxGridColumnController& upper, TqxGridColumnController& lower, QWidget* parent = nullptr);
    TqxGridCustomizePanel* Upper() const { return upper_; }
    TqxGridCustomizePanel* Lower() const { return lower_; }
    // Both grids' rows into their controllers, each layout saved.
    void Apply();

private:
    TqxGridCustomizePanel *upper_, *lower_;
};

}  // namespace qx
