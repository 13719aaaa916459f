/*
 * Turns values, objects and resources into bytes or text and back. The scalar functions rest on
 * Put and Take, which copy a value's memory unchanged, so a reader must use the same types in the
 * same order as the writer. Objects travel as lines of text: WriteProps walks the property table
 * and ValueText words each value, while ParseRaw, ToValue and AssignProp undo this line by line.
 * The component functions wrap that text in a header with lengths. Resource lookups search a
 * shared list of added entries before the embedded ones.
 */
#include "Streams.h"

#include <charconv>
#include <cstring>
#include <mutex>
#include <span>
#include <vector>

#include "qxText.h"

namespace qx {

namespace detail {
// One entry of the table of embedded files. The size travels with the pointer, so the data may
// contain NUL bytes.
struct EmbeddedResource {
    const char* name;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};
std::span<const EmbeddedResource> EmbeddedResources();
}  // namespace detail

namespace {

static_assert(sizeof(long double) >= 10, "the 10-byte float needs x86 extended precision");

// Writes the object representation of v, so T must be a plain value without pointers or owned
// memory. The size written is that of T, which is why callers with an untyped literal name the
// type, as BoolToStream does.
template <class T> void Put(TStream& s, T v) { s.Write(&v, sizeof v); }
template <class T> T Take(TStream& s) {
    T v{};
    s.ReadBuffer(&v, sizeof v);
    return v;
}

}  // namespace

// The choice of 1 or 0 fixes the stored byte, whatever the size of bool.
void BoolToStream(TStream& s, bool v) { Put<uint8_t>(s, v ? 1 : 0); }
bool BoolFromStream(TStream& s) { return Take<uint8_t>(s) != 0; }
void ByteToStream(TStream& s, uint8_t v) { Put(s, v); }
uint8_t ByteFromStream(TStream& s) { return Take<uint8_t>(s); }
void ColorToStream(TStream& s, TColor v) { Put(s, v); }
TColor ColorFromStream(TStream& s) { return Take<TColor>(s); }
void DateTimeToStram(TStream& s, TDateTime v) { Put(s, v.value); }
TDateTime DateTimeFromStream(TStream& s) { return TDateTime(Take<double>(s)); }

// The value occupies the first 10 bytes of a long double and the rest is padding, so only those 10
// are written and the size in the stream does not depend on sizeof(long double).
void FloatToStream(TStream& s, long double v) {
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, &v, sizeof v);
    s.Write(b, 10);
}

long double FloatFromStream(TStream& s) {
    // Zeroed first, because the stream fills only 10 bytes and the whole array is then copied into
    // v.
    unsigned char b[sizeof(long double)] = {};
    s.ReadBuffer(b, 10);
    long double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

void IntToStream(TStream& s, int32_t v) { Put(s, v); }
int32_t IntFromStream(TStream& s) { return Take<int32_t>(s); }
void LongIntToStream(TStream& s, int32_t v) { Put(s, v); }
int32_t LongIntFromStream(TStream& s) { return Take<int32_t>(s); }

void PointToStream(TStream& s, const TPoint& v) {
    Put(s, v.X);
    Put(s, v.Y);
}
void PointFromStream(TStream& s, TPoint& v) {
    v.X = Take<int32_t>(s);
    v.Y = Take<int32_t>(s);
}
void RectToStream(TStream& s, const TRect& v) {
    // The order Left, Top, Right, Bottom is the stored format; RectFromStream must read in the
    // same order.
    for (int32_t x : {v.Left, v.Top, v.Right, v.Bottom}) Put(s, x);
}
void RectFromStream(TStream& s, TRect& v) {
    v.Left = Take<int32_t>(s);
    v.Top = Take<int32_t>(s);
    v.Right = Take<int32_t>(s);
    v.Bottom = Take<int32_t>(s);
}
void SizeToStream(TStream& s, const TSize& v) {
    Put(s, v.cx);
    Put(s, v.cy);
}
void SizeFromStream(TStream& s, TSize& v) {
    v.cx = Take<int32_t>(s);
    v.cy = Take<int32_t>(s);
}

void StringToStream(TStream& s, std::string_view v) {
    if (!v.empty()) s.Write(v.data(), v.size());
}

// The stream holds no length, so the caller must know count from elsewhere, as ComponentFromStream
// does from the integer before each text.
std::string StringFromStream(TStream& s, int count) {
    if (count <= 0) return {};
    std::string r(static_cast<size_t>(count), '\0');
    s.ReadBuffer(r.data(), r.size());
    return r;
}

namespace {

// Copies through a fixed buffer, so memory use does not grow with count: 150000 bytes go as 65536,
// 65536 and 18928. When the source ends early, ReadBuffer throws, and the pieces already written
// stay in the target.
void CopyBytes(TStream& from, TStream& to, int64_t count) {
    char buf[65536];
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(count, sizeof buf));
        from.ReadBuffer(buf, n);
        to.Write(buf, n);
        count -= static_cast<int64_t>(n);
    }
}

}  // namespace

void StreamFromStream(TStream& s, TStream& target, int64_t count) {
    if (count > 0) CopyBytes(s, target, count);
}

void StreamToStream(TStream& s, TStream& source, int64_t count) {
    if (count <= 0) return;
    // Only the source is rewound; s keeps its place. StreamFromStream, in contrast, starts
    // wherever its source stands.
    source.SetPosition(0);
    CopyBytes(source, s, count);
}

// ---- object text ----

namespace {

// Writes a text as quoted runs with control characters between them as #n, so a, line feed, b's
// becomes 'a'#10'b''s'. Writing line breaks this way keeps each value on one line, which
// ObjectFromStream needs because it splits at line feeds.
std::string Quoted(const std::string& v) {
    std::string r;
    bool open = false;
    for (char c : v) {
        // Without the unsigned conversion, UTF-8 bytes above 127 could be negative and be taken
        // for control characters.
        auto b = static_cast<unsigned char>(c);
        if (b < 32) {
            if (open) r += '\'';
            open = false;
            r += '#' + std::to_string(b);
            continue;
        }
        if (!open) r += '\'';
        open = true;
        if (c == '\'') r += '\'';
        r += c;
    }
    if (open) r += '\'';
    // An empty text must still give a pair of quotes, since ParseRaw refuses an empty value.
    return r.empty() ? "''" : r;
}

// to_chars without a precision gives the shortest text that reads back to the same double, and it
// ignores the locale, so the decimal sign is a point everywhere.
std::string DoubleText(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string HexBytes(const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string r = "{";
    for (uint8_t c : b) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r + "}";
}

// Gives the right-hand side of a property line in a form that ToValue accepts for the same kind.
// Object properties give an empty text here, because WriteProps descends into them before it asks
// for a value.
std::string ValueText(const PropInfo& p, const Variant& v) {
    switch (p.kind) {
        case PropKind::Integer:
        case PropKind::Int64: return std::to_string(v.AsInt64());
        case PropKind::Double: return DoubleText(v.AsDouble());
        case PropKind::DateTime: return DoubleText(v.AsDateTime().value);
        case PropKind::Currency: return v.AsCurrency().ToString();
        case PropKind::Boolean: return v.AsBool() ? "True" : "False";
        case PropKind::String: return Quoted(v.AsString());
        case PropKind::Enum: {
            std::string name = p.enumType ? p.enumType->NameOf(v.AsInt()) : std::string();
            // An ordinal without a name is written as a number, and ToValue accepts a number when
            // no name matches.
            return name.empty() ? std::to_string(v.AsInt()) : name;
        }
        case PropKind::Bytes: return HexBytes(v.AsBytes());
        case PropKind::Variant:
            switch (v.Type()) {
                case VarType::Boolean: return v.AsBool() ? "True" : "False";
                case VarType::Integer:
                case VarType::Int64: return std::to_string(v.AsInt64());
                case VarType::Double:
                case VarType::Currency:
                case VarType::DateTime: return DoubleText(v.AsDouble());
                case VarType::Bytes: return HexBytes(v.AsBytes());
                default: return Quoted(v.AsString());
            }
        case PropKind::Object: break;
    }
    return {};
}

// Collects one line per property and calls itself for sub-objects with a longer prefix, so
// property Name of sub-object Sub becomes "Sub.Name". A null sub-object gives no line.
void WriteProps(std::string& out, const TObject& obj, const std::string& prefix) {
    for (const PropInfo* p : obj.Properties().All()) {
        if (p->kind == PropKind::Object) {
            if (const TObject* sub = p->object ? p->object(obj) : nullptr) WriteProps(out, *sub, prefix + p->name + ".");
            continue;
        }
        // A property that could not be set again is left out, as AssignProp would throw on its
        // line.
        if (!p->writable || !p->get || !p->set) continue;
        Variant v = p->get(obj);
        // An empty or null variant gets no line, so reading the text leaves the target's own value
        // as it is.
        if (p->kind == PropKind::Variant && v.IsEmptyOrNull()) continue;
        out += "  " + prefix + p->name + " = " + ValueText(*p, v) + "\r\n";
    }
}

// Being noreturn, it can end a branch of ToValue or ParseRaw without a return value.
[[noreturn]] void Malformed(const std::string& line) { throw EConvertError("对象文本格式错误：" + line); }

// A value of the object text: a quoted text (with #n parts), {hex}, or a bare word.
struct RawValue {
    // The kind records how the value was written, so that ToValue can tell the quoted text 'True'
    // from the bare word True.
    enum Kind { Text, Hex, Word } kind = Word;
    std::string text;
};

// Splits by the first character: a brace starts hex, a quote or # starts a text, and anything else
// is kept as a word for ToValue to judge. The line is passed along only for the error message. The
// value must arrive trimmed, because blanks outside the quotes of a text are refused.
RawValue ParseRaw(std::string_view v, const std::string& line) {
    RawValue r;
    if (v.empty()) Malformed(line);
    if (v.front() == '{') {
        if (v.back() != '}') Malformed(line);
        r.kind = RawValue::Hex;
        std::string_view hex = v.substr(1, v.size() - 2);
        if (hex.size() % 2) Malformed(line);
        for (size_t i = 0; i < hex.size(); i += 2) {
            unsigned b = 0;
            auto res = std::from_chars(hex.data() + i, hex.data() + i + 2, b, 16);
            // from_chars stops at the first character that is no digit, so for "1G" it succeeds
            // after one character; the pointer check catches this.
            if (res.ec != std::errc() || res.ptr != hex.data() + i + 2) Malformed(line);
            r.text += static_cast<char>(b);
        }
        return r;
    }
    if (v.front() != '\'' && v.front() != '#') {
        r.text = std::string(v);
        return r;
    }
    r.kind = RawValue::Text;
    size_t i = 0;
    while (i < v.size()) {
        if (v[i] == '\'') {
            ++i;
            for (;;) {
                if (i >= v.size()) Malformed(line);
                if (v[i] == '\'') {
                    // Two quotes in a row stand for one quote and the run goes on; a single one
                    // ends the run. So 'b''s' gives b's.
                    if (i + 1 < v.size() && v[i + 1] == '\'') {
                        r.text += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                r.text += v[i++];
            }
        } else if (v[i] == '#') {
            ++i;
            unsigned code = 0;
            auto res = std::from_chars(v.data() + i, v.data() + v.size(), code);
            // Each code becomes one byte, hence the limit of 255. The number ends at the first
            // character that is no digit, so #13#10 gives two bytes.
            if (res.ec != std::errc() || code > 255) Malformed(line);
            i = static_cast<size_t>(res.ptr - v.data());
            r.text += static_cast<char>(code);
        } else {
            Malformed(line);
        }
    }
    return r;
}

// Accepts the text only when the number uses all of it: "1.5x" stops before the x and is refused.
double ParseDouble(const std::string& s, const std::string& line) {
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) Malformed(line);
    return d;
}

int64_t ParseInt(const std::string& s, const std::string& line) {
    int64_t d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) Malformed(line);
    return d;
}

// Converts by the property's kind and insists on the matching written form, so a number in quotes
// is refused for an Integer property. Only the Variant kind takes its type from the text itself.
Variant ToValue(const PropInfo& p, const RawValue& raw, const std::string& line) {
    bool word = raw.kind == RawValue::Word;
    switch (p.kind) {
        case PropKind::String:
            if (raw.kind != RawValue::Text) Malformed(line);
            return Variant(raw.text);
        case PropKind::Bytes:
            if (raw.kind != RawValue::Hex) Malformed(line);
            return Variant(Bytes(raw.text.begin(), raw.text.end()));
        case PropKind::Integer: {
            if (!word) Malformed(line);
            int64_t v = ParseInt(raw.text, line);
            // Parsing goes through 64 bits first, so 2147483648 is refused here rather than
            // wrapped.
            if (v < INT32_MIN || v > INT32_MAX) Malformed(line);
            return Variant(static_cast<int32_t>(v));
        }
        case PropKind::Int64:
            if (!word) Malformed(line);
            return Variant(ParseInt(raw.text, line));
        case PropKind::Double:
            if (!word) Malformed(line);
            return Variant(ParseDouble(raw.text, line));
        case PropKind::DateTime:
            if (!word) Malformed(line);
            return Variant(TDateTime(ParseDouble(raw.text, line)));
        case PropKind::Currency:
            if (!word) Malformed(line);
            return Variant(Currency::Parse(raw.text));
        case PropKind::Boolean:
            if (word && text::SameText(raw.text, "True")) return Variant(true);
            if (word && text::SameText(raw.text, "False")) return Variant(false);
            Malformed(line);
        case PropKind::Enum: {
            if (!word) Malformed(line);
            if (p.enumType)
                if (auto o = p.enumType->OrdinalOf(raw.text)) return Variant(int32_t(*o));
            return Variant(static_cast<int32_t>(ParseInt(raw.text, line)));
        }
        case PropKind::Variant:
            if (raw.kind == RawValue::Text) return Variant(raw.text);
            if (raw.kind == RawValue::Hex) return Variant(Bytes(raw.text.begin(), raw.text.end()));
            // The Boolean words must be tested before the search for ".eE", because both contain
            // an e and would otherwise go to ParseDouble.
            if (text::SameText(raw.text, "True")) return Variant(true);
            if (text::SameText(raw.text, "False")) return Variant(false);
            // A word without a point or exponent is whole: 12 becomes a 32-bit integer and
            // 3000000000 a 64-bit one, while 1.5 and 1e20 go on to ParseDouble.
            if (raw.text.find_first_of(".eE") == std::string::npos) {
                int64_t v = ParseInt(raw.text, line);
                if (v >= INT32_MIN && v <= INT32_MAX) return Variant(static_cast<int32_t>(v));
                return Variant(v);
            }
            return Variant(ParseDouble(raw.text, line));
        case PropKind::Object: break;
    }
    Malformed(line);
}

// Follows a dotted path one name at a time: for "Sub.Name" it finds Sub on obj, then calls itself
// on that sub-object with "Name". The last name must be a writable property that is not an object.
void AssignProp(TObject& obj, std::string_view path, const RawValue& raw, const std::string& line) {
    size_t dot = path.find('.');
    std::string_view name = path.substr(0, dot);
    const PropInfo* p = obj.Properties().Find(name);
    if (!p) throw EConvertError("类 " + obj.ClassName() + " 没有属性 " + std::string(name));
    if (dot != std::string_view::npos) {
        if (p->kind != PropKind::Object || !p->object) Malformed(line);
        TObject* sub = p->object(obj);
        // A missing sub-object is created when the property table offers a way, then fetched again
        // through the accessor, so the rest of the path works on the object that obj now reports.
        if (!sub && p->newObject && p->setObject) {
            p->setObject(obj, p->newObject());
            sub = p->object(obj);
        }
        if (!sub) Malformed(line);
        AssignProp(*sub, path.substr(dot + 1), raw, line);
        return;
    }
    if (p->kind == PropKind::Object || !p->writable || !p->set)
        throw EConvertError("类 " + obj.ClassName() + " 的属性 " + p->name + " 不能写入");
    p->set(obj, ToValue(*p, raw, line));
}

}  // namespace

// The whole text is built before the single write, so a property getter that throws leaves the
// stream untouched.
bool ObjectToStream(TStream& s, const TObject& obj) {
    std::string out = "object : " + obj.ClassName() + "\r\n";
    WriteProps(out, obj, "");
    out += "end\r\n";
    StringToStream(s, out);
    return true;
}

// Reads the rest of the stream, then handles it line by line up to "end". Properties are set as
// their lines are met, so an error further down leaves the earlier ones changed. The class name in
// the first line is not compared with obj.
bool ObjectFromStream(TStream& s, TObject& obj) {
    int64_t left = s.Size() - s.Position();
    std::string textAll = StringFromStream(s, static_cast<int>(std::max<int64_t>(left, 0)));
    size_t pos = 0;
    bool header = false, ended = false;
    while (pos < textAll.size() && !ended) {
        size_t eol = textAll.find('\n', pos);
        std::string line = textAll.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? textAll.size() : eol + 1;
        std::string t = text::Trim(line);
        if (t.empty()) continue;
        if (!header) {
            if (t.rfind("object", 0) != 0 || t.find(':') == std::string::npos) Malformed(t);
            header = true;
            continue;
        }
        if (text::SameText(t, "end")) {
            ended = true;
            break;
        }
        // The first equals sign separates name and value, so further ones inside a quoted text
        // belong to the value.
        size_t eq = t.find('=');
        if (eq == std::string::npos) Malformed(t);
        std::string name = text::Trim(std::string_view(t).substr(0, eq));
        std::string value = text::Trim(std::string_view(t).substr(eq + 1));
        AssignProp(obj, name, ParseRaw(value, t), t);
    }
    if (!header || !ended) throw EConvertError("对象文本不完整");
    // The stream stands after the object's "end" line.
    s.SetPosition(s.Position() - static_cast<int64_t>(textAll.size() - pos));
    return true;
}

namespace {
// Four characters without a terminator, so each use states the length 4.
constexpr char kComponentMagic[4] = {'Q', 'X', 'R', 'C'};
}

// Writes the mark, the length and upper-case name of the class, then the length and bytes of the
// object text. A class TFoo thus puts 4 + 4 + 4 + 4 = 16 bytes before its text.
bool ComponentToStream(TStream& s, const TObject& component) {
    try {
        // The text goes to memory first, because its length must precede it and a failure here
        // then leaves s unwritten.
        TMemoryStream body;
        ObjectToStream(body, component);
        std::string name = text::UpperAscii(component.ClassName());
        s.Write(kComponentMagic, 4);
        IntToStream(s, static_cast<int32_t>(name.size()));
        StringToStream(s, name);
        IntToStream(s, static_cast<int32_t>(body.Size()));
        StringToStream(s, body.Data());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ComponentFromStream(TStream& s, TObject& component) {
    try {
        if (StringFromStream(s, 4) != std::string(kComponentMagic, 4)) return false;
        int32_t nameLen = IntFromStream(s);
        if (nameLen < 0 || nameLen > 1024) return false;
        // Read only to move past the name; it is not checked against the component.
        StringFromStream(s, nameLen);
        int32_t bodyLen = IntFromStream(s);
        // The length is compared with what is left in the stream before memory is taken for it.
        if (bodyLen < 0 || bodyLen > s.Size() - s.Position()) return false;
        // ObjectFromStream reads to the end of its stream, so it gets a separate one holding just
        // this body; s then stands right after the component.
        TMemoryStream body(StringFromStream(s, bodyLen));
        return ObjectFromStream(body, component);
    } catch (const std::exception&) {
        return false;
    }
}

// ---- resources ----

namespace {

struct Resource {
    std::string name, type, data;
};

std::vector<Resource>& Added() {
    // Created on the first call, so AddResource also works while other static objects are still
    // being built.
    static std::vector<Resource> list;
    return list;
}

}  // namespace

void AddResource(std::string name, std::string type, std::string data) {
    Added().push_back({std::move(name), std::move(type), std::move(data)});
}

// Added entries are searched first, so one with the same name and type as an embedded entry hides
// it; among added duplicates the earliest wins. The result is a copy, so later additions do not
// affect it.
std::string ResourceData(std::string_view name, std::string_view type) {
    for (const Resource& r : Added())
        if (text::SameText(r.name, name) && text::SameText(r.type, type)) return r.data;
    for (const auto& r : detail::EmbeddedResources())
        if (text::SameText(r.name, name) && text::SameText(r.type, type))
            return std::string(reinterpret_cast<const char*>(r.data), r.size);
    throw EResNotFound("找不到资源 " + std::string(name));
}

std::string StringFromResource(std::string_view name, std::string_view type) {
    std::string data = ResourceData(name, type);
    if (size_t nul = data.find('\0'); nul != std::string::npos) data.resize(nul);
    return data;
}

std::string BitmapFromResource(std::string_view name) {
    std::string dib = ResourceData(name, "BITMAP");
    // This minimum also covers the reads below, the last of which ends at byte 36.
    if (dib.size() < 40) throw EConvertError("无效的位图");
    auto le32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, dib.data() + at, 4);
        return v;
    };
    uint32_t headerSize = le32(0);
    uint16_t bitCount;
    std::memcpy(&bitCount, dib.data() + 14, 2);
    // A header under 40 bytes has no colour count at offset 32, so the field is read only from
    // longer ones.
    uint32_t colours = headerSize >= 40 ? le32(32) : 0;
    // A count of 0 at 8 bits or fewer means the full palette, 2 to the power of the depth.
    if (colours == 0 && bitCount <= 8) colours = 1u << bitCount;
    // Where the pixels start in the file: 14 bytes of file header, the bitmap header, then 4 bytes
    // per palette entry. A 40-byte header at 8 bits with count 0 gives 14 + 40 + 1024 = 1078; at
    // 24 bits without a palette it is 54.
    uint32_t offset = 14 + headerSize + colours * 4;
    std::string file = "BM";
    uint32_t fileSize = static_cast<uint32_t>(14 + dib.size());
    uint32_t reserved = 0;
    file.append(reinterpret_cast<const char*>(&fileSize), 4);
    file.append(reinterpret_cast<const char*>(&reserved), 4);
    file.append(reinterpret_cast<const char*>(&offset), 4);
    return file + dib;
}

}  // namespace qx
