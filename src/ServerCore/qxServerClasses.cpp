/*
 * Keeps the server's settings and its list of account-set databases, both held in memory and
 * backed by XML files. ServerObject() builds the single server object on first use, which reads
 * the settings at once; the profile list is created and loaded when first asked for. The list
 * hands out copies, so slow work such as opening databases runs without its lock, and results are
 * merged back by name and file. Edits to the list stay in memory until Save writes them and passes
 * the definitions to the connection manager. Code here that takes both locks takes the server's
 * before the list's.
 */
#include "qxServerClasses.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qxEngineCallLimit.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxOwnFiles.h"
#include "qxProfileFile.h"
#include "qxServerUtils.h"
#include "qxText.h"
#include "qxXml.h"

namespace fs = std::filesystem;

namespace qx {

bool IsReservedProfile(std::string_view name) { return text::SameText(name, kReservedProfile); }

std::string JoinProfileNames(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& s = names[i];
        if (i) out += ',';
        // An empty name has to be quoted, or it would vanish between two commas: the names A,
        // empty and B C become A,"","B C".
        bool quote = s.empty();
        // The cast matters where char is signed: bytes from 0x80 up, as in Chinese names, would be
        // negative and force quotes. Spaces, control characters, commas and quotes do need them.
        for (char c : s)
            if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"' || c == 0x7f) quote = true;
        if (!quote) {
            out += s;
            continue;
        }
        out += '"';
        for (char c : s) {
            // A quote inside a name is doubled, so a"b is written as "a""b".
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

std::vector<std::string> SplitProfileNames(const std::string& text) {
    TStringList list;
    list.SetDelimitedText(text);
    std::vector<std::string> out;
    for (size_t i = 0; i < list.Count(); ++i) out.push_back(list[i]);
    return out;
}

// --- TqxProfile -------------------------------------------------------------------

std::string TqxProfile::BuildConnectionString() const {
    data::ConnectionString cs;
    cs.driver = "IBDAC";
    cs.server = Server;  // a Firebird server's host keeps its place
    cs.database = Database;
    cs.userId = UserID;
    cs.password = Password;
    // Dialect and charset are appended after Build and so become part of the saved definition.
    // Load takes just server, database, user and password back from it, and this line adds the
    // rest again.
    return cs.Build() + ";Dialect=3;Charset=GB_2312";
}

std::string TqxProfile::GetAuxString() const {
    return std::string("DBX?AuxDriver=ASE;Server=") + Server + std::string(";Database=") + Database + std::string(";UserID=") + UserID +
           std::string(";Password=") + Password + ";";
}

void ReadProfileVersionInfo(const std::string& database, std::string& version, std::string& seriesType) {
    // Set before anything can fail, so a missing row or a failed query still leaves series 1.
    seriesType.assign(1, '1');
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = database;
    // Outside the try on purpose of control flow: a database that does not open throws to the
    // caller, while a failed query below is logged and leaves the outputs as they stand.
    att.Attach(p);
    try {
        fb::Transaction tr(att, {fb::Isolation::ReadCommitted, true});
        fb::Statement st(tr, "select curvalue from sysconfig where name_ = :N");
        st.Set("N", Variant("ProfileVersion"));
        st.Execute();
        version = st.Fetch() ? st.GetString(0) : std::string();
        st.Close();
        // The same statement runs twice; the first result is closed before the parameter is bound
        // to the second name.
        st.Set("N", Variant("ProfileSeriesType"));
        st.Execute();
        if (st.Fetch()) seriesType = st.GetString(0);
        st.Close();
    } catch (const std::exception& e) {
        LogIt(std::string("读取账套版本失败：") + std::string(e.what()));
    }
}

void TqxProfile::Refresh() {
    struct stat st {};
    if (::stat(Database.c_str(), &st) != 0) {
        // The failure text takes the place of the version and reaches the list through refreshOne.
        // As it is not empty, RefreshProfileVersions(true) does not try this entry again.
        Version = errno == ENOENT ? std::string("文件不存在") : "文件不能访问（" + FileErrorText(errno) + "）";
        return;
    }
    SeriesType = 1;
    std::string version, series;
    ReadProfileVersionInfo(Database, version, series);
    Version = version;
    SeriesType = static_cast<uint8_t>(StrToIntDef(series, 1));
}

// --- TqxProfileList ---------------------------------------------------------------

TqxProfileList::TqxProfileList(data::ConnectionManager* serverConnections) : connections_(serverConnections) {}

std::string TqxProfileList::ProfileFileName() { return TqxServerUtils::ProfileXMLFileName(); }

// Stores the pointer and nothing more; the definitions reach the new manager at the next Load or
// Save.
void TqxProfileList::SetConnectionManager(data::ConnectionManager* manager) {
    std::lock_guard lk(mu_);
    connections_ = manager;
}

bool TqxProfileList::GetHasProfiles() const {
    std::lock_guard lk(mu_);
    return !items_.empty();
}

std::vector<TqxProfile> TqxProfileList::GetInternalProfileList() const {
    std::lock_guard lk(mu_);
    return items_;
}

std::vector<std::string> TqxProfileList::ProfileNames(bool withReserved) const {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& p : items_)
        if (withReserved || !IsReservedProfile(p.Name)) out.push_back(p.Name);
    return out;
}

int TqxProfileList::GetProfileCount() const {
    std::lock_guard lk(mu_);
    return static_cast<int>(items_.size());
}

void TqxProfileList::Load() {
    std::string file = ProfileFileName();
    // Without a file the list keeps what it had, and no versions are refreshed.
    if (!PathExists(file)) return;
    std::vector<data::ConnectionDefinition> defs;
    try {
        // Read in full before items_ is cleared, so a file that cannot be read leaves the previous
        // list in place.
        defs = LoadConnectionsFile(file);
    } catch (const std::exception& e) {
        throw EConfigFileError(file, "账套定义文件 " + file + " 无法读取：" + e.what());
    }
    {
        std::lock_guard lk(mu_);
        items_.clear();
        for (const auto& d : defs) {
            auto cs = data::ConnectionString::Parse(d.connectionString);
            TqxProfile p;
            p.Name = d.name;
            p.Server = cs.server;
            p.Database = cs.database;
            p.UserID = cs.userId;
            p.Password = cs.password;
            items_.push_back(std::move(p));
        }
    }
    // The explicit std::string picks the overload that refreshes all entries; a literal "" would
    // convert to bool and select the other one. The lock is released first because this opens the
    // databases one after another.
    RefreshProfileVersions(std::string());
    std::lock_guard lk(mu_);
    if (connections_) ApplyDefinitions(*connections_, defs);
}

void TqxProfileList::Save() {
    std::vector<data::ConnectionDefinition> defs;
    {
        std::lock_guard lk(mu_);
        for (const auto& p : items_) {
            data::ConnectionDefinition d;
            d.name = p.Name;
            d.connectionString = p.BuildConnectionString();
            d.isDefault = IsReservedProfile(p.Name);
            defs.push_back(std::move(d));
        }
        // Written while the lock is held, so the file matches the entries just copied and two
        // saves through this list cannot overlap.
        SaveConnectionsFile(ProfileFileName(), defs);
    }
    RefreshProfileVersions(std::string());
    std::lock_guard lk(mu_);
    if (connections_) ApplyDefinitions(*connections_, defs);
}

// Works on a copy because the list may change while the database is being opened. When that fails,
// the listed entry keeps its earlier Version and SeriesType.
void TqxProfileList::refreshOne(const TqxProfile& snapshot) {
    TqxProfile p = snapshot;
    try {
        TqxEngineCallLimit limit("账套 " + p.Name + "（" + p.Database + "）的首次连接");
        p.Refresh();  // outside the lock: it opens the database
    } catch (const std::exception& e) {
        // One account set that does not open must not stop the others.
        LogIt(std::string("账套 ") + p.Name + " 无法打开：" + e.what());
        return;
    }
    std::lock_guard lk(mu_);
    for (auto& e : items_) {
        // Only the entry still listed under the same name and file takes the values.
        if (text::SameText(e.Name, p.Name) && e.Database == p.Database) {
            e.Version = p.Version;
            e.SeriesType = p.SeriesType;
        }
    }
}

// With false it does nothing. With true it tries the entries whose Version is empty and tells
// whether there were any to try, not whether they opened.
bool TqxProfileList::RefreshProfileVersions(bool onlyMissing) {
    if (!onlyMissing) return false;
    bool any = false;
    for (const auto& p : GetInternalProfileList()) {
        if (!p.Version.empty()) continue;
        refreshOne(p);
        any = true;
    }
    return any;
}

void TqxProfileList::RefreshProfileVersions(const std::string& name) {
    if (!name.empty()) {
        if (auto p = FindProfile(name)) refreshOne(*p);
        return;
    }
    for (const auto& p : GetInternalProfileList()) refreshOne(p);
}

// ProfileExists takes mu_ again through FindProfile, so mu_ must be a recursive mutex.
void TqxProfileList::AddProfile(TqxProfile profile) {
    std::lock_guard lk(mu_);
    if (ProfileExists(profile.Name)) return;
    items_.push_back(std::move(profile));
}

void TqxProfileList::RemoveProfile(const std::string& name) {
    std::lock_guard lk(mu_);
    std::erase_if(items_, [&](const TqxProfile& p) { return text::SameText(p.Name, name); });
}

// Returns a copy, so the result stays valid after the lock is released, but changing it does not
// change the list; UpdateProfile does that.
std::optional<TqxProfile> TqxProfileList::FindProfile(const std::string& name) const {
    std::lock_guard lk(mu_);
    for (const auto& p : items_)
        if (text::SameText(p.Name, name)) return p;
    return std::nullopt;
}

// A listed name is not enough: its database path must also name a regular file. With the
// error_code overload, a path that cannot be examined gives false instead of an exception.
bool TqxProfileList::ProfileExists(const std::string& name) const {
    auto p = FindProfile(name);
    std::error_code ec;
    return p && !p->Database.empty() && fs::is_regular_file(p->Database, ec);
}

bool TqxProfileList::UpdateProfile(const std::string& name, const TqxProfile& profile) {
    std::lock_guard lk(mu_);
    for (auto& e : items_) {
        if (!text::SameText(e.Name, name)) continue;
        // Replaces the whole entry, name and version included, so the caller must pass a complete
        // profile; one built from scratch would blank the fields it leaves out.
        e = profile;
        return true;
    }
    return false;
}

// --- TqxServerObject --------------------------------------------------------------

namespace {
std::mutex g_serverMu;
std::unique_ptr<TqxServerObject> g_server;

std::string DateTimeXml(TDateTime dt) {
    DateParts p = DecodeDateTime(dt);
    char buf[64];
    // The value counts days, so the fraction is the time of day: .5 is written as T12:00:00.000Z,
    // and a whole number as the date alone. The tolerance of 1e-9 day is about 0.09 ms, which
    // absorbs rounding noise.
    if (std::fabs(dt.value - std::trunc(dt.value)) > 1e-9)
        std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", p.year, p.month, p.day, p.hour,
                      p.minute, p.second, p.msec);
    else
        std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", p.year, p.month, p.day);
    return buf;
}

// Undoes DateTimeXml: 2024-03-05T14:30:00.000Z becomes 2024-03-05 14:30:00.000 before parsing. The
// Z is dropped without any zone conversion, just as it is written without one, so values come back
// unchanged. Text that does not parse gives nullopt, and readDate then uses its default.
std::optional<TDateTime> ParseDateTimeXml(std::string s) {
    s = text::Trim(s);
    if (!s.empty() && (s.back() == 'Z' || s.back() == 'z')) s.pop_back();
    for (char& c : s)
        if (c == 'T' || c == 't') c = ' ';
    return TryStrToDateTime(s);
}
}  // namespace

TqxServerObject& TqxServerObject::CreateInstance() {
    // Held while the object is built, so the constructor and LoadConfig must not call
    // ServerObject(). If the settings cannot be read, the exception leaves g_server empty and the
    // next call tries again.
    std::lock_guard lk(g_serverMu);
    if (!g_server) g_server = std::make_unique<TqxServerObject>();
    return *g_server;
}

void TqxServerObject::DestroyInstance() {
    // Moved out under the lock and destroyed after it is released, so the destructor does not run
    // with g_serverMu held. References obtained earlier dangle from then on, and a later
    // ServerObject() builds a new object.
    std::unique_ptr<TqxServerObject> old;
    {
        std::lock_guard lk(g_serverMu);
        old = std::move(g_server);
    }
}

TqxServerObject& ServerObject() { return TqxServerObject::CreateInstance(); }

TqxServerObject::TqxServerObject() { LoadConfig(); }

TqxServerObject::~TqxServerObject() = default;

TqxProfileList& TqxServerObject::GetProfileList() {
    std::lock_guard lk(mu_);
    // Loading happens under mu_, so other threads that need this lock wait until the first load is
    // done.
    if (!list_) {
        list_ = std::make_unique<TqxProfileList>(connections_);
        list_->Load();
    }
    return *list_;
}

TqxProfileManager& TqxServerObject::GetProfileManager() {
    std::lock_guard lk(mu_);
    if (!manager_) manager_ = std::make_unique<TqxProfileManager>(*this);
    return *manager_;
}

void TqxServerObject::SetConnectionManager(data::ConnectionManager* manager) {
    std::lock_guard lk(mu_);
    connections_ = manager;
    // A list that already exists holds its own copy of the pointer and must be told; one created
    // later gets it from its constructor.
    if (list_) list_->SetConnectionManager(manager);
}

std::string TqxServerObject::GetConfigFileName() const { return ServerProgramFolder() + "Config/qxServer.xml"; }

std::string TqxServerObject::GetBackupPath() {
    std::lock_guard lk(mu_);
    // Covers both a missing settings file and an empty BackupPath element. The default is stored
    // in the field, so the next SaveConfig writes it out.
    if (BackupPath.empty()) BackupPath = ServerProgramFolder() + "Data/自动备份";
    return BackupPath;
}

void TqxServerObject::GetAutoBackupProfileList(TStringList& list) const {
    list.Clear();
    // The list belongs to the caller and may carry other separators; these match what
    // JoinProfileNames writes.
    list.Delimiter = ',';
    list.QuoteChar = '"';
    list.SetDelimitedText(BackupProfiles);
}

void TqxServerObject::AddBackupProfile(const std::string& name) {
    std::lock_guard lk(mu_);
    auto names = SplitProfileNames(BackupProfiles);
    bool present = false;
    for (const auto& n : names)
        if (text::SameText(n, name)) present = true;
    if (!present) names.push_back(name);
    // Rebuilt from the parsed names, not appended as text, so the quoting stays right: A,B plus C
    // D gives A,B,"C D". SaveConfig then locks mu_ again, which needs a recursive mutex.
    BackupProfiles = JoinProfileNames(names);
    SaveConfig();
}

// These values stand when there is no settings file. LoadConfig has its own defaults for elements
// absent from an existing file, and they can differ: LogIt is true here but false there.
void TqxServerObject::LoadDefault() {
    HTTPPort = 7798;
    TCPPort = 7796;
    LogIt = true;
    AutoBackup = true;
    SaveSQL = false;
    BackupTimeType = 0;
    BackupTime = TDateTime(0);
    MaxPackage = 1048576000;
    MaxRequestPackage = 67108864;
    ConnectionBufferMB = 64;
    TotalBufferMB = 512;
    UserBufferPercent = 25;
    ReserveBufferPercent = 25;
    AckWait = 50000;
    MaxConnectionsPerAddress = 64;
    MaxPrintStyleKB = 5120;
    LockFolder.clear();
    // With no file to own, the process's own user is assumed, which keeps LockFolderDistrust
    // silent.
    configOwner_ = ::geteuid();
    EngineTimeout = 30;
}

void TqxServerObject::LoadConfig() {
    std::lock_guard lk(mu_);
    LoadDefault();
    std::string file = GetConfigFileName();
    pugi::xml_document doc;
    try {
        const auto text = ReadSettingsFile(file, &configOwner_);
        if (!text) return;
        xml::Load(doc, *text);
    } catch (const std::exception& e) {
        throw EConfigFileError(file, "服务器配置文件 " + file + " 无法读取：" + e.what());
    }
    pugi::xml_node root = doc.document_element();
    // Tells a missing element (nullopt) from an empty one (empty string), so BackupPath, for one,
    // falls back here only when the element is absent.
    auto textOf = [&](const char* name) -> std::optional<std::string> {
        pugi::xml_node n = xml::ChildNoCase(root, name);
        if (!n) return std::nullopt;
        return text::Trim(xml::TextOf(n));
    };
    auto readInt = [&](const char* name, int def) {
        auto t = textOf(name);
        return t ? StrToIntDef(*t, def) : def;
    };
    auto readBool = [&](const char* name, bool def) {
        auto t = textOf(name);
        if (!t) return def;
        if (text::SameText(*t, "True") || *t == "1") return true;
        if (text::SameText(*t, "False") || *t == "0") return false;
        return def;
    };
    auto readDate = [&](const char* name, TDateTime def) {
        auto t = textOf(name);
        if (!t) return def;
        auto v = ParseDateTimeXml(*t);
        return v ? *v : def;
    };
    DateParts today = DecodeDateTime(Now());
    HTTPPort = readInt("HTTPPort", 7798);
    TCPPort = readInt("TCPPort", 7796);
    LogIt = readBool("LogIt", false);
    AutoBackup = readBool("AutoBackup", true);
    SaveSQL = readBool("SaveSQL", false);
    BackupTimeType = static_cast<uint8_t>(readInt("BackupTimeType", 0));
    BackupDay = readInt("BackupDay", 1);
    BackupWeek = readInt("BackupWeek", 1);
    BackupTime = readDate("BackupTime", TDateTime(0));
    // Without a recorded backup, the first of January of the current year stands in.
    LastBackupTime = readDate("LastBackupTime", EncodeDate(today.year, 1, 1));
    auto profiles = textOf("BackupProfiles");
    BackupProfiles = profiles ? *profiles : std::string();
    auto path = textOf("BackupPath");
    BackupPath = path ? *path : ServerProgramFolder() + "Data/自动备份";
    // Zero, negative and non-numeric values all give the default, so 0 cannot be used to mean
    // unlimited.
    auto positive = [&](const char* name, int def) {
        int v = readInt(name, def);
        return v > 0 ? v : def;
    };
    MaxPackage = positive("MaxPackage", 1048576000);
    // MaxPackage must be read first, as it caps this one: with MaxPackage at 1000000 and no
    // MaxRequestPackage, the default of 67108864 is cut to 1000000.
    MaxRequestPackage = std::min(positive("MaxRequestPackage", 67108864), MaxPackage);
    ConnectionBufferMB = positive("ConnectionBufferMB", 64);
    TotalBufferMB = positive("TotalBufferMB", 512);
    UserBufferPercent = positive("UserBufferPercent", 25);
    if (UserBufferPercent > 100) UserBufferPercent = 25;
    ReserveBufferPercent = positive("ReserveBufferPercent", 25);
    // Too large a value returns to the default instead of being cut to the limit: 95 gives 25, not
    // 90.
    if (ReserveBufferPercent > 90) ReserveBufferPercent = 25;
    AckWait = positive("AckWait", 50000);
    MaxConnectionsPerAddress = positive("MaxConnectionsPerAddress", 64);
    MaxPrintStyleKB = positive("MaxPrintStyleKB", 5120);
    auto lockFolder = textOf("LockFolder");
    LockFolder = lockFolder ? *lockFolder : std::string();
    EngineTimeout = positive("EngineTimeout", 30);
}

// Gives a reason only when the folder comes from the settings file and that file belongs to
// another user than the process runs as; the built-in folder gives an empty text.
std::string TqxServerObject::LockFolderDistrust() {
    std::lock_guard lk(mu_);
    if (LockFolder.empty() || configOwner_ == ::geteuid()) return {};
    return "它由 " + GetConfigFileName() + " 的 LockFolder 指定，该文件属于用户 " + UserNameOf(configOwner_) +
           "，不属于本进程的用户 " + UserNameOf(::geteuid());
}

std::string TqxServerObject::GetLockFolder() {
    std::lock_guard lk(mu_);
    return LockFolder.empty() ? ServerProgramFolder() + "Data/.lock" : LockFolder;
}

// The document is built anew, so an element not added here is lost on the first save. A new
// setting therefore needs a line here as well as in LoadDefault and LoadConfig.
void TqxServerObject::SaveConfig() {
    std::lock_guard lk(mu_);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qxServer");
    auto add = [&](const char* name, const std::string& value) {
        root.append_child(name).text().set(value.c_str());
    };
    add("HTTPPort", std::to_string(HTTPPort));
    add("TCPPort", std::to_string(TCPPort));
    add("LogIt", LogIt ? "True" : "False");
    add("AutoBackup", AutoBackup ? "True" : "False");
    add("BackupTimeType", std::to_string(BackupTimeType));
    add("BackupDay", std::to_string(BackupDay));
    add("BackupWeek", std::to_string(BackupWeek));
    add("BackupTime", DateTimeXml(BackupTime));
    add("LastBackupTime", DateTimeXml(LastBackupTime));
    add("BackupProfiles", BackupProfiles);
    add("BackupPath", BackupPath);
    add("SaveSQL", SaveSQL ? "True" : "False");
    add("MaxPackage", std::to_string(MaxPackage));
    add("MaxRequestPackage", std::to_string(MaxRequestPackage));
    add("ConnectionBufferMB", std::to_string(ConnectionBufferMB));
    add("TotalBufferMB", std::to_string(TotalBufferMB));
    add("UserBufferPercent", std::to_string(UserBufferPercent));
    add("ReserveBufferPercent", std::to_string(ReserveBufferPercent));
    add("AckWait", std::to_string(AckWait));
    add("MaxConnectionsPerAddress", std::to_string(MaxConnectionsPerAddress));
    add("MaxPrintStyleKB", std::to_string(MaxPrintStyleKB));
    // Written even when empty; it reads back as empty, and GetLockFolder then uses its built-in
    // folder.
    add("LockFolder", LockFolder);
    add("EngineTimeout", std::to_string(EngineTimeout));
    WriteSettingsFile(GetConfigFileName(), xml::Save(doc), "服务器配置文件");
}

}  // namespace qx
