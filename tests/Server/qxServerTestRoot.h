// A temporary install root for the server program and a running qxServer on it.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qxClient.h"
#include "qxLibrary_Intf.h"
#include "qxFbAttachment.h"
#include "qxServerCoreLib_Intf.h"
#include "qxTestSupport.h"
#include "qxVariant.h"

namespace qx::test {

// <tmp>/Server with Config/Profiles.xml and Data/Demo.QDB (a copy of the build's).
struct ServerRoot {
    TempDir dir;
    std::filesystem::path server;
    // A program that runs qxServer, given its path and arguments after its own ("" : none).
    std::vector<std::string> launcher;
    // The server program started on the root: the build's qxServer unless named.
    std::string program;
    ServerRoot();
    std::filesystem::path LogFile() const { return dir / "server.log"; }
    std::string Log() const;
    // Template/ with the build's template database and backup (new account sets).
    void CopyTemplate() const;
    // Appends an account-set definition to Config/Profiles.xml.
    void AddProfile(const std::string& name, const std::filesystem::path& database) const;
    // Writes Config/qxServer.xml with these elements (name, text) under "qxServer".
    void WriteConfig(const std::vector<std::pair<std::string, std::string>>& elements) const;
};

// The time part of a configuration date-time ("1899-12-30T10:11:12.000Z") of the
// clock time now + seconds; the date of the configuration's date-times of a day.
std::string ConfigTimeOfDay(int secondsFromNow);
std::string ConfigDay(int daysFromToday);
// Today as the backup scheduler names its folders ("yyyy-mm-dd").
std::string TodayFolderName();

// A free TCP port on 127.0.0.1, kept for this process (see ReservePort).
uint16_t FreePort();

// The qxServer process (daemon mode, loopback, the given ports).
class ServerProcess {
public:
    // mode: "--daemon" or "--window" (headless through QT_QPA_PLATFORM=offscreen);
    // openFiles: the process's open-file limit (0: this process's).
    explicit ServerProcess(const ServerRoot& root, std::string mode = "--daemon", uint16_t port = FreePort(),
                           uint16_t assistPort = FreePort(), unsigned long openFiles = 0);
    ~ServerProcess();
    uint16_t Port() const { return port_; }
    uint16_t AssistPort() const { return assistPort_; }
    pid_t Pid() const { return pid_; }
    // Waits until the remoting port accepts connections; false on time-out or exit.
    bool WaitListening(std::chrono::seconds timeout = std::chrono::seconds(90));
    // SIGTERM and wait; answers the exit status (-1: killed after the time-out).
    int Stop(std::chrono::seconds timeout = std::chrono::seconds(30));
    // After Stop: the server again, as it was started (root, mode, ports); waits
    // until it listens (false on time-out or exit).
    bool Restart(std::chrono::seconds timeout = std::chrono::seconds(90));

private:
    void Spawn();
    const ServerRoot& root_;
    std::string mode_;
    uint16_t port_, assistPort_;
    unsigned long openFiles_;
    pid_t pid_ = -1;
};

// A client of the login and server-information services over one channel.
struct LoginClient {
    std::shared_ptr<remoting::ClientChannel> ch;
    std::shared_ptr<services::ILoginService> login;
    std::shared_ptr<services::IqxService> main;
    explicit LoginClient(uint16_t port, std::chrono::milliseconds ackWait = std::chrono::milliseconds(100000));
    // "OK", or the server's reason.
    std::string Login(const std::string& user, const std::string& password, const std::string& set = "演示账套");
};

// Resident memory of a process in kB (-1 when unknown).
long RssKb(pid_t pid);
// A database file of a stopped server, attached for the test's own SQL.
struct DatabaseFile {
    fb::Attachment att;
    explicit DatabaseFile(const std::filesystem::path& path);
    ~DatabaseFile();
    // The first value of the first row, read in a transaction of its own.
    Variant Q(const std::string& sql);
    double N(const std::string& sql) { return Q(sql).AsDoubleDef(0); }
    int64_t I(const std::string& sql) { return Q(sql).AsInt64Def(0); }
    std::string S(const std::string& sql) { return Q(sql).AsStringDef(""); }
    void Exec(const std::string& sql) { att.ExecuteImmediate(sql); }
};

// The messages a client's sink received, in order.
struct MessageInbox : ISendMessageSink {
    std::atomic<int> count{0};
    std::vector<std::string> texts;
    void NotifyMessage(const std::string& text) override {
        texts.push_back(text);
        ++count;
    }
};

// Handles the channel's events for the time given.
void PumpEvents(remoting::ClientChannel& channel, std::chrono::milliseconds time);

// The server's message when the call is refused; "(no error)" when it went through.
std::string ServerRefusal(const std::function<void()>& call);

// Runs qxServer with the arguments to its end; answers the exit status.
int RunServer(const ServerRoot& root, const std::vector<std::string>& args, std::chrono::seconds timeout);

}  // namespace qx::test
