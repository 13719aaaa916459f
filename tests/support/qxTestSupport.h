// Helpers for tests: a scratch folder per test that is removed afterwards, and
// the paths of the source and build trees (set by CTest in the environment).
#pragma once
#include <sys/types.h>

#include <csignal>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace qx::test {

// A fresh, empty folder under the system temp folder, removed by the destructor.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::filesystem::path SourceDir();  // the repository root
std::filesystem::path BinaryDir();  // the build tree
std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& data);
// The rows of the markdown table that follows the line `heading` in a document, each as its
// trimmed cells (the header row and the rule under it are no rows); none when not found.
std::vector<std::vector<std::string>> MarkdownTable(const std::filesystem::path& doc, const std::string& heading);

// The records of the workbook stream in an .xls file this system wrote (the
// compound file keeps a large stream's sectors in order, so the stream lies
// in the file as it is): each record's type and where its header starts in
// the file, from the first BOF to the EOF of the last sheet. Tests change a
// record in place to make the file lie.
struct XlsRecord {
    uint16_t Type = 0;
    size_t At = 0;  // the header: type, then the length, then the data
    uint16_t Length = 0;
};
std::vector<XlsRecord> XlsRecords(const std::string& fileBytes);
// Writes a little-endian 16- or 32-bit number into the bytes at a place.
void PutU16(std::string& bytes, size_t at, uint16_t v);
void PutU32(std::string& bytes, size_t at, uint32_t v);

// Another user of the machine (the service user of an install), for tests that run as
// root: "nobody". What such a user does in the file system is done by AsOtherUser, a
// child process that takes the user's ids (only root can): each step one system call,
// in order. Answers "" when every step went through, else the step that failed and why.
struct OtherUser {
    uid_t uid;
    gid_t gid;
    std::string name;
};
OtherUser TheOtherUser();
struct FileStep {
    enum Kind { Link, Fifo, Folder, Write, Remove } kind;
    std::filesystem::path path;
    std::string text;  // Link: the link's target; Write: the content of a new file (Remove: a file or empty folder)
};
std::string AsOtherUser(const std::vector<FileStep>& steps);
// Gives the folder and everything in it to the other user (as `chown -R` does, links
// themselves included).
void GiveToOtherUser(const std::filesystem::path& folder);
// What opens or reads a file (not a folder) in the folders it watches (inotify) while it
// lives: a program that should read nothing of another user's is run beside it.
class FileWatch {
public:
    explicit FileWatch(const std::vector<std::filesystem::path>& folders);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    // Whether all of that many folders are watched.
    bool Watching(size_t folders) const { return fd_ >= 0 && watched_.size() == folders; }
    // The files opened or read so far.
    std::set<std::string> Touched();

private:
    int fd_;
    std::map<int, std::filesystem::path> watched_;
    std::set<std::string> touched_;
};
// A file's content and permission bits, to compare before and after.
struct FileState {
    std::string bytes;
    unsigned mode = 0;
    bool operator==(const FileState&) const = default;
};
FileState StateOf(const std::filesystem::path& p);
void PrintTo(const FileState& s, std::ostream* out);
// A folder only this process's user may enter (mode 0700) with a file of that user's
// in it ("secret", mode 0600), and what the folder holds, to compare before and after.
struct PrivateFolder {
    TempDir dir;
    std::filesystem::path secret = dir / "secret";
    PrivateFolder();
    // Another file of mode 0600.
    void Add(const std::string& name, const std::string& text) const;
    std::map<std::string, FileState> Snapshot() const;
};

// A TCP port on 127.0.0.1 that nothing listens on, kept for this process until it
// ends: outside the system's range for automatic ports (so no socket bound to
// port 0 and no outgoing connection takes it) and locked in /tmp/qx-test-ports
// against the test programs running beside this one.
uint16_t ReservePort();

// A program a test starts runs in a process group of its own that it leads, so that
// what it starts in turn goes with it. The child joins its group with JoinOwnGroup
// (after fork, before exec); the test registers the group with StartedGroup (posix_spawn:
// POSIX_SPAWN_SETPGROUP, then StartedGroup). EndGroup ends one: it sends the leader the
// signal (0: none), waits for its end (killing it when the wait runs out; a negative
// wait has no limit), ends the rest of its group and reaps the leader. Answers the
// leader's wait status, nullopt when it had to be killed. Groups still registered when
// the test program ends, or when a signal ends it, are ended then (EndStartedGroups,
// called by the test main).
void JoinOwnGroup();
void StartedGroup(pid_t leader);
std::optional<int> EndGroup(pid_t leader, int signal, std::chrono::milliseconds wait);
// Ends a started program's group when it goes (a failed assertion, an exception),
// unless End has ended it before: the signal, then the wait (see EndGroup).
class GroupGuard {
public:
    explicit GroupGuard(pid_t leader, int signal = SIGTERM, std::chrono::milliseconds wait = std::chrono::seconds(30))
        : leader_(leader), signal_(signal), wait_(wait) {}
    ~GroupGuard() { End(); }
    GroupGuard(const GroupGuard&) = delete;
    GroupGuard& operator=(const GroupGuard&) = delete;
    std::optional<int> End() {
        const pid_t leader = leader_;
        leader_ = -1;
        return leader > 0 ? EndGroup(leader, signal_, wait_) : std::nullopt;
    }

private:
    pid_t leader_;
    int signal_;
    std::chrono::milliseconds wait_;
};
// Ends every registered group (SIGTERM first, SIGKILL after the grace time); answers how
// many there were.
int EndStartedGroups(std::chrono::milliseconds grace = std::chrono::seconds(15));
// Ends the registered groups (SIGKILL) when a signal ends the test program.
void EndStartedGroupsOnFatalSignals();

// A program a test starts, its standard output on a pipe (standard error stays the
// test's). env: "NAME=value" entries that replace or add to the test's environment.
// The destructor kills (SIGKILL) it and its group when it still runs.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    pid_t Pid() const { return pid_; }
    // The next line of its output; "" when none came within the time.
    std::string ReadLine(std::chrono::seconds timeout = std::chrono::seconds(60));
    void Kill();  // SIGKILL and reap
    // Waits for the end: the exit code, -1 when a signal ended it.
    int Wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace qx::test
