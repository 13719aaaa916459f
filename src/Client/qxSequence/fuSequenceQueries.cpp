/*
 * Sets up two query windows and the handlers that run them: one follows a serial number through
 * bills, the other shows which numbers are in stock. Each form's constructor names the dataset,
 * grid columns and conditions; BindParams passes the conditions on to the query, and the handler's
 * DoAfterQueryData brings the window up to date with the result. The stock window opens the
 * tracking window through its registered name with three positional parameters, which
 * ExecuteWithParams reads by index. That name and that order must therefore agree on both sides.
 */
#include "fuSequenceQueries.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "qxActionController.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDateTime.h"
#include "qxPluginLibrary.h"
#include "qxText.h"

namespace qx {

namespace {

// Keeps only year, month and day; a time of day in the value is dropped.
QDate ToQDate(const Variant& v) {
    const DateParts p = DecodeDateTime(v.AsDateTime());
    return QDate(p.year, p.month, p.day);
}

QVariant RedWordColour(const data::DataTable& t, int recNo, int role) {
    // The guards stand before RowValues, so a negative record number or a closed table never
    // reaches it. Roles other than the text colour get an empty QVariant.
    if (recNo < 0 || !t.Active() || role != Qt::ForegroundRole) return {};
    const auto& row = t.RowValues(recNo);
    // A field missing from the result gives a negative index, and its test below is then skipped.
    const int special = t.FindField("SPECIAL_ID"), status = t.FindField("BILLSTATUS");
    // SPECIAL_ID is tested first, so a row with that field filled and BILLSTATUS 2 is red, not
    // blue. A null status reads as 0 and gives no colour.
    if (special >= 0 && !row[static_cast<size_t>(special)].IsEmptyOrNull()) return QColor(Qt::red);
    if (status >= 0 && row[static_cast<size_t>(status)].AsInt64Def(0) == 2) return QColor(Qt::blue);
    return {};
}

// Neither window lists these four names among its own columns; both constructors call this right
// after SetQueryColumns.
void ShowExtensionColumns(ui::DBGridView* grid) {
    for (const char* n : {"cvP6", "cvP7", "cvP8", "cvP9"}) grid->ShowColumn(n, true);
}

// Codes, barcodes and names wide enough to read whole.
void WidenColumns(ui::DBGridView* grid, std::initializer_list<std::pair<const char*, int>> widths) {
    // A name the grid does not know is skipped, so a misspelt one shows up only as an unchanged
    // width.
    for (const auto& [name, width] : widths)
        if (const int c = grid->ColumnByName(name); c >= 0) grid->horizontalHeader()->resizeSection(c, width);
}

}  // namespace

// ---- tracking ----

TfmSequenceTrackQuery::TfmSequenceTrackQuery(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName(text::Trim(kSequenceTrackDataSet));
    // RedWordColour finds BILLSTATUS and SPECIAL_ID in the dataset by field name, so the colours
    // depend on the fields being in the result, not on the columns declared here.
    SetQueryColumns({{"cvSequenceCode", "序列号", "SEQUENCECODE"},
                     {"cvBillDate", "单据日期", "BILLDATE", true, 0, -1, "yyyy-mm-dd"},
                     {"cvBillCode", "单据编号", "BILLCODE"},
                     {"cvBillType", "单据类型", "BILLTYPENAME"},
                     {"cvOperator", "经手人", "OPERATORNAME"},
                     {"cvGoodsCode", "商品编码", "GOODSCODE"},
                     {"cvBarCode", "商品条码", "GOODSBARCODE"},
                     {"cvGoodsName", "商品名称", "GOODSNAME"},
                     {"cvSpecial", "规格", "SPECIAL"},
                     {"cvUnit", "商品单位", "UNIT"},
                     {"cvPartner", "往来单位", "PARTNERNAME"},
                     {"cvInStore", "入库仓库", "INSTOREHOUSENAME"},
                     {"cvOutStore", "出库仓库", "OUTSTOREHOUSENAME"},
                     {"cvSequenceRemark", "序列号备注", "SEQUENCEREMARK"},
                     {"cvBillRemark", "单据备注", "BILLREMARK"},
                     {"cvBillStatus", "BILLSTATUS", "BILLSTATUS", false},
                     {"cvSpecialId", "SPECIAL_ID", "SPECIAL_ID", false},
                     {"cvBillId", "BillId", "BILLID", false}});
    ShowExtensionColumns(gdQuery);
    WidenColumns(gdQuery, {{"cvSequenceCode", 130}, {"cvBillCode", 160}, {"cvBarCode", 120}, {"cvGoodsName", 150},
                           {"cvPartner", 130}});
    auto* row = cxGroupBox1->layout();
    row->addWidget(new QLabel("序列号", cxGroupBox1));
    edSequenceCode = new QLineEdit(cxGroupBox1);
    edSequenceCode->setObjectName("edSequenceCode");
    edSequenceCode->setFixedWidth(150);
    row->addWidget(edSequenceCode);
    edGoods = AddLookupCondition(*this, "商品名称", "edGoods", stGoods);
    edStoreHouse = AddLookupCondition(*this, "仓库", "edStoreHouse", stStoreHouse);
    ckShowUnRedWord = new QCheckBox("隐藏红冲单据", cxGroupBox1);
    ckShowUnRedWord->setObjectName("ckShowUnRedWord");
    row->addWidget(ckShowUnRedWord);
    // static_cast checks nothing, so this relies on cxGroupBox1 being laid out by a QHBoxLayout.
    // The stretch is added after the last condition to keep them packed together at the start of
    // the row.
    static_cast<QHBoxLayout*>(row)->addStretch(1);
    gbQueryConditions->setMinimumHeight(96);
    connect(ckShowUnRedWord, &QCheckBox::toggled, this, [this] { RunGuarded([this] { ckShowUnRedWordPropertiesChange(); }); });
    // The dataset is read on each call, so the colours follow the current rows without a cache to
    // reset.
    gdQuery->Model().RowStyle = [this](int recNo, int role) { return RedWordColour(cdsQuery, recNo, role); };
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计:%1条明细");
}

void TfmSequenceTrackQuery::InitForm() {
    TfmQueryAction::InitForm();
    // Index 6 is the “本年” entry, the same default ExecuteWithParams uses when it gets no dates.
    if (edFastDate->currentIndex() != 6) edFastDate->setCurrentIndex(6);
}

bool TfmSequenceTrackQuery::eventFilter(QObject* watched, QEvent* event) {
    // FormCreated() is tested first because edSequenceCode has no initialiser and means nothing
    // until the constructor has assigned it.
    if (FormCreated() && watched == edSequenceCode && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ExecuteAction(actQuery);
            // Returning true consumes the key, so neither the edit nor the base class handles
            // Enter a second time. Other keys and widgets go on to the base.
            return true;
        }
    }
    return TfmQueryAction::eventFilter(watched, event);
}

void TfmSequenceTrackQuery::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmSequenceTrackQuery::UpdateActions() {
    TfmQueryAction::UpdateActions();
    Footer->Update();
}

// Both dates are inclusive bounds. The serial number must match exactly, so blanks around typed or
// scanned text are trimmed away; an empty edit still passes an empty string.
void TfmSequenceTrackQuery::BindParams() {
    QueryParams->AddParamMap("ASTARTDATE", pcMajorOrEqual, edBeginDate);
    QueryParams->AddParamMap("AENDDATE", pcLessOrEqual, edEndDate, true);
    QueryParams->AddParamMap("AGoodsId", pcEqual, edGoods);
    QueryParams->AddParamMap("AStoreHouseId", pcEqual, edStoreHouse);
    QueryParams->AddParamMap("ASequenceCode", pcEqual, Variant(edSequenceCode->text().trimmed().toStdString()));
}

// Works on the rows already loaded and does nothing before the first query. The old filter is
// always dropped first, so clearing the box brings the hidden rows back.
void TfmSequenceTrackQuery::ckShowUnRedWordPropertiesChange() {
    if (!cdsQuery.Active()) return;
    cdsQuery.DisableControls();
    cdsQuery.SetFiltered(false);
    cdsQuery.SetFilter("");
    if (ckShowUnRedWord->isChecked()) {
        // With the box ticked, a row with BILLSTATUS 1 stays whatever its type. A row with
        // BILLSTATUS 2 stays if its BillTypeId is 1667 and is hidden if it is any other.
        cdsQuery.SetFilter("BILLSTATUS = 1 or BillTypeId = " + std::to_string(kSequenceTrackKeptBillType) + " ");
        cdsQuery.SetFiltered(true);
    }
    cdsQuery.EnableControls();
    gdQuery->RefreshRows();
    Footer->Update();
}

void TqxSequenceTrackQueryAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    // Set after the base's OnInit, so a name assigned there cannot replace this one.
    SetQueryMethodName("ExecuteQueryBySp");
}

std::string TqxSequenceTrackQueryAction::GetLogicalName() {
    return text::Trim(TqxQueryActionHandler::GetLogicalName());
}

void TqxSequenceTrackQueryAction::DoAfterQueryData() {
    TqxQueryActionHandler::DoAfterQueryData();
    // The box may still be ticked from before, so its filter is applied again to the new rows.
    // This also updates the footer.
    if (auto* f = dynamic_cast<TfmSequenceTrackQuery*>(GetActionForm())) f->ckShowUnRedWordPropertiesChange();
}

// The form is fetched only after the base call. With fewer than three parameters the conditions
// stay as they are and no query is started here. The result is the base's own; the query started
// at the end does not change it.
bool TqxSequenceTrackQueryAction::ExecuteWithParams(const TqxParams& params) {
    const bool result = TqxQueryActionHandler::ExecuteWithParams(params);
    auto* f = dynamic_cast<TfmSequenceTrackQuery*>(GetActionForm());
    if (!f || params.Count() < 3) return result;
    TqxParams p;
    p.Assign(params);
    f->edSequenceCode->setText(QString::fromStdString(text::Trim(p.Items(0).Value.AsStringDef(""))));
    f->edGoods->SetEditValue(p.Items(1).Value);
    f->edStoreHouse->SetEditValue(p.Items(2).Value);
    // Dates count only as a pair: the stock window's three parameters lead to index 6, and so
    // would four, where the lone start date is ignored.
    if (p.Count() < 5) {
        f->edFastDate->setCurrentIndex(6);
    } else {
        f->edBeginDate->setDate(ToQDate(p.Items(3).Value));
        f->edEndDate->setDate(ToQDate(p.Items(4).Value));
    }
    // Runs last, because BindParams takes its values from the controls filled above.
    f->ExecuteAction(f->actQuery);
    return result;
}

void TqxSequenceTrackQueryAction::RegisterSelf() {
    // The stock window's actSequenceExecute looks this action up by the same caption, so a new
    // caption has to be changed there too.
    RegisterPluginAction(0x5E26BC3000D3BFFC, "序列号跟踪查询", ActionClassOf<TqxSequenceTrackQueryAction>(),
                         PluginFormClass<TfmSequenceTrackQuery>(), atStockReport);
}

// ---- stock ----

TfmSequenceStockReport::TfmSequenceStockReport(TqxActionHandler* owner) : TfmQueryAction(owner) {
    cdsQuery.SetName("P_R_SEQUENCESTOCK");
    // GOODSID and STOREHOUSEID must stay in the result: actSequenceExecute takes both from the
    // focused row to open the tracking.
    SetQueryColumns({{"cvInDate", "入库时间", "cd_", true, 0, -1, "yyyy-mm-dd"},
                     {"cvStoreHouse", "仓库", "storehousename"},
                     {"cvBarCode", "商品条码", "BARCODE"},
                     {"cvCode", "商品编码", "CODE_"},
                     {"cvGoodsName", "商品名称", "GoodsName"},
                     {"cvUnit", "单位", "UNIT"},
                     {"cvSpecial", "规格", "SPECIAL"},
                     {"cvSequenceCode", "序列号", "sequencecode"},
                     {"cvRemark", "备注", "Remark"},
                     {"cvGoodsId", "GoodsId", "GOODSID", false},
                     {"cvStoreHouseId", "StoreHouseId", "STOREHOUSEID", false}});
    ShowExtensionColumns(gdQuery);
    WidenColumns(gdQuery, {{"cvSequenceCode", 130}, {"cvBarCode", 120}, {"cvGoodsName", 150}});
    edGoods = AddLookupCondition(*this, "商品名称", "edGoods", stGoods);
    edStoreHouse = AddLookupCondition(*this, "仓库", "edStoreHouse", stStoreHouse);
    static_cast<QHBoxLayout*>(cxGroupBox1->layout())->addStretch(1);
    // BindParams sends no dates for this query, so the date panel would have no effect.
    plDateInput->setVisible(false);
    actSequence->setText("序列号跟踪");
    auto* detail = new QAction(QString::fromUtf8("明细查询"), this);
    detail->setObjectName("miShowDetail");
    detail->setProperty("imageIndex", 253);
    connect(detail, &QAction::triggered, this, [this] { ExecuteAction(actSequence); });
    // Inserts before the entry now at index 1, making this the second one. With fewer than two
    // entries value(1) is null and Qt appends the action instead.
    GridPopupMenu->insertAction(GridPopupMenu->actions().value(1), detail);
    Footer = std::make_unique<TqxQueryFooter>(*this, "共计%1条明细");
}

void TfmSequenceStockReport::InitToolBar() {
    AddButtons({actPrint, actPrintPreview, actPrintStyles, actQuickExport}, false);
    AddButtons({actExport, actQuery}, true);
    AddButton(actSequence, false);
    AddButtons({actLocate, actGridColumnCustomize}, true);
    AddButton(actExit, true);
}

void TfmSequenceStockReport::UpdateActions() {
    TfmQueryAction::UpdateActions();
    // Rows alone do not mean that one is focused, so actSequenceExecute checks the focused record
    // again.
    actSequence->setEnabled(cdsQuery.Active() && !cdsQuery.IsEmpty());
    Footer->Update();
}

void TfmSequenceStockReport::BindParams() {
    QueryParams->AddParamMap("AGoodsId", pcEqual, edGoods);
    QueryParams->AddParamMap("AStoreHouseId", pcEqual, edStoreHouse);
}

void TfmSequenceStockReport::cvQueryCellDblClick(Qt::MouseButton button) {
    // A double click with the right button is ignored; other buttons run the same action as the
    // popup entry.
    if (button == Qt::RightButton) return;
    ExecuteAction(actSequence);
}

// The receiver reads these by position, not by the names p0 to p2, so the order number, goods,
// storehouse is fixed. Since no dates are added, the tracking covers index 6 of its date list.
void TfmSequenceStockReport::actSequenceExecute() {
    if (gdQuery->FocusedRecNo() < 0) return;
    TqxParams p;
    p.AddParam("p0", gdQuery->FocusedValue("SequenceCode"));
    p.AddParam("p1", gdQuery->FocusedValue("GoodsId"));
    p.AddParam("p2", gdQuery->FocusedValue("StoreHouseId"));
    ActionController().ExecuteWithParams("序列号跟踪查询", p);
}

void TqxSequenceStockReportAction::OnInit() {
    TqxQueryActionHandler::OnInit();
    SetQueryMethodName("ExecuteQueryBySP");
}

void TqxSequenceStockReportAction::DoAfterQueryData() {
    TqxQueryActionHandler::DoAfterQueryData();
    // No local filter exists here, so the footer is all that needs updating after a query.
    if (auto* f = dynamic_cast<TfmSequenceStockReport*>(GetActionForm())) f->Footer->Update();
}

void TqxSequenceStockReportAction::RegisterSelf() {
    RegisterPluginAction(0x71B7C547020E5078, "序列号库存查询", ActionClassOf<TqxSequenceStockReportAction>(),
                         PluginFormClass<TfmSequenceStockReport>(), atStockReport);
}

}  // namespace qx
