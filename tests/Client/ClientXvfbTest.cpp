// The installed qxClient under Xvfb against a real qxServer, driven by keys typed
// with xdotool: the login without a warning for the module the install does not
// ship, the menus built, a notice of another session, twelve idle seconds without
// a new login, and the exit question.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "qxLibrary_Intf.h"
#include "qxMessageClasses.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerTestRoot.h"
#include "qxTestSupport.h"
#include "qxXml.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool Until(const std::function<bool()>& cond, std::chrono::seconds timeout = 30s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

bool WindowShown(const std::string& name) {
    return std::system(("xdotool search --onlyvisible --name '" + name + "' >/dev/null 2>&1").c_str()) == 0;
}

void Key(const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool key " + keys).c_str()), 0);
    std::this_thread::sleep_for(300ms);
}

struct Channel {
    std::shared_ptr<remoting::ClientChannel> ch;
    Channel(uint16_t port, const char* user, const char* password) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        std::string error;
        EXPECT_TRUE(services::CoLoginService::Create(ch)->ClientLogin(user, password, kDemo, error)) << error;
    }
};

}  // namespace

TEST(ClientUnderXvfb, LogsInShowsTheMenusStaysLoggedInAndExitsThroughTheQuestion) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    test::ServerRoot root;
    fs::copy_file(QX_MENUS_XML, root.server / "Menus.dat");
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();

    const fs::path inst = root.dir / "inst";
    std::string install = "'";
    install.append(QX_CMAKE).append("' --install '").append(QX_BUILD_DIR).append("' --prefix '");
    install.append(inst.string()).append("' --component client >/dev/null");
    ASSERT_EQ(std::system(install.c_str()), 0);
    fs::create_directories(inst / "Client/Config");
    test::WriteFile(inst / "Client/Config/qxClient.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><qxClient><CommonConfig><UserId>0</UserId>"
                    "<Server>127.0.0.1</Server><Port>" + std::to_string(server.Port()) + "</Port><AssistPort>" +
                        std::to_string(server.AssistPort()) + "</AssistPort><ProfileName>" + kDemo +
                        "</ProfileName></CommonConfig></qxClient>");
    const fs::path log = inst / "Client/Log/qxClient.log";
    auto Log = [&] { return fs::exists(log) ? test::ReadFile(log) : std::string(); };

    const std::string xdg = (root.dir / "xdg").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        test::JoinOwnGroup();
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
        unsetenv("QT_QPA_PLATFORM");
        const std::string exe = (inst / "Client/qxClient").string();
        execl(exe.c_str(), exe.c_str(), nullptr);
        _exit(127);
    }
    test::StartedGroup(pid);
    struct Reaper {
        pid_t pid;
        bool done = false;
        ~Reaper() {
            if (!done) test::EndGroup(pid, SIGKILL, std::chrono::milliseconds(-1));
        }
    } reaper{pid};

    // The install ships every module but the retail counter's: the login window
    // comes without a warning, and the log names the retail module once.
    EXPECT_TRUE(fs::exists(inst / "Client/Help/qxClient.html")) << "the help file goes with the client";
    ASSERT_TRUE(Until([] { return WindowShown("系统登录"); })) << Log();
    EXPECT_EQ(Count(Log(), "模块qxRetail.so不随本系统安装"), 1u) << Log();
    // Return in the password box logs in.
    std::this_thread::sleep_for(1s);
    Key("Return");
    ASSERT_TRUE(Until([&] { return Log().find("用户登录：admin") != std::string::npos; })) << Log();
    ASSERT_TRUE(Until([&] { return Log().find("菜单：") != std::string::npos; })) << Log();
    EXPECT_EQ(Count(Log(), "不存在，不能加载"), 0u) << Log();
    EXPECT_EQ(Count(Log(), "模块qxRetail.so不随本系统安装"), 1u) << Log();
    EXPECT_TRUE(WindowShown("青岚远航"));

    Channel other(server.Port(), "10001", "123");

    // Another session's notice reaches the client's main window.
    {
        TqxBaseInfoMessageObject changed;
        changed.LogicalName = "PaymentType";
        changed.DeletedId = -1;
        changed.SetSender(other.ch->ClientId().ToString());
        CoqxMessageService::Create(other.ch)->SendMessage(other.ch->ClientId().ToString(), nullptr,
                                                          xml::ForWire(changed.ToXML()));
        EXPECT_TRUE(Until([&] { return Log().find("刷新查找表：PaymentType") != std::string::npos; })) << Log();
    }

    // Idle: the keep-alive holds the session, nobody logs in again.
    std::this_thread::sleep_for(12s);
    EXPECT_EQ(Count(Log(), "用户登录："), 1u) << Log();
    EXPECT_TRUE(services::CoLoginService::Create(other.ch)->IsUserLogin(0));

    // Exit: the question, answered yes (its default button) by a key.
    // "退出系统" on the tool bar (the window fills the screen from its top left corner).
    ASSERT_EQ(std::system("xdotool mousemove 222 45 click 1"), 0);
    std::this_thread::sleep_for(1500ms);
    Key("Return");
    ASSERT_TRUE(Until(
        [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
        },
        20s));
    reaper.done = true;
    const int status = test::EndGroup(pid, 0, std::chrono::milliseconds(-1)).value_or(-1);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
