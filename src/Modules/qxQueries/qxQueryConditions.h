// The conditions of a query: what its window's condition row holds when the
// query runs (filled by the window), and the parameter list the definition
// makes of it. No window: the conditions of any filling can be made and read.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qxQueryDef.h"

namespace qx {

// What the condition row holds; null or empty where nothing is chosen or typed.
struct TqxQueryConditionValues {
    // The date range (a query with dates).
    Variant BeginDate, EndDate;
    // The key each lookup editor holds, by its selection kind.
    std::map<TqxSelectType, Variant> Lookups;
    // The bill search: the code typed (trimmed) and the status chosen (null: 全部).
    std::string BillCode;
    Variant BillStatus;
    // The class focused in the tree of a tree query (-1: every class).
    Variant TreeId;
    // A detail query's object and the conditions its summary passed on.
    Variant ObjectId;
    std::vector<std::pair<std::string, Variant>> Passed;
    int64_t ShopId = 0;

    Variant Lookup(TqxSelectType kind) const;
};

// One parameter of the query: a value, or a range of dates (pcBetween, Value to EndValue).
struct TqxQueryCondition {
    std::string Name;
    TqxCondition Condition = pcEqual;
    Variant Value, EndValue;
    bool operator==(const TqxQueryCondition&) const = default;
};

// The parameters in the order the list takes them: dates, tree and detail
// object (procedure queries) or date range and shop (column queries), then the
// chosen lookups, the fixed parameters, the bill search and the order.
std::vector<TqxQueryCondition> QueryConditions(const TqxQueryDef& def, const TqxQueryConditionValues& values);

// The definition's lookups that hold a key, as (parameter, key): a summary
// passes them on to its detail query.
std::vector<std::pair<std::string, Variant>> ChosenLookups(const TqxQueryDef& def, const TqxQueryConditionValues& values);

// The tip for a condition the query cannot run without (a statement's
// partner), and the kind of its editor; empty when none is missing.
struct TqxMissingCondition {
    std::string Tip;
    TqxSelectType Kind = stPartner;
};
TqxMissingCondition MissingCondition(const TqxQueryDef& def, const TqxQueryConditionValues& values);

}  // namespace qx
