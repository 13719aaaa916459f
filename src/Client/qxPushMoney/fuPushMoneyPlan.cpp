#include "fuPushMoneyPlan.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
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

TfmPushMoneyPlan::TfmPushMoneyPlan(TqxActionHandler* owner) : TqxActionForm(owner) {
    auto* l = new QVBoxLayout(ClientArea());
    auto* dates = new QHBoxLayout;
    l->addLayout(dates);
    edBeginDate = new QDateEdit(ClientArea());
    edBeginDate->setObjectName("edBeginDate");
    edEndDate = new QDateEdit(ClientArea());
    edEndDate->setObjectName("edEndDate");
    const QDate today = QDate::currentDate();
    edBeginDate->setDate(QDate(today.year(), today.month(), 1));
    edEndDate->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
    InitDateEdits({edBeginDate, edEndDate});
    dates->addWidget(new QLabel(QStringLiteral("开始日期："), ClientArea()));
    dates->addWidget(edBeginDate);
    dates->addWidget(new QLabel(QStringLiteral("结束日期："), ClientArea()));
    dates->addWidget(edEndDate);
    dates->addStretch();
    cvQuery = new ui::DBGridView(ClientArea());
    cvQuery->setObjectName("gdQuery");
    cvQuery->SetColumns({{"cvName", "提成方案名称", "NAME_"},
                         {"cvMaker", "制定人", "MAKERNAME"},
                         {"cvMd", "制定日期", "MD_"},
                         {"cvBeginDate", "开始日期", "BEGINDATE"},
                         {"cvEndDate", "结束日期", "ENDDATE"},
                         {"cvTypeName", "方案类型", "TYPENAME"},
                         {"cvState", "状态", "STATE"},
                         {"cvRemark", "备注", "REMARK"},
                         {"cvUsed", "采用情况", "USED"}});
    cvQuery->SetTable(&cdsQuery);
    l->addWidget(cvQuery, 1);
    lbCount = new QLabel(ClientArea());
    lbCount->setObjectName("lbCount");
    l->addWidget(lbCount);
    actQuery = NewAction("actQuery", "查询", [this] { Query(); }, QKeySequence(Qt::Key_F5));
    actNew = NewAction("actNew", "新增", [this] { actNewExecute(); }, {}, 33);
    actEdit = NewAction("actEdit", "修改", [this] { actEditExecute(); }, {}, 68);
    actDelete = NewAction("actDelete", "删除", [this] { actDeleteExecute(); }, {}, 9);
    actViewUsedInfo = NewAction("actViewUsedInfo", "采用明细", [this] { actViewUsedInfoExecute(); }, {}, 145);
    cvQuery->setContextMenuPolicy(Qt::ActionsContextMenu);
    cvQuery->addAction(actViewUsedInfo);
    connect(cvQuery, &QAbstractItemView::doubleClicked, this, [this] {
        UpdateActions();
        if (actEdit->isEnabled()) ExecuteAction(actEdit);
    });
}

void TfmPushMoneyPlan::InitToolBar() {
    AddButtons({actNew, actEdit, actDelete}, false);
    AddButton(actViewUsedInfo, true);
    AddButtons({actQuickExport}, true);
    AddButton(actQuery, true);
    AddButton(actGridColumnCustomize, true);
    AddButton(actExit, true);
}

void TfmPushMoneyPlan::InitForm() {
    TqxActionForm::InitForm();
    RunGuarded([this] { Query(); });
}

void TfmPushMoneyPlan::UpdateActions() {
    TqxActionForm::UpdateActions();
    const bool rows = cdsQuery.Active() && !cdsQuery.IsEmpty();
    actEdit->setEnabled(rows);
    actDelete->setEnabled(rows);
    actViewUsedInfo->setEnabled(cvQuery->FilteredCount() > 0);
}

void TfmPushMoneyPlan::Query() {
    // Plans whose days overlap the range: begin before the day after its end,
    // end on or after its begin; the dates travel as typed values.
    TqxQueryParamObject params;
    params.AddParamMap("SHOPID", pcEqual, Variant(ClientConfig().ShopId));
    params.AddParamMap("BEGINDATE", pcLess, edEndDate, true);
    params.AddParamMap("ENDDATE", pcMajorOrEqual, edBeginDate);
    data::RemoteDataAdapter adapter(*Framework().GetROQueryService());
    adapter.SetGetDataCall("ExecuteQuery");
    adapter.GetDataCall().SetParam("ADataSetName", Variant(std::string("PushMoneyPlan")));
    adapter.GetDataCall().SetParamValue("AParamList", params.BuildParamList().Value);
    cdsQuery.DisableControls();
    try {
        adapter.FillTable(cdsQuery);
    } catch (...) {
        cdsQuery.EnableControls();
        cvQuery->RefreshRows();
        throw;
    }
    cdsQuery.EnableControls();
    cvQuery->RefreshRows();
    lbCount->setText(QStringLiteral("总共%1条提成方案").arg(cdsQuery.RecordCount()));
    if (cvQuery->FilteredCount() > 0) cvQuery->FocusFirst();
}

void TfmPushMoneyPlan::Refresh() {
    const Variant current = cdsQuery.Active() && !cdsQuery.IsEmpty() && cvQuery->FocusedRecNo() >= 0
                                ? cvQuery->FocusedValue("ID_")
                                : Variant();
    Query();
    if (current.IsEmptyOrNull()) return;
    for (int row = 0; row < cvQuery->FilteredCount(); ++row)
        if (cvQuery->Model().Value(row, "ID_").AsInt64Def(0) == current.AsInt64()) {
            cvQuery->FocusRow(row);
            break;
        }
}

void TfmPushMoneyPlan::actNewExecute() {
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    if (editor.NewPlan()) Refresh();
}

void TfmPushMoneyPlan::actEditExecute() {
    if (cdsQuery.IsEmpty() || cvQuery->FocusedRecNo() < 0) return;
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    if (editor.EditPlan(cvQuery->FocusedValue("ID_").AsInt64())) Refresh();
}

void TfmPushMoneyPlan::actDeleteExecute() {
    if (cdsQuery.IsEmpty() || cvQuery->FocusedRecNo() < 0) return;
    if (!TqxClientUtils::ChoiceYesNo("您确认要删除此提成方案吗？")) return;
    TqxPushMoneyPlanEditor editor(nullptr);
    editor.Init();
    if (editor.DeletePlan(static_cast<int>(cvQuery->FocusedValue("TYPE").AsInt64Def(0)),
                          cvQuery->FocusedValue("ID_").AsInt64()))
        Refresh();
}

void TfmPushMoneyPlan::actViewUsedInfoExecute() {
    if (cvQuery->FocusedRecNo() < 0) return;
    TfmPushMoneyPlanUsedInfo dialog(cvQuery->FocusedValue("ID_").AsInt64(),
                                    cvQuery->FocusedValue("TYPE").AsInt64Def(0) > 1 ? 1 : 0, this);
    dialog.Load();
    RunModal(dialog);
}

TfmPushMoneyPlanUsedInfo::TfmPushMoneyPlanUsedInfo(int64_t planId, int flag, QWidget* parent)
    : QDialog(parent), PlanId(planId), Flag(flag) {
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
    l->addWidget(exit, 0, Qt::AlignRight);
}

void TfmPushMoneyPlanUsedInfo::Load() {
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
