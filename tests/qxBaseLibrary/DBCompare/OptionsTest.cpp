// Option classes: defaults, the copy and clear quirks, and the script texts.
#include <gtest/gtest.h>

#include "dbcASEOptions.h"
#include "dbcDBOptions.h"
#include "dbcIBOptions.h"
#include "dbcMSSQLOptions.h"
#include "dbcMySQLOptions.h"
#include "dbcOracleOptions.h"

using namespace qx::dbc;

// Clear does not bring back the state of a new object: Protocol goes from ptTCP to ptLocal. Code
// that reuses a cleared object must set the protocol itself if it needs TCP.
TEST(DbcOptions, ConnectionOptionsProtocolIsTcpWhenNewAndLocalAfterClear) {
    TConnectionOptions o;
    EXPECT_EQ(o.Protocol, ptTCP);
    o.DatabaseName = "d";
    o.Port = 3050;
    o.UseWindowsAuthentication = true;
    o.Clear();
    EXPECT_EQ(o.Protocol, ptLocal);
    EXPECT_EQ(o.DatabaseName, "");
    EXPECT_EQ(o.Port, 0);
    EXPECT_FALSE(o.UseWindowsAuthentication);

    TConnectionOptions c;
    o.HostName = "h";
    o.Password = "p";
    c.Assign(o);
    EXPECT_EQ(c.HostName, "h");
    EXPECT_EQ(c.Password, "p");
    // A new object has ptTCP, so ptLocal here can only have come from Assign.
    EXPECT_EQ(c.Protocol, ptLocal);
}

TEST(DbcOptions, CompareOptionQuirks) {
    TIBCompareOptions src;
    // Each value set here is the opposite of the default, or differs from it, so a field that
    // Assign skips shows up as an unchanged default in the copy.
    src.UseRECONNECT = false;
    src.GenerateCOMMIT = true;
    src.UpdateDescriptionMode = udComment;
    src.IgnoreIBEObjects = false;
    TIBCompareOptions copy;
    copy.Assign(src);
    EXPECT_TRUE(copy.UseRECONNECT) << "UseRECONNECT is not copied";
    EXPECT_TRUE(copy.GenerateCOMMIT);
    EXPECT_EQ(copy.UpdateDescriptionMode, udComment);
    EXPECT_FALSE(copy.IgnoreIBEObjects);

    TIBCompareOptions c2;
    // AssignTo follows the same rules as Assign, including the skipped UseRECONNECT.
    src.AssignTo(c2);
    EXPECT_TRUE(c2.UseRECONNECT);
    EXPECT_TRUE(c2.GenerateCOMMIT);

    src.ModifySystemTables = true;
    src.AllowDataTypeConversion = true;
    src.DbCharsetCompare = true;
    // Clear resets only some of the fields. The three switches set to true just above tell the two
    // groups apart: two survive and DbcharsetCompare goes back to false.
    src.Clear();
    // The rows copy the values when the array is built, so it has to come after Clear.
    struct Case {
        const char* name;
        bool value, expected;
    } cases[] = {
        {"ModifySystemTables kept", src.ModifySystemTables, true},
        {"GenerateCOMMIT kept", src.GenerateCOMMIT, true},
        {"AllowDataTypeConversion kept", src.AllowDataTypeConversion, true},
        {"DbCharsetCompare reset", src.DbCharsetCompare, false},
        {"UseRECONNECT reset", src.UseRECONNECT, true},
        {"IgnoreIBEObjects reset", src.IgnoreIBEObjects, true},
        {"UpdateFieldPosition reset", src.UpdateFieldPosition, true},
        {"ExtractOnlyComparedObjects reset", src.ExtractOnlyComparedObjects, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
    EXPECT_EQ(src.UpdateDescriptionMode, udSysTables);
}

TEST(DbcOptions, ServerOptionQuirks) {
    TIBComparerOptions o;
    EXPECT_EQ(o.GetServerVersion(), st_FireBird_15);
    EXPECT_EQ(o.SQLDialect(), 3);
    o.SetServerVersion(st_FireBird_2x);
    o.SetSQLDialect(1);
    // The setter stores the name in upper case, so the getter does not return the text as given.
    o.SetDbCharSet("gb_2312");
    EXPECT_EQ(o.DBCharSet(), "GB_2312");
    o.DatabaseOptions().PageSize = 8192;
    o.IBCompareOptions().FldCharsetCompare = true;

    TIBEngineOptions e;  // another subclass copies all five
    e.Assign(o);
    EXPECT_EQ(e.GetServerVersion(), st_FireBird_2x);
    EXPECT_EQ(e.SQLDialect(), 1);
    EXPECT_EQ(e.DBCharSet(), "GB_2312");
    EXPECT_EQ(e.DatabaseOptions().PageSize, 8192);
    EXPECT_TRUE(e.IBCompareOptions().FldCharsetCompare);

    TIBCompareOptions replacement;
    // The address is taken before the setter runs, to show that the object behind it stays the
    // same and references held by callers remain valid.
    TIBCompareOptions* owned = &o.IBCompareOptions();
    o.SetCompareOptions(replacement);
    EXPECT_EQ(owned, &o.IBCompareOptions()) << "setters copy, never replace";
    EXPECT_FALSE(o.IBCompareOptions().FldCharsetCompare);

    // The version set earlier survives, while the dialect returns to 3, the character set to empty
    // and the page size to 0.
    o.Clear();
    EXPECT_EQ(o.GetServerVersion(), st_FireBird_2x) << "Clear leaves the version";
    EXPECT_EQ(o.SQLDialect(), 3);
    EXPECT_EQ(o.DBCharSet(), "");
    EXPECT_EQ(o.DatabaseOptions().PageSize, 0);

    // The answer depends on ODSMajor even for an old server version: false while it is unset, true
    // from the moment it is 10.
    TIBServerOptions old;
    old.SetServerVersion(st_InterBase_5x);
    EXPECT_FALSE(old.ODS_GE10());
    old.DatabaseOptions().ODSMajor = 10;
    EXPECT_TRUE(old.ODS_GE10());
}

TEST(DbcOptions, AssignAcrossClassesRaises) {
    TConnectionOptions c;
    TScriptOptions s;
    EXPECT_THROW(c.Assign(s), qx::EConvertError);
    // The check above already fails if nothing is thrown; this block only reads the message, which
    // names the source class first and the target second.
    try {
        c.Assign(s);
    } catch (const qx::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Cannot assign a TScriptOptions to a TConnectionOptions");
    }
}

TEST(DbcOptions, OtherEngineQuirks) {
    TMSSQLCompareOptions ms;
    // Both fields are moved away from their defaults, yet Clear restores only IgnoreSysName.
    ms.UpdateColumnPosition = true;
    ms.IgnoreSysName = false;
    ms.Clear();
    EXPECT_TRUE(ms.UpdateColumnPosition);
    EXPECT_TRUE(ms.IgnoreSysName);

    TASECompareOptions a, b;
    // CompareDBOptions is true in a new object, so false in the source makes the skipped copy
    // visible, while IgnoreFileGroup proves that Assign did run.
    a.CompareDBOptions = false;
    a.IgnoreFileGroup = true;
    b.Assign(a);
    EXPECT_TRUE(b.IgnoreFileGroup);
    EXPECT_TRUE(b.CompareDBOptions) << "CompareDBOptions is not copied";

    TMySQLServerOptions my;
    EXPECT_EQ(my.SQLServerVersion, st_MySQL_5x);
    EXPECT_TRUE(my.MySQLCompareOptions->CaseSensitiveIdentifiers);
    TOracleServerOptions ora, ora2;
    ora.SQLServerVersion = st_Oracle_8x;
    ora2.Assign(ora);
    EXPECT_EQ(ora2.SQLServerVersion, st_Oracle_8x);
    // Sharing the server options family is not enough: Oracle options accept Oracle options but
    // raise on MySQL ones.
    EXPECT_THROW(ora2.Assign(my), qx::EConvertError);
    EXPECT_EQ(TASEDatabaseOptions::DBOptionStr(asedboSelectIntoBulkCopyPllSort), "select into/bulkcopy/pllsort");
    EXPECT_EQ(TASEDatabaseOptions::DBOptionStr(asedboUniqueAutoIdentityIndex), "unique auto_identity index");

    TScriptOptions so, so2;
    EXPECT_TRUE(so.GenerateScript && so.Connect && so.SQLDialect && so.DBCharSet);
    EXPECT_FALSE(so.LocalSQL);
    so.LocalSQL = true;
    so.DateFormat = "yyyy-mm-dd";
    so2.Assign(so);
    EXPECT_TRUE(so2.LocalSQL);
    EXPECT_EQ(so2.DateFormat, "yyyy-mm-dd");
}

// Checks the header texts from the option values. Each text is computed when its row is built, so
// options must be set before the array that uses them; that is why there are two arrays.
TEST(DbcOptions, HeaderTexts) {
    TIBServerOptions o;
    TConnectionOptions c;
    c.UserName = "SYSDBA";
    c.Password = "secret";
    EXPECT_EQ(o.ConnectDatabaseDef(c), "") << "no database name";
    EXPECT_EQ(o.CreateDatabaseDef(c), "");
    c.DatabaseName = "/data/O'Neil.qdb";
    c.RoleName = "R";

    struct Case {
        const char* what;
        std::string text, expected;
    };
    // NONE counts as no character set, in lower case too, and gives no SET NAMES text.
    o.SetDbCharSet("none");
    Case before[] = {
        {"charset NONE", o.DBCharSetDef(), ""},
        {"dialect 3", o.SQLDialectDef(), "SET SQL DIALECT 3"},
    };
    for (const auto& k : before) EXPECT_EQ(k.text, k.expected) << k.what;
    // Dialects 1 and 2 both give an empty text, so the dialect is put back to 3 before the later
    // checks.
    o.SetSQLDialect(2);
    EXPECT_EQ(o.SQLDialectDef(), "");
    o.SetSQLDialect(1);
    EXPECT_EQ(o.SQLDialectDef(), "");
    o.SetSQLDialect(3);
    o.SetDbCharSet("gb_2312");
    o.DatabaseOptions().PageSize = 4096;
    Case cases[] = {
        {"charset", o.DBCharSetDef(), "SET NAMES GB_2312"},
        {"connect masks the password",
         o.ConnectDatabaseDef(c), "CONNECT '/data/O''Neil.qdb' USER 'SYSDBA' PASSWORD '*****' ROLE 'R'"},
        {"create masks the password", o.CreateDatabaseDef(c),
         "CREATE DATABASE '/data/O''Neil.qdb'\r\n USER 'SYSDBA' PASSWORD '*****'\r\nPAGE_SIZE 4096  DEFAULT CHARACTER SET GB_2312"},
        {"version only", "", "/* Server version: x \r\n*/"},
    };
    o.DatabaseOptions().ServerVersionText = "x";
    // The version text is set only after the array was built, so the last row starts empty and is
    // filled in here.
    cases[3].text = o.DBInfoDef();
    for (const auto& k : cases) EXPECT_EQ(k.text, k.expected) << k.what;
    // Looks for the password itself in every text, so a leak is caught even if someone changes the
    // expected strings along with the code.
    for (const auto& k : cases) EXPECT_EQ(k.text.find("secret"), std::string::npos) << k.what;

    TIBServerOptions info;
    EXPECT_EQ(info.DBInfoDef(), "");
    auto& d = info.DatabaseOptions();
    d.ODSMajor = 12;
    d.ODSMinor = 0;
    d.DBSQLDialect = 3;
    d.ForcedWrites = 1;
    d.SweepInterval = 20000;
    d.PageSize = 8192;
    // The size in brackets is derived: 2048 pages of 8192 bytes are 16777216 bytes, or 16384 Kb.
    d.CachePages = 2048;
    EXPECT_EQ(info.DBInfoDef(),
              "/* SQLDialect: 3. ODS: 12.0. Forced writes: On. Sweep inteval: 20000.\r\n"
              "   Page size: 8192. Cache pages: 2048 (16384 Kb). Read-only: False. */");
    TConnectionOptions none;
    // Without a database name there is no CONNECT statement, and without a character set no SET
    // NAMES. What remains is the info comment and the dialect, which is still the default 3.
    EXPECT_EQ(info.ConnectHeaderDef(none), info.DBInfoDef() + "\r\nSET SQL DIALECT 3;");
}

TEST(DbcOptions, ExtractDatabaseParamsReadsKnownNames) {
    TIBServerOptions o;
    TConnectionOptions c;
    // An old value that must disappear: the parameters hold no database name, so an empty one
    // afterwards shows that the connection is cleared first. ptLocal at the end fits this, since a
    // new object has ptTCP.
    c.DatabaseName = "gone";
    // Parameter names match in any letter case, and the character set is stored in upper case. An
    // unknown name and an entry without "=" raise nothing and leave the checked fields alone.
    o.ExtractDatabaseParams({"user_name=ADMIN", "PASSWORD=pw", "SQL_ROLE_NAME=RDB$ADMIN", "lc_ctype=utf8", "OTHER=x", "junk"}, c);
    EXPECT_EQ(c.DatabaseName, "");
    EXPECT_EQ(c.UserName, "ADMIN");
    EXPECT_EQ(c.Password, "pw");
    EXPECT_EQ(c.RoleName, "RDB$ADMIN");
    EXPECT_EQ(o.DBCharSet(), "UTF8");
    EXPECT_EQ(c.Protocol, ptLocal);
}
