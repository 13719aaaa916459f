/*
 * Writes, reads and removes files in folders where another user may be changing names at the same
 * moment. Reading opens the file, and removing opens its folder, before judging it, and both go on
 * through that descriptor, so a path renamed meanwhile does not lead the work elsewhere; writing
 * relies on an exclusive create instead. OwnerProblem gives the ownership verdict for reading and
 * removing, with names from UserNameOf. Failures come back as an errno or a text, and no state is
 * kept between calls.
 */
#include "qxOwnFiles.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qx {

// The name is copied into the result before buf goes, since pw_name points into it. A missing
// entry and a failed lookup both fall back to the number: uid 12345 without an entry gives
// "12345".
std::string UserNameOf(uid_t uid) {
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return std::to_string(uid);
}

std::string OwnerProblem(const struct stat& st, bool allowRoot) {
    // The effective user counts, because files this process creates belong to it.
    const uid_t self = ::geteuid();
    if (st.st_uid == self || (allowRoot && st.st_uid == 0)) return {};
    return "它属于用户 " + UserNameOf(st.st_uid) + "，不属于本进程的用户 " + UserNameOf(self) +
           (allowRoot && self != 0 ? " 或 root" : "");
}

int WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode) {
    // unlink takes away a link itself, not its target. ENOENT is the ordinary case of nothing
    // being there.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int err = 0;
    for (size_t done = 0; !err && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO is reported; the loop would otherwise make
        // no progress.
        if (n <= 0) err = n < 0 ? errno : EIO;
        else done += static_cast<size_t>(n);
    }
    if (!err && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    // A partly written file is not left under the name.
    if (err) ::unlink(path.c_str());
    return err;
}

std::optional<std::string> ReadOwnFile(const std::string& path, std::string* why, size_t maxBytes) {
    auto refuse = [&](std::string r) -> std::optional<std::string> {
        if (why) *why = std::move(r);
        return std::nullopt;
    };
    // Non-blocking: a FIFO put in its place must not hold the process.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return refuse({});
        if (errno == ELOOP) return refuse("它是符号链接");
        return refuse(std::string("不能打开：") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return refuse(std::string("不能读取：") + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return refuse("它不是普通文件");
    if (std::string owner = OwnerProblem(st, false); !owner.empty()) return refuse(owner);
    if (st.st_nlink != 1) return refuse("它还有别的文件名（硬链接）");
    if (static_cast<size_t>(st.st_size) > maxBytes) return refuse("它太大（" + std::to_string(st.st_size) + " 字节）");
    // The size from fstat bounds the reading: bytes appended later are left out, and a file cut
    // meanwhile ends the loop at n == 0 with shorter content.
    std::string content(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return refuse(std::string("不能读取：") + std::strerror(errno));
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    content.resize(done);
    if (why) why->clear();
    return content;
}

std::string RemoveOwnFile(const std::string& path, const std::vector<std::string>& folders, bool* removed) {
    namespace fs = std::filesystem;
    if (removed) *removed = false;
    const fs::path file = fs::path(path).lexically_normal();
    const std::string name = file.filename().string();
    if (name.empty() || name == "." || name == "..") return "它不是文件";
    // Below which folder, as named or where its links lead.
    std::string names;
    // A folder that exists counts twice, as spelled and with its links resolved; the second form
    // is what the /proc path of the opened folder can match.
    std::vector<fs::path> roots;
    for (const auto& f : folders) {
        names += (names.empty() ? "" : "、") + f;
        std::error_code ec;
        roots.push_back(fs::absolute(f, ec).lexically_normal());
        if (fs::path real = fs::canonical(f, ec); !ec) roots.push_back(real);
    }
    // With root /srv/data, /srv/data/a gives "a" and /srv/data itself gives ".", both accepted;
    // /srv/etc gives "../etc" and is refused. Comparing whole components also keeps out
    // /srv/data2, which a plain prefix test would let in.
    auto below = [&](const fs::path& folder) {
        for (const auto& root : roots) {
            const auto rel = folder.lexically_relative(root);
            if (!rel.empty() && *rel.begin() != "..") return true;
        }
        return false;
    };
    std::error_code ec;
    const fs::path parent = fs::absolute(file, ec).parent_path();
    if (ec || !below(parent)) return "它不在 " + names + " 之中";
    // The folder is held open: what it is cannot change between the look and the removal.
    const int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno == ENOENT ? std::string() : std::string("不能打开它的目录：") + std::strerror(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{dir};
    char buf[PATH_MAX + 1];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), buf, PATH_MAX);
    if (n <= 0) return "不能确定它的目录";
    // The path as named passed above, but a link on the way may lead elsewhere; this tests where
    // the opened folder really is.
    if (!below(fs::path(std::string(buf, static_cast<size_t>(n))))) return "它不在 " + names + " 之中";
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::string() : std::string("不能检查它：") + std::strerror(errno);
    if (S_ISLNK(st.st_mode)) return "它是符号链接";
    if (!S_ISREG(st.st_mode)) return "它不是普通文件";
    if (std::string owner = OwnerProblem(st, false); !owner.empty()) return owner;
    if (::unlinkat(dir, name.c_str(), 0) != 0) {
        // It vanished after the look: that is still success, but removed stays false because this
        // call did not do it.
        if (errno == ENOENT) return {};
        return std::string("不能删除：") + std::strerror(errno);
    }
    if (removed) *removed = true;
    return {};
}

}  // namespace qx
