#include "qxBaseInfoObjects.h"

#include "qxObjectStorage.h"
#include "qxText.h"
#include "qxXml.h"

namespace qx {

namespace {

bool IsText(const Variant& v) { return v.Type() == VarType::String; }

// Compares a property's value with a searched value the way the lists search:
// textual properties (texts, enumeration and Boolean names) as texts when the
// searched value is text, everything else as numbers.
bool PropEquals(const PropInfo& p, const TObject& item, const Variant& value) {
    Variant v = p.get(item);
    if (value.IsNull() || v.IsNull()) return value.IsNull() && v.IsNull();
    switch (p.kind) {
        case PropKind::String:
        case PropKind::Variant: return v.AsString() == value.AsString();
        case PropKind::Enum:
            if (IsText(value)) return p.enumType && p.enumType->NameOf(v.AsInt()) == value.AsString();
            return v.AsInt64() == value.AsInt64();
        case PropKind::Boolean:
            if (IsText(value)) return (v.AsBool() ? "True" : "False") == value.AsString();
            return v.AsBool() == value.AsBool();
        case PropKind::Integer:
        case PropKind::Int64: return v.AsInt64() == value.AsInt64();
        case PropKind::Double:
        case PropKind::Currency:
        case PropKind::DateTime: return v.AsDouble() == value.AsDouble();
        case PropKind::Bytes: return v.AsBytes() == value.AsBytes();
        case PropKind::Object: return false;
    }
    return false;
}

}  // namespace

const PropTable& TqxBaseInfoObject::Table() {
    static const PropTable t = PropBuilder<TqxBaseInfoObject>()
                                   .Field("ObjectId", &TqxBaseInfoObject::ObjectId)
                                   .Field("ObjectCode", &TqxBaseInfoObject::ObjectCode)
                                   .Field("ObjectName", &TqxBaseInfoObject::ObjectName)
                                   .Build();
    return t;
}

void TqxBaseInfoObject::ToXMLNode(pugi::xml_node node) const {
    node.set_name(ClassName().c_str());
    xml::WriteProperties(node, *this);
}

void TqxBaseInfoObjectList::AddObject(TqxBaseInfoObjectPtr item) {
    if (!item) return;
    std::lock_guard g(lock_);
    byId_[item->ObjectId] = item;
    sequence_.push_back(std::move(item));
}

void TqxBaseInfoObjectList::Clear() {
    std::lock_guard g(lock_);
    byId_.clear();
    sequence_.clear();
}

TqxBaseInfoObjectPtr TqxBaseInfoObjectList::Find(int64_t id) const {
    std::lock_guard g(lock_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

TqxBaseInfoObjectPtr TqxBaseInfoObjectList::FindByFieldName(std::string_view propName, const Variant& value) const {
    auto probe = CreateItem();
    const PropInfo* p = probe ? probe->Properties().Find(propName) : nullptr;
    if (!p || !p->get || p->kind == PropKind::Object) return nullptr;
    std::lock_guard g(lock_);
    for (auto& [id, item] : byId_) {
        const PropInfo* ip = item->Properties().Find(propName);
        if (ip && ip->get && PropEquals(*ip, *item, value)) return item;
    }
    return nullptr;
}

int64_t TqxBaseInfoObjectList::ObjectCodeToId(std::string_view code) const {
    std::lock_guard g(lock_);
    for (auto& [id, item] : byId_)
        if (text::SameText(item->ObjectCode, code)) return id;
    return -1;
}

std::string TqxBaseInfoObjectList::ObjectIdToCode(int64_t id) const {
    auto item = Find(id);
    return item ? item->ObjectCode : std::string();
}

std::size_t TqxBaseInfoObjectList::GetCount() const {
    std::lock_guard g(lock_);
    return byId_.size();
}

TqxBaseInfoObjectPtr TqxBaseInfoObjectList::GetItem(std::ptrdiff_t index) const {
    std::lock_guard g(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= sequence_.size()) return nullptr;
    return sequence_[static_cast<std::size_t>(index)];
}

std::string TqxBaseInfoObjectList::ToXML() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(EnumName(GetBaseInfoType()).c_str());
    {
        std::lock_guard g(lock_);
        for (auto& item : sequence_) item->ToXMLNode(root.append_child("Item"));
    }
    return xml::Save(doc);
}

void TqxBaseInfoObjectList::FromXML(std::string_view text) {
    pugi::xml_document doc;
    xml::Load(doc, text);
    pugi::xml_node root = doc.document_element();
    if (!text::SameText(root.name(), EnumName(GetBaseInfoType()))) throw Exception("非法的基本信息类别！");
    std::map<int64_t, TqxBaseInfoObjectPtr> byId;
    std::vector<TqxBaseInfoObjectPtr> sequence;
    for (const pugi::xml_node& e : xml::Elements(root)) {
        auto item = CreateItem();
        xml::ReadProperties(e, *item);
        byId[item->ObjectId] = item;
        sequence.push_back(std::move(item));
    }
    std::lock_guard g(lock_);
    byId_.swap(byId);
    sequence_.swap(sequence);
}

void TqxBaseInfoManager::RegisterBaseInfoClass(const TqxBaseInfoListClass& listClass) {
    std::lock_guard g(lock_);
    auto& slot = registry_[static_cast<int>(listClass.BaseInfoType)];
    if (slot.List) return;
    slot.ItemClass = listClass.ItemClassName;
    slot.ListClass = listClass;
}

TqxBaseInfoObjectListPtr TqxBaseInfoManager::GetBaseInfoList(TqxBaseInfoType type) const {
    std::lock_guard g(lock_);
    auto it = registry_.find(static_cast<int>(type));
    return it == registry_.end() ? nullptr : it->second.List;
}

TqxBaseInfoObjectPtr TqxBaseInfoManager::GetBaseInfoObject(TqxBaseInfoType type, int64_t id) const {
    auto list = GetBaseInfoList(type);
    return list ? list->Find(id) : nullptr;
}

void TqxBaseInfoManager::Clear() {
    std::lock_guard g(lock_);
    registry_.clear();
}

void TqxBaseInfoManager::BuildRegisteredLists() {
    std::lock_guard g(lock_);
    for (auto& [type, record] : registry_) {
        if (record.List || !record.ListClass.Create) continue;
        record.List = record.ListClass.Create(this);
        record.List->Refresh();
    }
}

}  // namespace qx
