// The script runner on real database files: splitting, SET TERM, COMMIT, errors
// with file and line.
#include <gtest/gtest.h>

#include "qxFbScript.h"
#include "qxFbStatement.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::fb;

TEST(FbScript, SplitsOnTerminatorOutsideCommentsAndText) {
    const char* script =
        "-- heading; not a statement\n"
        "SET SQL DIALECT 3;\n"
        "CREATE TABLE T (A VARCHAR(10)); /* c; */\n"
        "INSERT INTO T VALUES ('a;b');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS\n"
        "BEGIN\n"
        "  INSERT INTO T VALUES (';');\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "SELECT 1 FROM RDB$DATABASE";
    std::vector<ScriptStatement> s = SplitScript(script);
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].text, "CREATE TABLE T (A VARCHAR(10))");
    EXPECT_EQ(s[0].line, 3);
    EXPECT_EQ(s[1].text, "INSERT INTO T VALUES ('a;b')");
    EXPECT_EQ(s[2].line, 6);
    EXPECT_EQ(s[2].text, "CREATE PROCEDURE P AS\nBEGIN\n  INSERT INTO T VALUES (';');\nEND");
    EXPECT_EQ(s[3].text, "COMMIT");
    EXPECT_EQ(s[4].text, "SELECT 1 FROM RDB$DATABASE");
    EXPECT_THROW(SplitScript("SELECT 'open;"), FbError);
    EXPECT_THROW(SplitScript("/* open"), FbError);
}

TEST(FbScript, RunsDdlProceduresAndSeedRowsInOneAttachment) {
    test::TempDir dir;
    Attachment att;
    ConnectionParams p;
    p.database = (dir / "s.qdb").string();
    att.Create(p);
    ScriptRunner run(att);
    run.RunText(
        "CREATE TABLE EMPLOYEES (ID INTEGER NOT NULL PRIMARY KEY, NAME_ VARCHAR(20));\n"
        "INSERT INTO EMPLOYEES VALUES (1, '张三');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE ADD_EMP (N VARCHAR(20)) AS\n"
        "DECLARE VARIABLE M INTEGER;\n"
        "BEGIN\n"
        "  SELECT MAX(ID) FROM EMPLOYEES INTO :M;\n"
        "  INSERT INTO EMPLOYEES VALUES (:M + 1, :N);\n"
        "END^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "EXECUTE PROCEDURE ADD_EMP('李四');\n",
        "10_emp.sql");
    EXPECT_EQ(run.StatementsRun(), 4);
    Transaction tr(att);
    EXPECT_EQ(QueryValue(tr, "SELECT LIST(NAME_, ',') FROM (SELECT NAME_ FROM EMPLOYEES ORDER BY ID)").AsString(),
              "张三,李四");
}

TEST(FbScript, FailureNamesFileAndLine) {
    test::TempDir dir;
    Attachment att;
    ConnectionParams p;
    p.database = (dir / "s.qdb").string();
    att.Create(p);
    test::WriteFile(dir / "20_bad.sql", "CREATE TABLE A (X INTEGER);\n\n/* two */\nINSERT INTO NOPE VALUES (1);\n");
    ScriptRunner run(att);
    try {
        run.RunFile(dir / "20_bad.sql");
        FAIL();
    } catch (const FbError& e) {
        EXPECT_NE(std::string(e.what()).find("20_bad.sql:4"), std::string::npos) << e.what();
        EXPECT_EQ(e.SqlCode(), -204);
    }
    EXPECT_THROW(run.RunText("CREATE DATABASE 'x.fdb';", "x.sql"), FbError);
}

TEST(FbError, ProcedureExceptionTextReachesCaller) {
    test::TempDir dir;
    Attachment att;
    ConnectionParams p;
    p.database = (dir / "s.qdb").string();
    att.Create(p);
    ScriptRunner run(att);
    run.RunText(
        "CREATE EXCEPTION E_NOT_AVAILABLE '该功能暂不可用。';\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P1 AS BEGIN EXCEPTION E_NOT_AVAILABLE; END^\n"
        "CREATE PROCEDURE P2 (T VARCHAR(20)) AS BEGIN EXCEPTION E_NOT_AVAILABLE '表“' || T || '”没有排序字段'; END^\n"
        "SET TERM ; ^\n",
        "x.sql");
    Transaction tr(att);
    struct Case {
        const char* sql;
        const char* text;
    };
    for (Case c : {Case{"EXECUTE PROCEDURE P1", "该功能暂不可用。"},
                   Case{"EXECUTE PROCEDURE P2('商品')", "表“商品”没有排序字段"}}) {
        Statement s(tr, c.sql);
        try {
            s.Execute();
            FAIL();
        } catch (const FbError& e) {
            EXPECT_EQ(e.UserMessage(), c.text);
        }
    }
}
