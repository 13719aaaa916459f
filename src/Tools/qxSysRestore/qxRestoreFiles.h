// Files the restore tool rewrites: its failure class, the backup folder that
// keeps a copy of every file before it is rewritten, and writing a file whole
// through a temporary file. Single-threaded.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace qx {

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
    const std::filesystem::path& Folder() const { return folder_; }

private:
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

// Runs `work` as the server's service user works: when this process is root's and the
// install's Server/Data or Server/Config belongs to another user, in a child process that
// takes that user's ids (so what that user planted there reaches no further than the
// user, and a file made there is the user's), else here. Answers what `work` answered; a
// failure of `work` comes back as ERestoreError with its message, as does why it could
// not run as that user. Blocks until the work is done.
std::string AsServiceUser(const std::string& installPath, const std::function<std::string()>& work);

// A file of the server's folders read as the service user (AsServiceUser, ReadWholeFile).
struct TqxServerFile {
    std::string bytes;
    mode_t mode = 0644;
};
TqxServerFile ReadServerFile(const std::string& installPath, const std::filesystem::path& file);

}  // namespace qx
