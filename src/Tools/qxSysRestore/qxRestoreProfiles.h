// The server's account-set list (Server/Config/Profiles.xml, the connection
// manager's XML form) as the restore tool sees it: which definitions point at a
// database file that is gone, where the file may be now, and the rewritten text.
// The document is edited in place, so everything else in it stays as it was.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace qx {

enum class TqxProfileAction {
    paKeep,       // the database file is there
    paReserved,   // the reserved definition "Orvex": never changed
    paOtherHost,  // the database is on another machine: not checked
    paRepoint,    // the file was found in Server/Data or Data
    paRemove      // the file is nowhere
};

struct TqxProfileFix {
    std::string Name;
    std::string Database;     // as the definition names it
    std::string NewDatabase;  // for paRepoint
    std::string Host;         // the server it names, empty for a plain path
    bool LocalServer = false; // names a database server on this machine
    bool FileMissing = false;
    TqxProfileAction Action = TqxProfileAction::paKeep;
};

// One entry per definition, in file order. Throws ERestoreError when the text is
// not a connection list.
std::vector<TqxProfileFix> PlanProfileRepairs(const std::string& xml, const std::filesystem::path& installPath);
// The text with the repoints and removals of `fixes` (from PlanProfileRepairs on
// the same text) applied.
std::string ApplyProfileRepairs(const std::string& xml, const std::vector<TqxProfileFix>& fixes);
// Whether a host name means this machine.
bool IsLocalHost(const std::string& host);

}  // namespace qx
