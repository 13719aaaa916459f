// Keeps the money fields of a bill line consistent when one of them changes:
// quantity, price, discount rate, discounted price, tax rate, tax-inclusive
// price or line total. Each formula is evaluated exactly from the stored values
// and rounded once: money and prices to 1/10000 (halves away from zero), the
// discount rate to the nearest double. Owned by its handler. UI thread only.
#pragma once
#include <string>

#include "qxBillClasses.h"
#include "qxBillRules.h"
#include "qxExact.h"

namespace qx {

class TqxBillRecalc : public TqxBillHelperObject, public IqxBillRecalc {
    Q_OBJECT
public:
    explicit TqxBillRecalc(TqxBillActionHandler* AHandler);
    ~TqxBillRecalc() override;

    // While set, ReCalc and TotalMoneyChanged do nothing.
    bool GetSuspended() override { return suspended_; }
    void SetSuspended(bool v) override { suspended_ = v; }
    // While set, price, quantity, rate and discount changes are not recalculated
    // and the minimum price is not enforced.
    bool GetPricesLocked() override { return pricesLocked_; }
    void SetPricesLocked(bool v) override { pricesLocked_ = v; }

    // The largest line total a bill accepts (the server holds every line to it too).
    static constexpr int64_t MaxLineTotal = billrules::kMaxLineTotal;

    // IqxBillRecalc; each rule takes the new value and the detail table.
    void ReCalc(const std::string& AField, data::DataTable* ATable) override;
    void QtyChanged(double AValue, data::DataTable* ATable) override;
    void PriceChanged(double AValue, data::DataTable* ATable) override;
    void DiscRateChanged(double AValue, data::DataTable* ATable) override;
    void DiscPriceChanged(double AValue, data::DataTable* ATable) override;
    void TaxRateChanged(double AValue, data::DataTable* ATable) override;
    void TaxPriceChanged(double AValue, data::DataTable* ATable) override;
    void TotalMoneyChanged(double AValue, data::DataTable* ATable) override;
    virtual void Price2Changed(double, data::DataTable*) {}
    virtual void TotalMoney3Changed(double, data::DataTable*) {}
    // The line total from price, quantity, tax rate and discount rate.
    virtual void CalcTotalMoney(data::DataTable* ATable);
    // The line's figures follow AValue as its total, as a typed total gives them
    // back, set at once: the table's change events, with the rules they run, wait
    // till then (also while the rules are suspended).
    void ApplyTotalMoney(double AValue, data::DataTable* ATable);
    // The value into the field: currency fields rounded to 1/10000, others the nearest double.
    static void Store(data::DataTable* t, const std::string& field, const Exact& v);

protected:
    // The stored value, exactly; the default when null.
    static Exact Stored(data::DataTable* t, const std::string& field, int def);
    // The tax rate when its column is shown, else 0.
    Exact ShownTaxRate(data::DataTable* t) const;
    // The tip, the line's edit cancelled, the silent abort.
    [[noreturn]] void Overflow(data::DataTable* t);
    void CheckTotal(data::DataTable* t, const Exact& total);
    // Runs a rule; a division by zero or a result beyond the currency range ends as an overflow.
    template <class Body>
    void Guarded(data::DataTable* t, Body body);
    void CheckMinPrice(data::DataTable* t);

private:
    bool suspended_ = false, pricesLocked_ = false;
};

}  // namespace qx
