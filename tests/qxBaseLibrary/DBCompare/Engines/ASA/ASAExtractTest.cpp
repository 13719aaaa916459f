// The SQL Anywhere system-table extractor over the fixture-answering
// connection: the version 9 catalogue and the older one of version 7.
#include <gtest/gtest.h>

#include "dbcASADatabaseExtract.h"
#include "dbcASAOptions.h"
#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcASASQLExec.h"
#include "dbcKinds.h"
#include "dbcSQL_Exec.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {

// Relative path; the tests put test::SourceDir() in front of it, so they need not be started from
// the source root.
const std::filesystem::path kFixtures = "tests/qxBaseLibrary/DBCompare/fixtures";

// Building one of these runs a whole extraction, and the tests then look at what is left in it.
// extract is given raw pointers to conn and structure, which are declared before it and therefore
// outlive it. The error callback captures this, so an Extraction must stay where it was built:
// after a copy or move, callback and pointers would still aim at the old object.
struct Extraction {
    TRecordingConnection conn;
    TCustomDBStructure structure;
    TASADBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;

    // setUp runs after everything is wired and just before ExtractDatabase, so a test can still
    // plant a failing or stopping query. An empty function is skipped.
    explicit Extraction(TASAServerVersionType version, const std::function<void(Extraction&)>& setUp = {}) {
        // The quote in the name and the recognisable password are markers: the version 9 test
        // searches the query texts for both and expects the password in the model to be empty.
        conn.ConnectionOptions->DatabaseName = "shop'db";
        conn.ConnectionOptions->Password = "secret-pw";
        conn.LoadFixture(test::SourceDir() / kFixtures / (version == st_ASA9 ? "asa9.fx" : "asa7.fx"));
        structure.Objs = std::make_unique<TObjs>();
        structure.Objs->SetDatabaseType(dbSybaseASA);
        // The version has to be set before the run and has to agree with the fixture loaded above.
        ASAOptions(structure.Objs->ServerOptions).SQLServerVersion = version;
        extract.SetDBCConnection(&conn);
        extract.SetDBStructure(&structure);
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        if (setUp) setUp(*this);
        ok = extract.ExtractDatabase();
        // This flag is not a member, so it outlives the run. It is cleared here because a stop
        // left set would carry over into later extractions.
        TerminateRunning = false;
    }
    // The cast holds because the constructor put a TObjs there. Once a test has moved
    // structure.Objs away, neither this nor Script() may be called.
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
    std::string Script() {
        TStrings s;
        Objs().ExtractMetadata(s);
        return JoinLines(s);
    }
};

// Linear search by bare table name, without the owner. It returns the first constraint of that
// type or null, so tables of the same name under two owners cannot be told apart here.
TCtrData* Ctr(TObjs& o, const std::string& table, TConstraintType type) {
    for (const auto& e : o.Constraints)
        if (auto* c = static_cast<TCtrData*>(e.obj.get()); c->TblName == table && c->CtType == type) return c;
    return nullptr;
}

}  // namespace

TEST(ASAExtract, Version9CatalogueFillsTheModel) {
    Extraction r(st_ASA9);
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    // gtest evaluates the streamed part only when the check fails, which here means that there is
    // at least one entry, so errors[0] exists. The line above checks ok instead and has to test
    // for an empty list itself.
    EXPECT_TRUE(r.errors.empty()) << r.errors[0];
    TObjs& o = r.Objs();
    const TASADatabaseOptions& d = *ASAOptions(o.ServerOptions).DatabaseOptions;
    EXPECT_TRUE(d.QuotedIdentifier);
    EXPECT_FALSE(d.AnsiNull);
    EXPECT_EQ(d.Collation, "936ZHO");
    // The connection carries a password, but the options kept in the model must not.
    EXPECT_TRUE(o.ConnectionOptions->Password.empty());
    EXPECT_NE(o.Rules.Find("r_pos"), nullptr);
    EXPECT_NE(o.Defaults.Find("d_zero"), nullptr);
    TDmnData* money = o.GetDomain("money_t");
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->TypeField->Precision, 12);
    EXPECT_EQ(money->TypeField->CheckExpr, "(@col >= 0)");

    TTblData* c = o.GetTable("DBA.customer");
    ASSERT_NE(c, nullptr);
    // Stops the test on a mismatch, because the checks below index the columns up to 11.
    ASSERT_EQ(c->Columns.size(), 12u);
    EXPECT_EQ(c->Description, "Customers");
    EXPECT_EQ(c->Columns[0]->DefaultValue, "autoincrement");
    EXPECT_FALSE(c->Columns[0]->Nullable);
    // A column of a domain keeps iftDomain and the domain's name instead of resolving to the type
    // behind it.
    EXPECT_EQ(c->Columns[2]->FieldType, iftDomain);
    EXPECT_EQ(c->Columns[2]->DomainName, "money_t");
    EXPECT_EQ(c->Columns[3]->FieldType, iftBigInt);
    EXPECT_EQ(c->Columns[4]->FieldType, iftUniqueIdent);
    EXPECT_EQ(c->Columns[5]->FieldType, iftVarBinary);
    EXPECT_EQ(c->Columns[6]->CharLength, 20);  // nvarchar of 40 bytes
    EXPECT_EQ(c->Columns[7]->GetObjName(), "a]b");
    EXPECT_EQ(c->Columns[8]->GetObjName(), "a\"b");
    EXPECT_TRUE(c->Columns[11]->Unsigned);
    EXPECT_NE(o.GetTable("DBA.O'Brien"), nullptr);
    EXPECT_NE(o.GetTable("bob.客户"), nullptr);
    EXPECT_EQ(o.GetTable("DBA.work_t")->OnCommit, tocPreserve);
    EXPECT_EQ(o.GetTable("DBA.session_t")->OnCommit, tocDelete);
    EXPECT_FALSE(c->Temporary);

    // texts: the formatted source, else the compiled one
    TPrcData* p = o.GetProcedure("DBA.p_list");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->OutParams.size(), 2u);
    EXPECT_NE(p->Body.find("\r\n"), std::string::npos);
    TPrcData* f = o.GetProcedure("DBA.f_twice");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->IsFunction);
    // The header is not part of the body: what remains is the text from the first word after it.
    EXPECT_EQ(f->Body, "deterministic begin return a*2 end");
    TViwData* v = o.GetView("DBA.v_customer");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Columns.size(), 2u);
    TTrgData* t1 = o.GetTrigger("DBA.tr_cust_ins");
    ASSERT_NE(t1, nullptr);
    // Pointer equality, not a name match: the trigger must be linked to the very table object in
    // the model.
    EXPECT_EQ(t1->OwnObj, c);
    EXPECT_EQ(t1->Timing, baBefore);
    TTrgData* t2 = o.GetTrigger("bob.tr_od_del");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->OwnObj, o.GetTable("bob.Order Details"));

    TIdxData* ix = o.GetIndex("DBA.customer.ix_cust_name");
    ASSERT_NE(ix, nullptr);
    EXPECT_EQ(ix->FieldObjs[1]->SortOrder, 2);
    TCtrData* pk = Ctr(o, "customer", ctPKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->SysName, "ASA12");  // a name the server made up
    EXPECT_EQ(pk->GetObjName(), "");
    TCtrData* pkOd = Ctr(o, "Order Details", ctPKey);
    ASSERT_NE(pkOd, nullptr);
    EXPECT_EQ(pkOd->GetObjName(), "pk_od");
    EXPECT_TRUE(pkOd->Clustered);
    ASSERT_NE(Ctr(o, "customer", ctUnique), nullptr);
    EXPECT_EQ(Ctr(o, "customer", ctUnique)->Fields, TStrings{"name"});
    TCtrData* fk = Ctr(o, "Order Details", ctFKey);
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->GetObjName(), "");  // its name was its role
    EXPECT_EQ(fk->FKeyRole, "");      // the role was the referenced table's name
    EXPECT_TRUE(fk->CheckOnCommit);
    EXPECT_EQ(fk->DeleteRule, udaRestrict);
    EXPECT_EQ(fk->UpdateRule, udaNoAction);
    TCtrData* fk2 = Ctr(o, "客户", ctFKey);
    ASSERT_NE(fk2, nullptr);
    EXPECT_EQ(fk2->FKeyRole, "fk_kh");
    EXPECT_EQ(fk2->UpdateRule, udaCascade);
    EXPECT_EQ(fk2->DeleteRule, udaNull);
    int checks = 0;
    for (const auto& e : o.Constraints)
        if (auto* k = static_cast<TCtrData*>(e.obj.get()); k->CtType == ctCheck) {
            ++checks;
            // The stored text is the bracketed condition alone, without a CHECK keyword in front.
            EXPECT_EQ(k->Body.front(), '(') << k->Body;
        }
    EXPECT_EQ(checks, 2);

    TEvtData* e = o.GetEvent("ev_nightly");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Schedules.size(), 1u);
    EXPECT_EQ(e->Schedules[0]->EveryHours, 24);
    // Day n takes bit n - 1: day 1 gives 1 and day 3 gives 4, together 5.
    EXPECT_EQ(e->Schedules[0]->Days, 5u);  // days 1 and 3
    EXPECT_EQ(e->Schedules[0]->StartTime, "02:00:00");
    EXPECT_EQ(e->Schedules[0]->StartDate, "2024/01/31");
    EXPECT_EQ(o.GetEvent("ev_conn")->Location, "ALL");
    TPblData* pub = o.GetPublication("pub_sales");
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(pub->Articles.size(), 2u);

    // names reach the server only as bound parameters
    for (const auto& q : r.conn.Log) {
        // The query text ends at " | ", and the bound values follow it. Without a separator find
        // gives npos and substr keeps the whole entry, so a query without parameters is searched
        // in full.
        const std::string sql = q.substr(0, q.find(" | "));
        for (const char* n : {"O'Brien", "a]b", "客户", "shop'db", "secret-pw", "customer"})
            EXPECT_EQ(sql.find(n), std::string::npos) << q;
    }
}

TEST(ASAExtract, Version7CatalogueReadsTheOlderTables) {
    Extraction r(st_ASA7);
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TObjs& o = r.Objs();
    TCtrData* pk = Ctr(o, "customer", ctPKey);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->Fields, TStrings{"id"});
    EXPECT_EQ(Ctr(o, "customer", ctUnique), nullptr);  // a unique index instead
    ASSERT_NE(o.GetIndex("DBA.customer.uq_name"), nullptr);
    EXPECT_TRUE(o.GetIndex("DBA.customer.uq_name")->Unique);
    ASSERT_NE(Ctr(o, "Order Details", ctCheck), nullptr);
    EXPECT_EQ(Ctr(o, "Order Details", ctCheck)->Body, "(order_id > 0)");
    // the compiled texts stand in for the formatted source the old catalogue lacks
    TPrcData* p = o.GetProcedure("DBA.p_list");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->OutParams.size(), 2u);
    // Here the whole entry is searched, bound values included. The version 7 path has to do
    // without both SYSCONSTRAINT and the source text.
    for (const auto& q : r.conn.Log) {
        EXPECT_EQ(q.find("SYSCONSTRAINT"), std::string::npos) << q;
        EXPECT_EQ(q.find("source"), std::string::npos) << q;
    }
}

// Three stages for each version: the extracted model is written and compared with the checked-in
// text, the written text is parsed into a second model, and the comparer must find nothing to
// change between the two. A deliberate change of the writer's output needs the .sql fixtures
// updated as well.
TEST(ASAExtract, WrittenModelsEqualTheCheckedInScriptsAndReadBack) {
    for (TASAServerVersionType version : {st_ASA9, st_ASA7}) {
        Extraction r(version);
        ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
        const std::string name = version == st_ASA9 ? "asa9.sql" : "asa7.sql";
        const std::string script = r.Script();
        EXPECT_EQ(script, test::ReadFile(test::SourceDir() / kFixtures / name)) << name;

        // the script reads back through the parser into a model the comparer finds equal
        auto back = std::make_unique<TObjs>();
        back->SetDatabaseType(dbSybaseASA);
        TASAParser parser(back.get());
        // Mutes the callback only; the parser's messages are still collected in MsgManager, which
        // is checked below.
        parser.OnErrorMessage = [](TObjectBase*, const std::string&) {};
        parser.ParseScript(SplitLines(script), back.get());
        // Comes after ParseScript because two objects can be linked only once both are in the
        // model.
        parser.Link_Depend();
        EXPECT_FALSE(parser.MsgManager.GetIsErr()) << parser.MsgManager.ErrSummary();
        TCustomDBStructure master, target;
        master.Objs = std::move(back);
        // Takes the model out of r, so r.Script() had to be called before this point.
        target.Objs = std::move(r.structure.Objs);
        TDBComparer cmp;
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.DatabaseType = dbSybaseASA;
        TSQLExec exec;
        cmp.SetSQLExec(&exec);
        cmp.CompareDatabases();
        std::string changes;
        // Comment statements are left out, so a script that holds nothing else still counts as no
        // change.
        for (const auto& st : exec.Statements)
            if (st->StatType != stComment) changes += st->Text() + "\n";
        EXPECT_EQ(changes, "") << name;
    }
}

TEST(ASAExtract, FailingQueryOrStopAnswersFalseAndKeepsEarlierObjects) {
    // The text picks out the view query, which comes after the tables and before the procedures. A
    // failure there must give false and pass on the message, while the tables already read stay in
    // the model.
    Extraction failed(st_ASA9, [](Extraction& e) { e.conn.FailOn("where v.table_type = 'VIEW'", "views unreadable"); });
    EXPECT_FALSE(failed.ok);
    ASSERT_FALSE(failed.errors.empty());
    EXPECT_NE(failed.errors.back().find("views unreadable"), std::string::npos);
    EXPECT_NE(failed.Objs().GetTable("DBA.customer"), nullptr);

    // A stop also answers false, but with its own message. The missing p_list shows that the run
    // did not go on to the procedures.
    Extraction stopped(st_ASA9, [](Extraction& e) { e.conn.StopOn("where v.table_type = 'VIEW'"); });
    EXPECT_FALSE(stopped.ok);
    ASSERT_FALSE(stopped.errors.empty());
    EXPECT_EQ(stopped.errors.back(), "Extraction stopped.");
    EXPECT_NE(stopped.Objs().GetTable("DBA.customer"), nullptr);
    EXPECT_EQ(stopped.Objs().GetProcedure("DBA.p_list"), nullptr);

    // With no connection set, the call must refuse with a message instead of starting to read.
    TASADBExtract bare;
    std::string message;
    bare.OnErrorMessage = [&](TObjectBase*, const std::string& t) { message = t; };
    EXPECT_FALSE(bare.ExtractDatabase());
    EXPECT_EQ(message, "TASADBExtract.ExtractDatabase(): Connection property not assigned.");

    // a type neither known nor a domain is reported by name
    TCustomDBStructure s;
    s.Objs = std::make_unique<TObjs>();
    TASADBExtract x;
    x.SetDBStructure(&s);
    x.OnErrorMessage = [&](TObjectBase*, const std::string& t) { message = t; };
    // The model is empty, so no domain can match the type name. ColumnType is called directly and
    // needs no connection for this.
    TFldData f(s.Objs.get());
    x.ColumnType(f, "xmltype", 0, 0, 0, true);
    EXPECT_EQ(message, "Unknown datatype: xmltype");
    EXPECT_EQ(f.FieldType, iftUnknown);
}

TEST(ASAExtract, ExecutorSendsThePasswordItLogsMasked) {
    TRecordingConnection conn;
    conn.DatabaseType = dbSybaseASA;
    // The canned answer is keyed by the clear-text statement, so it fits only if the executor
    // sends the real password.
    conn.LoadFixtureText("query: GRANT CONNECT TO clerk IDENTIFIED BY Secret1\ncolumns: x\nend\n");
    TASASQLExec exec;
    exec.SetConnection(&conn);
    std::string log, errors;
    exec.OnLogNextLine = [&](TObjectBase*, const std::string& t) { log += t + "\n"; };
    exec.OnErrorMessage = [&](TObjectBase*, const std::string& t) { errors += t + "\n"; };
    exec.LoadScript({"GRANT CONNECT TO clerk IDENTIFIED BY Secret1", "go"});
    EXPECT_TRUE(exec.ExecuteScript()) << errors;
    // The go line ends the statement and is not sent itself, which leaves one entry.
    ASSERT_EQ(conn.Log.size(), 1u);
    // Two logs are in play: conn.Log holds what was sent, log holds what OnLogNextLine reported,
    // and only the second is masked.
    EXPECT_EQ(conn.Log[0], "GRANT CONNECT TO clerk IDENTIFIED BY Secret1");
    EXPECT_EQ(log.find("Secret1"), std::string::npos) << log;
    EXPECT_NE(log.find("IDENTIFIED BY *****"), std::string::npos) << log;
}
