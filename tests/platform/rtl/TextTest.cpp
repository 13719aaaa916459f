#include <gtest/gtest.h>

#include "qxException.h"
#include "qxText.h"

using namespace qx::text;

TEST(Text, Utf8AndGbkRoundTrip) {
    const std::string utf8 = "演示账套 张三 abc123";
    std::string gbk = Utf8ToGbk(utf8);
    // 演 in GBK is D1 DD; ASCII is kept as it is.
    EXPECT_EQ(static_cast<unsigned char>(gbk[0]), 0xD1);
    EXPECT_EQ(static_cast<unsigned char>(gbk[1]), 0xDD);
    EXPECT_EQ(gbk.size(), 4 * 2 + 1 + 2 * 2 + 7);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(GbkLength("张三ab"), 6u);
}

TEST(Text, UnmappableCharactersAreReplacedOrReported) {
    const std::string emoji = "a\xF0\x9F\x98\x80" "b";  // U+1F600 has no GBK form
    EXPECT_EQ(Utf8ToGbk(emoji), "a?b");
    EXPECT_THROW(Utf8ToGbkStrict(emoji), qx::EConvertError);
}

TEST(Text, BrokenInputNeverReadsPastTheEnd) {
    EXPECT_EQ(Utf8ToUtf32("\xE5\xBC"), std::u32string(U"\uFFFD\uFFFD"));
    EXPECT_EQ(GbkToUtf8("a\xD5"), "a\xEF\xBF\xBD");
    EXPECT_EQ(GbkToUtf8(std::string("\xFF\xFF", 2)).substr(0, 3), "\xEF\xBF\xBD");
}

TEST(Text, Utf7RunsAreClosedAndIllFormedInputIsRefused) {
    EXPECT_EQ(Utf8ToUtf7("中a!"), "+Ti0-a+ACE-");  // '!' only optionally direct
    EXPECT_EQ(Utf7ToUtf8("+Ti0-a!"), "中a!");
    // a whole spare Base64 character, a lone surrogate, a raw '~', a byte above 127
    for (const char* bad : {"+AGEA-", "+2D0-", "~", "a\xC3\xA9"}) EXPECT_THROW(Utf7ToUtf8(bad), qx::EConvertError) << bad;
    EXPECT_THROW(Utf8ToUtf7("a\xFF"), qx::EConvertError);
}

TEST(Text, CaseInsensitiveHelpers) {
    EXPECT_TRUE(SameText("ProfileVersion", "PROFILEVERSION"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(Trim("\t  x y \r\n"), "x y");
}

TEST(Text, CharactersOutsideGb2312AreFoundOnceEach) {
    struct Case {
        const char* text;
        const char* outside;
    } cases[] = {
        {"abc 123", ""},
        {"朱基商行，（全角）", ""},
        {"朱镕基商行", "镕"},
        {"喆喆堃", "喆堃"},         // GBK holds them, GB2312 does not
        {"店\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // outside GBK altogether
        {"€", "€"},
    };
    for (const auto& c : cases) EXPECT_EQ(CharsOutsideGb2312(c.text), c.outside) << c.text;
}
