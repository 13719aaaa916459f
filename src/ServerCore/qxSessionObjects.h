// Sessions of logged-in clients: one TqxSessionObject per remoting session (user,
// account set, address, permitted storehouses and shops, the record it edits),
// all in the process-wide TqxSessionObjectList. Every list operation takes the
// list's re-entrant lock. Session objects are shared: one handed to a running call
// stays valid after its session is deleted. ClearSessions(true) is the sweep that
// ends silent sessions; StartSweep runs it on its own thread every interval.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qxGuid.h"
#include "qxServerRights.h"
#include "qxSession.h"
#include "qxStringList.h"
#include "qxTypes.h"

namespace qx {

namespace data {
class Connection;
}
class TqxSessionObject;
class TqxSuperService;

// Reads a session value by name without regard to letter case; Empty when absent.
Variant SessionValue(const remoting::Session& session, const std::string& name);

// The base-information record a session holds open for editing.
class TqxBaseInfoEditingStatus {
public:
    explicit TqxBaseInfoEditingStatus(TqxSessionObject* owner) : SessionObject(owner) {}
    TqxBaseInfoType BaseInfoType = bitNone;
    int64_t ObjectId = -1;
    TqxSessionObject* SessionObject;
    void Lock(TqxBaseInfoType type, int64_t id) { BaseInfoType = type; ObjectId = id; }
    void Unlock() { BaseInfoType = bitNone; ObjectId = -1; }
    bool IsEmpty() const { return BaseInfoType == bitNone || ObjectId < 0; }
};

class TqxSessionObject {
public:
    // Reads "UserId", "ConnectionName", "UserCode", "UserName" and "ClientAddress".
    // A UserId that is no decimal number throws.
    explicit TqxSessionObject(std::shared_ptr<remoting::Session> session);
    TqxSessionObject(const TqxSessionObject&) = delete;
    TqxSessionObject& operator=(const TqxSessionObject&) = delete;

    int64_t UserId = 0;
    std::string UserCode;
    std::string UserName;
    std::string ConnectionName;
    TqxSuperService* Service = nullptr;  // the instance serving this session's current call
    std::string ClientAddress;
    std::vector<int64_t> StoreHouseList;
    std::vector<int64_t> ShopList;
    int64_t ShopId = 0;
    bool Loaded = false;
    TqxServerRights Rights;  // loaded with the lists
    remoting::Guid SessionId;
    std::unique_ptr<TqxBaseInfoEditingStatus> EditingStatus;

    const std::shared_ptr<remoting::Session>& ROSession() const { return session_; }
    // Loads the rights (and from them the permitted storehouses and shops) on conn;
    // Loaded stays false on failure.
    void Load(data::Connection& conn);
    void Load();  // on the connection of Service
    // The account-set connection of Service's current call; null without one.
    data::Connection* GetConnection() const;
    // A new number of GEN_SESSIONID on Service's connection (tags temporary rows).
    int64_t GenSessionId();
    int64_t GetShopId() { ShopId = 2; return 2; }
    // Loaded, and no rights changed since.
    bool RightsCurrent() const { return Loaded && Rights.Generation == RightsGeneration(); }
    bool InStoreHouseList(int64_t id) const;
    bool InShopList(int64_t id) const;
    std::string GetStoreHouseListString() const;
    std::string GetShopListString() const { return {}; }
    void LockBaseInfoEditing(TqxBaseInfoType type, int64_t id) { EditingStatus->Lock(type, id); }
    void UnlockBaseInfoEditing() { EditingStatus->Unlock(); }

private:
    std::shared_ptr<remoting::Session> session_;
};

using TqxSessionObjectPtr = std::shared_ptr<TqxSessionObject>;

class TqxSessionObjectList {
public:
    // Without a manager the framework's of the moment is used.
    TqxSessionObjectList();
    explicit TqxSessionObjectList(remoting::SessionManager* manager);
    ~TqxSessionObjectList();
    TqxSessionObjectList(const TqxSessionObjectList&) = delete;
    TqxSessionObjectList& operator=(const TqxSessionObjectList&) = delete;

    static TqxSessionObjectList& GetInstance();

    int ExpireSeconds = 5;  // 0 or less: sessions never expire

    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }

    // Adds the session's object unless it has one already.
    void AddSession(const std::shared_ptr<remoting::Session>& session);
    // Removes the session's terminal from its account set's online POS list and
    // drops its object; an unknown id does nothing.
    void DeleteSession(const remoting::Guid& id);
    void DeleteSession(std::string_view guidText);

    TqxSessionObjectPtr GetSessionObject(const remoting::Session& session) const;
    TqxSessionObjectPtr GetSessionObject(const remoting::Guid& id) const;
    TqxSessionObjectPtr GetSessionObject(std::string_view guidText) const;
    // The first session of the user, in the order added.
    TqxSessionObjectPtr GetSessionObjectByUser(int64_t userId) const;
    TqxSessionObjectPtr GetSessionObject(int64_t userId) const { return GetSessionObjectByUser(userId); }
    // The first session editing exactly that record.
    TqxSessionObjectPtr GetSessionObject(TqxBaseInfoType type, int64_t id) const;
    std::shared_ptr<remoting::Session> GetROSession(std::string_view guidText) const;
    std::shared_ptr<remoting::Session> FindSession(std::string_view accountSet) const;
    int GetSessionCount(std::string_view accountSet) const;
    int SessionCount() const;
    void GetAllSessions(TStringList& into) const;
    std::vector<std::string> GetAllSessions() const;
    // GUID texts of the sessions of the listed users, per id in order (null: empty).
    std::vector<std::string> BuildSessionIdList(const std::vector<int64_t>* userIds) const;
    std::vector<std::string> BuildSessionIdList(const std::vector<int64_t>& userIds) const {
        return BuildSessionIdList(&userIds);
    }

    // Expired: ExpireSeconds > 0, the session is in no call, and its last access is
    // ExpireSeconds or more ago.
    bool CheckSessionIsExpired(const remoting::Session& session) const;
    // true: asks the session manager to delete every expired session (the lock is not
    // held while it does); false: deletes all sessions.
    void ClearSessions(bool onlyExpired);
    // Logout: deletes the session from the session manager now (its before-delete
    // event drops the object) and drops the object in any case.
    void EndSession(const remoting::Guid& id);

    // Runs ClearSessions(true) every interval on a thread of its own until StopSweep.
    void StartSweep(std::chrono::milliseconds interval = std::chrono::milliseconds(2000));
    void StopSweep();

private:
    struct Entry {
        std::string key;
        TqxSessionObjectPtr obj;
    };
    const Entry* findLocked(std::string_view key) const;

    remoting::SessionManager* manager_;
    mutable std::recursive_mutex lock_;
    std::vector<Entry> list_;

    std::mutex sweepM_;
    std::condition_variable sweepCv_;
    bool sweepStop_ = false;
    std::thread sweep_;
};

TqxSessionObjectList& SessionObjectList();

}  // namespace qx
