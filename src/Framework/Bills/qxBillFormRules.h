// The bill window's rules that need no window: which commands a bill's state
// enables, how a status shows, the detail columns and what a series offers of
// them, which detail cells take typing, how a typed cell is read, the red stock
// cell, the accounts a money bill may name. The bill window and tests share them.
#pragma once
#include <QColor>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qxConsts.h"
#include "qxDateTime.h"
#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {

// What the enable rules read of the handler, the tables and the user.
struct TqxBillCommandState {
    std::set<TqxPermitType> Permits;
    bool Writable = true;          // CanModifyBill
    TqxBillStatus Status = bsNormal;
    bool Modified = false;
    bool Loading = false;
    bool HeaderOpen = true, HeaderHasRows = true, HeaderEditing = false;
    bool DetailHasRows = false, DetailInserting = false, DetailChanged = false, DetailWritable = false;
    bool RowComesIn = false;  // the current row's INOUT is 1
    bool AllowEmptyDetail = false;
    bool RedWordCopy = false;  // the posted copy that red-worded another bill
};
// Enabled state of every command by its component name.
std::map<std::string, bool> BillCommandRules(const TqxBillCommandState& s);

struct TqxBillStatusDisplay {
    const char* Text;
    QColor Color;
    int Image;
};
const TqxBillStatusDisplay& BillStatusDisplay(TqxBillStatus status);

// The detail columns of the form: field, caption, component name, tag 1 = hidden by default.
struct TqxBillFormColumn {
    std::string Field, Caption, Name;
    int Tag = 0;
};
const std::vector<TqxBillFormColumn>& BillFormColumns();

// The detail columns an industry series offers on goods bills (none on other
// bills): the batch columns, the area except in series 4 (food), the factory
// only in series 4, the help unit and help quantity only in series 2
// (hardware). Outside series 4 the batch columns start hidden (tag 1).
struct TqxSeriesColumns {
    bool Batch = false, Area = false, Factory = false, HelpUnit = false, BatchTagged = true;
};
TqxSeriesColumns SeriesColumns(bool goodsBill, int series);

// What a bill offers of the detail columns.
struct TqxDetailColumnInput {
    bool GoodsBill = false, Freight = false, Stock = false;
    TqxSeriesColumns Series;
};
// A column offered at all, and its tag (1: hidden until the user shows it): the
// series' columns, freight with freight, retail and multi-unit figures and the
// stock on goods bills; the others as listed.
struct TqxColumnOffer {
    bool Shown = true;
    int Tag = 0;
};
TqxColumnOffer DetailColumnOffer(const TqxBillFormColumn& AColumn, const TqxDetailColumnInput& AInput);


// ---- detail grid rules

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

// ---- money bills

// An account a money bill may name: a leaf account under one of its codes.
struct TqxBillAccount {
    int64_t Id = 0;
    std::string Name, Code, Py;
};
// Account codes written "1001,1002" (blanks and empty parts dropped).
std::vector<std::string> SplitAccountCodes(const std::string& ACodes);
// The code starts with one of the codes.
bool UnderAccountCodes(const std::string& ACode, const std::vector<std::string>& ACodes);
// The leaf accounts of the client's chart whose codes start with one of the codes ("1001,1002").
std::vector<TqxBillAccount> BillAccounts(const std::string& ACodes);
// The account a typed text names: the one of that name or code, else the only
// one whose name holds the text, whose pinyin holds it or whose code starts
// with it; 0 for none or several.
int64_t FindBillAccount(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText);
// The account's name in the client's chart (its id when unknown; empty for none).
std::string BillAccountName(int64_t AId);

// ---- detail cells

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
// The batch-code, area, factory and made-date columns.
bool IsBatchColumn(const std::string& AColumn);
// The columns goods are typed into: a code, a barcode, a part of a name.
bool IsGoodsEntryColumn(const std::string& AColumn);
// The overdue date: made date plus the guarantee days, as date-time text; empty
// without a made date or positive days.
std::string OverDateText(const Variant& AMadeDate, int AGuaranteeDays);

// ---- typed text

// What a typed cell or header text is read as.
enum class TqxTypedKind { Text, Number, Date, Id };
// A typed text as the value to store: empty is null; a number stays the text
// typed (the field takes it in its own type), a date (yyyy-mm-dd) its date, an
// id its number. A text that is none is refused with "“x”不是有效的数字！",
// "“x”不是有效的日期！" or, for an id, ANoId with the text in place of %s.
Variant ReadTypedText(TqxTypedKind AKind, const std::string& AText, const std::string& ANoId = "“%s”不是有效的编号！");
// A header editor's text names the value its field holds (the focus only passed through it).
bool HoldsHeaderValue(const Variant& AStored, const Variant& ATyped);

}  // namespace qx
