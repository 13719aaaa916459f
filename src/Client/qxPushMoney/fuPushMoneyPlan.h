// "提成方案管理": the commission plans whose days overlap a date range, with
// new, edit and delete through a plan editor of its own, and the usage dialog
// "提成方案采用明细" listing the goods or employees of a plan. UI thread only.
#pragma once
#include <QDialog>

#include <memory>

#include "fuActionForm.h"
#include "qxFormActions.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"

class QDateEdit;
class QLabel;

namespace qx {

class TqxPushMoneyPlanAction : public TqxFormAction {
public:
    static void RegisterSelf();
};

class TfmPushMoneyPlan : public TqxActionForm {
    Q_OBJECT
public:
    explicit TfmPushMoneyPlan(TqxActionHandler* owner);
    void InitForm() override;
    void InitToolBar() override;
    void UpdateActions() override;

    // The plans of the range; keeps the current plan current.
    void Query();
    void Refresh();

    QDateEdit* edBeginDate;
    QDateEdit* edEndDate;
    ui::DBGridView* cvQuery;
    QLabel* lbCount;
    data::DataTable cdsQuery{"PushMoneyPlan"};
    QAction *actQuery, *actNew, *actEdit, *actDelete, *actViewUsedInfo;

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
    virtual void actViewUsedInfoExecute();
};

class TfmPushMoneyPlanUsedInfo : public QDialog {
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
