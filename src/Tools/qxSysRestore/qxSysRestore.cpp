// qxSysRestore: repairs an installation after the operating system was reinstalled.
// Run from the install root; takes no arguments. This program only judges and starts
// the window: it needs the C library alone (the C++ library is linked in) and has no
// search path of its own; the window, lib/qxSysRestoreWindow, brings Qt and all it
// loads from lib/. Run by root, it first judges every folder the loader has already
// looked in, the install root (the tool reads its settings there) and lib/ with all it
// holds (the window's libraries, plug-ins and font, and the window's own folder, where
// Qt also looks for plug-ins), and stops before anything there runs when another user
// may change one of them.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "qxServiceUser.h"

namespace {

constexpr const char* kWindow = "lib/qxSysRestoreWindow";

// Why root may not go on with the tool in root (its install root): "" when it may.
std::string RootProblem(const std::string& root) {
    if (std::string why = qx::UntrustedLibraryFolder(); !why.empty()) return why;
    if (std::string why = qx::UntrustedFolder(root); !why.empty())
        return "程序所在的" + why +
               "：以 root 运行时会从中读取一键还原的设置和安装信息，它们可能是别人放入的。"
               "请把它交给 root 并去掉其他用户的写入权限。";
    const std::string lib = root + "/lib";
    if (std::string why = qx::UntrustedTree(lib); !why.empty())
        return "程序从目录 " + qx::PrintableName(lib) + " 及其下的目录载入库、插件和字体，而" + why +
               "：以 root 运行时会载入别人放入的文件。请把它交给 root 并去掉其他用户的写入权限。";
    return {};
}

}  // namespace

int main() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "一键还原：不能确定程序所在的目录（%s）。\n", qx::FileErrorText(ec.value()).c_str());
        return 1;
    }
    const std::string root = exe.parent_path().string();
    if (::geteuid() == 0) {
        if (const std::string why = RootProblem(root); !why.empty()) {
            std::fprintf(stderr, "一键还原：以 root 运行不能还原：%s\n", why.c_str());
            return 1;
        }
    }
    const std::string window = root + "/" + kWindow;
    char* args[] = {const_cast<char*>(window.c_str()), const_cast<char*>(root.c_str()), nullptr};
    ::execv(window.c_str(), args);
    std::fprintf(stderr, "一键还原：不能启动 %s（%s）。请重新安装本程序。\n", qx::PrintableName(window).c_str(),
                 qx::FileErrorText(errno).c_str());
    return 1;
}
