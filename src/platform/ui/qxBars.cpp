/*
 * Manages a main window's bars, a menu that shows a list with one checked entry, and tabs that can
 * be stepped through by key. BarManager finds only tool bars that came through AddBar. BarListItem
 * treats items_ and index_ as the truth and the menu as a copy: changes to the texts go through
 * Rebuild, and a triggered entry runs Click, then SetItemIndex, then the Clicked signal.
 */
#include "qxBars.h"

#include <QAction>

namespace qx::ui {

BarManager::BarManager(QMainWindow* window) : QObject(window), window_(window) {}

QMenuBar* BarManager::MainMenu() const {
    QMenuBar* m = window_->menuBar();
    if (m->objectName().isEmpty()) m->setObjectName(kMainMenu);
    return m;
}

QToolBar* BarManager::Bar(const QString& name) const {
    for (QToolBar* b : bars_)
        if (b->objectName().compare(name, Qt::CaseInsensitive) == 0) return b;
    return nullptr;
}

QList<QToolBar*> BarManager::Bars() const { return bars_; }

// Names are not checked for duplicates; Bar answers the one added first.
QToolBar* BarManager::AddBar(const QString& name, const QString& caption) {
    QToolBar* b = window_->addToolBar(caption);
    b->setObjectName(name);
    bars_.append(b);
    return b;
}

void BarManager::BeginUpdate() {
    if (locks_++ == 0) window_->setUpdatesEnabled(false);
}

void BarManager::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored, so the count cannot go below zero.
    if (locks_ > 0 && --locks_ == 0) window_->setUpdatesEnabled(true);
}

BarListItem::BarListItem(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {}

void BarListItem::SetItems(const QStringList& items) {
    items_ = items;
    if (index_ >= items_.size()) index_ = -1;
    Rebuild();
}

void BarListItem::Add(const QString& text) {
    items_.append(text);
    Rebuild();
}

void BarListItem::Delete(int index) {
    if (index < 0 || index >= items_.size()) return;
    items_.removeAt(index);
    // Deleting the selected last entry selects the new last one; deleting the only entry leaves
    // -1, no selection.
    if (index_ >= items_.size()) index_ = static_cast<int>(items_.size()) - 1;
    Rebuild();
}

void BarListItem::SetItemIndex(int index) {
    index_ = index >= 0 && index < items_.size() ? index : -1;
    if (!menu_) return;
    const auto actions = menu_->actions();
    // Qt has already toggled the clicked entry, so all checks are set again; a second click on the
    // selected entry leaves it checked. setChecked does not emit triggered, so Click is not
    // re-entered.
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == index_);
}

void BarListItem::Click(int index) {
    SetItemIndex(index);
    if (index_ >= 0) emit Clicked();
}

void BarListItem::Rebuild() {
    if (!menu_) return;
    // Removes every action in the menu, so entries added by other code do not survive.
    menu_->clear();
    for (int i = 0; i < items_.size(); ++i) {
        QAction* a = menu_->addAction(items_[i]);
        a->setCheckable(true);
        a->setChecked(i == index_);
        connect(a, &QAction::triggered, this, [this, i] { Click(i); });
    }
}

PageControl::PageControl(QWidget* parent) : QTabWidget(parent) {
    priorTab_ = new QAction(this);
    priorTab_->setObjectName("actPriorTab");
    priorTab_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    nextTab_ = new QAction(this);
    nextTab_->setObjectName("actNextTab");
    nextTab_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
    for (QAction* a : {priorTab_, nextTab_}) {
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only once its action belongs to a widget.
        addAction(a);
    }
    connect(priorTab_, &QAction::triggered, this, [this] { StepTab(-1); });
    connect(nextTab_, &QAction::triggered, this, [this] { StepTab(1); });
}

void PageControl::StepTab(int AStep) {
    const int n = count();
    for (int i = 1; i < n; ++i) {
        // Adding n keeps the remainder from being negative: with 4 tabs, from tab 0 and step -1,
        // -1 becomes 3. If that tab is disabled, i = 2 tries tab 2. With no other enabled tab the
        // current one stays.
        const int to = ((currentIndex() + AStep * i) % n + n) % n;
        if (isTabEnabled(to)) {
            setCurrentIndex(to);
            return;
        }
    }
}

void PageControl::SetTabImageIndex(int tab, int imageIndex) {
    if (images_) setTabIcon(tab, images_->At(imageIndex));
}

}  // namespace qx::ui
