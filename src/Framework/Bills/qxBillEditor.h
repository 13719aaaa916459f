// TqxBillEditor: the rules of a bill while it is edited, on its tables and
// without a window. It rounds changed figures to the account set's formats,
// holds the operator's discount limit, makes a line follow its quantity, puts
// the header discount on every line, shares the freight and takes the
// whole-bill allowance (整单折让) as money from the typed text to the header.
// It fills lines with goods, offers and switches a line's units, keeps the
// batch lists, answers what a line's cells and the commands allow, and takes
// the partner's balances into the bill when it is saved: the server calls of
// the bill window are its. Refusals go through the dialog presenter
// (ShowDialog). The bill window binds its editors to it. It owns no table: the
// tables and the handler outlive it.
// Not copyable. UI thread, like the tables.
#pragma once
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "qxBillCommands.h"
#include "qxBillFormClasses.h"
#include "qxBillGridRules.h"
#include "qxCurrency.h"
#include "qxDataTable.h"
#include "qxExact.h"

namespace qx {

namespace ui {
class SpinEditStyle;
}
class TqxBillActionHandler;
class TqxBillConfiguration;
class TqxGoodsArray;

// Typed money: empty is 0, else a plain number ("-1234.5"), kept to 1/10000;
// false (out untouched) for a text that is none or beyond what money holds.
bool ParseMoney(const std::string& AText, Currency& AOut);

// What kind of figure a field is, for rounding: the money, price or quantity format.
enum class TqxFigure { None, Money, Price, Qty };
// The header's money fields; a line's prices, quantities and money (its freight
// share TOTALMONEY3 is none: it keeps its 1/10000). Letter case ignored.
TqxFigure FigureOf(bool AHeader, const std::string& AField);
// The decimals a figure field keeps on a bill of the configuration: its
// format's, except on the lines of a bill that does not round them (those keep
// 1/10000); -1 for a field that is no figure.
int FigureDecimals(const TqxBillConfiguration* AConfig, bool AHeader, const std::string& AField);

// What a line looks up again when its quantity changes.
struct TqxQtyFollowInput {
    bool MultiInfo = false, RetailPrice = false, RefreshCostOnQty = false;  // the configuration's
    bool GoodsSelecting = false, FillingGoods = false;
    bool Bulk = false;  // recalculation suspended: lines written in bulk
    int64_t CostEcc = 0;
};
struct TqxQtyFollow {
    bool MultiInfo = false, RetailInfo = false, CostPrice = false;
};
// Goods being taken over bring their own multi-unit and retail figures; lines
// written in bulk ask the server nothing per line; the cost price is read again
// (RefreshCostOnQty) for cost methods below 2.
TqxQtyFollow QtyFollows(const TqxQtyFollowInput& AInput);

class TqxBillEditor {
public:
    // A money editor's range; both 0: none.
    struct TqxMoneyRange {
        Currency Min, Max;
    };
    // The range of a money style (both 0: none); a bound beyond what money holds bounds nothing.
    static TqxMoneyRange RangeOf(const ui::SpinEditStyle& AStyle);

    TqxBillEditor(data::DataTable& ABill, data::DataTable& ADetail, TqxBillActionHandler* AHandler = nullptr);
    TqxBillEditor(const TqxBillEditor&) = delete;
    TqxBillEditor& operator=(const TqxBillEditor&) = delete;

    // The handler whose configuration, goods and helpers the rules read; without
    // one the line rules do nothing and nothing is checked.
    void SetHandler(TqxBillActionHandler* AHandler) { h_ = AHandler; }

    // ---- rounding to the client configuration's formats, exactly
    // The field of the header, or of the line being edited, rounded to its
    // format; a line's only where the configuration rounds line figures. Null
    // and non-numbers stay; the value keeps its type.
    void FormatNumberField(data::DataTable& ATable, bool AHeader, const std::string& AField);
    // Every figure of the line being edited.
    void FormatLineNumbers(data::DataTable& ATable);
    // A header field written and rounded (nothing on a closed, empty or read-only header).
    void SetHeaderValue(const std::string& AField, const Variant& AValue);

    // ---- discounts
    // The operator's lowest discount rate (%); the user's right by default.
    std::function<Exact()> DiscountLimit;
    // Set while the window closes: line discounts are not checked.
    bool Closing = false;
    // A rate the operator may give: false, with "已超出该操作员的最高打折权限 ％%f !",
    // when the configuration checks the limit and the rate is below it.
    bool DiscountAllowed(const Exact& ARate);
    // The header rate as typed (empty: 100; text that is no number passes).
    bool HeaderDiscountAllowed(const std::string& AText);
    // A line discount (null clears it) for the current line: rounded to 2
    // decimals, checked (not while Closing) and written; false when refused,
    // the line's open change undone, or when there is no line.
    bool SetLineDiscount(const Variant& AValue);
    // The header rate (100 when empty) on every line; the current line stays.
    // False, with nothing written, for a closed, empty or read-only detail.
    bool ApplyHeaderDiscount();

    // ---- the whole-bill allowance (GIVEUPMONEY)
    TqxMoneyRange AllowanceRange;
    // The allowance typed: empty is 0; a text that is no amount ("“x”不是有效的金额！")
    // or one outside the range ("输入金额错误，输入值应该在 %f 和 %f 之间!") is
    // refused with nothing written; false then.
    bool SetAllowance(const std::string& AText);

    // ---- freight (自动分摊)
    // The header's 运费合计 shared over the lines with the line rules off;
    // "明细数量合计为0，不能分摊运费！" when their quantities sum to 0. False when
    // nothing was shared (also without lines or header).
    bool ShareFreight();

    // ---- lines
    // The lines' money (TOTALMONEY), the line being edited as typed.
    Currency LinesMoney() const;
    // Where the header's total is its lines' (HeaderTotalIsLines): once the lines
    // changed since the bill was read or saved, the header's TOTALMONEY becomes
    // their money less the whole-bill allowance (a bill opened as it was saved
    // keeps its header). True when it changed.
    bool HeaderTotalFollowsLines();
    // A field of a line changed (the detail table's field-change event): a goods
    // line follows its quantity (QtyFollows; the help quantity is quantity ×
    // unit rate ÷ the goods' help rate, 0 without one), the field is rounded, the
    // line recalculated (AutoRecalc) and, unless goods are filling lines, every
    // figure rounded; then AfterLineChange. Nothing while the handler loads a
    // bill or the rules are off; the figures it writes follow nothing.
    void LineFieldChanged(data::DataTable& ATable, int AField);
    // The window's hook at the end of every line change.
    std::function<void(data::DataTable&, const std::string&)> AfterLineChange;
    // Set while goods fill lines: each line is rounded once, when it is posted,
    // and a quantity looks nothing up.
    bool FillingGoods = false;
    // AWork with the line rules off: the figures it writes follow nothing.
    void WithoutRules(const std::function<void()>& AWork);

    // ---- the bill as a whole
    // The user may change this bill: no user (0), no header row, the bill's
    // maker, or the right to change other users' bills.
    bool CanModify() const;
    // The command state read from the handler and the tables; AWritable is the
    // window's CanModifyBill. Where lines are keyed in the grid by what they hold
    // first (AKeyField: the goods, a money line's account) lines without it are
    // none, and a new bill with nothing else is unchanged.
    TqxBillCommandState CommandState(bool AWritable, const std::string& AKeyField) const;
    // Before a bill with a partner is saved the first time: one BillExtra row
    // with the partner's balances as the server has them now (ReadPartnerFinance).
    void SnapshotPartnerFinance(data::DataTable& AExtra);
    struct TqxPartnerFinance {
        Variant Pay, Receive, Remain;
    };
    // The base-information service's "GetPartnerFinanceInfo" (partner, shop) by default.
    std::function<TqxPartnerFinance(const Variant& APartner, int64_t AShop)> ReadPartnerFinance;
    // Ids of new rows (the framework's).
    std::function<int64_t()> NewId;
    // The fee bill of this audited bill, made by the bill service; its id.
    int64_t BuildFeeBill();

    // ---- header
    // The hope date: cleared, then the bill date plus the partner's collection
    // days (receive bills) or payment days (pay bills) from the client's partner
    // list (PartnerTable); the header is posted and edited again.
    void SetHopeDateByPartner(int64_t APartnerId);
    // A bill date typed: its day is taken, the time of day the bill was made
    // stays, and the hope date follows (CheckHopeDate); "“x”不是正确的日期！" for
    // a text that is none. False when nothing changed.
    bool SetBillDate(const std::string& AText);
    // The partner's balances as the server has them now (the partner selector's
    // cache is read again): receivable, payable.
    std::pair<double, double> PartnerBalances(int64_t APartnerId);
    // The client's partners with their terms and balances (the lookup's by default).
    std::function<data::DataTable*()> PartnerTable;

    // ---- goods and lines
    // A selector result ("~id~;~id~") read from the server in one call: the
    // first goods fill the current line (a new one when there is none), the
    // others new lines; the lines take ids of one reserved block. Several goods
    // show their progress. LinesChanged runs afterwards.
    void FillGoods(const std::string& AGoodsIds, int ACount);
    // The window shows the lines again (after goods or units were read).
    std::function<void()> LinesChanged;
    // A line's value as the grid shows it (the line being edited as typed).
    Variant RowValue(int ARow, const std::string& AField) const;
    static bool LineHasGoods(const data::DataTable& ADetail, int ARow);
    bool LinesHaveGoods() const;
    // A normal bill's line of serial goods: its quantity comes from the serial numbers.
    bool IsSerialRow(int ARow) const;
    TqxBatchColumnState BatchColumnStateOf(int ARow) const;
    // The red quantity cell (StockShort) of a line going out.
    bool IsStockShort(int ARow, bool AStockHelpQtyVisible) const;

    // ---- units
    // One unit of a base goods: the goods row of that unit and its name.
    struct TqxUnitItem {
        int64_t GoodsId = 0;
        std::string UnitName;
    };
    using TqxUnitItems = std::vector<TqxUnitItem>;
    // The units of the current line's base goods, read once per base goods
    // (ReadUnits) into Units and the bill's goods; null without a base goods.
    const TqxUnitItems* LineUnits();
    // The line takes the goods row of another of its units; "“x”不是这个商品的单位！"
    // (and an abort) for a row of another goods. True when the line changed (the
    // window validates it again); nothing on a bill not being entered or with units locked.
    bool SetLineUnit(int64_t AGoodsId);
    // A unit typed: its goods id, or the one of that unit name; 0 when neither.
    int64_t UnitOfText(const std::string& AText);
    // Units read, by the base goods id in decimal.
    std::map<std::string, TqxUnitItems> Units;
    // The base-information service's "GetGoodsBaseInfoList" by default.
    std::function<std::unique_ptr<TqxGoodsArray>(int64_t ABaseGoods, int64_t APartner, int64_t AStoreHouse,
                                                 TDateTime ABillDate, int32_t AInOut)>
        ReadUnits;

    // ---- payments
    // The id of a new payment row: the rows written at one time take ids of one
    // reserved block, as many as the payment types in use (APaymentTypes).
    int64_t NewPaymentId(const data::DataTable* APaymentTypes);
    // The next payment rows take a new block.
    void NewPaymentBlock() { paymentNextId_ = 0, paymentLastId_ = -1; }
    // The payment rows' money makes the amount paid.
    static bool PaymentsMake(const data::DataTable& APayments, const Currency& AAmount);

    // ---- batches and areas
    TqxBillGoodsBatchLookupList BatchLookupList;
    // The drop-down list of the current line's "BATCH_CODE" or "AREA".
    std::vector<std::string> BatchDropDown(const std::string& AField);
    // A value typed into the batch-code or area cell; it joins the list.
    void SetBatchValue(const std::string& AField, const std::string& AText);

private:
    void RoundAt(data::DataTable& ATable, bool AHeader, int AField);
    void FollowQty(data::DataTable& ATable);

    data::DataTable& bill_;
    data::DataTable& detail_;
    TqxBillActionHandler* h_;
    bool changing_ = false;
    int64_t paymentNextId_ = 0, paymentLastId_ = -1;
};

}  // namespace qx
