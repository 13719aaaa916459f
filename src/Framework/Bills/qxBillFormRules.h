// The bill window's rules that need no window: its commands with their keys and
// which of them a bill's state enables, how a status shows, what the header
// shows of a bill type and how it lays out, the tables its data object takes,
// the detail columns and what a series offers of them, which detail cells take
// typing, how a typed cell is read, the red stock cell, the accounts a money
// bill may name. The bill window and tests share them.
#pragma once
#include <QColor>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qxConsts.h"
#include "qxROMapping.h"
#include "qxDateTime.h"
#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {

class IqxBillSupport;
class TqxBillActionHandler;
class TqxBillConfiguration;
class TqxBillDataObject;
namespace data {
class DataTable;
}

// A command of the bill window: component name, caption, shortcut ("": none) and image.
struct TqxBillCommand {
    const char* Name;
    const char* Caption;
    const char* Key;
    int Image;
};
// The window's commands in the order they are made.
const std::vector<TqxBillCommand>& BillCommands();

// An imported bill's header discount other than 100 goes to its lines.
bool HeaderDiscountGoesToLines(const data::DataTable& ABill);
// The parameters of "单据结算明细查询" for a bill: its id and code, ADay as
// both ends of the period, its total (none without a header row) and kind 6.
TqxParams AssignDetailParams(int64_t ABillId, const std::string& ACode, const data::DataTable& ABill, TDateTime ADay);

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

// ---- header

// What the header shows of a bill: its items shown or hidden (by their editors'
// names), the texts of their captions, and the captions the bill rules quote too.
struct TqxHeaderLayout {
    std::vector<std::pair<std::string, bool>> Shown;
    std::vector<std::pair<std::string, std::string>> Texts, Captions;
};
// The paid amount, the bill discount, the freight items, the source storehouse
// (the other one is then 调入仓库) and the hope date as the configuration has
// them; the hope date is 付款日期 where the shop pays, 收款日期 where the partner
// does, and the amount paid at once is 收款金额 on the bills that bring money in.
TqxHeaderLayout BillHeaderLayout(const TqxBillConfiguration& AConfig);
// A money bill's header (AMoneyBill) names no storehouse and collects nothing
// through a logistics company; any bill shows the header's account under its
// caption where the configuration names one, and the total under its own caption.
TqxHeaderLayout AccountHeaderLayout(const TqxBillConfiguration& AConfig, bool AMoneyBill);
// The columns a money bill's lines show: the account, its amount and a remark.
bool AccountBillColumn(const std::string& AColumn);
// A header field's value as its editor shows it: money in the money format, a
// date as a date, an account by its name, nothing for none.
std::string HeaderValueText(const std::string& AField, const Variant& AValue, const std::string& AMoneyFormat);
// The widths a header item takes: its caption's and its editor's.
struct TqxItemWidths {
    int Caption = 0, Editor = 0;
};
// The items a row (four at most, two at least) that fit a header AWidth wide:
// each column as wide as its widest caption and editor, with the margins and
// ASpacing between every two cells.
int ItemsPerHeaderRow(const std::vector<TqxItemWidths>& AItems, int AWidth, int AMargins, int ASpacing);
// Where the header's items go, APerRow a row in their order: a hidden item
// leaves no gap, one that takes the rest of its row (the balances) ends it.
struct TqxHeaderSlot {
    bool Shown = true, RestOfRow = false;
};
struct TqxHeaderPlace {
    int Row = -1, Column = 0;  // the caption's cell (Row -1: not placed); the editor's is the next
    int Span = 1;              // the editor's cells
};
std::vector<TqxHeaderPlace> PlaceHeaderItems(const std::vector<TqxHeaderSlot>& AItems, int APerRow);
// The header's editors in their order: name, field, caption, typed or not, hint.
struct TqxHeaderEditor {
    const char *Name, *Field, *Caption;
    bool ReadOnly;
    const char* Hint;
};
const std::vector<TqxHeaderEditor>& BillHeaderEditors();
// The base information a header editor looks up (none: it takes typing).
std::optional<TqxSelectType> HeaderLookup(const std::string& AEditor);
// The header items a bill file carries, by editor name; the bill module's bills
// (their lines' figures unrounded) carry every header field too, the account
// only where the header names one.
const std::vector<std::string>& ExportedHeaderItems();
bool ExportsHeaderField(const TqxBillConfiguration* AConfig, const std::string& AField);
// The bill collects its money through a logistics company (its header names one or an amount).
bool CollectsThroughLogistics(const data::DataTable& ABill);
// The partner's balances as the header shows them.
std::string PartnerBalancesText(double AReceive, double APay);
// An item's caption as the bill rules quote it: trimmed, without a colon at its end.
std::string ItemCaption(const std::string& AText);
// The file of a header layout, by the window's action name: a file name, never
// a path ('/', '\\' and ':' become '_'; none, "." or ".." is "Bill"), with ".ini".
std::string LayoutFileName(const std::string& AActionName);

// ---- tables

// The tables of a bill window.
struct TqxBillTables {
    data::DataTable *Bill, *Detail, *Extra, *Batch, *Payment, *Sequence;
};
// The handler's data object takes the window's tables and the module's bill
// adapters (none without ASupport): the payment rows only where the bill has
// payments, the serial rows where it supports serial numbers.
void BindBillTables(TqxBillDataObject& AObject, TqxBillActionHandler& AHandler, const TqxBillTables& ATables,
                    IqxBillSupport* ASupport);
// The handler's data object lets go of the window's tables; another window's stay.
void UnbindBillTables(TqxBillActionHandler* AHandler, const TqxBillTables& ATables);

// The detail columns of the form: field, caption, component name, tag 1 = hidden by default.
struct TqxBillFormColumn {
    std::string Field, Caption, Name;
    int Tag = 0;
};
const std::vector<TqxBillFormColumn>& BillFormColumns();
// The first column of a field, the column of a component name (letter case ignored); -1 for none.
int FormColumnOfField(const std::string& AField);
int FormColumnNamed(const std::string& AName);
// The caption a column shows: a money bill's own captions for the account and
// its amount (AAccountBill: its configuration; null on goods bills), else the list's.
std::string FormColumnCaption(const TqxBillFormColumn& AColumn, const TqxBillConfiguration* AAccountBill);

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
// What a bill offers of them: its series' columns on goods bills, freight with
// freight, and the stock of goods lines where the bill and the account set
// (ADisplayStock) show stock.
TqxDetailColumnInput DetailColumnInputOf(const TqxBillConfiguration* AConfig, int ASeries, bool ADisplayStock);
// The figures the grid's footer sums.
bool SummedField(const std::string& AField);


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
// The account a typed text names among AAccounts (FindBillAccount); refused,
// "“x”不是可选的账户，请输入账户名称！", when none or several.
int64_t AccountOfText(const std::vector<TqxBillAccount>& AAccounts, const std::string& AText);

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
