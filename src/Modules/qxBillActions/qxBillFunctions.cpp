#include "qxBillFunctions.h"

#include <utility>

#include "fuBillAction.h"
#include "qxBillConfig.h"
#include "qxBillDataObject.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

const std::vector<TqxBillFunction>& BillFunctions() {
    static const std::vector<TqxBillFunction> f = {
        {106, "采购订单", "PurchaseOrder", atPurchaseBill, true, 1},
        {41, "采购单", "Purchase", atPurchaseBill, true, 1},
        {107, "采购退货单", "PurchaseReturn", atPurchaseBill, true, -1},
        {108, "销售订单", "SaleOrder", atSaleBill, true, -1},
        {109, "销售单", "Sale", atSaleBill, true, -1},
        {110, "销售退货单", "SaleReturn", atSaleBill, true, 1},
        {1608, "收款单", "RECEIVE", atFinanceBill, false, 0},
        {1607, "付款单", "Pay", atFinanceBill, false, 0},
        {118, "一般费用单", "CommonFee", atFinanceBill, false, 0},
        {131, "其它收入单", "OtherIncome", atFinanceBill, false, 0},
        {1605, "内部转款单", "ShiftMoney", atFinanceBill, false, 0},
        {1620, "成本调整单", "CostChange", atStockBill, true, 0},
        {1622, "报损单", "Loss", atStockBill, true, -1},
        {1621, "报溢单", "OverFlow", atStockBill, true, 1},
        {1625, "拆装单", "Split", atStockBill, true, -1},
        {1623, "盘点单", "StockCheck", atStockBill, true, 0},
        {1624, "调拨单", "MoveGoods", atStockBill, true, -1},
    };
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

const TqxBillFunction* TqxBillModuleAction::Function() {
    return BillFunctionOf(GetProperties() ? GetProperties()->BillTypeCode : std::string());
}

void TqxBillModuleAction::InitClasses() {
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) {
        const TqxBillFunction* f = static_cast<TqxBillModuleAction*>(h)->Function();
        return std::make_unique<TqxBillModuleDataObject>(h, f ? f->InOut : 0);
    };
}

void TqxBillModuleAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    const TqxBillFunction* f = Function();
    if (!f) return;
    const std::string code = f->Code;
    const bool trade = f->Type == atPurchaseBill || f->Type == atSaleBill;
    const bool order = code == "PurchaseOrder" || code == "SaleOrder";
    c->AutoRecalc = true;
    c->KeepLineTotals = true;
    // Lines keep their figures to 1/10000; the formats only show them.
    c->RoundLineFigures = false;
    c->HasPayment = trade && !order;
    c->CheckHopeDate = trade;
    c->WithPartnerInfo = trade;
    c->ShowFreight = trade;
    c->ShowBillDiscount = trade;
    // Goods going out show the stock they leave.
    c->ShowStock = f->Goods && f->InOut == -1 && !order;
    c->SequenceSupportType = f->Goods && !order ? stDynamic : stNone;
    c->ShowSourceStorehouse = code == "MoveGoods";
    c->AllowEmptyDetail = !f->Goods;
    // The bill each type is filled from.
    if (code == "Purchase") c->RefBillTypeCode = "PurchaseOrder";
    if (code == "PurchaseReturn") c->RefBillTypeCode = "Purchase";
    if (code == "Sale") c->RefBillTypeCode = "SaleOrder";
    if (code == "SaleReturn") c->RefBillTypeCode = "Sale";
}

void TqxBillModuleAction::InitControlsEditingStyle() {
    TqxBillActionHandler::InitControlsEditingStyle();
    if (auto* f = dynamic_cast<TqxBillActionForm*>(GetFormIntf())) f->ApplyDetailStyles();
}

void TqxBillModuleAction::BeforeSave() {
    // The header's total is the lines' sum.
    data::DataTable* bill = GetBillDataSet();
    data::DataTable* detail = GetDetailDataSet();
    if (bill && bill->Active() && !bill->IsEmpty() && !bill->ReadOnly() && bill->FindField("TOTALMONEY") >= 0 &&
        detail && detail->Active() && detail->FindField("TOTALMONEY") >= 0) {
        if (detail->InEdit()) detail->Post();
        Currency total;
        const int f = detail->FindField("TOTALMONEY");
        for (int i = 0; i < detail->RecordCount(); ++i)
            if (const Variant& v = detail->RowValues(i).at(static_cast<size_t>(f)); !v.IsEmptyOrNull())
                total = Currency::FromRaw(total.raw + v.AsCurrency().raw);
        if (!(bill->Value("TOTALMONEY") == Variant(total))) {
            if (!bill->InEdit()) bill->Edit();
            bill->SetValue("TOTALMONEY", Variant(total));
            bill->Post();
        }
    }
    TqxBillActionHandler::BeforeSave();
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

constexpr size_t kFunctionCount = 17;

}  // namespace

std::vector<const TqxActionClass*> BillFunctionActionClasses() {
    return ClassesOf(std::make_index_sequence<kFunctionCount>());
}

}  // namespace qx
