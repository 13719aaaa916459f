// Run-time type information of our own: enumeration name tables and property
// tables. A class that travels as XML, is read or written by property name, or
// streams as a contract record declares its published properties once, in
// declaration order (inherited first), through a PropTable. Tables are built once
// (function-local statics) and are read-only afterwards, so safe across threads.
#pragma once
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qxVariant.h"

namespace qx {

// Names and ordinals of one enumeration. Ordinals may have gaps.
class EnumTypeInfo {
public:
    EnumTypeInfo(std::string typeName, std::initializer_list<std::pair<int, const char*>> values);
    const std::string& TypeName() const { return typeName_; }
    // The value's name; empty when the ordinal has no value.
    std::string NameOf(int ordinal) const;
    // Ordinal of a name (letter case ignored), or nothing.
    std::optional<int> OrdinalOf(std::string_view name) const;
    const std::vector<std::pair<int, std::string>>& Values() const { return values_; }
    int MinOrdinal() const;
    int MaxOrdinal() const;

private:
    std::string typeName_;
    std::vector<std::pair<int, std::string>> values_;
};

// EnumInfo<E>() answers the table of E; QX_ENUM_INFO declares it next to E.
template <class E> const EnumTypeInfo& EnumInfo();

#define QX_ENUM_INFO(E, ...)                                        \
    template <> inline const ::qx::EnumTypeInfo& EnumInfo<E>() {    \
        static const ::qx::EnumTypeInfo info(#E, {__VA_ARGS__});    \
        return info;                                                \
    }

template <class E> std::string EnumName(E v) { return EnumInfo<E>().NameOf(static_cast<int>(v)); }
template <class E> std::optional<E> EnumValue(std::string_view name) {
    auto o = EnumInfo<E>().OrdinalOf(name);
    return o ? std::optional<E>(static_cast<E>(*o)) : std::nullopt;
}

enum class PropKind { Integer, Int64, Double, Currency, DateTime, Boolean, String, Enum, Bytes, Object, Variant };

class TObject;
class PropTable;

struct PropInfo {
    std::string name;
    PropKind kind = PropKind::String;
    bool writable = true;
    const EnumTypeInfo* enumType = nullptr;  // kind Enum: ordinals travel as Variant int32
    std::function<Variant(const TObject&)> get;
    std::function<void(TObject&, const Variant&)> set;
    // kind Object: the owned sub-object (may be null) and a factory for a fresh one.
    std::function<TObject*(const TObject&)> object;
    std::function<void(TObject&, std::unique_ptr<TObject>)> setObject;
    // kind Object: a fresh, empty object of the property's class (null when it has none).
    std::function<std::unique_ptr<TObject>()> newObject;
};

// The published properties of one class; the parent's come first.
class PropTable {
public:
    explicit PropTable(const PropTable* parent = nullptr) : parent_(parent) {}
    PropTable& Add(PropInfo p);
    // All properties, inherited first, in declaration order.
    std::vector<const PropInfo*> All() const;
    // Letter case ignored; null when the class has no such property.
    const PropInfo* Find(std::string_view name) const;
    const PropTable* Parent() const { return parent_; }

private:
    const PropTable* parent_;
    std::vector<PropInfo> own_;
};

// Root of classes with published properties.
class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const = 0;
    virtual const PropTable& Properties() const = 0;
};

// Property access by name through the table; Empty/nothing when there is no such property.
Variant GetProp(const TObject& obj, std::string_view name);
bool SetProp(TObject& obj, std::string_view name, const Variant& value);

namespace detail {
template <class T> constexpr PropKind KindOf() {
    if constexpr (std::is_same_v<T, bool>) return PropKind::Boolean;
    else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>) return PropKind::Integer;
    else if constexpr (std::is_same_v<T, int64_t>) return PropKind::Int64;
    else if constexpr (std::is_same_v<T, double>) return PropKind::Double;
    else if constexpr (std::is_same_v<T, Currency>) return PropKind::Currency;
    else if constexpr (std::is_same_v<T, TDateTime>) return PropKind::DateTime;
    else if constexpr (std::is_same_v<T, std::string>) return PropKind::String;
    else if constexpr (std::is_same_v<T, Bytes>) return PropKind::Bytes;
    else if constexpr (std::is_same_v<T, Variant>) return PropKind::Variant;
    else if constexpr (std::is_enum_v<T>) return PropKind::Enum;
    else static_assert(sizeof(T) == 0, "unsupported property type");
}
template <class T> T FromVariant(const Variant& v) {
    if constexpr (std::is_same_v<T, bool>) return v.AsBool();
    else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>) return static_cast<T>(v.AsInt());
    else if constexpr (std::is_same_v<T, int64_t>) return v.AsInt64();
    else if constexpr (std::is_same_v<T, double>) return v.AsDouble();
    else if constexpr (std::is_same_v<T, Currency>) return v.AsCurrency();
    else if constexpr (std::is_same_v<T, TDateTime>) return v.AsDateTime();
    else if constexpr (std::is_same_v<T, std::string>) return v.AsString();
    else if constexpr (std::is_same_v<T, Bytes>) return v.AsBytes();
    else if constexpr (std::is_same_v<T, Variant>) return v;
    else if constexpr (std::is_enum_v<T>) {
        if (auto* s = v.Get<std::string>()) {
            auto o = EnumInfo<T>().OrdinalOf(*s);
            if (!o) throw EConvertError("\"" + *s + "\" 不是 " + EnumInfo<T>().TypeName() + " 的值");
            return static_cast<T>(*o);
        }
        return static_cast<T>(v.AsInt());
    }
}
template <class T> Variant ToVariant(const T& v) {
    if constexpr (std::is_enum_v<T>) return Variant(static_cast<int32_t>(v));
    else if constexpr (std::is_same_v<T, int16_t> || std::is_same_v<T, uint8_t>) return Variant(static_cast<int32_t>(v));
    else return Variant(v);
}
}  // namespace detail

// Builds a class's table from member pointers:
//   static const PropTable& Table() {
//       static const PropTable t = PropBuilder<TFoo>(&TBase::Table())
//           .Field("Name", &TFoo::name).ReadOnly("Count", [](const TFoo& f) { ... }).Build();
//       return t; }
template <class C> class PropBuilder {
public:
    explicit PropBuilder(const PropTable* parent = nullptr) : table_(parent) {}

    template <class T> PropBuilder& Field(std::string name, T C::*member) {
        PropInfo p;
        p.name = std::move(name);
        p.kind = detail::KindOf<T>();
        if constexpr (std::is_enum_v<T>) p.enumType = &EnumInfo<T>();
        p.get = [member](const TObject& o) { return detail::ToVariant(static_cast<const C&>(o).*member); };
        p.set = [member](TObject& o, const Variant& v) { static_cast<C&>(o).*member = detail::FromVariant<T>(v); };
        table_.Add(std::move(p));
        return *this;
    }

    // A property with its own accessors (value type T).
    template <class T, class G, class S> PropBuilder& Prop(std::string name, G getter, S setter) {
        PropInfo p;
        p.name = std::move(name);
        p.kind = detail::KindOf<T>();
        if constexpr (std::is_enum_v<T>) p.enumType = &EnumInfo<T>();
        p.get = [getter](const TObject& o) { return detail::ToVariant<T>(getter(static_cast<const C&>(o))); };
        p.set = [setter](TObject& o, const Variant& v) { setter(static_cast<C&>(o), detail::FromVariant<T>(v)); };
        table_.Add(std::move(p));
        return *this;
    }

    template <class T, class G> PropBuilder& ReadOnly(std::string name, G getter) {
        PropInfo p;
        p.name = std::move(name);
        p.kind = detail::KindOf<T>();
        p.writable = false;
        if constexpr (std::is_enum_v<T>) p.enumType = &EnumInfo<T>();
        p.get = [getter](const TObject& o) { return detail::ToVariant<T>(getter(static_cast<const C&>(o))); };
        table_.Add(std::move(p));
        return *this;
    }

    // An owned sub-object held in a unique_ptr<T> member (T derives from TObject).
    template <class T> PropBuilder& Object(std::string name, std::unique_ptr<T> C::*member) {
        PropInfo p;
        p.name = std::move(name);
        p.kind = PropKind::Object;
        p.object = [member](const TObject& o) -> TObject* { return (static_cast<const C&>(o).*member).get(); };
        p.setObject = [member](TObject& o, std::unique_ptr<TObject> v) {
            T* t = dynamic_cast<T*>(v.get());
            if (v && !t) throw EConvertError("对象类型不匹配");
            v.release();
            (static_cast<C&>(o).*member).reset(t);
        };
        if constexpr (std::is_default_constructible_v<T>)
            p.newObject = []() -> std::unique_ptr<TObject> { return std::make_unique<T>(); };
        table_.Add(std::move(p));
        return *this;
    }

    PropTable Build() { return std::move(table_); }

private:
    PropTable table_;
};

}  // namespace qx
