// The comparer's adapter over an ODBC connection that the host creates and
// configures (its connection string included); the adapter only opens and
// closes it, runs queries on it and drives its transactions. A failed connect
// is reported, not raised. Queries read their whole result when opened.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcDB_ADO.h"

namespace qx::dbc {

class TDBCConnectionADO : public TDBCCustomConnection {
public:
    TDBCConnectionADO();
    std::string ClassName() const override { return "TDBCConnectionADO"; }

    void SetConnection(TADOConnection* value) { Connection = value; }
    TADOConnection* GetConnection() const { return Connection; }
    bool GetConnected() const override;
    void SetConnected(bool value) override;
    std::unique_ptr<TDBCQuery> CreateQuery() override;
    void StartTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool InTransaction() const override;
    // Closes the connection when open; false (reported) without one.
    bool CreateDatabase() override;
    void ReConnect(const std::string& params) override;
    // Opens the host's connection string once more, on a connection the new adapter owns.
    std::unique_ptr<TDBCCustomConnection> OpenSibling() const override;

    TADOConnection* Connection = nullptr;  // the host's; not owned

private:
    std::unique_ptr<TADOConnection> own_;  // a sibling's connection
};

}  // namespace qx::dbc
