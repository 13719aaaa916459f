#include <dlfcn.h>
#include <gtest/gtest.h>
#include <ibase.h>

#include <filesystem>
#include <thread>

#include "qxFormat.h"
#include "qxProfileFile.h"
#include "qxServerClasses.h"
#include "qxServerUtils.h"
#include "qxTestSupport.h"
#include "qxXml.h"

namespace fs = std::filesystem;
using namespace qx;

namespace {
struct ServerRoot : ::testing::Test {
    test::TempDir dir;
    void SetUp() override {
        fs::create_directories(dir / "Config");
        SetServerProgramFolder(dir.path().string());
    }
    void TearDown() override { TqxServerObject::DestroyInstance(); }
    std::string Config() const { return (dir / "Config/qxServer.xml").string(); }
};
}  // namespace

TEST_F(ServerRoot, NoConfigFileGivesTheStartDefaults) {
    fs::remove_all(dir / "Config");
    TqxServerObject s;
    EXPECT_EQ(s.HTTPPort, 7798);
    EXPECT_EQ(s.TCPPort, 7796);
    EXPECT_TRUE(s.LogIt);
    EXPECT_TRUE(s.AutoBackup);
    EXPECT_EQ(s.BackupDay, 0);
    EXPECT_EQ(s.BackupWeek, 0);
    EXPECT_EQ(s.LastBackupTime.value, 0.0);
    EXPECT_EQ(s.GetBackupPath(), dir.path().string() + "/Data/自动备份");
    EXPECT_EQ(s.GetLockFolder(), dir.path().string() + "/Data/.lock");
    EXPECT_EQ(s.EngineTimeout, 30);
    EXPECT_EQ(s.MaxConnectionsPerAddress, 64);
    EXPECT_EQ(s.UserBufferPercent, 25);
    EXPECT_EQ(s.ReserveBufferPercent, 25);
}

TEST_F(ServerRoot, MissingElementsTakeTheirDefaults) {
    test::WriteFile(Config(), "<?xml version=\"1.0\" encoding=\"GB2312\"?><qxServer><HTTPPort>9000</HTTPPort>"
                              "<BackupTimeType>x</BackupTimeType></qxServer>");
    TqxServerObject s;
    EXPECT_EQ(s.HTTPPort, 9000);
    EXPECT_FALSE(s.LogIt);
    EXPECT_EQ(s.BackupTimeType, 0);
    EXPECT_EQ(s.BackupDay, 1);
    EXPECT_EQ(s.BackupWeek, 1);
    DateParts now = DecodeDateTime(Now());
    EXPECT_EQ(s.LastBackupTime, EncodeDate(now.year, 1, 1));
    EXPECT_EQ(s.BackupPath, dir.path().string() + "/Data/自动备份");
    EXPECT_FALSE(s.SaveSQL);
}

TEST_F(ServerRoot, SavedConfigReadsBackWithTheFileForms) {
    {
        TqxServerObject s;
        s.BackupTime = EncodeTime(2, 0, 0, 0);
        s.LastBackupTime = EncodeDate(2012, 5, 3);
        s.BackupTimeType = 1;
        s.BackupWeek = 4;
        s.LockFolder = "/run/qx/lock";
        s.EngineTimeout = 45;
        s.MaxConnectionsPerAddress = 300;
        s.UserBufferPercent = 40;
        s.ReserveBufferPercent = 10;
        s.SaveSQL = true;
        s.SaveConfig();
    }
    std::string text = test::ReadFile(Config());
    EXPECT_NE(text.find("<BackupTime>1899-12-30T02:00:00.000Z</BackupTime>"), std::string::npos);
    EXPECT_NE(text.find("<LastBackupTime>2012-05-03</LastBackupTime>"), std::string::npos);
    EXPECT_NE(text.find("<LogIt>True</LogIt>"), std::string::npos);
    TqxServerObject s;
    EXPECT_EQ(s.BackupTime, EncodeTime(2, 0, 0, 0));
    EXPECT_EQ(s.BackupWeek, 4);
    EXPECT_EQ(s.BackupTimeType, 1);
    EXPECT_EQ(s.GetLockFolder(), "/run/qx/lock");
    EXPECT_EQ(s.EngineTimeout, 45);
    EXPECT_EQ(s.MaxConnectionsPerAddress, 300);
    EXPECT_EQ(s.UserBufferPercent, 40);
    EXPECT_EQ(s.ReserveBufferPercent, 10);
    EXPECT_TRUE(s.SaveSQL) << text;
}

TEST_F(ServerRoot, BackupListKeepsNamesWithBlanksWhole) {
    TqxServerObject s;
    s.AddBackupProfile("总店");
    s.AddBackupProfile("North Shop");
    s.AddBackupProfile("总店");
    TqxServerObject again;
    TStringList list;
    again.GetAutoBackupProfileList(list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0], "总店");
    EXPECT_EQ(list[1], "North Shop");
}

TEST(ProfileNames, QuotedAsTheListWritesThem) {
    struct Case {
        std::vector<std::string> names;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"总店"}, "总店"},
        {{"A", "B C"}, "A,\"B C\""},
        {{"a\"b", "x,y", ""}, "\"a\"\"b\",\"x,y\",\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinProfileNames(c.names), c.text);
        if (!c.names.empty() && !c.names.back().empty()) {
            EXPECT_EQ(SplitProfileNames(c.text), c.names);
        }
    }
}

TEST_F(ServerRoot, ProfileListSavesTheReservedFlagAndKeepsTheServerPart) {
    std::vector<data::ConnectionDefinition> defs = {
        {"orVEX", "IBDAC?Database=/x/orvex.qdb;UserID=SYSDBA;Password=p;", false, ""},
        {"总店", "IBDAC?Server=host;Database=/x/zd.qdb;UserID=U;Password=P;;Dialect=3;Charset=GB_2312", false, ""},
    };
    SaveConnectionsFile(TqxServerUtils::ProfileXMLFileName(), defs);
    TqxProfileList list;
    list.Load();
    ASSERT_EQ(list.GetProfileCount(), 2);
    EXPECT_EQ(list.FindProfile("总店")->Server, "host");
    EXPECT_EQ(list.FindProfile("总店")->Version, "文件不存在");
    EXPECT_FALSE(list.ProfileExists("总店"));
    EXPECT_EQ(list.ProfileNames(), std::vector<std::string>{"总店"});
    list.Save();
    auto saved = LoadConnectionsFile(TqxServerUtils::ProfileXMLFileName());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_TRUE(saved[0].isDefault);
    EXPECT_FALSE(saved[1].isDefault);
    EXPECT_EQ(saved[1].connectionString,
              "IBDAC?Server=host;Database=/x/zd.qdb;UserID=U;Password=P;;Dialect=3;Charset=GB_2312");
}

TEST_F(ServerRoot, RemovedDefinitionIsGoneForEveryCaller) {
    TqxProfileList list;
    list.AddProfile({"A", "", "/missing/a.qdb", "SYSDBA", "p", "", 0});
    list.AddProfile({"a", "", "/missing/b.qdb", "SYSDBA", "p", "", 0});  // file missing: appended
    EXPECT_EQ(list.GetProfileCount(), 2);
    EXPECT_EQ(list.FindProfile("A")->Database, "/missing/a.qdb");
    list.RemoveProfile("A");
    EXPECT_EQ(list.GetProfileCount(), 0);
    EXPECT_FALSE(list.FindProfile("a"));
    EXPECT_FALSE(list.RefreshProfileVersions(false));
}

TEST_F(ServerRoot, ProfileListPushesDefinitionsToTheConnectionManager) {
    data::ConnectionManager cm;
    TqxProfileList list(&cm);
    list.AddProfile({"总店", "", "/missing/zd.qdb", "SYSDBA", "p", "", 0});
    list.Save();
    EXPECT_TRUE(cm.HasDefinition("总店"));
    list.RemoveProfile("总店");
    list.Save();
    EXPECT_FALSE(cm.HasDefinition("总店"));
}

TEST(ServerUtils, ProfileNamesOfAnXmlText) {
    TStringList names;
    TqxServerUtils::GetProfileNames("<r><Profiles><p><ProfileName>总店</ProfileName></p><p/></Profiles></r>", names);
    ASSERT_EQ(names.Count(), 2u);
    EXPECT_EQ(names[0], "总店");
    EXPECT_EQ(names[1], "");
    TqxServerUtils::GetProfileNames("", names);
    EXPECT_EQ(names.Count(), 0u);
}

TEST(ServerUtils, ConditionsMapOneToOneAndOthersToEquality) {
    for (int c = 1; c <= 10; ++c) EXPECT_EQ(static_cast<int>(TqxServerUtils::GetDACondition(c)), c);
    for (int c : {0, 11, -1, 99}) EXPECT_EQ(TqxServerUtils::GetDACondition(c), data::Condition::pcEqual);
}

TEST(ServerUtils, ParamListOrderByMustComeLast) {
    data::WhereBuilder where(std::vector<data::FieldDef>{});
    std::vector<data::QueryParam> params(2);
    params[0].ParamName = "Order by";
    params[0].ParamValue = Variant("");
    params[1].ParamName = "";
    EXPECT_THROW(
        {
            try {
                TqxServerDBUtils::ParamListToDAWhere(params, where);
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Order by 参数只能在最后！");
                throw;
            }
        },
        Exception);
}

// No client library lies beside the program: the version is that of the library loaded.
TEST(ServerUtils, ClientVersionWithoutANameIsTheLoadedLibrarys) {
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&isc_get_client_version), &info), 0);
    // libfbclient.so.2 -> libfbclient.so.3.0.11
    const std::string file = fs::canonical(info.dli_fname).filename().string();
    const std::string soVersion = file.substr(file.find(".so.") + 4);
    const std::string version = TqxServerDBUtils::FBClientVersion();
    EXPECT_EQ(version.rfind(soVersion + ".", 0), 0u) << version << " " << file;
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    EXPECT_EQ(TqxServerDBUtils::FBClientVersion(info.dli_fname), "") << "no version mark of ours in it";
}

TEST(ServerUtils, DateTextsParse) {
    EXPECT_EQ(qxStrToDate("2012-05-03"), EncodeDate(2012, 5, 3));
    EXPECT_THROW(qxStrToDate("not a date"), EConvertError);
}

TEST_F(ServerRoot, FirstStartRunsAtOnceOnTheTimerAndWritesTheConfiguration) {
    fs::remove_all(dir / "Config");
    TqxServerObject so;
    EXPECT_EQ(so.LastBackupTime.value, 0.0);
    {
        TqxServerScheduler scheduler(so, {}, std::chrono::milliseconds(10));
        auto last = [&] {
            std::lock_guard lk(so);
            return so.LastBackupTime.value;
        };
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (last() == 0.0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(so.LastBackupTime.value, 0.0);
    EXPECT_TRUE(fs::exists(Config()));
}

TEST_F(ServerRoot, DemoDefinitionWithoutItsFileIsPointedAtTheDemoDatabase) {
    SaveConnectionsFile(TqxServerUtils::ProfileXMLFileName(),
                        {{"演示账套", "IBDAC?Database=/gone/demo.qdb;UserID=SYSDBA;", false, ""}});
    TqxServerDBUtils::InitDemoDB();
    auto defs = LoadConnectionsFile(TqxServerUtils::ProfileXMLFileName());
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(data::ConnectionString::Parse(defs[0].connectionString).database,
              dir.path().string() + "/Data/Demo.QDB");
}
