/*
 * Does arithmetic on fractions of big integers, so sums, products and quotients lose nothing until
 * a result is turned into a Currency, a double or text. Doubles enter through their decimal text
 * and Parse, which builds a numerator over a power of ten. The denominator is kept positive and
 * the sign lives in the numerator; comparison and the conversions out rely on that.
 */
#include "qxExact.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qx {

using Int = Exact::Int;

namespace {

Int Pow10(int n) {
    Int r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

// |a| / |b| rounded half away from zero, with a's sign times b's.
Int DivRound(const Int& a, const Int& b) {
    Int q, r;
    boost::multiprecision::divide_qr(abs(a), abs(b), q, r);
    // Works on magnitudes: -5 / 2 gives q 2 and r 1, the doubled rest reaches 2, and the result is
    // -3.
    if (r * 2 >= abs(b)) q += 1;
    return (a.sign() * b.sign() < 0) ? Int(-q) : q;
}

}  // namespace

Exact Exact::FromInt(int64_t v) { return Exact(Int(v), Int(1)); }

Exact Exact::FromCurrency(Currency c) { return Exact(Int(c.raw), Int(Currency::Scale)); }

Exact Exact::FromDouble(double v) {
    if (!std::isfinite(v)) throw EConvertError("数值无效");
    char buf[64];
    // This writes the shortest text that reads back as the same double, so 0.1 enters as 1/10 and
    // not as its binary neighbour. It adds no terminator, hence the string is built from a range.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return Parse(std::string(buf, res.ptr));
}

Exact Exact::Parse(const std::string& text) {
    const char* p = text.c_str();
    bool neg = false;
    if (*p == '+' || *p == '-') neg = (*p++ == '-');
    Int n = 0;
    int scale = 0, digits = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            n = n * 10 + (*p++ - '0');
            ++scale;
            ++digits;
        }
    }
    if (digits == 0) throw EConvertError("\"" + text + "\" 不是有效的数值");
    if (*p == 'e' || *p == 'E') {
        char* end = nullptr;
        const long e = std::strtol(p + 1, &end, 10);
        // An exponent needs digits, and its limit bounds the power of ten built below.
        if (end == p + 1 || e > 400 || e < -400) throw EConvertError("\"" + text + "\" 不是有效的数值");
        p = end;
        // "1.5e3" has n 15 and scale 1 - 3 = -2, so it becomes 1500 / 1; "12.5e-1" becomes 125 /
        // 100.
        scale -= static_cast<int>(e);
    }
    if (*p) throw EConvertError("\"" + text + "\" 不是有效的数值");
    if (neg) n = -n;
    if (scale >= 0) return Exact(n, Pow10(scale));
    return Exact(n * Pow10(-scale), Int(1));
}

Exact Exact::operator+(const Exact& o) const {
    if (den_ == o.den_) return Exact(num_ + o.num_, den_);
    return Exact(num_ * o.den_ + o.num_ * den_, den_ * o.den_);
}

Exact Exact::operator-(const Exact& o) const { return *this + (-o); }

Exact Exact::operator*(const Exact& o) const { return Exact(num_ * o.num_, den_ * o.den_); }

Exact Exact::operator/(const Exact& o) const {
    if (o.num_.is_zero()) throw EExactZeroDivide("除数为零");
    Int n = num_ * o.den_, d = den_ * o.num_;
    // Dividing 1/2 by -3/4 gives 4 / -6, turned into -4 / 6 to keep the denominator positive.
    if (d.sign() < 0) {
        n = -n;
        d = -d;
    }
    return Exact(n, d);
}

Exact Exact::operator-() const { return Exact(Int(-num_), den_); }

Exact Exact::Abs() const { return Exact(abs(num_), den_); }

int Exact::Compare(const Exact& o) const {
    // Cross-multiplying preserves the order only because both denominators are positive.
    const Int a = num_ * o.den_, b = o.num_ * den_;
    return a < b ? -1 : (a > b ? 1 : 0);
}

Currency Exact::ToCurrency() const {
    const Int raw = DivRound(num_ * Currency::Scale, den_);
    // The range the currency type keeps (as the conversion from a double does).
    static const Int limit = Int(922337203685477LL) * Currency::Scale + 5807;
    // The limit equals the largest int64, so the cast below cannot overflow; the smallest int64 is
    // rejected too.
    if (abs(raw) > limit) throw EConvertError("数值超出货币类型的范围");
    return Currency::FromRaw(static_cast<int64_t>(raw));
}

double Exact::ToDouble() const {
    // Must come first: a zero quotient would never reach lo, and the second loop would not end.
    if (num_.is_zero()) return 0.0;
    // 40 significant digits, truncated, with a sticky digit for a non-zero rest:
    // strtod of that text rounds as the exact value would.
    Int a = abs(num_);
    int exp10 = 0;
    const Int lo = Pow10(40), hi = Pow10(41);
    Int n = a, d = den_;
    // Both loops keep the value equal to n / d * 10^exp10 while bringing the quotient between lo
    // and hi. 1/3 ends with exp10 -41 and a remainder, so its text is 41 threes, then a 1, with
    // exponent -42.
    while (n / d >= hi) {
        d *= 10;
        ++exp10;
    }
    while (n / d < lo) {
        n *= 10;
        --exp10;
    }
    Int q, r;
    boost::multiprecision::divide_qr(n, d, q, r);
    std::string s = q.str();
    if (!r.is_zero()) s += "1", --exp10;
    s += "e" + std::to_string(exp10);
    const double v = std::strtod(s.c_str(), nullptr);
    return num_.sign() < 0 ? -v : v;
}

std::string Exact::ToString(int digits) const {
    // Cuts off rather than rounds, unlike ToCurrency: 2/3 with two digits gives 66, padded to
    // "066" and split into "0.66".
    Int scaled = abs(num_) * Pow10(digits) / den_;
    std::string s = scaled.str();
    if (static_cast<int>(s.size()) <= digits) s.insert(0, static_cast<size_t>(digits + 1 - s.size()), '0');
    std::string whole = s.substr(0, s.size() - static_cast<size_t>(digits));
    std::string frac = s.substr(s.size() - static_cast<size_t>(digits));
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    std::string out = frac.empty() ? whole : whole + "." + frac;
    // A small negative value cut down to zero prints "0" without a sign.
    return (num_.sign() < 0 && out != "0") ? "-" + out : out;
}

}  // namespace qx
