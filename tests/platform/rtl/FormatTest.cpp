/*
 * Pins the text that dates, doubles and money turn into, and the values that text turns back into,
 * with bad text refused by EConvertError. The conversion tests run tables of rows through one
 * function and print the row's input on failure, so a new case is usually one more row. The stream
 * test instead carries one position from call to call, so its steps depend on their order.
 */
#include <gtest/gtest.h>

#include "qxException.h"
#include "qxFormat.h"
#include "qxMoneyFormat.h"
#include "qxStream.h"

using namespace qx;

TEST(FormatDateTime, Patterns) {
    // One-digit month, day, minute and second tell padded fields from unpadded ones, and hour 15
    // tells 24-hour from 12-hour. The date is a Sunday, which the dddd row expects.
    TDateTime dt = EncodeDateTime(2012, 3, 4, 15, 6, 7, 89);
    struct { const char* format; const char* text; } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2012-03-04 15:06:07"},
        {"yyyy-mm-dd hh:mm:ss", "2012-03-04 15:06:07"},  // mm right after hh is minutes
        {"hh:mm", "15:06"},
        {"yyyy-m-d h:n:s", "2012-3-4 15:6:7"},
        {"yy/mm/dd", "12-03-04"},
        {"dd-mm-yyyy", "04-03-2012"},
        {"yyyymmdd", "20120304"},
        {"hh:nn:ss.zzz", "15:06:07.089"},
        {"ddddd", "2012-03-04"},
        {"c", "2012-03-04 15:06:07"},
        {"t", "15:06"},
        {"tt", "15:06:07"},
        {"yyyy'年'm'月'd'日'", "2012年3月4日"},
        {"\"mm\" mm", "mm 03"},
        {"h:nn am/pm", "3:06 pm"},
        {"hh:nn AMPM", "03:06 PM"},
        {"dddd", "星期日"},
        {"mmmm", "三月"},
        {"yyyy年mm月", "2012年03月"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, dt), c.text) << c.format;
    // A value at midnight gives the date alone under "c", without 00:00:00.
    EXPECT_EQ(FormatDateTime("c", EncodeDate(1900, 1, 1)), "1900-01-01");
    EXPECT_EQ(DateTimeToStr(dt), "2012-03-04 15:06:07");
    EXPECT_EQ(DateToStr(dt), "2012-03-04");
    EXPECT_EQ(TimeToStr(dt), "15:06:07");
}

TEST(FormatFloat, Patterns) {
    // Semicolons split a format into positive, negative and zero sections; an empty negative
    // section falls back to the first with a minus sign. Rounding follows the decimal figures, not
    // the stored binary: 2.675 is held slightly below itself yet gives 2.68. The sign is settled
    // after rounding, so -0.001 gives 0.00, and a carry can add a group: -999.999 gives -1,000.00.
    struct { const char* format; double value; const char* text; } cases[] = {
        {",0.00;-,0.00", 1234567.891, "1,234,567.89"},
        {",0.00;-,0.00", -1234.5, "-1,234.50"},
        {",0.00;-,0.00", 0, "0.00"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", 0.5, "0.50"},
        {"#,##0.00", -999.999, "-1,000.00"},
        {"0.##", 1, "1"},
        {"0.##", 1.5, "1.5"},
        {"0.##", 1.234, "1.23"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.00", -0.001, "0.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.###########", 0.1, "0.1"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"0.0;(0.0);'zero'", -2, "(2.0)"},
        {"0.0;(0.0);'zero'", 0, "zero"},
        {"0.0;;'zero'", -2, "-2.0"},
        {"'￥'#,##0.00", 12345.6, "￥12,345.60"},
        {"000-000", 123456, "123-456"},
        {"", 0.1, "0.1"},
        {"0", 1e15, "1000000000000000"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value), c.text) << c.format << " " << c.value;
}

// Money from its own digits: the figures a double of 15 digits drops are kept.
TEST(FormatCurr, PatternsKeepEveryFigure) {
    // 922337203685477.5807 is the largest Currency, so adding half a cent to its raw value before
    // cutting would overflow 64 bits.
    struct { const char* format; const char* value; const char* text; } cases[] = {
        {"0.0000", "999999999999.0003", "999999999999.0003"},
        {"#,##0.00", "12345678901234.56", "12,345,678,901,234.56"},
        {"0.00", "922337203685477.5807", "922337203685477.58"},
        {"0.00", "1.005", "1.01"},
        {"0.00", "-1.005", "-1.01"},
        {"0.00", "-0.001", "0.00"},
        {"0.0;(0.0);'zero'", "-2", "(2.0)"},
        {"0.0;(0.0);'zero'", "0", "zero"},
        {"'￥'0.00", "0.1", "￥0.10"},
        {"", "-12.5", "-12.5"},
    };
    for (auto& c : cases) EXPECT_EQ(FormatCurr(c.format, Currency::Parse(c.value)), c.text) << c.format << " " << c.value;
}

TEST(FloatToStrF, Formats) {
    // Precision counts significant figures; digits counts decimals, or exponent figures for
    // ffExponent, so 1234.5 at 4 and 2 gives 1.235E+03. 1e20 needs more than 15 figures, so even
    // ffFixed falls back to 1E20.
    struct { double v; TFloatFormat f; int precision, digits; const char* text; } cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {1234.5678, ffNumber, 15, 2, "1,234.57"},
        {-0.5, ffFixed, 15, 0, "-1"},
        {0.125, ffFixed, 15, 2, "0.13"},
        {1234.5678, ffGeneral, 15, 0, "1234.5678"},
        {1234.5678, ffGeneral, 4, 0, "1235"},
        {0.1, ffGeneral, 15, 0, "0.1"},
        {1e20, ffGeneral, 15, 0, "1E20"},
        {1.5e-6, ffGeneral, 15, 0, "1.5E-6"},
        {0.0001, ffGeneral, 15, 0, "0.0001"},
        {1234.5, ffExponent, 4, 2, "1.235E+03"},
        {1234.5, ffCurrency, 15, 2, "￥1,234.50"},
        {1e20, ffFixed, 15, 2, "1E20"},
    };
    for (auto& c : cases) EXPECT_EQ(FloatToStrF(c.v, c.f, c.precision, c.digits), c.text) << c.v;
    EXPECT_EQ(FloatToStr(3.0), "3");
    EXPECT_EQ(FloatToStr(-2.5), "-2.5");
    // FloatToStr keeps 15 significant figures, which also hides the tail of 0.1 + 0.2 =
    // 0.30000000000000004 below.
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStr(0.1 + 0.2), "0.3");
}

TEST(Parsing, NumbersAndDates) {
    struct { const char* text; double v; } numbers[] = {
        {"1.5", 1.5}, {" -2 ", -2}, {"+3.25", 3.25}, {".5", 0.5}, {"1e3", 1000}, {"12.", 12},
    };
    for (auto& c : numbers) EXPECT_EQ(StrToFloat(c.text), c.v) << c.text;
    // The C library's strtod would take "inf" and "0x10" whole and stop after the 1 in "1e", so
    // its success alone is not enough to accept a text.
    for (const char* bad : {"", "abc", "1,5", "1.2.3", "inf", "0x10", "1e"})
        EXPECT_THROW(StrToFloat(bad), EConvertError) << bad;
    EXPECT_EQ(StrToFloatDef("abc", 0), 0);
    EXPECT_EQ(StrToInt(" 42"), 42);
    EXPECT_THROW(StrToInt("4x"), EConvertError);
    EXPECT_THROW(StrToInt("3000000000"), EConvertError);

    EXPECT_EQ(StrToDateTime("2012-10-10 12:34:56"), EncodeDateTime(2012, 10, 10, 12, 34, 56, 0));
    EXPECT_EQ(StrToDateTime("2012/1/2"), EncodeDate(2012, 1, 2));
    EXPECT_EQ(StrToDateTime("2012-10-10 08:05"), EncodeDateTime(2012, 10, 10, 8, 5, 0, 0));
    // The part after the point is a fraction of a second: .5 is 500 ms, not 5.
    EXPECT_EQ(StrToDateTime("2012-10-10 08:05:01.5"), EncodeDateTime(2012, 10, 10, 8, 5, 1, 500));
    EXPECT_EQ(StrToTime("23:59:59"), EncodeTime(23, 59, 59, 0));
    // The empty date is an ordinary day, so a parsed 1900-01-01 can't be told from no date.
    EXPECT_EQ(StrToDate("1900-01-01"), EmptyDate());
    for (const char* bad : {"2012-13-01", "2012-02-30", "x", "2012-10-10 25:00", "12:00:00 junk"})
        EXPECT_THROW(StrToDateTime(bad), EConvertError) << bad;
}

TEST(Streams, MemoryAndFileStreams) {
    TMemoryStream m;
    m.Write("abcdef", 6);
    m.SetPosition(2);
    char buf[8] = {};
    // Read returns what is left, 6 - 2 = 4 bytes, without failing. The zeroed buffer supplies the
    // terminator that the string comparison needs.
    EXPECT_EQ(m.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    // The position stands at 6 after the read, so shrinking to 3 must pull it back to the new end.
    m.SetSize(3);
    EXPECT_EQ(m.Position(), 3);
    EXPECT_EQ(m.ReadAll(), "abc");
    // Unlike Read, ReadBuffer throws when it can't fill the whole request.
    EXPECT_THROW(m.ReadBuffer(buf, 1), EStreamError);
    EXPECT_THROW(TFileStream("/nonexistent/dir/file", TFileStream::Mode::Create), EStreamError);
}
