// Client and server in two processes on loopback: calls with out parameters,
// server exceptions, NotifyMessage to one session or all, session expiry with the
// server's 2 s sweep and 5 s age, and a running server under random, truncated,
// compressed and half-sent frames and a client that never reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include "qxServerCoreLib_Intf.h"
#include "qxTestSupport.h"

extern char** environ;

using namespace qx;
using namespace qx::remoting;
using namespace std::chrono_literals;

namespace {

// The test server program, stopped by closing its standard input.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> args = {}) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> all{QX_TEST_SERVER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // a group of its own (see test::StartedGroup)
        if (posix_spawn(&pid_, QX_TEST_SERVER, &fa, &attr, argv.data(), environ) != 0)
            throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&fa);
        posix_spawnattr_destroy(&attr);
        test::StartedGroup(pid_);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        FILE* f = fdopen(out[0], "r");
        unsigned p = 0;
        if (std::fscanf(f, "PORT %u", &p) != 1) throw std::runtime_error("no port");
        std::fclose(f);
        port_ = static_cast<uint16_t>(p);
    }
    ~ServerProcess() {
        close(stdin_);
        test::EndGroup(pid_, 0, 5s);
    }
    uint16_t Port() const { return port_; }
    long RssKb() const {
        std::ifstream f("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    uint16_t port_ = 0;
};

std::shared_ptr<ClientChannel> Connect(const ServerProcess& s) {
    ClientOptions o;
    o.port = s.Port();
    o.ackWait = 20000ms;
    auto c = std::make_shared<ClientChannel>(o);
    c->Connect();
    return c;
}

Message Req(const std::string& svc, const std::string& op) {
    Message m;
    m.library = "qxLibrary";
    m.interfaceName = svc;
    m.name = op;
    return m;
}

void Login(ClientChannel& c, int64_t user) {
    Message m = Req("TestLoginService", "Login");
    WriteParam(m, "UserId", user);
    ASSERT_TRUE(ReadParam<bool>(c.Dispatch(m), "Result"));
}

void Ping(ClientChannel& c) { c.Dispatch(Req("TestService", "Ping")); }

struct Inbox : ISendMessageSink {
    std::vector<std::string> texts;
    void NotifyMessage(const std::string& text) override { texts.push_back(text); }
};

// Pumps c's events until `last` arrived (at most 30 s: a loaded machine is slow).
std::vector<std::string> ReceiveUntil(ClientChannel& c, const std::shared_ptr<Inbox>& inbox, const std::string& last) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        c.Events().WaitForEvent(100ms);
        c.Events().Pump();
        if (!inbox->texts.empty() && inbox->texts.back() == last) break;
    }
    return inbox->texts;
}

}  // namespace

TEST(CoreLibTwoProcesses, CallReturnsResultAndOutParameters) {
    ServerProcess server;
    auto c = Connect(server);
    Login(*c, 1);
    Message m = Req("TestService", "Compute");
    WriteParam(m, "A", int32_t(6));
    WriteParam(m, "B", int32_t(7));
    WriteParam(m, "Text", std::string("单据"));
    Message r = c->Dispatch(m);
    EXPECT_EQ(r.name, "ComputeResponse");
    EXPECT_EQ(r.params.front().name, "Result");
    EXPECT_EQ(ReadParam<int32_t>(r, "Result"), 13);
    EXPECT_EQ(ReadParam<int32_t>(r, "Product"), 42);
    EXPECT_EQ(ReadParam<std::string>(r, "Text"), "单据!");
}

TEST(CoreLibTwoProcesses, ServerExceptionArrivesBehindThePrefix) {
    ServerProcess server;
    auto c = Connect(server);
    Login(*c, 1);
    Message m = Req("TestService", "Fail");
    WriteParam(m, "Text", std::string("指定的审核单据不存在！"));
    try {
        c->Dispatch(m);
        FAIL();
    } catch (const EServerException& e) {
        EXPECT_EQ(std::string(e.what()), "An exception was raised on the server: 指定的审核单据不存在！");
        EXPECT_EQ(e.ServerMessage(), "指定的审核单据不存在！");
    }
    EXPECT_NO_THROW(Ping(*c));
}

TEST(CoreLibTwoProcesses, NotifyMessageReachesOnlyTheTargetedSessionsOrAll) {
    ServerProcess server;
    std::vector<std::shared_ptr<ClientChannel>> clients;
    std::vector<std::shared_ptr<Inbox>> inboxes;
    for (int64_t user = 1; user <= 3; ++user) {
        clients.push_back(Connect(server));
        inboxes.push_back(std::make_shared<Inbox>());
        clients.back()->Events().RegisterSink("SendMessageSink", inboxes.back());
        Login(*clients.back(), user);
    }
    std::atomic<int> notified{0};
    clients[1]->Events().SetNotify([&] { ++notified; });
    auto svc = CoqxMessageService::Create(clients[0]);
    std::string sender = clients[0]->ClientId().ToString();
    IntArray two;
    two.Add(2);
    svc->SendMessage(sender, &two, "to two");
    IntArray nobody;
    svc->SendMessage(sender, &nobody, "to nobody");
    svc->SendMessage(sender, nullptr, "to all");
    // Events reach one connection in order, so "to all" arriving last proves what came before.
    EXPECT_EQ(ReceiveUntil(*clients[0], inboxes[0], "to all"), (std::vector<std::string>{"to all"}));
    EXPECT_EQ(ReceiveUntil(*clients[1], inboxes[1], "to all"), (std::vector<std::string>{"to two", "to all"}));
    EXPECT_EQ(ReceiveUntil(*clients[2], inboxes[2], "to all"), (std::vector<std::string>{"to all"}));
    // The hook runs on the receiving thread just after the event is queued, so the
    // pump can see the event before the hook has run: wait for it.
    auto until = std::chrono::steady_clock::now() + 30s;
    while (notified.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);  // a third call would show up here
    EXPECT_EQ(notified.load(), 2);  // the hook a UI loop uses to know it should pump
}

TEST(CoreLibTwoProcesses, SilentClientLosesItsSessionWhileAKeepAliveKeepsIt) {
    ServerProcess server({"--sweep-ms", "2000", "--expiry-ms", "5000"});
    auto silent = Connect(server);
    auto alive = Connect(server);
    Login(*silent, 1);
    auto silentSince = std::chrono::steady_clock::now();
    Login(*alive, 2);
    // The silent session is older than 5 s from silentSince + 5 s on and goes at the
    // next sweep, at most 2 s later; the check comes with room for a slow machine,
    // while the other client keeps its session alive with frequent calls.
    while (std::chrono::steady_clock::now() < silentSince + 9s) {
        Ping(*alive);
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_THROW(Ping(*silent), ESessionNotFound);
    EXPECT_NO_THROW(Ping(*alive));
    // Logging in again gives the silent client a session.
    Login(*silent, 1);
    EXPECT_NO_THROW(Ping(*silent));
}

TEST(CoreLibTwoProcesses, RandomAndTruncatedFramesGetErrorsWhileAGoodClientIsServed) {
    // The server's own maximum package and request limit; small output limits and a
    // short acknowledgement wait so that the run is quick.
    const size_t maxQueued = 8u << 20, maxTotal = 64u << 20;
    ServerProcess server({"--max-queued", std::to_string(maxQueued), "--max-total", std::to_string(maxTotal),
                          "--ack-wait-ms", "2000"});
    auto good = Connect(server);
    Login(*good, 1);
    Ping(*good);
    const long rssBefore = server.RssKb();
    std::atomic<long> rssMost{rssBefore};

    Message sample = Req("TestService", "Compute");
    WriteParam(sample, "A", int32_t(1));
    WriteParam(sample, "B", int32_t(2));
    WriteParam(sample, "Text", std::string(300, 'x'));
    auto valid = EncodeFrame(sample, 7, false, kDefaultMaxPackage);
    auto packed = EncodeFrame(sample, 8, true, kDefaultMaxPackage);
    ASSERT_EQ(packed[6], FrameHeader::kCompressed);
    auto setLength = [](std::vector<uint8_t>& f, size_t at, uint32_t n) {
        for (int k = 0; k < 4; ++k) f[at + k] = static_cast<uint8_t>(n >> (8 * k));
    };

    std::atomic<bool> stop{false};
    std::thread goodCalls([&] {
        while (!stop) {
            Message m = Req("TestService", "Compute");
            WriteParam(m, "A", int32_t(2));
            WriteParam(m, "B", int32_t(3));
            WriteParam(m, "Text", std::string("ok"));
            try {
                EXPECT_EQ(ReadParam<int32_t>(good->Dispatch(m), "Result"), 5);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                return;
            }
            rssMost = std::max(rssMost.load(), server.RssKb());
        }
    });

    // A client that sends 1 MB echoes as fast as it can and never reads an answer.
    asio::io_context io;
    asio::ip::tcp::socket greedy(io);
    greedy.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
    {
        Message login = Req("TestLoginService", "Login");
        login.clientId = Guid::New();
        WriteParam(login, "UserId", int64_t(9));
        asio::write(greedy, asio::buffer(EncodeFrame(login, 1, false, kDefaultMaxPackage)));
        Message echo = Req("TestService", "Echo");
        echo.clientId = login.clientId;
        Bytes noise(1u << 20);  // answers that do not compress
        std::mt19937 fill(3);
        for (auto& b : noise) b = static_cast<uint8_t>(fill());
        WriteParam(echo, "Data", noise);
        auto f = EncodeFrame(echo, 9, false, kDefaultMaxPackage);
        greedy.non_blocking(true);
        auto until = std::chrono::steady_clock::now() + 1500ms;
        size_t at = 0;
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            at += greedy.write_some(asio::buffer(f.data() + at % f.size(), f.size() - at % f.size()), ec);
            if (ec) std::this_thread::sleep_for(5ms);
        }
    }

    std::mt19937 rng(11);
    int mustFail = 0, failed = 0, mustAnswer = 0, answered = 0;
    std::vector<asio::ip::tcp::socket> halfOpen;
    for (int i = 0; i < 320; ++i) {
        std::vector<uint8_t> bytes;
        const int kind = i % 8;
        switch (kind) {
            case 0:  // random bytes
                bytes.resize(1 + rng() % 200);
                for (auto& b : bytes) b = static_cast<uint8_t>(rng());
                break;
            case 1:  // truncated valid frame
                bytes.assign(valid.begin(), valid.begin() + static_cast<long>(rng() % valid.size()));
                break;
            case 2:  // valid header, corrupted body: answered, by a response or an error
                bytes = valid;
                for (int k = 0; k < 5; ++k) bytes[FrameHeader::kSize + rng() % (bytes.size() - FrameHeader::kSize)] = static_cast<uint8_t>(rng());
                break;
            case 3:  // length over the maximum package
                bytes.assign(valid.begin(), valid.begin() + FrameHeader::kSize);
                setLength(bytes, 12, 0x7FFFFFFF);
                break;
            case 4:  // length just below the request limit, then silence (kept open)
                bytes.assign(valid.begin(), valid.begin() + FrameHeader::kSize);
                setLength(bytes, 12, kDefaultMaxRequest - 1);
                break;
            case 5: {  // wrong type tag in the first parameter
                bytes = valid;
                size_t tagAt = FrameHeader::kSize + 16 + 4 + 9 + 4 + 11 + 4 + 7 + 4 + 4 + 1;
                bytes[tagAt] = 99;
                break;
            }
            case 6:  // compressed, the deflate stream damaged
                bytes = packed;
                for (int k = 0; k < 3; ++k) bytes[FrameHeader::kSize + 6 + rng() % (bytes.size() - FrameHeader::kSize - 6)] ^= 0x5A;
                break;
            case 7:  // compressed, claiming to inflate past the request limit
                bytes = packed;
                setLength(bytes, FrameHeader::kSize, kDefaultMaxRequest + 1);
                break;
        }
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::make_address("127.0.0.1"), server.Port()});
        asio::write(s, asio::buffer(bytes));
        if (kind == 4) {
            halfOpen.push_back(std::move(s));
            continue;
        }
        if (kind == 2 || kind == 3 || kind == 5 || kind == 7) {
            uint8_t hdr[FrameHeader::kSize];
            std::error_code ec;
            asio::read(s, asio::buffer(hdr), ec);
            bool isError = !ec && hdr[5] == static_cast<uint8_t>(MessageKind::Exception);
            if (kind == 2) {
                ++mustAnswer;
                answered += ec ? 0 : 1;
            } else {
                ++mustFail;
                failed += isError ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(failed, mustFail);
    EXPECT_EQ(answered, mustAnswer);
    // The half-open connections (a request too large for a connection without a login:
    // refused at its header) and the client that never reads are closed when nothing
    // more comes.
    for (auto& s : halfOpen) {
        std::error_code ec;
        uint8_t b[4096];
        for (int reads = 0; !ec && reads < 100; ++reads) s.read_some(asio::buffer(b), ec);
        EXPECT_TRUE(ec);
    }
    {
        greedy.non_blocking(false);
        std::vector<uint8_t> sink(1 << 20);
        std::error_code ec;
        auto until = std::chrono::steady_clock::now() + 60s;
        while (!ec && std::chrono::steady_clock::now() < until) greedy.read_some(asio::buffer(sink), ec);
        EXPECT_TRUE(ec) << "the never-reading client is still connected";
    }
    stop = true;
    goodCalls.join();
    EXPECT_NO_THROW(Ping(*good));
    // The server's growth stayed within its configured total (and allocator slack).
    EXPECT_LT(rssMost.load() - rssBefore, static_cast<long>(maxTotal / 1024) + 32 * 1024)
        << rssBefore << " -> " << rssMost.load() << " kB";
}

TEST(CoreLibDefinition, ServerPublishesTheCoreLibraryDocument) {
    ServerProcess server;
    auto c = Connect(server);
    LibraryDef lib = ReadServiceDefinition(FetchServiceDefinition(*c, "qxServerCoreLib"));
    EXPECT_EQ(lib.uid, "{CF78B8AE-2DC7-4A66-9FB6-3682E7616108}");
    const ServiceDef* s = lib.FindService("qxMessageService");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->interfaceUid, IID_IqxMessageService);
    ASSERT_NE(s->Find("SendMessage"), nullptr);
    EXPECT_EQ(s->Find("SendMessage")->params.size(), 3u);
    ASSERT_EQ(lib.sinks.size(), 3u);
    EXPECT_EQ(lib.sinks[2].name, "SendMessageSink");
    EXPECT_EQ(lib.sinks[2].events[0].params[0].name, "AMessageXMLString");
    EXPECT_EQ(lib.arrays[0].name, "IntArray");
    // Loading the library registered the proxy class under the interface GUID.
    auto proxy = CreateProxy(IID_IqxMessageService, c);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->InterfaceName(), "qxMessageService");
    EXPECT_NE(std::dynamic_pointer_cast<IqxMessageService>(proxy), nullptr);
    EXPECT_EQ(CreateProxy("{00000000-0000-0000-0000-000000000000}", c), nullptr);
}

TEST(CoreLibEvents, BaseInfoListChangedWithAnEmptyArrayStillDelivers) {
    struct Sink : IBaseInfoChangedSink {
        std::vector<std::string> got;
        void BaseInfoChanged(const std::string& t) override { got.push_back("one:" + t); }
        void BaseInfoListChanged(const StringArray* names) override {
            got.push_back("list:" + std::to_string(names ? names->Count() : -1));
        }
    };
    SessionManager sessions;
    EventRepository repo(sessions, true, kDefaultMaxPackage);
    // A repository target that hands frames straight to a receiver.
    struct Loop : EventTarget {
        EventReceiver& r;
        explicit Loop(EventReceiver& rr) : r(rr) {}
        void PushFrame(FramePtr f) override {
            std::vector<uint8_t> payload(f->begin() + FrameHeader::kSize, f->end());
            r.Enqueue(DecodePayload(ReadHeader(f->data(), kDefaultMaxPackage), payload, kDefaultMaxPackage));
        }
    };
    EventReceiver receiver;
    auto sink = std::make_shared<Sink>();
    receiver.RegisterSink("BaseInfoChangedSink", sink);
    Guid id = Guid::New();
    sessions.Create(id);
    auto loop = std::make_shared<Loop>(receiver);
    repo.Bind(id, loop);
    auto writer = CreateEventWriter(IID_IBaseInfoChangedSink, repo);
    ASSERT_NE(writer, nullptr);
    auto& w = static_cast<TBaseInfoChangedSink_Writer&>(*writer);
    w.SessionList = {id};
    StringArray empty;
    EXPECT_EQ(w.BaseInfoListChanged(id, &empty), 1);
    EXPECT_EQ(w.BaseInfoChanged(id, ""), 1);
    w.ExcludeSender = true;
    EXPECT_EQ(w.BaseInfoChanged(id, "Partner"), 0);
    receiver.Pump();
    EXPECT_EQ(sink->got, (std::vector<std::string>{"list:0", "one:"}));
}
