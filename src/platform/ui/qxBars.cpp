#include "qxBars.h"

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
    if (locks_ > 0 && --locks_ == 0) window_->setUpdatesEnabled(true);
}

void PageControl::SetTabImageIndex(int tab, int imageIndex) {
    if (images_) setTabIcon(tab, images_->At(imageIndex));
}

}  // namespace qx::ui
