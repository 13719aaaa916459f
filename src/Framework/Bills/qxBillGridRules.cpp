#include "qxBillGridRules.h"

namespace qx {

bool StockShort(const TqxStockCellInput& c) {
    if (!c.ShowStock || c.Status != bsNormal) return false;
    if (c.StockQty.AsDoubleDef(0) < c.Qty.AsDoubleDef(0)) return true;
    return c.StockHelpQtyVisible && c.StockHelpQty.AsDoubleDef(0) < c.HelpQty.AsDoubleDef(0);
}

TqxBatchColumnState BatchColumnState(const TqxBatchColumnInput& c) {
    TqxBatchColumnState s;
    s.Focusable = c.DetailHasRows && !c.CostEcc.IsEmptyOrNull() && c.CostEcc.AsInt64Def(0) != 2;
    s.Editable = s.Focusable && (c.InOut == 1 || c.PurchaseOrder);
    return s;
}

std::string StoredMoneyFormat(const std::string& AMoneyFormat) {
    // Money is stored to 4 decimals.
    const size_t dot = AMoneyFormat.find('.');
    if (dot == std::string::npos) return AMoneyFormat + ".####";
    size_t digits = 0;
    for (size_t i = dot + 1; i < AMoneyFormat.size() && (AMoneyFormat[i] == '0' || AMoneyFormat[i] == '#'); ++i) ++digits;
    std::string f = AMoneyFormat;
    if (digits < 4) f.insert(dot + 1 + digits, std::string(4 - digits, '#'));
    return f;
}

bool EnterRunsSearch(bool modified, const std::string& text) {
    // Only a text typed is searched: Enter on an empty cell chooses nothing for the clerk.
    return modified && !text.empty();
}

}  // namespace qx
