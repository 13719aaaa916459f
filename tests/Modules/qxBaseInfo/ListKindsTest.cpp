// The lists of the base-information module are bound to their kinds by type:
// each list action configures the list of its own type wherever that kind
// stands in the table, and a type with no list is refused in words.
#include <gtest/gtest.h>

#include "qxBaseInfoGoods.h"
#include "qxBaseInfoLists.h"

using namespace qx;

namespace {

template <class Action>
TqxBaseInfoConfig ConfigOf() {
    Action a;
    TqxBaseInfoConfig c;
    a.DoInitConfig(c);
    return c;
}

}  // namespace

TEST(BaseInfoListKinds, EachListActionConfiguresTheKindOfItsType) {
    struct Case {
        TqxBaseInfoConfig config;
        TqxBaseInfoType type;
        const char* logicalName;
        const char* classTree;
    };
    const Case cases[] = {
        {ConfigOf<TqxListAction<bitPartner>>(), bitPartner, "Partner", "PartnerClass"},
        {ConfigOf<TqxListAction<bitStoreHouse>>(), bitStoreHouse, "StoreHouse", "StoreHouseClass"},
        {ConfigOf<TqxListAction<bitEmployee>>(), bitEmployee, "Employees", "Department"},
        {ConfigOf<TqxListAction<bitDepartMent>>(), bitDepartMent, "Department", ""},
        {ConfigOf<TqxListAction<bitFactory>>(), bitFactory, "Factory", "FactoryClass"},
        {ConfigOf<TqxGoodsAction>(), bitGoods, "Goods", "GoodsClass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logicalName);
        EXPECT_EQ(c.config.BaseInfoType, c.type);
        EXPECT_EQ(c.config.LogicalName, c.logicalName);
        EXPECT_EQ(c.config.ClassLogicalName, c.classTree);
        EXPECT_EQ(ListKind(c.type).LogicalName, std::string(c.logicalName));
    }
    // Every kind of the table has its list action, the goods' its own.
    EXPECT_EQ(ListKinds().size(), std::size(cases));
    EXPECT_EQ(ListKindActions().size() + 1, std::size(cases));
    EXPECT_EQ(ListKind(bitGoods).ActionId(), kGoodsActionId);
}

TEST(BaseInfoListKinds, ATypeWithNoListIsRefusedInWords) {
    try {
        ListKind(bitRole);
        FAIL() << "a role has no list here";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "未知的基本信息类型！");
    }
}
