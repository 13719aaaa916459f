// Server and client in one process over loopback: calls, errors, sessions kept
// alive by running calls, pooled factories, dynamic requests by operation name.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "qxClient.h"
#include "qxServer.h"

using namespace qx;
using namespace qx::remoting;
using namespace std::chrono_literals;

namespace {

class Calc : public Service {
public:
    static std::atomic<int> live;
    Calc() { ++live; }
    ~Calc() override { --live; }
    int32_t Add(int32_t a, int32_t b, int32_t& product) { product = a * b; return a + b; }
};
std::atomic<int> Calc::live{0};

// Holds "Sleep" calls until the test opens it (or their "Ms" run out), and counts
// the calls that are inside.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int inside = 0;
    bool open = false;
    bool WaitInside(int n) {
        std::unique_lock l(m);
        return cv.wait_for(l, 30s, [&] { return inside >= n; });
    }
    void Open() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
};
Gate& SleepGate() {
    static Gate g;
    return g;
}

std::shared_ptr<const Invoker> CalcInvoker() {
    auto inv = std::make_shared<Invoker>();
    inv->Add("Add", [](Service& s, const Message& req, Message& resp) {
        int32_t product = 0;
        int32_t r = static_cast<Calc&>(s).Add(ReadParam<int32_t>(req, "A"), ReadParam<int32_t>(req, "B"), product);
        WriteParam(resp, "Result", r);
        WriteParam(resp, "Product", product);
    });
    inv->Add("Sleep", [](Service& s, const Message& req, Message&) {
        s.Context().RequireSession();
        Gate& g = SleepGate();
        std::unique_lock l(g.m);
        ++g.inside;
        g.cv.notify_all();
        g.cv.wait_for(l, std::chrono::milliseconds(ReadParam<int32_t>(req, "Ms")), [&] { return g.open; });
        --g.inside;
    });
    inv->Add("Login", [](Service& s, const Message&, Message&) { s.Context().CreateSession(); });
    // Pushes an event to every session before answering: it travels ahead of the response.
    inv->Add("Notify", [](Service& s, const Message& req, Message&) {
        Message ev;
        ev.kind = MessageKind::Event;
        ev.library = "TestLib";
        ev.interfaceName = "CalcSink";
        ev.name = "Notified";
        EventTargets all;
        all.allSessions = true;
        s.Context().Events().StoreEvent(ev, req.clientId, all);
    });
    return inv;
}

LibraryDef CalcDefinition() {
    LibraryDef lib{"TestLib", "{00000000-0000-0000-0000-0000000000AA}", "3.0", {}, {}, {}, {}, {}};
    ServiceDef s{"Calc", "{00000000-0000-0000-0000-0000000000AB}", "", false, "{00000000-0000-0000-0000-0000000000AC}", {}, {}};
    s.operations.push_back({"Add", "{00000000-0000-0000-0000-0000000000AD}", {},
                            {{"Result", "Integer", ParamFlag::Result},
                             {"A", "Integer", ParamFlag::In},
                             {"B", "Integer", ParamFlag::In},
                             {"Product", "Integer", ParamFlag::Out}}});
    lib.services.push_back(s);
    return lib;
}

struct RemotingLoopback : ::testing::Test {
    RemotingServer server{ServerOptions{}};
    void SetUp() override {
        server.RegisterService({"Calc", std::make_shared<PooledClassFactory>([] { return std::make_unique<Calc>(); }, 3, 300ms),
                                CalcInvoker(), false});
        server.RegisterService({"Guarded", std::make_shared<PerCallClassFactory>([] { return std::make_unique<Calc>(); }),
                                CalcInvoker(), true});
        server.AddServiceDefinition("TestLib", WriteServiceDefinition(CalcDefinition()));
        server.Start();
    }
    std::shared_ptr<ClientChannel> Client() {
        ClientOptions o;
        o.port = server.Port();
        return std::make_shared<ClientChannel>(o);
    }
    static Message Req(const std::string& svc, const std::string& op) {
        Message m;
        m.library = "TestLib";
        m.interfaceName = svc;
        m.name = op;
        return m;
    }
};

}  // namespace

TEST_F(RemotingLoopback, CallReturnsResultFirstThenOutParameters) {
    auto c = Client();
    Message m = Req("Calc", "Add");
    WriteParam(m, "A", int32_t(6));
    WriteParam(m, "B", int32_t(7));
    Message r = c->Dispatch(m);
    EXPECT_EQ(r.name, "AddResponse");
    ASSERT_EQ(r.params.size(), 2u);
    EXPECT_EQ(r.params[0].name, "Result");
    EXPECT_EQ(ReadParam<int32_t>(r, "Result"), 13);
    EXPECT_EQ(ReadParam<int32_t>(r, "Product"), 42);
}

TEST_F(RemotingLoopback, UnknownServiceOperationOrParameterGetsAnErrorAndTheChannelStaysUsable) {
    auto c = Client();
    EXPECT_THROW(c->Dispatch(Req("Nope", "Add")), EServerException);
    EXPECT_THROW(c->Dispatch(Req("Calc", "Nope")), EServerException);
    EXPECT_THROW(c->Dispatch(Req("Calc", "Add")), EProtocolError);  // parameters missing
    Message wrong = Req("Calc", "Add");
    WriteParam(wrong, "A", std::string("six"));
    WriteParam(wrong, "B", int32_t(1));
    EXPECT_THROW(c->Dispatch(wrong), EProtocolError);
    Message ok = Req("Calc", "Add");
    WriteParam(ok, "A", int32_t(1));
    WriteParam(ok, "B", int32_t(1));
    EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(ok), "Result"), 2);
}

TEST_F(RemotingLoopback, ServiceNeedingASessionRaisesSessionNotFoundUntilLogin) {
    auto c = Client();
    Message s = Req("Guarded", "Sleep");
    WriteParam(s, "Ms", int32_t(0));
    EXPECT_THROW(c->Dispatch(s), ESessionNotFound);
    c->Dispatch(Req("Calc", "Login"));
    EXPECT_NO_THROW(c->Dispatch(s));
    EXPECT_NE(server.Sessions().Find(c->ClientId()), nullptr);
}

TEST_F(RemotingLoopback, SessionIsNotExpiredWhileACallUsesIt) {
    auto c = Client();
    c->Dispatch(Req("Calc", "Login"));
    Message s = Req("Guarded", "Sleep");
    WriteParam(s, "Ms", int32_t(60000));
    auto call = std::async(std::launch::async, [&] { return c->Dispatch(s); });
    ASSERT_TRUE(SleepGate().WaitInside(1));  // the call is running on the server
    EXPECT_EQ(server.Sessions().DeleteExpired(0ms), 0);
    SleepGate().Open();
    EXPECT_NO_THROW(call.get());
    EXPECT_EQ(server.Sessions().DeleteExpired(0ms), 1);
}

TEST_F(RemotingLoopback, PooledFactoryReusesItsObjectsAndRefusesWhenExhausted) {
    PooledClassFactory f([] { return std::make_unique<Calc>(); }, 2, 50ms);
    {
        auto a = f.Acquire();
        auto b = f.Acquire();
        EXPECT_THROW(f.Acquire(), ERemotingError);
    }
    auto c = f.Acquire();
    EXPECT_EQ(f.Created(), 2);
    // A busy pool serves a waiting caller as soon as an object comes back (a long
    // wait here, so a slow machine cannot time the caller out).
    PooledClassFactory g([] { return std::make_unique<Calc>(); }, 1, 60s);
    auto e = g.Acquire();
    auto later = std::async(std::launch::async, [&] { return g.Acquire() != nullptr; });
    std::this_thread::sleep_for(10ms);
    e.reset();
    EXPECT_TRUE(later.get());
    EXPECT_EQ(g.Created(), 1);
}

TEST_F(RemotingLoopback, SessionManagerRunsDeleteHandlersAndExpiresByAge) {
    SessionManager m;
    std::vector<std::string> log;
    m.SetOnBeforeDelete([&](const Session&) { log.push_back("before"); });
    m.SetOnDeleted([&](const Session&) { log.push_back("deleted"); });
    auto a = m.Create(Guid::New());
    auto b = m.Create(Guid::New());
    a->SetLastAccess(Clock::now() - 24h);  // logout stamps the session old
    EXPECT_EQ(m.DeleteExpired(5s), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "deleted"}));
    EXPECT_EQ(m.Count(), 1u);
    EXPECT_TRUE(m.Delete(b->Id()));
    EXPECT_FALSE(m.Delete(b->Id()));
}

TEST_F(RemotingLoopback, DynamicRequestTakesItsParametersFromThePublishedDefinition) {
    auto c = Client();
    LibraryDef lib = ReadServiceDefinition(FetchServiceDefinition(*c, "TestLib"));
    DynamicRequest r(c, lib, "Calc", "Add");
    r.SetParam("A", Variant(int32_t(2)));
    r.SetParam("B", Variant(int32_t(5)));
    r.Execute();
    EXPECT_EQ(r.Result().scalar.AsInt(), 7);
    EXPECT_EQ(r.Param("Product").scalar.AsInt(), 10);
    EXPECT_THROW(r.Param("C"), ERemotingError);
    EXPECT_THROW(DynamicRequest(c, lib, "Calc", "Sub"), ERemotingError);
}

TEST_F(RemotingLoopback, PooledServiceObjectsAreReturnedAfterParallelCalls) {
    std::vector<std::future<void>> calls;
    for (int i = 0; i < 6; ++i)
        calls.push_back(std::async(std::launch::async, [&, i] {
            auto c = Client();
            for (int k = 0; k < 20; ++k) {
                Message m = Req("Calc", "Add");
                WriteParam(m, "A", int32_t(i));
                WriteParam(m, "B", int32_t(k));
                EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(m), "Result"), i + k);
            }
        }));
    for (auto& f : calls) f.get();
    EXPECT_LE(Calc::live.load(), 3);
}

TEST_F(RemotingLoopback, EventReadByAWaitingCallerStillReachesTheReceiverThread) {
    auto c = Client();
    // The hook runs after its event is queued: the caller may see the event first.
    std::mutex m;
    std::condition_variable cv;
    int hooked = 0;
    std::thread::id hookThread;
    c->Events().SetNotify([&] {
        std::lock_guard l(m);
        hookThread = std::this_thread::get_id();
        ++hooked;
        cv.notify_all();
    });
    c->Dispatch(Req("Calc", "Login"));
    for (int i = 1; i <= 20; ++i) {
        c->Dispatch(Req("Calc", "Notify"));  // the caller reads the event, then its answer
        ASSERT_TRUE(c->Events().WaitForEvent(2s)) << "event " << i;
        EXPECT_EQ(c->Events().Pending(), 1u);
        c->Events().RegisterHandler("CalcSink", [](const Message&) {});
        EXPECT_EQ(c->Events().Pump(), 1);
    }
    std::unique_lock l(m);
    EXPECT_TRUE(cv.wait_for(l, 10s, [&] { return hooked == 20; })) << hooked;
    EXPECT_NE(hookThread, std::this_thread::get_id());  // the hook runs on the network thread
}
