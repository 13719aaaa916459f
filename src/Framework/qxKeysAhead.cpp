#include "qxKeysAhead.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QThread>
#include <QWidget>

#include <algorithm>

namespace qx {

namespace {

// Keys keyed into a window after its dialog went and not yet delivered: a
// dialog that opens meanwhile (one of them opened it) holds them again.
int pendingReplays = 0;

QPointer<QWindow>& ReplayTarget() {
    static QPointer<QWindow> target;
    return target;
}

class TqxReplayedKey : public QKeyEvent {
public:
    explicit TqxReplayedKey(const QKeyEvent& e)
        : QKeyEvent(e.type(), e.key(), e.modifiers(), e.nativeScanCode(), e.nativeVirtualKey(), e.nativeModifiers(),
                    e.text(), e.isAutoRepeat(), static_cast<quint16>(e.count())) {
        ++pendingReplays;
    }
    ~TqxReplayedKey() override { --pendingReplays; }
    TqxReplayedKey(const TqxReplayedKey&) = delete;
    TqxReplayedKey& operator=(const TqxReplayedKey&) = delete;
};

}  // namespace

bool TqxKeysAhead::KeysOnTheirWay() { return pendingReplays > 0; }

QWindow* TqxKeysAhead::FindWindowBehind(QDialog& ADialog) {
    const QWindow* own = ADialog.window()->windowHandle();
    // A window that is hidden (the dialog that just went) has no keys coming.
    auto usable = [own](QWindow* w) { return w && w != own && w->isVisible(); };
    if (pendingReplays > 0 && usable(ReplayTarget())) return ReplayTarget();
    if (QWindow* now = QGuiApplication::focusWindow(); usable(now)) return now;
    if (QWidget* parent = ADialog.parentWidget())
        if (QWindow* w = parent->window()->windowHandle(); usable(w)) return w;
    return nullptr;
}

TqxKeysAhead::TqxKeysAhead(QDialog& ADialog) : dialog_(&ADialog) {
    behind_ = FindWindowBehind(ADialog);
    if (!behind_) return;
    qApp->installEventFilter(this);
    // What was typed before the dialog shows is on its way to the window behind:
    // taken now, before the dialog is a target of keys.
    QCoreApplication::processEvents();
    // A scan still coming in: the dialog shows once its keys have stopped, so the
    // rest of them waits too and the next key the dialog gets is the clerk's.
    if (presses_ == 0) return;
    QElapsedTimer total;
    total.start();
    while (lastHeld_.elapsed() < kQuietMs && total.elapsed() < kLongestMs) {
        const size_t seen = presses_;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (presses_ == seen) QThread::msleep(2);
    }
}

TqxKeysAhead::~TqxKeysAhead() {
    // Keys already on their way to the dialog that has just gone are the window
    // behind's too: taken before the hold ends.
    if (behind_) QCoreApplication::processEvents();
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
        QCoreApplication::postEvent(behind_, new TqxReplayedKey(*e));
        ReplayTarget() = behind_;
    }
}

bool TqxKeysAhead::Behind(QObject* target) const {
    if (target == behind_) return true;
    auto* w = qobject_cast<QWidget*>(target);
    return w && w->window()->windowHandle() == behind_;
}

bool TqxKeysAhead::InDialog(QObject* target) const {
    if (!dialog_) return false;
    if (target == dialog_->windowHandle()) return true;
    auto* w = qobject_cast<QWidget*>(target);
    return w && w->window() == dialog_->window();
}

void TqxKeysAhead::Hold(QEvent* event) {
    held_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    if (event->type() != QEvent::KeyPress) return;
    // (a key let go is no key typed: the Enter that opened the dialog ends nothing)
    ++presses_;
    lastHeld_.restart();
}

bool TqxKeysAhead::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            // The rest of a scan that began behind the dialog goes behind with it,
            // and so do keys that reach the dialog once it has closed.
            const bool toDialog = InDialog(watched);
            const bool scanGoesOn = toDialog && lastHeld_.isValid() && lastHeld_.elapsed() < kScanGapMs;
            const bool closed = toDialog && !dialog_->isVisible();
            if (!Behind(watched) && !scanGoesOn && !closed) return false;
            if (event->type() == QEvent::ShortcutOverride) {
                // Taken as a key: no command runs from it now.
                event->accept();
                return true;
            }
            Hold(event);
            return true;
        }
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
