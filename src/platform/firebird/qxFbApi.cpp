#include "qxFbApi.h"
#include "qxFbLockFolder.h"
#include "qxOwnFiles.h"

#include <ibase.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <langinfo.h>
#include <strings.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace qx::fb::detail {

using namespace Firebird;

namespace {

// The lock folder: see UseLockFolder. Guarded by LockMutex().
std::mutex& LockMutex() {
    static std::mutex m;
    return m;
}
std::string g_named;         // UseLockFolder
std::string g_distrust;      // why the named folder may not be used
bool g_fromSetting = false;  // the folder in use is the named one
std::string g_folder;        // chosen
bool g_private = false;      // made for this process alone
int g_staleRemoved = 0;
std::string g_problem;       // why the folder cannot be used
bool g_adopted = false;      // the system's own folder (see PrepareEngine)
std::string g_users;         // processes that held its engine files at the first use
std::string g_refuge;        // an empty folder of this process the engine uses instead of an unsafe one

constexpr const char* kMarker = ".qx-owner";

std::filesystem::path TempFolder() {
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : tmp;
}

// A new empty folder of this process under the temp folder; "" when none can be made.
std::string PrivateFolder() {
    std::string pattern = (TempFolder() / "qx-fblock-XXXXXX").string();
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string ChooseLockFolder() {
    if (!g_folder.empty()) return g_folder;
    if (const char* env = std::getenv("FIREBIRD_LOCK"); env && *env) {
        g_folder = env;
    } else if (!g_named.empty()) {
        g_folder = g_named;
        g_fromSetting = true;
    } else {
        g_folder = PrivateFolder();
        g_private = !g_folder.empty();
        if (!g_private) g_folder = (TempFolder() / ("qx-fblock-" + std::to_string(::getpid()))).string();
    }
    ::setenv("FIREBIRD_LOCK", g_folder.c_str(), 1);
    return g_folder;
}

// Why a folder operation failed, in the system's words.
std::string ReasonOf(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "没有权限";
        case EROFS: return "只读文件系统";
        case ENOENT: return "上级目录不存在";
        case ENOTDIR: return "路径中有一项不是目录";
        case ENOSPC: return "磁盘空间不足";
        case ENAMETOOLONG: return "路径太长";
        case ELOOP: return "符号链接层数太多";
        case EEXIST: return "已有同名文件";
        default: return "错误号 " + std::to_string(err);
    }
}

bool AllOf(std::string_view s, int (*ok)(int)) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!ok(c)) return false;
    return true;
}

// The embedded engine's own files in a lock folder, by their exact names and
// patterns: fb_init, fb12_trace, fb_user_mapping, fb_lock_<id>, fb_event_<id>,
// fb12_monitor_<id> (<id> hexadecimal) and fb_trace_XXXXXX (six letters or digits).
bool IsEngineFile(std::string_view name) {
    if (name == "fb_init" || name == "fb12_trace" || name == "fb_user_mapping") return true;
    for (std::string_view prefix : {"fb_lock_", "fb_event_", "fb12_monitor_"})
        if (name.substr(0, prefix.size()) == prefix) return AllOf(name.substr(prefix.size()), ::isxdigit);
    const std::string_view trace = "fb_trace_";
    return name.size() == trace.size() + 6 && name.substr(0, trace.size()) == trace &&
           AllOf(name.substr(trace.size()), ::isalnum);
}

// Why the folders from start up to "/", on the path as named and on the one its links
// lead to, are not safe: one belongs to a user other than this process's (or, above
// the lock folder, root) or another user may write it (above the lock folder one with
// the sticky bit, as /tmp, may be shared). self: start is the lock folder itself.
std::string UnsafeChain(const std::filesystem::path& start, bool self) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(start, ec);
    if (ec) return "不能确定它的实际位置（" + ReasonOf(ec.value()) + "）";
    for (const std::filesystem::path& named : {std::filesystem::absolute(start, ec).lexically_normal(), real}) {
        std::filesystem::path p = named;
        if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();  // a trailing "/"
        for (;; p = p.parent_path()) {
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) return "不能检查目录 " + p.string() + "（" + ReasonOf(errno) + "）";
            const bool isSelf = self && p == named;
            const std::string what = isSelf ? std::string("它") : "上级目录 " + p.string();
            if (std::string owner = OwnerProblem(st, !isSelf); !owner.empty())
                return isSelf ? owner : what + " " + owner.substr(std::string("它").size());
            if (!S_ISLNK(st.st_mode) && OthersMayWrite(st) && (isSelf || (st.st_mode & S_ISVTX) == 0)) {
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
                return "其他用户可以写入" + what + "（权限 " + mode + "）";
            }
            if (p == p.parent_path()) break;
        }
    }
    return {};
}

// Why the engine must not use the folder: other users could put links or files into
// it for the engine to open (as this process's user, root too). The folder belongs to
// this process's user and the folders above it to that user or root (see UnsafeChain);
// none of the engine's files in it is a link or other than a regular file. "" when it
// is safe.
std::string UnsafeFolder(const std::string& folder) {
    if (std::string unsafe = UnsafeChain(folder, true); !unsafe.empty()) return unsafe;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::canonical(folder, ec), ec)) {
        const std::string name = e.path().filename().string();
        if (!IsEngineFile(name)) continue;
        if (e.is_symlink(ec)) return "其中的引擎文件 " + name + " 是符号链接";
        if (!e.is_regular_file(ec)) return "其中的引擎文件 " + name + " 不是普通文件";
    }
    if (ec) return "不能读取其中的文件（" + ReasonOf(ec.value()) + "）";
    return {};
}

// Why a folder still to be made may not be made: the nearest folder above it that
// exists, and those above that, are not safe (UnsafeChain); "" when it may.
std::string UnsafeToMake(const std::string& folder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder, ec).lexically_normal();
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    struct stat st {};
    while (p != p.parent_path() && ::lstat(p.c_str(), &st) != 0 && errno == ENOENT) p = p.parent_path();
    return UnsafeChain(p, false);
}

// Processes other than this one that hold one of the files open or locked, as
// "进程 1234（isql-fb）", joined by "、". Locks are seen for every user (/proc/locks),
// open files where the process may be looked at.
std::string HoldersOf(const std::vector<std::string>& files) {
    std::set<std::pair<dev_t, ino_t>> wanted;
    for (const auto& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) wanted.insert({st.st_dev, st.st_ino});
    }
    if (wanted.empty()) return {};
    const pid_t self = ::getpid();
    std::set<pid_t> pids;
    {
        // "1: FLOCK  ADVISORY  READ 22116 fe:00:10954297 0 EOF" ("->" before a waiter)
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);) {
            std::istringstream in(line);
            std::vector<std::string> f;
            for (std::string w; in >> w;)
                if (w != "->") f.push_back(w);
            if (f.size() < 6) continue;
            unsigned maj = 0, min = 0;
            unsigned long long ino = 0;
            if (std::sscanf(f[5].c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
            const pid_t pid = static_cast<pid_t>(std::atol(f[4].c_str()));
            if (pid > 0 && pid != self && wanted.count({makedev(maj, min), static_cast<ino_t>(ino)})) pids.insert(pid);
        }
    }
    if (DIR* proc = ::opendir("/proc")) {
        while (dirent* p = ::readdir(proc)) {
            if (!AllOf(p->d_name, ::isdigit)) continue;
            const pid_t pid = static_cast<pid_t>(std::atol(p->d_name));
            if (pid == self || pids.count(pid)) continue;
            const std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
            DIR* fds = ::opendir(fdDir.c_str());
            if (!fds) continue;
            while (dirent* e = ::readdir(fds)) {
                struct stat st {};
                if (e->d_name[0] == '.' || ::stat((fdDir + "/" + e->d_name).c_str(), &st) != 0) continue;
                if (wanted.count({st.st_dev, st.st_ino})) {
                    pids.insert(pid);
                    break;
                }
            }
            ::closedir(fds);
        }
        ::closedir(proc);
    }
    std::string text;
    for (pid_t pid : pids) {
        std::string name;
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
        text += (text.empty() ? "" : "、") + ("进程 " + std::to_string(pid)) + (name.empty() ? "" : "（" + name + "）");
    }
    return text;
}

// A file some process holds a lock on (the engine keeps shared locks on its lock
// tables for as long as it maps them).
bool Locked(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// The engine files a killed process left in the folder are removed, unless a live
// process still uses one of them (an engine tool that shares the folder): then
// nothing is. A clean end leaves only fb_init, which is no sign of a killed process.
void RemoveStaleEngineFiles(const std::string& folder) {
    std::vector<std::string> files;
    bool left = false, locked = false;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (!IsEngineFile(name) || !e.is_regular_file(ec)) continue;
        files.push_back(e.path().string());
        left = left || name != "fb_init";
        locked = locked || Locked(files.back());
    }
    if (!left) return;
    g_users = HoldersOf(files);
    if (locked && g_users.empty()) g_users = "另一个进程";
    if (!g_users.empty()) return;
    for (const auto& f : files)
        if (std::filesystem::remove(f, ec)) ++g_staleRemoved;
}

// Before the engine's first use: the folder exists and is writable; when it is the
// system's own (it made it, or it was empty), this process holds a shared lock on
// its marker for its life, and what a killed process left there is gone.
void PrepareEngine() {
    std::lock_guard lk(LockMutex());
    const std::string folder = ChooseLockFolder();
    // Whatever still starts the engine in this process opens nothing of an unsafe folder.
    auto unsafe = [&](const std::string& why) {
        g_problem = "不安全：" + why;
        g_refuge = PrivateFolder();
        if (!g_refuge.empty()) ::setenv("FIREBIRD_LOCK", g_refuge.c_str(), 1);
    };
    if (g_fromSetting && !g_distrust.empty()) return unsafe(g_distrust);
    struct stat st {};
    bool made = false;
    if (::stat(folder.c_str(), &st) != 0) {
        // Nothing is made below a folder that is not safe.
        if (std::string why = UnsafeToMake(folder); !why.empty()) return unsafe(why);
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            // ENOENT below an existing folder: a file system that takes no folders (/proc).
            struct stat up {};
            const bool parent = ::stat(std::filesystem::path(folder).parent_path().c_str(), &up) == 0;
            g_problem = "不能建立（" + (ec.value() == ENOENT && parent ? std::string("该处不能建立目录")
                                                                      : ReasonOf(ec.value())) + "）";
            return;
        }
        made = true;
    } else if (!S_ISDIR(st.st_mode)) {
        g_problem = "它不是目录";
        return;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        g_problem = "不能写入（" + ReasonOf(errno) + "）";
        return;
    }
    if (std::string why = UnsafeFolder(folder); !why.empty()) return unsafe(why);
    const std::string marker = folder + "/" + kMarker;
    const bool known = ::access(marker.c_str(), F_OK) == 0;
    std::error_code ec;
    // A folder holding other files that the system did not make stays as it is.
    if (!known && !made && !std::filesystem::is_empty(folder, ec)) return;
    int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    if (fd < 0) {
        g_problem = "不能建立其中的标记文件 " + std::string(kMarker) + "（" + ReasonOf(errno) + "）";
        return;
    }
    g_adopted = true;
    // No other process of the system uses the folder: look for what a killed one left.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && known) RemoveStaleEngineFiles(folder);
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    // fd stays open: the shared lock lasts as long as the process.
}

// The engine converts file names between UTF-8 and the character set of the process's
// LC_CTYPE locale, and names it cannot convert fail ("Cannot transliterate character").
// Every path in this system is UTF-8, so a process still in the "C" locale (or any
// other non-UTF-8 one) gets a UTF-8 LC_CTYPE; other categories stay as they are.
void UseUtf8FileNames() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0)) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8"})
        if (std::setlocale(LC_CTYPE, name)) return;
}

}  // namespace

namespace {
std::atomic<bool> loaded{false};
}

IMaster* Master() {
    static IMaster* master = [] {
        PrepareEngine();
        UseUtf8FileNames();
        IMaster* m = fb_get_master_interface();
        loaded = true;
        return m;
    }();
    return master;
}

bool EngineLoaded() { return loaded; }

IUtil* Util() { return Master()->getUtilInterface(); }

IProvider* Provider() {
    static IProvider* provider = Master()->getDispatcher();
    return provider;
}

bool EmbeddedOnly(const std::string& name) { return !name.empty() && name[0] == '/'; }

Status::Status() : status_(Master()->getStatus()), wrapper_(status_) {}
Status::~Status() { status_->dispose(); }

bool Status::Failed() const { return (status_->getState() & IStatus::STATE_ERRORS) != 0; }

std::string StatusText(IStatus* st) {
    char buf[4096];
    Util()->formatStatus(buf, sizeof buf, st);
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

void Status::Check(const std::string& context) {
    if (Failed()) Throw(context);
}

void Status::Throw(const std::string& context) {
    const intptr_t* errors = status_->getErrors();
    intptr_t gds = (errors && errors[0] == isc_arg_gds) ? errors[1] : 0;
    int sqlCode = errors ? static_cast<int>(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors))) : 0;
    std::string text = StatusText(status_);
    wrapper_.clearException();
    throw FbError(context.empty() ? text : context + "\n" + text, sqlCode, gds);
}

Xpb::Xpb(unsigned kind) {
    Status st;
    b_ = Util()->getXpbBuilder(st.get(), kind, nullptr, 0);
    st.Check();
}
Xpb::~Xpb() { b_->dispose(); }
Xpb& Xpb::Tag(unsigned char tag) {
    Status st;
    b_->insertTag(st.get(), tag);
    st.Check();
    return *this;
}
Xpb& Xpb::Str(unsigned char tag, const std::string& v) {
    Status st;
    b_->insertString(st.get(), tag, v.c_str());
    st.Check();
    return *this;
}
Xpb& Xpb::Int(unsigned char tag, int v) {
    Status st;
    b_->insertInt(st.get(), tag, v);
    st.Check();
    return *this;
}
unsigned Xpb::Length() {
    Status st;
    return b_->getBufferLength(st.get());
}
const unsigned char* Xpb::Buffer() {
    Status st;
    return b_->getBuffer(st.get());
}

}  // namespace qx::fb::detail

namespace qx::fb {

void UseLockFolder(const std::string& folder, const std::string& distrust) {
    std::lock_guard lk(detail::LockMutex());
    detail::g_named = folder;
    detail::g_distrust = distrust;
}

std::string LockFolder() {
    std::lock_guard lk(detail::LockMutex());
    return detail::ChooseLockFolder();
}

int StaleLockFilesRemoved() {
    std::lock_guard lk(detail::LockMutex());
    return detail::g_staleRemoved;
}

void PrepareLockFolder() { detail::Master(); }

std::string LockFolderProblem() {
    std::lock_guard lk(detail::LockMutex());
    return detail::g_problem;
}

bool LockFolderAdopted() {
    std::lock_guard lk(detail::LockMutex());
    return detail::g_adopted;
}

std::string LockFolderUsers() {
    std::lock_guard lk(detail::LockMutex());
    return detail::g_users;
}

std::string ProcessesHolding(const std::string& file) { return detail::HoldersOf({file}); }

void RemovePrivateLockFolder() {
    std::lock_guard lk(detail::LockMutex());
    std::error_code ec;
    if (!detail::g_refuge.empty()) std::filesystem::remove_all(detail::g_refuge, ec);
    if (!detail::g_private) return;
    std::filesystem::remove_all(detail::g_folder, ec);
}

std::string FbError::UserMessage() const {
    std::string m = what();
    if (gdsCode_ != isc_except) return m;
    // "...exception N\n-NAME\n-text\n-At procedure ..."
    size_t at = m.find("exception ");
    if (at == std::string::npos) return m;
    size_t nameLine = m.find("\n-", at);
    if (nameLine == std::string::npos) return m;
    size_t textLine = m.find("\n-", nameLine + 2);
    if (textLine == std::string::npos) return m;
    size_t end = m.find("\n-At ", textLine + 2);
    return m.substr(textLine + 2, end == std::string::npos ? std::string::npos : end - textLine - 2);
}

}  // namespace qx::fb
