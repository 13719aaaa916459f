/*
 * Starts, finds, switches to and closes the client's actions by caption, and opens bills in the
 * window that suits their type. A start passes the version and permission checks, creates a
 * handler through its class and, when it stays open, hands it to the action's descriptor in the
 * repository, which is where running actions are looked up later. The current page of the host's
 * page control decides which action is active. The window list mirrors the pages from the second
 * one on, so tab and list changes must go together.
 */
#include "qxActionController.h"

#include <QTabBar>

#include "qxActionPermit.h"
#include "qxBars.h"
#include "qxBillIntf.h"
#include "qxBillTypeTraits.h"
#include "qxClientClasses.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxFormActions.h"
#include "qxLogin.h"

namespace qx {

namespace {

bool IsAdmin() { return TqxActionPermit::GetIsAdmin(); }

// Locks the bars of the window list while it changes.
struct BarLock {
    ui::BarManager* bars;
    explicit BarLock(ui::BarManager* b) : bars(b) {
        // Paired with EndUpdate in the destructor, so the bars are released on an early return or
        // an exception too. Without a bar manager the lock does nothing.
        if (bars) bars->BeginUpdate();
    }
    ~BarLock() {
        if (bars) bars->EndUpdate();
    }
};

}  // namespace

// Callers count on not coming back from here: ExecuteAction, for one, uses the descriptor right
// after the check that refuses an unknown caption. The abort passes as EAbort, which the handlers
// below rethrow without a second message.
void TqxActionController::Refuse(const std::string& text) {
    TqxClientUtils::ShowTip(text);
    Abort();
}

bool TqxActionController::CanExecute(const std::string& caption) const {
    return ActionRepository().GetActionProperties(caption) != nullptr;
}

std::unique_ptr<TqxActionHandler> TqxActionController::CreateActionHandler(const std::string& caption) {
    TqxActionClassRef cls = ActionRepository().GetActionClass(caption);
    if (!cls || !cls->Create) return nullptr;
    // BeforeExecute has to run first, as the handler may need what it prepares. A null answer
    // means the caption has no class or the class no factory; the two callers treat that
    // differently.
    if (cls->BeforeExecute) cls->BeforeExecute();
    return cls->Create();
}

bool TqxActionController::CheckRunning(const std::string& caption) {
    TqxActionClassRef cls = ActionRepository().GetActionClass(caption);
    // A dialog never counts as running, so it is started anew instead of being switched to.
    if (cls && cls->Kind == TqxActionKind::Dialog) return false;
    const bool running = ActionRepository().IsRunning(caption);
    if (running) SwitchToAction(caption);
    return running;
}

bool TqxActionController::ExecuteAction(const std::string& caption) {
    if (!CanExecute(caption)) Refuse("该功能(" + caption + ")在此版本中不能使用！");
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(caption);
    if (!IsAdmin() && !d->PermitObject().HasPermit(ptDo)) Refuse("您无权限执行此功能，请与管理员联系！");
    // Asked before the UI status: a function that is already open is brought to the front even if
    // it could not be started now.
    if (CheckRunning(caption)) return true;
    // These defaults let a class without the status hook pass. With the hook, the missing business
    // opening is reported first, so the user learns what to do rather than just that the function
    // is disabled.
    bool enabled = true, visible = true, needsBusiness = false;
    if (d->HandlerClass && d->HandlerClass->UpdateActionUIStatus)
        d->HandlerClass->UpdateActionUIStatus(enabled, visible, needsBusiness);
    if (needsBusiness) Refuse("请在开账以后执行此功能，请在系统管理菜单里执行开账操作！");
    if (!visible) Refuse("您无权限执行此功能，请与管理员联系！");
    if (!enabled) Refuse("您目前不能执行此功能！" + caption);
    std::unique_ptr<TqxActionHandler> handler = CreateActionHandler(caption);
    // Nothing to run counts as done, not as a failure.
    if (!handler) return true;
    bool result = false;
    try {
        result = handler->Execute();
        // Dialog and non-form actions are finished when Execute returns, so their handler goes at
        // once. A form action that answered true lives on in its descriptor. Either way handler is
        // null afterwards and the Discard at the end does nothing.
        if (dynamic_cast<TqxDialogFormAction*>(handler.get()) || dynamic_cast<TqxNonFormAction*>(handler.get()))
            handler.reset();
        else if (result)
            RegisterActionRuntime(std::move(handler));
    } catch (const EAbort&) {
        Discard(d, handler);
        throw;
    } catch (const std::exception& e) {
        // Tidied up before Refuse, which leaves by an abort.
        Discard(d, handler);
        Refuse("运行功能失败！" + TqxClientUtils::GetErrorMessage(e.what()));
    }
    // A form action that answered False is not registered; nobody owns it, so it goes.
    Discard(d, handler);
    return result;
}

void TqxActionController::Discard(TqxActionDescriptor* d, std::unique_ptr<TqxActionHandler>& handler) {
    if (!handler) return;
    handler.reset();
    // A start that failed halfway may have left its page behind. It is deleted only when the
    // descriptor is not running, and the pointers are cleared because SwitchToAction and
    // GetActiveForm hand them on.
    if (d && !d->IsRunning() && d->TabSheet()) {
        delete d->TabSheet();
        d->SetTabSheet(nullptr);
        d->SetActionForm(nullptr);
    }
}

bool TqxActionController::ExecuteWithParams(const std::string& caption, const TqxParams& params) {
    if (!CanExecute(caption)) Refuse("该功能(" + caption + ")在此版本中不能使用！");
    TqxActionHandler* handler = nullptr;
    std::unique_ptr<TqxActionHandler> created;
    if (CheckRunning(caption)) {
        // Works because CheckRunning has just brought the action's page to the front: the search
        // looks at the current page, not at the caption. The repository is the fallback when that
        // page holds no action form.
        handler = FindRuningActionHandler(caption);
        if (!handler) handler = ActionRepository().GetActionHandler(caption);
        if (handler) handler->AlreadyRunning = true;
    }
    if (!handler) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(caption);
        // Checked only for a new handler; a running one passed this when it was started.
        if (!IsAdmin() && !d->PermitObject().HasPermit(ptDo)) Refuse("您无权执行此功能！<" + caption + ">");
        created = CreateActionHandler(caption);
        if (!created) throw Exception("创建Action失败，Action名称是：" + caption);
        handler = created.get();
    }
    try {
        const bool result = handler->ExecuteWithParams(params);
        // created is null for a reused handler, so that one is not registered again. A new handler
        // that answers false is destroyed on return.
        if (result && created) RegisterActionRuntime(std::move(created));
        return result;
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        // Unlike in ExecuteAction, a failure is shown and answered with false, so the caller
        // carries on.
        TqxClientUtils::ShowTip("运行功能<" + caption + ">失败！" + TqxClientUtils::GetErrorMessage(e.what()));
        return false;
    }
}

void TqxActionController::RegisterActionRuntime(std::unique_ptr<TqxActionHandler> handler) {
    TqxActionDescriptor* d = handler->GetProperties();
    if (!d) return;
    const bool form = dynamic_cast<TqxFormAction*>(handler.get()) != nullptr;
    // Read before the move, after which handler is null.
    TqxActionClassRef cls = handler->Class();
    d->SetActionHandler(std::move(handler));
    if (form) AddActionWindowItem(cls);
}

void TqxActionController::OpenBill(int64_t billId) {
    std::unique_ptr<TqxBillInfo> info = host_.GetBillSupportIntf().GetBillInfo(billId);
    // An empty info stands in for a missing one, so the checks below can read its fields.
    if (!info) info = std::make_unique<TqxBillInfo>();
    // What the type is, by its traits: the cash desk's bills (sale and return) open in the
    // retail window, the initial-stock types before the business is opened too.
    const billtypes::TqxBillTypeTraits& type = billtypes::OfId(info->BillTypeId);
    const bool retail = type.family == "RETAIL";
    // Sale and return bills share the retail window, so they are looked up by its name; the others
    // by their bill type code.
    TqxActionDescriptor* d = retail ? ActionRepository().GetActionProperties(std::string("零售单"))
                                    : ActionRepository().GetActionPropertiesByBillTypeCode(info->BillTypeCode);
    if (!d || !d->HandlerClass || !d->HandlerClass->Create) return;
    const std::string caption = d->ActionName;
    if (info->BillId <= 0) return TqxClientUtils::ShowTip("您指定的单据不存在，不能打开！可能已被删除！");
    if (!type.openingStock && !ClientConfig().BusinessOpened)
        return TqxClientUtils::ShowTip("系统尚未开账，不能打开原始单据!");
    if (!IsAdmin() && !d->PermitObject().HasPermit(ptDo))
        return TqxClientUtils::ShowTip("您无权执行此功能！<" + caption + ">");
    if (retail && type.moneySign < 0 && !UserPermit().GetCanDoRetailReturn())
        return TqxClientUtils::ShowTip("您无权使用零售退货功能！");
    // Bills of other makers need a permit of their own; the user's own bills and an administrator
    // pass.
    if (!IsAdmin() && info->BillMakerId != LoginInfo().UserId && !UserPermit().GetViewOtherBill())
        return TqxClientUtils::ShowTip("您无权查看其它人的单据！");

    TqxActionHandler* handler = nullptr;
    if (ActionRepository().IsRunning(caption)) {
        SwitchToAction(caption);
        handler = d->ActionHandler();
    } else {
        std::unique_ptr<TqxActionHandler> h = d->HandlerClass->Create();
        try {
            // Must be set before Execute, which is when the window starts; the wanted bill is
            // loaded further down.
            if (auto* b = dynamic_cast<IqxBillOpenSupport*>(h.get())) b->SetStartWithNewBill(false);
            h->Execute();
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            Refuse("打开单据失败！" + TqxClientUtils::ProcessServerError(e.what()));
        }
        // The raw pointer is taken before the ownership moves on, as h is null after the
        // registration.
        handler = h.get();
        RegisterActionRuntime(std::move(h));
    }
    try {
        if (retail) {
            // The retail window takes the bill as a parameter, the others through
            // IqxBillOpenSupport. A handler with neither is left as it opened.
            TqxParams p;
            p.AddParam("BillId", Variant(billId));
            try {
                handler->ExecuteWithParams(p);
            } catch (const EAbort&) {
                throw;
            } catch (const std::exception& e) {
                // Turned into a readable text here, so the outer catch can put its own words in
                // front of it.
                throw Exception(TqxClientUtils::ProcessServerError(e.what()));
            }
        } else if (auto* b = dynamic_cast<IqxBillOpenSupport*>(handler)) {
            b->OpenBill(billId, true);
        }
    } catch (const EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Refuse(std::string("打开单据失败！") + e.what());
    }
}

void TqxActionController::AuditBill(int64_t billId) {
    struct Flag {
        bool& f;
        // True only while this call runs; the destructor clears it also when OpenBill aborts.
        explicit Flag(bool& v) : f(v) { f = true; }
        ~Flag() { f = false; }
    } flag(batchAuditing_);
    OpenBill(billId);
    // The action is found by its object name on the active form; a form without it is left alone.
    if (QWidget* form = GetActiveForm())
        if (auto* audit = form->findChild<QAction*>("ActAudit")) audit->trigger();
}

std::string TqxActionController::GetActiveActionName() {
    TqxActionHandler* h = FindRuningActionHandler();
    return h ? h->GetActionName() : std::string();
}

int TqxActionController::GetActivedActionCount() const {
    int n = 0;
    for (auto* d : ActionRepository().GetFullActionList())
        if (d->IsRunning()) ++n;
    return n;
}

ui::BarManager* TqxActionController::GetBarManager() const { return host_.BarManager; }

ui::PageControl* TqxActionController::GetPageControl() {
    ui::PageControl* pages = host_.PageControl;
    // This getter is called again and again, so the signals are connected only when the host's
    // page control is a new one. Code that needs the pages should come through here, or the window
    // list misses their changes.
    if (pages && pages != watched_) {
        watched_ = pages;
        connect(pages, &QTabWidget::currentChanged, this, &TqxActionController::OnPageControlChanged);
        pages->tabBar()->setMovable(true);
        // Dragged tabs: the list follows the new order.
        connect(pages->tabBar(), &QTabBar::tabMoved, this, [this] { ReloadWindowList(); });
    }
    return pages;
}

void TqxActionController::SwitchToAction(const std::string& caption) {
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(caption);
    if (!d || !d->TabSheet()) return;
    if (auto* pages = GetPageControl()) pages->setCurrentWidget(d->TabSheet());
}

// The caption is ignored. The answer is the handler of the first action form among the direct
// children of the current page, or null, for instance on a page without one.
TqxActionHandler* TqxActionController::FindRuningActionHandler(const std::string&) {
    auto* pages = GetPageControl();
    if (!pages || !pages->currentWidget()) return nullptr;
    for (QObject* child : pages->currentWidget()->children())
        if (auto* f = ActionFormOf(child)) return f->GetActionObject();
    return nullptr;
}

void TqxActionController::CloseAction(const std::string& caption, bool checkExit) {
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(caption);
    // Stop may decline when checkExit is on; the list entry then stays with its open window.
    if (d && d->Stop(checkExit)) RemoveActionWindowItem(caption);
}

void TqxActionController::CloseAction(TqxActionDescriptor* d, bool checkExit) {
    if (d && d->Stop(checkExit)) RemoveActionWindowItem(d->ActionName);
}

bool TqxActionController::CloseAll() {
    // The first action that declines ends the round with false, and those after it are not asked.
    for (auto* d : ActionRepository().GetFullActionList())
        if (d->IsRunning() && !d->Stop(true)) return false;
    if (windowList_) {
        BarLock lock(windowList_ ? GetBarManager() : nullptr);
        windowList_->Clear();
    }
    return true;
}

void TqxActionController::SetWindowList(ui::BarListItem* list) {
    if (list == windowList_) return;
    windowList_ = list;
    if (list) connect(list, &ui::BarListItem::Clicked, this, &TqxActionController::OnWindowListItemClicked);
}

void TqxActionController::AddActionWindowItem(TqxActionClassRef cls) {
    if (!windowList_) return;
    auto* d = ActionRepository().GetActionProperties(cls);
    if (!d) return;
    BarLock lock(GetBarManager());
    windowList_->Add(QString::fromStdString(d->ActionName));
}

void TqxActionController::RemoveActionWindowItem(const std::string& caption) {
    if (windowList_) {
        BarLock lock(GetBarManager());
        const QStringList items = windowList_->Items();
        // The caption is compared without case and one entry at most goes, the last that matches.
        for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
            if (items[i].compare(QString::fromStdString(caption), Qt::CaseInsensitive) == 0) {
                windowList_->Delete(i);
                break;
            }
    }
    // The closed window had the focus, so it is given to the form now in front, with or without a
    // window list.
    if (QWidget* form = GetActiveForm()) form->setFocus();
}

void TqxActionController::ReloadWindowList() {
    if (!windowList_) return;
    auto* pages = GetPageControl();
    BarLock lock(GetBarManager());
    QStringList items;
    // Page 0 is not listed, so page i is item i - 1. With three pages and the third current, the
    // list has two items and index 1 is selected; on page 0 the index is -1, which selects none.
    for (int i = 1; pages && i < pages->count(); ++i) items.append(pages->tabText(i));
    windowList_->SetItems(items);
    if (pages) windowList_->SetItemIndex(pages->currentIndex() - 1);
}

QWidget* TqxActionController::GetActiveForm() {
    auto* d = ActionRepository().GetActionProperties(GetActiveActionName());
    return d ? d->ActionForm() : nullptr;
}

void TqxActionController::OnPageControlChanged(int index) {
    if (!windowList_) return;
    BarLock lock(GetBarManager());
    windowList_->SetItemIndex(index - 1);
}

void TqxActionController::OnWindowListItemClicked() {
    // The item's text serves as the caption, so list entries and tab texts must equal the action
    // names.
    if (windowList_) SwitchToAction(windowList_->SelectedText().toStdString());
}

void TqxActionController::SetUIStyle(TqxLookAndFeelKind kind) {
    // Choosing the style already in use does not restyle the client; RefreshUIStyle is the way to
    // force that.
    if (kind == uiStyle_) return;
    uiStyle_ = kind;
    host_.ChangeUIStyle(kind);
}

void TqxActionController::RefreshUIStyle() { host_.RefreshUIStyle(); }

}  // namespace qx
