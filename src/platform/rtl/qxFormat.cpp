/*
 * Converts numbers, currency and date-times to text and back. A number first becomes a Decimal, is
 * rounded on its decimal digits and is then laid out, either by FloatToStrF's fixed styles or by a
 * pattern that passes through SplitSections, Analyze and ApplySection. Dates are written by
 * FormatDate, which calls itself for formats nested in formats. In the other direction the Try
 * functions return an empty optional on bad text, while the StrTo functions without a default
 * raise EConvertError. Separators and default formats come from the one constant FormatSettings
 * object.
 */
#include "qxFormat.h"
#include "qxMoneyFormat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "qxException.h"
#include "qxText.h"

namespace qx {

namespace {

// value = 0.digits x 10^exponent; no trailing zeros; "" is zero.
struct Decimal {
    // With digits "1234" and exponent 2 the value is 12.34; with digits "5" and exponent -1 it is
    // 0.05.
    bool negative = false;
    std::string digits;
    int exponent = 0;
    bool IsZero() const { return digits.empty(); }
};

void RoundDecimal(Decimal& d, int decimals);

// The value with at most `precision` significant digits, rounded half away from
// zero from its 17-digit form (so 2.675 counts as 2.675, as people write it).
Decimal MakeDecimal(double v, int precision) {
    Decimal d;
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    if (v == 0.0) return d;
    d.negative = v < 0;
    char buf[64];
    // One digit before the point and 16 after it give the 17 digits. 1234.5 prints as
    // 1.2345000000000000e+03.
    std::snprintf(buf, sizeof buf, "%.16e", std::fabs(v));
    std::string s(buf);
    auto e = s.find('e');
    for (size_t i = 0; i < e; ++i)  // the point may be any character under a process locale
        if (std::isdigit(static_cast<unsigned char>(s[i]))) d.digits += s[i];
    // The printed exponent counts from behind the first digit, this one from before it, hence the
    // 1 added: e+03 becomes 4.
    d.exponent = std::stoi(s.substr(e + 1)) + 1;
    // RoundDecimal counts from the point, so the exponent is taken off here and added again there,
    // which keeps exactly precision digits. 2.675 arrives as 26749999999999998; kept to 15 digits,
    // the carry runs back to the 4 and leaves 2675.
    RoundDecimal(d, precision - d.exponent);
    d.negative = v < 0 && !d.IsZero();
    return d;
}

// Rounds to `decimals` places after the point, halves away from zero.
void RoundDecimal(Decimal& d, int decimals) {
    if (d.IsZero()) return;
    // The number of leading digits that survive. It can be negative, or larger than the digits
    // present, in which case the value is already short enough.
    int keep = d.exponent + decimals;
    if (keep >= static_cast<int>(d.digits.size())) return;
    // The value is below a tenth of the last kept place, so it rounds to zero whatever its digits
    // are. When keep is 0 the first digit still decides: 0.6 to no decimals gives 1.
    if (keep < 0) {
        d = Decimal{};
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') d.digits[static_cast<size_t>(i--)] = '0';
        // The carry ran through all kept digits, so the number grows by one place: 9.96 to one
        // decimal goes from 99 to 100 with exponent 2, which is 10.
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent++;
        } else {
            d.digits[static_cast<size_t>(i)]++;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Resetting the whole value also clears sign and exponent, so a small negative number leaves
    // no minus behind.
    if (d.digits.empty()) d = Decimal{};
}

std::string IntDigits(const Decimal& d) {  // without leading zeros; "" for 0
    if (d.exponent <= 0) return {};
    std::string r = d.digits.substr(0, std::min<size_t>(d.digits.size(), static_cast<size_t>(d.exponent)));
    // Digits stop at the last nonzero one, so whole tens, hundreds and so on are filled up here:
    // "12" with exponent 4 gives "1200".
    r.resize(static_cast<size_t>(d.exponent), '0');
    return r;
}

// Cuts off without rounding, so the caller rounds first or asks for all digits.
std::string FracDigits(const Decimal& d, int count) {
    std::string r;
    for (int j = 0; j < count; ++j) {
        // A negative index stands for a zero between the point and the first digit. For 0.05
        // (digits "5", exponent -1) the indexes -1 and 0 give "05".
        int idx = d.exponent + j;
        r += (idx < 0 || idx >= static_cast<int>(d.digits.size())) ? '0' : d.digits[static_cast<size_t>(idx)];
    }
    return r;
}

std::string Group(const std::string& digits, char sep) {
    std::string r;
    for (size_t i = 0; i < digits.size(); ++i) {
        r += digits[i];
        // Groups are counted from the right, so a separator follows a digit when a multiple of
        // three digits is still to come: "1234567" breaks after the 1 and the 4.
        size_t left = digits.size() - 1 - i;
        if (left > 0 && left % 3 == 0) r += sep;
    }
    return r;
}

std::string Special(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// Pads to minDigits but never shortens: exponent 5 with two digits and a forced sign gives "E+05".
std::string Exponent(int e, int minDigits, bool alwaysSign) {
    std::string digits = std::to_string(std::abs(e));
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
    std::string sign = e < 0 ? "-" : (alwaysSign ? "+" : "");
    return "E" + sign + digits;
}

// A semicolon inside quotes doesn't split. The result has at least one section, even for an empty
// pattern, which FormatDecimal relies on. The views point into f, so its text must outlive them.
std::vector<std::string_view> SplitSections(std::string_view f) {
    std::vector<std::string_view> r;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            r.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    r.push_back(f.substr(start));
    return r;
}

// The places count every 0 and # on their side of the point; the min fields tell how many digits
// must appear even when they are zero. "#,##0.0#" has 4 integer places with 1 required and 2
// decimals with 1 required.
struct SectionInfo {
    int intPlaces = 0, minInt = 0, decPlaces = 0, minDec = 0;
    bool thousands = false;
};

SectionInfo Analyze(std::string_view s) {
    SectionInfo info;
    int firstZero = -1;
    bool afterPoint = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            auto e = s.find(c, i + 1);
            // Quoted text is skipped so that a 0, # or comma in it isn't counted. An unclosed
            // quote runs to the end of the section.
            i = e == std::string_view::npos ? s.size() : e;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == ',') {
            // A comma switches grouping on wherever it stands; its position doesn't matter.
            info.thousands = true;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                info.decPlaces++;
                if (c == '0') info.minDec = info.decPlaces;
            } else {
                if (c == '0' && firstZero < 0) firstZero = info.intPlaces;
                info.intPlaces++;
            }
        }
    }
    // From the first 0 on, every integer place is required, including a # after it: "#0##"
    // requires three digits.
    info.minInt = firstZero < 0 ? 0 : info.intPlaces - firstZero;
    return info;
}

// Expects d to be rounded to info.decPlaces already, since FracDigits would merely cut it off. The
// minus goes before everything else, literals included.
std::string ApplySection(std::string_view s, const SectionInfo& info, const Decimal& d, bool minus) {
    const auto& fs = FormatSettings();
    std::string intDigits = IntDigits(d);
    if (static_cast<int>(intDigits.size()) < info.minInt)
        intDigits.insert(0, static_cast<size_t>(info.minInt) - intDigits.size(), '0');
    // All decimals are taken first, then zeros beyond the required ones are dropped: 1.5 under
    // "0.0##" becomes "1.5", not "1.500".
    std::string frac = FracDigits(d, info.decPlaces);
    while (static_cast<int>(frac.size()) > info.minDec && frac.back() == '0') frac.pop_back();

    const int L = static_cast<int>(intDigits.size()), P = info.intPlaces;
    std::string out = minus ? "-" : "";
    auto emitDigit = [&](int k) {
        out += intDigits[static_cast<size_t>(k)];
        int left = L - 1 - k;
        if (info.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    };
    int intIndex = 0, decIndex = 0;
    bool afterPoint = false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\'' || c == '"') {
            auto e = s.find(c, i + 1);
            size_t end = e == std::string_view::npos ? s.size() : e;
            out.append(s.substr(i + 1, end - i - 1));
            i = end;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            // Without integer placeholders the integer digits are written at the point: 12.5 under
            // ".00" gives "12.50".
            if (P == 0)
                for (int k = 0; k < L; ++k) emitDigit(k);
            // The separator depends on digits being left, so 5 under "0.##" prints as "5" without
            // a trailing point.
            if (!frac.empty()) out += fs.DecimalSeparator;
        } else if (c == ',') {
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                if (decIndex < static_cast<int>(frac.size())) out += frac[static_cast<size_t>(decIndex)];
                decIndex++;
            } else {
                // Aligns digits and placeholders on the right. With 7 digits and 4 places the
                // first placeholder gets k = 3 and writes digits 0 to 3, so surplus digits aren't
                // lost. With fewer digits than places k starts negative and those placeholders
                // write nothing.
                int k = L - P + intIndex;
                if (intIndex == 0)
                    for (int j = 0; j <= k; ++j) emitDigit(j);
                else if (k >= 0)
                    emitDigit(k);
                intIndex++;
            }
        } else {
            out += c;
        }
    }
    // The same case for a pattern that has no point either: the integer digits follow the rest of
    // the section.
    if (!afterPoint && P == 0)
        for (int k = 0; k < L; ++k) emitDigit(k);
    return out;
}

void Pad(std::string& out, int v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) out.append(static_cast<size_t>(width) - s.size(), '0');
    out += s;
}

bool StartsWithNoCase(std::string_view s, size_t i, std::string_view w) {
    // The size subtraction is unsigned, so i must not lie beyond the end of s.
    return s.size() - i >= w.size() && text::SameText(s.substr(i, w.size()), w);
}

// The whole format is searched in advance because the hour is normally written before its am/pm
// mark is reached. Quoted text doesn't count.
bool HasAmPm(std::string_view f) {
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\'' || f[i] == '"') {
            auto e = f.find(f[i], i + 1);
            if (e == std::string_view::npos) return false;
            i = e;
        } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
            return true;
        }
    }
    return false;
}

// Both day tables start with Sunday and are indexed by DayOfWeek minus 1.
const char* const kShortDays[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
const char* const kLongDays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
const char* const kMonths[] = {"一月", "二月", "三月", "四月", "五月", "六月",
                               "七月", "八月", "九月", "十月", "十一月", "十二月"};

// Appends to out. The depth counts nested formats; without its limit a short date format that
// itself contained "ddddd" or "c" would recurse without end.
void FormatDate(std::string& out, std::string_view f, TDateTime dt, int depth) {
    const auto& fs = FormatSettings();
    DateParts p = DecodeDateTime(dt);
    // Decided for each format separately, so an am/pm mark in an outer format doesn't change the
    // hours of a nested one.
    const bool twelve = HasAmPm(f);
    char last = 0;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        char token = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        size_t count = 1;
        while (i + count < f.size() && (f[i + count] == c || f[i + count] == c + 32 || f[i + count] == c - 32) &&
               std::isalpha(static_cast<unsigned char>(c)))
            ++count;
        if (token >= 'A' && token <= 'Z') {
            // An m means minutes when the letter token before it was an hour. In "yyyy/mm/dd
            // hh:mm" the first mm follows y and is the month, the second follows hh. Separators
            // don't touch last, so the colon between them does no harm.
            if (token == 'M' && last == 'H') token = 'N';
            last = token;
        }
        switch (token) {
            case 'Y':
                if (count <= 2) Pad(out, p.year % 100, 2);
                else Pad(out, p.year, 4);
                break;
            case 'M':
                if (count == 1) Pad(out, p.month, 1);
                else if (count == 2) Pad(out, p.month, 2);
                else out += kMonths[p.month - 1];
                break;
            case 'D':
                if (count <= 2) Pad(out, p.day, static_cast<int>(count));
                else if (count == 3) out += kShortDays[DayOfWeek(dt) - 1];
                else if (count == 4) out += kLongDays[DayOfWeek(dt) - 1];
                else if (depth < 2) FormatDate(out, count == 5 ? fs.ShortDateFormat : fs.LongDateFormat, dt, depth + 1);
                break;
            case 'H': {
                int h = p.hour;
                if (twelve) {
                    // Midnight and noon both show as 12, and 13 shows as 1.
                    h %= 12;
                    if (h == 0) h = 12;
                }
                Pad(out, h, count >= 2 ? 2 : 1);
                break;
            }
            case 'N': Pad(out, p.minute, count >= 2 ? 2 : 1); break;
            case 'S': Pad(out, p.second, count >= 2 ? 2 : 1); break;
            // Two or more letters give three digits: 5 ms is "005" under "zzz" and "5" under "z".
            case 'Z': Pad(out, p.msec, count >= 2 ? 3 : 1); break;
            case 'T':
                if (depth < 2) FormatDate(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, depth + 1);
                break;
            case 'C':
                if (depth < 2) {
                    FormatDate(out, fs.ShortDateFormat, dt, depth + 1);
                    // At exactly midnight the time is left out and the date stands alone.
                    if (p.hour || p.minute || p.second || p.msec) {
                        out += ' ';
                        FormatDate(out, fs.LongTimeFormat, dt, depth + 1);
                    }
                }
                break;
            case 'A': {
                bool pm = p.hour >= 12;
                // The run of equal letters counted above doesn't fit these marks, so each branch
                // sets its own length. An a that starts none of them is copied as text.
                count = 1;
                if (StartsWithNoCase(f, i, "am/pm")) {
                    // The letters are taken from the format itself, which keeps their case: in the
                    // afternoon "AM/PM" gives "PM" and "am/pm" gives "pm".
                    std::string_view w = f.substr(i + (pm ? 3 : 0), 2);
                    out.append(w);
                    count = 5;
                } else if (StartsWithNoCase(f, i, "a/p")) {
                    out += f[i + (pm ? 2 : 0)];
                    count = 3;
                } else if (StartsWithNoCase(f, i, "ampm")) {
                    out += pm ? fs.TimePMString : fs.TimeAMString;
                    count = 4;
                } else {
                    out += c;
                }
                break;
            }
            case '/': out += fs.DateSeparator; count = 1; break;
            case ':': out += fs.TimeSeparator; count = 1; break;
            case '\'':
            case '"': {
                auto e = f.find(c, i + 1);
                size_t end = e == std::string_view::npos ? f.size() : e;
                out.append(f.substr(i + 1, end - i - 1));
                count = end + 1 - i;
                // For an unclosed quote, end is already the format's size, and the step over a
                // closing quote would go one too far.
                if (count > f.size() - i) count = f.size() - i;
                break;
            }
            default:
                out.append(f.substr(i, count));
                break;
        }
        i += count;
    }
}

std::string Trimmed(std::string_view s) { return text::Trim(s); }

// Leaves i on the first character not read and returns false when there was no digit. The digit
// limit also keeps value from overflowing. A longer number isn't refused here: its remaining
// digits stay for the caller's next check.
bool ParseNumber(std::string_view s, size_t& i, int maxDigits, int& value) {
    size_t start = i;
    value = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && static_cast<int>(i - start) < maxDigits)
        value = value * 10 + (s[i++] - '0');
    return i > start;
}

// Accepts h:n, h:n:s and h:n:s.ms. Text behind the time is left at i, so callers compare i with
// the length to refuse it.
bool ParseTime(std::string_view s, size_t& i, double& frac) {
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!ParseNumber(s, i, 2, h) || i >= s.size() || s[i] != ':') return false;
    ++i;
    if (!ParseNumber(s, i, 2, n)) return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ParseNumber(s, i, 2, sec)) return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            size_t start = i;
            if (!ParseNumber(s, i, 3, ms)) return false;
            // Fewer than three digits are scaled as a fraction: ".5" is 500 ms and ".05" is 50 ms.
            for (size_t k = i - start; k < 3; ++k) ms *= 10;
        }
    }
    if (h > 23 || n > 59 || sec > 59) return false;
    frac = EncodeTime(h, n, sec, ms).value;
    return true;
}

}  // namespace

const TFormatSettings& FormatSettings() {
    // Built on first use, which C++ makes thread-safe, and constant afterwards.
    static const TFormatSettings settings;
    return settings;
}

std::string FormatDateTime(std::string_view format, TDateTime dt) {
    std::string out;
    if (format.empty()) format = "c";
    FormatDate(out, format, dt, 0);
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime(FormatSettings().ShortDateFormat, dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime(FormatSettings().LongTimeFormat, dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    if (!std::isfinite(value)) return Special(value);
    const auto& fs = FormatSettings();
    // The limit of 15 digits keeps the inexact tail of a double out of the text.
    precision = std::clamp(precision, 1, 15);
    Decimal d = MakeDecimal(value, precision);
    // Here the integer part has more places than there are significant digits, and plain notation
    // would fill it with zeros. 12345 at precision 3 therefore goes on as general and gives
    // "1.23E4" when digits is 0.
    if ((format == ffFixed || format == ffNumber || format == ffCurrency) && d.exponent > precision)
        format = ffGeneral;
    switch (format) {
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            digits = std::clamp(digits, 0, 18);
            // Works on the value already rounded to precision, so 2.675 with two decimals gives
            // 2.68 at precision 15.
            RoundDecimal(d, digits);
            std::string ip = IntDigits(d);
            if (ip.empty()) ip = "0";
            if (format != ffFixed) ip = Group(ip, fs.ThousandSeparator);
            std::string r = ip;
            if (digits > 0) r += fs.DecimalSeparator + FracDigits(d, digits);
            bool minus = d.negative && !d.IsZero();
            // The minus stands between the currency sign and the amount.
            if (format == ffCurrency) return minus ? "￥-" + r : "￥" + r;
            return minus ? "-" + r : r;
        }
        case ffExponent: {
            // Zero has exponent 0, which would print as -1 after the subtraction below.
            if (d.IsZero()) d.exponent = 1;
            std::string m = d.digits.empty() ? "0" : d.digits;
            // Pads with zeros so that the mantissa shows exactly precision digits.
            m.resize(static_cast<size_t>(precision), '0');
            std::string r = m.substr(0, 1);
            if (precision > 1) r += fs.DecimalSeparator + m.substr(1);
            r += Exponent(d.exponent - 1, std::clamp(digits, 0, 4), true);
            return d.negative ? "-" + r : r;
        }
        case ffGeneral:
        default: {
            if (d.IsZero()) return "0";
            std::string r;
            // 0.00001 has exponent -4 and stays plain; 0.000001 has -5 and becomes "1E-6".
            if (d.exponent > precision || d.exponent < -4) {
                r = d.digits.substr(0, 1);
                if (d.digits.size() > 1) r += fs.DecimalSeparator + d.digits.substr(1);
                r += Exponent(d.exponent - 1, std::clamp(digits, 0, 4), false);
            } else {
                r = IntDigits(d);
                if (r.empty()) r = "0";
                // Just enough places for all remaining digits: 12.5 has 3 digits and exponent 2,
                // so 1 place; 0.05 has 1 digit and exponent -1, so 2.
                int fracCount = static_cast<int>(d.digits.size()) - d.exponent;
                if (fracCount > 0) r += fs.DecimalSeparator + FracDigits(d, fracCount);
            }
            return d.negative ? "-" + r : r;
        }
    }
}

std::string FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }

namespace {

// The pattern's sections applied to an exact decimal.
std::string FormatDecimal(std::string_view format, const Decimal& d0) {
    Decimal d = d0;
    auto sections = SplitSections(format);
    SectionInfo first = Analyze(sections[0]);
    Decimal rounded = d;
    // The sign is judged after rounding by the first section, so -0.001 under "0.00" counts as
    // zero and shows neither a minus nor the negative section.
    RoundDecimal(rounded, first.decPlaces);
    std::string_view section = sections[0];
    SectionInfo info = first;
    bool minus = false;
    if (rounded.IsZero()) {
        if (sections.size() > 2 && !sections[2].empty()) {
            section = sections[2];
            info = Analyze(section);
        }
    } else if (d.negative) {
        if (sections.size() > 1 && !sections[1].empty()) {
            // A negative section brings its own marking, such as brackets, so no minus is added.
            section = sections[1];
            info = Analyze(section);
        } else {
            minus = true;
        }
    }
    // Starts from the unrounded value because the chosen section may have another number of
    // decimals, and rounding twice could shift the result.
    RoundDecimal(d, info.decPlaces);
    return ApplySection(section, info, d, minus && !d.IsZero());
}

// The currency's digits as they are: value = 0.digits x 10^exponent.
Decimal MakeDecimal(Currency c) {
    Decimal d;
    if (c.raw == 0) return d;
    d.negative = c.raw < 0;
    // Negated as unsigned because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    const uint64_t a = c.raw < 0 ? 0 - static_cast<uint64_t>(c.raw) : static_cast<uint64_t>(c.raw);
    d.digits = std::to_string(a);
    // The raw value counts 1/10000, so the point lies four digits from the right: 123400 has six
    // digits and exponent 2, which is 12.34. It must be computed before the trailing zeros go, as
    // it depends on the full length.
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

}  // namespace

std::string FormatFloat(std::string_view format, double value) {
    if (!std::isfinite(value)) return Special(value);
    if (format.empty()) return FloatToStr(value);
    return FormatDecimal(format, MakeDecimal(value, 15));
}

std::string FormatCurr(std::string_view format, Currency value) {
    if (format.empty()) return value.ToString();
    // The amount doesn't pass through a double, so large values keep all their digits.
    return FormatDecimal(format, MakeDecimal(value));
}

std::optional<double> TryStrToFloat(std::string_view text) {
    std::string s = Trimmed(text);
    size_t i = 0;
    bool neg = false;
    // The sign is taken off here because from_chars accepts no leading plus.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    size_t mantStart = i, digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == FormatSettings().DecimalSeparator) {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Refuses a lone sign or point, and words such as "inf" and "nan" that from_chars would
    // accept.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expStart = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        if (i == expStart) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    std::string body = s.substr(mantStart);
    if (body[0] == '.') body.insert(body.begin(), '0');
    double v = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), v);
    // A value outside the range of a double is refused, not turned into infinity.
    if (res.ec != std::errc() || res.ptr != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
    return neg ? -v : v;
}

double StrToFloat(std::string_view text) {
    auto v = TryStrToFloat(text);
    if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return *v;
}

double StrToFloatDef(std::string_view text, double def) { return TryStrToFloat(text).value_or(def); }

int64_t StrToInt64(std::string_view text) {
    std::string s = Trimmed(text);
    const char* b = s.data();
    // from_chars reads a minus but no plus.
    if (!s.empty() && s[0] == '+') ++b;
    int64_t v = 0;
    auto res = std::from_chars(b, s.data() + s.size(), v);
    // The whole trimmed text must be used up, so "12a" fails, as does a number too large for 64
    // bits.
    if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size())
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return v;
}

int32_t StrToInt(std::string_view text) {
    int64_t v = StrToInt64(text);
    if (v < INT32_MIN || v > INT32_MAX) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return static_cast<int32_t>(v);
}

int32_t StrToIntDef(std::string_view text, int32_t def) {
    try {
        return StrToInt(text);
    } catch (const EConvertError&) {
        // Out-of-range numbers end here as well as bad text, since StrToInt raises the same type
        // for both.
        return def;
    }
}

std::optional<TDateTime> TryStrToDateTime(std::string_view text) {
    std::string s = Trimmed(text);
    size_t i = 0;
    double frac = 0;
    // A colon ahead of any date separator means a time alone. The order matters because the point
    // also separates milliseconds: "12:30:15.250" is a time, "2024.1.5 8:00" starts with a date.
    if (s.find(':') != std::string::npos && (s.find_first_of("-/.") == std::string::npos || s.find(':') < s.find_first_of("-/."))) {
        if (!ParseTime(s, i, frac) || i != s.size()) return std::nullopt;
        return TDateTime(frac);
    }
    int y = 0, m = 0, d = 0;
    size_t ys = i;
    if (!ParseNumber(s, i, 4, y)) return std::nullopt;
    // Years of one or two digits are placed between 1950 and 2049: 49 becomes 2049 and 50 becomes
    // 1950.
    if (i - ys <= 2) y += y < 50 ? 2000 : 1900;
    if (i >= s.size() || (s[i] != '-' && s[i] != '/' && s[i] != '.')) return std::nullopt;
    char sep = s[i++];
    // The second separator must equal the first, so "2024-1/5" is refused.
    if (!ParseNumber(s, i, 2, m) || i >= s.size() || s[i] != sep) return std::nullopt;
    ++i;
    if (!ParseNumber(s, i, 2, d) || !IsValidDate(y, m, d)) return std::nullopt;
    double day = EncodeDate(y, m, d).value;
    if (i < s.size()) {
        if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
        while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
        if (!ParseTime(s, i, frac) || i != s.size()) return std::nullopt;
    }
    // The time counts away from zero on negative days, so day -1 at 06:00 is -1.25, not -0.75.
    return TDateTime(day < 0 ? day - frac : day + frac);
}

TDateTime StrToDateTime(std::string_view text) {
    auto v = TryStrToDateTime(text);
    if (!v) throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
    return *v;
}

TDateTime StrToDate(std::string_view text) {
    auto v = TryStrToDateTime(text);
    // A valid text without a colon can't hold a time, as ParseTime insists on one, so this test
    // leaves pure dates.
    if (!v || std::string_view(text).find(':') != std::string_view::npos)
        throw EConvertError("'" + std::string(text) + "' is not a valid date");
    return *v;
}

TDateTime StrToTime(std::string_view text) {
    std::string s = Trimmed(text);
    size_t i = 0;
    double frac = 0;
    if (!ParseTime(s, i, frac) || i != s.size()) throw EConvertError("'" + std::string(text) + "' is not a valid time");
    return TDateTime(frac);
}

}  // namespace qx
