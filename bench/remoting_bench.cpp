// Remoting over loopback beside a bare asio TCP echo of the same payload:
// small-call rate and p50/p99 round trip, and MB/s for a 10 MB binary with
// compression on and off (and 10 MB of text, which is sent deflated); then (remoting_attack.cpp) the real qxServer under
// attack. Prints figures and target ratios; asserts nothing.
//
// Worker threads: with several threads in one asio loop, every network event made
// the thread that took it from epoll wake another to wait in epoll in its place, a
// hand-over between threads on each call's path. The server keeps one thread in the
// loop and brings the others in only while a call runs long or all are busy.
#include <algorithm>
#include <asio.hpp>
#include <malloc.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "qxClient.h"
#include "qxServer.h"

using namespace qx;
using namespace qx::remoting;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

namespace {

class EchoService : public Service {};

std::shared_ptr<const Invoker> Invokers() {
    auto inv = std::make_shared<Invoker>();
    inv->Add("Add", [](Service&, const Message& req, Message& resp) {
        WriteParam(resp, "Result", ReadParam<int32_t>(req, "A") + ReadParam<int32_t>(req, "B"));
    });
    // As the generated invokers do: the binary is taken out of the request, not copied.
    inv->Add("Echo", [](Service&, Message& req, Message& resp) {
        WriteParam(resp, "Result", TakeParam<Bytes>(req, "Data"));
    });
    // Requests over 16 KB need a logged-in session.
    inv->Add("Login", [](Service& s, const Message&, Message&) { s.Context().CreateSession(); });
    return inv;
}

// Bare echo: 4-byte length, then the bytes; the server sends them back the same way.
class EchoServer {
public:
    EchoServer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] {
            for (;;) {
                tcp::socket s(io_);
                std::error_code ec;
                acceptor_.accept(s, ec);
                if (ec || stop_) return;
                s.set_option(tcp::no_delay(true));
                std::thread([s = std::move(s)]() mutable {
                    std::vector<uint8_t> buf;
                    for (;;) {
                        uint32_t n;
                        std::error_code e;
                        asio::read(s, asio::buffer(&n, 4), e);
                        if (e) return;
                        buf.resize(n);
                        asio::read(s, asio::buffer(buf), e);
                        if (e) return;
                        std::array<asio::const_buffer, 2> out{asio::buffer(&n, 4), asio::buffer(buf)};
                        asio::write(s, out, e);
                        if (e) return;
                    }
                }).detach();
            }
        });
    }
    ~EchoServer() {
        stop_ = true;
        tcp::socket s(io_);
        std::error_code ec;
        s.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    bool stop_ = false;
};

struct EchoClient {
    asio::io_context io;
    tcp::socket s{io};
    std::vector<uint8_t> back;
    explicit EchoClient(uint16_t port) {
        s.connect({asio::ip::make_address("127.0.0.1"), port});
        s.set_option(tcp::no_delay(true));
    }
    void RoundTrip(const std::vector<uint8_t>& data) {
        uint32_t n = static_cast<uint32_t>(data.size());
        std::array<asio::const_buffer, 2> out{asio::buffer(&n, 4), asio::buffer(data)};
        asio::write(s, out);
        asio::read(s, asio::buffer(&n, 4));
        back.resize(n);
        asio::read(s, asio::buffer(back));
    }
};

struct Stats {
    double perSec, p50us, p99us;
};

Stats Summarise(std::vector<double> us, double total) {
    std::sort(us.begin(), us.end());
    return {us.size() / total, us[us.size() / 2], us[us.size() * 99 / 100]};
}

template <class F> Stats Measure(int n, F&& f) {
    std::vector<double> us;
    us.reserve(n);
    for (int i = 0; i < n / 10; ++i) f();  // warm-up
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        auto a = Clock::now();
        f();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
    }
    return Summarise(std::move(us), std::chrono::duration<double>(Clock::now() - t0).count());
}

// Two round trips measured in alternating blocks, so that a machine busy with other
// work weighs on both alike and their ratio stays meaningful.
template <class F, class G> std::pair<Stats, Stats> MeasurePair(int n, F&& f, G&& g) {
    constexpr int kBlock = 250;
    std::vector<double> a, b;
    double ta = 0, tb = 0;
    for (int i = 0; i < n / 10; ++i) f(), g();  // warm-up
    auto block = [](auto& fn, std::vector<double>& us, double& total) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBlock; ++i) {
            auto s = Clock::now();
            fn();
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - s).count());
        }
        total += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (int done = 0; done < n; done += kBlock) {
        block(f, a, ta);
        block(g, b, tb);
    }
    return {Summarise(std::move(a), ta), Summarise(std::move(b), tb)};
}

// Steady state: the first round trips warm the allocator of every worker thread.
double MBps(int reps, size_t bytes, const std::function<void()>& f) {
    for (int i = 0; i < reps; ++i) f();
    auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) f();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return reps * static_cast<double>(bytes) / (1024.0 * 1024.0) / s;
}

// Two 10 MB round trips alternating, one of each per step: MB/s of each.
std::pair<double, double> MBpsPair(int reps, size_t bytes, const std::function<void()>& f,
                                   const std::function<void()>& g) {
    for (int i = 0; i < reps; ++i) f(), g();
    double sf = 0, sg = 0;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        f();
        auto t1 = Clock::now();
        g();
        sf += std::chrono::duration<double>(t1 - t0).count();
        sg += std::chrono::duration<double>(Clock::now() - t1).count();
    }
    double mb = reps * static_cast<double>(bytes) / (1024.0 * 1024.0);
    return {mb / sf, mb / sg};
}

}  // namespace

#ifdef QX_ATTACK_SECTION
int RunUnderAttack();
int RunLargeRequests();
int RunSharedLimits();
int RunStrangerFlood();
#endif

// Argument: a worker-thread count to bench only that one (for profiling), "calls"
// for the calls alone, "attack" for the real server under attack alone, "large" for
// its two attacks of large requests alone, "shares" for the attacks on what one user or
// the connections without a login may hold, "strangers" for the stranger flood alone.
int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
#ifdef QX_ATTACK_SECTION
    if (only == "attack") return RunUnderAttack();
    if (only == "large") return RunLargeRequests();
    if (only == "shares") return RunSharedLimits();
    if (only == "strangers") return RunStrangerFlood();
#endif
    // Large buffers come from the heap and stay there: fresh pages per 10 MB message
    // cost more than the copies (the server program should set the same).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    EchoServer echo;
    EchoClient ec(echo.Port());
    std::printf("remoting over loopback vs bare asio TCP echo (same run)\n\n");

    // The small call carries about what the echo carries.
    const std::vector<uint8_t> small96(96, 1);
    Stats echoSmall = Measure(5000, [&] { ec.RoundTrip(small96); });
    std::printf("%-40s %10.0f calls/s  p50 %7.1f us  p99 %7.1f us\n", "bare echo, 96 bytes", echoSmall.perSec,
                echoSmall.p50us, echoSmall.p99us);

    Bytes big(10u << 20);
    std::mt19937 rng(1);
    for (auto& b : big) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> bigv(big.begin(), big.end());
    // Text-like bytes that deflate shrinks about thirtyfold: the compressed road itself
    // (random bytes above are sent as they are whatever the setting).
    Bytes text(big.size());
    const std::string line = "销售单 XS-2026-000123 客户 10404 金额 1280.00 备注 送货上门\n";
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>(line[(i * 7 + i / 61) % line.size()]);
    double echoMB = MBps(10, big.size(), [&] { ec.RoundTrip(bigv); });
    std::printf("%-40s %10.1f MB/s (round trip of 10 MB)\n\n", "bare echo, 10 MB", echoMB);

    // A first, silent pass warms the process (allocator arenas of the worker threads).
    std::vector<int> threadCounts{ServerOptions{}.threads, 1};
    if (!only.empty() && only != "calls") threadCounts = {std::max(1, std::atoi(argv[1]))};
    for (int threads : threadCounts)
    for (int pass = 0; pass < 2; ++pass)
    for (bool compression : {true, false}) {
        ServerOptions so;
        so.compression = compression;
        so.threads = threads;
        RemotingServer server(so);
        server.RegisterService({"Bench", std::make_shared<PooledClassFactory>([] { return std::make_unique<EchoService>(); }),
                                Invokers(), false});
        server.Start();
        ClientOptions co;
        co.port = server.Port();
        co.compression = compression;
        ClientChannel ch(co);
        ch.Connect();
        {
            Message login;
            login.library = "qxLibrary";
            login.interfaceName = "Bench";
            login.name = "Login";
            ch.Dispatch(std::move(login));
        }
        auto call = [&](int32_t a) {
            Message m;
            m.library = "qxLibrary";
            m.interfaceName = "Bench";
            m.name = "Add";
            WriteParam(m, "A", a);
            WriteParam(m, "B", int32_t(1));
            return ReadParam<int32_t>(ch.Dispatch(std::move(m)), "Result");
        };
        int k = 0;
        // Beside the echo in alternating blocks: the ratio compares like with like.
        auto [echoNow, small] = MeasurePair(5000, [&] { ec.RoundTrip(small96); }, [&] { call(k++); });
        auto echo = [&](const auto& data) {
            Message m;
            m.library = "qxLibrary";
            m.interfaceName = "Bench";
            m.name = "Echo";
            WriteParam(m, "Data", data);
            ch.Dispatch(std::move(m));
        };
        auto [echoMBNow, mb] = MBpsPair(10, big.size(), [&] { ec.RoundTrip(bigv); }, [&] { echo(big); });
        double textMB = compression ? MBps(5, text.size(), [&] { echo(text); }) : 0;
        server.Stop();
        if (pass == 0) continue;
        std::string label = std::string(compression ? "compression on" : "compression off") + ", " +
                            std::to_string(threads) + (threads == 1 ? " thread" : " threads");
        const char* tag = label.c_str();
        std::printf("remoting, %-30s %10.0f calls/s  p50 %7.1f us  p99 %7.1f us   p50 ratio %.2fx echo (target <= 2x)\n",
                    tag, small.perSec, small.p50us, small.p99us, small.p50us / echoNow.p50us);
        std::printf("  %-38s %10.0f calls/s  p50 %7.1f us  p99 %7.1f us   (blocks alternating with the call above)\n",
                    "bare echo, 96 bytes", echoNow.perSec, echoNow.p50us, echoNow.p99us);
        std::printf("remoting, %-30s %10.1f MB/s (10 MB binary)   ratio %.2fx echo%s\n", tag, mb, mb / echoMBNow,
                    compression ? "" : " (target >= 0.5x)");
        std::printf("  %-38s %10.1f MB/s (round trips alternating with the calls above)\n", "bare echo, 10 MB",
                    echoMBNow);
        if (compression)
            std::printf("remoting, %-30s %10.1f MB/s (10 MB text, sent deflated both ways)\n", tag, textMB);
        std::printf("\n");
    }
#ifdef QX_ATTACK_SECTION
    if (only.empty()) return RunUnderAttack();
#endif
    return 0;
}
