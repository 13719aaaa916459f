// Byte format: values, messages and frames round-trip and match the worked example
// of docs/protocol.md byte for byte; bad input is refused with EProtocolError before
// anything large is allocated (this program counts its allocations to see it).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <map>
#include <regex>
#include <sstream>

#include "AllocationCount.h"
#include "qxMessage.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::remoting;

namespace {

// Covers many value kinds in one message: scalars, a GUID, a struct and an array. The client id
// and ASender are new GUIDs on each call, so two samples are never byte for byte the same; a test
// that compares must keep the one it encoded. The 1000 equal bytes of AData give deflate something
// to shrink.
Message SampleRequest() {
    Message m;
    m.kind = MessageKind::Request;
    m.clientId = Guid::New();
    m.library = "qxLibrary";
    m.interfaceName = "qxBillService";
    m.name = "SaveBillData";
    m.Add("AInt", Value::FromVariant(Variant(int32_t(-7))));
    m.Add("AId", Value::FromVariant(Variant(int64_t(1) << 40)));
    m.Add("AText", Value::FromVariant(Variant(std::string("保存单据数据"))));
    m.Add("ADate", Value::FromVariant(Variant(TDateTime(45000.25))));
    m.Add("AMoney", Value::FromVariant(Variant(Currency::FromRaw(123456))));
    m.Add("AFlag", Value::FromVariant(Variant(true)));
    m.Add("AData", Value::FromVariant(Variant(Bytes(1000, 7))));
    m.Add("ASender", Value::OfGuid(Guid::New()));
    Value s;
    s.tag = Tag::Struct;
    s.typeName = "Entity";
    // The first item is a class switch, which carries a name and no value; the field after it
    // holds one. The round-trip test counts both items and looks at the switch.
    s.items.push_back({true, "Entity", {}});
    s.items.push_back({false, "id", {Value::FromVariant(Variant(int64_t(5)))}});
    m.Add("ARec", s);
    Value a;
    a.tag = Tag::Array;
    a.typeName = "Int64";
    a.elements.push_back(Value::FromVariant(Variant(int64_t(1))));
    a.elements.push_back(Value::FromVariant(Variant(int64_t(2))));
    m.Add("AArr", a);
    return m;
}

// Takes a message through the path a receiver follows: header first, then the payload with that
// header's help. The id 42 must come back, and the length in the header must count the payload
// alone, without the header's own bytes.
Message Roundtrip(const Message& m, bool compress) {
    auto frame = EncodeFrame(m, 42, compress, kDefaultMaxPackage);
    FrameHeader h = ReadHeader(frame.data(), kDefaultMaxPackage);
    EXPECT_EQ(h.id, 42u);
    EXPECT_EQ(h.length + FrameHeader::kSize, frame.size());
    std::vector<uint8_t> payload(frame.begin() + FrameHeader::kSize, frame.end());
    return DecodePayload(h, payload, kDefaultMaxPackage);
}

}  // namespace

TEST(RemotingMessage, RequestRoundTripsWithAndWithoutCompression) {
    Message m = SampleRequest();
    for (bool compress : {false, true}) {
        Message r = Roundtrip(m, compress);
        EXPECT_EQ(r.clientId, m.clientId);
        EXPECT_EQ(r.library, "qxLibrary");
        EXPECT_EQ(r.interfaceName, "qxBillService");
        EXPECT_EQ(r.name, "SaveBillData");
        ASSERT_EQ(r.params.size(), m.params.size());
        for (size_t i = 0; i < m.params.size(); ++i) {
            EXPECT_EQ(r.params[i].name, m.params[i].name);
            EXPECT_EQ(r.params[i].value.tag, m.params[i].value.tag);
            // Only scalars are compared here; the struct and the array hold their content in items
            // and elements, which are looked at after the loop.
            if (m.params[i].value.IsScalar()) {
                EXPECT_EQ(r.params[i].value.scalar, m.params[i].value.scalar);
            }
        }
        // The name is written in lower case on purpose: parameters are found whatever the case of
        // their letters.
        EXPECT_EQ(r.Get("arec").items.size(), 2u);
        EXPECT_TRUE(r.Get("ARec").items[0].classSwitch);
        EXPECT_EQ(r.Get("AArr").elements[1].scalar.AsInt64(), 2);
    }
}

// An answer prepared once and framed for each request (the service definition) reads
// back as the same answer encoded whole: the request's client id and library, whatever
// their length, then the prepared names and values; compressed where deflate pays.
TEST(RemotingMessage, APreparedAnswerReadsBackAsTheAnswerEncodedWhole) {
    std::string document;
    // 3000 elements that differ only in their number, so the text is long and shrinks well.
    for (int i = 0; i < 3000; ++i) document += "<Operation Name=\"Op" + std::to_string(i) + "\">服务定义</Operation>";
    Message answer;
    answer.kind = MessageKind::Response;
    answer.interfaceName = "qxRemoting";
    answer.name = "GetServiceDefinitionResponse";
    answer.Add("Result", Value::FromVariant(Variant(document)));
    const struct {
        std::string library;
        bool compress;
    } cases[] = {{"", true}, {"qxLibrary", true}, {std::string(20000, 'L'), true}, {"qxLibrary", false}};
    // The library is written for each request in front of the prepared part, so it is tried empty,
    // short and at 20000 bytes: neither its length nor the compression may disturb what follows
    // it.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.library.size()) + (c.compress ? " compressed" : " plain"));
        const PreparedAnswer prepared(answer, c.compress, kDefaultMaxPackage);
        const Guid client = Guid::New();
        // Client id, library and request id are given only now; the prepared answer knows none of
        // them.
        const FrameParts parts = prepared.Frame(client, c.library, 77);
        const FrameHeader h = ReadHeader(parts.bytes.data(), kDefaultMaxPackage);
        EXPECT_EQ(h.id, 77u);
        EXPECT_EQ(h.kind, MessageKind::Response);
        EXPECT_EQ((h.flags & FrameHeader::kCompressed) != 0, c.compress);
        ASSERT_EQ(parts.bytes.size(), FrameHeader::kSize + h.length);
        const std::vector<uint8_t> payload(parts.bytes.begin() + FrameHeader::kSize, parts.bytes.end());
        const Message read = DecodePayload(h, payload, kDefaultMaxPackage);
        EXPECT_EQ(read.clientId, client);
        EXPECT_EQ(read.library, c.library);
        EXPECT_EQ(read.interfaceName, "qxRemoting");
        EXPECT_EQ(read.name, "GetServiceDefinitionResponse");
        EXPECT_EQ(read.Get("Result").scalar.AsString(), document);
        Message whole = answer;
        whole.clientId = client;
        whole.library = c.library;
        if (c.compress) {
            // The whole answer is encoded without compression for this comparison, so a compressed
            // frame must be under a quarter of the plain size, the long library included.
            EXPECT_LT(parts.bytes.size(), EncodeFrame(whole, 77, false, kDefaultMaxPackage).size() / 4);
        }
    }
    // A body over the maximum package is refused as EncodeFrame refuses it.
    const PreparedAnswer small(answer, true, 1000);
    // Preparing an answer over the limit succeeds, since the constructor stands outside the
    // expectation; the refusal comes when it is framed.
    EXPECT_THROW(small.Frame(Guid::New(), "", 1), ERemotingError);
}

TEST(RemotingMessage, CompressionShrinksRepetitivePayloads) {
    Message m = SampleRequest();
    EXPECT_LT(EncodeFrame(m, 1, true, kDefaultMaxPackage).size(), EncodeFrame(m, 1, false, kDefaultMaxPackage).size());
    // Byte 6 of a frame holds the flags. Comparing the whole byte also shows that no other flag is
    // set.
    EXPECT_EQ(EncodeFrame(m, 1, true, kDefaultMaxPackage)[6], FrameHeader::kCompressed);
}

// Large binaries: random bytes go as they are (deflate cannot shrink them); a
// repeated random block and plain text shrink and are sent compressed. Every form,
// sent whole or from the message itself, reads back the same.
TEST(RemotingMessage, LargeBinariesAreCompressedOnlyWhenTheyShrink) {
    constexpr size_t kSize = 1u << 20;
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    Bytes random(kSize), repeated(kSize), text(kSize);
    for (auto& b : random) b = static_cast<uint8_t>(rng());
    // The block repeats every 1024 bytes, well inside deflate's 32 KB window, so it shrinks
    // although the bytes of one block are random.
    for (size_t i = 0; i < kSize; ++i) repeated[i] = random[i % 1024];
    const std::string line = "销售单 XS-2026-000123 客户 10404 金额 1280.00 备注 送货上门\n";
    // Steps through the line seven bytes at a time and slips one further after every 61: i = 60
    // takes offset 420, i = 61 takes 428 instead of 427, both modulo the line's length. The text
    // therefore uses the bytes of the line without being a plain repetition of it.
    for (size_t i = 0; i < kSize; ++i) text[i] = static_cast<uint8_t>(line[(i * 7 + i / 61) % line.size()]);
    struct Case { const char* name; const Bytes* data; bool compressed; };
    for (Case c : {Case{"random", &random, false}, Case{"repeated block", &repeated, true}, Case{"text", &text, true}}) {
        Message m;
        m.library = "qxLibrary";
        m.interfaceName = "Bench";
        m.name = "Echo";
        m.Add("Data", Value::FromVariant(Variant(*c.data)));
        auto whole = EncodeFrame(m, 1, true, kDefaultMaxPackage);
        EXPECT_EQ(whole[6] == FrameHeader::kCompressed, c.compressed) << c.name;
        // The parts may refer to the message's own memory instead of copying it, so the message
        // has to live until its pieces have been gathered.
        FrameParts parts = EncodeFrameParts(m, 1, true, kDefaultMaxPackage);
        std::vector<uint8_t> sent;
        parts.Pieces<int>([&](const uint8_t* p, size_t n) {
            sent.insert(sent.end(), p, p + n);
            return 0;
        });
        // Sending in pieces may not change a single byte, compressed or not; a receiver cannot
        // tell the two ways apart.
        EXPECT_EQ(sent, whole) << c.name;
        FrameHeader h = ReadHeader(sent.data(), kDefaultMaxPackage);
        Message r = DecodePayload(h, sent.data() + FrameHeader::kSize, sent.size() - FrameHeader::kSize,
                                  kDefaultMaxPackage);
        EXPECT_TRUE(r.Get("Data").scalar.AsBytes() == *c.data) << c.name;
    }
    // Several large binaries between other values deflate from the message's pieces
    // into the same stream as from the whole body.
    Message m;
    m.Add("Text", Value::FromVariant(Variant(text)));
    m.Add("Block", Value::FromVariant(Variant(repeated)));
    m.Add("Note", Value::FromVariant(Variant(line)));
    auto whole = EncodeFrame(m, 2, true, kDefaultMaxPackage);
    ASSERT_EQ(whole[6], FrameHeader::kCompressed);
    FrameParts parts = EncodeFrameParts(m, 2, true, kDefaultMaxPackage);
    // A compressed frame has nothing left to refer to in the message: the bytes alone are the
    // entire frame, which the next line compares.
    EXPECT_TRUE(parts.refs.empty());
    EXPECT_EQ(parts.bytes, whole);
    Message r = DecodePayload(ReadHeader(whole.data(), kDefaultMaxPackage), whole.data() + FrameHeader::kSize,
                              whole.size() - FrameHeader::kSize, kDefaultMaxPackage);
    EXPECT_TRUE(r.Get("Text").scalar.AsBytes() == text);
    EXPECT_TRUE(r.Get("Block").scalar.AsBytes() == repeated);
    EXPECT_EQ(r.Get("Note").scalar.AsString(), line);
}

// The error fields must survive together with the kind, which is read from the header and handed
// to the payload's decoder.
TEST(RemotingMessage, ExceptionMessageCarriesKindClassAndText) {
    Message m;
    m.kind = MessageKind::Exception;
    m.errorKind = ErrorKind::SessionNotFound;
    m.errorClass = "ESessionNotFound";
    m.errorMessage = "会话不存在";
    Message r = Roundtrip(m, true);
    EXPECT_EQ(r.kind, MessageKind::Exception);
    EXPECT_EQ(r.errorKind, ErrorKind::SessionNotFound);
    EXPECT_EQ(r.errorClass, "ESessionNotFound");
    EXPECT_EQ(r.errorMessage, "会话不存在");
}

TEST(RemotingMessage, BadHeadersAreRefused) {
    auto good = EncodeFrame(SampleRequest(), 1, false, kDefaultMaxPackage);
    struct Case { size_t at; uint8_t value; };
    // Each case spoils one byte of a fresh copy of a valid frame, so every refusal is due to that
    // byte alone. Byte 6 is the flags; the good frame is not compressed, and a value of 2 there
    // must not be passed over in silence.
    for (Case c : {Case{0, 'X'}, Case{4, 9}, Case{5, 0}, Case{5, 5}, Case{6, 2}, Case{7, 1}, Case{15, 0x7F}}) {
        auto f = good;
        f[c.at] = c.value;
        EXPECT_THROW(ReadHeader(f.data(), 1u << 20), EProtocolError) << "byte " << c.at;
    }
}

TEST(RemotingMessage, PackageOverTheMaximumIsRefusedFromTheHeader) {
    auto f = EncodeFrame(SampleRequest(), 1, false, kDefaultMaxPackage);
    // ReadHeader gets no buffer size, only the start of the frame and the limit, so it must decide
    // from the header's own length. The two sides fail differently: a reader throws
    // EProtocolError, a sender who builds too large a message gets ERemotingError.
    EXPECT_THROW(ReadHeader(f.data(), 100), EProtocolError);
    EXPECT_THROW(EncodeFrame(SampleRequest(), 1, false, 100), ERemotingError);
}

TEST(RemotingMessage, CompressedSizeClaimOverTheMaximumIsRefusedBeforeInflating) {
    auto f = EncodeFrame(SampleRequest(), 1, true, kDefaultMaxPackage);
    FrameHeader h = ReadHeader(f.data(), kDefaultMaxPackage);
    std::vector<uint8_t> payload(f.begin() + FrameHeader::kSize, f.end());
    // A compressed payload starts with the uncompressed size in four bytes, lowest first, so byte
    // 3 is the highest: 0x7F there claims at least 0x7F000000, or 2130706432 bytes.
    payload[3] = 0x7F;  // claims ~2 GB uncompressed
    EXPECT_THROW(DecodePayload(h, payload, kDefaultMaxPackage), EProtocolError);
    payload[3] = 0;
    // With byte 3 cleared, 0x10 in byte 2 claims at least 0x100000, or 1048576 bytes. That passes
    // the limit, so the claim must be refused for not fitting the data.
    payload[2] = 0x10;  // ~1 MB: within the maximum but a lie
    EXPECT_THROW(DecodePayload(h, payload, kDefaultMaxPackage), EProtocolError);
}

TEST(RemotingMessage, EveryTruncationOfABodyIsRefused) {
    auto body = EncodeBody(SampleRequest());
    // Runs from the empty body to one byte short of the whole. No prefix may pass for a shorter
    // valid message, so each missing byte has to be noticed, even the last.
    for (size_t n = 0; n < body.size(); ++n)
        EXPECT_THROW(DecodeBody(MessageKind::Request, body.data(), n), EProtocolError) << n;
}

TEST(RemotingMessage, RandomBodiesNeverCrashOrOverAllocate) {
    std::mt19937 rng(5);
    auto body = EncodeBody(SampleRequest());
    size_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
        auto b = body;
        // Up to four bytes change, anywhere in the body: tags, lengths, counts or plain content. A
        // change in content can leave a valid message, so a decode that succeeds is as acceptable
        // as a refusal; any other exception escapes the catch and fails the test.
        for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        // Made after the body is copied, so that the copy does not count, and made anew in each
        // round, which sets the count back to zero.
        test::Largest count;
        try {
            DecodeBody(MessageKind::Request, b.data(), b.size());
        } catch (const EProtocolError&) {
        }
        largest = std::max(largest, count.Get());
    }
    // No single allocation beyond a few times the body, whatever the counts claim.
    EXPECT_LE(largest, 4 * body.size() + 4096) << "body of " << body.size() << " bytes";

    // Counts larger than the bytes present are refused before reserving.
    std::vector<uint8_t> huge(16 + 12, 0);
    // The 28 zero bytes before these read as a client id of 16 and three empty texts with
    // four-byte lengths: library, interface and name. The four 0xFF are then the number of
    // parameters, 4294967295, with no byte left to hold even one.
    huge.push_back(0xFF); huge.push_back(0xFF); huge.push_back(0xFF); huge.push_back(0xFF);
    EXPECT_THROW(DecodeBody(MessageKind::Request, huge.data(), huge.size()), EProtocolError);
}

TEST(RemotingMessage, ManyTinyValuesAreRefusedBeforeTheyTakeMoreThanTheBodyAllows) {
    // One array of a million Empty values: a megabyte on the wire, over a hundred in memory.
    Message m;
    Value a;
    a.tag = Tag::Array;
    a.typeName = "Variant";
    m.Add("A", a);
    auto body = EncodeBody(m);
    const uint32_t n = 1000000;
    // The empty array is the last thing in the body, so its element count is the last four bytes.
    // They are overwritten lowest byte first: 1000000 is 0x000F4240 and becomes 40 42 0F 00.
    for (int i = 0; i < 4; ++i) body[body.size() - 4 + i] = static_cast<uint8_t>(n >> (8 * i));
    // Each zero byte is the tag of an Empty value, which has no content, so the count is honest
    // and a check of counts against the bytes present would let it through. The refusal has to
    // come from what the values would take in memory.
    body.insert(body.end(), n, 0);
    test::Largest count;
    EXPECT_THROW(DecodeBody(MessageKind::Request, body.data(), body.size()), EProtocolError);
    // For a body of about a million bytes this allows some 17 million in one allocation. The count
    // is of the largest single allocation, not of their sum.
    EXPECT_LE(count.Get(), 16 * body.size() + (1u << 20));  // not a hundred megabytes
    // A budget that refuses stops the decoding of a large message with its own error;
    // a small one takes nothing from it.
    struct Refuse : DecodeBudget {
        // Refuses whatever amount is asked, so one request is enough to stop a decode, and a
        // decode that succeeds with it cannot have depended on the budget.
        bool Take(size_t) override { return false; }
    } refuse;
    auto small = EncodeBody(SampleRequest());
    EXPECT_NO_THROW(DecodeBody(MessageKind::Request, small.data(), small.size(), &refuse));
    Message large;
    large.Add("Data", Value::FromVariant(Variant(Bytes(512u << 10, 1))));
    auto big = EncodeBody(large);
    // The body is well formed, hence not EProtocolError: the sender did nothing wrong, there is
    // only no room for it now.
    EXPECT_THROW(DecodeBody(MessageKind::Request, big.data(), big.size(), &refuse), EShortOfMemory);
}

TEST(RemotingMessage, CompressedBodiesInflateInStepsAndALyingLengthCostsLittle) {
    // Builds a compressed payload by hand, so that the size it claims can differ from the real
    // one; EncodeFrame would write the true size.
    auto deflated = [](const std::vector<uint8_t>& body, uint32_t claim) {
        // compressBound gives the worst case, so the buffer suffices. compress2 takes cap as the
        // room available and leaves the bytes written in it, which is why the payload is cut to 4
        // + cap only afterwards.
        uLongf cap = compressBound(static_cast<uLong>(body.size()));
        std::vector<uint8_t> payload(4 + cap);
        compress2(payload.data() + 4, &cap, body.data(), static_cast<uLong>(body.size()), 9);
        payload.resize(4 + cap);
        for (int i = 0; i < 4; ++i) payload[i] = static_cast<uint8_t>(claim >> (8 * i));
        return payload;
    };
    Message m;
    m.Add("Data", Value::FromVariant(Variant(Bytes(8u << 20, 0))));  // 8 MB of zeros
    auto body = EncodeBody(m);
    auto honest = deflated(body, static_cast<uint32_t>(body.size()));
    FrameHeader h;
    // DecodePayload is called here without ReadHeader, so the flags and the length must be set by
    // hand, and the length set again for each other payload.
    h.flags = FrameHeader::kCompressed;
    h.length = static_cast<uint32_t>(honest.size());
    EXPECT_EQ(DecodePayload(h, honest, kDefaultMaxPackage).Get("Data").scalar.Get<Bytes>()->size(), 8u << 20);
    // Over the limit: refused from the length prefix.
    EXPECT_THROW(DecodePayload(h, honest, static_cast<uint32_t>(body.size() - 1)), EProtocolError);
    // A small body claiming 60 MB: refused after inflating what is there, not 60 MB.
    auto liar = deflated(EncodeBody(SampleRequest()), 60u << 20);
    // 60 MB divided by 1000 is 62914 bytes. Without the padding the claim could be refused for its
    // impossible ratio alone, and the inflating, which this case is about, would not be reached.
    liar.resize(std::max<size_t>(liar.size(), (60u << 20) / 1000));  // padded to a ratio deflate could reach
    h.length = static_cast<uint32_t>(liar.size());
    test::Largest count;
    EXPECT_THROW(DecodePayload(h, liar, kDefaultMaxPackage), EProtocolError);
    // Output space must grow with what really inflates: 2 MB at most in one allocation, against
    // the 60 MB claimed.
    EXPECT_LE(count.Get(), 2u << 20);
}

TEST(RemotingMessage, InvalidUtf8InARequestIsRefusedWithoutEchoingIt) {
    // In order: a lead byte without its continuation, a three-byte character cut short, an
    // overlong form, a surrogate, a code point above U+10FFFF, and text in another encoding.
    const std::vector<std::string> bad = {"\xC3\x28", "\xE4\xBD", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80",
                                          std::string("\xC4\xE3\xBA\xC3")};  // the last: GBK for "你好"
    for (const auto& text : bad) {
        Message m;
        m.interfaceName = "qxService";
        m.name = "GetUserInfosAsXML";
        m.Add("AProfileName", Value::FromVariant(Variant(text)));
        auto body = EncodeBody(m);
        try {
            DecodeBody(MessageKind::Request, body.data(), body.size());
            ADD_FAILURE() << "accepted";
        } catch (const EProtocolError& e) {
            // An error text that quoted the input would carry the same invalid bytes on to whoever
            // prints or sends it.
            EXPECT_EQ(std::string(e.what()).find(text), std::string::npos);
        }
        // Answers and events are taken as they come.
        EXPECT_NO_THROW(DecodeBody(MessageKind::Response, body.data(), body.size()));
    }
    Message ok;
    // Has characters of one, three and four bytes, so the check may not refuse the longer valid
    // forms.
    ok.Add("AText", Value::FromVariant(Variant(std::string("账套 𝄞 ok"))));
    auto body = EncodeBody(ok);
    EXPECT_NO_THROW(DecodeBody(MessageKind::Request, body.data(), body.size()));
}

namespace {

// The frames of docs/protocol.md's worked example: hex bytes and quoted UTF-8 texts,
// comments after ';'.
std::map<std::string, std::vector<uint8_t>> DocumentFrames() {
    std::ifstream f(test::SourceDir() / "docs/protocol.md");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string doc = ss.str();
    std::map<std::string, std::vector<uint8_t>> frames;
    // [\s\S] is used because a dot does not match a line break here, and the lazy *? ends each
    // block at its own closing fence instead of the last one in the document.
    std::regex block("```frame (\\w+)\n([\\s\\S]*?)```");
    // The quoted form comes first, so letters inside a text are not taken for hex: "ADD" gives
    // three characters, not the byte AD. Hex digits must be upper case.
    std::regex token("\"[^\"]*\"|[0-9A-F]{2}");
    for (std::sregex_iterator it(doc.begin(), doc.end(), block), end; it != end; ++it) {
        std::vector<uint8_t> bytes;
        std::istringstream lines((*it)[2].str());
        for (std::string line; std::getline(lines, line);) {
            // Comments go before the tokens are looked for, or a word in them could read as hex.
            // The cut is at the first semicolon even inside quotes, so a quoted text in the
            // document cannot contain one. Without a semicolon the whole line stays.
            line = line.substr(0, line.find(';'));
            for (std::sregex_iterator t(line.begin(), line.end(), token); t != end; ++t) {
                std::string tok = t->str();
                if (tok[0] == '"') bytes.insert(bytes.end(), tok.begin() + 1, tok.end() - 1);
                else bytes.push_back(static_cast<uint8_t>(std::stoi(tok, nullptr, 16)));
            }
        }
        frames[(*it)[1].str()] = bytes;
    }
    return frames;
}

}  // namespace

TEST(RemotingGolden, TheWorkedExampleOfTheProtocolDocumentIsWhatTheCodeSendsAndReads) {
    auto frames = DocumentFrames();
    // Must stop the test: frames[...] below would add an empty frame for a missing name, and read
    // would then take a header from no bytes.
    ASSERT_EQ(frames.size(), 3u);
    // Fixed, unlike in the other tests, because it is part of the documented bytes.
    const Guid id = *Guid::Parse("{0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5}");

    Message req;
    req.kind = MessageKind::Request;
    req.clientId = id;
    req.library = "qxServerCoreLib";
    req.interfaceName = "qxMessageService";
    req.name = "SendMessage";
    req.Add("Sender", Value::OfGuid(id));
    Value users;
    users.tag = Tag::Array;
    users.typeName = "Int64";
    users.elements.push_back(Value::FromVariant(Variant(int64_t(2))));
    req.Add("ATargetUsers", users);
    req.Add("AMessageText", Value::FromVariant(Variant(std::string("你好"))));
    EXPECT_EQ(EncodeFrame(req, 5, true, kDefaultMaxPackage), frames["request"]);

    Message resp;
    resp.kind = MessageKind::Response;
    resp.clientId = id;
    resp.library = req.library;
    resp.interfaceName = req.interfaceName;
    resp.name = "SendMessageResponse";
    EXPECT_EQ(EncodeFrame(resp, 5, true, kDefaultMaxPackage), frames["response"]);

    Message err;
    err.kind = MessageKind::Exception;
    err.clientId = id;
    err.library = req.library;
    err.interfaceName = req.interfaceName;
    err.name = req.name;
    err.errorKind = ErrorKind::SessionNotFound;
    err.errorClass = "ESessionNotFound";
    // The text repeats the id in the form ToString gives, so a change to that form also breaks
    // this frame.
    err.errorMessage = "Session " + id.ToString() + " could not be found";
    EXPECT_EQ(EncodeFrame(err, 5, true, kDefaultMaxPackage), frames["exception"]);

    // And the reader takes the documented bytes for what they say.
    auto read = [](const std::vector<uint8_t>& f) {
        FrameHeader h = ReadHeader(f.data(), kDefaultMaxPackage);
        EXPECT_EQ(h.id, 5u);
        return DecodePayload(h, f.data() + FrameHeader::kSize, f.size() - FrameHeader::kSize, kDefaultMaxPackage);
    };
    Message r = read(frames["request"]);
    EXPECT_EQ(r.clientId.ToString(), "{0C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5}");
    EXPECT_EQ(r.Get("Sender").tag, Tag::Guid);
    // at() throws on an empty array, where [] would be undefined.
    EXPECT_EQ(r.Get("ATargetUsers").elements.at(0).scalar.AsInt64(), 2);
    EXPECT_EQ(r.Get("AMessageText").scalar.AsString(), "你好");
    EXPECT_EQ(read(frames["response"]).name, "SendMessageResponse");
    Message e = read(frames["exception"]);
    EXPECT_EQ(e.kind, MessageKind::Exception);
    EXPECT_EQ(e.errorKind, ErrorKind::SessionNotFound);
    EXPECT_EQ(e.errorMessage, err.errorMessage);
}

TEST(RemotingMessage, UnknownTypeTagAndDeepNestingAreRefused) {
    Message m;
    m.Add("x", Value::FromVariant(Variant(int32_t(1))));
    auto body = EncodeBody(m);
    // An int32 value ends the body as one tag byte and four bytes of content, so the tag is the
    // fifth byte from the end.
    body[body.size() - 5] = 200;  // the tag of x
    EXPECT_THROW(DecodeBody(MessageKind::Request, body.data(), body.size()), EProtocolError);

    Value v = Value::FromVariant(Variant(int32_t(1)));
    // Each round wraps the value so far in a new array, which leaves the number under 40 levels.
    // Encoding them must succeed; the limit on depth is the decoder's, which keeps a small body
    // from driving its recursion as deep as it likes.
    for (int i = 0; i < 40; ++i) {
        Value a;
        a.tag = Tag::Array;
        a.elements.push_back(std::move(v));
        v = std::move(a);
    }
    Message deep;
    deep.Add("d", v);
    auto db = EncodeBody(deep);
    EXPECT_THROW(DecodeBody(MessageKind::Request, db.data(), db.size()), EProtocolError);
}

TEST(RemotingGuid, TextFormRoundTripsAndBadTextIsRefused) {
    Guid g = Guid::New();
    std::string s = g.ToString();
    // 32 hex digits, four hyphens and two braces; the substr(1, 36) below drops the braces, which
    // are optional when parsing.
    EXPECT_EQ(s.size(), 38u);
    EXPECT_EQ(Guid::Parse(s), g);
    EXPECT_EQ(Guid::Parse(s.substr(1, 36)), g);
    // The last group is one digit short here, and in the next text it has a Z among its digits.
    EXPECT_FALSE(Guid::Parse("{08F06019-00B7-44BF-BBCF-4398B52F3F9}"));
    EXPECT_FALSE(Guid::Parse("{08F06019-00B7-44BF-BBCF-4398B52F3FZ8}"));
    // Lower case is accepted, but the text form is always written in upper case, so texts should
    // be compared only after parsing.
    EXPECT_EQ(Guid::Parse("{08f06019-00b7-44bf-bbcf-4398b52f3f98}")->ToString(), "{08F06019-00B7-44BF-BBCF-4398B52F3F98}");
}
