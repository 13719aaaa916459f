#include "qxServiceUser.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <set>

#include "qxOwnFiles.h"

namespace qx {

namespace {

std::string ModeOctal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

std::string ErrnoText(const char* call, int err) {
    return std::string(call) + " 失败（" + FileErrorText(err) + "）";
}

// A descriptor closed with its holder.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int f) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

std::deque<std::string> Steps(const std::string& path) {
    const std::vector<std::string> steps = PathSteps(path);
    return {steps.begin(), steps.end()};
}

// Who may replace what a walk meets: the one user other than root that may (nullopt:
// none), or why there is no safe choice. A strict judge takes no user: another user's
// folder is itself the reason (for folders root loads libraries from); it may trust a
// user beside root (self: the process's own, for a folder of its own).
struct Judge {
    std::optional<TServiceUser> user;
    std::string why;
    bool strict = false;
    uid_t self = 0;

    bool Trusted(uid_t uid) const { return uid == 0 || uid == self; }
    // The owner of what st describes (shown: its path) may replace what lies in it.
    void Take(const struct stat& st, const std::string& shown) {
        if (!why.empty() || Trusted(st.st_uid)) return;
        if (strict) {
            why = "目录 " + PrintableName(shown) + " 属于用户 " + UserNameOf(st.st_uid) + "，该用户可以在其中放入或换掉文件";
            return;
        }
        if (user && user->uid != st.st_uid) {
            why = "目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，目录 " + PrintableName(shown) +
                  " 属于用户 " + UserNameOf(st.st_uid) + "：不能确定服务的用户。请把它们交给同一个用户，或以该用户运行本程序。";
            return;
        }
        if (user) return;
        TServiceUser u;
        u.uid = st.st_uid;
        u.gid = st.st_gid;
        u.name = UserNameOf(st.st_uid);
        u.folder = shown;
        std::vector<char> buf(16384);
        passwd pw{}, *found = nullptr;
        if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found) u.gid = found->pw_gid;
        user = std::move(u);
    }
    // A folder on the way (dir) and the entry in it the walk goes on with: who may
    // replace the entry. In a shared folder with the sticky bit only its owner may.
    void Step(const struct stat& dir, const std::string& dirShown, const struct stat& entry,
              const std::string& entryShown) {
        Take(dir, dirShown);
        if (!why.empty() || !Trusted(dir.st_uid) || !OthersMayWrite(dir)) return;
        if (dir.st_mode & S_ISVTX) return Take(entry, entryShown);
        why = "目录 " + PrintableName(dirShown) + " 属于 " + UserNameOf(dir.st_uid) + "，但其他用户可以写入（权限 " +
              ModeOctal(dir.st_mode) + "）：其中的 " + PrintableName(entryShown) + " 可以被换掉，" +
              (self == 0 ? "以 root 运行时不可信。请去掉其他用户的写入权限，或以服务的用户运行本程序。"
                         : "不可信。请去掉其他用户的写入权限。");
    }
    // A folder whose content the program uses (the install root, Data, Config).
    void Used(const struct stat& st, const std::string& shown) {
        Take(st, shown);
        if (!why.empty() || st.st_uid != 0 || !OthersMayWrite(st)) return;
        why = "目录 " + PrintableName(shown) + " 属于 root，但其他用户可以写入（权限 " + ModeOctal(st.st_mode) +
              "）：以 root 运行时其中的文件不可信。请把它交给服务的用户，或去掉其他用户的写入权限。";
    }
};

// Opens the folder at path (absolute, or relative to the folder held by from, shown as
// fromShown) step by step, each entry opened with O_PATH|O_NOFOLLOW in the folder before
// and both judged on their descriptors; a link's target is walked the same way from the
// link's folder. Answers the folder's descriptor, or -1: with missing set when a step is
// not there (or not a folder; missingIn, when given, then names the folder the step is
// missing in), else with judge.why.
int WalkFolder(int from, const std::string& fromShown, const std::string& path, Judge& judge, bool* missing,
               std::pair<struct stat, std::string>* missingIn = nullptr) {
    *missing = false;
    std::deque<std::string> rest = Steps(path);
    const bool absolute = !path.empty() && path[0] == '/';
    Fd dir(absolute ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : ::fcntl(from, F_DUPFD_CLOEXEC, 0));
    std::string walked = absolute ? "/" : fromShown;
    if (dir.fd < 0) return judge.why = PrintableName(walked) + " 不能打开（" + FileErrorText(errno) + "）", -1;
    int links = 0;
    while (!rest.empty()) {
        const std::string step = std::move(rest.front());
        rest.pop_front();
        if (step == ".") continue;
        if (step == "..") {
            // The folder above is judged as the next step's folder.
            dir.reset(::openat(dir.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            walked = std::filesystem::path(walked).parent_path().string();
            if (dir.fd < 0) return judge.why = PrintableName(walked) + " 不能打开（" + FileErrorText(errno) + "）", -1;
            continue;
        }
        const std::string here = JoinPath(walked, step);
        // The folder's owner may put anything at the step's name, whether it is there
        // this instant or not: judged before the entry is looked up.
        struct stat ds {}, es {};
        if (::fstat(dir.fd, &ds) != 0)
            return judge.why = PrintableName(walked) + " 不能读取（" + FileErrorText(errno) + "）", -1;
        judge.Take(ds, walked);
        if (!judge.why.empty()) return -1;
        Fd entry(::openat(dir.fd, step.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (entry.fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) {
                if (missingIn) *missingIn = {ds, walked};
                return *missing = true, -1;
            }
            return judge.why = PrintableName(here) + " 不能打开（" + FileErrorText(errno) + "）", -1;
        }
        if (::fstat(entry.fd, &es) != 0)
            return judge.why = PrintableName(here) + " 不能读取（" + FileErrorText(errno) + "）", -1;
        judge.Step(ds, walked, es, here);
        if (!judge.why.empty()) return -1;
        if (S_ISLNK(es.st_mode)) {
            if (++links > 40) return judge.why = PrintableName(path) + " 中的符号链接层数太多", -1;
            const std::string target = LinkText(entry.fd, "");
            if (target.empty()) return judge.why = PrintableName(here) + " 不能读取（" + FileErrorText(errno) + "）", -1;
            const auto parts = Steps(target);
            rest.insert(rest.begin(), parts.begin(), parts.end());
            if (target[0] == '/') {
                dir.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                walked = "/";
                if (dir.fd < 0) return judge.why = "/ 不能打开（" + FileErrorText(errno) + "）", -1;
            }
            continue;
        }
        if (!S_ISDIR(es.st_mode)) {
            if (missingIn) *missingIn = {ds, walked};
            return *missing = true, -1;
        }
        // The very folder judged, through its descriptor.
        dir.reset(::openat(entry.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.fd < 0) return judge.why = PrintableName(here) + " 不能打开（" + FileErrorText(errno) + "）", -1;
        walked = here;
    }
    return dir.release();
}

int AddObjectFolders(dl_phdr_info* info, size_t, void* out) {
    auto& names = *static_cast<std::vector<std::string>*>(out);
    names.push_back(info->dlpi_name ? info->dlpi_name : "");
    return 0;
}

// The loader looks in the folders of its search path before the program's first line:
// what it found there has run (a library's constructors) by the time a check speaks.
constexpr const char* kAlreadyLoaded = "载入器在程序启动之前已经在这里找过库，别人放在这里的库可能已经以 root 运行过。";
constexpr const char* kWithoutLoaderPath =
    "请不带 LD_LIBRARY_PATH 运行 root 的命令（env -u LD_LIBRARY_PATH …，或由 systemd 服务单元的环境启动）。";

// Why root may not trust a file of this status (shown: its path) that it loads: another
// user's, or root's that others may write ("" when it may).
std::string UntrustedFileStatus(const struct stat& st, const std::string& shown) {
    if (st.st_uid != 0) return "文件 " + PrintableName(shown) + " 属于用户 " + UserNameOf(st.st_uid) + "，该用户可以改写它";
    if (OthersMayWrite(st))
        return "文件 " + PrintableName(shown) + " 属于 root，但其他用户可以写入（权限 " + ModeOctal(st.st_mode) + "）";
    return {};
}

// The files the loader mapped before main, by the names it opened them under.
std::vector<std::string> LoadedFiles() {
    std::vector<std::string> objects, files;
    ::dl_iterate_phdr(&AddObjectFolders, &objects);
    for (const std::string& name : objects)
        if (!name.empty() && name[0] == '/') files.push_back(name);  // the program has no name here, the vDSO no path
    return files;
}

// Why root may not trust the file the loader opened at name (absolute): each link on the
// way to it lies in a folder judged as UntrustedFolder, as does the file's own, and the
// file is UntrustedFileStatus ("" when it may). Folders found sound go into judged (with
// their real path, once asked) and are not walked again.
std::string UntrustedLoadedFile(const std::string& name, std::map<std::string, std::string>& judged) {
    std::string path = name;
    for (int links = 0; links <= 40; ++links) {
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = "/";
        if (!judged.count(folder)) {
            if (std::string why = UntrustedFolder(folder); !why.empty())
                return "程序从目录 " + PrintableName(folder) + " 载入库，而" + why + "：" + kAlreadyLoaded;
            judged[folder];
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return {};  // gone since, from a folder only root may change
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
            std::string& real = judged[folder];
            if (!ec && !target.is_absolute() && real.empty()) real = std::filesystem::canonical(folder, ec).string();
            if (ec) return PrintableName(path) + " 不能读取（" + FileErrorText(ec.value()) + "）";
            path = (target.is_absolute() ? target : std::filesystem::path(real) / target).lexically_normal().string();
            continue;
        }
        if (std::string why = UntrustedFileStatus(st, path); !why.empty())
            return "程序从目录 " + PrintableName(folder) + " 载入库 " + PrintableName(name) + "，而" + why + "：" +
                   kAlreadyLoaded;
        return {};
    }
    return PrintableName(name) + " 中的符号链接层数太多";
}

std::string CurrentFolder() {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string("（不能读取）") : PrintableName(here);
}

}  // namespace

namespace {

// UntrustedFolder, with the user self trusted beside root.
std::string UntrustedFolderOf(const std::string& path, uid_t self) {
    Judge judge;
    judge.strict = true;
    judge.self = self;
    bool missing = false;
    std::pair<struct stat, std::string> missingIn{};
    Fd folder(WalkFolder(-1, "", path, judge, &missing, &missingIn));
    if (!judge.why.empty()) return judge.why;
    if (missing) {
        if (!OthersMayWrite(missingIn.first)) return {};
        return "目录 " + PrintableName(path) + " 不存在，但其他用户可以在目录 " + PrintableName(missingIn.second) +
               "（权限 " + ModeOctal(missingIn.first.st_mode) + "）中建立它";
    }
    struct stat st {};
    if (folder.fd < 0 || ::fstat(folder.fd, &st) != 0) return {};
    judge.Take(st, path);
    if (!judge.why.empty()) return judge.why;
    if (OthersMayWrite(st))
        return "目录 " + PrintableName(path) + " 属于 " + UserNameOf(st.st_uid) + "，但其他用户可以写入（权限 " +
               ModeOctal(st.st_mode) + "）";
    return {};
}

}  // namespace

std::string UntrustedFolder(const std::string& path) { return UntrustedFolderOf(path, 0); }

std::string UntrustedOwnFolder(const std::string& path) { return UntrustedFolderOf(path, ::geteuid()); }

namespace {

std::string UntrustedTreeBelow(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen) {
    if (std::string why = UntrustedFolder(path); !why.empty()) return why;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return {};
    std::error_code ec;
    std::filesystem::directory_iterator it(path, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().string();
        struct stat ls {}, ts {};
        if (::lstat(entry.c_str(), &ls) != 0 || ::stat(entry.c_str(), &ts) != 0) continue;  // a dangling link leads nowhere
        std::string target = entry;
        if (S_ISLNK(ls.st_mode)) {
            target = std::filesystem::canonical(entry, ec).string();
            if (ec) return PrintableName(entry) + " 不能读取（" + FileErrorText(ec.value()) + "）";
            if (!S_ISDIR(ts.st_mode))
                if (std::string why = UntrustedFolder(std::filesystem::path(target).parent_path().string()); !why.empty())
                    return "符号链接 " + PrintableName(entry) + " 指向 " + PrintableName(target) + "，而" + why;
        }
        if (S_ISDIR(ts.st_mode)) {
            if (std::string why = UntrustedTreeBelow(target, seen); !why.empty()) return why;
        } else if (ts.st_uid != 0) {
            return "文件 " + PrintableName(target) + " 属于用户 " + UserNameOf(ts.st_uid) + "，该用户可以改写它";
        } else if (OthersMayWrite(ts)) {
            return "文件 " + PrintableName(target) + " 属于 root，但其他用户可以写入（权限 " + ModeOctal(ts.st_mode) + "）";
        }
    }
    if (ec) return "目录 " + PrintableName(path) + " 不能读取（" + FileErrorText(ec.value()) + "）";
    return {};
}

}  // namespace

std::string UntrustedTree(const std::string& path) {
    std::set<std::pair<dev_t, ino_t>> seen;
    return UntrustedTreeBelow(path, seen);
}

std::vector<std::string> LibraryFolders() {
    std::vector<std::string> objects, folders;
    ::dl_iterate_phdr(&AddObjectFolders, &objects);
    std::set<std::string> seen;
    auto add = [&](std::string folder) {
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        if (folder.empty()) folder = ".";  // the loader's name for the current folder
        if (seen.insert(folder).second) folders.push_back(folder);
    };
    for (const std::string& name : objects) {
        // The program itself has no name here; the loader's own page (the vDSO) no path.
        if (!name.empty() && name[0] != '/') continue;
        void* handle = name.empty() ? ::dlopen(nullptr, RTLD_LAZY) : ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) continue;
        Dl_serinfo size{};
        if (::dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
            std::vector<uint64_t> buf((size.dls_size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
            auto* info = reinterpret_cast<Dl_serinfo*>(buf.data());
            info->dls_size = size.dls_size;
            info->dls_cnt = size.dls_cnt;
            if (::dlinfo(handle, RTLD_DI_SERINFO, info) == 0)
                for (unsigned i = 0; i < info->dls_cnt; ++i)
                    if (info->dls_serpath[i].dls_name) add(info->dls_serpath[i].dls_name);
        }
        ::dlclose(handle);
        if (!name.empty()) add(std::filesystem::path(name).parent_path().string());
    }
    return folders;
}

std::string UntrustedLibraryFolder(const std::vector<std::string>& also) {
    // What the loader was told, element by element: an empty or relative element names
    // whatever the current folder holds when a library is looked for.
    if (const char* path = std::getenv("LD_LIBRARY_PATH"); path && *path) {
        const std::string text = path;
        for (size_t at = 0;;) {
            const size_t end = text.find_first_of(":;", at);
            const std::string element = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (element.empty())
                return "库的搜索路径 LD_LIBRARY_PATH（" + PrintableName(text) + "）中有空项，即当前目录 " + CurrentFolder() +
                       "：" + kAlreadyLoaded + kWithoutLoaderPath;
            if (element[0] != '/')
                return "库的搜索路径 LD_LIBRARY_PATH 中有相对目录 " + PrintableName(element) + "（相对于当前目录 " +
                       CurrentFolder() + "）：" + kAlreadyLoaded + kWithoutLoaderPath;
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    const std::vector<std::string> loaded = LibraryFolders();
    std::map<std::string, std::string> judged;
    for (size_t i = 0; i < loaded.size() + also.size(); ++i) {
        const bool isLoaded = i < loaded.size();
        const std::string& folder = isLoaded ? loaded[i] : also[i - loaded.size()];
        // A relative element of a library's own search path is the folder of that name
        // below the current one.
        std::error_code ec;
        const bool relative = folder.empty() || folder[0] != '/';
        const std::string path =
            relative ? (std::filesystem::current_path(ec) / folder).lexically_normal().string() : folder;
        if (relative && ec)
            return "程序从相对目录 " + PrintableName(folder) + " 载入库，而当前目录不能读取：" + kAlreadyLoaded;
        if (std::string why = UntrustedFolder(path); !why.empty())
            return "程序从目录 " + PrintableName(path) +
                   (relative ? "（库的搜索路径中的相对目录 " + PrintableName(folder) + "）" : std::string()) +
                   (isLoaded ? " 载入库，而" + why + "：" + kAlreadyLoaded
                             : " 载入库、插件或字体，而" + why + "：以 root 运行时会载入别人放入的文件。") +
                   "请把它交给 root 并去掉其他用户的写入权限。";
        judged[path];
    }
    // A sound folder may still hold a file another user may rewrite: each file loaded, and
    // the program itself, must be root's alone.
    for (const std::string& file : LoadedFiles())
        if (std::string why = UntrustedLoadedFile(file, judged); !why.empty())
            return why + "请把它交给 root 并去掉其他用户的写入权限。";
    std::error_code ec;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    struct stat st {};
    if (!ec && ::stat(program.c_str(), &st) == 0)
        if (std::string why = UntrustedFileStatus(st, program); !why.empty())
            return "程序" + why + "：本程序已经以 root 运行，别人写入其中的内容可能已经以 root 运行过。"
                   "请把它交给 root 并去掉其他用户的写入权限。";
    return {};
}

std::optional<TServiceUser> ServiceUserOf(const std::string& installRoot, const std::vector<std::string>& folders,
                                          std::string* why, std::vector<TFolderHandle>* held) {
    if (why) why->clear();
    if (held) held->clear();
    if (::geteuid() != 0) return std::nullopt;
    // The libraries are loaded already: a folder they may come from that another user
    // may write is no safe choice, whoever the program then works as.
    if (std::string untrusted = UntrustedLibraryFolder(); !untrusted.empty()) {
        if (why) *why = untrusted;
        return std::nullopt;
    }
    std::error_code ec;
    const std::string root = installRoot.empty() || installRoot[0] == '/'
                                 ? installRoot
                                 : std::filesystem::absolute(installRoot, ec).string();
    Judge judge;
    std::vector<TFolderHandle> found;
    bool missing = false;
    Fd rootFd(WalkFolder(-1, "", root, judge, &missing));
    if (rootFd.fd >= 0) {
        struct stat st {};
        if (::fstat(rootFd.fd, &st) == 0) judge.Used(st, root);
        for (const std::string& name : folders) {
            if (!judge.why.empty()) break;
            const std::string shown = JoinPath(root, name);
            Fd folder(WalkFolder(rootFd.fd, root, name, judge, &missing));
            if (folder.fd < 0) continue;  // missing: nothing there to trust
            if (::fstat(folder.fd, &st) == 0) judge.Used(st, shown);
            found.push_back(TFolderHandle::Adopt(folder.release(), shown));
        }
        found.insert(found.begin(), TFolderHandle::Adopt(rootFd.release(), root));
    }
    if (!judge.why.empty()) {
        if (why) *why = judge.why;
        return std::nullopt;
    }
    if (!judge.user && held) *held = std::move(found);
    return judge.user;
}

std::string BecomeUser(const TServiceUser& user) {
    if (user.uid == 0) return "不能改以 root 运行";
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    const bool known = ::getpwuid_r(user.uid, &pw, buf.data(), buf.size(), &found) == 0 && found;
    if (known ? ::initgroups(found->pw_name, user.gid) != 0 : ::setgroups(1, &user.gid) != 0)
        return ErrnoText(known ? "initgroups" : "setgroups", errno);
    if (::setresgid(user.gid, user.gid, user.gid) != 0) return ErrnoText("setresgid", errno);
    if (::setresuid(user.uid, user.uid, user.uid) != 0) return ErrnoText("setresuid", errno);
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != user.uid || eu != user.uid || su != user.uid ||
        ::getresgid(&rg, &eg, &sg) != 0 || rg != user.gid || eg != user.gid || sg != user.gid)
        return "改变用户后的用户号或组号不对";
    if (::setuid(0) == 0 || ::seteuid(0) == 0) return "改变用户后仍能取回 root 的权限";
    if (known) {
        ::setenv("HOME", found->pw_dir, 1);
        ::setenv("USER", found->pw_name, 1);
        ::setenv("LOGNAME", found->pw_name, 1);
    } else {
        ::setenv("HOME", "/", 1);
        ::setenv("USER", user.name.c_str(), 1);
        ::setenv("LOGNAME", user.name.c_str(), 1);
    }
    ::unsetenv("XDG_RUNTIME_DIR");  // root's
    return {};
}

std::string WorkAsServiceUser(const std::string& installRoot, const std::vector<std::string>& folders,
                              std::string* note) {
    if (note) note->clear();
    std::string why;
    std::vector<TFolderHandle> held;
    const auto user = ServiceUserOf(installRoot, folders, &why, &held);
    if (!why.empty()) return "以 root 运行不能继续：" + why;
    // Root's own: it works in the very folders it judged.
    for (auto& folder : held) HoldFolder(std::move(folder));
    if (!user) return {};
    if (std::string failed = BecomeUser(*user); !failed.empty())
        return "以 root 运行，目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，但不能改以该用户运行：" +
               failed + "。";
    if (note)
        *note = "以 root 运行：目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，已改以该用户（用户号 " +
                std::to_string(user->uid) + "，组号 " + std::to_string(user->gid) +
                "）运行，所做的事不超过该用户能做的，建立的文件都属于该用户。";
    return {};
}

std::string PrintableName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) hex(c);
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8 (a terminal may take U+009B as CSI).
            hex(c);
            hex(static_cast<unsigned char>(text[++i]));
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 break lines for some readers.
            hex(c);
            hex(0x80);
            hex(static_cast<unsigned char>(text[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qx
