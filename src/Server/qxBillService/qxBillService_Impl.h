// "qxBillService": saving, numbering, posting and red-wording bills of the
// caller's account set, with the checks before posting, copies to drafts,
// discarding and deleting. Pooled (50), one call at a time per instance,
// nothing kept between calls; what a bill type is comes from the account
// set's BILLTYPETRAIT. Saves, posts,
// codes and copies are serialised by the server locks (save or post or copy
// before code; pre-post alone); a post locks its bill row first and is retried
// within 5 s when the database reports a conflict with a concurrent writer.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qxBillTypeTraits.h"
#include "qxLibrary_Intf.h"
#include "qxSuperService.h"

namespace qx {

// The bill service's datasets and commands (built once, shared).
const data::Schema& BillServiceSchema();

// The red-word copy of a posted bill in the caller's transaction: the source
// becomes status 2, the copy (id `copy`, status 1, code + "-红冲", SPECIAL_ID
// the source) takes its head, its lines with INOUT negated, its payment rows
// and serial numbers. P_AUDITBILL_EX with the red-word flag then posts it.
void MakeRedWordCopy(fb::Transaction& tr, int64_t source, int64_t copy, int64_t auditor);

// A bill type's traits as the account set holds them (BILLTYPETRAIT): of a type
// by its code, of a stored bill's type; a type without a row has the defaults.
billtypes::TqxBillTypeTraits TraitsOfType(fb::Transaction& tr, const std::string& code);
billtypes::TqxBillTypeTraits TraitsOfBill(fb::Transaction& tr, int64_t billId);

class TqxBillService : public TqxSuperService, public services::IqxBillService {
public:
    TqxBillService();

    const data::Schema* GetSchema() const override { return &BillServiceSchema(); }
    using TqxSuperService::GetSchema;

    // Save and codes.
    std::unique_ptr<remoting::Binary> NewBill(const std::string& ABillTypeCode,
                                              std::unique_ptr<services::BillInfo>& ABillInfo,
                                              const services::StringArray* aTableNameArray) override;
    std::unique_ptr<remoting::Binary> GetBillData(int64_t ABillId, const services::StringArray* aTableNameArray) override;
    std::string SaveBillData(int64_t ABillId, const remoting::Binary* ADeltas, bool AFillCode) override;
    std::string GetBillCode(int64_t ABillId) override;
    int32_t BillTypeCodeToId(const std::string& ATypeCode) override;

    // Posting, red word, copy, discard.
    std::unique_ptr<services::AuditedError> PreparePostBill(int64_t ABillId, bool IsRedWord,
                                                            const std::string& ABillTypeCode, bool ACanNegtiveStock,
                                                            bool ATipWhenBelowCostPrice, bool ATipWhenNegativeStock,
                                                            bool AReloadCostPrice) override;
    std::unique_ptr<remoting::Binary> GetNoCostPriceGoodsList(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetBelowCostPriceGoodsList(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetNegativeStockGoodsList(int64_t ABillId, int32_t AIsRedWording) override;
    void PostBill(const services::BillPostInfo* BillPostInfo) override;
    void CopyBillToDraft(int64_t ADestBillId, int64_t ASrcBillId, bool ANeedBuildCode, int64_t ABillTypeId) override;
    void SaveDiscardedBillData(int64_t ABillId, const remoting::Binary* ADeltas) override;
    void BatchDeleteBills(const services::LargeIntArray* ABillIds) override;

    // Look-ups and bills built from bills (qxBillService_Others.cpp).
    int64_t NextBillId(int64_t ABillId, const std::string& ABillTypeCode) override;
    int64_t PrevBillId(int64_t ABillId, const std::string& ABillTypecode) override;
    std::unique_ptr<services::GoodsBaseInfoArray> GetBillGoodsInfo(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetBillPrintData(int64_t ABillId, const services::StringArray* aTableNameArray) override;
    std::unique_ptr<services::BillInfo> GetBillInfo(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetBillPaymentType(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetStyles(int64_t AObjectId) override;
    std::unique_ptr<remoting::Binary> GetStyle(int64_t AStyleId) override;
    std::unique_ptr<remoting::Binary> GetBillCredence(int64_t ABillId) override;
    bool CheckBillExists(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetRefBill(const std::string& ABillTypeCode, TDateTime ABeginDate,
                                                 TDateTime AEnddate, int64_t AShopId, int64_t ABillMakerId,
                                                 int64_t AOperatorId, int64_t APartnerId, int32_t ACompletedStatus,
                                                 const std::string& ARemark, int32_t ABillStatus) override;
    std::unique_ptr<remoting::Binary> GetRefBillDetail(int64_t ARefBillId) override;
    std::unique_ptr<remoting::Binary> GetBillDataByStock(int64_t AStoreHouseId, TDateTime AStockCheckDate) override;
    void BuildBillFromOrderBill(int64_t ADestBillId, int64_t ASrcBillId, int32_t ADestBillTypeId, bool AIsMerge,
                                bool AIsNewBillCodeAfterSave, int64_t ABillMakerId, bool AIsRefBill,
                                int64_t AShopId) override;
    std::unique_ptr<services::MultiUnitInfo> GetMultiInfo(int64_t AGoodsId, double AQty) override;
    void ModifyVIPScore(int64_t ACardID, double ADeltaScore, int64_t AOperatorId,
                        const std::string& AProcessDescript) override;
    int64_t BillCodeToId(const std::string& ABillCode) override;
    std::string BillIdToCode(int64_t ABillId) override;
    int64_t GetBillTypeIdByBillId(int64_t ABillId) override;
    void StopOrderBill(int64_t ABillId) override;
    std::unique_ptr<remoting::Binary> GetSplitTemplete() override;
    std::unique_ptr<remoting::Binary> GetSplitTempleteDetail(int64_t ATempleteId) override;
    void SaveSplitTemplete(const remoting::Binary* ADeltas) override;
    void MergeStockCheckBill(const std::string& ABillIdListStr, TDateTime AStockCheckDate, int64_t ADestBillId,
                             bool ANeedFillCode) override;
    std::unique_ptr<services::GoodsRepairInfo> GetGoodsRepairInfo(int64_t AGoodsId,
                                                                  const std::string& ASequenceCode) override;
    int64_t BuildDoRepairBill(int64_t ARepairInBillId, int64_t ARepairInBillDetailId, bool ANeedBuildCode) override;
    int64_t BuildRepairOverBill(int64_t ARepairInBillId, int64_t ARepairInBillDetailId, bool ANeedBuildCode) override;
    std::unique_ptr<remoting::Binary> GetMaterialsData(int64_t ARepairInBillDetailId) override;
    std::unique_ptr<services::goodsStockInfo> GetAngencyGoodsInfo(int32_t AAngencyType, int64_t AParnterId,
                                                                  int64_t AGoodsId) override;
    std::unique_ptr<remoting::Binary> GetPriceProtect(int32_t AType) override;
    std::unique_ptr<remoting::Binary> GetPriceProtectDetail(int64_t APriceProtectId) override;
    int64_t BuildCommonFeeBill(int64_t ASrcBillId, bool ANeedBuildCode) override;
    std::unique_ptr<remoting::Binary> GetBillAttachment(int64_t AttachmentId) override;
    void AttachmentControl(int32_t AControlType, int64_t AId, int32_t AToAll) override;
    // UpdateData takes uploads of attachments only (qxBillService_Attachments.cpp).
    bool CanUpdateDataset(const data::DatasetDef& dataset) const override;
    std::unique_ptr<remoting::Binary> UpdateData(const remoting::Binary* aDelta) override;

    // The bill-code routine: takes sltBillCode, draws the type's next number
    // (committed at once) and composes the code. Runs on the call's transaction.
    std::string MakeBillCode(int64_t billId);
    // The type code of a bill; empty when the bill is missing.
    std::string BillTypeCodeOfBill(int64_t billId);
    // The lines of the bill still without a cost its type needs (the traits of the bill's type).
    std::unique_ptr<remoting::Binary> NoCostLines(int64_t billId, const billtypes::TqxBillTypeTraits& traits);

    // The operations this service serves.
    static std::vector<std::string> Operations();

    // Rights (qxBillRights.cpp).
    struct BillOwner {
        bool found = false;
        int64_t typeId = 0;
        std::string typeCode;
        int64_t makerId = -1;
    };
    BillOwner ReadBillOwner(int64_t billId);
    std::string TypeCodeOfTypeId(int64_t typeId);
    // The kind on the function guarding the type: the server's rights list, else (a type
    // this account set added) the RIGHTID of its traits row.
    void RequireBillPermit(const std::string& typeCode, TqxPermitType kind);
    void RequireBillOfOthers(const BillOwner& owner, bool modify);
    // A stored bill the caller may read; a missing one passes.
    void RequireReadBill(int64_t billId);
    // The kind on the stored bill's type and, for another's bill, "修改其它人单据".
    void RequireChangeBill(int64_t billId, TqxPermitType kind);
    // What a save of the deltas needs, before anything is written.
    void CheckBillSave(int64_t billId, const std::vector<data::Delta>& deltas);
    void CheckMinSalePrice(const data::Delta& delta, const data::DeltaChange& change);
};

// Declares what each operation of the bill service needs.
void DeclareBillServiceRights();

// The code from its parts (the text "无" marks an absent date part or
// delimiter): prefix, delimiter 1, the date in the date format, delimiter 2,
// the number padded with zeros to the number format's width, never cut.
std::string ComposeBillCode(const std::string& prefix, const std::string& delimiter1, const std::string& dateFormat,
                            const std::string& delimiter2, const std::string& numberFormat, int64_t number,
                            TDateTime billDate);

}  // namespace qx
