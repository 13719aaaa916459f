// Who a program started by root works as on an install whose folders belong to
// another user (the service's, who may plant anything there): that user, groups
// included, taken before anything there is read or made, so a command an administrator
// runs can do no more than the service can and every file it makes is the service's.
// The decision is made on descriptors: the install root is opened from "/" and its
// folders from it, step by step, never following a link blindly, and every folder on
// the way is judged (who may replace what lies in it); root goes on as root only where
// no one else may, and then works through those same descriptors (HoldFolder). Nothing
// here keeps state but the held folders; BecomeUser only while the process has one
// thread.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "qxOwnFiles.h"

namespace qx {

struct TServiceUser {
    uid_t uid = 0;
    gid_t gid = 0;       // the user's primary group, or the folder's when it has no entry
    std::string name;    // login name, or the number when it has none
    std::string folder;  // the folder whose owner it is, for messages
};

// The user a root process works as on the install at installRoot (an absolute path)
// for its folders named below it ("Data", "Config"). Every folder from "/" down to each
// of them is opened with openat(O_NOFOLLOW) from the one before and judged: a folder of
// another user makes that user the one (it may replace what lies in it); a folder of
// root's that others may write is no safe choice, unless it is a shared one with the
// sticky bit, where only the owner of the entry on the way may replace it (that owner
// counts then); a link is judged as an entry of its folder and its target walked the
// same way; the install root and the named folders count as folders whose content is
// used. A folder missing at the instant ends its walk (what lies above it was judged).
// nullopt when it stays as it is: not root, every folder on the way root's alone, or no
// safe choice (why then says it: folders of two users, a folder of root's that others
// may write). held, when given, gets the install root and each named folder that is
// there, opened (their paths: installRoot joined with the name) when root stays root.
std::optional<TServiceUser> ServiceUserOf(const std::string& installRoot, const std::vector<std::string>& folders,
                                          std::string* why, std::vector<TFolderHandle>* held = nullptr);

// The folders the loader looks in for the process's libraries: each loaded object's
// search path as the loader keeps it (its RPATH or RUNPATH with $ORIGIN resolved,
// LD_LIBRARY_PATH, the system's folders; a relative one as it is written, an empty
// element of LD_LIBRARY_PATH as "."), and the folders the objects came from.
std::vector<std::string> LibraryFolders();
// Why root may not trust the folder at path (absolute) to hold only what root put there
// ("" when it may): it, or a folder on the way to it, belongs to another user, or others
// may write it, or may make it where it is missing.
std::string UntrustedFolder(const std::string& path);
// Why this process may not trust the folder at path (absolute) to hold only what its own
// user or root put there ("" when it may): UntrustedFolder, with this process's user
// trusted as root is (for root the same).
std::string UntrustedOwnFolder(const std::string& path);
// Why root may not trust what lies in the folder at path (absolute) and below it, as a
// program that loads from it reads it, following links ("" when it may): the folder or
// one below it (a link's target included) is UntrustedFolder, or a file there, or the
// file a link there leads to, belongs to another user or others may write it.
std::string UntrustedTree(const std::string& path);
// Why a root process may not trust the folders it loads libraries from, or what it
// loaded from them ("" when it may): an element of LD_LIBRARY_PATH (split as the loader
// splits it, at ":" and ";") that is empty (the current folder) or relative, whatever it
// holds now; any of LibraryFolders and of `also` (folders the program loads libraries,
// plug-ins or fonts from itself) that is UntrustedFolder (a relative one below the
// current folder); a library loaded, or the program, whose file belongs to another user
// or others may write, or that a link in a folder UntrustedFolder names leads to. The
// loader has searched its folders before main: what it found there may have run, and the
// answer says so. ServiceUserOf refuses on it first.
std::string UntrustedLibraryFolder(const std::vector<std::string>& also = {});

// Takes the user's ids: its groups (initgroups, or only its group when it has no
// entry), group, then user, real, effective and saved alike, and checks that none of
// root's ids is left or can be taken back; HOME, USER and LOGNAME follow it. Answers
// "" or why it could not.
std::string BecomeUser(const TServiceUser& user);

// ServiceUserOf, then BecomeUser when it names a user; when root stays root, the folders
// it decided on are held (HoldFolder) for the process's life. Answers "" when the process
// may go on (note: what was done, "" when nothing), else why it must not.
std::string WorkAsServiceUser(const std::string& installRoot, const std::vector<std::string>& folders,
                              std::string* note);

// A name or text for a message: control characters (C0, DEL and C1) written as "\n",
// "\r", "\t" or "\xNN", so a name another user chose cannot break or forge a log line.
std::string PrintableName(const std::string& text);

}  // namespace qx
