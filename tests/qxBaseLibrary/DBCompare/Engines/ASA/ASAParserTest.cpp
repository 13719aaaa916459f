// SQL Anywhere parser: a reload script of the documented form, statement
// cutting at GO lines, defaults, catalogue texts, masked passwords, errors
// with their place, and a write-and-read-again round trip.
#include <gtest/gtest.h>

#include "dbcASAOptions.h"
#include "dbcASAParser.h"
#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcASASQLExec.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Copy of what the parser hands to OnAddStatement, taken by value so that it can be checked after
// the callback has returned.
struct Stmt {
    std::string text, name;
    TStatType type;
    TDbObject kind;
};

// objs is declared before parser and so destroyed after it, as the parser is built on a raw
// pointer to the model.
struct Parsed {
    std::unique_ptr<TObjs> objs = std::make_unique<TObjs>();
    std::unique_ptr<TASAParser> parser;
    std::vector<Stmt> stmts;
    std::vector<std::string> errors;
    TObjs& O() { return *objs; }
};

// Runs a script through a new parser and model and returns both, with the statements and errors
// seen on the way. A faulty script is not reported by the return value; the caller has to look at
// MsgManager or errors.
std::unique_ptr<Parsed> Parse(const std::string& script) {
    auto r = std::make_unique<Parsed>();
    r->objs->SetDatabaseType(dbSybaseASA);
    r->parser = std::make_unique<TASAParser>(r->objs.get());
    // The callbacks hold the plain address of the Parsed, which stays valid when the unique_ptr is
    // returned. Returning a Parsed by value could leave them pointing at a dead object.
    Parsed* pr = r.get();
    r->parser->ScriptFileName = "t.sql";
    r->parser->OnErrorMessage = [pr](TObjectBase*, const std::string& t) { pr->errors.push_back(t); };
    // The last parameter is a reference through which a handler could hand back a statement
    // object. It is left untouched here; only text, name, type and kind are recorded.
    r->parser->OnAddStatement = [pr](TObjectBase*, const std::string& text, TStatType type, const std::string& name,
                                     TDbObject kind, TDbOperation, const std::string&, TStatement*&) {
        pr->stmts.push_back({text, name, type, kind});
    };
    r->parser->ParseScript(SplitLines(script), r->objs.get());
    // Has to follow ParseScript, since the dependency checks in the tests look for links between
    // objects that must both be in the model first.
    r->parser->Link_Depend();
    return r;
}

// Writes one line per message, as text @line:column, so that a test can match text and line
// together: an error on the third script line contains "@3:".
std::string Messages(const TCustomParser& p) {
    std::string r;
    for (const auto& m : p.MsgManager.Messages())
        r += m.MsgText + " @" + std::to_string(m.PosY) + ":" + std::to_string(m.PosX) + "\n";
    return r;
}

std::string Script() {
    return test::ReadFile(test::SourceDir() / "tests/qxBaseLibrary/DBCompare/scripts/asa/shop.sql");
}

// Returns the first constraint of the given type on a table of that name, or null. The owner is
// not compared, so the script must not use one table name under two owners.
TCtrData* Ctr(TObjs& o, const std::string& table, TConstraintType type) {
    for (const auto& e : o.Constraints)
        if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->TblName == table && c->CtType == type) return c;
    return nullptr;
}

}  // namespace

// One script covers many statement kinds, and the checks go through the model object by object.
// ASSERT is used where later lines dereference a result, since a null there would crash the run
// and hide the remaining tests.
TEST(ASAParser, ReloadScriptFillsTheModel) {
    auto r = Parse(Script());
    ASSERT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TObjs& o = r->O();
    EXPECT_EQ(ASAOptions(o.ServerOptions).DatabaseOptions->DateOrder, "YMD");
    EXPECT_EQ(ASAOptions(o.ServerOptions).DatabaseOptions->Statistics, 3);

    TDmnData* money = o.GetDomain("money_t");
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->TypeField->FieldType, iftNumeric);
    EXPECT_EQ(money->TypeField->Precision, 12);
    // Nullability and default sit in the domain's own TypeField. The customer column that uses
    // money_t keeps an empty default, as the table of expected columns below shows.
    EXPECT_FALSE(money->TypeField->Nullable);
    EXPECT_EQ(money->TypeField->DefaultValue, "0");

    // keys are owner "." name, without regard to case
    TTblData* c = o.GetTable("dba.CUSTOMER");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetObjName(), "customer");
    EXPECT_EQ(c->OwnerName, "DBA");
    // The loop below indexes cols by the number of columns, so a count above ten would run past
    // the end of that table.
    ASSERT_EQ(c->Columns.size(), 10u);
    const struct {
        TDBFieldType type;
        const char* def;
    } cols[] = {{iftInteger, "autoincrement"}, {iftVarchar, ""}, {iftDomain, ""}, {iftBigInt, ""},
                {iftUniqueIdent, "newid()"}, {iftVarBinary, ""}, {iftInteger, ""}, {iftDouble, ""},
                {iftTimeStamp, "current timestamp"}, {iftLongVarchar, ""}};
    for (size_t i = 0; i < c->Columns.size(); ++i) {
        EXPECT_EQ(c->Columns[i]->FieldType, cols[i].type) << i;
        EXPECT_EQ(c->Columns[i]->DefaultValue, cols[i].def) << i;
        // Positions count from zero, in the order of the columns.
        EXPECT_EQ(c->Columns[i]->Position, static_cast<int>(i));
    }
    EXPECT_FALSE(c->Columns[0]->Nullable);
    EXPECT_EQ(c->Columns[1]->CharLength, 40);
    EXPECT_EQ(c->Columns[2]->DomainName, "money_t");
    EXPECT_TRUE(c->Columns[6]->Unsigned);
    EXPECT_EQ(c->Description, "Customers");
    EXPECT_EQ(c->Columns[1]->Description, "Name");
    // two grants add up; the column list is read
    EXPECT_EQ(c->Privileges, GntBit(gntSelect) | GntBit(gntUpdate) | GntBit(gntInsert));

    TTblData* w = o.GetTable("DBA.work_t");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Temporary);
    EXPECT_EQ(w->OnCommit, tocPreserve);

    TTblData* od = o.GetTable("bob.Order Details");
    ASSERT_NE(od, nullptr);
    EXPECT_EQ(od->Columns[0]->DefaultValue, "global autoincrement (1000)");
    EXPECT_EQ(od->Columns[2]->CheckExpr, "(qty > 0)");

    TCtrData* pk = Ctr(o, "customer", ctPKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Fields, TStrings{"id"});
    ASSERT_NE(Ctr(o, "customer", ctUnique), nullptr);
    EXPECT_EQ(Ctr(o, "customer", ctUnique)->Fields, TStrings{"name"});
    ASSERT_NE(Ctr(o, "Order Details", ctPKey), nullptr);
    EXPECT_EQ(Ctr(o, "Order Details", ctPKey)->GetObjName(), "pk_od");
    ASSERT_NE(Ctr(o, "Order Details", ctCheck), nullptr);
    EXPECT_EQ(Ctr(o, "Order Details", ctCheck)->Body, "(order_id > 0)");
    TCtrData* fk = Ctr(o, "Order Details", ctFKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->OwnerName, "bob");
    // The parser keeps the role even though it equals the name of the referenced table. The
    // extractor differs here: its test expects an empty role in that case.
    EXPECT_EQ(fk->FKeyRole, "customer");
    EXPECT_EQ(fk->RefOwner, "DBA");
    EXPECT_EQ(fk->RefTblName, "customer");
    EXPECT_EQ(fk->RefFields, TStrings{"id"});
    EXPECT_EQ(fk->UpdateRule, udaCascade);
    EXPECT_EQ(fk->DeleteRule, udaNull);
    EXPECT_TRUE(fk->CheckOnCommit);
    // Looks for the primary key object itself among the links. The foreign key must depend on the
    // key it refers to, and a match by name would not prove that.
    bool fkOnKey = false;
    for (const auto& l : fk->DependsOn) fkOnKey = fkOnKey || l->DependObj == pk;
    EXPECT_TRUE(fkOnKey);

    TIdxData* ix = o.GetIndex("DBA.customer.ix_cust_name");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->OwnerName, "DBA");
    EXPECT_EQ(ix->TableName, "customer");
    ASSERT_EQ(ix->FieldObjs.size(), 2u);
    EXPECT_EQ(ix->FieldObjs[1]->SortOrder, 2);
    ASSERT_FALSE(ix->DependsOn.empty());

    TViwData* v = o.GetView("DBA.v_customer");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Columns.size(), 2u);
    // The body starts after the AS of the header; the column names are held in Columns.
    EXPECT_EQ(v->Body, "select id, name from \"DBA\".\"customer\"");

    TPrcData* p = o.GetProcedure("DBA.p_list");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsFunction);
    ASSERT_EQ(p->InParams.size(), 1u);
    EXPECT_EQ(p->InParams[0]->ParamType, ioIn);
    EXPECT_EQ(p->InParams[0]->DefaultValue, "0");
    ASSERT_EQ(p->OutParams.size(), 2u);
    EXPECT_EQ(p->OutParams[1]->CharLength, 40);
    EXPECT_EQ(p->Body.substr(0, 5), "BEGIN");
    TPrcData* f = o.GetProcedure("DBA.f_twice");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFunction);
    ASSERT_EQ(f->OutParams.size(), 1u);
    // the body starts at the token after the header, not five characters before it
    EXPECT_EQ(f->Body.substr(0, 13), "DETERMINISTIC");

    TTrgData* t1 = o.GetTrigger("DBA.tr_cust_ins");
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->Timing, baBefore);
    // Events is a bit set, so one trigger can carry insert and update together. The column that
    // limits the update is kept apart, in UpdateColumns.
    EXPECT_EQ(t1->Events, IudBit(iudInsert) | IudBit(iudUpdate));
    EXPECT_EQ(t1->UpdateColumns, TStrings{"name"});
    EXPECT_EQ(t1->Order, 1);
    EXPECT_EQ(t1->NewName, "new_row");
    EXPECT_TRUE(t1->ForEachRow);
    EXPECT_EQ(t1->OwnObj, c);
    TTrgData* t2 = o.GetTrigger("bob.tr_od_del");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->TriggerForm, 1);
    EXPECT_EQ(t2->Events, IudBit(iudDelete));
    EXPECT_EQ(t2->OwnObj, od);
    EXPECT_EQ(t2->Body, "print 'deleted'");

    TEvtData* e = o.GetEvent("ev_nightly");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Schedules.size(), 1u);
    EXPECT_EQ(e->Schedules[0]->SchedName, "s1");
    EXPECT_EQ(e->Schedules[0]->StartTime, "02:00");
    EXPECT_EQ(e->Schedules[0]->EveryHours, 24);
    // Day n takes bit n - 1, so bits 0 and 14 are days 1 and 15. Day 31 would take bit 30, which
    // leaves the top bit outside the range of plain day numbers.
    EXPECT_EQ(e->Schedules[0]->Days, 1u | (1u << 14) | 0x80000000u);
    // The lines of a body are joined with CR LF, and their indentation is kept.
    EXPECT_EQ(e->Body, "BEGIN\r\n    message 'nightly'\r\nEND");

    TPblData* pub = o.GetPublication("pub_sales");
    ASSERT_NE(pub, nullptr);
    ASSERT_EQ(pub->Articles.size(), 2u);
    EXPECT_EQ(pub->Articles[0]->Columns, (TStrings{"id", "name"}));
    // A lower bound, in step with the two articles; further links do no harm.
    EXPECT_GE(pub->DependsOn.size(), 2u);

    // the password never stands in a recorded statement
    bool connect = false;
    // Besides the search for the password, connect records that the masked statement was seen.
    // Without it the search would also pass if GRANT CONNECT had not been recorded at all.
    for (const auto& s : r->stmts) {
        EXPECT_EQ(s.text.find("Secret1"), std::string::npos) << s.text;
        connect = connect || s.text == "GRANT CONNECT TO \"clerk\" IDENTIFIED BY *****";
    }
    EXPECT_TRUE(connect);
}

// A statement ends at a semicolon, at a line holding only GO in upper or lower case, or where the
// next statement begins; between begin and end a semicolon does not cut. The third case gives the
// comment line to the statement after it. In the fourth, the line with goto must not count as GO
// although it starts with the same letters.
TEST(ASAParser, StatementsEndAtGoLinesAndSemicolons) {
    struct Case {
        const char* script;
        std::vector<std::string> texts;
    } cases[] = {
        {"CREATE TABLE t (a INT);\ngo\nCREATE TABLE u (b INT)",
         {"CREATE TABLE t (a INT)", "CREATE TABLE u (b INT)"}},
        {"create table t (a int)\nGo\ncreate table u (b int)\n", {"create table t (a int)", "create table u (b int)"}},
        {"create table t (a int)\n-- about u\ncreate table u (b int)",
         {"create table t (a int)", "-- about u\ncreate table u (b int)"}},
        {"create procedure p() begin\ngoto l1;\nend\ngo\ncommit work",
         {"create procedure p() begin\ngoto l1;\nend", "commit work"}},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script);
        EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << c.script << "\n" << Messages(*r->parser);
        std::vector<std::string> texts;
        // Splitting and joining again gives each text plain \n line ends, so the comparison does
        // not depend on the line ends the parser wrote.
        for (const auto& s : r->stmts) texts.push_back(JoinLines(SplitLines(s.text), "\n"));
        EXPECT_EQ(texts, c.texts) << c.script;
    }
}

TEST(ASAParser, ColumnDefaultsAndNames) {
    // Pairs of clause and stored text. Values are normalised only in part: a plus sign is dropped
    // while a minus stays, a string keeps its quotes and the doubled quote inside, and the CURRENT
    // and UTC forms turn to lower case while LAST USER and NULL stay in capitals.
    const std::pair<const char*, const char*> defaults[] = {
        {"DEFAULT CURRENT TIMESTAMP", "current timestamp"}, {"DEFAULT -5", "-5"}, {"DEFAULT +5", "5"},
        {"DEFAULT 'x''y'", "'x''y'"}, {"DEFAULT newid()", "newid()"}, {"DEFAULT LAST USER", "LAST USER"},
        {"DEFAULT UTC TIMESTAMP", "utc timestamp"}, {"DEFAULT CURRENT REMOTE USER", "current remote user"},
        {"DEFAULT NULL", "NULL"}, {"DEFAULT 2.5", "2.5"}};
    for (const auto& [clause, value] : defaults) {
        // The column is a varchar(10) in each case, so -5 and 2.5 also show that a default is not
        // checked against the column's type.
        auto r = Parse(std::string("create table t (a varchar(10) ") + clause + ")");
        // A table created without an owner is filed under DBA.
        TTblData* t = r->O().GetTable("DBA.t");
        ASSERT_NE(t, nullptr) << clause;
        ASSERT_EQ(t->Columns.size(), 1u) << clause;
        EXPECT_EQ(t->Columns[0]->DefaultValue, value) << clause;
        EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << clause << Messages(*r->parser);
    }
    // a bracketed or quoted name is read whole, case and blanks kept
    auto r = Parse("create table [Order Details] (\"My Col\" int, [x] int)");
    // The lookup ignores case, but GetObjName must give back the spelling of the script.
    TTblData* t = r->O().GetTable("DBA.order details");
    ASSERT_NE(t, nullptr) << Messages(*r->parser);
    EXPECT_EQ(t->GetObjName(), "Order Details");
    EXPECT_EQ(t->Columns[0]->GetObjName(), "My Col");
}

// ParseObjText reads an object's Source and fills in the rest of that same object. The objects
// here stand alone: the test owns them and does not add them to the lists of o.
TEST(ASAParser, CatalogueTextsCompleteTheirObjects) {
    TObjs o;
    o.SetDatabaseType(dbSybaseASA);
    TASAParser parser(&o);
    parser.OnErrorMessage = [](TObjectBase*, const std::string&) {};
    auto f = std::make_unique<TPrcData>(&o);
    f->SetObjName("f");
    f->Source = "create function f(in a int) returns int begin return a end";
    parser.ParseObjText(f.get());
    EXPECT_TRUE(f->IsFunction);
    ASSERT_EQ(f->InParams.size(), 1u);
    EXPECT_EQ(f->InParams[0]->ParamType, ioIn);
    // The type after RETURNS is kept as the single out parameter.
    ASSERT_EQ(f->OutParams.size(), 1u);
    EXPECT_EQ(f->OutParams[0]->FieldType, iftInteger);
    EXPECT_EQ(f->Body, "begin return a end");

    auto p = std::make_unique<TPrcData>(&o);
    p->SetObjName("p");
    p->Source = "create procedure p(in a int) as select a";
    parser.ParseObjText(p.get());
    // For a procedure the AS stays in the body, while for the view below it is consumed with the
    // header.
    EXPECT_EQ(p->Body, "as select a");

    auto v = std::make_unique<TViwData>(&o);
    v->SetObjName("v");
    v->Source = "create view v(a, b) as select 1, 2";
    parser.ParseObjText(v.get());
    EXPECT_EQ(v->Columns.size(), 2u);
    EXPECT_EQ(v->Body, "select 1, 2");

    auto t = std::make_unique<TTrgData>(&o);
    t->SetObjName("tr");
    // The source names the trigger without an owner, so the owner is set beforehand. The ON clause
    // then gives the bare table name, which lands in OwnName.
    t->OwnerName = "bob";
    t->Source = "create trigger tr after delete on bob.t for each statement begin end";
    parser.ParseObjText(t.get());
    EXPECT_EQ(t->Timing, baAfter);
    EXPECT_TRUE(t->ForEachStatement);
    EXPECT_EQ(t->OwnName, "t");
    // Has to stand before the faulty trigger, because one parser serves the whole test and the
    // next text adds an error to its messages.
    EXPECT_FALSE(parser.MsgManager.GetIsErr()) << Messages(parser);

    auto bad = std::make_unique<TTrgData>(&o);
    bad->SetObjName("tb");
    bad->Source = "create trigger tb sometime insert on t begin end";
    parser.ParseObjText(bad.get());
    // The message names the object, and its line counts within Source, not within a script.
    EXPECT_NE(Messages(parser).find("Trigger tb: Must be: BEFORE / AFTER / RESOLVE @1:"), std::string::npos)
        << Messages(parser);
}

TEST(ASAParser, FaultInputsReportLineAndColumn) {
    // message is a fragment searched for in the result of Messages(). Where it ends in "@3:" or
    // "@1:" it pins the line of the error and leaves the column open; the others check the text
    // only.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"create table t (a int)\ngo\nfrobnicate x", "Missing/Unknown: DDL-statement <Ident> @3:"},
        {"create table t (a select)", "Unknown datatype: SELECT @1:"},
        {"create table t (a int) on commit keep rows", "Must be: DELETE / PRESERVE @1:"},
        {"create table t (a int, foreign key (a) references u on update nothing)", "Unknown/Invalid FK-action"},
        {"create event e schedule every 2 days", "Must be: START TIME / BETWEEN"},
        {"create sequence s", "Unknown CREATE-statement @1:"},
        {"alter table t rename x", "Unknown ALTER TABLE statement"},
        {"drop rule r", "Unknown DROP statement: "},
        {"grant frobnicate to u", "Unknown GRANT-statement"},
        {"comment on widget w is 'x'", "Invalid/Unknown COMMENT-statement"},
        {"create table t (a int default)", "DEFAUT <value> error"},
        {"create table [abc (a int)", "Missing: <]>"},
    };
    for (const auto& c : cases) {
        auto r = Parse(c.script);
        EXPECT_NE(Messages(*r->parser).find(c.message), std::string::npos) << c.script << "\n" << Messages(*r->parser);
        // errors holds what the callback received, a second path beside MsgManager. Both must
        // report the fault, and the callback's text must carry the place too.
        ASSERT_FALSE(r->errors.empty()) << c.script;
        EXPECT_NE(r->errors[0].find("Line:"), std::string::npos);
    }
}

// The script is parsed, written, parsed again and written again. Only the two written texts are
// compared, since the first script may word things differently from the writer.
TEST(ASAParser, WrittenModelReadsBackToTheSameScript) {
    auto first = Parse(Script());
    ASSERT_FALSE(first->parser->MsgManager.GetIsErr()) << Messages(*first->parser);
    TStrings s1;
    first->objs->ExtractMetadata(s1);
    auto second = Parse(JoinLines(s1));
    EXPECT_FALSE(second->parser->MsgManager.GetIsErr()) << Messages(*second->parser) << JoinLines(s1);
    TStrings s2;
    second->objs->ExtractMetadata(s2);
    EXPECT_EQ(JoinLines(s1), JoinLines(s2));
    // Equal scripts do not prove equal models: an object the writer skipped would be absent from
    // both texts. It would still be in the first model and not in the second, so the counts show
    // it.
    for (TObjList TObjs::*l : {&TObjs::Tables, &TObjs::Constraints, &TObjs::Procedures, &TObjs::Triggers,
                               &TObjs::Views, &TObjs::Indices, &TObjs::Domains, &TObjs::Events,
                               &TObjs::Publications})
        EXPECT_EQ(((*first->objs).*l).Count(), ((*second->objs).*l).Count());

    // Collects the statements the comparer writes to bring t in line with m, without the comments.
    // It takes over both models, and they are gone when it returns.
    auto changes = [](std::unique_ptr<TObjs> m, std::unique_ptr<TObjs> t) {
        TCustomDBStructure master, target;
        master.Objs = std::move(m);
        target.Objs = std::move(t);
        TDBComparer cmp;
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.DatabaseType = dbSybaseASA;
        TSQLExec exec;
        cmp.SetSQLExec(&exec);
        cmp.CompareDatabases();
        std::string r;
        for (const auto& st : exec.Statements)
            if (st->StatType != stComment) r += st->Text() + "\n";
        return r;
    };
    // Both models are moved away here, so neither first->objs nor second->objs can be used below.
    EXPECT_EQ(changes(std::move(first->objs), std::move(second->objs)), "");
    // The counter-check: against an empty target the same comparison must produce CREATE TABLE.
    // This shows that the empty result above does not come from a comparer that never writes
    // anything.
    auto empty = std::make_unique<TObjs>();
    empty->SetDatabaseType(dbSybaseASA);
    const std::string all = changes(std::move(Parse(Script())->objs), std::move(empty));
    EXPECT_NE(all.find("CREATE TABLE"), std::string::npos) << all;
}

TEST(ASAParser, ExecutorCutsTheScriptAndKeepsThePasswordToRun) {
    TASASQLExec exec;
    std::string errors;
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors += t; };
    // Loading is enough to cut the script into statements; no connection is set and nothing is
    // run.
    exec.LoadScript(SplitLines(Script()));
    EXPECT_EQ(errors, "");
    // A lower bound, so statements can be added to the script without touching this test.
    ASSERT_GE(exec.Statements.size(), 20u);
    bool grant = false;
    for (const auto& st : exec.Statements) {
        if (st->Text().find("GRANT CONNECT") == std::string::npos) continue;
        // Proves that the loop met a GRANT CONNECT; without it the two checks below could be
        // skipped unnoticed.
        grant = true;
        EXPECT_EQ(st->Text().find("Secret1"), std::string::npos);
        // The clear password travels beside the masked text, which lets the executor send the real
        // one later.
        EXPECT_EQ(st->Password, "Secret1");
    }
    EXPECT_TRUE(grant);
}

TEST(ASAParser, ScriptExtractorReadsScriptsIntoItsModel) {
    TCustomDBStructure structure;
    structure.Objs = std::make_unique<TObjs>();
    TASAScriptExtract extract;
    std::vector<std::string> errors;
    extract.SetOnErrorMessage([&](TObjectBase*, const std::string& t) { errors.push_back(t); });
    extract.SetDBStructure(&structure);
    // The call goes through the base class, as in code that does not know which dialect it has.
    TCustomScriptExtract& base = extract;
    ASSERT_TRUE(base.ExtractDatabase(SplitLines(Script()))) << (errors.empty() ? "" : errors[0]);
    auto& o = static_cast<TObjs&>(*structure.Objs);
    // The test did not set a database type on the model, so this shows that the extractor does.
    EXPECT_EQ(o.GetDatabaseType(), dbSybaseASA);
    EXPECT_NE(o.GetTable("DBA.customer"), nullptr);
    EXPECT_NE(o.GetTrigger("bob.tr_od_del"), nullptr);
    EXPECT_TRUE(errors.empty());
}

// One script of eight statements, each ended by a go line. Several of them must be accepted
// without an error although they leave nothing in the model.
TEST(ASAParser, EdgeCasesOfTheStatementForms) {
    auto r = Parse(
        "CREATE TABLE T1 (id INTEGER NOT NULL DEFAULT AUTOINCREMENT PRIMARY KEY, nm VARCHAR(20) NULL)\ngo\n"
        "CREATE PROCEDURE p() BEGIN END\ngo\n"
        "GRANT ALL PRIVILEGES ON T1 TO u\ngo\n"
        "COMMENT TO PRESERVE FORMAT ON PROCEDURE p IS {text kept { as is }\ngo\n"
        "CREATE PUBLICATION p1\ngo\n"
        "CONNECT TO shop USER dba IDENTIFIED BY sql\ngo\n"
        "ALTER TABLE T1 MODIFY nm NOT NULL DEFAULT 'x'\ngo\n"
        "ALTER TABLE T9 ADD FOREIGN KEY (a) REFERENCES T1 (id)\ngo\n");
    EXPECT_FALSE(r->parser->MsgManager.GetIsErr()) << Messages(*r->parser);
    TTblData* t = r->O().GetTable("DBA.T1");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Columns.size(), 2u);
    EXPECT_EQ(t->Columns[1]->CharLength, 20);
    EXPECT_FALSE(t->Columns[1]->Nullable);  // changed by MODIFY
    EXPECT_EQ(t->Columns[1]->DefaultValue, "'x'");
    TCtrData* pk = Ctr(r->O(), "T1", ctPKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Fields, TStrings{"id"});
    // A key declared inside a column has no name of its own, and its field list is that one
    // column.
    EXPECT_EQ(pk->GetObjName(), "");
    // GRANT ALL PRIVILEGES leaves the bit set at zero, unlike the single rights named in the
    // reload script.
    EXPECT_EQ(t->Privileges, 0u);
    // The text in braces contains a second opening brace, so it must end at the first closing one
    // rather than at a matching pair. It is read past and does not become the description.
    EXPECT_EQ(r->O().GetProcedure("DBA.p")->Description, "");
    // A publication without articles is not added to the model.
    EXPECT_EQ(r->O().Publications.Count(), 0);
    // a key of a table the script does not create keeps the table it names
    TCtrData* fk = Ctr(r->O(), "T9", ctFKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->OwnerName, "DBA");
    for (const auto& s : r->stmts) EXPECT_EQ(s.text.find("IDENTIFIED BY sql"), std::string::npos) << s.text;
    // Statements that add no object, such as CONNECT and the publication without articles, are
    // recorded as well, which makes the count equal to the eight in the script.
    ASSERT_EQ(r->stmts.size(), 8u);
    EXPECT_EQ(r->stmts[0].kind, dboTable);
    EXPECT_EQ(r->stmts[0].name, "T1");
    EXPECT_EQ(r->stmts[1].type, stProcedure);
}
