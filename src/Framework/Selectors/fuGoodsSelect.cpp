/*
 * Lets the user pick goods by keyword or by class, one at a time or several by check marks.
 * Searches go through the selector, which fills GoodsTable; RefreshGrid then sorts it, redraws the
 * rows and works out the stock footer. A check mark is a 1 in the row's STOPED field, written by
 * MoveTo, Edit, SetValue and Post, and the selector's ChosenIds tells OkClicked whether something
 * is chosen. In single mode the selector's FillResult takes the current record, so the table's
 * cursor must stand on the wanted row before it is called. The same search runs quietly for
 * TestFuzzyQuery, with fuzzy_ holding back the progress window and the focus change.
 */
#include "fuGoodsSelect.h"

#include <QColor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <map>

#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxFinally.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxGridColumnController.h"
#include "qxProgressBar.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

// The grid, the tree and the handlers work directly on the selector's tables, so the selector has
// to outlive the window's use of them.
TfmGoodsSelect::TfmGoodsSelect(TqxGoodsSelector& selector, QWidget* parent)
    : TqxDialogActionForm(nullptr, parent), selector_(selector) {
    setObjectName("fmGoodsSelect");
    setWindowTitle("商品选择");
    auto* body = new QVBoxLayout(Body());
    body->addWidget(new QLabel("请在下面输入框中输入查询条件，按回车键执行查询：", Body()));
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel("关键字：", Body()));
    edInput_ = new QLineEdit(Body());
    edInput_->setObjectName("edInput");
    // The filter takes Enter before the dialog can press a default button with it, so Enter here
    // searches instead of closing the window.
    edInput_->installEventFilter(this);
    line->addWidget(edInput_, 1);
    auto* find = new QPushButton("查找[&Q]", Body());
    edit_ = new QPushButton("进入编辑[&N]", Body());
    all_ = new QPushButton("全 选[CTL+A]", Body());
    reverse_ = new QPushButton("反 选[CTL+Z]", Body());
    customize_ = new QPushButton("列配置", Body());
    for (auto* b : {find, edit_, all_, reverse_, customize_}) line->addWidget(b);
    all_->setShortcut(QKeySequence("Ctrl+A"));
    reverse_->setShortcut(QKeySequence("Ctrl+Z"));
    body->addLayout(line);
    auto* split = new QSplitter(Body());
    tlGoodsClass_ = new ui::DBTreeList(split);
    tlGoodsClass_->setObjectName("tlGoodsClass");
    tlGoodsClass_->setHeaderHidden(false);
    tlGoodsClass_->setHeaderLabels({"类别"});
    tlGoodsClass_->SetTable(&selector_.ClassTable);
    cvGoods_ = new ui::DBGridView(split);
    cvGoods_->setObjectName("cvGoods");
    // Tab goes on from the list to the buttons (arrows move in it).
    cvGoods_->setTabKeyNavigation(false);
    // Enter and Space in the list are handled in eventFilter, ahead of the grid's own use of these
    // keys.
    cvGoods_->installEventFilter(this);
    split->setStretchFactor(1, 1);
    body->addWidget(split, 1);
    footer_ = new QLabel(Body());
    footer_->setObjectName("lblFooter");
    body->addWidget(footer_);
    body->addWidget(new QLabel("提示：按空格键可切换选中状态", Body()));
    // Each entry gives name, caption and field, then visibility and a tag where needed. The names
    // cvSelected and cvStockQty are looked up elsewhere in this file and must stay in step. The
    // check column shows STOPED, which other methods write as "Stoped", so the code relies on
    // field names being matched without regard to case.
    cvGoods_->SetColumns({{"", "ID_", "ID_", false},
                          {"cvSelected", "选中", "STOPED", true, 100},
                          {"", "商品编码", "CODE_"},
                          {"", "条形码", "BARCODE"},
                          {"", "商品名称", "NAME_"},
                          {"", "单位", "UNIT"},
                          {"", "规格", "Special"},
                          {"", "拼音", "PY_"},
                          {"cvStockQty", "库存数量", "StockQty"},
                          {"", "BASEGOODSID", "BASEGOODSID", false},
                          {"", "一品多码", "BarCode1"},
                          {"", "条码类型", "BARCODETYPENAME"},
                          {"", "扩展属性一", "P6"},
                          {"", "扩展属性二", "P7"},
                          {"", "扩展属性三", "P8"},
                          {"", "扩展属性四", "P9"},
                          {"cvPosIndex", "位置索引", "PosIndex", false},
                          {"", "Rate", "Rate", false}});
    cvGoods_->SetTable(&selector_.GoodsTable);
    cvGoods_->Model().SetColumnFormat(cvGoods_->ColumnByName("cvStockQty"),
                                      {false, "", &Framework().GetEditStyle("StyleQty")});
    // Other units of a goods in blue.
    cvGoods_->Model().RowStyle = [this](int rec, int role) -> QVariant {
        // An invalid QVariant leaves the role to the view's default; just the text colour is
        // decided here.
        if (role != Qt::ForegroundRole) return {};
        const auto& t = selector_.GoodsTable;
        const auto& row = t.RowValues(rec);
        // Both fields are looked up for each call, because the table can be filled anew; until it
        // has them no row is coloured.
        const int id = t.FindField("ID_"), base = t.FindField("BASEGOODSID");
        if (id < 0 || base < 0) return {};
        // With ID_ 8 and BASEGOODSID 7 the row is another unit and turns blue; with 7 and 7 it is
        // the base unit and keeps the default colour.
        if (row.at(static_cast<size_t>(id)).AsInt64Def(0) != row.at(static_cast<size_t>(base)).AsInt64Def(0))
            return QColor(Qt::blue);
        return {};
    };
    connect(find, &QPushButton::clicked, this, [this] { Query(); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditClicked(); });
    connect(all_, &QPushButton::clicked, this, [this] { SelectAll(); });
    connect(reverse_, &QPushButton::clicked, this, [this] { Reverse(); });
    connect(customize_, &QPushButton::clicked, this, [this] { selector_.DoGridCustomize(); });
    // The clicked item is made current first, because FocusedKey reads the key of the focused
    // item.
    connect(tlGoodsClass_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) {
        tlGoodsClass_->setCurrentItem(i);
        ClassClicked(tlGoodsClass_->FocusedKey());
    });
    connect(cvGoods_, &QTableView::doubleClicked, this, [this] { RowDoubleClicked(); });
    // Drops the connections from OK to this window before the new one is made. Otherwise an
    // inherited handler could close the window although OkClicked decided to keep it open. In the
    // reverse order the new connection would be dropped too.
    disconnect(OkButton(), nullptr, this, nullptr);
    connect(OkButton(), &QPushButton::clicked, this, [this] { OkClicked(); });
    // finished is emitted for accept and reject alike, so the next opening starts with an empty
    // search box either way.
    connect(this, &QDialog::finished, this, [this] { edInput_->clear(); });
    resize(900, 560);
}

// Switches the check column, the selection mode and the two mass buttons together. showEvent calls
// it with CanMultiSelect, so setting that field before the window is shown is enough.
void TfmGoodsSelect::SetMultiSelect(bool on) {
    CanMultiSelect = on;
    cvGoods_->ShowColumn("cvSelected", on);
    cvGoods_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Hiding the buttons also puts their shortcuts out of action, since Qt does not fire a
    // shortcut of a hidden widget.
    all_->setVisible(on);
    reverse_->setVisible(on);
}

// Adds up the rows the grid shows, not the whole table. Example: a base row with ID_ 7,
// BASEGOODSID 7 and stock 24, and a row with ID_ 8, BASEGOODSID 7 and stock 2, give 24, not 26.
// Without an active table or a StockQty field the sum is 0.
double TfmGoodsSelect::StockSum() const {
    const auto& t = selector_.GoodsTable;
    if (!t.Active() || t.FindField("StockQty") < 0) return 0;
    double sum = 0;
    for (int r = 0; r < cvGoods_->FilteredCount(); ++r) {
        // Rows of other units count 0: stock is summed over base units.
        if (cvGoods_->Model().Value(r, "ID_").AsInt64Def(0) != cvGoods_->Model().Value(r, "BASEGOODSID").AsInt64Def(0))
            continue;
        sum += cvGoods_->Model().Value(r, "StockQty").AsDoubleDef(0);
    }
    return sum;
}

// To be called after GoodsTable was filled or its marks changed; the footer is worked out last
// because StockSum reads the refreshed rows.
void TfmGoodsSelect::RefreshGrid() {
    auto& t = selector_.GoodsTable;
    // Sorting by BASEGOODSID within a position keeps the units of one goods next to each other,
    // ordered by Rate. A table without PosIndex keeps its order.
    if (t.Active() && t.FindField("PosIndex") >= 0) t.SetSort("PosIndex;BASEGOODSID;Rate");
    cvGoods_->RefreshRows();
    ShowStockColumn();
    // The sum under the name of what it sums; no stock shown, no sum.
    const int stock = cvGoods_->ColumnByName("cvStockQty");
    // The caption comes from the header itself, so the footer text follows the column's current
    // heading.
    const QString caption = cvGoods_->model()->headerData(stock, Qt::Horizontal).toString();
    footer_->setText(ClientConfig().DisplayStock
                         ? caption + QString::fromStdString("合计:" + FormatFloat(ClientConfig().QtyFormat, StockSum()))
                         : QString());
}

// The layout entry is found by the column's caption. Without a controller or an entry,
// DisplayStock alone decides; with DisplayStock off the column is hidden whatever the layout says.
void TfmGoodsSelect::ShowStockColumn() {
    const TqxColumnProperty* p =
        selector_.GridColumnController ? selector_.GridColumnController->GetProperty("库存数量") : nullptr;
    cvGoods_->ShowColumn("cvStockQty", ClientConfig().DisplayStock && (!p || p->Visible));
}

// Searches for the text already standing in edInput_. True means a row was checked and, in single
// mode, the result was filled; false leaves the choice to the user, with the rows found still in
// the table.
bool TfmGoodsSelect::TestFuzzyQuery() {
    fuzzy_ = true;
    bool hit = false;
    try {
        Query();
        auto& t = selector_.GoodsTable;
        // One row found, or one row whose code (else barcode) is the text itself:
        // an exact code or a scanned barcode is taken although other goods contain it.
        int only = t.Active() && t.RecordCount() == 1 ? 0 : -1;
        const std::string typed = text::Trim(edInput_->text().toStdString());
        // CODE_ is tried first and BARCODE just when the code gave no single match. Typing 100
        // with codes 100, 1001 and 2100 found takes the first row; if two rows both have code 100,
        // count is 2 and the barcodes are compared instead.
        for (const char* field : {"CODE_", "BARCODE"}) {
            const int f = t.Active() ? t.FindField(field) : -1;
            int found = -1, count = 0;
            for (int i = 0; only < 0 && f >= 0 && i < t.RecordCount(); ++i)
                if (text::SameText(text::Trim(t.RowValues(i).at(static_cast<size_t>(f)).AsStringDef("")), typed)) {
                    found = i;
                    ++count;
                }
            if (only < 0 && count == 1) only = found;
        }
        // A blank text takes nothing, even when the search returned a single row.
        if (only >= 0 && !typed.empty()) {
            t.MoveTo(only);
            t.Edit();
            t.SetValue("Stoped", Variant(int32_t(1)));
            t.Post();
            if (!CanMultiSelect) selector_.FillResult();
            hit = true;
        }
    } catch (...) {
        // The flag is reset before the error goes on; left set, it would make the user's next
        // search run without progress window and focus change.
        fuzzy_ = false;
        throw;
    }
    fuzzy_ = false;
    return hit;
}

// Reads the search text and fills the table through the selector. BarCodeFirst from the
// configuration counts in a fuzzy search; a search started by the user passes false.
void TfmGoodsSelect::Query() {
    const bool barCodeFirst = fuzzy_ ? ClientConfig().BarCodeFirst : false;
    // The user waits on the server: the progress window says so.
    TqxProgressBar& progress = SimpleProgressBarObject();
    if (!fuzzy_) progress.StartWithTitle(QString::fromUtf8("正在从服务器上查找商品信息，请稍候..."));
    // The second function stops the progress window also when the search throws, so that it does
    // not stay on the screen.
    Finally([&] { selector_.GetGoodsByName(edInput_->text().toStdString(), barCodeFirst); },
            [&] {
                if (!fuzzy_) progress.Stop();
            });
    RefreshGrid();
    // With rows found the focus goes to the first one, so a second Enter takes it. With none the
    // focus is left where it was, ready for another text.
    if (!fuzzy_ && cvGoods_->FilteredCount() > 0) {
        cvGoods_->setFocus();
        cvGoods_->FocusFirst();
    }
}

// Single mode needs a row in the table. Multi-select mode can also close on an empty list if goods
// were chosen from earlier lists.
void TfmGoodsSelect::OkClicked() {
    auto& t = selector_.GoodsTable;
    if (!t.Active() || t.IsEmpty()) {
        TqxClientUtils::ShowTip("没有商品可以选择！");
        if (!CanMultiSelect) TqxClientUtils::ShowTip("请选择一种商品！");
        if (!CanMultiSelect || selector_.ChosenIds.empty()) {
            edInput_->setFocus();
            return;
        }
        accept();
        return;
    }
    // FillResult, OnGoodsSelected and the remembered ids work on the table's current record, so
    // the cursor is first brought to the row focused in the grid.
    if (const int rec = cvGoods_->FocusedRecNo(); rec >= 0) t.MoveTo(rec);
    // OK without a check mark takes the focused row, as if the user had checked it.
    if (CanMultiSelect && selector_.ChosenIds.empty()) {
        t.Edit();
        t.SetValue("STOPED", Variant(int32_t(1)));
        t.Post();
    }
    if (!CanMultiSelect) selector_.FillResult();
    if (selector_.OnGoodsSelected) selector_.OnGoodsSelected(t);
    // Remembered so that showEvent can load the same class again and find this goods in it. A
    // table without the class field leaves the earlier class in place.
    LastGoodsId = t.Value("id_").AsInt64Def(0);
    if (t.FindField("GoodsClass_id") >= 0) LastClassId = t.Value("GoodsClass_id").AsInt64Def(0);
    accept();
}

// Marks the rows the grid shows; marks on rows outside its current filter stay as they are. The
// grid is refreshed once, after the loop.
void TfmGoodsSelect::SelectAll() {
    auto& t = selector_.GoodsTable;
    if (!t.Active() || t.IsEmpty()) return;
    for (int rec : cvGoods_->ShownRecNos()) {
        t.MoveTo(rec);
        t.Edit();
        t.SetValue("Stoped", Variant(int32_t(1)));
        t.Post();
    }
    RefreshGrid();
}

void TfmGoodsSelect::Reverse() {
    auto& t = selector_.GoodsTable;
    if (!t.Active() || t.IsEmpty()) return;
    for (int rec : cvGoods_->ShownRecNos()) {
        t.MoveTo(rec);
        t.Edit();
        // 1 - 0 gives 1 and 1 - 1 gives 0; an empty mark reads as 0 and so becomes checked. This
        // rests on the field holding just 0 or 1.
        t.SetValue("Stoped", Variant(int32_t(1 - t.Value("Stoped").AsInt64Def(0))));
        t.Post();
    }
    RefreshGrid();
}

// The wait state is ended on both paths, since BeginWait and EndWait must pair. LastClassId is set
// last, so a class that failed to load is not remembered.
void TfmGoodsSelect::ClassClicked(const Variant& classId) {
    if (classId.IsEmptyOrNull()) return;
    const int64_t id = classId.AsInt64();
    BeginWait();
    try {
        selector_.GetGoodsByClass(id);
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
    RefreshGrid();
    cvGoods_->FocusFirst();
    LastClassId = id;
}

// In multi-select mode a double click flips the mark and the window stays open; in single mode it
// takes the row and closes.
void TfmGoodsSelect::RowDoubleClicked() {
    auto& t = selector_.GoodsTable;
    if (!t.Active() || t.IsEmpty()) return;
    const int rec = cvGoods_->FocusedRecNo();
    if (rec >= 0) t.MoveTo(rec);
    LastGoodsId = t.Value("id_").AsInt64Def(0);
    if (t.FindField("GoodsClass_id") >= 0) LastClassId = t.Value("GoodsClass_id").AsInt64Def(0);
    if (CanMultiSelect) {
        t.Edit();
        t.SetValue("Stoped", Variant(int32_t(1 - t.Value("Stoped").AsInt64Def(0))));
        t.Post();
        RefreshGrid();
        return;
    }
    selector_.FillResult();
    accept();
}

// The editor is opened on the base goods, while the row to return to is remembered by its own id,
// which may be that of another unit.
void TfmGoodsSelect::EditClicked() {
    auto& t = selector_.GoodsTable;
    const bool any = t.Active() && !t.IsEmpty();
    const int64_t baseId = any ? t.Value("BaseGoodsId").AsInt64Def(-1) : -1;
    const int64_t id = any ? t.Value("Id_").AsInt64Def(-1) : -1;
    TqxBaseInfoEditorClassRef cls = BaseInfoEditorFactory().FindEditorClass(bitGoods);
    if (!cls) return;
    // No list action owns it: the editor is made for its type.
    auto editor = cls->CreateAlone({}, bitGoods);
    // A false result leaves the list untouched; reloading is needed just after the editor reports
    // success.
    if (!editor->Execute(baseId)) return;
    // The same list again, on the row edited.
    selector_.Reload();
    RefreshGrid();
    // The row is searched by id because the reload can change its position.
    for (int r = 0; r < cvGoods_->FilteredCount(); ++r)
        if (cvGoods_->Model().Value(r, "Id_").AsInt64Def(0) == id) {
            cvGoods_->FocusRow(r);
            break;
        }
    cvGoods_->setFocus();
}

// Loads the classes from the server at each showing. The nodes are built from ClassTable, so
// RefreshNodes has to follow Fill.
void TfmGoodsSelect::FillClassTree() {
    auto& c = selector_.ClassTable;
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    adapter.Fill(c);
    tlGoodsClass_->RefreshNodes();
    // No class chosen until the user clicks one.
    tlGoodsClass_->setCurrentItem(nullptr);
    tlGoodsClass_->collapseAll();
}

void TfmGoodsSelect::showEvent(QShowEvent* e) {
    TqxDialogActionForm::showEvent(e);
    fuzzy_ = false;
    FillClassTree();
    SetMultiSelect(CanMultiSelect);
    // Editing needs a user id of 0 or more and the right to the goods action; otherwise the button
    // is hidden.
    edit_->setVisible(PermitController().UserId() >= 0 && PermitController().CanDoAction("商品信息"));
    // With nothing listed yet, the class of the last goods taken is loaded again and the cursor
    // put on that goods.
    if (selector_.IsEmpty() && LastClassId > 0 && LastGoodsId > 0) {
        // This reload is a convenience: if it throws a standard exception, the window still opens
        // and the user can search.
        try {
            selector_.GetGoodsByClass(LastClassId);
            selector_.GoodsTable.Locate("Id_", Variant(LastGoodsId));
        } catch (const std::exception&) {
        }
    }
    RefreshGrid();
    if (selector_.IsEmpty())
        edInput_->setFocus();
    else
        cvGoods_->setFocus();
}

// Enter searches in the text box but confirms in the list. Returning true keeps the key from being
// handled a second time by the widget or the dialog.
bool TfmGoodsSelect::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (o == edInput_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Query();
            return true;
        }
        if (o == cvGoods_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            auto& t = selector_.GoodsTable;
            // The selected rows are checked before OkClicked runs, which would otherwise find
            // nothing chosen and take just the focused row.
            if (CanMultiSelect && t.Active())
                for (const QModelIndex& i : cvGoods_->selectionModel()->selectedRows()) {
                    t.MoveTo(cvGoods_->Model().RecNo(i.row()));
                    t.Edit();
                    t.SetValue("Stoped", Variant(int32_t(1)));
                    t.Post();
                }
            OkClicked();
            return true;
        }
        if (o == cvGoods_ && key == Qt::Key_Space) {
            auto& t = selector_.GoodsTable;
            if (t.Active() && !t.IsEmpty()) {
                // Selected indexes are rows of the view; RecNo turns them into the table's record
                // numbers, which differ from them once rows are sorted or filtered.
                for (const QModelIndex& i : cvGoods_->selectionModel()->selectedRows()) {
                    t.MoveTo(cvGoods_->Model().RecNo(i.row()));
                    t.Edit();
                    t.SetValue("Stoped", Variant(int32_t(1 - t.Value("Stoped").AsInt64Def(0))));
                    t.Post();
                }
                RefreshGrid();
            }
            // Space is consumed even with an empty table, so the grid does not act on it.
            return true;
        }
    }
    return TqxDialogActionForm::eventFilter(o, e);
}

}  // namespace qx
