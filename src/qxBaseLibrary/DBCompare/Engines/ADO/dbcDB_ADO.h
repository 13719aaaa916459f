// The comparer's ADO road over our ODBC layer: the host's connection object
// (TADOConnection), the query over it (TDBCADOQuery with its inner TADO_Query),
// the connection strings, and the database wrapper of the generic adapter
// (TDBCADODatabase), registered for cnADO by RegisterADOConnection.
//
// Catalogue calls run through a query whose text names them, so that any
// adapter (a recording one in tests) can answer them like a statement:
//   SQLTables :TABLE_TYPE                 ('' for every type)
//   SQLColumns :TABLE_SCHEM, :TABLE_NAME
//   SQLStatistics :TABLE_SCHEM, :TABLE_NAME
//   SQLPrimaryKeys :TABLE_SCHEM, :TABLE_NAME
// Their columns are those ODBC documents for the calls.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcADOConnectionStrings.h"
#include "dbcDBEngine.h"
#include "qxOdbc.h"

namespace qx::dbc {

// The host's connection: an ODBC connection and the string it opens with.
struct TADOConnection {
    odbc::Connection Connection;
    std::string ConnectionString;
};

// The OLE DB connection string of an engine (its descriptor's); empty for an
// engine without one. Values holding ';', '=', braces or outer blanks are put
// in braces ("}" doubled), so no value adds keywords.
std::string ADOConnectionString(TDatabaseType type, const std::string& server, const std::string& database,
                                const std::string& user, const std::string& password, bool windowsAuthentication,
                                bool maskPassword, int port);
// The ODBC string the wrapper opens for an engine reached through an ODBC driver
// (its descriptor's); empty for other engines, whose OLE DB string goes to the
// driver manager as it stands.
std::string ODBCConnectionString(TDatabaseType type, const TConnectionOptions& options);
// A connection string with the value of every Password/PWD keyword masked.
std::string MaskConnectionPassword(const std::string& connectionString);

// Field type of an ODBC SQL type.
TFieldType FieldTypeOfSqlType(int sqlType);

// The inner query: its own SQL list and parameters (rebuilt from the text while
// the parameter check is on), read whole when opened.
class TADO_Query {
public:
    TADO_Query() = default;
    TStrings& GetSQL() { return SQL; }
    // Rebuilds Params from the text when it changed (keeping values by name).
    void DoSQLChange();
    // The text with :name markers made "?" and the marker names in order.
    std::string ParsedText(std::vector<std::string>* names) const;

    TStrings SQL;
    TDBCParams Params;
    bool ParamCheck = true;
    bool BackslashEscapes = false;  // MySQL: a backslash in quotes escapes the next character
    int CommandTimeout = 0;
    TADOConnection* Connection = nullptr;  // not owned

    std::vector<TDBCField> Columns;  // names and types
    std::vector<std::vector<Variant>> Rows;

private:
    std::string parsed_;
};

class TDBCADOQuery : public TDBCQuery {
public:
    TDBCADOQuery(TDBCCustomConnection* adapter, TADOConnection* connection);
    ~TDBCADOQuery() override;
    std::string ClassName() const override { return "TDBCADOQuery"; }

    TStrings& GetSQL() override { return ADOQuery->GetSQL(); }
    bool GetEof() const override { return row_ >= ADOQuery->Rows.size(); }
    void SetParamCheck(bool value) override { ADOQuery->ParamCheck = value; }
    bool GetParamCheck() const override { return ADOQuery->ParamCheck; }
    TDBCParams* GetParams() override;
    bool GetQueryActive() const override { return ADOQuery && active_; }
    const std::vector<TDBCField>* GetFields() const override { return &fields_; }
    // A TDBCADODatabase gives its connection; nullptr none; any other wrapper is refused.
    void SetDatabase(TObjectBase* database) override;
    void First() override;
    void Last() override;
    void Next() override;
    const TDBCField* FieldByName(const std::string& name) const override;
    void Open() override;
    void Close() override;
    void ExecSQL() override;
    TDBCParam* ParamByName(const std::string& name) override;
    void SetActive(bool value);
    // The values in marker order; a count that differs from the markers is an error.
    std::vector<Variant> AssignParams(const std::vector<std::string>& markers);

    std::unique_ptr<TADO_Query> ADOQuery;

private:
    void Load();
    void Run(bool rows);
    bool active_ = false;
    size_t row_ = 0;
    std::vector<TDBCField> fields_;
};

// The database wrapper of the generic adapter on the ADO road; owns its connection.
class TDBCADODatabase : public TDBCDatabase {
public:
    explicit TDBCADODatabase(TDBCConnection* connection);
    ~TDBCADODatabase() override;
    std::string ClassName() const override { return "TDBCADODatabase"; }
    bool GetConnected() const override;
    // Builds the string from the adapter's options and connects (raises on failure).
    void SetConnected(bool value) override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;

    std::unique_ptr<TADOConnection> ADOConnection;
    bool LoginPrompt = false;
    bool ServerCursor = false;
};

// The adapter registered as "dbcDB_ADO" for cnADO.
class TDBCADOAbstractConnection : public TDBCAbstractConnection {
public:
    TDBCADOAbstractConnection() { ConnectionType = cnADO; }
    std::string ClassName() const override { return "TDBCADOAbstractConnection"; }
    std::unique_ptr<TDBCDatabase> CreateDatabase(TDBCConnection* owner) override;
    std::unique_ptr<TDBCQuery> CreateQuery(TDBCConnection* owner) override;
};

// Registers the ADO adapter with the generic registry (once; later calls do nothing).
void RegisterADOConnection();

// The ODBC connection behind an adapter of either ADO road; nullptr when none.
TADOConnection* FindADOConnection(TDBCCustomConnection* adapter);

}  // namespace qx::dbc
