// Files in folders that another user may write (the service user's data folder, a
// folder a setting names): a file is made afresh, never through a link or a file
// left in its place, and one is believed only when it is a regular file of this
// process's user, opened without following a link. Thread-safe.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qx {

// The user's login name, or its number when it has none.
std::string UserNameOf(uid_t uid);
// Why a file or folder of this status is not this process's user's own (or root's
// when allowRoot): "它属于用户 nobody，不属于本进程的用户 root"; "" when it is.
std::string OwnerProblem(const struct stat& st, bool allowRoot);
// Writes the bytes into a new file at path (a file or link there is removed first,
// and one put there meanwhile fails the write), flushed to the disk; mode as open's.
// Answers 0, or the errno of the step that failed.
int WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// The content of path when it is a regular file of this process's user with no other
// name, at most maxBytes long; otherwise nullopt and, in why, the reason
// ("它是符号链接", "它属于用户 …", "读取失败：…"). A missing file answers nullopt with why
// empty.
std::optional<std::string> ReadOwnFile(const std::string& path, std::string* why, size_t maxBytes = 64u << 20);
// Removes path when it is a regular file of this process's user (a link is never
// followed) in one of the folders or below them, wherever the links on the way
// lead; a path not named below one of them is not looked at. Answers "" when it is
// gone (removed: whether it was there), else why it stays ("它不在 … 之中",
// "它是符号链接", "它属于用户 …").
std::string RemoveOwnFile(const std::string& path, const std::vector<std::string>& folders, bool* removed = nullptr);

}  // namespace qx
