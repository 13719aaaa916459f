/*
 * Moves the keyboard focus and the grid's current cell while a bill is keyed. Keyed and MoneyKeyed
 * tell whether a line counts by its goods or by its account, and most entry points ask one of them
 * first. From there the text of an open editor is taken into cdsBillDetail, the next line without
 * goods or account is sought or a new one appended, and the cell there becomes current, in most
 * paths through FocusCell. UpdateDetailInfo follows each AppendDetailRow, and the new row is read
 * from RecordCount only after both. Between keys only lastHeaderField_ is kept, set by NoteKey and
 * used by GotoHeader.
 */
#include "qxBillEntryKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableView>

#include <algorithm>

#include "fuBillAction.h"
#include "qxBillDetailColumns.h"
#include "qxBillDetailModel.h"
#include "qxBillLineRules.h"
#include "qxCellEditorKeys.h"

namespace qx {

namespace {

// A money line holds an account and an amount other than 0.
bool MoneyLineDone(const data::DataTable& d, int row) {
    // A closed table or one without TOTALMONEY gives -1, and the line counts as not done.
    const int f = d.Active() ? d.FindField("TOTALMONEY") : -1;
    if (!LineKeyed(d, row, "ACCOUNT_ID") || f < 0) return false;
    // The record in edit is read through Value and other rows through RowValues, so the amount
    // being keyed on the current line is judged too.
    const Variant& v = row == d.RecNo() && d.InEdit() ? d.Value(f) : d.RowValues(row).at(static_cast<size_t>(f));
    // A negative amount counts: -5 is done, while 0 and an empty cell are not.
    return !v.IsEmptyOrNull() && v.AsCurrency() != Currency();
}

}  // namespace

bool TqxBillEntryKeys::Keyed() {
    TqxBillConfiguration* c = f_.GetBillConfig();
    return f_.GetBillAction() && c && c->IsGoodsBill && !f_.IsAccountBill() && f_.OwnsDetailModel() &&
           f_.cdsBillDetail.Active();
}

// True also means that the grid exists and both columns are shown, so the money methods use the
// view and these column numbers without checking them again.
bool TqxBillEntryKeys::MoneyKeyed() {
    TqxBillConfiguration* c = f_.GetBillConfig();
    return f_.GetBillAction() && c && !c->DetailAccountCodes.empty() && f_.cdsBillDetail.Active() &&
           f_.cdsBillDetail.FindField("ACCOUNT_ID") >= 0 && AccountColumn() >= 0 && AmountColumn() >= 0;
}

// Answers -1 for a hidden column as well as for a missing one or another kind of model; hiding the
// amount column therefore turns MoneyKeyed off.
int TqxBillEntryKeys::ModelColumn(const char* AName) {
    QTableView* view = f_.GetBillGrid();
    auto* m = view ? dynamic_cast<TqxBillDetailModel*>(view->model()) : nullptr;
    const int c = m ? m->ColumnByName(AName) : -1;
    return c >= 0 && !view->isColumnHidden(c) ? c : -1;
}

int TqxBillEntryKeys::AccountColumn() { return ModelColumn("cvBillDetailAccountId"); }
int TqxBillEntryKeys::AmountColumn() { return ModelColumn("cvBillDetailTOTALMONEY"); }

// The account wins when both kinds hold; GotoDetail asks in the same order.
std::string TqxBillEntryKeys::KeyField() {
    if (MoneyKeyed()) return "ACCOUNT_ID";
    return Keyed() ? "GOODS_ID" : std::string();
}

bool TqxBillEntryKeys::CanAddLines() {
    TqxBillActionHandler* h = f_.GetBillAction();
    return !f_.cdsBillDetail.ReadOnly() && f_.CanModifyBill() && h && (h->HasPermit(ptNew) || h->HasPermit(ptEdit));
}

// Call only when MoneyKeyed holds. The first gap is taken wherever it is: with accounts on rows 0
// and 2 of three, row 1 is next.
void TqxBillEntryKeys::FocusMoneyEntryLine() {
    data::DataTable& d = f_.cdsBillDetail;
    int row = -1;
    for (int r = 0; r < d.RecordCount() && row < 0; ++r)
        if (!LineKeyed(d, r, "ACCOUNT_ID")) row = r;
    if (row < 0 && CanAddLines() && LinesTakeTyping(f_.GetBillAction(), d)) {
        f_.AppendDetailRow();
        f_.UpdateDetailInfo();
        row = d.RecordCount() - 1;
    }
    // All lines have accounts and none was added: the last line is used. An empty table gives -1
    // here and the cursor stays.
    if (row < 0) row = d.RecordCount() - 1;
    if (row < 0) return;
    // The table moves first, so record and grid cell are on the same line.
    d.MoveTo(row);
    // The account is typed into the cell (the first key opens its list) or picked with Enter.
    QTableView* view = f_.GetBillGrid();
    view->setFocus(Qt::ShortcutFocusReason);
    view->setCurrentIndex(view->model()->index(row, AccountColumn()));
}

// Uses the grid unchecked; GotoDetail has tested it before calling.
void TqxBillEntryKeys::FocusFirstLine() {
    data::DataTable& d = f_.cdsBillDetail;
    QTableView* view = f_.GetBillGrid();
    if (!FirstLineDue(f_.GetBillAction(), d) || !LinesTakeTyping(f_.GetBillAction(), d)) return;
    f_.AppendDetailRow();
    f_.UpdateDetailInfo();
    const int row = d.RecordCount() - 1;
    QHeaderView* header = view->horizontalHeader();
    // Walks the columns as the user sees them, so a moved column counts at its new place. When no
    // shown cell is editable, the line stays added and no cell is opened.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!view->isColumnHidden(c) && (view->model()->flags(view->model()->index(row, c)) & Qt::ItemIsEditable))
            return FocusCell(row, c);
    }
}

void TqxBillEntryKeys::AccountChosen(int ARow) {
    if (!MoneyKeyed() || ARow < 0 || ARow >= f_.cdsBillDetail.RecordCount()) return;
    if (!LineKeyed(f_.cdsBillDetail, ARow, "ACCOUNT_ID")) return;
    FocusCell(ARow, AmountColumn());
}

// False leaves Enter to the caller, as on an amount cell whose line is not done yet or in a column
// other than these two.
bool TqxBillEntryKeys::MoneyCellEnter(int ARow, int AColumn) {
    if (!MoneyKeyed()) return false;
    if (AColumn == AmountColumn()) {
        if (!MoneyLineDone(f_.cdsBillDetail, ARow)) return false;
        AmountEntered(ARow);
        return true;
    }
    if (AColumn != AccountColumn()) return false;
    if (LineKeyed(f_.cdsBillDetail, ARow, "ACCOUNT_ID"))
        FocusCell(ARow, AmountColumn());
    else
        FocusCell(ARow, AColumn);
    return true;
}

void TqxBillEntryKeys::AmountEntered(int ARow) {
    data::DataTable& d = f_.cdsBillDetail;
    if (!MoneyKeyed() || ARow < 0 || ARow >= d.RecordCount()) return;
    // An amount refused or left empty keeps the cursor where it is.
    if (!MoneyLineDone(d, ARow)) return;
    FocusMoneyEntryLine();
}

// Takes over only a plain Enter in the focused editor of the current amount cell; each failed test
// returns false before anything is written.
bool TqxBillEntryKeys::AmountEditorEnter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    // Enter on the number pad carries KeypadModifier and is accepted; Shift+Enter or Ctrl+Enter is
    // not.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* editor = qobject_cast<QWidget*>(AWatched);
    QTableView* view = f_.GetBillGrid();
    if (!editor || editor != QApplication::focusWidget() || !view || !view->viewport()->isAncestorOf(editor) ||
        !MoneyKeyed())
        return false;
    // The open editor of the current cell.
    const QModelIndex at = view->currentIndex();
    // The cell's widget may be the focused one or its parent, as a spin box is for the line edit
    // inside it, so both are accepted below.
    QWidget* cell = at.isValid() && at.column() == AmountColumn() ? view->indexWidget(at) : nullptr;
    if (!cell || (cell != editor && !cell->isAncestorOf(editor))) return false;
    // Turns the typed text into the box's value before the commit, which could otherwise write the
    // value from before the typing.
    if (auto* box = qobject_cast<QAbstractSpinBox*>(cell)) box->interpretText();
    ui::CommitCellEditor(view, cell);
    AmountEntered(at.row());
    return true;
}

// The order of the names decides, not their place in the grid: a shown goods code wins even when
// the barcode stands left of it.
int TqxBillEntryKeys::EntryColumn() {
    QTableView* view = f_.GetBillGrid();
    for (const char* n : {"cvBillDetailGOODSCODE", "cvBillDetailBARCODE", "cvBillDetailGOODSNAME"})
        if (const int c = f_.GetGridColumnByName(n); c >= 0 && !view->isColumnHidden(c)) return c;
    return -1;
}

void TqxBillEntryKeys::FocusCell(int ARow, int AColumn) {
    QTableView* view = f_.GetBillGrid();
    const QModelIndex at = view->model()->index(ARow, AColumn);
    if (!at.isValid()) return;
    view->setFocus(Qt::OtherFocusReason);
    // Changing the current cell may already open an editor, so the code below looks for one before
    // it calls edit.
    if (view->currentIndex() != at) view->setCurrentIndex(at);
    // The cell edits at once: the next keys are typed into it.
    if (!view->indexWidget(at) && (view->model()->flags(at) & Qt::ItemIsEditable)) view->edit(at);
}

void TqxBillEntryKeys::FocusEntryLine() {
    // An empty detail got its first line as the grid took the focus.
    if (!Keyed()) return;
    data::DataTable& d = f_.cdsBillDetail;
    const int column = EntryColumn();
    int row = -1;
    for (int r = 0; r < d.RecordCount() && row < 0; ++r)
        if (!TqxBillEditor::LineHasGoods(d, r)) row = r;
    // When all lines have goods, the last one is used only if the grid has no current cell;
    // otherwise the cursor is left where it is.
    if (row < 0 && !f_.GetBillGrid()->currentIndex().isValid()) row = d.RecordCount() - 1;
    if (row >= 0 && column >= 0) RunGuarded([&] { FocusCell(row, column); });
}

// NextGoodsEntryLine only chooses, and the line is appended here. A negative target with nothing
// to add leaves the cursor alone.
void TqxBillEntryKeys::FocusNextCodeCell(int AFromRow) {
    data::DataTable& d = f_.cdsBillDetail;
    const int column = EntryColumn();
    if (!Keyed() || column < 0) return;
    const TqxNextLine next = NextGoodsEntryLine(
        d.RecordCount(), AFromRow, [&d](int r) { return TqxBillEditor::LineHasGoods(d, r); }, CanAddLines());
    int target = next.Row;
    if (next.Add) {
        f_.AppendDetailRow();
        f_.UpdateDetailInfo();
        target = d.RecordCount() - 1;
    }
    if (target < 0) return;
    d.MoveTo(target);
    FocusCell(target, column);
}

void TqxBillEntryKeys::MoveOnFromGoodsCell(int ARow, int AColumn) {
    if (TqxBillEditor::LineHasGoods(f_.cdsBillDetail, ARow)) {
        FocusNextCodeCell(ARow);
        return;
    }
    // A line without goods: the next cell of the line.
    QTableView* view = f_.GetBillGrid();
    QHeaderView* header = view->horizontalHeader();
    // Goes by visual position: with the columns shown as 0, 2, 1, the cell after column 0 is in
    // column 2.
    for (int v = header->visualIndex(AColumn) + 1; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        const QModelIndex at = view->model()->index(ARow, c);
        // Enabled is enough, so a read-only cell can become current; FocusCell then does not open
        // it.
        if (!view->isColumnHidden(c) && (view->model()->flags(at) & Qt::ItemIsEnabled)) {
            FocusCell(ARow, c);
            return;
        }
    }
    // Nothing follows in this line, so the same cell is opened again.
    FocusCell(ARow, AColumn);
}

// Closes the editor first, then writes the text through WriteDetailText, and moves on only if that
// succeeded. After a failure the row is capped, as the write may have left fewer lines: row 4 with
// 3 lines left becomes 2.
void TqxBillEntryKeys::GoodsCellEnter(int AColumn, QWidget* AEditor, bool AModified, const std::string& AText) {
    QTableView* view = f_.GetBillGrid();
    data::DataTable& d = f_.cdsBillDetail;
    const QModelIndex at = view->currentIndex();
    // The row is read before the editor closes; without a current cell the table's own record is
    // used.
    const int row = at.isValid() ? at.row() : d.RecNo();
    // The editor goes as it is: what was typed is taken here.
    QMetaObject::invokeMethod(view, "closeEditor", Q_ARG(QWidget*, AEditor),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    // AColumn must be an index into BillFormColumns; at() throws for one outside it.
    const auto& col = BillFormColumns().at(static_cast<size_t>(AColumn));
    // A cell that was emptied counts as not typed, so Enter there moves on and writes nothing.
    const bool typed = AModified && !AText.empty();
    // On other bills the text is written but the focus is not moved.
    if (!Keyed()) {
        if (typed) f_.WriteDetailText(row, col.Name, col.Field, QString::fromStdString(AText));
        return;
    }
    if (!typed) return MoveOnFromGoodsCell(row, AColumn);
    // A look-up that took nothing: the cell again, for another try.
    if (!f_.WriteDetailText(row, col.Name, col.Field, QString::fromStdString(AText)) || !d.Active() || d.IsEmpty())
        return FocusCell(std::min(row, d.RecordCount() - 1), AColumn);
    // The goods went into the line the cursor is on (several chosen: the last of them).
    FocusNextCodeCell(d.RecNo());
}

bool TqxBillEntryKeys::DownOnLastLine() {
    QTableView* view = f_.GetBillGrid();
    data::DataTable& d = f_.cdsBillDetail;
    const QModelIndex at = view->currentIndex();
    if (!f_.OwnsDetailModel() || !at.isValid() || !d.Active() || d.ReadOnly() || d.IsEmpty() ||
        at.row() != d.RecordCount() - 1)
        return false;
    // Refreshes the actions first, because the enabled state of actNewRecord decides the next
    // step.
    f_.UpdateActions();
    if (!f_.actNewRecord->isEnabled()) return false;
    // A cell being typed in is taken first.
    if (QWidget* editor = QApplication::focusWidget(); editor && editor != view && view->isAncestorOf(editor)) {
        ui::CommitCellEditor(view, editor);
    }
    // Taking the cell may have changed the number of lines. The row is then no longer the last, so
    // the key is used up without adding one.
    if (d.RecordCount() - 1 != at.row()) return true;
    // An empty last line gets no empty line after it.
    const std::string filled = LineKeyField(f_.GetBillConfig());
    // Without a key field for this bill the test is skipped, and a new line follows even a blank
    // one.
    if (!filled.empty() && f_.Editor().RowValue(at.row(), filled).IsEmptyOrNull()) return true;
    f_.ExecuteAction(f_.actNewRecord);
    return true;
}

namespace {

// The widgets a layout places, in the order it places them: a grid's and a
// form's row by row, a box's along its direction; nested layouts in place.
void PlacedWidgets(QLayout* ALayout, std::vector<QWidget*>& AOut) {
    struct Placed {
        int Row, Column, Index;
        QLayoutItem* Item;
    };
    std::vector<Placed> items;
    for (int i = 0; i < ALayout->count(); ++i) {
        // Starts with row 0 and the item's own index as column, which already fits a box running
        // left to right or top to bottom.
        Placed p{0, i, i, ALayout->itemAt(i)};
        if (auto* grid = qobject_cast<QGridLayout*>(ALayout)) {
            int rs = 0, cs = 0;
            grid->getItemPosition(i, &p.Row, &p.Column, &rs, &cs);
        } else if (auto* form = qobject_cast<QFormLayout*>(ALayout)) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &p.Row, &role);
            p.Column = role == QFormLayout::LabelRole ? 0 : 1;
        } else if (auto* box = qobject_cast<QBoxLayout*>(ALayout);
                   box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop)) {
            // Negative columns reverse the order: items 0, 1, 2 get 0, -1, -2 and sort as 2, 1, 0.
            p.Column = -i;
        }
        items.push_back(p);
    }
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return a.Row != b.Row ? a.Row < b.Row : a.Column < b.Column;
    });
    for (const Placed& p : items) {
        if (!p.Item) continue;
        if (QWidget* w = p.Item->widget())
            AOut.push_back(w);
        else if (QLayout* inner = p.Item->layout())
            PlacedWidgets(inner, AOut);
    }
}

// The widgets under ARoot in the order its layouts place them, each followed by
// its own; widgets no layout places come after their parent's placed ones, in
// the order they were made. It follows the layouts, never the geometry, so it
// is the same whether or not the window was ever laid out.
void InLayoutOrder(QWidget* ARoot, std::vector<QWidget*>& AOut) {
    std::vector<QWidget*> kids;
    if (QLayout* l = ARoot->layout()) PlacedWidgets(l, kids);
    for (QObject* o : ARoot->children())
        if (auto* w = qobject_cast<QWidget*>(o);
            w && !w->isWindow() && std::find(kids.begin(), kids.end(), w) == kids.end())
            kids.push_back(w);
    for (QWidget* k : kids) {
        // A widget belonging to another parent is left out here; it is listed when that parent is
        // walked.
        if (k->parentWidget() != ARoot) continue;
        AOut.push_back(k);
        InLayoutOrder(k, AOut);
    }
}

}  // namespace

std::vector<QWidget*> TqxBillEntryKeys::TabRing() {
    std::vector<QWidget*> ring;
    auto takes = [this](QWidget* w) {
        // isVisibleTo asks whether the widget would show with the form, so the ring can be built
        // before the form is shown. A widget with a focus proxy passes its focus on and is no stop
        // itself.
        return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() && w->isVisibleTo(&f_);
    };
    auto add = [&](QWidget* w) {
        // The test for duplicates is needed: an editor spanning two grid cells is met once for
        // each cell in the loop below.
        if (!w || qobject_cast<QLabel*>(w) || std::find(ring.begin(), ring.end(), w) != ring.end()) return;
        if (takes(w)) {
            ring.push_back(w);
            return;
        }
        // A box of several editors gives its parts, as they stand in it.
        std::vector<QWidget*> parts;
        InLayoutOrder(w, parts);
        for (QWidget* part : parts)
            if (takes(part) && std::find(ring.begin(), ring.end(), part) == ring.end()) ring.push_back(part);
    };
    // Header items a window put into boxes of its own, as they stand: those above the
    // header's own items come first, those below after them.
    std::vector<QWidget*> order;
    InLayoutOrder(&f_, order);
    // The place in layout order; a widget not found gets order.size() and so sorts last.
    auto rank = [&order](QWidget* w) {
        return static_cast<size_t>(std::find(order.begin(), order.end(), w) - order.begin());
    };
    std::vector<std::pair<size_t, QWidget*>> boxed;
    // An item's label leads to its editor as its buddy; labels placed directly in lcBill are left
    // to the grid loop.
    for (QLabel* item : f_.LayoutItems())
        if (QWidget* e = item->buddy(); e && item->parentWidget() != f_.lcBill) boxed.emplace_back(rank(e), e);
    std::stable_sort(boxed.begin(), boxed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Splits the boxed editors: with lcBill at place 10, one at 4 goes before the header's items
    // and one at 25 after them.
    const size_t header = rank(f_.lcBill);
    for (const auto& [at, e] : boxed)
        if (at < header) add(e);
    // The cast is unchecked: lcBill must have a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(f_.lcBill->layout());
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            QLayoutItem* item = grid->itemAtPosition(r, c);
            add(item ? item->widget() : nullptr);
        }
    for (const auto& [at, e] : boxed)
        if (at >= header) add(e);
    if (QTableView* view = f_.GetBillGrid(); view && takes(view)) ring.push_back(view);
    return ring;
}

void TqxBillEntryKeys::GotoHeader() {
    QWidget* to = lastHeaderField_;
    // The QPointer is null once the field is destroyed; a hidden or disabled field is passed over
    // too.
    if (!to || !to->isVisibleTo(&f_) || !to->isEnabled()) to = f_.GetFocusControl();
    if (to) to->setFocus(Qt::ShortcutFocusReason);
}

void TqxBillEntryKeys::GotoDetail() {
    QTableView* grid = f_.GetBillGrid();
    if (!grid || !grid->isVisibleTo(&f_)) return;
    // The focus goes to the grid before lines are counted, since an empty detail can get its first
    // line at that moment.
    grid->setFocus(Qt::ShortcutFocusReason);
    if (MoneyKeyed()) return RunGuarded([this] { FocusMoneyEntryLine(); });
    if (!Keyed()) return RunGuarded([this] { FocusFirstLine(); });
    data::DataTable& d = f_.cdsBillDetail;
    bool empty = false;
    for (int r = 0; r < d.RecordCount() && !empty; ++r) empty = !TqxBillEditor::LineHasGoods(d, r);
    // With goods on all of three lines, row 2 is passed on, so the search starts from the end.
    if (empty || !Keyed())
        FocusEntryLine();
    else
        RunGuarded([&] { FocusNextCodeCell(d.RecordCount() - 1); });
}

void TqxBillEntryKeys::NoteKey(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress || !f_.FormCreated()) return;
    auto* w = qobject_cast<QWidget*>(AWatched);
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const QString text = key->text();
    // Tab, Enter and the arrows give no printable text, so passing through a field does not record
    // it. Backspace and Delete change a field without printable text and are named for that.
    const bool types = (!text.isEmpty() && text.front().isPrint()) || key->key() == Qt::Key_Backspace ||
                       key->key() == Qt::Key_Delete;
    // A key the focused widget ignores goes on to its parents; the focus test keeps those from
    // being recorded.
    if (types && w && w == QApplication::focusWidget() && f_.lcBill->isAncestorOf(w)) lastHeaderField_ = w;
}

}  // namespace qx
