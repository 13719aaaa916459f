/*
 * Lets the user pick one account from a tree and answers its id. GetSelectedId creates the dialog
 * and has TestFuzzyQuery load the accounts and try the search text; a single leaf match answers at
 * once, otherwise the window runs modally. The loaded accounts stay complete in cdsAccount_, while
 * ApplyFilter copies the matching rows to shown_, which the tree displays. Tests for children use
 * the complete list, so a filter cannot make a parent pass for a leaf.
 */
#include "fuAccountSelect.h"
#include "qxBillDetailModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxDBTreeList.h"
#include "qxEditStyles.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"

namespace qx {

namespace {
// A field the table lacks reads as an empty text, so callers need no check of their own.
std::string Text(const data::DataTable& t, int rec, const char* field) {
    const int f = t.FindField(field);
    return f < 0 ? std::string() : t.RowValues(rec).at(static_cast<size_t>(f)).AsStringDef("");
}
// A missing field or a value without a number gives 0.
int64_t Id(const data::DataTable& t, int rec, const char* field) {
    const int f = t.FindField(field);
    return f < 0 ? 0 : t.RowValues(rec).at(static_cast<size_t>(f)).AsInt64Def(0);
}
}  // namespace

TfmAccountSelect::TfmAccountSelect(QWidget* parent) : TqxDialog(parent) {
    setWindowTitle("会计科目选择");
    auto* main = new QVBoxLayout(this);
    tree_ = new ui::DBTreeList(this);
    tree_->setObjectName("tlAccount");
    tree_->KeyField = "ID_";
    tree_->ParentField = "PARENT_ID";
    tree_->DisplayField = "NAME_";
    tree_->SetTable(&shown_);
    tree_->setHeaderHidden(false);
    // Column 0 comes from DisplayField; ShowColumns writes columns 1 to 4 by these positions.
    tree_->setColumnCount(5);
    tree_->setHeaderLabels({"科目名称", "科目编码", "拼音编码", "期初余额", "余  额"});
    main->addWidget(tree_, 1);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("确 定[&Y]", this);
    auto* exit = new QPushButton("退 出[&X]", this);
    auto* expand = new QPushButton("展 开[&E]", this);
    auto* collapse = new QPushButton("折 叠[&C]", this);
    auto* edit = new QPushButton("进入编辑[&N]", this);
    for (auto* b : {expand, collapse, edit}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(exit);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(expand, &QPushButton::clicked, tree_, &QTreeWidget::expandAll);
    connect(collapse, &QPushButton::clicked, tree_, &QTreeWidget::collapseAll);
    // The selection ends as cancelled before the chart of accounts opens, so GetSelectedId answers
    // -1 on this path.
    connect(edit, &QPushButton::clicked, this, [this] {
        reject();
        hide();
        ActionController().ExecuteAction("会计科目");
    });
    // NodeDoubleClicked works on the current item, so the clicked one is made current first.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) {
        tree_->setCurrentItem(i);
        NodeDoubleClicked();
    });
    // Key presses reach eventFilter before the tree handles them itself.
    tree_->installEventFilter(this);
    resize(640, 480);
}

// Passes over, without a tip, the nodes that OkClicked refuses with one; Qt also uses a
// double-click on a parent to open or close it.
void TfmAccountSelect::NodeDoubleClicked() {
    QTreeWidgetItem* i = tree_->currentItem();
    if (!i) return;
    if (OnlyLeaf && HasChildren(GetResultId())) return;
    if (IsAccountMustAdded(i->text(1).toStdString())) return;
    OkClicked();
}

bool TfmAccountSelect::eventFilter(QObject* o, QEvent* e) {
    if (o != tree_ || e->type() != QEvent::KeyPress) return QDialog::eventFilter(o, e);
    QTreeWidgetItem* i = tree_->currentItem();
    if (!i) return QDialog::eventFilter(o, e);
    // Answering true consumes the key, so neither the tree nor the dialog's default button acts on
    // it as well. The Enter case counts the children in the tree, while NodeDoubleClicked asks the
    // complete list: a parent whose children are filtered out does not open, and is still not
    // chosen.
    switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A parent that cannot be chosen opens instead.
            if (OnlyLeaf && i->childCount() > 0)
                i->setExpanded(true);
            else
                NodeDoubleClicked();
            return true;
        case Qt::Key_Right:
            i->setExpanded(true);
            return true;
        case Qt::Key_Left:
            // Left on a child closes its parent and moves there, even when the child itself is
            // open; only a top node closes itself.
            if (QTreeWidgetItem* parent = i->parent()) {
                parent->setExpanded(false);
                tree_->setCurrentItem(parent);
            } else {
                i->setExpanded(false);
            }
            return true;
        default:
            return QDialog::eventFilter(o, e);
    }
}

// Compares the whole code: "1001" is refused, but a child such as "100101" passes.
bool TfmAccountSelect::IsAccountMustAdded(const std::string& code) {
    for (const char* c : {"1501", "1001", "1002", "5506", "5104"})
        if (code == c) return true;
    return false;
}

void TfmAccountSelect::LoadAccounts() {
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    adapter.SetGetDataCall("GetChildAccountsByParentCodeList");
    auto& call = adapter.GetDataCall();
    call.SetParam("AParentCodeList", Variant(ParentCodeList));
    call.SetParam("AHistoryId", Variant(int64_t(0)));
    call.SetParam("AShopId", Variant(ClientConfig().ShopId));
    // The answer's dataset is named after the chart the server read.
    cdsAccount_.SetName("Account");
    // ParentCodeList must be set before this call, since it limits what the server returns.
    adapter.Fill(cdsAccount_);
    // Balances are shown only to users who may open the chart of accounts.
    maskBalances_ = !(PermitController().UserId() >= 0 && PermitController().CanDoAction("会计科目"));
    // The mask flag has to be settled by now, because ApplyFilter writes the balances through
    // ShowColumns.
    ApplyFilter("");
}

void TfmAccountSelect::ShowColumns() {
    const std::string money = Framework().GetEditStyle("StyleMoney").DisplayFormat.toStdString();
    // The mask comes before any look at the data. A null balance stays blank, so it differs from a
    // real zero.
    auto balance = [&](int rec, const char* field) {
        if (maskBalances_) return QString(kCostMask);
        const int f = shown_.FindField(field);
        if (f < 0) return QString();
        const Variant& v = shown_.RowValues(rec).at(static_cast<size_t>(f));
        return v.IsEmptyOrNull() ? QString() : QString::fromStdString(FormatFloat(money, v.AsDoubleDef(0)));
    };
    for (int i = 0; i < shown_.RecordCount(); ++i) {
        // Rows are matched to nodes by key, as the tree's order need not be the table's.
        QTreeWidgetItem* item = tree_->NodeOfKey(Variant(Id(shown_, i, "ID_")));
        if (!item) continue;
        // The checks for the five fixed accounts read the code back from this column.
        item->setText(1, QString::fromStdString(Text(shown_, i, "CODE_")));
        item->setText(2, QString::fromStdString(Text(shown_, i, "PY_")));
        item->setText(3, balance(i, "INIREMAIN"));
        item->setText(4, balance(i, "TOTALREMAIN"));
        for (int c : {3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
}

bool TfmAccountSelect::HasChildren(int64_t id) const {
    for (int i = 0; i < cdsAccount_.RecordCount(); ++i)
        if (Id(cdsAccount_, i, "Parent_Id") == id) return true;
    return false;
}

void TfmAccountSelect::ApplyFilter(const std::string& filterText) {
    // A shown account whose parent is filtered out is a top node.
    shown_.Close();
    if (cdsAccount_.Active()) {
        // The same field layout is needed because whole rows are copied by position below.
        shown_.SetFields(cdsAccount_.Fields());
        // Both sides are put in upper case and a match may lie anywhere in name, code or PY_: "yh"
        // finds a PY_ of "YHCK".
        const std::string up = text::UpperAscii(filterText);
        for (int i = 0; i < cdsAccount_.RecordCount(); ++i) {
            if (!up.empty()) {
                bool hit = false;
                for (const char* f : {"Name_", "Code_", "PY_"})
                    if (text::UpperAscii(Text(cdsAccount_, i, f)).find(up) != std::string::npos) hit = true;
                if (!hit) continue;
            }
            shown_.AppendRecord(cdsAccount_.RowValues(i));
        }
        shown_.First();
    }
    // The nodes must be rebuilt from shown_ before ShowColumns can find them by key.
    tree_->RefreshNodes();
    tree_->collapseAll();
    ShowColumns();
    if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
}

bool TfmAccountSelect::Locate(int64_t id) { return tree_->FocusKey(Variant(id)); }

// Loads the accounts in every case, so the window has its data even when a blank text answers
// false.
bool TfmAccountSelect::TestFuzzyQuery(const std::string& searchText) {
    LoadAccounts();
    if (text::Trim(searchText).empty() || !cdsAccount_.Active() || cdsAccount_.IsEmpty()) return false;
    ApplyFilter(text::Trim(searchText));
    int count = 0;
    int64_t found = 0;
    for (int i = 0; i < shown_.RecordCount(); ++i) {
        ++count;
        found = Id(shown_, i, "ID_");
    }
    // The full tree returns before Locate, so a window opened after this shows all accounts with a
    // single match selected.
    ApplyFilter("");
    if (count != 1) return false;
    Locate(found);
    // A single match that has children still answers false, whatever OnlyLeaf says, and the user
    // decides in the window.
    return !HasChildren(found);
}

int64_t TfmAccountSelect::GetResultId() const { return tree_->FocusedKey().AsInt64Def(0); }

// Repeats the checks of NodeDoubleClicked because the OK button comes here directly; a refusal
// leaves the window open.
void TfmAccountSelect::OkClicked() {
    QTreeWidgetItem* i = tree_->currentItem();
    if (!i) return;
    const int64_t id = GetResultId();
    if (OnlyLeaf && HasChildren(id)) {
        TqxClientUtils::ShowTip("所选科目包含有子科目，不能选择!");
        return;
    }
    if (IsAccountMustAdded(i->text(1).toStdString())) {
        TqxClientUtils::ShowTip("对不起，只能选择此科目下的子科目，如没有请在基本信息的会计科目里添加！");
        return;
    }
    accept();
}

int64_t TfmAccountSelect::GetSelectedId(const std::string& parentCodes, bool onlyLeaf, const std::string& searchText) {
    TfmAccountSelect w;
    w.ParentCodeList = parentCodes;
    w.OnlyLeaf = onlyLeaf;
    // Both properties are set first: the load inside needs the parent codes, and the window's
    // checks need OnlyLeaf.
    if (w.TestFuzzyQuery(searchText)) return w.GetResultId();
    return RunModal(w) == QDialog::Accepted ? w.GetResultId() : -1;
}

}  // namespace qx
