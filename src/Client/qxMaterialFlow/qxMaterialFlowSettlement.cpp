/*
 * Turns the partner's open bills into settlement rows and works out the amounts on them. Rows come
 * in through AppendOpenBills, or through MarkRefreshing and MergeOpenBills around a round trip to
 * the server; AutoAssign then fills MONEY, CheckAmount limits a typed amount and PrepareSave
 * checks the total and writes the remaining figures. All of them work on the caller's table, held
 * by reference, and the private helpers read its current row, so the cursor must stand on the
 * right row first. KeepPlace puts the cursor back after the walks.
 */
#include "qxMaterialFlowSettlement.h"

#include <cmath>
#include <cstdio>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxMoneyFormat.h"

namespace qx {

namespace {

std::string F(Currency c) { return FormatCurr("0.000000", c); }

// A table without the ISREDWORD column has no red-word rows.
bool RedWord(const data::DataTable& t) {
    const int f = t.FindField("ISREDWORD");
    return f >= 0 && t.Value(f).AsInt64Def(0) == 1;
}

// Positions the table and restores it (and its controls) on every way out.
struct KeepPlace {
    data::DataTable& t;
    int64_t mark;
    explicit KeepPlace(data::DataTable& table) : t(table), mark(table.Bookmark()) { t.DisableControls(); }
    ~KeepPlace() {
        // An exception between Edit and Post leaves the row in edit; it is cancelled before the
        // cursor moves, so no half-written row is kept.
        if (t.InEdit()) t.Cancel();
        if (mark) t.GotoBookmark(mark);
        t.EnableControls();
    }
};

}  // namespace

TqxMaterialFlowSettlement::TqxMaterialFlowSettlement(data::DataTable& settlement, OtherPaid otherPaid)
    : t_(settlement), otherPaid_(std::move(otherPaid)) {}

Currency TqxMaterialFlowSettlement::AvailableAmount(Currency detailTotal, Currency handleFee, bool collection) {
    // A detail total of 500 with a fee of 10 gives 510 for a collection and 490 for a payment.
    return collection ? detailTotal + handleFee : detailTotal - handleFee;
}

Currency TqxMaterialFlowSettlement::Money(const char* field) const {
    const Variant& v = t_.Value(field);
    return v.IsEmptyOrNull() ? Currency() : v.AsCurrency();
}

Currency TqxMaterialFlowSettlement::AssignedTotal(const data::DataTable& t) {
    return TqxClientDBUtils::SumMoney(t, "MONEY");
}

// Works on the current row. The double from the server is rounded to 4 decimals before it becomes
// a Currency: for a bill of 100 with 30.00004 paid elsewhere, 30 is taken off and 70 stays open.
// Without a callback nothing counts as paid elsewhere.
Currency TqxMaterialFlowSettlement::OpenOf(int64_t billId) const {
    const double other = otherPaid_ ? otherPaid_(t_.Value("REFBILLID").AsInt64Def(0), billId) : 0.0;
    return Money("REFBILLMONEY") - Currency::FromDouble(std::round(other * 10000.0) / 10000.0);
}

void TqxMaterialFlowSettlement::LoadOpenBills(data::RemoteDataAdapter& finance, data::DataTable& openBills,
                                              int64_t partnerId, int64_t companyId, bool collection, int64_t billId) {
    openBills.SetName("MaterialFlowBillForAssign");
    if (openBills.Active()) openBills.Close();
    finance.SetGetDataCall("GetMaterialFlowBillForAssign");
    auto& call = finance.GetDataCall();
    call.SetParam("APartnerId", Variant(partnerId));
    call.SetParam("AMaterialFlowCompanyId", Variant(companyId));
    call.SetParam("AShopId", Variant(ClientConfig().ShopId));
    call.SetParam("AAccountCode", Variant(AccountCode(collection)));
    call.SetParam("ACurBillId", Variant(billId));
    finance.Fill(openBills);
}

void TqxMaterialFlowSettlement::AppendOpenBills(const data::DataTable& openBills, int64_t billId, int64_t userId,
                                                const std::function<int64_t()>& newId) {
    if (openBills.IsEmpty()) return;
    KeepPlace keep(t_);
    if (!t_.Active()) t_.Open();
    for (int i = 0; i < openBills.RecordCount(); ++i) {
        const auto& row = openBills.RowValues(i);
        t_.Append();
        for (int f = 0; f < openBills.FieldCount(); ++f) {
            // Columns the settlement table does not have are dropped.
            const int to = t_.FindField(openBills.Fields()[static_cast<size_t>(f)].name);
            if (to >= 0) t_.SetValue(to, row[static_cast<size_t>(f)]);
        }
        // Set after the copy, so these values win over columns of the same name in the open bill.
        t_.SetValue("ID_", Variant(newId()));
        t_.SetValue("BILLID", Variant(billId));
        t_.SetValue("OPERATOR", Variant(userId));
        t_.Post();
    }
    // A mark of 0 keeps KeepPlace from going back, so the cursor stays on the last row appended.
    keep.mark = 0;
}

int TqxMaterialFlowSettlement::MarkRefreshing(const data::DataTable& openBills) {
    // The marks need REFBILLID in both tables; without it nothing is changed and 0 is returned.
    if (!t_.Active() || t_.FindField("REFBILLID") < 0) return 0;
    const int ref = openBills.FindField("REFBILLID"), red = openBills.FindField("ISREDWORD");
    if (ref < 0) return 0;
    KeepPlace keep(t_);
    int marked = 0;
    for (int i = 0; i < openBills.RecordCount(); ++i) {
        const auto& row = openBills.RowValues(i);
        if (!t_.Locate("REFBILLID", row[static_cast<size_t>(ref)])) continue;
        t_.Edit();
        t_.SetValue("REFRESHING", Variant(1));
        if (red >= 0 && t_.FindField("ISREDWORD") >= 0) t_.SetValue("ISREDWORD", row[static_cast<size_t>(red)]);
        t_.Post();
        ++marked;
    }
    return marked;
}

void TqxMaterialFlowSettlement::MergeOpenBills(const data::DataTable& openBills, int64_t billId, int64_t userId,
                                               const std::function<int64_t()>& newId) {
    const int ref = openBills.FindField("REFBILLID"), money = openBills.FindField("REFBILLMONEY");
    if (ref < 0 || money < 0) return;
    if (!t_.Active()) t_.Open();
    // Collects the open bills that have no settlement row, with the same columns, so that
    // AppendOpenBills can take them all in one go.
    data::DataTable missing(openBills.Name());
    missing.SetFields(openBills.Fields());
    missing.Open();
    {
        KeepPlace keep(t_);
        for (int i = 0; i < openBills.RecordCount(); ++i) {
            const auto& row = openBills.RowValues(i);
            if (!t_.Locate("REFBILLID", row[static_cast<size_t>(ref)])) {
                missing.AppendRecord(row);
                continue;
            }
            const double other = otherPaid_ ? otherPaid_(row[static_cast<size_t>(ref)].AsInt64Def(0), billId) : 0.0;
            const Currency old = Currency::FromDouble(std::round(other * 10000.0) / 10000.0);
            const Variant& bill = row[static_cast<size_t>(money)];
            t_.Edit();
            t_.SetValue("OLDMONEY", Variant(old));
            // A bill of 100 with 30 paid elsewhere gets 70 here. MONEY is neither changed nor
            // taken off.
            t_.SetValue("CURLEFTMONEY", Variant((bill.IsEmptyOrNull() ? Currency() : bill.AsCurrency()) - old));
            t_.Post();
        }
    }
    AppendOpenBills(missing, billId, userId, newId);
}

// Two passes: the first settles the negative bills and clears the others, the second spreads the
// sum. With 100 available and open amounts of -20, 50 and 90, the first row takes -20, which
// raises the sum to 120; the second takes 50 and the third the remaining 70.
std::string TqxMaterialFlowSettlement::AutoAssign(int64_t billId, Currency available, bool showRedWord) {
    KeepPlace keep(t_);
    Currency negative;
    for (t_.First(); !t_.Eof(); t_.Next()) {
        if (RedWord(t_)) {
            if (showRedWord) return "系统不允许对红冲单据自动结算，请反选“显示红冲单据”再自动结算";
            continue;
        }
        const Currency open = OpenOf(billId);
        t_.Edit();
        if (open.raw >= 0) {
            // Clears earlier amounts, because the second pass stops once the sum is used up and
            // does not reach the rows after that.
            t_.SetValue("MONEY", Variant(Currency()));
        } else {
            t_.SetValue("MONEY", Variant(open));
            negative = negative + open;
        }
        t_.Post();
    }
    // The negative bills add to what is spread, also where the bill itself carries
    // 0 or less. Only a positive rest goes on the positive bills: a negative one
    // would put an amount below zero on a bill whose amount lies between 0 and its money.
    Currency remaining = available - negative;
    for (t_.First(); !t_.Eof() && remaining.raw > 0; t_.Next()) {
        if (RedWord(t_)) continue;
        const Currency open = OpenOf(billId);
        if (open.raw <= 0) continue;
        const Currency take = remaining.raw <= open.raw ? remaining : open;
        t_.Edit();
        t_.SetValue("MONEY", Variant(take));
        t_.Post();
        remaining = remaining - take;
    }
    return {};
}

std::string TqxMaterialFlowSettlement::CheckAmount(Currency value) const {
    const Currency bill = Money("REFBILLMONEY");
    // A bill of 100 allows 0 to 100, a bill of -20 allows -20 to 0.
    const Currency low = bill.raw > 0 ? Currency() : bill, high = bill.raw > 0 ? bill : Currency();
    if (value.raw >= low.raw && value.raw <= high.raw) return {};
    return "输入错误，录入金额必须在“" + F(low) + "”与 “" + F(high) + "”之间";
}

std::string TqxMaterialFlowSettlement::PrepareSave(Currency available, bool quiet) {
    const Currency assigned = AssignedTotal();
    // Checked before any row is edited, so a refusal leaves the table as it was.
    if ((available - assigned).raw < 0)
        return "本次结算金额合计“" + F(assigned) + "”超出可结算金额“" + F(available) +
               (quiet ? "”，请稍候重新结算！" : "”，请检查！");
    KeepPlace keep(t_);
    for (t_.First(); !t_.Eof(); t_.Next()) {
        const Currency bill = Money("REFBILLMONEY");
        Currency left = bill - Money("OLDMONEY") - Money("MONEY");
        // A bill of 100 with 60 paid elsewhere and 50 assigned here would leave -10, which is
        // stored as 0.
        if ((bill.raw > 0 && left.raw < 0) || (bill.raw < 0 && left.raw > 0)) left = Currency();
        t_.Edit();
        t_.SetValue("REFRESHING", Variant(0));
        t_.SetValue("CURLEFTMONEY", Variant(left));
        t_.Post();
    }
    return {};
}

}  // namespace qx
