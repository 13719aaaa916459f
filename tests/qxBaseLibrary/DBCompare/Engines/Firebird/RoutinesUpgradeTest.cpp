// Upgrades of real databases whose procedures, functions, triggers, views,
// domains, roles and grants changed: the upgraded target ends with the
// master's definitions, everything compiled, and no system table written.
#include "UpgradeSupport.h"

using namespace upgrade;

namespace {

// The state before the upgrade. Changed routines come with a caller whose own text may be the same
// on both sides, so the script has to deal with dependents that a plain comparison would not list.
// P_OLD and P_OLD2 are absent from the master and must go, and P_OLD calls P_OLD2, so their order
// matters.
const char* const kTargetDdl = R"(SET SQL DIALECT 3;
CREATE DOMAIN D_NAME AS VARCHAR(20);
CREATE ROLE R_CLERK;
CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME, PRICE NUMERIC(15,2), QTY INTEGER);
CREATE TABLE GOODS_LOG (ID INTEGER, MSG VARCHAR(100));
CREATE VIEW V_GOODS (ID, NAME) AS SELECT ID, NAME FROM GOODS;
SET TERM ^ ;
CREATE FUNCTION F_RATE(A NUMERIC(15,2)) RETURNS NUMERIC(15,2) AS BEGIN RETURN A * 2; END^
CREATE PROCEDURE P_BODY(A INTEGER) RETURNS (R INTEGER) AS BEGIN R = A + 1; SUSPEND; END^
CREATE PROCEDURE P_CALLS_BODY RETURNS (R INTEGER) AS BEGIN SELECT R FROM P_BODY(1) INTO :R; SUSPEND; END^
CREATE PROCEDURE P_PARAMS(A INTEGER) RETURNS (R INTEGER) AS BEGIN R = A; SUSPEND; END^
CREATE PROCEDURE P_CALLS_PARAMS RETURNS (R INTEGER) AS BEGIN SELECT R FROM P_PARAMS(1) INTO :R; SUSPEND; END^
CREATE PROCEDURE P_KIND(A INTEGER) RETURNS (R INTEGER) AS BEGIN R = A * 10; SUSPEND; END^
CREATE PROCEDURE P_CALLS_KIND RETURNS (R INTEGER) AS BEGIN SELECT R FROM P_KIND(2) INTO :R; SUSPEND; END^
CREATE PROCEDURE P_USES_F(A NUMERIC(15,2)) RETURNS (R NUMERIC(15,2)) AS BEGIN R = F_RATE(A); SUSPEND; END^
CREATE PROCEDURE P_USES_V RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V_GOODS INTO :N; SUSPEND; END^
CREATE PROCEDURE P_OLD2 AS BEGIN EXIT; END^
CREATE PROCEDURE P_OLD AS BEGIN EXECUTE PROCEDURE P_OLD2; END^
CREATE TRIGGER TR_BODY FOR GOODS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.QTY = COALESCE(NEW.QTY, 0);
END^
CREATE TRIGGER TR_HEAD FOR GOODS ACTIVE AFTER INSERT POSITION 0 AS
BEGIN
  INSERT INTO GOODS_LOG (ID, MSG) VALUES (NEW.ID, '新商品');
END^
CREATE TRIGGER TR_V FOR V_GOODS ACTIVE BEFORE UPDATE POSITION 0 AS
BEGIN
  INSERT INTO GOODS_LOG (ID, MSG) VALUES (NEW.ID, NEW.NAME);
END^
CREATE TRIGGER TR_CALLS FOR GOODS_LOG ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE R INTEGER;
BEGIN
  SELECT R FROM P_BODY(1) INTO :R;
END^
SET TERM ; ^
GRANT SELECT ON GOODS TO R_CLERK;
GRANT SELECT, UPDATE ON GOODS_LOG TO R_CLERK;
GRANT EXECUTE ON PROCEDURE P_KIND TO R_CLERK;
GRANT SELECT ON V_GOODS TO R_CLERK;
)";

// The NULL quantity of the second row is turned into 0 by the target's TR_BODY at the insert. The
// master's trigger would make it 1, so the value later tells whether the stored rows were left
// alone.
const char* const kTargetRows =
    "INSERT INTO GOODS (ID, NAME, PRICE, QTY) VALUES (1, '铅笔', 1.50, 10);\n"
    "INSERT INTO GOODS (ID, NAME, PRICE, QTY) VALUES (2, '橡皮', 0.80, NULL);\n";

// The state to reach. P_BODY and F_RATE change in the body, P_PARAMS gains an argument, P_KIND
// turns from a procedure into a function, and TR_HEAD gets other events and another position.
// P_NEW1 and P_NEW2 call each other, so P_NEW2 is first made as a stub and gets its real body by
// ALTER once P_NEW1 exists.
const char* const kMasterDdl = R"(SET SQL DIALECT 3;
CREATE DOMAIN D_NAME AS VARCHAR(40) DEFAULT '无名' NOT NULL CHECK (VALUE <> '');
CREATE ROLE R_CLERK;
CREATE ROLE R_BOSS;
CREATE TABLE GOODS (ID INTEGER NOT NULL PRIMARY KEY, NAME D_NAME, PRICE NUMERIC(15,2), QTY INTEGER);
CREATE TABLE GOODS_LOG (ID INTEGER, MSG VARCHAR(100));
CREATE VIEW V_GOODS (ID, NAME, PRICE) AS SELECT ID, NAME, PRICE FROM GOODS;
SET TERM ^ ;
CREATE FUNCTION F_RATE(A NUMERIC(15,2)) RETURNS NUMERIC(15,2) AS BEGIN RETURN A * 3; END^
CREATE PROCEDURE P_BODY(A INTEGER) RETURNS (R INTEGER) AS BEGIN R = A + 2; SUSPEND; END^
CREATE PROCEDURE P_CALLS_BODY RETURNS (R INTEGER) AS BEGIN SELECT R FROM P_BODY(1) INTO :R; SUSPEND; END^
CREATE PROCEDURE P_PARAMS(A INTEGER, B INTEGER) RETURNS (R INTEGER) AS BEGIN R = A + B; SUSPEND; END^
CREATE PROCEDURE P_CALLS_PARAMS RETURNS (R INTEGER) AS BEGIN SELECT R FROM P_PARAMS(1, 2) INTO :R; SUSPEND; END^
CREATE FUNCTION P_KIND(A INTEGER) RETURNS INTEGER AS BEGIN RETURN A * 10; END^
CREATE PROCEDURE P_CALLS_KIND RETURNS (R INTEGER) AS BEGIN R = P_KIND(2); SUSPEND; END^
CREATE PROCEDURE P_USES_F(A NUMERIC(15,2)) RETURNS (R NUMERIC(15,2)) AS BEGIN R = F_RATE(A); SUSPEND; END^
CREATE PROCEDURE P_USES_V RETURNS (N INTEGER) AS BEGIN SELECT COUNT(*) FROM V_GOODS INTO :N; SUSPEND; END^
CREATE PROCEDURE P_NEW2(N INTEGER) RETURNS (R INTEGER) AS BEGIN SUSPEND; END^
CREATE PROCEDURE P_NEW1(N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  IF (N > 0) THEN SELECT R FROM P_NEW2(:N - 1) INTO :R; ELSE R = 0;
  SUSPEND;
END^
ALTER PROCEDURE P_NEW2(N INTEGER) RETURNS (R INTEGER) AS
BEGIN
  IF (N > 0) THEN SELECT R FROM P_NEW1(:N - 1) INTO :R; ELSE R = 1;
  SUSPEND;
END^
CREATE TRIGGER TR_BODY FOR GOODS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  NEW.QTY = COALESCE(NEW.QTY, 1);
END^
CREATE TRIGGER TR_HEAD FOR GOODS ACTIVE AFTER INSERT OR UPDATE POSITION 5 AS
BEGIN
  INSERT INTO GOODS_LOG (ID, MSG) VALUES (NEW.ID, '新商品');
END^
CREATE TRIGGER TR_V FOR V_GOODS ACTIVE BEFORE UPDATE POSITION 0 AS
BEGIN
  INSERT INTO GOODS_LOG (ID, MSG) VALUES (NEW.ID, NEW.NAME);
END^
CREATE TRIGGER TR_CALLS FOR GOODS_LOG ACTIVE BEFORE INSERT POSITION 0 AS
DECLARE R INTEGER;
BEGIN
  SELECT R FROM P_BODY(1) INTO :R;
END^
SET TERM ; ^
GRANT SELECT ON GOODS TO R_CLERK;
GRANT SELECT ON GOODS_LOG TO R_CLERK;
GRANT EXECUTE ON FUNCTION P_KIND TO R_CLERK;
GRANT SELECT ON V_GOODS TO R_CLERK;
GRANT ALL ON GOODS TO R_BOSS;
GRANT EXECUTE ON FUNCTION F_RATE TO R_BOSS;
GRANT R_CLERK TO ZHANGSAN;
)";

// A value with line ends made LF, outer blanks removed and a check's text
// written as ALTER DOMAIN writes it.
std::string Norm(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != '\r') r += c;
    r = Trim(r);
    // Position 5 is the blank after CHECK, so "CHECK (VALUE" becomes "CHECK(VALUE". Without this a
    // domain made by CREATE and one changed by ALTER would differ in text alone.
    if (r.rfind("CHECK (", 0) == 0) r.erase(5, 1);
    return r;
}

// Turns the definitions in the system tables into plain text rows, so two databases can be
// compared as lists and a difference shows up as a readable line.
class RoutinesUpgrade : public Upgrade {
protected:
    // Definitions of routines, triggers, views, the domain, roles and grants.
    static std::vector<std::string> Catalogue(const std::string& db) {
        std::vector<std::string> out;
        // Restricts the queries that use it to user objects. COALESCE lets a NULL flag count as 0.
        const std::string user = "COALESCE(RDB$SYSTEM_FLAG, 0) = 0";
        // Every query starts its rows with a tag that names the kind, and the ones that can return
        // several rows sort them by column position, so equal databases give equal lists. The
        // grants query leaves out SYSDBA as grantee and the RDB$, MON$ and SEC$ relations.
        const std::string queries[] = {
            "SELECT 'P', TRIM(RDB$PROCEDURE_NAME), RDB$VALID_BLR, RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES WHERE " +
                user + " ORDER BY 2",
            "SELECT 'PP', TRIM(RDB$PROCEDURE_NAME), TRIM(RDB$PARAMETER_NAME), RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER "
            "FROM RDB$PROCEDURE_PARAMETERS WHERE " + user + " ORDER BY 2, 4, 5",
            "SELECT 'F', TRIM(RDB$FUNCTION_NAME), RDB$VALID_BLR, RDB$DETERMINISTIC_FLAG, RDB$FUNCTION_SOURCE "
            "FROM RDB$FUNCTIONS WHERE " + user + " ORDER BY 2",
            "SELECT 'T', TRIM(RDB$TRIGGER_NAME), TRIM(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, RDB$TRIGGER_SEQUENCE, "
            "RDB$TRIGGER_INACTIVE, RDB$VALID_BLR, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE " + user + " ORDER BY 2",
            "SELECT 'V', TRIM(RDB$RELATION_NAME), RDB$VIEW_SOURCE FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NOT NULL "
            "AND " + user + " ORDER BY 2",
            "SELECT 'D', F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, COALESCE(F.RDB$NULL_FLAG, 0), F.RDB$DEFAULT_SOURCE, "
            "F.RDB$VALIDATION_SOURCE FROM RDB$FIELDS F WHERE F.RDB$FIELD_NAME = 'D_NAME'",
            "SELECT 'R', TRIM(RDB$ROLE_NAME) FROM RDB$ROLES WHERE " + user + " ORDER BY 2",
            "SELECT 'G', TRIM(RDB$USER), RDB$USER_TYPE, TRIM(RDB$RELATION_NAME), RDB$OBJECT_TYPE, RDB$PRIVILEGE, "
            "RDB$GRANT_OPTION, TRIM(COALESCE(RDB$FIELD_NAME, '')) FROM RDB$USER_PRIVILEGES WHERE RDB$USER <> 'SYSDBA' "
            "AND RDB$RELATION_NAME NOT STARTING 'RDB$' AND RDB$RELATION_NAME NOT STARTING 'MON$' "
            "AND RDB$RELATION_NAME NOT STARTING 'SEC$' ORDER BY 2, 4, 6"};
        for (const auto& q : queries)
            for (const auto& row : Rows(db, q)) {
                std::string r;
                size_t start = 0;
                // Normalises a row cell by cell, because trimming the whole row would miss blanks
                // around the inner cells. The loop runs one step past the last character to flush
                // the final cell. The cells are joined with the same bar, so a bar inside a source
                // text is put back too.
                for (size_t i = 0; i <= row.size(); ++i)
                    if (i == row.size() || row[i] == '|') {
                        r += (r.empty() ? "" : "|") + Norm(row.substr(start, i - start));
                        start = i + 1;
                    }
                out.push_back(r);
            }
        return out;
    }

    // Returns the P, F and T rows that have no cell of exactly 1. In a row such as P|P_BODY|1|...
    // that cell is RDB$VALID_BLR. Parameter rows start with PP| and so do not match the P| prefix.
    static std::vector<std::string> Invalid(const std::vector<std::string>& catalogue) {
        std::vector<std::string> r;
        for (const auto& row : catalogue) {
            const bool routine = row.rfind("P|", 0) == 0 || row.rfind("F|", 0) == 0 || row.rfind("T|", 0) == 0;
            if (routine && row.find("|1|") == std::string::npos) r.push_back(row);
        }
        return r;
    }
};

}  // namespace

// The comparison works from the two DDL texts, while the databases built from the same texts serve
// to run the script and to check where it ends. The target is upgraded once through Run and once,
// as a copy, through isql.
TEST_F(RoutinesUpgrade, EverythingCompilesAndEndsAsTheMastersDefinitions) {
    const std::string db = Build("target.fdb", kTargetDdl, kTargetRows);
    const std::string master = Build("master.fdb", kMasterDdl, "");
    const std::string copy = (dir / "isql.fdb").string();
    // The copy has to be made before Run, while the file still holds the old definitions.
    fs::copy_file(db, copy);
    Comparison c;
    c.Read(c.target, dir / "target.sql", kTargetDdl);
    c.Read(c.master, dir / "master.sql", kMasterDdl);
    c.Compare();
    EXPECT_EQ(c.cmp.MsgManager.GetErrCount(), 0) << c.cmp.MsgManager.ErrSummary();
    // The changes must be made with DDL statements, not by writing to the system tables.
    EXPECT_FALSE(WritesSystemTable(c.script)) << c.script;
    ASSERT_TRUE(c.Run(db)) << (c.errors.empty() ? "" : c.errors.back()) << "\n" << c.script;

    const auto want = Catalogue(master);
    const auto got = Catalogue(db);
    EXPECT_EQ(got, want) << c.script;
    EXPECT_TRUE(Invalid(got).empty());
    // Guards the comparison above against empty or misread lists by asking for one known row: tag,
    // name, valid flag, deterministic flag and trimmed source.
    ASSERT_TRUE(std::find(want.begin(), want.end(), "F|P_KIND|1|0|BEGIN RETURN A * 10; END") != want.end());
    // rows kept, the new routines work
    EXPECT_EQ(Rows(db, "SELECT ID, NAME, PRICE, QTY FROM GOODS ORDER BY ID"),
              (std::vector<std::string>{"1|铅笔|1.5|10", "2|橡皮|0.8|0"}));
    // The calls alternate: P_NEW1(3), P_NEW2(2), P_NEW1(1), P_NEW2(0), and the last returns 1. A
    // P_NEW2 left as a stub would not deliver that value.
    EXPECT_EQ(Rows(db, "SELECT R FROM P_NEW1(3)"), std::vector<std::string>{"1"});
    // These results also belong to the new bodies: 1 + 2 is 3, 2 * 10 is 20, and F_RATE(2) is 2 *
    // 3, where the old function gave 4.
    EXPECT_EQ(Rows(db, "SELECT R FROM P_CALLS_PARAMS"), std::vector<std::string>{"3"});
    EXPECT_EQ(Rows(db, "SELECT R FROM P_CALLS_KIND"), std::vector<std::string>{"20"});
    EXPECT_EQ(Rows(db, "SELECT R FROM P_USES_F(2)"), std::vector<std::string>{"6"});

    // what the script did, in order
    auto at = [&](const std::string& text) {
        for (size_t i = 0; i < c.exec.Statements.size(); ++i)
            if (c.exec.Statements[i]->Text().rfind(text, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    // The caller is first reduced to an empty body, which removes its dependency on P_BODY, and
    // only then is P_BODY altered. Its full text has to return later, which the catalogue
    // comparison confirms.
    EXPECT_LT(at("ALTER PROCEDURE P_CALLS_BODY RETURNS(R INTEGER)\r\n AS\r\n BEGIN EXIT; END"),
              at("ALTER PROCEDURE P_BODY(A INTEGER)\r\n RETURNS(R INTEGER)\r\n AS\r\nBEGIN R = A + 2"));
    // A trigger with a different header is dropped and created again, while TR_BODY, where just
    // the body differs, is altered in place.
    EXPECT_NE(at("DROP TRIGGER TR_HEAD"), -1);
    EXPECT_NE(at("ALTER TRIGGER TR_BODY"), -1);
    EXPECT_EQ(at("DROP TRIGGER TR_BODY"), -1);
    // The old procedure has to be gone before the function takes over its name.
    EXPECT_LT(at("DROP PROCEDURE P_KIND"), at("CREATE FUNCTION P_KIND(A INTEGER)\r\n RETURNS INTEGER AS"));
    EXPECT_NE(at("CREATE ROLE R_BOSS"), -1);
    // The target's UPDATE right is missing in the master, and the revoke names both rights of the
    // old grant. The catalogue comparison shows that SELECT is there at the end.
    EXPECT_NE(at("REVOKE SELECT, UPDATE ON GOODS_LOG FROM R_CLERK"), -1);
    EXPECT_NE(at("GRANT SELECT ON V_GOODS TO R_CLERK"), -1) << "granted again after the view was re-created";

    // the saved script is what runs: isql on a copy ends the same
    std::string out;
    ASSERT_TRUE(RunIsql(copy, c.script, out)) << out << "\n" << c.script;
    EXPECT_EQ(Catalogue(copy), want);
}

// Two changes a domain cannot take, found at different moments: one depends on the stored rows and
// fails in the run, the other follows from the types and is reported by the comparison.
TEST_F(RoutinesUpgrade, WhatADomainCannotBecomeStopsTheRunOrTheComparison) {
    const std::string ddl =
        "SET SQL DIALECT 3;\nCREATE DOMAIN D_NAME AS VARCHAR(20);\n"
        "CREATE TABLE GOODS (ID INTEGER NOT NULL, NAME D_NAME);\nCREATE TABLE UNIT (ID INTEGER, NAME D_NAME);\n";
    const std::string rows = "INSERT INTO GOODS (ID, NAME) VALUES (1, NULL);\n";
    // not null while a column holds NULL: the engine refuses and the run stops
    {
        const std::string db = Build("null.fdb", ddl, rows);
        Comparison c;
        c.Read(c.target, dir / "t.sql", ddl);
        c.Read(c.master, dir / "m.sql",
               "SET SQL DIALECT 3;\nCREATE DOMAIN D_NAME AS VARCHAR(20) NOT NULL;\n"
               "CREATE TABLE GOODS (ID INTEGER NOT NULL, NAME D_NAME);\nCREATE TABLE UNIT (ID INTEGER, NAME D_NAME);\n");
        c.Compare();
        // The comparison sees definitions and no rows, so it cannot know about the NULL and
        // reports nothing.
        EXPECT_EQ(c.cmp.MsgManager.GetErrCount(), 0);
        EXPECT_FALSE(WritesSystemTable(c.script)) << c.script;
        EXPECT_FALSE(c.Run(db));
        ASSERT_FALSE(c.errors.empty());
        EXPECT_NE(c.errors.back().find("NULL"), std::string::npos) << c.errors.back();
        // The flag is still 0, so the refused change left the domain as it was.
        EXPECT_EQ(Rows(db, "SELECT COALESCE(RDB$NULL_FLAG, 0) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'D_NAME'"),
                  std::vector<std::string>{"0"});
    }
    // shrunk: an error of the comparison naming the domain and its columns
    {
        // No database is built here, because the two definitions are enough to find the error.
        Comparison c;
        c.Read(c.target, dir / "t2.sql", ddl);
        c.Read(c.master, dir / "m2.sql",
               "SET SQL DIALECT 3;\nCREATE DOMAIN D_NAME AS VARCHAR(10);\n"
               "CREATE TABLE GOODS (ID INTEGER NOT NULL, NAME D_NAME);\nCREATE TABLE UNIT (ID INTEGER, NAME D_NAME);\n");
        c.Compare();
        // One error is expected although two columns use the domain, since both are named in the
        // same message. The text must stand at the very start of the summary.
        ASSERT_EQ(c.cmp.MsgManager.GetErrCount(), 1);
        EXPECT_EQ(c.cmp.MsgManager.ErrSummary().find("Cannot alter domain D_NAME from VARCHAR(20) to VARCHAR(10): "
                                                     "the server refuses the change (used by GOODS.NAME, UNIT.NAME)."),
                  0u)
            << c.cmp.MsgManager.ErrSummary();
        // After the error the script must not contain the change either.
        EXPECT_EQ(c.script.find("ALTER DOMAIN"), std::string::npos) << c.script;
    }
}

// A function whose arguments change is dropped and made again: the views that
// use it go before it and come back after it, with their grants.
TEST_F(RoutinesUpgrade, AFunctionWithOtherArgumentsTakesTheViewsThatUseItDownAndBack) {
    // Builds both versions of the schema from one template, so they differ in the function's
    // parameters, its body and the view's call and in nothing else.
    const auto ddl = [](const std::string& params, const std::string& body, const std::string& args) {
        return "SET SQL DIALECT 3;\nCREATE ROLE R_CLERK;\nCREATE TABLE GOODS (ID INTEGER NOT NULL, PRICE NUMERIC(10,2));\n"
               "SET TERM ^ ;\nCREATE FUNCTION F_RATE(" + params + ") RETURNS INTEGER AS BEGIN RETURN " + body +
               "; END^\nSET TERM ; ^\nCREATE VIEW V_RATE (ID, R) AS SELECT ID, F_RATE(" + args + ") FROM GOODS;\n"
               "GRANT SELECT ON V_RATE TO R_CLERK;\n";
    };
    const std::string target = ddl("A INTEGER", "A", "ID"), master = ddl("A INTEGER, B INTEGER", "A + B", "ID, 10");
    const std::string db = Build("fargs.fdb", target, "INSERT INTO GOODS (ID, PRICE) VALUES (1, 2.5);\n");
    // The master gets no rows, as only its catalogue is compared.
    const std::string want = Build("fargsm.fdb", master, "");
    Comparison c;
    c.Read(c.target, dir / "fargs_t.sql", target);
    c.Read(c.master, dir / "fargs_m.sql", master);
    c.Compare();
    EXPECT_EQ(c.cmp.MsgManager.GetErrCount(), 0) << c.cmp.MsgManager.ErrSummary();
    ASSERT_TRUE(c.Run(db)) << (c.errors.empty() ? "" : c.errors.back()) << "\n" << c.script;
    // The catalogue includes the grants, so a view that came back without SELECT for R_CLERK would
    // show as a difference.
    EXPECT_EQ(Catalogue(db), Catalogue(want)) << c.script;
    // The stored row has ID 1 and the new view calls F_RATE(1, 10), which gives 11. The old view
    // would return 1.
    EXPECT_EQ(Rows(db, "SELECT R FROM V_RATE"), std::vector<std::string>{"11"});
}
