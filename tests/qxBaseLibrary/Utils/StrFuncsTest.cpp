/*
 * Checks string helpers against literal inputs and exact expected results, so a change in one
 * blank, one line break or one glyph shows up. The ChineseText group covers width, character sets,
 * GB and BIG5 codes, pinyin and amounts in words; the GeneralText group covers case, encodings,
 * matching, HTML, number bases and layout. Literals are UTF-8, and double-byte codes are written
 * as hex escapes or made with Gbk. The tests share no state and may run in any order. Many cases
 * pin what happens on empty, odd-length or malformed input.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "StrFuncs.h"
#include "qxText.h"
#include "qxUtils.h"

using namespace qx;

namespace {
// Supplies double-byte codes for the character set checks, which would otherwise see the UTF-8
// bytes of the literal.
std::string Gbk(const char* utf8) { return text::Utf8ToGbk(utf8); }
}  // namespace

TEST(ChineseText, WidthsAndTrimming) {
    // The dot becomes the ideographic full stop 。 and the blank becomes U+3000. The way back turns
    // 。 into a dot but leaves the full-width ． alone.
    EXPECT_EQ(SBCCase("A.b "), "Ａ。ｂ\u3000");
    EXPECT_EQ(DBCCase("Ａ。ｂ\u3000"), "A.b ");
    EXPECT_EQ(DBCCase("．"), "．");
    EXPECT_EQ(StrTrim("a b\u3000c"), "abc");
    EXPECT_EQ(StrTrimLeft("   "), "");
    EXPECT_EQ(StrTrimRight(" \u3000 "), "");
    EXPECT_EQ(StrTrimLeft("\u3000 a b "), "a b ");
    EXPECT_EQ(StrTrimCtrlChar("a\tb\x01"), "ab");
    EXPECT_EQ(StrTrimLineBreak("a\r\nb\n"), "ab");
}

TEST(ChineseText, CharacterSetTests) {
    EXPECT_TRUE(IsGB(""));
    EXPECT_TRUE(IsGBK(""));
    // Empty text counts as GB and as GBK but not as BIG5, so callers can't treat the three checks
    // alike.
    EXPECT_FALSE(IsBIG5(""));
    // 、 is A1A2, a symbol row of GB2312, and is refused although the code exists; 中 is accepted as
    // a hanzi.
    EXPECT_FALSE(IsGB(Gbk("、")));
    EXPECT_TRUE(IsGB(Gbk("中")));
    EXPECT_TRUE(IsGBK(Gbk("學")));
    // 學 is 8C57 in GBK. GB2312 codes have both bytes at A1 or above, so it passes IsGBK and fails
    // IsGB.
    EXPECT_FALSE(IsGB(Gbk("學")));
    EXPECT_TRUE(IsBIG5("\xA4\x40"));
    // A BIG5 trail byte lies in 40 to 7E or A1 to FE; 80 falls in the gap between them.
    EXPECT_FALSE(IsBIG5("\xA4\x80"));
}

// Literals are split before a letter such as b because a hex escape takes as many hex digits as
// follow: \xFAb would be read as one escape.
TEST(ChineseText, GbAndBig5Tables) {
    // 中国 in GB2312 is D6D0 B9FA; in BIG5 中國 is A4A4 B0EA.
    EXPECT_EQ(GBToBIG5("a\xD6\xD0\xB9\xFA" "b"), "a\xA4\xA4\xB0\xEA" "b");
    EXPECT_EQ(BIG5ToGB("\xA4\xA4\xB0\xEA"), "\xD6\xD0\xB9\xFA");
    // A GB row code without a character, an odd last byte, codes outside the table.
    EXPECT_EQ(GBToBIG5("\xA2\xA1"), "  ");
    // A lone byte gives two blanks like a whole unmapped pair, so the result here is one byte
    // longer than the input.
    EXPECT_EQ(GBToBIG5("\xD6"), "  ");
    EXPECT_EQ(GBToBIG5("\xA1\x40"), "  ");
    EXPECT_EQ(GBToBIG5("\xFF\xFF"), "  ");
    EXPECT_EQ(BIG5ToGB("\xFA\x40"), "  ");
    EXPECT_EQ(BIG5ToGB("\xFF"), "  ");
}

TEST(ChineseText, SimplifiedAndTraditional) {
    EXPECT_EQ(GBKToTraditional("中国abc"), "中國abc");
    EXPECT_EQ(GBKToSimplified("中國"), "中国");
    // Two traditional characters share one simplified form, so a round trip can lose information:
    // 髮 becomes 发, and 发 goes back to 發.
    EXPECT_EQ(GBKToSimplified("發髮"), "发发");
    EXPECT_EQ(GBKToTraditional("发"), "發");
    // Numerals stay numerals, 大陆 is a place.
    EXPECT_EQ(GBKToTraditional("六七八九"), "六七八九");
    EXPECT_EQ(GBKToTraditional("大陆"), "大陸");
    EXPECT_EQ(GBKToSimplified("大陸"), "大陆");
    // An emoji has no GBK code; it has to come through unchanged and not as a question mark.
    EXPECT_EQ(GBKToTraditional("😀é"), "😀é");
}

TEST(ChineseText, PinyinAndInitials) {
    // The result starts with a blank, and one blank parts a syllable from what follows, so 中国 has
    // none at the end. The expected text uses the letter ɡ (U+0261), not the ASCII g; typing the
    // ordinary letter makes the comparison fail.
    EXPECT_EQ(GBKToSpell("中a"), " zhōnɡ a");
    EXPECT_EQ(GBKToSpell("中国"), " zhōnɡ ɡuó");
    EXPECT_EQ(GBKToSpell("亍"), " 亍");  // level 2: no reading in the table
    // ASCII letters leave no trace in the index: 中国abc gives two initials, not five.
    EXPECT_EQ(GBKToSpellIndex("中国abc"), "ZG");
    EXPECT_EQ(GBKToSpellIndex("学"), "X");
    // 啊 and 座 are the first and last characters of GB2312 level 1, the range sorted by pinyin. 亍
    // opens level 2, which is sorted by radical, and adds no initial.
    EXPECT_EQ(GBKToSpellIndex("啊座亍"), "AZ");
    // 0xB140 lies between rows 0xB0 and 0xB1: after 0xB0FE (薄, B).
    EXPECT_EQ(GBKToSpellIndex(text::GbkToUtf8("\xB1\x40")), "B");
}

TEST(ChineseText, PunctuationNumeralsAndBoxes) {
    // The same ASCII quote opens on its first use and closes on the next, so the result depends on
    // how many quotes came before.
    EXPECT_EQ(ChinesePunctuation("\"a\" \"b\""), "“a” “b”");
    // Dots are replaced without regard to numbers: 1.5 becomes 1。5.
    EXPECT_EQ(ChinesePunctuation("'x' 1.5,(y)"), "‘x’ 1。5，〔y〕");
    EXPECT_EQ(EnglishPunctuation("“a” “b”"), "\"a\" \"b\"");
    EXPECT_EQ(NumberSwitch("2008", 4, 2), "二○○八");
    EXPECT_EQ(NumberSwitch("2008", 4, 3), "贰零零捌");
    EXPECT_EQ(NumberSwitch("○九零玖", 1, 4), "0909");
    // Going from kind 1 to kind 2 leaves 零 as it is, although digits turned into kind 2 write zero
    // as ○.
    EXPECT_EQ(NumberSwitch("二零", 1, 2), "二零");
    // Source kind 0 and target kind 5 are no known kinds and return the text unchanged.
    EXPECT_EQ(NumberSwitch("2008", 0, 2), "2008");
    EXPECT_EQ(NumberSwitch("2008", 4, 5), "2008");
    EXPECT_EQ(TabulationSwitch("┌─┬┐", 1), "╔═╦╗");
    // Target kind 3 turns heavy frames into light ones but leaves double frames as they are.
    EXPECT_EQ(TabulationSwitch("╔═╗", 3), "╔═╗");
    EXPECT_EQ(TabulationSwitch("┏━┓", 3), "┌─┐");
    EXPECT_EQ(TabulationSwitch("┌", 4), "┌");
}

// One table for both amount writers: MoneyToChinese and CurrencySwitch kind 2.
TEST(ChineseText, AmountsInWords) {
    // The columns differ in 元 and 圆, 万 and 萬, 亿 and 億, and in the last row: after 角 alone
    // MoneyToChinese adds 整 and kind 2 does not. A run of zeros gives one 零: 100005 is 10 in the 万
    // group and 0005 below it, hence 壹拾万零伍. With no 角, 1.05 still gets 零 before 伍分.
    struct {
        double amount;
        const char* money;
        const char* kind2;
    } cases[] = {
        {1234.56, "壹仟贰佰叁拾肆元伍角陆分", "壹仟贰佰叁拾肆圆伍角陆分"},
        {100000, "壹拾万元整", "壹拾萬圆整"},
        {100005, "壹拾万零伍元整", "壹拾萬零伍圆整"},
        {1000050000, "壹拾亿零伍万元整", "壹拾億零伍萬圆整"},
        {100000005, "壹亿零伍元整", "壹億零伍圆整"},
        {100010000, "壹亿零壹万元整", "壹億零壹萬圆整"},
        {1001.01, "壹仟零壹元零壹分", "壹仟零壹圆零壹分"},
        {1.05, "壹元零伍分", "壹圆零伍分"},
        {1.234, "壹元贰角叁分", "壹圆贰角叁分"},
        {-3, "负叁元整", "负叁圆整"},
        {20000000.3, "贰仟万元叁角整", "贰仟萬圆叁角"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(TqxUtils::MoneyToChinese(c.amount), c.money) << c.amount;
        EXPECT_EQ(CurrencySwitch(c.amount, 2), c.kind2) << c.amount;
    }
    EXPECT_EQ(CurrencySwitch(1234.56, 1), "一千二百三十四元五角六分");
    EXPECT_EQ(CurrencySwitch(20, 1), "二十元整");
    // Zero has no numeral in the result, just the unit and 整.
    EXPECT_EQ(CurrencySwitch(0, 1), "元整");
    EXPECT_EQ(CurrencySwitch(100, 3), "一百整");
    EXPECT_EQ(CurrencySwitch(12.5, 3), "一十二点五");
    EXPECT_EQ(CurrencySwitch(12, 3), "一十二整");
    EXPECT_EQ(CurrencySwitch(12.5, 4), "壹拾贰點伍");
    // Twelve digits fill three groups of four (亿, 万 and units). 1e12 needs a thirteenth digit and
    // throws, as does a NaN.
    EXPECT_EQ(CurrencySwitch(999999999999.0, 1), "九千九百九十九亿九千九百九十九万九千九百九十九元整");
    EXPECT_THROW(CurrencySwitch(1e12, 1), EConvertError);
    EXPECT_THROW(CurrencySwitch(std::nan(""), 2), EConvertError);
    // The text form replaces the number where it stands and keeps the rest. 12.5 already brings
    // its own 元 and 角, so the 元 of the input follows as a second unit.
    EXPECT_EQ(CurrencySwitch(std::string_view("共12.5元"), 1), "共一十二元五角元");
    EXPECT_EQ(CurrencySwitch(std::string_view("无数字"), 2), "无数字");
    EXPECT_THROW(CurrencySwitch(std::string_view("1.2.3"), 1), EConvertError);
}

TEST(ChineseText, StatisticsAndHz) {
    TStrStatistic s = StrStatistic("aB 1\t中\r\n");
    // The total counts characters, not UTF-8 bytes: 7 single plus 1 double. The classes overlap,
    // since tab, CR and LF are all control characters, while CR LF together make one line break.
    EXPECT_EQ(s.TotalChars, 8);
    EXPECT_EQ(s.LowerLetters, 1);
    EXPECT_EQ(s.UpperLetters, 1);
    EXPECT_EQ(s.Spaces, 1);
    EXPECT_EQ(s.Tabs, 1);
    EXPECT_EQ(s.LineBreaks, 1);
    EXPECT_EQ(s.ControlChars, 3);
    EXPECT_EQ(s.Digits, 1);
    EXPECT_EQ(s.DoubleByteChars, 1);
    EXPECT_EQ(s.SingleByteChars, 7);
    // Between ~{ and ~} the high bit is set on both bytes of a pair: 3C 3A becomes BC BA. The
    // result is GB bytes, not UTF-8.
    EXPECT_EQ(DecodeHZ("~{<:~}"), "\xBC\xBA");
    EXPECT_EQ(DecodeHZ("a~}b~{c~}"), "a~}b~{c~}");
    // A byte left over after a full pair is dropped, whereas the run above without a full pair
    // stays as it was.
    EXPECT_EQ(DecodeHZ("x~{<:\xB0~}y"), "x\xBC\xBAy");
}

TEST(GeneralText, CaseLeavesOtherCharactersAlone) {
    // 學 is 8C 57 in GBK and 57 is also the ASCII letter W. Changing case byte by byte in that form
    // would turn it into another character.
    EXPECT_EQ(UpperCase("學ab1"), "學AB1");
    EXPECT_EQ(LowerCase("學AB"), "學ab");
    EXPECT_EQ(MutualCase("aB學"), "Ab學");
    // A blank or hyphen starts a new word but a digit does not, so the y in x1y stays small. Other
    // letters of a word are lowered.
    EXPECT_EQ(FirstUpperCase("hELLO wORLD-x1y"), "Hello World-X1y");
    EXPECT_EQ(Utf8ToAnsi("學"), "\x8C\x57");
    EXPECT_EQ(AnsiToUtf8("\x8C\x57"), "學");
    EXPECT_EQ(OemToAnsi("\x8C\x57"), "\x8C\x57");
}

TEST(GeneralText, Utf7AndUtf16) {
    EXPECT_EQ(AnsiToUtf7("A+B"), "A+-B");
    EXPECT_EQ(Utf7ToAnsi("+-"), "+");
    // Two UTF-16 units are 32 bits, which fill six Base64 characters with four zero bits to spare.
    // The "!" is no Base64 character and ends the run without a "-".
    EXPECT_EQ(AnsiToUtf7("Hi 中文!"), "Hi +Ti1lhw!");
    EXPECT_EQ(Utf7ToAnsi("Hi +Ti1lhw!"), "Hi 中文!");
    EXPECT_EQ(AnsiToUtf7("中a"), "+Ti0-a");
    for (const char* t : {"", "~\\x", "a+b-c", "中文-", "😀"}) EXPECT_EQ(Utf7ToAnsi(AnsiToUtf7(t)), t) << t;
    // A byte outside ASCII, a run of 6 bits that is too short for a UTF-16 unit, and a run of 18
    // bits whose two spare bits are 01.
    for (const char* bad : {"a\xC3\xA9", "+A-", "+AAB-"}) EXPECT_THROW(Utf7ToAnsi(bad), Exception) << bad;
    // a run's "-" only where the next character needs it
    EXPECT_EQ(AnsiToUtf7("中+ 文-"), "+Ti0-+- +ZYc--");
    // spare zero bits in whole Base64 characters are dropped; any other ASCII byte is read as it is
    EXPECT_EQ(Utf7ToAnsi("+AGEA-~\\"), "a~\\");
    // a surrogate without its partner (alone or split over two runs), spare bits that are not zero
    for (const char* bad : {"+2D0-", "+2D0-+3gA-", "+AGEB-"}) EXPECT_THROW(Utf7ToAnsi(bad), Exception) << bad;
    // The length is passed because the zero byte would otherwise end the string after "A". Units
    // are low byte first: U+4E2D is 2D 4E. The reverse call ignores an odd last byte.
    EXPECT_EQ(AnsiToUnicode("A中"), std::string("A\0\x2D\x4E", 4));
    EXPECT_EQ(UnicodeToAnsi(std::string("A\0\x2D\x4E\x01", 5)), "A中");
}

TEST(GeneralText, LineEndsAndDecoding) {
    EXPECT_EQ(DosToUnix("a\r\nb\r\n"), "a\nb\n");
    // 1A is the DOS end-of-file mark: it becomes 04 and the text behind it is dropped. UnixToDos
    // does the same the other way round.
    EXPECT_EQ(DosToUnix("a\x1A" "b"), "a\x04");
    // A CR is added before every LF, even if one is there, so the input must have plain LF line
    // ends.
    EXPECT_EQ(UnixToDos("a\r\nb\n"), "a\r\r\nb\r\n");
    EXPECT_EQ(UnixToDos("a\x04" "b"), "a\x1A");
    EXPECT_EQ(DecodeMime("QQ=="), "A");
    EXPECT_EQ(DecodeMime("QU\r\nJD"), "ABC");
    EXPECT_EQ(DecodeQP("a=3Db"), "a=b");
    // Only upper-case hex digits form an escape here; =3d and the cut-off =3 stay in the text.
    EXPECT_EQ(DecodeQP("a=3d"), "a=3d");
    EXPECT_EQ(DecodeQP("a=3"), "a=3");
}

TEST(GeneralText, SimilarityAndWildcards) {
    EXPECT_EQ(StrSimilar("abcd", "abcd"), 100);
    // Three of four characters agree, measured against the longer text, giving 75 in either
    // argument order. Two empty texts count as equal.
    EXPECT_EQ(StrSimilar("abcd", "abd"), 75);
    EXPECT_EQ(StrSimilar("abd", "abcd"), 75);
    EXPECT_EQ(StrSimilar("", ""), 100);
    EXPECT_EQ(StrSimilar("abc", ""), 0);
    EXPECT_EQ(StrSimilar("中文", "中文"), 100);
    EXPECT_EQ(StrSimilar(std::string(1000, 'x'), std::string(1000, 'x')), 100);

    struct {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {{"abc", "a*", true},  {"abc", "a?c", true}, {"abc", "*c", true}, {"abc", "*", true},
                 {"abc", "A*", false}, {"", "*", true},      {"", "**", true},    {"ab", "ab**", true},
                 {"中文", "?文", true}, {"中文", "??", true},  {"中文", "?", false}, {"abc", "a*d", false}};
    for (auto& c : cases) EXPECT_EQ(StrCompare(c.text, c.pattern), c.match) << c.text << " " << c.pattern;

    // Sixty letters and twelve stars with a last b that can't match. Trying every placement of the
    // stars would take about 1.4 million million attempts, so the time limit fails a matcher that
    // backtracks through them all.
    std::string text(60, 'a'), pattern;
    for (int k = 0; k < 12; ++k) pattern += "*a";
    pattern += "b";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(StrCompare(text, pattern));
    EXPECT_TRUE(StrCompare(std::string(1000, 'a') + "b", pattern));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(StrUpset("ab中"), "中ba");
}

TEST(GeneralText, HtmlToText) {
    EXPECT_EQ(ExtractHtml("<p>A&amp;B</p>"), "\r\n\r\nA&B");
    // The entity is read without its semicolon, and the three blanks around and from it come out
    // as two.
    EXPECT_EQ(ExtractHtml("a &nbsp b"), "a  b");
    // Line breaks in the source vanish outside pre and become CR LF inside it. The tag itself
    // starts a new line; its end tag does not.
    EXPECT_EQ(ExtractHtml("x\r\ny<pre>1\n2</pre>3\n4"), "xy\r\n1\r\n234");
    EXPECT_EQ(ExtractHtml("<a href=\"http://x.cn\">X</a>"), "[X http://x.cn ]");
    EXPECT_EQ(ExtractHtml("<a href=\"#top\">X</a>"), "X");
    EXPECT_EQ(ExtractHtml("<a href=\"javascript:go()\">X</a>"), "X");
    EXPECT_EQ(ExtractHtml("a<style>p{}</style>b"), "ab");
    EXPECT_EQ(ExtractHtml("a<style>p{}"), "a");
    // An end tag inside an HTML comment doesn't close the script, so y still belongs to it.
    // Without any end tag, as with style above, the rest of the text is dropped.
    EXPECT_EQ(ExtractHtml("a<script>if(x<\"</b>\")<!-- </script> -->y</script>b"), "ab");
    EXPECT_EQ(ExtractHtml("<title>T</title><ul><li>1</li></ul><tr><td>x</td></tr><hr>"),
              "《T》\r\n\r\n\r\n·1\r\nx\t\r\n\r\n" + std::string(40, '-') + "\r\n");
}

TEST(GeneralText, AddressesTabsAndRandom) {
    // The scheme must be lower case and something must follow it; a comma ends the address. The
    // separator also follows the last hit.
    EXPECT_EQ(ExtractURL("see http://www.a.cn/x, or ftp:// none; HTTP://b.cn", ";"), "http://www.a.cn/x;");
    EXPECT_EQ(ExtractURL("http://a.cnhttp://b.cn", "|"), "http://a.cn|http://b.cn|");
    // The middle b serves twice, as the host of the first address and the user of the second.
    EXPECT_EQ(ExtractEmail("a@b@c", ";"), "a@b;b@c;");
    EXPECT_EQ(ExtractEmail("mail x@y.cn, @z w@ 中@文", " "), "x@y.cn ");
    // A tab becomes a fixed four blanks; it doesn't fill up to the next tab stop, which would take
    // three here.
    EXPECT_EQ(TabToSpace("a\tb", 4), "a    b");
    EXPECT_EQ(SpaceToTab("      x", 4), "\t  x");
    std::string r = GetRandomStr("ab中", 300);
    // Counts code points, since the byte length varies with how often the three-byte 中 is drawn.
    // With 300 even draws from three characters, the chance that one is absent is around 10 to the
    // power -52.
    EXPECT_EQ(text::Utf8ToUtf32(r).size(), 300u);
    EXPECT_NE(r.find("中"), std::string::npos);
    EXPECT_NE(r.find('b'), std::string::npos);
    EXPECT_EQ(GetRandomStr("", 5), "");
}

TEST(GeneralText, NumberBases) {
    EXPECT_EQ(Dec2Bin(5, 8), "00000101");
    EXPECT_EQ(Dec2Bin(0, 0), "");
    // An unknown character counts as a zero digit: 101x is read as 1010, which is 10. Lower-case
    // hex digits are unknown to Hex2Dec in the same way.
    EXPECT_EQ(Bin2Dec("101x"), 10);
    // Values too large for the result are reported as -1.
    EXPECT_EQ(Bin2Dec(std::string(40, '1')), -1);
    EXPECT_EQ(Hex2Dec("ff"), 0);
    EXPECT_EQ(Hex2Dec("FF"), 255);
    EXPECT_EQ(Hex2Dec("1FFFFFFFF"), -1);
    EXPECT_EQ(Hex2Str("4142"), "AB");
    // Decoding stops at a blank between pairs, though leading blanks are skipped; a last digit
    // without a partner is dropped.
    EXPECT_EQ(Hex2Str("41 42"), "A");
    EXPECT_EQ(Hex2Str(" 4a4"), "J");
    const unsigned char mem[] = {0x9A, 0x0F};
    EXPECT_EQ(Mem2Hex(mem, 2), "9A0F");
    EXPECT_EQ(Str2Hex("AB"), "4142");
    EXPECT_EQ(NumToStr(255, 16), "FF");
    EXPECT_EQ(NumToStr(-5, 2), "-101");
    EXPECT_EQ(StrToNum("ff", 16), 255);
    // A letter keeps its value whatever the base, so Z is 35 in base 10 too.
    EXPECT_EQ(StrToNum("Z", 10), 35);
    EXPECT_THROW(NumToStr(1, 37), EConvertError);
    EXPECT_THROW(StrToNum("1", 1), EConvertError);
    EXPECT_THROW(StrToNum("1-2", 10), EConvertError);
    EXPECT_EQ(RomanNumerals(1994), "MCMXCIV");
    EXPECT_EQ(RomanNumerals(0), "");
    EXPECT_EQ(RomanNumerals(5000), "MMMMM");
}

TEST(GeneralText, AlignmentAndWrapping) {
    EXPECT_EQ(StrAlignment("ab", 10, taCenter), "    ab\r\n");
    // Width is counted in columns: 中 takes two of six, so four blanks go before it. Blanks at both
    // ends are trimmed first, an empty line stays empty and a line that is too long is not cut.
    EXPECT_EQ(StrAlignment(" 中\u3000\n\nabcdefghijkl", 6, taRightJustify), "    中\r\n\r\nabcdefghijkl\r\n");
    EXPECT_EQ(StrAlignment("  ab ", 6, taLeftJustify), "ab\r\n");

    EXPECT_EQ(StrWrap("abcdefghijkl\r\n", "\r\n", false, 0, 0, 0, 5, "", 0), "abcde\r\nfghij\r\nkl\r\n");
    EXPECT_EQ(StrWrap("abc", "\r\n", false, 0, 0, 0, 5, "", 0), "abc");
    // 中 needs two columns and one is left, so it moves to the next line whole.
    EXPECT_EQ(StrWrap("abcd中", "\n", false, 0, 0, 0, 5, "", 0), "abcd\n中");
    EXPECT_EQ(StrWrap("a\nb", "\n", true, 0, 0, 0, 5, "", 0), "ab");
    // The first line is indented by 2 and later ones by 3, within a width of 5: three characters
    // fit first, then two per line.
    EXPECT_EQ(StrWrap("abcdefgh", "\n", false, 1, 1, 1, 5, "", 0), "  abc\n   de\n   fg\n   h");
    EXPECT_EQ(StrWrap("ab|cd", "\n", false, 0, 0, 0, 5, "|", 0), "ab\ncd");
    // With the last argument 1 the delimiter may hang past the width at the end of the line; with
    // 0, as above, it is dropped.
    EXPECT_EQ(StrWrap("abcd|e", "\n", false, 0, 0, 0, 5, "|", 1), "abcd|\ne");
    // The three indents add up to the full width of 5 and leave no column for text, which throws.
    EXPECT_THROW(StrWrap("abc", "\n", false, 0, 2, 3, 5, "", 0), Exception);
    EXPECT_THROW(StrWrap("abc", "\n", false, 3, 0, 2, 5, "", 0), Exception);
}
