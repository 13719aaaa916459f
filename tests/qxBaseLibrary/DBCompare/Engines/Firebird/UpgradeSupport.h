// Upgrades of real databases made by the test: an older target built from a
// DDL script (with rows), a newer master script; both are read into models,
// compared in the comparer's order of steps, and the change script runs on the
// target and, saved, with isql on a copy.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "dbcCompColumn.h"
#include "dbcConnection_Firebird.h"
#include "dbcDBComparer.h"
#include "dbcIBOptions.h"
#include "dbcIBSQLExec.h"
#include "dbcIBScriptExtract.h"
#include "dbcKinds.h"
#include "qxFbAttachment.h"
#include "qxFbScript.h"
#include "qxTestSupport.h"

namespace upgrade {

using namespace qx;
using namespace qx::dbc;
namespace fs = std::filesystem;

// An INSERT, UPDATE or DELETE whose relation is a system table.
inline bool WritesSystemTable(const std::string& script) {
    // The search covers the whole text and ignores case, so one match anywhere is enough, also
    // inside a comment or a literal. The optional quote catches quoted names such as "RDB$FIELDS".
    // Reading a system table with SELECT does not match. The expression is static because building
    // a regex is costly.
    static const std::regex write(R"((INSERT\s+INTO|UPDATE|DELETE\s+FROM)\s+"?RDB\$)", std::regex::icase);
    return std::regex_search(script, write);
}

// A master and a target model read from scripts, a comparer and an executor
// wired as the server wires them.
struct Comparison {
    // Both structures get their empty models before the comparer sees them. The executor reaches a
    // database through adapter, which in turn uses lib; no path is set here, that is left to
    // Run(). The handlers capture this, so a Comparison must not be copied or moved.
    Comparison() {
        for (TCustomDBStructure* s : {&master, &target}) s->Objs = std::make_unique<TObjs>();
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.DatabaseType = dbInterBase;
        IBOptions(cmp.ServerOptions).SetServerVersion(st_FireBird_2x);
        cmp.SetCompareObjects(kCmpServerObjects);
        cmp.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        exec.Name = "IBSQLExec";
        IBOptions(exec.ServerOptions).SetServerVersion(st_FireBird_2x);
        exec.OnErrorMessage = [this](TObjectBase*, const std::string& t) { errors.push_back(t); };
        adapter.SetDatabase(&lib);
        exec.SetConnection(&adapter);
        cmp.SetSQLExec(&exec);
    }

    // Reads a script into a structure's model.
    void Read(TCustomDBStructure& s, const fs::path& file, const std::string& text) {
        // Fills one side of the comparison and must run for both master and target before
        // Compare(). The options on the model are set after the extraction has succeeded.
        // ASSERT_TRUE leaves only this method, so a caller that must stop on a failed read has to
        // check for a fatal failure itself.
        test::WriteFile(file, text);
        TIBScriptExtract extract;
        extract.SetOnErrorMessage([this](TObjectBase*, const std::string& t) { errors.push_back(t); });
        extract.SetDBStructure(&s);
        extract.SetScriptFileName(file.string());
        ASSERT_TRUE(extract.ExtractDatabase()) << extract.GetMsgManager()->ErrSummary();
        TCustomObjs& m = *s.Objs;
        m.SQLExec = &exec;
        IBOptions(m.ServerOptions).SetServerVersion(st_FireBird_2x);
        // The same character set as the blank database that the Upgrade fixture creates.
        IBOptions(m.ServerOptions).SetDbCharSet("GB_2312");
        // The model works by the comparer's own compare options, so both sides are treated by the
        // same settings.
        IBOptions(m.ServerOptions).SetCompareOptions(IBOptions(cmp.ServerOptions).IBCompareOptions());
        // Only the target is marked with on-disk structure 12, that of Firebird 3, because the
        // change script will run there. A model read from a script has no database file to take
        // this from.
        if (&s == &target) IBOptions(m.ServerOptions).DatabaseOptions().ODSMajor = 12;
    }

    // The script steps in the comparer's order.
    void Compare() {
        // Turns the two models into the change script. Each GenScript step adds its statements to
        // exec in call order, so the order of the calls is the order in which the database will
        // see the changes. Moving a step can produce a script that fails on a dependency although
        // every statement in it is right.
        TCustomObjs* m = cmp.GetMObjs();
        TCustomObjs* t = cmp.GetTObjs();
        const TCmpObjSetType set = cmp.GetCompareObjects();
        // One kind of constraint in the set is enough to switch on all the constraint steps; the
        // same goes for grants.
        const bool constraints = InCmpSet(set, coPrimaryKey) || InCmpSet(set, coForeignKey) ||
                                 InCmpSet(set, coUnique) || InCmpSet(set, coCheck);
        const bool grants = InCmpSet(set, coGrant) || InCmpSet(set, coRoleGrant) || InCmpSet(set, coUserGrant);
        exec.DatabaseType = dbInterBase;
        // References are linked in the models before anything is compared, since the later steps
        // order and select objects by what depends on what.
        cmp.LinkRefs();
        m->SetSourceDefinition();
        t->SetSourceDefinition();
        cmp.SetObjsCreated();
        CompareTables(cmp);
        GenScriptSchCreate(cmp);
        GenScriptSchAlter(cmp);
        // Constraints go first, because a key still in place blocks changes to the columns,
        // indexes and tables it rests on.
        if (constraints) GenScriptCtrDrop(cmp);
        // New domains must exist before the table steps, whose columns may use them.
        if (InCmpSet(set, coDomain)) GenScriptDmnCreate(cmp);
        if (InCmpSet(set, coFunction)) GenScriptUdfCreate(m, t, &exec, set);
        if (InCmpSet(set, coTrigger)) GenScriptDropTrgEmpty(m, t, &exec, set);
        // Procedures, triggers, indexes and views are dropped ahead of the domain and table
        // changes, as Firebird refuses to change or drop something that other objects still depend
        // on.
        if (InCmpSet(set, coProcedure)) GenScriptProcDrop(cmp);
        if (InCmpSet(set, coTrigger)) GenScriptTrigDrop(m, t, &exec, set);
        if (InCmpSet(set, coIndex)) GenScriptIdxDrop(cmp);
        if (InCmpSet(set, coView)) GenScriptViewDrop(m, t, &exec, set);
        if (InCmpSet(set, coFunction)) GenScriptUdfAlter(cmp);
        if (InCmpSet(set, coException)) GenScriptExptDrop(m, t, &exec, set);
        if (InCmpSet(set, coFunction)) GenScriptUdfDrop(m, t, &exec, set);
        if (InCmpSet(set, coDomain)) GenScriptDmnAlter(cmp);
        if (InCmpSet(set, coTable)) {
            GenScriptTablCreate(cmp);
            GenScriptTblFldCreate(cmp);
            GenScriptTablAlter(cmp);
            GenScriptTablDrop(cmp);
        }
        if (InCmpSet(set, coProcedure)) GenScriptProcCreate(cmp);
        // Old domains can go only now, after the table steps have moved columns away from them.
        if (InCmpSet(set, coDomain)) GenScriptDmnDrop(cmp);
        if (InCmpSet(set, coView)) {
            GenScriptViewCreate(cmp);
            GenScriptViewAlter(m, t, &exec, set);
        }
        if (InCmpSet(set, coIndex)) {
            GenScriptIdxCreate(cmp);
            GenScriptIdxAlter(cmp);
        }
        if (InCmpSet(set, coGenerator)) GenScriptGenrCreate(cmp);
        if (InCmpSet(set, coException)) {
            GenScriptExptCreate(m, t, &exec, set);
            GenScriptExptAlter(m, t, &exec, set);
        }
        // Constraints return once tables and indexes are done. Defaults are left out here and get
        // their own pass below.
        if (constraints) GenScriptCtrCreate(cmp, kCtrAllButDefault);
        if (InCmpSet(set, coProcedure)) {
            GenScriptProcAlter(cmp);
            // The pass for defaults follows the procedures and is reached only when both
            // procedures and constraints are in the set.
            if (constraints) GenScriptCtrCreate(cmp, CtBit(ctDefault));
        }
        if (InCmpSet(set, coTrigger)) GenScriptTrigCreate(m, t, &exec, set);
        // A second pass for views, now that procedures and constraints have had their steps; the
        // first one ran before them.
        if (InCmpSet(set, coView)) GenScriptViewCreate(cmp);
        if (InCmpSet(set, coTrigger)) GenScriptTrigAlter(cmp);
        if (InCmpSet(set, coGenerator)) {
            GenScriptGenrAlter(cmp);
            GenScriptGenrDrop(cmp);
        }
        if (InCmpSet(set, coProcedure)) GenScriptProcAlter(cmp);
        if (InCmpSet(set, coTable)) {
            // Positions mean something only after the steps that add and alter columns, so they
            // come late.
            GenScriptTblFldPosition(cmp);
            GenScriptPblDrop(cmp);
            GenScriptPblAlter(cmp);
            GenScriptPblCreate(cmp);
        }
        if (InCmpSet(set, coRole)) {
            GenScriptRoleCreate(cmp);
            GenScriptRoleAlter(cmp);
        }
        // Events and schemas are handled whatever the compare set holds.
        GenScriptEvtCreate(cmp);
        GenScriptEvtAlter(cmp);
        GenScriptEvtDrop(cmp);
        GenScriptSchDrop(cmp);
        if (grants) {
            // Old rights are withdrawn before new ones are given, and only after the objects and
            // roles they name have been created. Dropped roles follow last.
            GenScriptGntDrop(cmp);
            GenScriptGntCreate(cmp);
        }
        if (InCmpSet(set, coRole)) GenScriptRoleDrop(cmp);
        TStrings lines;
        exec.GetScript(lines, false);
        script = JoinLines(lines, "\n");
    }

    // Needs the statements that Compare() left in exec, and changes the given database, so each
    // run should have its own copy.
    bool Run(const std::string& db) {
        lib.Params.database = db;
        exec.BreakOnError = true;
        return exec.ExecuteScript();
    }

    // The order of lib, adapter and exec matters: members are destroyed in reverse, so the
    // executor goes before the adapter it uses, and the adapter before lib.
    TCustomDBStructure master, target;
    TDBComparer cmp;
    TFbConnection lib;
    TDBCConnectionFirebird adapter;
    TIBSQLExec exec;
    std::string script;
    // Shared by the extractors, the comparer and the executor, in the order the messages arrive.
    std::vector<std::string> errors;
};

class Upgrade : public ::testing::Test {
protected:
    // Creating a database is slow, so one empty file is made for the whole suite and each test
    // copies it.
    static void SetUpTestSuite() {
        blank = new test::TempDir();
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = (*blank / "blank.fdb").string();
        att.Create(p);  // GB_2312, dialect 3
        // The file must be closed before it is copied, or a copy could miss pages that are not yet
        // written.
        att.Detach();
    }
    static void TearDownTestSuite() {
        delete blank;
        blank = nullptr;
    }

    std::string Copy(const std::string& name) {
        const fs::path to = dir / name;
        // copy_file throws when the target exists, so each name can be used only once within a
        // test.
        fs::copy_file(*blank / "blank.fdb", to);
        return to.string();
    }

    // A database with the given structure and rows.
    std::string Build(const std::string& name, const std::string& ddl, const std::string& rows) {
        // Structure comes first, then the rows, which may be empty text. The connection is closed
        // before the path is returned, so the caller can open or copy the file.
        const std::string db = Copy(name);
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = db;
        att.Attach(p);
        fb::ScriptRunner run(att);
        run.RunText(ddl, "target.sql");
        if (!rows.empty()) run.RunText(rows, "rows.sql");
        att.Detach();
        return db;
    }

    // Rows of a query, one text per row.
    static std::vector<std::string> Rows(const std::string& db, const std::string& sql) {
        // Every call opens its own connection, so it sees committed data only.
        TFbConnection lib;
        lib.Params.database = db;
        TDBCConnectionFirebird adapter;
        adapter.SetDatabase(&lib);
        adapter.SetConnected(true);
        auto q = adapter.CreateQuery();
        q->SetParamCheck(false);
        q->SetSQL(sql);
        q->Open();
        std::vector<std::string> r;
        for (; !q->GetEof(); q->Next()) {
            std::string l;
            for (const auto& f : *q->GetFields()) {
                if (!l.empty()) l += "|";
                // A null is written as <null> to keep it apart from an empty string; a row of 1
                // and null becomes "1|<null>".
                l += f.IsNull() ? std::string("<null>") : f.AsString();
            }
            r.push_back(l);
        }
        adapter.SetConnected(false);
        return r;
    }

    // Columns, indexes, keys, exceptions, generators and rows of a database.
    static std::string Snapshot(const std::string& db) {
        // Gives one text that can be compared between two databases. Each query is ordered so that
        // equal content gives equal text, and the "--" after it keeps rows of one section from
        // passing for rows of the next.
        std::string out;
        auto dump = [&](const std::string& sql) {
            for (const auto& l : Rows(db, sql)) out += l + "\n";
            out += "--\n";
        };
        // The flag may be null for user objects, so null counts as 0.
        const std::string user = "COALESCE(RDB$SYSTEM_FLAG, 0) = 0";
        dump("SELECT TRIM(RF.RDB$RELATION_NAME), TRIM(RF.RDB$FIELD_NAME), RF.RDB$FIELD_POSITION, F.RDB$FIELD_TYPE, "
             "F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_SCALE, COALESCE(RF.RDB$NULL_FLAG, 0), "
             "CAST(RF.RDB$DEFAULT_SOURCE AS VARCHAR(100)) FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON "
             "F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1, 3");
        // Names starting with RDB$ are generated by the server and depend on the order of
        // creation, so they would differ between equal databases. Constraints named INTEG_ are
        // left out below for the same reason.
        dump("SELECT TRIM(I.RDB$INDEX_NAME), TRIM(I.RDB$RELATION_NAME), COALESCE(I.RDB$UNIQUE_FLAG, 0), "
             "COALESCE(I.RDB$INDEX_INACTIVE, 0), TRIM(S.RDB$FIELD_NAME), S.RDB$FIELD_POSITION FROM RDB$INDICES I "
             "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = I.RDB$INDEX_NAME WHERE COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0 "
             "AND I.RDB$INDEX_NAME NOT STARTING 'RDB$' ORDER BY 1, 6");
        dump("SELECT TRIM(RDB$CONSTRAINT_NAME), TRIM(RDB$RELATION_NAME), TRIM(RDB$CONSTRAINT_TYPE) FROM "
             "RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'FOREIGN KEY', 'UNIQUE') "
             "AND RDB$CONSTRAINT_NAME NOT STARTING 'INTEG_' ORDER BY 1");
        dump("SELECT TRIM(RDB$EXCEPTION_NAME), RDB$MESSAGE FROM RDB$EXCEPTIONS WHERE " + user + " ORDER BY 1");
        // GEN_ID with a step of 0 reads the value without changing it. The name goes into the
        // query unquoted, so generators in these tests need plain upper-case names.
        for (const auto& g : Rows(db, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE " + user + " ORDER BY 1"))
            dump("SELECT '" + g + "', GEN_ID(" + g + ", 0) FROM RDB$DATABASE");
        return out;
    }

    // Runs a saved script with isql on its own database; true when isql succeeds.
    bool RunIsql(const std::string& db, const std::string& script, std::string& output) {
        std::string text;
        for (const auto& line : SplitLines(script))
            if (line != "RECONNECT;") text += line + "\n";  // our executor's own statement
        test::WriteFile(dir / "saved.sql", text);
        // With -b isql stops at the first error and returns a nonzero code, which is what ok
        // relies on. Both output streams go into isql.out, since 2>&1 stands after the
        // redirection.
        const std::string cmd = "isql-fb -q -b -ch UTF8 -user SYSDBA -i '" + (dir / "saved.sql").string() + "' '" + db +
                                "' > '" + (dir / "isql.out").string() + "' 2>&1";
        const bool ok = std::system(cmd.c_str()) == 0;
        // The output is read on failure too, so a test can show what isql reported.
        output = test::ReadFile(dir / "isql.out");
        return ok;
    }

    // Static because SetUpTestSuite runs before any fixture object exists; dir, by contrast, is
    // new for each test.
    static inline test::TempDir* blank = nullptr;
    test::TempDir dir;
};

}  // namespace upgrade
