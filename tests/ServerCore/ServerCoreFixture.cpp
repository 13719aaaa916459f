#include "ServerCoreFixture.h"

#include <unistd.h>

#include <filesystem>

#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxServerUtils.h"

namespace fs = std::filesystem;

namespace qx::test {

namespace {

// The template backup stamped with kTemplateVersion is the same for every test: it is
// made once for each build of the template and shared by the test processes (a
// restore and a backup fewer per test). Written under a unique name and renamed, so
// processes racing to make it never see half a file.
fs::path StampedTemplateBackup() {
    fs::path built = fs::path(QX_DB_OUT) / "Template/Profile.Qbk";
    fs::path cacheDir = BinaryDir() / "test-cache";
    std::string name = "Profile-";
    name.append(kTemplateVersion).append("-").append(std::to_string(fs::file_size(built)));
    name.append("-").append(std::to_string(fs::last_write_time(built).time_since_epoch().count())).append(".Qbk");
    fs::path cached = cacheDir / name;
    if (fs::exists(cached)) return cached;
    TempDir work;
    fs::copy_file(built, work / "built.Qbk");  // the build's own file is only read
    std::string scratch = (work / "stamp.qdb").string();
    fb::ConnectionParams p;
    p.database = scratch;
    fb::Restore((work / "built.Qbk").string(), p, fb::RestoreMode::Create);
    {
        fb::Attachment att;
        att.Attach(p);
        std::string sql = "execute procedure updateprofile('";
        sql.append(kTemplateVersion).append("')");
        att.ExecuteImmediate(sql);
    }
    fb::Backup(p, (work / "Profile.Qbk").string());
    fs::create_directories(cacheDir);
    std::string partName = name;
    partName.append(".").append(std::to_string(::getpid())).append(".part");
    fs::path part = cacheDir / partName;
    fs::copy_file(work / "Profile.Qbk", part, fs::copy_options::overwrite_existing);
    fs::rename(part, cached);
    return cached;
}

}  // namespace

void InstallRoot::SetUp() {
    fs::path server = dir / "Server";
    fs::create_directories(server / "Template");
    fs::create_directories(server / "Config");
    fs::path built = fs::path(QX_DB_OUT) / "Template";
    fs::copy_file(built / "Template.qdb", server / "Template/Template.qdb");
    fs::copy_file(StampedTemplateBackup(), server / "Template/Profile.Qbk");
    SetServerProgramFolder(server.string());
}

void InstallRoot::TearDown() { TqxServerObject::DestroyInstance(); }

void InstallRoot::Exec(const std::string& database, const std::string& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = database;
    att.Attach(p);
    att.ExecuteImmediate(sql);
}

std::string InstallRoot::Version(const std::string& database) {
    std::string v, s;
    ReadProfileVersionInfo(database, v, s);
    return v;
}

}  // namespace qx::test
