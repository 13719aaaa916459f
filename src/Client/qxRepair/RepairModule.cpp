// The repair plug-in: the controller "qxRepair.Library" (repair module type),
// its twelve actions in their order of registration, and the fault editor
// registered at load.
#include "RepairBills.h"
#include "RepairFaults.h"
#include "RepairManage.h"
#include "RepairReports.h"
#include "RepairStoreBills.h"
#include "qxPluginLibrary.h"

using namespace qx;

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
