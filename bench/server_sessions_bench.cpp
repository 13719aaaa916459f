// qxServer with many logged-in sessions over loopback (1,000 unless told): starts
// the real program on a temporary install root (a copy of the demo account set),
// logs the clients in as the demo administrator, keeps them alive with the 3-second
// keep-alive (GetServerTime) and prints the server's resident memory per session
// and the CPU each keep-alive costs. Targets: under 10 KB per session, under 50 us
// per keep-alive. The open-file limit is raised to its hard limit; the clients run in
// as many child processes as their descriptors need; when the server's limit does not
// allow the sessions asked for, the most it allows run and the bench says so.
// Usage: server_sessions_bench [sessions]. Prints figures; asserts nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qxBenchServer.h"
#include "qxClient.h"
#include "qxLibrary_Intf.h"

using namespace qx;
using bench::FreePort;
using bench::RssKb;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    const size_t close = all.rfind(')');
    if (close == std::string::npos || close + 2 > all.size()) return 0;
    std::istringstream s(all.substr(close + 2));
    std::string f;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15; ++i) {
        s >> f;
        if (i == 14) utime = std::stoul(f);
        if (i == 15) stime = std::stoul(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Counters the client processes share with the bench.
struct Shared {
    std::atomic<int> loggedIn{0}, failed{0};
    std::atomic<bool> stop{false};
    std::atomic<long> keepAlives{0};
};

struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::ILoginService> login;
    std::shared_ptr<services::IqxService> main;
};

}  // namespace

int main(int argc, char** argv) {
    const int asked = argc > 1 ? std::atoi(argv[1]) : 1000;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
    getrlimit(RLIMIT_NOFILE, &rl);
    // Each client channel holds five descriptors (its socket, its wake-up, and its own
    // event loop's): a client process holds what its limit allows; the server (which
    // inherits the limit) one socket per session.
    const long perProcess = std::max<long>(1, (static_cast<long>(rl.rlim_cur) - 200) / 5);
    const long allowed = std::max<long>(0, static_cast<long>(rl.rlim_cur) - 200);
    const int sessions = static_cast<int>(std::min<long>(asked, allowed));
    const int processes = static_cast<int>((sessions + perProcess - 1) / perProcess);
    if (sessions < asked)
        std::printf("open-file limit %ld allows %d sessions of the %d asked; running %d\n",
                    static_cast<long>(rl.rlim_cur), sessions, asked, sessions);
    std::printf("open-file limit %ld: %d client process(es)\n", static_cast<long>(rl.rlim_cur), processes);
    std::fflush(stdout);

    char tmpl[] = "/tmp/qx-sessions-bench-XXXXXX";
    const fs::path root = fs::path(::mkdtemp(tmpl)) / "Server";
    fs::create_directories(root / "Config");
    fs::create_directories(root / "Data");
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", root / "Data/Demo.QDB");
    fs::copy_file(QX_PROFILES_XML, root / "Config/Profiles.xml");
    // Every client comes from 127.0.0.1: room for all of them from that one address.
    std::ofstream(root / "Config/qxServer.xml", std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<qxServer><MaxConnectionsPerAddress>"
        << sessions + 16 << "</MaxConnectionsPerAddress></qxServer>\r\n";
    const uint16_t port = FreePort(), assist = FreePort();

    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open((root / "server.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        ::execl(QX_SERVER_BIN, QX_SERVER_BIN, "--daemon", "--root", root.c_str(), "--address", "127.0.0.1",
                "--port", std::to_string(port).c_str(), "--assist-port", std::to_string(assist).c_str(), nullptr);
        ::_exit(127);
    }
    auto make = [&] {
        remoting::ClientOptions o;
        o.port = port;
        Client c;
        c.ch = std::make_shared<remoting::ClientChannel>(o);
        c.login = services::CoLoginService::Create(c.ch);
        c.main = services::CoqxService::Create(c.ch);
        return c;
    };
    {
        bool up = false;
        for (int i = 0; i < 600 && !up; ++i) {
            try {
                make().main->GetServerTime();
                up = true;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (!up) {
            std::printf("qxServer did not start (log: %s)\n", (root / "server.log").c_str());
            ::kill(pid, SIGTERM);
            return 1;
        }
    }
    // Warm-up: one login so pools, caches and the first hash check are in place.
    {
        Client w = make();
        std::string err;
        w.login->ClientLogin("0", "", "演示账套", err);
    }
    std::this_thread::sleep_for(1s);
    const long rss0 = RssKb(pid);

    const int threads = 8;
    void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (mem == MAP_FAILED) return 1;
    Shared& sh = *new (mem) Shared();
    auto& loggedIn = sh.loggedIn;
    auto& failed = sh.failed;
    auto& keepAlives = sh.keepAlives;
    std::vector<pid_t> clients;
    const auto t0 = Clock::now();
    for (int p = 0; p < processes; ++p) {
        const int share = sessions / processes + (p < sessions % processes ? 1 : 0);
        pid_t child = ::fork();
        if (child != 0) {
            clients.push_back(child);
            continue;
        }
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&, t] {
                std::vector<Client> mine;
                const int n = share / threads + (t < share % threads ? 1 : 0);
                auto lastPass = Clock::now();
                auto pass = [&] {
                    for (auto& c : mine) {
                        try {
                            c.main->GetServerTime();
                            ++sh.keepAlives;
                        } catch (const std::exception&) {
                        }
                    }
                    lastPass = Clock::now();
                };
                for (int i = 0; i < n; ++i) {
                    try {
                        Client c = make();
                        std::string err;
                        if (c.login->ClientLogin("0", "", "演示账套", err)) {
                            ++sh.loggedIn;
                            mine.push_back(std::move(c));
                        } else {
                            ++sh.failed;
                        }
                    } catch (const std::exception&) {
                        ++sh.failed;
                    }
                    if (Clock::now() - lastPass > 2s) pass();
                }
                while (!sh.stop) {
                    pass();
                    std::this_thread::sleep_until(lastPass + 3s);
                }
            });
        }
        for (auto& w : workers) w.join();
        ::_exit(0);
    }
    while (loggedIn + failed < sessions) {
        bool gone = false;
        for (pid_t c : clients) gone |= ::waitpid(c, nullptr, WNOHANG) == c;
        if (gone) {
            std::printf("a client process ended early\n");
            sh.stop = true;
            ::kill(pid, SIGTERM);
            return 1;
        }
        std::this_thread::sleep_for(100ms);
    }
    const double loginSecs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::this_thread::sleep_for(4s);
    const long rss1 = RssKb(pid);
    // CPU of the server while only keep-alives arrive.
    const long ka0 = keepAlives;
    const double cpu0 = CpuSeconds(pid);
    const auto w0 = Clock::now();
    std::this_thread::sleep_for(15s);
    const double cpu = CpuSeconds(pid) - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const long kaCount = keepAlives - ka0;
    sh.stop = true;
    for (pid_t c : clients) ::waitpid(c, nullptr, 0);

    std::printf("sessions logged in: %d (failed %d) in %.1f s\n", loggedIn.load(), failed.load(), loginSecs);
    std::printf("server resident memory: %ld KB before, %ld KB with the sessions\n", rss0, rss1);
    std::printf("resident memory per session: %.1f KB (target < 10 KB)\n",
                loggedIn ? double(rss1 - rss0) / loggedIn : 0.0);
    std::printf("keep-alives: %ld in %.1f s (%.0f/s); server CPU %.2f s = %.2f%% of one core\n", kaCount, wall,
                kaCount / wall, cpu, 100.0 * cpu / wall);
    std::printf("server CPU per keep-alive: %.1f us (target < 50 us)\n", kaCount ? 1e6 * cpu / kaCount : 0.0);

    if (RssKb(pid) == 0 || ::waitpid(pid, nullptr, WNOHANG) == pid) {
        std::printf("qxServer ended during the run (log: %s)\n", (root / "server.log").c_str());
        return 1;
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    fs::remove_all(root.parent_path(), ec);
    return 0;
}
