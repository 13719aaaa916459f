#include "qxServer.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <malloc.h>
#include <linux/sock_diag.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <thread>
#include <typeinfo>

#include "qxByteBuffer.h"
#include "qxParams.h"

namespace qx::remoting {

using asio::ip::tcp;

namespace {

// A large frame's buffer grows first to this, then with what arrives.
constexpr size_t kFirstChunk = 1u << 20;
// Compressed requests up to this inflate without a charge (as small ones decode).
constexpr size_t kFreeInflate = 256u << 10;
// The socket's buffers in the system (the system doubles them for its bookkeeping): the
// send buffer of a logged-in client's connection is large, so that large answers flow; the
// receive buffer stays small, since what arrives while the server does not read piles up
// there. Before a login both are small (requests and answers are small, and one answer
// waits at most). What the system holds in them is charged to the connection's user.
constexpr int kSendBuffer = 4 << 20;
constexpr int kReceiveBuffer = 64 << 10;
constexpr int kPreLoginSocketBuffer = 16 << 10;
// Requests over this are large: a user and a session have a count of them arriving at once.
constexpr size_t kSmallRead = 64u << 10;
// A frame's first read, before its header says how large it is: what a login's request
// needs. Charged as it is read; what the frame needs beyond it is admitted at the header.
// Answers up to this size are always sent.
constexpr size_t kFirstPiece = 4u << 10;
// The bytes of a refused frame are read and dropped in pieces of this size, into a
// buffer of the worker thread's (the connection holds none meanwhile).
constexpr size_t kDropRead = 64u << 10;
// What a request's call holds beside its frame: its decoded values and the copies the
// call makes (see HandleFrame), in frames.
constexpr size_t kCallCopies = 3;
// The connections without a login share this part of the budget; room is made in it
// down to this part of it below it.
constexpr size_t kAnonymousPart = 16;
constexpr size_t kStrangerSlack = 16;
// Progress a connection without a login makes (its peer takes some of its answers or
// sends some of a request) counts one step at most this often, however fast it goes.
// One without progress for kStalled (its arrival counts) has stalled: a client that
// reads, however slowly, takes some of what it is sent at least that often, one that
// never reads has taken what its system's buffers took (at once, or in a piece or two as
// they settle). One that came within kStalled has not had the time to show which it is.
constexpr auto kProgressStep = std::chrono::milliseconds(250);
constexpr auto kStalled = std::chrono::seconds(3);
// A connection without a login closed to make room in their part keeps its address's
// newcomers at the door (accepted, not read) this much longer, up to kDoorMost ahead;
// they are let in one at a time, kDoorStep / 4 apart. The address's connections without a
// login are closed before others' for kDebtMemory after the last of them was.
constexpr auto kDoorStep = std::chrono::milliseconds(500);
constexpr auto kDoorMost = std::chrono::seconds(10);
constexpr auto kDebtMemory = std::chrono::seconds(30);
// Memory given back to the system once this much of the charged memory was freed, or
// this many connections have gone (what they held is not all charged).
constexpr size_t kGiveBack = 16u << 20;
constexpr size_t kGiveBackConnections = 64;
// The allocator's trim threshold while much memory is charged: freed memory goes back
// at once (a thread's heap otherwise keeps what it once held below its threshold).
constexpr size_t kTrimPressed = 128u << 10;
// Principals named in one memory notice.
constexpr size_t kNoticeUsers = 8;
// A receive buffer that grew for a large frame is kept for the next one up to this
// size, while the process uses less than a quarter of its memory limit.
constexpr size_t kKeepBuffer = 16u << 20;
// Worker threads beyond the first join when a call has run this long with no thread
// free for the network, or when the threads were busy at several checks in a row.
constexpr auto kLongCall = std::chrono::milliseconds(2);
constexpr auto kMonitorTick = std::chrono::milliseconds(2);
constexpr int kBusyTicks = 3;
// Descriptors given back when the process ran out of them (for the databases and
// files of the calls), and the waits before accepting again.
constexpr size_t kDescriptorHeadroom = 32;
constexpr auto kAcceptRetry = std::chrono::milliseconds(20);
constexpr auto kAcceptBackOff = std::chrono::milliseconds(100);
constexpr int64_t kTicksPerMs =
    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::milliseconds(1)).count();

std::string ClassNameOf(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(mangled);
}

Message ErrorMessage(const Message* req, ErrorKind kind, std::string cls, std::string text) {
    Message m;
    m.kind = MessageKind::Exception;
    if (req) {
        m.clientId = req->clientId;
        m.library = req->library;
        m.interfaceName = req->interfaceName;
        m.name = req->name;
    }
    m.errorKind = kind;
    m.errorClass = std::move(cls);
    m.errorMessage = std::move(text);
    return m;
}

// A frame waiting to be written: a pushed event shared by connections, or a reply
// together with the message its large binaries are sent from (kept only then).
struct Reply {
    Message msg;
    FrameParts parts;
};
struct Outgoing {
    FramePtr shared;
    std::shared_ptr<const Reply> reply;
    std::vector<asio::const_buffer> pieces;
    size_t size = 0;  // bytes on the wire
    size_t cost = 0;  // bytes held while it waits
    bool event = false;
};

Outgoing OutgoingOf(FramePtr f) {
    Outgoing o;
    o.size = f->size();
    o.cost = f->capacity();
    o.event = true;
    o.pieces.push_back(asio::buffer(*f));
    o.shared = std::move(f);
    return o;
}

Outgoing OutgoingOf(std::shared_ptr<const Reply> r) {
    Outgoing o;
    o.size = r->parts.Size();
    o.cost = r->parts.bytes.capacity() + (r->parts.refs.empty() ? 0 : EncodedSize(r->msg));
    o.pieces = r->parts.Pieces<asio::const_buffer>([](const uint8_t* p, size_t n) { return asio::buffer(p, n); });
    o.reply = std::move(r);
    return o;
}

// What one user (of one account set) holds, or the connections without a login
// together: receive buffers, requests arriving, answers waiting and calls' copies.
struct Account {
    std::atomic<size_t> held{0};
};

// Where a connection without a login stands when one of them is to be closed, for room
// in their part of the budget or at the bound on connections (read off its strand).
struct StrangerStanding {
    bool inOrder = true;       // it sent each request only once it had taken the answer before
    bool indebted = false;     // of an address whose connections without a login were closed for room lately
    bool stalled = false;      // in order, but no progress for kStalled (or its frame lags)
    bool young = false;        // came within kStalled
    uint32_t steps = 0;        // the progress it made in that order (kProgressStep apart at least)
    int64_t lastProgress = 0;  // clock ticks of its last progress (of its arrival before any)
    size_t held = 0;           // what it holds now
    uint64_t id = 0;           // its number: the newer, the larger
};

// The one order in which connections without a login are closed: whether a goes before
// b. First those that do not follow the client's order (a request sent over an answer
// not taken yet), the one holding the most first, then the oldest; then those of
// addresses whose were closed for room lately (their coming back costs nobody else his
// place); then those that have stalled, then those still making progress, each by the
// progress they have made, the least first, of equal progress the one stuck the longest,
// then the one holding the most, then the newest; last those that came too lately to have
// shown whether they read (what their systems take settles in their first second: their
// progress says nothing yet), the oldest first. So a client that reads what it is sent,
// however slowly, goes only after every one that has made less progress or stopped making
// it, and in its first seconds after those that came before it.
int StrangerGroup(const StrangerStanding& s) {
    return !s.inOrder ? 0 : s.indebted ? 1 : s.stalled ? 2 : s.young ? 4 : 3;
}
bool ClosedFirst(const StrangerStanding& a, const StrangerStanding& b) {
    const int ga = StrangerGroup(a), gb = StrangerGroup(b);
    if (ga != gb) return ga < gb;
    if (ga == 0) return a.held != b.held ? a.held > b.held : a.id < b.id;
    if (ga == 4) return a.id < b.id;
    if (a.steps != b.steps) return a.steps < b.steps;
    if (a.lastProgress != b.lastProgress) return a.lastProgress < b.lastProgress;
    if (a.held != b.held) return a.held > b.held;
    return a.id > b.id;
}

// Drops the first n bytes of a gather list.
void Consume(std::vector<asio::const_buffer>& v, size_t n) {
    size_t i = 0;
    while (i < v.size() && n >= v[i].size()) n -= v[i++].size();
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i));
    if (n && !v.empty()) v.front() += n;
}

}  // namespace

class Connection;

struct RemotingServer::Impl {
    explicit Impl(ServerOptions o) : opt(std::move(o)), events(sessions, opt.compression, opt.maxPackage) {
        opt.maxRequest = std::min(opt.maxRequest, opt.maxPackage);
        addressHits.perAddress = true;
        // A user may always send one request of the largest size, as far as the budget goes.
        const size_t largest = std::min(opt.maxTotalBytes, FrameHeader::kSize + size_t{opt.maxRequest});
        userShare = std::max(opt.maxTotalBytes * std::clamp<size_t>(opt.userSharePercent, 1, 100) / 100, largest);
        // Room for a few requests of the size allowed before a login, whatever the budget.
        anonymousShare = std::max(opt.maxTotalBytes / kAnonymousPart, 4 * (FrameHeader::kSize + opt.preLoginRequest));
        usersTotal = opt.maxTotalBytes - std::min(anonymousShare, opt.maxTotalBytes / 2);
        reserve = opt.maxTotalBytes * std::min<size_t>(opt.reservePercent, 90) / 100;
    }

    ServerOptions opt;
    asio::io_context io;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    tcp::acceptor acceptor{io};
    asio::steady_timer sweep{io};
    asio::steady_timer housekeeping{io};
    SessionManager sessions;
    EventRepository events;
    std::mutex regM;
    std::map<std::string, ServiceRegistration> services;
    std::map<std::string, std::string> definitions;
    // The answers of the built-in operation, encoded once (a client asks for one before its
    // login, and connections that never log in may ask again and again).
    std::map<std::string, std::shared_ptr<const PreparedAnswer>> definitionAnswers;
    // The frame answering req when it asks for a definition document there is (regM).
    std::optional<FrameParts> DefinitionFrame(const Message& req, uint32_t id);
    mutable std::mutex connM;
    std::set<std::shared_ptr<Connection>> conns;
    std::set<std::shared_ptr<Connection>> strangers;  // of them, those without a login (connM)
    std::map<std::string, size_t> perAddress;  // open connections by client address, at its door too (connM)
    // Newcomers of an address whose connections without a login were closed to make room
    // wait at its door, accepted and not read, until it opens (ChargeAddress): so strangers
    // that come back at once cost the server nothing meanwhile and take nobody's place.
    using Strand = asio::strand<asio::io_context::executor_type>;
    struct Waiting {
        tcp::socket s;
        Strand strand;
    };
    struct Door {
        Clock::time_point openAt{};
        Clock::time_point chargedAt{};  // the last of its connections closed for room
        std::deque<Waiting> waiting;
        std::unique_ptr<asio::steady_timer> timer;  // while some wait
    };
    std::map<std::string, Door> doors;  // (connM)
    size_t atDoors = 0;                 // connections waiting at them (connM)
    // Connections open in all, those waiting at a door too (connM).
    size_t Open() const { return conns.size() + atDoors; }
    // Whether a newcomer of this address waits at its door (connM).
    bool AtDoor(const std::string& peer, Clock::time_point now) const {
        auto d = doors.find(peer);
        return d != doors.end() && (d->second.openAt > now || !d->second.waiting.empty());
    }
    // Whether connections without a login of this address were closed for room lately (connM).
    bool Indebted(const std::string& peer, Clock::time_point now) const {
        auto d = doors.find(peer);
        return d != doors.end() && now - d->second.chargedAt < kDebtMemory;
    }
    // Puts a newcomer at its address's door (connM).
    void Park(const std::string& peer, tcp::socket s, Strand strand);
    void WaitForDoor(const std::string& peer);
    // The door of an address has opened: the first waiting there is taken in, and the door
    // opens again for the next a little later.
    void OpenDoor(const std::string& peer);
    // Closes one connection waiting at a door, of the door where most wait, to make room
    // at the bound (false: none waits; connM).
    bool CloseOneWaiting();
    // Keeps a connection accepted (Admit) or let in at its door.
    void Take(tcp::socket s, Strand strand);
    std::map<std::string, size_t> perUser;     // open connections by the principal they last served (connM)
    // The principal a connection serves now (its last call's session's).
    void NotePrincipal(Connection& c, const std::string& principal);
    // The connection has logged in: it is no longer among the strangers.
    void NoLongerStranger(Connection& c);
    size_t maxConnections = SIZE_MAX;          // in all (connM)
    rlim_t limitSeen = 0;                      // the open-file limit maxConnections follows (housekeeping)
    // Newcomers turned away and connections closed for them since the last notice of a kind (connM).
    struct LimitHits {
        bool perAddress = false;
        size_t refused = 0, madeRoom = 0, overShare = 0;
        std::set<std::string> addresses;
        Clock::time_point last{};
        bool told = false;
    };
    LimitHits boundHits, addressHits;
    // Kept open so that a connection can still be taken off the queue (and judged)
    // when the process has no descriptor left; accepting only on the acceptor's strand.
    int spare = -1;
    asio::steady_timer acceptRetry{io};
    std::atomic<bool> active{false};
    std::atomic<uint64_t> nextConnection{0};
    uint16_t port = 0;

    // Bytes charged against opt.maxTotalBytes, and the most since memory was last given back.
    std::atomic<size_t> used{0}, peak{0};
    void NotePeak(size_t now) {
        size_t p = peak.load(std::memory_order_relaxed);
        while (now > p && !peak.compare_exchange_weak(p, now, std::memory_order_relaxed)) {
        }
    }
    // Charges n bytes to the account: a user's within what the users may hold together
    // (false: nothing charged); the connections without a login always (their part is
    // kept by closing some of them, MakeStrangerRoom).
    bool TryCharge(Account& a, size_t n) {
        if (&a == anonymous.get()) {
            Charge(a, n);
            return true;
        }
        size_t cur = used.load();
        do {
            if (UsersUsed(cur) + n > usersTotal) return false;
        } while (!used.compare_exchange_weak(cur, cur + n));
        NotePeak(cur + n);
        a.held += n;
        return true;
    }
    void Charge(Account& a, size_t n) {
        NotePeak(used += n);
        a.held += n;
    }
    void Uncharge(Account& a, size_t n) {
        used -= n;
        a.held -= n;
    }
    bool OverTotal() const { return used.load() > opt.maxTotalBytes; }

    // Whom a connection's bytes are charged to: the user it serves (principal), or,
    // before a login, the connections without a login together (accountM).
    std::mutex accountM;
    std::map<std::string, std::weak_ptr<Account>> accounts;
    size_t accountsMade = 0;
    const std::shared_ptr<Account> anonymous = std::make_shared<Account>();
    size_t anonymousShare = 0;
    // The rest of the budget is the users': what they may hold together, and its last
    // part kept for users holding nothing else.
    size_t usersTotal = 0;
    size_t reserve = 0;
    // What the users hold of `charged` (the charge in all): what the connections without
    // a login hold is theirs, and never counts against the users' part, nor theirs against it.
    size_t UsersUsed(size_t charged) const {
        const size_t strangers = anonymous->held.load(std::memory_order_relaxed);
        return charged > strangers ? charged - strangers : 0;
    }
    std::shared_ptr<Account> AccountOf(const std::string& principal) {
        std::lock_guard l(accountM);
        auto& slot = accounts[principal];
        if (auto a = slot.lock()) return a;
        auto a = std::make_shared<Account>();
        slot = a;
        if (++accountsMade % 256 == 0)
            std::erase_if(accounts, [](const auto& e) { return e.second.expired(); });
        return a;
    }
    size_t ShareOf(const Account& a) const { return &a == anonymous.get() ? anonymousShare : userShare; }
    bool OverShare(const Account& a) const { return a.held.load(std::memory_order_relaxed) > ShareOf(a); }
    // Whether `charge` more bytes of a user fit in the users' part while they hold
    // `users`: below its reserve; in it only for a user that holds nothing beside what
    // this frame holds (`own`, and a small request's worth), and only when what is left
    // holds the request's call too (`whole` frames kCallCopies times over).
    bool FitsBudget(const Account& a, size_t users, size_t charge, size_t whole, size_t own) const {
        if (users + charge + reserve <= usersTotal) return true;
        if (a.held.load() > own + kSmallRead) return false;
        return users + charge + kCallCopies * whole <= usersTotal;
    }
    // Freed memory goes back to the system once much of it was freed (the allocator
    // keeps what a burst of large answers and buffers left in its heaps otherwise).
    // While much is charged, and when a connection with much output waiting goes, the
    // allocator keeps no freed heap at all: the threads' heaps give back what they held
    // for it, which a trim cannot (it leaves the top of a thread's heap alone).
    std::atomic<size_t> goneSinceGiveBack{0};  // connections closed since memory was last given back
    std::atomic<bool> pressed{false};          // the allocator keeps no freed heap
    void Press() {
        if (opt.keptHeap > 0 && !pressed.exchange(true)) ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimPressed));
    }
    void GiveMemoryBack() {
        const size_t now = used.load();
        if (peak.load() > opt.maxTotalBytes / 8) Press();
        if (peak.load() >= now + kGiveBack || goneSinceGiveBack.load() >= kGiveBackConnections) {
            peak = now;
            goneSinceGiveBack = 0;
            ::malloc_trim(0);
            return;
        }
        // Quiet again: freed heap is kept for the next call.
        if (peak.load() < opt.maxTotalBytes / 16 && pressed.exchange(false))
            ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(opt.keptHeap, INT32_MAX)));
    }

    // Requests are admitted one at a time, so that a share and the budget are looked at
    // and taken together; the large ones arriving now, per user and per session (roomM).
    std::mutex roomM;
    std::map<std::string, size_t> largeByUser;
    std::map<std::string, size_t> largeBySession;
    size_t userShare = 0;
    enum class Room { Taken, TooMany, OverShare, OverTotal, Anonymous };
    // Room for a request of `whole` bytes of the account, `charge` of it charged now (the
    // connection's buffer holds `own` already): a user's within his share and the users'
    // part of the budget, a large one (user and session given) also within their counts;
    // the connections without a login's always (room is made in their part beforehand).
    Room TakeRequest(Account& a, size_t whole, size_t charge, size_t own, const std::string* user = nullptr,
                     const std::string* session = nullptr) {
        std::lock_guard l(roomM);
        if (user) {
            auto u = largeByUser.find(*user);
            auto ss = largeBySession.find(*session);
            if ((u != largeByUser.end() && u->second >= opt.largePerUser) ||
                (ss != largeBySession.end() && ss->second >= opt.largePerSession))
                return Room::TooMany;
        }
        // The part of the connections without a login is judged alone and kept by closing
        // some of them (MakeStrangerRoom, before this), never by refusing.
        if (&a == anonymous.get()) {
            Charge(a, charge);
            return Room::Taken;
        }
        if (a.held.load() + charge > ShareOf(a)) return Room::OverShare;
        size_t cur = used.load();
        do {
            if (!FitsBudget(a, UsersUsed(cur), charge, whole, own)) return Room::OverTotal;
        } while (!used.compare_exchange_weak(cur, cur + charge));
        NotePeak(cur + charge);
        a.held += charge;
        if (user) {
            ++largeByUser[*user];
            ++largeBySession[*session];
        }
        return Room::Taken;
    }
    void GiveLarge(const std::string& user, const std::string& session) {
        std::lock_guard l(roomM);
        if (auto it = largeByUser.find(user); it != largeByUser.end() && --it->second == 0) largeByUser.erase(it);
        if (auto it = largeBySession.find(session); it != largeBySession.end() && --it->second == 0)
            largeBySession.erase(it);
    }
    // Whether an answer of `cost` bytes for a connection without a session fits what its
    // account may hold: the answers such a connection gets are those of the operations a
    // client calls before its login (the service definition, the login window's lists, the
    // login), and they pass within the part of the connections without a login (or the
    // share of the user whose session has gone), whatever the users hold of the rest.
    bool RoomForAnswer(const Account& a, size_t cost) const { return Kept(a) + cost <= ShareOf(a); }

    // The part of the connections without a login is kept by closing some of them, never
    // by refusing one that needs room: what the connections marked for closing held when
    // they were marked is free again soon (anonymousReleasing, given back as they close).
    std::atomic<size_t> anonymousReleasing{0};
    // What an account holds less what is being freed for it.
    size_t Kept(const Account& a) const {
        const size_t held = a.held.load();
        if (&a != anonymous.get()) return held;
        const size_t releasing = anonymousReleasing.load();
        return held > releasing ? held - releasing : 0;
    }
    // Makes room for `need` more bytes in the part of the connections without a login:
    // when they would hold more than it, marks connections without a login that hold
    // something (but `except`, the one that needs the room) for closing, in the order of
    // ClosedFirst, until the rest hold a sixteenth less than the part. Takes connM. The
    // bytes are taken then, whether others took the room meanwhile or not: what they hold
    // beyond the part makes room again as it is charged (Connection::NoteHeld).
    void MakeStrangerRoom(size_t need, const Connection* except);
    // A connection without a login of this address was closed to make room in their part:
    // the address's newcomers wait at its door kDoorStep longer (connM taken).
    void ChargeAddress(const std::string& peer);

    // Refusals for memory and gone peers since the last notice (memM).
    std::mutex memM;
    MemoryNotice memHits;
    std::set<std::string> memUsers;
    Clock::time_point memLast{};
    bool memTold = false;
    void NoteMemory(Room why, const std::string& user) {
        std::lock_guard l(memM);
        if (why == Room::TooMany) ++memHits.refusedCount;
        else if (why == Room::OverShare) ++memHits.refusedShare;
        else if (why == Room::Anonymous) ++memHits.refusedAnonymous;
        else ++memHits.refusedTotal;
        if (!user.empty()) memUsers.insert(user);
    }
    void NoteClosed(size_t bytes) {
        std::lock_guard l(memM);
        ++memHits.closed;
        memHits.closedBytes += bytes;
    }
    void NoteStrangers(size_t count, size_t bytes) {
        std::lock_guard l(memM);
        memHits.strangersClosed += count;
        memHits.strangersBytes += bytes;
    }
    // The notice, when one is due (at most once per interval).
    void TellMemory() {
        if (!opt.onMemory) return;
        MemoryNotice n;
        {
            std::lock_guard l(memM);
            const auto now = Clock::now();
            if (memHits.refusedCount + memHits.refusedShare + memHits.refusedTotal + memHits.refusedAnonymous +
                    memHits.closed + memHits.strangersClosed ==
                0)
                return;
            if (memTold && now - memLast < opt.limitNoticeInterval) return;
            n = std::move(memHits);
            memHits = {};
            n.userCount = memUsers.size();
            for (const auto& u : memUsers) {
                if (n.users.size() == kNoticeUsers) break;
                n.users.push_back(u);
            }
            memUsers.clear();
            memLast = now;
            memTold = true;
        }
        n.total = opt.maxTotalBytes;
        n.userShare = userShare;
        n.anonymousShare = anonymousShare;
        n.inUse = used.load();
        opt.onMemory(n);
    }

    // Worker threads: the first always runs the io_context; the others wait parked
    // and join only while needed, since every further thread in the loop costs each
    // network event a hand-over between threads.
    struct Slot {
        std::atomic<int64_t> callSince{0};  // steady-clock ticks since the call began; 0: none
    };
    std::vector<std::thread> threads;
    std::vector<std::unique_ptr<Slot>> slots;
    std::atomic<int> inLoop{0}, inCall{0};
    std::atomic<uint64_t> callSeq{0};
    std::mutex poolM;
    std::condition_variable helperCv, monitorCv;
    int wakeRequests = 0;
    int parked = 0;
    bool stopping = false;
    std::atomic<bool> monitorAsleep{false};
    std::thread monitor;
    static thread_local Slot* tSlot;

    void RunLeader(Slot* s);
    void RunHelper(Slot* s);
    void RunMonitor();
    // Marks the current thread as running a call for its lifetime.
    struct CallScope {
        Impl& d;
        explicit CallScope(Impl& impl) : d(impl) {
            ++d.inCall;
            ++d.callSeq;
            if (tSlot) tSlot->callSince = Clock::now().time_since_epoch().count();
            if (d.monitorAsleep.load(std::memory_order_relaxed)) {
                std::lock_guard l(d.poolM);
                d.monitorCv.notify_one();
            }
        }
        ~CallScope() {
            if (tSlot) tSlot->callSince = 0;
            --d.inCall;
        }
    };

    void Accept();
    // A new connection: kept, or closed at once when its address holds its bound or
    // the bound in all is reached and no idle connection can make room.
    void Admit(tcp::socket s, asio::strand<asio::io_context::executor_type> strand);
    // The process has no descriptor left: fewer connections from now on, idle ones
    // closed, and the waiting connection taken and judged.
    void OutOfDescriptors(asio::strand<asio::io_context::executor_type> strand);
    // Up to n connections that are not working, marked for closing (under connM), in the
    // order of Connection::Standing: those behind (a user's beyond his share of the bound
    // first, the user holding most first; then the oldest first), then those of a user
    // beyond his share, also with a request arriving on time, then those that never logged
    // in and just came, then logged-in ones between requests, of the user holding most
    // connections first, the one silent longest. overShare counts those of users beyond
    // their share.
    std::vector<std::shared_ptr<Connection>> PickIdle(size_t n, size_t* overShare = nullptr);
    // One user's share of the bound in all (connM).
    size_t UserBound() const;
    // A connection picked to make room had become busy: another one makes it, while
    // the connections are still over the bound.
    void MakeRoomAgain();
    // The bound in all while opt.maxConnections is 0: the budget of the open-file limit
    // now, less the other endpoints' share; idle connections beyond it are closed.
    void FollowFileLimit();
    // Counts a newcomer turned away or connections closed for one (under connM); a
    // notice that is due goes to out.
    void NoteLimit(LimitHits& hits, const std::string& peer, size_t refused, size_t madeRoom,
                   std::vector<LimitNotice>& out, bool flushOnly = false, size_t overShare = 0);
    void Tell(const std::vector<LimitNotice>& notices) {
        if (opt.onLimit)
            for (const auto& n : notices) opt.onLimit(n);
    }
    void AcceptAfter(std::chrono::milliseconds wait);
    void Sweep();
    void Housekeep();
    // Handles one frame; answers false when its call was put off (see CallContext::RunAgainAfter).
    // limit: the most its body may hold or inflate to.
    bool HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h, const uint8_t* payload, size_t size,
                     uint32_t limit);
    // The session a call's connection serves from its answer on (see Dispatch).
    struct SessionNote {
        Guid id;
        std::string principal;
    };
    // The answer to req, or none when the call asked to run again after *wait. A session
    // the call made or joined over a connection without a login goes to *note: the answer
    // is judged as before the login, and the connection is its user's once it is sent.
    std::optional<Message> Dispatch(const std::shared_ptr<Connection>& c, Message& req, bool rerun,
                                    std::chrono::milliseconds* wait, std::optional<SessionNote>* note);
    void Rerun(const std::shared_ptr<Connection>& c, Message& req, uint32_t id);
    // Sends the answer to req, or "short of memory" when a connection without a session
    // may not hold it (on the connection's strand).
    void Answer(const std::shared_ptr<Connection>& c, const Message& req, Outgoing o, uint32_t id);
    Outgoing Encode(Message m, uint32_t id);
    void Remove(const std::shared_ptr<Connection>& c);
};

thread_local RemotingServer::Impl::Slot* RemotingServer::Impl::tSlot = nullptr;

class Connection : public EventTarget, public std::enable_shared_from_this<Connection> {
public:
    Connection(RemotingServer::Impl& srv, tcp::socket s, asio::strand<asio::io_context::executor_type> strand)
        : srv_(srv), sock_(std::move(s)), strand_(std::move(strand)), id_(++srv.nextConnection),
          floor_(srv.opt.frameFloor), account_(srv.anonymous), rerun_(strand_) {
        std::error_code ec;
        auto ep = sock_.remote_endpoint(ec);
        if (!ec) peer_ = ep.address().to_string();
        fd_ = sock_.native_handle();
        lastRead_ = lastWrite_ = Clock::now();
        born_ = lastProgress_ = lastRead_.time_since_epoch().count();  // its arrival
    }
    const std::string& Peer() const { return peer_; }
    uint64_t Id() const { return id_; }
    // Ticks since the connection waits between frames with nothing queued; 0: busy.
    int64_t IdleSince() const { return idleSince_.load(std::memory_order_relaxed); }
    bool HadSession() const { return hadSession_.load(std::memory_order_relaxed); }
    // Where the connection stands when room is made at the bound (read off the strand,
    // see PickIdle): none while a call runs or is put off, or an answer waits. Else Behind
    // when its frame lags or its request was refused (its bytes are dropped), or when it
    // never logged in (whatever it sends: only a logged-in client's requests are large)
    // and is not Progressing: in the client's order and not stalled (see AsStranger);
    // logged in, Between requests (by its silence) or OnTime, a request arriving on time.
    enum class Doing { Behind, Between, OnTime, Progressing };
    struct Standing {
        bool loggedIn;
        Doing doing;
        int64_t key;  // its number (its age), or the ticks of its last request (Between)
    };
    std::optional<Standing> Stands(Clock::time_point now) const {
        if (outPending_.load(std::memory_order_relaxed)) return std::nullopt;
        const int64_t idle = IdleSince(), frame = frameTicks_.load(std::memory_order_relaxed);
        if (idle == 0 && frame == 0) return std::nullopt;
        const auto age = static_cast<int64_t>(id_);
        const auto lagLimit = std::min(srv_.opt.frameLag, srv_.opt.frameGrace);
        const bool behind = dropping_.load(std::memory_order_relaxed) || (frame != 0 && Lag(now, frame) >= lagLimit);
        if (!HadSession()) {
            const auto st = AsStranger(now, behind);
            return Standing{false, st.inOrder && !st.stalled ? Doing::Progressing : Doing::Behind, age};
        }
        if (behind) return Standing{true, Doing::Behind, age};
        if (frame == 0) return Standing{true, Doing::Between, idle};
        return Standing{true, Doing::OnTime, age};
    }
    // Before a login, where it stands among the connections without a login now
    // (ClosedFirst; read off the strand): stalled also when its frame lags or its request
    // was refused (`behind`, as Stands judges it). With `look`, what its peer has taken of
    // its answers is asked of the socket now rather than taken from the strand's last look
    // (safe off the strand: a descriptor closed meanwhile only gives a wrong standing to a
    // connection that is going anyway).
    StrangerStanding AsStranger(Clock::time_point now, std::optional<bool> behind = std::nullopt,
                                bool look = false) const {
        StrangerStanding st;
        st.inOrder = inOrder_.load(std::memory_order_relaxed);
        st.steps = steps_.load(std::memory_order_relaxed);
        st.lastProgress = lastProgress_.load(std::memory_order_relaxed);
        st.held = heldNow_.load(std::memory_order_relaxed);
        st.id = id_;
        if (look && st.inOrder) {
            const size_t written = written_.load(std::memory_order_relaxed), unacked = Unacked();
            if ((written > unacked ? written - unacked : 0) > taken_.load(std::memory_order_relaxed)) {
                const int64_t t = now.time_since_epoch().count();
                if (t - st.lastProgress >= std::chrono::duration_cast<Clock::duration>(kProgressStep).count())
                    ++st.steps;
                st.lastProgress = t;
            }
        }
        if (!behind) {
            const int64_t frame = frameTicks_.load(std::memory_order_relaxed);
            behind = dropping_.load(std::memory_order_relaxed) ||
                     (frame != 0 && Lag(now, frame) >= std::min(srv_.opt.frameLag, srv_.opt.frameGrace));
        }
        const int64_t t = now.time_since_epoch().count(), stall = std::chrono::duration_cast<Clock::duration>(kStalled).count();
        st.stalled = !owed_.load(std::memory_order_relaxed) && (*behind || t - st.lastProgress >= stall);
        st.young = t - born_ < stall;
        return st;
    }
    // Marks the connection for closing to make room (false: marked already).
    bool MarkEvicted() { return !evicted_.exchange(true); }
    bool Evicted() const { return evicted_.load(std::memory_order_relaxed); }
    // Bytes of a request have arrived that the connection has not taken yet (its
    // read handler may still wait for its turn). Safe off the strand: the worst a
    // descriptor closed meanwhile gives is a wrong answer, which Evict looks at again.
    bool BytesWaiting() const {
        pollfd p{fd_, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0 && (p.revents & POLLIN) != 0;
    }
    // Closes a connection marked to make room, unless it has begun to work meanwhile:
    // then another one is looked for.
    void Evict() {
        asio::post(strand_, [self = shared_from_this()] {
            if (self->closed_) return;
            const auto stands = self->Stands(Clock::now());
            if (!stands || (stands->doing == Doing::Between && self->BytesWaiting())) {
                self->evicted_ = false;
                self->srv_.MakeRoomAgain();
                return;
            }
            self->Close();
        });
    }
    // Before a login, what the connection holds now (its buffer, its output here and in
    // its socket); read off the strand.
    size_t HeldNow() const { return heldNow_.load(std::memory_order_relaxed); }
    // Marks a connection without a login for closing to make room in their part, counting
    // what it holds as being freed, as it stood then (false: marked already).
    bool MarkReleasing(const StrangerStanding& stood) {
        size_t none = 0;
        if (!releasing_.compare_exchange_strong(none, std::max<size_t>(stood.held, 1))) return false;
        markedProgress_.store(stood.lastProgress, std::memory_order_relaxed);
        return true;
    }
    bool Releasing() const { return releasing_.load(std::memory_order_relaxed) != 0; }
    // Closes a connection marked by MarkReleasing, charging the room to its address
    // (ChargeAddress), unless, looked at again now, it has logged in meanwhile (what it
    // holds is its user's then), or, in the client's order, it has made progress since it
    // was marked (what was seen of it then was older than what it did). Then room is
    // looked for again, this one spared until it is looked at next.
    void CloseForRoom() {
        asio::post(strand_, [self = shared_from_this()] {
            if (self->closed_) return;
            if (!self->HadSession()) {
                self->CountKernel();
                if (self->closed_) return;
                const bool progressed =
                    self->inOrder_.load(std::memory_order_relaxed) &&
                    self->lastProgress_.load(std::memory_order_relaxed) > self->markedProgress_.load(std::memory_order_relaxed);
                if (!progressed) {
                    self->srv_.NoteStrangers(1, self->HeldNow());
                    self->srv_.ChargeAddress(self->peer_);
                    return self->Close();
                }
                self->spared_ = true;
            }
            self->Unrelease();
            self->srv_.MakeStrangerRoom(0, nullptr);
        });
    }
    bool Spared() const { return spared_.load(std::memory_order_relaxed); }

    void Start() {
        std::error_code ec;
        sock_.non_blocking(true, ec);  // replies are first written in place
        asio::dispatch(strand_, [self = shared_from_this()] { self->Read(); });
    }
    void PushFrame(FramePtr f) override { Send(OutgoingOf(std::move(f)), false); }
    // A reply to a request; closeAfter ends the connection once it is written.
    void Reply(Outgoing o, bool closeAfter) { Send(std::move(o), closeAfter); }
    void CloseNow() {
        std::error_code ec;
        sock_.close(ec);
    }
    template <class F> void Post(F f) { asio::post(strand_, std::move(f)); }
    // On the strand: a client id whose session this connection owns, and whom it acts for.
    void NoteSession(const Guid& id, const std::string& principal) {
        if (!hadSession_.exchange(true, std::memory_order_relaxed)) {
            srv_.NoLongerStranger(*this);
            std::error_code ec;
            sock_.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ec);
            sock_.set_option(asio::socket_base::receive_buffer_size(kReceiveBuffer), ec);
        }
        auto at = std::find(sessions_.begin(), sessions_.end(), id);
        if (at != sessions_.end()) sessions_.erase(at);  // the newest last
        else if (sessions_.size() >= 8) sessions_.erase(sessions_.begin());
        sessions_.push_back(id);
        const std::string who = principal.empty() ? id.ToString() : principal;
        if (who != servedBy_) {
            servedBy_ = who;
            srv_.NotePrincipal(*this, who);
            // What the connection holds is its new user's from now on.
            auto to = srv_.AccountOf(who);
            const size_t held = bufCharged_ + queued_ + kernel_;
            to->held += held;
            account_->held -= held;
            account_ = std::move(to);
            Unrelease();  // no longer in the part of the connections without a login
        }
    }
    // On the strand: whom the connection's bytes are charged to.
    const std::shared_ptr<Account>& ChargedTo() const { return account_; }
    // On the strand: whether an answer of `cost` bytes may wait for this connection. With
    // a session, or a small one, always. Before a login one that, with what the socket may
    // still take of it, fits the part of the connections without a login once room is made
    // (MakeStrangerRoom); one whose session has gone, one that fits its user's share.
    bool MayHold(size_t cost) {
        if (cost <= kFirstPiece) return true;
        const size_t need = cost + SocketRoom();
        if (account_ == srv_.anonymous) {
            if (need > srv_.anonymousShare) return false;  // more than the whole part
            srv_.MakeStrangerRoom(need, this);
            return true;
        }
        return HasSession() || srv_.RoomForAnswer(*account_, need);
    }
    // On the strand: the user the connection's bytes are charged to ("" before a login).
    const std::string& ServedBy() const { return servedBy_; }
    // The principal counted for this connection in perUser (connM).
    std::string principal_;
    // On the strand: holds the connection until the call runs again after wait.
    void Defer(Message req, uint32_t id, std::chrono::milliseconds wait) {
        deferred_ = true;
        rerun_.expires_after(wait);
        rerun_.async_wait([self = shared_from_this(), req = std::move(req), id](std::error_code ec) mutable {
            // The call of a connection that has closed meanwhile is dropped: nobody waits
            // for its answer, and it has done nothing yet.
            if (ec || self->closed_) return;
            if (self->PeerGone()) return self->Close();  // reading was paused, so nothing noticed it
            self->srv_.Rerun(self, req, id);
            self->deferred_ = false;
            self->Owed(false);
            self->Resume();
        });
    }
    // Whether the periodic check can skip this connection: it waits between frames
    // with nothing queued, and has not been silent long enough for a time-out
    // (thousands of keep-alive clients are never posted a check). Read off the strand.
    bool Quiet(Clock::time_point now) const {
        const int64_t since = idleSince_.load(std::memory_order_relaxed);
        return since != 0 && now.time_since_epoch().count() - since < srv_.opt.ackWait.count() * kTicksPerMs &&
               !kernelHeld_.load(std::memory_order_relaxed);
    }
    // Periodic checks of the time-outs and the memory limits (posted to the strand).
    // The peer's silence and pace are judged on what the system received, not on when the
    // server last read: a server too busy to look soon enough never counts against its peer.
    void Check(Clock::time_point now) {
        if (closed_) return;
        CountKernel();
        if (deferred_) return;
        const auto wait = srv_.opt.ackWait;
        if ((!q_.empty() || kernelSent_ > 0) && OverLimit() && now - lastWrite_ >= wait) return Close();
        // Neither reading nor writing: nothing else would see that the peer has gone.
        if (!reading_ && !writing_ && !processing_ && PeerGone()) return Close();
        if (frameRead_) {
            if (now - frameByte_ >= wait && PeerSilent(wait)) return Close();  // idle inside a frame
            const int64_t frame = frameTicks_.load(std::memory_order_relaxed);
            auto lag = Lag(now, frame);
            if (lag >= srv_.opt.frameGrace) lag = Lag(now, frame, BytesArrived());  // arrived, not yet read
            if (lag >= srv_.opt.frameGrace) return Close();  // slower than the floor
            // A large request on time keeps the client logged in while it arrives.
            if (lag < srv_.opt.frameLag && skipLeft_ == 0) TouchSessions();
        } else if (reading_ && q_.empty() && now - lastRead_ >= wait && !HasSession() && PeerSilent(wait)) {
            return Close();
        }
        Resume();  // a limit may have cleared meanwhile
    }

private:
    // The peer has closed or reset the connection (looked at without reading).
    bool PeerGone() {
        pollfd p{sock_.native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    // Whether the peer has sent nothing for `wait`: nothing it sent waits unread (a full
    // receive window stops a peer that would send), and the system has received nothing
    // from it for that long (by its own clock; true when it cannot tell).
    bool PeerSilent(std::chrono::milliseconds wait) const {
        if (BytesArrived() > 0) return false;
        tcp_info info{};
        socklen_t len = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
            len < offsetof(tcp_info, tcpi_last_data_recv) + sizeof info.tcpi_last_data_recv)
            return true;
        return std::chrono::milliseconds(info.tcpi_last_data_recv) >= wait;
    }
    // Bytes the system has received for the connection that the server has not read yet.
    size_t BytesArrived() const {
        int in = 0;
        return ::ioctl(fd_, SIOCINQ, &in) == 0 && in > 0 ? static_cast<size_t>(in) : 0;
    }
    // Output waits beyond what the connection may hold: over its own limit, or at all
    // without a session (one answer at a time before a login); or output waits here or in
    // the socket while the budget, or a logged-in connection's user's share, is passed
    // (the part of the connections without a login is kept by closing some of them). What
    // has arrived unread never counts here: the connection's own next request would keep
    // it waiting for itself.
    bool OverLimit() const {
        if (queued_ > 0 && (queued_ > srv_.opt.maxQueuedBytes || !HasSession())) return true;
        if (queued_ == 0 && kernelSent_ == 0) return false;
        return srv_.OverTotal() || (account_ != srv_.anonymous && srv_.OverShare(*account_));
    }
    // What the socket's send buffer may still take (the system's bookkeeping included).
    size_t SocketRoom() const {
        int size = 0;
        socklen_t len = sizeof size;
        if (::getsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, &len) != 0 || size <= 0) return 0;
        return static_cast<size_t>(size) > kernelSent_ ? static_cast<size_t>(size) - kernelSent_ : 0;
    }
    // What the system holds for the connection in the socket's queues, charged to its user
    // as the output waiting here is: what was written and the peer has not taken yet, and,
    // while the server does not read, what has arrived beyond the frame under way (which
    // was charged whole when it was admitted). Looked at after writes, before reads and at
    // the periodic check; bytes taken by the peer are progress of the output.
    void CountKernel() {
        uint32_t info[SK_MEMINFO_VARS] = {};
        socklen_t len = sizeof info;
        size_t sent = 0, unread = 0;
        if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, info, &len) == 0 &&
            len >= sizeof(uint32_t) * (SK_MEMINFO_WMEM_QUEUED + 1)) {
            sent = info[SK_MEMINFO_WMEM_QUEUED];
            unread = info[SK_MEMINFO_RMEM_ALLOC];
        } else {
            int out = 0, in = 0;
            if (::ioctl(fd_, SIOCOUTQ, &out) == 0 && out > 0) sent = static_cast<size_t>(out);
            if (::ioctl(fd_, SIOCINQ, &in) == 0 && in > 0) unread = static_cast<size_t>(in);
        }
        if (sent < kernelSent_) lastWrite_ = Clock::now();
        kernelSent_ = sent;
        if (!HadSession()) {
            // Before a login, each time its peer has taken more of its answers is progress.
            const size_t written = written_.load(std::memory_order_relaxed), unacked = Unacked();
            const size_t taken = written > unacked ? written - unacked : 0;
            if (taken > taken_.load(std::memory_order_relaxed)) {
                taken_.store(taken, std::memory_order_relaxed);
                NoteProgress(Clock::now());
            }
        }
        if (reading_ || !Paused()) {
            unread = 0;
        } else if (headerRead_) {
            const size_t due = reserved_ > buf_.size() ? reserved_ - buf_.size() : 0;
            unread = unread > due ? unread - due : 0;
        }
        const size_t now = sent + unread;
        if (now > kernel_) srv_.Charge(*account_, now - kernel_);
        else srv_.Uncharge(*account_, kernel_ - now);
        kernel_ = now;
        kernelHeld_.store(now > 0, std::memory_order_relaxed);
        NoteHeld();
    }
    // Keeps HeldNow; before a login, bytes the connection took beyond the part of the
    // connections without a login (its socket's queues, its buffer) make room by closing
    // others.
    void NoteHeld() {
        spared_.store(false, std::memory_order_relaxed);
        const size_t held = bufCharged_ + queued_ + kernel_;
        heldNow_.store(held, std::memory_order_relaxed);
        if (!closed_ && account_ == srv_.anonymous && srv_.Kept(*account_) > srv_.anonymousShare)
            srv_.MakeStrangerRoom(0, nullptr);
    }
    void Unrelease() {
        if (const size_t r = releasing_.exchange(0)) srv_.anonymousReleasing -= r;
    }
    // Bytes written into the socket that its peer has not taken yet.
    size_t Unacked() const {
        int out = 0;
        return ::ioctl(fd_, SIOCOUTQ, &out) == 0 && out > 0 ? static_cast<size_t>(out) : 0;
    }
    // Before a login: the peer has taken some of its answers, or sent some of a request in
    // the client's order (on the strand).
    void NoteProgress(Clock::time_point now) {
        const int64_t t = now.time_since_epoch().count();
        if (t - stepAt_ >= std::chrono::duration_cast<Clock::duration>(kProgressStep).count()) {
            stepAt_ = t;
            steps_.fetch_add(1, std::memory_order_relaxed);
        }
        lastProgress_.store(t, std::memory_order_relaxed);
    }
    // While the server owes the connection an answer (its call runs or was put off), its
    // peer can make no progress: it does not stall meanwhile, and its stall is counted
    // from when the answer went out (on the strand).
    void Owed(bool owed) {
        owed_.store(owed, std::memory_order_relaxed);
        if (!owed && !HadSession()) lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    // Before a login, a request (its first bytes, or the whole of it before its call: see
    // Process) whose bytes came while an answer before it waited for the peer, here or in
    // the socket, or with bytes after it: a client sends its next request once it has
    // taken the answer to the last one, this peer did not (on the strand).
    void NoteOrder(bool beforeItsAnswer, size_t bytesAfter = 0) {
        if (HadSession() || !inOrder_.load(std::memory_order_relaxed)) return;
        const bool early = beforeItsAnswer ? bytesAfter > 0 || BytesArrived() > 0 : !q_.empty() || Unacked() > 0;
        if (early) inOrder_.store(false, std::memory_order_relaxed);
    }
    bool Paused() const { return deferred_ || OverLimit(); }
    bool HasSession() const { return LiveSession() != nullptr; }
    // The newest session this connection owns that is still there.
    std::shared_ptr<Session> LiveSession() const {
        for (auto it = sessions_.rbegin(); it != sessions_.rend(); ++it)
            if (auto s = srv_.sessions.Find(*it); s && s->OwnedBy(id_)) return s;
        return nullptr;
    }
    void TouchSessions() {
        for (auto& g : sessions_)
            if (auto s = srv_.sessions.Find(g); s && s->OwnedBy(id_)) s->Touch();
    }
    // How far the frame whose clock started at `frame` (ticks) runs behind the floor
    // rate: the time it has been arriving less the time its bytes take at the floor.
    Clock::duration Lag(Clock::time_point now, int64_t frame, size_t arrived = 0) const {
        const size_t floor = floor_.load(std::memory_order_relaxed);
        if (frame == 0 || floor == 0) return Clock::duration::min();
        const double due =
            static_cast<double>(frameGot_.load(std::memory_order_relaxed) + arrived) / static_cast<double>(floor);
        return now.time_since_epoch() - Clock::duration(frame) -
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due));
    }
    // Before a read of a frame that has `got` bytes: a new frame's clock starts now; a
    // frame read on goes on from where its last read ended (time the server held its
    // bytes does not count).
    void StartFrameRead(size_t got, bool fresh) {
        const auto now = Clock::now();
        if (fresh) {
            frameStart_ = frameByte_ = now;
        } else {
            frameStart_ += now - heldSince_;
            frameByte_ += now - heldSince_;
        }
        frameDone_ = false;
        frameRead_ = true;
        frameGot_.store(got, std::memory_order_relaxed);
        NoCredit(now);
    }
    // Bytes that came faster than the floor earn nothing for later: the clock moves on
    // so that the frame is at most on time now.
    void NoCredit(Clock::time_point now) {
        if (const size_t floor = floor_.load(std::memory_order_relaxed); floor > 0) {
            const auto due = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                static_cast<double>(frameGot_.load(std::memory_order_relaxed)) / static_cast<double>(floor)));
            if (frameStart_ + due > now) frameStart_ = now - due;
        }
        frameTicks_.store(frameStart_.time_since_epoch().count(), std::memory_order_relaxed);
    }
    void EndFrameRead() {
        frameRead_ = false;
        frameTicks_.store(0, std::memory_order_relaxed);
        heldSince_ = Clock::now();
    }
    void NoteOutput() { outPending_.store(!q_.empty(), std::memory_order_relaxed); }

    void Send(Outgoing o, bool closeAfter) {
        auto run = [self = shared_from_this(), closeAfter](Outgoing& f) {
            if (self->closed_) return;
            // Events cannot wait for the client to read: one that finds it over a limit ends it.
            if (f.event && !self->q_.empty() &&
                (self->queued_ + f.cost > self->srv_.opt.maxQueuedBytes || self->srv_.OverTotal())) {
                self->Close();
                return;
            }
            if (closeAfter) self->closeAfterWrite_ = true;
            self->idleSince_.store(0, std::memory_order_relaxed);
            if (!self->writing_ && self->q_.empty()) {
                // Idle socket: write now on this thread; only what the socket does not
                // take at once waits for an asynchronous write.
                std::error_code ec;
                size_t n = self->sock_.write_some(f.pieces, ec);
                if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return self->Close();
                if (ec) n = 0;
                if (n > 0) {
                    self->written_ += n;
                    self->lastWrite_ = Clock::now();
                    self->CountKernel();
                }
                if (n == f.size) {
                    if (self->closeAfterWrite_) self->Close(true);
                    return;
                }
                Consume(f.pieces, n);
                f.size -= n;
            }
            if (self->q_.empty()) self->lastWrite_ = Clock::now();  // the wait for progress starts now
            self->queued_ += f.cost;
            self->srv_.Charge(*self->account_, f.cost);
            self->q_.push_back(std::move(f));
            self->NoteOutput();
            self->NoteHeld();
            if (!self->writing_) self->WriteNext();
        };
        if (strand_.running_in_this_thread()) {
            run(o);
            return;
        }
        asio::dispatch(strand_, [run, o = std::make_shared<Outgoing>(std::move(o))] { run(*o); });
    }

    void WriteNext() {
        if (q_.empty()) {
            writing_ = false;
            if (closeAfterWrite_) Close(true);
            else Resume();
            return;
        }
        writing_ = true;
        // Piece by piece, so that progress of a large frame is seen.
        sock_.async_write_some(q_.front().pieces,
                               asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t n) {
                                   if (self->closed_) return;
                                   if (ec) return self->Close();
                                   self->lastWrite_ = Clock::now();
                                   self->written_ += n;
                                   Outgoing& f = self->q_.front();
                                   Consume(f.pieces, n);
                                   f.size -= n;
                                   self->CountKernel();
                                   if (f.size == 0) {
                                       self->queued_ -= f.cost;
                                       self->srv_.Uncharge(*self->account_, f.cost);
                                       self->q_.pop_front();
                                       self->NoteOutput();
                                       self->NoteHeld();
                                       self->Resume();
                                   }
                                   if (self->closed_) return;
                                   self->WriteNext();
                               }));
    }

    // Continues with frames already read, then reads again (unless paused).
    void Resume() {
        if (closed_ || reading_ || processing_) return;
        if (Paused()) return WaitForPeer();
        Process();
    }

    // Keeps the buffer's charge: a frame under way holds what it was admitted with
    // (AdmitFrame), else the buffer what it has room for.
    void ChargeBuffer() {
        if (closed_) return;
        size_t want = buf_.capacity();
        if (headerRead_) want = std::max(want, reserved_);
        if (want > bufCharged_) srv_.Charge(*account_, want - bufCharged_);
        else srv_.Uncharge(*account_, bufCharged_ - want);
        bufCharged_ = want;
        NoteHeld();
    }

    // Whether the frame whose header h_ holds is read (limit_ then holds what its body
    // may hold). Before a login only one as small as a login; what a frame needs beyond
    // what the buffer holds already is charged whole now, to its user within his share
    // and the budget (before a login to the connections without a login together, room
    // made among them, within the budget); a large
    // one also while its user and session have room for it, and it then arrives at its
    // own floor (what it holds over largeFrameTime). A refused one is answered now, and
    // its bytes are dropped as they arrive (skipLeft_).
    bool AdmitFrame() {
        using Room = RemotingServer::Impl::Room;
        limit_ = srv_.opt.maxRequest;
        const auto s = LiveSession();
        if (!s) {
            limit_ = static_cast<uint32_t>(std::min<size_t>(srv_.opt.preLoginRequest, limit_));
            if (h_.length > limit_) {
                Drop(ErrorKind::SessionNotFound, "ESessionNotFound",
                     "A request of " + std::to_string(h_.length) +
                         " bytes needs a logged-in session (before a login at most " + std::to_string(limit_) +
                         " bytes)");
                return false;
            }
        }
        const bool large = s && h_.length > kSmallRead;
        const size_t whole = FrameHeader::kSize + h_.length;
        const size_t charge = whole > bufCharged_ ? whole - bufCharged_ : 0;
        if (!large && charge == 0) return true;  // the buffer holds it (charged as it is)
        std::string user, session;
        if (large) {
            user = s->Principal();
            if (user.empty()) user = s->Id().ToString();
            session = s->Id().ToString();
        }
        if (account_ == srv_.anonymous) srv_.MakeStrangerRoom(charge, this);
        const auto taken = srv_.TakeRequest(*account_, whole, charge, bufCharged_, large ? &user : nullptr,
                                            large ? &session : nullptr);
        if (taken != Room::Taken) {
            srv_.NoteMemory(taken, s ? (s->Principal().empty() ? s->Id().ToString() : s->Principal()) : std::string());
            const auto mb = [](size_t n) { return std::to_string((n + (1u << 20) - 1) >> 20); };
            Drop(ErrorKind::General, "EShortOfMemory",
                 taken == Room::TooMany
                     ? "同一用户同时传送的大请求太多（每个用户最多 " + std::to_string(srv_.opt.largePerUser) +
                           " 个、每个会话 " + std::to_string(srv_.opt.largePerSession) + " 个），请稍后重试"
                 : taken == Room::OverShare
                     ? "该用户的内存份额（" + mb(srv_.userShare) + " MB）已被其传送中的请求和待发送的应答占满，请稍后重试"
                     : "服务器内存不足，暂时不能接收这个请求（" + std::to_string(h_.length) + " 字节），请稍后重试");
            return false;
        }
        bufCharged_ += charge;
        reserved_ = whole;
        NoteHeld();
        if (large) {
            largeUser_ = std::move(user);
            largeSession_ = std::move(session);
            const auto ms = std::max<int64_t>(1, srv_.opt.largeFrameTime.count());
            floor_.store(std::max<size_t>(srv_.opt.frameFloor, static_cast<size_t>(whole * 1000 / ms)),
                         std::memory_order_relaxed);
        }
        return true;
    }
    void Drop(ErrorKind kind, const char* cls, std::string text) {
        Send(srv_.Encode(ErrorMessage(nullptr, kind, cls, std::move(text)), h_.id), false);
        skipLeft_ = h_.length;
        dropping_.store(true, std::memory_order_relaxed);
    }
    void DroppedAll() { dropping_.store(false, std::memory_order_relaxed); }
    // The frame has arrived (or the connection goes): a large one's place among its
    // user's is free again (what its buffer holds stays charged as the buffer's, see
    // ChargeBuffer).
    void ReleaseFrame() {
        reserved_ = 0;
        if (largeSession_.empty()) return;
        srv_.GiveLarge(largeUser_, largeSession_);
        largeUser_.clear();
        largeSession_.clear();
        floor_.store(srv_.opt.frameFloor, std::memory_order_relaxed);
    }

    // Reads whatever arrives into one buffer and handles every whole frame in it, so a
    // small request costs one read. A frame larger than the buffer grows it with the
    // bytes that really arrive, never to a size the peer only claims, and is charged as
    // they arrive. The bytes of a refused frame are read into a small piece and dropped.
    void Read() {
        if (closed_ || closeAfterWrite_ || reading_) return;
        if (Paused()) return WaitForPeer();
        peerWoken_ = false;
        if (skipLeft_ > 0) return DropRead();
        size_t have = buf_.size();
        if (have == 0 && !ready_) {
            // Between frames a connection holds no receive buffer (thousands of clients
            // call only every few seconds): it waits for bytes, then takes one.
            if (buf_.capacity() > 0 && buf_.capacity() <= kSmallRead) {
                buf_.shrink(0);
                ChargeBuffer();
            }
            CountKernel();
            reading_ = true;
            if (q_.empty()) idleSince_.store(lastRead_.time_since_epoch().count(), std::memory_order_relaxed);
            sock_.async_wait(tcp::socket::wait_read,
                             asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec) {
                                 self->idleSince_.store(0, std::memory_order_relaxed);
                                 self->reading_ = false;
                                 if (ec) return self->Close();
                                 self->lastRead_ = Clock::now();
                                 self->ready_ = true;
                                 self->Read();
                             }));
            return;
        }
        ready_ = false;
        size_t want;  // bytes to read before anything can be handled
        if (have < FrameHeader::kSize) {
            want = FrameHeader::kSize - have;
        } else {
            want = FrameHeader::kSize + h_.length - have;
        }
        // Until the header is known a first small piece (charged as it is read), then the
        // frame as it was admitted.
        size_t room = std::max(want, kFirstPiece);
        const bool large = have >= FrameHeader::kSize && want > kSmallRead;
        if (large) {
            // A large body (charged whole when it was admitted): grow in steps with what
            // arrives; room kept from earlier frames is used whole.
            room = std::min(want, std::max({kFirstChunk, have, buf_.capacity() - have}));
        }
        buf_.reserve(have + room);
        ChargeBuffer();
        auto target = asio::buffer(buf_.data() + have, buf_.capacity() - have);
        auto done = asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec, size_t n) {
            self->reading_ = false;
            self->EndFrameRead();
            if (ec) return self->Close();
            self->lastRead_ = Clock::now();
            if (n > 0) {
                self->frameByte_ = self->lastRead_;
                if (!self->HadSession() && self->inOrder_.load(std::memory_order_relaxed))
                    self->NoteProgress(self->lastRead_);
            }
            self->buf_.resize(self->buf_.size() + n);
            self->Process();
        });
        reading_ = true;
        StartFrameRead(have, have == 0 || frameDone_);
        if (large) {
            // A client beginning a long request is not idle; while it keeps the pace,
            // Check touches its sessions again.
            TouchSessions();
            // A large body fills the buffer in many reads: each one counts for the frame's pace.
            auto counted = [this, have, end = have + room, seen = size_t(0)](const std::error_code& ec,
                                                                             size_t n) mutable -> size_t {
                if (n != seen) {
                    seen = n;
                    frameGot_.store(have + n, std::memory_order_relaxed);
                    frameByte_ = Clock::now();
                    NoCredit(frameByte_);
                }
                if (ec || have + n >= end) return 0;
                return end - (have + n);
            };
            asio::async_read(sock_, asio::buffer(target, room), std::move(counted), std::move(done));
        } else {
            sock_.async_read_some(target, std::move(done));
        }
    }

    // Paused while what it wrote waits in its socket and nothing waits here: a client takes
    // its answer before it sends its next request, so that request's arrival is when to
    // look at the socket again, rather than at the next periodic check. A peer that sends
    // without taking its output waits for the periodic check from then on.
    void WaitForPeer() {
        if (deferred_ || !q_.empty() || kernelSent_ == 0 || peerWoken_) return;
        peerWoken_ = true;
        reading_ = true;
        sock_.async_wait(tcp::socket::wait_read,
                         asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec) {
                             self->reading_ = false;
                             if (ec) return self->Close();
                             if (self->closed_) return;
                             self->CountKernel();
                             self->Resume();
                         }));
    }

    // Reads the next piece of a refused frame and drops it: into a buffer of the thread's
    // once bytes are there, so that the connection holds none while it waits for them.
    void DropRead() {
        if (buf_.size() == 0 && buf_.capacity() > 0) {
            buf_.shrink(0);
            ChargeBuffer();
        }
        reading_ = true;
        StartFrameRead(FrameHeader::kSize + h_.length - skipLeft_, frameDone_);
        sock_.async_wait(tcp::socket::wait_read,
                         asio::bind_executor(strand_, [self = shared_from_this()](std::error_code ec) {
                             self->reading_ = false;
                             if (ec) {
                                 self->EndFrameRead();
                                 return self->Close();
                             }
                             thread_local std::unique_ptr<uint8_t[]> scratch;
                             if (!scratch) scratch = std::make_unique_for_overwrite<uint8_t[]>(kDropRead);
                             size_t n = self->sock_.read_some(
                                 asio::buffer(scratch.get(), std::min(self->skipLeft_, kDropRead)), ec);
                             self->EndFrameRead();
                             if (ec == asio::error::would_block || ec == asio::error::try_again) n = 0;
                             else if (ec) return self->Close();
                             self->lastRead_ = Clock::now();
                             if (n > 0) self->frameByte_ = self->lastRead_;
                             self->skipLeft_ -= std::min(n, self->skipLeft_);
                             if (self->skipLeft_ == 0) {
                                 self->DroppedAll();
                                 self->frameDone_ = true;
                             }
                             self->Process();
                         }));
    }

    void Process() {
        processing_ = true;
        size_t pos = 0;
        while (!closed_ && !closeAfterWrite_ && !Paused()) {
            size_t have = buf_.size() - pos;
            if (skipLeft_ > 0) {
                // What arrived of a refused frame with the bytes before it.
                const size_t n = std::min(skipLeft_, have);
                pos += n;
                skipLeft_ -= n;
                if (skipLeft_ > 0) break;
                DroppedAll();
                continue;
            }
            if (have < FrameHeader::kSize) break;
            if (!headerRead_) {
                NoteOrder(false);
                try {
                    h_ = ReadHeader(buf_.data() + pos, srv_.opt.maxRequest);
                } catch (const EProtocolError& e) {
                    // The stream cannot be resynchronised: answer and close.
                    Send(srv_.Encode(ErrorMessage(nullptr, ErrorKind::Protocol, "EProtocolError", e.what()), 0), true);
                    break;
                }
                if (!AdmitFrame()) {
                    pos += FrameHeader::kSize;
                    continue;
                }
                headerRead_ = true;
            }
            if (have - FrameHeader::kSize < h_.length) break;
            headerRead_ = false;
            ReleaseFrame();  // it has arrived
            // The call runs here, on this connection's strand: calls of one client follow
            // one another, other connections run on the other worker threads.
            const uint8_t* at = buf_.data() + pos + FrameHeader::kSize;
            pos += FrameHeader::kSize + h_.length;
            NoteOrder(true, buf_.size() - pos);
            Owed(true);
            if (!srv_.HandleFrame(shared_from_this(), h_, at, h_.length, limit_)) break;  // put off: still owed
            Owed(false);
        }
        buf_.consume(pos);
        if (pos > 0) frameDone_ = true;  // what is left begins the next frame
        // The receive buffer is kept between frames unless it grew large or memory is short.
        if (buf_.size() < FrameHeader::kSize && buf_.capacity() > kSmallRead &&
            (buf_.capacity() > kKeepBuffer || srv_.used.load() > srv_.opt.maxTotalBytes / 4 ||
             account_->held.load(std::memory_order_relaxed) > srv_.ShareOf(*account_) / 4))
            buf_.shrink(kSmallRead);
        ChargeBuffer();
        processing_ = false;
        Read();
    }
    static FrameHeader ReadHeader(const uint8_t* p, uint32_t max) { return qx::remoting::ReadHeader(p, max); }

    // Ends the connection. What the socket still holds for the peer is thrown away (the
    // system would otherwise keep it after the close), unless the connection closes after
    // its last answer (afterWrite).
    void Close(bool afterWrite = false) {
        if (closed_) return;
        closed_ = true;
        std::error_code ec;
        int unsent = 0;
        if (!afterWrite && ::ioctl(fd_, SIOCOUTQ, &unsent) == 0 && unsent > 0) {
            const linger drop{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &drop, sizeof drop);
        } else {
            sock_.shutdown(tcp::socket::shutdown_both, ec);
        }
        sock_.close(ec);
        if (queued_ >= kGiveBack / 16) srv_.Press();  // what the output took goes back as it is freed
        q_.clear();
        NoteOutput();
        EndFrameRead();
        srv_.Uncharge(*account_, queued_ + kernel_);
        queued_ = 0;
        kernel_ = kernelSent_ = 0;
        kernelHeld_ = false;
        // The buffer goes with the connection (a read may still target it until its
        // handler has run); its charge ends now.
        srv_.Uncharge(*account_, bufCharged_);
        bufCharged_ = 0;
        heldNow_ = 0;
        Unrelease();  // after its charge went, so that the part never looks fuller than it is
        rerun_.cancel();
        if (!largeSession_.empty()) srv_.NoteClosed(reserved_);  // a large request was arriving
        ReleaseFrame();
        DroppedAll();
        srv_.events.Unbind(this);
        srv_.Remove(shared_from_this());
    }

    RemotingServer::Impl& srv_;
    tcp::socket sock_;
    int fd_ = -1;  // sock_'s descriptor, for looks from other threads
    std::string peer_;
    asio::strand<asio::io_context::executor_type> strand_;  // the socket's own strand (made at accept)
    uint64_t id_;
    ByteBuffer buf_;
    size_t bufCharged_ = 0;
    FrameHeader h_;
    bool headerRead_ = false;
    uint32_t limit_ = 0;      // what the body of the frame under way may hold
    size_t skipLeft_ = 0;     // bytes of a refused frame still to drop
    std::atomic<bool> dropping_{false};
    std::string largeUser_, largeSession_;  // the large frame's place (AdmitFrame)
    size_t reserved_ = 0;                   // what the frame under way was admitted with
    std::atomic<size_t> floor_;             // bytes a second the frame under way must keep up
    std::string servedBy_;    // the principal last noted (on the strand)
    std::shared_ptr<Account> account_;  // whom what the connection holds is charged to (on the strand)
    std::deque<Outgoing> q_;
    size_t queued_ = 0;  // cost of q_
    size_t kernel_ = 0;       // what the socket's queues hold, as charged (CountKernel)
    size_t kernelSent_ = 0;   // of it, written and not yet taken by the peer
    std::atomic<bool> kernelHeld_{false};  // kernel_ > 0, for looks from other threads
    bool writing_ = false;
    bool reading_ = false;
    bool processing_ = false;
    bool deferred_ = false;
    bool ready_ = false;  // bytes are waiting to be read
    bool closeAfterWrite_ = false;
    bool closed_ = false;
    Clock::time_point lastRead_, lastWrite_;
    // Ticks of lastRead_ while the connection waits between frames with nothing queued; 0 otherwise.
    std::atomic<int64_t> idleSince_{0};
    std::atomic<bool> hadSession_{false}, evicted_{false};
    std::atomic<bool> outPending_{false};  // q_ holds output
    std::atomic<size_t> heldNow_{0};    // bufCharged_ + queued_ + kernel_ (NoteHeld)
    // Before a login (see AsStranger): whether it follows the client's order, its steps of
    // progress, the ticks of the last step counted and of its last progress, and of that
    // when it was marked to close for room; what its peer has taken of what was written.
    std::atomic<bool> inOrder_{true};
    std::atomic<bool> owed_{false};  // an answer (see Owed)
    int64_t born_ = 0;  // ticks of its arrival
    std::atomic<uint32_t> steps_{0};
    int64_t stepAt_ = std::numeric_limits<int64_t>::min() / 2;
    std::atomic<int64_t> lastProgress_{0}, markedProgress_{0};
    std::atomic<size_t> taken_{0};
    std::atomic<size_t> releasing_{0};  // marked to close for room: what it held then
    std::atomic<bool> spared_{false};   // found reading when it was to close for room (NoteHeld clears it)
    std::atomic<size_t> written_{0};    // bytes written into the socket in all (on the strand; read off it)
    bool peerWoken_ = false;  // paused by its socket's output, its peer's bytes were looked at
    // The frame being received: its clock (moved on by the time the server held its
    // bytes without reading) and its last byte; frameTicks_ is the clock's start while
    // a read of it waits for bytes (0 otherwise), frameGot_ the bytes it has.
    Clock::time_point frameStart_, frameByte_, heldSince_;
    bool frameRead_ = false;
    bool frameDone_ = false;  // a frame was handled since the last read
    std::atomic<int64_t> frameTicks_{0};
    std::atomic<size_t> frameGot_{0};
    std::vector<Guid> sessions_;
    asio::steady_timer rerun_;
};

void RemotingServer::Impl::Remove(const std::shared_ptr<Connection>& c) {
    std::lock_guard l(connM);
    if (conns.erase(c) == 0) return;
    strangers.erase(c);
    ++goneSinceGiveBack;
    auto it = perAddress.find(c->Peer());
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    if (auto u = perUser.find(c->principal_); u != perUser.end() && --u->second == 0) perUser.erase(u);
    c->principal_.clear();
}

void RemotingServer::Impl::NotePrincipal(Connection& c, const std::string& principal) {
    std::lock_guard l(connM);
    if (!conns.count(c.shared_from_this())) return;  // closed meanwhile
    if (auto u = perUser.find(c.principal_); u != perUser.end() && --u->second == 0) perUser.erase(u);
    c.principal_ = principal;
    ++perUser[principal];
}

void RemotingServer::Impl::NoLongerStranger(Connection& c) {
    std::lock_guard l(connM);
    strangers.erase(c.shared_from_this());
}

void RemotingServer::Impl::ChargeAddress(const std::string& peer) {
    std::lock_guard l(connM);
    const auto now = Clock::now();
    Door& d = doors[peer];
    d.openAt = std::min(std::max(now, d.openAt) + kDoorStep, now + kDoorMost);
    d.chargedAt = now;
}

void RemotingServer::Impl::Park(const std::string& peer, tcp::socket s, Strand strand) {
    Door& d = doors[peer];
    d.waiting.push_back({std::move(s), std::move(strand)});
    ++atDoors;
    ++perAddress[peer];
    if (!d.timer) {
        d.timer = std::make_unique<asio::steady_timer>(io);
        WaitForDoor(peer);
    }
}

void RemotingServer::Impl::WaitForDoor(const std::string& peer) {
    Door& d = doors[peer];
    d.timer->expires_at(d.openAt);
    d.timer->async_wait([this, peer](std::error_code ec) {
        if (!ec && active) OpenDoor(peer);
    });
}

void RemotingServer::Impl::OpenDoor(const std::string& peer) {
    std::optional<Waiting> in;
    {
        std::lock_guard l(connM);
        auto it = doors.find(peer);
        if (it == doors.end() || !it->second.timer) return;
        Door& d = it->second;
        const auto now = Clock::now();
        if (now < d.openAt) return WaitForDoor(peer);  // charged again meanwhile
        if (d.waiting.empty()) {
            d.timer.reset();  // this is its handler: it waits no more
            return;
        }
        // One at a time, so that those let in spread out.
        in.emplace(std::move(d.waiting.front()));
        d.waiting.pop_front();
        --atDoors;
        if (auto a = perAddress.find(peer); a != perAddress.end() && --a->second == 0) perAddress.erase(a);
        d.openAt = now + kDoorStep / 4;
        WaitForDoor(peer);
    }
    Take(std::move(in->s), std::move(in->strand));
}

bool RemotingServer::Impl::CloseOneWaiting() {
    auto most = doors.end();
    for (auto it = doors.begin(); it != doors.end(); ++it)
        if (!it->second.waiting.empty() && (most == doors.end() || it->second.waiting.size() > most->second.waiting.size()))
            most = it;
    if (most == doors.end()) return false;
    std::error_code ec;
    most->second.waiting.front().s.close(ec);
    most->second.waiting.pop_front();
    --atDoors;
    if (auto a = perAddress.find(most->first); a != perAddress.end() && --a->second == 0) perAddress.erase(a);
    return true;
}

void RemotingServer::Impl::Accept() {
    auto strand = asio::make_strand(io);
    acceptor.async_accept(strand, [this, strand](std::error_code ec, tcp::socket s) {
        if (!active) return;
        if (!ec) {
            Admit(std::move(s), strand);
        } else if (ec == asio::error::no_descriptors || ec.value() == ENFILE) {
            // A failing accept leaves the connection waiting, so accepting again at
            // once would only spin.
            return OutOfDescriptors(strand);
        } else if (ec != asio::error::connection_aborted && ec != asio::error::connection_reset) {
            return AcceptAfter(kAcceptBackOff);  // short of memory or buffers
        }
        Accept();
    });
}

void RemotingServer::Impl::AcceptAfter(std::chrono::milliseconds wait) {
    acceptRetry.expires_after(wait);
    acceptRetry.async_wait([this](std::error_code ec) {
        if (ec || !active) return;
        if (spare < 0) spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        Accept();
    });
}

void RemotingServer::Impl::Admit(tcp::socket s, Strand strand) {
    std::error_code ec;
    const auto ep = s.remote_endpoint(ec);
    if (ec) return;  // gone already
    const std::string peer = ep.address().to_string();
    // Before a login the system holds little for it (see Connection::NoteSession), also
    // while it waits at its address's door.
    s.set_option(tcp::no_delay(true), ec);
    s.set_option(asio::socket_base::receive_buffer_size(kPreLoginSocketBuffer), ec);
    s.set_option(asio::socket_base::send_buffer_size(kPreLoginSocketBuffer), ec);
    std::vector<std::shared_ptr<Connection>> room;
    std::vector<LimitNotice> notices;
    bool refused = false;
    {
        std::lock_guard l(connM);
        auto it = perAddress.find(peer);
        const size_t held = it == perAddress.end() ? 0 : it->second;
        const bool door = AtDoor(peer, Clock::now());
        if (opt.maxPerAddress > 0 && held >= opt.maxPerAddress) {
            refused = true;
            NoteLimit(addressHits, peer, 1, 0, notices);
        } else if (Open() >= maxConnections) {
            // One waiting at a door gives its place first; a newcomer that would wait at
            // its own address's door takes nobody's.
            size_t overShare = 0, made = 0;
            if (!door) {
                if (CloseOneWaiting()) {
                    made = 1;
                } else {
                    room = PickIdle(1, &overShare);
                    made = room.size();
                }
            }
            refused = made == 0;
            NoteLimit(boundHits, peer, refused ? 1 : 0, made, notices, false, overShare);
        }
        if (!refused && door) Park(peer, std::move(s), std::move(strand));
    }
    Tell(notices);
    if (refused) {
        s.close(ec);
        return;
    }
    for (auto& c : room) c->Evict();
    if (s.is_open()) Take(std::move(s), std::move(strand));
}

void RemotingServer::Impl::Take(tcp::socket s, Strand strand) {
    auto c = std::make_shared<Connection>(*this, std::move(s), std::move(strand));
    {
        std::lock_guard l(connM);
        conns.insert(c);
        strangers.insert(c);
        ++perAddress[c->Peer()];
    }
    c->Start();
}

void RemotingServer::Impl::OutOfDescriptors(asio::strand<asio::io_context::executor_type> strand) {
    std::vector<std::shared_ptr<Connection>> room;
    std::vector<LimitNotice> notices;
    {
        std::lock_guard l(connM);
        const size_t open = Open();
        size_t most = open > 2 * kDescriptorHeadroom ? open - kDescriptorHeadroom : open / 2;
        maxConnections = std::max<size_t>(1, std::min(maxConnections, most));
        size_t overShare = 0, made = 0;
        while (Open() > maxConnections && CloseOneWaiting()) ++made;
        if (Open() > maxConnections) room = PickIdle(Open() - maxConnections, &overShare);
        NoteLimit(boundHits, {}, 0, made + room.size(), notices, false, overShare);
    }
    Tell(notices);
    for (auto& c : room) c->Evict();
    if (spare >= 0) {
        ::close(spare);
        spare = -1;
        tcp::socket s(strand);
        std::error_code ec;
        acceptor.accept(s, ec);  // the acceptor does not block (see Start)
        if (!ec) Admit(std::move(s), strand);
        spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // Without the spare the connections closed above give the descriptors back soon.
    AcceptAfter(spare >= 0 ? std::chrono::milliseconds(0) : kAcceptRetry);
}

size_t RemotingServer::Impl::UserBound() const {
    if (maxConnections == SIZE_MAX) return SIZE_MAX;
    return std::max<size_t>(1, maxConnections * std::clamp<size_t>(opt.userSharePercent, 1, 100) / 100);
}

std::vector<std::shared_ptr<Connection>> RemotingServer::Impl::PickIdle(size_t n, size_t* overShare) {
    using Doing = Connection::Doing;
    struct Candidate {
        std::shared_ptr<Connection> c;
        Connection::Standing s;
        StrangerStanding stranger;  // never logged in
        size_t users;               // the connections of the user it served
        int rank;
    };
    // The order of making room: 0 logged in and behind (lagging or refused), of a user
    // beyond his share of the bound; 1 logged in and behind otherwise, the oldest first;
    // 2 never logged in and not progressing in the client's order (ClosedFirst among
    // them); 3 between requests or on time, of a user beyond his share (so that his coming
    // back takes his own places); 4 never logged in and progressing (ClosedFirst); 5
    // between requests, logged in. In 0, 3 and 5 the user holding most connections first.
    std::vector<Candidate> idle;
    const auto now = Clock::now();
    const size_t userBound = UserBound();
    for (const auto& c : conns) {
        if (c->Evicted()) continue;
        auto s = c->Stands(now);
        if (!s) continue;
        if (!s->loggedIn) {
            auto stood = c->AsStranger(now);
            stood.indebted = Indebted(c->Peer(), now);
            idle.push_back({c, *s, stood, 0, s->doing == Doing::Progressing ? 4 : 2});
            continue;
        }
        const auto u = perUser.find(c->principal_);
        const size_t users = u == perUser.end() ? 0 : u->second;
        const bool beyond = users > userBound;
        if (s->doing == Doing::OnTime && !beyond) continue;
        const int rank = s->doing == Doing::Behind ? (beyond ? 0 : 1) : beyond ? 3 : 5;
        idle.push_back({c, *s, {}, users, rank});
    }
    // A heap: at the bound each newcomer looks at every connection, but sorts none.
    auto later = [](const Candidate& a, const Candidate& b) {
        if (a.rank != b.rank) return a.rank > b.rank;
        if (a.rank == 2 || a.rank == 4) return ClosedFirst(b.stranger, a.stranger);
        if (a.rank != 1 && a.users != b.users) return a.users < b.users;  // the user holding most first
        if (a.s.doing != b.s.doing) return a.s.doing > b.s.doing;
        return a.s.key > b.s.key;
    };
    std::make_heap(idle.begin(), idle.end(), later);
    std::vector<std::shared_ptr<Connection>> out;
    while (out.size() < n && !idle.empty()) {
        std::pop_heap(idle.begin(), idle.end(), later);
        Candidate pick = std::move(idle.back());
        idle.pop_back();
        if (pick.s.doing == Doing::Between && pick.c->BytesWaiting()) continue;
        if (pick.c->MarkEvicted()) {
            if (overShare && pick.users > userBound) ++*overShare;
            out.push_back(std::move(pick.c));
        }
    }
    return out;
}

void RemotingServer::Impl::MakeStrangerRoom(size_t need, const Connection* except) {
    if (Kept(*anonymous) + need <= anonymousShare) return;
    std::vector<std::shared_ptr<Connection>> picked;
    size_t freed = 0;
    {
        std::lock_guard l(connM);
        // Another thread may have made room meanwhile. Room is made down to a sixteenth
        // below the part, so that the strangers' next small pieces do not each look for it.
        const size_t kept = Kept(*anonymous) + need;
        if (kept <= anonymousShare) return;
        const size_t over = kept - (anonymousShare - anonymousShare / kStrangerSlack);
        struct Candidate {
            std::shared_ptr<Connection> c;
            StrangerStanding stood;
        };
        std::vector<Candidate> all;
        const auto now = Clock::now();
        for (const auto& c : strangers) {
            if (c.get() == except || c->HadSession() || c->Releasing() || c->Spared()) continue;
            auto stood = c->AsStranger(now, std::nullopt, true);
            stood.indebted = Indebted(c->Peer(), now);
            if (stood.held > 0) all.push_back({c, stood});
        }
        // A heap whose top is the one to close first.
        const auto later = [](const Candidate& a, const Candidate& b) { return ClosedFirst(b.stood, a.stood); };
        std::make_heap(all.begin(), all.end(), later);
        while (freed < over && !all.empty()) {
            std::pop_heap(all.begin(), all.end(), later);
            Candidate pick = std::move(all.back());
            all.pop_back();
            if (!pick.c->MarkReleasing(pick.stood)) continue;
            anonymousReleasing += pick.stood.held;
            freed += pick.stood.held;
            picked.push_back(std::move(pick.c));
        }
    }
    for (auto& c : picked) c->CloseForRoom();
}

void RemotingServer::Impl::MakeRoomAgain() {
    std::vector<std::shared_ptr<Connection>> room;
    {
        std::lock_guard l(connM);
        if (Open() > maxConnections && !CloseOneWaiting()) room = PickIdle(1);
    }
    for (auto& c : room) c->Evict();
}

void RemotingServer::Impl::FollowFileLimit() {
    if (opt.maxConnections != 0) return;
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == limitSeen) return;
    limitSeen = lim.rlim_cur;
    const size_t budget = ConnectionBudget();
    std::vector<std::shared_ptr<Connection>> room;
    {
        std::lock_guard l(connM);
        maxConnections = std::max<size_t>(8, budget > opt.otherConnections ? budget - opt.otherConnections : 0);
        while (Open() > maxConnections && CloseOneWaiting()) {
        }
        if (Open() > maxConnections) room = PickIdle(Open() - maxConnections);
    }
    for (auto& c : room) c->Evict();
}

void RemotingServer::Impl::NoteLimit(LimitHits& hits, const std::string& peer, size_t refused, size_t madeRoom,
                                     std::vector<LimitNotice>& out, bool flushOnly, size_t overShare) {
    hits.refused += refused;
    hits.madeRoom += madeRoom;
    hits.overShare += overShare;
    if (hits.perAddress && !peer.empty()) hits.addresses.insert(peer);
    const auto now = Clock::now();
    if (hits.refused + hits.madeRoom == 0) return;
    if (hits.told && now - hits.last < opt.limitNoticeInterval) return;
    if (flushOnly && !hits.told) return;
    LimitNotice n;
    n.perAddress = hits.perAddress;
    n.bound = hits.perAddress ? opt.maxPerAddress : maxConnections;
    n.connections = Open();
    n.refused = hits.refused;
    n.madeRoom = hits.madeRoom;
    n.overShare = hits.overShare;
    n.userBound = hits.perAddress ? 0 : UserBound();
    n.addressCount = hits.addresses.size();
    for (const auto& a : hits.addresses) {
        if (n.addresses.size() == 8) break;
        n.addresses.push_back(a);
    }
    out.push_back(std::move(n));
    hits.refused = hits.madeRoom = hits.overShare = 0;
    hits.addresses.clear();
    hits.last = now;
    hits.told = true;
}

void RemotingServer::Impl::Sweep() {
    sweep.expires_after(opt.sweepInterval);
    sweep.async_wait([this](std::error_code ec) {
        if (ec || !active) return;
        sessions.DeleteExpired(opt.sessionExpiry);
        Sweep();
    });
}

void RemotingServer::Impl::Housekeep() {
    auto every = std::clamp<std::chrono::milliseconds>(opt.ackWait / 4, std::chrono::milliseconds(100),
                                                       std::chrono::milliseconds(1000));
    housekeeping.expires_after(every);
    housekeeping.async_wait([this](std::error_code ec) {
        if (ec || !active) return;
        const auto now = Clock::now();
        FollowFileLimit();
        GiveMemoryBack();
        TellMemory();
        std::vector<std::shared_ptr<Connection>> due;
        std::vector<LimitNotice> notices;
        {
            std::lock_guard l(connM);
            for (auto& c : conns)
                if (!c->Quiet(now)) due.push_back(c);
            // Doors that opened with nobody waiting, of addresses no longer in debt.
            std::erase_if(doors, [&](const auto& d) {
                return d.second.waiting.empty() && !d.second.timer && d.second.openAt <= now &&
                       now - d.second.chargedAt >= kDebtMemory;
            });
            // What happened since the last notice, once the interval has passed.
            NoteLimit(boundHits, {}, 0, 0, notices, true);
            NoteLimit(addressHits, {}, 0, 0, notices, true);
        }
        Tell(notices);
        for (auto& c : due) c->Post([c, now] { c->Check(now); });
        Housekeep();
    });
}

Outgoing RemotingServer::Impl::Encode(Message m, uint32_t id) {
    auto r = std::make_shared<Reply>();
    r->msg = std::move(m);
    try {
        r->parts = EncodeFrameParts(r->msg, id, opt.compression, opt.maxPackage);
    } catch (const std::exception& e) {
        r->parts = EncodeFrameParts(ErrorMessage(&r->msg, ErrorKind::General, ClassNameOf(e), e.what()), id,
                                    opt.compression, opt.maxPackage);
        r->msg = Message();
    }
    // The frame holds every byte unless large binaries are sent from the message itself.
    if (r->parts.refs.empty()) r->msg = Message();
    return OutgoingOf(std::shared_ptr<const Reply>(std::move(r)));
}

bool RemotingServer::Impl::HandleFrame(const std::shared_ptr<Connection>& c, FrameHeader h, const uint8_t* payload,
                                       size_t size, uint32_t limit) {
    CallScope busy(*this);
    // The inflated body and the decoded values are charged while the call runs, to the
    // connection's user too (within the budget: his share bounds what arrives).
    struct Budget : DecodeBudget {
        Impl& d;
        std::shared_ptr<Account> a;
        size_t taken = 0;
        Budget(Impl& impl, std::shared_ptr<Account> account) : d(impl), a(std::move(account)) {}
        ~Budget() override { d.Uncharge(*a, taken); }
        bool Take(size_t n) override {
            if (!d.TryCharge(*a, n)) return false;
            taken += n;
            return true;
        }
    } budget(*this, c->ChargedTo());
    Message req;
    try {
        size_t body = InflatedSize(h, payload, size, limit);
        if ((h.flags & FrameHeader::kCompressed) && body > kFreeInflate && !budget.Take(body))
            throw EShortOfMemory(kShortOfMemoryText);
        req = DecodePayload(h, payload, size, limit, &budget);
        // The call works on copies of what it was sent (parameters read out, texts built
        // from them): a large request is charged for them too while it runs.
        if (const size_t held = EncodedSize(req); held > kFreeInflate && !budget.Take(2 * held))
            throw EShortOfMemory(kShortOfMemoryText);
    } catch (const EShortOfMemory& e) {
        // Refused at once: what it held goes back as the frame's buffer does. Charged to
        // whom it belongs (a user is named; the connections without a login are counted apart).
        NoteMemory(c->ChargedTo() == anonymous ? Room::Anonymous : Room::OverTotal, c->ServedBy());
        c->Reply(Encode(ErrorMessage(nullptr, ErrorKind::General, "EShortOfMemory", e.what()), h.id), false);
        return true;
    } catch (const std::exception& e) {
        c->Reply(Encode(ErrorMessage(nullptr, ErrorKind::Protocol, "EProtocolError", e.what()), h.id), false);
        return true;
    }
    if (req.kind != MessageKind::Request) {
        c->Reply(Encode(ErrorMessage(&req, ErrorKind::Protocol, "EProtocolError", "A request was expected"), h.id), false);
        return true;
    }
    if (auto definition = DefinitionFrame(req, h.id)) {
        Answer(c, req, OutgoingOf(std::make_shared<const Reply>(Reply{Message(), std::move(*definition)})), h.id);
        return true;
    }
    std::chrono::milliseconds wait{0};
    std::optional<SessionNote> note;
    auto resp = Dispatch(c, req, false, &wait, &note);
    if (!resp) {
        c->Defer(std::move(req), h.id, wait);
        return false;
    }
    Answer(c, req, Encode(std::move(*resp), h.id), h.id);
    if (note) c->NoteSession(note->id, note->principal);
    return true;
}

std::optional<FrameParts> RemotingServer::Impl::DefinitionFrame(const Message& req, uint32_t id) {
    if (req.interfaceName != kBuiltinService || req.name != "GetServiceDefinition") return std::nullopt;
    try {
        const auto lib = ReadParam<std::string>(req, "LibraryName");
        std::shared_ptr<const PreparedAnswer> answer;
        {
            std::lock_guard l(regM);
            auto it = definitionAnswers.find(lib);
            if (it == definitionAnswers.end()) return std::nullopt;  // Dispatch answers why
            answer = it->second;
        }
        return answer->Frame(req.clientId, req.library, id);
    } catch (const std::exception&) {
        return std::nullopt;  // Dispatch answers why
    }
}

void RemotingServer::Impl::Answer(const std::shared_ptr<Connection>& c, const Message& req, Outgoing o,
                                  uint32_t id) {
    if (!c->MayHold(o.cost)) {
        // Without a session the answer waits only where the connections without a login
        // have room (or the user whose session has gone has).
        const bool before = c->ChargedTo() == anonymous;
        NoteMemory(before ? Room::Anonymous : Room::OverShare, c->ServedBy());
        const auto mb = [](size_t n) { return std::to_string((n + (1u << 20) - 1) >> 20); };
        o = Encode(ErrorMessage(&req, ErrorKind::General, "EShortOfMemory",
                                (before ? "未登录的连接共用的内存（" + mb(anonymousShare) + " MB）"
                                        : "该用户的内存份额（" + mb(userShare) + " MB）") +
                                    "已满，暂时不能发送这个应答（" + std::to_string(o.cost) + " 字节），请稍后重试"),
                   id);
    }
    c->Reply(std::move(o), false);
}

void RemotingServer::Impl::Rerun(const std::shared_ptr<Connection>& c, Message& req, uint32_t id) {
    CallScope busy(*this);
    std::optional<SessionNote> note;
    auto resp = Dispatch(c, req, true, nullptr, &note);
    if (resp) Answer(c, req, Encode(std::move(*resp), id), id);
    if (note) c->NoteSession(note->id, note->principal);
}

std::optional<Message> RemotingServer::Impl::Dispatch(const std::shared_ptr<Connection>& c, Message& req,
                                                      bool rerun, std::chrono::milliseconds* wait,
                                                      std::optional<SessionNote>* note) {
    const uint64_t connection = c ? c->Id() : 0;
    try {
        Message resp;
        resp.kind = MessageKind::Response;
        resp.clientId = req.clientId;
        resp.library = req.library;
        resp.interfaceName = req.interfaceName;
        resp.name = req.name + "Response";
        if (req.interfaceName == kBuiltinService && req.name == "GetServiceDefinition") {
            auto lib = ReadParam<std::string>(req, "LibraryName");
            std::lock_guard l(regM);
            auto it = definitions.find(lib);
            if (it == definitions.end()) throw ERemotingError("Unknown library " + lib);
            WriteParam(resp, "Result", it->second);
            return resp;
        }
        ServiceRegistration reg;
        {
            std::lock_guard l(regM);
            auto it = services.find(req.interfaceName);
            if (it == services.end()) throw ERemotingError("Unknown service " + req.interfaceName);
            reg = it->second;
        }
        const InvokeFn* fn = reg.invoker ? reg.invoker->Find(req.name) : nullptr;
        if (!fn) throw ERemotingError("Unknown operation " + req.interfaceName + "." + req.name);
        CallContext ctx(req.clientId, sessions, events, connection);
        ctx.SetClientAddress(c ? c->Peer() : std::string());
        ctx.SetRerun(rerun);
        // A session id reaches its session only over a connection that owns it.
        if (auto s = sessions.Find(req.clientId); s && s->OwnedBy(connection)) ctx.Bind(std::move(s));
        else if (reg.requiresSession) throw ESessionNotFound("Session " + req.clientId.ToString() + " could not be found");
        auto svc = reg.factory->Acquire();
        svc->SetContext(&ctx);
        struct Reset {
            Service& s;
            ~Reset() { s.SetContext(nullptr); }
        } reset{*svc};
        (*fn)(*svc, req, resp);
        if (wait && ctx.RerunAfter().count() >= 0) {
            // It runs again with what it was sent: not when it took some of it out.
            if (req.taken)
                throw ERemotingError("Operation " + req.interfaceName + "." + req.name +
                                     " took its parameters and cannot run again");
            *wait = ctx.RerunAfter();
            return std::nullopt;
        }
        // Events of a session travel over the connection that last used it.
        if (c && !req.clientId.IsNull()) {
            if (auto s = sessions.Find(req.clientId); s && s->OwnedBy(connection)) {
                events.Bind(req.clientId, c);
                if (note && c->ChargedTo() == anonymous) *note = SessionNote{req.clientId, s->Principal()};
                else c->NoteSession(req.clientId, s->Principal());
            }
        }
        return resp;
    } catch (const ESessionNotFound& e) {
        return ErrorMessage(&req, ErrorKind::SessionNotFound, "ESessionNotFound", e.what());
    } catch (const EProtocolError& e) {
        return ErrorMessage(&req, ErrorKind::Protocol, "EProtocolError", e.what());
    } catch (const std::exception& e) {
        return ErrorMessage(&req, ErrorKind::General, ClassNameOf(e), e.what());
    } catch (...) {
        return ErrorMessage(&req, ErrorKind::General, "Exception", "Unknown exception");
    }
}

void RemotingServer::Impl::RunLeader(Slot* s) {
    tSlot = s;
    ++inLoop;
    io.run();
    --inLoop;
}

void RemotingServer::Impl::RunHelper(Slot* s) {
    tSlot = s;
    for (;;) {
        {
            std::unique_lock l(poolM);
            ++parked;
            helperCv.wait(l, [&] { return stopping || wakeRequests > 0; });
            --parked;
            if (stopping) return;
            --wakeRequests;
        }
        ++inLoop;
        for (;;) {
            io.run_one_for(std::chrono::milliseconds(5));
            if (io.stopped()) break;
            // Leave while another thread in the loop is free for the network.
            if (inLoop.load() - inCall.load() >= 2) break;
        }
        --inLoop;
    }
}

void RemotingServer::Impl::RunMonitor() {
    std::unique_lock l(poolM);
    uint64_t lastSeq = callSeq.load();
    int quietTicks = 0, busyTicks = 0;
    while (!stopping) {
        if (quietTicks > 50) {
            // No calls for a while: sleep until one starts.
            monitorAsleep = true;
            monitorCv.wait(l, [&] { return stopping || callSeq.load() != lastSeq || inCall.load() > 0; });
            monitorAsleep = false;
            quietTicks = 0;
            continue;
        }
        monitorCv.wait_for(l, kMonitorTick, [&] { return stopping; });
        if (stopping) break;
        const uint64_t seq = callSeq.load();
        quietTicks = seq == lastSeq && inCall.load() == 0 ? quietTicks + 1 : 0;
        lastSeq = seq;
        if (inCall.load() < inLoop.load()) {
            busyTicks = 0;
            continue;
        }
        // Every thread in the loop runs a call: bring one more in when one of the calls
        // runs long, or when the threads stay busy.
        ++busyTicks;
        const int64_t now = Clock::now().time_since_epoch().count();
        const int64_t longAgo = std::chrono::duration_cast<Clock::duration>(kLongCall).count();
        bool longCall = false;
        for (auto& s : slots) {
            int64_t since = s->callSince.load();
            if (since != 0 && now - since >= longAgo) longCall = true;
        }
        if ((longCall || busyTicks >= kBusyTicks) && parked > wakeRequests) {
            ++wakeRequests;
            helperCv.notify_one();
            busyTicks = 0;
        }
    }
}

RemotingServer::RemotingServer(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

RemotingServer::~RemotingServer() { Stop(); }

void RemotingServer::RegisterService(ServiceRegistration reg) {
    std::lock_guard l(impl_->regM);
    impl_->services[reg.name] = std::move(reg);
}

void RemotingServer::AddServiceDefinition(const std::string& library, std::string xml) {
    Message answer;
    answer.kind = MessageKind::Response;
    answer.interfaceName = kBuiltinService;
    answer.name = "GetServiceDefinitionResponse";
    WriteParam(answer, "Result", xml);
    auto prepared = std::make_shared<const PreparedAnswer>(answer, impl_->opt.compression, impl_->opt.maxPackage);
    std::lock_guard l(impl_->regM);
    impl_->definitions[library] = std::move(xml);
    impl_->definitionAnswers[library] = std::move(prepared);
}

void RemotingServer::Start() {
    if (impl_->active) return;
    auto& d = *impl_;
    tcp::endpoint ep(asio::ip::make_address(d.opt.address), d.opt.port);
    d.acceptor.open(ep.protocol());
    d.acceptor.set_option(tcp::acceptor::reuse_address(true));
    d.acceptor.bind(ep);
    d.acceptor.listen();
    d.acceptor.non_blocking(true);  // a connection taken with the spare descriptor never waits
    d.port = d.acceptor.local_endpoint().port();
    {
        std::lock_guard l(d.connM);
        d.maxConnections = d.opt.maxConnections;
    }
    d.limitSeen = 0;
    d.FollowFileLimit();
    if (d.opt.keptHeap > 0) ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<size_t>(d.opt.keptHeap, INT32_MAX)));
    d.pressed = false;  // the keptHeap just set
    if (d.spare < 0) d.spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    d.active = true;
    d.io.restart();
    d.work.emplace(asio::make_work_guard(d.io));
    d.Accept();
    if (d.opt.sweepInterval.count() > 0) d.Sweep();
    d.Housekeep();
    int n = std::max(1, d.opt.threads);
    {
        std::lock_guard l(d.poolM);
        d.stopping = false;
        d.wakeRequests = 0;
    }
    d.slots.clear();
    for (int i = 0; i < n; ++i) d.slots.push_back(std::make_unique<Impl::Slot>());
    d.threads.emplace_back([&d] { d.RunLeader(d.slots[0].get()); });
    for (int i = 1; i < n; ++i) d.threads.emplace_back([&d, i] { d.RunHelper(d.slots[i].get()); });
    if (n > 1) d.monitor = std::thread([&d] { d.RunMonitor(); });
}

void RemotingServer::Stop() {
    auto& d = *impl_;
    if (!d.active.exchange(false)) return;
    asio::post(d.io, [&d] {
        std::error_code ec;
        d.acceptor.close(ec);
        d.acceptRetry.cancel();
        d.sweep.cancel();
        d.housekeeping.cancel();
    });
    {
        std::lock_guard l(d.poolM);
        d.stopping = true;
    }
    d.helperCv.notify_all();
    d.monitorCv.notify_all();
    d.work.reset();
    d.io.stop();
    if (d.monitor.joinable()) d.monitor.join();
    for (auto& t : d.threads) t.join();
    d.threads.clear();
    std::error_code ec;
    d.acceptor.close(ec);
    std::set<std::shared_ptr<Connection>> conns;
    {
        std::lock_guard l(d.connM);
        conns.swap(d.conns);
        d.strangers.clear();
        d.doors.clear();
        d.atDoors = 0;
        d.perAddress.clear();
    }
    for (auto& c : conns) c->CloseNow();
    if (d.spare >= 0) ::close(d.spare);
    d.spare = -1;
}

size_t ConnectionBudget() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX / 2;
    const size_t limit = lim.rlim_cur;
    const size_t kept = std::max<size_t>(64, limit / 4);
    return limit > kept + 8 ? limit - kept : 8;
}

uint16_t RemotingServer::Port() const { return impl_->port; }
bool RemotingServer::Active() const { return impl_->active; }
SessionManager& RemotingServer::Sessions() { return impl_->sessions; }
EventRepository& RemotingServer::Events() { return impl_->events; }
const ServerOptions& RemotingServer::Options() const { return impl_->opt; }

size_t RemotingServer::ConnectionCount() const {
    std::lock_guard l(impl_->connM);
    return impl_->Open();
}

size_t RemotingServer::MemoryInUse() const { return impl_->used.load(); }

size_t RemotingServer::UserShare() const { return impl_->userShare; }
size_t RemotingServer::AnonymousShare() const { return impl_->anonymousShare; }
size_t RemotingServer::Reserve() const { return impl_->reserve; }

}  // namespace qx::remoting
