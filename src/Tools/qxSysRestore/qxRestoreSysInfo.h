// The installation check: what a machine and an install root lack after the
// operating system was reinstalled. A new object runs Detect; it writes nothing.
// The restore steps (qxRestoreController) take every path, list and package from
// it, so a check and a restore look at the same things. UI thread only (the font
// check asks the running QGuiApplication).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "qxRestoreIni.h"
#include "qxRestoreProfiles.h"

namespace qx {

// Compares dotted version texts number by number ("3.0.9" < "3.0.11"; a missing
// part counts 0); answers <0, 0 or >0.
int CompareVersions(const std::string& a, const std::string& b);
// Debian's rule for package names: [a-z0-9][a-z0-9+.-]+.
bool ValidPackageName(const std::string& name);

// One shortcut to write: a desktop entry file.
struct TqxShortcutInfo {
    std::string Name;           // the shortcut's name (value in sysinfo.ini)
    std::string Key;            // target relative to the install root, or "Uninstall"
    std::string TargetFile;
    std::string LinkFolder;
    std::string LinkFileName;   // Name + ".desktop"
    std::string WorkingFolder;
    std::string Arguments;      // one argument, empty for none
    std::string Description;
    std::string Refused;        // why it is not written (a name or target that leaves its folder,
                                // a folder another user may change)
    std::string BackupName;     // the copy's name under the backup folder
    std::string LinkFile() const { return LinkFolder + "/" + LinkFileName; }
};
// The desktop entry text of a shortcut: Exec quoted by the Desktop Entry rules.
std::string DesktopEntryText(const TqxShortcutInfo& s);
// The shortcuts of one section of the install information (file order).
std::vector<TqxShortcutInfo> LoadShortcutSection(const TqxIniFile& ini, const std::string& section,
                                                 const std::string& linkFolder, const std::string& installPath,
                                                 const std::string& backupFolder);

struct TqxMissingLibrary {
    std::string Library;  // as the program names it
    std::string Program;  // relative to the install root
    std::string Package;  // from [Libraries], empty when unknown
};

enum class TqxShortcutState { ssCurrent, ssMissing, ssDiffers, ssTargetMissing, ssRefused };

class TqxRestoreSysInfo {
public:
    // installPath: the install root (the tool's own folder when started normally).
    explicit TqxRestoreSysInfo(const std::filesystem::path& installPath);

    void Detect();
    void DetectDatabaseEngine();

    // Server/ and Server/qxServer exist (asked anew on each call).
    bool ServerInstalled() const;
    bool DBEngineUpdateNeeded() const { return !EnginePackages().empty(); }
    bool RuntimeUpdateNeeded() const { return !RuntimePackages().empty(); }
    // The packages each step installs: missing libraries with a known package and the
    // Chinese font; the engine's packages when it is missing or older than required.
    std::vector<std::string> RuntimePackages() const;
    std::vector<std::string> EnginePackages() const;
    // Why EnginePackages are needed, one text each: an engine older than required,
    // the client library, the embedded engine or the local server missing.
    std::vector<std::string> EngineProblems() const;
    // The install command and the packages: the program resolved on PATH.
    std::vector<std::string> InstallCommandFor(const std::vector<std::string>& packages) const;
    std::string InstallCommandText(const std::vector<std::string>& packages) const;

    // What the start said before Qt started (run by root: the
    // variables and font folders it did not use), shown first in every report.
    static void SetStartNotes(std::vector<std::string> notes);
    static const std::vector<std::string>& StartNotes();
    // Why the start found no home for the user who runs the tool (run by root, UseOwnHome):
    // every shortcut is refused with it. Empty when it found one.
    static void SetHomeProblem(std::string problem);
    static const std::string& HomeProblem();

    // The report, one finding per line.
    void GetInfoLines(std::vector<std::string>& lines) const;
    // The verdict; `reasons` gets each reason followed by ";".
    bool CanRestore(std::string& reasons) const;

    // Findings.
    std::string InstallPath;  // absolute, with a trailing "/"
    std::string SystemVersionText;
    std::string ConfigFileName;
    bool ConfigExists = false;
    std::string ConfigProblem;  // why sysinfo.ini is damaged, empty when sound
    TqxIniFile Config;          // what sysinfo.ini holds (empty when it is missing)

    std::string ProfilesFileName;
    bool ProfilesExists = false;
    std::string ProfilesProblem;  // why Profiles.xml cannot be read
    std::vector<TqxProfileFix> Profiles;
    size_t ProfilesOmitted = 0;      // definitions the check's answer had no room for
    bool ProfilesChanged = false;    // the restore repoints or removes a definition

    bool DBClientInstalled = false;  // libfbclient.so.2
    bool DBEngineInstalled = false;  // client and embedded engine
    std::string DBEnginePath;        // the engine's plug-in folder
    std::string DBEngineVersion;
    std::string DBServerFolder;      // where the server program belongs
    bool DBServerInstalled = false;
    bool LocalServerNamed = false;   // an account set names a server on this machine
    std::string RequiredDBVersion;

    std::vector<TqxMissingLibrary> MissingLibraries;
    bool CjkFontInstalled = false;

    std::string InstallCommand;  // the setting
    std::string InstallerProgram;  // its program, resolved; empty when missing
    std::vector<std::string> InstallerSkipped;  // what its search passed over (FindProgram)

    // Run by root: why the folders the tool loads its libraries, plug-ins and font from
    // (the loader's and its own lib/), or its install root, whose files it reads (its
    // settings name the install command), may hold what another user put there; empty
    // when root alone may change them, or when it does not run as root.
    std::string LibraryProblem;
    std::string InstallFolderProblem;

    std::string GroupName;
    std::string GroupDir;
    std::vector<TqxShortcutInfo> DesktopShortcuts, GroupShortcuts;
    std::vector<TqxShortcutState> DesktopStates, GroupStates;

private:
    std::filesystem::path root_;
    void detectLibraries();
    void detectShortcuts();
    void detectProfiles();
    void detectRootTrust();
};

// The tool's settings file in the install root and its one setting.
std::string SettingsFileName(const std::string& installPath);
constexpr const char* kDefaultInstallCommand = "apt-get install -y";

}  // namespace qx
