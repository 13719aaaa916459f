/*
 * Works out from Qt's parent and focus chains where Tab goes, which widget is typed into, which
 * key is a command, and how a focused editor hands over its text. TabFields and TabCommands give
 * the lists that StepFocus can walk as a ring, and FirstTypingField picks from such a list.
 * Nothing is remembered here between calls; what lasts is set on the widgets themselves, as a
 * property or a focus policy.
 */
#include "qxWindowKeys.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

#include "kzKeyValueEdit.h"
#include "qxCellEditorKeys.h"
#include "qxClientUtils.h"
#include "qxFormIntf.h"

namespace qx {

namespace {

// isAncestorOf is false for the widget itself, hence the separate comparison.
bool Inside(const QWidget* w, const QWidget* root) { return w == root || (root && root->isAncestorOf(w)); }

bool InToolBar(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (qobject_cast<const QToolBar*>(p)) return true;
    return false;
}

// Other kinds, a combo box among them, count as not read-only.
bool ReadOnlyText(const QWidget* w) {
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QTextEdit*>(w)) return e->isReadOnly();
    if (auto* e = qobject_cast<const QAbstractSpinBox*>(w)) return e->isReadOnly();
    return false;
}

}  // namespace

bool IsCommandButton(const QWidget* AWidget) {
    auto* b = qobject_cast<const QAbstractButton*>(AWidget);
    return b && !qobject_cast<const QCheckBox*>(b) && !qobject_cast<const QRadioButton*>(b);
}

bool IsInGrid(const QWidget* AWidget) {
    for (const QWidget* w = AWidget; w; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w)) return true;
    return false;
}

// The parent chain decides: a widget below a view that is no view itself counts, with no check
// that editing is going on.
bool IsOpenCell(const QWidget* AWidget) {
    return AWidget && IsInGrid(AWidget) && !qobject_cast<const QAbstractItemView*>(AWidget);
}

// The property is stored negated, so a list on which it was never set reads false and does search.
void SetSearchesByLetters(QWidget* AList, bool AOn) { AList->setProperty("qxNoLetterSearch", !AOn); }

bool SearchesByLetters(const QWidget* AWidget) {
    return qobject_cast<const QAbstractItemView*>(AWidget) && !AWidget->property("qxNoLetterSearch").toBool();
}

bool DropDownOpen(const QWidget* AWidget) {
    for (const QWidget* w = AWidget; w; w = w->parentWidget())
        if (auto* c = qobject_cast<const QComboBox*>(w)) return c->view() && c->view()->isVisible();
    return false;
}

std::vector<QWidget*> TabFields(const QWidget& AWindow, const QWidget* AWithin) {
    std::vector<QWidget*> r;
    // The focus chain is a circle that can also run through widgets outside AWindow, so the walk
    // ends on coming back to AWindow and the ancestor test drops the strangers.
    for (QWidget* w = AWindow.nextInFocusChain(); w && w != &AWindow; w = w->nextInFocusChain()) {
        if (!AWindow.isAncestorOf(w) || (AWithin && !Inside(w, AWithin))) continue;
        // Visibility is asked relative to AWindow, so the fields are found even before the window
        // itself is shown.
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isEnabled() || !w->isVisibleTo(&AWindow))
            continue;
        // A grid's open cell belongs to the grid, a tool bar's button to the commands;
        // the tab bar of a single page is nothing to stop at.
        if (IsInGrid(w->parentWidget()) || InToolBar(w, &AWindow)) continue;
        if (auto* tabs = qobject_cast<QTabBar*>(w); tabs && tabs->count() < 2) continue;
        if (std::find(r.begin(), r.end(), w) == r.end()) r.push_back(w);
    }
    return r;
}

std::vector<QWidget*> TabCommands(QToolBar* ABar) {
    std::vector<QWidget*> r;
    if (!ABar || ABar->isHidden()) return r;
    for (QAction* a : ABar->actions()) {
        // Separators and other widgets placed in the bar are no tool buttons and drop out here.
        auto* b = qobject_cast<QToolButton*>(ABar->widgetForAction(a));
        if (!b || !b->isEnabled() || !b->isVisibleTo(ABar)) continue;
        b->setFocusPolicy(Qt::TabFocus);
        r.push_back(b);
    }
    return r;
}

QWidget* FirstTypingField(const std::vector<QWidget*>& AFields) {
    for (QWidget* w : AFields)
        if (!IsCommandButton(w) && !qobject_cast<QTabBar*>(w) && !ReadOnlyText(w)) return w;
    return nullptr;
}

bool StepFocus(const std::vector<QWidget*>& ARing, bool ANext) {
    if (ARing.empty()) return false;
    QWidget* at = QApplication::focusWidget();
    // The focus may sit on a child of a ring member, such as a grid's open cell, so the member
    // that contains it counts as the present place.
    const auto it = std::find_if(ARing.begin(), ARing.end(), [at](QWidget* w) { return at && Inside(at, w); });
    QWidget* to = ANext ? ARing.front() : ARing.back();
    if (it != ARing.end()) {
        const size_t i = static_cast<size_t>(it - ARing.begin());
        // Going back adds size - 1 because the index is unsigned: in a ring of 4, from 0 back is
        // (0 + 3) % 4 = 3, and from 3 forward is (3 + 1) % 4 = 0.
        to = ARing[(i + (ANext ? 1 : ARing.size() - 1)) % ARing.size()];
    }
    // The reason matters to the receiver: a QLineEdit selects its whole text when reached by Tab.
    to->setFocus(ANext ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool ResolveLookupOnEnter(QWidget* AFocused) {
    auto* lookup = dynamic_cast<IqxButtonClickEdit*>(AFocused);
    // The focus may be on the text inside the lookup, so the direct parent is tried too, but no
    // higher.
    if (!lookup && AFocused) lookup = dynamic_cast<IqxButtonClickEdit*>(AFocused->parentWidget());
    if (!lookup) return true;
    try {
        lookup->DoButtonClick(1);
        return true;
    } catch (const std::exception& e) {
        // A silent abort shows no tip but still answers false, so the focus stays as after a
        // failure.
        if (!IsSilentAbort(e)) TqxClientUtils::ShowTip(GetErrorMessage(e.what()));
        return false;
    }
}

void CommitFocusedEditor(QWidget* AWindow, bool AResolveLookups) {
    QWidget* w = QApplication::focusWidget();
    if (!AWindow || !w || !AWindow->isAncestorOf(w)) return;
    // An open grid cell: what it holds goes into its line.
    for (QWidget* editor = w; editor && editor != AWindow; editor = editor->parentWidget()) {
        // A cell editor is a direct child of the view's viewport. The loop climbs because the
        // focus may be on a part of the editor, and it stops at the widget directly below a
        // viewport, which is the one to commit.
        QWidget* viewport = editor->parentWidget();
        auto* view = viewport ? qobject_cast<QAbstractItemView*>(viewport->parentWidget()) : nullptr;
        if (!view || view->viewport() != viewport) continue;
        ui::CommitCellEditor(view, editor);
        return;
    }
    // A grid focused without an open cell holds no typed text.
    if (qobject_cast<QAbstractItemView*>(w)) return;
    auto* lookup = dynamic_cast<TkzBaseInfoEdit*>(w);
    // Without AResolveLookups the lookup goes on to the focus events below like other editors. An
    // exception from the search is not caught here, unlike in ResolveLookupOnEnter; it reaches the
    // caller.
    if (lookup && AResolveLookups) {
        // Only a text typed is looked up: an empty field with nothing chosen opens no list.
        if (!lookup->TextShowsItsObject()) lookup->DoButtonClick(1);
        return;
    }
    // Nothing typed: nothing to give.
    if (auto* line = qobject_cast<QLineEdit*>(w); line && !line->isModified()) return;
    // Sent directly, the event makes the editor finish its input as if left, while the
    // application's focus widget stays the same. The focus-in that follows puts the editor back
    // into its focused state, and the neutral reason keeps a line edit from selecting its text as
    // Tab would.
    QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &out);
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(w, &in);
}

bool IsModifierAlone(int AKey) {
    return AKey == Qt::Key_Control || AKey == Qt::Key_Shift || AKey == Qt::Key_Alt || AKey == Qt::Key_AltGr ||
           AKey == Qt::Key_Meta;
}

// Shift does not make a command: Shift+A types, while Ctrl+S and a plain F5 are commands.
bool IsCommandKey(const QKeyEvent& AKey) {
    return !IsModifierAlone(AKey.key()) && ((AKey.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) ||
                                            (AKey.key() >= Qt::Key_F1 && AKey.key() <= Qt::Key_F35));
}

QAction* CommandOfKey(const QKeyEvent& AKey, const std::vector<QAction*>& ACommands) {
    if (AKey.key() == Qt::Key_unknown || IsModifierAlone(AKey.key())) return nullptr;
    const QKeySequence pressed(AKey.keyCombination());
    QAction* found = nullptr;
    // There is no early exit, so a later action with the same key wins. Only an exact match
    // counts, so a shortcut of two strokes is not met by its first one. Whether the action is
    // enabled is not looked at here.
    for (QAction* a : ACommands)
        for (const QKeySequence& k : a->shortcuts())
            if (k.matches(pressed) == QKeySequence::ExactMatch) found = a;
    return found;
}

}  // namespace qx
