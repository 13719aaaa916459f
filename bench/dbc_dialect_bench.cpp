// Parses the same generated schema of 1,000 tables written in Transact-SQL, in
// SQL Anywhere's own syntax and in Firebird DDL, one after the other in one
// run, and prints the times and their ratios to Firebird, best of three rounds
// after one that warms the heap.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "dbcASAParser.h"
#include "dbcASEParser.h"
#include "dbcIBParser.h"
#include "dbcMSSQLParser.h"

using namespace qx::dbc;

namespace {

enum TDialect { kTsql, kFirebird, kAnywhere };

// Appends the script to out, one statement or terminator switch per entry: 3,200 entries for the
// two GO dialects and 3,400 for Firebird, whose procedures take three entries each.
void Generate(TDialect dialect, TStrings& out) {
    // Also true for kAnywhere, which shares the GO separator and all statements except the
    // procedures.
    const bool tsql = dialect != kFirebird;
    const char* term = tsql ? "\nGO" : ";";
    for (int i = 0; i < 1000; ++i) {
        std::string t = "T";
        t += std::to_string(i);
        std::string s = "CREATE TABLE " + t + " (ID INTEGER NOT NULL, CODE VARCHAR(20) NOT NULL, NAME VARCHAR(80), " +
                        "PRICE NUMERIC(18,4) DEFAULT 0, QTY INTEGER, NOTE VARCHAR(200), PARENT INTEGER, " +
                        "CONSTRAINT PK_" + t + " PRIMARY KEY (ID)";
        // T0 has no foreign key; each later table refers to the one before it, T1 to T0 and T999
        // to T998, so a referenced table has already been defined.
        if (i > 0) {
            s += ", CONSTRAINT FK_" + t + " FOREIGN KEY (PARENT) REFERENCES T";
            s += std::to_string(i - 1);
            s += " (ID)";
        }
        s += ")";
        out.push_back(s + term);
        out.push_back("CREATE INDEX IX_" + t + "_CODE ON " + t + " (CODE)" + term);
        out.push_back("CREATE INDEX IX_" + t + "_NAME ON " + t + " (NAME)" + term);
        // Holds for T0, T10 up to T990: 100 views and 100 procedures.
        if (i % 10 == 0) {
            out.push_back("CREATE VIEW V_" + t + " AS SELECT ID, CODE, NAME FROM " + t + " WHERE QTY > 0" + term);
            // Must be tested before tsql, which is true for this dialect as well.
            if (dialect == kAnywhere) {
                out.push_back("CREATE PROCEDURE P_" + t + " (IN ID INTEGER)\nBEGIN\n  UPDATE " + t +
                              " SET QTY = QTY + 1 WHERE ID = ID;\n  SELECT ID, NAME FROM " + t + " WHERE ID = ID;\nEND" +
                              term);
            } else if (tsql) {
                out.push_back("CREATE PROCEDURE P_" + t + " @ID INTEGER AS\nBEGIN\n  UPDATE " + t +
                              " SET QTY = QTY + 1 WHERE ID = @ID\n  SELECT ID, NAME FROM " + t + " WHERE ID = @ID\nEND" + term);
            } else {
                // The Firebird procedure body contains semicolons, so the terminator becomes ^
                // until the procedure ends and is then set back for the statements that follow.
                out.push_back("SET TERM ^ ;");
                out.push_back("CREATE PROCEDURE P_" + t + " (ID INTEGER) AS\nBEGIN\n  UPDATE " + t +
                              " SET QTY = QTY + 1 WHERE ID = :ID;\nEND^");
                out.push_back("SET TERM ; ^");
            }
        }
    }
}

// Parses the script into a fresh model and returns the milliseconds of ParseScript alone; setting
// up and freeing the model stay outside. P is any parser built from a TObjs pointer that has these
// two callbacks. The model is declared before the parser, so it outlives it.
template <class P>
double Parse(const TStrings& script, TDatabaseType type, size_t& tables) {
    TObjs objs;
    objs.SetDatabaseType(type);
    P p(&objs);
    // A parse message goes to stderr and does not end the run; a table count below 1,000 in the
    // results is the other sign of trouble.
    p.OnErrorMessage = [](TObjectBase*, const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); };
    p.OnLogNextLine = [](TObjectBase*, const std::string&) {};
    const auto t0 = std::chrono::steady_clock::now();
    p.ParseScript(script, &objs);
    const auto t1 = std::chrono::steady_clock::now();
    tables = static_cast<size_t>(objs.Tables.Count());
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

}  // namespace

int main() {
    TStrings tsql, fb, asa;
    // The scripts are generated once, outside the timing, and the Transact-SQL text is used for
    // both the SQL Server and the Sybase ASE parser.
    Generate(kTsql, tsql);
    Generate(kFirebird, fb);
    Generate(kAnywhere, asa);
    size_t nt = 0, nf = 0;
    // the first round warms the heap; the best of three rounds counts
    double ms = 1e30, fbms = 1e30, asems = 1e30, asams = 1e30;
    size_t na = 0, nw = 0;
    // The four parsers take turns within a round, so a passing load on the machine is less likely
    // to fall on one of them in every round.
    for (int round = 0; round < 4; ++round) {
        const double a = Parse<TMSSQLParser>(tsql, dbMSSQL, nt);
        const double b = Parse<TIbParser>(fb, dbInterBase, nf);
        const double c = Parse<TASEParser>(tsql, dbSybaseASE, na);
        const double d = Parse<TASAParser>(asa, dbSybaseASA, nw);
        if (round == 0) continue;
        asams = std::min(asams, d);
        asems = std::min(asems, c);
        ms = std::min(ms, a);
        fbms = std::min(fbms, b);
    }
    std::printf("Transact-SQL: %zu tables in %.1f ms\n", nt, ms);
    std::printf("Firebird DDL: %zu tables in %.1f ms\n", nf, fbms);
    // A Firebird time of zero prints a ratio of 0.00 instead of dividing by it.
    std::printf("ratio: %.2f (target at most 2)\n", fbms > 0 ? ms / fbms : 0.0);
    std::printf("Sybase ASE: %zu tables in %.1f ms, ratio %.2f (target at most 2)\n", na, asems,
                fbms > 0 ? asems / fbms : 0.0);
    std::printf("SQL Anywhere: %zu tables in %.1f ms, ratio %.2f (target at most 2)\n", nw, asams,
                fbms > 0 ? asams / fbms : 0.0);
    return 0;
}
