// The rehearsal of a MariaDB change script. MariaDB cannot undo DDL, so the
// script runs first in a scratch database the comparer makes on the target's
// server and drops afterwards: it holds, as the target has them, the tables,
// views and sequences the script names, the tables a foreign key joins to those
// tables either way (whose own foreign keys may then reference a table that is
// not there, as MariaDB allows) and what the views read, with the stored
// routines those texts call. A table the script alters holds one of the
// target's own rows for each value the script converts (each distinct tuple of
// the columns its statements name), so that what the rows refuse (a text made a
// number, an ENUM value dropped, a character set narrowed, a generated value out
// of range, a check) is refused there. The scratch database is named for its
// connection and held by a lock of that name while it stands: one whose lock is
// free was left by a connection that is gone, and the next rehearsal drops it.
#include <algorithm>
#include <cstdlib>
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

// The table an ALTER TABLE statement changes, upper-cased; empty for another statement.
std::string AlteredTable(const std::string& text) {
    const std::vector<TMySQLToken> tokens = MySQLTokens(text.substr(0, 400));
    size_t k = 0;
    const auto word = [&](const char* w) {
        if (k >= tokens.size() || tokens[k].kind != 'w' || UpperCase(tokens[k].text) != w) return false;
        ++k;
        return true;
    };
    if (!word("ALTER")) return {};
    word("ONLINE");
    word("IGNORE");
    if (!word("TABLE") || k >= tokens.size() || tokens[k].kind == 'p') return {};
    return UpperCase(tokens[k].text);
}

// A column of the target's as the rehearsal copies it.
struct TScratchColumn {
    std::string name;
    bool generated = false;  // its values are the server's: not copied
    bool long_ = false;      // a value may be longer than sorting reads
    bool number = false;     // shown as it stands, not quoted
};

// The form of a column a copy tells values apart by: their bytes (a long value by its digest,
// as sorting reads only the first bytes of one).
std::string DistinctForm(const TScratchColumn& c, const std::string& qualified) {
    if (c.long_) return "SHA2(CAST(" + qualified + " AS BINARY), 256), LENGTH(" + qualified + ")";
    return "CAST(" + qualified + " AS BINARY)";
}

// An engine message from the scratch database told as of the target: its database's name, and
// without the row of the copy it stopped at.
std::string AsOfTarget(std::string message, const std::string& scratch, const std::string& database) {
    for (size_t at; (at = message.find(scratch)) != std::string::npos;) message.replace(at, scratch.size(), database);
    if (const size_t at = message.rfind(" at row "); at != std::string::npos) {
        size_t e = at + 8;
        while (e < message.size() && std::isdigit(static_cast<unsigned char>(message[e]))) ++e;
        message.erase(at, e - at);
    }
    return message;
}

// Whether the engine refused a statement for what the rows hold rather than for its form.
bool RefusedByRows(const std::string& message) {
    return message.find(" at row ") != std::string::npos || message.find("Truncated incorrect") != std::string::npos ||
           (message.find("CONSTRAINT ") != std::string::npos && message.find(" failed for ") != std::string::npos) ||
           message.find("Duplicate entry") != std::string::npos;
}

// The text between the first quotes after a mark of a message ("value: 'x'", "column 'c'").
std::string Quoted(const std::string& message, const std::string& mark, char quote) {
    const size_t at = message.find(mark);
    if (at == std::string::npos) return {};
    const size_t b = at + mark.size();
    if (b >= message.size() || message[b] != quote) return {};
    const size_t e = message.find(quote, b + 1);
    return e == std::string::npos ? std::string() : message.substr(b + 1, e - b - 1);
}

// The column an engine message names ("for column 'c'", "for column `db`.`t`.`c`").
std::string RefusedColumn(const std::string& m) {
    const size_t at = m.find("for column ");
    if (at == std::string::npos) return {};
    size_t b = at + 11;
    if (b < m.size() && m[b] == '\'') {
        const size_t e = m.find('\'', b + 1);
        return e == std::string::npos ? std::string() : m.substr(b + 1, e - b - 1);
    }
    std::string last;
    while (b < m.size() && m[b] == '`') {
        const size_t e = m.find('`', b + 1);
        if (e == std::string::npos) break;
        last = m.substr(b + 1, e - b - 1);
        b = e + 1;
        if (b < m.size() && m[b] == '.') ++b;
        else break;
    }
    return last;
}

// A text as a literal of the session (backslashes and quotes escaped).
std::string Literal(const std::string& text) {
    std::string r = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'') r += '\\';
        r += c;
    }
    return r + "'";
}

// What a rehearsal in a scratch database knows of the target and of the copy it makes.
struct TScratch {
    explicit TScratch(TScriptRehearsal& rehearsal) : r(rehearsal) {}
    // The first column of the first row of a query ("" for none).
    std::string One(const std::string& sql) {
        const auto rows = r.Rows(sql);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }
    std::string Target(const std::string& t) { return MySQLBackQuoted(database) + "." + MySQLBackQuoted(relations[t].name); }
    std::string Copy(const std::string& t) { return MySQLBackQuoted(name) + "." + MySQLBackQuoted(relations[t].name); }

    TScriptRehearsal& r;
    std::string database, name;  // the target's, the scratch database's
    std::map<std::string, TScratchRelation> relations;  // the target's, by upper-cased name
    std::map<std::string, std::string> texts;           // the CREATE text of each relation copied
    std::map<std::string, std::string> routineTexts;    // ... and of each stored routine
    std::map<std::string, std::vector<TScratchColumn>> columns;  // of each base table the script alters
    std::map<std::string, std::set<std::string>> converted;      // their columns the statements name
};

// The tables, views and sequences the script names, those a foreign key joins to them either way
// and what the views read; the stored routines the script or a copied text calls, and those they
// call (MariaDB makes no view that calls a function it lacks).
void ReadWhatTheScriptNames(TScratch& x) {
    TScriptRehearsal& r = x.r;
    for (const auto& row : r.Rows("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                  "DATABASE()"))
        if (row.size() >= 2) x.relations[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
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
        if (x.relations.count(n)) wanted.emplace_back(n, true);
    std::set<std::string> copied;
    while (!wanted.empty()) {
        const auto [n, byScript] = wanted.back();
        wanted.pop_back();
        if (byScript)
            for (auto [it, end] = joined.equal_range(n); it != end; ++it) wanted.emplace_back(it->second, false);
        if (!copied.insert(n).second) continue;
        const TScratchRelation& rel = x.relations[n];
        const std::string what = rel.kind == "VIEW" ? "VIEW" : rel.kind == "SEQUENCE" ? "SEQUENCE" : "TABLE";
        const auto rows = r.Rows("SHOW CREATE " + what + " " + x.Target(n));
        if (rows.empty() || rows.front().size() < 2) continue;
        x.texts[n] = ForScratch(rows.front()[1]);
        // a view is made only over what it reads (the server names the target's own without its database)
        if (what == "VIEW") {
            std::set<std::string> read;
            MySQLNamesIn(x.texts[n], read);
            for (const auto& t : read)
                if (t != n && x.relations.count(t)) wanted.emplace_back(t, false);
        }
    }
    std::map<std::string, std::pair<std::string, std::string>> routines;  // by upper-cased name: name, kind
    for (const auto& row : r.Rows("SELECT ROUTINE_NAME, ROUTINE_TYPE FROM information_schema.ROUTINES WHERE "
                                  "ROUTINE_SCHEMA = DATABASE()"))
        if (row.size() >= 2) routines[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
    if (routines.empty()) return;
    std::set<std::string> calls = named;
    for (const auto& [n, text] : x.texts) MySQLNamesIn(text, calls);
    std::vector<std::string> due;
    for (const auto& n : calls)
        if (routines.count(n)) due.push_back(n);
    while (!due.empty()) {
        const std::string n = due.back();
        due.pop_back();
        if (x.routineTexts.count(n)) continue;
        const auto& [name, kind] = routines[n];
        const auto rows = r.Rows("SHOW CREATE " + kind + " " + MySQLBackQuoted(x.database) + "." + MySQLBackQuoted(name));
        x.routineTexts[n] = rows.empty() || rows.front().size() < 3 ? std::string() : ForScratch(rows.front()[2]);
        std::set<std::string> called;
        MySQLNamesIn(x.routineTexts[n], called);
        for (const auto& c : called)
            if (routines.count(c) && !x.routineTexts.count(c)) due.push_back(c);
    }
}

// The tables whose rows the script's ALTER TABLE statements meet, and the columns it names there
// (every column where it converts the table's character set): the values it converts.
void ReadConvertedColumns(TScratch& x) {
    for (const auto& s : x.r.Steps) {
        const std::string t = AlteredTable(s.Text);
        if (!t.empty() && x.texts.count(t) && x.relations[t].kind == "BASE TABLE") x.columns[t];
    }
    if (x.columns.empty()) return;
    static const std::set<std::string> blobs = {"tinytext", "text", "mediumtext", "longtext", "tinyblob", "blob",
                                                "mediumblob", "longblob", "json", "geometry"};
    static const std::set<std::string> numbers = {"tinyint", "smallint", "mediumint", "int", "bigint",
                                                  "decimal", "float", "double", "bit"};
    for (const auto& row : x.r.Rows("SELECT TABLE_NAME, COLUMN_NAME, IS_GENERATED, DATA_TYPE, "
                                    "COALESCE(CHARACTER_OCTET_LENGTH, 0) FROM information_schema.COLUMNS WHERE "
                                    "TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION")) {
        if (row.size() < 5) continue;
        const auto it = x.columns.find(UpperCase(row[0]));
        if (it == x.columns.end()) continue;
        it->second.push_back({row[1], UpperCase(row[2]) != "NEVER",
                              blobs.count(row[3]) > 0 || std::strtoll(row[4].c_str(), nullptr, 10) > 512,
                              numbers.count(row[3]) > 0});
    }
    for (const auto& s : x.r.Steps) {
        const std::string t = AlteredTable(s.Text);
        if (!x.columns.count(t)) continue;
        const bool all = UpperCase(s.Text).find(" CONVERT TO ") != std::string::npos;
        std::set<std::string> names;
        MySQLNamesIn(s.Text, names);
        for (const auto& c : x.columns[t])
            if (all || names.count(UpperCase(c.name))) x.converted[t].insert(UpperCase(c.name));
    }
}

// What comparisons whose connections are gone left: a scratch database whose lock is free.
void DropScratchOfGoneConnections(TScratch& x) {
    for (const auto& row : x.r.Rows("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
                                    "'qx\\_rehearsal\\_%'")) {
        if (row.empty() || row[0] == x.name || row[0].size() == 13 ||
            row[0].find_first_not_of("0123456789", 13) != std::string::npos)
            continue;
        if (x.One("SELECT IS_FREE_LOCK('" + row[0] + "')") != "1") continue;
        try {
            x.r.Run("DROP DATABASE IF EXISTS " + MySQLBackQuoted(row[0]));
            x.r.Log("Dropped the scratch database " + row[0] + ", which a comparison whose connection is gone left.");
        } catch (const std::exception& e) {
            x.r.Log("The scratch database " + row[0] + ", which a comparison whose connection is gone left, cannot "
                    "be dropped: " + e.what());
        }
    }
}

// A distinct tuple of a table's converted columns, as the partition of a window.
std::string Partition(TScratch& x, const std::string& t, const std::string& alias) {
    std::string p;
    for (const auto& c : x.columns[t])
        if (x.converted[t].count(UpperCase(c.name)))
            p += (p.empty() ? "" : ", ") + DistinctForm(c, alias + "." + MySQLBackQuoted(c.name));
    return p;
}

// One of the target's rows for each tuple of the values the script converts, copied as they stand
// (the session's mode and checks are the caller's to loosen) and read without a lock the target's
// users would wait for; the rows copied.
int CopyConvertedRows(TScratch& x) {
    int rows = 0;
    for (const auto& [t, names] : x.converted) {
        // named one by one: an invisible column is no part of *
        std::string list, inner;
        for (const auto& c : x.columns[t])
            if (!c.generated) {
                list += (list.empty() ? "" : ", ") + MySQLBackQuoted(c.name);
                inner += "qx_t." + MySQLBackQuoted(c.name) + ", ";
            }
        const std::string copy = "INSERT INTO " + x.Copy(t) + " (" + list + ") SELECT " + list + " FROM (SELECT " +
                                 inner + "ROW_NUMBER() OVER (PARTITION BY " + Partition(x, t, "qx_t") +
                                 ") AS qx_n FROM " + x.Target(t) + " qx_t) qx_rows WHERE qx_n = 1";
        try {
            x.r.Run("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
            x.r.Run(copy);
        } catch (const std::exception&) {
            x.r.Run(copy);  // a server that logs statements as they stand reads as it must
        }
        rows += std::atoi(x.One("SELECT COUNT(*) FROM " + x.Copy(t)).c_str());
    }
    return rows;
}

// The target's rows a statement on table t stopped at: those that hold the copied row the engine
// names ("at row n" of the copy, in the order it reads it), or the value it names; the column it
// names, else the statement's.
TRefusedRows RowsRefusedAt(TScratch& x, const std::string& t, const TRehearsalStep& s, const std::string& message) {
    TRefusedRows refused{x.relations[t].name, RefusedColumn(message), {}, -1};
    if (refused.Column.empty() && s.Statement->ObjType == dboField) refused.Column = s.Statement->ObjName;
    try {
        if (const size_t at = message.rfind(" at row "); at != std::string::npos) {
            const long long n = std::atoll(message.c_str() + at + 8);
            // the copy's n-th row as the engine read it (all of it: a covering index would read another
            // order), its converted columns named (an invisible one too)
            std::string named, match, shown;
            int v = 0;
            for (const auto& c : x.columns[t]) {
                if (!x.converted[t].count(UpperCase(c.name))) continue;
                const std::string q = MySQLBackQuoted(c.name), alias = "qx_v" + std::to_string(++v);
                named += ", qx_s." + q + " AS " + alias;
                match += std::string(match.empty() ? "" : " AND ") + "CAST(qx_t." + q + " AS BINARY) <=> CAST(qx_r." +
                         alias + " AS BINARY)";
                shown += std::string(shown.empty() ? "" : ", ', ', ") + "'" + c.name + " = ', " +
                         (c.number ? "COALESCE(qx_r." + alias + ", 'NULL')" : "LEFT(QUOTE(qx_r." + alias + "), 60)");
            }
            if (match.empty()) return refused;
            const std::string row = "(SELECT qx_s.*" + named + " FROM " + x.Copy(t) + " qx_s LIMIT " +
                                    std::to_string(n > 0 ? n - 1 : 0) + ", 1) qx_r";
            refused.Value = x.One("SELECT CONCAT(" + shown + ") FROM " + row);
            refused.Rows = std::atoll(x.One("SELECT COUNT(*) FROM " + x.Target(t) + " qx_t JOIN " + row + " ON " + match).c_str());
        } else if (const std::string value = Quoted(message, "value: ", '\''); !value.empty() && !refused.Column.empty()) {
            refused.Value = refused.Column + " = '" + value + "'";
            refused.Rows = std::atoll(x.One("SELECT COUNT(*) FROM " + x.Target(t) + " WHERE CAST(" +
                                            MySQLBackQuoted(refused.Column) + " AS BINARY) = CAST(" + Literal(value) +
                                            " AS BINARY)")
                                          .c_str());
        }
    } catch (const std::exception&) {
    }
    if (refused.Rows == 0) refused.Rows = -1;  // the copy no longer reads as the target's: not counted
    return refused;
}

}  // namespace

void MySQLRehearse(TScriptRehearsal& r) {
    TScratch x(r);
    x.database = x.One("SELECT DATABASE()");
    if (x.database.empty()) {
        r.CannotRehearse("the connection names no database");
        return;
    }
    ReadWhatTheScriptNames(x);
    ReadConvertedColumns(x);
    // the scratch database: of the target's character set, named for this connection and held
    // by a lock of its name while it stands
    x.name = "qx_rehearsal_" + x.One("SELECT CONNECTION_ID()");
    std::string charset;
    for (const auto& row : r.Rows("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                  "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"))
        if (row.size() >= 2) charset = " CHARACTER SET " + row[0] + " COLLATE " + row[1];
    const std::string lock = Literal(x.name);
    x.One("SELECT GET_LOCK(" + lock + ", 0)");
    DropScratchOfGoneConnections(x);
    const std::string qdb = MySQLBackQuoted(x.database), qscratch = MySQLBackQuoted(x.name);
    try {
        r.Run("DROP DATABASE IF EXISTS " + qscratch);
        r.Run("CREATE DATABASE " + qscratch + charset);
    } catch (const std::exception& e) {
        x.One("SELECT RELEASE_LOCK(" + lock + ")");
        r.CannotRehearse("the login may not make the scratch database " + x.name +
                         " on the target's server, in which MariaDB, which cannot undo DDL, proves the script "
                         "first (" + std::string(e.what()) + ")");
        return;
    }
    const std::string checks = x.One("SELECT @@foreign_key_checks");
    const std::string restoreChecks = "SET foreign_key_checks = " + (checks.empty() ? std::string("1") : checks);
    const std::string mode = x.One("SELECT @@SESSION.sql_mode");
    const std::string constraintChecks = x.One("SELECT @@check_constraint_checks");
    int ran = 0, rows = 0;
    try {
        r.Run("USE " + qscratch);
        r.Run("SET foreign_key_checks = 0");
        // sequences, tables, then views in the order they can be made
        for (const std::string pass : {"SEQUENCE", "TABLE"})
            for (const auto& [n, text] : x.texts) {
                const std::string& kind = x.relations[n].kind;
                if (kind == "VIEW" || (pass == "SEQUENCE") != (kind == "SEQUENCE")) continue;
                r.Run(text);
            }
        // the rows as they stand: no mode of the session changes them, no check or key refuses them
        r.Run("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'");
        if (!constraintChecks.empty()) r.Run("SET SESSION check_constraint_checks = 0");
        rows = CopyConvertedRows(x);
        r.Run("SET SESSION sql_mode = " + Literal(mode));
        if (!constraintChecks.empty()) r.Run("SET SESSION check_constraint_checks = " + constraintChecks);
        for (const auto& [n, text] : x.routineTexts)
            if (!text.empty()) r.Run(text);
        std::vector<std::string> views;
        for (const auto& [n, text] : x.texts)
            if (x.relations[n].kind == "VIEW") views.push_back(text);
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
        r.Run(restoreChecks);
        for (const TRehearsalStep& s : r.Steps) {
            if (s.Statement->StatType == st_Commit) continue;
            const std::string t = AlteredTable(s.Text);
            const bool withRows = x.converted.count(t) > 0;
            try {
                try {
                    r.Run(s.Text);
                } catch (const std::exception& e) {
                    // a foreign key made on the copied rows finds no row of the table it references (the
                    // comparison counted the target's rows that lack one): made without that check
                    if (!withRows || std::string(e.what()).find("Cannot add or update a child row") == std::string::npos)
                        throw;
                    r.Run("SET foreign_key_checks = 0");
                    r.Run(s.Text);
                    r.Run(restoreChecks);
                }
                ++ran;
            } catch (const std::exception& e) {
                const std::string word = AsOfTarget(e.what(), x.name, x.database);
                if (withRows && RefusedByRows(e.what())) r.RefuseOnRows(s, RowsRefusedAt(x, t, s, e.what()), word);
                else r.Refuse(s, word);
                break;
            }
        }
    } catch (const std::exception& e) {
        if (r.Outcome == TScriptRehearsal::Proven)
            r.CannotRehearse("the scratch database " + x.name + " cannot be given the target's tables (" +
                             std::string(e.what()) + ")");
    }
    // back to the target, whatever happened; a session that cannot go back runs nothing
    std::string stuck;
    std::vector<std::string> back = {"USE " + qdb, restoreChecks, "SET SESSION sql_mode = " + Literal(mode)};
    if (!constraintChecks.empty()) back.push_back("SET SESSION check_constraint_checks = " + constraintChecks);
    back.push_back("DROP DATABASE IF EXISTS " + qscratch);
    back.push_back("DO RELEASE_LOCK(" + lock + ")");
    for (const std::string& sql : back) {
        try {
            r.Run(sql);
        } catch (const std::exception& e) {
            if (stuck.empty()) stuck = sql + ": " + e.what();
        }
    }
    if (!stuck.empty()) {
        if (r.Outcome == TScriptRehearsal::Proven)
            r.CannotRehearse("the session does not return from the scratch database " + x.name + " (" + stuck + ")");
        return;
    }
    r.Log("Rehearsed " + std::to_string(ran) + " statements in the scratch database " + x.name + " (" +
          std::to_string(x.texts.size()) + " of the target's tables, views and sequences; " + std::to_string(rows) +
          " of their rows, one for each value the script converts), dropped.");
}

}  // namespace qx::dbc
