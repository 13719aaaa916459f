// The core service library "qxServerCoreLib": the message service's interface,
// factory and proxy, the event sinks SendMessageSink and BaseInfoChangedSink with
// their writers and sink invokers, and the contract arrays they carry. Loading
// this library registers the array classes, the proxy, the writers and the sink
// invokers (once per process). Proxies belong to one thread.
#pragma once
#include <memory>
#include <string>

#include "qxArray.h"
#include "qxClient.h"
#include "qxEvents.h"
#include "qxServiceDefinition.h"

namespace qx {

inline constexpr const char* kServerCoreLibName = "qxServerCoreLib";
inline constexpr const char* kServerCoreLibUID = "{CF78B8AE-2DC7-4A66-9FB6-3682E7616108}";

// Ids of the target users of a message.
class IntArray : public remoting::ScalarArrayT<IntArray, int64_t, PropKind::Int64> {
public:
    static const remoting::ClassInfo& Class();
};

// ---- qxMessageService ----
inline constexpr const char* IID_IqxMessageService = "{08F06019-00B7-44BF-BBCF-4398B52F3F98}";

class IqxMessageService {
public:
    virtual ~IqxMessageService() = default;
    // Sender: the sending session's id as braced GUID text. ATargetUsers may be null.
    virtual void SendMessage(const std::string& Sender, const IntArray* ATargetUsers,
                             const std::string& AMessageText) = 0;
};

class TqxMessageService_Proxy : public remoting::Proxy, public IqxMessageService {
public:
    explicit TqxMessageService_Proxy(std::shared_ptr<remoting::ClientChannel> channel)
        : Proxy(std::move(channel), kServerCoreLibName, "qxMessageService") {}
    void SendMessage(const std::string& Sender, const IntArray* ATargetUsers, const std::string& AMessageText) override;
};

class CoqxMessageService {
public:
    static std::shared_ptr<IqxMessageService> Create(std::shared_ptr<remoting::ClientChannel> channel);
};

// ---- SendMessageSink ----
inline constexpr const char* IID_ISendMessageSink = "{6C9AC86E-1F13-4218-9B57-914EB0F9037E}";

class ISendMessageSink : public virtual remoting::EventSink {
public:
    virtual void NotifyMessage(const std::string& AMessageXMLString) = 0;
};

// Set SessionList / AllSessions / ExcludeSender / ExcludeSessionList, then raise.
// Returns how many sessions the event was pushed to.
class TSendMessageSink_Writer : public remoting::EventWriter {
public:
    explicit TSendMessageSink_Writer(remoting::EventRepository& repo)
        : EventWriter(repo, kServerCoreLibName, "SendMessageSink") {}
    int NotifyMessage(const remoting::Guid& sender, const std::string& AMessageXMLString);
};

class TSendMessageSink_Invoker {
public:
    static void Invoke_NotifyMessage(const remoting::Message& ev, remoting::EventSink& target);
};

// ---- BaseInfoChangedSink ----
inline constexpr const char* IID_IBaseInfoChangedSink = "{665D3C9B-6F38-48A8-A3E1-08D0BC69E6A2}";

class IBaseInfoChangedSink : public virtual remoting::EventSink {
public:
    virtual void BaseInfoChanged(const std::string& ATableName) = 0;
    virtual void BaseInfoListChanged(const remoting::StringArray* ATableNames) = 0;
};

class TBaseInfoChangedSink_Writer : public remoting::EventWriter {
public:
    explicit TBaseInfoChangedSink_Writer(remoting::EventRepository& repo)
        : EventWriter(repo, kServerCoreLibName, "BaseInfoChangedSink") {}
    int BaseInfoChanged(const remoting::Guid& sender, const std::string& ATableName);
    int BaseInfoListChanged(const remoting::Guid& sender, const remoting::StringArray* ATableNames);
};

class TBaseInfoChangedSink_Invoker {
public:
    static void Invoke_BaseInfoChanged(const remoting::Message& ev, remoting::EventSink& target);
    static void Invoke_BaseInfoListChanged(const remoting::Message& ev, remoting::EventSink& target);
};

// Registers the arrays, the proxy, the writers and the sink invokers again (loading
// the library does it once). A program that receives the sinks' events calls it: the
// reference keeps the library loaded where nothing else in the program uses it.
void RegisterServerCoreLib();

// The core library's service, sinks and arrays as a definition (the service part of
// the "qxServerCoreLib" document; records are added by their own declarations).
remoting::LibraryDef ServerCoreLibDefinition();

}  // namespace qx
