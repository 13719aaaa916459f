// The bill window's commands without a window: each with its caption, key and
// image, which of them a bill's state enables, how a bill's status shows, and
// what two of them pass on (an imported bill's header discount, the
// parameters of the settlement details). The bill window and tests share them.
#pragma once
#include <QColor>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qxConsts.h"
#include "qxDateTime.h"
#include "qxROMapping.h"
#include "qxTypes.h"

namespace qx {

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
    // The type names the bills it is filled from (RefBillTypeCode) and the price
    // list it takes prices from (RefPriceBillTypeCode).
    bool CallsBills = true, CallsPrices = true;
};
// Enabled state of every command by its component name.
std::map<std::string, bool> BillCommandRules(const TqxBillCommandState& s);

struct TqxBillStatusDisplay {
    const char* Text;
    QColor Color;
    int Image;
};
const TqxBillStatusDisplay& BillStatusDisplay(TqxBillStatus status);

}  // namespace qx
