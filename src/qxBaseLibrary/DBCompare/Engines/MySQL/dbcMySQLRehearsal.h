// The rehearsal of a MariaDB change script (dbcMySQLRehearsal.cpp), run by the
// engine's descriptor before the target sees the script's first statement.
// Where it runs on temporary copies of the target's tables it stands in for the
// engine on what a temporary table does otherwise than the target's: those
// rules are one table, each with the engine's reason and the case of the live
// test that holds it against the engine's own verdict.
#pragma once
#include <vector>

namespace qx::dbc {

class TScriptRehearsal;

// Proves the script in a scratch database on the target's server (Core/dbcRehearsal.h).
void MySQLRehearse(TScriptRehearsal& r);

// A rule of the rehearsal on temporary copies: what it does, why the engine does so on the
// target, and the case of MariaDBWholeScript.TemporaryCopiesComeToTheVerdictOfTheEngine that shows it.
struct TTemporaryRule {
    const char* Rule;
    const char* Why;
    const char* Case;
};
const std::vector<TTemporaryRule>& MySQLTemporaryRules();

}  // namespace qx::dbc
