/*
 * Recalculates the dependent money fields of a bill line after one of them changes. ReCalc looks
 * the changed field up in a table, runs the matching rule on the row being edited, then checks the
 * minimum price and posts the row. The rules read their inputs through Stored, calculate in Exact
 * and write through Store, so rounding happens only when a value enters its field. A result that
 * cannot be kept cancels the edit and ends in a silent abort. Two flags steer this: suspended_
 * stops ReCalc and TotalMoneyChanged, pricesLocked_ skips the rules marked as price rules and the
 * minimum price check.
 */
#include "qxBillRecalc.h"

#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillConfig.h"
#include "qxBillGoodsList.h"
#include "qxBillRules.h"
#include "qxClientUtils.h"
#include "qxFinally.h"
#include "qxFormat.h"
#include "qxText.h"

namespace qx {

namespace {

Exact Arg(double v) { return Exact::FromDouble(v); }

const Exact k100 = Exact(100);

}  // namespace

TqxBillRecalc::TqxBillRecalc(TqxBillActionHandler* AHandler) : TqxBillHelperObject(AHandler) {}
TqxBillRecalc::~TqxBillRecalc() = default;

// Picks the conversion by the type the variant holds, so that currency and integer values reach
// Exact without passing through a double. The caller's default decides what null means: most rules
// pass 100 for DiscRate, so a null rate is no discount, and 0 for quantities and prices.
Exact TqxBillRecalc::Stored(data::DataTable* t, const std::string& field, int def) {
    const Variant& v = t->Value(field);
    if (v.IsEmptyOrNull()) return Exact(def);
    if (auto* c = v.Get<Currency>()) return Exact::FromCurrency(*c);
    if (auto* d = v.Get<double>()) return Exact::FromDouble(*d);
    if (auto* i = v.Get<int64_t>()) return Exact::FromInt(*i);
    if (auto* i = v.Get<int32_t>()) return Exact::FromInt(*i);
    return Exact::FromDouble(v.AsDouble());
}

void TqxBillRecalc::Store(data::DataTable* t, const std::string& field, const Exact& v) {
    const int f = t->FieldIndex(field);
    if (t->Fields().at(static_cast<size_t>(f)).type == data::DataType::Currency)
        t->SetValue(f, Variant(v.ToCurrency()));
    else
        t->SetValue(f, Variant(v.ToDouble()));
}

Exact TqxBillRecalc::ShownTaxRate(data::DataTable* t) const {
    return IsFieldVisible("TaxRate") ? Stored(t, "TaxRate", 0) : Exact();
}

// Cancels before aborting, so the values a rule has already stored in the row do not stay behind
// half changed.
void TqxBillRecalc::Overflow(data::DataTable* t) {
    TqxClientUtils::ShowTip("小计金额超出系统允许范围!");
    if (t->InEdit()) t->Cancel();
    Abort();
}

void TqxBillRecalc::CheckTotal(data::DataTable* t, const Exact& total) {
    if (billrules::LineTotalBeyond(total)) Overflow(t);
}

// Covers the whole body, reads and stores included. A tax rate of -100, for example, makes the
// divisor in TaxPriceChanged zero and ends here as the overflow tip.
template <class Body>
void TqxBillRecalc::Guarded(data::DataTable* t, Body body) {
    try {
        body();
    } catch (const EExactZeroDivide&) {
        Overflow(t);
    } catch (const EConvertError&) {
        Overflow(t);
    }
}

// An unknown field name is ignored without posting. For a known field the order matters: the rule
// first, so the minimum price check sees the new discounted and tax-inclusive prices, then the
// post, so a refused price is never posted. The row is left in edit mode for further typing.
void TqxBillRecalc::ReCalc(const std::string& AField, data::DataTable* ATable) {
    if (!ATable || Handler()->GetIsDestroying() || suspended_) return;
    using Rule = void (TqxBillRecalc::*)(double, data::DataTable*);
    struct Entry {
        const char* field;
        Rule rule;
        bool price;
    };
    // The last column marks the rules that pricesLocked_ switches off. The total rules stay active
    // under the lock, so a total written then can still set the prices.
    static const Entry rules[] = {
        {"Price", &TqxBillRecalc::PriceChanged, true},
        {"Qty", &TqxBillRecalc::QtyChanged, true},
        {"DiscRate", &TqxBillRecalc::DiscRateChanged, true},
        {"TaxRate", &TqxBillRecalc::TaxRateChanged, true},
        {"TaxPrice", &TqxBillRecalc::TaxPriceChanged, true},
        {"DiscPrice", &TqxBillRecalc::DiscPriceChanged, true},
        {"TotalMoney", &TqxBillRecalc::TotalMoneyChanged, false},
        {"TotalMoney3", &TqxBillRecalc::TotalMoney3Changed, false},
        {"Price2", &TqxBillRecalc::Price2Changed, false},
    };
    const Entry* hit = nullptr;
    for (const auto& e : rules)
        if (text::SameText(AField, e.field)) {
            hit = &e;
            break;
        }
    if (!hit) return;
    if (!hit->price || !pricesLocked_) {
        // The value as currency: rounded to 1/10000.
        double value = 0;
        Guarded(ATable, [&] {
            // A value of 1.23456 reaches the rule as 1.2346, and null reaches it as 0.
            value = ATable->IsNull(AField) ? 0.0 : Stored(ATable, AField, 0).ToCurrency().ToDouble();
        });
        (this->*(hit->rule))(value, ATable);
    }
    CheckMinPrice(ATable);
    if (ATable->InEdit()) ATable->Post();
    ATable->Edit();
}

// Compares the price, then the discounted price, then the tax-inclusive price, and names the first
// one found too low. With a minimum of 8, a price of 10 passes, but at a discount rate of 70 the
// discounted price of 7 is refused. A price of 0, a user with the permission and goods not in the
// bill's list are exempt.
void TqxBillRecalc::CheckMinPrice(data::DataTable* t) {
    TqxBillConfiguration* c = GetBillConfig();
    if (!c || !c->CheckMinPrice || t->IsNull("Goods_Id") || pricesLocked_) return;
    const Exact price = Stored(t, "Price", 0);
    if (price.IsZero() || UserPermit().GetCanBelowMinSalePrice()) return;
    auto* goods = Handler()->QueryInterface<IqxBillGoods>();
    TqxGoodsBaseInfo* g = goods ? goods->FindGoods(t->Value("Goods_Id").AsInt64Def(0)) : nullptr;
    if (!g) return;
    const Exact min = Exact::FromDouble(g->MinPrice);
    const char* tip = nullptr;
    if (min > price)
        tip = "销售单价不能低于此商品的最低售价";
    else if (min > Stored(t, "DiscPrice", 0))
        tip = "折后单价不能低于此商品的最低售价";
    else if (!t->IsNull("TaxPrice") && Stored(t, "TaxPrice", 0) < min)
        tip = "含税单价不能低于此商品的最低售价";
    if (!tip) return;
    TqxClientUtils::ShowTip(std::string(tip) + "\"" + FormatFloat("0.00", g->MinPrice) + "\"");
    FocusGrid();
    FocusField("Price");
    // Drops the refused values and reopens the row before aborting, so the user can type again at
    // once. The abort also keeps ReCalc from reaching its post.
    t->Cancel();
    t->Edit();
    Abort();
}

// Stores only tax and total, because the unit prices do not depend on the quantity. The limit is
// checked before anything is written.
void TqxBillRecalc::QtyChanged(double AValue, data::DataTable* t) {
    Guarded(t, [&] {
        const billrules::LineFigures f =
            billrules::FiguresOfLine(Arg(AValue), Stored(t, "Price", 0), Stored(t, "DiscRate", 100), ShownTaxRate(t));
        CheckTotal(t, f.money);
        Store(t, "Tax", f.tax);
        Store(t, "TotalMoney", f.money);
    });
}

void TqxBillRecalc::PriceChanged(double AValue, data::DataTable* t) {
    Guarded(t, [&] {
        const billrules::LineFigures f =
            billrules::FiguresOfLine(Stored(t, "Qty", 0), Arg(AValue), Stored(t, "DiscRate", 100), ShownTaxRate(t));
        CheckTotal(t, f.money);
        Store(t, "Tax", f.tax);
        Store(t, "TotalMoney", f.money);
        Store(t, "TaxPrice", f.taxPrice);
        Store(t, "DiscPrice", f.discPrice);
    });
}

void TqxBillRecalc::DiscRateChanged(double AValue, data::DataTable* t) {
    // With the column hidden the rate is forced back to 100 and the other fields stay as they are.
    if (!IsFieldVisible("DiscRate")) {
        Store(t, "DiscRate", k100);
        return;
    }
    Guarded(t, [&] {
        const billrules::LineFigures f =
            billrules::FiguresOfLine(Stored(t, "Qty", 0), Stored(t, "Price", 0), Arg(AValue), ShownTaxRate(t));
        CheckTotal(t, f.money);
        Store(t, "Tax", f.tax);
        Store(t, "TotalMoney", f.money);
        Store(t, "TaxPrice", f.taxPrice);
        Store(t, "DiscPrice", f.discPrice);
    });
}

// Works from the discounted price outwards. With 9 typed, quantity 3, tax rate 13 and price 10,
// the tax is 3.51, the total 30.51, the tax-inclusive price 10.17 and the discount rate 90. A
// price of 0 takes over the discounted price, which gives a rate of 100.
void TqxBillRecalc::DiscPriceChanged(double AValue, data::DataTable* t) {
    Guarded(t, [&] {
        const Exact d = Arg(AValue), q = Stored(t, "Qty", 0), tr = ShownTaxRate(t);
        Exact p = Stored(t, "Price", 0);
        Store(t, "Tax", d * q * tr / k100);
        const Exact total = d * q * (k100 + tr) / k100;
        CheckTotal(t, total);
        Store(t, "TotalMoney", total);
        Store(t, "TaxPrice", d * (k100 + tr) / k100);
        if (p.IsZero()) {
            Store(t, "Price", d);
            p = d;
        }
        // A price still 0 gives no rate: no discount.
        Store(t, "DiscRate", IsFieldVisible("DiscRate") && !p.IsZero() ? d / p * k100 : k100);
    });
}

// DiscPrice is not rewritten, since it is the price before tax. A hidden column forces the rate to
// 0 and recalculates nothing.
void TqxBillRecalc::TaxRateChanged(double AValue, data::DataTable* t) {
    if (!IsFieldVisible("TaxRate")) {
        Store(t, "TaxRate", Exact());
        return;
    }
    Guarded(t, [&] {
        // A null discount rate is no discount, as in the other rules.
        const billrules::LineFigures f =
            billrules::FiguresOfLine(Stored(t, "Qty", 0), Stored(t, "Price", 0), Stored(t, "DiscRate", 100), Arg(AValue));
        CheckTotal(t, f.money);
        Store(t, "Tax", f.tax);
        Store(t, "TotalMoney", f.money);
        Store(t, "TaxPrice", f.taxPrice);
    });
}

void TqxBillRecalc::TaxPriceChanged(double AValue, data::DataTable* t) {
    Guarded(t, [&] {
        const Exact x = Arg(AValue), q = Stored(t, "Qty", 0), tr = Stored(t, "TaxRate", 0);
        Exact p = Stored(t, "Price", 0);
        Store(t, "DiscPrice", x * k100 / (tr + k100));
        // Read back after storing, so the rate and the tax below agree with the price the row
        // really holds. In a currency field, 10 at a tax rate of 13 becomes 8.8496, and the tax on
        // 3 pieces is 3 * (10 - 8.8496) = 3.4512.
        const Exact dp = Stored(t, "DiscPrice", 0);
        if (p.IsZero()) {
            Store(t, "Price", dp);
            p = dp;
        }
        Store(t, "DiscRate", p.Sign() > 0 && !dp.IsZero() ? k100 * dp / p : k100);
        Store(t, "Tax", q * (x - dp));
        CheckTotal(t, x * q);
        Store(t, "TotalMoney", x * q);
    });
}

void TqxBillRecalc::TotalMoneyChanged(double AValue, data::DataTable* t) {
    if (suspended_ || t->Value("Goods_Id").AsInt64Def(0) == 0) return;
    const Exact q = Stored(t, "Qty", 0);
    // The total is divided by the quantity, so a line without one gets its old total back and the
    // cursor moves to Qty.
    if (q.IsZero()) {
        TqxClientUtils::ShowTip("请先录入数量！");
        FocusGrid();
        FocusField("Qty");
        RestoreFieldValue("TotalMoney");
        Abort();
    }
    Guarded(t, [&] {
        const Exact m = Arg(AValue), p = Stored(t, "Price", 0);
        const Exact tr = ShownTaxRate(t);
        const Exact d = m * k100 / ((k100 + tr) * q);
        Store(t, "DiscPrice", d);
        if (p.Sign() > 0) {
            Store(t, "DiscRate", d * k100 / p);
        } else {
            Store(t, "DiscRate", k100);
            Store(t, "Price", d);
        }
        Store(t, "TaxPrice", (k100 + tr) * d / k100);
        Store(t, "Tax", m - d * q);
    });
}

void TqxBillRecalc::CalcTotalMoney(data::DataTable* t) {
    if (!t->InEdit()) t->Edit();
    Exact m;
    Guarded(t, [&] {
        m = billrules::FiguresOfLine(Stored(t, "Qty", 0), Stored(t, "Price", 0), Stored(t, "DiscRate", 0),
                                     Stored(t, "TaxRate", 0))
                .money;
        CheckTotal(t, m);
        Store(t, "TotalMoney", m);
    });
    // Working back from a total of 0 would set the discounted price to 0, and the discount rate
    // too where the line has a price.
    if (m.IsZero()) return;
    // The total as computed, not as stored: the rates it gives back are the line's own.
    ApplyTotalMoney(m.ToDouble(), t);
}

void TqxBillRecalc::ApplyTotalMoney(double AValue, data::DataTable* t) {
    const bool was = suspended_;
    // TotalMoneyChanged returns at once while suspended, so the flag is lifted for this one call
    // and put back afterwards, also when the call aborts.
    suspended_ = false;
    auto change = std::move(t->OnFieldChange);
    // Cleared explicitly, because a moved-from handler need not be empty. With it gone, the fields
    // stored by the rule cannot start further rules halfway through.
    t->OnFieldChange = nullptr;
    Finally([&] { TotalMoneyChanged(AValue, t); },
            [&] {
                suspended_ = was;
                t->OnFieldChange = std::move(change);
            });
}

}  // namespace qx
