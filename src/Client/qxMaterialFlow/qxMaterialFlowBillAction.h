// The logistics bill's handler, shared by the collection and the payment bill:
// the settlement rows load, save, post and reverse with the bill. UI thread only.
#pragma once
#include "fuBillAction.h"
#include "fuMaterialFlowBillForm.h"
#include "qxDataTable.h"

namespace qx {

class TqxMaterialFlowBillAction : public TqxBillActionHandler {
public:
    virtual const TqxMaterialFlowBillKind& Kind() const = 0;
    void InitConfig() override;
    void InitControlsEditingStyle() override;
    // The settled bills print as "结算明细".
    void RegisterPluginPrintDataObjects() override;
    void InitClasses() override;
    void SetDataSetStatus() override;
    void BeforeSave() override;
    // The bill's tables or settlement changes not yet on the server.
    bool Modified() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    bool NewBill() override;
    void SaveBill() override;
    void PostBill() override;
    void AfterPostBill() override;
    void RedWordBill() override;
    void DiscardBill() override;
    TfmMaterialFlowBill* Form() const;

    // The settlement rows with money, as the print-out gets them.
    data::DataTable PrintSettlement{"MaterialFlowBillAssign"};
};

}  // namespace qx
