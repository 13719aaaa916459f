/*
 * Supplies the defaults, caption lookups and derived answers behind one bill type's switches.
 * Reset fills the fields from the handler's action descriptor and the client settings, and has to
 * run before a bill type makes its own changes, since it overwrites them. Questions about the kind
 * of bill look up the traits by BillTypeCode on each call, so they follow that code as soon as it
 * changes. Captions sit in a separate list that Reset leaves alone.
 */
#include "qxBillConfig.h"

#include "qxActions.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxText.h"

namespace qx {

bool TqxBillConfiguration::IsBillType(const std::string& ACode) const { return text::SameText(BillTypeCode, ACode); }

bool TqxBillConfiguration::IsBillType(std::initializer_list<const char*> ACodes) const {
    for (const char* c : ACodes)
        if (IsBillType(c)) return true;
    return false;
}

void TqxBillConfiguration::SetCaption(const std::string& AName, const std::string& ACaption) {
    // Replacing a match keeps one entry per name: setting "edOperator" and then "EDOPERATOR"
    // leaves a single caption, the second.
    for (auto& c : captions_)
        if (text::SameText(c.first, AName)) {
            c.second = ACaption;
            return;
        }
    captions_.emplace_back(AName, ACaption);
}

std::string TqxBillConfiguration::Caption(const std::string& AName, const std::string& ADefault) const {
    // A caption stored as empty text acts as if it were not set, so the caller's default comes
    // back.
    for (const auto& c : captions_)
        if (text::SameText(c.first, AName)) return c.second.empty() ? ADefault : c.second;
    return ADefault;
}

bool TqxBillConfiguration::IsActionType(TqxActionType AType) const {
    // With no handler or no descriptor the answer is false for every action type.
    TqxActionDescriptor* d = Handler ? Handler->GetProperties() : nullptr;
    return d && d->ActionType == AType;
}

bool TqxBillConfiguration::IsActionType(std::initializer_list<TqxActionType> ATypes) const {
    for (TqxActionType t : ATypes)
        if (IsActionType(t)) return true;
    return false;
}

bool TqxBillConfiguration::GetCanMultiInfo() const {
    return Traits().countsStock ? CanMultiInfo : ClientConfig().CanMultiInfo;
}

bool TqxBillConfiguration::GetNewBillCodeAfterPost() const { return ClientConfig().NewBillNumberAfterPost; }

bool TqxBillConfiguration::GetNewBillCodeAfterSave() const {
    // With numbering after post switched off, every bill type gets its code on save; with it on,
    // only opening stock does.
    if (!ClientConfig().NewBillNumberAfterPost) return true;
    return Traits().openingStock;
}

int TqxBillConfiguration::HopeDateSide() const {
    // The trade bills of the purchase and sale reports; orders and the agency confirmations set none.
    const billtypes::TqxBillTypeTraits& t = Traits();
    // PaymentSide is asked only for these two report groups, so a bill of another group gets 0
    // even if its traits name a paying side.
    return t.reportGroup == "PURCHASE" || t.reportGroup == "SALE" ? t.PaymentSide() : 0;
}

bool TqxBillConfiguration::NewBillFollowsPost() const {
    return NewBillFollows(BillTypeCode, ClientConfig().NewBillAfterPost);
}

bool BuiltForRepairTask(const std::string& ABillTypeCode) {
    const std::string& task = billtypes::Of(ABillTypeCode).repairTask;
    return task == "REPAIR" || task == "PICKUP";
}

bool NewBillFollows(const std::string& ABillTypeCode, bool ASetting) {
    // The repair test can only veto: with ASetting false the result is false for every bill type.
    return ASetting && !BuiltForRepairTask(ABillTypeCode);
}

void TqxBillConfiguration::Reset() {
    TqxActionDescriptor* d = Handler ? Handler->GetProperties() : nullptr;
    CheckHopeDate = HasPayment = ShowBillDiscount = MultiStorehouse = KeepLineTotals = CheckMinPrice = false;
    CheckDiscountLimit = UseColumnController = true;
    // Starts from the client setting, so a stock-counting bill answers GetCanMultiInfo like the
    // others until its handler changes the field.
    CanMultiInfo = ClientConfig().CanMultiInfo;
    // Without a descriptor the code is empty and IsGoodsBill below becomes false.
    BillTypeCode = d ? d->BillTypeCode : std::string();
    WithPartnerInfo = BaseGoodsOnly = false;
    IsGoodsBill = d && d->IsGoodsBill != 0;
    NeedRecentPrice = NeedTrackInfo = NeedOtherPriceInfo = NeedPromotionInfo = true;
    DefaultQty = 1.0;
    SequenceSupportType = stNone;
    AllowEmptyDetail = IsAgencyBill = false;
    AgencyType = -1;
    DetailAccountCodes.clear();
    DetailAccountCaption.clear();
    DetailMoneyCaption.clear();
    TotalCaption.clear();
    HeaderAccountCodes.clear();
    HeaderAccountCaption.clear();
    RefreshCostPrice = RefreshCostOnQty = ShowFreight = ShowStock = ShowSourceStorehouse = false;
    RefBillTypeCode.clear();
    RefPriceBillTypeCode.clear();
    AutoRecalc = LockUnit = false;
    RoundLineFigures = true;
    FillBookStock = OutPriceDirection = false;
}

}  // namespace qx
