// The logistics collection and payment bills' window: one window for both, the
// kind setting what differs (captions, the account code of the open bills, the
// sign of the handling fee). The bill's lines are the accounts the money goes
// into or comes out of; below them the settlement grid assigns the bill's money
// to the partner's open bills with logistics money of the company. The window
// binds: the settlement's rules and server roads are its editor's
// (TqxMaterialFlowSettlementEditor). UI thread only.
#pragma once
#include <QAbstractTableModel>

#include <memory>

#include "fuBillAction.h"
#include "qxGridColumnController.h"
#include "qxMaterialFlowSettlementEditor.h"
#include "qxRemoteDataAdapter.h"

class QCheckBox;
class QComboBox;
class QTableView;

namespace qx {

class TqxSettlementModel;

class TfmMaterialFlowBill : public TqxBillActionForm {
public:
    TfmMaterialFlowBill(TqxActionHandler* owner, const TqxMaterialFlowBillKind& kind);

    void SetActionObject(TqxActionHandler* handler) override;
    // The settled bills' columns, laid out with the lines'.
    TqxGridColumnController* LowerGridColumns() override { return settlementColumns_.get(); }
    QWidget* GetFocusControl() override;
    void InitForm() override;
    void InitDetailColumns() override;
    void InitRefBillButtons() override {}
    // Lines are added and removed from the toolbar.
    void InitCustomButtons() override { AddButtons({actNewRecord, actDeleteRecord}, true); }
    void BillStatusChanged() override;
    void UpdateDetailInfo() override;
    void AfterFillBillData() override;
    void AfterNewBill() override;
    void InitExportHeaderControls(TqxBillDataExchange* AExchange) override;
    void UpdateActions() override;
    // Money columns and header editors by editing style ("cvBillDetail…",
    // "cvReceiveBillDetail…" column names, header control names).
    void ApplyEditingStyles(const std::vector<std::pair<std::string, std::string>>& AColumns,
                            const std::vector<std::pair<std::string, std::string>>& AHeaders);

    Currency DetailTotal();
    // The settlement rows of the bill from the server.
    void LoadSettlement(int64_t billId);
    // Saves the settlement rows; false when refused (the refused changes are
    // cancelled; a bill being posted stops).
    bool SaveSettlement(bool quiet);
    bool SettlementWritable() const;

    void actAutoAssignExecute();
    void actAssignSaveExecute();
    void actAssignBillExecute();

    const TqxMaterialFlowBillKind& Kind;
    // The finance service's adapters of the settlement rows and of the open bills.
    std::unique_ptr<data::RemoteDataAdapter> AssignedAdapter, AssignBillDataAdapter;
    // The settlement's rules, rows and server roads (made after the adapters it uses).
    const std::unique_ptr<TqxMaterialFlowSettlementEditor> Settlement;
    // Its tables: the settlement rows and the open bills.
    data::DataTable &cdsReceiveBillDetail, &cdsBillForAssign;
    QAction *actAutoAssign, *actAssignSave, *actAssignBill;
    QCheckBox* ckDisplayRedWordBill;
    QComboBox* edMaterialFlowCompany;
    QLineEdit* edHandleFee;
    QLabel* lblLeftMoney;
    QWidget* Panel1;
    QTableView* cvReceiveBillDetail;
    QLabel* lbAssignFooter;

private:
    TqxMaterialFlowBillState BillState();
    void RefreshSettlement();
    void RefreshLeftMoney();
    void FillCompanies();
    void ShowCompany();
    void OnBillFieldChange(const std::string& field);
    // A typed account, amount or remark of a line.
    bool SetDetailCell(int row, int column, const QVariant& value);
    TqxBillDetailModel* detailModel_ = nullptr;
    TqxSettlementModel* assignModel_ = nullptr;
    bool hooked_ = false, showingCompany_ = false;
    std::unique_ptr<TqxGridColumnController> settlementColumns_;
};

}  // namespace qx
