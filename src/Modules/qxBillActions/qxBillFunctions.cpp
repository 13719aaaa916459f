#include "qxBillFunctions.h"

#include <iterator>
#include <utility>

#include "fuBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxBillValidator.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFinally.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

namespace {

// The types whose traits name a function of this module (CLIENTACTION,
// ACTIONNAME, NEWLINEDIRECTION of db/schema/90_seed_billtypetraits.sql), made
// when the project builds.
#include "billtypes/qxBillFunctionRows.inc"

}  // namespace

const std::vector<TqxBillFunction>& BillFunctions() {
    static const std::vector<TqxBillFunction> f(std::begin(kBillFunctionRows), std::end(kBillFunctionRows));
    return f;
}

const TqxBillFunction* BillFunctionOf(const std::string& ACode) {
    for (const auto& f : BillFunctions())
        if (text::SameText(f.Code, ACode)) return &f;
    return nullptr;
}

void TqxBillModuleDataObject::DoDetailBeforePost(data::DataTable& ATable) {
    // Lines made without a goods entry take their ids here.
    if (ATable.IsNull("id_")) ATable.SetValue("id_", Variant(Handler()->GetNewBillID()));
    if (ATable.FindField("INOUT") >= 0 && ATable.IsNull("INOUT")) ATable.SetValue("INOUT", Variant(int32_t(inOut_)));
    TqxBillDataObject::DoDetailBeforePost(ATable);
}

void TqxBillModuleDataObject::DoDetailAfterInsert(data::DataTable& ATable) {
    TqxBillDataObject::DoDetailAfterInsert(ATable);
    if (ATable.FindField("INOUT") >= 0) ATable.SetValue("INOUT", Variant(int32_t(inOut_)));
}

namespace {

Currency MoneyOf(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

}  // namespace

bool TqxMoneyBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    TqxBillConfiguration* c = GetBillConfig();
    if (c->DetailAccountCodes.empty()) return true;
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    // A receipt or payment settles a partner's money.
    if (c->Traits().settles != 0 && !c->Traits().settlesFlow && bill->Value("PARTNER_ID").AsInt64Def(0) <= 0) {
        TqxClientUtils::ShowTip("请选择往来单位！");
        FocusControl("edPartner");
        return false;
    }
    const int64_t out = bill->Value("ACCOUNT_ID").AsInt64Def(0);
    if (!c->HeaderAccountCaption.empty() && out <= 0) {
        TqxClientUtils::ShowTip("请选择" + c->HeaderAccountCaption + "！");
        FocusControl("edAccount");
        return false;
    }
    if (detail->InEdit()) detail->Post();
    // Lines left empty are dropped.
    for (int i = detail->RecordCount() - 1; i >= 0; --i) {
        detail->MoveTo(i);
        if (detail->IsNull("ACCOUNT_ID") && MoneyOf(detail->Value("TOTALMONEY")) == Currency()) detail->Delete();
    }
    auto refuse = [&](int row, const std::string& tip, const char* column) {
        TqxClientUtils::ShowTip(tip);
        if (row >= 0) detail->MoveTo(row);
        FocusColumnByName(column);
        return false;
    };
    if (detail->IsEmpty()) return refuse(-1, "请输入" + c->DetailAccountCaption + "！", "cvBillDetailAccountId");
    for (int i = 0; i < detail->RecordCount(); ++i) {
        detail->MoveTo(i);
        const int64_t account = detail->Value("ACCOUNT_ID").AsInt64Def(0);
        if (account <= 0) return refuse(i, "请输入" + c->DetailAccountCaption + "！", "cvBillDetailAccountId");
        if (account == out) return refuse(i, c->DetailAccountCaption + "不能与" + c->HeaderAccountCaption + "相同！",
                                          "cvBillDetailAccountId");
        if (MoneyOf(detail->Value("TOTALMONEY")) <= Currency())
            return refuse(i, c->DetailMoneyCaption + "必须大于0！", "cvBillDetailTOTALMONEY");
    }
    return true;
}

const TqxBillFunction* TqxBillModuleAction::Function() {
    return BillFunctionOf(GetProperties() ? GetProperties()->BillTypeCode : std::string());
}

void TqxBillModuleAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) {
        const TqxBillFunction* f = static_cast<TqxBillModuleAction*>(h)->Function();
        return std::make_unique<TqxBillModuleDataObject>(h, f ? f->InOut : 0);
    };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxMoneyBillValidator>(h); };
}

void TqxBillModuleAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    if (const TqxBillFunction* f = Function()) ConfigureBillWindow(*GetBillConfig(), *f, billtypes::Of(f->Code));
}

void ConfigureBillWindow(TqxBillConfiguration& c, const TqxBillFunction& f, const billtypes::TqxBillTypeTraits& t) {
    const bool trade = f.Type == atPurchaseBill || f.Type == atSaleBill;
    const bool order = t.orderBill;
    // Lines of goods recompute their figures; money lines are amounts as typed.
    c.AutoRecalc = f.Goods;
    c.KeepLineTotals = true;
    c.HeaderTotalIsLines = true;
    // Lines keep their figures to 1/10000; the formats only show them.
    c.RoundLineFigures = false;
    // Paid at once through the payment box: trade bills but orders, and the fees and
    // incomes whose money stays open as unpaid.
    c.HasPayment = (trade && !order) || t.openMoney == "UNPAID";
    c.CheckHopeDate = trade;
    // The partner's balances: trade bills, and the receipts and payments that settle them.
    c.WithPartnerInfo = trade || (t.settles != 0 && !t.settlesFlow);
    // Freight is shared into the goods' cost of the purchase side only.
    c.ShowFreight = f.Type == atPurchaseBill;
    c.ShowBillDiscount = trade;
    // Goods going out show the stock they leave; purchases the stock they add to.
    c.ShowStock = f.Goods && ((f.InOut == -1 && !order) || (t.IsPurchaseSide() && f.InOut == 1));
    c.SequenceSupportType = f.Goods && !order ? stDynamic : stNone;
    // A move's lines all leave the source storehouse.
    c.ShowSourceStorehouse = t.twoStores && t.lineDirection == -1;
    c.AllowEmptyDetail = !f.Goods;
    // The bill each type is filled from.
    c.RefBillTypeCode = t.sourceType;
    // Money bills: each line an account and its amount. Listed by code: the accounts
    // offered and the captions are each money window's own words, no trait's.
    struct Money {
        const char *Code, *Accounts, *Account, *Amount, *Total;
    };
    static const Money money[] = {
        {"RECEIVE", "1001,1002", "收款账户", "收款金额", "收款合计"},
        {"Pay", "1001,1002", "付款账户", "付款金额", "付款合计"},
        {"ShiftMoney", "1001,1002", "转入账户", "转入金额", "转款合计"},
        {"CommonFee", "5501,5502", "费用项目", "费用金额", "费用合计"},
        {"OtherIncome", "5301", "收入项目", "收入金额", "收入合计"},
    };
    for (const Money& m : money) {
        if (!text::SameText(f.Code, m.Code)) continue;
        c.DetailAccountCodes = m.Accounts;
        c.DetailAccountCaption = m.Account;
        c.DetailMoneyCaption = m.Amount;
        c.TotalCaption = m.Total;
        c.AllowEmptyDetail = false;
    }
    // A transfer's money goes out of the head's account through its lines.
    if (t.moneyLines && t.settles == 0) {
        c.HeaderAccountCodes = "1001,1002";
        c.HeaderAccountCaption = "转出账户";
    }
}

void TqxBillModuleAction::InitControlsEditingStyle() {
    TqxBillActionHandler::InitControlsEditingStyle();
    if (auto* f = dynamic_cast<TqxBillActionForm*>(GetFormIntf())) f->ApplyDetailStyles();
}

void TqxBillModuleAction::BeforeSave() {
    // The header's total is the lines' sum, less the whole-bill allowance where the header shows it.
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    const TqxBillFunction* fn = Function();
    // A split takes goods apart and puts the parts back in its one storehouse.
    const billtypes::TqxBillTypeTraits& traits = GetBillConfig()->Traits();
    if (traits.linesRule == "SPLIT" && bill && bill->Active() && !bill->IsEmpty() && !bill->ReadOnly() &&
        bill->Value("SRCSTOREHOUSE_ID").AsInt64Def(0) <= 0 && bill->Value("DESTSTOREHOUSE_ID").AsInt64Def(0) > 0) {
        if (!bill->InEdit()) bill->Edit();
        bill->SetValue("SRCSTOREHOUSE_ID", bill->Value("DESTSTOREHOUSE_ID"));
        bill->Post();
    }
    if (bill && bill->Active() && !bill->IsEmpty() && !bill->ReadOnly() && bill->FindField("TOTALMONEY") >= 0 &&
        detail && detail->Active() && detail->FindField("TOTALMONEY") >= 0) {
        if (detail->InEdit()) detail->Post();
        Currency total = TqxClientDBUtils::SumMoney(*detail, "TOTALMONEY");
        if (GetBillConfig()->ShowBillDiscount && bill->FindField("GIVEUPMONEY") >= 0 && !bill->IsNull("GIVEUPMONEY"))
            total = Currency::FromRaw(total.raw - bill->Value("GIVEUPMONEY").AsCurrency().raw);
        if (!(bill->Value("TOTALMONEY") == Variant(total))) {
            if (!bill->InEdit()) bill->Edit();
            bill->SetValue("TOTALMONEY", Variant(total));
            bill->Post();
        }
        // Receipts, payments and transfers move the whole amount now; a fee or
        // income without a partner can only be paid now.
        const bool whole = fn && (traits.moneyLines ||
                                 (!fn->Goods && bill->Value("PARTNER_ID").AsInt64Def(0) <= 0 &&
                                  MoneyOf(bill->Value("CURMONEY")) == Currency() &&
                                  (!GetBillDataObject()->GetPaymentDataSet() ||
                                   !GetBillDataObject()->GetPaymentDataSet()->Active() ||
                                   GetBillDataObject()->GetPaymentDataSet()->IsEmpty())));
        if (whole && bill->FindField("CURMONEY") >= 0 && !(bill->Value("CURMONEY") == Variant(total))) {
            if (!bill->InEdit()) bill->Edit();
            bill->SetValue("CURMONEY", Variant(total));
            bill->Post();
        }
    }
    // What an order's lines show of the stock is not kept with them.
    if (traits.orderBill && GetBillConfig()->ShowStock && detail && detail->Active() && !detail->ReadOnly() &&
        detail->FindField("QTY2") >= 0) {
        if (detail->InEdit()) detail->Post();
        for (int i = 0; i < detail->RecordCount(); ++i) {
            if (detail->RowValues(i).at(static_cast<size_t>(detail->FieldIndex("QTY2"))).IsEmptyOrNull()) continue;
            detail->MoveTo(i);
            detail->Edit();
            detail->SetValue("QTY2", Variant::Null());
            if (detail->FindField("HELPQTY2") >= 0) detail->SetValue("HELPQTY2", Variant::Null());
            detail->Post();
        }
    }
    TqxBillActionHandler::BeforeSave();
}

void TqxBillModuleAction::OpenBill(int64_t ABillId, bool ACheckToSave) {
    TqxBillActionHandler::OpenBill(ABillId, ACheckToSave);
    RefreshShownStock();
}

void TqxBillModuleAction::RefreshShownStock() {
    TqxBillConfiguration* c = GetBillConfig();
    data::DataTable* d = GetDetailDataSet();
    if (!c || !c->ShowStock || !ClientConfig().DisplayStock || GetBillStatus() != bsNormal || !d || !d->Active() ||
        d->IsEmpty() || d->FindField("QTY2") < 0)
        return;
    data::DataTable* bill = GetBillDataSet();
    const bool move = c->ShowSourceStorehouse;
    const int64_t headerStore =
        bill && bill->Active() && !bill->IsEmpty()
            ? bill->Value(move ? "SRCSTOREHOUSE_ID" : "DESTSTOREHOUSE_ID").AsInt64Def(0)
            : 0;
    const bool logging = d->LogChanges();
    const bool readOnly = d->ReadOnly();
    auto keep = d->OnFieldChange;
    d->OnFieldChange = nullptr;
    d->SetLogChanges(false);
    d->SetReadOnly(false);
    d->DisableControls();
    Finally(
        [&] {
            for (int i = 0; i < d->RecordCount(); ++i) {
                d->MoveTo(i);
                const int64_t base = d->Value("BASEGOODSID").AsInt64Def(0);
                int64_t store = d->Value(move ? "SRCSTOREHOUSE_ID" : "DESTSTOREHOUSE_ID").AsInt64Def(0);
                if (store <= 0) store = headerStore;
                if (base <= 0 || store <= 0) continue;
                auto info = Framework().GetBaseInfoInterface().GetGoodsStockInfo(base, store, GetStockCheckDate(),
                                                                                 d->Value("BATCH_ID").AsInt64Def(0), 0);
                d->Edit();
                d->SetValue("QTY2", Variant(info ? info->Qty : 0.0));
                if (d->FindField("HELPQTY2") >= 0) d->SetValue("HELPQTY2", Variant(info ? info->HelpQty : 0.0));
                d->Post();
            }
            if (d->RecordCount() > 0) d->First();
        },
        [&] {
            d->EnableControls();
            d->SetReadOnly(readOnly);
            d->SetLogChanges(logging);
            d->OnFieldChange = keep;
            if (IqxBillForm* f = GetFormIntf()) f->UpdateDetailInfo();
        });
}

namespace {

template <size_t I>
class TqxBillFunctionAction : public TqxBillModuleAction {
public:
    static void RegisterSelf() {
        const TqxBillFunction& f = BillFunctions().at(I);
        TqxActionDescriptor* d =
            RegisterPluginBillAction(f.Id, f.Name, ActionClassOf<TqxBillFunctionAction<I>>(),
                                     PluginFormClass<TqxBillActionForm>(), f.Type, f.Code, f.Goods ? 1 : 0);
        if (!d) d = ActionRepository().GetActionProperties(f.Id);
        if (d) {
            d->BillTypeCode = f.Code;
            d->IsGoodsBill = f.Goods ? 1 : 0;
        }
    }
};

template <size_t... I>
std::vector<const TqxActionClass*> ClassesOf(std::index_sequence<I...>) {
    return {ActionClassOf<TqxBillFunctionAction<I>>()...};
}

}  // namespace

std::vector<const TqxActionClass*> BillFunctionActionClasses() {
    return ClassesOf(std::make_index_sequence<kFunctionCount>());
}

}  // namespace qx
