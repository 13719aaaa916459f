// The comparer on the whole template against an empty database: extraction,
// comparison and scripting timed beside isql-fb -x on the same file, then the
// script run and the result compared with the template again.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <unistd.h>

#include "dbcConnection_Firebird.h"
#include "dbcDBComparer.h"
#include "dbcIBDatabaseExtract.h"
#include "qxDBCrypt.h"
#include "dbcIBSQLExec.h"
#include "dbcKinds.h"
#include "qxFbAttachment.h"

using namespace qx;
using namespace qx::dbc;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Holds both sides of a comparison wired together by pointers to its own members, and callbacks
// that capture this, so an instance must stay where it was built and not be copied. Members are
// destroyed in reverse order, so the connections outlast the adapters, extractors, comparer and
// executor that point at them.
struct Run {
    TFbConnection mlib, tlib;
    TDBCConnectionFirebird madapter, tadapter;
    TIBDBExtract mext, text;
    TDBStructure master, target;
    TDBComparer cmp;
    TIBSQLExec exec;
    int errors = 0;
    Run(const std::string& masterDb, const std::string& targetDb) {
        mlib.Params.database = masterDb;
        tlib.Params.database = targetDb;
        madapter.SetDatabase(&mlib);
        tadapter.SetDatabase(&tlib);
        mext.SetConnection(&madapter);
        text.SetConnection(&tadapter);
        // Both extractors report into the one error counter, which must still be zero at the end
        // for main to return success.
        for (TIBDBExtract* e : {&mext, &text}) {
            e->ShowFullLog = false;
            e->SetOnErrorMessage([this](TObjectBase*, const std::string& t) {
                ++errors;
                std::cerr << t << "\n";
            });
        }
        cmp.SetDBMaster(&master);
        cmp.SetDBTarget(&target);
        cmp.SetExtractorMaster(&mext);
        cmp.SetExtractorTarget(&text);
        // The same server version is set on the comparer, both structures and the executor, so
        // that reading, scripting and running work from one setting.
        IBOptions(cmp.ServerOptions).SetServerVersion(st_FireBird_2x);
        cmp.SetShowFullLog(false);
        cmp.OnErrorMessage = [this](TObjectBase*, const std::string& t) {
            ++errors;
            std::cerr << t << "\n";
        };
        // The casts give both pointers one type, which the braced list needs.
        for (TCustomDBStructure* s : {static_cast<TCustomDBStructure*>(&master), static_cast<TCustomDBStructure*>(&target)})
            IBOptions(s->Objs->ServerOptions).SetServerVersion(st_FireBird_2x);
        IBOptions(exec.ServerOptions).SetServerVersion(st_FireBird_2x);
        exec.BreakOnError = true;
        // Copies the comparer's handler, so it has to come after that handler is assigned; errors
        // of the script run then add to the same counter.
        exec.OnErrorMessage = cmp.OnErrorMessage;
        // The executor works on the target's connection, so a script changes only the target.
        exec.SetConnection(&tadapter);
        cmp.SetSQLExec(&exec);
    }
    // Statements of a pass beyond the header.
    int Pass(TCmpObjSetType set) {
        // Each call compares again with the given object kinds. The statements are counted in the
        // executor handed to the comparer, and it is these that a following ExecuteScript runs.
        cmp.SetCompareObjects(set);
        cmp.ExtractAndCompareDatabases();
        int n = 0;
        // Comments and session settings are skipped, so a script holding nothing else counts as 0,
        // which main takes as equality.
        for (const auto& s : exec.Statements)
            if (s->StatType != stComment && s->StatType != stSetNames && s->StatType != stSqlDialect &&
                s->StatType != stConnect && s->StatType != stSet)
                ++n;
        return n;
    }
};

}  // namespace

int main() {
    const fs::path tpl = fs::path(QX_DB_OUT) / "Template" / "Template.qdb";
    const fs::path dir = fs::temp_directory_path() / ("dbcompare_bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path master = dir / "master.fdb", target = dir / "empty.fdb";
    // Decryption rewrites the database, so it is done on a copy and the template stays as it is.
    fs::copy_file(tpl, master);
    TqxDBCryptor::DecryptDB(master.string());  // the template ships its procedure sources enciphered
    {
        // Creates the empty target database and detaches, so that Run can open it through its own
        // connection.
        fb::Attachment att;
        fb::ConnectionParams p;
        p.database = target.string();
        att.Create(p);
        att.Detach();
    }
    Run r(master.string(), target.string());
    auto t0 = Clock::now();
    // This time covers reading both databases, comparing them and writing the script, but not
    // running it.
    const int pass1 = r.Pass(kCmpServerPass1);
    const double compare = Seconds(t0);
    std::cout << "compare and script (pass 1): " << compare << " s, " << pass1 << " statements\n";

    t0 = Clock::now();
    // The baseline reads only the master and writes its DDL to a file in the same folder; the
    // quotes keep paths with spaces whole for the shell.
    const std::string cmd = "isql-fb -x -user SYSDBA '" + master.string() + "' > '" + (dir / "x.sql").string() + "'";
    const int rc = std::system(cmd.c_str());
    const double isql = Seconds(t0);
    std::cout << "isql-fb -x: " << isql << " s (exit " << rc << ")\n";
    std::cout << "ratio comparer / isql-fb -x: " << compare / isql << " (target: at most 2)\n";

    t0 = Clock::now();
    const bool ran = r.exec.ExecuteScript();
    std::cout << "pass 1 script run: " << Seconds(t0) << " s, " << (ran ? "ok" : "failed") << "\n";
    // Unlike pass 1, this time takes in both the comparison and the script run. Foreign keys come
    // second because the tables they refer to must exist by then.
    t0 = Clock::now();
    const int pass2 = r.Pass(CmpBit(coForeignKey));
    const bool ran2 = r.exec.ExecuteScript();
    std::cout << "pass 2 (foreign keys): " << pass2 << " statements, " << Seconds(t0) << " s, "
              << (ran2 ? "ok" : "failed") << "\n";

    // Both passes are compared again on the changed target; 0 + 0 means that nothing is left to
    // script.
    const int left1 = r.Pass(kCmpServerPass1), left2 = r.Pass(CmpBit(coForeignKey));
    std::cout << "after the run: " << left1 << " + " << left2 << " statements left ("
              << (left1 + left2 == 0 ? "equal to the template" : "NOT equal") << ")\n";
    // With an error code passed, a failed removal does not throw and cannot change the exit
    // status.
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Success needs both scripts to run, nothing left over and no error reported. The time ratio
    // and the exit code of isql-fb have no part in it.
    return ran && ran2 && left1 + left2 == 0 && r.errors == 0 ? 0 : 1;
}
