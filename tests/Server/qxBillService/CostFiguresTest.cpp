// The stock's cost is the server's own, through the real qxServer on a copy of
// the demo database: whatever cost price a line carries, a purchase stocks its
// lines' money before tax and a return comes back at the storehouse's cost, so
// stock, 5401 and the reports by goods agree with the bills; freight below zero
// is refused; a red word brings a sold serial number back and takes a short
// sale's true-up with it. Figures are worked by hand and read from the database
// file after the server stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "qxBillTestClient.h"
#include "qxDataStream.h"
#include "qxLibrary_Intf.h"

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
using test::PostInfo;
using test::ServerMessage;
using test::Stock;

// Demo data: cola (10301, FIFO) 480 at 1.80 in storehouse 1; the phone (10310,
// serial numbers 860000000000001 to …003, moving average) 3 there; storehouse
// 10502 holds nothing; vendor 10401, customer 10404.
constexpr int64_t kEmpty = 10502;

// A report by goods over today: per goods, the named figures of its rows.
std::map<int64_t, std::vector<double>> ReportByGoods(Client& a, const std::string& report,
                                                     const std::vector<std::string>& fields) {
    auto query = services::CoqxQueryService::Create(a.ch);
    services::qxQueryParamList list;
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, Variant>>{{"STARTDATE", Variant(TDateTime(Now().value - 1))},
                                                      {"ENDDATE", Variant(TDateTime(Now().value + 1))},
                                                      {"TREE_ID", Variant(int64_t(-1))},
                                                      {"LINEMODE", Variant(1)}}) {
        auto* p = list.Add();
        p->ParamName = name;
        p->ParamValue = value;
    }
    auto t = data::DataStreamReader(query->ExecuteQueryBySP(report, &list)->data).ReadTable(report);
    std::map<int64_t, std::vector<double>> out;
    for (t->First(); !t->Eof(); t->Next()) {
        auto& v = out[t->Value("OBJECTID").AsInt64Def(0)];
        v.resize(fields.size());
        for (size_t i = 0; i < fields.size(); ++i) v[i] += t->Value(fields[i]).AsDoubleDef(0);
    }
    return out;
}

double LineCost(File& f, int64_t bill, int64_t goods) {
    return f.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill) +
               " AND BASEGOODSID = " + std::to_string(goods));
}

}  // namespace

TEST(CostFigures, StockAnd5401AgreeWithTheBillsWhateverCostALineCarries) {
    test::ServerRoot root;
    struct Bought {
        const char* what;
        Line line;
        double stock, discPrice;  // the stock's cost, the discounted price stored
    };
    auto bought = [](int64_t goods, double qty, double price) { return Line{goods, goods, qty, price, 1}; };
    std::vector<Bought> cases = {
        {"10 at 2.00 whose line says COSTPRICE 5.00", bought(10306, 10, 2), 20, 2},
        {"3 at 3.33 typed as 10.00", bought(10308, 3, 3.33), 10, 3.3333},
        {"1000 at 1.00 typed as 1004.99", bought(10305, 1000, 1), 1004.99, 1.005},
        {"10 at 5.00 with 13 % tax (56.50) whose line says COSTPRICE 9.00", bought(10311, 10, 5), 50, 5},
    };
    cases[0].line.costPrice = 5;
    cases[1].line.discPrice = 3.33;
    cases[1].line.money = 10;
    cases[2].line.discPrice = 1;
    cases[2].line.money = 1004.99;
    cases[3].line.tax = 6.5;
    cases[3].line.costPrice = 9;
    int64_t purchase = 0, alone = 0, kept = 0;
    double cola0 = 0;
    std::map<int64_t, std::vector<double>> purchased, sold;
    {
        File f(DbOf(root));
        cola0 = Stock(f, "COSTSUM", 10301, 1);
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        std::vector<Line> lines;
        for (const auto& c : cases) lines.push_back(c.line);
        purchase = NewAndSave(a, "Purchase", {41, 10401, kEmpty, 1091.49, 0}, lines, 0).id;
        // preparing shows the cost the post will book, whatever the line said
        EXPECT_EQ(a.bill->PreparePostBill(purchase, false, "Purchase", false, false, false, true), nullptr);
        {
            auto detail = data::DataStreamReader(a.bill->GetBillData(purchase, nullptr)->data).ReadTable("BillDetail");
            for (const auto& c : cases) {
                ASSERT_TRUE(detail->Locate("BASEGOODSID", Variant(c.line.base)));
                EXPECT_NEAR(detail->Value("COSTPRICE").AsDoubleDef(0) * c.line.qty, c.stock, 0.00005 * c.line.qty)
                    << c.what;
            }
        }
        EXPECT_EQ(Post(a, purchase, "Purchase"), "");
        // A cola returned at 40.00 whose line says COSTPRICE 99.00, posted without a prepare and
        // after one that keeps the line's cost price: it comes back at the storehouse's 1.80.
        Line back{10301, 10301, 1, 40, 1};
        back.costPrice = 99;
        alone = NewAndSave(a, "SaleReturn", {110, 10404, 1, 40, 0}, {back}, 0).id;
        auto p = PostInfo(a, alone);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), "(no error)");
        kept = NewAndSave(a, "SaleReturn", {110, 10404, 1, 40, 0}, {back}, 0).id;
        EXPECT_EQ(a.bill->PreparePostBill(kept, false, "SaleReturn", false, false, false, false), nullptr);
        p = PostInfo(a, kept);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), "(no error)");
        purchased = ReportByGoods(a, "P_REPORT_PURCHASE_GOODS", {"SUM_WITHTAX", "SUM_TAX"});
        sold = ReportByGoods(a, "P_REPORT_SALE_GOODS", {"SUM_WITHTAX", "SUM_COST"});
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t g = c.line.base;
        EXPECT_NEAR(Stock(f, "COSTSUM", g, kEmpty), c.stock, 1e-9);
        EXPECT_NEAR(LineCost(f, purchase, g), c.stock, 1e-9);
        EXPECT_NEAR(f.N("SELECT DISCPRICE FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(purchase) +
                        " AND BASEGOODSID = " + std::to_string(g)),
                    c.discPrice, 1e-9);
        // 采购统计(按商品): the money less its tax is what the stock took
        ASSERT_EQ(purchased.count(g), 1u);
        EXPECT_NEAR(purchased[g][0] - purchased[g][1], c.stock, 1e-9);
    }
    EXPECT_NEAR(Booked(f, purchase, "1243"), 1084.99, 1e-9);
    EXPECT_NEAR(Booked(f, purchase, "2171"), 6.5, 1e-9);
    EXPECT_NEAR(Booked(f, purchase, "5401"), 0, 1e-9);
    for (int64_t r : {alone, kept}) {
        EXPECT_NEAR(LineCost(f, r, 10301), 1.8, 1e-9);
        EXPECT_NEAR(Booked(f, r, "1243"), 1.8, 1e-9);
        EXPECT_NEAR(Booked(f, r, "5401"), -1.8, 1e-9);
    }
    EXPECT_NEAR(Stock(f, "COSTSUM", 10301, 1), cola0 + 3.6, 1e-9);
    // 销售统计(按商品): the two returns, at the cost the books took
    ASSERT_EQ(sold.count(10301), 1u);
    EXPECT_NEAR(sold[10301][0], -80, 1e-9);
    EXPECT_NEAR(sold[10301][1], -3.6, 1e-9);
}

// The bills whose clerk enters the cost of what comes in keep it when posted from
// the bill window (prepared with the cost reload on): 2 cola at 30.00 come in at
// 60.00, never at the storehouse's 1.80 (a repair bill's line names no direction:
// posting gives it).
TEST(CostFigures, IncomingBillsKeepTheClerksCostWhenTheCostIsReloaded) {
    test::ServerRoot root;
    struct Case {
        const char* type;
        int64_t typeId, partner;
        int inout;
        int64_t bill = 0;
    } cases[] = {{"OverFlow", 1621, 0, 1},
                 {"RepairOverflow", 1634, 0, 0},
                 {"SendIn", 1626, 0, 1},
                 {"AngencyIn", 1628, 10401, 1}};
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        for (auto& c : cases) {
            Line cola{10301, 10301, 2, 5, c.inout};
            cola.costPrice = 30;
            c.bill = NewAndSave(a, c.type, {c.typeId, c.partner, 1, 10, 0}, {cola}, 0).id;
            EXPECT_EQ(a.bill->PreparePostBill(c.bill, false, c.type, true, false, false, true), nullptr) << c.type;
            auto lines = data::DataStreamReader(a.bill->GetBillData(c.bill, nullptr)->data).ReadTable("BillDetail");
            lines->First();
            EXPECT_NEAR(lines->Value("COSTPRICE").AsDoubleDef(0), 30, 1e-9) << c.type << ": prepared";
            EXPECT_EQ(Post(a, c.bill, c.type, false, true), "") << c.type;
        }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const auto& c : cases) {
        EXPECT_NEAR(LineCost(f, c.bill, 10301), 60, 1e-9) << c.type;
        EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM STOCKMOVE WHERE BILL_ID = " + std::to_string(c.bill)), 60, 1e-9)
            << c.type;
    }
}

// Preparing costs a bill by its stored type, whatever type the caller names: a
// sale of 2 cola carrying a cost of 30 goes out at the storehouse's 1.80 (3.60)
// also when prepared as an overflow, whose clerk's cost would stay.
TEST(CostFigures, APrepareCostsTheBillByItsStoredTypeNotTheNamedOne) {
    test::ServerRoot root;
    std::vector<std::pair<const char*, int64_t>> sales = {{"Sale", 0}, {"OverFlow", 0}};
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        for (auto& [named, bill] : sales) {
            Line cola{10301, 10301, 2, 5, -1};
            cola.costPrice = 30;
            bill = NewAndSave(a, "Sale", {109, 10404, 1, 10, 0}, {cola}, 0).id;
            EXPECT_EQ(a.bill->PreparePostBill(bill, false, named, true, false, false, true), nullptr) << named;
            auto lines = data::DataStreamReader(a.bill->GetBillData(bill, nullptr)->data).ReadTable("BillDetail");
            lines->First();
            EXPECT_NEAR(lines->Value("COSTPRICE").AsDoubleDef(0), 1.8, 1e-9) << named << ": prepared";
            EXPECT_EQ(Post(a, bill, "Sale", false, true), "") << named;
        }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const auto& [named, bill] : sales) {
        EXPECT_NEAR(f.N("SELECT COSTPRICE FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill)), 1.8, 1e-9)
            << named;
        EXPECT_NEAR(LineCost(f, bill, 10301), 3.6, 1e-9) << named;
    }
}

// Preparing shows a purchase line's cost as posting books it, worked in exact
// decimals: 8 typed as 10.01 with 10.00 freight cost 20.01, 2.50125 a unit,
// which is 2.5013 (in binary fractions the sum falls just below the half).
TEST(CostFigures, APurchaseLineIsPreparedAtTheCostPostingBooks) {
    test::ServerRoot root;
    int64_t purchase = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        Line crisps{10305, 10305, 8, 1.25, 1};
        crisps.discPrice = 1.25;
        crisps.money = 10.01;
        crisps.freight = 10;
        Head h{41, 10401, kEmpty, 10.01, 0};
        h.carrier = 10402;
        h.freight = 10;
        purchase = NewAndSave(a, "Purchase", h, {crisps}, 0).id;
        EXPECT_EQ(a.bill->PreparePostBill(purchase, false, "Purchase", false, false, false, true), nullptr);
        auto lines = data::DataStreamReader(a.bill->GetBillData(purchase, nullptr)->data).ReadTable("BillDetail");
        lines->First();
        EXPECT_EQ(lines->Value("COSTPRICE").AsCurrency().ToString(), "2.5013");
        EXPECT_EQ(Post(a, purchase, "Purchase"), "");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(f.N("SELECT COSTPRICE FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(purchase)), 2.5013, 1e-9);
    EXPECT_NEAR(LineCost(f, purchase, 10305), 20.01, 1e-9);
    EXPECT_NEAR(Stock(f, "COSTSUM", 10305, kEmpty), 20.01, 1e-9);
}

// A line sold below its cost is answered "BelowCostPrice" when the tip is asked
// for, and listed; a return to the vendor or a loss sells nothing, so whatever
// price their lines show, nothing of them is below cost.
TEST(CostFigures, OnlyALineSoldBelowItsCostIsBelowCost) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    const int64_t sale = NewAndSave(a, "Sale", {109, 10404, 1, 2, 0}, {{10301, 10301, 2, 1, -1}}, 0).id;
    Line lost{10301, 10301, 2, 0.5, -1};
    lost.discPrice = 0.5;
    const int64_t loss = NewAndSave(a, "Loss", {1622, 0, 1, 0, 0}, {lost}, 0).id;
    auto answer = a.bill->PreparePostBill(sale, false, "Sale", true, true, false, true);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->ErrorText, "BelowCostPrice");
    auto listed = a.bill->GetBelowCostPriceGoodsList(sale);
    ASSERT_NE(listed, nullptr);
    auto rows = data::DataStreamReader(listed->data).ReadTable("BillDetail");
    ASSERT_EQ(rows->RecordCount(), 1);
    rows->First();
    EXPECT_NEAR(rows->Value("COSTPRICE").AsDoubleDef(0), 1.8, 1e-9);
    EXPECT_EQ(a.bill->PreparePostBill(loss, false, "Loss", true, true, false, true), nullptr);
    auto none = a.bill->GetBelowCostPriceGoodsList(loss);
    EXPECT_TRUE(!none || none->data.empty()) << "nil";
    const int64_t back = NewAndSave(a, "PurchaseReturn", {107, 10401, 1, 1, 0}, {{10301, 10301, 1, 1, -1}}, 0).id;
    EXPECT_EQ(a.bill->PreparePostBill(back, false, "PurchaseReturn", true, true, false, true), nullptr);
    EXPECT_EQ(server.Stop(), 0);
}

// A line without the cost its type books stops the prepare with "No CostPrice"
// exactly when the list of such lines names it: an outgoing line left uncosted,
// every line of a type that costs every line, a count's goods only where their
// storehouse holds them at no cost; a purchase's incoming line is costed by its money.
TEST(CostFigures, APrepareStopsForALineWithoutACostExactlyWhenTheListNamesIt) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    struct Case {
        const char* what;
        const char* type;
        Head head;
        Line line;
        bool reloadCost;
        int listed;
    };
    const Case cases[] = {
        {"a sale left uncosted", "Sale", {109, 10404, 1, 3, 0}, {10301, 10301, 1, 3, -1}, false, 1},
        {"a sale costed", "Sale", {109, 10404, 1, 3, 0}, {10301, 10301, 1, 3, -1}, true, 0},
        {"a sale return left uncosted", "SaleReturn", {110, 10404, 1, 3, 0}, {10301, 10301, 1, 3, 1}, false, 1},
        {"a purchase", "Purchase", {41, 10401, 1, 2, 0}, {10301, 10301, 1, 2, 1}, false, 0},
        {"a count where the goods have a cost", "StockCheck", {1623, 0, 1}, {10301, 10301, 480, 0, 0}, false, 0},
        {"a count where they have none", "StockCheck", {1623, 0, kEmpty}, {10301, 10301, 5, 0, 0}, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = NewAndSave(a, c.type, c.head, {c.line}, 0).id;
        auto answer = a.bill->PreparePostBill(id, false, c.type, true, false, false, c.reloadCost);
        auto listed = a.bill->GetNoCostPriceGoodsList(id);
        int rows = 0;
        if (listed && !listed->data.empty()) {
            data::DataStreamReader r(listed->data);
            ASSERT_EQ(r.TableNames().size(), 1u);
            rows = r.ReadTable(r.TableNames().front())->RecordCount();
        }
        EXPECT_EQ(rows, c.listed);
        EXPECT_EQ(answer ? answer->ErrorText : "(may post)", c.listed ? "No CostPrice" : "(may post)");
    }
    EXPECT_EQ(server.Stop(), 0);
}

TEST(CostFigures, FreightBelowZeroIsRefused) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    Line cola{10301, 10301, 1, 2, 1}, water{10303, 10303, 1, 1, 1};
    Head h{41, 10401, 1, 3, 0};
    h.carrier = 10402;
    struct Case {
        const char* what;
        double freight, colaShare, waterShare;
        std::string message;
    } cases[] = {
        {"freight of -4.00", -4, -4, 0, "运费合计不能小于零，请检查!"},
        {"no freight, shares of 4.00 and -4.00", 0, 4, -4, "运费分摊不能小于零，请检查!"},
        {"freight of 2.00 shared as 6.00 and -4.00", 2, 6, -4, "运费分摊不能小于零，请检查!"},
    };
    for (const auto& c : cases) {
        h.freight = c.freight;
        cola.freight = c.colaShare;
        water.freight = c.waterShare;
        EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "Purchase", h, {cola, water}, 0); }), c.message) << c.what;
    }
    EXPECT_EQ(server.Stop(), 0);
    File f(DbOf(root));
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILLDETAIL WHERE TOTALMONEY3 < 0"), 0);
}

// 红冲 of a phone sold by mistake brings its serial number back into stock; a
// purchase whose number has been sold cannot be red-worded.
TEST(CostFigures, ARedWordBringsASoldSerialNumberBack) {
    const std::string sn1 = "860000000000001", sn4 = "860000000000004";
    test::ServerRoot root;
    int64_t sale = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        Line phone{10310, 10310, 1, 3299, -1};
        phone.serials = {sn1};
        sale = NewAndSave(a, "Sale", {109, 10404, 1, 3299, 0}, {phone}, 0).id;
        ASSERT_EQ(Post(a, sale, "Sale"), "");
        EXPECT_EQ(Post(a, sale, "Sale", true), "");
        // bought and sold: its purchase cannot take it out of stock again
        Line in{10310, 10310, 1, 2600, 1};
        in.serials = {sn4};
        const int64_t purchase = NewAndSave(a, "Purchase", {41, 10401, 1, 2600, 0}, {in}, 0).id;
        ASSERT_EQ(Post(a, purchase, "Purchase"), "");
        Line out{10310, 10310, 1, 3299, -1};
        out.serials = {sn4};
        ASSERT_EQ(Post(a, NewAndSave(a, "Sale", {109, 10404, 1, 3299, 0}, {out}, 0).id, "Sale"), "");
        EXPECT_EQ(Post(a, purchase, "Purchase", true), "序列号“" + sn4 + "”不在库存中！");
        auto p = PostInfo(a, purchase, true);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), "序列号“" + sn4 + "”已不在库存中，不能红冲！");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(sale)), 2);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10310 AND STOREHOUSEID = 1 AND SEQUENCECODE = '" +
                  sn1 + "'"),
              1);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10310"), 3);
    EXPECT_NEAR(Stock(f, "QTY", 10310, 1), 3, 1e-9);
}

// A bill of the same line for each of the goods in the empty storehouse, saved and
// posted (negative stock allowed); its id.
int64_t PostedToEmpty(Client& a, const int64_t (&goods)[4], const char* type, int64_t typeId, int64_t partner,
                      double qty, double price, int inout) {
    std::vector<Line> lines;
    for (int64_t g : goods) lines.push_back({g, g, qty, price, inout});
    const int64_t id = NewAndSave(a, type, {typeId, partner, kEmpty, 4 * qty * price, 0}, lines, 0).id;
    EXPECT_EQ(Post(a, id, type, false, true), "") << type;
    return id;
}

// A sale of 50 out of nothing at the purchase price 2.00 (100.00), then a
// purchase of 60 at 2.50 (150.00) that trues the 50 up by 25.00. Red-wording the
// purchase first puts the 50 short again and the sale's red word then leaves
// nothing; red-wording the sale first leaves the purchase alone, 60 at 150.00
// and nothing in 5401, and the purchase's red word then leaves nothing; by every
// costing method.
TEST(CostFigures, TheRedWordOfAShortSaleTakesBackItsTrueUp) {
    const int64_t goods[] = {10306, 10311, 10308, 10305};
    const char* methods[] = {"FIFO", "LIFO", "moving average", "batch"};
    test::ServerRoot root;
    double stock1243 = 0, cost5401 = 0;
    {
        File f(DbOf(root));
        for (int m = 0; m < 4; ++m)
            f.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(m) + " WHERE BASEGOODSID = " + std::to_string(goods[m]));
        f.Exec("UPDATE GOODS SET RECENTPRICE = 2 WHERE ID_ IN (10306, 10311, 10308, 10305)");
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
        stock1243 = Balance(f, "1243");
        cost5401 = Balance(f, "5401");
    }
    // Nothing held, nothing in a layer, 1243 and 5401 where they were, each bill's vouchers balanced.
    auto expectNothingLeft = [&](File& f, std::initializer_list<int64_t> bills) {
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(methods[m]);
            EXPECT_NEAR(Stock(f, "QTY", goods[m], kEmpty), 0, 1e-9);
            EXPECT_NEAR(Stock(f, "COSTSUM", goods[m], kEmpty), 0, 1e-9);
            EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(goods[m]) +
                          " AND STOREHOUSE_ID = 10502 AND (ABS(QTY) > 0.000001 OR COSTSUM <> 0)"),
                      0);
        }
        for (int64_t b : bills) {
            const int64_t copy = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(b)).AsInt64Def(0);
            EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID IN (" + std::to_string(b) +
                            ", " + std::to_string(copy) + ")"),
                        0, 1e-9);
        }
        EXPECT_NEAR(Balance(f, "5401"), cost5401, 1e-9);
        EXPECT_NEAR(Balance(f, "1243"), stock1243, 1e-9);
    };
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        const int64_t sale = PostedToEmpty(a, goods, "Sale", 109, 10404, 50, 4, -1);
        const int64_t purchase = PostedToEmpty(a, goods, "Purchase", 41, 10401, 60, 2.5, 1);
        EXPECT_EQ(Post(a, purchase, "Purchase", true, true), "");
        EXPECT_EQ(Post(a, sale, "Sale", true, true), "");
        EXPECT_EQ(server.Stop(), 0);
        File f(DbOf(root));
        expectNothingLeft(f, {sale, purchase});
    }
    int64_t sale = 0, purchase = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        sale = PostedToEmpty(a, goods, "Sale", 109, 10404, 50, 4, -1);
        purchase = PostedToEmpty(a, goods, "Purchase", 41, 10401, 60, 2.5, 1);
        EXPECT_EQ(Post(a, sale, "Sale", true, true), "");
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        File f(DbOf(root));
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(methods[m]);
            EXPECT_NEAR(Stock(f, "QTY", goods[m], kEmpty), 60, 1e-9);
            EXPECT_NEAR(Stock(f, "COSTSUM", goods[m], kEmpty), 150, 1e-9);
            EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = " + std::to_string(goods[m]) +
                          " AND STOREHOUSE_ID = 10502 AND QTY < -0.000001"),
                      0);
        }
        const int64_t copy = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(sale)).AsInt64Def(0);
        EXPECT_NEAR(Booked(f, sale, "5401") + Booked(f, copy, "5401") + Booked(f, purchase, "5401"), 0, 1e-9);
        EXPECT_NEAR(Balance(f, "1243"), stock1243 + 600, 1e-9);
    }
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    {
        Client a(server.Port());
        EXPECT_EQ(Post(a, purchase, "Purchase", true, true), "");
    }
    EXPECT_EQ(server.Stop(), 0);
    File f(DbOf(root));
    expectNothingLeft(f, {sale, purchase});
}

// Returns at eleven-digit unit costs into a storehouse short of the goods (bought at
// a price of 4 decimals, sold beyond what was bought, part of it returned): each
// return line carries what its bill booked to 5401, to the 1/10000, by every costing
// method, so the bill, the reports and the vouchers agree.
TEST(CostFigures, AReturnAtAnElevenDigitCostCarriesWhatItsVouchersBooked) {
    const int64_t goods[] = {10306, 10311, 10308};
    struct Case {
        double bought, price, sold, returned;
    } cases[] = {{3, 33333333332.33, 7, 5}, {5, 19999999999.77, 7, 4}, {1, 99999999998.99, 7, 2.25}};
    test::ServerRoot root;
    {
        File f(DbOf(root));
        for (int m = 0; m < 3; ++m)
            f.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(m) + " WHERE BASEGOODSID = " + std::to_string(goods[m]));
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
    }
    std::vector<int64_t> returns;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        for (const auto& c : cases)
            for (const int64_t g : goods) {
                Line bought{g, g, c.bought, c.price, 1};
                bought.money = std::round(c.bought * c.price * 100) / 100;
                const int64_t purchase = NewAndSave(a, "Purchase", {41, 10401, kEmpty, *bought.money, 0}, {bought}, 0).id;
                EXPECT_EQ(Post(a, purchase, "Purchase", false, true), "");
                const int64_t sale = NewAndSave(a, "Sale", {109, 10404, kEmpty, c.sold * 2, 0}, {{g, g, c.sold, 2, -1}}, 0).id;
                EXPECT_EQ(Post(a, sale, "Sale", false, true), "");
                const int64_t back =
                    NewAndSave(a, "SaleReturn", {110, 10404, kEmpty, c.returned * 2, 0}, {{g, g, c.returned, 2, 1}}, 0).id;
                EXPECT_EQ(Post(a, back, "SaleReturn", false, true), "");
                returns.push_back(back);
            }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const int64_t back : returns) {
        SCOPED_TRACE(back);
        EXPECT_EQ(f.N("SELECT SUM(D.COSTSUM) + (SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON "
                      "A.ID_ = C.ACCOUNT_ID WHERE C.BILL_ID = D.BILL_ID AND A.CODE_ = '5401') FROM BILLDETAIL D WHERE "
                      "D.BILL_ID = " + std::to_string(back) + " GROUP BY D.BILL_ID"),
                  0);
    }
}
