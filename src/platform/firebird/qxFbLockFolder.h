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
// (shared, for the life of the process). When no other process holds it and the
// marker was there before, the engine files left in the folder are stale (a process
// that used them was killed) and are removed first.
void UseLockFolder(const std::string& folder);
// The folder in use (chosen now when the engine was not used yet).
std::string LockFolder();
// Stale engine files removed from the lock folder at the engine's first use.
int StaleLockFilesRemoved();
// The engine's first use (lock folder, stale files); the first attach does it
// anyway. A folder that cannot be made or locked shows in the first attach's error.
void PrepareLockFolder();

}  // namespace qx::fb
