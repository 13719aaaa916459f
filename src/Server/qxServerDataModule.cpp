/*
 * Builds the network side of the server from the configuration and switches it on and off. The
 * constructor loads the account sets, turns configured megabytes and percentages into server
 * options, creates the remoting and assist servers and registers the services, but does not listen
 * yet. Activate starts the listeners, the session sweep and the scheduler, and Deactivate ends
 * them in an order that lets running work finish before the connections go. Two helpers turn
 * notices about connection and memory bounds into log lines.
 */
#include "qxServerDataModule.h"

#include <algorithm>
#include <system_error>

#include "qxServerClasses.h"
#include "qxServerFramework.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxSystemService_Impl.h"
#include "qxServiceDefinitions.h"
#include "qxServerCoreLib_Intf.h"
#include "qxSessionObjects.h"
#include "qxServiceUser.h"

namespace qx {

namespace {

// The log line of a connection bound that turned newcomers away or made room.
std::string LimitText(const remoting::LimitNotice& n) {
    const auto num = [](size_t v) { return std::to_string(v); };
    const std::string since = "自上次报告以来";
    // Two kinds of notice share the structure: a bound reached by single addresses, answered here,
    // and the bound of the whole server below.
    if (n.perAddress) {
        std::string who;
        for (const auto& a : n.addresses) who += (who.empty() ? "" : "、") + a;
        // The list may name fewer addresses than were counted. The number is the total and not the
        // rest: 3 names out of 10 end with "等 10 个地址".
        if (n.addressCount > n.addresses.size()) who += " 等 " + num(n.addressCount) + " 个地址";
        return "地址 " + who + " 的连接数达到每个地址的上限 " + num(n.bound) + " 个（MaxConnectionsPerAddress），" + since +
               "拒绝其新连接 " + num(n.refused) + " 个；现有连接 " + num(n.connections) + " 个。";
    }
    std::string room = "为接纳新连接关闭空闲连接 " + num(n.madeRoom) + " 个";
    // The connections over their user's share are part of madeRoom, so this text replaces the
    // plain one instead of adding a second count.
    if (n.overShare)
        room = "为接纳新连接关闭连接 " + num(n.madeRoom) + " 个（其中 " + num(n.overShare) + " 个属于连接数超过其份额 " +
               num(n.userBound) + " 个的用户，不论是否空闲）";
    return "远程调用连接数达到上限 " + num(n.bound) + " 个（由打开文件数限制决定），现有连接 " + num(n.connections) +
           " 个；" + since + "拒绝新连接 " + num(n.refused) + " 个，" + room + "。";
}

// The log line of requests refused for memory, connections without a login closed to
// make room in their part, and connections closed while a large request of theirs
// arrived. A user is named by account set and employee id, beside the refusals of users.
std::string MemoryText(const remoting::MemoryNotice& n) {
    const auto num = [](size_t v) { return std::to_string(v); };
    // Rounds up to whole megabytes, so a small amount does not show as nothing: 0 bytes give 0 MB,
    // 1 byte gives 1 MB and 1048577 bytes give 2 MB.
    const auto mb = [](size_t v) { return std::to_string((v + (1u << 20) - 1) >> 20) + " MB"; };
    std::string text = "远程调用内存（TotalBufferMB " + mb(n.total) + "，每个用户的份额 " + mb(n.userShare) + "，现用 " +
                       mb(n.inUse) + "）：自上次报告以来";
    std::string parts;
    // Zero counts are left out, and the comma is set only between parts, so the line names just
    // what happened since the last report.
    auto add = [&](size_t count, const std::string& what) {
        if (count) parts += (parts.empty() ? "" : "，") + what + " " + num(count) + " 个";
    };
    add(n.refusedTotal, "因内存不足拒绝请求");
    add(n.refusedShare, "因用户份额已满拒绝请求");
    add(n.refusedCount, "因同时传送的大请求太多拒绝");
    if (!n.users.empty()) {
        std::string who;
        for (const auto& u : n.users) {
            // A user key is the account set and the employee id joined by a line break. Each half
            // is made printable on its own after the cut; a key without a break is shown whole.
            const size_t cut = u.find('\n');
            who += (who.empty() ? "" : "、") +
                   (cut == std::string::npos ? PrintableName(u)
                                             : "账套 " + PrintableName(u.substr(0, cut)) + " 的用户 " + PrintableName(u.substr(cut + 1)));
        }
        if (n.userCount > n.users.size()) who += " 等 " + num(n.userCount) + " 个用户";
        // Placed directly after the refusal counts, as the names belong to those and not to the
        // closed connections that follow.
        parts += "（" + who + "）";
    }
    if (n.strangersClosed)
        parts += (parts.empty() ? "" : "；") + std::string("未登录的连接共用的 ") + mb(n.anonymousShare) +
                 " 已满，关闭其中不按客户端次序或进展最少的连接 " + num(n.strangersClosed) + " 个，释放 " +
                 mb(n.strangersBytes) + "（其地址的新连接随后稍候接纳）";
    if (n.refusedAnonymous)
        parts += (parts.empty() ? "" : "；") + std::string("因未登录的连接共用的 ") + mb(n.anonymousShare) +
                 " 容不下拒绝请求或应答 " + num(n.refusedAnonymous) + " 个";
    if (n.closed)
        parts += (parts.empty() ? "" : "；") + std::string("大请求传送中关闭连接 ") + num(n.closed) +
                 " 个（对方已断开或传送太慢），释放 " + mb(n.closedBytes);
    return text + parts + "。";
}

}  // namespace

// The connection manager is handed to the server object and the profile list before the list is
// loaded. No port is opened here; that waits for Activate.
TServerDataModule::TServerDataModule(Options options) : options_(std::move(options)) {
    connections_.MaxPoolSize = 50;
    connections_.PoolTimeoutSeconds = 120;
    auto& so = ServerObject();
    so.SetConnectionManager(&connections_);
    so.GetProfileList().SetConnectionManager(&connections_);
    so.GetProfileList().Load();

    remoting::ServerOptions o;
    o.address = options_.address;
    // A negative port in the options means that the configured one is used; 0 counts as given and
    // is passed on.
    o.port = static_cast<uint16_t>(options_.port >= 0 ? options_.port : so.HTTPPort);
    o.threads = options_.threads;
    o.compression = true;
    o.maxPackage = static_cast<uint32_t>(so.MaxPackage);
    o.maxRequest = static_cast<uint32_t>(so.MaxRequestPackage);
    // Widened before the shift, so the megabytes are multiplied in size_t: 4096 << 20 is
    // 4294967296, too large for a 32-bit integer.
    o.maxQueuedBytes = static_cast<size_t>(so.ConnectionBufferMB) << 20;
    o.maxTotalBytes = static_cast<size_t>(so.TotalBufferMB) << 20;
    o.userSharePercent = static_cast<size_t>(so.UserBufferPercent);
    o.reservePercent = static_cast<size_t>(so.ReserveBufferPercent);
    // The small blocks of one answer (its values, rows and texts) come to tens of
    // megabytes for a large list: the freed heap is kept for the next call rather than
    // given back and faulted in again page by page, except while much memory is held.
    o.keptHeap = 64u << 20;
    o.ackWait = std::chrono::milliseconds(so.AckWait);
    o.maxPerAddress = static_cast<size_t>(so.MaxConnectionsPerAddress);
    // Both endpoints share the descriptors the open-file limit leaves beside the
    // server's own files: the assist endpoint an eighth of them, at most 256.
    const size_t assistShare = std::clamp<size_t>(remoting::ConnectionBudget() / 8, 8, 256);
    o.otherConnections = assistShare;
    o.onLimit = [](const remoting::LimitNotice& n) { LogIt(LimitText(n)); };
    o.onMemory = [](const remoting::MemoryNotice& n) { LogIt(MemoryText(n)); };
    TqxSystemService::MaxPrintStyleSize = static_cast<int64_t>(so.MaxPrintStyleKB) * 1024;
    server_ = std::make_unique<remoting::RemotingServer>(o);

    TdmAssistServer::Options ao;
    ao.host = options_.address;
    ao.port = options_.assistPort >= 0 ? options_.assistPort : so.TCPPort;
    ao.maxConnections = assistShare;
    // Remembered for AssistPort, which reports it as long as the endpoint is not bound.
    assistPort_ = ao.port;
    assist_ = std::make_unique<TdmAssistServer>(ao);

    server_->AddServiceDefinition(kServerCoreLibName, services::ServerCoreLibXml());
    server_->AddServiceDefinition("qxLibrary", services::LibraryXml());
    TdmAssistServer::SetRODLProvider([] { return services::LibraryXml(); });

    // The framework receives plain pointers to objects this module owns, so the module has to
    // outlive their use there.
    ServerFramework().InitFramework(server_.get(), &connections_, &server_->Events(), &server_->Sessions());
    // A deleted session only posts a message; the window rebuilds its user table when it handles
    // that message, so no widget is touched from here.
    server_->Sessions().SetOnDeleted([](const remoting::Session&) { PostServerMessage(WM_SERVER_REFRESHSESSIONS); });
    TqxServiceFactories::RegisterAll(*server_);
}

TServerDataModule::~TServerDataModule() { Deactivate(); }

// The remoting port comes first because it is the step expected to fail: when Start throws, the
// sweep, the assist endpoint and the scheduler have not been started, and active_ is still false,
// so Deactivate has nothing to undo.
void TServerDataModule::Activate() {
    if (active_) return;
    try {
        server_->Start();
    } catch (const std::system_error& e) {
        throw Exception("远程调用端口 " + std::to_string(server_->Options().port) + " 无法监听（" +
                        server_->Options().address + "）：" + e.code().message() +
                        "。请检查是否有其他程序占用该端口，或在 Config/qxServer.xml 中改用其他端口。");
    }
    SessionObjectList().StartSweep(std::chrono::milliseconds(2000));
    assist_->DataModuleCreate();
    scheduler_ = std::make_unique<TqxServerScheduler>(ServerObject());
    active_ = true;
    LogIt("服务器已启动，正在监听端口：" + std::to_string(server_->Port()));
}

// Works as the reverse of Activate and does nothing unless that finished. The flag falls first, so
// a repeated call returns at once.
void TServerDataModule::Deactivate() {
    if (!active_) return;
    active_ = false;
    // Released before the servers stop, which also makes Scheduler() answer null from here on.
    scheduler_.reset();
    SessionObjectList().StopSweep();
    assist_->DataModuleDestroy();
    server_->Stop();
    // Emptied after the server has stopped, when no remote call can put a connection back into the
    // pool.
    connections_.ClearPool();
    ServerFramework().DisConnectMainDB();
}

bool TServerDataModule::Active() const { return active_; }

int TServerDataModule::Port() const { return server_->Port(); }

int TServerDataModule::AssistPort() const {
    // 0 stands for an endpoint that is not bound yet.
    const int bound = assist_->Port();
    return bound ? bound : assistPort_;
}

}  // namespace qx
