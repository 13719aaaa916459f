// TServerForm: the control window of window mode. Account-set list, connections
// page, tray icon; server code reaches it only through posted events whose types
// are the window-message numbers (qxServerWindow.h).
#pragma once
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <mutex>
#include <string>

class QLabel;
class QTableWidget;
class QTabWidget;

namespace qx {

class TServerDataModule;

class TServerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TServerForm(TServerDataModule& dataModule);
    ~TServerForm() override;

    void RefreshProfileList(const std::string& name, bool reReadVersions);
    void RefreshConnectionInfo();
    std::string GetSelectedProfileName();
    void ShowFromTray();
    // Stop by signal: the window closes without asking.
    void StopBySignal();

    QTabWidget* Pages = nullptr;
    QTableWidget* sgProfiles = nullptr;
    QTableWidget* sgUsers = nullptr;
    QLabel *lbDBVersion = nullptr, *lbDBClientVersion = nullptr, *lbConnectedUserCount = nullptr,
           *lbSessionCount = nullptr;
    QLabel *StatusPort = nullptr, *StatusIP = nullptr;

protected:
    void customEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void actNewExecute();
    void actEditExecute();
    bool EditProfile(const std::string& name);
    void actAttachExecute();
    void actRestoreExecute();
    void actDeleteExecute();
    void actBackupExecute();
    void actRefreshExecute();
    void actSetupExecute();
    void actExitExecute();
    TServerDataModule& dm_;
    QSystemTrayIcon* tray_ = nullptr;
    std::recursive_mutex cs_;
    bool exiting_ = false;
    bool stopping_ = false;
};

}  // namespace qx
