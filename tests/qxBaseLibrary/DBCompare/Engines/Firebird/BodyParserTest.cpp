// PSQL body parser: every body of our account-set database, and the links of a fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dbcIBOptions.h"
#include "dbcIbExParser.h"

using namespace qx::dbc;
namespace fs = std::filesystem;

namespace {

// Opened in binary mode, so the bytes reach SplitLines without any line-end translation. A file
// that cannot be opened gives an empty text here, not an error.
TStrings ReadLines(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return SplitLines(ss.str());
}

// "OBJ -> DEP" for every link of the model, a column shown as TABLE.COLUMN.
std::vector<std::string> Links(TObjs& objs) {
    // A column's own name is ambiguous across tables, so it is shown with its table; other objects
    // show their bare name.
    auto nameOf = [](const TDbObj* o) {
        if (auto* f = dynamic_cast<const TFldData*>(o)) return f->TableName + "." + f->GetObjName();
        return o->GetObjName();
    };
    std::vector<std::string> r;
    auto add = [&](const TDbObj* o) {
        for (const auto& l : o->DependsOn) r.push_back(nameOf(o) + " -> " + nameOf(l->DependObj));
    };
    // Only these four kinds are listed. Links held by a table, for instance through the domain of
    // a column, do not appear in the result.
    for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views, &objs.UDFs}) {
        for (const auto& e : *list) add(e.obj.get());
    }
    // Sorting makes the comparison independent of the order in which links were found. Duplicates
    // are kept on purpose of the comparison: an object linked twice would show up as an extra
    // line.
    std::sort(r.begin(), r.end());
    return r;
}

}  // namespace

TEST(PsqlBodyParser, ParsesEveryBodyOfTheAccountSetDatabase) {
    const char* src = std::getenv("QX_SOURCE_DIR");
    // An unset and an empty variable both fall back to the source directory compiled into the
    // test.
    if (!src || !*src) src = QX_TEST_SOURCE_DIR;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(fs::path(src) / "db" / "schema"))
        if (e.path().extension() == ".sql") files.push_back(e.path());
    // The directory iterator promises no order, and all files fill one model, so sorting by name
    // gives each run the same sequence of definitions.
    std::sort(files.begin(), files.end());
    // Without this check a wrong directory would let the loop run zero times and report no parse
    // error.
    ASSERT_FALSE(files.empty());
    TObjs objs;
    int bodies = 0;
    for (const auto& f : files) {
        // The parser is new for each file, which keeps its messages apart, while the shared model
        // grows, so a later file can refer to objects of an earlier one.
        TIbExParser p(&objs);
        p.IBServerOptions->SetServerVersion(st_FireBird_2x);
        p.ScriptFileName = f.filename().string();
        p.ParseScript(ReadLines(f), &objs);
        // On failure the position of the first message is printed as well; the index 0 is read
        // only when there is an error.
        EXPECT_FALSE(p.MsgManager.GetIsErr()) << f << "\n" << p.MsgManager.ErrSummary() << " line "
                                              << (p.MsgManager.GetIsErr() ? p.MsgManager.Messages()[0].PosY : 0);
    }
    // and once more each stored body alone, as the database extractor feeds them
    TIbExParser p(&objs);
    p.IBServerOptions->SetServerVersion(st_FireBird_2x);
    // The stored bodies are parsed outside any script, so the dialect is set by hand here.
    p.IBServerOptions->SetSQLDialect(3);
    for (TObjList* list : {&objs.Procedures, &objs.Triggers, &objs.Views, &objs.UDFs})
        for (const auto& e : *list) {
            ++bodies;
            p.ParseObjBody(e.obj.get());
        }
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // Guards against lists that stayed empty, in which case the loop above would have checked
    // nothing.
    EXPECT_GT(bodies, 10);
    // a body that uses a table links to it
    TPrcData* prc = objs.GetProcedure("P_SAVEDBCONFIG");
    ASSERT_NE(prc, nullptr);
    // A link to the table itself or to one of its columns counts, since the body may produce
    // either.
    bool usesSysconfig = false;
    for (const auto& l : prc->DependsOn)
        if (l->DependObj->GetObjName() == "SYSCONFIG" || (dynamic_cast<TFldData*>(l->DependObj) &&
                                                           static_cast<TFldData*>(l->DependObj)->TableName == "SYSCONFIG"))
            usesSysconfig = true;
    EXPECT_TRUE(usesSysconfig);
}

TEST(PsqlBodyParser, DependencyLinksOfAFixture) {
    TObjs objs;
    TIbExParser p(&objs);
    p.IBServerOptions->SetServerVersion(st_FireBird_2x);
    // The script switches to ^ before the procedures and the trigger, so the semicolons inside
    // their bodies do not end the statement, and switches back at the end. P_MAIN is the main
    // case: it joins two tables, calls a procedure and raises an exception.
    p.ParseScript({"SET SQL DIALECT 3;",
                   "CREATE DOMAIN T_QTY AS DOUBLE PRECISION DEFAULT 0;",
                   "CREATE TABLE GOODS (ID INTEGER NOT NULL, NAME VARCHAR(40), PRICE NUMERIC(18,4));",
                   "CREATE TABLE STOCK (ID INTEGER NOT NULL, QTY T_QTY);",
                   "CREATE SEQUENCE G_PRICE;",
                   "CREATE EXCEPTION E_FAIL 'failed';",
                   "CREATE VIEW V_GOODS (ID, NAME) AS SELECT G.ID, G.NAME FROM GOODS G;",
                   // a common table expression ends at the view's own terminator
                   "CREATE VIEW V_TREE (ID) AS WITH RECURSIVE R (ID) AS (SELECT ID FROM GOODS",
                   "  UNION ALL SELECT G.ID FROM GOODS G JOIN R ON R.ID = G.ID) SELECT ID FROM R;",
                   "CREATE EXCEPTION E_AFTER 'after';",
                   "SET TERM ^ ;",
                   "CREATE PROCEDURE P_CALC (X INTEGER) RETURNS (Y INTEGER) AS BEGIN Y = X * 2; SUSPEND; END^",
                   "CREATE PROCEDURE P_MAIN (X INTEGER) RETURNS (N VARCHAR(40), Q DOUBLE PRECISION) AS",
                   "DECLARE VARIABLE I INTEGER;",
                   "BEGIN",
                   "  SELECT A.NAME, QTY FROM GOODS A JOIN STOCK S ON S.ID = A.ID INTO :N, :Q;",
                   "  EXECUTE PROCEDURE P_CALC (:X) RETURNING_VALUES :I;",
                   "  IF (I IS NULL) THEN EXCEPTION E_FAIL;",
                   "  SUSPEND;",
                   "END^",
                   "CREATE TRIGGER GOODS_BI FOR GOODS ACTIVE BEFORE INSERT POSITION 0 AS",
                   "BEGIN",
                   "  NEW.PRICE = GEN_ID(G_PRICE, 1);",
                   "  IF (RDB$GET_CONTEXT('USER_SESSION', 'X') IS NULL) THEN EXIT;",
                   "END^",
                   "SET TERM ; ^"},
                  &objs);
    ASSERT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // This exception is created right after V_TREE. Had the view run past its terminator, the
    // statement would have been swallowed and the exception would be missing.
    EXPECT_NE(objs.GetException("E_AFTER"), nullptr);
    // The list must be in byte order to match the sorted result: GOODS.PRICE comes before G_PRICE
    // because O sorts before the underscore. What is absent matters too: P_CALC uses no other
    // object and has no line, the recursive name R is not a dependency, and GOODS.ID appears once
    // for V_TREE although both halves of the union read it.
    const std::vector<std::string> want = {
        "GOODS_BI -> GOODS",        // owner
        "GOODS_BI -> GOODS.PRICE",  // NEW.PRICE
        "GOODS_BI -> G_PRICE",      // generator
        "P_MAIN -> E_FAIL",         // exception
        "P_MAIN -> GOODS",          // query source
        "P_MAIN -> GOODS.ID",       // through the alias A
        "P_MAIN -> GOODS.NAME",
        "P_MAIN -> P_CALC",         // executed procedure
        "P_MAIN -> STOCK",
        "P_MAIN -> STOCK.ID",
        "P_MAIN -> STOCK.QTY",      // unqualified: the first source that has it
        "V_GOODS -> GOODS",
        "V_GOODS -> GOODS.ID",
        "V_GOODS -> GOODS.NAME",
        "V_TREE -> GOODS",
        "V_TREE -> GOODS.ID",
    };
    EXPECT_EQ(Links(objs), want);
}

TEST(PsqlBodyParser, ErrorsArePrefixedWithTheObjectAndContextVariablesChecked) {
    TObjs objs;
    TIbExParser p(&objs);
    std::vector<std::string> errors;
    p.OnErrorMessage = [&](TObjectBase*, const std::string& e) { errors.push_back(e); };
    auto v = std::make_unique<TViwData>(&objs);
    v->SetObjName("V1");
    // OLD is only valid in a trigger, so the same text that a trigger might use has to be rejected
    // for a view.
    v->Body = "SELECT OLD.X FROM RDB$DATABASE";
    // Ownership moves to the model; the returned raw pointer stays usable as long as objs holds
    // the object.
    TDbObj* view = objs.AddObj(std::move(v));
    ASSERT_NE(view, nullptr);
    p.ParseObjBody(view);
    ASSERT_EQ(errors.size(), 1u);
    // Only the start of the message is compared, so whatever follows the sentence may change
    // freely.
    EXPECT_EQ(errors[0].rfind("View V1: NEW./OLD. context variable is not into trigger body.", 0), 0u);
    // names beginning with RDB$ never become dependencies
    EXPECT_TRUE(view->DependsOn.empty());
}

TEST(PsqlBodyParser, AnEarlySyntaxErrorLeavesOnlyTableLevelLinks) {
    TObjs objs;
    TIbExParser setup(&objs);
    // The table must be in the model before the body is parsed, or there would be nothing to link
    // to.
    setup.ParseScript({"CREATE TABLE GOODS (ID INTEGER, NAME VARCHAR(40));"}, &objs);
    auto prc = std::make_unique<TPrcData>(&objs);
    prc->SetObjName("P");
    // The assignment without a value fails before the SELECT is reached. The table GOODS named
    // after that point is still linked, but its column NAME is not, hence the single link expected
    // below.
    prc->Body = "DECLARE VARIABLE N VARCHAR(40);\nBEGIN\n  N = ;\n  SELECT A.NAME FROM GOODS A INTO :N;\nEND";
    TDbObj* p = objs.AddObj(std::move(prc));
    // A second parser, so that the collected errors come from the body alone.
    TIbExParser parser(&objs);
    std::vector<std::string> errors;
    parser.OnErrorMessage = [&](TObjectBase*, const std::string& e) { errors.push_back(e); };
    parser.ParseObjBody(p);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Procedure P: Invalid factor in expression (<;>)", 0), 0u);
    ASSERT_EQ(p->DependsOn.size(), 1u);
    EXPECT_EQ(p->DependsOn[0]->DependObj->GetObjName(), "GOODS");
}

TEST(PsqlBodyParser, ARecursiveProcedureDoesNotDependOnItself) {
    TObjs objs;
    TIbExParser p(&objs);
    // On this first pass the procedure calls itself while its own definition is still being read,
    // which must not count as an unknown object.
    p.ParseScript({"SET TERM ^ ;",
                   "CREATE PROCEDURE P_TREE (ID INTEGER) AS",
                   "BEGIN",
                   "  IF (ID > 0) THEN EXECUTE PROCEDURE P_TREE (ID - 1);",
                   "END^"},
                  &objs);
    ASSERT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // again from the stored body, now that the model knows the procedure
    TPrcData* prc = objs.GetProcedure("P_TREE");
    ASSERT_NE(prc, nullptr);
    p.ParseObjBody(prc);
    EXPECT_FALSE(p.MsgManager.GetIsErr()) << p.MsgManager.ErrSummary();
    // Covers both passes: neither the script nor the second parse may leave a link from the
    // procedure to itself.
    EXPECT_TRUE(prc->DependsOn.empty());
}
