/*
 * Takes the client from its stored settings to a logged-in session and back. The helper's current
 * context is the one LoginInfo() hands out, so the windows, the login call and the saved
 * configuration share one server, account set and user. The helper points the common channel at a
 * server before it asks for account sets and users. TryLogin then checks versions, logs in over
 * that channel and starts permissions, events and the tick, which Logout takes down again. The
 * list for the account-set dialog comes by HTTP from a separate assist port.
 */
#include "qxLogin.h"

#include "qxBaseInfoSelector.h"

#include "qxActionPermit.h"

#include <httplib.h>

#include "fuLogin.h"
#include "fuProfileSelect.h"
#include "qxBars.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientMessages.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxFileVersion.h"
#include "qxFramework.h"
#include "qxModules.h"
#include "qxRemoteService.h"
#include "qxServerWait.h"
#include "qxStringList.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxVersions.h"

namespace qx {

// ---- TqxLoginHelper ----

TqxLoginHelper::TqxLoginHelper() { LoadLastInfo(); }

void TqxLoginHelper::LoadLastInfo() {
    auto& cfg = ClientConfig();
    cfg.LoadXMLConfig(true);
    last_.UserId = cfg.UserId;
    last_.SetProfileName(cfg.ProfileName);
    last_.Server = cfg.Server;
    last_.Port = cfg.Port;
    last_.AssignTo(current_);
    if (HasLoginInfo() && CanConnect(current_.Server, current_.Port)) {
        // Set before ServerChanged, whose failures clear only valid_: a server that answers but
        // lacks the account set stays reachable while CanLogin() is false.
        reachable_ = true;
        ServerChanged();
    } else {
        reachable_ = false;
        valid_ = false;
    }
}

// A user is not required here. Port 0, the context's default, counts as not set.
bool TqxLoginHelper::HasLoginInfo() const {
    return !current_.Server.empty() && current_.Port > 0 && !current_.ProfileName.empty();
}

bool TqxLoginHelper::CanConnect(const std::string& server, int32_t port) const { return TestConnect(server, port, 2); }

void TqxLoginHelper::ChangeServer(const std::string& server, int32_t port, const std::string& profile) {
    current_.Server = server;
    current_.Port = port;
    current_.SetProfileName(profile);
    ServerChanged();
}

// Probes, points the channel, activates it, then loads the lists. A failure on the way leaves
// valid_ false, and only a complete pass lets the account set's presence decide it.
void TqxLoginHelper::ServerChanged() {
    if (!HasLoginInfo()) return;
    if (!CanConnect(current_.Server, current_.Port)) {
        TqxClientUtils::ShowTip("不能连接到服务器：" + current_.Server + ",请检查服务器地址是否正确");
        valid_ = false;
        return;
    }
    auto& ch = Framework().GetChannel();
    ch->SetTarget(current_.Server, static_cast<uint16_t>(current_.Port));
    try {
        // RunBeside has to return only after the call has ended and pass its exception on: the
        // catch below and the captured reference rely on that.
        RunBeside([&ch] { ch->SetActive(true); });
    } catch (const std::exception&) {
        TqxClientUtils::ShowTip("不能连接到服务器：" + current_.Server + ",请检查服务器地址是否正确");
        valid_ = false;
        return;
    }
    // Kept in the configuration object as soon as the channel is active, even if the lists below
    // fail; Login() does the saving.
    ClientConfig().Server = current_.Server;
    ClientConfig().Port = current_.Port;
    // Account sets come first, because RefreshUserList looks the current one up among them.
    if (RefreshProfiles() && RefreshUserList()) {
        reachable_ = true;
        valid_ = ProfileExists(current_.ProfileName);
    } else {
        valid_ = false;
    }
}

bool TqxLoginHelper::RefreshProfiles() {
    // Emptied before the call, so a failure leaves no names of the former server; ProfileExists
    // then asks again by itself.
    profiles_.clear();
    try {
        profiles_ = Framework().GetFrameworkService().GetConnections();
        return true;
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip("不能取得远程服务：" + current_.Server + ".qxService" +
                                TqxClientUtils::GetErrorMessage(e.what()));
        return false;
    }
}

bool TqxLoginHelper::ProfileExists(const std::string& name) {
    // An empty list is fetched on demand without a tip, and a failed fetch counts as "not there".
    if (profiles_.empty()) {
        try {
            profiles_ = Framework().GetFrameworkService().GetConnections();
        } catch (const std::exception&) {
            return false;
        }
    }
    for (auto& p : profiles_)
        if (text::SameText(p, name)) return true;
    return false;
}

bool TqxLoginHelper::RefreshUserList() {
    if (!HasLoginInfo()) {
        TqxClientUtils::ShowTip("没有账套登录信息，不能获取用户列表！");
        return false;
    }
    // No tip here: an unknown account set is reported only through the result.
    if (!ProfileExists(current_.ProfileName)) return false;
    try {
        // The text is fetched before users_ is touched, so a failing call keeps the former users.
        users_.FromXML(Framework().GetFrameworkService().GetUserInfosAsXML(current_.ProfileName));
        return true;
    } catch (const std::exception& e) {
        ClientLog(std::string("获取用户列表失败：") + e.what());
        TqxClientUtils::ShowTip(
            "获取用户列表失败，可能的原因有：1.连接参数和账套设置不正确\r  2.服务器账套状态不正确，请点击[账套选择]重新设置");
        return false;
    }
}

// Null also when the object found is of another type; the two lookups below turn null into an
// empty string.
std::shared_ptr<TqxUserObject> TqxLoginHelper::GetUserObject(int64_t id) const {
    return std::dynamic_pointer_cast<TqxUserObject>(users_.Find(id));
}

std::string TqxLoginHelper::GetUserNameById(int64_t id) const {
    auto u = GetUserObject(id);
    return u ? u->ObjectName : std::string();
}

std::string TqxLoginHelper::GetUserCodeById(int64_t id) const {
    auto u = GetUserObject(id);
    return u ? u->ObjectCode : std::string();
}

// ---- TqxLoginObject ----

TqxLoginObject::TqxLoginObject() : helper_(std::make_unique<TqxLoginHelper>()) {}

std::string TqxLoginObject::ClientVersion() { return TqxSysUtils::GetApplicationVersion(); }

bool TqxLoginObject::Login() {
    auto& ctx = LoginInfo();
    // The saved copy lets RestoreContext() bring back the user who was there before the window
    // changes the context.
    if (reLogin_) {
        helper_->SaveContext();
        helper_->RefreshUserList();
    }
    bool ok = false;
    {
        // The inner block destroys the window before the configuration is written and the action
        // history replaced.
        TfmLogin dlg(*this);
        ok = dlg.exec() == QDialog::Accepted;
    }
    // Reset before the result is looked at, so a cancelled switch does not leave the next Login()
    // in re-login mode.
    reLogin_ = false;
    if (!ok) return false;
    auto& cfg = ClientConfig();
    // The password is not among the values copied to the configuration; it stays in the context.
    cfg.UserId = ctx.UserId;
    cfg.UserName = ctx.UserName;
    cfg.ProfileName = ctx.ProfileName;
    cfg.Port = ctx.Port;
    cfg.Server = ctx.Server;
    cfg.SaveXMLConfig();
    loggedIn_ = true;
    cfg.LoadXMLConfig(false);
    QToolBar* bar = nullptr;
    if (auto* bars = Framework().GetBarManager(); bars && bars->Bars().size() > 1) bar = bars->Bars()[1];
    // Cleared first: the argument of the next call is built before that call runs, so the new
    // history would otherwise be constructed while the old one was still set.
    SetActionHistory(nullptr);
    SetActionHistory(std::make_unique<TqxActionHistory>(bar, ctx.UserId));
    return true;
}

// Returns only when everything matches. Abort() must leave by an exception, since the code after
// the first check uses v without testing it; a failed read is refused like a mismatch.
void TqxLoginObject::CheckVersions(const std::string& profileName) {
    std::unique_ptr<TqxServerVersionInfo> v;
    try {
        v = Framework().GetFrameworkService().GetServerVersionInfo(profileName);
    } catch (const std::exception& e) {
        ClientLog(std::string("读取服务器版本失败：") + e.what());
        v.reset();
    }
    if (!v) {
        TqxClientUtils::ShowTip("服务器与客户端版本不一致，不能登录");
        Abort();
    }
    const auto& mine = AppVersion();
    if (v->AppType != mine.GetAppType() || v->SeriesType != mine.GetSeriesType() ||
        !text::SameText(v->CustomizeVersion, mine.GetCustomizeVersion())) {
        TqxClientUtils::ShowTip("客户端和服务器程序不匹配，不能登录！");
        Abort();
    }
    if (v->ProfileSeriesType != mine.GetSeriesType()) {
        TqxClientUtils::ShowTip("账套类型不匹配，不能登录！");
        Abort();
    }
    const std::string client = ClientVersion();
    // Compared number by number: "5.0.0.10" is newer than "5.0.0.9".
    if (CompareVersions(client, v->Version) != 0 || CompareVersions(client, v->ProfileVersion) != 0) {
        const std::string pad(17, ' ');
        TqxClientUtils::ShowTip("系统版本号不一致，不能登录！\r\n\r\n客户端版本：" + client + pad + "\r\n服务器版本：" +
                                v->Version + pad + "\r\n账套版本：  " + v->ProfileVersion + pad + "\r\n");
        Abort();
    }
}

bool TqxLoginObject::TryLogin(std::string& error) {
    auto& ctx = LoginInfo();
    // Taken before loggedIn_ is set below; it tells later whether an event sink of an earlier
    // login has to be stopped first.
    const bool was = loggedIn_;
    CheckVersions(ctx.ProfileName);
    IqxClientLogin* login = Framework().GetLoginInterface();
    if (!login) throw Exception("系统模块没有载入，系统不能运行！");
    error.clear();
    // A new login reloads the partner cache in full.
    if (BaseInfoSelectControllerExists())
        if (auto* s = BaseInfoSelectController().FindSelectorSetup(stPartner); s && s->Cache) s->Cache->LastRefresh = TDateTime();
    // False with a text in error means the server refused; a version mismatch or a missing login
    // module leaves by exception instead. On a refusal loggedIn_ keeps its former value.
    const bool ok = login->ClientLogin(std::to_string(ctx.UserId), ctx.Password, ctx.ProfileName, error);
    if (!ok) {
        ClientLog("登录失败：用户" + std::to_string(ctx.UserId) + " 账套：" + ctx.ProfileName + " " + error);
        return false;
    }
    loggedIn_ = true;
    ++logins_;
    // Looked up in the helper's user list, so both stay empty when that list does not hold the id.
    ctx.UserName = helper_->GetUserNameById(ctx.UserId);
    ctx.UserCode = helper_->GetUserCodeById(ctx.UserId);
    ClientLog("用户登录：" + ctx.UserCode + " " + ctx.UserName + " 账套：" + ctx.ProfileName + " 服务器：" +
              ctx.Server + ":" + std::to_string(ctx.Port));
    Framework().SetConnected(true);
    ClientConfig().LoadDBConfig();
    PermitController().InitUser(ctx.UserId);
    PermitController().Refresh();
    IqxClientEventSink* sink = Framework().EventSink();
    if (sink) {
        if (was) sink->Stop();
        sink->Start();
    }
    Framework().StartTick();
    ClientPosList().InitRegisteredPosList();
    return true;
}

// The tick stops in every case. If the channel is connected but the server does not answer the
// probe, loggedIn_ stays true, and the next TryLogin stops the sink before starting it.
void TqxLoginObject::Logout() {
    Framework().StopTick();
    if (Framework().Connected() && loggedIn_) {
        auto& ch = Framework().GetChannel();
        if (ch && TestConnect(ch->Host(), ch->Port(), 2)) {
            if (auto* c = LocalCacheManager().FindCache(TqxLocalGoodsUnitCache::GetCacheName())) c->Clear();
            // Events stop before the remote logout, while the session still exists.
            if (IqxClientEventSink* sink = Framework().EventSink()) sink->Stop();
            if (IqxClientLogin* login = Framework().GetLoginInterface()) login->Logout();
            loggedIn_ = false;
            ClientLog("用户注销：" + LoginInfo().UserCode);
        }
    } else if (!Framework().Connected()) {
        loggedIn_ = false;
    }
}

bool TqxLoginObject::SwitchUser() {
    // Set before Login(), which reads it to refresh the user list before its window opens.
    reLogin_ = true;
    helper_->SaveContext();
    Logout();
    // Cancelled, nobody is logged in: the previous user's session has ended.
    return Login();
}

bool TqxLoginObject::Setup() {
    TqxProfileSelector selector;
    if (!selector.Execute()) return false;
    auto& c = selector.Context();
    // True means the dialog was confirmed, not that the server answered; Helper().Valid() tells
    // that.
    helper_->ChangeServer(c.Server, c.Port, c.ProfileName);
    return true;
}

void TqxLoginObject::SetConnectionParams(const TqxLoginContext* context) {
    const TqxLoginContext& c = context ? *context : LoginInfo();
    auto& ch = Framework().GetChannel();
    ch->SetTarget(c.Server, static_cast<uint16_t>(c.Port));
}

namespace {
std::unique_ptr<TqxLoginObject>& LoginInstance() {
    static std::unique_ptr<TqxLoginObject> o;
    return o;
}
}  // namespace

// Built on first use, which reads the configuration and may probe the server; LoginObjectExists()
// asks without building. The instance is stored only once its constructor has returned, so code
// run from that constructor must not call this function.
TqxLoginObject& LoginObject() {
    if (!LoginInstance()) LoginInstance() = std::make_unique<TqxLoginObject>();
    return *LoginInstance();
}

bool LoginObjectExists() { return LoginInstance() != nullptr; }
// References got from LoginObject() or LoginInfo() end here; a later call builds a new object.
void DestroyLoginObject() { LoginInstance().reset(); }
TqxLoginContext& LoginInfo() { return LoginObject().LoginInfo(); }

// ---- assist endpoint ----

std::string TqxRtcCall::Execute(const std::string& function) {
    httplib::Client client(host_, port_);
    // The time-out applies to connecting, reading and writing separately.
    const auto t = std::chrono::milliseconds(timeoutMs_);
    client.set_connection_timeout(t);
    client.set_read_timeout(t);
    client.set_write_timeout(t);
    int status = 0;
    std::string body;
    bool answered = false;
    RunBeside([&] {
        if (auto res = client.Get("/RODL/" + function)) {
            answered = true;
            status = res->status;
            body = res->body;
        }
    });
    if (!answered) throw Exception("Error waiting for a response.");
    // A status 500 with a body throws that body as the message; with an empty body it reads like
    // no answer at all.
    if (status != 200) throw Exception(body.empty() ? "Error waiting for a response." : body);
    return body;
}

// Works on a copy, so a cancelled dialog leaves the login context as it was.
TqxProfileSelector::TqxProfileSelector() { LoginInfo().AssignTo(context_); }

bool TqxProfileSelector::Execute() {
    TfmProfileSelect dlg(this);
    return dlg.exec() == QDialog::Accepted;
}

std::vector<std::string> TqxProfileSelector::GetProfileList(const std::string& server) {
    // This port belongs to the assist endpoint, not to the login context; a configured value of 0
    // or less falls back to 7796.
    const int port = ClientConfig().AssistPort > 0 ? ClientConfig().AssistPort : 7796;
    if (!TestConnect(server, port, 2)) throw Exception("不能连接到服务器,请检查服务器地址是否正确！");
    TqxRtcCall call(server, port);
    TStringList names;
    names.SetCommaText(call.Execute("GetProfileNames"));
    std::vector<std::string> r;
    for (size_t i = 0; i < names.Count(); ++i) r.push_back(names[i]);
    return r;
}

}  // namespace qx
