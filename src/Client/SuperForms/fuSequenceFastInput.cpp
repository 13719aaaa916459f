/*
 * Turns a typed serial number into detail rows of a bill. The fast input asks the bill for its
 * storehouse, queries the matching rows, and either enters a single match at once or lets the user
 * tick rows in the picker; both ways end in AddSequences. That method switches the bill's
 * automatic quantity off and presets batches, and its caller switches the quantity back on and
 * clears the preset, after a failure too. The picker hands its choice back as a filter on its own
 * table, which AddSequences then walks.
 */
#include "fuSequenceFastInput.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxFramework.h"
#include "fuActionForm.h"
#include "fuGridCustomize.h"
#include "qxEditStyles.h"
#include "qxGridColumnController.h"

namespace qx {

namespace {
// The target is closed before it takes over the field list and opened before rows are appended, so
// rows it held earlier do not mix with the new ones.
void CopyRows(data::DataTable& from, data::DataTable& to) {
    to.Close();
    to.SetFields(from.Fields());
    to.Open();
    for (int i = 0; i < from.RecordCount(); ++i) to.AppendLoadedRecord(from.RowValues(i));
}
}  // namespace

// The typed text goes through NamedQueryText before it joins the call, while the storehouse id is
// a plain number: for storehouse 7 the call ends in ", 7)".
void QuerySequenceList(const std::string& sequenceCode, int64_t storeHouseId, data::DataTable& into) {
    ReadNamedQuery("SerialsByCode(" + NamedQueryText(sequenceCode) + ", " + std::to_string(storeHouseId) + ")", into);
}

void QuerySerialsInStock(int64_t goodsId, int64_t storeHouseId, data::DataTable& into) {
    ReadNamedQuery("SerialsInStock(" + std::to_string(goodsId) + ", " + std::to_string(storeHouseId) + ")", into);
}

// ---- picker ----

TfmSequenceList::TfmSequenceList(QWidget* parent) : TqxDialogActionForm(nullptr, parent) {
    setObjectName("fmSequenceList");
    setWindowTitle("序列号选择");
    auto* layout = new QVBoxLayout(Body());
    cvSequenceList = new ui::DBGridView(Body());
    cvSequenceList->setObjectName("cvSequenceList");
    // Tab goes on from the list to the buttons (arrows move in it).
    cvSequenceList->setTabKeyNavigation(false);
    cvSequenceList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cvSequenceList->SetColumns({{"cvSequenceListselected", "选中", "Selected", true, 100},
                                {"", "仓库", "StoreHouseName"},
                                {"", "序列号", "SequenceCode"},
                                {"", "商品名称", "GoodsName"},
                                {"", "GoodsId", "GoodsId", false},
                                {"", "批号", "BatchCode"},
                                {"", "产地", "Area"},
                                {"", "生产日期", "MadeDate"},
                                {"cvSequenceListCostPrice", " 成本价", "CostPrice", false},
                                {"", "备注", "Remark"}});
    cvSequenceList->SetTable(&cdsMain);
    layout->addWidget(cvSequenceList);
    auto* bottom = new QHBoxLayout;
    lblFooter = new QLabel("总共0个序列号", Body());
    lblFooter->setObjectName("lblFooter");
    btnGridCustomize = new QPushButton("列配置", Body());
    btnGridCustomize->setObjectName("btnGridCustomize");
    bottom->addWidget(lblFooter, 1);
    bottom->addWidget(btnGridCustomize);
    layout->addLayout(bottom);
    auto count = [this] {
        lblFooter->setText(QString("总共%1个序列号").arg(cvSequenceList->FilteredCount()));
    };
    // The count follows model resets; until the first one the label keeps the 0 it was created
    // with.
    connect(&cvSequenceList->Model(), &QAbstractItemModel::modelReset, this, count);
    connect(btnGridCustomize, &QPushButton::clicked, this, [this] { RunGuarded([&] { actGridCustomizeExecute(); }); });
    // All earlier connections of the button are dropped, so a click runs actOkExecute alone, which
    // decides between accept and reject.
    disconnect(OkButton(), nullptr, nullptr, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { actOkExecute(); });
}

TfmSequenceList::~TfmSequenceList() = default;

// Expects cdsMain to be filled already, as the fast input does, and finishes by refreshing the
// view.
void TfmSequenceList::InitForm() {
    TqxDialogActionForm::InitForm();
    columns_ = std::make_unique<TqxGridColumnController>(cvSequenceList, "序列号选择");
    // Only the tick column takes the focus; the cost shows by the user's right.
    TqxGridUtils::SetAsCheckColumn(cvSequenceList, 0);
    for (int i = 1; i < static_cast<int>(cvSequenceList->Model().Columns().size()); ++i)
        TqxGridUtils::SetColumnFocusing(cvSequenceList, {i}, false);
    // The cost column was created hidden. Without a host, or when the style is not a spin edit
    // style, its format is left as it is.
    if (auto* host = Framework().GetAppHost())
        if (auto* style = dynamic_cast<const ui::SpinEditStyle*>(host->GetEditStyle("StyleCostPrice")))
            cvSequenceList->Model().SetColumnFormat(cvSequenceList->ColumnByName("cvSequenceListCostPrice"),
                                                    {false, "", style});
    cvSequenceList->RefreshRows();
}

void TfmSequenceList::actGridCustomizeExecute() {
    // The column controller is made in InitForm; before that the button does nothing.
    if (!columns_) return;
    TfmGridCustomize dialog(*columns_, this);
    if (RunModal(dialog) == QDialog::Accepted) dialog.Apply();
}

void TfmSequenceList::showEvent(QShowEvent* e) {
    TqxDialogActionForm::showEvent(e);
    cvSequenceList->RefreshRows();
    cvSequenceList->setFocus();
    // Focusing the first row gives actOkExecute a row to tick when the user presses OK straight
    // away.
    if (cvSequenceList->FilteredCount() > 0) cvSequenceList->FocusFirst();
}

// The row is a position in the view. RecNo translates it to the record to edit, since the two can
// differ. A row out of range is ignored.
void TfmSequenceList::Tick(int row, bool on) {
    if (row < 0 || row >= cdsMain.RecordCount()) return;
    cdsMain.MoveTo(cvSequenceList->Model().RecNo(row));
    cdsMain.Edit();
    cdsMain.SetValue("Selected", Variant(int32_t(on ? 1 : 0)));
    cdsMain.Post();
}

void TfmSequenceList::actOkExecute() {
    if (!cdsMain.Active() || cdsMain.IsEmpty()) {
        reject();
        return;
    }
    int ticked = 0;
    for (int i = 0; i < cdsMain.RecordCount(); ++i)
        if (cdsMain.RowValues(i).at(static_cast<size_t>(cdsMain.FieldIndex("Selected"))).AsInt64Def(0) == 1) ++ticked;
    // With no row focused, a FocusedRow of -1 becomes 0 and the first row is ticked.
    if (ticked == 0) Tick(std::max(0, cvSequenceList->FocusedRow()), true);
    // The filter comes after the tick above, otherwise a row ticked there would be missing from
    // the result. The caller reads the choice from cdsMain after the dialog closes.
    cdsMain.SetFilter("SELECTED=1", true);
    cdsMain.SetFiltered(true);
    accept();
}

// ---- fast input ----

TfmSequenceFastInput::TfmSequenceFastInput(IqxSequenceInputTarget& target, QWidget* parent)
    : TqxDialogActionForm(nullptr, parent), target_(target) {
    setObjectName("fmSequenceFastInput");
    setWindowTitle("序列号快速录入");
    auto* form = new QFormLayout(Body());
    edSequenceCode = new QLineEdit(Body());
    edSequenceCode->setObjectName("edSequenceCode");
    form->addRow("序列号：", edSequenceCode);
    OkButton()->setDefault(true);
    disconnect(OkButton(), nullptr, nullptr, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { actOkExecute(); });
}

void TfmSequenceFastInput::showEvent(QShowEvent* e) {
    TqxDialogActionForm::showEvent(e);
    edSequenceCode->setFocus();
}

// Leaves the dialog open on every path and selects the text, so the next serial number can be
// typed over the last one. The storehouse is asked for again on each OK, because the bill may have
// changed in between.
void TfmSequenceFastInput::actOkExecute() {
    data::DataTable rows("SequenceList");
    try {
        StoreHouseId = target_.GetSequenceStoreHouseId();
        if (StoreHouseId == 0) {
            TqxClientUtils::ShowTip("在快速录入序列号前请先选择仓库!");
        } else {
            QuerySequenceList(edSequenceCode->text().toStdString(), StoreHouseId, rows);
            // No match also leads to the picker; its list is then empty and its OK merely closes
            // it.
            if (rows.Active() && rows.RecordCount() == 1) {
                AddSequences(rows);
            } else {
                TfmSequenceList picker(this);
                if (rows.Active()) CopyRows(rows, picker.cdsMain);
                picker.InitForm();
                if (RunModal(picker) == QDialog::Accepted) AddSequences(picker.cdsMain);
            }
        }
    } catch (const std::exception& e) {
        // AddSequences may have stopped halfway, so the bill's state is restored here just as
        // after a normal run. The message comes last, and a silent abort shows none.
        target_.SetSequenceAutoQty(true);
        target_.SetPresetBatch(nullptr);
        edSequenceCode->selectAll();
        edSequenceCode->setFocus();
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return;
    }
    target_.SetSequenceAutoQty(true);
    target_.SetPresetBatch(nullptr);
    edSequenceCode->selectAll();
    edSequenceCode->setFocus();
}

// Leaves automatic quantity off and the last batch preset. The batch object ends with this call,
// so the caller must clear the preset right afterwards.
void TfmSequenceFastInput::AddSequences(data::DataTable& rows) {
    target_.SetSequenceAutoQty(false);
    QApplication::processEvents();
    rows.DisableControls();
    // Turns the controls back on at every exit, including the early return for an empty table and
    // an exception from the bill.
    struct Enable {
        data::DataTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{rows};
    rows.First();
    if (rows.IsEmpty()) return;
    std::unique_ptr<TqxGoodsBatchItem> batch;
    // One batch item serves the whole run and is refilled for each row.
    if (rows.Value("BatchId").AsInt64Def(0) > 0) batch = std::make_unique<TqxGoodsBatchItem>();
    bool first = true;
    while (!rows.Eof()) {
        if (batch) {
            batch->BatchId = rows.Value("BatchId").AsInt64Def(0);
            batch->BatchCode = rows.Value("BatchCode").AsStringDef("");
            batch->MadeDate = rows.IsNull("MadeDate") ? TDateTime{} : rows.Value("MadeDate").AsDateTime();
            batch->Area = rows.Value("Area").AsStringDef("");
            batch->Qty = rows.Value("StockQty").AsDoubleDef(0);
            // Rounds to four decimals: 12.34567 becomes 123456.7, then 123457, then 12.3457.
            batch->CostPrice = Currency::FromDouble(std::round(rows.Value("CostPrice").AsDoubleDef(0) * 10000) / 10000);
            target_.SetPresetBatch(batch.get());
        }
        // The first row goes into the detail row the bill already stands on, so three rows append
        // two.
        if (!first) target_.AppendDetailRow();
        first = false;
        std::string goods(1, '~');
        // Goods id 42 is entered as "~42~", the form EnterGoods expects.
        goods.append(std::to_string(rows.Value("GoodsId").AsInt64Def(0))).push_back('~');
        target_.EnterGoods(goods);
        rows.Next();
    }
    // Serial numbers are attached after the loop because the detail rows they belong to have to
    // exist first.
    target_.AddSequenceCodeFast(rows);
    target_.FocusNewGoodsRow();
}

}  // namespace qx
