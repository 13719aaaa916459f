// The commission module qxPushMoney: its controller "qxPushMoney.Library"
// (module type 7) makes the empty data module at creation, registers the plan
// list, the commission report and its detail, and the plan editor for
// commission plans at load.
#include <QObject>

#include "fuPushMoneyPlan.h"
#include "fuPushMoneyReport.h"
#include "qxPluginLibrary.h"
#include "qxPushMoneyPlanEditor.h"

using namespace qx;

namespace qx {

// The module's data module: no components of its own.
class TdmPushMoney : public QObject {
public:
    TdmPushMoney() { setObjectName("dmPushMoney"); }
};

TdmPushMoney* PushMoneyDataModule = nullptr;

}  // namespace qx

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtPushMoney;
    d.Actions = {ActionClassOf<TqxPushMoneyPlanAction>(), ActionClassOf<TqxPushMoneyReportAction>(),
                 ActionClassOf<TqxPushMoneyDetailQueryAction>()};
    d.Editors = {{bitPushMoneyPlan, EditorClassOf<TqxPushMoneyPlanEditor>()}};
    d.OnCreate = [] {
        static TdmPushMoney module;
        PushMoneyDataModule = &module;
    };
    return d;
}
