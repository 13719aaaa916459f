// The engine descriptor of PostgreSQL.
#include "dbcEngine.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "dbcADOConnectionStrings.h"
#include "dbcDBEngine.h"
#include "dbcPGSQLOptions.h"
#include "dbcPGSQLParser.h"
#include "dbcRehearsal.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& PGSQLScriptWriter();
void ConvertToPGSQLDb(TDBComparer& cmp);

namespace {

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
    bool cast = false;  // USING c::type; without it the server's assignment cast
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
    const std::string values = "SELECT " + c.column + " AS v, count(*) AS c FROM " + c.table + " GROUP BY 1";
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
            const std::string again =
                domain ? "ALTER DOMAIN " + c[3] + " DROP CONSTRAINT " + name + "; ALTER DOMAIN " + c[3] +
                             " ADD CONSTRAINT " + name + " " + c[5]
                       : "ALTER TABLE " + relation + " DROP CONSTRAINT " + name + ", ADD CONSTRAINT " + name + " " + c[5];
            try {
                r.Run("DO " + PGDollarQuoted(
                                  "DECLARE n bigint; word text; BEGIN BEGIN EXECUTE " +
                                  PGDollarQuoted("SELECT count(*) FROM " + relation + " WHERE " + test + " IS FALSE") +
                                  " INTO n; EXCEPTION WHEN others THEN n := -1; word := SQLERRM; END; "
                                  "IF n = 0 THEN RETURN; END IF; "
                                  // the engine's own word: the check made again on the rows, then undone
                                  "IF word IS NULL THEN BEGIN EXECUTE " + PGDollarQuoted(again) +
                                  "; word := 'its rows break it'; RAISE EXCEPTION 'qx_undo'; EXCEPTION WHEN others THEN "
                                  "IF SQLERRM <> 'qx_undo' THEN word := SQLERRM; END IF; END; END IF; "
                                  "RAISE EXCEPTION '" + kBrokenCheckMark + "% % %', n, octet_length(word), word; END"));
            } catch (const std::exception& e) {
                int64_t n = 0;
                std::string word, before, rest;
                if (!PGMarked(e.what(), kBrokenCheckMark, n, word, before, rest)) throw;
                const std::string whose = domain ? "check " + c[0] + " of domain " + c[3] + " (" + relation + "." + column + ")"
                                                 : "check " + c[0] + " of table " + relation;
                r.RefuseScript(whose + " " + c[4] + " is broken by " + (n < 0 ? std::string("rows") : std::to_string(n) + " rows") +
                               by + ": ERROR: " + word);
                return;
            }
        }
    }
}

// The script in a transaction rolled back, when it runs (its statements take their locks on the
// target); its deferred keys checked first. The values an enum type is given are committed
// before the rest may use them: what uses one is left unrehearsed to the run's own transaction.
void PGRehearse(TScriptRehearsal& r) {
    RehearseRolledBack(r, {.SparedByCommit = PGSparedByCommit, .RunStep = PGRunStep,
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
