// Connection base of the comparer: extractors and executors talk to a connection
// adapter (TDBCCustomConnection) and the queries it creates (TDBCQuery); concrete
// adapters map these onto one data-access layer. Also the SQL parameter-marker
// functions. Adapters and queries run on their caller's thread; the caller owns
// the queries it creates. Errors of adapters go to OnErrorMessage (else the
// message hook) and to the adapter's message manager; connecting never raises.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dbcClasses.h"
#include "qxVariant.h"

namespace qx::dbc {

class TDBCCustomConnection;

// One parameter of a query: name (empty for "?") and value (Null by default).
struct TDBCParam {
    std::string Name;
    Variant Value = Variant::Null();
};

class TDBCParams {
public:
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    TDBCParam& operator[](int i) { return items_[i]; }
    const TDBCParam& operator[](int i) const { return items_[i]; }
    TDBCParam& Add(const std::string& name);
    // The first parameter of that name (names ignore case); nullptr when none.
    TDBCParam* FindParam(const std::string& name);
    // Like FindParam, but raises when the name is unknown.
    TDBCParam& ParamByName(const std::string& name);
    // Sets every parameter of that name.
    void SetValue(const std::string& name, const Variant& value);

private:
    std::vector<TDBCParam> items_;
};

// Column types as data sets tell them apart; ftUnknown where an adapter does not say.
enum TFieldType : uint8_t {
    ftUnknown, ftString, ftFixedChar, ftWideString, ftGuid, ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint,
    ftBoolean, ftFloat, ftCurrency, ftBCD, ftFMTBcd, ftDate, ftTime, ftDateTime, ftTimeStamp, ftBytes, ftVarBytes,
    ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftOraClob
};

// A column of the current row.
struct TDBCField {
    std::string FieldName;
    Variant Value;
    TFieldType DataType = ftUnknown;
    int Size = 0;   // characters or precision
    int Scale = 0;  // decimal places, or digits of a second's fraction
    bool IsNull() const { return Value.IsEmptyOrNull(); }
    std::string AsString() const { return Value.AsStringDef(""); }
    int64_t AsInteger() const { return Value.AsInt64Def(0); }
};

// A query of an adapter. The base is an empty, closed cursor.
class TDBCQuery : public TObjectBase {
public:
    explicit TDBCQuery(TDBCCustomConnection* connection) : Connection(connection) {}
    std::string ClassName() const override { return "TDBCQuery"; }

    virtual TStrings& GetSQL() { return sql_; }
    virtual bool GetEof() const { return true; }
    virtual void SetParamCheck(bool value) { (void)value; }
    virtual bool GetParamCheck() const { return true; }
    virtual TDBCParams* GetParams() { return nullptr; }
    virtual bool GetQueryActive() const { return false; }
    virtual const std::vector<TDBCField>* GetFields() const { return nullptr; }
    virtual void SetDatabase(TObjectBase* database) { Database = database; }
    virtual void First() {}
    virtual void Last() {}
    virtual void Next() {}
    virtual const TDBCField* FieldByName(const std::string& name) const { (void)name; return nullptr; }
    virtual void Open() {}
    virtual void Close() {}
    virtual void ExecSQL() {}
    virtual TDBCParam* ParamByName(const std::string& name) { (void)name; return nullptr; }
    virtual void Prepare() {}

    // Sets the SQL text (one entry per line).
    virtual void SetSQL(const std::string& text) { GetSQL() = SplitLines(text); }

    TObjectBase* Database = nullptr;            // wrapper of the generic road; not owned
    TDBCCustomConnection* Connection = nullptr;  // adapter that created the query; not owned

private:
    TStrings sql_;
};

// Base of the connection adapters.
class TDBCCustomConnection : public TDbcComponent {
public:
    TDBCCustomConnection();
    ~TDBCCustomConnection() override = default;
    std::string ClassName() const override { return "TDBCCustomConnection"; }

    virtual void SetDatabaseType(TDatabaseType value) { DatabaseType = value; }
    virtual void SetConnectionType(TconnectionType value) { ConnectionType = value; }
    virtual TDatabaseSetType GetSupportedDatabases() const { return 0; }
    virtual TConnectionSetType GetSupportedConnections() const { return 0; }
    virtual bool GetConnected() const { return false; }
    virtual void SetConnected(bool value) { (void)value; }
    virtual void DoBeforeConnect();
    virtual void DoBeforeDisconnect();
    virtual void DoAfterConnect();
    virtual void DoAfterDisconnect();
    // A new query on this adapter; nullptr in the base. The caller owns it.
    virtual std::unique_ptr<TDBCQuery> CreateQuery();
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual bool InTransaction() const { return false; }
    virtual bool CreateDatabase();
    virtual void ReConnect(const std::string& params) { (void)params; }
    // A second session of this open connection: a new adapter of the same engine, connected with the
    // same connection string (login and database), that owns its connection; nullptr where the adapter
    // cannot make one. Throws the driver's error when the server refuses it. It may be called, and the
    // new adapter used, on another thread than this one's, as long as this one is not reconnected.
    virtual std::unique_ptr<TDBCCustomConnection> OpenSibling() const { return nullptr; }
    virtual void DoErrorMessage(const std::string& text);
    virtual std::string TestConnectInfo();
    // Sends a statement of the session; a failure is reported only with report.
    void RunSessionStatement(const std::string& sql, bool report);

    // Connects and answers whether the connection is open (failures are reported).
    bool Connect() {
        SetConnected(true);
        return GetConnected();
    }
    void DoLogNextLine(const std::string& text);
    std::string GetDBConnectionString() const;
    // Copies connection type, database type, the connection options and every engine's options.
    void Assign(const TDBCCustomConnection& source);
    void AssignTo(TDBCCustomConnection& dest) const { dest.Assign(*this); }
    TMsgManager& GetMsgManager() { return MsgManager; }
    // Option setters copy the given object into the owned one.
    void SetConnectionOptions(const TConnectionOptions& value) { ConnectionOptions->Assign(value); }

    TDatabaseType DatabaseType = dbAbstract;
    TconnectionType ConnectionType = cnAbstract;
    std::unique_ptr<TConnectionOptions> ConnectionOptions;
    TEngineOptionSet ServerOptions{ohConnection};  // each engine's, as the session takes them
    TNotifyEvent OnBeforeConnect, OnAfterConnect, OnBeforeDisconnect, OnAfterDisconnect;
    TErrorMessageEvent OnErrorMessage;
    TLogNextLineEvent OnLogNextLine;
    TMsgManager MsgManager;  // errors reported by the adapter
};

// What an engine's server information is read through: the connection's
// queries (a failure is reported on the connection and gives none) and the
// lines of the text.
class TServerInfoReader {
public:
    explicit TServerInfoReader(TDBCCustomConnection& connection) : Connection(connection) {}
    std::unique_ptr<TDBCQuery> Query(const std::string& sql);
    bool Exec(const std::string& sql);
    void Line(const std::string& text) { Text += text + "\r\n"; }
    // The connection's database; UseDatabase switches to it (USE with the name quoted as the engine writes names).
    const std::string& Database() const { return Connection.ConnectionOptions->DatabaseName; }
    void UseDatabase();
    // A field of the current row, trimmed; the first column's text.
    static std::string Field(TDBCQuery& q, const char* name);
    static std::string FirstColumn(TDBCQuery& q);

    TDBCCustomConnection& Connection;
    std::string Text;
};

class TDBCConnection;

// Database wrapper of the generic adapter, made by a registered adapter. The base
// does nothing.
class TDBCDatabase : public TObjectBase {
public:
    explicit TDBCDatabase(TDBCConnection* connection) : Connection(connection) {}
    std::string ClassName() const override { return "TDBCDatabase"; }
    virtual bool GetConnected() const { return false; }
    virtual void SetConnected(bool value) { (void)value; }
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual bool InTransaction() const { return false; }
    virtual void ReConnect(const std::string& params) { (void)params; }

    TDBCConnection* Connection = nullptr;  // the generic adapter that owns it
};

// An adapter that can be registered by name for the generic connection.
class TDBCAbstractConnection : public TObjectBase {
public:
    std::string ClassName() const override { return "TDBCAbstractConnection"; }
    virtual bool GetConnected() const { return false; }
    virtual void SetConnected(bool value) { (void)value; }
    virtual std::unique_ptr<TDBCDatabase> CreateDatabase(TDBCConnection* owner) {
        return std::make_unique<TDBCDatabase>(owner);
    }
    virtual bool Create_Database();
    // To the generic adapter's error handler (with this adapter's text), else the message hook.
    virtual void DoErrorMessage(const std::string& text);
    virtual std::unique_ptr<TDBCQuery> CreateQuery(TDBCConnection* owner) {
        (void)owner;
        return nullptr;
    }
    virtual void ReConnect(const std::string& params) { (void)params; }
    virtual void StartTransaction() {}
    virtual void Commit() {}
    virtual void Rollback() {}
    virtual bool InTransaction() const { return false; }

    TDatabaseType DatabaseType = dbAbstract;
    TconnectionType ConnectionType = cnAbstract;
    TDBCConnection* Connection = nullptr;  // the generic adapter using it; not owned
};

// Generic adapter: forwards to the adapter registered for its connection type.
class TDBCConnection : public TDBCCustomConnection {
public:
    ~TDBCConnection() override;
    std::string ClassName() const override { return "TDBCConnection"; }

    // Finds the registered adapter; raises when none is registered for the type.
    void SetConnectionType(TconnectionType value) override;
    void SetDatabaseType(TDatabaseType value) override;
    TDatabaseSetType GetSupportedDatabases() const override;
    TConnectionSetType GetSupportedConnections() const override;
    bool GetConnected() const override { return Database && Database->GetConnected(); }
    void SetConnected(bool value) override;
    std::unique_ptr<TDBCQuery> CreateQuery() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override { return Database && Database->InTransaction(); }
    void ReConnect(const std::string& params) override;

    // The first registered adapter of that type, or nullptr.
    static TDBCAbstractConnection* FindConnection(TconnectionType type);
    // Drops the adapter and its database wrapper (the adapter is being unregistered).
    void AdapterRemoved();

    TDBCAbstractConnection* Adapter = nullptr;  // owned by the registry
    std::unique_ptr<TDBCDatabase> Database;
};

// The process-wide adapter registry, sorted by name; it owns its adapters.
// False when the name is taken (the adapter is then freed).
bool RegisterConnection(const std::string& name, std::unique_ptr<TDBCAbstractConnection> adapter);
// Removes the named adapter; answers it (nullptr when unknown) so the caller may keep
// it, or frees it when the answer is dropped. A generic adapter using it lets it go.
std::unique_ptr<TDBCAbstractConnection> UnRegisterConnection(const std::string& name);
// Removes and frees every adapter of that connection type; true when one was removed.
bool UnRegisterConnection(TconnectionType type);

// Replaces each ":NAME" parameter reference by "?" and, when doCreate, fills
// params with one parameter per reference in order.
std::string ParamsParseSQL(TDBCParams* params, const std::string& sql, bool doCreate);
// Simpler variant: "?" adds an unnamed parameter, ":NAME" (letters, digits, _ # $ @)
// becomes "?" with a named one; quoted text is copied unchanged.
std::string Params_ParseSQL(TDBCParams* params, const std::string& sql, bool doCreate);
// Name of the adapter module a connection type needs ("dbcConnection_XXXDB" when unknown).
std::string UnitName(TconnectionType type);
// True when the trimmed text begins with SELECT (any case).
bool IsSelectSQL(const std::string& sql);

// Runs a catalogue query with its named parameters bound and answers its rows as
// copies (a row's handler may run queries of its own on the same query).
std::vector<std::vector<TDBCField>> ReadQueryRows(TDBCQuery& q, const std::string& sql,
                                                  const std::vector<std::pair<std::string, Variant>>& params);
// One copied row seen as a query: FieldByName (any case) and GetFields answer its fields.
struct TRowQuery : TDBCQuery {
    explicit TRowQuery(std::vector<TDBCField> f) : TDBCQuery(nullptr), fields(std::move(f)) {}
    const TDBCField* FieldByName(const std::string& name) const override;
    const std::vector<TDBCField>* GetFields() const override { return &fields; }
    bool GetEof() const override { return false; }
    std::vector<TDBCField> fields;
};

}  // namespace qx::dbc
