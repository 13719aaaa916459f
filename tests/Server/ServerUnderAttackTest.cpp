// The real qxServer against hostile clients over real sockets: a session id taken
// from an event, a flood of wrong passwords, clients that never read, a compressed
// bomb, a thousand half-sent frames, silent connections beyond the open-file limit
// and slow senders holding it; meanwhile a good client is served. The server runs with small limits
// (Config/qxServer.xml) so that the test is quick.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "qxLibrary_Intf.h"
#include "qxParams.h"
#include "qxRemotingErrors.h"
#include "qxServer.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerTestRoot.h"

using namespace qx;
using namespace qx::remoting;
using namespace std::chrono_literals;
using Client = test::LoginClient;

namespace {

constexpr const char* kDemo = "演示账套";
constexpr int kAckWaitMs = 3000;
constexpr int kConnectionBufferMB = 8;
constexpr int kTotalBufferMB = 96;
constexpr int kMaxRequest = 16 << 20;

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Running {
    test::ServerRoot root;
    std::unique_ptr<test::ServerProcess> server;
    // The small limits above, each setting of `changed` in place of the one of its name.
    explicit Running(const Settings& changed = {}) {
        // A thousand connections from this one address (see below) are more than its bound.
        Settings config = {{"AckWait", std::to_string(kAckWaitMs)},
                           {"MaxConnectionsPerAddress", "2000"},
                           {"ConnectionBufferMB", std::to_string(kConnectionBufferMB)},
                           {"TotalBufferMB", std::to_string(kTotalBufferMB)},
                           {"MaxRequestPackage", std::to_string(kMaxRequest)}};
        for (const auto& [name, value] : changed) {
            auto at = std::find_if(config.begin(), config.end(), [&](const auto& e) { return e.first == name; });
            if (at != config.end()) at->second = value;
            else config.emplace_back(name, value);
        }
        root.WriteConfig(config);
        server = std::make_unique<test::ServerProcess>(root);
        if (!server->WaitListening()) ADD_FAILURE() << "qxServer did not start:\n" << root.Log();
    }
};

class QxServerUnderAttack : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env_ = std::make_unique<Running>(); }
    static void TearDownTestSuite() { env_.reset(); }
    static uint16_t Port() { return env_->server->Port(); }
    static long Rss() { return test::RssKb(env_->server->Pid()); }
    static inline std::unique_ptr<Running> env_;
};

// Pumps c's events until one of the sink arrived (at most 30 s); answers its sender's id.
std::optional<Guid> NextEventSender(ClientChannel& c) {
    std::optional<Guid> sender;
    c.Events().RegisterHandler("SendMessageSink", [&](const Message& ev) { sender = ev.clientId; });
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!sender && std::chrono::steady_clock::now() < until) {
        c.Events().WaitForEvent(100ms);
        c.Events().Pump();
    }
    return sender;
}

struct Raw {
    asio::io_context io;
    asio::ip::tcp::socket s{io};
    explicit Raw(uint16_t port) { s.connect({asio::ip::make_address("127.0.0.1"), port}); }
    // Writes bytes over and over without blocking for up to `during`, or until *stop;
    // answers the bytes written.
    size_t Push(const std::vector<uint8_t>& bytes, std::chrono::milliseconds during,
                const std::atomic<bool>* stop = nullptr) {
        s.non_blocking(true);
        size_t done = 0;
        auto until = std::chrono::steady_clock::now() + during;
        while (std::chrono::steady_clock::now() < until && !(stop && *stop)) {
            std::error_code ec;
            size_t n = s.write_some(asio::buffer(bytes.data() + done % bytes.size(), bytes.size() - done % bytes.size()), ec);
            if (ec == asio::error::would_block || ec == asio::error::try_again) std::this_thread::sleep_for(5ms);
            else if (ec) break;
            done += n;
        }
        return done;
    }
    // Writes bytes over and over until the server has taken nothing for a second (it
    // stopped reading them: true) or 60 s pass.
    bool PushUntilNotRead(const std::vector<uint8_t>& bytes) {
        s.non_blocking(true);
        size_t done = 0;
        auto taken = std::chrono::steady_clock::now();
        const auto until = taken + 60s;
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            const size_t at = done % bytes.size();
            const size_t n = s.write_some(asio::buffer(bytes.data() + at, bytes.size() - at), ec);
            if (n > 0) {
                done += n;
                taken = std::chrono::steady_clock::now();
            } else if (ec == asio::error::would_block || ec == asio::error::try_again) {
                if (std::chrono::steady_clock::now() - taken >= 1s) return true;
                std::this_thread::sleep_for(20ms);
            } else {
                return false;
            }
        }
        return false;
    }
    // Logs in over this connection as `user` with `client`'s id.
    bool LogIn(const Guid& client, const std::string& user, const std::string& password) {
        Message m;
        m.library = "qxLibrary";
        m.interfaceName = "LoginService";
        m.name = "ClientLogin";
        m.clientId = client;
        WriteParam(m, "AUserId", user);
        WriteParam(m, "APassword", password);
        WriteParam(m, "AConnectionName", std::string(kDemo));
        WriteParam(m, "AErrorMessage", std::string());
        s.non_blocking(false);
        std::error_code ec;
        asio::write(s, asio::buffer(EncodeFrame(m, 1, false, kDefaultMaxPackage)), ec);
        uint8_t hdr[FrameHeader::kSize];
        asio::read(s, asio::buffer(hdr), ec);
        if (ec) return false;
        const FrameHeader h = ReadHeader(hdr, kDefaultMaxPackage);
        std::vector<uint8_t> payload(h.length);
        asio::read(s, asio::buffer(payload), ec);
        if (ec) return false;
        const Message a = DecodePayload(h, payload, kDefaultMaxPackage);
        return a.kind == MessageKind::Response && ReadParam<bool>(a, "Result");
    }
    // Waits until the server has closed the connection (true) or 60 s pass, reading nothing.
    bool ClosedByServer() {
        auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{s.native_handle(), POLLRDHUP, 0};
            if (::poll(&p, 1, 100) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return true;
        }
        return false;
    }
    // The first frame the server answers (kind, error text), waiting at most 30 s.
    std::pair<int, std::string> Answer() {
        s.non_blocking(false);
        uint8_t hdr[FrameHeader::kSize];
        std::error_code ec;
        asio::read(s, asio::buffer(hdr), ec);
        if (ec) return {-1, ec.message()};
        FrameHeader h = ReadHeader(hdr, kDefaultMaxPackage);
        std::vector<uint8_t> payload(h.length);
        asio::read(s, asio::buffer(payload), ec);
        if (ec) return {-1, ec.message()};
        Message m = DecodePayload(h, payload, kDefaultMaxPackage);
        return {static_cast<int>(m.kind), m.errorMessage};
    }
};

Message Request(const std::string& svc, const std::string& op) {
    Message m;
    m.library = "qxLibrary";
    m.interfaceName = svc;
    m.name = op;
    return m;
}

// The frame of m compressed, its length prefix claiming `claim` bytes.
std::vector<uint8_t> CompressedFrame(const Message& m, uint32_t claim) {
    auto f = EncodeFrame(m, 1, true, kDefaultMaxPackage);
    for (int i = 0; i < 4; ++i) f[FrameHeader::kSize + i] = static_cast<uint8_t>(claim >> (8 * i));
    return f;
}

// The frame of a request for the definition document (id 1), as a client sends it before its login.
std::vector<uint8_t> DefinitionAsk() {
    Message def;
    def.interfaceName = RemotingServer::kBuiltinService;
    def.name = "GetServiceDefinition";
    WriteParam(def, "LibraryName", std::string("qxLibrary"));
    return EncodeFrame(def, 1, false, kDefaultMaxPackage);
}

}  // namespace

TEST_F(QxServerUnderAttack, ASessionIdSeenInAnEventOpensNothingOnAnotherConnection) {
    Client admin(Port()), user(Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    ASSERT_EQ(user.Login("10002", "123"), "OK");
    // The administrator's message reaches the user with the administrator's session id.
    auto notify = CoqxMessageService::Create(admin.ch);
    notify->SendMessage(admin.ch->ClientId().ToString(), nullptr, "大家好");
    auto seen = NextEventSender(*user.ch);
    ASSERT_TRUE(seen);
    EXPECT_EQ(*seen, admin.ch->ClientId());

    Client thief(Port());
    thief.ch->SetClientId(*seen);
    EXPECT_THROW(thief.main->GetFBVersion(), ESessionNotFound);
    EXPECT_THROW(thief.main->GetMenuData("", ""), ESessionNotFound);
    // Neither his own login nor a guessed password takes the session, nor ends it.
    EXPECT_EQ(thief.Login("10002", "123"), "会话属于其他用户，不能登录！");
    EXPECT_EQ(thief.Login("0", "x"), "登录密码不正确！");
    thief.ch->Dispatch(Request("LoginService", "Logout"));
    EXPECT_THROW(thief.main->GetFBVersion(), ESessionNotFound);

    // The administrator keeps his session and his events; the user list travels as UTF-8.
    const std::string users = admin.main->GetUserInfosAsXML(kDemo);
    EXPECT_EQ(users.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << users.substr(0, 80);
    EXPECT_NE(users.find("超级用户"), std::string::npos);
    notify->SendMessage(admin.ch->ClientId().ToString(), nullptr, "第二条");
    EXPECT_TRUE(NextEventSender(*admin.ch));
    EXPECT_EQ(thief.ch->Events().Pending(), 0u);

    // A client of the administrator that lost its connection logs in again and carries on.
    Client again(Port());
    again.ch->SetClientId(admin.ch->ClientId());
    ASSERT_EQ(again.Login("0", ""), "OK");
    EXPECT_NO_THROW(again.main->GetUserInfosAsXML(kDemo));
}

TEST_F(QxServerUnderAttack, AWrongPasswordFloodLeavesAnotherClientServedAndLoggedIn) {
    Client keeper(Port());
    ASSERT_EQ(keeper.Login("10004", "123"), "OK");
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> flood;
    for (int i = 0; i < 48; ++i)
        flood.emplace_back([&] {
            Client attacker(Port(), 2000ms);
            while (!stop) {
                try {
                    if (attacker.Login("10001", "wrong") == "登录密码不正确！") ++refused;
                } catch (const std::exception&) {
                    // its answer waits its turn longer than this client waits
                }
            }
        });
    // The keeper's calls: a keep-alive every 100 ms for 10 s.
    std::chrono::duration<double> slowest{0};
    int calls = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        const auto t = std::chrono::steady_clock::now();
        keeper.main->GetServerTime();
        keeper.main->GetMenuData("", "");  // needs the session
        slowest = std::max<std::chrono::duration<double>>(slowest, std::chrono::steady_clock::now() - t);
        ++calls;
        std::this_thread::sleep_for(100ms);
    }
    stop = true;
    for (auto& t : flood) t.join();
    EXPECT_GT(calls, 20);
    // Room for a loaded machine; the figures are bench/remoting_bench's.
    EXPECT_LT(slowest.count(), 2.0);
    EXPECT_GE(refused.load(), 3);  // the first tries answer at once
    EXPECT_TRUE(keeper.login->IsUserLogin(10004));
    EXPECT_NO_THROW(keeper.main->GetMenuData("", ""));
}

TEST_F(QxServerUnderAttack, NeverReadingClientsABombAndHalfSentFramesStayWithinTheLimits) {
    {  // a thousand connections from this process
        rlimit rl{};
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    Client good(Port());
    ASSERT_EQ(good.Login("10003", "123"), "OK");
    const long before = Rss();
    std::atomic<long> most{before};
    std::atomic<bool> stop{false};
    std::atomic<int> goodCalls{0};
    std::string goodError;
    std::thread goodClient([&] {
        while (!stop) {
            try {
                good.main->GetServerTime();
                ++goodCalls;
            } catch (const std::exception& e) {
                goodError = e.what();
                return;
            }
            most = std::max(most.load(), Rss());
            std::this_thread::sleep_for(50ms);
        }
    });
    // A failure below must end the test with its message, not with a joinable thread.
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& t;
        ~Joiner() {
            stop = true;
            if (t.joinable()) t.join();
        }
    } joiner{stop, goodClient};

    // Twelve clients ask for the definition document again and again and read nothing:
    // together more than the total allows.
    auto ask = DefinitionAsk();
    std::vector<uint8_t> many;
    for (int i = 0; i < 2000; ++i) many.insert(many.end(), ask.begin(), ask.end());
    std::vector<std::unique_ptr<Raw>> greedy;
    for (int i = 0; i < 12; ++i) greedy.push_back(std::make_unique<Raw>(Port()));
    {
        std::vector<std::thread> pushing;
        for (auto& g : greedy) pushing.emplace_back([&g, &many] { g->Push(many, 1500ms); });
        for (auto& t : pushing) t.join();
    }

    // A compressed bomb over the request limit, and one just within it: before a login
    // both are over the 16 KB such a request may hold (73 KB compressed), so each is
    // refused at its header, whatever follows; the header and the claimed size are sent,
    // the answer read (the rest of the frame need not reach a server that drops it). The
    // frames are made before their connections: compressing 16 MB on a busy machine may
    // take longer than a silent connection without a login is kept.
    Message bomb = Request("qxService", "GetUserInfosAsXML");
    WriteParam(bomb, "AProfileName", std::string(static_cast<size_t>(kMaxRequest) - 4096, 'a'));
    std::vector<std::vector<uint8_t>> bombs;
    for (const uint32_t claim : {300u << 20, static_cast<uint32_t>(EncodeBody(bomb).size())})
        bombs.push_back(CompressedFrame(bomb, claim));
    for (const auto& f : bombs) {
        ASSERT_GT(f.size(), 16u << 10);
        Raw r(Port());
        asio::write(r.s, asio::buffer(f.data(), 4096));
        auto [kind, text] = r.Answer();
        EXPECT_EQ(kind, static_cast<int>(MessageKind::Exception)) << text;
        EXPECT_NE(text.find("needs a logged-in session"), std::string::npos) << text;
    }

    // A thousand connections that send half a header and wait.
    auto half = DefinitionAsk();
    half.resize(9);
    std::vector<std::unique_ptr<Raw>> idle;
    for (int i = 0; i < 1000; ++i) {
        idle.push_back(std::make_unique<Raw>(Port()));
        asio::write(idle.back()->s, asio::buffer(half));
    }

    // After the acknowledgement wait every one of them is closed by the server.
    for (auto& g : greedy) EXPECT_TRUE(g->ClosedByServer());
    int closed = 0;
    for (auto& r : idle) closed += r->ClosedByServer() ? 1 : 0;
    EXPECT_EQ(closed, 1000);
    stop = true;
    goodClient.join();
    EXPECT_EQ(goodError, "");
    EXPECT_GT(goodCalls.load(), 10);
    EXPECT_NO_THROW(good.main->GetMenuData("", ""));
    // With them gone, what they held (up to the total of 96 MB) goes back to the system;
    // what stays are the worker threads' own buffers and stacks.
    long settled = Rss();
    for (int i = 0; i < 50 && settled - before > 64 * 1024L; ++i) {
        std::this_thread::sleep_for(100ms);
        settled = Rss();
    }
    EXPECT_LT(settled - before, 64 * 1024L) << before << " kB -> " << most.load() << " kB -> " << settled << " kB";
    // What the server held on top of where it started stayed within its configured total
    // (with room for allocator slack); the figures are bench/remoting_bench's.
    EXPECT_LT(most.load() - before, (kTotalBufferMB + 64) * 1024L) << before << " kB -> " << most.load() << " kB";
}

TEST_F(QxServerUnderAttack, EightCompressedBombsAtOnceStayWithinTheTotal) {
    std::this_thread::sleep_for(1s);
    const long idle = Rss();
    std::atomic<long> most{idle};
    std::atomic<bool> sampling{true};
    std::thread watch([&] {
        while (sampling) {
            most = std::max(most.load(), Rss());
            std::this_thread::sleep_for(10ms);
        }
    });
    // Logged-in clients whose compressed requests reach the call, which copies the name.
    const std::string name(static_cast<size_t>(kMaxRequest) - 4096, 'a');
    std::vector<std::thread> bombers;
    std::atomic<int> answered{0};
    std::mutex m;
    std::vector<std::string> other;
    for (int i = 0; i < 8; ++i)
        bombers.emplace_back([&] {
            try {
                Client c(Port());
                if (c.Login("0", "") != "OK") return;
                c.main->GetUserInfosAsXML(name);
            } catch (const EServerException&) {
                ++answered;  // no such account set, or short of memory
            } catch (const ERemotingError&) {
                ++answered;  // ended by the server: an event found its answer waiting over the limit
            } catch (const std::exception& e) {
                std::lock_guard l(m);
                other.push_back(e.what());
            }
        });
    for (auto& b : bombers) b.join();
    sampling = false;
    watch.join();
    EXPECT_EQ(answered.load(), 8) << "each is answered: " << (other.empty() ? "" : other.front());
    Client after(Port());
    EXPECT_EQ(after.Login("0", ""), "OK") << "the server runs on";
    // The bodies, their decoded values and the copies the calls make count against the
    // total (room for allocator slack).
    EXPECT_LT(most.load() - idle, (kTotalBufferMB + 64) * 1024L) << idle << " kB -> " << most.load() << " kB";
}

namespace {

// What the system holds in the queues of the server's connections on 127.0.0.1:port: bytes
// written and not yet taken by the peer, and bytes arrived and not yet read. Asked of the
// system's socket diagnostics for that port alone, whose few connections come back from one
// pass over its table; /proc/net/tcp comes a page at a time, each read finding its place
// again by counting, so that while other programs open and close connections one of these
// is listed twice or left out.
size_t ServerSocketBytes(uint16_t port) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) {
        ADD_FAILURE() << "socket diagnostics: " << std::strerror(errno);
        return 0;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.req.sdiag_family = AF_INET;
    ask.req.sdiag_protocol = IPPROTO_TCP;
    ask.req.idiag_states = 1u << TCP_ESTABLISHED;
    ask.req.id.idiag_sport = htons(port);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask)) {
        ADD_FAILURE() << "socket diagnostics: " << std::strerror(errno);
        return 0;
    }
    std::vector<uint32_t> buf(16 << 10);  // 64 KB, aligned for the headers
    size_t held = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buf.data(), buf.size() * sizeof buf[0], 0);
        if (n <= 0) {
            ADD_FAILURE() << "socket diagnostics: " << (n < 0 ? std::strerror(errno) : "no answer");
            return 0;
        }
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return held;
            if (h->nlmsg_type == NLMSG_ERROR) {
                const int error = static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error;
                ADD_FAILURE() << "socket diagnostics: " << std::strerror(-error);
                return 0;
            }
            const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (m->id.idiag_sport == htons(port) && m->id.idiag_src[0] == htonl(INADDR_LOOPBACK))
                held += size_t{m->idiag_rqueue} + m->idiag_wqueue;
        }
    }
}

// The process's own memory in kB: its anonymous resident pages (heaps, stacks), without
// the pages of the files it maps (program code), which other work pages in and out.
long AnonymousKb(pid_t pid) {
    std::istringstream in(test::ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

// Clients logged in as `user` over connections of their own, each with a stream that asks
// for the definition document again and again (every tenth request reads the time with
// its session, which keeps it).
struct NeverReaders {
    std::vector<std::unique_ptr<Raw>> raw;
    std::vector<std::vector<uint8_t>> streams;
    NeverReaders(uint16_t port, int count, const std::string& user, const std::string& password) {
        for (int i = 0; i < count; ++i) {
            raw.push_back(std::make_unique<Raw>(port));
            const Guid id = Guid::New();
            if (!raw.back()->LogIn(id, user, password)) ADD_FAILURE() << "login " << i;
            Message time = Request("qxService", "GetServerTime");
            time.clientId = id;
            const auto ask = DefinitionAsk(), keep = EncodeFrame(time, 2, false, kDefaultMaxPackage);
            std::vector<uint8_t> many;
            for (int k = 0; k < 2000; ++k) {
                const auto& f = k % 10 == 9 ? keep : ask;
                many.insert(many.end(), f.begin(), f.end());
            }
            streams.push_back(std::move(many));
        }
    }
    // Each pushes its stream until the server takes nothing more of it (true for all).
    bool PushUntilNotRead() {
        std::vector<std::future<bool>> pushed;
        for (size_t i = 0; i < raw.size(); ++i)
            pushed.push_back(std::async(std::launch::async, [this, i] { return raw[i]->PushUntilNotRead(streams[i]); }));
        bool all = true;
        for (auto& p : pushed) all = p.get() && all;
        return all;
    }
};

}  // namespace

// Eight logged-in clients ask for the definition document again and again, read nothing
// and then close their connections themselves: once they have gone, what their answers
// took goes back, in the server (also what the worker threads' heaps held for them) and
// in the system's sockets. A fresh server of its own, whose acknowledgement wait outlasts
// the test (the clients, not the server, end their connections) and where one user may
// hold the whole budget. What the server keeps of its own after such clients (its worker
// threads brought in, their heaps and streams, the pages the logins read) depends on how
// busy the machine was while it served them: a first round leaves that, the second is
// measured from there.
TEST(QxServerMemory, WhatClientsThatNeverReadHeldGoesBackAfterTheyLeave) {
    Running env({{"ConnectionBufferMB", "16"},
                 {"TotalBufferMB", "128"},
                 {"UserBufferPercent", "100"},
                 {"AckWait", "600000"}});
    const pid_t pid = env.server->Pid();
    const uint16_t port = env.server->Port();
    // What the server holds beyond `from` kB of its own memory, in kB.
    const auto Held = [&](long from) { return AnonymousKb(pid) - from + static_cast<long>(ServerSocketBytes(port) >> 10); };
    // Waits until what the server holds beyond `from` is below `below` kB (at most a minute).
    const auto Settle = [&](long from, long below) {
        long held = Held(from);
        for (int i = 0; i < 600 && held >= below; ++i) {
            std::this_thread::sleep_for(100ms);
            held = Held(from);
        }
        return held;
    };
    long before = AnonymousKb(pid), most = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first round" : "measured round");
        most = 0;
        {
            NeverReaders clients(port, 8, "0", "");
            ASSERT_FALSE(HasFailure());
            // They ask until the server holds 64 MB more than before (it stops reading them
            // at its limits): in its memory and in the system's sockets.
            std::atomic<bool> held{false};
            std::vector<std::thread> pushing;
            for (size_t i = 0; i < clients.raw.size(); ++i)
                pushing.emplace_back([&, i] { clients.raw[i]->Push(clients.streams[i], 120s, &held); });
            const auto until = std::chrono::steady_clock::now() + 120s;
            while (most < 64 * 1024L && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(50ms);
                most = std::max(most, Held(before));
            }
            held = true;
            for (auto& t : pushing) t.join();
            ASSERT_GE(most, 64 * 1024L) << "the clients made the server hold their answers";
        }
        if (round == 0) {
            // Gone from the sockets too; then the server is as quiet as it gets.
            for (int i = 0; i < 600 && ServerSocketBytes(port) > 0; ++i) std::this_thread::sleep_for(100ms);
            std::this_thread::sleep_for(1s);
            before = AnonymousKb(pid);
        }
    }
    const long settled = Settle(before, 24 * 1024L);
    EXPECT_LT(settled, 24 * 1024L) << "held " << most << " kB, then " << settled << " kB";
    EXPECT_EQ(ServerSocketBytes(port), 0u);
}

// Logins on a server of their own: the failed-login count belongs to the user
// however his id is written, correct logins never wait, and a try put off for a
// client that has left is dropped.
class QxServerLogins : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env_ = std::make_unique<Running>(); }
    static void TearDownTestSuite() { env_.reset(); }
    static uint16_t Port() { return env_->server->Port(); }
    static inline std::unique_ptr<Running> env_;
};

TEST_F(QxServerLogins, FiftyCorrectLoginsAtOnceAllAnswer) {
    std::vector<std::string> answers(50);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < answers.size(); ++i)
        clients.emplace_back([&, i] {
            try {
                Client c(Port());
                answers[i] = c.Login("0", "");
            } catch (const std::exception& e) {
                answers[i] = e.what();
            }
        });
    for (auto& t : clients) t.join();
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], "OK") << i;
}

TEST_F(QxServerLogins, LeadingZerosShareTheUsersDelay) {
    Client c(Port());
    for (const char* id : {"10002", "010002", "0010002"}) EXPECT_EQ(c.Login(id, "wrong"), "登录密码不正确！") << id;
    // The fourth failure of user 10002 waits its second, whatever the spelling.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(c.Login("0000010002", "wrong"), "登录密码不正确！");
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 900ms);
    EXPECT_EQ(c.Login("0000010002", "123"), "OK");
    EXPECT_TRUE(c.login->IsUserLogin(10002));
}

TEST_F(QxServerLogins, ATryOfAClientThatLeftBeforeItsTurnRunsNothing) {
    {
        Client c(Port());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.Login("10003", "wrong"), "登录密码不正确！");
    }
    {
        // The sixth try waits 4 s; this client gives up and leaves before.
        Client impatient(Port(), 500ms);
        EXPECT_ANY_THROW(impatient.Login("10003", "123"));
    }
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(env_->root.Log().find("用户登录：003"), std::string::npos) << env_->root.Log();
    Client admin(Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    EXPECT_FALSE(admin.login->IsUserLogin(10003));
}

namespace {

// A connection to 127.0.0.1:port from the local address given that sends nothing;
// -1 when it could not be made. receiveBuffer: a small one leaves what the server sends
// and the client does not read in the server's socket.
int SilentConnection(uint16_t port, const std::string& from, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{}, to{};
    local.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    to.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Seconds of CPU the process has used (user and system).
double CpuSeconds(pid_t pid) {
    const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Waits until the process has used less than a twentieth of a second's CPU in a second
// (true), at most a minute.
bool Idle(pid_t pid) {
    for (int i = 0; i < 60; ++i) {
        const double cpu = CpuSeconds(pid);
        std::this_thread::sleep_for(1s);
        if (CpuSeconds(pid) - cpu < 0.05) return true;
    }
    return false;
}

}  // namespace

TEST(QxServerAtTheFileLimit, SilentConnectionsBeyondItLeaveAClientOfAnotherAddressServedAtOnce) {
    constexpr unsigned long kLimit = 400;
    {  // the attack's connections come from this process
        rlimit rl{};
        getrlimit(RLIMIT_NOFILE, &rl);
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    struct Case {
        const char* name;
        bool lowered;  // the limit is lowered while the server runs: accepting meets it
    } cases[] = {{"limit from the start", false}, {"limit lowered while running", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServerRoot root;
        test::ServerProcess server(root, "--daemon", test::FreePort(), test::FreePort(), c.lowered ? 0 : kLimit);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        if (c.lowered) {
            rlimit lim{kLimit, kLimit};
            ASSERT_EQ(::prlimit(server.Pid(), RLIMIT_NOFILE, &lim, nullptr), 0);
        }
        // One address asks for far more than its bound, ten more for 64 each: together
        // more than the server has descriptors. The client comes from 127.0.0.1.
        std::vector<int> attack;
        struct Closer {
            std::vector<int>& fds;
            ~Closer() {
                for (int fd : fds) ::close(fd);
            }
        } closer{attack};
        auto open = [&](const std::string& from, int n) {
            for (int i = 0; i < n; ++i)
                if (int fd = SilentConnection(server.Port(), from); fd >= 0) attack.push_back(fd);
        };
        open("127.0.0.2", 300);
        for (int i = 3; i <= 12; ++i) open("127.0.0." + std::to_string(i), 64);
        // Once it has taken what it can of them it rests: a server that spins on accepting never does.
        EXPECT_TRUE(Idle(server.Pid())) << "accepting does not spin";
        // The client waits 10 s at most, a fifth of the wait after which the server closes
        // silent connections: it is served without waiting for any of them to go.
        Client good(server.Port(), 10s);
        EXPECT_EQ(good.Login("0", ""), "OK") << root.Log();
        EXPECT_NO_THROW(good.main->GetMenuData("", ""));
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
}

namespace {

// The first line of the assist endpoint's answer to GET path and its body; "" when
// it does not answer within 10 s.
std::string AssistGet(uint16_t port, const std::string& path) {
    asio::io_context io;
    asio::ip::tcp::socket s(io);
    std::error_code ec;
    s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
    if (ec) return {};
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    asio::write(s, asio::buffer(request), ec);
    std::string answer;
    s.non_blocking(true);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        char buf[4096];
        const size_t n = s.read_some(asio::buffer(buf), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) {
            std::this_thread::sleep_for(10ms);
            continue;
        }
        if (ec) break;
        answer.append(buf, n);
    }
    return ec == asio::error::eof ? answer : std::string();
}

size_t OpenDescriptors(pid_t pid) {
    namespace fs = std::filesystem;
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// The test program itself may open as many files as the system lets it (its
// server gets the low limit).
void RaiseOwnFileLimit() {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(QxServerAtTheFileLimit, WorkingClientsStayAFreshAddressIsServedAndTheAssistEndpointKeepsWithinTheBudget) {
    constexpr unsigned long kLimit = 256;
    RaiseOwnFileLimit();
    const auto began = std::chrono::steady_clock::now();
    test::ServerRoot root;
    test::ServerProcess server(root, "--daemon", test::FreePort(), test::FreePort(), kLimit);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    std::vector<int> attack;
    std::vector<std::string> attackFrom;
    struct Closer {
        std::vector<int>& fds;
        ~Closer() {
            for (int fd : fds) ::close(fd);
        }
    } closer{attack};
    // 220 addresses with one silent connection each: more than the server keeps.
    for (int i = 1; i <= 220; ++i) {
        const std::string from = "127.0.1." + std::to_string(i);
        if (int fd = SilentConnection(server.Port(), from); fd >= 0) {
            attack.push_back(fd);
            attackFrom.push_back(from);
        }
    }
    // A client of a fresh address is served, each time.
    for (int i = 0; i < 10; ++i) {
        Client c(server.Port(), 10s);
        ASSERT_EQ(c.Login("0", ""), "OK") << i << "\n" << root.Log();
        EXPECT_NO_THROW(c.main->GetMenuData("", ""));
    }

    // Twenty administrators behind one address, half of them calling back to back,
    // the others once a second, one backing up, while the silent connections that
    // are closed come back at once.
    std::vector<std::unique_ptr<Client>> admins;
    for (int i = 0; i < 20; ++i) {
        admins.push_back(std::make_unique<Client>(server.Port(), 10s));
        ASSERT_EQ(admins.back()->Login("0", ""), "OK") << i;
    }
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0}, failures{0}, backups{0};
    std::mutex failedM;
    std::string failed;
    auto fail = [&](const std::string& what) {
        ++failures;
        std::lock_guard l(failedM);
        if (failed.empty()) failed = what;
    };
    std::vector<std::thread> workers;
    for (size_t i = 0; i < admins.size(); ++i)
        workers.emplace_back([&, i] {
            Client& c = *admins[i];
            auto closed = std::make_shared<std::atomic<bool>>(false);
            c.ch->SetStateHandler([closed](bool connected) {
                if (!connected) *closed = true;
            });
            while (!stop) {
                try {
                    if (i == 0) {
                        c.main->BackupProfile(kDemo, "压力测试.QBK");
                        ++backups;
                    } else {
                        c.main->GetMenuData("", "");
                    }
                    ++calls;
                } catch (const std::exception& e) {
                    fail(e.what());
                }
                if (i % 2 == 1) std::this_thread::sleep_for(1s);
            }
            if (*closed) fail("administrator " + std::to_string(i) + " was closed");
        });
    std::thread attacker([&] {
        while (!stop) {
            for (size_t i = 0; i < attackFrom.size(); ++i) {
                pollfd p{attack[i], POLLRDHUP, 0};
                if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    ::close(attack[i]);
                    attack[i] = SilentConnection(server.Port(), attackFrom[i]);
                }
            }
            std::this_thread::sleep_for(20ms);
        }
    });
    std::this_thread::sleep_for(5s);

    // Meanwhile the assist endpoint is flooded too: it keeps to its share, and the
    // server keeps descriptors for its own files.
    std::vector<int> assistFlood;
    Closer assistCloser{assistFlood};
    for (int i = 0; i < 300; ++i)
        if (int fd = SilentConnection(server.AssistPort(), "127.0.3." + std::to_string(1 + i % 200)); fd >= 0)
            assistFlood.push_back(fd);
    std::this_thread::sleep_for(500ms);
    const size_t open = OpenDescriptors(server.Pid());
    size_t assistKept = 0;
    for (int fd : assistFlood) {
        pollfd p{fd, POLLRDHUP, 0};
        if (::poll(&p, 1, 0) == 0) ++assistKept;
    }
    const std::string names = AssistGet(server.AssistPort(), "/RODL/GetProfileNames");
    const int backupsBefore = backups.load();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (backups.load() < backupsBefore + 2 && failures == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    stop = true;
    for (auto& t : workers) t.join();
    attacker.join();
    EXPECT_EQ(failures.load(), 0) << failed << "\n" << root.Log();
    EXPECT_GT(calls.load(), 100);
    EXPECT_GE(backups.load(), backupsBefore + 2);
    // The assist endpoint holds an eighth of what the limit leaves beside the kept quarter.
    EXPECT_LE(assistKept, (kLimit - kLimit / 4) / 8);
    EXPECT_LT(open, kLimit - 16) << "descriptors kept for the server's own files";
    EXPECT_NE(names.rfind("HTTP/1.1 200", 0), std::string::npos) << names;
    EXPECT_NE(names.find(kDemo), std::string::npos) << names;
    // An address beyond its own bound.
    for (int i = 0; i < 70; ++i)
        if (int fd = SilentConnection(server.Port(), "127.0.2.1"); fd >= 0) attack.push_back(fd);
    const auto capped = std::chrono::steady_clock::now() + 30s;
    while (root.Log().find("的连接数达到每个地址的上限") == std::string::npos && std::chrono::steady_clock::now() < capped)
        std::this_thread::sleep_for(100ms);

    // The log says the bounds were met, with counts, at most once a minute.
    const std::string log = root.Log();
    const size_t minutes = static_cast<size_t>(
        std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - began).count());
    const size_t bound = Occurrences(log, "远程调用连接数达到上限 "), perAddress = Occurrences(log, "的连接数达到每个地址的上限 64 个");
    EXPECT_GE(bound, 1u) << log;
    EXPECT_LE(bound, 1 + minutes) << log;
    EXPECT_GE(perAddress, 1u) << log;
    EXPECT_LE(perAddress, 1 + minutes) << log;
    EXPECT_NE(log.find("地址 127.0.2.1 的连接数达到每个地址的上限 64 个（MaxConnectionsPerAddress），自上次报告以来拒绝其新连接 1 个"),
              std::string::npos)
        << log;
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}

namespace {

// Writes all of bytes to a blocking socket; false when the server closed it.
bool SendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// The next answer the server sends on fd (events passed over), waiting at most `within`.
std::optional<Message> ReadMessage(int fd, std::chrono::seconds within) {
    const auto until = std::chrono::steady_clock::now() + within;
    auto readFull = [&](uint8_t* p, size_t n) {
        while (n > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd pf{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pf, 1, static_cast<int>(left.count())) <= 0) return false;
            const ssize_t k = ::recv(fd, p, n, 0);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<size_t>(k);
        }
        return true;
    };
    for (;;) {
        uint8_t header[FrameHeader::kSize];
        if (!readFull(header, sizeof header)) return std::nullopt;
        const FrameHeader h = ReadHeader(header, kDefaultMaxPackage);
        std::vector<uint8_t> payload(h.length);
        if (!readFull(payload.data(), payload.size())) return std::nullopt;
        Message m = DecodePayload(h, payload, kDefaultMaxPackage);
        if (m.kind != MessageKind::Event) return m;
    }
}

Message Login(const Guid& client) {
    Message m = Request("LoginService", "ClientLogin");
    m.clientId = client;
    WriteParam(m, "AUserId", std::string("0"));
    WriteParam(m, "APassword", std::string());
    WriteParam(m, "AConnectionName", std::string(kDemo));
    WriteParam(m, "AErrorMessage", std::string());
    return m;
}

// Logs the administrator in over a raw connection.
bool RawLogin(int fd, const Guid& client) {
    const auto f = EncodeFrame(Login(client), 1, false, kDefaultMaxPackage);
    if (!SendAll(fd, f.data(), f.size())) return false;
    const auto answer = ReadMessage(fd, 10s);
    return answer && answer->kind == MessageKind::Response && ReadParam<bool>(*answer, "Result");
}

// The menu asked for with `pad` bytes more (a parameter the operation does not have):
// a request as large as a big delta.
std::vector<uint8_t> LargeMenuRequest(const Guid& client, size_t pad) {
    Message m = Request("qxService", "GetMenuData");
    m.clientId = client;
    WriteParam(m, "AProductCode", std::string());
    WriteParam(m, "AVersion", std::string());
    WriteParam(m, "APadding", Bytes(pad, 0x5A));
    return EncodeFrame(m, 2, false, kDefaultMaxPackage);
}

bool PeerClosed(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

}  // namespace

namespace {

Message Login(const Guid& client, const std::string& user, const std::string& password) {
    Message m = Request("LoginService", "ClientLogin");
    m.clientId = client;
    WriteParam(m, "AUserId", user);
    WriteParam(m, "APassword", password);
    WriteParam(m, "AConnectionName", std::string(kDemo));
    WriteParam(m, "AErrorMessage", std::string());
    return m;
}

bool RawLogin(int fd, const Guid& client, const std::string& user, const std::string& password) {
    const auto f = EncodeFrame(Login(client, user, password), 1, false, kDefaultMaxPackage);
    if (!SendAll(fd, f.data(), f.size())) return false;
    const auto answer = ReadMessage(fd, 10s);
    return answer && answer->kind == MessageKind::Response && ReadParam<bool>(*answer, "Result");
}

// A logged-in client's request of about `bytes` sent at once (a save of that size): its
// answer's kind and error text ("" for a response).
std::string LargeRequestOf(uint16_t port, size_t bytes, const std::string& user, const std::string& password) {
    const int fd = SilentConnection(port, "127.0.0.1");
    if (fd < 0) return "no connection";
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const Guid id = Guid::New();
    if (!RawLogin(fd, id, user, password)) return "no login";
    const auto frame = LargeMenuRequest(id, bytes);
    if (!SendAll(fd, frame.data(), frame.size())) return "cut while sending";
    const auto answer = ReadMessage(fd, 60s);
    if (!answer) return "no answer";
    return answer->kind == MessageKind::Response ? std::string() : answer->errorClass + ": " + answer->errorMessage;
}

// The server's versions asked for over a connection without a login, the request padded
// to a payload of `payload` bytes (a parameter the operation does not have) and sent at
// once: its answer's kind and error text ("" for a response).
std::string PreLoginRequestOf(uint16_t port, size_t payload) {
    const int fd = SilentConnection(port, "127.0.0.1");
    if (fd < 0) return "no connection";
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    auto ask = [](size_t pad) {
        Message m = Request("qxService", "GetServerVersionInfo");
        WriteParam(m, "AProfileName", std::string(kDemo));
        WriteParam(m, "APadding", Bytes(pad, 0x5A));
        return EncodeFrame(m, 1, false, kDefaultMaxPackage);
    };
    const size_t bare = ask(0).size() - FrameHeader::kSize;
    const auto frame = ask(payload - bare);
    if (frame.size() != FrameHeader::kSize + payload) return "not of the size asked";
    if (!SendAll(fd, frame.data(), frame.size())) return "cut while sending";
    const auto answer = ReadMessage(fd, 60s);
    if (!answer) return "no answer";
    return answer->kind == MessageKind::Response ? std::string() : answer->errorClass + ": " + answer->errorMessage;
}

// The header of a request frame whose payload length claims `length` bytes.
std::vector<uint8_t> RequestHeader(uint32_t length) {
    std::vector<uint8_t> h{0x51, 0x58, 0x52, 0x4D, 1, 1, 0, 0, 2, 0, 0, 0};
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return h;
}

// A server at an open-file limit of 256 with four administrators at work (two calling
// back to back, two once a second) for an attack to run against; none of them may be
// closed or refused.
class WorkersAtTheLimit {
public:
    explicit WorkersAtTheLimit(const Settings& config) {
        RaiseOwnFileLimit();
        if (!config.empty()) root.WriteConfig(config);
        server = std::make_unique<test::ServerProcess>(root, "--daemon", test::FreePort(), test::FreePort(), 256);
        if (!server->WaitListening()) {
            ADD_FAILURE() << root.Log();
            return;
        }
        for (int i = 0; i < 4; ++i) {
            workers_.push_back(std::make_unique<Client>(Port(), 10s));
            if (workers_.back()->Login("0", "") != "OK") ADD_FAILURE() << "worker " << i;
        }
        for (size_t i = 0; i < workers_.size(); ++i)
            threads_.emplace_back([this, i] {
                Client& c = *workers_[i];
                std::atomic<bool> closed{false};
                c.ch->SetStateHandler([&closed](bool connected) {
                    if (!connected) closed = true;
                });
                while (!stop_) {
                    try {
                        c.main->GetMenuData("", "");
                        ++calls;
                    } catch (const std::exception& e) {
                        Fail(e.what());
                        break;
                    }
                    if (i % 2 == 1) std::this_thread::sleep_for(1s);
                }
                c.ch->SetStateHandler(nullptr);
                if (closed) Fail("worker " + std::to_string(i) + " was closed");
            });
    }
    ~WorkersAtTheLimit() { StopWorkers(); }
    uint16_t Port() const { return server->Port(); }
    void StopWorkers() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    std::string Failed() {
        std::lock_guard l(m_);
        return failed_;
    }
    // Ends the workers, none of them refused or closed, and the server with exit code 0.
    void ExpectWorkersKept() {
        StopWorkers();
        EXPECT_EQ(Failed(), "") << root.Log();
        EXPECT_GT(calls.load(), 20);
        EXPECT_EQ(server->Stop(), 0) << root.Log();
    }
    // Waits until the log says the bound turned newcomers away or made room.
    bool BoundMet() {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (root.Log().find("远程调用连接数达到上限 ") == std::string::npos && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(100ms);
        return root.Log().find("远程调用连接数达到上限 ") != std::string::npos;
    }
    // Newcomers that log in (as the administrator unless a user is given) and are
    // served, one after another; how many were.
    int Newcomers(int n, const std::string& user = "0", const std::string& password = "") {
        int served = 0;
        for (int i = 0; i < n; ++i) {
            Client c(Port(), 10s);
            try {
                if (c.Login(user, password) == "OK") {
                    c.main->GetMenuData("", "");
                    ++served;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "newcomer " << i << ": " << e.what();
            }
        }
        return served;
    }
    // Another user's request of about `bytes` (see LargeRequestOf).
    std::string LargeRequest(size_t bytes) { return LargeRequestOf(Port(), bytes, "10002", "123"); }

    test::ServerRoot root;
    std::unique_ptr<test::ServerProcess> server;
    std::atomic<int> calls{0};

private:
    void Fail(const std::string& what) {
        std::lock_guard l(m_);
        if (failed_.empty()) failed_ = what;
    }
    std::vector<std::unique_ptr<Client>> workers_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string failed_;
};

// What a pacer's connection does before its request.
struct PacerOpening {
    std::vector<uint8_t> first;  // sent before the announced request
    int receiveBuffer = 0;       // see SilentConnection
};

// Connections that announce a request of `announce` bytes and send `perSecond` bytes of
// it every second, logged in as `user` (with `password`) first unless it is empty, or
// sending `opening.first` first (and reading nothing); one the server closes comes back
// at once. Runs on a thread of its own until destroyed.
class Pacers {
public:
    struct One {
        std::string from, user, password;
        int fd = -1;
    };
    Pacers(uint16_t port, std::vector<One> pacers, uint32_t announce, size_t perSecond, PacerOpening opening = {})
        : port_(port), pacers_(std::move(pacers)), announce_(announce), perSecond_(perSecond),
          opening_(std::move(opening)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Pacers() {
        stop_ = true;
        thread_.join();
        for (One& p : pacers_)
            if (p.fd >= 0) ::close(p.fd);
    }
    // Connections open at the last round, and connections made in all.
    std::atomic<int> held{0};
    std::atomic<int> connected{0};

private:
    void Run() {
        const std::vector<uint8_t> header = RequestHeader(announce_);
        const std::vector<uint8_t> bytes(perSecond_, 0x5A);
        while (!stop_) {
            const auto round = std::chrono::steady_clock::now();
            int open = 0;
            for (One& p : pacers_) {
                if (stop_) break;
                if (p.fd >= 0 && PeerClosed(p.fd)) {
                    ::close(p.fd);
                    p.fd = -1;
                }
                if (p.fd < 0) {
                    p.fd = SilentConnection(port_, p.from, opening_.receiveBuffer);
                    if (p.fd < 0) continue;
                    ++connected;
                    if ((!p.user.empty() && !RawLogin(p.fd, Guid::New(), p.user, p.password)) ||
                        !SendAll(p.fd, opening_.first.data(), opening_.first.size()) ||
                        !SendAll(p.fd, header.data(), header.size())) {
                        ::close(p.fd);
                        p.fd = -1;
                        continue;
                    }
                }
                ::send(p.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ++open;
            }
            held = open;
            std::this_thread::sleep_until(round + 1s);
        }
    }
    uint16_t port_;
    std::vector<One> pacers_;
    uint32_t announce_;
    size_t perSecond_;
    PacerOpening opening_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One user's pacers: `each` from each of `addresses` addresses 127.0.<net>.1, .2 ...
std::vector<Pacers::One> OneUsers(int net, int addresses, int each, const std::string& user = "10001",
                                  const std::string& password = "123") {
    std::vector<Pacers::One> one;
    for (int a = 1; a <= addresses; ++a)
        for (int i = 0; i < each; ++i)
            one.push_back({"127.0." + std::to_string(net) + "." + std::to_string(a), user, password});
    return one;
}

}  // namespace

TEST(QxServerAtTheFileLimit, SlowSendersOnEveryOtherDescriptorLeaveNewcomersServedWorkersKeptAndALargeRequestThrough) {
    WorkersAtTheLimit s(Settings{});
    ASSERT_TRUE(s.server) << s.root.Log();
    // Three addresses, 64 connections each (their bound), half of them logged in first (as
    // another employee than the workers'), each sending a request of 4 KB one byte a second.
    std::vector<Pacers::One> slow;
    for (int a = 1; a <= 3; ++a)
        for (int i = 0; i < 64; ++i)
            slow.push_back({"127.0.4." + std::to_string(a), i % 2 == 1 ? "10001" : "", i % 2 == 1 ? "123" : ""});
    Pacers pacers(s.Port(), slow, 4096, 1);

    // The slow senders hold the bound, with every frame well under way.
    ASSERT_TRUE(s.BoundMet()) << s.root.Log();
    std::this_thread::sleep_for(4s);
    EXPECT_GE(pacers.held.load(), 140) << "slow senders holding descriptors";
    EXPECT_EQ(s.Newcomers(8), 8);

    // A client on a slow link sends 24 MB at 3 MB a second: longer than the grace and
    // than a session lives without a call; it is neither cut nor logged out.
    const int honest = SilentConnection(s.Port(), "127.0.0.1");
    ASSERT_GE(honest, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } honestCloser{honest};
    const Guid honestId = Guid::New();
    ASSERT_TRUE(RawLogin(honest, honestId));
    const auto large = LargeMenuRequest(honestId, 24u << 20);
    const auto t0 = std::chrono::steady_clock::now();
    bool sent = true;
    for (size_t done = 0; sent && done < large.size();) {
        const size_t n = std::min<size_t>(64u << 10, large.size() - done);
        sent = SendAll(honest, large.data() + done, n);
        done += n;
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(done / 3));
    }
    ASSERT_TRUE(sent) << "cut while sending";
    const auto answer = ReadMessage(honest, 60s);
    ASSERT_TRUE(answer.has_value()) << "no answer";
    EXPECT_EQ(answer->kind, MessageKind::Response) << answer->errorMessage;
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 7s);

    EXPECT_GE(pacers.held.load(), 140);
    s.ExpectWorkersKept();
}

// Slow senders that never log in, each announcing a request of the largest size and
// sending 1.2 KB a second, from five addresses (250 of them beside a bound of about 170:
// the 540 against a budget of 512 MB, scaled to a budget of 128 MB with the same
// effect), and connections that send megabytes at once and then a byte every 20 s (not
// logged in, and logged in): a logged-in client's 400 KB request is answered, newcomers
// are served, no worker is cut, and the bursts are closed after their silence.
TEST(QxServerAtTheFileLimit, AnonymousPacersAndBurstsHoldNeitherTheMemoryNorTheBound) {
    WorkersAtTheLimit s(Settings{{"TotalBufferMB", "128"}});
    ASSERT_TRUE(s.server) << s.root.Log();
    std::vector<Pacers::One> anonymous;
    for (int a = 1; a <= 5; ++a)
        for (int i = 0; i < 50; ++i) anonymous.push_back({"127.0.5." + std::to_string(a), "", ""});
    Pacers pacers(s.Port(), anonymous, 64u << 20, 1200);
    ASSERT_TRUE(s.BoundMet()) << s.root.Log();
    std::this_thread::sleep_for(4s);
    EXPECT_GE(pacers.held.load(), 120) << "slow senders holding descriptors";

    // Twenty connections without a login and four of a user send 4 MB of a 15 MB
    // request at once (the forty: fewer, the same effect), then wait. One without
    // a login, or whose request was refused (two of the user's fit his share), is behind
    // from its header on: at the bound the server may close it for a newcomer while it
    // still sends (on a busy machine the pacers coming back reach it first), and then it
    // is closed already.
    struct Burst {
        int fd;
        std::string who;
        bool cut = false;  // closed by the server while it sent
    };
    std::vector<Burst> bursts;
    struct Closer {
        std::vector<Burst>& b;
        ~Closer() {
            for (auto& x : b) ::close(x.fd);
        }
    } closer{bursts};
    const std::vector<uint8_t> header = RequestHeader(15u << 20), burst(4u << 20, 0x5A);
    for (int i = 0; i < 24; ++i) {
        const bool user = i >= 20;
        const int fd = SilentConnection(s.Port(), user ? "127.0.6.2" : "127.0.6.1");
        ASSERT_GE(fd, 0) << i;
        bursts.push_back({fd, (user ? "logged in " : "anonymous ") + std::to_string(i)});
        if (user) {
            ASSERT_TRUE(RawLogin(fd, Guid::New(), "10001", "123")) << i;
        }
        if (!SendAll(fd, header.data(), header.size()) || !SendAll(fd, burst.data(), burst.size())) {
            ASSERT_TRUE(PeerClosed(fd)) << i << ": a send failed on an open connection";
            bursts.back().cut = true;
        }
    }
    const auto burstAt = std::chrono::steady_clock::now();

    EXPECT_EQ(s.LargeRequest(400u << 10), "") << s.root.Log();
    EXPECT_EQ(s.Newcomers(8), 8) << s.root.Log();

    // A byte every 20 s earns nothing: each burst is closed once its silence outruns the pace.
    std::vector<bool> closed(bursts.size(), false);
    for (size_t i = 0; i < bursts.size(); ++i) closed[i] = bursts[i].cut;
    auto nextByte = burstAt + 20s;
    while (std::chrono::steady_clock::now() < burstAt + 40s &&
           std::count(closed.begin(), closed.end(), true) < static_cast<long>(closed.size())) {
        for (size_t i = 0; i < bursts.size(); ++i) closed[i] = closed[i] || PeerClosed(bursts[i].fd);
        if (std::chrono::steady_clock::now() >= nextByte) {
            for (size_t i = 0; i < bursts.size(); ++i)
                if (!closed[i]) ::send(bursts[i].fd, "Z", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            nextByte += 20s;
        }
        std::this_thread::sleep_for(100ms);
    }
    for (size_t i = 0; i < bursts.size(); ++i) EXPECT_TRUE(closed[i]) << bursts[i].who;

    EXPECT_EQ(s.LargeRequest(400u << 10), "") << s.root.Log();
    s.ExpectWorkersKept();
}

// One employee opens more connections than the bound holds, from four addresses, each
// logged in and sending a request at 1.2 KB a second: of the largest size (at most a few
// of them arrive at once, the rest are refused and make room first), or of 60 KB, on
// time (his connections are a share of the bound as his memory is, so newcomers take the
// places of his beyond it). Either way newcomers of another user are served, no worker
// is cut and another user's 400 KB request is answered.
TEST(QxServerAtTheFileLimit, OneUsersManyLoggedInPacersNeitherCutWorkersNorKeepNewcomersOut) {
    struct Case {
        const char* name;
        int net, each;
        uint32_t announce;
    } cases[] = {{"requests of the largest size", 7, 50, 64u << 20}, {"requests of 60 KB on time", 9, 45, 60u << 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkersAtTheLimit s(Settings{});
        ASSERT_TRUE(s.server) << s.root.Log();
        Pacers pacers(s.Port(), OneUsers(c.net, 4, c.each), c.announce, 1200);
        ASSERT_TRUE(s.BoundMet()) << s.root.Log();
        std::this_thread::sleep_for(6s);
        EXPECT_GE(pacers.held.load(), 120) << "slow senders holding descriptors";
        EXPECT_EQ(s.Newcomers(10, "10002", "123"), 10) << s.root.Log();
        EXPECT_EQ(s.LargeRequest(400u << 10), "") << s.root.Log();
        EXPECT_NE(s.root.Log().find("属于连接数超过其份额"), std::string::npos) << s.root.Log();
        s.ExpectWorkersKept();
    }
}

// One employee's connections, more than the budget holds together, each send a request
// of 63 KB (just under a large request) at 1.2 KB a second: what each holds is his, so
// beyond his share they are refused at their headers, and another user's save of 1 MB
// (with what its call takes, a third of the budget of 12 MB) is served.
TEST(QxServerAtTheFileLimit, OneUsersRequestsJustUnderTheLargeSizeLeaveAnotherUsersSaveServed) {
    WorkersAtTheLimit s(Settings{{"TotalBufferMB", "12"}, {"MaxRequestPackage", "4194304"}});
    ASSERT_TRUE(s.server) << s.root.Log();
    Pacers pacers(s.Port(), OneUsers(8, 4, 40), 63u << 10, 1200);
    // Every one of them is logged in and has sent its header and first bytes.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (pacers.held.load() < 160 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(pacers.held.load(), 160) << s.root.Log();
    std::this_thread::sleep_for(2s);

    EXPECT_EQ(s.LargeRequest(1u << 20), "") << s.root.Log();
    EXPECT_NE(s.root.Log().find("因用户份额已满拒绝请求"), std::string::npos) << s.root.Log();
    EXPECT_EQ(pacers.held.load(), 160) << "refused, not closed";
    s.ExpectWorkersKept();
}

// Connections that never log in ask for the definition document again and again and
// read nothing, until the server stops reading them (or closes those holding the most, to
// make room in their part): each has one answer waiting, and together they hold a
// sixteenth of the budget, so a logged-in client's 400 KB request is served, and a login.
TEST(QxServerMemory, NeverReadingConnectionsWithoutALoginLeaveALoggedInRequestServed) {
    // The server keeps what they hold until they go (the acknowledgement wait outlasts the test).
    Running env({{"ConnectionBufferMB", "4"},
                 {"TotalBufferMB", "16"},
                 {"MaxRequestPackage", "4194304"},
                 {"AckWait", "600000"}});
    const auto ask = DefinitionAsk();
    std::vector<uint8_t> many;
    for (int i = 0; i < 2000; ++i) many.insert(many.end(), ask.begin(), ask.end());
    std::vector<std::unique_ptr<Raw>> greedy;
    for (int i = 0; i < 8; ++i) greedy.push_back(std::make_unique<Raw>(env.server->Port()));
    std::vector<std::future<bool>> pushed;
    for (auto& g : greedy) pushed.push_back(std::async(std::launch::async, [&g, &many] { return g->PushUntilNotRead(many); }));
    for (size_t i = 0; i < greedy.size(); ++i) {
        if (!pushed[i].get()) {
            ASSERT_TRUE(PeerClosed(greedy[i]->s.native_handle())) << i << ": neither left unread nor closed";
        }
    }
    // What it has read of them it has answered: it works no more.
    ASSERT_TRUE(Idle(env.server->Pid())) << "the server still works on their requests";

    EXPECT_EQ(LargeRequestOf(env.server->Port(), 400u << 10, "10002", "123"), "") << env.root.Log();
    Client c(env.server->Port());
    EXPECT_EQ(c.Login("10003", "123"), "OK");
}

// Four employees each send two large requests (their shares, together the whole budget)
// and keep them arriving just over their pace: the last part of the budget is kept for
// users holding nothing, so a fifth user's save is served meanwhile; and a fresh client
// logs in as the real one does, over a connection without a session: the definition
// document first (over the first small piece), the login window's user list and the
// server's versions, then the login; and a request of 16 KB before a login. Those pass
// within the part of the connections without a login, whatever the users hold of the rest.
TEST(QxServerMemory, FourUsersStalledLargeRequestsLeaveAFifthUsersSaveAndAFreshLoginServed) {
    Running env({{"TotalBufferMB", "32"}, {"MaxRequestPackage", "4194304"}});
    std::vector<Pacers::One> four;
    for (const char* user : {"10001", "10002", "10003", "10004"})
        for (int i = 0; i < 2; ++i) four.push_back({"127.0.10.1", user, "123"});
    // 4 MB less a little, so that eight of them fit the budget whole; 8 KB a second is just
    // over the pace of their size (4 MB in 10 minutes).
    Pacers pacers(env.server->Port(), four, (4u << 20) - 1024, 8192);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (pacers.held.load() < 8 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
    ASSERT_EQ(pacers.held.load(), 8) << env.root.Log();
    std::this_thread::sleep_for(2s);

    {
        Client fresh(env.server->Port());
        std::string definition;
        EXPECT_EQ(test::ServerRefusal([&] { definition = FetchServiceDefinition(*fresh.ch, "qxLibrary"); }),
                  "(no error)");
        EXPECT_GT(definition.size(), 4096u);
        EXPECT_EQ(test::ServerRefusal([&] { fresh.main->GetUserInfosAsXML(kDemo); }), "(no error)");
        EXPECT_EQ(test::ServerRefusal([&] { fresh.main->GetServerVersionInfo(kDemo); }), "(no error)");
        EXPECT_EQ(fresh.Login("0", ""), "OK");
    }
    // A request of 16 KB before a login, beyond the first small piece: judged against the
    // part of the connections without a login alone.
    EXPECT_EQ(PreLoginRequestOf(env.server->Port(), 16u << 10), "") << env.root.Log();
    EXPECT_EQ(LargeRequestOf(env.server->Port(), 1u << 20, "0", ""), "") << env.root.Log();
    EXPECT_NE(env.root.Log().find("因内存不足拒绝请求"), std::string::npos) << env.root.Log();
    EXPECT_EQ(pacers.held.load(), 8) << "refused or on time, none closed";
}

// A thousand connections without a login from twenty addresses (fifty each, within the
// bound per address) ask for the definition document and never read it (their small
// receive buffers leave it in the server), then send requests of 16 KB at 1.2 KB a
// second, coming back at once when closed: together far more than their part of the
// budget (8 MB of 128). Meanwhile fresh clients log in as the real one does (the
// definition document, the login window's user list and the server's versions, the
// login, then the menu): each is served at once, since room in that part is
// made by closing the strangers that hold the most, never by refusing the newcomer.
TEST(QxServerMemory, AThousandStrangersThatNeverReadKeepNoLoginOut) {
    RaiseOwnFileLimit();
    test::ServerRoot root;
    root.WriteConfig({{"TotalBufferMB", "128"}});
    test::ServerProcess server(root, "--daemon", test::FreePort(), test::FreePort(), 4096);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    std::vector<Pacers::One> strangers;
    for (int a = 1; a <= 20; ++a)
        for (int i = 0; i < 50; ++i) strangers.push_back({"127.0.11." + std::to_string(a), "", ""});
    Pacers pacers(server.Port(), strangers, 16u << 10, 1200, {DefinitionAsk(), 2048});
    // All of them are in, and their part has been full (room made in it, or requests refused).
    const auto until = std::chrono::steady_clock::now() + 60s;
    while ((pacers.held.load() < 1000 || root.Log().find("未登录的连接共用的") == std::string::npos) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(pacers.held.load(), 1000) << root.Log();
    ASSERT_NE(root.Log().find("未登录的连接共用的"), std::string::npos) << root.Log();

    std::chrono::duration<double> slowest{0};
    for (int i = 0; i < 10; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::string failed;
        try {
            Client fresh(server.Port());
            if (FetchServiceDefinition(*fresh.ch, "qxLibrary").size() < 4096) failed = "a short definition";
            fresh.main->GetUserInfosAsXML(kDemo);
            fresh.main->GetServerVersionInfo(kDemo);
            if (const std::string said = fresh.Login("0", ""); said != "OK") failed = said;
            fresh.main->GetMenuData("", "");
        } catch (const std::exception& e) {
            failed = e.what();
        }
        EXPECT_EQ(failed, "") << "login " << i;
        slowest = std::max<std::chrono::duration<double>>(slowest, std::chrono::steady_clock::now() - t0);
    }
    // A login kept waiting for room would wait for the strangers' acknowledgement wait
    // (50 s); how fast they are, bench/remoting_attack prints.
    EXPECT_LT(slowest.count(), 20.0);
    // Those closed to make room come back at the pacers' next round.
    const auto back = std::chrono::steady_clock::now() + 30s;
    while (pacers.connected.load() <= 1000 && std::chrono::steady_clock::now() < back)
        std::this_thread::sleep_for(100ms);
    EXPECT_GT(pacers.connected.load(), 1000) << "strangers were closed to make room, and came back";
    EXPECT_GE(pacers.held.load(), 900) << "the strangers kept at it";
    EXPECT_NE(root.Log().find("关闭其中不按客户端次序或进展最少的连接"), std::string::npos) << root.Log();
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}

namespace {

// Connections without a login from `addresses` addresses 127.0.<net>.1, .2 ... (`each`
// from each), as the flood that closed slow clients did: each asks for the definition
// document and reads nothing (its small receive buffer leaves it in the server); those of
// every other address then at once announce a request of 16 KB and send 1.2 KB of it a
// second. One the server closes comes back the moment it sees it closed. On a thread of
// its own until destroyed.
class ReturningStrangers {
public:
    ReturningStrangers(uint16_t port, int net, int addresses, int each) : port_(port) {
        for (int a = 1; a <= addresses; ++a)
            for (int i = 0; i < each; ++i) all_.push_back({"127.0." + std::to_string(net) + "." + std::to_string(a), a % 2 == 0});
        asking_ = DefinitionAsk();
        sending_ = asking_;
        const auto header = RequestHeader(16u << 10);
        sending_.insert(sending_.end(), header.begin(), header.end());
        sending_.insert(sending_.end(), kPerSecond, 0x5A);
        thread_ = std::thread([this] { Run(); });
    }
    ~ReturningStrangers() {
        stop_ = true;
        thread_.join();
        for (One& o : all_)
            if (o.fd >= 0) ::close(o.fd);
    }
    std::atomic<int> open{0};        // connected now
    std::atomic<long> reopened{0};   // closed by the server and opened again

private:
    static constexpr size_t kPerSecond = 1200;
    struct One {
        std::string from;
        bool sends;  // a request after its question
        int fd = -1;
    };
    void Open(One& o) {
        o.fd = SilentConnection(port_, o.from, 2048);
        const auto& first = o.sends ? sending_ : asking_;
        if (o.fd >= 0) ::send(o.fd, first.data(), first.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void Run() {
        for (One& o : all_)
            if (!stop_) Open(o);
        const std::vector<uint8_t> bytes(kPerSecond, 0x5A);
        std::vector<pollfd> p(all_.size());
        auto next = std::chrono::steady_clock::now() + 1s;
        while (!stop_) {
            for (size_t i = 0; i < all_.size(); ++i) p[i] = {all_[i].fd, POLLRDHUP, 0};
            ::poll(p.data(), p.size(), 20);
            int n = 0;
            for (size_t i = 0; i < all_.size(); ++i) {
                One& o = all_[i];
                if (o.fd >= 0 && (p[i].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    ::close(o.fd);
                    o.fd = -1;
                    ++reopened;
                }
                if (o.fd < 0) Open(o);
                n += o.fd >= 0;
            }
            open = n;
            if (std::chrono::steady_clock::now() >= next) {
                for (One& o : all_)
                    if (o.fd >= 0 && o.sends) ::send(o.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                next += 1s;
            }
        }
    }
    uint16_t port_;
    std::vector<One> all_;
    std::vector<uint8_t> asking_, sending_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A proxy on 127.0.0.1 that passes `perSecond` bytes a second each way between each of
// its clients and the server, which it reaches from `from` with a small receive buffer:
// the server sees a client that takes its answers at that pace. A pair is closed when
// either end closes. On a thread of its own until destroyed.
class Trickle {
public:
    Trickle(uint16_t server, std::string from, size_t perSecond)
        : server_(server), from_(std::move(from)), quota_(std::max<size_t>(1, perSecond * kTick.count() / 1000)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 16) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~Trickle() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    uint16_t Port() const { return port_; }

private:
    static constexpr auto kTick = 50ms;
    struct Pair {
        int client, server;
        std::vector<uint8_t> up, down;  // read from one end, not yet taken by the other
    };
    // Moves up to quota_ bytes from `from` to `to`; false when either end has closed.
    bool Move(int from, int to, std::vector<uint8_t>& pending) const {
        if (pending.empty()) {
            pending.resize(quota_);
            const ssize_t k = ::recv(from, pending.data(), quota_, MSG_DONTWAIT);
            if (k == 0) return false;
            if (k < 0) {
                pending.clear();
                return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            }
            pending.resize(static_cast<size_t>(k));
        }
        const ssize_t k = ::send(to, pending.data(), pending.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (k < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        pending.erase(pending.begin(), pending.begin() + k);
        return true;
    }
    void Run() {
        std::vector<Pair> pairs;
        while (!stop_) {
            for (int c; (c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;) {
                const int s = SilentConnection(server_, from_, 2048);
                if (s < 0) {
                    ::close(c);
                    continue;
                }
                ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
                pairs.push_back({c, s, {}, {}});
            }
            std::erase_if(pairs, [this](Pair& p) {
                if (Move(p.client, p.server, p.up) && Move(p.server, p.client, p.down)) return false;
                ::close(p.client);
                ::close(p.server);
                return true;
            });
            std::this_thread::sleep_for(kTick);
        }
        for (Pair& p : pairs) {
            ::close(p.client);
            ::close(p.server);
        }
    }
    uint16_t server_;
    std::string from_;
    size_t quota_;
    int listen_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Asks for the definition document from `from` over a small receive buffer and reads its
// answer 1 KB every 1.3 s: "" when the whole answer came, else what happened.
std::string SlowDefinitionReader(uint16_t port, const std::string& from) {
    const int fd = SilentConnection(port, from, 2048);
    if (fd < 0) return "no connection";
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto ask = DefinitionAsk();
    if (!SendAll(fd, ask.data(), ask.size())) return "cut while asking";
    std::vector<uint8_t> got;
    size_t want = FrameHeader::kSize;
    const auto until = std::chrono::steady_clock::now() + 120s;
    while (got.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) {
            if (std::chrono::steady_clock::now() > until) return "no answer";
            continue;
        }
        uint8_t piece[1024];
        const ssize_t k = ::recv(fd, piece, std::min(sizeof piece, want - got.size()), 0);
        if (k <= 0)
            return "closed after " + std::to_string(got.size()) + " of " + std::to_string(want) + " bytes" +
                   (k < 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        got.insert(got.end(), piece, piece + k);
        if (want == FrameHeader::kSize && got.size() == want) want += ReadHeader(got.data(), kDefaultMaxPackage).length;
        std::this_thread::sleep_for(1300ms);
    }
    const FrameHeader h = ReadHeader(got.data(), kDefaultMaxPackage);
    const Message m = DecodePayload(h, std::vector<uint8_t>(got.begin() + FrameHeader::kSize, got.end()),
                                    kDefaultMaxPackage);
    return m.kind == MessageKind::Response ? std::string() : "answered: " + m.errorMessage;
}

// The real client's road before its login over a proxy: the definition document, the
// login window's user list and the server's versions, the login. "" when it passed.
std::string LoginRoad(uint16_t port) {
    try {
        Client c(port);
        if (FetchServiceDefinition(*c.ch, "qxLibrary").size() < 4096) return "a short definition";
        c.main->GetUserInfosAsXML(kDemo);
        c.main->GetServerVersionInfo(kDemo);
        return c.Login("0", "") == "OK" ? std::string() : std::string("login refused");
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

// Six hundred connections without a login from two hundred addresses ask for the
// definition document and never read it, half of them then send requests of 16 KB at
// 1.2 KB a second, all coming back the moment they are closed: far more than their part
// of the budget (8 MB of 128). Meanwhile clients take the real client's road through a
// proxy that passes 2 KB a second, and another reads its definition document 1 KB every
// 1.3 s: each gets through, since those that sent a request over an answer they never
// took are closed first, then those of addresses whose were closed lately (their
// newcomers wait at the door meanwhile), then those that stopped making progress; the
// server spends little CPU on them (bench/remoting_attack prints how much).
TEST(QxServerMemory, StrangersThatComeBackAtOnceLeaveSlowClientsOnTheirRoadAndCostLittle) {
    RaiseOwnFileLimit();
    test::ServerRoot root;
    root.WriteConfig({{"TotalBufferMB", "128"}});
    test::ServerProcess server(root, "--daemon", test::FreePort(), test::FreePort(), 4096);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    ReturningStrangers strangers(server.Port(), 46, 200, 3);
    // All of them in, and as many closed for room and come back.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while ((strangers.open.load() < 600 || strangers.reopened.load() < 600) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(strangers.open.load(), 600);
    ASSERT_GE(strangers.reopened.load(), 600) << root.Log();

    const double cpu0 = CpuSeconds(server.Pid());
    const long reopened0 = strangers.reopened.load();
    const auto t0 = std::chrono::steady_clock::now();
    Trickle trickle(server.Port(), "127.0.45.1", 2048);
    ASSERT_NE(trickle.Port(), 0);
    auto reader = std::async(std::launch::async, [&] { return SlowDefinitionReader(server.Port(), "127.0.44.1"); });
    std::vector<std::string> roads;
    for (int i = 0; i < 2; ++i) roads.push_back(LoginRoad(trickle.Port()));
    EXPECT_EQ(reader.get(), "") << "the slow reader";
    for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(roads[i], "") << "login " << i << " through the trickle";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = (CpuSeconds(server.Pid()) - cpu0) / seconds;
    EXPECT_GT(strangers.reopened.load() - reopened0, 200) << "the strangers kept coming back";
    EXPECT_EQ(strangers.open.load(), 600);
    std::printf("server CPU beside the returning strangers: %.2f of a core over %.0f s; %ld strangers closed\n", cpu,
                seconds, strangers.reopened.load() - reopened0);
    // About a tenth of a core here, also beside 32 busy loops; closing them as fast as
    // they came back took most of one.
    EXPECT_LT(cpu, 0.5);
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}

// One employee's sixteen connections ask for the definition document again and again and
// never read: what the system's sockets hold for them is charged to him as what waits in
// the server is, so he holds no more than his share (a quarter of the 96 MB, 24 MB) there
// either, and a further request of his beyond the first small piece is refused for his
// share, while another user's save is served.
TEST(QxServerMemory, WhatOneUsersSocketsHoldIsHisAndRefusedPastHisShare) {
    Running env(Settings{{"AckWait", "600000"}});
    const uint16_t port = env.server->Port();
    NeverReaders clients(port, 16, "10001", "123");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(clients.PushUntilNotRead()) << "the server stopped reading them";
    const size_t share = kTotalBufferMB / 4 * (1u << 20);
    // Beyond his share at most, on each connection, the answer to the last request read and
    // what then arrives in its small receive buffer (128 KB in the system's bookkeeping).
    EXPECT_LE(ServerSocketBytes(port), share + clients.raw.size() * (256u << 10));
    const std::string refused = LargeRequestOf(port, 1u << 20, "10001", "123");
    EXPECT_NE(refused.find("EShortOfMemory: 该用户的内存份额"), std::string::npos) << refused << "\n" << env.root.Log();
    EXPECT_EQ(LargeRequestOf(port, 1u << 20, "10002", "123"), "") << env.root.Log();
}
