// qxMakeDb: the database files of the build and the tool run on small sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>

#include "qxBuildVersion.h"
#include "qxFbScript.h"
#include "qxFbServices.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::fb;
namespace fs = std::filesystem;

namespace {

ConnectionParams ParamsFor(const fs::path& file) {
    ConnectionParams p;
    p.database = file.string();
    return p;
}

int RunTool(const fs::path& source, const fs::path& out) {
    std::string cmd = std::string("\"") + QX_MAKEDB + "\" --source \"" + source.string() + "\" --out \"" +
                      out.string() + "\" >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

int64_t Count(Transaction& tr, const std::string& sql) { return QueryValue(tr, sql).AsInt64(); }

}  // namespace

TEST(MakeDb, BuildOutputsExistAndAttach) {
    const fs::path server = QX_DB_OUT;
    test::TempDir dir;
    // Work on copies: the embedded engine gives a file to one process at a time,
    // and the build's own files stay as the build made them.
    for (const char* name : {"Template/Template.qdb", "Data/Demo.QDB"}) {
        ASSERT_TRUE(fs::exists(server / name)) << name;
        fs::path copy = dir / fs::path(name).filename();
        fs::copy_file(server / name, copy);
        Attachment att;
        att.Attach(ParamsFor(copy));
        Transaction tr(att);
        EXPECT_EQ(QueryValue(tr, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE").AsString(), "GB_2312");
        EXPECT_EQ(Count(tr, "SELECT MON$PAGE_SIZE FROM MON$DATABASE"), 16384);
        // The procedure sources are enciphered: none readable in a copy.
        EXPECT_EQ(Count(tr, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND "
                            "RDB$PROCEDURE_SOURCE IS NOT NULL"),
                  0)
            << name;
        EXPECT_EQ(Count(tr, "SELECT COUNT(*) FROM PROCEDURES_SOURCE"),
                  Count(tr, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"))
            << name;
    }
    ASSERT_TRUE(fs::exists(server / "Template/Profile.Qbk"));
    fs::copy_file(server / "Template/Profile.Qbk", dir / "Profile.Qbk");
    Restore((dir / "Profile.Qbk").string(), ParamsFor(dir / "restored.qdb"), RestoreMode::Create);
    Attachment att;
    att.Attach(ParamsFor(dir / "restored.qdb"));
    att.Detach();
}

TEST(MakeDb, DemoDatabaseHoldsEveryObjectDeclaredInDb) {
    // Every table, procedure, function, generator and exception that db/ creates.
    const std::regex create(R"(^\s*(?:CREATE|RECREATE)\s+(?:OR\s+ALTER\s+)?(TABLE|PROCEDURE|FUNCTION|SEQUENCE|GENERATOR|EXCEPTION)\s+"?([A-Za-z0-9_$]+))",
                            std::regex::icase);
    std::vector<std::pair<std::string, std::string>> declared;
    for (const char* sub : {"schema", "demo"}) {
        fs::path folder = fs::path(QX_DB_SOURCE) / sub;
        if (!fs::is_directory(folder)) continue;
        for (const auto& e : fs::directory_iterator(folder)) {
            if (e.path().extension() != ".sql") continue;
            for (const ScriptStatement& s : SplitScript(test::ReadFile(e.path()), e.path().filename().string())) {
                std::smatch m;
                if (std::regex_search(s.text, m, create)) {
                    std::string kind = m[1], name = m[2];
                    std::transform(kind.begin(), kind.end(), kind.begin(), ::toupper);
                    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
                    declared.emplace_back(kind, name);
                }
            }
        }
    }
    ::testing::Test::RecordProperty("declared", static_cast<int>(declared.size()));
    test::TempDir dir;
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", dir / "demo.qdb");
    Attachment att;
    att.Attach(ParamsFor(dir / "demo.qdb"));
    Transaction tr(att);
    Statement rel(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N");
    Statement proc(tr, "SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N");
    Statement func(tr, "SELECT COUNT(*) FROM RDB$FUNCTIONS WHERE RDB$FUNCTION_NAME = :N");
    Statement gen(tr, "SELECT COUNT(*) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = :N");
    Statement exc(tr, "SELECT COUNT(*) FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = :N");
    for (const auto& [kind, name] : declared) {
        Statement& q = kind == "TABLE"       ? rel
                       : kind == "PROCEDURE" ? proc
                       : kind == "FUNCTION"  ? func
                       : kind == "EXCEPTION" ? exc
                                             : gen;
        q.Set("N", name);
        q.Execute();
        ASSERT_TRUE(q.Fetch());
        EXPECT_EQ(q.GetInt64(0), 1) << kind << " " << name;
        q.Close();
    }
}

TEST(MakeDb, BuildsTemplateBackupAndDemoFromSources) {
    test::TempDir dir;
    fs::create_directories(dir / "src/schema");
    fs::create_directories(dir / "src/demo");
    test::WriteFile(dir / "src/schema/20_rows.sql", "INSERT INTO GOODS VALUES (1, '模板');\n");
    test::WriteFile(dir / "src/schema/10_tables.sql", "CREATE TABLE GOODS (ID INTEGER, NAME_ VARCHAR(20));\n");
    test::WriteFile(dir / "src/demo/10_goods.sql", "INSERT INTO GOODS VALUES (2, '演示商品');\nCOMMIT;\n");
    ASSERT_EQ(RunTool(dir / "src", dir / "out"), 0);
    struct Case {
        const char* file;
        int64_t rows;
    };
    for (Case c : {Case{"out/Template/Template.qdb", 1}, Case{"out/Data/Demo.QDB", 2}}) {
        Attachment att;
        att.Attach(ParamsFor(dir / c.file));
        Transaction tr(att);
        EXPECT_EQ(Count(tr, "SELECT COUNT(*) FROM GOODS"), c.rows) << c.file;
    }
    Restore((dir / "out/Template/Profile.Qbk").string(), ParamsFor(dir / "r.qdb"), RestoreMode::Create);
    Attachment att;
    att.Attach(ParamsFor(dir / "r.qdb"));
    Transaction tr(att);
    EXPECT_EQ(Count(tr, "SELECT COUNT(*) FROM GOODS"), 1);
}

TEST(MakeDb, EmptySourceGivesEmptyDatabases) {
    test::TempDir dir;
    fs::create_directories(dir / "src");
    ASSERT_EQ(RunTool(dir / "src", dir / "out"), 0);
    Attachment att;
    att.Attach(ParamsFor(dir / "out/Data/Demo.QDB"));
    Transaction tr(att);
    EXPECT_EQ(Count(tr, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0"), 0);
}

TEST(MakeDb, FailingScriptLeavesNoOutput) {
    test::TempDir dir;
    fs::create_directories(dir / "src/schema");
    test::WriteFile(dir / "src/schema/10_bad.sql", "CREATE TABLE;\n");
    EXPECT_NE(RunTool(dir / "src", dir / "out"), 0);
    EXPECT_FALSE(fs::exists(dir / "out/Template/Template.qdb"));
    EXPECT_FALSE(fs::exists(dir / "out/Template/Template.qdb.part"));
    EXPECT_FALSE(fs::exists(dir / "out/Data/Demo.QDB"));
}

TEST(MakeDb, DemoDatabaseHoldsSettingsVersionRowsAndDemoData) {
    test::TempDir dir;
    fs::copy_file(fs::path(QX_DB_OUT) / "Data/Demo.QDB", dir / "demo.qdb");
    Attachment att;
    att.Attach(ParamsFor(dir / "demo.qdb"));
    Transaction tr(att);
    // The account set's settings (41 of them travel to clients) and the version rows, for shop 2.
    EXPECT_GE(Count(tr, "SELECT COUNT(*) FROM SYSCONFIG WHERE SHOPID = 2 AND NAME_ NOT STARTING WITH 'Profile'"), 41);
    EXPECT_EQ(QueryValue(tr, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'").AsString(), QX_VERSION_TEXT);
    EXPECT_EQ(QueryValue(tr, "SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileSeriesType'").AsString(), "1");
    EXPECT_GE(Count(tr, "SELECT COUNT(*) FROM GOODS"), 5);
    EXPECT_GE(Count(tr, "SELECT COUNT(*) FROM PARTNER"), 3);
    EXPECT_GE(Count(tr, "SELECT COUNT(*) FROM STOREHOUSE"), 2);
    EXPECT_GE(Count(tr, "SELECT COUNT(*) FROM EMPLOYEES"), 2);
}
