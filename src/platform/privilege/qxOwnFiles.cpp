/*
 * Works on files and folders through open folder descriptors, so that a path changed later does
 * not redirect the work. WalkToParent resolves a path one component at a time, starting from the
 * longest held folder that fits, and TFolderHandle::Open and OpenPlainFile then open the last
 * component without following a link. The handle's methods act on single names relative to its
 * descriptor, and the by-path functions at the end find the folder first and then call them or the
 * shared helpers. The only shared state is the list of held folders, used under its mutex.
 * Failures come back as a text in why or as an errno value.
 */
#include "qxOwnFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>

namespace qx {

namespace {

// Owns one descriptor and closes it on leaving the scope, so the many early returns below need no
// close of their own.
struct FdCloser {
    int fd = -1;
    explicit FdCloser(int f = -1) : fd(f) {}
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    // Hands the descriptor to the caller, who must close it; the -1 left behind makes the
    // destructor do nothing.
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
    // The new descriptor is opened before the old one is closed here, which lets WalkToParent open
    // the next folder relative to the current one.
    void reset(int f) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
};

// Returns a value only so that it fits a comma expression such as "return SetWhy(why, text), -1".
// A null why is allowed.
bool SetWhy(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

std::string ModeText(mode_t mode) {
    if (S_ISLNK(mode)) return "符号链接";
    if (S_ISFIFO(mode)) return "FIFO";
    if (S_ISDIR(mode)) return "目录";
    if (S_ISSOCK(mode)) return "套接字";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "设备文件";
    return "文件";
}

// Whether a link with this status, in the folder held by dir, was put there by this
// process's user or root: the folder is theirs and no one else may write it, or it is a
// sticky folder and the link is theirs (or the folder owner's).
bool LinkTrusted(int dir, const struct stat& link) {
    struct stat d {};
    if (::fstat(dir, &d) != 0) return false;
    const uid_t self = ::geteuid();
    auto trustedUser = [&](uid_t u) { return u == 0 || u == self; };
    // The owner of a folder can replace anything in it, so a folder of another user decides the
    // matter whoever owns the link.
    if (!trustedUser(d.st_uid)) return false;
    if (!OthersMayWrite(d)) return true;
    // In a sticky folder users can't remove or rename each other's entries, so the link's owner
    // tells who put it there. In a root-owned /tmp with mode 1777, a link of user 1000 is followed
    // by a process of user 1000 but not by one of user 1001.
    return (d.st_mode & S_ISVTX) != 0 && (trustedUser(link.st_uid) || link.st_uid == d.st_uid);
}

// Folders held for the process's life (HoldFolder), by the components of their paths.
struct HeldFolder {
    std::vector<std::string> components;
    TFolderHandle folder;
};
std::mutex& HeldM() {
    static std::mutex m;
    return m;
}
// Callers hold HeldM for as long as they use the list or a pointer into it.
std::vector<HeldFolder>& Held() {
    static std::vector<HeldFolder> held;
    return held;
}

// The held folder whose path begins the components (the longest), as a descriptor of
// its own (-1: none) and how many components it stands for.
int HeldStart(const std::vector<std::string>& components, size_t* used, std::string* shown) {
    std::lock_guard l(HeldM());
    const HeldFolder* best = nullptr;
    // The size test comes first because std::equal would otherwise read past the end of a shorter
    // path. With /srv and /srv/data held, /srv/data/a/b picks the second: used becomes 2 and the
    // walk has a and b left.
    for (const auto& h : Held())
        if (h.components.size() <= components.size() &&
            std::equal(h.components.begin(), h.components.end(), components.begin()) &&
            (!best || h.components.size() > best->components.size()))
            best = &h;
    if (!best) return -1;
    *used = best->components.size();
    *shown = best->folder.Path();
    // A duplicate, so the walk can close its own descriptor while the held one stays open, and
    // ReleaseHeldFolders can't close it under a walk in progress.
    return ::fcntl(best->folder.Fd(), F_DUPFD_CLOEXEC, 0);
}

// Walks path from "/" (or the working folder) component by component, each opened
// relative to the last with O_NOFOLLOW; a link is followed only as LinkTrusted allows,
// the last component's too. Answers the descriptor (O_PATH) of the folder that holds
// the last component and that component's name ("" for a path that ends at a folder,
// as "/" or "a/.."), or -1 with why (toFile: a refused last link is called "它";
// missing, when given, says whether a folder on the way is not there).
int WalkToParent(const std::string& path, bool make, std::string* last, std::string* why, bool toFile = false,
                 bool* missing = nullptr) {
    if (missing) *missing = false;
    if (path.empty()) return SetWhy(why, "路径为空"), -1;
    std::deque<std::string> rest;
    const std::vector<std::string> components = PathSteps(path);
    size_t start = 0;
    std::string walked = path[0] == '/' ? "/" : "";
    // Below a held folder the walk begins at its descriptor.
    FdCloser dir(path[0] == '/' ? HeldStart(components, &start, &walked) : -1);
    // Either no held folder fits or duplicating its descriptor failed. In the second case start
    // and walked are already set, so both go back to the beginning of the path.
    if (dir.fd < 0) {
        start = 0;
        walked = path[0] == '/' ? "/" : "";
        dir.reset(::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    if (dir.fd < 0) return SetWhy(why, path + " 不能打开（" + FileErrorText(errno) + "）"), -1;
    for (size_t i = start; i < components.size(); ++i) rest.push_back(components[i]);
    int links = 0;
    while (!rest.empty()) {
        std::string c = std::move(rest.front());
        rest.pop_front();
        // A "." changes nothing, but as a last step it still matters: in "a/." the a is not last,
        // so it is opened as a folder and the walk ends with an empty name.
        if (c == ".") continue;
        const std::string here = JoinPath(walked, c);
        struct stat st {};
        // ".." is not looked up by name: openat goes up from the folder really held, so after a
        // followed link it means the parent of the link's target.
        const bool found = c == ".." || ::fstatat(dir.fd, c.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (found && c != ".." && S_ISLNK(st.st_mode)) {
            if (!LinkTrusted(dir.fd, st))
                return SetWhy(why, (toFile && rest.empty() ? std::string("它") : here + " ") +
                                       "是符号链接，它所在的目录其他用户可以写入"),
                       -1;
            // Links that point at each other would keep refilling rest without end; the 41st link
            // ends the walk.
            if (++links > 40) return SetWhy(why, path + " 中的符号链接层数太多"), -1;
            const std::string target = LinkText(dir.fd, c);
            if (target.empty()) return SetWhy(why, here + " 不能读取（" + FileErrorText(errno) + "）"), -1;
            auto parts = PathSteps(target);
            // The target's steps take the link's place ahead of what is left. For a/b/c with b
            // pointing to ../x, rest goes from {c} to {.., x, c}.
            rest.insert(rest.begin(), parts.begin(), parts.end());
            // An absolute target starts again from the root. A relative one goes on from the
            // folder that holds the link, so dir and walked stay as they are.
            if (target[0] == '/') {
                dir.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (dir.fd < 0) return SetWhy(why, "/ 不能打开（" + FileErrorText(errno) + "）"), -1;
                walked = "/";
            }
            continue;
        }
        // The last component is neither opened nor required to exist; the caller decides what to
        // do with the name. A last ".." is opened below instead, since it names a folder and not
        // an entry.
        if (rest.empty() && c != "..") {
            *last = c;
            return dir.release();
        }
        if (!found) {
            const int err = errno;
            // With make set, missing stays false: absence is then no reason to fail, and a failure
            // has another cause.
            if (missing) *missing = err == ENOENT && !make;
            if (err != ENOENT || !make) return SetWhy(why, here + " 不能打开（" + FileErrorText(err) + "）"), -1;
            // EEXIST means another process made the entry since the lookup, which serves as well.
            if (::mkdirat(dir.fd, c.c_str(), 0777) != 0 && errno != EEXIST)
                return SetWhy(why, here + " 不能建立（" + FileErrorText(errno) + "）"), -1;
            // Going through the lookup again puts a link that appeared at this name through
            // LinkTrusted as well, instead of assuming the new folder is there.
            rest.push_front(c);  // looked at again: what is there now
            continue;
        }
        if (c != ".." && !S_ISDIR(st.st_mode)) return SetWhy(why, here + " 不是目录"), -1;
        // The entry may have been exchanged since fstatat looked at it; O_NOFOLLOW makes the open
        // fail if it is a link by now.
        const int next = ::openat(dir.fd, c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return SetWhy(why, here + " 不能打开（" + FileErrorText(errno) + "）"), -1;
        dir.reset(next);
        walked = here;
    }
    *last = "";
    // The path ended at a folder, so the descriptor is that folder itself and the empty name tells
    // the caller so.
    return dir.release();
}

// TFolderHandle::OpenExisting in the folder held by dir.
int OpenExistingAt(int dir, const std::string& name, int flags, bool anyOwner, std::string* why) {
    // Non-blocking: a FIFO put in its place must not hold the process.
    FdCloser fd(::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) {
        // errno is kept aside because building the text may change it, and is put back for the
        // caller. A missing file leaves why empty, which callers read as "not there".
        const int err = errno;
        SetWhy(why, err == ENOENT ? std::string() : err == ELOOP ? "它是符号链接" : "不能打开：" + FileErrorText(err));
        errno = err;
        return -1;
    }
    struct stat st {};
    // The checks look at the open descriptor, not at the name, so they describe the very file that
    // is later read or written.
    if (::fstat(fd.fd, &st) != 0) return SetWhy(why, "不能读取：" + FileErrorText(errno)), -1;
    if (!S_ISREG(st.st_mode)) return SetWhy(why, "它不是普通文件"), -1;
    // Root is not accepted as owner here: a process of another user is refused root's files unless
    // anyOwner is set.
    if (!anyOwner)
        if (std::string owner = OwnerProblem(st, false); !owner.empty()) return SetWhy(why, owner), -1;
    // A file with a second name may also belong to some other folder, and writing to it here would
    // change it there.
    if (st.st_nlink != 1) return SetWhy(why, "它还有别的文件名（硬链接）"), -1;
    // Reads and writes block again as on any regular file.
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    if (why) why->clear();
    return fd.release();
}

}  // namespace

// "." and ".." are kept as steps, for WalkToParent to handle. "/srv//data/" gives srv and data:
// the empty stretches before, between and after the slashes fail the end > at test.
std::vector<std::string> PathSteps(const std::string& path) {
    std::vector<std::string> out;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > at) out.push_back(path.substr(at, end - at));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// readlinkat cuts a long target short without an error, so a completely filled buffer counts as
// unreadable. Targets of up to 4095 bytes come back whole.
std::string LinkText(int dir, const std::string& name) {
    std::string target(4096, '\0');
    const ssize_t n = ::readlinkat(dir, name.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    target.resize(static_cast<size_t>(n));
    return target;
}

// Falls back to the number on a failed lookup too, so a message can always name the owner.
std::string UserNameOf(uid_t uid) {
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

// The text mentions root only when root would have been accepted and the process isn't root
// itself.
std::string OwnerProblem(const struct stat& st, bool allowRoot) {
    const uid_t self = ::geteuid();
    if (st.st_uid == self || (allowRoot && st.st_uid == 0)) return {};
    return "它属于用户 " + UserNameOf(st.st_uid) + "，不属于本进程的用户 " + UserNameOf(self) +
           (allowRoot && self != 0 ? " 或 root" : "");
}

// Mode 0755 gives false. Mode 0775 gives true unless the folder's group is the process's effective
// group; a supplementary group counts as a foreign one.
bool OthersMayWrite(const struct stat& st) {
    return (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != ::getegid());
}

std::string FileErrorText(int err) {
    switch (err) {
        case EACCES:
        case EPERM: return "没有权限";
        case ENOENT: return "不存在";
        case EROFS: return "只读文件系统";
        case ENOTDIR: return "路径中有一项不是目录";
        case ENOSPC: return "磁盘空间不足";
        case ENAMETOOLONG: return "路径太长";
        case ELOOP: return "是符号链接";
        case EEXIST: return "已有同名文件";
        case EISDIR: return "是目录";
        case ENOTEMPTY: return "目录不空";
        case EXDEV: return "不在同一文件系统";
        default: return std::strerror(err);
    }
}

// Folders are compared by their steps, so "/a/b/" and "/a//b" are the same entry. Replacing one
// closes the earlier descriptor. An empty handle is ignored.
void HoldFolder(TFolderHandle folder) {
    if (!folder) return;
    std::vector<std::string> components = PathSteps(folder.Path());
    std::lock_guard l(HeldM());
    auto& held = Held();
    std::erase_if(held, [&](const HeldFolder& h) { return h.components == components; });
    held.push_back({std::move(components), std::move(folder)});
}

void ReleaseHeldFolders() {
    std::lock_guard l(HeldM());
    Held().clear();
}

// ---- TFolderHandle ----

TFolderHandle::~TFolderHandle() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1, so just one of the two handles closes the descriptor.
TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
    // Without this test a move onto itself would close the descriptor it should keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

// The walk has already resolved a permitted link at the end of the path, so a link that Sub meets
// at the last name was put there since and is refused. The parent is opened again through "."
// because the walk's O_PATH descriptor can't be read or flushed.
TFolderHandle TFolderHandle::Open(const std::string& path, bool make, std::string* why, bool* missing) {
    std::string last;
    FdCloser parent(WalkToParent(path, make, &last, why, false, missing));
    if (parent.fd < 0) return {};
    if (last.empty()) {
        const int fd = ::openat(parent.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return SetWhy(why, path + " 不能打开（" + FileErrorText(errno) + "）"), TFolderHandle();
        return TFolderHandle(fd, path);
    }
    const int fd = ::openat(parent.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return SetWhy(why, path + " 不能打开（" + FileErrorText(errno) + "）"), TFolderHandle();
    // The last folder itself, never through a link put there since.
    const std::filesystem::path named(path);
    TFolderHandle h = TFolderHandle(fd, named.has_parent_path() ? named.parent_path().string() : std::string())
                          .Sub(last, make, why, missing);
    // The name found by the walk may come from a link's target. If /srv/data points to /mnt/x, Sub
    // calls the folder /srv/x; the caller's /srv/data is put back, since messages and HoldFolder
    // go by it.
    if (h) h.path_ = path;
    return h;
}

std::string TFolderHandle::PathOf(const std::string& name) const { return JoinPath(path_, name); }

struct stat TFolderHandle::Status() const {
    struct stat st {};
    ::fstat(fd_, &st);
    return st;
}

TFolderHandle TFolderHandle::Sub(const std::string& name, bool make, std::string* why, bool* missing) const {
    const std::string full = PathOf(name);
    if (missing) *missing = false;
    // The first round opens what exists or makes the folder, the second opens what was made. A
    // folder made by another process in between (EEXIST) is taken as well.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) return TFolderHandle(fd, full);
        const int err = errno;
        struct stat st {};
        // The open has already failed; this lookup only finds the clearer message, because the
        // errno alone may not tell a link from a plain file.
        if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) return SetWhy(why, full + " 是符号链接"), TFolderHandle();
            if (!S_ISDIR(st.st_mode)) return SetWhy(why, full + " 不是目录"), TFolderHandle();
        }
        if (err != ENOENT || !make || attempt > 0) {
            if (missing) *missing = err == ENOENT;
            return SetWhy(why, full + " 不能打开（" + FileErrorText(err) + "）"), TFolderHandle();
        }
        if (::mkdirat(fd_, name.c_str(), 0777) != 0 && errno != EEXIST)
            return SetWhy(why, full + " 不能建立（" + FileErrorText(errno) + "）"), TFolderHandle();
    }
    return {};
}

TFolderHandle TFolderHandle::MakePrivate(const std::string& prefix, std::string* why) const {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        // The 1 taken off sizeof leaves out the terminating zero, so one of 62 characters is
        // picked each time.
        for (int i = 0; i < 6; ++i) name += kChars[rd() % (sizeof kChars - 1)];
        if (::mkdirat(fd_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return SetWhy(why, PathOf(name) + " 不能建立（" + FileErrorText(errno) + "）"), TFolderHandle();
        }
        // what is opened must be the folder just made: one put in its place meanwhile (a link, a
        // folder of another user's) is left, and another name taken
        const int fd = ::openat(fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
            return SetWhy(why, PathOf(name) + " 不能打开（" + FileErrorText(errno) + "）"), TFolderHandle();
        }
        TFolderHandle made(fd, PathOf(name));
        struct stat st {};
        // Mode 0700 passes, as 0700 & 077 is 0, while 0750 leaves 050 and fails. On failure made
        // closes its descriptor and the loop tries another name; after 100 tries the call gives
        // up.
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) return made;
    }
    return SetWhy(why, PathOf(prefix + "XXXXXX") + " 不能建立（" + FileErrorText(EEXIST) + "）"), TFolderHandle();
}

int TFolderHandle::OpenExisting(const std::string& name, int flags, bool anyOwner, std::string* why) const {
    return OpenExistingAt(fd_, name, flags, anyOwner, why);
}

namespace {

// Takes over the descriptor and closes it on every way out, so callers must not close it
// themselves.
std::optional<std::string> ReadAll(int raw, std::string* why, size_t maxBytes) {
    FdCloser fd(raw);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return SetWhy(why, "不能读取：" + FileErrorText(errno)), std::nullopt;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (static_cast<size_t>(st.st_size) > maxBytes)
        return SetWhy(why, "它太大（" + std::to_string(st.st_size) + " 字节）"), std::nullopt;
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd.fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return SetWhy(why, "不能读取：" + FileErrorText(errno)), std::nullopt;
        // The file became shorter since fstat; what was read is returned. Bytes added after fstat
        // are not read.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    if (why) why->clear();
    return content;
}

// A write may take only part of the data, so the loop goes on from where it stopped. A write of 0
// bytes is reported as EIO, as repeating it might never end. The descriptor stays open.
int WriteAll(int fd, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

std::optional<std::string> TFolderHandle::Read(const std::string& name, bool anyOwner, std::string* why,
                                               size_t maxBytes) const {
    const int fd = OpenExisting(name, O_RDONLY, anyOwner, why);
    if (fd < 0) return std::nullopt;
    return ReadAll(fd, why, maxBytes);
}

int TFolderHandle::CreateNew(const std::string& name, mode_t mode, std::string* replaced) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // Filled only for something unexpected at the name; an ordinary file of this user is
        // replaced without mention.
        if (replaced && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) *replaced = ModeText(st.st_mode);
        // ENOENT means the entry disappeared by itself, which is just as good. Called with flag 0,
        // unlinkat refuses a folder.
        if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return -1;  // a folder stays
    }
    // O_EXCL fails with EEXIST when anything stands at the name again, even a link that leads
    // nowhere.
    return ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int TFolderHandle::WriteNew(const std::string& name, const std::string& bytes, mode_t mode, bool exact,
                            std::string* replaced) const {
    FdCloser fd(CreateNew(name, mode, replaced));
    if (fd.fd < 0) return errno;
    int err = WriteAll(fd.fd, bytes.data(), bytes.size());
    // fchmod is not subject to the umask. With mode 0666 and umask 022 the file has 0644 after
    // creation, and 0666 once exact is applied.
    if (!err && exact && ::fchmod(fd.fd, mode) != 0) err = errno;
    if (!err && ::fsync(fd.fd) != 0) err = errno;
    // A file that was only partly written or not flushed is not left behind.
    if (err) ::unlinkat(fd_, name.c_str(), 0);
    return err;
}

int TFolderHandle::CopyNew(const std::string& name, int from, mode_t mode, std::string* replaced) const {
    // Private while it is being filled; the mode asked for is set once the content is complete.
    FdCloser fd(CreateNew(name, 0600, replaced));
    if (fd.fd < 0) return errno;
    int err = 0;
    off_t at = 0;
    for (;;) {
        // The position is passed in at, so the copy starts at 0 whatever the source's own offset
        // is, and leaves that offset alone. Each call moves at most 1 GiB, so the loop runs until
        // 0 comes back.
        const ssize_t n = ::sendfile(fd.fd, from, &at, 1 << 30);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
    }
    if (err == EINVAL || err == ENOSYS) {  // no sendfile between these files: read and write
        err = 0;
        std::vector<char> buf(1 << 20);
        // Goes on from where sendfile stopped, so bytes already copied are not written twice.
        for (off_t pos = at;;) {
            const ssize_t n = ::pread(from, buf.data(), buf.size(), pos);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) err = errno;
            // The order matters: WriteAll runs only when something was read, so its 0 can't
            // overwrite a read error.
            if (n <= 0 || (err = WriteAll(fd.fd, buf.data(), static_cast<size_t>(n))) != 0) break;
            pos += n;
        }
    }
    if (!err && ::fchmod(fd.fd, mode) != 0) err = errno;
    if (!err && ::fsync(fd.fd) != 0) err = errno;
    if (err) ::unlinkat(fd_, name.c_str(), 0);
    return err;
}

// Because the new content is complete and flushed before the rename, a reader of name finds the
// old file or the new one, not a part. What replaced reports concerns the entry found at the
// ".tmp" name.
int TFolderHandle::Replace(const std::string& name, const std::string& bytes, mode_t mode, bool exact,
                           std::string* replaced) const {
    const std::string tmp = name + ".tmp";
    if (int err = WriteNew(tmp, bytes, mode, exact, replaced)) return err;
    if (int err = Rename(tmp, *this, name)) {
        ::unlinkat(fd_, tmp.c_str(), 0);
        return err;
    }
    // The rename is an entry in the folder, so the folder is flushed too; a failure of this flush
    // is not reported.
    Sync();
    return 0;
}

// An existing file at toName is replaced in one step, and a link there is itself replaced, not
// followed. Folders on different file systems give EXDEV.
int TFolderHandle::Rename(const std::string& from, const TFolderHandle& to, const std::string& toName) const {
    return ::renameat(fd_, from.c_str(), to.fd_, toName.c_str()) == 0 ? 0 : errno;
}

// An empty answer with removed false means that the name was already gone, before or during the
// call. Were a link put there after the checks, unlinkat would remove the link and leave its
// target alone.
std::string TFolderHandle::RemoveOwn(const std::string& name, bool* removed) const {
    if (removed) *removed = false;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::string() : "不能检查它：" + FileErrorText(errno);
    if (S_ISLNK(st.st_mode)) return "它是符号链接";
    if (!S_ISREG(st.st_mode)) return "它不是普通文件";
    if (std::string owner = OwnerProblem(st, false); !owner.empty()) return owner;
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return errno == ENOENT ? std::string() : "不能删除：" + FileErrorText(errno);
    if (removed) *removed = true;
    return {};
}

// Emptiness isn't checked here: unlinkat with AT_REMOVEDIR refuses a folder that still has
// entries, and that errno is returned.
int TFolderHandle::RemoveEmptyFolder(const std::string& name) const {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    if (st.st_uid != ::geteuid()) return EPERM;
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

std::vector<std::string> TFolderHandle::Names() const {
    std::vector<std::string> names;
    // A fresh descriptor, because closedir closes the one it was given and reading moves its
    // position; the handle's own stays untouched. A folder that can't be opened gives the same
    // empty list as an empty one.
    const int fd = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return names;
    }
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    return names;
}

void TFolderHandle::Sync() const { ::fsync(fd_); }

// ---- by path ----

TFolderHandle FolderOf(const std::string& path, std::string* name, std::string* why, bool make, bool* missing) {
    namespace fs = std::filesystem;
    const fs::path p(path);
    *name = p.filename().string();
    // A path with a trailing slash has an empty file name and is refused here too.
    if (name->empty() || *name == "." || *name == "..") return SetWhy(why, path + " 不是文件"), TFolderHandle();
    // A bare name such as "a.txt" has no parent and is looked for in the working folder.
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    return TFolderHandle::Open(folder.empty() ? "/" : folder, make, why, missing);
}

int OpenPlainFile(const std::string& path, std::string* why) {
    std::string last;
    bool missing = false;
    FdCloser parent(WalkToParent(path, false, &last, why, true, &missing));
    if (parent.fd < 0) {
        // An empty why is how callers learn that the file isn't there, so a missing folder on the
        // way is reported like a missing file.
        if (missing) SetWhy(why, {});
        return -1;
    }
    if (last.empty()) return SetWhy(why, "它是目录"), -1;
    // A permitted link at the end was resolved by the walk, so last names the target; a link found
    // there now makes the open fail.
    return OpenExistingAt(parent.fd, last, O_RDONLY, true, why);
}

std::optional<std::string> ReadPlainFile(const std::string& path, std::string* why, size_t maxBytes, uid_t* owner) {
    const int fd = OpenPlainFile(path, why);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Must come before ReadAll, which closes the descriptor. It is taken from the open file, so
    // owner and content belong to the same file.
    if (owner && ::fstat(fd, &st) == 0) *owner = st.st_uid;
    return ReadAll(fd, why, maxBytes);
}

int WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
    std::string name, why;
    TFolderHandle dir = FolderOf(path, &name, &why);
    if (!dir) return ELOOP;
    return dir.WriteNew(name, bytes, mode);
}

// Unlike ReadPlainFile, this refuses a link as the last name, even one the walk would follow, and
// a file of any other owner, root included.
std::optional<std::string> ReadOwnFile(const std::string& path, std::string* why, size_t maxBytes) {
    std::string name;
    bool missing = false;
    TFolderHandle dir = FolderOf(path, &name, why, false, &missing);
    if (!dir && missing) SetWhy(why, {});
    if (!dir) return std::nullopt;
    return dir.Read(name, false, why, maxBytes);
}

std::string RemoveOwnFile(const std::string& path, const std::vector<std::string>& folders, bool* removed) {
    namespace fs = std::filesystem;
    if (removed) *removed = false;
    std::error_code ec;
    // Worked out on the text alone, without looking at the disk: /data/a/../b becomes /data/b.
    const fs::path file = fs::absolute(path, ec).lexically_normal();
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..") return "它不是文件";
    std::string names;
    for (const auto& f : folders) names += (names.empty() ? "" : "、") + f;
    for (const auto& f : folders) {
        const fs::path root = fs::absolute(f, ec).lexically_normal();
        const fs::path rel = file.parent_path().lexically_relative(root);
        // For /data/a/b.txt and the folder /data, rel is "a"; for a file directly in /data it is
        // "."; one outside begins with ".." and the next folder is tried.
        if (rel.empty() || *rel.begin() == "..") continue;
        std::string why;
        bool missing = false;
        TFolderHandle dir = TFolderHandle::Open(root.string(), false, &why, &missing);
        // From the listed folder down each step goes through Sub, which refuses every link,
        // including those that Open would follow above it.
        for (auto part = rel.begin(); dir && part != rel.end(); ++part)
            if (*part != ".") dir = dir.Sub(part->string(), false, &why, &missing);
        // The first folder that contains the name decides; later ones are not tried. A missing
        // folder means the file is gone already, so the answer is empty and removed stays false.
        if (!dir) return missing ? std::string() : "不能打开它的目录：" + why;
        return dir.RemoveOwn(name, removed);
    }
    return "它不在 " + names + " 之中";
}

}  // namespace qx
