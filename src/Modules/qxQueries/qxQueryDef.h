// The definition of a query of the query module: its dataset, result columns,
// lookup conditions, fixed parameters, and what its window adds (dates, bill
// search, a partner's statement, a class tree). Plain data, no window.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuQueryColumns.h"
#include "qxConsts.h"
#include "qxTypes.h"
#include "qxVariant.h"

namespace qx {

// A lookup condition: the selection kind, its caption and the parameter (a
// procedure parameter or a column of the dataset) it fills.
struct TqxQueryLookup {
    TqxSelectType Kind;
    const char* Caption;
    const char* Param;
};

struct TqxQueryDef {
    int64_t Id = 0;
    const char* Caption = "";
    const char* DataSet = "";
    TqxActionType Type = atOtherReport;
    // ExecuteQueryBySP (parameters by name) or ExecuteQuery (conditions on columns).
    bool BySP = true;
    // Shown on the tree-query window over this class tree.
    bool Tree = false;
    TqxTreeType TreeType = ttGoods;
    bool Dates = true;
    std::vector<TqxQueryColumn> Columns;
    std::vector<TqxQueryLookup> Lookups;
    // Fixed parameters (BySP) or equal-conditions (columns).
    std::vector<std::pair<const char*, Variant>> Fixed;
    // Column conditions: the date range's column, the shop's column, the order.
    const char* DateField = "BILLDATE";
    const char* ShopField = nullptr;
    const char* OrderBy = nullptr;
    // The query an object row opens (its caption), with the row's OBJECTID.
    const char* Detail = nullptr;
    // A detail query: takes OBJECTID and the dates from its summary.
    bool IsDetail = false;
    // Bill search: code and status conditions.
    bool BillSearch = false;
    // A partner's statement: the partner is required; running balances.
    bool Statement = false;
    // The account tree's accounts: the first digits of their codes ("5").
    const char* AccountClasses = nullptr;
};

// The definitions in registration order.
const std::vector<TqxQueryDef>& QueryDefs();
const TqxQueryDef* FindQueryDef(const std::string& caption);

}  // namespace qx
