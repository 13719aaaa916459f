// The serial-number module "qxSequence.Library": the serial change bill, the
// serial track query and the serial stock report.
#include "qxFormActions.h"
#include "qxPluginLibrary.h"

using namespace qx;

namespace {

class TqxSequenceChangeAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        RegisterPluginBillAction(0x06BECC4E00D3BFFC, "序列号调整单", ActionClassOf<TqxSequenceChangeAction>(), {},
                                 atStockBill, "SequenceChange", 1);
    }
};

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
