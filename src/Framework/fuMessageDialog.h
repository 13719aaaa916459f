// The client's own message box: a word-wrapped text beside one of five icons and
// a row of up to three of five buttons; answers the button pressed, or pdrNone
// (5) when the window was closed without one. The text wraps at half the screen's
// width (a word longer than that anywhere) and scrolls when it is taller than the
// screen, so the box and its buttons stay on the screen. UI thread only.
#pragma once
#include <QDialog>

#include "qxTypes.h"

class QLabel;
class QPushButton;
class QFrame;
class QTextEdit;

namespace qx {

class TqxKeysAhead;

class TfmMessageDialog : public QDialog {
    Q_OBJECT
public:
    // defaultIndex: position in buttons of the default button.
    TfmMessageDialog(const std::string& message, const std::string& caption, TqxDialogType type,
                     const TqxButtonTypeArray& buttons, int defaultIndex);
    static TqxDialogResult ShowDialog(const std::string& message, const std::string& caption, TqxDialogType type,
                                      const TqxButtonTypeArray& buttons, int defaultIndex);

    TqxDialogResult Result() const { return result_; }
    QPushButton* Button(TqxButtonType type) const { return buttons_[type]; }
    QPushButton* CancelButton() const { return cancel_; }
    // The message as shown (read-only, no frame; line breaks of any kind as lines).
    QTextEdit* Memo() const { return memo_; }
    QString Text() const;
    // The picture of the dialog's type, shown at the icon's place (the others stay hidden).
    QLabel* Icon() const { return icon_; }
    QLabel* Image(TqxDialogType type) const { return images_[type]; }
    // The button the dialog starts on: the one at the default index; Enter presses
    // the button that has the focus.
    QPushButton* DefaultButton() const;
    // Places the message (measured at most half the screen wide, at most the screen's
    // height less the box's own) and sizes the window.
    void LayOutMessage();
    // Commands of the window behind typed while the box stands (Ctrl+S, F5 ...):
    // kept and keyed into that window once the box has gone, the box naming them
    // meanwhile ("关闭后执行：Ctrl+S", whole: the box widens for it, a long list
    // wraps); without a holder they are named as not run.
    void SetKeysHolder(TqxKeysAhead* AKeys) { keys_ = AKeys; }
    QLabel* HeldKeys() const { return held_; }

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitUI(const TqxButtonTypeArray& buttons);
    void Press(TqxButtonType type);
    void PlaceButtons();
    // The named commands' width on one line (0: none named), the room left of the
    // buttons in a box of AWidth, and the height they take there.
    int HeldKeysWidth() const;
    int HeldKeysRoom(int AWidth) const;
    int HeldKeysHeight(int AWidth) const;

    QString message_;
    int defaultIndex_;
    TqxDialogType type_;
    TqxDialogResult result_ = pdrNone;
    QPushButton* buttons_[5] = {};
    QPushButton* cancel_ = nullptr;
    QTextEdit* memo_;
    QLabel* icon_ = nullptr;
    QLabel* images_[5] = {};  // by TqxDialogType
    QFrame* bevel_;
    TqxKeysAhead* keys_ = nullptr;
    QLabel* held_;
    QStringList heldNames_;
    int lefts_[5] = {};  // each button's left in the 389-wide design
};

}  // namespace qx
