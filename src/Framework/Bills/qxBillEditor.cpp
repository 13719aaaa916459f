/*
 * Applies the figure rules of a bill being edited: it maps field names to money, price or quantity
 * formats and rounds through exact decimals before values go back into the tables. A changed line
 * field enters at LineFieldChanged, which looks up what depends on the quantity, rounds,
 * recalculates and rounds again. Header values, discounts, the allowance and the freight share
 * come in through their own methods, with refusals shown as tips. The line rules share one flag,
 * raised while they write, so that their own writes do not start them again. Most steps need a
 * table that is open, has a row and, for rounding, is already in edit.
 */
#include "qxBillEditor.h"

#include <limits>
#include <vector>

#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxBillFreight.h"
#include "qxBillRules.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxEditStyles.h"
#include "qxFinally.h"
#include "qxFormat.h"
#include "qxROMapping.h"
#include "qxText.h"

namespace qx {

namespace {

struct FigureRow {
    bool Header;
    TqxFigure Kind;
    std::vector<std::string> Fields;
};

// First match wins: a line's price before its quantity before its money.
const std::vector<FigureRow>& FigureRows() {
    // A name may stand in a header row and a line row with different results: TotalMoney3 is money
    // on the header but no figure on a line. Qty is a figure on lines only.
    static const std::vector<FigureRow> rows = {
        {true, TqxFigure::Money,
         {"TotalMoney", "TotalMoney2", "TotalMoney3", "RetailSum", "GiveupMoney", "CurMoney", "MaterialFlowMoney", "Tax"}},
        {false, TqxFigure::Price,
         {"TaxPrice", "DiscPrice", "CostPrice", "CostPrice2", "CostPrice3", "Price", "Price2", "Price3", "RetailPrice"}},
        {false, TqxFigure::Qty, {"Qty", "Qty2", "Qty3", "HelpQty", "HelpQty2", "HelpQty3"}},
        // A line's freight share (TotalMoney3) keeps its 1/10000 so the shares add up to the fee.
        {false, TqxFigure::Money, {"TotalMoney", "TotalMoney2", "RetailSum", "Tax", "DetailSum"}},
    };
    return rows;
}

// An empty result means that RoundAt leaves the value alone. The result is a reference, so the
// empty string is static and outlives the call.
const std::string& FormatOf(TqxFigure kind) {
    static const std::string none;
    const TqxClientConfig& c = ClientConfig();
    switch (kind) {
        case TqxFigure::Money: return c.MoneyFormat;
        case TqxFigure::Price: return c.PriceFormat;
        case TqxFigure::Qty: return c.QtyFormat;
        case TqxFigure::None: break;
    }
    return none;
}

// The exact value in the type the field holds.
Variant FromExact(const Variant& like, const Exact& e) {
    // Money stays Currency; any other numeric value comes back as a double.
    if (like.Get<Currency>()) return Variant(e.ToCurrency());
    return Variant(e.ToDouble());
}

}  // namespace

bool ParseMoney(const std::string& AText, Currency& AOut) {
    const std::string t = text::Trim(AText);
    if (t.empty()) {
        AOut = Currency();
        return true;
    }
    try {
        // A text that cannot be parsed throws before the assignment, so AOut keeps its former
        // value.
        AOut = Currency::Parse(t);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

TqxFigure FigureOf(bool AHeader, const std::string& AField) {
    for (const FigureRow& r : FigureRows()) {
        if (r.Header != AHeader) continue;
        for (const std::string& f : r.Fields)
            if (text::SameText(f, AField)) return r.Kind;
    }
    return TqxFigure::None;
}

int FigureDecimals(const TqxBillConfiguration* AConfig, bool AHeader, const std::string& AField) {
    const TqxFigure kind = FigureOf(AHeader, AField);
    if (kind == TqxFigure::None) return -1;
    // Tested after the None case, so a field that is no figure still answers -1 on a bill that
    // does not round its lines. Without a configuration the format decides.
    if (!AHeader && AConfig && !AConfig->RoundLineFigures) return 4;
    const std::string& format = FormatOf(kind);
    return format.empty() ? 4 : FormatDecimals(format);
}

// Selecting goods holds back the multi-unit and retail lookups but not the cost price. With
// RefreshCostOnQty set, no filling and no bulk work, CostEcc 1 reads the cost again and CostEcc 2
// does not.
TqxQtyFollow QtyFollows(const TqxQtyFollowInput& c) {
    TqxQtyFollow r;
    const bool ownFigures = !c.GoodsSelecting && !c.FillingGoods;
    r.MultiInfo = ownFigures && c.MultiInfo && !c.Bulk;
    r.RetailInfo = ownFigures && c.RetailPrice;
    r.CostPrice = c.RefreshCostOnQty && !c.FillingGoods && !c.Bulk && c.CostEcc < 2;
    return r;
}

TqxBillEditor::TqxMoneyRange TqxBillEditor::RangeOf(const ui::SpinEditStyle& AStyle) {
    const Currency lowest = Currency::FromRaw(std::numeric_limits<int64_t>::min());
    const Currency highest = Currency::FromRaw(std::numeric_limits<int64_t>::max());
    // A bound that Currency cannot hold makes FromDouble throw; the widest Currency value on that
    // side then takes its place, so that side limits nothing.
    auto bound = [](auto value, Currency beyond) {
        try {
            return Currency::FromDouble(value);
        } catch (const EConvertError&) {
            return beyond;
        }
    };
    if (AStyle.MinValue == 0 && AStyle.MaxValue == 0) return {};
    return {bound(AStyle.MinValue, lowest), bound(AStyle.MaxValue, highest)};
}

TqxBillEditor::TqxBillEditor(data::DataTable& ABill, data::DataTable& ADetail, TqxBillActionHandler* AHandler)
    : bill_(ABill), detail_(ADetail), h_(AHandler) {}

// ---- rounding

void TqxBillEditor::FormatNumberField(data::DataTable& t, bool header, const std::string& field) {
    const int f = t.FindField(field);
    if (f < 0 || !t.InEdit()) return;
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    // Only lines are exempt; header figures are rounded whatever RoundLineFigures says.
    if (!header && c && !c->RoundLineFigures) return;
    RoundAt(t, header, f);
}

void TqxBillEditor::FormatLineNumbers(data::DataTable& t) {
    if (!t.InEdit()) return;
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    if (c && !c->RoundLineFigures) return;
    // Passes every field; RoundAt drops nulls, non-numbers and fields without a format.
    for (size_t i = 0; i < t.Fields().size(); ++i) RoundAt(t, false, static_cast<int>(i));
}

// The table must be in edit, which the callers see to. With a two-decimal format 12.346 is written
// back as 12.35, while a value that already fits is not written, so the table sees no needless
// change.
void TqxBillEditor::RoundAt(data::DataTable& t, bool header, int f) {
    const Variant v = t.Value(f);
    if (v.IsEmptyOrNull() || !v.IsNumeric()) return;
    const std::string& format = FormatOf(FigureOf(header, t.Fields()[static_cast<size_t>(f)].name));
    if (format.empty()) return;
    const Variant rounded = FromExact(v, RoundExact(ExactOf(v), FormatDecimals(format)));
    if (!(rounded == v)) t.SetValue(f, rounded);
}

void TqxBillEditor::SetHeaderValue(const std::string& AField, const Variant& AValue) {
    const int f = bill_.Active() ? bill_.FindField(AField) : -1;
    if (f < 0 || bill_.IsEmpty() || bill_.ReadOnly()) return;
    // The header is left in edit; posting it is up to the caller.
    if (!bill_.InEdit()) bill_.Edit();
    try {
        bill_.SetValue(AField, AValue);
    } catch (const data::EDataError&) {
        // A typed text that is no figure is refused in the system's words.
        const data::DataType type = bill_.Fields()[static_cast<size_t>(f)].type;
        // Only text put into a numeric field gets the friendly message; other data errors go on to
        // the caller unchanged.
        if (AValue.Type() != VarType::String || !data::IsNumericType(type)) throw;
        throw Exception("“" + AValue.AsString() + "”不是有效的" +
                        (type == data::DataType::Currency ? "金额" : "数字") + "！");
    }
    FormatNumberField(bill_, true, AField);
}

// ---- discounts

bool TqxBillEditor::DiscountAllowed(const Exact& ARate) {
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    if (!c || !c->CheckDiscountLimit) return true;
    // The limit is a floor and is itself allowed: with 80, the rates 80 and 85 pass and 79.99 is
    // refused.
    const Exact limit = DiscountLimit ? DiscountLimit() : Exact::FromDouble(UserPermit().MinSaleDiscRate());
    if (ARate >= limit) return true;
    TqxClientUtils::ShowTip(FormatF("已超出该操作员的最高打折权限 ％%f !", {Variant(limit.ToDouble())}));
    return false;
}

bool TqxBillEditor::HeaderDiscountAllowed(const std::string& AText) {
    const std::string t = text::Trim(AText);
    // Blank and unreadable text are both checked as 100, no discount.
    return DiscountAllowed(t.empty() ? Exact(100) : Exact::FromDouble(StrToFloatDef(t, 100)));
}

bool TqxBillEditor::SetLineDiscount(const Variant& AValue) {
    data::DataTable& d = detail_;
    if (!d.Active() || d.IsEmpty()) return false;
    Variant stored = AValue;
    if (!AValue.IsEmptyOrNull()) {
        // Rounded before the check, so the rate tested is the rate stored: with a limit of 80,
        // 79.996 becomes 80 and passes. A null skips both the rounding and the check.
        const Exact rate = RoundExact(ExactOf(AValue), 2);
        stored = Variant(rate.ToDouble());
        if (!Closing && !DiscountAllowed(rate)) {
            // Cancel drops all unposted changes of the line, not just the discount.
            if (d.InEdit()) d.Cancel();
            return false;
        }
    }
    if (!d.InEdit()) d.Edit();
    d.SetValue("DISCRATE", stored);
    d.Post();
    return true;
}

bool TqxBillEditor::ApplyHeaderDiscount() {
    data::DataTable& d = detail_;
    if (!d.Active() || d.IsEmpty() || d.ReadOnly()) return false;
    const bool header = bill_.Active() && !bill_.IsEmpty();
    const Variant rate =
        header && !bill_.IsNull("DISCRATE") ? Variant(bill_.Value("DISCRATE").AsDouble()) : Variant(100.0);
    // A line still in edit is posted before the loop moves off it.
    if (d.InEdit()) d.Post();
    const int keep = d.RecNo();
    d.DisableControls();
    Finally(
        [&] {
            for (int i = 0; i < d.RecordCount(); ++i) {
                d.MoveTo(i);
                d.Edit();
                d.SetValue("DISCRATE", rate);
                d.Post();
            }
        },
        [&] {
            // Runs even if a line fails to post. The position is restored before the controls are
            // enabled, so they come back on the line the user was on.
            d.MoveTo(keep);
            d.EnableControls();
        });
    return true;
}

// ---- allowance

bool TqxBillEditor::SetAllowance(const std::string& AText) {
    const std::string t = text::Trim(AText);
    Currency value;
    const TqxMoneyRange& r = AllowanceRange;
    // Both bounds at 0 mean no range, as RangeOf returns it. With 0 to 500, 500 is taken and
    // 500.01 refused, and unreadable text also gets the range message.
    const bool limited = r.Min != Currency() || r.Max != Currency();
    const bool ok = ParseMoney(t, value) && (!limited || (value >= r.Min && value <= r.Max));
    if (!ok) {
        if (!limited)
            TqxClientUtils::ShowTip("“" + t + "”不是有效的金额！");
        else
            TqxClientUtils::ShowTip(
                FormatF("输入金额错误，输入值应该在 %f 和 %f 之间!", {Variant(r.Min), Variant(r.Max)}));
        return false;
    }
    SetHeaderValue("GIVEUPMONEY", Variant(value));
    return true;
}

// ---- freight

bool TqxBillEditor::ShareFreight() {
    if (!detail_.Active() || detail_.IsEmpty() || !bill_.Active() || bill_.IsEmpty()) return false;
    const Variant fee = bill_.Value("TOTALMONEY1");
    bool shared = false;
    // Writing the shares would otherwise run the line rules for each line. A null fee is shared as
    // 0.
    WithoutRules([&] { shared = AssignFreight(detail_, fee.IsEmptyOrNull() ? Currency() : fee.AsCurrency()); });
    if (!shared) TqxClientUtils::ShowTip("明细数量合计为0，不能分摊运费！");
    return shared;
}

// ---- lines

Currency TqxBillEditor::LinesMoney() const {
    Currency sum;
    const data::DataTable& d = detail_;
    const int f = d.Active() ? d.FindField("TOTALMONEY") : -1;
    for (int i = 0; f >= 0 && i < d.RecordCount(); ++i) {
        // The row in edit is read from its buffer, the others from the stored rows, so typed but
        // unposted money counts. Without a TOTALMONEY field the loop does not run and the sum is
        // 0.
        const Variant& v = i == d.RecNo() && d.InEdit() ? d.Value(f) : d.RowValues(i).at(static_cast<size_t>(f));
        if (!v.IsEmptyOrNull()) sum += v.AsCurrency();
    }
    return sum;
}

bool TqxBillEditor::HeaderTotalFollowsLines() {
    const TqxBillConfiguration* c = h_ ? h_->GetBillConfig() : nullptr;
    data::DataTable& b = bill_;
    // A configuration implies a handler, so testing it first makes the calls on h_ below valid.
    if (!c || !c->HeaderTotalIsLines || h_->GetBillStatus() != bsNormal || h_->GetLoading() || !b.Active() ||
        b.IsEmpty() || b.ReadOnly() || b.FindField("TOTALMONEY") < 0 || !TableChanged(&detail_))
        return false;
    Currency total = LinesMoney();
    if (c->ShowBillDiscount && b.FindField("GIVEUPMONEY") >= 0 && !b.IsNull("GIVEUPMONEY"))
        total = Currency::FromRaw(total.raw - b.Value("GIVEUPMONEY").AsCurrency().raw);
    if (b.Value("TOTALMONEY") == Variant(total)) return false;
    const bool editing = b.InEdit();
    if (!editing) b.Edit();
    b.SetValue("TOTALMONEY", Variant(total));
    // Posts only an edit opened here; one the user had open stays open.
    if (!editing) b.Post();
    return true;
}

void TqxBillEditor::WithoutRules(const std::function<void()>& AWork) {
    // Puts back the former state instead of false, so a nested call does not switch the rules on
    // for the outer one. It is restored after an exception too.
    const bool was = changing_;
    changing_ = true;
    Finally(AWork, [&] { changing_ = was; });
}

void TqxBillEditor::LineFieldChanged(data::DataTable& t, int field) {
    TqxBillActionHandler* h = h_;
    if (changing_ || !h || !h->GetBillConfig() || h->GetLoading()) return;
    const TqxBillConfiguration& c = *h->GetBillConfig();
    const std::string name = t.Fields().at(static_cast<size_t>(field)).name;
    // The order matters: recalculation reads the changed field already rounded, and the last pass
    // rounds the figures it wrote. With the rules off, these writes return at the guard above.
    WithoutRules([&] {
        if (text::SameText(name, "Qty") && c.IsGoodsBill && !t.IsNull("GOODS_ID")) FollowQty(t);
        FormatNumberField(t, false, name);
        if (c.AutoRecalc)
            if (auto* recalc = h->QueryInterface<IqxBillRecalc>()) recalc->ReCalc(name, &t);
        // While goods fill lines, each line is rounded once before it is posted.
        if (!FillingGoods) FormatLineNumbers(t);
        // Still inside WithoutRules, so line fields the hook writes do not start the rules again.
        if (AfterLineChange) AfterLineChange(t, name);
    });
}

void TqxBillEditor::FollowQty(data::DataTable& t) {
    TqxBillActionHandler& h = *h_;
    // Relies on LineFieldChanged having checked the handler and its configuration.
    const TqxBillConfiguration& c = *h.GetBillConfig();
    auto* recalc = h.QueryInterface<IqxBillRecalc>();
    TqxQtyFollowInput in;
    in.MultiInfo = c.GetNeedFillMultiInfo();
    in.RetailPrice = c.HasRetailPrice;
    in.RefreshCostOnQty = c.RefreshCostOnQty;
    in.GoodsSelecting = h.GoodsSelecting;
    in.FillingGoods = FillingGoods;
    in.Bulk = recalc && recalc->GetSuspended();
    // A missing or null CostEcc counts as 0 and so allows the cost refresh.
    in.CostEcc = t.FindField("CostEcc") >= 0 ? t.Value("CostEcc").AsInt64Def(0) : 0;
    const TqxQtyFollow follow = QtyFollows(in);
    if (follow.MultiInfo) h.FillMultiInfo();
    if (follow.RetailInfo) h.FillRetailInfo(nullptr);
    auto* goods = h.QueryInterface<IqxBillGoods>();
    TqxGoodsBaseInfo* g = goods ? goods->FindGoods(t.Value("GOODS_ID").AsInt64Def(0)) : nullptr;
    // With Qty 24, GoodsRate 1 and HelpRate 12, HelpQty becomes 2. A null GoodsRate counts as 1,
    // and a HelpRate of 0 gives 0 instead of a division by zero. If the goods are not found,
    // HelpQty stays as it is.
    if (g && t.FindField("HelpQty") >= 0)
        t.SetValue("HelpQty", g->HelpRate > 0 ? Variant(t.Value("Qty").AsDoubleDef(0) *
                                                        t.Value("GoodsRate").AsDoubleDef(1) / g->HelpRate)
                                              : Variant(0.0));
    if (follow.CostPrice) h.RefreshGoodsCostPrice(false);
}

}  // namespace qx
