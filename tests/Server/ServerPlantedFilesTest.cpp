// Commands an administrator runs as root on an install whose data and settings folders
// belong to the service user, as README's "Running as a service" sets it up (the
// service user here is "nobody"), after that user planted links and FIFOs there:
// nothing of root's outside the install changes, not a byte nor a mode, and the log
// says what was refused or worked around.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <thread>

#include "qxServerTestRoot.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

using RootsFolder = test::PrivateFolder;  // of root's, outside the install

// The install as the service leaves it: Data (with the backup folder) and Config the
// service user's, the program folder root's; the demo database root's own, mode 0600.
void HandOver(const test::ServerRoot& install) {
    fs::create_directories(install.server / "Data/自动备份");
    test::GiveToOtherUser(install.server / "Data");
    test::GiveToOtherUser(install.server / "Config");
    const fs::path demo = install.server / "Data/Demo.QDB";
    ASSERT_EQ(::chown(demo.c_str(), 0, 0), 0);
    fs::permissions(demo, fs::perms::owner_read | fs::perms::owner_write);
}

std::vector<std::string> DaemonArgs(const test::ServerRoot& install) {
    return {"--daemon", "--root", install.server.string(), "--address", "127.0.0.1", "--port",
            std::to_string(test::FreePort()), "--assist-port", std::to_string(test::FreePort())};
}

// FIREBIRD_LOCK removed for the programs the test starts, while it lives.
struct NoLockEnv {
    std::string saved = std::getenv("FIREBIRD_LOCK") ? std::getenv("FIREBIRD_LOCK") : "";
    bool active;
    explicit NoLockEnv(bool on) : active(on) {
        if (active) ::unsetenv("FIREBIRD_LOCK");
    }
    ~NoLockEnv() {
        if (active && !saved.empty()) ::setenv("FIREBIRD_LOCK", saved.c_str(), 1);
    }
};

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(QxServerAsRoot, LinksAndFifosTheServiceUserPlantedChangeNothingOfRootsAndTheLogSaysWhy) {
    if (!RunsAsRoot()) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    const std::string nobody = test::TheOtherUser().name;
    enum Command { Backup, Start };
    struct Case {
        const char* name;
        Command command;
        int exit;  // Start: 0 = serves, then stops cleanly
        std::function<std::vector<test::FileStep>(const fs::path& server, const RootsFolder& root)> plant;
        std::function<std::string(const fs::path& server, const RootsFolder& root)> logged;
        std::function<void(const test::ServerRoot& install, const RootsFolder& root)> prepare = {};
        bool withoutLockEnv = false;
    };
    const std::string today = test::TodayFolderName();
    const std::vector<Case> cases{
        {"the single-instance lock is a link to root's file", Backup, 1,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Link, s / "Data/qxServer.lock", r.secret.string()}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "单实例锁文件 " + (s / "Data/qxServer.lock").string() + " 不能使用：它是符号链接。";
         }},
        {"the single-instance lock is a link to a file still to be made", Start, 1,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{
                 {test::FileStep::Link, s / "Data/qxServer.lock", (r.dir / "made-by-root").string()}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "单实例锁文件 " + (s / "Data/qxServer.lock").string() + " 不能使用：它是符号链接。";
         }},
        {"the account-set list's temporary file is a link", Backup, 0,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Link, s / "Config/Profiles.xml.tmp", r.secret.string()}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "写入账套定义文件 " + (s / "Config/Profiles.xml").string() + " 时发现 " +
                    (s / "Config/Profiles.xml.tmp").string() + " 是符号链接，已删除（没有跟随），重新建立。";
         }},
        {"the settings' temporary file is a link when the scheduler saves them", Start, 0,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Link, s / "Config/qxServer.xml.tmp", r.secret.string()}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "写入服务器配置文件 " + (s / "Config/qxServer.xml").string() + " 时发现 " +
                    (s / "Config/qxServer.xml.tmp").string() + " 是符号链接，已删除（没有跟随），重新建立。";
         },
         [](const test::ServerRoot& install, const RootsFolder&) {
             // A last backup in the future: the scheduler saves the settings at its first look.
             install.WriteConfig({{"LastBackupTime", test::ConfigDay(2)}});
         }},
        {"today's backup folder is a link to root's folder", Backup, 1,
         [today](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Link, s / "Data/自动备份" / today, r.dir.path().string()}};
         },
         [today](const fs::path& s, const RootsFolder&) {
             return (s / "Data/自动备份" / today).string() + " 是符号链接，它所在的目录其他用户可以写入";
         }},
        {"the backup folder is a link and the account-set list names a database in root's folder", Start, 0,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Remove, s / "Data/自动备份", ""},
                                                {test::FileStep::Link, s / "Data/自动备份", r.dir.path().string()}};
         },
         [](const fs::path& s, const RootsFolder& r) {
             return "发现中断的备份或恢复留下的文件 " + (r.dir / "fd.qdb.restoring").string() + "，没有删除：它不在 " +
                    (s / "Data").string();
         },
         [](const test::ServerRoot& install, const RootsFolder& r) {
             r.Add("an old backup.QBK.part", "root's backup");
             r.Add("fd.qdb.restoring", "root's database");
             r.Add("分店_TempBack!@#$!!!!.QDB.part", "root's copy");
             install.AddProfile("分店", r.dir / "fd.qdb");
         }},
        {"a FIFO at an upgrade's journal", Start, 0,
         [](const fs::path& s, const RootsFolder&) {
             return std::vector<test::FileStep>{{test::FileStep::Fifo, s / "Data/演示账套_TempBack!@#$!!!!.QDB.upgrade", ""}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "升级记录文件 " + (s / "Data/演示账套_TempBack!@#$!!!!.QDB.upgrade").string() +
                    " 不能采用：它不是普通文件。安全副本没有放回，账套<演示账套>没有改动";
         }},
        {"a FIFO in place of the account-set list", Backup, 1,
         [](const fs::path& s, const RootsFolder&) {
             return std::vector<test::FileStep>{{test::FileStep::Fifo, s / "Config/Profiles.xml", ""}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "账套定义文件 " + (s / "Config/Profiles.xml").string() + " 无法读取：";
         },
         [](const test::ServerRoot& install, const RootsFolder&) { fs::remove(install.server / "Config/Profiles.xml"); }},
        {"the settings name root's folder as the engine's lock folder", Backup, 1, {},
         [nobody](const fs::path& s, const RootsFolder& r) {
             return "数据库引擎的锁目录 " + r.dir.path().string() + " 不能使用：不安全：它由 " +
                    (s / "Config/qxServer.xml").string() + " 的 LockFolder 指定，该文件属于用户 " + nobody +
                    "，不属于本进程的用户 root";
         },
         [](const test::ServerRoot& install, const RootsFolder& r) {
             install.WriteConfig({{"LockFolder", r.dir.path().string()}});
         },
         true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServerRoot install;
        RootsFolder root;
        if (c.prepare) c.prepare(install, root);
        HandOver(install);
        if (c.plant) {
            ASSERT_EQ(test::AsOtherUser(c.plant(install.server, root)), "");
        }
        const auto before = root.Snapshot();
        NoLockEnv lockEnv(c.withoutLockEnv);
        if (c.command == Backup) {
            EXPECT_EQ(test::RunServer(install, {"--root", install.server.string(), "--backup", kDemo}, 120s), c.exit)
                << install.Log();
        } else if (c.exit != 0) {
            EXPECT_EQ(test::RunServer(install, DaemonArgs(install), 120s), c.exit) << install.Log();
        } else {
            test::ServerProcess server(install);
            EXPECT_TRUE(server.WaitListening(60s)) << install.Log();
            for (int i = 0; i < 300 && install.Log().find(c.logged(install.server, root)) == std::string::npos; ++i)
                std::this_thread::sleep_for(100ms);
            EXPECT_EQ(server.Stop(), 0) << install.Log();
        }
        EXPECT_NE(install.Log().find(c.logged(install.server, root)), std::string::npos) << install.Log();
        EXPECT_EQ(root.Snapshot(), before) << "root's folder changed";
        if (c.command == Backup && c.exit == 0) {  // the backup keeps the database's mode
            const fs::path folder = install.server / "Data/自动备份" / today;
            ASSERT_TRUE(fs::is_directory(folder)) << install.Log();
            for (const auto& e : fs::directory_iterator(folder))
                EXPECT_EQ(test::StateOf(e.path()).mode, 0600u) << e.path();
        }
    }
}

namespace {

// The names a backup of the demo account set into today's folder takes in the next
// minute and a half, the finished and the unfinished one.
std::vector<std::string> PredictedBackupNames() {
    std::vector<std::string> names;
    const std::time_t now = std::time(nullptr);
    for (int s = -2; s < 90; ++s) {
        const std::time_t t = now + s;
        std::tm tm{};
        ::localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
        names.push_back(std::string(kDemo) + "-" + stamp + ".QBK");
        names.push_back(names.back() + ".part");
    }
    return names;
}

// As the other user, until killed: keeps links to root's file at every name the backup
// may take, and puts a link to root's folder in place of each work folder a backup
// makes (renamed away). Only system calls in the child.
pid_t StartPlanter(const fs::path& folder, const std::vector<std::string>& names, const RootsFolder& root) {
    const test::OtherUser user = test::TheOtherUser();
    const std::string secret = root.secret.string(), rootsDir = root.dir.path().string();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) ::_exit(1);
    alignas(8) char buf[8192];
    char moved[512];
    for (;;) {
        for (const auto& n : names) ::symlinkat(secret.c_str(), dir, n.c_str());
        ::lseek(dir, 0, SEEK_SET);
        for (long len; (len = ::syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0;) {
            for (long at = 0; at < len;) {
                const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
                at += e->d_reclen;
                const char* name = e->d_name;
                if (e->d_type != DT_DIR || std::strncmp(name, ".qxbackup-", 10) != 0) continue;
                const size_t n = std::strlen(name);
                if (n + 8 > sizeof moved) continue;
                std::memcpy(moved, name, n);
                std::memcpy(moved + n, "-moved", 7);
                if (::renameat(dir, name, dir, moved) == 0) ::symlinkat(rootsDir.c_str(), dir, name);
            }
        }
    }
}

}  // namespace

TEST(QxServerAsRoot, ABackupGoesWhereItShouldWhateverIsPlantedAtItsNamesMeanwhile) {
    if (!RunsAsRoot()) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    // The names are of one day: not across midnight.
    if (test::ConfigTimeOfDay(0).substr(11, 8) >= "23:58:00") std::this_thread::sleep_for(125s);
    test::ServerRoot install;
    RootsFolder root;
    HandOver(install);
    const fs::path today = install.server / "Data/自动备份" / test::TodayFolderName();
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Folder, today, ""}}), "");
    const auto before = root.Snapshot();
    const pid_t planter = StartPlanter(today, PredictedBackupNames(), root);
    ASSERT_GT(planter, 0);
    std::this_thread::sleep_for(200ms);
    const int code = test::RunServer(install, {"--root", install.server.string(), "--backup", kDemo}, 120s);
    ::kill(planter, SIGKILL);
    ::waitpid(planter, nullptr, 0);
    EXPECT_EQ(code, 0) << install.Log();
    EXPECT_EQ(root.Snapshot(), before) << "root's folder changed";
    // The backup is a regular file of the database's mode where the log says.
    const std::string log = install.Log();
    const std::string done = "账套<" + std::string(kDemo) + ">备份成功完成！";
    const size_t at = log.find(done);
    ASSERT_NE(at, std::string::npos) << log;
    const fs::path file = log.substr(at + done.size(), log.find('\n', at) - at - done.size());
    EXPECT_EQ(file.parent_path(), today);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
    EXPECT_GT(fs::file_size(file), 100000u);
    EXPECT_EQ(test::StateOf(file).mode, 0600u);
}
