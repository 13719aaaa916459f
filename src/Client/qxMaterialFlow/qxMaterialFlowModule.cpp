// The logistics module "qxMaterialFlow.Library": the companies, the collection
// and payment bills and the four logistics queries; the companies' editor is
// registered at load.
#include "fuMaterialFlowBill.h"
#include "qxMaterialFlowCompany.h"
#include "qxPluginLibrary.h"

using namespace qx;

namespace {

template <int64_t Id, const char* Name>
class TqxMaterialFlowQueryAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginAction(Id, Name, ActionClassOf<TqxMaterialFlowQueryAction>(), {}, atFinanceReport);
    }
};

constexpr char kAccountQuery[] = "物流公司应收应付查询";
constexpr char kCheckAccount[] = "物流公司往来对账";
constexpr char kBillPayment[] = "物流单据结算查询";
constexpr char kBillPaymentDetail[] = "物流单据结算明细查询";
using TqxMaterialFlowAccountQueryAction = TqxMaterialFlowQueryAction<0x4FB006DE00D3D028, kAccountQuery>;
using TqxCheckMaterialFlowAccountByBillQueryAction = TqxMaterialFlowQueryAction<0x514DAC1400D3D028, kCheckAccount>;
using TqxMaterialFlowBillPaymentQueryAction = TqxMaterialFlowQueryAction<0x7339397500D3D028, kBillPayment>;
using TqxMaterialFlowBillPaymentDetailQueryAction =
    TqxMaterialFlowQueryAction<0x4197B6E100D3D028, kBillPaymentDetail>;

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
