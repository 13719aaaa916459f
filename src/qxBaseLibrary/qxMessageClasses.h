// Pushed notifications as message objects with a fixed XML form, and the broker
// that knows which class serves which message type. ToXML gives the document's
// GBK bytes (declared GB2312); FromXML reads such bytes (or UTF-8 when declared so).
// A message object is used by one thread at a time and belongs to whoever created
// it through the broker. The broker's lookups and creations are safe across threads.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "qxException.h"
#include "qxMessageTypes.h"
#include "qxTypeInfo.h"
#include "qxTypes.h"

namespace pugi {
class xml_node;
}

namespace qx {

class TqxMessageBroker;

// Routing data of a message.
class TqxMessageHeader : public TObject {
public:
    TqxMessageType MessageType = mtCustom;
    std::string Version;
    std::string SourceId;  // sender GUID, braced upper-case form
    std::string TargetID;
    std::string SourceIp;
    std::string TargetIp;

    static const PropTable& Table();
    std::string ClassName() const override { return "TqxMessageHeader"; }
    const PropTable& Properties() const override { return Table(); }
};

// The plain text message and the base of every kind. Owns its header; the broker
// is not owned and may be null.
class TqxMessageObject : public TObject {
public:
    explicit TqxMessageObject(TqxMessageBroker* broker = nullptr) : TqxMessageObject(broker, mtSimple) {}
    TqxMessageObject(const TqxMessageObject&) = delete;
    TqxMessageObject& operator=(const TqxMessageObject&) = delete;
    ~TqxMessageObject() override;

    static TqxMessageType GetMessageType() { return mtSimple; }
    // The message type of this object's class.
    TqxMessageType MessageType() const { return type_; }

    std::string MessageText;

    TqxMessageBroker* Broker() const { return broker_; }
    TqxMessageHeader& Header() { return *header_; }
    const TqxMessageHeader& Header() const { return *header_; }

    // The document's GBK bytes: root "MessageObjects" with attribute MessageType,
    // the header element, then the message element.
    std::string ToXML() const;
    // Loads the header from root element 0 and this object from root element 1;
    // a missing element leaves its part unchanged. Throws xml::EXmlError on
    // malformed text and EConvertError on a refused value.
    void FromXML(std::string_view xml);

    // The sender GUID (braced upper-case text); throws EConvertError when SourceId is no GUID.
    std::string GetSender() const;
    // Sets SourceId to the braced upper-case form of guid; throws EConvertError when it is no GUID.
    void SetSender(std::string_view guid);

    static const PropTable& Table();
    std::string ClassName() const override { return "TqxMessageObject"; }
    const PropTable& Properties() const override { return Table(); }

protected:
    TqxMessageObject(TqxMessageBroker* broker, TqxMessageType type);
    virtual void CreateMessageHeader();

private:
    TqxMessageBroker* broker_;
    TqxMessageType type_;
    std::unique_ptr<TqxMessageHeader> header_;
};

// A base-information record was created, changed or deleted.
class TqxBaseInfoMessageObject : public TqxMessageObject {
public:
    explicit TqxBaseInfoMessageObject(TqxMessageBroker* broker = nullptr) : TqxMessageObject(broker, GetMessageType()) {}
    static TqxMessageType GetMessageType() { return mtBaseInfoChanged; }
    TqxBaseInfoType BaseInfoType = bitCompany;
    TqxBaseInfoChangeType BaseInfoChangeType = bictNew;
    std::string LogicalName;
    int64_t DeletedId = 0;
    int64_t UpdateId = 0;
    static const PropTable& Table();
    std::string ClassName() const override { return "TqxBaseInfoMessageObject"; }
    const PropTable& Properties() const override { return Table(); }
};

// A bill was created, saved or posted.
class TqxBillMessageObject : public TqxMessageObject {
public:
    explicit TqxBillMessageObject(TqxMessageBroker* broker = nullptr) : TqxMessageObject(broker, GetMessageType()) {}
    static TqxMessageType GetMessageType() { return mtBillNotify; }
    int64_t BillId = 0;
    std::string BillCode;
    int64_t BillTypeId = 0;
    std::string BillTypeCode;
    TqxBillNotifyType BillNotifyType = bntNewBill;
    static const PropTable& Table();
    std::string ClassName() const override { return "TqxBillMessageObject"; }
    const PropTable& Properties() const override { return Table(); }
};

// A retail terminal logged in or out.
class TqxPosChangedMessageObject : public TqxMessageObject {
public:
    explicit TqxPosChangedMessageObject(TqxMessageBroker* broker = nullptr) : TqxMessageObject(broker, GetMessageType()) {}
    static TqxMessageType GetMessageType() { return mtPosChanged; }
    TqxPosChangeType PosChangeType = pctEnter;
    int64_t PosId = 0;
    std::string SessionId;
    int64_t UserId = 0;
    std::string UserCode;
    std::string UserName;
    static const PropTable& Table();
    std::string ClassName() const override { return "TqxPosChangedMessageObject"; }
    const PropTable& Properties() const override { return Table(); }
};

// The account-set settings changed.
class TqxSysConfigChangeMessageObject : public TqxMessageObject {
public:
    explicit TqxSysConfigChangeMessageObject(TqxMessageBroker* broker = nullptr) : TqxMessageObject(broker, GetMessageType()) {}
    static TqxMessageType GetMessageType() { return mtSysConfigChanged; }
    std::string ClassName() const override { return "TqxSysConfigChangeMessageObject"; }
};

// A registered message class: its name, its type and how to create one.
struct TqxMessageClass {
    std::string ClassName;
    TqxMessageType MessageType = mtCustom;
    std::function<std::unique_ptr<TqxMessageObject>(TqxMessageBroker*)> Create;
};

template <class T> TqxMessageClass MessageClassOf() {
    return {T().ClassName(), T::GetMessageType(),
            [](TqxMessageBroker* b) -> std::unique_ptr<TqxMessageObject> { return std::make_unique<T>(b); }};
}

// Creates message objects by type, class name or XML. Objects it creates belong
// to the caller and are not tracked. Lock/Unlock serialise derived brokers'
// sending; the base operations never take that lock.
class TqxMessageBroker {
public:
    // Registers the five standard classes unless told not to (a derived broker that
    // wants other classes for the standard types registers its own first).
    explicit TqxMessageBroker(bool registerStandard = true);
    TqxMessageBroker(const TqxMessageBroker&) = delete;
    TqxMessageBroker& operator=(const TqxMessageBroker&) = delete;
    virtual ~TqxMessageBroker();

    // The first class registered for a type wins.
    void RegisterMessageClass(const TqxMessageClass& cls);
    template <class T> void RegisterMessageClass() { RegisterMessageClass(MessageClassOf<T>()); }

    // Null when none is registered. The class-name form ignores letter case.
    const TqxMessageClass* FindMessageClass(TqxMessageType type) const;
    const TqxMessageClass* FindMessageClass(std::string_view className) const;

    // Throws Exception "找不到消息对象类型：<type name>" when no class serves type.
    std::unique_ptr<TqxMessageObject> CreateMessageObject(TqxMessageType type);
    // Null when no registered class has that name.
    std::unique_ptr<TqxMessageObject> CreateMessageObjectByClass(std::string_view className);
    // A plain text message.
    std::unique_ptr<TqxMessageObject> CreateMessageByText(const std::string& text);
    // A message object read from a document: throws Exception "非法的消息对象！" when the
    // root is not "MessageObjects"; null when the message element is missing or names
    // no registered class. The header is not loaded.
    std::unique_ptr<TqxMessageObject> CreatMessageObject(std::string_view xml);

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

protected:
    // Registers TqxMessageObject, TqxBaseInfoMessageObject, TqxBillMessageObject,
    // TqxPosChangedMessageObject and TqxSysConfigChangeMessageObject in this order.
    void RegisterMessageClasses();

private:
    mutable std::mutex registryLock_;
    std::map<int, TqxMessageClass> classes_;
    std::recursive_mutex lock_;
};

}  // namespace qx
