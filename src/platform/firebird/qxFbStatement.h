// Statement: one prepared SQL statement run in a Transaction. Parameters are written
// ":NAME" (the same name may appear many times; names ignore case) or "?"; values are
// set by name or 0-based position and stay set between executions. A SELECT opens a
// cursor read with Fetch(); other statements expose their returned values right after
// Execute(). Columns are read by 0-based index or by name. Not thread-safe; the
// Transaction and its Attachment must outlive the Statement.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qxCurrency.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxVariant.h"

namespace qx::fb {

// An exact NUMERIC/DECIMAL (or integer) value: value / 10^scale.
struct Decimal {
    int64_t value = 0;
    int scale = 0;  // decimal places, 0..18

    // Plain decimal text "-12.345", "+.5", "7" (no exponent, no grouping); nullopt otherwise.
    static std::optional<Decimal> Parse(std::string_view text);
    // The value with `scale` decimal places ("-0.000001", "12.500000").
    std::string ToString() const;
    // The same value with `places` decimals, rounded half away from zero; throws FbError
    // when it does not fit 64 bits.
    Decimal Rescaled(int places) const;
    bool operator==(const Decimal&) const = default;
};

// A TIMESTAMP, DATE or TIME to the engine's precision of 1/10,000 s.
struct Timestamp {
    int year = 1, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    int fraction = 0;  // 1/10,000 s

    // "YYYY-MM-DD[ HH:MM[:SS[.f...]]]" or "HH:MM[:SS[.f...]]" (the date then stays
    // 0001-01-01); a fifth fraction digit rounds to four. nullopt when the text is no such
    // value, names no real day, or would round into the next second.
    static std::optional<Timestamp> Parse(std::string_view text);
    // "YYYY-MM-DD HH:MM:SS.ffff"
    std::string ToString() const;
    std::string DateText() const;  // "YYYY-MM-DD"
    std::string TimeText() const;  // "HH:MM:SS.ffff"
    bool operator==(const Timestamp&) const = default;
};

// What a column or parameter holds, by the engine's description.
enum class ColumnKind { Text, Bytes, Integer, Decimal, Float, Timestamp, Date, Time, Boolean, TextBlob, Blob, Other };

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
    // Exact: rounded half away from zero to the column's scale (NUMERIC, DECIMAL, integers).
    void SetDecimal(int index, const Decimal& v);
    // Exact to 1/10,000 s (TIMESTAMP, DATE takes the date, TIME the time of day).
    void SetTimestamp(int index, const Timestamp& v);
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
    ColumnKind Kind(int index) const;
    int ColumnScale(int index) const;   // decimal places of a NUMERIC/DECIMAL, else 0
    int ColumnLength(int index) const;  // bytes of a text column, else the value's size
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
    // Exact readings (Get gives NUMERIC beyond four decimals as Double and time as TDateTime).
    // NULL reads as zero / 0001-01-01 00:00; GetDecimal throws for columns that are no
    // integer or NUMERIC/DECIMAL, GetTimestamp for columns that are no date or time.
    Decimal GetDecimal(int index) const;
    Timestamp GetTimestamp(int index) const;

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
