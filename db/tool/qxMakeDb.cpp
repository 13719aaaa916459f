// qxMakeDb: builds the account-set database files from the SQL source in db/.
//   qxMakeDb --source <db folder> --out <Server folder>
// makes <out>/Template/Template.qdb (schema/*.sql and the report families'
// declarations schema/*.families made into their procedures, in name order), <out>/Template/
// Profile.Qbk (a backup of that fresh template) and <out>/Data/Demo.QDB (the template
// plus demo/*.sql). The procedure sources of the template and the demo are
// enciphered (an account set keeps them in PROCEDURES_SOURCE), so every account
// set made from them is too. Each file is built under a temporary name and
// renamed when done.
//   qxMakeDb --expand <file.families>
// writes the SQL a report families' declaration makes to standard output.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "qxFbAttachment.h"
#include "qxFbScript.h"
#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxBuildVersion.h"
#include "qxDBCrypt.h"
#include "qxReportFamilies.h"
#include "qxToolFiles.h"

namespace fs = std::filesystem;
using namespace qx::fb;

namespace {

bool IsFamilies(const fs::path& f) { return f.extension() == ".families"; }

std::vector<fs::path> ScriptsIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && (e.path().extension() == ".sql" || IsFamilies(e.path()))) files.push_back(e.path());
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

ConnectionParams Params(const fs::path& file) {
    ConnectionParams p;
    p.database = file.string();
    return p;
}

// While a file is built its commits do not wait for the disk (the scripts commit every
// DDL statement); the finished file waits at each commit, as an account set does.
void WaitForTheDiskAtCommits(const fs::path& db, bool wait) {
    ConnectionParams p = Params(db);
    p.forcedWrites = wait ? 1 : 0;
    Attachment att;
    att.Attach(p);
    att.Detach();
}

void RunScripts(const fs::path& db, const std::vector<fs::path>& scripts) {
    Attachment att;
    att.Attach(Params(db));
    ScriptRunner runner(att);
    for (const fs::path& f : scripts) {
        if (IsFamilies(f)) runner.RunText(qx::dbtool::ReportFamiliesSql(qx::dbtool::ReadFile(f), f.filename().string()), f.string());
        else runner.RunFile(f);
        std::printf("  %s\n", f.filename().string().c_str());
    }
    att.Detach();
}

// An account set carries the version of the build that made it.
void StampVersion(const fs::path& db) {
    Attachment att;
    att.Attach(Params(db));
    {
        Transaction tr(att);
        if (QueryValue(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'SYSCONFIG'").AsInt64() > 0) {
            Statement st(tr, "UPDATE SYSCONFIG SET CURVALUE = :V WHERE NAME_ = 'ProfileVersion'");
            st.Set("V", std::string(QX_VERSION_TEXT));
            st.Execute();
        }
        tr.Commit();
    }
    att.Detach();
}

// The standard print styles: styles/<function caption>.rpt, the caption's id
// from styles/actionlist.ini ("id=caption"); each becomes the function's
// "标准样式", its system default.
void ImportStyles(const fs::path& db, const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::vector<std::pair<long long, std::string>> actions;
    {
        std::ifstream list(dir / "actionlist.ini");
        std::string line;
        while (std::getline(list, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string name = line.substr(eq + 1);
            while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
            actions.emplace_back(std::stoll(line.substr(0, eq)), name);
        }
    }
    Attachment att;
    att.Attach(Params(db));
    {
        Transaction tr(att);
        for (const auto& [id, name] : actions) {
            std::ifstream f(dir / (name + ".rpt"), std::ios::binary);
            if (!f) continue;
            std::ostringstream text;
            text << f.rdbuf();
            const std::string style = text.str();
            Statement st(tr, "INSERT INTO PRINTSTYLES (ID_, CD_, MD_, OWNER, OWNER_NAME, NAME_, ISDEFAULT, STYLE, "
                             "ISENDLESS, PRINTBLANKLINE, PAGESUM) VALUES (GEN_ID(GEN_VELLIFORM_ID, 1), "
                             "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, :O, :B, :N, 1, :S, 0, 0, 0)");
            st.Set("O", qx::Variant(static_cast<int64_t>(id)));
            st.Set("B", name);
            st.Set("N", std::string("标准样式"));
            st.Set("S", qx::Variant(qx::Bytes(style.begin(), style.end())));
            st.Execute();
            std::printf("  styles/%s.rpt\n", name.c_str());
        }
        tr.Commit();
    }
    att.Detach();
}

// An account-set database keeps its procedure sources enciphered.
void EncryptSources(const fs::path& db) {
    if (qx::TqxDBCryptor::HasSourceTable(db.string())) qx::TqxDBCryptor::EncryptDB(db.string());
}

void Build(const fs::path& source, const fs::path& out) {
    fs::create_directories(out / "Template");
    fs::create_directories(out / "Data");
    const fs::path tmpl = out / "Template" / "Template.qdb";
    const fs::path backup = out / "Template" / "Profile.Qbk";
    const fs::path demo = out / "Data" / "Demo.QDB";
    const fs::path tmplPart = tmpl.string() + ".part";
    const fs::path demoPart = demo.string() + ".part";
    fs::remove(tmplPart);
    fs::remove(demoPart);

    std::printf("qxMakeDb: %s\n", tmpl.string().c_str());
    {
        Attachment att;
        att.Create(Params(tmplPart));  // GB_2312, dialect 3, page size 16384
        att.Detach();
    }
    WaitForTheDiskAtCommits(tmplPart, false);
    RunScripts(tmplPart, ScriptsIn(source / "schema"));
    ImportStyles(tmplPart, source / "styles");
    StampVersion(tmplPart);

    fs::copy_file(tmplPart, demoPart, fs::copy_options::overwrite_existing);
    std::printf("qxMakeDb: %s\n", demo.string().c_str());
    RunScripts(demoPart, ScriptsIn(source / "demo"));
    EncryptSources(demoPart);
    EncryptSources(tmplPart);
    WaitForTheDiskAtCommits(demoPart, true);
    WaitForTheDiskAtCommits(tmplPart, true);

    fs::rename(tmplPart, tmpl);
    std::printf("qxMakeDb: %s\n", backup.string().c_str());
    Backup(Params(tmpl), backup.string());
    fs::rename(demoPart, demo);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--expand") {
        try {
            const fs::path f = argv[2];
            std::fputs(qx::dbtool::ReportFamiliesSql(qx::dbtool::ReadFile(f), f.filename().string()).c_str(), stdout);
            return 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "qxMakeDb: %s\n", e.what());
            return 1;
        }
    }
    fs::path source, out;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--source") source = argv[i + 1];
        else if (opt == "--out") out = argv[i + 1];
    }
    if (source.empty() || out.empty() || argc != 5) {
        std::fprintf(stderr, "usage: qxMakeDb --source <db folder> --out <Server folder>\n"
                             "       qxMakeDb --expand <file.families>\n");
        return 2;
    }
    try {
        Build(source, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxMakeDb: %s\n", e.what());
        std::error_code ec;
        fs::remove(out / "Template" / "Template.qdb.part", ec);
        fs::remove(out / "Data" / "Demo.QDB.part", ec);
        qx::fb::EndProcess(1);
    }
    qx::fb::EndProcess(0);
}
