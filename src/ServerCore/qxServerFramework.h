// The server framework: the one place the server core takes the application
// server's remoting and data-access components from (the remoting server, the
// connection manager, the event repository, the session manager; none owned),
// and the main database connection the account-set code uses briefly. Created on
// first use, never freed. InitFramework runs once on the main thread before the
// remoting server accepts calls; afterwards the components are only read. The
// main connection is used by one caller at a time: take MainConnectionLock.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "qxConnectionManager.h"
#include "qxEvents.h"
#include "qxFbAttachment.h"
#include "qxServer.h"
#include "qxSession.h"

namespace qx {

class TqxServerFramework {
public:
    TqxServerFramework();
    ~TqxServerFramework();
    TqxServerFramework(const TqxServerFramework&) = delete;
    TqxServerFramework& operator=(const TqxServerFramework&) = delete;

    remoting::RemotingServer* Server = nullptr;
    data::ConnectionManager* ConnectionManager = nullptr;
    remoting::EventRepository* EventRepository = nullptr;
    remoting::SessionManager* SessionManager = nullptr;

    // Stores the components, wires the session manager's before-delete event to the
    // session list, then runs the registered data-module creators in order. A
    // creator's failure passes to the caller.
    void InitFramework(remoting::RemotingServer* server, data::ConnectionManager* connectionManager,
                       remoting::EventRepository* eventRepository, remoting::SessionManager* sessionManager);
    // The components of a running remoting server and the given connection manager.
    void InitFramework(remoting::RemotingServer& server, data::ConnectionManager& connectionManager);
    bool Initialized() const;

    // Data modules register how they are made; InitFramework makes them in
    // registration order. The main data module (TdmMain) is registered by the
    // constructor; the program registers the assist HTTP and style-compare modules,
    // whose ports and files come from its configuration. Call before InitFramework.
    void RegisterDataModule(std::string name, std::function<void()> create);

    // Disconnects, then attaches to the file as SYSDBA with the administrator
    // password setting. Throws the database error with the connection left closed.
    void ConnectMainDB(const std::string& databaseFile);
    // Nothing when already disconnected.
    void DisConnectMainDB();
    // Runs f with the main connection under its lock, so no two threads use it at once.
    template <class F> auto UseMainConnection(F&& f) {
        std::lock_guard l(mainLock_);
        return f(*mainConnection_);
    }
    // Hold MainConnectionLock while using MainConnection directly.
    std::recursive_mutex& MainConnectionLock() { return mainLock_; }
    fb::Attachment& MainConnection() { return *mainConnection_; }

private:
    mutable std::mutex m_;
    bool initialized_ = false;
    std::vector<std::pair<std::string, std::function<void()>>> modules_;
    std::recursive_mutex mainLock_;
    std::unique_ptr<fb::Attachment> mainConnection_;
};

// The process-wide framework.
TqxServerFramework& ServerFramework();

// Shorthand for ServerFramework().InitFramework(...).
void InitFramework(remoting::RemotingServer* server, data::ConnectionManager* connectionManager,
                   remoting::EventRepository* eventRepository, remoting::SessionManager* sessionManager);

}  // namespace qx
