// The account-set dialogs of the control window: a new account set's name, an
// account set to attach, a definition to edit, the place of a backup file. Each
// validates before it closes with OK through a rule function that tests call
// without a display; the windows only bind them. Main thread only.
#pragma once
#include <functional>
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qx {

using ProfileExistsFn = std::function<bool(const std::string&)>;

// Database and backup file filters of the file selections.
inline constexpr const char* kDatabaseFilter = "账套数据库文件(*.QDB);;所有文件(*.*)";
inline constexpr const char* kBackupFilter = "账套备份文件(*.QBK);;所有文件(*.*)";

// Each answers the message to show, empty when the input is accepted.
std::string CheckInputProfile(const std::string& name, const ProfileExistsFn& exists);
std::string CheckAttachProfile(const std::string& name, const std::string& dbName, bool remote,
                               const std::string& server, const ProfileExistsFn& exists);
// editing: the definition exists already, its file must exist.
std::string CheckCreateProfile(bool skipFileCheck, const std::string& name, const std::string& dbName,
                               const std::string& userName);
// ".QBK" added to a chosen file without an extension.
std::string BackupFileWithExtension(const std::string& fileName);

class TqxProfileDialog : public QDialog {
    Q_OBJECT
public:
    explicit TqxProfileDialog(QWidget* parent);
    // Message boxes ("提示", information) go through this (tests replace it).
    std::function<void(const QString&)> ShowMessage;

protected:
    void refuseOrAccept(const std::string& message);
};

class TfmInputProfile : public TqxProfileDialog {
    Q_OBJECT
public:
    TfmInputProfile(ProfileExistsFn exists, QWidget* parent = nullptr);
    QLineEdit* edProfileName;
    QPushButton *btnOk, *btnCancel;
    void btnOkClick();

private:
    ProfileExistsFn exists_;
};

class TfmAttachProfile : public TqxProfileDialog {
    Q_OBJECT
public:
    TfmAttachProfile(ProfileExistsFn exists, QWidget* parent = nullptr);
    QLineEdit *edProfileName, *edServer, *edDBName, *edUserName, *edPassword;
    QRadioButton *rbLocal, *rbRemote;
    QPushButton *Button1, *BitBtn1, *BitBtn2;
    void BitBtn1Click();

private:
    ProfileExistsFn exists_;
};

class TfmCreateProfile : public TqxProfileDialog {
    Q_OBJECT
public:
    explicit TfmCreateProfile(QWidget* parent = nullptr);
    bool SkipFileCheck = false;
    // Editing: whether a changed name is another account set's (then refused).
    ProfileExistsFn NameTaken;
    QLineEdit *edProfileName, *edDBName, *edUserName, *edPassword;
    QPushButton *Button1, *Button2, *BitBtn1, *BitBtn2;
    void BitBtn1Click();
};

class TfmInputBackupFile : public TqxProfileDialog {
    Q_OBJECT
public:
    explicit TfmInputBackupFile(QWidget* parent = nullptr);
    // Where "浏览" starts while the field is empty (the default backup file).
    std::string DefaultFile;
    QLineEdit* edFileName;
    QPushButton *Button1, *BitBtn1, *BitBtn2;
};

}  // namespace qx
