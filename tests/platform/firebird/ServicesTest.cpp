// Backup and restore through the services manager of the embedded engine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::fb;

namespace {

ConnectionParams ParamsFor(const std::filesystem::path& file) {
    ConnectionParams p;
    p.database = file.string();
    return p;
}

void MakeDatabase(const std::filesystem::path& file, int rows) {
    Attachment att;
    att.Create(ParamsFor(file));
    att.ExecuteImmediate("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME_ VARCHAR(20))");
    Transaction tr(att);
    Statement ins(tr, "INSERT INTO T VALUES (:ID, :NAME)");
    for (int i = 1; i <= rows; ++i) {
        ins.Set("ID", i);
        ins.Set("NAME", "张三" + std::to_string(i));
        ins.Execute();
    }
    tr.Commit();
}

std::string Summary(const std::filesystem::path& file) {
    Attachment att;
    att.Attach(ParamsFor(file));
    Transaction tr(att);
    return QueryValue(tr, "SELECT COUNT(*) || '/' || MAX(NAME_) FROM T").AsString();
}

}  // namespace

TEST(FbServices, SplitsServerFromPath) {
    struct Case {
        const char* in;
        const char* server;
        const char* path;
    };
    const Case cases[] = {{"/data/a.qdb", "", "/data/a.qdb"},
                          {"localhost:/data/a.qdb", "localhost", "/data/a.qdb"},
                          {"10.0.0.2/3051:/d/a.qdb", "10.0.0.2/3051", "/d/a.qdb"},
                          {"C:\\data\\a.qdb", "", "C:\\data\\a.qdb"}};
    for (const Case& c : cases) {
        DatabaseLocation l = SplitDatabase(c.in);
        EXPECT_EQ(l.server, c.server) << c.in;
        EXPECT_EQ(l.path, c.path) << c.in;
    }
}

// What a server start asks to know that the engine answers: its version, from the
// embedded engine's services manager; a server where nothing listens is an error.
TEST(FbServices, EngineVersionIsTheServicesManagersAnswer) {
    EXPECT_NE(EngineVersion().find("Firebird 3"), std::string::npos) << EngineVersion();
    const std::string nowhere = "127.0.0.1/" + std::to_string(test::ReservePort());
    EXPECT_THROW(EngineVersion(nowhere), FbError);
}

TEST(FbServices, BackupAndRestoreKeepEveryRow) {
    test::TempDir dir;
    MakeDatabase(dir / "a.qdb", 500);
    Backup(ParamsFor(dir / "a.qdb"), (dir / "a.QBK").string());
    ASSERT_TRUE(std::filesystem::exists(dir / "a.QBK"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.QBK.part"));

    Restore((dir / "a.QBK").string(), ParamsFor(dir / "b.qdb"), RestoreMode::Create);
    EXPECT_EQ(Summary(dir / "b.qdb"), "500/张三99");
    // Replace over a database that has other rows.
    MakeDatabase(dir / "c.qdb", 3);
    Restore((dir / "a.QBK").string(), ParamsFor(dir / "c.qdb"), RestoreMode::Replace);
    EXPECT_EQ(Summary(dir / "c.qdb"), "500/张三99");
    Attachment att;
    att.Attach(ParamsFor(dir / "c.qdb"));
    Transaction tr(att);
    EXPECT_EQ(QueryValue(tr, "SELECT MON$PAGE_SIZE FROM MON$DATABASE").AsInt(), 16384);
    EXPECT_EQ(QueryValue(tr, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE").AsString(), "GB_2312");
    EXPECT_THROW(Restore((dir / "a.QBK").string(), ParamsFor(dir / "b.qdb"), RestoreMode::Create), FbError);
}

TEST(FbServices, CorruptBackupFailsClearlyAndKeepsExistingDatabase) {
    test::TempDir dir;
    MakeDatabase(dir / "a.qdb", 50);
    Backup(ParamsFor(dir / "a.qdb"), (dir / "a.QBK").string());
    std::string good = test::ReadFile(dir / "a.QBK");
    const std::string corrupt[] = {"not a backup at all", good.substr(0, good.size() / 2),
                                   std::string(good.size(), '\x5a')};
    for (const std::string& bytes : corrupt) {
        test::WriteFile(dir / "bad.QBK", bytes);
        try {
            Restore((dir / "bad.QBK").string(), ParamsFor(dir / "a.qdb"), RestoreMode::Replace);
            FAIL() << "restore of a corrupt backup succeeded";
        } catch (const FbError& e) {
            EXPECT_NE(std::string(e.what()).find("备份文件已损坏或不是有效的备份文件"), std::string::npos) << e.what();
        }
        EXPECT_EQ(Summary(dir / "a.qdb"), "50/张三9");
        EXPECT_FALSE(std::filesystem::exists(dir / "a.qdb.restoring"));
    }
    EXPECT_THROW(Restore((dir / "missing.QBK").string(), ParamsFor(dir / "a.qdb")), FbError);
    EXPECT_EQ(Summary(dir / "a.qdb"), "50/张三9");
}

// The engine's tool asks on standard input for the rest of a backup that ends
// early; a restore must fail at once instead, whatever standard input is.
TEST(FbServices, TruncatedBackupNeverWaitsOnStandardInput) {
    test::TempDir dir;
    MakeDatabase(dir / "a.qdb", 50);
    Backup(ParamsFor(dir / "a.qdb"), (dir / "a.QBK").string());
    std::string good = test::ReadFile(dir / "a.QBK");
    test::WriteFile(dir / "cut.QBK", good.substr(0, good.size() / 2));
    // Standard input: a pipe nobody writes to, kept open by the test.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int saved = ::dup(STDIN_FILENO);
    ::dup2(fds[0], STDIN_FILENO);
    auto restore = std::async(std::launch::async, [&] {
        try {
            Restore((dir / "cut.QBK").string(), ParamsFor(dir / "b.qdb"), RestoreMode::Create);
            return std::string("restored");
        } catch (const FbError& e) {
            return std::string(e.what());
        }
    });
    bool finished = restore.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    ::close(fds[1]);  // lets a waiting restore go on
    std::string outcome = restore.get();
    struct stat in {}, pipeEnd {};
    ::fstat(STDIN_FILENO, &in);
    ::fstat(fds[0], &pipeEnd);
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    ::close(fds[0]);
    EXPECT_TRUE(finished) << "the restore waited on standard input";
    EXPECT_NE(outcome.find("备份文件已损坏或不是有效的备份文件"), std::string::npos) << outcome;
    EXPECT_FALSE(std::filesystem::exists(dir / "b.qdb"));
    EXPECT_EQ(in.st_ino, pipeEnd.st_ino);  // standard input is the process's own again
}

// Paths are UTF-8 whatever the process locale is (tests run in the C locale).
TEST(FbServices, ChineseFolderAndFileNamesWorkForCreateAttachBackupAndRestore) {
    test::TempDir dir;
    std::filesystem::path folder = dir / "Data/自动备份";
    std::filesystem::create_directories(folder);
    MakeDatabase(folder / "账套一.qdb", 20);
    EXPECT_EQ(Summary(folder / "账套一.qdb"), "20/张三9");
    Backup(ParamsFor(folder / "账套一.qdb"), (folder / "备份.QBK").string());
    ASSERT_TRUE(std::filesystem::exists(folder / "备份.QBK"));
    Restore((folder / "备份.QBK").string(), ParamsFor(folder / "恢复.qdb"), RestoreMode::Create);
    EXPECT_EQ(Summary(folder / "恢复.qdb"), "20/张三9");
    Restore((folder / "备份.QBK").string(), ParamsFor(folder / "账套一.qdb"), RestoreMode::Replace);
    EXPECT_EQ(Summary(folder / "账套一.qdb"), "20/张三9");
    Attachment att;
    att.Attach(ParamsFor(folder / "恢复.qdb"));
    att.Drop();
    EXPECT_FALSE(std::filesystem::exists(folder / "恢复.qdb"));
    EXPECT_FALSE(std::filesystem::exists(folder / "恢复.qdb.restoring"));
}
