#include "qxTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qx::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "qx";
    for (char& c : name)
        if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            ("qxtest-" + name + "-" + std::to_string(::getpid()) + "-" +
             std::to_string(counter++) + "-" + std::to_string(rd() % 100000));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

static std::filesystem::path envPath(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    return v && *v ? std::filesystem::path(v) : std::filesystem::path(fallback);
}

std::filesystem::path SourceDir() { return envPath("QX_SOURCE_DIR", QX_SOURCE_DIR_DEFAULT); }
std::filesystem::path BinaryDir() { return envPath("QX_BINARY_DIR", QX_BINARY_DIR_DEFAULT); }

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << data;
}

namespace {

// The range the system hands out for port 0 and outgoing connections.
std::pair<int, int> AutomaticPorts() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768, high = 60999;
    in >> low >> high;
    return {low, high};
}

bool CanListen(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int yes = 1;  // as the servers bind: a closed connection's TIME_WAIT does not count
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

uint16_t ReservePort() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    const char* dir = "/tmp/qx-test-ports";
    if (::mkdir(dir, 01777) == 0) ::chmod(dir, 01777);
    auto [low, high] = AutomaticPorts();
    // the larger free stretch below or above the automatic range
    int first = 10000, last = low - 1;
    if (65535 - high > last - first) first = high + 1, last = 65535;
    if (last - first < 100) first = 10000, last = 65535;  // odd settings: locks and the bind test still hold
    std::random_device rd;
    const int count = last - first + 1;
    const int start = static_cast<int>(rd() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        const auto port = static_cast<uint16_t>(first + (start + i) % count);
        const std::string file = std::string(dir) + "/" + std::to_string(port);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !CanListen(port)) {
            ::close(fd);
            continue;
        }
        return port;  // the lock stays with the open descriptor until the process ends
    }
    throw std::runtime_error("no free TCP port on 127.0.0.1");
}

}  // namespace qx::test
