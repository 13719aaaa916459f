// Backup and restore of a database through the engine's services manager
// ("service_mgr"; the embedded engine serves it without a server). Backups are
// written to a temporary file and renamed when complete; a restore builds a new file
// first and replaces the target only after it succeeded, so a failure never harms the
// existing database. The target must not be attached while it is restored.
// Functions throw FbError; safe to call from several threads on different files.
#pragma once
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

// Backs up `db.database` into `backupFile` (a .QBK file), replacing an older one.
void Backup(const ConnectionParams& db, const std::string& backupFile);

enum class RestoreMode {
    Create,   // the target must not exist
    Replace,  // an existing target is replaced once the restore succeeded
};

// Restores `backupFile` into `db.database` with the given page size.
void Restore(const std::string& backupFile, const ConnectionParams& db, RestoreMode mode = RestoreMode::Replace,
             int pageSize = 16384);

}  // namespace qx::fb
