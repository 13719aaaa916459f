/*
 * Edits the class tree itself: the same cdsMain rows feed the tree on the left and the editor
 * panel on the right. Picking a node locates its row and ShowCurrent copies it into the editors.
 * Typing goes back through WriteField, which puts the row into edit and refreshes the commands.
 * Saving posts the row, validates it, hands over to the base window and then rebuilds the tree.
 * The action opens the data before the tree is built from it, and filling_ tells a programmatic
 * fill of the editors from user input.
 */
#include "fuBaseInfoClass.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

#include "qxClientUtils.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxDropDownTreeList.h"
#include "qxText.h"
#include "qxUtils.h"

namespace qx {

namespace {
// A field the table lacks reads as empty, so the required-field checks treat it like a field left
// blank.
std::string Trimmed(const data::DataTable& t, const char* field) {
    return t.FindField(field) < 0 ? std::string() : text::Trim(t.Value(field).AsStringDef(""));
}
}  // namespace

// ---- handler ----

bool TqxBaseInfoClassFormAction::Execute() {
    const bool r = TqxBaseInfoAction::Execute();
    OpenDataSet();
    if (auto* f = dynamic_cast<TfmBaseInfoClass*>(GetActionForm())) {
        f->RebuildTree();
        f->ClassTree->expandAll();
        // Going through ClassTreeClick, not just highlighting the node, also makes its row current
        // and fills the editors.
        if (f->ClassTree->topLevelItemCount() > 0) f->ClassTreeClick(f->ClassTree->topLevelItem(0));
        f->UpdateActions();
    }
    return r;
}

void TqxBaseInfoClassFormAction::DoQueryAny() {
    if (!DataTable) return;
    DataTable->SetFilter("");
    DataTable->SetFiltered(false);
    DataTable->SetFiltered(true);
    if (auto* f = GetActionFormIntf()) f->SetControlFocus(DataTable->IsEmpty() ? "edQueryAny" : "edFullName");
}

void TqxBaseInfoClassFormAction::DoInitConfig(TqxBaseInfoConfig& config) {
    // The base fills the configuration first, so the two values set below win over whatever it put
    // there.
    TqxBaseInfoAction::DoInitConfig(config);
    config.LogicalName = GetClassTypeName();
    config.BaseInfoType = BaseInfoType();
}

// Walks up from the candidate parent and refuses it if the walk meets the class itself. With 1 at
// the top, 2 under 1 and 3 under 2, moving 1 under 3 walks 3, 2, 1 and is refused, while moving 3
// under 1 ends at the root and is allowed.
bool IsParentAllowed(const std::map<int64_t, int64_t>& parents, int64_t candidate, int64_t own) {
    std::set<int64_t> met;
    while (true) {
        if (candidate == own) return false;
        auto it = parents.find(candidate);
        // No parent, or a parent missing from the table: the walk is at a root.
        if (candidate < 0 || it == parents.end()) return true;
        // Without the set of visited ids, rows such as 4 under 5 and 5 under 4 would keep the walk
        // going forever when the class itself is not among them.
        if (!met.insert(candidate).second) return false;  // a stored cycle
        if (it->second < 0) return true;
        candidate = it->second;
    }
}

// ---- window ----

TfmBaseInfoClass::TfmBaseInfoClass(TqxActionHandler* owner, QWidget* parent) : TfmBaseInfoForm(owner, parent) {
    // Replaces the base default "ParentId" with the field name this window reads and writes, and
    // must be set before a tree is built.
    treeParentField_ = "PARENTID";
    Panel1 = new QWidget(ListArea);
    Panel1->setObjectName("Panel1");
    ListArea->layout()->addWidget(Panel1);
    auto* form = new QFormLayout(Panel1);
    auto edit = [&](const char* name) {
        auto* e = new QLineEdit(Panel1);
        e->setObjectName(name);
        return e;
    };
    edFullName = edit("edFullName");
    edPYCode = edit("edPYCode");
    edCode = edit("edCode");
    lbParentType = new TqxDropDownTreeEdit(Panel1);
    lbParentType->setObjectName("lbParentType");
    // No parent: a top class.
    lbParentType->Properties().AllowClear = true;
    lbParentType->setToolTip("按Del键清除上级类别");
    edRemark = new QPlainTextEdit(Panel1);
    edRemark->setObjectName("edRemark");
    form->addRow("类别全称*", edFullName);
    form->addRow("拼 音 码*", edPYCode);
    form->addRow("类别编码", edCode);
    form->addRow("上级类别", lbParentType);
    form->addRow("备    注", edRemark);
    // The keyword page is not offered here.
    pcIndexMode->setTabVisible(1, false);
    actNewChild = NewAction("actNewChild", "新建下级", [this] { actNewChildExecute(); }, QKeySequence("Ctrl+M"));
    aiNew->setText("新建同级");

    // textEdited fires for typing only, not for setText. ShowCurrent can therefore fill the box
    // without a write, and the code generated below has to be written to PY_ explicitly.
    connect(edFullName, &QLineEdit::textEdited, this, [this](const QString& t) {
        WriteField("NAME_", Variant(t.toStdString()));
        const std::string name = text::Trim(t.toStdString());
        // The WriteField above starts the edit, so a row that refused it gets no generated code.
        // An emptied name keeps the old code, and any other name edit replaces a code typed by
        // hand.
        if (cdsMain.InEdit() && !name.empty()) {
            const std::string py = TqxUtils::GetPYCode(name);
            edPYCode->setText(QString::fromStdString(py));
            WriteField("PY_", Variant(py));
        }
    });
    connect(edPYCode, &QLineEdit::textEdited, this, [this](const QString& t) { WriteField("PY_", Variant(t.toStdString())); });
    connect(edCode, &QLineEdit::textEdited, this, [this](const QString& t) { WriteField("CODE_", Variant(t.toStdString())); });
    connect(edRemark, &QPlainTextEdit::textChanged, this, [this] {
        // Unlike textEdited, textChanged also fires when ShowCurrent sets the text, so filling_
        // has to separate the two cases.
        if (!filling_) WriteField("REMARK", Variant(edRemark->toPlainText().toStdString()));
    });
    connect(lbParentType, &TqxDropDownTreeEdit::Chosen, this, [this] {
        const Variant& id = lbParentType->EditValue();
        WriteField("PARENTID", id.IsEmptyOrNull() ? Variant() : Variant(id.AsInt64()));
        // A class that may not be edited keeps showing its parent.
        if (cdsMain.Active() && !cdsMain.IsEmpty() && cdsMain.RecNo() >= 0) {
            const int64_t parent = cdsMain.Value("PARENTID").AsInt64Def(-1);
            lbParentType->SetEditValue(parent < 0 ? Variant::Null() : Variant(parent));
        }
    });
}

TqxBaseInfoClassFormAction* TfmBaseInfoClass::ClassAction() const {
    return dynamic_cast<TqxBaseInfoClassFormAction*>(Handler());
}

void TfmBaseInfoClass::SetActionObject(TqxActionHandler* handler) {
    TfmBaseInfoForm::SetActionObject(handler);
    // The handler receives a pointer to a member of this window, so it must not be used after the
    // window is gone. It is set after the base call, which receives the new handler.
    if (TqxBaseInfoAction* h = Handler()) h->ClassTreeTable = &cdsClassTree;
}

void TfmBaseInfoClass::InitForm() {
    TfmBaseInfoForm::InitForm();
    IsNewClass = false;
    pcIndexMode->setTabVisible(1, false);
    FillParentList();
}

void TfmBaseInfoClass::InitToolBar() {
    AddButtons({aiNew, actNewChild, aiModify, aiDelete, aiRefresh, aiSave, aiCancel}, false);
    AddButton(actExit, true);
}

void TfmBaseInfoClass::ShrinkEditors() {
    TfmBaseInfoForm::ShrinkEditors();
    // The height is clamped because a short box would go negative: 400 becomes 72, but 300 would
    // give -28 and is held at 0.
    edRemark->resize(edRemark->width() + 35, std::max(0, edRemark->height() - 328));
}

// Returns -1 when no row is current, and callers test for a negative id instead of checking the
// table again.
int64_t TfmBaseInfoClass::CurrentId() const {
    if (!cdsMain.Active() || cdsMain.IsEmpty() || cdsMain.RecNo() < 0) return -1;
    return cdsMain.Value("ID_").AsInt64Def(-1);
}

// Without a list from the action, the choices are the class rows themselves, including the current
// class and its descendants. ValidateCurrent is what rejects those on saving.
void TfmBaseInfoClass::FillParentList() {
    data::DataTable* source = ClassAction() ? ClassAction()->GetParentListSource() : nullptr;
    auto& p = lbParentType->Properties();
    p.DataSource = source ? source : &cdsMain;
    p.TreeList()->KeyField = "ID_";
    p.TreeList()->ParentField = "PARENTID";
    p.TreeList()->DisplayField = "NAME_";
    lbParentType->RefreshText();
}

// Without a current row every editor is blanked, so no values of an earlier class stay visible.
void TfmBaseInfoClass::ShowCurrent() {
    filling_ = true;
    const bool has = cdsMain.Active() && !cdsMain.IsEmpty() && cdsMain.RecNo() >= 0;
    auto value = [&](const char* f) {
        return has && cdsMain.FindField(f) >= 0 ? QString::fromStdString(cdsMain.Value(f).AsStringDef("")) : QString();
    };
    edFullName->setText(value("NAME_"));
    edPYCode->setText(value("PY_"));
    edCode->setText(value("CODE_"));
    edRemark->setPlainText(value("REMARK"));
    FillParentList();
    const int64_t parent = has ? cdsMain.Value("PARENTID").AsInt64Def(-1) : -1;
    lbParentType->SetEditValue(parent < 0 ? Variant::Null() : Variant(parent));
    filling_ = false;
}

// The gate for edits made in the panel: nothing is written during a fill, without a row, on a
// read-only table or to a field the table lacks. The first accepted change opens the edit, and
// UpdateActions then lets the commands follow it.
void TfmBaseInfoClass::WriteField(const char* field, const Variant& value) {
    if (filling_ || !cdsMain.Active() || cdsMain.IsEmpty() || cdsMain.ReadOnly() || cdsMain.FindField(field) < 0)
        return;
    if (!cdsMain.InEdit()) cdsMain.Edit();
    cdsMain.SetValue(field, value);
    UpdateActions();
}

void TfmBaseInfoClass::ClassTreeClick(QTreeWidgetItem* item) {
    if (!item) return;
    ClassTree->setCurrentItem(item);
    // The tree shows the class rows: a click only picks the class to edit.
    if (!cdsMain.InEdit()) cdsMain.Locate("ID_", Variant(NodeId(item)));
    ShowCurrent();
    UpdateActions();
}

void TfmBaseInfoClass::NewClass(const Variant& parent) {
    // Set before the base call because UpdateActions makes the table read-only again for a user
    // without the edit right unless this flag is on.
    IsNewClass = true;
    cdsMain.SetReadOnly(false);
    TfmBaseInfoForm::aiNewExecute();
    // The base may return without having started a new row, and the values below must not land in
    // an existing one.
    if (!cdsMain.InEdit()) return;
    cdsMain.SetValue("PARENTID", parent);
    if (cdsMain.FindField("CLASSTYPE") >= 0)
        cdsMain.SetValue("CLASSTYPE", Variant(ClassAction() ? ClassAction()->GetClassTypeName() : std::string()));
    ShowCurrent();
    Panel1->setEnabled(true);
    edFullName->setFocus();
}

void TfmBaseInfoClass::aiNewExecute() {
    Variant parent;
    // Read before NewClass moves to the new row. With class 7 under class 3 current, this command
    // passes 3 and actNewChildExecute passes 7. With no current node the parent stays empty, which
    // makes a top class.
    if (ClassTree->currentItem() && cdsMain.Active() && !cdsMain.IsEmpty()) parent = cdsMain.Value("PARENTID");
    NewClass(parent);
}

void TfmBaseInfoClass::actNewChildExecute() {
    if (!ClassTree->currentItem() || CurrentId() < 0) return;
    NewClass(Variant(CurrentId()));
}

// Each failed check shows a tip, focuses the editor concerned and leaves through Abort, so
// returning normally means the row may be saved.
void TfmBaseInfoClass::ValidateCurrent() {
    const int64_t parent = lbParentType->EditValue().AsInt64Def(-1);
    if (Trimmed(cdsMain, "NAME_").empty()) {
        TqxClientUtils::ShowTip("请输入类别全称!");
        edFullName->setFocus();
        Abort();
    }
    if (Trimmed(cdsMain, "PY_").empty()) {
        TqxClientUtils::ShowTip("请输入拼音码!");
        edPYCode->setFocus();
        Abort();
    }
    // The stored parents, read without moving the current row.
    std::map<int64_t, int64_t> parents;
    const int idField = cdsMain.FieldIndex("ID_"), parentField = cdsMain.FieldIndex("PARENTID");
    for (int i = 0; i < cdsMain.RecordCount(); ++i) {
        // RowValues reads by index, so the current row, which CurrentId needs below, stays where
        // it is.
        const auto& row = cdsMain.RowValues(i);
        parents[row.at(static_cast<size_t>(idField)).AsInt64Def(-1)] =
            row.at(static_cast<size_t>(parentField)).AsInt64Def(-1);
    }
    if (!IsParentAllowed(parents, parent, CurrentId())) {
        TqxClientUtils::ShowTip("上级类别设置错误！请重新选择上级类别");
        lbParentType->setFocus();
        Abort();
    }
}

void TfmBaseInfoClass::aiSaveExecute() {
    // Posted first, so the checks read the row with its final values.
    if (cdsMain.InEdit()) cdsMain.Post();
    const int64_t id = CurrentId();
    {
        TableControlsOff c(cdsMain);
        try {
            ValidateCurrent();
        } catch (...) {
            // An overriding check may move the current row, so it is restored on failure as well
            // as on success. Rethrowing skips the base save and the tree rebuild.
            cdsMain.Locate("ID_", Variant(id));
            throw;
        }
        cdsMain.Locate("ID_", Variant(id));
    }
    TfmBaseInfoForm::aiSaveExecute();
    IsNewClass = false;
    RebuildTree();
    ClassTree->expandAll();
    if (QTreeWidgetItem* node = FindNode(id)) ClassTree->setCurrentItem(node);
    ShowCurrent();
}

void TfmBaseInfoClass::aiCancelExecute() {
    TfmBaseInfoForm::aiCancelExecute();
    IsNewClass = false;
    RebuildTree();
    ClassTree->expandAll();
    if (QTreeWidgetItem* node = ClassTree->currentItem() ? ClassTree->currentItem() : ClassTree->topLevelItem(0))
        ClassTreeClick(node);
    else
        ShowCurrent();
}

// Only a class without children is deleted. The node to select next is chosen beforehand: the
// previous sibling, else the next one, else the parent. Among A, B and C, deleting B selects A and
// deleting A selects B.
void TfmBaseInfoClass::aiDeleteExecute() {
    QTreeWidgetItem* node = ClassTree->currentItem();
    if (!node) return;
    if (node->childCount() > 0) {
        TqxClientUtils::ShowTip("该类别下面有子类别，请先删除子类别!");
        return;
    }
    QTreeWidgetItem* parent = node->parent();
    const int index = parent ? parent->indexOfChild(node) : ClassTree->indexOfTopLevelItem(node);
    auto sibling = [&](int i) -> QTreeWidgetItem* {
        if (i < 0) return nullptr;
        if (parent) return i < parent->childCount() ? parent->child(i) : nullptr;
        return i < ClassTree->topLevelItemCount() ? ClassTree->topLevelItem(i) : nullptr;
    };
    QTreeWidgetItem* next = sibling(index - 1);
    if (!next) next = sibling(index + 1);
    if (!next) next = parent;
    // The id is kept instead of the item, because RebuildTree replaces the tree's items.
    const int64_t keep = next && NodeId(next) > 0 ? NodeId(next) : -1;
    // The highlight and the current row can differ, so the row of the highlighted node is made
    // current before the base deletes.
    cdsMain.Locate("ID_", Variant(NodeId(node)));
    TfmBaseInfoForm::aiDeleteExecute();
    RebuildTree();
    ClassTree->expandAll();
    if (keep > 0) {
        cdsMain.Locate("ID_", Variant(keep));
        if (QTreeWidgetItem* n = FindNode(keep)) ClassTree->setCurrentItem(n);
    }
    ShowCurrent();
}

void TfmBaseInfoClass::aiRefreshExecute() {
    int64_t id = -1;
    {
        TableControlsOff c(cdsMain);
        // The id has to be read before Close, since CurrentId gives -1 on a closed table.
        if (cdsMain.Active()) id = CurrentId();
        cdsMain.Close();
        if (TqxBaseInfoAction* h = Handler()) h->OpenDataSet();
        if (id >= 0) cdsMain.Locate("ID_", Variant(id));
    }
    RebuildTree();
    ClassTree->expandAll();
    if (QTreeWidgetItem* n = FindNode(id)) ClassTree->setCurrentItem(n);
    ShowCurrent();
}

void TfmBaseInfoClass::actExitExecute() {
    // Brings aiSave up to date first, because its enabled state decides whether the question is
    // asked.
    UpdateActions();
    if (aiSave->isEnabled()) {
        switch (TqxClientUtils::Choice("类别信息已经修改，是否保存？")) {
            case pdrYes:
                // If validation fails, the exception leaves this method here and the window stays
                // open with the user's input.
                aiSaveExecute();
                break;
            case pdrNo:
                // The base cancel is enough when leaving; the override would also rebuild the tree
                // and refill the editors.
                TfmBaseInfoForm::aiCancelExecute();
                break;
            default:
                return;
        }
    }
    TfmBaseInfoForm::actExitExecute();
}

void TfmBaseInfoClass::UpdateActions() {
    TfmBaseInfoForm::UpdateActions();
    TqxBaseInfoAction* h = Handler();
    auto permit = [&](TqxPermitType t) { return h && h->HasPermit(t); };
    // The base call above has to come first, because the enabled state of aiSave serves as the
    // sign of unsaved changes here and in UpdateControlStates.
    const bool editing = aiSave->isEnabled();
    aiNew->setEnabled(permit(ptNew) && !editing);
    actNewChild->setEnabled(permit(ptNew) && ClassTree->currentItem() && cdsMain.Active() && !cdsMain.IsEmpty() &&
                            !editing);
    aiModify->setEnabled(permit(ptEdit) && !(h && h->IsEditing()));
    aiRefresh->setEnabled(!editing);
    // The flag is left alone during an edit. Otherwise a user without the edit right gets a
    // read-only table, and WriteField drops the input.
    if (!cdsMain.InEdit()) cdsMain.SetReadOnly(!(IsNewClass || permit(ptEdit)));
    UpdateControlStates();
}

void TfmBaseInfoClass::UpdateControlStates() {
    Panel1->setEnabled(cdsMain.Active() && !cdsMain.IsEmpty());
    // Locking the left-hand pages while Save is enabled keeps the user from picking another class
    // before saving or cancelling.
    pcIndexMode->setEnabled(!aiSave->isEnabled());
}

}  // namespace qx
