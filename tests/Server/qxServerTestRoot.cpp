/*
 * Sets up a throw-away install folder, runs the server program on it as a child process and gives
 * tests the means to wait for it, call it and read its database. A ServerProcess keeps a reference
 * to its ServerRoot, so the root has to outlive it, and a start reads the launcher, program and
 * folders from there. Processes are started by the free Spawn and ended through EndGroup. pid_
 * ties the steps together: it is positive from a start until Stop or an early exit noticed by
 * WaitListening, and Restart and the destructor go by it.
 */
#include "qxServerTestRoot.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <sstream>
#include <thread>

#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxProfileFile.h"
#include "qxRemotingErrors.h"

namespace fs = std::filesystem;

namespace qx::test {

// server is built from dir, so dir has to stay declared before it in the struct.
ServerRoot::ServerRoot() : server(dir / "Server") {
    fs::create_directories(server / "Config");
    fs::create_directories(server / "Data");
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", server / "Data/Demo.QDB");
    fs::copy_file(QX_PROFILES_XML, server / "Config/Profiles.xml");
}

std::string ServerRoot::Log() const { return fs::exists(LogFile()) ? ReadFile(LogFile()) : std::string(); }

void ServerRoot::CopyTemplate() const {
    fs::create_directories(server / "Template");
    for (const char* f : {"Template.qdb", "Profile.Qbk"})
        fs::copy_file(fs::path(QX_DB_OUT) / "Template" / f, server / "Template" / f);
}

void ServerRoot::AddProfile(const std::string& name, const fs::path& database) const {
    const std::string file = (server / "Config/Profiles.xml").string();
    auto defs = LoadConnectionsFile(file);
    defs.push_back({name, "IBDAC?Database=" + database.string() + ";UserID=SYSDBA;Password=" +
                              fb::DefaultAdminPassword() + ";;Dialect=3;Charset=GB_2312",
                    false, {}});
    SaveConnectionsFile(file, defs);
}

DatabaseFile::DatabaseFile(const fs::path& path) {
    fb::ConnectionParams p;
    p.database = path.string();
    att.Attach(p);
}

DatabaseFile::~DatabaseFile() { att.Detach(); }

Variant DatabaseFile::Q(const std::string& sql) {
    fb::Transaction tr(att);
    Variant v = fb::QueryValue(tr, sql);
    tr.Commit();
    return v;
}

void PumpEvents(remoting::ClientChannel& channel, std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    // Runs for the whole time even when events come early. The waits are cut into 50 ms slices so
    // that the end is not missed by much when nothing arrives.
    while (std::chrono::steady_clock::now() < until) {
        channel.Events().WaitForEvent(std::chrono::milliseconds(50));
        channel.Events().Pump();
    }
}

std::string ServerRefusal(const std::function<void()>& call) {
    // Catches the server's own refusals alone; any other exception, such as a lost connection,
    // passes on to the test and is not mistaken for an answer.
    try {
        call();
    } catch (const remoting::EServerException& e) {
        return e.ServerMessage();
    }
    return "(no error)";
}

void ServerRoot::WriteConfig(const std::vector<std::pair<std::string, std::string>>& elements) const {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qxServer>\n";
    // Names and texts go in unescaped, so they have to be valid XML already.
    for (const auto& [k, v] : elements) xml += "  <" + k + ">" + v + "</" + k + ">\n";
    WriteFile(server / "Config/qxServer.xml", xml + "</qxServer>\n");
}

namespace {
std::tm LocalNow(int seconds) {
    // The offset is added before the split into fields, so it carries over midnight and month
    // ends.
    std::time_t t = std::time(nullptr) + seconds;
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::string ConfigTimeOfDay(int secondsFromNow) {
    std::tm tm = LocalNow(secondsFromNow);
    char buf[64];
    // The digits are local clock time despite the Z, and the date is fixed: at 23:59:30 an offset
    // of 60 gives 00:00:30 with no sign of the next day.
    std::snprintf(buf, sizeof buf, "1899-12-30T%02d:%02d:%02d.000Z", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::string ConfigDay(int daysFromToday) {
    std::tm tm = LocalNow(daysFromToday * 86400);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string TodayFolderName() { return ConfigDay(0); }

uint16_t FreePort() { return ReservePort(); }

namespace {

pid_t Spawn(const ServerRoot& root, const std::vector<std::string>& args, unsigned long openFiles = 0) {
    std::vector<std::string> all = root.launcher;
    all.push_back(root.program.empty() ? std::string(QX_SERVER_BIN) : root.program);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, which must not change from here on. Both are complete
    // before the fork, so the child has nothing left to build.
    for (auto& s : all) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string log = root.LogFile().string();
    // The server's temporary files (a template copy, a lock folder) stay in the root, so
    // a server the test kills leaves nothing in the machine's temp folder.
    const std::filesystem::path tmp = root.dir / "tmp";
    // On a restart the folder is already there, which is no error; other failures end up in ec and
    // do not stop the start.
    std::error_code ec;
    std::filesystem::create_directory(tmp, ec);
    ::chmod(tmp.c_str(), 01777);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Comes before execvp because a process keeps its group across exec and passes it on to
        // its children.
        JoinOwnGroup();
        // Appending keeps the output of earlier starts on the same root, so the log after a
        // restart holds both runs.
        int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // Set in the child, so the test's own limit stays as it is; soft and hard limit are the
        // same, 0 leaves the inherited one.
        if (openFiles > 0) {
            rlimit lim{openFiles, openFiles};
            ::setrlimit(RLIMIT_NOFILE, &lim);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    StartedGroup(pid);
    return pid;
}

// Waits for the program's end (and ends what it left running); -1: killed after the time-out.
int WaitFor(pid_t pid, int signal, std::chrono::seconds timeout) {
    const auto status = EndGroup(pid, signal, timeout);
    if (!status) return -1;
    // An end by signal becomes 128 plus its number, 137 for SIGKILL; 127 also stands for a program
    // that could not be executed.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

}  // namespace

ServerProcess::ServerProcess(const ServerRoot& root, std::string mode, uint16_t port, uint16_t assistPort,
                             unsigned long openFiles)
    : root_(root), mode_(std::move(mode)), port_(port), assistPort_(assistPort), openFiles_(openFiles) {
    // The constructor does not wait for the server; a client has to be preceded by WaitListening.
    Spawn();
}

void ServerProcess::Spawn() {
    pid_ = qx::test::Spawn(root_,
                           {mode_, "--root", root_.server.string(), "--address", "127.0.0.1", "--port",
                            std::to_string(port_), "--assist-port", std::to_string(assistPort_)},
                           openFiles_);
}

bool ServerProcess::Restart(std::chrono::seconds timeout) {
    if (pid_ > 0) return false;
    Spawn();
    return WaitListening(timeout);
}

ServerProcess::~ServerProcess() {
    if (pid_ > 0) Stop();
}

namespace {

// The inodes of the sockets listening on 127.0.0.1:port.
std::vector<std::string> ListeningSockets(uint16_t port) {
    char local[32];
    std::snprintf(local, sizeof local, "0100007F:%04X", port);
    std::vector<std::string> inodes;
    std::istringstream in(ReadFile("/proc/net/tcp"));
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, addr, remote, state, queues, timer, retr, uid, timeout, inode;
        f >> sl >> addr >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
        // 0A is the listening state; connections accepted on the same port have the same local
        // address and are left out by it.
        if (addr == local && state == "0A") inodes.push_back(inode);
    }
    return inodes;
}

// Whether one of the process's descriptors is a socket listening on 127.0.0.1:port.
bool ListensOn(pid_t pid, uint16_t port) {
    const auto inodes = ListeningSockets(port);
    if (inodes.empty()) return false;
    std::error_code ec;
    // With ec, a process that is gone gives no entries, and a descriptor closed meanwhile gives an
    // empty target that matches nothing.
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(e.path(), ec).string();
        for (const auto& inode : inodes)
            if (target == "socket:[" + inode + "]") return true;
    }
    return false;
}

}  // namespace

bool ServerProcess::WaitListening(std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        siginfo_t info{};
        // WNOWAIT looks at the exit without collecting it, so EndGroup can still wait for the
        // process. With WNOHANG and no exit yet the call also returns 0, and si_pid stays 0, hence
        // the second test.
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) {
            EndGroup(pid_, 0, std::chrono::milliseconds(-1));
            pid_ = -1;
            return false;
        }
        // Our server, not another program that took the port meanwhile.
        if (ListensOn(pid_, port_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

int ServerProcess::Stop(std::chrono::seconds timeout) {
    if (pid_ <= 0) return -1;
    int r = WaitFor(pid_, SIGTERM, timeout);
    // Makes a second Stop answer -1 at once and lets Restart start the server again.
    pid_ = -1;
    return r;
}

LoginClient::LoginClient(uint16_t port, std::chrono::milliseconds ackWait) {
    remoting::ClientOptions o;
    o.port = port;
    o.ackWait = ackWait;
    // Both services share this one channel, so calls through main come over the connection that
    // login logged in on.
    ch = std::make_shared<remoting::ClientChannel>(o);
    login = services::CoLoginService::Create(ch);
    main = services::CoqxService::Create(ch);
}

std::string LoginClient::Login(const std::string& user, const std::string& password, const std::string& set) {
    std::string error;
    return login->ClientLogin(user, password, set, error) ? std::string("OK") : error;
}

long RssKb(pid_t pid) {
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    // Skips the six characters of the label; stol passes over the blanks and stops before the
    // unit, so "VmRSS:   5120 kB" gives 5120.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int RunServer(const ServerRoot& root, const std::vector<std::string>& args, std::chrono::seconds timeout) {
    // Passes 0 where Stop passes SIGTERM, as this program is expected to end by itself.
    return WaitFor(Spawn(root, args), 0, timeout);
}

}  // namespace qx::test
