// Logging in: the login context (account set, user, password, server, port),
// the helper that reads the account sets and users of the server, the login
// object with the login window, the silent re-login, logout and the switch of
// user, the account-set dialog's list from the assist endpoint, and the check
// that client, server and account set belong together. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxUserObjects.h"
#include "qxVariant.h"

namespace qx {

class TqxLoginContext {
public:
    std::string ProfileName;
    int64_t UserId = -1;
    std::string UserCode, UserName;
    std::string Password;  // plain in memory only
    std::string Server;
    int32_t Port = 0;
    void SetProfileName(const std::string& name) {
        if (name != ProfileName) ProfileName = name;
    }
    void AssignTo(TqxLoginContext& target) const { target = *this; }
    std::unique_ptr<TqxLoginContext> Clone() const { return std::make_unique<TqxLoginContext>(*this); }
};

class TqxLoginHelper {
public:
    // Reads the last login from the configuration and, when the server answers
    // within 2 seconds, its account sets and users.
    TqxLoginHelper();
    TqxLoginContext& Current() { return current_; }
    TqxLoginContext& Last() { return last_; }
    void SaveContext() { current_.AssignTo(saved_); }
    void RestoreContext() { saved_.AssignTo(current_); }
    void ChangeServer(const std::string& server, int32_t port, const std::string& profile);
    void ServerChanged();

    bool HasLoginInfo() const;
    bool CanConnect(const std::string& server, int32_t port) const;
    bool CanLogin() const { return reachable_ && valid_; }
    bool Reachable() const { return reachable_; }
    bool Valid() const { return valid_; }
    void SetValid(bool v) { valid_ = v; }

    bool RefreshProfiles();
    bool ProfileExists(const std::string& name);
    bool RefreshUserList();
    const std::vector<std::string>& Profiles() const { return profiles_; }
    TqxUserObjectList& Users() { return users_; }
    std::string GetUserNameById(int64_t id) const;
    std::string GetUserCodeById(int64_t id) const;
    std::shared_ptr<TqxUserObject> GetUserObject(int64_t id) const;
    std::shared_ptr<TqxUserObject> GetCurrentUser() const { return GetUserObject(current_.UserId); }

private:
    void LoadLastInfo();
    TqxLoginContext current_, last_, saved_;
    std::vector<std::string> profiles_;
    TqxUserObjectList users_;
    bool reachable_ = false;
    bool valid_ = false;
};

class TqxLoginObject {
public:
    TqxLoginObject();
    // Shows the login window; true when a user logged in.
    bool Login();
    // Logs in with the current context without a window.
    bool TryLogin(std::string& error);
    void Logout();
    // The account-set dialog; true when confirmed.
    bool Setup();
    // Channel inactive, pointed at the context's server and port (null: the current one).
    void SetConnectionParams(const TqxLoginContext* context = nullptr);
    // Refuses by a tip and a silent abort.
    void CheckVersions(const std::string& profileName);
    // The switch of user: saves the context, logs out and shows the login window;
    // cancelled, the previous user is logged in again.
    bool SwitchUser();

    TqxLoginHelper& Helper() { return *helper_; }
    TqxLoginContext& LoginInfo() { return helper_->Current(); }
    bool LoggedIn() const { return loggedIn_; }
    void SetLoggedIn(bool v) { loggedIn_ = v; }
    bool GetReLogin() const { return reLogin_; }
    void SetReLogin(bool v) { reLogin_ = v; }
    bool GetLoginParamsValid() const { return helper_->Valid(); }
    // Successful logins since start (the log names each).
    int LoginCount() const { return logins_; }
    // The client's version (the program's), compared with the server's.
    static std::string ClientVersion();

private:
    std::unique_ptr<TqxLoginHelper> helper_;
    bool loggedIn_ = false;
    bool reLogin_ = false;
    int logins_ = 0;
};

TqxLoginObject& LoginObject();
bool LoginObjectExists();
void DestroyLoginObject();
TqxLoginContext& LoginInfo();

// One call of a remote function of the assist endpoint ("/RODL/<name>"), waiting
// at most the time-out; "Error waiting for a response." when none comes, the
// endpoint's text for a failed function.
class TqxRtcCall {
public:
    TqxRtcCall(std::string host, int port, int timeoutMs = 10000)
        : host_(std::move(host)), port_(port), timeoutMs_(timeoutMs) {}
    std::string Execute(const std::string& function);

private:
    std::string host_;
    int port_;
    int timeoutMs_;
};

class TqxProfileSelector {
public:
    TqxProfileSelector();
    TqxLoginContext& Context() { return context_; }
    // Shows the account-set dialog; true when confirmed.
    bool Execute();
    // "不能连接到服务器,请检查服务器地址是否正确！" when the endpoint does not answer in 2 seconds.
    static std::vector<std::string> GetProfileList(const std::string& server);

private:
    TqxLoginContext context_;
};

}  // namespace qx
