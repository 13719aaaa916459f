/*
 * Builds the repair module's three query windows and the handlers that open them. Each window's
 * constructor names its query, lists the result columns and sets their looks; the stock and
 * history windows also add condition editors, which BindParams later ties to query parameters. The
 * column helpers find columns by caption, so the list has to be set before them. Once a handler
 * has its window, it hides the serial number where that module is not loaded. The time-limit
 * window has no conditions and starts its own query.
 */
#include "RepairReports.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "kzKeyValueEdit.h"
#include "qxDBGridView.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"

namespace qx {

namespace {

// Named editing styles on the result columns of these captions.
void StyleColumns(ui::DBGridView* grid, std::initializer_list<const char*> captions, const char* style) {
    // Columns are matched by exact caption, and a caption that no column has is skipped silently.
    // The column keeps the address of the framework's style, not a copy, so the style has to
    // outlive the grid.
    auto& cols = grid->Model().Columns();
    for (auto& c : cols)
        for (const char* caption : captions)
            if (c.Caption == caption) c.Style = &Framework().GetEditStyle(style);
}

}  // namespace

// ---- the common window

TfmRepairReport::TfmRepairReport(TqxActionHandler* owner) : TfmQueryAction(owner) {
    // No date range: the date panel stays hidden, so its checks do not apply.
    plDateInput->setVisible(false);
    // Panel1 owns the label. The text shows zero lines until the first query replaces it.
    lblFooter = new QLabel(QString::fromUtf8("共计:0条明细"), Panel1);
    lblFooter->setObjectName("lblFooter");
    Panel1->layout()->addWidget(lblFooter);
}

void TfmRepairReport::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

// The base runs the query first, so the count belongs to the new result. It is the grid's filtered
// count: with 5 rows counted the footer reads 共计:5条明细. A dataset that is not active gives 0
// without asking the grid.
void TfmRepairReport::actQueryExecute() {
    TfmQueryAction::actQueryExecute();
    lblFooter->setText(QString::fromUtf8("共计:%1条明细").arg(cdsQuery.Active() ? gdQuery->FilteredCount() : 0));
}

// Label and editor are children of the condition box, which deletes them, so callers may keep the
// returned pointer but must not free it. Pairs stand in the order of the calls, label before
// editor.
TkzBaseInfoEdit* TfmRepairReport::AddLookup(const char* name, const char* caption, TqxSelectType type) {
    auto* label = new QLabel(QString::fromUtf8(caption), cxGroupBox1);
    auto* e = new TkzBaseInfoEdit(cxGroupBox1);
    e->setObjectName(name);
    e->Properties().SelectType = type;
    e->setFixedWidth(180);
    label->setBuddy(e);
    cxGroupBox1->layout()->addWidget(label);
    cxGroupBox1->layout()->addWidget(e);
    return e;
}

// The name edSequenceCode is special: that editor and its label are also kept in members, which
// BindParams and HideSequence use. An editor of another name is known only through the returned
// pointer.
QLineEdit* TfmRepairReport::AddText(const char* name, const char* caption) {
    auto* label = new QLabel(QString::fromUtf8(caption), cxGroupBox1);
    auto* e = new QLineEdit(cxGroupBox1);
    e->setObjectName(name);
    e->setFixedWidth(160);
    label->setBuddy(e);
    cxGroupBox1->layout()->addWidget(label);
    cxGroupBox1->layout()->addWidget(e);
    if (std::string(name) == "edSequenceCode") {
        edSequenceCode = e;
        lblSequenceCode = label;
    }
    return e;
}

// With the serial-number module loaded nothing is hidden. The editor is only made invisible, not
// deleted, so the parameter bound to it in BindParams still has a valid widget. The null check
// covers a window that never called AddText for it.
void TfmRepairReport::HideSequence(bool hideEditor) {
    if (Framework().Modules().SequenceLoaded()) return;
    gdQuery->ShowColumn("cvSequenceCode", false);
    if (hideEditor && edSequenceCode) {
        edSequenceCode->setVisible(false);
        lblSequenceCode->setVisible(false);
    }
}

// ---- the three windows

TfmRepairStockReport::TfmRepairStockReport(TqxActionHandler* owner) : TfmRepairReport(owner) {
    // Each column entry gives the column name, its caption and the result field. HideSequence
    // looks for the name cvSequenceCode, so the serial column has to keep it.
    cdsQuery.SetName("P_REPORT_REPAIRSTOCK");
    SetQueryColumns({{"cvCode", "商品编码", "OBJECTCODE"},
                     {"cvName", "商品名称", "NAME"},
                     {"cvBarCode", "条码", "BARCODE"},
                     {"cvSpecial", "规格", "SPECIAL"},
                     {"cvUnit", "单位", "UNIT"},
                     {"cvQty", "数量", "QTY"},
                     {"cvSequenceCode", "序列号", "SEQUENCECODE"}});
    // The captions here and in the next call repeat those of the column list. Renaming a column
    // there without changing them here loses its style.
    StyleColumns(gdQuery, {"数量"}, "StyleQty");
    SetRepairColumnLooks(gdQuery, {{"商品名称", 160, nullptr}, {"条码", 120, nullptr}, {"规格", 130, nullptr},
                                   {"序列号", 220, nullptr}});
    edGoods = AddLookup("edGoods", "商品名称", stGoods);
    AddText("edSequenceCode", "序列号");
    // The stretch comes after the last editor and takes the spare width, which keeps the
    // conditions together on the left. The cast relies on the condition box having a horizontal
    // box layout.
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
}

// Both editors come from the constructor, edSequenceCode by way of AddText, so they exist before
// anything can be bound.
void TfmRepairStockReport::BindParams() {
    QueryParams->AddParamMap("AGOODSID", pcEqual, edGoods);
    QueryParams->AddParamMap("ASequenceCode", pcEqual, edSequenceCode);
}

TfmRepairUncompleteReport::TfmRepairUncompleteReport(TqxActionHandler* owner) : TfmRepairReport(owner) {
    // No editors are added and BindParams is not overridden, so edSequenceCode stays null in this
    // window.
    cdsQuery.SetName("P_REPORT_REPAIRUNCOMPLETEWARN");
    SetQueryColumns({{"cvRepairInBillCode", "接件单号", "REPAIRINBILLCODE"},
                     {"cvRepairInBillDate", "接件日期", "REPAIRINBILLDATE"},
                     {"cvGoodsCode", "商品编码", "goodscode"},
                     {"cvGoodsName", "商品名称", "goodsNAME"},
                     {"cvBarCode", "条码", "BARCODE"},
                     {"cvSpecial", "规格", "SPECIAL"},
                     {"cvUnit", "单位", "UNIT"},
                     {"cvSequenceCode", "序列号", "SEQUENCECODE"},
                     {"cvRepairMan", "维修人", "REPAIRMAN"},
                     {"cvWarrantType", "保修情况", "WARRANTTYPE"},
                     {"cvRepairType", "维修类型", "REPAIRTYPE"},
                     {"cvPriority", "紧急度", "PRIORITY"},
                     {"cvAssignDate", "派工日期", "ASSIGNDATE"},
                     {"cvDays", "维修时限", "DAYS"},
                     {"cvCompleteDate", "完工日期", "COMLETEDATE"},
                     {"cvWarnDate", "预警日期", "WARNDATE"},
                     {"cvStatus", "任务状态", "STATUS"}});
    // The intake date uses the day format, while the assignment, completion and warning times use
    // the minute format.
    SetRepairColumnLooks(gdQuery, {{"接件单号", 140, nullptr}, {"接件日期", 90, kRepairDay}, {"商品编码", 70, nullptr},
                                   {"商品名称", 120, nullptr}, {"条码", 110, nullptr}, {"规格", 120, nullptr},
                                   {"单位", 40, nullptr}, {"序列号", 120, nullptr}, {"维修人", 60, nullptr},
                                   {"保修情况", 60, nullptr}, {"维修类型", 60, nullptr}, {"紧急度", 50, nullptr},
                                   {"派工日期", 120, kRepairMinute}, {"维修时限", 60, nullptr},
                                   {"完工日期", 120, kRepairMinute}, {"预警日期", 120, kRepairMinute},
                                   {"任务状态", 70, nullptr}});
}

void TfmRepairUncompleteReport::InitForm() {
    TfmRepairReport::InitForm();
    // Only the first call queries. The flag is set before the action runs, so a repeated InitForm,
    // even one during the query, does not start a second one.
    if (opened_) return;
    opened_ = true;
    ExecuteAction(actQuery);
}

TfmRepairHistoryReport::TfmRepairHistoryReport(TqxActionHandler* owner) : TfmRepairReport(owner) {
    cdsQuery.SetName("P_REPORT_REPAIRHISTORY");
    SetQueryColumns({{"cvRepairInDate", "接件日期", "REPAIRINDATE"},
                     {"cvRepairOverDate", "取件日期", "REPAIROVERDATE"},
                     {"cvPartnerName", "往来单位", "PARTNERNAME"},
                     {"cvGoodsCode", "商品编码", "GOODSCODE"},
                     {"cvGoodsName", "商品名称", "GOODSNAME"},
                     {"cvBarCode", "条码", "BARCODE"},
                     {"cvSpecial", "规格", "SPECIAL"},
                     {"cvUnit", "单位", "UNIT"},
                     {"cvSequenceCode", "序列号", "SEQUENCECODE"},
                     {"cvWarrantType", "保修情况", "WARRANTTYPE"},
                     {"cvRepairMan", "维修员", "REPAIRMAN"},
                     {"cvErrorDesc", "故障描述", "ERRORDESC"},
                     {"cvRepairType", "维修方式", "REPAIRTYPE"},
                     {"cvFee1", "配件费用", "FEE1"},
                     {"cvFee2", "维修费用", "FEE2"},
                     {"cvTotalMoney", "费用总计", "TOTALMONEY"},
                     {"cvRepairRemark", "维修备注", "REPAIRREMARK"}});
    // The three fee columns share the money style; they are found by the captions set just above.
    StyleColumns(gdQuery, {"配件费用", "维修费用", "费用总计"}, "StyleMoney");
    SetRepairColumnLooks(gdQuery, {{"接件日期", 90, kRepairDay}, {"取件日期", 90, kRepairDay}, {"往来单位", 120, nullptr},
                                   {"商品编码", 70, nullptr}, {"商品名称", 120, nullptr}, {"单位", 40, nullptr},
                                   {"序列号", 120, nullptr}, {"故障描述", 160, nullptr}});
    // The order of these calls is the order on screen: goods, serial number, partner, then the
    // stretch.
    edGoods = AddLookup("edGoods", "维修商品", stGoods);
    AddText("edSequenceCode", "序列号");
    edPartner = AddLookup("edPartner", "往来单位", stPartner);
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
}

// Same conditions as the stock window plus the partner. The parameter names belong to this
// window's query.
void TfmRepairHistoryReport::BindParams() {
    QueryParams->AddParamMap("AGOODSID", pcEqual, edGoods);
    QueryParams->AddParamMap("ASequenceCode", pcEqual, edSequenceCode);
    QueryParams->AddParamMap("APartnerId", pcEqual, edPartner);
}

// ---- actions

void TqxRepairReportAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    // Set after the base step, so it replaces whatever method name that step leaves.
    SetQueryMethodName("ExecuteQueryBySP");
}

void TqxRepairReportAction::BeforeCreateGridColumnController() {
    TqxQueryActionHandler::BeforeCreateGridColumnController();
    // The argument is true for the stock and history windows, which have a serial-number editor,
    // and false for the time-limit window, which has only the column. A form of another type, or
    // none, is left alone.
    if (auto* f = dynamic_cast<TfmRepairReport*>(GetActionForm()))
        f->HideSequence(dynamic_cast<TfmRepairUncompleteReport*>(f) == nullptr);
}

bool TqxRepairUncompleteReportAction::ExecuteWithParams(const TqxParams& params) {
    const bool r = TqxRepairReportAction::ExecuteWithParams(params);
    // The base call comes first because it may create the window. The query then runs whatever the
    // base returned, and it also refreshes a window that was already open, where opened_ stops
    // InitForm from querying again. Only the base's result goes back to the caller.
    if (auto* f = dynamic_cast<TfmRepairReport*>(GetActionForm())) f->ExecuteAction(f->actQuery);
    return r;
}

void TqxRepairStockReportAction::RegisterSelf() {
    // The inherited registration runs from each of the three RegisterSelf methods, so it has to
    // tolerate being repeated. The call after it ties the id to this handler and its window.
    TqxRepairReportAction::RegisterSelf();
    RegisterPluginAction(kRepairStockReportId, "维修品库存查询", ActionClassOf<TqxRepairStockReportAction>(),
                         PluginFormClass<TfmRepairStockReport>(), atRepair);
}

void TqxRepairUncompleteReportAction::RegisterSelf() {
    TqxRepairReportAction::RegisterSelf();
    RegisterPluginAction(kRepairUncompleteReportId, "维修时限报警", ActionClassOf<TqxRepairUncompleteReportAction>(),
                         PluginFormClass<TfmRepairUncompleteReport>(), atRepair);
}

void TqxRepairHistoryReportAction::RegisterSelf() {
    TqxRepairReportAction::RegisterSelf();
    RegisterPluginAction(kRepairHistoryReportId, "维修记录查询", ActionClassOf<TqxRepairHistoryReportAction>(),
                         PluginFormClass<TfmRepairHistoryReport>(), atRepair);
}

}  // namespace qx
