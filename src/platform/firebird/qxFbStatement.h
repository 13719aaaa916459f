// Statement: one prepared SQL statement run in a Transaction. Parameters are written
// ":NAME" (the same name may appear many times; names ignore case) or "?"; values are
// set by name or 0-based position and stay set between executions. A SELECT opens a
// cursor read with Fetch(); other statements expose their returned values right after
// Execute(). Columns are read by 0-based index or by name. Not thread-safe; the
// Transaction and its Attachment must outlive the Statement.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxVariant.h"

namespace qx::fb {

class Statement {
public:
    // Prepares `sql` (throws FbError). With namedParams false the text goes to the
    // engine unchanged (PSQL bodies of EXECUTE BLOCK use ":var" themselves).
    Statement(Transaction& tr, const std::string& sql, bool namedParams = true);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters.
    int ParamCount() const;
    int ParamIndex(std::string_view name) const;  // first position of the name; throws when unknown
    void Set(std::string_view name, const Variant& value);  // every position of the name
    void Set(int index, const Variant& value);
    void SetNull(std::string_view name);
    void SetInt64(int index, int64_t v);
    void SetString(int index, std::string_view v);
    void SetDouble(int index, double v);
    void SetCurrency(int index, Currency v);
    void SetDateTime(int index, TDateTime v);
    void SetBytes(int index, const Bytes& v);
    void SetNull(int index);
    void ClearParams();  // every parameter becomes NULL

    // Runs the statement. A SELECT opens its cursor; anything else runs at once.
    void Execute();
    // Next row of an open cursor; false (and the cursor closed) at the end.
    bool Fetch();
    void Close();  // closes an open cursor
    bool IsSelect() const;
    int64_t RowsAffected();

    // Columns of the current row.
    int ColumnCount() const;
    std::string ColumnName(int index) const;  // alias as the engine reports it
    int ColumnIndex(std::string_view name) const;  // ignores case; throws when unknown
    bool IsNull(int index) const;
    Variant Get(int index) const;  // Null for SQL NULL
    Variant Get(std::string_view name) const { return Get(ColumnIndex(name)); }
    int64_t GetInt64(int index) const;  // NULL reads as 0 / "" / empty
    double GetDouble(int index) const;
    Currency GetCurrency(int index) const;
    TDateTime GetDateTime(int index) const;
    std::string GetString(int index) const;
    Bytes GetBytes(int index) const;
    bool GetBool(int index) const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

// Rewrites ":NAME" parameters to "?" and returns the names in order (upper case).
// Leaves string literals, quoted identifiers and comments alone. Exposed for tests.
std::string RewriteNamedParams(std::string_view sql, std::vector<std::string>& names);

// Generators. NextValue returns the next value; ReserveIds takes a block of `count`
// consecutive values in one step and returns the first (the block is first..first+count-1).
// The generator name must be a plain identifier (checked). Values are never given back.
int64_t NextValue(Transaction& tr, const std::string& generator);
int64_t ReserveIds(Transaction& tr, const std::string& generator, int64_t count);

// Runs a query and returns the first column of its first row (Null when no row).
Variant QueryValue(Transaction& tr, const std::string& sql);

}  // namespace qx::fb
