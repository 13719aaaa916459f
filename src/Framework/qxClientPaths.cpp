/*
 * Works out where the client reads and writes its files, and reads and replaces those files. The
 * client folder is held in one process-wide string behind a mutex and is filled on first use. The
 * Config and Log folders are built from it, falling back to the user's own folder when they cannot
 * be written.
 */
#include "qxClientPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "qxException.h"

namespace qx {

namespace fs = std::filesystem;

namespace {

std::mutex& M() {
    static std::mutex m;
    return m;
}

std::string& Folder() {
    static std::string f;
    return f;
}

std::string WithSlash(std::string s) {
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string ClientFolder() {
    std::lock_guard l(M());
    // The folder is worked out once and then kept. If the link to the running program cannot be
    // read, the current directory at that moment is used.
    if (Folder().empty()) {
        std::error_code ec;
        fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        Folder() = WithSlash(ec ? fs::current_path().string() : exe.parent_path().string());
    }
    return Folder();
}

void SetClientFolder(const std::string& folder) {
    std::lock_guard l(M());
    // Made absolute at once, so a later change of the working directory does not move it. For
    // example "/opt/a/../b" is kept as "/opt/b/".
    Folder() = WithSlash(fs::absolute(folder).lexically_normal().string());
}

std::string UserConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = "/tmp";
    const std::string dir = base + "/qx/Client/";
    std::error_code ec;
    // Permissions are set only when the folder is created here; an existing folder keeps its own.
    if (!fs::exists(dir, ec)) {
        fs::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

bool FolderWritable(const std::string& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) return false;
    }
    return fs::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string ConfigFolder() {
    const std::string user = UserConfigFolder();
    std::error_code ec;
    if (fs::exists(user + "qxClient.xml", ec)) return user;
    const std::string own = ClientFolder() + "Config/";
    return FolderWritable(own) ? own : user;
}

std::string LogFolder() {
    const std::string own = ClientFolder() + "Log/";
    if (FolderWritable(own)) return own;
    const std::string user = UserConfigFolder() + "Log/";
    // Called for its side effect of creating the folder; the path is returned either way.
    FolderWritable(user);
    return user;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("不能读取文件" + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileAtomic(const std::string& path, const std::string& data, unsigned mode) {
    const fs::path p(path);
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::string name = ".";
    name += p.filename().string();
    name += ".XXXXXX";
    // The temporary file sits beside the target because rename replaces a file in one step only
    // within one file system.
    std::string tmp = (p.parent_path() / name).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) throw Exception("不能写入文件" + path + "：" + std::strerror(errno));
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    size_t done = 0;
    while (ok && done < data.size()) {
        // write may take only part of the data, so done moves on by what was accepted.
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno; a failed rename sets its own.
    const int err = errno;
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = ok ? errno : err;
        ::unlink(tmp.c_str());
        throw Exception("不能写入文件" + path + "：" + std::strerror(e));
    }
}

}  // namespace qx
