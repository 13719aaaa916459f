// What a detail cell of a bill allows without a window: typing, no typing or
// not even the focus, by its column and its line; which columns are batch
// columns and which take goods; a line's overdue date. The bill window, the
// line rules and tests share them.
#pragma once
#include <string>

#include "qxBillGridRules.h"
#include "qxVariant.h"

namespace qx {

// What a detail cell allows: as its column does, no typing, typing, or not even the focus.
enum class TqxCellAccess { Column, ReadOnly, Editable, Off };
struct TqxDetailCellInput {
    std::string Column;  // the column's component name
    bool GoodsBill = false, LockUnit = false;
    bool Writable = false;      // the detail table open and not read-only
    bool HasBaseGoods = false;  // the row's BASEGOODSID
    bool SerialRow = false;     // its quantity comes from serial numbers
    bool CodeEditable = false;  // the row's goods code cell takes typing
    TqxBatchColumnState Batch;  // the row's batch cells
};
// Texts the goods and the quantity give are never typed; a barcode or part of a
// name is typed where the code is; a serial row's quantity comes from its serial
// numbers; the unit is chosen per row (never with the unit locked); batch cells
// follow BatchColumnState.
TqxCellAccess DetailCellAccess(const TqxDetailCellInput& c);
// Tab and Shift+Tab in the lines stop on a cell that takes typing, but not on a
// figure the line shows: the stock, and the cost where the bill's clerk does not
// enter it (AClerkEntersCost: the bill type's ClerkEntersCost).
bool TabStopsOn(const std::string& AColumn, bool AEditable, bool AClerkEntersCost);
// The batch-code, area, factory and made-date columns.
bool IsBatchColumn(const std::string& AColumn);
// The columns goods are typed into: a code, a barcode, a part of a name.
bool IsGoodsEntryColumn(const std::string& AColumn);
// The overdue date: made date plus the guarantee days, as date-time text; empty
// without a made date or positive days.
std::string OverDateText(const Variant& AMadeDate, int AGuaranteeDays);

}  // namespace qx
