/*
 * Gathers what the restore needs to know about this machine and turns it into a report, package
 * lists and a verdict. Detect fills the fields in a fixed order: the install path first, then
 * sysinfo.ini and the installer command, then the account sets, libraries, shortcuts and database
 * engine, which build on them. The const methods only combine these fields, so they show the state
 * at the last detection. Start notes and the home problem are kept per process, not per object;
 * the home problem has to be set before an object is constructed, because the shortcut states
 * depend on it.
 */
#include "qxRestoreSysInfo.h"

#include <dlfcn.h>
#include <firebird/Interface.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QStandardPaths>
#include <algorithm>
#include <fstream>
#include <set>

#include "qxRestoreFiles.h"
#include "qxRestoreFont.h"
#include "qxRestoreProcess.h"
#include "qxServiceUser.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

// The client library is opened by this name through the loader; the engine library is looked for
// in the plugin folder the client reports.
constexpr const char* kClientLibrary = "libfbclient.so.2";
constexpr const char* kEngineLibrary = "libEngine12.so";
// Packages proposed when the matching part is missing. They go onto the installer's command line
// as they stand, after the configured words.
constexpr const char* kClientPackage = "libfbclient2";
constexpr const char* kEnginePackage = "firebird3.0-server-core";
constexpr const char* kServerPackage = "firebird3.0-server";
constexpr const char* kFontPackage = "fonts-wqy-microhei";

// Takes the value after "PRETTY_NAME=" (12 characters) and strips one pair of matching quotes.
// When the file or the line is missing, the answer is plain "Linux".
std::string OsReleaseName() {
    std::ifstream f("/etc/os-release");
    std::string line;
    while (std::getline(f, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return v;
    }
    return "Linux";
}

// Looks at the first four bytes, not at the name or the execute bit, so scripts and data files are
// passed over. A file that cannot be read, or is shorter than four bytes, counts as not ELF.
bool IsElfFile(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return false;
    std::ifstream f(p, std::ios::binary);
    char magic[4] = {};
    f.read(magic, 4);
    return f.gcount() == 4 && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Splits at runs of blanks and tabs and knows no quoting: a program path with a blank in it
// becomes two words. Empty words never arise.
std::vector<std::string> SplitWords(const std::string& s) {
    std::vector<std::string> words;
    size_t b = 0;
    while (b < s.size()) {
        b = s.find_first_not_of(" \t", b);
        if (b == std::string::npos) break;
        size_t e = s.find_first_of(" \t", b);
        if (e == std::string::npos) e = s.size();
        words.push_back(s.substr(b, e - b));
        b = e;
    }
    return words;
}

std::string JoinWords(const std::vector<std::string>& words, const std::string& sep = " ") {
    std::string s;
    for (const auto& w : words) s += (s.empty() ? "" : sep) + w;
    return s;
}

// Keeps the order of first appearance, so package lists come out the same from run to run.
void AddUnique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// A name for a file or folder that stays inside its folder.
bool SafeName(const std::string& name) {
    // Rejects ".." anywhere, so "a..b" is refused as well. Control characters are refused because
    // the name becomes a file name and a line of the report.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Escapes for a value in a desktop file: a line break inside a name would otherwise end the entry
// and start a new key.
std::string EscapeValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

// Quotes one argument of an Exec line. The four characters special inside double quotes get a
// backslash, and "%" is doubled because a single one starts a field code: 50% becomes "50%%".
std::string QuoteArgument(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
        if (c == '%') q += '%';
        q += c;
    }
    return q + "\"";
}

// Indexed by the numeric value of TqxShortcutState in GetInfoLines, so the order here must follow
// the enum.
const char* const kShortcutStateText[] = {"已存在", "不存在", "内容不同", "目标程序不存在", "拒绝写入"};

}  // namespace

// Compares part by part as numbers, so 3.0.10 is above 3.0.9. A part that one side lacks counts as
// 0: "3.0" equals "3.0.0", and an empty version is never above another.
int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        auto number = [](const std::string& s, size_t& k) {
            unsigned long long n = 0;
            while (k < s.size() && s[k] != '.') {
                // Characters other than digits are passed over without ending the part, so "7b"
                // reads as 7. Each call leaves k behind the dot, ready for the next part.
                if (s[k] >= '0' && s[k] <= '9') n = n * 10 + static_cast<unsigned>(s[k] - '0');
                ++k;
            }
            if (k < s.size()) ++k;
            return n;
        };
        unsigned long long x = number(a, i), y = number(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The name ends up as an argument of the package installer. Since it must begin with a lower case
// letter or a digit, a value such as "-y" cannot pass as an option.
bool ValidPackageName(const std::string& name) {
    if (name.size() < 2) return false;
    auto lowerDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (!lowerDigit(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return lowerDigit(c) || c == '+' || c == '.' || c == '-'; });
}

// The text is also the yardstick for an existing shortcut: detectShortcuts compares the file's
// bytes with it, so a change here makes every shortcut written earlier show up as different.
std::string DesktopEntryText(const TqxShortcutInfo& s) {
    std::string exec = QuoteArgument(s.TargetFile);
    if (!s.Arguments.empty()) exec += " " + QuoteArgument(s.Arguments);
    std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
    text += "Name=" + EscapeValue(s.Name) + "\n";
    if (!s.Description.empty()) text += "Comment=" + EscapeValue(s.Description) + "\n";
    // Two layers are needed, since a reader first undoes the value escapes and then the Exec
    // quoting. A "$" in the path is quoted as \$ and stands in the file as \\$.
    text += "Exec=" + EscapeValue(exec) + "\n";
    text += "Path=" + EscapeValue(s.WorkingFolder) + "\n";
    text += "Terminal=false\n";
    return text;
}

// Makes one entry per line of the section, key = target and value = shortcut name. An entry that
// must not be written stays in the list with the reason in Refused, so that the report can name
// it.
std::vector<TqxShortcutInfo> LoadShortcutSection(const TqxIniFile& ini, const std::string& section,
                                                 const std::string& linkFolder, const std::string& installPath,
                                                 const std::string& backupFolder) {
    std::vector<TqxShortcutInfo> list;
    const fs::path root = fs::path(installPath).lexically_normal();
    for (const auto& [key, value] : ini.Section(section)) {
        TqxShortcutInfo s;
        s.Name = value;
        s.Key = key;
        s.WorkingFolder = installPath;
        s.LinkFolder = linkFolder;
        s.LinkFileName = value + ".desktop";
        s.BackupName = backupFolder + "/" + s.LinkFileName;
        // This key is no path: it stands for the uninstaller, which also gets its XML file as an
        // argument.
        if (SameAsciiText(key, "Uninstall")) {
            s.TargetFile = installPath + "Uninstall/Uninstall";
            s.Arguments = "/U:" + installPath + "Uninstall/Uninstall.xml";
        } else {
            // Normalising before comparing exposes steps that leave the folder: with the root
            // "/opt/qx/", the key "Client/../../x" gives "/opt/x", whose relative path begins with
            // "..". An absolute key is refused even if it points inside, because root / key would
            // simply be that key.
            const fs::path target = (root / key).lexically_normal();
            const fs::path rel = target.lexically_relative(root);
            if (fs::path(key).is_absolute() || rel.empty() || *rel.begin() == "..") {
                s.Refused = "目标“" + key + "”不在安装目录中";
            }
            s.TargetFile = target.string();
            s.WorkingFolder = target.parent_path().string() + "/";
        }
        // A bad name replaces a reason found earlier, while a missing link folder is mentioned
        // only when nothing else is wrong.
        if (!SafeName(value)) s.Refused = "快捷方式名称“" + value + "”为空或含有“/”或“..”";
        if (linkFolder.empty() && s.Refused.empty()) s.Refused = "程序组名称不正确";
        list.push_back(std::move(s));
    }
    return list;
}

std::string SettingsFileName(const std::string& installPath) { return installPath + "qxSysRestore.ini"; }

TqxRestoreSysInfo::TqxRestoreSysInfo(const fs::path& installPath) : root_(installPath) { Detect(); }

// Both the folder and the qxServer program must be there. Without them the engine checks and the
// account-set list do not hold back a restore.
bool TqxRestoreSysInfo::ServerInstalled() const {
    std::error_code ec;
    return fs::is_directory(InstallPath + "Server", ec) && fs::exists(InstallPath + "Server/qxServer", ec);
}

// Reads everything anew and may be called again; the steps clear their earlier results first. The
// order matters: the library and shortcut steps read Config, and all of them build on InstallPath.
void TqxRestoreSysInfo::Detect() {
    utsname u{};
    ::uname(&u);
    SystemVersionText = OsReleaseName() + "，内核 " + u.release;

    // InstallPath always ends in "/", because file names are appended to it directly, as in
    // InstallPath + "Server".
    std::string root = fs::absolute(root_).lexically_normal().string();
    if (root.empty() || root.back() != '/') root += '/';
    InstallPath = root;
    detectRootTrust();

    std::error_code ec;
    ConfigFileName = InstallPath + "sysinfo.ini";
    ConfigExists = fs::exists(ConfigFileName, ec);
    ConfigProblem.clear();
    if (ConfigExists) {
        Config = TqxIniFile::Load(ConfigFileName);
        ConfigProblem = Config.Problem();
        // A file that parses but lacks the group name counts as damaged too, since the program
        // group's folder is named after it.
        if (ConfigProblem.empty() && Config.ReadString("Install", "GroupName").empty())
            ConfigProblem = "没有程序组名称(GroupName)";
    }
    // The install writes the file; a missing or damaged one is not made up here.
    if (!ConfigExists) Config = TqxIniFile();

    TqxIniFile settings = TqxIniFile::Load(SettingsFileName(InstallPath));
    InstallCommand = TrimText(settings.ReadString("Packages", "InstallCommand"));
    if (InstallCommand.empty()) InstallCommand = kDefaultInstallCommand;
    // The default stands in for an empty command, so there is a first word to look up. FindProgram
    // fills InstallerSkipped with the candidates it passed over.
    const auto words = SplitWords(InstallCommand);
    InstallerSkipped.clear();
    InstallerProgram = FindProgram(words.front(), &InstallerSkipped);

    detectProfiles();
    detectLibraries();
    detectShortcuts();
    DetectDatabaseEngine();
}

// Does its checks only under root; for other users both problems stay empty and so never block a
// restore.
void TqxRestoreSysInfo::detectRootTrust() {
    LibraryProblem.clear();
    InstallFolderProblem.clear();
    if (::geteuid() != 0) return;
    const std::string lib = InstallPath + "lib";
    LibraryProblem = UntrustedLibraryFolder({lib, lib + "/plugins", lib + "/plugins/platforms", lib + "/fonts"});
    // The folder is passed on without its trailing "/", except when the install path is "/"
    // itself.
    const std::string folder = InstallPath.size() > 1 ? InstallPath.substr(0, InstallPath.size() - 1) : InstallPath;
    if (std::string why = UntrustedFolder(folder); !why.empty())
        InstallFolderProblem = why + "：以 root 运行时其中的文件（一键还原的设置、安装信息）可能是别人放入的。请把它交给 root 并去掉其他用户的写入权限。";
}

// The fields are reset before the early return and the try block, so a list that is gone or
// unreadable leaves no definitions from an earlier run. A missing list is not a problem text here;
// CanRestore reports it when the server is installed.
void TqxRestoreSysInfo::detectProfiles() {
    std::error_code ec;
    ProfilesFileName = InstallPath + "Server/Config/Profiles.xml";
    ProfilesExists = fs::exists(ProfilesFileName, ec);
    ProfilesProblem.clear();
    Profiles.clear();
    ProfilesOmitted = 0;
    ProfilesChanged = false;
    LocalServerNamed = false;
    if (!ProfilesExists) return;
    try {
        // Read and planned as the service user: what comes back is a few KB.
        TqxProfilePlan plan = CheckServerProfiles(InstallPath, ProfilesFileName);
        Profiles = std::move(plan.Fixes);
        ProfilesOmitted = plan.Omitted;
        ProfilesChanged = plan.Changed;
        LocalServerNamed = plan.LocalServerNamed;
    } catch (const ERestoreError& e) {
        ProfilesProblem = e.what();
    }
}

// Looks at the ELF files directly in the install folder, Server and Client, not in deeper folders.
// Each library without a resolved path gives one entry, however many programs need it.
void TqxRestoreSysInfo::detectLibraries() {
    MissingLibraries.clear();
    const auto known = Config.Section("Libraries");
    for (const char* folder : {"", "Server", "Client"}) {
        std::error_code ec;
        const fs::path dir = fs::path(InstallPath) / folder;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir, ec))
            if (IsElfFile(e.path())) files.push_back(e.path());
        // Directory order is arbitrary; sorting keeps the report and the program lists stable.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            const std::string program = f.lexically_relative(InstallPath).string();
            for (const auto& lib : ListNeededLibraries(f.string())) {
                if (!lib.path.empty()) continue;
                // A library already listed only gets the further program's name added, so its
                // package is looked up once.
                auto it = std::find_if(MissingLibraries.begin(), MissingLibraries.end(),
                                       [&](const TqxMissingLibrary& m) { return m.Library == lib.name; });
                if (it != MissingLibraries.end()) {
                    it->Program += "、" + program;
                    continue;
                }
                // The package comes from the [Libraries] section of sysinfo.ini. It stays empty
                // when the library is not listed there or the name is not valid, and CanRestore
                // then refuses.
                TqxMissingLibrary m{lib.name, program, {}};
                for (const auto& [k, v] : known)
                    if (k == lib.name && ValidPackageName(v)) m.Package = v;
                MissingLibraries.push_back(std::move(m));
            }
        }
    }
    // Fonts can be asked for only with a QGuiApplication. In a run without one the font counts as
    // installed, so no font package is proposed.
    CjkFontInstalled = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr || SystemHasChineseFont();
}

// QStandardPaths derives these folders from HOME and the XDG variables, so the environment must
// have been put right before this runs.
void TqxRestoreSysInfo::detectShortcuts() {
    GroupName = Config.ReadString("Install", "GroupName");
    const std::string apps = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation).toStdString();
    // An unsafe group name gives an empty folder, which LoadShortcutSection turns into a refusal
    // of each group shortcut.
    GroupDir = SafeName(GroupName) ? apps + "/" + GroupName : std::string();
    const std::string desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
    DesktopShortcuts = LoadShortcutSection(Config, "Desktop Shorcuts", desktop, InstallPath, "Desktop");
    GroupShortcuts = LoadShortcutSection(Config, "group shortcuts", GroupDir, InstallPath, "Applications/" + GroupName);
    // Returns exactly one state per entry, in list order; GetInfoLines relies on the shared index.
    // It also writes late refusals back into the entries, which is why the list is not const.
    auto states = [](std::vector<TqxShortcutInfo>& list) {
        std::vector<TqxShortcutState> out;
        for (auto& s : list) {
            std::error_code ec;
            if (s.Refused.empty()) s.Refused = HomeProblem();
            if (!s.Refused.empty()) {
                out.push_back(TqxShortcutState::ssRefused);
                continue;
            }
            // A missing target is settled before the link folder is read, so it is reported
            // whether or not a shortcut exists.
            if (!fs::exists(s.TargetFile, ec)) {
                out.push_back(TqxShortcutState::ssTargetMissing);
                continue;
            }
            const TqxShortcutFile have = ReadShortcutFile(s.LinkFolder, s.LinkFileName);
            s.Refused = have.refused;
            // The order decides: a refusal comes before absence, and a file that is present but
            // could not be read counts as different, not as current.
            out.push_back(!s.Refused.empty() ? TqxShortcutState::ssRefused
                          : !have.present    ? TqxShortcutState::ssMissing
                          : have.read && have.bytes == DesktopEntryText(s) ? TqxShortcutState::ssCurrent
                                                                           : TqxShortcutState::ssDiffers);
        }
        return out;
    };
    DesktopStates = states(DesktopShortcuts);
    GroupStates = states(GroupShortcuts);
}

// Asks the client library itself for its version and folders instead of the package database.
// Without a usable client, the engine and the server count as not installed, whatever files exist.
void TqxRestoreSysInfo::DetectDatabaseEngine() {
    DBClientInstalled = DBEngineInstalled = DBServerInstalled = false;
    DBEnginePath.clear();
    DBEngineVersion.clear();
    DBServerFolder.clear();
    // Opened once and kept: the client library does not take being unloaded.
    static void* client = dlopen(kClientLibrary, RTLD_NOW | RTLD_LOCAL);
    if (client) {
        using VersionFn = void (*)(char*);
        using MasterFn = Firebird::IMaster* (*)();
        auto version = reinterpret_cast<VersionFn>(dlsym(client, "isc_get_client_version"));
        auto master = reinterpret_cast<MasterFn>(dlsym(client, "fb_get_master_interface"));
        // Both entry points are required: a library without the master interface cannot name its
        // plugin folder.
        if (version && master) {
            DBClientInstalled = true;
            // "LI-V6.3.11.33637 Firebird 3.0": release and build from the first part,
            // major and minor from the product name.
            char buf[256] = {};
            version(buf);
            const std::string text = buf;
            const size_t v = text.find("-V"), fbName = text.find("Firebird ");
            if (v != std::string::npos && fbName != std::string::npos) {
                // For the sample above, iv is "6.3.11.33637". The second dot is at index 3, so
                // ".11.33637" is appended to "3.0" and the version becomes "3.0.11.33637". With
                // fewer than two dots the product number stands alone.
                std::string iv = text.substr(v + 2, text.find(' ', v) - v - 2);
                std::string product = text.substr(fbName + 9);
                size_t dot = iv.find('.');
                dot = dot == std::string::npos ? dot : iv.find('.', dot + 1);
                DBEngineVersion = product + (dot == std::string::npos ? std::string() : iv.substr(dot));
            }
            Firebird::IConfigManager* cm = master()->getConfigManager();
            if (const char* d = cm->getDirectory(Firebird::IConfigManager::DIR_PLUGINS)) DBEnginePath = d;
            if (const char* d = cm->getDirectory(Firebird::IConfigManager::DIR_SBIN)) DBServerFolder = d;
        }
    }
    std::error_code ec;
    // The folders come from the client's configuration and may name places that do not exist, so
    // the files themselves are looked for.
    DBEngineInstalled = DBClientInstalled && !DBEnginePath.empty() && fs::exists(DBEnginePath + "/" + kEngineLibrary, ec);
    DBServerInstalled = DBClientInstalled && !DBServerFolder.empty() && fs::exists(DBServerFolder + "/fbguard", ec);
    RequiredDBVersion = Config.ReadString("DBServer", "Version");
}

// Lists only packages that are known. A missing library without one does not appear here, so an
// empty list does not mean that nothing is missing.
std::vector<std::string> TqxRestoreSysInfo::RuntimePackages() const {
    std::vector<std::string> p;
    for (const auto& m : MissingLibraries)
        if (!m.Package.empty()) AddUnique(p, m.Package);
    if (!CjkFontInstalled) AddUnique(p, kFontPackage);
    return p;
}

// Proposes nothing without the server part. The server package is added only when an account set
// names a database server on this machine; otherwise the embedded engine is enough.
std::vector<std::string> TqxRestoreSysInfo::EnginePackages() const {
    std::vector<std::string> p;
    if (!ServerInstalled()) return p;
    // With 3.0.5 installed and 3.0.7 required, the third part decides and client and engine are
    // both renewed together. An empty required version makes nothing older.
    const bool older = DBEngineInstalled && CompareVersions(DBEngineVersion, RequiredDBVersion) < 0;
    if (!DBClientInstalled || older) p.push_back(kClientPackage);
    if (!DBEngineInstalled || older) p.push_back(kEnginePackage);
    if (LocalServerNamed && (!DBServerInstalled || older)) p.push_back(kServerPackage);
    return p;
}

std::vector<std::string> TqxRestoreSysInfo::EngineProblems() const {
    std::vector<std::string> p;
    if (!ServerInstalled()) return p;
    if (DBEngineInstalled && CompareVersions(DBEngineVersion, RequiredDBVersion) < 0)
        p.push_back("数据库引擎 " + DBEngineVersion + " 低于要求的 " + RequiredDBVersion);
    // Without the client the engine flag is false as well, so only the first cause is named.
    if (!DBClientInstalled) p.push_back(std::string("缺少数据库客户端库 ") + kClientLibrary);
    else if (!DBEngineInstalled) p.push_back(std::string("缺少嵌入式引擎 ") + kEngineLibrary);
    if (LocalServerNamed && !DBServerInstalled) p.push_back("账套使用本机的数据库服务器，但数据库服务器没有安装");
    return p;
}

// Puts the path found by FindProgram in place of the first word, so the program that was looked up
// is the one named. The result is an argument list, and no shell quoting is applied.
std::vector<std::string> TqxRestoreSysInfo::InstallCommandFor(const std::vector<std::string>& packages) const {
    std::vector<std::string> argv = SplitWords(InstallCommand);
    if (!InstallerProgram.empty()) argv[0] = InstallerProgram;
    argv.insert(argv.end(), packages.begin(), packages.end());
    return argv;
}

// Keeps the configured program name, so it can differ from InstallCommandFor in its first word.
std::string TqxRestoreSysInfo::InstallCommandText(const std::vector<std::string>& packages) const {
    std::vector<std::string> argv = SplitWords(InstallCommand);
    argv.insert(argv.end(), packages.begin(), packages.end());
    return JoinWords(argv);
}

namespace {
// A function-local static exists from the first call on, so the notes can be set before any
// TqxRestoreSysInfo is made.
std::vector<std::string>& StartNoteList() {
    static std::vector<std::string> notes;
    return notes;
}
}  // namespace

void TqxRestoreSysInfo::SetStartNotes(std::vector<std::string> notes) { StartNoteList() = std::move(notes); }

namespace {
std::string& HomeProblemText() {
    static std::string text;
    return text;
}
}  // namespace

// Takes effect at the next Detect: detectShortcuts copies the text into each entry not refused
// already.
void TqxRestoreSysInfo::SetHomeProblem(std::string problem) { HomeProblemText() = std::move(problem); }

const std::string& TqxRestoreSysInfo::HomeProblem() { return HomeProblemText(); }

const std::vector<std::string>& TqxRestoreSysInfo::StartNotes() { return StartNoteList(); }

// Builds the report from the stored fields and the start notes without probing again. The lines
// passed in are replaced.
void TqxRestoreSysInfo::GetInfoLines(std::vector<std::string>& lines) const {
    lines.clear();
    lines.insert(lines.end(), StartNotes().begin(), StartNotes().end());
    lines.push_back("系统版本：" + SystemVersionText);
    lines.push_back("程序安装路径：" + InstallPath);
    if (!ConfigExists) lines.push_back("一键还原配置文件：不存在");
    else if (!ConfigProblem.empty()) lines.push_back("一键还原配置文件：已损坏，" + ConfigProblem);
    else lines.push_back("一键还原配置文件：存在");

    if (DBEngineInstalled) {
        lines.push_back("数据库引擎：已安装。");
        lines.push_back("数据库引擎安装路径：" + DBEnginePath);
        lines.push_back("数据库引擎版本：" + DBEngineVersion);
    } else if (DBClientInstalled) {
        lines.push_back(std::string("数据库引擎：未安装（缺少嵌入式引擎 ") + kEngineLibrary + "）");
    } else {
        lines.push_back(std::string("数据库引擎：未安装（缺少客户端库 ") + kClientLibrary + "）");
    }
    if (LocalServerNamed) lines.push_back(DBServerInstalled ? "数据库服务器：已安装" : "数据库服务器：未安装");
    const auto engine = EnginePackages();
    lines.push_back(engine.empty() ? "数据库引擎更新：不需要" : "数据库引擎更新：需要");
    if (!engine.empty()) {
        lines.push_back("需要安装的数据库引擎版本：" + (RequiredDBVersion.empty() ? std::string("任意") : RequiredDBVersion));
        lines.push_back("数据库引擎软件包：" + JoinWords(engine));
    }

    const auto runtime = RuntimePackages();
    lines.push_back(runtime.empty() && MissingLibraries.empty() ? "运行库更新：不需要" : "运行库更新：需要");
    for (const auto& m : MissingLibraries)
        lines.push_back("缺少程序库：" + m.Library + "（" + m.Program + "需要，" +
                        (m.Package.empty() ? std::string("不知道所在的软件包") : "软件包 " + m.Package) + "）");
    lines.push_back(CjkFontInstalled ? "中文字体：已安装" : std::string("中文字体：未安装（软件包 ") + kFontPackage + "）");
    if (!runtime.empty() || !engine.empty()) {
        lines.push_back("软件包安装程序：" + SplitWords(InstallCommand).front() +
                        (InstallerProgram.empty() ? "，不存在" : "，存在（" + InstallerProgram + "）"));
        for (const auto& why : InstallerSkipped) lines.push_back("查找软件包安装程序时没有采用：" + why);
    }

    if (!LibraryProblem.empty()) lines.push_back("程序库目录：不可信，" + LibraryProblem);
    if (!InstallFolderProblem.empty()) lines.push_back("安装目录：不可信，" + InstallFolderProblem);
    if (!ProfilesExists) lines.push_back("账套配置文件：不存在");
    else if (!ProfilesProblem.empty()) lines.push_back("账套配置文件：不能读取，" + ProfilesProblem);
    else lines.push_back("账套配置文件：存在");
    // An account set whose file is in place gives no line; a reserved one is mentioned only when
    // its file is missing.
    for (const auto& p : Profiles) {
        const std::string head = "账套“" + p.Name + "”：";
        switch (p.Action) {
            case TqxProfileAction::paKeep: break;
            case TqxProfileAction::paOtherHost:
                lines.push_back(head + "数据库在服务器 " + p.Host + " 上，不检查");
                break;
            case TqxProfileAction::paReserved:
                if (p.FileMissing) lines.push_back(head + "数据库文件 " + p.Database + " 不存在，系统保留的定义不修改");
                break;
            case TqxProfileAction::paUnchecked:
                lines.push_back(head + p.Reason + "，不修改");
                break;
            case TqxProfileAction::paRepoint:
                lines.push_back(head + "数据库文件 " + p.Database + " 不存在，在 " + p.NewDatabase + " 找到（" +
                                (p.CaseOnly ? "文件名大小写不同，" : "") + "还原时改指）");
                break;
            case TqxProfileAction::paRemove:
                lines.push_back(head + "数据库文件 " + p.Database + " 不存在，Server/Data 和 Data 中也没有（还原时删除定义）");
                break;
        }
    }
    if (ProfilesOmitted > 0) lines.push_back("另有 " + std::to_string(ProfilesOmitted) + " 个账套的定义没有列出");

    auto shortcutLines = [&](const char* kind, const std::vector<TqxShortcutInfo>& list,
                             const std::vector<TqxShortcutState>& states) {
        // states must be the list detectShortcuts made from this very list, as both are read with
        // one index.
        for (size_t i = 0; i < list.size(); ++i) {
            std::string line = std::string(kind) + "“" + list[i].Name + "”：" + kShortcutStateText[static_cast<int>(states[i])];
            if (states[i] == TqxShortcutState::ssRefused) line += "，" + list[i].Refused;
            lines.push_back(line);
        }
    };
    shortcutLines("桌面快捷方式", DesktopShortcuts, DesktopStates);
    shortcutLines("程序组快捷方式", GroupShortcuts, GroupStates);
}

// Collects all obstacles instead of stopping at the first, each ended by ";". The answer is yes
// only when none was found.
bool TqxRestoreSysInfo::CanRestore(std::string& reasons) const {
    reasons.clear();
    if (!LibraryProblem.empty()) reasons += "以 root 运行不能还原：" + LibraryProblem + ";";
    if (!InstallFolderProblem.empty()) reasons += "以 root 运行不能还原：" + InstallFolderProblem + ";";
    if (!ConfigExists) reasons += "还原配置文件不存在;";
    if (ServerInstalled()) {
        if (!ProfilesExists) reasons += "账套配置列表文件不存在;";
        else if (!ProfilesProblem.empty()) reasons += "账套配置列表文件不能读取;";
    }
    // A missing installer matters only when there is something to install.
    if ((RuntimeUpdateNeeded() || DBEngineUpdateNeeded()) && InstallerProgram.empty())
        reasons += "软件包安装程序" + SplitWords(InstallCommand).front() + "不存在;";
    // A library with no known package blocks the restore even if the installer exists, since
    // nothing could be asked of it.
    for (const auto& m : MissingLibraries)
        if (m.Package.empty()) reasons += "缺少程序库" + m.Library + "，不知道所在的软件包;";
    return reasons.empty();
}

}  // namespace qx
