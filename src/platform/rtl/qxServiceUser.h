// Who a program started by root works as on an install whose data and settings
// folders belong to another user (the service's, who may plant anything there): that
// user, groups included, taken before anything there is read or made, so a command an
// administrator runs can do no more than the service can and every file it makes is the
// service's. Root goes on as root only where every such folder is root's and no other
// user may write it. Nothing here keeps state; BecomeUser only while the process has
// one thread.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qx {

struct TServiceUser {
    uid_t uid = 0;
    gid_t gid = 0;       // the user's primary group, or the folder's when it has no entry
    std::string name;    // login name, or the number when it has none
    std::string folder;  // the folder whose owner it is, for messages
};

// The user a root process works as for these folders (missing ones do not count);
// nullopt when it stays as it is: not root, or every folder root's alone, or no safe
// choice (why then says it: folders of two users, a folder of root's that other users
// may write).
std::optional<TServiceUser> ServiceUserOf(const std::vector<std::string>& folders, std::string* why);

// Takes the user's ids: its groups (initgroups, or only its group when it has no
// entry), group, then user, real, effective and saved alike, and checks that none of
// root's ids is left or can be taken back; HOME, USER and LOGNAME follow it. Answers
// "" or why it could not.
std::string BecomeUser(const TServiceUser& user);

// ServiceUserOf, then BecomeUser when it names a user. Answers "" when the process may
// go on (note: what was done, "" when nothing), else why it must not.
std::string WorkAsServiceUser(const std::vector<std::string>& folders, std::string* note);

// A name or text for a message: control characters (C0, DEL and C1) written as "\n",
// "\r", "\t" or "\xNN", so a name another user chose cannot break or forge a log line.
std::string PrintableName(const std::string& text);

}  // namespace qx
