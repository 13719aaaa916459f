/*
 * Turns text and doubles into fixed-point amounts and back, and multiplies an amount by a rate.
 * FromDouble prints the number and hands the text to Parse, so rounding follows decimal digits
 * rather than binary ones. Parse works on the unsigned magnitude in 128 bits and applies the sign
 * last, which makes halves round away from zero.
 */
#include "qxCurrency.h"

#include <cmath>
#include <cstdlib>

#include "qxException.h"

namespace qx {

Currency Currency::FromDouble(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 922337203685477.0)
        throw EConvertError("数值超出货币类型的范围");
    // The decimal text of v decides, so 0.00005 rounds up as a person expects.
    char buf[64];
    // Below 0.0001 this format switches to an exponent, as 0.00007 becomes "7e-05", so Parse must
    // accept one.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return Parse(buf);
}

Currency Currency::Parse(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9')))
        throw EConvertError("\"" + text + "\" 不是有效的货币数值");
    __int128 whole = 0;
    while (*p >= '0' && *p <= '9') {
        whole = whole * 10 + (*p++ - '0');
        // Checked per digit, so a long digit string is rejected before the accumulator can
        // overflow.
        if (whole > static_cast<__int128>(922337203685477LL)) throw EConvertError("数值超出货币类型的范围");
    }
    int64_t frac = 0;
    int digits = 0;
    bool roundUp = false;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            // Only the fifth decimal decides the rounding: 1.23456 keeps 2345 and carries 1,
            // giving raw 12346.
            if (digits < 4) { frac = frac * 10 + (*p - '0'); ++digits; }
            else if (digits == 4) { roundUp = *p >= '5'; ++digits; }
            ++p;
        }
    }
    int exp10 = 0;
    if (*p == 'e' || *p == 'E') {
        exp10 = std::atoi(p + 1);
        ++p;
        if (*p == '+' || *p == '-') ++p;
        while (*p >= '0' && *p <= '9') ++p;
    }
    while (*p == ' ') ++p;
    if (*p) throw EConvertError("\"" + text + "\" 不是有效的货币数值");
    for (int i = std::min(digits, 4); i < 4; ++i) frac *= 10;
    __int128 r = whole * Scale + frac + (roundUp ? 1 : 0);
    if (exp10 != 0 && r != 0) {
        // Rare (only from %g of tiny or huge numbers): go through long double.
        long double v = static_cast<long double>(r) * std::pow(10.0L, exp10);
        if (!(std::fabs(v) < 9223372036854775807.0L)) throw EConvertError("数值超出货币类型的范围");
        r = static_cast<__int128>(std::llround(v));
    }
    if (neg) r = -r;
    return FromRaw(static_cast<int64_t>(r));
}

std::string Currency::ToString() const {
    // Negating as unsigned keeps the magnitude right even for the smallest int64, whose signed
    // negation would overflow.
    uint64_t a = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string s = std::to_string(a / Scale);
    uint64_t f = a % Scale;
    if (f) {
        char buf[8];
        // Padding keeps the leading zeros: raw 500 gives "0500", then "0.05".
        std::snprintf(buf, sizeof buf, "%04llu", static_cast<unsigned long long>(f));
        std::string fs(buf);
        while (!fs.empty() && fs.back() == '0') fs.pop_back();
        s += "." + fs;
    }
    return raw < 0 ? "-" + s : s;
}

Currency Currency::MulRound(double factor) const {
    // The factor carries no scale of its own, so raw 15 times 0.5 is 7.5, stored as 8.
    long double v = static_cast<long double>(raw) * factor;
    return FromRaw(static_cast<int64_t>(std::llround(v)));
}

}  // namespace qx
