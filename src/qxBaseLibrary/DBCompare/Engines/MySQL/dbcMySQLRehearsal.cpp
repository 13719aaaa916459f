// The rehearsal of a MariaDB change script. MariaDB cannot undo DDL, so the
// script runs first in a scratch database the comparer makes on the target's
// server and drops afterwards: it holds, as the target has them, the tables,
// views and sequences the script names, the tables a foreign key joins to those
// tables either way (whose own foreign keys may then reference a table that is
// not there, as MariaDB allows) and what the views read, with the stored
// routines those texts call. A table the script alters holds one of the
// target's own rows for each value a statement converts otherwise than by keeping
// or narrowing it (each distinct tuple of those columns), so that what the rows
// refuse (a text made a number, an ENUM value dropped, a character set changed, a
// generated value out of range, a check) is refused there. What the copies hold
// too few rows to decide is counted on the target's own rows, as the definitions
// the script gives the columns at that statement hold them: a foreign key's rows,
// a unique key's, and the values a narrowing or a NOT NULL refuses. The copies are
// made as the engine holds the tables (the index it made for a foreign key stays
// its own). The scratch database is named for its
// connection and held by a lock of that name while it stands: one whose lock is
// free was left by a connection that is gone, and the next rehearsal drops it.
// The copies are temporary tables where they can stand for the script (a tenth
// of the cost of durable DDL; foreign keys and views, which they cannot hold,
// proven against them as they stand, by the rules of kTemporaryRules),
// else durable ones. On durable copies every statement is DDL the server makes
// durable, at about the run's cost: the work is shared among further sessions of
// the target's login, each set as the target's connection is: the copies are
// made and dropped beside each other, and each statement runs once the earlier
// ones whose tables, views, sequences or routines it names, reads or is joined to
// by a foreign key have run. On temporary copies each group of statements that
// share nothing runs on one session. The first refused statement in the script's
// order is the rehearsal's verdict.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "dbcConvert.h"
#include "dbcDBEngine.h"
#include "dbcMySQLParser.h"
#include "dbcMySQLRehearsal.h"
#include "dbcRehearsal.h"
#include "dbcSQL_Exec.h"

namespace qx::dbc {

namespace {

// The rehearsal's work is shared among at most this many sessions of the target's login (its own
// connection among them), one for each set of statements that share nothing or for each few copies
// of the target's tables, where there is work enough for each to pay for its connection.
constexpr size_t kMostSessions = 6;
constexpr size_t kCopiesPerSession = 4;
constexpr size_t kWorkPerSession = 8;  // copies and statements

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

// The table an ALTER TABLE, CREATE INDEX or DROP INDEX statement changes, upper-cased; empty for
// another statement.
std::string ChangedTable(const std::string& text) {
    if (std::string t = AlteredTable(text); !t.empty()) return t;
    const std::vector<TMySQLToken> tokens = MySQLTokens(text.substr(0, 600));
    const auto word = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == 'w' ? UpperCase(tokens[k].text) : std::string();
    };
    if (word(0) != "CREATE" && word(0) != "DROP") return {};
    size_t k = 1;
    while (k < tokens.size() && k < 6 && word(k) != "INDEX") ++k;
    if (word(k) != "INDEX") return {};
    while (k < tokens.size() && word(k) != "ON") ++k;
    if (k + 1 >= tokens.size() || tokens[k + 1].kind == 'p') return {};
    if (k + 2 < tokens.size() && tokens[k + 2].kind == 'p' && tokens[k + 2].text == ".") return {};
    return UpperCase(tokens[k + 1].text);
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

// A column's definition as a row check meets it: its type (COLUMN_TYPE, upper-cased) and collation
// ("" for no text); the name as the table has it.
struct TColumnDef {
    std::string name, type, collation;
    bool nullable = true;
};

// A session the rehearsal works on: the target's connection, or one opened beside it.
struct TSession {
    TDBCCustomConnection* c = nullptr;  // none: the session could not be had
    std::unique_ptr<TDBCCustomConnection> own;
    bool opened = false;  // tried
    void Run(const std::string& sql) { TScriptRehearsal::RunOn(*c, sql); }
    std::vector<std::vector<std::string>> Rows(const std::string& sql) { return TScriptRehearsal::RowsOn(*c, sql); }
    // The first column of the first row of a query ("" for none).
    std::string One(const std::string& sql) {
        const auto rows = Rows(sql);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }
};

// What a rehearsal in a scratch database knows of the target and of the copy it makes. Filled on
// the target's connection before the copy is made; read-only while the sessions work beside it.
struct TScratch {
    explicit TScratch(TScriptRehearsal& rehearsal) : r(rehearsal) { main.c = &rehearsal.Connection; }
    std::string Target(const std::string& t) const {
        return MySQLBackQuoted(database) + "." + MySQLBackQuoted(relations.at(t).name);
    }
    std::string Copy(const std::string& t) const {
        return MySQLBackQuoted(name) + "." + MySQLBackQuoted(relations.at(t).name);
    }
    const std::string& Kind(const std::string& t) const { return relations.at(t).kind; }
    bool Converted(const std::string& t, const std::string& column) const {
        const auto it = converted.find(t);
        return it != converted.end() && it->second.count(UpperCase(column)) > 0;
    }

    TScriptRehearsal& r;
    TSession main;               // the target's connection
    std::string database, name;  // the target's, the scratch database's
    std::map<std::string, TScratchRelation> relations;  // the target's, by upper-cased name
    std::multimap<std::string, std::string> joined;     // the target's foreign keys, both ways
    std::map<std::string, std::string> keyNames;        // their names, upper-cased: the table each stands on
    bool acrossDatabases = false;                       // a foreign key joins the database to another one
    std::set<std::string> routines;                     // the target's stored routines, upper-cased
    std::map<std::string, std::string> texts;           // the CREATE text of each relation copied
    std::map<std::string, std::string> routineTexts;    // ... and of each stored routine
    std::map<std::string, std::vector<TScratchColumn>> columns;  // of each base table the script alters
    std::map<std::string, std::set<std::string>> converted;      // their columns the statements name
    // The target's column definitions (of every base table of its database): by table, by
    // upper-cased column; and each table's key (its primary key, else a unique one of columns
    // that hold no NULL), upper-cased table: its columns as named.
    std::map<std::string, std::map<std::string, TColumnDef>> defs;
    std::map<std::string, std::vector<std::string>> rowKeys;
    // The conversions whose values are counted on the target instead of copied (a column narrowed,
    // made NOT NULL), by step index: checked before the step runs on the copies, on either road.
    struct TCounted {
        std::string table, column;  // upper-cased table, column as the target names it
        std::string where, word;    // the rows that refuse it, and the engine's word on them
    };
    std::map<size_t, std::vector<TCounted>> counted;
};

// The tables, views and sequences the script names, those a foreign key joins to them either way
// and what the views read; the stored routines the script or a copied text calls, and those they
// call (MariaDB makes no view that calls a function it lacks).
void ReadWhatTheScriptNames(TScratch& x) {
    TScriptRehearsal& r = x.r;
    for (const auto& row : r.Rows("SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                  "DATABASE()"))
        if (row.size() >= 2) x.relations[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
    for (const auto& row : r.Rows("SELECT TABLE_NAME, REFERENCED_TABLE_NAME, CONSTRAINT_NAME, CONSTRAINT_SCHEMA = "
                                  "UNIQUE_CONSTRAINT_SCHEMA FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                                  "CONSTRAINT_SCHEMA = DATABASE() OR UNIQUE_CONSTRAINT_SCHEMA = DATABASE()"))
        if (row.size() >= 4 && row[3] != "1") {
            x.acrossDatabases = true;
        } else if (row.size() >= 4) {
            x.joined.emplace(UpperCase(row[0]), UpperCase(row[1]));
            x.joined.emplace(UpperCase(row[1]), UpperCase(row[0]));
            x.keyNames[UpperCase(row[2])] = UpperCase(row[0]);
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
            for (auto [it, end] = x.joined.equal_range(n); it != end; ++it) wanted.emplace_back(it->second, false);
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
        if (row.size() >= 2) {
            routines[UpperCase(row[0])] = {row[0], UpperCase(row[1])};
            x.routines.insert(UpperCase(row[0]));
        }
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
    // each table's key, for naming the rows a check stops at: the primary key, else the first unique
    // key of columns that hold no NULL
    std::vector<std::pair<std::string, std::vector<std::string>>> keys;  // table, columns (in the order read)
    std::string last;
    bool whole = false;
    const auto keep = [&] {
        if (!keys.empty() && whole && !x.rowKeys.count(keys.back().first)) x.rowKeys[keys.back().first] = keys.back().second;
    };
    for (const auto& row : x.r.Rows("SELECT TABLE_NAME, INDEX_NAME, COLUMN_NAME, NULLABLE FROM "
                                    "information_schema.STATISTICS WHERE TABLE_SCHEMA = DATABASE() AND NON_UNIQUE = 0 "
                                    "ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX")) {
        if (row.size() < 4) continue;
        if (keys.empty() || row[0] + "\n" + row[1] != last) {
            keep();
            keys.emplace_back(UpperCase(row[0]), std::vector<std::string>());
            last = row[0] + "\n" + row[1];
            whole = true;
        }
        whole = whole && row[3] != "YES";
        keys.back().second.push_back(row[2]);
    }
    keep();
    static const std::set<std::string> blobs = {"tinytext", "text", "mediumtext", "longtext", "tinyblob", "blob",
                                                "mediumblob", "longblob", "json", "geometry"};
    static const std::set<std::string> numbers = {"tinyint", "smallint", "mediumint", "int", "bigint",
                                                  "decimal", "float", "double", "bit"};
    for (const auto& row : x.r.Rows("SELECT TABLE_NAME, COLUMN_NAME, IS_GENERATED, DATA_TYPE, "
                                    "COALESCE(CHARACTER_OCTET_LENGTH, 0), COLUMN_TYPE, COALESCE(COLLATION_NAME, ''), "
                                    "IS_NULLABLE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() ORDER BY "
                                    "TABLE_NAME, ORDINAL_POSITION")) {
        if (row.size() < 8) continue;
        x.defs[UpperCase(row[0])][UpperCase(row[1])] = {row[1], UpperCase(row[5]), row[6], row[7] == "YES"};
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
        if (x.main.One("SELECT IS_FREE_LOCK('" + row[0] + "')") != "1") continue;
        try {
            x.r.Run("DROP DATABASE IF EXISTS " + MySQLBackQuoted(row[0]));
            x.r.Log("Dropped the scratch database " + row[0] + ", which a comparison whose connection is gone left.");
        } catch (const std::exception& e) {
            x.r.Log("The scratch database " + row[0] + ", which a comparison whose connection is gone left, cannot "
                    "be dropped: " + e.what());
        }
    }
}

// The names a statement makes (CREATE ... name, RENAME ... TO name, ALTER TABLE ... RENAME name),
// upper-cased, into made; false where it makes something whose name this does not find, or
// something of the server's rather than of the database's (a database, a user).
bool NamesMade(const std::string& text, std::set<std::string>& made) {
    const std::vector<TMySQLToken> tokens = MySQLTokens(text);
    const auto word = [&](size_t k) {
        return k < tokens.size() && tokens[k].kind == 'w' ? UpperCase(tokens[k].text) : std::string();
    };
    // the name at k (of db.name its last part), into made
    const auto take = [&](size_t k) {
        if (k >= tokens.size() || tokens[k].kind == 'p') return false;
        if (k + 2 < tokens.size() && tokens[k + 1].kind == 'p' && tokens[k + 1].text == "." && tokens[k + 2].kind != 'p')
            k += 2;
        made.insert(UpperCase(tokens[k].text));
        return true;
    };
    static const std::set<std::string> kinds = {"TABLE", "VIEW", "FUNCTION", "PROCEDURE", "SEQUENCE", "TRIGGER",
                                                "EVENT", "PACKAGE", "INDEX"};
    static const std::set<std::string> servers = {"DATABASE", "SCHEMA", "USER", "ROLE", "SERVER", "TABLESPACE"};
    if (word(0) == "CREATE") {
        size_t k = 1;
        while (k < tokens.size() && !kinds.count(word(k)) && !servers.count(word(k))) ++k;
        if (k >= tokens.size() || servers.count(word(k))) return false;
        if (word(k) == "INDEX") return true;  // of a table it names
        if (word(k) == "PACKAGE" && word(k + 1) == "BODY") ++k;
        ++k;
        if (word(k) == "IF" && word(k + 1) == "NOT" && word(k + 2) == "EXISTS") k += 3;
        return take(k);
    }
    // RENAME TABLE a TO b, c TO d; ALTER TABLE a ... RENAME [TO | AS] b (not RENAME COLUMN, INDEX or KEY)
    bool found = true;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (word(k) == "TO" && word(0) == "RENAME") {
            found = take(k + 1) && found;
        } else if (word(k) == "RENAME" && word(0) == "ALTER") {
            const std::string next = word(k + 1);
            if (next == "COLUMN" || next == "INDEX" || next == "KEY" || next == "CONSTRAINT") continue;
            found = take(next == "TO" || next == "AS" ? k + 2 : k + 1) && found;
        }
    }
    return found;
}

// The script's steps as the sessions may take them: for each step (by index; a COMMIT has none of
// its own), the earlier steps it must follow. A step follows each earlier one that names what it
// names or what is next to that: joined to it by a foreign key of the target's or of the script's,
// or named in its text (a default's sequence); a view or routine stands for what it reads, all
// the way down. A step that is not DDL (its rows may run through cascades and triggers), or one
// that names nothing the target holds or the script makes, follows every earlier step and every
// later one follows it; a script that makes something whose name is not found runs in its order.
struct TStepOrder {
    std::vector<std::vector<size_t>> after;  // by step index
    std::vector<char> runs;                  // the steps that reach the server (not a COMMIT)
    size_t width = 1;                        // the most steps at one depth: how many may run at once
};
TStepOrder OrderSteps(const TScratch& x) {
    const auto& steps = x.r.Steps;
    TStepOrder o;
    o.after.resize(steps.size());
    o.runs.resize(steps.size(), 0);
    std::vector<size_t> all;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].Statement->StatType != st_Commit) {
            o.runs[i] = 1;
            all.push_back(i);
        }
    const auto inOrder = [&] {
        for (size_t k = 1; k < all.size(); ++k) o.after[all[k]] = {all[k - 1]};
        o.width = 1;
        return o;
    };
    std::set<std::string> objects;  // what a step may name
    for (const auto& [n, rel] : x.relations) objects.insert(n);
    objects.insert(x.routines.begin(), x.routines.end());
    for (size_t i : all)
        if (!NamesMade(steps[i].Text, objects)) return inOrder();
    const auto namedIn = [&](const std::string& text) {
        std::set<std::string> names, known;
        MySQLNamesIn(text, names);
        for (const auto& n : names)
            if (objects.count(n)) known.insert(n);
        return known;
    };
    std::map<std::string, std::set<std::string>> next, reads;  // next to a name; what a view or routine reads
    const auto join = [&](const std::set<std::string>& names) {
        for (const auto& a : names)
            for (const auto& b : names)
                if (a != b) next[a].insert(b);
    };
    for (const auto& [a, b] : x.joined) {
        next[a].insert(b);
        next[b].insert(a);
    }
    for (const auto& [n, text] : x.texts) {
        const std::set<std::string> names = namedIn(text);
        if (x.Kind(n) == "VIEW") {
            reads[n] = names;
            continue;
        }
        for (const auto& m : names)
            if (m != n) {
                next[n].insert(m);
                next[m].insert(n);
            }
    }
    for (const auto& [n, text] : x.routineTexts) reads[n] = namedIn(text);
    std::vector<std::set<std::string>> named(steps.size()), read(steps.size());
    std::vector<char> barrier(steps.size(), 0);
    for (size_t i : all) {
        named[i] = namedIn(steps[i].Text);
        // the table a foreign key references is read (its key), not changed, where the statement does
        // not name it otherwise
        const std::vector<TMySQLToken> tokens = MySQLTokens(steps[i].Text);
        std::map<std::string, int> uses, referenced;
        for (size_t k = 0; k < tokens.size(); ++k) {
            if (tokens[k].kind == 'p') continue;
            const std::string t = UpperCase(tokens[k].text);
            ++uses[t];
            if (t != "REFERENCES" || k + 1 >= tokens.size() || tokens[k + 1].kind == 'p') continue;
            size_t n = k + 1;
            if (n + 2 < tokens.size() && tokens[n + 1].kind == 'p' && tokens[n + 1].text == "." && tokens[n + 2].kind != 'p')
                n += 2;
            ++referenced[UpperCase(tokens[n].text)];
        }
        for (const auto& [t, count] : referenced)
            if (uses[t] == count && named[i].erase(t)) read[i].insert(t);
        join(named[i]);
        std::set<std::string> makes;
        NamesMade(steps[i].Text, makes);
        // what the script makes and is not a table of the target's stands for what its statement names
        for (const auto& m : makes)
            if (!x.relations.count(m) || x.Kind(m) == "VIEW") reads[m].insert(named[i].begin(), named[i].end());
        const std::string verb = tokens.empty() || tokens[0].kind != 'w' ? std::string() : UpperCase(tokens[0].text);
        barrier[i] = named[i].empty() || (verb != "ALTER" && verb != "CREATE" && verb != "DROP" && verb != "RENAME");
    }
    // what a view or routine the step names reads, all the way down: read, not changed (what is next
    // to it does not matter)
    for (size_t i : all) {
        std::vector<std::string> due(named[i].begin(), named[i].end());
        due.insert(due.end(), read[i].begin(), read[i].end());
        while (!due.empty()) {
            const std::string n = due.back();
            due.pop_back();
            const auto it = reads.find(n);
            if (it == reads.end()) continue;
            for (const auto& m : it->second)
                if (!named[i].count(m) && read[i].insert(m).second) due.push_back(m);
        }
    }
    // a step that names a name follows the last that named it or what is next to it (the earlier ones
    // come before that one) and those that read it since; one that reads it, the last that named it
    std::map<std::string, size_t> lastNamed;
    std::map<std::string, std::vector<size_t>> readSince;
    std::vector<size_t> sinceBarrier;
    std::optional<size_t> lastBarrier;
    std::vector<size_t> depth(steps.size(), 0);
    std::map<size_t, size_t> atDepth;
    for (size_t i : all) {
        std::set<size_t> before;
        if (barrier[i]) {
            before.insert(sinceBarrier.begin(), sinceBarrier.end());
            sinceBarrier.clear();
        } else {
            for (const auto& n : named[i]) {
                if (const auto l = lastNamed.find(n); l != lastNamed.end()) before.insert(l->second);
                if (const auto r = readSince.find(n); r != readSince.end()) before.insert(r->second.begin(), r->second.end());
                if (const auto nx = next.find(n); nx != next.end())
                    for (const auto& m : nx->second)
                        if (const auto l = lastNamed.find(m); l != lastNamed.end()) before.insert(l->second);
            }
            for (const auto& n : read[i])
                if (const auto l = lastNamed.find(n); l != lastNamed.end()) before.insert(l->second);
            sinceBarrier.push_back(i);
        }
        if (lastBarrier) before.insert(*lastBarrier);
        if (barrier[i]) lastBarrier = i;
        for (const auto& n : named[i]) {
            lastNamed[n] = i;
            readSince[n].clear();
        }
        for (const auto& n : read[i]) readSince[n].push_back(i);
        o.after[i].assign(before.begin(), before.end());
        for (size_t b : before) depth[i] = std::max(depth[i], depth[b] + 1);
        o.width = std::max(o.width, ++atDepth[depth[i]]);
    }
    return o;
}

// A distinct tuple of a table's converted columns, as the partition of a window.
std::string Partition(const TScratch& x, const std::string& t, const std::string& alias) {
    std::string p;
    for (const auto& c : x.columns.at(t))
        if (x.Converted(t, c.name)) p += (p.empty() ? "" : ", ") + DistinctForm(c, alias + "." + MySQLBackQuoted(c.name));
    return p;
}

// One of the target's rows of table t for each tuple of the values the script converts, copied as
// they stand (the session's mode and checks are the caller's to loosen) and read without a lock the
// target's users would wait for; the rows copied.
int CopyConvertedRows(const TScratch& x, TSession& s, const std::string& t) {
    // named one by one: an invisible column is no part of *
    std::string list, inner;
    for (const auto& c : x.columns.at(t))
        if (!c.generated) {
            list += (list.empty() ? "" : ", ") + MySQLBackQuoted(c.name);
            inner += "qx_t." + MySQLBackQuoted(c.name) + ", ";
        }
    const std::string copy = "INSERT INTO " + x.Copy(t) + " (" + list + ") SELECT " + list + " FROM (SELECT " + inner +
                             "ROW_NUMBER() OVER (PARTITION BY " + Partition(x, t, "qx_t") + ") AS qx_n FROM " +
                             x.Target(t) + " qx_t) qx_rows WHERE qx_n = 1";
    try {
        s.Run("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
        s.Run(copy);
    } catch (const std::exception&) {
        s.Run(copy);  // a server that logs statements as they stand reads as it must
    }
    return std::atoi(s.One("SELECT COUNT(*) FROM " + x.Copy(t)).c_str());
}

// The target's rows a statement on table t stopped at: those that hold the copied row the engine
// names ("at row n" of the copy, in the order it reads it), or the value it names; the column it
// names, else the statement's.
// The column an ALTER TABLE statement changes where it changes one alone (MODIFY or CHANGE), as
// the target names it; "" otherwise.
std::string OneColumnChanged(const std::string& text) {
    const std::vector<TMySQLToken> t = MySQLTokens(text);
    std::string found;
    int depth = 0, count = 0;
    for (size_t k = 1; k < t.size(); ++k) {
        if (t[k].kind == 'p') {
            depth += t[k].text == "(" ? 1 : t[k].text == ")" ? -1 : 0;
            continue;
        }
        const std::string w = t[k].kind == 'w' ? UpperCase(t[k].text) : std::string();
        if (depth != 0 || (w != "MODIFY" && w != "CHANGE") || (t[k - 1].kind == 'p' && t[k - 1].text != ",")) continue;
        size_t n = k + 1;
        if (n < t.size() && t[n].kind == 'w' && UpperCase(t[n].text) == "COLUMN") ++n;
        if (n + 1 < t.size() && t[n].kind == 'w' && UpperCase(t[n].text) == "IF") n += 2;
        if (n < t.size() && t[n].kind != 'p') {
            found = t[n].text;
            ++count;
        }
    }
    return count == 1 ? found : std::string();
}

std::string RowsAt(const TScratch& x, TSession& s, const std::string& t, const std::string& where);
bool Keyless(const TScratch& x, const std::string& t);

TRefusedRows RowsRefusedAt(const TScratch& x, TSession& session, const std::string& t, const TRehearsalStep& s,
                           const std::string& message) {
    TRefusedRows refused{x.relations.at(t).name, RefusedColumn(message), {}, -1};
    refused.Keyless = Keyless(x, t);
    if (refused.Column.empty() && s.Statement->ObjType == dboField) refused.Column = s.Statement->ObjName;
    if (refused.Column.empty()) refused.Column = OneColumnChanged(s.Text);
    try {
        if (const size_t at = message.rfind(" at row "); at != std::string::npos) {
            const long long n = std::atoll(message.c_str() + at + 8);
            // the copy's n-th row as the engine read it (all of it: a covering index would read another
            // order), its converted columns named (an invisible one too)
            std::string named, match, shown;
            int v = 0;
            for (const auto& c : x.columns.at(t)) {
                if (!x.Converted(t, c.name)) continue;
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
            refused.Value = session.One("SELECT CONCAT(" + shown + ") FROM " + row);
            refused.Rows =
                std::atoll(session.One("SELECT COUNT(*) FROM " + x.Target(t) + " qx_t JOIN " + row + " ON " + match).c_str());
            std::string onTarget = match;
            for (size_t at; (at = onTarget.find("qx_t.")) != std::string::npos;) onTarget.replace(at, 5, "qx_c.");
            refused.At = RowsAt(x, session, t, "EXISTS (SELECT 1 FROM " + row + " WHERE " + onTarget + ")");
        } else if (const std::string value = Quoted(message, "value: ", '\''); !value.empty() && !refused.Column.empty()) {
            refused.Value = refused.Column + " = '" + value + "'";
            const std::string where = "CAST(qx_c." + MySQLBackQuoted(refused.Column) + " AS BINARY) = CAST(" +
                                      MySQLQuoteText(value) + " AS BINARY)";
            refused.Rows = std::atoll(session.One("SELECT COUNT(*) FROM " + x.Target(t) + " qx_c WHERE " + where).c_str());
            refused.At = RowsAt(x, session, t, where);
        }
    } catch (const std::exception&) {
    }
    if (refused.Rows == 0) refused.Rows = -1;  // the copy no longer reads as the target's: not counted
    return refused;
}

// The settings of a session that a statement may depend on: every variable of the session's scope
// (its value as text, NULL apart), and its login and role.
using TSettings = std::map<std::string, std::pair<std::string, std::string>>;  // name: value or "\0" NULL, type
TSettings ReadSettings(TSession& s) {
    TSettings r;
    for (const auto& row : s.Rows("SELECT VARIABLE_NAME, SESSION_VALUE IS NULL, SESSION_VALUE, VARIABLE_TYPE FROM "
                                  "information_schema.SYSTEM_VARIABLES WHERE VARIABLE_SCOPE = 'SESSION'"))
        if (row.size() >= 4) r[UpperCase(row[0])] = {row[1] == "1" ? std::string(1, '\0') : row[2], UpperCase(row[3])};
    for (const auto& row : s.Rows("SELECT CURRENT_USER(), COALESCE(CURRENT_ROLE(), '')"))
        if (row.size() >= 2) r[" login"] = {row[0] + "/" + row[1], ""};
    return r;
}

// A session opened beside the target's connection, made to work as that one would: each setting
// that differs is given the target session's value (the mode last: it decides how a text is read),
// and then none may differ. False where one cannot be given.
bool TakeSettings(TSession& s, const TSettings& target) {
    const TSettings own = ReadSettings(s);
    if (own.size() != target.size()) return false;
    std::vector<std::string> sets;
    std::string mode;
    for (const auto& [name, value] : target) {
        const auto it = own.find(name);
        if (it == own.end()) return false;
        if (it->second.first == value.first) continue;
        if (name.front() == ' ' || name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
            return false;
        const std::string& v = value.first;
        const bool number = value.second.find("INT") != std::string::npos || value.second == "DOUBLE";
        std::string literal;
        if (v == std::string(1, '\0')) literal = "NULL";
        else if (number && !v.empty() && v.find_first_not_of("0123456789.") == std::string::npos) literal = v;
        else literal = MySQLQuoteText(v);
        (name == "SQL_MODE" ? mode : sets.emplace_back()) = "SET SESSION " + convert::LowerCase(name) + " = " + literal;
    }
    if (!mode.empty()) sets.push_back(mode);
    if (sets.empty()) return true;
    try {
        for (const auto& sql : sets) s.Run(sql);
    } catch (const std::exception&) {
        return false;
    }
    return ReadSettings(s) == target;
}

// Runs work on each session beside the others (the target's on this thread): a session that is
// not there yet is opened first, on its own thread, and given the target session's settings; one
// that cannot be had does no work.
template <class Work>
void Beside(TScratch& x, std::vector<TSession>& sessions, const TSettings& settings, const std::string& use,
            const Work& work) {
    std::vector<std::thread> threads;
    for (size_t i = 1; i < sessions.size(); ++i) {
        if (sessions[i].opened && !sessions[i].c) continue;
        threads.emplace_back([&, i] {
            TSession& s = sessions[i];
            try {
                if (!s.opened) {
                    s.opened = true;
                    s.own = x.r.Connection.OpenSibling();
                    if (!s.own) return;
                    s.c = s.own.get();
                    if (!TakeSettings(s, settings)) {
                        s.c = nullptr;
                        return;
                    }
                    s.Run(use);
                }
                if (s.c) work(s);
            } catch (const std::exception&) {
                s.c = nullptr;  // a session that fails outside its work does no more
            }
        });
    }
    std::exception_ptr failed;
    try {
        work(sessions.front());
    } catch (...) {
        failed = std::current_exception();
    }
    for (auto& t : threads) t.join();
    if (failed) std::rethrow_exception(failed);
}

// A failure of one task of the sessions' work, kept with its place in the order the target's
// connection alone would have met it: the first of them is the rehearsal's.
struct TFailure {
    size_t order = SIZE_MAX;
    std::string message;
    std::optional<TRefusedRows> rows;
};
void KeepFirst(std::mutex& m, TFailure& first, TFailure f) {
    std::lock_guard lock(m);
    if (f.order < first.order) first = std::move(f);
}

// ---- The rehearsal on temporary copies ----
//
// Durable DDL costs MariaDB about what the run costs, statement for statement, whatever a session
// sets; a temporary table's costs a tenth of that. Where the script holds only what temporary
// copies can stand for (tables with their columns, indexes and checks; foreign keys; views), it is
// rehearsed on temporary copies of the target's tables in the scratch database, on the target's
// connection: each statement runs there as the engine runs it on the target, but for what a
// temporary table cannot hold. A foreign key is proven against the copies as they stand at its
// statement (its name free in the database, the same type and collation on both ends, an index
// on each end, no NULL made of a column that may not hold one) and against the target's rows
// (none that would find no row to reference); a statement on a table a foreign key joins keeps
// the key's columns and indexes as they were. A view is proven by making a table of its columns
// from its query over the copies (and the views it reads, from theirs). Anything else, and
// whatever the copies cannot prove so, the durable copies rehearse: the engine's own word. The
// rules by which the rehearsal stands in for the engine are the table below (kTemporaryRules).

// What a temporary copy does otherwise than the target's table, and how the rehearsal stands in
// for the engine there: each rule, why the engine does so on the target, and the case of the live
// test that holds it against the engine's own verdict.
const TTemporaryRule kTemporaryRules[] = {
    {"A copy is made LIKE the target's table: without its foreign keys, with the engine's own mark on "
     "the index it made for one",
     "InnoDB holds no foreign key on a temporary table (errno 150); LIKE keeps which index it made itself",
     "the engine's own index"},
    {"The engine's own index of a foreign key goes once another index has its columns first; where "
     "the child has no index for a key the script adds, one is made as the engine's own, named as the key",
     "InnoDB makes an index for a key that has none, and drops it when another serves the key",
     "a key whose own index another replaces"},
    {"A foreign key the script adds is proven, not made: its name free in the database",
     "InnoDB names foreign keys database-wide (errno 121)", "a key's name another table holds"},
    {"... both ends of one type and collation, neither generated nor a text without a whole index",
     "InnoDB refuses a key across types (errno 150)", "a key across types"},
    {"... an index with the key's columns first on the referenced table",
     "InnoDB finds each referenced row by an index (errno 150)", "a key to columns no index serves"},
    {"... SET NULL only on a column that may hold NULL",
     "InnoDB refuses SET NULL on a NOT NULL column (errno 150)", "SET NULL on a column that holds no NULL"},
    {"... the rows it adds each find the row they reference, counted on the target's rows as the "
     "definitions both ends have at its statement hold them (character set, collation and its padding, type)",
     "InnoDB checks every row of the child under the columns' collation (1452)", "keys down and back under a new collation"},
    {"A unique key made, or one whose columns a statement changes, repeats no value of the target's "
     "rows, counted as the definitions at its statement hold them",
     "InnoDB builds a unique index over every row (1062)", "a unique key under a new collation"},
    {"A statement on a table a standing key joins leaves the key's columns and an index with them first as they were",
     "InnoDB refuses to change a joined column (1832) or drop the index a key needs (1553)",
     "a column a standing key joins"},
    {"A table a standing key references is not dropped", "InnoDB refuses it (1451)", "a referenced table dropped"},
    {"A view is proven by a table of its columns made from its query over the copies",
     "a view cannot read a temporary table (1352)", "a view over a dropped column"},
    {"A column whose change keeps every value (a wider integer, decimal or text, another collation of its "
     "character set, an ENUM or SET given values) copies none of the target's rows",
     "InnoDB keeps each value: no row refuses it, and the keys over it are counted", "keys down and back"},
    {"A column narrowed (an integer's range, a decimal's digits before the point, a text's length in its character "
     "set) or made NOT NULL: the target's rows that hold a value out of it are counted",
     "InnoDB refuses exactly those rows in a strict mode (1264, 1406, 1138); in another it cuts them, which the "
     "comparer does not do either", "a text narrowed over a value that does not fit"},
    {"Any other conversion meets one of the target's rows for each distinct value, told apart by its bytes",
     "a value converts alike whichever row holds it", "a text made a number over a row that refuses"},
    {"Anything else, and what the copies refuse of their rows, goes to the durable copies",
     "a temporary table's ALTER copies every row where the target's may change a column in place", "a trigger"},
};

// The word at k upper-cased ("" for a name, a string, a mark or past the end).
std::string WordAt(const std::vector<TMySQLToken>& t, size_t k) {
    return k < t.size() && t[k].kind == 'w' ? UpperCase(t[k].text) : std::string();
}
bool MarkAt(const std::vector<TMySQLToken>& t, size_t k, const char* mark) {
    return k < t.size() && t[k].kind == 'p' && t[k].text == mark;
}
bool NameAt(const std::vector<TMySQLToken>& t, size_t k) { return k < t.size() && (t[k].kind == 'n' || t[k].kind == 'w'); }
// A name or a string (an empty mark) at k.
bool NameOrText(const std::vector<TMySQLToken>& t, size_t k) {
    return NameAt(t, k) || (k < t.size() && t[k].kind == 'p' && t[k].text.empty());
}

// The parts of [from, to) between the commas outside brackets.
std::vector<std::pair<size_t, size_t>> Elements(const std::vector<TMySQLToken>& t, size_t from, size_t to) {
    std::vector<std::pair<size_t, size_t>> r;
    int depth = 0;
    size_t b = from;
    for (size_t k = from; k < to; ++k) {
        if (MarkAt(t, k, "(")) ++depth;
        else if (MarkAt(t, k, ")")) --depth;
        else if (depth == 0 && MarkAt(t, k, ",")) {
            if (k > b) r.emplace_back(b, k);
            b = k + 1;
        }
    }
    if (to > b) r.emplace_back(b, to);
    return r;
}

// A list of names in brackets at k: the index after it, or npos where there is none.
size_t NameList(const std::vector<TMySQLToken>& t, size_t k, size_t end, std::vector<std::string>& names) {
    if (!MarkAt(t, k, "(")) return std::string::npos;
    for (++k; k < end; ++k) {
        if (!NameAt(t, k)) return std::string::npos;
        names.push_back(t[k].text);
        ++k;
        if (MarkAt(t, k, ")")) return k + 1;
        if (!MarkAt(t, k, ",")) return std::string::npos;
    }
    return std::string::npos;
}

// The bracket that closes the one at open (npos: none).
size_t Closing(const std::vector<TMySQLToken>& t, size_t open) {
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
        if (MarkAt(t, k, "(")) ++depth;
        else if (MarkAt(t, k, ")") && --depth == 0) return k;
    }
    return std::string::npos;
}
// The first bracket of a text (npos: none).
size_t Opening(const std::vector<TMySQLToken>& t) {
    for (size_t k = 0; k < t.size(); ++k)
        if (MarkAt(t, k, "(")) return k;
    return std::string::npos;
}

struct TForeignKey {
    std::string name, index;  // as written; either may be empty
    std::string child, parent;  // upper-cased
    std::string parentName;     // as written
    std::vector<std::string> childColumns, parentColumns;
    std::string onDelete = "RESTRICT", onUpdate = "RESTRICT";
};

// An element [ADD] [CONSTRAINT [name]] FOREIGN KEY [index] (columns) REFERENCES table (columns)
// [ON DELETE | UPDATE action]...: 1 read into fk, 0 not a foreign key, -1 one this does not read.
int ReadForeignKey(const std::vector<TMySQLToken>& t, size_t k, size_t e, bool add, TForeignKey& fk) {
    if (add) {
        if (WordAt(t, k) != "ADD") return 0;
        ++k;
    }
    if (WordAt(t, k) == "CONSTRAINT") {
        ++k;
        static const std::set<std::string> kinds = {"FOREIGN", "CHECK", "UNIQUE", "PRIMARY"};
        if (NameAt(t, k) && !kinds.count(WordAt(t, k))) fk.name = t[k++].text;
    }
    if (WordAt(t, k) != "FOREIGN") return 0;
    if (WordAt(t, ++k) != "KEY") return -1;
    ++k;
    if (WordAt(t, k) == "IF") return -1;
    if (NameAt(t, k)) fk.index = t[k++].text;
    if ((k = NameList(t, k, e, fk.childColumns)) == std::string::npos) return -1;
    if (WordAt(t, k) != "REFERENCES" || !NameAt(t, k + 1) || MarkAt(t, k + 2, ".")) return -1;
    fk.parent = UpperCase(t[k + 1].text);
    fk.parentName = t[k + 1].text;
    if ((k = NameList(t, k + 2, e, fk.parentColumns)) == std::string::npos) return -1;
    if (fk.childColumns.size() != fk.parentColumns.size() || fk.childColumns.empty()) return -1;
    while (k < e) {
        if (WordAt(t, k) != "ON") return -1;
        const std::string on = WordAt(t, k + 1);
        if (on != "DELETE" && on != "UPDATE") return -1;
        std::string action = WordAt(t, k + 2);
        k += 3;
        if (action == "SET" || action == "NO") {
            action += " " + WordAt(t, k);
            ++k;
        }
        if (action != "RESTRICT" && action != "CASCADE" && action != "SET NULL" && action != "NO ACTION") return -1;
        (on == "DELETE" ? fk.onDelete : fk.onUpdate) = action;
    }
    return k == e ? 1 : -1;
}

// A table's columns and indexes as SHOW tells them.
struct TShape {
    struct TColumn {
        std::string type, collation, null, extra, name, defaultValue;
    };
    struct TIndex {
        std::string name;
        bool unique = false;
        std::vector<std::string> columns;  // upper-cased, in order; "" a part of one that is no whole column
        std::vector<int> parts;            // the characters of a column an index reads (0: all of it)
    };
    std::map<std::string, TColumn> columns;  // by upper-cased name
    std::vector<std::vector<std::string>> indexes;  // upper-cased columns in order; "" a part of one
    std::vector<TIndex> keys;                        // the same indexes, whole
};
// A table's shape; its columns alone where indexes is false.
TShape ReadShape(TSession& s, const std::string& table, bool indexes = true) {
    TShape r;
    for (const auto& row : s.Rows("SHOW FULL COLUMNS FROM " + MySQLBackQuoted(table)))
        if (row.size() >= 7)
            r.columns[UpperCase(row[0])] = {UpperCase(row[1]), row[2], row[3], UpperCase(row[6]), row[0], row[5]};
    if (!indexes) return r;
    std::string last;
    for (const auto& row : s.Rows("SHOW INDEX FROM " + MySQLBackQuoted(table))) {
        if (row.size() < 11) continue;
        if (r.indexes.empty() || row[2] != last) {
            r.indexes.emplace_back();
            r.keys.push_back({row[2], row[1] == "0", {}, {}});
        }
        last = row[2];
        const bool whole = row[10] != "FULLTEXT" && row[10] != "SPATIAL" && !row[4].empty();
        r.indexes.back().push_back(whole && row[7].empty() ? UpperCase(row[4]) : std::string());
        r.keys.back().columns.push_back(whole ? UpperCase(row[4]) : std::string());
        r.keys.back().parts.push_back(row[7].empty() ? 0 : std::atoi(row[7].c_str()));
        if (!whole) r.keys.back().unique = false;  // not counted: a check of its own
    }
    return r;
}
// Whether an index has the columns first, in their order.
bool Serves(const TShape& s, const std::vector<std::string>& columns) {
    for (const auto& index : s.indexes) {
        if (index.size() < columns.size()) continue;
        bool all = true;
        for (size_t i = 0; i < columns.size() && all; ++i) all = index[i] == UpperCase(columns[i]);
        if (all) return true;
    }
    return false;
}

// ---- Row checks counted on the target ----
//
// A check the engine makes over several rows (a foreign key's rows each finding the row they
// reference, a unique key's rows repeating no value) is counted on the target's own rows, which
// the copies hold only some of: each value as the definition the script gives its column at that
// statement holds it (its character set, its collation and that collation's padding, its type),
// whatever the column holds now. The rows counted are named by their key.

// The character set of a collation (utf8mb4_nopad_bin: utf8mb4).
std::string CharsetOf(const std::string& collation) { return collation.substr(0, collation.find('_')); }

// A type's word (DECIMAL(10,2) UNSIGNED: DECIMAL).
std::string TypeWord(const std::string& type) {
    const size_t e = type.find_first_of("( ");
    return type.substr(0, e);
}

bool IntegerWord(const std::string& w) {
    return w == "TINYINT" || w == "SMALLINT" || w == "MEDIUMINT" || w == "INT" || w == "INTEGER" || w == "BIGINT" ||
           w == "BIT" || w == "YEAR";
}

// The target's value of a column (qualified) as the definition it has at a statement holds it
// when rows are compared: a text in that character set and collation (a CHAR without its trailing
// blanks, which the engine does not keep), a number or a date as its new type holds it. Where the
// definition is the one the column has now the value is the column itself, so that its indexes
// serve the count.
std::string ValueUnder(const std::string& qualified, const TColumnDef& now, const TShape::TColumn& then) {
    const std::string was = TypeWord(now.type), is = TypeWord(then.type);
    if (!then.collation.empty()) {
        if (now.collation == then.collation && (was == "CHAR") == (is == "CHAR")) return qualified;
        std::string v = "CONVERT(" + qualified + " USING " + CharsetOf(then.collation) + ")";
        if (is == "CHAR") v = "TRIM(TRAILING ' ' FROM " + v + ")";
        return v + " COLLATE " + then.collation;
    }
    if (now.type == then.type || (IntegerWord(was) && IntegerWord(is))) return qualified;
    if (IntegerWord(is)) return "CAST(" + qualified + " AS " + (then.type.find("UNSIGNED") != std::string::npos ? "UNSIGNED" : "SIGNED") + ")";
    if (is == "DECIMAL" || is == "NUMERIC") {
        if (IntegerWord(was)) return qualified;
        const size_t e = then.type.find(')');
        return "CAST(" + qualified + " AS " + (e == std::string::npos ? std::string("DECIMAL(65,30)") : "DECIMAL" + then.type.substr(is.size(), e + 1 - is.size())) + ")";
    }
    if (is == "FLOAT" || is == "DOUBLE" || is == "REAL") return "CAST(" + qualified + " AS DOUBLE)";
    if (is == "DATE") return "CAST(" + qualified + " AS DATE)";
    if (is == "DATETIME" || is == "TIMESTAMP" || is == "TIME") {
        const size_t b = then.type.find('(');
        return "CAST(" + qualified + " AS " + (is == "TIME" ? "TIME" : "DATETIME") +
               (b == std::string::npos ? std::string() : then.type.substr(b, then.type.find(')') + 1 - b)) + ")";
    }
    if (now.collation.empty() || !then.collation.empty()) return qualified;
    return "CAST(" + qualified + " AS BINARY)";  // a text made bytes keeps its bytes
}

// A value of a row as a message shows it: a number as it stands, anything else quoted and cut short.
std::string ShownValue(const std::string& expression, const std::string& type) {
    const std::string w = TypeWord(type);
    if (IntegerWord(w) || w == "DECIMAL" || w == "NUMERIC" || w == "FLOAT" || w == "DOUBLE")
        return "COALESCE(" + expression + ", 'NULL')";
    return "LEFT(QUOTE(" + expression + "), 60)";
}

const TColumnDef* TargetColumnOrNone(const TScratch& x, const std::string& t, const std::string& column) {
    const auto table = x.defs.find(t);
    if (table == x.defs.end()) return nullptr;
    const auto c = table->second.find(UpperCase(column));
    return c == table->second.end() ? nullptr : &c->second;
}
// The keys of the first rows (at most three) of the target's table t, as alias qx_c, that a
// condition picks: "id = 2; id = 5"; "" where the table has no key.
// Whether the target's table t has no key to name its rows by.
bool Keyless(const TScratch& x, const std::string& t) {
    const auto it = x.rowKeys.find(t);
    return it == x.rowKeys.end() || it->second.empty();
}

std::string RowsAt(const TScratch& x, TSession& s, const std::string& t, const std::string& where) {
    const auto it = x.rowKeys.find(t);
    if (it == x.rowKeys.end() || it->second.empty()) return {};
    std::string shown;
    for (const auto& c : it->second) {
        const TColumnDef* d = TargetColumnOrNone(x, t, c);
        shown += std::string(shown.empty() ? "" : ", ', ', ") + MySQLQuoteText(c + " = ") + ", " +
                 ShownValue("qx_c." + MySQLBackQuoted(c), d ? d->type : std::string());
    }
    std::string at;
    for (const auto& row : s.Rows("SELECT CONCAT(" + shown + ") FROM " + x.Target(t) + " qx_c WHERE " + where + " LIMIT 3"))
        if (!row.empty()) at += (at.empty() ? "" : "; ") + row.front();
    return at;
}

// The definition of a column of the target's table t as it stands now; throws where the target has
// no such column (one the script adds: its rows are not counted here).
const TColumnDef& TargetColumn(const TScratch& x, const std::string& t, const std::string& column) {
    if (const TColumnDef* c = TargetColumnOrNone(x, t, column)) return *c;
    throw std::runtime_error("column " + column + " is not one of the target's");
}
const TShape::TColumn& ColumnAt(const TShape& shape, const std::string& column) {
    const auto c = shape.columns.find(UpperCase(column));
    if (c == shape.columns.end()) throw std::runtime_error("column " + column + " is not there");
    return c->second;
}

// The target's rows a foreign key the script adds would find no row to reference, each value as
// the definitions both ends have at its statement (child and parent: the copies' shapes there)
// hold it; of a parent table the target does not hold, every row that names one. The engine's
// word, with the first such rows named; none where every row finds one. Throws where they cannot
// be counted (a column the target does not hold).
std::optional<std::pair<TRefusedRows, std::string>> Orphans(TScratch& x, TSession& s, const TForeignKey& fk,
                                                            const TShape& childShape, const TShape& parentShape) {
    const bool parentThere = x.relations.count(fk.parent) && x.Kind(fk.parent) == "BASE TABLE";
    std::string has, join, key, refs, shown, childKeys, parentKeys, parentHas;
    bool plainParent = true;
    for (size_t i = 0; i < fk.childColumns.size(); ++i) {
        const std::string c = "qx_c." + MySQLBackQuoted(fk.childColumns[i]);
        const TColumnDef& cd = TargetColumn(x, fk.child, fk.childColumns[i]);
        const std::string cv = ValueUnder(c, cd, ColumnAt(childShape, fk.childColumns[i]));
        has += (has.empty() ? "" : " AND ") + c + " IS NOT NULL";
        childKeys += std::string(childKeys.empty() ? "" : ", ") + cv;
        if (parentThere) {
            const std::string p = "qx_p." + MySQLBackQuoted(fk.parentColumns[i]);
            const std::string pv = ValueUnder(p, TargetColumn(x, fk.parent, fk.parentColumns[i]),
                                              ColumnAt(parentShape, fk.parentColumns[i]));
            plainParent = plainParent && pv == p;
            join += std::string(join.empty() ? "" : " AND ") + p + " = " + cv;
            parentKeys += std::string(parentKeys.empty() ? "" : ", ") + pv + " AS qx_k" + std::to_string(i);
            parentHas += std::string(parentHas.empty() ? "" : " AND ") + p + " IS NOT NULL";
        }
        key += (key.empty() ? "" : ", ") + MySQLBackQuoted(fk.childColumns[i]);
        refs += (refs.empty() ? "" : ", ") + MySQLBackQuoted(fk.parentColumns[i]);
        shown += std::string(shown.empty() ? "" : ", ', ', ") + MySQLQuoteText(fk.childColumns[i] + " = ") + ", " +
                 ShownValue(c, cd.type);
    }
    const std::string child = x.relations.at(fk.child).name;
    std::string where = has;  // the child's rows that find none, as a condition on qx_c
    long long orphans = 0;
    if (!parentThere || plainParent) {
        // the parent's column as it stands: its index finds each value
        if (parentThere) where += " AND NOT EXISTS (SELECT 1 FROM " + x.Target(fk.parent) + " qx_p WHERE " + join + ")";
        orphans = std::atoll(s.One("SELECT COUNT(*) FROM " + x.Target(fk.child) + " qx_c WHERE " + where).c_str());
    } else {
        // both ends change: the values of both, sorted once under the new definitions
        std::string groups, firstOf;
        for (size_t i = 0; i < fk.childColumns.size(); ++i)
            groups += std::string(i ? ", " : "") + "qx_k" + std::to_string(i);
        const std::string values = "SELECT " + groups + ", MAX(qx_s) AS qx_has, SUM(1 - qx_s) AS qx_n FROM (SELECT " +
                                   parentKeys + ", 1 AS qx_s FROM " + x.Target(fk.parent) + " qx_p WHERE " + parentHas +
                                   " UNION ALL SELECT " + childKeys + ", 0 FROM " + x.Target(fk.child) + " qx_c WHERE " +
                                   has + ") qx_u GROUP BY " + groups;
        const auto counted = s.Rows("SELECT COALESCE(SUM(qx_n), 0) FROM (" + values + ") qx_g WHERE qx_has = 0");
        orphans = counted.empty() || counted.front().empty() ? 0 : std::atoll(counted.front().front().c_str());
        if (orphans > 0) {
            // the child's rows whose value is the first that finds none
            const auto first = s.Rows("SELECT " + groups + " FROM (" + values + ") qx_g WHERE qx_has = 0 LIMIT 1");
            for (size_t i = 0; !first.empty() && i < fk.childColumns.size() && i < first.front().size(); ++i) {
                const std::string cv = ValueUnder("qx_c." + MySQLBackQuoted(fk.childColumns[i]),
                                                  TargetColumn(x, fk.child, fk.childColumns[i]),
                                                  ColumnAt(childShape, fk.childColumns[i]));
                where += " AND " + cv + " = " + MySQLQuoteText(first.front()[i]);
            }
        }
    }
    if (orphans <= 0) return std::nullopt;
    TRefusedRows rows{child, fk.childColumns.front(),
                      s.One("SELECT CONCAT(" + shown + ") FROM " + x.Target(fk.child) + " qx_c WHERE " + where + " LIMIT 1"),
                      orphans, RowsAt(x, s, fk.child, where), Keyless(x, fk.child)};
    return std::pair{rows, "Cannot add or update a child row: a foreign key constraint fails (" + MySQLBackQuoted(x.database) +
                               "." + MySQLBackQuoted(child) + ", CONSTRAINT " + MySQLBackQuoted(fk.name) + " FOREIGN KEY (" +
                               key + ") REFERENCES " + MySQLBackQuoted(fk.parentName) + " (" + refs + "))"};
}

// The target's rows that repeat a value of a unique index of table t as it stands after a
// statement (after: the copy's shape then), each value as the definitions there hold it; none where
// none do, or where the index's values are not the target's to count (a column the target does not
// hold that is NULL in every row). Throws where they cannot be counted.
std::optional<std::pair<TRefusedRows, std::string>> Repeats(TScratch& x, TSession& s, const std::string& t,
                                                            const TShape::TIndex& index, const TShape& after) {
    std::string has, groups, shown;
    std::vector<std::string> values;
    for (size_t i = 0; i < index.columns.size(); ++i) {
        const std::string& name = index.columns[i];
        const TShape::TColumn& then = ColumnAt(after, name);
        const TColumnDef* now = TargetColumnOrNone(x, t, name);
        if (!now) {
            // a column the script adds holds its default in every row: the same value, or NULL in each
            if (then.null == "YES" && then.defaultValue.empty()) return std::nullopt;
            continue;
        }
        const std::string c = "qx_c." + MySQLBackQuoted(now->name);
        std::string v = ValueUnder(c, *now, then);
        if (index.parts[i] > 0) v = "LEFT(" + v + ", " + std::to_string(index.parts[i]) + ")";
        values.push_back(v);
        if (index.name != "PRIMARY") has += std::string(has.empty() ? "" : " AND ") + c + " IS NOT NULL";
        groups += std::string(groups.empty() ? "" : ", ") + v;
        shown += std::string(shown.empty() ? "" : ", '-', ") + ShownValue(c, now->type);
    }
    if (groups.empty()) return std::nullopt;
    const std::string from = " FROM " + x.Target(t) + " qx_c" + (has.empty() ? std::string() : " WHERE " + has);
    const auto counted = s.Rows("SELECT COUNT(*), COALESCE(SUM(qx_n), 0) FROM (SELECT COUNT(*) AS qx_n" + from +
                                " GROUP BY " + groups + " HAVING COUNT(*) > 1) qx_g");
    if (counted.empty() || counted.front().size() < 2 || std::atoll(counted.front()[1].c_str()) <= 0) return std::nullopt;
    // the first value repeated, and the rows that hold it
    std::string pick;
    for (size_t i = 0; i < values.size(); ++i) pick += std::string(i ? ", " : "") + values[i] + " AS qx_v" + std::to_string(i);
    const auto first = s.Rows("SELECT " + pick + from + " GROUP BY " + groups + " HAVING COUNT(*) > 1 LIMIT 1");
    std::string where = has.empty() ? std::string("1") : has;
    for (size_t i = 0; !first.empty() && i < values.size() && i < first.front().size(); ++i)
        where += " AND " + values[i] + " = " + MySQLQuoteText(first.front()[i]);
    const std::string value = s.One("SELECT CONCAT(" + shown + ") FROM " + x.Target(t) + " qx_c WHERE " + where + " LIMIT 1");
    std::string column;
    for (const auto& name : index.columns) {
        const TColumnDef* d = TargetColumnOrNone(x, t, name);
        column += (column.empty() ? "" : ", ") + (d ? d->name : ColumnAt(after, name).name);
    }
    TRefusedRows rows{x.relations.at(t).name, column, column + " = " + value, std::atoll(counted.front()[1].c_str()),
                      RowsAt(x, s, t, where), Keyless(x, t)};
    return std::pair{rows, "Duplicate entry " + value + " for key '" + index.name + "'"};
}

// The unique indexes of a table after a statement that are new there, or whose columns it gave
// other definitions (a type, a collation): the ones whose rows are to be counted again.
std::vector<const TShape::TIndex*> UniqueChanged(const TShape& before, const TShape& after) {
    std::vector<const TShape::TIndex*> r;
    for (const auto& k : after.keys) {
        if (!k.unique) continue;
        bool same = false;
        for (const auto& b : before.keys)
            if (b.unique && b.name == k.name && b.columns == k.columns && b.parts == k.parts) same = true;
        for (const auto& c : k.columns) {
            const auto a = after.columns.find(c), b = before.columns.find(c);
            if (a == after.columns.end() || b == before.columns.end() || a->second.type != b->second.type ||
                a->second.collation != b->second.collation)
                same = false;
        }
        if (!same) r.push_back(&k);
    }
    return r;
}

// What a statement that its copy's rows refused (a unique key repeated) was to make of the table:
// the shape it leaves on an empty clone of the copy (named as the session names it); none where
// the statement does not read so.
std::optional<TShape> ShapeOnClone(TSession& s, const std::string& name, const std::string& sql) {
    const std::vector<TMySQLToken> t = MySQLTokens(sql);
    size_t at = std::string::npos;
    for (size_t k = 0; k + 1 < t.size() && at == std::string::npos; ++k) {
        const std::string w = t[k].kind == 'w' ? UpperCase(t[k].text) : std::string();
        if ((w == "TABLE" || w == "ON") && t[k + 1].kind != 'p' && UpperCase(t[k + 1].text) == UpperCase(name) &&
            !(k + 2 < t.size() && t[k + 2].kind == 'p' && t[k + 2].text == "."))
            at = k + 1;
    }
    if (at == std::string::npos) return std::nullopt;
    s.Run("CREATE TEMPORARY TABLE `qx_shape` LIKE " + MySQLBackQuoted(name));
    std::optional<TShape> shape;
    try {
        s.Run(sql.substr(0, t[at].b) + "`qx_shape`" + sql.substr(t[at].e));
        shape = ReadShape(s, "qx_shape");
    } catch (const std::exception&) {
    }
    s.Run("DROP TEMPORARY TABLE `qx_shape`");
    return shape;
}

// Where a copy's rows repeated a value of a unique key a statement makes or changes: the target's
// rows that do, counted as the definitions the statement gives hold them (before: the copy's
// shape before it). None where the count finds none.
std::optional<std::pair<TRefusedRows, std::string>> RepeatsRefused(TScratch& x, TSession& s, const std::string& t,
                                                                   const std::string& name, const TShape& before,
                                                                   const std::string& sql) {
    const std::optional<TShape> after = ShapeOnClone(s, name, sql);
    if (!after) return std::nullopt;
    for (const TShape::TIndex* index : UniqueChanged(before, *after))
        if (auto repeats = Repeats(x, s, t, *index, *after)) return repeats;
    return std::nullopt;
}

// The foreign keys an ALTER TABLE statement adds, as Orphans reads them.
std::vector<TForeignKey> KeysAdded(const std::string& text) {
    std::vector<TForeignKey> keys;
    const std::vector<TMySQLToken> t = MySQLTokens(text);
    size_t k = 0;
    if (WordAt(t, k++) != "ALTER") return keys;
    while (WordAt(t, k) == "ONLINE" || WordAt(t, k) == "IGNORE") ++k;
    if (WordAt(t, k) != "TABLE" || !NameAt(t, k + 1) || MarkAt(t, k + 2, ".")) return keys;
    for (const auto& [b, e] : Elements(t, k + 2, t.size())) {
        TForeignKey fk;
        fk.child = UpperCase(t[k + 1].text);
        if (ReadForeignKey(t, b, e, true, fk) > 0) keys.push_back(std::move(fk));
    }
    return keys;
}

// An ALTER TABLE statement without its foreign keys (which temporary tables do not hold); "" where
// nothing else is left, or where it is not read.
std::string WithoutForeignKeys(const std::string& text) {
    const std::vector<TMySQLToken> t = MySQLTokens(text);
    size_t k = 0;
    if (WordAt(t, k++) != "ALTER") return {};
    while (WordAt(t, k) == "ONLINE" || WordAt(t, k) == "IGNORE") ++k;
    if (WordAt(t, k) != "TABLE" || !NameAt(t, k + 1) || MarkAt(t, k + 2, ".")) return {};
    std::string kept;
    for (const auto& [b, e] : Elements(t, k + 2, t.size())) {
        TForeignKey fk;
        const int read = ReadForeignKey(t, b, e, true, fk);
        if (read < 0) return {};
        if (read > 0 || (WordAt(t, b) == "DROP" && WordAt(t, b + 1) == "FOREIGN")) continue;
        kept += (kept.empty() ? "" : ", ") + text.substr(t[b].b, t[e - 1].e - t[b].b);
    }
    return kept.empty() ? kept : "ALTER TABLE " + MySQLBackQuoted(t[k + 1].text) + " " + kept;
}

// ---- What each statement does to the values it converts ----
//
// A statement that changes a column's definition meets its rows: most changes keep every value
// (a wider type, another collation of the same character set, an ENUM given values), and a copy
// needs none of the target's rows for them; a narrowed one (an integer, a decimal's digits before
// the point, a text's length in its own character set) or a NULL made NOT NULL refuses exactly the
// rows that hold a value out of it, which are counted on the target; anything else (another type,
// character set, a generated value, a check) meets one of the target's rows for each distinct value
// on the copies. Which is which is read on empty copies, where each statement runs once first.

// A type as SHOW tells it, read: its word, its numbers in brackets, UNSIGNED, and an ENUM's or SET's values.
struct TTypeRead {
    std::string word, values;
    int a = -1, b = -1;
    bool sign = true;
};
TTypeRead ReadType(const std::string& type) {
    TTypeRead r;
    r.word = TypeWord(type);
    const size_t open = type.find('('), close = type.rfind(')');
    if (open != std::string::npos && close != std::string::npos && close > open) {
        r.values = type.substr(open + 1, close - open - 1);
        if (r.word != "ENUM" && r.word != "SET") {
            r.a = std::atoi(r.values.c_str());
            if (const size_t comma = r.values.find(','); comma != std::string::npos) r.b = std::atoi(r.values.c_str() + comma + 1);
        }
    }
    r.sign = type.find("UNSIGNED") == std::string::npos;
    return r;
}

// The range of an integer type's values; false for another type.
bool IntegerSpan(const TTypeRead& t, long double& low, long double& high) {
    static const std::map<std::string, int> bits = {{"TINYINT", 8}, {"SMALLINT", 16}, {"MEDIUMINT", 24},
                                                    {"INT", 32},    {"INTEGER", 32},  {"BIGINT", 64}};
    const auto it = bits.find(t.word);
    if (it == bits.end()) return false;
    const long double span = std::ldexp(1.0L, it->second);
    low = t.sign ? -span / 2 : 0;
    high = (t.sign ? span / 2 : span) - 1;
    return true;
}

std::string Digits(long double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0Lf", v);
    return buf;
}

// What a column's change of definition (before, after) does to its values: "" keeps every one,
// "copy" asks for the target's distinct values; otherwise the condition (on the column, c) of the
// rows it refuses, with the engine's word in word.
std::string ValuesMet(const TShape::TColumn& before, const TShape::TColumn& after, const std::string& c, std::string& word) {
    const std::string column = " for column '" + after.name + "'";
    if ((before.extra.find("GENERATED") != std::string::npos) != (after.extra.find("GENERATED") != std::string::npos) ||
        after.extra.find("GENERATED") != std::string::npos ||
        (after.extra.find("AUTO_INCREMENT") != std::string::npos && before.extra.find("AUTO_INCREMENT") == std::string::npos))
        return "copy";
    std::string type;
    const TTypeRead b = ReadType(before.type), a = ReadType(after.type);
    const bool sameSet = CharsetOf(before.collation) == CharsetOf(after.collation);
    long double bl = 0, bh = 0, al = 0, ah = 0;
    const bool bInt = IntegerSpan(b, bl, bh), aInt = IntegerSpan(a, al, ah);
    const auto text = [](const std::string& w) { return w == "VARCHAR" || w == "CHAR"; };
    const auto longText = [](const std::string& w) { return w == "TEXT" || w == "MEDIUMTEXT" || w == "LONGTEXT"; };
    if (before.type == after.type && sameSet) {
        type = "";
    } else if (bInt && aInt) {
        if (al <= bl && ah >= bh) type = "";
        else {
            word = "Out of range value" + column;
            type = c + " < " + Digits(al) + " OR " + c + " > " + Digits(ah);
        }
    } else if (a.word == "DECIMAL" && (b.word == "DECIMAL" || bInt) && a.a > 0) {
        const int digits = a.a - std::max(a.b, 0);
        const int had = b.word == "DECIMAL" ? b.a - std::max(b.b, 0) : static_cast<int>(Digits(std::max(-bl, bh)).size());
        if (digits >= had && (a.sign || !b.sign)) type = "";
        else {
            word = "Out of range value" + column;
            const std::string bound = "1" + std::string(static_cast<size_t>(std::max(digits, 0)), '0');
            type = c + (a.sign ? " <= -" + bound + " OR " : " < 0 OR ") + c + " >= " + bound;
        }
    } else if (sameSet && text(b.word) && text(a.word) && a.a >= 0) {
        if (a.a >= b.a) type = "";
        else {
            word = "Data too long" + column;
            type = "CHAR_LENGTH(" + c + ") > " + std::to_string(a.a);
        }
    } else if (sameSet && (text(b.word) || b.word == "TINYTEXT" || longText(b.word)) && longText(a.word) &&
               !(b.word == "MEDIUMTEXT" && a.word == "TEXT") && !(b.word == "LONGTEXT" && a.word != "LONGTEXT")) {
        type = "";
    } else if (sameSet && (b.word == "ENUM" || b.word == "SET") && a.word == b.word) {
        // every value the column may hold is one of the new list's
        std::set<std::string> had, has;
        for (const auto& [list, into] : {std::pair{&b.values, &had}, std::pair{&a.values, &has}})
            for (size_t k = 0; k < list->size(); ++k) {
                if ((*list)[k] != '\'') continue;
                std::string v;
                for (++k; k < list->size(); ++k) {
                    if ((*list)[k] == '\'' && k + 1 < list->size() && (*list)[k + 1] == '\'') v += (*list)[++k];
                    else if ((*list)[k] == '\'') break;
                    else v += (*list)[k];
                }
                into->insert(v);
            }
        type = std::includes(has.begin(), has.end(), had.begin(), had.end()) ? "" : "copy";
    } else {
        return "copy";
    }
    if (before.null == "YES" && after.null != "YES") {
        if (!type.empty()) return "copy";
        word = "Invalid use of NULL value";
        return c + " IS NULL";
    }
    return type;
}

// Reads what each statement does to the values it converts, on empty temporary copies of the tables
// the script alters (on the target's connection, standing in the scratch database): x.converted keeps
// the columns whose distinct values a copy needs, x.counted the conversions counted on the target.
// Where a statement cannot be read so, every column the statements name is copied, as before.
void ReadWhatStatementsConvert(TScratch& x) {
    if (x.converted.empty()) return;
    std::vector<std::string> made;
    const auto drop = [&] {
        std::string list;
        for (const auto& n : made) list += (list.empty() ? "" : ", ") + MySQLBackQuoted(n);
        if (!list.empty()) x.r.Run("DROP TEMPORARY TABLE IF EXISTS " + list);
    };
    // the columns of each copy as the last statement on it left them (a statement changes its own table alone)
    std::map<std::string, TShape> shapes;
    std::map<std::string, std::set<std::string>> copied;
    std::map<size_t, std::vector<TScratch::TCounted>> counted;
    try {
        for (const auto& [t, columns] : x.columns) {
            x.r.Run("CREATE TEMPORARY TABLE " + MySQLBackQuoted(x.relations.at(t).name) + " LIKE " + x.Target(t));
            made.push_back(x.relations.at(t).name);
        }
        static const std::set<std::string> converting = {"CHECK", "GENERATED", "AS", "CONVERT", "PERSISTENT", "STORED",
                                                         "VIRTUAL"};
        for (size_t i = 0; i < x.r.Steps.size(); ++i) {
            const std::string& text = x.r.Steps[i].Text;
            const std::string t = ChangedTable(text);
            if (!x.columns.count(t)) continue;
            const std::string& name = x.relations.at(t).name;
            std::set<std::string> named;
            MySQLNamesIn(text, named);
            const std::string alter = AlteredTable(text).empty() ? text : WithoutForeignKeys(text);
            if (alter.empty() && !AlteredTable(text).empty()) {
                if (text.find("FOREIGN") == std::string::npos) throw std::runtime_error("not read");
                continue;  // foreign keys alone: their rows are counted
            }
            bool whole = false;  // the statement converts its columns' values in ways read from no definition
            for (const TMySQLToken& k : MySQLTokens(alter))
                if (k.kind == 'w' && converting.count(UpperCase(k.text))) whole = true;
            auto known = shapes.find(t);
            const TShape before = known != shapes.end() ? std::move(known->second) : ReadShape(x.main, name, false);
            if (known != shapes.end()) shapes.erase(known);
            x.r.Run(alter);
            const TShape& after = shapes[t] = ReadShape(x.main, name, false);
            const bool all = UpperCase(alter).find(" CONVERT TO ") != std::string::npos;
            for (const TScratchColumn& c : x.columns.at(t)) {
                const std::string up = UpperCase(c.name);
                if ((!all && !named.count(up)) || !x.Converted(t, c.name)) continue;
                const auto b = before.columns.find(up), a = after.columns.find(up);
                if (b == before.columns.end()) continue;
                if (whole || a == after.columns.end()) {
                    // converted as a whole, or renamed: its distinct values, unless dropped
                    if (whole || UpperCase(text).find(" CHANGE ") != std::string::npos ||
                        UpperCase(text).find(" RENAME ") != std::string::npos)
                        copied[t].insert(up);
                    continue;
                }
                std::string word;
                const std::string met = ValuesMet(b->second, a->second, "qx_c." + MySQLBackQuoted(c.name), word);
                if (met == "copy") copied[t].insert(up);
                else if (!met.empty()) counted[i].push_back({t, c.name, met, word});
            }
        }
    } catch (const std::exception&) {
        try {
            drop();
        } catch (const std::exception&) {
        }
        return;  // as before: every named column's values are copied
    }
    drop();
    // a column whose values are copied is proven on them by every later statement too
    for (auto& [i, list] : counted)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const TScratch::TCounted& k) { return copied[k.table].count(UpperCase(k.column)) > 0; }),
                   list.end());
    x.counted = std::move(counted);
    x.converted.clear();
    for (auto& [t, columns] : copied)
        if (!columns.empty()) x.converted[t] = std::move(columns);
}

// The target's rows a step's counted conversions refuse (the first of them), with the engine's word.
std::optional<std::pair<TRefusedRows, std::string>> CountedRefusal(TScratch& x, TSession& s, size_t step) {
    const auto it = x.counted.find(step);
    if (it == x.counted.end()) return std::nullopt;
    for (const TScratch::TCounted& k : it->second) {
        const long long n = std::atoll(s.One("SELECT COUNT(*) FROM " + x.Target(k.table) + " qx_c WHERE " + k.where).c_str());
        if (n <= 0) continue;
        const TColumnDef& d = TargetColumn(x, k.table, k.column);
        const std::string value = s.One("SELECT " + ShownValue("qx_c." + MySQLBackQuoted(k.column), d.type) + " FROM " +
                                        x.Target(k.table) + " qx_c WHERE " + k.where + " LIMIT 1");
        return std::pair{TRefusedRows{x.relations.at(k.table).name, k.column, k.column + " = " + value, n,
                                      RowsAt(x, s, k.table, k.where), Keyless(x, k.table)},
                         k.word};
    }
    return std::nullopt;
}

// What the temporary copies take of the target, read once: the script's statements fall into
// groups that share no table, view or foreign key, each rehearsed on one session.
struct TTemporaryPlan {
    std::vector<TForeignKey> keys;               // the database's
    std::map<std::string, std::string> copies;   // each table's CREATE TEMPORARY TABLE ... LIKE (without foreign keys)
    std::map<std::string, std::string> views;    // the target's views copied, upper-cased: their query
    std::vector<std::set<std::string>> groups;   // the names of each group, upper-cased
    std::vector<std::vector<size_t>> steps;      // each group's statements (step indexes), in order
    std::string why;                             // where the copies cannot stand for the script
};

// A group's verdict: the first statement that did not run on its copies (SIZE_MAX: all ran) and
// whether the rows refused it (the engine's word) or the copies could not prove it (why).
struct TGroupVerdict {
    size_t step = SIZE_MAX;
    bool durable = false;
    std::string why, message;
    std::optional<TRefusedRows> rows;  // where the target's rows, counted, refused it
    int ran = 0, copiedRows = 0;
    size_t copies = 0;
    bool done = false;
};

// A view's query from its CREATE text; "" where it has a column list or a check option (stand:
// the check option of a view of the target's, which only its writes meet, is left out).
std::string ViewQuery(const std::string& text, bool stand) {
    const std::vector<TMySQLToken> t = MySQLTokens(text);
    size_t k = 0;
    while (k < t.size() && WordAt(t, k) != "VIEW") ++k;
    if (!NameAt(t, k + 1) || MarkAt(t, k + 2, ".")) return {};
    k += 2;
    if (WordAt(t, k) != "AS" || k + 1 >= t.size()) return {};
    const size_t from = t[k + 1].b;
    size_t end = t.size();
    if (end >= 3 && WordAt(t, end - 1) == "OPTION" && WordAt(t, end - 2) == "CHECK") {
        if (!stand) return {};
        end -= 2;
        if (WordAt(t, end - 1) == "CASCADED" || WordAt(t, end - 1) == "LOCAL") --end;
        if (WordAt(t, end - 1) != "WITH") return {};
        --end;
    }
    return end > k + 1 ? text.substr(from, t[end - 1].e - from) : std::string();
}

// The plan, or false with why: what temporary tables cannot hold sends the script to durable copies.
bool PlanTemporary(TScratch& x, TTemporaryPlan& p) {
    if (!x.routineTexts.empty()) {
        p.why = "the script or a view it reads calls stored routines";
        return false;
    }
    for (const auto& [n, text] : x.texts) {
        const std::string& kind = x.Kind(n);
        if (kind == "VIEW") {
            p.views[n] = ViewQuery(text, true);
        } else if (kind != "BASE TABLE") {
            p.why = x.relations.at(n).name + " is a " + convert::LowerCase(kind);
            return false;
        } else if (UpperCase(text).find("ENGINE=INNODB") == std::string::npos) {
            p.why = "table " + x.relations.at(n).name + " is not InnoDB's";
            return false;
        }
    }
    // the foreign keys of the tables copied, from their texts (another database's on its tables or
    // of its tables on another's are the durable copies' to meet)
    if (x.acrossDatabases) {
        p.why = "a foreign key joins the database to another one";
        return false;
    }
    for (const auto& [n, text] : x.texts) {
        if (x.Kind(n) != "BASE TABLE") continue;
        const std::string& name = x.relations.at(n).name;
        const std::vector<TMySQLToken> t = MySQLTokens(text);
        const size_t open = Opening(t), close = Closing(t, open);
        if (WordAt(t, 0) != "CREATE" || WordAt(t, 1) != "TABLE" || close == std::string::npos) {
            p.why = "the text of table " + name + " is not read";
            return false;
        }
        for (const auto& [b, e] : Elements(t, open + 1, close)) {
            TForeignKey fk;
            fk.child = n;
            const int read = ReadForeignKey(t, b, e, false, fk);
            if (read < 0) {
                p.why = "a foreign key of table " + name + " is not read";
                return false;
            }
            if (read > 0) p.keys.push_back(std::move(fk));
        }
        // as the engine holds the table: an index it made for a foreign key stays its own (LIKE keeps
        // that), and goes by itself where another index comes to serve the key
        p.copies[n] = "CREATE TEMPORARY TABLE " + MySQLBackQuoted(name) + " LIKE " + x.Target(n);
    }
    // the groups: the names a statement holds together, those a foreign key joins and a view with
    // what it reads
    std::set<std::string> known;
    for (const auto& [n, rel] : x.relations) known.insert(n);
    for (const auto& s : x.r.Steps) NamesMade(s.Text, known);
    std::map<std::string, std::string> up;  // union-find
    const std::function<std::string(const std::string&)> root = [&](const std::string& n) -> std::string {
        auto it = up.find(n);
        if (it == up.end() || it->second == n) return n;
        return it->second = root(it->second);
    };
    const auto join = [&](const std::string& a, const std::string& b) {
        const std::string ra = root(a), rb = root(b);
        if (ra != rb) up[ra] = rb;
    };
    std::vector<std::string> first(x.r.Steps.size());  // a name of each statement
    for (size_t i = 0; i < x.r.Steps.size(); ++i) {
        const TRehearsalStep& step = x.r.Steps[i];
        if (step.Statement->StatType == st_Commit) continue;
        std::set<std::string> names;
        MySQLNamesIn(step.Text, names);
        for (const auto& n : names)
            if (known.count(n)) {
                if (first[i].empty()) first[i] = n;
                join(n, first[i]);
            }
        if (first[i].empty()) {
            p.why = "statement " + std::to_string(step.Number) + " names nothing the copies hold";
            return false;
        }
    }
    for (const auto& k : p.keys) join(k.child, k.parent);
    for (const auto& [n, text] : x.texts) {
        std::set<std::string> names;
        MySQLNamesIn(text, names);
        for (const auto& m : names)
            if (known.count(m)) join(n, m);
    }
    std::map<std::string, size_t> group;  // by root
    for (size_t i = 0; i < x.r.Steps.size(); ++i) {
        if (first[i].empty()) continue;
        const auto [it, added] = group.emplace(root(first[i]), p.groups.size());
        if (added) {
            p.groups.emplace_back();
            p.steps.emplace_back();
        }
        p.steps[it->second].push_back(i);
    }
    for (const auto& n : known)
        if (const auto it = group.find(root(n)); it != group.end()) p.groups[it->second].insert(n);
    // a foreign key's name is the database's: one the script gives in two groups is the durable copies' to judge
    std::map<std::string, size_t> given;
    for (size_t g = 0; g < p.steps.size(); ++g)
        for (size_t i : p.steps[g]) {
            const std::vector<TMySQLToken> t = MySQLTokens(x.r.Steps[i].Text);
            for (size_t k = 0; k + 2 < t.size(); ++k)
                if (WordAt(t, k) == "CONSTRAINT" && NameAt(t, k + 1) && WordAt(t, k + 2) == "FOREIGN") {
                    const auto [it, added] = given.emplace(UpperCase(t[k + 1].text), g);
                    if (!added && it->second != g) {
                        p.why = "two parts of the script give foreign key " + t[k + 1].text;
                        return false;
                    }
                }
        }
    return true;
}

// The rehearsal of the plan's groups on one session.
class TTemporaryRehearsal {
public:
    TTemporaryRehearsal(TScratch& scratch, TSession& session, bool checks, const std::string& mode,
                        const std::string& constraintChecks)
        : x(scratch), s(session), checks_(checks), mode_(mode), constraintChecks_(constraintChecks) {}

    // Copies a group's tables and runs its statements, those before the statement best only.
    TGroupVerdict RunGroup(const TTemporaryPlan& p, size_t g, const std::atomic<size_t>& best);
    // The temporary tables dropped: false where they could not be.
    bool DropAll();

private:
    enum TStep { Ran, Stopped, OnDurable };
    TStep Step(const TRehearsalStep& step);
    TStep AlterTable(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t name);
    TStep CreateTable(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t name, bool replace);
    TStep DropTables(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t k);
    TStep CreateView(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t k, bool replace);
    TStep DropViews(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t k);
    // Runs a statement on the copy of table (upper-cased) and checks the foreign keys it joins;
    // Stopped where the rows refused it.
    TStep RunOn(const TRehearsalStep& step, const std::string& table, const std::string& sql);
    TStep AddForeignKey(const TRehearsalStep& step, TForeignKey fk);
    const TShape& Shape(const std::string& table) {
        auto it = shapes_.find(table);
        if (it == shapes_.end()) it = shapes_.emplace(table, ReadShape(s, names_.at(table))).first;
        return it->second;
    }
    TStep Durable(const std::string& because) {
        v_->why = because;
        return OnDurable;
    }
    TStep Refused(const std::string& message, std::optional<TRefusedRows> rows = std::nullopt) {
        v_->message = message;
        v_->rows = std::move(rows);
        return Stopped;
    }
    bool IsKeyName(const std::string& name) const {
        if (otherKeys_.count(UpperCase(name))) return true;
        for (const auto& k : keys_)
            if (UpperCase(k.name) == UpperCase(name)) return true;
        return false;
    }
    // Stand-ins for the views a query reads, as temporary tables of their columns over the copies.
    bool StandIn(const std::string& query, std::set<std::string>& made, std::set<std::string>& visiting);

    TScratch& x;
    TSession& s;
    bool checks_;
    std::string mode_, constraintChecks_;
    TGroupVerdict* v_ = nullptr;
    std::vector<TForeignKey> keys_;             // those that stand on the group, of the target's and the script's
    std::set<std::string> otherKeys_;           // the names of the database's other foreign keys
    std::map<std::string, std::string> names_;  // the temporary tables standing, upper-cased: as named
    std::set<std::string> made_;                // ... of them the script's own (no rows)
    std::set<std::string> everMade_;            // every temporary table made, to be dropped
    std::map<std::string, std::string> views_;  // the views standing: their query ("" unknown)
    std::map<std::string, TShape> shapes_;
    // The indexes the rehearsal made on a copy for a foreign key where the engine makes one (its
    // own, which it drops once another index serves the key), upper-cased table: upper-cased names.
    std::map<std::string, std::set<std::string>> ownIndexes_;
    // The engine's own indexes of a table that another index now serves go, as the engine drops them.
    void DropServedOwnIndexes(const std::string& table);
};

bool TTemporaryRehearsal::StandIn(const std::string& query, std::set<std::string>& made, std::set<std::string>& visiting) {
    for (const std::string& source : MySQLQuerySources(query)) {
        const std::string n = UpperCase(source);
        const auto v = views_.find(n);
        if (v == views_.end() || made.count(n)) continue;
        if (v->second.empty() || !visiting.insert(n).second) return false;
        if (!StandIn(v->second, made, visiting)) return false;
        s.Run("CREATE TEMPORARY TABLE " + MySQLBackQuoted(source) + " AS SELECT * FROM (" + v->second + ") qx_v LIMIT 0");
        everMade_.insert(source);
        made.insert(n);
    }
    return true;
}

bool TTemporaryRehearsal::DropAll() {
    if (everMade_.empty()) return true;
    std::string list;
    for (const auto& n : everMade_) list += (list.empty() ? "" : ", ") + MySQLBackQuoted(x.name) + "." + MySQLBackQuoted(n);
    try {
        s.Run("DROP TEMPORARY TABLE IF EXISTS " + list);
        everMade_.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TTemporaryRehearsal::DropServedOwnIndexes(const std::string& table) {
    const auto own = ownIndexes_.find(table);
    if (own == ownIndexes_.end() || own->second.empty()) return;
    const TShape shape = Shape(table);
    for (const auto& k : shape.keys) {
        const std::string name = UpperCase(k.name);
        if (!own->second.count(name)) continue;
        for (const auto& other : shape.keys) {
            if (UpperCase(other.name) == name || other.columns.size() < k.columns.size()) continue;
            if (!std::equal(k.columns.begin(), k.columns.end(), other.columns.begin()) ||
                std::find(k.columns.begin(), k.columns.end(), std::string()) != k.columns.end())
                continue;
            s.Run("ALTER TABLE " + MySQLBackQuoted(names_.at(table)) + " DROP INDEX " + MySQLBackQuoted(k.name));
            own->second.erase(name);
            break;
        }
    }
    shapes_.erase(table);
}

TGroupVerdict TTemporaryRehearsal::RunGroup(const TTemporaryPlan& p, size_t g, const std::atomic<size_t>& best) {
    TGroupVerdict v;
    v_ = &v;
    const std::set<std::string>& names = p.groups[g];
    keys_.clear();
    otherKeys_.clear();
    for (const auto& k : p.keys)
        if (names.count(k.child)) keys_.push_back(k);
    for (const auto& [key, table] : x.keyNames)
        if (!names.count(table)) otherKeys_.insert(key);
    names_.clear();
    made_.clear();
    shapes_.clear();
    views_.clear();
    ownIndexes_.clear();
    for (const auto& [n, query] : p.views)
        if (names.count(n)) views_[n] = query;
    const auto stop = [&](size_t i, const std::string& why) {
        v.step = i;
        v.durable = true;
        v.why = why;
        v.done = true;
        return v;
    };
    // the copies: temporary tables without their foreign keys, each with one of the target's rows
    // for each value the script converts
    const size_t firstStep = p.steps[g].front();
    for (const auto& [n, copy] : p.copies) {
        if (!names.count(n)) continue;
        const std::string& name = x.relations.at(n).name;
        try {
            s.Run(copy);
        } catch (const std::exception& e) {
            return stop(firstStep, "table " + name + " cannot be copied as a temporary table (" + RehearsalEngineWord(e.what()) + ")");
        }
        everMade_.insert(name);
        names_[n] = name;
        ++v.copies;
        if (!x.converted.count(n)) continue;
        try {
            s.Run("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'");
            if (!constraintChecks_.empty()) s.Run("SET SESSION check_constraint_checks = 0");
            v.copiedRows += CopyConvertedRows(x, s, n);
            s.Run("SET SESSION sql_mode = " + MySQLQuoteText(mode_));
            if (!constraintChecks_.empty()) s.Run("SET SESSION check_constraint_checks = " + constraintChecks_);
        } catch (const std::exception& e) {
            return stop(firstStep, "the rows of table " + name + " cannot be copied (" + RehearsalEngineWord(e.what()) + ")");
        }
    }
    for (size_t i : p.steps[g]) {
        if (i >= best) break;  // a statement before it stops the script first
        // the values it narrows, counted on the target
        std::optional<std::pair<TRefusedRows, std::string>> counted;
        try {
            counted = CountedRefusal(x, s, i);
        } catch (const std::exception& e) {
            v.step = i;
            v.durable = true;
            v.why = "statement " + std::to_string(x.r.Steps[i].Number) + ": the target's rows cannot be counted (" +
                    RehearsalEngineWord(e.what()) + ")";
            break;
        }
        if (counted) {
            v.step = i;
            v.message = counted->second;
            v.rows = counted->first;
            break;
        }
        const TStep done = Step(x.r.Steps[i]);
        if (done != Ran) {
            v.step = i;
            v.durable = done == OnDurable;
            break;
        }
        ++v.ran;
    }
    v.done = true;
    return v;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::Step(const TRehearsalStep& step) {
    const std::vector<TMySQLToken> t = MySQLTokens(step.Text);
    // what a temporary table does not hold, or holds otherwise
    static const std::set<std::string> others = {
        "PARTITION", "PARTITIONS", "ALGORITHM", "LOCK", "DISCARD", "IMPORT", "TABLESPACE", "FULLTEXT", "SPATIAL",
        "VERSIONING", "PERIOD", "SYSTEM_TIME", "ROW_FORMAT", "KEY_BLOCK_SIZE", "PAGE_COMPRESSED", "ENCRYPTED",
        "DIRECTORY", "UNION", "INSERT_METHOD", "TRIGGER", "SEQUENCE", "TEMPORARY", "SELECT", "LIKE", "TRANSACTIONAL"};
    const std::string verb = WordAt(t, 0);
    size_t k = 1;
    bool replace = false;
    if (verb == "CREATE" && WordAt(t, 1) == "OR" && WordAt(t, 2) == "REPLACE") {
        replace = true;
        k = 3;
    }
    // CREATE [OR REPLACE] [ALGORITHM = a] [DEFINER = user[@host]] [SQL SECURITY s] VIEW
    if (verb == "CREATE") {
        size_t v = k;
        for (bool more = true; more;) {
            const std::string w = WordAt(t, v);
            if (w == "ALGORITHM" && MarkAt(t, v + 1, "=") && !WordAt(t, v + 2).empty()) {
                v += 3;
            } else if (w == "SQL" && WordAt(t, v + 1) == "SECURITY" && !WordAt(t, v + 2).empty()) {
                v += 3;
            } else if (w == "DEFINER" && MarkAt(t, v + 1, "=") && NameOrText(t, v + 2)) {
                v += 3;
                if (MarkAt(t, v, "(") && MarkAt(t, v + 1, ")")) v += 2;  // CURRENT_USER()
                if (MarkAt(t, v, "@") && NameOrText(t, v + 1)) v += 2;
            } else {
                more = false;
            }
        }
        if (WordAt(t, v) == "VIEW") return CreateView(step, t, v, replace);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind == 'w' && others.count(UpperCase(t[i].text)))
            return Durable("statement " + std::to_string(step.Number) + " says " + t[i].text);
        if (WordAt(t, i) == "ENGINE" && WordAt(t, MarkAt(t, i + 1, "=") ? i + 2 : i + 1) != "INNODB")
            return Durable("statement " + std::to_string(step.Number) + " names an engine");
    }
    if (verb == "ALTER") {
        while (WordAt(t, k) == "ONLINE" || WordAt(t, k) == "IGNORE") ++k;
        if (WordAt(t, k) == "TABLE" && NameAt(t, k + 1) && !MarkAt(t, k + 2, ".")) return AlterTable(step, t, k + 1);
    } else if (verb == "CREATE") {
        if (WordAt(t, k) == "TABLE" && NameAt(t, k + 1) && !MarkAt(t, k + 2, ".") && WordAt(t, k + 1) != "IF")
            return CreateTable(step, t, k + 1, replace);
        if (!replace && (WordAt(t, k) == "INDEX" || (WordAt(t, k) == "UNIQUE" && WordAt(t, k + 1) == "INDEX"))) {
            size_t on = k;
            while (on < t.size() && WordAt(t, on) != "ON") ++on;
            if (NameAt(t, on + 1) && !MarkAt(t, on + 2, ".")) {
                const std::string table = UpperCase(t[on + 1].text);
                if (!names_.count(table)) return Durable("statement " + std::to_string(step.Number) + " names a table not copied");
                return RunOn(step, table, step.Text);
            }
        }
    } else if (verb == "DROP") {
        if (WordAt(t, 1) == "TABLE") return DropTables(step, t, 2);
        if (WordAt(t, 1) == "VIEW") return DropViews(step, t, 2);
        const size_t i = WordAt(t, 2) == "IF" && WordAt(t, 3) == "EXISTS" ? 4 : 2;
        if (WordAt(t, 1) == "INDEX" && NameAt(t, i) && WordAt(t, i + 1) == "ON" && NameAt(t, i + 2) && t.size() == i + 3) {
            const std::string table = UpperCase(t[i + 2].text);
            if (!names_.count(table)) return Durable("statement " + std::to_string(step.Number) + " names a table not copied");
            return RunOn(step, table, step.Text);
        }
    }
    return Durable("statement " + std::to_string(step.Number) + " is of a kind the temporary copies do not hold");
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::RunOn(const TRehearsalStep& step, const std::string& table,
                                                      const std::string& sql) {
    // the foreign keys that stand on the table: their columns and indexes there as they were. A
    // statement that names none of their columns, drops no index, key or constraint and converts
    // no character set leaves them so (a column dropped only shortens an index after it).
    std::vector<std::pair<const TForeignKey*, const std::vector<std::string>*>> joined;
    std::set<std::string> named;
    MySQLNamesIn(sql, named);
    bool touches = false;
    const std::vector<TMySQLToken> t = MySQLTokens(sql);
    for (size_t k = 0; k + 1 < t.size() && !touches; ++k) {
        const std::string w = WordAt(t, k), next = WordAt(t, k + 1);
        touches = w == "CONVERT" || (w == "DROP" && (next == "INDEX" || next == "KEY" || next == "PRIMARY" ||
                                                     next == "CONSTRAINT" || next == "FOREIGN" || next == "UNIQUE"));
    }
    if (WordAt(t, 0) == "DROP") touches = true;  // DROP INDEX ... ON
    const auto touched = [&](const std::vector<std::string>& columns) {
        if (touches) return true;
        for (const auto& c : columns)
            if (named.count(UpperCase(c))) return true;
        return false;
    };
    for (const auto& fk : keys_) {
        if (fk.child == table && touched(fk.childColumns)) joined.emplace_back(&fk, &fk.childColumns);
        if (fk.parent == table && touched(fk.parentColumns)) joined.emplace_back(&fk, &fk.parentColumns);
    }
    const bool counted = !made_.count(table) && x.defs.count(table);  // the target's rows are counted
    std::optional<TShape> before;
    if (!joined.empty() || counted) before = Shape(table);
    try {
        s.Run(sql);
    } catch (const std::exception& e) {
        if (!x.converted.count(table) || made_.count(table) || !RefusedByRows(e.what()))
            return Durable("statement " + std::to_string(step.Number) + " is refused on the temporary copies (" +
                           RehearsalEngineWord(e.what()) + ")");
        // a unique key's repeated values: the target's rows counted name them
        if (counted && std::string(e.what()).find("Duplicate entry") != std::string::npos) {
            std::optional<std::pair<TRefusedRows, std::string>> repeats;
            try {
                repeats = RepeatsRefused(x, s, table, names_.at(table), *before, sql);
            } catch (const std::exception&) {
            }
            if (repeats) return Refused(repeats->second, repeats->first);
        }
        return Refused(AsOfTarget(e.what(), x.name, x.database));
    }
    shapes_.erase(table);
    DropServedOwnIndexes(table);
    const TShape& after = Shape(table);
    // a unique key made, or one whose columns the statement gave other definitions: the target's
    // rows repeat no value under them
    if (counted)
        for (const TShape::TIndex* index : UniqueChanged(*before, after)) {
            std::optional<std::pair<TRefusedRows, std::string>> repeats;
            try {
                repeats = Repeats(x, s, table, *index, after);
            } catch (const std::exception& e) {
                return Durable("statement " + std::to_string(step.Number) + ": the target's rows of unique key " +
                               index->name + " cannot be counted (" + RehearsalEngineWord(e.what()) + ")");
            }
            if (repeats) return Refused(repeats->second, repeats->first);
        }
    if (joined.empty()) return Ran;
    for (const auto& [fk, columns] : joined) {
        bool same = Serves(after, *columns);
        for (const auto& c : *columns) {
            const auto a = before->columns.find(UpperCase(c));
            const auto b = after.columns.find(UpperCase(c));
            same = same && a != before->columns.end() && b != after.columns.end() && a->second.type == b->second.type &&
                   a->second.collation == b->second.collation && a->second.null == b->second.null;
        }
        if (!same)
            return Durable("statement " + std::to_string(step.Number) + " changes a column or index foreign key " +
                           fk->name + " stands on");
    }
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::AddForeignKey(const TRehearsalStep& step, TForeignKey fk) {
    const std::string at = "statement " + std::to_string(step.Number) + ": foreign key " + fk.name;
    if (fk.name.empty() || IsKeyName(fk.name)) return Durable(at + " is unnamed or its name is taken");
    if (!names_.count(fk.child) || !names_.count(fk.parent)) return Durable(at + " joins a table not copied");
    const TShape& child = Shape(fk.child);
    const TShape& parent = Shape(fk.parent);
    static const std::set<std::string> loose = {"TEXT", "BLOB", "JSON", "GEOM"};
    for (size_t i = 0; i < fk.childColumns.size(); ++i) {
        const auto c = child.columns.find(UpperCase(fk.childColumns[i]));
        const auto p = parent.columns.find(UpperCase(fk.parentColumns[i]));
        if (c == child.columns.end() || p == parent.columns.end()) return Durable(at + " names a column not there");
        if (c->second.type != p->second.type || c->second.collation != p->second.collation)
            return Durable(at + " joins columns of different types");
        if (c->second.extra.find("GENERATED") != std::string::npos || p->second.extra.find("GENERATED") != std::string::npos)
            return Durable(at + " joins a generated column");
        for (const auto& l : loose)
            if (c->second.type.find(l) != std::string::npos) return Durable(at + " joins a column without a whole index");
        if ((fk.onDelete == "SET NULL" || fk.onUpdate == "SET NULL") && c->second.null != "YES")
            return Durable(at + " sets NULL in a column that holds none");
    }
    if (!Serves(parent, fk.parentColumns)) return Durable(at + " references columns no index has first");
    if (!Serves(child, fk.childColumns)) {
        // the engine makes the index the key stands on
        std::string list;
        for (const auto& c : fk.childColumns) list += (list.empty() ? "" : ", ") + MySQLBackQuoted(c);
        const std::string index = fk.index.empty() ? fk.name : fk.index;
        try {
            s.Run("ALTER TABLE " + MySQLBackQuoted(names_.at(fk.child)) + " ADD INDEX " + MySQLBackQuoted(index) + " (" +
                  list + ")");
        } catch (const std::exception& e) {
            return Durable(at + ": its index cannot be made (" + RehearsalEngineWord(e.what()) + ")");
        }
        shapes_.erase(fk.child);
        ownIndexes_[fk.child].insert(UpperCase(index));
    }
    // the target's rows that would find no row to reference
    if (checks_ && !made_.count(fk.child)) {
        // a column the script adds to the table, NULL in every row, leaves no row to the key
        std::set<std::string> onTarget;
        if (const auto it = x.columns.find(fk.child); it != x.columns.end())
            for (const auto& c : it->second) onTarget.insert(UpperCase(c.name));
        bool fresh = false;
        for (const auto& c : fk.childColumns) {
            if (onTarget.count(UpperCase(c))) continue;
            const auto made = s.Rows("SHOW CREATE TABLE " + MySQLBackQuoted(names_.at(fk.child)));
            const std::string create = made.empty() || made.front().size() < 2 ? std::string() : made.front()[1];
            const size_t line = create.find("\n  " + MySQLBackQuoted(c) + " ");
            const std::string def =
                line == std::string::npos ? std::string() : create.substr(line + 1, create.find('\n', line + 1) - line - 1);
            if (def.empty() || def.find(" NOT NULL") != std::string::npos ||
                (def.find(" DEFAULT ") != std::string::npos && def.find(" DEFAULT NULL") == std::string::npos))
                return Durable(at + " stands on a column the script adds with a value in every row");
            fresh = true;
        }
        if (!fresh) {
            std::optional<std::pair<TRefusedRows, std::string>> orphans;
            try {
                orphans = Orphans(x, s, fk, Shape(fk.child), Shape(fk.parent));
            } catch (const std::exception& e) {
                return Durable(at + ": the target's rows cannot be counted (" + RehearsalEngineWord(e.what()) + ")");
            }
            if (orphans) return Refused(orphans->second, orphans->first);
        }
    }
    keys_.push_back(std::move(fk));
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::AlterTable(const TRehearsalStep& step, const std::vector<TMySQLToken>& t,
                                                           size_t name) {
    const std::string table = UpperCase(t[name].text);
    const std::string number = std::to_string(step.Number);
    if (!names_.count(table)) return Durable("statement " + number + " names a table not copied");
    std::string kept;
    std::vector<TForeignKey> adds;
    for (const auto& [b, e] : Elements(t, name + 1, t.size())) {
        TForeignKey fk;
        fk.child = table;
        const int read = ReadForeignKey(t, b, e, true, fk);
        if (read < 0) return Durable("statement " + number + " adds a foreign key this does not read");
        if (read > 0) {
            adds.push_back(std::move(fk));
            continue;
        }
        const std::string first = WordAt(t, b), second = WordAt(t, b + 1);
        if (first == "DROP" && second == "FOREIGN") {
            if (WordAt(t, b + 2) != "KEY" || !NameAt(t, b + 3) || b + 4 != e)
                return Durable("statement " + number + " drops a foreign key this does not read");
            const std::string key = UpperCase(t[b + 3].text);
            const auto it = std::find_if(keys_.begin(), keys_.end(),
                                         [&](const TForeignKey& k) { return k.child == table && UpperCase(k.name) == key; });
            if (it == keys_.end()) return Durable("statement " + number + " drops a foreign key the table does not have");
            keys_.erase(it);
            continue;
        }
        if (first == "DROP" && second == "CONSTRAINT" && NameAt(t, b + 2) && IsKeyName(t[b + 2].text))
            return Durable("statement " + number + " drops a foreign key as a constraint");
        if (first == "RENAME" && second != "COLUMN" && second != "INDEX" && second != "KEY")
            return Durable("statement " + number + " renames a table");
        kept += (kept.empty() ? "" : ", ") + step.Text.substr(t[b].b, t[e - 1].e - t[b].b);
    }
    if (!kept.empty()) {
        const TStep done = RunOn(step, table, "ALTER TABLE " + MySQLBackQuoted(names_.at(table)) + " " + kept);
        if (done != Ran) return done;
    }
    for (auto& fk : adds) {
        const TStep done = AddForeignKey(step, std::move(fk));
        if (done != Ran) return done;
    }
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::CreateTable(const TRehearsalStep& step, const std::vector<TMySQLToken>& t,
                                                            size_t name, bool replace) {
    const std::string table = UpperCase(t[name].text);
    const std::string number = std::to_string(step.Number);
    if (replace || names_.count(table) || views_.count(table) || x.relations.count(table))
        return Durable("statement " + number + " makes a table whose name stands");
    if (!MarkAt(t, name + 1, "(")) return Durable("statement " + number + " makes a table this does not read");
    const size_t close = Closing(t, name + 1);
    if (close == std::string::npos) return Durable("statement " + number + " makes a table this does not read");
    std::string body;
    std::vector<TForeignKey> adds;
    for (const auto& [b, e] : Elements(t, name + 2, close)) {
        TForeignKey fk;
        fk.child = table;
        const int read = ReadForeignKey(t, b, e, false, fk);
        if (read < 0) return Durable("statement " + number + " makes a foreign key this does not read");
        if (read > 0) {
            adds.push_back(std::move(fk));
            continue;
        }
        for (size_t i = b; i < e; ++i)
            if (WordAt(t, i) == "REFERENCES") return Durable("statement " + number + " makes a column's foreign key");
        body += (body.empty() ? "" : ", ") + step.Text.substr(t[b].b, t[e - 1].e - t[b].b);
    }
    try {
        s.Run("CREATE TEMPORARY TABLE " + MySQLBackQuoted(t[name].text) + " (" + body + ")" + step.Text.substr(t[close].e));
    } catch (const std::exception& e) {
        return Durable("statement " + number + " is refused on the temporary copies (" + RehearsalEngineWord(e.what()) + ")");
    }
    everMade_.insert(t[name].text);
    names_[table] = t[name].text;
    made_.insert(table);
    for (auto& fk : adds) {
        const TStep done = AddForeignKey(step, std::move(fk));
        if (done != Ran) return done;
    }
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::DropTables(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t k) {
    const std::string number = std::to_string(step.Number);
    if (WordAt(t, k) == "IF") return Durable("statement " + number + " drops tables that may not stand");
    std::set<std::string> dropped;
    std::string list;
    for (const auto& [b, e] : Elements(t, k, t.size())) {
        if (e != b + 1 || !NameAt(t, b)) return Durable("statement " + number + " drops a table this does not read");
        const std::string n = UpperCase(t[b].text);
        if (!names_.count(n)) return Durable("statement " + number + " drops a table not copied");
        dropped.insert(n);
        list += (list.empty() ? "" : ", ") + MySQLBackQuoted(names_.at(n));
    }
    for (const auto& fk : keys_)
        if (checks_ && dropped.count(fk.parent) && !dropped.count(fk.child))
            return Durable("statement " + number + " drops a table foreign key " + fk.name + " references");
    try {
        s.Run("DROP TEMPORARY TABLE " + list);
    } catch (const std::exception& e) {
        return Durable("statement " + number + " is refused on the temporary copies (" + RehearsalEngineWord(e.what()) + ")");
    }
    keys_.erase(std::remove_if(keys_.begin(), keys_.end(), [&](const TForeignKey& fk) { return dropped.count(fk.child) > 0; }),
                keys_.end());
    for (const auto& n : dropped) {
        names_.erase(n);
        made_.erase(n);
        shapes_.erase(n);
    }
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::DropViews(const TRehearsalStep& step, const std::vector<TMySQLToken>& t, size_t k) {
    const std::string number = std::to_string(step.Number);
    const bool ifExists = WordAt(t, k) == "IF" && WordAt(t, k + 1) == "EXISTS";
    if (ifExists) k += 2;
    for (const auto& [b, e] : Elements(t, k, t.size())) {
        if (e != b + 1 || !NameAt(t, b)) return Durable("statement " + number + " drops a view this does not read");
        const std::string n = UpperCase(t[b].text);
        if (!views_.count(n) && !(ifExists && !names_.count(n) && !x.relations.count(n)))
            return Durable("statement " + number + " drops a view that does not stand");
        views_.erase(n);
    }
    return Ran;
}

TTemporaryRehearsal::TStep TTemporaryRehearsal::CreateView(const TRehearsalStep& step, const std::vector<TMySQLToken>& t,
                                                           size_t k, bool replace) {
    const std::string number = std::to_string(step.Number);
    if (!NameAt(t, k + 1) || MarkAt(t, k + 2, ".")) return Durable("statement " + number + " makes a view this does not read");
    const std::string n = UpperCase(t[k + 1].text);
    if (names_.count(n) || (views_.count(n) && !replace) || (x.relations.count(n) && !views_.count(n) && x.Kind(n) != "VIEW"))
        return Durable("statement " + number + " makes a view whose name stands");
    const std::string query = ViewQuery(step.Text, false);
    if (query.empty()) return Durable("statement " + number + " makes a view with a column list or a check option");
    std::set<std::string> made, visiting;
    views_.erase(n);  // a view replaced reads what it reads now
    bool ok = false;
    std::string word;
    try {
        if (StandIn(query, made, visiting)) {
            s.Run("CREATE TEMPORARY TABLE `qx_view_columns` AS SELECT * FROM (" + query + ") qx_v LIMIT 0");
            everMade_.insert("qx_view_columns");
            made.insert("QX_VIEW_COLUMNS");
            ok = true;
        }
    } catch (const std::exception& e) {
        word = e.what();
    }
    std::string list;
    for (const auto& m : everMade_)
        if (made.count(UpperCase(m))) list += (list.empty() ? "" : ", ") + MySQLBackQuoted(m);
    if (!list.empty()) s.Run("DROP TEMPORARY TABLE " + list);
    for (auto it = everMade_.begin(); it != everMade_.end();) it = made.count(UpperCase(*it)) ? everMade_.erase(it) : std::next(it);
    if (!ok)
        return Durable("statement " + number + " makes a view the copies do not prove" + (word.empty() ? "" : " (" + RehearsalEngineWord(word) + ")"));
    views_[n] = query;
    return Ran;
}

// The texts the durable copies of the tables are made of, on the target's connection standing in
// the scratch database: each table's CREATE text, without the indexes the engine made for its
// foreign keys, which the text names as any other (SHOW CREATE does not tell them apart), so that
// the engine makes them again as its own and drops them by itself where the target's would go. An
// index is told the engine's own on a temporary copy made LIKE the table (which keeps that): given
// another index with its columns, the engine's own goes.
std::map<std::string, std::string> DurableCopyTexts(TScratch& x, const std::vector<std::string>& tables) {
    std::map<std::string, std::string> r;
    for (const std::string& n : tables) {
        const std::string& text = x.texts.at(n);
        r[n] = text;
        const std::vector<TMySQLToken> t = MySQLTokens(text);
        const size_t open = Opening(t), close = Closing(t, open);
        if (WordAt(t, 0) != "CREATE" || WordAt(t, 1) != "TABLE" || close == std::string::npos) continue;
        // the indexes named as a foreign key of the table is, on its columns and no more
        std::vector<TForeignKey> keys;
        for (const auto& [b, e] : Elements(t, open + 1, close)) {
            TForeignKey fk;
            if (ReadForeignKey(t, b, e, false, fk) > 0) keys.push_back(std::move(fk));
        }
        std::map<size_t, std::pair<std::string, std::vector<std::string>>> candidates;  // by element
        const auto elements = Elements(t, open + 1, close);
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto [b, e] = elements[i];
            std::vector<std::string> columns;
            if ((WordAt(t, b) != "KEY" && WordAt(t, b) != "INDEX") || !NameAt(t, b + 1) ||
                NameList(t, b + 2, e, columns) != e)
                continue;
            for (const auto& fk : keys)
                if (UpperCase(fk.name) == UpperCase(t[b + 1].text) && fk.childColumns.size() == columns.size() &&
                    std::equal(columns.begin(), columns.end(), fk.childColumns.begin(),
                               [](const std::string& a, const std::string& c) { return UpperCase(a) == UpperCase(c); }))
                    candidates[i] = {t[b + 1].text, columns};
        }
        if (candidates.empty()) continue;
        std::string adds;
        int k = 0;
        for (const auto& [i, candidate] : candidates) {
            std::string list;
            for (const auto& c : candidate.second) list += (list.empty() ? "" : ", ") + MySQLBackQuoted(c);
            adds += std::string(adds.empty() ? "" : ", ") + "ADD INDEX `qx_probe_" + std::to_string(k++) + "` (" + list + ")";
        }
        std::set<std::string> left;
        x.r.Run("CREATE TEMPORARY TABLE `qx_probe` LIKE " + x.Target(n));
        try {
            x.r.Run("ALTER TABLE `qx_probe` " + adds);
            for (const auto& row : x.r.Rows("SHOW INDEX FROM `qx_probe`"))
                if (row.size() > 2) left.insert(UpperCase(row[2]));
        } catch (...) {
            x.r.Run("DROP TEMPORARY TABLE `qx_probe`");
            throw;
        }
        x.r.Run("DROP TEMPORARY TABLE `qx_probe`");
        std::string body;
        for (size_t i = 0; i < elements.size(); ++i) {
            const auto [b, e] = elements[i];
            const auto c = candidates.find(i);
            if (c != candidates.end() && !left.count(UpperCase(c->second.first))) continue;
            body += (body.empty() ? "\n  " : ",\n  ") + text.substr(t[b].b, t[e - 1].e - t[b].b);
        }
        r[n] = text.substr(0, t[open].e) + body + "\n" + text.substr(t[close].b);
    }
    return r;
}

// What the rehearsal on temporary copies came to.
struct TTemporaryOutcome {
    int ran = 0, rows = 0;
    size_t copies = 0, sessions = 1;
    std::string why;  // where the durable copies are to rehearse the script
};

// The script rehearsed on temporary copies, its groups shared among sessions of the target's login
// (the target's connection among them, standing in the scratch database): true where they prove
// it, false where the durable copies are to rehearse it (out.why says why), as where a statement is
// refused there (the first in the script's order that a group's copies did not run).
bool RehearseOnTemporaryCopies(TScratch& x, const std::string& use, bool checks, const std::string& mode,
                               const std::string& constraintChecks, TTemporaryOutcome& out) {
    TScriptRehearsal& r = x.r;
    TTemporaryPlan p;
    if (!PlanTemporary(x, p)) {
        out.why = p.why;
        return false;
    }
    // the groups, the largest first, each taken by the first session free
    std::vector<size_t> weight(p.groups.size()), order(p.groups.size());
    size_t work = 0;
    for (size_t g = 0; g < p.groups.size(); ++g) {
        weight[g] = p.steps[g].size();
        for (const auto& n : p.groups[g])
            if (x.texts.count(n) && x.Kind(n) == "BASE TABLE") weight[g] += x.converted.count(n) ? 4 : 1;
        work += weight[g];
        order[g] = g;
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight[a] > weight[b]; });
    // the target's connection takes the largest group: another session pays only where the rest is work enough
    const size_t rest = order.empty() ? 0 : work - weight[order.front()];
    size_t wanted = std::min({kMostSessions, p.groups.size(), (work + kWorkPerSession - 1) / kWorkPerSession,
                              1 + rest / kWorkPerSession});
    if (r.Exec.RehearsalSessions > 0) wanted = std::min(p.groups.size(), static_cast<size_t>(r.Exec.RehearsalSessions));
    TSettings settings;
    if (wanted > 1) {
        try {
            settings = ReadSettings(x.main);
        } catch (const std::exception&) {
            wanted = 1;
        }
    }
    std::vector<TSession> sessions(std::max<size_t>(wanted, 1));
    sessions.front().c = &r.Connection;
    sessions.front().opened = true;
    std::vector<TGroupVerdict> verdicts(p.groups.size());
    std::atomic<size_t> next = 0, best = SIZE_MAX;
    std::atomic<bool> stuck = false;
    Beside(x, sessions, settings, use, [&](TSession& s) {
        TTemporaryRehearsal t(x, s, checks, mode, constraintChecks);
        for (size_t k; (k = next++) < order.size();) {
            const size_t g = order[k];
            TGroupVerdict v;
            try {
                v = t.RunGroup(p, g, best);
            } catch (const std::exception& e) {
                v.step = p.steps[g].front();
                v.durable = true;
                v.why = "the copies cannot be read (" + RehearsalEngineWord(e.what()) + ")";
                v.done = true;
            }
            for (size_t b = best.load(); v.step < b && !best.compare_exchange_weak(b, v.step);) {
            }
            verdicts[g] = std::move(v);
        }
        // the target's connection keeps no temporary table (another session's go with it)
        if (!t.DropAll() && s.c == &r.Connection) stuck = true;
    });
    if (stuck) {
        r.CannotRehearse("the temporary copies in the scratch database " + x.name + " cannot be dropped");
        return true;
    }
    out.sessions = 0;
    for (const auto& s : sessions)
        if (s.c) ++out.sessions;
    const TGroupVerdict* first = nullptr;
    for (const auto& v : verdicts) {
        if (!v.done) {
            out.why = "a session of the rehearsal was lost";
            return false;
        }
        out.ran += v.ran;
        out.rows += v.copiedRows;
        out.copies += v.copies;
        if (v.step != SIZE_MAX && (!first || v.step < first->step)) first = &v;
    }
    if (!first) return true;
    // the target's rows counted refuse it on either road: the refusal stands
    if (!first->durable && first->rows) {
        r.RefuseOnRows(r.Steps[first->step], *first->rows, first->message);
        return true;
    }
    // a refusal of the copies' rows is the durable copies' to make: a temporary table's ALTER copies
    // every row where the target's may change none (a column added in place)
    out.why = first->durable ? first->why
                             : "statement " + std::to_string(r.Steps[first->step].Number) +
                                   " is refused on the temporary copies (" + RehearsalEngineWord(first->message) + ")";
    return false;
}

}  // namespace

const std::vector<TTemporaryRule>& MySQLTemporaryRules() {
    static const std::vector<TTemporaryRule> rules(std::begin(kTemporaryRules), std::end(kTemporaryRules));
    return rules;
}

void MySQLRehearse(TScriptRehearsal& r) {
    TScratch x(r);
    x.database = x.main.One("SELECT DATABASE()");
    if (x.database.empty()) {
        r.CannotRehearse("the connection names no database");
        return;
    }
    ReadWhatTheScriptNames(x);
    ReadConvertedColumns(x);
    // what the script touches as the target holds it before the run: a run that fails anyway is put
    // back to it (the tables and views, then the names of what the script makes)
    for (const char* kind : {"BASE TABLE", "VIEW"})
        for (const auto& [n, text] : x.texts)
            if (x.Kind(n) == kind) r.Before.Script += text + ";\n";
    for (const auto& [n, text] : x.texts) r.Before.Names.insert(n);
    for (const auto& s : r.Steps) NamesMade(s.Text, r.Before.Names);
    // the scratch database: of the target's character set, named for this connection and held
    // by a lock of its name while it stands
    x.name = "qx_rehearsal_" + x.main.One("SELECT CONNECTION_ID()");
    std::string charset;
    for (const auto& row : r.Rows("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM "
                                  "information_schema.SCHEMATA WHERE SCHEMA_NAME = DATABASE()"))
        if (row.size() >= 2) charset = " CHARACTER SET " + row[0] + " COLLATE " + row[1];
    const std::string lock = MySQLQuoteText(x.name);
    x.main.One("SELECT GET_LOCK(" + lock + ", 0)");
    DropScratchOfGoneConnections(x);
    const std::string qdb = MySQLBackQuoted(x.database), qscratch = MySQLBackQuoted(x.name);
    try {
        r.Run("DROP DATABASE IF EXISTS " + qscratch);
        r.Run("CREATE DATABASE " + qscratch + charset);
    } catch (const std::exception& e) {
        x.main.One("SELECT RELEASE_LOCK(" + lock + ")");
        r.CannotRehearse("the login may not make the scratch database " + x.name +
                         " on the target's server, in which MariaDB, which cannot undo DDL, proves the script "
                         "first (" + std::string(e.what()) + ")");
        return;
    }
    const std::string checks = x.main.One("SELECT @@foreign_key_checks");
    const std::string restoreChecks = "SET foreign_key_checks = " + (checks.empty() ? std::string("1") : checks);
    const std::string mode = x.main.One("SELECT @@SESSION.sql_mode");
    const std::string constraintChecks = x.main.One("SELECT @@check_constraint_checks");
    const std::string use = "USE " + qscratch;
    // what each statement does to the values it converts: copied, counted on the target, or kept
    try {
        r.Run(use);
        ReadWhatStatementsConvert(x);
    } catch (const std::exception&) {
        // every column the statements name is copied
    }
    int ran = 0, rows = 0;
    // temporary copies where they can stand for the script, durable ones otherwise
    bool temporary = false;
    TTemporaryOutcome onTemporary;
    if (!r.Exec.RehearseOnDurableCopies) {
        try {
            r.Run(use);
            temporary = RehearseOnTemporaryCopies(x, use, checks != "0", mode, constraintChecks, onTemporary);
        } catch (const std::exception& e) {
            onTemporary.why = "the temporary copies cannot be made (" + RehearsalEngineWord(e.what()) + ")";
        }
        if (!temporary) r.Log("The script is rehearsed on durable copies: " + onTemporary.why + ".");
    }
    // The work is shared among sessions of the target's login where it splits: each copy is made
    // on its own, and each statement of the script runs once the earlier ones it depends on have
    // (OrderSteps). Each session is set as the target's connection is.
    const TStepOrder order = OrderSteps(x);
    std::vector<std::string> made;  // the tables copied
    size_t steps = 0;
    for (const char runs : order.runs) steps += runs;
    for (const auto& [n, text] : x.texts)
        if (x.Kind(n) != "VIEW" && x.Kind(n) != "SEQUENCE") made.push_back(n);
    const size_t split = std::max(order.width, made.size());  // sessions that could have work
    size_t wanted = std::min({kMostSessions, std::max(order.width, (made.size() + kCopiesPerSession - 1) / kCopiesPerSession),
                              (made.size() + steps + kWorkPerSession - 1) / kWorkPerSession});
    if (r.Exec.RehearsalSessions > 0) wanted = std::min(split, static_cast<size_t>(r.Exec.RehearsalSessions));
    TSettings settings;
    if (temporary) wanted = 1;
    if (wanted > 1) {
        try {
            settings = ReadSettings(x.main);
        } catch (const std::exception&) {
            wanted = 1;  // a server without the list works on the target's connection alone
        }
    }
    std::vector<TSession> sessions(std::max<size_t>(wanted, 1));
    sessions.front().c = &r.Connection;
    sessions.front().opened = true;
    if (!temporary) {
        try {
            r.Run(use);
            r.Run("SET foreign_key_checks = 0");
            for (const auto& [n, text] : x.texts)
                if (x.Kind(n) == "SEQUENCE") r.Run(text);
            // as the engine holds each table: an index it made for a foreign key is made by it again
            const std::map<std::string, std::string> copyTexts = DurableCopyTexts(x, made);
            // the copies of the target's tables (and of their rows), each as they stand: no key refuses
            // them, and no mode of the session changes the rows nor a check refuses them
            std::atomic<size_t> next = 0;
            std::atomic<int> copied = 0;
            std::atomic<size_t> ready = 0;  // tables made, with their rows
            std::mutex m;
            TFailure failed;
            Beside(x, sessions, settings, use, [&](TSession& s) {
                s.Run("SET foreign_key_checks = 0");
                for (size_t k; (k = next++) < made.size();) {
                    const std::string& t = made[k];
                    try {
                        s.Run(copyTexts.at(t));
                    } catch (const std::exception& e) {
                        KeepFirst(m, failed, {k, e.what(), {}});
                        continue;
                    }
                    if (!x.converted.count(t)) {
                        ++ready;
                        continue;
                    }
                    try {
                        s.Run("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'");
                        if (!constraintChecks.empty()) s.Run("SET SESSION check_constraint_checks = 0");
                        copied += CopyConvertedRows(x, s, t);
                        s.Run("SET SESSION sql_mode = " + MySQLQuoteText(mode));
                        if (!constraintChecks.empty()) s.Run("SET SESSION check_constraint_checks = " + constraintChecks);
                        ++ready;
                    } catch (const std::exception& e) {
                        // after every table is made, as the target's connection alone would meet it
                        KeepFirst(m, failed, {made.size() + k, e.what(), {}});
                    }
                }
                s.Run(restoreChecks);
            });
            if (failed.order != SIZE_MAX) throw std::runtime_error(failed.message);
            if (ready != made.size()) throw std::runtime_error("a session of the rehearsal was lost while it made the copies");
            rows = copied;
            r.Run("SET foreign_key_checks = 0");
            for (const auto& [n, text] : x.routineTexts)
                if (!text.empty()) r.Run(text);
            std::vector<std::string> views;
            for (const auto& [n, text] : x.texts)
                if (x.Kind(n) == "VIEW") views.push_back(text);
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
            // each statement once those it follows have run, the first in the script's order first, until
            // one is refused: a statement after a refused one is not run, as the script would stop there
            std::mutex stepLock;
            std::condition_variable stepDone;
            enum : char { Waiting, Running, Done, Failed };
            std::vector<char> state(r.Steps.size(), Waiting);
            size_t running = 0, firstRefused = SIZE_MAX;
            Beside(x, sessions, settings, use, [&](TSession& s) {
                std::unique_lock lock(stepLock);
                for (;;) {
                    size_t i = SIZE_MAX;
                    for (size_t k = 0; k < r.Steps.size() && k < firstRefused && i == SIZE_MAX; ++k) {
                        if (!order.runs[k] || state[k] != Waiting) continue;
                        if (std::all_of(order.after[k].begin(), order.after[k].end(), [&](size_t b) { return state[b] == Done; }))
                            i = k;
                    }
                    if (i == SIZE_MAX) {
                        if (running == 0) return;
                        stepDone.wait(lock);
                        continue;
                    }
                    state[i] = Running;
                    ++running;
                    lock.unlock();
                    const TRehearsalStep& step = r.Steps[i];
                    const std::string t = AlteredTable(step.Text);
                    const bool withRows = x.converted.count(t) > 0;
                    // a table of the target's whose unique keys the statement may make or change
                    const std::string changed = ChangedTable(step.Text);
                    const bool counted = !changed.empty() && x.defs.count(changed) && x.texts.count(changed);
                    bool loosened = false, ok = true, lost = false;
                    std::optional<std::pair<TRefusedRows, std::string>> orphans, repeats, narrowed;
                    std::optional<TShape> before;
                    try {
                        // the values it narrows, counted on the target
                        if ((narrowed = CountedRefusal(x, s, i))) throw std::runtime_error(narrowed->second);
                        if (counted) before = ReadShape(s, x.relations.at(changed).name);
                        try {
                            s.Run(step.Text);
                        } catch (const std::exception& e) {
                            // a foreign key made on the copied rows finds no row of the table it references (the
                            // copies hold only some of the target's rows): it is made without that check
                            if (!withRows || std::string(e.what()).find("Cannot add or update a child row") == std::string::npos)
                                throw;
                            s.Run("SET foreign_key_checks = 0");
                            loosened = true;
                            s.Run(step.Text);
                            s.Run(restoreChecks);
                            loosened = false;
                        }
                        // the target's own rows decide a foreign key it adds, whatever the copies hold, as the
                        // definitions its columns then have hold them
                        if (checks != "0" && x.texts.count(t))
                            for (const TForeignKey& fk : KeysAdded(step.Text)) {
                                // a column the target does not hold: its rows are the script's
                                bool onTarget = true;
                                for (const auto& c : fk.childColumns) onTarget = onTarget && TargetColumnOrNone(x, fk.child, c);
                                if (!onTarget || orphans) continue;
                                try {
                                    orphans = Orphans(x, s, fk, ReadShape(s, x.relations.at(fk.child).name),
                                                      ReadShape(s, fk.parentName));
                                } catch (const std::exception& e) {
                                    throw std::runtime_error("the target's rows of foreign key " + fk.name +
                                                             " cannot be counted: " + e.what());
                                }
                                if (orphans) throw std::runtime_error(orphans->second);
                            }
                        // the copies hold some of the target's rows: a unique key's are counted on the target
                        if (counted) {
                            const TShape after = ReadShape(s, x.relations.at(changed).name);
                            for (const TShape::TIndex* index : UniqueChanged(*before, after))
                                if ((repeats = Repeats(x, s, changed, *index, after))) throw std::runtime_error(repeats->second);
                        }
                    } catch (const std::exception& e) {
                        ok = false;
                        TFailure f{i, e.what(), {}};
                        // a unique key's values the copies repeat: the target's rows counted name them
                        if (!orphans && !repeats && before && !loosened &&
                            std::string(e.what()).find("Duplicate entry") != std::string::npos) {
                            try {
                                if ((repeats = RepeatsRefused(x, s, changed, x.relations.at(changed).name, *before, step.Text)))
                                    f.message = repeats->second;
                            } catch (const std::exception&) {
                            }
                        }
                        if (narrowed) f.rows = narrowed->first;
                        else if (orphans) f.rows = orphans->first;
                        else if (repeats) f.rows = repeats->first;
                        else if (withRows && RefusedByRows(e.what())) f.rows = RowsRefusedAt(x, s, t, step, e.what());
                        KeepFirst(m, failed, std::move(f));
                        // the session's later statements run with the checks, or on the other sessions
                        if (loosened) {
                            try {
                                s.Run(restoreChecks);
                            } catch (const std::exception&) {
                                lost = true;
                            }
                        }
                    }
                    lock.lock();
                    --running;
                    state[i] = ok ? Done : Failed;
                    if (!ok) firstRefused = std::min(firstRefused, i);
                    stepDone.notify_all();
                    if (lost) return;
                }
            });
            // every statement before the first refused one has run (where a session was lost, the
            // statements it took may not have)
            for (size_t i = 0; i < r.Steps.size(); ++i) {
                if (i >= failed.order || r.Steps[i].Statement->StatType == st_Commit) continue;
                if (state[i] != Done) throw std::runtime_error("a session of the rehearsal was lost before statement " +
                                                       std::to_string(r.Steps[i].Number) + " of the script");
                ++ran;
            }
            if (failed.order != SIZE_MAX) {
                const TRehearsalStep& s = r.Steps[failed.order];
                const std::string word = AsOfTarget(failed.message, x.name, x.database);
                if (failed.rows) r.RefuseOnRows(s, *failed.rows, word);
                else r.Refuse(s, word);
            }
        } catch (const std::exception& e) {
            if (r.Outcome == TScriptRehearsal::Proven)
                r.CannotRehearse("the scratch database " + x.name + " cannot be given the target's tables (" +
                                 std::string(e.what()) + ")");
        }
    }
    // the copies dropped beside each other, then the scratch database with what stays in it
    size_t working = 0;
    for (auto& s : sessions)
        if (s.c) ++working;
    if (!temporary && working > 1) {
        std::vector<std::string> tables;
        try {
            for (const auto& row : r.Rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                          MySQLQuoteText(x.name) + " AND TABLE_TYPE = 'BASE TABLE'"))
                if (!row.empty()) tables.push_back(row[0]);
        } catch (const std::exception&) {
        }
        std::atomic<size_t> next = 0;
        Beside(x, sessions, settings, use, [&](TSession& s) {
            try {
                s.Run("SET foreign_key_checks = 0");
                for (size_t k; (k = next++) < tables.size();)
                    s.Run("DROP TABLE IF EXISTS " + qscratch + "." + MySQLBackQuoted(tables[k]));
            } catch (const std::exception&) {
                // the scratch database's drop takes what is left
            }
        });
    }
    sessions.clear();
    // back to the target, whatever happened; a session that cannot go back runs nothing
    std::string stuck;
    std::vector<std::string> back = {"USE " + qdb, restoreChecks, "SET SESSION sql_mode = " + MySQLQuoteText(mode)};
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
    if (temporary) {
        if (r.Outcome != TScriptRehearsal::Unproven)
            r.Log("Rehearsed " + std::to_string(onTemporary.ran) + " statements on temporary copies in the scratch "
                  "database " + x.name + " (" + std::to_string(onTemporary.copies) + " of the target's tables; " +
                  std::to_string(onTemporary.rows) + " of their rows, one for each value the script converts; foreign "
                  "keys and views proven against the copies as they stood, and keys and narrowed values counted on "
                  "the target's rows" + (onTemporary.sessions > 1 ? "; on " + std::to_string(onTemporary.sessions) + " sessions" : "") +
                  "), dropped.");
        return;
    }
    r.Log("Rehearsed " + std::to_string(ran) + " statements in the scratch database " + x.name + " (" +
          std::to_string(x.texts.size()) + " of the target's tables, views and sequences; " + std::to_string(rows) +
          " of their rows, one for each value the script converts" +
          (working > 1 ? "; on " + std::to_string(working) + " sessions" : std::string()) + "), dropped.");
}

}  // namespace qx::dbc
