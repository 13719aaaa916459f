// The logistics module "qxMaterialFlow.Library": the companies, the collection
// and payment bills and the four logistics queries; the companies' editor is
// registered at load.
#include "fuMaterialFlowQueries.h"
#include "qxMaterialFlowCompany.h"
#include "qxPluginLibrary.h"

using namespace qx;

namespace {

class TqxMaterialFlowReceiveAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginBillAction(0x2FD2B2D300D3D028, "物流代收款单", ActionClassOf<TqxMaterialFlowReceiveAction>(), {},
                                 atFinanceBill, "MaterialFlowReceive", 0);
    }
};

class TqxMaterialFlowPayAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginBillAction(0x580F48B200D3D028, "物流代付款单", ActionClassOf<TqxMaterialFlowPayAction>(), {},
                                 atFinanceBill, "MaterialFlowPay", 0);
    }
};

}  // namespace

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtMaterialFlow;
    d.Actions = {ActionClassOf<TqxMaterialFlowCompanyAction>(),
                 ActionClassOf<TqxMaterialFlowReceiveAction>(),
                 ActionClassOf<TqxMaterialFlowPayAction>(),
                 ActionClassOf<TqxMaterialFlowAccountQueryAction>(),
                 ActionClassOf<TqxCheckMaterialFlowAccountByBillQueryAction>(),
                 ActionClassOf<TqxMaterialFlowBillPaymentQueryAction>(),
                 ActionClassOf<TqxMaterialFlowBillPaymentDetailQueryAction>()};
    d.Editors = {{bitMaterialFlowCompany, EditorClassOf<TqxMaterialFlowCompanyEditor>()}};
    return d;
}
