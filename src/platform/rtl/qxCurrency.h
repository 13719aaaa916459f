// Currency: an exact fixed-point amount, a 64-bit integer count of 1/10000.
// Money never becomes a double inside a calculation; convert only at the edges.
#pragma once
#include <compare>
#include <cstdint>
#include <string>

namespace qx {

struct Currency {
    int64_t raw = 0;  // units of 1/10000

    static constexpr int64_t Scale = 10000;
    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t r) { Currency c; c.raw = r; return c; }
    static constexpr Currency FromInt(int64_t units) { return FromRaw(units * Scale); }
    // Rounds to the nearest 1/10000, halves away from zero.
    static Currency FromDouble(double v);
    // Parses "-1234.5678" (no grouping); throws EConvertError on bad text.
    static Currency Parse(const std::string& text);

    double ToDouble() const { return static_cast<double>(raw) / Scale; }
    // Shortest plain form: "12.5", "-3", "0.0001".
    std::string ToString() const;

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr Currency operator+(Currency o) const { return FromRaw(raw + o.raw); }
    constexpr Currency operator-(Currency o) const { return FromRaw(raw - o.raw); }
    constexpr Currency operator-() const { return FromRaw(-raw); }
    Currency& operator+=(Currency o) { raw += o.raw; return *this; }
    Currency& operator-=(Currency o) { raw -= o.raw; return *this; }
    constexpr Currency operator*(int64_t n) const { return FromRaw(raw * n); }
    // Multiplication by a quantity or rate, rounded to 1/10000 (halves away from zero).
    Currency MulRound(double factor) const;
};

}  // namespace qx
