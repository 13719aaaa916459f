// Client-side mirrors of the contract's records, with which the outside modules
// and the framework exchange goods, bill, login, version and print information
// without linking the contract (records travel by the server's definition); the
// named parameter list TqxParams; the local cache registry with its goods-unit
// cache; and the simple record model over the system service. Single thread
// (the UI thread).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxException.h"
#include "qxTypeInfo.h"
#include "qxVariant.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data

// Copies every published property of from into the property of the same name
// of to (letter case ignored); properties to lacks or cannot write are skipped.
void CopyPublished(const TObject& from, TObject& to);

// Base of the mirrors: copying from and to any record with published properties.
class TqxROTypes : public TObject {
public:
    void FromROTypes(const TObject& record) { CopyPublished(record, *this); }
    void ToROTypes(TObject& record) const { CopyPublished(*this, record); }
    // Copies from a source of the same class; EConvertError for another class.
    void Assign(const TqxROTypes& source);
    static const PropTable& Table();
    const PropTable& Properties() const override { return Table(); }
};

#define QX_MIRROR(Name)                                                   \
    static const PropTable& Table();                                      \
    std::string ClassName() const override { return #Name; }              \
    const PropTable& Properties() const override { return Table(); }

class TqxEntity : public TqxROTypes {
public:
    int64_t id = 0;
    std::string code, name;
    TDateTime createtime, modifytime;
    QX_MIRROR(TqxEntity)
};

class TqxSysUser : public TqxEntity {
public:
    std::string Password;
    bool IsValid = false;
    QX_MIRROR(TqxSysUser)
};

class TqxLoginResult : public TqxROTypes {
public:
    bool Successful = false;
    std::string ErrorMessage;
    QX_MIRROR(TqxLoginResult)
};

class TqxGoodsBaseInfo : public TqxEntity {
public:
    std::string Special, unitname, barcode;
    int64_t BaseGoodsId = 0;
    std::string ExpProperty1, ExpProperty2, ExpProperty3, ExpProperty4;
    double MinPrice = 0;
    bool SequenceManage = false;
    int32_t CostEcc = 0;
    std::string HelpUnit;
    double HelpRate = 0;
    int32_t GuaranteeDays = 0;
    bool IsSequence() const { return SequenceManage; }
    QX_MIRROR(TqxGoodsBaseInfo)
};

class TqxGoodsInfo : public TqxGoodsBaseInfo {
public:
    std::string BaseBarCode, BaseUnitName;
    int32_t GoodsClassId = 0;
    std::string GoodsClassName;
    double MemberPrice = 0;
    Variant PreDiscount, PrePrice, PromotionDiscount, PromotionPrice;
    double RecentCostPrice = 0, RetailPrice = 0, SalePrice = 0;
    int32_t SelectedPreDiscountId = 0, SelectedPrePriceId = 0;
    double StockPrice = 0, StockQty = 0;
    Variant TrackedDiscount, TrackedPrice;
    double UnitRate = 0;
    std::string MULTIUNITDESCRIPT, MULTIUNITQTY;
    double StockHelpQty = 0;
    int64_t BatchId = 0;
    std::string ProductArea;
    int64_t FactoryId = 0;
    QX_MIRROR(TqxGoodsInfo)
};

class TqxBillPostInfo : public TqxROTypes {
public:
    TDateTime BillDate;
    int64_t BillId = 0, BillTypeId = 0;
    bool IgnorOverCredit = false, IsRedWord = false, NewBillNumberAfterPost = false;
    TDateTime PeromidBeginDate;
    int64_t RedWordBillId = 0, ShopId = 0, UserId = 0;
    QX_MIRROR(TqxBillPostInfo)
};

class TqxAuditedError : public TqxROTypes {
public:
    std::string ErrorText;
    Bytes Data;
    Variant Param1;
    QX_MIRROR(TqxAuditedError)
};

class TqxBillInfo : public TqxROTypes {
public:
    std::string BillCode;
    TDateTime BillDate;
    int64_t BillId = 0;
    int32_t BillMakerId = 0;
    std::string BillMakerName, BillTypeCode;
    int32_t BillTypeId = 0;
    std::string BillTypeName;
    Currency CurMoney, LeftMoney, TaxMoney, TotalMoney;
    int64_t PosId = 0, OperatorId = 0, PartnerId = 0, CardId = 0;
    QX_MIRROR(TqxBillInfo)
};

class TqxGoodsStockInfo : public TqxROTypes {
public:
    Currency CostPrice, CostSum;
    double Qty = 0, HelpQty = 0;
    QX_MIRROR(TqxGoodsStockInfo)
};

class TqxMultiUnitInfo : public TqxROTypes {
public:
    std::string MultiUnitDescript, MultiUnitQty;
    QX_MIRROR(TqxMultiUnitInfo)
};

class TqxServerVersionInfo : public TqxROTypes {
public:
    int32_t AppType = 0, SeriesType = 0;
    std::string Version, ProfileVersion, CustomizeVersion;
    int32_t ProfileSeriesType = 0;
    QX_MIRROR(TqxServerVersionInfo)
};

class TqxBillPrintedInfo : public TqxROTypes {
public:
    TDateTime LastPrintDate;
    std::string LastOperatorName;
    int32_t PrintCount = 0;
    QX_MIRROR(TqxBillPrintedInfo)
};

// An owning list of mirrors of one class.
class TqxROArray {
public:
    using Factory = std::function<std::unique_ptr<TqxROTypes>()>;
    explicit TqxROArray(Factory itemClass) : create_(std::move(itemClass)) {}
    virtual ~TqxROArray() = default;
    int GetCount() const { return static_cast<int>(items_.size()); }
    // std::out_of_range outside 0..count-1.
    TqxROTypes& GetItem(int index) const { return *items_.at(static_cast<size_t>(index)); }
    TqxROTypes& Add();
    void Clear() { items_.clear(); }
    // Takes source's item class and a copy of each item.
    void Assign(const TqxROArray& source);

private:
    Factory create_;
    std::vector<std::unique_ptr<TqxROTypes>> items_;
};

class TqxGoodsArray : public TqxROArray {
public:
    TqxGoodsArray() : TqxROArray([] { return std::make_unique<TqxGoodsInfo>(); }) {}
    TqxGoodsInfo& GetItem(int index) const { return static_cast<TqxGoodsInfo&>(TqxROArray::GetItem(index)); }
};

enum class TqxParamKind { Unknown, Input, Output, InputOutput, Result };

struct TqxParam {
    std::string Name;
    Variant Value;
};

// Named parameters with which functions and actions are opened; names compare
// without regard to case.
class TqxParams {
public:
    // Finds or adds the parameter, sets its value and answers it (the kind is not kept).
    TqxParam& AddParam(const std::string& name, const Variant& value, TqxParamKind kind = TqxParamKind::Input);
    TqxParam* FindParam(const std::string& name);
    // EConvertError "参数<name>不存在" for an unknown name.
    TqxParam& ParamByName(const std::string& name);
    int Count() const { return static_cast<int>(items_.size()); }
    TqxParam& Items(int index) { return items_.at(static_cast<size_t>(index)); }
    void Clear() { items_.clear(); }
    void Assign(const TqxParams& source) { items_ = source.items_; }

private:
    std::vector<TqxParam> items_;
};

// Base of the local caches.
class TqxLocalCache {
public:
    virtual ~TqxLocalCache() = default;
    virtual void Refresh() {}
    virtual void Clear() {}
};

class TqxLocalGoodsUnitCache : public TqxLocalCache {
public:
    static std::string GetCacheName() { return "GoodsUnit"; }
    // Reads the table "GoodsUnits" through "GetData" of the base-information service.
    void Refresh() override;
    void Clear() override { units_.clear(); }
    void AddUnit(const std::string& name);
    const std::vector<std::string>& Units() const { return units_; }

private:
    std::vector<std::string> units_;
};

class TqxLocalCacheManager {
public:
    using Factory = std::function<std::unique_ptr<TqxLocalCache>()>;
    // Registers unless the name is registered.
    void RegisterCacheClass(const std::string& name, Factory create);
    bool FindCacheClass(const std::string& name) const;
    TqxLocalCache* FindCache(const std::string& name) const;
    // The existing cache, else a new one refreshed once; null for an unknown name.
    TqxLocalCache* GetCache(const std::string& name);

private:
    std::map<std::string, Factory> classes_;  // lower-case names
    std::map<std::string, std::unique_ptr<TqxLocalCache>> caches_;
};

// The process-wide registry (the goods-unit cache registered).
TqxLocalCacheManager& LocalCacheManager();

// A model of one record table over the system service's "GetData"/"UpdateData".
class TqxUserModel {
public:
    TqxUserModel(std::string name, data::RemoteDataAdapter& adapter);
    ~TqxUserModel();
    const std::string& ModelName() const { return name_; }
    data::DataTable& Table() { return *table_; }
    // Appends a row with "id_" from the framework's GetId.
    void Append();
    void Edit();
    void SetValue(const std::string& field, const Variant& value);
    // Posts the row; with apply, sends the table's changes to the server.
    void Save(bool apply);

private:
    std::string name_;
    std::unique_ptr<data::DataTable> table_;
    data::RemoteDataAdapter& adapter_;
};

class TqxUserModelFactory {
public:
    std::unique_ptr<TqxUserModel> CreateModel(const std::string& name);

private:
    std::unique_ptr<data::RemoteDataAdapter> adapter_;
};

TqxUserModelFactory& UserModelFactory();

}  // namespace qx
