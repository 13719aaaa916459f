// The repair intake bill (维修接件单, TfmRepairIn): one line per item handed in,
// with its fault (through the fault selector), warranty, advance and repair
// man; its handler, data object and validator. UI thread only.
#pragma once
#include "RepairBillForm.h"
#include "qxBillDataObject.h"
#include "qxBillValidator.h"

namespace qx {

class TfmRepairIn : public TfmRepairBillForm {
    Q_OBJECT
public:
    explicit TfmRepairIn(TqxActionHandler* owner);
    QWidget* GetFocusControl() override;
    void SetActionObject(TqxActionHandler* handler) override;
    void DoDetailFieldChanged(data::DataTable& t, const std::string& field) override;
    bool ColumnFocusable(int row, const TqxRepairColumn& c) override;
    void UpdateDetailInfo() override;
    void UpdateActions() override;
    // The fault selector on the current row.
    void SelectFault();
    void ReloadHistory() { LoadRepairHistory(0, ""); }
};

class TqxRepairInAction : public TqxBillActionHandler {
public:
    static void RegisterSelf();
    void InitConfig() override;
    void InitClasses() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
};

class TqxRepairInBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailAfterInsert(data::DataTable& t) override;
    void DoDetailBeforePost(data::DataTable& t) override;
};

class TqxRepairInBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

}  // namespace qx
