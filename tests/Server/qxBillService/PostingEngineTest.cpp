// The posting engine in the account-set database, called directly on a copy of
// the demo database: stock at cost by each costing method, moves, checks,
// balances, money, vouchers, credit limits, refusals that leave nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "qxBillTypeTraitRows.h"
#include "qxBillTypeTraits.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxPostingTestDb.h"
#include "qxServerTestRoot.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

using Db = test::PostingDb;
using namespace test::posting;

}  // namespace

TEST(PostingEngine, PurchaseBooksStockAtCostPayableCashAndBalancedVouchers) {
    Db db;
    const double cash = db.Balance("1001");
    const int64_t b = db.Bill(kPurchase, 10401, 1, 105.6, 50, {{10301, 24, 2.0, 1}, {10303, 48, 1.2, 1}}, {{1, 50}});
    ASSERT_EQ(db.Post(b), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10301, 1), 504);
    EXPECT_NEAR(db.StockCost(10301, 1), 912, 1e-4);
    db.ExpectLayersSum(10301, 1);
    EXPECT_DOUBLE_EQ(db.StockQty(10303, 1), 768);
    EXPECT_NEAR(db.StockCost(10303, 1), 849.6, 1e-4);
    EXPECT_NEAR(db.Pay(10401), 5055.6, 1e-4);
    EXPECT_NEAR(db.Balance("1001"), cash - 50, 1e-4);
    EXPECT_NEAR(db.Credence(b, "1243", "DEBIT"), 105.6, 1e-4);
    EXPECT_NEAR(db.Credence(b, "2121", "CREDIT") - db.Credence(b, "2121", "DEBIT"), 55.6, 1e-4);
    db.ExpectBalanced(b);
    EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(b)).AsInt64(), 1);
    EXPECT_EQ(db.Post(b), "该单据已经审核，不能再次审核！");
}

TEST(PostingEngine, SaleCostFollowsTheCostingMethod) {
    struct Case {
        int method;
        double cost;
    } cases[] = {{0, 884.0}, {1, 886.8}, {2, 886.6667}};
    for (const auto& c : cases) {
        Db db;
        db.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(c.method) + " WHERE BASEGOODSID = 10301");
        ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, 1, 48, 48, {{10301, 24, 2.0, 1}})), "");
        const int64_t sale = db.Bill(kSale, 10404, 1, 1225, 1225, {{10301, 490, 2.5, -1}});
        ASSERT_EQ(db.Post(sale), "") << c.method;
        EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)), c.cost, 1e-4)
            << "method " << c.method;
        EXPECT_NEAR(db.StockCost(10301, 1), 912 - c.cost, 1e-4) << c.method;
        EXPECT_NEAR(db.Credence(sale, "5401", "DEBIT"), c.cost, 1e-4);
        EXPECT_NEAR(db.Credence(sale, "5101", "CREDIT"), 1225, 1e-4);
        db.ExpectBalanced(sale);
        if (c.method != 2) db.ExpectLayersSum(10301, 1);
    }
}

// One post's lines of a layered goods start where its last outgoing line stopped,
// and still see a layer an incoming line of the same post made: an exchange of
// cola by LIFO (10 bought at 2.00 on top of 480 at 1.80) gives 5 (from the new
// layer, 10.00), takes 3 back at the storehouse's 2.00 (a new layer) and gives 4
// (those 3 and 1 more at 2.00, 8.00); by FIFO 485 are given in 97 lines of 5
// (480 at 1.80 and 5 at 2.00, 874.00).
TEST(PostingEngine, ALongPostTakesLayersOnWhereItStoppedAndSeesLayersItMade) {
    for (int method : {1, 0}) {
        SCOPED_TRACE(method == 1 ? "LIFO" : "FIFO");
        Db db;
        db.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(method) + " WHERE BASEGOODSID = 10301");
        ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, 1, 20, 20, {{10301, 10, 2.0, 1}})), "");
        if (method == 1) {
            const int64_t exchange = db.Bill(1672, 10404, 1, 12.5, 0,
                                             {{10301, 5, 2.5, -1}, {10301, 3, 2.5, 1}, {10301, 4, 2.5, -1}});
            ASSERT_EQ(db.Post(exchange), "");
            const std::string lines = "SELECT ID_ FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(exchange);
            EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE INOUT = 1 AND BILL_ID = " + std::to_string(exchange)),
                        6, 1e-4);
            EXPECT_NEAR(db.N("SELECT SUM(M.QTY) FROM STOCKMOVE M WHERE M.BILLDETAIL_ID = (" + lines +
                             " ORDER BY ID_ DESC ROWS 1) AND M.BATCH_ID = (SELECT BATCH_ID FROM BILLDETAIL WHERE "
                             "INOUT = 1 AND BILL_ID = " + std::to_string(exchange) + ")"),
                        -3, 1e-9);
            EXPECT_NEAR(db.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE INOUT = -1 AND BILL_ID = " +
                             std::to_string(exchange)),
                        18, 1e-4);
        } else {
            std::vector<Db::Line> lines;
            for (int i = 0; i < 97; ++i) lines.push_back({10301, 5, 2.5, -1});
            const int64_t sale = db.Bill(kSale, 10404, 1, 1212.5, 0, lines);
            ASSERT_EQ(db.Post(sale), "");
            EXPECT_NEAR(db.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)), 874, 1e-4);
            EXPECT_NEAR(db.StockQty(10301, 1), 5, 1e-9);
        }
        db.ExpectLayersSum(10301, 1);
    }
}

// A draft saved before the head took its lines' money posts at its lines' money less
// the whole-bill allowance.
TEST(PostingEngine, ADraftWithTheGrossOnItsHeadPostsAtTheNet) {
    Db db;
    const double recieve = db.Recieve(10404);
    const int64_t sale = db.Bill(kSale, 10404, 1, 50, 0, {{10301, 20, 2.5, -1}}, {}, "GIVEUPMONEY|5");
    ASSERT_EQ(db.Post(sale), "");
    EXPECT_NEAR(db.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + std::to_string(sale)), 45, 1e-4);
    EXPECT_NEAR(db.Recieve(10404), recieve + 45, 1e-4);
    EXPECT_NEAR(db.Credence(sale, "5101", "CREDIT"), 45, 1e-4);
    db.ExpectBalanced(sale);
}

// The consignment report counts opening consignment once: 5 cola at 10.00 (cost
// 9.00) consigned in as opening consignment.
TEST(PostingEngine, TheConsignmentReportCountsOpeningConsignmentOnce) {
    Db db;
    const int64_t opening = db.Bill(1618, 10401, 1, 10, 0, {{10301, 5, 2.0, 1, 0, 0, "COSTSUM|9"}});
    ASSERT_EQ(db.Post(opening), "");
    auto report = [&](const char* column) {
        return db.N(std::string("SELECT ") + column +
                    " FROM P_R_ANGENCYSTOCK(1, NULL, NULL, -1, 2, NULL, 10401, 10301, 0, 1)");
    };
    EXPECT_NEAR(report("QTY"), 5, 1e-9);
    EXPECT_NEAR(report("TOTALMONEY"), 10, 1e-4);
    EXPECT_NEAR(report("COSTSUM"), 9, 1e-4);
    EXPECT_NEAR(db.N("SELECT QTY FROM ANGENCYSTOCK WHERE GOODSID = 10301 AND PARTNERID = 10401"), 5, 1e-9);
}

TEST(PostingEngine, BatchGoodsLeaveFromTheirNamedBatchAndABatchNeverGoesNegative) {
    Db db;
    const int64_t in = db.Bill(kPurchase, 10401, 10501, 250, 250, {{10305, 50, 5.0, 1, 10501, 0, "BATCH_CODE|'P2'"}});
    ASSERT_EQ(db.Post(in), "");
    const int64_t second = db.Q("SELECT BATCH_ID FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(in)).AsInt64();
    const int64_t first = db.Q("SELECT ID_ FROM STOCK_BATCH WHERE GOODSID = 10305 AND BATCH_CODE = 'P20260101'").AsInt64();
    EXPECT_EQ(db.Q("SELECT BATCH_CODE FROM STOCK_BATCH WHERE ID_ = " + std::to_string(second)).AsString(), "P2");
    const int64_t fromSecond = db.Bill(kSale, 10404, 10501, 210, 210, {{10305, 30, 7.0, -1, 10501, second}});
    ASSERT_EQ(db.Post(fromSecond), "");
    EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(fromSecond)), 150, 1e-4);
    const int64_t tooMuch = db.Bill(kSale, 10404, 10501, 420, 420, {{10305, 60, 7.0, -1, 10501, second}});
    EXPECT_NE(db.Post(tooMuch).find("所选批次的库存不足"), std::string::npos);
    EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(tooMuch)).AsInt64(), 0);
    // Two lines of 15 from the batch's 20, each within it: the second line is short,
    // named before posting as posting would refuse it.
    const int64_t twoLines =
        db.Bill(kSale, 10404, 10501, 210, 210, {{10305, 15, 7.0, -1, 10501, second}, {10305, 15, 7.0, -1, 10501, second}});
    const std::string shortLines = "FROM P_NEGATIVESTOCKDETAIL(" + std::to_string(twoLines) + ", 0) WHERE ATYPE = 0";
    EXPECT_EQ(db.Q("SELECT COUNT(*) " + shortLines).AsInt64(), 1);
    EXPECT_NEAR(db.N("SELECT OUTQTY " + shortLines), 30, 1e-9);
    EXPECT_NEAR(db.N("SELECT STOCKQTY " + shortLines), 20, 1e-9);
    EXPECT_NE(db.Post(twoLines).find("所选批次的库存不足"), std::string::npos);
    const int64_t fromFirst = db.Bill(kSale, 10404, 10501, 210, 210, {{10305, 30, 7.0, -1, 10501, first}});
    ASSERT_EQ(db.Post(fromFirst), "");
    EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(fromFirst)), 135, 1e-4);
    db.ExpectLayersSum(10305, 10501);
    EXPECT_NEAR(db.StockQty(10305, 10501), 90, 1e-9);
}

// A layer's cost is its amount: 30,000 bought for 100.00 (0.0033 a unit, rounded)
// and 15,000 sold cost 50.00 and keep 50.00, by FIFO, LIFO and batch. A return
// into the named batch comes back at the batch's share (50.00) and its red word
// takes the same out again; the red word of the purchase takes its 15,000 left
// and 15,000 more from the next purchase's layer at that layer's share.
TEST(PostingEngine, ALayerCostsItsShareOfItsAmount) {
    constexpr int64_t kEmpty = 10502;
    for (const auto& [method, goods] : std::vector<std::pair<int, int64_t>>{{0, 10306}, {1, 10311}, {3, 10305}}) {
        SCOPED_TRACE("method " + std::to_string(method));
        Db db;
        db.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(method) + " WHERE BASEGOODSID = " + std::to_string(goods));
        auto bought = [&] {
            const int64_t b = db.Bill(kPurchase, 10401, kEmpty, 100, 0, {{goods, 30000, 100.0 / 30000, 1, kEmpty}});
            EXPECT_EQ(db.Post(b), "");
            return b;
        };
        auto layer = [&](int64_t bill) {
            return db.N("SELECT L.COSTSUM FROM STOCK_BATCH L JOIN BILLDETAIL D ON D.BATCH_ID = L.ID_ WHERE D.BILL_ID = " +
                        std::to_string(bill));
        };
        const int64_t first = bought();
        EXPECT_NEAR(layer(first), 100, 1e-9);
        const int64_t sale = db.Bill(kSale, 10404, kEmpty, 150, 0, {{goods, 15000, 0.01, -1, kEmpty}});
        ASSERT_EQ(db.Post(sale), "");
        EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)), 50, 1e-9);
        EXPECT_NEAR(db.Credence(sale, "5401", "DEBIT"), 50, 1e-9);
        EXPECT_NEAR(layer(first), 50, 1e-9);
        if (method == 3) {
            const int64_t batch = db.Q("SELECT BATCH_ID FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(first)).AsInt64();
            const int64_t back = db.Bill(110, 10404, kEmpty, 150, 0, {{goods, 15000, 0.01, 1, kEmpty, batch}});
            ASSERT_EQ(db.Post(back), "");
            EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(back)), 50, 1e-9);
            EXPECT_NEAR(layer(first), 100, 1e-9);
            ASSERT_EQ(db.Post(back, 1), "");
            EXPECT_NEAR(layer(first), 50, 1e-9);
            EXPECT_NEAR(db.Credence(back, "1243", "DEBIT") - db.Credence(back, "1243", "CREDIT"), 0, 1e-9);
        }
        const int64_t second = bought();
        ASSERT_EQ(db.Post(first, 1), "");
        EXPECT_NEAR(layer(second), 50, 1e-9);
        EXPECT_NEAR(db.StockQty(goods, kEmpty), 15000, 1e-6);
        EXPECT_NEAR(db.StockCost(goods, kEmpty), 50, 1e-9);
        db.ExpectLayersSum(goods, kEmpty);
        // nothing but the purchase's own vouchers reversed: no cost difference
        EXPECT_NEAR(db.N("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID = " + std::to_string(first) +
                         " AND REMARK = '红冲：成本差异'"),
                    0, 1e-9);
    }
}

// A sale of 50 out of an empty storehouse (at the purchase price 2.00: 100.00), a
// purchase of 60 for 150.00 that covers it (25.00 trued up), then the purchase
// red-worded first: it puts the 50 short again at the 100.00 they went out at, so
// the sale's red word leaves nothing, by every costing method: no units, no
// cost, no layer holding either, and 1243 and 5401 back where they were.
TEST(PostingEngine, TheRedWordOfACoverBeforeTheShortSalesLeavesNothing) {
    constexpr int64_t kEmpty = 10502;
    const int64_t goods[] = {10306, 10311, 10308, 10305};
    for (int method = 0; method < 4; ++method) {
        const int64_t g = goods[method];
        SCOPED_TRACE("method " + std::to_string(method));
        Db db;
        db.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(method) + ", RECENTPRICE = 2 WHERE BASEGOODSID = " +
                std::to_string(g));
        db.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
        const double stock1243 = db.Balance("1243"), cost5401 = db.Balance("5401");
        const int64_t sale = db.Bill(kSale, 10404, kEmpty, 200, 0, {{g, 50, 4, -1, kEmpty}});
        ASSERT_EQ(db.Post(sale), "");
        EXPECT_NEAR(db.Credence(sale, "5401", "DEBIT"), 100, 1e-9);
        const int64_t purchase = db.Bill(kPurchase, 10401, kEmpty, 150, 0, {{g, 60, 2.5, 1, kEmpty}});
        ASSERT_EQ(db.Post(purchase), "");
        EXPECT_NEAR(db.StockQty(g, kEmpty), 10, 1e-9);
        EXPECT_NEAR(db.StockCost(g, kEmpty), 25, 1e-9);
        EXPECT_NEAR(db.Balance("5401") - cost5401, 125, 1e-9) << "50 sold at what they cost";

        ASSERT_EQ(db.Post(purchase, 1), "");
        EXPECT_NEAR(db.StockQty(g, kEmpty), -50, 1e-9);
        EXPECT_NEAR(db.StockCost(g, kEmpty), -100, 1e-9) << "short again at what they went out at";
        EXPECT_NEAR(db.Balance("5401") - cost5401, 100, 1e-9);
        EXPECT_NEAR(db.Balance("1243") - stock1243, -100, 1e-9);
        ASSERT_EQ(db.Post(sale, 1), "");
        EXPECT_NEAR(db.StockQty(g, kEmpty), 0, 1e-9);
        EXPECT_NEAR(db.StockCost(g, kEmpty), 0, 1e-9);
        EXPECT_NEAR(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(g) +
                         " AND STOREHOUSE_ID = 10502 AND (ABS(QTY) > 0.000001 OR COSTSUM <> 0)"),
                    0, 1e-9);
        EXPECT_NEAR(db.Balance("5401"), cost5401, 1e-9);
        EXPECT_NEAR(db.Balance("1243"), stock1243, 1e-9);
        db.ExpectBalanced(sale);
        db.ExpectBalanced(purchase);
        // nothing is left short for later stock to cover
        EXPECT_NEAR(db.N("SELECT COUNT(*) FROM POSTEFFECT WHERE KIND = 'SHORT' AND OBJECT_ID = " + std::to_string(g)), 0,
                    1e-9);
    }
}

// A goods at 进价 5.00 sold 50 at 4.00 out of an empty storehouse (S1, 250.00), a
// purchase P of 60 at 2.50 that covers them (125.00 trued up), a sale S2 of 10
// (the 10 left, 25.00) or of 30 (20 of them short at 2.50, 75.00); then the red
// words of S1, P and S2 in that order, each as the server makes it: each leaves
// what the bills still standing took, and the last leaves nothing, by every
// costing method: no units, no cost, no layer holding either, 1243 and 5401 where
// they were and every account's vouchers netting to nothing.
TEST(PostingEngine, AShortSaleItsCoverAndALaterSaleRedWordedInTurnLeaveNothing) {
    constexpr int64_t kEmpty = 10502;
    for (const double later : {10.0, 30.0}) {
        for (int method = 0; method < 4; ++method) {
            SCOPED_TRACE("method " + std::to_string(method) + ", later sale of " + std::to_string(later));
            Db db;
            const int64_t g = db.NewGoods(method, 5);
            const double stock1243 = db.Balance("1243"), cost5401 = db.Balance("5401");
            auto expectStock = [&](double qty, double cost, const char* after) {
                EXPECT_NEAR(db.StockQty(g, kEmpty), qty, 1e-9) << after;
                EXPECT_NEAR(db.StockCost(g, kEmpty), cost, 1e-9) << after;
                EXPECT_NEAR(db.Balance("1243") - stock1243, cost, 1e-9) << after;
                if (method != 2) db.ExpectLayersSum(g, kEmpty);
            };
            const int64_t s1 = db.Bill(kSale, 10404, kEmpty, 200, 0, {{g, 50, 4, -1, kEmpty}});
            ASSERT_EQ(db.Post(s1), "");
            EXPECT_NEAR(db.Credence(s1, "5401", "DEBIT"), 250, 1e-9);
            const int64_t p = db.Bill(kPurchase, 10401, kEmpty, 150, 0, {{g, 60, 2.5, 1, kEmpty}});
            ASSERT_EQ(db.Post(p), "");
            EXPECT_NEAR(db.Balance("5401") - cost5401, 125, 1e-9) << "50 sold at what they cost";
            const int64_t s2 = db.Bill(kSale, 10404, kEmpty, later * 4, 0, {{g, later, 4, -1, kEmpty}});
            ASSERT_EQ(db.Post(s2), "");
            EXPECT_NEAR(db.Credence(s2, "5401", "DEBIT"), later * 2.5, 1e-9);
            expectStock(10 - later, 25 - later * 2.5, "the three bills");

            ASSERT_EQ(db.RedWord(s1), "");
            expectStock(60 - later, (60 - later) * 2.5, "S1 red-worded");
            ASSERT_EQ(db.RedWord(p), "");
            expectStock(-later, -later * 2.5, "P red-worded: S2 alone");
            ASSERT_EQ(db.RedWord(s2), "");
            expectStock(0, 0, "all red-worded");
            EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(g) +
                           " AND (ABS(QTY) > 0.000001 OR COSTSUM <> 0)"),
                      0);
            EXPECT_NEAR(db.Balance("5401"), cost5401, 1e-9);
            EXPECT_EQ(db.N("SELECT COUNT(*) FROM (SELECT C.ACCOUNT_ID FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID "
                           "WHERE COALESCE(B.SPECIAL_ID, B.ID_) IN (" + std::to_string(s1) + ", " + std::to_string(p) +
                           ", " + std::to_string(s2) + ") GROUP BY C.ACCOUNT_ID HAVING SUM(C.DEBIT - C.CREDIT) <> 0)"),
                      0);
        }
    }
}

// Storehouse A buys 10 at 2.00 and 10 at 3.00; MV1 moves 15 to B, MV2 moves 12 of
// them on to C; MV1 is red-worded (B goes 12 short), then MV2: A ends where the
// purchases left it, B and C hold nothing, worth nothing, in no layer, and the
// moves, which book nothing, leave 1243 and 5401 where they were; by every
// costing method.
TEST(PostingEngine, AMoveChainRedWordedInTheMiddleLeavesNothingBehind) {
    constexpr int64_t kA = 1, kB = 10501, kC = 10502;
    for (int method = 0; method < 4; ++method) {
        SCOPED_TRACE("method " + std::to_string(method));
        Db db;
        const int64_t g = db.NewGoods(method, 2);
        ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, kA, 20, 0, {{g, 10, 2, 1, kA}})), "");
        ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, kA, 30, 0, {{g, 10, 3, 1, kA}})), "");
        const double stock1243 = db.Balance("1243"), cost5401 = db.Balance("5401");
        auto move = [&](int64_t from, int64_t to, double qty) {
            const int64_t b = db.Bill(kMove, 0, from, 0, 0, {{g, qty, 0, -1}});
            db.Exec("UPDATE BILL SET DESTSTOREHOUSE_ID = " + std::to_string(to) + " WHERE ID_ = " + std::to_string(b));
            db.Exec("UPDATE BILLDETAIL SET SRCSTOREHOUSE_ID = " + std::to_string(from) + ", DESTSTOREHOUSE_ID = " +
                    std::to_string(to) + " WHERE BILL_ID = " + std::to_string(b));
            EXPECT_EQ(db.Post(b), "");
            return b;
        };
        const int64_t mv1 = move(kA, kB, 15), mv2 = move(kB, kC, 12);
        ASSERT_EQ(db.RedWord(mv1), "");
        EXPECT_NEAR(db.StockQty(g, kB), -12, 1e-9);
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(g) +
                       " AND STOREHOUSE_ID = " + std::to_string(kB) + " AND QTY > 0.000001"),
                  0)
            << "nothing held beside the shortfall";
        ASSERT_EQ(db.RedWord(mv2), "");
        EXPECT_NEAR(db.StockQty(g, kA), 20, 1e-9);
        EXPECT_NEAR(db.StockCost(g, kA), 50, 1e-9);
        for (const int64_t store : {kB, kC}) {
            SCOPED_TRACE("storehouse " + std::to_string(store));
            EXPECT_NEAR(db.StockQty(g, store), 0, 1e-9);
            EXPECT_NEAR(db.StockCost(g, store), 0, 1e-9);
            EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(g) +
                           " AND STOREHOUSE_ID = " + std::to_string(store) + " AND (ABS(QTY) > 0.000001 OR COSTSUM <> 0)"),
                      0);
        }
        EXPECT_NEAR(db.Balance("1243"), stock1243, 1e-9);
        EXPECT_NEAR(db.Balance("5401"), cost5401, 1e-9);
    }
}

// Quantities that net to nothing read nothing: 2.5, 1.25, 3.3333 and 1.1111 bought,
// sold in another order (1.1111 first), then every bill red-worded, leave the
// stock, its layers and the stock report at exactly 0, by FIFO and at average.
TEST(PostingEngine, AQuantityThatNetsToNothingReadsZero) {
    for (const int method : {0, 2}) {
        SCOPED_TRACE("method " + std::to_string(method));
        Db db;
        const int64_t g = db.NewGoods(method, 1);
        auto expectNothing = [&](const char* after) {
            EXPECT_EQ(db.StockQty(g, 1), 0.0) << after;
            EXPECT_EQ(db.StockCost(g, 1), 0.0) << after;
            EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(g) +
                           " AND (QTY <> 0 OR COSTSUM <> 0)"),
                      0)
                << after;
            EXPECT_EQ(db.N("SELECT QTY FROM P_REPORT_STOCK(1, NULL, NULL, -1, 2, '', 0, 1, 0) WHERE OBJECTID = " +
                           std::to_string(g)),
                      0.0)
                << after;
        };
        std::vector<int64_t> bills;
        for (const double q : {2.5, 1.25, 3.3333, 1.1111}) {
            bills.push_back(db.Bill(kPurchase, 10401, 1, q, 0, {{g, q, 1, 1, 1}}));
            ASSERT_EQ(db.Post(bills.back()), "");
        }
        for (const double q : {1.1111, 2.5, 1.25, 3.3333}) {
            bills.push_back(db.Bill(kSale, 10404, 1, q * 2, 0, {{g, q, 2, -1, 1}}));
            ASSERT_EQ(db.Post(bills.back()), "");
        }
        expectNothing("bought and sold");
        for (const size_t i : {4, 0, 5, 1, 6, 2, 7, 3}) ASSERT_EQ(db.RedWord(bills[i]), "");
        expectNothing("red-worded");
    }
}

TEST(PostingEngine, MovesChecksAndSplitsKeepCostAndLayers) {
    Db db;
    ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, 1, 48, 48, {{10301, 24, 2.0, 1}})), "");
    // A move takes the oldest layers out and brings the same costs in.
    const int64_t move = db.Bill(kMove, 0, 1, 0, 0, {{10301, 490, 0, -1}});
    db.Exec("UPDATE BILL SET DESTSTOREHOUSE_ID = 10501 WHERE ID_ = " + std::to_string(move));
    db.Exec("UPDATE BILLDETAIL SET SRCSTOREHOUSE_ID = 1, DESTSTOREHOUSE_ID = 10501 WHERE BILL_ID = " + std::to_string(move));
    ASSERT_EQ(db.Post(move), "");
    EXPECT_NEAR(db.StockQty(10301, 1), 14, 1e-9);
    EXPECT_NEAR(db.StockCost(10301, 1), 28, 1e-4);
    EXPECT_NEAR(db.StockQty(10301, 10501), 538, 1e-9);
    EXPECT_NEAR(db.StockCost(10301, 10501), 86.4 + 884, 1e-4);
    db.ExpectLayersSum(10301, 1);
    db.ExpectLayersSum(10301, 10501);
    EXPECT_EQ(db.Q("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID = " + std::to_string(move)).AsInt64(), 0);
    // A check brings the storehouse to its count: water 720 counted as 700 loses 20 at 1.10.
    const int64_t check = db.Bill(kCheck, 0, 1, 0, 0, {{10303, 700, 0, 0, 1}});
    ASSERT_EQ(db.Post(check), "");
    EXPECT_NEAR(db.StockQty(10303, 1), 700, 1e-9);
    EXPECT_NEAR(db.Credence(check, "5502", "DEBIT"), 22, 1e-4);
    EXPECT_NEAR(db.Credence(check, "1243", "CREDIT"), 22, 1e-4);
    db.ExpectBalanced(check);
    // A split: what goes out is what comes in, shared by the incoming lines' money.
    const int64_t split = db.Bill(kSplit, 0, 1, 0, 0, {{10301, 10, 0, -1}, {10308, 3, 1.0, 1}, {10311, 1, 1.0, 1}});
    ASSERT_EQ(db.Post(split), "");
    const double out = db.N("SELECT COSTSUM FROM BILLDETAIL WHERE INOUT = -1 AND BILL_ID = " + std::to_string(split));
    EXPECT_NEAR(out, 20, 1e-4);  // the newest units left in storehouse 1 cost 2.00
    EXPECT_NEAR(db.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE INOUT = 1 AND BILL_ID = " + std::to_string(split)), out, 1e-4);
    EXPECT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE GOODS_ID = 10308 AND BILL_ID = " + std::to_string(split)), 15,
                1e-4);
}

TEST(PostingEngine, MoneyBillsMoveBalancesAndAccounts) {
    Db db;
    const double bank = db.Balance("1002"), cash = db.Balance("1001");
    const int64_t pay = db.Bill(kPay, 10401, 0, 1000, 1000, {}, {{2, 1000}});
    ASSERT_EQ(db.Post(pay), "");
    EXPECT_NEAR(db.Pay(10401), 4000, 1e-4);
    EXPECT_NEAR(db.Balance("1002"), bank - 1000, 1e-4);
    db.ExpectBalanced(pay);
    const int64_t fee = db.Bill(kCashFee, 0, 0, 200, 200, {}, {{1, 200}});
    ASSERT_EQ(db.Post(fee), "");
    EXPECT_NEAR(db.Balance("1001"), cash - 200, 1e-4);
    EXPECT_NEAR(db.Credence(fee, "5501", "DEBIT"), 200, 1e-4);
    // payments that do not add up to the money paid are refused
    const int64_t wrong = db.Bill(kPay, 10401, 0, 100, 100, {}, {{1, 60}});
    EXPECT_NE(db.Post(wrong).find("付款明细的合计"), std::string::npos);
    EXPECT_NEAR(db.Pay(10401), 4000, 1e-4);
}

TEST(PostingEngine, RefusalsLeaveNothingBehind) {
    Db db;
    struct Case {
        const char* what;
        std::function<int64_t()> make;
        std::function<void()> before;
        std::string text;
    };
    const int64_t credence = static_cast<int64_t>(db.N("SELECT COUNT(*) FROM CREDENCE"));
    std::vector<Case> cases = {
        {"negative stock when forbidden",
         [&] { return db.Bill(kSale, 10404, 10501, 1250, 1250, {{10301, 500, 2.5, -1, 10501}}); },
         [&] { db.Exec("UPDATE SYSCONFIG SET CURVALUE = '0' WHERE NAME_ = 'CanNegtiveStock'"); }, "库存不足"},
        {"credit sale over the limit", [&] { return db.Bill(kSale, 10405, 1, 4500, 0, {{10303, 10, 450, -1}}); },
         [] {}, "OVERRECIEVE"},
        {"a type without a rule",
         [&] {
             db.Exec("INSERT INTO BILLTYPE (ID_, NAME_, CODE_, SHOP_ID) VALUES (9999, '自定义单', 'Custom', 2)");
             return db.Bill(9999, 0, 1, 0, 0, {});
         },
         [] {}, "没有审核规则"},
    };
    for (auto& c : cases) {
        c.before();
        const int64_t bill = c.make();
        const double stock = db.StockQty(10301, 10501), recieve = db.Recieve(10405);
        EXPECT_NE(db.Post(bill).find(c.text), std::string::npos) << c.what;
        EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(bill)).AsInt64(), 0) << c.what;
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM CREDENCE"), credence) << c.what;
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCKMOVE WHERE BILL_ID = " + std::to_string(bill)), 0) << c.what;
        EXPECT_DOUBLE_EQ(db.StockQty(10301, 10501), stock) << c.what;
        EXPECT_DOUBLE_EQ(db.Recieve(10405), recieve) << c.what;
    }
    // the over-credit sale posts when told to ignore the limit
    const int64_t sale = db.Bill(kSale, 10405, 1, 4500, 0, {{10303, 10, 450, -1}});
    ASSERT_EQ(db.Post(sale, 0, 1), "");
    EXPECT_NEAR(db.Recieve(10405), 5300, 1e-4);
}

TEST(PostingEngine, SettlementTakesOpenMoneyBySignAndRefusesWhatItCannotSettle) {
    Db db;
    auto id = [](int64_t v) { return std::to_string(v); };
    auto left = [&](int64_t bill, const char* column = "LEFTMONEY") {
        return db.N(std::string("SELECT ") + column + " FROM BILL WHERE ID_ = " + id(bill));
    };
    auto settle = [&](int64_t bill, const std::vector<std::pair<int64_t, double>>& rows, bool logistics = false) {
        for (const auto& [ref, money] : rows)
            db.Exec(std::string("INSERT INTO ") + (logistics ? "MATERIALFLOWBILLASSIGN" : "BILLASSIGN") +
                    " (ID_, BILLID, REFBILLID, MONEY) VALUES (" + id(++db.nextId) + ", " + id(bill) + ", " + id(ref) +
                    ", " + std::to_string(money) + ")");
    };
    // posting leaves open what it booked to the partner, negative for a return
    const int64_t purchase = db.Bill(kPurchase, 10401, 1, 100, 0, {{10303, 50, 2.0, 1}});
    const int64_t back = db.Bill(kPurchaseReturn, 10401, 1, 40, 0, {{10303, 20, 2.0, -1}});
    const int64_t sale = db.Bill(kSale, 10405, 1, 300, 20, {{10303, 100, 3.0, -1}}, {{1, 20}},
                                 "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY|10801, 80");
    const int64_t unposted = db.Bill(kPurchase, 10401, 1, 30, 0, {{10303, 10, 3.0, 1}});
    for (int64_t b : {purchase, back, sale}) ASSERT_EQ(db.Post(b, 0, 1), "");
    EXPECT_EQ(left(purchase), 100);
    EXPECT_EQ(left(back), -40);
    EXPECT_EQ(left(sale), 200) << "300 less 20 paid and 80 the logistics company collects";
    EXPECT_EQ(left(sale, "LEFTMATERIALFLOWMONEY"), 80);

    struct Refusal {
        const char* what;
        int64_t type, partner;
        double paid;
        std::vector<std::pair<int64_t, double>> rows;
        std::string text;
    };
    const std::vector<Refusal> refusals = {
        {"a receipt settling a purchase", kReceive, 10401, 50, {{purchase, 50}}, "不能由此单结算"},
        {"another partner's bill", kPay, 10402, 50, {{purchase, 50}}, "不属于此单的往来单位"},
        {"a return settled the wrong way", kPay, 10401, 100, {{purchase, 60}, {back, 40}}, "超出未结金额（-40.0000）"},
        {"more than is left", kPay, 10401, 200, {{purchase, 120}}, "本次结算金额（120.0000）超出未结金额（100.0000）"},
        {"more than the payment", kPay, 10401, 50, {{purchase, 100}}, "结算金额合计（100.0000）超出本单可结算金额（50.0000）"},
        {"an unposted bill", kPay, 10401, 30, {{unposted, 30}}, "未审核或已红冲"},
        {"a receipt without partner", kReceive, 0, 30, {}, "收付款单必须指定往来单位，不能审核！"},
    };
    for (const auto& r : refusals) {
        const int64_t pay = db.Bill(r.type, r.partner, 0, r.paid, r.paid, {}, {{1, r.paid}});
        settle(pay, r.rows);
        EXPECT_NE(db.Post(pay).find(r.text), std::string::npos) << r.what;
        EXPECT_EQ(db.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id(pay)), 0) << r.what;
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM POSTEFFECT WHERE BILL_ID = " + id(pay)), 0) << r.what;
        EXPECT_EQ(left(purchase), 100) << r.what;
        EXPECT_EQ(left(back), -40) << r.what;
    }
    // a payment of 60 settles the purchase and the return it nets against
    const int64_t pay = db.Bill(kPay, 10401, 0, 60, 60, {}, {{1, 60}});
    settle(pay, {{purchase, 100}, {back, -40}});
    ASSERT_EQ(db.Post(pay), "");
    EXPECT_EQ(left(purchase), 0);
    EXPECT_EQ(left(back), 0);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM BILLASSIGN WHERE AUDITED = 1 AND BILLID = " + id(pay)), 2);

    // the logistics company hands over 70 and keeps a fee of 10: the sale's 80 is settled
    const int64_t collected = db.Bill(kLogisticsReceive, 10405, 0, 70, 70, {}, {{1, 70}},
                                      "MATERIALFLOWCOMPANY_ID, HANDLEFEE|10801, 10");
    settle(collected, {{sale, 80}}, true);
    ASSERT_EQ(db.Post(collected), "");
    EXPECT_EQ(left(sale, "LEFTMATERIALFLOWMONEY"), 0);
    EXPECT_EQ(left(sale), 200) << "the partner's open money is apart";
    EXPECT_NE(db.Post(sale, 1).find("BILL_REFED"), std::string::npos);
    // red-worded in place, it gives the money back and its rows go with the reversal
    ASSERT_EQ(db.Post(collected, 1), "");
    EXPECT_EQ(left(sale, "LEFTMATERIALFLOWMONEY"), 80);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN WHERE BILLID = " + id(collected)), 0);
}

TEST(PostingEngine, LiveAccountFiguresAreWhatRecalcStores) {
    Db db;
    // bank accounts below 1002: 100201 opened with 1000, 100202 paid from
    db.Exec("INSERT INTO ACCOUNT (ID_, NAME_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, INIDEBIT, INICREDIT) "
            "VALUES (100201, '工行', '100201', 2, 1002, 1, 1000, 0)");
    db.Exec("INSERT INTO ACCOUNT (ID_, NAME_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, INIDEBIT, INICREDIT) "
            "VALUES (100202, '农行', '100202', 2, 1002, 1, 0, 0)");
    db.Exec("INSERT INTO PAYMENTTYPE (ID_, CODE_, NAME_, SHOP_ID, ACCOUNT_ID) VALUES (9, '09', '农行', 2, 100202)");
    db.Exec("EXECUTE PROCEDURE P_WRITEACCOUNTS('100201', 2, 0, 0, 30, 0, 0, 0, 0, 0)");
    const double stored = db.N("SELECT TOTALREMAIN FROM ACCOUNT WHERE ID_ = 1002");
    EXPECT_EQ(stored, 1030) << "the movement ran P_ACCOUNT_RECALC";
    const int64_t pay = db.Bill(kPay, 10401, 0, 400, 400, {}, {{9, 400}});
    ASSERT_EQ(db.Post(pay), "");
    EXPECT_EQ(db.N("SELECT TOTALREMAIN FROM ACCOUNT WHERE ID_ = 1002"), stored) << "posting writes no totals";
    EXPECT_EQ(db.Balance("1002"), 630);
    EXPECT_EQ(db.Balance("100202"), -400);
    const std::string differ =
        "SELECT COUNT(*) FROM ACCOUNT A JOIN V_ACCOUNTBALANCE V ON V.ID_ = A.ID_ WHERE A.INIDEBIT <> V.INIDEBIT OR "
        "A.INICREDIT <> V.INICREDIT OR A.INIREMAIN <> V.INIREMAIN OR A.DEBIT <> V.DEBIT OR A.CREDIT <> V.CREDIT OR "
        "A.TOTALSUM <> V.TOTALSUM OR A.TOTALREMAIN <> V.TOTALREMAIN";
    EXPECT_GT(db.N(differ), 0);
    db.Exec("EXECUTE PROCEDURE P_ACCOUNT_RECALC");
    EXPECT_EQ(db.N(differ), 0);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM V_ACCOUNTBALANCE"), db.N("SELECT COUNT(*) FROM ACCOUNT"));
    // a tree that runs in a circle still answers every account
    db.Exec("UPDATE ACCOUNT SET PARENT_ID = 100201 WHERE ID_ = 1002");
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM V_ACCOUNTBALANCE"), db.N("SELECT COUNT(*) FROM ACCOUNT"));
}

TEST(PostingEngine, OrdersHandOverQuantitiesAndAReferredOrderStays) {
    Db db;
    const int64_t order = db.Bill(kSaleOrder, 10404, 1, 250, 0, {{10303, 100, 2.5, 0, 1}});
    ASSERT_EQ(db.Post(order), "");
    const int64_t orderLine = db.Q("SELECT ID_ FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(order)).AsInt64();
    const int64_t sale = db.Bill(kSale, 10404, 1, 250, 250,
                                 {{10303, 100, 2.5, -1, 1, 0, "REFBILLDETAIL_ID|" + std::to_string(orderLine)}});
    ASSERT_EQ(db.Post(sale), "");
    EXPECT_DOUBLE_EQ(db.N("SELECT QTY2 FROM BILLDETAIL WHERE ID_ = " + std::to_string(orderLine)), 100);
    EXPECT_EQ(db.Q("SELECT REFCOMPLETED FROM BILL WHERE ID_ = " + std::to_string(order)).AsInt64(), 1);
    EXPECT_NE(db.Post(order, 1).find("BILL_REFED"), std::string::npos);
    EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(order)).AsInt64(), 1);
}

TEST(PostingEngine, ADrawnBillNumberStaysDrawnWhenTheCallerRollsBack) {
    Db db;
    const int64_t bill = db.Bill(kPurchase, 10401, 1, 0, 0, {});
    auto draw = [&](bool commit) {
        fb::Transaction tr(db.att);
        fb::Statement st(tr, "EXECUTE PROCEDURE P_GETBILLCODEINFO(" + std::to_string(bill) + ")");
        st.Execute();
        const int64_t n = st.GetInt64(0);
        if (commit) tr.Commit();
        else tr.Rollback();
        return n;
    };
    const int64_t first = draw(false);
    EXPECT_EQ(draw(true), first + 1);
}

// Cash-on-delivery: two sales carry 300 and 200 of logistics money; the company
// hands over 450 and keeps a fee of 10, so 460 settles 300 and 160 of them.
TEST(PostingEngine, LogisticsCollectionSettlesOpenLogisticsMoneyAndItsRedWordRestoresEveryFigure) {
    Db db;
    auto id = [](int64_t v) { return std::to_string(v); };
    auto left = [&](int64_t bill) { return db.N("SELECT LEFTMATERIALFLOWMONEY FROM BILL WHERE ID_ = " + id(bill)); };
    auto company = [&](const char* column) {
        return db.N(std::string("SELECT ") + column + " FROM MATERIALFLOWFINACIAL WHERE MATERIALFLOWCOMPANY_ID = 10801");
    };
    auto collect = [&](double cash, const std::vector<std::pair<int64_t, double>>& rows) {
        const int64_t bill = db.Bill(kLogisticsReceive, 10405, 0, cash, cash, {}, {{1, cash}},
                                     "MATERIALFLOWCOMPANY_ID, HANDLEFEE|10801, 10");
        for (const auto& [ref, money] : rows)
            db.Exec("INSERT INTO MATERIALFLOWBILLASSIGN (ID_, BILLID, REFBILLID, MONEY) VALUES (" + id(++db.nextId) +
                    ", " + id(bill) + ", " + id(ref) + ", " + std::to_string(money) + ")");
        return bill;
    };
    db.Exec("UPDATE MATERIALFLOWFINACIAL SET INIRECIEVE = 100, RECIEVE = 100, REMAIN = 100 "
            "WHERE MATERIALFLOWCOMPANY_ID = 10801");
    const int64_t first = db.Bill(kSale, 10405, 1, 300, 0, {{10303, 100, 3.0, -1}}, {},
                                  "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY|10801, 300");
    const int64_t second = db.Bill(kSale, 10405, 1, 200, 0, {{10303, 50, 4.0, -1}}, {},
                                   "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY|10801, 200");
    for (int64_t b : {first, second}) ASSERT_EQ(db.Post(b, 0, 1), "");
    EXPECT_EQ(company("RECIEVE"), 600) << "the logistics money is the company's to hand over";
    const double cash = db.Balance("1001");

    const int64_t over = collect(450, {{first, 300}, {second, 200}});
    EXPECT_NE(db.Post(over).find("结算金额合计（500.0000）超出本单可结算金额（460.0000）"), std::string::npos);
    EXPECT_EQ(left(first), 300);
    db.Exec("DELETE FROM BILL WHERE ID_ = " + id(over));

    const int64_t collected = collect(450, {{first, 300}, {second, 160}});
    ASSERT_EQ(db.Post(collected), "");
    EXPECT_EQ(db.Balance("1001") - cash, 450);
    EXPECT_EQ(left(first), 0);
    EXPECT_EQ(left(second), 40);
    EXPECT_EQ(company("RECIEVE"), 150);
    EXPECT_EQ(company("REMAIN"), 150);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN WHERE AUDITED = 1 AND BILLID = " + id(collected)), 2);
    EXPECT_EQ(db.N("SELECT RECIEVE FROM P_REPORT_MFACCOUNT(0, 10801, 2, '') WHERE OBJECTID = 10801"), 150);

    // 50 on the 40 left is more than is open
    const int64_t more = collect(50, {{second, 50}});
    EXPECT_NE(db.Post(more).find("本次结算金额（50.0000）超出未结金额（40.0000）"), std::string::npos);
    EXPECT_EQ(db.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id(more)), 0);
    EXPECT_EQ(left(second), 40);

    ASSERT_EQ(db.Post(collected, 1), "");
    EXPECT_EQ(left(first), 300);
    EXPECT_EQ(left(second), 200);
    EXPECT_EQ(db.Balance("1001"), cash);
    EXPECT_EQ(company("RECIEVE"), 600);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN WHERE BILLID = " + id(collected)), 0);

    // a discarded bill drops its rows; its open bills keep their money
    db.Exec("UPDATE BILL SET BILLSTATUS = 3 WHERE ID_ = " + id(more));
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM MATERIALFLOWBILLASSIGN WHERE BILLID = " + id(more)), 0);
    EXPECT_EQ(left(second), 200);
}

// Serial numbers: bought in, renamed by a change bill in the bill's storehouse,
// tracked under both numbers, and refused where stock says otherwise.
TEST(PostingEngine, SerialChangeRenamesStockAndEntersBothNumbersInTheHistory) {
    Db db;
    auto id = [](int64_t v) { return std::to_string(v); };
    constexpr int64_t kSequenceChange = 1635, kWater = 10303;
    auto serials = [&](int64_t bill, const std::vector<std::string>& codes) {
        const std::string line = id(int64_t(db.N("SELECT MIN(ID_) FROM BILLDETAIL WHERE BILL_ID = " + id(bill))));
        for (const auto& c : codes)
            db.Exec("INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES (" +
                    id(++db.nextId) + ", " + id(bill) + ", " + line + ", " + id(kWater) + ", '" + c + "')");
    };
    auto inStock = [&](const std::string& code) {
        return db.N("SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10303 AND STOREHOUSEID = 1 AND SEQUENCECODE = '" +
                    code + "'");
    };
    // a change bill of the storehouse with (old, new) lines
    auto change = [&](const std::vector<std::pair<std::string, std::string>>& lines) {
        std::vector<Db::Line> rows;
        for (const auto& [from, to] : lines)
            rows.emplace_back(kWater, 1, 0.0, 0, 0, 0,
                              "OLDSEQUENCECODE, NEWSEQUENCECODE|'" + from + "', '" + to + "'");
        return db.Bill(kSequenceChange, 0, 1, 0, 0, rows);
    };
    const int64_t purchase = db.Bill(kPurchase, 10401, 1, 6, 0, {{kWater, 3, 2.0, 1}});
    serials(purchase, {"SN001", "SN002", "SN003"});
    ASSERT_EQ(db.Post(purchase, 0, 1), "");
    const int64_t sale = db.Bill(kSale, 10405, 1, 3, 0, {{kWater, 1, 3.0, -1}});
    serials(sale, {"SN001"});
    ASSERT_EQ(db.Post(sale, 0, 1), "");

    struct Refusal {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lines;
        std::string text;
    };
    const std::vector<Refusal> refusals = {
        {"the same old number twice", {{"SN002", "SN102"}, {"SN002", "SN103"}}, "调整前序列号“SN002”发生重复"},
        {"the same new number twice", {{"SN002", "SN102"}, {"SN003", "SN102"}}, "调整后序列号“SN102”发生重复"},
        {"a new number already in stock", {{"SN002", "SN003"}}, "序列号“SN003”已在库存中，不能把“SN002”调整为它"},
        {"an old number sold", {{"SN001", "SN101"}}, "序列号“SN001”不在仓库“"},
        {"an empty new number", {{"SN002", " "}}, "调整后序列号不能为空"},
    };
    for (const auto& r : refusals) {
        const int64_t bill = change(r.lines);
        EXPECT_NE(db.Post(bill).find(r.text), std::string::npos) << r.what << ": " << db.Post(bill);
        EXPECT_EQ(db.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id(bill)), 0) << r.what;
        EXPECT_EQ(inStock("SN002") + inStock("SN003"), 2) << r.what;
    }

    const int64_t bill = change({{"SN002", "SN102"}});
    ASSERT_EQ(db.Post(bill), "");
    EXPECT_EQ(inStock("SN002"), 0);
    EXPECT_EQ(inStock("SN102"), 1);
    for (const char* code : {"SN002", "SN102"})
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM P_REPORT_SEQUENCETRACK(NULL, NULL, 0, 0, '" + std::string(code) +
                       "', 2) WHERE BILLTYPEID = 1635 AND BILLID = " + id(bill)), 1) << code;
    // a number is found exactly, another text by what it contains
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM P_REPORT_SEQUENCETRACK(NULL, NULL, 0, 0, ' SN002 ', 2)"), 2);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM P_REPORT_SEQUENCETRACK(NULL, NULL, 0, 0, 'n10', 2) WHERE SEQUENCECODE = 'SN102'"),
              1);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM P_R_SEQUENCESTOCK(10303, 1, 0, NULL, NULL, 'SN102', 2) "
                   "WHERE GOODSID = 10303 AND STOREHOUSEID = 1"), 1);

    ASSERT_EQ(db.Post(bill, 1), "");
    EXPECT_EQ(inStock("SN002"), 1);
    EXPECT_EQ(inStock("SN102"), 0);
}

// The repair desk's bills: items into the repair storehouse -1, a lent
// replacement, parts, fees, the give-up and the advance against the
// customer's receivable; an advance above the fees leaves the customer in
// credit; red word gives everything back.
TEST(PostingEngine, RepairBillsFollowTheItemTheReplacementAndTheMoney) {
    Db db;
    constexpr int64_t kRepairIn = 1676, kCustomer = 10405;
    auto id = [](int64_t v) { return std::to_string(v); };
    const double cash = db.Balance("1001"), recieve = db.Recieve(kCustomer), usb = db.StockQty(10311, 10501);
    const double cola = db.StockQty(10301, 1);

    // intake: phone A lends a USB stick, advance 50; phone B advance 30
    const int64_t in = db.Bill(kRepairIn, kCustomer, 10502, 0, 79.99,
                               {{10310, 1, 0, 1, 10501, 0, "TOTALMONEY3, REPLACEGOODSID|50, 10311"},
                                {10310, 1, 0, 1, 0, 0, "TOTALMONEY3|30"}});
    EXPECT_EQ(db.Post(in), "预收金额与明细不符！");
    db.Exec("UPDATE BILL SET CURMONEY = 80 WHERE ID_ = " + id(in));
    ASSERT_EQ(db.Post(in), "");
    const int64_t lineA = db.Q("SELECT MIN(ID_) FROM BILLDETAIL WHERE BILL_ID = " + id(in)).AsInt64();
    const int64_t lineB = db.Q("SELECT MAX(ID_) FROM BILLDETAIL WHERE BILL_ID = " + id(in)).AsInt64();
    EXPECT_DOUBLE_EQ(db.StockQty(10310, -1), 2);
    EXPECT_DOUBLE_EQ(db.StockCost(10310, -1), 0);
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 10501), usb - 1);
    EXPECT_NEAR(db.Balance("1001"), cash + 80, 1e-4);
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 80, 1e-4);
    db.ExpectBalanced(in);

    // A's repair bill, dispatched to 10003: parts 30 + 20 out of storehouse 1, labour 15
    db.Exec("INSERT INTO REPAIRCONTROL (ID_, REPAIRINDETIALID, CONTROLTYPE, REPAIRMANID, COMPLETELIMIT, LIMITDAYS) "
            "VALUES (" + id(++db.nextId) + ", " + id(lineA) + ", 0, 10003, 1, 2.5)");
    auto build = [&](const char* proc, int64_t line) {
        const int64_t bill = ++db.nextId;
        const std::string args = "(" + id(bill) + ", " + id(line) + ", 10001)";
        if (std::string(proc) == "P_REPAIR_BUILDDOREPAIRBILL") db.Exec(std::string("EXECUTE PROCEDURE ") + proc + args);
        else db.Q(std::string("SELECT COUNT(*) FROM ") + proc + args);
        return bill;
    };
    const int64_t repairA = build("P_REPAIR_BUILDDOREPAIRBILL", lineA);
    for (const auto& [goods, price] : {std::pair{10301, 3}, std::pair{10303, 2}})
        db.Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
                "DESTSTOREHOUSE_ID) VALUES (" + id(++db.nextId) + ", " + id(repairA) + ", " + id(goods) + ", " +
                id(goods) + ", 1, 10, " + id(price) + ", " + id(price * 10) + ", 1)");
    db.Exec("UPDATE BILL SET TOTALMONEY1 = 50, HANDLEFEE = 15, TOTALMONEY = 65, OPERATOR_ID = 10002 WHERE ID_ = " +
            id(repairA));
    EXPECT_EQ(db.Post(repairA), "当前维修员与指派维修员不符, 不能审核");
    db.Exec("UPDATE BILL SET OPERATOR_ID = 10003 WHERE ID_ = " + id(repairA));
    ASSERT_EQ(db.Post(repairA), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10301, 1), cola - 10);
    EXPECT_NEAR(db.Credence(repairA, "5401", "DEBIT"), 18 + 11, 1e-4) << "the parts at cost";
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 80, 1e-4) << "fees are booked at pick-up";
    EXPECT_EQ(db.Q("SELECT COUNT(*) FROM P_GETMATERIALS(" + id(lineA) + ") WHERE AREA IS NULL").AsInt64(), 2);

    // A's pick-up: the USB stick sold for 100, give-up 5: due 50 + 15 + 100 - 5 - 50 = 110
    const int64_t overA = build("P_REPAIR_BUILDREPAIROVERBILL", lineA);
    db.Exec("UPDATE BILLDETAIL SET QTY2 = 1, TOTALMONEY = 100 WHERE BILL_ID = " + id(overA));
    db.Exec("UPDATE BILL SET GIVEUPMONEY = 5, TOTALMONEY = 110, CURMONEY = 110.01 WHERE ID_ = " + id(overA));
    EXPECT_EQ(db.Post(overA), "收款金额￥110.0100, 不能大于应收金额￥110.0000，请检查！");
    db.Exec("UPDATE BILL SET CURMONEY = 110 WHERE ID_ = " + id(overA));
    ASSERT_EQ(db.Post(overA), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10310, -1), 1);
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 10501), usb - 1) << "the sold stick stays out";
    EXPECT_NEAR(db.Credence(overA, "5301", "CREDIT"), 60, 1e-4);
    EXPECT_NEAR(db.Credence(overA, "5101", "CREDIT"), 100, 1e-4);
    EXPECT_NEAR(db.Credence(overA, "5401", "DEBIT"), 28, 1e-4) << "the stick at the cost it left with";
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 80 + 160 - 110, 1e-4);
    db.ExpectBalanced(overA);

    // B: labour 10, advance 30: due -20; a receipt of 0 hands it back, a refund beyond 20 is refused
    const int64_t repairB = build("P_REPAIR_BUILDDOREPAIRBILL", lineB);
    db.Exec("UPDATE BILL SET HANDLEFEE = 10, TOTALMONEY = 10 WHERE ID_ = " + id(repairB));
    ASSERT_EQ(db.Post(repairB), "") << "no dispatch: any repair man";
    const int64_t overB = build("P_REPAIR_BUILDREPAIROVERBILL", lineB);
    EXPECT_DOUBLE_EQ(db.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + id(overB)), -20);
    db.Exec("UPDATE BILL SET CURMONEY = -20.01 WHERE ID_ = " + id(overB));
    EXPECT_NE(db.Post(overB).find("不能大于应退金额"), std::string::npos);
    db.Exec("UPDATE BILL SET CURMONEY = 0 WHERE ID_ = " + id(overB));
    ASSERT_EQ(db.Post(overB), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10310, -1), 0);
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 20, 1e-4) << "20 left in the customer's favour";
    EXPECT_NEAR(db.Balance("1001"), cash + 80 + 110, 1e-4);

    // red word of A's pick-up returns the item, the money and the stick's cost
    ASSERT_EQ(db.Post(overA, 1), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10310, -1), 1);
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 20 - 50, 1e-4);
    EXPECT_NEAR(db.Balance("1001"), cash + 80, 1e-4);
    // picked up again, the stick returned to its storehouse at the cost it left with
    const int64_t overA2 = build("P_REPAIR_BUILDREPAIROVERBILL", lineA);
    db.Exec("UPDATE BILL SET CURMONEY = 15 WHERE ID_ = " + id(overA2));
    ASSERT_EQ(db.Post(overA2), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 10501), usb);
    EXPECT_NEAR(db.StockCost(10311, 10501), usb * 28, 1e-4);
    EXPECT_NEAR(db.Recieve(kCustomer), recieve - 20, 1e-4);
    EXPECT_EQ(db.Post(in, 1).find("BILL_REFED"), 0u) << "the intake stays while its pick-ups live";
}

// The repair storehouse's own bills: overflow into -1, transfer out of -1 at
// the line price, loss out of -1.
TEST(PostingEngine, RepairStorehouseBillsMoveStockInAndOutOfIt) {
    Db db;
    constexpr int64_t kConvert = 1632, kLoss = 1633, kOverflow = 1634;
    const double store1 = db.StockQty(10311, 1), store1Cost = db.StockCost(10311, 1);
    const int64_t over = db.Bill(kOverflow, 0, -1, 0, 0, {{10311, 3, 20, 0, 1}});
    ASSERT_EQ(db.Post(over), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10311, -1), 3) << "whatever storehouse the line names";
    const int64_t convert = db.Bill(kConvert, 0, 1, 50, 0, {{10311, 2, 25, 0, -1}});
    ASSERT_EQ(db.Post(convert), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10311, -1), 1);
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 1), store1 + 2);
    EXPECT_NEAR(db.StockCost(10311, 1), store1Cost + 50, 1e-4) << "in at the line price";
    EXPECT_NEAR(db.Credence(convert, "5301", "CREDIT"), 50 - 40, 1e-4);
    db.ExpectBalanced(convert);
    const int64_t loss = db.Bill(kLoss, 0, 1, 0, 0, {{10311, 1, 0, 0, 1}});
    ASSERT_EQ(db.Post(loss), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10311, -1), 0);
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 1), store1 + 2) << "only out of -1";
    const int64_t toRepair = db.Bill(kConvert, 0, -1, 0, 0, {{10311, 1, 25, 0, -1}});
    EXPECT_EQ(db.Post(toRepair), "请选择转入仓库！");
    ASSERT_EQ(db.Post(convert, 1), "");
    EXPECT_DOUBLE_EQ(db.StockQty(10311, 1), store1);
}

// A fault class with faults, and the repair storehouse, cannot be deleted.
TEST(PostingEngine, RepairFaultClassesInUseAndTheRepairStorehouseStay) {
    Db db;
    for (const char* sql : {"DELETE FROM SYSCLASSES WHERE ID_ = 10241", "DELETE FROM STOREHOUSE WHERE ID_ = -1"})
        try {
            db.Exec(sql);
            ADD_FAILURE() << sql;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("不能删除"), std::string::npos) << e.what();
        }
    EXPECT_EQ(db.Q("SELECT NAME_ FROM STOREHOUSE WHERE ID_ = -1").AsString(), "维修品仓库");
    db.Exec("DELETE FROM REPAIRFAULT WHERE REPAIRFAULTCLASSID = 10241");
    db.Exec("DELETE FROM SYSCLASSES WHERE ID_ = 10241");
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM SYSCLASSES WHERE ID_ = 10241"), 0);
}

// A logistics collection without payment rows books each line's account; the
// lines must add up to the money collected.
TEST(PostingEngine, LogisticsCollectionBooksTheAccountsOfItsLines) {
    Db db;
    auto id = [](int64_t v) { return std::to_string(v); };
    auto collection = [&](double cur, const std::vector<std::pair<int64_t, double>>& lines) {
        const int64_t bill = db.Bill(kLogisticsReceive, 10405, 0, cur, cur, {}, {}, "MATERIALFLOWCOMPANY_ID|10801");
        for (const auto& [account, money] : lines)
            db.Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, ACCOUNT_ID, TOTALMONEY) VALUES (" + id(++db.nextId) + ", " +
                    id(bill) + ", " + id(account) + ", " + std::to_string(money) + ")");
        return bill;
    };
    const double cash = db.Balance("1001"), bank = db.Balance("1002");
    const int64_t bill = collection(450, {{1001, 300}, {1002, 150}});
    ASSERT_EQ(db.Post(bill), "");
    EXPECT_EQ(db.Balance("1001"), cash + 300);
    EXPECT_EQ(db.Balance("1002"), bank + 150);
    db.ExpectBalanced(bill);
    const int64_t short_ = collection(450, {{1001, 400}});
    EXPECT_NE(db.Post(short_).find("付款明细的合计"), std::string::npos);
    const int64_t noAccount = collection(100, {{0, 100}});
    EXPECT_NE(db.Post(noAccount).find("付款明细没有指定账户"), std::string::npos);
    EXPECT_EQ(db.Balance("1001"), cash + 300);
}

TEST(PostingEngine, UsedUpLayersStayFlaggedAndTheCostReadsOnlyTheOpenOnes) {
    Db db;
    // cola: L0 480 at 1.80, then 10 at 2, 10 at 3 and 10 at 4; a sale of 490 uses up L0 and the first
    ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, 1, 90, 90, {{10301, 10, 2.0, 1}, {10301, 10, 3.0, 1}, {10301, 10, 4.0, 1}})),
              "");
    ASSERT_EQ(db.Post(db.Bill(kSale, 10404, 1, 1470, 1470, {{10301, 490, 3.0, -1}})), "");
    const std::string layers = "FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1";
    EXPECT_EQ(db.N("SELECT COUNT(*) " + layers), 4) << "used-up layers stay";
    EXPECT_EQ(db.N("SELECT COUNT(*) " + layers + " AND ISOPEN = 0"), 2);
    EXPECT_EQ(db.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE ISOPEN IS DISTINCT FROM IIF(QTY > 0.000001, 1, 0)"), 0);
    db.ExpectLayersSum(10301, 1);
    // The cost a line would be booked at: open layers only, the shortfall at the newest layer's price (as
    // posting books it: 4.00 by FIFO and LIFO alike).
    const int64_t sale = db.Bill(kSale, 10404, 1, 0, 0, {{10301, 1, 3.0, -1}});
    const int64_t line = db.Q("SELECT ID_ FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)).AsInt64();
    struct Case {
        int method;
        double qty, cost;
    } cases[] = {{0, 15, 3.3333}, {1, 15, 3.6667}, {0, 0, 3}, {1, 0, 4}, {0, 25, 3.6}, {1, 25, 3.6}, {2, 15, 3.5}};
    for (const auto& c : cases) {
        db.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(c.method) + " WHERE BASEGOODSID = 10301");
        EXPECT_EQ(db.Q("SELECT ARRORTEXT FROM P_WRITECOST(" + std::to_string(line) + ", 10301, " +
                       std::to_string(c.qty) + ", 1, 0, NULL)").AsString(), "");
        EXPECT_NEAR(db.N("SELECT COSTPRICE FROM BILLDETAIL WHERE ID_ = " + std::to_string(line)), c.cost, 1e-9)
            << "method " << c.method << ", quantity " << c.qty;
    }
}

// A red word reads what its bill holds: the other bills of the set, posted before it
// and after it, add no page to it, and it reads no table of bills but through a key,
// also when its procedures are compiled with the set as large as it is.
TEST(PostingEngine, ARedWordCostsWhatItsBillHoldsWhateverTheSetHolds) {
    Db db(true);
    // The pages the attachment has fetched and the rows of the bills' tables it has read without a key.
    auto spent = [&] {
        std::map<std::string, int64_t> r;
        fb::Transaction tr(db.att);  // a snapshot of its own
        fb::Statement st(tr, "SELECT 'pages', S.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A JOIN MON$IO_STATS S ON "
                             "S.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION UNION ALL "
                             "SELECT TRIM(T.MON$TABLE_NAME), R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A JOIN "
                             "MON$TABLE_STATS T ON T.MON$STAT_ID = A.MON$STAT_ID JOIN MON$RECORD_STATS R ON "
                             "R.MON$STAT_ID = T.MON$RECORD_STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND "
                             "T.MON$TABLE_NAME IN ('BILL', 'BILLDETAIL', 'BILLPAYMENT', 'STOCKMOVE', 'POSTEFFECT', "
                             "'CREDENCE', 'STOCK_BATCH', 'BILLASSIGN', 'SEQUENCEDETAIL')");
        st.Execute();
        while (st.Fetch()) r[st.GetString(0)] = st.GetInt64(1);
        tr.Commit();
        return r;
    };
    auto purchase = [&] {
        const int64_t b = db.Bill(kPurchase, 10401, 1, 10, 4, {{10301, 3, 2.0, 1}, {10303, 2, 2.0, 1}}, {{1, 4}});
        EXPECT_EQ(db.Post(b), "");
        return b;
    };
    // Attached afresh, a first red word compiles what red words run; the pages of a second one,
    // and the tables it read rows of without a key ("" when none).
    auto redWord = [&](int64_t first, int64_t second) {
        db.Reattach();
        EXPECT_EQ(db.RedWord(first), "");
        auto before = spent();
        EXPECT_EQ(db.RedWord(second), "");
        auto after = spent();
        std::string scanned;
        for (const auto& [table, rows] : after)
            if (table != "pages" && rows > before[table]) scanned += table + " " + std::to_string(rows - before[table]) + " ";
        return std::make_pair(after["pages"] - before["pages"], scanned);
    };
    auto others = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const bool in = i % 2 == 0;
            const int io = in ? 1 : -1;
            const int64_t b = db.Bill(in ? kPurchase : kSale, in ? 10402 : 10404, 1, 9, 0,
                                      {{10301, 1, 3.0, io}, {10303, 1, 3.0, io}, {10306, 1, 3.0, io}});
            ASSERT_EQ(db.Post(b), "") << "bill " << i;
        }
    };
    const int64_t a1 = purchase(), a2 = purchase();
    const auto [alone, scannedAlone] = redWord(a1, a2);
    EXPECT_EQ(scannedAlone, "");
    // 600 bills more, purchases and sales of the same goods and of others, half of them after it
    const int64_t b1 = purchase();
    others(300);
    const int64_t b2 = purchase();
    others(300);
    const auto [amid, scanned] = redWord(b1, b2);
    EXPECT_EQ(scanned, "") << "rows read without a key";
    EXPECT_LT(amid, alone * 1.25) << "pages of a red word with 600 more bills in the set, against " << alone
                                  << " with none";
}

TEST(PostingEngine, ABillNamingWhatDoesNotExistIsRefusedByNameAndMovesNothing) {
    struct Case {
        const char* what;
        std::string change;  // completed with the bill's id
        std::string message;
    } cases[] = {
        {"partner", "UPDATE BILL SET PARTNER_ID = 999 WHERE ID_ = ", "单据的往来单位（编号 999）不存在，不能审核！"},
        {"storehouse", "UPDATE BILL SET SRCSTOREHOUSE_ID = 999, DESTSTOREHOUSE_ID = 999 WHERE ID_ = ",
         "单据的仓库（编号 999）不存在，不能审核！"},
        {"goods", "UPDATE BILLDETAIL SET GOODS_ID = 999999, BASEGOODSID = 999999 WHERE BASEGOODSID = 10303 AND BILL_ID = ",
         "第 2 行明细的商品（编号 999999）不存在，不能审核！"},
        {"account", "UPDATE BILL SET ACCOUNT_ID = 999 WHERE ID_ = ", "单据的账户（编号 999）不存在，不能审核！"},
    };
    for (const auto& c : cases) {
        Db db;
        const int64_t b = db.Bill(kSale, 10404, 1, 40, 0, {{10301, 10, 2.5, -1}, {10303, 10, 1.5, -1}});
        db.Exec(c.change + std::to_string(b));
        const double cola = db.StockQty(10301, 1), receivable = db.Recieve(10404);
        EXPECT_EQ(db.Post(b), c.message) << c.what;
        EXPECT_DOUBLE_EQ(db.StockQty(10301, 1), cola) << c.what;
        EXPECT_DOUBLE_EQ(db.Recieve(10404), receivable) << c.what;
        EXPECT_EQ(db.N("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID = " + std::to_string(b)), 0) << c.what;
        EXPECT_EQ(db.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(b)).AsInt64(), 0) << c.what;
    }
    // the stock lines themselves never pass over a line without goods
    Db db;
    const int64_t b = db.Bill(kSale, 10404, 1, 40, 0, {{10301, 10, 2.5, -1}, {10303, 10, 1.5, -1}});
    db.Exec("UPDATE BILLDETAIL SET GOODS_ID = NULL, BASEGOODSID = NULL WHERE BASEGOODSID = 10303 AND BILL_ID = " +
            std::to_string(b));
    fb::Transaction tr(db.att);
    fb::Statement st(tr, "EXECUTE PROCEDURE P_POST_STOCKLINES(:B, 'STOCKPRICE', 1)");
    st.Set("B", Variant(b));
    st.Execute();
    EXPECT_EQ(st.GetString(2), "单据明细没有指定商品，不能审核！");
    tr.Rollback();
}

namespace {

// What a post booked, as text: the head's money, each line's cost, each voucher
// row, stock movement and other effect, in the order written. Layers are named
// by the order they are first seen (their ids come from the generator).
struct RunRecorder {
    Db& db;
    std::map<int64_t, int> layers;
    std::string text;

    static std::string Num(const Variant& v) {
        if (v.IsEmptyOrNull()) return "-";
        char b[64];
        std::snprintf(b, sizeof b, "%.4f", v.AsDouble());
        return b;
    }
    std::string Layer(const Variant& v) {
        if (v.IsEmptyOrNull()) return "-";
        const auto [at, added] = layers.emplace(v.AsInt64(), static_cast<int>(layers.size()) + 1);
        return "L" + std::to_string(at->second);
    }
    // Each row of the query, its columns joined by spaces; a column named LAYER is named as above.
    void Rows(const std::string& tag, const std::string& sql) {
        fb::Transaction tr(db.att);
        fb::Statement st(tr, sql);
        st.Execute();
        while (st.Fetch()) {
            std::string row = tag;
            for (int c = 0; c < st.ColumnCount(); ++c) {
                const Variant v = st.Get(c);
                const std::string name = st.ColumnName(c);
                row += " " + (name == "LAYER" ? Layer(v)
                              : v.IsEmptyOrNull() ? std::string("-")
                              : st.Kind(c) == fb::ColumnKind::Decimal || st.Kind(c) == fb::ColumnKind::Float
                                  ? Num(v)
                                  : v.AsString());
            }
            text += row + "\n";
        }
        tr.Commit();
    }
    void Bill(const std::string& what, int64_t bill, const std::string& answer) {
        const std::string id = std::to_string(bill);
        text += "== " + what + ": " + (answer.empty() ? std::string("posted") : answer) + "\n";
        Rows("head", "SELECT BILLSTATUS, TOTALMONEY, TAXMONEY, LEFTMONEY, LEFTMATERIALFLOWMONEY FROM BILL WHERE ID_ = " + id);
        Rows("line", "SELECT COSTSUM, COSTPRICE, BATCH_ID AS LAYER, INOUT FROM BILLDETAIL WHERE BILL_ID = " + id +
                         " ORDER BY ID_");
        Rows("voucher", "SELECT A.CODE_, C.PARTNER_ID, C.DEBIT, C.CREDIT, C.REMARK FROM CREDENCE C JOIN ACCOUNT A ON "
                        "A.ID_ = C.ACCOUNT_ID WHERE C.BILL_ID = " + id + " ORDER BY C.ID_");
        Rows("move", "SELECT GOODSID, STOREHOUSE_ID, BATCH_ID AS LAYER, QTY, COSTSUM, HELDQTY FROM STOCKMOVE "
                     "WHERE BILL_ID = " + id + " ORDER BY ID_");
        // a short sale's movement and its SHORT effect are named by the generator: left out
        Rows("effect", "SELECT KIND, IIF(KIND = 'SHORTCOVER', NULL, OBJECT_ID), OBJECT2_ID, IIF(KIND STARTING WITH "
                       "'SHORT', NULL, OBJECT3_ID), QTY, AMOUNT, AMOUNT2, CODE_, CODE2 FROM POSTEFFECT WHERE BILL_ID = " +
                           id + " ORDER BY ID_");
    }
};

}  // namespace

// Every bill type has one row of traits; posting routes it by that row's family
// (an empty bill of a type without one is refused for want of a rule, any other
// is not), its money sign and line direction are the procedures', BILLTYPE's
// INOUT is its new lines' direction, and the rows the bill windows read
// compiled in are the table's, column for column.
TEST(PostingEngine, EveryBillTypeIsPostedByTheFamilyItsTraitsName) {
    Db db;
    EXPECT_EQ(db.Q("SELECT COUNT(*) FROM BILLTYPE Y WHERE NOT EXISTS (SELECT 1 FROM BILLTYPETRAIT T WHERE "
                   "T.BILLTYPE_ID = Y.ID_ AND T.CODE_ = UPPER(Y.CODE_) AND T.NEWLINEDIRECTION = Y.INOUT)")
                  .AsInt64Def(-1),
              0);
    fb::Transaction tr(db.att);
    const size_t n = billtypes::TraitColumns().size();
    fb::Statement rows(tr, "SELECT " + billtypes::TraitColumnList("T") +
                               ", F_BILLLINEDIRECTION(BILLTYPE_ID) FROM BILLTYPETRAIT T ORDER BY BILLTYPE_ID");
    fb::Statement familyOf(tr, "EXECUTE PROCEDURE P_POST_FAMILYOF(:C)");
    rows.Execute();
    size_t count = 0;
    int64_t bill = 990000;
    const std::string noRule = "没有审核规则";
    while (rows.Fetch()) {
        ++count;
        std::vector<std::optional<std::string>> values;
        for (size_t i = 0; i < n; ++i)
            values.push_back(rows.IsNull(int(i)) ? std::nullopt : std::optional(rows.GetString(int(i))));
        const billtypes::TqxBillTypeTraits t = billtypes::TraitsFromRow(values);
        const int64_t type = t.typeId;
        const std::string code = t.code, family = t.family;
        SCOPED_TRACE(code);
        familyOf.Set("C", Variant(code));
        familyOf.Execute();
        EXPECT_EQ((familyOf.IsNull(0) ? std::string() : familyOf.GetString(0)) + " " +
                      std::to_string(familyOf.GetInt64(1)),
                  family + " " + std::to_string(t.moneySign));
        EXPECT_EQ(rows.GetInt64(int(n)), t.lineDirection);
        EXPECT_TRUE(billtypes::OfId(type) == t) << "the compiled row differs from the table's";
        // An empty saved bill of the type, posted and rolled back.
        fb::Transaction post(db.att);
        fb::Statement head(post, "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, CODE_) VALUES "
                                 "(:B, :T, 0, CURRENT_TIMESTAMP, 2, 'TRAIT')");
        head.Set("B", Variant(++bill));
        head.Set("T", Variant(type));
        head.Execute();
        fb::Statement st(post, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
        st.Set("B", Variant(bill));
        st.Execute();
        const std::string refused = st.IsNull(0) ? std::string() : st.GetString(0);
        post.Rollback();
        EXPECT_EQ(refused.find(noRule) != std::string::npos, family.empty()) << refused;
    }
    tr.Commit();
    EXPECT_EQ(count, billtypes::All().size());
}

// The traits of every seeded type are the recorded ones (billtype_traits.txt):
// the template's rows, a new account set's and the traits compiled into the
// programs; a type's row that names nothing but its key holds the defaults the
// compiled traits start from. QX_RECORD_BILLTYPE_TRAITS=1 writes the recording
// from the template.
TEST(PostingEngine, EveryTypesTraitsAreTheRecordedOnesAndAKeyAloneHoldsTheDefaults) {
    Db db;
    test::TempDir dir;
    fs::copy_file(fs::path(QX_DB_OUT) / "Template/Template.qdb", dir / "Template.qdb");
    fb::Attachment tpl;
    fb::ConnectionParams p;
    p.database = (dir / "Template.qdb").string();
    tpl.Attach(p);
    if (const char* record = std::getenv("QX_RECORD_BILLTYPE_TRAITS"); record && std::string(record) == "1") {
        std::vector<std::string> columns;
        {
            fb::Transaction tr(tpl);
            fb::Statement st(tr, "SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                 "'BILLTYPETRAIT' ORDER BY RDB$FIELD_POSITION");
            st.Execute();
            while (st.Fetch()) columns.push_back(st.GetString(0));
        }
        std::string head;
        for (const std::string& c : columns) head += (head.empty() ? "" : "|") + c;
        std::ofstream(QX_BILLTYPE_TRAIT_ROWS, std::ios::binary) << head << "\n" << test::TraitRowsOf(tpl, columns);
        tpl.Detach();
        GTEST_SKIP() << "recorded " << QX_BILLTYPE_TRAIT_ROWS;
    }
    const test::RecordedTraitRows recorded = test::ReadRecordedTraitRows();
    ASSERT_FALSE(recorded.columns.empty()) << QX_BILLTYPE_TRAIT_ROWS;
    EXPECT_EQ(test::TraitRowsOf(tpl, recorded.columns), recorded.rows) << "the template's rows";
    tpl.Detach();
    EXPECT_EQ(test::TraitRowsOf(db.att, recorded.columns), recorded.rows) << "a new account set's rows";
    // the compiled traits, read from the recorded rows
    std::istringstream lines(recorded.rows);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        const std::vector<std::string> values = test::SplitTraitRow(line);
        ASSERT_EQ(values.size(), recorded.columns.size()) << line;
        std::vector<std::optional<std::string>> row;
        for (const std::string& c : billtypes::TraitColumns()) {
            const auto at = std::find(recorded.columns.begin(), recorded.columns.end(), c);
            ASSERT_NE(at, recorded.columns.end()) << c << " is not recorded";
            const std::string& v = values[size_t(at - recorded.columns.begin())];
            row.push_back(v == "NULL" ? std::nullopt : std::optional(v));
        }
        const billtypes::TqxBillTypeTraits t = billtypes::TraitsFromRow(row);
        EXPECT_TRUE(billtypes::OfId(t.typeId) == t) << "the compiled traits of " << t.code;
    }
    EXPECT_EQ(count, billtypes::All().size());
    // a key alone
    db.Exec("INSERT INTO BILLTYPETRAIT (BILLTYPE_ID, CODE_) VALUES (1799, 'KEYALONE')");
    fb::Transaction tr(db.att);
    fb::Statement st(tr, "SELECT " + billtypes::TraitColumnList("T") + " FROM BILLTYPETRAIT T WHERE BILLTYPE_ID = 1799");
    st.Execute();
    ASSERT_TRUE(st.Fetch());
    std::vector<std::optional<std::string>> row;
    for (int i = 0; i < st.ColumnCount(); ++i) row.push_back(st.IsNull(i) ? std::nullopt : std::optional(st.GetString(i)));
    billtypes::TqxBillTypeTraits defaults;
    defaults.typeId = 1799;
    defaults.code = "KEYALONE";
    EXPECT_TRUE(billtypes::TraitsFromRow(row) == defaults) << "a row of the table's defaults";
    tr.Commit();
}

// One bill of every posting family, posted in turn on one database (some
// red-worded, some refused), books what the recording posting_run.txt beside
// this file says, row for row. QX_RECORD_POSTING_RUN=1 writes the recording.
TEST(PostingEngine, ARunOfEveryBillFamilyBooksWhatItsRecordingSays) {
    Db db;
    RunRecorder run{db};
    auto id = [](int64_t v) { return std::to_string(v); };
    auto post = [&](const std::string& what, int64_t bill, int redWord = 0) {
        run.Bill(what + (redWord ? " red word" : ""), bill, db.Post(bill, redWord, 1));
        return bill;
    };
    auto lineOf = [&](int64_t bill) { return db.Q("SELECT MIN(ID_) FROM BILLDETAIL WHERE BILL_ID = " + id(bill)).AsInt64(); };
    const std::string cashAccount = id(db.Q("SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1001' AND SHOP_ID = 2").AsInt64());
    const std::string bankAccount = id(db.Q("SELECT ID_ FROM ACCOUNT WHERE CODE_ = '1002' AND SHOP_ID = 2").AsInt64());
    const std::string feeAccount = id(db.Q("SELECT ID_ FROM ACCOUNT WHERE CODE_ = '5502' AND SHOP_ID = 2").AsInt64());

    // purchases: with tax, freight, an allowance and cash; a return; an order taken over
    const int64_t purchase = post(
        "purchase", db.Bill(kPurchase, 10401, 1, 0, 50,
                            {{10301, 24, 2.0, 1, 0, 0, "TAX, TOTALMONEY3|8.16, 2"}, {10303, 48, 1.2, 1, 0, 0, "TOTALMONEY3|4"}},
                            {{1, 50}}, "TOTALMONEY1, VENDOR_ID, GIVEUPMONEY|6, 10402, 1.5"));
    post("purchase return", db.Bill(kPurchaseReturn, 10401, 1, 0, 0, {{10301, 5, 2.0, -1}}));
    const int64_t order = post("purchase order", db.Bill(106, 10401, 1, 0, 0, {{10303, 10, 1.5, 1, 1}}));
    post("purchase of the order", db.Bill(kPurchase, 10401, 1, 0, 0,
                                         {{10303, 4, 1.5, 1, 1, 0, "REFBILLDETAIL_ID|" + id(lineOf(order))}}));
    post("purchase price", db.Bill(1615, 10401, 1, 0, 0, {{10303, 1, 1.4, 0}}));
    // sales: logistics money, tax and a card; a return; an exchange; an order; a price bill
    post("sale", db.Bill(kSale, 10405, 1, 0, 20, {{10303, 100, 3.0, -1, 0, 0, "TAX|10"}}, {{1, 20}},
                         "MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY, GIVEUPMONEY, CARD_ID|10801, 80, 5, 10711"));
    post("sale return", db.Bill(110, 10404, 1, 0, 0, {{10303, 10, 3.0, 1}}));
    post("exchange", db.Bill(1672, 10404, 1, 0, 0, {{10301, 5, 2.5, -1}, {10301, 2, 2.5, 1, 0, 0, "COSTPRICE|3"}}));
    post("sale order", db.Bill(kSaleOrder, 10404, 1, 0, 0, {{10303, 10, 3.0, -1, 1}}));
    post("sale price", db.Bill(1616, 0, 1, 0, 0, {{10303, 1, 3.2, 0}}));
    // stock bills
    post("overflow", db.Bill(1621, 0, 1, 0, 0, {{10301, 3, 0, 1}}));
    post("loss", db.Bill(1622, 0, 1, 0, 0, {{10301, 2, 0, -1}}));
    post("gift in", db.Bill(1626, 0, 1, 0, 0, {{10303, 4, 1.5, 1}}));
    post("gift out", db.Bill(1627, 0, 1, 0, 0, {{10303, 3, 0, -1}}));
    post("stock check", db.Bill(kCheck, 0, 1, 0, 0, {{10303, 700, 0, 0, 1}}));
    const int64_t change = post("cost change", db.Bill(1620, 0, 1, 0, 0, {{10303, 0, 1.3, 0, 1}}));
    const int64_t move = db.Bill(kMove, 0, 1, 0, 0, {{10301, 20, 0, -1}});
    db.Exec("UPDATE BILL SET DESTSTOREHOUSE_ID = 10501 WHERE ID_ = " + id(move));
    db.Exec("UPDATE BILLDETAIL SET SRCSTOREHOUSE_ID = 1, DESTSTOREHOUSE_ID = 10501 WHERE BILL_ID = " + id(move));
    post("move", move);
    post("split", db.Bill(kSplit, 0, 1, 0, 0, {{10301, 10, 0, -1}, {10308, 3, 1.0, 1}, {10311, 1, 1.0, 1}}));
    // consignment
    post("consigned in", db.Bill(1628, 10401, 1, 0, 0, {{10306, 20, 5, 1}}));
    post("consignment in settled", db.Bill(1684, 10401, 1, 0, 0, {{10306, 10, 6, 1}}));
    post("consignment in returned", db.Bill(1629, 10401, 1, 0, 0, {{10306, 5, 5, -1}}));
    post("consignment in repriced", db.Bill(1685, 10401, 1, 0, 0, {{10306, 5, 5.5, 1}}));
    post("consigned out", db.Bill(1630, 10405, 1, 0, 0, {{10303, 10, 4, -1}}));
    post("consignment out settled", db.Bill(1688, 10405, 1, 0, 0, {{10303, 3, 5, -1}}));
    post("consignment out returned", db.Bill(1631, 10405, 1, 0, 0, {{10303, 2, 4, 1}}));
    post("consignment out repriced", db.Bill(1689, 10405, 1, 0, 0, {{10303, 5, 4.5, -1}}));
    post("opening consignment in", db.Bill(1618, 10401, 1, 0, 0, {{10301, 5, 2.0, 1, 0, 0, "COSTSUM|9"}}));
    post("opening consignment out", db.Bill(1619, 10405, 1, 0, 0, {{10301, 3, 2.0, -1, 0, 0, "COSTSUM|5.4"}}));
    // money
    post("payment", db.Bill(kPay, 10401, 0, 100, 100, {}, {{2, 100}}));
    post("receipt", db.Bill(kReceive, 10405, 0, 50, 50, {}, {{1, 50}}));
    post("transfer", db.Bill(1605, 0, 0, 30, 30, {}, {{2, 30}}, "ACCOUNT_ID|" + cashAccount));
    post("money in", db.Bill(1613, 0, 0, 40, 40, {}, {{1, 40}}));
    post("money out", db.Bill(1614, 0, 0, 10, 10, {}, {{1, 10}}));
    const int64_t collected = db.Bill(kLogisticsReceive, 10405, 0, 70, 70, {}, {{1, 70}},
                                      "MATERIALFLOWCOMPANY_ID, HANDLEFEE|10801, 10");
    post("logistics collection", collected);
    post("logistics payment", db.Bill(1675, 10401, 0, 20, 20, {}, {{1, 20}}, "MATERIALFLOWCOMPANY_ID|10801"));
    // fees and incomes
    post("cash fee", db.Bill(kCashFee, 0, 0, 200, 200, {}, {{1, 200}}));
    const int64_t fee = db.Bill(118, 10402, 0, 300, 100, {}, {{1, 100}});
    db.Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, ACCOUNT_ID, TOTALMONEY) VALUES (" + id(++db.nextId) + ", " + id(fee) +
            ", " + feeAccount + ", 300)");
    post("fee", fee);
    post("equipment bought", db.Bill(1602, 10402, 0, 500, 500, {}, {{2, 500}}));
    post("prepaid fee", db.Bill(1609, 0, 0, 60, 60, {}, {{1, 60}}));
    post("other income", db.Bill(131, 10404, 0, 80, 80, {}, {{1, 80}}));
    post("equipment sold", db.Bill(1603, 10404, 0, 150, 0, {}));
    // adjustments
    for (const auto& [type, partner, what] : std::vector<std::tuple<int64_t, int64_t, const char*>>{
             {120, 10404, "receivable up"}, {1611, 10404, "receivable down"}, {116, 10401, "payable up"},
             {1612, 10401, "payable down"}, {1692, 10401, "purchase price protection"},
             {1693, 10404, "sale price protection"}, {1604, 0, "depreciation"}, {1610, 0, "prepaid fee used"}})
        post(what, db.Bill(type, partner, 0, 10, 0, {}));
    const int64_t credence = db.Bill(1606, 0, 0, 0, 0, {});
    for (const auto& [account, debit, credit] :
         std::vector<std::tuple<std::string, int, int>>{{cashAccount, 25, 0}, {bankAccount, 0, 25}})
        db.Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, ACCOUNT_ID, TOTALMONEY, TOTALMONEY2) VALUES (" + id(++db.nextId) +
                ", " + id(credence) + ", " + account + ", " + id(debit) + ", " + id(credit) + ")");
    post("voucher", credence);
    // the cash desk: a sale to a card paid in cash with change, and a return
    for (const auto& [type, inout, what] :
         std::vector<std::tuple<int64_t, int, const char*>>{{1670, -1, "retail sale"}, {1671, 1, "retail return"}}) {
        const int64_t bill = db.Bill(type, 0, 10501, 3, 3, {{10301, 1, 3, inout, 10501}}, {}, "POSID, CARD_ID|10601, 10711");
        db.Exec("INSERT INTO RETAILPAYMENT (ID_, BILL_ID, TOTALMONEY, ACTUALRECEIVE, RECEIVED, CASHRECEIVED, CHANGE) "
                "VALUES (" + id(++db.nextId) + ", " + id(bill) + ", 3, 3, 5, 5, 2)");
        post(what, bill);
    }
    // repair: intake lending a USB stick, the repair with parts, the pick-up selling the stick; the
    // repair storehouse's bills
    const int64_t intake =
        db.Bill(1676, 10405, 10502, 0, 50, {{10310, 1, 0, 1, 10501, 0, "TOTALMONEY3, REPLACEGOODSID|50, 10311"}});
    post("repair intake", intake);
    auto build = [&](const char* proc, int64_t line) {
        const int64_t bill = ++db.nextId;
        const std::string args = "(" + id(bill) + ", " + id(line) + ", 10001)";
        if (std::string(proc) == "P_REPAIR_BUILDDOREPAIRBILL") db.Exec(std::string("EXECUTE PROCEDURE ") + proc + args);
        else db.Q(std::string("SELECT COUNT(*) FROM ") + proc + args);
        return bill;
    };
    const int64_t repair = build("P_REPAIR_BUILDDOREPAIRBILL", lineOf(intake));
    db.Exec("INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
            "DESTSTOREHOUSE_ID) VALUES (" + id(++db.nextId) + ", " + id(repair) + ", 10301, 10301, 1, 10, 3, 30, 1)");
    db.Exec("UPDATE BILL SET TOTALMONEY1 = 30, HANDLEFEE = 15, TOTALMONEY = 45 WHERE ID_ = " + id(repair));
    post("repair", repair);
    const int64_t over = build("P_REPAIR_BUILDREPAIROVERBILL", lineOf(intake));
    db.Exec("UPDATE BILLDETAIL SET QTY2 = 1, TOTALMONEY = 100 WHERE BILL_ID = " + id(over));
    db.Exec("UPDATE BILL SET GIVEUPMONEY = 5, TOTALMONEY = 90, CURMONEY = 90 WHERE ID_ = " + id(over));
    post("repair pick-up", over);
    post("repair overflow", db.Bill(1634, 0, -1, 0, 0, {{10311, 3, 20, 0, 1}}));
    post("repair transfer", db.Bill(1632, 0, 1, 50, 0, {{10311, 2, 25, 0, -1}}));
    post("repair loss", db.Bill(1633, 0, 1, 0, 0, {{10311, 1, 0, 0, 1}}));
    // serial numbers: bought, renamed
    const int64_t serials = db.Bill(kPurchase, 10401, 1, 0, 0, {{10303, 2, 2.0, 1}});
    for (const char* code : {"SN001", "SN002"})
        db.Exec("INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES (" +
                id(++db.nextId) + ", " + id(serials) + ", " + id(lineOf(serials)) + ", 10303, '" + code + "')");
    post("purchase with serial numbers", serials);
    post("serial change", db.Bill(1635, 0, 1, 0, 0, {{10303, 1, 0.0, 0, 0, 0, "OLDSEQUENCECODE, NEWSEQUENCECODE|'SN001', 'SN101'"}}));
    // a sale out of an empty storehouse, the purchase that covers it
    post("short sale", db.Bill(kSale, 10404, 10502, 0, 0, {{10303, 5, 3.0, -1, 10502}, {10301, 5, 3.0, -1, 10502}}));
    post("covering purchase", db.Bill(kPurchase, 10401, 10502, 0, 0, {{10303, 8, 1.5, 1, 10502}, {10301, 8, 2.5, 1, 10502}}));
    // refused: a type without a rule
    db.Exec("INSERT INTO BILLTYPE (ID_, NAME_, CODE_, SHOP_ID) VALUES (9999, '自定义单', 'Custom', 2)");
    post("a type without a rule", db.Bill(9999, 0, 1, 0, 0, {}));
    // red words in place: the purchase, the cost change, the logistics collection
    post("purchase", purchase, 1);
    post("cost change", change, 1);
    post("logistics collection", collected, 1);

    const char* recording = QX_POSTING_RUN;
    if (const char* record = std::getenv("QX_RECORD_POSTING_RUN"); record && std::string(record) == "1") {
        std::ofstream(recording, std::ios::binary) << run.text;
        GTEST_SKIP() << "recorded " << recording;
    }
    std::ifstream in(recording, std::ios::binary);
    ASSERT_TRUE(in) << recording;
    std::stringstream recorded;
    recorded << in.rdbuf();
    EXPECT_EQ(run.text, recorded.str());
}

// A sale return into a storehouse short of the goods: the units sold short come
// back at what they went out at, so the return's line and its 5401 carry one
// cost and no difference is booked. Bought 3 for 1.00, sold 5: by moving average
// the 5 cost 1.6667 (the 2 short ones 0.6667), by FIFO 1.00 and 2 at the layer's
// price 0.3333 (0.6666). A return of 2 brings exactly those back; one of 5 the 2
// and 3 more at the storehouse's last cost price, 0.3333.
TEST(PostingEngine, AReturnIntoStockSoldShortComesBackAtWhatItWentOutAt) {
    struct Case {
        int method;
        double returned, cost, left, leftCost;
    };
    const Case cases[] = {{2, 2, 0.6667, 0, 0}, {2, 5, 1.6666, 3, 0.9999}, {0, 2, 0.6666, 0, 0},
                          {0, 5, 1.6665, 3, 0.9999}};
    Db db;
    db.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + " returning " + std::to_string(c.returned));
        const int64_t g = db.NewGoods(c.method, 0.5);
        ASSERT_EQ(db.Post(db.Bill(kPurchase, 10401, 1, 0, 0, {{g, 3, 1.0 / 3, 1}}), 0, 1), "");
        ASSERT_EQ(db.Post(db.Bill(kSale, 10404, 1, 0, 0, {{g, 5, 1.0, -1}}), 0, 1), "");
        ASSERT_NEAR(db.StockQty(g, 1), -2, 1e-9);
        const int64_t r = db.Bill(110, 10404, 1, 0, 0, {{g, c.returned, 1.0, 1}});
        ASSERT_EQ(db.Post(r, 0, 1), "");
        const double line = db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(r));
        EXPECT_NEAR(line, c.cost, 1e-9);
        EXPECT_NEAR(db.Credence(r, "5401", "CREDIT") - db.Credence(r, "5401", "DEBIT"), line, 1e-9);
        EXPECT_NEAR(db.StockQty(g, 1), c.left, 1e-9);
        EXPECT_NEAR(db.StockCost(g, 1), c.leftCost, 1e-9);
        db.ExpectBalanced(r);
    }
}

// The business per day and per month (the start page's chart, 经营状况) and the
// company's totals count a sale's profit at the cost its post booked, to the
// 1/10000: 1000 bought at 2.00 and 2000 at 1.00 (moving average, 4000.00 for
// 3000), 1000 sold at 2.00 cost 1333.3333 (profit 666.6667, not 666.70 from the
// cost price 1.3333); 300 returned the next day at 2.00 come back at 400.0000 of
// the 2666.6667 the 2000 left hold (profit -200.0000, not -200.01); the month
// 466.6667.
TEST(PostingEngine, TheDayAndMonthProfitIsTheLinesBookedProfit) {
    Db db;
    const std::string company = "SELECT PROFITTOTAL FROM P_COMPANYREPORT";
    const double before = db.N(company);
    const int64_t g = db.NewGoods(2, 2);
    auto dated = [&](int64_t bill, const char* when) {
        db.Exec("UPDATE BILL SET BILLDATE = '" + std::string(when) + "' WHERE ID_ = " + std::to_string(bill));
        EXPECT_EQ(db.Post(bill, 0, 1), "");
        return bill;
    };
    dated(db.Bill(kPurchase, 10401, 1, 0, 0, {{g, 1000, 2.0, 1}, {g, 2000, 1.0, 1}}), "2027-03-01 09:00:00");
    const int64_t sale = dated(db.Bill(kSale, 10404, 1, 0, 0, {{g, 1000, 2.0, -1}}), "2027-03-05 10:00:00");
    const int64_t back = dated(db.Bill(110, 10404, 1, 0, 0, {{g, 300, 2.0, 1}}), "2027-03-06 11:00:00");
    ASSERT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)), 1333.3333, 1e-9);
    ASSERT_NEAR(db.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(back)), 400, 1e-9);
    std::string days;
    {
        fb::Transaction tr(db.att);
        fb::Statement st(tr, "SELECT BILLDATE || ' ' || SALEMONEY || ' ' || PROFIT FROM P_REPORT_BUSINESSPERDAY(2, 0, "
                             "'2027-03-01', '2027-04-01') ORDER BY BILLDATE");
        st.Execute();
        while (st.Fetch()) days += st.GetString(0) + "\n";
        tr.Commit();
    }
    EXPECT_EQ(days, "2027-03-01 0.0000 0.0000\n2027-03-05 2000.0000 666.6667\n2027-03-06 -600.0000 -200.0000\n");
    EXPECT_EQ(db.Q("SELECT BILLMONTH || ' ' || SALEMONEY || ' ' || PROFIT FROM P_REPORT_BUSINESSPERMONTH(2, 0, "
                   "'2027-03-01', '2027-04-01')")
                  .AsStringDef(""),
              "2027-03 1400.0000 466.6667");
    EXPECT_NEAR(db.N(company) - before, 466.6667, 1e-9);
}
