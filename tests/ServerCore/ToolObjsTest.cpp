#include <gtest/gtest.h>

#include <filesystem>

#include "ServerCoreFixture.h"
#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxProfileFile.h"
#include "qxServerUtils.h"
#include "qxToolObjs.h"

namespace fs = std::filesystem;
using namespace qx;

namespace {
class ToolObjects : public test::InstallRoot {
protected:
    std::string Database() {
        std::string db = (dir / "tool.qdb").string();
        fb::ConnectionParams p;
        p.database = db;
        fb::Restore(Server("Template/Profile.Qbk"), p, fb::RestoreMode::Create);
        return db;
    }
};
}  // namespace

TEST_F(ToolObjects, ToolObjectsShareOneMainModuleAndKeepTheOpenConnection) {
    std::string db = Database();
    TqxToolObject a;
    a.SetDBFileName(db);
    auto* handle = a.Database().Handle();
    TqxToolObject b;
    b.SetDBFileName(db);
    EXPECT_EQ(&a.Database(), &b.Database());
    EXPECT_EQ(b.Database().Handle(), handle);
    int64_t first = a.GetId();
    EXPECT_EQ(a.GetId(), first + 1);
    EXPECT_THROW(a.SetDBFileName((dir / "missing.qdb").string()), fb::FbError);
    a.SetDBFileName(db);  // usable again
    EXPECT_GT(a.GetId(), first);
}

TEST_F(ToolObjects, StylesExportAndImportByActionName) {
    std::string db = Database();
    TqxDBCreator c;
    c.ActionList.Add("42=销售单");
    c.SetDBFileName(db);
    fs::create_directories(dir / "in");
    test::WriteFile(dir / "in/销售单.rpt", "layout-1");
    test::WriteFile(dir / "in/未知.rpt", "ignored");
    c.DoImportStyles((dir / "in").string());
    test::WriteFile(dir / "in/销售单.rpt", "layout-2");
    c.DoImportStyles((dir / "in").string());  // replaces the layout, keeps the row
    fs::create_directories(dir / "out");
    test::WriteFile(dir / "out/old.rpt", "stale");
    c.DoExportStyles((dir / "out").string());
    EXPECT_FALSE(fs::exists(dir / "out/old.rpt"));
    EXPECT_EQ(test::ReadFile(dir / "out/销售单.rpt"), "layout-2");
    EXPECT_FALSE(fs::exists(dir / "out/未知.rpt"));
    EXPECT_EQ(c.GetActionIdByName("销售单"), 42);
    EXPECT_EQ(c.GetActionIdByName("x"), -1);
}

TEST_F(ToolObjects, FullPathsBelowTheProgramFolder) {
    EXPECT_EQ(TqxDBCreator::GetFullPath("styles"), Server("styles"));
    EXPECT_EQ(TqxDBCreator::GetFullPath("../styles"), Server("../styles"));
    EXPECT_EQ(TqxDBCreator::GetFullPath("/abs/styles"), "/abs/styles");
}

TEST_F(ToolObjects, DemoDefinitionsKeepTheReservedOneAndOneDemo) {
    std::vector<data::ConnectionDefinition> defs = {
        {"Orvex", "IBDAC?Database=/x/o.qdb;", true, ""},
        {"总店", "IBDAC?Database=/x/zd.qdb;", false, ""},
        {"演示账套", "IBDAC?Database=/x/old.qdb;", false, ""},
    };
    SaveConnectionsFile(TqxServerUtils::ProfileXMLFileName(), defs);
    TqxDemoDBCreator c;
    c.DoInitDemoDB();
    auto saved = LoadConnectionsFile(TqxServerUtils::ProfileXMLFileName());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, "Orvex");
    EXPECT_EQ(saved[1].name, "演示账套");
    EXPECT_NE(saved[1].connectionString.find("Database=" + Server("Data/Demo.QDB") + ";"), std::string::npos);
    EXPECT_NE(saved[1].connectionString.find("Dialect=3;Charset=GB_2312;"), std::string::npos);
}

TEST_F(ToolObjects, ClientConfigIsWrittenForTheDemoAccountSet) {
    TqxDemoDBCreator::InitClientConfig((dir / "nowhere").string());
    EXPECT_FALSE(fs::exists(Server("Config/qxClient.xml")));
    TqxDemoDBCreator::InitClientConfig(dir.path().string());
    std::string text = test::ReadFile(Server("Config/qxClient.xml"));
    EXPECT_NE(text.find("encoding=\"GB2312\""), std::string::npos);
    EXPECT_GT(GetCPUCount(), 0);
}
