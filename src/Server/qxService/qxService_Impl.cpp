/*
 * Answers the clients' calls on "qxService": menu, backup and restore, user list, versions and
 * time. Operations that need a login or the administrator check that first; the others answer
 * without one. Reads and writes of the menu file share one mutex, and an existing file is
 * overwritten with the help of a journal. FinishMenuFileWrite replays a journal left by an
 * interrupted save, so it has to run before another save replaces that journal.
 */
#include "qxService_Impl.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include <firebird/Interface.h>

#include "AES.h"
#include "qxBuildVersion.h"
#include "qxUserObjects.h"
#include "qxDateTime.h"
#include "qxLibrary_Invk.h"
#include "qxOwnFiles.h"
#include "qxOperationRights.h"
#include "qxRemotingErrors.h"
#include "qxServerClasses.h"
#include "qxServerServices.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxSessionObjects.h"
#include "qxSrvBaseInfo.h"
#include "qxText.h"
#include "qxVersions.h"
#include "qxXml.h"

namespace fs = std::filesystem;

namespace qx {

namespace {

// The administrator is employee 0.
constexpr int64_t kAdministratorId = 0;

// Runs an operation that touches the server's files: a failure is logged whole and
// reaches the client without the server's folders.
template <class F>
void HidingPaths(F&& f) {
    try {
        f();
    } catch (const remoting::ESessionNotFound&) {
        // Passed on with its own type: the plain Exception below would hide from the client that
        // its session is gone.
        throw;
    } catch (const std::exception& e) {
        LogIt(e.what());
        throw Exception(HideServerPaths(e.what()));
    }
}

}  // namespace

// The name is matched without regard to case, so an existing "menus.dat" is used instead of making
// a second file. With no match, or a folder that cannot be opened, the default path comes back and
// may not exist.
std::string MenuFileName() {
    const fs::path folder = ServerProgramFolder();
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file(ec) && text::SameText(e.path().filename().string(), "Menus.dat")) return e.path().string();
    return (folder / "Menus.dat").string();
}

namespace {

// Reads and writes of the menu file, one at a time.
std::mutex& MenuFileMutex() {
    static std::mutex m;
    return m;
}

// Lies in the data folder, not beside the menu file, so an in-place save creates no file in the
// program folder.
std::string MenuJournal() { return DefaultDataFolder() + "/Menus.dat.saving"; }

// Writes bytes into a file and flushes it; truncate: the file ends after them.
void WriteWhole(const std::string& file, const std::string& bytes, int flags) {
    // The callers pass 0 when the file has to exist and O_CREAT when it may be missing. Old bytes
    // beyond the new text stay until the ftruncate below.
    const int fd = ::open(file.c_str(), flags | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw Exception("不能写入菜单文件：" + file + "：" + std::strerror(errno));
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        // One call may store fewer bytes than asked: with 10 bytes and a first result of 6, done
        // becomes 6 and the next call writes 4 bytes at offset 6. An interrupted call is repeated
        // from the same offset.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    const int err = errno;
    // Cuts off the tail of a longer old text, then flushes, because the callers remove the journal
    // once this function has returned.
    ok = ok && ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw Exception("不能写入菜单文件：" + file + "：" + std::strerror(err ? err : errno));
}

// Writes a new file (see WriteNewFile): the data folder is the service user's.
void WriteNew(const std::string& file, const std::string& content) {
    // WriteNewFile answers 0 on success, otherwise an errno value.
    if (int err = WriteNewFile(file, content)) throw Exception("不能写入菜单文件：" + file + "：" + std::strerror(err));
}

// The existing menu file gets the content in place, through the journal.
void WriteInPlace(const std::string& file, const std::string& content) {
    const std::string journal = MenuJournal(), part = journal + ".part";
    WriteNew(part, content);
    std::error_code ec;
    // The journal gets its final name only when its text is complete. An interruption before this
    // leaves just the .part file and an untouched menu file.
    fs::rename(part, journal, ec);
    if (ec) throw Exception("不能写入菜单文件：" + journal + "：" + ec.message());
    // During this write the menu file may hold a mix of old and new text, and the journal is the
    // complete copy. If the write throws, the journal stays for FinishMenuFileWrite.
    WriteWhole(file, content, 0);
    fs::remove(journal, ec);
}

}  // namespace

// An existing file is overwritten in place, which keeps its owner and mode. A missing one is
// written under a .tmp name and renamed, so no half-written menu appears under the real name and
// no journal is needed.
void WriteMenuFile(const std::string& content) {
    std::lock_guard l(MenuFileMutex());
    const std::string file = MenuFileName();
    std::error_code ec;
    if (fs::exists(file, ec)) return WriteInPlace(file, content);
    const std::string tmp = file + ".tmp";
    WriteNew(tmp, content);
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw Exception("不能建立菜单文件：" + file);
    }
}

namespace {

// Whether the text is a menu as a save writes it: plain XML or the enciphered form.
bool IsMenuContent(const std::string& content) {
    // SaveMenuData puts CR LF after the enciphered text; it is trimmed off before deciphering.
    const std::string t = text::Trim(content);
    if (t.compare(0, 5, "<?xml") == 0) return true;
    try {
        // A text that deciphers to nothing is refused like one that cannot be deciphered, since
        // SaveMenuData does not accept a blank menu.
        return !t.empty() && !DecryptString(t, kMenuKey).empty();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// The result is a message for the operator: empty when no journal was left, otherwise what was
// completed or why it was not. A journal that is refused or cannot be replayed stays on disk.
std::string FinishMenuFileWrite() {
    std::lock_guard l(MenuFileMutex());
    const std::string journal = MenuJournal();
    std::error_code ec;
    fs::remove(journal + ".part", ec);  // the write had not begun
    // Only a journal this server's user wrote: the data folder is the service user's,
    // and the server may be run by root.
    std::string why;
    const auto content = ReadOwnFile(journal, &why);
    if (content && !IsMenuContent(*content)) why = "它不是保存菜单时写的内容";
    if (!why.empty())
        return "上次保存菜单时留下的 " + journal + " 不能采用：" + why + "。菜单文件没有改动，请检查后删除这个文件。";
    // Neither content nor a reason: no save was interrupted.
    if (!content) return {};
    const std::string file = MenuFileName();
    try {
        // Writes the whole text again from offset 0, so it does not matter how far the interrupted
        // save got. If the menu file has gone meanwhile, O_CREAT makes it anew.
        WriteWhole(file, *content, fs::exists(file, ec) ? 0 : O_CREAT);
    } catch (const std::exception& e) {
        return std::string("上次保存菜单时中断，补写菜单文件失败：") + e.what() + "（新菜单保留在 " + journal + "）";
    }
    // Removed only after the write succeeded; the catch above keeps it so that a later run can try
    // again.
    fs::remove(journal, ec);
    return "上次保存菜单时中断，菜单文件 " + file + " 已补写完成。";
}

std::string MenuTextOf(const std::string& fileContent) {
    std::string t = text::Trim(fileContent);
    if (t.empty()) return {};
    // The client gets UTF-8 whose declaration says so: a plain file may hold GBK
    // bytes declared GB2312; a deciphered one is UTF-8 still declaring GB2312.
    if (t.size() >= 5 && t.compare(0, 5, "<?xml") == 0) return xml::ForWire(t);
    try {
        std::string plain = DecryptString(t, kMenuKey);
        // Turned into GBK so that the bytes agree with the GB2312 declaration before ForWire
        // converts them. When ForWire changes nothing, the UTF-8 text is returned, as the client
        // would otherwise get GBK bytes.
        const std::string gbk = text::Utf8ToGbk(plain);
        const std::string wire = xml::ForWire(gbk);
        return wire == gbk ? plain : wire;
    } catch (const std::exception& e) {
        LogIt(std::string("菜单文件不能解密：") + e.what());
        throw Exception("菜单文件已损坏，不能读取！");
    }
}

// Two things have to exist for the client id: the remoting session and the server's own session
// object. If either is missing, the call ends with ESessionNotFound.
void TqxService::RequireLogin() {
    auto& ctx = Context();
    if (!ctx.CurrentSession() || !SessionObjectList().GetSessionObject(ctx.ClientId()))
        throw remoting::ESessionNotFound("Session " + ctx.ClientId().ToString() + " could not be found");
}

void TqxService::RequireAdministrator() {
    RequireLogin();
    auto obj = SessionObjectList().GetSessionObject(Context().ClientId());
    // Null is refused here too, because the session may have ended since RequireLogin looked.
    if (!obj || obj->UserId != kAdministratorId) throw Exception("只有系统管理员才能执行此操作！");
}

std::unique_ptr<services::StringArray> TqxService::GetConnections() {
    auto names = ServerObject().GetProfileList().ProfileNames(false);
    auto r = std::make_unique<services::StringArray>();
    r->Resize(static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) r->SetItems(static_cast<int>(i), names[i]);
    return r;
}

TDateTime TqxService::GetServerTime() { return Now(); }

std::string TqxService::GetMenuData(const std::string&, const std::string&) {
    RequireLogin();
    std::string content;
    {
        // Keeps the read from seeing a half-finished in-place save. Joining and deciphering work
        // on the copy, outside the lock.
        std::lock_guard l(MenuFileMutex());
        std::ifstream in(MenuFileName(), std::ios::binary);
        // A menu file that cannot be opened gives an empty answer, not an error.
        if (!in) return {};
        std::ostringstream s;
        s << in.rdbuf();
        content = s.str();
    }
    // Lines joined back into one text.
    std::string joined;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Line ends become CR LF and the last one is dropped: "a\nb\n" becomes "a\r\nb". Empty
        // lines at the start vanish, because joined is still empty then.
        if (!joined.empty()) joined += "\r\n";
        joined += line;
    }
    return MenuTextOf(joined);
}

void TqxService::SaveMenuData(const std::string&, const std::string&, const std::string& AMenuData) {
    RequireAdministrator();
    // Refused before anything is written, so a blank save cannot replace the existing menu.
    if (text::Trim(AMenuData).empty()) throw Exception("菜单数据为空，不能保存！");
    // Stored enciphered even if the file held plain XML before; MenuTextOf reads both forms.
    HidingPaths([&] { WriteMenuFile(EncryptString(AMenuData, kMenuKey) + "\r\n"); });
    LogIt("菜单已保存。");
}

std::string FirebirdClientVersion() {
    auto* master = Firebird::fb_get_master_interface();
    if (!master) return {};
    const unsigned v = master->getUtilInterface()->getClientVersion();
    // The low byte is the minor version and the bits above it the major: 0x0400 gives 4 and 0, so
    // "4.0".
    return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF);
}

std::string TqxService::GetFBVersion() {
    RequireLogin();
    return FirebirdClientVersion();
}

void TqxService::BackupProfile(const std::string& AProfileName, const std::string& ABackupFileName) {
    RequireAdministrator();
    HidingPaths([&] {
        auto& mgr = ServerObject().GetProfileManager();
        // Backup and restore both turn the client's file name into the server's path through
        // ClientBackupFile, so a change there affects both.
        const std::string file = mgr.ClientBackupFile(ABackupFileName);
        // An empty result is taken to mean that the account set does not exist.
        if (mgr.BackupProfile(AProfileName, false, file).empty())
            throw Exception("账套<" + AProfileName + ">不存在！");
        LogIt("账套<" + AProfileName + ">已备份到：" + file);
    });
}

void TqxService::RestoreProfile(const std::string& ABackupFileName, const std::string& AProfileName) {
    RequireAdministrator();
    // Like the control window: no restore under the feet of other users.
    auto& sessions = SessionObjectList();
    // The caller's own session is left out below; otherwise an administrator logged in to this
    // account set could not restore it.
    const auto self = sessions.GetSessionObject(Context().ClientId());
    for (const auto& id : sessions.GetAllSessions()) {
        // Null when the session ended after the list was taken; such an id is passed over.
        auto obj = sessions.GetSessionObject(std::string_view(id));
        if (obj && obj != self && text::SameText(obj->ConnectionName, AProfileName))
            throw Exception("有用户连接到当前账套，不能恢复账套！请通知相关用户退出程序，再恢复账套！");
    }
    HidingPaths([&] {
        auto& mgr = ServerObject().GetProfileManager();
        const std::string file = mgr.ClientBackupFile(ABackupFileName);
        mgr.RestoreProfile(AProfileName, file);
        LogIt("账套<" + AProfileName + ">已从备份恢复：" + file);
    });
}

std::string TqxService::GetUserInfosAsXML(const std::string& AProfileName) {
    // The login window lists the users before anyone logged in: every caller gets
    // id, code, name and whether the user may log in, nothing more.
    if (!ServerObject().GetProfileList().ProfileExists(AProfileName))
        throw Exception("账套<" + AProfileName + ">不存在！");
    auto& cache = ServerBaseInfoManager(AProfileName);
    auto list = cache.GetBaseInfoList(bitEmployee);
    if (!list) return {};
    list->Refresh();
    TqxUserObjectList answer;
    for (size_t i = 0; i < list->GetCount(); ++i) {
        auto* src = dynamic_cast<TqxUserObject*>(list->GetItem(static_cast<std::ptrdiff_t>(i)).get());
        if (!src) continue;
        // A new object gets just these four values instead of sending the cached one, so a field
        // added to TqxUserObject later does not carry its value to callers without a login unless
        // it is copied here.
        auto u = std::make_shared<TqxUserObject>();
        u->ObjectId = src->ObjectId;
        u->ObjectCode = src->ObjectCode;
        u->ObjectName = src->ObjectName;
        u->CanLogin = src->CanLogin;
        answer.AddObject(u);
    }
    return xml::ForWire(answer.ToXML());
}

std::unique_ptr<services::ServerVersionInfo> TqxService::GetServerVersionInfo(const std::string& AProfileName) {
    auto r = std::make_unique<services::ServerVersionInfo>();
    r->AppType = AppVersion().GetAppType();
    r->SeriesType = AppVersion().GetSeriesType();
    r->Version = QX_VERSION_TEXT;
    r->CustomizeVersion = AppVersion().GetCustomizeVersion();
    auto& mgr = ServerObject().GetProfileManager();
    r->ProfileVersion = mgr.GetProfileVersion(AProfileName);
    r->ProfileSeriesType = mgr.GetProfileSeriesType(AProfileName);
    // Unknown names read no database (this answers without a login).
    if (r->ProfileVersion.empty() && ServerObject().GetProfileList().FindProfile(AProfileName)) {
        // Both values are fetched again after the refresh, and the control window is told to
        // update its list. If the version is still empty, the next call refreshes once more.
        ServerObject().GetProfileList().RefreshProfileVersions(true);
        r->ProfileVersion = mgr.GetProfileVersion(AProfileName);
        r->ProfileSeriesType = mgr.GetProfileSeriesType(AProfileName);
        PostServerMessage(WM_SERVER_REFRESHPROFILES);
    }
    return r;
}

namespace {

remoting::ServiceRegistration MainServiceRegistration() {
    // Each operation checks the login or the administrator itself.
    DeclareOperationRights("qxService", {{"GetConnections", Everyone("不需登录")},
                                         {"GetServerTime", Everyone("不需登录")},
                                         {"GetMenuData", Everyone()},
                                         {"SaveMenuData", AdministratorOnly()},
                                         {"GetFBVersion", Everyone()},
                                         {"BackupProfile", AdministratorOnly()},
                                         {"RestoreProfile", AdministratorOnly()},
                                         {"GetUserInfosAsXML", Everyone("不需登录：登录窗口的用户名单")},
                                         {"GetServerVersionInfo", Everyone("不需登录")}});
    // The names come from the contract, so the table above has to be kept in step with the
    // contract's operations.
    RequireDeclaredOperations("qxService", ContractOperations("qxService"));
    remoting::ServiceRegistration reg;
    reg.name = "qxService";
    reg.factory = std::make_shared<remoting::PerCallClassFactory>(
        [] { return std::unique_ptr<remoting::Service>(std::make_unique<TqxService>()); });
    reg.invoker = services::TqxService_Invoker::Get();
    reg.requiresSession = false;  // each operation checks what it needs
    return reg;
}

}  // namespace

// Only stores the function at load. MainServiceRegistration, and with it the declaration of
// rights, runs when the registrations are asked for.
QX_REGISTER_SERVICE(soService, "qxService", MainServiceRegistration);

}  // namespace qx
