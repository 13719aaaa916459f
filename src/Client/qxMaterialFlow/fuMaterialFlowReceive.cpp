/*
 * Registers the collection bill's handler and window with the plugin library as a finance bill
 * under its own id.
 */
#include "fuMaterialFlowReceive.h"

#include "qxPluginLibrary.h"

namespace qx {

void TqxMaterialFlowReceiveAction::RegisterSelf() {
    RegisterPluginBillAction(0x2FD2B2D300D3D028, "物流代收款单", ActionClassOf<TqxMaterialFlowReceiveAction>(),
                             PluginFormClass<TfmMaterialFlowReceive>(), atFinanceBill, "MaterialFlowReceive", 0);
}

}  // namespace qx
