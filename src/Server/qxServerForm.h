// TServerForm: the control window of window mode. Account-set list, connections
// page, tray icon; server code reaches it only through posted events whose types
// are the window-message numbers (qxServerWindow.h).
#pragma once
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QIcon;
class QLabel;
class QTableWidget;
class QTabWidget;

namespace qx {

class TServerDataModule;

// The server's icon (window, tray), drawn at the usual sizes.
QIcon ServerIcon();
// Qt's own Chinese texts (buttons 确定/取消/是/否, file dialogs) from the
// installed qtbase catalogue; false when it is not installed.
bool LoadChineseTranslations();

class TServerForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TServerForm(TServerDataModule& dataModule);
    ~TServerForm() override;

    void RefreshProfileList(const std::string& name, bool reReadVersions);
    void RefreshConnectionInfo();
    std::string GetSelectedProfileName();
    void ShowFromTray();
    // The first showing: into the tray when there is one, else visible and filled.
    void ShowAtStart();
    // What the start found and mended (interrupted backups and restores), shown
    // without stopping the server.
    void ShowStartReport(const std::vector<std::string>& lines);
    // Stop by signal: the window closes without asking.
    void StopBySignal();
    // The window's place and size, kept in Config/qxServerWindow.ini.
    static std::string GeometryFileName();

    QTabWidget* Pages = nullptr;
    QTableWidget* sgProfiles = nullptr;
    QTableWidget* sgUsers = nullptr;
    QLabel *lbDBVersion = nullptr, *lbDBClientVersion = nullptr, *lbConnectedUserCount = nullptr,
           *lbSessionCount = nullptr;
    QLabel *StatusPort = nullptr, *StatusIP = nullptr;
    QAction *actNew = nullptr, *actEdit = nullptr, *actDelete = nullptr, *actAttach = nullptr, *actBackup = nullptr,
            *actRestore = nullptr, *actUpgrade = nullptr, *actRefresh = nullptr, *actSetup = nullptr, *actExit = nullptr;

protected:
    void customEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void saveGeometrySetting();
    void actNewExecute();
    void actEditExecute();
    bool EditProfile(const std::string& name);
    void actAttachExecute();
    void actRestoreExecute();
    void actDeleteExecute();
    void actBackupExecute();
    void actRefreshExecute();
    void actUpgradeExecute();
    void actSetupExecute();
    void actExitExecute();
    TServerDataModule& dm_;
    QSystemTrayIcon* tray_ = nullptr;
    std::recursive_mutex cs_;
    bool exiting_ = false;
    bool stopping_ = false;
};

}  // namespace qx
