/*
 * Collects a window's commands from its tool bar and the OtherCommands callback, and offers them
 * in a popup opened by F10. Entries is the shared source: RefreshHints and Show both take order
 * and letters from it, so a tool tip names the key the menu answers to. Tool tips change only when
 * RefreshHints is called, so call it again after captions, shortcuts or commands change.
 */
#include "qxCommandMenu.h"

#include <algorithm>

#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

namespace qx {

namespace {

// The letter a caption names itself ("[&A]"); 0 when none.
QChar OwnLetter(const QAction* a) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("&([A-Za-z0-9])")).match(a->text());
    return m.hasMatch() ? m.captured(1).at(0).toUpper() : QChar();
}

}  // namespace

// A bracketed letter goes whole, a bare ampersand goes alone: "保存(&S)" gives "保存", "&Save" gives
// "Save".
QString PlainCommandCaption(const QAction* AAction) {
    QString t = AAction->text();
    t.remove(QRegularExpression(QStringLiteral("\\[&.\\]|\\(&.\\)")));
    t.remove('&');
    return t.trimmed();
}

TqxCommandMenu::TqxCommandMenu(QWidget& AWindow, QToolBar* AToolBar)
    : QObject(&AWindow), window_(AWindow), bar_(AToolBar) {
    key_ = new QAction(QString::fromUtf8("命令菜单"), &AWindow);
    key_->setObjectName("actCommandMenu");
    key_->setShortcut(QKeySequence(Qt::Key_F10));
    key_->setShortcutContext(Qt::WindowShortcut);
    AWindow.addAction(key_);
    connect(key_, &QAction::triggered, this, [this] { Show(); });
}

std::vector<TqxCommandMenu::Entry> TqxCommandMenu::Entries() const {
    std::vector<QAction*> order;
    auto add = [&order, this](QAction* a) {
        // Skips its own F10 action, repeats (the first place wins) and nested sub-menus, so menus
        // are opened one level deep only.
        if (a && a != key_ && !a->isSeparator() && !a->text().isEmpty() && !a->menu() &&
            std::find(order.begin(), order.end(), a) == order.end())
            order.push_back(a);
    };
    if (bar_)
        for (QAction* a : bar_->actions()) {
            if (QMenu* m = a->menu()) {
                for (QAction* item : m->actions()) add(item);
                continue;
            }
            if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(a)); b && b->menu()) {
                add(a);
                for (QAction* item : b->menu()->actions()) add(item);
                continue;
            }
            add(a);
        }
    if (OtherCommands)
        for (QAction* a : OtherCommands()) add(a);
    // Letters: a caption's own first, then the alphabet in the menu's order.
    std::vector<Entry> r;
    // Two passes, so that no assigned letter takes one a later caption owns. Captions with B, none
    // and B again get B, A and C: the second B counts as taken.
    QString used;
    for (QAction* a : order) {
        Entry e{a, OwnLetter(a)};
        if (!e.Letter.isNull() && used.contains(e.Letter)) e.Letter = QChar();
        if (!e.Letter.isNull()) used += e.Letter;
        r.push_back(e);
    }
    const QString pool = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789");
    int next = 0;
    for (Entry& e : r) {
        if (!e.Letter.isNull()) continue;
        while (next < pool.size() && used.contains(pool.at(next))) ++next;
        // Past the 35 pool characters the remaining entries stay without a letter.
        if (next >= pool.size()) break;
        e.Letter = pool.at(next++);
        used += e.Letter;
    }
    return r;
}

// A shortcut takes precedence over the menu letter; a command with neither keeps its tool tip.
void TqxCommandMenu::RefreshHints() {
    for (const Entry& e : Entries()) {
        const QKeySequence key = e.Action->shortcut();
        QString how = key.isEmpty() ? QString() : key.toString(QKeySequence::NativeText);
        if (how.isEmpty() && !e.Letter.isNull())
            how = key_->shortcut().toString(QKeySequence::NativeText) + QString::fromUtf8(" 后按 ") + e.Letter;
        if (!how.isEmpty())
            e.Action->setToolTip(PlainCommandCaption(e.Action) + QString::fromUtf8("（快捷键 ") + how + QString::fromUtf8("）"));
    }
}

void TqxCommandMenu::Show() {
    if (BeforeShow) BeforeShow();
    // Not the window's child: the command chosen may close the window.
    QMenu menu;
    menu.setObjectName("CommandMenu");
    menu.setFont(window_.font());
    std::vector<std::pair<QAction*, QAction*>> items;  // menu item, command
    for (const Entry& e : Entries()) {
        // Hidden commands are dropped only here, after lettering, so hiding one does not shift the
        // others' letters.
        if (!e.Action->isVisible()) continue;
        QString text = PlainCommandCaption(e.Action);
        if (!e.Letter.isNull()) text += QStringLiteral("(&") + e.Letter + ')';
        // The shortcut is only text after the tab; registering it on the item too would make the
        // key ambiguous.
        if (!e.Action->shortcut().isEmpty()) text += '\t' + e.Action->shortcut().toString(QKeySequence::NativeText);
        QAction* item = menu.addAction(e.Action->icon(), text);
        item->setEnabled(e.Action->isEnabled());
        items.emplace_back(item, e.Action);
    }
    if (items.empty()) return;
    QWidget* at = bar_ ? static_cast<QWidget*>(bar_) : &window_;
    QAction* chosen = menu.exec(at->mapToGlobal(QPoint(0, at->height())));
    // A dismissed menu yields null, which matches no item, so nothing runs.
    for (const auto& [item, command] : items) {
        if (item != chosen) continue;
        if (Run)
            Run(command);
        else
            command->trigger();
        // The command may have destroyed the window and this object with it, so no member may be
        // touched afterwards.
        return;
    }
}

}  // namespace qx
