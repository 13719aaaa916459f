#include "qxRestoreStart.h"

#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "qxOwnFiles.h"
#include "qxServiceUser.h"

namespace qx {

namespace {

// Text for the configuration file: & < > and quotes written as entities.
std::string XmlText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// A path without "." and ".." steps or a trailing "/".
std::filesystem::path Normal(const std::string& path) {
    std::string text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::vector<std::string> Strings(FcStrList* list) {
    std::vector<std::string> out;
    if (!list) return out;
    while (const FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
    return out;
}

}  // namespace

std::vector<std::string> DropForeignFolderVariables() {
    struct Variable {
        const char* name;
        const char* what;
    };
    static const Variable variables[] = {
        {"QT_PLUGIN_PATH", "插件只从程序自带的 lib/plugins 载入"},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", "插件只从程序自带的 lib/plugins 载入"},
        {"QT_QPA_FONTDIR", "字体只从 root 独有的目录读取"},
        {"FONTCONFIG_FILE", "字体只从 root 独有的目录读取"},
        {"FONTCONFIG_PATH", "字体只从 root 独有的目录读取"},
        {"FONTCONFIG_SYSROOT", "字体只从 root 独有的目录读取"},
    };
    std::vector<std::string> notes;
    for (const Variable& v : variables) {
        const char* value = std::getenv(v.name);
        if (!value) continue;
        notes.push_back(std::string("以 root 运行，没有采用环境变量 ") + v.name + "（" + PrintableName(value) + "）：" + v.what);
        ::unsetenv(v.name);
    }
    return notes;
}

std::vector<std::string> UseOwnHome(std::string* problem) {
    problem->clear();
    std::vector<std::string> notes;
    const uid_t uid = ::getuid();
    const std::string user = UserNameOf(uid);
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
        const bool inside =
            folder.is_absolute() && std::mismatch(home.begin(), home.end(), folder.begin(), folder.end()).first == home.end();
        if (!inside) drop(name, value, "它不在用户 " + user + " 的主目录 " + PrintableName(home.string()) + " 之中");
    }
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"}) {
        const char* value = std::getenv(name);
        if (!value) continue;
        const std::string text = value;
        std::string why;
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

std::vector<std::string> UseTrustedFontFolders() {
    std::vector<std::string> notes;
    // No folder of a home (~/.fonts, $XDG_DATA_HOME/fonts, their caches and settings).
    FcConfigEnableHome(FcFalse);
    FcConfig* system = FcConfigCreate();
    // The system's configuration as fontconfig finds it (the variables that name another
    // are gone): only its list of folders is used, no font is read here.
    FcConfigParseAndLoad(system, nullptr, FcFalse);
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
    auto take = [&](const std::vector<std::string>& folders, const char* element, const char* kind) {
        for (const std::string& folder : folders) {
            std::error_code ec;
            const std::string why = UntrustedTree(folder);
            if (!why.empty()) {
                notes.push_back(std::string("以 root 运行，没有读取") + kind + " " + PrintableName(folder) + "：" + why);
                continue;
            }
            if (!std::filesystem::is_directory(folder, ec)) continue;  // missing, and no one else may make it
            xml += std::string("  <") + element + ">" + XmlText(folder) + "</" + element + ">\n";
        }
    };
    take(Strings(FcConfigGetFontDirs(system)), "dir", "字体目录");
    take(Strings(FcConfigGetCacheDirs(system)), "cachedir", "字体缓存目录");
    FcConfigDestroy(system);
    xml += "  <config><rescan><int>0</int></rescan></config>\n</fontconfig>\n";
    FcConfig* own = FcConfigCreate();
    if (!FcConfigParseAndLoadFromMemory(own, reinterpret_cast<const FcChar8*>(xml.c_str()), FcTrue) ||
        !FcConfigBuildFonts(own) || !FcConfigSetCurrent(own)) {
        notes.push_back("以 root 运行，字体配置不能建立：窗口只用程序自带的字体");
        // An empty configuration: no folder at all rather than the system's whole list.
        FcConfigDestroy(own);
        own = FcConfigCreate();
        FcConfigSetCurrent(own);
    }
    FcConfigDestroy(own);  // the current configuration keeps its own reference
    return notes;
}

}  // namespace qx
