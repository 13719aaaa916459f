/*
 * Moves objects to and from XML by walking their property tables. On the way out, AppendObject
 * makes the element and WriteProperties fills it, asking PropertyText for each plain value and
 * calling itself for sub-objects. On the way in, ReadProperties looks up each property's element
 * and passes its text to ParseValue, or takes the default from ResetValue where the element is
 * absent. PropertyText and the two value functions must stay in step for each kind, because values
 * left out on writing come back only through the defaults.
 */
#include "qxObjectStorage.h"

#include <charconv>
#include <cstdio>

#include "qxText.h"

namespace qx::xml {

namespace {

const char* const kInvalidValue = "Invalid property value";

// std::to_chars gives the shortest text that ParseDouble reads back to the same value, whatever
// the locale. Such a text has at most 24 characters, so the buffer suffices.
std::string DoubleText(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

double ParseDouble(const std::string& s) {
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // The whole text must be used up: "1.5x" stops at the x and throws, and so does a leading
    // blank or plus sign.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty())
        throw EConvertError("'" + s + "' is not a valid floating point value");
    return d;
}

std::string HexText(const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string r;
    for (uint8_t c : b) {
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

// Takes both letter cases, though HexText writes capitals. "1f" gives 1 * 16 + 15 = 31; an odd
// number of digits throws, and an empty text gives no bytes.
Bytes ParseHex(const std::string& s) {
    auto nib = [&](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw EConvertError(kInvalidValue);
    };
    if (s.size() % 2) throw EConvertError(kInvalidValue);
    Bytes r;
    for (std::size_t i = 0; i < s.size(); i += 2) r.push_back(static_cast<uint8_t>(nib(s[i]) * 16 + nib(s[i + 1])));
    return r;
}

// The zero and empty values here are the ones PropertyText leaves out. Changing one side alone
// would make an omitted property come back different.
Variant ResetValue(const PropInfo& p) {
    switch (p.kind) {
        case PropKind::Integer: return Variant(int32_t(0));
        case PropKind::Int64: return Variant(int64_t(0));
        case PropKind::Double: return Variant(0.0);
        case PropKind::Currency: return Variant(Currency());
        case PropKind::DateTime: return Variant(TDateTime());
        case PropKind::Boolean: return Variant(false);
        case PropKind::String: return Variant(std::string());
        case PropKind::Enum: return Variant(int32_t(0));
        case PropKind::Bytes: return Variant(Bytes());
        case PropKind::Variant: return Variant();
        case PropKind::Object: break;
    }
    return Variant();
}

Variant ParseValue(const PropInfo& p, const std::string& s) {
    switch (p.kind) {
        case PropKind::Integer: {
            int64_t v = ParseInt64(s);
            // Parsing in 64 bits first lets the range be tested before narrowing: "2147483648"
            // parses but is one above the 32-bit maximum, so it throws.
            if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("'" + s + "' is not a valid integer value");
            return Variant(static_cast<int32_t>(v));
        }
        case PropKind::Int64: return Variant(ParseInt64(s));
        case PropKind::Double: return Variant(ParseDouble(s));
        case PropKind::Currency: return Variant(Currency::Parse(s));
        // A date is stored as its plain floating-point value, not as a calendar text.
        case PropKind::DateTime: return Variant(TDateTime(ParseDouble(s)));
        case PropKind::Boolean:
            if (text::SameText(s, "True")) return Variant(true);
            if (text::SameText(s, "False")) return Variant(false);
            throw EConvertError(kInvalidValue);
        case PropKind::String: return Variant(s);
        case PropKind::Enum: {
            // Without an enumType no name can match, so the text is refused.
            auto o = p.enumType ? p.enumType->OrdinalOf(s) : std::nullopt;
            if (!o) throw EConvertError(kInvalidValue);
            return Variant(static_cast<int32_t>(*o));
        }
        case PropKind::Bytes: return Variant(ParseHex(s));
        // The element does not record the value's type, so a Variant that held the number 5 comes
        // back as the text "5".
        case PropKind::Variant: return Variant(s);
        case PropKind::Object: break;
    }
    return Variant();
}

}  // namespace

int64_t ParseInt64(const std::string& s) {
    int64_t v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    // std::from_chars accepts a minus sign but no plus, so one plus is skipped by hand: "+42"
    // gives 42. Overflow and trailing characters end in the exception below.
    if (b != e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    if (s.empty() || r.ec != std::errc() || r.ptr != e)
        throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

std::optional<std::string> PropertyText(const PropInfo& p, const TObject& obj) {
    // A property that cannot be written back is left out, and sub-objects are the business of
    // WriteProperties.
    if (!p.writable || !p.get || p.kind == PropKind::Object) return std::nullopt;
    Variant v = p.get(obj);
    switch (p.kind) {
        case PropKind::Enum: {
            int o = v.AsInt();
            std::string n = p.enumType ? p.enumType->NameOf(o) : std::string();
            // An ordinal without a name is written as its number.
            return n.empty() ? std::to_string(o) : n;
        }
        case PropKind::Boolean: return std::string(v.AsBool() ? "True" : "False");
        case PropKind::String: {
            std::string s = v.AsString();
            if (s.empty()) return std::nullopt;
            return s;
        }
        case PropKind::Integer:
        case PropKind::Int64: {
            int64_t i = v.AsInt64();
            if (i == 0) return std::nullopt;
            return std::to_string(i);
        }
        case PropKind::Double: {
            double d = v.AsDouble();
            if (d == 0) return std::nullopt;
            return DoubleText(d);
        }
        case PropKind::Currency: {
            Currency c = v.AsCurrency();
            if (c.raw == 0) return std::nullopt;
            return c.ToString();
        }
        case PropKind::DateTime: {
            TDateTime t = v.AsDateTime();
            if (t.value == 0) return std::nullopt;
            return DoubleText(t.value);
        }
        case PropKind::Bytes: {
            Bytes b = v.AsBytes();
            if (b.empty()) return std::nullopt;
            return HexText(b);
        }
        case PropKind::Variant: {
            if (v.IsEmptyOrNull()) return std::nullopt;
            return v.AsString();
        }
        case PropKind::Object: break;
    }
    return std::nullopt;
}

// Only appends, without looking at children already there. A second call on the same node would
// double them, and ReadProperties would take the first of each.
void WriteProperties(pugi::xml_node node, const TObject& obj) {
    for (const PropInfo* p : obj.Properties().All()) {
        if (!p->writable) continue;
        if (p->kind == PropKind::Object) {
            // A writable sub-object travels as an element named by the property.
            if (!p->object) continue;
            // A null sub-object leaves no element, while one with nothing to write still leaves an
            // empty element. The recursion needs sub-objects that never lead back to their owner.
            if (const TObject* sub = p->object(obj)) WriteProperties(node.append_child(p->name.c_str()), *sub);
            continue;
        }
        // The text enters the tree unescaped; escaping is done when the tree is turned into text.
        if (auto t = PropertyText(*p, obj))
            node.append_child(p->name.c_str()).append_child(pugi::node_pcdata).set_value(t->c_str());
    }
}

pugi::xml_node AppendObject(pugi::xml_node parent, const TObject& obj) {
    pugi::xml_node n = parent.append_child(obj.ClassName().c_str());
    WriteProperties(n, obj);
    return n;
}

// The property table drives the loop, not the XML, so unknown elements are ignored, their order
// does not matter, and the first of several equal names counts.
void ReadProperties(const pugi::xml_node& node, TObject& obj) {
    for (const PropInfo* p : obj.Properties().All()) {
        if (!p->writable) continue;
        pugi::xml_node e = ChildNoCase(node, p->name);
        if (p->kind == PropKind::Object) {
            if (!p->object) continue;
            // Sub-objects are filled in place and never created here; a null one is skipped.
            if (TObject* sub = p->object(obj)) {
                if (e) ReadProperties(e, *sub);
                else ReadProperties(pugi::xml_node(), *sub);
            }
            continue;
        }
        if (!p->set) continue;
        // The value is parsed before the setter runs, so a bad text leaves this property as it
        // was. An element that is present but empty is still parsed: it gives an empty String but
        // throws for a number.
        p->set(obj, e ? ParseValue(*p, TextOf(e)) : ResetValue(*p));
    }
}

}  // namespace qx::xml
