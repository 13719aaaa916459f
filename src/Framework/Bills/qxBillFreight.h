// The freight of a bill ("运费合计", the header's TOTALMONEY1) shared over its
// lines ("自动分摊"): rules on the bill's tables, without a window. A line's
// share is fee × its base quantity (QTY × GOODSRATE) ÷ the lines' base
// quantities, rounded to 1/10000; the last line takes what rounding left, so
// the shares add up to the fee exactly (the save check compares the two as
// currency). UI thread, like the tables.
#pragma once
#include <utility>
#include <vector>

#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxExact.h"

namespace qx {

// The shares of the fee over lines of (quantity, unit rate), in line order.
// Empty when there are no lines or their base quantities sum to 0.
std::vector<Currency> AllocateFreight(const std::vector<std::pair<Exact, Exact>>& qtyAndRate, Currency fee);

// Writes the shares of fee into each detail line's TOTALMONEY3 (a line without
// a unit rate counts at rate 1, without a quantity as 0), posting line by line
// and leaving the current line where it was. False, with nothing written, when
// the base quantities sum to 0. A pending edit is posted first.
bool AssignFreight(data::DataTable& detail, Currency fee);

}  // namespace qx
