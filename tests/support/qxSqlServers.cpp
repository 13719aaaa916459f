/*
 * Runs real database servers as child processes of the test program. The first call of
 * PostgreSQLServer or MariaDBServer builds a server object: its constructor checks for the
 * installed files, makes a folder, registers the ODBC drivers, fills a data folder through
 * MakeData, spawns the server, polls with WaitConnect until a login works and then creates the
 * test login. Spawn puts programs into process groups of their own, which Stop ends before it
 * deletes the folder. A gtest environment added on first use stops both servers, after which
 * references to them dangle.
 */
#include "qxSqlServers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qxTestSupport.h"

namespace fs = std::filesystem;

namespace qx::test {

namespace {

constexpr const char* kPgBin = "/usr/lib/postgresql/15/bin";
constexpr const char* kDriverDir = "/usr/lib/x86_64-linux-gnu/odbc";
constexpr const char* kTestLogin = "qxtest";
constexpr const char* kTestPassword = "qxtest-pw";

void Require(const fs::path& file, const char* package) {
    if (!fs::exists(file))
        throw std::runtime_error(file.string() + " is missing: install the Debian package " + package);
}

// The lock that ReservePort takes lasts until this process ends, so a parallel test program cannot
// reserve the port before the server binds it.
int FreePort() { return ReservePort(); }

// The private driver registry; set before the first ODBC call.
void RegisterDrivers(const fs::path& dir) {
    Require(fs::path(kDriverDir) / "psqlodbcw.so", "odbc-postgresql");
    Require(fs::path(kDriverDir) / "libmaodbc.so", "odbc-mariadb");
    std::ofstream ini(dir / "odbcinst.ini");
    // Both drivers are listed because starting the second server points ODBCSYSINI at its own
    // folder, where the first server's driver must still be found.
    ini << "[QX PostgreSQL]\nDriver=" << kDriverDir << "/psqlodbcw.so\n\n"
        << "[QX MariaDB]\nDriver=" << kDriverDir << "/libmaodbc.so\n";
    ini.close();
    std::ofstream(dir / "odbc.ini").close();
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
}

// Runs a program, as "nobody" when we are root; returns its pid (wait = run to the end).
int Spawn(const std::vector<std::string>& args, const fs::path& log, bool wait) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        JoinOwnGroup();
        if (geteuid() == 0) {
            // The group goes first: once setuid has given up root, setgid would be refused.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
        }
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so args[0] must be a full path; exit code 127 makes a
        // waiting Spawn throw.
        execv(argv[0], argv.data());
        _exit(127);
    }
    StartedGroup(pid);
    if (!wait) return pid;
    // Signal 0 sends nothing and -1 ms means no time limit; EndGroup also ends what the program
    // left in its group.
    const auto ended = EndGroup(pid, 0, std::chrono::milliseconds(-1));
    const int status = ended.value_or(-1);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed; see " + log.string());
    return 0;
}

// The process id and a reserved port keep the folders of parallel test programs apart.
fs::path MakeDir() {
    fs::path dir = fs::temp_directory_path() / ("qx-sql-" + std::to_string(getpid()) + "-" + std::to_string(FreePort()));
    fs::create_directories(dir);
    if (geteuid() == 0 && chown(dir.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
    return dir;
}

// The server's first data folder at `data`, made by `make` into the folder it is
// given. With QX_TEST_CACHE naming a folder of the test run, it is made there once
// for every program of the run (under a lock) and copied; the copy and the made
// folder belong to the user the servers run as.
void MakeData(const std::string& kind, const fs::path& data, const std::function<void(const fs::path&)>& make) {
    const char* cache = std::getenv("QX_TEST_CACHE");
    if (!cache || !*cache) {
        make(data);
        return;
    }
    const fs::path home = fs::path(cache) / kind, made = home / "data", ready = home / "ready";
    // The lock file lies beside the kind's folder, since remove_all below would delete it inside.
    // O_CLOEXEC keeps programs started under the lock from holding it longer.
    const int lock = ::open((fs::path(cache) / (kind + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + home.string());
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    if (!fs::exists(ready)) {
        fs::remove_all(home);  // what a failed attempt left
        fs::create_directories(home);
        if (geteuid() == 0 && chown(home.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
        make(made);
        // The marker comes last: if make throws, there is no marker, and the next caller clears
        // the folder and begins again.
        std::ofstream(ready).close();
    }
    // cp would put the copy inside the target if that existed already. -a keeps the file modes:
    // PostgreSQL refuses a data folder open to other users.
    Spawn({"/bin/cp", "-a", made.string(), data.string()}, data.parent_path() / "copy.log", true);
}

std::unique_ptr<odbc::Connection> WaitConnect(const std::string& cs, int pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        try {
            return Connect(cs);
        } catch (const odbc::OdbcError& e) {
            siginfo_t info{};
            // Reports a dead server at once instead of after 60 seconds. WNOWAIT leaves it
            // unreaped for EndGroup; si_pid stays 0 while it runs.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                throw std::runtime_error(std::string("the server ended at start: ") + e.what());
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error(std::string("the server did not start: ") + e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

class PgServer : public SqlServer {
public:
    PgServer() {
        Require(fs::path(kPgBin) / "postgres", "postgresql-15");
        dir_ = MakeDir().string();
        RegisterDrivers(dir_);
        const fs::path d(dir_);
        MakeData("postgresql", d / "data", [&](const fs::path& data) {
            // trust lets logins in without a password, so the administrator's connection string
            // carries none.
            Spawn({std::string(kPgBin) + "/initdb", "-D", data.string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
                   "--locale=C.UTF-8", "--no-sync"},
                  d / "initdb.log", true);
        });
        port_ = FreePort();
        // The off settings give up crash safety for speed; Stop deletes the data anyway.
        pid_ = Spawn({std::string(kPgBin) + "/postgres", "-D", (d / "data").string(), "-p", std::to_string(port_),
                      "-k", dir_, "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c",
                      "synchronous_commit=off", "-c", "full_page_writes=off"},
                     d / "server.log", false);
        auto c = WaitConnect(AdminConnectionString("postgres"), pid_);
        c->Execute(std::string("CREATE ROLE ") + kTestLogin + " LOGIN PASSWORD '" + kTestPassword + "'");
        odbc::Query q(*c);
        q.Open("SELECT current_setting('server_version')");
        version_ = q.Value(0).AsStringDef("");
    }
    ~PgServer() override { Stop(); }
    // A prefix of shop gives shop_1, then shop_2. PostgreSQL folds unquoted names to lower case,
    // so the prefix must be a plain lower-case identifier for the returned name to match the
    // database.
    std::string CreateDatabase(const std::string& prefix) override {
        const std::string name = prefix + "_" + std::to_string(++counter_);
        Connect(AdminConnectionString("postgres"))->Execute("CREATE DATABASE " + name + " OWNER " + kTestLogin);
        return name;
    }
    std::string ConnectionString(const std::string& database) const override {
        return "DRIVER={QX PostgreSQL};SERVER=127.0.0.1;PORT=" + std::to_string(port_) + ";DATABASE=" + database +
               ";UID=" + kTestLogin + ";PWD=" + kTestPassword + ";";
    }
    std::string AdminConnectionString(const std::string& database) const override {
        return "DRIVER={QX PostgreSQL};SERVER=127.0.0.1;PORT=" + std::to_string(port_) + ";DATABASE=" + database +
               ";UID=postgres;";
    }
};

class MariaServer : public SqlServer {
public:
    MariaServer() {
        Require("/usr/sbin/mariadbd", "mariadb-server");
        Require("/usr/bin/mariadb-install-db", "mariadb-server");
        dir_ = MakeDir().string();
        RegisterDrivers(dir_);
        const fs::path d(dir_);
        // a temporary folder of its own: servers made at once in a shared /tmp
        // collide on their temporary table names
        const fs::path tmp = d / "tmp";
        fs::create_directories(tmp);
        if (geteuid() == 0 && chown(tmp.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed");
        MakeData("mariadb", d / "data", [&](const fs::path& data) {
            // --no-defaults keeps the machine's own settings out. With the normal method root logs
            // in with an empty password, as AdminConnectionString expects.
            Spawn({"/usr/bin/mariadb-install-db", "--no-defaults", "--datadir=" + data.string(), "--tmpdir=" + tmp.string(),
                   "--auth-root-authentication-method=normal", "--skip-test-db"},
                  d / "install.log", true);
        });
        port_ = FreePort();
        pid_ = Spawn({"/usr/sbin/mariadbd", "--no-defaults", "--datadir=" + (d / "data").string(),
                      "--socket=" + (d / "sock").string(), "--tmpdir=" + tmp.string(), "--port=" + std::to_string(port_),
                      "--bind-address=127.0.0.1", "--pid-file=" + (d / "pid").string(),
                      "--log-error=" + (d / "server.log").string(), "--innodb-buffer-pool-size=32M",
                      "--innodb-flush-log-at-trx-commit=0", "--skip-name-resolve", "--character-set-server=utf8mb4"},
                     d / "stdout.log", false);
        auto c = WaitConnect(AdminConnectionString(""), pid_);
        // The % after the @ admits the login from any host. In the grant below, the escaped
        // underscores stand for themselves, where a bare one would match any character:
        // qx_rehearsal_7 is covered, qxArehearsal_7 is not.
        c->Execute(std::string("CREATE USER '") + kTestLogin + "'@'%' IDENTIFIED BY '" + kTestPassword + "'");
        // the comparer proves a change script in a scratch database of its own first
        c->Execute(std::string("GRANT ALL ON `qx\\_rehearsal\\_%`.* TO '") + kTestLogin + "'@'%'");
        odbc::Query q(*c);
        q.Open("SELECT version()");
        version_ = q.Value(0).AsStringDef("");
    }
    ~MariaServer() override { Stop(); }
    std::string CreateDatabase(const std::string& prefix) override {
        const std::string name = prefix + "_" + std::to_string(++counter_);
        auto c = Connect(AdminConnectionString(""));
        c->Execute("CREATE DATABASE " + name + " CHARACTER SET utf8mb4");
        c->Execute("GRANT ALL ON " + name + ".* TO '" + kTestLogin + "'@'%'");
        return name;
    }
    std::string ConnectionString(const std::string& database) const override {
        return "DRIVER={QX MariaDB};SERVER=127.0.0.1;PORT=" + std::to_string(port_) + ";DATABASE=" + database +
               ";UID=" + kTestLogin + ";PWD=" + kTestPassword + ";CHARSET=utf8mb4;";
    }
    std::string AdminConnectionString(const std::string& database) const override {
        return "DRIVER={QX MariaDB};SOCKET=" + (fs::path(dir_) / "sock").string() + ";DATABASE=" + database +
               ";UID=root;PWD=;CHARSET=utf8mb4;";
    }
};

}  // namespace

// Does not stop the server: a derived class has to call Stop in its own destructor.
SqlServer::~SqlServer() = default;

void SqlServer::Stop() {
    if (pid_ > 0) {
        // EndGroup kills the server when the 30 seconds are over. PostgreSQL answers SIGTERM by
        // waiting for open sessions, so a connection that a test leaves open can use up that time.
        EndGroup(pid_, SIGTERM, std::chrono::seconds(30));
        pid_ = 0;
    }
    std::error_code ec;
    // The error code keeps the destructors that call this from throwing when a file cannot be
    // removed.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

namespace {
std::unique_ptr<PgServer> pgServer;
std::unique_ptr<MariaServer> mariaServer;

// Test programs end without exit handlers: the servers stop when the tests are torn down.
class ServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { StopSqlServers(); }
};

void RegisterTearDown() {
    static bool registered = false;
    // gtest takes ownership of the environment; the flag keeps the two getters from adding it
    // twice.
    if (!registered) ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
    registered = true;
}
}  // namespace

SqlServer& PostgreSQLServer() {
    RegisterTearDown();
    // If the constructor throws, the pointer stays empty and the next call tries again. Nothing is
    // locked here, so two threads must not make the first call at once.
    if (!pgServer) pgServer = std::make_unique<PgServer>();
    return *pgServer;
}

SqlServer& MariaDBServer() {
    RegisterTearDown();
    if (!mariaServer) mariaServer = std::make_unique<MariaServer>();
    return *mariaServer;
}

void StopSqlServers() {
    pgServer.reset();
    mariaServer.reset();
}

std::unique_ptr<odbc::Connection> Connect(const std::string& connectionString) {
    auto c = std::make_unique<odbc::Connection>();
    c->Open(connectionString);
    return c;
}

}  // namespace qx::test
