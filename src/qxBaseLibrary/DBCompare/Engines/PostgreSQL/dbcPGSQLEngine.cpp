// The engine descriptor of PostgreSQL.
#include "dbcEngine.h"

#include <cctype>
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

// The script in a transaction rolled back; its deferred keys checked first. The values an
// enum type is given are committed before the rest may use them: a statement that uses one
// ends the rehearsal there, unproven.
void PGRehearse(TScriptRehearsal& r) {
    RehearseRolledBack(r, {.DataStatements = true, .SparedByCommit = PGSparedByCommit,
                           .Proof = "SET CONSTRAINTS ALL IMMEDIATE"});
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
        .ConvertInto = ConvertToPGSQLDb,
        .OLEDBConnectionString = PGOLEDBConnectionString,
        .ODBCConnectionString = PGODBCConnectionString};
    return d;
}

}  // namespace qx::dbc
