// What the bill model asks of the outside bill module. Records a method answers
// belong to the caller; failures reach the caller as exceptions. UI thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qxROMapping.h"

namespace qx {
namespace data {
class DataTable;
class RemoteDataAdapter;
}  // namespace data

class IqxBillGoods;
class IqxBillActionHandler;
class TqxRefBillObject;

class IqxBillSupport {
public:
    virtual ~IqxBillSupport();
    virtual data::RemoteDataAdapter* GetBillDataAdapter() = 0;
    virtual data::RemoteDataAdapter* GetBillAttachmentAdapter() = 0;
    // Answers whether posting may go on.
    virtual bool HintForNegativeStock(int64_t ABillId, IqxBillGoods* AGoods, bool AIsRedWord) = 0;
    virtual void ShowCredenceView(int64_t ABillId) = 0;
    virtual bool BillCostInput(IqxBillActionHandler* AHandler) = 0;
    virtual int64_t NextBillId(int64_t ABillId, const std::string& ABillTypeCode) = 0;
    virtual int64_t PrevBillId(int64_t ABillId, const std::string& ABillTypeCode) = 0;
    virtual bool RefBill(const std::string& ARefBillTypeCode, TqxRefBillObject* ARefBill) = 0;
    // Null: the bill may be posted.
    virtual std::unique_ptr<TqxAuditedError> PreparePostBill(int64_t ABillId, bool AIsRedWord,
                                                             const std::string& ABillTypeCode, bool ACanNegativeStock,
                                                             bool ATipWhenBelowCostPrice, bool ATipWhenNegativeStock,
                                                             bool AReloadCostPrice) = 0;
    virtual void PostBill(const TqxBillPostInfo& APostInfo) = 0;
    virtual std::string SaveBillData(int64_t ABillId, const Bytes& ADeltas, bool AFillCode) = 0;
    virtual bool IsPostingBill() = 0;
    virtual void SaveDiscardedBillData(int64_t ABillId, const Bytes& ADeltas) = 0;
    virtual std::unique_ptr<TqxBillInfo> GetBillInfo(int64_t ABillId) = 0;
    virtual std::unique_ptr<TqxGoodsArray> GetBillGoodsInfo(int64_t ABillId) = 0;
    virtual std::unique_ptr<TqxMultiUnitInfo> GetMultiInfo(int64_t AGoodsId, double AQty) = 0;
    virtual void AttachmentControl(int32_t AControlType, int64_t AAttachmentId, int32_t APublic) = 0;
};

}  // namespace qx
