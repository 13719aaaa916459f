/*
 * Shows a small progress window and a wait cursor while a long operation keeps the GUI thread
 * busy. A controller drives its window: starting saves the cursor shape and raises the shared busy
 * flag, steps move the bar, and stopping closes the window and puts the saved shape back. The
 * operation does not return to the event loop meanwhile, so the controller runs pending events
 * itself, leaving user input queued. The two shared controllers are made on first use and released
 * by a post routine of the application.
 */
#include "qxProgressBar.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainter>
#include <QScreen>

#include "qxUtils.h"

namespace qx {

namespace {

const int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

QPixmap LogoPixmap() {
    QPixmap p(35, 35);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setBrush(QColor(0x1F, 0x5F, 0xA8));
    g.setPen(Qt::NoPen);
    g.drawRoundedRect(QRectF(1, 1, 33, 33), 6, 6);
    g.setPen(Qt::white);
    QFont f = g.font();
    f.setPixelSize(14);
    f.setBold(true);
    g.setFont(f);
    g.drawText(QRect(0, 0, 35, 35), Qt::AlignCenter, QStringLiteral("QX"));
    return p;
}

}  // namespace

int ScreenCursor() {
    const QCursor* c = QApplication::overrideCursor();
    return c ? static_cast<int>(c->shape()) : static_cast<int>(Qt::ArrowCursor);
}

// A new shape replaces the top override instead of being stacked on it, so repeated calls add no
// levels. The arrow empties the whole override stack, entries set elsewhere included.
void SetScreenCursor(int shape) {
    if (shape == Qt::ArrowCursor) {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    } else if (QApplication::overrideCursor()) {
        QApplication::changeOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
    } else {
        QApplication::setOverrideCursor(QCursor(static_cast<Qt::CursorShape>(shape)));
    }
}

TfmqxProgressBar::TfmqxProgressBar(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fmqxProgressBar"));
    setWindowTitle(QStringLiteral("fmqxProgressBar"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    setPalette(pal);
    setCursor(Qt::WaitCursor);
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(12);
    setFont(f);
    resize(460, 54);

    auto* panel = new QWidget(this);  // owned by the window
    panel->setGeometry(0, 0, 65, height());
    logo_ = new QLabel(panel);
    logo_->setGeometry(16, 9, 35, 35);
    logo_->setScaledContents(true);
    logo_->setPixmap(LogoPixmap());
    logo2_ = new QLabel(panel);
    logo2_->setGeometry(15, 9, 37, 35);
    logo2_->hide();

    bvl1_ = new QFrame(this);
    bvl1_->setObjectName(QStringLiteral("bvl1"));
    bvl1_->setFrameShape(QFrame::HLine);
    bvl1_->setFrameShadow(QFrame::Sunken);
    bvl1_->setGeometry(79, 28, 372, 2);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("MainProgressBar"));
    bar_->setGeometry(80, 32, 369, 17);
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
}

QRect TfmqxProgressBar::TitleRect() const {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    int right = s ? s->geometry().width() / 2 : 640;
    // On a screen 1920 wide the title wraps at 960 - 90 = 870 pixels; the height of 10000 only
    // leaves room for the lines.
    QRect area(kTitleLeft, titleTop_, std::max(1, right - kTitleLeft), 10000);
    int flags = kTextFlags | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    QRect r = QFontMetrics(font()).boundingRect(area, flags, title_);
    // Right-aligned text is measured at the far side of the area, so the rectangle is moved back
    // to the title's corner.
    r.moveTopLeft(QPoint(kTitleLeft, titleTop_));
    return r;
}

// A title 400 pixels wide gives a window of 580 and a line and bar of 485; one of 300 would give
// 480, so the minimum of 500 holds and the bar gets 405.
void TfmqxProgressBar::ApplyWidthRule() {
    int w = std::max(kMinClientWidth, TitleRect().width() + 180);
    if (width() != w) resize(w, height());
    bvl1_->resize(w - 95, bvl1_->height());
    bar_->resize(bvl1_->width(), bar_->height());
}

void TfmqxProgressBar::SetTitle(const QString& title) {
    title_ = title;
    ApplyWidthRule();
    update();
}

void TfmqxProgressBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // Measured again at each paint, so a font or screen changed after SetTitle is taken into
    // account.
    ApplyWidthRule();
    QPainter p(this);
    p.setFont(font());
    p.drawText(TitleRect(), kTextFlags, title_);
}

TqxProgressBar::TqxProgressBar(bool simple, QObject* owner)
    : QObject(owner), window_(std::make_unique<TfmqxProgressBar>()) {
    // The bar is hidden but still counts, so StepIt ends the simple window at the maximum as well.
    if (simple) {
        window_->SetTitleTop(18);
        window_->MainProgressBar()->hide();
        window_->bvl1()->hide();
    }
}

TqxProgressBar::~TqxProgressBar() = default;

void TqxProgressBar::Start() {
    // Without this test a second Start would save the wait cursor as the one to restore.
    if (!IsWaiting) {
        ASavedCursor = ScreenCursor();
        SetScreenCursor(Qt::WaitCursor);
        IsWaiting = true;
    }
    // Centred on the main window when there is one, else on the screen.
    QWidget* main = QApplication::activeWindow();
    if (main == window_.get()) main = nullptr;
    QRect area = main ? main->frameGeometry()
                      : (window_->screen() ? window_->screen()->availableGeometry() : QRect());
    // In an area of 1000 x 600 at the origin, a window of 500 x 54 lands at (499 - 249, 299 - 26)
    // = (250, 273).
    if (area.isValid()) window_->move(area.center() - window_->rect().center());
    window_->show();
    // Lets the window paint now. User input stays queued, so a click cannot start another command
    // inside the running one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TqxProgressBar::StartWithTitle(const QString& title) {
    SetTitle(title);
    Start();
    window_->repaint();
}

void TqxProgressBar::SetTitle(const QString& title) {
    title_ = title;
    window_->SetTitle(title);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TqxProgressBar::SetMax(int value) {
    max_ = value;
    window_->MainProgressBar()->setMaximum(value);
}

// With a maximum of 3, the third call paints the full bar and then stops. A window hidden by Pause
// is shown again by the next step.
void TqxProgressBar::StepIt() {
    if (!window_->isVisible()) Start();
    QProgressBar* bar = window_->MainProgressBar();
    bar->setValue(std::min(bar->value() + 1, bar->maximum()));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (bar->value() >= bar->maximum()) Stop();
}

void TqxProgressBar::Stop() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window_->close();
    // Emptied for the next run after the window is closed, so the bar is not seen jumping back.
    window_->MainProgressBar()->setValue(0);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SetScreenCursor(ASavedCursor);
    IsWaiting = false;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The busy flag, the cursor and the bar's value stay as they are, so Resume goes on from the same
// place.
void TqxProgressBar::Pause() {
    if (IsWaiting) window_->hide();
}

void TqxProgressBar::Resume() {
    if (IsWaiting) window_->show();
}

namespace {

// The controllers belong to the application: they go when it is destroyed, before
// its windowing system goes (a post routine), and are made anew for a later one.
struct Controllers {
    std::unique_ptr<TqxProgressBar> full, plain;
    // At process exit without an application teardown the windowing system may be
    // gone already: leave the windows to the process end then.
    ~Controllers() {
        (void)full.release();
        (void)plain.release();
    }
};

std::unique_ptr<TqxProgressBar>& Slot(bool simple) {
    static Controllers c;
    return simple ? c.plain : c.full;
}

// Leaves both slots null, so Instance can create and register again for a later application.
void ReleaseControllers() {
    Slot(false).reset();
    Slot(true).reset();
}

TqxProgressBar& Instance(bool simple) {
    auto& slot = Slot(simple);
    if (!slot) {
        // Registered while neither controller exists, so one routine serves both. Qt drops its
        // post routines once they have run, hence the new registration after a release.
        if (!Slot(!simple)) qAddPostRoutine(ReleaseControllers);
        slot = std::make_unique<TqxProgressBar>(simple);
    }
    return *slot;
}

}  // namespace

TqxProgressBar& ProgressBarObject() { return Instance(false); }

TqxProgressBar& SimpleProgressBarObject() { return Instance(true); }

}  // namespace qx
