// The restore tool's only window: the check report, the verdict with its
// reasons, and the buttons to check again, restore and leave. The install root is
// given (the program's folder when started normally). While a restore runs the
// buttons are disabled and the window cannot be closed; installers are waited
// for off the UI thread.
#pragma once
#include <QWidget>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace qx {

// "青岚远航", or key "productname" of section "Product" of sysinfo.ini in the root.
std::string GetProductName(const std::string& installPath);

class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(std::string installPath, QWidget* parent = nullptr);

    QLabel* lbCaption;
    QLabel* cxLabel2;
    QPushButton* btnReCheck;
    QPlainTextEdit* mmSysInfo;
    QLabel* Label1;
    QLabel* lbStatus;
    QPlainTextEdit* mmReason;
    QPushButton* btnRestore;
    QPushButton* btnExit;
    QStatusBar* StatusBar1;

    bool Busy() const { return busy_; }

public slots:
    void FormCreate();
    void btnReCheckClick();
    void btnRestoreClick();
    void btnExitClick();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void showReasons(const std::string& reasons);
    void setBusy(bool busy);
    void appendLine(const std::string& line);

    std::string installPath_;
    bool busy_ = false;
};

}  // namespace qx
