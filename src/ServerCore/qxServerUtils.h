// Stateless utilities of the server: the program folder, the server log, dates,
// the public address, account-set file names, the database engine check and the
// query-parameter list of the query service. Class operations are thread-safe
// unless noted; the log sink and the program folder are process-wide settings.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qxConnectionManager.h"
#include "qxStringList.h"
#include "qxUtils.h"
#include "qxWhereBuilder.h"

namespace qx {

// The server program's folder with a trailing "/": the folder of the running
// executable unless set (tests set a temporary install root). Thread-safe.
std::string ServerProgramFolder();
void SetServerProgramFolder(const std::string& folder);

// The server log: every line goes to the sink (default: standard error with a
// time stamp). Never give it passwords. Thread-safe.
void LogIt(const std::string& text);
void SetLogSink(std::function<void(const std::string&)> sink);

// The text with every absolute path replaced by its last part (the file name), for
// messages that go to clients: they say what failed without the server's folders.
std::string HideServerPaths(const std::string& text);

// Program folder + "Data" (no trailing separator).
std::string DefaultDataFolder();
// Whether something is at the path (links followed). A path that cannot be looked at
// (a folder of another user on the way) counts as missing; never throws.
bool PathExists(const std::string& path);
// TqxServerUtils::qxStrToDate.
TDateTime qxStrToDate(const std::string& text);

class TqxServerUtils : public TqxUtils {
public:
    // "yyyy-mm-dd" (also "yyyy/mm/dd", "yyyy.mm.dd") with an optional time.
    // Throws EConvertError for a text that is no date.
    static TDateTime qxStrToDate(const std::string& text);
    // Looks the public address up on a thread of its own, stores it in
    // GlobPublicIP and, when not empty, calls onKnown (the window's message 1139)
    // on that thread. Returns at once.
    static void RefreshPublicIP(std::function<void()> onKnown = {});
    // Program folder + "Config/Profiles.xml".
    static std::string ProfileXMLFileName();
    // The "ProfileName" of every child of the root's "Profiles" element, in order.
    static void GetProfileNames(const std::string& xmlText, TStringList& list);
    // The database, user and password parts of a connection string.
    static void Parse(const std::string& connectionString, std::string& database, std::string& user,
                      std::string& password);
    // Rewrites the driver name of every definition of Profiles.xml to "IBDAC".
    static void UpgradeProfiles();
    static int GetCondition(int value) { return value; }
    // The data layer's condition for a TqxCondition ordinal (1..10 map alike;
    // everything else is equality).
    static data::Condition GetDACondition(int condition);
};

class TqxServerDBUtils : public TqxUtils {
public:
    // Whether the database engine answers: the embedded engine when no server is
    // configured, else the Firebird server named by FirebirdServer().
    static bool FirebirdInstalled();
    static bool FirebirdRunning();
    // Waits up to timeoutSeconds for the engine to answer; true when it does.
    static bool StartFBService(int timeoutSeconds);
    static bool StartFBServer(int timeoutSeconds) { return StartFBService(timeoutSeconds); }
    // The Firebird server used instead of the embedded engine ("" = embedded;
    // "host" or "host/port"). Process-wide setting.
    static std::string FirebirdServer();
    static void SetFirebirdServer(const std::string& server);
    // The version of the given binary; for an empty name the version of the
    // Firebird client library the process loaded ("3.0.11.33637"; "" when not known).
    static std::string FBClientVersion(const std::string& fileName = {});
    // The stored functions that stand for the engine's user functions.
    static const std::vector<std::string>& RequiredFunctions();
    // True when every required function exists in the database; otherwise logs the
    // database and the missing names (or why it did not open) and answers false.
    static bool CheckUDF(const std::string& databaseFile);
    // Closes the pooled connections of the definition so nothing holds the file.
    static void ClearConnection(data::ConnectionManager& manager, const std::string& connectionName);
    // Points the definition "演示账套" of Profiles.xml at Data/Demo.QDB when its file
    // is missing, and saves the file.
    static void InitDemoDB();
    // Adds the query service's parameter list to the where builder (typed, bound
    // values; "Order by" last, else "Order by 参数只能在最后！").
    static void ParamListToDAWhere(const std::vector<data::QueryParam>& params, data::WhereBuilder& where);
};

TqxServerUtils& ServerUtils();
TqxServerDBUtils& ServerDBUtils();

}  // namespace qx
