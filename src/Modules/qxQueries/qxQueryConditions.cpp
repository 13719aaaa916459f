/*
 * Turns a query definition and the values of its condition row into the ordered parameter list,
 * without touching a window. QueryConditions takes one of two paths, by procedure or by column,
 * and then adds what both share; ChosenLookups supplies its lookup part and can also be called
 * alone. MissingCondition is a separate check that QueryConditions does not make itself, so a
 * caller has to ask it first.
 */
#include "qxQueryConditions.h"

namespace qx {

Variant TqxQueryConditionValues::Lookup(TqxSelectType kind) const {
    const auto it = Lookups.find(kind);
    return it == Lookups.end() ? Variant::Null() : it->second;
}

std::vector<std::pair<std::string, Variant>> ChosenLookups(const TqxQueryDef& def, const TqxQueryConditionValues& values) {
    std::vector<std::pair<std::string, Variant>> out;
    for (const auto& l : def.Lookups)
        if (Variant v = values.Lookup(l.Kind); !v.IsEmptyOrNull()) out.emplace_back(l.Param, std::move(v));
    return out;
}

std::vector<TqxQueryCondition> QueryConditions(const TqxQueryDef& def, const TqxQueryConditionValues& values) {
    std::vector<TqxQueryCondition> out;
    auto add = [&](std::string name, TqxCondition condition, Variant value) {
        out.push_back({std::move(name), condition, std::move(value), Variant::Null()});
    };
    // Both ends must be filled: a range with only one date is dropped, and the query then runs
    // without dates.
    const bool dates = def.Dates && !values.BeginDate.IsEmptyOrNull() && !values.EndDate.IsEmptyOrNull();
    if (def.BySP) {
        if (dates) {
            add("STARTDATE", pcMajorOrEqual, values.BeginDate);
            // Before the day after: the whole end day counts.
            add("ENDDATE", pcLessOrEqual, Variant(values.EndDate.AsDateTime() + 1.0));
        }
        if (def.Tree) add("TREE_ID", pcEqual, values.TreeId);
        if (def.IsDetail) {
            add("OBJECTID", pcEqual, values.ObjectId);
            for (const auto& [name, value] : values.Passed) add(name, pcEqual, value);
        }
    } else {
        if (dates) out.push_back({def.DateField, pcBetween, values.BeginDate, values.EndDate});
        // A shop of 0 is sent as well; this condition has no empty case.
        if (def.ShopField) add(def.ShopField, pcEqual, Variant(values.ShopId));
    }
    // Only conditions with a value go into the list: nothing may follow its order.
    for (auto& [name, value] : ChosenLookups(def, values)) add(std::move(name), pcEqual, std::move(value));
    // A comma in the value's text makes it a list: "1,2" goes out with pcIn, the number 106 with
    // pcEqual.
    for (const auto& [name, value] : def.Fixed)
        add(name, value.AsStringDef("").find(',') != std::string::npos ? pcIn : pcEqual, value);
    if (def.BillSearch) {
        if (!values.BillCode.empty()) add("BILLCODE", pcContaining, Variant(values.BillCode));
        if (!values.BillStatus.IsEmptyOrNull()) add("BILLSTATUS", pcEqual, values.BillStatus);
    }
    if (def.OrderBy) add("Order By", pcEqual, Variant(std::string(def.OrderBy)));
    return out;
}

TqxMissingCondition MissingCondition(const TqxQueryDef& def, const TqxQueryConditionValues& values) {
    if (def.Statement && values.Lookup(stPartner).IsEmptyOrNull()) return {"请先选择往来单位！", stPartner};
    return {};
}

}  // namespace qx
