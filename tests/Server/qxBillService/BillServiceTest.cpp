// The bill service on the real qxServer with a copy of the demo database: the
// road of one bill (new, save with a code, prepare, post, red word), the
// refusals, and many clients saving and posting at once. Figures are read from
// the database file after the server stopped (the embedded engine gives the
// file to one process at a time).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>

#include "qxDataStream.h"
#include "qxDateTime.h"
#include "qxFormat.h"
#include "qxLibrary_Intf.h"
#include "qxBillTestClient.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::ServerMessage;

using test::Deltas;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::PostInfo;
using test::Saved;
using test::Tables;

// One snapshot of cola (10301) and water (10303) in storehouse 1, what is owed to vendor 10401,
// and the balance of account 1001. Cola is held twice, as the STOCK total and as the sum of its
// STOCK_BATCH layers, so a test can see whether the two still agree.
struct Figures {
    double colaQty, colaCost, waterQty, waterCost, payable, cash, layersQty, layersCost;
};
// The result is filled by position, so the queries must stay in the order of the fields of
// Figures; a swapped pair would still compile. The tests compare two snapshots and do not rely on
// the absolute demo values.
Figures Read(File& f) {
    auto n = [&](const std::string& s) { return f.N(s); };
    return {n("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"),
            n("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"),
            n("SELECT QTY FROM STOCK WHERE GOODSID = 10303 AND STOREHOUSE_ID = 1"),
            n("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10303 AND STOREHOUSE_ID = 1"),
            n("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401"),
            n("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '1001'"),
            n("SELECT SUM(QTY) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"),
            n("SELECT SUM(COSTSUM) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1")};
}

}  // namespace

// Runs in turns of file and server: snapshot, save and post, check the rise, red word, check the
// return. Each turn has its own scope, so the database file is closed before the next server
// starts and the server has stopped before the file is opened again.
TEST(BillService, PurchaseSavedCodedPostedAndRedWordedReturnsEveryValue) {
    test::ServerRoot root;
    Figures start;
    {
        File f(DbOf(root));
        start = Read(f);
    }
    Saved saved;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // Client b sends nothing. It is there to show that a's post reaches another logged-in
        // client.
        Client a(server.Port()), b(server.Port());
        // cola FIFO and water at moving average, 50.00 of 105.60 paid cash
        saved = NewAndSave(a, "Purchase", {41, 10401, 1, 105.6, 50},
                           {{10301, 10301, 24, 2.0, 1}, {10303, 10303, 48, 1.2, 1}}, 50);
        // The counter starts at 0001 because each test root holds a fresh copy of the database and
        // this is the first purchase coded today.
        EXPECT_EQ(saved.code, "CG-" + FormatDateTime("yyyymmdd", Now()) + "-0001");
        // A null answer means that nothing stands in the way of the post; otherwise the returned
        // object carries the reason in ErrorText.
        EXPECT_EQ(a.bill->PreparePostBill(saved.id, false, "Purchase", true, false, false, true), nullptr);
        auto post = PostInfo(a, saved.id);
        a.bill->PostBill(&post);
        EXPECT_EQ(b.Receive(1500ms), 1) << "one partner-changed notice";
        ASSERT_FALSE(b.inbox->texts.empty());
        EXPECT_NE(b.inbox->texts.front().find("10401"), std::string::npos);
        EXPECT_EQ(server.Stop(), 0);
    }
    {
        File f(DbOf(root));
        Figures now = Read(f);
        // The rises follow from the two lines: 24 at 2.00 is 48.00 of cola and 48 at 1.20 is 57.60
        // of water, together 105.60. With 50.00 paid, the payable rises by 55.60 and the cash
        // falls by 50.00.
        EXPECT_DOUBLE_EQ(now.colaQty, start.colaQty + 24);
        EXPECT_NEAR(now.colaCost, start.colaCost + 48, 1e-4);
        EXPECT_NEAR(now.layersCost, now.colaCost, 1e-4);
        EXPECT_DOUBLE_EQ(now.waterQty, start.waterQty + 48);
        EXPECT_NEAR(now.waterCost, start.waterCost + 57.6, 1e-4);
        EXPECT_NEAR(now.payable, start.payable + 55.6, 1e-4);
        EXPECT_NEAR(now.cash, start.cash - 50, 1e-4);
        const std::string id = std::to_string(saved.id);
        // Debits of 155.60 are the 105.60 of goods plus the 50.00 paid. The payment is booked as a
        // debit of its own and is not netted against the goods, which would leave 105.60.
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) FROM CREDENCE WHERE BILL_ID = " + id), 155.6, 1e-4);
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + id), 0, 1e-9);
        EXPECT_EQ(f.Q("SELECT CODE_ FROM BILL WHERE ID_ = " + id).AsString(), saved.code);
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        EXPECT_EQ(a.bill->PreparePostBill(saved.id, true, "Purchase", true, false, false, true), nullptr);
        auto red = PostInfo(a, saved.id, true);
        a.bill->PostBill(&red);
        // The same request is sent again to show that a bill takes one red word only. The message
        // goes on with the time of the first one, so just its beginning is compared.
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&red); }).rfind("此单已被红冲！红冲时间 \"", 0), 0u);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    Figures back = Read(f);
    EXPECT_DOUBLE_EQ(back.colaQty, start.colaQty);
    // The tolerance is tighter here than after the post: a red word has to give back the booked
    // amounts themselves, not figures worked out anew that may differ by a rounding.
    EXPECT_NEAR(back.colaCost, start.colaCost, 1e-9);
    EXPECT_NEAR(back.layersQty, start.layersQty, 1e-9);
    EXPECT_NEAR(back.layersCost, start.layersCost, 1e-9);
    EXPECT_DOUBLE_EQ(back.waterQty, start.waterQty);
    EXPECT_NEAR(back.waterCost, start.waterCost, 1e-9);
    EXPECT_NEAR(back.payable, start.payable, 1e-9);
    EXPECT_NEAR(back.cash, start.cash, 1e-9);
    const std::string id = std::to_string(saved.id);
    // The red word leaves two bills: the original goes to status 2, and a copy in status 1 points
    // back to it through SPECIAL_ID and carries its code with a suffix.
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id).AsInt64(), 2);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE SPECIAL_ID = " + id).AsInt64(), 1);
    EXPECT_EQ(f.Q("SELECT CODE_ FROM BILL WHERE SPECIAL_ID = " + id).AsString(), saved.code + "-红冲");
    // Nets each account over the bill and its copy and takes the largest net. As the vouchers
    // balance, the nets add up to zero, so if the largest is zero no account can be left below
    // zero either.
    EXPECT_NEAR(f.N("SELECT COALESCE(SUM(C.DEBIT - C.CREDIT), 0) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID "
                    "WHERE B.ID_ = " + id + " OR B.SPECIAL_ID = " + id + " GROUP BY C.ACCOUNT_ID "
                    "ORDER BY 1 DESC ROWS 1"),
                0, 1e-9);
}

// One road through the service for each costing method, worked by hand.
// Cola in storehouse 1 starts as one layer L0 of 480 at 1.80 (864.00).
// 1. Purchase 100 at 2.50 less 20 % (2.00): layer L1 100 at 2.00; total 234.00
//    with 34.00 tax, 100.00 paid cash: payable + 134, Dr 1243 200, Dr 2171 34.
// 2. Sale 80 (naming L1) + 420 at 3.00, 500.00 paid cash: cost X by method.
// 3. Red word of the sale: stock, layers, balances and cash as after 1.
// 4. Purchase return 50 at 2.00 on credit (naming L1): cost R by method.
TEST(BillService, PurchaseSaleRedWordAndReturnKeepHandWorkedFiguresByEveryCostingMethod) {
    // The sale's 80 and 420 split like this. FIFO: 80 and 400 from L0, then 20 from L1. LIFO: 80
    // and 20 from L1, then 400 from L0. Batch: 80 from L1, then 420 from L0. The average is 1064 /
    // 580 = 1.83448, times 500 for the sale and times 50 for the return. The layer columns show
    // the state after the red word and the return; for the average they are zero and not checked.
    struct Case {
        int method;
        double saleCost, returnCost;
        double l0Qty, l0Cost, l1Qty, l1Cost;  // layers at the end (layered methods)
    } cases[] = {
        {0, 904, 90, 430, 774, 100, 200},       // FIFO: 144 + 720 + 40; return from L0
        {1, 920, 100, 480, 864, 50, 100},       // LIFO: 160 + 40 + 720; return from L1
        {2, 917.2414, 91.7241, 0, 0, 0, 0},     // average: 1064 / 580 a unit
        {3, 916, 100, 480, 864, 50, 100},       // batch: 160 from L1, 756 from L0 (FIFO)
    };
    // Each method gets its own copy of the database, since the posts of one run would change the
    // layers the next one starts from.
    for (const auto& c : cases) {
        SCOPED_TRACE("costing method " + std::to_string(c.method));
        test::ServerRoot root;
        int64_t l0 = 0;
        double payable = 0, recieve = 0, cash = 0, stock1243 = 0;
        // Reads an account's balance for shop 2 alone, whereas Read above takes account 1001
        // without naming a shop.
        auto account = [](File& f, const char* code) {
            return f.N(std::string("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '") + code +
                       "' AND SHOP_ID = 2");
        };
        {
            File f(DbOf(root));
            // The costing method is set straight in the file while no server runs, and for cola
            // only. The worked figures hold only if cola starts as a single layer of 480, which is
            // why that is asserted before anything is booked.
            f.Exec("UPDATE GOODS SET COSTECC = " + std::to_string(c.method) + " WHERE BASEGOODSID = 10301");
            ASSERT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 1);
            l0 = f.Q("SELECT ID_ FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1").AsInt64();
            ASSERT_DOUBLE_EQ(f.N("SELECT QTY FROM STOCK_BATCH WHERE ID_ = " + std::to_string(l0)), 480);
            payable = f.N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401");
            recieve = f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404");
            cash = account(f, "1001");
            stock1243 = account(f, "1243");
        }
        Saved purchase;
        {
            test::ServerProcess server(root);
            ASSERT_TRUE(server.WaitListening()) << root.Log();
            Client a(server.Port());
            // 2.50 at 80 percent is 2.00. The line carries both the percentage and the discounted
            // price, and the head must include the tax: 100 at 2.00 plus 34.00 is 234.00.
            Line bought{10301, 10301, 100, 2.5, 1, 0, 80};
            bought.discPrice = 2.0;
            bought.tax = 34;
            Head h{41, 10401, 1, 234, 100};
            h.tax = 34;
            purchase = NewAndSave(a, "Purchase", h, {bought}, 100);
            EXPECT_EQ(a.bill->PreparePostBill(purchase.id, false, "Purchase", true, false, false, true), nullptr);
            auto post = PostInfo(a, purchase.id);
            a.bill->PostBill(&post);
            EXPECT_EQ(server.Stop(), 0);
        }
        int64_t l1 = 0;
        {
            File f(DbOf(root));
            const std::string id = std::to_string(purchase.id);
            // The post writes the layer it made back to the bill's line, and that is how the test
            // learns L1's id. At moving average no layer is expected, so a null is read as 0 and
            // the layer checks are skipped.
            l1 = f.Q("SELECT BATCH_ID FROM BILLDETAIL WHERE BILL_ID = " + id).AsInt64Def(0);
            EXPECT_DOUBLE_EQ(f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 580);
            EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 1064, 1e-4);
            if (c.method != 2) {
                ASSERT_GT(l1, 0);
                // The quantity is part of the condition, so the line checks both at once: the
                // layer must hold exactly 100 and cost 200.00.
                EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK_BATCH WHERE QTY = 100 AND ID_ = " + std::to_string(l1)), 200,
                            1e-4);
            }
            EXPECT_NEAR(f.N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401"), payable + 134, 1e-4);
            EXPECT_NEAR(account(f, "1001"), cash - 100, 1e-4);
            // Debit less credit, so amounts on the credit side come out negative. Account 2121
            // shows the net of 234.00 owed and 100.00 paid, which is -134.00.
            auto booked = [&](const char* acc) {
                return f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                           "WHERE C.BILL_ID = " + id + " AND A.CODE_ = '" + acc + "'");
            };
            EXPECT_NEAR(booked("1243"), 200, 1e-4);
            EXPECT_NEAR(booked("2171"), 34, 1e-4);
            EXPECT_NEAR(booked("2121"), -134, 1e-4);
            EXPECT_NEAR(booked("1001"), -100, 1e-4);
            EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + id), 0, 1e-9);
        }
        Saved sale, back;
        {
            test::ServerProcess server(root);
            ASSERT_TRUE(server.WaitListening()) << root.Log();
            Client a(server.Port());
            Line named{10301, 10301, 80, 3, -1};
            // Only the batch method names L1. For the others the line leaves the layer open, so
            // the server's choice by method is what gets tested.
            if (c.method == 3) named.batch = l1;
            sale = NewAndSave(a, "Sale", {109, 10404, 1, 1500, 500}, {named, {10301, 10301, 420, 3, -1}}, 500);
            EXPECT_EQ(a.bill->PreparePostBill(sale.id, false, "Sale", false, false, false, true), nullptr);
            auto post = PostInfo(a, sale.id);
            a.bill->PostBill(&post);
            // The red word must come before the purchase return. The sale emptied L0 under FIFO;
            // only once its 480 are back can the return take 50 at 1.80 from it, which gives
            // 90.00.
            EXPECT_EQ(a.bill->PreparePostBill(sale.id, true, "Sale", false, false, false, true), nullptr);
            auto red = PostInfo(a, sale.id, true);
            a.bill->PostBill(&red);
            Line returned{10301, 10301, 50, 2, -1};
            if (c.method == 3) returned.batch = l1;
            back = NewAndSave(a, "PurchaseReturn", {107, 10401, 1, 100, 0}, {returned}, 0);
            EXPECT_EQ(a.bill->PreparePostBill(back.id, false, "PurchaseReturn", false, false, false, true), nullptr);
            auto ret = PostInfo(a, back.id);
            a.bill->PostBill(&ret);
            EXPECT_EQ(server.Stop(), 0);
        }
        File f(DbOf(root));
        const std::string s = std::to_string(sale.id), r = std::to_string(back.id);
        // The cost of the sale has to agree in three places: on the bill's lines, in its stock
        // moves, where goods going out are negative, and in the moves of the red word's copy,
        // where the same amount comes back in.
        EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + s), c.saleCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(-COSTSUM) FROM STOCKMOVE WHERE BILL_ID = " + s), c.saleCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(M.COSTSUM) FROM STOCKMOVE M JOIN BILL B ON B.ID_ = M.BILL_ID WHERE B.SPECIAL_ID = " + s),
                    c.saleCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + r), c.returnCost, 1e-3);
        EXPECT_DOUBLE_EQ(f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 530);
        EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 1064 - c.returnCost,
                    1e-3);
        if (c.method != 2) {
            EXPECT_NEAR(f.N("SELECT QTY FROM STOCK_BATCH WHERE ID_ = " + std::to_string(l0)), c.l0Qty, 1e-9);
            EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK_BATCH WHERE ID_ = " + std::to_string(l0)), c.l0Cost, 1e-4);
            EXPECT_NEAR(f.N("SELECT QTY FROM STOCK_BATCH WHERE ID_ = " + std::to_string(l1)), c.l1Qty, 1e-9);
            EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK_BATCH WHERE ID_ = " + std::to_string(l1)), c.l1Cost, 1e-4);
            // Still two layers: the red word refilled L0 and L1 and did not open new layers for
            // the goods that came back.
            EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 2);
        }
        // the red word gave back the receivable, the cash and the sale's vouchers
        EXPECT_NEAR(f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404"), recieve, 1e-4);
        // The vendor's debt falls by the return's money, 50 at 2.00, not by its cost. Account 1243
        // falls by the cost instead, 90.00 under FIFO, and the 10.00 between them has to be booked
        // elsewhere for the voucher to balance, as the last check of this case demands.
        EXPECT_NEAR(f.N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401"), payable + 134 - 100, 1e-4);
        EXPECT_NEAR(account(f, "1001"), cash - 100, 1e-4);
        EXPECT_NEAR(account(f, "1243"), stock1243 + 200 - c.returnCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                        "WHERE A.CODE_ = '5401' AND C.BILL_ID = " + s),
                    c.saleCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                        "WHERE A.CODE_ = '5101' AND C.BILL_ID = " + s),
                    -1500, 1e-4);
        EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID "
                        "JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '5401' AND B.SPECIAL_ID = " + s),
                    -c.saleCost, 1e-3);
        EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                        "WHERE A.CODE_ = '2121' AND C.BILL_ID = " + r),
                    100, 1e-4);
        for (const std::string& b : {s, r})
            EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + b), 0, 1e-9);
    }
}

// Prepares one bill for each kind of refusal, sends the refused calls through a table of cases,
// and then reads the file to see that the bills did not change. The server runs throughout, so the
// setup goes through the service as well.
TEST(BillService, RefusalsAnswerTheirMessagesAndChangeNothing) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    auto posted = NewAndSave(a, "Purchase", {41, 10401, 1, 20, 20}, {{10301, 10301, 10, 2.0, 1}}, 20);
    auto post = PostInfo(a, posted.id);
    a.bill->PostBill(&post);
    auto other = NewAndSave(a, "Purchase", {41, 10401, 1, 20, 0}, {{10301, 10301, 10, 2.0, 1}}, 0);

    // deltas naming another bill
    std::unique_ptr<services::BillInfo> info;
    // This bill is opened but not saved. Its empty tables serve as the pattern for building
    // deltas, and its id stands for a bill that has no record yet.
    auto names = Tables();
    auto fresh = a.bill->NewBill("Purchase", info, &names);
    // The deltas are built for the bill `other` but sent under the id of the unsaved bill, so the
    // server has to compare the id inside the stream with the one in the call.
    auto foreign = Deltas(*fresh, other.id, {41, 10401, 1, 20, 0}, {{10301, 10301, 10, 2.0, 1}}, 0);
    // Saving accepts a date before the open period; the refusal comes with the post. The same
    // holds for the oversale and the credit sale below, which are saved without complaint.
    auto early = NewAndSave(a, "Purchase", {41, 10401, 1, 20, 0, TDateTime(46000)}, {{10301, 10301, 10, 2.0, 1}}, 0);
    auto oversale = NewAndSave(a, "Sale", {109, 10404, 10501, 1250, 1250}, {{10301, 10301, 500, 2.5, -1}}, 1250);
    auto credit = NewAndSave(a, "Sale", {109, 10405, 1, 4500, 0}, {{10303, 10303, 10, 450, -1}}, 0);
    auto order = NewAndSave(a, "SaleOrder", {108, 10404, 1, 25, 0}, {{10303, 10303, 10, 2.5, 0}}, 0);
    auto orderPost = PostInfo(a, order.id);
    a.bill->PostBill(&orderPost);
    int64_t orderLine = 0;
    {
        auto data = a.bill->GetBillData(order.id, nullptr);
        auto lines = data::DataStreamReader(data->data).ReadTable("BillDetail");
        lines->First();
        orderLine = lines->Value("ID_").AsInt64();
    }
    // This sale names the order's line and is only saved, not posted. That reference alone is
    // enough to block the order's red word.
    NewAndSave(a, "Sale", {109, 10404, 1, 25, 25}, {{10303, 10303, 10, 2.5, -1, orderLine}}, 25);

    // Posts a bill and hands back the server's message, or "(no error)" when the post went
    // through. A user of 0 passes the auditor check, while any other id has to be that of the
    // logged-in user.
    auto postOf = [&](int64_t id, bool red = false, bool ignore = false, int64_t user = 0) {
        auto p = PostInfo(a, id, red);
        p.IgnorOverCredit = ignore;
        p.UserId = user;
        return ServerMessage([&] { a.bill->PostBill(&p); });
    };
    // The calls are stored here and run later by the loop below. They capture by reference, so
    // everything they use must stay alive until then. Messages may end in a name or a time, hence
    // the comparison of the beginning only.
    struct Case {
        const char* what;
        std::function<std::string()> call;
        std::string message;  // the message starts with it
    } cases[] = {
        {"saving a posted bill",
         [&] {
             auto d = Deltas(*fresh, posted.id, {41, 10401, 1, 20, 20}, {}, 0);
             return ServerMessage([&] { a.bill->SaveBillData(posted.id, &d, false); });
         },
         "当前单据已被\"超级用户\"于\""},
        {"deltas of another bill",
         [&] { return ServerMessage([&] { a.bill->SaveBillData(info->BillId, &foreign, false); }); },
         "变更数据不属于当前单据，不能保存！"},
        {"discarding a posted bill",
         [&] {
             auto d = Deltas(*fresh, posted.id, {41, 10401, 1, 20, 20}, {}, 0);
             return ServerMessage([&] { a.bill->SaveDiscardedBillData(posted.id, &d); });
         },
         "作废单据发生错误!当前单据已被"},
        {"posting twice", [&] { return postOf(posted.id); }, "该单据已经审核，不能再次审核！"},
        {"red-wording an unposted bill", [&] { return postOf(other.id, true); }, "单据尚未审核，不能红冲！"},
        {"another auditor", [&] { return postOf(other.id, false, false, 10001); }, "审核人必须是当前登录的用户"},
        {"a date before the period", [&] { return postOf(early.id); }, "单据日期不能小于本期开始日期！"},
        {"initial stock after opening",
         [&] {
             // Opening the new bill must succeed, as it lies outside the caught call; the refusal
             // is expected from the save.
             std::unique_ptr<services::BillInfo> ini;
             auto t = a.bill->NewBill("INIGOODSSTOCK", ini, &names);
             auto d = Deltas(*t, ini->BillId, {1617, 0, 1, 20, 0}, {{10301, 10301, 10, 2.0, 1}}, 0);
             return ServerMessage([&] { a.bill->SaveBillData(ini->BillId, &d, false); });
         },
         "系统已经开账，不能再修改期初库存！"},
        {"a credit sale over the limit", [&] { return postOf(credit.id); }, "OVERRECIEVE"},
        {"red-wording a referred order", [&] { return postOf(order.id, true); }, "BILL_REFED"},
        {"a broken delta stream",
         [&] {
             // The stream is aimed at a bill that exists and could be saved, so only its content
             // can be the reason for the refusal. The count of that bill's lines at the end shows
             // that none was lost.
             remoting::Binary junk(Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'r', 'e', 'a', 'm'});
             return ServerMessage([&] { a.bill->SaveBillData(other.id, &junk, false); });
         },
         "数据流格式错误"},
        {"a bill table changed through the generic update",
         [&] {
             // The deltas are well formed, but bill tables may not be written past the bill
             // service, so the generic update turns them away by the table's name.
             auto d = Deltas(*fresh, info->BillId, {41, 10401, 1, 20, 20}, {}, 0);
             return ServerMessage([&] { a.data->UpdateData(&d); });
         },
         "不支持的操作：UpdateData(BILL)"},
        {"SQL text", [&] { return ServerMessage([&] { a.data->SQLGetData("SELECT * FROM BILL", true, -1); }); },
         "不支持的操作：SQLGetData"},
        {"a command",
         [&] { return ServerMessage([&] { a.data->ExecuteCommand("P_AUDITBILL_EX", nullptr); }); },
         "不支持的操作：ExecuteCommand"},
        {"copying a missing bill",
         [&] { return ServerMessage([&] { a.bill->CopyBillToDraft(info->BillId, 123, false, 41); }); },
         "要复制的单据不存在！"},
    };
    for (auto& c : cases) EXPECT_EQ(c.call().rfind(c.message, 0), 0u) << c.what;

    // the generic read answers a dataset by name
    {
        services::StringArray bills;
        bills.Add("Bill");
        auto read = a.data->GetData(&bills, nullptr);
        EXPECT_GT(data::DataStreamReader(read->data).ReadTable("Bill")->RecordCount(), 0);
    }
    // negative stock is answered with the line where it falls short
    auto neg = a.bill->PreparePostBill(oversale.id, false, "Sale", false, false, false, true);
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->ErrorText, "NegativeStock");
    auto data = a.bill->GetBillData(oversale.id, nullptr);
    auto lines = data::DataStreamReader(data->data).ReadTable("BillDetail");
    lines->First();
    EXPECT_EQ(neg->Param1.AsInt64(), lines->Value("ID_").AsInt64());
    // the over-credit sale posts when the user accepts it
    EXPECT_EQ(postOf(credit.id, false, true), "(no error)");
    EXPECT_EQ(server.Stop(), 0);

    // The server object is still in scope, but Stop has ended its process, so the file can be
    // opened.
    File f(DbOf(root));
    for (int64_t id : {other.id, early.id, oversale.id})
        EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(id)).AsInt64(), 0);
    EXPECT_EQ(f.Q("SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(other.id)).AsInt64(), 1);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(order.id)).AsInt64(), 1);
    EXPECT_NEAR(f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10405"), 5300, 1e-4);
}

TEST(BillService, ABillIdBeyondTheRecordsRangeIsRefused) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        // Puts the id generator at the largest signed 32-bit value, so the next id, 2147483648, is
        // the first that no longer fits. The new bill must be refused rather than given a wrapped
        // id, and no bill information may be handed out.
        f.Exec("SET GENERATOR GEN_VELLIFORM_ID TO 2147483647");
    }
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    std::unique_ptr<services::BillInfo> info;
    auto names = Tables();
    EXPECT_EQ(ServerMessage([&] { a.bill->NewBill("Purchase", info, &names); }).rfind("新单据的编号2147483648超出", 0),
              0u);
    EXPECT_EQ(info, nullptr);
}

// Eight logged-in clients each save, prepare and post 25 bills on the same two goods, vendor and
// customer, so all of them compete for the same stock, balance and code records. An update lost
// among them would show in the sums at the end.
TEST(BillService, EightClientsSaveAndPostAtOnce) {
    test::ServerRoot root;
    Figures start;
    double startRecieve, startAccounts, startBills, startStockAccount;
    {
        File f(DbOf(root));
        start = Read(f);
        startRecieve = f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404");
        startAccounts = f.N("SELECT COUNT(*) FROM CREDENCE");
        startBills = f.N("SELECT COUNT(*) FROM BILL WHERE BILLSTATUS = 1 AND BILLTYPE_ID IN (41, 109)");
        startStockAccount = f.N("SELECT COALESCE(SUM(C.DEBIT - C.CREDIT), 0) FROM CREDENCE C "
                                "JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID WHERE A.CODE_ = '1243'");
    }
    constexpr int kClients = 8, kBills = 25;
    std::vector<std::string> errors;
    // Guards both errors and ids, which all the threads append to.
    std::mutex errorsLock;
    std::vector<int64_t> ids;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // Logged in one after the other: the first logins rewrite the stored password hash.
        std::vector<std::unique_ptr<Client>> clients;
        for (int t = 0; t < kClients; ++t) clients.push_back(std::make_unique<Client>(server.Port()));
        std::vector<std::thread> threads;
        for (int t = 0; t < kClients; ++t)
            threads.emplace_back([&, t] {
                // An exception that leaves a thread's function would end the whole test program,
                // so it is caught here and kept as text. The inner handler adds the stage and
                // throws on, which also means that a client stops at its first failed bill.
                try {
                    Client& c = *clients[static_cast<size_t>(t)];
                    std::string stage;
                    for (int i = 0; i < kBills; ++i) try {
                        // Purchases and sales alternate, and the way of coding changes every two
                        // bills, so both types are coded both ways: bills 0 and 1 get their code
                        // at the save, bills 2 and 3 after the post.
                        const bool purchase = i % 2 == 0, codeOnSave = (i / 2) % 2 == 0;
                        stage = "save";
                        std::unique_ptr<services::BillInfo> info;
                        auto names = test::Tables();
                        auto tables = c.bill->NewBill(purchase ? "Purchase" : "Sale", info, &names);
                        auto d = purchase ? Deltas(*tables, info->BillId, {41, 10401, 1, 10, 4},
                                                   {{10301, 10301, 3, 2.0, 1}, {10303, 10303, 2, 2.0, 1}}, 4)
                                          : Deltas(*tables, info->BillId, {109, 10404, 1, 10, 10},
                                                   {{10301, 10301, 2, 3.0, -1}, {10303, 10303, 1, 4.0, -1}}, 10);
                        // A save the server turns away while the others hold it too long ("请稍后再试":
                        // likely on a busy machine) is sent again, as the clerk would.
                        Saved s{info->BillId, {}};
                        // Only the busy message is waited out, 100 ms at a time and for at most 20
                        // tries; any other refusal fails the client. The same deltas go out again
                        // under the same bill id, which works because a save turned away as busy
                        // has written nothing.
                        for (int tries = 1;; ++tries) try {
                            s.code = c.bill->SaveBillData(info->BillId, &d, codeOnSave);
                            break;
                        } catch (const remoting::EServerException& e) {
                            if (e.ServerMessage() != "服务器正在处理其它客户端的保存操作，请稍后再试！" || tries == 20)
                                throw;
                            std::this_thread::sleep_for(100ms);
                        }
                        stage = "prepare";
                        auto check = c.bill->PreparePostBill(s.id, false, purchase ? "Purchase" : "Sale", true, false,
                                                             false, true);
                        if (check) throw Exception("prepare: " + check->ErrorText);
                        auto p = PostInfo(c, s.id);
                        // The opposite of the flag given to the save, so each bill asks for a code
                        // exactly once.
                        p.NewBillNumberAfterPost = !codeOnSave;
                        stage = "post";
                        c.bill->PostBill(&p);
                        std::lock_guard l(errorsLock);
                        ids.push_back(s.id);
                    } catch (const std::exception& e) {
                        throw Exception(stage + ": " + e.what());
                    }
                } catch (const std::exception& e) {
                    std::lock_guard l(errorsLock);
                    errors.push_back(e.what());
                }
            });
        // The threads must be joined before the server is stopped; after that errors and ids can
        // be read without the lock.
        for (auto& th : threads) th.join();
        EXPECT_EQ(server.Stop(), 0) << root.Log();
    }
    // The first error is looked up only if the check fails, so an empty list is not touched.
    EXPECT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(ids.size(), size_t(kClients * kBills));
    File f(DbOf(root));
    // Of 25 bills the 13 with an even index are purchases and 12 are sales, which makes 104
    // purchases and 96 sales for all the clients.
    const double purchases = kClients * ((kBills + 1) / 2), sales = kClients * (kBills / 2);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE BILLSTATUS = 1 AND BILLTYPE_ID IN (41, 109)"),
              startBills + kClients * kBills);
    // Counting distinct codes shows that no two clients drew the same number, whichever way the
    // code was given.
    EXPECT_EQ(f.N("SELECT COUNT(DISTINCT CODE_) FROM BILL WHERE BILLTYPE_ID IN (41, 109) AND CODE_ <> ''"),
              startBills + kClients * kBills);
    Figures end = Read(f);
    // Cola gains 3 a purchase and loses 2 a sale: 312 - 192 = 120. Water gains 208 - 96 = 112.
    // Each purchase leaves 6.00 of its 10.00 owed, and each sale is paid in full, so the
    // receivable stays as it was.
    EXPECT_DOUBLE_EQ(end.colaQty, start.colaQty + 3 * purchases - 2 * sales);
    EXPECT_DOUBLE_EQ(end.waterQty, start.waterQty + 2 * purchases - sales);
    // Costs depend on the order in which the posts got through, so no fixed amount can be
    // expected; what must hold is that the layers and the stock total agree.
    EXPECT_NEAR(end.layersQty, end.colaQty, 1e-6);
    EXPECT_NEAR(end.layersCost, end.colaCost, 1e-4);
    EXPECT_NEAR(end.payable, start.payable + 6 * purchases, 1e-4);
    EXPECT_NEAR(f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404"), startRecieve, 1e-4);
    EXPECT_NEAR(end.cash, start.cash - 4 * purchases + 10 * sales, 1e-4);
    EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE"), 0, 1e-9);
    EXPECT_GT(f.N("SELECT COUNT(*) FROM CREDENCE"), startAccounts);
    // the stock account carries the stock's cost
    EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID "
                    "WHERE A.CODE_ = '1243'"),
                startStockAccount + (end.colaCost - start.colaCost) + (end.waterCost - start.waterCost), 1e-4);
}

TEST(BillService, CopyToDraftAndDiscardWriteTheirTables) {
    test::ServerRoot root;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    auto source = NewAndSave(a, "Purchase", {41, 10401, 1, 20, 20}, {{10301, 10301, 10, 2.0, 1}}, 20);
    auto post = PostInfo(a, source.id);
    a.bill->PostBill(&post);

    std::unique_ptr<services::BillInfo> info;
    auto names = Tables();
    a.bill->NewBill("Purchase", info, &names);
    // The copy is written into the id that NewBill has just handed out; the tables it returned are
    // not needed. The draft comes back with a code, and as the source took 0001 today, it is 0002.
    a.bill->CopyBillToDraft(info->BillId, source.id, true, 41);
    auto copy = a.bill->GetBillData(info->BillId, &names);
    data::DataStreamReader r(copy->data);
    auto head = r.ReadTable("Bill");
    auto lines = r.ReadTable("BillDetail");
    head->First();
    EXPECT_EQ(head->Value("BILLSTATUS").AsInt64(), 0);
    EXPECT_EQ(head->Value("CODE_").AsString(), "CG-" + FormatDateTime("yyyymmdd", Now()) + "-0002");
    EXPECT_EQ(lines->RecordCount(), 1);
    lines->First();
    EXPECT_NE(lines->Value("OLDID").AsInt64Def(0), 0);
    EXPECT_EQ(r.ReadTable("BillPayment")->RecordCount(), 1);

    // discarding writes the deltas of a saved bill (here its remark)
    head->Edit();
    head->SetValue("REMARK", Variant(std::string("作废")));
    head->Post();
    data::DataStreamWriter w;
    // The head's delta holds the changed remark, while the lines were not edited and go along
    // without changes.
    w.WriteDelta(head->GetDelta());
    w.WriteDelta(lines->GetDelta());
    remoting::Binary d(w.Finish());
    a.bill->SaveDiscardedBillData(info->BillId, &d);
    // Reads the bill from the server again, since the table edited above would show the new remark
    // even if nothing had been stored.
    auto after = a.bill->GetBillData(info->BillId, nullptr);
    auto h2 = data::DataStreamReader(after->data).ReadTable("Bill");
    h2->First();
    EXPECT_EQ(h2->Value("REMARK").AsString(), "作废");
}
