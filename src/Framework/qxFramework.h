// The process-wide object of the client framework: the host, the channel and its
// notifications, the outside modules' interfaces, new ids, the keep-alive, the
// reaction to a lost connection and to a server that wants a new login, window
// messages to the main window, editing styles and module loading. Created by
// InitFramework, reached through Framework(). Everything runs on the UI thread
// but the keep-alive's calls, which run on a thread of their own with a short
// wait; their outcomes, connection notices and pushed events arrive queued.
#pragma once
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "qxClientIntf.h"
#include "qxFrameworkIntf.h"
#include "qxModuleTypes.h"
#include "qxSelectorInterfaces.h"

class QTimer;
class QWidget;

namespace qx {

namespace remoting {
class KeepAlive;
class RemoteChannel;
class RemoteService;
class NamedRequest;
class Guid;
}  // namespace remoting
namespace data {
class DataTable;
}
namespace ui {
class SpinEditStyle;
}
namespace plugins {
class ModuleController;
}

class TqxClientModuleManager;
class IqxBillSupport;
class TqxFramework;

// Private window messages of the main window (Qt event types of the same numbers).
enum TqxWindowMessageId : int {
    WM_NETWORKSTATUS = 1127,
    WM_REFRESHCAPTION = 1130,
    WM_QUERYTIME = 1131,
    WM_QUERYRUNNING = 1132,
    WM_REBUILDMENU = 1133,
    WM_REFRESHSTATUSBAR = 1137,
    WM_LOGINPROGRESS = 1138,
    // A bill was saved, posted, red-worded or discarded: the warning panel and the chart refresh.
    WM_REFRESHTIPS = 1140,
};

class TqxWindowMessage : public QEvent {
public:
    TqxWindowMessage(int message, intptr_t wParam, intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(message)), Message(message), WParam(wParam), LParam(lParam) {}
    int Message;
    intptr_t WParam, LParam;
};

class TqxFrameworkHelp {
public:
    explicit TqxFrameworkHelp(TqxFramework& framework) : Framework(framework) {}
    TqxFramework& Framework;
};

// The outside modules' data adapters, asked once each.
class TqxFWDBObject : public TqxFrameworkHelp {
public:
    using TqxFrameworkHelp::TqxFrameworkHelp;
    data::RemoteDataAdapter* GetBillDataAdapter();
    data::RemoteDataAdapter* GetBillPrintDataAdapter();
    data::RemoteDataAdapter* GetGoodsDataAdapter();
    data::RemoteDataAdapter* GetLookupDataAdapter();
    data::RemoteDataAdapter* GetPromotionDataAdapter();
    data::RemoteDataAdapter* GetQueryDataAdapter();
    data::RemoteDataAdapter* GetQueryTreeDataAdapter();
    data::RemoteDataAdapter* GetSystemDataAdapter();

private:
    data::RemoteDataAdapter *bill_ = nullptr, *billPrint_ = nullptr, *goods_ = nullptr, *lookup_ = nullptr,
                            *promotion_ = nullptr, *query_ = nullptr, *queryTree_ = nullptr, *system_ = nullptr;
};

// Loading the modules of the module registry from the client folder.
class TqxModuleManager : public TqxFrameworkHelp {
public:
    using TqxFrameworkHelp::TqxFrameworkHelp;
    // The must-load modules (before login).
    void LoadSysModules();
    // Every module that may load (after login).
    void LoadModules();
    bool ModuleLoaded(TqxModuleType type) const;
    bool RetailLoaded() const { return ModuleLoaded(mtRetail); }
    bool SequenceLoaded() const { return ModuleLoaded(mtSequence); }
    bool MaterialFlowLoaded() const { return ModuleLoaded(mtMaterialFlow); }
    bool PushMoneyLoaded() const { return ModuleLoaded(mtPushMoney); }
    bool RepairLoaded() const { return ModuleLoaded(mtRepair); }
    // Loads one registered module through the host (version checked first).
    void LoadModule(TqxModuleType type, bool managed = true);

private:
    void Load(bool mustLoadOnly);
    std::set<std::string> named_;  // absent modules already named this run
};

// Named editing styles of the system module.
class TqxEditStyleController : public TqxFrameworkHelp {
public:
    using TqxFrameworkHelp::TqxFrameworkHelp;
    // "\"<name>\"是非Spin型Style" when the style is not a spin style.
    ui::SpinEditStyle& GetEditStyle(const std::string& name);
    ui::ColorStyle* GetColorStyle(const std::string& name);
    ui::EditStyle* GetMoneyEditStyle(const std::string& name);
    // Nothing for no control; "控件\"<name>\"不是Spin型控件" for one that is no spin box.
    void SetControlEditingStyle(QWidget* edit, const std::string& name);
    void SetStyleDisplayFormat(const std::string& name, const std::string& format);
    void SetEditStyle(const std::string&, ui::EditStyle*) {}
};

class TqxFramework : public QObject {
    Q_OBJECT
public:
    ~TqxFramework() override;

    // Creates the process-wide instance on the host, fixes the version record and runs AppInit.
    static TqxFramework& InitFramework(TqxClientModuleManager& host, TqxAppType appType, TqxSeriesType seriesType);
    static bool HasInstance();
    static void DestroyInstance();

    // Loads the system module (once), initialises the channel (every run), sets the event sink.
    void AppInit();
    void AppFree() {}

    TqxClientModuleManager& Host() const { return host_; }
    IqxClientHost* GetAppHost() const;
    ui::BarManager* GetBarManager() const;
    ui::PageControl* GetPageControl() const;
    const std::shared_ptr<remoting::RemoteChannel>& GetChannel() const;

    std::shared_ptr<remoting::RemoteService> GetROService(const std::string& name);
    std::shared_ptr<remoting::RemoteService> GetROBaseInfoService() { return GetROService("qxBaseInfoService"); }
    std::shared_ptr<remoting::RemoteService> GetROBillService() { return GetROService("qxBillService"); }
    std::shared_ptr<remoting::RemoteService> GetROFinanceService() { return GetROService("qxFinanceService"); }
    std::shared_ptr<remoting::RemoteService> GetROGoodsService() { return GetROService("qxGoodsService"); }
    std::shared_ptr<remoting::RemoteService> GetROLoginService() { return GetROService("LoginService"); }
    std::shared_ptr<remoting::RemoteService> GetROLookupService() { return GetROService("qxLookupService"); }
    std::shared_ptr<remoting::RemoteService> GetROMainService() { return GetROService("qxService"); }
    std::shared_ptr<remoting::RemoteService> GetROMessageService() { return GetROService("qxMessageService"); }
    std::shared_ptr<remoting::RemoteService> GetROPromotionSerivce() { return GetROService("qxPromotionService"); }
    std::shared_ptr<remoting::RemoteService> GetROQueryService() { return GetROService("qxQueryService"); }
    std::shared_ptr<remoting::RemoteService> GetRORetailService() { return GetROService("qxRetailService"); }
    std::shared_ptr<remoting::RemoteService> GetROSystemService() { return GetROService("qxSystemService"); }

    // The channel's client id as braced GUID text; "客户端没有登录，没有ClientId!" without a channel.
    std::string GetClientId() const;
    int64_t GetId();
    int64_t GetStepId(int32_t count);

    IqxClientSystem& GetSystemInterface();
    IqxBillSupport& GetBillSupportInterface();
    // These raise when the system module lacks them.
    IqxClientBaseInfo& GetBaseInfoInterface();
    IqxFrameworkService& GetFrameworkService();
    IqxBaseInfoLookupEx& GetLookupInterface();
    // These answer null when the system module lacks them.
    IqxClientBillPrint* GetBillPrintInterface();
    IqxGoodsUtils* GetGoodsUtilsInterface();
    IqxClientLogin* GetLoginInterface();
    IqxPromotion* GetPromotionInterface();
    IqxClientQuery* GetQueryInterface();

    // Makes sure the client is online, offering to reconnect; else a silent abort.
    void CheckConnection();
    // A connection that stands asks the server once more (a short wait); else probes
    // the configured server and logs in again. False on any failure.
    bool TestConnection();
    // The keep-alive: every kTickMs the server's time is asked beside the screen, its
    // answer awaited at most kAnswerWaitMs. A server that does not answer in time
    // shows the client disconnected (connected flag off, message 1127 with 0) until
    // it answers again; one that lost the session gets a new login.
    static constexpr int kTickMs = 3000, kAnswerWaitMs = 3000;
    // What a call ends with when the keep-alive finds the server silent meanwhile.
    static constexpr const char* kServerSilentText =
        "服务器没有应答（网络状态：已断开），操作未能完成。服务器恢复应答后再执行一次即可。";
    void StartTick();
    void StopTick();
    bool TickActive() const;
    // The server answered the keep-alive last time (or nothing says otherwise).
    bool ServerAnswers() const { return answering_; }

    // Posts the message when the main window is known.
    void PostMainWindowMesssage(int message, intptr_t wParam, intptr_t lParam);
    void ShowQueryTime(double seconds);
    // A bill was saved, posted, red-worded or discarded (the main window refreshes its figures).
    void NotifyBillsChanged() { PostMainWindowMesssage(WM_REFRESHTIPS, 0, 0); }
    void SetMainWindow(QObject* window) { mainWindow_ = window; }
    QObject* MainWindow() const { return mainWindow_; }
    void SetLoginWindow(QObject* window) { loginWindow_ = window; }
    QObject* LoginWindow() const { return loginWindow_; }

    bool Connected() const { return connected_; }
    void SetConnected(bool v) { connected_ = v; }
    IqxClientEventSink* EventSink() const { return sink_; }

    // Forwards to the edit-style controller.
    ui::SpinEditStyle& GetEditStyle(const std::string& name);
    void SetControlEditingStyle(QWidget* edit, const std::string& name);
    void SetStyleDisplayFormat(const std::string& name, const std::string& format);

    // Writes every parameter of the request to the log under its name.
    void LogDataAdapterParams(const remoting::NamedRequest& request);

    TqxFWDBObject& DBObject() { return *db_; }
    TqxModuleManager& Modules() { return *modules_; }
    TqxEditStyleController& EditStyles() { return *styles_; }

    // Handlers of the channel's notifications.
    void OnChannelConnected();
    // Off line; a clerk logged in is logged in again once the server answers (WatchForServer).
    void OnChannelDisconnected();
    bool OnLoginNeeded();
    // What a keep-alive call came to (on the UI thread).
    void OnChannelTimerTick(int outcome, const std::string& why);

private:
    explicit TqxFramework(TqxClientModuleManager& host);
    void InstallChannelHandlers();
    void PumpEvents();
    // Answering or not, as the keep-alive saw it: the connected state follows.
    void SetAnswering(bool yes, const std::string& why = {});
    // Every kTickMs, while a logged-in client has no connection: is the server there
    // (a connection tried beside the screen)? Once it is, a new login with the saved
    // one; refused, the client stays off line until a command asks.
    void WatchForServer();
    void LookForServer();
    void ServerLooked(bool AThere);

    TqxClientModuleManager& host_;
    plugins::ModuleController* systemModule_ = nullptr;
    IqxClientSystem* system_ = nullptr;
    IqxBillSupport* bill_ = nullptr;
    IqxFrameworkService* frameworkService_ = nullptr;
    IqxClientBaseInfo* baseInfo_ = nullptr;
    IqxClientEventSink* sink_ = nullptr;
    QPointer<QObject> mainWindow_;
    QPointer<QObject> loginWindow_;
    std::unique_ptr<remoting::KeepAlive> keepAlive_;
    std::unique_ptr<QTimer> watch_;
    bool looking_ = false;
    bool connected_ = false;
    bool answering_ = true;
    remoting::RemoteChannel* handled_ = nullptr;
    std::unique_ptr<TqxFWDBObject> db_;
    std::unique_ptr<TqxModuleManager> modules_;
    std::unique_ptr<TqxEditStyleController> styles_;
};

// The instance (InitFramework must have run; raises before).
TqxFramework& Framework();
TqxModuleManager& ModuleManager();
TqxEditStyleController& EditStyleController();

// A named query's answer (its first table) read into AInto, left open and empty
// when there is none. ACall is "Name(value, ...)"; the server binds the values.
void ReadNamedQuery(const std::string& ACall, data::DataTable& AInto);
// A text value of a named-query call: quoted, inner quotes doubled.
std::string NamedQueryText(const std::string& AValue);

}  // namespace qx
