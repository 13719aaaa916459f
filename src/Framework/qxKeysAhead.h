// Keys typed ahead of a modal window: while a dialog opens and stands, the keys
// meant for the window behind it (a scanner's codes typed on while a look-up
// runs) are held instead of being lost to the modal block or taken by the
// dialog, and keyed into that window, in order, after the dialog has gone. Mouse
// presses on the window behind go nowhere meanwhile, as the dialog's modality
// says. One holder per dialog, made on the stack around its event loop; holders
// nest (an inner one hands its keys to the dialog behind it), and keys keyed in
// after one dialog that open the next are held again by the next, to any depth.
// A scan that began behind the dialog ends there: the rest of it, reaching the
// dialog within the same burst, goes behind too, as do keys that reach the
// dialog after it has closed. UI thread only.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <memory>
#include <vector>

class QDialog;
class QKeyEvent;

namespace qx {

class TqxKeysAhead : public QObject {
public:
    // Starts holding the keys of the window the keyboard works behind the dialog
    // and takes those already on their way (the dialog is not shown yet); while
    // keys keep coming in (a scanner's), the dialog waits until they stop.
    explicit TqxKeysAhead(QDialog& ADialog);
    // Ends the hold and keys what it held into the window behind.
    ~TqxKeysAhead() override;
    TqxKeysAhead(const TqxKeysAhead&) = delete;
    TqxKeysAhead& operator=(const TqxKeysAhead&) = delete;

    // The window whose keys the dialog holds (none: it holds nothing).
    QWindow* WindowBehind() const { return behind_; }
    // Keys held by a dialog that has gone are on their way back to their window.
    static bool KeysOnTheirWay();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window keys go to behind the dialog: one that keys held by a dialog
    // before are still on their way to, else the focus window unless it is the
    // dialog or a dialog already hidden, else the dialog's parent's window.
    static QWindow* FindWindowBehind(QDialog& ADialog);
    bool Behind(QObject* target) const;
    bool InDialog(QObject* target) const;
    void Hold(QEvent* event);
    // The dialog shows once keys have not come for kQuietMs, and waits at most
    // kLongestMs; a key within kScanGapMs of the one before is the same scan.
    static constexpr int kQuietMs = 100, kLongestMs = 3000, kScanGapMs = 50;
    QPointer<QWindow> behind_;
    QPointer<QDialog> dialog_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    size_t presses_ = 0;
    QElapsedTimer lastHeld_;  // since the last key pressed that was held
};

}  // namespace qx
