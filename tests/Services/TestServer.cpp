// A small remoting server for the two-process tests. Prints "PORT <n>" and serves
// until its standard input closes. Options: --sweep-ms, --expiry-ms, --max-package,
// --max-request, --max-queued, --max-total (bytes), --ack-wait-ms, --threads, --compression.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "qxServer.h"
#include "qxServerCoreLib_Intf.h"
#include "qxServerCoreLib_Invk.h"

using namespace qx;
using namespace qx::remoting;

namespace {

// Hosts three services in one remoting server process, configured from the command line, that
// lives as long as its standard input stays open. Login and the test calls have no methods on
// their service classes: lambdas registered by name read the request and write the response
// directly. Messaging instead goes through a real service method that sends an event. The two
// halves meet in the session, where login stores UserId and messaging later reads it to choose
// recipients, so a client must log in before it can be addressed by user.
class TestLoginService : public Service {};
class TestService : public Service {};

// Sends NotifyMessage to all sessions (no target array) or to the sessions of the listed users.
class MessageService : public Service, public IqxMessageService {
public:
    void SendMessage(const std::string& Sender, const IntArray* ATargetUsers, const std::string& AMessageText) override {
        auto writer = CreateEventWriter(IID_ISendMessageSink, Context().Events());
        auto& w = static_cast<TSendMessageSink_Writer&>(*writer);
        // Null means everyone, while an empty array matches nobody and leaves SessionList empty.
        if (!ATargetUsers) {
            w.AllSessions = true;
        } else {
            auto users = ATargetUsers->Values();
            for (auto& id : Context().Sessions().Ids()) {
                auto s = Context().Sessions().Find(id);
                if (!s) continue;
                // A session without a UserId reads as -1, so it matches only if the caller lists
                // -1. A user with two sessions gets both ids added.
                int64_t user = s->Value("UserId").AsInt64Def(-1);
                if (std::find(users.begin(), users.end(), user) != users.end()) w.SessionList.push_back(id);
            }
        }
        w.NotifyMessage(*Guid::Parse(Sender), AMessageText);
    }
};

std::shared_ptr<const Invoker> LoginInvoker() {
    auto inv = std::make_shared<Invoker>();
    inv->Add("Login", [](Service& s, const Message& req, Message& resp) {
        s.Context().CreateSession().SetValue("UserId", Variant(ReadParam<int64_t>(req, "UserId")));
        WriteParam(resp, "Result", true);
    });
    return inv;
}

std::shared_ptr<const Invoker> TestInvoker() {
    auto inv = std::make_shared<Invoker>();
    // With A=3, B=4 and Text "hi" the response holds Result 7, Product 12 and Text "hi!".
    inv->Add("Compute", [](Service&, const Message& req, Message& resp) {
        auto a = ReadParam<int32_t>(req, "A");
        auto b = ReadParam<int32_t>(req, "B");
        auto text = ReadParam<std::string>(req, "Text");
        WriteParam(resp, "Result", a + b);
        WriteParam(resp, "Product", a * b);
        WriteParam(resp, "Text", text + "!");
    });
    // Throws the caller's own text and writes no response parameter, so a client can check which
    // message reaches it.
    inv->Add("Fail", [](Service&, const Message& req, Message&) {
        throw Exception(ReadParam<std::string>(req, "Text"));
    });
    inv->Add("Echo", [](Service&, const Message& req, Message& resp) {
        WriteParam(resp, "Result", ReadParam<Bytes>(req, "Data"));
    });
    inv->Add("Ping", [](Service&, const Message&, Message&) {});
    return inv;
}

}  // namespace

int main(int argc, char** argv) {
    ServerOptions o;
    // Arguments are taken in pairs, so a last option without a value is ignored: "--threads 4
    // --sweep-ms" sets only threads. An unknown name is skipped with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        long v = std::stol(argv[i + 1]);
        if (k == "--sweep-ms") o.sweepInterval = std::chrono::milliseconds(v);
        else if (k == "--expiry-ms") o.sessionExpiry = std::chrono::milliseconds(v);
        else if (k == "--max-package") o.maxPackage = static_cast<uint32_t>(v);
        else if (k == "--compression") o.compression = v != 0;
        else if (k == "--max-request") o.maxRequest = static_cast<uint32_t>(v);
        else if (k == "--max-queued") o.maxQueuedBytes = static_cast<size_t>(v);
        else if (k == "--max-total") o.maxTotalBytes = static_cast<size_t>(v);
        else if (k == "--ack-wait-ms") o.ackWait = std::chrono::milliseconds(v);
        else if (k == "--threads") o.threads = static_cast<int>(v);
    }
    RemotingServer server(o);
    server.RegisterService({"TestLoginService", std::make_shared<PerCallClassFactory>([] { return std::make_unique<TestLoginService>(); }),
                            LoginInvoker(), false});
    server.RegisterService({"TestService", std::make_shared<PooledClassFactory>([] { return std::make_unique<TestService>(); }),
                            TestInvoker(), true});
    server.RegisterService({"qxMessageService", std::make_shared<PooledClassFactory>([] { return std::make_unique<MessageService>(); }),
                            TqxMessageService_Invoker::Get(), true});
    server.AddServiceDefinition(kServerCoreLibName, WriteServiceDefinition(ServerCoreLibDefinition()));
    server.Start();
    std::printf("PORT %u\n", server.Port());
    // Standard output to a pipe is normally fully buffered, so without the flush a parent waiting
    // for the port could wait forever.
    std::fflush(stdout);
    char buf[256];
    // Input is discarded; only end of file or a read error ends the loop and lets Stop run.
    while (std::fgets(buf, sizeof buf, stdin)) {
    }
    server.Stop();
    return 0;
}
