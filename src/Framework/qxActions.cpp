/*
 * Registers actions and gives handlers their common behaviour. A descriptor ties an action's id,
 * caption and handler class to its running handler, form and tab; the manager owns the descriptors
 * and finds them through separate maps by id, caption and class. A handler knows only its class
 * and reaches caption, id, rights and module through the descriptor found for it. The two
 * accessors at the end create the manager and the controller on demand and need a framework to
 * exist first.
 */
#include "qxActions.h"

#include <QString>

#include <algorithm>
#include <fstream>

#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBars.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

// ---- permission kinds ----

void TqxActionPemitTypes::AddType(TqxPermitType t) {
    // Keeps the list free of duplicates, so a kind may be added repeatedly without harm.
    if (!FindType(t)) types_.push_back(t);
}

bool TqxActionPemitTypes::FindType(TqxPermitType t) const {
    return std::find(types_.begin(), types_.end(), t) != types_.end();
}

void TqxActionPemitTypes::RemoveType(TqxPermitType t) {
    types_.erase(std::remove(types_.begin(), types_.end(), t), types_.end());
}

// With clearFirst the given kinds replace the present ones, otherwise they are added to them.
void TqxActionPemitTypes::AddTypes(const std::vector<TqxPermitType>& types, bool clearFirst) {
    if (clearFirst) types_.clear();
    for (auto t : types) AddType(t);
}

// ---- descriptor ----

TqxActionDescriptor::TqxActionDescriptor() = default;
TqxActionDescriptor::~TqxActionDescriptor() {
    // The handler goes first, so its destructor still runs while the tab exists.
    handler_.reset();
    if (tab_) delete tab_.data();
}

// Takes ownership; a handler set earlier is destroyed by the assignment.
void TqxActionDescriptor::SetActionHandler(std::unique_ptr<TqxActionHandler> handler) { handler_ = std::move(handler); }

// Looked up at each call and not stored, because a Refresh of the rights replaces the permission
// objects.
TqxActionPermit& TqxActionDescriptor::PermitObject() const { return PermitController().GetActionPermit(ActionId); }

void TqxActionDescriptor::SetModule(const std::string& module) {
    // The same name returns early only when its controller was found, so a call that came too
    // early can be repeated to try again.
    if (module == module_ && controller_) return;
    module_ = module;
    controller_ = nullptr;
    // Without a framework or a module name the controller stays null, and callers of
    // ModuleController() must expect that.
    if (TqxFramework::HasInstance() && !module.empty()) controller_ = Framework().Host().ModuleByName(module);
}

// Closes form, handler and tab in that order. False means the handler refused in CanExit and
// nothing was changed; with checkExit false it is not asked, and the result is true.
bool TqxActionDescriptor::Stop(bool checkExit) {
    if (checkExit && handler_ && !handler_->CanExit()) return false;
    if (form_) form_->close();
    handler_.reset();
    form_ = nullptr;
    if (tab_) {
        QWidget* tab = tab_;
        // The member is cleared before the widget is deleted, so code running during the deletion
        // finds no tab here.
        tab_ = nullptr;
        auto* pages = TqxFramework::HasInstance() ? Framework().Host().PageControl : nullptr;
        // The position must be read before the deletion, as the page cannot be found afterwards.
        const int index = pages ? pages->indexOf(tab) : -1;
        delete tab;
        // The page before it; after the first function the one that followed it:
        // the first page (the wizard) shows only when no function is left open.
        if (pages && index > 0) pages->setCurrentIndex(index > 1 || pages->count() <= 1 ? index - 1 : 1);
    }
    return true;
}

// ---- handler ----

TqxActionHandler::TqxActionHandler() = default;
TqxActionHandler::~TqxActionHandler() = default;

TqxActionDescriptor* TqxActionHandler::GetProperties() {
    // The descriptor is remembered once found. For a class that is not registered the result is
    // null, and the next call searches again.
    if (!properties_) properties_ = ActionRepository().GetActionProperties(class_);
    return properties_;
}

std::string TqxActionHandler::GetActionName() {
    auto* d = GetProperties();
    return d ? d->ActionName : std::string();
}

// Gives -1 when the handler's class has no descriptor.
int64_t TqxActionHandler::GetActionId() {
    auto* d = GetProperties();
    return d ? d->ActionId : -1;
}

// Does nothing when the handler opts out or when there is no history to write to.
void TqxActionHandler::PushHistory() {
    if (AddToHistoryAfterExecute() && ActionHistory()) ActionHistory()->PushActionName(GetActionName(), true);
}

// The basic step only records the action in the history and reports success.
bool TqxActionHandler::Execute() {
    PushHistory();
    return true;
}

// Clears first, so no parameter of the previous run can remain for the next one.
void TqxActionHandler::AssignParams(const TqxParams& params) {
    params_.Clear();
    params_.Assign(params);
}

bool TqxActionHandler::ExecuteWithParams(const TqxParams& params) {
    // Execute takes no arguments, so the parameters must be stored in the handler before it runs.
    AssignParams(params);
    return Execute();
}

bool TqxActionHandler::HasPermit(TqxPermitType kind) { return GetPermitObject().HasPermit(kind); }

// One granted kind is enough. An empty list gives false, for the administrator too.
bool TqxActionHandler::HasPermits(const std::vector<TqxPermitType>& kinds) {
    for (auto k : kinds)
        if (HasPermit(k)) return true;
    return false;
}

// Lets the framework check the connection before the action starts; without a framework there is
// nothing to check.
void TqxActionHandler::BeforeExecute() {
    if (TqxFramework::HasInstance()) Framework().CheckConnection();
}

// Sets all three results. The administrator is settled before the registry is asked; for others
// enabled and visible are both the ptDo right, so an action that is not permitted is hidden as
// well as disabled.
void TqxActionHandler::UpdateActionUIStatus(TqxActionClassRef cls, bool& enabled, bool& visible,
                                            bool& needsBusiness) {
    needsBusiness = false;
    if (TqxActionPermit::GetIsAdmin()) {
        enabled = visible = true;
        return;
    }
    auto* d = ActionRepository().GetActionProperties(cls);
    // A class without a descriptor is judged by the null permission, which comes out as false here
    // because the administrator has already returned.
    enabled = visible = d ? d->PermitObject().HasPermit(ptDo) : NullPermitItem().HasPermit(ptDo);
}

IqxClientHost* TqxActionHandler::GetAppHost() const { return Framework().GetAppHost(); }
ui::BarManager* TqxActionHandler::GetBarManager() const { return ActionController().GetBarManager(); }
ui::PageControl* TqxActionHandler::GetPageControl() const { return ActionController().GetPageControl(); }

// Never null: a handler without a descriptor gets the null permission, so HasPermit needs no check
// of its own.
TqxActionPermit& TqxActionHandler::GetPermitObject() {
    auto* d = GetProperties();
    return d ? d->PermitObject() : NullPermitItem();
}

plugins::ModuleController* TqxActionHandler::GetModuleController() {
    auto* d = GetProperties();
    return d ? d->ModuleController() : nullptr;
}

// ---- registry ----

bool TqxActionManager::NoCase::operator()(const std::string& a, const std::string& b) const {
    // Decodes the UTF-8 text first, so that letters outside ASCII are compared without case too.
    // In a map ordered by this, "Abc" and "ABC" are the same key.
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
}

// Does not check for an existing entry; the public callers do that. A class may be null, which
// leaves Name empty and skips the permission kinds.
TqxActionDescriptor* TqxActionManager::Add(int64_t id, const std::string& caption, TqxActionClassRef cls,
                                           TqxFormClass form, TqxActionType type) {
    auto d = std::make_unique<TqxActionDescriptor>();
    d->ActionId = id;
    d->ActionName = caption;
    d->Name = cls ? cls->Name : std::string();
    d->HandlerClass = cls;
    d->FormClass = std::move(form);
    d->ActionType = type;
    // The action belongs to the module that is current at the time of registration.
    d->SetModule(currentModule_);
    // Called when the other fields are set, so the class can read them while it adds its
    // permission kinds.
    if (cls && cls->RegisterPermitTypes) cls->RegisterPermitTypes(*d);
    // Taken before the move empties d. The descriptor itself does not move when the vector grows,
    // so the maps can hold plain pointers.
    TqxActionDescriptor* p = d.get();
    owned_.push_back(std::move(d));
    // A key already present now leads to the new descriptor. If one class is registered under ids
    // 10 and 11, both ids are found, but a search by class gives 11.
    ids_[id] = p;
    names_[caption] = p;
    classes_[cls] = p;
    return p;
}

TqxActionDescriptor* TqxActionManager::RegisterAction(int64_t id, const std::string& caption, TqxActionClassRef cls,
                                                      TqxFormClass form, TqxActionType type) {
    // Only the id is tested, and null tells the caller that the existing entry was kept. A caption
    // or class already in use does not prevent the registration; its map entry passes to the new
    // action.
    if (ActionExists(id)) return nullptr;
    return Add(id, caption, cls, std::move(form), type);
}

TqxActionDescriptor* TqxActionManager::ReplaceAction(int64_t id, const std::string& caption, TqxActionClassRef cls,
                                                     TqxFormClass form, TqxActionType type) {
    if (ActionExists(id)) UnRegisterAction(caption);
    return Add(id, caption, cls, std::move(form), type);
}

void TqxActionManager::UnRegisterAction(const std::string& caption) {
    auto* d = GetActionProperties(caption);
    if (!d) return;
    // Each key is removed only if it still leads to this descriptor. A later registration may have
    // taken over the caption or class, and its entry must survive.
    if (auto it = ids_.find(d->ActionId); it != ids_.end() && it->second == d) ids_.erase(it);
    if (auto it = names_.find(d->ActionName); it != names_.end() && it->second == d) names_.erase(it);
    if (auto it = classes_.find(d->HandlerClass); it != classes_.end() && it->second == d) classes_.erase(it);
    // A running handler is not stopped: it keeps running without its entry.
    auto handler = d->ActionHandler();
    (void)handler;
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [d](const auto& p) { return p.get() == d; }),
                 owned_.end());
}

void TqxActionManager::UnRegisterAction(TqxActionClassRef cls) {
    if (auto* d = GetActionProperties(cls)) UnRegisterAction(d->ActionName);
}

// Null stands both for an unknown caption and for an action registered without a class.
TqxActionClassRef TqxActionManager::GetActionClass(const std::string& caption) const {
    auto* d = GetActionProperties(caption);
    return d ? d->HandlerClass : nullptr;
}

TqxActionClassRef TqxActionManager::GetActionClass(int64_t id) const {
    auto* d = GetActionProperties(id);
    return d ? d->HandlerClass : nullptr;
}

TqxActionDescriptor* TqxActionManager::GetActionProperties(TqxActionClassRef cls) const {
    auto it = classes_.find(cls);
    return it == classes_.end() ? nullptr : it->second;
}

TqxActionDescriptor* TqxActionManager::GetActionProperties(const std::string& caption) const {
    auto it = names_.find(caption);
    return it == names_.end() ? nullptr : it->second;
}

// The second parameter is ignored; an unknown id gives null either way.
TqxActionDescriptor* TqxActionManager::GetActionProperties(int64_t id, bool) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
}

// No map exists for bill codes, so this goes through the id map and returns the first match,
// ignoring case.
TqxActionDescriptor* TqxActionManager::GetActionPropertiesByBillTypeCode(const std::string& code) const {
    const QString c = QString::fromStdString(code);
    for (auto& [id, d] : ids_)
        if (QString::fromStdString(d->BillTypeCode).compare(c, Qt::CaseInsensitive) == 0) return d;
    return nullptr;
}

TqxActionClassRef TqxActionManager::GetBillActionClass(const std::string& code) const {
    auto* d = GetActionPropertiesByBillTypeCode(code);
    return d ? d->HandlerClass : nullptr;
}

// Null can mean an unknown caption or an action without a handler at present.
TqxActionHandler* TqxActionManager::GetActionHandler(const std::string& caption) const {
    auto* d = GetActionProperties(caption);
    return d ? d->ActionHandler() : nullptr;
}

bool TqxActionManager::IsRunning(const std::string& caption) const {
    auto* d = GetActionProperties(caption);
    return d && d->IsRunning();
}

bool TqxActionManager::IsRunning(int64_t id) const {
    auto* d = GetActionProperties(id);
    return d && d->IsRunning();
}

// Gives -1 for an unknown caption, so callers can pass the result on to a permission check without
// testing it.
int64_t TqxActionManager::GetActionId(const std::string& caption) const {
    auto* d = GetActionProperties(caption);
    return d ? d->ActionId : -1;
}

std::string TqxActionManager::GetActionName(int64_t id) const {
    auto* d = GetActionProperties(id);
    return d ? d->ActionName : std::string();
}

// Writes one line per named action, such as "12=caption", converted to GBK as a whole.
void TqxActionManager::ExportActionList(const std::string& fileName) const {
    std::string out;
    for (auto& [id, d] : ids_)
        if (!d->ActionName.empty()) out += std::to_string(id) + "=" + d->ActionName + "\r\n";
    // Binary mode keeps the line ends as written; text mode on Windows would turn each "\r\n" into
    // "\r\r\n".
    std::ofstream f(fileName, std::ios::binary | std::ios::trunc);
    f << text::Utf8ToGbk(out);
    // A file that could not be opened also shows here, because the stream stays in its failed
    // state through the write.
    if (!f) throw Exception("不能写入文件：" + fileName);
}

// Returns a copy of the list, so a caller's loop is not upset by actions registered meanwhile. The
// descriptors still belong to the manager.
std::vector<TqxActionDescriptor*> TqxActionManager::GetFullActionList() const {
    std::vector<TqxActionDescriptor*> r;
    for (auto& [id, d] : ids_) r.push_back(d);
    return r;
}

// ---- accessors ----

TqxActionManager& ActionRepository() {
    // Checked at each call, also when the manager already exists, so code running without a
    // framework fails with a clear message.
    if (!TqxFramework::HasInstance()) throw Exception("未指定ModuleManager!");
    static TqxActionManager* manager = new TqxActionManager;  // lives until the process ends
    return *manager;
}

TqxActionController& ActionController() {
    if (!TqxFramework::HasInstance()) throw Exception("未指定ModuleManager!");
    // One per host: a new framework (a test's) gets a new controller.
    static TqxClientModuleManager* host = nullptr;
    static TqxActionController* controller = nullptr;
    // Comparing the host's address tells whether the framework was replaced since the last call;
    // normally this is false and the existing controller is returned.
    if (host != &Framework().Host()) {
        host = &Framework().Host();
        controller = new TqxActionController(*host);  // the previous one may be referenced still
        // Clicks on the action history run the action; a refusal was told already.
        TqxActionHistory::RunAction = [](const std::string& name) {
            // Asks for the controller at the time of the click, so it reaches the current one.
            // Only the silent abort is swallowed; other exceptions pass on to the caller.
            try {
                ActionController().ExecuteAction(name);
            } catch (const EAbort&) {
            }
        };
    }
    return *controller;
}

}  // namespace qx
