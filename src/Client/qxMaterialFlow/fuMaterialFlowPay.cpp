/*
 * Registers the payment bill's handler and window with the plugin library as a finance bill under
 * one fixed id.
 */
#include "fuMaterialFlowPay.h"

#include "qxPluginLibrary.h"

namespace qx {

void TqxMaterialFlowPayAction::RegisterSelf() {
    RegisterPluginBillAction(0x580F48B200D3D028, "物流代付款单", ActionClassOf<TqxMaterialFlowPayAction>(),
                             PluginFormClass<TfmMaterialFlowPay>(), atFinanceBill, "MaterialFlowPay", 0);
}

}  // namespace qx
