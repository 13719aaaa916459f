// TkzTrayIcon: an icon of the application in the desktop's notification area
// (QSystemTrayIcon) with a tool tip or a balloon, mouse actions as events, a
// popup menu, an icon animation over a list of icons, and minimising the main
// window to the icon. The desktop's actions reach HandleNotification as the
// notification codes below and raise the events in their order. The desktop
// reports no mouse moves, so OnMouseMove does not fire on its own.
// GUI thread only; needs a QApplication. The owner's QObject tree owns it.
#pragma once
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "qxSet.h"

class QMenu;
class QWidget;

namespace qx {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TSet<TShiftStateItem>;
enum IconType { ICON_NONE, ICON_INFO, ICON_WARNING, ICON_ERROR };

// Notification codes of the icon's callback.
enum TTrayNotification {
    tnMouseMove = 0x0200,
    tnLButtonDown = 0x0201,
    tnLButtonUp = 0x0202,
    tnLButtonDblClk = 0x0203,
    tnRButtonDown = 0x0204,
    tnRButtonUp = 0x0205,
    tnMButtonDown = 0x0207,
    tnMButtonUp = 0x0208,
    tnBalloonShow = 1026,
    tnBalloonHide = 1027,
    tnBalloonTimeout = 1028,
    tnBalloonUserClick = 1029,
};

// What was last handed to the notification area.
struct TNotifyIconData {
    QIcon Icon;
    QString Tip;         // at most 127 characters
    QString Info;        // balloon text, at most 255
    QString InfoTitle;   // balloon title, at most 63
    uint32_t Timeout = 0;
    IconType InfoFlags = ICON_NONE;
};

class TkzTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TkzTrayIcon(QObject* owner = nullptr);
    ~TkzTrayIcon() override;

    using TNotifyEvent = std::function<void(TkzTrayIcon&)>;
    using TMouseEvent = std::function<void(TkzTrayIcon&, TMouseButton, TShiftState, int, int)>;
    using TMouseMoveEvent = std::function<void(TkzTrayIcon&, TShiftState, int, int)>;
    using TCycleEvent = std::function<void(TkzTrayIcon&, int)>;
    TNotifyEvent OnClick, OnDblClick, OnBlebTipShow, OnBlebTipHide, OnBlebTipClick;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TCycleEvent OnCycle;

    const QList<QIcon>& IconList() const { return iconList_; }
    void SetIconList(const QList<QIcon>& icons) { iconList_ = icons; }
    bool CycleIcons() const { return cycleIcons_; }
    void SetCycleIcons(bool on);
    uint32_t CycleInterval() const { return cycleInterval_; }
    void SetCycleInterval(uint32_t ms);  // 0: no animation steps
    bool Enabled = true;                 // false: mouse and balloon notifications are ignored
    const QString& Hint() const { return hint_; }
    void SetHint(const QString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on);
    const QIcon& Icon() const { return icon_; }
    void SetIcon(const QIcon& icon);
    bool IconVisible() const { return iconVisible_; }
    void SetIconVisible(bool on);
    // The menu of the right button (and the left one with LeftPopup). A menu opens
    // only while its "autoPopup" property is not false. Not owned.
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu);
    bool LeftPopup = false;
    bool StartMinimized = false;
    bool MinimizeToTray = false;
    bool TipBleb() const { return tipBleb_; }
    void SetTipBleb(bool on);
    const QString& TipTitle() const { return tipTitle_; }
    void SetTipTitle(const QString& title);
    IconType TipIcon() const { return tipIcon_; }
    void SetTipIcon(IconType icon);
    uint32_t TipTimeOut() const { return tipTimeOut_; }
    void SetTipTimeOut(uint32_t ms);
    // The window that minimising hides and ShowMainForm brings back. Not owned.
    QWidget* MainForm() const { return mainForm_; }
    void SetMainForm(QWidget* form);

    virtual void ShowIcon();
    virtual void HideIcon();
    virtual void ModifyIcon();
    virtual void ShowBlebTipInfo();
    void Refresh() { ModifyIcon(); }
    void ShowMainForm();
    void HideMainForm();
    void PopupAtCursor();
    // Call once the properties are set: shows or hides the icon, hides the main
    // form with StartMinimized, then updates the icon.
    void Loaded();
    // One notification code of the icon's callback.
    void HandleNotification(int code);

    const TNotifyIconData& Data() const { return data_; }
    bool BalloonShown() const { return balloonShown_; }
    QSystemTrayIcon& TrayIcon() { return tray_; }

protected:
    virtual void Click();
    virtual void DblClick();
    virtual void CycleIcon();
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void DoMinimizeToTray();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillData();
    void Animate();
    void Activated(QSystemTrayIcon::ActivationReason reason);
    static TShiftState KeyboardShift();

    QSystemTrayIcon tray_;
    QTimer cycleTimer_;
    QTimer tipTimer_;
    TNotifyIconData data_;
    QList<QIcon> iconList_;
    QIcon icon_;
    QString hint_, tipTitle_;
    QMenu* popupMenu_ = nullptr;
    QWidget* mainForm_ = nullptr;
    IconType tipIcon_ = ICON_NONE;
    uint32_t cycleInterval_ = 0, tipTimeOut_ = 10000;
    int cycleIndex_ = 0;
    bool cycleIcons_ = false, showHint_ = false, iconVisible_ = true, tipBleb_ = false;
    bool clickPending_ = false, balloonShown_ = false;
};

}  // namespace qx
