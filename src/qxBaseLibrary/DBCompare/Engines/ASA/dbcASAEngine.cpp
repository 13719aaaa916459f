// The engine descriptor of SQL Anywhere.
#include "dbcEngine.h"

#include <filesystem>

#include "dbcADOConnectionStrings.h"
#include "dbcASAParser.h"
#include "dbcDBEngine.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& ASAScriptWriter();
void ConvertToSybaseDb(TDBComparer& cmp);

namespace {

// A table's columns, for the data comparison.
void ASADataColumns(TDataCatalogRead& r) {
    r.Run("Select table_name, table_id\r\nfrom SYS.SYSTABLE\r\nwhere table_name = " + r.QuotedName);
    // Found is settled before Id and Columns are touched, so a table that is not in the catalogue
    // leaves both of them as they were.
    r.Found = !r.Query.GetEof() && !r.Field("TABLE_NAME").empty();
    if (!r.Found) return;
    r.Id = r.Field("TABLE_ID");
    // Sorting by column_id first yields the columns in catalogue order; the name merely breaks
    // ties.
    r.Run("Select c.column_id, c.column_name\r\nfrom SYS.SYSCOLUMN c\r\nwhere c.table_id = " + r.Id +
          "\r\norder by c.column_id, c.column_name");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(Trim(r.Field("COLUMN_NAME")));
}

// The server's version and settings, as the connection test shows them.
void ASAServerInformation(TServerInfoReader& r) {
    const auto field = TServerInfoReader::Field;
    // An empty result of Query skips the whole block, so no line is written at all.
    if (auto q = r.Query("SELECT xp_msver('ProductName') AS ProductName, xp_msver('ProductVersion') AS "
                         "ProductVersion, xp_msver('CompanyName') AS CompanyName, xp_msver('FileDescription') AS "
                         "FileDescription, xp_msver('LegalCopyright') AS LegalCopyright, "
                         "xp_msver('LegalTrademarks') AS LegalTrademarks, xp_msver('Language') AS Language")) {
        // Name and version share one line, while the values in the loop below get a line each.
        r.Line(field(*q, "ProductName") + " v." + field(*q, "ProductVersion"));
        for (const char* n : {"CompanyName", "FileDescription", "LegalCopyright", "LegalTrademarks"})
            r.Line(field(*q, n));
    }
}

// The OLE DB string of the ADO adapter: a server by name, a database by file or by name.
std::string ASAOLEDBConnectionString(const TOLEDBLogin& l) {
    std::string r = "Provider=ASAProv;";
    if (!l.Server.empty()) r += "Extended Properties=\"ServerName=" + l.Server + "\";";
    if (!l.Database.empty()) {
        const std::filesystem::path p(l.Database);
        // A folder or an extension marks a file: "data/shop.db" and "shop.db" are sent as DBF=, a
        // plain "shop" as DBN=.
        const bool file = p.has_parent_path() || p.has_extension();
        r += ConnectionStringKeyword(file ? "DBF=" : "DBN=", l.Database);
    }
    return r + OLEDBUserAndPassword(l);
}

}  // namespace

const TEngineDescriptor& ASAEngine() {
    // Built on the first call and shared by later callers, so the returned reference stays valid
    // while the program runs. Designated initialisers must follow the order in which
    // TEngineDescriptor declares its members; fields not named here keep their defaults.
    static const TEngineDescriptor d{
        .Name = "SQL Anywhere",
        .Options = MakeEngineOptions<TASAServerOptions>,
        .Connects = true,
        .Writer = ASAScriptWriter,
        .Parser = [](TCustomObjs* o) { return std::make_unique<TASAParser>(o); },
        .DefaultSchema = "DBA",
        .Terminator = "\r\ngo\r\n",
        .CaseInsensitiveNames = true,
        .ServerInformation = ASAServerInformation,
        .ReadDataColumns = ASADataColumns,
        .EmptyBlobIsNull = true,
        .CountsLoadedStatements = true,
        .CreatesDatabaseConnected = true,
        .CommitText = "Commit Work\r\ngo",
        .ConvertInto = ConvertToSybaseDb,
        .OLEDBConnectionString = ASAOLEDBConnectionString};
    return d;
}

}  // namespace qx::dbc
