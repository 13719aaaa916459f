// The where builder: conditions on a dataset's own columns with bound values,
// never with text spliced into SQL. Typed conditions (Condition, numbered as the
// query parameters' TqxCondition), ranges (from inclusive, to exclusive), OR
// groups of "containing", restricted text conditions and order-by texts (parsed,
// each column checked against the dataset's fields, each literal bound), and the
// query-parameter list of the query service. Renders "?" placeholders and the
// values in the same order. Single-threaded value object.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "qxDataTypes.h"
#include "qxSchema.h"

namespace qx::data {

// Same ordinals and names as the base library's TqxCondition (the data layer does
// not link the base library).
enum class Condition : int {
    pcEqual = 0,
    pcDifferent = 1,
    pcMajor = 2,  // greater than
    pcLess = 3,
    pcMajorOrEqual = 4,
    pcLessOrEqual = 5,
    pcLike = 6,
    pcIn = 7,
    pcContaining = 8,
    pcIsNull = 9,
    pcIsNotNull = 10,
    pcBetween = 11,
};

// The query-parameter record of the contract, as the builder reads it.
struct QueryParam {
    std::string ParamName;  // a column ("Alias.Column" allowed) or "Order by"
    int Condition = 0;      // ordinal of Condition
    bool IsBetween = false;
    bool IsTextCondition = false;
    Variant ParamValue;
    Variant ParamValue_2;  // end of a range (exclusive)
};

// Refused input: unknown column, text not of the allowed forms, bad value.
class EWhereError : public EDataError {
public:
    using EDataError::EDataError;
};

struct SqlText {
    std::string sql;
    std::vector<Variant> params;  // one per "?", in order
};

class WhereBuilder {
public:
    explicit WhereBuilder(std::vector<FieldDef> columns);
    explicit WhereBuilder(const DatasetDef& dataset) : WhereBuilder(dataset.fields) {}

    // column <condition> value, joined to what is there by AND. pcIsNull/pcIsNotNull
    // take no value; pcIn takes "1,2,3" or "('a','b')"; pcBetween takes value and
    // value2. Values are converted to the column type (dates from "yyyy-mm-dd" text,
    // also quoted). A Null value with pcEqual/pcDifferent means IS [NOT] NULL.
    void Add(std::string_view column, Condition condition, const Variant& value = {},
             const Variant& value2 = {});
    // column >= from AND column < to (the day after the last day for date ranges).
    void AddBetween(std::string_view column, const Variant& from, const Variant& to);
    // Whole days firstDay .. lastDay: column >= firstDay AND column < lastDay + 1 day
    // (times of day are dropped from both ends).
    void AddDateRange(std::string_view column, TDateTime firstDay, TDateTime lastDay);
    // (c1 CONTAINING text OR c2 CONTAINING text ...)
    void AddContaining(const std::vector<std::string>& columns, const std::string& text);
    // A text condition in the restricted form: an optional leading AND/OR, then
    // comparisons, IS [NOT] NULL, [NOT] LIKE, [NOT] IN (...), [NOT] BETWEEN .. AND ..,
    // CONTAINING, STARTING WITH of columns, literals and UPPER/LOWER/TRIM/RUPPER,
    // joined by AND/OR/NOT and parentheses. Columns must be the dataset's.
    void AddText(std::string_view text);
    // "Col [ASC|DESC], Alias.Col2 ..." of the dataset's columns; replaces any earlier one.
    void SetOrderBy(std::string_view text);
    // The query service's list (see the contract): in order, empty names skipped,
    // "Order by" last ("Order by 参数只能在最后！" for anything after it), Null values
    // skipped, ranges from >= value and < value2.
    void AddParamList(const std::vector<QueryParam>& list);

    bool IsEmpty() const { return items_.empty(); }
    bool HasOrderBy() const { return !order_.empty(); }

    // The condition alone (empty when none). keepAliases false drops "Alias." prefixes.
    // Placeholders are "?", or ":<prefix>1", ":<prefix>2" ... with a name prefix.
    SqlText Where(bool keepAliases = true, std::string_view namePrefix = {}) const;
    // " ORDER BY ..." or empty.
    std::string OrderBy(bool keepAliases = true) const;
    // The statement with the condition in its {Where} place ("1=1" when none) and the
    // order appended; a statement without the place becomes a derived table
    // SELECT * FROM (statement) QX_W [WHERE ...] [ORDER BY ...].
    SqlText Apply(const std::string& select, std::string_view namePrefix = {}) const;

    struct Piece {
        enum Kind { Text, Column, Param } kind = Text;
        std::string text;   // SQL text, or the column's field name
        std::string alias;  // of a column
        Variant value;      // of a parameter
        bool castText = false;  // parameter inside a function: typed as text
    };

private:
    struct Item {
        bool orJoin = false;
        std::vector<Piece> pieces;
    };
    struct Order {
        std::string alias, field;
        bool desc;
    };
    Piece column(std::string_view ref) const;
    const FieldDef& fieldOf(const Piece& col) const;
    Variant valueFor(const FieldDef& f, const Variant& v, Condition c) const;
    void addItem(std::vector<Piece> pieces, bool orJoin = false);
    static void render(const std::vector<Piece>& pieces, bool keepAliases, std::string_view prefix, SqlText& out);

    std::vector<FieldDef> fields_;
    std::vector<Item> items_;
    std::vector<Order> order_;
    bool afterOrder_ = false;
};

}  // namespace qx::data
