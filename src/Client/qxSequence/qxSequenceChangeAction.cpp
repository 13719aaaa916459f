/*
 * Implements a stock bill whose lines each exchange one serial number for another. The handler
 * plugs its own data object, validator and serial-number processor into the base bill, and the
 * window builds its detail grid from a single column table. A double click on the old number runs
 * the processor, which lists the stock of that line's goods and writes the chosen number back to
 * the current detail record. The checks for empty and repeated numbers stop at the first bad line,
 * show a tip and use FocusDetail to put the cursor on the cell concerned.
 */
#include "qxSequenceChangeAction.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <map>
#include <numeric>

#include "fuSequenceFastInput.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDataStream.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxPluginLibrary.h"
#include "qxProgressBar.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Falls back to the id as text when there is no handler, no goods list or no such goods; goods 42
// would then appear as “42” in the tip.
std::string GoodsName(TqxBillActionHandler* h, int64_t goods) {
    auto* list = h ? h->QueryInterface<IqxBillGoods>() : nullptr;
    TqxGoodsBaseInfo* g = list ? list->FindGoods(goods) : nullptr;
    return g ? g->name : std::to_string(goods);
}

// Gives null without a handler or when the window is of another class, so callers test the result
// before using it.
TfmSequenceChange* FormOf(TqxBillActionHandler* h) {
    return h ? dynamic_cast<TfmSequenceChange*>(h->GetFormIntf()) : nullptr;
}

}  // namespace

// ---- handler

void TqxSequenceChangeAction::RegisterSelf() {
    RegisterPluginBillAction(0x06BECC4E00D3BFFC, "序列号调整单", ActionClassOf<TqxSequenceChangeAction>(),
                             PluginFormClass<TfmSequenceChange>(), atStockBill, "SequenceChange", 1);
}

void TqxSequenceChangeAction::InitConfig() {
    TqxBillActionHandler::InitConfig();
    TqxBillConfiguration* c = GetBillConfig();
    c->IsGoodsBill = true;
    // Numbers are chosen from stock.
    c->SequenceSupportType = stOutPut;
    c->UseColumnController = false;
    c->ShowFreight = false;
}

void TqxSequenceChangeAction::InitClasses() {
    // The base goes first, so the factories assigned below replace the ones it may have set.
    TqxBillActionHandler::InitClasses();
    Classes.DataObject = [](TqxBillActionHandler* h) { return std::make_unique<TqxSequenceChangeBillDataObject>(h); };
    Classes.Validator = [](TqxBillActionHandler* h) { return std::make_unique<TqxSequenceChangeBillValidator>(h); };
    Classes.SequenceProcessor = [](TqxBillActionHandler* h) {
        return std::make_unique<TqxSequenceChangeBillSequenceProcessor>(h);
    };
}

// Rows are read by index, so the dataset's current record does not move during the scan. The scan
// ends at the first bad line, and within a line the old number is tested before the new one.
void TqxSequenceChangeAction::BeforeSave() {
    TqxBillActionHandler::BeforeSave();
    data::DataTable* d = GetDetailDataSet();
    if (!d || !d->Active()) return;
    d->DisableControls();
    int bad = -1;
    std::string field, tip;
    for (int i = 0; i < d->RecordCount() && bad < 0; ++i) {
        const auto& row = d->RowValues(i);
        // Numbers made only of blanks count as empty. A line with old number “A1” and new number “
        // ” passes the first test and stops on NEWSEQUENCECODE.
        for (auto [f, t] : {std::pair{"OLDSEQUENCECODE", "调整前序列号不能为空！"},
                            std::pair{"NEWSEQUENCECODE", "调整后序列号不能为空！"}})
            if (text::Trim(row.at(static_cast<size_t>(d->FieldIndex(f))).AsStringDef("")).empty()) {
                bad = i;
                field = f;
                tip = t;
                break;
            }
    }
    // Comes before the early return, so controls are enabled again on both paths, and before
    // FocusDetail needs the grid.
    d->EnableControls();
    if (bad < 0) return;
    TqxClientUtils::ShowTip(tip);
    if (TfmSequenceChange* f = FormOf(this)) f->FocusDetail(bad, field);
    // This method has no result to report failure with, so Abort() is what stops the save. The tip
    // and the focus have to come before it.
    Abort();
}

void TqxSequenceChangeBillDataObject::DoDetailBeforePost(data::DataTable& ATable) {
    TqxBillDataObject::DoDetailBeforePost(ATable);
    // Written after the base's work, so each posted line ends up with 0 whatever was there before.
    // A table without the field is left alone.
    if (ATable.FindField("INOUT") >= 0) ATable.SetValue("INOUT", Variant(int32_t(0)));
}

// ---- checks

bool TqxSequenceChangeBillValidator::CheckBill() {
    if (!TqxBillValidator::CheckBill()) return false;
    // A null storehouse reads as 0 and is refused like a negative id. The control gets the focus
    // before the tip appears.
    if (GetBillDataSet()->Value("DESTSTOREHOUSE_ID").AsInt64Def(0) <= 0) {
        FocusControl("edStoreHouse");
        TqxClientUtils::ShowTip("请选择仓库！");
        return false;
    }
    return true;
}

bool TqxSequenceChangeBillValidator::CheckSelectedGoods(TqxGoodsInfo* AGoodsInfo) {
    // Missing goods information is let through; only goods known not to be managed by serial
    // number are refused. The progress bar is paused for the tip and resumed before returning.
    if (AGoodsInfo && !AGoodsInfo->SequenceManage) {
        PBar().Pause();
        TqxClientUtils::ShowTip("“" + AGoodsInfo->name + "”不是序列号管理商品！");
        PBar().Resume();
        return false;
    }
    return true;
}

// ---- serial numbers

TqxSequenceChangeBillSequenceProcessor::TqxSequenceChangeBillSequenceProcessor(TqxBillActionHandler* AHandler)
    : TqxBillSequenceProcessor(AHandler) {
    ShowSelectedColumn = false;
    KeepWindowData = true;
}

int64_t TqxSequenceChangeBillSequenceProcessor::GetStoreHouseId() {
    data::DataTable* b = GetBillDataSet();
    // No table, a closed or empty one, a null id and a negative id all come out as 0, so callers
    // need just one test for a missing storehouse.
    return b && b->Active() && !b->IsEmpty() ? std::max<int64_t>(b->Value("DESTSTOREHOUSE_ID").AsInt64Def(0), 0) : 0;
}

void TqxSequenceChangeBillSequenceProcessor::FillStocksDataSet() {
    const int64_t store = GetStoreHouseId();
    // Tested before the list is touched, so a bill without a storehouse leaves its previous
    // content as it was.
    if (store <= 0) {
        TqxClientUtils::ShowTip("选择序列号必须有确定的仓库，请先选择仓库！");
        Abort();
    }
    data::DataTable& list = Stocks();
    list.Close();
    list.Open();
    // The list has already been reopened here, so a bill in any other status ends up with a fresh
    // list to which no stock is added.
    if (GetBillStatus() != bsNormal) return;
    // Every number of the goods in the storehouse; the ids are bound by the server.
    data::DataTable rows("SerialsInStock");
    QuerySerialsInStock(GetGoodsId(), store, rows);
    if (!rows.Active()) return;
    const int code = rows.FieldIndex("SEQUENCECODE"), remark = rows.FieldIndex("REMARK");
    for (int i = 0; i < rows.RecordCount(); ++i) {
        const auto& v = rows.RowValues(i);
        // Values go in by position, number first and remark second, so this order must match the
        // fields of the stock list.
        list.AppendRecord({v[static_cast<size_t>(code)], v[static_cast<size_t>(remark)]});
    }
}

void TqxSequenceChangeBillSequenceProcessor::DoAfterSequenceCodeEdited(data::DataTable& AWindowTable) {
    if (AWindowTable.IsEmpty()) return;
    const int f = AWindowTable.FindField("SequenceCode");
    if (f < 0) return;
    // Without a current record the first row is taken; the IsEmpty test above guarantees that
    // there is one.
    const int at = AWindowTable.RecNo() >= 0 ? AWindowTable.RecNo() : 0;
    data::DataTable* d = GetDetailDataSet();
    // Writes to the current detail record, which the grid's double click set beforehand. Edit is
    // called only if the line is not being edited already, and Post stores the number before the
    // window is refreshed.
    if (!d->InEdit()) d->Edit();
    d->SetValue("OLDSEQUENCECODE", AWindowTable.RowValues(at).at(static_cast<size_t>(f)));
    d->Post();
    if (TfmSequenceChange* form = FormOf(Handler())) form->UpdateDetailInfo();
}

// Sorts record numbers by goods and then by code, which makes repeats neighbours, so comparing
// adjacent pairs is enough. The records themselves keep their order. Old and new numbers are
// checked in separate rounds; an old number equal to another line's new one is not reported.
bool TqxSequenceChangeBillSequenceProcessor::CheckDuplicated() {
    data::DataTable* d = GetDetailDataSet();
    if (!d || !d->Active() || d->IsEmpty()) return false;
    // Posts a line still being edited, so that its latest values take part in the comparison.
    if (d->InEdit()) d->Post();
    const int goods = d->FieldIndex("GOODS_ID"), id = d->FieldIndex("ID_");
    std::vector<int> order(static_cast<size_t>(d->RecordCount()));
    for (auto [field, tip] : {std::pair{"OLDSEQUENCECODE", "调整前"}, std::pair{"NEWSEQUENCECODE", "调整后"}}) {
        const int code = d->FieldIndex(field);
        auto at = [&](int rec, int f) -> const Variant& { return d->RowValues(rec).at(static_cast<size_t>(f)); };
        std::iota(order.begin(), order.end(), 0);
        // For goods 7 with codes “A”, “B”, “A” in records 0, 1, 2 the order becomes 0, 2, 1, and
        // the first pair matches. Being stable, the sort keeps equal entries in record order, so
        // the later line, record 2, is the one reported.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int64_t ga = at(a, goods).AsInt64Def(0), gb = at(b, goods).AsInt64Def(0);
            if (ga != gb) return ga < gb;
            return at(a, code).AsStringDef("") < at(b, code).AsStringDef("");
        });
        for (size_t i = 1; i < order.size(); ++i) {
            const int a = order[i - 1], b = order[i];
            const std::string c = at(b, code).AsStringDef("");
            // Exactly the same number (letter case counts) of the same goods.
            if (c.empty() || at(a, goods).AsInt64Def(0) != at(b, goods).AsInt64Def(0) || at(a, code).AsStringDef("") != c)
                continue;
            // Moves the dataset to the repeated line by its ID_; FocusDetail below takes its row
            // from RecNo().
            d->Locate("ID_", at(b, id));
            TqxClientUtils::ShowTip("商品“" + GoodsName(Handler(), at(b, goods).AsInt64Def(0)) + "”的" + tip + "序列号“" +
                                    c + "”发生重复，请检查！");
            if (TfmSequenceChange* form = FormOf(Handler())) form->FocusDetail(d->RecNo(), field);
            return true;
        }
    }
    return false;
}

// ---- window

namespace {

// Field is not unique, as eight columns share GOODS_ID; Name is what tells them apart.
struct TqxChangeColumn {
    const char *Field, *Caption, *Name;
};

// A position in this list is also the column number in the grid. The constructor, the cell
// functions and DetailColumn all rely on that, so columns should be added or moved here only.
const std::vector<TqxChangeColumn>& ChangeColumns() {
    static const std::vector<TqxChangeColumn> c = {
        {"GOODS_ID", "商品编码", "cvBillDetailGOODSCODE"},
        {"GOODS_ID", "商品名称", "cvBillDetailGOODSNAME"},
        {"GOODS_ID", "单位", "cvBillDetailUNIT"},
        {"GOODS_ID", "规格", "cvBillDetailSpecial"},
        {"GOODS_ID", "扩展属性一", "cvBillDetailExpProperty1"},
        {"GOODS_ID", "扩展属性二", "cvBillDetailExpProperty2"},
        {"GOODS_ID", "扩展属性三", "cvBillDetailExpProperty3"},
        {"GOODS_ID", "扩展属性四", "cvBillDetailExpProperty4"},
        {"QTY2", "库存数量", "cvBillDetailStockQty"},
        {"OLDSEQUENCECODE", "调整前序列号", "cvOldSequenceCode"},
        {"NEWSEQUENCECODE", "调整后序列号", "cvNewSequenceCode"},
        {"PRICE2", "调后价格", "cvBillDetailPRICE2"},
        {"REMARK", "备 注", "cvBillDetailRemark"},
    };
    return c;
}

// The stock quantity and the new price in the account set's formats.
QVariant ChangeCellData(const TqxBillDetailModel& m, int row, int column, int role) {
    // An empty QVariant means that this function has no text of its own for the cell; that covers
    // other roles, other fields and empty values.
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    const std::string field = ChangeColumns().at(static_cast<size_t>(column)).Field;
    if (field != "QTY2" && field != "PRICE2") return {};
    const Variant v = m.Cell(row, field);
    if (v.IsEmptyOrNull()) return {};
    if (field == "QTY2") return Q(FormatFloat(ClientConfig().QtyFormat, v.AsDoubleDef(0)));
    // The editor gets the plain amount instead of the display format, so digits hidden by the
    // format are not lost when a price is edited.
    if (role == Qt::EditRole) return Q(v.AsCurrency().ToString());
    return Q(FormatFloat(ClientConfig().PriceFormat, v.AsDoubleDef(0)));
}

}  // namespace

TfmSequenceChange::TfmSequenceChange(TqxActionHandler* owner) : TqxBillActionForm(owner) {
    setObjectName("fmSequenceChange");
    actRefreshCost = NewAction("actRefreshCost", "刷新成本", [] {}, {}, 41);
    auto* view = GetBillGrid();
    // Typed: the goods code, both numbers, the new price and the remark.
    std::vector<TqxBillDetailColumn> columns;
    // Columns are added in the order of ChangeColumns(), which keeps the model's column numbers
    // equal to the list's positions.
    for (const auto& c : ChangeColumns()) {
        const std::string name = c.Name;
        const bool typed = name == "cvBillDetailGOODSCODE" || name == "cvOldSequenceCode" ||
                           name == "cvNewSequenceCode" || name == "cvBillDetailPRICE2" || name == "cvBillDetailRemark";
        columns.push_back({c.Field, c.Caption, c.Name, 0, !typed});
    }
    model_ = UsePluginDetailModel(std::move(columns));
    model_->CellData = [this](int r, int c, int role) { return ChangeCellData(*model_, r, c, role); };
    // Both name and field are passed on, because GOODS_ID alone does not say which of its columns
    // was typed in.
    model_->WriteCell = [this](int r, int c, const QVariant& v) {
        const auto& col = ChangeColumns().at(static_cast<size_t>(c));
        return WriteDetailText(r, col.Name, col.Field, v);
    };
    // A double click on the old number lists the goods' numbers in the storehouse.
    connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() != DetailColumn("OLDSEQUENCECODE")) return;
        RunGuarded([this, index] {
            TqxBillActionHandler* h = GetBillAction();
            TqxBillSequenceProcessor* p = h ? h->GetSequenceProcessor() : nullptr;
            if (!p || cdsBillDetail.IsEmpty()) return;
            // The processor works on the current detail record, so the clicked row must become
            // current before Execute(). A line without goods has no numbers to list and is
            // skipped.
            cdsBillDetail.MoveTo(index.row());
            if (cdsBillDetail.IsNull("GOODS_ID")) return;
            p->Execute();
        });
    });
}

void TfmSequenceChange::InitForm() {
    TqxBillActionForm::InitForm();
    SetHeaderCaption(GetFormControl("edStoreHouse"), "调整仓库：");
    // a stock bill: no partner, amount or logistics collection
    for (const char* n : {"edPartner", "edTotalMoney", "ckEnableMaterialFlow", "edMaterialFlowCompany",
                          "edMaterialFlowMoney"})
        if (QWidget* e = GetFormControl(n)) {
            // A control the form does not have is passed over. The layout item around the control
            // is hidden as well, so that it does not stay behind on its own.
            e->setVisible(false);
            FindLayoutItemOf(e)->setVisible(false);
        }
}

// Ignores letter case and returns the first match: “GOODS_ID” gives 0, the goods code column, and
// “NEWSEQUENCECODE” gives 10.
int TfmSequenceChange::DetailColumn(const std::string& field) const {
    const auto& c = ChangeColumns();
    for (size_t i = 0; i < c.size(); ++i)
        if (text::SameText(c[i].Field, field)) return static_cast<int>(i);
    return -1;
}

void TfmSequenceChange::FocusDetail(int recNo, const std::string& field) {
    auto* view = GetBillGrid();
    const int col = DetailColumn(field);
    // A negative record number or a field without a column does nothing, so callers can pass on a
    // failed lookup as it is.
    if (recNo < 0 || col < 0) return;
    view->setFocus();
    view->setCurrentIndex(view->model()->index(recNo, col));
}

void TfmSequenceChange::InitDetailColumns() {
    auto* view = GetBillGrid();
    // Column numbers mean nothing to the view until the constructor has installed the detail
    // model.
    if (!model_) return;
    for (const char* f : {"OLDSEQUENCECODE", "NEWSEQUENCECODE"}) view->setColumnWidth(DetailColumn(f), 140);
}

void TfmSequenceChange::UpdateDetailInfo() {
    TqxBillActionForm::UpdateDetailInfo();
    // Reloads the model so that values written directly to the dataset appear in the grid;
    // DoAfterSequenceCodeEdited depends on this to show the chosen number. A closed dataset counts
    // as 0 lines in the footer.
    if (model_) model_->Reload();
    DetailFooter()->setText(
        Q("共计" + std::to_string(cdsBillDetail.Active() ? cdsBillDetail.RecordCount() : 0) + "条明细"));
}

void TfmSequenceChange::BillStatusChanged() {
    // The base goes first, so any triggers it sets for the new status are already in place when
    // the one for double clicks is removed; the others are kept.
    TqxBillActionForm::BillStatusChanged();
    // Double clicks choose numbers: typing starts on a key or a selected click.
    GetBillGrid()->setEditTriggers(GetBillGrid()->editTriggers() & ~QAbstractItemView::DoubleClicked);
}

}  // namespace qx
