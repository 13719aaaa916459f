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
    size_t i = 0;
    const auto blanks = [&] {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    };
    const auto word = [&](const char* w) {
        blanks();
        const size_t n = std::char_traits<char>::length(w);
        if (i + n > text.size() || UpperCase(text.substr(i, n)) != w ||
            (i + n < text.size() && static_cast<unsigned char>(text[i + n]) > ' '))
            return false;
        i += n;
        return true;
    };
    if (!word("ALTER")) return {};
    word("ONLINE");
    word("IGNORE");
    if (!word("TABLE")) return {};
    blanks();
    std::string name;
    if (i < text.size() && text[i] == '`') {
        for (++i; i < text.size(); ++i) {
            if (text[i] == '`') {
                if (i + 1 < text.size() && text[i + 1] == '`') ++i;
                else break;
            }
            name += text[i];
        }
    } else {
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '$' ||
                                   static_cast<unsigned char>(text[i]) >= 0x80))
            name += text[i++];
    }
    return UpperCase(name);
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
    // the tables whose rows the script's ALTER TABLE statements meet, and the columns it names
    // there (every column where it converts the table's character set): the values it converts
    std::map<std::string, std::vector<TScratchColumn>> columns;  // of each base table the script alters
    std::map<std::string, std::set<std::string>> converted;      // their columns the statements name
    for (const auto& s : r.Steps) {
        const std::string t = AlteredTable(s.Text);
        if (!t.empty() && texts.count(t) && relations[t].kind == "BASE TABLE") columns[t];
    }
    if (!columns.empty()) {
        for (const auto& row : r.Rows("SELECT TABLE_NAME, COLUMN_NAME, IS_GENERATED, DATA_TYPE, "
                                      "COALESCE(CHARACTER_OCTET_LENGTH, 0) FROM information_schema.COLUMNS WHERE "
                                      "TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, ORDINAL_POSITION")) {
            if (row.size() < 5) continue;
            const auto it = columns.find(UpperCase(row[0]));
            if (it == columns.end()) continue;
            static const std::set<std::string> blobs = {"tinytext", "text", "mediumtext", "longtext", "tinyblob", "blob",
                                                        "mediumblob", "longblob", "json", "geometry"};
            static const std::set<std::string> numbers = {"tinyint", "smallint", "mediumint", "int", "bigint",
                                                          "decimal", "float", "double", "bit"};
            it->second.push_back({row[1], UpperCase(row[2]) != "NEVER",
                                  blobs.count(row[3]) > 0 || std::strtoll(row[4].c_str(), nullptr, 10) > 512,
                                  numbers.count(row[3]) > 0});
        }
        for (const auto& s : r.Steps) {
            const std::string t = AlteredTable(s.Text);
            if (!columns.count(t)) continue;
            const bool all = UpperCase(s.Text).find(" CONVERT TO ") != std::string::npos;
            std::set<std::string> names;
            MySQLNamesIn(s.Text, names);
            for (const auto& c : columns[t])
                if (all || names.count(UpperCase(c.name))) converted[t].insert(UpperCase(c.name));
        }
    }
    // the scratch database: of the target's character set, named for this connection and held
    // by a lock of its name while it stands
    const std::string scratch = "qx_rehearsal_" + one("SELECT CONNECTION_ID()");
    std::string charset;
    for (const auto& row : r.Rows("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                  "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"))
        if (row.size() >= 2) charset = " CHARACTER SET " + row[0] + " COLLATE " + row[1];
    const std::string lock = "'" + scratch + "'";
    one("SELECT GET_LOCK(" + lock + ", 0)");
    // what comparisons whose connections are gone left: their locks are free
    for (const auto& row : r.Rows("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE "
                                  "'qx\\_rehearsal\\_%'")) {
        if (row.empty() || row[0] == scratch || row[0].find_first_not_of("0123456789", 13) != std::string::npos ||
            row[0].size() == 13)
            continue;
        if (one("SELECT IS_FREE_LOCK('" + row[0] + "')") != "1") continue;
        try {
            r.Run("DROP DATABASE IF EXISTS " + MySQLBackQuoted(row[0]));
            r.Log("Dropped the scratch database " + row[0] + ", which a comparison whose connection is gone left.");
        } catch (const std::exception& e) {
            r.Log("The scratch database " + row[0] + ", which a comparison whose connection is gone left, cannot be "
                  "dropped: " + e.what());
        }
    }
    try {
        r.Run("DROP DATABASE IF EXISTS " + MySQLBackQuoted(scratch));
        r.Run("CREATE DATABASE " + MySQLBackQuoted(scratch) + charset);
    } catch (const std::exception& e) {
        one("SELECT RELEASE_LOCK(" + lock + ")");
        r.CannotRehearse("the login may not make the scratch database " + scratch +
                         " on the target's server, in which MariaDB, which cannot undo DDL, proves the script "
                         "first (" + std::string(e.what()) + ")");
        return;
    }
    const std::string checks = one("SELECT @@foreign_key_checks");
    const std::string restoreChecks = "SET foreign_key_checks = " + (checks.empty() ? std::string("1") : checks);
    const std::string mode = one("SELECT @@SESSION.sql_mode");
    const std::string constraintChecks = one("SELECT @@check_constraint_checks");
    int ran = 0, rows = 0;
    const std::string qdb = MySQLBackQuoted(database), qscratch = MySQLBackQuoted(scratch);
    // a distinct tuple of the table's converted columns, as the partition of a window
    const auto partition = [&](const std::string& t, const std::string& alias) {
        std::string p;
        for (const auto& c : columns[t])
            if (converted[t].count(UpperCase(c.name)))
                p += (p.empty() ? "" : ", ") + DistinctForm(c, alias + "." + MySQLBackQuoted(c.name));
        return p;
    };
    try {
        r.Run("USE " + qscratch);
        r.Run("SET foreign_key_checks = 0");
        // sequences, tables, then views in the order they can be made
        std::vector<std::string> views;
        for (const std::string pass : {"SEQUENCE", "TABLE"})
            for (const auto& [n, text] : texts) {
                const std::string& kind = relations[n].kind;
                if (kind == "VIEW" || (pass == "SEQUENCE") != (kind == "SEQUENCE")) continue;
                r.Run(text);
            }
        // one of the target's rows for each tuple of the values the script converts, copied as
        // they stand (no mode of the session changes them, no check or key refuses them) and
        // read without a lock the target's users would wait for
        r.Run("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'");
        if (!constraintChecks.empty()) r.Run("SET SESSION check_constraint_checks = 0");
        for (const auto& [t, names] : converted) {
            // named one by one: an invisible column is no part of *
            std::string list, inner;
            for (const auto& c : columns[t])
                if (!c.generated) {
                    list += (list.empty() ? "" : ", ") + MySQLBackQuoted(c.name);
                    inner += "qx_t." + MySQLBackQuoted(c.name) + ", ";
                }
            const std::string qt = MySQLBackQuoted(relations[t].name);
            const std::string copy = "INSERT INTO " + qscratch + "." + qt + " (" + list + ") SELECT " + list +
                                     " FROM (SELECT " + inner + "ROW_NUMBER() OVER (PARTITION BY " +
                                     partition(t, "qx_t") + ") AS qx_n FROM " + qdb + "." + qt +
                                     " qx_t) qx_rows WHERE qx_n = 1";
            try {
                r.Run("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
                r.Run(copy);
            } catch (const std::exception&) {
                r.Run(copy);  // a server that logs statements as they stand reads as it must
            }
            rows += std::atoi(one("SELECT COUNT(*) FROM " + qscratch + "." + qt).c_str());
        }
        r.Run("SET SESSION sql_mode = " + Literal(mode));
        if (!constraintChecks.empty()) r.Run("SET SESSION check_constraint_checks = " + constraintChecks);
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
        r.Run(restoreChecks);
        for (const TRehearsalStep& s : r.Steps) {
            if (s.Statement->StatType == st_Commit) continue;
            const std::string t = AlteredTable(s.Text);
            const bool withRows = converted.count(t) > 0;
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
                const std::string word = AsOfTarget(e.what(), scratch, database);
                if (!withRows || !RefusedByRows(e.what())) {
                    r.Refuse(s, word);
                    break;
                }
                // the rows: those of the target that hold the copied row the engine stopped at, or the
                // value it names
                TRefusedRows refused{relations[t].name, {}, {}, -1};
                refused.Column = RefusedColumn(e.what());
                if (refused.Column.empty() && s.Statement->ObjType == dboField) refused.Column = s.Statement->ObjName;
                try {
                    const std::string message = e.what();
                    const size_t at = message.rfind(" at row ");
                    const std::string qt = MySQLBackQuoted(relations[t].name);
                    std::string match, shown;
                    if (at != std::string::npos) {
                        const long long n = std::atoll(message.c_str() + at + 8);
                        // the copy's n-th row as the engine read it (all of it: a covering index would
                        // read another order), its converted columns named (an invisible one too)
                        std::string named;
                        int v = 0;
                        for (const auto& c : columns[t]) {
                            if (!converted[t].count(UpperCase(c.name))) continue;
                            const std::string q = MySQLBackQuoted(c.name), alias = "qx_v" + std::to_string(++v);
                            named += ", qx_s." + q + " AS " + alias;
                            match += std::string(match.empty() ? "" : " AND ") + "CAST(qx_t." + q +
                                     " AS BINARY) <=> CAST(qx_r." + alias + " AS BINARY)";
                            shown += std::string(shown.empty() ? "" : ", ', ', ") + "'" + c.name + " = ', " +
                                     (c.number ? "COALESCE(qx_r." + alias + ", 'NULL')"
                                               : "LEFT(QUOTE(qx_r." + alias + "), 60)");
                        }
                        const std::string row = "(SELECT qx_s.*" + named + " FROM " + qscratch + "." + qt + " qx_s LIMIT " +
                                                std::to_string(n > 0 ? n - 1 : 0) + ", 1) qx_r";
                        if (!shown.empty()) refused.Value = one("SELECT CONCAT(" + shown + ") FROM " + row);
                        if (!match.empty())
                            refused.Rows = std::atoll(
                                one("SELECT COUNT(*) FROM " + qdb + "." + qt + " qx_t JOIN " + row + " ON " + match).c_str());
                    } else if (const std::string value = Quoted(message, "value: ", '\'');
                               !value.empty() && !refused.Column.empty()) {
                        const std::string q = MySQLBackQuoted(refused.Column);
                        refused.Value = refused.Column + " = '" + value + "'";
                        refused.Rows = std::atoll(one("SELECT COUNT(*) FROM " + qdb + "." + qt + " WHERE CAST(" + q +
                                                      " AS BINARY) = CAST(" + Literal(value) +
                                                      " AS BINARY)")
                                                      .c_str());
                    }
                    if (refused.Rows == 0) refused.Rows = -1;  // the copy no longer reads as the target's
                } catch (const std::exception&) {
                }
                r.RefuseOnRows(s, refused, word);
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
            r.CannotRehearse("the session does not return from the scratch database " + scratch + " (" + stuck + ")");
        return;
    }
    r.Log("Rehearsed " + std::to_string(ran) + " statements in the scratch database " + scratch + " (" +
          std::to_string(texts.size()) + " of the target's tables, views and sequences; " + std::to_string(rows) +
          " of their rows, one for each value the script converts), dropped.");
}

}  // namespace qx::dbc
