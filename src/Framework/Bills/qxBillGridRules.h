// The detail grid's rules without a window: when the quantity cell shows red
// for short stock, when a line's batch cells take the focus and typing, when
// Enter searches, and the money format a cell edits in. The bill editor, the
// bill window and tests share them.
#pragma once
#include <cstdint>
#include <string>

#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {

// The quantity cell is red: stock shown, a normal bill, and the stock below
// the quantity (or, with the stock help quantity shown, below the help
// quantity); missing numbers count as 0.
struct TqxStockCellInput {
    bool ShowStock = false;
    TqxBillStatus Status = bsNormal;
    Variant Qty, StockQty, HelpQty, StockHelpQty;
    bool StockHelpQtyVisible = false;
};
bool StockShort(const TqxStockCellInput& c);

// Batch-code, area, factory and made-date columns for a row: focusable with
// rows and a cost method other than none or 2, editable when also coming in
// (always on purchase orders).
struct TqxBatchColumnInput {
    bool DetailHasRows = false;
    Variant CostEcc;
    int64_t InOut = 0;
    bool PurchaseOrder = false;
};
struct TqxBatchColumnState {
    bool Focusable = false, Editable = false;
};
TqxBatchColumnState BatchColumnState(const TqxBatchColumnInput& c);

// Enter in a search column searches a text typed into it; an unchanged or empty
// cell searches nothing (no selector opens to take a row nobody chose).
bool EnterRunsSearch(bool modified, const std::string& text);

// The money format with the decimals money is stored with (4): "#,##0.00" →
// "#,##0.00##" (the figure's own digits, at least the format's).
std::string StoredMoneyFormat(const std::string& AMoneyFormat);

}  // namespace qx
