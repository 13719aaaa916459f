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
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "qxDialog.h"
#include "qxWindowKeys.h"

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

QWindow* TqxKeysAhead::FindWindowBehind(QDialog* ADialog) {
    const QWindow* own = ADialog ? ADialog->window()->windowHandle() : nullptr;
    // A window that is hidden (the dialog that just went) has no keys coming.
    auto usable = [own](QWindow* w) { return w && w != own && w->isVisible(); };
    if (pendingReplays > 0 && usable(ReplayTarget())) return ReplayTarget();
    if (QWindow* now = QGuiApplication::focusWindow(); usable(now)) return now;
    if (QWidget* parent = ADialog ? ADialog->parentWidget() : nullptr)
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

TqxKeysAhead::TqxKeysAhead() : for_(kfServer) {
    // No window has the keyboard yet (a menu that ran the command has just closed):
    // the first key typed names it.
    behind_ = FindWindowBehind(nullptr);
    qApp->installEventFilter(this);
}

TqxKeysAhead::TqxKeysAhead(QDialog& ADialog, TqxKeysFor AFor) : for_(AFor), dialog_(&ADialog) {
    paceTimer_ = new QTimer(this);
    paceTimer_->setSingleShot(true);
    connect(paceTimer_, &QTimer::timeout, this, [this] { PaceDecided(); });
    behind_ = FindWindowBehind(&ADialog);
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
    // A key still waiting for its pace when the dialog went is the window behind's.
    for (auto& e : waiting_) held_.push_back(std::move(e));
    waiting_.clear();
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
    if (!behind_) return false;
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

bool TqxKeysAhead::JudgedAlready(const QKeyEvent& AKey) {
    const Judged now{&AKey, static_cast<int>(AKey.type()), AKey.key(), AKey.timestamp()};
    const bool same = now.event == judged_.event && now.type == judged_.type && now.key == judged_.key &&
                      now.stamp == judged_.stamp;
    judged_ = now;
    return same;
}

qint64 TqxKeysAhead::SinceLastPress(const QKeyEvent& AKey) const {
    if (!lastPress_.isValid()) return std::numeric_limits<qint64>::max();
    // The window system's time stamps say when the keys were typed, however late
    // they are handled; keys posted without one are judged as they come.
    if (AKey.timestamp() != 0 && lastStamp_ != 0 && AKey.timestamp() >= lastStamp_)
        return static_cast<qint64>(AKey.timestamp() - lastStamp_);
    return lastPress_.elapsed();
}

bool TqxKeysAhead::ByPace(QKeyEvent* event) {
    const int key = event->key();
    if (event->type() == QEvent::KeyRelease) {
        // A key let go follows its press: behind, waiting, or into the dialog.
        if (auto at = std::find(pressedBehind_.begin(), pressedBehind_.end(), key); at != pressedBehind_.end()) {
            pressedBehind_.erase(at);
            held_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
            return true;
        }
        if (std::any_of(waiting_.begin(), waiting_.end(), [key](auto& e) { return e->key() == key; })) {
            waiting_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
            return true;
        }
        if (auto at = std::find(pressedIn_.begin(), pressedIn_.end(), key); at != pressedIn_.end()) pressedIn_.erase(at);
        return false;
    }
    const bool quick = SinceLastPress(*event) < kScanGapMs;
    lastPress_.restart();
    lastStamp_ = event->timestamp();
    if (quick && (scanning_ || !waiting_.empty())) {
        // A scan: the key that waited and this one go behind, and the rest of the scan after them.
        paceTimer_->stop();
        for (auto& e : waiting_) {
            if (e->type() == QEvent::KeyPress) pressedBehind_.push_back(e->key());
            held_.push_back(std::move(e));
        }
        waiting_.clear();
        scanning_ = true;
        pressedBehind_.push_back(key);
        held_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
        return true;
    }
    scanning_ = false;
    // (a scan begins with a letter or digit; a space typed alone is a person's)
    const bool mayBeginScan = !IsCommandKey(*event) && TypesText(*event) && event->key() != Qt::Key_Space;
    if (!waiting_.empty()) {
        // The key that waited had no other within the gap (this one came late): a
        // person's, keyed in first; this one goes in after it.
        paceTimer_->stop();
        PaceDecided();
        if (!mayBeginScan) {
            pressedIn_.push_back(key);
            KeyInto(dialog_->windowHandle(), {event});
            return true;
        }
    }
    // A key no scan begins with (Enter, Esc, the arrows, a command) is a person's at once.
    if (!mayBeginScan) {
        pressedIn_.push_back(key);
        return false;
    }
    waiting_.emplace_back(static_cast<QKeyEvent*>(event->clone()));
    paceTimer_->start(kScanGapMs);
    return true;
}

void TqxKeysAhead::PaceDecided() {
    if (waiting_.empty()) return;
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(waiting_);
    waiting_.clear();
    QWindow* into = dialog_ && dialog_->isVisible() ? dialog_->windowHandle() : nullptr;
    if (!into) {
        // Gone meanwhile: the window behind's.
        for (auto& e : keys) held_.push_back(std::move(e));
        return;
    }
    std::vector<const QKeyEvent*> in;
    for (auto& e : keys) {
        if (e->type() == QEvent::KeyPress) pressedIn_.push_back(e->key());
        in.push_back(e.get());
    }
    KeyInto(into, in);
}

bool TqxKeysAhead::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride: {
            if (for_ == kfServer && !behind_) {
                if (auto* w = qobject_cast<QWindow*>(watched)) behind_ = w;
                else if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->window()->windowHandle())
                    behind_ = widget->window()->windowHandle();
            }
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
            // At a standing box, or a dialog whose focus does nothing with letters, a key
            // answers only at a person's pace (one keyed in again was judged already; a key
            // passed on from the dialog's window to its focused control is judged once).
            if (toDialog && !closed && !scanGoesOn && !intoDialog_ && event->type() != QEvent::ShortcutOverride &&
                !IsKeyedAgain(event) && (for_ == kfBehind || LettersPressButtons(*dialog_)) &&
                !JudgedAlready(*static_cast<QKeyEvent*>(event)))
                return ByPace(static_cast<QKeyEvent*>(event));
            if (!Behind(watched) && !scanGoesOn && !closed) return false;
            // A wait for the server: a key its panel takes (Esc for 取消) is not held.
            if (for_ == kfServer && event->type() == QEvent::KeyPress && taker_ &&
                taker_(*static_cast<QKeyEvent*>(event)))
                return true;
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
            if (through_) {
                auto* w = qobject_cast<QWidget*>(watched);
                if (w && (w == through_ || through_->isAncestorOf(w))) return false;
            }
            return Behind(watched);
        case QEvent::Close: {
            // While the server works the window it works for stays (its own closing: its frame's box).
            if (for_ != kfServer) return false;
            auto* w = qobject_cast<QWidget*>(watched);
            return w ? w->isWindow() && Behind(w) : watched == behind_;
        }
        default:
            return false;
    }
}

}  // namespace qx
