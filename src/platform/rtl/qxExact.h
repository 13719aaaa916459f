// Exact: a rational number for money formulas. Values enter exactly (currency as
// its 1/10000 integer, a double as the decimal of its shortest text) and leave
// once: rounded to currency (halves away from zero) or to the nearest double.
#pragma once
#include <boost/multiprecision/cpp_int.hpp>

#include <string>

#include "qxCurrency.h"
#include "qxException.h"

namespace qx {

// Division by zero in an exact formula.
class EExactZeroDivide : public Exception {
public:
    using Exception::Exception;
};

class Exact {
public:
    using Int = boost::multiprecision::cpp_int;

    Exact() : num_(0), den_(1) {}
    Exact(int v) : num_(v), den_(1) {}
    static Exact FromInt(int64_t v);
    static Exact FromCurrency(Currency c);
    // The decimal of the double's shortest round-trip text; EConvertError for inf and nan.
    static Exact FromDouble(double v);
    // Plain decimal text "-12.345" (also "1e-5"); EConvertError on bad text.
    static Exact Parse(const std::string& text);

    Exact operator+(const Exact& o) const;
    Exact operator-(const Exact& o) const;
    Exact operator*(const Exact& o) const;
    // EExactZeroDivide when o is 0.
    Exact operator/(const Exact& o) const;
    Exact operator-() const;
    Exact Abs() const;

    int Sign() const { return num_.sign(); }
    bool IsZero() const { return num_.is_zero(); }
    int Compare(const Exact& o) const;
    bool operator==(const Exact& o) const { return Compare(o) == 0; }
    bool operator<(const Exact& o) const { return Compare(o) < 0; }
    bool operator>(const Exact& o) const { return Compare(o) > 0; }
    bool operator<=(const Exact& o) const { return Compare(o) <= 0; }
    bool operator>=(const Exact& o) const { return Compare(o) >= 0; }

    // Rounded to 1/10000, halves away from zero; EConvertError beyond the currency range.
    Currency ToCurrency() const;
    // The nearest double.
    double ToDouble() const;
    // Decimal text with at most digits decimals, truncated (for messages and tests).
    std::string ToString(int digits = 20) const;

private:
    Exact(Int n, Int d) : num_(std::move(n)), den_(std::move(d)) {}
    Int num_, den_;  // den_ > 0, not necessarily reduced
};

}  // namespace qx
