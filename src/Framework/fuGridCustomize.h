// The column dialog ("列配置") of one grid: caption, width, shown, alignment and
// order of each column; linked columns are shown and hidden together. Apply and
// OK write the rows to the column controller and save the layout. UI thread only.
#pragma once
#include <functional>

#include "qxFormActions.h"

class QTableWidget;

namespace qx {

class TqxColumnProperty;
class TqxGridColumnController;

class TfmGridCustomize : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmGridCustomize(TqxGridColumnController& controller, QWidget* parent = nullptr);
    QTableWidget* Grid() const { return grid_; }
    // Asked before a column's visibility changes: true keeps it as it is.
    std::function<bool(const std::string& name)> OnGetColumnReadOnly;
    // Told, as Apply writes each column, the visibility it was given.
    std::function<void(bool visible, const TqxColumnProperty& column)> OnChangeVisible;
    void MoveUp();
    void MoveDown();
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

}  // namespace qx
