// The serial-number module "qxSequence.Library": the serial change bill, the
// serial track query and the serial stock report.
#include "qxFormActions.h"
#include "qxPluginLibrary.h"
#include "qxSequenceChangeAction.h"

using namespace qx;

namespace {

class TqxSequenceTrackQueryAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginAction(0x5E26BC3000D3BFFC, "序列号跟踪查询", ActionClassOf<TqxSequenceTrackQueryAction>(), {},
                             atStockReport);
    }
};

class TqxSequenceStockReportAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginAction(0x71B7C547020E5078, "序列号库存查询", ActionClassOf<TqxSequenceStockReportAction>(), {},
                             atStockReport);
    }
};

}  // namespace

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtSequence;
    d.Actions = {ActionClassOf<TqxSequenceChangeAction>(), ActionClassOf<TqxSequenceTrackQueryAction>(),
                 ActionClassOf<TqxSequenceStockReportAction>()};
    return d;
}
