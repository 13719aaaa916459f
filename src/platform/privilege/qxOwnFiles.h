// Files in folders that another user may write (the service user's data, settings
// and backup folders, a folder a setting names). A folder is held open and worked in
// by name (openat, renameat, unlinkat), so a link or folder put on its path later
// changes nothing; a file is made afresh, never through a link or a file left in its
// place; an existing one is opened without following a link or blocking on a FIFO
// and believed only as a regular file (of this process's user, where it says so).
// Folders a root-run command decided on are held for the process's life and paths
// below them are reached from their descriptors (HoldFolder). Thread-safe: nothing
// here keeps state beyond the descriptors a TFolderHandle and the held folders hold.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qx {

// The user's login name, or its number when it has none.
std::string UserNameOf(uid_t uid);

// The names of a path's folders and file in order, empty steps ('//', a leading or
// trailing '/') left out.
std::vector<std::string> PathSteps(const std::string& path);
// folder + "/" + name, with no doubled slash; just the name when folder is empty.
std::string JoinPath(const std::string& folder, const std::string& name);
// The text of the link at name in the folder held by dir ("" for the link dir itself,
// opened O_PATH|O_NOFOLLOW); "" when it cannot be read (errno then says why).
std::string LinkText(int dir, const std::string& name);
// Why a file or folder of this status is not this process's user's own (or root's
// when allowRoot): "它属于用户 nobody，不属于本进程的用户 root"; "" when it is.
std::string OwnerProblem(const struct stat& st, bool allowRoot);
// Whether a user other than this process's and root may write into the folder: write
// for others, or for a group other than the process's own.
bool OthersMayWrite(const struct stat& st);

// An open folder. Move-only; the descriptor is closed with it. Names given to the
// members are single names inside the folder (no "/").
class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(TFolderHandle&& other) noexcept;
    TFolderHandle& operator=(TFolderHandle&& other) noexcept;
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;

    // Opens the folder at path; with make, missing folders on the way are made (mode
    // 0777 less the umask), never through a link. A link on the way is followed only
    // where it lies in a folder that no user but this process's and root may write
    // (a sticky folder such as /tmp: only a link of such a user); anywhere else it
    // ends the open. On failure the handle is empty and why says it in the system's
    // words ("…/Data/自动备份 是符号链接，它所在的目录其他用户可以写入"); missing, when given,
    // says whether that is because a folder on the way is not there.
    static TFolderHandle Open(const std::string& path, bool make, std::string* why, bool* missing = nullptr);
    // Takes over a descriptor of a folder opened elsewhere (O_RDONLY|O_DIRECTORY), with
    // the path it stands for in messages and for HoldFolder.
    static TFolderHandle Adopt(int fd, std::string path) { return TFolderHandle(fd, std::move(path)); }

    explicit operator bool() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }
    // The path of a name inside the folder, for messages.
    std::string PathOf(const std::string& name) const;
    // Identity of the folder (device, inode).
    struct stat Status() const;

    // A folder inside this one, never through a link; made when missing and make is set.
    TFolderHandle Sub(const std::string& name, bool make, std::string* why, bool* missing = nullptr) const;
    // A new folder inside this one that only this process's user may enter (mode 0700),
    // named prefix + six random letters or digits. Where something else stands at its name
    // by the time it is opened (a link, another user's folder), that is left and another
    // name taken.
    TFolderHandle MakePrivate(const std::string& prefix, std::string* why) const;

    // Opens an existing file without following a link or waiting on a FIFO (flags as
    // open's, O_RDONLY or O_RDWR), and keeps it only as a regular file with no other
    // name (and, unless anyOwner, of this process's user). Answers the descriptor, or
    // -1 with why ("它是符号链接", "它不是普通文件", "它属于用户 …", "它还有别的文件名
    // （硬链接）"; "" when the file is missing; when it could not be opened, errno is
    // the open's).
    int OpenExisting(const std::string& name, int flags, bool anyOwner, std::string* why) const;
    // The content of such a file, at most maxBytes long (longer: "它太大（N 字节）").
    std::optional<std::string> Read(const std::string& name, bool anyOwner, std::string* why,
                                    size_t maxBytes = 64u << 20) const;

    // Makes the file afresh: what is at the name is removed first (in replaced, what it
    // was when it was not a regular file of this process's user: "符号链接", "FIFO"…;
    // a folder stays and fails the call), and one put there meanwhile fails the call. Answers the descriptor (write only)
    // or -1 with errno set. Mode as open's (the umask applies).
    int CreateNew(const std::string& name, mode_t mode, std::string* replaced = nullptr) const;
    // Writes the bytes into a file made by CreateNew, flushed to the disk; with exact,
    // the file gets the mode as it is, else less the umask. Answers 0 or the errno.
    int WriteNew(const std::string& name, const std::string& bytes, mode_t mode = 0644, bool exact = false,
                 std::string* replaced = nullptr) const;
    // Copies what the descriptor reads, from its start, into a file made by CreateNew,
    // flushed, with exactly that mode. Answers 0 or the errno.
    int CopyNew(const std::string& name, int from, mode_t mode, std::string* replaced = nullptr) const;
    // WriteNew to name + ".tmp", then renamed over name; the folder is flushed.
    int Replace(const std::string& name, const std::string& bytes, mode_t mode = 0644, bool exact = false,
                std::string* replaced = nullptr) const;
    // renameat of a name here to a name in another (or this) folder. Answers 0 or the errno.
    int Rename(const std::string& from, const TFolderHandle& to, const std::string& toName) const;
    // Removes the name when it is a regular file of this process's user (a link is
    // never followed). Answers "" when it is gone (removed: whether this call removed
    // it), else why it stays ("它是符号链接", "它属于用户 …", "不能删除：…").
    std::string RemoveOwn(const std::string& name, bool* removed = nullptr) const;
    // Removes the name when it is an empty folder of this process's user. Answers 0 or the errno.
    int RemoveEmptyFolder(const std::string& name) const;
    // The names in the folder (without "." and "..").
    std::vector<std::string> Names() const;
    // Flushes the folder's entries to the disk (best effort).
    void Sync() const;

private:
    TFolderHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

// Holds the folder for the process's life under its path (absolute, as the caller
// names it afterwards): from then on every path of this unit that begins with that
// path, component by component, is reached from the held descriptor, the rest walked
// as ever, so the folder a command decided on is the one it works in, whatever is put
// at its path meanwhile. A folder held again at the same path replaces the first.
void HoldFolder(TFolderHandle folder);
// Lets go of every held folder.
void ReleaseHeldFolders();

// The system's words for an errno of a file operation ("没有权限", "不存在"…).
std::string FileErrorText(int err);
// Opens the regular file at path for reading, reached as TFolderHandle::Open reaches a
// folder (a link only where no other user may have put it), without blocking on a
// FIFO and only when it has no other name; any owner. -1 with why on failure ("" when
// it is missing).
int OpenPlainFile(const std::string& path, std::string* why);
// The content of such a file (at most maxBytes); nullopt with why on failure ("" when
// missing). owner, when given, gets the file's owner.
std::optional<std::string> ReadPlainFile(const std::string& path, std::string* why, size_t maxBytes = 64u << 20,
                                         uid_t* owner = nullptr);
// The folder of path opened with TFolderHandle::Open and the name in it; throws
// nothing: the handle is empty (why and missing set) when the folder cannot be opened.
TFolderHandle FolderOf(const std::string& path, std::string* name, std::string* why, bool make = false,
                       bool* missing = nullptr);

// TFolderHandle::WriteNew of the path's name in its folder. Answers 0 or the errno.
int WriteNewFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);
// TFolderHandle::Read of the path's name in its folder, of this process's user only
// (a missing folder: nullopt, why empty).
std::optional<std::string> ReadOwnFile(const std::string& path, std::string* why, size_t maxBytes = 64u << 20);
// Removes path when it is a regular file of this process's user inside one of the
// folders, below it by its name and with no link on the way from that folder down
// (the folder itself opened as TFolderHandle::Open does); a path not named below
// one of them is not looked at. Answers "" when it is gone (removed: whether it was
// there), else why it stays ("它不在 … 之中", "它是符号链接", "它属于用户 …").
std::string RemoveOwnFile(const std::string& path, const std::vector<std::string>& folders, bool* removed = nullptr);

}  // namespace qx
