// The engine descriptor of Oracle.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcDBEngine.h"
#include "dbcOracleOptions.h"
#include "dbcOracleParser.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& OracleScriptWriter();

namespace {

// A table's columns, for the data comparison.
void OracleDataColumns(TDataCatalogRead& r) {
    r.Run("Select t.table_name as name, t.tablespace_name\r\nfrom user_tables t\r\nwhere t.table_name = " +
               r.QuotedName);
    r.Found = !r.Query.GetEof() && !r.Field("NAME").empty();
    if (!r.Found) return;
    r.Run("select c.column_name, c.data_type, c.data_length,\r\nc.data_precision, c.data_scale, c.column_id,\r\n"
          "c.character_set_name, c.char_col_decl_length,\r\nc.char_length, c.Nullable\r\n"
          "from user_tab_columns c\r\nwhere c.table_name = " + r.QuotedName + "\r\norder by c.column_id");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// The server's version and settings, as the connection test shows them.
void OracleServerInformation(TServerInfoReader& r) {
    if (auto q = r.Query("select * from v$version"))
        for (q->First(); !q->GetEof(); q->Next()) r.Line(TServerInfoReader::FirstColumn(*q));
}

// SYS and SYSTEM work in the schema the connection names.
void OracleAfterConnect(TDBCCustomConnection& connection) {
    const TConnectionOptions& c = *connection.ConnectionOptions;
    const std::string user = UpperCase(c.UserName);
    if (!c.DatabaseName.empty() && c.DatabaseName != c.HostName && (user == "SYSTEM" || user == "SYS"))
        connection.RunSessionStatement("ALTER SESSION SET CURRENT_SCHEMA = " + c.DatabaseName, true);
}

// The OLE DB string of the ADO adapter: the server, else the database, as the data source.
std::string OracleOLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=OraOLEDB.Oracle;";
    if (!l.Server.empty()) r += ConnectionStringKeyword("Data Source=", l.Server);
    else if (!l.Database.empty()) r += ConnectionStringKeyword("Data Source=", l.Database);
    return r + OLEDBUserAndPassword(l);
}

}  // namespace

const TEngineDescriptor& OracleEngine() {
    static const TEngineDescriptor d{
        .Name = "Oracle",
        .Options = MakeEngineOptions<TOracleServerOptions>,
        .Connects = true,
        .Writer = OracleScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TOracleParser>(o); },
        .AfterConnect = OracleAfterConnect,
        .ServerInformation = OracleServerInformation,
        .ReadDataColumns = OracleDataColumns,
        .CountsLoadedStatements = true,
        .CreatesDatabaseConnected = true,
        .SlashAfterBlocks = true,
        .OLEDBConnectionString = OracleOLEDBConnectionString};
    return d;
}

}  // namespace qx::dbc
