// The rehearsal of a MariaDB change script. MariaDB cannot undo DDL, so the
// script runs first in a scratch database the comparer makes on the target's
// server and drops afterwards: it holds, as the target has them and without
// their rows, the tables, views and sequences the script names, the tables a
// foreign key joins to those tables either way (whose own foreign keys may
// then reference a table that is not there, as MariaDB allows) and what the
// views read, with the stored routines those texts call.
#include <algorithm>
#include <map>
#include <set>

#include "dbcDBEngine.h"
#include "dbcMySQLParser.h"
#include "dbcRehearsal.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

namespace {

// A CREATE text of the target made to stand in the scratch database: a view without its
// definer, which only the login that makes it may be. The server names the target's own objects
// without its database (they are copied), and what it names with it (a default's sequence)
// stays the target's: in the scratch database it need only stand.
std::string ForScratch(std::string text) {
    if (const size_t d = text.find(" DEFINER="); d != std::string::npos && d < text.find(" VIEW ")) {
        size_t e = d + 9;
        // user@host, each part in back quotes or bare
        for (int part = 0; part < 2 && e < text.size(); ++part) {
            if (text[e] == '`') {
                for (++e; e < text.size(); ++e)
                    if (text[e] == '`') {
                        if (e + 1 < text.size() && text[e + 1] == '`') ++e;
                        else break;
                    }
                ++e;
            } else {
                while (e < text.size() && text[e] != '@' && text[e] != ' ') ++e;
            }
            if (part == 0 && e < text.size() && text[e] == '@') ++e;
        }
        text.erase(d, e - d);
    }
    return text;
}

struct TScratchRelation {
    std::string name, kind;  // as listed: BASE TABLE, VIEW, SEQUENCE, SYSTEM VERSIONED
};

}  // namespace

void MySQLRehearse(TScriptRehearsal& r) {
    const auto one = [&](const std::string& sql) {
        const auto rows = r.Rows(sql);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    };
    const std::string database = one("SELECT DATABASE()");
    if (database.empty()) {
        r.CannotRehearse("the connection names no database");
        return;
    }
    // what the script names, and what stands with it
    std::map<std::string, TScratchRelation> relations;  // by upper-cased name
    for (const auto& row : r.Rows("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                  "DATABASE()"))
        if (row.size() >= 2) relations[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
    std::multimap<std::string, std::string> joined;  // both ways
    for (const auto& row : r.Rows("SELECT TABLE_NAME, REFERENCED_TABLE_NAME FROM "
                                  "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() "
                                  "AND UNIQUE_CONSTRAINT_SCHEMA = DATABASE()"))
        if (row.size() >= 2) {
            joined.emplace(UpperCase(row[0]), UpperCase(row[1]));
            joined.emplace(UpperCase(row[1]), UpperCase(row[0]));
        }
    std::set<std::string> named;
    for (const auto& s : r.Steps) MySQLNamesIn(s.Text, named);
    // a name the script holds brings its foreign-key neighbours, a view what it reads
    std::vector<std::pair<std::string, bool>> wanted;
    for (const auto& n : named)
        if (relations.count(n)) wanted.emplace_back(n, true);
    std::set<std::string> copied;
    std::map<std::string, std::string> texts;  // the CREATE text of each relation copied
    while (!wanted.empty()) {
        const auto [n, byScript] = wanted.back();
        wanted.pop_back();
        if (byScript)
            for (auto [it, end] = joined.equal_range(n); it != end; ++it) wanted.emplace_back(it->second, false);
        if (!copied.insert(n).second) continue;
        const TScratchRelation& rel = relations[n];
        const std::string what = rel.kind == "VIEW" ? "VIEW" : rel.kind == "SEQUENCE" ? "SEQUENCE" : "TABLE";
        const auto rows = r.Rows("SHOW CREATE " + what + " " + MySQLBackQuoted(database) + "." + MySQLBackQuoted(rel.name));
        if (rows.empty() || rows.front().size() < 2) continue;
        texts[n] = ForScratch(rows.front()[1]);
        // a view is made only over what it reads (the server names the target's own without its database)
        if (what == "VIEW") {
            std::set<std::string> read;
            MySQLNamesIn(texts[n], read);
            for (const auto& x : read)
                if (x != n && relations.count(x)) wanted.emplace_back(x, false);
        }
    }
    // the stored routines the script or a copied text calls, and those they call: MariaDB makes no
    // view that calls a function it lacks
    std::map<std::string, std::pair<std::string, std::string>> routines;  // by upper-cased name: name, kind
    for (const auto& row : r.Rows("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                  "ROUTINE_SCHEMA = DATABASE()"))
        if (row.size() >= 2) routines[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
    std::map<std::string, std::string> routineTexts;
    if (!routines.empty()) {
        std::set<std::string> calls = named;
        for (const auto& [n, text] : texts) MySQLNamesIn(text, calls);
        std::vector<std::string> due;
        for (const auto& n : calls)
            if (routines.count(n)) due.push_back(n);
        while (!due.empty()) {
            const std::string n = due.back();
            due.pop_back();
            if (routineTexts.count(n)) continue;
            const auto& [name, kind] = routines[n];
            const auto rows = r.Rows("SHOW CREATE " + kind + " " + MySQLBackQuoted(database) + "." + MySQLBackQuoted(name));
            routineTexts[n] = rows.empty() || rows.front().size() < 3 ? std::string() : ForScratch(rows.front()[2]);
            std::set<std::string> called;
            MySQLNamesIn(routineTexts[n], called);
            for (const auto& c : called)
                if (routines.count(c) && !routineTexts.count(c)) due.push_back(c);
        }
    }
    // the scratch database: of the target's character set, named for this connection, so
    // that one of the name is a leftover of a connection that is gone
    const std::string scratch = "qx_rehearsal_" + one("SELECT CONNECTION_ID()");
    std::string charset;
    for (const auto& row : r.Rows("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                  "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"))
        if (row.size() >= 2) charset = " CHARACTER SET " + row[0] + " COLLATE " + row[1];
    try {
        r.Run("DROP DATABASE IF EXISTS " + MySQLBackQuoted(scratch));
        r.Run("CREATE DATABASE " + MySQLBackQuoted(scratch) + charset);
    } catch (const std::exception& e) {
        r.CannotRehearse("the login may not make the scratch database " + scratch +
                         " on the target's server, in which MariaDB, which cannot undo DDL, proves the script "
                         "first (" + std::string(e.what()) + ")");
        return;
    }
    const std::string checks = one("SELECT @@foreign_key_checks");
    int ran = 0;
    try {
        r.Run("USE " + MySQLBackQuoted(scratch));
        r.Run("SET foreign_key_checks = 0");
        // sequences, tables, then views in the order they can be made
        std::vector<std::string> views;
        for (const std::string pass : {"SEQUENCE", "TABLE"})
            for (const auto& [n, text] : texts) {
                const std::string& kind = relations[n].kind;
                if (kind == "VIEW" || (pass == "SEQUENCE") != (kind == "SEQUENCE")) continue;
                r.Run(text);
            }
        for (const auto& [n, text] : routineTexts)
            if (!text.empty()) r.Run(text);
        for (const auto& [n, text] : texts)
            if (relations[n].kind == "VIEW") views.push_back(text);
        for (size_t left = views.size() + 1; !views.empty() && views.size() < left;) {
            left = views.size();
            std::vector<std::string> later;
            for (const auto& v : views) {
                try {
                    r.Run(v);
                } catch (const std::exception&) {
                    later.push_back(v);
                }
            }
            views.swap(later);
        }
        if (!views.empty()) r.Run(views.front());  // the engine's word on a view that cannot be copied
        r.Run("SET foreign_key_checks = " + (checks.empty() ? std::string("1") : checks));
        for (const TRehearsalStep& s : r.Steps) {
            if (s.Statement->StatType == st_Commit) continue;
            try {
                r.Run(s.Text);
                ++ran;
            } catch (const std::exception& e) {
                r.Refuse(s, e.what());
                break;
            }
        }
    } catch (const std::exception& e) {
        if (r.Outcome == TScriptRehearsal::Proven)
            r.CannotRehearse("the scratch database " + scratch + " cannot be given the target's tables (" +
                             std::string(e.what()) + ")");
    }
    // back to the target, whatever happened; a session that cannot go back runs nothing
    std::string stuck;
    for (const std::string& sql : {"USE " + MySQLBackQuoted(database),
                                   "SET foreign_key_checks = " + (checks.empty() ? std::string("1") : checks),
                                   "DROP DATABASE IF EXISTS " + MySQLBackQuoted(scratch)}) {
        try {
            r.Run(sql);
        } catch (const std::exception& e) {
            if (stuck.empty()) stuck = sql + ": " + e.what();
        }
    }
    if (!stuck.empty()) {
        if (r.Outcome == TScriptRehearsal::Proven)
            r.CannotRehearse("the session does not return from the scratch database " + scratch + " (" + stuck + ")");
        return;
    }
    r.Log("Rehearsed " + std::to_string(ran) + " statements in the scratch database " + scratch + " (" +
          std::to_string(texts.size()) + " of the target's tables, views and sequences), dropped.");
}

}  // namespace qx::dbc
