// The server settings dialog: ports, logging and the automatic backup. TSetupModel
// holds the dialog's state and rules (no display needed); TfmSetup binds it to
// widgets. SetupServer shows it for the server object. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "qxDateTime.h"
#include "qxServerClasses.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QWidget;

namespace qx {

struct TSetupModel {
    std::string HTTPPort = "7798", TCPPort = "7796";
    bool LogIt = false;
    bool AutoBackup = true;
    int TimeType = 0;   // 0 "天", 1 "周", 2 "月"
    int DayIndex = -1;  // week day (0 = Monday) or month day (0 = the 1st); -1 none chosen
    bool DayVisible = false;
    std::vector<std::string> DayItems;
    TDateTime Time;
    std::string BackupPath;
    std::vector<std::string> Profiles;  // account sets, the reserved one left out
    std::vector<bool> Checked;
    std::string LastBackupText;

    // FormCreate: the account sets and the backup settings of the server object.
    void Load(TqxServerObject& server);
    void ChangeTimeType(int index);  // fills the day list and shows it
    // OK. Empty when accepted (the backup settings are then saved into the server
    // object and its file); otherwise the message, with page the page to show.
    std::string Accept(TqxServerObject& server, int* page = nullptr);

    static std::vector<std::string> WeekDays();
    static std::vector<std::string> MonthDays();
};

// A port field as a number, def when it does not convert.
int PortOrDefault(const std::string& text, int def);

class TfmSetup : public QDialog {
    Q_OBJECT
public:
    TfmSetup(TqxServerObject& server, QWidget* parent = nullptr);
    // Message boxes go through this (tests replace it).
    std::function<void(const QString&)> ShowMessage;
    // The folder selection (caption, start folder): empty when none was chosen.
    std::function<QString(const QString&, const QString&)> ChooseFolder;

    QTabWidget* pages;
    QLineEdit *edHTTPPort, *edTCPPort, *edBackupPath;
    QCheckBox *cbxLog, *cbxAutoBackup;
    QListWidget* clbProfileList;
    QLabel* lbLastBackupTime;
    QComboBox *cbTimeType, *cbDay;
    QTimeEdit* dtTime;
    QPushButton *btnBrowse, *BitBtn1, *BitBtn2;

    void BitBtn1Click();

private:
    void toModel();
    void fromModel();
    void setControlEnable(bool enabled);
    TqxServerObject& server_;
    TSetupModel model_;
};

// Shows the dialog; on OK stores ports and logging and saves. askRestart is asked
// when a port changed (true: the caller ends the program). Answers whether OK.
bool SetupServer(TqxServerObject& server, QWidget* parent = nullptr,
                 std::function<bool(const QString&)> askRestart = {});

}  // namespace qx
