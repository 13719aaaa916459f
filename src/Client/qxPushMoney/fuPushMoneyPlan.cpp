/*
 * Lists the commission plans of a date range and opens the plan editor or the usage dialog for the
 * focused one. New, edit and delete each build their own TqxPushMoneyPlanEditor, and a true result
 * leads to Refresh. Refresh queries through the action handler, whose DoQueryData also brings the
 * footer up to date, and then looks for the earlier plan by its ID_. The usage dialog is
 * independent of the list's table: it gets a plan id and a flag and fills a table of its own in
 * Load.
 */
#include "fuPushMoneyPlan.h"
#include "fuPushMoneyReport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDateTime.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxPushMoneyPlanEditor.h"
#include "qxQueryAction.h"
#include "qxRemoteDataAdapter.h"

namespace qx {

void TqxPushMoneyPlanAction::RegisterSelf() {
    RegisterPluginAction(0x67FA961C01135078, "提成方案管理", ActionClassOf<TqxPushMoneyPlanAction>(),
                         PluginFormClass<TfmPushMoneyPlan>(), atPushMoney);
}

// The footer is updated from a destructor, so it also runs when the query throws and the count
// then matches what the grid still holds. UpdateFooter may run during unwinding here, so it must
// not let an exception out.
void TqxPushMoneyPlanAction::DoQueryData() {
    struct Footer {
        TqxPushMoneyPlanAction* h;
        ~Footer() {
            if (auto* f = dynamic_cast<TfmPushMoneyPlan*>(h->GetActionForm())) f->UpdateFooter();
        }
    } footer{this};
    TqxQueryActionHandler::DoQueryData();
}

TfmPushMoneyPlan::TfmPushMoneyPlan(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName("PushMoneyPlan");
    // Only the date range is offered.
    cxGroupBox1->hide();
    SetQueryColumns({{"cvName", "提成方案名称", "NAME_"},
                     {"cvMaker", "制定人", "MAKERNAME"},
                     {"cvMd", "制定日期", "MD_", true, 0, -1, "yyyy-mm-dd"},
                     {"cvBeginDate", "开始日期", "BEGINDATE", true, 0, -1, "yyyy-mm-dd"},
                     {"cvEndDate", "结束日期", "ENDDATE", true, 0, -1, "yyyy-mm-dd"},
                     {"cvTypeName", "方案类型", "TYPENAME"},
                     {"cvState", "状态", "STATE"},
                     {"cvRemark", "备注", "REMARK"},
                     {"cvUsed", "采用情况", "USED"},
                     {"cvId", "Id_", "ID_", false},
                     {"cvType", "Type", "TYPE", false}});
    lbFooter = new QLabel(Panel1);
    lbFooter->setObjectName("lbFooter");
    lbFooter->setContentsMargins(6, 2, 6, 2);
    Panel1->layout()->addWidget(lbFooter);
    // UpdateFooter writes to lbFooter, so the label has to exist before this first call.
    UpdateFooter();
    // The actions are created in the constructor because InitToolBar and UpdateActions use their
    // pointers.
    actNew = NewAction("actNew", "新增", [this] { actNewExecute(); }, {}, 33);
    actEdit = NewAction("actEdit", "修改", [this] { actEditExecute(); }, {}, 68);
    actDelete = NewAction("actDelete", "删除", [this] { actDeleteExecute(); }, {}, 9);
    actViewUsedInfo = NewAction("actViewUsedInfo", "采用明细", [this] { actViewUsedInfoExecute(); }, {}, 145);
    GridPopupMenu->addSeparator();
    GridPopupMenu->addAction(actViewUsedInfo);
}

void TfmPushMoneyPlan::InitToolBar() {
    TfmQueryAction::InitToolBar();
    AddButtons({actNew, actEdit, actDelete}, false);
    AddButton(actViewUsedInfo, true);
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, true);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmPushMoneyPlan::InitForm() {
    TfmQueryAction::InitForm();
    // Runs the query as soon as the form is set up, so the list opens filled for the preset dates.
    ExecuteAction(actQuery);
}

void TfmPushMoneyPlan::UpdateActions() {
    TfmQueryAction::UpdateActions();
    // Edit and delete depend on the whole result, the usage action on the filtered rows. A filter
    // that hides every row therefore leaves edit and delete enabled, and their methods check the
    // focused record themselves.
    const bool rows = cdsQuery.Active() && !cdsQuery.IsEmpty();
    actEdit->setEnabled(rows);
    actDelete->setEnabled(rows);
    actViewUsedInfo->setEnabled(gdQuery->FilteredCount() > 0);
}

void TfmPushMoneyPlan::BindParams() {
    TfmQueryAction::BindParams();
    // Plans whose days overlap the range: begin before the day after its end,
    // end on or after its begin; the dates travel as typed values.
    QueryParams->AddParamMap("SHOPID", pcEqual, Variant(ClientConfig().ShopId));
    // The parameters cross over: a plan's begin is tested against the end of the range and its end
    // against the begin. For a range of 1 to 31 March, a plan from 20 February to 5 March is
    // listed, since it begins before 1 April and ends on or after 1 March.
    QueryParams->AddParamMap("BEGINDATE", pcLess, edEndDate, true);
    QueryParams->AddParamMap("ENDDATE", pcMajorOrEqual, edBeginDate);
}

void TfmPushMoneyPlan::cvQueryCellDblClick(Qt::MouseButton button) {
    if (button == Qt::RightButton) return;
    // The enabled state may be older than the table, so it is worked out again before it decides
    // whether the double click edits.
    UpdateActions();
    if (actEdit->isEnabled()) ExecuteAction(actEdit);
}

void TfmPushMoneyPlan::UpdateFooter() {
    ApplyColumnWidths(*gdQuery, {{"NAME_", 140}, {"TYPENAME", 130}, {"REMARK", 160}});
    lbFooter->setText(QStringLiteral("总共%1条提成方案").arg(gdQuery->FilteredCount()));
}

void TfmPushMoneyPlan::Refresh() {
    TqxQueryActionHandler* h = Handler();
    if (!h) return;
    // The id is read before the query, because the query refills the table and a record number
    // would no longer point to the same plan. Without a focused row it stays null and no row is
    // looked for afterwards.
    const Variant current =
        cdsQuery.Active() && gdQuery->FocusedRecNo() >= 0 ? gdQuery->FocusedValue("ID_") : Variant();
    // The query keeps the result's controls disabled while it fills the table.
    h->DoQueryData();
    gdQuery->RefreshRows();
    if (current.IsEmptyOrNull()) return;
    // Searches the filtered rows only. A plan that was deleted, left the date range or is filtered
    // out is not found, and the focus stays where the refresh put it.
    for (int row = 0; row < gdQuery->FilteredCount(); ++row)
        if (gdQuery->Model().Value(row, "ID_").AsInt64Def(0) == current.AsInt64()) {
            gdQuery->FocusRow(row);
            break;
        }
}

void TfmPushMoneyPlan::actNewExecute() {
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    // A false result means there is nothing new to show, so the query is spared.
    if (editor.NewPlan()) Refresh();
}

void TfmPushMoneyPlan::actEditExecute() {
    if (!cdsQuery.Active() || cdsQuery.IsEmpty() || gdQuery->FocusedRecNo() < 0) return;
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    if (editor.EditPlan(gdQuery->FocusedValue("ID_").AsInt64())) Refresh();
}

void TfmPushMoneyPlan::actDeleteExecute() {
    if (!cdsQuery.Active() || cdsQuery.IsEmpty() || gdQuery->FocusedRecNo() < 0) return;
    if (!TqxClientUtils::ChoiceYesNo("您确认要删除此提成方案吗？")) return;
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    // Deleting needs the plan's type as well as its id; a row without a type passes 0.
    if (editor.DeletePlan(static_cast<int>(gdQuery->FocusedValue("TYPE").AsInt64Def(0)),
                          gdQuery->FocusedValue("ID_").AsInt64()))
        Refresh();
}

void TfmPushMoneyPlan::actViewUsedInfoExecute() {
    if (gdQuery->FocusedRecNo() < 0) return;
    // The flag tells goods plans from employee plans. In the plan editor's type group 0 and 1 are
    // by goods, 2 and 3 by employee, so type 1 gives flag 0 and type 2 gives flag 1.
    TfmPushMoneyPlanUsedInfo dialog(gdQuery->FocusedValue("ID_").AsInt64(),
                                    gdQuery->FocusedValue("TYPE").AsInt64Def(0) > 1 ? 1 : 0, this);
    dialog.Load();
    RunModal(dialog);
}

// Builds the dialog around a table that is still empty; Load has to be called before it is shown.
TfmPushMoneyPlanUsedInfo::TfmPushMoneyPlanUsedInfo(int64_t planId, int flag, QWidget* parent)
    : TqxDialog(parent), PlanId(planId), Flag(flag) {
    setObjectName("fmPushMoneyPlanUsedInfo");
    setWindowTitle(QStringLiteral("提成方案采用明细"));
    resize(520, 360);
    auto* l = new QVBoxLayout(this);
    cvUsed = new ui::DBGridView(this);
    cvUsed->setObjectName("gdUsed");
    cvUsed->SetColumns({{"cvTypeName", "类型", "TYPENAME"},
                        {"cvObjectName", "名称", "OBJECTNAME"},
                        {"cvCd", "采用日期", "CD_"}});
    cvUsed->SetTable(&cdsUsed);
    l->addWidget(cvUsed, 1);
    lbCount = new QLabel(this);
    l->addWidget(lbCount);
    auto* exit = new QPushButton(QStringLiteral("关闭"), this);
    exit->setObjectName("btnExit");
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);
    // The only button: Enter presses it, as Esc does.
    exit->setDefault(true);
    l->addWidget(exit, 0, Qt::AlignRight);
}

void TfmPushMoneyPlanUsedInfo::Load() {
    // Closed first, so that a repeated Load starts from an empty table and does not mix two
    // answers.
    cdsUsed.Close();
    data::RemoteDataAdapter adapter(*Framework().GetROQueryService());
    adapter.SetGetDataCall("GetPusMoneyhPlanUsedInfo");
    adapter.GetDataCall().SetParam("APlanId", Variant(PlanId));
    adapter.GetDataCall().SetParam("AFlag", Variant(static_cast<int32_t>(Flag)));
    adapter.FillTable(cdsUsed);
    cvUsed->RefreshRows();
    lbCount->setText(QStringLiteral("总共%1个条目").arg(cdsUsed.RecordCount()));
}

}  // namespace qx
