/*
 * Adds a class tree and a keyword page to the left of the query window's result grid. Focusing a
 * tree node reports the old and new key to the handler, and opening a class row in the grid moves
 * the tree to that class, so the tree and the result stay in step. Backspace goes the other way,
 * to the parent node, and looks for the row of the class just left. Tree notifications are
 * attached after the first fill and detached while code moves the focus itself, so that one move
 * is reported once.
 */
#include "fuTreeQueryAction.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "qxBars.h"
#include "qxClientIntf.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxFramework.h"
#include "qxText.h"

namespace qx {

// Gives rows whose parent is null, empty or 0 the parent -1, provided a row with key -1 exists.
// With that root, class 5 with parent 0 moves under -1, while class 8 with parent 5 stays where it
// is. Without a root, or without the key or parent field, the table is left untouched.
void HangTopClassesUnderRoot(data::DataTable& tree) {
    // Classes carry PARENTID, accounts PARENT_ID.
    const int key = tree.FindField("ID_"),
              parent = tree.FindField("PARENTID") >= 0 ? tree.FindField("PARENTID") : tree.FindField("PARENT_ID");
    if (!tree.Active() || key < 0 || parent < 0) return;
    bool hasRoot = false;
    for (int i = 0; i < tree.RecordCount() && !hasRoot; ++i)
        hasRoot = tree.RowValues(i).at(static_cast<size_t>(key)).AsInt64Def(0) == -1;
    if (!hasRoot) return;
    // The read-only state and the current record are remembered, because the edits below need a
    // writable table and move through it.
    const bool readOnly = tree.ReadOnly();
    const int mark = tree.RecNo();
    tree.SetReadOnly(false);
    for (int i = 0; i < tree.RecordCount(); ++i) {
        const auto& row = tree.RowValues(i);
        const Variant& p = row.at(static_cast<size_t>(parent));
        // The root itself is skipped, or it would become its own parent.
        if (row.at(static_cast<size_t>(key)).AsInt64Def(0) == -1 || (!p.IsEmptyOrNull() && p.AsInt64() != 0)) continue;
        tree.MoveTo(i);
        tree.Edit();
        tree.SetValue(parent, Variant(int64_t(-1)));
        tree.Post();
    }
    // The new parents serve the display of the tree, so they are not kept as pending changes.
    tree.ClearDelta();
    tree.SetReadOnly(readOnly);
    if (mark >= 0 && mark < tree.RecordCount()) tree.MoveTo(mark);
}

// Rebuilds the layout the base constructor made. Panel2 enters the splitter before the grid panel,
// which puts the tree on the left and makes the grid index 1, the side that takes up extra width.
TfmTreeQuery::TfmTreeQuery(TqxActionHandler* owner, QWidget* parent) : TfmQueryAction(owner, parent) {
    // The tree pages go left of the result, below the condition box.
    auto* panel = static_cast<QVBoxLayout*>(Panel1->layout());
    panel->removeWidget(gdQuery);
    cxSplitter1 = new QSplitter(Panel1);
    cxSplitter1->setObjectName("cxSplitter1");
    cxSplitter1->setChildrenCollapsible(false);
    panel->addWidget(cxSplitter1, 1);
    Panel2 = new QWidget(cxSplitter1);
    Panel2->setObjectName("Panel2");
    Panel2->setMinimumWidth(120);
    auto* left = new QVBoxLayout(Panel2);
    left->setContentsMargins(0, 0, 0, 0);
    pcType = new QTabWidget(Panel2);
    pcType->setObjectName("pcType");
    left->addWidget(pcType);
    tsType = new QWidget;
    tsType->setObjectName("tsType");
    tsItem = new QWidget;
    tsItem->setObjectName("tsItem");
    pcType->addTab(tsType, "类别检索");
    pcType->addTab(tsItem, "名称检索");

    auto* page0 = new QVBoxLayout(tsType);
    TypeTree = new ui::DBTreeList(tsType);
    TypeTree->setObjectName("TypeTree");
    TypeTree->KeyField = "ID_";
    TypeTree->ParentField = "PARENTID";
    TypeTree->DisplayField = "NAME_";
    TypeTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TypeTree->setSortingEnabled(false);
    page0->addWidget(TypeTree, 1);
    auto* mode = new QGroupBox("统计方式", tsType);
    mode->setProperty("tag", 1);
    edLineMode = mode;
    edLineMode->setObjectName("edLineMode");
    auto* modes = new QHBoxLayout(mode);
    LineModeGroup = new QButtonGroup(this);
    auto* tree = new QRadioButton("树形", mode);
    tree->setObjectName("rbTreeMode");
    tree->setChecked(true);
    auto* line = new QRadioButton("线形", mode);
    line->setObjectName("rbLineMode");
    // The button ids are the values LineMode answers and BindParams passes on: 0 for tree, 1 for
    // line.
    LineModeGroup->addButton(tree, 0);
    LineModeGroup->addButton(line, 1);
    modes->addWidget(tree);
    modes->addWidget(line);
    page0->addWidget(mode);

    auto* page1 = new QVBoxLayout(tsItem);
    lblQueryStr = new QLabel("请输入查询关键字：", tsItem);
    lblQueryStr->setObjectName("lblQueryStr");
    edQueryStr = new QLineEdit(tsItem);
    edQueryStr->setObjectName("edQueryStr");
    Image1 = new QLabel(tsItem);
    Image1->setObjectName("Image1");
    lblHint1 = new QLabel("提示：不输入关键字", tsItem);
    lblHint1->setObjectName("lblHint1");
    lblHint2 = new QLabel("可以查询所有信息", tsItem);
    lblHint2->setObjectName("lblHint2");
    for (QLabel* l : {lblHint1, lblHint2}) l->setStyleSheet("color: green; font-weight: bold;");
    for (QWidget* w : std::initializer_list<QWidget*>{lblQueryStr, edQueryStr, Image1, lblHint1, lblHint2})
        page1->addWidget(w);
    page1->addStretch(1);

    cxSplitter1->addWidget(gdQueryPanel);
    cxSplitter1->setStretchFactor(1, 1);
    // Qt emits splitterMoved for a moved handle but not for setSizes, so ApplyTreeWidth does not
    // set this flag itself.
    connect(cxSplitter1, &QSplitter::splitterMoved, this, [this] { treeWidthSet_ = true; });

    // Class rows are drawn bold.
    gdQuery->Model().RowStyle = [this](int recNo, int role) -> QVariant {
        if (role != Qt::FontRole || gdQuery->ColumnByField("IsType") < 0) return {};
        const int f = cdsQuery.FindField("IsType");
        // Painting may come while the table is being filled.
        if (f < 0 || !cdsQuery.Active() || recNo >= cdsQuery.RecordCount() || text::Trim(cdsQuery.RowValues(recNo).at(static_cast<size_t>(f)).AsStringDef("")) != "类") return {};
        QFont bold = gdQuery->font();
        bold.setBold(true);
        return bold;
    };

    // A node's icon depends on whether it is expanded or current, so each of these changes redraws
    // the icons.
    for (auto signal : {&QTreeWidget::itemExpanded, &QTreeWidget::itemCollapsed})
        connect(TypeTree, signal, this, [this] { TypeTreeGetNodeImageIndex(); });
    connect(TypeTree, &QTreeWidget::currentItemChanged, this, [this] { TypeTreeGetNodeImageIndex(); });
    // Until the form is created, a change of mode or page must not start a query or move the
    // focus.
    connect(LineModeGroup, &QButtonGroup::idClicked, this, [this] {
        if (FormCreated()) RunGuarded([this] { edLineModePropertiesChange(); });
    });
    connect(pcType, &QTabWidget::currentChanged, this, [this] {
        if (FormCreated()) RunGuarded([this] { pcTypeChange(); });
    });
}

TqxTreeQueryActionHandler* TfmTreeQuery::GetTreeHandler() const {
    return dynamic_cast<TqxTreeQueryActionHandler*>(Handler());
}

void TfmTreeQuery::ConnectTree(bool on) {
    if (!on) {
        TypeTree->OnFocusedNodeChanged = nullptr;
        return;
    }
    TypeTree->OnFocusedNodeChanged = [this](const Variant& previous, const Variant& current) {
        RunGuarded([&] { TypeTreeFocusedNodeChanged(previous, current); });
    };
}

// The order matters: the handler gets its adapters, tree and table before InitTree, the top
// classes are rehung before the nodes are built from the table, and notifications are connected
// last so that filling the tree does not report focus changes. Another kind of handler leaves the
// tree unfilled.
void TfmTreeQuery::SetActionObject(TqxActionHandler* handler) {
    TfmQueryAction::SetActionObject(handler);
    auto* h = dynamic_cast<TqxTreeQueryActionHandler*>(handler);
    if (!h) return;
    IqxClientQuery* q = Framework().GetQueryInterface();
    if (q) {
        h->SetTreeDataAdapter(q->GetTreeDataAdapter());
        h->SetQueryDataAdapter(q->GetQueryDataAdapter());
    }
    h->SetTreeList(TypeTree);
    h->SetTreeDataSet(&cdsTree);
    h->InitTree();
    HangTopClassesUnderRoot(cdsTree);
    TypeTree->RefreshNodes();
    TypeTreeGetNodeImageIndex();
    ConnectTree(true);
}

void TfmTreeQuery::InitForm() {
    TfmQueryAction::InitForm();
    // The switch to the class page happens once, so a repeated InitForm keeps the page the user
    // chose.
    if (treeInited_) return;
    treeInited_ = true;
    pcType->setCurrentIndex(0);
}

void TfmTreeQuery::ShrinkEditors() {
    TfmQueryAction::ShrinkEditors();
    // A left position that is set takes the place of the base window's right anchoring of the date
    // panel.
    dateLeft_ = 375;
    LayoutConditions();
    panel2Width_ = 150;
    ApplyTreeWidth();
    for (QLabel* l : {Image1, lblHint1, lblHint2}) {
        QMargins m = l->contentsMargins();
        m.setRight(m.right() + (l == Image1 ? 22 : 32));
        l->setContentsMargins(m);
    }
}

void TfmTreeQuery::BindParams() {
    TfmQueryAction::BindParams();
    if (!QueryParams) return;
    // The keyword counts on the name page alone. On the class page the parameter is null even if
    // text is still in the box; an empty box on the name page passes an empty string.
    QueryParams->AddParamMap("QueryStr", pcEqual,
                             pcType->currentIndex() == 1 ? Variant(edQueryStr->text().toStdString()) : Variant::Null());
    QueryParams->AddParamMap("LineMode", pcEqual, Variant(static_cast<int32_t>(LineMode())));
}

// No checked button (id -1) counts as tree mode.
int TfmTreeQuery::LineMode() const { return LineModeGroup->checkedId() == 1 ? 1 : 0; }

// An empty or closed tree answers false with -1 in value. Without a focused node the current
// record of cdsTree supplies the id.
bool TfmTreeQuery::GetFocusedTreeId(Variant& value) {
    if (!cdsTree.Active() || cdsTree.IsEmpty()) {
        value = Variant(int64_t(-1));
        return false;
    }
    const Variant key = TypeTree->FocusedKey();
    value = key.IsEmptyOrNull() ? cdsTree.Value("ID_") : key;
    return true;
}

void TfmTreeQuery::TypeTreeFocusedNodeChanged(const Variant& previous, const Variant& current) {
    Framework().CheckConnection();
    if (TqxTreeQueryActionHandler* h = GetTreeHandler()) h->TreeNodeChanged(previous, current);
}

// Gives image 12 to the current node and to an expanded node with children, 11 to the others. A
// childless node marked as expanded therefore keeps 11 unless it is current.
int TfmTreeQuery::NodeImageIndex(QTreeWidgetItem* node) const {
    return node && (node == TypeTree->currentItem() || (node->isExpanded() && node->childCount() > 0)) ? 12 : 11;
}

void TfmTreeQuery::TypeTreeGetNodeImageIndex() {
    IqxClientHost* host = GetActionObject() ? GetActionObject()->GetAppHost() : nullptr;
    ui::ImageList* images = host ? host->GetSmallImageList() : nullptr;
    if (!images) return;
    // The whole tree is walked because a focus change affects both the node left and the node
    // entered.
    for (QTreeWidgetItemIterator it(TypeTree); *it; ++it) (*it)->setIcon(0, images->At(NodeImageIndex(*it)));
}

void TfmTreeQuery::edLineModePropertiesChange() { ExecuteAction(actQuery); }

void TfmTreeQuery::pcTypeChange() {
    if (pcType->currentIndex() == 1) edQueryStr->setFocus();
}

// Answers false when the current row is not a class, so callers can fall back to opening the row
// itself. A class row without an ObjectId column raises, since there is no key to look up in the
// tree.
bool TfmTreeQuery::DescendIntoClass() {
    if (!cdsQuery.Active() || cdsQuery.IsEmpty() || cdsQuery.FindField("IsType") < 0) return false;
    if (text::Trim(cdsQuery.Value("IsType").AsStringDef("")).empty()) return false;
    if (cdsQuery.FindField("ObjectId") < 0)
        throw Exception("存贮过程 \"" + cdsQuery.Name() + "\" 中没有使用 \"ObjectId\" 参数作为每行的ID!");
    // Both keys are read before the focus moves; afterwards the tree would give the new key as the
    // previous one.
    const Variant previous = TypeTree->FocusedKey();
    const Variant id = cdsQuery.Value("ObjectId");
    // Detached so that FocusKey does not report the move as well; the explicit call below reports
    // it once. Reattach restores the notification even when that call throws.
    ConnectTree(false);
    struct Reattach {
        TfmTreeQuery* f;
        ~Reattach() { f->ConnectTree(true); }
    } reattach{this};
    // When the tree has no node with this key, at least the table behind it is moved to the
    // record.
    if (!TypeTree->FocusKey(id)) cdsTree.Locate("ID_", id);
    TypeTreeFocusedNodeChanged(previous, id);
    return true;
}

void TfmTreeQuery::cvQueryCellDblClick(Qt::MouseButton button) {
    // A result without an IsType column ignores the double click entirely, the base behaviour
    // included.
    if (button == Qt::RightButton || !cdsQuery.Active() || cdsQuery.FindField("IsType") < 0) return;
    if (!DescendIntoClass()) TfmQueryAction::cvQueryCellDblClick(button);
}

void TfmTreeQuery::cvQueryKeyDown(QKeyEvent* key, bool& handled) {
    if (key->key() == Qt::Key_Backspace) {
        handled = true;
        ClimbBack();
        return;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return;
    if (!cdsQuery.Active() || cdsQuery.FindField("IsType") < 0) return;
    // Enter tries the class first and the detail action second; when neither applies the key stays
    // unhandled.
    handled = DescendIntoClass() || RunShowDetail();
}

// Moves the tree to the parent node with notifications attached, so the handler hears of it as of
// a click. A top-level node has nowhere to climb to.
void TfmTreeQuery::ClimbBack() {
    QTreeWidgetItem* node = TypeTree->currentItem();
    if (!node || !node->parent()) return;
    // Read before the move, because it identifies the row to focus afterwards.
    const Variant left = TypeTree->FocusedKey();
    cdsQuery.DisableControls();
    gdQuery->BeginUpdate();
    struct Done {
        TfmTreeQuery* f;
        ~Done() {
            f->cdsQuery.EnableControls();
            f->gdQuery->EndUpdate();
        }
    };
    {
        // The guard ends with this block, so grid and table are live again before the rows are
        // searched below.
        Done done{this};
        TypeTree->setCurrentItem(node->parent());
    }
    if (cdsQuery.Active() && cdsQuery.FindField("ObjectId") >= 0) {
        const int f = cdsQuery.FieldIndex("ObjectId");
        for (int row = 0; row < gdQuery->FilteredCount(); ++row) {
            const int rec = gdQuery->Model().RecNo(row);
            // The two defaults differ on purpose: a row without a usable ObjectId gives -2 and a
            // missing key gives -3, so they do not match each other.
            if (cdsQuery.RowValues(rec).at(static_cast<size_t>(f)).AsInt64Def(-2) == left.AsInt64Def(-3)) {
                gdQuery->FocusRow(row);
                break;
            }
        }
    }
}

void TfmTreeQuery::ApplyTreeWidth() {
    const int total = cxSplitter1->width() - cxSplitter1->handleWidth();
    // Stops once the user has dragged the splitter, or while there is no room for both sides. With
    // a total of 1000 and a tree width of 150 the grid gets 850.
    if (treeWidthSet_ || total <= panel2Width_) return;
    cxSplitter1->setSizes({panel2Width_, total - panel2Width_});
}

bool TfmTreeQuery::eventFilter(QObject* watched, QEvent* event) {
    // The tree keeps its width until the user drags the splitter.
    if (watched == cxSplitter1 && event->type() == QEvent::Resize) ApplyTreeWidth();
    if (FormCreated() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == TypeTree && key->key() == Qt::Key_Left) {
            // Left collapses the parent of the selected node.
            if (QTreeWidgetItem* n = TypeTree->currentItem(); n && n->parent()) {
                n->parent()->setExpanded(false);
                // Answering true keeps the tree from also handling the key; on a top-level node
                // Left falls through to the usual handling.
                return true;
            }
        }
        if (watched == edQueryStr && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            ExecuteAction(actQuery);
            // Running the query can take the focus away, so it is put back for the next keyword.
            edQueryStr->setFocus();
            return true;
        }
    }
    return TfmQueryAction::eventFilter(watched, event);
}

}  // namespace qx
