/*
 * Operates the message boxes as a user would and checks their results, layout, clipboard text and
 * error display. A modal call blocks until its box closes, so WhenShown must queue the clicks or
 * keys before the call is made. Results count the buttons from 1, while Buttons() and the index
 * arguments count from 0.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "MessageDlg.h"
#include "qxClipboard.h"
#include "qxException.h"
#include "qxOffscreenApp.h"

using namespace qx;

namespace {

class MessageDialogs : public qx::test::OffscreenApp {
protected:
    static void SetUpTestSuite() {
        // This function hides the one in the base class, which therefore has to be called by hand.
        // The display name set next is the title that ShowException is expected to show.
        OffscreenApp::SetUpTestSuite();
        QApplication::setApplicationDisplayName(QStringLiteral("测试程序"));
    }

    // Runs act on the modal dialog once it is shown.
    static void WhenShown(std::function<void(TMessageDialog&)> act) {
        // A zero timer fires once an event loop runs, which here is the modal box's own. act is
        // captured by copy because WhenShown has returned by then.
        QTimer::singleShot(0, [act] {
            auto* d = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            act(*d);
        });
    }
};

}  // namespace

TEST_F(MessageDialogs, YesNoByClickAndEscape) {
    WhenShown([](TMessageDialog& d) { d.Buttons()[0]->click(); });
    EXPECT_TRUE(MessageDialog("继续吗？", "确认"));
    WhenShown([](TMessageDialog& d) { d.Buttons()[1]->click(); });
    EXPECT_FALSE(MessageDialog("继续吗？", "确认"));
    // With two buttons and no cancel button named, Esc counts as No.
    WhenShown([](TMessageDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_FALSE(MessageDialog("继续吗？", "确认"));
    // With a cancel button Esc gives its result.
    WhenShown([](TMessageDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    // The last argument names button index 2 as cancel, so Esc returns 3.
    EXPECT_EQ(MessageDialog("m", "t", mtWarning, {"a", "b", "c"}, 0, 2), 3);
}

TEST_F(MessageDialogs, Geometry) {
    auto d = CreateMessageDialog("短消息", mtInformation, {"是(&Y)", "否(&N)", "取消"}, 0, -1, 80, 23);
    QFontMetrics fm(d->font());
    EXPECT_EQ(d->Image()->geometry(), QRect(16, 16, 32, 32));
    EXPECT_FALSE(d->Image()->pixmap().isNull());
    EXPECT_EQ(d->Message()->pos(), QPoint(64, 16));
    EXPECT_EQ(d->Message()->height(), 32);
    // Margin 16, icon 32 and gap 15 put the buttons at 63. The one-line message is stretched to
    // the icon's height, so it does not change this.
    int top = 16 + 32 + 15;
    int row = 3 * 80 + 2 * 3;
    // The wider of the button row and the message decides. 48 is the icon's 32 plus a gap of 16,
    // and the final 32 is the margin on both sides.
    int client = std::max(row, d->Message()->width() + 48) + 32;
    EXPECT_EQ(d->size(), QSize(client, top + 23 + 16));
    int x = (client - row) / 2;
    for (QPushButton* b : d->Buttons()) {
        EXPECT_EQ(b->geometry(), QRect(x, top, 80, 23)) << b->text().toStdString();
        x += 84;
    }
    EXPECT_TRUE(d->Buttons()[0]->isDefault());

    QString wide = QStringLiteral("一个很长很长的按钮标题文字");
    auto w = CreateMessageDialog("第一行\n第二行\n第三行的内容更长一些，让对话框变宽", mtCustom,
                                 {wide.toStdString()}, 0, -1, 80, 23);
    EXPECT_TRUE(w->Image()->pixmap().isNull());
    // 80 is a minimum: a longer caption widens its button to the text plus 20.
    EXPECT_EQ(w->Buttons()[0]->width(), QFontMetrics(w->font()).horizontalAdvance(wide) + 20);
    EXPECT_GT(w->Message()->height(), 32);
    EXPECT_GT(w->Message()->width(), QFontMetrics(w->font()).horizontalAdvance(QStringLiteral("第一行")));
    // Three lines are taller than the icon, so the message's height takes the place of 32 in the
    // sum.
    EXPECT_EQ(w->height(), 16 + w->Message()->height() + 15 + 23 + 16);
}

TEST_F(MessageDialogs, CtrlCCopiesTheBoxAsText) {
    WhenShown([](TMessageDialog& d) {
        QTest::keyClick(&d, Qt::Key_C, Qt::ControlModifier);
        // Copying must not close the box; the No button below does that and gives the false
        // result.
        EXPECT_TRUE(d.isVisible());
        d.Buttons()[1]->click();
    });
    EXPECT_FALSE(MessageDialog("消息", "标题"));
    const std::string dashes = std::string(27, '-') + "\r\n";
    // Captions lose their & mark, and each is followed by three spaces, the last one too.
    EXPECT_EQ(ReadFromClipBoard(),
              dashes + "标题\r\n" + dashes + "消息\r\n" + dashes + "是(Y)   否(N)   \r\n" + dashes);
}

// A clipboard that cannot be opened: the failure goes to the application's
// error display (the program's own, else the library's message box) and the
// box stays open.
TEST_F(MessageDialogs, ClipboardFailureGoesToTheApplicationsErrorDisplay) {
    struct NoClipboard : TMessageDialog {
        void CopyToClipboard(const std::string&) override { throw Exception("Cannot open clipboard"); }
    } d;
    // Shown without blocking, so the test can send keys to it directly.
    d.show();
    std::vector<std::string> handled;
    SetApplicationExceptionHandler([&](const std::exception& e) { handled.push_back(e.what()); });
    QTest::keyClick(&d, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(handled, std::vector<std::string>{"Cannot open clipboard"});
    EXPECT_TRUE(d.isVisible());

    // Null brings back the library's own message box and also drops the lambda that refers to
    // handled. That box is modal, so its answer has to be queued before the key is sent.
    SetApplicationExceptionHandler(nullptr);
    QString shown;
    WhenShown([&](TMessageDialog& box) {
        shown = box.Message()->text();
        box.Buttons()[0]->click();
    });
    QTest::keyClick(&d, Qt::Key_C, Qt::ControlModifier);
    // The fallback box adds the closing period, while the handler above received the bare text.
    EXPECT_EQ(shown, QStringLiteral("Cannot open clipboard."));
    EXPECT_TRUE(d.isVisible());
}

TEST_F(MessageDialogs, HelpButtonKeepsTheDialogOpen) {
    int helpContext = 0;
    WhenShown([&](TMessageDialog& d) {
        QObject::connect(&d, &TMessageDialog::HelpRequested, [&](int context, const QString&) { helpContext = context; });
        // Button index 1 is the help button in this call, as the argument after the cancel index
        // says. It emits HelpRequested with context 42 and gives no result; the call returns 1
        // from the later click on the first button.
        d.Buttons()[1]->click();
        EXPECT_TRUE(d.isVisible());
        d.Buttons()[0]->click();
    });
    EXPECT_EQ(ShowMessageDlg("m", "t", mtConfirmation, {"确定(&O)", "帮助(&H)"}, 0, -1, 1, 42, "help.chm", 10, 20), 1);
    EXPECT_EQ(helpContext, 42);
    // Outside the buttons the help index changes nothing.
    WhenShown([](TMessageDialog& d) { d.Buttons()[1]->click(); });
    // Help index 5 lies beyond the two buttons, so the second one closes the box as usual and
    // returns 2.
    EXPECT_EQ(ShowMessageDlg("m", "t", mtConfirmation, {"a", "b"}, 0, -1, 5, 42, "", -1, -1), 2);
}

TEST_F(MessageDialogs, ExceptionTexts) {
    struct {
        std::string message, shown;
    } cases[] = {{"出错了", "出错了."}, {"Error 3", "Error 3."}, {"done.", "done."}, {"stop!", "stop!"}, {"", ""}};
    for (auto& c : cases) {
        std::string shown, title;
        WhenShown([&](TMessageDialog& d) {
            shown = d.Message()->text().toStdString();
            title = d.windowTitle().toStdString();
            d.Buttons()[0]->click();
        });
        ShowException(Exception(c.message));
        EXPECT_EQ(shown, c.shown) << c.message;
        EXPECT_EQ(title, "测试程序");
    }
}
