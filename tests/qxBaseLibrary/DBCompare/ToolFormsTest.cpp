// Forms SQL Server Management Studio and ASE's tools write that the readers
// must take whole or leave out whole, and the SQL Server identity options the
// comparison must see: each read, written back and compared as a user's
// script would be.
#include <gtest/gtest.h>

#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcSQL_Exec.h"
#include "ParsedScript.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

using parsed::ParseAs;
using parsed::Read;
using parsed::Written;

// The change script that turns target into master, and the comparison's messages.
struct Compared {
    std::string script, messages;
};

Compared Compare(TDatabaseType type, std::unique_ptr<TObjs> master, std::unique_ptr<TObjs> target) {
    TCustomDBStructure m, t;
    m.Objs = std::move(master);
    t.Objs = std::move(target);
    TDBComparer cmp;
    cmp.SetDBMaster(&m);
    cmp.SetDBTarget(&t);
    cmp.DatabaseType = type;
    TSQLExec exec;
    exec.DatabaseType = type;
    cmp.SetSQLExec(&exec);
    cmp.CompareDatabases();
    Compared r;
    TStrings s;
    exec.GetScript(s, false);
    r.script = JoinLines(s);
    for (const auto& msg : cmp.MsgManager.Messages())
        r.messages += std::string(msg.MsgType == mt_Err ? "error: " : "warning: ") + msg.MsgText + "\n";
    return r;
}

// A temporal table as SQL Server Management Studio scripts it, beside a plain one.
const char* const kTemporal = R"(USE [ShopDB]
GO
SET ANSI_NULLS ON
GO
CREATE TABLE [dbo].[Price](
	[Id] [int] IDENTITY(1,1) NOT NULL,
	[Amount] [decimal](10, 2) NOT NULL,
	[ValidFrom] [datetime2](7) GENERATED ALWAYS AS ROW START NOT NULL,
	[ValidTo] [datetime2](7) GENERATED ALWAYS AS ROW END HIDDEN NOT NULL,
 CONSTRAINT [PK_Price] PRIMARY KEY CLUSTERED
(
	[Id] ASC
)WITH (PAD_INDEX = OFF, STATISTICS_NORECOMPUTE = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON) ON [PRIMARY],
	PERIOD FOR SYSTEM_TIME ([ValidFrom], [ValidTo])
) ON [PRIMARY]
WITH
(
SYSTEM_VERSIONING = ON (HISTORY_TABLE = [dbo].[PriceHistory])
)
GO
ALTER TABLE [dbo].[Price] ADD  DEFAULT (sysutcdatetime()) FOR [ValidFrom]
GO
CREATE TABLE [dbo].[PriceHistory](
	[Id] [int] NOT NULL,
	[Amount] [decimal](10, 2) NOT NULL,
	[ValidFrom] [datetime2](7) NOT NULL,
	[ValidTo] [datetime2](7) NOT NULL
) ON [PRIMARY]
GO
CREATE TABLE [dbo].[Goods](
	[Id] [int] NOT NULL,
	[Name] [nvarchar](40) NOT NULL,
 CONSTRAINT [PK_Goods] PRIMARY KEY CLUSTERED ([Id] ASC)
) ON [PRIMARY]
GO
)";

}  // namespace

// A temporal table is left out whole with a warning, its key and its later
// ALTER TABLE with it; no half of it is kept, and the tables beside it are whole.
TEST(ToolForms, ATemporalTableIsLeftOutWholeWithAWarning) {
    Read r = ParseAs(dbMSSQL, kTemporal);
    EXPECT_EQ(r.errors, "");
    EXPECT_NE(r.warnings.find("Temporal table DBO.PRICE is left out."), std::string::npos) << r.warnings;
    EXPECT_EQ(r.objs->GetTable("DBO.PRICE"), nullptr);
    for (const auto& e : r.objs->Constraints)
        EXPECT_NE(static_cast<TCtrData*>(e.obj.get())->TblName, "PRICE") << e.key;
    TTblData* goods = r.objs->GetTable("DBO.GOODS");
    ASSERT_NE(goods, nullptr);
    ASSERT_EQ(goods->Columns.size(), 2u);
    EXPECT_FALSE(goods->Columns[1]->Nullable);
    EXPECT_NE(r.objs->GetTable("DBO.PRICEHISTORY"), nullptr);
    const std::string written = Written(*r.objs);
    EXPECT_EQ(written.find("[PRICE]"), std::string::npos) << written;
    EXPECT_NE(written.find("PK_GOODS"), std::string::npos) << written;
}

// The database is the one the objects are made in: the USE before them, not a later USE master.
TEST(ToolForms, TheLastUseIsTheScriptsDatabase) {
    Read r = ParseAs(dbMSSQL, "USE [master]\nGO\nCREATE DATABASE [ShopDB]\n CONTAINMENT = NONE\n ON  PRIMARY \n"
                              "( NAME = N'ShopDB', FILENAME = N'D:\\Data\\ShopDB.mdf' , SIZE = 8192KB , FILEGROWTH = 65536KB )\n"
                              " LOG ON \n( NAME = N'ShopDB_log', FILENAME = N'D:\\Data\\ShopDB_log.ldf' , SIZE = 8192KB )\n"
                              " WITH CATALOG_COLLATION = DATABASE_DEFAULT\nGO\n"
                              "ALTER DATABASE [ShopDB] SET COMPATIBILITY_LEVEL = 150\nGO\n"
                              "ALTER DATABASE [ShopDB] SET ANSI_NULL_DEFAULT OFF \nGO\n"
                              "USE [ShopDB]\nGO\n"
                              "CREATE TABLE [dbo].[Goods] ([Id] [int] NOT NULL)\nGO\n"
                              "USE [master]\nGO\nALTER DATABASE [ShopDB] SET  READ_WRITE \nGO\n");
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.objs->ConnectionOptions->DatabaseName, "ShopDB");
    r.objs->ScriptOptions->Connect = true;
    const std::string written = Written(*r.objs);
    EXPECT_NE(written.find("USE ShopDB"), std::string::npos) << written;
    EXPECT_EQ(written.find("USE master"), std::string::npos) << written;

    // a name that needs brackets is written in them and reads back as the same database
    for (const auto& [quoted, name] : std::vector<std::pair<std::string, std::string>>{
             {"[仓储 B]", "仓储 B"}, {"[shop]]db]", "shop]db"}, {"[order]", "order"}}) {
        Read q = ParseAs(dbMSSQL, "USE [master]\nGO\nCREATE DATABASE " + quoted + "\nGO\nUSE " + quoted +
                                      "\nGO\nCREATE TABLE t (a int)\nGO\nUSE [master]\nGO\n");
        EXPECT_EQ(q.errors, "") << quoted;
        EXPECT_EQ(q.objs->ConnectionOptions->DatabaseName, name);
        q.objs->ScriptOptions->Connect = true;
        const std::string text = Written(*q.objs);
        EXPECT_NE(text.find("USE " + quoted + "\r\n"), std::string::npos) << text;
        Read again = ParseAs(dbMSSQL, text);
        EXPECT_EQ(again.errors, "") << text;
        EXPECT_EQ(again.objs->ConnectionOptions->DatabaseName, name) << text;
    }
}

// MySQL's USE: every name in backticks (a keyword is a name there too), read back as the same database.
TEST(ToolForms, MySQLUseQuotesEveryName) {
    for (const auto& [use, name, written] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"USE shop", "shop", "USE `shop`"}, {"USE `仓储 B`", "仓储 B", "USE `仓储 B`"},
             {"USE `shop``db`", "shop`db", "USE `shop``db`"}, {"USE `2024`", "2024", "USE `2024`"},
             {"USE `order`", "order", "USE `order`"}, {"USE `select`", "select", "USE `select`"}}) {
        Read q = ParseAs(dbMySQL, use + ";\nCREATE TABLE t (a int);\n");
        EXPECT_EQ(q.errors, "") << use;
        EXPECT_EQ(q.objs->ConnectionOptions->DatabaseName, name) << use;
        q.objs->ScriptOptions->Connect = true;
        const std::string text = Written(*q.objs);
        EXPECT_NE(text.find(written + ";\r\n"), std::string::npos) << text;
        Read again = ParseAs(dbMySQL, text);
        EXPECT_EQ(again.errors, "") << text;
        EXPECT_EQ(again.objs->ConnectionOptions->DatabaseName, name) << text;
    }
}

// sp_dboption's arguments are checked, in T-SQL and in ASE alike; the model is not changed.
TEST(ToolForms, SpDboptionsArgumentsAreChecked) {
    for (TDatabaseType type : {dbMSSQL, dbSybaseASE}) {
        const char* go = "\nGO\n";
        for (const auto& [call, error] : std::vector<std::pair<std::string, std::string>>{
                 {"EXEC sp_dboption 'ShopDB', 'read only', 'true'", ""},
                 {"EXEC sp_dboption ShopDB, 'select into/bulkcopy', TRUE", ""},
                 {"EXEC master.dbo.sp_dboption 'ShopDB', 'trunc. log on chkpt.', FALSE", ""},
                 {"EXEC sp_dboption 'ShopDB', 'single user'", ""},
                 {"EXEC sp_dboption 5, 'read only', TRUE", "Must be: <Ident> / <StrVal>"},
                 {"EXEC sp_dboption 'ShopDB', 'read only', 7", "Must be: TRUE / FALSE / <StrVal>"}}) {
            Read r = ParseAs(type, call + go + "CREATE TABLE t1 (a int)" + go);
            if (error.empty()) EXPECT_EQ(r.errors, "") << call;
            else EXPECT_EQ(r.errors.find(error), 0u) << call << "\n" << r.errors;
            EXPECT_EQ(r.objs->Tables.Count(), 1) << call;
            EXPECT_EQ(r.objs->Procedures.Count(), 0) << call;
        }
    }
}

// ASE: a table named by a quoted reserved word and a round-robin partition are
// read and written back; a CREATE TABLE without a name is reported and nothing
// of it is kept.
TEST(ToolForms, ASEQuotedReservedNamesAndRoundRobinPartitionsAreRead) {
    Read r = ParseAs(dbSybaseASE, "set quoted_identifier on\ngo\ncreate table \"select\" (id int not null, "
                                  "\"order\" varchar(10) null)\ngo\n"
                                  "create table bill (id int not null) lock datarows partition by roundrobin 2\ngo\n");
    EXPECT_EQ(r.errors, "");
    TTblData* sel = r.objs->GetTable("select");
    ASSERT_NE(sel, nullptr) << r.objs->Tables.Count();
    EXPECT_EQ(sel->Columns.size(), 2u);
    EXPECT_NE(r.objs->GetTable("bill"), nullptr);
    const std::string written = Written(*r.objs);
    EXPECT_NE(written.find("CREATE TABLE [SELECT]"), std::string::npos) << written;
    Read again = ParseAs(dbSybaseASE, written);
    EXPECT_EQ(again.errors, "") << written;
    EXPECT_NE(again.objs->GetTable("select"), nullptr);

    // without QUOTED_IDENTIFIER a name in double quotes is still a name wherever a name stands
    Read plain = ParseAs(dbSybaseASE, "create table \"select\" (\"from\" int not null, \"order\" varchar(10) null)\ngo\n"
                                      "create index ix on \"select\" (\"order\", \"from\")\ngo\n"
                                      "alter table \"select\" add constraint pk primary key (\"from\")\ngo\n"
                                      "alter table \"select\" add \"group\" int null\ngo\n");
    EXPECT_EQ(plain.errors, "");
    TTblData* quoted = plain.objs->GetTable("select");
    ASSERT_NE(quoted, nullptr);
    ASSERT_EQ(quoted->Columns.size(), 3u);
    EXPECT_TRUE(SameText(quoted->Columns[0]->GetObjName(), "from"));
    EXPECT_TRUE(SameText(quoted->Columns[2]->GetObjName(), "group"));
    const std::string plainText = Written(*plain.objs);
    EXPECT_NE(plainText.find("CREATE INDEX IX ON [SELECT]([ORDER], [FROM])"), std::string::npos) << plainText;
    EXPECT_NE(plainText.find("PRIMARY KEY ([FROM])"), std::string::npos) << plainText;
    Read plainAgain = ParseAs(dbSybaseASE, plainText);
    EXPECT_EQ(plainAgain.errors, "") << plainText;
    EXPECT_EQ(Written(*plainAgain.objs), plainText);

    Read refused = ParseAs(dbSybaseASE, "create table (id int)\ngo\ncreate table ok (id int)\ngo\n");
    EXPECT_NE(refused.errors, "");
    EXPECT_EQ(refused.objs->Tables.Count(), 1);
    const std::string none = Written(*refused.objs);
    EXPECT_EQ(none.find("CREATE TABLE \r\n"), std::string::npos) << none;
    EXPECT_EQ(none.find("CREATE TABLE ("), std::string::npos) << none;
}

// SQL Server keeps an identity's seed and increment and no ALTER changes them:
// a difference is an error of the comparison, never called equal; a new table
// is made with them.
TEST(ToolForms, ASQLServerIdentitysSeedAndIncrementAreCompared) {
    const std::string master = "CREATE TABLE [dbo].[Bill] ([Id] [int] IDENTITY(100,5) NOT NULL, [N] [int] NULL)\nGO\n"
                               "CREATE TABLE [dbo].[Fresh] ([Id] [bigint] IDENTITY(50,2) NOT NULL)\nGO\n";
    const std::string target = "CREATE TABLE [dbo].[Bill] ([Id] [int] IDENTITY(1,1) NOT NULL, [N] [int] NULL)\nGO\n";
    Compared c = Compare(dbMSSQL, ParseAs(dbMSSQL, master).objs, ParseAs(dbMSSQL, target).objs);
    EXPECT_NE(c.messages.find("error: Cannot be done: BILL.ID: no ALTER of SQL Server makes or changes an identity"),
              std::string::npos)
        << c.messages << c.script;
    EXPECT_EQ(c.script.find("ALTER COLUMN ID"), std::string::npos) << c.script;
    EXPECT_NE(c.script.find("IDENTITY (50, 2)"), std::string::npos) << c.script;
}
