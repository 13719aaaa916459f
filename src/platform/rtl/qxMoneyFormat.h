// Money formatted by the same patterns as FormatFloat, from the currency's own
// digits: no figure is lost to a double, however large the amount. Pure; thread-safe.
#pragma once
#include <string>
#include <string_view>

#include "qxCurrency.h"

namespace qx {

// Sections "positive;negative;zero"; placeholders 0 # . , and literals in quotes;
// rounded half away from zero. An empty format gives the shortest plain form.
std::string FormatCurr(std::string_view format, Currency value);

}  // namespace qx
