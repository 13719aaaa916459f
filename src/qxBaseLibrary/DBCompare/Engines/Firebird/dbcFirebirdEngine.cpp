// The engine descriptor of Firebird and InterBase.
#include "dbcEngine.h"

#include <cmath>

#include "dbcDBEngine.h"
#include "dbcIBOptions.h"
#include "dbcRehearsal.h"
#include "dbcSQL_Exec.h"
#include "dbcTableDataComparer.h"

namespace qx::dbc {

const TScriptWriter& IBScriptWriter();
void ConvertToIB_Db(TDBComparer& cmp);

namespace {

// The script in one transaction rolled back, when it runs (its DDL locks what it changes).
// The rows a statement copies are left to the run: Firebird's INSERT and UPDATE do not see
// the DDL of their own transaction; the comparison has run each copied value through the
// new type on the target first (IBValuesRefused). The work the engine defers to the commit
// (indexes built, keys and NOT NULL checked on the rows) is not done: the comparison counts
// what the rows could refuse first.
void FirebirdRehearse(TScriptRehearsal& r) {
    RehearseRolledBack(r, {.PassesDataStatements = "Firebird's UPDATE does not see the DDL of its own transaction; "
                                                   "the values it copies were converted on the target by the "
                                                   "comparison first"});
}

// A table's columns, for the data comparison.
void IBDataColumns(TDataCatalogRead& r) {
    if (r.TableName.empty()) {
        r.Found = false;
        return;
    }
    r.Found = false;
    r.Run("Select rdb$relation_name\r\nfrom rdb$relations\r\nwhere rdb$relation_name = " + r.QuotedName);
    for (; !r.Query.GetEof(); r.Query.Next())
        if (UpperCase(Trim(r.Field("RDB$RELATION_NAME"))) == UpperCase(r.TableName)) r.Found = true;
    if (!r.Found) return;
    std::string sql = "Select rf.rdb$field_position, rf.rdb$field_name\r\nfrom rdb$relation_fields rf\r\n"
                      "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source\r\n"
                      "where rf.rdb$relation_name = " + r.QuotedName;
    if (r.IgnoreComputedFields) sql += "\r\nand f.rdb$computed_blr is Null";
    r.Run(sql + "\r\norder by rf.rdb$field_position, rf.rdb$field_name");
    for (; !r.Query.GetEof(); r.Query.Next()) r.Columns.push_back(Trim(r.Field("RDB$FIELD_NAME")));
}

// The table's primary and unique keys, for the data comparison.
void IBDataKeys(TDataCatalogRead& r) {
    r.Run("select c.rdb$constraint_name as key_name, s.rdb$field_name as column_name,\r\n"
          "iif(rf.rdb$null_flag = 1, 1, 0) as not_null,\r\n"
          "iif(c.rdb$constraint_type = 'PRIMARY KEY', 1, 0) as is_pk\r\n"
          "from rdb$relation_constraints c\r\n"
          "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name\r\n"
          "left join rdb$relation_fields rf on rf.rdb$relation_name = c.rdb$relation_name\r\n"
          "  and rf.rdb$field_name = s.rdb$field_name\r\n"
          "where c.rdb$relation_name = " + r.QuotedName + "\r\n"
          "and c.rdb$constraint_type in ('PRIMARY KEY', 'UNIQUE')\r\n"
          "order by c.rdb$constraint_type, c.rdb$constraint_name, s.rdb$field_position");
    r.CollectKeys("KEY_NAME", "COLUMN_NAME", "NOT_NULL", "IS_PK");
}

// The server's version and settings, as the connection test shows them.
void FirebirdServerInformation(TServerInfoReader& r) {
    const TIBServerOptions& ib = IBOptions(r.Connection.ServerOptions);
    const TConnectionOptions& c = *r.Connection.ConnectionOptions;
    const TIBDatabaseOptions& d = ib.DatabaseOptions();
    if (d.ServerVersionText.empty()) return;
    r.Line(d.ServerVersionText + (d.Implementation.empty() ? "" : " (" + d.Implementation + ")"));
    if (!c.ClientLibrary.empty()) r.Line("Client library: " + c.ClientLibrary);
    r.Line("Database name : " + c.DatabaseName);
    if (!ib.DBCharSet().empty()) r.Line("Character set : " + ib.DBCharSet());
    r.Line("ODS version   : " + std::to_string(d.ODSMajor) + "." + std::to_string(d.ODSMinor));
    r.Line("SQL Dialect   : " + std::to_string(ib.SQLDialect()));
    r.Line("Sweep interval: " + std::to_string(d.SweepInterval));
    r.Line("Page size     : " + std::to_string(d.PageSize));
    r.Line(std::string("Read-only     : ") + (d.ReadOnly ? "True" : "False"));
    r.Line(std::string("Forced writes : ") + (d.ForcedWrites ? "On" : "Off"));
    long long kb = std::llround(static_cast<double>(d.CachePages) * d.PageSize / 1024.0);
    r.Line("Buffers       : " + std::to_string(d.CachePages) + " pages (" + std::to_string(kb) + " Kb)");
}

// A remote database with its server, port and protocol, as the client library takes it.
std::string FirebirdConnectionString(const TConnectionOptions& c) {
    if (c.HostName.empty()) return c.DatabaseName;
    switch (c.Protocol) {
        case ptSPX: return c.HostName + "@" + c.DatabaseName;
        case ptNamedPipe: return "\\\\" + c.HostName + "\\" + c.DatabaseName;
        default:
            if (c.Port) return c.HostName + "/" + std::to_string(c.Port) + ":" + c.DatabaseName;
            return c.HostName + ":" + c.DatabaseName;
    }
}

// The character set, the dialect and the connection (never its password: the executor has it).
std::vector<std::pair<std::string, TStatType>> FirebirdDataScriptHead(TTableDataComparer& c) {
    std::vector<std::pair<std::string, TStatType>> r;
    if (c.ScriptOptions.DBCharSet) {
        const std::string s = IBOptions(c.ServerOptions).DBCharSetDef();
        if (!s.empty()) r.emplace_back(s, stCharSet);
    }
    if (c.ScriptOptions.SQLDialect) {
        const std::string s = IBOptions(c.ServerOptions).SQLDialectDef();
        if (!s.empty()) r.emplace_back(s, stSet);
    }
    if (c.ScriptOptions.Connect) {
        // the script never carries the password: the executor's options do
        TConnectionOptions o;
        o.Assign(c.ConnectionOptions);
        o.Password.clear();
        r.emplace_back(IBOptions(c.ServerOptions).ConnectDatabaseDef(o), stConnect);
    }
    return r;
}

// RECONNECT, or CONNECT to the database where the options ask for no RECONNECT.
void FirebirdReconnect(TSQLExec& exec) {
    const TIBServerOptions& ib = IBOptions(exec.ServerOptions);
    if (ib.IBCompareOptions().UseRECONNECT) {
        exec.Add("RECONNECT", stReconnect, "", dboUnknown, odbUnknown);
        return;
    }
    const TConnectionOptions& c = *exec.ConnectionOptions;
    const std::string connect = ib.ConnectDatabaseDef(c);
    if (!connect.empty())
        if (TStatement* st = exec.Add(connect, stConnect, c.DatabaseName, dboUnknown, odbSet)) st->Password = c.Password;
}

bool FirebirdCommitsEachStatement(const TEngineOptionSet& options) {
    return IBOptions(options).IBCompareOptions().GenerateCOMMIT;
}

// The dialect and character set of the session.
std::string FirebirdConnectedLog(const TEngineOptionSet& options) {
    const TIBServerOptions& ib = IBOptions(options);
    std::string l = "Dialect: " + std::to_string(ib.SQLDialect()) + ".";
    if (!ib.DBCharSet().empty()) l += " DBCharSet: " + ib.DBCharSet() + ".";
    return l;
}

TServerDialect FirebirdServerDialect(const TEngineOptionSet& options) {
    const TIBServerOptions& ib = IBOptions(options);
    return {ib.SQLDialect(), ib.DBCharSet()};
}

}  // namespace

const TEngineDescriptor& FirebirdEngine() {
    static const TEngineDescriptor d{
        .Name = "Firebird/InterBase",
        .Options = MakeIBOptions,
        .Connects = true,
        .Writer = IBScriptWriter,
        .SystemNamePrefix = "RDB$",
        .ConnectionString = FirebirdConnectionString,
        .ServerInformation = FirebirdServerInformation,
        .ReadDataColumns = IBDataColumns,
        .ReadDataKeys = IBDataKeys,
        .DataNameCase = ncAsGiven,
        .BooleanWords = true,
        .SecondFractions = 4,
        .DataScriptHead = FirebirdDataScriptHead,
        .Reconnect = FirebirdReconnect,
        .CommitsEachStatement = FirebirdCommitsEachStatement,
        .ConnectedLog = FirebirdConnectedLog,
        .BlocksInSetTerm = true,
        .Rehearse = FirebirdRehearse,
        .RehearsesOnTarget = true,
        .ConvertInto = ConvertToIB_Db,
        .ServerDialectAndCharSet = FirebirdServerDialect};
    return d;
}

}  // namespace qx::dbc
