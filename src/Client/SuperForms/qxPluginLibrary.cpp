/*
 * Turns a plug-in's description into a controller at load time and registers its actions later.
 * CreateAtLoad registers the editors at once, while the action classes wait in the controller
 * until RegisterModuleActions runs. The two free functions add single actions to the shared action
 * repository.
 */
#include "qxPluginLibrary.h"

#include "qxClientLog.h"

namespace qx {

TqxPluginController::TqxPluginController(std::string moduleName, int majorVersion, int minorVersion,
                                         std::string description, std::string text, TqxPluginDescription describe)
    : name_(std::move(moduleName)),
      major_(majorVersion),
      minor_(minorVersion),
      description_(std::move(description)),
      text_(std::move(text)),
      describe_(std::move(describe)) {}

void TqxPluginController::RegisterModuleActions() {
    TqxClientModuleController::RegisterModuleActions();
    RegisterActions(describe_.Actions);
}

TqxPluginController* TqxPluginController::CreateAtLoad(const std::string& moduleName,
                                                       TqxPluginDescription (*describe)()) {
    try {
        TqxPluginDescription d = describe();
        for (const TqxPluginEditor& e : d.Editors) BaseInfoEditorFactory().RegisterEditor(e.Type, e.Class);
        auto* c = new TqxPluginController(moduleName, 1, 0, "", "", std::move(d));
        // The description was moved into the controller above, so the handler is called through
        // describe_; d no longer holds it.
        if (c->describe_.OnCreate) c->describe_.OnCreate();
        return c;
    } catch (const std::exception& e) {
        // No exception may leave a library's initialisation; the host refuses a null controller.
        ClientLog(moduleName + ": " + e.what());
        return nullptr;
    }
}

bool TqxPluginController::CrossPlatformModule(plugins::ModuleController* controller, void** module) {
    if (!module) return false;
    *module = nullptr;
    // A null controller, or one without the interface, casts to null, so the answer is false and
    // *module stays null. On success *module holds an IqxCrossPlatformModule pointer; cast it back
    // to that type only, since its address may differ from the controller's.
    auto* intf = dynamic_cast<IqxCrossPlatformModule*>(controller);
    if (!intf) return false;
    *module = intf;
    return true;
}

TqxActionDescriptor* RegisterPluginAction(int64_t id, const std::string& name, TqxActionClassRef cls,
                                          TqxFormClass form, TqxActionType type) {
    return ActionRepository().RegisterAction(id, name, cls, std::move(form), type);
}

TqxActionDescriptor* RegisterPluginBillAction(int64_t id, const std::string& name, TqxActionClassRef cls,
                                              TqxFormClass form, TqxActionType type, const std::string& billTypeCode,
                                              uint8_t isGoodsBill) {
    TqxActionDescriptor* d = RegisterPluginAction(id, name, cls, std::move(form), type);
    // With no new descriptor, the bill type code and flag are dropped and null goes back to the
    // caller.
    if (d) {
        d->BillTypeCode = billTypeCode;
        d->IsGoodsBill = isGoodsBill;
    }
    return d;
}

}  // namespace qx
