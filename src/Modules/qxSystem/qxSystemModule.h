// The system module "qxSystem.Library": one controller that answers the
// framework's system-module interfaces by forwarding each method to the server
// operation of the same name (calls by name on the host's channel), keeps the
// lookup tables (named after the lookup service's datasets), the system tables,
// the named editing styles and the image lists, and hands pushed
// "SendMessageSink" events to the framework's message broker. UI thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "qxClientIntf.h"
#include "qxClientModuleManager.h"
#include "qxDataTable.h"
#include "qxEditStyles.h"
#include "qxBars.h"
#include "qxFrameworkIntf.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"
#include "qxReport.h"
#include "qxSelectorInterfaces.h"

namespace qx {

// Most accessors return raw pointers to tables, reports and adapters that the module itself owns.
// A caller must not delete them or keep them longer than the module lives. Results returned as
// unique_ptr belong to the caller instead.
class TqxSystemModule : public TqxClientModuleController,
                        public IqxClientSystem,
                        public IqxClientLogin,
                        public IqxFrameworkService,
                        public IqxClientBaseInfo,
                        public IqxBaseInfoLookupEx,
                        public IqxClientQuery,
                        public IqxClientBillPrint,
                        public IqxPromotion,
                        public IqxGoodsUtils {
public:
    TqxSystemModule();
    ~TqxSystemModule() override;
    std::string ModuleName() const override { return "qxSystem.Library"; }
    TqxModuleType GetModuleType() const override { return mtSystem; }
    // 修改密码, 权限设置.
    void RegisterModuleActions() override;

    // The datasets InitLookup asks for, in order.
    static const std::vector<std::string>& LookupDataSets();

    // IqxClientSystem
    std::shared_ptr<remoting::RemoteService> GetROService(const std::string& AServiceName) override;
    ui::EditStyle* GetEditStyle(const std::string& AStyleName) override;
    ui::ColorStyle* GetColorStyle(const std::string& AStyleName) override;
    // Filled with the system's pictures when first asked for (qxSystemImages.h).
    ui::ImageList* GetSmallImageList() override;
    ui::ImageList* GetLargeImageList() override;
    void InitChannel() override;
    int64_t GetId() override;
    std::string LoadDBConfig(int64_t AShopId) override;
    void SaveDBConfig(int64_t AShopId, const std::string& AValues) override;
    data::RemoteDataAdapter* GetSystemDataAdapter() override;
    data::DataTable* GetSystemDataTable(const std::string& ATableName) override;
    TDateTime GetServerTime() override;
    std::shared_ptr<remoting::EventSink> GetEventSinkImplObject() override;
    void NotifyBaseInfoChanged(const std::string& ALogicalName) override;

    // IqxClientLogin
    bool ClientLogin(const std::string& AUserId, const std::string& APassword, const std::string& AConnectionName,
                     std::string& AErrorMessage) override;
    void Logout() override;

    // IqxFrameworkService (GetId above)
    int64_t GetStepId(int32_t ACount) override;
    std::string GetUserInfosAsXML(const std::string& AProfileName) override;
    std::vector<std::string> GetConnections() override;
    std::string GetMenuData(const std::string& AProductCode, const std::string& AVersion) override;
    void SaveMenuData(const std::string& AProductCode, const std::string& AVersion,
                      const std::string& AMenuData) override;
    Bytes GetDataSet(const Variant& ASQL) override;
    std::unique_ptr<TqxServerVersionInfo> GetServerVersionInfo(const std::string& AProfileName) override;

    // IqxClientBaseInfo
    Bytes GetAnyGoodsById(int64_t AGoodsId) override;
    // Returned by unique_ptr, so the caller owns the result and can keep it after later calls,
    // unlike the shared tables handed out by raw pointer.
    std::unique_ptr<TqxGoodsBaseInfo> GetGoodsBaseInfo(int64_t AGoodsId) override;
    std::unique_ptr<TqxGoodsStockInfo> GetGoodsStockInfo(int64_t AGoodsId, int64_t AStoreHouseId,
                                                         TDateTime AStockCheckDate, int64_t ABatchId,
                                                         double AQty) override;
    std::unique_ptr<TqxGoodsArray> GetGoodsInfoList(const std::string& AGoodsIdList, int64_t APartnerId,
                                                    int64_t AStoreHouseId, TDateTime ABillDate,
                                                    TDateTime AStockCheckDate, int64_t AShopId, int32_t AInOutFlag,
                                                    bool AGetRecentPrice, bool AGetTrackInfo, bool AGetOtherPriceInfo,
                                                    bool AGetPromotionInfo, bool AGetMultiUnitInfo,
                                                    double AQTY) override;
    void SaveBaseInfo(const std::string& ALogicalName, const Bytes& ADelta) override;
    // The same object as GetReport and GetBillReport return. A layout or dataset put into it
    // through one accessor is seen through the others, so each use has to set it up afresh.
    report::Report* GetBaseInfoReport() override { return &Report(); }
    // Hands out the same table as GetPrintDataSource. Filling it through one accessor replaces the
    // rows seen through the other, and also those behind GetBaseInfoReportDataSet.
    data::DataTable* GetBaseInfoDataSet() override { return &baseInfoPrint_; }
    report::ReportDataSet* GetBaseInfoReportDataSet() override { return &baseInfoReportData_; }
    data::DataTable* GetPrintDataSource() override { return &baseInfoPrint_; }
    // Uses the same service as GetPrintTreeDataAdapter but its own slot, so a data call set on one
    // adapter does not replace the call set on the other.
    data::RemoteDataAdapter* GetBaseInfoPrintDataAdapter() override {
        return &Adapter(baseInfoPrintAdapter_, "qxBaseInfoService");
    }
    data::RemoteDataAdapter* GetPrintTreeDataAdapter() override {
        return &Adapter(printTreeAdapter_, "qxBaseInfoService");
    }
    data::DataTable* GetAliasDataSet() override { return &baseInfoAliases_; }
    // ALockingUser is an output. UnlockBaseInfoEditing takes neither type nor id, so the caller
    // cannot choose there which record is released.
    bool LockBaseInfoEditing(TqxBaseInfoType AType, int64_t AId, std::string& ALockingUser) override;
    void UnlockBaseInfoEditing() override;

    // IqxBaseInfoLookup(Ex)
    data::RemoteDataAdapter* GetLookupDataAdapter() override;
    data::DataTable* FindLookupTable(const std::string& ATableName) override;
    data::DataTable* GetLookupTable(const std::string& ATableName) override;
    data::DataTable* GetLookupDataSource(const std::string& ADataSourceName) override;
    void RefreshLookup(TqxBaseInfoType AType, int64_t AId) override;
    void InitLookup() override;
    // Reloads one of the lookups the client keeps (LookupDataSets); any other name asks nothing.
    void RefreshLookupByName(const std::string& ALogicalName) override;
    // The caller gets a table of its own here. The lookup accessors below lend the module's shared
    // tables instead.
    std::unique_ptr<data::DataTable> GetPartnerIncremental(TDateTime ALastUpdateTime) override;
    std::string GetBillTypeName(const std::string& ABillTypeCode) override;
    // Lookup returns a reference, so the pointers of this group are not null. The table may still
    // be without data, so callers test Active() before they read rows, as TqxUserRights::Load does
    // with the shops. The names are passed in upper case to match the keys of lookups_.
    data::DataTable* GetStoreHouseTreeSource() override { return &Lookup("STOREHOUSECLASS"); }
    data::DataTable* GetPartnerTreeSource() override { return &Lookup("PARTNERCLASS"); }
    data::DataTable* GetBillTypeLookupTable() override { return &Lookup("BILLTYPE"); }
    data::DataTable* GetDepartmentLookupTable() override { return &Lookup("DEPARTMENT"); }
    data::DataTable* GetEmployeeLookupTable() override { return &Lookup("EMPLOYEES"); }
    data::DataTable* GetAccountLookupTable() override { return &Lookup("ACCOUNT"); }
    // Returns the PARTNER dataset. The ACCOUNT dataset is reached through GetAccountLookupTable.
    data::DataTable* GetPartnerAccountTable() override { return &Lookup("PARTNER"); }
    data::DataTable* GetPosLookupTable() override { return &Lookup("POS"); }
    // TqxUserRights::Load reads ID_ and NAME_ from this table to list the shops a user can be
    // given, so both fields have to stay in the dataset.
    data::DataTable* GetShopLookupTable() override { return &Lookup("SHOP"); }
    data::DataTable* GetStoreHouseLookupTable() override { return &Lookup("STOREHOUSE"); }
    data::DataTable* GetPaymentTypeListSource() override { return &Lookup("PAYMENTTYPE"); }
    data::DataTable* GetGoodsClassTable() override { return &Lookup("GOODSCLASS"); }
    data::DataTable* GetMaterialFlowCompanyLookupTable() override { return &Lookup("MATERIALFLOWCOMPANY"); }
    data::DataTable* GetFactoryTreeSource() override { return &Lookup("FACTORYCLASS"); }
    data::DataTable* GetFactoryLookupTable() override { return &Lookup("FACTORY"); }

    // IqxClientQuery, IqxPromotion, IqxGoodsUtils
    data::RemoteDataAdapter* GetQueryDataAdapter() override;
    data::RemoteDataAdapter* GetTreeDataAdapter() override;
    report::Report* GetReport() override { return &Report(); }
    data::DataTable* GetDataSets(const std::string& AName) override;
    data::RemoteDataAdapter* GetDataSetAdapter(const std::string& AName) override;
    data::RemoteDataAdapter* GetGoodsDataAdapter() override;

    // IqxClientBillPrint
    data::RemoteDataAdapter* GetPrintDataAdapter() override { return &Adapter(billPrintAdapter_, "qxBillService"); }
    void GetPrintDataStreamer() override;
    report::Report* GetBillReport() override { return &Report(); }
    void DesignReport() override;
    void FilterAlias(int64_t AActionId) override;
    report::ReportDataSet* GetReportDataSet(const std::string& AName) override;
    data::DataTable* GetPrintDataSet(const std::string& AName) override;
    data::DataTable* GetPrintComponent(const std::string& AName) override;
    std::unique_ptr<TqxBillPrintedInfo> GetBillPrintedInfo(int64_t ABillId) override;

private:
    // report_ starts out null and this returns a reference, so the accessors go through here
    // instead of reading the member themselves.
    report::Report& Report();
    // Each pair in the list is a parameter name and its value. The names are matched at run time,
    // so a misspelt one passes the compiler. An operation without input can leave the list out.
    remoting::NamedRequest Call(const std::string& service, const std::string& operation,
                                std::initializer_list<std::pair<const char*, Variant>> in = {});
    data::DataTable& Lookup(const std::string& dataSet);
    // The slot is passed by non-const reference so that an empty one can be filled here and the
    // adapter stays owned by the member. Give every independent use its own slot, because callers
    // configure the adapter they receive.
    data::RemoteDataAdapter& Adapter(std::unique_ptr<data::RemoteDataAdapter>& slot, const char* service);

    ui::EditRepository styles_;
    ui::ImageList small_, large_;
    // Keyed by service name. The pointers are shared because GetROService gives its callers a
    // share in the ownership.
    std::map<std::string, std::shared_ptr<remoting::RemoteService>> services_;
    std::map<std::string, std::unique_ptr<data::DataTable>> lookups_;  // upper-case dataset names
    // As in lookups_, each table sits behind a unique_ptr, so a pointer handed out stays valid
    // while further names are added. Replacing the table of an existing name would leave earlier
    // callers with a dangling pointer; refill it instead.
    std::map<std::string, std::unique_ptr<data::DataTable>> systemTables_;
    std::unique_ptr<data::DataTable> promotionGoods_;
    // Declared after services_, so these adapters are destroyed before the module gives up its
    // share of the services.
    std::unique_ptr<data::RemoteDataAdapter> systemAdapter_, lookupAdapter_, queryAdapter_, treeAdapter_,
        promotionAdapter_, goodsAdapter_, billPrintAdapter_;
    std::shared_ptr<remoting::EventSink> sink_;
    // Printing: one report for bills, base information and queries.
    std::unique_ptr<report::Report> report_;
    // The report datasets below are built with the addresses of these tables. Keep the tables
    // declared first, so that they are constructed before the datasets and destroyed after them.
    data::DataTable cdsBill_{"BILL_PRINT"}, cdsBilldetail_{"BILLDETAIL_PRINT"}, cdsPartner_{"PARTNER"},
        cdsBillExtra_{"BILLEXTRA_PRINT"};
    // Each report dataset is tied to one table for the module's whole life. To print another bill,
    // refill the table; a different table object would not be seen by the report.
    report::ReportDataSet frxMaster_{"单据主体", &cdsBill_}, frxDetail_{"单据明细", &cdsBilldetail_},
        frxPartner_{"往来单位", &cdsPartner_}, frxBillExtra_{"单据附加", &cdsBillExtra_};
    data::DataTable mdsBillMasterAlias_{"BillAliases"}, mdsBillDetailAlias_{"DetailAliases"};
    // Both tables are lent out by address, through GetBaseInfoDataSet, GetPrintDataSource and
    // GetAliasDataSet, so they are plain members that keep their place while the module lives.
    data::DataTable baseInfoPrint_{"PRINT"}, baseInfoAliases_{"REPORT_ALIASES"};
    // Must stay below baseInfoPrint_, whose address it takes.
    report::ReportDataSet baseInfoReportData_{"基本信息", &baseInfoPrint_};
    std::unique_ptr<data::RemoteDataAdapter> baseInfoPrintAdapter_, printTreeAdapter_;
};

}  // namespace qx
