// Backup and restore of a database through the engine's services manager
// ("service_mgr"; the embedded engine serves it without a server). A backup of the
// embedded engine is written into a new folder of its own inside the target's folder
// (named by its descriptor, so nothing put on the path meanwhile changes where it
// goes) and renamed out when complete; a restore builds a new file
// first and replaces the target only after it succeeded, so a failure never harms the
// existing database. The target must not be attached while it is restored.
// Functions throw FbError; safe to call from several threads on different files.
#pragma once
#include <functional>
#include <string>

#include "qxFbAttachment.h"

namespace qx::fb {

// Splits "host:path" / "host/port:path" into its server part ("" for the embedded
// engine) and the path. A one-letter prefix ("C:\...") is a drive, not a host.
struct DatabaseLocation {
    std::string server;  // "", "host" or "host/port"
    std::string path;
};
DatabaseLocation SplitDatabase(const std::string& database);

// The version text of the engine's services manager ("LI-V3.0.11.33637 Firebird 3.0"):
// of the Firebird server `server` ("host" or "host/port", as the built-in administrator),
// or "" for this machine's embedded engine. It creates no database and opens no
// account set; it passes through the engine's start-up files of the lock folder, so it
// waits while a process holds them. Throws FbError when the engine does not answer.
std::string EngineVersion(const std::string& server = {});

// The prefix of the folder a backup of the embedded engine is written in.
inline constexpr const char* kBackupWorkFolderPrefix = ".qxbackup-";

// Backs up `db.database` into `backupFile` (a .QBK file), replacing an older one. The
// target's folder is opened as TFolderHandle::Open does (a link another user may have
// put on the way is refused); the backup file gets the database file's mode, never
// more than the engine gave it. started, when given, is called with the path of the
// unfinished file (<folder>/.qxbackup-XXXXXX/<file>.part) before the engine writes it.
void Backup(const ConnectionParams& db, const std::string& backupFile,
            const std::function<void(const std::string&)>& started = {});

enum class RestoreMode {
    Create,   // the target must not exist
    Replace,  // an existing target is replaced once the restore succeeded
};

// Restores `backupFile` into `db.database` with the given page size.
void Restore(const std::string& backupFile, const ConnectionParams& db, RestoreMode mode = RestoreMode::Replace,
             int pageSize = 16384);

}  // namespace qx::fb
