// The engine descriptor of SQL Server.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcDBEngine.h"
#include "dbcMSSQLParser.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& MSSQLScriptWriter();
void ConvertToMsSQLDb(TDBComparer& cmp);

namespace {

// A table's columns, for the data comparison.
void MSSQLDataColumns(TDataCatalogRead& r) {
    // The trailing blank in 'U ' matches how the two-character xtype column stores a user table. A
    // missing ISMSShipped value is read as 1, so the test becomes 1 <> 1 and the object is left
    // out along with the shipped ones.
    r.Run("Select o.id, o.name,\r\nobjectproperty(o.id, 'ExecIsQuotedIdentOn') QI,\r\n"
          "objectproperty(o.id, 'ExecIsAnsiNullsOn') AN\r\nfrom sysobjects o\r\nwhere o.xtype = 'U '\r\n"
          "and isnull(objectproperty(o.id, 'ISMSShipped'), 1) <> 1\r\nand o.name = " + r.QuotedName);
    // Id is filled in only past this check, and MSSQLDataKeys returns at once while Id is empty,
    // so the columns have to be read before the keys.
    r.Found = !r.Query.GetEof() && !r.Field("NAME").empty();
    if (!r.Found) return;
    r.Id = r.Field("ID");
    // colorder keeps the columns in the order of the table; without it the server may return them
    // in any order.
    r.Run("select c.name COLUMN_NAME\r\nfrom syscolumns c\r\nwhere c.id = " + r.Id + "\r\norder by c.colorder");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// The table's primary and unique keys, for the data comparison.
void MSSQLDataKeys(TDataCatalogRead& r) {
    if (r.Id.empty()) return;
    // Reading unique indexes covers primary keys, unique constraints and plain unique indexes in
    // one query. Filtered indexes are left out because they are unique only among the rows they
    // cover, so they cannot identify every row. The sort keeps the columns of one key together and
    // in key order for CollectKeys.
    r.Run("select i.name as key_name, c.name as column_name,\r\n"
          "case when c.is_nullable = 0 then 1 else 0 end as not_null,\r\n"
          "case when i.is_primary_key = 1 then 1 else 0 end as is_pk\r\n"
          "from sys.indexes i\r\n"
          "join sys.index_columns ic on ic.object_id = i.object_id and ic.index_id = i.index_id\r\n"
          "join sys.columns c on c.object_id = ic.object_id and c.column_id = ic.column_id\r\n"
          "where i.object_id = " + r.Id + " and i.is_unique = 1 and i.has_filter = 0\r\n"
          "order by i.name, ic.key_ordinal");
    r.CollectKeys("KEY_NAME", "COLUMN_NAME", "NOT_NULL", "IS_PK");
}

// The server's version and settings, as the connection test shows them.
void MSSQLServerInformation(TServerInfoReader& r) {
    const auto field = TServerInfoReader::Field;
    // The session moves to master here and calls UseDatabase at the end only when a database is
    // named, so code placed after the last query must not count on staying in master.
    r.Exec("Use master");
    std::string product, language;
    // A query that yields nothing leaves its text empty. The Language line is still written then,
    // while the version and collation lines depend on the SERVERPROPERTY query alone.
    if (auto q = r.Query("xp_msver 'ProductName'")) product = field(*q, "Character_Value");
    auto p = r.Query("SELECT SERVERPROPERTY('Edition') AS Edition, SERVERPROPERTY('ProductLevel') AS "
                     "ProductLevel, SERVERPROPERTY('ProductVersion') AS ProductVersion, "
                     "SERVERPROPERTY('Collation') AS Collation");
    if (auto q = r.Query("xp_msver 'Language'")) language = field(*q, "Character_Value");
    if (p) {
        // With edition "Standard Edition", version "8.00.194" and level "RTM" the line ends in
        // "[Standard Edition]  v.8.00.194 (RTM)".
        r.Line(product + " [" + field(*p, "Edition") + "] " + " v." + field(*p, "ProductVersion") + " (" +
               field(*p, "ProductLevel") + ")");
        r.Line("Default collation: " + field(*p, "Collation"));
    }
    r.Line("Language: " + language);
    if (!r.Database().empty()) {
        // The database name is passed as a string argument, hence QuotedStr and not the bracket
        // quoting used for identifiers.
        if (auto q = r.Query("sp_helpdb " + QuotedStr(r.Database())); q && !q->GetEof()) {
            r.Line("Database: " + field(*q, "name"));
            r.Line("Owner   : " + field(*q, "owner"));
            r.Line("Size    : " + field(*q, "db_size"));
            r.Line("Created : " + field(*q, "created"));
            r.Line("Options : " + field(*q, "status"));
        }
        r.UseDatabase();
    }
}

// The database.
std::vector<std::pair<std::string, TStatType>> MSSQLDataScriptHead(TTableDataComparer& c) {
    std::vector<std::pair<std::string, TStatType>> r;
    // The script gets a USE line only when the option asks for it and a database is known. The
    // name is quoted as an identifier, so "my db" gives USE [my db].
    if (c.ScriptOptions.Connect && !c.ConnectionOptions.DatabaseName.empty())
        r.emplace_back("USE " + MSSQLQuoteIdent(c.ConnectionOptions.DatabaseName), stConnect);
    return r;
}

// The OLE DB string of the ADO adapter: Windows authentication, or a login.
std::string MSSQLOLEDBConnectionString(const TOLEDBLogin& l) {
    // Database and server go through ConnectionStringValue because a raw semicolon in either would
    // end its pair early and start another setting.
    std::string r = "Provider=SQLOLEDB;Initial Catalog=" + ConnectionStringValue(l.Database) + ";" +
                    "Data Source=" + ConnectionStringValue(l.Server) + ";";
    // Windows authentication returns before OLEDBUserAndPassword, so no login data enters the
    // string on this path.
    if (l.WindowsAuthentication) return r + "Integrated Security=SSPI;" + "Persist Security Info=False;";
    return r + "Persist Security Info=True;" + OLEDBUserAndPassword(l);
}

}  // namespace

const TEngineDescriptor& MSSQLEngine() {
    // The descriptor is built on the first call and lives until the program ends, so a caller may
    // keep the reference. Designated initializers must follow the order in which the struct
    // declares its members; a new entry has to go in at its declared place.
    static const TEngineDescriptor d{
        .Name = "MS SQL Server",
        .Options = MakeEngineOptions<TMSSQLServerOptions>,
        .Connects = true,
        .Writer = MSSQLScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TMSSQLParser>(o); },
        .DefaultSchema = "dbo",
        .Terminator = "\r\nGO\r\n",
        .CaseInsensitiveNames = true,
        .ServerInformation = MSSQLServerInformation,
        .ReadDataColumns = MSSQLDataColumns,
        .ReadDataKeys = MSSQLDataKeys,
        .EmptyBlobIsNull = true,
        .DataScriptHead = MSSQLDataScriptHead,
        .CountsLoadedStatements = true,
        .UseNamesDatabase = true,
        .UseSentOnConnection = true,
        .CreatesDatabaseConnected = true,
        .AutoCommits = true,
        .ConvertInto = ConvertToMsSQLDb,
        .UnboundedVarchar = true,
        .OLEDBConnectionString = MSSQLOLEDBConnectionString,
        .ADODefault = true};
    return d;
}

}  // namespace qx::dbc
