// The real qxServer as an administrator runs it: the automatic backup, start-up
// failures that must name their cause and end with a non-zero code, a demo
// database that does not open, files left by an interrupted backup or restore
// (wherever the backup was written), and backup and restore asked for by a client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <thread>

#include "qxClient.h"
#include "qxLibrary_Intf.h"
#include "qxParams.h"
#include "qxRemotingErrors.h"
#include "qxOwnFiles.h"
#include "qxServerTestRoot.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

// One connection to the server under test. The constructor does not log in, so a test can hold
// several clients, log each in as a different user and check failing logins by their text.
struct Client {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::IqxService> main;
    explicit Client(uint16_t port) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        main = services::CoqxService::Create(ch);
    }
    // Answers "OK" or the server's error text, so that a failed comparison prints the reason for
    // the refusal.
    std::string Login(const std::string& user, const std::string& password, const std::string& set = kDemo) {
        std::string error;
        return services::CoLoginService::Create(ch)->ClientLogin(user, password, set, error) ? std::string("OK")
                                                                                              : error;
    }
    // Sent as a bare message naming interface and operation. The channel object stays with the
    // client; what ends is the user's login, which the restore test relies on.
    void Logout() {
        remoting::Message req;
        req.interfaceName = "LoginService";
        req.name = "Logout";
        ch->Dispatch(std::move(req));
    }
    // The message of the server's refusal, "" when the call went through.
    template <class F>
    static std::string Refusal(F f) {
        // Only a refusal by the server is turned into text. Other exceptions, a lost connection
        // for one, pass through and fail the test instead of looking like a refusal.
        try {
            f();
        } catch (const remoting::EServerException& e) {
            return e.ServerMessage();
        }
        return {};
    }
};

std::vector<fs::path> Files(const fs::path& folder, const std::string& pattern) {
    std::vector<fs::path> r;
    // With the error code a folder that does not exist yet gives an empty range instead of an
    // exception, so callers can poll for a folder the server has still to create.
    std::error_code ec;
    // The pattern must match the whole file name, not a part of it, and the folders above the file
    // are not looked at; subfolders are searched too.
    const std::regex re(pattern);
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (std::regex_match(e.path().filename().string(), re)) r.push_back(e.path());
    return r;
}

std::vector<std::string> DaemonArgs(const test::ServerRoot& root, uint16_t port) {
    // The assist port is picked afresh on each call, so it stays free even in the test that
    // occupies the remoting port on purpose.
    return {"--daemon", "--root", root.server.string(), "--address", "127.0.0.1", "--port", std::to_string(port),
            "--assist-port", std::to_string(test::FreePort())};
}

}  // namespace

TEST(QxServerAdmin, BackupDueASecondAfterTheStartIsWrittenToTheDatedFolder) {
    test::ServerRoot root;
    // Close to midnight the time of day would wrap: wait for the new day.
    if (test::ConfigTimeOfDay(0).substr(11, 8) >= "23:59:50") std::this_thread::sleep_for(15s);
    // The due time lies one second ahead and the last backup one day back, so today's run is still
    // open when the server comes up.
    root.WriteConfig({{"AutoBackup", "True"},
                      {"BackupTimeType", "0"},
                      {"BackupTime", test::ConfigTimeOfDay(1)},
                      {"LastBackupTime", test::ConfigDay(-1)},
                      {"BackupProfiles", kDemo}});
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    const fs::path today = root.server / "Data/自动备份" / test::TodayFolderName();
    const std::string name = std::string(kDemo) + R"(-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.QBK)";
    std::vector<fs::path> found;
    // Up to 600 rounds of 100 ms give the backup about a minute; the loop ends as soon as a file
    // with the final name appears.
    for (int i = 0; i < 600 && found.empty(); ++i) {
        found = Files(today, name);
        if (found.empty()) std::this_thread::sleep_for(100ms);
    }
    // Exactly one file: a second would mean that the same due time had started two backups.
    ASSERT_EQ(found.size(), 1u) << root.Log();
    EXPECT_GT(fs::file_size(found[0]), 100000u);
    // The backup is written under a .part name first; none may remain once the final file is
    // there.
    EXPECT_TRUE(Files(root.server / "Data", R"(.*\.part)").empty());
    // The run is recorded: the last backup time is today.
    for (int i = 0; i < 50; ++i) {
        // The backup file can appear before the configuration is rewritten, so this polls for up
        // to 5 seconds. Only the date is compared, as the time of day is not known in advance.
        if (test::ReadFile(root.server / "Config/qxServer.xml").find("<LastBackupTime>" + test::TodayFolderName()) !=
            std::string::npos)
            break;
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(test::ReadFile(root.server / "Config/qxServer.xml").find("<LastBackupTime>" + test::TodayFolderName()),
              std::string::npos);
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}

TEST(QxServerAdmin, UnreadableConfigurationOrTakenPortEndsTheStartNamingIt) {
    // Each case breaks one thing a start needs. An empty file name selects the branch that
    // occupies the port instead of writing a file.
    struct Case {
        const char* what;
        const char* file;  // "" for the taken port
        const char* content;
    } cases[] = {
        {"empty server configuration", "Config/qxServer.xml", ""},
        {"malformed server configuration", "Config/qxServer.xml", "<qxServer><HTTPPort>7798</qxServer>"},
        {"empty account-set list", "Config/Profiles.xml", ""},
        {"malformed account-set list", "Config/Profiles.xml", "<Connections><Definitions>"},
        {"taken remoting port", "", ""},
    };
    for (const auto& c : cases) {
        // A fresh install for each case keeps the file set aside in one from being counted in the
        // next.
        test::ServerRoot root;
        const uint16_t port = test::FreePort();
        int taker = -1;
        if (*c.file) {
            test::WriteFile(root.server / c.file, c.content);
        } else {
            taker = ::socket(AF_INET, SOCK_STREAM, 0);
            // The reserved port may still be in TIME_WAIT from its last user; a listener
            // holds it against the server all the same.
            const int on = 1;
            ::setsockopt(taker, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            ASSERT_EQ(::bind(taker, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            // Binding alone is not enough here: the socket has to listen to hold the port, and it
            // stays open until the server has ended and the log is checked.
            ASSERT_EQ(::listen(taker, 1), 0);
        }
        // The server has to end by itself with code 1 within the minute; a start that carried on
        // despite the fault would not give this result.
        EXPECT_EQ(test::RunServer(root, DaemonArgs(root, port), 60s), 1) << c.what << "\n" << root.Log();
        const std::string log = root.Log();
        // The C++ runtime prints this text when an exception goes uncaught, so its absence shows
        // that the failure was handled and reported.
        EXPECT_EQ(log.find("terminate called"), std::string::npos) << c.what;
        if (*c.file) {
            const fs::path file = root.server / c.file;
            EXPECT_NE(log.find(file.string()), std::string::npos) << c.what << "\n" << log;
            // The bad file is moved aside under its own name plus ".bad-" and a suffix. The checks
            // below want exactly one such file with unchanged content, so an administrator can
            // still recover what was in it.
            EXPECT_FALSE(fs::exists(file)) << c.what << ": the bad file stays in place";
            auto aside = Files(file.parent_path(), file.filename().string() + R"(\.bad-.*)");
            ASSERT_EQ(aside.size(), 1u) << c.what;
            EXPECT_EQ(test::ReadFile(aside[0]), c.content) << c.what;
        } else {
            EXPECT_NE(log.find("远程调用端口 " + std::to_string(port)), std::string::npos) << log;
            ::close(taker);
        }
    }
}

TEST(QxServerAdmin, EveryStartWithoutAnAccountSetSaysSo) {
    test::ServerRoot root;
    test::WriteFile(root.server / "Config/Profiles.xml", "<?xml version=\"1.0\"?><Connections><Defin");
    // The first start meets the malformed list, moves it away and ends with 1. From then on the
    // list is missing rather than malformed, which is the state the loop below tests.
    EXPECT_EQ(test::RunServer(root, DaemonArgs(root, test::FreePort()), 60s), 1) << root.Log();  // set aside
    const std::string warning = "警告：服务器没有可用的账套（" + (root.server / "Config/Profiles.xml").string() +
                                " 不存在），客户端不能登录。";
    // Two starts, because a warning given only on the first one would be missed by whoever starts
    // the server later.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        // The log grows across starts. Remembering its size and searching from there keeps a
        // warning of an earlier start from satisfying this one.
        const size_t from = root.Log().size();
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        EXPECT_NE(root.Log().find(warning, from), std::string::npos) << root.Log().substr(from);
        EXPECT_EQ(server.Stop(), 0);
    }
    // With an account set listed the warning is not there.
    test::WriteFile(root.server / "Config/Profiles.xml", test::ReadFile(QX_PROFILES_XML));
    const size_t from = root.Log().size();
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    // Only the beginning of the warning is searched for, without the path, so that it would be
    // found whatever file it named.
    EXPECT_EQ(root.Log().find("警告：服务器没有可用的账套", from), std::string::npos) << root.Log().substr(from);
}

TEST(QxServerAdmin, DemoDatabaseThatDoesNotOpenLeavesTheOtherAccountSetsServed) {
    test::ServerRoot root;
    const fs::path branch = root.server / "Data/fd.qdb";
    // The copy has to be taken before the demo database is overwritten below, or the second
    // account set would be broken as well.
    fs::copy_file(root.server / "Data/Demo.QDB", branch);
    root.AddProfile("分店", branch);
    test::WriteFile(root.server / "Data/Demo.QDB", std::string(8192, 'x'));
    {
        // The block ends this server before the demo file is removed and the next one starts on
        // the same root.
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        EXPECT_EQ(Client(server.Port()).Login("10001", "123", "分店"), "OK");
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
    const std::string log = root.Log();
    EXPECT_NE(log.find("演示账套数据库 " + (root.server / "Data/Demo.QDB").string() + " 无法打开"), std::string::npos)
        << log;
    // The second half has the demo database missing instead of unreadable. The log goes too, so
    // that the warning found below can come only from the second start.
    fs::remove(root.server / "Data/Demo.QDB");
    fs::remove(root.LogFile());
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    EXPECT_NE(root.Log().find("警告：演示账套数据库"), std::string::npos) << root.Log();
    EXPECT_EQ(Client(server.Port()).Login("10001", "123", "分店"), "OK");
}

TEST(QxServerAdmin, FilesLeftByAnInterruptedBackupRestoreOrMenuSaveAreMendedAtStart) {
    test::ServerRoot root;
    const fs::path data = root.server / "Data";
    // The demo was being restored when the server was killed: its database is
    // broken, the safety copy is the good one.
    fs::copy_file(data / "Demo.QDB", data / "演示账套_TempBack!@#$!!!!.QDB");
    // The safety copy was taken from the intact file just above; overwriting first would leave
    // nothing good to recover from.
    test::WriteFile(data / "Demo.QDB", std::string(8192, 'x'));
    test::WriteFile(data / "Demo.QDB.restoring", "half a database");
    // A second account set whose database is fine: its safety copy only goes.
    fs::copy_file(data / "演示账套_TempBack!@#$!!!!.QDB", data / "fd.qdb");
    root.AddProfile("分店", data / "fd.qdb");
    // The content is deliberately no database: if the start put this copy in place of the healthy
    // one, the account set would be ruined. It is expected to be deleted and reported.
    test::WriteFile(data / "分店_TempBack!@#$!!!!.QDB", "old");
    // An unfinished scheduled backup.
    fs::create_directories(data / "自动备份/2024-05-03");
    test::WriteFile(data / "自动备份/2024-05-03/分店-2024-05-03_02-00-07.QBK.part", "half a backup");
    // A menu save cut short while it wrote the menu file in place.
    const std::string menu = "<?xml version=\"1.0\"?><Menus><Item DisplayName=\"补写\"/></Menus>";
    // The journal holds the complete new menu, which is what allows the save to be finished at the
    // next start.
    test::WriteFile(data / "Menus.dat.saving", menu);
    // This imitates overwriting in place that stopped after 20 bytes: the start of the new text,
    // followed by what is left of a longer old one.
    test::WriteFile(root.server / "Menus.dat", menu.substr(0, 20) + "<?xml version=\"1.0\"?><Menus>the old, longer menu");

    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    // The log is read once, right after the port opens, so the mending must be finished and
    // reported before clients can connect.
    const std::string log = root.Log();
    EXPECT_NE(log.find("上次保存菜单时中断，菜单文件 " + (root.server / "Menus.dat").string() + " 已补写完成。"),
              std::string::npos)
        << log;
    // The exact comparison also proves that the tail of the longer old menu was cut off.
    EXPECT_EQ(test::ReadFile(root.server / "Menus.dat"), menu);
    EXPECT_FALSE(fs::exists(data / "Menus.dat.saving"));
    for (const char* f : {"Demo.QDB.restoring", "分店-2024-05-03_02-00-07.QBK.part", "分店_TempBack!@#$!!!!.QDB"})
        EXPECT_NE(log.find(f), std::string::npos) << f << " not reported:\n" << log;
    EXPECT_NE(log.find("账套<演示账套>的数据库无法打开，已从中断前的安全副本"), std::string::npos) << log;
    // A search through all of the data folder, so leftovers in the dated backup folder count as
    // well.
    EXPECT_TRUE(Files(data, R"(.*(\.part|\.restoring|_TempBack.*))").empty());
    Client c(server.Port());
    // The login and the version query go to the demo account set, showing that the recovered
    // database really opens.
    EXPECT_EQ(c.Login("10001", "123"), "OK");
    EXPECT_FALSE(c.main->GetServerVersionInfo(kDemo)->ProfileVersion.empty());
}

TEST(QxServerAdmin, ABackupToAFileOfItsOwnThatIsKilledLeavesAPartTheNextStartOrBackupRemovesInsideTheInstall) {
    test::ServerRoot root;
    test::TempDir elsewhere;
    // `--backup --to FILE` killed while it writes FILE.part.
    auto killedBackup = [&](const fs::path& file) {
        // Answers true only when the part file outlived the kill. A backup may finish before the
        // kill reaches it, hence up to ten tries, and callers assert the result because the rest
        // of the test needs that leftover.
        const fs::path part = file.string() + ".part";
        for (int i = 0; i < 10; ++i) {
            test::ChildProcess backup(QX_SERVER_BIN,
                                      {"--root", root.server.string(), "--backup", kDemo, "--to", file.string()});
            // The wait ends on the part file, on the finished file or after 60 seconds. The short
            // polling step matters because the part file may exist only briefly.
            const auto until = std::chrono::steady_clock::now() + 60s;
            while (!fs::exists(part) && !fs::exists(file) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(1ms);
            if (fs::exists(part)) {
                backup.Kill();
                // The backup may have completed between the check and the kill, in which case the
                // part file is gone and the round does not count.
                if (fs::exists(part)) return true;
            }
            // The process must be over before its file is removed, or the next round would run
            // beside it and could mistake the old result for its own.
            backup.Wait();
            fs::remove(file);  // done before it could be killed: again
        }
        return false;
    };
    const fs::path file = root.server / "Data/手工备份/b.QBK", part = file.string() + ".part";
    const std::string reported = "发现中断的备份或恢复留下的文件 " + part.string() + "，已删除。";
    ASSERT_TRUE(killedBackup(file));
    {
        // First way of clearing the leftover: a server start. The block ends the server before the
        // next backup command is run on the same root.
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        EXPECT_NE(root.Log().find(reported), std::string::npos) << root.Log();
        EXPECT_FALSE(fs::exists(part));
    }
    // Second way: the same leftover is made again, but this time another backup command finds it,
    // removes it and then completes its own file under the same name.
    ASSERT_TRUE(killedBackup(file));
    size_t from = root.Log().size();
    EXPECT_EQ(test::RunServer(root, {"--root", root.server.string(), "--backup", kDemo, "--to", file.string()}, 120s), 0)
        << root.Log();
    EXPECT_NE(root.Log().find(reported, from), std::string::npos) << root.Log().substr(from);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_TRUE(fs::exists(file));
    // Outside the data and backup folders the leftover is reported and stays.
    const fs::path outside = elsewhere / "b.QBK", outsidePart = elsewhere / "b.QBK.part";
    // The leftover now lies in a folder of its own, outside the install, so the next start can
    // know of it only from what the killed command recorded.
    ASSERT_TRUE(killedBackup(outside));
    from = root.Log().size();
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    // The text is matched up to the point where the permitted folders would be listed, so the test
    // does not depend on that list.
    EXPECT_NE(root.Log().find("发现中断的备份或恢复留下的文件 " + outsidePart.string() + "，没有删除：它不在 ", from),
              std::string::npos)
        << root.Log().substr(from);
    EXPECT_TRUE(fs::exists(outsidePart));
}

// What another user (the service's) may have put into the data folder, for a start
// or a command of this user (root too): links to files outside the install, files of
// other users, journals that name files outside it.
TEST(QxServerAdmin, FilesPlantedInTheDataFolderAreRefusedAndNothingOutsideTheInstallIsTouched) {
    test::TempDir outside;
    const fs::path menuSecret = outside / "menu", partSecret = outside / "secret.QBK.part",
                   target = outside / "target";
    const std::string menu = "<?xml version=\"1.0\"?><Menus><Item DisplayName=\"外面的\"/></Menus>";
    test::WriteFile(menuSecret, menu);
    test::WriteFile(partSecret, "not a backup of this install");
    test::WriteFile(target, "keep");
    // Giving a file to another user needs root, so that case runs only there. The user's name is
    // looked up because the expected messages contain it.
    const bool root = ::geteuid() == 0;
    const std::string nobody = root ? UserNameOf(65534) : std::string();
    struct Case {
        const char* name;
        std::function<void(const fs::path& data)> plant;
        std::vector<std::string> logged;  // what the start logs
    };
    const auto journal = [](const fs::path& data, const std::string& part) {
        // The journal is two lines, the word "backup" and the path of the part file being written.
        // The name is the one the server itself reads at start.
        test::WriteFile(data / ".backup-in-progress", "backup\n" + part + "\n");
    };
    std::vector<Case> cases{
        {"links to files outside, a journal naming one",
         [&](const fs::path& data) {
             // The link leads to a well-formed menu, so its content gives no ground for refusal
             // and the link itself must be the reason.
             fs::create_symlink(menuSecret, data / "Menus.dat.saving");
             journal(data, partSecret.string());
             fs::create_symlink(partSecret, data / "x.QBK.part");
         },
         {"Menus.dat.saving 不能采用：它是符号链接。", partSecret.string() + "，没有删除：它不在 ",
          "x.QBK.part，没有删除：它是符号链接。"}},
        {"a menu journal no save wrote, a backup journal that is a link",
         [&](const fs::path& data) {
             // Here it is the reverse: a plain file of the right name whose content is not a menu.
             test::WriteFile(data / "Menus.dat.saving", "secret words");
             // The journal text is valid and names an outside file; following the link would
             // therefore lead straight to that file.
             test::WriteFile(outside / "journal", "backup\n" + partSecret.string() + "\n");
             fs::create_symlink(outside / "journal", data / ".backup-in-progress");
         },
         {"Menus.dat.saving 不能采用：它不是保存菜单时写的内容。", "/.backup-in-progress 不能采用：它是符号链接。"}}};
    if (root)
        cases.push_back({"files of another user",
                         [&](const fs::path& data) {
                             // Again a valid menu in a plain file, leaving the owner as the one
                             // thing to object to.
                             test::WriteFile(data / "Menus.dat.saving", menu);
                             ASSERT_EQ(::chown((data / "Menus.dat.saving").c_str(), 65534, 65534), 0);
                             test::WriteFile(data / "y.QBK.part", "another user's");
                             ASSERT_EQ(::chown((data / "y.QBK.part").c_str(), 65534, 65534), 0);
                             // The part file lies inside the data folder and is named by the
                             // journal, so its location would permit deletion; the foreign owner
                             // has to prevent it.
                             journal(data, (data / "y.QBK.part").string());
                         },
                         {"Menus.dat.saving 不能采用：它属于用户 " + nobody + "，不属于本进程的用户 root。",
                          "y.QBK.part，没有删除：它属于用户 " + nobody + "，不属于本进程的用户 root。"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ServerRoot install;
        const fs::path data = install.server / "Data";
        // A known text in the menu file makes it visible if the start adopts any planted journal.
        test::WriteFile(install.server / "Menus.dat", "original");
        // Planting happens before the start, since the journals are examined while the server
        // comes up.
        c.plant(data);
        {
            test::ServerProcess server(install);
            ASSERT_TRUE(server.WaitListening()) << install.Log();
            for (const auto& line : c.logged) EXPECT_NE(install.Log().find(line), std::string::npos) << line;
        }
        // Checked after the server has ended, so that changes made while it was shutting down
        // would be seen too.
        EXPECT_EQ(test::ReadFile(install.server / "Menus.dat"), "original") << install.Log();
        EXPECT_EQ(test::ReadFile(menuSecret), menu);
        EXPECT_EQ(test::ReadFile(partSecret), "not a backup of this install");
    }
    // A command of its own reads the journal the same way.
    test::ServerRoot install;
    // The same kind of journal as in the first case, now met by a backup command instead of a
    // start. The command must leave the outside file alone and still succeed.
    test::WriteFile(install.server / "Data/.backup-in-progress", "backup\n" + partSecret.string() + "\n");
    EXPECT_EQ(test::RunServer(install, {"--root", install.server.string(), "--backup", kDemo, "--to",
                                        (install.dir / "b.QBK").string()},
                              120s),
              0)
        << install.Log();
    EXPECT_NE(install.Log().find(partSecret.string() + "，没有删除：它不在 "), std::string::npos) << install.Log();
    EXPECT_EQ(test::ReadFile(partSecret), "not a backup of this install");

    // The files a save or a backup writes are made afresh, never through a link left there.
    test::ServerProcess server(install);
    ASSERT_TRUE(server.WaitListening()) << install.Log();
    Client admin(server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    const fs::path data = install.server / "Data";
    // These links are made after the start, so its clean-up cannot have dealt with them and the
    // save and the backup meet them directly.
    fs::create_symlink(target, data / "Menus.dat.saving.part");
    fs::create_symlink(target, data / ".backup-in-progress.tmp");
    // An empty text means the call went through: the links must neither stop the work nor be
    // followed, which the unchanged target confirms.
    EXPECT_EQ(Client::Refusal([&] { admin.main->SaveMenuData("", "", menu); }), "");
    EXPECT_EQ(Client::Refusal([&] { admin.main->BackupProfile(kDemo, "planted.QBK"); }), "");
    EXPECT_EQ(test::ReadFile(target), "keep");
    // Reading the menu back shows that the save took effect and was not just accepted and dropped.
    EXPECT_NE(admin.main->GetMenuData("", "").find("外面的"), std::string::npos);
    // A journal that cannot be written is called what it is.
    fs::remove(data / ".backup-in-progress.tmp");
    // A directory under the temporary name cannot be written as a file, which makes the journal
    // fail without relying on permissions, which root would bypass.
    fs::create_directory(data / ".backup-in-progress.tmp");
    const std::string refusal = Client::Refusal([&] { admin.main->BackupProfile(kDemo, "again.QBK"); });
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the text.
    EXPECT_EQ(refusal.rfind("不能写入备份记录文件 .backup-in-progress", 0), 0u) << refusal;
}

TEST(QxServerAdmin, ClientBackupAndRestoreWithoutServerPathsAndNotUnderOtherUsers) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    // Two connections, so that both users can be logged in to the same account set at once.
    Client admin(server.Port()), user(server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    // Called without Refusal, so a refusal here ends the test with the exception. The bare name is
    // placed in the server's backup folder, as the next line expects.
    admin.main->BackupProfile(kDemo, "远程.QBK");
    const fs::path backup = root.server / "Data/自动备份/远程.QBK";
    EXPECT_GT(fs::file_size(backup), 100000u);

    const std::string folder = root.server.string();
    // Three different refusals: a backup file that does not exist, an unknown account set and a
    // name that climbs out of the backup folder. None may reveal where the server is installed.
    for (const std::string& message :
         {Client::Refusal([&] { admin.main->RestoreProfile("没有.QBK", kDemo); }),
          Client::Refusal([&] { admin.main->BackupProfile("没有的账套", "x.QBK"); }),
          Client::Refusal([&] { admin.main->BackupProfile(kDemo, "../x.QBK"); })}) {
        EXPECT_FALSE(message.empty());
        EXPECT_EQ(message.find(folder), std::string::npos) << message;
    }
    // The message repeats the name just as the client gave it, not the path the server looked
    // under.
    EXPECT_EQ(Client::Refusal([&] { admin.main->RestoreProfile("没有.QBK", kDemo); }), "备份文件 没有.QBK 不存在！");

    ASSERT_EQ(user.Login("10001", "123"), "OK");
    // The administrator is logged in to this account set as well, yet the same call passes once
    // the other user has left, so the caller's own login does not block it.
    EXPECT_EQ(Client::Refusal([&] { admin.main->RestoreProfile("远程.QBK", kDemo); }),
              "有用户连接到当前账套，不能恢复账套！请通知相关用户退出程序，再恢复账套！");
    user.Logout();
    EXPECT_EQ(Client::Refusal([&] { admin.main->RestoreProfile("远程.QBK", kDemo); }), "");
    // A fresh connection logs in after the restore, proving that the account set is being served
    // again.
    EXPECT_EQ(Client(server.Port()).Login("10001", "123"), "OK");
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}
