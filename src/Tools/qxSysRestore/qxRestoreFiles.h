// Files the restore tool rewrites: its failure class, the backup folder that
// keeps a copy of every file before it is rewritten, and writing a file whole
// through a temporary file. Single-threaded.
#pragma once
#include <sys/types.h>

#include <filesystem>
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
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path root_;
    std::filesystem::path folder_;
};

// Reads a whole file; throws ERestoreError when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& file);
// Writes `content` to a temporary file beside `file`, sets `mode`, then renames it
// over `file`. Throws ERestoreError naming the file and the cause; `file` is then
// unchanged.
void ReplaceFile(const std::filesystem::path& file, const std::string& content, mode_t mode = 0644);

}  // namespace qx
