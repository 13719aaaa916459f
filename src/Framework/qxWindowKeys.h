// The keys every window of the client shares, the cards, the dialogs and the
// function windows alike: where Tab and Shift+Tab go round (the window's fields,
// then its tool bar's buttons), the field a window opens on, and what a focused
// editor gives up before a command given by key runs. Free functions over the
// window's widgets; UI thread only.
#pragma once
#include <vector>

class QAction;
class QKeyEvent;
class QToolBar;
class QWidget;

namespace qx {

// The widgets of AWindow that take Tab, in its focus chain's order: enabled,
// shown, no focus proxy (a spin box's or a combo box's own text), none inside a
// tool bar (those are commands) or a grid's open cell, no tab bar of a single
// page. AWithin (when given) keeps only those inside it.
std::vector<QWidget*> TabFields(const QWidget& AWindow, const QWidget* AWithin = nullptr);

// A tool bar's buttons in its order, shown and enabled; they take Tab from then on.
std::vector<QWidget*> TabCommands(QToolBar* ABar);

// The first of AFields a clerk types into: no button, tab bar or read-only text.
QWidget* FirstTypingField(const std::vector<QWidget*>& AFields);

// Moves the focus one step round ARing from the widget that holds it (from
// outside the ring: onto its first, going back onto its last). False when the
// ring is empty.
bool StepFocus(const std::vector<QWidget*>& ARing, bool ANext);

// A button that runs a command (a push or tool button; not a check box or radio).
bool IsCommandButton(const QWidget* AWidget);
// A grid, or an editor inside one (an open cell).
bool IsInGrid(const QWidget* AWidget);
// An editor open in a grid's cell (not the grid itself).
bool IsOpenCell(const QWidget* AWidget);
// An editor whose drop-down list is open.
bool DropDownOpen(const QWidget* AWidget);
// A list or grid searches by the letters typed on it, as every list does unless
// set otherwise: the lines a question shows leave their letters to its choices.
void SetSearchesByLetters(QWidget* AList, bool AOn);
// AWidget is a list or grid that searches by the letters typed on it.
bool SearchesByLetters(const QWidget* AWidget);

// A modifier pressed alone (Ctrl, Shift, Alt, AltGr, Meta).
bool IsModifierAlone(int AKey);
// A key that gives a command rather than typing or moving: one with Ctrl or
// Alt held, or a function key; no modifier alone.
bool IsCommandKey(const QKeyEvent& AKey);
// The command among ACommands whose key AKey is (its last, for a key given twice);
// none for a lone modifier.
QAction* CommandOfKey(const QKeyEvent& AKey, const std::vector<QAction*>& ACommands);

// Enter on a lookup editor (or on the text inside one): a changed text is looked
// up first. False when nothing was chosen (a failure shown): the focus stays.
bool ResolveLookupOnEnter(QWidget* AFocused);

// The focused editor inside the window gives up what is typed, as leaving it
// would, while the focus stays: an open grid cell writes into its line, a text,
// number or date editor finishes its editing, and a lookup editor whose text no
// longer names its object searches as Enter does (when AResolveLookups; else the
// text goes back to the object). A cancelled search aborts silently.
void CommitFocusedEditor(QWidget* AWindow, bool AResolveLookups = true);

}  // namespace qx
