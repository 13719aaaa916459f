// Script text of the executor, the CONNECT reader, blob references, system-table writes.
#include <gtest/gtest.h>

#include "dbcIBOptions.h"
#include "dbcIBSQLExec.h"

using namespace qx::dbc;

namespace {

std::string Name(int n) {
    std::string s("P");
    s += std::to_string(n);
    return s;
}

// The bodies use CRLF on purpose: the expected scripts below hold bare LF, so these tests also
// check that line ends are split cleanly.
std::string Proc(int n) {
    std::string s("CREATE PROCEDURE ");
    s += Name(n);
    s += "\r\nAS\r\nBEGIN\r\n  EXIT;\r\nEND";
    return s;
}

// Joins the script lines with LF, so an expected text that ends in "\n" means that the last entry
// of the list is an empty line.
std::string Script(TSQLExec& e) {
    TStrings s;
    e.GetScript(s, false);
    return JoinLines(s, "\n");
}

}  // namespace

// Procedure bodies contain semicolons, so they need another terminator. The three procedures share
// one SET TERM block, and the table, which ends in a plain semicolon, forces the switch back
// before it is written.
TEST(ScriptText, ThreeProceduresAndATable) {
    TIBSQLExec e;
    for (int i = 1; i <= 3; ++i) e.Add(Proc(i), stProcedure, Name(i), dboProcedure, odbCreate);
    e.Add("CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate);
    EXPECT_EQ(Script(e),
              "SET TERM ^ ;\n\n"
              "CREATE PROCEDURE P1\nAS\nBEGIN\n  EXIT;\nEND\n^\n\n"
              "CREATE PROCEDURE P2\nAS\nBEGIN\n  EXIT;\nEND\n^\n\n"
              "CREATE PROCEDURE P3\nAS\nBEGIN\n  EXIT;\nEND\n^\n\n"
              "SET TERM ; ^\n\n"
              "CREATE TABLE T (A INTEGER);\n");
}

// The switch back is written only when a statement needing the semicolon follows. Here the trigger
// comes last, so the script ends while ^ is still in force. The comment between the two bodies
// carries no terminator of its own and leaves the block open.
TEST(ScriptText, TrailingTriggerLeavesTheBlockOpenAndCommentsDoNotCloseIt) {
    TIBSQLExec e;
    e.AddComment("/* first */");
    e.Add(Proc(1), stProcedure, "P1", dboProcedure, odbCreate);
    e.AddComment("/* between */");
    e.Add("CREATE TRIGGER T1 FOR T ACTIVE BEFORE INSERT POSITION 0 AS\r\nBEGIN\r\nEND", stTrigger, "T1",
          dboTrigger, odbCreate);
    EXPECT_EQ(Script(e),
              "/* first */\n"
              "SET TERM ^ ;\n\n"
              "CREATE PROCEDURE P1\nAS\nBEGIN\n  EXIT;\nEND\n^\n\n"
              "/* between */\n"
              "CREATE TRIGGER T1 FOR T ACTIVE BEFORE INSERT POSITION 0 AS\nBEGIN\nEND\n^\n");
}

// Of the six statements and comments added before Add_Commit(), three are followed by a commit:
// the table, the procedure and the description. The comment, the CONNECT and the INSERT get none.
// The commit after the procedure ends in ^ because it is written before the terminator is switched
// back. The two commits at the end are the one that follows the description and the explicit one.
TEST(ScriptText, CommitFormsFollowDdlAndDescriptionsOnly) {
    TIBSQLExec e;
    // The option is set on the executor's own ServerOptions. The tests that leave it alone expect
    // no COMMIT lines at all.
    IBOptions(e.ServerOptions).IBCompareOptions().GenerateCOMMIT = true;
    e.AddComment("/* c */");
    e.Add("CONNECT 'x.fdb'", stConnect, "x.fdb", dboUnknown, odbSet);
    e.Add("CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate);
    e.Add(Proc(1), stProcedure, "P1", dboProcedure, odbCreate);
    e.Add("INSERT INTO T VALUES (1)", stInsert, "T", dboTable, odbInsert);
    e.Add("COMMENT ON TABLE T IS\r\n'x'", stDescription, "T", dboTable, odbDescription);
    e.Add_Commit();
    EXPECT_EQ(Script(e),
              "/* c */\n"
              "CONNECT 'x.fdb';\n\n"
              "CREATE TABLE T (A INTEGER);\n\n"
              "COMMIT WORK;\n"
              "SET TERM ^ ;\n\n"
              "CREATE PROCEDURE P1\nAS\nBEGIN\n  EXIT;\nEND\n^\n\n"
              "COMMIT WORK ^\n"
              "SET TERM ; ^\n\n"
              "INSERT INTO T VALUES (1);\n\n"
              "COMMENT ON TABLE T IS\n'x';\n\n"
              "COMMIT WORK;\n"
              "COMMIT WORK;");
}

TEST(ScriptText, SkippedStatementsAreLeftOutAndViewsEndOnTheirOwnLine) {
    TIBSQLExec e;
    // Add returns the stored statement, so Skip can be set after adding. The table then leaves no
    // trace in the script, not even an empty line.
    e.Add("CREATE TABLE A (X INTEGER)", stStatement, "A", dboTable, odbCreate)->Skip = true;
    e.Add("CREATE VIEW V AS\r\nSELECT X FROM A", stStatement, "V", dboView, odbCreate);
    e.Add("CREATE VIEW W AS SELECT X FROM A", stStatement, "W", dboView, odbCreate);
    // A view whose text spans several lines gets its semicolon on a separate line, while the
    // one-line view W keeps it at the end of its text.
    EXPECT_EQ(Script(e), "CREATE VIEW V AS\nSELECT X FROM A\n;\n\nCREATE VIEW W AS SELECT X FROM A;\n");
}

TEST(ScriptText, RecordsScriptLinesPastTheTerminatorSwitch) {
    TIBSQLExec e;
    e.Add("CREATE TABLE T (A INTEGER)", stStatement, "T", dboTable, odbCreate);
    TStatement* p = e.Add(Proc(1), stProcedure, "P1", dboProcedure, odbCreate);
    TStrings s;
    e.GetScript(s, true);
    // ScriptLine counts from zero: 0 is the CREATE TABLE line, 1 is empty, 2 is SET TERM, 3 is
    // empty and 4 is the first line of the procedure. The number therefore indexes the list
    // directly and must include the lines that the terminator switch adds.
    EXPECT_EQ(p->ScriptLine, 4);
    EXPECT_EQ(s[static_cast<size_t>(p->ScriptLine)], "CREATE PROCEDURE P1");
}

// The keyword is matched in either case, and clauses that are absent leave their option empty. The
// server prefix in 'srv:/d/a.fdb' is not split off but stays part of DatabaseName.
TEST(IbExecutor, ConnectTextGivesTheQuotedValuesInOrder) {
    struct Case {
        std::string text, db, user, pw, role;
    };
    const std::vector<Case> cases = {
        {"CONNECT 'srv:/d/a.fdb' USER 'SYSDBA' PASSWORD 'pw' ROLE 'R1'", "srv:/d/a.fdb", "SYSDBA", "pw", "R1"},
        {"connect 'a.fdb'", "a.fdb", "", "", ""},
    };
    for (const auto& c : cases) {
        // A new executor for each case keeps the user, password and role of the first case from
        // showing up in the second, which expects them empty.
        TIBSQLExec e;
        e.ParseConnect(c.text);
        EXPECT_EQ(e.ConnectionOptions->DatabaseName, c.db);
        EXPECT_EQ(e.ConnectionOptions->UserName, c.user);
        EXPECT_EQ(e.ConnectionOptions->Password, c.pw);
        EXPECT_EQ(e.ConnectionOptions->RoleName, c.role);
    }
}

// The name is an h, eight hex digits for the offset, an underscore and eight for the length, so
// 0000000A gives 10 and 00000004 gives 4. The rejected names each break one rule: a length of
// seven digits, a G that is no hex digit, and a wrong first letter.
TEST(IbExecutor, BlobReferenceNames) {
    uint32_t off = 0, len = 0;
    EXPECT_TRUE(ParseBlobParamName("h0000000A_00000004", off, len));
    EXPECT_EQ(off, 10u);
    EXPECT_EQ(len, 4u);
    EXPECT_FALSE(ParseBlobParamName("h0000000A_0000000", off, len));
    EXPECT_FALSE(ParseBlobParamName("h0000000G_00000004", off, len));
    EXPECT_FALSE(ParseBlobParamName("x0000000A_00000004", off, len));
}

// Firebird 3 refuses direct writes to most system tables, so such statements have to be turned
// into DDL.
TEST(IbExecutor, SystemTableWritesBecomeFirebird3Ddl) {
    struct Case {
        std::string sql, ddl;
        bool sys;
    };
    // An empty ddl with sys true means the write was recognised but has no translation, for
    // instance a field length change, a null flag without a relation name, or a literal that is
    // never closed. Positions shift by one, since RDB$FIELD_POSITION counts from 0 and ALTER ...
    // POSITION from 1, so 2 becomes 3. A name such as value is quoted because unquoted names are
    // folded to upper case. Line breaks and -- inside a literal must survive unchanged.
    const std::vector<Case> cases = {
        {"UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = \r\n'It''s'\r\nWHERE RDB$RELATION_NAME = 'GOODS'",
         "COMMENT ON TABLE GOODS IS 'It''s'", true},
        {"UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'q'\r\nWHERE RDB$RELATION_NAME = 'T' AND "
         "RDB$FIELD_NAME = 'value'",
         "COMMENT ON COLUMN T.\"value\" IS 'q'", true},
        {"UPDATE RDB$PROCEDURES SET RDB$DESCRIPTION = NULL WHERE RDB$PROCEDURE_NAME = 'P'",
         "COMMENT ON PROCEDURE P IS NULL", true},
        {"update rdb$relation_fields set rdb$null_flag = 1 where rdb$relation_name = 'T' and rdb$field_name = 'A'",
         "ALTER TABLE T ALTER A SET NOT NULL", true},
        {"UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = NULL WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'A'",
         "ALTER TABLE T ALTER A DROP NOT NULL", true},
        {"UPDATE RDB$FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME = 'T_ID'", "ALTER DOMAIN T_ID SET NOT NULL",
         true},
        {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH = 80 WHERE RDB$FIELD_NAME = 'T_NAME'", "", true},
        {"UPDATE GOODS SET NAME = 'x'", "", false},
        {"UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = 'a\nb -- c' WHERE RDB$RELATION_NAME = 'T'",
         "COMMENT ON TABLE T IS 'a\nb -- c'", true},
        {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_SOURCE='T_MONEY' WHERE RDB$FIELD_NAME='P' AND "
         "RDB$RELATION_NAME='T'\r\n",
         "ALTER TABLE T ALTER P TYPE T_MONEY", true},
        {"UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 2\r\n WHERE RDB$RELATION_NAME = 'T' AND "
         "RDB$FIELD_NAME = 'P'",
         "ALTER TABLE T ALTER P POSITION 3", true},
        {"UPDATE RDB$DATABASE SET RDB$CHARACTER_SET_NAME = 'GB_2312'",
         "ALTER DATABASE SET DEFAULT CHARACTER SET GB_2312", true},
        {"UPDATE RDB$FIELDS SET RDB$FIELD_SUB_TYPE = 1\r\n  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM "
         "RDB$RELATION_FIELDS\r\n  WHERE RDB$FIELD_NAME='M' AND RDB$RELATION_NAME='T')",
         "", true},
        {"UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$FIELD_NAME = 'A'", "", true},
        {"DELETE FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = 'INTEG_1'", "", true},
        {"insert into rdb$roles (rdb$role_name) values ('X')", "", true},
        {"UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = 'open", "", true},
    };
    for (const auto& c : cases) {
        TSysTableWrite w = TranslateSysTableWrite(c.sql, st_FireBird_2x, 3);
        // Both results are checked in every case, so an ordinary table's UPDATE must come back as
        // no system write and with no DDL.
        EXPECT_EQ(w.IsSysWrite, c.sys) << c.sql;
        EXPECT_EQ(w.Ddl, c.ddl) << c.sql;
    }
}

TEST(IbExecutor, DescriptionsAreStoredWithCommentOn) {
    TIBSQLExec e;
    // The statement text "x" plays no part in the result: the comment is built from the object
    // type, the name, the parent name GOODS and the description.
    TStatement* s = e.Add("x", stDescription, "A", dboField, odbDescription, "GOODS");
    s->Description = "数量";
    EXPECT_EQ(e.CommentDef(*s), "COMMENT ON COLUMN GOODS.A IS '数量'");
    s->ObjType = dboParam;
    // An empty description becomes IS NULL, which removes the stored comment, rather than an empty
    // literal.
    s->Description.clear();
    EXPECT_EQ(e.CommentDef(*s), "COMMENT ON PARAMETER GOODS.A IS NULL");
    // Grants have no COMMENT ON form, so the result is empty text.
    s->ObjType = dboGrant;
    EXPECT_EQ(e.CommentDef(*s), "");
}
