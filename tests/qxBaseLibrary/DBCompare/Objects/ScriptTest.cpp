// The model's metadata script: header, kinds in their order, SET TERM pairs and
// terminators; one table; the database object and the text helpers.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcIBOptions.h"

using namespace qx::dbc;

namespace {

// A kind object with a fixed definition text.
template <class Base>
class Fixed : public Base {
public:
    // The name goes in through SetObjName once the base part exists. The call needs "this->"
    // because Base is a template parameter, so a bare SetObjName would not be looked up in it.
    Fixed(TCustomObjs* m, const std::string& name, std::string def) : Base(m), def_(std::move(def)) {
        this->SetObjName(name);
    }
    // Returns the constructor's text unchanged, so the tests check what the script puts around a
    // definition, not how a definition is built.
    std::string Def() const override { return def_; }

private:
    std::string def_;
};

// Builds a Fixed<Base> in the model and hands back a plain pointer for setting further fields.
// Callers use it after the local unique_ptr is gone, so it is good only while the model holds the
// object; don't delete it.
template <class Base>
Base* Add(TObjs& m, const std::string& name, const std::string& def) {
    std::unique_ptr<TDbObj> p = std::make_unique<Fixed<Base>>(&m, name, def);
    return static_cast<Base*>(m.AddObj(p, true));
}

// "\n" in expectations stands for CR LF; the script's text is its lines joined.
std::string Crlf(std::string s) {
    std::string r;
    // Expects bare "\n" input: "a\nb" becomes "a\r\nb", but text that already holds "\r\n" would
    // come out as "\r\r\n".
    for (char c : s) r += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return r;
}
// The extra CR LF closes the last line, so an expected text has to end in "\n" as well.
std::string Text(const TStrings& lines) { return JoinLines(lines) + "\r\n"; }

// Shared starting point for the Firebird tests. The character set is given in lower case and is
// expected as GB_2312 in the script, and the password is a real word so that its masking shows.
// Tests that don't want a database name clear it afterwards.
void FirebirdModel(TObjs& m) {
    m.SetDatabaseType(dbInterBase);
    IBOptions(m.ServerOptions).SetServerVersion(st_FireBird_2x);
    IBOptions(m.ServerOptions).SetDbCharSet("gb_2312");
    m.ConnectionOptions->DatabaseName = "/data/shop.qdb";
    m.ConnectionOptions->Password = "secret";
}

}  // namespace

// Compares the whole text, so blank lines count too: a kind without objects still leaves its empty
// line, as the marked "\n" entries show. A change in the order of kinds or in spacing fails here
// first.
TEST(DbcScript, HandBuiltModelWritesTheExactScript) {
    TObjs m;
    FirebirdModel(m);
    // Definitions are passed without a terminator. The expected ";" after the table and view, and
    // the "^" line after the procedure, are added by the extraction.
    auto* t = Add<TTblData>(m, "GOODS", Crlf("CREATE TABLE GOODS (\n  ID INTEGER NOT NULL,\n  NAME VARCHAR(40))"));
    t->Description = "商品";
    t->AddField("NAME")->Description = "名称";
    Add<TViwData>(m, "V_GOODS", Crlf("CREATE VIEW V_GOODS (ID) AS\nSELECT ID FROM GOODS"));
    // The body has its own ";" characters, which is why the script switches to "^" around it;
    // otherwise the statement would end at "N = 1;".
    Add<TPrcData>(m, "P_GOODS", Crlf("CREATE PROCEDURE P_GOODS\nRETURNS (N INTEGER)\nAS\nBEGIN\n  N = 1;\n  SUSPEND;\nEND"));
    TStrings script;
    m.ExtractMetadata(script);
    EXPECT_EQ(Text(script), Crlf(
        "SET NAMES GB_2312;\n\n"
        "SET SQL DIALECT 3;\n\n"
        "CREATE DATABASE '/data/shop.qdb'\n USER 'SYSDBA' PASSWORD '*****'  DEFAULT CHARACTER SET GB_2312;\n\n"
        "\n"   // after the header
        "\n"   // after schemas
        "\n"   // after functions
        "CREATE TABLE GOODS (\n  ID INTEGER NOT NULL,\n  NAME VARCHAR(40));\n"
        "\n"
        "COMMENT ON TABLE GOODS IS\n'商品';\n"
        "\n"
        "COMMENT ON COLUMN GOODS.NAME IS\n'名称';\n"
        "\n"
        "\n"   // after exceptions
        "\n"   // after generators
        "CREATE VIEW V_GOODS (ID) AS\nSELECT ID FROM GOODS;\n"
        "\n"
        "SET TERM ^ ;\n\n"
        "CREATE PROCEDURE P_GOODS\nRETURNS (N INTEGER)\nAS\nBEGIN\n  N = 1;\n  SUSPEND;\nEND\n^\n"
        "\n"
        "SET TERM ; ^\n\n"
        "\n"   // after triggers
        "\n"   // after roles
        "\n")); // after grants
    // With a list passed in, the output goes there and the model's own DescriptionScript stays
    // empty. The tests that call ExtractMetadata() without arguments read that member instead.
    EXPECT_EQ(m.DescriptionScript.size(), 0u);
    EXPECT_EQ(m.Terminator, ";");
    EXPECT_EQ(IBOptions(m.ServerOptions).IBCompareOptions().UpdateDescriptionMode, udSysTables) << "mode restored";
}

TEST(DbcScript, SetTermPairsOnlyAroundPresentBodies) {
    // Counts exact matches only. The CR LF is added because a SET TERM entry carries its own line
    // break inside the list element.
    auto count = [](const TStrings& s, const std::string& line) {
        int n = 0;
        for (const auto& l : s) n += l == line + "\r\n";
        return n;
    };
    TObjs m;
    FirebirdModel(m);
    Add<TTblData>(m, "T", "CREATE TABLE T (ID INTEGER)");
    m.ExtractMetadata();
    EXPECT_EQ(count(m.DescriptionScript, "SET TERM ^ ;"), 0);
    Add<TPrcData>(m, "P", "CREATE PROCEDURE P AS BEGIN END");
    m.ExtractMetadata();
    EXPECT_EQ(count(m.DescriptionScript, "SET TERM ^ ;"), 1);
    EXPECT_EQ(count(m.DescriptionScript, "SET TERM ; ^"), 1);
    Add<TTrgData>(m, "TR", "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN END");
    m.ExtractMetadata();
    // One pair for the procedures and one for the triggers. It also shows that each extraction
    // starts afresh: if the entries piled up, the pair from the previous run would make this 3.
    EXPECT_EQ(count(m.DescriptionScript, "SET TERM ^ ;"), 2);
    const TStrings& s = m.DescriptionScript;
    // Definition and "^" are a single list element joined by CR LF, so searching for the
    // definition alone would find nothing.
    EXPECT_NE(std::find(s.begin(), s.end(), "CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN END\r\n^"), s.end());
}

TEST(DbcScript, DescriptionModeFollowsServerVersion) {
    TObjs m;
    FirebirdModel(m);
    m.ConnectionOptions->DatabaseName.clear();
    // The older version replaces the one set by FirebirdModel, and the description is now expected
    // as DESCRIBE, where 2x gave COMMENT ON.
    IBOptions(m.ServerOptions).SetServerVersion(st_FireBird_15);
    Add<TTblData>(m, "T", "CREATE TABLE T (ID INTEGER)")->Description = "x";
    m.ExtractMetadata();
    const TStrings& s = m.DescriptionScript;
    EXPECT_NE(std::find(s.begin(), s.end(), "DESCRIBE TABLE T\r\n'x';"), s.end());
    // The table and its description stay in the model; only the mask changes, and no entry may
    // then mention DESCRIBE.
    m.CompareObjects = kCmpServerObjects;
    m.ExtractMetadata();
    for (const auto& l : m.DescriptionScript) EXPECT_EQ(l.find("DESCRIBE"), std::string::npos);
}

TEST(DbcScript, HeaderShowsOdsAndConstraintsGroupInOrder) {
    TObjs m;
    FirebirdModel(m);
    m.ConnectionOptions->DatabaseName.clear();
    IBOptions(m.ServerOptions).DatabaseOptions().ODSMajor = 12;
    IBOptions(m.ServerOptions).DatabaseOptions().ServerVersionText = "Firebird 3.0.11";
    // Returns the object so that a caller can set more on it, as the D_UQ line does with SysName.
    auto ctr = [&](const std::string& name, TConstraintType type) {
        auto* c = Add<TCtrData>(m, name, "ALTER TABLE T ADD CONSTRAINT " + name);
        c->SetCtType(type);
        return c;
    };
    // The names are added in alphabetical order, which differs from the expected output: primary
    // key, unique, foreign key, check. Neither insertion order nor sorting by name alone would
    // pass.
    ctr("A_CHECK", ctCheck);
    ctr("B_FK", ctFKey);
    ctr("C_PK", ctPKey);
    ctr("D_UQ", ctUnique)->SysName = "RDB$1";
    TStrings s;
    m.ExtractMetadata(s);
    // The fixed index relies on exactly two entries coming before the version line. ODSMinor is
    // never set here and prints as 0.
    EXPECT_EQ(s[2], "/* Server Version: Firebird 3.0.11.  ODS Version: 12.0. */\r\n");
    std::vector<std::string> order;
    for (const auto& l : s)
        if (l.rfind("/* ", 0) == 0 && l.find("Server") == std::string::npos) order.push_back(l);
    EXPECT_EQ(order, (std::vector<std::string>{"/* C_PK */", "/* D_UQ */", "/* RDB$1 */", "/* B_FK */", "/* A_CHECK */"}));
}

TEST(DbcScript, ExtractTableFindsUpperCaseNameAndReportsMissing) {
    TObjs m;
    FirebirdModel(m);
    Add<TTblData>(m, "GOODS", "CREATE TABLE GOODS (ID INTEGER)");
    auto* pk = Add<TCtrData>(m, "PK_GOODS", "ALTER TABLE GOODS ADD CONSTRAINT PK_GOODS PRIMARY KEY (ID)");
    pk->SetCtType(ctPKey);
    // Each kind refers to its table through a different member: TblName for the constraint,
    // TableName for the index and OwnName for the trigger. These links bring the three into the
    // table's script.
    pk->TblName = "GOODS";
    auto* ix = Add<TIdxData>(m, "IX_GOODS", "CREATE INDEX IX_GOODS ON GOODS (ID)");
    ix->TableName = "GOODS";
    auto* tr = Add<TTrgData>(m, "TR_GOODS", "CREATE TRIGGER TR_GOODS FOR GOODS AS BEGIN END");
    tr->OwnName = "GOODS";
    TStrings s;
    m.ExtractTable(s, "GOODS", kCmpAllObjects, false);
    EXPECT_EQ(Text(s), Crlf("CREATE TABLE GOODS (ID INTEGER);\n\n"
                            "\nALTER TABLE GOODS ADD CONSTRAINT PK_GOODS PRIMARY KEY (ID);\n\n"
                            "\nCREATE INDEX IX_GOODS ON GOODS (ID);\n\n"
                            "\nSET TERM ^ ;\n\nCREATE TRIGGER TR_GOODS FOR GOODS AS BEGIN END\n^\n\nSET TERM ; ^\n"));
    TStrings low;
    // The lower-case name still finds GOODS, and the coTable bit alone leaves out the key, index
    // and trigger, hence the single entry.
    m.ExtractTable(low, "goods", CmpBit(coTable), false);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0], "CREATE TABLE GOODS (ID INTEGER);\r\n");
    TStrings none;
    // A missing table is reported as one SQL comment in the list, not by an exception.
    m.ExtractTable(none, "NOPE", kCmpAllObjects, true);
    EXPECT_EQ(none, TStrings{"/* Table \"NOPE\" not found */"});
}

TEST(DbcScript, MssqlSettingsWrittenOnlyOnChange) {
    TObjs m;
    m.SetDatabaseType(dbMSSQL);
    m.ConnectionOptions->DatabaseName = "shop";
    auto* a = Add<TTblData>(m, "A", "CREATE TABLE A (ID INT)");
    auto* b = Add<TTblData>(m, "B", "CREATE TABLE B (ID INT)");
    // Both tables need the same value, so the setting has to change only once.
    a->QuotedIdentifier = b->QuotedIdentifier = true;
    TStrings s;
    m.ExtractMetadata(s);
    int on = 0, off = 0;
    for (const auto& l : s) {
        on += l == "SET QUOTED_IDENTIFIER ON\r\ngo\r\n";
        off += l == "SET QUOTED_IDENTIFIER OFF\r\ngo\r\n";
    }
    // The header writes OFF, the first table needs ON, and the second finds ON already in force.
    // That makes one of each, not one ON per table.
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 1);
    EXPECT_EQ(s[0], "USE shop\r\ngo\r\n");
    EXPECT_EQ(s[1], "SET QUOTED_IDENTIFIER OFF\r\ngo\r\n");
    EXPECT_EQ(s[2], "SET ANSI_NULLS OFF\r\ngo\r\n");
}

TEST(DbcScript, DatabaseObjectMasksThePassword) {
    TObjs m;
    m.SetDatabaseType(dbInterBase);
    TDataBaseObj db(&m);
    // Must run before DatabaseName is set: the caption is "Database" only while there is no name.
    EXPECT_EQ(db.GetCaption(), "Database");
    // The quote in the name is doubled inside the SQL literal, but the caption shows the name as
    // it is.
    db.ConnectionOptions->DatabaseName = "/d/O'Hara.qdb";
    db.ConnectionOptions->UserName = "SYSDBA";
    db.ConnectionOptions->Password = "secret";
    IBOptions(db.ServerOptions).SetDbCharSet("UTF8");
    IBOptions(db.ServerOptions).DatabaseOptions().PageSize = 8192;
    IBOptions(db.ServerOptions).DatabaseOptions().ServerVersionText = "Firebird 3.0";
    IBOptions(db.ServerOptions).DatabaseOptions().ODSMajor = 12;
    EXPECT_EQ(db.Def(), Crlf("SET NAMES UTF8;\nSET SQL DIALECT 3;\n"
                             "CREATE DATABASE '/d/O''Hara.qdb'\nUSER 'SYSDBA' PASSWORD '*****'\n"
                             "PAGE_SIZE 8192  DEFAULT CHARACTER SET UTF8;\n"
                             "/* Server: Firebird 3.0.  ODS: 12.0. Forced Writes: Disabled. */"));
    EXPECT_EQ(db.GetCaption(), "/d/O'Hara.qdb");
    // No database type is chosen for this model, and the definition is then empty.
    TObjs other;
    TDataBaseObj plain(&other);
    EXPECT_EQ(plain.Def(), "");
}

TEST(DbcScript, ParseDbPath) {
    // The rows differ in what a colon means: in "C:\\data" it belongs to a drive and the path is
    // local, while in "server:C:\\data" the first one ends the server name and the second stays in
    // the path. With "server@vol:" the split is at "@", and the colon stays in the database part.
    struct Case {
        std::string path, server, database;
        TDBCProtocol protocol;
    } cases[] = {
        {"shop.qdb", "", "shop.qdb", ptLocal},
        {"/data/shop.qdb", "", "/data/shop.qdb", ptLocal},
        {"C:\\data\\shop.qdb", "", "C:\\data\\shop.qdb", ptLocal},
        {"server:C:\\data\\shop.qdb", "server", "C:\\data\\shop.qdb", ptTCP},
        {"\\\\server\\data\\shop.qdb", "server", "data\\shop.qdb", ptNamedPipe},
        {"server@vol:shop.qdb", "server", "vol:shop.qdb", ptSPX},
    };
    for (const auto& c : cases) {
        // The outputs start with wrong values, so the local rows pass only if ParseDbPath really
        // overwrites the server with "" and the protocol with ptLocal.
        std::string server = "x", database;
        TDBCProtocol protocol = ptTCP;
        ParseDbPath(c.path, server, database, protocol);
        EXPECT_EQ(server, c.server) << c.path;
        EXPECT_EQ(database, c.database) << c.path;
        EXPECT_EQ(protocol, c.protocol) << c.path;
    }
}

TEST(DbcScript, TextHelpers) {
    // Blanks before a line break are dropped and a run of trailing breaks shrinks to one.
    EXPECT_EQ(ClearCrLf("a  \r\n\r\n\r\n"), "a\r\n");
    EXPECT_EQ(ClearCrLf("x \r\ny"), "x\r\ny");
    struct Case {
        int code;
        const char* name;
    } cases[] = {{0, "relation"}, {101, "relation"}, {103, "view"}, {5, "procedure"}, {14, "generator"},
                 {109, "function"}, {13, "sql_role"}, {99, "???"}};
    for (const auto& c : cases) EXPECT_EQ(obj_str(c.code), c.name) << c.code;
}
