// Upgrades of real databases: an older target with rows, built from a DDL
// script, and a newer master script are read into models and compared; the
// change script runs on the target and, saved, with isql on a second copy.
#include <algorithm>

#include "UpgradeSupport.h"
#include "dbcIBOptions.h"

using namespace upgrade;

namespace {

// PARTNER's columns each pair with the master to give one kind of change: NAME grows from 40 to
// 60, MEMO shrinks from 20 to 12, QTY widens to BIGINT, OLDCOL goes, PHONE gains NOT NULL, FAX
// loses it, RATE swaps its default and AREA drops its own. ID and CODE stay the same. BILL's
// primary key has no name here, so the server makes one up. The generator is set to 42 so that a
// lost value would show.
const char* const kTargetDdl =
    "SET SQL DIALECT 3;\n"
    "CREATE TABLE PARTNER (\n"
    "  ID INTEGER NOT NULL,\n"
    "  CODE VARCHAR(10) NOT NULL,\n"
    "  NAME VARCHAR(40),\n"
    "  MEMO VARCHAR(20),\n"
    "  QTY INTEGER,\n"
    "  OLDCOL VARCHAR(10),\n"
    "  PHONE VARCHAR(20),\n"
    "  FAX VARCHAR(20) NOT NULL,\n"
    "  RATE NUMERIC(9,2) DEFAULT 1,\n"
    "  AREA VARCHAR(10) DEFAULT 'X',\n"
    "  CONSTRAINT PK_PARTNER PRIMARY KEY (ID));\n"
    "CREATE TABLE BILL (ID INTEGER NOT NULL PRIMARY KEY, PARTNERID INTEGER);\n"
    "CREATE TABLE OBSOLETE (ID INTEGER);\n"
    "ALTER TABLE BILL ADD CONSTRAINT FK_BILL_PARTNER FOREIGN KEY (PARTNERID) REFERENCES PARTNER (ID);\n"
    "CREATE INDEX IX_PARTNER_NAME ON PARTNER (NAME);\n"
    "CREATE INDEX IX_PARTNER_CODE ON PARTNER (CODE);\n"
    "CREATE EXCEPTION E_NOPARTNER '往来单位不存在';\n"
    "CREATE GENERATOR G_PARTNER;\n"
    "SET GENERATOR G_PARTNER TO 42;\n";

// The rows must let the upgrade succeed: PHONE is filled in both, so NOT NULL can be added, and
// the longest MEMO has 6 characters, which fits the master's 12. QTY 2000000000 lies near the top
// of INTEGER, and the second row brings NULLs and a doubled apostrophe. Both partners are
// referenced from BILL, so the foreign key has real rows to check when it is made again.
const char* const kTargetRows =
    "INSERT INTO PARTNER (ID, CODE, NAME, MEMO, QTY, OLDCOL, PHONE, FAX, RATE, AREA) VALUES "
    "(1, 'P01', '北京华联商厦', '老客户，月结', 2000000000, 'x', '010-1', 'f1', 3.25, '华北');\n"
    "INSERT INTO PARTNER (ID, CODE, NAME, MEMO, QTY, OLDCOL, PHONE, FAX, RATE, AREA) VALUES "
    "(2, 'P02', 'O''Brien 贸易', NULL, -5, NULL, '021-2', 'f2', 1, NULL);\n"
    "INSERT INTO BILL (ID, PARTNERID) VALUES (10, 1);\n"
    "INSERT INTO BILL (ID, PARTNERID) VALUES (11, 2);\n";

// LEVELNO is new, NOT NULL and has a default, so rows already in PARTNER need a value for it.
// PARTNER's primary key changes its name while BILL's foreign key depends on it, which forces that
// foreign key down and up again. G_PARTNER is created without a SET GENERATOR, so the master gives
// no value that should replace the target's 42.
const char* const kMasterDdl =
    "SET SQL DIALECT 3;\n"
    "CREATE TABLE PARTNER (\n"
    "  ID INTEGER NOT NULL,\n"
    "  CODE VARCHAR(10) NOT NULL,\n"
    "  NAME VARCHAR(60),\n"
    "  MEMO VARCHAR(12),\n"
    "  QTY BIGINT,\n"
    "  PHONE VARCHAR(20) NOT NULL,\n"
    "  FAX VARCHAR(20),\n"
    "  RATE NUMERIC(9,2) DEFAULT 2,\n"
    "  AREA VARCHAR(10),\n"
    "  LEVELNO INTEGER DEFAULT 0 NOT NULL,\n"
    "  CONSTRAINT PK_PARTNER_ID PRIMARY KEY (ID));\n"
    "CREATE TABLE BILL (ID INTEGER NOT NULL, PARTNERID INTEGER, CONSTRAINT PK_BILL PRIMARY KEY (ID));\n"
    "ALTER TABLE BILL ADD CONSTRAINT FK_BILL_PARTNER FOREIGN KEY (PARTNERID) REFERENCES PARTNER (ID);\n"
    "CREATE INDEX IX_PARTNER_NAME ON PARTNER (NAME, CODE);\n"
    "CREATE INDEX IX_PARTNER_CODE ON PARTNER (CODE);\n"
    "ALTER INDEX IX_PARTNER_CODE INACTIVE;\n"
    "CREATE INDEX IX_PARTNER_AREA ON PARTNER (AREA);\n"
    "CREATE EXCEPTION E_NOPARTNER '往来单位不存在，请先建立往来单位';\n"
    "CREATE GENERATOR G_PARTNER;\n"
    "CREATE GENERATOR G_BILL;\n";

}  // namespace

// Runs the change script through the comparer's own executor first and checks the result against
// the system tables, then gives the same script to isql. A new change in the two DDL scripts needs
// its expected value in the matching query here.
TEST_F(Upgrade, TheMastersStructureWithEveryRowKept) {
    const std::string db = Build("target.fdb", kTargetDdl, kTargetRows);
    const std::string copy = dir.path().string() + "/isql.fdb";
    // The copy has to be taken before the script runs, so that isql later starts from the same old
    // structure and rows.
    fs::copy_file(db, copy);
    // The column list leaves out OLDCOL, which the script drops, and LEVELNO, which it adds, so
    // the same query is valid before and after the upgrade.
    const auto before = Rows(db, "SELECT ID, CODE, NAME, MEMO, QTY, PHONE, FAX, RATE, AREA FROM PARTNER ORDER BY ID");
    Comparison c;
    // Both models are read from DDL text, not from the database file, so the name the server gave
    // BILL's unnamed key is not in the target's text.
    c.Read(c.target, dir / "target.sql", kTargetDdl);
    c.Read(c.master, dir / "master.sql", kMasterDdl);
    c.Compare();
    // Firebird 3 refuses direct changes to its system tables, so the structure has to be changed
    // by DDL alone.
    EXPECT_FALSE(WritesSystemTable(c.script)) << c.script;
    ASSERT_TRUE(c.Run(db)) << (c.errors.empty() ? "" : c.errors[0]) << "\n" << c.script;

    EXPECT_EQ(Rows(db, "SELECT ID, CODE, NAME, MEMO, QTY, PHONE, FAX, RATE, AREA FROM PARTNER ORDER BY ID"), before);
    EXPECT_EQ(Rows(db, "SELECT ID, PARTNERID FROM BILL ORDER BY ID"), (std::vector<std::string>{"10|1", "11|2"}));
    // Both old rows must show the default 0, not NULL, because the added column is NOT NULL.
    EXPECT_EQ(Rows(db, "SELECT LEVELNO FROM PARTNER ORDER BY ID"), (std::vector<std::string>{"0", "0"}));
    // columns in the master's order with its types, nullability and defaults
    EXPECT_EQ(Rows(db, "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$CHARACTER_LENGTH, 0), "
                       "COALESCE(RF.RDB$NULL_FLAG, 0), COALESCE(CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(40)), '') "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = 'PARTNER' ORDER BY RF.RDB$FIELD_POSITION"),
              (std::vector<std::string>{"ID|8|0|1|", "CODE|37|10|1|", "NAME|37|60|0|", "MEMO|37|12|0|", "QTY|16|0|0|",
                                        "PHONE|37|20|1|", "FAX|37|20|0|", "RATE|8|0|0|DEFAULT 2", "AREA|37|10|0|",
                                        "LEVELNO|8|0|1|DEFAULT 0"}));
    EXPECT_EQ(Rows(db, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OBSOLETE'"),
              std::vector<std::string>{"0"});
    // indexes: changed, made inactive, added
    EXPECT_EQ(Rows(db, "SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_INACTIVE, 0), TRIM(S.RDB$FIELD_NAME) "
                       "FROM RDB$INDICES I JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                       "WHERE I.RDB$INDEX_NAME STARTING 'IX_' ORDER BY 1, S.RDB$FIELD_POSITION"),
              (std::vector<std::string>{"IX_PARTNER_AREA|0|AREA", "IX_PARTNER_CODE|1|CODE", "IX_PARTNER_NAME|0|NAME",
                                        "IX_PARTNER_NAME|0|CODE"}));
    // the renamed key, the named key of BILL and the foreign key made again
    EXPECT_EQ(Rows(db, "SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM RDB$RELATION_CONSTRAINTS "
                       "WHERE RDB$RELATION_NAME IN ('PARTNER', 'BILL') AND RDB$CONSTRAINT_TYPE <> 'NOT NULL' ORDER BY 1"),
              (std::vector<std::string>{"FK_BILL_PARTNER|FOREIGN KEY", "PK_BILL|PRIMARY KEY",
                                        "PK_PARTNER_ID|PRIMARY KEY"}));
    EXPECT_EQ(Rows(db, "SELECT RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE RDB$EXCEPTION_NAME = 'E_NOPARTNER'"),
              std::vector<std::string>{"往来单位不存在，请先建立往来单位"});
    // GEN_ID with a step of 0 reads a generator without moving it. The existing one keeps 42 and
    // the new one starts at 0.
    EXPECT_EQ(Rows(db, "SELECT GEN_ID(G_PARTNER, 0), GEN_ID(G_BILL, 0) FROM RDB$DATABASE"),
              std::vector<std::string>{"42|0"});
    // the shrunk column was copied and the copy is noted
    ASSERT_FALSE(c.cmp.ConversionNotes.empty());
    // The note must carry both the text and the statement that copies the data: the old MEMO
    // values go into the temporary column IBCTEMP. The pointer is tested before its text is read,
    // so a note without a statement simply does not match.
    EXPECT_TRUE(std::any_of(c.cmp.ConversionNotes.begin(), c.cmp.ConversionNotes.end(), [](const TConversionNote& n) {
        return n.Text == "DataType conversion: VARCHAR(20) -> VARCHAR(12) /PARTNER(MEMO)/ (new column)" && n.Statement &&
               n.Statement->Text() == "UPDATE PARTNER SET IBCTEMP = MEMO";
    }));

    // the saved script is what runs: isql on a copy ends with the same database
    std::string out;
    ASSERT_TRUE(RunIsql(copy, c.script, out)) << out << "\n" << c.script;
    // Comparing snapshots of the two databases covers differences that the single queries above do
    // not ask for.
    EXPECT_EQ(Snapshot(copy), Snapshot(db));
}

// Each case has one row that is valid in the target but breaks the master's definition of MEMO.
// The script can be written, since the comparer reads only DDL here, and the engine then stops it
// at run time.
TEST_F(Upgrade, WhatTheDataOrTheEngineRefusesStopsTheRunWithTheOldColumnKept) {
    struct Case {
        const char* what;
        const char* rows;
        const char* masterColumn;
        const char* engineText;
    };
    // The first text has 16 characters, so it fits VARCHAR(20) but not VARCHAR(12). The second row
    // holds a NULL that the master's NOT NULL forbids while the length stays 20.
    const Case cases[] = {
        {"shrink", "INSERT INTO T (ID, MEMO) VALUES (1, '一二三四五六七八九十十一十二十三');\n", "MEMO VARCHAR(12)",
         "string right truncation"},
        {"not null", "INSERT INTO T (ID, MEMO) VALUES (1, NULL);\n", "MEMO VARCHAR(20) NOT NULL",
         "NULLs present"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // F changes from FLOAT to TIMESTAMP in both cases, so the refused conversion is checked
        // next to the failing MEMO change.
        const std::string ddl = "SET SQL DIALECT 3;\nCREATE TABLE T (ID INTEGER NOT NULL, MEMO VARCHAR(20), F FLOAT);\n";
        const std::string db = Build(std::string(k.what) + ".fdb", ddl, k.rows);
        Comparison c;
        c.Read(c.target, dir / "t.sql", ddl);
        c.Read(c.master, dir / "m.sql",
               std::string("SET SQL DIALECT 3;\nCREATE TABLE T (ID INTEGER NOT NULL, ") + k.masterColumn + ", F TIMESTAMP);\n");
        c.Compare();
        EXPECT_FALSE(WritesSystemTable(c.script)) << c.script;
        // FLOAT to TIMESTAMP: a warning and a note, no statement
        EXPECT_EQ(c.cmp.MsgManager.GetWrnCount(), 1);
        EXPECT_EQ(c.cmp.MsgManager.Messages()[0].MsgText,
                  "Cannot be done: T.F: no DDL turns a floating-point number into a date or time or back "
                  "(FLOAT -> TIMESTAMP)");
        // F may only be moved, never converted. Position 3 counts from one: ID, MEMO, F. Comments
        // are skipped because they may mention F without changing it.
        for (const auto& st : c.exec.Statements) {
            if (st->StatType == stComment || st->ObjName != "F") continue;
            EXPECT_EQ(st->Text(), "ALTER TABLE T ALTER COLUMN F POSITION 3");
        }
        EXPECT_FALSE(c.Run(db));
        ASSERT_FALSE(c.errors.empty());
        // The last error is the one searched, and only for a part of the engine's message, so text
        // around it does not matter.
        EXPECT_NE(c.errors.back().find(k.engineText), std::string::npos) << c.errors.back();
        // Type 37 is VARCHAR, so 37 with length 20 means that MEMO still has the target's
        // definition after the failed run.
        EXPECT_EQ(Rows(db, "SELECT F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH FROM RDB$RELATION_FIELDS RF JOIN "
                           "RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = 'T' "
                           "AND RF.RDB$FIELD_NAME = 'MEMO'"),
                  std::vector<std::string>{"37|20"});
        // The aggregate query returns one row even for an empty table, so index 0 exists. Only the
        // count and the separator are compared, because MEMO's content differs between the cases.
        EXPECT_EQ(Rows(db, "SELECT COUNT(*), MAX(MEMO) FROM T")[0].substr(0, 2), "1|");
    }
}

// Needs no database: the script is only generated and searched, not run.
TEST_F(Upgrade, NoScriptForFirebird3WritesASystemTable) {
    // differences that the older servers' scripts write into the system tables
    const std::string target =
        "SET SQL DIALECT 3;\nCREATE DOMAIN D_A AS INTEGER;\nCREATE DOMAIN D_B AS BIGINT;\n"
        "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, A VARCHAR(20) CHARACTER SET UTF8 COLLATE UNICODE, "
        "B BLOB SUB_TYPE 0, C INTEGER, D D_A, E FLOAT, G INTEGER, H DOUBLE PRECISION, K VARCHAR(10) DEFAULT 'x', "
        "L INTEGER GENERATED BY DEFAULT AS IDENTITY, M BLOB SUB_TYPE 1 SEGMENT SIZE 100, N INTEGER [1:4]);\n"
        "CREATE GENERATOR G_OLD;\nCREATE TABLE U (ID INTEGER);\n";
    // Against the target, A changes character set and collation, B its blob sub-type, C and D
    // their domains, G and H narrow to smaller or whole numbers, K loses its default, L its
    // identity, M gets another segment size and N wider array bounds. T's unnamed key and G_OLD
    // are gone, while U is equal on both sides.
    const std::string master =
        "SET SQL DIALECT 3;\nCREATE DOMAIN D_A AS INTEGER;\nCREATE DOMAIN D_B AS BIGINT;\n"
        "CREATE TABLE T (ID INTEGER NOT NULL, A VARCHAR(20) CHARACTER SET WIN1252 COLLATE WIN_PTBR, "
        "B BLOB SUB_TYPE 1, C D_A NOT NULL, D D_B, E TIMESTAMP, G SMALLINT, H INTEGER, K VARCHAR(10), L INTEGER, "
        "M BLOB SUB_TYPE 1 SEGMENT SIZE 200, N INTEGER [1:8]);\n"
        "CREATE TABLE U (ID INTEGER);\n";
    // Both settings are tried, since comparing character sets can add statements for column A. A
    // fresh Comparison each time keeps messages and statements of one pass out of the next.
    for (bool charsets : {false, true}) {
        SCOPED_TRACE(charsets);
        Comparison c;
        IBOptions(c.cmp.ServerOptions).IBCompareOptions().FldCharsetCompare = charsets;
        IBOptions(c.cmp.ServerOptions).IBCompareOptions().AllowDataTypeConversion = true;
        c.Read(c.target, dir / "t.sql", target);
        c.Read(c.master, dir / "m.sql", master);
        c.Compare();
        EXPECT_FALSE(WritesSystemTable(c.script)) << c.script;
        // The server chooses the name of an unnamed key, so the DDL text cannot supply it. A block
        // can look it up when the script runs.
        EXPECT_NE(c.script.find("EXECUTE BLOCK"), std::string::npos) << "the unnamed key is dropped by its name";
        EXPECT_NE(c.script.find("DROP GENERATOR G_OLD"), std::string::npos);
        // The limit is a minimum, so further warnings for other columns do not fail the test.
        EXPECT_GE(c.cmp.MsgManager.GetWrnCount(), 4) << "identity, blob sub-type, float to timestamp, array";
    }
}
