#include "ServerCoreFixture.h"

#include <filesystem>

#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxServerUtils.h"

namespace fs = std::filesystem;

namespace qx::test {

void InstallRoot::SetUp() {
    fs::path server = dir / "Server";
    fs::create_directories(server / "Template");
    fs::create_directories(server / "Config");
    fs::path built = fs::path(QX_DB_OUT) / "Template";
    fs::copy_file(built / "Template.qdb", server / "Template/Template.qdb");
    // The template backup, stamped with a version.
    std::string scratch = (dir / "stamp.qdb").string();
    fb::ConnectionParams p;
    p.database = scratch;
    fb::Restore((built / "Profile.Qbk").string(), p, fb::RestoreMode::Create);
    Exec(scratch, std::string("execute procedure updateprofile('") + kTemplateVersion + "')");
    fb::Backup(p, (server / "Template/Profile.Qbk").string());
    fs::remove(scratch);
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
