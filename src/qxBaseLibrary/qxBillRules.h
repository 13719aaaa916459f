// Rules of a bill's contents that the bill window checks while the clerk edits
// and the server checks again when the bill is saved.
#pragma once
#include <string>
#include <string_view>

#include "qxExact.h"
#include "qxVariant.h"

namespace qx {

// Decimals of a number format ("#,##0.00" → 2; none → 0).
int FormatDecimals(const std::string& format);
// Rounded to the decimals, halves away from zero, exactly.
Exact RoundExact(const Exact& value, int decimals);
// A stored number exactly (currency, double or integer); null is def.
Exact ExactOf(const Variant& v, int def = 0);

}  // namespace qx

namespace qx::billrules {

// Counts, opening stock and serial-number changes may carry a quantity of zero
// or less; every other goods line needs one above zero.
bool QtyMayBeNonPositive(std::string_view billTypeCode);

// The refusal of a goods line without a quantity above zero.
std::string QtyNotPositiveText(const std::string& caption = "数量");

// A line price below zero is doubtful (asked before saving) except on the bills
// whose lines carry a price change.
bool PriceBelowZeroIsDoubtful(std::string_view billTypeCode);

// The questions about a doubtful line value: "[goods] 的单价为“0”, 是否继续？"
// and "[goods] 的单价小于“0”, 是否继续？".
std::string ZeroValueQuestion(const std::string& goodsName, const std::string& caption);
std::string NegativeValueQuestion(const std::string& goodsName, const std::string& caption);

// The largest total a goods line may carry (its money with tax, 小计, either sign):
// beyond it the bill window leaves the line as it was, an import refuses the cell and
// the server refuses a line that carries more, whatever sent it. Within the figure
// limit below, which the head, the lines of money bills and the sums keep.
inline constexpr int64_t kMaxLineTotal = 99999999999LL;

// What a goods line's quantity, price, discount rate (percent) and tax rate
// (percent) make, exactly and unrounded: the discounted price, the
// tax-inclusive price, the tax and the amount with tax
// (quantity × price × discount rate × (100 + tax rate) ÷ 10000), and whether
// that amount is beyond kMaxLineTotal. The bill window, the import and the
// save's check all take a line's figures from here.
struct LineFigures {
    Exact discPrice, taxPrice, tax, money;
    bool beyond = false;
};
LineFigures FiguresOfLine(const Exact& qty, const Exact& price, const Exact& discRate, const Exact& taxRate);
// Whether an amount is beyond kMaxLineTotal (either sign).
bool LineTotalBeyond(const Exact& money);

// The money figures of a goods line as stored (null where not given): quantity,
// price, discount rate (percent, null 100), tax rate (percent, null 0),
// discounted price, tax and the line total with tax.
struct LineMoney {
    Variant qty, price, discRate, taxRate, discPrice, tax, money;
};

// What the server keeps of a line's money figures. The total fits when it is
// quantity × price × discount × (100 + tax rate) within half a unit of the
// money decimals, or, on a line whose total was typed and drives its price,
// when the price it gives (total × 100 ÷ ((100 + tax rate) × quantity)) is
// within half a unit of the price decimals of the discounted price sent and of
// price × discount. Tax and discounted price follow from the line: a stored
// value within that half unit stays, another is replaced, rounded to the
// money (price) decimals; where the total drives the price, the discounted
// price is the one it gives, to the 1/10000.
struct LineMoneyVerdict {
    bool fits = false;
    bool taxMoved = false, discPriceMoved = false;
    Currency tax, discPrice;  // the server's, where moved
};
LineMoneyVerdict CheckLineMoney(const LineMoney& line, int moneyDecimals, int priceDecimals);

// "第 N 行明细的金额与数量、单价不符" (the caller adds "，不能保存！" or "，不能审核！").
std::string LineMoneyMismatchText(int lineNumber);

// The largest number a bill's head or line may carry, a quantity, price or money
// and a line's quantity × price or × cost price alike: the books keep money to
// 1/10000 in 18 digits and sum it over bills, stock and balances.
inline constexpr double kMaxBillFigure = 999999999999.99;
// Whether a number of a bill is beyond it (either sign), exactly as it is stored: a
// money or price to the 1/10000, a quantity or rate as the decimal of its double; a
// double that is no number is beyond.
bool FigureOutOfRange(const Variant& value);
// Whether a line's quantity × price (or × cost price) is beyond it: the product worked
// exactly and rounded to the cent, as the limit is written, so that a unit price kept
// to the 1/10000 (999,999,999,999.99 over 13 is 76,923,076,923.0762) never puts the
// quantity it came from beyond.
bool ProductOutOfRange(const Variant& qty, const Variant& price);
// The exact product of the two (0 where either is no number).
Exact FigureProduct(const Variant& qty, const Variant& price);
// What a bill column's number is called (数量, 单价, 金额 ...); the column's name otherwise.
std::string FigureCaption(const std::string& column);
// "金额“500000000000000”超出允许的范围（最大 999999999999.99）"; the caller puts the line
// ("第 N 行明细的") or the head ("单据的") before it and "，不能保存！" or "，不能审核！" after it.
std::string FigureOutOfRangeText(const std::string& caption, const Variant& value);
std::string FigureOutOfRangeText(const std::string& caption, const Exact& value);

// Whether a line's total (either sign) is beyond it, exactly as stored; a double that
// is no number is beyond.
bool LineTotalOutOfRange(const Variant& money);
// "金额“100000000000”超出允许的范围（最大 99999999999）", placed as above.
std::string LineTotalOutOfRangeText(const Variant& money);

}  // namespace qx::billrules
