// The restore tool's window on copies of a real install root (cmake --install),
// each test with its own HOME and XDG folders. Questions and messages are
// answered as they appear; the real qxServer then serves the repaired root.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <deque>
#include <pugixml.hpp>
#include <thread>

#include "fuMain.h"
#include "qxClient.h"
#include "qxLibrary_Intf.h"
#include "qxRestoreIni.h"
#include "qxRestoreProcess.h"
#include "qxRestoreSysInfo.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

extern char** environ;

namespace {

// Answers every message box that opens: questions from the queue (No when it is
// empty), other boxes with OK. Keeps what each box said.
class BoxAnswerer {
public:
    BoxAnswerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start();
    }
    std::deque<QMessageBox::StandardButton> answers;
    QStringList texts;
    bool Saw(const QString& part) const {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(part); });
    }

private:
    void answer() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible() || done_.contains(box)) continue;
            done_.append(box);
            texts << box->text();
            QMessageBox::StandardButton b = QMessageBox::Ok;
            if (box->button(QMessageBox::Yes)) {
                b = answers.empty() ? QMessageBox::No : answers.front();
                if (!answers.empty()) answers.pop_front();
            }
            box->button(b)->click();
        }
    }
    QTimer timer_;
    QList<QPointer<QMessageBox>> done_;
};

// A copy of the installed root, with HOME and the XDG folders inside the test's folder.
struct Root {
    test::TempDir dir;
    fs::path root = dir / "root";
    fs::path home = dir / "home";
    Root() {
        // The libraries the tool ships with are read only: linked, not copied.
        fs::create_directories(root);
        for (const auto& e : fs::directory_iterator(QX_RESTORE_INSTALLED)) {
            const bool libraries = e.path().filename() == "lib";
            fs::copy(e.path(), root / e.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                         (libraries ? fs::copy_options::create_hard_links : fs::copy_options::none));
        }
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    }
    std::string Path() const { return root.string() + "/"; }
    fs::path Desktop(const std::string& name) const { return home / "Desktop" / (name + ".desktop"); }
    fs::path Group(const std::string& name) const {
        return home / ".local/share/applications/青岚远航" / (name + ".desktop");
    }
    fs::path Profiles() const { return root / "Server/Config/Profiles.xml"; }
    // The only backup folder of this root.
    fs::path BackupFolder() const {
        std::vector<fs::path> found;
        if (fs::exists(root / "RestoreBackup"))
            for (const auto& e : fs::directory_iterator(root / "RestoreBackup")) found.push_back(e.path());
        return found.size() == 1 ? found[0] : fs::path();
    }
};

// A stand-in for the package manager: logs its arguments, exits with the code in a file.
struct FakeInstaller {
    fs::path script, log, code;
    FakeInstaller(const Root& r, int exitCode) : script(r.dir / "fake-apt"), log(r.dir / "apt.log"), code(r.dir / "apt.code") {
        test::WriteFile(script, "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\nexit $(cat '" + code.string() + "')\n");
        fs::permissions(script, fs::perms::owner_all);
        test::WriteFile(code, std::to_string(exitCode));
        test::WriteFile(r.root / "qxSysRestore.ini", "[Packages]\nInstallCommand=" + script.string() + " install -y\n");
    }
    std::string Calls() const { return fs::exists(log) ? test::ReadFile(log) : std::string(); }
};

// The installed sysinfo.ini with another engine version and more [Libraries] lines.
void RequireEngine(const Root& r, const std::string& version, const std::string& libraries) {
    std::string info = test::ReadFile(r.root / "sysinfo.ini");
    const size_t at = info.find("Version="), end = info.find('\n', at);
    info.replace(at, end - at, "Version=" + version);
    test::WriteFile(r.root / "sysinfo.ini", info + libraries);
}

std::string Report(const TfmMain& w) { return w.mmSysInfo->toPlainText().toStdString(); }

void AddDefinition(const fs::path& profiles, const std::string& name, const std::string& database) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(profiles.c_str()));
    auto d = doc.child("Connections").child("Definitions").append_child("Definition");
    d.append_child("Name").text() = name.c_str();
    d.append_child("ConnectionString").text() =
        ("IBDAC?Database=" + database + ";UserID=SYSDBA;Password=masterkey;Dialect=3;Charset=GB_2312;").c_str();
    d.append_child("Default").text() = "false";
    d.append_child("Description");
    d.append_child("ConnectionType");
    ASSERT_TRUE(doc.save_file(profiles.c_str(), "  ", pugi::format_default, pugi::encoding_utf8));
}

std::map<std::string, std::string> Definitions(const fs::path& profiles) {
    pugi::xml_document doc;
    doc.load_file(profiles.c_str());
    std::map<std::string, std::string> m;
    for (auto n : doc.child("Connections").child("Definitions").children("Definition"))
        m[n.child_value("Name")] = n.child_value("ConnectionString");
    return m;
}

bool Accepts(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class SysRestore : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app_ = std::make_unique<QApplication>(argc_, argv_); }
    static void TearDownTestSuite() { app_.reset(); }
    static inline int argc_ = 1;
    static inline char name_[] = "sysRestoreTests";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QApplication> app_;
};

}  // namespace

TEST_F(SysRestore, RestoreRepairsShortcutsAndAccountSets) {
    Root r;
    TfmMain w(r.Path());
    EXPECT_EQ(w.lbCaption->text(), "欢迎使用青岚远航一键还原");
    EXPECT_EQ(w.lbStatus->text(), "可以还原") << Report(w);
    EXPECT_EQ(w.mmReason->toPlainText(), "无");
    {
        BoxAnswerer box;
        w.btnRestore->click();
        EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
    }
    EXPECT_EQ(w.StatusBar1->currentMessage(), "还原完成");
    ASSERT_TRUE(fs::exists(r.Desktop("青岚远航服务器")));
    ASSERT_TRUE(fs::exists(r.Group("青岚远航一键还原")));
    ASSERT_TRUE(fs::exists(r.Desktop("青岚远航客户端"))) << Report(w);
    EXPECT_NE(test::ReadFile(r.Desktop("青岚远航客户端")).find("Exec=\"" + r.Path() + "Client/qxClient\"\n"),
              std::string::npos);
    const std::string entry = test::ReadFile(r.Desktop("青岚远航服务器"));
    EXPECT_NE(entry.find("Exec=\"" + r.Path() + "Server/qxServer\"\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Path=" + r.Path() + "Server/\n"), std::string::npos) << entry;
    EXPECT_EQ(fs::status(r.Desktop("青岚远航服务器")).permissions() & fs::perms::all, fs::perms(0755));

    // What a reinstalled system looks like: shortcuts gone, an account set moved
    // into Server/Data, one lost.
    fs::remove(r.Desktop("青岚远航服务器"));
    fs::remove_all(r.home / ".local/share/applications");
    fs::copy_file(r.root / "Server/Data/Demo.QDB", r.root / "Server/Data/Moved.QDB");
    AddDefinition(r.Profiles(), "迁移账套", "D:\\青岚远航\\Server\\Data\\Moved.QDB");
    AddDefinition(r.Profiles(), "丢失账套", (r.dir / "gone/Lost.QDB").string());
    AddDefinition(r.Profiles(), "Orvex", (r.dir / "gone/Orvex.FDB").string());
    const std::string oldProfiles = test::ReadFile(r.Profiles());
    const std::string orvex = Definitions(r.Profiles())["Orvex"];
    fs::remove_all(r.root / "RestoreBackup");

    w.btnReCheck->click();
    const std::string check = Report(w);
    for (const char* line : {"一键还原配置文件：存在", "桌面快捷方式“青岚远航服务器”：不存在",
                             "程序组快捷方式“青岚远航一键还原”：不存在", "账套“迁移账套”：数据库文件",
                             "账套“丢失账套”：数据库文件", "账套“Orvex”：数据库文件"})
        EXPECT_NE(check.find(line), std::string::npos) << line << "\n" << check;
    EXPECT_NE(check.find("在 " + r.Path() + "Server/Data/Moved.QDB 找到"), std::string::npos) << check;
    EXPECT_EQ(w.lbStatus->text(), "可以还原");

    {
        BoxAnswerer box;
        w.btnRestore->click();
        EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
    }
    const std::string report = Report(w);
    EXPECT_TRUE(fs::exists(r.Desktop("青岚远航服务器")));
    EXPECT_TRUE(fs::exists(r.Group("青岚远航服务器")));
    auto defs = Definitions(r.Profiles());
    EXPECT_EQ(defs.count("丢失账套"), 0u);
    EXPECT_NE(defs["迁移账套"].find("Database=" + r.Path() + "Server/Data/Moved.QDB;"), std::string::npos)
        << defs["迁移账套"];
    EXPECT_EQ(defs["Orvex"], orvex);
    EXPECT_NE(report.find("已删除：账套“丢失账套”的定义"), std::string::npos) << report;
    EXPECT_NE(report.find("已改指：账套“迁移账套”"), std::string::npos) << report;
    const fs::path backup = r.BackupFolder();
    ASSERT_FALSE(backup.empty());
    EXPECT_FALSE(fs::exists(backup / "sysinfo.ini")) << "the install information was sound and is left alone";
    EXPECT_EQ(test::ReadFile(backup / "Server/Config/Profiles.xml"), oldProfiles);

    // The real server on the repaired root logs a client in to the moved account set.
    const uint16_t port = test::ReservePort(), assist = test::ReservePort();
    const std::string program = r.Path() + "Server/qxServer";
    std::vector<std::string> args = {program,       "--daemon",  "--root", r.Path() + "Server", "--address",
                                     "127.0.0.1",   "--port",    std::to_string(port), "--assist-port",
                                     std::to_string(assist)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string log = (r.dir / "server.log").string();
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a group of its own (see test::StartedGroup)
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    test::StartedGroup(pid);
    test::GroupGuard server(pid);
    bool up = false;
    for (int i = 0; i < 900 && !up; ++i) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) break;
        up = Accepts(port);
        if (!up) std::this_thread::sleep_for(100ms);
    }
    if (up) {
        remoting::ClientOptions o;
        o.port = port;
        auto ch = std::make_shared<remoting::ClientChannel>(o);
        auto login = services::CoLoginService::Create(ch);
        std::string error;
        EXPECT_TRUE(login->ClientLogin("0", "", "迁移账套", error)) << error;
    }
    server.End();
    EXPECT_TRUE(up) << test::ReadFile(log);
}

// The install writes sysinfo.ini; the restore tool never makes one up: a damaged
// file stops the restore at the shortcuts, a missing one before it starts, and
// the file stays as it was.
TEST_F(SysRestore, InstallInformationIsReadAndNeverMadeUp) {
    Root r;
    const TqxIniFile installed = TqxIniFile::Load(r.root / "sysinfo.ini");
    EXPECT_EQ(installed.Problem(), "");
    EXPECT_FALSE(installed.ReadString("Install", "GroupName").empty());
    EXPECT_FALSE(installed.ReadString("DBServer", "Version").empty());
    EXPECT_FALSE(installed.Section("Desktop Shorcuts").empty());
    EXPECT_EQ(installed.ReadString("Libraries", "libfbclient.so.2"), "libfbclient2");

    struct Case {
        const char* name;
        std::string text;  // nothing: no file
        const char* line;
    } cases[] = {
        {"damaged", std::string("这不是配置\n\xff\xfe\x01 [", 20), "一键还原配置文件：已损坏，不是UTF-8编码的文本"},
        {"without a group", "[Install]\nGroupName=\n[DBServer]\nVersion=3.0\n", "一键还原配置文件：已损坏，没有程序组名称(GroupName)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(r.root / "sysinfo.ini", c.text);
        fs::remove_all(r.home / "Desktop");
        TfmMain w(r.Path());
        EXPECT_NE(Report(w).find(c.line), std::string::npos) << Report(w);
        EXPECT_EQ(w.lbStatus->text(), "可以还原") << w.mmReason->toPlainText().toStdString();
        BoxAnswerer box;
        w.btnRestore->click();
        ASSERT_FALSE(box.texts.empty());
        EXPECT_EQ(box.texts.last(), "程序组信息不正确，不能进行系统还原!") << box.texts.join("|").toStdString();
        EXPECT_EQ(w.StatusBar1->currentMessage(), "还原失败");
        EXPECT_EQ(test::ReadFile(r.root / "sysinfo.ini"), c.text);
        EXPECT_FALSE(fs::exists(r.Desktop("青岚远航服务器")));
    }

    fs::remove(r.root / "sysinfo.ini");
    TfmMain w(r.Path());
    EXPECT_NE(Report(w).find("一键还原配置文件：不存在"), std::string::npos) << Report(w);
    EXPECT_EQ(w.lbStatus->text(), "不能还原");
    EXPECT_EQ(w.mmReason->toPlainText(), "还原配置文件不存在");
    BoxAnswerer box;
    w.btnRestore->click();
    EXPECT_EQ(box.texts, QStringList{"不能还原您的系统，请参见输出信息！"});
    EXPECT_FALSE(fs::exists(r.root / "sysinfo.ini"));
}

TEST_F(SysRestore, PackagesGoToTheInstallCommandOnlyAfterYes) {
    if (::geteuid() != 0) {
        // Without root the command goes through pkexec, which asks for a password.
        if (!FindProgram("pkexec").empty()) GTEST_SKIP() << "pkexec would ask for a password";
        Root r;
        FakeInstaller apt(r, 0);
        RequireEngine(r, "99.0", "");
        TfmMain w(r.Path());
        BoxAnswerer box;
        box.answers = {QMessageBox::Yes};
        w.btnRestore->click();
        EXPECT_TRUE(box.texts.last().contains("需要管理员权限")) << box.texts.join("|").toStdString();
        EXPECT_EQ(apt.Calls(), "");
        return;
    }
    struct Case {
        const char* name;
        bool missingLibrary;
        std::deque<QMessageBox::StandardButton> answers;
        int exitCode;
        std::vector<std::string> calls;
        bool done;
        const char* message;  // part of the last box's text
    } cases[] = {
        {"both installed", true, {QMessageBox::Yes, QMessageBox::Yes}, 0,
         {"install -y qx-gone", "install -y libfbclient2 firebird3.0-server-core"}, true, "还原完成！"},
        {"engine install fails", false, {QMessageBox::Yes}, 1,
         {"install -y libfbclient2 firebird3.0-server-core"}, false, "退出码为 1"},
        {"answered no", false, {QMessageBox::No}, 0, {}, false, "install -y libfbclient2 firebird3.0-server-core"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Root r;
        FakeInstaller apt(r, c.exitCode);
        RequireEngine(r, "99.0", "libqxGone.so.1=qx-gone\n");
        if (c.missingLibrary) fs::copy_file(QX_GONE_PROGRAM, r.root / "Client/qxGoneProgram");

        TfmMain w(r.Path());
        const std::string check = Report(w);
        EXPECT_NE(check.find("数据库引擎更新：需要\n需要安装的数据库引擎版本：99.0"), std::string::npos) << check;
        EXPECT_EQ(check.find("缺少程序库：libqxGone.so.1（Client/qxGoneProgram需要，软件包 qx-gone）") != std::string::npos,
                  c.missingLibrary)
            << check;
        EXPECT_EQ(w.lbStatus->text(), "可以还原");

        BoxAnswerer box;
        box.answers = c.answers;
        w.btnRestore->click();
        ASSERT_FALSE(box.texts.empty());
        EXPECT_TRUE(box.texts.last().contains(c.message)) << box.texts.join("|").toStdString();
        EXPECT_EQ(box.Saw("还原完成！"), c.done);
        EXPECT_EQ(w.StatusBar1->currentMessage(), c.done ? "还原完成" : "还原失败");
        std::string calls;
        for (const auto& call : c.calls) calls += call + "\n";
        EXPECT_EQ(apt.Calls(), calls);
        EXPECT_TRUE(w.btnRestore->isEnabled());
    }
}

TEST_F(SysRestore, UnreadableAccountSetListStopsTheRestoreAndStaysUntouched) {
    Root r;
    const std::string broken = "<?xml version=\"1.0\"?><Connections><Definitions><Definition>";
    test::WriteFile(r.Profiles(), broken);
    TfmMain w(r.Path());
    EXPECT_EQ(w.lbStatus->text(), "不能还原");
    EXPECT_EQ(w.mmReason->toPlainText(), "账套配置列表文件不能读取");
    EXPECT_NE(Report(w).find("账套配置文件：不能读取，账套配置文件格式错误："), std::string::npos) << Report(w);
    BoxAnswerer box;
    w.btnRestore->click();
    EXPECT_EQ(box.texts, QStringList{"不能还原您的系统，请参见输出信息！"});
    EXPECT_EQ(test::ReadFile(r.Profiles()), broken);
    EXPECT_FALSE(fs::exists(r.root / "RestoreBackup"));
    EXPECT_FALSE(fs::exists(r.Desktop("青岚远航服务器")));
}

TEST_F(SysRestore, InstallInformationCannotSteerFilesOutOfTheirFolders) {
    Root r;
    test::WriteFile(r.home / ".profile", "mine\n");
    test::WriteFile(r.root / "sysinfo.ini",
                    "[Install]\nGroupName=青岚远航\n[Desktop Shorcuts]\nServer/qxServer=../../.profile\n"
                    "../../.profile=家\n[group shortcuts]\nqxSysRestore=还原\n");
    TfmMain w(r.Path());
    EXPECT_EQ(w.lbStatus->text(), "可以还原");
    BoxAnswerer box;
    w.btnRestore->click();
    EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
    const std::string report = Report(w);
    EXPECT_NE(report.find("拒绝：桌面快捷方式“../../.profile”"), std::string::npos) << report;
    EXPECT_NE(report.find("拒绝：桌面快捷方式“家”，目标“../../.profile”不在安装目录中"), std::string::npos) << report;
    EXPECT_EQ(test::ReadFile(r.home / ".profile"), "mine\n");
    EXPECT_TRUE(fs::exists(r.Group("还原")));
    EXPECT_TRUE(!fs::exists(r.home / "Desktop") || fs::is_empty(r.home / "Desktop"));
}

TEST_F(SysRestore, AccountSetsOnThisMachinesServerOrInAnotherCaseAreKept) {
    Root r;
    const fs::path good = r.root / "Server/Data/Good.QDB";
    fs::copy_file(r.root / "Server/Data/Demo.QDB", good);
    AddDefinition(r.Profiles(), "端口账套", "127.0.0.1/3050:" + good.string());
    AddDefinition(r.Profiles(), "网址账套", "inet://localhost/" + good.string());
    AddDefinition(r.Profiles(), "大小写账套", (r.root / "Server/Data/good.qdb").string());
    AddDefinition(r.Profiles(), "丢失账套", (r.dir / "gone/Lost.QDB").string());
    const std::string oldProfiles = test::ReadFile(r.Profiles());
    auto defs = Definitions(r.Profiles());
    fs::remove_all(r.root / "RestoreBackup");

    TfmMain w(r.Path());
    const std::string check = Report(w);
    EXPECT_EQ(check.find("账套“端口账套”"), std::string::npos) << check;
    EXPECT_EQ(check.find("账套“网址账套”"), std::string::npos) << check;
    EXPECT_NE(check.find("账套“大小写账套”：数据库文件 " + r.Path() + "Server/Data/good.qdb 不存在，在 " + good.string() +
                         " 找到（文件名大小写不同，还原时改指）"),
              std::string::npos)
        << check;
    {
        // A local Firebird server is named: the engine step may ask for packages; No ends the
        // restore after the account sets.
        BoxAnswerer box;
        w.btnRestore->click();
    }
    if (check.find("数据库服务器：未安装") != std::string::npos) {
        // The step says what is missing, not a version lower than itself.
        EXPECT_NE(Report(w).find("数据库引擎需要安装或升级：账套使用本机的数据库服务器，但数据库服务器没有安装"),
                  std::string::npos)
            << Report(w);
        EXPECT_EQ(Report(w).find("低于要求"), std::string::npos) << Report(w);
    }
    auto after = Definitions(r.Profiles());
    EXPECT_EQ(after["端口账套"], defs["端口账套"]);
    EXPECT_EQ(after["网址账套"], defs["网址账套"]);
    EXPECT_EQ(after["大小写账套"],
              "IBDAC?Database=" + good.string() + ";UserID=SYSDBA;Password=masterkey;Dialect=3;Charset=GB_2312;");
    EXPECT_EQ(after.count("丢失账套"), 0u);
    EXPECT_EQ(after.size(), defs.size() - 1);
    const fs::path backup = r.BackupFolder();
    ASSERT_FALSE(backup.empty());
    EXPECT_EQ(test::ReadFile(backup / "Server/Config/Profiles.xml"), oldProfiles);
}

TEST_F(SysRestore, WithoutTheServerPartAccountSetsAndEngineAreLeftAlone) {
    Root r;
    fs::remove(r.root / "Server/qxServer");
    RequireEngine(r, "99.0", "");
    AddDefinition(r.Profiles(), "丢失账套", (r.dir / "gone/Lost.QDB").string());
    const std::string profiles = test::ReadFile(r.Profiles());
    TfmMain w(r.Path());
    EXPECT_NE(Report(w).find("数据库引擎更新：不需要"), std::string::npos) << Report(w);
    BoxAnswerer box;
    w.btnRestore->click();
    EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
    EXPECT_NE(Report(w).find("跳过：没有服务器程序"), std::string::npos) << Report(w);
    EXPECT_EQ(test::ReadFile(r.Profiles()), profiles);
    EXPECT_TRUE(fs::exists(r.Group("青岚远航一键还原")));
}

// Run as root on an install whose Server/Data and Server/Config belong to the service
// user (here "nobody"), after that user planted a link or a FIFO at the account-set
// list or its temporary file: the list is read and written as that user, so root's
// files elsewhere keep every byte and their mode, a rewritten list stays the service's,
// and the tool says why it cannot use the list.
TEST_F(SysRestore, WhatTheServiceUserPlantedAtTheAccountSetListChangesNothingOfRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    struct Case {
        const char* name;
        std::function<std::vector<test::FileStep>(const fs::path& config, const fs::path& secret)> plant;
        const char* refused;  // why the list cannot be read; nullptr: the restore goes through
    };
    const std::vector<Case> cases{
        {"its temporary file is a link to root's file",
         [](const fs::path& config, const fs::path& secret) {
             return std::vector<test::FileStep>{
                 {test::FileStep::Link, config / "Profiles.xml.restore-tmp", secret.string()}};
         },
         nullptr},
        {"the list is a link to root's file",
         [](const fs::path& config, const fs::path& secret) {
             return std::vector<test::FileStep>{{test::FileStep::Remove, config / "Profiles.xml", ""},
                                                {test::FileStep::Link, config / "Profiles.xml", secret.string()}};
         },
         "不能打开：没有权限"},
        {"a FIFO in place of the list",
         [](const fs::path& config, const fs::path&) {
             return std::vector<test::FileStep>{{test::FileStep::Remove, config / "Profiles.xml", ""},
                                                {test::FileStep::Fifo, config / "Profiles.xml", ""}};
         },
         "它不是普通文件"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root r;
        test::PrivateFolder roots;
        // A moved account set: the restore rewrites the list.
        fs::copy_file(r.root / "Server/Data/Demo.QDB", r.root / "Server/Data/Moved.QDB");
        AddDefinition(r.Profiles(), "迁移账套", "D:\\青岚远航\\Server\\Data\\Moved.QDB");
        test::GiveToOtherUser(r.root / "Server/Data");
        test::GiveToOtherUser(r.root / "Server/Config");
        ASSERT_EQ(test::AsOtherUser(c.plant(r.root / "Server/Config", roots.secret)), "");
        const auto before = roots.Snapshot();
        TfmMain w(r.Path());
        BoxAnswerer box;
        w.btnRestore->click();
        if (c.refused) {
            EXPECT_EQ(w.lbStatus->text(), "不能还原");
            EXPECT_NE(Report(w).find(c.refused), std::string::npos) << Report(w);
            EXPECT_FALSE(fs::exists(r.root / "RestoreBackup"));
        } else {
            EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
            EXPECT_NE(Definitions(r.Profiles())["迁移账套"].find("Database=" + r.Path() + "Server/Data/Moved.QDB;"),
                      std::string::npos);
            struct stat st {};
            ASSERT_EQ(::lstat(r.Profiles().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, test::TheOtherUser().uid) << "the rewritten list is the service's";
        }
        EXPECT_EQ(roots.Snapshot(), before) << "root's folder changed";
    }
}

// Shortcuts go only into folders of the user who runs the tool, and no link is followed
// on the way there or at a shortcut's name. His Desktop holds a link to root's file at a
// shortcut's name, and his .local leads by a link into root's folder: both are refused,
// named in the report, and nothing of root's is read, copied or made. In root's own
// folders a link and a FIFO at the shortcuts' names are replaced by new files, neither
// followed nor copied.
TEST_F(SysRestore, ShortcutsGoOnlyIntoTheUsersOwnFoldersAndFollowNoLink) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
    const test::OtherUser other = test::TheOtherUser();
    test::PrivateFolder roots;
    fs::create_directory(roots.dir / "menus");
    const auto before = roots.Snapshot();
    {
        SCOPED_TRACE("folders of another user's");
        Root r;
        fs::create_directories(r.home / "Desktop");
        fs::create_symlink(roots.secret, r.Desktop("青岚远航服务器"));
        fs::create_directories(r.home / ".local");
        fs::create_directory_symlink(roots.dir / "menus", r.home / ".local/share");
        test::GiveToOtherUser(r.home / "Desktop");
        test::GiveToOtherUser(r.home / ".local");
        TfmMain w(r.Path());
        const std::string check = Report(w);
        EXPECT_NE(check.find("桌面快捷方式“青岚远航服务器”：拒绝写入，目录 " + (r.home / "Desktop").string() + " 属于用户 " +
                             other.name),
                  std::string::npos)
            << check;
        BoxAnswerer box;
        w.btnRestore->click();
        EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
        const std::string report = Report(w);
        for (const std::string& line :
             {"拒绝：桌面快捷方式“青岚远航服务器”，目录 " + (r.home / "Desktop").string() + " 属于用户 " + other.name +
                  "，该用户可以在其中放入或换掉文件",
              "拒绝：程序组快捷方式“青岚远航服务器”，目录 " + (r.home / ".local").string() + " 属于用户 " + other.name})
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        EXPECT_TRUE(fs::is_symlink(r.Desktop("青岚远航服务器")));
        EXPECT_TRUE(fs::is_empty(roots.dir / "menus")) << "a folder made through his link";
        EXPECT_FALSE(fs::exists(r.root / "RestoreBackup"));
    }
    EXPECT_EQ(roots.Snapshot(), before) << "root's folder changed";
    {
        SCOPED_TRACE("root's own folders");
        Root r;
        fs::create_directories(r.home / "Desktop");
        fs::create_symlink(roots.secret, r.Desktop("青岚远航服务器"));
        ASSERT_EQ(::mkfifo(r.Desktop("青岚远航客户端").c_str(), 0644), 0);
        TfmMain w(r.Path());
        BoxAnswerer box;
        w.btnRestore->click();
        EXPECT_EQ(box.texts, QStringList{"还原完成！"}) << Report(w);
        const std::string report = Report(w);
        for (const std::string& line :
             {"替换：" + r.Desktop("青岚远航服务器").string() + "，它是符号链接，没有跟随，也不备份",
              "替换：" + r.Desktop("青岚远航客户端").string() + "，它不是普通文件，没有跟随，也不备份"})
            EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
        for (const char* name : {"青岚远航服务器", "青岚远航客户端"}) {
            // A FIFO left there would hold the read.
            if (!fs::is_regular_file(fs::symlink_status(r.Desktop(name)))) {
                ADD_FAILURE() << name << " is not a regular file";
                continue;
            }
            EXPECT_NE(test::ReadFile(r.Desktop(name)).find("Exec=\"" + r.Path()), std::string::npos) << name;
        }
        EXPECT_FALSE(fs::exists(r.root / "RestoreBackup")) << "nothing was read to keep";
    }
    EXPECT_EQ(roots.Snapshot(), before) << "root's folder changed";
}

// Run by root from an install root that others may write (mode 1777, as /tmp), the tool
// refuses, as the server does: where its lib/ is missing anyone may make it and put a
// library, plug-in or font there that the tool would load as root; and anyone may put a
// settings file there, whose install command root would run. Both are named.
TEST_F(SysRestore, RunByRootItRefusesALibraryFolderOrInstallRootOthersMayMakeOrWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "the folders are judged for root";
    struct Case {
        const char* name;
        bool withoutLib;
        const char* reason;
    } cases[] = {{"lib/ missing", true, "程序从目录 {root}/lib 载入库、插件或字体，而目录 {root}/lib 不存在，但其他用户可以在目录 {root}（权限 1777）中建立它"},
                 {"lib/ there", false, "目录 {root} 属于 root，但其他用户可以写入（权限 1777）：以 root 运行时其中的文件"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Root r;
        // Only the tool itself with what it ships: no server part whose folders would be judged.
        for (const char* part : {"Server", "Client"}) fs::remove_all(r.root / part);
        if (c.withoutLib) fs::remove_all(r.root / "lib");
        ASSERT_EQ(::chmod(r.root.c_str(), 01777), 0);
        TfmMain w(r.Path());
        std::string reason = c.reason;
        for (size_t at; (at = reason.find("{root}")) != std::string::npos;) reason.replace(at, 6, r.root.string());
        EXPECT_EQ(w.lbStatus->text(), "不能还原") << Report(w);
        EXPECT_NE(w.mmReason->toPlainText().toStdString().find("以 root 运行不能还原：" + reason), std::string::npos)
            << w.mmReason->toPlainText().toStdString();
        BoxAnswerer box;
        w.btnRestore->click();
        EXPECT_EQ(box.texts, QStringList{"不能还原您的系统，请参见输出信息！"});
        EXPECT_FALSE(fs::exists(r.root / "RestoreBackup"));
    }
}

// Run by root, the tool takes the program of its install command only from a folder of
// PATH that root alone may change, and what that program runs in turn is found there too:
// an empty or relative element of PATH (the current folder, which the service user owns
// and where he put his own installer and dpkg) or a folder of his is passed over and said
// in the report and the log; the installer of root's folder runs.
TEST_F(SysRestore, RunByRootItRunsOnlyProgramsFromFoldersRootAloneMayChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "the folders are judged for root";
    const test::OtherUser service = test::TheOtherUser();
    struct Case {
        const char* path;  // {bin}: root's folder with the installer, {his}: the service user's folder
        std::vector<std::string> skipped;
    } cases[] = {
        {".:{bin}:/usr/bin:/bin", {"PATH 中的相对目录 .（相对于当前目录 {his}）"}},
        {":{bin}:/usr/bin:/bin", {"PATH 中的空项，即当前目录 {his}"}},
        {"sub:{bin}:/usr/bin:/bin", {"PATH 中的相对目录 sub（相对于当前目录 {his}）"}},
        {"{his}:{bin}:/usr/bin:/bin", {"PATH 中的目录 {his}：目录 {his} 属于用户 " + service.name}},
        {"{bin}::/usr/bin:/bin", {"PATH 中的空项，即当前目录 {his}"}},
    };
    const fs::path here = fs::current_path();
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Root r;
        fs::remove_all(r.root / "Client");  // the server part alone needs the engine
        RequireEngine(r, "99.0", "");
        const fs::path bin = r.dir / "bin", his = r.dir / "his", mark = r.dir / "mark", log = r.dir / "apt.log";
        // Root's installer: it logs its arguments and runs dpkg by name, as apt-get does.
        fs::create_directories(bin);
        test::WriteFile(bin / "qx-installer", "#!/bin/sh\necho \"$*\" >> '" + log.string() + "'\ndpkg --version >/dev/null\n");
        fs::permissions(bin / "qx-installer", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                   fs::perms::others_read | fs::perms::others_exec);
        // His installer and dpkg, in his folder and below it: each leaves a mark.
        const std::string planted = "#!/bin/sh\necho \"$0 ran as $(id -u)\" >> '" + mark.string() + "'\n";
        for (const fs::path& f : {his / "qx-installer", his / "dpkg", his / "sub/qx-installer", his / "sub/dpkg"}) {
            fs::create_directories(f.parent_path());
            test::WriteFile(f, planted);
            fs::permissions(f, fs::perms::all);
        }
        test::GiveToOtherUser(his);
        test::WriteFile(r.root / "qxSysRestore.ini", "[Packages]\nInstallCommand=qx-installer install -y\n");
        std::string path = c.path;
        for (const auto& [from, to] : {std::pair{"{bin}", bin.string()}, std::pair{"{his}", his.string()}})
            for (size_t at; (at = path.find(from)) != std::string::npos;) path.replace(at, std::strlen(from), to);
        ::setenv("PATH", path.c_str(), 1);
        fs::current_path(his);
        std::string check, calls;
        QStringList boxes;
        {
            TfmMain w(r.Path());
            check = Report(w);
            BoxAnswerer box;
            box.answers = {QMessageBox::Yes};
            w.btnRestore->click();
            boxes = box.texts;
            calls = Report(w);
        }
        fs::current_path(here);
        ::setenv("PATH", savedPath.c_str(), 1);
        EXPECT_NE(check.find("软件包安装程序：qx-installer，存在（" + (bin / "qx-installer").string() + "）"), std::string::npos)
            << check;
        for (std::string skipped : c.skipped) {
            for (size_t at; (at = skipped.find("{his}")) != std::string::npos;) skipped.replace(at, 5, his.string());
            EXPECT_NE(check.find("查找软件包安装程序时没有采用：" + skipped), std::string::npos) << check;
            EXPECT_NE(calls.find("查找软件包安装程序时没有采用：" + skipped, calls.find("—— 开始还原 ——")), std::string::npos)
                << calls;
        }
        EXPECT_TRUE(boxes.contains("还原完成！")) << boxes.join("|").toStdString();
        EXPECT_EQ(fs::exists(log) ? test::ReadFile(log) : std::string(), "install -y libfbclient2 firebird3.0-server-core\n");
        EXPECT_FALSE(fs::exists(mark)) << test::ReadFile(mark);
    }
}
