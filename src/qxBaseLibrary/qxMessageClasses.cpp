/*
 * Turns message objects into XML and back, and lets a broker pick the class to create. Each class
 * describes its stored fields in a property table, which derived classes extend from the base
 * table. A document holds the header element first and the message element second; reading goes by
 * that position, and the broker chooses the class from the second element's name. The broker's
 * registry, filled at construction or by later registration, is shared by its lookups under one
 * lock.
 */
#include "qxMessageClasses.h"

#include <cctype>

#include "qxObjectStorage.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {

namespace {

// Braced upper-case form of a GUID text (braces optional on input), or nothing.
std::optional<std::string> NormalGuid(std::string_view s) {
    // 38 characters are the 36 of the GUID plus two braces. A text with only one brace has 37,
    // isn't stripped and fails the length check below.
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36) return std::nullopt;
    std::string r = "{";
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // The hyphens of the 8-4-4-4-12 grouping sit at these indexes; every other position must
        // be a hex digit. The casts to unsigned char matter because a negative char is undefined
        // input for the cctype functions.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return std::nullopt;
        } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        r += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return r + "}";
}

std::string InvalidGuid(std::string_view s) {
    std::string r(1, '\'');
    r.append(s).append("' is not a valid GUID value");
    return r;
}

}  // namespace

const PropTable& TqxMessageHeader::Table() {
    static const PropTable t = PropBuilder<TqxMessageHeader>()
                                   .Field("MessageType", &TqxMessageHeader::MessageType)
                                   .Field("Version", &TqxMessageHeader::Version)
                                   .Field("SourceId", &TqxMessageHeader::SourceId)
                                   .Field("TargetID", &TqxMessageHeader::TargetID)
                                   .Field("SourceIp", &TqxMessageHeader::SourceIp)
                                   .Field("TargetIp", &TqxMessageHeader::TargetIp)
                                   .Build();
    return t;
}

TqxMessageObject::TqxMessageObject(TqxMessageBroker* broker, TqxMessageType type)
    : broker_(broker), type_(type) {
    // type_ is already set by the initialiser list here, which CreateMessageHeader needs to copy
    // it into the header.
    CreateMessageHeader();
}

TqxMessageObject::~TqxMessageObject() = default;

void TqxMessageObject::CreateMessageHeader() {
    header_ = std::make_unique<TqxMessageHeader>();
    header_->Version = "3.0.0";
    header_->MessageType = type_;
}

const PropTable& TqxMessageObject::Table() {
    // Built by hand around PropBuilder because the two object properties need their own getters.
    // The static is initialised once, on first use, even when several threads arrive together.
    static const PropTable t = [] {
        // Broker and Header are published read-only, so they are never stored.
        PropTable r;
        PropInfo broker;
        broker.name = "Broker";
        broker.kind = PropKind::Object;
        broker.writable = false;
        // Always null through the property table; code that needs the broker calls Broker().
        broker.object = [](const TObject&) -> TObject* { return nullptr; };
        r.Add(std::move(broker));
        PropTable text = PropBuilder<TqxMessageObject>().Field("MessageText", &TqxMessageObject::MessageText).Build();
        // Copied between the two additions to keep the order Broker, MessageText, Header.
        for (const PropInfo* p : text.All()) r.Add(*p);
        PropInfo header;
        header.name = "Header";
        header.kind = PropKind::Object;
        header.writable = false;
        header.object = [](const TObject& o) -> TObject* {
            // The cast is unchecked, so this table may only be used with a TqxMessageObject or a
            // class derived from it.
            return static_cast<const TqxMessageObject&>(o).header_.get();
        };
        r.Add(std::move(header));
        return r;
    }();
    return t;
}

std::string TqxMessageObject::ToXML() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("MessageObjects");
    // Written as the ordinal, for example 4 for mtBillNotify. Neither FromXML nor
    // CreatMessageObject reads it back.
    root.append_attribute("MessageType").set_value(static_cast<int>(type_));
    // The header must go first, since both readers take element 1 as the message.
    xml::AppendObject(root, *header_);
    xml::AppendObject(root, *this);
    return xml::Save(doc);
}

void TqxMessageObject::FromXML(std::string_view text) {
    pugi::xml_document doc;
    xml::Load(doc, text);
    auto elements = xml::Elements(doc.document_element());
    // This can change the header's MessageType, but type_ keeps the value given at construction,
    // so MessageType() still tells the object's class.
    if (elements.size() > 0) xml::ReadProperties(elements[0], *header_);
    if (elements.size() > 1) xml::ReadProperties(elements[1], *this);
}

std::string TqxMessageObject::GetSender() const {
    // Checked again on reading because SourceId is a public field that FromXML or a caller can
    // fill without passing through SetSender.
    auto g = NormalGuid(header_->SourceId);
    if (!g) throw EConvertError(InvalidGuid(header_->SourceId));
    return *g;
}

void TqxMessageObject::SetSender(std::string_view guid) {
    auto g = NormalGuid(guid);
    // Thrown before the assignment, so a refused GUID leaves the old SourceId in place.
    if (!g) throw EConvertError(InvalidGuid(guid));
    header_->SourceId = *g;
}

const PropTable& TqxBaseInfoMessageObject::Table() {
    // Asking for the base table by a function call makes sure it is built before this one extends
    // it.
    static const PropTable t = PropBuilder<TqxBaseInfoMessageObject>(&TqxMessageObject::Table())
                                   .Field("BaseInfoType", &TqxBaseInfoMessageObject::BaseInfoType)
                                   .Field("BaseInfoChangeType", &TqxBaseInfoMessageObject::BaseInfoChangeType)
                                   .Field("LogicalName", &TqxBaseInfoMessageObject::LogicalName)
                                   .Field("DeletedId", &TqxBaseInfoMessageObject::DeletedId)
                                   .Field("UpdateId", &TqxBaseInfoMessageObject::UpdateId)
                                   .Build();
    return t;
}

const PropTable& TqxBillMessageObject::Table() {
    static const PropTable t = PropBuilder<TqxBillMessageObject>(&TqxMessageObject::Table())
                                   .Field("BillId", &TqxBillMessageObject::BillId)
                                   .Field("BillCode", &TqxBillMessageObject::BillCode)
                                   .Field("BillTypeId", &TqxBillMessageObject::BillTypeId)
                                   .Field("BillTypeCode", &TqxBillMessageObject::BillTypeCode)
                                   .Field("BillNotifyType", &TqxBillMessageObject::BillNotifyType)
                                   .Build();
    return t;
}

const PropTable& TqxPosChangedMessageObject::Table() {
    static const PropTable t = PropBuilder<TqxPosChangedMessageObject>(&TqxMessageObject::Table())
                                   .Field("PosChangeType", &TqxPosChangedMessageObject::PosChangeType)
                                   .Field("PosId", &TqxPosChangedMessageObject::PosId)
                                   .Field("SessionId", &TqxPosChangedMessageObject::SessionId)
                                   .Field("UserId", &TqxPosChangedMessageObject::UserId)
                                   .Field("UserCode", &TqxPosChangedMessageObject::UserCode)
                                   .Field("UserName", &TqxPosChangedMessageObject::UserName)
                                   .Build();
    return t;
}

TqxMessageBroker::TqxMessageBroker(bool registerStandard) {
    if (registerStandard) RegisterMessageClasses();
}

TqxMessageBroker::~TqxMessageBroker() = default;

// Covers types 1, 3, 4, 5 and 6. mtCustom gets no class, so creating it by type throws unless one
// is registered separately.
void TqxMessageBroker::RegisterMessageClasses() {
    RegisterMessageClass<TqxMessageObject>();
    RegisterMessageClass<TqxBaseInfoMessageObject>();
    RegisterMessageClass<TqxBillMessageObject>();
    RegisterMessageClass<TqxPosChangedMessageObject>();
    RegisterMessageClass<TqxSysConfigChangeMessageObject>();
}

void TqxMessageBroker::RegisterMessageClass(const TqxMessageClass& cls) {
    std::lock_guard g(registryLock_);
    // try_emplace leaves an existing entry alone. Replacing it instead would change a class under
    // callers still holding a pointer from FindMessageClass.
    classes_.try_emplace(static_cast<int>(cls.MessageType), cls);
}

const TqxMessageClass* TqxMessageBroker::FindMessageClass(TqxMessageType type) const {
    std::lock_guard g(registryLock_);
    auto it = classes_.find(static_cast<int>(type));
    // The pointer is used after the lock is released. That holds because map nodes don't move when
    // others are inserted and entries are never removed, so it lasts as long as the broker.
    return it == classes_.end() ? nullptr : &it->second;
}

const TqxMessageClass* TqxMessageBroker::FindMessageClass(std::string_view className) const {
    std::lock_guard g(registryLock_);
    // The map runs in order of type number, so if two types share a class name the lower one is
    // found.
    for (auto& [type, cls] : classes_)
        if (text::SameText(cls.ClassName, className)) return &cls;
    return nullptr;
}

std::unique_ptr<TqxMessageObject> TqxMessageBroker::CreateMessageObject(TqxMessageType type) {
    const TqxMessageClass* cls = FindMessageClass(type);
    if (!cls) {
        std::string name = EnumName(type);
        // Falls back to the number when the ordinal has no name, so the error still shows which
        // type was asked for.
        if (name.empty()) name = std::to_string(static_cast<int>(type));
        throw Exception("找不到消息对象类型：" + name);
    }
    // Runs without the registry lock, so a Create function may call back into the broker. The new
    // object keeps this broker as a plain pointer.
    return cls->Create(this);
}

std::unique_ptr<TqxMessageObject> TqxMessageBroker::CreateMessageObjectByClass(std::string_view className) {
    const TqxMessageClass* cls = FindMessageClass(className);
    return cls ? cls->Create(this) : nullptr;
}

std::unique_ptr<TqxMessageObject> TqxMessageBroker::CreateMessageByText(const std::string& text) {
    // Made directly rather than through the registry, so it works in a broker with no classes
    // registered, and always as mtSimple.
    auto m = std::make_unique<TqxMessageObject>(this);
    m->MessageText = text;
    return m;
}

std::unique_ptr<TqxMessageObject> TqxMessageBroker::CreatMessageObject(std::string_view text) {
    // Each call parses into its own document, so calls may run on several threads.
    pugi::xml_document doc;
    xml::Load(doc, text);
    pugi::xml_node root = doc.document_element();
    if (!text::SameText(root.name(), "MessageObjects")) throw Exception("非法的消息对象！");
    auto elements = xml::Elements(root);
    // Element 1 is needed below, so a document with only a header ends here.
    if (elements.size() < 2) return nullptr;
    auto m = CreateMessageObjectByClass(elements[1].name());
    // Only the message's own fields are filled. The header keeps its construction values, such as
    // Version "3.0.0"; calling FromXML on the result with the same text loads it too.
    if (m) xml::ReadProperties(elements[1], *m);
    return m;
}

}  // namespace qx
