// "销售提成报表": sales and commission per department and employee of a date
// range, by the department tree (a department row descends into it) or as a
// list; "提成明细" opens "提成明细查询" for the current employee and dates,
// which lists plan by plan how his commission was reached. UI thread only.
#pragma once
#include <vector>

#include "fuActionForm.h"
#include "qxFormActions.h"
#include "qxDBGridView.h"
#include "qxDataTable.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;

namespace qx {

class TqxPushMoneyReportAction : public TqxFormAction {
public:
    static void RegisterSelf();
};

class TqxPushMoneyDetailQueryAction : public TqxFormAction {
public:
    // Opens the window (or brings the running one forward), then takes the
    // employee (p1) and the dates (p2, p3) and queries.
    bool ExecuteWithParams(const TqxParams& params) override;
    static void RegisterSelf();
};

class TfmPushMoneyReport : public TqxActionForm {
    Q_OBJECT
public:
    explicit TfmPushMoneyReport(TqxActionHandler* owner);
    void InitToolBar() override;
    void UpdateActions() override;
    void Query();
    // A department row descends into it, an employee row shows the detail.
    void OpenRow();
    void Up();
    int64_t GetFocusedTreeId() const { return tree_.empty() ? -1 : tree_.back(); }

    QDateEdit* edBeginDate;
    QDateEdit* edEndDate;
    QCheckBox* cbLineMode;
    ui::DBGridView* cvQuery;
    QLabel* lbSums;
    data::DataTable cdsQuery{"P_PUSHMONEY_REPORT"};
    QAction *actQuery, *actShowDetail, *actUp;

    virtual void actShowDetailExecute();

private:
    std::vector<int64_t> tree_;
};

class TfmPushMoneyDetailQuery : public TqxActionForm {
    Q_OBJECT
public:
    explicit TfmPushMoneyDetailQuery(TqxActionHandler* owner);
    void InitToolBar() override;
    QWidget* GetFocusControl() override;
    void Query();
    // Selects the employee (adding him when the list lacks him).
    void SetEmployee(int64_t id);

    QComboBox* edEmployee;
    QDateEdit* edBeginDate;
    QDateEdit* edEndDate;
    ui::DBGridView* cvQuery;
    QLabel* lbSums;
    data::DataTable cdsQuery{"P_PUSHMONEYDETAIL_REPORT"};
    QAction* actQuery;
};

}  // namespace qx
