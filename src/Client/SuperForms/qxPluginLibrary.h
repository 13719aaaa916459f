// What every business plug-in library shares: its controller, made at load
// under "<name>.Library" with its module type, the action classes it registers
// (in order) and the base-information editors it registers at load. A plug-in
// defines qxPluginDescribe(); qx_add_plugin generates the exports around it.
// UI thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "qxActions.h"
#include "qxBaseInfoEditor.h"
#include "qxClientModuleManager.h"

namespace qx {

struct TqxPluginEditor {
    TqxBaseInfoType Type;
    TqxBaseInfoEditorClassRef Class;
};

struct TqxPluginDescription {
    TqxModuleType ModuleType = mtSystem;
    // Registered in this order.
    std::vector<TqxActionClassRef> Actions;
    // Registered when the library loads.
    std::vector<TqxPluginEditor> Editors;
    // Runs once the controller exists (its creation handler).
    std::function<void()> OnCreate;
};

// The host's cross-platform module interface; native controllers do not offer it.
class IqxCrossPlatformModule {
public:
    static constexpr const char* IID = "{52CEA3A5-7AAF-4BFA-97E4-7E77A9E086F6}";
    virtual ~IqxCrossPlatformModule() = default;
};

class TqxPluginController : public TqxClientModuleController {
public:
    TqxPluginController(std::string moduleName, int majorVersion, int minorVersion, std::string description,
                        std::string text, TqxPluginDescription describe);
    std::string ModuleName() const override { return name_; }
    TqxModuleType GetModuleType() const override { return describe_.ModuleType; }
    // The registry's current module becomes this one, then the classes in order.
    void RegisterModuleActions() override;

    int MajorVersion() const { return major_; }
    int MinorVersion() const { return minor_; }
    const std::string& Description() const { return description_; }
    const std::string& Text() const { return text_; }
    const TqxPluginDescription& Describe() const { return describe_; }

    // At load: the editors, then the controller (name, 1, 0, two empty texts)
    // and its creation handler. Null when that failed (the host then refuses).
    static TqxPluginController* CreateAtLoad(const std::string& moduleName, TqxPluginDescription (*describe)());
    // Clears *module, then gives the controller as the cross-platform interface;
    // answers whether it offers it.
    static bool CrossPlatformModule(plugins::ModuleController* controller, void** module);

private:
    std::string name_;
    int major_, minor_;
    std::string description_, text_;
    TqxPluginDescription describe_;
};

// Registers an action from a plug-in class's RegisterSelf; a bill action also
// sets its bill type code and goods-bill flag. Null when the id is known.
TqxActionDescriptor* RegisterPluginAction(int64_t id, const std::string& name, TqxActionClassRef cls,
                                          TqxFormClass form, TqxActionType type);
TqxActionDescriptor* RegisterPluginBillAction(int64_t id, const std::string& name, TqxActionClassRef cls,
                                              TqxFormClass form, TqxActionType type, const std::string& billTypeCode,
                                              uint8_t isGoodsBill);

}  // namespace qx

// Defined by each plug-in library (hidden: every library answers its own).
__attribute__((visibility("hidden"))) qx::TqxPluginDescription qxPluginDescribe();
