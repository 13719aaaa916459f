/*
 * Reads, saves, deletes and checks promotions. Reading operations fill a named dataset or
 * procedure with parameters and return its rows as one binary stream; changing operations run
 * inside InTransaction. A promotion consists of a head row and three lists, for goods, partners
 * and storehouses, which are read together and saved together. GoodsPromotionCheck also depends on
 * rows kept in promotion_ids under a session id, which it removes once it has its answer.
 */
#include "qxPromotionService_Impl.h"

#include "qxFbStatement.h"
#include "qxLibrary_Invk.h"
#include "qxServerServices.h"
#include "qxText.h"

namespace qx {

using data::Condition;

TqxPromotionService::TqxPromotionService() : TqxSuperService("TqxPromotionService") {}

// Decides by the table a dataset writes to and not by the dataset's own name, and refuses whatever
// is not listed. PROMOTION_IDS is allowed here but is not among the names SavePromotion reads. A
// further promotion table to be saved there would have to be added in both places.
bool TqxPromotionService::CanUpdateDataset(const data::DatasetDef& dataset) const {
    for (const char* t : {"PROMOTION", "PROMOTIONWITHGOODS", "PROMOTIONWITHPARTNER", "PROMOTIONWITHSTOREHOUSE",
                          "PROMOTION_IDS"})
        if (text::SameText(dataset.targetTable, t)) return true;
    return false;
}

std::unique_ptr<remoting::Binary> TqxPromotionService::GetPromotion(int64_t APromotionId, const services::StringArray*) {
    // A negative id is answered with a stream that holds no dataset, without creating one. Id 0
    // goes on to the queries, as 0 can be a real id.
    if (APromotionId < 0) return std::make_unique<remoting::Binary>(data::DataStreamWriter().Finish());
    const Variant id(APromotionId);
    auto head = NewDataSet("PROMOTION");
    head->Where().Add("P.ID_", Condition::pcEqual, id);
    // Owns the three list datasets until the stream is written; WriteDataSets receives bare
    // pointers to them. The stream holds the head first, then goods, partners and storehouses, in
    // the order of the names below.
    std::vector<std::unique_ptr<data::Dataset>> lists;
    for (const char* name : {"PROMOTIONWITHGOODS", "PROMOTIONWITHPARTNER", "PROMOTIONWITHSTOREHOUSE"}) {
        lists.push_back(NewDataSet(name));
        lists.back()->Where().Add("PROMOTIONID", Condition::pcEqual, id);
    }
    return std::make_unique<remoting::Binary>(
        WriteDataSets({head.get(), lists[0].get(), lists[1].get(), lists[2].get()}));
}

std::unique_ptr<remoting::Binary> TqxPromotionService::GetPromotionGoods(int64_t APromotionId) {
    auto ds = NewDataSet("P_GETPROMOTIONGOODS");
    ds->SetParam("APROMOTIONID", Variant(APromotionId));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

void TqxPromotionService::SavePromotion(int64_t, const remoting::Binary* ADataSetDeltas) {
    auto deltas = ReadStreamDeltas(
        ADataSetDeltas, {"PROMOTION", "PROMOTIONWITHPARTNER", "PROMOTIONWITHSTOREHOUSE", "PROMOTIONWITHGOODS"});
    // With nothing to save, no transaction is begun.
    if (deltas.empty()) return;
    // The deltas of the head and of the lists go through one transaction, so a failure in one list
    // does not leave a half-saved promotion behind.
    InTransaction([&](fb::Transaction& tr) { ProcessDeltas(tr, deltas); });
}

void TqxPromotionService::DeletePromotion(int64_t APromotionId) {
    InTransaction([&](fb::Transaction& tr) {
        // The id is bound as a parameter. An id that matches no row deletes nothing, and the
        // caller is not told.
        fb::Statement st(tr, "delete from promotion where id_ = :ID");
        st.Set("ID", Variant(APromotionId));
        st.Execute();
    });
}

std::unique_ptr<remoting::Binary> TqxPromotionService::GetPromotions(TDateTime AStartDate, TDateTime AEndDate,
                                                                     int64_t AGoodsId, int64_t AStorehouseId,
                                                                     int64_t APartnerId, int64_t) {
    auto ds = NewDataSet("PROMOTION");
    // Both ends are included and compared with the time of day. An end date at 00:00 therefore
    // leaves out a promotion stamped 09:00 on that day; to cover the day the caller must pass its
    // last moment.
    ds->Where().Add("P.CD_", Condition::pcMajorOrEqual, Variant(AStartDate));
    ds->Where().Add("P.CD_", Condition::pcLessOrEqual, Variant(AEndDate));
    // A negative id means any; 0 is a real id.
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("ASTOREHOUSEID", Variant(AStorehouseId));
    ds->SetParam("APARTNERID", Variant(APartnerId));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

std::unique_ptr<services::PromotionGoods> TqxPromotionService::GetGoodsPromotion(TDateTime, int64_t, int64_t, int64_t,
                                                                                int64_t) {
    return std::make_unique<services::PromotionGoods>();
}

std::unique_ptr<remoting::Binary> TqxPromotionService::QueryPromotionGoods(int64_t AGoodsId, int64_t AStorehouseId,
                                                                           int64_t APartnerId, int64_t AShopId,
                                                                           int32_t APromotionType) {
    auto ds = NewDataSet("P_QUERYPROMOTIONGOODS");
    ds->SetParam("ASHOPID", Variant(AShopId));
    ds->SetParam("ASTOREHOUSEID", Variant(AStorehouseId));
    ds->SetParam("APARTNERID", Variant(APartnerId));
    // This parameter is named AGOODSID_IN, unlike the AGOODSID used in the other queries of this
    // class.
    ds->SetParam("AGOODSID_IN", Variant(AGoodsId));
    ds->SetParam("APROMOTIONTYPE", Variant(APromotionType));
    return std::make_unique<remoting::Binary>(WriteDataSets({ds.get()}));
}

// The promotion's id and name are written just before returning true. On false they keep what the
// caller had in them, so the result must be tested first.
bool TqxPromotionService::IsGoodsInPromotion(int64_t AShopId, int64_t AGoodsId, int64_t AStorehouseId,
                                             int64_t APartnerId, int32_t APromotionType, int64_t& APromotionId,
                                             std::string& APromotionName) {
    auto ds = NewDataSet("P_GOODS_INPROMOTION");
    ds->SetParam("AGOODSID", Variant(AGoodsId));
    ds->SetParam("ASHOPID", Variant(AShopId));
    ds->SetParam("ASTOREHOUSEID", Variant(AStorehouseId));
    ds->SetParam("APARTNERID", Variant(APartnerId));
    ds->SetParam("APROMOTIONTYPE", Variant(APromotionType));
    auto t = CreateCDS(*ds);
    // No row means not in a promotion. Otherwise the first row alone is looked at, and a null
    // AINPROMOTION reads as 0 and also gives false.
    if (t->IsEmpty()) return false;
    t->First();
    if (t->Value("AINPROMOTION").AsInt64Def(0) != 1) return false;
    APromotionId = t->Value("APROMOTIONID").AsInt64Def(0);
    APromotionName = t->Value("APROMOTIONNAME").AsStringDef("");
    return true;
}

// The goods to be checked are expected in promotion_ids under ASessionId before the call. Since
// the rows are deleted afterwards, a second check with the same session id needs them put in
// again.
std::unique_ptr<remoting::Binary> TqxPromotionService::GoodsPromotionCheck(int64_t ASessionId, int32_t APromotionType,
                                                                           TDateTime ABeginDate, TDateTime AEndDate) {
    auto ds = NewDataSet("P_PROMOTION_CHECK");
    ds->SetParam("ASESSIONID", Variant(ASessionId));
    ds->SetParam("APROMOTIONTYPE", Variant(APromotionType));
    ds->SetParam("ABEGINDATE", Variant(ABeginDate));
    ds->SetParam("AENDDATE", Variant(AEndDate));
    // Declared outside the lambda so that the answer outlives the transaction and is returned
    // after it has ended.
    Bytes answer;
    // The caller's list has served once it is answered.
    InTransaction([&](fb::Transaction& tr) {
        // The rows are written out before the delete, so the list is still there while the
        // procedure is read. If the delete throws, the exception leaves the method and no answer
        // is returned.
        answer = WriteDataSets({ds.get()});
        fb::Statement del(tr, "delete from promotion_ids where session_id = :KEY");
        del.Set("KEY", Variant(ASessionId));
        del.Execute();
    });
    return std::make_unique<remoting::Binary>(std::move(answer));
}

}  // namespace qx

// The rights are declared first, then the registration is returned with a factory that makes a new
// service object per call.
QX_REGISTER_SERVICE(qx::soPromotionService, "qxPromotionService", [] {
    qx::DeclarePromotionServiceRights();
    return qx::SuperServiceRegistration(
        "qxPromotionService", [] { return std::make_unique<qx::TqxPromotionService>(); },
        qx::services::TqxPromotionService_Invoker::Get(), qx::ContractOperations("qxPromotionService"));
});
