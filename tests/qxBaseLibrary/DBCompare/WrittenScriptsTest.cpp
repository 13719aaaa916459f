// What the comparer writes, kept byte for byte: for every dialect script the tests have, the
// model written back, the change scripts from and to an empty database, from and to a copy
// altered in every kind of object, and the script of the model converted to each engine the
// comparer converts to. The recordings are in written/; after a change that means to alter
// them, rewrite them with QX_WRITE_FIXTURES=1 and read the difference before committing it.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbcComp_Gnr.h"
#include "dbcComp_Idx.h"
#include "dbcComp_Prc.h"
#include "dbcDBComparer.h"
#include "dbcDialectExec.h"
#include "dbcIBOptions.h"
#include "dbcIBParser.h"
#include "dbcSQL_Exec.h"
#include "qxTestSupport.h"

using namespace qx;
using namespace qx::dbc;

namespace {

// Relative to the source directory: the test joins it to test::SourceDir() both for the scripts it
// reads and for the recordings it compares or rewrites.
const std::filesystem::path kDir = "tests/qxBaseLibrary/DBCompare";

// Builds a fresh model from a script. Error messages are appended to log, which is not cleared
// first, so a caller that parses repeatedly with one string must copy it at the right moment.
std::unique_ptr<TObjs> Parse(TDatabaseType type, const std::string& script, std::string& log) {
    auto objs = std::make_unique<TObjs>();
    objs->SetDatabaseType(type);
    std::unique_ptr<TCustomSQLParser> p;
    if (type == dbInterBase) p = std::make_unique<TIbParser>(objs.get());
    else p = CreateDialectParser(type, objs.get());
    p->ScriptFileName = "t.sql";
    // The callback does nothing because the errors are collected from MsgManager once parsing has
    // ended.
    p->OnErrorMessage = [](TObjectBase*, const std::string&) {};
    p->ParseScript(SplitLines(script), objs.get());
    // Only mt_Err messages reach the log, each with its PosY, so a fixture that starts or stops
    // parsing cleanly shows up as a changed recording.
    for (const auto& m : p->MsgManager.Messages())
        if (m.MsgType == mt_Err) log += "parse error: " + m.MsgText + " @" + std::to_string(m.PosY) + "\n";
    return objs;
}

// Gives the other side of a comparison when there is no script. For InterBase the server version
// and SQL dialect are set here explicitly, since nothing is parsed that could supply them.
std::unique_ptr<TObjs> Empty(TDatabaseType type) {
    auto objs = std::make_unique<TObjs>();
    objs->SetDatabaseType(type);
    if (type == dbInterBase) {
        IBOptions(objs->ServerOptions).SetServerVersion(st_FireBird_2x);
        IBOptions(objs->ServerOptions).SetSQLDialect(3);
    }
    return objs;
}

// The whole script the comparer writes to turn target into master, and its messages.
std::string Changes(std::unique_ptr<TObjs> master, std::unique_ptr<TObjs> target, TDatabaseType type) {
    // Declared before the comparer, which is given their addresses, so that they outlive it:
    // locals are destroyed in reverse order. They take over both models, which is why callers pass
    // a new pair on each call.
    TCustomDBStructure m, t;
    m.Objs = std::move(master);
    t.Objs = std::move(target);
    TDBComparer cmp;
    cmp.SetDBMaster(&m);
    cmp.SetDBTarget(&t);
    cmp.DatabaseType = type;
    TSQLExec exec;
    exec.DatabaseType = type;
    cmp.SetSQLExec(&exec);
    // Conversion has to come before comparison, because master may have been parsed in another
    // dialect than type. The script is read from exec only after both steps.
    cmp.ConvertDatabases();
    cmp.CompareDatabases();
    TStrings script;
    exec.GetScript(script, false);
    std::string r = JoinLines(script) + "\n";
    // Messages and conversion notes go into the result too, so a changed warning fails the test
    // even when the SQL stays the same.
    for (const auto& msg : cmp.MsgManager.Messages())
        r += (msg.MsgType == mt_Err ? "error: " : "message: ") + msg.MsgText + "\n";
    for (const auto& note : cmp.ConversionNotes) r += "note: " + note.Text + "\n";
    return r;
}

// Changes in every kind of object, by position so that the same fixture is always altered alike.
void Alter(TObjs& o) {
    int i = 0;
    for (TTblData* t : ObjectsOf<TTblData>(o.Tables)) {
        // Counted from 1 and before the empty-table check, so a table without columns still takes
        // a number.
        ++i;
        if (t->Columns.empty()) continue;
        TFldData& first = *t->Columns.front();
        // Odd tables only, and the first branch that fits: a length of 20 becomes 25, otherwise a
        // precision of 10 becomes 12, otherwise nullability flips. Columns with a Body are left
        // alone.
        if (i % 2 == 1 && first.Body.empty()) {  // a type change
            if (first.CharLength > 0) {
                first.CharLength += 5;
                first.FieldLength += 5;
            } else if (first.Precision > 0) {
                first.Precision += 2;
            } else {
                first.Nullable = !first.Nullable;
            }
        }
        if (i % 3 == 0) first.DefaultValue = first.DefaultValue.empty() ? "1" : "";
        if (t->Columns.size() > 2) {
            TFldData& second = *t->Columns[1];
            if (second.Body.empty()) {
                second.Nullable = !second.Nullable;
                if (second.CharLength > 0) second.CharLength += 3, second.FieldLength += 3;
                else if (second.Precision > 0) second.Precision += 1;
            }
            TFldData& third = *t->Columns[2];
            if (third.Body.empty()) third.DefaultValue = third.DefaultValue.empty() ? "0" : "";
        }
        // Even tables lose their last column but keep at least one, so first stays valid below.
        // When the altered copy is master instead of target, the roles turn round: this column is
        // then the surplus one and ZZ_EXTRA the missing one.
        if (t->Columns.size() > 1 && i % 2 == 0) t->Columns.pop_back();  // added by the script
        TFldData* extra = t->AddField("ZZ_EXTRA");                        // dropped by the script
        // Takes the type first has by now, so after the change from 20 to 25 above the extra
        // column also gets 25.
        extra->AssignDataType(first);
        extra->TableName = t->GetObjName();
    }
    // Removes positions from, from + every and so on: (2) takes 0, 2, 4, while (4, 3) takes 3, 7,
    // 11 and leaves lists shorter than four untouched. Objects are gathered first because
    // extracting during the walk would shift the positions still to come.
    auto dropEvery = [](TObjList& list, int every, int from = 0) {
        std::vector<TDbObj*> gone;
        for (int k = from; k < list.Count(); k += every) gone.push_back(list[k]);
        for (TDbObj* g : gone) list.Extract(g);
    };
    i = 0;
    for (TIdxData* x : ObjectsOf<TIdxData>(o.Indices))
        if (++i % 2 == 0) x->Unique = !x->Unique;
    i = 0;
    // Procedures, and the views and triggers below, change only by trailing whitespace, so the
    // recordings show how the comparer treats such a difference.
    for (TPrcData* p : ObjectsOf<TPrcData>(o.Procedures))
        if (++i % 2 == 0) p->Body += "\n";
    for (TObjList* l : {&o.Views, &o.Triggers})
        for (const auto& e : *l) e.obj->Body += " ";
    // The value always changes: "2" becomes "3" and anything else becomes "2".
    for (TGnrData* g : ObjectsOf<TGnrData>(o.Generators)) g->IncrementBy = g->IncrementBy == "2" ? "3" : "2";
    for (TDmnData* d : ObjectsOf<TDmnData>(o.Domains))
        if (d->TypeField) d->TypeField->Nullable = !d->TypeField->Nullable;
    // Dropping comes last so that the steps above count positions in the full lists. The second
    // index, for example, has its Unique flipped and survives, while the fourth is flipped and
    // then dropped.
    dropEvery(o.Constraints, 2);
    dropEvery(o.Indices, 3);
    dropEvery(o.Procedures, 3);
    dropEvery(o.Grants, 2);
    dropEvery(o.Roles, 2);
    dropEvery(o.Tables, 4, 3);
}

// Builds the text of one recording. Each section parses the script anew, since Changes consumes
// its models and Alter modifies them in place.
std::string Record(TDatabaseType type, const std::string& script) {
    std::string r, log;
    auto objs = Parse(type, script, log);
    TStrings written;
    objs->ExtractMetadata(written);
    // The log is copied here, so parse errors appear once even though later parses append to it
    // again.
    r += "==== written\n" + JoinLines(written) + "\n" + log;
    auto again = [&] { return Parse(type, script, log); };
    // Master comes first and target second, so "from empty" creates everything and "to empty"
    // removes it.
    r += "==== from empty\n" + Changes(again(), Empty(type), type);
    r += "==== to empty\n" + Changes(Empty(type), again(), type);
    auto altered = again();
    Alter(*altered);
    r += "==== from altered\n" + Changes(again(), std::move(altered), type);
    altered = again();
    Alter(*altered);
    r += "==== to altered\n" + Changes(std::move(altered), again(), type);
    // The source's own type is skipped, giving four conversions for a listed engine and five for
    // the others. The heading holds the enum's number, so renumbering TDatabaseType alters the
    // recordings.
    for (TDatabaseType to : {dbInterBase, dbSybaseASA, dbMySQL, dbMSSQL, dbPostgreSQL})
        if (to != type) r += "==== converted to " + std::to_string(to) + "\n" + Changes(again(), Empty(to), to);
    return r;
}

}  // namespace

TEST(WrittenScripts, EveryDialectFixtureIsWrittenAsRecorded) {
    struct Case {
        TDatabaseType type;
        std::string file, recording;
    };
    // Files are relative to kDir. Recording names must be unique, as each one names its own output
    // file.
    const std::vector<Case> cases = {
        {dbMSSQL, "scripts/mssql/generated.sql", "mssql_generated"},
        {dbMSSQL, "scripts/mssql/statements.sql", "mssql_statements"},
        {dbMSSQL, "scripts/tools/ssms.sql", "mssql_ssms"},
        {dbMSSQL, "fixtures/mssql2000.sql", "mssql2000"},
        {dbMSSQL, "fixtures/mssql2005_100.sql", "mssql2005_100"},
        {dbSybaseASE, "scripts/ase/shop.sql", "ase_shop"},
        {dbSybaseASE, "scripts/tools/ddlgen16.sql", "ase_ddlgen16"},
        {dbSybaseASE, "fixtures/ase15.sql", "ase15"},
        {dbSybaseASA, "scripts/asa/shop.sql", "asa_shop"},
        {dbSybaseASA, "fixtures/asa7.sql", "asa7"},
        {dbSybaseASA, "fixtures/asa9.sql", "asa9"},
        {dbOracle, "scripts/fixtures/oracle_shop.sql", "oracle_shop"},
        {dbOracle, "scripts/tools/oracle_metadata.sql", "oracle_metadata"},
        {dbDB2, "scripts/fixtures/db2_shop.sql", "db2_shop"},
        {dbMySQL, "scripts/fixtures/mariadb1011_show_create.sql", "mariadb_show_create"},
        {dbMySQL, "Engines/MySQL/mariadb_master.sql", "mariadb_master"},
        {dbPostgreSQL, "scripts/fixtures/pg15_definitions.sql", "pg15_definitions"},
        {dbPostgreSQL, "scripts/fixtures/pg15_dump.sql", "pg15_dump"},
        {dbPostgreSQL, "Engines/PostgreSQL/pg_master.sql", "pg_master"},
        {dbInterBase, "scripts/firebird/shop.sql", "firebird_shop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text = test::ReadFile(test::SourceDir() / kDir / c.file);
        if (c.file.find("show_create") != std::string::npos) {  // SHOW CREATE answers, one after each "-- name" line
            std::string script;
            // A "-- name" line becomes a semicolon that ends the answer before it, which gives the
            // parser separate statements.
            for (const auto& line : SplitLines(text)) script += line.rfind("-- ", 0) == 0 ? ";\n" : line + "\n";
            text = script;
        }
        const std::string got = Record(c.type, text);
        const std::filesystem::path want = test::SourceDir() / kDir / "scripts/written" / (c.recording + ".txt");
        // The variable counts as set whatever its value, even 0. Writing happens before the read
        // below, so such a run compares the new recording with itself.
        if (std::getenv("QX_WRITE_FIXTURES")) test::WriteFile(want, got);
        // Comparing inside EXPECT_TRUE keeps two whole scripts out of the failure output, and the
        // remaining cases still run.
        EXPECT_TRUE(got == test::ReadFile(want)) << "differs from " << want.string();
    }
}
