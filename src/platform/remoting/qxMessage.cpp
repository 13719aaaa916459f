/*
 * Turns messages into frames and back: a 16-byte header, then a body of client id, names and
 * either tagged parameter values or an error. Encode measures the body with BodySize, writes it
 * with WriteBody and deflates it when that pays; DecodePayload checks the claimed size, inflates
 * and hands the bytes to DecodeBody, which reads them through In. Reader and writer must agree on
 * the layout byte for byte, and BodySize must match both. Encode and DecodePayload keep their zlib
 * streams and work buffers per thread. PreparedAnswer encodes one answer once and then frames it
 * for different clients.
 */
#include "qxMessage.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qxByteBuffer.h"
#include "qxText.h"

namespace qx::remoting {

const char* TagName(Tag t) {
    static const char* names[] = {"Empty", "Null", "Boolean", "Integer", "Int64", "Double", "Currency",
                                  "DateTime", "String", "Binary", "Guid", "Struct", "Array"};
    auto i = static_cast<size_t>(t);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

Value Value::FromVariant(const Variant& v) {
    Value r;
    r.scalar = v;
    switch (v.Type()) {
        case VarType::Empty: r.tag = Tag::Empty; break;
        case VarType::Null: r.tag = Tag::Null; break;
        case VarType::Boolean: r.tag = Tag::Boolean; break;
        case VarType::Integer: r.tag = Tag::Integer; break;
        case VarType::Int64: r.tag = Tag::Int64; break;
        case VarType::Double: r.tag = Tag::Double; break;
        case VarType::Currency: r.tag = Tag::Currency; break;
        case VarType::DateTime: r.tag = Tag::DateTime; break;
        case VarType::String: r.tag = Tag::String; break;
        case VarType::Bytes: r.tag = Tag::Binary; break;
    }
    return r;
}

Value Value::OfGuid(const Guid& g) {
    Value r;
    r.tag = Tag::Guid;
    // A GUID travels as text: Out::Val writes this 38-character string with a length prefix, 43
    // bytes with the tag, and In::Val checks it with Guid::Parse.
    r.scalar = Variant(g.ToString());
    return r;
}

Variant Value::ToVariant() const {
    if (!IsScalar()) throw EProtocolError(std::string("A scalar value was expected, found ") + TagName(tag));
    return scalar;
}

// With duplicate names the first one wins. The pointer leads into params, so it holds only until
// that list changes; null means the name is absent, where Get throws instead.
const Value* Message::Find(std::string_view n) const {
    for (auto& p : params)
        if (text::SameText(p.name, n)) return &p.value;
    return nullptr;
}

const Value& Message::Get(std::string_view n) const {
    if (auto* v = Find(n)) return *v;
    throw EProtocolError("Parameter " + std::string(n) + " not found in message " + name);
}

// ---- writing ----
namespace {

class Out {
public:
    std::vector<uint8_t> b;
    std::vector<FrameParts::Ref>* refs = nullptr;  // large binaries referenced, not copied
    void U8(uint8_t v) { b.push_back(v); }
    // Numbers go out low byte first on any machine: 0x01020304 becomes 04 03 02 01. In::U32
    // rebuilds them by the same shifts, so neither side depends on its own byte order.
    void U32(uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); }
    void I64(int64_t v) { auto u = static_cast<uint64_t>(v); for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(u >> (8 * i))); }
    void F64(double d) { int64_t v; std::memcpy(&v, &d, 8); I64(v); }
    void Raw(const void* p, size_t n) { auto* c = static_cast<const uint8_t*>(p); b.insert(b.end(), c, c + n); }
    void Str(std::string_view s) {
        if (s.size() > 0xFFFFFFFFu) throw ERemotingError("Text too long for the message");
        U32(static_cast<uint32_t>(s.size()));
        Raw(s.data(), s.size());
    }
    void Val(const Value& v);
};

// Writes the tag byte, then the content; structs and arrays recurse. A change here needs the same
// change in SizeOf, which counts these bytes beforehand, and in In::Val, which reads them back.
void Out::Val(const Value& v) {
    U8(static_cast<uint8_t>(v.tag));
    switch (v.tag) {
        case Tag::Empty: case Tag::Null: break;
        case Tag::Boolean: U8(v.scalar.AsBool() ? 1 : 0); break;
        case Tag::Integer: U32(static_cast<uint32_t>(v.scalar.AsInt())); break;
        case Tag::Int64: I64(v.scalar.AsInt64()); break;
        case Tag::Currency: I64(v.scalar.AsCurrency().raw); break;
        case Tag::Double: F64(v.scalar.AsDouble()); break;
        case Tag::DateTime: F64(v.scalar.AsDateTime().value); break;
        case Tag::String: case Tag::Guid: Str(v.scalar.AsString()); break;
        case Tag::Binary: {
            const Bytes* bytes = v.scalar.Get<Bytes>();
            if (!bytes) U32(0);
            else {
                U32(static_cast<uint32_t>(bytes->size()));
                // The length is already written; the data itself stays in the message, and
                // b.size() marks where it belongs in the stream. Such a reference is good only
                // while the message's value lives unchanged. Without refs, or below kGatherMin,
                // the bytes are copied.
                if (refs && bytes->size() >= FrameParts::kGatherMin) refs->push_back({b.size(), bytes->data(), bytes->size()});
                else Raw(bytes->data(), bytes->size());
            }
            break;
        }
        case Tag::Struct:
            Str(v.typeName);
            U32(static_cast<uint32_t>(v.items.size()));
            for (auto& it : v.items) {
                U8(it.classSwitch ? 1 : 0);
                Str(it.name);
                // An item without a value goes out as a default Value, since the reader expects
                // one after an item that is no class switch. SizeOf counts one byte for it.
                if (!it.classSwitch) Val(it.value.empty() ? Value{} : it.value.front());
            }
            break;
        case Tag::Array:
            Str(v.typeName);
            U32(static_cast<uint32_t>(v.elements.size()));
            for (auto& e : v.elements) Val(e);
            break;
    }
}

// Follows Out::Val case by case: an Integer makes 1 + 4 = 5 bytes, a three-letter String 1 + 4 + 3
// = 8.
size_t SizeOf(const Value& v) {
    size_t n = 1;
    switch (v.tag) {
        case Tag::Empty: case Tag::Null: break;
        case Tag::Boolean: n += 1; break;
        case Tag::Integer: n += 4; break;
        case Tag::Int64: case Tag::Currency: case Tag::Double: case Tag::DateTime: n += 8; break;
        case Tag::String: case Tag::Guid: {
            const std::string* s = v.scalar.Get<std::string>();
            n += 4 + (s ? s->size() : v.scalar.AsString().size());
            break;
        }
        case Tag::Binary: {
            const Bytes* b = v.scalar.Get<Bytes>();
            n += 4 + (b ? b->size() : 0);
            break;
        }
        case Tag::Struct:
            n += 4 + v.typeName.size() + 4;
            for (auto& it : v.items) n += 1 + 4 + it.name.size() + (it.classSwitch ? 0 : (it.value.empty() ? 1 : SizeOf(it.value.front())));
            break;
        case Tag::Array:
            n += 4 + v.typeName.size() + 4;
            for (auto& e : v.elements) n += SizeOf(e);
            break;
    }
    return n;
}

size_t BodySize(const Message& m) {
    // 16 bytes of client id and three 4-byte length prefixes, then the names themselves. A request
    // with three one-letter names and no parameters makes 16 + 12 + 3 + 4 = 35 bytes.
    size_t n = 16 + 12 + m.library.size() + m.interfaceName.size() + m.name.size();
    if (m.kind == MessageKind::Exception) return n + 1 + 8 + m.errorClass.size() + m.errorMessage.size();
    n += 4;
    for (auto& p : m.params) n += 4 + p.name.size() + SizeOf(p.value);
    return n;
}

void WriteBody(Out& o, const Message& m) {
    o.Raw(m.clientId.bytes.data(), 16);
    o.Str(m.library);
    o.Str(m.interfaceName);
    o.Str(m.name);
    if (m.kind == MessageKind::Exception) {
        o.U8(static_cast<uint8_t>(m.errorKind));
        o.Str(m.errorClass);
        o.Str(m.errorMessage);
    } else {
        o.U32(static_cast<uint32_t>(m.params.size()));
        for (auto& p : m.params) {
            o.Str(p.name);
            o.Val(p.value);
        }
    }
}

// Deflate and inflate streams per thread, reset for each message: small messages
// then cost no allocation. Bodies up to kSmallBody use a stream with a small hash
// table, whose reset clears 512 bytes instead of 64 KB.
constexpr size_t kSmallBody = 4096;
// Below this a body is sent as is: deflate saves a few bytes at most there (its
// header, checksum and the length prefix take ten) and costs microseconds per end.
constexpr size_t kMinCompress = 256;
struct Zip {
    z_stream d{}, ds{}, i{};
    bool dOk = false, dsOk = false, iOk = false;
    Zip() {
        dOk = deflateInit(&d, Z_BEST_SPEED) == Z_OK;
        // Window bits 12 give a 4 KB window, enough to look back over a whole small body, and
        // memory level 1 gives the small hash table. The one inflate stream below has the default
        // 32 KB window and reads the output of either.
        dsOk = deflateInit2(&ds, Z_BEST_SPEED, Z_DEFLATED, 12, 1, Z_DEFAULT_STRATEGY) == Z_OK;
        iOk = inflateInit(&i) == Z_OK;
    }
    ~Zip() {
        if (dOk) deflateEnd(&d);
        if (dsOk) deflateEnd(&ds);
        if (iOk) inflateEnd(&i);
    }
};
Zip& ThreadZip() {
    thread_local Zip z;
    return z;
}

// Bits per byte of a sample by its byte counts alone: packed or random data comes
// close to 8, anything deflate shrinks by a tenth stays well below.
double ByteEntropy(const uint8_t* p, size_t n) {
    uint32_t count[4][256] = {};  // four tables: counting stalls less on repeated bytes
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++count[0][p[i]];
        ++count[1][p[i + 1]];
        ++count[2][p[i + 2]];
        ++count[3][p[i + 3]];
    }
    for (; i < n; ++i) ++count[0][p[i]];
    // The entropy is log2(n) minus the sum of c * log2(c) divided by n. For the four bytes a a b b
    // it is 2 - (2 + 2) / 4 = 1 bit per byte. n must not be zero; the caller passes the fixed
    // sample size.
    double sum = 0;
    for (int b = 0; b < 256; ++b) {
        double c = double(count[0][b]) + count[1][b] + count[2][b] + count[3][b];
        if (c > 0) sum += c * std::log2(c);
    }
    return std::log2(double(n)) - sum / double(n);
}

// Large bodies: judge a 64 KB sample from the middle and skip compression when it
// saves less than a tenth (packed or random data). Near-random bytes are told by
// their byte counts at once (deflating the sample costs as much as a loopback send
// of the whole body); only the rest is deflated to see.
bool LooksIncompressible(Zip& z, const uint8_t* data, size_t size) {
    constexpr size_t kSample = 64u << 10;
    constexpr double kRandomBits = 7.9;
    if (size < 4 * kSample) return false;
    const uint8_t* sample = data + size / 2 - kSample / 2;
    if (ByteEntropy(sample, kSample) > kRandomBits) return true;
    if (deflateReset(&z.d) != Z_OK) return false;
    thread_local std::vector<uint8_t> out(kSample + 1024);
    z.d.next_in = const_cast<uint8_t*>(sample);
    z.d.avail_in = static_cast<uInt>(kSample);
    z.d.next_out = out.data();
    z.d.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z.d, Z_FINISH) != Z_STREAM_END) return false;
    // In whole numbers: more than 90 percent left means not worth it. For 65536 bytes in, 58983
    // out is the first size that counts as incompressible.
    return z.d.total_out * 10 > kSample * 9;
}

constexpr int kMaxDepth = 32;

// Reads a body. What the decoded values hold is counted as they come: it may not
// pass kDecodedPerByte times the body (tiny tags of many values would otherwise turn
// a request into gigabytes), and it is drawn from the caller's budget in steps.
constexpr size_t kDecodedPerByte = 16;
// Added to 16 times the body, so short messages are not held to a tiny limit: a 100-byte body may
// hold 1600 + 1048576 bytes decoded.
constexpr size_t kDecodedFree = 1u << 20;
constexpr size_t kBudgetStep = 1u << 20;
constexpr size_t kBudgetFree = 256u << 10;  // small messages never wait for the budget
// Counts in a message are only claims, so at most this many places are reserved ahead; the vectors
// then grow as entries are really read.
constexpr uint32_t kMaxReserve = 16;

// A cursor over the body that checks the remaining length before it reads. It does not own the
// bytes, which must outlive it; the texts and binaries it returns are copies.
class In {
public:
    In(const uint8_t* p, size_t n, bool utf8, DecodeBudget* budget)
        : p_(p), end_(p + n), utf8_(utf8), budget_(budget), cap_(n * kDecodedPerByte + kDecodedFree) {}
    // Counts n more bytes held by the decoded message.
    void Hold(size_t n) {
        held_ += n;
        if (held_ > cap_) throw EProtocolError("The message holds more values than its size allows");
        // The first 256 KB are free. At 300 KB held a step of 1 MB is taken, which lasts until
        // more than 1.25 MB are held; a single jump larger than a step takes what it needs at
        // once.
        if (budget_ && held_ > kBudgetFree + taken_) {
            size_t step = std::max(kBudgetStep, held_ - kBudgetFree - taken_);
            if (!budget_->Take(step)) throw EShortOfMemory(kShortOfMemoryText);
            taken_ += step;
        }
    }
    size_t Left() const { return static_cast<size_t>(end_ - p_); }
    void Need(size_t n) const { if (Left() < n) throw EProtocolError("Truncated message"); }
    uint8_t U8() { Need(1); return *p_++; }
    uint32_t U32() { Need(4); uint32_t v = 0; for (int i = 0; i < 4; ++i) v |= uint32_t(p_[i]) << (8 * i); p_ += 4; return v; }
    int64_t I64() { Need(8); uint64_t v = 0; for (int i = 0; i < 8; ++i) v |= uint64_t(p_[i]) << (8 * i); p_ += 8; return static_cast<int64_t>(v); }
    double F64() { int64_t v = I64(); double d; std::memcpy(&d, &v, 8); return d; }
    std::string Str() {
        uint32_t n = U32();
        // The order matters: length, text check, count, then the copy, so a false length fails
        // before memory is asked for. Texts up to 15 bytes are not counted, being small enough for
        // common std::string layouts to hold inline.
        Need(n);
        if (utf8_ && !IsValidUtf8(p_, n)) throw EProtocolError("A text of the message is not valid UTF-8");
        if (n > 15) Hold(n);
        std::string s(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return s;
    }
    Value Val(int depth);

private:
    const uint8_t* p_;
    const uint8_t* end_;
    bool utf8_;
    DecodeBudget* budget_;
    size_t cap_;
    size_t held_ = 0, taken_ = 0;
};

Value In::Val(int depth) {
    // Parameters start at depth 0, so 32 levels may lie below one. The limit bounds the recursion,
    // which nested arrays could otherwise drive deep enough to use up the stack.
    if (depth > kMaxDepth) throw EProtocolError("Values nested too deep");
    Hold(2 * sizeof(Value));  // the value and the room its vector keeps for the next
    Value v;
    uint8_t t = U8();
    if (t > static_cast<uint8_t>(Tag::Array)) throw EProtocolError("Unknown type tag " + std::to_string(t));
    v.tag = static_cast<Tag>(t);
    switch (v.tag) {
        case Tag::Empty: break;
        case Tag::Null: v.scalar = Variant::Null(); break;
        case Tag::Boolean: {
            uint8_t b = U8();
            if (b > 1) throw EProtocolError("Bad Boolean value");
            v.scalar = Variant(b == 1);
            break;
        }
        case Tag::Integer: v.scalar = Variant(static_cast<int32_t>(U32())); break;
        case Tag::Int64: v.scalar = Variant(I64()); break;
        case Tag::Currency: v.scalar = Variant(Currency::FromRaw(I64())); break;
        case Tag::Double: v.scalar = Variant(F64()); break;
        case Tag::DateTime: v.scalar = Variant(TDateTime(F64())); break;
        case Tag::String: v.scalar = Variant(Str()); break;
        case Tag::Guid: {
            std::string s = Str();
            // Parse serves only as a check; the text is kept as it came, so letter case and
            // missing braces survive decoding.
            if (!Guid::Parse(s)) throw EProtocolError("Bad GUID text");
            v.scalar = Variant(std::move(s));
            break;
        }
        case Tag::Binary: {
            uint32_t n = U32();
            Need(n);
            Hold(n);
            v.scalar = Variant(Bytes(p_, p_ + n));
            p_ += n;
            break;
        }
        case Tag::Struct: {
            v.typeName = Str();
            uint32_t n = U32();
            // An item takes at least 5 bytes, its kind and its name's length, so 100 bytes left
            // can hold no more than 20 items. An array element can be a lone tag, so the test
            // there is against the bytes left themselves.
            if (n > Left() / 5) throw EProtocolError("Struct item count exceeds the message");
            v.items.reserve(std::min(n, kMaxReserve));
            for (uint32_t i = 0; i < n; ++i) {
                Hold(2 * sizeof(StructItem));
                StructItem it;
                uint8_t k = U8();
                if (k > 1) throw EProtocolError("Bad struct item kind");
                it.classSwitch = k == 1;
                it.name = Str();
                if (!it.classSwitch) it.value.push_back(Val(depth + 1));
                v.items.push_back(std::move(it));
            }
            break;
        }
        case Tag::Array: {
            v.typeName = Str();
            uint32_t n = U32();
            if (n > Left()) throw EProtocolError("Array element count exceeds the message");
            v.elements.reserve(std::min(n, kMaxReserve));
            for (uint32_t i = 0; i < n; ++i) v.elements.push_back(Val(depth + 1));
            break;
        }
    }
    return v;
}

}  // namespace

bool IsValidUtf8(const uint8_t* p, size_t n) {
    size_t i = 0;
    while (i < n) {
        uint8_t c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 upward would pass
        // U+10FFFF, so they are refused here together with stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return false;
        if (n - i <= extra) return false;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

size_t EncodedSize(const Message& m) { return BodySize(m); }

std::vector<uint8_t> EncodeBody(const Message& m) {
    Out o;
    o.b.reserve(BodySize(m));
    WriteBody(o, m);
    return std::move(o.b);
}

// Texts are checked as UTF-8 in requests only; other kinds pass their bytes through as they are.
// The body must be used up exactly, so a leftover byte fails just as a missing one does.
Message DecodeBody(MessageKind kind, const uint8_t* data, size_t size, DecodeBudget* budget) {
    In in(data, size, kind == MessageKind::Request, budget);
    Message m;
    m.kind = kind;
    in.Need(16);
    for (auto& b : m.clientId.bytes) b = in.U8();
    m.library = in.Str();
    m.interfaceName = in.Str();
    m.name = in.Str();
    if (kind == MessageKind::Exception) {
        uint8_t k = in.U8();
        if (k > 2) throw EProtocolError("Unknown error kind");
        m.errorKind = static_cast<ErrorKind>(k);
        m.errorClass = in.Str();
        m.errorMessage = in.Str();
    } else {
        uint32_t n = in.U32();
        if (n > in.Left() / 5) throw EProtocolError("Parameter count exceeds the message");
        m.params.reserve(std::min(n, kMaxReserve));
        for (uint32_t i = 0; i < n; ++i) {
            in.Hold(2 * sizeof(Param));
            Param p;
            p.name = in.Str();
            p.value = in.Val(0);
            m.params.push_back(std::move(p));
        }
    }
    if (in.Left() != 0) throw EProtocolError("Trailing bytes after the message");
    return m;
}

static const uint8_t kMagic[4] = {'Q', 'X', 'R', 'M'};

// out must have room for 16 bytes. Magic, version, kind, flags and a zero byte fill the first 8,
// then come id and length, low byte first. length counts what follows the header, compressed or
// not.
void WriteHeader(const FrameHeader& h, uint8_t* out) {
    std::memcpy(out, kMagic, 4);
    out[4] = FrameHeader::kVersion;
    out[5] = static_cast<uint8_t>(h.kind);
    out[6] = h.flags;
    out[7] = 0;
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(h.id >> (8 * i));
    for (int i = 0; i < 4; ++i) out[12 + i] = static_cast<uint8_t>(h.length >> (8 * i));
}

FrameHeader ReadHeader(const uint8_t* in, uint32_t maxPackage) {
    if (std::memcmp(in, kMagic, 4) != 0) throw EProtocolError("Not a message frame");
    if (in[4] != FrameHeader::kVersion) throw EProtocolError("Unsupported frame version " + std::to_string(in[4]));
    if (in[5] < 1 || in[5] > 4) throw EProtocolError("Unknown message kind " + std::to_string(in[5]));
    // Unknown flag bits and a nonzero byte 7 are refused rather than ignored, so a frame that uses
    // them cannot be misread as a plain one.
    if ((in[6] & ~FrameHeader::kCompressed) != 0 || in[7] != 0) throw EProtocolError("Bad frame flags");
    FrameHeader h;
    h.kind = static_cast<MessageKind>(in[5]);
    h.flags = in[6];
    for (int i = 0; i < 4; ++i) h.id |= uint32_t(in[8 + i]) << (8 * i);
    for (int i = 0; i < 4; ++i) h.length |= uint32_t(in[12 + i]) << (8 * i);
    if (h.length > maxPackage)
        throw EProtocolError("Package of " + std::to_string(h.length) + " bytes exceeds the maximum of " +
                             std::to_string(maxPackage));
    return h;
}

size_t FrameParts::Size() const {
    size_t n = bytes.size();
    for (auto& r : refs) n += r.size;
    return n;
}

namespace {

// The frame sent as it is: the header goes before the body.
FrameParts Plain(FrameParts& parts, FrameHeader& h, size_t size) {
    // The bytes already have room for the header at the front. parts is moved from, so callers
    // return the result at once and touch parts no more. References stay in it uncopied.
    h.length = static_cast<uint32_t>(size);
    WriteHeader(h, parts.bytes.data());
    return std::move(parts);
}

// Measures first, so a message over the limit fails before anything is written. From there
// compression is only an attempt: a failed stream, an unpromising sample or a poor result falls
// back to Plain with the pieces untouched.
FrameParts Encode(const Message& m, uint32_t id, bool compress, uint32_t maxPackage, bool gather) {
    size_t size = BodySize(m);
    if (size > maxPackage)
        throw ERemotingError("Message of " + std::to_string(size) + " bytes exceeds the maximum package of " +
                             std::to_string(maxPackage));
    FrameHeader h;
    h.kind = m.kind;
    h.id = id;
    FrameParts parts;
    Out o;
    if (gather) o.refs = &parts.refs;
    o.b.reserve(FrameHeader::kSize + size);
    // Room for the header, filled in once the length is known. It also makes the offsets kept in
    // refs count from the start of the frame.
    o.b.resize(FrameHeader::kSize);
    WriteBody(o, m);
    parts.bytes = std::move(o.b);
    std::vector<uint8_t>& b = parts.bytes;
    size = parts.Size() - FrameHeader::kSize;
    Zip& z = ThreadZip();
    if (!compress || size < kMinCompress) return Plain(parts, h, size);
    z_stream& d = size <= kSmallBody ? z.ds : z.d;
    if (!(size <= kSmallBody ? z.dsOk : z.dOk)) return Plain(parts, h, size);
    // Judged by the largest binary when there are any, else by the body.
    if (!parts.refs.empty()) {
        auto big = std::max_element(parts.refs.begin(), parts.refs.end(),
                                    [](auto& x, auto& y) { return x.size < y.size; });
        if (LooksIncompressible(z, big->data, big->size)) return Plain(parts, h, size);
    } else if (LooksIncompressible(z, b.data() + FrameHeader::kSize, size)) {
        return Plain(parts, h, size);
    }
    // LooksIncompressible may just have run its sample through this same stream, so the reset has
    // to come after it.
    if (deflateReset(&d) != Z_OK) return Plain(parts, h, size);
    // Deflated from the pieces as they are (no body assembled first) into a kept
    // buffer of the bound's size; only what deflate wrote is copied into the frame.
    constexpr size_t kKeep = 1u << 20;
    thread_local ByteBuffer out;
    struct GiveBack {
        ~GiveBack() { out.shrink(kKeep); }
    } giveBack;
    const size_t cap = deflateBound(&d, static_cast<uLong>(size));
    out.clear();
    out.reserve(cap);
    d.next_out = out.data();
    d.avail_out = static_cast<uInt>(cap);
    auto pieces = parts.Pieces<std::pair<const uint8_t*, size_t>>(
        [](const uint8_t* p, size_t n) { return std::make_pair(p, n); });
    size_t skip = FrameHeader::kSize;  // the header is not part of the body
    int rc = Z_OK;
    for (size_t i = 0; i < pieces.size() && rc == Z_OK; ++i) {
        auto [p, n] = pieces[i];
        // Only the first piece gives up bytes here: 100 bytes with the header in front leave 84 to
        // deflate, and skip is 0 from then on.
        size_t cut = std::min(skip, n);
        skip -= cut;
        d.next_in = const_cast<uint8_t*>(p + cut);
        d.avail_in = static_cast<uInt>(n - cut);
        const bool last = i + 1 == pieces.size();
        // deflate may answer an empty piece with Z_BUF_ERROR, which would end the loop; the last
        // piece goes in even when empty, because Z_FINISH has to close the stream.
        if (d.avail_in == 0 && !last) continue;
        rc = deflate(&d, last ? Z_FINISH : Z_NO_FLUSH);
        if (!last && rc == Z_OK && d.avail_in != 0) rc = Z_BUF_ERROR;  // the bound was too small
    }
    // The 4 counted here hold the unpacked length in front of the stream. A 1000-byte body is sent
    // compressed only when deflate made 995 bytes or fewer.
    if (rc != Z_STREAM_END || d.total_out + 4 >= size) return Plain(parts, h, size);
    std::vector<uint8_t> frame(FrameHeader::kSize + 4 + d.total_out);
    std::memcpy(frame.data() + FrameHeader::kSize + 4, out.data(), d.total_out);
    uint32_t n = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) frame[FrameHeader::kSize + i] = static_cast<uint8_t>(n >> (8 * i));
    h.flags = FrameHeader::kCompressed;
    h.length = static_cast<uint32_t>(d.total_out + 4);
    WriteHeader(h, frame.data());
    parts.bytes = std::move(frame);
    // The stream holds the binaries now; references left here would add them to the frame a second
    // time.
    parts.refs.clear();
    return parts;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Message& m, uint32_t id, bool compress, uint32_t maxPackage) {
    return std::move(Encode(m, id, compress, maxPackage, false).bytes);
}

// The parts may point into m's binaries, so m must stay alive and unchanged until they have been
// sent.
FrameParts EncodeFrameParts(const Message& m, uint32_t id, bool compress, uint32_t maxPackage) {
    return Encode(m, id, compress, maxPackage, true);
}

PreparedAnswer::PreparedAnswer(const Message& answer, bool compress, uint32_t maxPackage)
    : kind_(answer.kind), maxPackage_(maxPackage) {
    // With the library emptied, the part that differs per client has a fixed length of 20 bytes
    // and can be cut off; Frame writes the real one in its place.
    Message rest = answer;
    rest.library.clear();
    Out o;
    WriteBody(o, rest);
    // Everything after the client id and the empty library's length.
    tail_.assign(o.b.begin() + 16 + 4, o.b.end());
    // adler32_z with a null buffer gives the start value 1. The tail's checksum is kept so that
    // Frame can combine it with the head's without reading the tail again.
    tailAdler_ = adler32_z(adler32_z(0, nullptr, 0), tail_.data(), tail_.size());
    if (!compress || tail_.size() < kMinCompress) return;
    // A raw deflate stream of its own: nothing in it refers to what comes before, so it
    // follows any stream flushed whole (Z_FULL_FLUSH) before it.
    z_stream d{};
    if (deflateInit2(&d, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    std::vector<uint8_t> out(deflateBound(&d, static_cast<uLong>(tail_.size())));
    d.next_in = tail_.data();
    d.avail_in = static_cast<uInt>(tail_.size());
    d.next_out = out.data();
    d.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&d, Z_FINISH);
    out.resize(d.total_out);
    deflateEnd(&d);
    // The 64 bytes allow for what Frame adds, such as length prefix, zlib header, flush and
    // checksum: 1000 bytes must shrink to 935 or fewer. Otherwise deflated_ stays empty, which
    // Frame takes as the sign to send plain.
    if (rc == Z_STREAM_END && out.size() + 64 < tail_.size()) deflated_ = std::move(out);
}

FrameParts PreparedAnswer::Frame(const Guid& clientId, const std::string& library, uint32_t id) const {
    Out head;
    head.Raw(clientId.bytes.data(), 16);
    head.Str(library);
    const size_t size = head.b.size() + tail_.size();
    if (size > maxPackage_)
        throw ERemotingError("Message of " + std::to_string(size) + " bytes exceeds the maximum package of " +
                             std::to_string(maxPackage_));
    FrameHeader h;
    h.kind = kind_;
    h.id = id;
    FrameParts parts;
    std::vector<uint8_t>& b = parts.bytes;
    if (deflated_.empty()) {
        b.reserve(FrameHeader::kSize + size);
        b.resize(FrameHeader::kSize);
        b.insert(b.end(), head.b.begin(), head.b.end());
        b.insert(b.end(), tail_.begin(), tail_.end());
        h.length = static_cast<uint32_t>(size);
        WriteHeader(h, b.data());
        return parts;
    }
    // The client id and library deflated and flushed whole, then the prepared blocks,
    // in one zlib stream: its header, and the checksum of the whole body at its end.
    thread_local struct Raw {
        z_stream d{};
        bool ok = deflateInit2(&d, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        ~Raw() {
            if (ok) deflateEnd(&d);
        }
    } raw;
    if (!raw.ok || deflateReset(&raw.d) != Z_OK) throw ERemotingError("Cannot deflate");
    // The bound, and the empty block a full flush ends with.
    std::vector<uint8_t> lead(deflateBound(&raw.d, static_cast<uLong>(head.b.size())) + 16);
    raw.d.next_in = head.b.data();
    raw.d.avail_in = static_cast<uInt>(head.b.size());
    raw.d.next_out = lead.data();
    raw.d.avail_out = static_cast<uInt>(lead.size());
    // A full flush ends on a byte boundary, without a final block, and forgets the history, so the
    // prepared blocks can be joined on byte for byte. An output filled to its last byte could mean
    // that the flush is unfinished, so it counts as failure.
    if (deflate(&raw.d, Z_FULL_FLUSH) != Z_OK || raw.d.avail_in != 0 || raw.d.avail_out == 0)
        throw ERemotingError("Cannot deflate");
    const size_t leadSize = lead.size() - raw.d.avail_out;
    const uLong adler = adler32_combine(adler32_z(adler32_z(0, nullptr, 0), head.b.data(), head.b.size()), tailAdler_,
                                        static_cast<z_off_t>(tail_.size()));
    // 4 for the unpacked length, 2 for the zlib header and 4 for the checksum. With 30 bytes of
    // lead and 500 prepared, the payload has 540.
    const size_t length = 4 + 2 + leadSize + deflated_.size() + 4;
    b.reserve(FrameHeader::kSize + length);
    b.resize(FrameHeader::kSize);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(size >> (8 * i)));
    b.push_back(0x78);  // deflate with a 32 KB window
    b.push_back(0x01);  // fastest; the check bits make 0x7801 a multiple of 31
    b.insert(b.end(), lead.begin(), lead.begin() + static_cast<std::ptrdiff_t>(leadSize));
    b.insert(b.end(), deflated_.begin(), deflated_.end());
    // zlib wants its checksum high byte first, unlike the numbers of the frame.
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(adler >> (8 * i)));
    h.flags = FrameHeader::kCompressed;
    h.length = static_cast<uint32_t>(length);
    WriteHeader(h, b.data());
    return parts;
}

Message DecodePayload(const FrameHeader& h, const std::vector<uint8_t>& payload, uint32_t maxPackage,
                      DecodeBudget* budget) {
    return DecodePayload(h, payload.data(), payload.size(), maxPackage, budget);
}

Message DecodePayload(const FrameHeader& h, const uint8_t* payload, size_t size, uint32_t maxPackage,
                      DecodeBudget* budget) {
    if (size != h.length) throw EProtocolError("Truncated frame");
    if (!(h.flags & FrameHeader::kCompressed)) return DecodeBody(h.kind, payload, size, budget);
    uint32_t n = InflatedSize(h, payload, size, maxPackage);
    // The inflated body is decoded into values, so its buffer is kept per thread; it
    // grows in steps with what really comes out, and a large one is given back after.
    constexpr size_t kFirstStep = 1u << 20;
    constexpr size_t kKeep = 1u << 20;
    thread_local ByteBuffer body;
    struct GiveBack {
        // Also runs when DecodeBody throws; the decoded values hold copies, so nothing points into
        // this buffer afterwards.
        ~GiveBack() {
            body.clear();
            body.shrink(kKeep);
        }
    } giveBack;
    body.clear();
    body.reserve(std::min<size_t>(n, kFirstStep));
    Zip& z = ThreadZip();
    if (!z.iOk || inflateReset(&z.i) != Z_OK) throw ERemotingError("Cannot inflate");
    z.i.next_in = const_cast<uint8_t*>(payload + 4);
    z.i.avail_in = static_cast<uInt>(size - 4);
    size_t out = 0;
    int rc = Z_OK;
    for (;;) {
        if (out == body.capacity()) {
            if (out >= n) break;  // full and more is coming: longer than it claimed
            body.resize(out);
            // Four times what came out so far: a 10 MB body moves 5 MB on its way up.
            body.reserve(std::min<size_t>(n, std::max(kFirstStep, 4 * body.capacity())));
        }
        z.i.next_out = body.data() + out;
        z.i.avail_out = static_cast<uInt>(body.capacity() - out);
        rc = inflate(&z.i, Z_NO_FLUSH);
        out = body.capacity() - z.i.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        // With input left, Z_BUF_ERROR only means the output is full, and the next round makes
        // room.
        if (rc == Z_BUF_ERROR && z.i.avail_in == 0) break;  // input ended before the stream
    }
    // All three must hold: the stream closed with its checksum, as many bytes as claimed, and no
    // input behind it. A kept buffer may be larger than n, so out can also exceed n and is caught
    // here.
    if (rc != Z_STREAM_END || out != n || z.i.avail_in != 0) throw EProtocolError("Bad compressed frame");
    body.resize(out);
    return DecodeBody(h.kind, body.data(), n, budget);
}

// For a plain frame this is the payload's own size. For a compressed one the claimed length is
// read and tested but nothing is inflated, so DecodePayload can call it before reserving memory.
uint32_t InflatedSize(const FrameHeader& h, const uint8_t* payload, size_t size, uint32_t maxBody) {
    if (!(h.flags & FrameHeader::kCompressed)) return static_cast<uint32_t>(size);
    if (size < 4) throw EProtocolError("Truncated compressed frame");
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(payload[i]) << (8 * i);
    if (n > maxBody)
        throw EProtocolError("Package of " + std::to_string(n) + " bytes exceeds the maximum of " +
                             std::to_string(maxBody));
    // A deflate stream expands at most about 1032:1; a larger claim is a lie.
    if (static_cast<uint64_t>(n) > static_cast<uint64_t>(size) * 1032 + 64) throw EProtocolError("Bad compressed frame");
    return n;
}

}  // namespace qx::remoting
