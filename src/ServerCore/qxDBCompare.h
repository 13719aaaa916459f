// Upgrade of an account-set database to the template's structure: repairs that
// would stop the new structure, the comparer's two passes (all but foreign keys,
// then foreign keys), the version stamp, the report aliases and the standard
// print styles. The template is never written: the comparison reads a copy,
// deciphered as the target is.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx {

using TUpgradeProgress = std::function<void(int position, int maximum)>;

class TqxDBComparer {
public:
    TqxDBComparer();
    ~TqxDBComparer();
    TqxDBComparer(const TqxDBComparer&) = delete;
    TqxDBComparer& operator=(const TqxDBComparer&) = delete;

    void SetSourceDBFile(const std::string& fileName);
    void SetTargetDBFile(const std::string& fileName);
    void SetOnProgress(TUpgradeProgress handler) { progress_ = std::move(handler); }
    // Writes upgrade.sql and upgradeFk.sql beside the program (the server's SaveSQL).
    bool SaveSQL = false;

    // Upgrades the target; throws qx::Exception with the system's texts.
    bool Execute();
    // The change script of pass 1 without running it; false (with the error in
    // the log) on a failure.
    bool GetScript(std::string& scriptText, std::string& logText);
    std::string GetLogText() const;
    // What the last Execute did with the objects the template lacks, one line each:
    // each dropped, each kept (a table of the shop's own that holds rows, and what
    // belongs to it or it uses); and each bill type the template brought. Also in
    // the log and the server's log.
    const std::vector<std::string>& Report() const { return report_; }
    std::string GetSourceVersion();
    std::string GetTargetVersion();

    // Upgrades the target and enciphers it again: when it succeeded, or in
    // every case with encipherAfterFailure.
    static bool UpgradeDatabase(const std::string& sourceFile, const std::string& targetFile,
                                const TUpgradeProgress& onProgress, std::string& errorText,
                                std::vector<std::string>* report = nullptr, bool encipherAfterFailure = false);
    static bool GetUpgradeScript(const std::string& sourceFile, const std::string& targetFile,
                                 const TUpgradeProgress& onProgress, std::string& logText, std::string& scriptText);

private:
    struct Impl;
    void ComparePass(int mask, const char* label, const char* saveAs);
    // A text column the template makes shorter must hold no longer value:
    // the engine checks bytes only. Throws naming table, column and rows.
    void CheckNarrowedColumns();
    void DeleteDuplicateBillCode();
    // The deciphered procedure sources of both sides, for their extractors;
    // the files stay as they are.
    void ReadHiddenSources();
    void RunScriptFile(const std::string& file, const std::string& errorHead);
    // Adds to the report what the pass's script, once run, dropped or kept of the target's own objects.
    void ReportTargetOnly();
    void AddReport(const std::string& line);
    std::string sourceFile_, targetFile_, sourceCopy_;
    // The target's enciphered texts as they were before the upgrade changed it.
    std::map<std::string, std::string> targetHidden_;
    TUpgradeProgress progress_;
    std::vector<std::string> log_, execErrors_, report_;
    std::unique_ptr<Impl> d_;
};

// The exported road of the account-set manager: upgrades the target comparing
// the deciphered procedure sources of both sides and enciphers the target's
// changed ones when it succeeded (after a failure they may stand plain: the
// caller puts its safety copy back). UpgradeDatabaseForCmd enciphers the target
// in every case. Throw on a failure.
// `report` (when given) receives the lines of TqxDBComparer::Report.
bool UpgradeDatabase(const std::string& sourceFile, const std::string& targetFile, const TUpgradeProgress& onProgress,
                     std::string& errorText, std::vector<std::string>* report = nullptr);
bool UpgradeDatabaseForCmd(const std::string& sourceFile, const std::string& targetFile);
bool GetUpgradeScript(const std::string& sourceFile, const std::string& targetFile, const TUpgradeProgress& onProgress,
                      std::string& logText, std::string& scriptText);

// The points an upgrade passes (each statement of the change scripts, the steps
// between them, the end): each is told to the observer a program set before, if any
// (none is set in the shipped programs).
using TUpgradePointObserver = void (*)();
void SetUpgradePointObserver(TUpgradePointObserver observer);
void UpgradePointPassed();

// Version and series of the template, read from a copy (the template itself
// is never opened).
void ReadTemplateVersionInfo(const std::string& templateFile, std::string& version, std::string& series);

// Standard print styles of the template merged into the target.
class TqxPrintStyleCompare {
public:
    TqxPrintStyleCompare(std::string sourceFile, std::string targetFile)
        : source_(std::move(sourceFile)), target_(std::move(targetFile)) {}
    void Execute();

private:
    std::string source_, target_;
};

}  // namespace qx
