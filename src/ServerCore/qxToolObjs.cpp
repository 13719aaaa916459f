/*
 * Carries print-style layouts between a database's printstyles table and a folder of .rpt files,
 * and prepares the demo account set with its profile and client settings. The static entry points
 * that need a database build a short-lived tool object, attach it and run one Do method on it. All
 * tool objects work over one process-wide attachment, which each destructor detaches again, so two
 * objects alive at once share and lose the same connection. Action ids and file names are
 * translated through the ActionList lines, read as id=name.
 */
#include "qxToolObjs.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "qxDBCrypt.h"
#include "qxFormat.h"
#include "qxProfileFile.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"
#include "qxText.h"
#include "qxXml.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
std::unique_ptr<TdmMain> g_main;

// Reads in binary mode so layouts keep their exact bytes. A file that can't be opened gives an
// empty string, not an exception.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // One check covers both the open and the write, because writing to a stream that failed to
    // open leaves it in the failed state.
    if (!out) throw Exception(std::string("无法写入文件 ") + p.string());
}
}  // namespace

TdmMain& TdmMain::Instance() {
    if (!g_main) g_main = std::make_unique<TdmMain>();
    return *g_main;
}
bool TdmMain::Exists() { return g_main != nullptr; }
void TdmMain::DestroyInstance() { g_main.reset(); }

TqxToolObject::TqxToolObject() : dm_(TdmMain::Instance()) {}

TqxToolObject::~TqxToolObject() {
    dm_.Database.Detach();
    dm_.FileName.clear();
}

void TqxToolObject::SetDBFileName(const std::string& fileName) {
    // The attached test matters as well as the name: after a failed attach the name is empty and
    // the next call tries again.
    if (dm_.Database.IsAttached() && text::SameText(fileName, dm_.FileName)) return;
    dm_.Database.Detach();
    // Cleared before the attach, so that when Attach throws, DBFileName() doesn't go on naming a
    // file that is no longer connected.
    dm_.FileName.clear();
    fb::ConnectionParams p;
    p.database = fileName;
    dm_.Database.Attach(p);
    dm_.FileName = fileName;
}

void TqxToolObject::ExecuteCommand(const std::string& sql) { dm_.Database.ExecuteImmediate(sql); }

// Uses its own transaction, so the id is independent of any other work. Generator steps aren't
// undone by a rollback, so gaps in the ids are normal.
int64_t TqxToolObject::GetId() {
    fb::Transaction tr(dm_.Database);
    int64_t id = fb::NextValue(tr, "GEN_VELLIFORM_ID");
    tr.Commit();
    return id;
}

// --- TqxDBCreator -----------------------------------------------------------------

TqxDBCreator::TqxDBCreator() {
    if (fs::exists("actionlist.ini")) ActionList.LoadFromFile("actionlist.ini");
}

int64_t TqxDBCreator::GetActionIdByName(const std::string& name) const {
    for (size_t i = 0; i < ActionList.Count(); ++i) {
        const std::string& line = ActionList[i];
        auto eq = line.find('=');
        // The line is split at its first "=": "12=Bill" compares "Bill" with the name and answers
        // 12. A matching line whose id isn't a number ends the search with -1.
        if (eq == std::string::npos || !text::SameText(line.substr(eq + 1), name)) continue;
        try {
            return StrToInt64(line.substr(0, eq));
        } catch (const std::exception&) {
            return -1;
        }
    }
    return -1;
}

std::string TqxDBCreator::GetFullPath(const std::string& path) {
    // "C:\x" counts as absolute through its colon, whatever the platform thinks of it. An empty
    // path is relative and gives the program folder itself. The parts are simply joined, so
    // "../DB/a" keeps its dots and the program folder must end with a separator.
    bool relative = (path.size() >= 2 && path.compare(0, 2, "..") == 0) || path.compare(0, 2, "./") == 0 ||
                    path.compare(0, 2, ".\\") == 0 || !(fs::path(path).is_absolute() ||
                                                        (path.size() >= 2 && path[1] == ':'));
    return relative ? ServerProgramFolder() + path : path;
}

void TqxDBCreator::RemoveDirectory(const std::string& folder) {
    if (!fs::is_directory(folder)) return;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && text::SameText(e.path().extension().string(), ".rpt")) fs::remove(e.path());
}

void TqxDBCreator::DoExportStyles(const std::string& folder) {
    fs::create_directories(folder);
    // Old layouts go first, so that a style since deleted from the database doesn't stay behind
    // and come back with the next import.
    RemoveDirectory(folder);
    fb::Transaction tr(dm_.Database, {fb::Isolation::ReadCommitted, true});
    fb::Statement st(tr, "select owner, style from printstyles where name_ = :N");
    st.Set("N", Variant("标准样式"));
    st.Execute();
    while (st.Fetch()) {
        std::string owner = std::to_string(st.GetInt64(0));
        // The id serves as the file name when the list has no line for the owner. Import looks up
        // action names, so it passes over a file named by id unless a name happens to equal it.
        std::string base = owner;
        for (size_t i = 0; i < ActionList.Count(); ++i) {
            const std::string& line = ActionList[i];
            auto eq = line.find('=');
            if (eq != std::string::npos && line.substr(0, eq) == owner) {
                base = line.substr(eq + 1);
                break;
            }
        }
        if (st.IsNull(1)) continue;
        Bytes style = st.GetBytes(1);
        WriteAll(fs::path(folder) / (base + ".rpt"), std::string(style.begin(), style.end()));
    }
}

void TqxDBCreator::DoImportStyles(const std::string& folder) {
    fs::path dir(GetFullPath(folder));
    if (!fs::is_directory(dir)) return;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && text::SameText(e.path().extension().string(), ".rpt")) files.push_back(e.path());
    if (files.empty()) {
        std::printf("Error code:%d\n", 2);
        return;
    }
    // One transaction spans all files: either the whole folder is imported or, on the first error,
    // nothing of it.
    fb::Transaction tr(dm_.Database);
    try {
        for (const auto& f : files) {
            std::string base = f.stem().string();
            int64_t id = GetActionIdByName(base);
            // A file whose name matches no action has no owner to store it under and is skipped
            // without ending the import.
            if (id < 0) continue;
            std::string data = ReadAll(f);
            Bytes style(data.begin(), data.end());
            fb::Statement find(tr, "select id_ from printstyles where name_ = :N and owner = :O");
            find.Set("N", Variant("标准样式"));
            find.Set("O", Variant(id));
            find.Execute();
            bool found = find.Fetch();
            int64_t rowId = found ? find.GetInt64(0) : 0;
            find.Close();
            // An existing row keeps its id and gets the new layout and change time; otherwise a
            // row is inserted with an id from the generator.
            if (found) {
                fb::Statement upd(tr, "update printstyles set md_ = current_timestamp, style = :S where id_ = :I");
                upd.Set("S", Variant(style));
                upd.Set("I", Variant(rowId));
                upd.Execute();
            } else {
                fb::Statement ins(tr,
                                  "insert into printstyles (id_, cd_, md_, owner, owner_name, name_, isdefault, style) "
                                  "values (gen_id(gen_velliform_id, 1), current_timestamp, current_timestamp, :O, "
                                  ":B, :N, 1, :S)");
                ins.Set("O", Variant(id));
                ins.Set("B", Variant(base));
                ins.Set("N", Variant("标准样式"));
                ins.Set("S", Variant(style));
                ins.Execute();
            }
        }
        tr.Commit();
    } catch (...) {
        tr.Rollback();
        throw;
    }
}

void TqxDBCreator::ExportStyles(const std::string& dbFile, const std::string& folder) {
    TqxDBCreator c;
    // The local object detaches the shared connection when it goes out of scope, also when the
    // export throws.
    c.SetDBFileName(GetFullPath(dbFile));
    c.DoExportStyles(GetFullPath(folder));
}

void TqxDBCreator::ImportStyles(const std::string& dbFile, const std::string& folder) {
    TqxDBCreator c;
    c.SetDBFileName(GetFullPath(dbFile));
    c.DoImportStyles(GetFullPath(folder));
}

void TqxDBCreator::EncryptDB() { TqxDBCryptor::EncryptDB(DBFileName()); }

void TqxDBCreator::Execute() {
    PrepareDBFile();
    EncryptDB();
}

// --- TqxDemoDBCreator ---------------------------------------------------------------

void TqxDemoDBCreator::PrepareDBFile() {
    std::error_code ec;
    // The copy below refuses an existing target, so the old one is removed first. The result of
    // the removal isn't tested here: if the file is still there, the copy sets ec.
    fs::remove("../DB/Demo.QDB", ec);
    fs::copy_file("../DB/Orvex.FDB", "../DB/Demo.QDB", ec);
    if (ec) {
        LogIt(std::string("复制演示账套失败：") + ec.message());
        return;
    }
    TqxDBCryptor::EncryptDB("../DB/Demo.QDB");
}

std::string TqxDemoDBCreator::DemoConnectionString() {
    data::ConnectionString cs;
    cs.driver = "IBDAC";
    cs.database = ServerProgramFolder() + "Data/Demo.QDB";
    cs.userId = "SYSDBA";
    cs.password = fb::DefaultAdminPassword();
    cs.extra = {{"Dialect", "3"}, {"Charset", "GB_2312"}};
    return cs.Build();
}

void TqxDemoDBCreator::DoInitDemoDB() {
    std::string file = TqxServerUtils::ProfileXMLFileName();
    if (!fs::exists(file)) return;
    auto defs = LoadConnectionsFile(file);
    // Profiles that IsReservedProfile doesn't accept are dropped from the file, also those added
    // by users, before the demo entry is appended.
    std::erase_if(defs, [](const data::ConnectionDefinition& d) { return !IsReservedProfile(d.name); });
    data::ConnectionDefinition demo;
    demo.name = "演示账套";
    demo.connectionString = DemoConnectionString();
    defs.push_back(demo);
    SaveConnectionsFile(file, defs);
}

void TqxDemoDBCreator::InitDemoDB() {
    TqxDemoDBCreator c;
    // Attaching first means that a demo database that can't be opened raises here, before the
    // profile file is touched.
    c.SetDBFileName(ServerProgramFolder() + "Data/Demo.QDB");
    c.DoInitDemoDB();
}

void TqxDemoDBCreator::InitClientConfig(const std::string& folder) {
    std::string f = folder;
    // Each pass turns one doubled backslash into a single one and searches again from the start,
    // so a run of four also ends as one. The text gets shorter every time, so the loop ends.
    for (size_t p; (p = f.find("\\\\")) != std::string::npos;) f.replace(p, 2, 1, '\\');
    std::erase(f, '"');
    // The folder serves as a condition and nothing more: the configuration written is the one
    // below the program folder.
    if (!fs::is_directory(f)) return;
    fs::path file = ServerProgramFolder() + "Config/qxClient.xml";
    pugi::xml_document doc;
    if (fs::exists(file)) {
        xml::Load(doc, ReadAll(file));
        pugi::xml_node name = xml::ChildNoCase(xml::ChildNoCase(doc.document_element(), "CommonConfig"), "ProfileName");
        // An existing configuration without a ProfileName node is left exactly as it was.
        if (!name) return;
        name.text().set("演示账套");
    } else {
        pugi::xml_node common = doc.append_child("qxClient").append_child("CommonConfig");
        auto add = [&](const char* n, const char* v) { common.append_child(n).text().set(v); };
        add("UserId", "0");
        add("UserName", "超级用户");
        add("Server", "127.0.0.1");
        add("Port", "0");
        add("ProfileName", "演示账套");
        add("ThemeName", "3");
        add("DesignMode", "False");
        fs::create_directories(file.parent_path());
    }
    WriteAll(file, xml::Save(doc));
}

}  // namespace qx

// The standard library answers 0 when the number can't be determined, so callers must allow for
// it.
int GetCPUCount() { return static_cast<int>(std::thread::hardware_concurrency()); }

void InitDemoDB() { qx::TqxDemoDBCreator::InitDemoDB(); }
