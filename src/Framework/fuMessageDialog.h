// The client's own message box: a word-wrapped text beside one of five icons and
// a row of up to three of five buttons; answers the button pressed, or pdrNone
// (5) when the window was closed without one. UI thread only.
#pragma once
#include <QDialog>

#include "qxTypes.h"

class QLabel;
class QPushButton;
class QFrame;

namespace qx {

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
    QLabel* Memo() const { return memo_; }
    // The picture of the dialog's type, shown at the icon's place (the others stay hidden).
    QLabel* Icon() const { return icon_; }
    QLabel* Image(TqxDialogType type) const { return images_[type]; }
    // The button the dialog starts on: the one at the default index; Enter presses
    // the button that has the focus.
    QPushButton* DefaultButton() const;
    // Places the message (measured at most half the screen wide) and sizes the window.
    void LayOutMessage();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void InitUI(const TqxButtonTypeArray& buttons);
    void Press(TqxButtonType type);
    void PlaceButtons();

    QString message_;
    int defaultIndex_;
    TqxDialogType type_;
    TqxDialogResult result_ = pdrNone;
    QPushButton* buttons_[5] = {};
    QPushButton* cancel_ = nullptr;
    QLabel *memo_, *icon_ = nullptr;
    QLabel* images_[5] = {};  // by TqxDialogType
    QFrame* bevel_;
    int lefts_[5] = {};  // each button's left in the 389-wide design
};

}  // namespace qx
