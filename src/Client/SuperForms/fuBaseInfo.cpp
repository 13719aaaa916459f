/*
 * Shows a list of base records beside a class tree and a keyword search, and lets rows be edited,
 * sorted, printed or dragged to another class. The window holds the tables and adapters and lends
 * their addresses to its TqxBaseInfoAction, which does the loading and editing. FormCreate makes
 * the adapters and wires the grid, and the first InitForm then loads the class tree. From there a
 * tree click or a keyword puts the query state on the handler before asking it to load.
 * UpdateActions derives the commands' states from permits, data and sort mode.
 */
#include "fuBaseInfo.h"
#include "qxGridColumnController.h"
#include "qxGridUtils.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <set>

#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDynamicRequest.h"
#include "qxFramework.h"
#include "qxQueryPrinter.h"
#include "qxText.h"

namespace qx {

namespace {
// A column that was not found (field below 0) and a value that gives no number both come out as
// -1, so callers need no separate test for a missing column.
int64_t RowInt(const data::DataTable& t, int recNo, int field) {
    return field < 0 ? -1 : t.RowValues(recNo).at(static_cast<size_t>(field)).AsInt64Def(-1);
}
}  // namespace

TfmBaseInfoForm::TfmBaseInfoForm(TqxActionHandler* owner, QWidget* parent) : TqxActionForm(owner, parent) {
    auto* layout = new QHBoxLayout(ClientArea());
    layout->setContentsMargins(0, 0, 0, 0);
    Spliter = new QSplitter(ClientArea());
    Spliter->setObjectName("Spliter");
    layout->addWidget(Spliter);
    pcIndexMode = new QTabWidget(Spliter);
    pcIndexMode->setObjectName("pcIndexMode");
    // The two pages start without a parent; addTab hands them to the tab widget, which deletes
    // them with itself.
    cxTabSheet1 = new QWidget;
    cxTabSheet1->setObjectName("cxTabSheet1");
    cxTabSheet2 = new QWidget;
    cxTabSheet2->setObjectName("cxTabSheet2");
    pcIndexMode->addTab(cxTabSheet1, "类别检索");
    pcIndexMode->addTab(cxTabSheet2, "名称检索");
    auto* page1 = new QVBoxLayout(cxTabSheet1);
    ClassTree = new QTreeWidget(cxTabSheet1);
    ClassTree->setObjectName("ClassTree");
    ClassTree->setHeaderHidden(true);
    ClassTree->setAcceptDrops(true);
    page1->addWidget(ClassTree);
    auto* page2 = new QVBoxLayout(cxTabSheet2);
    lblQueryAny = new QLabel("请输入查询关键字：", cxTabSheet2);
    lblQueryAny->setObjectName("lblQueryAny");
    edQueryAny = new QLineEdit(cxTabSheet2);
    edQueryAny->setObjectName("edQueryAny");
    btnQueryAny = new QPushButton("查询[&Q]", cxTabSheet2);
    btnQueryAny->setObjectName("btnQueryAny");
    lblHint1 = new QLabel("提示：不输入关键字", cxTabSheet2);
    lblHint1->setObjectName("lblHint1");
    lblHint2 = new QLabel("可以查询所有信息", cxTabSheet2);
    lblHint2->setObjectName("lblHint2");
    Image1 = new QLabel(cxTabSheet2);
    Image1->setObjectName("Image1");
    for (QLabel* l : {lblHint1, lblHint2}) l->setStyleSheet("color: green; font-weight: bold;");
    for (QWidget* w : std::initializer_list<QWidget*>{lblQueryAny, edQueryAny, btnQueryAny, Image1, lblHint1, lblHint2})
        page2->addWidget(w);
    page2->addStretch(1);
    ListArea = new QWidget(Spliter);
    ListArea->setObjectName("ListArea");
    // The layout installs itself on ListArea, and SetListColumns later adds the grid and the
    // footer through ListArea->layout().
    new QVBoxLayout(ListArea);
    // Index 1 is ListArea: extra width goes to the list, while the index pane with its stretch of
    // 0 keeps its size.
    Spliter->setStretchFactor(1, 1);

    aiNew = NewAction("aiNew", "新建", [this] { aiNewExecute(); }, QKeySequence("Ctrl+N"));
    aiModify = NewAction("aiModify", "修改", [this] { aiModifyExecute(); }, QKeySequence("Ctrl+E"));
    aiDelete = NewAction("aiDelete", "删除", [this] { aiDeleteExecute(); }, QKeySequence(Qt::Key_Delete));
    aiRefresh = NewAction("aiRefresh", "刷新", [this] { aiRefreshExecute(); }, QKeySequence("Ctrl+R"));
    aiSave = NewAction("aiSave", "保存", [this] { aiSaveExecute(); }, QKeySequence("Ctrl+S"));
    aiCancel = NewAction("aiCancel", "撤销", [this] { aiCancelExecute(); }, QKeySequence("Ctrl+Z"));
    actQueryAny = NewAction("actQueryAny", "查询[&Q]", [this] { actQueryAnyExecute(); });
    actPrint = NewAction("actPrint", "打印", [this] { actPrintExecute(); });
    actPrintPreview = NewAction("actPrintPreview", "打印预览", [this] { actPrintPreviewExecute(); });
    actStyles = NewAction("actStyles", "打印样式", [this] { actStylesExecute(); });
    actMoveUp = NewAction("actMoveUp", "上移", [this] {
        if (sorter_) sorter_->MoveUp();
    });
    actMoveDown = NewAction("actMoveDown", "下移", [this] {
        if (sorter_) sorter_->MoveDown();
    });
    // The empty handler is allowed because ExecuteAction tests handlers_[i] before calling it. The
    // mode itself changes in ToolItemToggled, when that is given the address of sortMode_.
    actSortMode = NewAction("actSortMode", "排序模式", {});
    actAutoSort = NewAction("actAutoSort", "自动排序", [this] { actAutoSortExecute(); });
    // Button and Enter both go through ExecuteAction, so the query gets the connection check first
    // and a failure in it is shown as a tip.
    connect(btnQueryAny, &QPushButton::clicked, this, [this] { ExecuteAction(actQueryAny); });
    connect(edQueryAny, &QLineEdit::returnPressed, this, [this] { ExecuteAction(actQueryAny); });
    connect(ClassTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { RunGuarded([&] { ClassTreeClick(item); }); });
    // The highlight moved by the keys chooses its class as a click does.
    connect(ClassTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // treeKeyMove_ is set by eventFilter for a key press in the tree. Without it a highlight
        // moved by code (FocusFirstNode, ChangeSelectedClass) would load the class as well, and a
        // mouse click would load it twice, here and through itemClicked.
        if (!treeKeyMove_ || !now || now == before) return;
        treeKeyMove_ = false;
        RunGuarded([&] { ClassTreeClick(now); });
    });
}

// The handler's pointers are cleared only if they still lead to this window's cdsMain; a handler
// bound to another table since then keeps its binding.
TfmBaseInfoForm::~TfmBaseInfoForm() {
    // The handler keeps no pointer into this window.
    if (TqxBaseInfoAction* h = Handler(); h && h->DataTable == &cdsMain) {
        h->DataTable = nullptr;
        h->ClassTreeTable = nullptr;
        h->DataAdapter = nullptr;
    }
}

// Null without a handler or with one of another type, so callers test the result before using it.
TqxBaseInfoAction* TfmBaseInfoForm::Handler() const {
    return dynamic_cast<TqxBaseInfoAction*>(const_cast<TfmBaseInfoForm*>(this)->GetActionObject());
}

// Returns a copy, and default settings when there is no handler, so callers can read fields
// without a null test.
TqxBaseInfoConfig TfmBaseInfoForm::Config() const {
    TqxBaseInfoAction* h = Handler();
    return h ? h->Config : TqxBaseInfoConfig{};
}

void TfmBaseInfoForm::FormCreate() {
    // Must come first: the base step calls SetActionObject, which makes the DataAdapter handed to
    // the sorter below. The grid must also exist once it returns, for without one the whole block
    // is skipped, sorter_ stays null and nothing is wired for dragging or double-clicks.
    TqxActionForm::FormCreate();
    if (ui::DBGridView* view = GetBaseInfoGridView()) {
        connect(view, &QTableView::doubleClicked, this,
                [this](const QModelIndex& i) { RunGuarded([&] { DoGridDblClick(i.row()); }); });
        // Several rows can be picked for one change of class; ToolItemToggled narrows this to a
        // single row while sorting.
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Rows are dragged from the grid onto a class of the tree.
        view->viewport()->installEventFilter(this);
        ClassTree->setAcceptDrops(true);
        ClassTree->viewport()->setAcceptDrops(true);
        // Mouse and drag events of an item view arrive at its viewport, not at the view. The base
        // constructor already filters the whole application, so eventFilter can see such an event
        // twice and its handling must bear repetition.
        ClassTree->viewport()->installEventFilter(this);
        // The manual order: wired, switched by ToolItemToggled.
        sorter_ = std::make_unique<TqxGridSorter>(view);
        sorter_->DataTable = &cdsMain;
        sorter_->DataAdapter = DataAdapter.get();
        sorter_->LogicalName = Config().LogicalName;
    }
    AfterListFormCreate();
}

void TfmBaseInfoForm::SetActionObject(TqxActionHandler* handler) {
    TqxActionForm::SetActionObject(handler);
    // Made once, even if SetActionObject runs again: the handler and sorter_ keep the raw pointer,
    // and replacing the adapter would leave them with a dead one.
    if (!DataAdapter) DataAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBaseInfoService());
    if (!TreeDataAdapter)
        TreeDataAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROLookupService());
    if (TqxBaseInfoAction* h = Handler()) {
        // These are borrowed addresses of the window's own objects, which is why the destructor
        // takes them back.
        h->DataTable = &cdsMain;
        h->DataAdapter = DataAdapter.get();
        h->QueryFields = "CODE_;NAME_;PY_";
        if (h->Config.HasTree()) h->ClassTreeTable = &cdsClassTree;
    }
}

void TfmBaseInfoForm::InitForm() {
    TqxActionForm::InitForm();
    // showEvent calls InitForm each time the window is shown. The table's name, set a few lines
    // down, marks the first time; later calls with a named table just refresh the commands.
    if (cdsMain.Name().empty()) {
        // The index pane gets indexWidth_ and the list the rest: 150 of a width of 1000 leaves
        // 850. With a splitter only 100 wide the rest would be -50, so the list is given 1.
        Spliter->setSizes({indexWidth_, std::max(1, Spliter->width() - indexWidth_)});
        InitLookups();
        const TqxBaseInfoConfig config = Config();
        pcIndexMode->setCurrentIndex(0);
        cdsMain.SetName(config.LogicalName);
        if (config.HasTree()) {
            // Lives to the end of this block, so it is released before RebuildTree reads the rows.
            TableControlsOff c(cdsClassTree);
            cdsClassTree.SetName(config.ClassLogicalName);
            TreeDataAdapter->SetGetDataCall("GetData");
            TreeDataAdapter->Fill(cdsClassTree);
            // The parent column has one of two spellings; the one found is kept for RebuildTree.
            treeParentField_ = cdsClassTree.FindField("ParentId") >= 0 ? "ParentId" : "parent_Id";
        }
        RebuildTree();
        // isHidden asks whether the tree itself was hidden. isVisible would also be false while a
        // parent is not yet on screen.
        if (!ClassTree->isHidden() && ClassTree->topLevelItemCount() > 0) {
            ClassTree->collapseAll();
            ClassTree->setFocus();
        }
        pcIndexMode->setEnabled(true);
        RefreshExtProperties(config.BaseInfoType);
    }
    UpdateActions();
}

// Works in two passes, first an item for each row, then the links, so a child row may stand before
// its parent. With rows 1 (parent 0), 2 (parent 1) and 3 (parent 9), item 2 goes under 1, while 1
// and 3 become top nodes because no row has id 0 or 9. The tree stays empty if the table is closed
// or lacks Id_ or NAME_.
void TfmBaseInfoForm::RebuildTree() {
    ClassTree->clear();
    data::DataTable& t = TreeTable();
    if (!t.Active()) return;
    const int idField = t.FindField("Id_");
    const int parentField = t.FindField(treeParentField_);
    const int nameField = t.FindField("NAME_");
    if (idField < 0 || nameField < 0) return;
    std::map<int64_t, QTreeWidgetItem*> items;
    std::vector<std::pair<int64_t, int64_t>> links;
    for (int i = 0; i < t.RecordCount(); ++i) {
        const int64_t id = RowInt(t, i, idField);
        auto* item = new QTreeWidgetItem(
            QStringList{QString::fromStdString(t.RowValues(i).at(static_cast<size_t>(nameField)).AsStringDef(""))});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(id));
        items[id] = item;
        links.emplace_back(id, RowInt(t, i, parentField));
    }
    for (auto [id, parent] : links) {
        QTreeWidgetItem* item = items[id];
        auto it = items.find(parent);
        // A row whose parent is missing, itself, or one of its own descendants is a top node.
        bool attach = it != items.end() && parent != id;
        // Climbs from the intended parent through the links made so far; meeting the item itself
        // means the link would close a loop. If 1 names 2 and 2 names 1, then 1 goes under 2
        // first, and for 2 the climb 1, 2 meets itself, so 2 becomes a top node.
        for (QTreeWidgetItem* up = attach ? it->second : nullptr; up && attach; up = up->parent())
            if (up == item) attach = false;
        if (attach)
            it->second->addChild(item);
        else
            ClassTree->addTopLevelItem(item);
    }
}

QTreeWidgetItem* TfmBaseInfoForm::FindNode(int64_t id) const {
    for (QTreeWidgetItemIterator it(ClassTree); *it; ++it)
        if (NodeId(*it) == id) return *it;
    return nullptr;
}

// The id was stored under UserRole by RebuildTree; a null item gives -1.
int64_t TfmBaseInfoForm::NodeId(QTreeWidgetItem* item) const {
    return item ? item->data(0, Qt::UserRole).toLongLong() : -1;
}

void TfmBaseInfoForm::FocusFirstNode() {
    if (ClassTree->isHidden() || ClassTree->topLevelItemCount() == 0 || !Config().HasTree()) return;
    QTreeWidgetItem* first = ClassTree->topLevelItem(0);
    // Selecting from code does not load the class, since treeKeyMove_ is off outside a key press;
    // hence the explicit ClassTreeClick after it.
    ClassTree->setCurrentItem(first);
    RunGuarded([&] { ClassTreeClick(first); });
}

void TfmBaseInfoForm::ClassTreeClick(QTreeWidgetItem* item) {
    TqxBaseInfoAction* h = Handler();
    if (!item || !h) return;
    // The tree follows its table: the class rows' cursor stands on the node (a refresh reloads it).
    if (data::DataTable& tree = TreeTable(); tree.Active() && !tree.InEdit()) tree.Locate("Id_", Variant(NodeId(item)));
    BeginWait();
    try {
        // The query state goes onto the handler before the load. LoadedClassId is what
        // ChangeSelectedClass reloads when the server refuses a change.
        h->QueryType = biqtClass;
        h->QueryClassId = NodeId(item);
        h->LoadedClassId = NodeId(item);
        h->LoadBaseInfoByClassId(NodeId(item));
    } catch (...) {
        // BeginWait needs its EndWait on the failing path too; the exception then goes on to the
        // caller's RunGuarded, which shows it.
        EndWait();
        throw;
    }
    EndWait();
    if (auto* view = GetBaseInfoGridView()) view->FocusFirst();
    UpdateActions();
}

void TfmBaseInfoForm::actQueryAnyExecute() {
    TqxBaseInfoAction* h = Handler();
    if (!h) return;
    h->QueryType = biqtAny;
    // QueryAny takes no argument, so the keyword has to be on the handler before the call.
    h->QueryStr = text::UpperAscii(text::Trim(edQueryAny->text().toStdString()));
    h->QueryAny();
    if (auto* view = GetBaseInfoGridView()) view->FocusFirst();
    UpdateActions();
}

void TfmBaseInfoForm::aiRefreshExecute() {
    TqxBaseInfoAction* h = Handler();
    if (!h) return;
    // The page in front decides, not the last query made. On the name page the search is repeated
    // with the QueryStr left by actQueryAnyExecute; text typed since then is not picked up here.
    if (pcIndexMode->currentIndex() == 1)
        h->QueryAny();
    else
        h->Refresh();
}

void TfmBaseInfoForm::aiNewExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->NewRecord();
}

void TfmBaseInfoForm::aiModifyExecute() {
    if (!cdsMain.Active() || cdsMain.IsEmpty()) {
        TqxClientUtils::ShowTip("没有可以修改的信息！");
        // Leaves before EditRecord by the silent abort, which RunGuarded does not report, so the
        // user sees just the tip above.
        Abort();
    }
    if (TqxBaseInfoAction* h = Handler()) h->EditRecord();
}

void TfmBaseInfoForm::aiDeleteExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->DeleteCurrent();
}

void TfmBaseInfoForm::aiSaveExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->Save();
}

void TfmBaseInfoForm::aiCancelExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->CancelEditing();
}

void TfmBaseInfoForm::actPrintExecute() {
    TqxBaseInfoAction* h = Handler();
    // UpdateActions does not grey actPrint, so the permit is tested here. Greying it would also
    // shut the drop-down that hangs on its button.
    if (!h || !h->HasPermit(ptPrint)) {
        TqxClientUtils::ShowTip("您没有打印的权限！");
        return;
    }
    h->Print();
}

void TfmBaseInfoForm::actPrintPreviewExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->PrintPreview();
}

void TfmBaseInfoForm::actStylesExecute() {
    if (TqxBaseInfoAction* h = Handler()) h->GetPrinter()->SelectStyle();
}

void TfmBaseInfoForm::actAutoSortExecute() {
    BeginWait();
    try {
        TqxDynamicRequest().CallProc("qxBaseInfoService", "ReSortBaseInfo",
                                     {Variant(Config().LogicalName), Variant(true)});
    } catch (...) {
        EndWait();
        throw;
    }
    EndWait();
    // The new order was made on the server; the rows in the list keep the old one until they are
    // loaded again.
    aiRefreshExecute();
}

void TfmBaseInfoForm::ToolItemToggled(bool* flag, bool checked) {
    TqxActionForm::ToolItemToggled(flag, checked);
    // The base call has already written the new state, so sortMode_ below is the mode being
    // entered. Other flags need nothing more.
    if (flag != &sortMode_ || !sorter_) return;
    ui::DBGridView* view = GetBaseInfoGridView();
    if (sortMode_) {
        // Reloaded before BeginSort, so that sorting starts from the order as the server now has
        // it.
        aiRefreshExecute();
        sorter_->BeginSort();
        if (view) view->setSelectionMode(QAbstractItemView::SingleSelection);
    } else {
        sorter_->EndSort();
        if (view) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
}

// Runs from the 250 ms timer as well as around commands, so it should stay cheap and ask nothing
// of the server. Without a handler no permit is granted, and the commands that depend on one are
// greyed.
void TfmBaseInfoForm::UpdateActions() {
    TqxBaseInfoAction* h = Handler();
    auto permit = [&](TqxPermitType t) { return h && h->HasPermit(t); };
    const bool filled = cdsMain.Active() && !cdsMain.IsEmpty();
    const bool editing = h && h->IsEditing();
    aiNew->setEnabled(permit(ptNew));
    aiModify->setEnabled(permit(ptEdit) && filled);
    aiDelete->setEnabled(permit(ptDelete) && filled);
    aiRefresh->setEnabled(true);
    // Either permit is enough, because the open edit may be a new record or a changed one.
    aiSave->setEnabled((permit(ptEdit) || permit(ptNew)) && editing);
    aiCancel->setEnabled(editing);
    actPrintPreview->setEnabled(permit(ptPrintPreview));
    actStyles->setEnabled(permit(ptPrintPreview));
    actQuickExport->setEnabled(permit(ptExcel) && filled);
    actGridColumnCustomize->setVisible(h && h->GridColumnController);
    for (QAction* a : {actMoveUp, actMoveDown, actAutoSort}) a->setEnabled(sortMode_);
    UpdateControlStates();
}

// A non-null grid is what makes the base InitForm show the quick export command.
QTableView* TfmBaseInfoForm::GetExportGrid() { return GetBaseInfoGridView(); }

// The groups appear on the tool bar in the order of these calls. CreateToolBar must have run
// before, since AddButton does nothing without a bar.
void TfmBaseInfoForm::InitToolBar() {
    TqxActionForm::InitToolBar();
    InitEditButtons();
    InitPrintButtons();
    InitExitButtons();
}

void TfmBaseInfoForm::InitEditButtons() { AddButtons({aiNew, aiModify, aiDelete, aiRefresh}, false); }

void TfmBaseInfoForm::InitPrintButtons() {
    // actPrint is both the button and the first menu entry: a click on the button prints, its
    // arrow opens the menu.
    AddDropDownButton(actPrint, {actPrint, actPrintPreview, actStyles, actQuickExport}, true);
}

void TfmBaseInfoForm::InitExitButtons() {
    AddButton(actGridColumnCustomize, true);
    AddButton(actExit, true);
}

void TfmBaseInfoForm::RefreshExtProperties(TqxBaseInfoType type) { TqxClientUtils::RefreshExpProperties(this, type); }

ui::DBGridView* TfmBaseInfoForm::SetListColumns(std::vector<ui::GridColumn> columns, const std::string& footerPrefix,
                                                const std::string& footerUnit) {
    // Grid, footer and connections are made on the first call only. A later call replaces columns
    // and footer texts, and no signal gets connected twice.
    if (!listGrid_) {
        listGrid_ = new ui::DBGridView(ListArea);
        listGrid_->setObjectName("cvList");
        ListArea->layout()->addWidget(listGrid_);
        lblFooter = new QLabel(ListArea);
        lblFooter->setObjectName("lblFooter");
        ListArea->layout()->addWidget(lblFooter);
        auto& model = listGrid_->Model();
        connect(&model, &QAbstractItemModel::modelReset, this, [this] {
            RefreshFooter();
            TqxGridUtils::SetIndicatorWidth(listGrid_);
            FitListColumns();
        });
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this] { RefreshFooter(); });
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this] { RefreshFooter(); });
    }
    // Set before the table is attached, because a model reset runs RefreshFooter, which uses both
    // texts.
    footerPrefix_ = footerPrefix;
    footerUnit_ = footerUnit;
    listGrid_->SetColumns(std::move(columns));
    listGrid_->SetTable(&cdsMain);
    TqxGridUtils::DrawLineNumber(listGrid_);
    RefreshFooter();
    return listGrid_;
}

void TfmBaseInfoForm::FitListColumns() {
    // Until the user lays the list out: codes, names and barcodes whole, the
    // extension properties nobody filled in narrow; never saved as the user's.
    TqxBaseInfoAction* h = Handler();
    TqxGridColumnController* layout = h ? h->GridColumnController.get() : nullptr;
    if (!listGrid_ || !layout || !layout->IsNeverConfiged()) return;
    layout->Arrange([this] {
        FitGridTexts(*listGrid_, {"CODE_", "NAME_", "BARCODE"}, {"P6", "P7", "P8", "P9"});
    });
}

void TfmBaseInfoForm::RefreshFooter() {
    if (!lblFooter || !listGrid_) return;
    // Counts the rows left by the filter, not those of the table: prefix "Total ", 12 filtered
    // rows and unit " rows" give "Total 12 rows".
    lblFooter->setText(QString::fromStdString(footerPrefix_ + std::to_string(listGrid_->FilteredCount()) + footerUnit_));
}

void TfmBaseInfoForm::ShrinkEditors() {
    TqxActionForm::ShrinkEditors();
    // FormCreate calls this on screens narrower than 1024, ahead of the first InitForm, which
    // sizes the splitter by this value.
    indexWidth_ = 150;
    Image1->move(Image1->x() - 30, Image1->y());
    for (QLabel* l : {lblHint1, lblHint2}) l->move(l->x() - 32, l->y());
}

void TfmBaseInfoForm::DoGridDblClick(int row) {
    // The row serves only to rule out an invalid index; EditRecord is not told which row was
    // clicked.
    if (row < 0) return;
    if (TqxBaseInfoAction* h = Handler()) h->EditRecord();
}

namespace {
constexpr const char* kRowsMime = "application/x-qx-baseinfo-rows";
}

QMimeData* TfmBaseInfoForm::RowsMimeData() {
    auto* mime = new QMimeData;
    // The drag carries the window's address as a number, not the rows. It is compared and not
    // followed, and the rows are read from the selection when the drop arrives.
    mime->setData(kRowsMime, QByteArray::number(reinterpret_cast<quintptr>(this)));
    return mime;
}

bool TfmBaseInfoForm::DropRows(const QMimeData* mime, const QPoint& pos) {
    // Only rows of this window's grid count.
    if (!mime || mime->data(kRowsMime) != QByteArray::number(reinterpret_cast<quintptr>(this))) return false;
    // itemAt expects viewport coordinates, which the drop events have because they are taken from
    // the tree's viewport.
    QTreeWidgetItem* node = ClassTree->itemAt(pos);
    if (!node) return false;
    RunGuarded([&] { ChangeSelectedClass(node->text(0).toStdString(), NodeId(node)); });
    // True means the drop landed on a class. It is also returned when the user declined the
    // question or the change failed and was shown.
    return true;
}

bool TfmBaseInfoForm::eventFilter(QObject* watched, QEvent* event) {
    // The application-wide filter is installed in the base constructor, so events come in before
    // the grid and the sorter are set up.
    if (!FormCreated()) return false;
    if (watched == ClassTree && event->type() == QEvent::KeyPress) {
        // What the tree does with this key (a move of its highlight) comes from the keys.
        treeKeyMove_ = true;
        // Fires once the current key has been dealt with. A key that moves nothing thus leaves no
        // flag behind for a later move made by code.
        QTimer::singleShot(0, this, [this] { treeKeyMove_ = false; });
    }
    ui::DBGridView* view = GetBaseInfoGridView();
    if (view && watched == view->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            // (-1, -1) means that no drag can start; only a left press records a point.
            dragStart_ = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint(-1, -1);
        } else if (event->type() == QEvent::MouseMove && !sortMode_ && dragStart_.x() >= 0 &&
                   (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
                   (static_cast<QMouseEvent*>(event)->position().toPoint() - dragStart_).manhattanLength() >=
                       QApplication::startDragDistance() &&
                   view->selectionModel()->hasSelection()) {
            // Reached when the pointer has moved far enough: with a start distance of 10, a move
            // from (40, 20) to (46, 25) counts 6 + 5 = 11. The point is cleared before exec, which
            // handles events until the drop is over, so later moves cannot start a second drag.
            dragStart_ = QPoint(-1, -1);
            auto* drag = new QDrag(view);
            drag->setMimeData(RowsMimeData());
            drag->exec(Qt::MoveAction);
            return true;
        }
    }
    if (watched == ClassTree->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Drag enter and drag move events derive from QDropEvent, so one cast serves both.
            // Returning true keeps the tree's own drop rules from judging the event afterwards.
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasFormat(kRowsMime)) {
                d->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* d = static_cast<QDropEvent*>(event);
            if (DropRows(d->mimeData(), d->position().toPoint())) {
                d->acceptProposedAction();
                return true;
            }
        }
    }
    // The base leaves Enter in a grid alone, so it is taken here, before the call to the base.
    // While a cell editor has the focus the key goes to that editor, not to the view, and does not
    // match.
    if (view && watched == view && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunGuarded([&] { DoGridEnter(); });
            return true;
        }
    }
    return TqxActionForm::eventFilter(watched, event);
}

void TfmBaseInfoForm::DoGridEnter() {
    ui::DBGridView* view = GetBaseInfoGridView();
    if (view && view->FocusedRow() >= 0)
        if (TqxBaseInfoAction* h = Handler()) h->EditRecord();
}

int64_t TfmBaseInfoForm::Neighbour(int step) {
    ui::DBGridView* view = GetBaseInfoGridView();
    if (!view || view->ColumnByField("Id_") < 0 || view->FilteredCount() == 0) return -1;
    // Not a mere lookup: a neighbour that exists becomes the focused and sole selected row. On row
    // 4 of 5 rows (counted from 0) a step of 1 gives 5, which is outside, so the answer is -1 and
    // the focus stays.
    const int row = view->FocusedRow() + step;
    if (row < 0 || row >= view->FilteredCount()) return -1;
    view->FocusRow(row);
    view->clearSelection();
    view->selectRow(row);
    return view->Model().Value(row, "Id_").AsInt64Def(-1);
}

int64_t TfmBaseInfoForm::GetNextRecordId() { return Neighbour(1); }
int64_t TfmBaseInfoForm::GetPrevRecordId() { return Neighbour(-1); }

void TfmBaseInfoForm::ChangeSelectedClass(const std::string& className, int64_t classId) {
    ui::DBGridView* view = GetBaseInfoGridView();
    const TqxBaseInfoConfig config = Config();
    TqxBaseInfoAction* h = Handler();
    if (!view || !h || config.ClassIdField.empty() || view->ColumnByField("Id_") < 0) return;
    if (!TqxClientUtils::AskWithCancel("所选" + h->GetActionName() + "信息的类别将改为\"" + className +
                                           "\", 是否继续？",
                                       "提示"))
        return;
    try {
        cdsMain.ClearDelta();
    } catch (...) {
    }
    // Ids, not row numbers, lead from the grid to the table, because the grid counts its filtered
    // rows and MoveTo counts the table's.
    std::vector<int64_t> ids;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        ids.push_back(view->Model().Value(i.row(), "Id_").AsInt64Def(-1));
    // With nothing selected the focused row alone is changed.
    if (ids.empty() && view->FocusedRow() >= 0) ids.push_back(view->Model().Value(view->FocusedRow(), "Id_").AsInt64Def(-1));
    // binary_search below needs ascending order: {7, 3} becomes {3, 7}.
    std::sort(ids.begin(), ids.end());
    {
        TableControlsOff c(cdsMain);
        const int idField = cdsMain.FieldIndex("id_");
        for (int i = 0; i < cdsMain.RecordCount(); ++i) {
            if (!std::binary_search(ids.begin(), ids.end(), RowInt(cdsMain, i, idField))) continue;
            // Edit, SetValue and Post work on the cursor's row, so the cursor has to move there
            // first.
            cdsMain.MoveTo(i);
            cdsMain.Edit();
            cdsMain.SetValue(config.ClassIdField, Variant(classId));
            cdsMain.Post();
        }
    }
    try {
        // The posts above changed the local table; this one call sends them to the server
        // together.
        DataAdapter->ApplyUpdates(cdsMain);
    } catch (...) {
        // The server kept the old classes: so does the list.
        cdsMain.CancelUpdates();
        // LoadedClassId still names the class shown before the drop, as it is changed only after
        // success. The rethrow lets DropRows show the failure.
        h->LoadBaseInfoByClassId(h->LoadedClassId);
        view->RefreshRows();
        throw;
    }
    if (cdsClassTree.Active()) cdsClassTree.Locate("id_", Variant(classId));
    // Moves the highlight without loading, so the list is loaded explicitly below and ends on the
    // target class with the moved rows.
    if (QTreeWidgetItem* node = FindNode(classId)) ClassTree->setCurrentItem(node);
    h->LoadedClassId = classId;
    h->LoadBaseInfoByClassId(classId);
}

}  // namespace qx
