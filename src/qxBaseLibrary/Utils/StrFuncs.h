// Text functions for Chinese-language text: full- and half-width forms, GB2312 and
// BIG5, simplified and traditional characters, pinyin, punctuation, numerals and
// amounts in words; general text helpers (case, code pages, UTF-7, Base64,
// similarity, wildcards, HTML, addresses, number bases, alignment, wrapping); and
// an arithmetic and bit expression evaluator.
//
// Texts are UTF-8 in and out. Widths and lengths count GBK bytes (a Chinese
// character counts two). Functions documented as taking or giving bytes work on
// raw bytes (GB2312, BIG5, GBK, UTF-16LE, HZ). All functions are pure and safe
// across threads; the conversion tables are built once on first use.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "qxException.h"

namespace qx {

// An arithmetic failure of ExpressionEval (division by zero, overflow, a value
// outside a function's domain or outside 64 bits, nesting too deep).
class EMathError : public Exception {
public:
    using Exception::Exception;
};

struct TStrStatistic {
    int32_t TotalChars = 0;       // UTF-16 code units
    int32_t LowerLetters = 0;     // a..z
    int32_t UpperLetters = 0;     // A..Z
    int32_t Spaces = 0;           // U+0020
    int32_t Tabs = 0;             // U+0009
    int32_t LineBreaks = 0;       // CR directly followed by LF
    int32_t ControlChars = 0;     // code units 0..31
    int32_t Digits = 0;           // 0..9
    int32_t DoubleByteChars = 0;  // characters of two GBK bytes
    int32_t SingleByteChars = 0;  // characters of one byte
    bool operator==(const TStrStatistic&) const = default;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// ---- Chinese text ----

std::string SBCCase(std::string_view text);  // ASCII 32..126 to full-width forms (space U+3000, "." "。")
std::string DBCCase(std::string_view text);  // full-width forms back to ASCII
std::string StrTrim(std::string_view text);       // every U+0020 and U+3000 removed
std::string StrTrimLeft(std::string_view text);   // leading ones
std::string StrTrimRight(std::string_view text);  // trailing ones
std::string StrTrimCtrlChar(std::string_view text);   // characters below 32 removed
std::string StrTrimLineBreak(std::string_view text);  // CR and LF removed

// Bytes: GB2312 to BIG5 and back through the library's tables; ASCII bytes pass,
// a code without a counterpart (or outside the table) becomes two blanks.
std::string GBToBIG5(std::string_view gb);
std::string BIG5ToGB(std::string_view big5);
// Bytes: tests of the first two bytes (a text shorter than two bytes: IsGB and
// IsGBK true, IsBIG5 false).
bool IsGB(std::string_view bytes);
bool IsGBK(std::string_view bytes);
bool IsBIG5(std::string_view bytes);

std::string GBKToTraditional(std::string_view text);
std::string GBKToSimplified(std::string_view text);
// " " before each character's pinyin with tone marks ("ɡ" U+0261 for g); a
// character without a reading stands for itself.
std::string GBKToSpell(std::string_view text);
// The capital initial of each GB2312 level-1 hanzi; other characters add nothing.
std::string GBKToSpellIndex(std::string_view text);
std::string ChinesePunctuation(std::string_view text);
std::string EnglishPunctuation(std::string_view text);
// Digit kinds: 1 "○一二三四五六七八九零壹贰叁肆伍陆柒捌玖", 2 "○一…九", 3 "零壹…玖",
// 4 "01234567890123456789"; another kind has no digits.
std::string NumberSwitch(std::string_view text, int fromKind, int toKind);
// Box-drawing lines to style 1 (double), 2 (heavy) or 3 (light).
std::string TabulationSwitch(std::string_view text, int style);
// The amount in words: kind 1 一千二百三十四元五角六分, kind 2 壹仟贰佰叁拾肆圆伍角陆分
// (both rounded to the fen), kind 3 一十二点五, kind 4 壹拾贰點伍. Throws
// EConvertError for 10^12 and above or a value that is not a number.
std::string CurrencySwitch(double value, int kind);
// Every number of the text in words; throws EConvertError for a number text
// that is not one (1.2.3).
std::string CurrencySwitch(std::string_view text, int kind);
TStrStatistic StrStatistic(std::string_view text);
// Bytes: "~{...~}" segments of HZ text decoded to GB2312.
std::string DecodeHZ(std::string_view bytes);

// ---- general text ----

// ASCII letters only; bytes of other characters are never changed.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
std::string MutualCase(std::string_view text);
std::string FirstUpperCase(std::string_view text);  // hELLO wORLD-x1y -> Hello World-X1y
// OEM and ANSI are the same code page (936): both give their argument.
std::string OemToAnsi(std::string_view text);
std::string AnsiToOem(std::string_view text);
std::string Utf8ToAnsi(std::string_view utf8);  // to GBK bytes ('?' for what GBK lacks)
std::string AnsiToUtf8(std::string_view gbk);   // from GBK bytes
// UTF-7 (RFC 2152). Utf7ToAnsi throws qx::Exception "Invalid UTF7" for bad input.
std::string Utf7ToAnsi(std::string_view utf7);
std::string AnsiToUtf7(std::string_view text);
std::string AnsiToUnicode(std::string_view text);   // raw UTF-16LE bytes
std::string UnicodeToAnsi(std::string_view bytes);  // from raw UTF-16LE bytes (an odd last byte ignored)
std::string DosToUnix(std::string_view text);  // CRs dropped; 0x1A ends the text (0x04 appended)
std::string UnixToDos(std::string_view text);  // LF to CR LF; 0x04 ends the text (0x1A appended)
std::string DecodeMime(std::string_view text);  // Base64 to bytes; other characters skipped
std::string DecodeQP(std::string_view text);    // quoted-printable "=XX" (upper case) to bytes
// 0..100: how much of the shorter text is found in order near its place in the
// longer one (GBK bytes); two empty texts 100, one empty 0.
int StrSimilar(std::string_view text1, std::string_view text2);
// Whole-text wildcard match: "?" one character, "*" any run; case counts.
bool StrCompare(std::string_view text, std::string_view pattern);
std::string StrUpset(std::string_view text);  // characters in reverse order
std::string ExtractHtml(std::string_view html);
std::string ExtractURL(std::string_view text, std::string_view separator);
std::string ExtractEmail(std::string_view text, std::string_view separator);
std::string TabToSpace(std::string_view text, int width);
std::string SpaceToTab(std::string_view text, int width);
// len characters picked from the whole of source. Not for secrets.
std::string GetRandomStr(std::string_view source, int len);
std::string Dec2Bin(int32_t value, int minDigits);
int32_t Bin2Dec(std::string_view text);  // wraps at 32 bits
int32_t Hex2Dec(std::string_view text);  // "0".."9", "A".."F"; wraps at 32 bits
std::string Hex2Str(std::string_view text);  // bytes of the hexadecimal pairs
std::string Mem2Hex(const void* buffer, int count);
std::string Str2Hex(std::string_view bytes);
// Each line trimmed and aligned in width GBK bytes; every line ends with CR LF.
std::string StrAlignment(std::string_view text, int width, TAlignment alignment);
// Lines of at most width GBK bytes, cut at the byte limit (a Chinese character
// is never split). Throws qx::Exception when width is not above the indentation.
std::string StrWrap(std::string_view text, std::string_view lineBreak, bool ignoreBreaks, int hangIndent,
                    int firstIndent, int margin, int width, std::string_view marker, int markerMode);
// Bases 2..36 with the digits 0..9 A..Z; another base, or a character that is
// no digit, throws EConvertError. StrToNum wraps at 32 bits.
std::string NumToStr(int32_t value, uint8_t base, int unused = 0);
int32_t StrToNum(std::string_view text, uint8_t base);
std::string RomanNumerals(int32_t value);

// ---- expression evaluator ----

// Evaluates numbers, the operators ! & | ^ < > * / $ % + - (each binary one its
// own precedence level, in that order, grouping from the left), parentheses and
// abs sqrt sqr sin cos arctan ln log exp fact frac int round trunc. error becomes
// true (result 0) when an operand is not a number. Arithmetic failures throw
// EMathError and leave error false.
long double ExpressionEval(std::string_view expr, bool& error);

}  // namespace qx
