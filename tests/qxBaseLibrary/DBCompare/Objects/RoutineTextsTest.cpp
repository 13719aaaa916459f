// Texts of procedures, functions, triggers, views, external functions,
// domains, roles, grants and the PostgreSQL kinds, and the domain and grant
// steps on models built by hand.
#include <gtest/gtest.h>

#include <functional>

#include "dbcDBComparer.h"
#include "dbcIBOptions.h"
#include "dbcIBScriptExtract.h"
#include "dbcKinds.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx::dbc;

namespace {

// Gives a model the Firebird 2 settings most tests here start from. Dialect 3 is the default
// because it allows quoted names, which several expected texts contain.
void Firebird(TCustomObjs& m, int dialect = 3) {
    m.SetDatabaseType(dbInterBase);
    IBOptions(m.ServerOptions).SetServerVersion(st_FireBird_2x);
    IBOptions(m.ServerOptions).SetSQLDialect(dialect);
    IBOptions(m.ServerOptions).SetDbCharSet("GB_2312");
}

// Creates an object of kind T, names it and hands it to the model. The pointer is held as the base
// type because this AddObj form takes it by reference, so the result is cast back to T. The model
// owns the object.
template <class T>
T* File(TObjs& m, const std::string& name) {
    std::unique_ptr<TDbObj> p = std::make_unique<T>(&m);
    p->SetObjName(name);
    return static_cast<T*>(m.AddObj(p, true));
}

// Sets the type and writes one number to both lengths; precision, scale, character set and the
// rest stay as they were. Returning the field lets a case set one more property in the same
// expression. A type without a length leaves both at 0.
TFldData* Typed(TFldData* f, TDBFieldType type, int length = 0) {
    f->FieldType = type;
    f->CharLength = f->FieldLength = length;
    return f;
}

// Two models, a comparer and an executor wired together.
struct Models {
    // Both structures need a TObjs before M() or T() is used, since those dereference Objs and
    // cast it. The comparer and both models share one executor, so a statement lands in the same
    // list whether a step writes it through the comparer or through a model.
    explicit Models(TDatabaseType engine = dbInterBase) {
        for (TCustomDBStructure* s : {&ms, &ts}) s->Objs = std::make_unique<TObjs>();
        cmp.SetDBMaster(&ms);
        cmp.SetDBTarget(&ts);
        cmp.DatabaseType = engine;
        IBOptions(cmp.ServerOptions).SetServerVersion(st_FireBird_2x);
        cmp.SetSQLExec(&exec);
        exec.DatabaseType = engine;
        for (TObjs* o : {&M(), &T()}) {
            if (engine == dbInterBase) Firebird(*o);
            else o->SetDatabaseType(engine);
            o->SQLExec = &exec;
        }
    }
    TObjs& M() { return static_cast<TObjs&>(*ms.Objs); }
    TObjs& T() { return static_cast<TObjs&>(*ts.Objs); }
    // The target's on-disk structure: 12 is Firebird 3, 11 Firebird 2.
    void Ods(int major) { IBOptions(T().ServerOptions).DatabaseOptions().ODSMajor = major; }
    // Prepares hand-built models so that one GenScript step can be called without a full compare
    // run. Call it after the last object is added and before the step: it links references first,
    // then sets the source definitions of both sides, then marks what is created.
    void Link() {
        cmp.LinkRefs();
        M().SetSourceDefinition();
        T().SetSourceDefinition();
        cmp.SetObjsCreated();
    }
    // Returns the statements in the order written, without their terminators. Comments are
    // skipped, so the expected lists hold SQL alone.
    std::vector<std::string> Statements() const {
        std::vector<std::string> r;
        for (const auto& s : exec.Statements)
            if (s->StatType != stComment) r.push_back(s->Text());
        return r;
    }
    TCustomDBStructure ms, ts;
    TDBComparer cmp;
    TSQLExec exec;
};

}  // namespace

// A case fills a fresh procedure P and gives the six texts expected from it. ParamDef is the piece
// the others share: CREATE PROCEDURE P, then ParamDef, then AS and the body. With no parameters it
// is empty and AS follows the name directly.
TEST(DbcRoutineTexts, ProceduresAndFunctions) {
    TObjs m;
    Firebird(m);
    struct Case {
        const char* what;
        std::function<void(TPrcData&)> set;
        std::string paramDef, def, alterDef, emptyDef, alterEmptyDef, dropDef;
    };
    const std::vector<Case> cases = {
        {"no parameters", [](TPrcData&) {}, "", "CREATE PROCEDURE P AS\r\nBEGIN END", "ALTER PROCEDURE P AS\r\nBEGIN END",
         "CREATE PROCEDURE P AS\r\n BEGIN EXIT; END", "ALTER PROCEDURE P AS\r\n BEGIN EXIT; END", "DROP PROCEDURE P"},
        {"inputs only",
         [](TPrcData& p) {
             Typed(p.AddInParam("A"), iftInteger);
             Typed(p.AddInParam("B"), iftVarchar, 10);
         },
         "(A INTEGER,\r\nB VARCHAR(10))\r\n", "CREATE PROCEDURE P(A INTEGER,\r\nB VARCHAR(10))\r\n AS\r\nBEGIN END",
         "ALTER PROCEDURE P(A INTEGER,\r\nB VARCHAR(10))\r\n AS\r\nBEGIN END",
         "CREATE PROCEDURE P(A INTEGER,\r\nB VARCHAR(10))\r\n AS\r\n BEGIN EXIT; END",
         "ALTER PROCEDURE P(A INTEGER,\r\nB VARCHAR(10))\r\n AS\r\n BEGIN EXIT; END", "DROP PROCEDURE P"},
        {"outputs only: the empty body suspends, so callers that select from it compile",
         [](TPrcData& p) { Typed(p.AddOutParam("R"), iftInteger); }, " RETURNS(R INTEGER)\r\n",
         "CREATE PROCEDURE P RETURNS(R INTEGER)\r\n AS\r\nBEGIN END", "ALTER PROCEDURE P RETURNS(R INTEGER)\r\n AS\r\nBEGIN END",
         "CREATE PROCEDURE P RETURNS(R INTEGER)\r\n AS\r\n BEGIN SUSPEND; END",
         "ALTER PROCEDURE P RETURNS(R INTEGER)\r\n AS\r\n BEGIN SUSPEND; END", "DROP PROCEDURE P"},
        {"a default",
         [](TPrcData& p) { Typed(p.AddInParam("A"), iftInteger)->DefaultValue = "0"; }, "(A INTEGER = 0)\r\n",
         "CREATE PROCEDURE P(A INTEGER = 0)\r\n AS\r\nBEGIN END", "ALTER PROCEDURE P(A INTEGER = 0)\r\n AS\r\nBEGIN END",
         "CREATE PROCEDURE P(A INTEGER = 0)\r\n AS\r\n BEGIN EXIT; END",
         "ALTER PROCEDURE P(A INTEGER = 0)\r\n AS\r\n BEGIN EXIT; END", "DROP PROCEDURE P"},
        {"a stored function",
         [](TPrcData& p) {
             // A function keeps its result as an output parameter, but the text shows just its
             // type: RESULT of type integer becomes RETURNS INTEGER, with no name or brackets. Its
             // empty body is EXIT although it has an output, unlike a procedure with outputs,
             // which suspends.
             p.IsFunction = true;
             p.IsDeterministic = true;
             // Typed leaves both lengths at 0 here; precision 15 and the scale of 2 on the next
             // line give NUMERIC(15,2).
             Typed(p.AddInParam("A"), iftNumeric)->Precision = 15;
             p.InParams[0]->Scale = 2;
             Typed(p.AddOutParam("RESULT"), iftInteger);
         },
         "(A NUMERIC(15,2))\r\n RETURNS INTEGER DETERMINISTIC",
         "CREATE FUNCTION P(A NUMERIC(15,2))\r\n RETURNS INTEGER DETERMINISTIC AS\r\nBEGIN END",
         "ALTER FUNCTION P(A NUMERIC(15,2))\r\n RETURNS INTEGER DETERMINISTIC AS\r\nBEGIN END",
         "CREATE FUNCTION P(A NUMERIC(15,2))\r\n RETURNS INTEGER DETERMINISTIC\r\nAS\r\n BEGIN EXIT; END",
         "ALTER FUNCTION P(A NUMERIC(15,2))\r\n RETURNS INTEGER DETERMINISTIC AS\r\n BEGIN EXIT; END", "DROP FUNCTION P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPrcData p(&m);
        p.SetObjName("P");
        p.Body = "BEGIN END";
        // The case runs after the common name and body are set, so it may override either of them.
        c.set(p);
        EXPECT_EQ(p.ParamDef(), c.paramDef);
        EXPECT_EQ(p.Def(), c.def);
        EXPECT_EQ(p.AlterDef(), c.alterDef);
        // The empty forms keep the full parameter list and replace the body alone, so other
        // objects can refer to the routine before its real body is in place.
        EXPECT_EQ(p.EmptyDef(), c.emptyDef);
        EXPECT_EQ(p.AlterEmptyDef(), c.alterEmptyDef);
        EXPECT_EQ(p.DropDef(), c.dropDef);
        EXPECT_EQ(p.GetCaption(), "P");
    }
    TPrcData q(&m);
    // Lower case and a space both need quotes to survive in the statement, while the plain P above
    // is written bare.
    q.SetObjName("p x");
    EXPECT_EQ(q.DropDef(), "DROP PROCEDURE \"p x\"");
}

TEST(DbcRoutineTexts, TriggerTypeCodesAndHeaders) {
    TObjs m;
    Firebird(m);
    // every code of the table, and the parser gives the same code for the text
    for (const TTrgType& t : TrgTypes) {
        SCOPED_TRACE(t.Text);
        TTrgData trg(&m);
        trg.OwnName = "T";
        trg.TypeCode = t.Code;
        EXPECT_EQ(trg.TrgTypStr(), t.Text);
        TCustomDBStructure s;
        s.Objs = std::make_unique<TObjs>();
        qx::test::TempDir dir;
        // The table is created first because the trigger names it. The terminator is switched to ^
        // for the trigger and back afterwards, as isql scripts do, so a semicolon would not end
        // the trigger.
        qx::test::WriteFile(dir / "t.sql", std::string("CREATE TABLE T (ID INTEGER);\nSET TERM ^ ;\nCREATE TRIGGER TR FOR T ") +
                                               "ACTIVE " + t.Text + " POSITION 0 AS BEGIN END^\nSET TERM ; ^\n");
        TIBScriptExtract extract;
        extract.SetDBStructure(&s);
        extract.SetScriptFileName((dir / "t.sql").string());
        // An ASSERT leaves the whole test, so a failure here also skips the remaining codes and
        // the header cases below.
        ASSERT_TRUE(extract.ExtractDatabase());
        TTrgData* read = static_cast<TObjs&>(*s.Objs).GetTrigger("TR");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->TypeCode, t.Code);
        EXPECT_EQ(read->Events, t.Events);
        EXPECT_EQ(read->Body, "AS BEGIN END") << "the body starts with AS, as the stored source does";
    }
    struct Case {
        const char* what;
        std::function<void(TTrgData&)> set;
        std::string def;
    };
    const std::vector<Case> cases = {
        {"before insert", [](TTrgData& t) { t.TypeCode = 1; },
         "CREATE TRIGGER TRG1 FOR T\r\nACTIVE BEFORE INSERT POSITION 0 \r\nAS BEGIN END"},
        {"inactive, two events, a position",
         [](TTrgData& t) {
             // The code alone yields AFTER UPDATE OR DELETE in the header; neither Timing nor
             // Events is set by this case. Active and Order supply INACTIVE and POSITION 5.
             t.TypeCode = 28;
             t.Active = false;
             t.Order = 5;
         },
         "CREATE TRIGGER TRG1 FOR T\r\nINACTIVE AFTER UPDATE OR DELETE POSITION 5 \r\nAS BEGIN END"},
        {"database trigger",
         [](TTrgData& t) {
             // The owner DATABASE replaces the T set for the other cases, and the header then has
             // no FOR part. The event name goes after ON.
             t.OwnName = "DATABASE";
             t.DatabaseEvent = "CONNECT";
             t.TypeCode = 8192;
         },
         "CREATE TRIGGER TRG1\r\nACTIVE ON CONNECT\r\n POSITION 0 \r\nAS BEGIN END"},
        {"DDL trigger",
         [](TTrgData& t) {
             t.OwnName = "DATABASE";
             // No type code is set here: BEFORE comes from Timing and the event text follows it
             // directly, without the ON that a connect trigger has.
             t.Timing = baBefore;
             t.DatabaseEvent = "ANY DDL STATEMENT";
         },
         "CREATE TRIGGER TRG1\r\nACTIVE BEFORE ANY DDL STATEMENT\r\n POSITION 0 \r\nAS BEGIN END"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTrgData t(&m);
        t.SetObjName("TRG1");
        t.OwnName = "T";
        t.Body = "AS BEGIN END";
        c.set(t);
        EXPECT_EQ(t.Def(), c.def);
        // The alter text carries the name and body alone, so it is the same for all four cases
        // however their state, timing or position differ.
        EXPECT_EQ(t.AlterDef(), "ALTER TRIGGER TRG1\r\nAS BEGIN END");
        // The header is kept whole and the body becomes a trivial one that refers to no table, so
        // the trigger can exist without depending on other objects.
        EXPECT_EQ(t.EmptyDef(), t.HeaderDef() + " AS Declare variable I integer;\r\nBEGIN I = 0; END");
        EXPECT_EQ(t.DropDef(), "DROP TRIGGER TRG1");
    }
}

TEST(DbcRoutineTexts, AProcedureAndAFunctionOfOneNameAreAnError) {
    // Both orders are tried because the first routine read is the one that stays in the model; the
    // second raises the error.
    for (bool functionFirst : {false, true}) {
        SCOPED_TRACE(functionFirst);
        // The bodies contain semicolons, which is why the script below sets ^ as the terminator
        // before either routine is read.
        const std::string prc = "CREATE PROCEDURE X AS BEGIN EXIT; END^\n";
        const std::string fnc = "CREATE FUNCTION X RETURNS INTEGER AS BEGIN RETURN 1; END^\n";
        qx::test::TempDir dir;
        qx::test::WriteFile(dir / "t.sql",
                            "SET TERM ^ ;\n" + (functionFirst ? fnc + prc : prc + fnc) + "SET TERM ; ^\n");
        TCustomDBStructure s;
        s.Objs = std::make_unique<TObjs>();
        TIBScriptExtract extract;
        std::vector<std::string> errors;
        extract.SetOnErrorMessage([&](TObjectBase*, const std::string& t) { errors.push_back(t); });
        extract.SetDBStructure(&s);
        extract.SetScriptFileName((dir / "t.sql").string());
        EXPECT_FALSE(extract.ExtractDatabase());
        ASSERT_EQ(errors.size(), 1u);
        // rfind with position 0 tests that the message starts with this sentence. What follows it
        // may vary, and it is printed on failure.
        EXPECT_EQ(errors[0].rfind("A procedure and a function are both named X.", 0), 0u) << errors[0];
        // GetProcedure finds functions too, as both kinds are TPrcData. With the function first in
        // the script, the object kept under X must have IsFunction set.
        TPrcData* kept = static_cast<TObjs&>(*s.Objs).GetProcedure("X");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->IsFunction, functionFirst);
    }
}

TEST(DbcRoutineTexts, ViewsAndExternalFunctions) {
    TObjs m;
    Firebird(m);
    TViwData v(&m);
    v.SetObjName("V");
    v.Body = "SELECT A, B FROM T";
    // Without fields the view gets no column list. After the two AddField calls the same body is
    // preceded by (A, B).
    EXPECT_EQ(v.Def(), "CREATE VIEW V\r\n AS \r\nSELECT A, B FROM T");
    v.AddField("A");
    v.AddField("B");
    EXPECT_EQ(v.Def(), "CREATE VIEW V(\r\nA,\r\nB)\r\n AS \r\nSELECT A, B FROM T");
    EXPECT_EQ(v.DropDef(), "DROP VIEW V");

    TUdfData f(&m);
    f.SetObjName("F_NOW");
    Typed(f.ReturnField.get(), iftTimeStamp);
    f.FreeIt = true;
    f.EntryPoint = "now";
    // The apostrophe must be doubled inside the SQL literal, so it's becomes 'it''s'.
    f.ModuleName = "it's";
    EXPECT_EQ(f.Def(), "DECLARE EXTERNAL FUNCTION F_NOW\r\nRETURNS TIMESTAMP FREE_IT\r\nENTRY_POINT 'now' MODULE_NAME 'it''s'");
    // emplace_back returns the new unique_ptr, from which the raw pointer is taken for Typed. The
    // function owns its arguments, and OwnerObj points back at the function, so f must outlive any
    // use of them.
    Typed(f.Arguments.emplace_back(std::make_unique<TFldData>(&m)).get(), iftDoublePrecision)->OwnerObj = &f;
    Typed(f.Arguments.emplace_back(std::make_unique<TFldData>(&m)).get(), iftCstring, 255)->OwnerObj = &f;
    // The result is now handed back through an argument. Parameters count from 1, so 2 is the
    // CSTRING(255), and RETURNS PARAMETER 2 replaces the TIMESTAMP that the return field still
    // holds.
    f.ReturnField->ReturnParam = 2;
    f.FreeIt = false;
    EXPECT_EQ(f.Def(),
              "DECLARE EXTERNAL FUNCTION F_NOW\r\nDOUBLE PRECISION, CSTRING(255)\r\nRETURNS PARAMETER 2\r\n"
              "ENTRY_POINT 'now' MODULE_NAME 'it''s'");
    EXPECT_EQ(f.DropDef(), "/* Drop: F_NOW (TUdfData) */\r\nDROP EXTERNAL FUNCTION F_NOW");
}

TEST(DbcRoutineTexts, DomainStatementsOnFirebird3AndFirebird2) {
    // A case is one difference between master and target domain D, with the statements expected
    // from a Firebird 3 and a Firebird 2 target. An empty fb3 list means the change is not
    // scripted there: with fb3Warnings set it is reported as warnings, otherwise as one error.
    struct Case {
        const char* what;
        std::function<void(TFldData& master, TFldData& target)> set;
        std::vector<std::string> fb3, fb2;
        int fb3Warnings = 0;
        bool allowConversion = false;
    };
    // The shared tail of the direct updates of Rdb$Fields, which find the domain by name. The
    // length update writes its own WHERE in a different layout and does not use it.
    const std::string where = "\r\nwhere Rdb$Field_Name='D'";
    const std::vector<Case> cases = {
        {"grown", [](TFldData& m, TFldData& t) { Typed(&m, iftVarchar, 40), Typed(&t, iftVarchar, 20); },
         {"ALTER DOMAIN D TYPE VARCHAR(40)"}, {"ALTER DOMAIN D TYPE VARCHAR(40)"}},
        {"shrunk, with conversion allowed on Firebird 2",
         [](TFldData& m, TFldData& t) { Typed(&m, iftVarchar, 10), Typed(&t, iftVarchar, 20); }, {},
         {"UPDATE RDB$FIELDS SET RDB$FIELD_LENGTH=10, RDB$CHARACTER_LENGTH=10\r\n  WHERE RDB$FIELD_NAME='D'"}, 0, true},
        {"date to timestamp", [](TFldData& m, TFldData& t) { Typed(&m, iftTimeStamp), Typed(&t, iftDate); },
         {"ALTER DOMAIN D TYPE TIMESTAMP"}, {"ALTER DOMAIN D TYPE TIMESTAMP"}},
        {"a character set kept while the type grows",
         [](TFldData& m, TFldData& t) {
             // The character set is equal on both sides, and just the length grows from 20 to 40.
             // The Firebird 3 text repeats the set in the new type; the Firebird 2 text gives the
             // type alone.
             Typed(&m, iftVarchar, 40)->CharSet = "UTF8";
             Typed(&t, iftVarchar, 20)->CharSet = "UTF8";
         },
         {"ALTER DOMAIN D TYPE VARCHAR(40) CHARACTER SET UTF8"}, {"ALTER DOMAIN D TYPE VARCHAR(40)"}},
        {"character set",
         [](TFldData& m, TFldData& t) {
             // The lengths match, so the character set is the sole difference. Firebird 3 restates
             // the whole type with the new set, while Firebird 2 looks up the set's ID in
             // Rdb$Character_Sets and writes it to the system table.
             Typed(&m, iftVarchar, 10)->CharSet = "WIN1251";
             Typed(&t, iftVarchar, 10)->CharSet = "UTF8";
         },
         {"ALTER DOMAIN D TYPE VARCHAR(10) CHARACTER SET WIN1251"},
         {"Update Rdb$Fields set Rdb$Character_Set_ID =\r\n(Select C.Rdb$Character_Set_ID from Rdb$Character_Sets "
          "C\r\nwhere C.Rdb$Character_Set_Name='WIN1251')" + where}},
        {"collation",
         [](TFldData& m, TFldData& t) {
             // The target has no collation set. Firebird 2 gets a system-table update, Firebird 3
             // gets no statement and one warning.
             Typed(&m, iftVarchar, 10)->Collation = "PXW_CYRL";
             Typed(&t, iftVarchar, 10);
         },
         {},
         {"Update Rdb$Fields set Rdb$Collation_ID =\r\n(Select C.Rdb$Collation_ID from Rdb$Collations C\r\nwhere "
          "C.Rdb$Collation_Name='PXW_CYRL')\r\nwhere Rdb$Field_Name='D'"},
         1},
        {"blob sub-type and segment",
         [](TFldData& m, TFldData& t) {
             // Two properties differ: the sub-type, which the target leaves at its default, and
             // the segment size, 100 against 80. That makes two separate updates on Firebird 2 and
             // two warnings on Firebird 3.
             Typed(&m, iftBlob)->SubType = 1;
             m.SegmentSize = 100;
             Typed(&t, iftBlob)->SegmentSize = 80;
         },
         {},
         {"Update Rdb$Fields set RDB$FIELD_SUB_TYPE = 1" + where, "Update Rdb$Fields set RDB$SEGMENT_LENGTH = 100" + where},
         2},
        {"check changed",
         [](TFldData& m, TFldData& t) {
             // A domain holds a single CHECK, so the old one has to be dropped before the new one
             // is added. The next case has no check on the target and therefore starts with the
             // ADD.
             Typed(&m, iftInteger)->CheckExpr = "(VALUE > 1)";
             Typed(&t, iftInteger)->CheckExpr = "(VALUE > 0)";
         },
         {"ALTER DOMAIN D DROP CONSTRAINT", "ALTER DOMAIN D ADD CHECK(VALUE > 1)"},
         {"ALTER DOMAIN D DROP CONSTRAINT", "ALTER DOMAIN D ADD CHECK(VALUE > 1)"}},
        {"check added", [](TFldData& m, TFldData& t) { Typed(&m, iftInteger)->CheckExpr = "(VALUE > 1)", Typed(&t, iftInteger); },
         {"ALTER DOMAIN D ADD CHECK(VALUE > 1)"}, {"ALTER DOMAIN D ADD CHECK(VALUE > 1)"}},
        {"default set", [](TFldData& m, TFldData& t) { Typed(&m, iftInteger)->DefaultValue = "1", Typed(&t, iftInteger); },
         {"ALTER DOMAIN D SET DEFAULT 1"}, {"ALTER DOMAIN D SET DEFAULT 1"}},
        {"default removed", [](TFldData& m, TFldData& t) { Typed(&m, iftInteger), Typed(&t, iftInteger)->DefaultValue = "1"; },
         {"ALTER DOMAIN D DROP DEFAULT"}, {"ALTER DOMAIN D DROP DEFAULT"}},
        {"not null", [](TFldData& m, TFldData& t) { Typed(&m, iftInteger)->Nullable = false, Typed(&t, iftInteger); },
         {"ALTER DOMAIN D SET NOT NULL"}, {"Update Rdb$Fields set Rdb$Null_Flag = 1" + where}},
        {"nullable", [](TFldData& m, TFldData& t) { Typed(&m, iftInteger), Typed(&t, iftInteger)->Nullable = false; },
         {"ALTER DOMAIN D DROP NOT NULL"}, {"Update Rdb$Fields set Rdb$Null_Flag = NULL" + where}},
    };
    for (const auto& c : cases)
        for (int ods : {12, 11}) {
            SCOPED_TRACE(std::string(c.what) + (ods == 12 ? " / Firebird 3" : " / Firebird 2"));
            Models x;
            // The server version set by Models is Firebird 2 in both passes. Only the target's ODS
            // changes, so that is what picks the form of the statements.
            x.Ods(ods);
            IBOptions(x.cmp.ServerOptions).IBCompareOptions().FldCharsetCompare = true;
            IBOptions(x.cmp.ServerOptions).IBCompareOptions().AllowDataTypeConversion = c.allowConversion;
            auto* m = File<TDmnData>(x.M(), "D");
            auto* t = File<TDmnData>(x.T(), "D");
            // A domain keeps its type, default, check and null flag in TypeField, so the cases
            // work on two plain fields. Both have to be set before Link, which takes the source
            // definitions.
            c.set(*m->TypeField, *t->TypeField);
            x.Link();
            GenScriptDmnAlter(x.cmp);
            EXPECT_EQ(x.Statements(), ods == 12 ? c.fb3 : c.fb2);
            EXPECT_EQ(x.cmp.MsgManager.GetWrnCount(), ods == 12 ? c.fb3Warnings : 0);
            // The condition yields 1 for the shrink from 20 to 10 on Firebird 3, the one case with
            // neither statements nor warnings there. On Firebird 2 the same case passes because it
            // allows conversion, so no error is expected in that pass.
            EXPECT_EQ(x.cmp.MsgManager.GetErrCount(), ods == 12 && c.fb3.empty() && !c.fb3Warnings ? 1 : 0)
                << "a change the server refuses is an error of the comparison";
            // A first statement that does not start with ALTER is an update of a system table.
            // Firebird 2 lists are not mixed, so looking at the first entry is enough.
            if (ods == 11 && !c.fb2.empty() && c.fb2[0].rfind("ALTER", 0) != 0) {
                EXPECT_FALSE(x.cmp.ConversionNotes.empty()) << "a system-table write is noted";
            }
        }
    // a shrink on Firebird 2 without conversion: refused while comparing
    Models x;
    // AllowDataTypeConversion is left at its default here. The same lengths as in the table above
    // now give no statement and one error.
    x.Ods(11);
    Typed(File<TDmnData>(x.M(), "D")->TypeField.get(), iftVarchar, 10);
    Typed(File<TDmnData>(x.T(), "D")->TypeField.get(), iftVarchar, 20);
    x.Link();
    GenScriptDmnAlter(x.cmp);
    EXPECT_TRUE(x.Statements().empty());
    EXPECT_EQ(x.cmp.MsgManager.GetErrCount(), 1);
    // InterBase 5: a default through the temporary domain
    Models ib5;
    // Replaces the Firebird 2 version that the constructor gave the comparer, so it must come
    // after ib5 is built and before the step runs.
    IBOptions(ib5.cmp.ServerOptions).SetServerVersion(st_InterBase_5x);
    Typed(File<TDmnData>(ib5.M(), "D")->TypeField.get(), iftInteger)->DefaultValue = "1";
    Typed(File<TDmnData>(ib5.T(), "D")->TypeField.get(), iftInteger);
    ib5.Link();
    GenScriptDmnAlter(ib5.cmp);
    const auto s = ib5.Statements();
    // The order matters: the temporary domain carries the new default while the update runs, and
    // is dropped last. ASSERT guards the indexing below; the update is checked by its beginning
    // alone.
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], "CREATE DOMAIN IBC$TEMP AS INTEGER DEFAULT 1");
    EXPECT_EQ(s[1].rfind("Update RDB$Fields set Rdb$Default_Source =", 0), 0u);
    EXPECT_EQ(s[2], "DROP DOMAIN IBC$TEMP");
}

TEST(DbcRoutineTexts, ColumnMovedToAnotherDomain) {
    for (int ods : {12, 11}) {
        Models x;
        x.Ods(ods);
        // Both domains exist on both sides, which leaves the column's own domain as the one
        // difference between the models.
        for (TObjs* o : {&x.M(), &x.T()}) {
            File<TDmnData>(*o, "D_OLD");
            File<TDmnData>(*o, "D_NEW");
        }
        // Files table T with a single column C whose type is a domain, named by DomainName. Link
        // must run afterwards so that references are resolved before the check below.
        auto column = [](TObjs& o, const char* domain) {
            TFldData* f = File<TTblData>(o, "T")->AddField("C");
            f->FieldType = iftDomain;
            f->DomainName = domain;
        };
        column(x.M(), "D_NEW");
        column(x.T(), "D_OLD");
        x.Link();
        // The call is made on the master's new domain and told which table and column to look at.
        // It writes through the executor attached to the model, so no GenScript step is needed.
        static_cast<TDmnData*>(x.M().Domains.Find("D_NEW"))->CheckTableDomainChange("T", "C");
        EXPECT_EQ(x.Statements(), std::vector<std::string>{ods == 12 ? "ALTER TABLE T ALTER COLUMN C TYPE D_NEW"
                                                                      : "update rdb$relation_fields set "
                                                                        "rdb$field_source='D_NEW'\r\nwhere "
                                                                        "rdb$relation_name='T' and rdb$field_name='C'"});
        // The column change is warned about on both versions, and the warning is counted by the
        // executor's message manager, not by the comparer's as in the domain steps.
        EXPECT_EQ(x.exec.MsgManager.GetWrnCount(), 1);
    }
}

TEST(DbcRoutineTexts, GrantsAndRoles) {
    TObjs m;
    Firebird(m);
    // A case changes a plain grant on GOODS to CLERK and gives its GRANT, its REVOKE and the key.
    // In these rows the key is the GRANT text with names unquoted, so a different privilege list
    // or option gives a different key.
    struct Case {
        const char* what;
        std::function<void(TGntData&)> set;
        std::string def, dropDef, key;
    };
    // Privileges are a bit set. With exactly these five present, the GRANT text shortens the list
    // to ALL.
    constexpr TGrantPrivilegeSet five =
        GntBit(gntInsert) | GntBit(gntUpdate) | GntBit(gntDelete) | GntBit(gntSelect) | GntBit(gntReferences);
    const std::vector<Case> cases = {
        {"one privilege", [](TGntData& g) { g.Privileges = GntBit(gntSelect); }, "GRANT SELECT ON GOODS TO CLERK",
         "REVOKE SELECT ON GOODS FROM CLERK", "GRANT SELECT ON GOODS TO CLERK"},
        {"all five on a table, with grant option: revoked whole",
         [five](TGntData& g) {
             g.Privileges = five;
             g.GrantOption = true;
         },
         "GRANT ALL ON GOODS TO CLERK WITH GRANT OPTION", "REVOKE ALL ON GOODS FROM CLERK",
         "GRANT ALL ON GOODS TO CLERK WITH GRANT OPTION"},
        {"all five on a view: the revoke lists them",
         [five](TGntData& g) {
             g.Privileges = five;
             // Object type 1 changes nothing in the GRANT, but the REVOKE spells out the
             // privileges. They come in the writer's own order, DELETE first, not in the order of
             // the bits combined above.
             g.GrantObjType = 1;
         },
         "GRANT ALL ON GOODS TO CLERK", "REVOKE DELETE, INSERT, SELECT, UPDATE, REFERENCES ON GOODS FROM CLERK",
         "GRANT ALL ON GOODS TO CLERK"},
        {"columns, to a procedure",
         [](TGntData& g) {
             g.Privileges = GntBit(gntSelect) | GntBit(gntUpdate);
             // The column list is attached to UPDATE alone; SELECT stays without one. The REVOKE
             // leaves the columns out and takes the privileges back on the whole table.
             g.Columns = {"PRICE"};
             g.Grantee = "P1";
             // The grantee type decides the word before the grantee: 5 writes PROCEDURE, and the
             // later cases use 15 for FUNCTION and 18 for PACKAGE. The object type does the same
             // for the name after ON.
             g.GranteeType = 5;
         },
         "GRANT SELECT, UPDATE (PRICE) ON GOODS TO PROCEDURE P1", "REVOKE SELECT, UPDATE ON GOODS FROM PROCEDURE P1",
         "GRANT SELECT, UPDATE (PRICE) ON GOODS TO PROCEDURE P1"},
        {"execute on a procedure",
         [](TGntData& g) {
             g.Privileges = GntBit(gntExecute);
             g.GrantObjName = "P1";
             g.GrantObjType = 5;
         },
         "GRANT EXECUTE ON PROCEDURE P1 TO CLERK", "REVOKE EXECUTE ON PROCEDURE P1 FROM CLERK",
         "GRANT EXECUTE ON PROCEDURE P1 TO CLERK"},
        {"a function to a function",
         [](TGntData& g) {
             g.Privileges = GntBit(gntExecute);
             g.GrantObjName = "F_RATE";
             g.GrantObjType = 15;
             g.Grantee = "F_PRICE";
             g.GranteeType = 15;
         },
         "GRANT EXECUTE ON FUNCTION F_RATE TO FUNCTION F_PRICE", "REVOKE EXECUTE ON FUNCTION F_RATE FROM FUNCTION F_PRICE",
         "GRANT EXECUTE ON FUNCTION F_RATE TO FUNCTION F_PRICE"},
        {"to a package",
         [](TGntData& g) {
             g.Privileges = GntBit(gntSelect);
             g.Grantee = "PK";
             g.GranteeType = 18;
         },
         "GRANT SELECT ON GOODS TO PACKAGE PK", "REVOKE SELECT ON GOODS FROM PACKAGE PK",
         "GRANT SELECT ON GOODS TO PACKAGE PK"},
        {"usage of a generator",
         [](TGntData& g) {
             g.Privileges = GntBit(gntUsage);
             g.GrantObjName = "G_ID";
             g.GrantObjType = 14;
         },
         "GRANT USAGE ON GENERATOR G_ID TO CLERK", "REVOKE USAGE ON GENERATOR G_ID FROM CLERK",
         "GRANT USAGE ON GENERATOR G_ID TO CLERK"},
        {"a role",
         [](TGntData& g) {
             g.GrantObjName = "R_CLERK";
             // Granting a role needs no privileges and has no ON part, so the mask stays unset.
             // The same GrantOption flag that gives WITH GRANT OPTION on a table is written as
             // WITH ADMIN OPTION here.
             g.GrantObjType = 13;
             g.Grantee = "ZHANGSAN";
             g.GrantOption = true;
         },
         "GRANT R_CLERK TO ZHANGSAN WITH ADMIN OPTION", "REVOKE R_CLERK FROM ZHANGSAN",
         "GRANT R_CLERK TO ZHANGSAN WITH ADMIN OPTION"},
        {"quoted names: the key is written without quotes",
         [](TGntData& g) {
             g.Privileges = GntBit(gntSelect);
             // A lower-case name has to be quoted in both statements, yet the key holds it bare.
             // PUBLIC is written without quotes and without a kind word.
             g.GrantObjName = "goods";
             g.Grantee = "PUBLIC";
         },
         "GRANT SELECT ON \"goods\" TO PUBLIC", "REVOKE SELECT ON \"goods\" FROM PUBLIC", "GRANT SELECT ON goods TO PUBLIC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGntData g(&m);
        g.GrantObjName = "GOODS";
        g.GrantObjType = 0;
        g.Grantee = "CLERK";
        c.set(g);
        EXPECT_EQ(g.Def(), c.def);
        EXPECT_EQ(g.DropDef(), c.dropDef);
        EXPECT_EQ(g.ObjKeyDef(), c.key);
        // Checked after ObjKeyDef, which writes names without quotes: a model left in another
        // dialect would change the quoting of later texts.
        EXPECT_EQ(IBOptions(m.ServerOptions).SQLDialect(), 3) << "the dialect comes back";
    }
    TRolData r(&m);
    r.SetObjName("R_CLERK");
    EXPECT_EQ(r.Def(), "CREATE ROLE R_CLERK");
    EXPECT_EQ(r.DropDef(), "DROP ROLE R_CLERK");
    EXPECT_EQ(r.ObjKeyDef(), "Role: R_CLERK");
    // The owner shows up just in the comment that CreateDef puts before the statement.
    r.RoleOwner = "SYSDBA";
    EXPECT_EQ(r.CreateDef(), "/* Role: R_CLERK, Owner: SYSDBA */\r\nCREATE ROLE R_CLERK");
    // The user type changes the key's prefix, so a user and a role of one name do not share a key.
    r.UserType = usrUsr;
    EXPECT_EQ(r.ObjKeyDef(), "User: R_CLERK");
}

TEST(DbcRoutineTexts, GrantStepsRevokeGrantAndSkipKindsLeftOut) {
    // Builds a grant to CLERK and passes it to the model. The name R_CLERK makes it a role grant
    // of type 13, any other name a table grant of type 0; cls is the kind that the compare mask
    // tests.
    auto grant = [](TObjs& o, const std::string& object, TGrantPrivilegeSet p, TCmpObjType cls) {
        std::unique_ptr<TDbObj> g = std::make_unique<TGntData>(&o);
        auto* x = static_cast<TGntData*>(g.get());
        x->GrantObjName = object;
        x->GrantObjType = object == "R_CLERK" ? 13 : 0;
        x->Grantee = "CLERK";
        x->Privileges = p;
        x->GrantClass = cls;
        o.AddGrant(g);
    };
    for (bool roleGrants : {true, false}) {
        SCOPED_TRACE(roleGrants);
        Models x;
        // The target has SELECT on T and the master SELECT and UPDATE. Their keys differ, so the
        // old grant is revoked whole and the new one granted, instead of UPDATE being added.
        grant(x.T(), "T", GntBit(gntSelect), coUserGrant);
        grant(x.M(), "T", GntBit(gntSelect) | GntBit(gntUpdate), coUserGrant);
        grant(x.M(), "R_CLERK", 0, coRoleGrant);
        // U has the same grant on both sides and must produce no statement in either step.
        grant(x.T(), "U", GntBit(gntSelect), coUserGrant);
        grant(x.M(), "U", GntBit(gntSelect), coUserGrant);
        x.cmp.SetCompareObjects(roleGrants ? kCmpAllObjects : kCmpAllObjects & ~CmpBit(coRoleGrant));
        x.Link();
        // Revokes have to come before grants. The other way round, REVOKE SELECT ON T would take
        // away the SELECT that the new grant had just given.
        GenScriptGntDrop(x.cmp);
        GenScriptGntCreate(x.cmp);
        std::vector<std::string> want = {"REVOKE SELECT ON T FROM CLERK", "GRANT SELECT, UPDATE ON T TO CLERK"};
        // The role grant is expected between the revoke and the grant on T, although it was added
        // to the master after T. With coRoleGrant masked out it is missing.
        if (roleGrants) want.insert(want.begin() + 1, "GRANT R_CLERK TO CLERK");
        EXPECT_EQ(x.Statements(), want);
    }
}

TEST(DbcRoutineTexts, PostgreSQLOperatorsClassesAndConversions) {
    TObjs m;
    m.SetDatabaseType(dbPostgreSQL);
    TOprData plus(&m);
    plus.SetObjName("+");
    plus.SetSchema("public");
    plus.ProcName = "int4pl";
    // Both arguments and the commutator are set, so each gets a clause; Hashes is a bare word
    // without a value. Options that are not set leave no trace in the text.
    plus.LeftArg = plus.RightArg = "int4";
    plus.Commutator = "+";
    plus.Hashes = true;
    EXPECT_EQ(plus.Def(), "CREATE OPERATOR public.+(\r\nPROCEDURE = int4pl,\r\nLEFTARG = int4,\r\nRIGHTARG = int4,\r\n"
                          "COMMUTATOR = +,\r\nHASHES)");
    EXPECT_EQ(plus.ObjKeyDef(), "public.+ (int4, int4)");
    EXPECT_EQ(plus.DropDef(), "DROP OPERATOR public.+(int4, int4)");
    TOprData neg(&m);
    neg.SetObjName("-");
    neg.SetSchema("public");
    // An operator with one argument writes NONE for the missing side. Here the left is missing;
    // below the right is cleared and the left set, which swaps the positions.
    neg.RightArg = "int4";
    EXPECT_EQ(neg.ObjKeyDef(), "public.- (NONE, int4)");
    neg.RightArg.clear();
    neg.LeftArg = "int4";
    EXPECT_EQ(neg.DropDef(), "DROP OPERATOR public.-(int4, NONE)");

    TOpcData opc(&m);
    opc.SetObjName("int4_ops");
    opc.SetSchema("public");
    opc.IsDefault = true;
    opc.ForType = "int4";
    opc.IndexMethod = "btree";
    // Without argument types the entry is just number and name, as in OPERATOR 1 <. The next call
    // passes types and gets them in brackets.
    opc.AddOperator(1, "<");
    opc.AddOperator(3, "=", "int4", "int4");
    opc.AddFunction(1, "btint4cmp", {"int4", "int4"});
    opc.StorageType = "int4";
    EXPECT_EQ(opc.Def(), "CREATE OPERATOR CLASS public.int4_ops DEFAULT FOR TYPE int4 USING btree AS\r\n"
                         "OPERATOR 1 <,\r\nOPERATOR 3 = (int4, int4),\r\nFUNCTION 1 btint4cmp(int4, int4),\r\nSTORAGE int4");
    // The key is name and index method, without the schema, since one name may be used for several
    // methods.
    EXPECT_EQ(opc.ObjKeyDef(), "int4_ops(btree)");
    EXPECT_EQ(opc.DropDef(), "DROP OPERATOR CLASS public.int4_ops USING btree");
    // Entries are added without a schema, and their keys show the schema of the class, public.
    EXPECT_EQ(opc.OperatorEntries[1]->ObjKeyDef(), "public.= (int4, int4)");
    EXPECT_EQ(opc.FunctionEntries[0]->ObjKeyDef(), "public.btint4cmp(int4, int4)");

    TCnvData cnv(&m);
    cnv.SetObjName("latin_utf");
    cnv.SetSchema("public");
    cnv.IsDefault = true;
    cnv.ForEncoding = "LATIN1";
    cnv.ToEncoding = "UTF8";
    // The function is given without a schema and is written with that of the conversion, public.
    cnv.FuncName = "iso8859_1_to_utf8";
    EXPECT_EQ(cnv.Def(), "CREATE DEFAULT CONVERSION public.latin_utf FOR 'LATIN1' TO 'UTF8' FROM public.iso8859_1_to_utf8");
    EXPECT_EQ(cnv.DropDef(), "DROP CONVERSION public.latin_utf");

    // an operator class whose storage alone changed is dropped and created again
    Models x(dbPostgreSQL);
    for (TObjs* o : {&x.M(), &x.T()}) {
        auto c = std::make_unique<TOpcData>(o);
        c->SetObjName("int4_ops");
        c->SetSchema("public");
        c->IndexMethod = "btree";
        c->ForType = "int4";
        // Storage is the sole difference: int8 in the master, int4 in the target.
        c->StorageType = o == &x.M() ? "int8" : "int4";
        o->AddObj(std::move(c));
    }
    x.Link();
    GenScriptOpcAlter(x.cmp);
    const auto s = x.Statements();
    // The drop must come first because the new class has the same name and method. The CREATE is
    // compared up to AS, which leaves its entry list out of the check.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "DROP OPERATOR CLASS public.int4_ops USING btree");
    EXPECT_EQ(s[1].rfind("CREATE OPERATOR CLASS public.int4_ops FOR TYPE int4 USING btree AS", 0), 0u);
}

TEST(DbcRoutineTexts, OneRowPerOtherEngine) {
    struct Case {
        TDatabaseType engine;
        std::function<std::string(TObjs&)> text;
        std::string want;
    };
    // The procedure shared by the first rows: one integer input A and the body BODY. The engines
    // treat it differently: ASA writes the parameter as In A INTEGER, while the Oracle text has no
    // parameter list of its own and goes straight from the name to the body.
    auto proc = [](TObjs& m) {
        auto* p = File<TPrcData>(m, "P");
        Typed(p->AddInParam("A"), iftInteger)->ParamType = ioIn;
        p->Body = "BODY";
        return p;
    };
    const std::vector<Case> cases = {
        {dbSybaseASA, [&](TObjs& m) { return proc(m)->Def(); }, "CREATE PROCEDURE DBA.P(In A INTEGER)\r\nBODY"},
        {dbMSSQL, [&](TObjs& m) { return proc(m)->EmptyDef(); }, "CREATE PROCEDURE P A INTEGER\r\n AS\r\nbegin Return 0 end"},
        {dbOracle, [&](TObjs& m) { return proc(m)->Def(); }, "CREATE OR REPLACE PROCEDURE P\r\nBODY"},
        {dbPostgreSQL, [&](TObjs& m) { return proc(m)->ObjKeyDef(); }, "public.P(integer)"},
        {dbMySQL,
         [&](TObjs& m) {
             // The create text is empty for this engine and model, so the expected string starts
             // with the separator; the drop text is written as usual.
             TPrcData* p = proc(m);
             return p->Def() + "|" + p->DropDef();
         },
         "|DROP PROCEDURE P"},
        {dbPostgreSQL,
         [](TObjs& m) {
             auto* t = File<TTrgData>(m, "TR");
             t->SetSchema("public");
             t->OwnName = "T";
             t->Timing = baBefore;
             t->Events = IudBit(iudInsert) | IudBit(iudUpdate);
             t->ForEachRow = true;
             return t->HeaderDef() + "|" + t->DropDef();
         },
         // upper-case names are quoted: PostgreSQL folds bare names to lower case
         "CREATE TRIGGER \"TR\"\r\n  BEFORE INSERT OR UPDATE\r\n  ON public.\"T\"\r\n  FOR EACH ROW\r\n|DROP TRIGGER \"TR\" ON public.\"T\""},
        {dbMSSQL,
         [](TObjs& m) {
             auto* v = File<TViwData>(m, "V");
             v->Body = "SELECT 1 A";
             v->SchemaBinding = true;
             return v->Def();
         },
         "CREATE VIEW V\r\n  WITH SCHEMABINDING\r\n AS \r\nSELECT 1 A"},
        {dbMSSQL,
         [](TObjs& m) {
             auto* d = File<TDmnData>(m, "D_CODE");
             d->TypeText = "varchar(10)";
             // The null flag becomes the third argument of sp_addtype, next to the type text,
             // which is passed on as given.
             d->TypeField->Nullable = false;
             return d->Def() + "|" + d->DropDef();
         },
         "EXEC sp_addtype N'D_CODE', N'varchar(10)', N'NOT NULL'|exec sp_droptype 'D_CODE'"},
        {dbPostgreSQL,
         [](TObjs& m) {
             auto* d = File<TDmnData>(m, "D_QTY");
             Typed(d->TypeField.get(), iftInteger);
             return d->Def();
         },
         "CREATE DOMAIN \"D_QTY\" integer"},
        {dbOracle,
         [](TObjs& m) {
             // A local grant is enough because Def needs the model just for its engine settings.
             // SELECT is set first in the mask, but INSERT is written first.
             TGntData g(&m);
             g.Privileges = GntBit(gntSelect) | GntBit(gntInsert);
             g.GrantObjName = "T";
             g.Grantee = "U";
             return g.Def();
         },
         "GRANT INSERT, SELECT ON T TO U"},
        {dbMSSQL,
         [](TObjs& m) {
             auto* r = File<TRolData>(m, "R");
             r->AppRole = true;
             return r->Def() + "|" + r->DropDef();
         },
         // no initial password is set: the role is not made with an empty one
         "/* No initial password set: exec sp_addapprole N'R' */|exec sp_dropapprole @rolename = N'R'"},
        {dbSybaseASA,
         [](TObjs&) {
             // a changed description of a procedure, a new trigger with one: written as COMMENT ON
             Models x(dbSybaseASA);
             x.cmp.SetCompareObjects(kCmpAllObjects);
             for (TObjs* o : {&x.M(), &x.T()}) {
                 auto* p = File<TPrcData>(*o, "P");
                 p->Body = "BEGIN END";
                 // The bodies are equal and the descriptions differ, so the alter step writes
                 // COMMENT ON and no ALTER. The apostrophe in the master's text is doubled in the
                 // literal.
                 p->Description = o == &x.M() ? "进货单's" : "旧";
             }
             // The trigger exists in the master alone, so the create step writes the trigger and
             // then its comment, which needs the trigger to exist. Timing is not set and comes out
             // as AFTER.
             auto* t = File<TTrgData>(x.M(), "TR");
             t->OwnName = "T";
             t->Events = IudBit(iudInsert);
             t->Body = "BEGIN END";
             t->Description = "入库";
             x.Link();
             GenScriptProcAlter(x.cmp);
             GenScriptTrigCreate(&x.M(), &x.T(), &x.exec, kCmpAllObjects);
             std::string r;
             // A separator follows each statement, so the expected text also ends with one.
             for (const std::string& s : x.Statements()) r += s + "|";
             return r;
         },
         "COMMENT ON PROCEDURE P IS '进货单''s'|CREATE TRIGGER \r\nTR AFTER INSERT ON\r\nT\r\nBEGIN END|"
         "COMMENT ON TRIGGER TR IS '入库'|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        TObjs m;
        // The engine is set before the row runs, because the objects it files take their syntax
        // from the model. A fresh model per row keeps names such as P and TR from meeting.
        m.SetDatabaseType(c.engine);
        EXPECT_EQ(c.text(m), c.want);
    }
}
