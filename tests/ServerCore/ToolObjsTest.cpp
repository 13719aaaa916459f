#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "AES.h"
#include "ServerCoreFixture.h"
#include "qxDBCrypt.h"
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
    // Name -> text of a two-column query.
    static std::map<std::string, std::string> Pairs(const std::string& db, const std::string& sql) {
        std::map<std::string, std::string> r;
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = db;
        att.Attach(p);
        fb::Transaction tr(att);
        {
            fb::Statement st(tr, sql);
            st.Execute();
            while (st.Fetch()) r[st.Get(0).AsStringDef("")] = st.Get(1).AsStringDef("<null>");
        }
        tr.Commit();
        return r;
    }
    static std::map<std::string, std::string> CatalogueSources(const std::string& db) {
        return Pairs(db, "SELECT TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE "
                         "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$PACKAGE_NAME IS NULL");
    }
    // A small plain account set: its version, the sources table and two procedures,
    // the second calling the first.
    std::string SmallSet(const std::string& version) {
        const std::string db = (dir / "small.qdb").string();
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = db;
        att.Create(p);
        for (const std::string& sql : std::vector<std::string>{"CREATE TABLE SYSCONFIG (NAME_ VARCHAR(40), CURVALUE VARCHAR(100))",
              "CREATE TABLE PROCEDURES_SOURCE (PROCEDURE_NAME VARCHAR(63) NOT NULL PRIMARY KEY, PROCEDURE_SOURCE BLOB "
              "SUB_TYPE TEXT)",
              "INSERT INTO SYSCONFIG VALUES ('ProfileVersion', '" + version + "')",
              "CREATE PROCEDURE P_NAME (ID INTEGER) RETURNS (NAME_ VARCHAR(20)) AS\nBEGIN\n  /* 商品名称 */\n  NAME_ = "
              "'商品' || ID;\n  SUSPEND;\nEND",
              "CREATE PROCEDURE P_NAMES RETURNS (NAME_ VARCHAR(20)) AS\nBEGIN\n  SELECT NAME_ FROM P_NAME(7) INTO "
              ":NAME_;\n  SUSPEND;\nEND"})
            att.ExecuteImmediate(sql);
        att.Detach();
        return db;
    }
    static std::map<std::string, std::string> Ciphers(const std::string& db) {
        return Pairs(db, "SELECT TRIM(PROCEDURE_NAME), PROCEDURE_SOURCE FROM PROCEDURES_SOURCE");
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

// An account set made from the template carries its procedure sources enciphered
// and its procedures run; deciphering gives every procedure a text, enciphering
// hides exactly that text again, and either one on a database already in that
// state changes nothing.
TEST_F(ToolObjects, ProcedureSourcesAreEncipheredAndDecipheredWhole) {
    const std::string db = Database();
    auto hidden = CatalogueSources(db);
    ASSERT_GT(hidden.size(), 100u);
    for (const auto& [name, text] : hidden) EXPECT_EQ(text, "<null>") << name;
    EXPECT_TRUE(TqxDBCryptor::HasEncrypted(db));
    EXPECT_EQ(Ciphers(db).size(), hidden.size());
    Exec(db, "EXECUTE PROCEDURE UPDATEPROFILE('5.0.0.231')");
    EXPECT_EQ(Version(db), "5.0.0.231");

    const auto read = TqxDBCryptor::HiddenSources(db);
    EXPECT_EQ(CatalogueSources(db), hidden) << "reading the texts changed the catalogue";
    TqxDBCryptor::DecryptDB(db);
    const auto plain = CatalogueSources(db);
    EXPECT_EQ(read, plain) << "the texts read differ from those deciphered";
    EXPECT_FALSE(TqxDBCryptor::HasEncrypted(db));
    for (const auto& [name, text] : plain) EXPECT_NE(text.find("END"), std::string::npos) << name;
    TqxDBCryptor::DecryptDB(db);
    EXPECT_EQ(CatalogueSources(db), plain);

    TqxDBCryptor::EncryptDB(db);
    const auto ciphers = Ciphers(db);
    ASSERT_EQ(ciphers.size(), plain.size());
    for (const auto& [name, cipher] : ciphers)
        EXPECT_EQ(DecryptString(cipher, CipherKeys().procedureSourceKey), plain.at(name)) << name;
    for (const auto& [name, text] : CatalogueSources(db)) EXPECT_EQ(text, "<null>") << name;
    TqxDBCryptor::EncryptDB(db);
    EXPECT_EQ(Ciphers(db), ciphers);
}

// Texts come back exactly; an account set up to 5.0.0.210 was enciphered with the
// older key; a text that does not decipher leaves the account set as it was; the
// row of a procedure that is gone is dropped with the others.
TEST_F(ToolObjects, OlderAccountSetsDecipherWithTheOlderKeyAndABadTextChangesNothing) {
    const std::string db = SmallSet("5.0.0.210");
    const auto plain = CatalogueSources(db);
    TqxDBCryptor::EncryptDB(db);
    TqxDBCryptor::DecryptDB(db);
    EXPECT_EQ(CatalogueSources(db), plain) << "the key of the version deciphers what the program enciphered";
    EXPECT_TRUE(Ciphers(db).empty());

    auto hide = [&](const std::string& key) {
        Exec(db, "DELETE FROM PROCEDURES_SOURCE");
        for (const auto& [name, text] : plain) {
            Exec(db, "INSERT INTO PROCEDURES_SOURCE VALUES ('" + name + "', '" + EncryptString(text, key) + "')");
            if (CatalogueSources(db).at(name) != "<null>")
                Exec(db, "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE RDB$PROCEDURE_NAME = '" + name +
                             "'");
        }
    };
    hide(CipherKeys().procedureSourceKey);
    try {
        TqxDBCryptor::DecryptDB(db);
        ADD_FAILURE() << "a text of the newer key deciphered as an older account set's";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("的源码不能解密"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Ciphers(db).size(), 2u);
    for (const auto& [name, text] : CatalogueSources(db)) EXPECT_EQ(text, "<null>") << name;

    hide(CipherKeys().menuKey);
    Exec(db, "INSERT INTO PROCEDURES_SOURCE VALUES ('P_GONE', '" + EncryptString("BEGIN END", CipherKeys().menuKey) +
                 "')");
    TqxDBCryptor::DecryptDB(db);
    EXPECT_EQ(CatalogueSources(db), plain);
    EXPECT_TRUE(Ciphers(db).empty());

    EXPECT_THROW(TqxDBCryptor::EncryptDB((dir / "none.qdb").string()), Exception);
    try {
        TqxDBCryptor::DecryptDB((dir / "none.qdb").string());
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "没有指定数据库文件或数据库文件不存在！");
    }
}

// An upgrade reads the enciphered texts without deciphering the account set,
// changes it and stamps a version of the newer key: every text is enciphered
// again under that key, the ones it redefined as they now stand, the row of a
// procedure it dropped goes, and a text that does not decipher is refused.
TEST_F(ToolObjects, TextsReadBeforeAnUpgradeAreEncipheredAgainUnderTheNewVersionsKey) {
    const std::string db = SmallSet("5.0.0.210");
    const auto plain = CatalogueSources(db);
    Exec(db, "CREATE PROCEDURE P_GONE AS BEGIN END");
    TqxDBCryptor::EncryptDB(db);
    const auto texts = TqxDBCryptor::HiddenSources(db);
    ASSERT_EQ(texts.size(), 3u);
    for (const auto& [name, text] : plain) EXPECT_EQ(texts.at(name), text) << name;
    EXPECT_EQ(Ciphers(db).size(), 3u);

    Exec(db, "ALTER PROCEDURE P_NAME (ID INTEGER) RETURNS (NAME_ VARCHAR(20)) AS\nBEGIN\n  NAME_ = '新' || ID;\n  "
             "SUSPEND;\nEND");
    Exec(db, "DROP PROCEDURE P_GONE");
    Exec(db, "UPDATE SYSCONFIG SET CURVALUE = '5.0.0.231' WHERE NAME_ = 'ProfileVersion'");
    TqxDBCryptor::EncryptWith(db, texts);
    const auto ciphers = Ciphers(db);
    ASSERT_EQ(ciphers.size(), 2u);
    EXPECT_EQ(DecryptString(ciphers.at("P_NAMES"), CipherKeys().procedureSourceKey), plain.at("P_NAMES"));
    EXPECT_NE(DecryptString(ciphers.at("P_NAME"), CipherKeys().procedureSourceKey).find("'新' || ID"), std::string::npos);
    for (const auto& [name, text] : CatalogueSources(db)) EXPECT_EQ(text, "<null>") << name;

    Exec(db, "UPDATE PROCEDURES_SOURCE SET PROCEDURE_SOURCE = '" + EncryptString("BEGIN END", CipherKeys().menuKey) +
                 "' WHERE PROCEDURE_NAME = 'P_NAMES'");
    try {
        TqxDBCryptor::HiddenSources(db);
        ADD_FAILURE() << "a text of the older key read as a newer account set's";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("存储过程P_NAMES的源码不能解密"), std::string::npos) << e.what();
    }
}

// The demo account set is enciphered as it is prepared; the file it is copied from stays.
TEST_F(ToolObjects, PreparedDemoAccountSetIsEnciphered) {
    const std::string db = SmallSet("5.0.0.230");
    fs::create_directories(dir / "DB");
    fs::create_directories(dir / "work");
    fs::copy_file(db, dir / "DB/Orvex.FDB");
    const fs::path was = fs::current_path();
    fs::current_path(dir / "work");
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{was};
    TqxDemoDBCreator c;
    c.PrepareDBFile();
    EXPECT_TRUE(TqxDBCryptor::HasEncrypted((dir / "DB/Demo.QDB").string()));
    EXPECT_EQ(CatalogueSources((dir / "DB/Demo.QDB").string()).at("P_NAMES"), "<null>");
    EXPECT_FALSE(TqxDBCryptor::HasEncrypted((dir / "DB/Orvex.FDB").string()));
}

// A procedure redefined by hand after its sources were enciphered holds its new
// text in the catalogue while its row keeps the old one, which no longer fits its
// header: it stays as it stands and the row goes. Where the catalogue holds no
// text, a text that deciphers but does not compile is told apart from a wrong key.
TEST_F(ToolObjects, ProcedureRedefinedAfterEncipheringKeepsItsNewText) {
    const std::string db = SmallSet("5.0.0.230");
    const auto plain = CatalogueSources(db);
    TqxDBCryptor::EncryptDB(db);
    const auto ciphers = Ciphers(db);
    const std::string redefine = "ALTER PROCEDURE P_NAMES RETURNS (TITLE VARCHAR(20)) AS\nBEGIN\n  TITLE = '新';\n  SUSPEND;\nEND";
    Exec(db, redefine);
    const std::string fresh = CatalogueSources(db).at("P_NAMES");
    ASSERT_NE(fresh, "<null>");

    TqxDBCryptor::DecryptDB(db);
    EXPECT_TRUE(Ciphers(db).empty());
    EXPECT_EQ(CatalogueSources(db).at("P_NAMES"), fresh);
    EXPECT_EQ(CatalogueSources(db).at("P_NAME"), plain.at("P_NAME"));
    EXPECT_EQ(Pairs(db, "SELECT 1, TITLE FROM P_NAMES").at("1"), "新");

    // the old row back and the new text gone from the catalogue: the text deciphers and does not compile
    for (const auto& [name, cipher] : ciphers)
        Exec(db, "INSERT INTO PROCEDURES_SOURCE VALUES ('" + name + "', '" + cipher + "')");
    Exec(db, "UPDATE RDB$PROCEDURES SET RDB$PROCEDURE_SOURCE = NULL WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    try {
        TqxDBCryptor::DecryptDB(db);
        ADD_FAILURE() << "an old text compiled under the new header";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "存储过程P_NAMES的源码解密后不能按账套中的定义编译，账套保持加密！");
    }
    EXPECT_EQ(Ciphers(db), ciphers);
    for (const auto& [name, text] : CatalogueSources(db)) EXPECT_EQ(text, "<null>") << name;
}
