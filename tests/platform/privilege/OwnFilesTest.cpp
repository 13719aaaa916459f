// Files in folders another user may write: a folder path follows a link only where no
// other user could have put it, an existing file is believed only as a regular file
// with one name, a new one is made afresh, a removal never goes through a link.
// Run as root, with "nobody" as the other user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "qxOwnFiles.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;
using test::FileStep;

TEST(OwnFiles, AFolderPathFollowsALinkOnlyWhereNoOtherUserCouldHavePutIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    test::TempDir base;
    test::PrivateFolder target;  // root's: where a followed link leads
    fs::create_directories(base / "own");
    fs::create_directories(base / "theirs");
    fs::create_directories(base / "sticky");
    fs::permissions(base / "sticky", fs::perms::all | fs::perms::sticky_bit);
    test::GiveToOtherUser(base / "theirs");
    fs::create_symlink(target.dir.path(), base / "own/to");
    fs::create_symlink(target.dir.path(), base / "sticky/roots");
    ASSERT_EQ(test::AsOtherUser({{FileStep::Link, base / "theirs/to", target.dir.path().string()},
                                 {FileStep::Link, base / "sticky/nobodys", target.dir.path().string()},
                                 {FileStep::Folder, base / "theirs/plain", ""}}),
              "");
    struct Case {
        fs::path path;
        bool make;
        const char* refused;  // nullptr: opened
    };
    const Case cases[] = {
        {base / "own/to", false, nullptr},
        {base / "own/to/made", true, nullptr},
        {base / "sticky/roots", false, nullptr},
        {base / "theirs/plain/made", true, nullptr},  // their folder, no link: it is opened, and made in
        {base / "theirs/to", false, "theirs/to 是符号链接，它所在的目录其他用户可以写入"},
        {base / "theirs/to/made", true, "theirs/to 是符号链接，它所在的目录其他用户可以写入"},
        {base / "sticky/nobodys", false, "sticky/nobodys 是符号链接，它所在的目录其他用户可以写入"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string why;
        const TFolderHandle dir = TFolderHandle::Open(c.path.string(), c.make, &why);
        EXPECT_EQ(static_cast<bool>(dir), c.refused == nullptr) << why;
        if (c.refused) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        }
        else EXPECT_EQ(dir.Path(), c.path.string());
    }
    EXPECT_TRUE(fs::is_directory(target.dir / "made"));
    EXPECT_TRUE(fs::is_directory(base / "theirs/plain/made"));
    EXPECT_EQ(target.Snapshot().size(), 2u) << "only the folder made through root's own link";
}

TEST(OwnFiles, InAnotherUsersFolderOnlyRegularFilesAreBelievedAndNewOnesAreMadeAfresh) {
    if (::geteuid() != 0) GTEST_SKIP() << "planting as another user needs root (to become that user)";
    test::TempDir base;
    test::PrivateFolder roots;
    const fs::path theirs = base / "theirs";
    fs::create_directories(theirs / "sub");
    test::WriteFile(theirs / "mine", "root's");
    fs::create_hard_link(theirs / "mine", theirs / "mine-too");
    test::GiveToOtherUser(theirs);
    ASSERT_EQ(::chown((theirs / "mine").c_str(), 0, 0), 0);
    ASSERT_EQ(test::AsOtherUser({{FileStep::Link, theirs / "link", roots.secret.string()},
                                 {FileStep::Fifo, theirs / "fifo", ""},
                                 {FileStep::Write, theirs / "their-file", "theirs"},
                                 {FileStep::Link, theirs / "linked-sub", (theirs / "sub").string()},
                                 {FileStep::Write, theirs / "sub/x.part", "theirs"}}),
              "");
    const auto before = roots.Snapshot();
    std::string why;
    const TFolderHandle dir = TFolderHandle::Open(theirs.string(), false, &why);
    ASSERT_TRUE(dir) << why;
    struct Case {
        const char* name;
        bool anyOwner;
        const char* refused;
    };
    const std::string nobody = test::TheOtherUser().name;
    const Case cases[] = {
        {"link", true, "它是符号链接"},
        {"fifo", true, "它不是普通文件"},
        {"mine", true, "它还有别的文件名（硬链接）"},
        {"their-file", false, "它属于用户 "},
        {"their-file", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const auto text = dir.Read(c.name, c.anyOwner, &why);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(text.has_value(), c.refused == nullptr);
        if (c.refused) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
        }
    }
    // A new file in place of a link or a FIFO: the link is removed, never followed.
    for (const auto& [name, was] : {std::pair{"link", "符号链接"}, std::pair{"fifo", "FIFO"}}) {
        std::string replaced;
        EXPECT_EQ(dir.WriteNew(name, "new", 0644, false, &replaced), 0) << name;
        EXPECT_EQ(replaced, was);
        EXPECT_EQ(test::StateOf(theirs / name), (test::FileState{"new", 0644}));
    }
    // A removal goes below the folder by name, never through a link on the way.
    EXPECT_EQ(RemoveOwnFile((theirs / "linked-sub/x.part").string(), {theirs.string()}),
              "不能打开它的目录：" + (theirs / "linked-sub").string() + " 是符号链接");
    EXPECT_EQ(RemoveOwnFile((theirs / "sub/x.part").string(), {theirs.string()}),
              "它属于用户 " + nobody + "，不属于本进程的用户 root");
    EXPECT_EQ(RemoveOwnFile((base / "elsewhere.part").string(), {theirs.string()}), "它不在 " + theirs.string() + " 之中");
    EXPECT_EQ(roots.Snapshot(), before);
}
