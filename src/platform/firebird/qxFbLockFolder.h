// The embedded engine's lock folder of a process (see docs/firebird.md).
#pragma once
#include <string>

namespace qx::fb {

// The embedded engine's lock folder (its shared lock tables and mutexes) for this
// process and the programs it starts. FIREBIRD_LOCK from the environment wins; else
// the folder named by UseLockFolder before the engine's first use; else a private
// folder of this process under the system temp folder, removed by EndProcess. Never
// the engine's machine-wide default folder. The chosen folder goes to FIREBIRD_LOCK, so
// engine tools started by this process (isql-fb, gbak, gfix) use it too.
// The engine's first use in a folder takes a lock on its marker file ".qx-owner"
// (shared, for the life of the process); a folder becomes the system's own, and
// gets the marker, only when the system made it or it was empty. When no other
// process holds the marker and it was there before, the engine's own files left in
// the folder (by their exact names) are stale and are removed first, unless a live
// process (an engine tool) holds one of them: then none is. The fb_init of a clean
// end alone is left.
// distrust, when not empty, says why the named folder may not be used (it came from a
// file another user may write): unless FIREBIRD_LOCK names a folder, the engine then
// uses none ("不安全：" + distrust).
void UseLockFolder(const std::string& folder, const std::string& distrust = {});
// The folder in use (chosen now when the engine was not used yet).
std::string LockFolder();
// Stale engine files removed from the lock folder at the engine's first use.
int StaleLockFilesRemoved();
// The engine's first use (lock folder, stale files); the first attach does it
// anyway. A folder that cannot be used is said by LockFolderProblem.
void PrepareLockFolder();
// Why the lock folder cannot be used ("不能建立（没有权限）"…); "" when it can.
std::string LockFolderProblem();
// Whether the folder is the system's own (see above): only such a folder is cleaned.
bool LockFolderAdopted();
// The processes that held engine files of the folder when stale ones were looked
// for ("进程 1234（isql-fb）", joined by "、"); "" when none did.
std::string LockFolderUsers();
// The processes other than this one that hold the file open or locked, in the
// same form; "" when none is seen.
std::string ProcessesHolding(const std::string& file);

}  // namespace qx::fb
