// The bill window's rules for the detail grid's lines and the header's texts,
// without a window: how a typed cell is written, how the goods selector is
// asked and what its choice fills in, where Enter goes from a goods cell, the
// first line on entering the grid, the empty line dropped on leaving it, a
// line's batch chosen again, the stock column's hint, a factory's name and a
// header text cut to its field's size.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qxBillAccounts.h"
#include "qxDataTable.h"
#include "qxTypes.h"

namespace qx {

class TqxBillActionHandler;
class TqxBillConfiguration;

// What a text typed into a detail cell does: the goods it names are looked up
// (a code, a barcode, part of a name), the line discount is checked, the line
// names an account, or the text is the value of the cell's field.
enum class TqxTypedCellUse { Goods, Discount, Account, Value };
TqxTypedCellUse TypedCellUse(const std::string& AColumn);

// A text typed into a field of the current line.
struct TqxTypedCell {
    std::string Column, Field, Text;
    bool ChosenId = false;                 // the account editor chose the id in Text
    std::vector<TqxBillAccount> Accounts;  // the accounts the lines may name
    const TqxBillConfiguration* Config = nullptr;  // the bill's; none: nothing asked
    std::string GoodsName, Caption;                // quoted when a price below zero is asked about
};
// The typed value stored in the field: an account by the id chosen or by its
// name among the accounts; another field read as its type (ReadTypedText). A
// price below zero, where it is doubtful, is asked about first. False, nothing
// stored, when the clerk declines; a text that is no value is refused.
bool StoreTypedCell(data::DataTable& ADetail, const TqxTypedCell& ACell);

// A line's cell shown otherwise than its field holds it.
struct TqxLineCell {
    std::string Column;
    bool Edit = false;  // the text its editor opens with, not the one shown
    std::function<Variant(const std::string&)> Value;  // the line's field values
    std::function<int()> GuaranteeDays;                 // its goods' guarantee days (0: none)
    bool PostedOrder = false;
    std::string MoneyFormat;
};
// Shown: nothing for a posted order's stock, a freight share to the 1/10000 it
// is stored with (the shares a clerk sees add up to the freight), the guarantee
// days and overdue date of goods that keep them, the account and the factory by
// their names. Edited: the stock and the account as shown. None: the field's own.
std::optional<std::string> LineCellText(const TqxLineCell& ACell);

// The storehouse serial numbers are typed for: the line's, else the header's
// (AHeaderStore; none below 1 is 0).
int64_t SequenceStorehouse(const data::DataTable& ADetail, int64_t AHeaderStore);
// The lines' cells take typing while a bill is filled, or on a normal bill the
// user may edit; never on a read-only detail.
bool LinesTakeTyping(TqxBillActionHandler* AHandler, const data::DataTable& ADetail);

// The field a line must hold before another line follows it by the Down key:
// the account on money bills, the goods on goods bills; none on the others.
std::string LineKeyField(const TqxBillConfiguration* AConfig);

// A factory chosen (its id; none clears it) or a made date chosen or typed
// (yyyy-mm-dd) stored in the current line; "“x”不是有效的厂商！" or
// "“x”不是有效的日期！" for a text that is none.
void StoreChosenCell(data::DataTable& ADetail, const std::string& AColumn, const std::string& AText);

// How the goods selector is asked for a line: by the cell's button (AButton 0:
// with nothing typed) or with the text typed preset (all units offered then,
// unless units are locked). A typed text that is empty or the line's own goods
// code (ALineCode; ALineHasGoods) asks nothing; another text typed over a line
// that holds goods (a scan into it) replaces them only when the user says so.
struct TqxGoodsAsk {
    bool Ask = false;
    std::string Preset;
    bool AllUnits = false;
    bool Replaces = false;
};
TqxGoodsAsk GoodsAsk(int AButton, const std::string& AText, bool ALineHasGoods, const std::string& ALineCode,
                     bool ALockUnit);
// What a text typed over a line's goods becomes, asked first: 是 replaces the
// line's goods, 否 (the default) puts it on a new line, 取消 keeps the line as it is.
enum class TqxReplaceChoice { Replace, NewLine, Keep };
TqxReplaceChoice AskReplaceGoods(int ALine, const std::string& AGoodsName, const std::string& AText);
// The goods a choice fills in, as the lines take them ("~id~;~id~", ACount of
// them): the rows marked, else the current row (ACurrentId; none below 1).
std::string ChosenGoods(const std::string& AMarked, int& ACount, int64_t ACurrentId);

// A double click on a line's batch cell chooses its batch again on a normal
// bill with an open, writable detail, except counts and agency confirmations.
bool BatchChosenAgain(TqxBillStatus AStatus, const data::DataTable& ADetail, const std::string& ABillTypeCode);
// A posted order: its stock column shows nothing.
bool PostedOrder(TqxBillStatus AStatus, const std::string& ABillTypeCode);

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
// A line holds what its kind keys first (AKeyField: the goods, a money line's
// account); an empty money line holds no amount either.
bool LineKeyed(const data::DataTable& ADetail, int ARow, const std::string& AKeyField);
bool LineEmpty(const data::DataTable& ADetail, int ARow, const std::string& AKeyField);
// Lines keyed by goods (or accounts: AKeyField) end with the empty line the
// keys left: it goes when other lines stand before it. True when it went.
bool DropEmptyLastLine(data::DataTable& ADetail, const std::string& AKeyField = "GOODS_ID");
// The lines a bill counts as its own: all but the empty ones (LineEmpty: the new
// line the keys wait on); every line where nothing is keyed first (AKeyField empty).
int CountedLines(const data::DataTable& ADetail, const std::string& AKeyField);

// The stock column's hint: the storehouse's stock now on a bill being entered;
// an order keeps none once it is posted; otherwise the stock when it was last saved.
std::string StockColumnHint(TqxBillStatus AStatus, bool AOrder);

// The name of a lookup table's row (ID_, NAME_) by its id: the id as text when
// it is not there, empty for none.
std::string LookupName(const data::DataTable* ATable, const Variant& AId);
// A factory's name in the client's lookup list ("tbl_FACTORY").
std::string FactoryName(const Variant& AId);

// The characters a header editor takes for a text field: one more than the
// field holds (the text is cut with a word when taken); 0: no limit.
int HeaderTextLength(const data::FieldDef* AField);
// A text cut to a field of ASize characters (0 or less: no limit); true when cut.
bool CutToFieldSize(std::string& AText, int ASize);
// The tip of a text cut to its field: "备注最多20个字，超出的部分已截去！".
std::string CutTextTip(const std::string& ACaption, int ASize);

}  // namespace qx
