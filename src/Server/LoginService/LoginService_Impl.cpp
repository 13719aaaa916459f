#include "LoginService_Impl.h"

#include "qxConnectionManager.h"
#include "qxFbStatement.h"
#include "qxLibrary_Invk.h"
#include "qxOperationRights.h"
#include "qxParams.h"
#include "qxPasswordHash.h"
#include "qxServerClasses.h"
#include "qxServerFramework.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxSessionObjects.h"
#include "qxText.h"

namespace qx {

namespace {

constexpr auto kForget = std::chrono::minutes(15);

bool ParseUserId(const std::string& text, int64_t& id) {
    if (text.empty() || text.size() > 19) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    id = std::stoll(text);
    return true;
}

}  // namespace

std::chrono::milliseconds TqxLoginThrottle::DelayAfter(int failures) {
    if (failures < 3) return std::chrono::milliseconds(0);
    const int step = failures - 3;  // 0, 1, 2, 3...
    return std::chrono::milliseconds(step >= 3 ? 5000 : 1000 << step);
}

std::chrono::milliseconds TqxLoginThrottle::DelayFor(const std::string& key, Clock::time_point now) {
    std::lock_guard l(m_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::chrono::milliseconds(0);
    if (now - it->second.last > kForget) {
        entries_.erase(it);
        return std::chrono::milliseconds(0);
    }
    return DelayAfter(it->second.failures);
}

std::chrono::milliseconds TqxLoginThrottle::Reserve(const std::string& key, Clock::time_point now) {
    std::lock_guard l(m_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::chrono::milliseconds(0);  // no failures: nothing waits
    auto& e = it->second;
    if (now - e.last > kForget) {
        entries_.erase(it);
        return std::chrono::milliseconds(0);
    }
    const auto gap = DelayAfter(e.failures);
    if (gap.count() == 0) return gap;
    // Tries after failures take turns, each its step after the one before.
    const auto at = std::max(now, e.next) + gap;
    e.next = at;
    return std::chrono::ceil<std::chrono::milliseconds>(at - now);
}

void TqxLoginThrottle::Failed(const std::string& key, Clock::time_point now) {
    std::lock_guard l(m_);
    if (entries_.size() > 100000) {  // forget stale keys rather than grow without bound
        for (auto it = entries_.begin(); it != entries_.end();)
            it = now - it->second.last > kForget ? entries_.erase(it) : std::next(it);
    }
    auto& e = entries_[key];
    if (e.failures > 0 && now - e.last > kForget) e.failures = 0;
    ++e.failures;
    e.last = now;
}

void TqxLoginThrottle::Succeeded(const std::string& key) {
    std::lock_guard l(m_);
    entries_.erase(key);
}

TqxLoginThrottle& LoginThrottle() {
    static TqxLoginThrottle t;
    return t;
}

bool TLoginService::ClientLogin(const std::string& AUserId, const std::string& APassword,
                                const std::string& AConnectionName, std::string& AErrorMessage) {
    auto& ctx = Context();
    // "010002" is user 10002: the tries of one user share one count however the id is written.
    int64_t parsed = 0;
    const std::string user = ParseUserId(AUserId, parsed) ? std::to_string(parsed) : AUserId;
    const std::string key = text::LowerAscii(AConnectionName) + "\n" + user + "\n" + ctx.ClientAddress();
    if (!ctx.IsRerun()) {
        // A try that must wait runs again after its turn; no thread waits for it.
        const auto wait = LoginThrottle().Reserve(key);
        if (wait.count() > 0) {
            ctx.RunAgainAfter(wait);
            return false;
        }
    }
    // A session of this client id that another connection owns is left as it is
    // unless this login proves the password of its user again.
    const bool adopt = ctx.ForeignSession() != nullptr;
    if (!adopt) {
        auto& session = ctx.CreateSession();
        if (!ctx.ClientAddress().empty()) session.SetValue("ClientAddress", Variant(ctx.ClientAddress()));
        session.SetValue("ConnectionName", Variant(AConnectionName));
    }

    std::string error;
    bool ok = false;
    try {
        ok = LoginServiceLogin(AUserId, APassword, AConnectionName, adopt, error);
    } catch (...) {
        if (!adopt) ctx.Sessions().Delete(ctx.ClientId());
        throw;
    }
    if (ok) {
        LoginThrottle().Succeeded(key);
        return true;
    }
    LoginThrottle().Failed(key);
    if (!adopt) ctx.Sessions().Delete(ctx.ClientId());
    AErrorMessage = error;
    return false;
}

bool TLoginService::LoginServiceLogin(const std::string& userId, const std::string& password,
                                      const std::string& connectionName, bool adopt, std::string& error) {
    auto& profiles = ServerObject().GetProfileList();
    auto* cm = ServerFramework().ConnectionManager;
    if (!cm || !profiles.ProfileExists(connectionName) || !cm->HasDefinition(connectionName)) {
        error = "指定名称的账套不存在，不能登录！" + connectionName;
        return false;
    }
    int64_t id = 0;
    if (!ParseUserId(userId, id)) {
        error = "登录用户名不存在！";
        return false;
    }
    std::string code, name, stored;
    int64_t canLogin = 0;
    {
        data::Lease lease;
        try {
            lease = cm->Acquire(connectionName);
        } catch (const fb::FbError& e) {
            // Not a failed login of the user: the account set cannot be opened.
            LogIt("账套<" + connectionName + ">的数据库不能打开，不能登录：" + e.what());
            const std::string what = e.what();
            throw Exception("账套<" + connectionName + ">的数据库" +
                            (what.find("already opened") != std::string::npos || what.find("\"lock\"") != std::string::npos
                                 ? "正被其他程序使用，不能登录！请与系统管理员联系。"
                                 : "不能打开，不能登录！请与系统管理员联系（详情见服务器日志）。"));
        }
        auto& tr = lease->Transaction();
        {
            fb::Statement st(tr, "select id_, code_, name_, passwd, CanLogin from employees where id_ = :ID");
            st.Set("ID", Variant(id));
            st.Execute();
            if (!st.Fetch()) {
                error = "登录用户名不存在！";
                return false;
            }
            code = st.GetString(1);
            name = st.GetString(2);
            stored = st.GetString(3);
            canLogin = st.GetInt64(4);
        }
        if (canLogin == 0) {
            error = "已被禁止登录，请与管理员联系！";
            return false;
        }
        const PasswordCheck check = VerifyPasswordCached(stored, password);
        if (!check.ok) {
            error = "登录密码不正确！";
            return false;
        }
        if (check.needsRehash) {
            // Logins that come together all try this; the first one's hash stays, the
            // others log in all the same.
            try {
                fb::Statement up(tr, "update employees set passwd = :P where id_ = :ID");
                up.Set("P", Variant(HashPassword(password)));
                up.Set("ID", Variant(id));
                up.Execute();
                lease->Commit();
            } catch (const fb::FbError& e) {
                lease->Rollback();
                LogIt(std::string("密码的存储形式未能更新：") + e.what());
            }
        }
    }
    auto& ctx = Context();
    if (adopt) {
        // Another connection's session: only its own user, in its own account set.
        auto other = ctx.ForeignSession();
        int64_t owner = -1;
        if (!other || !ParseUserId(other->Value("UserID").AsStringDef(""), owner) || owner != id ||
            !text::SameText(other->Value("ConnectionName").AsStringDef(""), connectionName)) {
            error = "会话属于其他用户，不能登录！";
            return false;
        }
        ctx.AdoptSession();
        if (!ctx.ClientAddress().empty()) ctx.CurrentSession()->SetValue("ClientAddress", Variant(ctx.ClientAddress()));
    }
    auto session = ctx.CurrentSession() ? ctx.Sessions().Find(ctx.ClientId()) : nullptr;
    if (!session || session.get() != ctx.CurrentSession()) {
        error = "登录用户名不存在！";
        return false;
    }
    session->SetValue("UserID", Variant(std::to_string(id)));
    session->SetValue("ConnectionName", Variant(connectionName));
    session->SetValue("UserCode", Variant(code));
    session->SetValue("UserName", Variant(name));
    session->SetPrincipal(text::LowerAscii(connectionName) + "\n" + std::to_string(id));
    // A new login on a session that had one replaces its session object.
    SessionObjectList().DeleteSession(session->Id());
    SessionObjectList().AddSession(session);
    LogIt("用户登录：" + code + " 账套：" + connectionName + " 地址：" + ctx.ClientAddress());
    PostServerMessage(WM_SERVER_REFRESHSESSIONS);
    return true;
}

bool TLoginService::IsUserLogin(int64_t AUserId) { return SessionObjectList().GetSessionObjectByUser(AUserId) != nullptr; }

void TLoginService::Logout() {
    auto& ctx = Context();
    remoting::Session* s = ctx.CurrentSession();
    if (!s) return;  // nothing of this connection to end
    s->SetLastAccess(remoting::Clock::now() - std::chrono::hours(24));
    SessionObjectList().EndSession(ctx.ClientId());
    PostServerMessage(WM_SERVER_REFRESHSESSIONS);
}

namespace {

remoting::ServiceRegistration LoginServiceRegistration() {
    DeclareOperationRights("LoginService", {{"ClientLogin", Everyone("不需登录：用户编号和密码")},
                                            {"IsUserLogin", Everyone("不需登录")},
                                            {"Logout", Everyone("本会话")}});
    RequireDeclaredOperations("LoginService", ContractOperations("LoginService"));
    auto inv = std::make_shared<remoting::Invoker>(*services::TLoginService_Invoker::Get());
    inv->Add("Logout", [](remoting::Service& s, const remoting::Message&, remoting::Message&) {
        static_cast<TLoginService&>(s).Logout();
    });
    remoting::ServiceRegistration reg;
    reg.name = "LoginService";
    reg.factory = std::make_shared<remoting::PerCallClassFactory>(
        [] { return std::unique_ptr<remoting::Service>(std::make_unique<TLoginService>()); });
    reg.invoker = inv;
    reg.requiresSession = false;
    return reg;
}

}  // namespace

QX_REGISTER_SERVICE(soLoginService, "LoginService", LoginServiceRegistration);

}  // namespace qx
