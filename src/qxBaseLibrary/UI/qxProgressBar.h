// The progress window: a small borderless window with a logo, a title and (full
// form) a progress bar, shown while a long operation runs, with the hourglass
// cursor. Two process-wide controllers: ProgressBarObject (title and bar) and
// SimpleProgressBarObject (title only). The busy state (IsWaiting, ASavedCursor)
// is the one the framework's wait cursor shares. Main (GUI) thread only; needs a
// QApplication.
#pragma once
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QWidget>

namespace qx {

// The window; owned by its controller.
class TfmqxProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleLeft = 90;
    static constexpr int kMinClientWidth = 500;

    explicit TfmqxProgressBar(QWidget* parent = nullptr);

    QFrame* bvl1() const { return bvl1_; }
    QProgressBar* MainProgressBar() const { return bar_; }
    QLabel* Logo() const { return logo_; }

    // Top edge of the title: 8 in the full window, 18 in the simple one.
    int TitleTop() const { return titleTop_; }
    void SetTitleTop(int top) { titleTop_ = top; }
    const QString& Title() const { return title_; }
    // Stores the title, measures it and applies the width rule: client width =
    // text width + 180, at least 500; bevel = client width - 95; bar = bevel.
    void SetTitle(const QString& title);
    // The rectangle the title takes (word-wrapped, tabs expanded, right edge at
    // half the screen width).
    QRect TitleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ApplyWidthRule();

    QLabel* logo_;
    QLabel* logo2_;
    QFrame* bvl1_;
    QProgressBar* bar_;
    QString title_;
    int titleTop_ = 8;
};

// Controller of one progress window.
class TqxProgressBar : public QObject {
    Q_OBJECT
public:
    explicit TqxProgressBar(bool simple, QObject* owner = nullptr);
    ~TqxProgressBar() override;

    TfmqxProgressBar* Window() const { return window_.get(); }
    int Max() const { return max_; }
    const QString& Title() const { return title_; }

    // Raises the busy state unless raised (saving the cursor and showing the
    // hourglass), then shows the window and lets pending events run.
    void Start();
    void StartWithTitle(const QString& title);
    void SetTitle(const QString& title);
    void SetMax(int value);
    // Starts when hidden, advances by one, stops when the maximum is reached.
    void StepIt();
    // Closes the window, resets the bar, restores the saved cursor, clears the busy flag.
    void Stop();
    // While busy: hide or show the window again; otherwise nothing.
    void Pause();
    void Resume();

private:
    std::unique_ptr<TfmqxProgressBar> window_;
    int max_ = 100;
    QString title_;
};

// The two process-wide controllers, created on first use and freed with the application.
TqxProgressBar& ProgressBarObject();
inline TqxProgressBar& PBar() { return ProgressBarObject(); }
TqxProgressBar& SimpleProgressBarObject();

// The screen cursor as one process-wide value (Qt::CursorShape as int; ArrowCursor
// means no override), the form the busy state saves and restores.
int ScreenCursor();
void SetScreenCursor(int shape);

}  // namespace qx
