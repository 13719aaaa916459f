// The Oracle dictionary extractor over recorded answers, and a compare run of
// two recorded schemas whose script the Oracle parser reads back.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcDBComparer.h"
#include "dbcKinds.h"
#include "dbcOracleDatabaseExtract.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {

std::filesystem::path FixtureFile(const std::string& name) {
    return test::SourceDir() / "tests/qxBaseLibrary/DBCompare/Engines/Oracle/fixtures" / name;
}

// Runs one whole extraction in its constructor, so a test just inspects the result. The extractor
// holds pointers to conn and structure, which are therefore declared before it and outlive it.
struct Extraction {
    TRecordingConnection conn;
    TCustomDBStructure structure;
    TOracleDBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;

    // The setUp hook runs after everything is connected and right before the extraction, so a test
    // can plant a stop or a failure or narrow CompareObjects. The default is an empty function,
    // which tests as false and is skipped.
    explicit Extraction(const std::string& fixture, const std::function<void(Extraction&)>& setUp = {}) {
        conn.LoadFixture(FixtureFile(fixture));
        structure.Objs = std::make_unique<TObjs>();
        structure.Objs->SetDatabaseType(dbOracle);
        extract.SetDBCConnection(&conn);
        extract.SetDBStructure(&structure);
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        if (setUp) setUp(*this);
        ok = extract.ExtractDatabase();
        // The stop flag lives outside this struct. Without the reset, a stop planted in one case
        // would still be set when the next extraction starts.
        TerminateRunning = false;
    }
    // The cast holds because the constructor stored a TObjs in structure.Objs, whose declared type
    // is more general.
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
};

}  // namespace

TEST(OracleExtract, DictionaryFillsTheModel) {
    Extraction r("oracle_master.fx");
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    // The text after << is evaluated only when the check fails, that is, when errors has a first
    // element to print.
    EXPECT_TRUE(r.errors.empty()) << r.errors[0];
    EXPECT_EQ(r.extract.GetMsgManager()->ErrSummary(), "");
    TObjs& o = r.Objs();
    TDmnData* addr = o.GetDomain("ADDRESS_T");
    ASSERT_NE(addr, nullptr);
    EXPECT_EQ(addr->TypeForm, odObject);
    EXPECT_EQ(addr->Attributes.size(), 2u);  // the type body after it is read past
    EXPECT_EQ(o.GetDomain("PHONES_T")->TypeForm, odVArray);
    // The element type of the collection is itself a named type, so it is recorded by name in
    // TypeField->DomainName.
    EXPECT_EQ(o.GetDomain("ADDRESSES_T")->TypeField->DomainName, "ADDRESS_T");
    TGnrData* bs = o.GetGenerator("BILL_SEQ");
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->Def().find("MAXVALUE"), std::string::npos) << bs->Def();  // unbounded
    EXPECT_NE(UpperCase(bs->Def()).find("NOCACHE"), std::string::npos) << bs->Def();
    EXPECT_EQ(bs->StartWith, "1041");  // the current last number
    TGnrData* cs = o.GetGenerator("CUST_SEQ");
    EXPECT_TRUE(cs->Order);
    EXPECT_TRUE(cs->Cycle);

    TTblData* c = o.GetTable("CUSTOMER");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Columns.size(), 7u);
    EXPECT_EQ(c->Columns[0]->FieldType, iftNumber);
    EXPECT_EQ(c->Columns[0]->Precision, 10);
    EXPECT_EQ(c->Columns[2]->DomainName, "ADDRESS_T");
    EXPECT_EQ(c->TableSpaceName, "USERS");
    TTblData* b = o.GetTable("BILL");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Columns[3]->DefaultValue, "'S'");
    EXPECT_TRUE(b->Columns[4]->WithTimeZone);
    EXPECT_TRUE(o.GetTable("TMP_LINES")->Temporary);
    EXPECT_EQ(o.GetTable("TMP_LINES")->OnCommit, tocPreserve);
    // keys: read from the DDL and from the dictionary; the generated name kept apart
    int pkCustomer = 0;
    // Oracle invents names such as SYS_C0011234 for unnamed constraints, and they differ between
    // databases. The object name must therefore stay empty and the invented one go to SysName, or
    // equal keys would compare as different.
    for (const auto& e : o.Constraints) {
        auto* k = static_cast<TCtrData*>(e.obj.get());
        if (k->TblName == "CUSTOMER" && k->CtType == ctPKey) {
            ++pkCustomer;
            EXPECT_EQ(k->GetObjName(), "");
            EXPECT_EQ(k->SysName, "SYS_C0011234");
        }
    }
    // Guards the loop above, whose checks would not run at all if CUSTOMER had no primary key.
    EXPECT_GE(pkCustomer, 1);

    TViwData* v = o.GetView("BIG_BILLS");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Columns.size(), 2u);
    EXPECT_NE(v->Body.find("WHERE B.QTY > 100"), std::string::npos);
    TPrcData* p = o.GetProcedure("CLOSE_DAY");  // a stand-alone procedure
    ASSERT_NE(p, nullptr);
    // Body begins with the parameter list, right after the procedure's name. Likewise a package's
    // HeaderText begins at AS.
    EXPECT_EQ(p->Body.substr(0, 2), "(P");
    TPkgData* billing = o.GetPackage("BILLING");
    ASSERT_NE(billing, nullptr);
    EXPECT_EQ(billing->HeaderText.substr(0, 2), "AS");
    EXPECT_NE(billing->BodyText.find("UPDATE BILL"), std::string::npos);
    // STOCK has a specification without a body, which is shown by an empty BodyText.
    EXPECT_EQ(o.GetPackage("STOCK")->BodyText, "");
    TTrgData* on = o.GetTrigger("TRG_BILL_QTY");
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->Active);
    EXPECT_EQ(on->WhenClause, "(NEW.QTY IS NULL OR NEW.QTY >= 0)");
    EXPECT_EQ(on->UpdateColumns, TStrings{"QTY"});
    // Compares pointers: the trigger must refer to the very table object that the model holds, not
    // to a copy of it.
    EXPECT_EQ(on->OwnObj, b);
    TTrgData* off = o.GetTrigger("TRG_CUST_OFF");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->Active);  // a disabled trigger
    EXPECT_EQ(off->Body, "BEGIN\r\n  NULL;\r\nEND;");
    TIdxData* ix = o.GetIndex("IX_BILL_CUST");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->FieldObjs[1]->SortOrder, 2);
    EXPECT_NE(o.GetIndex("SYSTEM_NOTE_IX"), nullptr);  // a user's index named SYS...
    // The log of queries sent shows how rows were chosen. Generated indexes are excluded by the
    // dictionary's own flag and not by a SYS prefix, which is why SYSTEM_NOTE_IX above survives.
    bool generatedFilter = false, standalone = false;
    for (const auto& q : r.conn.Log) {
        generatedFilter = generatedFilter || q.find("i.generated = 'N'") != std::string::npos;
        standalone = standalone || q.find("p.object_type = 'PROCEDURE'") != std::string::npos;
    }
    EXPECT_TRUE(generatedFilter);
    EXPECT_TRUE(standalone);
}

TEST(OracleExtract, StopsAndFailures) {
    {
        // The stop comes with the query for the tables. One table has already been stored by then,
        // but its columns are not read any more, so CUSTOMER exists and is empty.
        Extraction r("oracle_master.fx", [](Extraction& x) { x.conn.StopOn("from sys.user_tables t"); });
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errors.back(), "Extraction stopped.");
        EXPECT_EQ(r.Objs().Tables.Count(), 1);  // the stop ends the reader after this table
        EXPECT_TRUE(r.Objs().GetTable("CUSTOMER")->Columns.empty());
    }
    {
        Extraction r("oracle_master.fx", [](Extraction& x) { x.conn.FailOn("from sys.user_views", "ORA-00942"); });
        EXPECT_FALSE(r.ok);
        // The server's message has to arrive unaltered and as the last one reported.
        EXPECT_EQ(r.errors.back(), "ORA-00942");
    }
    {  // only tables: the keys come from their DDL
        Extraction r("oracle_master.fx", [](Extraction& x) { x.extract.CompareObjects = CmpBit(coTable); });
        EXPECT_TRUE(r.ok);
        // Constraints exist although just tables were asked for, and the loop below confirms that
        // the dictionary's key columns were not queried for them.
        EXPECT_GT(r.Objs().Constraints.Count(), 0);
        for (const auto& q : r.conn.Log) EXPECT_EQ(q.find("user_cons_columns"), std::string::npos);
    }
}

TEST(OracleExtract, TwoSchemasCompareIntoAScriptTheParserReads) {
    TRecordingConnection mconn, tconn;
    mconn.LoadFixture(FixtureFile("oracle_master.fx"));
    tconn.LoadFixture(FixtureFile("oracle_target.fx"));
    TDBStructure master, target;
    master.SetDatabaseType(dbOracle);
    target.SetDatabaseType(dbOracle);
    // mext reads the master; text is the extractor of the target, not a string. The comparer gets
    // pointers to both, and to the structures, so all are declared before it.
    TOracleDBExtract mext, text;
    mext.SetDBCConnection(&mconn);
    text.SetDBCConnection(&tconn);
    std::vector<std::string> errors;
    TDBComparer cmp;
    cmp.DatabaseType = dbOracle;
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(&target);
    cmp.SetExtractorMaster(&mext);
    cmp.SetExtractorTarget(&text);
    cmp.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    cmp.ExtractAndCompareDatabases();
    ASSERT_TRUE(errors.empty()) << errors[0];
    TCustomSQLExec* exec = cmp.GetSQLExec();
    ASSERT_NE(exec, nullptr) << cmp.MsgManager.ErrSummary();
    std::vector<std::string> packages;
    std::string all;
    for (const auto& s : exec->Statements) {
        const std::string t = s->Text();
        all += t + "\n";
        // A heading comment is also recognised by its wording, "package...", so the list keeps
        // each heading next to the statements it introduces.
        if (s->ObjType == dboPackage || t.find("package...") != std::string::npos) packages.push_back(t);
    }
    // The order matters: drops first, then changes, then new packages. For BILLING just the body
    // is written again, and STOCK gets no body because the master has none.
    const std::vector<std::string> expected = {
        "/* Drop package... */",
        "DROP PACKAGE OLD_PKG",
        "/* Alter package... */",
        "CREATE OR REPLACE PACKAGE BODY BILLING\r\nAS\r\n  PROCEDURE POST(P_ID NUMBER) IS\r\n  BEGIN\r\n"
        "    UPDATE BILL SET QTY = QTY WHERE BILL_ID = P_ID;\r\n  END;\r\nEND BILLING;",
        "/* Create package... */",
        "CREATE OR REPLACE PACKAGE STOCK\r\nAS\r\n  LIMIT CONSTANT NUMBER := 10;\r\nEND STOCK;",
    };
    EXPECT_EQ(packages, expected);
    // the other kinds changed too
    for (const char* part : {"DROP TABLE OLD_TABLE", "CREATE TABLE BILL", "DROP VIEW OLD_VIEW", "OLD_PROC",
                             "TRG_BILL_QTY", "IX_BILL_CUST", "FK_BILL_CUST", "BILL_SEQ", "OLD_SEQ", "PHONES_T"})
        EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;

    // the saved script loads back without an error, statement by statement
    TStrings script;
    exec->GetScript(script, false);
    TObjs objs;
    objs.SetDatabaseType(dbOracle);
    TOracleParser p(&objs);
    p.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    int statements = 0;
    // Counts what the parser recognises; the statement pointer is left as it came.
    p.OnAddStatement = [&](TObjectBase*, const std::string&, TStatType, const std::string&, TDbObject, TDbOperation,
                           const std::string&, TStatement*&) { ++statements; };
    p.ParseScript(script, &objs);
    EXPECT_EQ(p.MsgManager.ErrSummary(), "") << JoinLines(script);
    int written = 0;
    // Each true condition adds 1. Comments and blank texts are left out, since the parser does not
    // report them as statements; the two counts then match only if none was split, merged or
    // skipped.
    for (const auto& s : exec->Statements) written += s->StatType != stComment && !Trim(s->Text()).empty();
    EXPECT_EQ(statements, written) << JoinLines(script);
    EXPECT_NE(objs.GetPackage("STOCK"), nullptr);
}
