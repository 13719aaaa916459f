// A written change script is proven before the target sees its first statement:
// the comparer runs it on a workspace its engine offers (the engine descriptor's
// Rehearse: a transaction rolled back, or a scratch database of the engine's own)
// and refuses the comparison, naming the statement and the engine's message, when
// the engine refuses a statement there. A refused or unproven script keeps no
// statement, so nothing of it runs.
#pragma once
#include <string>
#include <vector>

#include "dbcClasses.h"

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

class TScriptRehearsal {
public:
    TScriptRehearsal(TSQLExec& exec, TDBCCustomConnection& connection) : Exec(exec), Connection(connection) {}

    // Runs a statement on the target's connection; throws the engine's error.
    void Run(const std::string& sql);
    // The rows of a query as texts (NULL as an empty text); throws the engine's error.
    std::vector<std::vector<std::string>> Rows(const std::string& sql);
    // The engine refused a step: the comparison is refused with its word.
    void Refuse(const TRehearsalStep& step, const std::string& message);
    // The workspace cannot be had: the script is not run unproven.
    void CannotRehearse(const std::string& why);
    // A line of the comparer's log (what the rehearsal did, what it could not prove).
    void Log(const std::string& line) { LogLines.push_back(line); }

    TSQLExec& Exec;
    TDBCCustomConnection& Connection;
    std::vector<TRehearsalStep> Steps;
    enum TOutcome { Proven, Refused, Unproven } Outcome = Proven;
    std::string Error;  // the comparison's error of a refused or unproven script
    std::vector<std::string> LogLines;
};

// How a script is proven in one transaction on the target that is rolled back.
struct TRolledBackRehearsal {
    // INSERT, UPDATE and DELETE see the DDL of their own transaction and are run too
    // (Firebird's do not: they are left to the run).
    bool DataStatements = true;
    // A statement after a COMMIT of the script that failed only because the COMMIT was passed
    // over (PostgreSQL lets no transaction use a value it gave an enum type): the rehearsal
    // ends there unproven rather than refusing. None: every failure refuses.
    bool (*SparedByCommit)(const TScriptRehearsal& r, const TRehearsalStep& failed, const std::string& message) = nullptr;
    // Run before the rollback: the checks the engine defers to the commit.
    const char* Proof = nullptr;
};
// Runs the steps in one transaction and rolls it back. What the engine defers to
// the commit itself (Firebird: indexes built and keys checked on the rows) is not
// proven: only a commit would do it.
void RehearseRolledBack(TScriptRehearsal& r, const TRolledBackRehearsal& how);

// The comparer's last step: the script in the comparer's executor proven by its
// engine's rehearsal, where the engine has one and the executor reaches the
// target. False when it was refused or could not be proven: the error is the
// comparison's and the script keeps no statement.
bool RehearseScript(TDBComparer& cmp);

}  // namespace qx::dbc
