// What the framework asks of the outside system module: the interfaces its
// module object implements. The framework finds them with dynamic_cast on the
// module's controller ("supports"). Objects these answer belong to the module
// unless a method says the caller frees what it gets. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "qxDateTime.h"
#include "qxROMapping.h"
#include "qxTypes.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data
namespace remoting {
class RemoteService;
class EventSink;
}  // namespace remoting
namespace report {
class Report;
class ReportDataSet;
}  // namespace report
namespace ui {
class EditStyle;
class ColorStyle;
class ImageList;
}  // namespace ui

class IqxClientSystem {
public:
    virtual ~IqxClientSystem();
    // The named service on the host's channel; its operations' parameters come
    // from the server's definition.
    virtual std::shared_ptr<remoting::RemoteService> GetROService(const std::string& AServiceName) = 0;
    virtual ui::EditStyle* GetEditStyle(const std::string& AStyleName) = 0;
    virtual ui::ColorStyle* GetColorStyle(const std::string& AStyleName) = 0;
    virtual ui::ImageList* GetSmallImageList() = 0;
    virtual ui::ImageList* GetLargeImageList() = 0;
    // Prepares the remoting link (called by every AppInit).
    virtual void InitChannel() = 0;
    virtual int64_t GetId() = 0;
    virtual std::string LoadDBConfig(int64_t AShopId) = 0;
    virtual void SaveDBConfig(int64_t AShopId, const std::string& AValues) = 0;
    virtual data::RemoteDataAdapter* GetSystemDataAdapter() = 0;
    // "cdsStyles", "cdsPermit", "cdsShopPermit", "cdsStorehousePermit", "cdsUserPermit".
    virtual data::DataTable* GetSystemDataTable(const std::string& ATableName) = 0;
    virtual TDateTime GetServerTime() = 0;
    // The object the event receiver hands "SendMessageSink" events to; it passes
    // each message text to the client message broker.
    virtual std::shared_ptr<remoting::EventSink> GetEventSinkImplObject() = 0;
    virtual void NotifyBaseInfoChanged(const std::string& ALogicalName) = 0;
};

class IqxClientLogin {
public:
    virtual ~IqxClientLogin();
    virtual bool ClientLogin(const std::string& AUserId, const std::string& APassword,
                             const std::string& AConnectionName, std::string& AErrorMessage) = 0;
    virtual void Logout() = 0;
};

class IqxClientBaseInfo {
public:
    virtual ~IqxClientBaseInfo();
    // The goods row as a data stream.
    virtual Bytes GetAnyGoodsById(int64_t AGoodsId) = 0;
    // Null for an unknown goods; the caller owns the answer.
    virtual std::unique_ptr<TqxGoodsBaseInfo> GetGoodsBaseInfo(int64_t AGoodsId) = 0;
    virtual std::unique_ptr<TqxGoodsStockInfo> GetGoodsStockInfo(int64_t AGoodsId, int64_t AStoreHouseId,
                                                                 TDateTime AStockCheckDate, int64_t ABatchId,
                                                                 double AQty) = 0;
    virtual std::unique_ptr<TqxGoodsArray> GetGoodsInfoList(const std::string& AGoodsIdList, int64_t APartnerId,
                                                            int64_t AStoreHouseId, TDateTime ABillDate,
                                                            TDateTime AStockCheckDate, int64_t AShopId,
                                                            int32_t AInOutFlag, bool AGetRecentPrice,
                                                            bool AGetTrackInfo, bool AGetOtherPriceInfo,
                                                            bool AGetPromotionInfo, bool AGetMultiUnitInfo,
                                                            double AQTY) = 0;
    virtual void SaveBaseInfo(const std::string& ALogicalName, const Bytes& ADelta) = 0;
    // Base-information printing: the module's report (shared with the bill and
    // query members), the printed table, its report dataset, the table as data
    // source, the adapters that fill it, and the field captions of the printed table.
    virtual report::Report* GetBaseInfoReport() = 0;
    virtual data::DataTable* GetBaseInfoDataSet() = 0;
    virtual report::ReportDataSet* GetBaseInfoReportDataSet() = 0;
    virtual data::DataTable* GetPrintDataSource() = 0;
    virtual data::RemoteDataAdapter* GetBaseInfoPrintDataAdapter() = 0;
    virtual data::RemoteDataAdapter* GetPrintTreeDataAdapter() = 0;
    virtual data::DataTable* GetAliasDataSet() = 0;
    virtual bool LockBaseInfoEditing(TqxBaseInfoType AType, int64_t AId, std::string& ALockingUser) = 0;
    virtual void UnlockBaseInfoEditing() = 0;
};

class IqxClientQuery {
public:
    virtual ~IqxClientQuery();
    virtual data::RemoteDataAdapter* GetQueryDataAdapter() = 0;
    virtual data::RemoteDataAdapter* GetTreeDataAdapter() = 0;
    // The report object of query printing.
    virtual report::Report* GetReport() = 0;
};

class IqxClientBillPrint {
public:
    virtual ~IqxClientBillPrint();
    virtual data::RemoteDataAdapter* GetPrintDataAdapter() = 0;
    // Not offered: "不支持的操作：%s".
    virtual void GetPrintDataStreamer() = 0;
    virtual report::Report* GetBillReport() = 0;
    // Not offered: "不支持的操作：%s".
    virtual void DesignReport() = 0;
    // Fills the alias tables with the captions of the action's bill type.
    virtual void FilterAlias(int64_t AActionId) = 0;
    // "frxMaster", "frxDetail", "frxPartner", "frxBillExtra"; null for another name.
    virtual report::ReportDataSet* GetReportDataSet(const std::string& AName) = 0;
    // "cdsBill", "cdsBilldetail", "cdsPartner", "cdsBillExtra"; null for another name.
    virtual data::DataTable* GetPrintDataSet(const std::string& AName) = 0;
    // The alias tables "mdsBillMasterAlias", "mdsBillDetailAlias" (FieldName,
    // displayCaption, IsVisible); null for another name.
    virtual data::DataTable* GetPrintComponent(const std::string& AName) = 0;
    virtual std::unique_ptr<TqxBillPrintedInfo> GetBillPrintedInfo(int64_t ABillId) = 0;
};

class IqxPromotion {
public:
    virtual ~IqxPromotion();
    // "cdsGoodsInfo": the table whose adapter the framework uses.
    virtual data::DataTable* GetDataSets(const std::string& AName) = 0;
    virtual data::RemoteDataAdapter* GetDataSetAdapter(const std::string& AName) = 0;
};

class IqxGoodsUtils {
public:
    virtual ~IqxGoodsUtils();
    virtual data::RemoteDataAdapter* GetGoodsDataAdapter() = 0;
};

}  // namespace qx
