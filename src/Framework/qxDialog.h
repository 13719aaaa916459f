// TqxDialog: the base of every dialog and card of the client, all keyed alike:
// - as it shows, the focus is on its first field (FirstField: the first a clerk
//   types into), unless the dialog put it on a field itself;
// - with a tool bar (SetCommandBar), Tab and Shift+Tab go round the fields and
//   on to the bar's buttons; without one, as the fields and buttons stand;
// - Enter or Space on a command button presses it; elsewhere Enter is the
//   default button's (an OK/Cancel dialog: OK), and where no button is the
//   default it moves on to the next field (a lookup editor resolving its text
//   first), never onto a button; a memo keeps Enter and passes Tab on;
// - Ctrl+S runs the save command (SetSaveCommand: a button, or an action that
//   takes the focused editor's text itself), the focused editor's text taken first;
// - Esc runs the close command (CloseByKey: reject by default) unless an open
//   cell or drop-down list takes it;
// - F10 lists the commands, each with its access letter: the tool bar's, the
//   push buttons shown, then those added (AddCommands);
// - a command's key typed ahead of the dialog runs its command once the dialog
//   shows, active yet or not (TqxKeysAhead keys it in again);
// - the letter a button names ("继 续[&Y]") presses it, with Alt always, alone
//   where the control with the focus does nothing with letters (a button, a check
//   box), as in the message boxes (ButtonOfLetter); a field types it, a list
//   searches by it.
// Buttons other than the default stop being pressed by an Enter meant for a
// field. Owned as any dialog; UI thread only.
#pragma once
#include <QDialog>

#include <map>
#include <vector>

#include "qxCommandMenu.h"

class QAbstractButton;
class QAction;
class QKeyEvent;
class QToolBar;

namespace qx {

// The button of ADialog that a letter typed answers, the same in every dialog and
// message box: the shown, enabled command button whose caption names the letter
// ("是[&Y]", "继 续[&Y]", "否[&N]"), the letter typed alone or with Alt (never
// with Ctrl, Shift or Meta). Alone, none while the focus is on a control that does
// something with a letter: a field, a list or grid (it searches by it), a list box.
QAbstractButton* ButtonOfLetter(QWidget& ADialog, const QKeyEvent& AKey);
// Whether a letter typed alone in ADialog may press one of its buttons: the control
// with the focus does nothing with letters. There a key counts only at a person's
// pace (TqxKeysAhead): a scan never presses a button.
bool LettersPressButtons(QWidget& ADialog);

class TqxDialog : public QDialog {
    Q_OBJECT
public:
    explicit TqxDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TqxDialog() override;

    // The tool bar whose buttons are the dialog's commands (first in F10, last in the Tab ring).
    void SetCommandBar(QToolBar* ABar);
    QToolBar* CommandBar() const;
    // Ctrl+S: the button is clicked (the focused editor's text taken first) or
    // the action runs; its caption shows the key in F10.
    void SetSaveCommand(QAbstractButton* AButton);
    void SetSaveCommand(QAction* AAction);
    // Commands F10 lists after the buttons (a grid's context commands, a link).
    void AddCommands(const std::vector<QAction*>& AActions);
    TqxCommandMenu* CommandMenu() const { return menu_; }
    // The command F10 runs for a push button (one per button, made on demand).
    QAction* CommandOf(QAbstractButton* AButton);

    // The fields in Tab order (the widgets that take Tab, tool bar buttons left out).
    virtual std::vector<QWidget*> Fields() const;
    // The field the focus goes to as the dialog shows.
    virtual QWidget* FirstField() const;
    // Where Tab goes round: the fields, then the tool bar's buttons.
    std::vector<QWidget*> TabRing() const;

protected:
    // Esc: closes (reject).
    virtual void CloseByKey();
    // Whether Esc on a grid (no cell open) closes the dialog; the cards leave it to the grid.
    bool escOnGridCloses_ = true;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<QAction*> PushButtonCommands();
    // The enabled command whose key this is (F10, Ctrl+S, the tool bar's keys).
    QAction* CommandOfKey(const QKeyEvent& AKey) const;
    void RunButton(QAbstractButton* AButton);
    TqxCommandMenu* menu_;
    std::vector<QAction*> added_;
    std::map<QAbstractButton*, QAction*> buttonCommands_;
    QAbstractButton* saveButton_ = nullptr;
    // While the dialog shows, a button's letter typed with Alt reaches it before
    // the control with the focus.
    QObject* letters_;
};

}  // namespace qx
