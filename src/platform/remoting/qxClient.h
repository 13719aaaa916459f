// Client side: the channel (one TCP connection, a receive thread, calls matched
// to responses by frame id, events handed to the EventReceiver), the proxy base
// that typed proxies derive from, and dynamic requests by operation name whose
// parameter lists come from a service definition. Dispatch is thread-safe; a
// proxy and a dynamic request belong to one thread. A thread that must not stand
// still while a call waits (the screen's) names a CallWaiter: its calls then run
// on a helper thread beside it while the waiter keeps the thread's work going.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxEvents.h"
#include "qxParams.h"
#include "qxServiceDefinition.h"

namespace qx::remoting {

struct ClientOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    bool compression = true;
    uint32_t maxPackage = kDefaultMaxPackage;
    std::chrono::milliseconds ackWait{100000};
    std::chrono::milliseconds connectTimeout{100000};
};

// A call sent from a thread that has a waiter, as that waiter sees it. Shared with
// the helper thread that runs it; the members are thread-safe.
class CallInFlight {
public:
    virtual ~CallInFlight() = default;
    // The service and operation called.
    virtual const std::string& Service() const = 0;
    virtual const std::string& Operation() const = 0;
    // The request has gone out to the server (before that, giving it up changes nothing there).
    virtual bool Sent() const = 0;
    // Answered, failed or given up: Dispatch returns or raises as soon as the waiter returns.
    virtual bool Ended() const = 0;
    // Gives the call up: it ends now with ECallCancelled, an answer that comes later is dropped.
    virtual void Cancel() = 0;
};

// How a thread waits for its calls (SetCallWaiter). Wait runs on the calling thread
// until call.Ended() (it may Cancel first, or raise: the call is then given up and
// the exception passes to the caller); waits nest (a call made inside a wait has a
// wait of its own). Wake is called on the helper thread once the call has ended;
// it must not block and may come after Wait returned.
class CallWaiter {
public:
    virtual ~CallWaiter() = default;
    virtual void Wait(CallInFlight& call) = 0;
    virtual void Wake() = 0;
};

// Names the calling thread's waiter (null: its calls block the thread, as every
// other thread's); answers the one it replaces. The waiter is shared with the
// helper threads of its calls, which may still run after it was replaced.
std::shared_ptr<CallWaiter> SetCallWaiter(std::shared_ptr<CallWaiter> waiter);
std::shared_ptr<CallWaiter> CurrentCallWaiter();

class ClientChannel {
public:
    explicit ClientChannel(ClientOptions options);
    ~ClientChannel();
    ClientChannel(const ClientChannel&) = delete;
    ClientChannel& operator=(const ClientChannel&) = delete;

    // Connects (ERemotingError on failure); Dispatch connects on demand.
    void Connect();
    void Disconnect();
    bool Connected() const;
    // This client's id, sent with every request; the server keys sessions by it.
    const Guid& ClientId() const;
    void SetClientId(const Guid& id);
    // Sends the request (library, service, operation, parameters), waits for the
    // response: at most the answer wait (ackWait, or the shorter one of an
    // AnswerWaitLimit on the calling thread). Raises EServerException,
    // ESessionNotFound, EProtocolError, ENoAnswer (no answer in time) or
    // ERemotingError (no connection).
    Message Dispatch(Message request);
    // The same, waiting at most wait for the answer.
    Message Dispatch(Message request, std::chrono::milliseconds wait);
    EventReceiver& Events();
    // Calls sent and not answered yet (any thread's).
    size_t CallsWaiting() const;
    // Ends every call sent before `before` and not answered yet with ENoAnswer(why)
    // (the server was found silent); the connection stays, late answers are dropped.
    // Answers how many were ended.
    size_t EndCallsSentBefore(std::chrono::steady_clock::time_point before, const std::string& why);
    // The options as they stand now (a copy: SetTarget may change them meanwhile).
    ClientOptions Options() const;
    // Points the channel at another server: disconnects, keeps the client id.
    void SetTarget(const std::string& host, uint16_t port);
    // Told true after a connection was made and false when a connection ended
    // (closed by either side); called outside the channel's locks, on the thread
    // that saw the change (the receive thread for a connection the server closed).
    void SetStateHandler(std::function<void(bool connected)> handler);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// While it lives, calls dispatched on the thread that made it wait at most wait for
// their answers (the channel's own wait when that is shorter); nested limits: the
// shortest holds. For calls that must not hold their thread long (a timer's).
class AnswerWaitLimit {
public:
    explicit AnswerWaitLimit(std::chrono::milliseconds wait);
    ~AnswerWaitLimit();
    AnswerWaitLimit(const AnswerWaitLimit&) = delete;
    AnswerWaitLimit& operator=(const AnswerWaitLimit&) = delete;
    // The limit of the calling thread (none: the maximum).
    static std::chrono::milliseconds Current();

private:
    std::chrono::milliseconds outer_;
};

// Base of the typed proxies: keeps the channel and the names for every call.
class Proxy {
public:
    Proxy(std::shared_ptr<ClientChannel> channel, std::string library, std::string serviceName)
        : channel_(std::move(channel)), library_(std::move(library)), service_(std::move(serviceName)) {}
    virtual ~Proxy() = default;
    const std::string& InterfaceName() const { return service_; }
    const std::shared_ptr<ClientChannel>& Channel() const { return channel_; }

protected:
    Message NewRequest(const std::string& operation) const;
    Message Dispatch(Message request) const { return channel_->Dispatch(std::move(request)); }

private:
    std::shared_ptr<ClientChannel> channel_;
    std::string library_, service_;
};

// A call by operation name. Parameters come from the definition; set In/InOut
// values, Execute, then read Result and Out/InOut values by name.
class DynamicRequest {
public:
    DynamicRequest(std::shared_ptr<ClientChannel> channel, const LibraryDef& library, std::string service,
                   std::string operation);
    // ERemotingError when the operation has no such parameter.
    Value& Param(const std::string& name);
    void SetParam(const std::string& name, const Variant& v) { Param(name) = Value::FromVariant(v); }
    const std::vector<ParamDef>& Params() const { return op_.params; }
    void Execute();
    const Value& Result() { return Param("Result"); }

private:
    std::shared_ptr<ClientChannel> channel_;
    std::string library_, service_;
    OperationDef op_;
    std::vector<Value> values_;
};

// Proxy classes by interface GUID (text form): the remote-service lookup makes a
// proxy of the class registered for an interface. Thread-safe.
using ProxyCreator = std::function<std::shared_ptr<Proxy>(std::shared_ptr<ClientChannel>)>;
void RegisterProxyClass(const std::string& interfaceGuid, ProxyCreator create);
void UnregisterProxyClass(const std::string& interfaceGuid);
// Null when no class is registered for the GUID.
std::shared_ptr<Proxy> CreateProxy(const std::string& interfaceGuid, std::shared_ptr<ClientChannel> channel);

// Asks the server for a library's definition document (XML).
std::string FetchServiceDefinition(ClientChannel& channel, const std::string& library);

}  // namespace qx::remoting
