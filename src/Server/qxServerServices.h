// The class factories of the server's remote services. Each service folder
// registers its factory at load with QX_REGISTER_SERVICE; the program hands the
// registrations to the remoting server, in the fixed order of the service table,
// before the server accepts calls.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "qxServer.h"

namespace qx {

// The order in which the services' factories are registered.
enum TqxServiceOrder : int {
    soLoginService = 0,
    soBaseInfoService,
    soSystemService,
    soBillService,
    soQueryService,
    soLookupService,
    soFinanceService,
    soPromotionService,
    soRetailService,
    soGoodsService,
    soService,
    soMessageService,
};

using TqxServiceRegistrationFn = std::function<remoting::ServiceRegistration()>;

// The operation names of a service of the contract's library "qxLibrary", in order.
std::vector<std::string> ContractOperations(const std::string& serviceName);

class TqxServiceFactories {
public:
    // Called at load by each service module; answers true so it can initialise a static.
    static bool Add(int order, std::string serviceName, TqxServiceRegistrationFn make);
    // The registrations in order (made now).
    static std::vector<remoting::ServiceRegistration> Registrations();
    // The registered service names in order.
    static std::vector<std::string> Names();
    // Registers every service with the server. Call before Start.
    static void RegisterAll(remoting::RemotingServer& server);
};

}  // namespace qx

#define QX_CONCAT_INNER(a, b) a##b
#define QX_CONCAT(a, b) QX_CONCAT_INNER(a, b)
// Registers a service's class factory at load.
#define QX_REGISTER_SERVICE(order, name, make) \
    static const bool QX_CONCAT(qxServiceRegistered_, __LINE__) = ::qx::TqxServiceFactories::Add(order, name, make)
