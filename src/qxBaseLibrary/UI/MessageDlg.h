// Modal message boxes with Chinese button captions ("是(&Y)", "否(&N)", "确定(&O)"):
// an icon, the message as it stands (its own line breaks only), a row of buttons
// given as texts, a title and an optional screen position. A button's result is
// its position + 1; Esc gives the cancel button's result, or 0 without one.
// Ctrl+C copies the whole box as text; when the clipboard fails, the failure
// goes to the application's error display and the box stays. GUI thread only;
// needs a QApplication.
#pragma once
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "qxApplicationErrors.h"

class QLabel;
class QPushButton;

namespace qx {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

class TMessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMessageDialog(QWidget* parent = nullptr);

    QLabel* Image() const { return image_; }
    QLabel* Message() const { return message_; }
    const std::vector<QPushButton*>& Buttons() const { return buttons_; }
    int HelpContext = 0;
    std::string HelpFile;
    // Five lines of 27 "-" around the title, the message and the captions
    // (each followed by three blanks, "&" removed), lines ended by CR LF.
    std::string CopyText() const;

signals:
    // The help button was pressed; the dialog stays open.
    void HelpRequested(int context, const QString& file);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // Puts the copied text on the clipboard (throws when it cannot).
    virtual void CopyToClipboard(const std::string& text);

private:
    friend std::unique_ptr<TMessageDialog> CreateMessageDialog(const std::string&, TMsgDlgType,
                                                               const std::vector<std::string>&, int, int, int, int);
    QLabel* image_;
    QLabel* message_;
    std::vector<QPushButton*> buttons_;
    std::string text_;
    int cancelIndex_ = -1;
};

// Builds the dialog unshown; the caller owns it.
std::unique_ptr<TMessageDialog> CreateMessageDialog(const std::string& message, TMsgDlgType type,
                                                    const std::vector<std::string>& buttons, int defaultIndex,
                                                    int cancelIndex, int buttonWidth, int buttonHeight);
// Buttons 80 x 23; a help-button index within the buttons makes that button
// keep the dialog open (result 0). At X and Y when not negative, centred on the
// screen when both are. Returns the result of the button that closed it.
int ShowMessageDlg(const std::string& message, const std::string& title, TMsgDlgType type,
                   const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex, int helpIndex,
                   int helpContext, const std::string& helpFile, int x, int y);
int MessageDlgPos(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex, int x, int y);
int MessageDialog(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons, int defaultIndex, int cancelIndex);
int MessageDialog(const std::string& message, const std::string& title, TMsgDlgType type,
                  const std::vector<std::string>& buttons);
// "是(&Y)" and "否(&N)"; true when "是(&Y)" was pressed.
bool MessageDialog(const std::string& message, const std::string& title);
void ShowMessagePos(const std::string& message, const std::string& title, int x, int y);
void ShowMessage(const std::string& message, const std::string& title);
void ShowMessage(const std::string& message);  // the application's title
void ShowException(const std::string& message);
// The message with "." appended when its last character sorts after ".".
void ShowException(const std::exception& e);

}  // namespace qx
