// The embedded engine's lock folder: one per test program (and per install), stale
// engine files removed only when no other process uses the folder, and no database
// file opened by two engines whatever their folders.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "qxFbAttachment.h"
#include "qxFbLockFolder.h"
#include "qxTestSupport.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// qxFbAttachLoop on the database, in the lock folder given (the inherited one when
// empty).
struct Child : test::ChildProcess {
    Child(const fs::path& database, const std::string& mode, const std::string& lockFolder = {})
        : test::ChildProcess(QX_FB_ATTACH_LOOP, {database.string(), mode},
                             lockFolder.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{"FIREBIRD_LOCK=" + lockFolder}) {}
};

fs::path MakeDatabase(const fs::path& file) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = file.string();
    att.Create(p);
    att.Detach();
    return file;
}

}  // namespace

TEST(FbLockFolder, EachTestProgramHasItsOwnFolderThatTheProgramsItStartsShare) {
    const char* env = std::getenv("FIREBIRD_LOCK");
    ASSERT_NE(env, nullptr);
    const fs::path folder = env;
    EXPECT_NE(fs::weakly_canonical(folder), fs::temp_directory_path() / "firebird") << "the machine-wide default";
    test::TempDir dir;
    MakeDatabase(dir / "t.qdb");
    EXPECT_EQ(fb::LockFolder(), folder.string());
    EXPECT_TRUE(fs::exists(folder / ".qx-owner"));
    EXPECT_TRUE(fs::exists(folder / "fb_init"));
    Child child(dir / "t.qdb", "once");
    EXPECT_EQ(child.ReadLine(), "attached " + folder.string());
    EXPECT_EQ(child.Wait(), 0);
}

TEST(FbLockFolder, StaleEngineFilesGoOnlyWhenNoOtherProcessUsesTheFolder) {
    test::TempDir dir;
    const fs::path db = dir / "t.qdb";
    MakeDatabase(db);
    struct Case {
        const char* name;
        bool marker;      // the folder was used by this system before
        bool otherUser;   // another process holds the marker
        bool removed;
    };
    for (const Case& c : {Case{"left by a killed process", true, false, true},
                          Case{"in use by another process", true, true, false},
                          Case{"a folder this system did not make", false, false, false}}) {
        SCOPED_TRACE(c.name);
        test::TempDir lock;
        test::WriteFile(lock / "fb_lock_dead", "x");
        int fd = -1;
        if (c.marker) {
            fd = ::open((lock / ".qx-owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
            ASSERT_GE(fd, 0);
            if (!c.otherUser) ::close(fd), fd = -1;
            else ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        }
        Child child(db, "once", lock.path().string());
        EXPECT_EQ(child.ReadLine(), "attached " + lock.path().string());
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_EQ(fs::exists(lock / "fb_lock_dead"), !c.removed);
        if (fd >= 0) ::close(fd);
    }
}

TEST(FbLockFolder, TwoEnginesWithDifferentFoldersNeverOpenOneDatabaseFile) {
    test::TempDir dir, otherLock;
    const fs::path db = MakeDatabase(dir / "t.qdb");
    Child holder(db, "hold", otherLock.path().string());
    ASSERT_EQ(holder.ReadLine(), "attached " + otherLock.path().string());
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    try {
        att.Attach(p);
        FAIL() << "a second engine opened the file";
    } catch (const fb::FbError& e) {
        EXPECT_NE(std::string(e.what()).find("lock"), std::string::npos) << e.what();
    }
}
