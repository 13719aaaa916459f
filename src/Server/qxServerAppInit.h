// Start-up steps of qxServer: the environment check, the single-instance lock
// (Data/qxServer.lock held with flock; a second start asks the running one to show
// itself over a local socket and ends), the demo account-set definition rewrite,
// the version record and the demo upgrade.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qx {

inline constexpr const char* kDemoProfileName = "演示账套";

// Removes every demo definition of Config/Profiles.xml (the reserved "Orvex" stays)
// and appends a fresh one last. Nothing when the file or its "Definitions" is missing.
void UpdateDemoProfileDefinition();
// Application type 1, industry series 1, no customize codes.
void InitAppVersion();
// Upgrades Data/Demo.QDB to the template (logged); false on a failure.
bool UpgradeDemoDatabase();
// The first argument is exactly "/u" (letter case counts).
bool IsUpgradeCommand(int argc, char** argv);

// The machine-wide (per install root) single instance.
class TqxSingleInstance {
public:
    // folder: the program folder (its Data/ holds the lock file).
    explicit TqxSingleInstance(std::string folder);
    ~TqxSingleInstance();
    TqxSingleInstance(const TqxSingleInstance&) = delete;
    TqxSingleInstance& operator=(const TqxSingleInstance&) = delete;

    // True when this process now holds the lock. False: another instance runs and
    // was asked to show itself.
    bool Acquire();
    // Called (on a thread of its own) each time a later start asks to be shown.
    void SetOnShow(std::function<void()> onShow);
    std::string LockFileName() const;

private:
    void listen();
    std::string folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    std::function<void()> onShow_;
    std::thread thread_;
};

enum class TqxStartCheck {
    Run,            // this process is the server
    OtherInstance,  // another instance runs and was asked to show itself
    Failed,         // the server cannot run here (reported)
};

// CheckServerEnvironment: the database engine usable and the single-instance lock
// held. The demo database is checked when it opens: a demo that is missing or does
// not open is only a logged warning (the other account sets are served); one that
// opens without the required functions stops the start. Reports what stops it.
// probeDemo false leaves the demo database unopened (an upgrade must find it as
// it was, byte for byte).
// failure, when given, gets the text of a failure the check itself found.
TqxStartCheck CheckServerEnvironment(TqxSingleInstance& instance, bool probeDemo = true,
                                     std::string* failure = nullptr);

// Renames a configuration file that cannot be read to "<file>.bad-<time>" so the
// next start runs with the defaults; answers the new name ("" when it could not).
std::string MoveBadFileAside(const std::string& fileName);

// Logs a warning when the server serves no account set (a missing or empty
// Config/Profiles.xml, e.g. one set aside as unreadable).
void WarnWhenNoAccountSet();

// Cleans up after an interrupted backup, restore, create or menu save and logs each
// file found; answers the lines for the window.
std::vector<std::string> CleanUpInterruptedWork();

}  // namespace qx
