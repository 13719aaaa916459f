// Stand-alone defaults and rules, role memberships and grants: their
// definitions and the steps that write them for an SQL Server target, on two
// models read from scripts.
#include <gtest/gtest.h>

#include "dbcComp_Def.h"
#include "dbcComp_Rul.h"
#include "dbcDBComparer.h"
#include "dbcMSSQLParser.h"
#include "dbcSQL_Exec.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// The script the comparer writes to turn the target into the master.
std::string CompareScript(const std::string& masterScript, const std::string& targetScript) {
    // The two models are built the same way and handed to the comparer by address, so they stay
    // alive in this function until the script has been read out.
    TCustomDBStructure master, target;
    for (auto* s : {&master, &target}) {
        // A structure starts without an object list, and the list needs its database type before
        // the parser fills it, since the parser works on that same list.
        s->Objs = std::make_unique<TObjs>();
        s->Objs->SetDatabaseType(dbMSSQL);
    }
    // A parser message becomes a non-fatal test failure, so a typing error in a case shows up by
    // its message and not only as an odd comparison result. An empty script leaves a model without
    // objects, which the cases use for an empty database.
    auto read = [](TCustomDBStructure& s, const std::string& text) {
        TMSSQLParser p(s.Objs.get());
        p.OnErrorMessage = [](TObjectBase*, const std::string& t) { ADD_FAILURE() << t; };
        p.ParseScript(SplitLines(text), s.Objs.get());
    };
    read(master, masterScript);
    read(target, targetScript);
    TDBComparer cmp;
    cmp.SetDBMaster(&master);
    cmp.SetDBTarget(&target);
    cmp.DatabaseType = dbMSSQL;
    // The comparer writes its steps into this object, so it has to be set before CompareDatabases;
    // the script is then fetched from it, not from the comparer.
    TSQLExec exec;
    cmp.SetSQLExec(&exec);
    cmp.CompareDatabases();
    TStrings s;
    exec.GetScript(s, false);
    return JoinLines(s);
}

}  // namespace

// Runs every pair of scripts through CompareScript and searches the result as text. Names come
// back in upper case and in brackets, so the expected strings are spelled that way and not as in
// the input.
TEST(MSSQLDefaultsRules, StepsCreateRecreateAndDrop) {
    struct Case {
        const char *master, *target;
        std::vector<std::string> want;  // in this order
        std::vector<std::string> absent;
    };
    // Values are compared as written: 0 against (0) counts as a change and leads to a drop
    // followed by a create, while two equal scripts may not even yield a step heading. In the rule
    // case the bracket inside the name stays doubled, from [a]]b] to [A]]B].
    const std::vector<Case> cases = {
        {"CREATE DEFAULT DF1 AS 0", "", {"/* Create Default... */", "CREATE DEFAULT [DF1] AS 0"}, {"DROP"}},
        {"CREATE DEFAULT DF1 AS (0)", "CREATE DEFAULT DF1 AS 0",
         {"/* Alter Default... */", "/* Drop: DF1 (TDefData) */", "DROP DEFAULT DF1", "CREATE DEFAULT [DF1] AS (0)"}, {}},
        {"CREATE DEFAULT DF1 AS 0", "CREATE DEFAULT DF1 AS 0", {}, {"DEFAULT", "/*"}},
        {"", "", {}, {"/*"}},
        // created before the tables, dropped after them
        {"CREATE DEFAULT DF1 AS 0\nGO\nCREATE TABLE T (a int)", "",
         {"/* Create Default... */", "CREATE DEFAULT [DF1] AS 0", "CREATE TABLE"}, {}},
        {"", "CREATE RULE R1 AS @v > 0\nGO\nCREATE DEFAULT D9 AS 1\nGO\nCREATE TABLE T (a int)",
         {"DROP TABLE", "/* Drop Default... */", "DROP DEFAULT D9", "/* Drop Rule... */", "DROP RULE R1"}, {}},
        {"CREATE RULE [a]]b] AS @v IN (1, 2)", "", {"/* Create Rule... */", "CREATE RULE [A]]B] AS @v IN (1, 2)"}, {}},
    };
    for (const auto& c : cases) {
        const std::string s = CompareScript(c.master, c.target);
        size_t at = 0;
        // Each search starts behind the previous hit, so the wanted texts must appear in the
        // listed order and one place in the script cannot satisfy two of them.
        for (const auto& w : c.want) {
            const size_t found = s.find(w, at);
            ASSERT_NE(found, std::string::npos) << "'" << w << "' in\n" << s;
            at = found + w.size();
        }
        // Unlike the wanted texts, these are searched from the start of the script, so one
        // occurrence anywhere fails the case.
        for (const auto& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << a << " in\n" << s;
    }
}

TEST(MSSQLDefaultsRules, RoleMembershipsAndGrantsOfASchema) {
    // Shared start of the membership cases: two roles and one user, with no membership yet, so
    // that each case adds just the ones it is about.
    const std::string roles = "exec sp_addrole 'clerks'\nGO\nexec sp_addrole 'auditors'\nGO\n"
                              "exec sp_grantdbaccess 'anna'\nGO\n";
    // Two tables that differ by schema alone; a grant matched by table name only would take them
    // for the same object.
    const std::string tables = "CREATE TABLE dbo.Bill (a int)\nGO\nCREATE TABLE sales.Bill (a int)\nGO\n";
    struct Case {
        std::string master, target;
        std::vector<std::string> want, absent;
    };
    // In the third case "rolemember" is part of both the add and the drop procedure name, so one
    // string rules out both. In the last case a grant on plain Bill equals one on dbo.Bill,
    // because a name without a schema is taken as dbo, and nothing is written.
    const std::vector<Case> cases = {
        // a new user gets every membership after its access
        {roles + "exec sp_addrolemember 'clerks', 'anna'\nGO\nexec sp_addrolemember 'auditors', 'anna'",
         "exec sp_addrole 'clerks'\nGO\nexec sp_addrole 'auditors'",
         {"sp_grantdbaccess @loginame = N'ANNA'", "exec sp_addrolemember N'CLERKS', N'ANNA'",
          "exec sp_addrolemember N'AUDITORS', N'ANNA'"},
         {"sp_droprolemember"}},
        // a kept user: the membership it lacks is added, the one it should not have dropped
        {roles + "exec sp_addrolemember 'auditors', 'anna'", roles + "exec sp_addrolemember 'clerks', 'anna'",
         {"exec sp_droprolemember N'CLERKS', N'ANNA'", "exec sp_addrolemember N'AUDITORS', N'ANNA'"},
         {"sp_grantdbaccess"}},
        {roles + "exec sp_addrolemember 'clerks', 'anna'", roles + "exec sp_addrolemember 'clerks', 'anna'", {},
         {"rolemember"}},
        // grants name the object's schema: the same table name in another schema is another grant
        {tables + "GRANT SELECT ON sales.Bill TO public", tables + "GRANT SELECT ON dbo.Bill TO public",
         {"REVOKE SELECT ON DBO.BILL FROM PUBLIC", "GRANT SELECT ON SALES.BILL TO [public]"}, {}},
        {tables + "GRANT SELECT ON Bill TO public", tables + "GRANT SELECT ON dbo.Bill TO public", {}, {"GRANT", "REVOKE"}},
    };
    for (const auto& c : cases) {
        const std::string s = CompareScript(c.master, c.target);
        size_t at = 0;
        for (const auto& w : c.want) {
            const size_t found = s.find(w, at);
            ASSERT_NE(found, std::string::npos) << "'" << w << "' in\n" << s;
            at = found + w.size();
        }
        for (const auto& a : c.absent) EXPECT_EQ(s.find(a), std::string::npos) << a << " in\n" << s;
    }
}

// Calls Def directly, without parser or comparer, to show its two sources: a text built from name
// and value, or the stored source.
TEST(MSSQLDefaultsRules, DefinitionsByEngineAndSource) {
    TObjs ase;
    ase.SetDatabaseType(dbSybaseASE);
    TDefData d(&ase);
    d.SetObjName("my default");
    d.Value = "0";
    EXPECT_EQ(d.Def(), "CREATE DEFAULT " + d.QuoteIdent("my default") + " AS 0");
    TObjs ms;
    ms.SetDatabaseType(dbMSSQL);
    TRulData r(&ms);
    r.SetObjName("R");
    // Value stays empty here, so Def hands the source back unchanged, including its lower-case
    // keywords, and CreateDef gives the same text.
    r.Source = "create rule R as @v > 1";
    EXPECT_EQ(r.Def(), "create rule R as @v > 1");  // no value: the catalogue's text
    EXPECT_EQ(r.CreateDef(), r.Def());
}
