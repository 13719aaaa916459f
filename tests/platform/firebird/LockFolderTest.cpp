// The embedded engine's lock folder: one per test program (and per install), only
// the engine's own stale files removed and only when no live process uses them, and
// no database file opened by two engines whatever their folders.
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

TEST(FbLockFolder, OnlyTheEnginesOwnFilesGoAndOnlyWhenNoLiveProcessUsesThem) {
    test::TempDir dir;
    const fs::path db = dir / "t.qdb";
    MakeDatabase(db);
    // Engine files of other databases and runs (the child's engine makes and removes
    // fb_init, fb12_trace and fb_user_mapping itself), and a user's files.
    const std::vector<std::string> engine = {"fb_lock_00fe0000000000003626a70000000000",
                                             "fb12_monitor_00fe0000000000003626a70000000000", "fb_trace_Ab12Cd",
                                             "fb_event_dead", "fb_init", "fb12_trace", "fb_user_mapping"};
    const size_t others = 4;
    const std::vector<std::string> mine = {"fbnotes.txt", "fb_important.txt", "fb_lock_notes", "fb_trace_2024.log"};
    struct Case {
        const char* name;
        bool marker;      // the folder is the system's (used by it before)
        bool files;       // engine and other files in it
        bool otherUser;   // another process of the system holds the marker
        bool engineUser;  // a process holds an engine lock table as the engine does, without the marker
        bool removed;     // the engine files go
        bool adopted;     // the marker is there afterwards
    };
    for (const Case& c : {Case{"left by a killed process", true, true, false, false, true, true},
                          Case{"in use by another process of the system", true, true, true, false, false, true},
                          Case{"in use by an engine tool", true, true, false, true, false, true},
                          Case{"a folder with other files the system did not make", false, true, false, false, false, false},
                          Case{"an empty folder", false, false, false, false, false, true}}) {
        SCOPED_TRACE(c.name);
        test::TempDir lock;
        if (c.files)
            for (const auto& f : engine) test::WriteFile(lock / f, "x");
        for (const auto& f : c.files ? mine : std::vector<std::string>{}) test::WriteFile(lock / f, "mine");
        int fd = -1, table = -1;
        if (c.marker) {
            fd = ::open((lock / ".qx-owner").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
            ASSERT_GE(fd, 0);
            if (!c.otherUser) ::close(fd), fd = -1;
            else ASSERT_EQ(::flock(fd, LOCK_SH), 0);
        }
        if (c.engineUser) {
            table = ::open((lock / engine[0]).c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(table, LOCK_SH), 0);
        }
        Child child(db, "once", lock.path().string());
        EXPECT_EQ(child.ReadLine(), "attached " + lock.path().string());
        EXPECT_EQ(child.Wait(), 0);
        for (size_t i = 0; i < others; ++i) EXPECT_EQ(fs::exists(lock / engine[i]), c.files && !c.removed) << engine[i];
        for (const auto& f : c.files ? mine : std::vector<std::string>{})
            EXPECT_EQ(test::ReadFile(lock / f), "mine") << f;
        EXPECT_EQ(fs::exists(lock / ".qx-owner"), c.adopted);
        if (fd >= 0) ::close(fd);
        if (table >= 0) ::close(table);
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
