// qxServer as packaging/qxServer.service runs it, as far as a test can without
// systemd: in a mount namespace of its own the program folder is read-only but for
// Data/, Config/ and Menus.dat (the unit's ReadWritePaths), and the server runs as
// the user the files belong to. It serves, saves the menu in place, backs up and
// upgrades, and leaves nothing new beside the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "qxLibrary_Intf.h"
#include "qxServerTestRoot.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// unshare, with a user namespace unless the test runs as root, then the mounts.
std::vector<std::string> ReadOnlyLauncher(const fs::path& server) {
    std::vector<std::string> l{"unshare", "-m", "--propagation", "private"};
    if (::geteuid() != 0) l.insert(l.begin() + 1, "-r");
    l.insert(l.end(), {"sh", "-c",
                       "set -e; for p in Data Config Menus.dat; do mount --bind \"$0/$p\" \"$0/$p\"; done; "
                       "mount --rbind \"$0\" \"$0\"; mount -o remount,bind,ro \"$0\"; exec \"$@\"",
                       server.string()});
    return l;
}

// Every file and folder below the program folder but Data/ and Config/, with its inode.
std::map<std::string, ino_t> ProgramFiles(const fs::path& server) {
    std::map<std::string, ino_t> files;
    for (auto it = fs::recursive_directory_iterator(server); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), server).string();
        if (rel == "Data" || rel == "Config") {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        files[rel] = st.st_ino;
    }
    return files;
}

}  // namespace

TEST(QxServerReadOnly, ServesSavesTheMenuInPlaceBacksUpAndUpgradesWithItsFolderReadOnly) {
    test::ServerRoot root;
    root.CopyTemplate();
    fs::copy_file(test::SourceDir() / "db/menu/Menus.xml", root.server / "Menus.dat");
    root.launcher = ReadOnlyLauncher(root.server);
    {  // the launcher itself: mount namespaces may be refused where the tests run
        std::vector<std::string> probe = root.launcher;
        probe.push_back("touch");
        probe.push_back((root.server / "probe").string());
        std::string cmd;
        for (const auto& a : probe) cmd += "'" + a + "' ";
        if (std::system((cmd + ">/dev/null 2>&1").c_str()) == 0 || fs::exists(root.server / "probe"))
            FAIL() << "the program folder was writable through the launcher";
        probe.back() = (root.server / "Data/probe").string();
        cmd.clear();
        for (const auto& a : probe) cmd += "'" + a + "' ";
        if (std::system((cmd + ">/dev/null 2>&1").c_str()) != 0) GTEST_SKIP() << "no mount namespace here";
    }
    const auto before = ProgramFiles(root.server);
    const std::string s = root.server.string();

    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        test::LoginClient c(server.Port());
        ASSERT_EQ(c.Login("0", ""), "OK") << root.Log();
        const std::string menu = "<?xml version=\"1.0\"?><Menus><Item DisplayName=\"只读\"/></Menus>";
        c.main->SaveMenuData("", "", menu);
        EXPECT_EQ(c.main->GetMenuData("", ""), menu);
        c.main->BackupProfile("演示账套", "service.QBK");
        EXPECT_TRUE(fs::exists(root.server / "Data/自动备份/service.QBK"));
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
    EXPECT_EQ(test::RunServer(root, {"--root", s, "--upgrade", "演示账套"}, std::chrono::seconds(300)), 0) << root.Log();
    EXPECT_EQ(test::RunServer(root, {"--root", s, "--backup", "演示账套", "--to", s + "/Data/command.QBK"},
                              std::chrono::seconds(120)),
              0)
        << root.Log();
    EXPECT_TRUE(fs::exists(root.server / "Data/command.QBK"));
    EXPECT_TRUE(fs::exists(root.server / "Data/qxServer.lock"));
    EXPECT_EQ(ProgramFiles(root.server), before) << "nothing new beside the program, the menu file kept";
    EXPECT_EQ(test::ReadFile(root.server / "Menus.dat").find("<?xml"), std::string::npos) << "saved enciphered";
    EXPECT_EQ(root.Log().find("失败"), std::string::npos) << root.Log();
}
