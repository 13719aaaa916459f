/*
 * Repairs an installation from the findings held in a TqxRestoreSysInfo. Restore drives the steps
 * in a fixed order, and the three managers hold a reference back to the controller, through which
 * they reach the findings, the log, the backup folder and the package installer. An item that is
 * skipped or refused is logged and the run goes on, while a thrown ERestoreError ends the run.
 * Nothing is rolled back then: the steps already finished stay in place.
 */
#include "qxRestoreController.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "qxRestoreProcess.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

// Shortens a path for the report. With root "/opt/qx/", "/opt/qx/RestoreBackup/a" gives
// "RestoreBackup/a"; a path that does not start with root comes back whole.
std::string Relative(const std::string& file, const std::string& root) {
    return file.rfind(root, 0) == 0 ? file.substr(root.size()) : file;
}

}  // namespace

// --- controller ---------------------------------------------------------------

TqxRestoreController::TqxRestoreController(const std::string& installPath, TqxRestoreHooks hooks)
    : hooks_(std::move(hooks)), backup_(installPath) {
    SysInfo_ = std::make_unique<TqxRestoreSysInfo>(installPath);
    // The backup is built a second time from SysInfo_->InstallPath, so that the copies and the
    // findings share one spelling of the root. The first one, in the initializer list, exists
    // because the class has no default constructor.
    backup_ = TqxRestoreBackup(SysInfo_->InstallPath);
    // The managers just store the reference to this object, so they can be made before the
    // constructor ends. Copying the controller is deleted because the copies would still point at
    // the old one.
    ShortcutManager = std::make_unique<TqxShortcutManager>(*this);
    FBManager = std::make_unique<TqxFBManager>(*this);
    ProfileManager = std::make_unique<TqxProfileManager>(*this);
}

void TqxRestoreController::Log(const std::string& line) {
    // The hook may be empty, and calling an empty std::function would throw.
    if (hooks_.Log) hooks_.Log(line);
}

void TqxRestoreController::Restore() {
    // A declined or failed installation throws here, so neither shortcuts nor account sets are
    // touched in that run.
    InstallMsxml();
    ShortcutManager->CreateShortcuts();
    if (SysInfo_->ServerInstalled()) {
        ProfileManager->RepairProfiles();
        FBManager->RestoreEngine();
    } else {
        Log("跳过：没有服务器程序 Server/qxServer，不修复账套配置和数据库引擎");
    }
}

void TqxRestoreController::InstallMsxml() {
    const auto packages = SysInfo_->RuntimePackages();
    // A library whose package is unknown has nothing to hand to the installer, so it is reported
    // here, ahead of the early return.
    for (const auto& m : SysInfo_->MissingLibraries)
        if (m.Package.empty()) Log("跳过：程序库 " + m.Library + " 不知道所在的软件包，不能安装");
    if (packages.empty()) {
        Log("跳过：运行库完整，不需要安装软件包");
        return;
    }
    InstallPackages(packages, "安装运行库失败！");
}

void TqxRestoreController::InstallPackages(const std::vector<std::string>& packages, const std::string& failMessage) {
    // Names are checked before the command text is built, so a bad name reaches neither the
    // question shown to the user nor the argument list.
    for (const auto& p : packages)
        if (!ValidPackageName(p)) throw ERestoreError(failMessage + "软件包名称“" + p + "”不正确");
    // This text is for the user, in the question, the log and the error messages. What runs is the
    // separate argument list from InstallCommandFor.
    const std::string command = SysInfo_->InstallCommandText(packages);
    if (SysInfo_->InstallerProgram.empty())
        throw ERestoreError(failMessage + "找不到软件包安装程序，不能还原系统！命令：" + command);
    std::string list;
    for (const auto& p : packages) list += (list.empty() ? "" : " ") + p;
    // Without a Confirm hook the answer counts as no, so nothing is installed unasked.
    const bool yes = hooks_.Confirm && hooks_.Confirm("需要安装以下软件包：\n" + list + "\n\n将运行命令：\n" + command +
                                                      "\n\n是否现在安装？");
    if (!yes) throw ERestoreError("没有安装所需的软件包，还原没有完成。请以管理员身份运行：\n" + command);
    std::vector<std::string> argv = SysInfo_->InstallCommandFor(packages);
    for (const auto& why : SysInfo_->InstallerSkipped) Log("查找软件包安装程序时没有采用：" + why);
    // A process that is not root puts pkexec in front: {a, b} becomes {pkexec, a, b}. The command
    // text stays without it, since the messages tell the user to run that text as administrator.
    if (::geteuid() != 0) {
        std::vector<std::string> skipped;
        const std::string pkexec = FindProgram("pkexec", &skipped);
        for (const auto& why : skipped) Log("查找 pkexec 时没有采用：" + why);
        if (pkexec.empty())
            throw ERestoreError("安装软件包需要管理员权限，还原没有完成。请以管理员身份运行：\n" + command);
        argv.insert(argv.begin(), pkexec);
    }
    Log("运行：" + command + "（程序 " + SysInfo_->InstallerProgram + "）");
    TqxProcessResult result;
    const pid_t pid = SpawnProgram(argv, result.spawnError);
    // With no child started there is nothing to wait for; the result goes straight to the check
    // below, carrying the spawnError that SpawnProgram was given to fill.
    if (pid > 0) {
        // The lambda refers to the local pid and result, so the hook must not return before the
        // wait has ended. A hook that returned early would also let the check below read an
        // unfinished result.
        if (hooks_.Wait) hooks_.Wait([&] { WaitProgram(pid, result); });
        else WaitProgram(pid, result);
    }
    if (!result.Succeeded()) throw ERestoreError(failMessage + "命令 " + command + " " + result.Describe());
    Log("已安装：" + list);
}

// --- shortcuts ----------------------------------------------------------------

void TqxShortcutManager::ReadGroupName() {
    TqxRestoreSysInfo& s = Controller.SysInfo();
    GroupName = s.GroupName;
    GroupDir = s.GroupDir;
    // One empty value is enough to stop the restore, before a shortcut is written.
    if (GroupName.empty() || GroupDir.empty()) throw ERestoreError("程序组信息不正确，不能进行系统还原!");
}

void TqxShortcutManager::LoadShortcuts() {
    std::error_code ec;
    // With an error code passed, exists answers false on a failure too, so a record that cannot be
    // reached is reported as missing.
    if (!fs::exists(Controller.GetConfigFileName(), ec)) throw ERestoreError("系统还原记录文件不存在，不能还原系统！");
    DesktopList = Controller.SysInfo().DesktopShortcuts;
    GroupList = Controller.SysInfo().GroupShortcuts;
}

// Brings one shortcut to its wanted text. Refusals and a missing target are logged and return, so
// the remaining shortcuts still get their turn; a failed backup or write throws and ends the
// restore.
void TqxShortcutManager::write(const TqxShortcutInfo& s, const char* kind) {
    const std::string what = std::string(kind) + "“" + s.Name + "”";
    if (!s.Refused.empty()) {
        Controller.Log("拒绝：" + what + "，" + s.Refused);
        return;
    }
    std::error_code ec;
    if (!fs::exists(s.TargetFile, ec)) {
        Controller.Log("跳过：" + what + "，目标程序 " + s.TargetFile + " 不存在");
        return;
    }
    const std::string text = DesktopEntryText(s);
    const std::string file = s.LinkFile();
    // Three outcomes follow: read (compare, then back up), present but not read (a link, for
    // example, replaced without a copy), or absent (simply written).
    const TqxShortcutFile have = ReadShortcutFile(s.LinkFolder, s.LinkFileName);
    if (!have.refused.empty()) {
        Controller.Log("拒绝：" + what + "，" + have.refused);
        return;
    }
    if (have.read) {
        // The bytes alone are compared, so a file with the right text but another mode is left as
        // it is.
        if (have.bytes == text) {
            Controller.Log("跳过：" + what + "，" + file + " 已存在");
            return;
        }
        // The copy is made from the bytes just compared, not from a second read, so it holds what
        // was judged. If it fails it throws, and the old shortcut is still in place.
        fs::path copy = Controller.Backup().Keep(have.bytes, have.mode, s.BackupName);
        Controller.Log("备份：" + file + " → " + Relative(copy.string(), Controller.GetInstallPath()));
    } else if (have.present) {
        Controller.Log("替换：" + file + "，" + have.other + "，没有跟随，也不备份");
    }
    if (std::string refused = WriteShortcutFile(s.LinkFolder, s.LinkFileName, text, 0755); !refused.empty()) {
        Controller.Log("拒绝：" + what + "，" + refused);
        return;
    }
    Controller.Log("已写入：" + what + " " + file);
}

void TqxShortcutManager::CreateShortcuts() {
    ReadGroupName();
    LoadShortcuts();
    for (const auto& s : DesktopList) write(s, "桌面快捷方式");
    for (const auto& s : GroupList) write(s, "程序组快捷方式");
}

// --- database engine ----------------------------------------------------------

TqxRestoreSysInfo& TqxFBManager::GetSysInfo() { return Controller.SysInfo(); }

void TqxFBManager::InstallEngine() {
    Controller.InstallPackages(GetSysInfo().EnginePackages(), "安装数据库服务器失败！");
}

void TqxFBManager::CopyUdfLibrary() {
    Controller.Log("跳过：UDF 函数由账套数据库中的存储函数提供，不需要复制函数库");
}

void TqxFBManager::RestoreEngine() {
    TqxRestoreSysInfo& s = GetSysInfo();
    if (s.EnginePackages().empty()) {
        Controller.Log("跳过：数据库引擎" + (s.DBEngineVersion.empty() ? std::string() : " " + s.DBEngineVersion) +
                       " 已满足要求" + (s.RequiredDBVersion.empty() ? std::string() : "（要求 " + s.RequiredDBVersion + "）"));
    } else {
        std::string why;
        // Joins the problems with "；": two entries A and B give "A；B".
        for (const auto& p : s.EngineProblems()) why += (why.empty() ? "" : "；") + p;
        Controller.Log("数据库引擎需要安装或升级：" + why + "，由软件包管理器安装");
        InstallEngine();
    }
    CopyUdfLibrary();
}

// --- account sets -------------------------------------------------------------

void TqxProfileManager::RepairProfiles() {
    TqxRestoreSysInfo& s = Controller.SysInfo();
    std::error_code ec;
    if (!fs::exists(s.ProfilesFileName, ec)) {
        Controller.Log("跳过：账套配置文件 Server/Config/Profiles.xml 不存在");
        return;
    }
    // The check of this restore planned the list as the service user.
    TqxProfilePlan plan;
    // Starts from the fixes found by the check; they serve the report when the list needs no
    // change, and are replaced by the outcome of the repair otherwise.
    plan.Fixes = s.Profiles;
    if (s.ProfilesChanged) {
        // Server/Config is the service user's: the list is read, planned and rewritten as
        // that user, who also writes the copy kept here, a file of this process's made
        // before; what comes back is the plan, a few KB.
        const fs::path kept = "Server/Config/Profiles.xml";
        const int copy = Controller.Backup().Open(kept);
        try {
            plan = RepairServerProfiles(s.InstallPath, s.ProfilesFileName, copy);
        } catch (const ERestoreError& e) {
            // A limit of 0 makes Kept discard the copy whatever its size, since no size is both
            // above 0 and at most 0. The mode is then not used.
            Controller.Backup().Kept(copy, kept, 0, 0);
            throw ERestoreError(std::string("不能修改账套配置文件") + s.ProfilesFileName + "：" + e.what());
        }
        if (Controller.Backup().Kept(copy, kept, plan.Mode, kServerFileLimit))
            Controller.Log("备份：Server/Config/Profiles.xml → " +
                           Relative((Controller.Backup().Folder() / kept).string(), s.InstallPath));
    }
    // Definitions left alone are reported before the early return, so the user sees them even when
    // the list was not changed.
    for (const auto& f : plan.Fixes)
        if (f.Action == TqxProfileAction::paUnchecked) Controller.Log("保留：账套“" + f.Name + "”的定义，" + f.Reason);
    if (!plan.Changed) {
        Controller.Log("跳过：账套配置文件中没有要改指或删除的定义");
        return;
    }
    for (const auto& f : plan.Fixes) {
        if (f.Action == TqxProfileAction::paRepoint)
            Controller.Log("已改指：账套“" + f.Name + "”的数据库 " + f.Database + " → " + f.NewDatabase);
        else if (f.Action == TqxProfileAction::paRemove)
            Controller.Log("已删除：账套“" + f.Name + "”的定义，数据库文件 " + f.Database + " 找不到");
    }
    // The plan may carry fewer fixes than were handled; the rest appear just as this count.
    if (plan.Omitted > 0) Controller.Log("另有 " + std::to_string(plan.Omitted) + " 个账套的定义已处理，没有列出");
}

}  // namespace qx
