// "qxRetailService": the cash desk. Terminals register in the account set's
// online POS list; retail bills are saved and posted in one call (the save
// lock, then the retail-post lock, both released after a 10 ms pause), hung-up
// bills (status 3) are picked up again or cleared, prices and VIP cards are
// looked up, and a terminal draws its retail codes. Pooled (50), one call at a
// time per instance, nothing kept between calls. The ids that name a user
// (auditor, bill maker) must be the session's user. A retail post and a bill
// post lock apart: when the database reports a conflict between them, the
// retail save or post is rolled back and run again within 5 s.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The retail service's 21 datasets and one command (built once, shared).
const data::Schema& RetailServiceSchema();

class TqxRetailService : public TqxSuperService, public services::IqxRetailService {
public:
    TqxRetailService();

    const data::Schema* GetSchema() const override { return &RetailServiceSchema(); }
    using TqxSuperService::GetSchema;

    std::unique_ptr<remoting::Binary> NewRetailBill(int64_t& ABillId,
                                                    const services::StringArray* ATableNameArray) override;
    void SaveRetailBill(int64_t ABillId, const remoting::Binary* ABillData, bool APostFlag,
                        const std::string& ABillCode, int64_t AAuditorId) override;
    bool GetVIPPrice(int64_t AGoodsId, int64_t AVIPId, Currency& ARETAILPRICE, Currency& AVIPPRICE,
                     double& ADISCOUNTRATE) override;
    std::unique_ptr<remoting::Binary> GetRetailBillPrint(int64_t ABillId,
                                                         const services::StringArray* ATableNameArray) override;
    void PostRetailBill(int64_t ABillId, const std::string& ABillCode, int64_t AAuditorId) override;
    std::unique_ptr<remoting::Binary> GetRetailBill(int64_t ABillId,
                                                    const services::StringArray* ATableNameArray) override;
    std::unique_ptr<remoting::Binary> GetRetailGoods(int64_t ABillId) override;
    std::string GetRetailBillCode(const std::string& ACurrentBillCode, int64_t APosId, bool AIsReturn) override;
    std::unique_ptr<remoting::Binary> GetBillGoodsForSelect(int64_t ABillId) override;
    std::string GetOnlinePosList() override;
    void RegisterPos(int64_t APosId) override;
    void UnregisterPos(int64_t APosId) override;
    bool IsPosRegistered(int64_t APosId, std::string& AUserName) override;
    std::unique_ptr<remoting::Binary> GetBillToPickup(int64_t AUserId,
                                                      const services::StringArray* ATableNameArray) override;
    void ClearHangUpBill(int64_t APosId) override;
    void GetRetailPriceInfo(int64_t AStorehouseId, int64_t AGoodsId, int64_t ACardId, Currency& ARetailPrice,
                            Currency& AVIPPrice, Currency& APromotionPrice, double& ADiscountRate,
                            int32_t& APriceType) override;
    int64_t GetPrevBillId(int64_t ACurrentBillId, bool ACanViewOtherBill, bool ACanDoReturn) override;
    int64_t GetNextBillId(int64_t ACurrentBillId, bool ACanViewOtherBill, bool ACanDoReturn) override;
    bool IsVIPUsed(int64_t AVIPCardId) override;
    std::unique_ptr<remoting::Binary> GetVipDataByCode(const std::string& ACode) override;

    // The operations this service serves.
    static std::vector<std::string> Operations();
    // What a save (and post) of a retail sale needs, before anything is written.
    void CheckRetailSave(const std::vector<data::Delta>& deltas, bool post);

private:
    // The retail post inside the call's transaction: sltRetailPost, then
    // P_AUDITBILL_EX; a refusal is raised with the procedure's text.
    void RetailPost(fb::Transaction& tr, int64_t billId, const std::string& code, int64_t auditorId);
    int64_t StepBillId(int64_t current, bool next, bool canViewOtherBill, bool canDoReturn);
    void CheckUser(int64_t userId, const char* what) const;
};

// Declares what each operation of the retail service needs.
void DeclareRetailServiceRights();

}  // namespace qx
