// The selector registry and the selectors of base information: one selector
// per kind (user, storehouse, shop, account, partner, bill type, goods,
// logistics company, factory), each filtering its lookup table in the shared
// selection window through criteria objects of the view's filter; and the
// lookup caches that answer a field of an object by id (goods: one item asked of
// the server; partners: brought up to date incrementally). The registry owns the
// window, the selectors, the set-ups and their caches. UI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxDateTime.h"
#include "qxSelectorInterfaces.h"
#include "qxTypes.h"

namespace qx {
namespace data {
class DataTable;
}
namespace ui {
class DBGridView;
struct GridFilterList;
}  // namespace ui
class TfmSelect;
class TqxBaseInfoSelectController;
class TqxGridColumnController;

struct TqxBaseInfoCacheItem {
    int64_t Id = 0;
    std::string Code, Name;
};

class TqxBaseInfoCache {
public:
    TqxBaseInfoCache() = default;
    virtual ~TqxBaseInfoCache() = default;
    virtual void RefreshIncremental() {}
    // Rebuilds the map from the dataset (reloaded first when asked).
    virtual void Refresh(bool reloadLookup);
    virtual void RefreshById(int64_t) {}
    // Id_, Name_ and Code_ from the map (goods: one item asked of the server);
    // other fields from the dataset's row. Null when unknown.
    virtual Variant GetFieldValueByKey(int64_t id, const std::string& fieldName);
    void Clear() { items_.clear(); }
    void ClearGoodsCache() { GoodsItem = TqxBaseInfoCacheItem{}; }
    const TqxBaseInfoCacheItem* FindItem(int64_t id) const;
    // Drops the item and the dataset's row, and re-filters the open selection window.
    void RemoveItem(int64_t id);
    size_t Count() const { return items_.size(); }

    data::DataTable* DataSet = nullptr;
    TqxBaseInfoType BaseInfoType = bitNone;
    TqxBaseInfoCacheItem GoodsItem;
    TDateTime LastRefresh;
    int GoodsRequests = 0;  // server requests for goods items (for the record)

protected:
    void Put(int64_t id, const std::string& code, const std::string& name);
    void RebuildFromDataSet();
    // Merges returned partner rows into the map and the dataset.
    void MergeRows(data::DataTable& rows);

private:
    std::map<int64_t, TqxBaseInfoCacheItem> items_;
};

// Partners: after the first full load only the changed ones are asked for.
// The time kept is the server's, read before each request, so a change made
// during a refresh or under a skewed client clock is not missed.
class TqxPartnerCache : public TqxBaseInfoCache {
public:
    void RefreshIncremental() override;
    void Refresh(bool reloadLookup) override;
    void RefreshById(int64_t id) override;
};

struct TqxBaseInfoSelectorSetup;
class TqxBaseInfoSelector;

struct TqxSelectorClass {
    TqxSelectType Type;
    std::string Caption;
    std::function<std::unique_ptr<TqxBaseInfoSelector>(TqxBaseInfoSelectController&)> Create;
};
using TqxSelectorClassRef = const TqxSelectorClass*;

struct TqxBaseInfoSelectorSetup {
    TqxSelectType SelectType = stGoods;
    TqxSelectorClassRef SelectorClass = nullptr;
    data::DataTable* TreeDataSource = nullptr;
    ui::DBGridView* View = nullptr;
    data::DataTable* SearchDataSet = nullptr;
    std::unique_ptr<TqxBaseInfoCache> Cache;
    std::string TableName;
};

class TqxBaseInfoSearchResult : public IqxBaseInfoSelectorData {
public:
    explicit TqxBaseInfoSearchResult(TqxBaseInfoSelector* selector) : Selector(selector) {}
    int GetRecordCount() override;
    Variant GetFieldValue(int64_t AId, const std::string& AFieldName) override;
    std::vector<std::string> GetFieldNames() override;
    void Refresh() override;
    data::DataTable* GetDataSet() override;
    TqxBaseInfoSelector* Selector;
};

class TqxGoodsSearchResult : public TqxBaseInfoSearchResult {
public:
    using TqxBaseInfoSearchResult::TqxBaseInfoSearchResult;
    Variant GetFieldValue(int64_t AId, const std::string& AFieldName) override;
};

class TqxBaseInfoSelector : public IqxBaseInfoSelector {
public:
    explicit TqxBaseInfoSelector(TqxBaseInfoSelectController& controller);
    ~TqxBaseInfoSelector() override;

    TqxSelectType GetSelectType() override { return GetType(); }
    bool Select(const std::string& ASearchText, const std::string& ACaption, int64_t AId) override;
    bool ChildSelect(const std::string&, bool, const std::string&) override { return false; }
    int64_t GetResultId() override;
    void GetResultIds(std::vector<int64_t>&) override {}
    IqxBaseInfoSelectorData* GetSelectData() override { return SelectData.get(); }
    void FreeObject() override {}
    bool GetOnlyBaseGoods() override { return onlyBaseGoods_; }
    void SetOnlyBaseGoods(bool v) override { onlyBaseGoods_ = v; }
    bool GetMultiSelect() override { return MultiSelect; }
    void SetMultiSelect(bool v) override { MultiSelect = v; }

    virtual TqxSelectType GetType() const = 0;
    virtual std::string GetSelectorName() const = 0;
    // Criteria of the class filter's field; empty for kinds without one.
    virtual std::string ClassField() const { return {}; }
    virtual std::string LayoutName() const { return {}; }
    virtual void BuildSearchRoot(ui::GridFilterList& list, const std::string& text);
    virtual void BuildClassRoot(ui::GridFilterList& list, const Variant& classId);
    virtual bool BeforeSearch(bool isTextSearch);
    virtual void ClearFilter();
    virtual void Search(const std::string& text);
    virtual void SearchByClass(const Variant& classId);
    // The column dialog of the kind's layout (nothing for kinds without one).
    void DoCustomize();

    TqxBaseInfoSelectorSetup* Setup = nullptr;
    TqxBaseInfoSelectController& Controller;
    bool MultiSelect = false;
    std::string SearchText;
    std::unique_ptr<IqxBaseInfoSelectorData> SelectData;
    std::unique_ptr<TqxGridColumnController> ColumnController;

protected:
    ui::DBGridView* View() const;
    // Replaces the view's filter and shows the rows.
    void ApplyFilter(const std::function<void(ui::GridFilterList&)>& build);
    bool onlyBaseGoods_ = false;
};

class TqxStoreHouseSelector : public TqxBaseInfoSelector {
public:
    using TqxBaseInfoSelector::TqxBaseInfoSelector;
    TqxSelectType GetType() const override { return stStoreHouse; }
    std::string GetSelectorName() const override { return "仓库选择"; }
    std::string ClassField() const override { return "STOREHOUSECLASS_ID"; }
    std::string LayoutName() const override { return "StoreHouseSelector"; }
    // The user's storehouses when "StorehouseControl" is on (empty list: none).
    void BuildStoreHouseRoot(ui::GridFilterList& list);
    bool BeforeSearch(bool isTextSearch) override;
    void ClearFilter() override;
    void Search(const std::string& text) override;
    void SearchByClass(const Variant& classId) override;
};

class TqxPartnerSelector : public TqxBaseInfoSelector {
public:
    using TqxBaseInfoSelector::TqxBaseInfoSelector;
    TqxSelectType GetType() const override { return stPartner; }
    std::string GetSelectorName() const override { return "往来单位选择"; }
    std::string ClassField() const override { return "PartnerClass_Id"; }
    std::string LayoutName() const override { return "PartnerSelector"; }
    void BuildPartnerRoot(ui::GridFilterList& list);
    bool BeforeSearch(bool isTextSearch) override;
    void ClearFilter() override;
    void Search(const std::string& text) override;
    void SearchByClass(const Variant& classId) override;
};

// The goods kind of the registry: hands the text to the goods selection window.
class TqxGoodsKindSelector : public TqxBaseInfoSelector {
public:
    explicit TqxGoodsKindSelector(TqxBaseInfoSelectController& controller);
    TqxSelectType GetType() const override { return stGoods; }
    std::string GetSelectorName() const override { return "商品选择"; }
    // The silent abort stays silent; server failures pass to the caller.
    bool Select(const std::string& ASearchText, const std::string& ACaption, int64_t AId) override;
    int64_t GetResultId() override { return resultId_; }

private:
    int64_t resultId_ = -1;
};

class TqxAccountSelector : public TqxBaseInfoSelector {
public:
    using TqxBaseInfoSelector::TqxBaseInfoSelector;
    TqxSelectType GetType() const override { return stAccount; }
    std::string GetSelectorName() const override { return "会计科目选择"; }
    bool Select(const std::string&, const std::string&, int64_t) override { return true; }
    // The account window; the silent abort answers False, server failures pass on.
    bool ChildSelect(const std::string& AParentCodeList, bool AOnlyLeaf, const std::string& ASearchText) override;
    int64_t GetResultId() override { return resultId_; }

private:
    int64_t resultId_ = -1;
};

// A plain kind: caption, class field and layout name as given.
template <TqxSelectType T>
class TqxSimpleSelector : public TqxBaseInfoSelector {
public:
    using TqxBaseInfoSelector::TqxBaseInfoSelector;
    TqxSelectType GetType() const override { return T; }
    std::string GetSelectorName() const override;
    std::string ClassField() const override;
    std::string LayoutName() const override;
};
using TqxUserSelector = TqxSimpleSelector<stUser>;
using TqxShopSelector = TqxSimpleSelector<stShop>;
using TqxBillTypeSelector = TqxSimpleSelector<stBillType>;
using TqxMaterialFlowCompanySelector = TqxSimpleSelector<stMaterialFlowCompany>;
using TqxFactorySelector = TqxSimpleSelector<stFactory>;
using TqxVendorSelector = TqxSimpleSelector<stVendor>;
using TqxCustomerSelector = TqxSimpleSelector<stCustomer>;
using TqxPOSSelector = TqxSimpleSelector<stPOS>;

template <class T>
TqxSelectorClassRef SelectorClassOf(TqxSelectType type);

class TqxBaseInfoSelectController : public IqxBaseInfoSelectController {
public:
    TqxBaseInfoSelectController();
    ~TqxBaseInfoSelectController() override;
    TqxBaseInfoSelectController(const TqxBaseInfoSelectController&) = delete;
    TqxBaseInfoSelectController& operator=(const TqxBaseInfoSelectController&) = delete;

    // Creates the window and registers the nine kinds (user, storehouse, shop,
    // account, partner, bill type, goods, logistics company, factory).
    void RegisterAllSelectors();
    // "该类型的选择器已经注册！<kind>" for a kind registered already.
    void RegisterSelector(TqxSelectorClassRef cls, TqxBaseInfoType type, std::unique_ptr<TqxBaseInfoCache> cache);
    bool SelectorRegistered(TqxSelectType type) const { return setups_.count(type) > 0; }
    TqxBaseInfoSelectorSetup* FindSelectorSetup(TqxSelectType type) const;
    TqxBaseInfoSelectorSetup* FindSelectorSetupByTableName(const std::string& name) const;
    ui::DBGridView* FindSelectView(TqxSelectType type) const;
    data::DataTable* FindTreeDataSource(TqxSelectType type) const;
    data::DataTable* FindSearchDataSet(TqxSelectType type) const;
    IqxBaseInfoSelector* GetSelector(TqxSelectType AType, bool AMultiSelect) override;
    Variant GetFieldValueByKey(TqxSelectType AType, const Variant& AKey, const std::string& AFieldName) override;
    // Every cache rebuilt from its dataset (after login).
    void InitFindCache();
    TqxBaseInfoSelector* GetCreatedSelector(TqxSelectType type);
    TfmSelect* Window() const { return window_.get(); }
    // Reacts to a change notice of a table: reloads its cache or drops the deleted
    // row, and shows the open window's rows again. False when no kind uses the table.
    bool TableChanged(const std::string& table, int64_t deletedId);

private:
    std::unique_ptr<TfmSelect> window_;
    std::map<TqxSelectType, TqxSelectorClassRef> classes_;
    std::map<TqxSelectType, std::unique_ptr<TqxBaseInfoSelector>> selectors_;
    std::map<TqxSelectType, std::unique_ptr<TqxBaseInfoSelectorSetup>> setups_;
};

// Made on first use; DestroyBaseInfoSelectController frees it (and clears SelectController).
TqxBaseInfoSelectController& BaseInfoSelectController();
bool BaseInfoSelectControllerExists();
void DestroyBaseInfoSelectController();

template <class T>
TqxSelectorClassRef SelectorClassOf(TqxSelectType type) {
    static const TqxSelectorClass cls{type, {}, [](TqxBaseInfoSelectController& r) -> std::unique_ptr<TqxBaseInfoSelector> {
                                          return std::make_unique<T>(r);
                                      }};
    return &cls;
}

}  // namespace qx
