// Small in-memory lists of base information (id, code, name and what derived item
// classes add), their XML form (root named by the list's TqxBaseInfoType, GBK
// bytes declared GB2312) and the manager that keeps one list per type.
// Threads: every operation locks its list or manager itself; Lock/Unlock
// (re-entrant) give a consistent view over several calls. Items and lists are
// shared: one handed out stays valid while another thread refreshes or clears.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qxTypeInfo.h"
#include "qxTypes.h"
#include "qxVariant.h"

namespace pugi {
class xml_node;
}

namespace qx {

class TqxBaseInfoManager;

// One record of a list.
class TqxBaseInfoObject : public TObject {
public:
    int64_t ObjectId = 0;
    std::string ObjectCode;
    std::string ObjectName;

    // Names node by this object's class name and writes its published properties.
    virtual void ToXMLNode(pugi::xml_node node) const;

    static const PropTable& Table();
    std::string ClassName() const override { return "TqxBaseInfoObject"; }
    const PropTable& Properties() const override { return Table(); }
};

using TqxBaseInfoObjectPtr = std::shared_ptr<TqxBaseInfoObject>;

// Items by id (ascending) plus the order of adding.
class TqxBaseInfoObjectList {
public:
    explicit TqxBaseInfoObjectList(TqxBaseInfoManager* manager = nullptr) : manager_(manager) {}
    TqxBaseInfoObjectList(const TqxBaseInfoObjectList&) = delete;
    TqxBaseInfoObjectList& operator=(const TqxBaseInfoObjectList&) = delete;
    virtual ~TqxBaseInfoObjectList() = default;

    // The kind of this list; names the root element of its XML.
    virtual TqxBaseInfoType GetBaseInfoType() const = 0;
    // A fresh item of the class this list reads from XML.
    virtual TqxBaseInfoObjectPtr CreateItem() const { return std::make_shared<TqxBaseInfoObject>(); }
    virtual std::string ClassName() const { return "TqxBaseInfoObjectList"; }

    TqxBaseInfoManager* Manager() const { return manager_; }

    // Adds item under its id (an id already present is replaced in the id map;
    // the order of adding keeps both).
    void AddObject(TqxBaseInfoObjectPtr item);
    virtual void Clear();
    virtual TqxBaseInfoObjectPtr Find(int64_t id) const;
    // First item in ascending id order whose property propName equals value
    // (texts compared exactly, numbers as numbers; Null matches Null); null when
    // none or when the item class has no such property. Values that cannot be
    // compared throw EVariantError.
    virtual TqxBaseInfoObjectPtr FindByFieldName(std::string_view propName, const Variant& value) const;
    // Reload from the source; nothing here.
    virtual void Refresh() {}
    virtual void Refresh(int64_t /*id*/) {}

    // -1 when no item has that code (letter case ignored).
    int64_t ObjectCodeToId(std::string_view code) const;
    // Empty when no item has that id.
    std::string ObjectIdToCode(int64_t id) const;
    std::size_t GetCount() const;
    // The item at index in the order of adding; null outside 0..length-1.
    TqxBaseInfoObjectPtr GetItem(std::ptrdiff_t index) const;

    // GBK bytes of the list document.
    virtual std::string ToXML() const;
    // Rebuilds the list from a document. Throws Exception "非法的基本信息类别！"
    // when the root names another kind; malformed text and refused values throw
    // too. On any failure the list keeps its items.
    virtual void FromXML(std::string_view xml);

    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }

private:
    TqxBaseInfoManager* manager_;
    mutable std::recursive_mutex lock_;
    std::map<int64_t, TqxBaseInfoObjectPtr> byId_;
    std::vector<TqxBaseInfoObjectPtr> sequence_;
};

using TqxBaseInfoObjectListPtr = std::shared_ptr<TqxBaseInfoObjectList>;

// A list class as the manager registers it.
struct TqxBaseInfoListClass {
    std::string ClassName;
    std::string ItemClassName;
    TqxBaseInfoType BaseInfoType = bitNone;
    std::function<TqxBaseInfoObjectListPtr(TqxBaseInfoManager*)> Create;
};

template <class L> TqxBaseInfoListClass BaseInfoListClassOf() {
    L probe(nullptr);
    return {probe.ClassName(), probe.CreateItem()->ClassName(), probe.GetBaseInfoType(),
            [](TqxBaseInfoManager* m) -> TqxBaseInfoObjectListPtr { return std::make_shared<L>(m); }};
}

// One registration: the classes and, once built, the list.
struct TqxBaseInfoMapRecord {
    std::string ItemClass;
    TqxBaseInfoListClass ListClass;
    TqxBaseInfoObjectListPtr List;
};

class TqxBaseInfoManager {
public:
    TqxBaseInfoManager() = default;
    TqxBaseInfoManager(const TqxBaseInfoManager&) = delete;
    TqxBaseInfoManager& operator=(const TqxBaseInfoManager&) = delete;
    virtual ~TqxBaseInfoManager() = default;

    // Registers a list class for its type; nothing changes once that type's list is
    // built, otherwise it replaces an earlier registration.
    void RegisterBaseInfoClass(const TqxBaseInfoListClass& listClass);
    template <class L> void RegisterBaseInfoClass() { RegisterBaseInfoClass(BaseInfoListClassOf<L>()); }

    // Creates the lists; nothing here (a derived manager calls BuildRegisteredLists).
    virtual void BuildBaseInfoList() {}

    // Null when the type is not registered or its list is not built.
    TqxBaseInfoObjectListPtr GetBaseInfoList(TqxBaseInfoType type) const;
    TqxBaseInfoObjectPtr GetBaseInfoObject(TqxBaseInfoType type, int64_t id) const;
    void Clear();

    void Lock() const { lock_.lock(); }
    void Unlock() const { lock_.unlock(); }

protected:
    // For each registration in ascending type order: creates its list with this
    // manager, stores it and calls its Refresh.
    void BuildRegisteredLists();

private:
    mutable std::recursive_mutex lock_;
    std::map<int, TqxBaseInfoMapRecord> registry_;
};

}  // namespace qx
