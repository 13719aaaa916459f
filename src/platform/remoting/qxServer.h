// The remoting server: listens on TCP, reads frames (bounded by the maximum
// package before anything is allocated), runs each call on a pool of worker
// threads sharing one asio io_context, and writes the response, an exception
// message, or pushed events back over the same connection. A bad frame gets an
// error message; a frame that breaks the stream closes only that connection.
// Register services before Start; Start/Stop from one thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "qxEvents.h"
#include "qxService.h"
#include "qxSession.h"

namespace qx::remoting {

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (see Port())
    // Worker threads; a call holds one while it runs. Default: one per core.
    int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    bool compression = true;
    uint32_t maxPackage = kDefaultMaxPackage;
    // Session sweep: every sweepInterval delete sessions idle for sessionExpiry. 0: off.
    std::chrono::milliseconds sweepInterval{0};
    std::chrono::milliseconds sessionExpiry{0};
    // Pushed frames waiting for one slow connection beyond this close it.
    size_t maxQueuedBytes = 64u << 20;
};

struct ServiceRegistration {
    std::string name;                       // "qxBillService"
    std::shared_ptr<ClassFactory> factory;
    std::shared_ptr<const Invoker> invoker;
    bool requiresSession = true;            // false: login and information services
};

class RemotingServer {
public:
    explicit RemotingServer(ServerOptions options = {});
    ~RemotingServer();
    RemotingServer(const RemotingServer&) = delete;
    RemotingServer& operator=(const RemotingServer&) = delete;

    void RegisterService(ServiceRegistration reg);
    // A service definition document the server hands out (library name -> XML).
    void AddServiceDefinition(const std::string& library, std::string xml);
    void Start();
    void Stop();
    uint16_t Port() const;
    bool Active() const;

    SessionManager& Sessions();
    EventRepository& Events();
    const ServerOptions& Options() const;

    // Built-in: library "" service "qxRemoting" operation "GetServiceDefinition"
    // (In "LibraryName": String; Result: String).
    static constexpr const char* kBuiltinService = "qxRemoting";

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::remoting
