/*
 * Registers the goods action and then those of the other kinds in one RegisterActions call, after
 * the base controller has done its own registration.
 */
#include "qxBaseInfoModule.h"

#include "qxBaseInfoGoods.h"
#include "qxBaseInfoLists.h"
#include "qxBuildVersion.h"

QX_EXPORT_MODULE_CONTROLLER(qx::TqxBaseInfoModule)

namespace qx {

void TqxBaseInfoModule::RegisterModuleActions() {
    TqxClientModuleController::RegisterModuleActions();
    std::vector<TqxActionClassRef> actions{ActionClassOf<TqxGoodsAction>()};
    for (TqxActionClassRef a : ListKindActions()) actions.push_back(a);
    RegisterActions(actions);
}

}  // namespace qx
