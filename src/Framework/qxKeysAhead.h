// Keys typed ahead of a modal window: while a dialog opens, the keys typed on
// (a scanner's codes) are held instead of being lost to the modal block, in
// order, and go where the clerk means them:
// - a window the clerk's key asked for (kfDialog: a serial window, a selection
//   window, a card) takes them once it shows: a key typed after a window was
//   asked for goes into that window. A window that takes no typed text (its focus
//   on a list, as the batch window's) takes the keys that are no text (the
//   Returns, the arrows); a scan (text and its Return) goes on behind it instead;
// - a box the clerk did not ask for (kfBehind: a refusal, a question, an error)
//   leaves them all to the window behind it, keyed in once it has gone; so are
//   the commands of that window (Ctrl+S ...) the box is given (KeepForBehind).
// Keys reaching a dialog after it has closed go behind it. Mouse presses on the
// window behind go nowhere meanwhile, as the dialog's modality says.
// Keys come to a standing dialog at two paces: a person's, and a scanner's (every
// key within kScanGapMs of the one before). A box (kfBehind), or a dialog whose
// focus does nothing with letters (a button, a quiet list: LettersPressButtons),
// takes a key only at a person's pace: a key that could begin a scan waits
// kScanGapMs for the next; a scan goes behind with the rest of it, in order (a box
// never takes its letters or its Enter from a scan). Elsewhere
// (a text field, a list that searches as letters come) the keys go in as typed.
// A wait for the server (kfServer, no dialog) holds every key of the window the
// keyboard works in until the call has come back, and then keys them in there.
// One holder per dialog (or wait), made on the stack around its event loop;
// holders nest (an inner one hands its keys to the dialog behind it), and keys
// keyed into a window that open the next dialog are held again by the next, to
// any depth. UI thread only.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QKeyEvent;
class QTimer;
class QWidget;

namespace qx {

class TqxKeysAhead : public QObject {
public:
    enum TqxKeysFor { kfDialog, kfBehind, kfServer };

    // Starts holding the keys of the window the keyboard works behind the dialog
    // and takes those already on their way (the dialog is not shown yet); while
    // keys keep coming in (a scanner's), the dialog waits until they stop.
    explicit TqxKeysAhead(QDialog& ADialog, TqxKeysFor AFor = kfDialog);
    // A wait for the server: holds the keys of the window the keyboard works in
    // (and mouse presses on it go nowhere), taking nothing now.
    TqxKeysAhead();
    // Ends the hold and keys what it held for the window behind into it.
    ~TqxKeysAhead() override;
    TqxKeysAhead(const TqxKeysAhead&) = delete;
    TqxKeysAhead& operator=(const TqxKeysAhead&) = delete;

    // The window whose keys the dialog holds (none: it holds nothing).
    QWindow* WindowBehind() const { return behind_; }
    // Keys held by a dialog are on their way to the window they were held for.
    static bool KeysOnTheirWay();
    // The key is one a dialog held and keys in again (no shortcut saw it typed: a
    // window runs its command of that key itself).
    static bool IsKeyedAgain(const QEvent* AEvent);
    // A key the dialog was given that is the window behind's (a command the dialog
    // has not): keyed into that window, after the keys held before it, once the
    // dialog has gone. False without a window behind.
    bool KeepForBehind(const QKeyEvent& AKey);
    // A widget over the window behind that takes the mouse meanwhile (a wait's
    // 取消), and a key press it takes instead of holding it (true: taken).
    void LetThrough(QWidget* AWidget) { through_ = AWidget; }
    void SetKeyTaker(std::function<bool(const QKeyEvent&)> ATaker) { taker_ = std::move(ATaker); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window keys go to behind the dialog: one that keys held by a dialog
    // before are still on their way to, else the focus window unless it is the
    // dialog or a dialog already hidden, else the dialog's parent's window.
    static QWindow* FindWindowBehind(QDialog* ADialog);
    // The focused control takes typed text (a text or number field).
    static bool TakesText(QWidget* AFocus);
    bool Behind(QObject* target) const;
    bool InDialog(QObject* target) const;
    void Hold(QEvent* event);
    // The dialog has shown: the keys held go into it, as TqxKeysFor says.
    void Deliver();
    // A key aimed at the standing dialog whose focus takes no text, judged by its
    // pace: true when it is held (waiting, or behind with its scan).
    bool ByPace(QKeyEvent* event);
    // No key followed the one waiting within kScanGapMs: a person's, keyed into the dialog.
    void PaceDecided();
    // Milliseconds since the last key press aimed at the dialog (its time stamps, or
    // the clock for keys without one).
    qint64 SinceLastPress(const QKeyEvent& AKey) const;
    // The dialog shows once keys have not come for kQuietMs, and waits at most
    // kLongestMs; a key within kScanGapMs of the one before is the same scan.
    static constexpr int kQuietMs = 100, kLongestMs = 3000, kScanGapMs = 50;
    TqxKeysFor for_;
    QPointer<QWindow> behind_;
    QPointer<QDialog> dialog_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    size_t presses_ = 0;
    QElapsedTimer lastHeld_;  // since the last key pressed that was held
    bool deliveryDue_ = false;
    // The dialog takes typed text: keys aimed behind it go into it while it stands.
    bool intoDialog_ = false;
    // Pace at a dialog that takes no text: the keys waiting for the next one, the
    // keys pressed into the dialog and behind it (their releases follow them).
    std::vector<std::unique_ptr<QKeyEvent>> waiting_;
    std::vector<int> pressedIn_, pressedBehind_;
    bool scanning_ = false;  // the keys coming are a scan's, going behind
    QElapsedTimer lastPress_;
    unsigned long lastStamp_ = 0;
    QTimer* paceTimer_ = nullptr;
    // The key last judged by its pace (a key passed on from the dialog's window to
    // its focused control is the same event: judged once).
    struct Judged {
        const QEvent* event = nullptr;
        int type = 0, key = 0;
        unsigned long stamp = 0;
    } judged_;
    bool JudgedAlready(const QKeyEvent& AKey);
    QPointer<QWidget> through_;
    std::function<bool(const QKeyEvent&)> taker_;
};

}  // namespace qx
