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
    QLabel* Icon() const { return icon_; }
    // Whether a tip reports a success ("保存成功"): it shows the information
    // picture; every other tip is a refusal or warning and shows the warning one.
    static bool ReportsSuccess(const QString& message);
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
    QLabel *memo_, *icon_;
    QFrame* bevel_;
    int lefts_[5] = {};  // each button's left in the 389-wide design
};

}  // namespace qx
