#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "qxDBCompare.h"
#include "qxFbServices.h"
#include "qxFileVersion.h"
#include "qxSessionObjects.h"
#include "qxUtils.h"
#include "qxVersions.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxOwnFiles.h"
#include "qxServiceUser.h"
#include "qxProfileFile.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"
#include "qxText.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
// A name as part of a file name: path separators and control characters become "_".
std::string FilePart(const std::string& name) {
    std::string s = name;
    for (char& c : s)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < ' ') c = '_';
    if (s == "." || s == "..") s = "_";
    return s;
}

fb::ConnectionParams AdminParams(const std::string& database) {
    fb::ConnectionParams p;
    p.database = database;
    p.user = "SYSDBA";
    p.password = fb::DefaultAdminPassword();
    return p;
}

// Opens and closes the database once: the restored file is usable.
void ProbeOpen(const std::string& database) {
    fb::Attachment att;
    att.Attach(AdminParams(database));
    att.Detach();
}
constexpr std::string_view kCopyTail = "_TempBack!@#$!!!!.QDB";
// Beside a safety copy taken for an upgrade: "started" until the upgrade's last
// step has committed, then "finished". While it says "started" the copy is the
// account set (the database may hold half a change script).
constexpr std::string_view kJournalTail = ".upgrade";
constexpr std::string_view kStarted = "started", kFinished = "finished";
constexpr std::string_view kUpgradeJournal = "升级记录文件", kBackupJournal = "备份记录文件";

// The one rule of a safety copy's name: the account set's name beside its database.
std::string CopyPath(const std::string& database, const std::string& name) {
    return (fs::path(database).parent_path() / (FilePart(name) + std::string(kCopyTail))).string();
}
std::string JournalOf(const std::string& copy) { return copy + std::string(kJournalTail); }

// Whether anything (a link too) is at the path.
bool Present(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Copies `from` to `to` so that `to` either is missing or whole on the disk: through
// `to` + ".part", made afresh in the folder held open, flushed, then renamed; the copy
// gets the mode of `from`. On failure ec holds the error and failed says which file
// and why ("不能建立 …/演示账套_TempBack!@#$!!!!.QDB.part：已有同名文件（错误码 17）").
void CopyDurably(const fs::path& from, const fs::path& to, std::error_code& ec, std::string* failed) {
    auto fail = [&](int err, const std::string& what) {
        ec = std::error_code(err, std::generic_category());
        if (failed) *failed = what + "：" + FileErrorText(err) + "（错误码 " + std::to_string(err) + "）";
    };
    const int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        fail(in < 0 ? errno : EINVAL, "不能读取 " + from.string());
        if (in >= 0) ::close(in);
        return;
    }
    std::string name, why;
    TFolderHandle dir = FolderOf(to.string(), &name, &why);
    if (!dir) {
        ::close(in);
        ec = std::error_code(ELOOP, std::generic_category());
        if (failed) *failed = "不能打开 " + to.parent_path().string() + "：" + why;
        return;
    }
    const std::string part = name + ".part";
    int err = dir.CopyNew(part, in, st.st_mode & 07777);
    ::close(in);
    if (err) return fail(err, "不能建立 " + dir.PathOf(part));
    if ((err = dir.Rename(part, dir, name)) != 0) {
        ::unlinkat(dir.Fd(), part.c_str(), 0);
        return fail(err, "不能把 " + dir.PathOf(part) + " 改名为 " + dir.PathOf(name));
    }
    dir.Sync();
}

// A journal of what runs: its state and the file it is about, written through
// journal + ".tmp" (made afresh) and a rename. what: its name in a failure
// ("升级记录文件").
void WriteJournal(const std::string& journal, std::string_view what, std::string_view state, const std::string& file) {
    std::string name, why;
    TFolderHandle dir = FolderOf(journal, &name, &why);
    if (!dir) throw Exception("不能写入" + std::string(what) + " " + journal + "：" + why);
    if (int err = dir.Replace(name, std::string(state) + "\n" + file + "\n"))
        throw Exception("不能写入" + std::string(what) + " " + journal + "：" + FileErrorText(err));
}

// Takes a safety copy; an existing one may be the only good copy of the
// account set and is never replaced.
void TakeSafetyCopy(const std::string& database, const std::string& copy) {
    std::error_code ec;
    if (Present(copy) || Present(JournalOf(copy)))
        throw Exception("发现上次升级或恢复留下的安全副本 " + copy +
                        "，不能再创建安全副本。请先启动一次服务器，由它处理这个副本（必要时放回账套），或检查后自行移走，再重试！");
    std::string failed;
    CopyDurably(database, copy, ec, &failed);
    if (ec) throw Exception("创建账套备份失败！" + PrintableName(failed));
}

// Puts the copy in the database's place (the database is replaced at once by a
// rename, never left half written); the copy stays. The copy is written as
// <database>.restoring made afresh in the database's folder held open: whatever is at
// that name (a link too) is removed first, never followed.
void PutCopyBack(const std::string& copy, const std::string& database) {
    if (!Present(copy)) throw Exception("备份账套文件不存在，请恢复最近一次备份！");
    const std::string failed = "恢复备份账套文件失败，请恢复最近一次备份！";
    std::string name, why, copyName;
    TFolderHandle dir = FolderOf(database, &name, &why);
    if (!dir) throw Exception(failed + PrintableName(why));
    TFolderHandle copyDir = FolderOf(copy, &copyName, &why);
    const int in = copyDir ? copyDir.OpenExisting(copyName, O_RDONLY, false, &why) : -1;
    if (in < 0) throw Exception("安全副本 " + PrintableName(copy) + " 不能采用：" + PrintableName(why) + "。");
    struct stat st {};
    ::fstat(in, &st);
    const std::string restoring = name + ".restoring";
    int err = dir.CopyNew(restoring, in, st.st_mode & 07777);
    ::close(in);
    if (err)
        throw Exception(failed + "不能建立 " + PrintableName(dir.PathOf(restoring)) + "：" + FileErrorText(err) +
                        "（错误码 " + std::to_string(err) + "）");
    if ((err = dir.Rename(restoring, dir, name)) != 0) {
        ::unlinkat(dir.Fd(), restoring.c_str(), 0);
        throw Exception("删除失效账套文件失败！不能把 " + PrintableName(dir.PathOf(restoring)) + " 改名为 " +
                        PrintableName(database) + "：" + FileErrorText(err));
    }
    dir.Sync();
}

// Takes the safety copy before anything attaches the database, runs `work`
// and puts the copy back byte for byte when it failed. Until the journal says
// "finished" the copy is the account set: a process killed halfway leaves it for
// the next start to put back. `work` answers "" when it upgraded, else why it
// changed nothing (it only read the version): then the database stays as it is, the
// same file. The copy is gone afterwards unless it could not be put back.
std::string WithSafetyCopy(const std::string& database, const std::string& copy,
                           const std::function<std::string()>& work) {
    TakeSafetyCopy(database, copy);
    const std::string journal = JournalOf(copy);
    std::error_code ec;
    try {
        WriteJournal(journal, kUpgradeJournal, kStarted, database);
    } catch (...) {
        fs::remove(copy, ec);
        throw;
    }
    std::string error, answer;
    try {
        answer = work();
        if (answer.empty()) {
            UpgradePointPassed();
            WriteJournal(journal, kUpgradeJournal, kFinished, database);
            UpgradePointPassed();
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error.empty()) {
        fs::remove(copy, ec);
        fs::remove(journal, ec);
        return answer;
    }
    std::string message = "升级账套发生了错误，错误信息：" + error;
    try {
        PutCopyBack(copy, database);
        fs::remove(copy, ec);
        fs::remove(journal, ec);
    } catch (const std::exception& e) {
        message += std::string("\r\n") + e.what();
    }
    LogIt(message);
    throw Exception(message);
}

// Refuses to upgrade a database file that is missing or cannot be looked at (a link
// to a file of another user), in the system's words.
void RequireDatabaseFile(const std::string& file) {
    struct stat st {};
    if (file.empty() || (::stat(file.c_str(), &st) != 0 && errno == ENOENT))
        throw Exception("指定的账套文件不存在，不能升级！");
    if (::stat(file.c_str(), &st) != 0)
        throw Exception("指定的账套文件 " + file + " 不能使用（" + FileErrorText(errno) + "），不能升级！");
    if (!S_ISREG(st.st_mode)) throw Exception("指定的账套文件 " + file + " 不是普通文件，不能升级！");
}

void RunUpgrade(const std::string& database, std::vector<std::string>& report) {
    std::string unused;
    UpgradeDatabase(TqxProfileManager::TemplateDatabaseFile(), database, {}, unused, &report);
}

// Why an account set of that version is not upgraded; "" when it is.
std::string UpgradeRefusal(const std::string& version) {
    const std::string app = TqxSysUtils::GetApplicationVersion();
    if (CompareVersions(app, version) == 0) return "已经是最新账套，不能升级！";
    if (CompareVersions(app, version) < 0) return "程序版本低于账套版本，不能升级！";
    return {};
}

std::mutex upgradeMu;
}  // namespace

std::string TqxProfileManager::UpgradeProfile(const std::string& name) {
    auto p = server_.GetProfileList().FindProfile(name);
    RequireDatabaseFile(p ? p->Database : std::string());
    if (!fs::is_regular_file(TemplateDatabaseFile())) throw Exception("模板账套文件不存在，不能升级！");
    std::unique_lock one(upgradeMu, std::try_to_lock);
    if (!one.owns_lock()) throw Exception("正在升级其他账套，请稍后再试！");
    if (SessionObjectList().GetSessionCount(name) > 0)
        throw Exception("有用户连接到当前账套，不能升级账套！请通知相关用户退出程序，再升级账套！");
    std::lock_guard lk(mu_);
    upgradeReport_.clear();
    if (auto* cm = server_.ConnectionManager()) cm->ClearPool(name);
    std::string error, answer;
    try {
        answer = WithSafetyCopy(p->Database, SafetyCopyName(name), [&] {
            std::string version, series;
            ReadProfileVersionInfo(p->Database, version, series);
            if (std::string why = UpgradeRefusal(version); !why.empty()) return why;
            RunUpgrade(p->Database, upgradeReport_);
            return std::string();
        });
    } catch (const std::exception& e) {
        error = e.what();
    }
    server_.GetProfileList().RefreshProfileVersions(name);
    if (!error.empty()) throw Exception(error);
    return answer;
}

std::string TqxProfileManager::UpgradeProfileFile(const std::string& fileName) {
    RequireDatabaseFile(fileName);
    if (!fs::is_regular_file(TemplateDatabaseFile())) throw Exception("模板账套文件不存在，不能升级！");
    std::unique_lock one(upgradeMu, std::try_to_lock);
    if (!one.owns_lock()) throw Exception("正在升级其他账套，请稍后再试！");
    std::lock_guard lk(mu_);
    upgradeReport_.clear();
    return WithSafetyCopy(fileName, CopyPath(fileName, listedNameOf(fileName)), [&] {
        std::string version, series;
        ReadProfileVersionInfo(fileName, version, series);
        int seriesNo = 0;
        const std::string st = text::Trim(series);
        const auto [end, ec] = std::from_chars(st.data(), st.data() + st.size(), seriesNo);
        if (ec != std::errc() || end != st.data() + st.size() || st.empty())
            throw Exception("“" + series + "”不是有效的账套类型！");
        if (AppVersion().GetSeriesType() != 0 && seriesNo != AppVersion().GetSeriesType())
            return std::string("账套类型与程序类型不一致，不能升级！");
        if (std::string why = UpgradeRefusal(version); !why.empty()) return why;
        RunUpgrade(fileName, upgradeReport_);
        return std::string();
    });
}

std::vector<std::string> TqxProfileManager::LastUpgradeReport() const {
    std::lock_guard lk(mu_);
    return upgradeReport_;
}

TqxProfileManager::TqxProfileManager(TqxServerObject& server) : server_(server), clock_([] { return Now(); }) {}

void TqxProfileManager::SetClock(TClock clock) {
    std::lock_guard lk(mu_);
    clock_ = clock ? std::move(clock) : TClock([] { return Now(); });
}

std::string TqxProfileManager::TemplateBackupFile() { return ServerProgramFolder() + "Template/Profile.Qbk"; }
std::string TqxProfileManager::TemplateDatabaseFile() { return ServerProgramFolder() + "Template/Template.qdb"; }

std::string TqxProfileManager::SafetyCopyName(const std::string& name) const {
    auto p = server_.GetProfileList().FindProfile(name);
    return CopyPath(p ? p->Database : std::string(), name);
}

std::string TqxProfileManager::listedNameOf(const std::string& fileName) const {
    auto same = [&](const std::string& database) {
        std::error_code ec;
        return !database.empty() && fs::equivalent(database, fileName, ec);
    };
    // The definitions file, not the list: loading the list opens every database.
    const std::string defs = TqxServerUtils::ProfileXMLFileName();
    std::error_code ec;
    if (fs::exists(defs, ec)) {
        try {
            for (const auto& d : LoadConnectionsFile(defs)) {
                const auto cs = data::ConnectionString::Parse(d.connectionString);
                if (cs.server.empty() && same(cs.database)) return d.name;
            }
        } catch (const std::exception&) {
        }
    }
    return fs::path(fileName).stem().string();  // a file of no account set
}

std::string TqxProfileManager::NewProfileFileName(const std::string& name) {
    std::string code = FilePart(TqxUtils::GetPYCode(name));
    return code.empty() ? std::string() : DefaultDataFolder() + "/" + code + ".qdb";
}

std::string TqxProfileManager::BackupFileIn(const std::string& folder, const std::string& name, bool dated) {
    std::lock_guard lk(mu_);
    const TDateTime now = clock_();
    std::string f = folder;
    if (dated) f += "/" + FormatDateTime("yyyy-mm-dd", now);
    return f + "/" + FilePart(name) + "-" + FormatDateTime("yyyy-mm-dd_hh-nn-ss", now) + ".QBK";
}

bool TqxProfileManager::IsProfileExists(const std::string& name) const {
    return server_.GetProfileList().ProfileExists(name);
}

TqxProfile TqxProfileManager::require(const std::string& name) const {
    auto p = server_.GetProfileList().FindProfile(name);
    if (!p) throw Exception(std::string("账套 ") + name + " 不存在！");
    return *p;
}

std::string TqxProfileManager::CreateProfile(const std::string& name, bool overwrite) {
    auto& list = server_.GetProfileList();
    if (IsProfileExists(name)) throw Exception(std::string("账套<") + name + ">已经存在，请重新输入账套名！");
    if (!fs::exists(TemplateBackupFile())) throw Exception("账套模板文件不存在,不能创建账套！");
    std::lock_guard lk(mu_);
    fs::create_directories(DefaultDataFolder());
    const std::string file = NewProfileFileName(name);
    if (file.empty()) throw Exception("创建账套文件失败！账套名称不能生成文件名");
    if (PathExists(file)) {
        // Never overwrite the database of another listed account set.
        bool owned = false;
        for (const auto& p : list.GetInternalProfileList())
            if (std::error_code ec; !text::SameText(p.Name, name) && fs::equivalent(p.Database, file, ec))
                owned = true;
        if (!overwrite || owned) throw Exception("您输入的账套名称已有对应的账套文件，请另外输入账套名称！");
        fs::remove(file);
    }
    try {
        fb::Attachment att;
        att.Create(AdminParams(file));
        att.Detach();
    } catch (const std::exception& e) {
        throw Exception(std::string("创建账套文件失败！") + e.what());
    }
    list.RemoveProfile(name);  // a definition of the name whose file is missing
    TqxProfile p;
    p.Name = name;
    p.Database = file;
    p.UserID = "SYSDBA";
    p.Password = fb::DefaultAdminPassword();
    list.AddProfile(p);
    try {
        RestoreProfile(name, TemplateBackupFile());
        adjustPrintStyles(file);
    } catch (...) {
        // Nothing half-made stays behind: neither the entry nor the new file.
        list.RemoveProfile(name);
        std::error_code ec;
        fs::remove(file, ec);
        throw;
    }
    list.RefreshProfileVersions(name);
    list.Save();
    server_.AddBackupProfile(name);
    return file;
}

void TqxProfileManager::adjustPrintStyles(const std::string& database) {
    fb::Attachment att;
    att.Attach(AdminParams(database));
    fb::Transaction tr(att);
    try {
        fb::Statement del(tr, "delete from printstyles where owner_name = :O and name_ = :N");
        del.Set("O", Variant("销售出库单"));
        del.Set("N", Variant("标准样式(云杉渡)"));
        del.Execute();
        fb::Statement upd(tr, "update printstyles set isdefault = 1 where owner_name = :O and name_ = :N");
        upd.Set("O", Variant("销售出库单"));
        upd.Set("N", Variant("标准样式"));
        upd.Execute();
        tr.Commit();
    } catch (...) {
        tr.Rollback();
        throw;
    }
}

void TqxProfileManager::AddProfile(const std::string& name, const std::string& fileName, const std::string& userId,
                                   const std::string& password) {
    if (IsProfileExists(name)) return;
    auto& list = server_.GetProfileList();
    list.RemoveProfile(name);  // a stale definition whose file is gone
    TqxProfile p;
    p.Name = name;
    p.Database = fileName;
    p.UserID = userId;
    p.Password = password;
    list.AddProfile(p);
    server_.AddBackupProfile(name);
    list.Save();
}

namespace {

// Names the unfinished file of the backup running now, wherever it is written, so that
// the next start (or backup) finds it when the process was killed.
std::string BackupJournal() { return DefaultDataFolder() + "/.backup-in-progress"; }

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && text::SameText(std::string_view(s).substr(s.size() - tail.size()), tail);
}

// The report line of a leftover that was removed or stays ("" when it was not there).
std::string LeftoverLine(const std::string& file, bool removed, const std::string& kept) {
    if (!removed && kept.empty()) return {};
    return "发现中断的备份或恢复留下的文件 " + file +
           (removed ? std::string("，已删除。") : "，没有删除：" + kept + "。请检查后自行删除。");
}

// The folder a killed backup of the embedded engine was written in, once it is empty.
void DropBackupWorkFolder(const fs::path& part) {
    const fs::path folder = part.parent_path();
    if (folder.filename().string().rfind(fb::kBackupWorkFolderPrefix, 0) != 0) return;
    std::string name, why;
    if (TFolderHandle parent = FolderOf(folder.string(), &name, &why)) parent.RemoveEmptyFolder(name);
}

// The unfinished file a killed backup left, removed when the journal is one a backup
// of this process's user wrote and the file is that user's, in the data or the
// backup folder; answers the report line ("" for none).
std::string DropUnfinishedBackup(const std::string& backupFolder) {
    const std::string journal = BackupJournal();
    std::string why;
    const auto text = ReadOwnFile(journal, &why, 64u << 10);
    if (!text) {
        if (why.empty()) return {};
        return std::string(kBackupJournal) + " " + journal + " 不能采用：" + why + "。其中提到的文件没有删除，请检查后删除这个记录文件。";
    }
    std::istringstream in(*text);
    std::string state, part;
    std::getline(in, state);
    std::getline(in, part);
    std::string line;
    if (state == "backup" && part.size() > 5 && EndsWith(part, ".part")) {
        bool removed = false;
        const std::string kept = RemoveOwnFile(part, {DefaultDataFolder(), backupFolder}, &removed);
        if (removed) DropBackupWorkFolder(part);
        line = LeftoverLine(part, removed, kept);
    }
    ::unlink(journal.c_str());
    return line;
}

}  // namespace

std::string TqxProfileManager::BackupProfile(const std::string& name, bool dated, const std::string& fileName) {
    std::lock_guard lk(mu_);
    if (!IsProfileExists(name)) return {};
    TqxProfile p = require(name);
    if (std::string left = DropUnfinishedBackup(server_.GetBackupPath()); !left.empty()) LogIt(PrintableName(left));
    std::string target = fileName;
    if (target.empty()) target = BackupFileIn(server_.GetBackupPath(), name, dated);
    {
        // Its folder (the dated one too) is made, never through a link another user put there.
        std::string file, why;
        if (!FolderOf(target, &file, &why, true)) throw Exception("不能写入备份文件 " + target + "：" + why);
    }
    const bool local = fb::SplitDatabase(p.Database).server.empty();
    struct Done {
        bool local;
        ~Done() {
            std::error_code ec;
            if (local) fs::remove(BackupJournal(), ec);
        }
    } done{local};
    fb::Backup(AdminParams(p.Database), target, [&](const std::string& part) {
        if (local) WriteJournal(BackupJournal(), kBackupJournal, "backup", fs::absolute(part).string());
    });
    return target;
}

std::string TqxProfileManager::ClientBackupFile(const std::string& fileName) {
    fs::path f(fileName);
    if (fileName.empty() || f.has_parent_path() || f.filename() != f || fileName == "." || fileName == ".." ||
        fileName.find('\\') != std::string::npos)
        throw Exception(std::string("备份文件 ") + fileName + " 不存在！");
    return server_.GetBackupPath() + std::string("/") + fileName;
}

void TqxProfileManager::RestoreProfile(const std::string& name, const std::string& backupFile) {
    if (!IsProfileExists(name)) throw Exception(std::string("账套 ") + name + " 不存在！");
    if (std::error_code ec; !fs::is_regular_file(backupFile, ec)) throw Exception(std::string("备份文件 ") + backupFile + " 不存在！");
    std::lock_guard lk(mu_);
    TqxProfile p = require(name);
    if (auto* cm = server_.ConnectionManager()) cm->ClearPool(name);
    const bool hadDatabase = PathExists(p.Database);
    CreateDBFileCopy(name);
    std::string error;
    try {
        fb::Restore(backupFile, AdminParams(p.Database),
                    hadDatabase ? fb::RestoreMode::Replace : fb::RestoreMode::Create, 16384);
        ProbeOpen(p.Database);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error.empty()) {
        DeleteTempDBFile(name);
        return;
    }
    std::string message = std::string("恢复账套失败！错误信息：") + error;
    try {
        if (hadDatabase) {
            RestoreDBFileCopy(name);
            DeleteTempDBFile(name);
        }
    } catch (const std::exception& e) {
        // The safety copy stays on disk: it may be the only good copy.
        message += std::string("\r\n") + std::string(e.what());
    }
    LogIt(message);
    throw Exception(message);
}

std::vector<std::string> TqxProfileManager::CleanUpInterrupted() {
    std::lock_guard lk(mu_);
    std::vector<std::string> report;
    // Leftovers go only in the data and backup folders (elsewhere they are reported),
    // only regular files of this process's user, and the folders are walked by their
    // descriptors: a link (the service user's folders may hold one) is never followed.
    const std::string dataFolder = DefaultDataFolder(), backupFolder = server_.GetBackupPath();
    const std::vector<std::string> allowed{dataFolder, backupFolder};
    using Identity = std::pair<dev_t, ino_t>;
    auto identity = [](const fs::path& f) -> std::optional<Identity> {
        struct stat st {};
        if (::lstat(f.c_str(), &st) != 0) return std::nullopt;
        return Identity{st.st_dev, st.st_ino};
    };
    std::set<Identity> seen;
    auto drop = [&](const fs::path& f) {
        if (auto id = identity(f)) seen.insert(*id);
        bool removed = false;
        const std::string kept = RemoveOwnFile(f.string(), allowed, &removed);
        if (std::string line = LeftoverLine(f.string(), removed, kept); !line.empty()) report.push_back(line);
    };
    // Unfinished backups: *.part in the data and the backup folder with their
    // subfolders (each folder once: the default backup folder is inside the data folder).
    std::set<Identity> walked;
    std::function<void(const TFolderHandle&, int)> walk = [&](const TFolderHandle& dir, int depth) {
        const struct stat ds = dir.Status();
        if (depth > 32 || !walked.insert({ds.st_dev, ds.st_ino}).second) return;
        for (const std::string& n : dir.Names()) {
            struct stat st {};
            if (::fstatat(dir.Fd(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                std::string why;
                if (TFolderHandle sub = dir.Sub(n, false, &why)) walk(sub, depth + 1);
                if (n.rfind(fb::kBackupWorkFolderPrefix, 0) == 0) dir.RemoveEmptyFolder(n);
                continue;
            }
            if (!EndsWith(n, ".part") || !seen.insert({st.st_dev, st.st_ino}).second) continue;
            bool removed = false;
            const std::string kept = dir.RemoveOwn(n, &removed);
            if (std::string line = LeftoverLine(dir.PathOf(n), removed, kept); !line.empty()) report.push_back(line);
        }
    };
    for (const std::string& root : allowed) {
        if (!Present(root)) continue;
        std::string why;
        if (TFolderHandle dir = TFolderHandle::Open(root, false, &why)) walk(dir, 0);
        else report.push_back("检查中断的备份时不能打开 " + root + "：" + why + "。其中的文件没有检查，也没有删除。");
    }
    // A backup written elsewhere (`--backup NAME --to FILE`, the window's file choice).
    if (std::string left = DropUnfinishedBackup(backupFolder); !left.empty()) report.push_back(left);

    // Unfinished restores and safety copies beside the databases.
    std::vector<fs::path> folders{fs::path(dataFolder)};
    const auto profiles = server_.GetProfileList().GetInternalProfileList();
    for (const auto& p : profiles) {
        if (!p.Server.empty() || p.Database.empty()) continue;
        folders.push_back(fs::path(p.Database).parent_path());
        fs::path restoring = p.Database + ".restoring";
        if (Present(restoring)) drop(restoring);
        const fs::path copy = SafetyCopyName(p.Name), journal = JournalOf(copy.string());
        const bool hasCopy = Present(copy), upgrading = Present(journal);
        if (!hasCopy && !upgrading) continue;
        if (hasCopy)
            if (auto id = identity(copy)) seen.insert(*id);
        if (upgrading) {
            if (auto id = identity(journal)) seen.insert(*id);
            std::string why;
            const auto text = ReadOwnFile(journal.string(), &why, 64u << 10);
            if (!text) {
                report.push_back(std::string(kUpgradeJournal) + " " + journal.string() + " 不能采用：" + why +
                                 "。安全副本没有放回，账套<" + p.Name + ">没有改动，请检查后处理这个记录文件。");
                continue;
            }
            const std::string state = text::Trim(text->substr(0, text->find('\n')));
            if (state == kFinished || !hasCopy) {
                if (state != kFinished)
                    report.push_back("账套<" + p.Name + ">的升级被中断，但找不到升级前的安全副本 " + copy.string() +
                                     "，请恢复最近一次备份！");
                if (hasCopy) drop(copy);
                drop(journal);
                continue;
            }
            // The upgrade did not finish: the copy is the account set, whether
            // the database opens or not.
            try {
                ProbeOpen(copy.string());
                PutCopyBack(copy.string(), p.Database);
                std::error_code rec;
                fs::remove(copy, rec);
                fs::remove(journal, rec);
                server_.GetProfileList().RefreshProfileVersions(p.Name);
                report.push_back("账套<" + p.Name + ">的升级没有完成（进程中断），已从升级前的安全副本 " +
                                 copy.string() + " 放回。");
            } catch (const std::exception& e) {
                report.push_back("账套<" + p.Name + ">的升级没有完成（进程中断），从安全副本 " + copy.string() +
                                 " 放回失败：" + e.what() + " 安全副本已保留，请检查后自行放回。");
            }
            continue;
        }
        bool opens = false;
        try {
            ProbeOpen(p.Database);
            opens = true;
        } catch (const std::exception&) {
        }
        if (opens) {
            drop(copy);
            continue;
        }
        try {
            ProbeOpen(copy.string());  // a copy cut short by the kill is no better
            RestoreDBFileCopy(p.Name);
            DeleteTempDBFile(p.Name);
            server_.GetProfileList().RefreshProfileVersions(p.Name);
            report.push_back("账套<" + p.Name + ">的数据库无法打开，已从中断前的安全副本 " + copy.string() + " 放回。");
        } catch (const std::exception& e) {
            report.push_back("账套<" + p.Name + ">的数据库无法打开，从安全副本 " + copy.string() + " 放回失败：" +
                             e.what());
        }
    }
    std::set<Identity> looked;
    for (const auto& folder : folders) {
        std::string why;
        TFolderHandle dir = TFolderHandle::Open(folder.string(), false, &why);
        if (!dir) continue;
        const struct stat ds = dir.Status();
        if (!looked.insert({ds.st_dev, ds.st_ino}).second) continue;
        for (const std::string& n : dir.Names()) {
            // Unfinished files: a restore, a safety copy being taken, a journal being written.
            const bool unfinished = EndsWith(n, ".restoring") || EndsWith(n, std::string(kCopyTail) + ".part") ||
                                    EndsWith(n, std::string(kCopyTail) + std::string(kJournalTail) + ".tmp");
            const bool copy = EndsWith(n, kCopyTail) || EndsWith(n, std::string(kCopyTail) + std::string(kJournalTail));
            if (!unfinished && !copy) continue;
            const fs::path f = dir.PathOf(n);
            if (auto id = identity(f); !id || seen.count(*id)) continue;
            if (unfinished)
                drop(f);
            else
                report.push_back("发现不属于任何账套的安全副本 " + f.string() + "，已保留，请检查后自行删除。");
        }
    }
    return report;
}

void TqxProfileManager::DeleteProfile(const std::string& name) { server_.GetProfileList().RemoveProfile(name); }

void TqxProfileManager::CreateDBFileCopy(const std::string& name) {
    TqxProfile p = require(name);
    if (!PathExists(p.Database)) return;
    TakeSafetyCopy(p.Database, SafetyCopyName(name));
}

void TqxProfileManager::RestoreDBFileCopy(const std::string& name) {
    TqxProfile p = require(name);
    PutCopyBack(SafetyCopyName(name), p.Database);
}

void TqxProfileManager::DeleteTempDBFile(const std::string& name) {
    std::error_code ec;
    fs::remove(SafetyCopyName(name), ec);
}

std::string TqxProfileManager::GetProfileVersion(const std::string& name) const {
    auto p = server_.GetProfileList().FindProfile(name);
    return p ? p->Version : std::string();
}

int TqxProfileManager::GetProfileSeriesType(const std::string& name) const {
    auto p = server_.GetProfileList().FindProfile(name);
    return p ? p->SeriesType : 1;
}

std::string TqxProfileManager::GetDBNameByProfile(const std::string& name) const {
    auto p = server_.GetProfileList().FindProfile(name);
    return p ? p->Database : std::string();
}

void TqxProfileManager::GetProfileVersionInfo(const std::string& fileName, std::string& version,
                                              std::string& seriesType) const {
    ReadProfileVersionInfo(fileName, version, seriesType);
}

}  // namespace qx
