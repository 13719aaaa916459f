/*
 * Computes the running balances of the statement and of a settlement history, builds the local
 * filter texts and sends the reconciliation mark. The two server calls are handed out as
 * callbacks: the balances from RemotePremain are the starting point WalkStatement needs, and
 * SendCheckedFlag calls whatever CheckedCall it is given. The functions keep no state between
 * calls; the results are written into the caller's table, whose change log is then cleared so that
 * computed columns do not count as edits.
 */
#include "qxMaterialFlowQueryRules.h"

#include "qxClientClasses.h"
#include "qxDynamicRequest.h"
#include "qxFormat.h"
#include "qxText.h"

namespace qx::materialflowquery {

namespace {

Currency Money(const Variant& v) { return v.IsEmptyOrNull() ? Currency() : v.AsCurrency(); }

// A field of a structure answered by an operation.
Variant StructValue(const remoting::Value& v, const char* name) {
    // The first item with this name and a value is the answer. Without one the result is Null,
    // which Money turns into 0.
    for (const auto& item : v.items)
        if (!item.classSwitch && text::SameText(item.name, name) && !item.value.empty())
            return item.value.front().ToVariant();
    return Variant::Null();
}

}  // namespace

PremainCall RemotePremain() {
    return [](TDateTime day, int64_t companyId, int64_t shopId) {
        const remoting::Value pre =
            TqxDynamicRequest()
                .CallFunc("qxFinanceService", "GetMaterialFlowAccountPremain",
                          {Variant(day), Variant(companyId), Variant(shopId)})
                .Raw;
        return TqxPremain{Money(StructValue(pre, "Recieve")), Money(StructValue(pre, "Pay"))};
    };
}

CheckedCall RemoteChecked() {
    return [](int32_t flag, int64_t objectId) {
        TqxDynamicRequest().CallProc("qxQueryService", "SetCheckedFlag",
                                     {Variant(flag), Variant(objectId), Variant(int32_t(0))});
    };
}

std::string MoneyText(Currency c) { return FormatFloat("0.00", c.ToDouble()); }

void WalkStatement(data::DataTable& rows, const TqxPremain& before) {
    // A row hidden by the filter would be left out of the running balances, and every later row
    // would be wrong.
    rows.SetFiltered(false);
    Currency recieve = before.Recieve, pay = before.Pay;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // With 100 receivable and 40 payable before the period, a row of 50 received and 20 paid
        // shows 150, 60 and a difference of 90.
        recieve = recieve + Money(rows.Value("RECIEVESUM"));
        pay = pay + Money(rows.Value("PAYSUM"));
        rows.Edit();
        rows.SetValue("RECIEVEREMAIN", Variant(recieve));
        rows.SetValue("PAYREMAIN", Variant(pay));
        rows.SetValue("REMAIN", Variant(recieve - pay));
        rows.Post();
    }
    rows.ClearDelta();
    rows.First();
}

std::string StatementFilter(bool hideRedWord, int mode) {
    std::string filter;
    if (hideRedWord) {
        // The display mode is added to this condition: mode 1 gives "BILLSTATUS = 1 and IsChecked
        // = 1".
        filter = "BILLSTATUS = 1";
        if (mode == 1) filter += " and IsChecked = 1";
        if (mode == 2) filter += " and IsChecked = 0";
    } else if (mode == 1) {
        filter = "IsChecked = 1";
    } else if (mode == 2) {
        filter = "IsChecked = 0";
    }
    return filter;
}

void SendCheckedFlag(data::DataTable& rows, int recNo, const CheckedCall& send) {
    if (recNo < 0 || recNo >= rows.RecordCount()) return;
    const auto& row = rows.RowValues(recNo);
    // The row already carries the new mark here, which is why the failure branch writes the
    // opposite one.
    const int32_t flag = static_cast<int32_t>(row[static_cast<size_t>(rows.FieldIndex("ISCHECKED"))].AsInt64Def(0));
    const int64_t id = row[static_cast<size_t>(rows.FieldIndex("ID_"))].AsInt64();
    try {
        send(flag, id);
        rows.ClearDelta();
    } catch (...) {
        // The mark stays as the server has it.
        rows.MoveTo(recNo);
        rows.Edit();
        rows.SetValue("ISCHECKED", Variant(int32_t(flag ? 0 : 1)));
        rows.Post();
        rows.ClearDelta();
        throw;
    }
}

const std::vector<TqxBillTypeChoice>& PaymentBillTypes() {
    static const std::vector<TqxBillTypeChoice> types = {{"全部", 0},        {"采购入库单", 41},  {"采购退货单", 107},
                                                         {"销售出库单", 109}, {"销售退货单", 110}, {"销售退换货单", 1672}};
    return types;
}

std::string SettledFilter(int mode) {
    switch (mode) {
        case 1:
            return "LeftMoney = 0";
        case 2:
            return "LeftMoney <> 0";
        default:
            return {};
    }
}

void WalkHistory(data::DataTable& rows, Currency money) {
    Currency left = money;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        // For 100 of logistics money, payments of 30 and 50 leave 70 and then 20.
        left = left - Money(rows.Value("MONEY"));
        rows.Edit();
        rows.SetValue("LEFTMONEY", Variant(left));
        rows.Post();
    }
    rows.ClearDelta();
    rows.First();
}

}  // namespace qx::materialflowquery
