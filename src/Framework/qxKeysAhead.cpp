#include "qxKeysAhead.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <map>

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

// Keys into a window, in order: a key let go whose press is not among them (the
// Enter that asked for a dialog) has nothing to end there.
void KeyInto(QWindow* AWindow, const std::vector<const QKeyEvent*>& AKeys) {
    std::vector<int> down;
    for (const QKeyEvent* e : AKeys) {
        if (e->type() == QEvent::KeyPress) {
            down.push_back(e->key());
        } else if (auto at = std::find(down.begin(), down.end(), e->key()); at != down.end()) {
            down.erase(at);
        } else {
            continue;
        }
        QCoreApplication::postEvent(AWindow, new TqxReplayedKey(*e));
        ReplayTarget() = AWindow;
    }
}

// A key that types text (no command key held).
bool TypesText(const QKeyEvent& e) {
    return !e.text().isEmpty() && e.text().at(0).isPrint() &&
           !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

bool IsReturn(const QKeyEvent& e) { return e.key() == Qt::Key_Return || e.key() == Qt::Key_Enter; }

}  // namespace

bool TqxKeysAhead::KeysOnTheirWay() { return pendingReplays > 0; }
bool TqxKeysAhead::IsKeyedAgain(const QEvent* AEvent) { return dynamic_cast<const TqxReplayedKey*>(AEvent) != nullptr; }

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

bool TqxKeysAhead::TakesText(QWidget* AFocus) {
    if (auto* line = qobject_cast<QLineEdit*>(AFocus)) return !line->isReadOnly();
    if (auto* box = qobject_cast<QComboBox*>(AFocus)) return box->isEditable();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(AFocus)) return !spin->isReadOnly();
    if (auto* text = qobject_cast<QTextEdit*>(AFocus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(AFocus)) return !plain->isReadOnly();
    return false;
}

TqxKeysAhead::TqxKeysAhead(QDialog& ADialog, TqxKeysFor AFor) : for_(AFor), dialog_(&ADialog) {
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
    std::vector<const QKeyEvent*> keys;
    for (auto& e : held_) keys.push_back(e.get());
    KeyInto(behind_, keys);
}

bool TqxKeysAhead::KeepForBehind(const QKeyEvent& AKey) {
    if (!behind_) return false;
    held_.emplace_back(static_cast<QKeyEvent*>(AKey.clone()));
    return true;
}

void TqxKeysAhead::Deliver() {
    deliveryDue_ = false;
    QWindow* into = dialog_ && dialog_->isVisible() ? dialog_->windowHandle() : nullptr;
    if (!into) return;  // gone already: what it held is the window behind's
    intoDialog_ = TakesText(dialog_->focusWidget());
    // Into a window that takes text: every key. Into one that takes none: the keys
    // that are no text; a scan (its text and the Return after it) stays behind.
    std::vector<const QKeyEvent*> keys;
    std::vector<std::unique_ptr<QKeyEvent>> stay;
    std::map<int, bool> pressedInto;  // a key let go follows its press
    bool inScan = false;
    for (auto& e : held_) {
        bool goesIn = true;
        if (e->type() == QEvent::KeyPress) {
            if (!intoDialog_) {
                if (TypesText(*e)) {
                    goesIn = false;
                    inScan = true;
                } else if (IsReturn(*e) && inScan) {
                    goesIn = false;
                    inScan = false;
                }
            }
            pressedInto[e->key()] = goesIn;
        } else {
            const auto it = pressedInto.find(e->key());
            goesIn = it != pressedInto.end() && it->second;
        }
        if (goesIn)
            keys.push_back(e.get());
        else
            stay.push_back(std::move(e));
    }
    KeyInto(into, keys);
    held_ = std::move(stay);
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
            const bool toDialog = InDialog(watched);
            const bool closed = toDialog && !dialog_->isVisible();
            // Into a dialog that takes text: the keys aimed behind it too.
            if (intoDialog_ && !closed && Behind(watched)) {
                if (event->type() != QEvent::ShortcutOverride)
                    KeyInto(dialog_->windowHandle(), {static_cast<QKeyEvent*>(event)});
                event->accept();
                return true;
            }
            // The rest of a scan that began behind a dialog that takes no text goes
            // behind with it, and so do keys that reach the dialog once it has closed.
            const bool scanGoesOn = toDialog && !intoDialog_ && lastHeld_.isValid() && lastHeld_.elapsed() < kScanGapMs;
            if (!Behind(watched) && !scanGoesOn && !closed) return false;
            if (event->type() == QEvent::ShortcutOverride) {
                // Taken as a key: no command runs from it now.
                event->accept();
                return true;
            }
            Hold(event);
            return true;
        }
        case QEvent::Show:
            // Once it has shown (its own showing done, its focus set) a dialog asked
            // for takes the keys typed ahead of it.
            if (for_ == kfDialog && watched == dialog_ && !deliveryDue_) {
                deliveryDue_ = true;
                QMetaObject::invokeMethod(this, [this] { Deliver(); }, Qt::QueuedConnection);
            }
            return false;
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
