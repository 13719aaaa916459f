// The binary message: a tree of tagged values (scalars, structs, arrays), the
// message that carries them (request, response, exception, event), and the
// frame that carries a message over TCP. docs/protocol.md is the byte format.
// Encoding and decoding are pure functions on buffers; decoding checks every
// length against the bytes present and the maximum package before allocating.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qxGuid.h"
#include "qxRemotingErrors.h"
#include "qxVariant.h"

namespace qx::remoting {

enum class Tag : uint8_t {
    Empty = 0, Null = 1, Boolean = 2, Integer = 3, Int64 = 4, Double = 5, Currency = 6,
    DateTime = 7, String = 8, Binary = 9, Guid = 10, Struct = 11, Array = 12
};
const char* TagName(Tag t);

struct Value;

// One entry of a struct: a named value, or a class switch (strict order).
struct StructItem {
    bool classSwitch = false;
    std::string name;  // field name, or class name of a switch
    std::vector<Value> value;  // one element for a field, none for a switch
};

struct Value {
    Tag tag = Tag::Empty;
    Variant scalar;             // Boolean .. Binary; Guid as its text
    std::string typeName;       // Struct: class name; Array: element type name
    std::vector<StructItem> items;  // Struct
    std::vector<Value> elements;    // Array

    static Value FromVariant(const Variant& v);  // Empty, Null and scalar types
    static Value OfGuid(const Guid& g);
    bool IsScalar() const { return tag <= Tag::Guid; }
    // Scalars as a Variant (Guid as text); throws EProtocolError for struct/array.
    Variant ToVariant() const;
};

enum class MessageKind : uint8_t { Request = 1, Response = 2, Exception = 3, Event = 4 };

// Exception frames say which kind of failure the server met.
enum class ErrorKind : uint8_t { General = 0, SessionNotFound = 1, Protocol = 2 };

struct Param {
    std::string name;
    Value value;
};

class Message {
public:
    MessageKind kind = MessageKind::Request;
    Guid clientId;         // the caller's session id; for events the sender's
    std::string library;   // "qxLibrary", "qxServerCoreLib"
    std::string interfaceName;  // service or sink name
    std::string name;      // operation, operation + "Response", or event name
    std::vector<Param> params;
    // A parameter's text or binary was moved out of it (TakeParam): it is not whole.
    bool taken = false;
    // Exception messages only.
    ErrorKind errorKind = ErrorKind::General;
    std::string errorClass;
    std::string errorMessage;

    void Add(std::string paramName, Value v) { params.push_back({std::move(paramName), std::move(v)}); }
    // Letter case ignored; null when absent.
    const Value* Find(std::string_view paramName) const;
    // Throws EProtocolError "Parameter X not found" when absent.
    const Value& Get(std::string_view paramName) const;
    Value& Get(std::string_view paramName) { return const_cast<Value&>(std::as_const(*this).Get(paramName)); }
};

// Memory a message may take while it is decoded, drawn in steps of about 1 MB once it
// holds more than 256 KB (smaller messages take nothing from it).
class DecodeBudget {
public:
    virtual ~DecodeBudget() = default;
    // Takes n more bytes; false refuses them (the decoding fails with EShortOfMemory).
    virtual bool Take(size_t n) = 0;
};

// Body bytes of a message (without frame header) and back. Texts of a request must be
// valid UTF-8 (EProtocolError otherwise); other kinds are taken as they come. What the
// decoded values hold may not pass 16 times the body plus 1 MB (EProtocolError).
std::vector<uint8_t> EncodeBody(const Message& m);
Message DecodeBody(MessageKind kind, const uint8_t* data, size_t size, DecodeBudget* budget = nullptr);
// Bytes the body of m takes (what a decoded message holds, roughly).
size_t EncodedSize(const Message& m);
bool IsValidUtf8(const uint8_t* p, size_t n);

// Frame header: "QXRM", version 1, kind, flags (bit 0: compressed), 0, id, length.
struct FrameHeader {
    static constexpr size_t kSize = 16;
    static constexpr uint8_t kVersion = 1;
    static constexpr uint8_t kCompressed = 1;
    MessageKind kind = MessageKind::Request;
    uint8_t flags = 0;
    uint32_t id = 0;
    uint32_t length = 0;  // payload bytes that follow
};

void WriteHeader(const FrameHeader& h, uint8_t* out);
// Validates magic, version, kind, flags and length <= maxPackage; EProtocolError otherwise.
FrameHeader ReadHeader(const uint8_t* in, uint32_t maxPackage);

// A whole frame. Compresses (zlib) when asked and the payload gets smaller.
// Throws ERemotingError when the body exceeds maxPackage.
std::vector<uint8_t> EncodeFrame(const Message& m, uint32_t id, bool compress, uint32_t maxPackage);
// A frame in pieces: binaries of at least kGatherMin bytes are not copied into
// bytes but referenced where they belong, so the frame is sent from the message
// itself (gather write); the message must outlive the parts. Compressed frames
// are whole. Same bytes on the wire as EncodeFrame.
struct FrameParts {
    static constexpr size_t kGatherMin = 256u << 10;
    struct Ref {
        size_t at;  // the binary goes before bytes[at]
        const uint8_t* data;
        size_t size;
    };
    std::vector<uint8_t> bytes;
    std::vector<Ref> refs;  // in order of at
    size_t Size() const;
    // Every piece in order, for a gather write.
    template <class Buffer, class Make> std::vector<Buffer> Pieces(Make make) const {
        std::vector<Buffer> out;
        out.reserve(2 * refs.size() + 1);
        size_t from = 0;
        for (auto& r : refs) {
            if (r.at > from) out.push_back(make(bytes.data() + from, r.at - from));
            out.push_back(make(r.data, r.size));
            from = r.at;
        }
        if (bytes.size() > from) out.push_back(make(bytes.data() + from, bytes.size() - from));
        return out;
    }
};
FrameParts EncodeFrameParts(const Message& m, uint32_t id, bool compress, uint32_t maxPackage);

// An answer whose kind, names and values never change (the service definition document):
// what follows the parts a request decides (its client id and library, which lead the
// body) is encoded, and deflated, once; each frame then costs a copy and the deflate of
// those few bytes, its payload a zlib stream of two parts that decodes as EncodeFrame's
// does. Throws ERemotingError, as EncodeFrame, when the body exceeds maxPackage. Frame is
// safe from any thread.
class PreparedAnswer {
public:
    PreparedAnswer(const Message& answer, bool compress, uint32_t maxPackage);
    FrameParts Frame(const Guid& clientId, const std::string& library, uint32_t id) const;

private:
    MessageKind kind_;
    uint32_t maxPackage_;
    std::vector<uint8_t> tail_;      // the body after the client id and the library
    std::vector<uint8_t> deflated_;  // tail_ as raw deflate blocks, the last one final; empty: sent as it is
    unsigned long tailAdler_ = 0;
};
// Payload of a frame whose header was read: inflates if flagged (the declared size
// is checked against maxPackage first; the output grows in steps with what the stream
// really yields) and decodes the message.
Message DecodePayload(const FrameHeader& h, const std::vector<uint8_t>& payload, uint32_t maxPackage,
                      DecodeBudget* budget = nullptr);
Message DecodePayload(const FrameHeader& h, const uint8_t* payload, size_t size, uint32_t maxPackage,
                      DecodeBudget* budget = nullptr);
// The body size a payload claims (its length when not compressed); EProtocolError when
// the claim is over maxBody or more than deflate can yield from the payload.
uint32_t InflatedSize(const FrameHeader& h, const uint8_t* payload, size_t size, uint32_t maxBody);

inline constexpr uint32_t kDefaultMaxPackage = 1048576000;
inline constexpr uint32_t kDefaultMaxRequest = 64u << 20;

// Completion condition for reading a buffer whole in as few reads as the socket
// allows (asio's transfer_all reads at most 64 KB per call).
struct WholeBuffer {
    template <class E> size_t operator()(const E& ec, size_t) const { return ec ? 0 : (size_t(1) << 30); }
};

}  // namespace qx::remoting
