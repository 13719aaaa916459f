// The SQL Server catalogue extractor over the fixture-answering connection.
#include <gtest/gtest.h>

#include "dbcComp_Rol.h"
#include "dbcMSSQLDatabaseExtract.h"
#include "dbcMSSQLOptions.h"
#include "qxRecordingConnection.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;
using qx::test::TRecordingConnection;

namespace {

const std::filesystem::path kFixtures = "tests/qxBaseLibrary/DBCompare/fixtures";

// One complete extraction per object: the constructor prepares connection and model, runs the
// extractor and keeps its answer and messages for the test to inspect. The extractor holds the
// addresses of conn and structure, which are declared before it and so are destroyed after it. The
// message handler captures this, so an Extraction must stay where it was built.
struct Extraction {
    TRecordingConnection conn;
    TCustomDBStructure structure;
    TMSSQLDBExtract extract;
    std::vector<std::string> errors;
    bool ok = false;

    // setUp is called after all defaults are in place and before the run, so it can replace any of
    // them: set a compare option, plan a failure or take the connection away again.
    explicit Extraction(const std::function<void(Extraction&)>& setUp = {},
                        const std::vector<std::string>& fixtures = {"mssql2005_100.fx"},
                        TMSSQLServerVersionType version = st_MSSQL2005) {
        conn.ConnectionOptions->DatabaseName = "Shop";
        // Set so that a test can prove that the password does not travel into the extracted model.
        conn.ConnectionOptions->Password = "secret-pw";
        // Several files can be loaded for one run: the level 80 test adds a second one to the 2005
        // file and then reads level 80 where the first file alone gives 100.
        for (const auto& f : fixtures) conn.LoadFixture(test::SourceDir() / kFixtures / f);
        structure.Objs = std::make_unique<TObjs>();
        structure.Objs->SetDatabaseType(dbMSSQL);
        // The version is set on the model by hand before the run and has to suit the fixture,
        // because the tests for 2000 and 2005 expect different system tables to be asked.
        MSSQLOptions(structure.Objs->ServerOptions).SQLServerVersion = version;
        extract.SetDBCConnection(&conn);
        extract.SetDBStructure(&structure);
        // Messages are collected and not reported as failures, since some tests provoke them and
        // compare their text.
        extract.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        if (setUp) setUp(*this);
        ok = extract.ExtractDatabase();
    }
    // The cast relies on the constructor having put a TObjs into the structure.
    TObjs& Objs() { return static_cast<TObjs&>(*structure.Objs); }
};

}  // namespace

TEST(MSSQLExtract, CatalogueOf2005Level100FillsTheModel) {
    Extraction r;
    // Stops the test here when the run failed, as the later lines would read a partly filled
    // model; the first message is shown if there is one.
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TObjs& o = r.Objs();
    EXPECT_EQ(MSSQLOptions(o.ServerOptions).DatabaseOptions->CompatibilityLevel, 100);
    EXPECT_EQ(MSSQLOptions(o.ServerOptions).Collation, "CHINESE_PRC_CI_AS");
    EXPECT_TRUE(o.ConnectionOptions->Password.empty());  // the password stays with the connection
    // Lookups use the mixed-case name from the database, although the model gives names such as
    // PHONE back in upper case.
    TTblData* c = o.GetTable("dbo.Customer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, "客户表");
    ASSERT_EQ(c->Columns.size(), 10u);
    EXPECT_TRUE(c->Columns[0]->Identity);
    // An nvarchar character takes two bytes, so a length of 100 bytes in the catalogue has to
    // become 50 here.
    EXPECT_EQ(c->Columns[1]->CharLength, 50);        // nvarchar bytes to characters
    EXPECT_EQ(c->Columns[1]->Collation, "");         // the database's collation
    // The -1 for MAX is a marker and not a byte count; halving it like other lengths would give 0
    // in integer division.
    EXPECT_EQ(c->Columns[2]->CharLength, -1);        // MAX stays
    EXPECT_EQ(c->Columns[2]->Collation, "LATIN1_GENERAL_CI_AS");
    EXPECT_EQ(c->Columns[3]->FieldType, iftDomain);  // alias type
    EXPECT_EQ(c->Columns[3]->DomainName, "PHONE");
    // The column refers to a bound rule by its name alone; the rule's expression is kept in the
    // Rules list, checked further down.
    EXPECT_EQ(c->Columns[4]->CheckExpr, "R_POSITIVE");  // bound rule
    EXPECT_EQ(c->Columns[5]->Body, "([Rate]*(100))");
    EXPECT_TRUE(c->Columns[5]->Persisted);
    EXPECT_EQ(c->Columns[6]->GetObjName(), "客户");
    EXPECT_EQ(c->Columns[7]->GetObjName(), "A]B");
    EXPECT_EQ(c->Columns[8]->XmlSchema, "(DOCUMENT DBO.ORDERSCHEMA)");
    // SYSNAME is a type of the server itself, so it gets a type name but no schema, unlike an
    // alias type made by a user.
    EXPECT_EQ(c->Columns[9]->DomainName, "SYSNAME");
    EXPECT_TRUE(c->Columns[9]->DomainSchema.empty());
    EXPECT_NE(o.GetTable("dbo.O'Brien"), nullptr);
    EXPECT_EQ(o.GetTable("dbo.sysdiagrams"), nullptr);  // tools mark
    // a table's file group: the first by name of those its rows and indexes stand in; none without a row
    EXPECT_EQ(c->TableSpaceName, "DATA2");
    EXPECT_EQ(o.GetTable("sales.Bill")->TableSpaceName, "PRIMARY");
    EXPECT_EQ(o.GetTable("dbo.O'Brien")->TableSpaceName, "");
    // ... and not asked for where the comparison leaves file groups out
    Extraction left([](Extraction& e) {
        MSSQLOptions(e.structure.Objs->ServerOptions).MSSQLCompareOptions->IgnoreFileGroup = true;
    });
    ASSERT_TRUE(left.ok) << (left.errors.empty() ? "" : left.errors[0]);
    EXPECT_EQ(left.Objs().GetTable("dbo.Customer")->TableSpaceName, "");
    // An empty TableSpaceName would also result if the answer were fetched and thrown away, so the
    // log is searched to prove that the question was not sent.
    for (const auto& key : left.conn.Log) EXPECT_EQ(key.find("FILEGROUP_NAME"), std::string::npos) << key;
    EXPECT_EQ(o.GetProcedure("dbo.dt_tool"), nullptr);
    EXPECT_NE(o.GetProcedure("dbo.Bills"), nullptr);
    // a numbered group keeps each procedure under its own key
    ASSERT_NE(o.GetProcedure("dbo.GetCustomer"), nullptr);
    // The number follows the name after a semicolon. The first procedure of the group goes without
    // it, so dbo.GetCustomer and dbo.GetCustomer;2 are two entries.
    ASSERT_NE(o.GetProcedure("dbo.GetCustomer;2"), nullptr);
    EXPECT_EQ(o.GetProcedure("dbo.GetCustomer;2")->ObjId, 402);
    EXPECT_NE(o.GetSchema("SALES"), nullptr);
    // generated key name of 2005 and later: compared by its definition
    bool generated = false;
    // The server's name is kept in SysName while the object name is empty, which is what makes the
    // comparison fall back on the definition. The flag needs just one of the two constraints to be
    // met, but each one met must have the empty name.
    for (const auto& e : o.Constraints) {
        auto* k = static_cast<TCtrData*>(e.obj.get());
        if (k->SysName == "PK__CUSTOMER__3213E83F7EFD826D" || k->SysName == "CK__BILL__KIND__1A2B3C4D5E6F7A8B") {
            EXPECT_TRUE(k->GetObjName().empty());
            generated = true;
        }
    }
    EXPECT_TRUE(generated);
    TCtrData* fk = o.GetConstraint("sales.FK_Bill_Customer");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->UpdateRule, udaCascade);
    EXPECT_EQ(fk->DeleteRule, udaNull);
    EXPECT_EQ(fk->RefFields, TStrings{"ID"});
    TIdxData* prop = o.GetIndex("dbo.Customer.XML_Doc_Prop");
    ASSERT_NE(prop, nullptr);
    // A secondary XML index is built on a primary one, so its type text has to name that primary
    // index as well as its kind.
    EXPECT_EQ(prop->IndexType, "USING XML INDEX PXML_DOC FOR PROPERTY");
    // Included columns are held apart from the key columns, since they take no part in the index
    // order.
    EXPECT_EQ(o.GetIndex("dbo.Customer.IX_Name")->IncludeCols, TStrings{"RATE"});
    // a descending key column keeps its order, as the script reader keeps it
    ASSERT_NE(o.GetIndex("dbo.Customer.IX_Name")->FieldObj(0), nullptr);
    EXPECT_EQ(o.GetIndex("dbo.Customer.IX_Name")->FieldObj(0)->SortOrder, 2);
    // There is no field object for the XML index's column, so code that wants a sort order must
    // test the pointer first.
    EXPECT_EQ(o.GetIndex("dbo.Customer.XML_Doc_Prop")->FieldObj(0), nullptr);
    // trigger of a table and of the database
    TTrgData* db = o.GetTrigger("dbo.trDdl");
    ASSERT_NE(db, nullptr);
    // A database trigger belongs to no table; the word DATABASE takes the place of the table name.
    EXPECT_EQ(db->OwnName, "DATABASE");
    // the view's text was read: it depends on the table
    TViwData* v = o.GetView("dbo.vCustomer");
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(v->DependsOn.empty());
    // Compares pointers: the dependency must lead to the very table object in this model, not just
    // to an equal name.
    EXPECT_EQ(v->DependsOn[0]->DependObj, c);
    // grants: a column grant keeps its column, DENY and unknown permissions stay out with a warning
    int grants = 0;
    bool column = false, option = false;
    // The loop relies on no order among the grants: it counts them all and lets the flags record
    // the two special ones.
    for (const auto& e : o.Grants) {
        auto* g = static_cast<TGntData*>(e.obj.get());
        ++grants;
        EXPECT_FALSE(g->Privileges & GntBit(gntDelete));
        // Privileges is a set of bits, and the equality demands that the column grant holds UPDATE
        // and nothing else.
        if (g->Columns == TStrings{"NAME"}) column = (g->Privileges == GntBit(gntUpdate));
        if (g->Grantee == "REPORT_APP") option = g->GrantOption;
        if (g->GetSchema() == "SALES") { EXPECT_EQ(g->Def(), "GRANT SELECT ON SALES.BILL TO CLERKS"); }
    }
    EXPECT_EQ(grants, 4);  // the grant on sales.Bill is not merged into the one on dbo.Customer
    EXPECT_TRUE(column);
    EXPECT_TRUE(option);
    EXPECT_EQ(r.extract.MsgManager.GetWrnCount(), 2);
    // roles without the fixed ones; the rule and the default were read
    EXPECT_NE(o.GetRole("CLERKS"), nullptr);
    EXPECT_EQ(o.GetRole("DB_OWNER"), nullptr);
    // a user in two roles is one user with both
    auto* anna = dynamic_cast<TRolData*>(o.Roles.Find("User: ANNA"));
    // The cast gives null both for a missing entry and for one of another type, so this one check
    // covers both. Users share the Roles list with roles and are told apart by the "User: " prefix
    // in the key.
    ASSERT_NE(anna, nullptr);
    // Both memberships are gathered into one list, even if the catalogue answers with one row for
    // each. DB_DATAREADER is a fixed role and still counts as a membership.
    EXPECT_EQ(anna->RoleOwner, "CLERKS, DB_DATAREADER");
    ASSERT_NE(o.Rules.Find("R_Positive"), nullptr);
    // Value holds the bare expression, without the CREATE RULE text in front of it.
    EXPECT_EQ(static_cast<TRulData*>(o.Rules.Find("R_Positive"))->Value, "@v > 0");
    EXPECT_EQ(static_cast<TDefData*>(o.Defaults.Find("D_Zero"))->Value, "0");
}

// Compares the whole written script with a stored one, so a change in wording, order or spacing of
// any object shows up here even if no other test looks at it.
TEST(MSSQLExtract, WrittenModelEqualsTheCheckedInScript) {
    Extraction r;
    ASSERT_TRUE(r.ok);
    TStrings s;
    r.Objs().ExtractMetadata(s);
    const std::string got = JoinLines(s);
    const std::filesystem::path want = test::SourceDir() / kFixtures / "mssql2005_100.sql";
    // With the variable set, the stored script is replaced first and the comparison then reads
    // what was just written. This is the way to renew it after an intended change; the difference
    // then shows in the file and not as a failure.
    if (std::getenv("QX_WRITE_FIXTURES")) test::WriteFile(want, got);
    EXPECT_EQ(got, test::ReadFile(want));
}

TEST(MSSQLExtract, NamesReachTheServerOnlyAsParameters) {
    Extraction r;
    ASSERT_TRUE(r.ok);
    // With an empty log the loop below would check nothing and still succeed.
    ASSERT_FALSE(r.conn.Log.empty());
    for (const auto& key : r.conn.Log) {
        // A log entry is the statement followed by its parameters, divided by " | ". Without
        // parameters find returns npos, and substr then keeps the whole entry.
        const std::string sql = key.substr(0, key.find(" | "));
        for (const char* name : {"O'Brien", "a]b", "客户", "Customer", "Shop"})
            EXPECT_EQ(sql.find(name), std::string::npos) << name << " in " << sql;
    }
}

// Covers four ways to end early. What was read before the break is kept, so the checks also fix
// the reading order: tables, views and procedures come before triggers.
TEST(MSSQLExtract, FailureAndStopAnswerFalseAndKeepWhatWasRead) {
    Extraction failed([](Extraction& r) { r.conn.FailOn("from sys.triggers", "Permission denied on sys.triggers."); });
    EXPECT_FALSE(failed.ok);
    ASSERT_FALSE(failed.errors.empty());
    // The last message is the server's own text, passed on unchanged.
    EXPECT_EQ(failed.errors.back(), "Permission denied on sys.triggers.");
    EXPECT_NE(failed.Objs().GetTable("dbo.Customer"), nullptr);
    EXPECT_NE(failed.Objs().GetView("dbo.vCustomer"), nullptr);
    EXPECT_NE(failed.Objs().GetProcedure("dbo.Bills"), nullptr);
    // The connection has to be closed after a failure too, not only at the end of a full run.
    EXPECT_FALSE(failed.conn.GetConnected());

    Extraction stopped([](Extraction& r) { r.conn.StopOn("from sys.views"); });
    // The stop flag is global and outlives the stopped run. It is reset before the first check,
    // because a failing ASSERT would leave the function and hand the flag on to the next
    // extraction.
    TerminateRunning = false;
    EXPECT_FALSE(stopped.ok);
    ASSERT_FALSE(stopped.errors.empty());
    EXPECT_EQ(stopped.errors.back(), "Extraction stopped.");
    EXPECT_NE(stopped.Objs().GetTable("dbo.Customer"), nullptr);
    // The trigger is absent because the run stopped at the views, which are read earlier, while
    // the tables were already in the model.
    EXPECT_EQ(stopped.Objs().GetTrigger("sales.trBill"), nullptr);

    // The 2000 catalogue lists triggers in sysobjects, so the failure is tied to a different
    // statement than in the 2005 case.
    Extraction failed2000([](Extraction& r) { r.conn.FailOn("where o.xtype = 'TR'", "Permission denied on sysobjects."); },
                          {"mssql2000.fx"}, st_MSSQL2000);
    EXPECT_FALSE(failed2000.ok);
    EXPECT_EQ(failed2000.errors.back(), "Permission denied on sysobjects.");
    EXPECT_NE(failed2000.Objs().GetProcedure("dbo.GetCustomer"), nullptr);

    // The connection is taken away after the constructor has set it, so the run ends with a
    // message of the extractor itself and not of the server.
    Extraction noConnection([](Extraction& r) { r.extract.SetDBCConnection(nullptr); });
    EXPECT_FALSE(noConnection.ok);
    EXPECT_EQ(noConnection.errors.at(0), "TMSSQLDBExtract.ExtractDatabase(): Connection property not assigned.");
}

// Def looks at the global password each time it is called: the same two objects first give a
// comment and, once it is set, an executable statement.
TEST(MSSQLExtract, LoginsAndApplicationRolesTakeTheInitialPasswordSetting) {
    TObjs o;
    o.SetDatabaseType(dbMSSQL);
    TRolData user(&o), app(&o);
    user.SetObjName("ANNA");
    // The user type leads to sp_addlogin, and the AppRole mark below to sp_addapprole, although
    // both objects are of the same class.
    user.UserType = usrUsr;
    app.SetObjName("REPORT_APP");
    app.AppRole = true;
    EXPECT_EQ(user.Def(), "/* No initial password set: exec sp_addlogin @loginame = N'ANNA' */");
    EXPECT_EQ(app.Def(), "/* No initial password set: exec sp_addapprole N'REPORT_APP' */");
    MSSQLInitialPassword = "It's#1";
    // The quote inside the password is doubled, since it stands in a quoted N'...' literal and
    // would otherwise end it early.
    EXPECT_EQ(user.Def(), "exec sp_addlogin @loginame = N'ANNA', @passwd = N'It''s#1'");
    EXPECT_EQ(app.Def(), "exec sp_addapprole N'REPORT_APP', N'It''s#1'");
    // The setting is shared by the whole process; left in place it would change the scripts that
    // other tests compare.
    MSSQLInitialPassword.clear();
}

TEST(MSSQLExtract, WrittenScriptReadsBackToTheSameScript) {
    for (const bool v2000 : {false, true}) {
        Extraction r({}, {v2000 ? "mssql2000.fx" : "mssql2005_100.fx"}, v2000 ? st_MSSQL2000 : st_MSSQL2005);
        ASSERT_TRUE(r.ok);
        TStrings first;
        r.Objs().ExtractMetadata(first);
        // server-made key names and roles do not survive a script: read it twice
        auto reread = [](const TStrings& script) {
            // A fresh model for each reading, so nothing but the script text can carry over from
            // one round to the next.
            TObjs again;
            again.SetDatabaseType(dbMSSQL);
            TMSSQLParser p(&again);
            // A statement that the writer produces and the parser cannot read fails the test here,
            // before the texts are compared.
            p.OnErrorMessage = [](TObjectBase*, const std::string& t) { ADD_FAILURE() << t; };
            p.ParseScript(script, &again);
            TStrings out;
            again.ExtractMetadata(out);
            return out;
        };
        // The extracted script is read back once to drop what a script cannot carry. From then on
        // another round must change nothing, so the second and third generation are compared, not
        // the first and second.
        first = reread(first);
        TStrings second = reread(first);
        if (std::getenv("QX_DUMP")) {
            test::WriteFile("/tmp/fx43/first.sql", JoinLines(first));
            test::WriteFile("/tmp/fx43/second.sql", JoinLines(second));
        }
        EXPECT_EQ(JoinLines(first), JoinLines(second)) << (v2000 ? "2000" : "2005");
        // users keep their memberships through the script
        EXPECT_NE(JoinLines(second).find("exec sp_addrolemember N'DB_DATAREADER', N'ANNA'"), std::string::npos);
        EXPECT_NE(JoinLines(second).find("EXEC sp_bindrule N'R_POSITIVE', N'CUSTOMER.RATE'"), std::string::npos);
    }
}

// The system tables of SQL Server 2000: texts from syscomments, keys joined on ids.
TEST(MSSQLExtract, CatalogueOf2000FillsTheModel) {
    Extraction r({}, {"mssql2000.fx"}, st_MSSQL2000);
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TObjs& o = r.Objs();
    EXPECT_EQ(MSSQLOptions(o.ServerOptions).DatabaseOptions->CompatibilityLevel, 80);
    // SQL Server 2000 has owners and no separate schemas. The Schemas list stays empty, yet
    // sales.Bill is still found below under its two-part name.
    EXPECT_EQ(o.Schemas.Count(), 0);
    TTblData* c = o.GetTable("dbo.Customer");
    ASSERT_NE(c, nullptr);
    // Two columns fewer than in the 2005 model: this server knows neither MAX lengths nor the xml
    // type, so 10 becomes 8 and the later positions move up.
    ASSERT_EQ(c->Columns.size(), 8u);
    EXPECT_TRUE(c->Columns[0]->Identity);  // status bit 128
    EXPECT_EQ(c->Columns[0]->IdentitySeed, 1);
    EXPECT_EQ(c->Columns[1]->CharLength, 50);
    EXPECT_EQ(c->Columns[2]->DomainName, "PHONE");
    EXPECT_EQ(c->Columns[3]->CheckExpr, "R_POSITIVE");  // bound rule, not a column CHECK
    EXPECT_EQ(c->Columns[4]->Body, "([Rate] * 100)");  // computed column text from syscomments
    EXPECT_EQ(c->Columns[5]->GetObjName(), "客户");
    EXPECT_EQ(c->Columns[6]->GetObjName(), "A]B");
    EXPECT_EQ(c->Columns[7]->DomainName, "SYSNAME");
    EXPECT_TRUE(c->Description.empty());  // no descriptions from 2000
    EXPECT_NE(o.GetTable("dbo.O'Brien"), nullptr);
    EXPECT_EQ(c->TableSpaceName, "DATA2");
    EXPECT_EQ(o.GetTable("sales.Bill")->TableSpaceName, "PRIMARY");
    ASSERT_NE(o.GetDomain("dbo.Phone"), nullptr);
    EXPECT_EQ(o.GetDomain("dbo.Phone")->TypeText, "VARCHAR(20)");
    // a text split over syscomments rows is whole; each procedure of a group is its own
    TPrcData* p1 = o.GetProcedure("dbo.GetCustomer");
    TPrcData* p2 = o.GetProcedure("dbo.GetCustomer;2");
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    // The phrase must be found unbroken; a blank or line break added inside it while joining the
    // rows would make the search fail.
    EXPECT_NE(p1->Source.find("FROM dbo.vCustomer WHERE"), std::string::npos) << p1->Source;
    // The second procedure's text must not run into the first one, although both are stored under
    // one object name.
    EXPECT_EQ(p1->Source.find("SELECT 2"), std::string::npos);
    EXPECT_EQ(p2->ProcNumber, 2);
    EXPECT_NE(o.GetProcedure("dbo.Bills"), nullptr);
    TTrgData* trg = o.GetTrigger("sales.trBill");
    ASSERT_NE(trg, nullptr);
    EXPECT_EQ(trg->OwnName, "BILL");
    TViwData* v = o.GetView("dbo.vCustomer");
    ASSERT_NE(v, nullptr);
    ASSERT_FALSE(v->DependsOn.empty());
    EXPECT_EQ(v->DependsOn[0]->DependObj, c);
    // keys and indexes: columns by ids; the 2000 generated name compares by definition
    EXPECT_EQ(o.GetIndex("dbo.Customer.IX_Name")->Fields, TStrings{"NAME"});
    bool generated = false;
    for (const auto& e : o.Constraints) {
        auto* k = static_cast<TCtrData*>(e.obj.get());
        // The hexadecimal tail has 8 digits here and 16 in the 2005 names, and both forms must be
        // recognised as generated. The fields are checked as well, because they are what the
        // comparison has left to go by.
        if (k->SysName == "PK__CUSTOMER__7E6CC920") generated = k->GetObjName().empty() && k->Fields == TStrings{"ID"};
    }
    EXPECT_TRUE(generated);
    TCtrData* uq = o.GetConstraint("dbo.UQ_OBrien");
    ASSERT_NE(uq, nullptr);
    EXPECT_EQ(uq->Fields, TStrings{"ID"});
    EXPECT_FALSE(uq->Clustered);
    TCtrData* fk = o.GetConstraint("sales.FK_Bill_Customer");
    ASSERT_NE(fk, nullptr);
    EXPECT_EQ(fk->UpdateRule, udaCascade);
    EXPECT_EQ(fk->DeleteRule, udaNoAction);
    EXPECT_EQ(fk->RefFields, TStrings{"ID"});
    // A named default is a constraint of its own, whose single field is the column it applies to.
    TCtrData* df = o.GetConstraint("sales.DF_Bill_Kind");
    ASSERT_NE(df, nullptr);
    EXPECT_EQ(df->Fields, TStrings{"KIND"});
    // grants: DENY and the unknown action stay out with a warning, the column grant keeps its column
    std::vector<std::string> defs;
    for (const auto& e : o.Grants) defs.push_back(static_cast<TGntData*>(e.obj.get())->Def());
    // The list is not sorted before the comparison, so it also fixes the order in which Grants
    // hands out its entries. A grant on the database, such as CREATE TABLE, is written without ON.
    EXPECT_EQ(defs, (std::vector<std::string>{"GRANT CREATE TABLE TO CLERKS",
                                              "GRANT EXECUTE ON DBO.GETCUSTOMER TO REPORT_APP WITH GRANT OPTION",
                                              "GRANT SELECT ON DBO.CUSTOMER TO CLERKS",
                                              "GRANT SELECT ON SALES.BILL TO CLERKS",
                                              "GRANT UPDATE (NAME) ON DBO.CUSTOMER TO CLERKS"}));
    EXPECT_EQ(r.extract.MsgManager.GetWrnCount(), 2);
    auto* anna = dynamic_cast<TRolData*>(o.Roles.Find("User: ANNA"));
    ASSERT_NE(anna, nullptr);
    EXPECT_EQ(anna->RoleOwner, "CLERKS, DB_DATAREADER");
    EXPECT_EQ(static_cast<TRulData*>(o.Rules.Find("R_Positive"))->Value, "@v > 0");
    // names reach the server as parameters only, quoted where a name argument needs it
    bool qualified = false;
    for (const auto& key : r.conn.Log) {
        const std::string sql = key.substr(0, key.find(" | "));
        for (const char* name : {"O'Brien", "a]b", "客户", "Customer", "Shop"})
            EXPECT_EQ(sql.find(name), std::string::npos) << name << " in " << sql;
        // Here the parameter part of the entry matters: the name arrives in brackets, as
        // dbo.[O'Brien], with its apostrophe single, since a parameter needs no quoting as a
        // literal.
        qualified = qualified || key.find("| dbo.[O'Brien] | dbo.[O'Brien] | 103") != std::string::npos;
    }
    EXPECT_TRUE(qualified);
    // the written model
    TStrings s;
    o.ExtractMetadata(s);
    const std::filesystem::path want = test::SourceDir() / kFixtures / "mssql2000.sql";
    if (std::getenv("QX_WRITE_FIXTURES")) test::WriteFile(want, JoinLines(s));
    EXPECT_EQ(JoinLines(s), test::ReadFile(want));
}

// Level 80 on a 2005 server: no schema objects; descriptions and the tools mark one object at a time.
TEST(MSSQLExtract, CatalogueOf2005Level80ReadsDescriptionsObjectByObject) {
    Extraction r({}, {"mssql2005_100.fx", "mssql2005_80.fx"});
    ASSERT_TRUE(r.ok) << (r.errors.empty() ? "" : r.errors[0]);
    TObjs& o = r.Objs();
    // Version and level are separate: the server is still a 2005 one, but the level of the
    // database decides how schemas and descriptions are read.
    EXPECT_EQ(MSSQLOptions(o.ServerOptions).DatabaseOptions->CompatibilityLevel, 80);
    EXPECT_EQ(o.Schemas.Count(), 0);
    TTblData* c = o.GetTable("dbo.Customer");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Description, "客户表");
    EXPECT_EQ(c->Columns[1]->Description, "客户名称");
    EXPECT_EQ(o.GetDomain("dbo.Phone")->Description, "电话");
    EXPECT_NE(o.GetTable("sales.Bill"), nullptr);  // a false tools mark keeps the table
    EXPECT_EQ(o.GetTable("dbo.sysdiagrams"), nullptr);
    EXPECT_EQ(o.GetProcedure("dbo.dt_tool"), nullptr);
    int properties = 0;
    for (const auto& key : r.conn.Log) {
        const std::string sql = key.substr(0, key.find(" | "));
        if (sql.find("fn_listextendedproperty") != std::string::npos) ++properties;
        // The names are searched with a quote in front, which finds them as literals in the
        // statement; a bare Name could also be an ordinary word of the SQL.
        for (const char* name : {"O'Brien", "Customer", "Name"})
            EXPECT_EQ(sql.find(std::string("'") + name), std::string::npos) << name << " in " << sql;
    }
    // A lower bound and not an exact count: it shows that the properties are asked for one object
    // after another, while the number may grow with the fixture.
    EXPECT_GT(properties, 20);
    // dependencies of a 2005 server come from sysdepends
    ASSERT_NE(o.GetView("dbo.vCustomer"), nullptr);
    ASSERT_FALSE(o.GetView("dbo.vCustomer")->DependsOn.empty());
    EXPECT_EQ(o.GetView("dbo.vCustomer")->DependsOn[0]->DependObj, c);
    // That view came with SQL Server 2008, so a statement naming it would fail on the server this
    // run stands for.
    for (const auto& key : r.conn.Log) EXPECT_EQ(key.find("sql_expression_dependencies"), std::string::npos);
}
