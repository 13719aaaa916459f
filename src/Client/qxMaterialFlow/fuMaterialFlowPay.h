// The logistics payment bill (物流代付款单): the shared window and handler of its kind.
// UI thread only.
#pragma once
#include "fuMaterialFlowBillForm.h"
#include "qxMaterialFlowBillAction.h"

namespace qx {

class TqxMaterialFlowPayAction : public TqxMaterialFlowBillAction {
public:
    const TqxMaterialFlowBillKind& Kind() const override { return kMaterialFlowPayKind; }
    static void RegisterSelf();
};

class TfmMaterialFlowPay : public TfmMaterialFlowBill {
public:
    explicit TfmMaterialFlowPay(TqxActionHandler* owner) : TfmMaterialFlowBill(owner, kMaterialFlowPayKind) {}
};

}  // namespace qx
