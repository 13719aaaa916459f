// The assist HTTP endpoint: what a client needs before it logs in. Path "/RODL"
// with the functions GetProfileNames, GetServerRODL and GetServerInfo (encoding in
// docs/assist-http.md). Listens on its own thread from DataModuleCreate until
// DataModuleDestroy; a failed or lost listen is retried, so a taken port leaves
// the rest of the server running. Connections are served without a thread each and
// within limits (count, time and size of a request, time of the answer), so slow
// clients never stop quick ones. Thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace asio {
class io_context;
}

namespace qx {

class TdmAssistServer {
public:
    struct Options {
        std::string host = "0.0.0.0";
        int port = 7796;  // 0: any free port (tests)
        std::chrono::milliseconds retryInterval{5000};
        size_t maxConnections = 256;  // beyond it the oldest connection still sending is closed
        std::chrono::milliseconds requestTime{10000};  // to send a whole request
        std::chrono::milliseconds answerTime{10000};   // to take the whole answer
        size_t maxHead = 8192;                         // request line and headers
        size_t maxBody = 65536;
    };
    // The account-set names in list order (default: the server object's list).
    using NamesProvider = std::function<std::vector<std::string>()>;
    // The service-definition document (registered by the server program).
    using RodlProvider = std::function<std::string()>;

    TdmAssistServer();
    explicit TdmAssistServer(Options options, NamesProvider names = {});
    ~TdmAssistServer();  // DataModuleDestroy
    TdmAssistServer(const TdmAssistServer&) = delete;
    TdmAssistServer& operator=(const TdmAssistServer&) = delete;

    // Starts listening (on a thread of its own) unless already started.
    void DataModuleCreate();
    // Stops listening and waits for the thread.
    void DataModuleDestroy();
    bool Listening() const;
    int Port() const;  // the bound port, 0 while not listening

    // Process-wide provider of "GetServerRODL"; empty answer until one is set.
    static void SetRODLProvider(RodlProvider provider);
    // The text of "GetProfileNames": names without the reserved definition, joined.
    static std::string ProfileNamesText(const std::vector<std::string>& names);
    // Answers one function by name; throws qx::Exception for an unknown name.
    std::string Call(const std::string& function) const;

private:
    struct RemoteFunction {
        const char* name;
        std::string (TdmAssistServer::*execute)() const;
    };
    static const RemoteFunction fgRODL[3];
    std::string rfGetServerRODLExecute() const;
    std::string rfGetProfileNamesExecute() const;
    std::string rfGetServerInfoExecute() const;

    void run();
    Options options_;
    NamesProvider names_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool started_ = false;
    bool finished_ = false;
    int port_ = 0;
    asio::io_context* io_ = nullptr;  // while listening
    std::thread thread_;
};

}  // namespace qx
