// Interfaces through which the bill model, the bill windows of modules and the
// outside bill module meet. Abstract classes only; each carries its identity
// (IID) for the bill handler's interface registry. Interfaces a handler hands
// out do not own their objects: the handler (or the module) does. Records a
// bill-module method answers belong to the caller; failures reach the caller as
// exceptions. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxFormIntf.h"
#include "qxROMapping.h"

class QTableView;
class QWidget;

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data

class IqxBillGoods;
class IqxBillActionHandler;
class TqxRefBillObject;
class TqxBillDataExchange;
class TqxGoodsSaleInfo;

// The grid of a bill form; a column is a model column of its view (-1: none).
using TqxBillGrid = QTableView;
using TqxBillGridColumn = int;

class IqxBillForm : public virtual IqxActionForm {
public:
    static constexpr const char* IID = "{E7750450-35F5-4F0C-9D50-D57EDFE898C6}";
    virtual TqxBillGrid* GetBillGrid() = 0;
    virtual TqxBillGrid* GetDetailView() = 0;
    virtual TqxBillGridColumn GetGridColumn(const std::string& AFieldName) = 0;
    virtual TqxBillGridColumn GetGridColumnByCaption(const std::string& ACaption) = 0;
    virtual TqxBillGridColumn GetGridColumnByName(const std::string& AName) = 0;
    virtual TqxBillGrid* GetActivedGrid() = 0;
    virtual TqxBillGrid* GetActivedGridView() = 0;
    // After every change of the bill status or of the read-only state.
    virtual void BillStatusChanged() = 0;
    virtual void UpdateDetailInfo() = 0;
    virtual void ClearUnitsProperties() = 0;
    virtual void BeforeFillBillData() = 0;
    virtual void AfterFillBillData() = 0;
    virtual void BeforeNewBill() = 0;
    virtual void AfterNewBill() = 0;
    virtual void BeforeSave() = 0;
    virtual void AfterSave() = 0;
    virtual void InitExportHeaderControls(TqxBillDataExchange* AExchange) = 0;
    virtual void AddDetailGoods(const std::string& AGoodsIds, int ACount) = 0;
    virtual bool IsFieldVisible(const std::string& AFieldName) = 0;
    // Null when the form shows no attachments.
    virtual QWidget* GetAttachmentGroup() = 0;

    TqxBillGridColumn ColumnByField(const std::string& f) { return GetGridColumn(f); }
    TqxBillGridColumn ColumnByCaption(const std::string& c) { return GetGridColumnByCaption(c); }
    TqxBillGridColumn ColumnByName(const std::string& n) { return GetGridColumnByName(n); }
};

class IqxBillSupport {
public:
    static constexpr const char* IID = "{9651EB8D-39CF-4C49-9452-33AC02C21614}";
    virtual ~IqxBillSupport();
    virtual data::RemoteDataAdapter* GetBillDataAdapter() = 0;
    virtual data::RemoteDataAdapter* GetBillAttachmentAdapter() = 0;
    // No caller; null when the module keeps no such table.
    virtual data::DataTable* GetBillDataset(const std::string& ADataSetName) = 0;
    // Answers whether posting may go on.
    virtual bool HintForNegativeStock(int64_t ABillId, IqxBillGoods* AGoods, bool AIsRedWord) = 0;
    // Shows the bill's lines priced below their cost; answers whether posting may go on.
    virtual bool HintForLowCostPrice(int64_t ABillId, IqxBillGoods* AGoods) = 0;
    virtual void ShowCredenceView(int64_t ABillId) = 0;
    virtual bool BillCostInput(IqxBillActionHandler* AHandler) = 0;
    virtual int64_t NextBillId(int64_t ABillId, const std::string& ABillTypeCode) = 0;
    virtual int64_t PrevBillId(int64_t ABillId, const std::string& ABillTypeCode) = 0;
    virtual bool RefBill(const std::string& ARefBillTypeCode, TqxRefBillObject* ARefBill) = 0;
    // Null: the bill may be posted.
    virtual std::unique_ptr<TqxAuditedError> PreparePostBill(int64_t ABillId, bool AIsRedWord,
                                                             const std::string& ABillTypeCode, bool ACanNegativeStock,
                                                             bool ATipWhenBelowCostPrice, bool ATipWhenNegativeStock,
                                                             bool AReloadCostPrice) = 0;
    virtual void PostBill(const TqxBillPostInfo& APostInfo) = 0;
    virtual std::string SaveBillData(int64_t ABillId, const Bytes& ADeltas, bool AFillCode) = 0;
    virtual bool IsPostingBill() = 0;
    virtual void SaveDiscardedBillData(int64_t ABillId, const Bytes& ADeltas) = 0;
    virtual std::unique_ptr<TqxBillInfo> GetBillInfo(int64_t ABillId) = 0;
    virtual std::unique_ptr<TqxGoodsArray> GetBillGoodsInfo(int64_t ABillId) = 0;
    virtual std::unique_ptr<TqxMultiUnitInfo> GetMultiInfo(int64_t AGoodsId, double AQty) = 0;
    virtual void AttachmentControl(int32_t AControlType, int64_t AAttachmentId, int32_t APublic) = 0;

    data::DataTable* BillDataSets(const std::string& n) { return GetBillDataset(n); }
};

class IqxBillActionHandler {
public:
    static constexpr const char* IID = "{D823003F-1416-43BE-BA9F-8FCC783A50FC}";
    virtual ~IqxBillActionHandler() = default;
    virtual bool Modified() = 0;
    virtual bool CallBill() = 0;
    virtual void OpenBill(int64_t ABillId, bool ACheckToSave) = 0;
    virtual void PostBill() = 0;
    virtual void RedWordBill() = 0;
    virtual bool NewBill() = 0;
    virtual void SaveBill() = 0;
    virtual void DiscardBill() = 0;
    virtual void CredenceView() = 0;
    virtual bool NextBill() = 0;
    virtual bool PrevBill() = 0;
    virtual void Print() = 0;
    virtual void PrintPreview() = 0;
    virtual void Refresh() = 0;
    virtual void AddDetailGoods(TqxGoodsInfo* AGoodsInfo) = 0;
};

class IqxBillHelper {
public:
    static constexpr const char* IID = "{B629A8C9-011C-4B7B-8FEE-EE050CB875AD}";
    virtual ~IqxBillHelper() = default;
    virtual void FillMultiInfo() = 0;
    virtual void FillRetailInfo(TqxGoodsInfo* AGoodsInfo) = 0;
    virtual bool GetIsDestroying() = 0;
};

class IqxBillGoods {
public:
    static constexpr const char* IID = "{CF9E383F-9A88-4D93-AD77-220CBEBCFD42}";
    virtual ~IqxBillGoods() = default;
    virtual TqxGoodsBaseInfo* FindGoods(int64_t AGoodsId) = 0;
    virtual TqxGoodsSaleInfo* FindGoodsSaleInfo(int64_t AGoodsId) = 0;
    virtual TqxGoodsBaseInfo* AddGoods(int64_t AGoodsId) = 0;
    virtual void AddGoods(TqxGoodsInfo* AGoodsInfo) = 0;
    virtual TqxGoodsSaleInfo* AddGoodsSaleInfo(TqxGoodsInfo* AGoodsInfo, int APricePriority,
                                               int ADiscountPriority) = 0;
    virtual void RemoveGoods(int64_t AGoodsId) = 0;
    virtual int GetCount() = 0;
    virtual void Load() = 0;
    virtual void Clear() = 0;
    virtual void FromROArray(const TqxGoodsArray& AArray) = 0;
};

class IqxBillDataObject {
public:
    static constexpr const char* IID = "{8ED3AC33-E041-45D0-B4D8-63A3C9408D67}";
    virtual ~IqxBillDataObject() = default;
    virtual Variant GetBillValue(const std::string& AFieldName) = 0;
    virtual void SetBillValue(const std::string& AFieldName, const Variant& AValue) = 0;
    virtual Variant GetDetailValue(const std::string& AFieldName) = 0;
    virtual void SetDetailValue(const std::string& AFieldName, const Variant& AValue) = 0;
    virtual int GetBillFieldCount() = 0;
    virtual int GetDetailFieldCount() = 0;
    virtual int GetBillRecordCount() = 0;
    virtual int GetDetailRecordCount() = 0;
    virtual bool GetBillIsEmpty() = 0;
    virtual bool GetDetailIsEmpty() = 0;
    virtual bool GetBillIsActive() = 0;
    virtual bool GetDetailIsActive() = 0;
    virtual bool BillValueIsNull(const std::string& AFieldName) = 0;
    virtual bool DetailValueIsNull(const std::string& AFieldName) = 0;
    virtual bool BillInEdit() = 0;
    virtual bool DetailInEdit() = 0;
    virtual data::RemoteDataAdapter* GetDataAdapter() = 0;
    virtual void SetDataAdapter(data::RemoteDataAdapter* AAdapter) = 0;
    virtual data::DataTable* GetBillDataSet() = 0;
    virtual void SetBillDataSet(data::DataTable* ATable) = 0;
    virtual data::DataTable* GetDetailDataSet() = 0;
    virtual void SetDetailDataSet(data::DataTable* ATable) = 0;
    virtual data::DataTable* GetPaymentDataSet() = 0;
    virtual void SetPaymentDataSet(data::DataTable* ATable) = 0;
    virtual data::DataTable* GetBillExtraDataSet() = 0;
    virtual void SetBillExtraDataSet(data::DataTable* ATable) = 0;
    virtual data::DataTable* GetBillBatchDataSet() = 0;
    virtual void SetBillBatchDataSet(data::DataTable* ATable) = 0;
    virtual bool GetModified() = 0;
    virtual void InitDataTableEvents() = 0;

    Variant BillValues(const std::string& f) { return GetBillValue(f); }
    Variant DetailValues(const std::string& f) { return GetDetailValue(f); }
};

class IqxBillRecalc {
public:
    static constexpr const char* IID = "{541BA551-E80B-4F8D-8851-A06097D0B5DE}";
    virtual ~IqxBillRecalc() = default;
    virtual void ReCalc(const std::string& AField, data::DataTable* ATable) = 0;
    virtual void QtyChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void PriceChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void DiscRateChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void DiscPriceChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void TaxRateChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void TaxPriceChanged(double AValue, data::DataTable* ATable) = 0;
    virtual void TotalMoneyChanged(double AValue, data::DataTable* ATable) = 0;
    // Set by the handler while it writes line values itself (ReCalc does nothing).
    virtual void SetSuspended(bool) {}
    virtual bool GetSuspended() { return false; }
    // Set by the handler while it copies a reference bill: price changes are not recalculated.
    virtual void SetPricesLocked(bool) {}
    virtual bool GetPricesLocked() { return false; }
};

class IqxBillValidator {
public:
    static constexpr const char* IID = "{C93DA00A-423D-46CE-AB1C-E85584EA03CB}";
    virtual ~IqxBillValidator() = default;
    virtual bool CheckBill() = 0;
    virtual bool CheckToSave() = 0;
    virtual void ValidateDetailGoods(int64_t AGoodsId) = 0;
    virtual bool CheckSelectedGoods(TqxGoodsInfo* AGoodsInfo) = 0;
};

// Declared without methods.
class IqxBillFlow {
public:
    static constexpr const char* IID = "{0C88E059-F8D2-4CF0-95DF-629A8549ADEF}";
    virtual ~IqxBillFlow() = default;
};

class IqxBillSerialNumber {
public:
    static constexpr const char* IID = "{74FB0515-6E3A-40F2-84B4-263D51E6D04E}";
    virtual ~IqxBillSerialNumber() = default;
};

}  // namespace qx
