// The serial-number module "qxSequence.Library": the serial change bill, the
// serial track query and the serial stock report.
#include "fuSequenceQueries.h"
#include "qxFormActions.h"
#include "qxPluginLibrary.h"
#include "qxSequenceChangeAction.h"

using namespace qx;

TqxPluginDescription qxPluginDescribe() {
    TqxPluginDescription d;
    d.ModuleType = mtSequence;
    d.Actions = {ActionClassOf<TqxSequenceChangeAction>(), ActionClassOf<TqxSequenceTrackQueryAction>(),
                 ActionClassOf<TqxSequenceStockReportAction>()};
    return d;
}
