// Programs the restore tool starts: no shell, argument vectors only. Spawning is
// quick; waiting may be long and may run on a worker thread.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace qx {

// The programs the tool runs run as root (directly, or through pkexec), so each is
// taken only from a folder that root owns and no other user may write or make, as a
// file of root's that no other user may write. The folders of PATH that qualify, in
// order; each element that does not is skipped and said in `skipped`: an empty one
// (the current folder), a relative one (below it), and one UntrustedFolder names.
std::vector<std::string> TrustedSearchPath(std::vector<std::string>* skipped = nullptr);
// The full path of an executable: `name` itself when it holds a "/" (an absolute path
// only), else the first match in TrustedSearchPath; empty when there is none. What was
// passed over (PATH's elements, a program file another user owns or may write) goes to
// `skipped`.
std::string FindProgram(const std::string& name, std::vector<std::string>* skipped = nullptr);

struct TqxProcessResult {
    int spawnError = 0;  // errno of a start that failed, else 0
    bool exited = false;
    int exitCode = -1;
    int signal = 0;
    std::string output;  // standard output, when captured
    bool Succeeded() const { return spawnError == 0 && exited && exitCode == 0; }
    // "退出码为 1", "被信号 9 终止", "不能启动：<cause>".
    std::string Describe() const;
};

// Starts argv[0] (a full path) with standard input from /dev/null and PATH made of
// TrustedSearchPath alone (what it runs in turn is found there too). Returns the pid,
// or -1 with `spawnError` set.
pid_t SpawnProgram(const std::vector<std::string>& argv, int& spawnError);
// Waits for the process to end; blocking.
void WaitProgram(pid_t pid, TqxProcessResult& result);
// Runs to the end with standard output captured (standard error discarded);
// `extraEnv` ("NAME=value") is added to the environment.
TqxProcessResult RunCaptured(const std::vector<std::string>& argv, const char* extraEnv = nullptr);

// The program loader of this process (its ELF interpreter), e.g. /lib64/ld-linux-x86-64.so.2.
std::string LoaderPath();

// One library a program needs, as the loader lists it.
struct TqxNeededLibrary {
    std::string name;  // as the program names it: "libQt6Widgets.so.6"
    std::string path;  // where it was found, empty when not found
};
// The loader's listing of the libraries an ELF file needs. An empty list for a
// file the loader does not take.
std::vector<TqxNeededLibrary> ListNeededLibraries(const std::string& file);
// Reads a listing; exposed for tests.
std::vector<TqxNeededLibrary> ParseLoaderListing(const std::string& listing);

}  // namespace qx
