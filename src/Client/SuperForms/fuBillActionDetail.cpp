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

bool OrderPosted(TqxBillActionForm& f) {
    TqxBillActionHandler* h = f.GetBillAction();
    return h && f.GetBillConfig() && PostedOrder(h->GetBillStatus(), f.GetBillConfig()->BillTypeCode);
}

}  // namespace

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
            if (cdsBillDetail.Active() && i.row() < cdsBillDetail.RecordCount()) cdsBillDetail.MoveTo(i.row());
            cvBillDetailCellDblClick(i.column());
        });
    });

    // Focus into and out of the grid; modal windows opened from it are no exit.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this, view](QWidget* old, QWidget* now) {
        if (now && isAncestorOf(now)) lastFocus_ = now;
        if (!OwnsDetailModel()) return;
        auto in = [view](QWidget* w) { return w && (w == view || view->isAncestorOf(w)); };
        if (in(now) && !in(old)) {
            RunGuarded([this] { BillDetailGridEnter(); });
        } else if (in(old) && now && !in(now) && isAncestorOf(now)) {
            RunGuarded([this] { BillDetailGridExit(); });
        }
    });

    BindDiscountEditors();
}

// ---- grid focus

bool TqxBillActionForm::eventFilter(QObject* watched, QEvent* event) {
    // The header field typed into last: where Ctrl+↑ goes back to from the lines.
    if (event->type() == QEvent::KeyPress && FormCreated()) {
        auto* w = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (w && w == QApplication::focusWidget() && lcBill->isAncestorOf(w) &&
            ((!text.isEmpty() && text.front().isPrint()) || key->key() == Qt::Key_Backspace ||
             key->key() == Qt::Key_Delete))
            lastHeaderFocus_ = w;
    }
    // A header of another width may take another count of items a row.
    if (event->type() == QEvent::Resize && watched == lcBill && FormCreated()) {
        if (HeaderItemsPerRow(HeaderOrder()) != headerPerRow_) ReflowHeader();
    }
    // Back from a dialog whose work took the focused editor away (a look-up
    // refilled the lines): the focus comes back into the bill, never to nothing.
    if (event->type() == QEvent::WindowActivate && watched == window() && FormCreated() && isVisible()) {
        QWidget* kept = window()->focusWidget();
        if (!kept || !kept->isVisible()) {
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
    if (!FirstLineDue(GetBillAction(), d)) return;
    AppendDetailRow();
    UpdateDetailInfo();
    QTableView* view = GetBillGrid();
    for (int c = 0; c < view->model()->columnCount(); ++c)
        if (!view->isColumnHidden(c)) {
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
    if (!editor_.SetLineUnit(AGoodsId)) return;
    // Rate and prices of the new unit.
    ValidateCurrentGoods();
    UpdateDetailInfo();
}

void TqxBillActionForm::cvBillDetailCellDblClick(int AColumn) {
    TqxBillActionHandler* h = GetBillAction();
    // A serial goods' quantity is entered through its serial numbers.
    if (h && DetailColumnName(AColumn) == "cvBillDetailQTY" && IsSerialRow(cdsBillDetail.RecNo())) {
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
    if (!EnterRunsSearch(AModified, AText)) return false;
    TqxBillActionHandler* h = GetBillAction();
    if (!h || h->GetBillStatus() != bsNormal) return false;
    // The key is taken whatever the search ends with (a cancel, an error shown).
    RunGuarded([&] { EnterGoods(AModified ? AText : std::string()); });
    UpdateDetailInfo();
    return true;
}

bool TqxBillActionForm::GoodsEntryByKeys() {
    TqxBillActionHandler* h = GetBillAction();
    TqxBillConfiguration* c = GetBillConfig();
    return h && c && c->IsGoodsBill && !IsAccountBill() && OwnsDetailModel() && cdsBillDetail.Active();
}

int TqxBillActionForm::GoodsEntryColumn() {
    QTableView* view = GetBillGrid();
    for (const char* n : {"cvBillDetailGOODSCODE", "cvBillDetailBARCODE", "cvBillDetailGOODSNAME"})
        if (const int c = GetGridColumnByName(n); c >= 0 && !view->isColumnHidden(c)) return c;
    return -1;
}

void TqxBillActionForm::FocusDetailCell(int ARow, int AColumn) {
    QTableView* view = GetBillGrid();
    const QModelIndex at = view->model()->index(ARow, AColumn);
    if (!at.isValid()) return;
    view->setFocus(Qt::OtherFocusReason);
    if (view->currentIndex() != at) view->setCurrentIndex(at);
    // The cell edits at once: the next keys are typed into it.
    if (!view->indexWidget(at) && (view->model()->flags(at) & Qt::ItemIsEditable)) view->edit(at);
}

void TqxBillActionForm::FocusNextCodeCell(int AFromRow) {
    data::DataTable& d = cdsBillDetail;
    const int column = GoodsEntryColumn();
    if (!GoodsEntryByKeys() || column < 0) return;
    TqxBillActionHandler* h = GetBillAction();
    const bool canAdd = !d.ReadOnly() && CanModifyBill() && h && (h->HasPermit(ptNew) || h->HasPermit(ptEdit));
    const TqxNextLine next =
        NextGoodsEntryLine(d.RecordCount(), AFromRow, [&d](int r) { return TqxBillEditor::LineHasGoods(d, r); }, canAdd);
    int target = next.Row;
    if (next.Add) {
        AppendDetailRow();
        UpdateDetailInfo();
        target = d.RecordCount() - 1;
    }
    if (target < 0) return;
    d.MoveTo(target);
    FocusDetailCell(target, column);
}

void TqxBillActionForm::DropEmptyLastLine() {
    if (GoodsEntryByKeys() && qx::DropEmptyLastLine(cdsBillDetail)) UpdateDetailInfo();
}

void TqxBillActionForm::MoveOnFromGoodsCell(int ARow, int AColumn) {
    data::DataTable& d = cdsBillDetail;
    if (TqxBillEditor::LineHasGoods(d, ARow)) {
        FocusNextCodeCell(ARow);
        return;
    }
    // A line without goods: the next cell of the line.
    QTableView* view = GetBillGrid();
    QHeaderView* header = view->horizontalHeader();
    for (int v = header->visualIndex(AColumn) + 1; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        const QModelIndex at = view->model()->index(ARow, c);
        if (!view->isColumnHidden(c) && (view->model()->flags(at) & Qt::ItemIsEnabled)) {
            FocusDetailCell(ARow, c);
            return;
        }
    }
    FocusDetailCell(ARow, AColumn);
}

void TqxBillActionForm::GoodsCellEnter(int AColumn, QWidget* AEditor, bool AModified, const std::string& AText) {
    QTableView* view = GetBillGrid();
    const QModelIndex at = view->currentIndex();
    const int row = at.isValid() ? at.row() : cdsBillDetail.RecNo();
    // The editor goes as it is: what was typed is taken here.
    QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, AEditor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    if (!GoodsEntryByKeys()) {
        if (AModified && !AText.empty()) {
            const auto& col = BillFormColumns().at(static_cast<size_t>(AColumn));
            WriteDetailText(row, col.Name, col.Field, QString::fromStdString(AText));
        }
        return;
    }
    if (AModified && !AText.empty()) {
        const auto& col = BillFormColumns().at(static_cast<size_t>(AColumn));
        const bool taken = WriteDetailText(row, col.Name, col.Field, QString::fromStdString(AText));
        // A look-up that took nothing: the cell again, for another try.
        if (!taken || !cdsBillDetail.Active() || cdsBillDetail.IsEmpty()) {
            FocusDetailCell(std::min(row, cdsBillDetail.RecordCount() - 1), AColumn);
            return;
        }
        // The goods went into the line the cursor is on (several chosen: the last of them).
        FocusNextCodeCell(cdsBillDetail.RecNo());
        return;
    }
    MoveOnFromGoodsCell(row, AColumn);
}

// ---- Down on the last line

bool TqxBillActionForm::DownOnLastLine() {
    QTableView* view = GetBillGrid();
    data::DataTable& d = cdsBillDetail;
    const QModelIndex at = view->currentIndex();
    if (!OwnsDetailModel() || !at.isValid() || !d.Active() || d.ReadOnly() || d.IsEmpty() ||
        at.row() != d.RecordCount() - 1)
        return false;
    UpdateActions();
    if (!actNewRecord->isEnabled()) return false;
    // A cell being typed in is taken first.
    if (QWidget* editor = QApplication::focusWidget(); editor && editor != view && view->isAncestorOf(editor)) {
        QMetaObject::invokeMethod(view, "commitData", Q_ARG(QWidget*, editor));
        QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, editor),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    }
    if (d.RecordCount() - 1 != at.row()) return true;
    // An empty last line gets no empty line after it.
    const std::string filled = LineKeyField(GetBillConfig());
    if (!filled.empty() && RowValue(*this, at.row(), filled).IsEmptyOrNull()) return true;
    ExecuteAction(actNewRecord);
    return true;
}

// ---- states and colours

void TqxBillActionForm::UpdateBatchColumnStates() {
    QWidget* rate = GetFormControl("edDiscRate");
    if (!rate || !OwnsDetailModel()) return;
    const bool shown = IsFieldVisible("DISCRATE");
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

QVariant TqxBillActionForm::DetailCellData(int ARow, int AColumn, int ARole) {
    const std::string& name = DetailColumnName(AColumn);
    if (ARole == Qt::ForegroundRole && name == "cvBillDetailQTY" && IsStockShort(ARow)) return QColor(Qt::red);
    if (ARole == Qt::ToolTipRole && name == "cvBillDetailQTY" && IsSerialRow(ARow))
        return QString::fromUtf8("双击此处可录入序列号");
    if (ARole == Qt::EditRole && name == "cvBillDetailUNIT")
        return QVariant::fromValue<qlonglong>(RowValue(*this, ARow, "GOODS_ID").AsInt64Def(0));
    if (ARole != Qt::DisplayRole && ARole != Qt::EditRole) return {};
    // Styles and hidden cost figures are the detail model's.
    TqxLineCell cell{name, ARole == Qt::EditRole, [&](const std::string& f) { return RowValue(*this, ARow, f); }};
    cell.GuaranteeDays = [&] {
        TqxBillActionHandler* h = GetBillAction();
        auto* goods = h ? h->QueryInterface<IqxBillGoods>() : nullptr;
        const Variant id = RowValue(*this, ARow, "GOODS_ID");
        TqxGoodsBaseInfo* g = goods && !id.IsEmptyOrNull() ? goods->FindGoods(id.AsInt64Def(0)) : nullptr;
        return g ? g->GuaranteeDays : 0;
    };
    cell.PostedOrder = name == "cvBillDetailStockQty" && OrderPosted(*this);
    cell.MoneyFormat = ClientConfig().MoneyFormat;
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
    return AFlags & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
}

void TqxBillActionForm::InitFactoryColumn() {
    const int c = GetGridColumnByName("cvBillDetailFactory");
    if (c >= 0 && OwnsDetailModel()) InitLookupColumn(GetBillGrid(), c, stFactory, "NAME_");
}

bool TqxBillActionForm::DetailCellSetData(int ARow, int AColumn, const QVariant& AValue, bool& AOk) {
    const std::string& name = DetailColumnName(AColumn);
    // An unchanged goods code, barcode or name (the editor left or committed as it was) searches nothing.
    if (name == "cvBillDetailGOODSCODE" || name == "cvBillDetailBARCODE" || name == "cvBillDetailGOODSNAME") {
        const QVariant shown = GetBillGrid()->model()->index(ARow, AColumn).data(Qt::DisplayRole);
        if (AValue.toString().trimmed() != shown.toString().trimmed()) return false;
        AOk = true;
        return true;
    }
    if (name != "cvBillDetailUNIT" && !IsBatchColumn(name)) return false;
    AOk = false;
    RunGuarded([&] {
        data::DataTable& d = cdsBillDetail;
        d.MoveTo(ARow);
        if (name == "cvBillDetailUNIT") {
            // A unit chosen, or its name typed.
            SetDetailUnit(editor_.UnitOfText(AValue.toString().toStdString()));
        } else if (name == "cvBillDetailFactory" || name == "cvBillDetailMadeDate") {
            const QString typed = AValue.typeId() == QMetaType::QDate ? AValue.toDate().toString(Qt::ISODate)
                                                                     : AValue.toString();
            StoreChosenCell(d, name, typed.toStdString());
        } else {
            SetBatchValue(name == "cvBillDetailArea" ? "AREA" : "BATCH_CODE", AValue.toString().trimmed().toStdString());
        }
        AOk = true;
    });
    if (!AOk && cdsBillDetail.InEdit()) cdsBillDetail.Cancel();
    return true;
}

}  // namespace qx
