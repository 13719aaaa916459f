/*
 * Converts the one value a Variant holds into the type a caller asks for. Each conversion switches
 * on the stored type, which makes the dereferenced Get<T>() of that case non-null. Several lean on
 * others: AsInt narrows AsInt64, while AsBool, AsCurrency and AsDateTime pass some or all of their
 * numeric cases to AsDouble. What has no conversion, Null included, ends in cannot, which throws
 * EVariantError.
 */
#include "qxVariant.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace qx {
namespace {

// Being noreturn, it may end a case or a whole function that otherwise has to return a value.
[[noreturn]] void cannot(VarType from, const char* to) {
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(from) +
                        ") into type (" + to + ")");
}

bool parseInt64(const std::string& s, int64_t& out) {
    if (s.empty()) return false;
    // strtoll sets errno on overflow but does not reset it on success, so an old error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end) return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& s, double& out) {
    if (s.empty()) return false;
    // Decimal numbers only: strtod would read "0x10" and "0x1p3" as hexadecimal.
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // The sign is stepped over so that "-0x10" is refused like "0x10".
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    while (*end == ' ') ++end;
    // Blanks after the number are allowed, other text is not: "12 " gives 12, "12abc" fails.
    // parseInt64 refuses both.
    if (*end) return false;
    out = v;
    return true;
}

std::string doubleText(double d) {
    char buf[40];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3", and 2.0 as "2".
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

}  // namespace

const char* VarTypeName(VarType t) {
    switch (t) {
        case VarType::Empty: return "Empty";
        case VarType::Null: return "Null";
        case VarType::Boolean: return "Boolean";
        case VarType::Integer: return "Integer";
        case VarType::Int64: return "Int64";
        case VarType::Double: return "Double";
        case VarType::Currency: return "Currency";
        case VarType::DateTime: return "Date";
        case VarType::String: return "String";
        case VarType::Bytes: return "Array Byte";
    }
    return "Unknown";
}

// Boolean and DateTime do not count as numeric, although AsDouble converts both.
bool Variant::IsNumeric() const {
    switch (Type()) {
        case VarType::Integer: case VarType::Int64: case VarType::Double: case VarType::Currency:
            return true;
        default: return false;
    }
}

bool Variant::AsBool() const {
    switch (Type()) {
        case VarType::Empty: return false;
        case VarType::Boolean: return *Get<bool>();
        case VarType::String: {
            const std::string& s = *Get<std::string>();
            // Just these three spellings of each word are known; other text must be a number, so
            // "0" is false, "-1" is true and "tRUE" throws.
            if (s == "True" || s == "true" || s == "TRUE") return true;
            if (s == "False" || s == "false" || s == "FALSE") return false;
            double d;
            if (parseDouble(s, d)) return d != 0;
            cannot(Type(), "Boolean");
        }
        case VarType::Integer: case VarType::Int64: case VarType::Double: case VarType::Currency:
            return AsDouble() != 0;
        default: cannot(Type(), "Boolean");
    }
}

int64_t Variant::AsInt64() const {
    switch (Type()) {
        case VarType::Empty: return 0;
        case VarType::Boolean: return *Get<bool>() ? -1 : 0;  // class library: True is -1
        case VarType::Integer: return *Get<int32_t>();
        case VarType::Int64: return *Get<int64_t>();
        case VarType::Double: return std::llrint(*Get<double>());
        case VarType::Currency: {
            // banker's rounding, as an integer conversion of a currency does
            return std::llrint(static_cast<long double>(Get<qx::Currency>()->raw) / qx::Currency::Scale);
        }
        case VarType::DateTime: return std::llrint(Get<TDateTime>()->value);
        case VarType::String: {
            int64_t v;
            // Whole numbers are tried first because a double would lose digits: "9007199254740993"
            // would come back ending in 2. Text such as "12.5" falls through to parseDouble and,
            // in the default rounding mode, gives 12, while "13.5" gives 14: halves go to the even
            // neighbour.
            if (parseInt64(*Get<std::string>(), v)) return v;
            double d;
            if (parseDouble(*Get<std::string>(), d)) return std::llrint(d);
            cannot(Type(), "Int64");
        }
        default: cannot(Type(), "Int64");
    }
}

int32_t Variant::AsInt() const {
    int64_t v = AsInt64();
    // Checked before the cast, which would otherwise turn 2147483648 into -2147483648.
    if (v < INT32_MIN || v > INT32_MAX) cannot(Type(), "Integer");
    return static_cast<int32_t>(v);
}

double Variant::AsDouble() const {
    switch (Type()) {
        case VarType::Empty: return 0;
        case VarType::Boolean: return *Get<bool>() ? -1 : 0;
        case VarType::Integer: return *Get<int32_t>();
        case VarType::Int64: return static_cast<double>(*Get<int64_t>());
        case VarType::Double: return *Get<double>();
        case VarType::Currency: return Get<qx::Currency>()->ToDouble();
        case VarType::DateTime: return Get<TDateTime>()->value;
        case VarType::String: {
            double d;
            if (parseDouble(*Get<std::string>(), d)) return d;
            cannot(Type(), "Double");
        }
        default: cannot(Type(), "Double");
    }
}

qx::Currency Variant::AsCurrency() const {
    switch (Type()) {
        case VarType::Currency: return *Get<qx::Currency>();
        // Integers and text skip AsDouble, so large integers and decimal fractions are not first
        // rounded to a binary double.
        case VarType::Integer: case VarType::Int64: return qx::Currency::FromInt(AsInt64());
        case VarType::String:
            try {
                return qx::Currency::Parse(*Get<std::string>());
            } catch (const EConvertError&) {
                // Turns the parser's EConvertError into the narrower EVariantError that callers of
                // the other conversions get.
                cannot(Type(), "Currency");
            }
        // Null and Bytes also land here and throw inside AsDouble, so the message names Double as
        // the target, not Currency.
        default: return qx::Currency::FromDouble(AsDouble());
    }
}

TDateTime Variant::AsDateTime() const {
    switch (Type()) {
        case VarType::DateTime: return *Get<TDateTime>();
        case VarType::String: cannot(Type(), "Date");  // text dates go through the date parser
        // The number becomes the date's value unchanged, and Empty gives 0.
        default: return TDateTime(AsDouble());
    }
}

std::string Variant::AsString() const {
    switch (Type()) {
        case VarType::Empty: return {};
        case VarType::Boolean: return *Get<bool>() ? "True" : "False";
        case VarType::Integer: return std::to_string(*Get<int32_t>());
        case VarType::Int64: return std::to_string(*Get<int64_t>());
        case VarType::Double: return doubleText(*Get<double>());
        case VarType::Currency: return Get<qx::Currency>()->ToString();
        // A date comes out as its plain number, not as calendar text; AsDateTime will not read
        // that string back.
        case VarType::DateTime: return doubleText(Get<TDateTime>()->value);
        case VarType::String: return *Get<std::string>();
        // Bytes are copied one for one with no change of encoding. AsBytes does the reverse, so
        // text survives the trip through both.
        case VarType::Bytes: return std::string(Get<Bytes>()->begin(), Get<Bytes>()->end());
        default: cannot(Type(), "String");
    }
}

Bytes Variant::AsBytes() const {
    switch (Type()) {
        case VarType::Empty: return {};
        case VarType::Bytes: return *Get<Bytes>();
        case VarType::String: return Bytes(Get<std::string>()->begin(), Get<std::string>()->end());
        // Numbers, Booleans and dates have no byte form here and throw like Null.
        default: cannot(Type(), "Array Byte");
    }
}

}  // namespace qx
