// The login window "系统登录": user list of the account set, password, the link
// to the account-set dialog, "记住密码", the status line and the progress of the
// steps after login (message 1138). Binds the login object; all checks and the
// login itself are the object's. UI thread only.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>

#include "qxDialog.h"
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace qx {

class TqxLoginObject;

class TfmLogin : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmLogin(TqxLoginObject& login, QWidget* parent = nullptr);
    ~TfmLogin() override;

    QComboBox* cbUserList;
    QLineEdit* edPassword;
    QLabel* lbProfileLink;
    QCheckBox* ckStorePassWord;
    QPushButton* btnLogin;
    QPushButton* btnCancel;
    QProgressBar* pbLogin;
    QLabel* lbStatus;
    QLabel* lbSeriesName;

    void FillLoginInfo();
    void UpdateStatus();
    // The login button's work; false when the login did not happen.
    bool btnLoginClick();
    void cxLabel1Click();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void SetLoginObject();
    TqxLoginObject& login_;
};

}  // namespace qx
