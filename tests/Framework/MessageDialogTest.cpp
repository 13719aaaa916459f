// The client's message box offscreen: button sets and where they go, default and
// cancel buttons, the answers, the close box and a long text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include "ClientTestSupport.h"
#include "fuMessageDialog.h"

using namespace qx;

TEST(MessageDialog, ButtonSetsPlaceDefaultCancelAndAnswer) {
    test::App();
    struct Case {
        TqxButtonTypeArray buttons;
        std::vector<int> lefts;  // before the layout, in array order
        TqxButtonType def;       // the default button (when Escape answers a button)
        TqxButtonType cancel;
        int escape;  // what Escape answers
    } cases[] = {
        {{pbtOk}, {146}, pbtOk, pbtOk, pdrOk},
        {{pbtOk, pbtCancel}, {146, 75 + 154}, pbtOk, pbtCancel, pdrCancel},
        {{pbtOk, pbtExit}, {146, 75 + 154}, pbtExit, pbtExit, pdrNone},
        {{pbtYes, pbtNo}, {146, 75 + 154}, pbtYes, pbtNo, pdrNo},
        {{pbtYes, pbtNo, pbtCancel}, {138 - 75, 146, 75 + 154}, pbtYes, pbtCancel, pdrCancel},
        {{pbtOk, pbtCancel, pbtYes, pbtNo}, {-20, 63, 146, 229}, pbtYes, pbtCancel, pdrCancel},
        {{pbtOk, pbtCancel, pbtYes, pbtNo, pbtExit}, {-103, -20, 63, 146, 229}, pbtYes, pbtCancel, pdrCancel},
    };
    for (auto& c : cases) {
        TfmMessageDialog dlg("提示文字", "标题", pdtWarn, c.buttons, 0);
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            EXPECT_EQ(dlg.Button(c.buttons[i])->x(), c.lefts[i]) << c.buttons.size() << " buttons, #" << i;
            EXPECT_FALSE(dlg.Button(c.buttons[i])->isHidden());
        }
        if (c.escape != pdrNone) {
            EXPECT_TRUE(dlg.Button(c.def)->isDefault()) << c.buttons.size();
        }
        EXPECT_EQ(dlg.CancelButton(), c.escape == pdrNone ? nullptr : dlg.Button(c.cancel));
        // Laid out, every button lies inside the window beside the next one.
        dlg.LayOutMessage();
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            const QRect r = dlg.Button(c.buttons[i])->geometry();
            EXPECT_GE(r.left(), 0) << c.buttons.size() << " buttons, #" << i;
            EXPECT_LE(r.right(), dlg.width()) << c.buttons.size() << " buttons, #" << i;
            if (i > 0) {
                EXPECT_GT(r.left(), dlg.Button(c.buttons[i - 1])->geometry().right());
            }
        }
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dlg, &esc);
        EXPECT_EQ(dlg.Result(), c.escape) << c.buttons.size() << " buttons";
    }
    // Each button answers its own type; Enter presses the default.
    for (TqxButtonType b : {pbtOk, pbtCancel, pbtYes, pbtNo, pbtExit}) {
        TfmMessageDialog dlg("x", "", pdtHint, {pbtYes, pbtNo, pbtCancel, pbtOk, pbtExit}, 0);
        dlg.Button(b)->click();
        EXPECT_EQ(dlg.Result(), static_cast<TqxDialogResult>(b));
    }
    // The letter in a button's brackets presses it, typed alone as with Alt: N is 否.
    for (auto [key, answer] : {std::pair{Qt::Key_N, pdrNo}, {Qt::Key_Y, pdrYes}, {Qt::Key_C, pdrCancel}}) {
        TfmMessageDialog dlg("是否保存？", "", pdtQuery, {pbtYes, pbtNo, pbtCancel}, 0);
        dlg.show();
        QCoreApplication::processEvents();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
        QApplication::sendEvent(dlg.focusWidget() ? dlg.focusWidget() : static_cast<QWidget*>(&dlg), &press);
        EXPECT_EQ(dlg.Result(), answer) << key;
    }
    {
        TfmMessageDialog tip("x", "", pdtNormal, {pbtOk}, 0);
        QKeyEvent n(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, "n");
        QApplication::sendEvent(&tip, &n);
        EXPECT_EQ(tip.Result(), pdrNone) << "no 否 to press";
    }
    TfmMessageDialog one("x", "", pdtNormal, {pbtOk}, 0);
    // A tip shows the warning picture when it refuses or warns, the information
    // picture when it reports a success; never a check mark.
    const QImage warn = one.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage();
    const QImage info = one.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32).toImage();
    ASSERT_NE(warn, info);
    EXPECT_EQ(one.Icon()->pixmap().toImage(), warn);
    EXPECT_EQ(TfmMessageDialog("x", "", pdtWarn, {pbtOk}, 0).Icon()->pixmap().toImage(), warn);
    const struct {
        const char* text;
        bool success;
    } tips[] = {
        {"请选择经手人！", false},     {"保存成功", true},
        {"成功下载附件！", true},      {"保存结算数据成功!", true},
        {"保存单据失败! 无法连接", false}, {"备份没有成功完成！", false},
        {"该操作不能完成！", false},   {"账套<演示>升级成功完成！", true},
        {"请先完成盘点！", false},
    };
    for (const auto& t : tips) {
        TfmMessageDialog tip(t.text, "", pdtNormal, {pbtOk}, 0);
        EXPECT_EQ(tip.Icon()->pixmap().toImage(), t.success ? info : warn) << t.text;
        EXPECT_EQ(TfmMessageDialog(t.text, "", pdtWarn, {pbtOk}, 0).Icon()->pixmap().toImage(), warn) << t.text;
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&one, &enter);
    EXPECT_EQ(one.Result(), pdrOk);
}

TEST(MessageDialog, CloseBoxAnswersFiveAndALongTextWrapsAtHalfTheScreen) {
    test::App();
    QTimer::singleShot(0, [] {
        if (auto* d = QApplication::activeModalWidget()) d->close();
    });
    EXPECT_EQ(TfmMessageDialog::ShowDialog("关闭", "", pdtNormal, {pbtOk, pbtCancel}, 0), pdrNone);
    EXPECT_EQ(static_cast<int>(pdrNone), 5);

    std::string chinese;
    for (int i = 0; i < 300; ++i) chinese += "很长的提示";
    TfmMessageDialog dlg(chinese, "", pdtError, {pbtOk}, 0);
    EXPECT_FALSE(dlg.windowTitle().isEmpty()) << "an empty caption shows the application's title";
    dlg.LayOutMessage();
    const int half = QApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(dlg.Memo()->width(), half - 100 + 2);
    EXPECT_GT(dlg.Memo()->height(), 3 * dlg.fontMetrics().height()) << "wrapped into several lines";
    EXPECT_EQ(dlg.width(), std::max(365, dlg.Memo()->width() - 2 + 200));
    EXPECT_EQ(dlg.height(), dlg.Memo()->height() + 102);

    TfmMessageDialog small("短", "", pdtHint, {pbtOk}, 0);
    small.LayOutMessage();
    EXPECT_EQ(small.width(), 365);
}
