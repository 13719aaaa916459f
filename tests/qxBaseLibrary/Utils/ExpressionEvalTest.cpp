/*
 * Checks the text expression evaluator by tables of input and result. It can end in three ways: a
 * value with the error flag off, a partial value with the flag on for an operand that is no
 * number, or EMathError for arithmetic that cannot be done. The flag is preset to the opposite of
 * what is expected, so each check proves that the call wrote it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "StrFuncs.h"

using namespace qx;

// The operators have their own ranking: * binds tighter than /, and + tighter than -. So 8/2*2 is
// 8/(2*2) = 2 and 10-2+3 is 10-(2+3) = 5, while 8-2-1 still runs left to right. Shifts work on 64
// bits without sign, so -1>60 leaves 15. An unknown function returns its argument, and a stray
// closing bracket ends the evaluation.
TEST(ExpressionEval, Values) {
    struct {
        const char* expr;
        long double value;
    } cases[] = {
        {"", 0},          {"   ", 0},         {"-5+2", -3},      {"2*-3", -6},        {"2*(3+4)", 14},
        {"(3+4)*2", 14},  {"!0", -1},         {"3+!5", -3},      {"7$2", 3},          {"7%2", 1},
        {"-7$2", -3},     {"1<4", 16},        {"16>2", 4},       {"-1>60", 15},       {"6&3", 2},
        {"6|3", 7},       {"6^3", 5},         {"2+3*4", 14},     {"10-2+3", 5},       {"8/2*2", 2},
        {"8-2-1", 5},     {"sqrt(16)+1", 5},  {"SQRT(16)", 4},   {"fact(5)", 120},    {"fact(-3)", 1},
        {"round(2.5)", 2}, {"round(3.5)", 4}, {"foo(3)", 3},     {"(1+2", 3},         {"1)+2", 1},
        {" 1.5 * 2 ", 3}, {"abs(-2)+sqr(3)", 11}, {"int(2.7)+frac(0.5)", 2.5}, {"trunc(-2.7)", -2},
        {"log(100)", 2},  {"ln(1)+exp(0)", 1}, {"(-1)", -1},      {"1e3+1", 1001},
    };
    for (auto& c : cases) {
        bool error = true;
        long double v = ExpressionEval(c.expr, error);
        EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.value), 1e-12) << c.expr;
        EXPECT_FALSE(error) << c.expr;
    }
}

// A bad operand counts as 0 and the rest is dropped, but operations already begun still finish:
// 1+abc gives 1, abc+1 gives 0.
TEST(ExpressionEval, OperandsThatAreNoNumbersSetError) {
    struct {
        const char* expr;
        long double value;
    } cases[] = {{"abc+1", 0}, {"1+abc", 1}, {"2*(x+1)+5", 0}, {"1 2+1", 0}, {"inf+1", 0}, {"--5", 0}};
    for (auto& c : cases) {
        bool error = false;
        EXPECT_EQ(ExpressionEval(c.expr, error), c.value) << c.expr;
        EXPECT_TRUE(error) << c.expr;
    }
}

TEST(ExpressionEval, ArithmeticFailuresRaiseMathErrors) {
    // Nesting is limited: 300 brackets raise the error, while the 200 below still evaluate.
    std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
    std::string nested = std::string(200, '(') + "1" + std::string(200, ')');
    for (const std::string& expr :
         {std::string("1/0"), std::string("5$0"), std::string("5%0"), std::string("sqrt(-1)"), std::string("ln(0)"),
          std::string("log(-1)"), std::string("exp(1000)"), std::string("1e300*1e300"), std::string("1<64"),
          std::string("1>-1"), std::string("1e20&1"), std::string("!1e19"), std::string("round(1e19)"),
          std::string("fact(171)"), std::string("1e400"), deep}) {
        bool error = true;
        EXPECT_THROW(ExpressionEval(expr, error), EMathError) << expr;
        EXPECT_FALSE(error) << expr;
    }
    bool error = true;
    EXPECT_EQ(ExpressionEval(nested, error), 1);
    auto start = std::chrono::steady_clock::now();
    // A huge argument must be refused at once and not multiplied out. 170 is the largest factorial
    // that fits a double, hence the failure at 171 above.
    EXPECT_THROW(ExpressionEval("fact(1e15)", error), EMathError);
    EXPECT_NEAR(static_cast<double>(ExpressionEval("fact(170)", error)), 7.257415615307994e306, 1e293);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}
