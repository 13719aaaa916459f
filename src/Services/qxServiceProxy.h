// Typed access to the eleven business services for client code. One process-wide
// TqxServiceProxy keeps one proxy per service, obtained the first time through a
// lookup that the host installs (service name -> the channel that serves it) and
// the proxy class registered for the interface's GUID. Cached proxies are never
// dropped. Not locked: the client's UI thread makes every call.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "qxLibrary_Intf.h"

namespace qx::services {

// Answers the channel that serves a service name, or null (the remote-service component).
using TqxOnGetROService = std::function<std::shared_ptr<remoting::ClientChannel>(const std::string& AServiceName)>;

class TqxServiceProxy {
public:
    TqxServiceProxy() = default;
    TqxServiceProxy(const TqxServiceProxy&) = delete;
    TqxServiceProxy& operator=(const TqxServiceProxy&) = delete;

    // The channel for a service name through the installed lookup; null without one.
    std::shared_ptr<remoting::ClientChannel> ServiceByName(const std::string& name) const;

    // Each answers the cached interface, asking the lookup while none is cached;
    // null when the lookup finds nothing (nothing cached then). A proxy class that
    // does not provide the interface raises EInterfaceCast.
    std::shared_ptr<IqxBaseInfoService> GetBaseInfoService();
    std::shared_ptr<IqxBillService> GetBillService();
    std::shared_ptr<IqxFinanceService> GetFinanceService();
    std::shared_ptr<IqxGoodsService> GetGoodsService();
    std::shared_ptr<ILoginService> GetLoginService();
    std::shared_ptr<IqxLookupService> GetLookupService();
    std::shared_ptr<IqxService> GetMainService();
    std::shared_ptr<IqxPromotionService> GetPromotionService();
    std::shared_ptr<IqxQueryService> GetQueryService();
    std::shared_ptr<IqxRetailService> GetRetailService();
    std::shared_ptr<IqxSystemService> GetSystemService();

private:
    template <class I> std::shared_ptr<I> Get(std::shared_ptr<I>& cache, const char* service, const char* iid);
    std::shared_ptr<IqxBaseInfoService> baseInfo_;
    std::shared_ptr<IqxBillService> bill_;
    std::shared_ptr<IqxFinanceService> finance_;
    std::shared_ptr<ILoginService> login_;
    std::shared_ptr<IqxPromotionService> promotion_;
    std::shared_ptr<IqxQueryService> query_;
    std::shared_ptr<IqxSystemService> system_;
    std::shared_ptr<IqxRetailService> retail_;
    std::shared_ptr<IqxService> main_;
    std::shared_ptr<IqxGoodsService> goods_;
    std::shared_ptr<IqxLookupService> lookup_;
};

class EInterfaceCast : public remoting::ERemotingError {
public:
    using ERemotingError::ERemotingError;
};

// The process-wide object, made on the first call.
TqxServiceProxy& ServiceProxy();
// Installs the lookup, replacing an earlier one; cached interfaces stay.
void SetOnGetROService(TqxOnGetROService lookup);

}  // namespace qx::services
