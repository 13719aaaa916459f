// Actions: the functions a user opens. A module registers each action class once
// under a 64-bit id and a caption (ActionRepository); the action controller
// creates a handler of the class when the action is opened. An action class is
// described by a TqxActionClass (what Delphi calls a class reference): its name,
// how to make a handler, and its class methods. UI thread only.
#pragma once
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "qxConsts.h"
#include "qxFrameworkIntf.h"
#include "qxModuleTypes.h"
#include "qxROMapping.h"

namespace qx {

namespace plugins {
class ModuleController;
}
namespace ui {
class BarManager;
class PageControl;
}  // namespace ui

class TqxActionHandler;
class TqxActionDescriptor;
class TqxActionPermit;
class TqxActionController;
class TqxActionManager;

using TqxLookAndFeelKind = int32_t;

// What the controller does with a handler after Execute.
enum class TqxActionKind { Plain, NonForm, Form, Dialog };

// The window class of a form or dialog action: makes the window with the action as owner.
using TqxFormClass = std::function<QWidget*(TqxActionHandler* owner)>;

struct TqxActionClass {
    std::string Name;
    TqxActionKind Kind = TqxActionKind::Plain;
    std::function<std::unique_ptr<TqxActionHandler>()> Create;
    std::function<void(TqxActionDescriptor&)> RegisterPermitTypes;
    // enabled, visible, needs an opened business
    std::function<void(bool&, bool&, bool&)> UpdateActionUIStatus;
    std::function<void()> BeforeExecute;
    std::function<void()> RegisterSelf;
};
using TqxActionClassRef = const TqxActionClass*;

// The kinds of permission an action offers, in order, without duplicates.
class TqxActionPemitTypes {
public:
    void AddType(TqxPermitType t);
    bool FindType(TqxPermitType t) const;
    void RemoveType(TqxPermitType t);
    void AddTypes(const std::vector<TqxPermitType>& types, bool clearFirst);
    bool IsNull() const { return types_.empty(); }
    int GetTypeCount() const { return static_cast<int>(types_.size()); }
    TqxPermitType GetType(int index) const { return types_.at(static_cast<size_t>(index)); }

private:
    std::vector<TqxPermitType> types_;
};

class TqxActionDescriptor {
public:
    TqxActionDescriptor();
    ~TqxActionDescriptor();
    TqxActionDescriptor(const TqxActionDescriptor&) = delete;
    TqxActionDescriptor& operator=(const TqxActionDescriptor&) = delete;

    std::string Name;  // the handler class's name
    int64_t ActionId = 0;
    std::string ActionName;
    TqxActionClassRef HandlerClass = nullptr;
    TqxFormClass FormClass;
    TqxActionType ActionType = atSystem;
    std::string BillTypeCode;
    uint8_t IsGoodsBill = 0;
    TqxModuleType ModuleType = mtSystem;
    std::string MenuCaption;
    bool MenuBeginGroup = false;
    int ImageIndex = -1;
    int BigImageIndex = -1;

    QWidget* ActionForm() const { return form_; }
    void SetActionForm(QWidget* form) { form_ = form; }
    QWidget* TabSheet() const { return tab_; }
    void SetTabSheet(QWidget* tab) { tab_ = tab; }
    TqxActionHandler* ActionHandler() const { return handler_.get(); }
    // Takes the running handler (null: none).
    void SetActionHandler(std::unique_ptr<TqxActionHandler> handler);
    bool IsRunning() const { return handler_ != nullptr; }
    // The user's permission object for ActionId, asked on every call.
    TqxActionPermit& PermitObject() const;
    TqxActionPemitTypes& PermitTypes() { return permitTypes_; }
    void AddPermitTypes(const std::vector<TqxPermitType>& types, bool clearFirst) {
        permitTypes_.AddTypes(types, clearFirst);
    }
    const std::string& Module() const { return module_; }
    plugins::ModuleController* ModuleController() const { return controller_; }
    void SetModule(const std::string& module);

    // Closes the running action: false when checkExit and the handler refuses. Its
    // tab goes; the page before it shows, or after the first function the next one.
    bool Stop(bool checkExit);

private:
    QPointer<QWidget> form_, tab_;
    std::unique_ptr<TqxActionHandler> handler_;
    TqxActionPemitTypes permitTypes_;
    std::string module_;
    plugins::ModuleController* controller_ = nullptr;
};

class TqxActionHandler : public IqxClientEventListener {
public:
    TqxActionHandler();
    ~TqxActionHandler() override;
    TqxActionHandler(const TqxActionHandler&) = delete;
    TqxActionHandler& operator=(const TqxActionHandler&) = delete;

    virtual void DoChangeStyle(TqxLookAndFeelKind) {}
    // Runs once the handler exists (a dialog action's runs twice).
    virtual void OnInit() {}
    virtual TqxActionDescriptor* GetProperties();
    virtual std::string GetActionName();
    virtual int64_t GetActionId();
    virtual bool Execute();
    virtual void AssignParams(const TqxParams& params);
    virtual bool ExecuteWithParams(const TqxParams& params);
    virtual void RefreshUIStyle() {}
    virtual bool CanExit() { return true; }
    virtual bool HasPermit(TqxPermitType kind);
    virtual bool HasPermits(const std::vector<TqxPermitType>& kinds);
    virtual bool AddToHistoryAfterExecute() { return true; }
    // Form actions: the rights or styles changed.
    virtual void RefreshControlsEditingStyle() {}
    virtual void MessageExecute(TqxMessageObject&) {}
    TqxMessageTypeSet GetMessageTypes() override { return {}; }
    bool AutoFree() override { return false; }
    virtual void* GetObject() { return this; }
    void Execute(TqxMessageObject& message) override { MessageExecute(message); }

    // Class methods of the base.
    static void RegisterSelf() {}
    static void RegisterPermitTypes(TqxActionDescriptor& d) { d.PermitTypes().AddTypes({ptDo}, true); }
    static void BeforeExecute();
    // The administrator may run it; anyone else when he holds ptDo.
    static void UpdateActionUIStatus(TqxActionClassRef cls, bool& enabled, bool& visible, bool& needsBusiness);

    IqxClientHost* GetAppHost() const;
    ui::BarManager* GetBarManager() const;
    ui::PageControl* GetPageControl() const;
    TqxActionPermit& GetPermitObject();
    plugins::ModuleController* GetModuleController();
    void ChangeStyle(TqxLookAndFeelKind kind) { DoChangeStyle(kind); }

    TqxParams& Params() { return params_; }
    TqxActionClassRef Class() const { return class_; }
    void SetClass(TqxActionClassRef cls) { class_ = cls; }
    // Set by the controller when it registered the handler as running.
    bool AlreadyRunning = false;

protected:
    void PushHistory();

private:
    TqxParams params_;
    TqxActionClassRef class_ = nullptr;
    TqxActionDescriptor* properties_ = nullptr;
};

// A function without a window: freed right after Execute.
class TqxNonFormAction : public TqxActionHandler {};

class TqxFormAction;
class TqxDialogFormAction;

// The class reference of T (made once). T may hide the class methods of the base.
template <class T>
TqxActionClassRef ActionClassOf();

// The registry of action classes.
class TqxActionManager {
public:
    // Null when the id is registered already.
    TqxActionDescriptor* RegisterAction(int64_t id, const std::string& caption, TqxActionClassRef cls,
                                        TqxFormClass form, TqxActionType type);
    TqxActionDescriptor* ReplaceAction(int64_t id, const std::string& caption, TqxActionClassRef cls,
                                       TqxFormClass form, TqxActionType type);
    void UnRegisterAction(const std::string& caption);
    void UnRegisterAction(TqxActionClassRef cls);
    bool ActionExists(int64_t id) const { return ids_.count(id) > 0; }
    TqxActionClassRef GetActionClass(const std::string& caption) const;
    TqxActionClassRef GetActionClass(int64_t id) const;
    TqxActionDescriptor* GetActionProperties(TqxActionClassRef cls) const;
    TqxActionDescriptor* GetActionProperties(const std::string& caption) const;
    TqxActionDescriptor* GetActionProperties(int64_t id, bool = false) const;
    TqxActionDescriptor* GetActionPropertiesByBillTypeCode(const std::string& code) const;
    TqxActionClassRef GetBillActionClass(const std::string& code) const;
    TqxActionHandler* GetActionHandler(const std::string& caption) const;
    bool IsRunning(const std::string& caption) const;
    bool IsRunning(int64_t id) const;
    int64_t GetActionId(const std::string& caption) const;
    std::string GetActionName(int64_t id) const;
    const std::string& GetCurrentModule() const { return currentModule_; }
    void SetCurrentModule(const std::string& module) { currentModule_ = module; }
    // Lines "id=caption" in ascending id order, GBK; an empty caption gives no line.
    void ExportActionList(const std::string& fileName) const;
    // Every descriptor in ascending id order.
    std::vector<TqxActionDescriptor*> GetFullActionList() const;

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    TqxActionDescriptor* Add(int64_t id, const std::string& caption, TqxActionClassRef cls, TqxFormClass form,
                             TqxActionType type);
    std::vector<std::unique_ptr<TqxActionDescriptor>> owned_;
    std::map<int64_t, TqxActionDescriptor*> ids_;
    std::map<std::string, TqxActionDescriptor*, NoCase> names_;
    std::map<TqxActionClassRef, TqxActionDescriptor*> classes_;
    std::string currentModule_;
};

// "未指定ModuleManager!" before the framework has a host.
TqxActionManager& ActionRepository();
TqxActionController& ActionController();

namespace detail {
template <class T>
std::unique_ptr<TqxActionHandler> MakeHandler(TqxActionClassRef cls);
}

template <class T>
TqxActionClassRef ActionClassOf() {
    static const TqxActionClass cls = [] {
        TqxActionClass c;
        c.Name = typeid(T).name();
        if constexpr (std::is_base_of_v<TqxDialogFormAction, T>)
            c.Kind = TqxActionKind::Dialog;
        else if constexpr (std::is_base_of_v<TqxFormAction, T>)
            c.Kind = TqxActionKind::Form;
        else if constexpr (std::is_base_of_v<TqxNonFormAction, T>)
            c.Kind = TqxActionKind::NonForm;
        c.RegisterPermitTypes = [](TqxActionDescriptor& d) { T::RegisterPermitTypes(d); };
        c.BeforeExecute = [] { T::BeforeExecute(); };
        c.RegisterSelf = [] { T::RegisterSelf(); };
        return c;
    }();
    static const bool wired = [] {
        auto& c = const_cast<TqxActionClass&>(cls);
        c.Create = [] { return detail::MakeHandler<T>(&cls); };
        c.UpdateActionUIStatus = [](bool& e, bool& v, bool& n) { T::UpdateActionUIStatus(&cls, e, v, n); };
        return true;
    }();
    (void)wired;
    return &cls;
}

namespace detail {
template <class T>
std::unique_ptr<TqxActionHandler> MakeHandler(TqxActionClassRef cls) {
    auto h = std::make_unique<T>();
    h->SetClass(cls);
    h->OnInit();
    if constexpr (std::is_base_of_v<TqxDialogFormAction, T>) h->OnInit();
    return h;
}
}  // namespace detail

}  // namespace qx
