/*
 * Keeps the single framework object that ties the host, the system module, the remote channel and
 * the login together. InitFramework creates it, and AppInit loads the system module, lets it set
 * up the channel, then hooks the channel's callbacks. Module interfaces and data adapters are
 * fetched on demand, and many are cached. Channel and keep-alive notices are queued to the
 * framework's own thread, where they change connected_ and answering_ and post a status message to
 * the main window. After a disconnect a timer looks for the server and logs in again.
 */
#include "qxFramework.h"

#include "qxBaseInfoSelector.h"
#include "qxGoodsSelector.h"

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QTimer>

#include <filesystem>
#include <thread>

#include "qxBillIntf.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientMessages.h"
#include "qxClientModuleManager.h"
#include "qxClientPaths.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxKeepAlive.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxProgressBar.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxRemotingErrors.h"
#include "qxServerWait.h"
#include "qxVersions.h"

namespace qx {

// Key functions of the interfaces: their type information lives here once.
IqxClientSystem::~IqxClientSystem() = default;
IqxClientLogin::~IqxClientLogin() = default;
IqxClientBaseInfo::~IqxClientBaseInfo() = default;
IqxClientQuery::~IqxClientQuery() = default;
IqxClientBillPrint::~IqxClientBillPrint() = default;
IqxPromotion::~IqxPromotion() = default;
IqxGoodsUtils::~IqxGoodsUtils() = default;
IqxFrameworkService::~IqxFrameworkService() = default;
IqxClientHost::~IqxClientHost() = default;
IqxClientEventSink::~IqxClientEventSink() = default;
IqxClientEventListener::~IqxClientEventListener() = default;
IqxBaseInfoLookup::~IqxBaseInfoLookup() = default;
IqxBillSupport::~IqxBillSupport() = default;

namespace {

// The holder is handed out by reference so that InitFramework can fill it and DestroyInstance can
// empty it. It is null before the first and after the second.
std::unique_ptr<TqxFramework>& Instance() {
    static std::unique_ptr<TqxFramework> f;
    return f;
}

// A null module takes the same path as one that lacks the interface: dynamic_cast of a null
// pointer gives null, and both end in the exception.
template <class I> I& Required(plugins::ModuleController* module) {
    auto* i = dynamic_cast<I*>(module);
    if (!i) throw EConvertError("Interface not supported");
    return *i;
}

}  // namespace

// ---- TqxFWDBObject ----

data::RemoteDataAdapter* TqxFWDBObject::GetBillDataAdapter() {
    // The bill, lookup and system adapters come through interfaces returned by reference, so there
    // is no null interface to handle here, unlike in the print, goods, promotion and query
    // getters.
    if (!bill_) bill_ = Framework.GetBillSupportInterface().GetBillDataAdapter();
    return bill_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetBillPrintDataAdapter() {
    // The interface is optional. Without it the result is null and nothing is cached, so a later
    // call asks again, and callers must check the pointer.
    if (!billPrint_)
        if (auto* p = Framework.GetBillPrintInterface()) billPrint_ = p->GetPrintDataAdapter();
    return billPrint_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetGoodsDataAdapter() {
    if (!goods_)
        if (auto* g = Framework.GetGoodsUtilsInterface()) goods_ = g->GetGoodsDataAdapter();
    return goods_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetLookupDataAdapter() {
    if (!lookup_) lookup_ = Framework.GetLookupInterface().GetLookupDataAdapter();
    return lookup_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetPromotionDataAdapter() {
    // The promotion interface hands out adapters by data set name; this getter asks for one fixed
    // name and caches the result.
    if (!promotion_)
        if (auto* p = Framework.GetPromotionInterface()) promotion_ = p->GetDataSetAdapter("cdsGoodsInfo");
    return promotion_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetQueryDataAdapter() {
    if (!query_)
        if (auto* q = Framework.GetQueryInterface()) query_ = q->GetQueryDataAdapter();
    return query_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetQueryTreeDataAdapter() {
    if (!queryTree_)
        if (auto* q = Framework.GetQueryInterface()) queryTree_ = q->GetTreeDataAdapter();
    return queryTree_;
}

data::RemoteDataAdapter* TqxFWDBObject::GetSystemDataAdapter() {
    if (!system_) system_ = Framework.GetSystemInterface().GetSystemDataAdapter();
    return system_;
}

// ---- TqxModuleManager ----

bool TqxModuleManager::ModuleLoaded(TqxModuleType type) const { return qxModuleLicense().GetModuleLoaded(type); }

// Loads one module and records the outcome in its descriptor. An unknown type, or one that may not
// be loaded, returns silently, so a normal return does not prove that the module is there.
void TqxModuleManager::LoadModule(TqxModuleType type, bool managed) {
    TqxModuleDescriptor* d = qxModuleLicense().FindModule(type);
    if (!d || !d->CanLoad()) return;
    auto& host = Framework.Host();
    bool allow = true;
    if (host.OnBeforeLoadModule) host.OnBeforeLoadModule(d->FileName(), allow);
    // A refused module is marked neither loaded nor failed, so the next Load offers it to the
    // handler again.
    if (!allow) return;
    const plugins::LoadedModule* loaded = nullptr;
    try {
        loaded = &host.LoadModule(d->FilePath(), managed);
    } catch (...) {
        // The failed mark makes later runs of Load pass over this module; the exception still
        // reaches the caller, which does the reporting.
        d->SetFailed(true);
        throw;
    }
    // Marked before the handler runs and outside the try block, so a handler that throws leaves
    // the module loaded, not failed.
    d->SetLoaded(true);
    if (host.OnAfterLoadModule) host.OnAfterLoadModule(*loaded);
}

// Runs over all registered modules, or just the must-load ones. Modules already loaded or failed
// are skipped, so LoadSysModules followed by LoadModules handles each module once, and the second
// call takes what the first left out.
void TqxModuleManager::Load(bool mustLoadOnly) {
    auto& reg = qxModuleLicense();
    std::vector<std::string> absent, notShipped;
    for (int i = 0; i < reg.GetModuleCount(); ++i) {
        TqxModuleDescriptor& d = reg.GetModule(i);
        if ((mustLoadOnly && !d.MustLoad()) || d.Loaded() || d.Failed()) continue;
        // With an error code, exists does not throw; a path that cannot be examined counts as
        // absent.
        std::error_code ec;
        if (!std::filesystem::exists(d.FilePath(), ec)) {
            // Absent modules are named together, once a run; one the install does
            // not ship only in the log.
            d.SetFailed(true);
            // The set is keyed by file name, so two descriptors that share a file still give one
            // entry in the message.
            if (named_.insert(d.FileName()).second) (d.Shipped() ? absent : notShipped).push_back(d.FileName());
            continue;
        }
        // One module that fails to load is logged and shown, and the loop goes on with the rest.
        try {
            LoadModule(d.ModuleType());
        } catch (const std::exception& e) {
            ClientLog(e.what());
            TqxClientUtils::ShowWarn(e.what());
        }
    }
    // Joins the names with the Chinese enumeration comma and puts none before the first: a.dll and
    // b.dll become "a.dll、b.dll".
    auto names = [](const std::vector<std::string>& files) {
        std::string out;
        for (auto& n : files) out += (out.empty() ? "" : "、") + n;
        return out;
    };
    if (!notShipped.empty()) ClientLog("模块" + names(notShipped) + "不随本系统安装，其功能不提供");
    if (absent.empty()) return;
    const std::string text = "模块" + names(absent) + "不存在，不能加载, 该模块的功能将无法使用！";
    ClientLog(text);
    TqxClientUtils::ShowWarn(text);
}

void TqxModuleManager::LoadSysModules() { Load(true); }
void TqxModuleManager::LoadModules() { Load(false); }

// ---- TqxEditStyleController ----

ui::SpinEditStyle& TqxEditStyleController::GetEditStyle(const std::string& name) {
    // A null pointer from the host and a style of another kind both make the cast null and end in
    // the same exception, so the returned reference is always to a spin style.
    auto* s = dynamic_cast<ui::SpinEditStyle*>(Framework.Host().GetEditStyle(name));
    if (!s) throw Exception("\"" + name + "\"是非Spin型Style");
    return *s;
}

ui::ColorStyle* TqxEditStyleController::GetColorStyle(const std::string& name) {
    return Framework.Host().GetColorStyle(name);
}

ui::EditStyle* TqxEditStyleController::GetMoneyEditStyle(const std::string& name) {
    return Framework.Host().GetMoneyEditStyle(name);
}

// A null control is ignored, but a control that is not a QDoubleSpinBox raises an exception with
// its object name, because a spin style can be applied to nothing else.
void TqxEditStyleController::SetControlEditingStyle(QWidget* edit, const std::string& name) {
    if (!edit) return;
    auto* box = qobject_cast<QDoubleSpinBox*>(edit);
    if (!box) throw Exception("控件\"" + edit->objectName().toStdString() + "\"不是Spin型控件");
    GetEditStyle(name).ApplyTo(*box);
}

void TqxEditStyleController::SetStyleDisplayFormat(const std::string& name, const std::string& format) {
    GetEditStyle(name).DisplayFormat = QString::fromStdString(format);
}

// ---- TqxFramework ----

TqxFramework::TqxFramework(TqxClientModuleManager& host)
    : host_(host),
      db_(std::make_unique<TqxFWDBObject>(*this)),
      modules_(std::make_unique<TqxModuleManager>(*this)),
      styles_(std::make_unique<TqxEditStyleController>(*this)) {}

TqxFramework::~TqxFramework() {
    // The keep-alive goes first, while the rest of the object still stands, because its report
    // callback captures this.
    keepAlive_.reset();
    // The channel is shared and can outlive the framework, and its callbacks capture this, so they
    // are cleared. That is done just for the channel they were installed on.
    if (auto& ch = host_.Channel(); ch && handled_ == ch.get()) {
        ch->OnConnected = nullptr;
        ch->OnDisconnected = nullptr;
        ch->OnLoginNeeded = nullptr;
        ch->Events().SetNotify(nullptr);
    }
}

// The instance is stored before AppInit runs, so code called from there can already use
// Framework(). A second call keeps the existing object and its first host, but sets the version
// and runs AppInit again.
TqxFramework& TqxFramework::InitFramework(TqxClientModuleManager& host, TqxAppType appType, TqxSeriesType seriesType) {
    if (!Instance()) Instance().reset(new TqxFramework(host));
    TqxAppVersion::InitializeVersion(appType, seriesType);
    Instance()->AppInit();
    return *Instance();
}

bool TqxFramework::HasInstance() { return Instance() != nullptr; }
// The selectors are destroyed before the instance, while Framework() still answers; afterwards it
// would throw.
void TqxFramework::DestroyInstance() {
    DestroyGoodsSelector();
    DestroyBaseInfoSelectController();
    Instance().reset();
}

// Can run more than once: the module load, the channel handlers, the event sink and the selectors
// are each guarded by a check of what already exists. The order matters, since each later step
// uses what an earlier one set up.
void TqxFramework::AppInit() {
    // The screen's calls wait beside it.
    InstallServerWait();
    qxModuleLicense().SetModuleFolder(ClientFolder());
    if (!host_.IsLoaded(ModuleFileName("qxSystem.dll"))) {
        // Loaded directly and not through Load, so a failure here goes to the log without a
        // message box.
        try {
            modules_->LoadModule(mtSystem, false);
        } catch (const std::exception& e) {
            ClientLog(std::string("系统模块不能载入：") + e.what());
        }
    }
    // If the module is not found the pointer stays null: the optional interfaces then answer null,
    // and those fetched through Required throw.
    if (!systemModule_) systemModule_ = host_.ModuleByName("qxSystem.Library");
    // The channel has to be set up before the handlers are installed, because
    // InstallChannelHandlers returns without doing anything when there is none.
    GetSystemInterface().InitChannel();
    InstallChannelHandlers();
    if (!sink_) sink_ = &ClientMessageBroker();
    // The selectors of base information, once the system module's lookups exist.
    if (!SelectController() && systemModule_) {
        // Registration comes before publishing, so SelectController() does not give out a
        // controller with selectors still to be added. If registration throws, the next AppInit
        // tries again.
        BaseInfoSelectController().RegisterAllSelectors();
        SetSelectController(&BaseInfoSelectController());
    }
}

void TqxFramework::InstallChannelHandlers() {
    auto& ch = host_.Channel();
    // handled_ remembers which channel has the callbacks, so repeated calls do nothing until the
    // host holds a different channel.
    if (!ch || handled_ == ch.get()) return;
    handled_ = ch.get();
    // Connection notices may come from the receive thread: they run here queued.
    ch->OnConnected = [this] { QMetaObject::invokeMethod(this, [this] { OnChannelConnected(); }, Qt::QueuedConnection); };
    // The queued call has this as its context object, so Qt drops it if the framework is destroyed
    // before it is delivered.
    ch->OnDisconnected = [this] {
        QMetaObject::invokeMethod(this, [this] { OnChannelDisconnected(); }, Qt::QueuedConnection);
    };
    // Not queued like its neighbours: the channel needs the answer at once, so the login runs
    // inside the channel's call.
    ch->OnLoginNeeded = [this] { return OnLoginNeeded(); };
    ch->Events().SetNotify([this] { QMetaObject::invokeMethod(this, [this] { PumpEvents(); }, Qt::QueuedConnection); });
}

// Calls Pump again after each exception and stops at its first normal return. This relies on Pump
// having taken the failing event off its queue before it throws.
void TqxFramework::PumpEvents() {
    auto& ch = host_.Channel();
    if (!ch) return;
    for (;;) {
        try {
            ch->Events().Pump();
            return;
        } catch (const std::exception& e) {
            // One failed event; the others still go.
            ClientLog(std::string("推送消息处理失败：") + e.what());
        }
    }
}

IqxClientHost* TqxFramework::GetAppHost() const { return &host_; }
ui::BarManager* TqxFramework::GetBarManager() const { return host_.BarManager; }
ui::PageControl* TqxFramework::GetPageControl() const { return host_.PageControl; }
const std::shared_ptr<remoting::RemoteChannel>& TqxFramework::GetChannel() const { return host_.Channel(); }

// Turns a missing service into an exception, so callers such as StartTick can dereference the
// result without a check.
std::shared_ptr<remoting::RemoteService> TqxFramework::GetROService(const std::string& name) {
    auto s = host_.GetROService(name);
    if (!s) throw Exception("找不到远程服务：" + name);
    return s;
}

std::string TqxFramework::GetClientId() const {
    if (!host_.Channel()) throw Exception("客户端没有登录，没有ClientId!");
    return host_.Channel()->ClientId().ToString();
}

int64_t TqxFramework::GetId() { return GetSystemInterface().GetId(); }
int64_t TqxFramework::GetStepId(int32_t count) { return GetFrameworkService().GetStepId(count); }

IqxClientSystem& TqxFramework::GetSystemInterface() {
    if (!system_) system_ = &host_.GetSystemIntf();
    return *system_;
}

IqxBillSupport& TqxFramework::GetBillSupportInterface() {
    if (!bill_) bill_ = &host_.GetBillSupportIntf();
    return *bill_;
}

IqxClientBaseInfo& TqxFramework::GetBaseInfoInterface() {
    // The pointer is stored only after Required succeeds; a failed request throws and is tried
    // afresh next time.
    if (!baseInfo_) baseInfo_ = &Required<IqxClientBaseInfo>(systemModule_);
    return *baseInfo_;
}

IqxFrameworkService& TqxFramework::GetFrameworkService() {
    if (!frameworkService_) frameworkService_ = &Required<IqxFrameworkService>(systemModule_);
    return *frameworkService_;
}

IqxBaseInfoLookupEx& TqxFramework::GetLookupInterface() { return Required<IqxBaseInfoLookupEx>(systemModule_); }
// This and the following getters give null when the system module is missing or lacks the
// interface. They cast on each call, so they need no reset.
IqxClientBillPrint* TqxFramework::GetBillPrintInterface() { return dynamic_cast<IqxClientBillPrint*>(systemModule_); }
IqxGoodsUtils* TqxFramework::GetGoodsUtilsInterface() { return dynamic_cast<IqxGoodsUtils*>(systemModule_); }
IqxClientLogin* TqxFramework::GetLoginInterface() { return dynamic_cast<IqxClientLogin*>(systemModule_); }
IqxPromotion* TqxFramework::GetPromotionInterface() { return dynamic_cast<IqxPromotion*>(systemModule_); }
IqxClientQuery* TqxFramework::GetQueryInterface() { return dynamic_cast<IqxClientQuery*>(systemModule_); }

// Guard for commands that need the server. It returns normally when the client is connected or the
// attempt succeeds; a declined or failed attempt shows a tip and reaches Abort().
void TqxFramework::CheckConnection() {
    if (connected_) return;
    if (TqxClientUtils::ChoiceYesNo("您目前处于离线状态，是否尝试和服务器连接？", "连接")) {
        if (TestConnection()) return;
        TqxClientUtils::ShowTip("和服务器连接失败，不能操作当前功能，请稍后再试！");
    } else {
        TqxClientUtils::ShowTip("没有和服务器连接，不能操作当前功能！");
    }
    Abort();
}

// Chooses between two attempts. If the keep-alive belongs to the current, active channel, the
// server is asked once more over it; otherwise the port is probed first and a full login follows
// only if something answers there.
bool TqxFramework::TestConnection() {
    auto& progress = SimpleProgressBarObject();
    progress.StartWithTitle(QString::fromUtf8("正在尝试和服务器连接，请稍等..."));
    bool ok = false;
    // Every call of the attempt waits a short while (a login's several calls 10 s
    // each): a server that does not answer does not hold the screen for long.
    remoting::AnswerWaitLimit shortly{std::chrono::seconds(10)};
    auto& ch = host_.Channel();
    if (keepAlive_ && ch && keepAlive_->Channel() == ch->SharedChannel() && ch->Active()) {
        // The connection stands; the server only stopped answering: asked once more.
        std::string why;
        const auto outcome = keepAlive_->CallNow(std::chrono::milliseconds(kAnswerWaitMs), &why);
        if (outcome == remoting::KeepAlive::Outcome::Answered) {
            SetAnswering(true);
            // SetAnswering does nothing when answering_ is already true, as after a refused login
            // that left the client offline, so the online state is set here.
            if (!connected_) OnChannelConnected();
            ok = true;
        } else if (outcome == remoting::KeepAlive::Outcome::SessionGone) {
            SetAnswering(true);
            // The server answers but no longer knows the session, so success now depends on a new
            // login.
            ok = OnLoginNeeded();
        } else {
            ClientLog("服务器仍然没有应答：" + why);
        }
    } else if (TestConnect(ClientConfig().Server, ClientConfig().Port, 2)) {
        try {
            LoginObject().SetReLogin(true);
            std::string error;
            ok = LoginObject().TryLogin(error);
        } catch (const std::exception& e) {
            ClientLog(std::string("重新连接失败：") + e.what());
            ok = false;
        }
    }
    progress.Stop();
    return ok;
}

// Starts the keep-alive, building a new one when there is none or when the channel has changed. An
// existing one for the same channel is reused, which is how ticking resumes after StopTick.
void TqxFramework::StartTick() {
    auto& ch = host_.Channel();
    if (!ch) return;
    if (!keepAlive_ || keepAlive_->Channel() != ch->SharedChannel()) {
        // The old keep-alive is released before its replacement is built, so two never run side by
        // side.
        keepAlive_.reset();
        // The system module's GetServerTime, sent beside the screen.
        const remoting::NamedRequest time(*GetROSystemService(), "GetServerTime");
        keepAlive_ = std::make_unique<remoting::KeepAlive>(
            ch->SharedChannel(), time.Request(), std::chrono::milliseconds(kTickMs),
            std::chrono::milliseconds(kAnswerWaitMs), [this](remoting::KeepAlive::Outcome o, const std::string& why) {
                // The outcome travels as an int and OnChannelTimerTick casts it back. Queuing
                // moves the work to the framework's thread, where the state may be changed and a
                // login may run.
                QMetaObject::invokeMethod(
                    this, [this, o, why] { OnChannelTimerTick(static_cast<int>(o), why); }, Qt::QueuedConnection);
            });
        // While the screen's calls wait, the server is asked over a connection of its
        // own (its time needs no login); silent, it ends them with the words below.
        const remoting::NamedRequest probe(*GetROMainService(), "GetServerTime");
        keepAlive_->SetProbe(probe.Request(), kServerSilentText);
    }
    keepAlive_->Start();
}

// Stops the ticking but keeps the object, so TestConnection can still use it for a single call.
void TqxFramework::StopTick() {
    if (keepAlive_) keepAlive_->Stop();
}

bool TqxFramework::TickActive() const { return keepAlive_ && keepAlive_->Running(); }

void TqxFramework::PostMainWindowMesssage(int message, intptr_t wParam, intptr_t lParam) {
    // postEvent takes ownership of the event, which Qt deletes after delivery. Without a main
    // window no event is created and the message is dropped.
    if (mainWindow_) QCoreApplication::postEvent(mainWindow_, new TqxWindowMessage(message, wParam, lParam));
}

// Splits the time into whole seconds and hundredths for the two message parameters. The small
// addition offsets binary rounding before truncation: 1.15 leaves 14.99999... after the
// multiplication, which would be cut to 14, and gives 1 and 15 with it.
void TqxFramework::ShowQueryTime(double seconds) {
    const auto whole = static_cast<intptr_t>(seconds);
    const auto hundredths = static_cast<intptr_t>((seconds - static_cast<double>(whole)) * 100.0 + 1e-9);
    PostMainWindowMesssage(WM_QUERYTIME, whole, hundredths);
}

ui::SpinEditStyle& TqxFramework::GetEditStyle(const std::string& name) { return styles_->GetEditStyle(name); }
void TqxFramework::SetControlEditingStyle(QWidget* edit, const std::string& name) {
    styles_->SetControlEditingStyle(edit, name);
}
void TqxFramework::SetStyleDisplayFormat(const std::string& name, const std::string& format) {
    styles_->SetStyleDisplayFormat(name, format);
}

void TqxFramework::LogDataAdapterParams(const remoting::NamedRequest& request) {
    for (auto& p : request.Params()) {
        // Result parameters are passed over, so the log shows what the call was given and not what
        // it returned.
        if (p.flag == remoting::ParamFlag::Result) continue;
        Variant v = remoting::ScalarOf(request.Param(p.name));
        std::string text = v.IsEmptyOrNull() ? std::string("<null>") : v.AsString();
        ClientLog(p.name + "=" + text);
    }
}

void TqxFramework::OnChannelConnected() {
    connected_ = true;
    PostMainWindowMesssage(WM_NETWORKSTATUS, 1, 0);
}

void TqxFramework::OnChannelDisconnected() {
    connected_ = false;
    // SetAnswering acts only on a change. Had this stayed false, the first silence on the new
    // connection would go unnoticed.
    answering_ = true;  // a new connection starts over
    StopTick();
    PostMainWindowMesssage(WM_NETWORKSTATUS, 0, 0);
    // A clerk who was logged in is logged in again once the server is back.
    if (LoginObjectExists() && LoginObject().LoggedIn()) WatchForServer();
}

void TqxFramework::WatchForServer() {
    // The timer is created once and reused; when it is already active it is left alone, so
    // repeated disconnects do not put off the next look.
    if (!watch_) {
        watch_ = std::make_unique<QTimer>();
        watch_->setInterval(kTickMs);
        QObject::connect(watch_.get(), &QTimer::timeout, this, [this] { LookForServer(); });
    }
    if (!watch_->isActive()) watch_->start();
}

void TqxFramework::LookForServer() {
    auto& ch = host_.Channel();
    // The watch ends itself when the connection is back, the channel is gone or nobody is logged
    // in any more.
    if (connected_ || !ch || !LoginObjectExists() || !LoginObject().LoggedIn()) {
        watch_->stop();
        return;
    }
    // One look at a time, beside the screen; the login waits for a screen not busy
    // with a call or a box of its own.
    if (looking_ || TqxServerWait::Waiting()) return;
    looking_ = true;
    // Host and port are copied because the detached thread may outlive both the channel and the
    // framework.
    const std::string host = ch->Host();
    const int port = ch->Port();
    // The probe can block while it waits for the server, so it runs on its own thread and touches
    // no framework state; looking_ keeps a second one from starting meanwhile.
    std::thread([host, port] {
        const bool there = TestConnect(host, port, 2);
        // Told on the screen's thread, to the framework of then (if any).
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [there] { if (HasInstance()) Framework().ServerLooked(there); }, Qt::QueuedConnection);
    }).detach();
}

void TqxFramework::ServerLooked(bool AThere) {
    // Cleared before any return, or LookForServer would never start another look.
    looking_ = false;
    // Checked again because the connection may have come back, or the clerk logged out, while the
    // probe ran.
    if (!AThere || connected_ || !LoginObject().LoggedIn()) return;
    ClientLog("服务器恢复应答，重新登录");
    try {
        std::string error;
        if (!LoginObject().TryLogin(error)) ClientLog("重新登录失败：" + error);
    } catch (const remoting::ERemotingError& e) {
        // Not ready yet: looked at again.
        ClientLog(std::string("重新登录失败：") + e.what());
        // Returns with the timer still running, so the next timeout looks again. A refused login
        // or another kind of exception goes on to stop the watch.
        return;
    } catch (const std::exception& e) {
        ClientLog(std::string("重新登录失败：") + e.what());
    }
    // Logged in, or refused (the next command asks).
    watch_->stop();
}

// Acts only when the answer state changes, so repeated ticks with the same outcome neither fill
// the log nor post messages.
void TqxFramework::SetAnswering(bool yes, const std::string& why) {
    if (yes == answering_) return;
    answering_ = yes;
    if (!yes) {
        ClientLog("服务器没有应答：" + why);
        // A silent server counts as offline although the channel may still be open. The keep-alive
        // is not stopped here, so a later answer can bring the client back.
        connected_ = false;
        PostMainWindowMesssage(WM_NETWORKSTATUS, 0, 0);
        return;
    }
    ClientLog("服务器恢复应答");
    auto& ch = host_.Channel();
    // An answer alone is not enough: the client goes online again only if the channel is active.
    if (ch && ch->Active()) {
        connected_ = true;
        PostMainWindowMesssage(WM_NETWORKSTATUS, 1, 0);
    }
}

// Turns a login that throws into a plain refusal. The channel's callback, TestConnection and the
// tick handler all rely on getting a bool.
bool TqxFramework::OnLoginNeeded() {
    try {
        std::string error;
        return LoginObject().TryLogin(error);
    } catch (const std::exception& e) {
        ClientLog(std::string("重新登录失败：") + e.what());
        return false;
    }
}

void TqxFramework::OnChannelTimerTick(int outcome, const std::string& why) {
    // A report of a keep-alive stopped since, or before anyone logged in, changes nothing.
    if (!TickActive() || !LoginObject().LoggedIn()) return;
    switch (static_cast<remoting::KeepAlive::Outcome>(outcome)) {
        case remoting::KeepAlive::Outcome::Answered: SetAnswering(true); break;
        case remoting::KeepAlive::Outcome::NoAnswer: SetAnswering(false, why); break;
        case remoting::KeepAlive::Outcome::SessionGone:
            // The server went on without the session (it was silent too long): a new
            // login; refused, the client is offline until CheckConnection tries again.
            SetAnswering(true);
            if (!OnLoginNeeded()) {
                // Further ticks would find the session gone again and repeat the login each time,
                // so they are stopped after a refusal.
                StopTick();
                connected_ = false;
                PostMainWindowMesssage(WM_NETWORKSTATUS, 0, 0);
            }
            break;
        case remoting::KeepAlive::Outcome::Failed:
            // A dropped channel reports itself; other failures are the next call's.
            break;
    }
}

// Reads the first table of the answer into AInto and ignores others. The query runs before AInto
// is closed, so a call that throws leaves the old contents. An empty answer, or one without
// tables, ends with the table opened, so the caller need not treat it apart.
void ReadNamedQuery(const std::string& ACall, data::DataTable& AInto) {
    Bytes packet = Framework().GetFrameworkService().GetDataSet(Variant(ACall));
    AInto.Close();
    if (!packet.empty()) {
        data::DataStreamReader reader(std::move(packet));
        auto names = reader.TableNames();
        if (!names.empty()) reader.ReadTable(names.front(), AInto);
    }
    if (!AInto.Active()) AInto.Open();
}

// Wraps the value in single quotes and doubles those inside it: it's becomes 'it''s', and an empty
// value becomes ''.
std::string NamedQueryText(const std::string& AValue) {
    std::string r = "'";
    for (char c : AValue) {
        if (c == '\'') r += '\'';
        r += c;
    }
    return r + "'";
}

// Never creates the framework, and throws before InitFramework and after DestroyInstance. Code
// that may run then, such as the late report of a server look, asks HasInstance first.
TqxFramework& Framework() {
    if (!Instance()) throw Exception("应用程序框架还未初始化！");
    return *Instance();
}

TqxModuleManager& ModuleManager() { return Framework().Modules(); }
TqxEditStyleController& EditStyleController() { return Framework().EditStyles(); }

}  // namespace qx
