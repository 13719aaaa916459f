// The server object (settings of Config/qxServer.xml), the account sets and their
// list (Config/Profiles.xml), the account-set manager (create, attach, back up,
// restore, delete) and the automatic backup scheduler. ServerObject() owns the one
// list and the one manager; all three live until DestroyInstance. The list locks
// itself and hands out copies, so a removed definition is never used afterwards;
// create, back up and restore run one at a time (the manager's lock).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qxConnectionManager.h"
#include "qxDateTime.h"
#include "qxException.h"
#include "qxStringList.h"

namespace qx {

using TClock = std::function<TDateTime()>;

// A configuration file (Config/qxServer.xml, Config/Profiles.xml) that cannot be
// read; the message names the file and what is wrong with it.
class EConfigFileError : public Exception {
public:
    EConfigFileError(std::string fileName, const std::string& message)
        : Exception(message), fileName_(std::move(fileName)) {}
    const std::string& FileName() const { return fileName_; }

private:
    std::string fileName_;
};

// The reserved default definition, left out wherever account sets are offered.
inline constexpr const char* kReservedProfile = "Orvex";
bool IsReservedProfile(std::string_view name);
// Names joined by ","; a name that is empty or holds a blank, a control character,
// a comma or a double quote is written in double quotes, inner quotes doubled.
std::string JoinProfileNames(const std::vector<std::string>& names);
// The reverse: quoted items read back whole (blanks outside quotes also separate).
std::vector<std::string> SplitProfileNames(const std::string& text);

// One account set: a named database file and its login.
struct TqxProfile {
    std::string Name;  // the key; compared without regard to letter case
    std::string Server;
    std::string Database;
    std::string UserID;
    std::string Password;
    std::string Version;     // "ProfileVersion" of SYSCONFIG, "文件不存在" when the file is missing
    uint8_t SeriesType = 0;  // "ProfileSeriesType"; 1 when the database stores none

    // "IBDAC?Server=..;Database=..;UserID=..;Password=..;;Dialect=3;Charset=GB_2312"
    // (the Server part only when there is one).
    std::string BuildConnectionString() const;
    std::string GetAuxString() const;
    // Reads Version and SeriesType from the database; a failed attach throws.
    void Refresh();
};

// Version and series of any account-set database (series "1" when none is stored).
// Throws the database error when the file cannot be opened.
void ReadProfileVersionInfo(const std::string& database, std::string& version, std::string& seriesType);

class TqxProfileList {
public:
    explicit TqxProfileList(data::ConnectionManager* serverConnections = nullptr);
    TqxProfileList(const TqxProfileList&) = delete;
    TqxProfileList& operator=(const TqxProfileList&) = delete;

    static std::string ProfileFileName();  // program folder + "Config/Profiles.xml"

    // The server's connection manager that receives the definitions (may be null).
    void SetConnectionManager(data::ConnectionManager* manager);

    bool GetHasProfiles() const;
    // A copy of the entries in list order.
    std::vector<TqxProfile> GetInternalProfileList() const;
    // Names in list order, the reserved definition left out unless asked for.
    std::vector<std::string> ProfileNames(bool withReserved = false) const;
    int GetProfileCount() const;
    // Reads Profiles.xml (nothing when missing), refreshes every version and hands
    // the definitions to the server's connection manager. A file that cannot be
    // read throws EConfigFileError and leaves the list as it was.
    void Load();
    // Writes Profiles.xml, refreshes the versions, reloads the connection manager.
    void Save();
    // With onlyMissing, refreshes the entries without a version; answers whether any.
    bool RefreshProfileVersions(bool onlyMissing);
    // The first entry of the name, or every entry for "".
    void RefreshProfileVersions(const std::string& name);
    // Appends unless ProfileExists(name).
    void AddProfile(TqxProfile profile);
    // Removes every entry of the name (the file is written by Save).
    void RemoveProfile(const std::string& name);
    std::optional<TqxProfile> FindProfile(const std::string& name) const;
    // Listed and its database file exists.
    bool ProfileExists(const std::string& name) const;
    // Replaces the first entry of the name (the edit dialog); false when not listed.
    bool UpdateProfile(const std::string& name, const TqxProfile& profile);

private:
    void refreshOne(const TqxProfile& snapshot);
    mutable std::recursive_mutex mu_;
    std::vector<TqxProfile> items_;
    data::ConnectionManager* connections_;
};

class TqxProfileManager;

class TqxServerObject {
public:
    static TqxServerObject& CreateInstance();
    static void DestroyInstance();

    TqxServerObject();  // LoadConfig (EConfigFileError for a file that cannot be read)
    ~TqxServerObject();
    TqxServerObject(const TqxServerObject&) = delete;
    TqxServerObject& operator=(const TqxServerObject&) = delete;

    bool LogIt = true;
    int HTTPPort = 7798;
    int TCPPort = 7796;
    bool AutoBackup = true;
    TDateTime LastBackupTime;
    uint8_t BackupTimeType = 0;  // 0 daily, 1 weekly, 2 monthly
    int BackupDay = 0;           // 0 = the 1st
    int BackupWeek = 0;          // 0 = Monday
    TDateTime BackupTime;        // time of day
    std::string BackupProfiles;  // names, see JoinProfileNames
    bool SaveSQL = false;
    std::string BackupPath;  // "" = program folder + "Data/自动备份"
    // Transport limits of the remoting server (see docs/protocol.md).
    int MaxPackage = 1048576000;        // largest frame body sent, bytes
    int MaxRequestPackage = 67108864;   // largest body one request may carry or inflate to
    int ConnectionBufferMB = 64;        // unread output of one connection before its reading stops
    int TotalBufferMB = 512;            // all connections' output, large buffers and requests
    int UserBufferPercent = 25;         // of TotalBufferMB (and of the connections), what one user may hold
    int ReserveBufferPercent = 25;      // of TotalBufferMB, the part only a user holding nothing may take
    int AckWait = 50000;                // ms: idle inside a frame, silent without a session, no progress
    int MaxConnectionsPerAddress = 64;  // connections one client address may hold
    int MaxPrintStyleKB = 5120;         // largest print template stored, KB
    // The embedded engine's lock folder ("" = program folder + "Data/.lock");
    // FIREBIRD_LOCK from the environment wins.
    std::string LockFolder;
    // Seconds the engine check and each account set's first attach of a start may take.
    int EngineTimeout = 30;
    // Stand-in for the control window's handle: posts a window message number.
    std::function<void(int)> PostToMainForm;

    TqxProfileList& GetProfileList();
    TqxProfileManager& GetProfileManager();
    // The server's connection manager (not owned); the list pushes definitions to it.
    void SetConnectionManager(data::ConnectionManager* manager);
    data::ConnectionManager* ConnectionManager() const { return connections_; }

    std::string GetConfigFileName() const;
    // Fills an empty BackupPath with the default folder and returns it.
    std::string GetBackupPath();
    // LockFolder, or the default folder when it is empty.
    std::string GetLockFolder();
    // Why LockFolder may not be used by this process: it was read from a settings file
    // of another user (the service's, for a command run as root), who could name any
    // folder for this process's engine files. "" when it may.
    std::string LockFolderDistrust();
    void GetAutoBackupProfileList(TStringList& list) const;
    // Appends the name (quoted when needed, no duplicates) and saves.
    void AddBackupProfile(const std::string& name);
    void LoadConfig();
    void LoadDefault();
    void SaveConfig();
    // The settings' lock (re-entrant); also usable with std::lock_guard.
    void Lock() { mu_.lock(); }
    void Unlock() { mu_.unlock(); }
    void lock() { mu_.lock(); }
    void unlock() { mu_.unlock(); }

private:
    std::recursive_mutex mu_;
    uid_t configOwner_ = 0;  // of the settings file read; valid when LockFolder is set
    data::ConnectionManager* connections_ = nullptr;
    std::unique_ptr<TqxProfileList> list_;
    std::unique_ptr<TqxProfileManager> manager_;
};

// The one server object (created on first call).
TqxServerObject& ServerObject();

class TqxProfileManager {
public:
    explicit TqxProfileManager(TqxServerObject& server);
    TqxProfileManager(const TqxProfileManager&) = delete;
    TqxProfileManager& operator=(const TqxProfileManager&) = delete;

    // The clock of backup file names (tests inject one).
    void SetClock(TClock clock);

    static std::string TemplateBackupFile();    // program folder + "Template/Profile.Qbk"
    static std::string TemplateDatabaseFile();  // program folder + "Template/Template.QDB"
    // Folder of the database + name + "_TempBack!@#$!!!!.QDB" (every road: restore,
    // upgrade by name, upgrade of a file, the start's look-up).
    std::string SafetyCopyName(const std::string& name) const;

    bool IsProfileExists(const std::string& name) const;
    // Data/<pinyin initials>.qdb, the database file a new account set of the name
    // gets ("" when the name gives no file name).
    static std::string NewProfileFileName(const std::string& name);
    // folder + "/" + name + "-yyyy-mm-dd_hh-mm-ss.QBK" (dated: in the day's subfolder).
    std::string BackupFileIn(const std::string& folder, const std::string& name, bool dated);
    // New account set from the template backup, its file Data/<pinyin initials>.qdb.
    // Returns the database file. Throws qx::Exception with the system's texts.
    std::string CreateProfile(const std::string& name, bool overwrite);
    // Attaches an existing database file under the name (nothing when it exists).
    void AddProfile(const std::string& name, const std::string& fileName, const std::string& userId,
                    const std::string& password);
    // Backs up into fileName, or into the backup folder (a dated subfolder with
    // dated). Returns the file written, "" when the account set does not exist.
    std::string BackupProfile(const std::string& name, bool dated, const std::string& fileName = {});
    // A backup file named by a client: only a bare file name, taken in the backup
    // folder. Throws for anything with a path.
    std::string ClientBackupFile(const std::string& fileName);
    // Restores the backup into the account set's database. The old database stays
    // when the restore or the first open of the new one fails.
    void RestoreProfile(const std::string& name, const std::string& backupFile);
    void DeleteProfile(const std::string& name);
    // After an interrupted backup, restore or create (the process was killed): the
    // unfinished files (*.part in the data and backup folders, *.restoring in the
    // data folder and beside each database) are removed; the safety copy of an
    // upgrade that did not finish is put back whether the database opens or not;
    // another safety copy is put back when its account set's database does not
    // open, else removed; a safety copy of no listed account set is kept.
    // Answers one line per file found.
    std::vector<std::string> CleanUpInterrupted();
    // Upgrades the account set's database to the template's structure. Refused
    // while a session uses it or another upgrade runs; its pool is cleared first.
    // A safety copy is taken with no attachment open and put back byte for byte
    // on a failure; it stays the account set until the upgrade has finished (a
    // killed upgrade is put back at the next start). An existing copy is never
    // replaced: the upgrade is refused. Answers "" when upgraded, else why nothing was done
    // (already the newest, a program older than the account set); throws on a
    // failure.
    std::string UpgradeProfile(const std::string& name);
    // The same for a database file (the demo set); its safety copy is named after
    // the account set listed with that file.
    std::string UpgradeProfileFile(const std::string& fileName);
    // What the last upgrade that ran did with the objects the template lacks, one
    // line each (dropped, or kept with why); empty when it changed none.
    std::vector<std::string> LastUpgradeReport() const;
    void CreateDBFileCopy(const std::string& name);
    void RestoreDBFileCopy(const std::string& name);
    void DeleteTempDBFile(const std::string& name);
    std::string GetProfileVersion(const std::string& name) const;
    int GetProfileSeriesType(const std::string& name) const;
    std::string GetDBNameByProfile(const std::string& name) const;
    void GetProfileVersionInfo(const std::string& fileName, std::string& version, std::string& seriesType) const;

    void Lock() { mu_.lock(); }
    void Unlock() { mu_.unlock(); }

private:
    TqxProfile require(const std::string& name) const;
    // The listed account set whose database is the file (else the file's stem).
    std::string listedNameOf(const std::string& fileName) const;
    void adjustPrintStyles(const std::string& database);
    TqxServerObject& server_;
    mutable std::recursive_mutex mu_;
    TClock clock_;
    std::vector<std::string> upgradeReport_;
};

// The backup settings the scheduler decides by.
struct TBackupSchedule {
    bool AutoBackup = true;
    uint8_t BackupTimeType = 0;
    int BackupDay = 0;
    int BackupWeek = 0;
    TDateTime BackupTime;
};

// Whether a run is due at `now` after the last run `last`. Daily: a later day and
// past the time of day; weekly: a later day that is the chosen week day, every
// week; monthly: a later day that is the chosen day of the month, or the month's
// last day when the month is shorter. A week or month day outside its range never
// runs.
bool IsBackupDue(const TBackupSchedule& s, TDateTime last, TDateTime now);

class TqxServerScheduler {
public:
    // Loads the settings; with an interval the timer ticks on a thread of its own.
    TqxServerScheduler(TqxServerObject& server, TClock clock = {},
                       std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    ~TqxServerScheduler();  // stops the timer, waits for a running backup
    TqxServerScheduler(const TqxServerScheduler&) = delete;
    TqxServerScheduler& operator=(const TqxServerScheduler&) = delete;

    void LoadBackupConfig();
    // One timer tick: runs the due backups on the worker thread and waits for it.
    // Answers whether a run was made. Failing account sets are logged, the others
    // still backed up.
    bool OnTimer();
    bool Busy() const { return busy_; }

private:
    TqxServerObject& server_;
    TClock clock_;
    std::mutex runMu_;
    std::atomic<bool> busy_{false};
    TBackupSchedule schedule_;
    TDateTime last_;
    std::vector<std::string> names_;
    std::mutex timerMu_;
    std::condition_variable timerCv_;
    bool stopping_ = false;
    std::thread timer_;
};

}  // namespace qx
