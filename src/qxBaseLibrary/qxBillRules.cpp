#include "qxBillRules.h"

#include "qxText.h"

namespace qx::billrules {

bool QtyMayBeNonPositive(std::string_view billTypeCode) {
    for (const char* code : {"StockCheck", "IniGoodsStock", "SequenceChange"})
        if (text::SameText(billTypeCode, code)) return true;
    return false;
}

std::string QtyNotPositiveText(const std::string& caption) { return caption + "必须大于0,请重新输入！"; }

bool PriceBelowZeroIsDoubtful(std::string_view billTypeCode) {
    for (const char* code : {"PurchasePriceProtect", "SalePriceProtect", "AngencyInChangePrice",
                             "AngencyOutChangePrice"})
        if (text::SameText(billTypeCode, code)) return false;
    return true;
}

std::string ZeroValueQuestion(const std::string& goodsName, const std::string& caption) {
    return "[" + goodsName + "] 的" + caption + "为“0”, 是否继续？";
}

std::string NegativeValueQuestion(const std::string& goodsName, const std::string& caption) {
    return "[" + goodsName + "] 的" + caption + "小于“0”, 是否继续？";
}

}  // namespace qx::billrules
