// The client framework against a real qxServer: the login window, the version
// check, pushed messages, the login a lost session asks for, a stopped server,
// the assist endpoint and the names the outside modules send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDialog>
#include <QTimer>

#include <thread>

#include "qxXml.h"
#include "ClientTestSupport.h"
#include "fuLogin.h"
#include "qxBillIntf.h"
#include "qxClientClasses.h"
#include "qxClientMessages.h"
#include "qxDataTable.h"
#include "qxROMapping.h"
#include "qxDynamicRequest.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxMessageClasses.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxServerCoreLib_Intf.h"
#include "qxBuildVersion.h"
#include "qxVersions.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

constexpr const char* kDemo = "演示账套";

// A client of the framework on a running server, its framework started.
struct Online {
    // Declared before the client setup, so the server is up before the client is built and is
    // destroyed after it; the constructor also needs its ports for the configuration.
    test::RunningServer env;
    test::ClientSetup c;
    // The user id goes into the written configuration as the last user; the login window test
    // relies on the default 10001 being chosen there.
    explicit Online(const std::function<void(test::ServerRoot&)>& prepare = {}, int64_t user = 10001)
        : env(prepare), c(test::ClientSetup::Both) {
        // Written before Init, with the ports the running server was given; without them the
        // framework would not find this test's server.
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), user);
        c.Init();
        // As the client program does next: the login object points the channel at the server.
        LoginObject();
    }
    // A session on the framework's channel without the steps after login.
    void SessionOnly(const std::string& user = "10001", const std::string& password = "123") {
        // A failed ASSERT leaves only this helper, not the test that called it. The session is
        // opened by ClientLogin alone, so the settings stay unread, which the settings notice
        // check below depends on.
        std::string error;
        ASSERT_TRUE(Framework().GetLoginInterface()->ClientLogin(user, password, kDemo, error)) << error;
    }
};

// The administrator on a channel of its own, through the typed proxies.
struct Admin {
    // One channel for the whole life of the object: its client id is the sender of each message
    // pushed, so receivers can tell it from the framework's own id.
    std::shared_ptr<remoting::ClientChannel> ch;
    explicit Admin(uint16_t port) {
        remoting::ClientOptions o;
        o.port = port;
        ch = std::make_shared<remoting::ClientChannel>(o);
        std::string error;
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("0", "", kDemo, error)) << error;
    }
    // The sender is set before ToXML so that the text carries it too; a sender set earlier on the
    // message is overwritten.
    void Push(TqxMessageObject& m) {
        m.SetSender(ch->ClientId().ToString());
        CoqxMessageService::Create(ch)->SendMessage(ch->ClientId().ToString(), nullptr, xml::ForWire(m.ToXML()));
    }
    // Sends the text as given, with no message object behind it, so a test can push XML that ToXML
    // would not produce.
    void PushText(const std::string& xml) {
        CoqxMessageService::Create(ch)->SendMessage(ch->ClientId().ToString(), nullptr, xml);
    }
};

// Counts occurrences, overlapping ones included, because the search resumes one byte after each
// hit: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(ClientOnServer, LoginWindowListsTheDemoUsersAndFocusesThePasswordAfterAWrongOne) {
    Online o;
    auto& login = LoginObject();
    EXPECT_TRUE(login.Helper().Valid());
    TfmLogin form(login);
    std::vector<std::string> users;
    // The visible text is the user's name; the id sits in the item data, which is why the chosen
    // user is checked through currentData.
    for (int i = 0; i < form.cbUserList->count(); ++i) users.push_back(form.cbUserList->itemText(i).toStdString());
    for (const char* name : {"超级用户", "张三", "李四", "王五", "赵丽"})
        EXPECT_NE(std::find(users.begin(), users.end(), name), users.end()) << name;
    EXPECT_EQ(form.cbUserList->currentData().toLongLong(), 10001) << "the last user is chosen";
    EXPECT_EQ(form.lbStatus->text().toStdString(), std::string("当前服务器：127.0.0.1  当前账套：") + kDemo);

    // The focus is put elsewhere first, so finding it on the password box afterwards proves that
    // the failed login moved it.
    form.cbUserList->setFocus();
    form.edPassword->setText("wrong");
    // The window tells the user in a dialog and then raises EAbort, so both are checked. The
    // button must be enabled again or no second try would be possible.
    EXPECT_THROW(form.btnLoginClick(), EAbort);
    ASSERT_FALSE(o.c.dialogs.empty());
    EXPECT_EQ(o.c.dialogs.back().Text, "登录失败！登录密码不正确！");
    EXPECT_EQ(form.focusWidget(), form.edPassword);
    EXPECT_TRUE(form.btnLogin->isEnabled());
    EXPECT_FALSE(login.LoggedIn());
    // The typed password is a word that can be searched for, so its absence shows that the login
    // steps did not log it.
    EXPECT_EQ(o.c.Log().find("wrong"), std::string::npos) << "a password reached the log";
}

TEST(ClientOnServer, VersionCheckRefusesAnotherAccountSetVersionSeriesOrCustomization) {
    // Two more account sets beside the demo one, each stamped differently, so that each refusal
    // below has a cause of its own.
    Online o([](test::ServerRoot& root) {
        test::AddStampedProfile(root, "旧账套", "Old.QDB", "5.0.0.210", "");
        test::AddStampedProfile(root, "五金账套", "Hardware.QDB", "", "2");
    });
    // The tip is compared as a whole, so the 17 blanks after each version and the line ends count.
    // The program's version is taken from the build and need not be edited here.
    const std::string v = QX_VERSION_TEXT, pad(17, ' ');
    struct Case {
        const char* profile;
        const char* customize;
        std::string tip;  // empty: accepted
    } cases[] = {
        {kDemo, "", ""},
        {"旧账套", "", "系统版本号不一致，不能登录！\r\n\r\n客户端版本：" + v + pad + "\r\n服务器版本：" + v + pad +
                           "\r\n账套版本：  5.0.0.210" + pad + "\r\n"},
        {"五金账套", "", "账套类型不匹配，不能登录！"},
        {kDemo, "A1", "客户端和服务器程序不匹配，不能登录！"},
    };
    // Each pass sets the customization list again, also when it is empty, so a code from one case
    // does not reach the next. The dialogs are cleared too, which makes the count of one hold per
    // case.
    for (const auto& k : cases) {
        TStringList codes;
        // Tests the first character: "" adds nothing, "A1" adds one code.
        if (*k.customize) codes.Add(k.customize);
        TqxAppVersion::InitCustomizeVersion(&codes);
        o.c.dialogs.clear();
        if (k.tip.empty()) {
            EXPECT_NO_THROW(LoginObject().CheckVersions(k.profile)) << k.profile;
            EXPECT_TRUE(o.c.dialogs.empty());
        } else {
            EXPECT_THROW(LoginObject().CheckVersions(k.profile), EAbort) << k.profile;
            ASSERT_EQ(o.c.dialogs.size(), 1u) << k.profile;
            EXPECT_EQ(o.c.dialogs[0].Text, k.tip);
        }
    }
}

// Messages arrive some time after the push, so each effect is awaited with WaitUntil. What must
// not happen is checked by counting log lines once a later effect has been seen.
TEST(ClientOnServer, PushedMessagesReachTheirListenersAndMalformedOnesChangeNothing) {
    Online o;
    o.SessionOnly();
    ClientMessageBroker().Start();
    Admin admin(o.env.server.Port());

    TqxPosChangedMessageObject enter;
    enter.PosId = 5;
    enter.UserId = 10002;
    enter.UserCode = "002";
    enter.UserName = "李四";
    admin.Push(enter);
    ASSERT_TRUE(test::WaitUntil([] { return ClientPosList().FindPos(int64_t(5)) != nullptr; }));
    // The session id in the list is the sender that Push put into the message.
    EXPECT_EQ(ClientPosList().FindPos(int64_t(5))->SessionId, admin.ch->ClientId().ToString());
    EXPECT_EQ(ClientPosList().FindPos(int64_t(5))->UserName, "李四");

    // Two ways to be unusable: the first text breaks off inside a tag, the second is well-formed
    // but has a type the client does not know. Each leaves one log line, hence the count of 2
    // below.
    admin.PushText("<MessageObjects MessageType=\"5\"><broken");
    admin.PushText("<?xml version=\"1.0\"?><MessageObjects MessageType=\"99\"/>");
    // Sent after the two bad texts on the same channel. Once it has removed position 5 they have
    // been dealt with, so their log lines can be counted without another wait.
    TqxPosChangedMessageObject leave;
    leave.PosId = 5;
    leave.PosChangeType = pctLeave;
    admin.Push(leave);
    ASSERT_TRUE(test::WaitUntil([] { return ClientPosList().FindPos(int64_t(5)) == nullptr; }))
        << "a message after the malformed ones still arrives";
    EXPECT_EQ(Count(o.c.Log(), "推送消息不能识别，已丢弃"), 2u);

    // A base-information change of a table without a selector reaches the lookup lists.
    TqxBaseInfoMessageObject changed;
    changed.LogicalName = "PaymentType";
    changed.DeletedId = -1;
    admin.Push(changed);
    ASSERT_TRUE(test::WaitUntil([&] { return o.c.Log().find("刷新查找表：PaymentType") != std::string::npos; }));

    // The settings notice of another client reloads the settings; this client's own does not.
    TqxSysConfigChangeMessageObject own;
    // Carries the framework's own client id and goes out over the framework's own message service,
    // as a notice this client sent itself.
    own.SetSender(Framework().GetClientId());
    remoting::NamedRequest send(*Framework().GetROMessageService(), "SendMessage");
    send.SetParam("Sender", Variant(Framework().GetClientId()));
    send.SetParam("AMessageText", Variant(own.ToXML()));
    send.Execute();
    TqxSysConfigChangeMessageObject other;
    admin.Push(other);
    // The log line stands for the reload: SessionOnly skips the steps after login, so an attempt
    // to read the settings ends with this text.
    ASSERT_TRUE(test::WaitUntil([&] { return o.c.Log().find("尚未登录系统，无法读取系统配置") != std::string::npos; }));
    // The condition is never true, so this waits the full 300 ms and gives a late second reload
    // time to show. Without it the count of 1 could pass too early.
    test::WaitUntil([] { return false; }, 300ms);
    EXPECT_EQ(Count(o.c.Log(), "尚未登录系统，无法读取系统配置"), 1u) << "its own notice reloaded the settings";

    // A listener registered twice goes once, and is freed once.
    struct Counting : TqxClientEventListener {
        // Points to a counter outside the listener, which can still be read after the listener is
        // gone.
        int* freed;
        explicit Counting(int* f) : freed(f) {}
        ~Counting() override { ++*freed; }
        // Hands ownership to the broker: unregistering deletes the listener, so the test neither
        // deletes it nor touches it afterwards.
        bool AutoFree() override { return true; }
    };
    int freed = 0;
    auto* l = new Counting(&freed);
    // Other listeners may be registered already, so the count is compared with this one and not
    // with zero. One unregistration must undo both registrations.
    const int before = ClientMessageBroker().ListenerCount();
    ClientMessageBroker().RegisterListener(l);
    ClientMessageBroker().RegisterListener(l);
    ClientMessageBroker().UnregisterListener(l);
    EXPECT_EQ(ClientMessageBroker().ListenerCount(), before);
    EXPECT_EQ(freed, 1);
}

TEST(ClientOnServer, LostSessionAsksForALoginOnceAndTheCallGoesThrough) {
    test::RunningServer env;
    remoting::ClientOptions opt;
    opt.port = env.server.Port();
    // A bare channel without the framework, so the login callback is the test's own and its calls
    // can be counted.
    auto ch = std::make_shared<remoting::RemoteChannel>(opt);
    remoting::RemoteService login(ch, "LoginService"), main(ch, "qxService");
    int asked = 0;
    bool answer = true;
    // Called when a request finds no session. True makes the channel repeat the request, false
    // lets ESessionNotFound reach the caller. The login runs on the same channel, so the repeated
    // request finds the new session.
    ch->OnLoginNeeded = [&] {
        ++asked;
        if (!answer) return false;
        remoting::NamedRequest r(login, "ClientLogin");
        r.SetParam("AUserId", Variant("10001"));
        r.SetParam("APassword", Variant("123"));
        r.SetParam("AConnectionName", Variant(kDemo));
        r.Execute();
        return remoting::ScalarOf(r.Result()).AsBool();
    };
    auto menu = [&] {
        remoting::NamedRequest r(main, "GetMenuData");
        r.SetParam("AProductCode", Variant(""));
        r.SetParam("AVersion", Variant(""));
        r.Execute();
    };
    menu();
    EXPECT_EQ(asked, 1);
    menu();
    EXPECT_EQ(asked, 1) << "the session holds";

    // Silent for 8 seconds: the server dropped the session; the next call logs in again.
    std::this_thread::sleep_for(8s);
    menu();
    EXPECT_EQ(asked, 2);

    // Ends the session at once, so the next call needs a login without another long silence. The
    // count goes to 3 because the callback is still asked before it refuses.
    remoting::NamedRequest(login, "Logout").Execute();
    answer = false;
    EXPECT_THROW(menu(), remoting::ESessionNotFound) << "a refused login does not repeat the call";
    EXPECT_EQ(asked, 3);
}

TEST(ClientOnServer, StoppedServerTellsTheMainWindowAndCheckConnectionAsks) {
    Online o;
    struct Recorder : QObject {
        std::vector<std::pair<int, intptr_t>> got;
        // Keeps the number and first parameter of each framework message and marks it handled;
        // other events go on to QObject.
        bool event(QEvent* e) override {
            if (auto* m = dynamic_cast<TqxWindowMessage*>(e)) {
                got.emplace_back(m->Message, m->WParam);
                return true;
            }
            return QObject::event(e);
        }
    } main;
    auto& fw = Framework();
    // A connection made once the main window is known (the program sets it before the
    // login's first call): the notice reaches it.
    fw.GetChannel()->SetActive(false);
    fw.SetMainWindow(&main);
    // The answer is not used: the call is there to open the connection, now that a main window is
    // set.
    fw.GetFrameworkService().GetConnections();
    // The flag is set on the channel's thread; the message arrives through the event queue.
    ASSERT_TRUE(test::WaitUntil([&] { return fw.Connected() && !main.got.empty() && main.got.back().second == 1; }));
    EXPECT_EQ(main.got.back(), std::make_pair(1127, intptr_t(1)));
    // Started here so that the later check for a stopped tick means something.
    fw.StartTick();

    o.env.server.Stop();
    // The connected notice is already the first entry, so two entries mean that the disconnected
    // one has come. The flag and the message travel separately, so both are awaited.
    ASSERT_TRUE(test::WaitUntil([&] { return !fw.Connected() && main.got.size() >= 2; }));
    EXPECT_EQ(main.got.back(), std::make_pair(1127, intptr_t(0)));
    EXPECT_FALSE(fw.TickActive()) << "the keep-alive stops with the connection";

    // Declining the offer to reconnect gives two dialogs, the question and then the refusal,
    // before EAbort.
    o.c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_THROW(fw.CheckConnection(), EAbort);
    ASSERT_EQ(o.c.dialogs.size(), 2u);
    EXPECT_EQ(o.c.dialogs[0].Text, "您目前处于离线状态，是否尝试和服务器连接？");
    EXPECT_EQ(o.c.dialogs[0].Caption, "连接");
    EXPECT_EQ(o.c.dialogs[1].Text, "没有和服务器连接，不能操作当前功能！");
    // Back to the default answers, which accept the offer. The server is stopped, so the attempt
    // fails and a different text is shown.
    o.c.answer = nullptr;
    EXPECT_THROW(fw.CheckConnection(), EAbort);
    EXPECT_EQ(o.c.dialogs.back().Text, "和服务器连接失败，不能操作当前功能，请稍后再试！");
}

TEST(ClientOnServer, AssistEndpointListsTheAccountSetsAndASilentOneIsGivenUp) {
    Online o;
    // Only the host is passed; the port comes from ClientConfig().AssistPort, which is changed
    // further down.
    auto names = TqxProfileSelector::GetProfileList("127.0.0.1");
    EXPECT_NE(std::find(names.begin(), names.end(), kDemo), names.end());

    // Accepts connections but never answers.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one; getsockname reads it back, in network byte
    // order, for the call below.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // There is no accept: the system completes connections in the backlog, so the client connects
    // and then waits for an answer in vain.
    ASSERT_EQ(::listen(fd, 4), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const auto t0 = std::chrono::steady_clock::now();
    try {
        TqxRtcCall("127.0.0.1", ntohs(a.sin_port), 500).Execute("GetProfileNames");
        ADD_FAILURE() << "a silent endpoint answered";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Error waiting for a response.");
    }
    // A loose bound: it shows that the call gives up by itself without tying the test to exact
    // timing.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    ::close(fd);

    // Nothing listens on a free port, so this takes the other path: the connection itself fails,
    // and the selector reports it in its own words.
    ClientConfig().AssistPort = test::FreePort();
    try {
        TqxProfileSelector::GetProfileList("127.0.0.1");
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "不能连接到服务器,请检查服务器地址是否正确！");
    }
}

TEST(ClientOnServer, EveryOperationAndParameterTheModulesSendIsInTheServersDefinition) {
    Online o;
    o.SessionOnly();
    auto& fw = Framework();
    // Loaded before the interfaces are fetched and used below.
    fw.Modules().LoadSysModules();
    auto& sys = fw.GetSystemInterface();
    auto& svc = fw.GetFrameworkService();
    auto& base = fw.GetBaseInfoInterface();
    auto& lookup = fw.GetLookupInterface();
    auto& bill = fw.GetBillSupportInterface();
    // TDateTime counts days, so the tolerance of 0.01 for the server's time is 14.4 minutes,
    // enough for the calls that run in between.
    const TDateTime now = qx::Now();
    std::string user;
    // A call may fail on the server (a service not served yet answers so); a name
    // that is not in the definition fails here, before anything is sent.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetId", [&] { sys.GetId(); }},
        {"LoadDBConfig", [&] { sys.LoadDBConfig(2); }},
        {"SaveDBConfig", [&] { sys.SaveDBConfig(2, ClientConfig().DBConfigText()); }},
        {"GetServerTime", [&] { sys.GetServerTime(); }},
        {"NotifyBaseInfoChanged", [&] { sys.NotifyBaseInfoChanged("PaymentType"); }},
        {"GetStepId", [&] { svc.GetStepId(3); }},
        {"GetUserInfosAsXML", [&] { EXPECT_NE(svc.GetUserInfosAsXML(kDemo), ""); }},
        {"GetConnections", [&] { EXPECT_FALSE(svc.GetConnections().empty()); }},
        {"qxService.GetServerTime", [&] { EXPECT_LT(std::abs(svc.GetServerTime() - now), 0.01); }},
        {"GetMenuData", [&] { svc.GetMenuData("", ""); }},
        {"SaveMenuData", [&] { svc.SaveMenuData("", "", "<?xml version=\"1.0\"?><Menus/>"); }},
        {"GetPermit",
         [&] {
             auto* a = sys.GetSystemDataAdapter();
             // The call is chosen first, since GetDataCall then returns that call and the user id
             // is set on it.
             a->SetGetDataCall("GetPermit");
             a->GetDataCall().SetParam("AUserId", Variant(int64_t(10001)));
             a->Fill({sys.GetSystemDataTable("cdsPermit"), sys.GetSystemDataTable("cdsShopPermit"),
                      sys.GetSystemDataTable("cdsStorehousePermit"), sys.GetSystemDataTable("cdsUserPermit")});
         }},
        {"GetDataSet", [&] { svc.GetDataSet(Variant("Employees")); }},
        {"GetServerVersionInfo", [&] { EXPECT_EQ(svc.GetServerVersionInfo(kDemo)->Version, QX_VERSION_TEXT); }},
        {"GetAnyGoodsById", [&] { base.GetAnyGoodsById(1); }},
        {"GetGoodsBaseInfo", [&] { base.GetGoodsBaseInfo(1); }},
        {"GetGoodsStockInfo", [&] { base.GetGoodsStockInfo(1, 1, now, 0, 1); }},
        {"GetGoodsInfoList", [&] { base.GetGoodsInfoList("~1~", 0, 1, now, now, 2, 1, true, true, true, true, true, 1); }},
        {"SaveBaseInfo", [&] { base.SaveBaseInfo("PaymentType", Bytes{}); }},
        {"LockBaseInfoEditing", [&] { base.LockBaseInfoEditing(bitGoods, 1, user); }},
        {"UnlockBaseInfoEditing", [&] { base.UnlockBaseInfoEditing(); }},
        {"GetLookups", [&] { lookup.InitLookup(); }},
        {"GetLookupByLogicalName", [&] { lookup.RefreshLookupByName("PaymentType"); }},
        {"GetPartnerIncremental", [&] { lookup.GetPartnerIncremental(now); }},
        {"GetData",
         [&] {
             auto* units = static_cast<TqxLocalGoodsUnitCache*>(LocalCacheManager().GetCache("GoodsUnit"));
             // A static_cast leaves a null pointer null, so the check still works after it. ASSERT
             // leaves only this lambda, and the loop goes on with the next call.
             ASSERT_NE(units, nullptr);
             EXPECT_FALSE(units->Units().empty()) << "the demo goods' units";
         }},
        {"UpdateData",
         [&] {
             // Post leaves one pending row for ApplyUpdates to send. The table is made up, so a
             // refusal by the server is fine here: only the names in the request matter.
             data::DataTable t("NoSuchTable");
             t.AddField("ID_", data::DataType::Int64);
             t.Open();
             t.Append();
             t.SetValue("ID_", Variant(int64_t(1)));
             t.Post();
             data::RemoteDataAdapter(*fw.GetROBaseInfoService()).ApplyUpdates(t);
         }},
        {"GetOnlinePosList", [&] { ClientPosList().InitRegisteredPosList(); }},
        {"SaveSysLog", [&] { TqxClientUtils::SaveSysLog("测试"); }},
        {"NextBillId", [&] { bill.NextBillId(1, "Sale"); }},
        {"PrevBillId", [&] { bill.PrevBillId(1, "Sale"); }},
        {"PreparePostBill", [&] { bill.PreparePostBill(1, false, "Sale", true, true, true, false); }},
        {"PostBill", [&] { bill.PostBill(TqxBillPostInfo()); }},
        {"SaveBillData", [&] { bill.SaveBillData(1, Bytes{}, false); }},
        {"IsPostingBill", [&] { bill.IsPostingBill(); }},
        {"SaveDiscardedBillData", [&] { bill.SaveDiscardedBillData(1, Bytes{}); }},
        {"GetBillInfo", [&] { bill.GetBillInfo(1); }},
        {"GetBillGoodsInfo", [&] { bill.GetBillGoodsInfo(1); }},
        {"GetMultiInfo", [&] { bill.GetMultiInfo(1, 1); }},
        {"AttachmentControl", [&] { bill.AttachmentControl(0, 1, 1); }},
        {"GetNegativeStockGoodsList", [&] { bill.HintForNegativeStock(1, nullptr, false); }},
        {"GetNoCostPriceGoodsList", [&] { bill.BillCostInput(nullptr); }},
        {"GetBillCredence", [&] { bill.ShowCredenceView(1); }},
        {"GetRefBill", [&] { bill.RefBill("SaleOrder", nullptr); }},
        {"qxMessageService.SendMessage",
         [&] {
             remoting::NamedRequest r(*fw.GetROMessageService(), "SendMessage");
             r.SetParam("Sender", Variant(fw.GetClientId()));
             r.SetParam("AMessageText", Variant(TqxMessageObject().ToXML()));
             r.Execute();
         }},
        {"Logout", [&] { fw.GetLoginInterface()->Logout(); }},
    };
    // The bill module's windows are closed as soon as they show.
    QTimer closer;
    // A modal dialog holds the call in its own event loop, where this timer still fires and
    // rejects the dialog. Without it the test would wait for a user.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget())) w->reject();
    });
    // The timer repeats, so dialogs that open one after another are each closed in turn.
    closer.start(50);
    // The list runs in order, which matters: Logout is last because it ends the session the others
    // use. Server errors and a lost session are passed over, as the request had then got past the
    // check of names; another exception is reported with the name of the call.
    for (auto& [name, call] : calls) {
        try {
            call();
        } catch (const remoting::EServerException&) {
        } catch (const remoting::ESessionNotFound&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
    }
    try {
        // A number of arguments that does not fit the definition is refused with the service and
        // operation named in the text.
        TqxDynamicRequest().CallFunc("qxSystemService", "GetId", {Variant(int32_t(1))});
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "参数数量不匹配！qxSystemService.GetId");
    }
    // The adapters are not among the calls above, so only their presence is checked.
    EXPECT_NE(bill.GetBillDataAdapter(), nullptr);
    EXPECT_NE(bill.GetBillAttachmentAdapter(), nullptr);
}
