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
// window behind go nowhere meanwhile, as the dialog's modality says. One holder
// per dialog, made on the stack around its event loop; holders nest (an inner one
// hands its keys to the dialog behind it), and keys keyed into a window that open
// the next dialog are held again by the next, to any depth. UI thread only.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <vector>

class QDialog;
class QKeyEvent;
class QWidget;

namespace qx {

class TqxKeysAhead : public QObject {
public:
    enum TqxKeysFor { kfDialog, kfBehind };

    // Starts holding the keys of the window the keyboard works behind the dialog
    // and takes those already on their way (the dialog is not shown yet); while
    // keys keep coming in (a scanner's), the dialog waits until they stop.
    explicit TqxKeysAhead(QDialog& ADialog, TqxKeysFor AFor = kfDialog);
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window keys go to behind the dialog: one that keys held by a dialog
    // before are still on their way to, else the focus window unless it is the
    // dialog or a dialog already hidden, else the dialog's parent's window.
    static QWindow* FindWindowBehind(QDialog& ADialog);
    // The focused control takes typed text (a text or number field).
    static bool TakesText(QWidget* AFocus);
    bool Behind(QObject* target) const;
    bool InDialog(QObject* target) const;
    void Hold(QEvent* event);
    // The dialog has shown: the keys held go into it, as TqxKeysFor says.
    void Deliver();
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
};

}  // namespace qx
