// The reference bill a bill is filled from ("调用单据"): its header and the lines
// the user chose, read from the bill module's tables. The record owns its header
// and its line list; the list owns its lines. Price lists ("PurchasePrice",
// "SalePrice") take the account set's default tax rate. UI thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxVariant.h"

namespace qx {

namespace data {
class DataTable;
}

class TqxRefBillObject;

// True for the reference types that are price lists rather than bills (listed
// by code: the reference codes name the lists, not bill types' traits).
bool IsPriceRefBillType(const std::string& ACode);
// What is left of a reference line of AQty that other bills took ATaken of
// (never below none; a line going the other way, a negative quantity, keeps its sign).
double RefLineLeftQty(double AQty, double ATaken);

class TqxRefBillDataObject {
public:
    explicit TqxRefBillDataObject(TqxRefBillObject* AOwner) : Owner(AOwner) {}
    // The current row of the reference bills' header table.
    void FromDataset(const data::DataTable& ATable);

    TqxRefBillObject* Owner;
    int64_t BillId = 0;
    std::string RefBillTypeCode;
    int64_t PartnerId = 0;
    bool RefCompleted = false;
    double DiscRate = 0;
    Currency TotalMoney, CurMoney, GiveupMoney, MaterialFlowMoney;
    int64_t MaterialFlowCompanyId = 0;
    int64_t DestStorehouseId = 0;
    std::string Remark;
};

class TqxRefBillDetailDataObject {
public:
    explicit TqxRefBillDetailDataObject(TqxRefBillObject* AOwner) : Owner(AOwner) {}
    // The current row of the reference bill's detail table.
    void FromDataset(const data::DataTable& ATable);
    // The quantity a bill takes over from the line: what other bills have not
    // taken yet (Qty less Qty2, the quantity taken; none when all is taken), the
    // whole of a completed reference bill's line; a price list's line as the list
    // has it (1 where the list holds no quantity).
    double TakenOverQty() const;

    TqxRefBillObject* Owner;
    int64_t Id = 0, GoodsId = 0, BaseGoodsId = 0;
    Currency Price, Price2, CostPrice;
    double GoodsRate = 0;
    std::string MultiUnitDescript, MultiUnitQty;
    double Qty = 0, Qty2 = 0, Qty3 = 0;
    double TaxRate = 0;
    // Always 100: the reference's discount is not taken over.
    double DiscRate = 100;
    Currency TaxPrice, TotalMoney, TotalMoney2;
    double RetailPrice = 0, RetailSum = 0;
    // -1 when the reference line has none.
    int64_t DestStorehouseId = -1;
    double HelpQty = 0;
    std::string Remark, Remark1, Remark2, Remark3, Remark4;
    Variant IsPromotionPrice, IsPromotionDiscount;
    int32_t CostEcc = 0;
    std::string Area, BatchCode;
    // Zero when the reference line has none.
    TDateTime MadeDate;
    int64_t BatchId = 0, FactoryId = 0;
};

class TqxRefBDOList {
public:
    explicit TqxRefBDOList(TqxRefBillObject* AOwner) : owner_(AOwner) {}
    TqxRefBDOList(const TqxRefBDOList&) = delete;
    TqxRefBDOList& operator=(const TqxRefBDOList&) = delete;
    // One line per row whose "Checked" is 1, from the first row on.
    void FromDataSet(data::DataTable& ATable);
    TqxRefBillDetailDataObject* Add();
    int GetCount() const { return static_cast<int>(items_.size()); }
    bool GetIsEmpty() const { return items_.empty(); }
    // Null for an index outside the list.
    TqxRefBillDetailDataObject* GetObject(int AIndex) const;

private:
    TqxRefBillObject* owner_;
    std::vector<std::unique_ptr<TqxRefBillDetailDataObject>> items_;
};

class TqxRefBillObject {
public:
    explicit TqxRefBillObject(std::string ARefBillTypeCode);
    TqxRefBillObject(const TqxRefBillObject&) = delete;
    TqxRefBillObject& operator=(const TqxRefBillObject&) = delete;

    const std::string& GetRefBillTypeCode() const { return code_; }
    TqxRefBillDataObject& GetBillObject() { return bill_; }
    TqxRefBDOList& GetDetailList() { return details_; }
    int64_t GetRefBillId() const { return bill_.BillId; }
    bool GetRefCompleted() const { return bill_.RefCompleted; }
    // The partner of the bill being filled (0: none): its bills are offered first.
    int64_t CurrentPartnerId = 0;

private:
    std::string code_;
    TqxRefBillDataObject bill_;
    TqxRefBDOList details_;
};

}  // namespace qx
