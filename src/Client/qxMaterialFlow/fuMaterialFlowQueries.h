// The four logistics queries: balances per company ("物流公司应收应付查询"),
// a company's statement by bill with running balances and reconciliation marks
// ("物流公司往来对账"), the bills with logistics money ("物流单据结算查询")
// and the settlement history of one bill ("物流单据结算明细查询"). Each window
// opens the next with the current row. The windows bind: the rules on the
// result tables and the server calls are qxMaterialFlowQueryRules'. UI thread only.
#pragma once
#include <memory>

#include "fuQueryAction.h"
#include "fuQueryConditions.h"
#include "kzKeyValueEdit.h"
#include "qxQueryAction.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qx {

// ---- 1: balances per company ----

class TfmMaterialFlowAccountQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmMaterialFlowAccountQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    void BindParams() override;
    // A double click reconciles the row's company.
    void ShowRowBill() override;
    void actCheckAccountExecute();

    TkzBaseInfoEdit* edMaterialFlowCompany;
    QAction* actCheckAccount;
    std::unique_ptr<TqxQueryFooter> Footer;
};

class TqxMaterialFlowAccountQueryAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    static void RegisterSelf();
};

// ---- 2: statement by bill ----

class TfmCheckMaterialFlowAccountByBillQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmCheckMaterialFlowAccountByBillQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    QWidget* GetFocusControl() override { return edMaterialFlowCompany; }
    void BindParams() override;
    void actQueryExecute() override;
    // Balances before the period, then the running balances of the rows.
    void AfterQuery();
    // The local filter of the red-word box and the display mode (0 all, 1 reconciled, 2 not).
    void ApplyFilter();
    void SetDisplayMode(int mode);
    // "对账标志" changed on a row: written to the server at once.
    void CheckedChanged(int recNo);

    TkzBaseInfoEdit* edMaterialFlowCompany;
    QCheckBox* ckHideRedWord;
    QLineEdit *edPreRecieveRemain, *edPrePayRemain, *edPreRemain;
    QAction *actShowAll, *actShowChecked, *actShowUnChecked;
    int DisplayMode = 0;
    std::unique_ptr<TqxQueryFooter> Footer;

private:
    bool walking_ = false;
};

class TqxCheckMaterialFlowAccountByBillQueryAction : public TqxQueryActionHandler {
public:
    void DoAfterQueryData() override;
    // Opens the window, takes the company (the first parameter), "本年", queries.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
};

// ---- 3: bills with logistics money ----

class TfmMaterialFlowBillPaymentQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmMaterialFlowBillPaymentQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    QWidget* GetFocusControl() override { return edPartner; }
    void BindParams() override;
    // The bill type id of the choice; 0 for "全部".
    int64_t BillTypeId() const;
    // 0 all, 1 settled (LeftMoney = 0), 2 open.
    void SetDisplayMode(int mode);
    void actPaymentDetailExecute();

    TkzBaseInfoEdit *edPartner, *edEmployee, *edMaterialFlowCompany;
    QComboBox* edBillType;
    QAction *actShowAll, *actShowSettled, *actShowUnSettled, *actPaymentDetail;
    std::unique_ptr<TqxQueryFooter> Footer;
};

class TqxMaterialFlowBillPaymentQueryAction : public TqxQueryActionHandler {
public:
    void DoAfterQueryData() override;
    static void RegisterSelf();
};

// ---- 4: settlement history of a bill ----

class TfmMaterialFlowBillPaymentDetailQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmMaterialFlowBillPaymentDetailQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    void BindParams() override;

    QLineEdit* edBillCode;
    int64_t BillId = 0;
    std::unique_ptr<TqxQueryFooter> Footer;
};

class TqxMaterialFlowBillPaymentDetailQueryAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    void DoAfterQueryData() override;
    // Opens the window with the bill (p1), its code (p2), the dates (p3, p4) and
    // its logistics money (p5); queries.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
    Currency MaterialFlowMoney;
};

}  // namespace qx
