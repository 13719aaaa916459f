// The bill module "qxBillActions.Library": answers IqxBillSupport by forwarding
// to the bill service (IsPostingBill to the system service) and shows what
// posting asks for in the shared rows window (TfmBillRows): goods that would go
// below zero, lines priced below their cost, goods without a cost price, the
// vouchers of a posted bill and the choice of a reference bill. UI thread only.
#pragma once
#include <memory>
#include <string>

#include "fuBillRows.h"
#include "qxBillIntf.h"
#include "qxClientModuleManager.h"
#include "qxDataTable.h"
#include "qxDBGridView.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

namespace qx {

// The columns of the goods that posting would take below zero.
std::vector<ui::GridColumn> NegativeStockColumns();
// The columns of the lines priced below their cost, prices in the account set's format.
std::vector<ui::GridColumn> BelowCostPriceColumns(const std::string& priceFormat);
// The columns of the bills to reference and of their lines, under captions.
std::vector<ui::GridColumn> RefBillColumns(const std::string& moneyFormat, const std::string& refBillTypeCode);
std::vector<ui::GridColumn> RefBillDetailColumns(const std::string& qtyFormat, const std::string& priceFormat,
                                                 const std::string& moneyFormat);
// The rows whose PARTNER_ID is partnerId first (0: as they are).
std::unique_ptr<data::DataTable> PartnerFirst(std::unique_ptr<data::DataTable> rows, int64_t partnerId);
// The lines of a reference bill with what is left of each ("LEFTQTY": QTY less
// QTY2, what other bills took), ticked where something is left.
std::unique_ptr<data::DataTable> WithLeftQty(const data::DataTable& lines);

class TqxBillActionsModule : public TqxClientModuleController, public IqxBillSupport {
public:
    std::string ModuleName() const override { return "qxBillActions.Library"; }
    TqxModuleType GetModuleType() const override { return mtBill; }
    // The bill windows of the module.
    void RegisterModuleActions() override;

    data::RemoteDataAdapter* GetBillDataAdapter() override;
    data::RemoteDataAdapter* GetBillAttachmentAdapter() override;
    data::DataTable* GetBillDataset(const std::string&) override { return nullptr; }
    bool HintForNegativeStock(int64_t ABillId, IqxBillGoods* AGoods, bool AIsRedWord) override;
    // The lines priced below their cost (none: true at once); answers whether to post.
    bool HintForLowCostPrice(int64_t ABillId, IqxBillGoods* AGoods) override;
    void ShowCredenceView(int64_t ABillId) override;
    bool BillCostInput(IqxBillActionHandler* AHandler) override;
    int64_t NextBillId(int64_t ABillId, const std::string& ABillTypeCode) override;
    int64_t PrevBillId(int64_t ABillId, const std::string& ABillTypeCode) override;
    bool RefBill(const std::string& ARefBillTypeCode, TqxRefBillObject* ARefBill) override;
    std::unique_ptr<TqxAuditedError> PreparePostBill(int64_t ABillId, bool AIsRedWord, const std::string& ABillTypeCode,
                                                     bool ACanNegativeStock, bool ATipWhenBelowCostPrice,
                                                     bool ATipWhenNegativeStock, bool AReloadCostPrice) override;
    void PostBill(const TqxBillPostInfo& APostInfo) override;
    std::string SaveBillData(int64_t ABillId, const Bytes& ADeltas, bool AFillCode) override;
    bool IsPostingBill() override;
    void SaveDiscardedBillData(int64_t ABillId, const Bytes& ADeltas) override;
    std::unique_ptr<TqxBillInfo> GetBillInfo(int64_t ABillId) override;
    std::unique_ptr<TqxGoodsArray> GetBillGoodsInfo(int64_t ABillId) override;
    std::unique_ptr<TqxMultiUnitInfo> GetMultiInfo(int64_t AGoodsId, double AQty) override;
    void AttachmentControl(int32_t AControlType, int64_t AAttachmentId, int32_t APublic) override;

    // The bill id the cost input window was last opened for (set by the bill handler).
    void SetCostInputBill(int64_t billId) { costBill_ = billId; }

    // The rows of a binary answer's first table (null when none).
    static std::unique_ptr<data::DataTable> FirstTable(const remoting::Value& v);

private:
    remoting::NamedRequest Call(const std::string& service, const std::string& operation,
                                std::initializer_list<std::pair<const char*, Variant>> in = {});
    std::shared_ptr<remoting::RemoteService> Service(const std::string& name);
    std::unique_ptr<data::RemoteDataAdapter> billAdapter_, attachmentAdapter_;
    int64_t costBill_ = 0;
};

}  // namespace qx
