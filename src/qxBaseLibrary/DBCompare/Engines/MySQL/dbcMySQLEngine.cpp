// The engine descriptor of MySQL and MariaDB.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcDBEngine.h"
#include "dbcMySQLParser.h"
#include "dbcMySQLRehearsal.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& MySQLScriptWriter();
void ConvertToMySQLDb(TDBComparer& cmp);

namespace {

// A table's columns, for the data comparison.
void MySQLDataColumns(TDataCatalogRead& r) {
    // Looks the table up in SHOW TABLES without regard to case, so Orders finds orders, and reads
    // the columns only once it is found. A caller must test Found, since an absent table adds
    // nothing to Columns.
    r.Found = false;
    r.Run("SHOW TABLES");
    for (; !r.Query.GetEof(); r.Query.Next()) {
        const auto* f = r.Query.GetFields();
        if (f && !f->empty() && UpperCase(f->front().AsString()) == UpperCase(r.TableName)) r.Found = true;
    }
    if (!r.Found) return;
    // The condition 1 = 0 gives no rows, yet the result still describes its fields, and their
    // names are the table's columns.
    r.Run("Select * from " + r.QuoteIdent(r.TableName) + " where 1 = 0");
    for (const auto& f : *r.Query.GetFields()) r.Columns.push_back(f.FieldName);
}

// The table's primary and unique keys, for the data comparison.
void MySQLDataKeys(TDataCatalogRead& r) {
    // NON_UNIQUE = 0 limits the list to unique indexes, the primary key among them. Sorting by
    // index and then by position puts a key's columns next to one another in key order: a key (b,
    // a) arrives as b, a. A column that may be null gives not_null 0.
    r.Run("select s.INDEX_NAME as key_name, s.COLUMN_NAME as column_name,\r\n"
          "case when s.NULLABLE = 'YES' then 0 else 1 end as not_null,\r\n"
          "case when s.INDEX_NAME = 'PRIMARY' then 1 else 0 end as is_pk\r\n"
          "from information_schema.STATISTICS s\r\n"
          "where s.TABLE_SCHEMA = database() and s.TABLE_NAME = " + r.QuotedName + " and s.NON_UNIQUE = 0\r\n"
          "order by s.INDEX_NAME, s.SEQ_IN_INDEX");
    r.CollectKeys("KEY_NAME", "COLUMN_NAME", "NOT_NULL", "IS_PK");
}

// The server's version and settings, as the connection test shows them.
void MySQLServerInformation(TServerInfoReader& r) {
    if (auto q = r.Query("Select version()")) r.Line("MySQL " + TServerInfoReader::FirstColumn(*q));
}

// The connection's character sets, where the settings give them.
void MySQLAfterConnect(TDBCCustomConnection& c) {
    const TMySQLServerOptions& o = MySQLOptions(c.ServerOptions);
    // An empty setting sends nothing and leaves the server's default. The value goes in as held,
    // with its quotes if ParseSet read it from a quoted text. Where both are given, SET CHARACTER
    // SET runs last and so decides the client and result character sets.
    if (!o.Names.empty()) c.RunSessionStatement("SET NAMES " + o.Names, false);
    if (!o.CharSet.empty()) c.RunSessionStatement("SET CHARACTER SET " + o.CharSet, false);
}

// The character sets and the database.
std::vector<std::pair<std::string, TStatType>> MySQLDataScriptHead(TTableDataComparer& c) {
    std::vector<std::pair<std::string, TStatType>> r;
    const TMySQLServerOptions& o = MySQLOptions(c.ServerOptions);
    if (c.ScriptOptions.DBCharSet && !o.CharSet.empty()) r.emplace_back("SET CHARACTER SET " + o.CharSet, stCharSet);
    if (c.ScriptOptions.DBCharSet && !o.Names.empty()) r.emplace_back("SET NAMES " + o.Names, stSetNames);
    // The name is back-quoted whatever it holds, so that a reserved word or a name with a dash
    // still works: my-shop gives USE `my-shop`.
    if (c.ScriptOptions.Connect && !c.ConnectionOptions.DatabaseName.empty())
        r.emplace_back("USE " + MySQLBackQuoted(c.ConnectionOptions.DatabaseName), stConnect);
    return r;
}

// The ODBC string the ADO adapter opens: texts of any length as long texts.
std::string MySQLODBCConnectionString(const TConnectionOptions& o) {
    return ODBCServerConnectionString(MySQLODBCDriver(), o, "CHARSET=utf8mb4;");
}

}  // namespace

const TEngineDescriptor& MySQLEngine() {
    // Built at the first call and shared from then on. The designated initialisers must keep the
    // order in which the descriptor declares its members, so a new entry goes to its place there
    // and not simply to the end.
    static const TEngineDescriptor d{
        .Name = "MySQL",
        .Options = MakeEngineOptions<TMySQLServerOptions>,
        .Connects = true,
        .Writer = MySQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TMySQLParser>(o); },
        .BackslashEscapes = true,
        .QuoteText = MySQLQuoteText,
        .AfterConnect = MySQLAfterConnect,
        .ServerInformation = MySQLServerInformation,
        .ReadDataColumns = MySQLDataColumns,
        .ReadDataKeys = MySQLDataKeys,
        .DataNameCase = ncAsGiven,
        .BooleanWords = true,
        .DataScriptHead = MySQLDataScriptHead,
        .LoadsWrittenScripts = true,
        .SendsSessionSet = true,
        .UseNamesDatabase = true,
        .UseSentOnConnection = true,
        .ReportsAppliedDDL = true,
        .Rehearse = MySQLRehearse,
        .ConvertInto = ConvertToMySQLDb,
        .ODBCConnectionString = MySQLODBCConnectionString};
    return d;
}

}  // namespace qx::dbc
