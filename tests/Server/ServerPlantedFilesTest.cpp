// Commands an administrator runs as root on an install whose data and settings folders
// belong to the service user, as README's "Running as a service" sets it up (the
// service user here is "nobody"), after that user planted links and FIFOs there: each
// run becomes the service user first, so nothing of root's outside the install changes,
// not a byte nor a mode, what the runs make is the service's, and the log says what was
// refused or worked around. On root's own install, root's control window loads nothing
// from the folders another user's environment names.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "qxServerTestRoot.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

using RootsFolder = test::PrivateFolder;  // of root's, outside the install

// The install as the service leaves it: Data (with the backup folder) and Config the
// service user's, the program folder root's; the demo database of mode 0600.
void HandOver(const test::ServerRoot& install) {
    fs::create_directories(install.server / "Data/自动备份");
    fs::permissions(install.server / "Data/Demo.QDB", fs::perms::owner_read | fs::perms::owner_write);
    test::GiveToOtherUser(install.server / "Data");
    test::GiveToOtherUser(install.server / "Config");
}

std::vector<std::string> DaemonArgs(const test::ServerRoot& install) {
    return {"--daemon", "--root", install.server.string(), "--address", "127.0.0.1", "--port",
            std::to_string(test::FreePort()), "--assist-port", std::to_string(test::FreePort())};
}

// FIREBIRD_LOCK (a folder of root's) removed for the programs the test starts, while it
// lives: a command root runs works as the service user, whose lock folder is its own
// Data/.lock.
struct NoLockEnv {
    std::string saved = std::getenv("FIREBIRD_LOCK") ? std::getenv("FIREBIRD_LOCK") : "";
    NoLockEnv() { ::unsetenv("FIREBIRD_LOCK"); }
    ~NoLockEnv() {
        if (!saved.empty()) ::setenv("FIREBIRD_LOCK", saved.c_str(), 1);
    }
};

bool RunsAsRoot() { return ::geteuid() == 0; }

}  // namespace

TEST(QxServerAsRoot, LinksAndFifosTheServiceUserPlantedChangeNothingOfRootsAndTheLogSaysWhy) {
    if (!RunsAsRoot()) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    enum Command { Backup, Start };
    struct Case {
        const char* name;
        Command command;
        int exit;  // Start: 0 = serves, then stops cleanly
        std::function<std::vector<test::FileStep>(const fs::path& server, const RootsFolder& root)> plant;
        std::function<std::string(const fs::path& server, const RootsFolder& root)> logged;
        std::function<void(const test::ServerRoot& install, const RootsFolder& root)> prepare = {};
    };
    NoLockEnv lockEnv;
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
             // Followed as the service user: into a folder it may not enter.
             return "不能写入备份文件 " + (s / "Data/自动备份" / today).string() + "/";
         }},
        {"the backup folder is a link and the account-set list names a database in root's folder", Start, 0,
         [](const fs::path& s, const RootsFolder& r) {
             return std::vector<test::FileStep>{{test::FileStep::Remove, s / "Data/自动备份", ""},
                                                {test::FileStep::Link, s / "Data/自动备份", r.dir.path().string()}};
         },
         [](const fs::path& s, const RootsFolder&) {
             return "检查中断的备份时不能打开 " + (s / "Data/自动备份").string() + "：";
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
         [](const fs::path&, const RootsFolder& r) {
             return "数据库引擎的锁目录 " + r.dir.path().string() + " 不能使用：不能写入（没有权限）";
         },
         [](const test::ServerRoot& install, const RootsFolder& r) {
             install.WriteConfig({{"LockFolder", r.dir.path().string()}});
         }}};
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
    NoLockEnv lockEnv;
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

namespace {

// What a folder holds, links not followed: kind, mode, owner, inode and bytes of each entry.
struct EntryState {
    char kind = '?';  // f file, d folder, l link, p FIFO
    unsigned mode = 0;
    uid_t owner = 0;
    ino_t inode = 0;
    std::string bytes;  // a file's content, a link's target
    bool operator==(const EntryState&) const = default;
};

void PrintTo(const EntryState& e, std::ostream* out) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", e.mode);
    *out << e.kind << " " << mode << " uid " << e.owner << " inode " << e.inode << " " << e.bytes.size() << " bytes";
}

std::map<std::string, EntryState> Tree(const fs::path& top) {
    std::map<std::string, EntryState> tree;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        EntryState e;
        e.mode = st.st_mode & 07777;
        e.owner = st.st_uid;
        e.inode = st.st_ino;
        if (S_ISREG(st.st_mode)) e.kind = 'f', e.bytes = test::ReadFile(it->path());
        else if (S_ISDIR(st.st_mode)) e.kind = 'd';
        else if (S_ISLNK(st.st_mode)) e.kind = 'l', e.bytes = fs::read_symlink(it->path()).string();
        else if (S_ISFIFO(st.st_mode)) e.kind = 'p';
        tree[fs::relative(it->path(), top).string()] = e;
    }
    return tree;
}

// Entries below the folder whose owner is not the user.
std::vector<std::string> NotOwnedBy(const fs::path& folder, uid_t user) {
    std::vector<std::string> other;
    for (const auto& [name, e] : Tree(folder))
        if (e.owner != user) other.push_back(name + " (uid " + std::to_string(e.owner) + ")");
    return other;
}

}  // namespace

// Root runs the server and its commands on an install the service user has had: the
// settings name a backup folder of root's, a database of root's lies behind a link in
// place of the demo database, the demo database is current. Each run becomes the
// service user first, so root's files stay as they were (not a byte, a mode or an
// inode), and everything the runs make under Data is the service's.
TEST(QxServerAsRoot, CommandsWorkAsTheServiceUserSoRootsFilesStayAndWhatTheyMakeIsTheServices) {
    if (!RunsAsRoot()) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    const test::OtherUser service = test::TheOtherUser();
    test::ServerRoot install;
    install.CopyTemplate();
    RootsFolder roots;
    // Root's: leftovers a start would remove in a backup folder of its own, a listed
    // account set with an unfinished restore beside it, and a database of its own.
    roots.Add("old.QBK.part", "root's backup");
    fs::create_directories(roots.dir / "sub/.qxbackup-abc123");
    roots.Add("sub/deep.QBK.part", "root's deeper backup");
    roots.Add("fd.qdb", "root's database");
    roots.Add("fd.qdb.restoring", "root's restore");
    fs::copy_file(install.server / "Data/Demo.QDB", roots.dir / "roots.QDB");
    fs::permissions(roots.dir / "roots.QDB", fs::perms::owner_read | fs::perms::owner_write);
    install.AddProfile("分店", roots.dir / "fd.qdb");
    install.WriteConfig({{"BackupPath", roots.dir.path().string()}});
    HandOver(install);
    const fs::path data = install.server / "Data", demo = data / "Demo.QDB";
    // A name that would forge a log line.
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Write, data / "x\n2099-01-01 00:00:00 伪造的日志行.QBK.part", "x"}}), "");
    const auto rootsBefore = Tree(roots.dir.path());
    NoLockEnv lockEnv;
    const std::string becomes = "已改以该用户（用户号 " + std::to_string(service.uid);
    auto command = [&](std::vector<std::string> args) {
        args.insert(args.begin() + (args.front() == "/u" ? 1 : 0), {"--root", install.server.string()});
        return test::RunServer(install, args, 120s);
    };

    {  // A start: the cleanup cannot enter root's folder, and says so.
        test::ServerProcess server(install);
        ASSERT_TRUE(server.WaitListening(60s)) << install.Log();
        EXPECT_EQ(server.Stop(), 0) << install.Log();
    }
    std::string log = install.Log();
    EXPECT_NE(log.find(becomes), std::string::npos) << log;
    EXPECT_NE(log.find("检查中断的备份时不能打开 " + roots.dir.path().string()), std::string::npos) << log;
    EXPECT_NE(log.find("x\\n2099-01-01 00:00:00 伪造的日志行.QBK.part，已删除。"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2099-01-01 00:00:00 伪造的日志行"), std::string::npos) << log;
    // A backup into root's folder fails.
    EXPECT_EQ(command({"--backup", kDemo}), 1) << install.Log();
    EXPECT_EQ(Tree(roots.dir.path()), rootsBefore) << install.Log();

    // A link in place of the demo database leads to what the service may open: nothing of root's.
    fs::rename(demo, data / "Demo.kept");
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Link, demo, (roots.dir / "roots.QDB").string()}}), "");
    install.WriteConfig({});
    ASSERT_EQ(::chown((install.server / "Config/qxServer.xml").c_str(), service.uid, service.gid), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"/u"}, {"--upgrade", kDemo}, {"--backup", kDemo}, {"--backup", kDemo, "--to", (data / "a.QBK").string()}}) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(command(args), 1) << install.Log();
        EXPECT_TRUE(fs::is_symlink(demo));
    }
    EXPECT_EQ(Tree(roots.dir.path()), rootsBefore) << install.Log();
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Remove, demo, ""}}), "");
    fs::rename(data / "Demo.kept", demo);

    // The demo database is current: an upgrade leaves it the same file.
    const EntryState demoBefore = Tree(data).at("Demo.QDB");
    for (const auto& args : std::vector<std::vector<std::string>>{{"/u"}, {"--upgrade", kDemo}}) {
        SCOPED_TRACE(args.front());
        const size_t from = install.Log().size();
        EXPECT_EQ(command(args), 0) << install.Log();
        EXPECT_NE(install.Log().find("已经是最新账套，不能升级！", from), std::string::npos) << install.Log().substr(from);
        const EntryState after = Tree(data).at("Demo.QDB");
        EXPECT_EQ(after.inode, demoBefore.inode);
        EXPECT_EQ(after.owner, service.uid);
        EXPECT_EQ(after.mode, demoBefore.mode);
    }
    // A backup into the default folder on a fresh install, then the service serves.
    fs::remove_all(data / "自动备份");
    fs::remove(data / "qxServer.lock");
    EXPECT_EQ(command({"--backup", kDemo}), 0) << install.Log();
    EXPECT_TRUE(fs::is_directory(data / "自动备份" / test::TodayFolderName())) << install.Log();
    {
        test::ServerProcess server(install);
        ASSERT_TRUE(server.WaitListening(60s)) << install.Log();
        test::LoginClient admin(server.Port());
        EXPECT_EQ(admin.Login("0", ""), "OK") << install.Log();
        EXPECT_EQ(test::ServerRefusal([&] { admin.main->BackupProfile(kDemo, "服务.QBK"); }), "(no error)");
        EXPECT_EQ(server.Stop(), 0) << install.Log();
    }
    EXPECT_EQ(NotOwnedBy(data, service.uid), std::vector<std::string>{}) << install.Log();
    EXPECT_EQ(NotOwnedBy(install.server / "Config", service.uid), std::vector<std::string>{}) << install.Log();
    EXPECT_EQ(Tree(roots.dir.path()), rootsBefore) << install.Log();
}

namespace {

// As the other user, until killed: swaps a folder of its own in and out at `name` in
// `area` by renames, `kept` taking what was there meanwhile. Only system calls in the child.
pid_t StartSwapper(const fs::path& area, const char* name, const char* mine, const char* kept) {
    const test::OtherUser user = test::TheOtherUser();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
    const int dir = ::open(area.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) ::_exit(1);
    for (;;) {
        ::renameat(dir, name, dir, kept);
        ::renameat(dir, mine, dir, name);
        ::usleep(700);
        ::renameat(dir, name, dir, mine);
        ::renameat(dir, kept, dir, name);
        ::usleep(900);
    }
}

// Root-owned entries below the folder, by inode.
std::set<ino_t> RootsEntries(const fs::path& folder) {
    std::set<ino_t> found;
    for (const auto& [name, e] : Tree(folder))
        if (e.owner == 0) found.insert(e.inode);
    return found;
}

}  // namespace

// Server/Data is a link root made into a folder the service user can write, where Data
// (and the account set in it) is root's: that user swaps a folder of its own in and out
// there (its Demo.QDB a link to root's database elsewhere) while root runs `--backup`.
// The link's way passes a folder of that user's, so every run works as that user: root's
// database keeps every byte, and nothing of root's is made or written where that user
// reads.
TEST(QxServerAsRoot, RootRunsThroughALinkIntoTheServiceUsersFolderWorkAsThatUserWhateverItSwaps) {
    if (!RunsAsRoot()) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    const test::OtherUser service = test::TheOtherUser();
    test::ServerRoot install;
    RootsFolder roots;
    fs::copy_file(install.server / "Data/Demo.QDB", roots.dir / "roots.QDB");
    fs::permissions(roots.dir / "roots.QDB", fs::perms::owner_read | fs::perms::owner_write);
    const fs::path area = install.dir / "area";
    fs::create_directories(area);
    ASSERT_EQ(::chown(area.c_str(), service.uid, service.gid), 0);
    fs::rename(install.server / "Data", area / "Data");
    fs::create_directory_symlink(area / "Data", install.server / "Data");
    ASSERT_EQ(test::AsOtherUser({{test::FileStep::Folder, area / "mine", ""},
                                 {test::FileStep::Link, area / "mine/Demo.QDB", (roots.dir / "roots.QDB").string()}}),
              "");
    const auto rootsBefore = Tree(roots.dir.path());
    const auto rootsInArea = RootsEntries(area);
    NoLockEnv lockEnv;
    const pid_t swapper = StartSwapper(area, "Data", "mine", "Data.root");
    ASSERT_GT(swapper, 0);
    const int runs = 4;
    for (int i = 0; i < runs; ++i)
        test::RunServer(install, {"--root", install.server.string(), "--backup", kDemo}, 120s);
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    const std::string log = install.Log();
    size_t became = 0;
    for (size_t at = 0; (at = log.find("已改以该用户（用户号 " + std::to_string(service.uid), at)) != std::string::npos; ++at)
        ++became;
    EXPECT_EQ(became, static_cast<size_t>(runs)) << log;
    EXPECT_EQ(Tree(roots.dir.path()), rootsBefore) << log;
    std::vector<std::string> made;
    for (const auto& [name, e] : Tree(area))
        if (e.owner == 0 && !rootsInArea.count(e.inode)) made.push_back(name);
    EXPECT_EQ(made, std::vector<std::string>{}) << "root made these where the service user reads\n" << log;
}

namespace {

// Variables set in the environment of the programs the test starts, while it lives.
class ProgramEnv {
public:
    explicit ProgramEnv(const std::vector<std::pair<std::string, std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* was = std::getenv(name.c_str());
            saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~ProgramEnv() {
        for (const auto& [name, was] : saved_)
            if (was) ::setenv(name.c_str(), was->c_str(), 1);
            else ::unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

// Root starts the control window on an install of its own (it stays root) from an
// environment that names another user's folders for Qt's plug-ins (each holding a
// platform plug-in that leaves a mark when loaded), for Qt's fonts and for fontconfig (his
// settings naming his fonts and his cache). The window serves, the log names each
// variable not used, and nothing of his is loaded or even opened.
TEST(QxServerAsRoot, TheControlWindowTakesNoPlugInOrFontFromFoldersItsEnvironmentNames) {
    if (!RunsAsRoot()) GTEST_SKIP() << "the folders of another user need root";
    test::ServerRoot install;
    test::TempDir dir;
    const fs::path his = dir / "his";
    const std::vector<fs::path> folders{his,          his / "platforms", his / "plugins", his / "plugins/platforms",
                                        his / "fonts", his / "conf",      his / "cache"};
    for (const fs::path& f : folders) fs::create_directories(f);
    for (const char* platform : {"libqxcb.so", "libqoffscreen.so"})
        for (const fs::path& to : {his / "platforms" / platform, his / "plugins/platforms" / platform})
            fs::copy_file(QX_PLANTED_PLATFORM, to);
    fs::copy_file("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", his / "fonts/his.ttc");
    const std::string conf = "<?xml version=\"1.0\"?>\n<fontconfig><dir>" + (his / "fonts").string() + "</dir><cachedir>" +
                             (his / "cache").string() + "</cachedir></fontconfig>\n";
    for (const fs::path& f : {his / "fonts.conf", his / "conf/fonts.conf"}) test::WriteFile(f, conf);
    test::GiveToOtherUser(his);
    const fs::path mark = dir / "mark";
    const std::vector<std::pair<std::string, std::string>> named{
        {"QT_QPA_PLATFORM_PLUGIN_PATH", (his / "platforms").string()},
        {"QT_PLUGIN_PATH", (his / "plugins").string()},
        {"QT_QPA_FONTDIR", (his / "fonts").string()},
        {"FONTCONFIG_FILE", (his / "fonts.conf").string()},
        {"FONTCONFIG_PATH", (his / "conf").string()}};
    ProgramEnv env(named);
    ProgramEnv markEnv({{"QX_PLANTED_MARK", mark.string()}});
    test::FileWatch watch(folders);
    ASSERT_TRUE(watch.Watching(folders.size()));
    {
        test::ServerProcess server(install, "--window");
        ASSERT_TRUE(server.WaitListening()) << install.Log();
        test::LoginClient admin(server.Port());
        EXPECT_EQ(admin.Login("0", ""), "OK") << install.Log();
        EXPECT_EQ(server.Stop(), 0) << install.Log();
    }
    const std::string log = install.Log();
    EXPECT_EQ(log.find("已改以该用户"), std::string::npos) << log;
    for (const auto& [name, value] : named)
        EXPECT_NE(log.find("以 root 运行，没有采用环境变量 " + name + "（" + value + "）："), std::string::npos)
            << name << "\n" << log;
    EXPECT_FALSE(fs::exists(mark)) << test::ReadFile(mark);
    EXPECT_EQ(watch.Touched(), std::set<std::string>{});
}
