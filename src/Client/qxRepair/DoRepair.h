// The repair bill (维修单, TfmDoRepair) of one repair task: the repair man,
// the way of repair, the fees and the parts taken out of stock; its handler,
// data object, validator and poster. UI thread only.
#pragma once
#include "RepairBillForm.h"
#include "qxBillDataObject.h"
#include "qxBillPoster.h"
#include "qxBillValidator.h"

namespace qx {

class TfmDoRepair : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmDoRepair(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void UpdateActions() override;
    void AfterFillBillData() override;
    // The repair type chosen: "送修" empties the lines after asking.
    void RepairTypeChosen(int type);
};

class TqxDoRepairAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    bool NewBill() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    void SetDataSetStatus() override;
    void BeforeSave() override;
    void RegisterPluginPrintDataObjects() override;
    void PreparePluginPrintData() override;
};

class TqxDoRepairBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailBeforePost(data::DataTable& t) override;
};

class TqxDoRepairBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

class TqxDoRepairBillPoster : public TqxBillPoster {
public:
    using TqxBillPoster::TqxBillPoster;
    void CheckBillStatus() override;
};

}  // namespace qx
