// The lookup lists the system module keeps for the client: in-memory tables of
// base information loaded after login ("tbl_" + dataset name), each also the
// source of the lookup editors bound to it. Tables belong to the module. UI
// thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxDateTime.h"
#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data

class IqxBaseInfoLookup {
public:
    virtual ~IqxBaseInfoLookup();
    virtual data::RemoteDataAdapter* GetLookupDataAdapter() = 0;
    // Null when the module has no such table.
    virtual data::DataTable* FindLookupTable(const std::string& ATableName) = 0;
    // Raises for an unknown table.
    virtual data::DataTable* GetLookupTable(const std::string& ATableName) = 0;
    // "ds_X": the table "tbl_X".
    virtual data::DataTable* GetLookupDataSource(const std::string& ADataSourceName) = 0;
    // Reloads the cache of a base-information type (the id is not used: the table reloads).
    virtual void RefreshLookup(TqxBaseInfoType AType, int64_t AId) = 0;
    virtual void InitLookup() = 0;
    virtual void RefreshLookupByName(const std::string& ALogicalName) = 0;
    // Null when no partner changed since the time; else the changed partners' rows.
    virtual std::unique_ptr<data::DataTable> GetPartnerIncremental(TDateTime ALastUpdateTime) = 0;
    virtual std::string GetBillTypeName(const std::string& ABillTypeCode) = 0;
    virtual data::DataTable* GetStoreHouseTreeSource() = 0;
};

class IqxBaseInfoLookupEx : public IqxBaseInfoLookup {
public:
    virtual data::DataTable* GetPartnerTreeSource() = 0;
    virtual data::DataTable* GetBillTypeLookupTable() = 0;
    virtual data::DataTable* GetDepartmentLookupTable() = 0;
    virtual data::DataTable* GetEmployeeLookupTable() = 0;
    virtual data::DataTable* GetAccountLookupTable() = 0;
    virtual data::DataTable* GetPartnerAccountTable() = 0;
    virtual data::DataTable* GetPosLookupTable() = 0;
    virtual data::DataTable* GetShopLookupTable() = 0;
    virtual data::DataTable* GetStoreHouseLookupTable() = 0;
    virtual data::DataTable* GetPaymentTypeListSource() = 0;
    virtual data::DataTable* GetGoodsClassTable() = 0;
    virtual data::DataTable* GetMaterialFlowCompanyLookupTable() = 0;
    virtual data::DataTable* GetFactoryTreeSource() = 0;
    virtual data::DataTable* GetFactoryLookupTable() = 0;
};

}  // namespace qx

// ---- selectors (qxBaseInfoSelector.h builds them) ----

namespace qx {

class IqxBaseInfoSelectorData {
public:
    virtual ~IqxBaseInfoSelectorData() = default;
    virtual int GetRecordCount() = 0;
    // Null for a missing row or field.
    virtual Variant GetFieldValue(int64_t AId, const std::string& AFieldName) = 0;
    virtual std::vector<std::string> GetFieldNames() = 0;
    virtual void Refresh() = 0;
    virtual data::DataTable* GetDataSet() = 0;
};

// A selector belongs to the registry: callers never free it.
class IqxBaseInfoSelector {
public:
    virtual ~IqxBaseInfoSelector() = default;
    virtual TqxSelectType GetSelectType() = 0;
    // True when a row was chosen (a unique match of the text answers without a window).
    virtual bool Select(const std::string& ASearchText, const std::string& ACaption, int64_t AId) = 0;
    virtual bool ChildSelect(const std::string& AParentCodeList, bool AOnlyLeaf, const std::string& ASearchText) = 0;
    virtual int64_t GetResultId() = 0;
    virtual void GetResultIds(std::vector<int64_t>& AIds) = 0;
    virtual IqxBaseInfoSelectorData* GetSelectData() = 0;
    // Drops the caller's reference only; the registry keeps the selector.
    virtual void FreeObject() = 0;
    virtual bool GetOnlyBaseGoods() = 0;
    virtual void SetOnlyBaseGoods(bool AValue) = 0;
    virtual bool GetMultiSelect() = 0;
    virtual void SetMultiSelect(bool AValue) = 0;
};

class IqxBaseInfoSelectController {
public:
    virtual ~IqxBaseInfoSelectController() = default;
    // Null for a kind without a registered selector.
    virtual IqxBaseInfoSelector* GetSelector(TqxSelectType AType, bool AMultiSelect) = 0;
    // Null when the kind has no cache or the object is unknown.
    virtual Variant GetFieldValueByKey(TqxSelectType AType, const Variant& AKey, const std::string& AFieldName) = 0;
};

void SetSelectController(IqxBaseInfoSelectController* controller);
// Null before the framework registered its selectors.
IqxBaseInfoSelectController* SelectController();

}  // namespace qx
