// The retail service on the real qxServer with a copy of the demo database: a
// cash desk registers its terminal, draws codes, looks up prices and cards,
// sells and posts in one call, posts a saved sale, hangs a sale up and clears
// it, steps through the bills; and cash desks and bill clients posting on the
// same goods at once. Figures are read from the file after the server stopped.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "qxBillTestClient.h"
#include "qxFormat.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::ServerMessage;

// The SQL texts in Read and in the closing checks repeat these ids as literals (10301 and 10501
// for the stock row, 10601 for the terminal), so a change here has to be made there too.
constexpr int64_t kPos = 10601, kDeskStore = 10501, kCola = 10301;

// A retail sale as the cash desk writes it: lines out of the desk's store,
// the cash-desk payment (cash taken, change, card money) and the card money's
// payment row.
struct Sale {
    // The tests fill this struct by position, so the order of the members matters: {{{3, 3.0}}, 5,
    // 0, 4, 10711} is 3 at 3.00, 5.00 cash, no change, 4.00 by card, on card 10711. A member
    // inserted in the middle would shift the values after it.
    std::vector<std::pair<double, double>> colas;  // quantity, price
    double cash = 0, change = 0, card = 0;
    int64_t vipCard = 0;
    int status = 0;
    int64_t maker = 0;
    int64_t goods = 0;  // cola when 0
    std::optional<double> money;  // each line's money as sent, instead of quantity × price
};

// Turns the empty tables of a new bill into the change stream that SaveRetailBill takes. The id is
// written as given and not compared with the tables, which lets a test put another bill's id on
// fresh tables.
remoting::Binary SaleDeltas(const remoting::Binary& tables, int64_t id, const Sale& s) {
    data::DataStreamReader r(tables.data);
    auto bill = r.ReadTable("BILL");
    auto lines = r.ReadTable("BILLDETAIL");
    auto pay = r.ReadTable("BILLPAYMENT");
    auto desk = r.ReadTable("RETAILPAYMENT");
    // Summed from the lines first, because the bill row and the cash-desk row below both carry
    // this total.
    double due = 0;
    for (auto [qty, price] : s.colas) {
        lines->Append();
        lines->SetValue("ID_", Variant(test::nextRowId++));
        lines->SetValue("BILL_ID", Variant(id));
        lines->SetValue("GOODS_ID", Variant(s.goods ? s.goods : kCola));
        lines->SetValue("BASEGOODSID", Variant(s.goods ? s.goods : kCola));
        lines->SetValue("GOODSRATE", Variant(1.0));
        lines->SetValue("QTY", Variant(qty));
        lines->SetValue("PRICE", Variant(Currency::FromDouble(price)));
        lines->SetValue("DISCRATE", Variant(100.0));
        const double money = s.money ? *s.money : qty * price;
        lines->SetValue("TOTALMONEY", Variant(Currency::FromDouble(money)));
        // -1 takes goods out of the store; the purchases of the second test carry 1.
        lines->SetValue("INOUT", Variant(-1));
        lines->Post();
        due += money;
    }
    bill->Append();
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(id)}, {"BILLTYPE_ID", Variant(int64_t(1670))}, {"BILLSTATUS", Variant(s.status)},
             {"BILLDATE", Variant(Now())}, {"SRCSTOREHOUSE_ID", Variant(kDeskStore)}, {"SRCSHOP_ID", Variant(int64_t(2))},
             {"BILLMAKER_ID", Variant(s.maker)}, {"POSID", Variant(kPos)},
             {"TOTALMONEY", Variant(Currency::FromDouble(due))}, {"CURMONEY", Variant(Currency::FromDouble(due))}})
        bill->SetValue(f, v);
    if (s.vipCard) bill->SetValue("CARD_ID", Variant(s.vipCard));
    bill->Post();
    desk->Append();
    // What was received is cash plus card, and it exceeds the amount due by the change: 2 colas at
    // 3.00 paid with 10.00 cash give 6.00 due, 10.00 received and 4.00 change.
    for (auto [f, v] : std::vector<std::pair<const char*, Variant>>{
             {"ID_", Variant(test::nextRowId++)}, {"BILL_ID", Variant(id)},
             {"TOTALMONEY", Variant(Currency::FromDouble(due))}, {"ACTUALRECEIVE", Variant(Currency::FromDouble(due))},
             {"RECEIVED", Variant(Currency::FromDouble(s.cash + s.card))},
             {"CASHRECEIVED", Variant(Currency::FromDouble(s.cash))}, {"CHANGE", Variant(Currency::FromDouble(s.change))}})
        desk->SetValue(f, v);
    desk->Post();
    data::DataStreamWriter w;
    w.WriteDelta(bill->GetDelta());
    w.WriteDelta(lines->GetDelta());
    // A sale without card money sends no BILLPAYMENT delta at all, not an empty one.
    if (s.card != 0) {
        pay->Append();
        pay->SetValue("ID_", Variant(test::nextRowId++));
        pay->SetValue("BILL_ID", Variant(id));
        pay->SetValue("PAYMENTTYPE_ID", Variant(int64_t(3)));
        pay->SetValue("MONEY", Variant(Currency::FromDouble(s.card)));
        pay->Post();
        w.WriteDelta(pay->GetDelta());
    }
    w.WriteDelta(desk->GetDelta());
    return remoting::Binary(w.Finish());
}

// New, then saved (and posted when asked); answers the bill's id.
int64_t Sell(Client& c, const Sale& s, bool post, const std::string& code = {}) {
    int64_t id = 0;
    // NewRetailBill puts the new bill's id into id, and the rows need it to belong to the bill, so
    // the order of these calls is fixed. A refusal leaves Sell as an exception and the caller gets
    // no id.
    auto tables = c.retail->NewRetailBill(id, nullptr);
    auto d = SaleDeltas(*tables, id, s);
    c.retail->SaveRetailBill(id, &d, post, code, c.user);
    return id;
}

// Both tests read these figures before the server starts and after it has stopped, and compare the
// difference, so the demo's opening balances do not matter. Cash from sales moves account 1001,
// card money account 1002.
struct Books {
    double colaQty, colaCost, cash, bank;
};
Books Read(File& f) {
    return {f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 10501"),
            f.N("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 10501"),
            f.N("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '1001'"),
            f.N("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '1002'")};
}

int Rows(const remoting::Binary& b, const char* table) {
    return data::DataStreamReader(b.data).ReadTable(table)->RecordCount();
}

}  // namespace

// The steps build on each other: the bills made on the way decide what the later ones find. The
// closing figures hold only when s1 alone is in effect, with s2 reversed, s5 unposted, the hung-up
// sale cleared and the refused sales gone without trace.
TEST(RetailService, ACashDeskRegistersSellsPostsAndHangsUp) {
    test::ServerRoot root;
    Books start;
    {
        File f(DbOf(root));
        start = Read(f);
        // The card gets a password so that the look-ups below prove something: the column has to
        // be absent from the reply even though the row has a value in it.
        f.Exec("UPDATE VIPCARD SET PASSWD = 'secret' WHERE ID_ = 10711");
        f.Exec("INSERT INTO VIPCARD (ID_, NAME_, CODE_, VIPCARDCLASS_ID, SHOPID, VALIDITYDATE) VALUES (10713, '过期卡', "
               "'V0003', 10701, 2, '2020-01-01')");
        // VALIDITYDATE is left out here. A plain date comparison in SQL is not true for null, so
        // an expiry test without a case for null would lose this card.
        f.Exec("INSERT INTO VIPCARD (ID_, NAME_, CODE_, VIPCARDCLASS_ID, SHOPID) VALUES (10714, '无期卡', 'V0004', "
               "10701, 2)");
    }
    const std::string today = FormatDateTime("yyyymmdd", Now());
    // Declared outside the server's block because the file is checked by these ids after the stop:
    // s1 posted, s2 posted and then reversed, s5 saved but not posted.
    int64_t s1, s2, s5;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // Two different users, told apart below by the name that IsPosRegistered gives back for
        // the terminal's holder.
        Client a(server.Port()), b(server.Port(), 10001, "123");
        std::string name;

        // terminals
        EXPECT_EQ(ServerMessage([&] { a.retail->RegisterPos(999); }),
                  "零售配置不正确，指定的POS机不存在！请先配置后再处理零售单据！");
        a.retail->RegisterPos(kPos);
        EXPECT_GE(b.Receive(1s), 1) << "the enter notice";
        EXPECT_NE(b.inbox->texts.back().find("10601"), std::string::npos);
        EXPECT_TRUE(a.retail->IsPosRegistered(kPos, name));
        EXPECT_EQ(name, "超级用户");
        b.retail->RegisterPos(kPos);  // a second session takes the terminal over
        const std::string list = a.retail->GetOnlinePosList();
        EXPECT_NE(list.find("PosList"), std::string::npos);
        size_t entries = 0;
        // Counts the opening tags; ++p steps past the last match so that find does not meet it
        // again. The takeover has to replace the first holder's entry, so one is left, not two.
        for (size_t p = 0; (p = list.find("<TqxOnlinePos", p)) != std::string::npos; ++p) ++entries;
        EXPECT_EQ(entries, 1u) << list;
        EXPECT_TRUE(a.retail->IsPosRegistered(kPos, name));
        EXPECT_EQ(name, "张三");

        // codes, prices, cards
        EXPECT_EQ(a.retail->GetRetailBillCode("", kPos, false), "LS01-" + today + "-0001");
        EXPECT_EQ(a.retail->GetRetailBillCode("", kPos, false), "LS01-" + today + "-0002");
        EXPECT_EQ(a.retail->GetRetailBillCode("", kPos, true), "LT01-" + today + "-0001");
        EXPECT_EQ(ServerMessage([&] { a.retail->GetRetailBillCode("", 999, false); }), "生成零售单号失败！");
        Currency retail, vip, promotion;
        // Start values that differ from the expected answers, so an argument the call left unset
        // would show.
        double rate = -1;
        int32_t kind = -1;
        // The card price is a price of its own and not the rate applied to the retail price: 98
        // percent of 3.00 would be 2.94, not 2.80.
        a.retail->GetRetailPriceInfo(kDeskStore, kCola, 10711, retail, vip, promotion, rate, kind);
        EXPECT_EQ(retail, Currency::FromDouble(3.0));
        EXPECT_EQ(vip, Currency::FromDouble(2.8));
        EXPECT_EQ(promotion, Currency());
        EXPECT_DOUBLE_EQ(rate, 98);  // percent
        EXPECT_EQ(kind, 1);
        EXPECT_TRUE(a.retail->GetVIPPrice(kCola, 10712, retail, vip, rate));
        EXPECT_DOUBLE_EQ(rate, 95);
        // Values no earlier call returned: for goods that do not exist the answer is false, and
        // the caller's variables have to keep what they held.
        retail = vip = Currency::FromDouble(7.5);
        rate = 42;
        EXPECT_FALSE(a.retail->GetVIPPrice(999999, 10711, retail, vip, rate));
        EXPECT_EQ(retail, Currency::FromDouble(7.5));
        EXPECT_EQ(rate, 42);
        {
            auto card = data::DataStreamReader(a.retail->GetVipDataByCode("V0001")->data).ReadTable("VIPCARD");
            EXPECT_EQ(card->RecordCount(), 1);
            EXPECT_EQ(card->FindField("PASSWD"), -1);
            EXPECT_EQ(Rows(*a.retail->GetVipDataByCode("V0003"), "VIPCARD"), 0) << "expired";
            EXPECT_EQ(Rows(*a.retail->GetVipDataByCode("V0004"), "VIPCARD"), 1) << "no validity date";
            // The quotes are part of the code looked for. No card has such a code, so nothing is
            // found; read as SQL, the condition would hold for all cards.
            EXPECT_EQ(Rows(*a.retail->GetVipDataByCode("x' OR '1'='1"), "VIPCARD"), 0);
            services::StringArray names;
            names.Add("VIPCARD");
            // A second way to the same table, asked for by name through the general data
            // interface; the password has to be missing there too.
            services::TDataAbstractService_Proxy generic(a.ch, "qxRetailService");
            auto all = data::DataStreamReader(generic.GetData(&names, nullptr)->data).ReadTable("VIPCARD");
            EXPECT_EQ(all->FindField("PASSWD"), -1);
        }
        // Has to come before s1, the first sale on this card; the same question after it is
        // answered with true.
        EXPECT_FALSE(a.retail->IsVIPUsed(10711));

        // a sale posted in the same call: 3 colas, 5.00 cash and 4.00 by card, on a card
        s1 = Sell(a, {{{3, 3.0}}, 5, 0, 4, 10711}, true, "LS01-" + today + "-0001");
        // Takes fresh tables but writes the rows under s1, a bill already posted. The id of the
        // newly made bill is dropped.
        auto again = [&] {
            int64_t unused = 0;
            auto t = a.retail->NewRetailBill(unused, nullptr);
            auto d = SaleDeltas(*t, s1, {{{1, 3.0}}, 3, 0, 0});
            a.retail->SaveRetailBill(s1, &d, true, "", 0);
        };
        EXPECT_EQ(ServerMessage(again), "该零售单已经审核，不能再保存！");
        // The rows carry id while the call names id + 1, so the two disagree about which bill is
        // saved.
        auto foreign = [&] {
            int64_t id = 0;
            auto t = a.retail->NewRetailBill(id, nullptr);
            auto d = SaleDeltas(*t, id, {{{1, 3.0}}, 3, 0, 0});
            a.retail->SaveRetailBill(id + 1, &d, false, "", 0);
        };
        EXPECT_EQ(ServerMessage(foreign), "变更数据不属于当前零售单，不能保存！");
        EXPECT_TRUE(a.retail->IsVIPUsed(10711));
        // saved, then posted: 2 colas, 10.00 cash, 4.00 change
        s2 = Sell(a, {{{2, 3.0}}, 10, 4, 0}, false);
        // The refused attempt must leave s2 unposted, as the next line posts it with 0 in place of
        // a user id. The sale was saved without a code and gets one there.
        EXPECT_EQ(ServerMessage([&] { a.retail->PostRetailBill(s2, "", 10001); }), "审核人必须是当前登录的用户！");
        a.retail->PostRetailBill(s2, "LS01-" + today + "-0002", 0);
        EXPECT_EQ(ServerMessage([&] { a.retail->PostRetailBill(s2, "", 0); }), "该单据已经审核，不能再次审核！");
        // money that does not add up is refused and leaves nothing
        EXPECT_EQ(ServerMessage([&] { Sell(a, {{{1, 3.0}}, 2, 0, 0}, true); }).rfind("零售收款（现金", 0), 0u);
        // a line's money is checked as a bill's is: 1.00 for 10 at 5.00 is refused
        Sale cheap{{{10, 5.0}}, 1, 0, 0};
        // The amount due is summed from the money sent, so bill and payment agree on 1.00 and the
        // line is what fails: 10 at 5.00 is 50.00.
        cheap.money = 1;
        EXPECT_EQ(ServerMessage([&] { Sell(a, cheap, true); }), "第 1 行明细的金额与数量、单价不符，不能保存！");
        // what a sale names is checked when it is saved, not only when it is posted
        EXPECT_EQ(ServerMessage([&] { Sell(a, {{{1, 3.0}}, 3, 0, 0, 0, 0, 0, 999999}, false); }),
                  "第 1 行明细的商品（编号 999999）不存在，不能保存！");

        // hung up, picked up, cleared
        const int64_t s4 = Sell(a, {{{1, 3.0}}, 0, 0, 0, 0, 3}, false);
        {
            auto pick = a.retail->GetBillToPickup(0, nullptr);
            data::DataStreamReader r(pick->data);
            auto bills = r.ReadTable("RetailBillToPick");
            ASSERT_EQ(bills->RecordCount(), 1);
            bills->First();
            EXPECT_EQ(bills->Value("ID_").AsInt64(), s4);
            EXPECT_EQ(bills->Value("TOTALMONEY").AsCurrency(), Currency::FromDouble(3.0));
            EXPECT_EQ(r.ReadTable("RetailDetailToPick")->RecordCount(), 1);
        }
        EXPECT_EQ(ServerMessage([&] { a.retail->GetBillToPickup(10001, nullptr); }),
                  "挂单的制单人必须是当前登录的用户！");
        // The session of a clears the terminal's hung-up sale although b took the terminal over.
        // Clearing removes the bill itself, not just its place in the pick-up list.
        a.retail->ClearHangUpBill(kPos);
        EXPECT_EQ(Rows(*a.retail->GetBillToPickup(0, nullptr), "RetailBillToPick"), 0);
        EXPECT_FALSE(a.bill->CheckBillExists(s4));

        // stepping through the bills: another user's bill is skipped unless others' bills may be seen
        s5 = Sell(b, {{{1, 3.0}}, 3, 0, 0, 0, 0, 10001}, false);
        // With s4 cleared, the order is s1, s2, s5. The first flag lets other users' bills in:
        // from s2 the next is -1 without it and s5 with it, and -1 also stands for the end of the
        // list.
        EXPECT_EQ(a.retail->GetNextBillId(s1, false, true), s2);
        EXPECT_EQ(a.retail->GetNextBillId(s2, false, true), -1);
        EXPECT_EQ(a.retail->GetNextBillId(s2, true, true), s5);
        EXPECT_EQ(a.retail->GetNextBillId(s5, true, true), -1);
        EXPECT_EQ(a.retail->GetPrevBillId(s5, false, true), s2);
        {
            auto bill = data::DataStreamReader(a.retail->GetRetailBill(s1, nullptr)->data);
            EXPECT_EQ(bill.ReadTable("VIPCARD")->RecordCount(), 1);
            EXPECT_EQ(bill.ReadTable("RetailGoods")->RecordCount(), 1);
            auto print = data::DataStreamReader(a.retail->GetRetailBillPrint(s1, nullptr)->data);
            auto head = print.ReadTable("RETAIL_PRINT");
            head->First();
            EXPECT_EQ(head->Value("VIPNO").AsString(), "V0001");
            auto pay = print.ReadTable("RETAILPAYMENT_PRINT");
            pay->First();
            // SaleDeltas sets no such column: the 4.00 was sent as a payment row, and within
            // RECEIVED, which is 9.00 with 5.00 of it cash.
            EXPECT_EQ(pay->Value("CARDRECEIVED").AsCurrency(), Currency::FromDouble(4.0));
        }

        // the second sale red-worded through the bill service comes back whole
        auto red = test::PostInfo(a, s2, true);
        a.bill->PostBill(&red);

        // Takes in the notices still on their way, so that the count after b leaves can grow by
        // the leave notice alone. Receive answers the running total, not the number of new
        // messages.
        const int heard = a.Receive(300ms);
        b.retail->UnregisterPos(kPos);
        EXPECT_EQ(a.Receive(1s), heard + 1) << "the leave notice";
        EXPECT_FALSE(a.retail->IsPosRegistered(kPos, name));
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    Books end = Read(f);
    // s1 takes 3, s2 takes 2 and its reversal brings them back, and s5 was not posted.
    EXPECT_DOUBLE_EQ(end.colaQty, start.colaQty - 3);
    EXPECT_NEAR(end.colaCost, start.colaCost - 3 * 1.8, 1e-4) << "FIFO at the layer's cost";
    // 5.00 is the cash of s1; s2 brought 10.00 less 4.00 change, and the reversal took the 6.00
    // out again.
    EXPECT_NEAR(end.cash, start.cash + 5, 1e-4);
    EXPECT_NEAR(end.bank, start.bank + 4, 1e-4);
    // No other sale here names this card, so the score shows the posting of s1 alone.
    EXPECT_NEAR(f.N("SELECT CURSCORE FROM VIPCARD WHERE ID_ = 10711"), 109, 1e-9);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(s1)).AsInt64(), 1);
    EXPECT_EQ(f.Q("SELECT CODE_ FROM BILL WHERE ID_ = " + std::to_string(s1)).AsString(), "LS01-" + today + "-0001");
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(s2)).AsInt64(), 2);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(s5)).AsInt64(), 0);
    // The two LS01 draws; the LT01 draw is not counted here.
    EXPECT_EQ(f.Q("SELECT CURNUMBER FROM POS WHERE ID_ = 10601").AsInt64(), 2) << "drawn codes stay drawn";
    EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE"), 0, 1e-9);
}

// Eight clients change one stock row and one cash account in parallel, so an update lost between
// two postings shows up as a difference in the closing sums.
TEST(RetailService, CashDesksAndBillClientsPostOnTheSameGoodsAtOnce) {
    test::ServerRoot root;
    Books start;
    {
        File f(DbOf(root));
        start = Read(f);
    }
    constexpr int kEach = 4, kSales = 12, kBills = 10;
    std::vector<std::string> errors;
    std::mutex errorsLock;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // Logged in one after the other: first logins rewrite the stored password hash.
        std::vector<std::unique_ptr<Client>> desks, clerks;
        for (int i = 0; i < kEach; ++i) desks.push_back(std::make_unique<Client>(server.Port()));
        for (int i = 0; i < kEach; ++i) clerks.push_back(std::make_unique<Client>(server.Port()));
        std::vector<std::thread> threads;
        // The threads gather their failures under the lock, and the test checks the list once
        // after the join, when no lock is needed any more.
        auto fail = [&](const std::string& what) {
            std::lock_guard l(errorsLock);
            errors.push_back(what);
        };
        // Each thread gets its own client, as a pointer copied at creation, because the loop
        // variable has moved on by the time the thread uses it.
        for (auto& d : desks)
            threads.emplace_back([&, c = d.get()] {
                // The try is inside the loop, so a failed sale is noted and the remaining ones
                // still run.
                for (int i = 0; i < kSales; ++i) try {
                        Sell(*c, {{{1, 3.0}}, 3, 0, 0}, true);
                    } catch (const std::exception& e) {
                        fail(std::string("retail: ") + e.what());
                    }
            });
        for (auto& k : clerks)
            threads.emplace_back([&, c = k.get()] {
                for (int i = 0; i < kBills; ++i) try {
                        // Even turns buy and odd turns sell, 5 of each for 10 bills. kBills has to
                        // stay even: with 11 there would be 6 purchases, while the sums below
                        // count kBills / 2 = 5.
                        const bool purchase = i % 2 == 0;
                        // Both kinds are worth 6.00, 3 bought at 2.00 or 2 sold at 3.00, so their
                        // cash cancels out while the stock gains 1 per pair.
                        auto s = purchase ? test::NewAndSave(*c, "Purchase", {41, 10401, kDeskStore, 6, 6},
                                                             {{kCola, kCola, 3, 2.0, 1}}, 6)
                                          : test::NewAndSave(*c, "Sale", {109, 10404, kDeskStore, 6, 6},
                                                             {{kCola, kCola, 2, 3.0, -1}}, 6);
                        auto p = test::PostInfo(*c, s.id);
                        c->bill->PostBill(&p);
                    } catch (const std::exception& e) {
                        fail(std::string("bill: ") + e.what());
                    }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(server.Stop(), 0);
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.size() << " failed, first: " << errors.front();
    File f(DbOf(root));
    const double sold = kEach * kSales, purchases = kEach * (kBills / 2), sales = kEach * (kBills / 2);
    EXPECT_EQ(f.Q("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 1670 AND BILLSTATUS = 1 AND ID_ >= 100000").AsInt64(),
              sold) << "the demo's own bills have ids below 100000";
    Books end = Read(f);
    // 48 sold at the desks, 20 purchases of 3 and 20 sales of 2: -48 + 60 - 40 leaves 28 fewer
    // than at the start.
    EXPECT_DOUBLE_EQ(end.colaQty, start.colaQty - sold + 3 * purchases - 2 * sales);
    // Which layers the sales use up depends on how the threads interleave, so no fixed cost can be
    // expected; the layers and the stock row just have to agree.
    EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 10501"),
                end.colaCost, 1e-4);
    // 3 × 48 - 6 × 20 + 6 × 20 makes 144.00 more cash.
    EXPECT_NEAR(end.cash, start.cash + 3 * sold - 6 * purchases + 6 * sales, 1e-4);
    EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE"), 0, 1e-9);
}
