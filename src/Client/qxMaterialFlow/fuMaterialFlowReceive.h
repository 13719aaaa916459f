// The logistics collection bill (物流代收款单): the shared window and handler of its kind.
// UI thread only.
#pragma once
#include "fuMaterialFlowBillForm.h"
#include "qxMaterialFlowBillAction.h"

namespace qx {

class TqxMaterialFlowReceiveAction : public TqxMaterialFlowBillAction {
public:
    const TqxMaterialFlowBillKind& Kind() const override { return kMaterialFlowReceiveKind; }
    static void RegisterSelf();
};

class TfmMaterialFlowReceive : public TfmMaterialFlowBill {
public:
    explicit TfmMaterialFlowReceive(TqxActionHandler* owner) : TfmMaterialFlowBill(owner, kMaterialFlowReceiveKind) {}
};

}  // namespace qx
