/*
 * Holds the rules by which values are fitted to a field type, ordered against each other, and
 * turned from and to date text. CoerceToField gives a value the one form its field stores, and
 * reads dates in text through ParseDateText. CompareValues accepts mixed types, so sorting and
 * searching need not convert first. The functions share no state.
 */
#include "qxDataTypes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "qxText.h"

namespace qx::data {

const char* DataTypeName(DataType t) {
    switch (t) {
        case DataType::Int64: return "Int64";
        case DataType::Integer: return "Integer";
        case DataType::SmallInt: return "SmallInt";
        case DataType::Double: return "Double";
        case DataType::Currency: return "Currency";
        case DataType::DateTime: return "DateTime";
        case DataType::String: return "String";
        case DataType::Memo: return "Memo";
        case DataType::Blob: return "Blob";
        case DataType::Boolean: return "Boolean";
    }
    // Reached by a value that is none of the enumerators, such as one cast from a raw byte.
    return "?";
}

// Takes the raw byte so that it can be tested before it is cast; 0 and 11 are refused.
bool IsValidDataType(uint8_t v) { return v >= 1 && v <= 10; }
bool IsTextType(DataType t) { return t == DataType::String || t == DataType::Memo; }
bool IsNumericType(DataType t) {
    return t == DataType::Int64 || t == DataType::Integer || t == DataType::SmallInt ||
           t == DataType::Double || t == DataType::Currency;
}

int FindField(const std::vector<FieldDef>& fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (text::SameText(fields[i].name, name)) return static_cast<int>(i);
    return -1;
}

Variant CoerceToField(const FieldDef& f, const Variant& value) {
    // Empty and Null both become Null, so a field has one form of "no value". Whether the field is
    // required is not tested here; DataTable::Post does that.
    if (value.IsEmptyOrNull()) return Variant::Null();
    // A flag stored in a number column is 1 or 0: stored procedures test "= 1".
    const bool number = f.type == DataType::Int64 || f.type == DataType::Integer || f.type == DataType::SmallInt ||
                        f.type == DataType::Double || f.type == DataType::Currency;
    const Variant v = number && value.Type() == VarType::Boolean ? Variant(int32_t{value.AsBool() ? 1 : 0}) : value;
    // A failed conversion is swallowed by the empty handler and falls through to the throw at the
    // end. Callers thus see one kind of error, with the field, the value and the type, and not the
    // short texts thrown inside.
    try {
        switch (f.type) {
            case DataType::Int64: return v.Type() == VarType::Int64 ? v : Variant(v.AsInt64());
            case DataType::Integer: return v.Type() == VarType::Integer ? v : Variant(v.AsInt());
            // The result is kept as a 32-bit integer, so the narrower range needs its own test:
            // 32767 passes and 32768 throws.
            case DataType::SmallInt: {
                int32_t i = v.AsInt();
                if (i < INT16_MIN || i > INT16_MAX) throw EConvertError("out of range");
                return Variant(i);
            }
            case DataType::Double: return v.Type() == VarType::Double ? v : Variant(v.AsDouble());
            case DataType::Currency: return v.Type() == VarType::Currency ? v : Variant(v.AsCurrency());
            case DataType::DateTime: {
                if (v.Type() == VarType::DateTime) return v;
                // Text is read by ParseDateText, so its accepted forms also decide what a date
                // field takes.
                if (v.Type() == VarType::String) {
                    TDateTime dt;
                    if (!ParseDateText(*v.Get<std::string>(), dt)) throw EConvertError("date");
                    return Variant(dt);
                }
                return Variant(v.AsDateTime());
            }
            case DataType::String:
            case DataType::Memo: return v.Type() == VarType::String ? v : Variant(v.AsString());
            case DataType::Blob: return v.Type() == VarType::Bytes ? v : Variant(v.AsBytes());
            case DataType::Boolean: return v.Type() == VarType::Boolean ? v : Variant(v.AsBool());
        }
    } catch (const qx::Exception&) {
    }
    throw EDataError("字段“" + f.name + "”的值“" + (v.Type() == VarType::Bytes ? std::string("(二进制)") : v.AsStringDef("")) +
                     "”不是有效的" + DataTypeName(f.type) + "值！");
}

namespace {
// The groups in sort order: no value, then numbers with dates and flags, then text, then bytes.
// Rows without a value therefore come first ascending and last descending.
int rank(const Variant& v) {
    switch (v.Type()) {
        case VarType::Empty: case VarType::Null: return 0;
        case VarType::Boolean: case VarType::Integer: case VarType::Int64: case VarType::Double:
        case VarType::Currency: case VarType::DateTime: return 1;
        case VarType::String: return 2;
        case VarType::Bytes: return 3;
    }
    return 4;
}
template <class T> int cmp3(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
}  // namespace

int CompareValues(const Variant& a, const Variant& b, bool ignoreCase) {
    int ra = rank(a), rb = rank(b);
    // "10" against 9 compares as 10 to 9 and gives 1. Text that is not a number goes after every
    // number, as its rank would put it.
    if (ra == 2 && rb == 1) {  // text against number: compare as numbers when the text is one
        try { return cmp3(a.AsDouble(), b.AsDouble()); } catch (const qx::Exception&) { return 1; }
    }
    // Swapped and negated so that both argument orders agree: 5 against "abc" gives -1, the
    // reverse gives 1.
    if (ra == 1 && rb == 2) return -CompareValues(b, a, ignoreCase);
    if (ra != rb) return cmp3(ra, rb);
    switch (ra) {
        case 0: return 0;
        case 1:
            // Equal types are compared in their own form, without the rounding a double could
            // bring.
            if (a.Type() == b.Type()) {
                if (auto p = a.Get<int64_t>()) return cmp3(*p, *b.Get<int64_t>());
                if (auto p = a.Get<int32_t>()) return cmp3(*p, *b.Get<int32_t>());
                if (auto p = a.Get<qx::Currency>()) return cmp3(p->raw, b.Get<qx::Currency>()->raw);
            }
            // Mixed integer widths are compared in 64 bits, because a double cannot tell
            // 9007199254740993 from 9007199254740992.
            if ((a.Type() == VarType::Int64 || a.Type() == VarType::Integer) &&
                (b.Type() == VarType::Int64 || b.Type() == VarType::Integer))
                return cmp3(a.AsInt64(), b.AsInt64());
            return cmp3(a.AsDouble(), b.AsDouble());
        case 2: {
            const std::string& x = *a.Get<std::string>();
            const std::string& y = *b.Get<std::string>();
            if (ignoreCase) return text::CompareText(x, y) < 0 ? -1 : (text::CompareText(x, y) > 0 ? 1 : 0);
            int c = x.compare(y);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        default: return cmp3(*a.Get<Bytes>(), *b.Get<Bytes>());
    }
}

bool ParseDateText(std::string_view s, TDateTime& out) {
    std::string t = text::Trim(s);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    char s1 = 0, s2 = 0;
    int n = 0;
    // The %n stores how many characters were read and is not counted in the result, hence 5. Month
    // and day may have one digit: "2024-3-5" sets n to 8, and the time is looked for from there.
    if (std::sscanf(t.c_str(), "%4d%c%2d%c%2d%n", &y, &s1, &mo, &s2, &d, &n) != 5) return false;
    // Both separators must be the same, so "2024-03/05" is refused.
    if (s1 != s2 || (s1 != '-' && s1 != '/' && s1 != '.')) return false;
    std::string rest = t.substr(static_cast<size_t>(n));
    if (!rest.empty()) {
        int m = 0;
        if (rest[0] != ' ' && rest[0] != 'T') return false;
        // Hour and minute come together or not at all. In " 14:07:09" the scan starts after the
        // blank and sets m to 5; cutting 1 + 5 characters leaves ":09" for the seconds.
        int got = std::sscanf(rest.c_str() + 1, "%2d:%2d%n", &h, &mi, &m);
        if (got != 2) return false;
        std::string more = rest.substr(1 + static_cast<size_t>(m));
        if (!more.empty()) {
            int k = 0;
            if (std::sscanf(more.c_str(), ":%2d%n", &sec, &k) != 1) return false;
            more = more.substr(static_cast<size_t>(k));
            if (!more.empty()) {
                // The count must reach the end of the text, so anything after the fraction makes
                // the whole date invalid.
                if (std::sscanf(more.c_str(), ".%3d%n", &ms, &k) != 1 || static_cast<size_t>(k) != more.size())
                    return false;
            }
        }
    }
    try {
        // If the encoding throws on the parts, the answer is false and out keeps its earlier
        // value.
        out = EncodeDateTime(y, mo, d, h, mi, sec, ms);
    } catch (const qx::Exception&) {
        return false;
    }
    return true;
}

std::string FormatDateText(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char buf[40];
    // Midnight is written as a date alone, so reading the text back gives the same moment.
    // Milliseconds are left out: 10:00:00.250 becomes "10:00:00".
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.msec == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second);
    return buf;
}

}  // namespace qx::data
