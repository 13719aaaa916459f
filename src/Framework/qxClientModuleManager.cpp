/*
 * Links the client's host to its loaded modules. The host finds the system and bill modules by
 * asking each module's controller for the interface and then sends its service, style and image
 * requests to the system module. In the other direction a module receives the host through
 * SetHost, which stores the bar manager and page control before it registers the module's actions.
 * The host's BarManager and PageControl must therefore be set before a module is handed to it.
 */
#include "qxClientModuleManager.h"

#include "qxActions.h"
#include "qxBillIntf.h"
#include "qxRemoteService.h"

namespace qx {

TqxClientModuleManager::TqxClientModuleManager() = default;
TqxClientModuleManager::~TqxClientModuleManager() = default;

IqxClientSystem& TqxClientModuleManager::GetSystemIntf() {
    // Only a hit is cached. A call made before the system module is loaded throws, and a later
    // call searches the list again.
    if (!system_)
        for (auto& m : Modules())
            if (auto* s = dynamic_cast<IqxClientSystem*>(m->controller)) {
                system_ = s;
                break;
            }
    if (!system_) throw Exception("系统模块没有载入，系统不能运行！");
    return *system_;
}

IqxBillSupport& TqxClientModuleManager::GetBillSupportIntf() {
    if (!bill_)
        for (auto& m : Modules())
            if (auto* s = dynamic_cast<IqxBillSupport*>(m->controller)) {
                bill_ = s;
                break;
            }
    if (!bill_) throw Exception("单据模块没有载入，系统不能运行！");
    return *bill_;
}

std::shared_ptr<remoting::RemoteService> TqxClientModuleManager::GetROService(const std::string& name) {
    // Once the callback is set its answer is final: a null result does not fall through to the
    // system module.
    if (OnGetROService) return OnGetROService(name);
    return GetSystemIntf().GetROService(name);
}

void TqxClientModuleManager::RefreshUIStyle() {
    for (auto* d : ActionRepository().GetFullActionList())
        if (auto* h = d->ActionHandler()) h->RefreshUIStyle();
}

void TqxClientModuleManager::ChangeUIStyle(int32_t kind) {
    for (auto* d : ActionRepository().GetFullActionList())
        if (auto* h = d->ActionHandler()) h->ChangeStyle(kind);
}

ui::EditStyle* TqxClientModuleManager::GetEditStyle(const std::string& n) { return GetSystemIntf().GetEditStyle(n); }
ui::ColorStyle* TqxClientModuleManager::GetColorStyle(const std::string& n) { return GetSystemIntf().GetColorStyle(n); }
ui::ImageList* TqxClientModuleManager::GetSmallImageList() { return GetSystemIntf().GetSmallImageList(); }
ui::ImageList* TqxClientModuleManager::GetLargeImageList() { return GetSystemIntf().GetLargeImageList(); }

void TqxClientModuleController::SetHost(plugins::ModuleHost* host) {
    plugins::ModuleController::SetHost(host);
    // A null host ends here, so nothing is registered and bars_ and pages_ keep their earlier
    // values. A host of another type skips the checks below but still gets the actions registered.
    if (!host) return;
    if (auto* h = dynamic_cast<TqxClientModuleManager*>(host)) {
        if (!h->BarManager) throw Exception("ModuleManager没有指定BarManager!");
        if (!h->PageControl) throw Exception("ModuleManager没有指定PageControl!");
        bars_ = h->BarManager;
        pages_ = h->PageControl;
    }
    RegisterModuleActions();
}

void TqxClientModuleController::BeforeRegisterActions() {
    ActionRepository().SetCurrentModule(ModuleName());
}

void TqxClientModuleController::RegisterActions(const std::vector<const TqxActionClass*>& classes) {
    for (auto* cls : classes) {
        // RegisterSelf has to run first, because the descriptor that takes the module type is
        // looked up right after it.
        if (cls->RegisterSelf) cls->RegisterSelf();
        if (auto* d = ActionRepository().GetActionProperties(cls)) d->ModuleType = GetModuleType();
    }
}

void TqxClientModuleController::UnRegisterActions(const std::vector<const TqxActionClass*>& classes) {
    for (auto* cls : classes) ActionRepository().UnRegisterAction(cls);
}

void TqxClientModuleController::UnRegisterActions(const std::vector<std::string>& captions) {
    for (auto& c : captions) ActionRepository().UnRegisterAction(c);
}

IqxClientHost* TqxClientModuleController::GetAppHost() const { return dynamic_cast<IqxClientHost*>(Host()); }
TqxClientModuleManager* TqxClientModuleController::ClientHost() const {
    return dynamic_cast<TqxClientModuleManager*>(Host());
}

const std::shared_ptr<remoting::RemoteChannel>& TqxClientModuleController::Channel() const {
    // The method returns a reference, so the case without a client host needs an empty pointer
    // that outlives the call.
    static const std::shared_ptr<remoting::RemoteChannel> none;
    auto* h = ClientHost();
    return h ? h->Channel() : none;
}

}  // namespace qx
