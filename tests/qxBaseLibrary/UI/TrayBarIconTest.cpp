/*
 * Feeds a tray icon with notifications and checks the callbacks, menu, balloon, animation and main
 * form handling that follow. Most input is made by emitting the signals of the underlying
 * QSystemTrayIcon, so no real tray is needed; HandleNotification is called directly for single
 * mouse messages. Callbacks and counters record what happened, in order. Effects that depend on
 * timers or window events are awaited with a running event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "TrayBarIcon.h"
#include "qxOffscreenApp.h"

using namespace qx;

namespace {

class TrayIcon : public qx::test::OffscreenApp {
protected:
    // A filled pixmap gives a usable icon without image files, and each call yields its own
    // cacheKey. QPixmap needs the application object, so call this only from within a test.
    static QIcon Coloured(Qt::GlobalColor c) {
        QPixmap p(16, 16);
        p.fill(c);
        return QIcon(p);
    }
};

}  // namespace

TEST_F(TrayIcon, MouseEventsInTheirOrder) {
    TkzTrayIcon tray;
    std::vector<std::string> events;
    // Records the button number, plus "+" if the shift state names that same button. A left press
    // thus reads "down0+" and a middle press "down2+".
    tray.OnMouseDown = [&](TkzTrayIcon&, TMouseButton b, TShiftState s, int, int) {
        events.push_back("down" + std::to_string(b) + (s.Contains(b == mbLeft ? ssLeft : b == mbRight ? ssRight : ssMiddle) ? "+" : ""));
    };
    tray.OnMouseUp = [&](TkzTrayIcon&, TMouseButton b, TShiftState, int, int) { events.push_back("up" + std::to_string(b)); };
    tray.OnClick = [&](TkzTrayIcon&) { events.push_back("click"); };
    tray.OnDblClick = [&](TkzTrayIcon&) { events.push_back("dbl"); };
    emit tray.TrayIcon().activated(QSystemTrayIcon::Trigger);
    emit tray.TrayIcon().activated(QSystemTrayIcon::MiddleClick);
    // One left activation stands for a whole press, with the click reported before the release.
    // The middle button gives press and release but no click.
    EXPECT_EQ(events, (std::vector<std::string>{"down0+", "click", "up0", "down2+", "up2"}));
    events.clear();
    tray.HandleNotification(tnLButtonUp);  // no click pending
    EXPECT_EQ(events, std::vector<std::string>{"up0"});
    events.clear();
    tray.Enabled = false;
    emit tray.TrayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(events.empty());
}

TEST_F(TrayIcon, MenusOpenAndDefaultItemRunsOnDoubleClick) {
    TkzTrayIcon tray;
    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("打开"));
    QAction* item = menu.addAction(QStringLiteral("显示主窗口"));
    menu.setDefaultAction(item);
    int runs = 0, others = 0;
    QObject::connect(item, &QAction::triggered, [&] { ++runs; });
    QObject::connect(first, &QAction::triggered, [&] { ++others; });
    tray.SetPopupMenu(&menu);
    emit tray.TrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(others, 0);
    // With LeftPopup on, a double click no longer runs the default item, so the count stays at 1.
    tray.LeftPopup = true;
    emit tray.TrayIcon().activated(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(runs, 1);

    emit tray.TrayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // A dynamic property on the menu itself switches the automatic popup off. The menu was hidden
    // just before, so the visibility check below sees only the second request.
    menu.setProperty("autoPopup", false);
    emit tray.TrayIcon().activated(QSystemTrayIcon::Context);
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(TrayIcon, OneBalloonEventPerShow) {
    TkzTrayIcon tray;
    tray.SetIcon(Coloured(Qt::red));
    int shown = 0, hidden = 0, clicked = 0;
    tray.OnBlebTipShow = [&](TkzTrayIcon&) { ++shown; };
    tray.OnBlebTipHide = [&](TkzTrayIcon&) { ++hidden; };
    tray.OnBlebTipClick = [&](TkzTrayIcon&) { ++clicked; };
    tray.SetTipBleb(true);
    tray.SetTipTitle(QStringLiteral("提示"));
    tray.SetHint(QStringLiteral("有新消息"));
    EXPECT_EQ(shown, 0);  // ShowHint is off: no text is sent
    EXPECT_TRUE(tray.Data().Info.isEmpty());
    tray.SetShowHint(true);
    tray.SetHint(QStringLiteral("有新消息"));
    // Enabling hints, setting the same text again and moving the mouse together raise a single
    // show event.
    tray.HandleNotification(tnMouseMove);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(tray.BalloonShown());
    emit tray.TrayIcon().messageClicked();
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(tray.BalloonShown());
    // Changing the timeout sends the balloon again, hence the second show. Its hide event arrives
    // later through the event loop, so the test waits for it.
    tray.SetTipTimeOut(20);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden == 1; }, 5000));
    EXPECT_EQ(tray.Data().Timeout, 20u);

    QString longHint(300, QChar(u'字'));
    // The 300 characters are cut to 255 for balloon text and, once balloons are off, to 127 for
    // the plain tip.
    tray.SetHint(longHint);
    EXPECT_EQ(tray.Data().Info.size(), 255);
    tray.SetTipBleb(false);
    EXPECT_EQ(tray.Data().Tip.size(), 127);
    tray.SetShowHint(false);
    EXPECT_TRUE(tray.Data().Tip.isEmpty());
}

TEST_F(TrayIcon, AnimationSteps) {
    TkzTrayIcon tray;
    std::vector<int> steps;
    tray.OnCycle = [&](TkzTrayIcon&, int index) { steps.push_back(index); };
    tray.SetCycleInterval(5);
    tray.SetCycleIcons(true);
    QTest::qWait(30);
    EXPECT_TRUE(steps.empty());  // no icons, no steps
    QList<QIcon> icons{Coloured(Qt::red), Coloured(Qt::green), Coloured(Qt::blue)};
    tray.SetIconList(icons);
    EXPECT_TRUE(QTest::qWaitFor([&] { return steps.size() >= 4; }, 5000));
    tray.SetCycleIcons(false);
    // More than four steps may have run before cycling stopped; the first four show the index
    // wrapping from 2 to 0.
    steps.resize(4);
    EXPECT_EQ(steps, (std::vector<int>{0, 1, 2, 0}));
    // QIcon has no equality operator, but copies share a cacheKey, so equal keys mean the same
    // icon.
    EXPECT_EQ(tray.Icon().cacheKey(), icons[0].cacheKey());
}

TEST_F(TrayIcon, MinimizingHidesTheMainFormAndShowsTheIcon) {
    QWidget main;
    main.resize(300, 200);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Declared after the form, so it is destroyed first, while the form it was given still exists.
    TkzTrayIcon tray;
    tray.SetIcon(Coloured(Qt::red));
    tray.SetMainForm(&main);
    tray.SetIconVisible(false);
    tray.MinimizeToTray = true;
    main.showMinimized();
    // The form is hidden in answer to its window state change, which may need the event loop, so
    // the result is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isVisible(); }, 5000));
    EXPECT_TRUE(tray.IconVisible());
    tray.ShowMainForm();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.isMinimized());

    tray.StartMinimized = true;
    tray.Loaded();
    EXPECT_FALSE(main.isVisible());
}
