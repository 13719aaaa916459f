/*
 * Fixes the home and desktop folder variables in the process environment before anything looks
 * folders up through them. UseOwnHome asks the user database for the real user's home and sets
 * HOME to it, then tests the single-folder XDG variables against that home and the remaining ones
 * folder by folder. Each rejected value is unset and leaves one line in the returned notes.
 * Without a usable home it stops early, with HOME unset and the reason in problem.
 */
#include "qxRestoreStart.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "qxOwnFiles.h"
#include "qxServiceUser.h"

namespace qx {

namespace {

// A path without "." and ".." steps or a trailing "/".
std::filesystem::path Normal(const std::string& path) {
    // "/root/../tmp/" becomes "/tmp", so ".." steps cannot make a path look as if it lay inside
    // the home. A trailing "/" would add an empty last element and spoil the element by element
    // match below.
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

std::vector<std::string> UseOwnHome(std::string* problem) {
    problem->clear();
    std::vector<std::string> notes;
    const uid_t uid = ::getuid();
    const std::string user = UserNameOf(uid);
    // The strings of pw point into this buffer, so it has to outlive every use of found->pw_dir.
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/') {
        *problem = "以 root 运行，在用户数据库中找不到用户 " + user + " 的主目录：不写快捷方式";
        notes.push_back(*problem);
        ::unsetenv("HOME");
        return notes;
    }
    const std::filesystem::path home = Normal(found->pw_dir);
    const char* was = std::getenv("HOME");
    if (was && Normal(was) != home)
        notes.push_back(std::string("以 root 运行，没有采用环境变量 HOME（") + PrintableName(was) +
                        "）：快捷方式写给运行本程序的用户 " + user + "，在其主目录 " + PrintableName(home.string()) + " 中");
    ::setenv("HOME", home.c_str(), 1);
    auto drop = [&](const char* name, const std::string& value, const std::string& why) {
        notes.push_back(std::string("以 root 运行，没有采用环境变量 ") + name + "（" + PrintableName(value) + "）：" + why);
        ::unsetenv(name);
    };
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        const std::filesystem::path folder = Normal(value);
        // Whole path elements are compared: with the home "/root", "/root/.config" is inside and
        // "/root2/.config" is not. An empty or relative value is dropped too.
        const bool inside =
            folder.is_absolute() && std::mismatch(home.begin(), home.end(), folder.begin(), folder.end()).first == home.end();
        if (!inside) drop(name, value, "它不在用户 " + user + " 的主目录 " + PrintableName(home.string()) + " 之中");
    }
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        const std::string text = value;
        std::string why;
        // Empty entries are skipped, and the first bad folder ends the loop and drops the whole
        // variable.
        for (size_t at = 0; why.empty() && at <= text.size();) {
            const size_t end = std::min(text.find(':', at), text.size());
            const std::string folder = text.substr(at, end - at);
            at = end + 1;
            if (folder.empty()) continue;
            if (folder[0] != '/') why = "其中的目录 " + PrintableName(folder) + " 不是绝对路径";
            else why = UntrustedFolder(folder);
        }
        if (!why.empty()) drop(name, text, why);
    }
    return notes;
}

}  // namespace qx
