// Connection definitions and the connection pool of the server. A definition
// names an account set's database by a connection string of the form
// "Driver?Server=..;Database=..;UserID=..;Password=..;;Dialect=3;Charset=GB_2312".
// Acquire hands out a Lease for one call: a pooled (or new) attachment of that
// definition; when the lease ends, any open transaction is rolled back before
// the connection goes back to the pool, so every lease starts clean. The pool
// holds at most MaxPoolSize (50) connections per definition; idle ones older
// than PoolTimeoutSeconds (120) are closed. All members are thread-safe.
#pragma once
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qxConnectionString.h"
#include "qxDataTypes.h"
#include "qxFbAttachment.h"

namespace qx::data {

struct ConnectionDefinition {
    std::string name;
    std::string connectionString;
    bool isDefault = false;
    std::string description;
};

// One attachment with the transaction of the call that leases it.
class Connection {
public:
    Connection(std::string definition, const fb::ConnectionParams& params);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& DefinitionName() const { return definition_; }
    fb::Attachment& Attachment() { return att_; }
    // The connection's transaction, started on first use.
    fb::Transaction& Transaction();
    bool InTransaction() const;
    void BeginTransaction();
    void Commit();
    void Rollback();
    // Rolls back every open transaction of the attachment.
    void Reset();

private:
    std::string definition_;
    fb::Attachment att_;
    std::unique_ptr<fb::Transaction> tr_;
};

class ConnectionManager;

// A connection for the length of one call; movable, not copyable.
class Lease {
public:
    Lease() = default;
    Lease(Lease&& o) noexcept;
    Lease& operator=(Lease&& o) noexcept;
    ~Lease();
    Connection* operator->() const { return conn_.get(); }
    Connection& operator*() const { return *conn_; }
    explicit operator bool() const { return conn_ != nullptr; }
    // Gives the connection back now (rolled back first).
    void Release();

private:
    friend class ConnectionManager;
    Lease(ConnectionManager* m, std::unique_ptr<Connection> c, uint64_t generation)
        : mgr_(m), conn_(std::move(c)), generation_(generation) {}
    ConnectionManager* mgr_ = nullptr;
    std::unique_ptr<Connection> conn_;
    uint64_t generation_ = 0;
};

class EConnectionError : public EDataError {
public:
    using EDataError::EDataError;
};

class ConnectionManager {
public:
    ConnectionManager() = default;
    ~ConnectionManager();
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;

    int MaxPoolSize = 50;
    int PoolTimeoutSeconds = 120;   // idle connections older than this are closed
    int WaitIntervalSeconds = 120;  // how long Acquire waits for a free connection

    // Definitions by name (case ignored). Adding a name already there replaces it.
    void AddDefinition(ConnectionDefinition def);
    bool RemoveDefinition(std::string_view name);
    void ClearDefinitions();
    std::vector<ConnectionDefinition> Definitions() const;
    bool HasDefinition(std::string_view name) const;
    // The definitions document: root "Connections" with the pool settings
    // ("PoolingEnabled", "PoolingBehavior", "MaxPoolSize", "WaitIntervalSeconds",
    // "PoolTimeoutSeconds") and "Definitions" holding one "Definition" (children
    // "Name", "ConnectionString", "Default", "Description", "ConnectionType") per
    // definition, in order. Loading replaces the definitions and the pool settings;
    // a malformed document throws EConnectionError and changes nothing.
    std::string SaveToXml() const;
    void LoadFromXml(const std::string& xml);
    void SaveToFile(const std::filesystem::path& file) const;
    void LoadFromFile(const std::filesystem::path& file);

    // The definition's parameters for the Firebird layer (connection character set UTF8).
    fb::ConnectionParams Params(std::string_view name) const;

    // A clean connection of the definition. Throws EConnectionError for an unknown
    // name or when all MaxPoolSize connections stay busy for WaitIntervalSeconds;
    // the database's FbError when the attachment fails.
    Lease Acquire(std::string_view name);
    // A new attachment outside the pool (the caller owns it).
    std::unique_ptr<Connection> NewConnection(std::string_view name) const;

    // Closes the idle connections of the definition (all definitions for ""); leased
    // ones are closed when they come back, so nothing keeps the file open afterwards.
    void ClearPool(std::string_view name = {});

    size_t IdleCount(std::string_view name) const;
    size_t LeasedCount(std::string_view name) const;

private:
    friend class Lease;
    struct Idle {
        std::unique_ptr<Connection> conn;
        std::chrono::steady_clock::time_point since;
    };
    struct Pool {
        std::vector<Idle> idle;
        size_t leased = 0;
        uint64_t generation = 1;
    };
    void giveBack(std::unique_ptr<Connection> c, uint64_t generation);
    void purgeLocked(Pool& p, std::vector<std::unique_ptr<Connection>>& closing);
    const ConnectionDefinition* findLocked(std::string_view name) const;

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<ConnectionDefinition> defs_;
    std::map<std::string, Pool> pools_;  // by upper-case name
};

}  // namespace qx::data
