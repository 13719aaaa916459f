#include "qxRootWindowStart.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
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

std::vector<std::string> Strings(FcStrList* list) {
    std::vector<std::string> out;
    if (!list) return out;
    while (const FcChar8* s = FcStrListNext(list)) out.emplace_back(reinterpret_cast<const char*>(s));
    FcStrListDone(list);
    return out;
}

constexpr const char* kGiveToRoot = "请把它交给 root 并去掉其他用户的写入权限。";

// Why root may not read the file at path as its own settings ("" when it may, or when it is
// missing): a link on the way lies in a folder UntrustedFolder names, or the file is
// another user's or others may write it.
std::string UntrustedSettingsFile(const std::string& path) {
    struct stat ls {}, st {};
    if (::lstat(path.c_str(), &ls) != 0) return {};  // missing, in a folder only root may change
    std::string file = path;
    if (S_ISLNK(ls.st_mode)) {
        std::error_code ec;
        file = std::filesystem::canonical(path, ec).string();
        if (ec) return "文件 " + PrintableName(path) + " 不能读取（" + FileErrorText(ec.value()) + "）";
        if (std::string why = UntrustedFolder(std::filesystem::path(file).parent_path().string()); !why.empty())
            return "符号链接 " + PrintableName(path) + " 指向 " + PrintableName(file) + "，而" + why;
    }
    if (::stat(file.c_str(), &st) != 0) return {};
    if (st.st_uid != 0) return "文件 " + PrintableName(file) + " 属于用户 " + UserNameOf(st.st_uid) + "，该用户可以改写它";
    if (OthersMayWrite(st)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "文件 " + PrintableName(file) + " 属于 root，但其他用户可以写入（权限 " + mode + "）";
    }
    return {};
}

}  // namespace

std::vector<std::string> DropForeignFolderVariables(const std::string& pluginsFrom) {
    static const char* const plugInVariables[] = {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"};
    static const char* const fontVariables[] = {"QT_QPA_FONTDIR", "FONTCONFIG_FILE", "FONTCONFIG_PATH",
                                                "FONTCONFIG_SYSROOT"};
    std::vector<std::string> notes;
    auto drop = [&](const char* name, const std::string& why) {
        const char* value = std::getenv(name);
        if (!value) return;
        notes.push_back(std::string("以 root 运行，没有采用环境变量 ") + name + "（" + PrintableName(value) + "）：" + why);
        ::unsetenv(name);
    };
    for (const char* name : plugInVariables) drop(name, pluginsFrom);
    for (const char* name : fontVariables) drop(name, "字体只从 root 独有的目录读取");
    return notes;
}

std::vector<std::string> UseTrustedFontFolders(const std::string& withoutFonts) {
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
        notes.push_back("以 root 运行，字体配置不能建立：" + withoutFonts);
        // An empty configuration: no folder at all rather than the system's whole list.
        FcConfigDestroy(own);
        own = FcConfigCreate();
        FcConfigSetCurrent(own);
    }
    FcConfigDestroy(own);  // the current configuration keeps its own reference
    return notes;
}

std::string UntrustedQtPlugInFolders(const std::string& qtPlugIns, const std::string& programFolder,
                                     const std::vector<std::string>& leftOut) {
    const std::string loads = "：以 root 运行时会载入别人放入的文件。";
    if (std::string why = UntrustedTree(qtPlugIns); !why.empty())
        return "程序从 Qt 的插件目录 " + PrintableName(qtPlugIns) + " 载入插件，而" + why + loads + kGiveToRoot;
    if (std::string why = UntrustedFolder(programFolder); !why.empty())
        return "程序也从它所在的目录 " + PrintableName(programFolder) + " 载入插件，而" + why + loads + kGiveToRoot;
    const std::string settings = JoinPath(programFolder, "qt.conf");
    if (std::string why = UntrustedSettingsFile(settings); !why.empty())
        return "程序读取 Qt 的设置文件 " + PrintableName(settings) + "（它可以指定插件目录），而" + why +
               "：以 root 运行时会按别人写入的设置载入插件。" + kGiveToRoot;
    std::error_code ec;
    std::filesystem::directory_iterator it(programFolder, ec);
    for (const std::filesystem::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::find(leftOut.begin(), leftOut.end(), name) != leftOut.end()) continue;
        std::error_code kind;
        if (!std::filesystem::is_directory(it->path(), kind)) continue;  // a link is followed, as Qt follows it
        const std::string folder = it->path().string();
        if (std::string why = UntrustedTree(folder); !why.empty())
            return "程序也从它所在的目录 " + PrintableName(programFolder) + " 下的目录（如 platforms）载入插件，而" + why +
                   loads + kGiveToRoot;
    }
    if (ec)
        return "程序也从它所在的目录 " + PrintableName(programFolder) + " 下的目录载入插件，而该目录不能读取（" +
               FileErrorText(ec.value()) + "）。";
    return {};
}

}  // namespace qx
