// The switches of one bill type: filled with their defaults by the bill
// handler's InitConfig and changed by the handlers of each bill type; every bill
// class reads them. Owned by its handler.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "qxBillTypeTraits.h"
#include "qxConsts.h"

namespace qx {

class TqxBillActionHandler;

class TqxBillConfiguration {
public:
    explicit TqxBillConfiguration(TqxBillActionHandler* AHandler) : Handler(AHandler) {}
    virtual ~TqxBillConfiguration() = default;
    TqxBillConfiguration(const TqxBillConfiguration&) = delete;
    TqxBillConfiguration& operator=(const TqxBillConfiguration&) = delete;

    TqxBillActionHandler* Handler;
    bool CheckHopeDate = false;
    bool HasPayment = false;
    bool ShowBillDiscount = false;
    bool CheckDiscountLimit = true;
    bool MultiStorehouse = false;
    bool CanMultiInfo = true;
    bool KeepLineTotals = false;
    // The header's total (成交金额) is its lines' money less the whole-bill
    // allowance: it follows the lines as they change, not only when saved.
    bool HeaderTotalIsLines = false;
    bool CheckMinPrice = false;
    bool UseColumnController = true;
    std::string BillTypeCode;
    bool HasRetailPrice = false;
    bool WithPartnerInfo = false;
    bool BaseGoodsOnly = false;
    bool IsGoodsBill = false;
    bool NeedRecentPrice = true, NeedTrackInfo = true, NeedOtherPriceInfo = true, NeedPromotionInfo = true;
    double DefaultQty = 1.0;
    TqxSequenceSupportType SequenceSupportType = stNone;
    bool AllowEmptyDetail = false;
    bool IsAgencyBill = false;
    int AgencyType = -1;
    bool RefreshCostPrice = false;
    // A changed quantity reads the line's cost price again (lines with batches chosen per line aside).
    bool RefreshCostOnQty = false;
    bool ShowFreight = false;
    bool ShowStock = false;
    // Changed line figures are rounded to the account set's formats; off: kept to 1/10000.
    bool RoundLineFigures = true;
    // The header offers the source storehouse too (transfers).
    bool ShowSourceStorehouse = false;
    // Not read by the framework; kept for the bill types that set them.
    std::string RefBillTypeCode, RefPriceBillTypeCode;
    bool AutoRecalc = false;
    bool LockUnit = false;
    // Chosen goods bring their book stock into the line (qty2, HelpQty2).
    bool FillBookStock = false;
    // Goods information is asked as for goods going out (with the other prices).
    bool OutPriceDirection = false;
    // Money bills: the lines name accounts whose codes start with one of these
    // ("1001,1002"); empty: the lines hold goods. The captions of the account and
    // amount columns and of the header's total.
    std::string DetailAccountCodes, DetailAccountCaption, DetailMoneyCaption, TotalCaption;
    // The header names an account of these codes under that caption (transfers: the one paying out).
    std::string HeaderAccountCodes, HeaderAccountCaption;

    // What the bill type is (posting family, storehouses, price side ...): ask a
    // trait rather than list types.
    const billtypes::TqxBillTypeTraits& Traits() const { return billtypes::Of(BillTypeCode); }
    // Whose terms set the hope date, and so its caption: 1 the shop pays
    // (付款日期), -1 the partner pays (收款日期), 0 neither. The agency
    // confirmations are settled apart and set none.
    int HopeDateSide() const;
    // A new bill follows a post unless the bill was built from a repair task.
    bool NewBillFollowsPost() const;
    // Letter case ignored.
    bool IsBillType(const std::string& ACode) const;
    bool IsBillType(std::initializer_list<const char*> ACodes) const;
    bool IsActionType(TqxActionType AType) const;
    bool IsActionType(std::initializer_list<TqxActionType> ATypes) const;
    // "StockCheck" bills: the field; others: the account-set setting.
    bool GetCanMultiInfo() const;
    bool GetNeedFillMultiInfo() const { return true; }
    bool GetNewBillCodeAfterPost() const;
    // Initial stock bills always get their code when saved.
    bool GetNewBillCodeAfterSave() const;
    // The defaults InitConfig gives; the captions stay.
    void Reset();

    // The captions the bill's form shows for its header items (by control name,
    // "edOperator") and detail columns (by field, "QTY"); the bill rules quote
    // them. Letter case ignored; the default when the form gave none.
    void SetCaption(const std::string& AName, const std::string& ACaption);
    std::string Caption(const std::string& AName, const std::string& ADefault) const;

private:
    std::vector<std::pair<std::string, std::string>> captions_;
};

// A bill built for a repair task (a repair, a pick-up): no one makes it new.
bool BuiltForRepairTask(const std::string& ABillTypeCode);
// A new bill follows a save or a post where the account set asks for one
// (ASetting), unless the bill was built for a repair task.
bool NewBillFollows(const std::string& ABillTypeCode, bool ASetting);

}  // namespace qx
