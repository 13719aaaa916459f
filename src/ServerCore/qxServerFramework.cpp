/*
 * Stores the remoting components, runs the registered module creators and lends out one main
 * database connection. Registration fills a list that InitFramework later walks in order, so a
 * creator added after that call is not run by it. Two mutexes split the state: m_ covers the list,
 * the flag and the storing of the components, mainLock_ the connection, so a slow attach does not
 * hold up registration.
 */
#include "qxServerFramework.h"

#include "qxSessionObjects.h"
#include "qxToolObjs.h"

namespace qx {

TqxServerFramework::TqxServerFramework() : mainConnection_(std::make_unique<fb::Attachment>()) {
    // Only stored here; TdmMain::Instance() is called when InitFramework walks the list.
    RegisterDataModule("TdmMain", [] { TdmMain::Instance(); });
}

TqxServerFramework::~TqxServerFramework() = default;

void TqxServerFramework::InitFramework(remoting::RemotingServer* server, data::ConnectionManager* connectionManager,
                                       remoting::EventRepository* eventRepository,
                                       remoting::SessionManager* sessionManager) {
    // Copied under m_ and run after its release: m_ is not recursive, so a creator calling
    // Initialized() or RegisterDataModule() would otherwise deadlock.
    std::vector<std::pair<std::string, std::function<void()>>> modules;
    {
        std::lock_guard l(m_);
        Server = server;
        ConnectionManager = connectionManager;
        EventRepository = eventRepository;
        SessionManager = sessionManager;
        // Set before the creators run, so it stays true even when one of them throws.
        initialized_ = true;
        modules = modules_;
    }
    if (sessionManager) {
        sessionManager->SetOnBeforeDelete([](const remoting::Session& s) { SessionObjectList().DeleteSession(s.Id()); });
    }
    for (auto& m : modules) m.second();
}

void TqxServerFramework::InitFramework(remoting::RemotingServer& server, data::ConnectionManager& connectionManager) {
    InitFramework(&server, &connectionManager, &server.Events(), &server.Sessions());
}

bool TqxServerFramework::Initialized() const {
    std::lock_guard l(m_);
    return initialized_;
}

void TqxServerFramework::RegisterDataModule(std::string name, std::function<void()> create) {
    std::lock_guard l(m_);
    // A known name keeps its place: registering TdmMain again swaps its creator, which still runs
    // first.
    for (auto& m : modules_)
        if (m.first == name) {
            m.second = std::move(create);
            return;
        }
    modules_.emplace_back(std::move(name), std::move(create));
}

void TqxServerFramework::ConnectMainDB(const std::string& databaseFile) {
    std::lock_guard l(mainLock_);
    mainConnection_->Detach();
    fb::ConnectionParams p;
    p.database = databaseFile;
    p.user = "SYSDBA";
    p.password = fb::DefaultAdminPassword();
    try {
        mainConnection_->Attach(p);
    } catch (...) {
        mainConnection_->Detach();
        throw;
    }
}

void TqxServerFramework::DisConnectMainDB() {
    std::lock_guard l(mainLock_);
    mainConnection_->Detach();
}

TqxServerFramework& ServerFramework() {
    static TqxServerFramework fw;
    return fw;
}

void InitFramework(remoting::RemotingServer* server, data::ConnectionManager* connectionManager,
                   remoting::EventRepository* eventRepository, remoting::SessionManager* sessionManager) {
    ServerFramework().InitFramework(server, connectionManager, eventRepository, sessionManager);
}

}  // namespace qx
