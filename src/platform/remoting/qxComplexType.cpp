/*
 * Turns objects described by property tables into Value trees and back, and keeps a process-wide
 * registry of classes by name. ToValue wraps a tree node in a TreeWriter and lets the object write
 * itself through WriteComplex; FromValue creates an object and lets ReadComplex pull its fields
 * from a TreeReader. Both directions walk the class chain in the same order, so a change to one
 * walk needs the same change in the other. A descendant class must be registered before FromValue
 * can build it in place of the declared class. The registry is the shared mutable state here, and
 * a mutex guards it.
 */
#include "qxComplexType.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "qxArray.h"
#include "qxText.h"

namespace qx::remoting {

// Relies on the property table listing inherited entries first: with 5 entries here and 3 in the
// parent, the last 2 are this class's own.
std::vector<const PropInfo*> ClassInfo::OwnProps() const {
    auto all = props.All();
    size_t skip = parent ? parent->props.All().size() : 0;
    return std::vector<const PropInfo*>(all.begin() + static_cast<long>(skip), all.end());
}

// A class counts as inheriting from itself. Classes are compared by address, so each class needs
// exactly one ClassInfo object.
bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->parent)
        if (c == &other) return true;
    return false;
}

namespace {
// A static inside a function is built on first use, so classes can register during static
// initialisation, whatever the order of the source files.
std::mutex& RegMutex() { static std::mutex m; return m; }
// Holds bare pointers: a ClassInfo must outlive its entry. The transparent comparison lets
// FindClass search with a string_view without building a string.
std::map<std::string, const ClassInfo*, std::less<>>& Registry() {
    static std::map<std::string, const ClassInfo*, std::less<>> r;
    return r;
}
}  // namespace

// A second registration under the same name replaces the first.
void RegisterClass(const ClassInfo& ci) {
    std::lock_guard lock(RegMutex());
    Registry()[ci.name] = &ci;
}

// Removes the entry only while it still points to this very ClassInfo, so a class that was
// replaced under its name cannot take its successor out with it.
void UnregisterClass(const ClassInfo& ci) {
    std::lock_guard lock(RegMutex());
    auto it = Registry().find(ci.name);
    if (it != Registry().end() && it->second == &ci) Registry().erase(it);
}

// The name must match exactly. The lock covers the lookup alone; the returned pointer is used
// after it is released.
const ClassInfo* FindClass(std::string_view name) {
    std::lock_guard lock(RegMutex());
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

std::string DataTypeOf(const PropInfo& p) {
    switch (p.kind) {
        case PropKind::Integer: case PropKind::Enum: return "Integer";
        case PropKind::Int64: return "Int64";
        case PropKind::Double: return "Double";
        case PropKind::Currency: return "Currency";
        case PropKind::DateTime: return "DateTime";
        case PropKind::Boolean: return "Boolean";
        case PropKind::String: return "String";
        case PropKind::Bytes: return "Binary";
        case PropKind::Variant: return "Variant";
        case PropKind::Object:
            // The table holds no class name for an object field, so an instance is made just to
            // ask for it.
            if (p.newObject) return p.newObject()->ClassName();
            return "Binary";
    }
    return "Variant";
}

// The table is empty because the content lies in data, which the serializers and CopyProp handle
// separately.
const PropTable& Binary::Properties() const {
    static const PropTable t;
    return t;
}

// ---- records ----

namespace {

// Gives the field order for serializers that do not demand strict order: writable fields sorted by
// name, one per name. The table is walked from its end so that descendants come before their
// ancestors.
std::vector<const PropInfo*> FreeOrder(const ClassInfo& ci) {
    auto all = ci.props.All();
    std::vector<const PropInfo*> r;
    // The descendant's field wins over an inherited one of the same name.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        bool dup = std::any_of(r.begin(), r.end(), [&](const PropInfo* p) { return text::SameText(p->name, (*it)->name); });
        if (!dup && (*it)->writable) r.push_back(*it);
    }
    std::stable_sort(r.begin(), r.end(), [](const PropInfo* a, const PropInfo* b) { return text::CompareText(a->name, b->name) < 0; });
    return r;
}

// Root class first: for C derived from B derived from A the result is A, B, C. Strict order, and
// so the layout of a written struct, depends on this.
std::vector<const ClassInfo*> Chain(const ClassInfo& ci) {
    std::vector<const ClassInfo*> c;
    for (const ClassInfo* p = &ci; p; p = p->parent) c.insert(c.begin(), p);
    return c;
}

// Gives the field's object, creating and storing one when the field is nil and has both a factory
// and a setter. May still return null, which callers must expect.
TObject* ObjectField(const PropInfo& p, TObject& obj) {
    TObject* cur = p.object ? p.object(obj) : nullptr;
    if (!cur && p.newObject && p.setObject) {
        p.setObject(obj, p.newObject());
        // The setter took the new object over, so it is fetched again through the getter.
        cur = p.object(obj);
    }
    return cur;
}

// The index -1 marks a named field as opposed to an array element.
void WriteProp(Serializer& s, const PropInfo& p, const TObject& obj) {
    if (p.kind == PropKind::Object) s.WriteObject(p.name, p.object ? p.object(obj) : nullptr, -1);
    else s.Write(p.name, p.kind, p.get(obj), -1);
}

void ReadProp(Serializer& s, const PropInfo& p, TObject& obj) {
    if (p.kind == PropKind::Object) {
        TObject* cur = ObjectField(p, obj);
        auto repl = s.ReadObject(p.name, cur, -1);
        // A null result means that the current object was filled in place or that there was
        // nothing to read; either way the field keeps what it has. Only a different object is
        // handed to the setter.
        if (repl && repl.get() != cur) p.setObject(obj, std::move(repl));
    } else {
        // Starts from the present value, so that a field the serializer does not find is set back
        // to what it was.
        Variant v = p.get(obj);
        s.Read(p.name, p.kind, v, -1);
        p.set(obj, v);
    }
}

// Copies object fields by content into the destination's own object, so source and destination
// never come to share one.
void CopyProp(const PropInfo& p, TObject& dst, const TObject& src) {
    if (!p.writable) return;
    if (p.kind != PropKind::Object) {
        p.set(dst, p.get(src));
        return;
    }
    // The getter takes a non-const object; the source is only read here.
    const TObject* from = p.object(const_cast<TObject&>(src));
    TObject* to = ObjectField(p, dst);
    if (auto* fb = dynamic_cast<const Binary*>(from)) {
        if (auto* tb = dynamic_cast<Binary*>(to)) tb->data = fb->data;
    } else if (auto* fc = dynamic_cast<const ComplexType*>(from)) {
        if (auto* tc = dynamic_cast<ComplexType*>(to)) tc->Assign(fc);
    } else if (!from && to) {
        // A nil source leaves the destination's binary object in place but empties it.
        if (auto* tb = dynamic_cast<Binary*>(to)) tb->data.clear();
    }
}

}  // namespace

// Copies only the class levels both objects share. With B and C both derived from A, assigning a B
// to a C copies A's own fields and leaves those C adds untouched.
void ComplexType::Assign(const TObject* source) {
    if (!source) throw EAssignError("Cannot assign a nil object to a " + ClassName());
    auto* src = dynamic_cast<const ComplexType*>(source);
    if (!src) throw EAssignError("Cannot assign a " + source->ClassName() + " to a " + ClassName());
    for (const ClassInfo* level : Chain(ClassType())) {
        if (level->isArray || !src->ClassType().InheritsFrom(*level)) continue;
        for (const PropInfo* p : level->OwnProps()) CopyProp(*p, *this, *src);
    }
}

// Strict order writes level by level from the root, each announced by ChangeClass, with fields in
// table order; reordering or inserting fields therefore changes the written form. Otherwise fields
// go out sorted by name.
void ComplexType::WriteComplex(Serializer& s) const {
    if (s.IsStrictOrder()) {
        for (const ClassInfo* level : Chain(ClassType())) {
            s.ChangeClass(*level);
            for (const PropInfo* p : level->OwnProps())
                if (p->writable) WriteProp(s, *p, *this);
        }
    } else {
        for (const PropInfo* p : FreeOrder(ClassType())) WriteProp(s, *p, *this);
    }
}

// Must visit fields exactly as WriteComplex does. Class switches are not asked for here;
// TreeReader steps over them by itself.
void ComplexType::ReadComplex(Serializer& s) {
    if (s.IsStrictOrder()) {
        for (const ClassInfo* level : Chain(ClassType()))
            for (const PropInfo* p : level->OwnProps())
                if (p->writable) ReadProp(s, *p, *this);
    } else {
        for (const PropInfo* p : FreeOrder(ClassType())) ReadProp(s, *p, *this);
    }
}

// Creates the object from the run-time class, so a clone made through a base pointer keeps the
// descendant's type and fields.
std::unique_ptr<ComplexType> ComplexType::Clone() const {
    auto r = ClassType().create();
    r->Assign(this);
    return r;
}

// ---- arrays ----

int ArrayBase::GetIndex(std::string_view, const Variant&, int) const { return -1; }

// Valid indexes run from 0 to Count() - 1, so an empty array refuses every index.
void ArrayBase::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) throw EArrayIndex("Array index out of bounds (" + std::to_string(index) + ").");
}

void ArrayBase::CheckDelete(int index) const {
    if (index < 0 || index >= Count()) throw EArrayIndex("Invalid index " + std::to_string(index));
}

// Built once on first call and shared afterwards, which keeps the single address that InheritsFrom
// compares.
const ClassInfo& VariantArray::Class() {
    static const ClassInfo ci = MakeArrayClass<VariantArray>("VariantArray", "{5C1B3E7A-1E53-4F54-9A6E-6B0C2A6E5C12}", "Variant");
    return ci;
}

const ClassInfo& StringArray::Class() {
    static const ClassInfo ci = MakeArrayClass<StringArray>("StringArray", "{5C1B3E7A-1E53-4F54-9A6E-6B0C2A6E5C11}", "String");
    return ci;
}

// ---- tree serializers ----

static Value ScalarValue(PropKind kind, const Variant& v) {
    // The declared kind decides the tag and the Variant is converted to fit it. Only the Variant
    // kind takes its tag from the value it holds.
    Value r;
    switch (kind) {
        case PropKind::Integer: case PropKind::Enum: r.tag = Tag::Integer; r.scalar = Variant(v.AsInt()); break;
        case PropKind::Int64: r.tag = Tag::Int64; r.scalar = Variant(v.AsInt64()); break;
        case PropKind::Double: r.tag = Tag::Double; r.scalar = Variant(v.AsDouble()); break;
        case PropKind::Currency: r.tag = Tag::Currency; r.scalar = Variant(v.AsCurrency()); break;
        case PropKind::DateTime: r.tag = Tag::DateTime; r.scalar = Variant(v.AsDateTime()); break;
        case PropKind::Boolean: r.tag = Tag::Boolean; r.scalar = Variant(v.AsBool()); break;
        case PropKind::String: r.tag = Tag::String; r.scalar = Variant(v.AsString()); break;
        case PropKind::Bytes: r.tag = Tag::Binary; r.scalar = Variant(v.AsBytes()); break;
        case PropKind::Variant: case PropKind::Object: r = Value::FromVariant(v); break;
    }
    return r;
}

// Checks a received value against the declared kind and converts it where the kinds are
// compatible. Integer 7 is accepted for an Int64 or Double field, but an Int64 is refused for an
// Integer field even when the number would fit.
Variant ScalarFor(PropKind kind, const Value& v, std::string_view name) {
    auto bad = [&]() -> EProtocolError {
        return EProtocolError("Field " + std::string(name) + ": wrong type " + TagName(v.tag));
    };
    // An empty value is accepted for every kind and gives an empty Variant.
    if (v.tag == Tag::Empty) return Variant();
    switch (kind) {
        case PropKind::Integer: case PropKind::Enum:
            if (v.tag == Tag::Integer) return v.scalar;
            break;
        case PropKind::Int64:
            if (v.tag == Tag::Int64 || v.tag == Tag::Integer) return Variant(v.scalar.AsInt64());
            break;
        case PropKind::Double:
            if (v.tag == Tag::Double || v.tag == Tag::Integer || v.tag == Tag::Int64 || v.tag == Tag::Currency)
                return Variant(v.scalar.AsDouble());
            break;
        case PropKind::Currency:
            if (v.tag == Tag::Currency || v.tag == Tag::Double || v.tag == Tag::Integer || v.tag == Tag::Int64)
                return Variant(v.scalar.AsCurrency());
            break;
        case PropKind::DateTime:
            if (v.tag == Tag::DateTime || v.tag == Tag::Double) return Variant(TDateTime(v.scalar.AsDouble()));
            break;
        case PropKind::Boolean:
            if (v.tag == Tag::Boolean) return v.scalar;
            break;
        case PropKind::String:
            if (v.tag == Tag::String || v.tag == Tag::Guid) return v.scalar;
            break;
        case PropKind::Bytes:
            if (v.tag == Tag::Binary) return v.scalar;
            break;
        case PropKind::Variant:
            if (v.IsScalar()) return v.scalar;
            break;
        // Object fields are read through ReadObject, so one arriving here ends in the error below.
        case PropKind::Object: break;
    }
    throw bad();
}

// Array elements lose their name and are known by position alone, so they must be written in index
// order. A struct item gets exactly one value, the one TreeReader takes with front().
void TreeWriter::Put(std::string_view name, Value v) {
    if (target_.tag == Tag::Array) {
        target_.elements.push_back(std::move(v));
        return;
    }
    StructItem it;
    it.name = std::string(name);
    it.value.push_back(std::move(v));
    target_.items.push_back(std::move(it));
}

// A class switch carries a name and no value, so a reader must skip it before touching the item's
// value. Arrays have no levels and ignore the call.
void TreeWriter::ChangeClass(const ClassInfo& ci) {
    if (target_.tag != Tag::Struct) return;
    StructItem it;
    it.classSwitch = true;
    it.name = ci.name;
    target_.items.push_back(std::move(it));
}

void TreeWriter::Write(std::string_view name, PropKind kind, const Variant& v, int) { Put(name, ScalarValue(kind, v)); }
void TreeWriter::Read(std::string_view, PropKind, Variant&, int) { throw ERemotingError("Serializer writes only"); }

// Casting a null pointer gives null, so a nil object falls through to the last branch and is
// written as Null, as is an object of any other type.
void TreeWriter::WriteObject(std::string_view name, const TObject* obj, int) {
    if (auto* b = dynamic_cast<const Binary*>(obj)) Put(name, ToValue(b));
    else if (auto* c = dynamic_cast<const ComplexType*>(obj)) Put(name, ToValue(c));
    else {
        Value n;
        n.tag = Tag::Null;
        Put(name, std::move(n));
    }
}

std::unique_ptr<TObject> TreeWriter::ReadObject(std::string_view, TObject*, int) {
    throw ERemotingError("Serializer writes only");
}

void TreeWriter::WriteStruct(std::string_view name, const ComplexType* rec, int) {
    if (rec) {
        Put(name, ToValue(rec));
    } else {
        Value n;
        n.tag = Tag::Null;
        Put(name, std::move(n));
    }
}

std::unique_ptr<ComplexType> TreeWriter::ReadStruct(std::string_view, const ClassInfo&, int) {
    throw ERemotingError("Serializer writes only");
}

// Finds the value for the next read. Arrays go by index and ignore the name; structs go by name
// and ignore the index. The pointer leads into the source tree and is valid only as long as that
// tree is unchanged.
const Value* TreeReader::Next(std::string_view name, int index) {
    if (src_.tag == Tag::Array) {
        if (index < 0 || static_cast<size_t>(index) >= src_.elements.size())
            throw EProtocolError("Array element " + std::to_string(index) + " missing");
        return &src_.elements[static_cast<size_t>(index)];
    }
    if (src_.tag != Tag::Struct) throw EProtocolError("A struct was expected, found " + std::string(TagName(src_.tag)));
    // Strict reading takes items in sequence. With the items switch A, x, switch B, y, asking for
    // x moves the cursor from 0 past the switch and on to 2; asking for y skips item 2 and leaves
    // it at 4. A further request then fails as missing.
    if (strict_) {
        while (cursor_ < src_.items.size() && src_.items[cursor_].classSwitch) ++cursor_;
        if (cursor_ >= src_.items.size()) throw EProtocolError("Field " + std::string(name) + " missing");
        const StructItem& it = src_.items[cursor_++];
        if (!text::SameText(it.name, name))
            throw EProtocolError("Field " + std::string(name) + " expected, found " + it.name);
        return &it.value.front();
    }
    for (auto& it : src_.items)
        if (!it.classSwitch && text::SameText(it.name, name)) return &it.value.front();
    // Only non-strict reading can end here: a missing field is no error and the caller keeps its
    // old value.
    return nullptr;
}

void TreeReader::Write(std::string_view, PropKind, const Variant&, int) { throw ERemotingError("Serializer reads only"); }
void TreeReader::WriteObject(std::string_view, const TObject*, int) { throw ERemotingError("Serializer reads only"); }
void TreeReader::WriteStruct(std::string_view, const ComplexType*, int) { throw ERemotingError("Serializer reads only"); }

// A field that is not found leaves v untouched, while one present but empty overwrites it with an
// empty Variant.
void TreeReader::Read(std::string_view name, PropKind kind, Variant& v, int index) {
    if (const Value* val = Next(name, index)) v = ScalarFor(kind, *val, name);
}

// Returns a new object for the caller to store, or null when cur was filled in place or the value
// is absent, null or empty.
std::unique_ptr<TObject> TreeReader::ReadObject(std::string_view name, TObject* cur, int index) {
    const Value* val = Next(name, index);
    if (!val || val->tag == Tag::Null || val->tag == Tag::Empty) return nullptr;
    if (auto* arr = dynamic_cast<ArrayBase*>(cur)) {
        // A new array object replaces the one the record held.
        if (val->tag != Tag::Array) throw EProtocolError("Field " + std::string(name) + ": an array was expected");
        // The current array serves only to tell which class to build.
        return FromValue(*val, arr->ClassType());
    }
    if (val->tag != Tag::Binary) throw EProtocolError("Field " + std::string(name) + ": a binary was expected");
    const Bytes* bytes = val->scalar.Get<Bytes>();
    if (auto* b = dynamic_cast<Binary*>(cur)) {
        b->data = bytes ? *bytes : Bytes{};
        return nullptr;
    }
    // There is no Binary to fill, so a new one goes to the caller, who stores it.
    return std::make_unique<Binary>(bytes ? *bytes : Bytes{});
}

// Here ci is the declared class; the object returned may be of a registered descendant that the
// value names.
std::unique_ptr<ComplexType> TreeReader::ReadStruct(std::string_view name, const ClassInfo& ci, int index) {
    const Value* val = Next(name, index);
    if (!val || val->tag == Tag::Null || val->tag == Tag::Empty) return nullptr;
    return FromValue(*val, ci);
}

Value ToValue(const ComplexType* obj) {
    Value v;
    if (!obj) {
        v.tag = Tag::Null;
        return v;
    }
    const ClassInfo& ci = obj->ClassType();
    v.tag = ci.isArray ? Tag::Array : Tag::Struct;
    // An array node carries the name of its element type, a struct node that of its own class,
    // which FromValue uses to pick the class to create.
    v.typeName = ci.isArray ? ci.elementType : ci.name;
    // Reserving only saves reallocation. Two levels with one field each give 2 + 2 = 4 items;
    // read-only fields are counted but not written.
    if (ci.isArray) v.elements.reserve(static_cast<size_t>(std::max(0, static_cast<const ArrayBase*>(obj)->Count())));
    else v.items.reserve(ci.props.All().size() + Chain(ci).size());  // the fields and a class switch a level
    // The writer fills v in place, so v is complete once WriteComplex returns.
    TreeWriter w(v, true);
    obj->WriteComplex(w);
    return v;
}

// Unlike the overload for complex types, a null pointer gives an empty binary and not Null.
Value ToValue(const Binary* b) {
    Value v;
    v.tag = Tag::Binary;
    v.scalar = Variant(b ? b->data : Bytes{});
    return v;
}

// Builds a new object from a tree node and passes it to the caller. When reading throws halfway,
// the partly filled object is freed with its unique_ptr.
std::unique_ptr<ComplexType> FromValue(const Value& v, const ClassInfo& ci) {
    if (ci.isArray) {
        if (v.tag != Tag::Array) throw EProtocolError("An array " + ci.name + " was expected, found " + TagName(v.tag));
        auto obj = ci.create();
        auto* arr = static_cast<ArrayBase*>(obj.get());
        // The array takes its length from the tree before its elements are read.
        arr->Resize(static_cast<int>(v.elements.size()));
        TreeReader r(v, true);
        arr->ReadComplex(r);
        return obj;
    }
    if (v.tag != Tag::Struct) throw EProtocolError("A struct " + ci.name + " was expected, found " + TagName(v.tag));
    const ClassInfo* actual = &ci;
    // The sender may have put a descendant where ci is declared. With no name or the declared one,
    // ci itself is built; any other name must be registered and inherit from ci, or the value is
    // refused.
    if (!v.typeName.empty() && v.typeName != ci.name) {
        const ClassInfo* named = FindClass(v.typeName);
        if (!named || !named->InheritsFrom(ci))
            throw EProtocolError("A struct " + ci.name + " was expected, found " + v.typeName);
        actual = named;
    }
    auto obj = actual->create();
    // Strict, to match the order in which ToValue writes: a missing, extra or misplaced field
    // before the last one read raises EProtocolError.
    TreeReader r(v, true);
    obj->ReadComplex(r);
    return obj;
}

}  // namespace qx::remoting
