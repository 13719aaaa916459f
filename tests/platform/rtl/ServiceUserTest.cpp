// Whom a root process works as on an install: the owner of the data and settings
// folders when it is another user, root only where both are root's alone; and names
// of that user's choosing written into a log line without their control characters.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <pwd.h>

#include "qxServiceUser.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;

TEST(ServiceUser, TheFoldersOwnerIsTakenRootOnlyWhereNoOneElseMayWriteAndTwoOwnersAreRefused) {
    // Only root can give a folder to another user, so the test skips before it looks up or changes
    // anything.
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
        // A null user with a null refused means root's own folders: no user is taken and no reason
        // is given. A null user with a reason is a refusal.
        const char* user;     // the user taken, nullptr: none
        const char* refused;  // part of why, nullptr: none
    };
    // These bits are 0755, readable by all but writable by the owner alone; adding group_write
    // gives the 0775 that the refusal text must quote.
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
        // The mode is set explicitly because create_directory is subject to the umask: under 022 a
        // wanted 0777 would end up as 0755 and the case would test nothing.
        fs::permissions(data, c.dataMode);
        ASSERT_EQ(::chown(data.c_str(), c.dataOwner, c.dataGroup), 0);
        if (!c.configMissing) {
            fs::create_directory(config);
            ASSERT_EQ(::chown(config.c_str(), c.configOwner, 0), 0);
        }
        std::string why;
        // The settings path is passed even when its folder was not created, so a missing folder
        // has to count as no owner rather than as an error.
        const auto user = ServiceUserOf({data.string(), config.string()}, &why);
        EXPECT_EQ(user ? user->name : std::string("(none)"), c.user ? c.user : "(none)");
        if (c.refused) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        } else {
            // The reason must stay empty on success and also when both folders are root's, so
            // callers can tell that from a refusal.
            EXPECT_EQ(why, "");
        }
    }
}

TEST(ServiceUser, ANameIsPrintedWithoutItsControlCharacters) {
    // Line feed, carriage return and tab get short escapes, other control characters \xHH for each
    // UTF-8 byte: U+009B is C2 9B and becomes \xC2\x9B. U+2028 is escaped too, since it separates
    // lines, while Chinese text passes unchanged. The "\x9b" "31m" literal is split because a hex
    // escape would otherwise swallow the digits 31.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"账套-2024.QBK.part", "账套-2024.QBK.part"},
        {"x\n2099-01-01 00:00:00 伪造", "x\\n2099-01-01 00:00:00 伪造"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[31mred\x7f", "\\x1B[31mred\\x7F"},
        {"c1 \xc2\x9b" "31m", "c1 \\xC2\\x9B31m"},
        {"line\xe2\x80\xa8sep", "line\\xE2\\x80\\xA8sep"}};
    for (const auto& [name, shown] : cases) EXPECT_EQ(PrintableName(name), shown);
}
