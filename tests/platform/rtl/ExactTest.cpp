// Exact money arithmetic: values enter as stored, results are rounded once.
#include <gtest/gtest.h>

#include "qxExact.h"

using namespace qx;

TEST(Exact, RoundsOnceHalvesAwayFromZero) {
    struct Case {
        Exact value;
        const char* currency;
    } cases[] = {
        // 1.2345 × 50 ÷ 100 = 0.61725: a double product gives 0.61724999…
        {Exact::FromCurrency(Currency::Parse("1.2345")) * Exact(50) / Exact(100), "0.6173"},
        {-(Exact::FromCurrency(Currency::Parse("1.2345")) * Exact(50) / Exact(100)), "-0.6173"},
        {Exact(30) * Exact(100) / Exact(117), "25.641"},
        {Exact::FromDouble(0.1) + Exact::FromDouble(0.2), "0.3"},
        {Exact(1) / Exact(3), "0.3333"},
        {Exact(2) / Exact(3), "0.6667"},
        {Exact::Parse("0.00005"), "0.0001"},
        {Exact::Parse("-0.00005"), "-0.0001"},
        {Exact::Parse("0.000049999"), "0"},
    };
    // ToCurrency is the one rounding step, to four decimals: 30 × 100 ÷ 117 = 25.64102… becomes
    // 25.6410, equal to the parsed "25.641". Both sides are Currency, so trailing zeros don't
    // matter.
    for (const auto& c : cases) EXPECT_EQ(c.value.ToCurrency(), Currency::Parse(c.currency)) << c.currency;
}

TEST(Exact, SumsAsCurrencyWhereDoublesMiss) {
    const double shares[] = {63.3257, 49.7082, 65.6116};
    double asDouble = 0;
    Exact sum;
    for (double s : shares) {
        asDouble += s;
        sum = sum + Exact::FromDouble(s);
    }
    // Checks the inputs themselves: if the double sum came out as 178.6455, the exact sum below
    // would prove nothing.
    EXPECT_NE(asDouble, 178.6455);
    EXPECT_EQ(sum.ToCurrency(), Currency::Parse("178.6455"));
}

TEST(Exact, NearestDoubleAndRefusals) {
    const Exact rate = Exact(30) * Exact(100) / (Exact(117) * Exact(3)) * Exact(100) / Exact(10);
    EXPECT_EQ(rate.ToDouble(), 85.47008547008546);
    EXPECT_EQ(Exact::FromDouble(85.47008547008546).ToDouble(), 85.47008547008546);
    EXPECT_EQ(Exact::FromDouble(-1e-7).ToDouble(), -1e-7);
    EXPECT_EQ(Exact().ToDouble(), 0.0);
    EXPECT_THROW(Exact(1) / Exact(), EExactZeroDivide);
    // Currency keeps four decimals in a 64-bit raw value: 922337203685478 × 10000 passes the limit
    // 9223372036854775807 and throws, while 922337203685477 still fits, as the next line shows on
    // the negative side.
    EXPECT_THROW((Exact::FromInt(922337203685477LL) + Exact(1)).ToCurrency(), EConvertError);
    EXPECT_EQ((-Exact::FromInt(922337203685477LL)).ToCurrency().raw, -9223372036854770000LL);
    EXPECT_THROW(Exact::Parse("1,5"), EConvertError);
    EXPECT_THROW(Exact::Parse(""), EConvertError);
    EXPECT_EQ(Exact::Parse("1.5e2").ToCurrency(), Currency::FromInt(150));
    EXPECT_EQ((Exact(1) / Exact(8)).ToString(), "0.125");
}
