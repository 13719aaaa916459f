/*
 * Finds programs whose folder and file pass an ownership and write-permission check, starts them
 * with posix_spawn and reads how they ended. FindProgram walks the folders of TrustedSearchPath,
 * and Spawn rebuilds the child's PATH from the same function. SpawnProgram leaves the waiting to
 * its caller, who passes the pid to WaitProgram, whereas RunCaptured starts, drains the output and
 * waits in one call. ListNeededLibraries builds on RunCaptured: it runs the loader that LoaderPath
 * names and hands the text to ParseLoaderListing.
 */
#include "qxRestoreProcess.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "qxOwnFiles.h"
#include "qxServiceUser.h"

extern char** environ;

namespace qx {

namespace {

// Used only when PATH is not set at all. A PATH that is set but empty counts as one empty element
// and is skipped like any other.
constexpr const char* kDefaultSearchPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

std::string CurrentFolderText() {
    std::error_code ec;
    const std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string("（不能读取）") : PrintableName(here);
}

// Why root may not run the program file at path (in a folder it trusts): "" when it may.
std::string UntrustedProgramFile(const std::string& path) {
    struct stat st {};
    // A file that cannot be examined gives no reason here; FindProgram asks Runnable first, so an
    // absent file never gets this far. stat follows links, so owner and mode are those of the
    // target.
    if (::stat(path.c_str(), &st) != 0) return {};
    if (st.st_uid != 0) return "程序 " + PrintableName(path) + " 属于用户 " + UserNameOf(st.st_uid) + "，该用户可以改写它";
    if (OthersMayWrite(st)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return "程序 " + PrintableName(path) + " 属于 root，但其他用户可以写入（权限 " + mode + "）";
    }
    return {};
}

bool Runnable(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

std::vector<std::string> TrustedSearchPath(std::vector<std::string>* skipped) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : kDefaultSearchPath;
    std::vector<std::string> kept;
    // "<=" keeps the empty element after a trailing colon: "/bin:" gives "/bin" and "", and the
    // second is reported as the current folder.
    for (size_t b = 0; b <= dirs.size();) {
        size_t e = dirs.find(':', b);
        if (e == std::string::npos) e = dirs.size();
        const std::string dir = dirs.substr(b, e - b);
        b = e + 1;
        std::string why;
        if (dir.empty()) why = "PATH 中的空项，即当前目录 " + CurrentFolderText();
        else if (dir[0] != '/') why = "PATH 中的相对目录 " + PrintableName(dir) + "（相对于当前目录 " + CurrentFolderText() + "）";
        else if (std::string untrusted = UntrustedFolder(dir); !untrusted.empty())
            why = "PATH 中的目录 " + PrintableName(dir) + "：" + untrusted;
        if (why.empty()) {
            // A folder named twice is kept at its first place, which preserves the search order;
            // the repeat is not reported as skipped.
            if (std::find(kept.begin(), kept.end(), dir) == kept.end()) kept.push_back(dir);
        } else if (skipped) {
            skipped->push_back(why);
        }
    }
    return kept;
}

std::string FindProgram(const std::string& name, std::vector<std::string>* skipped) {
    if (name.empty()) return {};
    auto trusted = [&](const std::string& p) {
        if (std::string why = UntrustedProgramFile(p); !why.empty()) {
            if (skipped) skipped->push_back(why);
            return false;
        }
        return true;
    };
    if (name.find('/') != std::string::npos) {
        if (name[0] != '/') {
            if (skipped) skipped->push_back("程序 " + PrintableName(name) + " 不是绝对路径（相对于当前目录 " + CurrentFolderText() + "）");
            return {};
        }
        // For "/tool" the parent is "/", so the root folder itself is checked.
        const std::string folder = std::filesystem::path(name).parent_path().string();
        if (std::string why = UntrustedFolder(folder.empty() ? "/" : folder); !why.empty()) {
            if (skipped) skipped->push_back("程序 " + PrintableName(name) + " 所在的" + why);
            return {};
        }
        // Runnable comes first, so a file that is missing or not executable gives an empty result
        // without an entry in skipped; only an existing program that was refused is reported.
        return Runnable(name) && trusted(name) ? name : std::string();
    }
    for (const std::string& dir : TrustedSearchPath(skipped)) {
        const std::string p = dir + "/" + name;
        // A refused program does not end the search: the next folder may hold one that passes.
        if (Runnable(p) && trusted(p)) return p;
    }
    return {};
}

std::string TqxProcessResult::Describe() const {
    if (spawnError != 0) return std::string("不能启动：") + std::strerror(spawnError);
    if (exited) return "退出码为 " + std::to_string(exitCode);
    return "被信号 " + std::to_string(signal) + " 终止";
}

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int outFd, int& spawnError, const char* extraEnv = nullptr) {
    // args and env hold bare pointers into argv, extraEnv, searchPath and environ, so these must
    // stay unchanged until posix_spawn returns. argv needs at least one element, and posix_spawn
    // does not search PATH for it.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // With outFd at -1 the child keeps this process's standard output and error. Otherwise
    // descriptor 1 becomes the pipe; dup2 leaves that copy open across exec, while the O_CLOEXEC
    // originals close.
    if (outFd >= 0) {
        posix_spawn_file_actions_adddup2(&fa, outFd, 1);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> env;
    if (extraEnv) env.push_back(const_cast<char*>(extraEnv));
    // What the program runs in turn (dpkg, a package's scripts) is found where root may
    // trust it. An empty PATH would name the current folder: without a folder to trust
    // there is none.
    std::string searchPath = "PATH=";
    // 5 is the length of "PATH=": a longer text already holds a folder, so a ":" goes before the
    // next one.
    for (const std::string& dir : TrustedSearchPath()) searchPath += (searchPath.size() > 5 ? ":" : "") + dir;
    if (searchPath.size() > 5) env.push_back(searchPath.data());
    // The inherited PATH is left out here; otherwise the child would receive it beside the one
    // built above, or in its place when no folder qualified.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PATH=", 5) != 0) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = -1;
    spawnError = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&fa);
    return spawnError == 0 ? pid : -1;
}

}  // namespace

pid_t SpawnProgram(const std::vector<std::string>& argv, int& spawnError) { return Spawn(argv, -1, spawnError); }

void WaitProgram(pid_t pid, TqxProcessResult& result) {
    int status = 0;
    pid_t r;
    do {
        // The pid must come from a successful start: waitpid takes -1 to mean any child of this
        // process. A signal that interrupts the wait only repeats it.
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        // A failed wait is stored in spawnError as well, which makes Succeeded() false although
        // the program did start.
        result.spawnError = errno;
        return;
    }
    result.exited = WIFEXITED(status);
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TqxProcessResult RunCaptured(const std::vector<std::string>& argv, const char* extraEnv) {
    TqxProcessResult res;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        res.spawnError = errno;
        return res;
    }
    pid_t pid = Spawn(argv, fds[1], res.spawnError, extraEnv);
    ::close(fds[1]);
    // The parent's copy of the write end has to be closed before this loop, or read would never
    // see the end of the output. Reading comes before waiting because a child that fills the pipe
    // blocks until someone empties it, and would then never exit.
    if (pid > 0) {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            res.output.append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fds[0]);
    if (pid > 0) WaitProgram(pid, res);
    return res;
}

std::string LoaderPath() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            // dlpi_addr is the offset at which the program was loaded; adding p_vaddr gives the
            // address of the interpreter's path in memory. A statically linked program has no
            // PT_INTERP entry, and the result stays empty.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_INTERP) {
                    *static_cast<std::string*>(data) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                    return 1;
                }
            }
            return 1;  // the first object is the program itself
        },
        &found);
    return found;
}

std::vector<TqxNeededLibrary> ParseLoaderListing(const std::string& listing) {
    std::vector<TqxNeededLibrary> libs;
    size_t b = 0;
    while (b < listing.size()) {
        size_t e = listing.find('\n', b);
        if (e == std::string::npos) e = listing.size();
        std::string line = listing.substr(b, e - b);
        b = e + 1;
        // "libz.so.1 => /lib/libz.so.1 (0x7f00)" gives name "libz.so.1" and path "/lib/libz.so.1";
        // "libfoo.so => not found" gives the name with an empty path.
        const size_t arrow = line.find(" => ");
        if (arrow == std::string::npos) continue;  // the vDSO
        size_t s = line.find_first_not_of(" \t");
        TqxNeededLibrary lib;
        lib.name = line.substr(s, arrow - s);
        if (lib.name.empty() || lib.name[0] == '/') continue;  // the loader itself
        std::string rest = line.substr(arrow + 4);
        if (rest.rfind("not found", 0) != 0) {
            // The last " (" starts the load address, so a path that itself contains " (" is kept
            // whole.
            const size_t paren = rest.rfind(" (");
            lib.path = rest.substr(0, paren);
        }
        libs.push_back(std::move(lib));
    }
    return libs;
}

std::vector<TqxNeededLibrary> ListNeededLibraries(const std::string& file) {
    // Looked up once, since the interpreter of a running process does not change.
    static const std::string loader = LoaderPath();
    if (loader.empty()) return {};
    // As ldd does: the loader traces the file's libraries, missing ones included,
    // and runs nothing of it ("--list" stops at the first missing library).
    TqxProcessResult r = RunCaptured({loader, file}, "LD_TRACE_LOADED_OBJECTS=1");
    // Only a failed start is tested. The exit code is not consulted, so whatever the loader listed
    // is used.
    if (r.spawnError != 0) return {};
    return ParseLoaderListing(r.output);
}

}  // namespace qx
