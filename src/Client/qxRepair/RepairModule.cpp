// The repair plug-in: the controller "qxRepair.Library" (repair module type),
// its twelve actions in their order of registration, and the fault editor
// registered at load.
#include "RepairFaults.h"
#include "RepairManage.h"
#include "RepairReports.h"
#include "RepairStoreBills.h"
#include "qxPluginLibrary.h"

using namespace qx;

namespace {

// Bill functions of the repair desk: registered with their bill type codes.
template <int64_t Id, const char* Name, const char* Code>
class TqxRepairBillAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginBillAction(Id, Name, ActionClassOf<TqxRepairBillAction>(), {}, atRepair, Code, 1);
    }
};

constexpr char kRepairIn[] = "维修接件单", kRepairInCode[] = "RepairIn";
constexpr char kDoRepair[] = "维修单", kDoRepairCode[] = "DoRepair";
constexpr char kRepairOver[] = "维修取件单", kRepairOverCode[] = "RepairOver";

using TqxRepairInAction = TqxRepairBillAction<0x6FA169E6016D5078, kRepairIn, kRepairInCode>;
using TqxDoRepairAction = TqxRepairBillAction<0x1E3E455E016A5078, kDoRepair, kDoRepairCode>;
using TqxRepairOverAction = TqxRepairBillAction<0x490BEC5101705078, kRepairOver, kRepairOverCode>;

}  // namespace

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtRepair;
    d.Actions = {ActionClassOf<TqxRepairManageAction>(),      ActionClassOf<TqxRepairInAction>(),
                 ActionClassOf<TqxDoRepairAction>(),          ActionClassOf<TqxRepairOverAction>(),
                 ActionClassOf<TqxRepairConvertAction>(),     ActionClassOf<TqxRepairStockReportAction>(),
                 ActionClassOf<TqxRepairLossAction>(),        ActionClassOf<TqxRepairOverflowAction>(),
                 ActionClassOf<TqxRepairFaultClassAction>(),  ActionClassOf<TqxRepairFaultAction>(),
                 ActionClassOf<TqxRepairUncompleteReportAction>(), ActionClassOf<TqxRepairHistoryReportAction>()};
    d.Editors = {{bitRepairFault, EditorClassOf<TqxRepairFaultEditor>()}};
    return d;
}
