/*
 * Drives two commission query windows: a summary on the department tree and a plan-by-plan list
 * for one employee. In each pair the handler sets the service method, styles the grid and
 * refreshes the footer after a query, while the form declares the columns, the toolbar and the
 * binding of controls to query parameters. The summary passes an employee and two dates to the
 * detail window through the action controller, in a fixed order that the detail handler reads by
 * position. That handler fills its own controls first and then queries, because the query takes
 * its values from those controls.
 */
#include "fuPushMoneyReport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>

#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxDateTime.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

namespace {

// Keyed by data field, not by column name such as cvPushMoney; the fields must match those the
// detail form's constructor passes to SetQueryColumns.
const std::vector<TqxColumnStyle> kDetailStyles = {
    {"APLANPUSHMONEY", "StyleMoney", false}, {"APUSHMONEY", "StyleMoney", true}, {"APLANPUSHRATE", "StyleRate", false},
    {"ASALEMONEY", "StyleMoney", false},     {"ABACKMONEY", "StyleMoney", false}};

// The label is a child of Panel1, so Qt deletes it with the panel and the form's lbFooter pointer
// owns nothing. Panel1 must already have a layout when this runs.
QLabel* AddFooter(TfmQueryAction& form) {
    auto* footer = new QLabel(form.Panel1);
    footer->setObjectName("lbFooter");
    footer->setWordWrap(true);
    footer->setContentsMargins(6, 2, 6, 2);
    form.Panel1->layout()->addWidget(footer);
    return footer;
}

// The extension-property columns show in these forms.
void ShowExtensionColumns(ui::DBGridView& grid) {
    for (const char* c : {"cvP6", "cvP7", "cvP8", "cvP9"}) grid.ShowColumn(c, true);
}

}  // namespace

// ---- report ----

void TqxPushMoneyReportAction::RegisterSelf() {
    RegisterPluginAction(0x07E464E701135078, "销售提成报表", ActionClassOf<TqxPushMoneyReportAction>(),
                         PluginFormClass<TfmPushMoneyReport>(), atPushMoney);
}

// The base goes first, so the method name set here is the one that stays.
void TqxPushMoneyReportAction::OnInit() {
    TqxTreeQueryActionHandler::OnInit();
    SetQueryMethodName("ExecuteQueryBySP");
}

void TqxPushMoneyReportAction::InitControlsEditingStyle() {
    TqxTreeQueryActionHandler::InitControlsEditingStyle();
    if (auto* f = dynamic_cast<TfmPushMoneyReport*>(GetActionForm())) {
        // The styles are looked up by the dataset name, which the form's constructor sets to
        // P_PUSHMONEY_REPORT.
        ApplyColumnStyles(*f->gdQuery, ReportColumnStyles(f->cdsQuery.Name()));
        f->UpdateFooter();
    }
}

void TqxPushMoneyReportAction::DoQueryData() {
    // The footer follows the rows shown, also after a failed query.
    struct Footer {
        TqxPushMoneyReportAction* h;
        // Runs on a normal return and while an exception unwinds. The form is looked up at that
        // moment, so a missing form is skipped. UpdateFooter must not throw here: a destructor is
        // noexcept by default and an escaping exception would end the program.
        ~Footer() {
            if (auto* f = dynamic_cast<TfmPushMoneyReport*>(h->GetActionForm())) f->UpdateFooter();
        }
    } footer{this};
    TqxTreeQueryActionHandler::DoQueryData();
}

TfmPushMoneyReport::TfmPushMoneyReport(TqxActionHandler* owner) : TfmTreeQuery(owner) {
    // Must come before the columns are built: ReportColumns below, and later the styles, choose
    // their set by this name.
    cdsQuery.SetName("P_PUSHMONEY_REPORT");
    // The report's columns as the report families declare them.
    std::vector<ui::GridColumn> columns;
    // Column names are derived from the field: OBJECTCODE becomes cvOBJECTCODE.
    for (const TqxQueryColumn& c : ReportColumns(cdsQuery.Name()))
        columns.push_back({std::string("cv") + c.Field, c.Caption, c.Field, c.Visible});
    SetQueryColumns(std::move(columns));
    ShowExtensionColumns(*gdQuery);
    lbFooter = AddFooter(*this);
    // Created here because InitToolBar and UpdateActions use the pointer without a check.
    actShowDetail = NewAction("actShowDetail", "提成明细", [this] { actShowDetailExecute(); }, {}, 253);
    // Cleared first so that the detail command is the only entry put into the menu here.
    GridPopupMenu->clear();
    GridPopupMenu->addAction(actShowDetail);
}

void TfmPushMoneyReport::InitToolBar() {
    TfmTreeQuery::InitToolBar();
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButton(actShowDetail, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmPushMoneyReport::BindParams() {
    TfmTreeQuery::BindParams();
    QueryParams->AddParamMap("STARTDATE", pcMajorOrEqual, edBeginDate);
    QueryParams->AddParamMap("ENDDATE", pcLessOrEqual, edEndDate, true);
    // Bound as a function rather than a value, so the focused node need not be known at binding
    // time. If GetFocusedTreeId sets nothing, the default Variant is returned.
    QueryParams->AddParamMap("TREE_ID", pcEqual, [this] {
        Variant id;
        GetFocusedTreeId(id);
        return id;
    });
    // These four switches are fixed at 1; no control on this form changes them.
    for (const char* p : {"INCLUDESALEBILL", "INCLUDESALERETURNBILL", "INCLUDERETAILBILL", "INCLUDERETAILRETURNBILL"})
        QueryParams->AddParamMap(p, pcEqual, Variant(int32_t(1)));
}

void TfmPushMoneyReport::UpdateActions() {
    TfmTreeQuery::UpdateActions();
    // Detail is offered only for a row whose IsType is blank: null and spaces both trim to an
    // empty string, any other text disables the command. The order of the tests matters, since the
    // dataset, the field and the focused row are confirmed before the value is read.
    actShowDetail->setEnabled(cdsQuery.Active() && !cdsQuery.IsEmpty() && cdsQuery.FindField("IsType") >= 0 &&
                              gdQuery->FocusedRecNo() >= 0 &&
                              text::Trim(gdQuery->FocusedValue("IsType").AsStringDef("")).empty());
}

void TfmPushMoneyReport::UpdateFooter() {
    // Widths are applied on each call, so they are set again after every query and not just once
    // at start.
    ApplyColumnWidths(*gdQuery, {{"ISTYPE", 50}, {"OBJECTCODE", 130}, {"OBJECTNAME", 150}});
    lbFooter->setText(QString::fromStdString(GridFooterText(*gdQuery, "共计：%d 个条目")));
}

void TfmPushMoneyReport::actShowDetailExecute() {
    // Only the missing row is caught here; the IsType condition is checked in UpdateActions alone,
    // so another caller has to test it itself.
    if (gdQuery->FocusedRecNo() < 0) return;
    // Makes each editor parse the text typed so far, so a date still being edited is the one
    // passed on.
    for (QDateEdit* e : {edBeginDate, edEndDate}) e->interpretText();
    TqxParams params;
    // The detail handler reads these as Items(0) to Items(2), not by name: employee, begin date,
    // end date. Keep this order and append further ones at the end.
    params.AddParam("p1", gdQuery->FocusedValue("ObjectId"));
    params.AddParam("p2", QueryEditorValue(edBeginDate));
    params.AddParam("p3", QueryEditorValue(edEndDate));
    ActionController().ExecuteWithParams("提成明细查询", params);
}

// ---- detail ----

void TqxPushMoneyDetailQueryAction::RegisterSelf() {
    // The report opens this action by this very name in actShowDetailExecute; change both
    // together.
    RegisterPluginAction(0x13DDB93401135078, "提成明细查询", ActionClassOf<TqxPushMoneyDetailQueryAction>(),
                         PluginFormClass<TfmPushMoneyDetailQuery>(), atStockReport);
}

void TqxPushMoneyDetailQueryAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    SetQueryMethodName("ExecuteQueryBySp");
}

void TqxPushMoneyDetailQueryAction::InitControlsEditingStyle() {
    TqxQueryActionHandler::InitControlsEditingStyle();
    if (auto* f = dynamic_cast<TfmPushMoneyDetailQuery*>(GetActionForm())) {
        // Uses the fixed list at the top, unlike the report, which looks its styles up by dataset
        // name.
        ApplyColumnStyles(*f->gdQuery, kDetailStyles);
        f->UpdateFooter();
    }
}

void TqxPushMoneyDetailQueryAction::DoQueryData() {
    struct Footer {
        TqxPushMoneyDetailQueryAction* h;
        // Same scope guard as in the report handler: it also runs when the query throws.
        ~Footer() {
            if (auto* f = dynamic_cast<TfmPushMoneyDetailQuery*>(h->GetActionForm())) f->UpdateFooter();
        }
    } footer{this};
    TqxQueryActionHandler::DoQueryData();
}

// The base handler runs first because the form is only looked up afterwards. With no form or fewer
// than three parameters nothing is filled in or queried. The result is the base handler's in every
// case and does not tell whether the query succeeded.
bool TqxPushMoneyDetailQueryAction::ExecuteWithParams(const TqxParams& params) {
    TqxParams p;
    p.Assign(params);
    const bool result = TqxQueryActionHandler::ExecuteWithParams(p);
    auto* form = dynamic_cast<TfmPushMoneyDetailQuery*>(GetActionForm());
    if (!form || p.Count() < 3) return result;
    form->edEmployee->SetEditValue(p.Items(0).Value);
    auto date = [](const Variant& v) {
        // An empty date becomes 1899-12-30, day zero of Delphi and OLE date values. Otherwise only
        // year, month and day are kept and the time of day is dropped.
        if (v.IsEmptyOrNull()) return QDate(1899, 12, 30);
        const DateParts d = DecodeDateTime(v.AsDateTime());
        return QDate(d.year, d.month, d.day);
    };
    // The report's dates: no fast choice names them.
    {
        // Index -1 leaves the combo box without a selection. The blocker keeps that change from
        // reaching its listeners, and its scope ends before the dates are set.
        const QSignalBlocker block(form->edFastDate);
        form->edFastDate->setCurrentIndex(-1);
    }
    // Employee and dates must be in the controls before actQuery runs, since BindParams ties the
    // query parameters to these controls.
    form->edBeginDate->setDate(date(p.Items(1).Value));
    form->edEndDate->setDate(date(p.Items(2).Value));
    form->ExecuteAction(form->actQuery);
    return result;
}

TfmPushMoneyDetailQuery::TfmPushMoneyDetailQuery(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName("P_PUSHMONEYDETAIL_REPORT");
    auto* label = new QLabel("职员名称", cxGroupBox1);
    label->setObjectName("lblEmployee");
    edEmployee = new TkzBaseInfoEdit(cxGroupBox1);
    edEmployee->setObjectName("edEmployee");
    edEmployee->Properties().SelectType = stUser;
    edEmployee->Properties().DisplayField = "NAME_";
    edEmployee->Properties().OnlyLeaf = false;
    edEmployee->setFixedWidth(180);
    // The cast is unchecked: the group box must have a QHBoxLayout. The stretch added last keeps
    // the label and the editor from spreading over the free width.
    auto* row = static_cast<QHBoxLayout*>(cxGroupBox1->layout());
    row->addWidget(label);
    row->addWidget(edEmployee);
    row->addStretch(1);
    // Field names, the third value, are what the styles and widths elsewhere refer to; a renamed
    // field has to be changed there too.
    SetQueryColumns({{"cvBeginDate", "开始日期", "APLANBEGINDATE", true, 0, -1, "yyyy-mm-dd"},
                     {"cvEndDate", "结束日期", "APLANENDDATE", true, 0, -1, "yyyy-mm-dd"},
                     {"cvPlanName", "提成方案名称", "APLANNAME"},
                     {"cvPlanType", "提成方案类型", "APLANTYPE"},
                     {"cvLimit1", "方案下限", "ALIMIT1"},
                     {"cvLimit2", "方案上限", "ALIMIT2"},
                     {"cvPushRate", "提成比率", "APLANPUSHRATE"},
                     {"cvBaseQty", "提成基数", "ABASEQTY"},
                     {"cvPlanPushMoney", "方案提成金额", "APLANPUSHMONEY"},
                     {"cvPlanRemark", "方案备注", "APLANREMARK"},
                     {"cvSaleQty", "销售数量", "ASALEQTY"},
                     {"cvSaleMoney", "销售金额", "ASALEMONEY"},
                     {"cvBackMoney", "回款金额", "ABACKMONEY"},
                     {"cvPushMoney", "实际提成金额", "APUSHMONEY"},
                     {"cvOperator", "经手人", "AOPERATORNAME"},
                     {"cvGoodsCode", "商品编码", "AGOODSCODE"},
                     {"cvBarCode", "商品条码", "ABARCODE"},
                     {"cvGoodsName", "商品名称", "AGOODSNAME"},
                     {"cvSpecial", "规格", "ASPECIAL"},
                     {"cvUnit", "商品单位", "AUNIT"}});
    ShowExtensionColumns(*gdQuery);
    lbFooter = AddFooter(*this);
}

void TfmPushMoneyDetailQuery::InitToolBar() {
    TfmQueryAction::InitToolBar();
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmPushMoneyDetailQuery::BindParams() {
    TfmQueryAction::BindParams();
    // The parameter names differ from the report's STARTDATE and ENDDATE. The employee editor is
    // bound itself, so a value set by ExecuteWithParams and one picked by the user take the same
    // way.
    QueryParams->AddParamMap("ABEGINDATE", pcMajorOrEqual, edBeginDate);
    QueryParams->AddParamMap("AENDDATE", pcLessOrEqual, edEndDate, true);
    QueryParams->AddParamMap("AEmployeeId", pcEqual, edEmployee);
}

QWidget* TfmPushMoneyDetailQuery::GetFocusControl() { return edEmployee; }

void TfmPushMoneyDetailQuery::UpdateFooter() {
    // As in the report, widths are applied again with each footer update.
    ApplyColumnWidths(*gdQuery, {{"APLANNAME", 140}, {"APLANTYPE", 130}, {"AGOODSNAME", 140}});
    lbFooter->setText(QString::fromStdString(GridFooterText(*gdQuery, "共计:%d条明细")));
}

}  // namespace qx
