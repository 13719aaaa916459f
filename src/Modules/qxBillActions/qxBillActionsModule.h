// The bill module "qxBillActions.Library": answers IqxBillSupport by forwarding
// to the bill service (IsPostingBill to the system service) and shows the plain
// windows posting asks for: goods that would go below zero, goods without a cost
// price, the vouchers of a posted bill and the choice of a reference bill. UI
// thread only.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "qxBillIntf.h"
#include "qxClientModuleManager.h"
#include "qxDataTable.h"
#include "qxDBGridView.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

class QTableView;

namespace qx {

// The columns of the goods that posting would take below zero.
std::vector<ui::GridColumn> NegativeStockColumns();

// Every field of a table as a column under its own name; a "CHECKED" field is a
// check box the user ticks.
std::vector<ui::GridColumn> AllFieldColumns(const data::DataTable& table);

// A window with the rows of one table, a caption and the given buttons.
class TfmBillRows : public QDialog {
    Q_OBJECT
public:
    // Every field (AllFieldColumns).
    TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                QWidget* parent = nullptr);
    // Only the given columns, under their captions.
    TfmBillRows(const QString& caption, const QString& hint, std::unique_ptr<data::DataTable> rows, bool ask,
                std::vector<ui::GridColumn> columns, QWidget* parent = nullptr);
    QTableView* Grid() const { return grid_; }
    data::DataTable& Rows() { return *rows_; }

private:
    std::unique_ptr<data::DataTable> rows_;
    QTableView* grid_;
};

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
    bool HintForLowCostPrice(int64_t, IqxBillGoods*) override { return true; }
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
