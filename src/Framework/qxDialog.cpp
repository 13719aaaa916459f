#include "qxDialog.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>

#include "qxClientUtils.h"
#include "qxKeysAhead.h"
#include "qxWindowKeys.h"

namespace qx {

namespace {

// What the focused editor holds counts before a command given by key; a lookup
// that finds nothing leaves the command unrun (false).
bool CommitForCommand(QWidget* AWindow, bool AResolveLookups) {
    try {
        CommitFocusedEditor(AWindow, AResolveLookups);
        return true;
    } catch (const std::exception& e) {
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return false;
    }
}

// The focused control does something with a letter typed: a field takes it as
// text, a list or grid searches by it (or opens its cell), a list box finds an item.
bool TakesLetters(QWidget* AFocus) {
    if (!AFocus) return false;
    if (auto* line = qobject_cast<QLineEdit*>(AFocus)) return !line->isReadOnly();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(AFocus)) return !spin->isReadOnly();
    if (qobject_cast<QComboBox*>(AFocus)) return true;
    if (auto* text = qobject_cast<QTextEdit*>(AFocus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(AFocus)) return !plain->isReadOnly();
    return IsOpenCell(AFocus) || SearchesByLetters(AFocus);
}

// Presses the button of a letter typed in the dialog (its first delivery, to the
// dialog's control with the focus) before that control sees it: with Alt (a field
// would type it), or alone on a list that does not search by it. Any other letter
// reaches the dialog where the control had no use for it (keyPressEvent).
class TqxLetterKeys : public QObject {
public:
    explicit TqxLetterKeys(QDialog& ADialog) : QObject(&ADialog), dialog_(ADialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !dialog_.isVisible() ||
            watched != (dialog_.focusWidget() ? dialog_.focusWidget() : &dialog_))
            return false;
        const bool alt = static_cast<QKeyEvent*>(event)->modifiers() & Qt::AltModifier;
        const bool quietList =
            qobject_cast<QAbstractItemView*>(watched) && !SearchesByLetters(static_cast<QWidget*>(watched));
        if (!alt && !quietList) return false;
        QAbstractButton* b = ButtonOfLetter(dialog_, *static_cast<QKeyEvent*>(event));
        if (!b) return false;
        b->click();
        return true;
    }

private:
    QDialog& dialog_;
};

}  // namespace

QAbstractButton* ButtonOfLetter(QWidget& ADialog, const QKeyEvent& AKey) {
    if (AKey.type() != QEvent::KeyPress || AKey.key() < Qt::Key_A || AKey.key() > Qt::Key_Z) return nullptr;
    if (AKey.modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) return nullptr;
    QWidget* focus = QApplication::focusWidget();
    if (!(AKey.modifiers() & Qt::AltModifier) && focus && ADialog.isAncestorOf(focus) && TakesLetters(focus))
        return nullptr;
    for (QAbstractButton* b : ADialog.findChildren<QAbstractButton*>()) {
        if (!IsCommandButton(b) || !b->isEnabled() || !b->isVisibleTo(&ADialog) || b->window() != &ADialog) continue;
        const QKeySequence letter = QKeySequence::mnemonic(b->text());
        if (!letter.isEmpty() && letter[0].key() == AKey.key()) return b;
    }
    return nullptr;
}

bool LettersPressButtons(QWidget& ADialog) {
    QWidget* focus = QApplication::focusWidget();
    return !(focus && ADialog.isAncestorOf(focus) && TakesLetters(focus));
}

TqxDialog::TqxDialog(QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), letters_(new TqxLetterKeys(*this)) {
    menu_ = new TqxCommandMenu(*this);
    menu_->OtherCommands = [this] {
        std::vector<QAction*> r = PushButtonCommands();
        r.insert(r.end(), added_.begin(), added_.end());
        return r;
    };
}

TqxDialog::~TqxDialog() {
    // The buttons go after this part of the dialog: they no longer report here.
    for (const auto& [b, a] : buttonCommands_) disconnect(b, nullptr, this, nullptr);
}

void TqxDialog::SetCommandBar(QToolBar* ABar) { menu_->SetToolBar(ABar); }

QToolBar* TqxDialog::CommandBar() const { return menu_->ToolBar(); }

void TqxDialog::SetSaveCommand(QAbstractButton* AButton) {
    saveButton_ = AButton;
    SetSaveCommand(CommandOf(AButton));
}

void TqxDialog::SetSaveCommand(QAction* AAction) {
    AAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    AAction->setShortcutContext(Qt::WindowShortcut);
    if (!actions().contains(AAction)) addAction(AAction);
}

void TqxDialog::AddCommands(const std::vector<QAction*>& AActions) {
    for (QAction* a : AActions)
        if (std::find(added_.begin(), added_.end(), a) == added_.end()) added_.push_back(a);
}

QAction* TqxDialog::CommandOf(QAbstractButton* AButton) {
    const auto it = buttonCommands_.find(AButton);
    if (it != buttonCommands_.end()) return it->second;
    auto* a = new QAction(AButton->text(), this);
    a->setObjectName("cmd" + AButton->objectName());
    connect(a, &QAction::triggered, this, [this, AButton] { RunButton(AButton); });
    connect(AButton, &QObject::destroyed, this, [this, AButton] {
        const auto gone = buttonCommands_.find(AButton);
        if (gone == buttonCommands_.end()) return;
        gone->second->deleteLater();
        buttonCommands_.erase(gone);
        if (saveButton_ == AButton) saveButton_ = nullptr;
    });
    buttonCommands_[AButton] = a;
    return a;
}

void TqxDialog::RunButton(QAbstractButton* AButton) {
    if (!AButton->isEnabled() || !AButton->isVisibleTo(this)) return;
    // As a click would: what the focused editor holds is given up first.
    if (!CommitForCommand(this, AButton == saveButton_)) return;
    AButton->click();
}

std::vector<QAction*> TqxDialog::PushButtonCommands() {
    std::vector<QAction*> r;
    // In the order Tab reaches them; each shows as its button does now.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        auto* b = qobject_cast<QPushButton*>(w);
        if (!b || !isAncestorOf(b) || (CommandBar() && CommandBar()->isAncestorOf(b))) continue;
        QAction* a = CommandOf(b);
        a->setText(b->text());
        a->setEnabled(b->isEnabled());
        a->setVisible(b->isVisibleTo(this));
        if (std::find(r.begin(), r.end(), a) == r.end()) r.push_back(a);
    }
    return r;
}

std::vector<QWidget*> TqxDialog::Fields() const { return TabFields(*this); }

QWidget* TqxDialog::FirstField() const { return FirstTypingField(Fields()); }

std::vector<QWidget*> TqxDialog::TabRing() const {
    std::vector<QWidget*> ring = Fields();
    for (QWidget* b : TabCommands(CommandBar())) ring.push_back(b);
    return ring;
}

void TqxDialog::CloseByKey() { reject(); }

void TqxDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    qApp->installEventFilter(letters_);
    // An Enter meant for a field presses no button but the default one.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (!b->isDefault()) b->setAutoDefault(false);
    TabCommands(CommandBar());
    // A memo passes Tab on (Enter starts a new line in it).
    for (QPlainTextEdit* m : findChildren<QPlainTextEdit*>()) m->setTabChangesFocus(true);
    for (QTextEdit* m : findChildren<QTextEdit*>()) m->setTabChangesFocus(true);
    // Every command's tip names its key; a push button shows its command's.
    menu_->RefreshHints();
    for (const auto& [b, a] : buttonCommands_)
        if (b->toolTip().isEmpty() || b->property("qxCommandTip").toBool()) {
            b->setToolTip(a->toolTip());
            b->setProperty("qxCommandTip", true);
        }
    // What is typed as the dialog shows goes into its first field, unless the
    // dialog put the focus on a field of its own choosing.
    QWidget* at = focusWidget();
    const bool placed = at && at != this && isAncestorOf(at) && !IsCommandButton(at) && !qobject_cast<QTabBar*>(at);
    if (!placed)
        if (QWidget* first = FirstField()) first->setFocus(Qt::OtherFocusReason);
}

QAction* TqxDialog::CommandOfKey(const QKeyEvent& AKey) const {
    const QList<QAction*> own = actions();
    std::vector<QAction*> commands(own.begin(), own.end());
    if (CommandBar())
        for (QAction* a : MenuCommands(*CommandBar())) commands.push_back(a);
    commands.insert(commands.end(), added_.begin(), added_.end());
    QAction* found = qx::CommandOfKey(AKey, commands);
    return found && found->isEnabled() ? found : nullptr;
}

void TqxDialog::keyPressEvent(QKeyEvent* e) {
    QWidget* at = QApplication::focusWidget();
    if (at && !isAncestorOf(at)) at = nullptr;
    const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A command's key typed ahead of the dialog and keyed in once it showed
    // reaches the fields as a key (no shortcut saw it typed): the command runs here.
    if (IsCommandKey(*e) && TqxKeysAhead::IsKeyedAgain(e))
        if (QAction* command = CommandOfKey(*e)) {
            e->accept();
            command->trigger();
            return;
        }
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && plain) {
        // A command button the keys went to is pressed.
        if (at && IsCommandButton(at)) {
            e->accept();
            static_cast<QAbstractButton*>(at)->click();
            return;
        }
        bool hasDefault = false;
        for (QPushButton* b : findChildren<QPushButton*>())
            if (b->isDefault() && b->isVisibleTo(this)) hasDefault = true;
        if (hasDefault || !at || IsInGrid(at) || DropDownOpen(at)) return QDialog::keyPressEvent(e);
        // No default button: on to the next field, a lookup editor resolving its text first.
        e->accept();
        if (!ResolveLookupOnEnter(at)) return;
        std::vector<QWidget*> fields = Fields();
        fields.erase(std::remove_if(fields.begin(), fields.end(), [](QWidget* w) { return IsCommandButton(w); }),
                     fields.end());
        const auto it = std::find_if(fields.begin(), fields.end(), [at](QWidget* w) { return w == at || w->isAncestorOf(at); });
        if (it == fields.end())
            focusNextChild();
        else
            (it + 1 == fields.end() ? fields.front() : *(it + 1))->setFocus(Qt::TabFocusReason);
        return;
    }
    if (e->key() == Qt::Key_Escape && plain) {
        // An open cell or drop-down list takes Esc itself; a grid as the cards want it.
        e->accept();
        if (at && (IsOpenCell(at) || DropDownOpen(at) || (IsInGrid(at) && !escOnGridCloses_))) return;
        CloseByKey();
        return;
    }
    // A letter the control with the focus had no use for (a button's, a check
    // box's) presses the button that names it.
    if (QAbstractButton* b = ButtonOfLetter(*this, *e)) {
        e->accept();
        b->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TqxDialog::hideEvent(QHideEvent* e) {
    if (qApp) qApp->removeEventFilter(letters_);
    QDialog::hideEvent(e);
}

bool TqxDialog::focusNextPrevChild(bool next) {
    // Without a tool bar the fields and buttons go round as they stand.
    if (!CommandBar()) return QDialog::focusNextPrevChild(next);
    return StepFocus(TabRing(), next) || QDialog::focusNextPrevChild(next);
}

}  // namespace qx
