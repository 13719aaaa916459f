// A line's money, tax and discounted price are the server's own, through the
// real qxServer on a copy of the demo database: lines whose money does not
// follow from quantity, price, discount and tax rate are refused at save and at
// post, a typed money keeps the price that follows from it, tax and discounted
// price are put right; a long delta is refused before anything of it is
// written. Figures are worked by hand and read from the database file after the
// server stopped.
#include <gtest/gtest.h>

#include <filesystem>

#include "qxBillTestClient.h"
#include "qxDataStream.h"

using namespace qx;

namespace {

using test::Booked;
using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::HeadValue;
using test::Line;
using test::NewAndSave;
using test::Post;
using test::PostInfo;
using test::ServerMessage;

// Demo data: cola (10301, FIFO, 1.80 a can in storehouse 1), water (10303);
// vendor 10401, customer 10404.

Line Cola(double qty, double price, int inout) { return {10301, 10301, qty, price, inout}; }

// A new purchase of `count` lines as a bill window sends it, its id in billId:
// the lines are copies of the first, the fourth is as given.
remoting::Binary LongPurchase(Client& a, int64_t& billId, const Line& line, const Line& fourth, int count) {
    std::unique_ptr<services::BillInfo> info;
    auto names = test::Tables();
    auto tables = a.bill->NewBill("Purchase", info, &names);
    billId = info->BillId;
    auto few = test::Deltas(*tables, billId, {41, 10401, 1, 120000, 0}, {line, line, line, fourth}, 0);
    data::DataStreamReader r(few.data);
    data::Delta head = r.ReadDelta("Bill"), lines = r.ReadDelta("BillDetail");
    const size_t id = static_cast<size_t>(lines.IndexOf("ID_"));
    const data::DeltaChange copy = lines.changes.front();
    while (static_cast<int>(lines.changes.size()) < count) {
        lines.changes.push_back(copy);
        lines.changes.back().newValues[id] = Variant(int64_t(test::nextRowId++));
    }
    data::DataStreamWriter w;
    w.WriteDelta(head);
    w.WriteDelta(lines);
    return remoting::Binary(w.Finish());
}

double LineValue(File& f, int64_t bill, const char* column) {
    return f.N(std::string("SELECT ") + column + " FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill));
}

}  // namespace

TEST(LineFigures, ALinesMoneyTaxAndDiscountedPriceAreTheServersOwn) {
    test::ServerRoot root;
    int64_t taxed = 0, typed = 0, discounted = 0, wrongDraft = 0, untaxedDraft = 0, bigDraft = 0, nearFull = 0,
            owing = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        const std::string mismatch1 = "第 1 行明细的金额与数量、单价不符，不能保存！";
        Line one = Cola(10, 5, -1);
        one.money = 1;
        Line second = Cola(10, 5, -1);
        second.money = 51;
        Line undiscounted = Cola(10, 5, -1);
        undiscounted.disc = 90;
        undiscounted.money = 50;
        Line untaxed = Cola(10, 5, -1);
        untaxed.taxRate = 13;  // 56.50 with its tax
        untaxed.money = 50;
        struct Case {
            const char* what;
            std::vector<Line> lines;
            std::string message;
        } cases[] = {
            {"10 at 5.00 sent as 1.00", {one}, mismatch1},
            {"the second line 0.10 over ten at 5.00", {Cola(1, 5, -1), second},
             "第 2 行明细的金额与数量、单价不符，不能保存！"},
            {"a discount of 90 % left out of the money", {undiscounted}, mismatch1},
            {"13 % tax left out of the money", {untaxed}, mismatch1},
            // figures beyond what the books keep, named in the system's words, never the engine's
            {"1,000,000 at 500,000,000.00", {Cola(1000000, 500000000, -1)},
             "第 1 行明细的金额“500000000000000”超出允许的范围（最大 99999999999），不能保存！"},
            {"a quantity of 10^13", {Cola(1, 5, -1), Cola(1e13, 0, -1)},
             "第 2 行明细的数量“10000000000000”超出允许的范围（最大 999999999999.99），不能保存！"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "Sale", {109, 10404, 1, 50, 0}, c.lines, 0); }), c.message)
                << c.what;
        EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "Receive", {1608, 10404, 1, 0, 5e14}, {}, 0); }),
                  "单据的本次收付款“500000000000000”超出允许的范围（最大 999999999999.99），不能保存！");

        // 10 cans at 5.00 with 13 % tax sent without tax: 56.50, of it 6.50 tax.
        Line withTax = Cola(10, 5, -1);
        withTax.taxRate = 13;
        withTax.money = 56.5;
        taxed = NewAndSave(a, "Sale", {109, 10404, 1, 56.5, 0}, {withTax}, 0).id;
        EXPECT_EQ(HeadValue(a, taxed, "TAXMONEY").AsCurrency(), Currency::FromDouble(6.5));
        EXPECT_EQ(Post(a, taxed, "Sale"), "");
        // 300 bottles of water for 1000.00 typed: the price 3.3333 follows from it (300 at
        // 3.3333 would be 999.99), the money stays.
        Line bought{10303, 10303, 300, 3.3333, 1};
        bought.discPrice = 3.3333;
        bought.money = 1000;
        typed = NewAndSave(a, "Purchase", {41, 10401, 1, 1000, 0}, {bought}, 0).id;
        EXPECT_EQ(HeadValue(a, typed, "TOTALMONEY").AsCurrency(), Currency::FromDouble(1000));
        EXPECT_EQ(Post(a, typed, "Purchase"), "");
        // 10 at 5.00 less 10 %: 45.00 with a discounted price of 4.50, whatever was sent for it.
        Line off = Cola(10, 5, -1);
        off.disc = 90;
        off.discPrice = 4;
        off.money = 45;
        discounted = NewAndSave(a, "Sale", {109, 10404, 1, 45, 0}, {off}, 0).id;
        // Two drafts that become drafts of the older client below.
        wrongDraft = NewAndSave(a, "Sale", {109, 10404, 1, 50, 0}, {Cola(10, 5, -1)}, 0).id;
        bigDraft = NewAndSave(a, "Sale", {109, 10404, 1, 50, 0}, {Cola(10, 5, -1)}, 0).id;
        nearFull = NewAndSave(a, "Purchase", {41, 10401, 1, 0, 0}, {Cola(100, 999999999, 1)}, 0).id;
        owing = NewAndSave(a, "Sale", {109, 10406, 1, 500, 0}, {Cola(10, 50, -1)}, 0).id;
        untaxedDraft = NewAndSave(a, "Sale", {109, 10404, 1, 56.5, 0}, {withTax}, 0).id;
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        // Saved before the server checked lines: a money of 1.00 for 50.00, a 13 % line without
        // its tax; and the posted sale's line as an older client sent it (it keeps what it booked).
        File f(DbOf(root));
        f.Exec("UPDATE BILLDETAIL SET TOTALMONEY = 1 WHERE BILL_ID = " + std::to_string(wrongDraft));
        f.Exec("UPDATE BILLDETAIL SET TAX = 0 WHERE BILL_ID = " + std::to_string(untaxedDraft));
        f.Exec("UPDATE BILLDETAIL SET TAX = 0 WHERE BILL_ID = " + std::to_string(taxed));
        // a draft's price beyond the range, a storehouse whose cola and a customer whose
        // receivable are worth nearly all the books' money can hold (922,337,203,685,477.5807)
        f.Exec("UPDATE BILLDETAIL SET PRICE = 50000000000000 WHERE BILL_ID = " + std::to_string(bigDraft));
        f.Exec("UPDATE STOCK SET COSTSUM = 922300000000000 WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1");
        f.Exec("UPDATE PARTNERFINACIAL SET RECIEVE = 922337203685000, REMAIN = 922337203685000 WHERE PARTNER_ID = "
               "10406");
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // the bill's own figures hold, a running sum would not: refused naming whose sum and the figures
        auto full = PostInfo(a, nearFull);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&full); }),
                  "商品“可口可乐”在仓库“总仓库”的库存成本“922300000000000”加上“99999999900”超出允许的范围（最大 "
                  "922337203685477.5807），不能审核！");
        EXPECT_EQ(Post(a, owing, "Sale"),
                  "往来单位“华联商贸”的应收款“922337203685000”加上本单的“500”超出允许的范围（最大 "
                  "922337203685477.5807），不能审核！");
        const std::string refused = "第 1 行明细的金额与数量、单价不符，不能审核！";
        EXPECT_EQ(Post(a, wrongDraft, "Sale"), refused);
        auto p = PostInfo(a, wrongDraft);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), refused);
        EXPECT_EQ(Post(a, untaxedDraft, "Sale"), "");
        const std::string beyond = "第 1 行明细的单价“50000000000000”超出允许的范围（最大 999999999999.99），不能审核！";
        EXPECT_EQ(Post(a, bigDraft, "Sale"), beyond);
        auto big = PostInfo(a, bigDraft);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&big); }), beyond);
        EXPECT_EQ(Post(a, taxed, "Sale", true), "");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(LineValue(f, taxed, "TOTALMONEY"), 56.5, 1e-9);
    EXPECT_NEAR(Booked(f, taxed, "1131"), 56.5, 1e-9);
    EXPECT_NEAR(Booked(f, taxed, "2171"), -6.5, 1e-9);
    EXPECT_NEAR(Booked(f, taxed, "5101"), -50, 1e-9);
    EXPECT_NEAR(Booked(f, taxed, "5401"), 18, 1e-9);
    // its red word takes back what it booked
    const int64_t copy = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(taxed)).AsInt64Def(0);
    for (const char* account : {"1131", "2171", "5101", "5401", "1243"})
        EXPECT_NEAR(Booked(f, taxed, account) + Booked(f, copy, account), 0, 1e-9) << account;
    EXPECT_NEAR(LineValue(f, typed, "TOTALMONEY"), 1000, 1e-9);
    EXPECT_NEAR(LineValue(f, typed, "DISCPRICE"), 3.3333, 1e-9);
    EXPECT_NEAR(Booked(f, typed, "2121"), -1000, 1e-9);
    EXPECT_NEAR(LineValue(f, discounted, "DISCPRICE"), 4.5, 1e-9);
    EXPECT_NEAR(LineValue(f, untaxedDraft, "TAX"), 6.5, 1e-9);
    EXPECT_NEAR(Booked(f, untaxedDraft, "2171"), -6.5, 1e-9);
    EXPECT_NEAR(Booked(f, untaxedDraft, "5101"), -50, 1e-9);
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(wrongDraft)), 0);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID = " + std::to_string(wrongDraft)), 0);
    for (const int64_t refused : {bigDraft, nearFull, owing})
        EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(refused)), 0);
}

// A draft of 30,000 lines whose fourth line is wrong: the save is refused by that
// line before any line is written, so the account set's file keeps its size.
TEST(LineFigures, ALongDeltaIsRefusedBeforeAnyOfItIsWritten) {
    test::ServerRoot root;
    const auto db = DbOf(root);
    int64_t pageSize = 0;
    {
        File f(db);
        pageSize = f.Q("SELECT MON$PAGE_SIZE FROM MON$DATABASE").AsInt64Def(0);
    }
    const auto sizeBefore = std::filesystem::file_size(db);
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        try {
            Line boxRate = Cola(1, 2, 1), over = Cola(1, 2, 1);
            boxRate.rate = 24;
            over.money = 2.5;
            int64_t rateBill = 0, moneyBill = 0;
            // Each step a session of its own: building a draft may outlast a session left idle.
            Client first(server.Port());
            auto rateDeltas = LongPurchase(first, rateBill, Cola(1, 2, 1), boxRate, 30000);
            Client second(server.Port());
            auto moneyDeltas = LongPurchase(second, moneyBill, Cola(1, 2, 1), over, 30000);
            Client saver(server.Port());
            EXPECT_EQ(ServerMessage([&] { saver.bill->SaveBillData(rateBill, &rateDeltas, true); }),
                      "第 4 行明细的单位换算率与商品资料不符，不能保存！");
            EXPECT_EQ(ServerMessage([&] { saver.bill->SaveBillData(moneyBill, &moneyDeltas, true); }),
                      "第 4 行明细的金额与数量、单价不符，不能保存！");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << root.Log();
        }
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
    EXPECT_LE(std::filesystem::file_size(db), sizeBefore + 32 * static_cast<uintmax_t>(pageSize));
    File f(db);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 41 AND TOTALMONEY = 120000"), 0);
}

// An update that carries only some fields of a saved line is checked with the
// line's stored fields: 2 at 3.00 (6.00) sent as ID_, BILL_ID and QTY 200 is
// refused at save, with its money it is saved; a purchase line turned outgoing
// is refused by its direction. What is stored stays as it was.
TEST(LineFigures, AnUpdateCarryingSomeFieldsIsCheckedWithTheStoredLine) {
    test::ServerRoot root;
    int64_t sale = 0, purchase = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        sale = NewAndSave(a, "Sale", {109, 10404, 1, 6, 0}, {Cola(2, 3, -1)}, 0).id;
        purchase = NewAndSave(a, "Purchase", {41, 10401, 1, 6, 0}, {Cola(2, 3, 1)}, 0).id;
        auto update = [&](int64_t bill, std::vector<std::pair<const char*, std::pair<Variant, Variant>>> fields) {
            auto lines = data::DataStreamReader(a.bill->GetBillData(bill, nullptr)->data).ReadTable("BillDetail");
            lines->First();
            data::Delta d;
            d.name = "BillDetail";
            data::DeltaChange c;
            c.kind = data::ChangeKind::Update;
            fields.insert(fields.begin(), {"BILL_ID", {Variant(bill), Variant(bill)}});
            fields.insert(fields.begin(), {"ID_", {lines->Value("ID_"), lines->Value("ID_")}});
            for (const auto& [name, values] : fields) {
                d.fields.push_back({name, std::string(name) == "QTY" ? data::DataType::Double
                                          : std::string(name) == "TOTALMONEY" ? data::DataType::Currency
                                                                              : data::DataType::Int64});
                c.oldValues.push_back(values.first);
                c.newValues.push_back(values.second);
            }
            d.changes.push_back(c);
            data::DataStreamWriter w;
            w.WriteDelta(d);
            remoting::Binary deltas(w.Finish());
            return ServerMessage([&] { a.bill->SaveBillData(bill, &deltas, false); });
        };
        const Variant two(2.0), hundreds(200.0);
        EXPECT_EQ(update(sale, {{"QTY", {two, hundreds}}}), "第 1 行明细的金额与数量、单价不符，不能保存！");
        EXPECT_EQ(update(purchase, {{"INOUT", {Variant(int64_t(1)), Variant(int64_t(-1))}}}),
                  "第 1 行明细的出入库方向与单据类型不符，不能保存！");
        EXPECT_EQ(update(purchase, {{"QTY", {two, hundreds}},
                                    {"TOTALMONEY", {Variant(Currency::FromInt(6)), Variant(Currency::FromInt(600))}}}),
                  "(no error)");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(LineValue(f, sale, "QTY"), 2, 1e-9);
    EXPECT_NEAR(LineValue(f, sale, "TOTALMONEY"), 6, 1e-9);
    EXPECT_NEAR(LineValue(f, purchase, "INOUT"), 1, 1e-9);
    EXPECT_NEAR(LineValue(f, purchase, "QTY"), 200, 1e-9);
    EXPECT_NEAR(f.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + std::to_string(purchase)), 600, 1e-9);
}

// Figures at the limits, worked in exact decimals on what is stored. A purchase line of
// 99,999,999,999.00 (what a line may carry), as 1.5 at 66,666,666,666.00 or as 13 at
// 7,692,307,692.2308 (99,999,999,999.0004, its money the cent that rounds to), saves,
// prepares and posts at that cost. A line one cent beyond is refused by its number, the line of
// a one-line bill whose money and tax make 1,000,000,000,000.01 too (not by the head's
// total it makes). A purchase whose head would carry 1,099,999,999,989.00, eleven lines at
// the line's limit sent under a head of 0.00, is refused at save by the head's money as the
// server sums it, and nothing of it is kept.
TEST(LineFigures, WhatASaveKeepsAtTheLimitPostsAndALineOrHeadBeyondItIsNotKept) {
    test::ServerRoot root;
    struct Case {
        double qty, price;
        int64_t bill = 0;
    } cases[] = {{1.5, 66666666666}, {13, 7692307692.2308}};
    int64_t beyond = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        for (auto& c : cases) {
            Line water{10303, 10303, c.qty, c.price, 1};
            water.money = 99999999999;
            c.bill = NewAndSave(a, "Purchase", {41, 10401, 1, 99999999999, 0}, {water}, 0).id;
            EXPECT_EQ(Post(a, c.bill, "Purchase"), "") << c.qty;
        }
        Line cent = Cola(1, 99999999999.01, 1);
        Line taxed = Cola(1, 854700854700.86, -1);
        taxed.tax = 145299145299.15;  // 17 %: 1,000,000,000,000.01 with its tax
        EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "Purchase", {41, 10401, 1, 99999999999.01, 0}, {cent}, 0); }),
                  "第 1 行明细的金额“99999999999.01”超出允许的范围（最大 99999999999），不能保存！");
        EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "Sale", {109, 10404, 1, 1000000000000.01, 0}, {taxed}, 0); }),
                  "第 1 行明细的金额“1000000000000.01”超出允许的范围（最大 99999999999），不能保存！");
        std::unique_ptr<services::BillInfo> info;
        auto names = test::Tables();
        auto tables = a.bill->NewBill("Purchase", info, &names);
        beyond = info->BillId;
        auto elevenTimes = test::Deltas(*tables, beyond, {41, 10401, 1, 0, 0},
                                        std::vector<Line>(11, Cola(1, 99999999999, 1)), 0);
        EXPECT_EQ(ServerMessage([&] { a.bill->SaveBillData(beyond, &elevenTimes, true); }),
                  "单据的金额“1099999999989”超出允许的范围（最大 999999999999.99），不能保存！");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qty);
        const std::string bill = std::to_string(c.bill);
        EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + bill), 1);
        EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + bill + " AND COSTSUM = 99999999999"), 1);
        EXPECT_EQ(f.N("SELECT SUM(C.DEBIT - C.CREDIT) - 99999999999 FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = "
                      "C.ACCOUNT_ID WHERE C.BILL_ID = " + bill + " AND A.CODE_ = '1243'"),
                  0);
    }
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(beyond)), 0);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(beyond)), 0);
}

// Stock sold short three times at a cost of exactly 999,999,999,999.99 a unit (the
// goods' purchase price; one goods costed by layers, one at the average): the fourth
// sale goes out at what the first three left, exactly, and posts; every sale books
// 999,999,999,999.99 to 5401 and the storehouse holds -4 worth -3,999,999,999,999.96.
TEST(LineFigures, AFourthSaleIntoShortStockAtTheLimitPostsAtTheExactCost) {
    test::ServerRoot root;
    const int64_t store = 10502;  // holds none of the two
    const int64_t goods[] = {10306, 10308};
    {
        File f(DbOf(root));
        f.Exec("UPDATE GOODS SET COSTECC = 0, RECENTPRICE = 999999999999.99 WHERE ID_ = 10306");
        f.Exec("UPDATE GOODS SET COSTECC = 2, RECENTPRICE = 999999999999.99 WHERE ID_ = 10308");
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '1' WHERE NAME_ = 'CanNegtiveStock'");
        ASSERT_EQ(f.N("SELECT COUNT(*) FROM STOCK WHERE GOODSID IN (10306, 10308) AND STOREHOUSE_ID = 10502 AND "
                      "(QTY <> 0 OR COSTSUM <> 0)"),
                  0);
    }
    std::vector<int64_t> sales;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        for (const int64_t g : goods)
            for (int i = 1; i <= 4; ++i) {
                sales.push_back(NewAndSave(a, "Sale", {109, 10404, store, 1, 0}, {{g, g, 1, 1, -1}}, 0).id);
                EXPECT_EQ(Post(a, sales.back(), "Sale", false, true), "") << g << " sale " << i;
            }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (const int64_t bill : sales) {
        SCOPED_TRACE(bill);
        const std::string b = std::to_string(bill);
        EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + b), 1);
        EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + b +
                      " AND COSTSUM = 999999999999.99 AND COSTPRICE = 999999999999.99"),
                  1);
        EXPECT_EQ(f.N("SELECT SUM(C.DEBIT - C.CREDIT) - 999999999999.99 FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = "
                      "C.ACCOUNT_ID WHERE C.BILL_ID = " + b + " AND A.CODE_ = '5401'"),
                  0);
    }
    for (const int64_t g : goods)
        EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK WHERE GOODSID = " + std::to_string(g) +
                      " AND STOREHOUSE_ID = 10502 AND QTY = -4 AND COSTSUM = -3999999999999.96"),
                  1)
            << g;
}
