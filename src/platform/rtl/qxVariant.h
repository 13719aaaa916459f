// Variant: the one dynamic value type shared by the contract, the data layer and
// the settings. Holds nothing (Empty), Null, or one typed value. Conversions follow
// the class library's variant rules closely enough for the system's uses; a value
// that cannot be converted throws EVariantError. Value type, not thread-safe.
#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxException.h"

namespace qx {

using Bytes = std::vector<uint8_t>;

class EVariantError : public EConvertError {
public:
    using EConvertError::EConvertError;
};

enum class VarType : uint8_t { Empty, Null, Boolean, Integer, Int64, Double, Currency, DateTime, String, Bytes };
const char* VarTypeName(VarType t);

class Variant {
public:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };

    Variant() = default;
    Variant(bool v) : v_(v) {}
    Variant(int32_t v) : v_(v) {}
    Variant(int64_t v) : v_(v) {}
    Variant(double v) : v_(v) {}
    Variant(qx::Currency v) : v_(v) {}
    Variant(TDateTime v) : v_(v) {}
    Variant(std::string v) : v_(std::move(v)) {}
    Variant(const char* v) : v_(std::string(v)) {}
    Variant(Bytes v) : v_(std::move(v)) {}
    static Variant Null() { Variant r; r.v_ = NullTag{}; return r; }

    VarType Type() const { return static_cast<VarType>(v_.index()); }
    bool IsEmpty() const { return Type() == VarType::Empty; }
    bool IsNull() const { return Type() == VarType::Null; }
    bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
    bool IsNumeric() const;

    // Conversions. Empty converts to 0 / "" / false; Null throws (use the *Def forms).
    bool AsBool() const;
    int32_t AsInt() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    qx::Currency AsCurrency() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;
    Bytes AsBytes() const;

    int64_t AsInt64Def(int64_t def) const { return IsEmptyOrNull() ? def : AsInt64(); }
    double AsDoubleDef(double def) const { return IsEmptyOrNull() ? def : AsDouble(); }
    std::string AsStringDef(const std::string& def) const { return IsEmptyOrNull() ? def : AsString(); }

    // Same type and value (no conversion).
    bool operator==(const Variant& o) const { return v_ == o.v_; }

    template <class T> const T* Get() const { return std::get_if<T>(&v_); }
    // The value itself, to move it out (the variant keeps what is left of it).
    template <class T> T* Get() { return std::get_if<T>(&v_); }

private:
    std::variant<std::monostate, NullTag, bool, int32_t, int64_t, double, qx::Currency, TDateTime,
                 std::string, Bytes>
        v_;
};

}  // namespace qx
