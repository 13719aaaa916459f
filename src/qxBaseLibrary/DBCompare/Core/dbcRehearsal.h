// A written change script is proven before the target sees its first statement:
// it runs on a workspace its engine offers (the engine descriptor's Rehearse: a
// transaction rolled back, or a scratch database of the engine's own), where every
// statement that converts or checks existing rows meets the target's own values,
// and a refused statement refuses the script, naming it, the table, column and
// rows it stopped at and the engine's word. A refused or unproven script keeps no
// statement, so nothing of it runs. A script is called proven only when every
// statement was rehearsed; the statements that were not are named with the reason.
//
// Where the rehearsal runs the script on the target itself (its statements take
// their locks there) it waits for the run (TSQLExec::ExecuteScript); elsewhere it
// is the comparison's last step. It runs on the executor's connection, where the
// engine's rehearsal may open further sessions of the target for its own threads.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dbcClasses.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

class TDBComparer;
class TSQLExec;
class TDBCCustomConnection;

// A statement of the script that reaches the server.
struct TRehearsalStep {
    const TStatement* Statement = nullptr;
    int Number = 0;    // its place among the script's statements, from 1
    std::string Text;  // as the executor sends it
};

// Where the target's rows refused a statement or a check: the table and column, how many rows
// (-1: not counted), the value it stopped at as the first of them holds it ("c = 'x'"; several
// columns "a = 1, b = 'x'"), and the keys of the first rows that hold it ("id = 2; id = 5"; ""
// where they were not read, Keyless where the table has no key to name them by).
struct TRefusedRows {
    std::string Table, Column, Value;
    int64_t Rows = -1;
    std::string At;
    bool Keyless = false;
};
// The rows of a refusal as a message names them: "table t, column c, 2 rows (c = 'x' at id = 2;
// id = 5)"; "(c = 'x'; the table has no key)".
std::string RefusedRowsText(const TRefusedRows& rows);

// A column a refusal names the values of: its name, and whether they are numbers (shown as they
// stand; anything else quoted and cut short).
struct TShownColumn {
    std::string Name;
    bool Number = false;
};
using TReadRows = std::vector<std::vector<std::optional<std::string>>>;  // NULL as nullopt
// The rows of a refusal from the first rows a query read, each the key's values and then the
// columns' values: the first row's values, and the keys of the first rows (at most three) that
// hold the same ones; of every row read where the query read only rows of the value the check
// stopped at (oneValue: a unique key's, which its collation may tell apart). Keyless where key
// is empty.
TRefusedRows RefusedRowsOf(const std::string& table, const std::string& column, int64_t rows,
                           const std::vector<TShownColumn>& key, const std::vector<TShownColumn>& columns,
                           const TReadRows& read, bool oneValue);

class TScriptRehearsal {
public:
    TScriptRehearsal(TSQLExec& exec, TDBCCustomConnection& connection) : Exec(exec), Connection(connection) {}

    // Runs a statement on the target's connection; throws the engine's error.
    void Run(const std::string& sql) { RunOn(Connection, sql); }
    // The rows of a query as texts (NULL as an empty text); throws the engine's error.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) { return RowsOn(Connection, sql); }
    // The same on another connection (an engine's second session of the target).
    static void RunOn(TDBCCustomConnection& connection, const std::string& sql);
    static std::vector<std::vector<std::string>> RowsOn(TDBCCustomConnection& connection, const std::string& sql);
    // The engine refused a step: the comparison is refused with its word.
    void Refuse(const TRehearsalStep& step, const std::string& message);
    // The engine refused a step on the target's rows: the refusal names them too.
    void RefuseOnRows(const TRehearsalStep& step, const TRefusedRows& rows, const std::string& message);
    // What the script does breaks rows that no single statement is refused for (a check whose
    // function it changes): the refusal in the rehearsal's own words.
    void RefuseScript(const std::string& why);
    // The workspace cannot be had: the script is not run unproven.
    void CannotRehearse(const std::string& why);
    // A step the rehearsal does not run, and why: the script is then not called proven.
    void Pass(const TRehearsalStep& step, const std::string& why);
    // A line of the log (what the rehearsal did).
    void Log(const std::string& line) { LogLines.push_back(line); }

    TSQLExec& Exec;
    TDBCCustomConnection& Connection;
    std::vector<TRehearsalStep> Steps;
    enum TOutcome { Proven, Refused, Unproven } Outcome = Proven;
    std::string Error;  // the error of a refused or unproven script
    // What follows the error: whether the script is still to be written or to be run.
    std::string Tail = "Nothing of the script is written.";
    std::vector<std::pair<int, std::string>> Passed;  // step numbers not rehearsed, with the reason
    // Set by an engine where the target's rows refused the step that failed: what the refusal names.
    std::optional<TRefusedRows> StoppedAt;
    std::vector<std::string> LogLines;
    // Where the engine cannot undo DDL: the target's structure as the rehearsal read it, which a run
    // that fails anyway is put back to (the executor keeps it).
    TStructureBefore Before;
};

// An engine's message as a rehearsal tells it: one line, without the driver's marks before it.
std::string RehearsalEngineWord(const std::string& message);

// How a script is proven in one transaction on the target that is rolled back.
struct TRolledBackRehearsal {
    // Why INSERT, UPDATE and DELETE are not run (Firebird's do not see the DDL of their own
    // transaction); none: they run too.
    const char* PassesDataStatements = nullptr;
    // A statement after a COMMIT of the script that failed only because the COMMIT was passed
    // over (PostgreSQL lets no transaction use a value it gave an enum type): it and what follows
    // are not rehearsed, rather than refused. None: every failure refuses.
    bool (*SparedByCommit)(const TScriptRehearsal& r, const TRehearsalStep& failed, const std::string& message) = nullptr;
    // Runs a step the engine's way (PostgreSQL: a column's new type, which on failure names the
    // rows it stopped at in r.StoppedAt); throws the engine's error. None: r.Run(step.Text).
    void (*RunStep)(TScriptRehearsal& r, const TRehearsalStep& step) = nullptr;
    // Where a step failed: the target's rows it stopped at, read once the transaction is rolled
    // back and the steps before it have run again (so that their definitions hold); r.StoppedAt is
    // what the step itself found. None, or nullopt: the refusal names what the step found.
    std::optional<TRefusedRows> (*RowsRefused)(TScriptRehearsal& r, const TRehearsalStep& failed,
                                               const std::string& message) = nullptr;
    // Run after the last step, before the rollback: what the script does to rows no statement
    // meets (a check calling a function it changes); it refuses through r.
    void (*AfterSteps)(TScriptRehearsal& r) = nullptr;
    // Run before the rollback: the checks the engine defers to the commit.
    const char* Proof = nullptr;
};
// Runs the steps in one transaction and rolls it back. What the engine defers to
// the commit itself (Firebird: indexes built and keys checked on the rows) is not
// proven: only a commit would do it.
void RehearseRolledBack(TScriptRehearsal& r, const TRolledBackRehearsal& how);

// The executor's statements proven by its engine's rehearsal: false when they were
// refused or could not be proven, with the error (ending in tail) in error. Each line
// of what the rehearsal did goes to log; the seconds it took to seconds.
bool RehearseStatements(TSQLExec& exec, const std::string& tail, const std::function<void(const std::string&)>& log,
                        std::string& error, double& seconds);

// The comparer's last step: the script in the comparer's executor proven by its
// engine's rehearsal, where the engine has one and the executor reaches the
// target; an engine whose rehearsal runs on the target is left to the run
// (the executor's RehearseBeforeRun). False when it was refused or could not be
// proven: the error is the comparison's and the script keeps no statement.
bool RehearseScript(TDBComparer& cmp);

// The last line of defence of a run that failed after its rehearsal proved it, on an engine whose
// DDL cannot be undone (the executor's OnRunFailed, set by RehearseScript): the target is compared
// with the master again, and where its structure is the master's the run ends well. Otherwise what
// ran is put back by a script of its own, made from the structure the rehearsal read before the
// run (the objects the script touches) and rehearsed as any other, and run. What was done, and why
// the run failed, goes to the executor's log.
TRunRecovery RecoverFailedRun(TDBComparer& cmp, TSQLExec& exec, const TStatement& failed, const std::string& why);

}  // namespace qx::dbc
