/*
 * Writes values, whole objects and resources through memory streams and checks both the bytes and
 * what is read back. Plain values are stored without tags or lengths, so a reader has to ask for
 * the same types in the same order. Objects are stored as text driven by their property tables,
 * which the two small classes here provide. Resources are looked up by name and type in one
 * process-wide set that AddResource extends.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Streams.h"

using namespace qx;

namespace {

enum class TShade { Light, Dark };
}  // namespace
namespace qx {
// Stands in qx, so the unnamed namespace has to be closed around it. The numbers must match the
// enum values, as the words are what the object text shows: Dark for 1.
QX_ENUM_INFO(TShade, {0, "Light"}, {1, "Dark"})
}
namespace {

class TInner : public TObject {
public:
    std::string Caption;
    std::string ClassName() const override { return "TInner"; }
    const PropTable& Properties() const override {
        // Built on the first call and shared by all instances, because it holds member pointers
        // and no values.
        static const PropTable t = PropBuilder<TInner>().Field("Caption", &TInner::Caption).Build();
        return t;
    }
};

// Has one member of each property kind. The text lists the properties in the order in which the
// table below names them.
class TSample : public TObject {
public:
    std::string Name;
    int32_t Count = 0;
    bool Active = false;
    double Ratio = 0;
    TShade Shade = TShade::Light;
    Bytes Data;
    // Created with the object, so a fresh sample already has a target for Inner.Caption when text
    // is read into it.
    std::unique_ptr<TInner> Inner = std::make_unique<TInner>();
    std::string ClassName() const override { return "TSample"; }
    const PropTable& Properties() const override {
        static const PropTable t = PropBuilder<TSample>()
                                       .Field("Name", &TSample::Name)
                                       .Field("Count", &TSample::Count)
                                       .Field("Active", &TSample::Active)
                                       .Field("Ratio", &TSample::Ratio)
                                       .Field("Shade", &TSample::Shade)
                                       .Field("Data", &TSample::Data)
                                       .Object("Inner", &TSample::Inner)
                                       .Build();
        return t;
    }
};

}  // namespace

TEST(Streams, ValuesAreTheirBytesInMemory) {
    TMemoryStream s;
    BoolToStream(s, true);
    ByteToStream(s, 0xAB);
    IntToStream(s, -2);
    DateTimeToStram(s, TDateTime(45000.25));
    // A third has no exact binary form, so any narrowing to double on the way would change the
    // bytes.
    long double f = 1.0L / 3.0L;
    FloatToStream(s, f);
    PointToStream(s, {1, -1});
    RectToStream(s, {1, 2, 3, 4});
    SizeToStream(s, {5, 6});
    StringToStream(s, "abc");
    // The long double takes 10 bytes, its x87 size without padding, which is why just 10 bytes are
    // compared below. The text has no length in front: the reader must pass 3 itself.
    EXPECT_EQ(s.Size(), 1 + 1 + 4 + 8 + 10 + 8 + 16 + 8 + 3);
    EXPECT_EQ(s.Data().substr(2, 4), std::string("\xFE\xFF\xFF\xFF", 4));

    s.SetPosition(0);
    EXPECT_TRUE(BoolFromStream(s));
    EXPECT_EQ(ByteFromStream(s), 0xAB);
    EXPECT_EQ(IntFromStream(s), -2);
    EXPECT_EQ(DateTimeFromStream(s).value, 45000.25);
    long double g = FloatFromStream(s);
    EXPECT_EQ(std::memcmp(&f, &g, 10), 0);
    TPoint p;
    PointFromStream(s, p);
    EXPECT_EQ(p, (TPoint{1, -1}));
    TRect r;
    RectFromStream(s, r);
    EXPECT_EQ(r, (TRect{1, 2, 3, 4}));
    TSize z;
    SizeFromStream(s, z);
    EXPECT_EQ(z, (TSize{5, 6}));
    EXPECT_EQ(StringFromStream(s, 0), "");
    // A count of zero or less returns empty text and doesn't throw, even though the caller asked
    // for nothing sensible.
    EXPECT_EQ(StringFromStream(s, -1), "");
    EXPECT_EQ(StringFromStream(s, 3), "abc");
    EXPECT_THROW(IntFromStream(s), EStreamError);
    EXPECT_THROW(StringFromStream(s, 1), EStreamError);
}

TEST(Streams, CopyingBetweenStreams) {
    TMemoryStream source(std::string("0123456789"));
    // StreamToStream starts at the beginning of the source and ignores this position.
    // StreamFromStream reads on from the current one: from 6 it appends 678, after which five more
    // bytes are not there to read.
    source.SetPosition(7);
    TMemoryStream target;
    StreamToStream(target, source, 4);
    EXPECT_EQ(target.Data(), "0123");
    source.SetPosition(6);
    StreamFromStream(source, target, 3);
    EXPECT_EQ(target.Data(), "0123678");
    StreamFromStream(source, target, 0);
    EXPECT_THROW(StreamFromStream(source, target, 5), EStreamError);
}

TEST(Streams, ObjectsAsText) {
    TSample a;
    // Covers the quoting rules: a single quote is doubled, double quotes stay, and CR LF leaves
    // the quotes as #13#10.
    a.Name = "张三's \"list\"\r\n";
    a.Count = -7;
    a.Active = true;
    a.Ratio = 0.1;
    a.Shade = TShade::Dark;
    a.Data = {0x00, 0xFF};
    a.Inner->Caption = "内";
    TMemoryStream s;
    EXPECT_TRUE(ObjectToStream(s, a));
    EXPECT_EQ(s.Data(),
              "object : TSample\r\n"
              "  Name = '张三''s \"list\"'#13#10\r\n"
              "  Count = -7\r\n"
              "  Active = True\r\n"
              "  Ratio = 0.1\r\n"
              "  Shade = Dark\r\n"
              "  Data = {00FF}\r\n"
              "  Inner.Caption = '内'\r\n"
              "end\r\n");
    s.SetPosition(0);
    TSample b;
    EXPECT_TRUE(ObjectFromStream(s, b));
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Count, -7);
    EXPECT_TRUE(b.Active);
    EXPECT_EQ(b.Ratio, 0.1);
    EXPECT_EQ(b.Shade, TShade::Dark);
    EXPECT_EQ(b.Data, a.Data);
    EXPECT_EQ(b.Inner->Caption, "内");

    // In turn: an unknown property, a value of the wrong type, an open quote, no end line and no
    // header. ObjectFromStream throws on these, while ComponentFromStream reports the same texts
    // with false.
    for (const char* bad : {"object : TSample\r\n  Bogus = 1\r\nend\r\n", "object : TSample\r\n  Count = 'x'\r\nend\r\n",
                            "object : TSample\r\n  Name = 'open\r\nend\r\n", "object : TSample\r\n  Count = 1\r\n",
                            "Count = 1\r\n"}) {
        // Braces are needed: with parentheses this line would declare a function m with a
        // parameter named bad.
        TMemoryStream m{std::string(bad)};
        TSample c;
        EXPECT_THROW(ObjectFromStream(m, c), EConvertError) << bad;
        m.SetPosition(0);
        EXPECT_FALSE(ComponentFromStream(m, c));
    }

    TMemoryStream res;
    EXPECT_TRUE(ComponentToStream(res, a));
    // Writing leaves the position at the end, so it has to go back before the object can be read.
    res.SetPosition(0);
    TSample c;
    EXPECT_TRUE(ComponentFromStream(res, c));
    EXPECT_EQ(c.Name, a.Name);
}

TEST(Streams, LibraryResources) {
    // Names and types are found regardless of case.
    EXPECT_EQ(ResourceData("gbkspell", "rcdata").size(), 31275u);
    EXPECT_EQ(ResourceData("GBToBIG5", "RCDATA").size(), 48316u);
    EXPECT_EQ(ResourceData("BIG5ToGB", "RCDATA").size(), 45438u);
    EXPECT_EQ(StringFromResource("GBKSimple").size(), StringFromResource("GBKTradition").size());
    EXPECT_THROW(StringFromResource("NoSuchResource"), EResNotFound);

    // The length 5 keeps the bytes behind the zero in the resource; StringFromResource then stops
    // at that zero.
    AddResource("TESTNUL", "RCDATA", std::string("ab\0cd", 5));
    EXPECT_EQ(StringFromResource("testnul"), "ab");

    // A 1x1 24-bit bitmap: 40-byte header and one padded row.
    std::string dib(44, '\0');
    uint32_t v = 40;
    std::memcpy(dib.data(), &v, 4);
    v = 1;
    std::memcpy(dib.data() + 4, &v, 4);
    std::memcpy(dib.data() + 8, &v, 4);
    uint16_t planes = 1, bits = 24;
    std::memcpy(dib.data() + 12, &planes, 2);
    std::memcpy(dib.data() + 14, &bits, 2);
    AddResource("TESTBMP", "BITMAP", dib);
    std::string file = BitmapFromResource("TestBmp");
    // A 14-byte file header is put in front. Its field at offset 10 tells where the pixels start:
    // 14 plus the 40-byte header is 54, as 24-bit images have no palette.
    ASSERT_EQ(file.size(), 14 + dib.size());
    EXPECT_EQ(file.substr(0, 2), "BM");
    uint32_t offset;
    std::memcpy(&offset, file.data() + 10, 4);
    EXPECT_EQ(offset, 54u);
    // The name exists, but as RCDATA: a lookup has to match the type too. A bitmap too short for
    // its header gives a conversion error instead.
    EXPECT_THROW(BitmapFromResource("TESTNUL"), EResNotFound);
    AddResource("SHORTBMP", "BITMAP", "xx");
    EXPECT_THROW(BitmapFromResource("SHORTBMP"), EConvertError);
}
