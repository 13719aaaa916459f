// The logistics module "qxMaterialFlow.Library": the companies, the collection
// and payment bills and the four logistics queries; the companies' editor is
// registered at load.
#include "fuMaterialFlowBill.h"
#include "fuMaterialFlowQueries.h"
#include "qxMaterialFlowCompany.h"
#include "qxPluginLibrary.h"

using namespace qx;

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
