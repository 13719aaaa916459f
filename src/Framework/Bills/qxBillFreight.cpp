#include "qxBillFreight.h"

#include "qxBillRules.h"

namespace qx {

std::vector<Currency> AllocateFreight(const std::vector<std::pair<Exact, Exact>>& rows, Currency fee) {
    Exact weight;
    for (auto& [qty, rate] : rows) weight = weight + qty * rate;
    if (rows.empty() || weight.IsZero()) return {};
    const Exact f = Exact::FromCurrency(fee);
    Exact sum;
    std::vector<Currency> shares;
    for (auto& [qty, rate] : rows) {
        shares.push_back((rate * (qty * f) / weight).ToCurrency());
        sum = sum + Exact::FromCurrency(shares.back());
    }
    shares.back() = (Exact::FromCurrency(shares.back()) + f - sum).ToCurrency();
    return shares;
}

bool AssignFreight(data::DataTable& detail, Currency fee) {
    if (!detail.Active() || detail.IsEmpty()) return false;
    if (detail.InEdit()) detail.Post();
    const int q = detail.FieldIndex("QTY"), r = detail.FieldIndex("GOODSRATE");
    std::vector<std::pair<Exact, Exact>> rows;
    for (int i = 0; i < detail.RecordCount(); ++i) {
        const auto& v = detail.RowValues(i);
        const Variant& rate = v.at(static_cast<size_t>(r));
        rows.emplace_back(ExactOf(v.at(static_cast<size_t>(q))), rate.IsEmptyOrNull() ? Exact(1) : ExactOf(rate));
    }
    const std::vector<Currency> shares = AllocateFreight(rows, fee);
    if (shares.empty()) return false;
    const int keep = detail.RecNo();
    for (int i = 0; i < detail.RecordCount(); ++i) {
        detail.MoveTo(i);
        detail.Edit();
        detail.SetValue("TOTALMONEY3", Variant(shares[static_cast<size_t>(i)]));
        detail.Post();
    }
    detail.MoveTo(keep);
    return true;
}

}  // namespace qx
