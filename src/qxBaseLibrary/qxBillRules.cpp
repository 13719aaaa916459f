#include "qxBillRules.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "qxText.h"

namespace qx {

int FormatDecimals(const std::string& format) {
    const std::string section = format.substr(0, format.find(';'));
    const size_t dot = section.find('.');
    if (dot == std::string::npos) return 0;
    int n = 0;
    for (size_t i = dot + 1; i < section.size() && (section[i] == '0' || section[i] == '#'); ++i) ++n;
    return n;
}

Exact RoundExact(const Exact& value, int decimals) {
    Exact scale = Exact::FromInt(1);
    for (int i = 0; i < decimals; ++i) scale = scale * Exact(10);
    // Currency keeps 1/10000: value × scale / 10000 rounds to a whole number of 1/scale.
    const Currency whole = (value * scale / Exact(10000)).ToCurrency();
    return Exact::FromCurrency(whole) * Exact(10000) / scale;
}

Exact ExactOf(const Variant& v, int def) {
    if (v.IsEmptyOrNull()) return Exact(def);
    if (auto* c = v.Get<Currency>()) return Exact::FromCurrency(*c);
    if (auto* i = v.Get<int64_t>()) return Exact::FromInt(*i);
    if (auto* i = v.Get<int32_t>()) return Exact::FromInt(*i);
    return Exact::FromDouble(v.AsDouble());
}

}  // namespace qx

namespace qx::billrules {

bool QtyMayBeNonPositive(std::string_view billTypeCode) {
    for (const char* code : {"StockCheck", "IniGoodsStock", "SequenceChange"})
        if (text::SameText(billTypeCode, code)) return true;
    return false;
}

std::string QtyNotPositiveText(const std::string& caption) { return caption + "必须大于0,请重新输入！"; }

bool PriceBelowZeroIsDoubtful(std::string_view billTypeCode) {
    for (const char* code : {"PurchasePriceProtect", "SalePriceProtect", "AngencyInChangePrice",
                             "AngencyOutChangePrice"})
        if (text::SameText(billTypeCode, code)) return false;
    return true;
}

std::string ZeroValueQuestion(const std::string& goodsName, const std::string& caption) {
    return "[" + goodsName + "] 的" + caption + "为“0”, 是否继续？";
}

std::string NegativeValueQuestion(const std::string& goodsName, const std::string& caption) {
    return "[" + goodsName + "] 的" + caption + "小于“0”, 是否继续？";
}

namespace {

// Half a unit of the last of the decimals: what rounding to them may move a value.
Exact HalfUnit(int decimals) {
    Exact unit = Exact(1);
    for (int i = 0; i < decimals; ++i) unit = unit / Exact(10);
    return unit / Exact(2);
}

}  // namespace

bool LineTotalBeyond(const Exact& money) {
    static const Exact limit = Exact::FromInt(kMaxLineTotal);
    return money.Abs() > limit;
}

LineFigures FiguresOfLine(const Exact& qty, const Exact& price, const Exact& discRate, const Exact& taxRate) {
    const Exact k100(100), k10000(10000);
    LineFigures f;
    f.discPrice = price * discRate / k100;
    f.taxPrice = price * discRate * (k100 + taxRate) / k10000;
    f.tax = qty * price * discRate * taxRate / k10000;
    f.money = qty * price * discRate * (k100 + taxRate) / k10000;
    f.beyond = LineTotalBeyond(f.money);
    return f;
}

LineMoneyVerdict CheckLineMoney(const LineMoney& line, int moneyDecimals, int priceDecimals) {
    const Exact k100(100);
    const Exact q = ExactOf(line.qty), p = ExactOf(line.price), r = ExactOf(line.discRate, 100),
                t = ExactOf(line.taxRate), d = ExactOf(line.discPrice), tax = ExactOf(line.tax),
                m = ExactOf(line.money);
    const Exact moneyHalf = HalfUnit(moneyDecimals), priceHalf = HalfUnit(priceDecimals);
    LineMoneyVerdict v;
    Exact ownTax, ownDiscPrice;
    bool moneyDrives = false;
    const LineFigures own = FiguresOfLine(q, p, r, t);
    if ((m - own.money).Abs() <= moneyHalf) {
        // the money follows from quantity, price, discount and tax rate
        v.fits = true;
        ownTax = own.tax;
        ownDiscPrice = own.discPrice;
    } else if (!q.IsZero() && !(k100 + t).IsZero() && !d.IsZero()) {
        // the money was typed: the discounted price follows from it, and price and discount give it
        const Exact fromMoney = m * k100 / ((k100 + t) * q);
        if ((d - fromMoney).Abs() <= priceHalf && (p * r / k100 - fromMoney).Abs() <= priceHalf) {
            v.fits = true;
            moneyDrives = true;
            ownTax = m * t / (k100 + t);
            ownDiscPrice = fromMoney;
        }
    }
    if (!v.fits) return v;
    try {
        if ((tax - ownTax).Abs() > moneyHalf) {
            v.taxMoved = true;
            v.tax = RoundExact(ownTax, moneyDecimals).ToCurrency();
        }
        if (moneyDrives) {
            // the price the money gives, to the 1/10000 a price keeps: quantity × price reads the money
            const Exact stored = RoundExact(ownDiscPrice, 4);
            if (!(d == stored)) {
                v.discPriceMoved = true;
                v.discPrice = stored.ToCurrency();
            }
        } else if ((d - ownDiscPrice).Abs() > priceHalf) {
            v.discPriceMoved = true;
            v.discPrice = RoundExact(ownDiscPrice, priceDecimals).ToCurrency();
        }
    } catch (const EConvertError&) {
        v = LineMoneyVerdict();  // beyond what a money field holds
    }
    return v;
}

std::string LineMoneyMismatchText(int lineNumber) {
    return "第 " + std::to_string(lineNumber) + " 行明细的金额与数量、单价不符";
}

namespace {

const Exact& MaxFigure() {
    static const Exact max = Exact::Parse("999999999999.99");
    return max;
}

bool IsNoNumber(const Variant& v) {
    const double* d = v.Get<double>();
    return d && !std::isfinite(*d);
}

}  // namespace

bool FigureOutOfRange(const Variant& value) {
    if (IsNoNumber(value)) return true;
    return ExactOf(value).Abs() > MaxFigure();
}

Exact FigureProduct(const Variant& qty, const Variant& price) {
    if (IsNoNumber(qty) || IsNoNumber(price)) return Exact();
    return ExactOf(qty) * ExactOf(price);
}

bool ProductOutOfRange(const Variant& qty, const Variant& price) {
    if (IsNoNumber(qty) || IsNoNumber(price)) return true;
    return RoundExact(FigureProduct(qty, price), 2).Abs() > MaxFigure();
}

std::string FigureCaption(const std::string& column) {
    static const std::pair<const char*, const char*> captions[] = {
        {"QTY", "数量"},           {"HELPQTY", "辅助数量"},         {"PRICE", "单价"},
        {"DISCPRICE", "折后单价"}, {"TAXPRICE", "含税单价"},        {"COSTPRICE", "成本价"},
        {"RETAILPRICE", "零售价"}, {"TOTALMONEY", "金额"},          {"TAX", "税额"},
        {"TOTALMONEY3", "运费"},   {"COSTSUM", "成本金额"},         {"DISCRATE", "折扣"},
        {"TAXRATE", "税率"},       {"GOODSRATE", "单位换算率"},     {"GIVEUPMONEY", "整单折让"},
        {"CURMONEY", "本次收付款"}, {"TAXMONEY", "税额合计"},        {"TOTALMONEY1", "运费合计"},
        {"HANDLEFEE", "手续费"},   {"MATERIALFLOWMONEY", "物流代收款"}, {"STOREDMONEY", "预收金额"},
        {"LEFTMONEY", "未结金额"}, {"VIPSCORE", "积分"}};
    for (const auto& [name, caption] : captions)
        if (text::SameText(column, name)) return caption;
    return column;
}

namespace {

std::string BeyondText(const std::string& caption, const Variant& value, const char* max) {
    std::string shown;
    if (const double* d = value.Get<double>(); d && !std::isfinite(*d))
        shown = std::isnan(*d) ? "非数字" : "∞";
    else
        shown = ExactOf(value).ToString(4);
    return caption + "“" + shown + "”超出允许的范围（最大 " + max + "）";
}

}  // namespace

std::string FigureOutOfRangeText(const std::string& caption, const Exact& value) {
    return caption + "“" + value.ToString(4) + "”超出允许的范围（最大 999999999999.99）";
}

std::string FigureOutOfRangeText(const std::string& caption, const Variant& value) {
    return BeyondText(caption, value, "999999999999.99");
}

bool LineTotalOutOfRange(const Variant& money) {
    if (IsNoNumber(money)) return true;
    return LineTotalBeyond(ExactOf(money));
}

std::string LineTotalOutOfRangeText(const Variant& money) {
    return BeyondText("金额", money, std::to_string(kMaxLineTotal).c_str());
}

}  // namespace qx::billrules
