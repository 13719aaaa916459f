// Database access over unixODBC. Texts cross the driver as UTF-16 and are
// UTF-8 on our side; a connection never prompts; statements take their values
// as bound parameters (? markers), never spliced into the text; fields come
// back typed (integers, floats, texts, bytes, NULL). Errors throw OdbcError
// with the driver's state and message. A connection and its queries belong to
// one thread.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "qxVariant.h"

namespace qx::odbc {

class OdbcError : public std::runtime_error {
public:
    OdbcError(const std::string& state, const std::string& message)
        : std::runtime_error(message), State(state) {}
    std::string State;  // SQLSTATE of the first diagnostic record
};

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens with a full connection string (DRIVER=...;SERVER=...); no prompt.
    void Open(const std::string& connectionString);
    void Close();
    bool IsOpen() const;
    // Auto-commit is on while no transaction runs.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }
    std::string DbmsName() const;
    std::string DbmsVersion() const;
    // Runs one statement without a result.
    void Execute(const std::string& sql, const std::vector<Variant>& params = {});

    void* Handle() const { return dbc_; }  // SQLHDBC

private:
    void* env_ = nullptr;
    void* dbc_ = nullptr;
    bool open_ = false, inTransaction_ = false;
};

struct Field {
    std::string Name;
    int SqlType = 0;  // SQL_INTEGER, SQL_VARCHAR ...
    Variant Value = Variant::Null();
    int64_t Size = 0;  // column size as described
    int Digits = 0;    // decimal digits (scale, fractions of seconds)
};

class Query {
public:
    explicit Query(Connection& connection);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    // Runs the statement with its parameters and stands on the first row.
    void Open(const std::string& sql, const std::vector<Variant>& params = {});
    // Runs a statement without a result; returns the affected row count (-1 unknown).
    int64_t Exec(const std::string& sql, const std::vector<Variant>& params = {});
    // Catalogue: the tables (type "TABLE", "VIEW" or empty for all) of a schema pattern.
    void Tables(const std::string& schemaPattern, const std::string& tablePattern, const std::string& types);
    // Catalogue: the columns of a table.
    void Columns(const std::string& schemaPattern, const std::string& tableName);
    // Catalogue: the indexes of a table (unique ones only when asked).
    void Statistics(const std::string& schema, const std::string& tableName, bool uniqueOnly);
    // Catalogue: the primary key columns of a table.
    void PrimaryKeys(const std::string& schema, const std::string& tableName);
    void Close();

    bool Eof() const { return eof_; }
    void Next();
    const std::vector<Field>& Fields() const { return fields_; }
    // The field of that name (any case); nullptr when absent.
    const Field* FieldByName(const std::string& name) const;
    const Variant& Value(size_t index) const;

private:
    void Prepare();
    void Bind(const std::vector<Variant>& params);
    void Describe();
    void Fetch();
    Connection& conn_;
    void* stmt_ = nullptr;
    bool eof_ = true;
    std::vector<Field> fields_;
    std::vector<std::u16string> textParams_;
    std::vector<std::string> byteParams_;
    std::vector<int64_t> intParams_;
    std::vector<double> floatParams_;
    std::vector<long> indicators_;
};

// UTF-8 <-> UTF-16 as the driver takes it.
std::u16string ToUtf16(const std::string& text);
std::string ToUtf8(const std::u16string& text);

}  // namespace qx::odbc
