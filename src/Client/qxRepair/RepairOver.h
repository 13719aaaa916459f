// The repair pick-up bill (维修取件单, TfmRepairOver): settles the fees against
// the amount received and takes back or sells the lent replacement goods; a
// second level lists the parts used. Its handler and validator. UI thread only.
#pragma once
#include "RepairBillForm.h"
#include "qxBillValidator.h"

class QGroupBox;
class QTabWidget;

namespace qx {

namespace ui {
class DBGridView;
}

class TfmRepairOver : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmRepairOver(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void DoDetailFieldChanged(data::DataTable& t, const std::string& field) override;
    bool ColumnFocusable(int row, const TqxRepairColumn& c) override;
    void AfterFillBillData() override;
    // The parts used in the repair (GetMaterialsData of the intake line).
    void LoadMaterials();
    // Amount due and what the receipt leaves, into the header.
    void RecalcDue();

    // 维修费用和折扣: the repair way, the parts and the labour.
    QGroupBox* gbFee = nullptr;
    QTabWidget* pcLevels = nullptr;
    ui::DBGridView* cvBillDetail1 = nullptr;
    data::DataTable cdsMaterials{"P_GETMATERIALS"};
};

class TqxRepairOverAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    bool NewBill() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    void BeforeSave() override;
    void RegisterPluginPrintDataObjects() override;
    void PreparePluginPrintData() override;
    // One replacement goods at a time.
    void DoBeforeGoodsSelect(QObject* ASender) override;
};

class TqxRepairOverBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

}  // namespace qx
