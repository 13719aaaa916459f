// "qxQueryService": the reports and queries of the client. A report dataset of
// the schema is run by name either as SQL whose where clause the client's
// parameter list extends (ExecuteQuery: the where builder's typed conditions and
// restricted text forms over the dataset's own columns, values bound) or as a
// selectable procedure whose parameters are set by name (ExecuteQueryBySP: the
// session and shop parameters always from the server). Around them the warning
// counts, positions before a date, promotions, serial numbers and batches, the
// reconciliation mark and the repair controls. Pooled (50); an instance serves
// one call at a time and keeps nothing between calls.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxFbError.h"
#include "qxLibrary_Intf.h"
#include "qxSuperService.h"
#include "qxWhereBuilder.h"

namespace qx {

// The names of the 149 report datasets, in the order the schema declares them.
const std::vector<std::string>& QueryServiceDatasetNames();
// The service's datasets and the command P_REPAIRCONTROLS (built once, shared).
const data::Schema& QueryServiceSchema();

// The contract's parameter list as the where builder reads it.
std::vector<data::QueryParam> ToQueryParams(const services::qxQueryParamList* list);

class TqxQueryService : public TqxSuperService, public services::IqxQueryService {
public:
    TqxQueryService();

    const data::Schema* GetSchema() const override { return &QueryServiceSchema(); }
    using TqxSuperService::GetSchema;
    // Only deletions of feedback visits ("P_GETFEEDBACKHISTORY" rows).
    std::unique_ptr<remoting::Binary> UpdateData(const remoting::Binary* aDelta) override;

    std::unique_ptr<remoting::Binary> ExecuteQuery(const std::string& ADataSetName,
                                                   const services::qxQueryParamList* AParamList) override;
    std::unique_ptr<remoting::Binary> ExecuteQueryBySP(const std::string& ADataSetName,
                                                       const services::qxQueryParamList* AParamList) override;
    std::unique_ptr<remoting::Binary> GetTreeDataSet(int32_t ATreeType) override;
    std::unique_ptr<remoting::Binary> GetStockWarnData(int64_t AStoreHouseId, int64_t AShopId) override;
    void CheckStockWarn(int64_t AShopId, int32_t& ACount, int64_t& AStoreHouseId) override;
    int32_t CheckPartnerAccountWarn(int64_t AShopId) override;
    int32_t CheckOverLimitDayWarn(int64_t AShopId) override;
    std::unique_ptr<services::goodsStockInfo> GetPreGoodsStockInfo(int64_t AGoods_Id, int64_t AStoreHouse_id,
                                                                   int64_t AShopId, TDateTime ABeginDate) override;
    std::unique_ptr<services::AngencyStockInfo> GetPreAngencyStockInfo(int32_t AngencyType, int64_t AGoods_Id,
                                                                       int64_t APartner_id, int64_t AShopId,
                                                                       TDateTime ABeginDate) override;
    std::unique_ptr<remoting::Binary> GetPromotions(TDateTime AStartDate, TDateTime AEndDate, int64_t AStorehouseId,
                                                    int64_t APartnerId, int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetSequenceCode(int64_t AGoodsId, const Variant& AStoreHouseId, bool AIsHistory,
                                                      TDateTime ABeginDate, TDateTime AEndDate) override;
    std::unique_ptr<remoting::Binary> GetBatchList(int64_t AGoodsId, const Variant& AStoreHouseId, bool AIsHistory,
                                                   TDateTime ABeginDate, TDateTime AEndDate) override;
    bool CheckCompanyAccountWarn() override;
    void SetCheckedFlag(int32_t AFlag, int64_t AObjectId, int32_t AObjectType) override;
    std::unique_ptr<remoting::Binary> GetPusMoneyhPlanUsedInfo(int64_t APlanId, int32_t AFlag) override;
    void ApplyRepairControls(const services::RepairControls* ARepairControls) override;
    std::unique_ptr<remoting::Binary> GetFeedBackHistory(int64_t ARepairInDetailId) override;
    int32_t CheckRepairUnCompleteWarn() override;
    std::unique_ptr<services::RepairControls> LoadRepairControlInfo(int64_t ARepairInDetailId) override;
    int32_t CheckGoodsOverDateWarn(int32_t WarnType) override;
    int32_t GetTipBillCount(int32_t ATipType) override;

private:
    // Opens the dataset inside the transaction rule and answers it as a stream;
    // `sent`: the conditions or parameters the client sent for it.
    std::unique_ptr<remoting::Binary> Answer(data::Dataset& ds, const std::vector<data::QueryParam>& sent = {});
    // A report whose own result holds a text longer than its column is refused
    // in the system's words, naming the columns of that length; a value sent too
    // long, and other failures, return.
    void RefuseOverflow(const data::DatasetDef& def, const std::vector<data::QueryParam>& sent, const fb::FbError& e);
    // The number of rows the dataset answers (read in the call's transaction).
    int32_t CountRows(data::Dataset& ds);
    std::unique_ptr<remoting::Binary> SequenceOrBatch(const char* dataset, int64_t goodsId, const Variant& storeId,
                                                      bool isHistory, TDateTime begin, TDateTime end);
};

}  // namespace qx
