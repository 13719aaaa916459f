// Server side of a call: the service object, its class factories (a fresh object
// per call, or one from a pool of 50), the call context that binds it to the
// caller's session, and the invoker table that maps operation names to code.
// Factories are thread-safe; a service object serves one call at a time.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qxMessage.h"
#include "qxSession.h"

namespace qx::remoting {

class EventRepository;
class SessionManager;

// What a running call knows: who calls, over which connection, which session, the
// server's parts. The caller's session is bound only when the calling connection
// owns it; a session of the same client id owned elsewhere is "foreign".
class CallContext {
public:
    // connection: the server's id of the calling connection; 0 for an in-process caller.
    CallContext(Guid clientId, SessionManager& sessions, EventRepository& events, uint64_t connection = 0)
        : clientId_(clientId), sessions_(sessions), events_(events), connection_(connection) {}
    const Guid& ClientId() const { return clientId_; }
    uint64_t Connection() const { return connection_; }
    // The caller's session, or null.
    Session* CurrentSession() const { return use_ ? use_->Get().get() : nullptr; }
    // Throws ESessionNotFound when the caller has none.
    Session& RequireSession() const;
    // Creates the caller's session (login), owned by the calling connection, and binds it
    // to this call. Throws ESessionNotFound when the client id's session is foreign.
    Session& CreateSession();
    // The session of the caller's client id when another connection owns it, else null.
    std::shared_ptr<Session> ForeignSession() const;
    // Makes the calling connection an owner of the client id's session and binds it (a
    // login that proved the password again). Throws ESessionNotFound when there is none.
    Session& AdoptSession();
    SessionManager& Sessions() const { return sessions_; }
    EventRepository& Events() const { return events_; }
    void Bind(std::shared_ptr<Session> s);
    // The caller's network address as the transport reports it ("" when unknown).
    const std::string& ClientAddress() const { return address_; }
    void SetClientAddress(std::string a) { address_ = std::move(a); }

    // Runs the call again after `wait` instead of answering now: the answer of this run is
    // dropped, no worker waits meanwhile, and the connection reads nothing further until
    // the second run has answered. The second run sees IsRerun().
    void RunAgainAfter(std::chrono::milliseconds wait) { rerunAfter_ = wait; }
    std::chrono::milliseconds RerunAfter() const { return rerunAfter_; }
    bool IsRerun() const { return rerun_; }
    void SetRerun(bool r) { rerun_ = r; }

private:
    std::string address_;
    Guid clientId_;
    SessionManager& sessions_;
    EventRepository& events_;
    uint64_t connection_ = 0;
    std::unique_ptr<SessionUse> use_;
    std::chrono::milliseconds rerunAfter_{-1};
    bool rerun_ = false;
};

class Service {
public:
    virtual ~Service() = default;
    // Valid during a call only.
    CallContext& Context() const;
    void SetContext(CallContext* c) { ctx_ = c; }

private:
    CallContext* ctx_ = nullptr;
};

using ServiceCreator = std::function<std::unique_ptr<Service>()>;

class ClassFactory {
public:
    virtual ~ClassFactory() = default;
    // A service object for one call; dropping the pointer gives it back.
    virtual std::shared_ptr<Service> Acquire() = 0;
};

class PerCallClassFactory : public ClassFactory {
public:
    explicit PerCallClassFactory(ServiceCreator c) : create_(std::move(c)) {}
    std::shared_ptr<Service> Acquire() override;

private:
    ServiceCreator create_;
};

// Up to poolSize objects, made on demand and reused; when all are busy Acquire
// waits up to `wait` and then raises ERemotingError.
class PooledClassFactory : public ClassFactory {
public:
    PooledClassFactory(ServiceCreator c, int poolSize = 50,
                       std::chrono::milliseconds wait = std::chrono::milliseconds(50000));
    std::shared_ptr<Service> Acquire() override;
    int Created() const;

private:
    struct Pool {
        std::mutex m;
        std::condition_variable cv;
        std::vector<std::unique_ptr<Service>> idle;
        int created = 0;
    };
    ServiceCreator create_;
    int size_;
    std::chrono::milliseconds wait_;
    std::shared_ptr<Pool> pool_;
};

// Reads the request's parameters, calls the service, writes Result then Out/InOut.
// The request is the server's own while the call runs: an invoker may take texts and
// binaries out of it (TakeParam), unless its call asks to run again (RunAgainAfter).
using InvokeFn = std::function<void(Service& svc, Message& request, Message& response)>;

class Invoker {
public:
    Invoker& Add(std::string operation, InvokeFn fn);
    const InvokeFn* Find(const std::string& operation) const;

private:
    std::map<std::string, InvokeFn> ops_;
};

}  // namespace qx::remoting
