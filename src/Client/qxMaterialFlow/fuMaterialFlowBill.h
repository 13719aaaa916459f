// The logistics collection and payment bills: one window and one handler for
// both, the kind setting what differs (captions, the account code of the open
// bills, the sign of the handling fee). The bill's lines are the accounts the
// money goes into or comes out of; below them the settlement grid assigns the
// bill's money to the partner's open bills with logistics money of the company.
// UI thread only.
#pragma once
#include <QAbstractTableModel>

#include <memory>

#include "fuBillAction.h"
#include "qxBillDataObject.h"
#include "qxBillPrinter.h"
#include "qxBillValidator.h"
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

class TfmMaterialFlowBill;

// The bill printer; a print-out of a bill that settles nothing has no page of settled bills.
class TqxMaterialFlowBillPrinter : public TqxBillPrinter {
public:
    using TqxBillPrinter::TqxBillPrinter;
    void PrepareReport(int64_t AStyleId) override;
};

class TqxMaterialFlowBillAction : public TqxBillActionHandler {
public:
    virtual const TqxMaterialFlowBillKind& Kind() const = 0;
    void InitConfig() override;
    void InitControlsEditingStyle() override;
    // The settled bills print as "结算明细".
    void RegisterPluginPrintDataObjects() override;
    void InitClasses() override;
    void SetDataSetStatus() override;
    void BeforeSave() override;
    // The bill's tables or settlement changes not yet on the server.
    bool Modified() override;
    void OpenBill(int64_t ABillId, bool ACheckToSave) override;
    bool NewBill() override;
    void SaveBill() override;
    void PostBill() override;
    void AfterPostBill() override;
    void RedWordBill() override;
    void DiscardBill() override;
    TfmMaterialFlowBill* Form() const;

    int64_t RememberedPartner = 0, RememberedCompany = 0;
    // The settlement rows with money, as the print-out gets them.
    data::DataTable PrintSettlement{"MaterialFlowBillAssign"};
};

class TqxMaterialFlowReceiveAction : public TqxMaterialFlowBillAction {
public:
    const TqxMaterialFlowBillKind& Kind() const override { return kMaterialFlowReceiveKind; }
    static void RegisterSelf();
};

class TqxMaterialFlowPayAction : public TqxMaterialFlowBillAction {
public:
    const TqxMaterialFlowBillKind& Kind() const override { return kMaterialFlowPayKind; }
    static void RegisterSelf();
};

class TqxMaterialFlowBillValidator : public TqxBillValidator {
public:
    using TqxBillValidator::TqxBillValidator;
    bool CheckBill() override;
};

class TqxMaterialFlowBillDataObject : public TqxBillDataObject {
public:
    using TqxBillDataObject::TqxBillDataObject;
    void DoDetailAfterInsert(data::DataTable& ATable) override;
};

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

class TfmMaterialFlowReceive : public TfmMaterialFlowBill {
public:
    explicit TfmMaterialFlowReceive(TqxActionHandler* owner) : TfmMaterialFlowBill(owner, kMaterialFlowReceiveKind) {}
};

class TfmMaterialFlowPay : public TfmMaterialFlowBill {
public:
    explicit TfmMaterialFlowPay(TqxActionHandler* owner) : TfmMaterialFlowBill(owner, kMaterialFlowPayKind) {}
};

}  // namespace qx
