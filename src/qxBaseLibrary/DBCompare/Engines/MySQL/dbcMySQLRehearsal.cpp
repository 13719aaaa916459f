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
// Every statement there is DDL the server makes durable, at about the run's cost:
// the work is shared among further sessions of the target's login, each set as
// the target's connection is. The copies are made and dropped beside each other,
// and each statement runs once the earlier ones whose tables, views, sequences or
// routines it names, reads or is joined to by a foreign key have run; the first
// refused statement in the script's order is the rehearsal's verdict.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "dbcConvert.h"
#include "dbcDBEngine.h"
#include "dbcMySQLParser.h"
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
    std::set<std::string> routines;                     // the target's stored routines, upper-cased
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
    for (const auto& row : r.Rows("SELECT TABLE_NAME, REFERENCED_TABLE_NAME FROM "
                                  "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() "
                                  "AND UNIQUE_CONSTRAINT_SCHEMA = DATABASE()"))
        if (row.size() >= 2) {
            x.joined.emplace(UpperCase(row[0]), UpperCase(row[1]));
            x.joined.emplace(UpperCase(row[1]), UpperCase(row[0]));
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
TRefusedRows RowsRefusedAt(const TScratch& x, TSession& session, const std::string& t, const TRehearsalStep& s,
                           const std::string& message) {
    TRefusedRows refused{x.relations.at(t).name, RefusedColumn(message), {}, -1};
    if (refused.Column.empty() && s.Statement->ObjType == dboField) refused.Column = s.Statement->ObjName;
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
        } else if (const std::string value = Quoted(message, "value: ", '\''); !value.empty() && !refused.Column.empty()) {
            refused.Value = refused.Column + " = '" + value + "'";
            refused.Rows = std::atoll(session
                                          .One("SELECT COUNT(*) FROM " + x.Target(t) + " WHERE CAST(" +
                                               MySQLBackQuoted(refused.Column) + " AS BINARY) = CAST(" + MySQLQuoteText(value) +
                                               " AS BINARY)")
                                          .c_str());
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

}  // namespace

void MySQLRehearse(TScriptRehearsal& r) {
    TScratch x(r);
    x.database = x.main.One("SELECT DATABASE()");
    if (x.database.empty()) {
        r.CannotRehearse("the connection names no database");
        return;
    }
    ReadWhatTheScriptNames(x);
    ReadConvertedColumns(x);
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
    const std::string use = "USE " + qscratch;
    int ran = 0, rows = 0;
    try {
        r.Run(use);
        r.Run("SET foreign_key_checks = 0");
        for (const auto& [n, text] : x.texts)
            if (x.Kind(n) == "SEQUENCE") r.Run(text);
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
                    s.Run(x.texts.at(t));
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
                bool loosened = false, ok = true, lost = false;
                try {
                    try {
                        s.Run(step.Text);
                    } catch (const std::exception& e) {
                        // a foreign key made on the copied rows finds no row of the table it references (the
                        // comparison counted the target's rows that lack one): made without that check
                        if (!withRows || std::string(e.what()).find("Cannot add or update a child row") == std::string::npos)
                            throw;
                        s.Run("SET foreign_key_checks = 0");
                        loosened = true;
                        s.Run(step.Text);
                        s.Run(restoreChecks);
                        loosened = false;
                    }
                } catch (const std::exception& e) {
                    ok = false;
                    TFailure f{i, e.what(), {}};
                    if (withRows && RefusedByRows(e.what())) f.rows = RowsRefusedAt(x, s, t, step, e.what());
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
    // the copies dropped beside each other, then the scratch database with what stays in it
    size_t working = 0;
    for (auto& s : sessions)
        if (s.c) ++working;
    if (working > 1) {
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
    r.Log("Rehearsed " + std::to_string(ran) + " statements in the scratch database " + x.name + " (" +
          std::to_string(x.texts.size()) + " of the target's tables, views and sequences; " + std::to_string(rows) +
          " of their rows, one for each value the script converts" +
          (working > 1 ? "; on " + std::to_string(working) + " sessions" : std::string()) + "), dropped.");
}

}  // namespace qx::dbc
