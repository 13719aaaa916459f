/*
 * Builds on the first call one shared table that maps "SendMessage" to code unpacking the request
 * and calling IqxMessageService on the service object.
 */
#include "qxServerCoreLib_Invk.h"

#include "qxServerCoreLib_Intf.h"

namespace qx {

using namespace remoting;

std::shared_ptr<const Invoker> TqxMessageService_Invoker::Get() {
    static const std::shared_ptr<const Invoker> inv = [] {
        auto i = std::make_shared<Invoker>();
        i->Add("SendMessage", [](Service& svc, const Message& req, Message&) {
            // The request holds a Guid, as the proxy sends it; the interface wants text, so it is
            // converted back.
            auto sender = ReadParam<Guid>(req, "Sender").ToString();
            auto targets = ReadParam<std::unique_ptr<IntArray>>(req, "ATargetUsers");  // freed after the call
            auto text = ReadParam<std::string>(req, "AMessageText");
            auto* impl = dynamic_cast<IqxMessageService*>(&svc);
            if (!impl) throw ERemotingError("The service does not implement IqxMessageService");
            impl->SendMessage(sender, targets.get(), text);
        });
        return i;
    }();
    return inv;
}

}  // namespace qx
