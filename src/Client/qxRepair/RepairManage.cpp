/*
 * Shows the repair tasks on a board and lets the user dispatch, stop, restart or follow up on
 * them. Query fills cdsQuery from the server, the grid displays it, and UpdateActions derives from
 * the focused row which bills can be opened. Dispatch, stop and follow-up work on the ticked rows
 * instead: RepairControl gathers their ids and opens TfmRepairControl. That dialog copies its
 * Control record into the editors, reads them back on OK, checks the result and sends it to the
 * server. After an accepted dialog the board queries again and returns to the row that was
 * focused.
 */
#include "RepairManage.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <tuple>

#include "qxDateEdit.h"
#include "fuGridCustomize.h"
#include "fuQueryAction.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxGridUtils.h"
#include "qxQueryPrinter.h"
#include "qxClientClasses.h"
#include "qxBaseInfoEditor.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFramework.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxQueryAction.h"
#include "qxRemoteService.h"
#include "qxText.h"

namespace qx {

namespace {

// Takes the calendar day with no time part. An invalid date is not handled here; ReadControl tests
// for that before it calls this.
TDateTime DateOf(const QDateEdit* e) {
    const QDate d = e->date();
    return EncodeDate(d.year(), d.month(), d.day());
}

QDate QDateOf(const Variant& v) {
    if (v.IsEmptyOrNull()) return QDate::currentDate();
    const TDateTime t = v.AsDateTime();
    // A TDateTime counts days from 1899-12-30, and the cast drops the time of day: 45000.75
    // becomes day 45000, which is 2023-03-15. An empty value gives today instead.
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(t.value));
}

// The employees (id, name) of the lookup service into a drop-down, "" first.
void FillEmployees(QComboBox* box) {
    data::DataTable t("EMPLOYEES");
    data::RemoteDataAdapter adapter(*Framework().GetROLookupService());
    adapter.SetGetDataCall("GetData");
    adapter.Fill(t);
    // The blank first entry carries id 0, the value ChosenId also returns when nothing is
    // selected. So 0 means no employee throughout the dialog.
    box->addItem(QString(), QVariant::fromValue<qlonglong>(0));
    for (t.First(); !t.Eof(); t.Next())
        box->addItem(QString::fromStdString(t.Value("NAME_").AsStringDef("")),
                     QVariant::fromValue<qlonglong>(t.Value("ID_").AsInt64Def(0)));
}

// Builds a drop-down whose entries have no data of their own. ReadControl works with their
// positions, so reordering or inserting an entry changes the value that is sent.
QComboBox* Choice(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}

int64_t ChosenId(const QComboBox* box) { return box->currentIndex() < 0 ? 0 : box->currentData().toLongLong(); }

QLineEdit* LineEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A day picker starting today.
QDateEdit* DayEdit(QWidget* parent, const char* name) {
    auto* e = new ui::DateEdit(QDate::currentDate(), parent);
    e->setObjectName(name);
    e->setCalendarPopup(true);
    e->setDisplayFormat("yyyy-MM-dd");
    return e;
}

}  // namespace

TqxRepairTaskGates RepairTaskGates(bool hasRows, const std::string& state) {
    const std::string s = text::Trim(state);
    // The state text decides both gates and must match the query's wording exactly, apart from
    // outer blanks. A row in 接件待审核 allows neither bill, 维修完成 allows both, and a state outside
    // these lists allows the repair bill alone. Without rows both gates are shut.
    return {hasRows && s != "接件待审核", hasRows && (s == "维修完成" || s == "待取件" || s == "已取件")};
}

void SetRepairColumnLooks(ui::DBGridView* grid, std::initializer_list<TqxRepairColumnLook> looks) {
    // Looks are matched by the visible caption, so the grid must have its columns first, and a
    // changed caption silently loses its look.
    auto& cols = grid->Model().Columns();
    for (size_t c = 0; c < cols.size(); ++c)
        for (const auto& l : looks) {
            if (cols[c].Caption != l.Caption) continue;
            // A null format or a width of 0 leaves that property as it was, so one entry can set
            // either or both.
            if (l.DateFormat) cols[c].DisplayFormat = l.DateFormat;
            if (l.Width > 0) grid->setColumnWidth(static_cast<int>(c), l.Width);
        }
}

void TqxRepairManageAction::RegisterPermitTypes(TqxActionDescriptor& d) {
    TqxFormAction::RegisterPermitTypes(d);
    // The same three permits are tested in UpdateActions to enable print, preview and export.
    d.AddPermitTypes({ptPrintPreview, ptPrint, ptExcel}, false);
}

void TqxRepairManageAction::DoGridCustomize() {
    if (auto* board = dynamic_cast<TfmRepairManage*>(GetActionForm())) board->CustomizeColumns();
}

void TqxRepairManageAction::RegisterSelf() {
    RegisterPluginAction(kRepairManageActionId, "维修管理", ActionClassOf<TqxRepairManageAction>(),
                         PluginFormClass<TfmRepairManage>(), atRepair);
}

// ---- the board ----

TfmRepairManage::TfmRepairManage(TqxActionHandler* owner, QWidget* parent) : TqxActionForm(owner, parent) {
    // Build order matters in this constructor: the editors come before the grid, the grid before
    // the actions that read it, and the column controller last, when the columns are in place.
    auto* l = new QVBoxLayout(ClientArea());
    auto* top = new QHBoxLayout;
    edBeginDate = new ui::DateEdit(ClientArea());
    edBeginDate->setObjectName("edBeginDate");
    edEndDate = new ui::DateEdit(ClientArea());
    edEndDate->setObjectName("edEndDate");
    edRepairInBillCode = new QLineEdit(ClientArea());
    edRepairInBillCode->setObjectName("edRepairInBillCode");
    edSequenceCode = new QLineEdit(ClientArea());
    edSequenceCode->setObjectName("edSequenceCode");
    lblSequenceCode = new QLabel(QString::fromUtf8("序列号"), ClientArea());
    InitDateEdits({edBeginDate, edEndDate});
    edFastDate = new QComboBox(ClientArea());
    edFastDate->setObjectName("edFastDate");
    edFastDate->setMaxVisibleItems(20);
    for (const char* e : kFastDateEntries) edFastDate->addItem(QString::fromUtf8(e));
    // Entries for which FastDateRange gives no range leave the two dates as the user set them.
    connect(edFastDate, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (const auto range = FastDateRange(entry, QDate::currentDate())) {
            edBeginDate->setDate(range->first);
            edEndDate->setDate(range->second);
        }
    });
    // Choosing a fast date (the list closed on it, or a key) runs the query.
    connect(edFastDate, &QComboBox::activated, this, [this] { ExecuteAction(actQuery); });
    // Set after the range handler is connected, so the two dates are filled at once. A change made
    // in code does not emit activated, so no query starts here, while the adapter and the action
    // do not exist yet.
    edFastDate->setCurrentIndex(6);  // 本年
    top->addWidget(new QLabel(QString::fromUtf8("日期选择"), ClientArea()));
    top->addWidget(edFastDate);
    top->addWidget(new QLabel(QString::fromUtf8("接件日期"), ClientArea()));
    top->addWidget(edBeginDate);
    top->addWidget(new QLabel(QString::fromUtf8("至"), ClientArea()));
    top->addWidget(edEndDate);
    top->addWidget(new QLabel(QString::fromUtf8("接件单号"), ClientArea()));
    top->addWidget(edRepairInBillCode);
    top->addWidget(lblSequenceCode);
    top->addWidget(edSequenceCode);
    edGoods = new TkzBaseInfoEdit(ClientArea());
    edGoods->setObjectName("edGoods");
    edGoods->Properties().SelectType = stGoods;
    edPartner = new TkzBaseInfoEdit(ClientArea());
    edPartner->setObjectName("edPartner");
    edPartner->Properties().SelectType = stPartner;
    top->addWidget(new QLabel(QString::fromUtf8("商品"), ClientArea()));
    top->addWidget(edGoods);
    top->addWidget(new QLabel(QString::fromUtf8("往来单位"), ClientArea()));
    top->addWidget(edPartner);
    top->addStretch();
    l->addLayout(top);
    gdQuery = new ui::DBGridView(ClientArea());
    gdQuery->setObjectName("gdQuery");
    // The third text of each entry is the query field the column shows, and other methods read
    // rows by these field names. The columns named here are the ones the code can address later,
    // such as the two serial number columns.
    std::vector<ui::GridColumn> columns = {
        {"cvSelected", "全选", "SELECTED", true, 100}, {"", "接件日期", "REPAIRINBILLDATE"},
        {"", "接件单号", "REPAIRINBILLCODE"}, {"", "接件人", "REPAIRINMAN"}, {"", "往来单位", "PARTNERNAME"},
        {"", "联系人", "LINKMAN"}, {"", "联系电话", "LINKTEL"}, {"", "联系地址", "LINKADDR"},
        {"", "商品编码", "GOODSCODE"}, {"", "商品条码", "BARCODE"}, {"", "商品名称", "GOODSNAME"},
        {"cvSequenceCode", "序列号", "SEQUENCECODE"}, {"", "规格", "SPECIAL"}, {"", "商品单位", "UNIT"},
        {"", "发票编号", "INVOICECODE"}, {"", "购买日期", "BUYDATE"}, {"", "保修期(天)", "WARRANTY"},
        {"", "保修情况", "WARRANTTYPE"}, {"", "故障描述", "ERRORDESC"}, {"", "处理建议", "SUGGEST"},
        {"", "预估费用", "ESTIMATEFEE"}, {"", "代用商品", "REPLACEGOODSNAME"},
        {"cvReplaceSequenceCode", "代用商品序列号", "REPLACESEQUENCECODE"}, {"", "是否归还", "RETURNTYPE"},
        {"", "紧急度", "PRIORITY"}, {"", "维修员", "REPAIRMAN"}, {"", "派工日期", "REPAIRSTARTDATE"},
        {"", "限定完成日期", "COMPLETEDATE"}, {"", "维修方式", "REPAIRTYPE"}, {"", "配件费用", "FEE1"},
        {"", "维修费用", "FEE2"}, {"", "费用总计", "TOTALMONEY"}, {"cvState", "当前状态", "STATE"},
        {"", "中止原因", "STOPWHY"}, {"", "最近回访日期", "FBDATE"}};
    // The fees in the money style (none loaded: as they are).
    const ui::SpinEditStyle* money = nullptr;
    // A style that cannot be found must not keep the board from opening. The pointer then stays
    // null and the fee columns get no style.
    try {
        money = &Framework().GetEditStyle("StyleMoney");
    } catch (const std::exception&) {
    }
    for (auto& c : columns)
        if (c.Field == "ESTIMATEFEE" || c.Field == "FEE1" || c.Field == "FEE2" || c.Field == "TOTALMONEY") c.Style = money;
    gdQuery->SetColumns(columns);
    gdQuery->SetTable(&cdsQuery);
    gdQuery->setColumnWidth(0, 40);
    SetRepairColumnLooks(gdQuery, {{"接件日期", 90, kRepairDay}, {"接件单号", 140, nullptr}, {"购买日期", 90, kRepairDay},
                                   {"派工日期", 120, kRepairMinute}, {"限定完成日期", 120, kRepairMinute},
                                   {"最近回访日期", 90, kRepairDay}});
    // unaudited intakes in blue, red-word copies in red
    gdQuery->Model().RowStyle = [this](int recNo, int role) -> QVariant {
        // Colours the text and nothing else; an empty answer leaves the other roles to the grid. A
        // record without a row in the model is skipped as well.
        if (role != Qt::ForegroundRole || recNo < 0) return {};
        const int row = gdQuery->Model().RowOfRecNo(recNo);
        if (row < 0) return {};
        const bool red = !gdQuery->Model().Value(row, "SPECIAL_ID").IsEmptyOrNull();
        const bool blue = gdQuery->Model().Value(row, "BILLSTATUS").AsInt64Def(0) == 2;
        // Red is tested first, so a red-word copy that is also unaudited shows in red.
        if (red) return QColor(Qt::red);
        if (blue) return QColor(Qt::blue);
        return {};
    };
    l->addWidget(gdQuery, 1);
    lblFooter = new QLabel(QString::fromUtf8("共计:0条明细"), ClientArea());
    lblFooter->setObjectName("lblFooter");
    l->addWidget(lblFooter);
    // One adapter serves every query of the board. It has to exist before InitForm, which runs the
    // first one.
    adapter_ = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROQueryService());

    actQuery = NewAction("actQuery", "查询", [this] { Query(); }, QKeySequence("F5"), 3);
    actPrint = NewAction("actPrint", "打印", [this] { Print(false); }, QKeySequence("Ctrl+P"), 36);
    actPrintPreview = NewAction("actPrintPreview", "打印预览", [this] { Print(true); }, QKeySequence("Ctrl+W"), 37);
    actPrintStyles = NewAction("actPrintStyles", "打印样式", [this] { Printer()->SelectStyle(); }, {}, 60);
    // The locator lives for just one call and searches the board's own grid.
    actLocate = NewAction("actLocate", "定位", [this] {
        TfmQueryResultLocator locator(GetActionObject(), *gdQuery, this);
        locator.InitForm();
        RunModal(locator);
    }, {}, 153);
    // The intake bill already exists for a task, so it is opened by its id. The repair and pick-up
    // bills go through a server call that returns the id to open.
    actRepairIn = NewAction("actRepairIn", "接件单（查看）", [this] {
        const int64_t id = gdQuery->FocusedValue("REPAIRINBILLID").AsInt64Def(0);
        if (id > 0) ActionController().OpenBill(id);
    });
    // The text names the server call that supplies the bill; OpenRepairBill is otherwise the same
    // for both kinds.
    actDoRepair = NewAction("actDoRepair", "维修单", [this] { OpenRepairBill("BuildDoRepairBill"); });
    actRepairOver = NewAction("actRepairOver", "取件单", [this] { OpenRepairBill("BuildRepairOverBill"); });
    actModifyRepairMan = NewAction("actModifyRepairMan", "派工", [this] { RepairControl(TqxRepairControlType::Dispatch); });
    actBeginEnd = NewAction("actBeginEnd", "终止/重启", [this] { RepairControl(TqxRepairControlType::StopRestart); });
    actFeedBack = NewAction("actFeedBack", "回访", [this] { RepairControl(TqxRepairControlType::FeedBack); });
    actExport = NewAction("actExport", "导出", [this] { actQuickExportExecute(); });
    actExport->setVisible(false);
    GridPopupMenu = NewQueryGridMenu(*this, *gdQuery, actQuery, actPrint, actPrintPreview, actPrintStyles, actExport,
                                     actGridColumnCustomize, actLocate);
    // The serial columns, the serial search field and its label appear together or not at all,
    // depending on the sequence module.
    const bool serials = qxModuleLicense().GetModuleLoaded(mtSequence);
    gdQuery->ShowColumn("cvSequenceCode", serials);
    gdQuery->ShowColumn("cvReplaceSequenceCode", serials);
    edSequenceCode->setVisible(serials);
    lblSequenceCode->setVisible(serials);
    // The layout the user gave the columns (the serial columns counted only with their module).
    columns_ = std::make_unique<TqxGridColumnController>(gdQuery, "维修管理");
}

TfmRepairManage::~TfmRepairManage() = default;


void TfmRepairManage::InitForm() {
    TqxActionForm::InitForm();
    // The board opens with data: the constructor has already chosen the current year, so this
    // first query covers that range.
    Query();
}

void TfmRepairManage::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButtons({actRepairIn, actDoRepair, actRepairOver}, true);
    AddButtons({actModifyRepairMan, actBeginEnd, actFeedBack}, true);
    AddButton(actExit, true);
}

QWidget* TfmRepairManage::GetFocusControl() { return edRepairInBillCode; }

QTableView* TfmRepairManage::GetExportGrid() { return gdQuery; }

void TfmRepairManage::CustomizeColumns() {
    TfmGridCustomize dialog(*columns_, this);
    RunModal(dialog);
}

void TfmRepairManage::UpdateActions() {
    TqxActionForm::UpdateActions();
    // Counts the rows left by the grid's filter, so a filter that hides everything disables the
    // row actions just as an empty result does.
    const bool hasRows = cdsQuery.Active() && gdQuery->FilteredCount() > 0;
    const std::string state = hasRows ? gdQuery->FocusedValue("STATE").AsStringDef("") : std::string();
    // With no rows the state is passed as an empty text; hasRows keeps both gates shut in that
    // case.
    const TqxRepairTaskGates g = RepairTaskGates(hasRows, state);
    actRepairIn->setEnabled(hasRows);
    actDoRepair->setEnabled(g.CanRepair);
    // An id above 0 in the focused row means the repair bill exists and will be shown, otherwise
    // one will be created. When the gate is shut the plain name is used, and the pick-up bill
    // below follows the same rule.
    actDoRepair->setText(QString::fromUtf8(!g.CanRepair ? "维修单"
                                           : gdQuery->FocusedValue("DOREPAIRBILLID").AsInt64Def(0) > 0
                                               ? "维修单（查看）"
                                               : "维修单（新建）"));
    actRepairOver->setEnabled(g.CanPickUp);
    actRepairOver->setText(QString::fromUtf8(!g.CanPickUp ? "取件单"
                                             : gdQuery->FocusedValue("REPAIROVERBILLID").AsInt64Def(0) > 0
                                                 ? "取件单（查看）"
                                                 : "取件单（新建）"));
    for (QAction* a : {actModifyRepairMan, actBeginEnd, actFeedBack, actLocate}) a->setEnabled(hasRows);
    TqxActionHandler* h = GetActionObject();
    // Without a handler there are no permits to ask for, so printing and export are disabled.
    // Export also needs rows.
    actPrint->setEnabled(h && h->HasPermit(ptPrint));
    actPrintPreview->setEnabled(h && h->HasPermit(ptPrintPreview));
    actQuickExport->setEnabled(h && h->HasPermit(ptExcel) && hasRows);
    actExport->setEnabled(actQuickExport->isEnabled());
}

TqxQueryPrinter* TfmRepairManage::Printer() {
    // Created on first use and then kept. It holds pointers to the board's table and grid, so it
    // needs no new set-up after another query.
    if (!printer_) {
        printer_ = std::make_unique<TqxQueryPrinter>(dynamic_cast<TqxFormAction*>(GetActionObject()));
        printer_->QueryData = &cdsQuery;
        printer_->QueryView = gdQuery;
    }
    return printer_.get();
}

void TfmRepairManage::Print(bool preview) {
    if (!cdsQuery.Active()) {
        TqxClientUtils::ShowTip(preview ? "请先进行查询后再打印预览！" : "请先进行查询后再打印！");
        return;
    }
    // The filter text is set again for each print because the printer is reused and the grid's
    // filter may have changed since the last one.
    TqxQueryPrinter* p = Printer();
    // Only the tasks the grid shows now.
    p->SetFilterText(GetViewFilterString(*gdQuery));
    if (preview) p->PrintPreview();
    else p->Print();
}

void TfmRepairManage::Query() {
    // Each parameter takes its value from an editor. The names go to the server as spelt here,
    // AREPIREINBILLCODE included, so correcting one on this side alone would break the match.
    TqxQueryParamObject params;
    params.AddParamMap("ABEGINDATE", pcMajorOrEqual, edBeginDate);
    params.AddParamMap("AENDDATE", pcLessOrEqual, edEndDate, true);
    params.AddParamMap("AREPIREINBILLCODE", pcEqual, edRepairInBillCode);
    params.AddParamMap("ASequenceCode", pcEqual, edSequenceCode);
    params.AddParamMap("AGoodsId", pcEqual, edGoods);
    params.AddParamMap("APartnerId", pcEqual, edPartner);
    adapter_->SetGetDataCall("ExecuteQueryBySP");
    adapter_->GetDataCall().SetParam("ADataSetName", Variant(std::string("P_REPORT_REPAIRMANAGE")));
    adapter_->GetDataCall().SetParamValue("AParamList", params.BuildParamList().Value);
    // The focused task must be remembered before the table is closed, since its values are gone
    // afterwards. The detail id is used because one intake bill can have several lines.
    const int64_t keep = cdsQuery.Active() && !cdsQuery.IsEmpty() ? gdQuery->FocusedValue("REPAIRINBILLDETAILID").AsInt64Def(0) : 0;
    cdsQuery.Close();
    adapter_->Fill(cdsQuery);
    gdQuery->RefreshRows();
    // Locate moves the table and the refresh brings the grid after it. If the task no longer
    // matches the query, the grid stays as the first refresh left it.
    if (keep > 0 && cdsQuery.Locate("REPAIRINBILLDETAILID", Variant(keep))) gdQuery->RefreshRows();
    lblFooter->setText(QString::fromUtf8("共计:%1条明细").arg(gdQuery->FilteredCount()));
    // The focused row may have changed, so the bill captions and enabled states are worked out
    // again at once.
    UpdateActions();
}

std::vector<std::string> TfmRepairManage::GetCheckedDetailIds() {
    std::vector<std::string> ids;
    if (!cdsQuery.Active()) return ids;
    // The ticks are a field of the rows themselves, so this walks the model and ignores the focus.
    // An empty tick field counts as not ticked.
    auto& m = gdQuery->Model();
    for (int row = 0; row < m.RowCount(); ++row)
        if (m.Value(row, "SELECTED").AsInt64Def(0) == 1)
            ids.push_back(std::to_string(m.Value(row, "REPAIRINBILLDETAILID").AsInt64Def(0)));
    return ids;
}

std::string TfmRepairManage::GetTaskCaption(const std::vector<std::string>& ids) {
    // One id gives the goods name of that task, several give a general text. A single id that is
    // not found in the grid gives an empty caption.
    if (ids.size() != 1) return "选择了多个维修任务";
    auto& m = gdQuery->Model();
    for (int row = 0; row < m.RowCount(); ++row)
        if (std::to_string(m.Value(row, "REPAIRINBILLDETAILID").AsInt64Def(0)) == ids.front())
            return m.Value(row, "GOODSNAME").AsStringDef("");
    return {};
}

void TfmRepairManage::OpenRepairBill(const char* builder) {
    remoting::NamedRequest r(*Framework().GetROBillService(), builder);
    // The server receives both the bill and the line, as the task on the board is a single line of
    // an intake bill.
    r.SetParam("ARepairInBillId", gdQuery->FocusedValue("REPAIRINBILLID"));
    r.SetParam("ARepairInBillDetailId", gdQuery->FocusedValue("REPAIRINBILLDETAILID"));
    // Asks for a bill number now unless the configuration assigns numbers after posting.
    r.SetParam("ANeedBuildCode", Variant(!ClientConfig().NewBillNumberAfterPost));
    try {
        // When the call fails, its message is shown and nothing is opened. Errors from opening the
        // bill itself lie outside this block and reach the caller.
        r.Execute();
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip(text::Trim(TqxClientUtils::GetErrorMessage(e.what())));
        return;
    }
    ActionController().OpenBill(r.Result().ToVariant().AsInt64Def(0));
}

void TfmRepairManage::RepairControl(int controlType) {
    // Maps the plain numbers 0, 1 and 2 to dispatch, stop or restart, and follow-up; other numbers
    // do nothing.
    switch (controlType) {
    case 0: RepairControl(TqxRepairControlType::Dispatch); break;
    case 1: RepairControl(TqxRepairControlType::StopRestart); break;
    case 2: RepairControl(TqxRepairControlType::FeedBack); break;
    default: break;
    }
}

void TfmRepairManage::RepairControl(TqxRepairControlType type) {
    const std::vector<std::string> ids = GetCheckedDetailIds();
    const bool feedBack = type == TqxRepairControlType::FeedBack;
    // The ids are checked before the dialog is built, because its constructor and its history use
    // the first id without testing for an empty list.
    if (ids.empty()) {
        TqxClientUtils::ShowTip(type == TqxRepairControlType::Dispatch      ? "请勾选需要派工的维修明细！"
                                : type == TqxRepairControlType::StopRestart ? "请勾选需要终止或重启的维修明细！"
                                                                            : "请勾选需要回访的明细！");
        return;
    }
    // A follow-up records one customer's answer, so exactly one line may be ticked. The other two
    // kinds accept several.
    if (feedBack && ids.size() > 1) {
        TqxClientUtils::ShowTip("回访只能勾选一条维修明细！");
        return;
    }
    // Taken before the dialog and the new query, so the board can return to this row afterwards.
    const int64_t keep = gdQuery->FocusedValue("REPAIRINBILLDETAILID").AsInt64Def(0);
    // The board's grid waits while the dialog is built and shown, and is usable
    // again in every case (a server call that fails while the dialog is built too).
    gdQuery->setEnabled(false);
    // The destructor runs on each way out, an exception included. The guarded pointer becomes null
    // if the grid is destroyed while the dialog is open, so a dead widget is not touched.
    struct Reenable {
        QPointer<QWidget> grid;
        ~Reenable() {
            if (grid) grid->setEnabled(true);
        }
    } reenable{gdQuery};
    TfmRepairControl dialog(this, GetTaskCaption(ids), ids, type);
    if (feedBack) {
        dialog.edPartnerName->setText(QString::fromStdString(gdQuery->FocusedValue("PARTNERNAME").AsStringDef("")));
        // Each contact value goes into two fields: the read-only one shows the customer as the
        // task has it, the other belongs to the visit and can be edited before saving.
        for (auto [a, b, f] : {std::tuple{dialog.edLinkMan, dialog.edFBLinkMan, "LINKMAN"},
                               std::tuple{dialog.edLinkTel, dialog.edFBLinkTel, "LINKTEL"},
                               std::tuple{dialog.edLinkAddr, dialog.edFBLinkAddr, "LINKADDR"}}) {
            const QString v = QString::fromStdString(gdQuery->FocusedValue(f).AsStringDef(""));
            a->setText(v);
            b->setText(v);
        }
        // Proposes the current user as the visitor. findData gives -1 for a user missing from the
        // employee list, and the maximum turns that into 0, the blank entry.
        dialog.edFBOperator->setCurrentIndex(
            std::max(0, dialog.edFBOperator->findData(QVariant::fromValue<qlonglong>(ClientConfig().UserId))));
    }
    const bool ok = RunModal(dialog) == QDialog::Accepted;
    // Enabled here and not just by the guard, so the query below already works with a usable grid.
    gdQuery->setEnabled(true);
    if (!ok) return;
    Query();
    if (keep > 0 && cdsQuery.Locate("REPAIRINBILLDETAILID", Variant(keep))) gdQuery->RefreshRows();
}

// ---- the control dialog ----

TfmRepairControl::TfmRepairControl(QWidget* owner, const std::string& taskCaption, std::vector<std::string> ids,
                                   TqxRepairControlType type)
    : TqxDialog(owner) {
    // Type and ids are stored first because the later steps of this constructor read them.
    Control.Type = type;
    Control.DetailIds = std::move(ids);
    auto* l = new QVBoxLayout(this);
    lblTask = new QLabel(QString::fromStdString(taskCaption), this);
    lblTask->setObjectName("lblTask");
    l->addWidget(lblTask);
    pcControl = new QTabWidget(this);
    l->addWidget(pcControl);
    // The three pages are built for every type, since ConnectEditors, ShowControl and ReadControl
    // use editors from more than one page. The pages that are not wanted are taken out at the end.
    pcControl->addTab(BuildDispatchPage(), QString::fromUtf8("派工"));
    pcControl->addTab(BuildStopPage(), QString::fromUtf8("维修终止/重启"));
    pcControl->addTab(BuildFeedBackPage(), QString::fromUtf8("客户回访"));
    l->addWidget(BuildButtons());
    // Connected before ShowControl, so that ticking a box from the stored values also switches the
    // editors that depend on it.
    ConnectEditors();

    // The history's columns as the user laid them out, from the start.
    historyColumns_ = std::make_unique<TqxGridColumnController>(gdHistory, "维修控制", "gdHistory");
    // Stored values are loaded for a single task. Several tasks can differ, so they start from the
    // defaults of Control, and a follow-up is a new entry that has nothing to load.
    if (Control.DetailIds.size() == 1 && Control.Type != TqxRepairControlType::FeedBack)
        Control.LoadStored(LoadRepairControlInfo(std::stoll(Control.DetailIds.front())));
    ShowControl();
    if (Control.Type == TqxRepairControlType::FeedBack) LoadFeedBackHistory();
    KeepOnlyPageOfType();
    setObjectName("TfmRepairControl");
}

TfmRepairControl::~TfmRepairControl() = default;

QWidget* TfmRepairControl::BuildDispatchPage() {
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    edRepairMan = new QComboBox(page);
    edRepairMan->setObjectName("edRepairMan");
    FillEmployees(edRepairMan);
    cbKeepRepairMan = new QCheckBox(QString::fromUtf8("以单据为准"), page);
    // The blank first entry stands for no urgency and shifts the others by one: ShowControl adds 1
    // to the stored value and ReadControl takes it off again.
    edEmergency = Choice(page, "edEmergency", {"", "一般", "缓慢", "紧急"});
    cbKeepEmergency = new QCheckBox(QString::fromUtf8("保持原单设定"), page);
    cbCompleteLimit = new QCheckBox(QString::fromUtf8("完工时限不超过"), page);
    cbCompleteLimit->setObjectName("cbCompleteLimit");
    edLimitDays = new QDoubleSpinBox(page);
    edLimitDays->setObjectName("edLimitDays");
    edPreDays = new QDoubleSpinBox(page);
    edPreDays->setObjectName("edPreDays");
    for (QDoubleSpinBox* s : {edLimitDays, edPreDays}) {
        // Half days are possible, such as 2.5, as the boxes keep one decimal.
        s->setRange(0, 3650);
        s->setDecimals(1);
    }
    edRepairStartDate = DayEdit(page, "edRepairStartDate");
    f->addRow(QString::fromUtf8("维修人"), edRepairMan);
    f->addRow(QString(), cbKeepRepairMan);
    f->addRow(QString::fromUtf8("紧急程度"), edEmergency);
    f->addRow(QString(), cbKeepEmergency);
    f->addRow(QString(), cbCompleteLimit);
    f->addRow(QString::fromUtf8("时限天数"), edLimitDays);
    f->addRow(QString::fromUtf8("提前预警天数"), edPreDays);
    f->addRow(QString::fromUtf8("派工日期"), edRepairStartDate);
    // KeepOnlyPageOfType finds the page to keep through this map, so each builder must enter its
    // page.
    pages_[TqxRepairControlType::Dispatch] = page;
    return page;
}

QWidget* TfmRepairControl::BuildStopPage() {
    auto* page = new QWidget;
    auto* f = new QFormLayout(page);
    // The order matters: ReadControl takes position 1 as stopped and ShowControl sets it the same
    // way.
    edStoped = Choice(page, "edStoped", {"重新开启", "终止维修"});
    edStopWhy = new QPlainTextEdit(page);
    edStopWhy->setObjectName("edStopWhy");
    f->addRow(QString::fromUtf8("维修状态"), edStoped);
    f->addRow(QString::fromUtf8("中止原因"), edStopWhy);
    pages_[TqxRepairControlType::StopRestart] = page;
    return page;
}

QWidget* TfmRepairControl::BuildFeedBackPage() {
    auto* page = new QWidget;
    auto* l = new QVBoxLayout(page);
    // the customer, as the task shows it
    auto* customer = new QFormLayout;
    // These four fields are display only; RepairControl fills them from the board, and ReadControl
    // takes the contact from the visit's own fields.
    edPartnerName = LineEdit(page, "edPartnerName");
    edLinkMan = LineEdit(page, "edLinkMan");
    edLinkTel = LineEdit(page, "edLinkTel");
    edLinkAddr = LineEdit(page, "edLinkAddr");
    for (QLineEdit* e : {edPartnerName, edLinkMan, edLinkTel, edLinkAddr}) e->setReadOnly(true);
    customer->addRow(QString::fromUtf8("客户"), edPartnerName);
    customer->addRow(QString::fromUtf8("联系人"), edLinkMan);
    customer->addRow(QString::fromUtf8("联系电话"), edLinkTel);
    customer->addRow(QString::fromUtf8("联系地址"), edLinkAddr);
    l->addLayout(customer);
    pcFeedBack = new QTabWidget(page);
    // The visit must stay the first tab. The OK button and the starting focus both depend on index
    // 0.
    pcFeedBack->addTab(BuildFeedBackVisit(), QString::fromUtf8("本次回访"));
    pcFeedBack->addTab(BuildFeedBackHistory(), QString::fromUtf8("回访历史"));
    l->addWidget(pcFeedBack);
    pages_[TqxRepairControlType::FeedBack] = page;
    return page;
}

QWidget* TfmRepairControl::BuildFeedBackVisit() {
    auto* visit = new QWidget;
    auto* f = new QFormLayout(visit);
    edFBLinkMan = LineEdit(visit, "edFBLinkMan");
    edFBLinkTel = LineEdit(visit, "edFBLinkTel");
    edFBLinkAddr = LineEdit(visit, "edFBLinkAddr");
    edFBLinkEmail = LineEdit(visit, "edFBLinkEmail");
    edFBOperator = new QComboBox(visit);
    edFBOperator->setObjectName("edFBOperator");
    FillEmployees(edFBOperator);
    // The positions of this list and the next are sent as numbers, so 电话回访 is 0 and 非常满意 is 0. New
    // entries belong at the end.
    edFBType = Choice(visit, "edFBType", {"电话回访", "短信回访", "上门回访", "邮件回访"});
    edSatisfaction = Choice(visit, "edSatisfaction", {"非常满意", "比较满意", "不满意", "很不满意"});
    edFBDate = DayEdit(visit, "edFBDate");
    edFeedBack = new QPlainTextEdit(visit);
    edFeedBack->setObjectName("edFeedBack");
    f->addRow(QString::fromUtf8("联系人"), edFBLinkMan);
    f->addRow(QString::fromUtf8("联系电话"), edFBLinkTel);
    f->addRow(QString::fromUtf8("联系地址"), edFBLinkAddr);
    f->addRow(QString::fromUtf8("电子邮件"), edFBLinkEmail);
    f->addRow(QString::fromUtf8("回访员"), edFBOperator);
    f->addRow(QString::fromUtf8("回访方式"), edFBType);
    f->addRow(QString::fromUtf8("客户满意度"), edSatisfaction);
    f->addRow(QString::fromUtf8("回访日期"), edFBDate);
    f->addRow(QString::fromUtf8("回访内容"), edFeedBack);
    return visit;
}

QWidget* TfmRepairControl::BuildFeedBackHistory() {
    auto* history = new QWidget;
    auto* l = new QVBoxLayout(history);
    gdHistory = new ui::DBGridView(history);
    gdHistory->setObjectName("gdHistory");
    gdHistory->SetColumns({{"", "回访日期", "FBDATE"}, {"", "回访员", "FBOPERATORNAME"}, {"", "联系人", "LINKMAN"},
                           {"", "联系电话", "LINKTEL"}, {"", "回访内容", "FEEDBACK"}});
    // The grid is tied to the table while it is still empty; LoadFeedBackHistory fills it later
    // and refreshes the rows.
    gdHistory->SetTable(&cdsHistory);
    btnDeleteFeedBack = new QPushButton(QString::fromUtf8("删除回访记录"), history);
    btnDeleteFeedBack->setObjectName("btnDeleteFeedBack");
    connect(btnDeleteFeedBack, &QPushButton::clicked, this, [this] { DeleteFeedBack(); });
    btnHistoryColumns = new QPushButton(QString::fromUtf8("列配置"), history);
    btnHistoryColumns->setObjectName("btnHistoryColumns");
    connect(btnHistoryColumns, &QPushButton::clicked, this, [this] { RunGuarded([&] { CustomizeHistoryColumns(); }); });
    l->addWidget(gdHistory);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDeleteFeedBack);
    buttons->addWidget(btnHistoryColumns);
    buttons->addStretch(1);
    l->addLayout(buttons);
    return history;
}

QWidget* TfmRepairControl::BuildButtons() {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setObjectName("btnOk");
    // accept is virtual, so this connection reaches the override below, which checks and saves
    // before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Ctrl+S confirms from a memo too (Enter starts a new line there).
    SetSaveCommand(btnOk);
    return buttons;
}

void TfmRepairControl::ConnectEditors() {
    // While the bill's own repair man is kept, the choice has no effect and is locked. The urgency
    // works the same way.
    connect(cbKeepRepairMan, &QCheckBox::toggled, edRepairMan, [this](bool on) { edRepairMan->setEnabled(!on); });
    connect(cbKeepEmergency, &QCheckBox::toggled, edEmergency, [this](bool on) { edEmergency->setEnabled(!on); });
    auto limits = [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{edLimitDays, edPreDays, edRepairStartDate})
            w->setEnabled(on);
    };
    connect(cbCompleteLimit, &QCheckBox::toggled, this, limits);
    // An unticked box sends no signal at the start, so the locked state is set once by hand.
    // ShowControl unlocks the three editors if the stored task has a limit.
    limits(false);
    connect(pcFeedBack, &QTabWidget::currentChanged, this, [this](int i) {
        // OK would save the visit, so it is hidden while the history tab is open.
        btnOk->setVisible(i == 0);
        if (i == 0) edFeedBack->setFocus();
    });
}

QWidget* TfmRepairControl::StartEditor() const {
    // Chooses the field where typing starts: the reason for a stop, or the text of a visit while
    // its tab is in front. A null answer leaves the focus to the dialog.
    switch (Control.Type) {
    case TqxRepairControlType::StopRestart: return edStopWhy;
    case TqxRepairControlType::FeedBack: return pcFeedBack->currentIndex() == 0 ? edFeedBack : nullptr;
    default: return nullptr;
    }
}

void TfmRepairControl::showEvent(QShowEvent* e) {
    TqxDialog::showEvent(e);
    // Done after the base handler, so a focus set there does not override this one.
    if (QWidget* start = StartEditor()) start->setFocus(Qt::OtherFocusReason);
}

void TfmRepairControl::KeepOnlyPageOfType() {
    QWidget* shown = pages_.at(Control.Type);
    // Runs from the last tab to the first because removing a tab shifts the ones behind it.
    // removeTab does not delete the page, so the editors of the removed pages can still be read.
    for (int i = pcControl->count() - 1; i >= 0; --i)
        if (pcControl->widget(i) != shown) pcControl->removeTab(i);
    // Just one tab is left now, so index 0 is the page of the current type and names the window.
    setWindowTitle(QString::fromUtf8("维修管理--") + pcControl->tabText(0));
}

void TfmRepairControl::LoadFeedBackHistory() {
    data::RemoteDataAdapter adapter(*Framework().GetROQueryService());
    adapter.SetGetDataCall("GetFeedBackHistory");
    // Reads the first id alone, which is enough because RepairControl allows a single line for a
    // follow-up.
    adapter.GetDataCall().SetParam("ARepairInDetailId", Variant(int64_t(std::stoll(Control.DetailIds.front()))));
    cdsHistory.Close();
    adapter.Fill(cdsHistory);
    gdHistory->RefreshRows();
    // Evaluated after each load, so the button goes off once the last record has been deleted.
    btnDeleteFeedBack->setEnabled(gdHistory->FilteredCount() > 0);
}

void TfmRepairControl::DeleteFeedBack() {
    if (!cdsHistory.Active() || cdsHistory.IsEmpty()) return;
    if (!TqxClientUtils::AskWithCancel("确定要删除当前回访记录吗？")) return;
    const int recNo = gdHistory->FocusedRecNo();
    // The table's position can differ from the grid's focus, so it is moved to the focused record
    // before the delete. With no focused record the table's own position is used.
    if (recNo >= 0) cdsHistory.MoveTo(recNo);
    // This removes the record from the local table; ApplyUpdates then passes the change to the
    // server.
    cdsHistory.Delete();
    data::RemoteDataAdapter adapter(*Framework().GetROQueryService());
    try {
        adapter.ApplyUpdates(cdsHistory);
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip(TqxClientUtils::GetErrorMessage(e.what()));
    }
    // Reloaded after success and failure alike. If the server refused the delete, the record comes
    // back into the list.
    LoadFeedBackHistory();
}

void TfmRepairControl::ShowControl() {
    const TqxRepairControl& c = Control;
    // A repair man who is no longer in the list gives index -1, so nothing is selected and
    // ReadControl reads id 0.
    if (c.RepairManId > 0) edRepairMan->setCurrentIndex(edRepairMan->findData(QVariant::fromValue<qlonglong>(c.RepairManId)));
    cbKeepRepairMan->setChecked(c.KeepRepairMan);
    // A stored 0 selects 一般 at position 1, and -1 selects the blank entry at position 0.
    edEmergency->setCurrentIndex(c.Emergency + 1);
    cbKeepEmergency->setChecked(c.KeepEmergency);
    cbCompleteLimit->setChecked(c.CompleteLimit);
    // Without a limit the day boxes and the date keep their starting values. A zero start date
    // counts as unset and leaves today in the picker.
    if (c.CompleteLimit) {
        edLimitDays->setValue(c.LimitDays);
        edPreDays->setValue(c.PreDays);
        if (c.RepairStartDate.value != 0) edRepairStartDate->setDate(QDateOf(Variant(c.RepairStartDate)));
    }
    edStoped->setCurrentIndex(c.Stopped ? 1 : 0);
    edStopWhy->setPlainText(QString::fromStdString(c.StopWhy));
}

void TfmRepairControl::ReadControl() {
    auto text = [](const QLineEdit* e) { return e->text().toStdString(); };
    auto date = [](const QDateEdit* e) { return e->date().isValid() ? DateOf(e) : TDateTime(); };
    TqxRepairControl& c = Control;
    // Copies the editors of all three pages whatever the type, so fields of the removed pages hold
    // what their editors were last given. Control.Type still tells which task is meant.
    c.KeepRepairMan = cbKeepRepairMan->isChecked();
    c.RepairManId = ChosenId(edRepairMan);
    c.KeepEmergency = cbKeepEmergency->isChecked();
    // The reverse of ShowControl: the blank entry at position 0 becomes -1, and 紧急 at position 3
    // becomes 2.
    c.Emergency = edEmergency->currentIndex() - 1;
    c.CompleteLimit = cbCompleteLimit->isChecked();
    c.LimitDays = edLimitDays->value();
    c.PreDays = edPreDays->value();
    c.RepairStartDate = date(edRepairStartDate);
    c.Stopped = edStoped->currentIndex() == 1;
    c.StopWhy = edStopWhy->toPlainText().toStdString();
    c.LinkMan = text(edFBLinkMan);
    c.LinkTel = text(edFBLinkTel);
    c.LinkAddr = text(edFBLinkAddr);
    c.LinkEmail = text(edFBLinkEmail);
    c.FBOperatorId = ChosenId(edFBOperator);
    c.FBType = edFBType->currentIndex();
    c.Satisfaction = edSatisfaction->currentIndex();
    c.FBDate = date(edFBDate);
    c.FeedBack = edFeedBack->toPlainText().toStdString();
}

bool TfmRepairControl::CheckPage() {
    // The editors are read first, because Check looks at the Control record and not at the
    // widgets.
    ReadControl();
    const auto problem = Control.Check();
    if (!problem) return true;
    using F = TqxRepairControl::Field;
    QWidget* editor = nullptr;
    // Leads the user from the failed field to its editor. A field added to the enumeration needs
    // its own case, since the focus call below uses the pointer without a test.
    switch (problem->field) {
    case F::RepairMan: editor = edRepairMan; break;
    case F::PreDays: editor = edPreDays; break;
    case F::RepairStartDate: editor = edRepairStartDate; break;
    case F::FBOperator: editor = edFBOperator; break;
    case F::FBDate: editor = edFBDate; break;
    }
    TqxClientUtils::ShowTip(problem->text);
    editor->setFocus();
    return false;
}

void TfmRepairControl::accept() {
    // The dialog closes after both the check and the server call have succeeded. On a failure it
    // stays open with the input intact, so the user can correct it and try again.
    if (!CheckPage()) return;
    try {
        ApplyRepairControls(Control);
    } catch (const std::exception& e) {
        TqxClientUtils::ShowTip("发生错误：" + text::Trim(TqxClientUtils::GetErrorMessage(e.what())));
        return;
    }
    // Ends the modal run with Accepted, the result on which the board queries again.
    QDialog::accept();
}

void TfmRepairControl::CustomizeHistoryColumns() {
    // Works on the controller made in the constructor, so the layout changed here is the one the
    // history grid already uses.
    TfmGridCustomize dialog(*historyColumns_, this);
    RunModal(dialog);
}

}  // namespace qx
