// The promotion service on the real qxServer: a promotion saved with a goods at
// a promotion price reaches the goods information of bills and the in-promotion
// question; a conflicting promotion is found by the check, which leaves no id
// list behind; deleting a promotion takes its lists.
#include "BusinessTestSupport.h"
#include "qxPromotionService_Impl.h"

using namespace qx;
using namespace qx::test;

namespace {

constexpr int64_t kPromotion = 40001, kCola = 10301;

// Builds the head row and, if asked, one goods row, then packs both into a single delta. The
// tables are owned by keep, while the local vector holds bare pointers; these stay valid when keep
// grows, because only the unique_ptr moves and not the table. An id of 0 leaves out the head row.
remoting::Binary PromotionDeltas(std::vector<std::unique_ptr<data::DataTable>>& keep, int64_t id, bool withGoods) {
    const data::Schema& s = PromotionServiceSchema();
    std::vector<data::DataTable*> tables;
    if (id) {
        keep.push_back(NewTable(s, "PROMOTION", "PROMOTION"));
        // The period runs from yesterday to 30 days ahead, so the promotion is current whenever
        // the test runs.
        AddRow(*keep.back(), {{"ID_", Variant(id)}, {"NAME_", Variant(std::string("夏日可乐特价"))},
                              {"PROMOTIONTYPE", Variant(0)}, {"OPERATOR", Variant(int64_t(0))},
                              {"SHOPID", Variant(int64_t(2))}, {"BEGINDATE", Variant(Today() - 1)},
                              {"ENDDATE", Variant(Today() + 30)}, {"DATEKIND", Variant(0)}, {"FLAG", Variant(1)}});
        tables.push_back(keep.back().get());
    }
    if (withGoods) {
        keep.push_back(NewTable(s, "PROMOTIONWITHGOODS", "PROMOTIONWITHGOODS"));
        // The goods row takes the id after the promotion's, 40002 for 40001, and points back
        // through PROMOTIONID.
        AddRow(*keep.back(), {{"ID_", Variant(id + 1)}, {"PROMOTIONID", Variant(id)}, {"GOODSID", Variant(kCola)},
                              {"PRICE", Variant(Currency::FromDouble(2.2))}, {"DISCOUNT", Variant(100.0)},
                              {"VIPONLY", Variant(0)}});
        tables.push_back(keep.back().get());
    }
    return Deltas(tables);
}

}  // namespace

TEST(PromotionService, PromotionPriceReachesBillsAndTheCheckLeavesNoList) {
    ServerRoot root;
    {
        // The inner scope ends the client and the server before the database file is opened
        // directly at the end.
        ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        std::vector<std::unique_ptr<data::DataTable>> keep;
        auto save = PromotionDeltas(keep, kPromotion, true);
        a.promotion->SavePromotion(kPromotion, &save);

        // Marker values: a negative answer must leave both output arguments as they were, which
        // zero or an empty string could not show.
        int64_t id = -5;
        std::string name = "unchanged";
        EXPECT_FALSE(a.promotion->IsGoodsInPromotion(2, 10303, 1, 0, 0, id, name));
        EXPECT_EQ(id, -5);
        EXPECT_EQ(name, "unchanged");
        EXPECT_TRUE(a.promotion->IsGoodsInPromotion(2, kCola, 1, 0, 0, id, name));
        EXPECT_EQ(id, kPromotion);
        EXPECT_EQ(name, "夏日可乐特价");
        auto goods = a.base->GetGoodsInfoList("10301", 0, 1, Now(), Now(), 2, -1, false, false, false, true, false,
                                              false, 1);
        ASSERT_EQ(goods->Count(), 1);
        // The price saved in the goods row, 2.2, has to arrive here through a different service.
        EXPECT_DOUBLE_EQ(goods->GetItems(0)->PromotionPrice.AsDouble(), 2.2);

        // reading and listing
        EXPECT_TRUE(data::DataStreamReader(a.promotion->GetPromotion(-1, nullptr)->data).TableNames().empty());
        // All four tables are answered, though only the first two have had rows saved so far.
        EXPECT_EQ(data::DataStreamReader(a.promotion->GetPromotion(kPromotion, nullptr)->data).TableNames(),
                  (std::vector<std::string>{"PROMOTION", "PROMOTIONWITHGOODS", "PROMOTIONWITHPARTNER",
                                            "PROMOTIONWITHSTOREHOUSE"}));
        // Only goods and storehouse vary; the dates always take in the promotion. Passing -1 for
        // either leaves that filter out, as the first expectation below shows.
        auto listed = [&](int64_t goodsId, int64_t store) {
            return Ids(*TableOf(*a.promotion->GetPromotions(Today() - 1, Now() + 1, goodsId, store, -1, 99), "PROMOTION"));
        };
        EXPECT_EQ(listed(-1, -1), (std::vector<int64_t>{kPromotion}));
        EXPECT_EQ(listed(kCola, -1), (std::vector<int64_t>{kPromotion}));
        EXPECT_TRUE(listed(10303, -1).empty());
        EXPECT_TRUE(listed(-1, 0).empty()) << "0 is a storehouse id, and the promotion lists none";
        EXPECT_EQ(Ids(*TableOf(*a.promotion->GetPromotionGoods(kPromotion), "P_GETPROMOTIONGOODS"), "AGOODSID"),
                  (std::vector<int64_t>{kCola}));
        auto prices = TableOf(*a.promotion->QueryPromotionGoods(kCola, 1, 0, 2, 0), "P_QUERYPROMOTIONGOODS");
        ASSERT_EQ(Ids(*prices, "GOODSID"), (std::vector<int64_t>{kCola}));
        prices->First();
        EXPECT_DOUBLE_EQ(prices->Value("PRICE").AsDouble(), 2.2);
        // The cola has a promotion price, yet this call is expected to answer an object with id 0
        // and no name, not a null pointer.
        auto empty = a.promotion->GetGoodsPromotion(Now(), kCola, 1, 0, 2);
        EXPECT_EQ(empty->GoodsId, 0);
        EXPECT_TRUE(empty->GoodsName.empty());

        // a second promotion of the same kind for the cola conflicts
        auto ids = NewTable(PromotionServiceSchema(), "PROMOTION_IDS", "PROMOTION_IDS");
        // The session number ties the rows to the check below, which gets the same 777001. Goods
        // 10303 is in no promotion, so two listed goods must still give just one conflict.
        AddRow(*ids, {{"SESSION_ID", Variant(int64_t(777001))}, {"KEYID", Variant(kCola)}, {"IDTYPE", Variant(0)}});
        AddRow(*ids, {{"SESSION_ID", Variant(int64_t(777001))}, {"KEYID", Variant(int64_t(10303))}, {"IDTYPE", Variant(0)}});
        auto listDelta = Deltas({ids.get()});
        a.Data("qxPromotionService")->UpdateData(&listDelta);
        // The ten days asked about lie inside the saved period, which ends 30 days from today, so
        // the two overlap.
        auto conflicts = TableOf(*a.promotion->GoodsPromotionCheck(777001, 0, Today(), Today() + 10), "P_PROMOTION_CHECK");
        ASSERT_EQ(conflicts->RecordCount(), 1);
        conflicts->First();
        EXPECT_EQ(conflicts->Value("APROMOTIONID").AsInt64(), kPromotion);
        EXPECT_EQ(conflicts->Value("AGOODSNAME").AsString(), "可口可乐");
        // The same question again: the promotion still stands, so no rows can only mean that the
        // first check removed its id list.
        EXPECT_EQ(TableOf(*a.promotion->GoodsPromotionCheck(777001, 0, Today(), Today() + 10), "P_PROMOTION_CHECK")
                      ->RecordCount(),
                  0)
            << "the list was used up";

        // a list saved alone, then the promotion deleted with its lists
        std::vector<std::unique_ptr<data::DataTable>> keep2;
        // This delta has no head row, so the save must add the storehouse and keep the existing
        // promotion, which the listing by storehouse 1 then confirms.
        auto store = NewTable(PromotionServiceSchema(), "PROMOTIONWITHSTOREHOUSE", "PROMOTIONWITHSTOREHOUSE");
        AddRow(*store, {{"ID_", Variant(int64_t(40011))}, {"PROMOTIONID", Variant(kPromotion)},
                        {"STOREHOUSEID", Variant(int64_t(1))}});
        auto storeDelta = Deltas({store.get()});
        a.promotion->SavePromotion(kPromotion, &storeDelta);
        EXPECT_EQ(listed(-1, 1), (std::vector<int64_t>{kPromotion}));
        // Deleting after the storehouse was added gives the call rows in both lists to remove.
        a.promotion->DeletePromotion(kPromotion);
        // The server has to end cleanly, with exit code 0, before its database is read from
        // outside.
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(root);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM PROMOTION_IDS"), 0);
    // Counts whole tables, not just this promotion's rows, so it holds only while the starting
    // database has no promotions of its own.
    for (const char* list : {"PROMOTIONWITHGOODS", "PROMOTIONWITHSTOREHOUSE", "PROMOTION"})
        EXPECT_EQ(f.N(std::string("SELECT COUNT(*) FROM ") + list), 0) << list;
}
