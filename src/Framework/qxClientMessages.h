// Pushed messages on the client: the broker rebuilds each message the server
// pushes ("SendMessageSink", event NotifyMessage) and hands it to the listeners
// registered for its type, in registration order. The framework's listeners keep
// the lookup caches, the online POS list and the account-set settings in step. A
// malformed message or one of an unknown type is logged and dropped. The online
// POS list of the account set is kept here too. UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxFrameworkIntf.h"
#include "qxMessageClasses.h"
#include "qxOnlinePos.h"

namespace qx {

class TqxClientMessageBroker : public TqxMessageBroker, public IqxClientEventSink {
public:
    // "应用程序框架还未初始化，不能使用消息功能！" without the framework's channel.
    TqxClientMessageBroker();
    ~TqxClientMessageBroker() override;

    // Starts / stops receiving: registers the system module's sink object for
    // "SendMessageSink" with the channel's event receiver, or drops it.
    void Start() override;
    void Stop() override;
    bool Started() const { return started_; }
    // Rebuilds, dispatches and frees one message; a malformed text is logged and dropped.
    void NotifyMessage(const std::string& AMessageXML) override;

    // A listener given by pointer stays the caller's unless its AutoFree answers
    // true; one given by unique_ptr is the broker's.
    void RegisterListener(IqxClientEventListener* listener);
    void RegisterListener(std::unique_ptr<IqxClientEventListener> listener);
    // Removes every entry of the listener; frees it once when it is auto-free (or the broker's).
    void UnregisterListener(IqxClientEventListener* listener);
    int ListenerCount() const { return static_cast<int>(listeners_.size()); }

    // Throws for malformed text and unknown types.
    std::unique_ptr<TqxMessageObject> CreateMessageObjectFromXML(const std::string& xml);
    void DispatchMessages(TqxMessageObject& message);

private:
    void RegisterCommonListeners();
    std::vector<IqxClientEventListener*> listeners_;
    std::vector<std::unique_ptr<IqxClientEventListener>> owned_;
    bool started_ = false;
};

TqxClientMessageBroker& ClientMessageBroker();
bool ClientMessageBrokerExists();
void DestroyClientMessageBroker();

class TqxClientEventListener : public IqxClientEventListener {
public:
    void Execute(TqxMessageObject&) override {}
    TqxMessageTypeSet GetMessageTypes() override { return TqxMessageTypeSet{mtSimple}; }
    bool AutoFree() override { return false; }
};

// Hooks of the selector caches (set by the selector registry when it exists).
struct TqxBaseInfoCacheHooks {
    // Refresh one partner of the partner cache; false when there is none.
    std::function<bool(int64_t partnerId)> RefreshPartner;
    // Forget the goods selector's remembered goods.
    std::function<void()> ClearGoodsCache;
    // A selector set-up for the table: reload (deletedId < 0) or drop the row; false when none.
    std::function<bool(const std::string& table, int64_t deletedId)> RefreshSelector;
};
TqxBaseInfoCacheHooks& BaseInfoCacheHooks();

class TqxBaseInfoChangeListener : public TqxClientEventListener {
public:
    void Execute(TqxMessageObject& message) override;
    TqxMessageTypeSet GetMessageTypes() override { return TqxMessageTypeSet{mtBaseInfoChanged}; }
    bool AutoFree() override { return true; }
};

class TqxOnlinePosChangeListener : public TqxClientEventListener {
public:
    void Execute(TqxMessageObject& message) override;
    TqxMessageTypeSet GetMessageTypes() override { return TqxMessageTypeSet{mtPosChanged}; }
};

class TqxSysConfigChangeListener : public TqxClientEventListener {
public:
    void Execute(TqxMessageObject& message) override;
    TqxMessageTypeSet GetMessageTypes() override { return TqxMessageTypeSet{mtSysConfigChanged}; }
};

class TqxClientPosList : public TqxPosList {
public:
    // Reloads the list from "GetOnlinePosList" of the retail service.
    void InitRegisteredPosList();
};

TqxClientPosList& ClientPosList();

}  // namespace qx
