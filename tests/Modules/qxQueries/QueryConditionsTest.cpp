// The conditions of the shipped query definitions made from a filled condition
// row, without a window: what goes into the parameter list, in its order, for
// empty and filled rows of a bill search, a class-tree summary, its detail, a
// query without dates and a partner's statement.
#include <gtest/gtest.h>

#include <ostream>

#include "qxDateTime.h"
#include "qxQueryConditions.h"

namespace qx {

void PrintTo(const TqxQueryCondition& c, std::ostream* os) {
    *os << c.Name << " " << static_cast<int>(c.Condition) << " " << c.Value.AsStringDef("<null>");
    if (c.Condition == pcBetween) *os << " .. " << c.EndValue.AsStringDef("<null>");
}

}  // namespace qx

using namespace qx;

namespace {

const TqxQueryDef& Def(const char* caption) {
    const TqxQueryDef* d = FindQueryDef(caption);
    if (!d) throw std::runtime_error(std::string("no query ") + caption);
    return *d;
}

const Variant kBegin(EncodeDate(2026, 3, 1)), kEnd(EncodeDate(2026, 3, 31)), kDayAfter(EncodeDate(2026, 4, 1));

TqxQueryConditionValues Row() {
    TqxQueryConditionValues v;
    v.BeginDate = kBegin;
    v.EndDate = kEnd;
    v.TreeId = Variant(int64_t(-1));
    v.ShopId = 2;
    return v;
}

TqxQueryCondition C(const char* name, const Variant& value, TqxCondition condition = pcEqual) {
    return {name, condition, value, Variant::Null()};
}

}  // namespace

TEST(QueryConditions, EachFillingOfTheRowMakesItsConditionsInTheListOrder) {
    struct Case {
        const char* name;
        const char* query;
        TqxQueryConditionValues row;
        std::vector<TqxQueryCondition> expected;
    };
    TqxQueryConditionValues billFilled = Row();
    billFilled.Lookups = {{stBillType, Variant(int64_t(41))}, {stPartner, Variant(int64_t(10401))}};
    billFilled.BillCode = "CG-01";
    billFilled.BillStatus = Variant(int32_t(0));  // 草稿 is a status, not none
    TqxQueryConditionValues billCleared = Row();
    billCleared.Lookups = {{stBillType, Variant::Null()}, {stPartner, Variant::Null()}};
    TqxQueryConditionValues summary = Row();
    summary.TreeId = Variant(int64_t(10201));
    summary.Lookups = {{stPartner, Variant(int64_t(10401))}, {stStoreHouse, Variant::Null()}};
    TqxQueryConditionValues detail = Row();
    detail.ObjectId = Variant(int64_t(10301));
    detail.Passed = {{"STOREHOUSE_ID", Variant(int64_t(1))}};
    TqxQueryConditionValues noDates;
    noDates.BeginDate = kBegin;  // the query has no dates: they stay out
    noDates.EndDate = kEnd;
    noDates.TreeId = Variant(int64_t(-1));
    const Variant purchaseOnly[] = {Variant(int32_t(1)), Variant(int32_t(0))};
    const Case cases[] = {
        {"an empty bill search: its dates, shop and order",
         "单据查询",
         Row(),
         {{"BILLDATE", pcBetween, kBegin, kEnd}, C("SRCSHOP_ID", Variant(int64_t(2))),
          C("Order By", Variant("BILLDATE, BILLCODE"))}},
        {"cleared lookups make no condition", "单据查询", billCleared,
         {{"BILLDATE", pcBetween, kBegin, kEnd}, C("SRCSHOP_ID", Variant(int64_t(2))),
          C("Order By", Variant("BILLDATE, BILLCODE"))}},
        {"a filled bill search",
         "单据查询",
         billFilled,
         {{"BILLDATE", pcBetween, kBegin, kEnd}, C("SRCSHOP_ID", Variant(int64_t(2))),
          C("BILLTYPE_ID", Variant(int64_t(41))), C("PARTNER_ID", Variant(int64_t(10401))),
          C("BILLCODE", Variant("CG-01"), pcContaining), C("BILLSTATUS", Variant(int32_t(0))),
          C("Order By", Variant("BILLDATE, BILLCODE"))}},
        {"a summary: the whole end day, the focused class, the chosen partner, its fixed flags",
         "采购统计(按商品)",
         summary,
         {C("STARTDATE", kBegin, pcMajorOrEqual), C("ENDDATE", kDayAfter, pcLessOrEqual),
          C("TREE_ID", Variant(int64_t(10201))), C("PARTNER_ID", Variant(int64_t(10401))),
          C("INCLUDEPURCHASEBILL", purchaseOnly[0]), C("INCLUDEPURCHASERETURNBILL", purchaseOnly[1])}},
        {"a detail: its object and what the summary passed",
         "采购明细(按商品)",
         detail,
         {C("STARTDATE", kBegin, pcMajorOrEqual), C("ENDDATE", kDayAfter, pcLessOrEqual),
          C("OBJECTID", Variant(int64_t(10301))), C("STOREHOUSE_ID", Variant(int64_t(1))),
          C("TREE_ID", Variant(int64_t(-1)))}},
        {"no dates, no storehouse chosen", "商品保质期查询", noDates, {C("TREE_ID", Variant(int64_t(-1)))}},
        {"a statement: a list of statuses is a set",
         "往来对账(按单据)",
         Row(),
         {{"A.BILLDATE", pcBetween, kBegin, kEnd}, C("A.SRCSHOP_ID", Variant(int64_t(2))),
          C("A.BILLSTATUS", Variant("1,2"), pcIn), C("Order By", Variant("A.BILLDATE, A.MD_"))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QueryConditions(Def(c.query), c.row), c.expected);
    }
}

TEST(QueryConditions, AStatementWantsItsPartnerAndASummaryPassesOnlyChosenLookups) {
    TqxQueryConditionValues row = Row();
    const TqxMissingCondition missing = MissingCondition(Def("往来对账(按单据)"), row);
    EXPECT_EQ(missing.Tip, "请先选择往来单位！");
    EXPECT_EQ(missing.Kind, stPartner);
    EXPECT_TRUE(MissingCondition(Def("采购统计(按商品)"), row).Tip.empty());
    row.Lookups[stPartner] = Variant(int64_t(10401));
    EXPECT_TRUE(MissingCondition(Def("往来对账(按单据)"), row).Tip.empty());

    row.Lookups[stStoreHouse] = Variant::Null();
    using Passed = std::vector<std::pair<std::string, Variant>>;
    EXPECT_EQ(ChosenLookups(Def("采购统计(按商品)"), row), (Passed{{"PARTNER_ID", Variant(int64_t(10401))}}));
    row.Lookups.clear();
    EXPECT_TRUE(ChosenLookups(Def("采购统计(按商品)"), row).empty());
}
