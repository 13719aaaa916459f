// The detail grid of the plug-in bill form: the per-row unit editor and its
// cache, the batch-code and area drop-downs, batch re-selection by double
// click, the batch column states, the red stock cell and the Enter-key search.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>

#include "qxDateEdit.h"
#include "fuBillAction.h"
#include "kzKeyValueEdit.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxEditStyles.h"
#include "qxBillDetailCells.h"
#include "qxBillDetailColumns.h"
#include "qxBillDetailModel.h"
#include "qxBillFormClasses.h"
#include "qxBillGridEditors.h"
#include "qxBillGridRules.h"
#include "qxBillLineRules.h"
#include "qxBillSequenceSupport.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

Variant RowValue(TqxBillActionForm& f, int row, const std::string& field) { return f.Editor().RowValue(row, field); }

// Without a handler or a configuration the answer is false, so the cell and hint methods can ask
// before the bill is bound.
bool OrderPosted(TqxBillActionForm& f) {
    TqxBillActionHandler* h = f.GetBillAction();
    return h && f.GetBillConfig() && PostedOrder(h->GetBillStatus(), f.GetBillConfig()->BillTypeCode);
}

}  // namespace

// Meant to run once per window: a second run would install another Enter filter and connect the
// double click and the focus watch again, so each event would be handled twice.
void TqxBillActionForm::InitDetailEditors() {
    QTableView* view = GetBillGrid();
    auto* delegate = NewDetailDelegate(*this, view);
    for (const char* n : {"cvBillDetailGOODSCODE", "cvBillDetailBARCODE", "cvBillDetailGOODSNAME", "cvBillDetailUNIT",
                          "cvBillDetailBatchCode", "cvBillDetailArea", "cvBillDetailMadeDate"})
        if (const int c = GetGridColumnByName(n); c >= 0 && OwnsDetailModel() && !view->itemDelegateForColumn(c))
            view->setItemDelegateForColumn(c, delegate);
    view->installEventFilter(NewDetailEnterFilter(*this, view));
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!OwnsDetailModel()) return;
        RunGuarded([&] {
            // The double click handler works on the table's current record, not on the clicked
            // index, so the cursor is moved first. Rows count from 0, hence the strict comparison
            // with the record count.
            if (cdsBillDetail.Active() && i.row() < cdsBillDetail.RecordCount()) cdsBillDetail.MoveTo(i.row());
            cvBillDetailCellDblClick(i.column());
        });
    });

    // Focus into and out of the grid; modal windows opened from it are no exit.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this, view](QWidget* old, QWidget* now) {
        // Noted before the model check below, so that eventFilter can bring the focus back in
        // windows with a detail model of their own too.
        if (now && isAncestorOf(now)) lastFocus_ = now;
        if (!OwnsDetailModel()) return;
        // Cell editors are children of the view, so going from the grid into an open cell editor,
        // or back, counts as staying inside.
        auto in = [view](QWidget* w) { return w && (w == view || view->isAncestorOf(w)); };
        if (in(now) && !in(old)) {
            RunGuarded([this] { BillDetailGridEnter(); });
        } else if (in(old) && now && !in(now) && isAncestorOf(now)) {
            // Runs only when another widget of this form takes the focus. With no new focus
            // widget, or one in another window, the current line stays as it is.
            RunGuarded([this] { BillDetailGridExit(); });
        }
    });

    BindDiscountEditors();
}

// ---- grid focus

bool TqxBillActionForm::eventFilter(QObject* watched, QEvent* event) {
    // Sees each event before any early return, also while the form is still being made or is
    // hidden.
    entryKeys_.NoteKey(watched, event);
    if (FormCreated() && isVisible()) {
        bool used = false;
        // The flag is set inside the guarded call, so after an error it is still false and the
        // event goes on to the base form.
        RunGuarded([&] { used = entryKeys_.AmountEditorEnter(watched, event); });
        if (used) return true;
    }
    // A header of another width may take another count of items a row.
    if (event->type() == QEvent::Resize && watched == lcBill && FormCreated()) {
        // Laid out again only when the count a row changes: going from room for 4 items to room
        // for 3 does it, a resize that still takes 4 does not.
        if (HeaderItemsPerRow(HeaderOrder()) != headerPerRow_) ReflowHeader();
    }
    // Back from a dialog whose work took the focused editor away (a look-up
    // refilled the lines): the focus comes back into the bill, never to nothing.
    if (event->type() == QEvent::WindowActivate && watched == window() && FormCreated() && isVisible()) {
        QWidget* kept = window()->focusWidget();
        if (!kept || !kept->isVisible()) {
            // lastFocus_ is a QPointer, so an editor destroyed in the meantime reads as null here
            // and the grid takes the focus instead.
            if (lastFocus_ && lastFocus_->isVisible() && lastFocus_->isEnabled())
                lastFocus_->setFocus(Qt::ActiveWindowFocusReason);
            else
                GetBillGrid()->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return TqxActionForm::eventFilter(watched, event);
}

void TqxBillActionForm::BillDetailGridEnter() {
    data::DataTable& d = cdsBillDetail;
    // Most of the work hangs on this test: when no first line is due, entering the grid changes
    // neither the lines nor the current cell.
    if (!FirstLineDue(GetBillAction(), d)) return;
    AppendDetailRow();
    UpdateDetailInfo();
    QTableView* view = GetBillGrid();
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c)) {
            // RecNo serves directly as the model row, so this relies on the new line being the
            // table's current record. The first column not hidden takes the cursor.
            view->setCurrentIndex(view->model()->index(d.RecNo(), c));
            break;
        }
}

void TqxBillActionForm::BillDetailGridExit() {
    if (GetBillAction() && LeaveLines(cdsBillDetail, GetBillConfig()->IsGoodsBill)) UpdateDetailInfo();
}

// ---- units and batches

void TqxBillActionForm::ClearUnitsProperties() { editor_.Units.clear(); }

void TqxBillActionForm::SetDetailUnit(int64_t AGoodsId) {
    // Changes the table's current line, so callers move to the right row first. When the editor
    // reports no change, validation and the refresh are skipped.
    if (!editor_.SetLineUnit(AGoodsId)) return;
    // Rate and prices of the new unit.
    ValidateCurrentGoods();
    UpdateDetailInfo();
}

void TqxBillActionForm::cvBillDetailCellDblClick(int AColumn) {
    TqxBillActionHandler* h = GetBillAction();
    // A serial goods' quantity is entered through its serial numbers.
    if (h && DetailColumnName(AColumn) == "cvBillDetailQTY" && IsSerialRow(cdsBillDetail.RecNo())) {
        // A cancelled serial number dialog ends here, so the totals are still refreshed below.
        // Other exceptions pass to the caller and skip that refresh.
        try {
            h->GetSequenceProcessor()->OnQtyDblClick();
        } catch (const EAbort&) {
        }
        UpdateDetailInfo();
        return;
    }
    if (!h || !IsBatchColumn(DetailColumnName(AColumn))) return;
    if (!BatchChosenAgain(h->GetBillStatus(), cdsBillDetail, GetBillConfig()->BillTypeCode)) return;
    h->ReSelectBatch();
    UpdateDetailInfo();
}

// ---- Enter

bool TqxBillActionForm::cvBillDetailEditKeyDown(int AColumn, bool AModified, const std::string& AText) {
    const std::string& name = DetailColumnName(AColumn);
    if (name != "cvBillDetailGOODSCODE" && name != "cvBillDetail1GOODSCODE") return false;
    // An untouched cell passes an empty text on to EnterGoods, not the code it shows; only a
    // modified cell passes what was typed.
    if (!EnterRunsSearch(AModified, AText)) return false;
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetBillStatus() != bsNormal) return false;
    // The key is taken whatever the search ends with (a cancel, an error shown).
    RunGuarded([&] { EnterGoods(AModified ? AText : std::string()); });
    UpdateDetailInfo();
    return true;
}

void TqxBillActionForm::DropEmptyLastLine() {
    const std::string key = entryKeys_.KeyField();
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // arguments, and not the free function.
    if (!key.empty() && qx::DropEmptyLastLine(cdsBillDetail, key)) UpdateDetailInfo();
}

// ---- states and colours

void TqxBillActionForm::UpdateBatchColumnStates() {
    QWidget* rate = GetFormControl("edDiscRate");
    if (!rate || !OwnsDetailModel()) return;
    const bool shown = IsFieldVisible("DISCRATE");
    // True exactly when the editor's state differs from the wanted one: hidden but to be shown, or
    // not hidden but to be hidden. isHidden is asked because isVisible is also false while the
    // whole window is not yet on screen.
    if (rate->isHidden() == shown) {
        rate->setVisible(shown);
        FindLayoutItemOf(rate)->setVisible(shown);
        ReflowHeader();
    }
}

std::string TqxBillActionForm::DetailColumnHint(int AColumn) {
    TqxBillActionHandler* h = GetBillAction();
    if (!h || DetailColumnName(AColumn) != "cvBillDetailStockQty") return {};
    return StockColumnHint(h->GetBillStatus(), OrderPosted(*this));
}

std::string TqxBillActionForm::DetailColumnStyle(int AColumn) {
    TqxBillDetailModel* m = DetailModel();
    return m ? m->ColumnStyle(AColumn) : std::string();
}

// An invalid QVariant means "no answer here", and the detail model then supplies the cell its own
// way.
QVariant TqxBillActionForm::DetailCellData(int ARow, int AColumn, int ARole) {
    const std::string& name = DetailColumnName(AColumn);
    if (ARole == Qt::ForegroundRole && name == "cvBillDetailQTY" && IsStockShort(ARow)) return QColor(Qt::red);
    if (ARole == Qt::ToolTipRole && name == "cvBillDetailQTY" && IsSerialRow(ARow))
        return QString::fromUtf8("双击此处可录入序列号");
    // The unit cell's edit value is the line's goods id, not the unit's name, since another unit
    // is another goods row. A line without goods gives 0.
    if (ARole == Qt::EditRole && name == "cvBillDetailUNIT")
        return QVariant::fromValue<qlonglong>(RowValue(*this, ARow, "GOODS_ID").AsInt64Def(0));
    if (ARole != Qt::DisplayRole && ARole != Qt::EditRole) return {};
    // Styles and hidden cost figures are the detail model's.
    TqxLineCell cell{name, ARole == Qt::EditRole, [&](const std::string& f) { return RowValue(*this, ARow, f); }};
    // Passed as a function so that the goods are looked up only if the cell's text needs them. A
    // line without goods, or a handler without the goods interface, counts as 0 days.
    cell.GuaranteeDays = [&] {
        TqxBillActionHandler* h = GetBillAction();
        auto* goods = h ? h->QueryInterface<IqxBillGoods>() : nullptr;
        const Variant id = RowValue(*this, ARow, "GOODS_ID");
        TqxGoodsBaseInfo* g = goods && !id.IsEmptyOrNull() ? goods->FindGoods(id.AsInt64Def(0)) : nullptr;
        return g ? g->GuaranteeDays : 0;
    };
    cell.PostedOrder = name == "cvBillDetailStockQty" && OrderPosted(*this);
    cell.MoneyFormat = ClientConfig().MoneyFormat;
    // An empty text is still an answer and blanks the cell; only a missing one leaves the cell to
    // the model.
    if (const std::optional<std::string> text = LineCellText(cell)) return Q(*text);
    return {};
}

Qt::ItemFlags TqxBillActionForm::DetailCellFlags(int ARow, int AColumn, Qt::ItemFlags AFlags) {
    TqxDetailCellInput in;
    in.Column = DetailColumnName(AColumn);
    const TqxBillConfiguration* c = GetBillConfig();
    in.GoodsBill = c && c->IsGoodsBill;
    in.LockUnit = c && c->LockUnit;
    in.Writable = cdsBillDetail.Active() && !cdsBillDetail.ReadOnly();
    in.HasBaseGoods = !RowValue(*this, ARow, "BaseGoodsId").IsEmptyOrNull();
    in.SerialRow = in.Column == "cvBillDetailQTY" && IsSerialRow(ARow);
    if (in.Column == "cvBillDetailBARCODE" || in.Column == "cvBillDetailGOODSNAME") {
        // Barcode and name follow the code cell's editability. If the model comes back to this
        // method for the code cell, that column skips this branch, so the question does not go
        // round in circles.
        const auto code = GetBillGrid()->model()->index(ARow, GetGridColumnByName("cvBillDetailGOODSCODE"));
        in.CodeEditable = code.isValid() && (code.flags() & Qt::ItemIsEditable);
    }
    if (IsBatchColumn(in.Column)) in.Batch = BatchColumnStateOf(ARow);
    switch (DetailCellAccess(in)) {
        case TqxCellAccess::Column: return AFlags;
        case TqxCellAccess::ReadOnly: return AFlags & ~Qt::ItemIsEditable;
        case TqxCellAccess::Editable: return AFlags | Qt::ItemIsEditable;
        case TqxCellAccess::Off: break;
    }
    // Reached for Off: the cell can then be neither selected nor edited, whatever the column
    // allowed.
    return AFlags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

void TqxBillActionForm::InitFactoryColumn() {
    const int c = GetGridColumnByName("cvBillDetailFactory");
    if (c >= 0 && OwnsDetailModel()) InitLookupColumn(GetBillGrid(), c, stFactory, "NAME_");
}

// The result tells whether the cell was dealt with here, AOk whether the value was taken. False
// leaves the writing to the model.
bool TqxBillActionForm::DetailCellSetData(int ARow, int AColumn, const QVariant& AValue, bool& AOk) {
    const std::string& name = DetailColumnName(AColumn);
    // An unchanged goods code, barcode or name (the editor left or committed as it was) searches nothing.
    if (name == "cvBillDetailGOODSCODE" || name == "cvBillDetailBARCODE" || name == "cvBillDetailGOODSNAME") {
        const QVariant shown = GetBillGrid()->model()->index(ARow, AColumn).data(Qt::DisplayRole);
        // Compared without outer blanks: " A01 " over a shown "A01" counts as unchanged, while
        // "A02" goes on to the model.
        if (AValue.toString().trimmed() != shown.toString().trimmed()) return false;
        AOk = true;
        return true;
    }
    if (name != "cvBillDetailUNIT" && !IsBatchColumn(name)) return false;
    AOk = false;
    RunGuarded([&] {
        data::DataTable& d = cdsBillDetail;
        // Both the unit and the batch setters work on the current line, so the table must stand on
        // the edited row before either is called.
        d.MoveTo(ARow);
        if (name == "cvBillDetailUNIT") {
            // A unit chosen, or its name typed.
            SetDetailUnit(editor_.UnitOfText(AValue.toString().toStdString()));
        } else if (name == "cvBillDetailFactory" || name == "cvBillDetailMadeDate") {
            // A date from a date editor is stored in ISO form, such as 2024-03-05, whatever the
            // locale shows; typed text is passed on as it is.
            const QString typed = AValue.typeId() == QMetaType::QDate ? AValue.toDate().toString(Qt::ISODate)
                                                                     : AValue.toString();
            StoreChosenCell(d, name, typed.toStdString());
        } else {
            SetBatchValue(name == "cvBillDetailArea" ? "AREA" : "BATCH_CODE", AValue.toString().trimmed().toStdString());
        }
        AOk = true;
    });
    // AOk becomes true only as the last guarded step, so after any failure a half-edited line is
    // rolled back. The method still returns true, which keeps the model from writing the refused
    // value itself.
    if (!AOk && cdsBillDetail.InEdit()) cdsBillDetail.Cancel();
    return true;
}

}  // namespace qx
