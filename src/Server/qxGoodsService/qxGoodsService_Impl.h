// "qxGoodsService": one goods family read and saved with its prices, discounts,
// units, commission plans, barcodes and quality reports; deleting a family,
// moving families to another class, price adjustment, barcodes, photos, where a
// goods is used, batches and serial numbers, and the checks before changing a
// goods' cost method or serial-number management. Pooled (50), one call at a
// time per instance, nothing kept between calls.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The goods service's datasets and command (built once, shared).
const data::Schema& GoodsServiceSchema();

class TqxGoodsService : public TqxSuperService, public services::IqxGoodsService {
public:
    TqxGoodsService();

    const data::Schema* GetSchema() const override { return &GoodsServiceSchema(); }
    using TqxSuperService::GetSchema;
    bool CanUpdateDataset(const data::DatasetDef& dataset) const override;

    std::unique_ptr<remoting::Binary> GetGoodsPriceInfo(int64_t AGoodsid, int64_t AShopId) override;
    std::unique_ptr<remoting::Binary> GetGoodsInfoById(int64_t AGoodsId, const services::StringArray* aTableNameArray) override;
    void SaveGoodsInfo(int64_t AGoodsId, const remoting::Binary* ADeltas) override;
    void DeleteGoods(int64_t AGoodsId) override;
    void ChangeGoodsClass(const std::string& AGoodsIdList, int64_t ANewClassId) override;
    bool CanChangeSequenceFlag(int64_t AGoodsId, bool ANewCan, std::string& AMessage) override;
    bool IsGoodsUsed(int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetPrePrices(int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetPreDiscs(int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetAllGoodsPrices() override;
    void SaveAdjustedPrices(const remoting::Binary* ABinary) override;
    std::unique_ptr<remoting::Binary> GetGoodsBatch(int64_t AGoodsId, int64_t AStorehouseId, bool AIncludeZeroQty) override;
    std::unique_ptr<remoting::Binary> GetGoodsPhoto(int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetGoodsBatchForSelect(int64_t AGoodsId, int64_t AStorehouseId, TDateTime ADate) override;
    bool CanChangeCostEcc(int64_t AGoodsId, std::string& AMessage) override;
    std::unique_ptr<services::GoodsInfo> GetGoodsInfoBySeqCode(int64_t AGoodsId, const std::string& ASeqCode) override;
    void SaveGoodsBarCodes(const remoting::Binary* ABinary) override;
    std::unique_ptr<remoting::Binary> GetGoodsUsedInfo(int64_t ABaseGoodsId) override;
    void GetGoodsBatchInfos(int64_t AGoodsId, int64_t AStorehouseId, std::string& ABatchCodeList,
                            std::string& AAreaList, std::string& AMadeDateList) override;

private:
    int64_t ShopId();
    std::unique_ptr<remoting::Binary> Stream(const std::vector<data::Dataset*>& datasets);
    // Applies the deltas of the stream among names, in that order, in one transaction.
    void SaveDeltas(const remoting::Binary* stream, const std::vector<std::string>& names);
    // A check procedure's answer: true when ACANCHANGE is 1; the message in AMESSAGE.
    bool CanChange(data::Dataset& ds, std::string& message);
};

// Declares what each operation of the service needs.
void DeclareGoodsServiceRights();

}  // namespace qx
