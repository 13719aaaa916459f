// Component bases: statements of an executor, wiring of structures, extractors
// and executors to a comparer, and free notification.
#include <gtest/gtest.h>

#include "dbcCompObj.h"
#include "dbcIBOptions.h"
#include "qxTestSupport.h"

using namespace qx::dbc;

namespace {

class TestStructure : public TCustomDBStructure {
public:
    // The model is created here and pointed back at this structure, so a test can hand the
    // structure to a comparer or extractor at once and read Objs without a null check.
    TestStructure() { Objs = std::make_unique<TObjs>(); Objs->Structure = this; }
};

class TestExtract : public TCustomExtract {
public:
    explicit TestExtract(TDatabaseType t) { DatabaseType = t; }
};

// Keeps the lines it is handed instead of splitting them into statements, so the file tests can
// check exactly what LoadFromFile passes on.
class TestExec : public TCustomSQLExec {
public:
    void LoadScript(const TStrings& script) override { loaded = script; }
    TStrings loaded;
};

}  // namespace

TEST(DbcExecutor, AddSkipsEmptyStatementsButKeepsEmptyComments) {
    TestExec x;
    x.DatabaseType = dbInterBase;
    // An empty statement is refused: Add returns null and the count stays 0, so a caller must
    // check the result before using it.
    EXPECT_EQ(x.Add("", stStatement), nullptr);
    EXPECT_EQ(x.StatementsCount(), 0);
    // An empty comment is kept, since it stands for a blank line in the script; it has no lines
    // and no terminator.
    TStatement* c = x.Add("", stComment);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->Lines.empty());
    EXPECT_EQ(c->Terminator, "");
    TStatement* s = x.Add("CREATE TABLE T (\r\n  ID INTEGER)", stStatement, "T", dboTable, odbCreate);
    // The CRLF inside the text splits it into two lines. No terminator was passed, so the one of
    // the executor's DatabaseType is taken, ";\r\n" for dbInterBase.
    EXPECT_EQ(s->LineCount, 2);
    EXPECT_EQ(s->Terminator, ";\r\n");
    EXPECT_EQ(s->GetCaption(), "T: create");
    // A terminator given as the last argument wins over the engine's.
    EXPECT_EQ(x.Add("x", stStatement, "", dboUnknown, odbUnknown, "", "^")->Terminator, "^");
    // The refused statement took no place: the comment is 0, this statement 1 and the "x"
    // statement 2, so two remain after Delete(0).
    EXPECT_EQ(x.IndexOf(s), 1);
    x.SelectAll(true);
    EXPECT_TRUE(x.GetStatement(0)->Selected);
    x.Delete(0);
    EXPECT_EQ(x.StatementsCount(), 2);
}

TEST(DbcExecutor, RejectedStatementLeavesNoTrace) {
    TestExec x;
    // The handler sees the finished statement, with ObjName already set, and refuses it through
    // accept. Add must then return null and leave the count alone.
    x.OnStatementAdd = [](TCustomSQLExec*, TStatement* s, bool& accept) { accept = s->ObjName != "NO"; };
    EXPECT_EQ(x.Add("DROP TABLE NO", stStatement, "NO"), nullptr);
    EXPECT_EQ(x.StatementsCount(), 0);
    EXPECT_NE(x.Add("DROP TABLE YES", stStatement, "YES"), nullptr);
    EXPECT_EQ(x.StatementsCount(), 1);
}

TEST(DbcExecutor, DescriptionStatementsByKind) {
    TObjs m;
    m.SetDatabaseType(dbInterBase);
    TestExec x;
    TPrcData p(&m);
    p.SetObjName("P_X");
    TFldData* par = p.AddInParam("A");
    par->Description = "amount";
    TTblData t(&m);
    t.SetObjName("GOODS");
    TFldData* col = t.AddField("NAME");
    col->Description = "it's the name";
    TFldData stray(&m);
    stray.SetObjName("C");
    // The owner is set by hand here, not through AddInParam or AddField, so the field is in
    // neither list of the procedure. Its kind therefore comes out as dboUnknown, where par gives
    // dboParam and col gives dboField.
    stray.OwnerObj = &p;
    stray.Description = "x";
    TStatement* s1 = x.AddDescription(par);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->ObjType, dboParam);
    EXPECT_EQ(s1->OwnerName, "P_X");
    EXPECT_EQ(s1->Description, "amount");
    TStatement* s2 = x.AddDescription(col);
    EXPECT_EQ(s2->ObjType, dboField);
    // The literal stands on a line of its own, and the apostrophe in "it's" is doubled so that it
    // does not end the literal.
    EXPECT_EQ(s2->Text(),
              "UPDATE RDB$RELATION_FIELDS SET RDB$DESCRIPTION = \r\n'it''s the name'\r\n"
              "WHERE RDB$RELATION_NAME = 'GOODS' AND RDB$FIELD_NAME = 'NAME'");
    EXPECT_EQ(x.AddDescription(&stray)->ObjType, dboUnknown);
    // The mode is read from the model's options at each call, so the same column now gives COMMENT
    // ON instead of an update of the system table.
    IBOptions(m.ServerOptions).IBCompareOptions().UpdateDescriptionMode = udComment;
    EXPECT_EQ(x.AddDescription(col)->Text(), "COMMENT ON COLUMN GOODS.NAME IS\r\n'it''s the name'");
    m.CompareObjects = kCmpServerObjects;  // no coDescription: nothing
    EXPECT_EQ(x.AddDescription(col), nullptr);
}

TEST(DbcExecutor, LoadFromFileReportsMissingFileAndReadsLines) {
    qx::test::TempDir dir;
    TestExec x;
    std::vector<std::string> errors;
    x.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors.push_back(t); };
    auto missing = (dir / "none.sql").string();
    x.LoadFromFile(missing);
    // A missing file gives exactly one error and leaves ScriptFileName empty, so a failed load
    // does not look like a loaded script.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "File not found: " + missing);
    EXPECT_EQ(x.ErrorCount, 1);
    EXPECT_EQ(x.ScriptFileName, "");
    qx::test::WriteFile(dir / "a.sql", "SELECT 1\r\nFROM RDB$DATABASE;\r\n");
    x.LoadFromFile((dir / "a.sql").string());
    // The CRLF at the end of the file closes the second line and does not add an empty third one.
    EXPECT_EQ(x.loaded, (TStrings{"SELECT 1", "FROM RDB$DATABASE;"}));
    EXPECT_EQ(x.ScriptFileName, (dir / "a.sql").string());

    // With this event set no file has to exist: "anything" loads without an error, the event's
    // lines go on to LoadScript, and the given name still becomes ScriptFileName.
    x.OnLoadScript = [](TObjectBase*, const std::string&, TStrings& s, bool&) { s = {"from event"}; };
    x.LoadFromFile("anything");
    EXPECT_EQ(x.loaded, TStrings{"from event"});
    EXPECT_EQ(x.ScriptFileName, "anything");
}

TEST(DbcExecutor, MessagesGoToManagerAndHandler) {
    TestExec x;
    std::vector<std::string> errs, logs;
    x.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errs.push_back(t); };
    x.OnLogNextLine = [&](TObjectBase*, const std::string& t) { logs.push_back(t); };
    x.DoMsgErr("broken", nullptr);
    x.DoMsgWrn("odd", nullptr);
    // The error handler gets the bare text, while the warning goes to the log handler with a
    // prefix. Both are also stored in MsgManager, whose summary leaves the warning out.
    EXPECT_EQ(errs, TStrings{"broken"});
    EXPECT_EQ(logs, TStrings{"Warning: odd"});
    EXPECT_EQ(x.MsgManager.ErrSummary(), "broken");
    EXPECT_EQ(x.MsgManager.GetWrnCount(), 1);
    EXPECT_TRUE(x.ExecuteScript());
    EXPECT_EQ(x.ErrorCount, 0);
}

TEST(DbcComparer, WiresStructuresAndKeepsModelsLinked) {
    TCustomDBComparer cmp;
    EXPECT_EQ(cmp.GetSQLExec(), nullptr);
    EXPECT_EQ(cmp.GetCompareObjects(), kCmpAllObjects);
    TestStructure master, target;
    TestExtract em(dbInterBase), et(dbInterBase);
    em.SetDBStructure(&master);
    et.SetDBStructure(&target);
    EXPECT_EQ(master.Extractor, &em);
    cmp.SetShowFullLog(false);
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(&target);
    // The type was never set on the comparer; only the extractors name dbInterBase. They are
    // attached to their structures first, so that wiring the structures can pass the type up and
    // ShowFullLog down.
    EXPECT_EQ(cmp.DatabaseType, dbInterBase);
    EXPECT_FALSE(em.ShowFullLog);
    EXPECT_EQ(master.Objs->GetCompareRole(), crMasterRole);
    EXPECT_EQ(target.Objs->GetCompareRole(), crTargetRole);
    EXPECT_EQ(master.Objs->Opposite, target.Objs.get());
    // A setter that unlinks the old structure before linking the new one could lose Opposite here,
    // because both are the same object.
    cmp.SetDBMaster(&master);
    EXPECT_EQ(master.Objs->Opposite, target.Objs.get()) << "same structure twice stays linked";
    EXPECT_EQ(cmp.GetMObjs(), master.Objs.get());

    cmp.SetCompareObjects(kCmpServerPass1);
    // Pass 1 is the server's set without the foreign key bit, 0x3FFFFF less 0x8000; pass 2 is that
    // bit alone.
    EXPECT_EQ(cmp.GetCompareObjects(), 0x3F7FFFu);
    cmp.SetCompareObjects(kCmpServerPass2);
    EXPECT_EQ(cmp.GetCompareObjects(), 0x8000u);
    // InterBase folds unquoted names to upper case, so "x" needs its quotes and "X" does not.
    EXPECT_EQ(cmp.QuoteIdent("x"), "\"x\"");
    EXPECT_EQ(cmp.QuoteIdent("X"), "X");
}

TEST(DbcComparer, RemovedComponentsAreCleared) {
    TCustomDBComparer cmp;
    auto em = std::make_unique<TestExtract>(dbInterBase);
    auto et = std::make_unique<TestExtract>(dbInterBase);
    auto exec = std::make_unique<TestExec>();
    auto target = std::make_unique<TestStructure>();
    TestStructure master;
    cmp.SetExtractorMaster(em.get());
    cmp.SetExtractorTarget(et.get());
    cmp.SetSQLExec(exec.get());
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(target.get());
    et->SetDBStructure(target.get());
    EXPECT_EQ(cmp.GetSQLExec(), exec.get());

    et.reset();
    EXPECT_EQ(cmp.GetExtractorTarget(), nullptr);
    EXPECT_EQ(cmp.GetExtractorMaster(), em.get());
    // Both holders of the freed extractor drop it, the comparer and the structure; the master's
    // extractor is untouched.
    EXPECT_EQ(target->Extractor, nullptr);
    exec.reset();
    EXPECT_EQ(cmp.GetSQLExec(), nullptr);
    target.reset();
    EXPECT_EQ(cmp.GetDBTarget(), nullptr);
    // The master's model must forget the freed model too, or Opposite would dangle.
    EXPECT_EQ(master.Objs->Opposite, nullptr);

    TestStructure s2;
    em->SetDBStructure(&s2);
    {
        TestStructure s3;
        em->SetDBStructure(&s3);
        // An extractor serves one structure at a time, so moving it to s3 clears the link in s2.
        // When s3 leaves the scope, the extractor is left with none.
        EXPECT_EQ(s2.Extractor, nullptr);
    }
    EXPECT_EQ(em->GetDBStructure(), nullptr);
}

TEST(DbcComparer, ExtractAndCompareRunsCompareOnlyAfterSuccess) {
    struct Cmp : TCustomDBComparer {
        bool ok = false;
        int compared = 0;
        bool ExtractDatabases() override { return ok; }
        void CompareDatabases() override { ++compared; }
    } cmp;
    cmp.ExtractAndCompareDatabases();
    EXPECT_EQ(cmp.compared, 0);
    cmp.ok = true;
    cmp.ExtractAndCompareDatabases();
    EXPECT_EQ(cmp.compared, 1);
}

TEST(DbcExtract, ErrorsAreStoredAndPassedToTheHandler) {
    TestExtract e(dbInterBase);
    std::string got;
    e.SetOnErrorMessage([&](TObjectBase*, const std::string& t) { got = t; });
    e.DoErrorMessage("cannot read RDB$RELATIONS");
    EXPECT_EQ(got, "cannot read RDB$RELATIONS");
    EXPECT_EQ(e.GetMsgManager()->ErrSummary(), "cannot read RDB$RELATIONS");
    // The base has nothing to extract and returns false, yet the message stored above is gone
    // afterwards.
    EXPECT_FALSE(e.ExtractDatabase());
    EXPECT_EQ(e.GetMsgManager()->GetMsgCount(), 0);
    EXPECT_EQ(e.GetCompareObjects(), kCmpAllObjects);
    EXPECT_TRUE(TestExtract(dbAbstract).ShowFullLog);

    TestStructure s;
    e.SetDBStructure(&s);
    // TDependObj is a base class and not a kind the model can list. AddObj reports it by class
    // name, and the text reaches the manager of the extractor attached to the structure.
    std::unique_ptr<TDbObj> bad = std::make_unique<TDependObj>(s.Objs.get());
    s.Objs->AddObj(bad, true);
    EXPECT_EQ(e.GetMsgManager()->ErrSummary(), "Unknown DbObject to add (TDependObj)");
}
