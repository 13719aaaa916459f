// Server side of "qxMessageService": the invoker table bound to the service name
// when the server registers the service's class factory. Stateless.
#pragma once
#include <memory>

#include "qxService.h"

namespace qx {

class TqxMessageService_Invoker {
public:
    // Operations: "SendMessage". The service object must implement IqxMessageService.
    static std::shared_ptr<const remoting::Invoker> Get();
};

}  // namespace qx
