/*
 * Moves a root process to the user who owns the given folders. WorkAsServiceUser drives it:
 * ServiceUserOf picks the owner from the folders' status, then BecomeUser changes groups, ids and
 * environment and verifies the result. Refusals travel as texts, where an empty text means go on.
 * PrintableName cleans folder names before they enter those texts. The caller has to run this
 * before it touches the folders' contents, since files made earlier would still be root's.
 */
#include "qxServiceUser.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qxOwnFiles.h"

namespace qx {

namespace {

// The mask drops the file type bits, so a folder's 040777 becomes "0777"; four digits and the
// terminator fit in buf.
std::string ModeOctal(mode_t mode) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
    return buf;
}

// err is passed in rather than read from errno here, where building the text could already have
// changed it.
std::string ErrnoText(const char* call, int err) {
    return std::string(call) + " 失败（" + FileErrorText(err) + "）";
}

}  // namespace

// The first folder not owned by root fixes the user, and later ones must agree. Owners 0, 998, 998
// give user 998; owners 998, 997 give nullopt with why set. A nullopt alone does not tell "stay as
// you are" from "refused", so callers must look at why.
std::optional<TServiceUser> ServiceUserOf(const std::vector<std::string>& folders, std::string* why) {
    if (why) why->clear();
    if (::geteuid() != 0) return std::nullopt;
    std::optional<TServiceUser> user;
    for (const std::string& folder : folders) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) continue;  // missing: nothing there to trust
        if (st.st_uid == 0) {
            if (OthersMayWrite(st)) {
                if (why)
                    *why = "目录 " + PrintableName(folder) + " 属于 root，但其他用户可以写入（权限 " + ModeOctal(st.st_mode) +
                           "）：以 root 运行时其中的文件不可信。请把它交给服务的用户，或去掉其他用户的写入权限。";
                return std::nullopt;
            }
            continue;
        }
        if (user && user->uid != st.st_uid) {
            if (why)
                *why = "目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，目录 " + PrintableName(folder) +
                       " 属于用户 " + UserNameOf(st.st_uid) + "：不能确定服务的用户。请把它们交给同一个用户，或以该用户运行本程序。";
            return std::nullopt;
        }
        // Same owner as before: the first folder stays the one named in messages.
        if (user) continue;
        TServiceUser u;
        u.uid = st.st_uid;
        u.gid = st.st_gid;
        u.name = UserNameOf(st.st_uid);
        u.folder = folder;
        std::vector<char> buf(16384);
        passwd pw{}, *found = nullptr;
        // The folder's group is only a fallback; the primary group from the user's entry replaces
        // it, as at a login.
        if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) == 0 && found) u.gid = found->pw_gid;
        user = std::move(u);
    }
    return user;
}

// The order is fixed: supplementary groups, then group, then user, because once the user id is no
// longer root's the process may not change its groups. A failure can come after some ids have
// changed, so the caller must stop on a non-empty answer.
std::string BecomeUser(const TServiceUser& user) {
    if (user.uid == 0) return "不能改以 root 运行";
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    const bool known = ::getpwuid_r(user.uid, &pw, buf.data(), buf.size(), &found) == 0 && found;
    // Without this step the process would keep root's supplementary groups even after both ids had
    // changed.
    if (known ? ::initgroups(found->pw_name, user.gid) != 0 : ::setgroups(1, &user.gid) != 0)
        return ErrnoText(known ? "initgroups" : "setgroups", errno);
    if (::setresgid(user.gid, user.gid, user.gid) != 0) return ErrnoText("setresgid", errno);
    if (::setresuid(user.uid, user.uid, user.uid) != 0) return ErrnoText("setresuid", errno);
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    // The ids are read back instead of relying on the return values: a saved id still at 0 would
    // let the process become root again.
    if (::getresuid(&ru, &eu, &su) != 0 || ru != user.uid || eu != user.uid || su != user.uid ||
        ::getresgid(&rg, &eg, &sg) != 0 || rg != user.gid || eg != user.gid || sg != user.gid)
        return "改变用户后的用户号或组号不对";
    // Here success is the failure: either call working means root can be regained.
    if (::setuid(0) == 0 || ::seteuid(0) == 0) return "改变用户后仍能取回 root 的权限";
    if (known) {
        ::setenv("HOME", found->pw_dir, 1);
        ::setenv("USER", found->pw_name, 1);
        ::setenv("LOGNAME", found->pw_name, 1);
    } else {
        ::setenv("HOME", "/", 1);
        ::setenv("USER", user.name.c_str(), 1);
        ::setenv("LOGNAME", user.name.c_str(), 1);
    }
    ::unsetenv("XDG_RUNTIME_DIR");  // root's
    return {};
}

std::string WorkAsServiceUser(const std::vector<std::string>& folders, std::string* note) {
    if (note) note->clear();
    std::string why;
    const auto user = ServiceUserOf(folders, &why);
    // why is tested before user, because a refusal and "nothing to do" both arrive as an empty
    // user.
    if (!why.empty()) return "以 root 运行不能继续：" + why;
    if (!user) return {};
    if (std::string failed = BecomeUser(*user); !failed.empty())
        return "以 root 运行，目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，但不能改以该用户运行：" +
               failed + "。";
    if (note)
        *note = "以 root 运行：目录 " + PrintableName(user->folder) + " 属于用户 " + user->name + "，已改以该用户（用户号 " +
                std::to_string(user->uid) + "，组号 " + std::to_string(user->gid) +
                "）运行，所做的事不超过该用户能做的，建立的文件都属于该用户。";
    return {};
}

// Works on bytes, looking ahead only after the lead bytes 0xC2 and 0xE2, so other UTF-8 text such
// as Chinese passes unchanged. U+009B, bytes C2 9B, becomes "\xC2\x9B", while U+00A9, bytes C2 A9,
// lies above the C1 range and stays.
std::string PrintableName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](unsigned char c) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        out += buf;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) hex(c);
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8 (a terminal may take U+009B as CSI).
            hex(c);
            // The increment consumes the second byte, so the loop does not write it again.
            hex(static_cast<unsigned char>(text[++i]));
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            // U+2028 and U+2029 break lines for some readers.
            hex(c);
            hex(0x80);
            hex(static_cast<unsigned char>(text[i + 2]));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace qx
