// The administrator's channel to a bench server that may still be starting.
#pragma once
#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "qxClient.h"
#include "qxLibrary_Intf.h"

namespace qx::bench {

// Logs in as the administrator on the demo set, retrying for up to a minute;
// null when the server never lets him in.
inline std::shared_ptr<remoting::ClientChannel> AdminChannel(uint16_t port) {
    for (int i = 0; i < 600; ++i) {
        try {
            remoting::ClientOptions o;
            o.port = port;
            auto ch = std::make_shared<remoting::ClientChannel>(o);
            std::string err;
            if (services::CoLoginService::Create(ch)->ClientLogin("0", "", "演示账套", err)) return ch;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return nullptr;
}

}  // namespace qx::bench
