// TServerDataModule: the remoting server (binary message, sessions, events), the
// connection manager of the account sets, the assist HTTP endpoint and the 2 s
// session sweep, handed to the server framework. Created once at start-up in
// both modes; Activate starts listening, Deactivate (and the destructor) stops.
#pragma once
#include <memory>
#include <string>

#include "qxAssistServer.h"
#include "qxConnectionManager.h"
#include "qxServer.h"
#include "qxServerClasses.h"

namespace qx {

class TServerDataModule {
public:
    struct Options {
        std::string address = "0.0.0.0";
        int port = -1;        // remoting port; -1: the configuration's HTTPPort (7798)
        int assistPort = -1;  // assist HTTP port; -1: the configuration's TCPPort (7796)
        int threads = 16;
    };

    explicit TServerDataModule(Options options);
    ~TServerDataModule();
    TServerDataModule(const TServerDataModule&) = delete;
    TServerDataModule& operator=(const TServerDataModule&) = delete;

    // Starts the remoting server, the sweep, the assist endpoint and the backup
    // scheduler. A remoting port that cannot be listened on throws, naming it.
    void Activate();
    // Stops the scheduler (a running backup ends first), the sweep, the listeners
    // and empties the connection pool.
    void Deactivate();
    bool Active() const;
    // The automatic backup while active, else null.
    TqxServerScheduler* Scheduler() { return scheduler_.get(); }

    remoting::RemotingServer& Server() { return *server_; }
    data::ConnectionManager& ConnectionManager() { return connections_; }
    TdmAssistServer& AssistServer() { return *assist_; }
    int Port() const;
    // The assist endpoint's port: the bound one, the configured one until it listens.
    int AssistPort() const;

private:
    Options options_;
    data::ConnectionManager connections_;
    std::unique_ptr<remoting::RemotingServer> server_;
    std::unique_ptr<TdmAssistServer> assist_;
    int assistPort_ = 0;
    std::unique_ptr<TqxServerScheduler> scheduler_;
    bool active_ = false;
};

}  // namespace qx
