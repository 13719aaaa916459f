// Client side: the channel (one TCP connection, a receive thread, calls matched
// to responses by frame id, events handed to the EventReceiver), the proxy base
// that typed proxies derive from, and dynamic requests by operation name whose
// parameter lists come from a service definition. Dispatch is thread-safe; a
// proxy and a dynamic request belong to one thread.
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
    const ClientOptions& Options() const;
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
