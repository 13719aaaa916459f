/*
 * Copies a reference bill's header and its checked detail rows out of data tables into plain
 * objects, and works out what quantity a line still offers. The header and lines point back to the
 * owning TqxRefBillObject, whose type code and completed flag steer the tax rate and TakenOverQty.
 * The header must therefore be read before TakenOverQty is asked.
 */
#include "qxRefBillClasses.h"

#include <algorithm>
#include <cmath>

#include "qxClientClasses.h"
#include "qxDataTable.h"
#include "qxText.h"

namespace qx {

namespace {

// The row's value of a column the table may lack (Null then).
Variant Col(const data::DataTable& t, const char* name) {
    // A missing column reads as Null, so the helpers below answer it with 0 or an empty string,
    // and tables with fewer columns can be read by the same code.
    const int f = t.FindField(name);
    return f < 0 ? Variant::Null() : t.Value(f);
}
int64_t IdOf(const data::DataTable& t, const char* name) { return Col(t, name).AsInt64Def(0); }
double Num(const data::DataTable& t, const char* name) { return Col(t, name).AsDoubleDef(0); }
std::string Str(const data::DataTable& t, const char* name) { return Col(t, name).AsStringDef(""); }
Currency Money(const data::DataTable& t, const char* name) {
    const Variant v = Col(t, name);
    return v.IsEmptyOrNull() ? Currency() : v.AsCurrency();
}

}  // namespace

bool IsPriceRefBillType(const std::string& ACode) {
    return text::SameText(ACode, "PurchasePrice") || text::SameText(ACode, "SalePrice");
}

void TqxRefBillDataObject::FromDataset(const data::DataTable& t) {
    BillId = IdOf(t, "Id_");
    RefBillTypeCode = Owner ? Owner->GetRefBillTypeCode() : "";
    PartnerId = IdOf(t, "Partner_Id");
    RefCompleted = Col(t, "RefCompleted").AsInt64Def(0) == 1;
    DiscRate = Num(t, "DiscRate");
    TotalMoney = Money(t, "TotalMoney");
    CurMoney = Money(t, "CurMoney");
    GiveupMoney = Money(t, "GiveupMoney");
    MaterialFlowMoney = Money(t, "MaterialFlowMoney");
    MaterialFlowCompanyId = IdOf(t, "MaterialFlowCompany_Id");
    DestStorehouseId = IdOf(t, "DestStorehouse_Id");
    Remark = "调用单据\"" + Str(t, "Code_");
}

// Works on the size of the quantity and puts the sign back at the end, so ATaken is given as a
// positive number. Minus 10 with 4 taken leaves minus 6; 10 with 12 taken leaves 0.
double RefLineLeftQty(double AQty, double ATaken) {
    const double left = std::max(std::fabs(AQty) - ATaken, 0.0);
    return AQty < 0 ? -left : left;
}

// The completed flag is tested first and wins over the price list rule. For a price list, Qty 0
// and Qty2 0 give 1, 5 and 2 give 3, and 2 and 5 give 2.
double TqxRefBillDetailDataObject::TakenOverQty() const {
    if (Owner && Owner->GetRefCompleted()) return Qty;
    if (Owner && IsPriceRefBillType(Owner->GetRefBillTypeCode())) return Qty < Qty2 ? Qty : Qty == Qty2 ? 1 : Qty - Qty2;
    return RefLineLeftQty(Qty, Qty2);
}

void TqxRefBillDetailDataObject::FromDataset(const data::DataTable& t) {
    Id = IdOf(t, "Id_");
    GoodsId = IdOf(t, "Goods_Id");
    BaseGoodsId = IdOf(t, "BaseGoodsId");
    Price = Money(t, "Price");
    Price2 = Money(t, "Price2");
    CostPrice = Money(t, "CostPrice");
    GoodsRate = Num(t, "GoodsRate");
    MultiUnitDescript = Str(t, "MultiUnitDescript");
    MultiUnitQty = Str(t, "MultiUnitQty");
    Qty = Num(t, "Qty");
    Qty2 = Num(t, "Qty2");
    Qty3 = Num(t, "Qty3");
    // Needs the owner's type code, which is fixed at construction, so the lines can be read before
    // or after the header.
    const bool priceList = Owner && IsPriceRefBillType(Owner->GetRefBillTypeCode());
    TaxRate = priceList ? ClientConfig().DefaultTaxRate : Num(t, "TaxRate");
    DiscRate = 100;
    TaxPrice = Money(t, "TaxPrice");
    TotalMoney = Money(t, "TotalMoney");
    TotalMoney2 = Money(t, "TotalMoney2");
    RetailPrice = Money(t, "RetailPrice").ToDouble();
    RetailSum = Money(t, "RetailSum").ToDouble();
    const Variant store = Col(t, "DestStorehouse_Id");
    // No storehouse is -1 here, unlike the header object, where IdOf turns it into 0.
    DestStorehouseId = store.IsEmptyOrNull() ? -1 : store.AsInt64Def(-1);
    HelpQty = Num(t, "HelpQty");
    Remark = Str(t, "Remark");
    Remark1 = Str(t, "Remark1");
    Remark2 = Str(t, "Remark2");
    Remark3 = Str(t, "Remark3");
    Remark4 = Str(t, "Remark4");
    // Kept as variants, so a Null in the row stays distinct from 0.
    IsPromotionPrice = Col(t, "IsPromotionPrice");
    IsPromotionDiscount = Col(t, "IsPromotionDiscount");
    CostEcc = static_cast<int32_t>(Col(t, "CostEcc").AsInt64Def(0));
    Area = Str(t, "Area");
    BatchCode = Str(t, "Batch_Code");
    const Variant made = Col(t, "Made_Date");
    MadeDate = made.IsEmptyOrNull() ? TDateTime() : made.AsDateTime();
    BatchId = IdOf(t, "Batch_Id");
    FactoryId = IdOf(t, "FactoryId");
}

// Appends to the lines already held, without clearing them, and leaves the table past its last
// row. Without a "Checked" column no line is added. Controls are enabled again even when a row
// fails to read.
void TqxRefBDOList::FromDataSet(data::DataTable& t) {
    t.DisableControls();
    try {
        const int checked = t.FindField("Checked");
        for (t.First(); !t.Eof(); t.Next())
            if (checked >= 0 && t.Value(checked).AsInt64Def(0) == 1) Add()->FromDataset(t);
    } catch (...) {
        t.EnableControls();
        throw;
    }
    t.EnableControls();
}

TqxRefBillDetailDataObject* TqxRefBDOList::Add() {
    items_.push_back(std::make_unique<TqxRefBillDetailDataObject>(owner_));
    return items_.back().get();
}

TqxRefBillDetailDataObject* TqxRefBDOList::GetObject(int i) const {
    return i >= 0 && i < GetCount() ? items_[static_cast<size_t>(i)].get() : nullptr;
}

// Both members store the address of this object, which is why copying is disabled.
TqxRefBillObject::TqxRefBillObject(std::string ARefBillTypeCode)
    : code_(std::move(ARefBillTypeCode)), bill_(this), details_(this) {}

}  // namespace qx
