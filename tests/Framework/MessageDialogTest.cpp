// The client's message box offscreen: button sets and where they go, default and
// cancel buttons, the answers, the close box and a long text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>

#include <cstdlib>

#include "ClientTestSupport.h"
#include "fuMessageDialog.h"
#include "qxBillLineRules.h"
#include "qxClientUtils.h"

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
    // Each type shows its own picture at the icon's place, the others hidden;
    // a tip's is none of the other four.
    std::vector<QImage> seen;
    for (TqxDialogType t : {pdtHint, pdtWarn, pdtError, pdtQuery, pdtNormal}) {
        TfmMessageDialog d("请选择经手人！", "", t, {pbtOk}, 0);
        ASSERT_NE(d.Icon(), nullptr);
        EXPECT_EQ(d.Icon(), d.Image(t));
        EXPECT_EQ(d.Icon()->pos(), QPoint(24, 15)) << int(t);
        int shown = 0;
        for (TqxDialogType o : {pdtHint, pdtWarn, pdtError, pdtQuery, pdtNormal}) shown += !d.Image(o)->isHidden();
        EXPECT_EQ(shown, 1) << int(t);
        const QImage picture = d.Icon()->pixmap().toImage();
        EXPECT_FALSE(picture.isNull()) << int(t);
        for (const QImage& other : seen) EXPECT_NE(picture, other) << int(t);
        seen.push_back(picture);
    }
    EXPECT_EQ(TfmMessageDialog("保存成功", "", pdtNormal, {pbtOk}, 0).Icon()->pixmap().toImage(), seen.back())
        << "a tip shows its own picture whatever it says";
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
    TfmMessageDialog dlg(chinese.substr(0, 600), "", pdtError, {pbtOk}, 0);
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

namespace {

// Runs keys at the message dialog once it stands (keyed at its window, as a
// keyboard types), and what the dialog showed then: its focused button.
struct KeysAtTheDialog {
    std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
    std::string focused;
    bool modaling = false;
    QTimer timer;
    explicit KeysAtTheDialog(std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> k) : keys(std::move(k)) {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || !d->windowHandle()) return;
            timer.stop();
            modaling = TqxClientSysUtils::IsModaling();
            QWidget* f = d->focusWidget();
            focused = f ? f->objectName().toStdString() : "none";
            for (auto [key, mods] : keys) QTest::keyClick(d->windowHandle(), key, mods);
            // A dialog the keys left standing is closed (it answers 5).
            if (d->isVisible()) d->close();
        });
        timer.start();
    }
};

}  // namespace

// Enter on the real dialog: the button at the default position has the focus
// and Enter presses it; Tab moves the focus and Enter follows it. The client
// counts as showing a modal window while the dialog stands.
TEST(MessageDialog, EnterPressesTheFocusedButtonTheDefaultByPosition) {
    test::App();
    const struct {
        TqxButtonTypeArray buttons;
        int def;
        bool tab;
        const char* focused;
        TqxDialogResult answer;
    } cases[] = {
        {{pbtOk}, 0, false, "btnOk", pdrOk},
        {{pbtOk, pbtCancel}, 0, false, "btnOk", pdrOk},
        {{pbtOk, pbtCancel}, 1, false, "btnCancel", pdrCancel},
        {{pbtOk, pbtExit}, 1, false, "btnExit", pdrExit},
        {{pbtYes, pbtNo}, 1, false, "btnNo", pdrNo},
        {{pbtYes, pbtNo, pbtCancel}, 0, false, "btnYes", pdrYes},
        {{pbtYes, pbtNo, pbtCancel}, 1, false, "btnNo", pdrNo},
        {{pbtYes, pbtNo, pbtCancel}, 2, false, "btnCancel", pdrCancel},
        {{pbtYes, pbtNo, pbtCancel}, 1, true, "btnNo", pdrCancel},
    };
    EXPECT_FALSE(TqxClientSysUtils::IsModaling());
    for (const auto& c : cases) {
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        if (c.tab) keys.emplace_back(Qt::Key_Tab, Qt::NoModifier);
        keys.emplace_back(Qt::Key_Return, Qt::NoModifier);
        KeysAtTheDialog at(keys);
        const TqxDialogResult r = TfmMessageDialog::ShowDialog("要保存吗？", "", pdtQuery, c.buttons, c.def);
        const std::string what = std::to_string(c.buttons.size()) + " buttons, default " + std::to_string(c.def) +
                                 (c.tab ? ", Tab" : "");
        EXPECT_EQ(at.focused, c.focused) << what;
        EXPECT_EQ(r, c.answer) << what;
        EXPECT_TRUE(at.modaling) << what;
        EXPECT_FALSE(TqxClientSysUtils::IsModaling()) << what;
    }
    // The bill's question whether a scan replaces a line's goods: Enter is 否, a new line.
    KeysAtTheDialog enter({{Qt::Key_Return, Qt::NoModifier}});
    EXPECT_EQ(AskReplaceGoods(1, "可口可乐", "0005"), TqxReplaceChoice::NewLine);
    EXPECT_EQ(enter.focused, "btnNo");
}

// Long texts on the real box as it stands: 200 letters without a break, a text
// far taller than the screen, and a tip whose lines are broken by "\r" (a stale
// settlement's 解决办法). The box and its 确 定 lie on the screen, the text is shown
// whole (wrapped, and scrolled where it is taller than the screen), every line of it.
TEST(MessageDialog, LongTextsWrapAndScrollSoTheBoxAndItsButtonStayOnTheScreen) {
    test::App();
    QWidget main;
    main.setGeometry(QApplication::primaryScreen()->availableGeometry());
    main.show();
    main.activateWindow();
    std::string tall;
    for (int i = 0; i < 200; ++i) tall += "第" + std::to_string(i) + "行\r\n";
    const std::string settlement =
        "保存结算数据失败，剩余金额与原单剩余金额不符！\r解决办法:\r1. 请点“重新结算”来刷新数据,然后保存！\r"
        "2. 可能有部份单据已被其它收款单结算完毕，请确保这部份单据末重新结算!";
    const struct {
        std::string text;
        int lines;  // at least, as shown
        bool scrolls;
    } cases[] = {
        {std::string(200, 'A'), 2, false},
        {"“" + std::string(200, 'A') + "”不是可选的账户，请输入账户名称！", 2, false},
        {tall, 200, true},
        {settlement, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        bool seen = false;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || seen) return;
            seen = true;
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(d->frameGeometry())) << "box " << d->frameGeometry().width() << "x"
                                                             << d->frameGeometry().height() << " on a screen of "
                                                             << screen.width() << "x" << screen.height();
            QPushButton* ok = d->Button(pbtOk);
            EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
            EXPECT_TRUE(d->rect().contains(d->Memo()->geometry()));
            QTextEdit* memo = d->Memo();
            EXPECT_EQ(memo->toPlainText().toStdString(), d->Text().toStdString());
            EXPECT_EQ(d->Text().count('\n'), QString::fromStdString(c.text).count('\r'));
            int lines = 0;
            for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next()) lines += b.layout()->lineCount();
            EXPECT_GE(lines, c.lines);
            // Whole: what the memo cannot show at once it scrolls to.
            const int needed = static_cast<int>(memo->document()->size().height());
            EXPECT_EQ(memo->verticalScrollBar()->isVisible(), c.scrolls);
            if (!c.scrolls) {
                EXPECT_LE(needed, memo->viewport()->height());
            }
            EXPECT_EQ(memo->verticalScrollBar()->maximum() + memo->viewport()->height() >= needed, true);
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        });
        timer.start();
        EXPECT_EQ(TfmMessageDialog::ShowDialog(c.text, "", pdtNormal, {pbtOk}, 0), pdrOk);
        EXPECT_TRUE(seen);
    }
}

// Commands of the window behind typed at the real box are named whole: one key
// ("关闭后执行：Ctrl+S") on the buttons' row left of 确 定, the box widened for it;
// a dozen keys wrap above that row. Neither is covered by a button, and the box
// stays on the screen.
TEST(MessageDialog, TheCommandsKeptForTheWindowBehindAreNamedWhole) {
    test::App();
    QWidget main;
    main.setGeometry(QApplication::primaryScreen()->availableGeometry());
    main.show();
    main.activateWindow();
    QCoreApplication::processEvents();
    using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;
    const struct {
        Keys keys;
        bool oneLine;
    } cases[] = {
        {{{Qt::Key_S, Qt::ControlModifier}}, true},
        {{{Qt::Key_S, Qt::ControlModifier},
          {Qt::Key_F5, Qt::NoModifier},
          {Qt::Key_P, Qt::ControlModifier},
          {Qt::Key_W, Qt::ControlModifier},
          {Qt::Key_F2, Qt::NoModifier},
          {Qt::Key_F3, Qt::NoModifier},
          {Qt::Key_D, Qt::ControlModifier},
          {Qt::Key_F11, Qt::NoModifier},
          {Qt::Key_F12, Qt::NoModifier},
          {Qt::Key_N, Qt::ControlModifier},
          {Qt::Key_A, Qt::ControlModifier},
          {Qt::Key_F8, Qt::NoModifier}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.size());
        std::string named;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<TfmMessageDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || !d->windowHandle() || !named.empty()) return;
            for (auto [key, mods] : c.keys) QTest::keyClick(d->windowHandle(), key, mods);
            QCoreApplication::processEvents();
            QLabel* held = d->HeldKeys();
            named = held->text().toStdString();
            EXPECT_TRUE(held->isVisible());
            const int oneLine = held->fontMetrics().horizontalAdvance(held->text());
            if (c.oneLine) {
                EXPECT_LE(oneLine, held->width()) << named;
            }
            EXPECT_LE(held->heightForWidth(held->width()), held->height()) << named;
            EXPECT_TRUE(d->rect().contains(held->geometry()));
            for (QPushButton* b : d->findChildren<QPushButton*>()) {
                if (b->isHidden()) continue;
                EXPECT_FALSE(held->geometry().intersects(b->geometry())) << b->objectName().toStdString();
            }
            EXPECT_FALSE(held->geometry().intersects(d->Memo()->geometry()));
            const QRect screen = d->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(d->frameGeometry()));
            // QX_SHOT_DIR names a folder for pictures of the box (documentation).
            if (const char* dir = std::getenv("QX_SHOT_DIR"))
                d->grab().save(QString("%1/box-held-%2-keys.png").arg(dir).arg(c.keys.size()));
            QTest::keyClick(d->windowHandle(), Qt::Key_Return);
        });
        timer.start();
        EXPECT_EQ(TfmMessageDialog::ShowDialog("请选择经手人！", "", pdtNormal, {pbtOk}, 0), pdrOk);
        EXPECT_EQ(named.rfind("关闭后执行：Ctrl+S", 0), 0u) << named;
    }
}
