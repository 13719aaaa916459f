// The comparer's adapter over an ODBC connection that the host creates and
// configures (its connection string included); the adapter only opens and
// closes it, runs queries on it and drives its transactions. Queries read
// their whole result when opened.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "dbcDBEngine.h"
#include "qxOdbc.h"

namespace qx::dbc {

// The host's connection: an ODBC connection and the string it opens with.
struct TADOConnection {
    odbc::Connection Connection;
    std::string ConnectionString;
};

class TDBCConnectionADO;

class TDBCADOQuery : public TDBCQuery {
public:
    explicit TDBCADOQuery(TDBCConnectionADO* adapter);
    std::string ClassName() const override { return "TDBCADOQuery"; }

    TStrings& GetSQL() override { return sql_; }
    bool GetEof() const override { return row_ >= rows_.size(); }
    TDBCParams* GetParams() override { return &params_; }
    bool GetQueryActive() const override { return active_; }
    const std::vector<TDBCField>* GetFields() const override { return &fields_; }
    void First() override;
    void Last() override;
    void Next() override;
    const TDBCField* FieldByName(const std::string& name) const override;
    void Open() override;
    void Close() override;
    void ExecSQL() override;
    TDBCParam* ParamByName(const std::string& name) override { return params_.FindParam(name); }

private:
    // The text with :name markers made ? and their values in order.
    std::string Bound(std::vector<Variant>& values);
    void Load();
    TDBCConnectionADO* adapter_;
    TStrings sql_;
    TDBCParams params_;
    bool active_ = false;
    std::vector<std::string> names_;
    std::vector<std::vector<Variant>> rows_;
    size_t row_ = 0;
    std::vector<TDBCField> fields_;
};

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

    TADOConnection* Connection = nullptr;  // the host's; not owned
};

}  // namespace qx::dbc
