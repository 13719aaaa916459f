// The print history of one bill: when, who, from where, on which printer, and
// the bill's code, status and operator.
#pragma once
#include "qxDataTable.h"
#include "qxFormActions.h"

namespace qx {

namespace ui {
class DBGridView;
}

class TfmPrintHistory : public TqxDialogActionForm {
    Q_OBJECT
public:
    explicit TfmPrintHistory(TqxActionHandler* owner = nullptr, QWidget* parent = nullptr);
    void LoadPrintHistory(int64_t ABillId);
    data::DataTable& PrintHistory() { return cdsPrintHistory_; }
    ui::DBGridView* Grid() const { return grid_; }

private:
    data::DataTable cdsPrintHistory_{"PrintHistory"};
    ui::DBGridView* grid_;
};

}  // namespace qx
