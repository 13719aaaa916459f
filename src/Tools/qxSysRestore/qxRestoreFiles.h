// Files the restore tool rewrites: its failure class, the backup folder that
// keeps a copy of every file before it is rewritten, writing a file whole through a
// temporary file, and work done as the server's service user in a child process whose
// answer is small and bounded. Single-threaded.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace qx {

// The most a child running as the service user hands back to its parent (a verdict
// and a few names); a longer answer is refused, and no more of it is read.
inline constexpr size_t kServiceUserAnswerLimit = 8192;
// The most of a server file (Profiles.xml) the tool reads; a larger one is refused.
inline constexpr size_t kServerFileLimit = 1u << 20;

// Writes all the bytes to fd, going on after a signal; false when the file takes no more.
bool WriteAll(int fd, const std::string& bytes);

// A failure of the restore tool; what() is the Chinese message shown to the user.
class ERestoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// <root>/RestoreBackup/<yyyymmdd-hhmmss>/, made on first use (a suffix "-2", "-3"..
// when a restore of the same second made one already).
class TqxRestoreBackup {
public:
    explicit TqxRestoreBackup(std::filesystem::path installPath) : root_(std::move(installPath)) {}
    // Copies `file` byte for byte to <folder>/<relativeName> and returns the copy's
    // path. Throws ERestoreError naming the file and the cause.
    std::filesystem::path Keep(const std::filesystem::path& file, const std::filesystem::path& relativeName);
    // The same for bytes already read, the copy of the given mode.
    std::filesystem::path Keep(const std::string& bytes, mode_t mode, const std::filesystem::path& relativeName);
    // A copy written by someone else (a child running as the service user): the new,
    // empty file <folder>/<relativeName> (mode 0600, made afresh) open for writing; Kept
    // then gives it its mode and closes it, or removes it when it holds more than
    // maxBytes or nothing was written (answers whether it was kept). Throws ERestoreError.
    int Open(const std::filesystem::path& relativeName);
    bool Kept(int fd, const std::filesystem::path& relativeName, mode_t mode, size_t maxBytes);
    const std::filesystem::path& Folder() const { return folder_; }

private:
    // The dated folder, made on first use.
    const std::filesystem::path& folder();
    std::filesystem::path keep(const std::string& bytes, mode_t mode, const std::filesystem::path& relativeName,
                               const std::string& shown);
    std::filesystem::path root_;
    std::filesystem::path folder_;
};

// Reads a whole file; throws ERestoreError when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
// Writes `content` to a temporary file beside `file`, sets `mode`, then renames it
// over `file`. Throws ERestoreError naming the file and the cause; `file` is then
// unchanged.
void ReplaceFile(const std::filesystem::path& file, const std::string& content, mode_t mode = 0644);

// What stands at a shortcut's name in its folder, for the user who runs the tool. The
// folder and every folder on the way must belong to that user or root, and no other user
// may write them (UntrustedOwnFolder); else refused says why and nothing there is read.
struct TqxShortcutFile {
    std::string refused;   // why the folder may not be used ("" when it may)
    bool present = false;  // something stands at the name
    bool read = false;     // it is a regular file with one name, read into bytes
    std::string bytes;
    mode_t mode = 0;
    std::string other;     // what it is when not read ("它是符号链接", "它不是普通文件" …)
};
// Reads it without following a link at the name, or one on the way another user could
// have put there, and without waiting on a FIFO. A regular file too large to keep a copy
// of (over 1 MB) is refused.
TqxShortcutFile ReadShortcutFile(const std::string& folder, const std::string& name);
// Writes the shortcut afresh: the folder judged again and opened (made where missing) a
// step at a time without following a link another user could have put there, a new file
// <name>.restore-tmp made with O_EXCL|O_NOFOLLOW (whatever stood at that name removed
// first) and renamed over the name, which is never followed. Answers "" or why the folder
// was refused; throws ERestoreError naming the file when it cannot be written.
std::string WriteShortcutFile(const std::string& folder, const std::string& name, const std::string& content,
                              mode_t mode);

// Runs `work` as the server's service user works: when this process is root's and the
// install's Server folder, Server/Data or Server/Config (or a folder on the way to them)
// belongs to another user (ServiceUserOf), in a child process that takes that user's ids
// (so what that user planted there reaches no further than the user, and a file made
// there is the user's), else here, in the folders the decision was made on. Answers what
// `work` answered, at most kServiceUserAnswerLimit bytes (the child is ended and no more
// is read when it says more); a failure of `work` comes back as ERestoreError with its
// message, as does why it could not run as that user. Blocks until the work is done.
std::string AsServiceUser(const std::string& installPath, const std::function<std::string()>& work);

// A server file's bytes and mode (at most kServerFileLimit bytes: a larger one is
// refused naming the limit), read as ReadWholeFile reads; refusals start with what.
std::string ReadServerFile(const std::filesystem::path& file, const std::string& what, mode_t* mode);

}  // namespace qx
