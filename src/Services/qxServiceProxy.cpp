/*
 * Hands out typed service interfaces, creating each proxy when it is first asked for. A getter
 * passes its cache member, service name and interface id to Get, which asks the installed lookup
 * for a channel and the proxy registry for an object. The host must therefore install the lookup
 * before a getter can succeed.
 */
#include "qxServiceProxy.h"

namespace qx::services {

namespace {
// A function-local static, so the lookup can be installed even during static initialization.
TqxOnGetROService& Lookup() {
    static TqxOnGetROService l;
    return l;
}
}  // namespace

TqxServiceProxy& ServiceProxy() {
    static TqxServiceProxy p;
    return p;
}

void SetOnGetROService(TqxOnGetROService lookup) { Lookup() = std::move(lookup); }

std::shared_ptr<remoting::ClientChannel> TqxServiceProxy::ServiceByName(const std::string& name) const {
    // Calling an empty std::function would throw, so a missing lookup is answered with null.
    return Lookup() ? Lookup()(name) : nullptr;
}

template <class I>
std::shared_ptr<I> TqxServiceProxy::Get(std::shared_ptr<I>& cache, const char* service, const char* iid) {
    if (cache) return cache;
    auto channel = ServiceByName(service);
    // Nothing is cached here, so the next call asks the lookup again and succeeds once a channel
    // exists.
    if (!channel) return nullptr;
    auto proxy = remoting::CreateProxy(iid, std::move(channel));
    // The registry answers a general proxy; the cast finds the service interface in the same
    // object and shares its ownership.
    auto typed = std::dynamic_pointer_cast<I>(proxy);
    if (!typed) throw EInterfaceCast(std::string("Interface not supported: ") + iid);
    // Stored only after the cast succeeded, so a failure leaves the cache empty.
    cache = typed;
    return cache;
}

std::shared_ptr<IqxBaseInfoService> TqxServiceProxy::GetBaseInfoService() { return Get(baseInfo_, "qxBaseInfoService", IID_IqxBaseInfoService); }
std::shared_ptr<IqxBillService> TqxServiceProxy::GetBillService() { return Get(bill_, "qxBillService", IID_IqxBillService); }
std::shared_ptr<IqxFinanceService> TqxServiceProxy::GetFinanceService() { return Get(finance_, "qxFinanceService", IID_IqxFinanceService); }
std::shared_ptr<IqxGoodsService> TqxServiceProxy::GetGoodsService() { return Get(goods_, "qxGoodsService", IID_IqxGoodsService); }
// This service name has no "qx" prefix, unlike the other ten.
std::shared_ptr<ILoginService> TqxServiceProxy::GetLoginService() { return Get(login_, "LoginService", IID_ILoginService); }
std::shared_ptr<IqxLookupService> TqxServiceProxy::GetLookupService() { return Get(lookup_, "qxLookupService", IID_IqxLookupService); }
std::shared_ptr<IqxService> TqxServiceProxy::GetMainService() { return Get(main_, "qxService", IID_IqxService); }
std::shared_ptr<IqxPromotionService> TqxServiceProxy::GetPromotionService() { return Get(promotion_, "qxPromotionService", IID_IqxPromotionService); }
std::shared_ptr<IqxQueryService> TqxServiceProxy::GetQueryService() { return Get(query_, "qxQueryService", IID_IqxQueryService); }
std::shared_ptr<IqxRetailService> TqxServiceProxy::GetRetailService() { return Get(retail_, "qxRetailService", IID_IqxRetailService); }
std::shared_ptr<IqxSystemService> TqxServiceProxy::GetSystemService() { return Get(system_, "qxSystemService", IID_IqxSystemService); }

}  // namespace qx::services
