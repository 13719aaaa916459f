// Typed parameters of a message: the C++ types the proxies and invokers hold for
// each definition type, and their wire values. Records and arrays travel in the
// strict order; objects read back are new and belong to the caller. Binaries (and
// texts put into a message) are moved between a message its holder owns and the
// holder's values (TakeParam, PutParam): a large save or answer is not copied on its way.
#pragma once
#include <memory>
#include <string>
#include <type_traits>

#include "qxArray.h"
#include "qxComplexType.h"
#include "qxMessage.h"

namespace qx::remoting {

template <class T> struct IsUniquePtr : std::false_type {};
template <class T> struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {
    using type = T;
};

template <class T> Value ToParam(const T& v) {
    if constexpr (std::is_same_v<T, int32_t>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, int64_t>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, double>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, Currency>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, TDateTime>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, bool>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, std::string>) return Value::FromVariant(Variant(v));
    else if constexpr (std::is_same_v<T, Variant>) return Value::FromVariant(v);
    else if constexpr (std::is_same_v<T, Guid>) return Value::OfGuid(v);
    else if constexpr (std::is_same_v<T, Bytes>) {
        Value r;
        r.tag = Tag::Binary;
        r.scalar = Variant(v);
        return r;
    } else if constexpr (std::is_pointer_v<T>) {
        using P = std::remove_cv_t<std::remove_pointer_t<T>>;
        if constexpr (std::is_base_of_v<Binary, P>) return ToValue(static_cast<const Binary*>(v));
        else return ToValue(static_cast<const ComplexType*>(v));
    } else if constexpr (IsUniquePtr<T>::value) {
        return ToParam(static_cast<const typename IsUniquePtr<T>::type*>(v.get()));
    } else static_assert(sizeof(T) == 0, "unsupported parameter type");
}

template <class T> T FromParam(const Value& v, std::string_view name) {
    if constexpr (std::is_same_v<T, int32_t>) return ScalarFor(PropKind::Integer, v, name).AsInt();
    else if constexpr (std::is_same_v<T, int64_t>) return ScalarFor(PropKind::Int64, v, name).AsInt64();
    else if constexpr (std::is_same_v<T, double>) return ScalarFor(PropKind::Double, v, name).AsDouble();
    else if constexpr (std::is_same_v<T, Currency>) return ScalarFor(PropKind::Currency, v, name).AsCurrency();
    else if constexpr (std::is_same_v<T, TDateTime>) return ScalarFor(PropKind::DateTime, v, name).AsDateTime();
    else if constexpr (std::is_same_v<T, bool>) return ScalarFor(PropKind::Boolean, v, name).AsBool();
    else if constexpr (std::is_same_v<T, std::string>) return ScalarFor(PropKind::String, v, name).AsString();
    else if constexpr (std::is_same_v<T, Variant>) return ScalarFor(PropKind::Variant, v, name);
    else if constexpr (std::is_same_v<T, Bytes>) {
        if (auto* b = v.scalar.Get<Bytes>(); b && v.tag == Tag::Binary) return *b;
        return ScalarFor(PropKind::Bytes, v, name).AsBytes();
    }
    else if constexpr (std::is_same_v<T, Guid>) {
        auto g = Guid::Parse(ScalarFor(PropKind::String, v, name).AsString());
        if (!g) throw EProtocolError("Parameter " + std::string(name) + ": bad GUID");
        return *g;
    } else if constexpr (IsUniquePtr<T>::value) {
        using P = typename IsUniquePtr<T>::type;
        if (v.tag == Tag::Null || v.tag == Tag::Empty) return nullptr;
        if constexpr (std::is_base_of_v<Binary, P>) {
            if (auto* b = v.scalar.Get<Bytes>(); b && v.tag == Tag::Binary) return std::make_unique<Binary>(*b);
            return std::make_unique<Binary>(ScalarFor(PropKind::Bytes, v, name).AsBytes());
        } else {
            auto obj = FromValue(v, P::Class());
            auto* p = dynamic_cast<P*>(obj.get());
            if (!p) throw EProtocolError("Parameter " + std::string(name) + ": wrong class");
            obj.release();
            return std::unique_ptr<P>(p);
        }
    } else static_assert(sizeof(T) == 0, "unsupported parameter type");
}

template <class T> void WriteParam(Message& m, std::string name, const T& v) { m.Add(std::move(name), ToParam(v)); }
// Binary moved into the message without a copy.
inline void WriteParam(Message& m, std::string name, Bytes&& v) {
    Value r;
    r.tag = Tag::Binary;
    r.scalar = Variant(std::move(v));
    m.Add(std::move(name), std::move(r));
}
template <class T> T ReadParam(const Message& m, std::string_view name) { return FromParam<T>(m.Get(name), name); }

// ReadParam from a message the caller owns, a binary moved out of it rather than
// copied (the message keeps an empty one and says so in Message::taken; its texts stay,
// for messages that name what was sent).
template <class T> T TakeParam(Message& m, std::string_view name) {
    Value& v = m.Get(name);
    if constexpr (std::is_same_v<T, Bytes>) {
        if (auto* b = v.scalar.Get<Bytes>(); b && v.tag == Tag::Binary) return m.taken = true, std::move(*b);
    } else if constexpr (IsUniquePtr<T>::value) {
        if constexpr (std::is_same_v<typename IsUniquePtr<T>::type, Binary>)
            if (auto* b = v.scalar.Get<Bytes>(); b && v.tag == Tag::Binary)
                return m.taken = true, std::make_unique<Binary>(std::move(*b));
    }
    return FromParam<T>(v, name);
}

// WriteParam of a value the caller gives up: a text or binary is moved into the message.
inline void PutParam(Message& m, std::string name, std::string&& v) {
    m.Add(std::move(name), Value{Tag::String, Variant(std::move(v)), {}, {}, {}});
}
inline void PutParam(Message& m, std::string name, std::unique_ptr<Binary>&& v) {
    if (v) WriteParam(m, std::move(name), std::move(v->data));
    else WriteParam(m, std::move(name), v);
}
template <class T> void PutParam(Message& m, std::string name, T&& v) { WriteParam(m, std::move(name), v); }

}  // namespace qx::remoting
