// Server and client in one process over loopback: calls, errors, sessions kept
// alive by running calls and bound to their connections, calls put off on a timer,
// the limits on unread output, the time-outs of idle connections, the pace of a frame
// and the bounds on connections, pooled factories, dynamic requests by operation name.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "qxClient.h"
#include "qxKeepAlive.h"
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
    void Close() {
        std::lock_guard l(m);
        open = false;
        inside = 0;
    }
};
Gate& SleepGate() {
    static Gate g;
    return g;
}

std::atomic<int>& LaterFirstRuns() {
    static std::atomic<int> n{0};
    return n;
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
    // "Sleep" without a session: a server that holds every call.
    inv->Add("Nap", [](Service&, const Message& req, Message&) {
        Gate& g = SleepGate();
        std::unique_lock l(g.m);
        ++g.inside;
        g.cv.notify_all();
        g.cv.wait_for(l, std::chrono::milliseconds(ReadParam<int32_t>(req, "Ms")), [&] { return g.open; });
        --g.inside;
    });
    inv->Add("Login", [](Service& s, const Message&, Message&) { s.Context().CreateSession(); });
    // A login of the user "User" names.
    inv->Add("LoginAs", [](Service& s, const Message& req, Message&) {
        s.Context().CreateSession().SetPrincipal(ReadParam<std::string>(req, "User"));
    });
    inv->Add("Echo", [](Service&, const Message& req, Message& resp) {
        WriteParam(resp, "Result", ReadParam<Bytes>(req, "Data"));
    });
    // Answers "Size" bytes: a large answer to a small request.
    inv->Add("Fill", [](Service&, const Message& req, Message& resp) {
        WriteParam(resp, "Result", Bytes(static_cast<size_t>(ReadParam<int32_t>(req, "Size")), 7));
    });
    // Takes its binary out of the request and, when "Ms" is there, asks to run again.
    inv->Add("TakeEcho", [](Service& s, Message& req, Message& resp) {
        Bytes data = TakeParam<Bytes>(req, "Data");
        if (req.Find("Ms") && !s.Context().IsRerun())
            return s.Context().RunAgainAfter(std::chrono::milliseconds(ReadParam<int32_t>(req, "Ms")));
        PutParam(resp, "Result", std::unique_ptr<Binary>(new Binary(std::move(data))));
    });
    // Answers on its second run, "Ms" after the first.
    inv->Add("Later", [](Service& s, const Message& req, Message& resp) {
        auto& ctx = s.Context();
        if (!ctx.IsRerun()) {
            ++LaterFirstRuns();
            ctx.RunAgainAfter(std::chrono::milliseconds(ReadParam<int32_t>(req, "Ms")));
            return;
        }
        WriteParam(resp, "Result", std::string("later"));
    });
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

void RegisterCalc(RemotingServer& server) {
    server.RegisterService({"Calc", std::make_shared<PooledClassFactory>([] { return std::make_unique<Calc>(); }, 3, 300ms),
                            CalcInvoker(), false});
    server.RegisterService({"Guarded", std::make_shared<PerCallClassFactory>([] { return std::make_unique<Calc>(); }),
                            CalcInvoker(), true});
}

std::shared_ptr<ClientChannel> ClientOf(const RemotingServer& server) {
    ClientOptions o;
    o.port = server.Port();
    o.ackWait = 60s;
    return std::make_shared<ClientChannel>(o);
}

Message Request(const std::string& svc, const std::string& op) {
    Message m;
    m.library = "TestLib";
    m.interfaceName = svc;
    m.name = op;
    return m;
}

Message AddRequest(int32_t a, int32_t b) {
    Message m = Request("Calc", "Add");
    WriteParam(m, "A", a);
    WriteParam(m, "B", b);
    return m;
}

// Polls until pred holds (at most 30 s: a loaded machine is slow).
template <class P> bool Eventually(P pred) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// A plain socket on the server's port.
struct RawClient {
    asio::io_context io;
    asio::ip::tcp::socket s{io};
    // receiveBuffer: a small one keeps what the client does not read in the server.
    explicit RawClient(uint16_t port, const char* from = nullptr, int receiveBuffer = 0) {
        if (from || receiveBuffer) s.open(asio::ip::tcp::v4());
        if (receiveBuffer) s.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
        if (from) s.bind({asio::ip::make_address(from), 0});
        s.connect({asio::ip::make_address("127.0.0.1"), port});
    }
    // Whether the server has closed the connection (looked at without waiting).
    bool Closed() {
        s.non_blocking(true);
        uint8_t b;
        std::error_code ec;
        s.read_some(asio::buffer(&b, 1), ec);
        return ec && ec != asio::error::would_block;
    }
    // Whether the server has closed or reset the connection, whatever it still holds unread.
    bool Gone() const {
        pollfd p{const_cast<asio::ip::tcp::socket&>(s).native_handle(), POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // The frame of m with this client's id.
    std::vector<uint8_t> Frame(Message m) const {
        m.clientId = id;
        return EncodeFrame(m, 1, false, kDefaultMaxPackage);
    }
    // Sends one request and waits for its answer.
    Message Call(const Message& m) {
        s.non_blocking(false);
        asio::write(s, asio::buffer(Frame(m)));
        return Answer();
    }
    Message Answer() {
        s.non_blocking(false);
        uint8_t header[FrameHeader::kSize];
        asio::read(s, asio::buffer(header));
        FrameHeader h = ReadHeader(header, kDefaultMaxPackage);
        std::vector<uint8_t> payload(h.length);
        asio::read(s, asio::buffer(payload));
        return DecodePayload(h, payload, kDefaultMaxPackage);
    }
    // Writes bytes at about `perSecond`, in pieces of `step`, while the server takes
    // them (false: it closed the connection), for 30 s at most.
    bool Trickle(const std::vector<uint8_t>& bytes, size_t step, size_t perSecond) {
        s.non_blocking(false);
        const auto t0 = std::chrono::steady_clock::now();
        for (size_t done = 0; done < bytes.size() && std::chrono::steady_clock::now() < t0 + 30s;) {
            const size_t n = std::min(step, bytes.size() - done);
            std::error_code ec;
            asio::write(s, asio::buffer(bytes.data() + done, n), ec);
            if (ec) return false;
            done += n;
            sent = done;
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(done * 1000000 / perSecond));
        }
        return true;
    }
    Guid id = Guid::New();
    std::atomic<size_t> sent{0};  // by Trickle
    // Writes what the socket takes without blocking; answers how much.
    size_t WriteSome(const std::vector<uint8_t>& bytes) {
        s.non_blocking(true);
        size_t done = 0;
        while (done < bytes.size()) {
            std::error_code ec;
            size_t n = s.write_some(asio::buffer(bytes.data() + done, bytes.size() - done), ec);
            if (ec) break;
            done += n;
        }
        return done;
    }
};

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

// The keep-alive, on its own thread, tells what each call came to: answered;
// nothing while another call of the client runs (the server serves one client's
// calls one after another: its answer would only wait behind that one); no answer
// when nothing else holds it up; a session the server dropped as such.
TEST_F(RemotingLoopback, AKeepAliveTellsEachOutcomeAndNothingWhileAnotherCallOfItsClientRuns) {
    auto c = Client();
    c->Dispatch(Req("Calc", "Login"));
    SleepGate().Close();
    struct Told {
        std::mutex m;
        std::condition_variable cv;
        std::vector<KeepAlive::Outcome> got;
        void Add(KeepAlive::Outcome o) {
            std::lock_guard l(m);
            got.push_back(o);
            cv.notify_all();
        }
        // The outcomes told so far once there is one (empty after 30 s), taken.
        std::vector<KeepAlive::Outcome> Next() {
            std::unique_lock l(m);
            cv.wait_for(l, 30s, [&] { return !got.empty(); });
            return std::exchange(got, {});
        }
    } told;
    auto report = [&told](KeepAlive::Outcome o, const std::string&) { told.Add(o); };
    Message quick = Req("Guarded", "Add"), slow = Req("Guarded", "Sleep");
    WriteParam(quick, "A", int32_t(1));
    WriteParam(quick, "B", int32_t(2));
    WriteParam(slow, "Ms", int32_t(60000));
    {
        KeepAlive alive(c, quick, 50ms, 300ms, report);
        alive.Start();
        EXPECT_TRUE(alive.Running());
        EXPECT_EQ(told.Next().front(), KeepAlive::Outcome::Answered);
        auto call = std::async(std::launch::async, [&] { return c->Dispatch(slow); });
        ASSERT_TRUE(SleepGate().WaitInside(1));
        {
            std::lock_guard l(told.m);
            told.got.clear();  // what was told before the call began
        }
        std::this_thread::sleep_for(1s);  // rounds of the keep-alive while the call runs
        {
            std::lock_guard l(told.m);
            EXPECT_EQ(std::count(told.got.begin(), told.got.end(), KeepAlive::Outcome::NoAnswer), 0);
        }
        SleepGate().Open();
        EXPECT_NO_THROW(call.get());
        std::vector<KeepAlive::Outcome> after;
        while (after.empty() || after.back() != KeepAlive::Outcome::Answered) {
            const auto more = told.Next();
            ASSERT_FALSE(more.empty());
            after.insert(after.end(), more.begin(), more.end());
        }
        EXPECT_EQ(std::count(after.begin(), after.end(), KeepAlive::Outcome::NoAnswer), 0);
        alive.Stop();
        EXPECT_FALSE(alive.Running());
        EXPECT_EQ(server.Sessions().DeleteExpired(0ms), 1);
        EXPECT_EQ(alive.CallNow(5s), KeepAlive::Outcome::SessionGone);
    }
    // Held on the server with nothing else waiting: no answer in time.
    c->Dispatch(Req("Calc", "Login"));
    SleepGate().Close();
    {
        KeepAlive held(c, slow, 50ms, 200ms, report);
        held.Start();
        EXPECT_EQ(told.Next().front(), KeepAlive::Outcome::NoAnswer);
        SleepGate().Open();
    }
}

// While a call of the client runs, the keep-alive asks the server itself over a
// connection of its own (its probe needs no session): a server busy with the call
// answers and the call goes on; a server that answers nothing ends every call sent
// before the question with the words it was given, and the connection serves the
// next call.
TEST_F(RemotingLoopback, AKeepAliveEndsTheCallsInFlightOnlyWhenTheServerItselfDoesNotAnswer) {
    auto c = Client();
    c->Dispatch(Req("Calc", "Login"));
    SleepGate().Close();
    std::atomic<int> noAnswers{0};
    auto report = [&noAnswers](KeepAlive::Outcome o, const std::string&) {
        if (o == KeepAlive::Outcome::NoAnswer) ++noAnswers;
    };
    Message ping = Req("Guarded", "Add"), slow = Req("Guarded", "Sleep"), probe = Req("Calc", "Add"),
            held = Req("Calc", "Nap");
    for (Message* m : {&ping, &probe}) {
        WriteParam(*m, "A", int32_t(1));
        WriteParam(*m, "B", int32_t(2));
    }
    WriteParam(slow, "Ms", int32_t(60000));
    WriteParam(held, "Ms", int32_t(60000));
    {
        KeepAlive alive(c, ping, 50ms, 300ms, report);
        alive.SetProbe(probe, "服务器没有应答");
        alive.Start();
        auto call = std::async(std::launch::async, [&] { return c->Dispatch(slow); });
        ASSERT_TRUE(SleepGate().WaitInside(1));
        std::this_thread::sleep_for(1s);  // rounds of questions while the call runs
        EXPECT_EQ(noAnswers, 0);
        EXPECT_EQ(call.wait_for(0s), std::future_status::timeout) << "the call goes on";
        SleepGate().Open();
        EXPECT_NO_THROW(call.get());
    }
    SleepGate().Close();
    {
        // The server holds its probe too: no answer from the server itself.
        KeepAlive alive(c, ping, 50ms, 300ms, report);
        alive.SetProbe(held, "服务器没有应答");
        alive.Start();
        const auto start = std::chrono::steady_clock::now();
        try {
            c->Dispatch(slow);
            ADD_FAILURE() << "the call was answered";
        } catch (const ENoAnswer& e) {
            EXPECT_STREQ(e.what(), "服务器没有应答");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_GE(noAnswers, 1);
        alive.Stop();
        SleepGate().Open();
    }
    EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(ping), "Result"), 3);
}

// A thread with a waiter sends its calls from a helper thread and waits in its
// waiter, which is woken when the call has ended: answered as on any thread; given
// up by the waiter (ECallCancelled at once, the answer dropped when it comes, the
// connection serving the next call); an exception out of the wait passes to the
// caller, the call given up.
TEST_F(RemotingLoopback, ACallOfAThreadWithAWaiterRunsBesideItAndMayBeGivenUp) {
    struct Waiter : CallWaiter {
        std::mutex m;
        std::condition_variable cv;
        int wakes = 0;
        std::vector<std::string> ops;
        std::function<void(CallInFlight&)> during;
        void Wait(CallInFlight& call) override {
            ops.push_back(call.Operation());
            if (during) during(call);
            std::unique_lock l(m);
            cv.wait_for(l, 30s, [&] { return call.Ended(); });
        }
        void Wake() override {
            std::lock_guard l(m);
            ++wakes;
            cv.notify_all();
        }
    };
    auto c = Client();
    c->Dispatch(Req("Calc", "Login"));
    auto waiter = std::make_shared<Waiter>();
    auto before = SetCallWaiter(waiter);
    Message add = Req("Guarded", "Add"), slow = Req("Guarded", "Sleep");
    WriteParam(add, "A", int32_t(1));
    WriteParam(add, "B", int32_t(2));
    WriteParam(slow, "Ms", int32_t(60000));
    EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(add), "Result"), 3);
    EXPECT_EQ(waiter->ops, std::vector<std::string>{"Add"});
    EXPECT_EQ(waiter->wakes, 1);

    SleepGate().Close();
    waiter->during = [](CallInFlight& call) {
        ASSERT_TRUE(SleepGate().WaitInside(1));
        EXPECT_TRUE(call.Sent());
        call.Cancel();
    };
    EXPECT_THROW(c->Dispatch(slow), ECallCancelled);
    waiter->during = nullptr;
    SleepGate().Open();
    EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(add), "Result"), 3);

    waiter->during = [](CallInFlight&) { throw std::runtime_error("given up"); };
    EXPECT_THROW(c->Dispatch(add), std::runtime_error);
    SetCallWaiter(before);
    EXPECT_EQ(ReadParam<int32_t>(c->Dispatch(add), "Result"), 3);
}

// A client whose long request takes longer to arrive than a session may stay idle
// still reaches its session: the request is a call that has begun.
TEST_F(RemotingLoopback, ASessionStaysWhileItsLongRequestArrives) {
    RawClient raw(server.Port());
    raw.s.non_blocking(false);
    auto answer = [&] {
        std::vector<uint8_t> head(FrameHeader::kSize);
        asio::read(raw.s, asio::buffer(head));
        const FrameHeader h = ReadHeader(head.data(), kDefaultMaxPackage);
        std::vector<uint8_t> body(h.length);
        asio::read(raw.s, asio::buffer(body));
        return DecodePayload(h, body, kDefaultMaxPackage);
    };
    Message login = Req("Calc", "Login");
    login.clientId = Guid::New();
    asio::write(raw.s, asio::buffer(EncodeFrame(login, 1, false, kDefaultMaxPackage)));
    ASSERT_EQ(answer().kind, MessageKind::Response);
    auto session = server.Sessions().Find(login.clientId);
    ASSERT_NE(session, nullptr);

    Message echo = Req("Guarded", "Echo");
    echo.clientId = login.clientId;
    WriteParam(echo, "Data", Bytes(1u << 20, 7));
    const auto frame = EncodeFrame(echo, 2, false, kDefaultMaxPackage);
    session->SetLastAccess(Clock::now() - 1h);  // idle for long before it began to send
    asio::write(raw.s, asio::buffer(frame.data(), frame.size() / 2));
    // half arrived: the sweep leaves the session to the request
    ASSERT_TRUE(Eventually([&] { return Clock::now() - session->LastAccess() < 5s; }));
    EXPECT_EQ(server.Sessions().DeleteExpired(5s), 0);
    asio::write(raw.s, asio::buffer(frame.data() + frame.size() / 2, frame.size() - frame.size() / 2));
    const Message r = answer();
    ASSERT_EQ(r.kind, MessageKind::Response) << "the session was lost while the request arrived";
    EXPECT_EQ(ReadParam<Bytes>(r, "Result").size(), 1u << 20);
    EXPECT_TRUE(Eventually([&] { return session->ActiveCalls() == 0; }));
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
    // The hook runs on the network thread just after the event is queued, so it is
    // counted there and waited for here.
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
    c->Events().RegisterHandler("CalcSink", [](const Message&) {});
    for (int i = 1; i <= 20; ++i) {
        c->Dispatch(Req("Calc", "Notify"));  // the caller reads the event, then its answer
        ASSERT_TRUE(c->Events().WaitForEvent(30s)) << "event " << i;
        EXPECT_EQ(c->Events().Pending(), 1u);
        EXPECT_EQ(c->Events().Pump(), 1);
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return hooked >= i; })) << "hook " << i;
        EXPECT_EQ(hooked, i);
    }
    std::lock_guard l(m);
    EXPECT_NE(hookThread, std::this_thread::get_id());  // the hook runs on the network thread
}

TEST(RemotingEvents, AnEventForATargetWithoutAnInvokerIsReportedNotDropped) {
    struct Sink : EventSink {
        int got = 0;
    };
    EventReceiver r;
    auto sink = std::make_shared<Sink>();
    r.RegisterSink("NoInvokerSink", sink);
    Message ev;
    ev.kind = MessageKind::Event;
    ev.interfaceName = "NoInvokerSink";
    ev.name = "Changed";
    r.Enqueue(ev);
    EXPECT_THROW(r.Pump(), ERemotingError);
    EXPECT_EQ(r.Pending(), 0u);
    RegisterEventInvokerClass("NoInvokerSink", [](const Message&, EventSink& t) { ++static_cast<Sink&>(t).got; });
    r.Enqueue(ev);
    EXPECT_EQ(r.Pump(), 1);
    EXPECT_EQ(sink->got, 1);
    UnregisterEventInvokerClass("NoInvokerSink");
}

TEST_F(RemotingLoopback, ASessionIdReachesItsSessionOnlyOverTheConnectionThatOwnsIt) {
    auto owner = Client();
    owner->Dispatch(Req("Calc", "Login"));
    auto other = Client();
    other->SetClientId(owner->ClientId());  // an id seen in an event, say
    Message s = Req("Guarded", "Sleep");
    WriteParam(s, "Ms", int32_t(0));
    EXPECT_THROW(other->Dispatch(s), ESessionNotFound);
    EXPECT_THROW(other->Dispatch(Req("Calc", "Login")), ESessionNotFound);
    EXPECT_NO_THROW(other->Dispatch(Req("Calc", "Notify")));  // no session needed, none reached
    EXPECT_NO_THROW(owner->Dispatch(s));
    // The session's events stay with the owner: before, any call with the id took them.
    owner->Dispatch(Req("Calc", "Notify"));
    EXPECT_TRUE(owner->Events().WaitForEvent(30s));
    EXPECT_EQ(other->Events().Pending(), 0u);
}

// A call takes its binary out of the request instead of copying it, and puts its answer
// in the same way; one that took a parameter cannot run again without it, and is
// answered with an error instead.
TEST_F(RemotingLoopback, ABinaryIsTakenOutOfTheRequestAndACallThatTookOneCannotRunAgain) {
    Message m;
    WriteParam(m, "Data", Bytes{1, 2, 3});
    EXPECT_EQ(ReadParam<Bytes>(m, "Data"), (Bytes{1, 2, 3}));
    EXPECT_FALSE(m.taken);
    EXPECT_EQ(TakeParam<std::unique_ptr<Binary>>(m, "Data")->data, (Bytes{1, 2, 3}));
    EXPECT_TRUE(m.taken);
    EXPECT_EQ(ReadParam<Bytes>(m, "Data"), Bytes{}) << "moved out";

    auto c = Client();
    c->Dispatch(Req("Calc", "Login"));  // a large request needs a session
    Message echo = Req("Calc", "TakeEcho");
    WriteParam(echo, "Data", Bytes(1u << 20, 9));
    EXPECT_EQ(ReadParam<Bytes>(c->Dispatch(echo), "Result"), Bytes(1u << 20, 9));
    WriteParam(echo, "Ms", int32_t(10));
    try {
        c->Dispatch(echo);
        ADD_FAILURE() << "it ran again without its data";
    } catch (const EServerException& e) {
        EXPECT_NE(e.ServerMessage().find("cannot run again"), std::string::npos) << e.what();
    }
}

TEST(RemotingTimers, ACallPutOffHoldsNoWorkerAndItsConnectionAnswersInOrder) {
    ServerOptions o;
    o.threads = 1;
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    auto waiting = ClientOf(server);
    auto other = ClientOf(server);
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<bool> answered{false};
    auto later = std::async(std::launch::async, [&] {
        Message m = Request("Calc", "Later");
        WriteParam(m, "Ms", int32_t(1500));
        auto r = ReadParam<std::string>(waiting->Dispatch(m), "Result");
        answered = true;
        return r;
    });
    ASSERT_TRUE(Eventually([] { return LaterFirstRuns().load() == 1; }));
    // The one worker thread serves another client meanwhile.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(ReadParam<int32_t>(other->Dispatch(AddRequest(i, 1)), "Result"), i + 1);
    EXPECT_FALSE(answered.load());
    // A call of the same connection sent after it is answered after it.
    auto second = std::async(std::launch::async, [&] { return ReadParam<int32_t>(waiting->Dispatch(AddRequest(2, 2)), "Result"); });
    EXPECT_EQ(second.get(), 4);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 1400ms);
    EXPECT_EQ(later.get(), "later");
}

TEST(RemotingLimits, ANeverReadingClientStopsBeingReadAtItsLimitAndIsClosedWhenItStaysThere) {
    ServerOptions o;
    o.compression = false;
    o.maxQueuedBytes = 1u << 20;
    o.maxTotalBytes = 16u << 20;
    o.ackWait = 1000ms;
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    auto good = ClientOf(server);
    good->Dispatch(Request("Calc", "Login"));  // a silent client without a session would go too
    ASSERT_EQ(ReadParam<int32_t>(good->Dispatch(AddRequest(1, 1)), "Result"), 2);

    // Echo requests of 256 KB each from a logged-in client (before a login a request is
    // small), pipelined and never read.
    RawClient greedy(server.Port());
    greedy.Call(Request("Calc", "Login"));
    Message echo = Request("Calc", "Echo");
    echo.clientId = greedy.id;
    WriteParam(echo, "Data", Bytes(256u << 10, 7));
    std::vector<uint8_t> stream;
    for (int i = 0; i < 200; ++i) {
        auto f = EncodeFrame(echo, static_cast<uint32_t>(i + 1), false, kDefaultMaxPackage);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    size_t sent = greedy.WriteSome(stream);
    EXPECT_LT(sent, stream.size());  // the server stopped taking requests
    size_t most = 0;
    for (int i = 0; i < 20; ++i) {
        most = std::max(most, server.MemoryInUse());
        EXPECT_EQ(ReadParam<int32_t>(good->Dispatch(AddRequest(i, 1)), "Result"), i + 1);
        std::this_thread::sleep_for(10ms);
    }
    // Its waiting output (one reply past the limit), what the system holds in its socket
    // (the 4 MB send buffer a logged-in connection asks for, capped by the system's maximum
    // and doubled by the kernel for its bookkeeping), a request under way, nothing more.
    size_t sendBuffer = 4u << 20;
    if (std::ifstream max("/proc/sys/net/core/wmem_max"); max) {
        size_t cap = 0;
        if (max >> cap) sendBuffer = std::min(sendBuffer, cap);
    }
    EXPECT_LE(most, o.maxQueuedBytes + 2 * sendBuffer + (2u << 20)) << most;
    // No progress for the acknowledgement wait: the connection goes, its memory with it.
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 1; })) << server.ConnectionCount();
    EXPECT_TRUE(Eventually([&] { return server.MemoryInUse() < (1u << 20); })) << server.MemoryInUse();
    EXPECT_EQ(ReadParam<int32_t>(good->Dispatch(AddRequest(5, 5)), "Result"), 10);
}

TEST(RemotingLimits, HalfFramesAndSilenceWithoutASessionAreClosedAfterTheAcknowledgementWait) {
    ServerOptions o;
    o.ackWait = 1000ms;
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    auto loggedIn = ClientOf(server);
    loggedIn->Dispatch(Request("Calc", "Login"));
    auto frame = EncodeFrame(AddRequest(1, 2), 1, false, kDefaultMaxPackage);
    std::vector<std::unique_ptr<RawClient>> raw;
    for (int i = 0; i < 30; ++i) {
        raw.push_back(std::make_unique<RawClient>(server.Port()));
        switch (i % 3) {
            case 0: raw.back()->WriteSome({frame.begin(), frame.begin() + 9}); break;  // half a header
            case 1: raw.back()->WriteSome({frame.begin(), frame.end() - 3}); break;    // all but the end
            case 2: break;                                                            // nothing at all
        }
    }
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 31; }));
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 1; })) << server.ConnectionCount();
    for (auto& r : raw) {
        r->s.non_blocking(false);
        uint8_t b;
        std::error_code ec;
        r->s.read_some(asio::buffer(&b, 1), ec);
        EXPECT_TRUE(ec) << "a closed connection reads nothing";
    }
    // The silent client with a session kept its connection (a new one would not own it).
    Message s = Request("Guarded", "Sleep");
    WriteParam(s, "Ms", int32_t(0));
    EXPECT_NO_THROW(loggedIn->Dispatch(s));
}

// The notices of a server's bounds, as the log would get them.
struct Notices {
    std::mutex m;
    std::vector<LimitNotice> seen;
    void Watch(ServerOptions& o) {
        o.limitNoticeInterval = 500ms;
        o.onLimit = [this](const LimitNotice& n) {
            std::lock_guard l(m);
            seen.push_back(n);
        };
    }
    std::vector<LimitNotice> Of(bool perAddress) {
        std::lock_guard l(m);
        std::vector<LimitNotice> out;
        for (const auto& n : seen)
            if (n.perAddress == perAddress) out.push_back(n);
        return out;
    }
};

TEST(RemotingLimits, AnAddressHoldsItsBoundAndTheNoticesCountWhatItTurnedAwayAtMostOncePerInterval) {
    ServerOptions o;
    o.maxPerAddress = 4;
    Notices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    std::vector<std::unique_ptr<RawClient>> from;
    for (int i = 0; i < 7; ++i) from.push_back(std::make_unique<RawClient>(server.Port(), "127.0.0.2"));
    // The three beyond its bound are closed at once.
    ASSERT_TRUE(Eventually([&] {
        int n = 0;
        for (auto& r : from) n += r->Closed();
        return n == 3;
    }));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(from[static_cast<size_t>(i)]->Closed()) << i;
    // The first one told at once, the other two together once the interval has passed.
    ASSERT_TRUE(Eventually([&] { return notices.Of(true).size() == 2; }));
    std::this_thread::sleep_for(700ms);
    const auto told = notices.Of(true);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].refused, 1u);
    EXPECT_EQ(told[1].refused, 2u);
    for (const auto& n : told) {
        EXPECT_EQ(n.bound, 4u);
        EXPECT_EQ(n.connections, 4u);
        EXPECT_EQ(n.addresses, std::vector<std::string>{"127.0.0.2"});
        EXPECT_EQ(n.addressCount, 1u);
    }
    EXPECT_TRUE(notices.Of(false).empty());
}

TEST(RemotingLimits, AtTheBoundANewcomerTakesThePlaceOfTheOldestThatNeverLoggedInFromAnyAddress) {
    ServerOptions o;
    o.maxPerAddress = 0;
    o.maxConnections = 6;
    Notices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    // A logged-in client, then five addresses with one silent connection each.
    auto admin = ClientOf(server);
    admin->Dispatch(Request("Calc", "Login"));
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 11; i <= 15; ++i) {
        silent.push_back(std::make_unique<RawClient>(server.Port(), ("127.0.0." + std::to_string(i)).c_str()));
        ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == silent.size() + 1; }));
    }
    // Fresh addresses are served, each in the place of the oldest silent one (one
    // served before is younger).
    std::vector<std::unique_ptr<RawClient>> fresh;
    for (size_t i = 0; i < 3; ++i) {
        fresh.push_back(std::make_unique<RawClient>(server.Port(), ("127.0.0." + std::to_string(21 + i)).c_str()));
        auto frame = EncodeFrame(AddRequest(2, 3), 1, false, kDefaultMaxPackage);
        ASSERT_EQ(fresh.back()->WriteSome(frame), frame.size());
        ASSERT_TRUE(Eventually([&] { return silent[i]->Closed(); })) << i;
        for (size_t j = i + 1; j < silent.size(); ++j) EXPECT_FALSE(silent[j]->Closed()) << j;
        fresh.back()->s.non_blocking(false);
        uint8_t header[FrameHeader::kSize];
        std::error_code ec;
        asio::read(fresh.back()->s, asio::buffer(header), ec);
        EXPECT_FALSE(ec) << "served: " << ec.message();
    }
    // The logged-in client kept its connection and its session all along.
    EXPECT_TRUE(admin->Connected());
    Message s = Request("Guarded", "Sleep");
    WriteParam(s, "Ms", int32_t(0));
    EXPECT_NO_THROW(admin->Dispatch(s));
    const auto told = notices.Of(false);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].bound, 6u);
    EXPECT_EQ(told[0].madeRoom, 1u);
    EXPECT_EQ(told[0].refused, 0u);
}

TEST(RemotingLimits, ALoggedInConnectionMakesRoomOnlyWhenNoOtherIsIdleTheOneSilentLongestFirst) {
    {
        std::lock_guard l(SleepGate().m);
        SleepGate().open = false;
    }
    ServerOptions o;
    o.maxPerAddress = 0;
    o.maxConnections = 5;
    o.frameLag = o.frameGrace = 60s;  // the request sent in part below stays on time
    Notices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    std::vector<std::shared_ptr<ClientChannel>> users;
    for (int i = 0; i < 3; ++i) {
        users.push_back(ClientOf(server));
        users.back()->Dispatch(Request("Calc", "Login"));
    }
    // One is inside a call, one logged in has sent part of a request: neither is ever closed.
    auto busy = ClientOf(server);
    busy->Dispatch(Request("Calc", "Login"));
    Message sleep = Request("Guarded", "Sleep");
    WriteParam(sleep, "Ms", int32_t(30000));
    auto call = std::async(std::launch::async, [&] { return busy->Dispatch(sleep); });
    ASSERT_TRUE(SleepGate().WaitInside(1));
    RawClient half(server.Port(), "127.0.0.3");
    ASSERT_EQ(half.Call(Request("Calc", "Login")).kind, MessageKind::Response);
    auto frame = half.Frame(AddRequest(1, 2));
    half.WriteSome({frame.begin(), frame.end() - 3});
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 5; }));
    // Silent longest now: users[1], then users[2], then users[0].
    std::this_thread::sleep_for(50ms);
    users[2]->Dispatch(AddRequest(1, 1));
    std::this_thread::sleep_for(50ms);
    users[0]->Dispatch(AddRequest(1, 1));
    for (size_t victim : {1u, 2u}) {
        SCOPED_TRACE(victim);
        // A newcomer that logs in: it is not closed for the next one.
        auto newcomer = ClientOf(server);
        newcomer->Dispatch(Request("Calc", "Login"));
        EXPECT_TRUE(Eventually([&] { return !users[victim]->Connected(); }));
        for (size_t i = 0; i < users.size(); ++i) {
            if (i > victim || i == 0) {
                EXPECT_TRUE(users[i]->Connected()) << i;
            }
        }
        users.push_back(newcomer);
    }
    EXPECT_TRUE(busy->Connected());
    EXPECT_FALSE(half.Closed());
    SleepGate().Open();
    EXPECT_NO_THROW(call.get());
    const auto told = notices.Of(false);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told[0].madeRoom, 1u);

    // Every connection running a call: the newcomer is closed at once.
    {
        std::lock_guard l(SleepGate().m);
        SleepGate().open = false;
    }
    o.maxConnections = 3;
    Notices fullNotices;
    fullNotices.Watch(o);
    RemotingServer full(o);
    RegisterCalc(full);
    full.Start();
    std::vector<std::shared_ptr<ClientChannel>> sleepers;
    std::vector<std::future<Message>> calls;
    for (int i = 0; i < 3; ++i) {
        sleepers.push_back(ClientOf(full));
        sleepers.back()->Dispatch(Request("Calc", "Login"));
    }
    for (auto& c : sleepers) calls.push_back(std::async(std::launch::async, [c, sleep] { return c->Dispatch(sleep); }));
    ASSERT_TRUE(SleepGate().WaitInside(3));
    RawClient newcomer(full.Port(), "127.0.0.5");
    EXPECT_TRUE(Eventually([&] { return newcomer.Closed(); }));
    SleepGate().Open();
    for (auto& f : calls) EXPECT_NO_THROW(f.get());
    ASSERT_FALSE(fullNotices.Of(false).empty());
    EXPECT_EQ(fullNotices.Of(false)[0].refused, 1u);
    EXPECT_EQ(fullNotices.Of(false)[0].connections, 3u);
}

TEST(RemotingLimits, AFrameBehindTheFloorIsClosedAndALargeRequestOnTimeKeepsItsSession) {
    ServerOptions o;
    o.ackWait = 1200ms;  // shorter than one large read of the upload below takes
    o.frameFloor = 64u << 10;
    o.frameGrace = 1000ms;
    o.frameLag = 500ms;
    o.sweepInterval = 100ms;
    o.sessionExpiry = 2500ms;
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    Message echo = Request("Guarded", "Echo");
    WriteParam(echo, "Data", Bytes(3u << 20, 7));
    struct Case {
        const char* name;
        bool login;
        Message request;
        size_t cut;  // bytes left out at the end
        size_t step, perSecond;
    };
    const std::vector<Case> slow = {
        {"a byte every 100 ms, never logged in", false, echo, 0, 1, 10},
        {"a byte every 100 ms, logged in first", true, echo, 0, 1, 10},
        {"all of a frame but its end, then nothing", false, AddRequest(1, 2), 3, 1000, 1000},
        {"half the floor, logged in", true, echo, 0, 4096, 32u << 10},
    };
    // Each answers the time from its first byte until the server closed it (none: kept).
    std::vector<std::future<std::optional<std::chrono::milliseconds>>> closed;
    for (const Case& c : slow)
        closed.push_back(std::async(std::launch::async, [&server, &c]() -> std::optional<std::chrono::milliseconds> {
            RawClient r(server.Port());
            if (c.login) r.Call(Request("Calc", "Login"));
            auto bytes = r.Frame(c.request);
            bytes.resize(bytes.size() - c.cut);
            const auto t0 = std::chrono::steady_clock::now();
            if (r.Trickle(bytes, c.step, c.perSecond) && !Eventually([&] { return r.Closed(); })) return std::nullopt;
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        }));

    // 3 MB at 768 KB a second: longer than the grace, the acknowledgement wait and the
    // session's expiry.
    RawClient honest(server.Port());
    ASSERT_EQ(honest.Call(Request("Calc", "Login")).kind, MessageKind::Response);
    ASSERT_TRUE(honest.Trickle(honest.Frame(echo), 64u << 10, 768u << 10));
    const Message answer = honest.Answer();
    ASSERT_EQ(answer.kind, MessageKind::Response) << answer.errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(answer, "Result").size(), 3u << 20);

    for (size_t i = 0; i < slow.size(); ++i) {
        SCOPED_TRACE(slow[i].name);
        const auto after = closed[i].get();
        ASSERT_TRUE(after.has_value()) << "kept";
        EXPECT_GE(*after, o.frameGrace);
    }
}

TEST(RemotingLimits, AtTheBoundAFrameThatLagsMakesRoomFirstAndALargeRequestOnTimeIsKept) {
    ServerOptions o;
    o.maxPerAddress = 0;
    o.maxConnections = 5;
    o.frameFloor = 64u << 10;
    o.frameLag = 300ms;  // the grace stays long: nothing here is closed for its pace
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    Message echo = Request("Guarded", "Echo");
    WriteParam(echo, "Data", Bytes(4u << 20, 7));
    auto trickle = [&echo](RawClient& r, size_t step, size_t perSecond) {
        return std::async(std::launch::async, [&r, bytes = r.Frame(echo), step, perSecond] {
            return r.Trickle(bytes, step, perSecond);
        });
    };
    auto gone = [](std::future<bool>& f) {
        return Eventually([&] { return f.wait_for(0s) == std::future_status::ready; }) && !f.get();
    };
    // A byte every 100 ms from one that logged in first (the oldest) and from one that
    // never did, an upload at 1 MB a second, two clients logged in between calls.
    std::vector<std::shared_ptr<ClientChannel>> users;
    RawClient loggedSlow(server.Port());
    ASSERT_EQ(loggedSlow.Call(Request("Calc", "Login")).kind, MessageKind::Response);
    RawClient slow(server.Port(), "127.0.0.3");
    RawClient upload(server.Port());
    ASSERT_EQ(upload.Call(Request("Calc", "Login")).kind, MessageKind::Response);
    for (int i = 0; i < 2; ++i) {
        users.push_back(ClientOf(server));
        users.back()->Dispatch(Request("Calc", "Login"));
    }
    ASSERT_TRUE(Eventually([&] { return server.ConnectionCount() == 5; }));
    auto loggedSlowSent = trickle(loggedSlow, 1, 10), slowSent = trickle(slow, 1, 10);
    auto uploaded = trickle(upload, 64u << 10, 1u << 20);
    // Five bytes of the slow frames: they lag by more than 300 ms.
    ASSERT_TRUE(Eventually([&] { return loggedSlow.sent >= 5 && slow.sent >= 5 && upload.sent > 0; }));
    users[1]->Dispatch(AddRequest(1, 1));  // users[0] is silent longest

    // Newcomers take the places of the lagging frames, oldest first, then of the
    // logged-in client silent longest; the upload on time stays.
    std::vector<std::shared_ptr<ClientChannel>> newcomers;
    auto admit = [&] {
        newcomers.push_back(ClientOf(server));
        newcomers.back()->Dispatch(Request("Calc", "Login"));
    };
    admit();
    EXPECT_TRUE(gone(loggedSlowSent));
    EXPECT_EQ(slowSent.wait_for(0s), std::future_status::timeout);
    admit();
    EXPECT_TRUE(gone(slowSent));
    EXPECT_TRUE(users[0]->Connected());
    admit();
    EXPECT_TRUE(Eventually([&] { return !users[0]->Connected(); }));
    EXPECT_TRUE(users[1]->Connected());
    ASSERT_TRUE(uploaded.get());
    const Message answer = upload.Answer();
    ASSERT_EQ(answer.kind, MessageKind::Response) << answer.errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(answer, "Result").size(), 4u << 20);
}

// What a request costs before and after a login: before it a request is as small as a
// login, a larger one is answered at its header and its bytes are dropped, never held
// (the connection stays in step); after it a large request is charged whole at its
// header, one user has its count of large requests arriving at once, and a burst earns
// no credit for the silence after it.
TEST(RemotingLimits, ALargeRequestCostsNothingBeforeALoginItsWholeSizeAfterItAndAUserHasItsCount) {
    ServerOptions o;
    o.compression = false;
    o.largePerUser = 2;
    o.frameFloor = 16u << 10;
    o.frameGrace = 5000ms;
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    Message echo = Request("Calc", "Echo");
    WriteParam(echo, "Data", Bytes(1u << 20, 7));

    {  // No login: answered "session not found" at the header, the megabyte dropped.
        RawClient r(server.Port());
        const auto frame = r.Frame(echo);
        asio::write(r.s, asio::buffer(frame.data(), frame.size() / 2));
        const Message refused = r.Answer();
        EXPECT_EQ(refused.errorKind, ErrorKind::SessionNotFound) << refused.errorMessage;
        EXPECT_LT(server.MemoryInUse(), 64u << 10);
        asio::write(r.s, asio::buffer(frame.data() + frame.size() / 2, frame.size() - frame.size() / 2));
        EXPECT_EQ(ReadParam<int32_t>(r.Call(AddRequest(2, 3)), "Result"), 5) << "the stream stays in step";
    }

    // Three sessions of one user begin a large request each: two are read, charged whole
    // at their headers; the third is refused until one of them is done. The second
    // sends all but its last byte at once: 64 s ahead of the floor, which earns nothing.
    std::vector<std::unique_ptr<RawClient>> users;
    for (int i = 0; i < 3; ++i) {
        users.push_back(std::make_unique<RawClient>(server.Port()));
        Message login = Request("Calc", "LoginAs");
        WriteParam(login, "User", std::string("clerk"));
        ASSERT_EQ(users.back()->Call(login).kind, MessageKind::Response);
    }
    std::vector<std::vector<uint8_t>> frames;
    for (auto& u : users) {
        frames.push_back(u->Frame(echo));
        asio::write(u->s, asio::buffer(frames.back().data(), u == users[1] ? frames.back().size() - 1 : 4096));
        std::this_thread::sleep_for(50ms);
    }
    const Message third = users[2]->Answer();
    EXPECT_EQ(third.errorClass, "EShortOfMemory") << third.errorMessage;
    EXPECT_GE(server.MemoryInUse(), frames[0].size() + frames[1].size()) << "charged whole at the header";
    EXPECT_LT(server.MemoryInUse(), frames[0].size() + frames[1].size() + (256u << 10));
    asio::write(users[2]->s, asio::buffer(frames[2].data() + 4096, frames[2].size() - 4096));  // dropped
    asio::write(users[0]->s, asio::buffer(frames[0].data() + 4096, frames[0].size() - 4096));
    const Message first = users[0]->Answer();
    ASSERT_EQ(first.kind, MessageKind::Response) << first.errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(first, "Result").size(), 1u << 20);
    asio::write(users[2]->s, asio::buffer(frames[2]));
    const Message again = users[2]->Answer();
    EXPECT_EQ(again.kind, MessageKind::Response) << again.errorMessage;

    // The second is closed once its silence outruns the grace (within Eventually's 30 s),
    // not a minute later.
    EXPECT_TRUE(Eventually([&] { return users[1]->Closed(); }));
}

namespace {

// Sends bytes over a raw connection, waiting at most until `until` for the server to
// take them; false when it did not (or closed the connection).
bool SendBy(RawClient& r, const uint8_t* p, size_t n, std::chrono::steady_clock::time_point until) {
    const int fd = r.s.native_handle();
    r.s.non_blocking(true);
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k > 0) {
            p += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pf{fd, POLLOUT, 0};
        ::poll(&pf, 1, static_cast<int>(std::min<int64_t>(left.count(), 100)));
    }
    return true;
}

// The next answer over a raw connection, waiting at most until `until`; none when it
// did not come whole by then (or the connection closed).
std::optional<Message> AnswerBy(RawClient& r, std::chrono::steady_clock::time_point until) {
    const int fd = r.s.native_handle();
    auto readAll = [&](uint8_t* p, size_t n) {
        while (n > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, static_cast<int>(std::min<int64_t>(left.count(), 100))) <= 0) continue;
            const ssize_t k = ::recv(fd, p, n, MSG_DONTWAIT);
            if (k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return false;
            if (k > 0) {
                p += k;
                n -= static_cast<size_t>(k);
            }
        }
        return true;
    };
    uint8_t header[FrameHeader::kSize];
    if (!readAll(header, sizeof header)) return std::nullopt;
    const FrameHeader h = ReadHeader(header, kDefaultMaxPackage);
    std::vector<uint8_t> payload(h.length);
    if (!readAll(payload.data(), payload.size())) return std::nullopt;
    return DecodePayload(h, payload, kDefaultMaxPackage);
}

// A raw connection logged in as `user`.
std::unique_ptr<RawClient> LoggedIn(const RemotingServer& server, const std::string& user) {
    auto r = std::make_unique<RawClient>(server.Port());
    Message login = Request("Calc", "LoginAs");
    WriteParam(login, "User", user);
    if (r->Call(login).kind != MessageKind::Response) return nullptr;
    return r;
}

// The memory notices of a server, as the log would get them.
struct MemoryNotices {
    std::mutex m;
    std::vector<MemoryNotice> seen;
    void Watch(ServerOptions& o) {
        o.limitNoticeInterval = 100ms;
        o.onMemory = [this](const MemoryNotice& n) {
            std::lock_guard l(m);
            seen.push_back(n);
        };
    }
    MemoryNotice Sum() {
        std::lock_guard l(m);
        MemoryNotice all;
        for (const auto& n : seen) {
            all.refusedCount += n.refusedCount;
            all.refusedShare += n.refusedShare;
            all.refusedTotal += n.refusedTotal;
            all.refusedAnonymous += n.refusedAnonymous;
            all.strangersClosed += n.strangersClosed;
            all.strangersBytes += n.strangersBytes;
            all.closed += n.closed;
            all.closedBytes += n.closedBytes;
            for (const auto& u : n.users)  // a user named in several notices once
                if (std::find(all.users.begin(), all.users.end(), u) == all.users.end()) all.users.push_back(u);
        }
        return all;
    }
};

}  // namespace

// Two users with eight sessions each send a large request at once, three times what the
// budget holds: each is admitted whole or refused at once, so every one is answered
// (served or "short of memory") and nothing is left holding part of the budget; the
// budget is whole afterwards and serves such a request again.
TEST(RemotingMemory, LargeRequestsThatDoNotFitTogetherAreEachAnsweredAndTheBudgetIsWholeAfterwards) {
    ServerOptions o;
    o.compression = false;
    o.maxTotalBytes = 16u << 20;
    o.userSharePercent = 100;
    MemoryNotices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    Message echo = Request("Calc", "Echo");
    WriteParam(echo, "Data", Bytes(3u << 20, 7));
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(LoggedIn(server, i < 8 ? "clerk" : "boss"));
        ASSERT_NE(clients.back(), nullptr);
    }
    const auto until = std::chrono::steady_clock::now() + 60s;
    std::vector<std::future<std::string>> answers;
    for (auto& c : clients)
        answers.push_back(std::async(std::launch::async, [&c, &until, frame = c->Frame(echo)]() -> std::string {
            if (!SendBy(*c, frame.data(), frame.size(), until)) return "not taken";
            const auto a = AnswerBy(*c, until);
            if (!a) return "no answer";
            if (a->kind == MessageKind::Response) return ReadParam<Bytes>(*a, "Result").size() == (3u << 20) ? "served" : "bad";
            return a->errorClass;
        }));
    int served = 0;
    for (auto& f : answers) {
        const std::string a = f.get();
        EXPECT_TRUE(a == "served" || a == "EShortOfMemory") << a;
        served += a == "served";
    }
    if (served < 16) {
        EXPECT_TRUE(Eventually([&] {
            const MemoryNotice n = notices.Sum();
            return n.refusedTotal + n.refusedShare > 0;
        })) << "the refusals are logged";
    }
    // Whole again once they have gone (a connection may keep its receive buffer for its
    // next request), and such a request is served.
    clients.clear();
    EXPECT_TRUE(Eventually([&] { return server.MemoryInUse() < (64u << 10); })) << server.MemoryInUse();
    auto next = LoggedIn(server, "clerk");
    ASSERT_NE(next, nullptr);
    const auto frame = next->Frame(echo);
    ASSERT_TRUE(SendBy(*next, frame.data(), frame.size(), std::chrono::steady_clock::now() + 30s));
    const auto last = AnswerBy(*next, std::chrono::steady_clock::now() + 30s);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->kind, MessageKind::Response) << last->errorMessage;
}

// A request that finds no room is refused at its header at once, holding nothing; a
// client that leaves in the middle of its large request frees what it held, and the
// log is told of both.
TEST(RemotingMemory, ARequestWithoutRoomIsRefusedAtOnceAndAPeerThatLeavesFreesItsCharge) {
    ServerOptions o;
    o.compression = false;
    o.maxTotalBytes = 8u << 20;
    o.userSharePercent = 100;
    MemoryNotices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    auto echoOf = [](size_t size) {
        Message m = Request("Calc", "Echo");
        WriteParam(m, "Data", Bytes(size, 7));
        return m;
    };
    auto holder = LoggedIn(server, "clerk"), late = LoggedIn(server, "boss");
    ASSERT_TRUE(holder && late);
    const auto until = std::chrono::steady_clock::now() + 30s;
    const auto held = holder->Frame(echoOf(5u << 20));
    ASSERT_TRUE(SendBy(*holder, held.data(), held.size() / 2, until));
    ASSERT_TRUE(Eventually([&] { return server.MemoryInUse() >= held.size(); })) << "charged whole at its header";
    const auto refused = late->Frame(echoOf(4u << 20));
    ASSERT_TRUE(SendBy(*late, refused.data(), 64u << 10, until));
    const auto answer = AnswerBy(*late, until);
    ASSERT_TRUE(answer.has_value()) << "a request that finds no room waits for none";
    EXPECT_EQ(answer->errorClass, "EShortOfMemory");
    EXPECT_NE(answer->errorMessage.find("服务器内存不足"), std::string::npos) << answer->errorMessage;
    EXPECT_LT(server.MemoryInUse(), held.size() + (256u << 10)) << "the refused request holds nothing";

    // Both leave without a word: what they held is free again.
    late.reset();
    holder.reset();
    EXPECT_TRUE(Eventually([&] { return server.MemoryInUse() < (64u << 10); })) << server.MemoryInUse();
    EXPECT_TRUE(Eventually([&] { return server.ConnectionCount() == 0; })) << server.ConnectionCount();
    EXPECT_TRUE(Eventually([&] {
        const MemoryNotice n = notices.Sum();
        return n.refusedTotal >= 1 && n.closed == 1 && n.closedBytes == held.size();
    }));
    const MemoryNotice n = notices.Sum();
    EXPECT_EQ(n.users, std::vector<std::string>{"boss"});
}

// One user's sessions announce large requests and send most of them at once, then
// stall: they hold no more than the user's share (the rest are refused at their
// headers), another user's request of the same size is served meanwhile, and the
// stalled ones are closed at the pace their size asks, so their memory is free again.
TEST(RemotingMemory, OneUserHoldsNoMoreThanItsShareAndAStalledLargeRequestIsClosedAtItsPace) {
    ServerOptions o;
    o.compression = false;
    o.maxTotalBytes = 12u << 20;
    o.maxRequest = 2u << 20;
    o.largeFrameTime = 4000ms;  // a 1.4 MB request arrives at 350 KB a second or faster
    // The first two stall from their first bytes on: the grace outlasts sending the other
    // six on a busy machine, so that none of the two has gone (and made room) before.
    o.frameGrace = 5000ms;
    MemoryNotices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    ASSERT_EQ(server.UserShare(), 3u << 20);  // a quarter
    Message echo = Request("Calc", "Echo");
    WriteParam(echo, "Data", Bytes(1400u << 10, 7));
    std::vector<std::unique_ptr<RawClient>> clerk;
    for (int i = 0; i < 8; ++i) {
        clerk.push_back(LoggedIn(server, "clerk"));
        ASSERT_NE(clerk.back(), nullptr);
    }
    const auto until = std::chrono::steady_clock::now() + 30s;
    size_t stalled = 0, refused = 0;
    for (auto& c : clerk) {
        const auto frame = c->Frame(echo);
        ASSERT_TRUE(SendBy(*c, frame.data(), frame.size() - (100u << 10), until));
        std::this_thread::sleep_for(20ms);
    }
    for (auto& c : clerk) {
        pollfd pf{c->s.native_handle(), POLLIN, 0};
        if (::poll(&pf, 1, 500) > 0) {
            const auto a = AnswerBy(*c, until);
            if (!a) {
                ++stalled;  // admitted, and closed already for falling behind its pace (a slow machine)
                continue;
            }
            EXPECT_EQ(a->errorClass, "EShortOfMemory");
            EXPECT_NE(a->errorMessage.find("内存份额"), std::string::npos) << a->errorMessage;
            ++refused;
        } else {
            ++stalled;
        }
    }
    EXPECT_EQ(stalled, 2u);
    EXPECT_EQ(refused, 6u);
    EXPECT_LE(server.MemoryInUse(), server.UserShare());

    // Another user's request of the same size goes through meanwhile.
    auto boss = LoggedIn(server, "boss");
    ASSERT_NE(boss, nullptr);
    const auto frame = boss->Frame(echo);
    ASSERT_TRUE(SendBy(*boss, frame.data(), frame.size(), until));
    const auto served = AnswerBy(*boss, until);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->kind, MessageKind::Response) << served->errorMessage;

    // The stalled requests fall behind their pace of 350 KB a second as they stall: closed
    // about the grace later, not after the 100 s the floor of 1 KB a second allows.
    EXPECT_TRUE(Eventually([&] { return server.MemoryInUse() < (64u << 10); })) << server.MemoryInUse();
    EXPECT_TRUE(Eventually([&] { return notices.Sum().closed == 2; }));
    const MemoryNotice n = notices.Sum();
    EXPECT_EQ(n.refusedShare, 6u);
    EXPECT_EQ(n.users, std::vector<std::string>{"clerk"});
}

// Connections without a login that ask for large answers and never read them: each has
// one answer waiting at most, and when together they would hold more than their small
// part of the budget, those holding the most are closed, so the part holds; a newcomer's
// large answer is served (room is made for it, it is not refused), a client that read its
// answers is kept, and a login and a logged-in client's large answer are served.
TEST(RemotingMemory, BeforeALoginOneAnswerWaitsAndWhenTheirPartIsFullThoseHoldingTheMostMakeRoom) {
    ServerOptions o;
    o.compression = false;
    o.maxTotalBytes = 4u << 20;
    MemoryNotices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    ASSERT_EQ(server.AnonymousShare(), 256u << 10);  // a sixteenth
    auto fill = [](int32_t size) {
        Message m = Request("Calc", "Fill");
        WriteParam(m, "Size", size);
        return m;
    };
    RawClient reader(server.Port());
    ASSERT_EQ(ReadParam<Bytes>(reader.Call(fill(100u << 10)), "Result").size(), 100u << 10);

    // Six connections pipeline fifty requests for 100 KB each and read nothing (their
    // small receive buffers keep what they are sent in the server).
    std::vector<std::unique_ptr<RawClient>> greedy;
    for (int i = 0; i < 6; ++i) {
        greedy.push_back(std::make_unique<RawClient>(server.Port(), nullptr, 4096));
        std::vector<uint8_t> stream;
        for (int k = 0; k < 50; ++k) {
            const auto f = greedy.back()->Frame(fill(100u << 10));
            stream.insert(stream.end(), f.begin(), f.end());
        }
        ASSERT_EQ(greedy.back()->WriteSome(stream), stream.size());
    }
    const auto closedGreedy = [&] {
        return std::count_if(greedy.begin(), greedy.end(), [](const auto& g) { return g->Gone(); });
    };
    // Two answers fill the part: the ones holding the most go, until the rest fit.
    ASSERT_TRUE(Eventually([&] { return closedGreedy() >= 4 && server.MemoryInUse() <= server.AnonymousShare(); }))
        << closedGreedy() << " closed, " << server.MemoryInUse() << " bytes";
    EXPECT_FALSE(reader.Gone()) << "it took its answers";

    RawClient late(server.Port());
    const Message served = late.Call(fill(100u << 10));
    ASSERT_EQ(served.kind, MessageKind::Response) << served.errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(served, "Result").size(), 100u << 10);
    EXPECT_EQ(ReadParam<int32_t>(reader.Call(AddRequest(2, 3)), "Result"), 5);
    auto user = LoggedIn(server, "clerk");
    ASSERT_NE(user, nullptr);
    const Message large = user->Call(fill(1u << 20));
    ASSERT_EQ(large.kind, MessageKind::Response) << large.errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(large, "Result").size(), 1u << 20);
    ASSERT_TRUE(Eventually([&] { return notices.Sum().strangersClosed >= 4; }));
    EXPECT_EQ(notices.Sum().refusedAnonymous, 0u) << "room is made, nobody refused";

    // Once they have gone their part is free again.
    greedy.clear();
    EXPECT_TRUE(Eventually([&] { return server.MemoryInUse() < (64u << 10); })) << server.MemoryInUse();
}

// Twenty users each announce a request of 200 KB and stall: they hold all the users'
// part of the budget lets them (the last part of it too, as far as a user holding nothing
// else may take it), and the rest are refused. A request of 16 KB over a connection
// without a login is judged against the part of such connections alone and served, and
// the refusals are the users', each named.
TEST(RemotingMemory, AStrangersRequestIsJudgedAgainstTheirPartAloneAndTheRefusalsAreTheUsers) {
    ServerOptions o;
    o.compression = false;
    o.maxTotalBytes = 4u << 20;
    o.ackWait = 600000ms;  // nobody is closed for its silence meanwhile
    MemoryNotices notices;
    notices.Watch(o);
    RemotingServer server(o);
    RegisterCalc(server);
    server.Start();
    const auto until = std::chrono::steady_clock::now() + 30s;
    Message echo = Request("Calc", "Echo");
    WriteParam(echo, "Data", Bytes(200u << 10, 7));
    std::vector<std::unique_ptr<RawClient>> users;
    for (int i = 0; i < 20; ++i) {
        users.push_back(LoggedIn(server, "clerk" + std::to_string(i)));
        ASSERT_NE(users.back(), nullptr);
        const auto f = users.back()->Frame(echo);
        ASSERT_TRUE(SendBy(*users.back(), f.data(), f.size() / 2, until));
    }
    // A refused one is answered at once; one admitted waits for the rest of its request.
    const auto answered = [&] {
        return std::count_if(users.begin(), users.end(), [](const auto& u) {
            pollfd pf{u->s.native_handle(), POLLIN, 0};
            return ::poll(&pf, 1, 0) > 0;
        });
    };
    ASSERT_TRUE(Eventually([&] {
        const size_t n = notices.Sum().refusedTotal;
        return n >= 2 && static_cast<size_t>(answered()) == n;
    })) << "the users hold all they may";
    ASSERT_GE(server.MemoryInUse(), (5u << 20) / 2);
    std::vector<std::string> refused;
    for (int i = 0; i < 20; ++i) {
        pollfd pf{users[i]->s.native_handle(), POLLIN, 0};
        if (::poll(&pf, 1, 0) <= 0) continue;
        const auto a = AnswerBy(*users[i], until);
        ASSERT_TRUE(a.has_value());
        ASSERT_EQ(a->errorClass, "EShortOfMemory") << a->errorMessage;
        refused.push_back("clerk" + std::to_string(i));
    }

    RawClient stranger(server.Port());
    Message asked = Request("Calc", "Echo");
    WriteParam(asked, "Data", Bytes(16000, 9));
    ASSERT_GT(stranger.Frame(asked).size(), (12u << 10) + FrameHeader::kSize) << "beyond the first small piece";
    const auto f = stranger.Frame(asked);
    ASSERT_TRUE(SendBy(stranger, f.data(), f.size(), until));
    const auto served = AnswerBy(stranger, until);
    ASSERT_TRUE(served.has_value());
    ASSERT_EQ(served->kind, MessageKind::Response) << served->errorMessage;
    EXPECT_EQ(ReadParam<Bytes>(*served, "Result").size(), 16000u);

    ASSERT_TRUE(Eventually([&] { return notices.Sum().refusedTotal >= refused.size(); }));
    std::this_thread::sleep_for(300ms);  // a later notice would count more
    const MemoryNotice n = notices.Sum();
    EXPECT_EQ(n.refusedTotal, refused.size());
    EXPECT_EQ(n.refusedAnonymous, 0u);
    EXPECT_FALSE(n.users.empty());
    for (const auto& u : n.users) EXPECT_NE(std::find(refused.begin(), refused.end(), u), refused.end()) << u;
}

// A client's answer waits in the server's socket until it reads it; then it sends its
// login and a call, each once it has read the answer before: each is answered at once,
// while the part of the connections without a login is full of connections that never
// read (room is made for its answer), and while its user's share is full of his own
// connections that never read (its login is judged as before a login, and its own
// request never keeps it paused).
TEST(RemotingMemory, APausedConnectionsNextRequestIsAnsweredAtOnceWhateverTheOthersHold) {
    struct Case {
        const char* name;
        bool ownUser;
    } cases[] = {{"strangers fill the part before a login", false}, {"the user's own connections fill his share", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerOptions o;
        o.compression = false;
        o.maxTotalBytes = 4u << 20;
        o.maxRequest = 256u << 10;  // so that a user's share is a quarter of the budget, 1 MB
        o.ackWait = 600000ms;      // nobody is closed for its silence meanwhile
        MemoryNotices notices;
        notices.Watch(o);
        RemotingServer server(o);
        RegisterCalc(server);
        server.Start();
        ASSERT_EQ(server.UserShare(), 1u << 20);
        auto fill = [](int32_t size) {
            Message m = Request("Calc", "Fill");
            WriteParam(m, "Size", size);
            return m;
        };
        std::vector<std::unique_ptr<RawClient>> greedy;
        for (int i = 0; i < 6; ++i) {
            greedy.push_back(c.ownUser ? LoggedIn(server, "clerk")
                                       : std::make_unique<RawClient>(server.Port(), nullptr, 4096));
            ASSERT_NE(greedy.back(), nullptr);
            std::vector<uint8_t> stream;
            for (int k = 0; k < 50; ++k) {
                const auto f = greedy.back()->Frame(fill(60u << 10));
                stream.insert(stream.end(), f.begin(), f.end());
            }
            greedy.back()->WriteSome(stream);
        }
        // The part is full (room was made in it, or it is over), or the user holds more
        // than his share.
        ASSERT_TRUE(Eventually([&] {
            return c.ownUser ? server.MemoryInUse() > server.UserShare()
                             : notices.Sum().strangersClosed > 0 || server.MemoryInUse() > server.AnonymousShare();
        })) << server.MemoryInUse();

        // A client asks for an answer that waits in the server's socket until it reads it.
        RawClient client(server.Port(), nullptr, 4096);
        const auto asked = client.Frame(fill(20u << 10));
        ASSERT_EQ(client.WriteSome(asked), asked.size());
        const auto read = AnswerBy(client, std::chrono::steady_clock::now() + 30s);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->kind, MessageKind::Response) << read->errorMessage;
        ASSERT_EQ(ReadParam<Bytes>(*read, "Result").size(), 20u << 10);
        // The login, then a call, each sent once the answer before it was read.
        Message login = Request("Calc", "LoginAs");
        WriteParam(login, "User", std::string("clerk"));
        // Paused for good, they would wait for the acknowledgement wait (ten minutes here);
        // the bound is one a busy machine keeps.
        const auto t0 = std::chrono::steady_clock::now();
        for (const Message& m : {login, AddRequest(2, 3)}) {
            const auto f = client.Frame(m);
            ASSERT_TRUE(SendBy(client, f.data(), f.size(), t0 + 30s));
            const auto a = AnswerBy(client, t0 + 30s);
            ASSERT_TRUE(a.has_value()) << m.name << " not answered";
            EXPECT_EQ(a->kind, MessageKind::Response) << a->errorMessage;
        }
    }
}
