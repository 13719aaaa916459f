// The real qxServer under attack, beside a good client that keeps calling: a flood
// of wrong passwords from 48 clients; then three clients that never read, compressed
// bombs and 1000 half-sent frames; eight compressed bombs at once; 100 slow clients
// of the assist HTTP endpoint beside one that reads the account-set list; two users'
// 16 large requests at once, and one user's 8 large requests that stall after their
// burst, each beside another user's requests; one user's 6,000 connections sending
// requests of 63 KB on time; one user's connections on time at the connection bound;
// connections without a login that never read their answers; a thousand of them that
// never read and come back the moment they are closed, beside logins along the real
// client's road (directly and through a link of 2 KB a second) and a slow reader of the
// definition document; four users' large requests held just over their pace. Prints the
// good client's round trips, the server's resident memory against its configured limits
// and its CPU beside the strangers, the list reader's time and what the other users got.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <optional>
#include <memory>
#include <thread>
#include <vector>

#include "qxBenchServer.h"
#include "qxClient.h"

using namespace qx;
using namespace qx::remoting;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAckWaitMs = 10000;

Message Call(const std::string& svc, const std::string& op) {
    Message m;
    m.library = "qxLibrary";
    m.interfaceName = svc;
    m.name = op;
    return m;
}

// The frame of a request for the definition document (id 1), as a client sends it before its login.
std::vector<uint8_t> DefinitionAsk() {
    Message def;
    def.interfaceName = "qxRemoting";
    def.name = "GetServiceDefinition";
    WriteParam(def, "LibraryName", std::string("qxLibrary"));
    return EncodeFrame(def, 1, false, kDefaultMaxPackage);
}

std::shared_ptr<ClientChannel> Channel(uint16_t port, std::chrono::milliseconds ackWait = 100000ms) {
    ClientOptions o;
    o.port = port;
    o.ackWait = ackWait;
    return std::make_shared<ClientChannel>(o);
}

bool Login(ClientChannel& c, const std::string& user, const std::string& password) {
    Message m = Call("LoginService", "ClientLogin");
    WriteParam(m, "AUserId", user);
    WriteParam(m, "APassword", password);
    WriteParam(m, "AConnectionName", std::string("演示账套"));
    WriteParam(m, "AErrorMessage", std::string());
    return ReadParam<bool>(c.Dispatch(std::move(m)), "Result");
}

// The good client: round trips of GetServerTime every 5 ms while `running`.
struct Prober {
    std::vector<double> ms;
    std::string error;
    void Run(ClientChannel& c, const std::atomic<bool>& running) {
        while (running) {
            auto t = Clock::now();
            try {
                c.Dispatch(Call("qxService", "GetServerTime"));
            } catch (const std::exception& e) {
                error = e.what();
                return;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            std::this_thread::sleep_for(5ms);
        }
    }
    void Print(const char* what) {
        if (ms.empty()) return void(std::printf("  %-52s no calls: %s\n", what, error.c_str()));
        std::sort(ms.begin(), ms.end());
        std::printf("  %-52s %5zu calls  p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms%s%s\n", what, ms.size(),
                    ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), error.empty() ? "" : "  failed: ",
                    error.c_str());
    }
};

// A raw connection logged in as a user, for requests sent and read by hand with deadlines.
struct RawSession {
    // Read and written synchronously only: one context for all (a context of its own
    // would take three more descriptors each, too many for thousands of sessions).
    static asio::io_context& Io() {
        static asio::io_context io;
        return io;
    }
    asio::ip::tcp::socket s{Io()};
    Guid id = Guid::New();
    // Connects (from the local address `from` when given) and logs in.
    bool Open(uint16_t port, const std::string& user, const std::string& password, const std::string& from = {}) {
        std::error_code ec;
        if (!from.empty()) {
            s.open(asio::ip::tcp::v4(), ec);
            s.bind({asio::ip::make_address(from), 0}, ec);
            if (ec) return false;
        }
        s.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
        if (ec) return Failed("connect: " + ec.message());
        Message m = Call("LoginService", "ClientLogin");
        m.clientId = id;
        WriteParam(m, "AUserId", user);
        WriteParam(m, "APassword", password);
        WriteParam(m, "AConnectionName", std::string("演示账套"));
        WriteParam(m, "AErrorMessage", std::string());
        const auto f = EncodeFrame(m, 1, false, kDefaultMaxPackage);
        if (!Send(f.data(), f.size(), Clock::now() + 10s)) return Failed("closed while sending");
        const auto a = Answer(Clock::now() + 10s);
        if (!a) return Failed("no answer within 10 s");
        if (a->kind != MessageKind::Response) return Failed(a->errorMessage);
        if (!ReadParam<bool>(*a, "Result")) return Failed(ReadParam<std::string>(*a, "AErrorMessage"));
        return true;
    }
    std::string why;  // why Open failed
    bool Failed(std::string what) {
        why = std::move(what);
        return false;
    }
    // A frame of `shared` (whose client id is left out) with this session's id.
    bool SendAs(const std::vector<uint8_t>& shared, size_t upTo, Clock::time_point until) {
        const size_t idAt = FrameHeader::kSize, rest = idAt + 16;
        return Send(shared.data(), idAt, until) && Send(id.bytes.data(), 16, until) &&
               Send(shared.data() + rest, std::min(upTo, shared.size()) - rest, until);
    }
    bool Send(const uint8_t* p, size_t n, Clock::time_point until) {
        const int fd = s.native_handle();
        while (n > 0) {
            const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (k > 0) {
                p += k;
                n -= static_cast<size_t>(k);
                continue;
            }
            if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (Clock::now() >= until) return false;
            pollfd pf{fd, POLLOUT, 0};
            ::poll(&pf, 1, 50);
        }
        return true;
    }
    std::optional<Message> Answer(Clock::time_point until) {
        const int fd = s.native_handle();
        auto readAll = [&](uint8_t* p, size_t n) {
            while (n > 0) {
                if (Clock::now() >= until) return false;
                pollfd pf{fd, POLLIN, 0};
                if (::poll(&pf, 1, 50) <= 0) continue;
                const ssize_t k = ::recv(fd, p, n, MSG_DONTWAIT);
                if (k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
                if (k > 0) p += k, n -= static_cast<size_t>(k);
            }
            return true;
        };
        for (;;) {
            uint8_t header[FrameHeader::kSize];
            if (!readAll(header, sizeof header)) return std::nullopt;
            const FrameHeader h = ReadHeader(header, kDefaultMaxPackage);
            std::vector<uint8_t> payload(h.length);
            if (!readAll(payload.data(), payload.size())) return std::nullopt;
            Message m = DecodePayload(h, payload, kDefaultMaxPackage);
            if (m.kind != MessageKind::Event) return m;
        }
    }
    bool ClosedByServer() {
        pollfd p{s.native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
};

// An uncompressed request of about `size` bytes that every logged-in user may make
// (the server's time with a parameter the operation does not have), its client id left
// for RawSession::SendAs.
std::vector<uint8_t> LargeRequest(size_t size) {
    Message m = Call("qxService", "GetServerTime");
    WriteParam(m, "APadding", Bytes(size, 0x5A));
    return EncodeFrame(m, 2, false, kDefaultMaxPackage);
}

// What another user's requests got while an attack ran: one every `every` until stopped.
struct Bystander {
    int served = 0, refused = 0, lost = 0;
    std::vector<double> ms;
    std::string error;
    void Run(uint16_t port, const std::string& user, size_t size, std::chrono::milliseconds every,
             const std::atomic<bool>& running, const std::string& password = "123") {
        RawSession r;
        if (!r.Open(port, user, password)) {
            error = "login failed: " + r.why;
            return;
        }
        const auto frame = LargeRequest(size);
        while (running) {
            const auto t = Clock::now();
            if (!r.SendAs(frame, frame.size(), t + 60s)) {
                ++lost;
                return;
            }
            const auto a = r.Answer(t + 60s);
            if (!a) {
                ++lost;
                return;
            }
            if (a->kind == MessageKind::Response) {
                ++served;
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            } else {
                ++refused;
                error = a->errorMessage;
            }
            std::this_thread::sleep_until(t + every);
        }
    }
    void Print(const char* what) {
        if (!error.empty() && served + refused + lost == 0)
            return void(std::printf("  %-52s %s\n", what, error.c_str()));
        std::sort(ms.begin(), ms.end());
        std::printf("  %-52s %d served, %d refused, %d unanswered; p50 %.0f ms, max %.0f ms%s%s\n", what, served, refused,
                    lost, ms.empty() ? 0.0 : ms[ms.size() / 2], ms.empty() ? 0.0 : ms.back(),
                    error.empty() ? "" : "; last refusal: ", error.c_str());
    }
};

// The frame of m compressed, its length prefix claiming `claim` bytes.
std::vector<uint8_t> CompressedFrame(const Message& m, uint32_t claim) {
    auto f = EncodeFrame(m, 1, true, kDefaultMaxPackage);
    for (int i = 0; i < 4; ++i) f[FrameHeader::kSize + i] = static_cast<uint8_t>(claim >> (8 * i));
    return f;
}

// One descriptor per connection: as many as the system allows.
void RaiseFileLimit() {
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
}

// The shipped limits: each attack below on a server of its own.
const std::string kShipped = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<qxServer></qxServer>\r\n";

bool WaitUp(bench::BenchServer& server) {
    for (int i = 0; i < 600; ++i) {
        try {
            if (Login(*Channel(server.Port()), "0", "")) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(100ms);
    }
    std::printf("qxServer did not start (log: %s)\n", server.Log().c_str());
    return false;
}

// Two users with eight sessions each send a 38 MB request at once (more than the total
// holds); another user saves 400 KB every half second meanwhile.
void SixteenLargeRequests() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    const long idle = server.RssKb();
    std::atomic<long> peak{idle};
    std::atomic<bool> running{true};
    std::thread watch([&] {
        while (running) {
            peak = std::max(peak.load(), server.RssKb());
            std::this_thread::sleep_for(20ms);
        }
    });
    Bystander other;
    std::thread bystander([&] { other.Run(server.Port(), "10004", 400u << 10, 500ms, running); });
    const auto frame = LargeRequest(38u << 20);
    std::vector<std::unique_ptr<RawSession>> sessions;
    for (int i = 0; i < 16; ++i) {
        sessions.push_back(std::make_unique<RawSession>());
        if (!sessions.back()->Open(server.Port(), i < 8 ? "10002" : "10003", "123")) {
            std::printf("  login of the attacking sessions failed (log: %s)\n", server.Log().c_str());
            sessions.pop_back();
        }
    }
    std::atomic<int> served{0}, refused{0}, lost{0};
    const auto t0 = Clock::now();
    std::vector<std::thread> senders;
    for (auto& s : sessions)
        senders.emplace_back([&, s = s.get()] {
            const auto until = Clock::now() + 90s;
            if (!s->SendAs(frame, frame.size(), until)) return void(++lost);
            const auto a = s->Answer(until);
            if (!a) ++lost;
            else if (a->kind == MessageKind::Response) ++served;
            else ++refused;
        });
    for (auto& t : senders) t.join();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(2s);
    running = false;
    bystander.join();
    watch.join();
    sessions.clear();
    std::this_thread::sleep_for(3s);
    std::printf("  %-52s %d served, %d short of memory, %d unanswered, within %.1f s;\n"
                "  %-52s %ld MB idle, %ld MB at most, %ld MB 3 s after they left\n",
                "16 requests of 38 MB at once (2 users x 8 sessions)", served.load(), refused.load(), lost.load(),
                took, "", idle / 1024, peak.load() / 1024, server.RssKb() / 1024);
    other.Print("another user's 400 KB requests meanwhile");
    std::printf("\n");
}

// One user's eight sessions each announce a 64 MB request, send 60 MB of it at once and
// then 1.5 KB a second; two other users send 20 MB every 2 s meanwhile.
void OneUsersStalledRequests() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    std::atomic<bool> running{true};
    Bystander a, b;
    const auto frame = LargeRequest((64u << 20) - 4096);
    std::vector<std::unique_ptr<RawSession>> sessions;
    for (int i = 0; i < 8; ++i) {
        sessions.push_back(std::make_unique<RawSession>());
        if (!sessions.back()->Open(server.Port(), "10002", "123")) sessions.pop_back();
    }
    const auto t0 = Clock::now();
    std::vector<std::thread> senders;
    std::atomic<int> refused{0}, closed{0}, held{0};
    std::atomic<double> lastClosed{0};
    for (auto& s : sessions)
        senders.emplace_back([&, s = s.get()] {
            const size_t burst = 60u << 20;
            if (!s->SendAs(frame, burst, Clock::now() + 60s)) return void(++closed);
            size_t at = burst;
            for (;;) {
                pollfd pf{s->s.native_handle(), POLLIN | POLLRDHUP, 0};
                if (::poll(&pf, 1, 1000) > 0) {
                    if (pf.revents & POLLIN) {
                        const auto answer = s->Answer(Clock::now() + 5s);
                        if (answer && answer->kind == MessageKind::Exception && at == burst) {
                            ++refused;  // at its header: its bytes are dropped, it holds nothing
                            return;
                        }
                    }
                    break;
                }
                if (Clock::now() - t0 > 300s) return void(++held);
                const size_t n = std::min<size_t>(1536, frame.size() - at);
                if (n == 0 || !s->Send(frame.data() + at, n, Clock::now() + 5s)) break;
                at += n;
            }
            ++closed;
            lastClosed = std::max(lastClosed.load(), std::chrono::duration<double>(Clock::now() - t0).count());
        });
    std::this_thread::sleep_for(2s);  // the bursts are in
    std::thread ta([&] { a.Run(server.Port(), "10003", 20u << 20, 2000ms, running); });
    std::thread tb([&] { b.Run(server.Port(), "10004", 20u << 20, 2000ms, running); });
    for (auto& t : senders) t.join();
    // The others go on for 20 s at least, also when the large requests are done sooner.
    std::this_thread::sleep_until(t0 + 22s);
    running = false;
    ta.join();
    tb.join();
    std::printf("  %-52s %d refused at once, %d held and closed by the server, the last %.0f s after the burst,"
                " %d still held after 5 minutes\n",
                "one user's 8 requests of 64 MB: 60 MB, then 1.5 KB/s", refused.load(), closed.load(),
                lastClosed.load(), held.load());
    a.Print("a second user's 20 MB requests meanwhile");
    b.Print("a third user's 20 MB requests meanwhile");
}

// What a pacer without a login sends before its request, and its receive buffer (a
// small one leaves what it is sent and does not read in the server).
struct PacerOpening {
    std::vector<uint8_t> first;
    int receiveBuffer = 0;
};

// Connections of one user (or none: without a login) from the addresses given, each
// announcing a request of `announce` bytes and sending `perSecond` of it every second; one
// the server closes comes back at once. On a thread of its own until destroyed.
class Pacers {
public:
    Pacers(uint16_t port, std::vector<std::string> from, std::string user, uint32_t announce, size_t perSecond,
           PacerOpening opening = {})
        : port_(port), from_(std::move(from)), user_(std::move(user)), announce_(announce), perSecond_(perSecond),
          opening_(std::move(opening)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~Pacers() {
        stop_ = true;
        thread_.join();
    }
    std::atomic<int> held{0};        // connections open at the last round
    std::atomic<long> reopened{0};   // connections the server closed, opened again

private:
    void Run() {
        std::vector<uint8_t> header(FrameHeader::kSize);
        WriteHeader({MessageKind::Request, 0, 2, announce_}, header.data());
        const std::vector<uint8_t> bytes(perSecond_, 0x5A);
        std::vector<std::unique_ptr<RawSession>> c(from_.size());
        auto open = [&](size_t i) {
            auto r = std::make_unique<RawSession>();
            const bool in = user_.empty() ? Connect(*r, from_[i]) : r->Open(port_, user_, "123", from_[i]);
            if (in && r->Send(opening_.first.data(), opening_.first.size(), Clock::now() + 1s) &&
                r->Send(header.data(), header.size(), Clock::now() + 1s))
                c[i] = std::move(r);
        };
        {  // the first time many at once, as many clients would
            std::vector<std::thread> openers;
            for (size_t t = 0; t < 16; ++t)
                openers.emplace_back([&, t] {
                    for (size_t i = t; i < c.size() && !stop_; i += 16) open(i);
                });
            for (auto& t : openers) t.join();
        }
        while (!stop_) {
            const auto round = Clock::now();
            int n = 0;
            for (size_t i = 0; i < c.size() && !stop_; ++i) {
                if (c[i] && c[i]->ClosedByServer()) {
                    c[i].reset();
                    ++reopened;
                }
                if (!c[i]) open(i);
                if (!c[i]) continue;
                ::send(c[i]->s.native_handle(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ++n;
            }
            held = n;
            std::this_thread::sleep_until(round + 1s);
        }
    }
    bool Connect(RawSession& r, const std::string& from) {
        std::error_code ec;
        r.s.open(asio::ip::tcp::v4(), ec);
        if (opening_.receiveBuffer > 0) r.s.set_option(asio::socket_base::receive_buffer_size(opening_.receiveBuffer), ec);
        r.s.bind({asio::ip::make_address(from), 0}, ec);
        r.s.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
        return !ec;
    }
    uint16_t port_;
    std::vector<std::string> from_;
    std::string user_;
    uint32_t announce_;
    size_t perSecond_;
    PacerOpening opening_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// `perAddress` addresses 127.0.<net>.1, .2 ... for `n` connections.
std::vector<std::string> Addresses(int net, int n, int perAddress) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("127.0." + std::to_string(net + i / perAddress / 250) + "." + std::to_string(1 + i / perAddress % 250));
    return out;
}

// The server's resident memory at most while an attack runs.
struct Peak {
    std::atomic<long> most{0};
    std::atomic<bool> running{true};
    std::thread t;
    explicit Peak(bench::BenchServer& server) : most(server.RssKb()) {
        t = std::thread([this, &server] {
            while (running) {
                most = std::max(most.load(), server.RssKb());
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    long Stop() {
        running = false;
        if (t.joinable()) t.join();
        return most.load() / 1024;
    }
    ~Peak() { Stop(); }
};

// One user's 6,000 connections (60 from each of 100 addresses) each send a request of
// 63 KB, just under a large one, at 1.2 KB a second; another user saves 20 MB every 2 s.
void ManySmallRequestsOfOneUser() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    const long idle = server.RssKb() / 1024;
    Peak peak(server);
    Pacers pacers(server.Port(), Addresses(20, 6000, 60), "10002", 63u << 10, 1200);
    const auto t0 = Clock::now();
    while (pacers.held.load() < 5900 && Clock::now() - t0 < 180s) std::this_thread::sleep_for(200ms);
    const double opened = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(3s);
    std::atomic<bool> running{true};
    Bystander save;
    std::thread t([&] { save.Run(server.Port(), "10003", 20u << 20, 2000ms, running); });
    std::this_thread::sleep_for(20s);
    running = false;
    t.join();
    std::printf("  %-52s %d connections sending in %.0f s; %ld MB idle, %ld MB at most\n",
                "one user's 6,000 connections, 63 KB each at 1.2 KB/s", pacers.held.load(), opened, idle,
                peak.Stop());
    save.Print("another user's 20 MB saves meanwhile");
}

// One user fills the connection bound of an open-file limit of 256 (168 connections)
// with requests of 60 KB on time; another user logs in twenty times meanwhile.
void OneUserAtTheBound() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    // The server takes what the system allows at its start; it follows a lower limit.
    rlimit low{256, 256};
    ::prlimit(server.Pid(), RLIMIT_NOFILE, &low, nullptr);
    std::this_thread::sleep_for(2s);
    Pacers pacers(server.Port(), Addresses(40, 180, 45), "10002", 60u << 10, 1200);
    const auto t0 = Clock::now();
    while (pacers.held.load() < 150 && Clock::now() - t0 < 60s) std::this_thread::sleep_for(200ms);
    std::this_thread::sleep_for(3s);
    int served = 0, refused = 0;
    std::vector<double> ms;
    std::string error;
    for (int i = 0; i < 20; ++i) {
        const auto t = Clock::now();
        try {
            if (Login(*Channel(server.Port(), 10000ms), "10003", "123")) {
                ++served;
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            } else {
                ++refused;
            }
        } catch (const std::exception& e) {
            ++refused;
            error = e.what();
        }
        std::this_thread::sleep_for(250ms);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-52s %d connections held, %ld closed and opened again\n",
                "one user's connections on time at the bound (168)", pacers.held.load(), pacers.reopened.load());
    std::printf("  %-52s %d of 20 logged in; p50 %.0f ms, max %.0f ms%s%s\n", "another user's logins meanwhile",
                served, ms.empty() ? 0.0 : ms[ms.size() / 2], ms.empty() ? 0.0 : ms.back(),
                error.empty() ? "" : "; last failure: ", error.c_str());
}

// Eight connections of one address that never log in ask for the definition document
// again and again and never read; the administrator sends 400 KB every half second.
void NeverReadingWithoutALogin() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    const long idle = server.RssKb() / 1024;
    Peak peak(server);
    const auto ask = DefinitionAsk();
    std::vector<uint8_t> many;
    for (int i = 0; i < 4000; ++i) many.insert(many.end(), ask.begin(), ask.end());
    std::atomic<bool> running{true};
    std::vector<std::thread> greedy;
    for (int i = 0; i < 8; ++i)
        greedy.emplace_back([&] {
            RawSession r;
            std::error_code ec;
            r.s.connect({asio::ip::make_address("127.0.0.1"), server.Port()}, ec);
            size_t at = 0;
            while (running && !ec) {
                const size_t n = many.size() - at % many.size();
                const ssize_t k = ::send(r.s.native_handle(), many.data() + at % many.size(), n, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (k > 0) at += static_cast<size_t>(k);
                else if (errno == EAGAIN || errno == EWOULDBLOCK) std::this_thread::sleep_for(20ms);
                else break;
            }
        });
    std::this_thread::sleep_for(3s);
    Bystander admin;
    std::thread t([&] { admin.Run(server.Port(), "10004", 400u << 10, 500ms, running); });
    std::this_thread::sleep_for(30s);
    running = false;
    t.join();
    for (auto& g : greedy) g.join();
    std::printf("  %-52s %ld MB idle, %ld MB at most\n", "8 connections without a login that never read", idle,
                peak.Stop());
    admin.Print("a logged-in user's 400 KB requests meanwhile");
}

// A client's login road as the real client takes it: the definition document, the login
// window's user list and the server's versions, the login, the menu; its time in ms, or
// nullopt with why.
std::optional<double> LoginRoad(uint16_t port, std::string& why, std::chrono::milliseconds ackWait = 10000ms) {
    const auto t = Clock::now();
    try {
        auto c = Channel(port, ackWait);
        if (FetchServiceDefinition(*c, "qxLibrary").empty()) return why = "no definition", std::nullopt;
        for (const char* op : {"GetUserInfosAsXML", "GetServerVersionInfo"}) {
            Message m = Call("qxService", op);
            WriteParam(m, "AProfileName", std::string("演示账套"));
            c->Dispatch(std::move(m));
        }
        if (!Login(*c, "0", "")) return why = "login refused", std::nullopt;
        Message menu = Call("qxService", "GetMenuData");
        WriteParam(menu, "AProductCode", std::string());
        WriteParam(menu, "AVersion", std::string());
        c->Dispatch(std::move(menu));
    } catch (const std::exception& e) {
        return why = e.what(), std::nullopt;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Logins one after another along the real client's road: how many got through, their
// median and slowest time.
struct Logins {
    int served = 0;
    std::vector<double> ms;
    std::string why;
    void Run(uint16_t port, int n, std::chrono::milliseconds ackWait = 10000ms) {
        for (int i = 0; i < n; ++i)
            if (auto t = LoginRoad(port, why, ackWait)) ++served, ms.push_back(*t);
        std::sort(ms.begin(), ms.end());
    }
    double P50() const { return ms.empty() ? 0.0 : ms[ms.size() / 2]; }
    double Max() const { return ms.empty() ? 0.0 : ms.back(); }
};

// Seconds of CPU the process has used (user and system).
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A connection to 127.0.0.1:port from `from` with a small receive buffer (what it is
// sent and does not read stays in the server); -1 when it could not be made.
int SmallConnection(uint16_t port, const std::string& from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int small = 2048;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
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

// Connections without a login from the addresses given: each asks for the definition
// document and reads nothing; unless `onlyAsk`, it then at once announces a request of
// 16 KB and sends 1.2 KB of it a second. One the server closes comes back the moment it
// sees it closed. On a thread of its own until destroyed.
class ReturningStrangers {
public:
    ReturningStrangers(uint16_t port, std::vector<std::string> from, bool onlyAsk = false)
        : port_(port), onlyAsk_(onlyAsk) {
        for (auto& f : from) all_.push_back({std::move(f), -1});
        opening_ = DefinitionAsk();
        if (!onlyAsk_) {
            std::vector<uint8_t> header(FrameHeader::kSize);
            WriteHeader({MessageKind::Request, 0, 2, 16u << 10}, header.data());
            opening_.insert(opening_.end(), header.begin(), header.end());
            opening_.insert(opening_.end(), kPerSecond, 0x5A);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~ReturningStrangers() {
        stop_ = true;
        thread_.join();
        for (One& o : all_)
            if (o.fd >= 0) ::close(o.fd);
    }
    std::atomic<int> open{0};
    std::atomic<long> reopened{0};

private:
    static constexpr size_t kPerSecond = 1200;
    struct One {
        std::string from;
        int fd;
    };
    void Open(One& o) {
        o.fd = SmallConnection(port_, o.from);
        if (o.fd >= 0) ::send(o.fd, opening_.data(), opening_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    void Run() {
        for (One& o : all_)
            if (!stop_) Open(o);
        const std::vector<uint8_t> bytes(kPerSecond, 0x5A);
        std::vector<pollfd> p(all_.size());
        auto next = Clock::now() + 1s;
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
            if (Clock::now() >= next) {
                for (One& o : all_)
                    if (o.fd >= 0 && !onlyAsk_) ::send(o.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                next += 1s;
            }
        }
    }
    uint16_t port_;
    bool onlyAsk_;
    std::vector<One> all_;
    std::vector<uint8_t> opening_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A proxy on 127.0.0.1 passing `perSecond` bytes a second each way between each client
// and the server, which it reaches from `from` with a small receive buffer: the server sees
// a client that takes its answers at that pace. On a thread of its own until destroyed.
class Trickle {
public:
    Trickle(uint16_t server, std::string from, size_t perSecond)
        : server_(server), from_(std::move(from)), quota_(std::max<size_t>(1, perSecond * 50 / 1000)) {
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
    struct Pair {
        int client, server;
        std::vector<uint8_t> up, down;
    };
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
                const int s = SmallConnection(server_, from_);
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
            std::this_thread::sleep_for(50ms);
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

// Asks for the definition document from `from` and reads it 1 KB every 1.3 s: its time
// in seconds, or nullopt with why.
std::optional<double> SlowDefinitionReader(uint16_t port, const std::string& from, std::string& why) {
    const auto t0 = Clock::now();
    const int fd = SmallConnection(port, from);
    if (fd < 0) return why = "no connection", std::nullopt;
    const auto ask = DefinitionAsk();
    ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    std::vector<uint8_t> got;
    size_t want = FrameHeader::kSize;
    while (got.size() < want && Clock::now() - t0 < 120s) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0) continue;
        uint8_t piece[1024];
        const ssize_t k = ::recv(fd, piece, std::min(sizeof piece, want - got.size()), 0);
        if (k <= 0) {
            ::close(fd);
            why = "closed after " + std::to_string(got.size()) + " of " + std::to_string(want) + " bytes";
            return std::nullopt;
        }
        got.insert(got.end(), piece, piece + k);
        if (want == FrameHeader::kSize && got.size() == want) want += ReadHeader(got.data(), kDefaultMaxPackage).length;
        std::this_thread::sleep_for(1300ms);
    }
    ::close(fd);
    if (got.size() < want) return why = "no answer in 120 s", std::nullopt;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The reconnecting stranger flood: 1,000 connections without a login from 200 addresses
// (5 each) ask for the definition document and never read it (their small receive
// buffers leave it in the server), then send requests of 16 KB at 1.2 KB a second (or,
// `onlyAsk`, nothing more), and come back the moment they are closed: far more than the
// 32 MB part of the budget such connections share. Beside them clients take the real
// client's road directly and through a proxy that passes 2 KB a second, and another reads
// the definition document 1 KB every 1.3 s; the same on the quiet server before (the
// baseline). The server's CPU over each, from /proc.
void StrangerFlood(bool onlyAsk) {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    Trickle trickle(server.Port(), "127.0.69.1", 2048);
    Logins quiet, quietTrickle;
    double cpu = CpuSeconds(server.Pid());
    auto t = Clock::now();
    quiet.Run(server.Port(), 20);
    quietTrickle.Run(trickle.Port(), 1, 100000ms);
    const double quietCpu = (CpuSeconds(server.Pid()) - cpu) / std::chrono::duration<double>(Clock::now() - t).count();

    const long idle = server.RssKb() / 1024;
    Peak peak(server);
    ReturningStrangers strangers(server.Port(), Addresses(70, 1000, 5), onlyAsk);
    const auto t0 = Clock::now();
    while ((strangers.open.load() < 1000 || strangers.reopened.load() < 1000) && Clock::now() - t0 < 60s)
        std::this_thread::sleep_for(200ms);
    std::this_thread::sleep_for(3s);
    cpu = CpuSeconds(server.Pid());
    t = Clock::now();
    const long reopened = strangers.reopened.load();
    std::string readerWhy;
    std::optional<double> reader;
    std::thread slow([&] { reader = SlowDefinitionReader(server.Port(), "127.0.68.1", readerWhy); });
    Logins flood, floodTrickle;
    floodTrickle.Run(trickle.Port(), 3, 100000ms);
    flood.Run(server.Port(), 20);
    slow.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t).count();
    const double floodCpu = (CpuSeconds(server.Pid()) - cpu) / seconds;
    const double closedPerSecond = static_cast<double>(strangers.reopened.load() - reopened) / seconds;
    std::printf("  %s\n", onlyAsk ? "strangers that only ask for the definition document and never read it"
                                  : "strangers that never read the definition document and send 16 KB requests at 1.2 KB/s");
    std::printf("  %-52s %d of 20 logged in; p50 %6.1f ms, max %6.1f ms\n", "logins on the quiet server (baseline)",
                quiet.served, quiet.P50(), quiet.Max());
    std::printf("  %-52s %d of 1 logged in; %6.1f s\n", "a login through 2 KB/s on the quiet server", quietTrickle.served,
                quietTrickle.Max() / 1000);
    std::printf("  %-52s %.3f of a core\n", "the quiet server's CPU meanwhile", quietCpu);
    std::printf("  %-52s %d of 20 logged in; p50 %6.1f ms, max %6.1f ms (%.1fx the baseline's max)%s%s\n",
                "logins beside 1,000 returning strangers", flood.served, flood.P50(), flood.Max(),
                quiet.Max() > 0 ? flood.Max() / quiet.Max() : 0.0, flood.why.empty() ? "" : "; last failure: ",
                flood.why.c_str());
    std::printf("  %-52s %d of 3 logged in; p50 %6.1f s, max %6.1f s%s%s\n", "logins through 2 KB/s beside them",
                floodTrickle.served, floodTrickle.P50() / 1000, floodTrickle.Max() / 1000,
                floodTrickle.why.empty() ? "" : "; last failure: ", floodTrickle.why.c_str());
    if (reader) std::printf("  %-52s read whole in %.1f s\n", "a reader of the definition at 1 KB per 1.3 s", *reader);
    else std::printf("  %-52s FAILED: %s\n", "a reader of the definition at 1 KB per 1.3 s", readerWhy.c_str());
    std::printf("  %-52s %.3f of a core over %.0f s; %.0f strangers closed and back a second; %d open at the end\n",
                "the server's CPU beside them", floodCpu, seconds, closedPerSecond, strangers.open.load());
    std::printf("  %-52s %ld MB idle, %ld MB at most\n", "the server's resident memory", idle, peak.Stop());
}

void StrangerFlood() {
    StrangerFlood(false);
    std::printf("\n");
    StrangerFlood(true);
}

// Four users each send two 64 MB requests (their shares: the whole budget) and keep
// them arriving at 120 KB a second, just over their pace; a fifth user saves 20 MB every
// 2 s meanwhile.
void FourUsersHoldingTheirShares() {
    bench::BenchServer server(kShipped);
    if (!WaitUp(server)) return;
    std::vector<std::unique_ptr<Pacers>> four;
    for (const char* user : {"10001", "10002", "10003", "10004"})
        four.push_back(std::make_unique<Pacers>(server.Port(), std::vector<std::string>(2, "127.0.60.1"), user,
                                                (64u << 20) - 4096, 120u << 10));
    std::this_thread::sleep_for(4s);
    std::atomic<bool> running{true};
    Bystander save;
    std::thread t([&] { save.Run(server.Port(), "0", 20u << 20, 2000ms, running, ""); });
    std::this_thread::sleep_for(20s);
    running = false;
    t.join();
    int held = 0;
    for (auto& p : four) held += p->held.load();
    std::printf("  %-52s %d of 8 connections kept\n", "4 users x 2 requests of 64 MB at 120 KB/s", held);
    save.Print("a fifth user's 20 MB saves meanwhile");
}

}  // namespace

int RunSharedLimits();

int RunUnderAttack() {
    RaiseFileLimit();
    // The shipped limits, with a shorter acknowledgement wait so the run ends sooner and
    // room for the thousand connections of this one address.
    bench::BenchServer server("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<qxServer><AckWait>" +
                              std::to_string(kAckWaitMs) +
                              "</AckWait><MaxConnectionsPerAddress>2000</MaxConnectionsPerAddress></qxServer>\r\n");
    auto good = Channel(server.Port());
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
        try {
            up = Login(*good, "0", "");
        } catch (const std::exception&) {
            std::this_thread::sleep_for(100ms);
        }
    }
    if (!up) {
        std::printf("qxServer did not start (log: %s)\n", server.Log().c_str());
        return 1;
    }
    std::printf("qxServer under attack (the real program; limits as shipped: ConnectionBufferMB 64, TotalBufferMB 512,\n"
                "MaxRequestPackage 64 MB; AckWait %d ms)\n\n", kAckWaitMs);

    // 1. Quiet, then a flood of wrong passwords.
    {
        std::atomic<bool> running{true};
        Prober quiet;
        std::thread t([&] { quiet.Run(*good, running); });
        std::this_thread::sleep_for(3s);
        running = false;
        t.join();
        quiet.Print("good client, quiet server");
    }
    {
        std::atomic<bool> running{true}, flooding{true};
        std::atomic<long> tries{0};
        std::vector<std::thread> flood;
        for (int i = 0; i < 48; ++i)
            flood.emplace_back([&] {
                auto c = Channel(server.Port(), 3000ms);
                while (flooding) {
                    try {
                        Login(*c, "10001", "wrong");
                    } catch (const std::exception&) {
                    }
                    ++tries;
                }
            });
        Prober p;
        std::this_thread::sleep_for(1s);
        std::thread t([&] { p.Run(*good, running); });
        std::this_thread::sleep_for(15s);
        running = false;
        t.join();
        flooding = false;
        for (auto& f : flood) f.join();
        p.Print("good client, 48 clients retrying a wrong password");
        bool alive = false;
        try {
            Message menu = Call("qxService", "GetMenuData");  // needs the session
            WriteParam(menu, "AProductCode", std::string());
            WriteParam(menu, "AVersion", std::string());
            good->Dispatch(std::move(menu));
            alive = true;
        } catch (const std::exception&) {
        }
        std::printf("  %-52s %s (target: p99 < 100 ms, session alive)\n\n", "good client's session after the flood",
                    alive ? "alive" : "LOST");
    }

    // 2. Clients that never read, bombs and half-sent frames.
    std::this_thread::sleep_for(2s);
    const long before = server.RssKb();
    std::atomic<long> most{before};
    std::atomic<bool> running{true};
    Prober p;
    std::thread probe([&] { p.Run(*good, running); });
    std::thread sample([&] {
        while (running) {
            most = std::max(most.load(), server.RssKb());
            std::this_thread::sleep_for(20ms);
        }
    });
    asio::io_context io;
    auto ask = DefinitionAsk();
    std::vector<uint8_t> many;
    for (int i = 0; i < 4000; ++i) many.insert(many.end(), ask.begin(), ask.end());
    std::vector<std::unique_ptr<asio::ip::tcp::socket>> socks;
    auto open = [&] {
        socks.push_back(std::make_unique<asio::ip::tcp::socket>(io));
        socks.back()->connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        return socks.back().get();
    };
    const auto t0 = Clock::now();
    for (int i = 0; i < 3; ++i) {
        auto* s = open();
        s->non_blocking(true);
        std::thread([s, &many] {
            size_t at = 0;
            auto until = Clock::now() + 5s;
            while (Clock::now() < until) {
                std::error_code ec;
                at += s->write_some(asio::buffer(many.data() + at % many.size(), many.size() - at % many.size()), ec);
                if (ec) std::this_thread::sleep_for(5ms);
            }
        }).detach();
    }
    Message bomb = Call("qxService", "GetUserInfosAsXML");
    WriteParam(bomb, "AProfileName", std::string((60u << 20), 'a'));
    // Each frame is made before its connection: compressing 60 MB may take longer than a
    // silent connection without a login is kept.
    for (uint32_t claim : {300u << 20, static_cast<uint32_t>(EncodeBody(bomb).size())}) {
        const auto frame = CompressedFrame(bomb, claim);
        asio::write(*open(), asio::buffer(frame));
    }
    auto half = ask;
    half.resize(9);
    for (int i = 0; i < 1000; ++i) asio::write(*open(), asio::buffer(half));
    // Every one of them should be closed by the server after the acknowledgement wait.
    int closed = 0;
    auto until = t0 + std::chrono::milliseconds(kAckWaitMs) + 60s;
    for (auto& s : socks) {
        for (;;) {  // closed when the peer's end or reset shows, without reading
            pollfd pf{s->native_handle(), POLLRDHUP, 0};
            if (::poll(&pf, 1, 100) > 0 && (pf.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                ++closed;
                break;
            }
            if (Clock::now() > until) break;
        }
    }
    const double allClosed = std::chrono::duration<double>(Clock::now() - t0).count();
    running = false;
    probe.join();
    sample.join();
    p.Print("good client during the attack");
    std::printf("  %-52s %d of %zu, all within %.1f s\n", "attacking connections closed by the server", closed,
                socks.size(), allClosed);
    std::printf("  %-52s %ld MB before, %ld MB at most (+%ld MB; limit on top: %d MB)\n\n", "server resident memory",
                before / 1024, most.load() / 1024, (most.load() - before) / 1024, 512);
    socks.clear();

    // 3. Eight compressed bombs at once, each within the request limit.
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAckWaitMs) + 2s);
        const long idle = server.RssKb();
        std::atomic<long> peak{idle};
        std::atomic<bool> sampling{true};
        std::thread watch([&] {
            while (sampling) {
                peak = std::max(peak.load(), server.RssKb());
                std::this_thread::sleep_for(10ms);
            }
        });
        const auto frame = CompressedFrame(bomb, static_cast<uint32_t>(EncodeBody(bomb).size()));
        std::vector<std::thread> bombers;
        std::atomic<int> answered{0};
        for (int i = 0; i < 8; ++i)
            bombers.emplace_back([&] {
                asio::io_context own;
                asio::ip::tcp::socket s(own);
                std::error_code ec;
                s.connect({asio::ip::make_address("127.0.0.1"), server.Port()}, ec);
                asio::write(s, asio::buffer(frame), ec);
                uint8_t hdr[FrameHeader::kSize];
                asio::read(s, asio::buffer(hdr), ec);
                if (!ec) ++answered;
            });
        for (auto& b : bombers) b.join();
        sampling = false;
        watch.join();
        std::printf("  %-52s %d answered; %ld MB idle, %ld MB at most (+%ld MB; limit on top: %d MB)\n\n",
                    "eight compressed bombs at once", answered.load(), idle / 1024, peak.load() / 1024,
                    (peak.load() - idle) / 1024, 512);
    }

    // 4. 100 slow clients of the assist endpoint, each sending a header byte now and then.
    {
        std::vector<std::unique_ptr<asio::ip::tcp::socket>> slow;
        for (int i = 0; i < 100; ++i) {
            slow.push_back(std::make_unique<asio::ip::tcp::socket>(io));
            std::error_code ec;
            slow.back()->connect({asio::ip::make_address("127.0.0.1"), server.AssistPort()}, ec);
            asio::write(*slow.back(), asio::buffer(std::string("GET /RODL/GetProfileNames HTTP/1.1\r\n")), ec);
        }
        std::vector<double> ms;
        for (int i = 0; i < 20; ++i) {
            for (auto& s : slow) {
                std::error_code ec;
                asio::write(*s, asio::buffer(std::string("X")), ec);
            }
            const auto t = Clock::now();
            asio::ip::tcp::socket s(io);
            std::error_code ec;
            s.connect({asio::ip::make_address("127.0.0.1"), server.AssistPort()}, ec);
            asio::write(s, asio::buffer(std::string("GET /RODL/GetProfileNames HTTP/1.1\r\nHost: x\r\n\r\n")), ec);
            std::string reply;
            char buf[4096];
            for (size_t n; (n = s.read_some(asio::buffer(buf), ec)) > 0 && !ec;) reply.append(buf, n);
            if (reply.rfind("HTTP/1.1 200", 0) == 0) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
            std::this_thread::sleep_for(250ms);
        }
        std::sort(ms.begin(), ms.end());
        std::printf("  %-52s %zu of 20 answered; median %.1f ms, slowest %.1f ms (target < 100 ms)\n\n",
                    "account-set list beside 100 slow assist clients", ms.size(), ms.empty() ? 0.0 : ms[ms.size() / 2],
                    ms.empty() ? 0.0 : ms.back());
    }

    // 5 and on, each on a server of its own (the users of the password flood above would
    // wait their turn to log in there).
    SixteenLargeRequests();
    OneUsersStalledRequests();
    std::printf("\n");
    RunSharedLimits();
    return 0;
}

// The shapes of what one user, or the connections without a login, may hold.
int RunSharedLimits() {
    RaiseFileLimit();
    ManySmallRequestsOfOneUser();
    std::printf("\n");
    OneUserAtTheBound();
    std::printf("\n");
    NeverReadingWithoutALogin();
    std::printf("\n");
    StrangerFlood();
    std::printf("\n");
    FourUsersHoldingTheirShares();
    return 0;
}

int RunStrangerFlood() {
    RaiseFileLimit();
    std::printf("qxServer with the shipped limits (TotalBufferMB 512: 32 MB for the connections without a login)\n\n");
    StrangerFlood();
    return 0;
}

int RunLargeRequests() {
    RaiseFileLimit();
    std::printf("qxServer with the shipped limits (TotalBufferMB 512, MaxRequestPackage 64 MB)\n\n");
    SixteenLargeRequests();
    OneUsersStalledRequests();
    return 0;
}
