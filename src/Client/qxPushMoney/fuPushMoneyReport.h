// "销售提成报表": sales and commission per department and employee of a date
// range on the department tree form (a department row descends into it);
// "提成明细" opens "提成明细查询" for the current employee and the dates that
// stand in the editors, which lists plan by plan how his commission was
// reached. UI thread only.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "fuQueryAction.h"
#include "fuQueryColumns.h"
#include "fuTreeQueryAction.h"
#include "qxQueryAction.h"
#include "qxTreeQueryAction.h"

class QLabel;

namespace qx {

class TkzBaseInfoEdit;

class TqxPushMoneyReportAction : public TqxTreeQueryActionHandler {
public:
    TqxTreeType GetTreeType() const override { return ttDepartment; }
    void OnInit() override;
    void InitControlsEditingStyle() override;
    void DoQueryData() override;
    static void RegisterSelf();
};

class TqxPushMoneyDetailQueryAction : public TqxQueryActionHandler {
public:
    void OnInit() override;
    void InitControlsEditingStyle() override;
    void DoQueryData() override;
    // Opens the window (or brings the running one forward), then takes the
    // employee (p1) and the dates (p2, p3) and queries.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
};

class TfmPushMoneyReport : public TfmTreeQuery {
    Q_OBJECT
public:
    explicit TfmPushMoneyReport(TqxActionHandler* owner);
    void InitToolBar() override;
    void BindParams() override;
    void UpdateActions() override;
    void UpdateFooter();

    virtual void actShowDetailExecute();

    QAction* actShowDetail;
    QLabel* lbFooter;
};

class TfmPushMoneyDetailQuery : public TfmQueryAction {
    Q_OBJECT
public:
    explicit TfmPushMoneyDetailQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    void BindParams() override;
    QWidget* GetFocusControl() override;
    void UpdateFooter();

    TkzBaseInfoEdit* edEmployee;
    QLabel* lbFooter;
};

}  // namespace qx
