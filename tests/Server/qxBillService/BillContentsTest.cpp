// Bills on the real qxServer with a copy of the demo database: what a bill may
// name and carry when it is saved (every refusal in the system's words, nothing
// stored), and the costs a consignment cycle and a stock take book, against
// figures worked by hand. Figures are read from the database file after the
// server stopped.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "qxBillTestClient.h"
#include "qxDataStream.h"
#include "qxLibrary_Intf.h"

using namespace qx;

namespace {

using test::Balance;
using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::PostInfo;
using test::ServerMessage;

// What a refused save must leave as it was.
std::map<std::string, double> Figures(File& f) {
    std::map<std::string, double> out;
    for (const char* sql : {"SELECT COUNT(*) FROM BILL", "SELECT COUNT(*) FROM BILLDETAIL",
                            "SELECT COUNT(*) FROM BILLPAYMENT", "SELECT COUNT(*) FROM CREDENCE",
                            "SELECT COALESCE(SUM(QTY), 0) FROM STOCK", "SELECT COALESCE(SUM(COSTSUM), 0) FROM STOCK",
                            "SELECT COALESCE(SUM(RECIEVE), 0) FROM PARTNERFINACIAL",
                            "SELECT COALESCE(SUM(PAY), 0) FROM PARTNERFINACIAL"})
        out[sql] = f.N(sql);
    return out;
}

struct Angency {
    double qty, cost;
};
Angency AngencyOf(File& f, int kind, int64_t goods, int64_t partner) {
    const std::string w = " FROM ANGENCYSTOCK WHERE ANGENCYTYPE = " + std::to_string(kind) + " AND GOODSID = " +
                          std::to_string(goods) + " AND PARTNERID = " + std::to_string(partner);
    return {f.N("SELECT COALESCE(SUM(QTY), 0)" + w), f.N("SELECT COALESCE(SUM(COSTSUM), 0)" + w)};
}

// Prepares and posts a saved bill as the bill window does; answers the
// prepare's refusal, "" when it may post and was posted.
std::string PrepareAndPost(Client& c, int64_t bill, const std::string& type, bool reloadCost = true) {
    auto answer = c.bill->PreparePostBill(bill, false, type, true, false, false, reloadCost);
    if (answer) return answer->ErrorText;
    auto p = PostInfo(c, bill);
    c.bill->PostBill(&p);
    return "";
}

}  // namespace

TEST(BillContents, BillsNamingNothingOrWithoutQuantityAreRefusedInWordsAndNothingIsStored) {
    test::ServerRoot root;
    std::map<std::string, double> before;
    {
        File f(DbOf(root));
        // stopped: water, the customer 便利店 10405, the repair storehouse, employee 10002
        f.Exec("UPDATE GOODS SET STOPED = 1 WHERE ID_ = 10303");
        f.Exec("UPDATE PARTNER SET STOPED = 1 WHERE ID_ = 10405");
        f.Exec("UPDATE STOREHOUSE SET STOPED = 1 WHERE ID_ = 10502");
        f.Exec("UPDATE EMPLOYEES SET STOPED = 1 WHERE ID_ = 10002");
        before = Figures(f);
    }
    const std::string water = File(DbOf(root)).Q("SELECT NAME_ FROM GOODS WHERE ID_ = 10303").AsString();
    int64_t good = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        const Line cola{10301, 10301, 10, 2.5, -1};
        auto head = [](int64_t partner, int64_t store, int64_t op, int64_t carrier) {
            Head h{109, partner, store, 25, 0};
            h.op = op;
            h.carrier = carrier;
            return h;
        };
        struct Case {
            const char* what;
            std::string type;
            Head head;
            std::vector<Line> lines;
            std::string message;  // the whole refusal
        } cases[] = {
            {"a sale of goods that do not exist", "Sale", {109, 10404, 1, 15, 0}, {{999999, 999999, 1, 15, -1}},
             "第 1 行明细的商品（编号 999999）不存在，不能保存！"},
            {"a good line beside one of no goods", "Sale", {109, 10404, 1, 40, 0}, {cola, {999999, 999999, 1, 15, -1}},
             "第 2 行明细的商品（编号 999999）不存在，不能保存！"},
            {"a unit of other goods", "Sale", {109, 10404, 1, 25, 0}, {{10301, 10303, 10, 2.5, -1}},
             "第 1 行明细的单位（编号 10301）不属于该商品，不能保存！"},
            {"a sale of -5", "Sale", {109, 10404, 1, -12.5, 0}, {{10301, 10301, -5, 2.5, -1}},
             "数量必须大于0,请重新输入！"},
            {"a purchase of -5", "Purchase", {41, 10401, 1, -10, 0}, {{10301, 10301, -5, 2.0, 1}},
             "数量必须大于0,请重新输入！"},
            {"a purchase of nothing", "Purchase", {41, 10401, 1, 0, 0}, {{10301, 10301, 0, 2.0, 1}},
             "数量必须大于0,请重新输入！"},
            {"a partner that does not exist", "Sale", {109, 999, 1, 25, 0}, {cola},
             "单据的往来单位（编号 999）不存在，不能保存！"},
            {"a storehouse that does not exist", "Sale", {109, 10404, 999, 25, 0}, {cola},
             "单据的仓库（编号 999）不存在，不能保存！"},
            {"an operator who does not exist", "Sale", {109, 10404, 1, 25, 0, Now(), 0, 999}, {cola},
             "单据的经手人（编号 999）不存在，不能保存！"},
            {"a maker who does not exist", "Sale", {109, 10404, 1, 25, 0, Now(), 999}, {cola},
             "单据的制单人（编号 999）不存在，不能保存！"},
            {"no operator", "Sale", head(10404, 1, -1, 0), {cola}, "请选择经手人！"},
            {"a carrier that does not exist", "Sale", head(10404, 1, 0, 10501), {cola},
             "单据的运输单位（编号 10501）不存在，不能保存！"},
            {"a stopped customer", "Sale", head(10405, 1, 0, 0), {cola}, "单据的往来单位“阳光便利店”已停用，不能保存！"},
            {"a stopped carrier", "Sale", head(10404, 1, 0, 10405), {cola}, "单据的运输单位“阳光便利店”已停用，不能保存！"},
            {"a stopped storehouse", "Sale", head(10404, 10502, 0, 0), {cola}, "单据的仓库“维修仓库”已停用，不能保存！"},
            {"a stopped operator", "Sale", head(10404, 1, 10002, 0), {cola}, "单据的经手人“李四”已停用，不能保存！"},
            {"stopped goods", "Sale", head(10404, 1, 0, 0), {cola, {10303, 10303, 1, 1.5, -1}},
             "第 2 行明细的商品“" + water + "”已停用，不能保存！"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(ServerMessage([&] { NewAndSave(a, c.type, c.head, c.lines, 0); }), c.message) << c.what;
        // the carrier is a partner: this one saves
        good = NewAndSave(a, "Sale", head(10404, 1, 0, 10401), {cola}, 0).id;
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_EQ(f.N("SELECT VENDOR_ID FROM BILL WHERE ID_ = " + std::to_string(good)), 10401);
    f.Exec("DELETE FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(good));
    f.Exec("DELETE FROM BILL WHERE ID_ = " + std::to_string(good));
    EXPECT_EQ(Figures(f), before);
}

TEST(BillContents, CountsMayHoldNothingAndABillOfUnknownGoodsNeverPosts) {
    test::ServerRoot root;
    int64_t bad = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // a count of 0 is a count (the quantity rule leaves stock checks alone)
        EXPECT_EQ(ServerMessage([&] { NewAndSave(a, "StockCheck", {1623, 0, 1}, {{10303, 10303, 0, 0, 0}}, 0); }),
                  "(no error)");
        bad = NewAndSave(a, "Sale", {109, 10404, 1, 40, 0}, {{10301, 10301, 10, 2.5, -1}, {10303, 10303, 10, 1.5, -1}}, 0).id;
        EXPECT_EQ(server.Stop(), 0);
    }
    std::map<std::string, double> before;
    {
        // a line whose goods went missing behind the service's back
        File f(DbOf(root));
        f.Exec("UPDATE BILLDETAIL SET GOODS_ID = 999999, BASEGOODSID = 999999 WHERE BILL_ID = " + std::to_string(bad) +
               " AND BASEGOODSID = 10303");
        before = Figures(f);
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // prepare answers what the post says
        auto answer = a.bill->PreparePostBill(bad, false, "Sale", true, false, false, true);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ErrorText, "第 2 行明细的商品（编号 999999）不存在，不能审核！");
        auto p = PostInfo(a, bad);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), "第 2 行明细的商品（编号 999999）不存在，不能审核！");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_EQ(Figures(f), before);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(bad)).AsInt64(), 0);
}

// Demo data: cola (10301, FIFO) 480 at 864.00 and water (10303, moving average)
// 720 at 792.00 in storehouse 1.
TEST(BillContents, ConsignmentCycleAndStockTakeBookTheCostsWorkedByHand) {
    test::ServerRoot root;
    double start1243 = 0, start5401 = 0;
    Angency in0{}, out0{};
    {
        File f(DbOf(root));
        start1243 = Balance(f, "1243");
        start5401 = Balance(f, "5401");
        in0 = AngencyOf(f, 0, 10301, 10401);
        out0 = AngencyOf(f, 1, 10303, 10405);
    }
    int64_t inConfirm = 0, outConfirm = 0, check = 0, inReturn = 0, outReturn = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // consigned in: 20 cola at 2.20 (Dr 1243 44.00); 10 settled at 2.50 (the debt 22.00, Dr 5401 3.00)
        auto in = NewAndSave(a, "ANGENCYIN", {1628, 10401, 1, 44, 0}, {{10301, 10301, 20, 2.2, 1}}, 0);
        ASSERT_EQ(PrepareAndPost(a, in.id, "ANGENCYIN"), "");
        inConfirm = NewAndSave(a, "AngencyInConfirm", {1684, 10401, 1, 25, 0}, {{10301, 10301, 10, 2.5, 1}}, 0).id;
        ASSERT_EQ(PrepareAndPost(a, inConfirm, "AngencyInConfirm"), "");
        // consigned out: 5 water leave at 1.10 (5.50); a purchase raises the storehouse's
        // cost to 982.00 / 800 = 1.2275; 3 settled at 4.00 take off 3.30 (Dr 5401 / Cr 1243)
        auto out = NewAndSave(a, "ANGENCYOUT", {1630, 10405, 1, 20, 0}, {{10303, 10303, 5, 4.0, -1}}, 0);
        ASSERT_EQ(PrepareAndPost(a, out.id, "ANGENCYOUT"), "");
        auto buy = NewAndSave(a, "Purchase", {41, 10401, 1, 195.5, 0}, {{10303, 10303, 85, 2.3, 1}}, 0);
        ASSERT_EQ(PrepareAndPost(a, buy.id, "Purchase"), "");
        outConfirm = NewAndSave(a, "AngencyOutConfirm", {1688, 10405, 1, 12, 0}, {{10303, 10303, 3, 4.0, -1}}, 0).id;
        ASSERT_EQ(PrepareAndPost(a, outConfirm, "AngencyOutConfirm"), "");
        auto info = a.bill->GetAngencyGoodsInfo(1, 10405, 10303);
        ASSERT_TRUE(info);
        EXPECT_DOUBLE_EQ(info->Qty, out0.qty + 2);
        EXPECT_NEAR(info->CostSum.ToDouble(), out0.cost + 2.2, 1e-4);
        if (out0.qty == 0) {
            EXPECT_NEAR(info->CostPrice.ToDouble(), 1.1, 1e-4);
        }
        // the count: cola 500 at 908.00 counted 510 (gain 10 at 1.816 = 18.16), water 800
        // counted 790 (loss 10 at 1.2275 = 12.275); no line needs a cost from the clerk, even
        // when the lines' costs are not reloaded
        check = NewAndSave(a, "StockCheck", {1623, 0, 1}, {{10301, 10301, 510, 0, 0}, {10303, 10303, 790, 0, 0}}, 0).id;
        EXPECT_EQ(PrepareAndPost(a, check, "StockCheck", false), "");
        // returns move at the cost the goods hold on consignment, not at the storehouse's: 2 cola
        // back to the consignor at 2.20 (4.40 off 1243 and the storehouse, Dr 2121 4.40), 1 water
        // back from the consignee at 1.10 (into the storehouse at 1.10, not 1.2275; 1243 holds
        // both sides). Each is red-worded once and posted again: the figures count it once.
        for (int round = 0; round < 2; ++round) {
            inReturn = NewAndSave(a, "ANGENCYINRETURN", {1629, 10401, 1, 4.4, 0}, {{10301, 10301, 2, 2.2, -1}}, 0).id;
            ASSERT_EQ(PrepareAndPost(a, inReturn, "ANGENCYINRETURN"), "");
            outReturn = NewAndSave(a, "ANGENCYOUTRETURN", {1631, 10405, 1, 4, 0}, {{10303, 10303, 1, 4.0, 1}}, 0).id;
            ASSERT_EQ(PrepareAndPost(a, outReturn, "ANGENCYOUTRETURN"), "");
            if (round == 1) break;
            for (auto [bill, type] : {std::pair{outReturn, "ANGENCYOUTRETURN"}, std::pair{inReturn, "ANGENCYINRETURN"}}) {
                EXPECT_EQ(a.bill->PreparePostBill(bill, true, type, false, false, false, true), nullptr) << type;
                auto red = PostInfo(a, bill, true);
                a.bill->PostBill(&red);
            }
        }
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(Balance(f, "1243") - start1243, 44 + 195.5 - 3.3 + 18.16 - 12.275 - 4.4, 1e-4);
    EXPECT_NEAR(Balance(f, "5401") - start5401, 3 + 3.3, 1e-4);
    const Angency in1 = AngencyOf(f, 0, 10301, 10401), out1 = AngencyOf(f, 1, 10303, 10405);
    EXPECT_DOUBLE_EQ(in1.qty - in0.qty, 10 - 2);
    EXPECT_NEAR(in1.cost - in0.cost, 22 - 4.4, 1e-4);
    EXPECT_DOUBLE_EQ(out1.qty - out0.qty, 2 - 1);
    EXPECT_NEAR(out1.cost - out0.cost, 2.2 - 1.1, 1e-4);
    // the consignment debt falls by what the returned goods held, red words included
    EXPECT_NEAR(f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN ACCOUNT A ON A.ID_ = C.ACCOUNT_ID JOIN BILL B "
                    "ON B.ID_ = C.BILL_ID WHERE A.CODE_ = '2121' AND B.BILLTYPE_ID IN (1629, 1631)"),
                4.4, 1e-4);
    auto line = [&](int64_t bill, int64_t goods, const char* column) {
        return f.N("SELECT " + std::string(column) + " FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill) +
                   " AND BASEGOODSID = " + std::to_string(goods));
    };
    EXPECT_NEAR(line(inConfirm, 10301, "COSTSUM"), 22, 1e-4);
    EXPECT_NEAR(line(inConfirm, 10301, "COSTPRICE"), 2.2, 1e-4);
    EXPECT_NEAR(line(outConfirm, 10303, "COSTSUM"), 3.3, 1e-4);
    EXPECT_NEAR(line(outConfirm, 10303, "COSTPRICE"), 1.1, 1e-4);
    EXPECT_NEAR(line(check, 10301, "COSTSUM"), 18.16, 1e-4);
    EXPECT_NEAR(line(check, 10301, "COSTPRICE"), 1.816, 1e-4);
    EXPECT_NEAR(line(check, 10303, "COSTSUM"), -12.275, 1e-4);
    EXPECT_NEAR(line(check, 10303, "COSTPRICE"), 1.2275, 1e-4);
    EXPECT_NEAR(line(inReturn, 10301, "COSTSUM"), 4.4, 1e-4);
    EXPECT_NEAR(line(inReturn, 10301, "COSTPRICE"), 2.2, 1e-4);
    EXPECT_NEAR(line(outReturn, 10303, "COSTSUM"), 1.1, 1e-4);
    EXPECT_NEAR(line(outReturn, 10303, "COSTPRICE"), 1.1, 1e-4);
    EXPECT_NEAR(f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 510 - 2, 1e-9);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"), 908 + 18.16 - 4.4, 1e-4);
    EXPECT_NEAR(f.N("SELECT SUM(COSTSUM) FROM STOCK_BATCH WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"),
                908 + 18.16 - 4.4, 1e-4);
    EXPECT_NEAR(f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10303 AND STOREHOUSE_ID = 1"), 790 + 1, 1e-9);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM STOCK WHERE GOODSID = 10303 AND STOREHOUSE_ID = 1"), 982 - 12.275 + 1.1, 1e-4);
    for (int64_t b : {inConfirm, outConfirm, check, inReturn, outReturn})
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(b)), 0, 1e-9);
}
