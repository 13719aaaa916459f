// Client-side mirrors of the contract's records, with which the outside modules
// and the framework exchange goods, bill, login, version and print information
// without linking the contract (records travel by the server's definition; the
// mirrors are generated from the contract's type table); the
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

// The class members of a hand-written mirror.
#define QX_MIRROR(Name)                                                   \
    static const PropTable& Table();                                      \
    std::string ClassName() const override { return #Name; }              \
    const PropTable& Properties() const override { return Table(); }

}  // namespace qx

// The mirrors of the contract's records, written by the build from the contract's
// type table and qxROMapping.mirrors: TqxEntity, TqxSysUser, TqxLoginResult,
// TqxGoodsBaseInfo, TqxGoodsInfo, TqxBillPostInfo, TqxAuditedError, TqxBillInfo,
// TqxGoodsStockInfo, TqxMultiUnitInfo, TqxServerVersionInfo, TqxBillPrintedInfo
// and the array TqxGoodsArray.
#include "qxROMirrors.h"

namespace qx {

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
