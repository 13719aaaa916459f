#include "qxKeysAhead.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace qx {

TqxKeysAhead::TqxKeysAhead(QDialog& ADialog) {
    QWindow* now = QGuiApplication::focusWindow();
    QWidget* top = ADialog.window();
    if (!now || (top->windowHandle() && now == top->windowHandle())) return;
    behind_ = now;
    qApp->installEventFilter(this);
    // What was typed before the dialog shows is on its way to the window behind:
    // taken now, before the dialog is a target of keys.
    QCoreApplication::processEvents();
    // A scan still coming in: the dialog shows once its keys have stopped, so the
    // rest of them waits too and the next key the dialog gets is the clerk's.
    if (presses_ == 0) return;
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    for (size_t seen = presses_; quiet.elapsed() < kQuietMs && total.elapsed() < kLongestMs;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (presses_ != seen) {
            seen = presses_;
            quiet.restart();
        } else {
            QThread::msleep(2);
        }
    }
}

TqxKeysAhead::~TqxKeysAhead() {
    qApp->removeEventFilter(this);
    if (!behind_) return;
    // A key let go that was pressed before the hold (the Enter that opened the
    // dialog) has nothing to end there.
    std::vector<int> down;
    for (auto& e : held_) {
        if (e->type() == QEvent::KeyPress) {
            down.push_back(e->key());
        } else if (auto at = std::find(down.begin(), down.end(), e->key()); at != down.end()) {
            down.erase(at);
        } else {
            continue;
        }
        QCoreApplication::postEvent(behind_, e.release());
    }
}

bool TqxKeysAhead::Behind(QObject* target) const {
    if (target == behind_) return true;
    auto* w = qobject_cast<QWidget*>(target);
    return w && w->window()->windowHandle() == behind_;
}

bool TqxKeysAhead::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (!Behind(watched)) return false;
            held_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
            if (event->type() == QEvent::KeyPress) ++presses_;
            return true;
        case QEvent::ShortcutOverride:
            // Taken as a key: no command of the window behind runs from it now.
            if (!Behind(watched)) return false;
            event->accept();
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return Behind(watched);
        default:
            return false;
    }
}

}  // namespace qx
