// The real qxServer on a temporary install root: login through the client-side
// proxies, the login messages, the session sweep, the second start and SIGTERM.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "qxClient.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLibrary_Intf.h"
#include "qxParams.h"
#include "qxRemotingErrors.h"
#include "qxServer.h"
#include "qxServerTestRoot.h"
#include "qxUserObjects.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

// Member order matters: server is built from root, and members are destroyed in reverse, so the
// process object goes before the install root it runs on.
struct Running {
    test::ServerRoot root;
    test::ServerProcess server{root};
    Running() {
        // ADD_FAILURE records the failure and carries on, because a constructor cannot return
        // early the way ASSERT_ macros do. The tests of the suite still run and will fail in their
        // turn.
        if (!server.WaitListening()) ADD_FAILURE() << "qxServer did not start:\n" << root.Log();
    }
};

using Client = test::LoginClient;

// Shares one server process among the tests of this fixture, since starting one per test would be
// slow. What a test leaves behind, such as a saved menu or an open session, is visible to later
// ones, so tests that stop the server or edit its database use TEST with their own root.
class QxServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env_ = std::make_unique<Running>(); }
    static void TearDownTestSuite() { env_.reset(); }
    static Running& Env() { return *env_; }
    static inline std::unique_ptr<Running> env_;
};

}  // namespace

// Walks one connection from no session to an administrator session. Line order matters: the call
// refused before login is the same one that must answer afterwards.
TEST_F(QxServer, AdministratorLogsInReadsTimeConnectionsAndTheMenuSavedBefore) {
    Client c(Env().server.Port());
    auto names = c.main->GetConnections()->Values();
    EXPECT_NE(std::find(names.begin(), names.end(), kDemo), names.end());
    // The difference of the two times is in days, so 86400 turns it into seconds. A gap of 0.00005
    // days is 4.32 s and passes, 0.00006 days is 5.18 s and fails.
    EXPECT_LT(std::fabs((c.main->GetServerTime() - Now())) * 86400.0, 5.0);
    EXPECT_THROW(c.main->GetMenuData("", ""), remoting::ESessionNotFound);

    ASSERT_EQ(c.Login("0", ""), "OK");
    // Holds as long as no earlier test on the shared server has saved a menu.
    EXPECT_EQ(c.main->GetMenuData("", ""), "");
    const std::string menu = "<?xml version=\"1.0\"?><Menus><Item DisplayName=\"单据\"/></Menus>";
    c.main->SaveMenuData("p", "v", menu);
    // The arguments differ from those of the save on purpose: the same menu must come back
    // whatever they are.
    EXPECT_EQ(c.main->GetMenuData("x", "y"), menu);
    const std::string file = test::ReadFile(Env().root.server / "Menus.dat");
    // The menu must be stored as hex text with line breaks, not as readable XML. The cast to
    // unsigned char is needed because isxdigit is undefined for negative char values.
    EXPECT_EQ(file.find("<?xml"), std::string::npos);
    EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char ch) { return std::isxdigit(static_cast<unsigned char>(ch)) || ch == '\r' || ch == '\n'; }));
    // EXPECT_THROW would check the type alone; the catch also compares the text. The menu given
    // here is two blanks, so blank text must count as empty.
    try {
        c.main->SaveMenuData("", "", "  ");
        FAIL() << "an empty menu was saved";
    } catch (const remoting::EServerException& e) {
        EXPECT_EQ(e.ServerMessage(), "菜单数据为空，不能保存！");
    }
    // The refused save must leave the earlier menu in place.
    EXPECT_EQ(c.main->GetMenuData("", ""), menu);
    // rfind with position 0 can match only at the start, so this is a "begins with" test.
    EXPECT_EQ(c.main->GetFBVersion().rfind("3.", 0), 0u);
    auto info = c.main->GetServerVersionInfo(kDemo);
    EXPECT_EQ(info->AppType, 1);
    EXPECT_FALSE(info->ProfileVersion.empty());
}

TEST_F(QxServer, EachLoginMessageAndUserInUse) {
    Client admin(Env().server.Port());
    ASSERT_EQ(admin.Login("0", ""), "OK");
    struct Case {
        std::string user, password, set, message;
    } cases[] = {
        {"10001", "1234", kDemo, "登录密码不正确！"},
        {"10001", "", kDemo, "登录密码不正确！"},
        {"99999", "123", kDemo, "登录用户名不存在！"},
        {"abc", "123", kDemo, "登录用户名不存在！"},
        {"10001", "123", "没有的账套", "指定名称的账套不存在，不能登录！没有的账套"},
    };
    // A new connection for each case keeps a session from one case from hiding the result of the
    // next.
    for (const auto& k : cases) {
        Client c(Env().server.Port());
        EXPECT_EQ(c.Login(k.user, k.password, k.set), k.message) << k.user << "/" << k.password;
        EXPECT_THROW(c.main->GetMenuData("", ""), remoting::ESessionNotFound) << "a failed login left a session";
    }
    Client other(Env().server.Port());
    // User 0 counts as logged in because admin is still in scope with its session open. The
    // question is asked on a connection that has not logged in itself.
    EXPECT_TRUE(other.login->IsUserLogin(0));
    // No other test of this fixture logs in as 10004, so a leftover session cannot upset this
    // check. Keep that user reserved for this test.
    EXPECT_FALSE(other.login->IsUserLogin(10004));
    ASSERT_EQ(other.Login("10004", "123"), "OK");
    EXPECT_TRUE(admin.login->IsUserLogin(10004));
}

TEST_F(QxServer, UserListAnswersWithoutLoginWithIdCodeNameAndCanLoginOnly) {
    Client user(Env().server.Port());
    ASSERT_EQ(user.Login("10002", "123"), "OK");
    // 10002 has a valid session, so these two calls are refused for lack of rights, not for lack
    // of a login.
    EXPECT_THROW(user.main->SaveMenuData("", "", "<?xml?>"), remoting::EServerException);
    EXPECT_THROW(user.main->BackupProfile(kDemo, "a.QBK"), remoting::EServerException);

    Client nobody(Env().server.Port());
    const std::string xml = nobody.main->GetUserInfosAsXML(kDemo);
    EXPECT_NE(xml.find("ObjectCode"), std::string::npos);
    EXPECT_NE(xml.find("CanLogin"), std::string::npos);
    // Neither a stored hash nor a password field may reach a caller without a session. "PASSW" is
    // cut short so that it matches both PASSWD and PASSWORD.
    EXPECT_EQ(xml.find("pbkdf2"), std::string::npos);
    EXPECT_EQ(xml.find("PASSW"), std::string::npos);
    TqxUserObjectList users;
    users.FromXML(xml);
    // ASSERT, not EXPECT, because the next line dereferences the result.
    ASSERT_NE(users.Find(10002), nullptr);
    EXPECT_EQ(users.Find(10002)->ObjectCode, "002");
    EXPECT_EQ(user.main->GetUserInfosAsXML(kDemo), xml) << "a session sees no more";
    try {
        nobody.main->GetUserInfosAsXML("没有");
        FAIL();
    } catch (const remoting::EServerException& e) {
        EXPECT_EQ(e.ServerMessage(), "账套<没有>不存在！");
    }
}

TEST_F(QxServer, SilentClientIsSweptWhileKeepAliveKeepsTheOtherOne) {
    Client silent(Env().server.Port()), alive(Env().server.Port());
    // The silent session was last used between `sent` and `start`: it may go no sooner
    // than 5 s after `sent`, and must go soon after 7 s (5 s age, 2 s sweep) from `start`.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(silent.Login("10003", "123"), "OK");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(alive.Login("10001", "123"), "OK");
    // The value -1 means the session was never seen to go. If the loop runs out its 30 s,
    // goneSinceSent stays at -1 and the lower bound below fails.
    double goneAfter = -1, goneSinceSent = -1;
    auto nextKeepAlive = start;
    while (std::chrono::steady_clock::now() - start < 30s) {
        if (std::chrono::steady_clock::now() >= nextKeepAlive) {
            alive.main->GetServerTime();  // the keep-alive
            nextKeepAlive = std::chrono::steady_clock::now() + 250ms;
        }
        // The question goes through the other client, since a call on the silent one could count
        // as use and keep its session alive.
        if (!alive.login->IsUserLogin(10003)) {
            goneAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            goneSinceSent = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Both bounds have some slack: half a second under the 5 s age, and one second over the 7 s
    // total. If login took 0.2 s and the session went 6.9 s after start, the values are 7.1 and
    // 6.9 and both pass.
    EXPECT_GE(goneSinceSent, 4.5);
    EXPECT_LE(goneAfter, 8.0);
    EXPECT_THROW(silent.main->GetMenuData("", ""), remoting::ESessionNotFound);
    EXPECT_NO_THROW(alive.main->GetMenuData("", ""));
}

TEST_F(QxServer, SecondStartAsksTheFirstToShowItselfAndEnds) {
    // The same root makes this a second instance. It gets free ports of its own, so a port clash
    // with the first cannot be what ends it.
    const int code = test::RunServer(Env().root,
                                     {"--daemon", "--root", Env().root.server.string(), "--port",
                                      std::to_string(test::FreePort()), "--assist-port", std::to_string(test::FreePort())},
                                     60s);
    EXPECT_EQ(code, 0);
    bool logged = false;
    // The first instance may write its log line after the second has ended, so poll for up to 50
    // times 100 ms, about 5 s.
    for (int i = 0; i < 50 && !logged; ++i) {
        logged = Env().root.Log().find("另一个实例请求显示服务器窗口") != std::string::npos;
        if (!logged) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(logged) << Env().root.Log();
    // The first instance must still accept logins after being asked to show itself.
    Client c(Env().server.Port());
    EXPECT_EQ(c.Login("0", ""), "OK");
    // A command-line backup does not take the running server's files.
    EXPECT_EQ(test::RunServer(Env().root, {"--root", Env().root.server.string(), "--backup", kDemo}, 60s), 1);
    EXPECT_EQ(c.main->GetServerTime().value > 0, true);
}

TEST(QxServerProcess, StartsOnTheDemoAccountSetAndStopsCleanlyOnSigterm) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    const std::string profiles = test::ReadFile(root.server / "Config/Profiles.xml");
    EXPECT_NE(profiles.find("演示账套"), std::string::npos);
    // The profile must hold the full path of the database under this temporary root, not a
    // relative one.
    EXPECT_NE(profiles.find((root.server / "Data/Demo.QDB").string()), std::string::npos);
    {
        // The inner block destroys the client before Stop is called, so its connection is not open
        // during shutdown.
        Client c(server.Port());
        ASSERT_EQ(c.Login("0", ""), "OK");
    }
    EXPECT_EQ(server.Stop(), 0) << root.Log();
    EXPECT_NE(root.Log().find("qxServer 已停止。"), std::string::npos) << root.Log();
}

namespace {

// A plain HTTP GET on loopback; answers the whole response.
std::string HttpGet(uint16_t port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    std::string r;
    // A failed connect leaves the result empty rather than reporting an error, which lets callers
    // poll a port that is not answering yet.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        // HTTP/1.0 without keep-alive has the server close the connection after the response, and
        // that close is what ends the read loop below.
        const std::string req = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
            char buf[65536];
            // Reads until end of stream (0) or an error (-1); what arrived before an error is
            // kept.
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) r.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return r;
}

}  // namespace

TEST_F(QxServer, DefinitionDocumentsAreServedOnBothEndpoints) {
    std::string rodl;
    // Tries up to 100 times with 100 ms pauses, about 10 s plus the requests, as the assist
    // endpoint may not answer at once.
    for (int i = 0; i < 100 && rodl.find("LoginService") == std::string::npos; ++i) {
        rodl = HttpGet(Env().server.AssistPort(), "/RODL/GetServerRODL");
        if (rodl.find("LoginService") == std::string::npos) std::this_thread::sleep_for(100ms);
    }
    EXPECT_NE(rodl.find("LoginService"), std::string::npos);
    EXPECT_NE(rodl.find("qxBillService"), std::string::npos);
    EXPECT_NE(HttpGet(Env().server.AssistPort(), "/RODL/GetProfileNames").find("演示账套"), std::string::npos);

    Client c(Env().server.Port());
    for (const char* lib : {"qxLibrary", "qxServerCoreLib"}) {
        remoting::Message req;
        // The request is built by hand and sent on the raw channel without a login, so the
        // definitions must be readable without a session.
        req.interfaceName = remoting::RemotingServer::kBuiltinService;
        req.name = "GetServiceDefinition";
        remoting::WriteParam(req, "LibraryName", std::string(lib));
        const std::string xml = remoting::ReadParam<std::string>(c.ch->Dispatch(std::move(req)), "Result");
        // Wrapping one side in std::string compares the text; two const char pointers would
        // compare addresses.
        EXPECT_NE(xml.find(lib == std::string("qxLibrary") ? "qxService" : "qxMessageService"), std::string::npos) << lib;
    }
}

namespace {

// Opens the database file directly, past the server. Callers use it before their server starts,
// and the attachment ends with this function.
void ExecOn(const fs::path& db, const std::string& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    att.ExecuteImmediate(sql);
}

std::string StoredPassword(const fs::path& db, int64_t id) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    fb::Statement st(tr, "SELECT PASSWD FROM EMPLOYEES WHERE ID_ = :ID");
    st.Set("ID", Variant(id));
    st.Execute();
    return st.Fetch() ? st.GetString(0) : std::string("<none>");
}

}  // namespace

TEST(QxServerProcess, LegacyClearPasswordLogsInOnceAndIsStoredAsHashAndForbiddenUserIsRefused) {
    test::ServerRoot root;
    const fs::path db = root.server / "Data/Demo.QDB";
    // Both edits must come before the server starts, while nothing else has the database open.
    ExecOn(db, "UPDATE EMPLOYEES SET PASSWD = 'Ab9' WHERE ID_ = 10002");
    ExecOn(db, "UPDATE EMPLOYEES SET CANLOGIN = 0 WHERE ID_ = 10003");
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client c(server.Port());
        // Differs from the stored password in the case of one letter, so a clear-text password
        // must be compared case-sensitively.
        EXPECT_EQ(c.Login("10002", "ab9"), "登录密码不正确！");
        // The first login is checked against the clear text, the second against the hash that
        // replaced it. Each temporary Client is destroyed at the end of its statement, before the
        // next one connects.
        EXPECT_EQ(Client(server.Port()).Login("10002", "Ab9"), "OK");
        EXPECT_EQ(Client(server.Port()).Login("10002", "Ab9"), "OK");
        // The password is the right one, so the refusal comes from CANLOGIN = 0.
        EXPECT_EQ(Client(server.Port()).Login("10003", "123"), "已被禁止登录，请与管理员联系！");
        // Stop comes before the database is read directly below.
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
    const std::string stored = StoredPassword(db, 10002);
    EXPECT_EQ(stored.rfind("$pbkdf2-sha256$", 0), 0u) << stored;
    // The clear password must not appear in the log, neither from the logins nor from its
    // conversion.
    EXPECT_EQ(root.Log().find("Ab9"), std::string::npos);
}

TEST(QxServerProcess, WindowModeRunsHeadlessAndASecondStartShowsTheWindow) {
    test::ServerRoot root;
    test::ServerProcess server(root, "--window");
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    // Exit code 0 means the second start handed over to the first and ended within 60 s instead of
    // opening a window of its own.
    EXPECT_EQ(test::RunServer(root, {"--window", "--root", root.server.string()}, 60s), 0);
    bool logged = false;
    for (int i = 0; i < 50 && !logged; ++i) {
        logged = root.Log().find("另一个实例请求显示服务器窗口。") != std::string::npos;
        if (!logged) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(logged) << root.Log();
    // Showing the window must not disturb service: the first instance still takes a login, then
    // stops with code 0.
    Client c(server.Port());
    EXPECT_EQ(c.Login("0", ""), "OK");
    EXPECT_EQ(server.Stop(), 0) << root.Log();
}
