/*
 * Holds the helpers the server shares: program folder, logging, profile file and checks of the
 * Firebird engine. The folder, the engine's server name and the log sink are process-wide and
 * guarded by one mutex, which is held only for short reads and writes. Paths to the profile file
 * and the data folder are built from ServerProgramFolder, so a different folder has to be set
 * before they are first used. The profile methods load the whole file, change connection strings
 * and save it again.
 */
#include "qxServerUtils.h"

#include <ibase.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxFileVersion.h"
#include "qxFormat.h"
#include "qxProfileFile.h"
#include "qxText.h"
#include "qxXml.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
std::mutex g_mu;
std::string g_folder;
std::string g_fbServer;
std::function<void(const std::string&)> g_sink;

// Follows the link Linux keeps to the running program, so /opt/app/server gives /opt/app/. If it
// cannot be read, the current directory stands in. It takes no lock, as ServerProgramFolder calls
// it with g_mu held.
std::string ExeFolder() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : p.parent_path().string() + "/";
}
}  // namespace

std::string ServerProgramFolder() {
    std::lock_guard lk(g_mu);
    if (g_folder.empty()) g_folder = ExeFolder();
    return g_folder;
}

// The ending slash is added because callers append names directly. An empty folder clears the
// setting, and the next ServerProgramFolder() finds the program's own folder again.
void SetServerProgramFolder(const std::string& folder) {
    std::lock_guard lk(g_mu);
    g_folder = folder;
    if (!g_folder.empty() && g_folder.back() != '/') g_folder += '/';
}

void LogIt(const std::string& text) {
    std::function<void(const std::string&)> sink;
    {
        // The sink is copied under the lock and called outside it. A sink that itself used a
        // function taking g_mu would otherwise block forever, since the mutex is not recursive.
        std::lock_guard lk(g_mu);
        sink = g_sink;
    }
    if (sink) {
        sink(text);
        return;
    }
    std::string line = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()) + std::string(" ") + text + "\n";
    std::fputs(line.c_str(), stderr);
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lk(g_mu);
    g_sink = std::move(sink);
}

std::string HideServerPaths(const std::string& text) {
    auto startsPath = [&](size_t i) {
        if (text[i] != '/') return false;
        if (i == 0) return true;
        const char b = text[i - 1];
        if (b == ' ' || b == '\t' || b == '\n' || b == '\r' || b == '"' || b == '\'' || b == '(' || b == '<' ||
            b == '=' || b == '[')
            return true;
        // after a full-width colon, bracket or quote ("：", "（", "“")
        return i >= 3 && (text.compare(i - 3, 3, "\xEF\xBC\x9A") == 0 || text.compare(i - 3, 3, "\xEF\xBC\x88") == 0 ||
                          text.compare(i - 3, 3, "\xE2\x80\x9C") == 0);
    };
    auto endsPath = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == ')' || c == '>' ||
               c == ']';
    };
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (!startsPath(i)) {
            out += text[i++];
            continue;
        }
        // The character at i is a slash and no end character, so e always moves on and the loop
        // cannot stand still.
        size_t e = i;
        while (e < text.size() && !endsPath(text[e])) ++e;
        // Slashes at the end go first, or "/srv/data/" would leave an empty name where it now
        // leaves "data".
        std::string path = text.substr(i, e - i);
        while (!path.empty() && path.back() == '/') path.pop_back();
        size_t slash = path.rfind('/');
        out += slash == std::string::npos ? path : path.substr(slash + 1);
        i = e;
    }
    return out;
}

std::string DefaultDataFolder() { return ServerProgramFolder() + "Data"; }

bool PathExists(const std::string& path) {
    // With an error code exists() does not throw; a path that cannot be examined counts as absent.
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

TDateTime qxStrToDate(const std::string& text) { return TqxServerUtils::qxStrToDate(text); }

// --- TqxServerUtils ------------------------------------------------------------

TDateTime TqxServerUtils::qxStrToDate(const std::string& text) {
    // Dates come as "yyyy-mm-dd"; the date separator of our settings is "-" too.
    return StrToDateTime(text);
}

// Returns at once. The callback runs on the detached thread, and only when an address was found,
// so whatever it refers to must live until then. Exceptions are caught because one leaving the
// thread would end the process.
void TqxServerUtils::RefreshPublicIP(std::function<void()> onKnown) {
    std::thread([onKnown = std::move(onKnown)] {
        try {
            std::string ip = GetPublicIP();
            SetGlobPublicIP(ip);
            if (!ip.empty() && onKnown) onKnown();
        } catch (const std::exception& e) {
            LogIt(std::string("公网地址查询失败：") + e.what());
        }
    }).detach();
}

std::string TqxServerUtils::ProfileXMLFileName() { return ServerProgramFolder() + "Config/Profiles.xml"; }

void TqxServerUtils::GetProfileNames(const std::string& xmlText, TStringList& list) {
    list.Clear();
    if (xmlText.empty()) return;
    pugi::xml_document doc;
    xml::Load(doc, xmlText);
    pugi::xml_node profiles = xml::ChildNoCase(doc.document_element(), "Profiles");
    for (const auto& child : xml::Elements(profiles))
        list.Add(xml::TextOf(xml::ChildNoCase(child, "ProfileName")));
}

void TqxServerUtils::Parse(const std::string& connectionString, std::string& database, std::string& user,
                           std::string& password) {
    auto cs = data::ConnectionString::Parse(connectionString);
    database = cs.database;
    user = cs.userId;
    password = cs.password;
}

// Sets the same driver in every connection string and leaves the other parsed parts as they are.
// Without a profile file nothing is written.
void TqxServerUtils::UpgradeProfiles() {
    std::string file = ProfileXMLFileName();
    if (!fs::exists(file)) return;
    auto defs = LoadConnectionsFile(file);
    for (auto& d : defs) {
        auto cs = data::ConnectionString::Parse(d.connectionString);
        cs.driver = "IBDAC";
        d.connectionString = cs.Build();
    }
    SaveConnectionsFile(file, defs);
}

data::Condition TqxServerUtils::GetDACondition(int condition) {
    // The bounds keep the cast within the condition numbers 1 to 10; others, such as 0 or 11,
    // become pcEqual.
    if (condition >= 1 && condition <= 10) return static_cast<data::Condition>(condition);
    return data::Condition::pcEqual;
}

// --- TqxServerDBUtils ----------------------------------------------------------

std::string TqxServerDBUtils::FirebirdServer() {
    std::lock_guard lk(g_mu);
    return g_fbServer;
}

void TqxServerDBUtils::SetFirebirdServer(const std::string& server) {
    std::lock_guard lk(g_mu);
    g_fbServer = server;
}

bool TqxServerDBUtils::FirebirdInstalled() {
    // The engine answers when its services manager tells its version. Creating a
    // scratch database would cost a start much more: the engine's international
    // module looks for its ICU libraries under some 160 names at every creation.
    try {
        return !fb::EngineVersion(FirebirdServer()).empty();
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxServerDBUtils::FirebirdRunning() { return FirebirdInstalled(); }

// Asks every half second until the engine answers or the time is up. The limit is tested after the
// question, so even a timeout of 0 waits once and asks once more. The steady clock keeps changes
// of the system time out of the measurement.
bool TqxServerDBUtils::StartFBService(int timeoutSeconds) {
    if (FirebirdRunning()) return true;
    LogIt("正在启动数据库服务！");
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (FirebirdRunning()) return true;
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(timeoutSeconds)) return false;
    }
}

std::string TqxServerDBUtils::FBClientVersion(const std::string& fileName) {
    if (!fileName.empty()) return FileVersion(fileName);
    // The client library this process loaded: its text is "LI-V6.3.11.33637
    // Firebird 3.0", major and minor from the product, release and build from
    // the implementation's numbers.
    char buf[256] = {};
    isc_get_client_version(buf);
    const std::string text = buf;
    const size_t v = text.find("-V");
    if (v == std::string::npos) return {};
    const size_t end = text.find(' ', v);
    // The numbers lie between "-V" and the next blank, or the end of the text. In the example
    // above they are 6.3.11.33637; the product's 3.0 then replaces the first two, and the result
    // is 3.0.11.33637. Without a product name the implementation's own numbers stand, and without
    // readable numbers the result is empty.
    const auto numbers = ParseVersion(text.substr(v + 2, end == std::string::npos ? end : end - v - 2));
    if (!numbers) return {};
    auto n = *numbers;
    const size_t product = text.find("Firebird ");
    if (product != std::string::npos)
        if (auto fb = ParseVersion(text::Trim(text.substr(product + 9)))) {
            n[0] = (*fb)[0];
            n[1] = (*fb)[1];
        }
    return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
}

// Written in capitals because Firebird stores unquoted names that way and CheckUDF compares them
// exactly.
const std::vector<std::string>& TqxServerDBUtils::RequiredFunctions() {
    static const std::vector<std::string> names = {"RUPPER", "EXTRACTDATE"};
    return names;
}

// Goes through all names before it reports, so one log line lists everything missing. A database
// that cannot be opened or queried is logged and gives false as well.
bool TqxServerDBUtils::CheckUDF(const std::string& databaseFile) {
    std::string missing;
    try {
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = databaseFile;
        att.Attach(p);
        fb::Transaction tr(att, {fb::Isolation::ReadCommitted, true});
        fb::Statement st(tr, "select count(*) from rdb$functions where rdb$function_name = :N");
        for (const auto& name : RequiredFunctions()) {
            st.Set("N", Variant(name));
            st.Execute();
            int64_t n = st.Fetch() ? st.GetInt64(0) : 0;
            // Closes the cursor so that the same statement can run again with the next name.
            st.Close();
            if (n == 0) missing += (missing.empty() ? "" : ",") + name;
        }
    } catch (const std::exception& e) {
        LogIt("数据库 " + databaseFile + " 无法打开，无法启动服务器！" + e.what());
        return false;
    }
    if (missing.empty()) return true;
    LogIt("数据库 " + databaseFile + " 缺少函数 " + missing + "，无法启动服务器！");
    return false;
}

void TqxServerDBUtils::ClearConnection(data::ConnectionManager& manager, const std::string& connectionName) {
    manager.ClearPool(connectionName);
}

// Touches only the demo profile, and changes its path only when the database it names is not
// there. A path that works is kept.
void TqxServerDBUtils::InitDemoDB() {
    std::string file = TqxServerUtils::ProfileXMLFileName();
    if (!fs::exists(file)) return;
    auto defs = LoadConnectionsFile(file);
    bool found = false;
    for (auto& d : defs) {
        if (d.name != "演示账套") continue;
        found = true;
        auto cs = data::ConnectionString::Parse(d.connectionString);
        if (!PathExists(cs.database)) {
            cs.database = ServerProgramFolder() + "Data/Demo.QDB";
            d.connectionString = cs.Build();
        }
    }
    if (found) SaveConnectionsFile(file, defs);
}

void TqxServerDBUtils::ParamListToDAWhere(const std::vector<data::QueryParam>& params, data::WhereBuilder& where) {
    where.AddParamList(params);
}

// Created at the first call; C++ makes the initialisation of a local static thread-safe.
TqxServerUtils& ServerUtils() {
    static TqxServerUtils u;
    return u;
}

TqxServerDBUtils& ServerDBUtils() {
    static TqxServerDBUtils u;
    return u;
}


}  // namespace qx
