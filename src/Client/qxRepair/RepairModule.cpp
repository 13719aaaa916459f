// The repair plug-in: the controller "qxRepair.Library" (repair module type),
// its twelve actions in their order of registration, and the fault editor
// registered at load.
#include "RepairBills.h"
#include "RepairFaults.h"
#include "RepairManage.h"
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

// Queries of the repair module.
template <int64_t Id, const char* Name>
class TqxRepairReportAction : public TqxFormAction {
public:
    static void RegisterSelf() { RegisterPluginAction(Id, Name, ActionClassOf<TqxRepairReportAction>(), {}, atRepair); }
};

constexpr char kRepairConvert[] = "维修品转库单", kRepairConvertCode[] = "RepairConvert";
constexpr char kRepairLoss[] = "维修品报损单", kRepairLossCode[] = "RepairLoss";
constexpr char kRepairOverflow[] = "维修品报溢单", kRepairOverflowCode[] = "RepairOverflow";
constexpr char kRepairStock[] = "维修品库存查询", kRepairUncomplete[] = "维修时限报警", kRepairHistory[] = "维修记录查询";

using TqxRepairConvertAction = TqxRepairBillAction<0x477A0CBC01705078, kRepairConvert, kRepairConvertCode>;
using TqxRepairLossAction = TqxRepairBillAction<0x5C854004017A5078, kRepairLoss, kRepairLossCode>;
using TqxRepairOverflowAction = TqxRepairBillAction<0x5C5F96C0017A5078, kRepairOverflow, kRepairOverflowCode>;
using TqxRepairStockReportAction = TqxRepairReportAction<0x329AB028016C5078, kRepairStock>;
using TqxRepairUncompleteReportAction = TqxRepairReportAction<0x76DDC0E900915078, kRepairUncomplete>;
using TqxRepairHistoryReportAction = TqxRepairReportAction<0x513831EB01785078, kRepairHistory>;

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
