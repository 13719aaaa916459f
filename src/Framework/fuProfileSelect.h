// The server and account-set dialog "服务器账套选择": server (with the history of
// servers), port and the account set, whose list comes from the server's assist
// endpoint when it opens. UI thread only.
#pragma once
#include <QComboBox>
#include <QDialog>

#include "qxDialog.h"
#include <QLineEdit>
#include <QPushButton>

namespace qx {

class TqxProfileSelector;

class TfmProfileSelect : public TqxDialog {
    Q_OBJECT
public:
    explicit TfmProfileSelect(TqxProfileSelector* selector, QWidget* parent = nullptr);
    QComboBox* edServer;
    QLineEdit* edPort;
    QComboBox* cbProfiles;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    // Fills the account-set list from the server's endpoint (the list opening).
    void cbProfilesPropertiesInitPopup();
    // "请选择账套！" without an account set; else takes the choice and closes.
    void btnOkClick();

private:
    TqxProfileSelector* selector_;
};

}  // namespace qx
