// The engine descriptor of Sybase ASE.
#include "dbcEngine.h"

#include "dbcADOConnectionStrings.h"
#include "dbcASEParser.h"
#include "dbcDBEngine.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

// The descriptor below stores this function rather than its result, so building the descriptor
// creates no writer.
const TScriptWriter& ASEScriptWriter();

namespace {

// A table's columns, for the data comparison.
void ASEDataColumns(TDataCatalogRead& r) {
    // QuotedName goes into the statement as it stands, so it has to arrive already quoted as a
    // literal. The type filter keeps other objects, such as views and procedures, out of the
    // result.
    r.Run("Select o.id, o.name\r\nfrom sysobjects o\r\nwhere o.type = 'U '\r\nand o.name = " + r.QuotedName);
    r.Found = !r.Query.GetEof() && !r.Field("NAME").empty();
    if (!r.Found) return;
    // The id has to be taken before the next Run, which reuses Query for the column list.
    r.Id = r.Field("ID");
    r.Run("select c.name COLUMN_NAME\r\nfrom syscolumns c\r\nwhere c.id = " + r.Id + "\r\norder by c.colid");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(r.Field("COLUMN_NAME"));
}

// The server's version and settings, as the connection test shows them.
void ASEServerInformation(TServerInfoReader& r) {
    const auto field = TServerInfoReader::Field;
    // This moves the connection to master; UseDatabase further down selects the named database
    // again.
    r.Exec("Use master");
    if (auto q = r.Query("select @@version")) r.Line(r.FirstColumn(*q));
    if (!r.Database().empty()) {
        // A null q or an empty result skips these lines without an error, and q is tested before
        // GetEof dereferences it. Only the first row is read.
        if (auto q = r.Query("exec sp_helpdb " + QuotedStr(r.Database())); q && !q->GetEof()) {
            r.Line("  Database: " + field(*q, "name"));
            r.Line("  Size    : " + field(*q, "db_size"));
            r.Line("  Owner   : " + field(*q, "owner"));
            r.Line("  Created : " + field(*q, "created"));
            r.Line("  Status  : " + field(*q, "status"));
        }
        r.UseDatabase();
    }
}

// The OLE DB string of the ADO adapter: the provider's Transact-SQL behaviour, and an
// empty password given as such.
std::string ASEOLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=Sybase.ASEOLEDBProvider;";
    // A plain name such as srv with port 5000 gives "Server Name=srv,5000;", while port 0 leaves
    // out the comma and the number.
    if (!l.Server.empty())
        r += "Server Name=" + ConnectionStringValue(l.Server) + (l.Port != 0 ? "," + std::to_string(l.Port) : "") +
             ";";
    if (!l.Database.empty()) r += ConnectionStringKeyword("Initial Catalog=", l.Database);
    r += "Optimize Prepare=Partial;";
    r += "Select Method=Direct;Raise Error Behavior=MS Compatible;";
    r += "Print Statement Behavior=MS Compatible;";
    r += "Extended ErrorInfo=FALSE;Stored Proc Row Count=Last Statement Only;";
    r += OLEDBUserAndPassword(l);
    if (l.Password.empty()) r += "Password=\"\";";
    return r;
}

}  // namespace

const TEngineDescriptor& ASEEngine() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The designated initializers must follow the order in which TEngineDescriptor declares its
    // members, or the code does not compile.
    static const TEngineDescriptor d{
        .Name = "Sybase ASE",
        .Options = MakeEngineOptions<TASEServerOptions>,
        .Connects = true,
        .Writer = ASEScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TASEParser>(o); },
        .DefaultSchema = "dbo",
        .Terminator = "\r\ngo\r\n",
        .CaseInsensitiveNames = true,
        .ServerInformation = ASEServerInformation,
        .ReadDataColumns = ASEDataColumns,
        .EmptyBlobIsNull = true,
        .UseNamesDatabase = true,
        .UseSentOnConnection = true,
        .AutoCommits = true,
        .OLEDBConnectionString = ASEOLEDBConnectionString,
        .ADOServerCursor = true};
    return d;
}

}  // namespace qx::dbc
