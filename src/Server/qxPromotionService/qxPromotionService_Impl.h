// "qxPromotionService": promotions with their goods (promotion price or
// discount), partners and storehouses; reading, saving, deleting and listing
// them, checking the goods of a new promotion against running ones, and whether
// a goods is in a promotion. Pooled (50), one call at a time per instance.
// A caller lists the goods to check in PROMOTION_IDS under a key of its own
// (UpdateData), then calls GoodsPromotionCheck, which removes that list.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The promotion service's datasets (built once, shared).
const data::Schema& PromotionServiceSchema();

class TqxPromotionService : public TqxSuperService, public services::IqxPromotionService {
public:
    TqxPromotionService();

    const data::Schema* GetSchema() const override { return &PromotionServiceSchema(); }
    using TqxSuperService::GetSchema;
    bool CanUpdateDataset(const data::DatasetDef& dataset) const override;

    std::unique_ptr<remoting::Binary> GetPromotion(int64_t APromotionId, const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetPromotionGoods(int64_t APromotionId) override;
    void SavePromotion(int64_t APromotionId, const remoting::Binary* ADataSetDeltas) override;
    std::unique_ptr<remoting::Binary> GetPromotions(TDateTime AStartDate, TDateTime AEndDate, int64_t AGoodsId,
                                                    int64_t AStorehouseId, int64_t APartnerId, int64_t AShopId) override;
    std::unique_ptr<services::PromotionGoods> GetGoodsPromotion(TDateTime ABillDate, int64_t AGoodsId,
                                                               int64_t AStorehouseId, int64_t APartnerId,
                                                               int64_t AShopId) override;
    void DeletePromotion(int64_t APromotionId) override;
    std::unique_ptr<remoting::Binary> QueryPromotionGoods(int64_t AGoodsId, int64_t AStorehouseId, int64_t APartnerId,
                                                          int64_t AShopId, int32_t APromotionType) override;
    bool IsGoodsInPromotion(int64_t AShopId, int64_t AGoodsId, int64_t AStorehouseId, int64_t APartnerId,
                            int32_t APromotionType, int64_t& APromotionId, std::string& APromotionName) override;
    std::unique_ptr<remoting::Binary> GoodsPromotionCheck(int64_t ASessionId, int32_t APromotionType,
                                                          TDateTime ABeginDate, TDateTime AEndDate) override;
};

// Declares what each operation of the service needs.
void DeclarePromotionServiceRights();

}  // namespace qx
