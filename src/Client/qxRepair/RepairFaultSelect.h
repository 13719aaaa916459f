// The fault selector of the intake bill (TfmRepairFaultSelect): the fault
// classes, the faults of a class or of a keyword; OK fills the intake line's
// fault fields. UI thread only.
#pragma once
#include <QDialog>

#include <string>

#include "qxDialog.h"
#include "qxDataTable.h"

class QLineEdit;

namespace qx {

namespace ui {
class DBGridView;
class DBTreeList;
}

// The fault selector: classes, faults of a class or of a keyword, OK fills the target row.
class TfmRepairFaultSelect : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmRepairFaultSelect(data::DataTable* target, QWidget* parent = nullptr);
    void LoadClasses();
    void ClassClicked(int64_t classId);
    void Search(const std::string& keyword);
    // Fills the target row from the current fault; false when nothing was taken.
    bool TakeFault();

    // The classes under "所有类别" (key -1).
    ui::DBTreeList* tvClass;
    QLineEdit* edKeyword;
    ui::DBGridView* gdFault;
    data::DataTable cdsClass{"RepairFaultCLASS"}, cdsFault{"repairfault"};
    data::DataTable* TargetTable;

protected:
    // Enter in the keyword searches, and only searches (OK is not pressed with it).
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace qx
