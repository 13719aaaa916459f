// The logistics collection and payment bills' window: one window for both, the
// kind setting what differs (captions, the account code of the open bills, the
// sign of the handling fee). The bill's lines are the accounts the money goes
// into or comes out of; below them the settlement grid assigns the bill's money
// to the partner's open bills with logistics money of the company. UI thread only.
#pragma once
#include <QAbstractTableModel>

#include <memory>

#include "fuBillAction.h"
#include "qxMaterialFlowSettlement.h"
#include "qxRemoteDataAdapter.h"

class QCheckBox;
class QComboBox;
class QTableView;

namespace qx {

// What sets the twins apart.
struct TqxMaterialFlowBillKind {
    bool Collection;
    const char *TotalCaption, *AccountCaption, *MoneyCaption, *BillTotalCaption, *MissingAccount;
};
extern const TqxMaterialFlowBillKind kMaterialFlowReceiveKind, kMaterialFlowPayKind;

class TfmMaterialFlowBill : public TqxBillActionForm {
public:
    TfmMaterialFlowBill(TqxActionHandler* owner, const TqxMaterialFlowBillKind& kind);

    void SetActionObject(TqxActionHandler* handler) override;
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

    // The detail amounts' total plus (collection) or less (payment) the handling fee.
    Currency AvailableAmount();
    Currency DetailTotal();
    Currency AssignedTotal();
    // The settlement rows of the bill from the server.
    void LoadSettlement(int64_t billId);
    // The partner's open bills of the company as new settlement rows.
    void LoadOpenBills(int64_t companyId, int64_t partnerId);
    void SetSettlementPartner(int64_t id);
    void SetSettlementCompany(int64_t id);
    // Saves the settlement rows; false when refused (the changes stay, so the
    // bill counts as modified and cannot be audited).
    bool SaveSettlement(bool quiet);
    // A typed amount of the settlement row: checked against its bounds.
    bool SetSettlementMoney(int recNo, const Variant& value);
    void SetAssignAll(int recNo, bool on);
    bool SettlementWritable() const;

    void actAutoAssignExecute();
    void actAssignSaveExecute();
    void actAssignBillExecute();

    const TqxMaterialFlowBillKind& Kind;
    data::DataTable cdsReceiveBillDetail{"MaterialFlowBillAssign"}, cdsBillForAssign{"MaterialFlowBillForAssign"};
    std::unique_ptr<data::RemoteDataAdapter> AssignedAdapter, AssignBillDataAdapter;
    QAction *actAutoAssign, *actAssignSave, *actAssignBill;
    QCheckBox* ckDisplayRedWordBill;
    QComboBox* edMaterialFlowCompany;
    QLineEdit* edHandleFee;
    QLabel* lblLeftMoney;
    QWidget* Panel1;
    QTableView* cvReceiveBillDetail;
    QLabel* lbAssignFooter;

private:
    TqxMaterialFlowSettlement Settlement();
    bool CheckBillExists();
    void RefreshSettlement();
    void RefreshLeftMoney();
    void SetSettlementOwner(int64_t id, bool partner);
    void FillCompanies();
    void ShowCompany();
    void OnBillFieldChange(const std::string& field);
    // A typed account, amount or remark of a line.
    bool SetDetailCell(int row, int column, const QVariant& value);
    TqxBillDetailModel* detailModel_ = nullptr;
    QAbstractTableModel* assignModel_ = nullptr;
    bool hooked_ = false, showingCompany_ = false;
};

}  // namespace qx
