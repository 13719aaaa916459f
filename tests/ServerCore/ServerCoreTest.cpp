// The server core over the real channel (loopback, ephemeral port) and a real
// account set (a copy of the demo database): sessions and their sweep, refusal of
// calls without login, operation locks, pushed messages, temporary id lists,
// base-information caches and online POS lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "qxXml.h"
#include "qxBaseInfoQueryHelper.h"
#include "qxClient.h"
#include "qxFbStatement.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerFramework.h"
#include "qxServerLocks.h"
#include "qxServerMessageBroker.h"
#include "qxServerUtils.h"
#include "qxSessionObjects.h"
#include "qxSrvBaseInfo.h"
#include "qxSuperService.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::remoting;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Env registers the demo copy under this name and Login uses it by default. Account set names are
// matched without regard to letter case, which the cache test checks by asking for "demo".
constexpr const char* kAccountSet = "Demo";

// Atomic because operations run on server threads while the test thread reads it. CountOpen,
// Stamp, Query and Broadcasts do not add to it, so an unchanged value says nothing about those
// four.
std::atomic<int> gBodies{0};  // operation bodies of the test service that ran

// "HoldLock" holds its lock until the test releases it (or "Hold" ms pass).
std::mutex gHoldM;
std::condition_variable gHoldCv;
// Nothing sets this back to false, so after the first ReleaseHold a later HoldLock call no longer
// holds its lock for the "Hold" time.
bool gHoldReleased = false;
void ReleaseHold() {
    // The flag changes under the mutex the waiter uses, so a waiter that has just tested it and is
    // about to sleep cannot miss the notification.
    std::lock_guard l(gHoldM);
    gHoldReleased = true;
    gHoldCv.notify_all();
}
std::mutex gLogM;
// Filled by the log sink that Env installs, from whichever thread writes a log line; take gLogM
// before touching it.
std::vector<std::string> gLog;  // lines of the server log

const data::Schema& TestSchema() {
    // Built once on first use and alive until the process ends, so the pointer handed out by
    // GetSchema stays valid for each service instance.
    static data::Schema* schema = [] {
        static data::Schema s;
        // The order of these fields is also the order of values in the deltas that Stamp builds. A
        // field added or moved here needs the same change there.
        s.AddDataset("Partner", data::StatementType::SQL,
                     "SELECT ID_, CD_, MD_, CODE_, NAME_, PARTNERCLASS_ID FROM PARTNER WHERE {Where}", "PARTNER")
            .Field("ID_", data::DataType::Int64, 0, data::ffKey)
            .Field("CD_", data::DataType::DateTime)
            .Field("MD_", data::DataType::DateTime)
            .Field("CODE_", data::DataType::String, 40)
            .Field("NAME_", data::DataType::String, 100)
            .Field("PARTNERCLASS_ID", data::DataType::Int64);
        return &s;
    }();
    return *schema;
}

class TestService : public TqxSuperService {
public:
    // The service name is this text without its leading T, so it matches the "qxTestService" used
    // for the registration and expected in the log line.
    TestService() : TqxSuperService("TqxTestService") {}
    const data::Schema* GetSchema() const override { return &TestSchema(); }

protected:
    // Query casts the helper to TqxBaseInfoQueryHelper without a check, so this must go on
    // returning that type or one derived from it.
    std::unique_ptr<TqxServiceHelper> CreateServiceHelper() override {
        return std::make_unique<TqxBaseInfoQueryHelper>(*this);
    }
};

size_t StreamRows(const Bytes& b, const std::string& table) {
    data::DataStreamReader r(b);
    return static_cast<size_t>(r.ReadTable(table)->RecordCount());
}

// Maps operation names to their bodies. The casts to TestService hold because Env registers this
// invoker together with a factory that makes TestService objects. A new operation must also be
// added to the `ops` list in Env, which declares its rights.
std::shared_ptr<const Invoker> TestInvoker() {
    auto inv = std::make_shared<Invoker>();
    inv->Add("Ping", [](Service& s, const Message&, Message& resp) {
        ++gBodies;
        auto& t = static_cast<TestService&>(s);
        // Answers the user id from the bound session object, which shows that activation connected
        // the call to the right login.
        WriteParam(resp, "Result", t.SessionObject->UserId);
    });
    inv->Add("HoldLock", [](Service&, const Message& req, Message&) {
        ++gBodies;
        // Takes the lock before waiting. When it is not free within "TimeOut", the guard throws
        // with the caller's own "Message" and the lines below do not run; otherwise the lock is
        // given back when the body ends.
        TqxServerLockGuard g(sltPostBill, ReadParam<std::string>(req, "Message"),
                             static_cast<uint32_t>(ReadParam<int32_t>(req, "TimeOut")));
        std::unique_lock l(gHoldM);
        // The predicate is tested first, so a release that came earlier ends the wait at once, and
        // "Hold" 0 does not wait at all.
        gHoldCv.wait_for(l, std::chrono::milliseconds(ReadParam<int32_t>(req, "Hold")), [] { return gHoldReleased; });
    });
    inv->Add("NotifyPartner", [](Service& s, const Message& req, Message&) {
        ++gBodies;
        static_cast<TestService&>(s).MessageBroker().NotifyPartnerChanged(s.Context().ClientId().ToString(),
                                                                            ReadParam<int64_t>(req, "Id"));
    });
    inv->Add("SendText", [](Service& s, const Message& req, Message&) {
        ++gBodies;
        std::vector<int64_t> ids;
        // SplitIdText refuses anything but whole numbers, so std::stoll gets clean digits: "42;99"
        // becomes 42 and 99.
        for (const auto& id : SplitIdText(ReadParam<std::string>(req, "Users"))) ids.push_back(std::stoll(id));
        static_cast<TestService&>(s).MessageBroker().SendMessage(s.Context().ClientId().ToString(), ids,
                                                                 ReadParam<std::string>(req, "Text"));
    });
    inv->Add("EnterPos", [](Service& s, const Message& req, Message&) {
        ++gBodies;
        auto& t = static_cast<TestService&>(s);
        auto pos = std::make_shared<TqxOnlinePos>();
        pos->PosId = ReadParam<int64_t>(req, "PosId");
        pos->UserId = t.SessionObject->UserId;
        // The session id ties the terminal to its login; it is what lets the terminal leave the
        // list when that session ends.
        pos->SessionId = s.Context().ClientId().ToString();
        t.OnlinePosList->AddPos(pos);
    });
    inv->Add("IdLists", [](Service& s, const Message& req, Message& resp) {
        ++gBodies;
        auto& t = static_cast<TestService&>(s);
        // Counts the rows one key owns. A table name cannot be a bound parameter, so it is joined
        // into the text from the literals below, while the key is bound.
        auto count = [&](const char* table, int64_t key) {
            fb::Statement st(t.GetConnection().Transaction(),
                             std::string("SELECT COUNT(*) FROM ") + table + " WHERE SESSIONID = :K");
            st.Set("K", Variant(key));
            st.Execute();
            st.Fetch();
            return st.GetInt64(0);
        };
        const std::string ids = ReadParam<std::string>(req, "Ids");
        // The two calls store the same ids differently: InsertIdList packs the text into chunks in
        // SELECTEDIDS, while BatchInsertSelectIds writes one row per id to TMPGOODSIDS.
        const int64_t k1 = t.InsertIdList(ids);
        const int64_t k2 = t.BatchInsertSelectIds(ids);
        WriteParam(resp, "Selected", count("SELECTEDIDS", k1));
        WriteParam(resp, "Tmp", count("TMPGOODSIDS", k2));
        // Both keys go through the same delete call, which is not told the table. The counts taken
        // afterwards show whether it found the right one for each key.
        t.DeleteSeletedIds(k1);
        t.DeleteSeletedIds(k2);
        WriteParam(resp, "SelectedAfter", count("SELECTEDIDS", k1));
        WriteParam(resp, "TmpAfter", count("TMPGOODSIDS", k2));
    });
    inv->Add("LeaveOpen", [](Service& s, const Message&, Message&) {
        ++gBodies;
        // Leaves an insert uncommitted; the connection must come back clean.
        static_cast<TestService&>(s).ExecSQL("INSERT INTO SELECTEDIDS(SESSIONID, IDTEXT) VALUES (-77, 'x')");
    });
    // Inserts a partner, reads its two times, then updates it and reads them again, so the test
    // can compare the stamps of both saves. The partner right given to user 64 in Env is needed
    // for the saves.
    inv->Add("Stamp", [](Service& s, const Message&, Message& resp) {
        auto& t = static_cast<TestService&>(s);
        const auto& def = TestSchema().Dataset("Partner");
        // Reads the times back through a new dataset each time, so the values are those stored and
        // not those sent.
        auto read = [&] {
            auto ds = t.NewDataSet("Partner");
            ds->Where().Add("ID_", data::Condition::pcEqual, Variant(int64_t(880001)));
            auto tbl = t.CreateCDS(*ds);
            tbl->First();
            return std::make_pair(tbl->Value("CD_").AsDouble(), tbl->Value("MD_").AsDouble());
        };
        std::vector<data::Delta> ins{{"Partner", def.fields, {}}};
        // The values follow the schema's field order. The empty second and third are CD_ and MD_,
        // left for the save to stamp.
        ins[0].changes.push_back({data::ChangeKind::Insert, {},
                                  {Variant(int64_t(880001)), Variant(), Variant(), Variant(std::string("P1")),
                                   Variant(std::string("甲")), Variant(int64_t(3))}});
        t.ApplyDeltas(ins);
        auto [cd1, md1] = read();
        // Leaves a gap between the saves, so the second modification time is strictly later than
        // the first.
        std::this_thread::sleep_for(50ms);
        std::vector<data::Delta> upd{{"Partner", def.fields, {}}};
        // The old row carries the times just read, and the new row differs from it only in the
        // name. Any change in MD_ therefore comes from the save and not from the test's data.
        std::vector<Variant> old{Variant(int64_t(880001)), Variant(cd1), Variant(md1), Variant(std::string("P1")),
                                 Variant(std::string("甲")), Variant(int64_t(3))};
        auto now = old;
        now[4] = Variant(std::string("乙"));
        upd[0].changes.push_back({data::ChangeKind::Update, old, now});
        t.ApplyDeltas(upd);
        auto [cd2, md2] = read();
        WriteParam(resp, "CD1", cd1);
        WriteParam(resp, "MD1", md1);
        WriteParam(resp, "CD2", cd2);
        WriteParam(resp, "MD2", md2);
        // The two are evaluated left to right, which the result depends on. If the block were 101
        // to 110, `a` would be 110 and `b` 111, a difference of 1.
        const int64_t a = t.GetId(10), b = t.GetId();
        WriteParam(resp, "Block", b - a);
    });
    inv->Add("Query", [](Service& s, const Message& req, Message& resp) {
        auto& h = static_cast<TqxBaseInfoQueryHelper&>(static_cast<TestService&>(s).ServiceHelper());
        const auto kind = ReadParam<std::string>(req, "Kind");
        // Only the chosen branch reads its parameters, so a "class" request may leave out Fields,
        // Text and Extra, and another kind may leave out ClassId.
        Bytes b = kind == "class" ? h.QueryBaseInfoByClassId("partner", ReadParam<int64_t>(req, "ClassId"))
                                  : h.QueryAnyBaseInfo("partner", ReadParam<std::string>(req, "Fields"),
                                                       ReadParam<std::string>(req, "Text"),
                                                       ReadParam<std::string>(req, "Extra"));
        WriteParam(resp, "Result", static_cast<int64_t>(StreamRows(b, "Partner")));
    });
    inv->Add("Broadcasts", [](Service& s, const Message&, Message&) {
        auto& b = static_cast<TestService&>(s).MessageBroker();
        const std::string me = s.Context().ClientId().ToString();
        // Sent first on purpose: if a null terminal did produce a message, it would arrive ahead
        // of the other two and upset the test's checks.
        b.BroadcastOnlinePosChanged(me, nullptr, pctEnter);  // nothing
        b.NotifyBaseInfoDeleted(me, "Goods", 5);
        TqxOnlinePos pos;
        // Only the terminal id is set here. The user id and code expected in the message must then
        // come from the session of the sender.
        pos.PosId = 77;
        b.BroadcastOnlinePosChanged(me, &pos, pctLeave);
    });
    // Runs as a call of its own after LeaveOpen and looks for the same key, -77. It would find 1
    // if the row had been committed, or if the open transaction had passed to this call.
    inv->Add("CountOpen", [](Service& s, const Message&, Message& resp) {
        fb::Statement st(static_cast<TestService&>(s).GetConnection().Transaction(),
                         "SELECT COUNT(*) FROM SELECTEDIDS WHERE SESSIONID = -77");
        st.Execute();
        st.Fetch();
        WriteParam(resp, "Result", st.GetInt64(0));
    });
    return inv;
}

// A test-only login: creates the caller's session with the values the login writes.
class LoginService : public Service {};

std::shared_ptr<const Invoker> LoginInvoker() {
    auto inv = std::make_shared<Invoker>();
    inv->Add("Login", [](Service& s, const Message& req, Message&) {
        auto& ctx = s.Context();
        // The session must exist before Find can return it, and the values must be set before
        // AddSession, which reads the user id from them and throws when it is not a number.
        ctx.CreateSession();
        auto session = ctx.Sessions().Find(ctx.ClientId());
        // The user id is stored as text, the form AddSession parses, as the list test shows with
        // "abc".
        session->SetValue("UserID", Variant(std::to_string(ReadParam<int64_t>(req, "UserId"))));
        session->SetValue("ConnectionName", Variant(ReadParam<std::string>(req, "ConnectionName")));
        session->SetValue("UserCode", Variant(std::string("U") + std::to_string(ReadParam<int64_t>(req, "UserId"))));
        session->SetValue("UserName", Variant(std::string("用户")));
        SessionObjectList().AddSession(session);
    });
    inv->Add("Logout", [](Service& s, const Message&, Message&) {
        SessionObjectList().EndSession(s.Context().ClientId());
    });
    return inv;
}

// One server and one account set for the whole program.
struct Env {
    // Members are destroyed in reverse order, so the folder goes last, after the server and the
    // connection manager that use the database in it.
    test::TempDir dir;
    data::ConnectionManager cm;
    RemotingServer server{ServerOptions{}};
    Env() {
        // Works on a copy, so the changes below leave the built demo database as it was for other
        // tests.
        fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", dir / "demo.qdb");
        data::ConnectionString cs;
        cs.driver = "IBDAC";
        cs.database = (dir / "demo.qdb").string();
        cs.userId = "SYSDBA";
        cs.password = fb::DefaultAdminPassword();
        cm.AddDefinition({kAccountSet, cs.Build(), false, {}});
        {
            // The rows are prepared and committed in this block, before the server starts, so the
            // first service call already sees them. The lease ends with the block.
            auto lease = cm.Acquire(kAccountSet);
            auto& tr = lease->Transaction();
            // Clears the way for the insert two lines down, which would otherwise collide if the
            // demo data already had an employee 5.
            tr.ExecuteImmediate("DELETE FROM EMPLOYEES WHERE ID_ = 5");
            tr.ExecuteImmediate("UPDATE EMPLOYEES SET CODE_ = '0000', NAME_ = '系统管理员', CANLOGIN = 0, PASSWD = 'p0' WHERE ID_ = 0");
            tr.ExecuteImmediate("INSERT INTO EMPLOYEES (ID_, CODE_, NAME_, CANLOGIN, PASSWD) VALUES (5, '0005', '张三', 0, 'p5')");
            // Two storehouse rows for user 7, read back by the permission test as "31,32".
            tr.ExecuteImmediate("INSERT INTO PERMIT_STOREHOUSE (ID_, USER_ID, STOREHOUSE_ID) VALUES (901, 7, 31)");
            tr.ExecuteImmediate("INSERT INTO PERMIT_STOREHOUSE (ID_, USER_ID, STOREHOUSE_ID) VALUES (902, 7, 32)");
            // every permission kind on the partner list (the stamping test saves partners)
            tr.ExecuteImmediate("INSERT INTO PERMIT (ID_, USER_ID, ACTIONID, PERMITFLAGS) VALUES (903, 64, 10008, 8191)");
            // Rows for the search test: "01" is in the code of the first, at the start of the name
            // of the second and at the end of the name of the third. The first two are in class
            // 9301 and the third in 9302.
            tr.ExecuteImmediate("INSERT INTO PARTNER (ID_, CODE_, NAME_, PARTNERCLASS_ID) VALUES (880101, 'A01', 'x', 9301)");
            tr.ExecuteImmediate("INSERT INTO PARTNER (ID_, CODE_, NAME_, PARTNERCLASS_ID) VALUES (880102, 'B02', '01y', 9301)");
            tr.ExecuteImmediate("INSERT INTO PARTNER (ID_, CODE_, NAME_, PARTNERCLASS_ID) VALUES (880103, 'C03', 'z01', 9302)");
            lease->Commit();
        }
        // One list feeds both the rights and the registration, so the two cannot drift apart. The
        // names must match those added in TestInvoker.
        const std::vector<std::string> ops = {"Ping",      "HoldLock",  "NotifyPartner", "SendText",
                                              "EnterPos",  "IdLists",   "LeaveOpen",     "CountOpen",
                                              "Stamp",     "Query",     "Broadcasts"};
        TqxOperationRightList rights;
        for (const auto& op : ops) rights.emplace_back(op, Everyone());
        DeclareOperationRights("qxTestService", rights);
        server.RegisterService(SuperServiceRegistration(
            "qxTestService", [] { return std::make_unique<TestService>(); }, TestInvoker(), ops));
        // The login must answer callers that have no session yet, so it is registered as a plain
        // service and not through SuperServiceRegistration.
        server.RegisterService({"qxTestLogin", std::make_shared<PerCallClassFactory>([] { return std::make_unique<LoginService>(); }),
                                LoginInvoker(), false});
        server.RegisterService(MessageServiceRegistration());
        server.Start();
        SetLogSink([](const std::string& t) {
            std::lock_guard l(gLogM);
            gLog.push_back(t);
        });
        ServerFramework().InitFramework(server, cm);
        // With sessions expiring after 5 s without use, a sweep every 2 s ends a silent one at
        // most 7 s after its last call. The expiry test relies on both numbers.
        SessionObjectList().StartSweep(2000ms);
    }
    ~Env() {
        // Takes things down from the users to the used: first the sweep, then the framework's hold
        // on server and connections, then the server, and last the pooled connections, before the
        // folder with the database is deleted.
        SessionObjectList().StopSweep();
        ServerFramework().InitFramework(nullptr, nullptr, nullptr, nullptr);
        server.Stop();
        cm.ClearPool();
    }
};

std::unique_ptr<Env> gEnv;  // ends with the test suite, before the process's statics

Env& E() {
    // Creation takes no lock, so the first call must come from one thread. The fixture's SetUp
    // sees to that before a test body starts others.
    if (!gEnv) gEnv = std::make_unique<Env>();
    return *gEnv;
}

struct Client {
    // One channel has one client id, and the server keys the session by it. Each Client is
    // therefore a separate login, even for the same user.
    std::shared_ptr<ClientChannel> ch;
    std::mutex m;
    std::vector<std::string> messages;

    Client() {
        ClientOptions o;
        o.port = E().server.Port();
        ch = std::make_shared<ClientChannel>(o);
        // The handler keeps a pointer to this Client, so the object must stay where it is for as
        // long as its channel delivers events.
        ch->Events().RegisterHandler("SendMessageSink", [this](const Message& ev) {
            std::lock_guard l(m);
            messages.push_back(ReadParam<std::string>(ev, "AMessageXMLString"));
        });
    }
    static Message Req(const std::string& svc, const std::string& op) {
        Message r;
        r.library = "TestLib";
        r.interfaceName = svc;
        r.name = op;
        return r;
    }
    // Sends one request and returns the response. `fill` writes the parameters before dispatch; an
    // error raised on the server comes out of here as an exception, which the refusal tests catch.
    Message Call(const std::string& op, std::function<void(Message&)> fill = {}) {
        Message r = Req("qxTestService", op);
        if (fill) fill(r);
        return ch->Dispatch(std::move(r));
    }
    // The account set name is stored unchecked, so a login with an unknown name succeeds and the
    // refusal comes with the first call to the service.
    void Login(int64_t userId, const std::string& accountSet = kAccountSet) {
        Message r = Req("qxTestLogin", "Login");
        WriteParam(r, "UserId", userId);
        WriteParam(r, "ConnectionName", accountSet);
        ch->Dispatch(std::move(r));
    }
    void Logout() { ch->Dispatch(Req("qxTestLogin", "Logout")); }
    std::string Id() const { return ch->ClientId().ToString(); }
    // Messages received within the wait (pumped on this thread).
    std::vector<std::string> Received(std::chrono::milliseconds wait, size_t want) {
        // A fixed deadline keeps the total wait at `wait`, however many events arrive in between.
        auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            ch->Events().Pump();
            {
                std::lock_guard l(m);
                // Returns as soon as enough messages are there. The list is not emptied, so a
                // later call sees the earlier messages too and `want` counts from the start.
                if (messages.size() >= want) return messages;
            }
            auto left = until - std::chrono::steady_clock::now();
            if (left <= 0s) break;
            // The rest is cut to whole milliseconds, so below 1 ms the wait is 0 and the loop
            // simply goes round until the deadline.
            ch->Events().WaitForEvent(std::chrono::duration_cast<std::chrono::milliseconds>(left));
        }
        // At the deadline it returns what has come, perhaps nothing. A test that expects silence
        // therefore always spends the full wait.
        std::lock_guard l(m);
        return messages;
    }
};

struct ServerCore : ::testing::Test {
    // The first test of the suite pays for starting the server; the later ones find it running.
    void SetUp() override { E(); }
    static void TearDownTestSuite() { gEnv.reset(); }
};

}  // namespace

TEST_F(ServerCore, CallWithoutLoginIsRefusedBeforeTheOperationRunsAndUsesNoConnection) {
    Client c;
    const int before = gBodies;
    // Both counts are taken because a connection opened for the call and given back would no
    // longer be leased but would add to the idle ones.
    const size_t leased = E().cm.LeasedCount(kAccountSet), idle = E().cm.IdleCount(kAccountSet);
    try {
        c.Call("Ping");
        FAIL() << "no refusal";
    } catch (const ESessionNotFound& e) {
        // The error names the caller's client id, so the text differs for each client and is built
        // here from c.Id().
        EXPECT_EQ(std::string(e.what()), "Session " + c.Id() + " could not be found");
    }
    EXPECT_EQ(gBodies, before);
    EXPECT_EQ(E().cm.LeasedCount(kAccountSet), leased);
    EXPECT_EQ(E().cm.IdleCount(kAccountSet), idle);
}

TEST_F(ServerCore, LoggedInCallBindsSessionObjectAndPermissions) {
    Client c;
    c.Login(7);
    EXPECT_EQ(ReadParam<int64_t>(c.Call("Ping"), "Result"), 7);
    auto obj = SessionObjectList().GetSessionObject(std::string_view(c.Id()));
    ASSERT_TRUE(obj);
    EXPECT_TRUE(obj->Loaded);
    // These are the two storehouse rows that Env inserts for user 7.
    EXPECT_EQ(obj->GetStoreHouseListString(), "31,32");
    EXPECT_TRUE(obj->InStoreHouseList(32));
    // The user's own shop is 2 although shop 2 is not in the list of permitted shops: the two are
    // separate facts.
    EXPECT_FALSE(obj->InShopList(2));
    EXPECT_EQ(obj->GetShopId(), 2);
    EXPECT_EQ(obj->UserCode, "U7");
    {
        std::lock_guard l(gLogM);
        // The line is expected to be a prefix of 19 characters followed by exactly this text,
        // closing space included. The prefix itself is not compared, only its length.
        const std::string tail = " 服务激活: qxTestService 客户端ID: " + c.Id() + " ";
        EXPECT_TRUE(std::any_of(gLog.begin(), gLog.end(), [&](const std::string& line) {
            return line.size() == 19 + tail.size() && line.compare(19, std::string::npos, tail) == 0;
        }));
    }
    c.Logout();
}

TEST_F(ServerCore, LogoutEndsTheSessionAtOnce) {
    Client c;
    c.Login(8);
    c.Call("Ping");
    ASSERT_TRUE(SessionObjectList().GetSessionObject(std::string_view(c.Id())));
    c.Logout();
    // Checked straight after the logout with no wait, so the entry must be removed by the logout
    // itself and not by a later sweep.
    EXPECT_FALSE(SessionObjectList().GetSessionObject(std::string_view(c.Id())));
    EXPECT_THROW(c.Call("Ping"), ESessionNotFound);
}

TEST_F(ServerCore, SilentClientLosesSessionAndPosWithinSevenSecondsWhileCallingClientKeepsIt) {
    Client silent, busy;
    silent.Login(11);
    busy.Login(12);
    // The silent session was last used between `sent` and `last`: it may go no sooner
    // than 5 s after `sent` and must go within 7 s (5 s age, 2 s sweep) after `last`.
    const auto sent = std::chrono::steady_clock::now();
    // This call is the last use of the silent session. It also registers terminal 501, so the test
    // can see the terminal go together with its session.
    silent.Call("EnterPos", [](Message& r) { WriteParam(r, "PosId", int64_t(501)); });
    const auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(PosList(kAccountSet).FindPos(501));
    // With -1 as the start value, a session that never goes fails the lower bound below, since -1
    // is less than 4.5.
    double goneAfter = -1, goneSinceSent = -1;
    // The busy client calls every 250 ms; the silent session is looked for every 20 ms
    // so the time it went is measured closely even when a call is slow.
    auto nextPing = last;
    while (std::chrono::steady_clock::now() - last < 30s) {
        if (std::chrono::steady_clock::now() >= nextPing) {
            busy.Call("Ping");
            nextPing = std::chrono::steady_clock::now() + 250ms;
        }
        // This lookup must not count as use of the session: at one look every 20 ms it would keep
        // the session alive and the loop would run out its 30 s.
        if (!SessionObjectList().GetSessionObject(std::string_view(silent.Id()))) {
            goneAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count();
            goneSinceSent = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    // Half a second of tolerance on each side of the 5 s and 7 s limits.
    EXPECT_GE(goneSinceSent, 4.5);
    EXPECT_LE(goneAfter, 7.5);
    EXPECT_FALSE(PosList(kAccountSet).FindPos(501));
    EXPECT_TRUE(SessionObjectList().GetSessionObject(std::string_view(busy.Id())));
    EXPECT_THROW(silent.Call("Ping"), ESessionNotFound);
    busy.Logout();
}

TEST_F(ServerCore, HeldLockMakesSecondCallerWaitAndFailWithItsOwnMessage) {
    Client a, b;
    a.Login(21);
    b.Login(22);
    // The holder's call does not return until the lock is released, so it needs a thread of its
    // own.
    auto holder = std::async(std::launch::async, [&] {
        a.Call("HoldLock", [](Message& r) {
            WriteParam(r, "Message", std::string("first"));
            WriteParam(r, "TimeOut", int32_t(1000));
            WriteParam(r, "Hold", int32_t(60000));  // until ReleaseHold
        });
    });
    auto until = std::chrono::steady_clock::now() + 30s;
    // Waits until the server really holds the lock; otherwise the second caller could come first
    // and get it.
    while (!ServerLocks().GetLockStatus(sltPostBill) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(ServerLocks().GetLockStatus(sltPostBill));
    const auto t0 = std::chrono::steady_clock::now();
    try {
        b.Call("HoldLock", [](Message& r) {
            WriteParam(r, "Message", std::string("单据正在过账，请稍候！"));
            WriteParam(r, "TimeOut", int32_t(400));
            WriteParam(r, "Hold", int32_t(0));
        });
        FAIL() << "the second caller got the lock";
    } catch (const EServerException& e) {
        EXPECT_EQ(e.ServerMessage(), "单据正在过账，请稍候！");
    }
    // The caller must have waited its own 400 ms and not been refused at once; 10 ms are allowed
    // for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 390ms);
    ReleaseHold();
    // Waits for the first call to finish and rethrows any error it had. Without this the check of
    // the free lock could run while the holder is still letting go.
    holder.get();
    EXPECT_FALSE(ServerLocks().GetLockStatus(sltPostBill));
    a.Logout();
    b.Logout();
}

TEST_F(ServerCore, PartnerChangeReachesEveryLoggedInClientIncludingSender) {
    Client a, b, c;
    a.Login(31);
    b.Login(32);
    c.Login(33);
    a.Call("NotifyPartner", [](Message& r) { WriteParam(r, "Id", int64_t(12)); });
    for (Client* cl : {&a, &b, &c}) {
        auto got = cl->Received(3s, 1);
        ASSERT_EQ(got.size(), 1u);
        // The declaration shows that messages travel as UTF-8, whatever encoding ToXML writes.
        EXPECT_EQ(got[0].rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << got[0];
        TqxBaseInfoMessageObject m;
        m.FromXML(got[0]);
        EXPECT_EQ(m.BaseInfoType, bitPartner);
        EXPECT_EQ(m.LogicalName, "Partner");
        // The unused field tells the two kinds of message apart: a change has DeletedId -1, while
        // a deletion has the id there and UpdateId 0.
        EXPECT_EQ(m.DeletedId, -1);
        EXPECT_EQ(m.UpdateId, 12);
        EXPECT_EQ(m.GetSender(), a.Id());
    }
    for (Client* cl : {&a, &b, &c}) cl->Logout();
}

TEST_F(ServerCore, DeletionAndTerminalChangeMessagesCarryTheirFields) {
    Client c;
    c.Login(34);
    c.Call("Broadcasts");
    // Waits for two messages although the operation makes three calls, as the one with the null
    // terminal sends nothing.
    auto got = c.Received(3s, 2);
    ASSERT_EQ(got.size(), 2u);
    TqxBaseInfoMessageObject del;
    del.FromXML(got[0]);
    EXPECT_EQ(del.LogicalName, "Goods");
    EXPECT_EQ(del.DeletedId, 5);
    EXPECT_EQ(del.UpdateId, 0);
    TqxPosChangedMessageObject pos;
    pos.FromXML(got[1]);
    EXPECT_EQ(pos.PosId, 77);
    EXPECT_EQ(pos.PosChangeType, pctLeave);
    EXPECT_EQ(pos.UserId, 34);
    EXPECT_EQ(pos.UserCode, "U34");
    EXPECT_EQ(pos.GetSender(), c.Id());
    // A custom message has no ready-made form that a type alone could describe, so the broker
    // refuses it.
    EXPECT_THROW(ServerMessageBroker().BroadcastMessageByType(c.Id(), mtCustom), Exception);
    c.Logout();
}

TEST_F(ServerCore, TargetedTextReachesOnlyTheSessionsOfListedUsers) {
    Client sender, target1, target2, other;
    sender.Login(41);
    target1.Login(42);
    target2.Login(42);  // one user logged in twice
    other.Login(43);
    sender.Call("SendText", [](Message& r) {
        // User 42 has two sessions and must be reached in both; user 99 has none and is passed
        // over without an error.
        WriteParam(r, "Users", std::string("42;99"));
        WriteParam(r, "Text", std::string("你好"));
    });
    for (Client* cl : {&target1, &target2}) {
        auto got = cl->Received(3s, 1);
        ASSERT_EQ(got.size(), 1u);
        TqxMessageObject m;
        m.FromXML(got[0]);
        EXPECT_EQ(m.MessageText, "你好");
    }
    // Silence can only be shown by waiting, so this takes the full 400 ms. The sender then needs
    // just 10 ms, as a message for it would have arrived in the meantime.
    EXPECT_TRUE(other.Received(400ms, 1).empty());
    EXPECT_TRUE(sender.Received(10ms, 1).empty());
    // nobody listed is logged in: nothing goes out
    sender.Call("SendText", [](Message& r) {
        WriteParam(r, "Users", std::string("98"));
        WriteParam(r, "Text", std::string("x"));
    });
    EXPECT_TRUE(other.Received(300ms, 1).empty());
    for (Client* cl : {&sender, &target1, &target2, &other}) cl->Logout();
}

TEST_F(ServerCore, RemoteMessageServiceServesOnlyLoggedInSessionsInTheirOwnName) {
    Client a, b;
    // The proxy uses the channel of `a`, so each call through it carries the client id of `a`,
    // whatever sender is named in the arguments.
    auto svcA = CoqxMessageService::Create(a.ch);
    EXPECT_THROW(svcA->SendMessage(a.Id(), nullptr, "x"), ESessionNotFound);
    a.Login(51);
    b.Login(52);
    // Now `a` is logged in, but it names `b` as the sender. The service compares the name with the
    // calling session and refuses.
    EXPECT_THROW(svcA->SendMessage(b.Id(), nullptr, "x"), EServerException);
    TqxMessageObject msg;
    msg.MessageText = "广播";
    msg.SetSender(a.Id());
    // Texts travel as UTF-8: the GB2312 document itself is refused, its wire form goes.
    EXPECT_THROW(svcA->SendMessage(a.Id(), nullptr, msg.ToXML()), EProtocolError);
    // The sender is included among the receivers, and FromXML reads the wire form back to the same
    // text.
    svcA->SendMessage(a.Id(), nullptr, xml::ForWire(msg.ToXML()));  // no targets: every session
    for (Client* cl : {&a, &b}) {
        auto got = cl->Received(3s, 1);
        ASSERT_EQ(got.size(), 1u);
        TqxMessageObject back;
        back.FromXML(got[0]);
        EXPECT_EQ(back.MessageText, "广播");
    }
    a.Logout();
    b.Logout();
}

TEST_F(ServerCore, TemporaryIdRowsAreDeletedFromTheTableTheyWereWrittenTo) {
    Client c;
    c.Login(61);
    std::string ids;
    // Makes "100000;100001;...;100119", with separators between the ids only.
    for (int i = 0; i < 120; ++i) {
        if (i) ids += ';';
        ids += std::to_string(100000 + i);
    }
    Message r = c.Call("IdLists", [&](Message& m) { WriteParam(m, "Ids", ids); });
    EXPECT_EQ(ReadParam<int64_t>(r, "Selected"), 1);  // 120 items of 8 characters: one chunk
    EXPECT_EQ(ReadParam<int64_t>(r, "Tmp"), 120);
    EXPECT_EQ(ReadParam<int64_t>(r, "SelectedAfter"), 0);
    EXPECT_EQ(ReadParam<int64_t>(r, "TmpAfter"), 0);
    // The second item is "2 OR 1=1", which is not a whole number, so the list is refused instead
    // of reaching an SQL text.
    EXPECT_THROW(c.Call("IdLists", [](Message& m) { WriteParam(m, "Ids", std::string("1;2 OR 1=1")); }),
                 EServerException);
    c.Logout();
}

TEST_F(ServerCore, TransactionLeftOpenByACallIsRolledBackBeforeTheConnectionIsReused) {
    Client c;
    c.Login(62);
    c.Call("LeaveOpen");
    EXPECT_EQ(ReadParam<int64_t>(c.Call("CountOpen"), "Result"), 0);
    c.Logout();
}

TEST_F(ServerCore, InsertStampsCreationAndModificationTimeUpdateOnlyModification) {
    Client c;
    c.Login(64);
    Message r = c.Call("Stamp");
    const double cd1 = ReadParam<double>(r, "CD1"), md1 = ReadParam<double>(r, "MD1");
    // Times are compared as day numbers, and 40000 falls in July 2009. An unset time, which would
    // be 0, fails here.
    EXPECT_GT(cd1, 40000.0);
    // Both stamps of an insert must be the same moment, so two separate readings of the clock
    // would not do.
    EXPECT_DOUBLE_EQ(cd1, md1);
    EXPECT_DOUBLE_EQ(ReadParam<double>(r, "CD2"), cd1);
    EXPECT_GT(ReadParam<double>(r, "MD2"), md1);
    EXPECT_EQ(ReadParam<int64_t>(r, "Block"), 1);  // GetId(10) answers the last id of its block
    c.Logout();
}

TEST_F(ServerCore, QueryHelperSearchesFieldsWithBoundTextAndRestrictedConditions) {
    Client c;
    c.Login(65);
    struct Case {
        const char* fields;
        const char* text;
        const char* extra;
        int64_t rows;
    };
    // In class 9301, "01" matches A01 by code and "01y" by name, so 2 rows; searching the code
    // alone leaves 1. Blank text adds no filter, so class 9302 gives its 1 row. With both classes
    // "z01" joins in, making 3. The last text is bound as a value and matches no name; pasted into
    // the SQL it would have changed the condition.
    for (const Case& k : {Case{"Code_;Name_", "01", "PARTNERCLASS_ID = 9301", 2},
                          Case{"Code_", "01", "PARTNERCLASS_ID = 9301", 1},
                          Case{"Code_;Name_", "   ", "PARTNERCLASS_ID = 9302", 1},
                          Case{"Code_;Name_", "01", "PARTNERCLASS_ID IN (9301, 9302)", 3},
                          Case{"Name_", "' OR 1=1 --", "PARTNERCLASS_ID = 9301", 0}}) {
        Message r = c.Call("Query", [&](Message& m) {
            WriteParam(m, "Kind", std::string("any"));
            WriteParam(m, "Fields", std::string(k.fields));
            WriteParam(m, "Text", std::string(k.text));
            WriteParam(m, "Extra", std::string(k.extra));
        });
        EXPECT_EQ(ReadParam<int64_t>(r, "Result"), k.rows) << k.fields << " / " << k.text << " / " << k.extra;
    }
    // The first would add a second statement and the second names a column that does not exist.
    // Both must come back as an error to the caller.
    for (const char* bad : {"1=1; DELETE FROM PARTNER", "NOSUCHCOLUMN = 1"}) {
        EXPECT_THROW(c.Call("Query", [&](Message& m) {
            WriteParam(m, "Kind", std::string("any"));
            WriteParam(m, "Fields", std::string(""));
            WriteParam(m, "Text", std::string(""));
            WriteParam(m, "Extra", std::string(bad));
        }), EServerException) << bad;
    }
    Message r = c.Call("Query", [](Message& m) {
        WriteParam(m, "Kind", std::string("class"));
        WriteParam(m, "ClassId", int64_t(9301));
    });
    EXPECT_EQ(ReadParam<int64_t>(r, "Result"), 2);
    c.Logout();
}

TEST_F(ServerCore, UnknownAccountSetIsRefusedOnActivation) {
    Client c;
    // The login itself goes through, since it only stores the name. The name is looked up when the
    // service is activated for the Ping.
    c.Login(63, "NoSuchSet");
    try {
        c.Call("Ping");
        FAIL();
    } catch (const EServerException& e) {
        EXPECT_EQ(e.ServerMessage(), "账套NoSuchSet不存在！");
    }
    c.Logout();
}

TEST_F(ServerCore, EmployeeCacheReadsCanLoginAndIsSharedAcrossLetterCase) {
    auto& m = ServerBaseInfoManager(kAccountSet);
    // Comparing addresses shows that both spellings lead to one manager and so to one cache.
    EXPECT_EQ(&m, &ServerBaseInfoManager("demo"));
    auto users = m.GetBaseInfoList(bitEmployee);
    ASSERT_TRUE(users);
    // The list holds its items as a common base type, so the cast yields null if the item is
    // missing or is not a user object.
    auto u0 = std::dynamic_pointer_cast<TqxUserObject>(users->Find(0));
    auto u5 = std::dynamic_pointer_cast<TqxUserObject>(users->Find(5));
    ASSERT_TRUE(u0 && u5);
    // Env stores CANLOGIN = 0 for both employees, yet only employee 0 may log in: the
    // administrator's row is not bound by that column.
    EXPECT_TRUE(u0->CanLogin);
    EXPECT_FALSE(u5->CanLogin);
    EXPECT_EQ(u5->GetPassword(), "p5");
    EXPECT_TRUE(m.GetBaseInfoListByLogicalName("pos"));
    // Goods have no cached list, so the answer is null and callers must test for it.
    EXPECT_FALSE(m.GetBaseInfoListByLogicalName("Goods"));
    // a reader keeps its item through a refresh
    m.RefreshBaseInfoByLogicalName("Employees");
    EXPECT_EQ(u5->ObjectName, "张三");
    EXPECT_TRUE(users->Find(5));
    try {
        ServerBaseInfoManager("Nope");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "账套Nope不存在！");
    }
}

TEST_F(ServerCore, PosListOfAnAccountSetIsNeverNullAndSharedAcrossLetterCase) {
    // No account set of this name is defined. Unlike ServerBaseInfoManager, which throws for an
    // unknown name, PosList makes an empty list on first request.
    auto& a = PosList("Shop-X");
    EXPECT_EQ(&a, &PosList("SHOP-x"));
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_NE(&a, &PosList("Shop-Y"));
}

TEST(ServerFramework, ConnectMainDBTwiceStaysOnTheSecondFileAndDisconnectTwiceIsHarmless) {
    test::TempDir dir;
    for (const char* n : {"a.qdb", "b.qdb"}) fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", dir / n);
    // A separate framework object, so connecting and disconnecting here does not touch the shared
    // one that ServerFramework() returns.
    TqxServerFramework fw;
    fw.ConnectMainDB((dir / "a.qdb").string());
    fw.ConnectMainDB((dir / "b.qdb").string());
    // The second connect replaces the first without a disconnect in between, and the path tells
    // which file is in use.
    EXPECT_EQ(fw.UseMainConnection([](fb::Attachment& a) { return a.Params().database; }), (dir / "b.qdb").string());
    EXPECT_TRUE(fw.MainConnection().IsAttached());
    fw.DisConnectMainDB();
    fw.DisConnectMainDB();
    EXPECT_FALSE(fw.MainConnection().IsAttached());
    // A failed connect must leave the framework detached, not half connected.
    EXPECT_ANY_THROW(fw.ConnectMainDB((dir / "missing.qdb").string()));
    EXPECT_FALSE(fw.MainConnection().IsAttached());
}

TEST(ServerLocks, TimeOutZeroSucceedsOnFreeKindAndFailsAtOnceOnTakenKind) {
    // The lock table is shared by the whole process, so each test must free the kinds it takes or
    // a later test would find them busy.
    auto& L = ServerLocks();
    // Lock returns a ticket that Unlock asks for. A time-out of 0 means try once, without waiting.
    auto t = L.Lock(sltCopyBill, "busy", 0);
    EXPECT_TRUE(L.IsLocked(sltCopyBill));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(L.Lock(sltCopyBill, "busy", 0), Exception);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);  // no wait (room for a loaded machine)
    auto other = L.Lock(sltSaveBill, "save", 0);  // other kinds are independent
    EXPECT_TRUE(L.Unlock(sltSaveBill, other));
    EXPECT_TRUE(L.Unlock(sltCopyBill, t));
    EXPECT_FALSE(L.IsLocked(sltCopyBill));
}

TEST(ServerLocks, OnlyTheHolderFreesAKind) {
    auto& L = ServerLocks();
    auto t = L.Lock(sltBillCode, "m", 0);
    // Neither a wrong ticket nor 0 frees the kind, so a caller that failed to get the lock cannot
    // release someone else's.
    EXPECT_FALSE(L.Unlock(sltBillCode, t + 1));
    EXPECT_FALSE(L.Unlock(sltBillCode, 0));
    EXPECT_TRUE(L.IsLocked(sltBillCode));
    EXPECT_TRUE(L.Unlock(sltBillCode, t));
    EXPECT_FALSE(L.Unlock(sltBillCode, t));  // already free
}

TEST(ServerLocks, WaiterGetsTheKindAfterTheHolderFreesIt) {
    auto& L = ServerLocks();
    auto t = L.Lock(sltRetailPost, "m", 0);
    auto waiter = std::async(std::launch::async, [&] { return L.Lock(sltRetailPost, "late", 30000); });
    // Gives the waiter time to start waiting. If it starts late it finds the kind free and the
    // test still passes.
    std::this_thread::sleep_for(50ms);
    L.Unlock(sltRetailPost, t);
    auto t2 = waiter.get();
    EXPECT_TRUE(L.IsLocked(sltRetailPost));
    L.Unlock(sltRetailPost, t2);
}

// Waits until n callers wait for the kind.
static void UntilWaiting(TqxServerLocks& L, TqxServerLockType kind, size_t n) {
    // Polls with a limit of 30 s. A failed assertion leaves only this helper, so the calling test
    // goes on with its next line.
    auto until = std::chrono::steady_clock::now() + 30s;
    while (L.WaitingCount(kind) != n && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(L.WaitingCount(kind), n);
}

TEST(ServerLocks, WaitersGetTheKindInTheOrderTheyAsked) {
    auto& L = ServerLocks();
    auto t = L.Lock(sltCopyBill, "m", 0);
    std::mutex m;
    std::vector<int> order;
    auto take = [&](int who) {
        auto mine = L.Lock(sltCopyBill, "late", 30000);
        {
            std::lock_guard g(m);
            // Recorded while the kind is still held, so the next waiter cannot write its number
            // first.
            order.push_back(who);
        }
        L.Unlock(sltCopyBill, mine);
    };
    std::vector<std::future<void>> waiters;
    for (int who = 1; who <= 4; ++who) {
        waiters.push_back(std::async(std::launch::async, take, who));
        // Starts the next thread only when this one is seen in the queue; otherwise the threads
        // could queue in any order and the expected 1, 2, 3, 4 would mean nothing.
        UntilWaiting(L, sltCopyBill, static_cast<size_t>(who));
    }
    // Starts the chain: each waiter frees the kind in turn and so lets in the one behind it.
    L.Unlock(sltCopyBill, t);
    for (auto& w : waiters) w.get();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(L.WaitingCount(sltCopyBill), 0u);
}

TEST(ServerLocks, AWaiterThatGivesUpLeavesTheLineToTheNext) {
    auto& L = ServerLocks();
    auto t = L.Lock(sltPreparePostBill, "m", 0);
    // the first waits long enough for the second to queue behind it, then gives up
    auto first = std::async(std::launch::async, [&] { return L.Lock(sltPreparePostBill, "first gives up", 5000); });
    // Fixes the order of the queue before the second caller is started.
    UntilWaiting(L, sltPreparePostBill, 1);
    auto second = std::async(std::launch::async, [&] { return L.Lock(sltPreparePostBill, "second", 60000); });
    UntilWaiting(L, sltPreparePostBill, 2);
    // Blocks until the 5 s are over and rethrows the time-out. The kind is still held by `t`, so
    // the first waiter cannot have got it.
    EXPECT_THROW(first.get(), Exception);
    L.Unlock(sltPreparePostBill, t);
    // If the first waiter's place stayed at the head of the queue, the second would wait out its
    // 60 s and throw here.
    auto t2 = second.get();
    EXPECT_TRUE(L.IsLocked(sltPreparePostBill));
    L.Unlock(sltPreparePostBill, t2);
    EXPECT_EQ(L.WaitingCount(sltPreparePostBill), 0u);
}

TEST(SessionObjects, EditingStatusIsEmptyForNoneOrNegativeId) {
    TqxBaseInfoEditingStatus s(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s.Lock(bitGoods, 5);
    EXPECT_FALSE(s.IsEmpty());
    // Lock replaces the item noted before. A type of none, or a negative id, counts as editing
    // nothing, so the status is empty again without Unlock.
    s.Lock(bitNone, 5);
    EXPECT_TRUE(s.IsEmpty());
    s.Lock(bitGoods, -1);
    EXPECT_TRUE(s.IsEmpty());
    s.Unlock();
    EXPECT_EQ(s.ObjectId, -1);
}

TEST(SessionObjects, ListAddsOncePerSessionAndBuildsIdListsPerUserInOrder) {
    SessionManager mgr;
    TqxSessionObjectList list(&mgr);
    // Makes a session with the values AddSession reads. The manager and list are local, so the
    // counts below are not affected by other tests.
    auto mk = [&](int64_t user) {
        auto s = mgr.Create(Guid::New());
        s->SetValue("UserID", Variant(std::to_string(user)));
        s->SetValue("ConnectionName", Variant(std::string("A")));
        return s;
    };
    auto s1 = mk(1), s2 = mk(2), s3 = mk(1);
    list.AddSession(s1);
    // Adding the same session again changes nothing, so four calls give three entries. User 1
    // keeps two, because s1 and s3 are different sessions.
    list.AddSession(s1);
    list.AddSession(s2);
    list.AddSession(s3);
    EXPECT_EQ(list.SessionCount(), 3);
    // With several sessions for a user, the one added first is returned. The int64_t cast selects
    // the lookup by user id.
    EXPECT_EQ(list.GetSessionObject(int64_t(1))->SessionId, s1->Id());
    EXPECT_FALSE(list.GetSessionObject(int64_t(9)));
    TStringList all;
    list.GetAllSessions(all);
    EXPECT_EQ(all.Count(), 3u);
    // The result follows the order of the ids, then the order of adding: user 1 gives s1 and s3,
    // user 9 gives nothing, user 2 gives s2.
    const std::vector<int64_t> ids{1, 9, 2};
    EXPECT_EQ(list.BuildSessionIdList(ids),
              (std::vector<std::string>{s1->Id().ToString(), s3->Id().ToString(), s2->Id().ToString()}));
    EXPECT_TRUE(list.BuildSessionIdList(nullptr).empty());
    EXPECT_EQ(list.GetSessionCount("a"), 3);
    auto bad = mgr.Create(Guid::New());
    bad->SetValue("UserID", Variant(std::string("abc")));
    // A user id that is not a number is refused before anything is added, so the count stays at 3.
    EXPECT_ANY_THROW(list.AddSession(bad));
    EXPECT_EQ(list.SessionCount(), 3);
    auto held = list.GetSessionObject(*s2);
    list.DeleteSession(s2->Id());
    EXPECT_EQ(list.SessionCount(), 2);
    EXPECT_EQ(held->UserId, 2);  // a caller's reference outlives the entry
}

TEST(SessionObjects, SweepSparesASessionInUseByARunningCallAndEndsItAfterwards) {
    SessionManager mgr;
    TqxSessionObjectList list(&mgr);
    auto s = mgr.Create(Guid::New());
    s->SetValue("UserID", Variant(std::string("3")));
    list.AddSession(s);
    auto held = list.GetSessionObject(*s);
    {
        // Marks the session as in use until the end of the block. It looks 10 s old, twice the
        // default limit, but a running call protects it.
        SessionUse call(s);
        s->SetLastAccess(Clock::now() - 10s);
        EXPECT_FALSE(list.CheckSessionIsExpired(*s));
        list.ClearSessions(true);
        EXPECT_EQ(list.SessionCount(), 1);
    }
    // Sets the age afresh now that no call is running, so only the idle time decides from here on.
    s->SetLastAccess(Clock::now() - 4s);
    list.ClearSessions(true);
    EXPECT_EQ(list.SessionCount(), 1);  // 4 s idle: not yet
    // Reaching the limit is enough: at 5 s the session goes, from this list and from the session
    // manager as well.
    s->SetLastAccess(Clock::now() - 5s);
    list.ClearSessions(true);
    EXPECT_EQ(list.SessionCount(), 0);
    EXPECT_FALSE(mgr.Find(s->Id()));
    EXPECT_EQ(held->UserId, 3);  // the caller's reference stays valid
    list.ExpireSeconds = 0;  // expiry off
    auto s2 = mgr.Create(Guid::New());
    s2->SetValue("UserID", Variant(std::string("4")));
    list.AddSession(s2);
    s2->SetLastAccess(Clock::now() - 3600s);
    list.ClearSessions(true);
    EXPECT_EQ(list.SessionCount(), 1);
    // With false the age is not considered, so the session goes even though expiry is off.
    list.ClearSessions(false);
    EXPECT_EQ(list.SessionCount(), 0);
}

TEST(SuperService, FindsSessionAndShopParametersInTheirOrderOfNames) {
    data::DatasetDef d;
    // SHOP_ID is declared first but ASHOPID is found: the search goes by its own order of names
    // and not by the order of the parameters.
    d.Param("SHOP_ID", data::DataType::Int64).Param("ASHOPID", data::DataType::Int64).Param("ASESSIONID", data::DataType::Int64);
    EXPECT_EQ(TqxSuperService::FindShopIdParam(d)->name, "ASHOPID");
    EXPECT_EQ(TqxSuperService::FindSessionIdParam(d)->name, "ASESSIONID");
    data::DatasetDef none;
    EXPECT_EQ(TqxSuperService::FindShopIdParam(none), nullptr);
    EXPECT_EQ(TqxSuperService(std::string("TqxBillService")).GetServiceName(), "qxBillService");
    // A name that does not start with T is kept as it is.
    EXPECT_EQ(TqxSuperService(std::string("qxPlain")).GetServiceName(), "qxPlain");
}

TEST(SuperService, IdTextSplitsAtSemicolonsAndRefusesAnythingButWholeNumbers) {
    EXPECT_EQ(SplitIdText("5;7"), (std::vector<std::string>{"5", "7"}));
    // Blanks around an id and empty items are dropped, so a trailing semicolon does no harm.
    EXPECT_EQ(SplitIdText(" 5 ;;7;"), (std::vector<std::string>{"5", "7"}));
    EXPECT_TRUE(SplitIdText("").empty());
    EXPECT_EQ(SplitIdText("~12~;~15~"), (std::vector<std::string>{"12", "15"}));
    // The long number has 20 digits and exceeds the largest 64-bit value, 9223372036854775807. The
    // last two show that tildes must enclose one id as a pair.
    for (const char* bad : {"5;x", "1 OR 1=1", "12345678901234567890", "-", "~5", "~5~6~"}) EXPECT_THROW(SplitIdText(bad), Exception) << bad;
}

TEST(QueryHelper, FieldListAndClassColumns) {
    EXPECT_EQ(TqxBaseInfoQueryHelper::BuildFieldList("Code_;Name_"), (std::vector<std::string>{"Code_", "Name_"}));
    EXPECT_EQ(TqxBaseInfoQueryHelper::ClassColumn("partner"), "PartnerClass_Id");
    // The table name is matched without regard to case, and SCOREVIPCARD uses the class column of
    // the VIP cards instead of one named after itself.
    EXPECT_EQ(TqxBaseInfoQueryHelper::ClassColumn("SCOREVIPCARD"), "VIPCARDCLASS_ID");
    // An empty result means the table has no class column, so callers must test for it before
    // building a condition.
    EXPECT_EQ(TqxBaseInfoQueryHelper::ClassColumn("Account"), "");
    EXPECT_EQ(BaseInfoTableName(bitPos), "Pos");
    EXPECT_EQ(BaseInfoTableName(bitRole), "");
}
