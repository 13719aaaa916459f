// The base-information module "qxBaseInfo.Library": the lists of the menus
// (goods, partners, storehouses, employees, departments, factories) on the
// shared list window and edit dialog, each a configuration of them
// (qxBaseInfoLists.h, qxBaseInfoGoods.h). Loaded at run time; registers its
// actions and editors once. UI thread only.
#pragma once
#include <string>

#include "qxClientModuleManager.h"

namespace qx {

class TqxBaseInfoModule : public TqxClientModuleController {
public:
    std::string ModuleName() const override { return "qxBaseInfo.Library"; }
    TqxModuleType GetModuleType() const override { return mtBaseInfo; }
    void RegisterModuleActions() override;
};

}  // namespace qx
