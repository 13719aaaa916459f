/*
 * Drives a modal card that edits the one record held in cdsBaseInfoEdit. Typing in a bound editor
 * writes straight into the table, so the table and not the widgets carries the record; ShowRecord
 * brings values the other way, with filling_ set to hold the write-back. Commands go through
 * ExecuteAction, which commits the focused editor, refreshes the enabled states, checks the
 * connection and runs the stored handler. SetBaseInfoEditor must supply a controller before a
 * command can run. AskSaveChanges guards the ways off a modified record, and closing_ marks that
 * this question is already settled.
 */
#include "fuBaseInfoEdit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "fuActionForm.h"
#include "qxActionPermit.h"
#include "qxBaseInfoAction.h"
#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFormIntf.h"
#include "qxFramework.h"
#include "qxText.h"
#include "qxUtils.h"

namespace qx {

namespace {
// The walk starts at the widget itself and goes up, so a cell editor inside a view counts as the
// grid. Null gives false.
bool IsGrid(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (qobject_cast<QAbstractItemView*>(w)) return true;
    return false;
}

// An editor whose drop-down list is open.
bool DropDownOpen(QWidget* w) {
    // The first combo box met on the way up decides, open or not; a widget outside a combo box
    // gives false.
    for (; w; w = w->parentWidget())
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->view() && c->view()->isVisible();
    return false;
}
}  // namespace

// Builds widgets and actions only. Steps that call virtual members wait for FormCreate, because a
// derived class's overrides are not in force while this constructor runs.
TfmBaseInfoEdit::TfmBaseInfoEdit(QWidget* parent) : QDialog(parent) {
    setObjectName("fmBaseInfoEdit");
    setWindowTitle("基本信息编辑");
    QFont f("宋体");
    f.setPixelSize(12);
    setFont(f);
    // The service is dereferenced here, so the framework must already have it when a card is
    // built.
    DataAdapter = std::make_unique<data::RemoteDataAdapter>(*Framework().GetROBaseInfoService());
    auto* main = new QVBoxLayout(this);
    bmBaseInfoEdit = new QToolBar("基本信息编辑", this);
    bmBaseInfoEdit->setObjectName("bmBaseInfoEdit");
    bmBaseInfoEdit->setFont(QFont("微软雅黑"));
    bmBaseInfoEdit->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    main->addWidget(bmBaseInfoEdit);
    pcBaseInfoEdit = new QTabWidget(this);
    pcBaseInfoEdit->setObjectName("pcBaseInfoEdit");
    tsBaseInfoEdit = new QWidget;
    tsBaseInfoEdit->setObjectName("tsBaseInfoEdit");
    pcBaseInfoEdit->addTab(tsBaseInfoEdit, "基本信息");
    lcBaseInfo = new QFormLayout(tsBaseInfoEdit);
    main->addWidget(pcBaseInfoEdit, 1);
    dbsStatus = new QLabel(this);
    dbsStatus->setObjectName("dbsStatus");
    main->addWidget(dbsStatus);

    // A cancelled question or a failed save keeps the card on the present record.
    actPrev = NewAction("actPrev", "上一条", [this] {
        if (!AskSaveChanges()) return;
        editor_->PrevRecord();
    }, QKeySequence(Qt::Key_F2));
    actNext = NewAction("actNext", "下一条", [this] {
        if (!AskSaveChanges()) return;
        editor_->NextRecord();
    }, QKeySequence(Qt::Key_F3));
    // Asks nothing about changes: UpdateActions enables it only while nothing is modified, and
    // ExecuteAction refuses a disabled command.
    actNew = NewAction("actNew", "新增", [this] { editor_->NewRecord(); });
    actSave = NewAction("actSave", "保存", [this] { SaveRecord(true); });
    actSaveAndNew = NewAction("actSaveAndNew", "保存并新增", [this] {
        if (SaveRecord(false)) editor_->NewRecord();
    });
    // A modified record is saved first, and a failed save stops the copy. The copy is taken before
    // NewRecord and pasted after it, so the order of the three calls matters.
    actCopyAndNew = NewAction("actCopyAndNew", "复制并新增", [this] {
        if (editor_->GetModified() && !SaveRecord(false)) return;
        editor_->CopyRecord();
        editor_->NewRecord();
        editor_->PasteRecord();
    });
    actSaveAndClose = NewAction("actSaveAndClose", "保存并关闭", [this] {
        if (!SaveRecord(false)) return;
        // Set before accept(), so that closeEvent, should it run on the way out, neither commits
        // nor asks again.
        closing_ = true;
        accept();
    }, QKeySequence("Ctrl+S"));
    actCancel = NewAction("actCancel", "撤销修改", [this] { editor_->Cancel(); });
    actClose = NewAction("actClose", "关闭", [this] {
        if (!AskSaveChanges()) return;
        closing_ = true;
        accept();
    });
    for (QAction* a : {actPrev, actNext, actNew, actSave, actSaveAndNew, actCopyAndNew, actSaveAndClose, actClose})
        bmBaseInfoEdit->addAction(a);
    commandMenu_ = new TqxCommandMenu(*this, bmBaseInfoEdit);
    commandMenu_->BeforeShow = [this] { UpdateActions(); };
}

TfmBaseInfoEdit::~TfmBaseInfoEdit() = default;

// Stores action and handler as a pair that ExecuteAction finds again by the action's address. An
// action with a key is also added to the dialog, so the shortcut is not tied to the tool bar
// alone.
QAction* TfmBaseInfoEdit::NewAction(const char* name, const char* caption, std::function<void()> run,
                                    const QKeySequence& key) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
        a->setShortcut(key);
        addAction(a);
    }
    handlers_.emplace_back(a, std::move(run));
    connect(a, &QAction::triggered, this, [this, a] { ExecuteAction(a); });
    return a;
}

// True means that no exception came out of the command. A save that SaveRecord has already
// reported as failed still counts as run, so the result does not tell whether the record was
// stored.
bool TfmBaseInfoEdit::ExecuteAction(QAction* action) {
    // What the focused editor holds counts first.
    try {
        // Comes before UpdateActions, since the value still held by the focused editor may be what
        // makes the record modified and enables saving.
        CommitFocusedEditor(this, action != actClose);
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return false;
    }
    // The states are worked out afresh and tested, so a shortcut or a direct call cannot run a
    // command that the record's present state forbids.
    UpdateActions();
    if (!action || !action->isEnabled() || !action->isVisible() || !editor_) return false;
    bool ran = false;
    try {
        // Closing skips the check, so the card can be left when the connection is gone.
        if (action != actClose) Framework().CheckConnection();
        for (auto& [a, run] : handlers_)
            if (a == action) run();
        ran = true;
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
    }
    // Done after a failed command too, so the editors show what the table holds now.
    if (!closing_) ShowEditState();
    return ran;
}

// created_ is set before the steps, so a nested call returns at once. BindNameAndPinyin comes last
// because it searches the editors that AfterEditFormCreate may have added.
void TfmBaseInfoEdit::FormCreate() {
    if (created_) return;
    created_ = true;
    SetControlStyle(ClientConfig().LookAndFeel);
    AfterEditFormCreate();
    BindNameAndPinyin();
}

// May come before the first show, hence the call to FormCreate. With a null editor, previous and
// next are hidden and ExecuteAction refuses every command.
void TfmBaseInfoEdit::SetBaseInfoEditor(TqxBaseInfoEditor* editor) {
    FormCreate();
    editor_ = editor;
    const bool list = editor && editor->ListAction();
    actPrev->setVisible(list);
    actNext->setVisible(list);
    if (editor) TqxClientUtils::RefreshExpProperties(this, editor->BaseInfoType);
}

// A missing tag property reads as 0, so a widget takes the style unless it carries a tag other
// than 0.
void TfmBaseInfoEdit::SetControlStyle(int lookAndFeel) {
    lookAndFeel_ = lookAndFeel;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").toInt() == 0) w->setProperty("lookAndFeel", lookAndFeel);
}

// The dataField property is the binding: the typing handler and ShowRecord both read the field's
// name from it. textEdited comes from the user's typing and not from setText, so filling the
// editor does not write back.
QLineEdit* TfmBaseInfoEdit::AddFieldEditor(const std::string& field, const std::string& caption,
                                           const std::string& name) {
    auto* e = new QLineEdit(tsBaseInfoEdit);
    e->setObjectName(QString::fromStdString(name));
    e->setProperty("dataField", QString::fromStdString(field));
    // The label is named after the editor: "edExp1" has "lbExp1".
    auto* label = new QLabel(QString::fromStdString(caption), tsBaseInfoEdit);
    if (name.rfind("ed", 0) == 0) label->setObjectName(QString::fromStdString("lb" + name.substr(2)));
    lcBaseInfo->addRow(label, e);
    bound_.push_back(e);
    connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
        auto& table = cdsBaseInfoEdit;
        const std::string f = e->property("dataField").toString().toStdString();
        // A new record is in the insert buffer, not yet a row.
        if (filling_ || !table.Active() || table.ReadOnly() || (table.IsEmpty() && !table.InEdit()) ||
            table.FindField(f) < 0)
            return;
        // The first keystroke opens the edit; later ones write into the edit already open.
        if (!table.InEdit()) table.Edit();
        table.SetValue(f, Variant(t.toStdString()));
        UpdateActions();
    });
    return e;
}

// Item i of the box and Values[i] belong together, because the activated index picks the value to
// write. Whatever adds an item must add its value as well.
QComboBox* TfmBaseInfoEdit::AddChoiceEditor(const std::string& field, const std::string& caption,
                                            const std::string& name,
                                            const std::vector<std::pair<Variant, std::string>>& items) {
    auto* box = new QComboBox(tsBaseInfoEdit);
    box->setObjectName(QString::fromStdString(name));
    box->setProperty("dataField", QString::fromStdString(field));
    auto* label = new QLabel(QString::fromStdString(caption), tsBaseInfoEdit);
    if (name.rfind("ed", 0) == 0) label->setObjectName(QString::fromStdString("lb" + name.substr(2)));
    lcBaseInfo->addRow(label, box);
    Choice c{box, field, {}};
    for (const auto& [value, text] : items) {
        box->addItem(QString::fromStdString(text));
        c.Values.push_back(value);
    }
    choices_.push_back(std::move(c));
    // The handler keeps an index and no reference, because choices_ may move its elements when
    // another choice is added.
    const size_t at = choices_.size() - 1;
    connect(box, &QComboBox::activated, this, [this, at](int i) {
        auto& table = cdsBaseInfoEdit;
        const Choice& c = choices_[at];
        if (filling_ || i < 0 || i >= static_cast<int>(c.Values.size()) || !table.Active() || table.ReadOnly() ||
            (table.IsEmpty() && !table.InEdit()) || table.FindField(c.Field) < 0)
            return;
        if (!table.InEdit()) table.Edit();
        table.SetValue(c.Field, c.Values[static_cast<size_t>(i)]);
        UpdateActions();
    });
    return box;
}

// Links the first editor bound to Name_ with the first bound to PY_, ignoring case. Without both,
// nothing is linked.
void TfmBaseInfoEdit::BindNameAndPinyin() {
    for (QLineEdit* e : bound_) {
        const QString f = e->property("dataField").toString();
        if (!nameEdit_ && f.compare("Name_", Qt::CaseInsensitive) == 0) nameEdit_ = e;
        if (!pyEdit_ && f.compare("PY_", Qt::CaseInsensitive) == 0) pyEdit_ = e;
        if (nameEdit_ && pyEdit_) break;
    }
    if (!nameEdit_ || !pyEdit_) return;
    connect(nameEdit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        auto& table = cdsBaseInfoEdit;
        // The handler from AddFieldEditor was connected earlier and so runs first; normally it has
        // already opened the edit. If it refused, the code is left alone too.
        if (!table.Active() || !table.InEdit()) return;
        const std::string name = text::Trim(t.toStdString());
        const std::string py = name.empty() ? std::string() : TqxUtils::GetPYCode(name);
        // setText does not raise textEdited, so PY_ has to be written to the table here. A name of
        // blanks trims to nothing and clears the code.
        pyEdit_->setText(QString::fromStdString(py));
        if (table.FindField("PY_") >= 0) table.SetValue("PY_", Variant(py));
    });
}

void TfmBaseInfoEdit::ShowRecord() {
    filling_ = true;
    auto& t = cdsBaseInfoEdit;
    // A new record shows the values it was given (it is in the insert buffer).
    const bool has = t.Active() && (!t.IsEmpty() || t.InEdit());
    for (QLineEdit* e : bound_) {
        const std::string f = e->property("dataField").toString().toStdString();
        e->setText(has && t.FindField(f) >= 0 ? QString::fromStdString(t.Value(f).AsStringDef("")) : QString());
        e->setReadOnly(!editor_ || editor_->IsReadOnly);
    }
    for (Choice& c : choices_) {
        const Variant v = has && t.FindField(c.Field) >= 0 ? t.Value(c.Field) : Variant();
        // An empty value matches only an empty choice. Other values are compared as text, so a
        // stored number 1 matches a choice holding "1".
        int at = -1;
        for (size_t i = 0; i < c.Values.size() && at < 0; ++i)
            if (c.Values[i].IsEmptyOrNull() ? v.IsEmptyOrNull() : !v.IsEmptyOrNull() && c.Values[i].AsString() == v.AsString())
                at = static_cast<int>(i);
        // A stored value outside the choices gets an item and a Values entry together: with three
        // choices it becomes index 3. It stays in the list for later records.
        if (at < 0 && !v.IsEmptyOrNull()) {
            c.Box->addItem(QString::fromStdString(v.AsString()));
            c.Values.push_back(v);
            at = static_cast<int>(c.Values.size()) - 1;
        }
        c.Box->setCurrentIndex(at);
        c.Box->setEnabled(editor_ && !editor_->IsReadOnly);
    }
    filling_ = false;
    // filling_ is already off, so the guard does not cover what AfterShowRecord or a receiver of
    // RecordShown does.
    AfterShowRecord();
    emit RecordShown();
}

// A failure while asking counts as no permit, so the command is disabled and no error shows.
bool TfmBaseInfoEdit::Permit(TqxPermitType t) const {
    if (!editor_) return false;
    try {
        return editor_->GetPermitObject().HasPermit(t);
    } catch (const std::exception&) {
        return false;
    }
}

void TfmBaseInfoEdit::UpdateActions() {
    const bool modified = editor_ && editor_->GetModified();
    const bool readOnly = !editor_ || editor_->IsReadOnly;
    const bool isNew = editor_ && editor_->IsNew;
    // A first record still in the insert buffer is not a row yet and does not count as filled.
    const bool filled = cdsBaseInfoEdit.Active() && !cdsBaseInfoEdit.IsEmpty();
    actNew->setEnabled(Permit(ptNew) && !modified);
    actSave->setEnabled((Permit(ptEdit) || Permit(ptNew)) && modified && !readOnly);
    // The edit permit is enough only while the present record is itself new; on an existing one
    // the permit for new records is needed.
    actSaveAndNew->setEnabled(((isNew && Permit(ptEdit)) || Permit(ptNew)) && modified && !readOnly);
    actCopyAndNew->setEnabled(Permit(ptNew) && filled);
    actSaveAndClose->setEnabled(actSave->isEnabled());
    actCancel->setEnabled(actSave->isEnabled());
    actClose->setEnabled(true);
}

QString TfmBaseInfoEdit::StatusText() const { return dbsStatus->text(); }

void TfmBaseInfoEdit::ShowEditState() {
    ShowRecord();
    UpdateActions();
    std::string status;
    if (editor_ && editor_->IsReadOnly) {
        // The user holding the record is named before a missing permit is mentioned. A read-only
        // record with neither reason leaves the line empty.
        if (!editor_->LockedUser.empty())
            status = "提示：【" + editor_->LockedUser + "】正在编辑此基本信息！当前信息无法编辑";
        else if (!Permit(ptEdit))
            status = "提示：当前用户无【修改】权限，请与管理员联系！";
    }
    dbsStatus->setText(QString::fromStdString(status));
}

void TfmBaseInfoEdit::AddRequired(QLineEdit* editor, const std::string& message) {
    if (editor) required_.emplace_back(editor, message);
}

// Ends in true or in an abort, never in false. The fields are checked in the order they were
// registered, and one holding only blanks counts as blank.
bool TfmBaseInfoEdit::CheckInput() {
    // The value being typed is already in the record (editors write as they change).
    for (const auto& [editor, message] : required_)
        if (text::Trim(editor->text().toStdString()).empty()) {
            editor->setFocus();
            TqxClientUtils::ShowTip(message);
            Abort();
        }
    return true;
}

bool TfmBaseInfoEdit::SaveRecord(bool mapped) {
    try {
        editor_->Save();
        return true;
    } catch (const std::exception& e) {
        // Passed on so that the steps after the save, such as closing, are skipped; ExecuteAction
        // then ends without a tip.
        if (IsSilentAbort(e)) throw;
        const std::string text = e.what();
        std::string tip = GetErrorMessage(text);
        // The name found in the error text picks the message. Callers that pass false for mapped
        // show the general text.
        if (mapped && text.find("GOODSPRICES") != std::string::npos)
            tip = "保存失败，可能有其它客户端正在编辑同一商品的物价信息，请关闭此窗口再重新编辑！";
        else if (mapped && text.find("UNQ1_GOODSBARCODES") != std::string::npos)
            tip = "保存失败，条码重复！";
        TqxClientUtils::ShowTip(tip);
        return false;
    }
}

// True means the record may be left: nothing was modified, the save succeeded, or the changes were
// dropped. A failed save counts like a cancelled question.
bool TfmBaseInfoEdit::AskSaveChanges() {
    if (!editor_ || !editor_->GetModified()) return true;
    switch (TqxClientUtils::Choice("基本信息数据已经被修改，要保存吗？", "提示")) {
        case pdrYes:
            return SaveRecord(true);
        case pdrNo:
            editor_->Cancel();
            return true;
        default:
            return false;
    }
}

// isVisibleTo asks about the page, so fields count even before the dialog is on the screen.
// Widgets with a focus proxy are left out, since the focus would land on the proxy.
std::vector<QWidget*> TfmBaseInfoEdit::Fields() const {
    std::vector<QWidget*> r;
    QWidget* page = pcBaseInfoEdit->currentWidget();
    if (!page) return r;
    // The focus chain's order (the order the fields were made in, or set).
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->isEnabled() &&
            w->isVisibleTo(page))
            r.push_back(w);
    return r;
}

std::vector<QToolButton*> TfmBaseInfoEdit::ToolButtons() const {
    std::vector<QToolButton*> r;
    for (QAction* a : bmBaseInfoEdit->actions())
        if (auto* b = qobject_cast<QToolButton*>(bmBaseInfoEdit->widgetForAction(a));
            b && b->isEnabled() && b->isVisibleTo(bmBaseInfoEdit))
            r.push_back(b);
    return r;
}

std::vector<QWidget*> TfmBaseInfoEdit::TabRing() const {
    std::vector<QWidget*> ring = Fields();
    for (QToolButton* b : ToolButtons()) ring.push_back(b);
    return ring;
}

QWidget* TfmBaseInfoEdit::FirstField() const {
    const std::vector<QWidget*> fields = Fields();
    return fields.empty() ? nullptr : fields.front();
}

bool TfmBaseInfoEdit::focusNextPrevChild(bool next) {
    const std::vector<QWidget*> ring = TabRing();
    QWidget* at = QApplication::focusWidget();
    // A stop also matches when the focus is in a child of it, as in a composite editor.
    const auto it = std::find_if(ring.begin(), ring.end(), [at](QWidget* w) { return w == at || w->isAncestorOf(at); });
    if (ring.empty()) return QDialog::focusNextPrevChild(next);
    QWidget* to = ring.front();
    if (it != ring.end()) {
        const size_t i = static_cast<size_t>(it - ring.begin());
        // Adding size - 1 steps back without going below zero: among five stops, Shift+Tab on stop
        // 0 gives (0 + 4) % 5 = 4, and Tab on stop 4 gives 0.
        to = ring[(i + (next ? 1 : ring.size() - 1)) % ring.size()];
    } else if (!next) {
        to = ring.back();
    }
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TfmBaseInfoEdit::keyPressEvent(QKeyEvent* e) {
    QWidget* active = QApplication::focusWidget();
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // A tool button the keys went to is pressed.
        if (auto* b = qobject_cast<QToolButton*>(active); b && bmBaseInfoEdit->isAncestorOf(b)) {
            e->accept();
            b->click();
            return;
        }
        // When the focused widget sits in a lookup editor, Enter works its button first and then
        // moves on.
        if (active)
            if (auto* lookup = dynamic_cast<IqxButtonClickEdit*>(active->parentWidget())) lookup->DoButtonClick(1);
        // On to the next field (from the last, the first again): never onto a button.
        if (!IsGrid(active) && !DropDownOpen(active)) {
            const std::vector<QWidget*> fields = Fields();
            const auto it =
                std::find_if(fields.begin(), fields.end(), [active](QWidget* w) { return w == active || w->isAncestorOf(active); });
            // Focus outside the fields falls back to the Tab ring. With fields A, B and C, Enter
            // on C goes to A.
            if (it == fields.end())
                focusNextChild();
            else
                (it + 1 == fields.end() ? fields.front() : *(it + 1))->setFocus(Qt::TabFocusReason);
        }
        // Kept from QDialog, which would use Enter to press a default button.
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        // Goes through the close command, so changes are asked about; QDialog's own Esc would
        // reject the dialog at once.
        if (!IsGrid(active) && !DropDownOpen(active)) ExecuteAction(actClose);
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfmBaseInfoEdit::showEvent(QShowEvent* e) {
    FormCreate();
    QDialog::showEvent(e);
    closing_ = false;
    // Comes before ShowEditState, so what a derived dialog prepares is in place when the editors
    // are filled.
    BeforeShow();
    ShowEditState();
    // The tool bar takes Tab after the fields; its buttons name their keys.
    for (QToolButton* b : bmBaseInfoEdit->findChildren<QToolButton*>()) b->setFocusPolicy(Qt::TabFocus);
    commandMenu_->RefreshHints();
    // What is typed as the card shows goes into its first field.
    if (QWidget* first = FirstField()) first->setFocus(Qt::OtherFocusReason);
}

void TfmBaseInfoEdit::closeEvent(QCloseEvent* e) {
    // Commits the focused editor first, so that its change counts when AskSaveChanges looks for
    // modifications.
    if (!closing_) RunGuarded([this] { CommitFocusedEditor(this, false); });
    if (!closing_ && !AskSaveChanges()) {
        e->ignore();
        return;
    }
    closing_ = true;
    QDialog::closeEvent(e);
}

// Clears closing_ once the dialog is finished, so the same card can be shown again and will ask
// about changes again.
void TfmBaseInfoEdit::done(int result) {
    QDialog::done(result);
    closing_ = false;
}

}  // namespace qx
