// Contract records and their streaming. A record derives from ComplexType (via
// RecordT) and declares its fields once in a PropTable; copying (Assign) and
// streaming in the strict order (ancestor part first, a class switch before each
// part) or the free order (all fields alphabetically, case ignored) are done from
// that table. ClassInfo describes a record or array class; RegisterClass makes it
// findable by name. A record belongs to one thread at a time.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxMessage.h"
#include "qxTypeInfo.h"

namespace qx::remoting {

class ComplexType;
class Serializer;

// One record or array class: name, ancestor, definition UID, properties, factory.
struct ClassInfo {
    std::string name;
    const ClassInfo* parent = nullptr;  // ancestor record, or null
    std::string uid;
    std::string documentation;
    PropTable props;
    std::function<std::unique_ptr<ComplexType>()> create;
    bool isArray = false;
    std::string elementType;  // arrays: element type name ("Int64", "GoodsInfo")
    const ClassInfo* elementClass = nullptr;  // record arrays
    // Definition type names that differ from the one DataTypeOf derives ("Utf8String").
    std::vector<std::pair<std::string, std::string>> dataTypes;

    // Own properties (without the ancestor's), in declaration order.
    std::vector<const PropInfo*> OwnProps() const;
    bool InheritsFrom(const ClassInfo& other) const;
};

// Class registry by name (letter case kept). Registering twice replaces; both thread-safe.
void RegisterClass(const ClassInfo& ci);
void UnregisterClass(const ClassInfo& ci);
const ClassInfo* FindClass(std::string_view name);

// Definition type name of a property ("Integer", "Int64", "Binary", "GoodsArray", ...).
std::string DataTypeOf(const PropInfo& p);

// Raised for "no record" sources and objects that are not records.
class EAssignError : public Exception {
public:
    using Exception::Exception;
};

// The serializer requests a record makes. index is -1 for a record field and the
// element position for an array element.
class Serializer {
public:
    virtual ~Serializer() = default;
    virtual bool IsStrictOrder() const = 0;
    virtual void ChangeClass(const ClassInfo& ci) = 0;
    virtual void Write(std::string_view name, PropKind kind, const Variant& v, int index) = 0;
    virtual void Read(std::string_view name, PropKind kind, Variant& v, int index) = 0;
    // Object fields: binary and arrays. Read returns a replacement object, or null to keep cur.
    virtual void WriteObject(std::string_view name, const TObject* obj, int index) = 0;
    virtual std::unique_ptr<TObject> ReadObject(std::string_view name, TObject* cur, int index) = 0;
    // Array elements that are records; Read returns null for "no record".
    virtual void WriteStruct(std::string_view name, const ComplexType* rec, int index) = 0;
    virtual std::unique_ptr<ComplexType> ReadStruct(std::string_view name, const ClassInfo& ci, int index) = 0;
    virtual std::string ElementName(const ClassInfo* itemType, int index) { (void)itemType; (void)index; return "item"; }
};

// Root of records and arrays.
class ComplexType : public TObject {
public:
    virtual const ClassInfo& ClassType() const = 0;
    std::string ClassName() const override { return ClassType().name; }
    const PropTable& Properties() const override { return ClassType().props; }

    // Copies the fields this class shares with source's class; from a record of an
    // unrelated class copies nothing; null or a non-record throws EAssignError.
    virtual void Assign(const TObject* source);
    virtual void ReadComplex(Serializer& s);
    virtual void WriteComplex(Serializer& s) const;
    std::unique_ptr<ComplexType> Clone() const;
};

// CRTP helper: `class Entity : public RecordT<Entity> {...; static const ClassInfo& Class(); }`
template <class Self, class Base = ComplexType> class RecordT : public Base {
public:
    const ClassInfo& ClassType() const override { return Self::Class(); }
};

// Builds a record's ClassInfo; fields is called with a PropBuilder<C> to declare fields.
template <class C> ClassInfo MakeRecordClass(std::string name, std::string uid, const ClassInfo* parent,
                                             const std::function<void(PropBuilder<C>&)>& fields,
                                             std::string documentation = {}) {
    PropBuilder<C> b(parent ? &parent->props : nullptr);
    fields(b);
    ClassInfo ci;
    ci.name = std::move(name);
    ci.parent = parent;
    ci.uid = std::move(uid);
    ci.documentation = std::move(documentation);
    ci.props = b.Build();
    ci.create = [] { return std::unique_ptr<ComplexType>(std::make_unique<C>()); };
    return ci;
}

// The binary of the definition: an owned byte buffer (a memory stream).
class Binary : public TObject {
public:
    Binary() = default;
    explicit Binary(Bytes b) : data(std::move(b)) {}
    std::string ClassName() const override { return "Binary"; }
    const PropTable& Properties() const override;
    Bytes data;
};

// Serializers over the value tree of a message: the binary message streams records
// in the strict order; the free order is there for other carriers and for tests.
class TreeWriter : public Serializer {
public:
    TreeWriter(Value& target, bool strict) : target_(target), strict_(strict) {}
    bool IsStrictOrder() const override { return strict_; }
    void ChangeClass(const ClassInfo& ci) override;
    void Write(std::string_view name, PropKind kind, const Variant& v, int index) override;
    void Read(std::string_view, PropKind, Variant&, int) override;
    void WriteObject(std::string_view name, const TObject* obj, int index) override;
    std::unique_ptr<TObject> ReadObject(std::string_view, TObject*, int) override;
    void WriteStruct(std::string_view name, const ComplexType* rec, int index) override;
    std::unique_ptr<ComplexType> ReadStruct(std::string_view, const ClassInfo&, int) override;

private:
    void Put(std::string_view name, Value v);
    Value& target_;
    bool strict_;
};

class TreeReader : public Serializer {
public:
    TreeReader(const Value& source, bool strict) : src_(source), strict_(strict) {}
    bool IsStrictOrder() const override { return strict_; }
    void ChangeClass(const ClassInfo&) override {}
    void Write(std::string_view, PropKind, const Variant&, int) override;
    void Read(std::string_view name, PropKind kind, Variant& v, int index) override;
    void WriteObject(std::string_view, const TObject*, int) override;
    std::unique_ptr<TObject> ReadObject(std::string_view name, TObject* cur, int index) override;
    void WriteStruct(std::string_view, const ComplexType*, int) override;
    std::unique_ptr<ComplexType> ReadStruct(std::string_view name, const ClassInfo& ci, int index) override;

private:
    const Value* Next(std::string_view name, int index);  // null: absent (free order)
    const Value& src_;
    bool strict_;
    size_t cursor_ = 0;
};

// Value of a record/array/binary as it travels, and back. Records use the strict order.
Value ToValue(const ComplexType* obj);
Value ToValue(const Binary* b);
std::unique_ptr<ComplexType> FromValue(const Value& v, const ClassInfo& ci);
// Converts a wire scalar to what a property of this kind holds; EProtocolError on a wrong tag.
Variant ScalarFor(PropKind kind, const Value& v, std::string_view name);

}  // namespace qx::remoting
