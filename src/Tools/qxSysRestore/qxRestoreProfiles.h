// The server's account-set list (Server/Config/Profiles.xml, the connection
// manager's XML form) as the restore tool sees it: which definitions point at a
// database file that is gone, where the file may be now, and the rewritten text.
// The document is edited in place, so everything else in it stays as it was.
// A definition is changed only when its file is shown to be missing on this
// machine; whatever cannot be checked is left as it is.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qx {

// How the database client reaches a database named in a connection.
enum class TqxDatabaseRoute {
    drLocal,         // a path or alias opened by the engine in this process
    drTcp,           // host:path, host/port:path, [v6addr]:path, inet://, inet4://, inet6://
    drNamedPipe,     // \\host\path, wnet://: Windows only
    drSharedMemory   // xnet://: Windows only
};

// A database name split as the client splits it. Prefix + Path is the name again.
struct TqxDatabaseName {
    TqxDatabaseRoute Route = TqxDatabaseRoute::drLocal;
    std::string Prefix;  // everything before the path ("127.0.0.1/3050:", "inet://localhost/")
    std::string Host;    // without brackets and port; empty for this machine
    std::string Port;    // port number or service name, empty for the default
    std::string Path;    // file path or alias
};

// Splits a database name ("Server:Database" when the connection names a server).
// A single letter before the first colon is a drive ("D:\qx\Demo.QDB"), not a host.
TqxDatabaseName ParseDatabaseName(const std::string& name);

enum class TqxProfileAction {
    paKeep,       // the database file is there
    paReserved,   // the reserved definition "Orvex": never changed
    paOtherHost,  // the database is on another machine: not checked
    paUnchecked,  // cannot be shown wrong here (alias, unreadable folder..): see Reason
    paRepoint,    // the file was found in its own folder under another letter case, or in Server/Data or Data
    paRemove      // the file is nowhere
};

struct TqxProfileFix {
    std::string Name;
    std::string Database;     // the path as the definition names it
    std::string NewDatabase;  // for paRepoint
    std::string Prefix;       // what stands before the path in the definition
    std::string Host;         // the server it names, empty for a plain path
    std::string Reason;       // for paUnchecked: why it is left alone
    bool LocalServer = false; // names a database server on this machine
    bool FileMissing = false;
    bool CaseOnly = false;    // paRepoint: the same name in another letter case
    TqxProfileAction Action = TqxProfileAction::paKeep;
};

// One entry per definition, in file order. Throws ERestoreError when the text is
// not a connection list.
std::vector<TqxProfileFix> PlanProfileRepairs(const std::string& xml, const std::filesystem::path& installPath);
// The text with the repoints and removals of `fixes` (from PlanProfileRepairs on
// the same text) applied.
std::string ApplyProfileRepairs(const std::string& xml, const std::vector<TqxProfileFix>& fixes);
// Whether a host name (optionally with "/port") means this machine.
bool IsLocalHost(const std::string& host);

// The account-set list as the check and the restore see it, in the few KB a child
// running as the service user hands back (kServiceUserAnswerLimit): the definitions
// that fit, in file order (texts cut at 512 bytes), and what holds for all of them.
struct TqxProfilePlan {
    std::vector<TqxProfileFix> Fixes;
    size_t Omitted = 0;             // definitions that did not fit
    bool LocalServerNamed = false;  // a definition names a database server on this machine
    bool Changed = false;           // a definition is repointed or removed
    mode_t Mode = 0644;             // the list's mode
};
// The plan as a text of at most `limit` bytes, and back (ERestoreError for a text that
// is not one).
std::string EncodeProfilePlan(const TqxProfilePlan& plan, size_t limit);
TqxProfilePlan DecodeProfilePlan(const std::string& text);
// Server/Config/Profiles.xml of the install read (at most kServerFileLimit bytes) and
// planned as the service user (AsServiceUser). Throws ERestoreError.
TqxProfilePlan CheckServerProfiles(const std::string& installPath, const std::filesystem::path& file);
// The same, and when the plan changes the list: its bytes written to `keep` (a copy
// the caller made, see TqxRestoreBackup::Open), then the list rewritten with the plan
// applied (ReplaceFile), all as the service user.
TqxProfilePlan RepairServerProfiles(const std::string& installPath, const std::filesystem::path& file, int keep);

}  // namespace qx
