// The bill window's rules for the detail grid's lines and the header's texts,
// without a window: where Enter goes from a goods cell, the first line on
// entering the grid, the empty line dropped on leaving it, the stock column's
// hint, a factory's name and a header text cut to its field's size.
#pragma once
#include <functional>
#include <string>

#include "qxDataTable.h"
#include "qxTypes.h"

namespace qx {

class TqxBillActionHandler;

// Where Enter in a line's goods cell goes: the next line while it has no goods,
// else the last line when it has none, else a new line when one may be added
// (Add, at Row), else the last line. Row -1: nowhere.
struct TqxNextLine {
    int Row = -1;
    bool Add = false;
};
TqxNextLine NextGoodsEntryLine(int ACount, int AFromRow, const std::function<bool(int)>& AHasGoods, bool ACanAdd);

// Entering the lines of a bill that has none: a first line is due on an open,
// writable detail when the user may add or change bills. The connection is
// checked (ACheckConnection; the framework's when empty) before the rights.
bool FirstLineDue(TqxBillActionHandler* AHandler, const data::DataTable& ADetail,
                  const std::function<void()>& ACheckConnection = {});
// Leaving the lines: on a goods bill the current line goes when it has no goods
// once its open change is undone; other open changes are posted. False, with
// nothing done, on a closed, empty or read-only detail.
bool LeaveLines(data::DataTable& ADetail, bool AGoodsBill);
// Lines keyed by goods end with the empty line the keys left: it goes when
// other lines stand before it. True when it went.
bool DropEmptyLastLine(data::DataTable& ADetail);

// The stock column's hint: the storehouse's stock now on a bill being entered;
// an order keeps none once it is posted; otherwise the stock when it was last saved.
std::string StockColumnHint(TqxBillStatus AStatus, bool AOrder);

// The name of a lookup table's row (ID_, NAME_) by its id: the id as text when
// it is not there, empty for none.
std::string LookupName(const data::DataTable* ATable, const Variant& AId);
// A factory's name in the client's lookup list ("tbl_FACTORY").
std::string FactoryName(const Variant& AId);

// A text cut to a field of ASize characters (0 or less: no limit); true when cut.
bool CutToFieldSize(std::string& AText, int ASize);
// The tip of a text cut to its field: "备注最多20个字，超出的部分已截去！".
std::string CutTextTip(const std::string& ACaption, int ASize);

}  // namespace qx
