// Number and date formatting and parsing by the class library's rules, with one
// fixed set of settings (decimal '.', thousands ',', short date "yyyy-mm-dd",
// long time "hh:nn:ss") whatever the process locale. Pure; thread-safe.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qxDateTime.h"

namespace qx {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "yyyy'年'm'月'd'日'";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
};
const TFormatSettings& FormatSettings();

// Patterns: d dd ddd dddd ddddd dddddd, m mm mmm mmmm (minutes right after an
// h or hh), yy yyyy, h hh, n nn, s ss, z zzz, c, t tt, am/pm a/p ampm,
// / and : as the separators, '...' and "..." literal.
std::string FormatDateTime(std::string_view format, TDateTime dt);
std::string DateToStr(TDateTime dt);      // short date
std::string TimeToStr(TDateTime dt);      // long time
std::string DateTimeToStr(TDateTime dt);  // short date, then long time unless midnight

// Sections "positive;negative;zero"; placeholders 0 # . , and literals in quotes.
std::string FormatFloat(std::string_view format, double value);

// What a hidden cost figure shows (to a user without the right to see costs),
// and the display format that asks for it: every cell of such a column shows
// it, whether a figure is there or not.
inline constexpr const char* kCostMask = "***";

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// precision: significant digits (at most 15); digits: decimals (ffFixed, ffNumber,
// ffCurrency) or least exponent digits (ffGeneral, ffExponent).
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStr(double value);  // ffGeneral, 15 digits

// Plain decimal numbers with an optional exponent; surrounding blanks allowed.
// Throws EConvertError "'x' is not a valid floating point value".
double StrToFloat(std::string_view text);
double StrToFloatDef(std::string_view text, double def);
std::optional<double> TryStrToFloat(std::string_view text);
// Throws EConvertError "'x' is not a valid integer value".
int64_t StrToInt64(std::string_view text);
int32_t StrToInt(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t def);

// "yyyy-mm-dd" (also with '/' or '.'), optionally followed by "hh:nn[:ss[.zzz]]";
// a time alone gives day 0. Throws EConvertError "'x' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);
TDateTime StrToDate(std::string_view text);
TDateTime StrToTime(std::string_view text);
std::optional<TDateTime> TryStrToDateTime(std::string_view text);

}  // namespace qx
