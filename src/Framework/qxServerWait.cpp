#include "qxServerWait.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <array>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

#include "qxClientUtils.h"
#include "qxKeysAhead.h"

namespace qx {

namespace {

// The window's lists painted again once the code that waited has gone on (after the
// modal window it may open meanwhile, a refusal, has closed): while it waited they
// may have painted rows it was changing.
void RepaintWhenSettled(QPointer<QWidget> AWindow, QPointer<QWidget> AModal) {
    QTimer::singleShot(50, AWindow.data(), [AWindow, AModal] {
        if (!AWindow) return;
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != AModal.data()) {
            RepaintWhenSettled(AWindow, AModal);
            return;
        }
        // The lists read their rows as they paint: theirs is what may be stale.
        for (QAbstractItemView* view : AWindow->findChildren<QAbstractItemView*>())
            if (view->isVisible()) view->viewport()->update();
    });
}

int waits = 0;  // calls of the screen's thread waiting now (nested)

// Objects whose deletion was asked for (deleteLater) while a call waits are deleted
// once it has come back: the code that made the call (a window's showing, a list
// Qt walks meanwhile) still holds them.
class TqxDeletesAfter : public QObject {
public:
    TqxDeletesAfter() { qApp->installEventFilter(this); }
    ~TqxDeletesAfter() override {
        qApp->removeEventFilter(this);
        for (auto& o : asked_)
            if (o) o->deleteLater();
    }
    TqxDeletesAfter(const TqxDeletesAfter&) = delete;
    TqxDeletesAfter& operator=(const TqxDeletesAfter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::DeferredDelete) return false;
        asked_.emplace_back(watched);
        return true;
    }

private:
    std::vector<QPointer<QObject>> asked_;
};

QWidget* WidgetOf(QWindow* AWindow) {
    if (!AWindow) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == AWindow) return w;
    return nullptr;
}
}  // namespace

// ---- TqxServerWaitPanel ----

TqxServerWaitPanel::TqxServerWaitPanel(QWidget* AWindow) : QFrame(AWindow) {
    setObjectName("pnlServerWait");
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setStyleSheet("#pnlServerWait{background:#fff8dc;border:1px solid #b08d2c;}");
    // The focus stays where the clerk types: the keys wait for it.
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 8, 8);
    text_ = new QLabel(this);
    text_->setObjectName("lblServerWait");
    cancel_ = new QPushButton(QString::fromUtf8("取 消[Esc]"), this);
    cancel_->setObjectName("btnServerWaitCancel");
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->hide();
    QObject::connect(cancel_, &QPushButton::clicked, cancel_, [this] { givenUp_ = true; });
    row->addWidget(text_);
    row->addWidget(cancel_);
}

void TqxServerWaitPanel::Show(int ASeconds, bool ACanGiveUp) {
    canGiveUp_ = ACanGiveUp;
    QString text = QString::fromUtf8("正在等待服务器应答……");
    if (ASeconds > 0) text += QString::fromUtf8("（已等待 %1 秒）").arg(ASeconds);
    text_->setText(text);
    cancel_->setVisible(ACanGiveUp);
    Place();
    if (!isVisible()) show();
    raise();
}

void TqxServerWaitPanel::Place() {
    adjustSize();
    QWidget* over = parentWidget();
    if (!over) return;
    move(std::max(0, (over->width() - width()) / 2), std::max(0, (over->height() - height()) / 2));
}

// ---- TqxServerWait ----

TqxServerWait::TqxServerWait() : dispatcher_(QAbstractEventDispatcher::instance(QThread::currentThread())) {}

void TqxServerWait::Forget() {
    std::lock_guard l(m_);
    dispatcher_ = nullptr;
}

void TqxServerWait::Wake() {
    std::lock_guard l(m_);
    if (dispatcher_) dispatcher_->wakeUp();
}

bool TqxServerWait::Wakes(const QAbstractEventDispatcher* ADispatcher) {
    std::lock_guard l(m_);
    return dispatcher_ == ADispatcher;
}

bool TqxServerWait::Waiting() { return waits > 0; }

bool TqxServerWait::ReadsOnly(const std::string& AOperation) {
    static const std::array<const char*, 10> kReading = {"Get", "Is", "Check", "Can", "Query", "Load",
                                                         "Next", "Prev", "ExecuteQuery", "SQLGetData"};
    for (const char* p : kReading)
        if (AOperation.rfind(p, 0) == 0) return true;
    static const std::array<const char*, 5> kLookups = {"BillCodeToId", "BillIdToCode", "BillTypeCodeToId",
                                                        "AccountIdBelongTo", "BaseInfoObjectExists"};
    for (const char* p : kLookups)
        if (AOperation.rfind(p, 0) == 0) return true;
    return false;
}

void TqxServerWait::Wait(remoting::CallInFlight& ACall) {
    ++waits;
    struct Count {
        ~Count() { --waits; }
    } count;
    TqxDeletesAfter deletes;
    TqxKeysAhead keys;
    QElapsedTimer since;
    since.start();
    QPointer<TqxServerWaitPanel> panel;
    bool busyCursor = false;
    struct Gone {
        QPointer<TqxServerWaitPanel>& p;
        bool& cursor;
        QElapsedTimer& since;
        ~Gone() {
            if (cursor) QGuiApplication::restoreOverrideCursor();
            QPointer<QWidget> window = p ? p->window() : QApplication::activeWindow();
            delete p.data();
            // What was painted while the caller was between two states is painted again.
            if (window && since.elapsed() >= kRepaintAfterMs) RepaintWhenSettled(window, QApplication::activeModalWidget());
        }
    } gone{panel, busyCursor, since};
    // Esc is the panel's 取消 while it offers one; otherwise held as every key.
    keys.SetKeyTaker([&panel](const QKeyEvent& k) {
        if (!panel || !panel->CanGiveUp() || k.key() != Qt::Key_Escape || k.modifiers() != Qt::NoModifier) return false;
        panel->GiveUp();
        return true;
    });
    // Timers wake the loop to show the panel and count the seconds.
    QTimer show;
    show.setSingleShot(true);
    show.start(kShowAfterMs);
    QTimer seconds;
    seconds.start(1000);
    while (!ACall.Ended()) {
        const bool canGiveUp = !ACall.Sent() || ReadsOnly(ACall.Operation());
        if (!panel && since.elapsed() >= kShowAfterMs) {
            if (QWidget* over = WidgetOf(keys.WindowBehind() ? keys.WindowBehind() : QGuiApplication::focusWindow())) {
                panel = new TqxServerWaitPanel(over);
                keys.LetThrough(panel);
            }
            QGuiApplication::setOverrideCursor(Qt::BusyCursor);
            busyCursor = true;
        }
        if (panel) {
            if (panel->GivenUp()) {
                ACall.Cancel();
                Abort();
            }
            panel->Show(static_cast<int>(since.elapsed() / 1000), canGiveUp);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

namespace {
// Work beside the screen, as its wait sees it: gone out at once, never given up.
class TqxWorkBeside : public remoting::CallInFlight {
public:
    const std::string& Service() const override { return none_; }
    const std::string& Operation() const override { return none_; }
    bool Sent() const override { return true; }
    bool Ended() const override { return ended; }
    void Cancel() override {}
    std::atomic<bool> ended{false};
    std::exception_ptr error;

private:
    std::string none_;
};
}  // namespace

void RunBeside(const std::function<void()>& AWork) {
    const std::shared_ptr<remoting::CallWaiter> waiter = remoting::CurrentCallWaiter();
    if (!waiter) {
        AWork();
        return;
    }
    auto work = std::make_shared<TqxWorkBeside>();
    std::thread beside([work, waiter, AWork] {
        try {
            AWork();
        } catch (...) {
            work->error = std::current_exception();
        }
        work->ended = true;
        waiter->Wake();
    });
    // Joined however the wait ends: what the work refers to lives as long as it runs.
    struct Join {
        std::thread& t;
        ~Join() {
            if (t.joinable()) t.join();
        }
    } join{beside};
    waiter->Wait(*work);
    if (work->error) std::rethrow_exception(work->error);
}

void InstallServerWait() {
    auto current = std::dynamic_pointer_cast<TqxServerWait>(remoting::CurrentCallWaiter());
    auto* now = QAbstractEventDispatcher::instance(QThread::currentThread());
    if (current && current->Wakes(now)) return;
    auto wait = std::make_shared<TqxServerWait>();
    // Once the application quits its dispatcher goes: the helpers wake nothing.
    if (auto* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [w = std::weak_ptr<TqxServerWait>(wait)] {
            if (auto p = w.lock()) p->Forget();
        });
    remoting::SetCallWaiter(wait);
}

}  // namespace qx
