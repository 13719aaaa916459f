// Goods helpers of the bill model. The system module answers real prices.
#pragma once
#include <cstdint>

#include "qxCurrency.h"

namespace qx {

class TqxGoodsUtils {
public:
    // Always 0 here.
    static Currency SelectGoodsPrice(int64_t) { return Currency(); }
};

}  // namespace qx
