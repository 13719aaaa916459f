// Calls the screen's thread makes wait beside it (remoting::CallWaiter, installed
// for the UI thread by TqxFramework::AppInit): the call runs on a helper thread and
// the screen's event loop turns meanwhile. Windows paint, the keep-alive's news
// arrives (a silent server ends the call within seconds), and the keys typed are
// held for the window they were typed in (TqxKeysAhead, kfServer) and keyed in
// there, in order, once the call has come back; mouse presses on that window go
// nowhere and its close box waits. After kShowAfterMs a panel over the window says
// that it waits and for how long; where the call can be given up safely (it has
// not gone out yet, or it only reads) the panel offers 取消 (and Esc), which ends
// the call with the silent abort. Waits nest (a call made inside a wait has its
// own). UI thread only, but Wake (any thread).
#pragma once
#include <QFrame>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "qxClient.h"

class QAbstractEventDispatcher;
class QLabel;
class QPushButton;

namespace qx {

// The panel over the window a call waits for.
class TqxServerWaitPanel : public QFrame {
public:
    explicit TqxServerWaitPanel(QWidget* AWindow);
    // The seconds waited so far, and whether 取消 is offered now.
    void Show(int ASeconds, bool ACanGiveUp);
    bool GivenUp() const { return givenUp_; }
    void GiveUp() { givenUp_ = true; }
    bool CanGiveUp() const { return canGiveUp_; }
    QPushButton* CancelButton() const { return cancel_; }

private:
    void Place();
    QLabel* text_;
    QPushButton* cancel_;
    bool canGiveUp_ = false;
    bool givenUp_ = false;
};

class TqxServerWait : public remoting::CallWaiter {
public:
    static constexpr int kShowAfterMs = 400;
    // A wait this long has let the window paint while its caller was mid-way: it is painted again after.
    static constexpr int kRepaintAfterMs = 100;
    // The event dispatcher of the thread that installs it (woken by the helpers).
    TqxServerWait();
    void Wait(remoting::CallInFlight& ACall) override;
    void Wake() override;
    // The thread's event loop is gone (the application quits): nothing wakes it any more.
    void Forget();
    // Whether it wakes that dispatcher.
    bool Wakes(const QAbstractEventDispatcher* ADispatcher);

    // A call of the screen's thread waits now (a timer's work may wait for it).
    static bool Waiting();
    // An operation that changes nothing on the server: given up, nothing is lost.
    static bool ReadsOnly(const std::string& AOperation);

private:
    std::mutex m_;
    QAbstractEventDispatcher* dispatcher_ = nullptr;
};

// Makes the calling thread's calls wait beside it (once; again after the
// application object changed).
void InstallServerWait();

// Runs work that waits on the network but is no call by name (a connection tried,
// the assist endpoint asked) on a helper thread while the calling thread waits as
// for a call (its keys held, the panel after a moment, nothing to give up); on a
// thread without a waiter, in place. Its exception passes to the caller.
void RunBeside(const std::function<void()>& AWork);

}  // namespace qx
