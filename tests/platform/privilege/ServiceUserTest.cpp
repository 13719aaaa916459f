// Whom a root process works as on an install: the owner of the data and settings
// folders, or of a folder on the way to them, when it is another user, root only where
// every one is root's alone, and then through the folders it judged; and names of that
// user's choosing written into a log line without their control characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <pwd.h>

#include "qxOwnFiles.h"
#include "qxServiceUser.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;

TEST(ServiceUser, TheFoldersOwnerIsTakenRootOnlyWhereNoOneElseMayWriteAndTwoOwnersAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
    const test::OtherUser other = test::TheOtherUser();
    passwd* daemon = ::getpwnam("daemon");
    ASSERT_NE(daemon, nullptr);
    struct Case {
        const char* name;
        uid_t dataOwner, configOwner;
        gid_t dataGroup;
        fs::perms dataMode;
        bool configMissing;
        const char* user;     // the user taken, nullptr: none
        const char* refused;  // part of why, nullptr: none
    };
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec;
    const std::vector<Case> cases{
        {"both root's", 0, 0, 0, open, false, nullptr, nullptr},
        {"data the service's", other.uid, 0, 0, open, false, other.name.c_str(), nullptr},
        {"settings the service's", 0, other.uid, 0, open, false, other.name.c_str(), nullptr},
        {"no settings folder", 0, 0, 0, open, true, nullptr, nullptr},
        {"two owners", other.uid, daemon->pw_uid, 0, open, false, nullptr, "不能确定服务的用户"},
        {"root's, its group may write", 0, 0, other.gid, open | fs::perms::group_write, false, nullptr,
         "其他用户可以写入（权限 0775）"},
        {"root's, anyone may write", 0, 0, 0, fs::perms::all, false, nullptr, "其他用户可以写入（权限 0777）"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir root;
        const fs::path data = root / "Data", config = root / "Config";
        fs::create_directory(data);
        fs::permissions(data, c.dataMode);
        ASSERT_EQ(::chown(data.c_str(), c.dataOwner, c.dataGroup), 0);
        if (!c.configMissing) {
            fs::create_directory(config);
            ASSERT_EQ(::chown(config.c_str(), c.configOwner, 0), 0);
        }
        std::string why;
        const auto user = ServiceUserOf(root.path().string(), {"Data", "Config"}, &why);
        EXPECT_EQ(user ? user->name : std::string("(none)"), c.user ? c.user : "(none)");
        if (c.refused) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, "");
        }
    }
}

// Layouts where something on the way to Data can be replaced by another user than root:
// a link root made into a folder of the service user, a folder above the install of
// that user's, the program folder of that user's decide for that user; a folder above
// of root's that anyone may write leaves no safe choice, unless it is a shared one with
// the sticky bit.
TEST(ServiceUser, AFolderOnTheWayThatAnotherUserMayReplaceDecidesAsMuchAsTheFolderItself) {
    if (::geteuid() != 0) GTEST_SKIP() << "folders of another user need root";
    const test::OtherUser other = test::TheOtherUser();
    auto own = [&](const fs::path& p) { ASSERT_EQ(::lchown(p.c_str(), other.uid, other.gid), 0); };
    struct Case {
        const char* name;
        // Lays the install out below top; answers the install root.
        std::function<fs::path(const fs::path& top)> lay;
        const char* user;     // the user taken, nullptr: none
        const char* refused;  // part of why, nullptr: none
    };
    const auto install = [](const fs::path& at) {
        fs::create_directories(at / "Data");
        fs::create_directories(at / "Config");
        return at;
    };
    const std::vector<Case> cases{
        {"Data a link of root's into a folder of the service user, where Data is root's",
         [&](const fs::path& top) {
             const fs::path server = install(top / "Server");
             fs::create_directories(top / "area");
             own(top / "area");
             fs::rename(server / "Data", top / "area/Data");
             fs::create_directory_symlink(top / "area/Data", server / "Data");
             return server;
         },
         other.name.c_str(), nullptr},
        {"the same link at an instant the service user has taken Data away",
         [&](const fs::path& top) {
             const fs::path server = install(top / "Server");
             fs::create_directories(top / "area");
             own(top / "area");
             fs::remove(server / "Data");
             fs::create_directory_symlink(top / "area/Data", server / "Data");
             return server;
         },
         other.name.c_str(), nullptr},
        {"Data a relative link of root's to a folder of root's beside it",
         [&](const fs::path& top) {
             const fs::path server = install(top / "Server");
             fs::rename(server / "Data", server / "Data.real");
             fs::create_directory_symlink("Data.real", server / "Data");
             return server;
         },
         nullptr, nullptr},
        {"a folder above the install of the service user's",
         [&](const fs::path& top) {
             fs::create_directories(top / "home");
             own(top / "home");
             return install(top / "home/Server");
         },
         other.name.c_str(), nullptr},
        {"the program folder of the service user's",
         [&](const fs::path& top) {
             const fs::path server = install(top / "Server");
             own(server);
             return server;
         },
         other.name.c_str(), nullptr},
        {"a folder above of root's that anyone may write",
         [&](const fs::path& top) {
             fs::create_directories(top / "shared");
             fs::permissions(top / "shared", fs::perms::all);
             return install(top / "shared/Server");
         },
         nullptr, "其中的"},
        {"a shared folder above with the sticky bit, the install in it root's",
         [&](const fs::path& top) {
             fs::create_directories(top / "tmp");
             fs::permissions(top / "tmp", fs::perms::all | fs::perms::sticky_bit);
             return install(top / "tmp/Server");
         },
         nullptr, nullptr},
        {"a shared folder above with the sticky bit, the install in it the service user's",
         [&](const fs::path& top) {
             fs::create_directories(top / "tmp");
             fs::permissions(top / "tmp", fs::perms::all | fs::perms::sticky_bit);
             const fs::path server = install(top / "tmp/Server");
             own(server);
             return server;
         },
         other.name.c_str(), nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir top;
        const fs::path root = c.lay(top.path());
        std::string why;
        std::vector<TFolderHandle> held;
        const auto user = ServiceUserOf(root.string(), {"Data", "Config"}, &why, &held);
        EXPECT_EQ(user ? user->name : std::string("(none)"), c.user ? c.user : "(none)");
        if (c.refused) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            EXPECT_NE(why.find("可以被换掉"), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, "");
        }
        EXPECT_EQ(held.size(), user || c.refused ? 0u : 3u) << "root's own folders are held for root";
    }
}

// Root on its own install works in the very folders it judged: a folder put at Data's
// path afterwards is not the one a file below Data is read from.
TEST(ServiceUser, RootWorksThroughTheFoldersItJudgedWhateverIsPutAtTheirPathsLater) {
    if (::geteuid() != 0) GTEST_SKIP() << "the decision is root's";
    test::TempDir top;
    const fs::path server = top / "Server";
    fs::create_directories(server / "Data");
    fs::create_directories(server / "Config");
    test::WriteFile(server / "Data/menu.txt", "judged");
    std::string note;
    ASSERT_EQ(WorkAsServiceUser(server.string() + "/", {"Data", "Config"}, &note), "");
    EXPECT_EQ(note, "");
    fs::rename(server / "Data", server / "Data.judged");
    fs::create_directories(server / "Data");
    test::WriteFile(server / "Data/menu.txt", "put there later");
    std::string why;
    const auto text = ReadPlainFile((server / "Data/menu.txt").string(), &why);
    ReleaseHeldFolders();
    ASSERT_TRUE(text.has_value()) << why;
    EXPECT_EQ(*text, "judged");
    EXPECT_EQ(*ReadPlainFile((server / "Data/menu.txt").string(), &why), "put there later") << "let go";
}

TEST(ServiceUser, ANameIsPrintedWithoutItsControlCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"账套-2024.QBK.part", "账套-2024.QBK.part"},
        {"x\n2099-01-01 00:00:00 伪造", "x\\n2099-01-01 00:00:00 伪造"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"c1 \xc2\x9b" "31m", "c1 \\xC2\\x9B31m"},
        {"line\xe2\x80\xa8sep", "line\\xE2\\x80\\xA8sep"}};
    for (const auto& [name, shown] : cases) EXPECT_EQ(PrintableName(name), shown);
}
