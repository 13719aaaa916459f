/*
 * Keeps one icon in the notification area, with a tooltip or balloon, a popup menu, optional
 * animation and a main window that can be minimised into it. Setters for icon, hint and balloon
 * store their value and call ModifyIcon, which has FillData rebuild data_ and passes it to tray_.
 * In the other direction, Qt's signals and the balloon timer are turned into notification codes
 * for HandleNotification, which keeps the click and balloon state and calls the On... callbacks.
 * While Enabled is false these codes are dropped, but the icon itself still follows the setters.
 */
#include "TrayBarIcon.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace qx {

namespace {
// A menu opens by itself unless its "autoPopup" property says no.
bool AutoPopup(const QMenu* menu) {
    QVariant v = menu->property("autoPopup");
    return !v.isValid() || v.toBool();
}
}  // namespace

TkzTrayIcon::TkzTrayIcon(QObject* owner) : QObject(owner) {
    cycleTimer_.setSingleShot(false);
    tipTimer_.setSingleShot(true);
    connect(&cycleTimer_, &QTimer::timeout, this, [this] { Animate(); });
    // QSystemTrayIcon has no signal for a balloon that closes by itself, so this timer stands in
    // for it.
    connect(&tipTimer_, &QTimer::timeout, this, [this] { HandleNotification(tnBalloonTimeout); });
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) { Activated(r); });
    connect(&tray_, &QSystemTrayIcon::messageClicked, this, [this] { HandleNotification(tnBalloonUserClick); });
}

TkzTrayIcon::~TkzTrayIcon() {
    // Takes the icon out of the notification area before the members go, and then stops the form
    // from filtering its events through this object.
    HideIcon();
    if (mainForm_) mainForm_->removeEventFilter(this);
}

// ---- properties ----

void TkzTrayIcon::SetCycleIcons(bool on) {
    cycleIcons_ = on;
    // Switching on restarts the animation at the first icon, even when it was already running.
    if (on) cycleIndex_ = 0;
    if (on && cycleInterval_ > 0) cycleTimer_.start(static_cast<int>(cycleInterval_));
    else cycleTimer_.stop();
}

void TkzTrayIcon::SetCycleInterval(uint32_t ms) {
    cycleInterval_ = ms;
    cycleTimer_.setInterval(static_cast<int>(ms));
    // Starts an animation that was switched on while the interval was still 0; a running timer has
    // already taken the new interval.
    if (cycleIcons_ && ms > 0 && !cycleTimer_.isActive()) cycleTimer_.start();
    // A QTimer with interval 0 would fire on each pass of the event loop, so 0 means no animation.
    if (ms == 0) cycleTimer_.stop();
}

void TkzTrayIcon::SetHint(const QString& hint) {
    hint_ = hint;
    ModifyIcon();
}

void TkzTrayIcon::SetShowHint(bool on) {
    showHint_ = on;
    ModifyIcon();
}

void TkzTrayIcon::SetIcon(const QIcon& icon) {
    icon_ = icon;
    ModifyIcon();
}

void TkzTrayIcon::SetIconVisible(bool on) {
    if (on) ShowIcon();
    else HideIcon();
}

void TkzTrayIcon::SetPopupMenu(QMenu* menu) {
    popupMenu_ = menu;
    // A freed menu is forgotten.
    if (menu) connect(menu, &QObject::destroyed, this, [this, menu] {
            // Connections to earlier menus stay in place, so the comparison keeps the end of an
            // old menu from clearing the current one.
            if (popupMenu_ == menu) popupMenu_ = nullptr;
        });
}

void TkzTrayIcon::SetTipBleb(bool on) {
    tipBleb_ = on;
    ModifyIcon();
}

void TkzTrayIcon::SetTipTitle(const QString& title) {
    tipTitle_ = title;
    ModifyIcon();
}

void TkzTrayIcon::SetTipIcon(IconType icon) {
    tipIcon_ = icon;
    ModifyIcon();
}

void TkzTrayIcon::SetTipTimeOut(uint32_t ms) {
    tipTimeOut_ = ms;
    ModifyIcon();
}

void TkzTrayIcon::SetMainForm(QWidget* form) {
    // The previous form must lose the filter first, or its events would keep coming here.
    if (mainForm_) mainForm_->removeEventFilter(this);
    mainForm_ = form;
    if (form) {
        form->installEventFilter(this);
        connect(form, &QObject::destroyed, this, [this, form] {
            if (mainForm_ == form) mainForm_ = nullptr;
        });
    }
}

// ---- the notification area ----

void TkzTrayIcon::FillData() {
    data_.Icon = icon_;
    // Switching hints off and having an empty hint amount to the same: empty text, and so no
    // balloon.
    bool show = showHint_ && !hint_.isEmpty();
    if (tipBleb_) {
        data_.Timeout = tipTimeOut_;
        data_.InfoFlags = tipIcon_;
        // Longer text is cut: a hint of 300 characters shows 255 in the balloon, or 127 as a
        // tooltip.
        data_.Info = show ? hint_.left(255) : QString();
        data_.InfoTitle = showHint_ && !tipTitle_.isEmpty() ? tipTitle_.left(63) : QString();
    } else {
        data_.Tip = show ? hint_.left(127) : QString();
    }
}

void TkzTrayIcon::ShowIcon() {
    // Remembers the wish even when there is no image yet; ModifyIcon shows the icon once SetIcon
    // supplies one.
    iconVisible_ = true;
    FillData();
    tray_.setIcon(data_.Icon);
    tray_.setToolTip(data_.Tip);
    if (!data_.Icon.isNull()) tray_.show();  // the area shows no icon without an image
}

void TkzTrayIcon::HideIcon() {
    iconVisible_ = false;
    tipTimer_.stop();
    tray_.hide();
}

void TkzTrayIcon::ModifyIcon() {
    FillData();
    tray_.setIcon(data_.Icon);
    tray_.setToolTip(data_.Tip);
    if (iconVisible_ && !data_.Icon.isNull() && !tray_.isVisible()) tray_.show();
    // Below this point a balloon appears, so with a visible icon in balloon mode each call that
    // has text shows it again and restarts its timeout.
    if (!iconVisible_ || !tipBleb_ || data_.Info.isEmpty()) return;
    // Indexed by the tip icon's value, so the order of the entries must match IconType.
    static const QSystemTrayIcon::MessageIcon icons[] = {QSystemTrayIcon::NoIcon, QSystemTrayIcon::Information,
                                                         QSystemTrayIcon::Warning, QSystemTrayIcon::Critical};
    tray_.showMessage(data_.InfoTitle, data_.Info, icons[data_.InfoFlags], static_cast<int>(data_.Timeout));
    // Marks the balloon as shown before the timer starts, because the timeout is ignored for a
    // balloon not marked so.
    HandleNotification(tnBalloonShow);
    tipTimer_.start(static_cast<int>(data_.Timeout));
}

void TkzTrayIcon::ShowBlebTipInfo() {
    // balloonShown_ keeps further mouse moves from raising the balloon again while it is up.
    if (tipBleb_ && !balloonShown_) ModifyIcon();
}

TShiftState TkzTrayIcon::KeyboardShift() {
    // Asks for the keys held right now, as the tray signals carry no modifiers.
    Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    TShiftState s;
    if (m & Qt::ShiftModifier) s.Include(ssShift);
    if (m & Qt::AltModifier) s.Include(ssAlt);
    if (m & Qt::ControlModifier) s.Include(ssCtrl);
    return s;
}

void TkzTrayIcon::HandleNotification(int code) {
    if (!Enabled) return;
    TShiftState shift = KeyboardShift();
    QPoint p = QCursor::pos();
    switch (code) {
        case tnMouseMove:
            ShowBlebTipInfo();
            MouseMove(shift, p.x(), p.y());
            break;
        case tnLButtonDown:
            MouseDown(mbLeft, shift + TShiftState{ssLeft}, p.x(), p.y());
            // Pairs press with release: Click() runs only for a release that follows a press, and
            // comes before MouseUp().
            clickPending_ = true;
            if (LeftPopup) PopupAtCursor();
            break;
        case tnLButtonUp:
            if (clickPending_) {
                clickPending_ = false;
                Click();
            }
            MouseUp(mbLeft, shift + TShiftState{ssLeft}, p.x(), p.y());
            break;
        case tnLButtonDblClk: {
            DblClick();
            // Read after DblClick(), so a menu exchanged by the callback is the one used. With
            // LeftPopup set, a left press opens the menu instead, and the default action is not
            // triggered.
            QPointer<QMenu> menu = popupMenu_;
            if (menu && AutoPopup(menu) && !LeftPopup)
                if (QAction* item = menu->defaultAction()) item->trigger();
            break;
        }
        case tnRButtonDown:
            MouseDown(mbRight, shift + TShiftState{ssRight}, p.x(), p.y());
            PopupAtCursor();
            break;
        case tnRButtonUp: MouseUp(mbRight, shift + TShiftState{ssRight}, p.x(), p.y()); break;
        case tnMButtonDown: MouseDown(mbMiddle, shift + TShiftState{ssMiddle}, p.x(), p.y()); break;
        case tnMButtonUp: MouseUp(mbMiddle, shift + TShiftState{ssMiddle}, p.x(), p.y()); break;
        case tnBalloonShow:
            // Showing a balloon that is already up raises no second OnBlebTipShow.
            if (tipBleb_ && !balloonShown_) {
                balloonShown_ = true;
                if (OnBlebTipShow) OnBlebTipShow(*this);
            }
            break;
        case tnBalloonHide:
        case tnBalloonTimeout:
        case tnBalloonUserClick:
            // A shown balloon ends once, with either OnBlebTipClick or OnBlebTipHide. A click
            // after the timeout finds balloonShown_ false and is ignored; a click before it stops
            // the timer, so no hide follows.
            if (tipBleb_ && balloonShown_) {
                balloonShown_ = false;
                tipTimer_.stop();
                if (code == tnBalloonUserClick) {
                    if (OnBlebTipClick) OnBlebTipClick(*this);
                } else if (OnBlebTipHide) {
                    OnBlebTipHide(*this);
                }
            }
            break;
        default: break;
    }
}

void TkzTrayIcon::Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // Qt reports a finished click as one signal, so press and release are sent one after
            // the other.
            HandleNotification(tnLButtonDown);
            HandleNotification(tnLButtonUp);
            break;
        case QSystemTrayIcon::DoubleClick: HandleNotification(tnLButtonDblClk); break;
        case QSystemTrayIcon::Context:
            HandleNotification(tnRButtonDown);
            HandleNotification(tnRButtonUp);
            break;
        case QSystemTrayIcon::MiddleClick:
            HandleNotification(tnMButtonDown);
            HandleNotification(tnMButtonUp);
            break;
        default: break;
    }
}

// ---- events ----

void TkzTrayIcon::Click() {
    if (OnClick) OnClick(*this);
}
void TkzTrayIcon::DblClick() {
    if (OnDblClick) OnDblClick(*this);
}
void TkzTrayIcon::CycleIcon() {
    if (OnCycle) OnCycle(*this, cycleIndex_);
}
void TkzTrayIcon::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}
void TkzTrayIcon::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}
void TkzTrayIcon::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

void TkzTrayIcon::DoMinimizeToTray() {
    HideMainForm();
    ShowIcon();
}

void TkzTrayIcon::Animate() {
    if (iconList_.isEmpty()) return;
    // The index can lie past the end when the list has become shorter since the last tick.
    if (cycleIndex_ >= iconList_.size()) cycleIndex_ = 0;
    icon_ = iconList_[cycleIndex_];
    // Runs before the index moves on, so OnCycle receives the position of the icon just chosen.
    CycleIcon();
    ModifyIcon();
    // Wraps around: with three icons, index 2 is followed by (2 + 1) % 3 = 0.
    cycleIndex_ = (cycleIndex_ + 1) % static_cast<int>(iconList_.size());
}

// ---- the main form ----

bool TkzTrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // Hidden once the minimising is through: showMinimized() shows the window after the state change.
    if (watched == mainForm_ && event->type() == QEvent::WindowStateChange && MinimizeToTray &&
        (mainForm_->windowState() & Qt::WindowMinimized))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested again because the form may have been restored or freed, or the option
                // switched off, before the queued call runs.
                if (mainForm_ && MinimizeToTray && (mainForm_->windowState() & Qt::WindowMinimized)) DoMinimizeToTray();
            },
            Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

void TkzTrayIcon::ShowMainForm() {
    if (!mainForm_) return;
    // Clears only the minimised bit, so a maximised window comes back maximised. The event filter
    // sees this change too, but without that bit it does not hide the form again.
    mainForm_->setWindowState(mainForm_->windowState() & ~Qt::WindowMinimized);
    mainForm_->show();
    mainForm_->raise();
    mainForm_->activateWindow();
}

void TkzTrayIcon::HideMainForm() {
    if (mainForm_) mainForm_->hide();
}

void TkzTrayIcon::PopupAtCursor() {
    if (!popupMenu_ || !AutoPopup(popupMenu_)) return;
    // On Windows a tray menu may stay open after a click elsewhere unless the program is in the
    // foreground.
    if (mainForm_) mainForm_->activateWindow();
    popupMenu_->popup(QCursor::pos());
}

void TkzTrayIcon::Loaded() {
    if (iconVisible_) ShowIcon();
    else HideIcon();
    if (StartMinimized) HideMainForm();
    // Needed after ShowIcon() as well, because only ModifyIcon raises the balloon.
    ModifyIcon();
}

}  // namespace qx
