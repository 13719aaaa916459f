// The remoting server: listens on TCP, reads frames (bounded by the request limit
// before anything is allocated), runs each call on the thread that read it, and
// writes the response, an exception message, or pushed events back over the same
// connection. One thread serves the network while calls are short; a call that runs
// long or a busy server brings further worker threads in. Memory is bounded and every
// byte of it is charged to someone: a connection's receive buffer, its requests, the
// answers waiting for it and its calls' copies to the user it serves (one user of one
// account set), or, before a login, to the connections without a login together, who
// share a small part of the budget, judged alone (the users hold the rest). A request
// beyond a first small piece is admitted whole at its header (a user's within his share
// and the users' part, its last part only for a user holding nothing else) or refused at
// once, never left waiting with part of the budget, and a large one must arrive at a pace
// that frees its memory within minutes. Before a login a request is as small as a login
// and one answer at a time waits; when the part of the connections without a login is
// full, room is made by closing some of them in one order (see ClosedFirst in the source):
// first those that sent a request before they took the answer before it, then those of
// addresses whose were closed for room lately, then those that stalled, then those that
// made the least progress in the client's order, last those that just came; never by
// refusing the newcomer, so a login's road passes, however slowly its client reads. An
// address whose connections without a login were closed for room has its newcomers wait
// at its door (accepted, not read) for a while, so that those that come back at once cost
// little and take nobody's place. A
// logged-in connection with output waiting while its user's share is passed, any over
// its own limit or while the process-wide limit is passed, is not read from (its own
// unread request never keeps it so: it is looked at again when its peer sends), and is
// closed when its output makes no progress for the acknowledgement wait; so is one
// silent without a session (as the system saw its bytes arrive, however late the
// server looks), and one whose peer has gone; memory freed in bulk goes back to the
// system. A frame must arrive at a floor rate (frameFloor, after frameGrace), a
// burst earning no credit for a silence after it; one idle inside a frame for the
// acknowledgement wait is closed too. A bad frame gets an error message; a frame that
// breaks the stream closes only that connection. Connections are bounded per client
// address and in all (below the open-file limit, see ConnectionBudget): at the bound in
// all, or when the process runs out of descriptors, one waiting at a door, else a
// connection that is not working (no call running, no answer being written, no request
// of a logged-in client within his share of the bound arriving on time) makes room for a
// newcomer: first a logged-in one that is behind (its frame lagging or its request
// refused), then one that never logged in and is not progressing in the client's order,
// then one of a user holding more than his share of the bound, then one that never logged
// in and progresses, then a logged-in one of the user holding most connections, the one
// silent longest; without one the newcomer is closed at once.
// Register services before Start; Start/Stop from one thread.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qxEvents.h"
#include "qxService.h"
#include "qxSession.h"

namespace qx::remoting {

// What ServerOptions::onLimit is told.
struct LimitNotice {
    bool perAddress = false;  // an address's bound (maxPerAddress), else the bound in all
    size_t bound = 0;
    size_t connections = 0;  // open now, in all
    size_t refused = 0;      // newcomers closed at once since the last notice of this kind
    size_t madeRoom = 0;     // connections closed for newcomers since then (bound in all)
    size_t overShare = 0;    // of them, connections of users holding more than their share of the bound
    size_t userBound = 0;    // that share
    std::vector<std::string> addresses;  // the addresses that met their bound (the first few)
    size_t addressCount = 0;             // how many did
};

// What ServerOptions::onMemory is told: requests refused for want of memory and
// connections closed while a large request of theirs arrived, since the last notice.
struct MemoryNotice {
    size_t total = 0;      // the budget (maxTotalBytes)
    size_t userShare = 0;  // one user's share of it
    size_t inUse = 0;      // charged now
    size_t refusedCount = 0;   // large requests over a user's or session's count arriving at once
    size_t refusedShare = 0;   // large requests over their user's share
    size_t refusedTotal = 0;   // requests over the budget (at their header or while decoded)
    std::vector<std::string> users;  // principals whose requests were refused (the first few)
    size_t userCount = 0;            // how many
    // Connections without a login closed to make room in the part of the budget they share
    // (anonymousShare), and what they held; answers and requests of such connections
    // refused because even that could not make room (refusedTotal counts users' only).
    size_t strangersClosed = 0;
    size_t strangersBytes = 0;
    size_t refusedAnonymous = 0;
    size_t anonymousShare = 0;
    // Connections closed while a large request of theirs arrived (the peer went, or the
    // request fell behind its pace), and what those requests held.
    size_t closed = 0;
    size_t closedBytes = 0;
};

struct ServerOptions {
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (see Port())
    // Worker threads; a call holds one while it runs. Default: one per core.
    int threads = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    bool compression = true;
    // The largest frame body the server sends.
    uint32_t maxPackage = kDefaultMaxPackage;
    // The largest body one request may carry or inflate to.
    uint32_t maxRequest = kDefaultMaxRequest;
    // Session sweep: every sweepInterval delete sessions idle for sessionExpiry. 0: off.
    std::chrono::milliseconds sweepInterval{0};
    std::chrono::milliseconds sessionExpiry{0};
    // Output waiting for one connection (counted whole) beyond which the server stops
    // reading its requests; a pushed event that finds it over closes it.
    size_t maxQueuedBytes = 64u << 20;
    // Process-wide: waiting output, large receive buffers and requests being decoded.
    size_t maxTotalBytes = 512u << 20;
    // A connection idle inside a frame, silent without a session, or whose waiting
    // output makes no progress while over a limit, is closed after this.
    std::chrono::milliseconds ackWait{50000};
    // A frame runs behind when it has been arriving (while the server reads) longer
    // than its bytes take at frameFloor bytes a second; bytes that come faster earn no
    // credit for a silence after them. One behind by frameGrace is closed; one behind by
    // frameLag (at most frameGrace) makes room like a connection that never logged in.
    // One on time keeps its sessions alive while it arrives.
    size_t frameFloor = 1024;
    std::chrono::milliseconds frameGrace{10000};
    std::chrono::milliseconds frameLag{2000};
    // A request over a connection without a session holds at most this (a login's
    // size, and what it inflates to); a larger one is answered "session not found" and
    // its bytes are dropped as they arrive, never held. Such a connection has one answer
    // waiting at most (its next request is read once the answer is written), and the
    // connections without a login together hold about a sixteenth of maxTotalBytes, apart
    // from the users' part: what one of them needs beyond it is made room for by closing
    // others (those out of the client's order, then those that made the least progress);
    // only an answer larger than the whole part is answered "short of memory".
    size_t preLoginRequest = 16u << 10;
    // Large requests (over 64 KB) arriving at once for one user (Session::Principal) and
    // for one session; a further one is answered "short of memory" and its bytes are
    // dropped as they arrive.
    size_t largePerUser = 8;
    size_t largePerSession = 1;
    // What one user may hold (his connections' requests arriving, answers waiting and
    // calls' copies), in percent of maxTotalBytes (at least one request of maxRequest): a
    // further request beyond a first small piece is answered "short of memory" at its
    // header, and his connections with answers waiting are not read from. The same
    // percent of the bound on connections is his share of it: beyond it his connections
    // make room for newcomers, working or not.
    size_t userSharePercent = 25;
    // The last part of the users' part of maxTotalBytes (what the connections without a
    // login do not hold), in percent of maxTotalBytes, that only a user holding nothing
    // else may take, and only for a request whose call it holds too (four times its size):
    // others' shares together leave it to the next user's ordinary save.
    size_t reservePercent = 25;
    // A large request arrives at least at its size over this (or frameFloor, when
    // faster): what it holds is free again within about this long, however it stalls.
    std::chrono::milliseconds largeFrameTime{600000};
    // Freed heap the allocator keeps for the next call (its trim threshold) while less
    // than an eighth of maxTotalBytes is charged; above it freed memory goes back to the
    // system at once, until the charge is low again. 0: the allocator's setting stays.
    size_t keptHeap = 0;
    // Connections one client address may hold; a further one is closed at once. 0: no bound.
    size_t maxPerAddress = 64;
    // Connections in all. 0: ConnectionBudget() less otherConnections, followed while
    // the open-file limit changes.
    size_t maxConnections = 0;
    // Connections the process's other endpoints may hold, counted in the budget.
    size_t otherConnections = 0;
    // Told when the bound in all or an address's bound turns a newcomer away or makes
    // room, at most once per interval for each kind (with what happened meanwhile);
    // called on a network thread, it must not block.
    std::function<void(const LimitNotice&)> onLimit;
    // Told of refusals for memory and of gone peers (MemoryNotice), at most once per
    // interval; called on a network thread, it must not block.
    std::function<void(const MemoryNotice&)> onMemory;
    std::chrono::milliseconds limitNoticeInterval{60000};
};

// Descriptors the process's network endpoints may hold in all: the open-file limit
// less what is kept for the server's own files (databases, the engine, backups,
// journals, the log), a quarter of the limit and at least 64.
size_t ConnectionBudget();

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
    // Open connections (those waiting at an address's door too), and bytes charged
    // against maxTotalBytes now.
    size_t ConnectionCount() const;
    size_t MemoryInUse() const;
    // What one user may hold (ServerOptions::userSharePercent), what the connections
    // without a login may hold together, and the part kept for users holding nothing.
    size_t UserShare() const;
    size_t AnonymousShare() const;
    size_t Reserve() const;

    // Built-in: library "" service "qxRemoting" operation "GetServiceDefinition"
    // (In "LibraryName": String; Result: String).
    static constexpr const char* kBuiltinService = "qxRemoting";

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qx::remoting
