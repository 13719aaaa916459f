// The DB2 catalogue extractor over recorded SYSCAT answers.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcDB2DatabaseExtract.h"
#include "dbcDBComparer.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {

// Recorded SYSCAT answers take the place of a DB2 server. Extraction connects them to a model and
// an extractor in its constructor and runs the extraction there, so setUp, called just before the
// run, is where a test narrows the selection or plants a failure. Two tests examine what such runs
// leave in the model and in the error list. The last one goes the whole way without Extraction:
// two catalogues are extracted and compared, and the resulting script is parsed into a new model.
struct Extraction {
    TRecordingConnection conn;
    TCustomDBStructure structure;
    TDB2DBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;

    explicit Extraction(const std::function<void(Extraction&)>& setUp = {}) {
        conn.ConnectionOptions->DatabaseName = "SHOPDB";
        conn.LoadFixture(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/DB2/fixtures/db2_app.fx");
        structure.Objs = std::make_unique<TObjs>();
        structure.Objs->SetDatabaseType(dbDB2);
        extract.SetDBCConnection(&conn);
        extract.SetDBStructure(&structure);
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        if (setUp) setUp(*this);
        ok = extract.ExtractDatabase();
        // Clears a stop flag that outlives this object; the failing-query case that follows the
        // stop case would otherwise start with it set.
        TerminateRunning = false;
    }
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
    // Searches by table and type because a key with a generated name has an empty object name and
    // cannot be looked up by it. The table name comes without its schema. The first match wins, so
    // a table with two foreign keys yields just one, and no match gives nullptr.
    TCtrData* Constraint(const std::string& table, TConstraintType type) {
        for (const auto& e : Objs().Constraints)
            if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->TblName == table && c->CtType == type) return c;
        return nullptr;
    }
};

}  // namespace

TEST(DB2Extract, CatalogueFillsTheModel) {
    Extraction r;
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    // DECFLOAT has no type in the model: reported, the rest is read
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "Unknown datatype: DECFLOAT");
    TObjs& o = r.Objs();
    EXPECT_EQ(o.ConnectionOptions->DatabaseName, "SHOPDB");
    TTblData* c = o.GetTable("APP.CUSTOMER");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Columns.size(), 12u);
    const TFldData& id = *c->Columns[0];
    EXPECT_EQ(id.FieldType, iftInteger);  // as the parser reads INTEGER
    EXPECT_TRUE(id.Identity);
    // 'A' stands for GENERATED ALWAYS and 'D' for BY DEFAULT. The letter does not tell an identity
    // from a computed column: column 8 is also 'A', but has Identity false and an expression.
    EXPECT_EQ(id.Generated, 'A');
    ASSERT_TRUE(id.Generator);
    EXPECT_EQ(id.Generator->StartWith, "1");
    EXPECT_EQ(id.Generator->Cache, "20");
    EXPECT_EQ(c->Columns[2]->FieldType, iftVarGraphic);
    // Graphic lengths count double-byte characters, not bytes, so the column is written back as
    // VARGRAPHIC(200).
    EXPECT_EQ(c->Columns[2]->CharLength, 200);
    EXPECT_EQ(c->Columns[3]->FieldType, iftGraphic);
    EXPECT_EQ(c->Columns[3]->CharLength, 4);
    EXPECT_EQ(c->Columns[4]->Logged, 1);
    EXPECT_EQ(c->Columns[4]->Compact, 0);
    EXPECT_EQ(c->Columns[5]->FieldType, iftDbClob);
    EXPECT_EQ(c->Columns[5]->CharLength, 1000);
    EXPECT_EQ(c->Columns[7]->Precision, 9);
    EXPECT_EQ(c->Columns[7]->Scale, 2);
    EXPECT_EQ(c->Columns[8]->Generated, 'A');
    EXPECT_FALSE(c->Columns[8]->Identity);
    EXPECT_EQ(c->Columns[8]->GenerationExpr, "RATE * 2");
    EXPECT_EQ(c->Columns[9]->FieldType, iftXml);
    TTblData* ord = o.GetTable("APP.ORDERS");
    ASSERT_NE(ord, nullptr);
    EXPECT_EQ(ord->Columns[0]->Generated, 'D');
    EXPECT_EQ(ord->Columns[0]->Generator->StartWith, "1000");

    TViwData* v = o.GetView("APP.BIG_ORDERS");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Columns.size(), 2u);
    EXPECT_NE(v->Body.find("WHERE O.QTY > 100"), std::string::npos);
    EXPECT_NE(o.GetProcedure("APP.CLOSE_DAY"), nullptr);

    TTrgData* t = o.GetTrigger("APP.TRG_ORD_QTY");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Timing, baBefore);
    // The owner must be the table object already in the model, not just a matching name.
    EXPECT_EQ(t->OwnObj, ord);
    EXPECT_EQ(t->Description, "订单数量");
    // The first 12 characters are exactly "BEGIN ATOMIC", so the trigger's header is no longer
    // part of the body.
    EXPECT_EQ(t->Body.substr(0, 12), "BEGIN ATOMIC");
    EXPECT_NE(t->Body.find("END IF;\r\nEND"), std::string::npos);  // the whole block

    TIdxData* ix = o.GetIndex("APP.IX_ORD_DATE");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->Fields, (TStrings{"ADDED", "ORDER_ID"}));
    // FieldObjs runs parallel to Fields: entry 0 is ADDED, descending as 2, and entry 1 is
    // ORDER_ID, ascending as 1.
    EXPECT_EQ(ix->FieldObjs[0]->SortOrder, 2);  // "-" marks a descending column
    EXPECT_EQ(ix->FieldObjs[1]->SortOrder, 1);
    EXPECT_TRUE(ix->Unique);
    EXPECT_TRUE(ix->AllowReverseScans);
    TIdxData* inc = o.GetIndex("APP.IX_ORD_CUST");
    ASSERT_NE(inc, nullptr);
    EXPECT_FALSE(inc->Unique);  // included columns: fewer unique than all
    // the index a unique constraint made is the constraint's, and key indexes are not asked for
    EXPECT_EQ(o.GetIndex("APP.SQL200101120000001"), nullptr);
    bool keyFilter = false;
    // Recorded answers cannot show a filter that the server would apply, so the query text itself
    // is searched for the condition.
    for (const auto& q : r.conn.Log) keyFilter = keyFilter || q.find("i.uniquerule <> 'P'") != std::string::npos;
    EXPECT_TRUE(keyFilter);

    TCtrData* pk = r.Constraint("CUSTOMER", ctPKey);
    ASSERT_NE(pk, nullptr);
    // A system-made name is kept apart in SysName and the object name stays empty, so a name that
    // differs between databases does not pass for a chosen one.
    EXPECT_EQ(pk->GetObjName(), "");
    EXPECT_EQ(pk->SysName, "SQL200101120000000");
    EXPECT_EQ(pk->Fields, TStrings{"ID"});
    TCtrData* uq = r.Constraint("CUSTOMER", ctUnique);
    ASSERT_NE(uq, nullptr);
    EXPECT_EQ(uq->Description, "名称唯一");
    TCtrData* fk = r.Constraint("ORDERS", ctFKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->RefTblName, "CUSTOMER");
    EXPECT_EQ(fk->DeleteRule, udaCascade);
    EXPECT_EQ(fk->UpdateRule, udaRestrict);
    EXPECT_EQ(fk->Fields, TStrings{"CUST_ID"});
    EXPECT_EQ(fk->RefFields, TStrings{"ID"});
    bool linked = false;
    // The key may depend on several objects; one of them has to be the customer table object
    // itself.
    for (const auto& d : fk->DependsOn) linked = linked || d->DependObj == c;
    EXPECT_TRUE(linked);
}

TEST(DB2Extract, SelectedKindsChecksAndStops) {
    {  // only check constraints selected: nothing but the header is read
        // CompareObjects is a bit set of the kinds to read, and it must be in place before the run
        // starts.
        Extraction r([](Extraction& x) { x.extract.CompareObjects = CmpBit(coCheck); });
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.conn.Log.empty());
        EXPECT_EQ(r.Objs().Tables.Count(), 0);
    }
    {  // a stop while tables are read keeps what was read and says so
        Extraction r([](Extraction& x) { x.conn.StopOn("from syscat.columns c left join syscat.colidentattributes"); });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors.back(), "Extraction stopped.");
        // The fixture also holds APP.ORDERS, so a count of 1 shows that the stop took effect
        // between two tables and not after the last.
        EXPECT_EQ(r.Objs().Tables.Count(), 1);
        EXPECT_EQ(r.Objs().Views.Count(), 0);
    }
    {  // a failing query ends the extraction with its message
        Extraction r([](Extraction& x) { x.conn.FailOn("from syscat.references r", "SQL0204N not found"); });
        EXPECT_FALSE(r.ok);
        // back() is used because the message about the unknown datatype may already stand in the
        // list.
        EXPECT_EQ(r.errors.back(), "SQL0204N not found");
        EXPECT_NE(r.Objs().GetTable("APP.CUSTOMER"), nullptr);
    }
    {
        TDB2DBExtract e;
        std::string err;
        e.OnErrorMessage = [&](TObjectBase*, const std::string& t) { err = t; };
        EXPECT_FALSE(e.ExtractDatabase());
        EXPECT_EQ(err, "TDB2DBExtract.ExtractDatabase(): Connection property not assigned.");
    }
}

TEST(DB2Extract, CreateScriptOfTheCatalogueLoadsBack) {
    TRecordingConnection mconn, tconn;
    // the catalogue without its DECFLOAT column, a type the model does not hold
    std::string answers = test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/DB2/fixtures/db2_app.fx");
    // The match starts at the beginning of the recorded row, and the length runs to the line break
    // plus one: from position 100 with the break at 130, 31 characters go, break included. The
    // assertion matters because erasing from npos would throw.
    const size_t decfloat = answers.find("row: 11\tPRICE\tDECFLOAT");
    ASSERT_NE(decfloat, std::string::npos);
    answers.erase(decfloat, answers.find('\n', decfloat) + 1 - decfloat);
    mconn.LoadFixtureText(answers);
    // The target catalogue is the empty one, so the comparison has to create everything the master
    // holds.
    tconn.LoadFixture(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/DB2/fixtures/db2_empty.fx");
    TDBStructure master, target;
    master.SetDatabaseType(dbDB2);
    target.SetDatabaseType(dbDB2);
    TDB2DBExtract mext, text;
    // Unlike in Extraction, the extractors get just their connections here; the structures are
    // given to the comparer.
    mext.SetDBCConnection(&mconn);
    text.SetDBCConnection(&tconn);
    TDBComparer cmp;
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(&target);
    cmp.SetExtractorMaster(&mext);
    cmp.SetExtractorTarget(&text);
    std::vector<std::string> errors;
    cmp.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    cmp.ExtractAndCompareDatabases();
    TCustomSQLExec* exec = cmp.GetSQLExec();
    ASSERT_NE(exec, nullptr) << cmp.MsgManager.ErrSummary();
    TStrings script;
    exec->GetScript(script, false);
    const std::string text1 = JoinLines(script);
    // GRAPHIC(4) does not occur inside VARGRAPHIC(200), so both types must really have been
    // written.
    for (const char* part : {"CREATE TABLE", "GENERATED ALWAYS AS IDENTITY", "VARGRAPHIC(200)", "GRAPHIC(4)",
                             "CREATE VIEW", "CREATE TRIGGER", "IX_ORD_DATE", "FK_ORD_CUST"})
        EXPECT_NE(text1.find(part), std::string::npos) << part << "\n" << text1;
    // A fresh model, so whatever is found in it below can come from the script alone.
    TObjs objs;
    objs.SetDatabaseType(dbDB2);
    TDB2Parser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    int statements = 0;
    // Counts the reported statements and leaves the statement reference untouched; parse errors
    // are read from MsgManager afterwards, so the error callback above can be empty.
    p.OnAddStatement = [&](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                           const std::string&, TStatement*&) { ++statements; };
    p.ParseScript(script, &objs);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "") << text1;
    EXPECT_GE(statements, 6);
    // what was written reads back as it was read from the catalogue
    TTblData* c = objs.GetTable("APP.CUSTOMER");
    ASSERT_NE(c, nullptr) << text1;
    EXPECT_EQ(c->Columns[0]->FieldType, iftInteger);
    EXPECT_EQ(c->Columns[3]->CharLength, 4);
    EXPECT_NE(objs.GetTrigger("APP.TRG_ORD_QTY"), nullptr);
}
