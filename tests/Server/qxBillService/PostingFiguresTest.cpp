// What posting leaves behind, through the real qxServer on a copy of the demo
// database: the freight of a purchase in the stock's cost and owed to the
// carrier, a sale out of empty stock costed and trued up when stock comes back
// by every costing method, the goods' purchase price after purchases and their
// red words, and a red word netted against its source in the bill search.
// Figures are worked by hand and read from the database file after the server
// stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "qxBillTestClient.h"

using namespace qx;

namespace {

using test::Balance;
using test::Booked;
using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::Post;
using test::ServerMessage;
using test::Stock;

// Demo data: cola (10301, FIFO, 箱 10302 of 24) 480 at 1.80 in storehouse 1,
// water (10303, 箱 10304 of 24) 720 at 1.10 there; vendors 10401 and 10402,
// customers 10404 and 10406; storehouse 10502 holds nothing.

double Pay(File& f, int64_t partner) {
    return f.N("SELECT COALESCE(SUM(PAY), 0) FROM PARTNERFINACIAL WHERE PARTNER_ID = " + std::to_string(partner));
}

// What 往来对账(按单据) shows a partner paying by bill.
std::map<int64_t, double> StatementPaid(Client& a, int64_t partner) {
    auto query = services::CoqxQueryService::Create(a.ch);
    services::qxQueryParamList list;
    auto* p = list.Add();
    p->ParamName = "A.PARTNER_ID";
    p->ParamValue = Variant(partner);
    auto rows = data::DataStreamReader(query->ExecuteQuery("CheckPartnerAccountByBill", &list)->data)
                    .ReadTable("CheckPartnerAccountByBill");
    std::map<int64_t, double> paid;
    for (rows->First(); !rows->Eof(); rows->Next())
        paid[rows->Value("ID_").AsInt64Def(0)] += rows->Value("PAYSUM").AsDoubleDef(0);
    return paid;
}

}  // namespace

TEST(PostingFigures, APurchasesFreightEntersTheStockCostAndIsOwedToTheCarrier) {
    const int64_t kCarrier = 10402;
    test::ServerRoot root;
    double carrier0 = 0, vendor0 = 0, cola0 = 0, water0 = 0;
    {
        File f(DbOf(root));
        carrier0 = Pay(f, kCarrier);
        vendor0 = Pay(f, 10401);
        cola0 = Stock(f, "COSTSUM", 10301, 1);
        water0 = Stock(f, "COSTSUM", 10303, 1);
    }
    int64_t purchase = 0, back = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // 10 cola at 2.00 and 20 water at 1.00 with 6.00 freight, shared by quantity: 2.00 and 4.00.
        Line cola{10301, 10301, 10, 2.0, 1}, water{10303, 10303, 20, 1.0, 1};
        cola.freight = 2;
        water.freight = 4;
        Head h{41, 10401, 1, 40, 0};
        h.freight = 6;
        h.carrier = kCarrier;
        Head noCarrier = h;
        noCarrier.carrier = 0;
        Line short3 = water;
        short3.freight = 3;
        Head sale{109, 10404, 1, 25, 0};
        sale.freight = 6;
        sale.carrier = kCarrier;
        struct Case {
            const char* what;
            const char* type;
            Head head;
            std::vector<Line> lines;
            std::string message;
        } cases[] = {
            {"shares of 5.00 for 6.00", "Purchase", h, {cola, short3}, "运费分摊不正确，请检查!"},
            {"freight without a carrier", "Purchase", noCarrier, {cola, water}, "请选择运输单位!"},
            {"freight on a sale", "Sale", sale, {{10301, 10301, 10, 2.5, -1}}, "销售单据不记运费，请清除运费后再保存！"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(ServerMessage([&] { NewAndSave(a, c.type, c.head, c.lines, 0); }), c.message) << c.what;
        purchase = NewAndSave(a, "Purchase", h, {cola, water}, 0).id;
        ASSERT_EQ(Post(a, purchase, "Purchase"), "");
        // The return sends 5 cola at 2.00 back; they leave at 1.80 (the oldest layer) and the
        // 1.00 of freight for sending them is owed to the carrier as well.
        Line returned{10301, 10301, 5, 2.0, -1};
        returned.freight = 1;
        Head r{107, 10401, 1, 10, 0};
        r.freight = 1;
        r.carrier = kCarrier;
        back = NewAndSave(a, "PurchaseReturn", r, {returned}, 0).id;
        ASSERT_EQ(Post(a, back, "PurchaseReturn"), "");
        // 往来对账: the carrier is owed the freight, the vendor the goods
        auto carrier = StatementPaid(a, kCarrier), vendor = StatementPaid(a, 10401);
        EXPECT_NEAR(carrier[purchase], 6, 1e-9);
        EXPECT_NEAR(carrier[back], 1, 1e-9);
        EXPECT_NEAR(vendor[purchase], 40, 1e-9);
        EXPECT_EQ(Post(a, purchase, "Purchase", true), "");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    const std::string id = std::to_string(purchase);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + id + " AND GOODS_ID = 10301"), 22, 1e-9);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + id + " AND GOODS_ID = 10303"), 24, 1e-9);
    EXPECT_NEAR(Booked(f, purchase, "1243"), 46, 1e-9);
    EXPECT_NEAR(Booked(f, purchase, "2121"), -46, 1e-9);
    EXPECT_NEAR(Booked(f, purchase, "5401"), 0, 1e-9);
    EXPECT_NEAR(f.N("SELECT SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + id + " AND PARTNER_ID = " +
                    std::to_string(kCarrier)),
                6, 1e-9);
    EXPECT_NEAR(Booked(f, back, "1243"), -9, 1e-9);
    EXPECT_NEAR(Booked(f, back, "2121"), 9, 1e-9);
    EXPECT_NEAR(f.N("SELECT SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(back) + " AND PARTNER_ID = " +
                    std::to_string(kCarrier)),
                1, 1e-9);
    // 1.00 gained on goods that cost 1.80 sent back at 2.00, 1.00 spent on the freight
    EXPECT_NEAR(Booked(f, back, "5401"), 0, 1e-9);
    // the red word took back the purchase and its freight: what is left is the return's
    const int64_t copy = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + id).AsInt64Def(0);
    for (const char* account : {"1243", "2121", "5401"})
        EXPECT_NEAR(Booked(f, purchase, account) + Booked(f, copy, account), 0, 1e-9) << account;
    EXPECT_NEAR(Pay(f, kCarrier), carrier0 + 1, 1e-9);
    EXPECT_NEAR(Pay(f, 10401), vendor0 - 10, 1e-9);
    EXPECT_NEAR(Stock(f, "COSTSUM", 10301, 1), cola0 - 9, 1e-9);
    EXPECT_NEAR(Stock(f, "COSTSUM", 10303, 1), water0, 1e-9);
}

// Four goods, one of each costing method, in the empty storehouse 10502 with
// negative stock allowed, each with a purchase price of 2.00: biscuits (10306)
// by FIFO, the USB stick (10311) by LIFO, tissues (10308) at moving average,
// crisps (10305) by batch. Each bill has a line of each.
TEST(PostingFigures, ASaleOutOfEmptyStockIsCostedAtTheLastCostAndTruedUpWhenStockComesBack) {
    const int64_t kStore = 10502;
    const int64_t goods[] = {10306, 10311, 10308, 10305};
    const char* methods[] = {"FIFO", "LIFO", "moving average", "batch"};
    test::ServerRoot root;
    double stock1243 = 0;
    {
        File f(DbOf(root));
        for (int m = 0; m < 4; ++m)
            f.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(m) + " WHERE BASEGOODSID = " + std::to_string(goods[m]));
        f.Exec("UPDATE GOODS SET RECENTPRICE = 2 WHERE ID_ IN (10306, 10311, 10308, 10305)");
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
        stock1243 = Balance(f, "1243");
    }
    int64_t sale1 = 0, purchase1 = 0, sale2 = 0, purchase2 = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        auto bill = [&](const char* type, int64_t typeId, int64_t partner, double qty, double price, int inout) {
            std::vector<Line> lines;
            for (int64_t g : goods) lines.push_back({g, g, qty, price, inout});
            const int64_t id = NewAndSave(a, type, {typeId, partner, kStore, 4 * qty * price, 0}, lines, 0).id;
            EXPECT_EQ(Post(a, id, type, false, true), "") << type;
            return id;
        };
        // 50 sold out of nothing, at the purchase price 2.00 (100.00); 60 bought at 2.50 cover
        // them: they cost 125.00, 25.00 more; the 10 left are carried at 25.00.
        sale1 = bill("Sale", 109, 10404, 50, 4, -1);
        purchase1 = bill("Purchase", 41, 10401, 60, 2.5, 1);
        // 15 sold out of 10: the 10 held and 5 more at the last cost, 2.50 (37.50); 10 bought at
        // 3.00 cover the 5 (2.50 more), the 5 left are carried at 15.00.
        sale2 = bill("Sale", 109, 10404, 15, 4, -1);
        purchase2 = bill("Purchase", 41, 10401, 10, 3, 1);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(methods[m]);
        const std::string g = std::to_string(goods[m]), w = " WHERE GOODSID = " + g + " AND STOREHOUSE_ID = 10502";
        auto lineCost = [&](int64_t bill) {
            return f.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill) +
                       " AND BASEGOODSID = " + g);
        };
        EXPECT_NEAR(lineCost(sale1), 100, 1e-9);
        EXPECT_NEAR(lineCost(purchase1), 150, 1e-9);
        EXPECT_NEAR(lineCost(sale2), 37.5, 1e-9);
        EXPECT_NEAR(Stock(f, "QTY", goods[m], kStore), 5, 1e-9);
        EXPECT_NEAR(Stock(f, "COSTSUM", goods[m], kStore), 15, 1e-9);
        if (m != 2) {
            // the layers hold what the storehouse holds, none below zero, none empty with a cost
            EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM STOCK_BATCH" + w), 15, 1e-9);
            EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH" + w + " AND (QTY < -0.000001 OR (ABS(QTY) < 0.000001 "
                          "AND COSTSUM <> 0))"),
                      0);
        }
    }
    // the differences went to 5401: 25.00 and 2.50 a goods
    EXPECT_NEAR(Booked(f, sale1, "5401"), 400, 1e-9);
    EXPECT_NEAR(Booked(f, purchase1, "5401"), 100, 1e-9);
    EXPECT_NEAR(Booked(f, purchase1, "1243"), 500, 1e-9);
    EXPECT_NEAR(Booked(f, sale2, "5401"), 150, 1e-9);
    EXPECT_NEAR(Booked(f, purchase2, "5401"), 10, 1e-9);
    for (int64_t b : {sale1, purchase1, sale2, purchase2})
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(b)), 0, 1e-9);
    // the books hold what the storehouse holds
    EXPECT_NEAR(Balance(f, "1243"), stock1243 + 60, 1e-9);
}

// 商品信息's 进价 (GOODS.RECENTPRICE) after purchases of water (0002, 1.10), crisps
// (0003, 4.50), biscuits (0004, 5.20) and cola (0001, 1.80; 箱 43.20) and their red words.
TEST(PostingFigures, APostedPurchaseSetsItsGoodsPurchasePriceAndItsRedWordPutsItBack) {
    test::ServerRoot root;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        Client base(server.Port(), 0, "", "qxBaseInfoService");
        auto prices = [&](std::vector<int64_t> ids) {
            services::StringArray names;
            names.Add("GOODS");
            services::TableRequestInfoArray infos;
            std::string list;
            for (int64_t i : ids) list += (list.empty() ? "" : ", ") + std::to_string(i);
            infos.Add()->UserFilter = "ID_ IN (" + list + ")";
            auto t = data::DataStreamReader(base.data->GetData(&names, &infos)->data).ReadTable("GOODS");
            std::vector<double> out;
            for (int64_t i : ids) out.push_back(t->Locate("ID_", Variant(i)) ? t->Value("RECENTPRICE").AsDoubleDef(-1) : -1);
            return out;
        };
        auto purchase = [&](std::vector<Line> lines) {
            double total = 0;
            for (const auto& l : lines) total += l.qty * (l.discPrice != 0 ? l.discPrice : l.price) + l.tax;
            const int64_t id = NewAndSave(a, "Purchase", {41, 10401, 1, total, 0}, lines, 0).id;
            EXPECT_EQ(Post(a, id, "Purchase"), "");
            return id;
        };
        const int64_t first = purchase({{10303, 10303, 10, 1.2, 1}, {10305, 10305, 10, 4, 1}, {10306, 10306, 10, 5, 1}});
        EXPECT_EQ(prices({10303, 10304, 10305, 10306}), (std::vector<double>{1.2, 28.8, 4, 5}));
        // 2 箱 at 50.00 less 10 % with 13 % tax: 45.00 a 箱 before tax, 1.875 a can
        Line boxes{10302, 10301, 2, 50, 1, 0, 90};
        boxes.discPrice = 45;
        boxes.tax = 11.7;
        boxes.rate = 24;
        const int64_t cola = purchase({boxes});
        EXPECT_EQ(prices({10301, 10302}), (std::vector<double>{1.875, 45}));
        const int64_t water = purchase({{10303, 10303, 10, 1.5, 1}});
        const int64_t colaAgain = purchase({{10301, 10301, 24, 2, 1}});
        EXPECT_EQ(prices({10303, 10304, 10301, 10302}), (std::vector<double>{1.5, 36, 2, 48}));
        // the latest purchase of water gives back the first's price; then the first the price before it
        EXPECT_EQ(Post(a, water, "Purchase", true), "");
        EXPECT_EQ(prices({10303, 10304}), (std::vector<double>{1.2, 28.8}));
        EXPECT_EQ(Post(a, first, "Purchase", true), "");
        // an older purchase of cola red-worded: the later one's price stays
        EXPECT_EQ(Post(a, cola, "Purchase", true), "");
        EXPECT_EQ(prices({10303, 10304, 10305, 10306, 10301, 10302}),
                  (std::vector<double>{1.1, 26.4, 4.5, 5.2, 2, 48}));
        EXPECT_EQ(Post(a, colaAgain, "Purchase", true), "");
        EXPECT_EQ(prices({10301, 10302}), (std::vector<double>{1.8, 43.2}));
        EXPECT_EQ(server.Stop(), 0);
    }
}

TEST(PostingFigures, TheBillSearchCountsARedWordAgainstItsSource) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    const int64_t sale = NewAndSave(a, "Sale", {109, 10406, 1, 21, 0}, {{10301, 10301, 7, 3, -1}}, 0).id;
    ASSERT_EQ(Post(a, sale, "Sale"), "");
    ASSERT_EQ(Post(a, sale, "Sale", true), "");
    auto query = services::CoqxQueryService::Create(a.ch);
    services::qxQueryParamList list;
    auto* p = list.Add();
    p->ParamName = "PARTNER_ID";
    p->ParamValue = Variant(int64_t(10406));
    auto rows = data::DataStreamReader(query->ExecuteQuery("BillSearch", &list)->data).ReadTable("BillSearch");
    ASSERT_EQ(rows->RecordCount(), 2);
    double total = 0, left = 0;
    for (rows->First(); !rows->Eof(); rows->Next()) {
        const bool copy = rows->Value("SPECIAL_ID").AsInt64Def(0) > 0;
        EXPECT_NEAR(rows->Value("TOTALMONEY").AsDoubleDef(0), copy ? -21 : 21, 1e-9);
        total += rows->Value("TOTALMONEY").AsDoubleDef(0);
        left += rows->Value("LEFTMONEY").AsDoubleDef(0);
    }
    EXPECT_NEAR(total, 0, 1e-9);
    EXPECT_NEAR(left, 0, 1e-9);
    EXPECT_EQ(server.Stop(), 0);
}
