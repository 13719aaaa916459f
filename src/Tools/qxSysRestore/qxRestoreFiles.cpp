/*
 * Reads, backs up and replaces files, and runs work under another user's ids when root must not do
 * it itself. Files are reached through descriptors and folder handles, with sizes bounded where a
 * limit is given. Replacements are written to a new file beside the old one and renamed over it.
 * TqxRestoreBackup keeps one dated folder for its lifetime, and a descriptor from its Open must be
 * handed to Kept, which closes it. Failures surface as ERestoreError, except that a shortcut
 * folder that may not be used is answered as text, so the caller can go on.
 */
#include "qxRestoreFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "qxOwnFiles.h"
#include "qxServiceUser.h"

namespace fs = std::filesystem;

namespace qx {

bool WriteAll(int fd, const std::string& bytes) {
    // write may take fewer bytes than asked, so each round starts where the last one ended: of 10
    // bytes, if 4 are taken, the next call offers 6 from offset 4. A result of 0 counts as
    // failure, or the loop might never end.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

std::string Cause(const std::error_code& ec) { return ec.message(); }

// What the descriptor reads to its end, at most maxBytes (over: *over is set and
// reading stops), with its mode; closes it. Throws the cause (in the system's words)
// when a read fails.
std::string ReadAndClose(int fd, mode_t* mode, size_t maxBytes, bool* over) {
    // Zeroed first, so that a failing fstat yields mode 0 and not stray memory.
    struct stat st {};
    ::fstat(fd, &st);
    // The mask drops the file type and keeps the permission, set-id and sticky bits.
    if (mode) *mode = st.st_mode & 07777;
    *over = false;
    std::string bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved before close, which may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw ERestoreError(FileErrorText(err));
        }
        // A block that would pass the limit is dropped whole, so the result never exceeds
        // maxBytes. With a limit of 8193 and 5000 bytes held, a read of 4000 sets over and leaves
        // 5000; ending at exactly 8193 is accepted.
        if (bytes.size() + static_cast<size_t>(n) > maxBytes) {
            *over = true;
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A plain file's bytes and mode, read without following a link, at most maxBytes; a
// refusal starts with AWhat ("不能备份文件" ...) and names the file.
std::string ReadPlainFile(const fs::path& file, const std::string& AWhat, mode_t* mode,
                          size_t maxBytes = std::string().max_size()) {
    std::string why;
    const int fd = OpenPlainFile(file.string(), &why);
    // An empty reason from OpenPlainFile is taken to mean that the file does not exist.
    if (fd < 0) throw ERestoreError(AWhat + file.string() + "：" + (why.empty() ? "它不存在" : why));
    struct stat st {};
    // The size is tested before reading so that a large file costs no memory and the message can
    // name its size. The test on over below is still needed, as the file can change after this
    // point.
    if (::fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        throw ERestoreError(AWhat + file.string() + "：它有 " + std::to_string(st.st_size) + " 字节，超过一键还原读取的上限 " +
                            std::to_string(maxBytes) + " 字节");
    }
    bool over = false;
    std::string bytes;
    try {
        bytes = ReadAndClose(fd, mode, maxBytes, &over);
    } catch (const ERestoreError& e) {
        // The inner message holds just the system's cause; the operation and the file name are
        // added here.
        throw ERestoreError(AWhat + file.string() + "：" + e.what());
    }
    if (over)  // it grew while read
        throw ERestoreError(AWhat + file.string() + "：它超过一键还原读取的上限 " + std::to_string(maxBytes) + " 字节");
    return bytes;
}

}  // namespace

fs::path TqxRestoreBackup::Keep(const fs::path& file, const fs::path& relativeName) {
    mode_t mode = 0644;
    const std::string bytes = ReadPlainFile(file, "不能备份文件", &mode);
    return keep(bytes, mode, relativeName, file.string());
}

fs::path TqxRestoreBackup::Keep(const std::string& bytes, mode_t mode, const fs::path& relativeName) {
    // No source path is known for bytes already read, so error messages name the relative path
    // instead.
    return keep(bytes, mode, relativeName, relativeName.string());
}

const fs::path& TqxRestoreBackup::folder() {
    std::error_code ec;
    // Set once and then reused, so the copies made through one object land in the same folder.
    if (folder_.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
        fs::path base = root_ / "RestoreBackup";
        fs::create_directories(base, ec);
        if (ec) throw ERestoreError("不能建立备份文件夹" + base.string() + "：" + Cause(ec));
        for (int n = 1;; ++n) {
            fs::path f = base / (n == 1 ? std::string(stamp) : std::string(stamp) + "-" + std::to_string(n));
            // create_directory answers false without an error when the folder is already there,
            // and the loop then tries the next suffix: stamp, stamp-2, stamp-3. A real error
            // throws. Since a folder is accepted just when this call made it, two restores do not
            // share one.
            if (fs::create_directory(f, ec)) {
                folder_ = f;
                break;
            }
            if (ec) throw ERestoreError("不能建立备份文件夹" + f.string() + "：" + Cause(ec));
        }
    }
    return folder_;
}

fs::path TqxRestoreBackup::keep(const std::string& bytes, mode_t mode, const fs::path& relativeName,
                                const std::string& shown) {
    fs::path to = folder() / relativeName;
    std::string why, name;
    TFolderHandle dir = FolderOf(to.string(), &name, &why, true);
    if (!dir) throw ERestoreError("不能备份文件" + shown + "：" + why);
    // WriteNew answers an errno value, 0 for success, which is why err goes straight into the
    // message.
    if (const int err = dir.WriteNew(name, bytes, mode, true))
        throw ERestoreError("不能备份文件" + shown + "：" + FileErrorText(err));
    return to;
}

int TqxRestoreBackup::Open(const fs::path& relativeName) {
    const fs::path to = folder() / relativeName;
    std::string why, name;
    TFolderHandle dir = FolderOf(to.string(), &name, &why, true);
    if (!dir) throw ERestoreError("不能备份文件" + relativeName.string() + "：" + why);
    // Mode 0600 keeps other users from reading the copy while it is filled; the final mode is set
    // in Kept.
    const int fd = dir.CreateNew(name, 0600);
    if (fd < 0) throw ERestoreError("不能备份文件" + relativeName.string() + "：" + FileErrorText(errno));
    return fd;
}

bool TqxRestoreBackup::Kept(int fd, const fs::path& relativeName, mode_t mode, size_t maxBytes) {
    struct stat st {};
    // An empty file counts as no copy. With a limit of 1048576, sizes 1 to 1048576 are kept.
    const bool keep = ::fstat(fd, &st) == 0 && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= maxBytes;
    // The mask takes away execute and set-id bits, so 0755 becomes 0644. A copy counts as kept
    // only after fsync has succeeded; errno is stored before close can change it.
    const int err = !keep ? 0 : ::fchmod(fd, mode & 0666) != 0 || ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    if (keep && !err) return true;
    std::string name, why;
    // The discarded or failed copy is removed before the throw below, so that an incomplete file
    // is not left to pass for a backup.
    if (TFolderHandle dir = FolderOf((folder_ / relativeName).string(), &name, &why)) dir.RemoveOwn(name);
    if (err) throw ERestoreError("不能备份文件" + relativeName.string() + "：" + FileErrorText(err));
    return false;
}

std::string ReadWholeFile(const fs::path& file) {
    std::string why;
    // This is the overload taking two arguments, which reports failure through an empty result and
    // why, not the throwing one above.
    auto content = ReadPlainFile(file.string(), &why);
    if (!content) throw ERestoreError("不能读取文件" + file.string() + "：" + (why.empty() ? "它不存在" : why));
    return *content;
}

namespace {

// The new content goes to a file made afresh beside name in dir (never through a link or a
// file left there) and is renamed over it; only that new file gets the mode.
void ReplaceIn(const TFolderHandle& dir, const std::string& name, const std::string& shown, const std::string& content,
               mode_t mode) {
    // The temporary file sits in the same folder because rename cannot cross file systems. A
    // reader sees the old content or the new, never half of it.
    const std::string tmp = name + ".restore-tmp";
    int err = dir.WriteNew(tmp, content, mode, true);
    // When the rename fails the temporary file is removed and the old file stays as it was; err
    // keeps the rename's error, not that of unlinkat.
    if (!err && (err = dir.Rename(tmp, dir, name)) != 0) ::unlinkat(dir.Fd(), tmp.c_str(), 0);
    if (err) throw ERestoreError("不能写入文件" + shown + "：" + FileErrorText(err));
    dir.Sync();
}

// The folder at path opened a step at a time, a link followed only where no other user
// could have put it (the last step's too: a desktop folder may be a link of the user's).
TFolderHandle OpenShortcutFolder(const std::string& path, bool make, std::string* why, bool* missing) {
    // The added "." makes the last part of path a step on the way rather than the end, which is
    // how a desktop folder that is itself a link can be opened.
    return TFolderHandle::Open(JoinPath(path, "."), make, why, missing);
}

}  // namespace

void ReplaceFile(const fs::path& file, const std::string& content, mode_t mode) {
    std::string name, why;
    TFolderHandle dir = FolderOf(file.string(), &name, &why);
    if (!dir) throw ERestoreError("不能写入文件" + file.string() + "：" + why);
    ReplaceIn(dir, name, file.string(), content, mode);
}

TqxShortcutFile ReadShortcutFile(const std::string& folder, const std::string& name) {
    TqxShortcutFile f;
    f.refused = UntrustedOwnFolder(folder);
    if (!f.refused.empty()) return f;
    std::string why;
    bool missing = false;
    TFolderHandle dir = OpenShortcutFolder(folder, false, &why, &missing);
    if (!dir) {
        // A folder that does not exist is not a refusal: the result stays empty, and the writer
        // makes the folder later.
        if (!missing) f.refused = why;
        return f;
    }
    struct stat st {};
    // The link itself is examined, so a link to nowhere still counts as present.
    if (::fstatat(dir.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) f.refused = JoinPath(folder, name) + " 不能读取（" + FileErrorText(errno) + "）";
        return f;
    }
    f.present = true;
    // The entry may change between fstatat and this open. A failure with a reason in other means
    // something unreadable stands there; without one it has vanished.
    const int fd = dir.OpenExisting(name, O_RDONLY, true, &f.other);
    if (fd < 0) {
        if (f.other.empty()) f.present = false;  // gone meanwhile
        return f;
    }
    bool over = false;
    try {
        f.bytes = ReadAndClose(fd, &f.mode, kServerFileLimit, &over);
    } catch (const ERestoreError& e) {
        f.refused = JoinPath(folder, name) + " 不能读取（" + e.what() + "）";
        return f;
    }
    if (over) f.refused = JoinPath(folder, name) + " 超过 " + std::to_string(kServerFileLimit) + " 字节，不能备份";
    // When the limit is passed, bytes may hold a part of the file, so callers must look at refused
    // and read before using it.
    f.read = !over;
    return f;
}

std::string WriteShortcutFile(const std::string& folder, const std::string& name, const std::string& content,
                              mode_t mode) {
    // The folder may have changed since it was read, so the earlier verdict is not reused.
    if (std::string why = UntrustedOwnFolder(folder); !why.empty()) return why;
    std::string why;
    TFolderHandle dir = OpenShortcutFolder(folder, true, &why, nullptr);
    // A refusal is returned and costs one shortcut; failing to open or make the folder throws and
    // ends the restore.
    if (!dir) throw ERestoreError("不能建立文件夹" + folder + "：" + why);
    ReplaceIn(dir, name, JoinPath(folder, name), content, mode);
    return {};
}

std::string AsServiceUser(const std::string& installPath, const std::function<std::string()>& work) {
    const fs::path server = fs::path(installPath) / "Server";
    std::string refused;
    std::vector<TFolderHandle> held;
    // The held handles keep the judged folders open, so that work done in this process uses those
    // and not whatever may later stand at the same paths.
    const auto user = ServiceUserOf(server.lexically_normal().string(), {"Data", "Config"}, &refused, &held);
    if (!refused.empty()) throw ERestoreError("以 root 运行不能继续：" + refused);
    if (!user) {
        // Root's alone: the work goes through the folders just judged.
        for (auto& folder : held) HoldFolder(std::move(folder));
        return work();
    }
    int pipe[2];
    // Close-on-exec keeps both ends out of a program that work might start; an inherited write end
    // would hold back the end of the answer.
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw ERestoreError("不能以用户 " + user->name + " 运行：" + FileErrorText(errno));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        throw ERestoreError("不能以用户 " + user->name + " 运行：" + FileErrorText(err));
    }
    if (pid == 0) {
        // The child: one thread; its answer is a status byte and a text.
        ::close(pipe[0]);
        // The first byte tells the outcome: 0 for success, 1 for a failure of work, 2 when the ids
        // could not be taken. The child leaves through _exit, so it does not flush output buffers
        // or run exit handlers inherited from the parent.
        std::string answer;
        // The ids must change before work runs, or it would act as root in folders another user
        // controls.
        if (std::string why = BecomeUser(*user); !why.empty()) {
            answer = "2不能改以用户 " + user->name + " 运行：" + why;
        } else {
            try {
                answer = "0" + work();
            } catch (const std::exception& e) {
                // A failure says why in a line or two; cut at a character's start.
                std::string why = e.what();
                if (why.size() > kServiceUserAnswerLimit) {
                    // Continuation bytes in UTF-8 have the form 10xxxxxx. If a three-byte
                    // character starts at 8191, byte 8192 is a continuation, cut steps back to
                    // 8191, and the character is dropped whole.
                    size_t cut = kServiceUserAnswerLimit;
                    while (cut > 0 && (static_cast<unsigned char>(why[cut]) & 0xC0) == 0x80) --cut;
                    why.resize(cut);
                }
                answer = "1" + why;
            }
        }
        ::_exit(WriteAll(pipe[1], answer) ? 0 : 1);
    }
    ::close(pipe[1]);
    // The parent's write end is closed by now; while it was open, reading would never reach the
    // end. Reading also comes before waitpid, because a child with more to say than the pipe holds
    // would block and never exit.
    std::string answer;
    bool over = false;
    try {
        // The status byte and at most the limit: the parent reads no more, whatever the child says.
        answer = ReadAndClose(pipe[0], nullptr, kServiceUserAnswerLimit + 1, &over);
    } catch (const ERestoreError&) {
        answer.clear();  // the child's answer is incomplete: said below
    }
    // The child may still be working after its answer was cut off, and waitpid would then wait for
    // it.
    if (over) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Tested before the exit status, since a child killed above would otherwise be reported as
    // having crashed.
    if (over)
        throw ERestoreError("以用户 " + user->name + " 运行的子进程的回答超过 " + std::to_string(kServiceUserAnswerLimit) +
                            " 字节，没有采用");
    // A full answer has at least its status byte. A child that died or could not write everything
    // fails here, so a partial text is not taken for a result.
    if (answer.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw ERestoreError("以用户 " + user->name + " 运行的子进程异常结束");
    // Outcomes 1 and 2 both end in the throw below, with the child's text as the message.
    if (answer[0] == '0') return answer.substr(1);
    throw ERestoreError(answer.substr(1));
}

std::string ReadServerFile(const fs::path& file, const std::string& what, mode_t* mode) {
    return ReadPlainFile(file, what, mode, kServerFileLimit);
}

}  // namespace qx
