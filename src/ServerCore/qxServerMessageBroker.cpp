/*
 * Delivers messages to client sessions as events that carry XML. The notify and broadcast methods
 * build a message object and pass it to BroadCastMessage, which stamps the sender, makes the XML
 * and calls Send on the broker's service under the broker's lock. Targeted sends do without that
 * lock and pass user ids along. Both paths meet in Send, which checks the sender text, picks the
 * repository and writes the event. Remote callers come in through SendMessage of the service,
 * which checks their session before it goes on to Send.
 */
#include "qxServerMessageBroker.h"

#include "qxRemotingErrors.h"
#include "qxServerCoreLib_Invk.h"
#include "qxServerFramework.h"
#include "qxServerUtils.h"
#include "qxSessionObjects.h"
#include "qxUtils.h"
#include "qxXml.h"

namespace qx {

// ---- TqxMessageService ----

int TqxMessageService::Send(const std::string& sender, const std::vector<int64_t>* targetUsers, const std::string& xml) {
    auto guid = remoting::Guid::Parse(sender);
    if (!guid) throw EConvertError("'" + sender + "' is not a valid GUID value");
    // Without a repository of its own the service asks the framework at each call, so it may be
    // built before the framework has one.
    remoting::EventRepository* repo = repo_ ? repo_ : ServerFramework().EventRepository;
    if (!repo) throw Exception("服务器框架没有事件仓库！");
    TSendMessageSink_Writer writer(*repo);
    // Null and empty are different: a null list means all sessions, while a list that yields no
    // session ends in the early return and raises no event.
    if (targetUsers) {
        for (const auto& s : SessionObjectList().BuildSessionIdList(targetUsers))
            if (auto g = remoting::Guid::Parse(s)) writer.SessionList.push_back(*g);
        if (writer.SessionList.empty()) return 0;  // nobody of the list is logged in
    } else {
        writer.AllSessions = true;
    }
    writer.ExcludeSender = false;
    return writer.NotifyMessage(*guid, xml);
}

void TqxMessageService::SendMessage(const std::string& Sender, const IntArray* ATargetUsers,
                                    const std::string& AMessageText) {
    // Send takes a plain vector, so the ids are copied. Whether the array was null is asked again
    // at the call to Send, because an empty vector there would mean nobody instead of everybody.
    std::vector<int64_t> ids;
    if (ATargetUsers)
        for (int i = 0; i < ATargetUsers->Count(); ++i) ids.push_back(ATargetUsers->GetItems(i));
    remoting::CallContext* ctx = nullptr;
    try {
        ctx = &Context();
    } catch (...) {
        ctx = nullptr;  // in-process use by the broker
    }
    if (ctx) {
        // Remote callers: only a logged-in session, and only in its own name.
        remoting::Session* s = ctx->CurrentSession();
        // Both are needed, a remoting session and its entry in the session object list; if either
        // is missing the caller gets the same error.
        if (!s || !SessionObjectList().GetSessionObject(*s))
            throw remoting::ESessionNotFound("Session " + ctx->ClientId().ToString() + " could not be found");
        auto g = remoting::Guid::Parse(Sender);
        if (!g) throw EConvertError("'" + Sender + "' is not a valid GUID value");
        // The parsed values are compared, not the texts.
        if (*g != s->Id()) throw Exception("不能以其他会话的名义发送消息！");
    }
    Send(Sender, ATargetUsers ? &ids : nullptr, AMessageText);
}

remoting::ServiceRegistration MessageServiceRegistration() {
    remoting::ServiceRegistration reg;
    reg.name = "qxMessageService";
    // The pooled services are created without a repository, so each one uses the framework's at
    // the time of the send.
    reg.factory = std::make_shared<remoting::PooledClassFactory>(
        [] { return std::unique_ptr<remoting::Service>(std::make_unique<TqxMessageService>()); }, 50);
    reg.invoker = TqxMessageService_Invoker::Get();
    reg.requiresSession = true;
    return reg;
}

// ---- TqxServerMessageBroker ----

TqxServerMessageBroker::TqxServerMessageBroker(remoting::EventRepository* eventRepository)
    : EventRepository(eventRepository), MessageService(std::make_shared<TqxMessageService>(eventRepository)) {}

// The sender is set before ToXML runs, so the XML is made from a complete object; the caller's
// message stays changed afterwards. An exception releases the lock and travels on, since a lock
// left held would block later broadcasts.
void TqxServerMessageBroker::BroadCastMessage(const std::string& sender, TqxMessageObject& message) {
    Lock();
    try {
        message.SetSender(sender);
        MessageService->Send(message.GetSender(), nullptr, xml::ForWire(message.ToXML()));
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
}

namespace {
// The cast is tested while m still owns the object, so a wrong type throws without a leak.
// Ownership moves to the typed pointer only after release().
template <class T> std::unique_ptr<T> Make(TqxMessageBroker& b) {
    auto m = b.CreateMessageObject(T::GetMessageType());
    auto* p = dynamic_cast<T*>(m.get());
    if (!p) throw Exception("找不到消息对象类型：" + std::to_string(static_cast<int>(T::GetMessageType())));
    m.release();
    return std::unique_ptr<T>(p);
}
}  // namespace

void TqxServerMessageBroker::BroadcastMessageText(const std::string& sender, const std::string& text) {
    auto m = CreateMessageObject(mtSimple);
    m->MessageText = text;
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::BroadcastMessageByType(const std::string& sender, TqxMessageType type) {
    auto m = CreateMessageObject(type);
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::BroadcastBaseInfoChanged(const std::string& sender, TqxBaseInfoType type) {
    auto m = Make<TqxBaseInfoMessageObject>(*this);
    m->BaseInfoType = type;
    BroadCastMessage(sender, *m);
}

// DeletedId -1 says that no row was deleted; NotifyBaseInfoDeleted puts the real id there instead.
void TqxServerMessageBroker::NotifyBaseInfoChanged(const std::string& sender, TqxBaseInfoType type) {
    auto m = Make<TqxBaseInfoMessageObject>(*this);
    m->BaseInfoType = type;
    m->DeletedId = -1;
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::NotifyBaseInfoChangedByLogicalName(const std::string& sender, const std::string& tableName) {
    auto m = Make<TqxBaseInfoMessageObject>(*this);
    m->LogicalName = tableName;
    m->DeletedId = -1;
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::NotifyBaseInfoDeleted(const std::string& sender, const std::string& tableName, int64_t id) {
    auto m = Make<TqxBaseInfoMessageObject>(*this);
    m->LogicalName = tableName;
    m->DeletedId = id;
    BroadCastMessage(sender, *m);
}

// Names the list both ways, by logical name and by type, and gives the changed partner's id in
// UpdateId.
void TqxServerMessageBroker::NotifyPartnerChanged(const std::string& sender, int64_t partnerId) {
    auto m = Make<TqxBaseInfoMessageObject>(*this);
    m->LogicalName = "Partner";
    m->BaseInfoType = bitPartner;
    m->DeletedId = -1;
    m->UpdateId = partnerId;
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::BroadcastOnlinePosChanged(const std::string& sender, const TqxOnlinePos* pos,
                                                       TqxPosChangeType change) {
    if (!pos) return;
    auto m = Make<TqxPosChangedMessageObject>(*this);
    m->PosId = pos->PosId;
    m->PosChangeType = change;
    // The user fields come from the sender's session. If it has none, they stay as created and the
    // message is still sent.
    if (auto s = SessionObjectList().GetSessionObject(std::string_view(sender))) {
        m->UserId = s->UserId;
        m->UserCode = s->UserCode;
        m->UserName = s->UserName;
    }
    BroadCastMessage(sender, *m);
}

void TqxServerMessageBroker::SendMessage(const std::string& sender, const std::vector<int64_t>& userIds,
                                         const std::string& text) {
    auto m = CreateMessageObject(mtSimple);
    m->MessageText = text;
    SendMessage(sender, userIds, *m);
}

// The message is const, so the sender goes only as an argument, rewritten from the parsed GUID
// into its standard text.
void TqxServerMessageBroker::SendMessage(const std::string& sender, const std::vector<int64_t>& userIds,
                                         const TqxMessageObject& message) {
    auto g = remoting::Guid::Parse(sender);
    if (!g) throw EConvertError("'" + sender + "' is not a valid GUID value");
    MessageService->Send(g->ToString(), &userIds, xml::ForWire(message.ToXML()));
}

TqxServerMessageBroker& ServerMessageBroker() {
    static TqxServerMessageBroker broker(nullptr);  // sends reach the framework's repository of the moment
    return broker;
}

}  // namespace qx
