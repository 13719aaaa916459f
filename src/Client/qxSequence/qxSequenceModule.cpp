// The serial-number module "qxSequence.Library": the serial change bill, the
// serial track query and the serial stock report.
#include "fuSequenceQueries.h"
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

}  // namespace

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtSequence;
    d.Actions = {ActionClassOf<TqxSequenceChangeAction>(), ActionClassOf<TqxSequenceTrackQueryAction>(),
                 ActionClassOf<TqxSequenceStockReportAction>()};
    return d;
}
