// F10 on a window: its commands in one menu, each with an access letter (a
// caption's own "[&A]" first, then the alphabet in the menu's order) and its own
// key beside it; every command's tool tip names the key that runs it ("保存（快捷键
// Ctrl+S）", "红冲（快捷键 F10 后按 R）"). The commands are the tool bar's (the
// items of its drop-downs and sub-menus in place), then those the window shows
// elsewhere. One per window (a function window, a card, the preview), owned by
// the window; UI thread only.
#pragma once
#include <QAction>
#include <QObject>
#include <QPointer>
#include <QToolBar>

#include <functional>
#include <vector>

namespace qx {

class TqxCommandMenu : public QObject {
public:
    // F10 opens the menu wherever the focus is in AWindow; the menu opens under
    // the tool bar (set later when the window makes it then).
    explicit TqxCommandMenu(QWidget& AWindow, QToolBar* AToolBar = nullptr);

    // A command as the menu lists it: the action run and its access letter (0: none).
    struct Entry {
        QAction* Action = nullptr;
        QChar Letter;
    };

    void SetToolBar(QToolBar* AToolBar) { bar_ = AToolBar; }
    QToolBar* ToolBar() const { return bar_; }
    // The F10 action (on the window).
    QAction* Key() const { return key_; }
    // Commands shown in the window besides the tool bar's, in order (none by default).
    std::function<std::vector<QAction*>()> OtherCommands;
    // Run before the menu shows: the commands' enabled states brought up to date.
    std::function<void()> BeforeShow;
    // Runs the command chosen (default: the action is triggered).
    std::function<void(QAction*)> Run;

    // The commands in the menu's order with their letters.
    std::vector<Entry> Entries() const;
    // The tool tips: the caption and the key that runs the command.
    void RefreshHints();
    // Opens the menu under the tool bar and runs the command chosen.
    void Show();

private:
    QWidget& window_;
    QPointer<QToolBar> bar_;
    QAction* key_;
};

// The caption without an access letter it carries ("增加明细[&A]": "增加明细").
QString PlainCommandCaption(const QAction* AAction);

}  // namespace qx
