// The engine descriptor of PostgreSQL.
#include "dbcEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "dbcADOConnectionStrings.h"
#include "dbcConvert.h"
#include "dbcDBEngine.h"
#include "dbcPGSQLOptions.h"
#include "dbcPGSQLParser.h"
#include "dbcRehearsal.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& PGSQLScriptWriter();
void ConvertToPGSQLDb(TDBComparer& cmp);

namespace {

std::string PGSQLQuoteText(const std::string& text);

// A statement that fails for using a value an enum type was given before the script's COMMIT:
// PostgreSQL lets no transaction use a value it added (the message says so, or the statement
// names the value).
bool PGSparedByCommit(const TScriptRehearsal& r, const TRehearsalStep& failed, const std::string& message) {
    if (message.find("unsafe use of new value") != std::string::npos) return true;
    for (const TRehearsalStep& s : r.Steps) {
        if (&s == &failed) break;
        const size_t at = s.Text.find(" ADD VALUE '");
        if (at == std::string::npos || s.Text.rfind("ALTER TYPE ", 0) != 0) continue;
        const size_t end = s.Text.find('\'', at + 12);
        if (end != std::string::npos && failed.Text.find(s.Text.substr(at + 11, end - at - 10)) != std::string::npos)
            return true;
    }
    return false;
}

// A column's new type (ALTER TABLE t ALTER COLUMN c TYPE type [COLLATE x] [USING c::type]):
// the rows it meets convert one by one.
struct TPGTypeChange {
    std::string table, column, type;
    bool cast = false;      // USING c::type; without it the server's assignment cast
    std::string collation;  // COLLATE's
    std::string convert;    // USING's expression
};

bool PGTypeChangeOf(const TRehearsalStep& s, TPGTypeChange& c) {
    const std::string& t = s.Text;
    if (s.Statement->ObjType != dboField || t.rfind("ALTER TABLE ", 0) != 0) return false;
    const size_t col = t.find(" ALTER COLUMN "), type = t.find(" TYPE ", col == std::string::npos ? 0 : col);
    if (col == std::string::npos || type == std::string::npos) return false;
    c.table = t.substr(12, col - 12);
    c.column = t.substr(col + 14, type - col - 14);
    size_t end = t.find(" COLLATE ", type);
    const size_t using_ = t.find(" USING ", type);
    if (end == std::string::npos || (using_ != std::string::npos && using_ < end)) end = using_;
    c.type = t.substr(type + 6, end == std::string::npos ? std::string::npos : end - type - 6);
    c.cast = using_ != std::string::npos;
    if (const size_t collate = t.find(" COLLATE ", type); collate != std::string::npos && collate == end)
        c.collation = t.substr(collate + 9, using_ == std::string::npos ? std::string::npos : using_ - collate - 9);
    if (c.cast) c.convert = t.substr(using_ + 7);
    return !c.type.empty();
}

// A text as a dollar-quoted literal, its tag one the text does not hold.
std::string PGDollarQuoted(const std::string& text) {
    std::string tag = "$qx$";
    for (int n = 1; text.find(tag) != std::string::npos; ++n) tag = "$qx" + std::to_string(n) + "$";
    return tag + text + tag;
}

// What a block of the rehearsal raises to tell the client what it found: the mark, then
// numbers and texts (each text after its length in bytes), then the engine's own message.
constexpr const char* kRefusedRowsMark = "qx_refused_rows ";
constexpr const char* kBrokenCheckMark = "qx_broken_check ";

// The fields after a mark in a message: counts and length-prefixed texts, in order; the rest of
// the message after them. False where the mark is not there.
bool PGMarked(const std::string& message, const char* mark, int64_t& count, std::string& text, std::string& before,
              std::string& rest) {
    const size_t at = message.find(mark);
    if (at == std::string::npos) return false;
    before = message.substr(0, at);
    const char* p = message.c_str() + at + std::char_traits<char>::length(mark);
    char* end = nullptr;
    count = std::strtoll(p, &end, 10);
    const size_t length = std::strtoull(end, &end, 10);
    if (*end == ' ') ++end;
    const size_t from = static_cast<size_t>(end - message.c_str());
    text = message.substr(from, length);
    rest = from + length <= message.size() ? message.substr(from + length) : std::string();
    return true;
}

// A step runs as it stands, but for a column's new type: that runs in a block which, where the
// rows refuse it, converts each value of the column as the statement does (the statement's own
// work undone by the block) and tells how many rows hold a value it refuses and the first.
void PGRunStep(TScriptRehearsal& r, const TRehearsalStep& s) {
    TPGTypeChange c;
    if (!PGTypeChangeOf(s, c)) {
        r.Run(s.Text);
        return;
    }
    const std::string convert = std::string("x := r.v") + (c.cast ? "::" + c.type : std::string()) + ";";
    // the first value refused is the one the first row in the table's order holds
    const std::string values = "SELECT " + c.column + " AS v, count(*) AS c FROM " + c.table + " GROUP BY 1 ORDER BY min(ctid)";
    const std::string each = "SELECT " + c.column + " AS v, 1 AS c FROM " + c.table;
    try {
        r.Run("DO " + PGDollarQuoted(
                          "DECLARE r record; x " + c.type + "; n bigint := 0; v text; msg text; BEGIN EXECUTE " +
                          PGDollarQuoted(s.Text) +
                          "; EXCEPTION WHEN others THEN msg := SQLERRM; BEGIN FOR r IN EXECUTE " +
                          PGDollarQuoted(values) + " LOOP BEGIN " + convert +
                          " EXCEPTION WHEN others THEN n := n + r.c; IF v IS NULL THEN v := quote_nullable(r.v::text); "
                          "END IF; END; END LOOP; EXCEPTION WHEN others THEN n := 0; v := NULL; "
                          // a type without equality is not grouped: each row is converted
                          "BEGIN FOR r IN EXECUTE " + PGDollarQuoted(each) + " LOOP BEGIN " + convert +
                          " EXCEPTION WHEN others THEN n := n + 1; IF v IS NULL THEN v := quote_nullable(r.v::text); "
                          "END IF; END; END LOOP; EXCEPTION WHEN others THEN n := -1; END; END; "
                          "RAISE EXCEPTION '" + kRefusedRowsMark + "% % %', n, octet_length(coalesce(v, '')), "
                          "coalesce(v, '') || msg; END"));
    } catch (const std::exception& e) {
        int64_t n = 0;
        std::string value, before, rest;
        if (!PGMarked(e.what(), kRefusedRowsMark, n, value, before, rest)) throw;
        r.StoppedAt = TRefusedRows{c.table, s.Statement->ObjName, value.empty() ? std::string() : s.Statement->ObjName + " = " + value,
                                   n > 0 ? n : -1};
        throw Exception(before + rest);
    }
}

// ---- The rows a refused statement stopped at ----
//
// Where a statement is refused, the transaction is rolled back and the statements before it run
// again, so that the definitions they leave hold; the rows are then read there: of a column's new
// type, those that hold the value it stopped at; of a NOT NULL, those that hold NULL; of a check,
// a unique key or a foreign key (one the statement adds, or one standing on a column whose type
// it changes), those that break it, each value as the statement's new type holds it. They are
// named by the table's key and their values.

// Where a text that opens with a quote at i ends (after its closing quote).
size_t PGQuotedEnd(const std::string& t, size_t i) {
    const char q = t[i];
    for (++i; i < t.size(); ++i)
        if (t[i] == q) {
            if (i + 1 < t.size() && t[i + 1] == q) ++i;
            else return i + 1;
        }
    return t.size();
}

// A name as a statement writes it at pos (schema.table, quoted parts with their quotes); pos after it.
std::string PGNameAt(const std::string& t, size_t& pos) {
    const size_t from = pos;
    while (pos < t.size()) {
        if (t[pos] == '"') pos = PGQuotedEnd(t, pos);
        else if (std::isalnum(static_cast<unsigned char>(t[pos])) || t[pos] == '_' || t[pos] == '$' ||
                 static_cast<unsigned char>(t[pos]) >= 0x80)
            ++pos;
        else if (t[pos] != '.')
            break;
        else
            ++pos;
    }
    return t.substr(from, pos - from);
}

// Whether the upper-cased text has a word at pos; pos after it and the blanks after it where it does.
bool PGWordAt(const std::string& up, size_t& pos, const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    if (up.compare(pos, n, word) != 0) return false;
    pos += n;
    while (pos < up.size() && std::isspace(static_cast<unsigned char>(up[pos]))) ++pos;
    return true;
}

// Where a word stands in a statement outside quotes and parentheses (npos: nowhere).
size_t PGWordOutside(const std::string& t, const std::string& up, const std::string& word, size_t from = 0) {
    int depth = 0;
    for (size_t i = from; i < t.size(); ++i) {
        if (t[i] == '\'' || t[i] == '"') {
            i = PGQuotedEnd(t, i) - 1;
        } else if (t[i] == '(') {
            ++depth;
        } else if (t[i] == ')') {
            --depth;
        } else if (depth == 0 && up.compare(i, word.size(), word) == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The elements of the parenthesis that opens at pos or after it, split at its own commas.
std::vector<std::string> PGListAt(const std::string& t, size_t pos) {
    pos = t.find('(', pos);
    std::vector<std::string> r;
    if (pos == std::string::npos) return r;
    int depth = 0;
    std::string one;
    for (size_t i = pos; i < t.size(); ++i) {
        if (t[i] == '\'' || t[i] == '"') {
            const size_t e = PGQuotedEnd(t, i);
            one += t.substr(i, e - i);
            i = e - 1;
            continue;
        }
        if (t[i] == '(' && depth++ == 0) continue;
        if ((t[i] == ')' && --depth == 0) || (t[i] == ',' && depth == 1)) {
            r.push_back(Trim(one));
            one.clear();
            if (depth == 0) break;
            continue;
        }
        one += t[i];
    }
    return r;
}

// A column's name as a message shows it: a quoted one without its quotes.
std::string PGShownName(const std::string& quoted) {
    if (quoted.size() < 2 || quoted.front() != '"') return quoted;
    std::string r;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        r += quoted[i];
        if (quoted[i] == '"') ++i;
    }
    return r;
}

// A text that aggregates several split at a mark (none of an empty text).
std::vector<std::string> PGSplitBy(const std::string& s, char mark) {
    std::vector<std::string> r;
    if (s.empty()) return r;
    size_t from = 0;
    for (size_t at; (at = s.find(mark, from)) != std::string::npos; from = at + 1) r.push_back(s.substr(from, at - from));
    r.push_back(s.substr(from));
    return r;
}
// A column of a query that aggregates several texts apart by chr(31).
std::vector<std::string> PGSplit(const std::string& s) { return PGSplitBy(s, '\x1f'); }

// A value read to be shown: 'N' for NULL, '#' and a number (of a type or domain of numbers), 'V' and a text.
std::string PGShownValue(const std::string& e) {
    return "CASE WHEN (" + e + ") IS NULL THEN 'N' WHEN (SELECT typcategory FROM pg_catalog.pg_type WHERE oid = pg_typeof(" +
           e + ")) = 'N' THEN '#' || (" + e + ")::text ELSE 'V' || left((" + e + ")::text, 61) END";
}

// The rows a refusal names from rows read as PGShownValue gives them (each the key's, then the
// values'): n of them, named by key (quoted names), with the values named by names.
TRefusedRows PGRefusedRows(const std::string& table, const std::vector<std::string>& key,
                           const std::vector<std::string>& names, int64_t n,
                           const std::vector<std::vector<std::string>>& rows, bool oneValue) {
    TReadRows read;
    std::vector<bool> number(key.size() + names.size(), false);
    for (const auto& row : rows) {
        auto& one = read.emplace_back();
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string& v = row[i];
            if (v.empty() || v[0] == 'N') {
                one.push_back(std::nullopt);
                continue;
            }
            if (i < number.size() && &row == &rows.front()) number[i] = v[0] == '#';
            one.push_back(v.substr(1));
        }
    }
    std::vector<TShownColumn> k, c;
    for (size_t i = 0; i < key.size(); ++i) k.push_back({PGShownName(key[i]), number[i]});
    for (size_t i = 0; i < names.size(); ++i) c.push_back({names[i], number[key.size() + i]});
    return RefusedRowsOf(table, names.empty() ? std::string() : names.front(), n, k, c, read, oneValue);
}

// The rows of a relation (" FROM ... qx_t") a condition picks, as a refusal names them: n of them,
// named by key (quoted names), with the values of the expressions (named by names).
TRefusedRows PGRowsOf(TScriptRehearsal& r, const std::string& table, const std::string& from, const std::string& where,
                      const std::vector<std::string>& key, const std::vector<std::string>& values,
                      const std::vector<std::string>& names, int64_t n, bool oneValue) {
    std::string select;
    for (const auto& k : key) select += (select.empty() ? "" : ", ") + PGShownValue("qx_t." + k);
    for (const auto& v : values) select += (select.empty() ? "" : ", ") + PGShownValue(v);
    const auto rows = select.empty() ? std::vector<std::vector<std::string>>()
                                     : r.Rows("SELECT " + select + from + " WHERE " + where + " LIMIT " +
                                              std::to_string(oneValue ? 3 : 50));
    return PGRefusedRows(table, key, names, n, rows, oneValue);
}

int64_t PGCount(TScriptRehearsal& r, const std::string& sql) {
    const auto rows = r.Rows(sql);
    return rows.empty() || rows.front().empty() ? 0 : std::strtoll(rows.front().front().c_str(), nullptr, 10);
}

// The rows that repeat a value of the expressions (NULLs apart unless nullsEqual), and the rows of
// the first such value.
std::optional<TRefusedRows> PGRepeats(TScriptRehearsal& r, const std::string& table, const std::string& from,
                                      const std::vector<std::string>& key, const std::vector<std::string>& exprs,
                                      bool nullsEqual, const std::string& condition) {
    if (exprs.empty()) return std::nullopt;
    std::string has = condition.empty() ? std::string("true") : "(" + condition + ")", groups, values, match;
    std::vector<std::string> names;
    for (size_t i = 0; i < exprs.size(); ++i) {
        if (!nullsEqual) has += " AND (" + exprs[i] + ") IS NOT NULL";
        groups += std::string(i ? ", " : "") + "(" + exprs[i] + ")";
        values += std::string(i ? ", " : "") + "(" + exprs[i] + ") AS qx_v" + std::to_string(i);
        match += std::string(i ? " AND " : "") + "(" + exprs[i] + ") IS NOT DISTINCT FROM qx_r.qx_v" + std::to_string(i);
        names.push_back(PGShownName(exprs[i]));
    }
    const std::string repeated = from + " WHERE " + has + " GROUP BY " + groups + " HAVING count(*) > 1";
    const int64_t n = PGCount(r, "SELECT COALESCE(sum(qx_n), 0) FROM (SELECT count(*) AS qx_n" + repeated + ") qx_g");
    if (n <= 0) return std::nullopt;
    return PGRowsOf(r, table, from + ", (SELECT " + values + repeated + " LIMIT 1) qx_r", has + " AND " + match, key, exprs,
                    names, n, true);
}

// The rows of a table (its rows as from holds them) that a foreign key finds no row for in the
// referenced one (parentFrom), the columns of both ends quoted.
std::optional<TRefusedRows> PGOrphans(TScriptRehearsal& r, const std::string& table, const std::string& from,
                                      const std::string& parentFrom, const std::vector<std::string>& key,
                                      const std::vector<std::string>& columns, const std::vector<std::string>& parentColumns) {
    if (columns.empty() || columns.size() != parentColumns.size()) return std::nullopt;
    std::string where, join;
    std::vector<std::string> values, names;
    for (size_t i = 0; i < columns.size(); ++i) {
        where += std::string(i ? " AND " : "") + "qx_t." + columns[i] + " IS NOT NULL";
        join += std::string(i ? " AND " : "") + "qx_p." + parentColumns[i] + " = qx_t." + columns[i];
        values.push_back("qx_t." + columns[i]);
        names.push_back(PGShownName(columns[i]));
    }
    where += " AND NOT EXISTS (SELECT 1" + parentFrom + " WHERE " + join + ")";
    const int64_t n = PGCount(r, "SELECT count(*)" + from + " WHERE " + where);
    if (n <= 0) return std::nullopt;
    return PGRowsOf(r, table, from, where, key, values, names, n, false);
}

// The key the rows of a table (its oid) are named by, its columns quoted: its primary key, else a
// unique index of columns that hold no NULL (the fewest columns first); none where it has none.
std::vector<std::string> PGRowKey(TScriptRehearsal& r, const std::string& oid) {
    const auto rows = r.Rows(
        "SELECT (SELECT string_agg(quote_ident(a.attname), chr(31) ORDER BY k.n) FROM unnest(i.indkey::int2[]) WITH "
        "ORDINALITY k(attnum, n) JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE "
        "k.n <= i.indnkeyatts) FROM pg_catalog.pg_index i WHERE i.indrelid = " + oid +
        " AND i.indisunique AND i.indpred IS NULL AND i.indexprs IS NULL AND NOT EXISTS (SELECT 1 FROM "
        "unnest(i.indkey::int2[]) k(attnum) JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
        "k.attnum WHERE NOT a.attnotnull) ORDER BY i.indisprimary DESC, i.indnkeyatts, i.indexrelid LIMIT 1");
    return rows.empty() || rows.front().empty() ? std::vector<std::string>() : PGSplit(rows.front().front());
}

// The columns of a table (its oid) an expression names, quoted, in the table's order.
std::vector<std::string> PGColumnsNamed(TScriptRehearsal& r, const std::string& oid, const std::string& expression) {
    std::vector<std::string> r2;
    const auto all = r.Rows("SELECT string_agg(quote_ident(attname), chr(31) ORDER BY attnum) FROM pg_catalog.pg_attribute "
                            "WHERE attrelid = " + oid + " AND attnum > 0 AND NOT attisdropped");
    if (all.empty() || all.front().empty()) return r2;
    // the names the expression holds outside its texts, quoted as quote_ident quotes them
    std::vector<std::string> words;
    for (size_t i = 0; i < expression.size();) {
        const char c = expression[i];
        if (c == '\'') {
            i = PGQuotedEnd(expression, i);
        } else if (c == '"') {
            const size_t e = PGQuotedEnd(expression, i);
            words.push_back(expression.substr(i, e - i));
            i = e;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80) {
            size_t e = i;
            while (e < expression.size() && (std::isalnum(static_cast<unsigned char>(expression[e])) || expression[e] == '_' ||
                                             expression[e] == '$' || static_cast<unsigned char>(expression[e]) >= 0x80))
                ++e;
            words.push_back(convert::LowerCase(expression.substr(i, e - i)));
            i = e;
        } else {
            ++i;
        }
    }
    for (const auto& c : PGSplit(all.front().front()))
        if (std::find(words.begin(), words.end(), c) != words.end()) r2.push_back(c);
    return r2;
}

// The name a message gives in double quotes after a mark ("" where it has none).
std::string PGNamed(const std::string& message, const std::string& mark) {
    const size_t at = message.find(mark + "\"");
    if (at == std::string::npos) return {};
    const size_t from = at + mark.size() + 1, end = message.find('"', from);
    return end == std::string::npos ? std::string() : message.substr(from, end - from);
}

std::optional<TRefusedRows> PGRowsRefused(TScriptRehearsal& r, const TRehearsalStep& s, const std::string& message) {
    const std::string& t = s.Text;
    const std::string up = UpperCase(t);
    size_t at = 0;
    const bool index = PGWordAt(up, at, "CREATE UNIQUE INDEX ");
    if (index) {
        at = PGWordOutside(t, up, " ON ", at);
        if (at == std::string::npos) return std::nullopt;
        at += 4;
    } else if (!PGWordAt(up, at, "ALTER TABLE ")) {
        return std::nullopt;
    }
    PGWordAt(up, at, "IF EXISTS ");
    PGWordAt(up, at, "ONLY ");
    const std::string table = PGNameAt(t, at);
    const auto found = r.Rows("SELECT to_regclass(" + PGSQLQuoteText(table) + ")::oid");
    if (found.empty() || found.front().empty() || found.front().front().empty()) return std::nullopt;
    const std::string oid = found.front().front();
    const std::vector<std::string> key = PGRowKey(r, oid);
    // the table's rows as the statement's new type of a column holds them
    TPGTypeChange change;
    const bool typeChange = PGTypeChangeOf(s, change);
    const std::string plain = " FROM " + table + " qx_t";
    std::string from = plain;
    if (typeChange) {
        const std::string converted = "(" + (change.convert.empty() ? "(" + change.column + ")::" + change.type : change.convert) +
                                      ")" + (change.collation.empty() ? std::string() : " COLLATE " + change.collation);
        std::string list;
        for (const auto& c : PGSplit(r.Rows("SELECT string_agg(quote_ident(attname), chr(31) ORDER BY attnum) FROM "
                                            "pg_catalog.pg_attribute WHERE attrelid = " + oid +
                                            " AND attnum > 0 AND NOT attisdropped")
                                         .front()
                                         .front()))
            list += (list.empty() ? "" : ", ") + (c == change.column ? converted + " AS " + c : c);
        from = " FROM (SELECT " + list + " FROM " + table + ") qx_t";
    }
    // a value the new type refuses: the rows that hold it
    if (typeChange && r.StoppedAt && !r.StoppedAt->Value.empty()) {
        const std::string literal = r.StoppedAt->Value.substr(r.StoppedAt->Value.find(" = ") + 3);
        return PGRowsOf(r, table, plain, "(qx_t." + change.column + ")::text IS NOT DISTINCT FROM " + literal, key,
                        {"qx_t." + change.column}, {PGShownName(change.column)}, r.StoppedAt->Rows, false);
    }
    // NULL in a column made NOT NULL (or in a primary key's)
    if (const std::string column = PGNamed(message, "column "); !column.empty() && message.find("contains null values") != std::string::npos) {
        const std::string q = PGSQLQuoteIdent(column);
        return PGRowsOf(r, table, from, "qx_t." + q + " IS NULL", key, {"qx_t." + q}, {column},
                        PGCount(r, "SELECT count(*)" + from + " WHERE qx_t." + q + " IS NULL"), false);
    }
    // a unique index standing (its rows as the new type holds them), or the one the statement makes
    if (const std::string name = PGNamed(message, "unique index "); !name.empty() || index ||
                                                                     PGWordOutside(t, up, " UNIQUE") != std::string::npos ||
                                                                     PGWordOutside(t, up, " PRIMARY KEY") != std::string::npos) {
        const auto standing = name.empty() ? std::vector<std::vector<std::string>>()
                                           : r.Rows("SELECT (SELECT string_agg(pg_get_indexdef(i.indexrelid, k, true), "
                                                    "chr(31) ORDER BY k) FROM generate_series(1, i.indnkeyatts) k), "
                                                    "pg_get_expr(i.indpred, i.indrelid), i.indisprimary::int FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON "
                                                    "c.oid = i.indexrelid WHERE i.indrelid = " + oid +
                                                    " AND c.relname = " + PGSQLQuoteText(name));
        std::vector<std::string> exprs;
        std::string condition;
        bool primary = false;
        if (!standing.empty() && standing.front().size() >= 3) {
            exprs = PGSplit(standing.front()[0]);
            condition = standing.front()[1];
            primary = standing.front()[2] == "1";
        } else {
            size_t list = index ? at : PGWordOutside(t, up, " UNIQUE");
            if (list == std::string::npos) list = PGWordOutside(t, up, " PRIMARY KEY");
            primary = !index && PGWordOutside(t, up, " PRIMARY KEY") != std::string::npos;
            exprs = PGListAt(t, list);
            if (index)
                if (const size_t w = PGWordOutside(t, up, " WHERE ", at); w != std::string::npos) condition = t.substr(w + 7);
        }
        return PGRepeats(r, table, from, key, exprs, primary, condition);
    }
    // a check or foreign key standing (read from the catalogue), or the one the statement adds
    std::string name = PGNamed(message, "check constraint ");
    if (name.empty()) name = PGNamed(message, "foreign key constraint ");
    std::vector<std::vector<std::string>> constraint;
    // a key of another table's that references this one's changed column
    if (!name.empty())
        constraint = r.Rows(
            "SELECT c.contype, pg_get_expr(c.conbin, c.conrelid), (SELECT string_agg(quote_ident(a.attname), chr(31) "
            "ORDER BY k.n) FROM unnest(c.conkey) WITH ORDINALITY k(attnum, n) JOIN pg_catalog.pg_attribute a ON "
            "a.attrelid = c.conrelid AND a.attnum = k.attnum), c.confrelid::regclass::text, c.confrelid, (SELECT "
            "string_agg(quote_ident(a.attname), chr(31) ORDER BY k.n) FROM unnest(c.confkey) WITH ORDINALITY k(attnum, "
            "n) JOIN pg_catalog.pg_attribute a ON a.attrelid = c.confrelid AND a.attnum = k.attnum), "
            "c.conrelid::regclass::text, c.conrelid FROM pg_catalog.pg_constraint c WHERE (c.conrelid = " + oid +
            " OR c.confrelid = " + oid + ") AND c.conname = " + PGSQLQuoteText(name) + " ORDER BY c.conrelid = " + oid +
            " DESC");
    if (constraint.empty()) {
        if (const size_t check = PGWordOutside(t, up, " CHECK"); check != std::string::npos) {
            // the columns of the table the expression names
            const std::vector<std::string> list = PGListAt(t, check);
            if (list.size() != 1) return std::nullopt;
            std::string named;
            for (const auto& c : PGColumnsNamed(r, oid, list.front())) named += (named.empty() ? "" : "\x1f") + c;
            constraint.push_back({"c", list.front(), named, "", "", "", table, oid});
        } else if (const size_t fk = PGWordOutside(t, up, " FOREIGN KEY"); fk != std::string::npos) {
            const std::vector<std::string> columns = PGListAt(t, fk);
            size_t ref = PGWordOutside(t, up, " REFERENCES ", fk);
            if (ref == std::string::npos) return std::nullopt;
            ref += 12;
            const std::string parent = PGNameAt(t, ref);
            const auto parentOid = r.Rows("SELECT to_regclass(" + PGSQLQuoteText(parent) + ")::oid");
            if (parentOid.empty() || parentOid.front().empty() || parentOid.front().front().empty()) return std::nullopt;
            // without a list of its own the key references the parent's primary key
            std::vector<std::string> refs;
            while (ref < t.size() && t[ref] == ' ') ++ref;
            if (ref < t.size() && t[ref] == '(') refs = PGListAt(t, ref);
            else refs = PGRowKey(r, parentOid.front().front());
            std::string c, p;
            for (const auto& x : columns) c += (c.empty() ? "" : "\x1f") + x;
            for (const auto& x : refs) p += (p.empty() ? "" : "\x1f") + x;
            constraint.push_back({"f", "", c, parent, parentOid.front().front(), p, table, oid});
        }
    }
    if (constraint.empty() || constraint.front().size() < 8) return std::nullopt;
    const auto& c = constraint.front();
    const std::vector<std::string> columns = PGSplit(c[2]);
    std::vector<std::string> values, names;
    for (const auto& q : columns) {
        values.push_back("qx_t." + q);
        names.push_back(PGShownName(q));
    }
    if (c[0] == "c") {
        const std::string where = "(" + c[1] + ") IS FALSE";
        const int64_t n = PGCount(r, "SELECT count(*)" + from + " WHERE " + where);
        if (n <= 0) return std::nullopt;
        return PGRowsOf(r, table, from, where, key, values, names, n, false);
    }
    if (c[0] != "f") return std::nullopt;
    // each end's rows as the new type holds them where the statement changes it
    std::string parentFrom = " FROM " + c[3] + " qx_p";
    if (c[4] == oid) {
        parentFrom = from;
        parentFrom.replace(parentFrom.rfind(" qx_t"), 5, " qx_p");
    }
    if (c[7] == oid) return PGOrphans(r, table, from, parentFrom, key, columns, PGSplit(c[5]));
    return PGOrphans(r, c[6], " FROM " + c[6] + " qx_t", parentFrom, PGRowKey(r, c[7]), columns, PGSplit(c[5]));
}

// After the script's own statements: the checks that call a function (of a table's rows or a
// domain's) are made again on the rows where the script changes a function, which a check
// calls directly or through another; PostgreSQL tests no row when a function changes, and a
// row that breaks its check no longer restores from the target's own dump. Each test runs in
// a block that undoes what it did and raises only where rows break the check.
void PGChecksOfChangedFunctions(TScriptRehearsal& r) {
    const TRehearsalStep* changes = nullptr;
    for (const auto& s : r.Steps) {
        const std::string head = UpperCase(s.Text.substr(0, 40));
        if (head.rfind("CREATE FUNCTION", 0) == 0 || head.rfind("CREATE OR REPLACE FUNCTION", 0) == 0 ||
            head.rfind("CREATE OR REPLACE PROCEDURE", 0) == 0 || head.rfind("ALTER FUNCTION", 0) == 0) {
            changes = &s;
            break;
        }
    }
    if (!changes) return;
    const auto checks = r.Rows(
        "SELECT c.conname, (SELECT format('%I.%I', n.nspname, k.relname) FROM pg_catalog.pg_class k JOIN "
        "pg_catalog.pg_namespace n ON n.oid = k.relnamespace WHERE k.oid = c.conrelid), c.contypid, (SELECT "
        "format('%I.%I', n.nspname, t.typname) FROM pg_catalog.pg_type t JOIN pg_catalog.pg_namespace n ON n.oid = "
        "t.typnamespace WHERE t.oid = c.contypid), pg_get_expr(c.conbin, c.conrelid), pg_get_constraintdef(c.oid) "
        "FROM pg_catalog.pg_constraint c WHERE c.contype = 'c' AND c.convalidated AND EXISTS (SELECT 1 FROM pg_catalog.pg_depend d "
        "JOIN pg_catalog.pg_proc p ON p.oid = d.refobjid WHERE d.classid = 'pg_catalog.pg_constraint'::regclass "
        "AND d.objid = c.oid AND d.refclassid = 'pg_catalog.pg_proc'::regclass AND p.pronamespace NOT IN "
        "('pg_catalog'::regnamespace, 'information_schema'::regnamespace)) ORDER BY 2, 4, 1");
    const std::string head = changes->Text.substr(0, changes->Text.find('('));
    const std::string by = " once the script has changed the functions it calls (statement " +
                           std::to_string(changes->Number) + ", " + head.substr(0, head.find_last_not_of(" \r\n\t") + 1) +
                           ")";
    for (const auto& c : checks) {
        if (c.size() < 6) continue;
        const std::string name = PGSQLQuoteIdent(c[0]);
        const bool domain = c[2] != "0" && !c[2].empty();
        // (relation, column) pairs whose rows are tested
        std::vector<std::pair<std::string, std::string>> columns;
        if (!domain) {
            columns.emplace_back(c[1], std::string());
        } else {
            for (const auto& a : r.Rows("SELECT format('%I.%I', n.nspname, k.relname), quote_ident(a.attname) FROM "
                                        "pg_catalog.pg_attribute a JOIN pg_catalog.pg_class k ON k.oid = a.attrelid "
                                        "JOIN pg_catalog.pg_namespace n ON n.oid = k.relnamespace WHERE a.atttypid = " + c[2] + " AND a.attnum > 0 AND NOT a.attisdropped AND "
                                        "k.relkind IN ('r', 'p') ORDER BY 1, 2"))
                if (a.size() >= 2) columns.emplace_back(a[0], a[1]);
        }
        for (const auto& [relation, column] : columns) {
            const std::string test = column.empty() ? "(" + c[4] + ")"
                                                    : "(SELECT (" + c[4] + ") FROM (SELECT " + relation + "." + column +
                                                          " AS value) qx_value)";
            // the rows that break it, named by the table's key, with the values of the columns it reads
            const auto oid = r.Rows("SELECT to_regclass(" + PGSQLQuoteText(relation) + ")::oid");
            const std::string relid = oid.empty() || oid.front().empty() ? std::string() : oid.front().front();
            const std::vector<std::string> key = relid.empty() ? std::vector<std::string>() : PGRowKey(r, relid);
            const std::vector<std::string> values = column.empty() ? (relid.empty() ? std::vector<std::string>()
                                                                                  : PGColumnsNamed(r, relid, c[4]))
                                                                 : std::vector<std::string>{column};
            std::string shown, names;
            for (const auto& k : key) shown += (shown.empty() ? "" : ", ") + PGShownValue(k);
            for (const auto& v : values) shown += (shown.empty() ? "" : ", ") + PGShownValue(v);
            const std::string rows = shown.empty() ? std::string("''")
                                                   : "(SELECT string_agg(qx_row, chr(30)) FROM (SELECT concat_ws(chr(31), " +
                                                         shown + ") AS qx_row FROM " + relation + " WHERE " + test +
                                                         " IS FALSE LIMIT 50) qx_rows)";
            const std::string again =
                domain ? "ALTER DOMAIN " + c[3] + " DROP CONSTRAINT " + name + "; ALTER DOMAIN " + c[3] +
                             " ADD CONSTRAINT " + name + " " + c[5]
                       : "ALTER TABLE " + relation + " DROP CONSTRAINT " + name + ", ADD CONSTRAINT " + name + " " + c[5];
            try {
                r.Run("DO " + PGDollarQuoted(
                                  "DECLARE n bigint; word text; rows text := ''; BEGIN BEGIN EXECUTE " +
                                  PGDollarQuoted("SELECT count(*), " + rows + " FROM " + relation + " WHERE " + test +
                                                 " IS FALSE") +
                                  " INTO n, rows; EXCEPTION WHEN others THEN n := -1; word := SQLERRM; END; "
                                  "IF n = 0 THEN RETURN; END IF; "
                                  // the engine's own word: the check made again on the rows, then undone
                                  "IF word IS NULL THEN BEGIN EXECUTE " + PGDollarQuoted(again) +
                                  "; word := 'its rows break it'; RAISE EXCEPTION 'qx_undo'; EXCEPTION WHEN others THEN "
                                  "IF SQLERRM <> 'qx_undo' THEN word := SQLERRM; END IF; END; END IF; "
                                  "RAISE EXCEPTION '" + kBrokenCheckMark + "% % % % %', n, octet_length(word), word, "
                                  "octet_length(coalesce(rows, '')), coalesce(rows, ''); END"));
            } catch (const std::exception& e) {
                int64_t n = 0;
                std::string word, before, rest;
                if (!PGMarked(e.what(), kBrokenCheckMark, n, word, before, rest)) throw;
                const std::string whose = domain ? "check " + c[0] + " of domain " + c[3] + " (" + relation + "." + column + ")"
                                                 : "check " + c[0] + " of table " + relation;
                if (n < 0) {
                    r.RefuseScript(whose + " " + c[4] + " is broken by rows" + by + ": ERROR: " + word);
                    return;
                }
                // the rows read: each row's values apart by chr(31), the rows by chr(30)
                char* end = nullptr;
                const size_t length = std::strtoull(rest.c_str(), &end, 10);
                const size_t from = static_cast<size_t>(end - rest.c_str()) + (*end == ' ' ? 1 : 0);
                std::vector<std::vector<std::string>> read;
                for (const auto& row : PGSplitBy(rest.substr(from, length), '\x1e')) read.push_back(PGSplitBy(row, '\x1f'));
                std::vector<std::string> names;
                for (const auto& v : values) names.push_back(PGShownName(v));
                r.RefuseScript(whose + " " + c[4] + " is broken" + by + ": " +
                               RefusedRowsText(PGRefusedRows(relation, key, names, n, read, false)) + ": ERROR: " + word);
                return;
            }
        }
    }
}

// The script in a transaction rolled back, when it runs (its statements take their locks on the
// target); its deferred keys checked first. The values an enum type is given are committed
// before the rest may use them: what uses one is left unrehearsed to the run's own transaction.
void PGRehearse(TScriptRehearsal& r) {
    RehearseRolledBack(r, {.SparedByCommit = PGSparedByCommit, .RunStep = PGRunStep, .RowsRefused = PGRowsRefused,
                           .AfterSteps = PGChecksOfChangedFunctions, .Proof = "SET CONSTRAINTS ALL IMMEDIATE"});
}

// A table's columns, for the data comparison.
void PGDataColumns(TDataCatalogRead& r) {
    r.Run("SELECT n.nspname AS schemaname, c.relname AS tablename, c.oid\r\n"
          "  FROM pg_catalog.pg_class c\r\n"
          "  LEFT JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace\r\n"
          "  WHERE c.relkind = 'r'\r\n"
          "  AND n.nspname not in ('information_schema', 'pg_catalog', 'pg_toast', 'pg_temp_1')\r\n"
          "  and c.relname not like 'pg_%'\r\n"
          "  and c.relname = " + r.QuotedName);
    r.Found = !r.Query.GetEof() && !r.Field("TABLENAME").empty();
    if (!r.Found) return;
    r.Id = r.Field("OID");
    r.Run("select a.attname AS column_name\r\nfrom pg_attribute a\r\n"
          "where a.attrelid = " + r.Id + " and a.attnum >= 1\r\nand not a.attisdropped\r\norder by a.attnum");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// The table's primary and unique keys, for the data comparison.
void PGDataKeys(TDataCatalogRead& r) {
    if (r.Id.empty()) return;
    r.Run("select ic.relname as key_name, a.attname as column_name,\r\n"
          "case when a.attnotnull then 1 else 0 end as not_null,\r\n"
          "case when i.indisprimary then 1 else 0 end as is_pk\r\n"
          "from pg_index i\r\njoin pg_class ic on ic.oid = i.indexrelid\r\n"
          "join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any(i.indkey)\r\n"
          "where i.indrelid = " + r.Id + " and i.indisunique and i.indpred is null and i.indexprs is null\r\n"
          "order by ic.relname, array_position(i.indkey::int2[], a.attnum)");
    r.CollectKeys("KEY_NAME", "COLUMN_NAME", "NOT_NULL", "IS_PK");
}

// The server's version and settings, as the connection test shows them.
void PGSQLServerInformation(TServerInfoReader& r) {
    if (auto q = r.Query("select version()")) r.Line(TServerInfoReader::FirstColumn(*q));
}

// A standard string: backslashes are plain characters, quotes are doubled.
std::string PGSQLQuoteText(const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw std::invalid_argument("A text holding a NUL character cannot be written as a PostgreSQL string.");
    return QuotedStr(text);
}

// A statement PostgreSQL refuses inside a transaction block.
bool PGOutsideTransaction(const std::string& text) {
    std::string t;
    for (char c : text) {
        const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!t.empty() && t.back() != ' ') t += ' ';
        } else {
            t += u;
        }
    }
    auto starts = [&](const char* p) { return t.rfind(p, 0) == 0; };
    for (const char* p : {"VACUUM", "CREATE DATABASE", "DROP DATABASE", "CREATE TABLESPACE", "DROP TABLESPACE",
                          "ALTER SYSTEM", "CREATE INDEX CONCURRENTLY", "CREATE UNIQUE INDEX CONCURRENTLY",
                          "DROP INDEX CONCURRENTLY", "REINDEX DATABASE", "REINDEX SYSTEM"})
        if (starts(p)) return true;
    return starts("REINDEX") && t.find(" CONCURRENTLY ") != std::string::npos;
}

// The OLE DB string of the ADO adapter.
std::string PGOLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=PostgreSQL;";
    if (!l.Server.empty()) r += ConnectionStringKeyword("Data Source=", l.Server);
    if (!l.Database.empty()) r += ConnectionStringKeyword("Location=", l.Database);
    return r + OLEDBUserAndPassword(l);
}

// The ODBC string the ADO adapter opens: booleans and bytea as such.
std::string PGODBCConnectionString(const TConnectionOptions& o) {
    return ODBCServerConnectionString(PGSQLODBCDriver(), o, "BoolsAsChar=0;ByteaAsLongVarBinary=1;");
}

}  // namespace

const TEngineDescriptor& PGSQLEngine() {
    static const TEngineDescriptor d{
        .Name = "PostgreSQL",
        .Options = MakeEngineOptions<TPGSQLServerOptions>,
        .Connects = true,
        .Writer = PGSQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TPGSQLParser>(o); },
        .DefaultSchema = "public",
        .QuoteText = PGSQLQuoteText,
        .ServerInformation = PGSQLServerInformation,
        .ReadDataColumns = PGDataColumns,
        .ReadDataKeys = PGDataKeys,
        .DataNameCase = ncLower,
        .BooleanWords = true,
        .LoadsWrittenScripts = true,
        .SendsSessionSet = true,
        .UseNamesDatabase = true,
        .DDLInOneTransaction = true,
        .OutsideTransaction = PGOutsideTransaction,
        .Rehearse = PGRehearse,
        .RehearsesOnTarget = true,
        .ConvertInto = ConvertToPGSQLDb,
        .OLEDBConnectionString = PGOLEDBConnectionString,
        .ODBCConnectionString = PGODBCConnectionString};
    return d;
}

}  // namespace qx::dbc
