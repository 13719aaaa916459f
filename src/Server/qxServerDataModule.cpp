#include "qxServerDataModule.h"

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

namespace qx {

TServerDataModule::TServerDataModule(Options options) : options_(std::move(options)) {
    connections_.MaxPoolSize = 50;
    connections_.PoolTimeoutSeconds = 120;
    auto& so = ServerObject();
    so.SetConnectionManager(&connections_);
    so.GetProfileList().SetConnectionManager(&connections_);
    so.GetProfileList().Load();

    remoting::ServerOptions o;
    o.address = options_.address;
    o.port = static_cast<uint16_t>(options_.port >= 0 ? options_.port : so.HTTPPort);
    o.threads = options_.threads;
    o.compression = true;
    o.maxPackage = static_cast<uint32_t>(so.MaxPackage);
    o.maxRequest = static_cast<uint32_t>(so.MaxRequestPackage);
    o.maxQueuedBytes = static_cast<size_t>(so.ConnectionBufferMB) << 20;
    o.maxTotalBytes = static_cast<size_t>(so.TotalBufferMB) << 20;
    o.ackWait = std::chrono::milliseconds(so.AckWait);
    o.maxPerAddress = static_cast<size_t>(so.MaxConnectionsPerAddress);
    TqxSystemService::MaxPrintStyleSize = static_cast<int64_t>(so.MaxPrintStyleKB) * 1024;
    server_ = std::make_unique<remoting::RemotingServer>(o);

    TdmAssistServer::Options ao;
    ao.host = options_.address;
    ao.port = options_.assistPort >= 0 ? options_.assistPort : so.TCPPort;
    assistPort_ = ao.port;
    assist_ = std::make_unique<TdmAssistServer>(ao);

    server_->AddServiceDefinition(kServerCoreLibName, services::ServerCoreLibXml());
    server_->AddServiceDefinition("qxLibrary", services::LibraryXml());
    TdmAssistServer::SetRODLProvider([] { return services::LibraryXml(); });

    ServerFramework().InitFramework(server_.get(), &connections_, &server_->Events(), &server_->Sessions());
    server_->Sessions().SetOnDeleted([](const remoting::Session&) { PostServerMessage(WM_SERVER_REFRESHSESSIONS); });
    TqxServiceFactories::RegisterAll(*server_);
}

TServerDataModule::~TServerDataModule() { Deactivate(); }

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

void TServerDataModule::Deactivate() {
    if (!active_) return;
    active_ = false;
    scheduler_.reset();
    SessionObjectList().StopSweep();
    assist_->DataModuleDestroy();
    server_->Stop();
    connections_.ClearPool();
    ServerFramework().DisConnectMainDB();
}

bool TServerDataModule::Active() const { return active_; }

int TServerDataModule::Port() const { return server_->Port(); }

int TServerDataModule::AssistPort() const {
    const int bound = assist_->Port();
    return bound ? bound : assistPort_;
}

}  // namespace qx
