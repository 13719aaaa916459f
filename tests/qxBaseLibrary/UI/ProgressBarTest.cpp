/*
 * Drives the full and the simple progress windows through their controller objects and checks
 * layout, stepping, busy cursor and pausing. Both controllers come from accessor functions and
 * live on between tests, as do the globals IsWaiting and ASavedCursor. SetUp therefore resets the
 * cursor and the flag, and TearDown stops both controllers. Starting or stepping the full bar
 * shows its window and marks the program busy; stopping it or reaching the maximum undoes that.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include "qxProgressBar.h"
#include "qxUtils.h"

using namespace qx;

namespace {

// The application of a test suite, on a 1920-pixel offscreen screen. Destroying
// it frees the progress controllers with it.
class ProgressWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Qt reads this variable while the application object is being constructed, so it has to
        // be set first.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QX_UI_TEST_DIR "/wide-screen.json");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    static void TearDownTestSuite() { app_.reset(); }
    void SetUp() override {
        SetScreenCursor(Qt::ArrowCursor);
        IsWaiting = false;
    }
    void TearDown() override {
        ProgressBarObject().Stop();
        SimpleProgressBarObject().Stop();
    }

private:
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are static
    // and not locals of SetUpTestSuite.
    static inline int argc_ = 1;
    static inline char name_[] = "baseUITests";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QApplication> app_;
};

// Computes the expected title width independently: the text wraps between x = 90 and mid-screen,
// which on 1920 pixels leaves 960 - 90 = 870 for a line.
int MeasuredWidth(const TfmqxProgressBar& w, const QString& title) {
    int right = w.screen()->geometry().width() / 2;
    return QFontMetrics(w.font())
        .boundingRect(QRect(90, 0, right - 90, 10000), Qt::TextWordWrap | Qt::TextExpandTabs, title)
        .width();
}

}  // namespace

TEST_F(ProgressWindow, ShortTitleGivesExactly500AndLongTitleTextWidthPlus180) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().width(), 1920);
    TqxProgressBar& bar = ProgressBarObject();
    bar.StartWithTitle(QStringLiteral("正在备份..."));
    TfmqxProgressBar* w = bar.Window();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w->width(), 500);
    EXPECT_EQ(w->bvl1()->width(), 405);
    EXPECT_EQ(w->MainProgressBar()->width(), 405);

    QString longTitle = QString(QStringLiteral("正在升级账套数据库结构，请稍候")).repeated(4);
    bar.SetTitle(longTitle);
    int text = MeasuredWidth(*w, longTitle);
    // With 320 pixels of text or less the minimum width of 500 would apply, and the next check
    // would not exercise the text rule.
    ASSERT_GT(text + 180, 500);
    EXPECT_EQ(w->width(), text + 180);
    EXPECT_EQ(w->bvl1()->width(), w->width() - 95);
    EXPECT_EQ(w->MainProgressBar()->width(), w->bvl1()->width());
    EXPECT_EQ(w->TitleRect().left(), 90);
    EXPECT_EQ(w->TitleRect().top(), 8);
    EXPECT_FALSE(w->grab().isNull());
}

TEST_F(ProgressWindow, StepItClosesAtTheMaximumAndResetsThePosition) {
    TqxProgressBar& bar = ProgressBarObject();
    bar.SetMax(3);
    EXPECT_EQ(bar.Max(), 3);
    bar.StepIt();
    EXPECT_TRUE(bar.Window()->isVisible());
    EXPECT_TRUE(IsWaiting);
    bar.StepIt();
    EXPECT_EQ(bar.Window()->MainProgressBar()->value(), 2);
    bar.StepIt();
    EXPECT_FALSE(bar.Window()->isVisible());
    EXPECT_EQ(bar.Window()->MainProgressBar()->value(), 0);
    EXPECT_FALSE(IsWaiting);
    // The controller is shared by the suite, so a maximum of 3 must not leak into later tests.
    bar.SetMax(100);
}

TEST_F(ProgressWindow, BusyStateSavesTheCursorOnceAndStopRestoresIt) {
    SetScreenCursor(Qt::CrossCursor);
    TqxProgressBar& bar = ProgressBarObject();
    bar.Start();
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    EXPECT_EQ(ASavedCursor, Qt::CrossCursor);
    SimpleProgressBarObject().Start();  // already busy: the saved cursor stays
    EXPECT_EQ(ASavedCursor, Qt::CrossCursor);
    // Stop on either controller ends the common busy state: the cross cursor returns although the
    // first bar has not been stopped yet.
    SimpleProgressBarObject().Stop();
    EXPECT_EQ(ScreenCursor(), Qt::CrossCursor);
    EXPECT_FALSE(IsWaiting);
    bar.Stop();

    SetScreenCursor(Qt::ArrowCursor);
    bar.Start();
    bar.Stop();
    // When the saved cursor is the plain arrow, Stop leaves no override cursor behind at all.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ProgressWindow, PauseAndResumeOnlyWhileBusy) {
    TqxProgressBar& bar = ProgressBarObject();
    bar.Start();
    bar.Pause();
    EXPECT_FALSE(bar.Window()->isVisible());
    bar.Resume();
    EXPECT_TRUE(bar.Window()->isVisible());
    bar.Stop();
    bar.Resume();
    EXPECT_FALSE(bar.Window()->isVisible());
}

TEST_F(ProgressWindow, SimpleWindowHasNoBarAndDrawsItsTitleAt18) {
    ProgressBarObject().StartWithTitle(QStringLiteral("完整"));
    ProgressBarObject().Stop();
    TqxProgressBar& simple = SimpleProgressBarObject();
    simple.StartWithTitle(QStringLiteral("请稍候"));
    EXPECT_NE(&simple, &ProgressBarObject());
    EXPECT_EQ(simple.Title(), QStringLiteral("请稍候"));
    EXPECT_TRUE(simple.Window()->isVisible());
    // isVisibleTo asks about the child's own hidden state relative to the window, so the answer
    // does not depend on the window being on screen.
    EXPECT_FALSE(simple.Window()->MainProgressBar()->isVisibleTo(simple.Window()));
    EXPECT_FALSE(simple.Window()->bvl1()->isVisibleTo(simple.Window()));
    EXPECT_EQ(simple.Window()->TitleRect().top(), 18);
    EXPECT_EQ(ProgressBarObject().Window()->TitleRect().top(), 8);
    EXPECT_EQ(simple.Window()->width(), 500);
}
