// Keys typed ahead of a modal window: while a dialog opens and stands, the keys
// meant for the window behind it (a scanner's codes typed on while a look-up
// runs) are held instead of being lost to the modal block or taken by the
// dialog, and keyed into that window, in order, after the dialog has gone. Mouse
// presses on the window behind go nowhere meanwhile, as the dialog's modality
// says. One holder per dialog, made on the stack around its event loop; holders
// nest (an inner one hands its keys to the dialog behind it). UI thread only.
#pragma once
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
    // Starts holding the keys of the window that has the keyboard now and takes
    // those already on their way (the dialog is not shown yet); while keys keep
    // coming in (a scanner's), the dialog waits until they stop.
    explicit TqxKeysAhead(QDialog& ADialog);
    // Ends the hold and keys what it held into the window behind.
    ~TqxKeysAhead() override;
    TqxKeysAhead(const TqxKeysAhead&) = delete;
    TqxKeysAhead& operator=(const TqxKeysAhead&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Behind(QObject* target) const;
    // Keys coming in closer together than this are one scan; the dialog waits at most the longest.
    static constexpr int kQuietMs = 100, kLongestMs = 3000;
    QPointer<QWindow> behind_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    size_t presses_ = 0;
};

}  // namespace qx
