// The server's message broker and message service. The broker builds a message
// object, turns it into XML and hands it to its own TqxMessageService, which raises
// NotifyMessage of SendMessageSink for every session (broadcasts, the sender
// included) or for the sessions of listed users (targeted sends; users without a
// session get nothing). Broadcasts are serialised by the broker's lock. The remote
// "qxMessageService" serves only callers with a logged-in session, and only with
// their own session id as the sender. Thread-safe.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxMessageClasses.h"
#include "qxOnlinePos.h"
#include "qxServer.h"
#include "qxServerCoreLib_Intf.h"
#include "qxService.h"

namespace qx {

class TqxMessageService : public remoting::Service, public IqxMessageService {
public:
    // repo: the repository to raise events in; the framework's when null.
    explicit TqxMessageService(remoting::EventRepository* repo = nullptr) : repo_(repo) {}
    // Sender: braced GUID text (EConvertError when it is none); null targets: all sessions.
    void SendMessage(const std::string& Sender, const IntArray* ATargetUsers, const std::string& AMessageText) override;
    // The same with a plain id list; answers how many sessions got the event.
    int Send(const std::string& sender, const std::vector<int64_t>* targetUsers, const std::string& xml);

private:
    remoting::EventRepository* repo_;
};

// The registration of the remote "qxMessageService": pooled factory of 50.
remoting::ServiceRegistration MessageServiceRegistration();

class TqxServerMessageBroker : public TqxMessageBroker {
public:
    explicit TqxServerMessageBroker(remoting::EventRepository* eventRepository);
    remoting::EventRepository* EventRepository;
    std::shared_ptr<TqxMessageService> MessageService;

    // sender: the GUID text of the session the message goes out for.
    void BroadCastMessage(const std::string& sender, TqxMessageObject& message);
    void BroadcastMessageText(const std::string& sender, const std::string& text);
    void BroadcastMessageByType(const std::string& sender, TqxMessageType type);
    void BroadcastBaseInfoChanged(const std::string& sender, TqxBaseInfoType type);
    void NotifyBaseInfoChanged(const std::string& sender, TqxBaseInfoType type);
    void NotifyBaseInfoChangedByLogicalName(const std::string& sender, const std::string& tableName);
    void NotifyBaseInfoDeleted(const std::string& sender, const std::string& tableName, int64_t id);
    void NotifyPartnerChanged(const std::string& sender, int64_t partnerId);
    // Nothing when pos is null.
    void BroadcastOnlinePosChanged(const std::string& sender, const TqxOnlinePos* pos, TqxPosChangeType change);

    void SendMessage(const std::string& sender, const std::vector<int64_t>& userIds, const std::string& text);
    void SendMessage(const std::string& sender, const std::vector<int64_t>& userIds, const TqxMessageObject& message);
};

// The process-wide broker on the framework's event repository (created once).
TqxServerMessageBroker& ServerMessageBroker();

}  // namespace qx
