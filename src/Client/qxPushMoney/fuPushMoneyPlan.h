// "提成方案管理": the commission plans whose days overlap a date range, with
// new, edit and delete through a plan editor of its own, and the usage dialog
// "提成方案采用明细" listing the goods or employees of a plan. UI thread only.
#pragma once
#include <QDialog>

#include <memory>

#include "qxDialog.h"
#include "fuQueryAction.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"
#include "qxQueryAction.h"

class QLabel;

namespace qx {

class TqxPushMoneyPlanAction : public TqxQueryActionHandler {
public:
    void DoQueryData() override;
    static void RegisterSelf();
};

class TfmPushMoneyPlan : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmPushMoneyPlan(TqxActionHandler* owner);
    void InitForm() override;
    void InitToolBar() override;
    void UpdateActions() override;
    void BindParams() override;
    void cvQueryCellDblClick(Qt::MouseButton button) override;

    // Queries again and keeps the current plan current.
    void Refresh();
    void UpdateFooter();

    QLabel* lbFooter;
    QAction *actNew, *actEdit, *actDelete, *actViewUsedInfo;

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
    virtual void actViewUsedInfoExecute();
};

class TfmPushMoneyPlanUsedInfo : public TqxDialog {
    Q_OBJECT
public:
    TfmPushMoneyPlanUsedInfo(int64_t planId, int flag, QWidget* parent = nullptr);
    void Load();
    int64_t PlanId;
    int Flag;
    ui::DBGridView* cvUsed;
    QLabel* lbCount;
    data::DataTable cdsUsed{"P_PUSMONEYHPLANUSEDINFO"};
};

}  // namespace qx
