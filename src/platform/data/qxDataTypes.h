// Field types and field definitions shared by data tables, deltas, the data
// stream and schemas. Values live in qx::Variant; CoerceToField turns any
// convertible value into the field type's own variant alternative.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qxException.h"
#include "qxVariant.h"

namespace qx::data {

// Numbers are part of the stream format: never renumber.
enum class DataType : uint8_t {
    Int64 = 1,
    Integer = 2,
    SmallInt = 3,
    Double = 4,
    Currency = 5,
    DateTime = 6,
    String = 7,
    Memo = 8,
    Blob = 9,
    Boolean = 10,
};
const char* DataTypeName(DataType t);
bool IsValidDataType(uint8_t v);
bool IsTextType(DataType t);     // String, Memo
bool IsNumericType(DataType t);  // Int64 .. Currency

// Field flags (bits of the stream format).
enum FieldFlag : uint8_t {
    ffNone = 0,
    ffKey = 1,          // part of the primary key of the target table
    ffRequired = 2,     // must not be null when posted
    ffNotInTarget = 4,  // read only: never written to the target table
};

struct FieldDef {
    std::string name;
    DataType type = DataType::String;
    int32_t size = 0;  // characters of a String field; 0 elsewhere
    uint8_t flags = ffNone;

    bool InKey() const { return flags & ffKey; }
    bool Required() const { return flags & ffRequired; }
    bool NotInTarget() const { return flags & ffNotInTarget; }
    bool operator==(const FieldDef&) const = default;
};

// Any data-layer failure (bad field name, bad state, bad value).
class EDataError : public qx::Exception {
public:
    using qx::Exception::Exception;
};

// Index of the field named name (case ignored), -1 when absent.
int FindField(const std::vector<FieldDef>& fields, std::string_view name);

// The value converted to the field type (Empty and Null give Null).
// Throws EDataError naming the field when it cannot be converted.
Variant CoerceToField(const FieldDef& f, const Variant& v);

// Order of two values: Null/Empty first, numbers by value, texts by bytes
// (or ASCII case ignored). Answers <0, 0, >0.
int CompareValues(const Variant& a, const Variant& b, bool ignoreCase = false);

// "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.zzz]]", also with "/" or "." between the
// date parts. Returns false on anything else.
bool ParseDateText(std::string_view text, TDateTime& out);

// Plain "yyyy-mm-dd hh:mm:ss" (time left out at midnight).
std::string FormatDateText(TDateTime dt);

}  // namespace qx::data
