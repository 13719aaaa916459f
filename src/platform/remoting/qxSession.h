// In-memory sessions keyed by client id. A session belongs to the connections that
// logged it in (connection ids); a call from any other connection does not reach it.
// Every call that uses a session holds a SessionUse, which touches the time stamp at
// its start and end and keeps the session from expiring while the call runs. All
// members are thread-safe.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qxGuid.h"
#include "qxVariant.h"

namespace qx::remoting {

using Clock = std::chrono::steady_clock;

class Session {
public:
    explicit Session(Guid id) : id_(id), lastAccess_(Clock::now()) {}
    const Guid& Id() const { return id_; }
    Clock::time_point LastAccess() const;
    void Touch();
    void SetLastAccess(Clock::time_point t);
    int ActiveCalls() const;
    // Connection 0 stands for an in-process caller and owns every session.
    bool OwnedBy(uint64_t connection) const;
    // Adds a connection that may use the session (the last few are kept).
    void AddOwner(uint64_t connection);
    // Who the session acts for (one user of one account set), set by the login; the
    // server's bounds on large requests and on connections count per principal.
    // Empty: none yet (the session's id stands for it).
    std::string Principal() const;
    void SetPrincipal(std::string principal);
    // Named values, letter case kept.
    Variant Value(const std::string& name) const;
    void SetValue(const std::string& name, const Variant& v);
    // An object the server core attaches (its session record); shared ownership.
    std::shared_ptr<void> Data() const;
    void SetData(std::shared_ptr<void> d);

private:
    friend class SessionUse;
    Guid id_;
    mutable std::mutex m_;
    Clock::time_point lastAccess_;
    int activeCalls_ = 0;
    std::vector<uint64_t> owners_;
    std::map<std::string, Variant> values_;
    std::string principal_;
    std::shared_ptr<void> data_;
};

// Holds a session for one call: touched now and when the call ends.
class SessionUse {
public:
    explicit SessionUse(std::shared_ptr<Session> s);
    ~SessionUse();
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;
    const std::shared_ptr<Session>& Get() const { return s_; }

private:
    std::shared_ptr<Session> s_;
};

class SessionManager {
public:
    using Handler = std::function<void(const Session&)>;

    // Creates (or returns the existing) session of id; a new one is owned by `owner`.
    std::shared_ptr<Session> Create(const Guid& id, uint64_t owner = 0);
    // Null when unknown.
    std::shared_ptr<Session> Find(const Guid& id) const;
    bool Delete(const Guid& id);
    // Deletes sessions idle for maxAge or longer and not in a call; returns how many.
    int DeleteExpired(Clock::duration maxAge);
    std::vector<Guid> Ids() const;
    size_t Count() const;
    // Called outside the manager's lock, before and after a session leaves.
    void SetOnBeforeDelete(Handler h);
    void SetOnDeleted(Handler h);

private:
    void Remove(const std::vector<std::shared_ptr<Session>>& gone);
    mutable std::mutex m_;
    std::unordered_map<Guid, std::shared_ptr<Session>, GuidHash> sessions_;
    Handler beforeDelete_, deleted_;
};

}  // namespace qx::remoting
