// qxServer and the embedded engine's lock folder: the folder of the install (a
// setting; FIREBIRD_LOCK wins), a start after engine users were killed, what is
// removed from the folder and what never is, an engine tool that shares it, a folder
// that cannot be used, a start that cannot reach the engine and a stop whose engine
// does not shut down.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "qxOwnFiles.h"
#include "qxServerTestRoot.h"

using namespace qx;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A flock held by the test on a file of a lock folder, as another process would.
struct HeldLock {
    int fd;
    HeldLock(const fs::path& file, int how) : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660)) {
        EXPECT_GE(fd, 0) << file;
        EXPECT_EQ(::flock(fd, how | LOCK_NB), 0) << file;
    }
    ~HeldLock() { ::close(fd); }
};

// FIREBIRD_LOCK set (or removed) for the programs this test starts.
struct LockEnv {
    std::optional<std::string> saved;
    explicit LockEnv(const std::optional<std::string>& value) {
        if (const char* v = std::getenv("FIREBIRD_LOCK")) saved = v;
        if (value) ::setenv("FIREBIRD_LOCK", value->c_str(), 1);
        else ::unsetenv("FIREBIRD_LOCK");
    }
    ~LockEnv() {
        if (saved) ::setenv("FIREBIRD_LOCK", saved->c_str(), 1);
        else ::unsetenv("FIREBIRD_LOCK");
    }
};

fs::path TestLockFolder() { return std::getenv("FIREBIRD_LOCK"); }

// isql-fb attached to a database through the inherited lock folder until destroyed:
// an engine tool, which knows nothing of the system's marker.
class Isql {
public:
    explicit Isql(const fs::path& database) {
        std::vector<std::string> args{"isql-fb", "-q", "-user", "SYSDBA", database.string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            test::JoinOwnGroup();
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        test::StartedGroup(pid_);
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Isql() {
        ::close(in_);  // isql ends at the end of its input
        test::EndGroup(pid_, 0, std::chrono::seconds(10));
        ::close(out_);
    }
    pid_t Pid() const { return pid_; }
    // Whether isql answers a query from the database (within 30 s).
    bool Answers() {
        const std::string sql = "select 'is' || 'alive' from rdb$database;\n";
        if (::write(in_, sql.data(), sql.size()) != static_cast<ssize_t>(sql.size())) return false;
        std::string got;
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (got.find("isalive") == std::string::npos && Clock::now() < until) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            got.append(buf, static_cast<size_t>(n));
        }
        return got.find("isalive") != std::string::npos;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

// Starts the server, logs the administrator in and stops it cleanly or kills it.
void RunOnce(const test::ServerRoot& root, bool kill) {
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    test::LoginClient c(server.Port());
    ASSERT_EQ(c.Login("0", ""), "OK") << root.Log();
    if (kill) ::kill(server.Pid(), SIGKILL);
    EXPECT_EQ(server.Stop(), kill ? 128 + SIGKILL : 0) << root.Log();
}

}  // namespace

TEST(QxServerEngine, UsesTheLockFolderOfItsInstallUnlessTheEnvironmentNamesOne) {
    test::TempDir other;
    struct Case {
        const char* name;
        std::string setting;                  // LockFolder of Config/qxServer.xml
        std::optional<std::string> env;       // FIREBIRD_LOCK
        std::string expected;                 // "" = the install's default
    };
    const std::string setting = (other / "setting").string(), env = (other / "env").string();
    for (const Case& c : {Case{"default", "", std::nullopt, ""}, Case{"setting", setting, std::nullopt, setting},
                          Case{"environment", setting, env, env}}) {
        SCOPED_TRACE(c.name);
        test::ServerRoot root;
        if (!c.setting.empty()) root.WriteConfig({{"LockFolder", c.setting}});
        const fs::path expected = c.expected.empty() ? root.server / "Data/.lock" : fs::path(c.expected);
        LockEnv lockEnv(c.env);
        EXPECT_EQ(test::RunServer(root, {"--root", root.server.string(), "--backup", "演示账套", "--to",
                                         (root.dir / "b.QBK").string()},
                                  std::chrono::seconds(120)),
                  0)
            << root.Log();
        EXPECT_TRUE(fs::exists(expected / ".qx-owner")) << root.Log();
        EXPECT_NE(root.Log().find("锁目录 " + expected.string()), std::string::npos) << root.Log();
    }
}

TEST(QxServerEngine, StartsAndServesAfterAnEngineUserWasKilledWhileAttachingTwentyTimes) {
    test::ServerRoot root;
    const std::string demo = (root.server / "Data/Demo.QDB").string();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        {
            // In the test's own lock folder, which the server inherits.
            test::ChildProcess loop(QX_FB_ATTACH_LOOP, {demo, "loop"});
            ASSERT_EQ(loop.ReadLine(), "attached " + TestLockFolder().string());
            ::usleep(static_cast<useconds_t>(10000 + (i * 37 % 13) * 7000));
            loop.Kill();
        }
        const auto start = Clock::now();
        test::ServerProcess server(root);
        // Its own engine time limit is 30 s; a start that waits longer is the fault.
        ASSERT_TRUE(server.WaitListening(std::chrono::seconds(60))) << root.Log();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(45));
        {
            test::LoginClient c(server.Port());
            ASSERT_EQ(c.Login("0", ""), "OK") << root.Log();
        }
        ASSERT_EQ(server.Stop(), 0) << root.Log();
    }
}

TEST(QxServerEngine, StartThatGetsNoAnswerFromTheEngineEndsWithExitOneAndSaysWhat) {
    test::ServerRoot root;
    root.WriteConfig({{"EngineTimeout", "3"}});
    const fs::path folder = TestLockFolder();
    fs::create_directories(folder);
    // Another engine user of the folder holds the engine's start-up file forever.
    HeldLock user(folder / ".qx-owner", LOCK_SH);
    HeldLock stuck(folder / "fb_init", LOCK_EX);
    const auto start = Clock::now();
    const int code = test::RunServer(root, {"--daemon", "--root", root.server.string(), "--address", "127.0.0.1",
                                            "--port", std::to_string(test::FreePort()), "--assist-port",
                                            std::to_string(test::FreePort())},
                                     std::chrono::seconds(60));
    EXPECT_EQ(code, 1) << root.Log();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    const std::string log = root.Log();
    EXPECT_NE(log.find("数据库引擎在 3 秒内没有应答：引擎检查"), std::string::npos) << log;
    EXPECT_NE(log.find("锁目录 " + folder.string()), std::string::npos) << log;
}

TEST(QxServerEngine, StopSignalEndsTheProcessInTimeWhenTheEngineDoesNotShutDown) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    {
        test::LoginClient c(server.Port());  // the pool keeps the demo database attached
        ASSERT_EQ(c.Login("0", ""), "OK") << root.Log();
    }
    // A process of the folder died holding the engine's start-up file: releasing
    // the demo database's lock table waits for it forever.
    HeldLock stuck(TestLockFolder() / "fb_init", LOCK_EX);
    const auto start = Clock::now();
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 1) << root.Log();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_NE(root.Log().find("停止没有在 12 秒内完成"), std::string::npos) << root.Log();
}

TEST(QxServerEngine, AKilledServerLeavesEngineFilesThatGoACleanStopNoneAndAUsersFilesStay) {
    struct Case {
        const char* name;
        bool usersFolder;  // LockFolder names a folder of the user's that holds his files
    };
    for (const Case& c : {Case{"a folder the system made", false}, Case{"a folder of the user's", true}}) {
        SCOPED_TRACE(c.name);
        test::ServerRoot root;
        test::TempDir other;
        const fs::path folder = other / "lock";
        if (c.usersFolder) {
            fs::create_directories(folder);
            test::WriteFile(folder / "fbnotes.txt", "mine");
            test::WriteFile(folder / "fb_important.txt", "mine");
        }
        root.WriteConfig({{"LockFolder", folder.string()}});
        LockEnv lockEnv(std::nullopt);
        RunOnce(root, false);
        if (!c.usersFolder) {  // the user keeps notes in the system's folder afterwards
            test::WriteFile(folder / "fbnotes.txt", "mine");
            test::WriteFile(folder / "fb_important.txt", "mine");
        }
        size_t from = root.Log().size();
        RunOnce(root, false);
        EXPECT_EQ(root.Log().find("异常结束的进程", from), std::string::npos) << root.Log().substr(from);
        RunOnce(root, true);
        from = root.Log().size();
        RunOnce(root, false);
        const std::string log = root.Log().substr(from);
        EXPECT_EQ(log.find("锁目录 " + folder.string() + " 中异常结束的进程留下的 ") != std::string::npos,
                  !c.usersFolder)
            << log;
        EXPECT_EQ(log.find("锁目录 " + folder.string() + " 不是本系统建立的") != std::string::npos, c.usersFolder)
            << log;
        EXPECT_EQ(fs::exists(folder / ".qx-owner"), !c.usersFolder);
        for (const char* f : {"fbnotes.txt", "fb_important.txt"}) EXPECT_EQ(test::ReadFile(folder / f), "mine") << f;
    }
}

TEST(QxServerEngine, AnEngineToolSharingTheFolderKeepsItsFilesAndTheLogNamesIt) {
    if (std::system("command -v isql-fb >/dev/null 2>&1") != 0) GTEST_SKIP() << "isql-fb is not installed";
    test::ServerRoot root;
    const fs::path demo = root.server / "Data/Demo.QDB";
    RunOnce(root, true);  // the folder holds what a killed server left
    const size_t from = root.Log().size();
    {
        Isql tool(demo);
        ASSERT_TRUE(tool.Answers());
        const std::string holder = "进程 " + std::to_string(tool.Pid()) + "（isql-fb）";
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        EXPECT_TRUE(tool.Answers()) << "its engine files are still there";
        const std::string log = root.Log().substr(from);
        EXPECT_NE(log.find("中的引擎文件正由" + holder + "使用，没有清除。"), std::string::npos) << log;
        EXPECT_EQ(log.find("异常结束的进程留下的"), std::string::npos) << log;
        EXPECT_NE(log.find("演示账套不能使用：连接数据库失败：" + demo.string() + " (SYSDBA)（数据库文件正由" + holder + "使用）"),
                  std::string::npos)
            << log;
        test::LoginClient c(server.Port());
        const std::string answer = test::ServerRefusal([&] { c.Login("0", ""); });
        EXPECT_NE(answer.find("账套<演示账套>的数据库正被其他程序使用，不能登录！"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Database"), std::string::npos) << answer;
        const std::string after = root.Log().substr(from + log.size());
        EXPECT_NE(after.find("的数据库不能打开，不能登录：连接数据库失败："), std::string::npos) << after;
        EXPECT_NE(after.find(holder), std::string::npos) << after;
        ASSERT_EQ(server.Stop(), 0) << root.Log();
    }
    RunOnce(root, false);  // the tool has gone: the account set is served again
}

TEST(QxServerEngine, ALockFolderThatCannotBeUsedOrIsNotSafeEndsTheStartOrCommandNamingItAndWhy) {
    test::TempDir other;
    test::WriteFile(other / "file", "");
    // A file only the owner may read, that a link in the folder names.
    const fs::path secret = other / "secret";
    test::WriteFile(secret, "the owner's own");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path writable = other / "writable", linked = other / "linked", open = other / "open";
    fs::create_directories(writable);
    fs::permissions(writable, fs::perms::all);
    fs::create_directories(linked);
    fs::create_symlink(secret, linked / "fb_user_mapping");
    fs::create_directories(open / "lock");
    fs::permissions(open, fs::perms::all);
    struct Case {
        std::string folder;
        std::string why;
    };
    std::vector<Case> cases{
        {"/proc/qx-lock", "不能建立（该处不能建立目录）"},
        {(other / "file").string(), "它不是目录"},
        {writable.string(), "不安全：其他用户可以写入它（权限 0777）"},
        {(open / "lock").string(), "不安全：其他用户可以写入上级目录 " + open.string() + "（权限 0777）"},
        {(open / "new/lock").string(), "不安全：其他用户可以写入上级目录 " + open.string() + "（权限 0777）"},
        {linked.string(), "不安全：其中的引擎文件 fb_user_mapping 是符号链接"}};
    if (::geteuid() == 0) {  // a folder of another user: only root can make one
        const fs::path foreign = other / "foreign";
        fs::create_directories(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        cases.push_back({foreign.string(), "不安全：它属于用户 " + UserNameOf(65534) + "，不属于本进程的用户 root"});
    }
    for (const Case& c : cases) {
        for (bool backup : {false, true}) {
            SCOPED_TRACE(c.folder + (backup ? " --backup" : " start"));
            test::ServerRoot root;
            root.WriteConfig({{"LockFolder", c.folder}});
            LockEnv lockEnv(std::nullopt);
            const std::vector<std::string> args =
                backup ? std::vector<std::string>{"--root", root.server.string(), "--backup", "演示账套", "--to",
                                                  (root.dir / "b.QBK").string()}
                       : std::vector<std::string>{"--daemon", "--root", root.server.string(), "--address", "127.0.0.1",
                                                  "--port", std::to_string(test::FreePort()), "--assist-port",
                                                  std::to_string(test::FreePort())};
            EXPECT_EQ(test::RunServer(root, args, std::chrono::seconds(60)), 1) << root.Log();
            const std::string log = root.Log();
            EXPECT_NE(log.find("数据库引擎的锁目录 " + c.folder + " 不能使用：" + c.why), std::string::npos) << log;
            EXPECT_EQ(log.find("数据库服务没有安装"), std::string::npos) << log;
            EXPECT_FALSE(fs::exists(root.dir / "b.QBK"));
            // The engine opened nothing of the folder: the file the link names is as it was.
            EXPECT_TRUE(test::ReadFile(secret) == "the owner's own") << fs::file_size(secret) << " bytes";
            EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_FALSE(fs::exists(c.folder + "/.qx-owner")) << c.folder;
        }
    }
    EXPECT_FALSE(fs::exists(open / "new")) << "nothing is made below a folder that is not safe";
}
