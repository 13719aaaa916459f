/*
 * Turns pushed XML texts into typed message objects and runs each listener whose message types
 * include the one received. The built-in listeners refresh cached base information, keep the list
 * of online POS clients current and reload the settings. The framework and its channel must exist
 * before the broker is first asked for, and pushed events are connected only by starting it.
 */
#include "qxClientMessages.h"

#include <algorithm>

#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientModuleManager.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxRemoteService.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {

namespace {

std::unique_ptr<TqxClientMessageBroker>& Broker() {
    static std::unique_ptr<TqxClientMessageBroker> b;
    return b;
}

}  // namespace

TqxClientMessageBroker::TqxClientMessageBroker() {
    if (!TqxFramework::HasInstance() || !Framework().GetChannel())
        throw Exception("应用程序框架还未初始化，不能使用消息功能！");
    RegisterCommonListeners();
}

TqxClientMessageBroker::~TqxClientMessageBroker() {
    if (started_) {
        // An exception leaving a destructor would end the program, so a failed disconnect is
        // swallowed.
        try {
            Stop();
        } catch (...) {
        }
    }
    listeners_.clear();
    owned_.clear();
}

void TqxClientMessageBroker::RegisterCommonListeners() {
    RegisterListener(std::make_unique<TqxBaseInfoChangeListener>());
    RegisterListener(std::make_unique<TqxOnlinePosChangeListener>());
    RegisterListener(std::make_unique<TqxSysConfigChangeListener>());
}

void TqxClientMessageBroker::Start() {
    auto& ch = Framework().GetChannel();
    ch->Events().RegisterSink("SendMessageSink", Framework().GetSystemInterface().GetEventSinkImplObject());
    // Set last: if registering the sink throws, the destructor does not try to stop what never
    // started.
    started_ = true;
}

void TqxClientMessageBroker::Stop() {
    if (auto& ch = Framework().GetChannel()) ch->Events().RegisterSink("SendMessageSink", nullptr);
    started_ = false;
}

std::unique_ptr<TqxMessageObject> TqxClientMessageBroker::CreateMessageObjectFromXML(const std::string& text) {
    pugi::xml_document doc;
    xml::Load(doc, text);
    pugi::xml_node root = doc.document_element();
    if (!root || !text::SameText(root.name(), "MessageObjects")) throw Exception("非法的消息对象！");
    const std::string typeText = root.attribute("MessageType").value();
    int type = 0;
    try {
        size_t used = 0;
        type = std::stoi(typeText, &used);
        // stoi stops at the first character that is no digit, so "3x" would give 3; it used 1 of 2
        // characters, so the text is refused. A missing attribute is empty text, on which stoi
        // itself throws.
        if (used != typeText.size()) throw EConvertError(typeText);
    } catch (const std::exception&) {
        throw EConvertError("消息类型不正确：" + typeText);
    }
    auto msg = CreateMessageObject(static_cast<TqxMessageType>(type));
    // The text is parsed a second time: the first pass only finds the type that selects the class,
    // and the object then reads its own fields.
    msg->FromXML(text);
    return msg;
}

void TqxClientMessageBroker::DispatchMessages(TqxMessageObject& message) {
    // A copy: a listener may register or unregister others while it runs.
    auto list = listeners_;
    // A listener removed by an earlier one is still in the copy and may already be deleted, so its
    // pointer is looked up in the live list before it is used. One added meanwhile first sees the
    // next message.
    for (IqxClientEventListener* l : list)
        if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end() &&
            l->GetMessageTypes().Contains(message.MessageType()))
            l->Execute(message);
}

void TqxClientMessageBroker::NotifyMessage(const std::string& AMessageXML) {
    std::unique_ptr<TqxMessageObject> msg;
    try {
        msg = CreateMessageObjectFromXML(AMessageXML);
    } catch (const std::exception& e) {
        ClientLog(std::string("推送消息不能识别，已丢弃：") + e.what());
        return;
    }
    // Outside the try: an exception from a listener reaches the caller, and the listeners after it
    // are not run.
    DispatchMessages(*msg);
}

void TqxClientMessageBroker::RegisterListener(IqxClientEventListener* listener) {
    if (listener) listeners_.push_back(listener);
}

void TqxClientMessageBroker::RegisterListener(std::unique_ptr<IqxClientEventListener> listener) {
    if (!listener) return;
    // The raw pointer must be taken before the move, which leaves the parameter null.
    listeners_.push_back(listener.get());
    owned_.push_back(std::move(listener));
}

void TqxClientMessageBroker::UnregisterListener(IqxClientEventListener* listener) {
    if (!listener) return;
    // Looked up before the erase, which removes duplicate entries too. A pointer that is not
    // registered is never dereferenced, so unregistering a freed listener again does nothing.
    const bool was = std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
    std::erase(listeners_, listener);
    auto it = std::find_if(owned_.begin(), owned_.end(), [&](auto& p) { return p.get() == listener; });
    if (it != owned_.end()) {
        owned_.erase(it);  // the broker's own listeners go with their entry
    } else if (was && listener->AutoFree()) {
        delete listener;
    }
}

TqxClientMessageBroker& ClientMessageBroker() {
    // If the constructor throws, the holder stays empty and the next call tries again.
    if (!Broker()) Broker() = std::make_unique<TqxClientMessageBroker>();
    return *Broker();
}

bool ClientMessageBrokerExists() { return Broker() != nullptr; }
void DestroyClientMessageBroker() { Broker().reset(); }

// ---- listeners ----

TqxBaseInfoCacheHooks& BaseInfoCacheHooks() {
    static TqxBaseInfoCacheHooks h;
    return h;
}

void TqxBaseInfoChangeListener::Execute(TqxMessageObject& message) {
    auto* m = dynamic_cast<TqxBaseInfoMessageObject*>(&message);
    if (!m) return;
    auto& hooks = BaseInfoCacheHooks();
    // A partner refreshed by its id needs nothing more; if the hook is unset or returns false, the
    // logical name decides below.
    if (m->BaseInfoType == bitPartner && m->UpdateId > 0 && hooks.RefreshPartner && hooks.RefreshPartner(m->UpdateId))
        return;
    if (m->LogicalName.empty()) return;
    if (text::SameText(m->LogicalName, "Goods")) {
        if (hooks.ClearGoodsCache) hooks.ClearGoodsCache();
        return;
    }
    // The lookup is refreshed by name only when no selector hook took the change.
    if (hooks.RefreshSelector && hooks.RefreshSelector(m->LogicalName, m->DeletedId)) return;
    Framework().GetLookupInterface().RefreshLookupByName(m->LogicalName);
}

void TqxOnlinePosChangeListener::Execute(TqxMessageObject& message) {
    auto* m = dynamic_cast<TqxPosChangedMessageObject*>(&message);
    if (!m) return;
    if (m->PosChangeType == pctLeave) {
        ClientPosList().RemovePos(m->PosId);
        return;
    }
    auto pos = std::make_shared<TqxOnlinePos>();
    pos->PosId = m->PosId;
    pos->UserId = m->UserId;
    pos->UserCode = m->UserCode;
    pos->UserName = m->UserName;
    // The session is the sender named in the message header, not a field of the body.
    pos->SessionId = m->Header().SourceId;
    ClientPosList().AddPos(pos, true);
}

void TqxSysConfigChangeListener::Execute(TqxMessageObject& message) {
    // The client that changed the settings ignores its own notice.
    if (text::SameText(message.Header().SourceId, Framework().GetClientId())) return;
    ClientConfig().LoadDBConfig();
}

// ---- online POS list ----

void TqxClientPosList::InitRegisteredPosList() {
    // Fetches the list as a whole; join and leave messages then change single entries.
    TqxDynamicRequest r;
    FromXML(r.CallFunc("qxRetailService", "GetOnlinePosList", {}).AsVariant().AsStringDef(""));
}

TqxClientPosList& ClientPosList() {
    static TqxClientPosList l;
    return l;
}

}  // namespace qx
