/*
 * Pins the value types to exact results: dates as day counts, money in whole ten-thousandths,
 * variant conversions, properties reached by name, and file versions. The first three tests need
 * only literals. The type test rests on a small enum and class declared just above it, where the
 * enum's name table comes before the class that publishes a property of that enum. The version
 * test reads built binaries from the build folder, then cut copies of one in a temporary folder.
 */
#include <gtest/gtest.h>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxTestSupport.h"
#include "qxVariant.h"

using namespace qx;

TEST(DateTime, DayCountFrom1899) {
    EXPECT_EQ(EncodeDate(1899, 12, 30).value, 0.0);
    // Day 0 is 30 December 1899, so the empty date is day 2 and differs from a TDateTime holding
    // 0.0.
    EXPECT_EQ(EmptyDate(), EncodeDate(1900, 1, 1));
    EXPECT_EQ(EncodeDate(2012, 10, 10).value, 41192.0);
    auto p = DecodeDateTime(EncodeDateTime(2012, 10, 10, 12, 34, 56, 789));
    EXPECT_EQ(p, (DateParts{2012, 10, 10, 12, 34, 56, 789}));
    // A time a hair below midnight rounds into the next day.
    auto q = DecodeDateTime(TDateTime(41192.9999999999));
    // The value lies 1e-10 of a day, about 9 microseconds, before midnight; rounded to
    // milliseconds it must carry into the day as well, not give 24:00 on the 10th.
    EXPECT_EQ(q.day, 11);
    EXPECT_EQ(q.hour, 0);
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 13)), 1);  // a Sunday
    // 2023 is no leap year; the day is refused, not rolled over to 1 March.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
}

TEST(Currency, ExactArithmeticAndText) {
    // The raw count is in ten-thousandths, so 1234.56 is 12345600. "0.00005" is half a unit and
    // rounds up to 1, which is why it comes back as "0.0001".
    struct { const char* text; int64_t raw; const char* back; } cases[] = {
        {"1234.56", 12345600, "1234.56"}, {"-0.0001", -1, "-0.0001"},
        {"0.00005", 1, "0.0001"},         {"12", 120000, "12"},
        {".5", 5000, "0.5"},
    };
    for (auto& c : cases) {
        Currency v = Currency::Parse(c.text);
        EXPECT_EQ(v.raw, c.raw) << c.text;
        EXPECT_EQ(v.ToString(), c.back) << c.text;
    }
    // As doubles 0.1 + 0.2 is not 0.3; here it is 1000 + 2000 = 3000 units.
    EXPECT_EQ(Currency::FromDouble(0.1) + Currency::FromDouble(0.2), Currency::Parse("0.3"));
    EXPECT_EQ(Currency::FromDouble(2.675).raw, 26750);
    EXPECT_THROW(Currency::Parse("12a"), EConvertError);
    // A well-formed number can still be too large: 1e30 would need 1e34 units, while int64_t ends
    // near 9.2e18.
    EXPECT_THROW(Currency::Parse("1e30"), EConvertError);
    EXPECT_THROW(Currency::Parse("-9e99999"), EConvertError);
    EXPECT_EQ(Currency::Parse("1.5e3").raw, 15000000);
    EXPECT_THROW(Currency::FromDouble(1e300), EConvertError);
}

TEST(Variant, ConversionsAndErrors) {
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_TRUE(Variant::Null().IsNull());
    EXPECT_EQ(Variant("42").AsInt64(), 42);
    EXPECT_EQ(Variant(int64_t{1} << 40).AsString(), "1099511627776");
    EXPECT_EQ(Variant(Currency::Parse("3.5")).AsDouble(), 3.5);
    EXPECT_EQ(Variant(2.5).AsCurrency().raw, 25000);
    EXPECT_TRUE(Variant("True").AsBool());
    EXPECT_EQ(Variant::Null().AsInt64Def(7), 7);
    EXPECT_THROW(Variant::Null().AsInt64(), EVariantError);
    EXPECT_THROW(Variant("abc").AsDouble(), EVariantError);
    // Texts are read as decimal numbers only, never as hexadecimal ones.
    for (const char* hex : {"0x10", "0x1p3", "-0x10", " 0X1A", "+0x0"}) {
        SCOPED_TRACE(hex);
        // The C library's strtod takes such texts, reading "0x1p3" as 8, so a conversion resting
        // on it alone would let them through.
        EXPECT_THROW(Variant(hex).AsDouble(), EVariantError);
        EXPECT_THROW(Variant(hex).AsInt64(), EVariantError);
        EXPECT_THROW(Variant(hex).AsBool(), EVariantError);
    }
    EXPECT_EQ(Variant(" 0.5e1 ").AsDouble(), 5.0);
    // A leading zero does not mean octal, which would give 8.
    EXPECT_EQ(Variant("010").AsInt64(), 10);
    // The low 32 bits of 2^40 are all zero, so cutting it down would quietly give 0.
    EXPECT_THROW(Variant(int64_t{1} << 40).AsInt(), EVariantError);
    EXPECT_NE(Variant(int32_t{1}), Variant(int64_t{1}));  // equality is by type and value
}

#include "qxBuildVersion.h"
#include "qxFileVersion.h"
#include "qxTypeInfo.h"

namespace {
// The gap before 4 leaves 2 without a name, and looking that up must give an empty text.
enum class TColour { clRed, clGreen, clBlue = 4 };
}
namespace qx {
QX_ENUM_INFO(TColour, {0, "clRed"}, {1, "clGreen"}, {4, "clBlue"})
}
namespace {
class TThing : public TObject {
public:
    std::string name;
    int64_t id = 0;
    TColour colour = TColour::clRed;
    std::string ClassName() const override { return "TThing"; }
    const PropTable& Properties() const override {
        // Built once, at the first call, and shared by all instances, since it holds member
        // pointers and no object. The order of the fields is the order of All(), where the test
        // expects the enum at index 2.
        static const PropTable t = PropBuilder<TThing>()
                                       .Field("Name", &TThing::name)
                                       .Field("Id", &TThing::id)
                                       .Field("Colour", &TThing::colour)
                                       .Build();
        return t;
    }
};
}  // namespace

TEST(TypeInfo, EnumNamesAndPropertiesByName) {
    EXPECT_EQ(EnumName(TColour::clBlue), "clBlue");
    EXPECT_EQ(EnumValue<TColour>("CLGREEN"), TColour::clGreen);
    EXPECT_FALSE(EnumValue<TColour>("clPink").has_value());
    EXPECT_EQ(EnumInfo<TColour>().NameOf(2), "");

    TThing t;
    EXPECT_TRUE(SetProp(t, "name", Variant("张三")));
    // Names match in any case, and the text is converted to the field's own type; an unknown name
    // answers false and does not throw.
    EXPECT_TRUE(SetProp(t, "ID", Variant("12")));
    EXPECT_TRUE(SetProp(t, "Colour", Variant("clBlue")));
    EXPECT_FALSE(SetProp(t, "Missing", Variant(1)));
    EXPECT_EQ(t.name, "张三");
    EXPECT_EQ(t.id, 12);
    EXPECT_EQ(GetProp(t, "colour").AsInt(), 4);
    EXPECT_TRUE(GetProp(t, "Missing").IsEmpty());
    ASSERT_EQ(t.Properties().All().size(), 3u);
    EXPECT_EQ(t.Properties().All()[2]->kind, PropKind::Enum);
}

TEST(FileVersion, ReadFromOwnBinaryAndCompareAsNumbers) {
    auto v = ReadFileVersion(std::string(QX_BINARY_DIR_FOR_TESTS) + "/src/qxBaseLibrary/libqxBaseLibrary.so");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ((*v)[0], QX_VERSION_MAJOR);
    EXPECT_EQ((*v)[3], QX_VERSION_BUILD);
    EXPECT_EQ(ReadFileVersion("/proc/self/exe"), v);
    // Cut short, the file's section table is gone: no version and no crash.
    const std::string whole = qx::test::ReadFile(std::string(QX_BINARY_DIR_FOR_TESTS) + "/src/qxBaseLibrary/libqxBaseLibrary.so");
    qx::test::TempDir dir;
    // 16 bytes hold just the ELF identification; 64 hold the full 64-bit header, whose section
    // table offset then points past the end.
    for (std::size_t size : {std::size_t{16}, std::size_t{64}, whole.size() / 2}) {
        qx::test::WriteFile(dir / "cut.so", whole.substr(0, size));
        EXPECT_FALSE(ReadFileVersion((dir / "cut.so").string()).has_value()) << size;
    }
    EXPECT_FALSE(ReadFileVersion("/nonexistent").has_value());
    // Compared as texts, "10" would sort before "9". Missing parts count as 0, and the first
    // differing part decides, so 5 against 10 outweighs 210 against 1.
    EXPECT_GT(CompareVersions("5.0.0.10", "5.0.0.9"), 0);
    EXPECT_EQ(CompareVersions("5.0", "5.0.0.0"), 0);
    EXPECT_LT(CompareVersions("5.0.0.210", "10.0.0.1"), 0);
}
