// The restore: the steps that repair an installation, in this order: the install
// information file, the run-time packages, the shortcuts, then (with the server
// part) the account-set list and the database engine. Each step reports one line
// per action through the hooks; a failing step throws ERestoreError with its
// message and cause and the later steps do not run. Every file is copied to the
// backup folder before it is rewritten. Nothing is uninstalled. UI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qxRestoreFiles.h"
#include "qxRestoreSysInfo.h"

namespace qx {

// What the restore needs of its window.
struct TqxRestoreHooks {
    std::function<void(const std::string&)> Log;        // one report line
    std::function<bool(const std::string&)> Confirm;    // a yes/no question; true for "是"
    // Runs a blocking wait to its end while the window stays alive.
    std::function<void(const std::function<void()>&)> Wait;
};

class TqxRestoreController;

class TqxShortcutManager {
public:
    explicit TqxShortcutManager(TqxRestoreController& controller) : Controller(controller) {}
    void ReadGroupName();
    void LoadShortcuts();
    void CreateShortcuts();

    std::vector<TqxShortcutInfo> DesktopList, GroupList;
    std::string GroupName;
    std::string GroupDir;

private:
    void write(const TqxShortcutInfo& s, const char* kind);
    TqxRestoreController& Controller;
};

class TqxFBManager {
public:
    explicit TqxFBManager(TqxRestoreController& controller) : Controller(controller) {}
    TqxRestoreSysInfo& GetSysInfo();
    void InstallEngine();
    void CopyUdfLibrary();
    void RestoreEngine();

private:
    TqxRestoreController& Controller;
};

class TqxProfileManager {
public:
    explicit TqxProfileManager(TqxRestoreController& controller) : Controller(controller) {}
    void RepairProfiles();

private:
    TqxRestoreController& Controller;
};

class TqxRestoreController {
public:
    TqxRestoreController(const std::string& installPath, TqxRestoreHooks hooks);
    TqxRestoreController(const TqxRestoreController&) = delete;
    TqxRestoreController& operator=(const TqxRestoreController&) = delete;

    TqxRestoreSysInfo& SysInfo() { return *SysInfo_; }
    std::string GetConfigFileName() const { return SysInfo_->ConfigFileName; }
    std::string GetInstallPath() const { return SysInfo_->InstallPath; }

    void Restore();
    void InstallMsxml();  // the run-time packages

    // Installs packages after the user agreed; throws `failMessage` with the cause.
    void InstallPackages(const std::vector<std::string>& packages, const std::string& failMessage);
    void Log(const std::string& line);
    TqxRestoreBackup& Backup() { return backup_; }

    std::unique_ptr<TqxShortcutManager> ShortcutManager;
    std::unique_ptr<TqxFBManager> FBManager;
    std::unique_ptr<TqxProfileManager> ProfileManager;

private:
    std::unique_ptr<TqxRestoreSysInfo> SysInfo_;
    TqxRestoreHooks hooks_;
    TqxRestoreBackup backup_;
};

}  // namespace qx
