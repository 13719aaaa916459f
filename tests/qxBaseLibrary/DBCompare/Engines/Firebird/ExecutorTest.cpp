// The Firebird executor on real database files of the embedded engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "dbcConnection_Firebird.h"
#include "dbcIBOptions.h"
#include "dbcIBSQLExec.h"
#include "qxFbAttachment.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Each test gets a new database file and an executor wired to it through a chain: exec runs
// statements on adapter, adapter drives lib, and lib opens the file. Errors of executor and
// adapter land in one vector and progress lines in another, and the tests judge a run by these two
// and by querying the database afterwards.
class IbExec : public ::testing::Test {
protected:
    void SetUp() override {
        file = (dir / "target.qdb").string();
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = file;
        p.forcedWrites = 0;  // a scratch file: its commits (each DDL statement's) need not wait for the disk
        att.Create(p);
        // The creating attachment is closed before lib is pointed at the file, so from here on the
        // tests reach it through the adapter alone.
        att.Detach();
        lib.Params.database = file;
        adapter.SetDatabase(&lib);
        // The prefix tells connection errors from those of the executor. Both go into the same
        // vector, so a check on its size also catches an unexpected connection error.
        adapter.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back("adapter: " + t); };
        exec.Name = "IBSQLExec";
        exec.SetConnection(&adapter);
        IBOptions(exec.ServerOptions).SetServerVersion(st_FireBird_2x);
        exec.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        exec.OnLogNextLine = [this](TObjectBase*, const std::string& t) { log.push_back(t); };
    }

    // Only writes and loads; nothing runs until ExecuteScript. The script lies in the temporary
    // directory, next to the files it names.
    void Load(const std::string& name, const std::string& text) {
        test::WriteFile(dir / name, text);
        exec.LoadFromFile((dir / name).string());
    }

    // First column of the first row; Null when there is no row.
    Variant Scalar(const std::string& sql) {
        // Connects only when needed and restores the former state, so a query between two checks
        // does not disturb a later test of GetConnected().
        bool was = adapter.GetConnected();
        if (!was) adapter.Connect();
        auto q = adapter.CreateQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        q->Open();
        // The value is taken out before the connection may be closed below.
        Variant v = q->GetEof() ? Variant::Null() : (*q->GetFields())[0].Value;
        if (!was) adapter.SetConnected(false);
        return v;
    }

    // The whole line must match, including brackets and dots; a part of a line is not enough.
    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    // Declared first and so destroyed last: the executor, adapter and connection are gone before
    // the directory that holds their file.
    test::TempDir dir;
    std::string file;
    TFbConnection lib;
    TDBCConnectionFirebird adapter;
    TIBSQLExec exec;
    std::vector<std::string> errors, log;
};

}  // namespace

TEST_F(IbExec, RunsAScriptWithSetTermProcedureTriggerAndBlobParameter) {
    // The blob is 17 bytes long, with bytes before and after the part the script asks for, so a
    // wrong offset or length would show in the result.
    const std::string blob = "0123456789ABCD\x01\x02\xFF";
    test::WriteFile(dir / "data.blob", blob);
    Load("upgrade.sql",
         "SET SQL DIALECT 3;\n"
         "SET NAMES UTF8;\n"
         "SET BLOBFILE 'data.blob';\n"
         "CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), PHOTO BLOB SUB_TYPE 0);\n"
         "CREATE SEQUENCE G_ID;\n"
         "SET TERM ^ ;\n"
         "CREATE PROCEDURE P_ADD (AID INTEGER, ANAME VARCHAR(40))\nAS\nBEGIN\n"
         "  INSERT INTO GOODS (ID, NAME) VALUES (:AID, :ANAME);\nEND^\n"
         "CREATE TRIGGER GOODS_BI FOR GOODS ACTIVE BEFORE INSERT POSITION 0 AS\nBEGIN\n"
         "  IF (NEW.NAME IS NULL) THEN NEW.NAME = 'none';\nEND^\n"
         "SET TERM ; ^\n"
         "COMMIT WORK;\n"
         "INSERT INTO GOODS (ID, PHOTO) VALUES (1, :h0000000A_00000004);\n"
         "COMMENT ON TABLE GOODS IS '商品';\n"
         "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = 'name'\n"
         "  WHERE RDB$RELATION_NAME = 'GOODS' AND RDB$FIELD_NAME = 'NAME';\n"
         "DESCRIBE FIELD PHOTO TABLE GOODS '照片';\n");
    ASSERT_FALSE(exec.LoadFailed) << exec.MsgManager.ErrSummary();
    // The two SET TERM lines only steer the parser and are not counted; the other SET lines, the
    // COMMIT and both descriptions at the end are. Counting from 0, dialect, names, blob file,
    // table and sequence take 0 to 4, so the procedure is 5 and the trigger 6.
    ASSERT_EQ(exec.StatementsCount(), 12);
    EXPECT_EQ(exec.GetStatement(5)->StatType, stProcedure);
    EXPECT_EQ(exec.GetStatement(6)->StatType, stTrigger);
    exec.BreakOnError = true;
    ASSERT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(Has("< Script executed succesfully! >"));
    EXPECT_FALSE(adapter.GetConnected());  // as it was before the run
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P_ADD'").AsInt64Def(0), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'GOODS_BI'").AsInt64Def(0), 1);
    // The INSERT gives no NAME, so this value can only come from the trigger, which shows that its
    // body was stored whole and is active.
    EXPECT_EQ(Scalar("SELECT NAME FROM GOODS WHERE ID = 1").AsStringDef(""), "none");
    // The parameter h0000000A_00000004 holds an offset and a length in hex: 10 bytes are skipped
    // and 4 are read, which gives ABCD out of 0123456789ABCD.
    EXPECT_EQ(Scalar("SELECT PHOTO FROM GOODS WHERE ID = 1").AsBytes(), Bytes({'A', 'B', 'C', 'D'}));
    // The script sets descriptions in three ways, each read back here: COMMENT ON, an UPDATE of
    // the system table, and DESCRIBE FIELD.
    EXPECT_EQ(Scalar("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'GOODS'").AsStringDef(""),
              "商品");
    EXPECT_EQ(Scalar("SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'GOODS' AND "
                     "RDB$FIELD_NAME = 'NAME'")
                  .AsStringDef(""),
              "name");
    EXPECT_EQ(Scalar("SELECT RDB$DESCRIPTION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'GOODS' AND "
                     "RDB$FIELD_NAME = 'PHOTO'")
                  .AsStringDef(""),
              "照片");
    EXPECT_EQ(IBOptions(exec.ServerOptions).DBCharSet(), "UTF8");  // SET NAMES ran without the server
}

TEST_F(IbExec, BreakOnErrorStopsAtTheFirstFailingStatement) {
    // Both passes use the same database. The first creates A and fails on the second CREATE TABLE
    // A; in the second pass A still exists, so already the first statement of b.sql fails.
    // Swapping the two passes would break the test.
    for (bool brk : {true, false}) {
        errors.clear();
        log.clear();
        Load(brk ? "a.sql" : "b.sql", brk ? "CREATE TABLE A (X INTEGER);\nCREATE TABLE A (X INTEGER);\n"
                                            "CREATE TABLE B (X INTEGER);\n"
                                          : "CREATE TABLE A (X INTEGER);\nCREATE TABLE C (X INTEGER);\n");
        exec.BreakOnError = brk;
        EXPECT_FALSE(exec.ExecuteScript());
        ASSERT_EQ(errors.size(), 1u);
        // The count is per run: the second pass gives 1 again, not 2.
        EXPECT_EQ(exec.ErrorCount, 1);
        EXPECT_TRUE(Has("< Script executed: 1 errors... >"));
        if (brk) {
            EXPECT_TRUE(Has("< Break on Error! >"));
            // Index 1 is the repeated CREATE TABLE A; the error is also kept on the statement
            // itself.
            EXPECT_FALSE(exec.GetStatement(1)->ErrorText.empty());
            // B stands after the failing statement and must not exist, whereas without the break C
            // is created after the failure.
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'B'").AsInt64Def(0), 0);
        } else {
            EXPECT_FALSE(Has("< Break on Error! >"));
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'C'").AsInt64Def(0), 1);
        }
    }
}

TEST_F(IbExec, AScriptThatDoesNotLoadCompletelyIsNotRun) {
    Load("bad.sql", "CREATE TABLE X (A INTEGER);\nFOO BAR;\nCREATE TABLE Y (A INTEGER);\n");
    EXPECT_TRUE(exec.LoadFailed);
    EXPECT_TRUE(exec.MsgManager.GetIsErr());
    // Drops the messages of the load, so that errors[0] below is the refusal by ExecuteScript.
    errors.clear();
    EXPECT_FALSE(exec.ExecuteScript());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Script was not loaded completely; it is not executed.");
    // X stands before the unreadable line and would have been created if the part that did load
    // had been run.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'X'").AsInt64Def(0), 0);
    // a file that is missing leaves nothing of an earlier load behind
    Load("good.sql", "CREATE TABLE Z (A INTEGER);\n");
    ASSERT_EQ(exec.StatementsCount(), 1);
    exec.LoadFromFile((dir / "missing.sql").string());
    // The count falls from 1 to 0, so a failed load cannot leave the previous script ready to run.
    EXPECT_EQ(exec.StatementsCount(), 0);
    EXPECT_FALSE(exec.ExecuteScript());
}

TEST_F(IbExec, NotNullThroughSystemFlagsIsRefusedWhileNullsExist) {
    // The row with the NULL has to be in place before the flag is set. The last UPDATE writes
    // another system table and is refused for a different reason.
    Load("t.sql", "CREATE TABLE T (A INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (NULL);\n"
                  "UPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$RELATION_NAME = 'T' "
                  "AND RDB$FIELD_NAME = 'A';\n"
                  "UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH = 80 WHERE RDB$FIELD_NAME = 'X';\n");
    ASSERT_FALSE(exec.LoadFailed) << exec.MsgManager.ErrSummary();
    EXPECT_FALSE(exec.ExecuteScript());
    // Both refusals arrive in a single run because execution goes on after the first error.
    ASSERT_EQ(errors.size(), 2u) << errors[0];
    // The message carries the number of offending rows, here the one row inserted above.
    EXPECT_EQ(errors[0], "Column T.A holds 1 NULL values; NOT NULL cannot be set.");
    EXPECT_EQ(errors[1].rfind("Cannot be done: the statement writes a system table", 0), 0u);
    errors.clear();
    // The same UPDATE goes through once the row with the NULL is deleted, so the refusal depends
    // on the data and not on the statement.
    Load("t2.sql", "DELETE FROM T;\nUPDATE RDB$RELATION_FIELDS SET RDB$NULL_FLAG = 1 WHERE RDB$RELATION_NAME = 'T' "
                   "AND RDB$FIELD_NAME = 'A';\n");
    EXPECT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(Scalar("SELECT RDB$NULL_FLAG FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND "
                     "RDB$FIELD_NAME = 'A'")
                  .AsInt64Def(0),
              1);
}

TEST_F(IbExec, SingleStatementIsMarkedSkippedAndDescriptionsUseCommentOn) {
    TStatement* st = exec.Add("CREATE TABLE D (A INTEGER)", stStatement, "D", dboTable, odbCreate);
    // Running a statement alone marks it as skipped. The ExecuteScript below therefore passes over
    // it; a second CREATE TABLE D would fail.
    exec.ExecuteStatement(st);
    EXPECT_TRUE(st->Skip);
    TStatement* ds = exec.Add("UPDATE RDB$RELATIONS SET RDB$DESCRIPTION = 'x' WHERE RDB$RELATION_NAME = 'D'",
                              stDescription, "D", dboTable, odbDescription);
    // The text of the statement says x but Description says otherwise, and the final query finds
    // this value: for a description it is the field that gets written, not the SQL text.
    ds->Description = "表D";
    EXPECT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(Has("< Skipping statement >: " + st->GetCaption()));
    EXPECT_EQ(Scalar("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'D'").AsStringDef(""), "表D");
}

TEST_F(IbExec, LoadsAndRunsEveryScriptOfTheAccountSetDatabase) {
    const char* src = std::getenv("QX_SOURCE_DIR");
    if (!src || !*src) src = QX_TEST_SOURCE_DIR;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(src) / "db" / "schema"))
        if (e.path().extension() == ".sql") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    exec.BreakOnError = true;
    // All files run in order on one database, so a script can build on tables that an earlier one
    // made. The first failure ends the test, since later files might fail only as a result of it.
    for (const auto& f : files) {
        errors.clear();
        Load(f.filename().string(), test::ReadFile(f));
        ASSERT_FALSE(exec.LoadFailed) << f << "\n" << exec.MsgManager.ErrSummary();
        ASSERT_TRUE(exec.ExecuteScript()) << f << "\n" << (errors.empty() ? "" : errors[0]);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'P_SAVEDBCONFIG'").AsInt64Def(0),
              1);
}

TEST_F(IbExec, ConnectStatementsRunOnTheBoundDatabase) {
    // The script names another database, yet the executor stays on the one it is bound to: K is
    // found in the test file at the end.
    Load("c.sql", "CONNECT 'other.fdb' USER 'SYSDBA' PASSWORD 'x' ROLE 'R';\nCREATE TABLE K (A INTEGER);\n");
    ASSERT_FALSE(exec.LoadFailed) << exec.MsgManager.ErrSummary();
    EXPECT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    // The log shows the name as the script wrote it, although that file is not opened.
    EXPECT_TRUE(Has("Connect: \"other.fdb\""));
    EXPECT_TRUE(Has("Dialect: 1."));  // no SET SQL DIALECT in the script
    EXPECT_EQ(exec.ConnectionOptions->RoleName, "R");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'K'").AsInt64Def(0), 1);
    EXPECT_FALSE(adapter.GetConnected());
}

TEST_F(IbExec, AReconnectTheExecutorWritesShowsNoPasswordAndUsesTheRealOne) {
    IBOptions(exec.ServerOptions).IBCompareOptions().UseRECONNECT = false;
    // These options are what AddReConnect works from, so they are filled in before the call.
    exec.ConnectionOptions->DatabaseName = file;
    exec.ConnectionOptions->UserName = "SYSDBA";
    exec.ConnectionOptions->Password = "s3cret";
    exec.AddReConnect();
    exec.Add("CREATE TABLE AFTER_CONNECT (A INTEGER)", stStatement, "AFTER_CONNECT", dboTable, odbCreate);
    // One statement comes from AddReConnect and one from Add.
    ASSERT_EQ(exec.StatementsCount(), 2);
    TStrings script;
    // The script text is what a user gets to see or save, so no line of it may contain the
    // password. The last check shows that the run itself still passed the real one on to the
    // adapter.
    exec.GetScript(script, false);
    for (const auto& line : script) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    EXPECT_EQ(adapter.ConnectionOptions->Password, "s3cret");
}

TEST_F(IbExec, SystemTableWritesOfTheComparerRunAsDdl) {
    Load("t.sql", "CREATE TABLE T (A INTEGER, B INTEGER);\n");
    ASSERT_TRUE(exec.ExecuteScript()) << (errors.empty() ? "" : errors[0]);
    // Removes the CREATE TABLE that has already run, leaving just the two statements added below.
    exec.Clear();
    // B was created second, at position 1 counting from 0. Moving a column to another position is
    // a system table write the executor can carry out.
    exec.Add("UPDATE RDB$RELATION_FIELDS SET RDB$FIELD_POSITION = 0\r\n"
             "  WHERE RDB$RELATION_NAME = 'T' AND RDB$FIELD_NAME = 'B'",
             stStatement, "B", dboField, odbAlter, "T");
    // Changing the length directly in RDB$FIELDS is refused with an error instead.
    exec.Add("UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=80, RDB$CHARACTER_LENGTH=80\r\n"
             "  WHERE RDB$FIELD_NAME=(SELECT RDB$FIELD_SOURCE FROM RDB$RELATION_FIELDS\r\n"
             "  WHERE RDB$RELATION_NAME='T' AND  RDB$FIELD_NAME='A')",
             stStatement, "A", dboField, odbAlter, "T");
    EXPECT_FALSE(exec.ExecuteScript());
    // Exactly one error, so the position change before it went through although the run as a whole
    // returns false.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Cannot be done: ", 0), 0u) << errors[0];
    // The expected value is 0, so the default is -1: a missing row or a NULL cannot pass for a
    // success.
    EXPECT_EQ(Scalar("SELECT RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'T' AND "
                     "RDB$FIELD_NAME = 'B'")
                  .AsInt64Def(-1),
              0);
}
