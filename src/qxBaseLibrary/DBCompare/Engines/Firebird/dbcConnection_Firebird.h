// The comparer's connection adapter over our Firebird layer (qx::fb). The host
// module owns and configures a library connection (TFbConnection: database,
// login, character set); the adapter is bound to it, never owns it, and uses its
// settings rather than its own options. Single-threaded like the layer below.
//
// Transaction rules of this adapter:
// - StartTransaction begins the connection's default transaction explicitly; every
//   query then runs in it until Commit or Rollback.
// - Outside an explicit transaction each query runs in a transaction of its own
//   that is committed as soon as ExecSQL has run or Open has read all rows (and
//   rolled back when the statement fails). So nothing stays open between queries.
// - SetConnected(false) and ReConnect commit an open transaction before detaching.
// - A reconnect keeps only committed work; queries made earlier stay usable, as
//   each Open/ExecSQL prepares its statement afresh.
// - A query on a closed or failed connection raises; a failed connect is reported
//   (OnErrorMessage / message manager) and leaves the adapter disconnected.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcDBEngine.h"
#include "qxFbAttachment.h"

namespace qx::dbc {

// The library connection a host module places and configures.
class TFbConnection : public TDbcComponent {
public:
    TFbConnection() = default;
    ~TFbConnection() override;
    std::string ClassName() const override { return "TFbConnection"; }

    // Attaches with Params; throws fb::FbError on failure. No-op when connected.
    void Connect();
    // Rolls back an open transaction and detaches. No-op when not connected.
    void Disconnect();
    bool Connected() const { return att_ && att_->IsAttached(); }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return tr_ && tr_->Active(); }
    // The default transaction; raises when not connected.
    fb::Transaction& DefaultTransaction();

    fb::ConnectionParams Params;

private:
    std::unique_ptr<fb::Attachment> att_;
    std::unique_ptr<fb::Transaction> tr_;
};

class TDBCConnectionFirebird;

// A query over the library connection of an adapter, or of the database wrapper of the generic
// adapter's registry road (TDBCIBDACDatabase), which SetDatabase binds it to. Open reads all rows. Fields carry
// their types; NUMERIC/DECIMAL beyond four places read as their exact decimal text and
// TIMESTAMP, DATE and TIME as ISO texts to 1/10,000 s ("2024-02-29 12:34:56.0001").
class TDBCFbQuery : public TDBCQuery {
public:
    explicit TDBCFbQuery(TDBCConnectionFirebird* connection);
    // A query of the generic adapter over a library connection (nullptr: the one SetDatabase gives).
    TDBCFbQuery(TDBCCustomConnection* owner, TFbConnection* library);
    std::string ClassName() const override { return "TDBCFbQuery"; }
    // A TDBCIBDACDatabase gives its library connection; nullptr none.
    void SetDatabase(TObjectBase* database) override;

    TStrings& GetSQL() override { return sql_; }
    bool GetEof() const override { return row_ >= rows_.size(); }
    void SetParamCheck(bool value) override { paramCheck_ = value; }
    bool GetParamCheck() const override { return paramCheck_; }
    TDBCParams* GetParams() override;
    bool GetQueryActive() const override { return active_; }
    const std::vector<TDBCField>* GetFields() const override { return &fields_; }
    void First() override;
    void Last() override;
    void Next() override;
    const TDBCField* FieldByName(const std::string& name) const override;
    void Open() override;
    void Close() override;
    void ExecSQL() override;
    TDBCParam* ParamByName(const std::string& name) override;
    void Prepare() override {}

    int RecordCount() const { return static_cast<int>(rows_.size()); }

private:
    void SyncParams();
    void Run(bool readRows);
    void Load();

    TFbConnection* Library() const;

    TDBCConnectionFirebird* adapter_;
    TFbConnection* library_ = nullptr;
    TStrings sql_;
    std::string parsedText_;
    bool paramCheck_ = true;
    TDBCParams params_;
    bool active_ = false;
    std::vector<std::string> names_;
    std::vector<TDBCField> types_;  // type, size and scale of each column
    std::vector<std::vector<Variant>> rows_;
    size_t row_ = 0;
    std::vector<TDBCField> fields_;
};

class TDBCConnectionFirebird : public TDBCCustomConnection {
public:
    TDBCConnectionFirebird();
    ~TDBCConnectionFirebird() override;
    std::string ClassName() const override { return "TDBCConnectionFirebird"; }

    void SetDatabase(TFbConnection* value);
    TFbConnection* GetDatabase() const { return Database; }

    bool GetConnected() const override;
    void SetConnected(bool value) override;
    void DoBeforeConnect() override { TDBCCustomConnection::DoBeforeConnect(); }
    std::unique_ptr<TDBCQuery> CreateQuery() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    bool CreateDatabase() override;
    void ReConnect(const std::string& params) override;

protected:
    void Notification(TDbcComponent* component, TOperation operation) override;

private:
    bool OpenLibraryConnection();
    // Reads version, ODS, page size and the like of the connected database into
    // the Firebird options, so that texts and defaults follow the real server.
    void ReadServerInfo();
    TFbConnection* Database = nullptr;
};

// The adapter under the name the upgrade module knows it by.
using TDBCConnectionIBDAC = TDBCConnectionFirebird;
using TDBCIBDACQuery = TDBCFbQuery;

// The database wrapper of the generic adapter (TDBCConnection) on the Firebird road: it owns
// its library connection and sets it up from the generic adapter's options when connecting:
// database (with host and port when a host is named), user, password and role. Texts cross
// the connection as UTF-8, whatever the database's own character set. A failed connect is
// reported through the generic adapter and leaves the wrapper disconnected.
class TDBCIBDACDatabase : public TDBCDatabase {
public:
    explicit TDBCIBDACDatabase(TDBCConnection* connection) : TDBCDatabase(connection) {}
    std::string ClassName() const override { return "TDBCIBDACDatabase"; }
    bool GetConnected() const override { return IBConnection.Connected(); }
    // Disconnecting commits an open transaction first.
    void SetConnected(bool value) override;
    void StartTransaction() override { IBConnection.StartTransaction(); }
    void Commit() override { IBConnection.Commit(); }
    void Rollback() override { IBConnection.Rollback(); }
    bool InTransaction() const override { return IBConnection.InTransaction(); }
    void ReConnect(const std::string& params) override;

    TFbConnection IBConnection;
};

// The adapter registered as "dbcDB_IBDAC" for cnIBDAC.
class TDBCIBDACAbstractConnection : public TDBCAbstractConnection {
public:
    TDBCIBDACAbstractConnection() {
        ConnectionType = cnIBDAC;
        DatabaseType = dbInterBase;
    }
    std::string ClassName() const override { return "TDBCIBDACAbstractConnection"; }
    std::unique_ptr<TDBCDatabase> CreateDatabase(TDBCConnection* owner) override {
        return std::make_unique<TDBCIBDACDatabase>(owner);
    }
    std::unique_ptr<TDBCQuery> CreateQuery(TDBCConnection* owner) override;
};

// Registers the Firebird adapter with the generic registry (once; later calls do nothing).
void RegisterIBDACConnection();

}  // namespace qx::dbc
