/*
 * Gives test programs temporary folders, file snapshots and watches, file steps done as another
 * user, reserved ports, child processes and access to spreadsheet bytes. The process part rests on
 * one table of group leaders: a forked child calls JoinOwnGroup and its parent StartedGroup, which
 * enters the leader. EndGroup waits for or ends the leader, kills the rest of its group and clears
 * the entry. EndStartedGroups does this for what is still entered at the end, and a signal handler
 * kills it when a fatal signal comes. ChildProcess wraps these calls together with a pipe for the
 * output.
 */
#include "qxTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace qx::test {

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // Outside a running test there is no test info and the name is qx. Parameterised tests have
    // slashes in their names, which would make nested folders: suite All/Copy with test Runs/0
    // becomes All_Copy.Runs_0.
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

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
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

// The heading must be given with its # marks, as it is compared to the whole trimmed line. If it
// is missing, the stream runs out and the result has no rows.
std::vector<std::vector<std::string>> MarkdownTable(const std::filesystem::path& doc, const std::string& heading) {
    const auto trim = [](std::string s) {
        const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::istringstream in(ReadFile(doc));
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line) && trim(line) != heading) {}
    while (std::getline(in, line) && line.rfind('|', 0) != 0) {}  // the header row
    std::getline(in, line);                                         // the rule under it
    while (std::getline(in, line) && line.rfind('|', 0) == 0) {
        std::vector<std::string> cells;
        std::string cell;
        // Starts behind the leading bar, and each further bar ends a cell: "| a | b |" gives a and
        // b. Text after the last bar is dropped, and a cell cannot contain a bar itself.
        for (size_t i = 1; i < line.size(); ++i) {
            if (line[i] == '|') {
                cells.push_back(trim(cell));
                cell.clear();
            } else {
                cell += line[i];
            }
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

OtherUser TheOtherUser() {
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (::getpwnam_r("nobody", &pw, buf.data(), buf.size(), &found) == 0 && found)
        return {found->pw_uid, found->pw_gid, "nobody"};
    return {65534, 65534, "65534"};
}

// A forked child gives up root, runs the steps in order up to the first failure and sends that
// step's index and errno through the pipe. Success gives an empty string; a third step refused
// with EACCES gives "step 2 (path): Permission denied".
std::string AsOtherUser(const std::vector<FileStep>& steps) {
    const OtherUser user = TheOtherUser();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return "pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only system calls from here: the test process may have other threads.
        int failed = -1, err = 0;
        // The user id goes last, as the groups could not be changed without root. setgroups drops
        // the supplementary groups, which might otherwise still grant access.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) failed = -2;
        for (size_t i = 0; failed == -1 && i < steps.size(); ++i) {
            const FileStep& s = steps[i];
            int r = 0;
            switch (s.kind) {
                case FileStep::Link: r = ::symlink(s.text.c_str(), s.path.c_str()); break;
                case FileStep::Fifo: r = ::mkfifo(s.path.c_str(), 0644); break;
                case FileStep::Folder: r = ::mkdir(s.path.c_str(), 0755); break;
                case FileStep::Remove:
                    r = ::unlink(s.path.c_str());
                    if (r != 0 && errno == EISDIR) r = ::rmdir(s.path.c_str());
                    break;
                case FileStep::Write: {
                    const int fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    r = fd < 0 || ::write(fd, s.text.data(), s.text.size()) != static_cast<ssize_t>(s.text.size());
                    if (fd >= 0) ::close(fd);
                    break;
                }
            }
            if (r != 0) failed = static_cast<int>(i);
        }
        err = errno;
        const int out[2] = {failed, err};
        if (::write(report[1], out, sizeof out) < 0) {}
        ::_exit(0);
    }
    ::close(report[1]);
    int got[2] = {-1, 0};
    const bool read = ::read(report[0], got, sizeof got) == static_cast<ssize_t>(sizeof got);
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read) return "the child did not report";
    if (got[0] == -1) return {};
    if (got[0] == -2) return "cannot become " + user.name + ": " + std::strerror(got[1]);
    return "step " + std::to_string(got[0]) + " (" + steps[static_cast<size_t>(got[0])].path.string() +
           "): " + std::strerror(got[1]);
}

void GiveToOtherUser(const std::filesystem::path& folder) {
    const OtherUser user = TheOtherUser();
    if (::lchown(folder.c_str(), user.uid, user.gid) != 0) throw std::runtime_error("chown " + folder.string());
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (::lchown(e.path().c_str(), user.uid, user.gid) != 0) throw std::runtime_error("chown " + e.path().string());
}

FileWatch::FileWatch(const std::vector<std::filesystem::path>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::filesystem::path& f : folders) {
        const int wd = ::inotify_add_watch(fd_, f.c_str(), IN_OPEN | IN_ACCESS);
        if (wd >= 0) watched_[wd] = f;
    }
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::set<std::string> FileWatch::Touched() {
    alignas(inotify_event) char buf[8192];
    // The descriptor is non-blocking, so the read fails once the queue is empty and ends the loop.
    // Names pile up in touched_ over several calls.
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (!(e->mask & IN_ISDIR) && e->len > 0) touched_.insert((watched_[e->wd] / e->name).string());
            p += sizeof(inotify_event) + e->len;
        }
    return touched_;
}

FileState StateOf(const std::filesystem::path& p) {
    struct stat st {};
    // lstat gives the mode of a link itself, while ReadFile follows the link. A missing path gives
    // a default FileState.
    if (::lstat(p.c_str(), &st) != 0) return {};
    return {ReadFile(p), static_cast<unsigned>(st.st_mode & 07777)};
}

void PrintTo(const FileState& s, std::ostream* out) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", s.mode);
    *out << "mode " << mode << ", " << s.bytes.size() << " bytes \"" << s.bytes.substr(0, 40) << "\"";
}

PrivateFolder::PrivateFolder() {
    Add("secret", "the owner's own\n");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
}

void PrivateFolder::Add(const std::string& name, const std::string& text) const {
    WriteFile(dir / name, text);
    std::filesystem::permissions(dir / name,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::map<std::string, FileState> PrivateFolder::Snapshot() const {
    std::map<std::string, FileState> m;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) m[e.path().filename().string()] = StateOf(e.path());
    return m;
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
    // On Linux two sockets with SO_REUSEADDR can be bound to one port while neither listens, so
    // listen has to succeed too.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

uint16_t ReservePort() {
    static std::mutex lock;
    std::lock_guard guard(lock);
    const char* dir = "/tmp/qx-test-ports";
    // chmod restores the bits that the umask took from mkdir: other users can then add lock files,
    // while the sticky bit keeps them from deleting each other's.
    if (::mkdir(dir, 01777) == 0) ::chmod(dir, 01777);
    auto [low, high] = AutomaticPorts();
    // the larger free stretch below or above the automatic range
    int first = 10000, last = low - 1;
    // With an automatic range of 32768 to 60999, the lower stretch of 10000 to 32767 spans 22767
    // and the upper one 4536, so the lower is used.
    if (65535 - high > last - first) first = high + 1, last = 65535;
    if (last - first < 100) first = 10000, last = 65535;  // odd settings: locks and the bind test still hold
    std::random_device rd;
    const int count = last - first + 1;
    const int start = static_cast<int>(rd() % static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
        // The random start spreads parallel programs out, and the remainder wraps round: with
        // 22768 ports and start 22767, the second try is port 10000.
        const auto port = static_cast<uint16_t>(first + (start + i) % count);
        const std::string file = std::string(dir) + "/" + std::to_string(port);
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        // flock belongs to the open file, so a port that this same process reserved earlier is
        // refused as well. The bind test catches programs that take no lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !CanListen(port)) {
            ::close(fd);
            continue;
        }
        return port;  // the lock stays with the open descriptor until the process ends
    }
    throw std::runtime_error("no free TCP port on 127.0.0.1");
}

namespace {

// The registered groups, by leader (0: a free slot), readable in a signal handler; and
// the process that registered them (a forked child inherits the table, not the groups).
constexpr size_t kGroupSlots = 512;
std::atomic<pid_t> g_groups[kGroupSlots];
std::atomic<pid_t> g_owner{0};

void Unregister(pid_t leader) {
    for (auto& slot : g_groups) {
        pid_t expected = leader;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

// Uses atomics and calls that are allowed in a signal handler, so no mutex. The second kill hits a
// leader that has not joined its own group yet. Raising the signal again with its default action
// gives the program its usual end status.
void EndOnSignal(int sig) {
    if (::getpid() == g_owner.load()) {
        for (auto& slot : g_groups)
            if (const pid_t g = slot.load(); g > 0) {
                ::kill(-g, SIGKILL);
                ::kill(g, SIGKILL);
            }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void JoinOwnGroup() { ::setpgid(0, 0); }

namespace {

// A forked copy of the test program does not own the groups it inherited in the table.
void OwnTable() {
    if (g_owner.load() == ::getpid()) return;
    // Cleared before the owner changes, so that a signal in between cannot make this copy kill its
    // parent's groups.
    for (auto& slot : g_groups) slot = 0;
    g_owner = ::getpid();
}

}  // namespace

void StartedGroup(pid_t leader) {
    if (leader <= 0) return;
    ::setpgid(leader, leader);  // the child may not have got there yet; after its exec this fails harmlessly
    OwnTable();
    for (auto& slot : g_groups) {
        pid_t expected = 0;
        if (slot.compare_exchange_strong(expected, leader)) return;
    }
}

// Waits for the leader up to the limit (a negative one means none), then kills it. The result is
// the raw wait status, or nothing if the limit ran out or the leader could not be reaped. Signal 0
// sends none.
std::optional<int> EndGroup(pid_t leader, int signal, std::chrono::milliseconds wait) {
    if (leader <= 0) return std::nullopt;
    if (signal) ::kill(leader, signal);
    const auto until = std::chrono::steady_clock::now() + wait;
    bool killed = false;
    for (;;) {
        // Left unreaped: the leader's id, and with it the group's, stays taken until the end.
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((r == 0 && info.si_pid == leader) || (r != 0 && errno != EINTR)) break;
        if (wait.count() >= 0 && std::chrono::steady_clock::now() >= until) {
            ::kill(leader, SIGKILL);
            killed = true;
            while (::waitid(P_PID, static_cast<id_t>(leader), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-leader, SIGKILL);  // what it started and left behind
    // Reaped only after the group is killed: from then on the system may give the id to another
    // process.
    int status = 0;
    const bool reaped = ::waitpid(leader, &status, 0) == leader;
    Unregister(leader);
    if (killed || !reaped) return std::nullopt;
    return status;
}

int EndStartedGroups(std::chrono::milliseconds grace) {
    if (::getpid() != g_owner.load()) return 0;
    std::vector<pid_t> left;
    for (auto& slot : g_groups)
        if (const pid_t g = slot.load(); g > 0) left.push_back(g);
    // All are signalled before the first is waited for, so they shut down side by side within one
    // grace period.
    for (pid_t g : left) ::kill(g, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + grace;
    for (pid_t g : left) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Of a grace of 5000 ms, a first group that takes 3000 leaves 2000 to the next. The floor
        // of 0 matters, because EndGroup takes a negative wait as no limit.
        EndGroup(g, 0, std::max(rest, std::chrono::milliseconds(0)));
    }
    return static_cast<int>(left.size());
}

void EndStartedGroupsOnFatalSignals() {
    OwnTable();
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction sa {};
        sa.sa_handler = EndOnSignal;
        sigemptyset(&sa.sa_mask);
        // SA_NODEFER lets the raise inside the handler take effect at once, and SA_RESETHAND makes
        // a repeat of the same signal there end the program.
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        ::sigaction(sig, &sa, nullptr);
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    // Everything the child needs is made before fork: the test's threads run on.
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& v : env) replaced = replaced || nameOf(v) == nameOf(entry);
        if (!replaced) vars.push_back(entry);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    int fds[2];
    // Both ends close at exec, but dup2 gives the child's standard output a copy without that
    // flag. The parent closes its write end after the fork, or reads would not see the output end.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
        JoinOwnGroup();
        ::dup2(fds[1], 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    StartedGroup(pid_);
    ::close(fds[1]);
    out_ = fds[0];
}

ChildProcess::~ChildProcess() {
    Kill();
    if (out_ >= 0) ::close(out_);
}

// An empty result can mean an empty line, the timeout or the end of the output. A last line
// without a line feed stays in the buffer.
std::string ChildProcess::ReadLine(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return {};
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200))) <= 0) continue;
        char buf[512];
        ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return {};
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    EndGroup(pid_, SIGKILL, std::chrono::milliseconds(-1));
    pid_ = -1;
}

// Gives the exit code, or -1 if a signal ended the program. Nothing reads the pipe meanwhile, so a
// child with more output than the pipe holds must be read first.
int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    const auto status = EndGroup(pid_, 0, std::chrono::milliseconds(-1));
    pid_ = -1;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

}  // namespace qx::test

namespace qx::test {

namespace {
unsigned U16At(const std::string& b, size_t at) {
    // Low byte first: bytes 09 08 give 0x0809. Without the casts, bytes from 0x80 up would be
    // sign-extended.
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}
}  // namespace

std::vector<XlsRecord> XlsRecords(const std::string& b) {
    // The globals' BOF: length 16, BIFF8, workbook globals.
    static const std::string bof("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
    size_t at = b.find(bof);
    std::vector<XlsRecord> out;
    if (at == std::string::npos) return out;
    int sheets = 0, eofs = 0, depth = 0;
    while (at + 4 <= b.size()) {
        XlsRecord r{static_cast<uint16_t>(U16At(b, at)), at, static_cast<uint16_t>(U16At(b, at + 2))};
        out.push_back(r);
        // A record is a 4-byte header, type and length, followed by its data: the opening record
        // of length 16 puts the next one 20 bytes on.
        at += 4u + r.Length;
        if (r.Type == 0x0085) ++sheets;
        if (r.Type == 0x0809) ++depth;
        // Ends after the globals and one part for each sheet: two sheets make three ends at depth
        // 0. The end of a part nested in a sheet only returns to depth 1 and is not counted.
        if (r.Type == 0x000A && --depth == 0 && ++eofs == sheets + 1) break;
    }
    return out;
}

// Overwrites in place, low byte first, and does not grow the string: at + 1 must lie inside it.
void PutU16(std::string& bytes, size_t at, uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
}

void PutU32(std::string& bytes, size_t at, uint32_t v) {
    // The low half comes first: 0x00012345 becomes 45 23 01 00.
    PutU16(bytes, at, static_cast<uint16_t>(v & 0xFFFF));
    PutU16(bytes, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace qx::test
