// Byte format: values, messages and frames round-trip; bad input is refused with
// EProtocolError before anything large is allocated.
#include <gtest/gtest.h>

#include <random>

#include "qxMessage.h"

using namespace qx;
using namespace qx::remoting;

namespace {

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
            if (m.params[i].value.IsScalar()) {
                EXPECT_EQ(r.params[i].value.scalar, m.params[i].value.scalar);
            }
        }
        EXPECT_EQ(r.Get("arec").items.size(), 2u);
        EXPECT_TRUE(r.Get("ARec").items[0].classSwitch);
        EXPECT_EQ(r.Get("AArr").elements[1].scalar.AsInt64(), 2);
    }
}

TEST(RemotingMessage, CompressionShrinksRepetitivePayloads) {
    Message m = SampleRequest();
    EXPECT_LT(EncodeFrame(m, 1, true, kDefaultMaxPackage).size(), EncodeFrame(m, 1, false, kDefaultMaxPackage).size());
    EXPECT_EQ(EncodeFrame(m, 1, true, kDefaultMaxPackage)[6], FrameHeader::kCompressed);
}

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
    for (Case c : {Case{0, 'X'}, Case{4, 9}, Case{5, 0}, Case{5, 5}, Case{6, 2}, Case{7, 1}, Case{15, 0x7F}}) {
        auto f = good;
        f[c.at] = c.value;
        EXPECT_THROW(ReadHeader(f.data(), 1u << 20), EProtocolError) << "byte " << c.at;
    }
}

TEST(RemotingMessage, PackageOverTheMaximumIsRefusedFromTheHeader) {
    auto f = EncodeFrame(SampleRequest(), 1, false, kDefaultMaxPackage);
    EXPECT_THROW(ReadHeader(f.data(), 100), EProtocolError);
    EXPECT_THROW(EncodeFrame(SampleRequest(), 1, false, 100), ERemotingError);
}

TEST(RemotingMessage, CompressedSizeClaimOverTheMaximumIsRefusedBeforeInflating) {
    auto f = EncodeFrame(SampleRequest(), 1, true, kDefaultMaxPackage);
    FrameHeader h = ReadHeader(f.data(), kDefaultMaxPackage);
    std::vector<uint8_t> payload(f.begin() + FrameHeader::kSize, f.end());
    payload[3] = 0x7F;  // claims ~2 GB uncompressed
    EXPECT_THROW(DecodePayload(h, payload, kDefaultMaxPackage), EProtocolError);
    payload[3] = 0;
    payload[2] = 0x10;  // ~1 MB: within the maximum but a lie
    EXPECT_THROW(DecodePayload(h, payload, kDefaultMaxPackage), EProtocolError);
}

TEST(RemotingMessage, EveryTruncationOfABodyIsRefused) {
    auto body = EncodeBody(SampleRequest());
    for (size_t n = 0; n < body.size(); ++n)
        EXPECT_THROW(DecodeBody(MessageKind::Request, body.data(), n), EProtocolError) << n;
}

TEST(RemotingMessage, RandomBodiesNeverCrashOrOverAllocate) {
    std::mt19937 rng(5);
    auto body = EncodeBody(SampleRequest());
    for (int i = 0; i < 3000; ++i) {
        auto b = body;
        for (int k = 0; k < 4; ++k) b[rng() % b.size()] = static_cast<uint8_t>(rng());
        try {
            DecodeBody(MessageKind::Request, b.data(), b.size());
        } catch (const EProtocolError&) {
        }
    }
    // Counts larger than the bytes present are refused before reserving.
    std::vector<uint8_t> huge(16 + 12, 0);
    huge.push_back(0xFF); huge.push_back(0xFF); huge.push_back(0xFF); huge.push_back(0xFF);
    EXPECT_THROW(DecodeBody(MessageKind::Request, huge.data(), huge.size()), EProtocolError);
}

TEST(RemotingMessage, UnknownTypeTagAndDeepNestingAreRefused) {
    Message m;
    m.Add("x", Value::FromVariant(Variant(int32_t(1))));
    auto body = EncodeBody(m);
    body[body.size() - 5] = 200;  // the tag of x
    EXPECT_THROW(DecodeBody(MessageKind::Request, body.data(), body.size()), EProtocolError);

    Value v = Value::FromVariant(Variant(int32_t(1)));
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
    EXPECT_EQ(s.size(), 38u);
    EXPECT_EQ(Guid::Parse(s), g);
    EXPECT_EQ(Guid::Parse(s.substr(1, 36)), g);
    EXPECT_FALSE(Guid::Parse("{08F06019-00B7-44BF-BBCF-4398B52F3F9}"));
    EXPECT_FALSE(Guid::Parse("{08F06019-00B7-44BF-BBCF-4398B52F3FZ8}"));
    EXPECT_EQ(Guid::Parse("{08f06019-00b7-44bf-bbcf-4398b52f3f98}")->ToString(), "{08F06019-00B7-44BF-BBCF-4398B52F3F98}");
}
