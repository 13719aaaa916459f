#include <gtest/gtest.h>

#include <filesystem>

#include "ServerCoreFixture.h"
#include "qxFormat.h"
#include "qxProfileFile.h"
#include "qxServerUtils.h"

namespace fs = std::filesystem;
using namespace qx;

namespace {
class ProfileManager : public test::InstallRoot {
protected:
    TqxProfileManager& Manager() { return ServerObject().GetProfileManager(); }
    TqxProfileList& List() { return ServerObject().GetProfileList(); }
};

std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}
}  // namespace

TEST_F(ProfileManager, CreateMakesPinyinNamedDatabaseWithTheTemplateVersion) {
    std::string file = Manager().CreateProfile("总店", true);
    EXPECT_EQ(file, Server("Data/ZD.qdb"));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(Version(file), test::kTemplateVersion);
    EXPECT_EQ(Manager().GetProfileVersion("总店"), test::kTemplateVersion);
    EXPECT_TRUE(Manager().IsProfileExists("总店"));
    auto saved = LoadConnectionsFile(TqxServerUtils::ProfileXMLFileName());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "总店");
    EXPECT_EQ(ServerObject().BackupProfiles, "总店");
    EXPECT_FALSE(fs::exists(Manager().SafetyCopyName("总店")));
    EXPECT_EQ(MessageOf([&] { Manager().CreateProfile("总店", true); }), "账套<总店>已经存在，请重新输入账套名！");
}

TEST_F(ProfileManager, CreateNeverOverwritesAnotherAccountSetsDatabase) {
    Manager().CreateProfile("总店", true);
    EXPECT_EQ(MessageOf([&] { Manager().CreateProfile("中东", true); }),
              "您输入的账套名称已有对应的账套文件，请另外输入账套名称！");
    EXPECT_EQ(Version(Server("Data/ZD.qdb")), test::kTemplateVersion);
    EXPECT_FALSE(List().FindProfile("中东"));
}

TEST_F(ProfileManager, CreateWithoutTemplateFails) {
    fs::remove(Server("Template/Profile.Qbk"));
    EXPECT_EQ(MessageOf([&] { Manager().CreateProfile("总店", true); }), "账套模板文件不存在,不能创建账套！");
}

TEST_F(ProfileManager, DatedBackupLandsInTheDaysFolder) {
    Manager().CreateProfile("总店", true);
    Manager().SetClock([] { return EncodeDateTime(2012, 5, 3, 2, 0, 7, 0); });
    std::string file = Manager().BackupProfile("总店", true);
    std::string expected = ServerObject().GetBackupPath() + "/2012-05-03/总店-2012-05-03_02-00-07.QBK";
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(fs::exists(expected));
    EXPECT_EQ(Manager().BackupProfile("总店", false),
              ServerObject().GetBackupPath() + "/总店-2012-05-03_02-00-07.QBK");
    EXPECT_EQ(Manager().BackupProfile("没有的账套", true), "");
}

TEST_F(ProfileManager, RestoreOfCorruptBackupKeepsOldDatabase) {
    std::string db = Manager().CreateProfile("总店", true);
    Exec(db, "execute procedure updateprofile('old-data')");
    test::WriteFile(dir / "broken.QBK", std::string(100000, 'x'));
    std::string message = MessageOf([&] { Manager().RestoreProfile("总店", (dir / "broken.QBK").string()); });
    EXPECT_EQ(message.rfind("恢复账套失败！错误信息：", 0), 0u) << message;
    EXPECT_GT(message.size(), std::string("恢复账套失败！错误信息：").size());
    EXPECT_EQ(Version(db), "old-data");
    EXPECT_FALSE(fs::exists(Manager().SafetyCopyName("总店")));
}

TEST_F(ProfileManager, RestoreReplacesTheDatabaseWithTheBackup) {
    std::string db = Manager().CreateProfile("总店", true);
    std::string backup = Manager().BackupProfile("总店", false, (dir / "keep.QBK").string());
    Exec(db, "execute procedure updateprofile('changed')");
    Manager().RestoreProfile("总店", backup);
    EXPECT_EQ(Version(db), test::kTemplateVersion);
    EXPECT_EQ(MessageOf([&] { Manager().RestoreProfile("总店", (dir / "none.QBK").string()); }),
              "备份文件 " + (dir / "none.QBK").string() + " 不存在！");
    EXPECT_EQ(MessageOf([&] { Manager().RestoreProfile("别的", backup); }), "账套 别的 不存在！");
}

TEST_F(ProfileManager, ClientBackupFilesStayInTheBackupFolder) {
    EXPECT_EQ(Manager().ClientBackupFile("a.QBK"), ServerObject().GetBackupPath() + "/a.QBK");
    for (std::string bad : {"../a.QBK", "/etc/passwd", "x/a.QBK", "..", "", "a\\b.QBK"})
        EXPECT_THROW(Manager().ClientBackupFile(bad), Exception) << bad;
}

TEST_F(ProfileManager, SchedulerBacksUpTheRestWhenOneFails) {
    Manager().CreateProfile("总店", true);
    test::WriteFile(dir / "Server/Data/bad.qdb", "not a database");
    Manager().AddProfile("坏 账套", Server("Data/bad.qdb"), "SYSDBA", "x");
    auto& so = ServerObject();
    so.BackupProfiles = JoinProfileNames({"坏 账套", "总店"});
    so.LastBackupTime = TDateTime(0);
    so.BackupTime = TDateTime(0);
    so.BackupTimeType = 0;
    so.AutoBackup = true;
    TDateTime now = EncodeDateTime(2024, 1, 2, 3, 0, 0, 0);
    Manager().SetClock([&] { return now; });
    std::vector<std::string> logged;
    SetLogSink([&](const std::string& line) { logged.push_back(line); });
    {
        TqxServerScheduler scheduler(so, [&] { return now; }, std::chrono::milliseconds(0));
        EXPECT_TRUE(scheduler.OnTimer());
        EXPECT_FALSE(scheduler.OnTimer());  // not again the same day
    }
    SetLogSink({});
    EXPECT_TRUE(fs::exists(so.GetBackupPath() + "/2024-01-02/总店-2024-01-02_03-00-00.QBK"));
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find("坏 账套"), std::string::npos);
    TqxServerObject reread;
    EXPECT_EQ(reread.LastBackupTime, now);
}

TEST_F(ProfileManager, ClockGoingBackResetsTheLastRunWithoutABackup) {
    auto& so = ServerObject();
    so.LastBackupTime = EncodeDate(2030, 1, 1);
    TDateTime now = EncodeDateTime(2024, 1, 2, 3, 0, 0, 0);
    TqxServerScheduler scheduler(so, [&] { return now; }, std::chrono::milliseconds(0));
    EXPECT_FALSE(scheduler.OnTimer());
    EXPECT_EQ(so.LastBackupTime, now);
}

TEST_F(ProfileManager, StoredFunctionsOfTheTemplateAreFound) {
    EXPECT_TRUE(TqxServerDBUtils::CheckUDF(Server("Template/Template.qdb")));
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (dir / "bare.qdb").string();
    att.Create(p);
    att.Detach();
    EXPECT_FALSE(TqxServerDBUtils::CheckUDF(p.database));
    EXPECT_TRUE(TqxServerDBUtils::FirebirdRunning());
}
