// Scripts in the forms a Firebird 3 user writes, run by the comparer's executor
// on one copy of a fresh database and by isql-fb on another copy: both copies
// must end with the same catalogue and the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "dbcConnection_Firebird.h"
#include "dbcIBOptions.h"
#include "dbcIBSQLExec.h"
#include "qxFbAttachment.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
namespace fs = std::filesystem;

namespace {

// Catalogue and rows of a database as text, one line per row.
std::string Snapshot(const std::string& file) {
    // The snapshot reads through a connection of its own, and Firebird shows a transaction no
    // uncommitted work of others, so only what a script run has committed can appear in the text.
    TFbConnection lib;
    lib.Params.database = file;
    TDBCConnectionFirebird adapter;
    adapter.SetDatabase(&lib);
    adapter.SetConnected(true);
    std::ostringstream out;
    // Every value is followed by a bar and NULL is spelled out, which keeps it apart from an empty
    // string: the values T and NULL give "T|<null>|". The result is gathered in full before it is
    // returned, so callers can run further queries while walking through the lines.
    auto rows = [&](const std::string& sql) {
        auto q = adapter.CreateQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        q->Open();
        std::vector<std::string> lines;
        for (; !q->GetEof(); q->Next()) {
            std::string l;
            for (const auto& f : *q->GetFields()) l += (f.IsNull() ? std::string("<null>") : f.AsString()) + "|";
            lines.push_back(l);
        }
        return lines;
    };
    // The title is written even when the query finds nothing, so an empty section still shows in
    // the text and equal lines in two different sections cannot be mistaken for each other.
    auto dump = [&](const std::string& title, const std::string& sql) {
        out << "## " << title << "\n";
        for (const auto& l : rows(sql)) out << l << "\n";
    };
    // User objects carry a system flag of 0 or NULL, and COALESCE covers both. The column name is
    // unqualified, so this filter fits queries on a single table; the columns query joins two
    // tables that both have the flag and therefore spells out its own test.
    const std::string user = "COALESCE(RDB$SYSTEM_FLAG, 0) = 0";
    // A relation with view BLR is a view, one without it a table. The description is a blob, so it
    // is cast to text to be compared by content; the cast has room for 200 characters.
    dump("relations", "SELECT TRIM(RDB$RELATION_NAME), IIF(RDB$VIEW_BLR IS NULL, 0, 1), RDB$RELATION_TYPE, "
                      "CAST(RDB$DESCRIPTION AS VARCHAR(200)) FROM RDB$RELATIONS WHERE " + user + " ORDER BY 1");
    // Type, length, scale and computed source come from RDB$FIELDS, where even a column declared
    // without a domain has a record. The position is selected as a value while the order is by
    // name, so a moved column changes one line instead of shuffling the list.
    dump("columns", "SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), RF.RDB$FIELD_POSITION, "
                    "F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$FIELD_SCALE, COALESCE(RF.RDB$NULL_FLAG, 0), "
                    "RF.RDB$IDENTITY_TYPE, CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(200)), "
                    "CAST(F.RDB$COMPUTED_SOURCE AS VARCHAR(200)) FROM RDB$RELATION_FIELDS RF "
                    "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                    "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 2");
    // This table has no system flag, so system relations are kept out by their name prefixes. The
    // index name is compared too, which means unnamed keys must receive the same generated names
    // in both copies. A CHECK has no index and shows "<null>".
    dump("constraints", "SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_TYPE), TRIM(RDB$INDEX_NAME) "
                        "FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME NOT STARTING 'RDB$' "
                        "AND RDB$RELATION_NAME NOT STARTING 'MON$' ORDER BY 1, 2, 3");
    // Standalone procedures get an empty package name and packaged ones their package, so equal
    // names in different places stay apart. The valid flag is compared as well as the name.
    dump("procedures", "SELECT TRIM(RDB$PROCEDURE_NAME), TRIM(COALESCE(RDB$PACKAGE_NAME, '')), RDB$VALID_BLR "
                       "FROM RDB$PROCEDURES WHERE " + user + " ORDER BY 2, 1");
    dump("functions", "SELECT TRIM(RDB$FUNCTION_NAME), TRIM(COALESCE(RDB$PACKAGE_NAME, '')), RDB$VALID_BLR, "
                      "RDB$DETERMINISTIC_FLAG FROM RDB$FUNCTIONS WHERE " + user + " ORDER BY 2, 1");
    // Whether a body exists is reduced to 0 or 1, so a package whose header was created but whose
    // body failed differs from a complete one.
    dump("packages", "SELECT TRIM(RDB$PACKAGE_NAME), IIF(RDB$PACKAGE_BODY_SOURCE IS NULL, 0, 1), RDB$VALID_BODY_FLAG "
                     "FROM RDB$PACKAGES WHERE " + user + " ORDER BY 1");
    // Database and DDL triggers belong to no relation, so their NULL relation name becomes an
    // empty string. Type, sequence and inactive flag are what tell apart the ON CONNECT, INACTIVE
    // and POSITION variants used in the scripts.
    dump("triggers", "SELECT TRIM(RDB$TRIGGER_NAME), TRIM(COALESCE(RDB$RELATION_NAME, '')), RDB$TRIGGER_TYPE, "
                     "RDB$TRIGGER_SEQUENCE, COALESCE(RDB$TRIGGER_INACTIVE, 0), RDB$VALID_BLR FROM RDB$TRIGGERS "
                     "WHERE " + user + " ORDER BY 1");
    dump("exceptions", "SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE " + user +
                           " ORDER BY 1");
    dump("roles", "SELECT TRIM(RDB$ROLE_NAME) FROM RDB$ROLES WHERE " + user + " ORDER BY 1");
    // Privileges have no system flag either, so the name prefixes do the filtering. Grantee and
    // object types are part of the line because a user, a role and a procedure may share a name.
    dump("privileges", "SELECT TRIM(RDB$USER), TRIM(RDB$RELATION_NAME), RDB$PRIVILEGE, RDB$USER_TYPE, "
                       "RDB$OBJECT_TYPE, RDB$GRANT_OPTION FROM RDB$USER_PRIVILEGES "
                       "WHERE RDB$RELATION_NAME NOT STARTING 'RDB$' AND RDB$RELATION_NAME NOT STARTING 'MON$' "
                       "AND RDB$RELATION_NAME NOT STARTING 'SEC$' AND RDB$OBJECT_TYPE NOT IN (11, 17) "
                       "ORDER BY 1, 2, 3, 4, 5");
    for (const auto& g : rows("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE " + user +
                              " ORDER BY 1")) {
        // The line from rows ends with the bar added after its value, so "G_DOC|" has to be cut to
        // "G_DOC" before it can serve as a name.
        const std::string name = g.substr(0, g.size() - 1);
        // A step of 0 returns the current value without advancing the sequence, so taking a
        // snapshot does not alter what it measures. The quotes keep the name exactly as the
        // catalogue stores it.
        dump("sequence " + name, "SELECT GEN_ID(\"" + name + "\", 0) FROM RDB$DATABASE");
    }
    // Views are left out here because their rows derive from the tables, which are dumped in full.
    for (const auto& t : rows("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE " + user +
                              " AND RDB$VIEW_BLR IS NULL ORDER BY 1")) {
        const std::string name = t.substr(0, t.size() - 1);
        // Sorting by the first column keeps physical storage order out of the comparison, as long
        // as the values in that column differ.
        dump("rows of " + name, "SELECT * FROM \"" + name + "\" ORDER BY 1");
    }
    adapter.SetConnected(false);
    return out.str();
}

// The blank database is created once for the whole suite and then copied, which spares each run
// the cost of creating one. Tests work on copies inside dir, which belongs to the fixture object
// and so is new for each test.
class Firebird3Forms : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        blank = new test::TempDir();
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = (*blank / "blank.fdb").string();
        att.Create(p);
        // The attachment is closed before any test copies the file, so a copy is taken from a
        // database that is no longer being written.
        att.Detach();
    }
    static void TearDownTestSuite() {
        delete blank;
        blank = nullptr;
    }

    // A copy of the blank database of its own.
    std::string Copy(const std::string& name) {
        // copy_file throws if the target already exists, so a name can be used again within one
        // test only after the earlier copy has been removed.
        const fs::path to = dir / name;
        fs::copy_file(*blank / "blank.fdb", to);
        return to.string();
    }

    // Runs the script with isql-fb on its own copy; returns isql's output and
    // whether isql reported success.
    std::string RunIsql(const std::string& script, std::string& db, bool& ok) {
        db = Copy("isql.fdb");
        test::WriteFile(dir / "isql.sql", script);
        // The single quotes keep the shell from splitting the paths. The error stream is
        // redirected after the output file is set, so both streams land in isql.out, and UTF8 is
        // needed for the Chinese table comment in one of the scripts.
        const std::string cmd = "isql-fb -q -ch UTF8 -user SYSDBA -i '" + (dir / "isql.sql").string() + "' '" + db +
                                "' > '" + (dir / "isql.out").string() + "' 2>&1";
        // No bail option is passed, so isql goes on after a failing statement and shows the
        // failure in its exit status and output.
        ok = std::system(cmd.c_str()) == 0;
        return test::ReadFile(dir / "isql.out");
    }

    test::TempDir dir;
    static test::TempDir* blank;
};

test::TempDir* Firebird3Forms::blank = nullptr;

// One script with the number of failures expected of it. The script holds no dialect line, because
// the test puts the same one in front of every form.
struct Form {
    const char* name;
    std::string script;
    int errors;  // statements that fail in both runs
};

}  // namespace

TEST_F(Firebird3Forms, ExecutorLeavesTheCatalogueIsqlLeaves) {
    // Some outcomes by hand: PK.TWICE(20) stores (20 + 1) * 2 = 42. The merge turns (1, 1) into
    // (1, 5) and adds (2, 7), then UPDATE OR INSERT adds (3, 9). Of the three rows put into Q,
    // only 2 is committed. In D the second key 1, the seven characters for VARCHAR(3) and the
    // second CREATE TABLE D fail, which makes the 3 errors, while keys 1, 2, 4 and 5 go in.
    const std::vector<Form> forms = {
        {"identity and boolean columns",
         "CREATE TABLE T (ID INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 10) PRIMARY KEY,\n"
         "  F BOOLEAN DEFAULT FALSE, N VARCHAR(10));\n"
         "CREATE DOMAIN D_FLAG AS BOOLEAN NOT NULL;\n"
         "ALTER TABLE T ADD G D_FLAG DEFAULT TRUE;\n"
         "INSERT INTO T (F, N) VALUES (TRUE, 'a');\nINSERT INTO T (N) VALUES ('b');\n",
         0},
        {"next value for, in a trigger and in data",
         "CREATE SEQUENCE G_ID START WITH 5 INCREMENT BY 2;\nCREATE TABLE S (ID INTEGER, N INTEGER);\n"
         "SET TERM ^ ;\nCREATE TRIGGER S_BI FOR S ACTIVE BEFORE INSERT POSITION 3 AS\nBEGIN\n"
         "  IF (NEW.ID IS NULL) THEN NEW.ID = NEXT VALUE FOR G_ID;\nEND^\nSET TERM ; ^\n"
         "INSERT INTO S (N) VALUES (1);\nINSERT INTO S (ID, N) VALUES (NEXT VALUE FOR G_ID, 2);\n"
         "ALTER SEQUENCE G_ID RESTART WITH 100;\n",
         0},
        {"recreate and alter",
         "CREATE TABLE R (A INTEGER);\nRECREATE TABLE R (B INTEGER, C VARCHAR(5));\n"
         "RECREATE VIEW RV (B) AS SELECT B FROM R;\nALTER VIEW RV (B, C) AS SELECT B, C FROM R;\n"
         "CREATE OR ALTER VIEW RW AS SELECT C FROM R;\n"
         "RECREATE EXCEPTION RE 'first';\nCREATE OR ALTER EXCEPTION RE 'second';\n"
         "SET TERM ^ ;\nRECREATE PROCEDURE RP RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; END^\n"
         "CREATE OR ALTER PROCEDURE RP RETURNS (N INTEGER) AS BEGIN N = 2; SUSPEND; END^\nSET TERM ; ^\n",
         0},
        {"grants of usage, roles and procedures",
         "CREATE SEQUENCE G_DOC;\nCREATE EXCEPTION E_DOC 'no';\nCREATE ROLE CLERK;\n"
         "CREATE TABLE DOC (ID INTEGER, NOTE VARCHAR(20));\n"
         "SET TERM ^ ;\nCREATE PROCEDURE P_DOC AS BEGIN INSERT INTO DOC (ID) VALUES (GEN_ID(G_DOC, 1)); END^\n"
         "SET TERM ; ^\n"
         "GRANT USAGE ON SEQUENCE G_DOC TO ROLE CLERK;\nGRANT USAGE ON EXCEPTION E_DOC TO USER CLERK1;\n"
         "GRANT SELECT, UPDATE (NOTE) ON DOC TO CLERK WITH GRANT OPTION;\n"
         "GRANT INSERT ON DOC TO PROCEDURE P_DOC;\nGRANT EXECUTE ON PROCEDURE P_DOC TO CLERK;\n"
         "GRANT CLERK TO CLERK2;\n",
         0},
        {"packages and stored functions",
         "SET TERM ^ ;\n"
         "CREATE FUNCTION F_NEXT (A INTEGER) RETURNS INTEGER DETERMINISTIC AS BEGIN RETURN A + 1; END^\n"
         "CREATE PACKAGE PK AS\nBEGIN\n  FUNCTION TWICE (A INTEGER) RETURNS INTEGER;\n"
         "  PROCEDURE SHOW RETURNS (R INTEGER);\nEND^\n"
         "CREATE PACKAGE BODY PK AS\nBEGIN\n"
         "  FUNCTION TWICE (A INTEGER) RETURNS INTEGER AS BEGIN RETURN F_NEXT(A) * 2; END\n"
         "  PROCEDURE SHOW RETURNS (R INTEGER) AS BEGIN R = TWICE(1); SUSPEND; END\nEND^\n"
         "SET TERM ; ^\n"
         "CREATE TABLE PV (V INTEGER);\nINSERT INTO PV SELECT PK.TWICE(20) FROM RDB$DATABASE;\n",
         0},
        {"database and DDL triggers",
         "SET TERM ^ ;\nCREATE TRIGGER TR_DDL BEFORE ANY DDL STATEMENT AS BEGIN END^\n"
         "CREATE TRIGGER TR_TABLES AFTER CREATE TABLE OR ALTER TABLE POSITION 2 AS BEGIN END^\n"
         "CREATE TRIGGER TR_CONNECT ACTIVE ON CONNECT AS BEGIN END^\n"
         "CREATE TRIGGER TR_COMMIT INACTIVE ON TRANSACTION COMMIT AS BEGIN END^\n"
         "SET TERM ; ^\nCREATE TABLE AFTER_DDL (A INTEGER);\n",
         0},
        {"merge at the top level",
         "CREATE TABLE M (ID INTEGER, N INTEGER);\nINSERT INTO M VALUES (1, 1);\n"
         "MERGE INTO M USING (SELECT 1 AS ID FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) S\n"
         "  ON M.ID = S.ID\n  WHEN MATCHED THEN UPDATE SET N = 5\n"
         "  WHEN NOT MATCHED THEN INSERT (ID, N) VALUES (S.ID, 7);\n"
         "UPDATE OR INSERT INTO M (ID, N) VALUES (3, 9) MATCHING (ID);\n",
         0},
        {"rollback undoes only what it should",
         "CREATE TABLE Q (A INTEGER);\nCOMMIT;\nINSERT INTO Q VALUES (1);\nROLLBACK;\n"
         "INSERT INTO Q VALUES (2);\nCOMMIT WORK;\nINSERT INTO Q VALUES (3);\nROLLBACK WORK;\n",
         0},
        {"a failing statement keeps the ones before it",
         "CREATE TABLE D (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(3));\nCOMMIT;\n"
         "INSERT INTO D VALUES (1, 'a');\nINSERT INTO D VALUES (2, 'b');\nINSERT INTO D VALUES (1, 'c');\n"
         "INSERT INTO D VALUES (3, 'toolong');\nINSERT INTO D VALUES (4, 'd');\nCREATE TABLE D (X INTEGER);\n"
         "INSERT INTO D VALUES (5, 'e');\n",
         3},
        {"unnamed keys, checks, computed columns and comments",
         "CREATE TABLE K1 (ID INTEGER NOT NULL PRIMARY KEY, Q NUMERIC(15,2) CHECK (Q >= 0), "
         "TWICE COMPUTED BY (Q * 2));\n"
         "CREATE TABLE K2 (ID INTEGER NOT NULL PRIMARY KEY, K1 INTEGER REFERENCES K1 ON DELETE CASCADE, "
         "UNIQUE (K1), CHECK (K1 <> ID));\n"
         "COMMENT ON TABLE K1 IS '一号表';\nCOMMENT ON COLUMN K2.K1 IS 'key';\n"
         "INSERT INTO K1 (ID, Q) VALUES (1, 2.5);\nINSERT INTO K2 VALUES (2, 1);\n",
         0},
    };
    for (const Form& f : forms) {
        // Failures inside the loop are reported with the form's name, since the line number alone
        // would be the same for every form.
        SCOPED_TRACE(f.name);
        // Both tools receive this identical text, so a difference in the snapshots cannot come
        // from the input. Dialect 3 is the one in which double quotes delimit names.
        const std::string script = "SET SQL DIALECT 3;\n" + f.script;
        std::string isqlDb;
        bool isqlOk = false;
        const std::string isqlOut = RunIsql(script, isqlDb, isqlOk);
        EXPECT_EQ(isqlOk, f.errors == 0) << isqlOut;

        const std::string ownDb = Copy("own.fdb");
        TFbConnection lib;
        lib.Params.database = ownDb;
        TDBCConnectionFirebird adapter;
        // The test binds the adapter but does not connect it; opening the connection is left to
        // the executor.
        adapter.SetDatabase(&lib);
        TIBSQLExec exec;
        exec.SetConnection(&adapter);
        // The server version is set by hand before the script is loaded, because no connection has
        // been opened yet from which it could be read.
        IBOptions(exec.ServerOptions).SetServerVersion(st_FireBird_2x);
        std::vector<std::string> errors, log;
        // The size of this list is compared with the expected failures, so a failing statement
        // must be reported exactly once.
        exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
        exec.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log.push_back(t); };
        test::WriteFile(dir / "own.sql", script);
        exec.LoadFromFile((dir / "own.sql").string());
        // A script that did not load cannot be judged by its results. The assertion leaves the
        // whole test, so the remaining forms are not run either.
        ASSERT_FALSE(exec.LoadFailed) << exec.MsgManager.ErrSummary();
        // The result is false as soon as one statement fails, yet execution has to go on: the form
        // with 3 errors still inserts keys 4 and 5 after failures.
        EXPECT_EQ(exec.ExecuteScript(), f.errors == 0);
        EXPECT_EQ(static_cast<int>(errors.size()), f.errors) << (errors.empty() ? "" : errors[0]);
        // isql reports the same number of failed statements
        int isqlErrors = 0;
        // Each search starts one character past the last hit, so every message is counted once.
        // This checks the expected number against isql itself and not just against the table
        // above.
        for (size_t p = isqlOut.find("Statement failed"); p != std::string::npos;
             p = isqlOut.find("Statement failed", p + 1))
            ++isqlErrors;
        EXPECT_EQ(isqlErrors, f.errors) << isqlOut;
        EXPECT_EQ(Snapshot(ownDb), Snapshot(isqlDb));
        // Both copies go away here because the next form uses the same two names and Copy does not
        // overwrite.
        fs::remove(ownDb);
        fs::remove(isqlDb);
    }
}

// The script fails once in the middle and rolls back once later, so the log must hold a line for
// each, in that order, and the table must show which inserts survived.
TEST_F(Firebird3Forms, TheLogSaysWhatWasUndone) {
    const std::string db = Copy("log.fdb");
    TFbConnection lib;
    lib.Params.database = db;
    TDBCConnectionFirebird adapter;
    adapter.SetDatabase(&lib);
    TIBSQLExec exec;
    exec.SetConnection(&adapter);
    std::vector<std::string> errors, log;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    exec.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log.push_back(t); };
    // The script names the blob file without a path, so it is written beside the script. It is
    // just four bytes long, which makes the blob reference in the second INSERT run past its end.
    test::WriteFile(dir / "data.blob", "0123");
    test::WriteFile(dir / "log.sql", "CREATE TABLE L (A INTEGER, B BLOB);\nSET BLOBFILE 'data.blob';\n"
                                     "INSERT INTO L (A) VALUES (1);\nINSERT INTO L VALUES (2, :h00000002_00000010);\n"
                                     "INSERT INTO L (A) VALUES (3);\nCOMMIT;\nINSERT INTO L (A) VALUES (4);\n"
                                     "ROLLBACK;\nINSERT INTO L (A) VALUES (5);\n");
    exec.LoadFromFile((dir / "log.sql").string());
    ASSERT_FALSE(exec.LoadFailed) << exec.MsgManager.ErrSummary();
    // The blob failure makes the overall result false although the statements after it are still
    // run.
    EXPECT_FALSE(exec.ExecuteScript());
    ASSERT_EQ(errors.size(), 1u);  // the blob read past the end of the file
    // Finds the position of a whole log line, matched exactly. A missing line gives log.size(), so
    // the two assertions that compare with the size are what prove the lines are there.
    auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
    const auto notRun = at("< Statement not run >");
    const auto rollback = at("< Rollback >: data statements since the last commit are undone.");
    ASSERT_LT(notRun, static_cast<long>(log.size()));
    ASSERT_LT(rollback, static_cast<long>(log.size()));
    // The insert that could not run stands before the ROLLBACK in the script, and the log has to
    // keep that order.
    EXPECT_LT(notRun, rollback);
    adapter.SetConnected(true);
    auto q = adapter.CreateQuery();
    q->SetSQL("SELECT LIST(A) FROM (SELECT A FROM L ORDER BY A)");
    q->Open();
    // Row 2 failed on its blob and row 4 was undone by the ROLLBACK. Row 3 shows that work went on
    // after the failure, and row 5 that it went on after the rollback.
    EXPECT_EQ((*q->GetFields())[0].AsString(), "1,3,5");
    adapter.SetConnected(false);
}
