// The Sybase ASE system-table extractor over the fixture-answering connection.
#include <gtest/gtest.h>

#include "dbcASEDatabaseExtract.h"
#include "dbcASEOptions.h"
#include "dbcComp_Rol.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {

// Three tests drive the ASE extractor with catalogue answers from a fixture file instead of a
// server. Building an Extraction wires connection, model and extractor together and runs the
// extraction at once, so a test body just reads what is left: the filled model, the collected
// errors, the warnings and the log of queries. The tests look at the model itself, at the script
// written from it, and at what survives a failed or stopped run. Names and counts expected here
// mirror the fixture, so a change to it must be matched here and in the expected script.
const std::filesystem::path kFixtures = "tests/qxBaseLibrary/DBCompare/fixtures";

// conn and structure stand before extract because extract is handed pointers to both; members are
// destroyed in reverse order, so the extractor goes first. The error callback captures this, so an
// Extraction must be built in place and not copied or moved.
struct Extraction {
    TRecordingConnection conn;
    TCustomDBStructure structure;
    TASEDBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;

    explicit Extraction(const std::function<void(Extraction&)>& setUp = {}) {
        // The quote in the name makes the escaping visible in the query log checked later.
        conn.ConnectionOptions->DatabaseName = "shop'db";
        conn.ConnectionOptions->Password = "secret-pw";
        conn.LoadFixture(test::SourceDir() / kFixtures / "ase15.fx");
        structure.Objs = std::make_unique<TObjs>();
        structure.Objs->SetDatabaseType(dbSybaseASE);
        extract.SetDBCConnection(&conn);
        extract.SetDBStructure(&structure);
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        // Runs after the wiring and before the extraction, which is the point where a test can
        // still plant a failing or stopping query. The check is needed because calling an empty
        // std::function throws.
        if (setUp) setUp(*this);
        ok = extract.ExtractDatabase();
        // This flag lives outside the struct, so a stop asked for in one run would otherwise carry
        // over into the next Extraction.
        TerminateRunning = false;
    }
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
    std::string Warnings() const {
        std::string r;
        for (const auto& m : extract.MsgManager.Messages()) r += m.MsgText + "\n";
        return r;
    }
};

}  // namespace

TEST(ASEExtract, CatalogueOfASE15FillsTheModel) {
    Extraction r;
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TObjs& o = r.Objs();
    const TASEDatabaseOptions& d = *ASEOptions(o.ServerOptions).DatabaseOptions;
    EXPECT_EQ(d.Size, "20.0 MB");
    EXPECT_EQ(d.Owner, "sa");
    // DBOptions is a bit set in which option n is bit 1u << n, so options are tested one by one
    // and further bits may be set.
    EXPECT_TRUE(d.DBOptions & (1u << asedboSelectIntoBulkCopyPllSort));
    EXPECT_TRUE(d.DBOptions & (1u << asedboAbortTranOnLogFull));
    EXPECT_FALSE(d.DBOptions & (1u << asedboReadOnly));
    EXPECT_TRUE(o.ConnectionOptions->Password.empty());

    TTblData* c = o.GetTable("customer");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Columns.size(), 6u);
    EXPECT_TRUE(c->Columns[0]->Identity);
    EXPECT_EQ(c->Columns[1]->CharLength, 40);
    EXPECT_EQ(c->Columns[1]->DefaultValue, "'x'");  // "DEFAULT 'x'" split over two rows
    EXPECT_EQ(c->Columns[2]->FieldType, iftDomain);
    EXPECT_EQ(c->Columns[2]->DomainName, "SSN");
    EXPECT_EQ(c->Columns[3]->Precision, 10);
    EXPECT_EQ(c->Columns[3]->Scale, 2);
    EXPECT_EQ(c->Columns[4]->GetObjName(), "a]b");
    EXPECT_EQ(c->Columns[5]->GetObjName(), "a\"b");
    EXPECT_EQ(c->Columns[5]->CharLength, 10);  // nvarchar bytes to characters
    EXPECT_NE(o.GetTable("O'Brien"), nullptr);
    EXPECT_NE(o.GetTable("客户"), nullptr);
    // bob's table of the same name is reported, not silently lost
    EXPECT_NE(r.Warnings().find("bob.customer"), std::string::npos) << r.Warnings();

    // a view whose text spans two syscomments rows reads whole, and depends on its table
    TViwData* v = o.GetView("v_customer");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Body, "select id, name from customer where id > 0");
    ASSERT_FALSE(v->DependsOn.empty());
    // Compares pointers: the dependency must be resolved to the very table object in the model,
    // not just carry its name.
    EXPECT_EQ(v->DependsOn[0]->DependObj, c);
    TPrcData* p = o.GetProcedure("p_bill");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->InParams.size(), 2u);
    TTrgData* t = o.GetTrigger("t_bill");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->OwnName, "BILL");

    // all 17 keys of a wide index, and the sort order of a two-column one
    TIdxData* wide = o.GetIndex("bill.ix_wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Fields.size(), 17u);
    TIdxData* ix = o.GetIndex("customer.ix_name");
    ASSERT_NE(ix, nullptr);
    ASSERT_EQ(ix->Fields.size(), 2u);
    ASSERT_NE(ix->FieldObj(0), nullptr);
    EXPECT_EQ(ix->FieldObj(0)->SortOrder, 2);
    EXPECT_TRUE(ix->Unique);

    // keys: a generated primary key name compares by definition; the check's split text reads whole
    int pks = 0, fks = 0, checks = 0;
    for (const auto& e : o.Constraints) {
        auto* k = static_cast<TCtrData*>(e.obj.get());
        if (k->CtType == ctPKey) ++pks;
        if (k->CtType == ctFKey) {
            ++fks;
            EXPECT_EQ(k->RefFields, TStrings{"ID"});
        }
        if (k->CtType == ctCheck) {
            ++checks;
            EXPECT_EQ(k->Body, "(id > 0 and customer_id > 0)");
        }
    }
    // The checks inside the loop pass on an empty list; these counts prove that the loop met the
    // keys it was meant to check.
    EXPECT_EQ(pks, 2);
    EXPECT_EQ(fks, 1);
    EXPECT_EQ(checks, 1);

    EXPECT_NE(o.GetRole("sales_role"), nullptr);
    EXPECT_NE(o.GetLogin("clerk1"), nullptr);
    ASSERT_NE(o.GetUser("clerk"), nullptr);
    EXPECT_EQ(o.GetUser("clerk")->LoginName, "clerk1");

    // grants: the column kept, a revoke and an unknown action left out with a warning
    bool column = false, role = false, member = false;
    for (const auto& e : o.Grants) {
        auto* g = static_cast<TGntData*>(e.obj.get());
        EXPECT_NE(g->Grantee, "nobody");
        // Equality asks for exactly this one privilege: a grant on NAME holding both select and
        // update would leave column false.
        if (g->Columns == TStrings{"NAME"}) column = g->Privileges == GntBit(gntUpdate);
        if (g->Grantee == "sales_role") role = g->Privileges == GntBit(gntSelect);
        if (g->GrantObjType == 13) member = g->GrantObjName == "sales_role";
    }
    EXPECT_TRUE(column);
    EXPECT_TRUE(role);
    EXPECT_TRUE(member);
    EXPECT_NE(r.Warnings().find("REVOKE"), std::string::npos) << r.Warnings();
    EXPECT_NE(r.Warnings().find("Unknown privilege 999"), std::string::npos) << r.Warnings();

    // names reach the server only as parameters or quoted literals
    for (const auto& q : r.conn.Log) {
        // A log entry is the SQL text, then " | " and what was sent with it. Cutting there lets a
        // name appear as a parameter but not in the SQL; with no separator, find gives npos and
        // substr keeps the whole entry.
        const std::string sql = q.substr(0, q.find(" | "));
        EXPECT_EQ(sql.find("a]b"), std::string::npos) << q;
        EXPECT_EQ(sql.find("O'Brien"), std::string::npos) << q;
        // The escaped form passes: in shop''db a second quote follows shop', so the raw text
        // shop'db is not found in it.
        EXPECT_EQ(sql.find("shop'db"), std::string::npos) << q;
        EXPECT_EQ(sql.find("secret-pw"), std::string::npos) << q;
        EXPECT_EQ(sql.find("password"), std::string::npos) << q;  // role passwords are not read
    }
    bool helpdb = false;
    for (const auto& q : r.conn.Log) helpdb = helpdb || q.find("exec sp_helpdb 'shop''db'") == 0;
    EXPECT_TRUE(helpdb);
}

TEST(ASEExtract, WrittenModelEqualsTheCheckedInScript) {
    Extraction r;
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TStrings s;
    // a name holding "]" cannot be written for ASE: the script is refused, naming it
    try {
        r.Objs().ExtractMetadata(s);
        // Reached when nothing was thrown, so a script that is written after all counts as a
        // failure.
        ADD_FAILURE() << "a]b was written";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("a]b"), std::string::npos) << e.what();
    }
    TTblData* c = r.Objs().GetTable("customer");
    ASSERT_NE(c, nullptr);
    // Index 4 is the column a]b checked in the test above; with it gone, the rest of the model can
    // be written.
    c->Columns.erase(c->Columns.begin() + 4);
    // The refused attempt may have left lines behind, which would spoil the exact comparison
    // below.
    s.clear();
    r.Objs().ExtractMetadata(s);
    const std::string expected = test::ReadFile(test::SourceDir() / kFixtures / "ase15.sql");
    EXPECT_EQ(JoinLines(s), expected) << JoinLines(s);
}

TEST(ASEExtract, FailingQueryOrStopAnswersFalseAndKeepsEarlierObjects) {
    // The fragment has to match the text of the extractor's view query, including the blank that
    // pads the two-character type; if that query is reworded, this hook and the one below no
    // longer fire.
    Extraction failed([](Extraction& e) { e.conn.FailOn("where o.type = 'V '", "view catalogue unreadable"); });
    EXPECT_FALSE(failed.ok);
    ASSERT_FALSE(failed.errors.empty());
    EXPECT_NE(failed.errors.back().find("view catalogue unreadable"), std::string::npos);
    EXPECT_NE(failed.Objs().GetTable("customer"), nullptr);

    Extraction stopped([](Extraction& e) { e.conn.StopOn("where o.type = 'V '"); });
    EXPECT_FALSE(stopped.ok);
    ASSERT_FALSE(stopped.errors.empty());
    EXPECT_EQ(stopped.errors.back(), "Extraction stopped.");
    EXPECT_NE(stopped.Objs().GetTable("customer"), nullptr);
    // Together with the table found above, this pins the order of reading: tables come before
    // views, procedures after them.
    EXPECT_EQ(stopped.Objs().GetProcedure("p_bill"), nullptr);

    TASEDBExtract bare;
    std::string message;
    bare.OnErrorMessage = [&](TObjectBase*, const std::string& t) { message = t; };
    EXPECT_FALSE(bare.ExtractDatabase());
    EXPECT_EQ(message, "TASEDBExtract.ExtractDatabase(): Connection property not assigned.");
}
