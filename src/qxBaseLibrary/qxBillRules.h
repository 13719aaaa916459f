// Rules of a bill's contents that the bill window checks while the clerk edits
// and the server checks again when the bill is saved.
#pragma once
#include <string>
#include <string_view>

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

}  // namespace qx::billrules
