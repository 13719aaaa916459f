// TqxActionForm: the base window of every plug-in function shown in a tab: its
// own toolbar at the top, the exit, column-configuration and quick-export
// commands, Enter moving to the next control, Esc closing the function, F10
// listing its commands, and toolbar builders for derived windows. Every command but exit first has the
// framework check the server connection. Derived windows override the
// handlers by name (virtual members). UI thread only.
#pragma once
#include <QAction>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

#include "qxCommandMenu.h"
#include "qxFormIntf.h"

class QDateEdit;
class QTimer;
class QVBoxLayout;

namespace qx {

class TqxFormAction;

// The screen width the forms go by: 0 (default) means the primary screen's.
void SetAssumedScreenWidth(int width);
int AssumedScreenWidth();

class TqxActionForm : public TqxActionFormBase {
    Q_OBJECT
public:
    explicit TqxActionForm(TqxActionHandler* owner, QWidget* parent = nullptr);
    ~TqxActionForm() override;

    // The creation steps that call virtual members; the form class runs it once.
    virtual void FormCreate();
    virtual void AfterFormCreate() {}
    virtual void InitActions() {}
    virtual void GetActionCaption(std::string& caption);
    virtual QWidget* GetFocusControl() { return nullptr; }
    virtual void SetToolBarCursor(Qt::CursorShape cursor);
    // Every text editor of a set width not tagged 1 gets three quarters of it.
    virtual void ShrinkEditors();
    // A toolbar item that holds a flag: the item's checked state into the flag.
    virtual void ToolItemToggled(bool* flag, bool checked);

    // IqxActionForm
    void SetActionObject(TqxActionHandler* handler) override;
    void InitForm() override;
    void CreateToolBar() override;
    void InitToolBar() override {}
    void SetControlProperties() override {}
    bool CanExit() override { return true; }
    QObject* FindAction(const std::string& name) override;
    TqxLookAndFeelKind GetUIStyle() override;
    QWidget* FindLayoutItem(QWidget* control);

    // Runs a command as the action list does: connection check first (but for
    // exit), a failure shown, the silent abort not. Answers whether it ran.
    bool ExecuteAction(QAction* action);
    // A command the user gave (button, menu, key): the focused editor gives up
    // what is typed first, then the command runs.
    bool ExecuteUserCommand(QAction* action);
    // Closing the tab takes what is typed in the focused editor first.
    bool CloseQuery() override;
    bool ExecuteAction(const std::string& name);
    // Enabled states; run after every command and while the window is shown.
    virtual void UpdateActions();

    // Toolbar builders.
    QAction* AddButton(QAction* action, bool beginGroup);
    void AddButtons(const std::vector<QAction*>& actions, bool beginGroup);
    QAction* AddDropDownButton(QAction* action, const std::vector<QAction*>& menuActions, bool beginGroup);
    QAction* AddSubItem(const std::string& caption, const std::vector<QAction*>& actions, bool asList);
    // Date editors: date only, calendar button, a wrong entry keeps the stored value.
    void InitDateEdits(const std::vector<QDateEdit*>& editors);
    // "ItemCount" of [lcBill] in the ini file minus one (-1 without it).
    static int GetLayoutItemCount(const std::string& iniFileName);

    TqxActionHandler* ActionObject() { return GetActionObject(); }
    QToolBar* ActionBar() const { return actionBar_; }
    QWidget* ClientArea() const { return client_; }
    const std::vector<QAction*>& Actions() const { return actions_; }
    // FormCreate has run (events are handled from then on).
    bool FormCreated() const { return created_; }

    QAction* actExit;
    QAction* actGridColumnCustomize;
    QAction* actQuickExport;
    // F10: the window's commands in a menu, each with its access letter (and its
    // own key beside it); every command's tool tip names the key that runs it.
    QAction* actCommandMenu;

    // A command of the window as the command menu lists it: the action run, and
    // the access letter it has there (0 for none).
    using TqxCommandEntry = TqxCommandMenu::Entry;
    // The window's commands in the menu's order: the tool bar's (the items of its
    // drop-downs and sub-menus in place), then the others shown in the window.
    std::vector<TqxCommandEntry> CommandEntries() { return commandMenu_->Entries(); }
    // Opens the command menu at the tool bar (runs the command chosen).
    void ShowCommandMenu() { commandMenu_->Show(); }
    // The tool tips of the commands: the caption and the key ("保存（快捷键 Ctrl+S）",
    // "红冲（快捷键 F10 后按 R）").
    void RefreshCommandHints() { commandMenu_->RefreshHints(); }

    // Handlers bound by name.
    virtual void actExitExecute();
    virtual void actGridColumnCustomizeExecute();
    virtual void actQuickExportExecute();

protected:
    // A command of the action list (alActions) with its handler.
    QAction* NewAction(const char* name, const char* caption, std::function<void()> execute,
                       const QKeySequence& shortcut = {}, int imageIndex = -1);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Keys of the window's commands mean the command in its editors too.
    virtual bool ShortcutsOverEditors() const { return false; }
    // The enabled command whose shortcut the key is, or null.
    QAction* CommandOfKey(const QKeyEvent* key);
    void showEvent(QShowEvent* event) override;
    void FormKeyDown(QKeyEvent* key, bool& handled);

private:
    QWidget* bdcAction_;
    QTimer* updateTimer_;
    bool created_ = false;
    QWidget* client_;
    QPointer<QToolBar> actionBar_;
    TqxCommandMenu* commandMenu_;
    std::vector<QAction*> actions_;
    std::vector<std::function<void()>> handlers_;
};

// The form class of T (a TqxActionForm or derived): made with its owner, then FormCreate.
template <class T>
TqxFormClass PluginFormClass() {
    return [](TqxActionHandler* owner) -> QWidget* {
        auto* f = new T(owner);
        f->FormCreate();
        return f;
    };
}

// Runs f as a user command: the silent abort passes, any other failure is shown.
void RunGuarded(const std::function<void()>& f);

// The focused editor inside the window gives up what is typed, as leaving it
// would, while the focus stays: an open grid cell writes into its line, a text,
// number or date editor finishes its editing, and a lookup editor whose text no
// longer names its object searches as Enter does (when AResolveLookups; else the
// text goes back to the object). A cancelled search aborts silently.
void CommitFocusedEditor(QWidget* AWindow, bool AResolveLookups = true);

}  // namespace qx
