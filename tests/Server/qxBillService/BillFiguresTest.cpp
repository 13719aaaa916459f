// Every figure the books take is the server's own, through the real qxServer on
// a copy of the demo database: the whole-bill allowance booked at the net, unit
// rates and line directions checked, head totals taken from the lines, objects
// stopped after saving, the answers of PreparePostBill, costs after a red word by
// every costing method, and consignment settlements and returns held to what is
// on consignment. Figures are worked by hand and read from the database file
// after the server stopped.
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
using test::HeadValue;
using test::Line;
using test::NewAndSave;
using test::Post;
using test::PostInfo;
using test::ServerMessage;
using test::Stock;

// Demo data: cola (10301, FIFO; 箱 10302 holds 24) 480 at 864.00 in storehouse 1,
// water (10303, moving average) 720 at 792.00 there; vendor 10401, customers
// 10404 and 10405 (阳光便利店); the repair storehouse 10502 holds nothing.

// Stops a base-information object through the base-information service, as its list window does.
void Stop(Client& base, const std::string& table, int64_t id) {
    services::StringArray names;
    names.Add(table);
    services::TableRequestInfoArray infos;
    infos.Add()->UserFilter = "ID_ = " + std::to_string(id);
    auto t = data::DataStreamReader(base.data->GetData(&names, &infos)->data).ReadTable(table);
    ASSERT_EQ(t->RecordCount(), 1) << table;
    t->First();
    t->Edit();
    t->SetValue("STOPED", Variant(int32_t(1)));
    t->Post();
    data::DataStreamWriter w;
    w.WriteDelta(t->GetDelta());
    remoting::Binary deltas(w.Finish());
    base.data->UpdateData(&deltas);
}

}  // namespace

TEST(BillFigures, TheWholeBillAllowanceIsBookedAtTheNet) {
    test::ServerRoot root;
    double pay0 = 0, recieve0 = 0;
    {
        File f(DbOf(root));
        pay0 = f.N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401");
        recieve0 = f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404");
    }
    int64_t purchase = 0, sale = 0, back = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // Four lines worth 102.90 less 2.90: the head is sent with the lines' gross, as
        // the bill form used to store it, and the server keeps the net.
        Head h{41, 10401, 1, 102.9, 0};
        h.giveUp = 2.9;
        purchase = NewAndSave(a, "Purchase", h,
                              {{10301, 10301, 10, 2.0, 1}, {10303, 10303, 20, 1.1, 1}, {10306, 10306, 5, 5.0, 1},
                               {10307, 10307, 1, 35.9, 1}},
                              0)
                       .id;
        EXPECT_EQ(HeadValue(a, purchase, "TOTALMONEY").AsCurrency(), Currency::FromDouble(100));
        ASSERT_EQ(Post(a, purchase, "Purchase"), "");
        // A sale of 20 cola at 2.50 with 8.50 tax (58.50) less 3.50: 55.00 is owed,
        // 46.50 is revenue; the cost is 20 at 1.80.
        Head s{109, 10404, 1, 58.5, 0};
        s.giveUp = 3.5;
        Line cola{10301, 10301, 20, 2.5, -1};
        cola.tax = 8.5;
        sale = NewAndSave(a, "Sale", s, {cola}, 0).id;
        EXPECT_EQ(HeadValue(a, sale, "TOTALMONEY").AsCurrency(), Currency::FromDouble(55));
        EXPECT_EQ(HeadValue(a, sale, "TAXMONEY").AsCurrency(), Currency::FromDouble(8.5));
        ASSERT_EQ(Post(a, sale, "Sale"), "");
        // The return mirrors its bill: 5 cola at 2.00 less 0.50 owe the vendor 9.50 less;
        // they leave at 1.80 (the oldest layer), 1.00 below their money.
        Head r{107, 10401, 1, 10, 0};
        r.giveUp = 0.5;
        back = NewAndSave(a, "PurchaseReturn", r, {{10301, 10301, 5, 2.0, -1}}, 0).id;
        ASSERT_EQ(Post(a, back, "PurchaseReturn"), "");
        // 往来对账(按单据) carries the net
        auto query = services::CoqxQueryService::Create(a.ch);
        services::qxQueryParamList list;
        auto* p = list.Add();
        p->ParamName = "A.PARTNER_ID";
        p->ParamValue = Variant(int64_t(10401));
        auto rows = data::DataStreamReader(query->ExecuteQuery("CheckPartnerAccountByBill", &list)->data)
                        .ReadTable("CheckPartnerAccountByBill");
        std::map<int64_t, double> paid;
        for (rows->First(); !rows->Eof(); rows->Next())
            paid[rows->Value("ID_").AsInt64Def(0)] = rows->Value("PAYSUM").AsDoubleDef(0);
        EXPECT_NEAR(paid[purchase], 100, 1e-4);
        EXPECT_NEAR(paid[back], -9.5, 1e-4);
        EXPECT_EQ(Post(a, sale, "Sale", true), "");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(f.N("SELECT PAY FROM PARTNERFINACIAL WHERE PARTNER_ID = 10401"), pay0 + 100 - 9.5, 1e-4);
    EXPECT_NEAR(Booked(f, purchase, "1243"), 102.9, 1e-4);
    EXPECT_NEAR(Booked(f, purchase, "5301"), -2.9, 1e-4);
    EXPECT_NEAR(Booked(f, purchase, "2121"), -100, 1e-4);
    EXPECT_NEAR(Booked(f, purchase, "5401"), 0, 1e-4);
    EXPECT_NEAR(Booked(f, sale, "1131"), 55, 1e-4);
    EXPECT_NEAR(Booked(f, sale, "2171"), -8.5, 1e-4);
    EXPECT_NEAR(Booked(f, sale, "5101"), -46.5, 1e-4);
    EXPECT_NEAR(Booked(f, sale, "5401"), 36, 1e-4);
    EXPECT_NEAR(Booked(f, sale, "1243"), -36, 1e-4);
    EXPECT_NEAR(Booked(f, back, "2121"), 9.5, 1e-4);
    EXPECT_NEAR(Booked(f, back, "5301"), 0.5, 1e-4);
    EXPECT_NEAR(Booked(f, back, "1243"), -9, 1e-4);
    EXPECT_NEAR(Booked(f, back, "5401"), -1, 1e-4);
    // the red word gave the sale back: receivable and every account
    EXPECT_NEAR(f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404"), recieve0, 1e-4);
    const int64_t copy = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(sale)).AsInt64Def(0);
    for (const char* account : {"1131", "2171", "5101", "5401", "1243"})
        EXPECT_NEAR(Booked(f, sale, account) + Booked(f, copy, account), 0, 1e-4) << account;
    // the lines keep their money: the sale's line still says 58.50
    EXPECT_NEAR(f.N("SELECT SUM(TOTALMONEY) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(sale)), 58.5, 1e-4);
    for (int64_t b : {purchase, sale, back, copy})
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(b)), 0, 1e-9);
}

TEST(BillFigures, TheServerKeepsWhatALineSaysAboutItselfAndTheHeadItsLinesMoney) {
    test::ServerRoot root;
    double cola0 = 0, colaCost0 = 0, recieve0 = 0;
    {
        File f(DbOf(root));
        cola0 = Stock(f, "QTY", 10301, 1);
        colaCost0 = Stock(f, "COSTSUM", 10301, 1);
        recieve0 = f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404");
    }
    int64_t boxes = 0, half = 0, settle = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        Line box{10302, 10301, 2, 60, -1};  // 2 箱 of 24 cola
        Line boxIn{10302, 10301, 1, 43.2, 1};
        const std::string rate = "第 1 行明细的单位换算率与商品资料不符，不能保存！";
        const std::string direction = "第 1 行明细的出入库方向与单据类型不符，不能保存！";
        struct Case {
            const char* what;
            std::string type;
            Head head;
            std::vector<Line> lines;
            std::string message;
        } cases[] = {
            {"a sale of 2 箱 at the rate of 1 听", "Sale", {109, 10404, 1, 120, 0}, {box}, rate},
            {"a purchase of 1 箱 at the rate of 1 听", "Purchase", {41, 10401, 1, 43.2, 0}, {boxIn}, rate},
            {"a sale line coming in", "Sale", {109, 10404, 1, 25, 0}, {{10301, 10301, 10, 2.5, 1}}, direction},
            {"a purchase line going out", "Purchase", {41, 10401, 1, 20, 0}, {{10301, 10301, 10, 2.0, -1}}, direction},
            {"a move line coming in", "MoveGoods", {1624, 0, 1, 0, 0}, {{10301, 10301, 10, 0, 1}}, direction},
            {"a settlement of goods consigned in, going out", "AngencyInConfirm", {1684, 10401, 1, 25, 0},
             {{10301, 10301, 10, 2.5, -1}}, direction},
        };
        for (auto& c : cases) {
            for (auto& l : c.lines)
                if (l.goods == 10302) l.rate = 1;
            EXPECT_EQ(ServerMessage([&] { NewAndSave(a, c.type, c.head, c.lines, 0); }), c.message) << c.what;
        }
        // The rate the unit has: 48 cola leave at 1.80 (86.40).
        box.rate = 24;
        boxes = NewAndSave(a, "Sale", {109, 10404, 1, 120, 0}, {box}, 0).id;
        EXPECT_EQ(Post(a, boxes, "Sale"), "");
        // A head that says half its lines' money carries its lines' money; a line that
        // names no direction goes the sale's way.
        half = NewAndSave(a, "Sale", {109, 10404, 1, 50, 0}, {{10301, 10301, 40, 2.5, 0}}, 0).id;
        EXPECT_EQ(HeadValue(a, half, "TOTALMONEY").AsCurrency(), Currency::FromDouble(100));
        EXPECT_EQ(Post(a, half, "Sale"), "");
        // A settlement moves no stock: its red word is not held to the storehouse's
        // stock. 20 biscuits consigned in, 10 settled, 15 sold: 5 are left in storehouse 1.
        auto in = NewAndSave(a, "ANGENCYIN", {1628, 10401, 1, 100, 0}, {{10306, 10306, 20, 5, 1}}, 0).id;
        ASSERT_EQ(Post(a, in, "ANGENCYIN"), "");
        settle = NewAndSave(a, "AngencyInConfirm", {1684, 10401, 1, 60, 0}, {{10306, 10306, 10, 6, 1}}, 0).id;
        ASSERT_EQ(Post(a, settle, "AngencyInConfirm"), "");
        auto sold = NewAndSave(a, "Sale", {109, 10404, 1, 120, 0}, {{10306, 10306, 15, 8, -1}}, 0).id;
        ASSERT_EQ(Post(a, sold, "Sale"), "");
        EXPECT_EQ(a.bill->PreparePostBill(settle, true, "AngencyInConfirm", false, false, false, true), nullptr);
        auto red = PostInfo(a, settle, true);
        a.bill->PostBill(&red);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    EXPECT_NEAR(Stock(f, "QTY", 10301, 1), cola0 - 48 - 40, 1e-9);
    EXPECT_NEAR(Stock(f, "COSTSUM", 10301, 1), colaCost0 - 86.4 - 72, 1e-4);
    EXPECT_NEAR(Booked(f, boxes, "5401"), 86.4, 1e-4);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(boxes)), 86.4, 1e-4);
    EXPECT_NEAR(Booked(f, half, "1131"), 100, 1e-4);
    EXPECT_NEAR(Booked(f, half, "5101"), -100, 1e-4);
    EXPECT_NEAR(f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404"), recieve0 + 120 + 100 + 120, 1e-4);
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(settle)), 2);
    EXPECT_NEAR(f.N("SELECT QTY FROM ANGENCYSTOCK WHERE GOODSID = 10306 AND PARTNERID = 10401 AND ANGENCYTYPE = 0"), 20,
                1e-9);
    EXPECT_NEAR(Stock(f, "QTY", 10306, 1), 5, 1e-9);
}

TEST(BillFigures, PreparingAndPostingAnswerWhatStandsInTheWayInThePostsWords) {
    test::ServerRoot root;
    int64_t toStoppedPartner = 0, fromStoppedStore = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        Client base(server.Port(), 0, "", "qxBaseInfoService");
        // objects stopped after the bill was saved
        toStoppedPartner = NewAndSave(a, "Sale", {109, 10405, 1, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        fromStoppedStore = NewAndSave(a, "Sale", {109, 10404, 10501, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        Stop(base, "PARTNER", 10405);
        Stop(base, "STOREHOUSE", 10501);
        for (auto [bill, text] : {std::pair{toStoppedPartner, "单据的往来单位“阳光便利店”已停用，不能审核！"},
                                  std::pair{fromStoppedStore, "单据的仓库“门店仓库”已停用，不能审核！"}}) {
            auto answer = a.bill->PreparePostBill(bill, false, "Sale", false, false, false, true);
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->ErrorText, text);
            auto p = PostInfo(a, bill);
            EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), text);
        }
        // bills posted, red-worded, not posted: prepare answers what the post says, at no line
        const int64_t posted = NewAndSave(a, "Sale", {109, 10404, 1, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        ASSERT_EQ(Post(a, posted, "Sale"), "");
        const int64_t redWorded = NewAndSave(a, "Sale", {109, 10404, 1, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        ASSERT_EQ(Post(a, redWorded, "Sale"), "");
        ASSERT_EQ(Post(a, redWorded, "Sale", true), "");
        const int64_t order = NewAndSave(a, "SaleOrder", {108, 10404, 1, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        ASSERT_EQ(Post(a, order, "SaleOrder"), "");
        const int64_t draft = NewAndSave(a, "Sale", {109, 10404, 1, 25, 0}, {{10301, 10301, 10, 2.5, -1}}, 0).id;
        struct Case {
            int64_t bill;
            const char* type;
            bool redWord;
            std::string text;  // the answer starts with it
        } cases[] = {
            {posted, "Sale", false, "该单据已经审核，不能再次审核！"},
            {redWorded, "Sale", false, "该单据已被红冲，不能审核！"},
            {redWorded, "Sale", true, "此单已被红冲！红冲时间 \""},
            {order, "SaleOrder", false, "该单据已经审核，不能再次审核！"},
            {draft, "Sale", true, "单据尚未审核，不能红冲！"},
            {999999, "Sale", false, "指定的审核单据不存在！"},
        };
        for (const auto& c : cases) {
            auto answer = a.bill->PreparePostBill(c.bill, c.redWord, c.type, false, false, false, true);
            ASSERT_TRUE(answer) << c.text;
            EXPECT_EQ(answer->ErrorText.rfind(c.text, 0), 0u) << answer->ErrorText;
            EXPECT_EQ(answer->Param1.AsInt64Def(0), -1) << c.text;
            auto p = PostInfo(a, c.bill, c.redWord);
            EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }).rfind(c.text, 0), 0u) << c.text;
        }
        // a search of bills by a date range that runs backwards is refused like the dated reports
        auto query = services::CoqxQueryService::Create(a.ch);
        auto search = [&](TDateTime start, TDateTime end) {
            services::qxQueryParamList list;
            auto* p = list.Add();
            p->ParamName = "BILLDATE";
            p->Condition = 11;  // between
            p->IsBetween = true;
            p->ParamValue = Variant(start);
            p->ParamValue_2 = Variant(end);
            return data::DataStreamReader(query->ExecuteQuery("BillSearch", &list)->data).ReadTable("BillSearch");
        };
        const TDateTime today(std::floor(Now().value));
        EXPECT_EQ(ServerMessage([&] { search(TDateTime(today.value + 1), today); }), "开始日期不能晚于结束日期！");
        EXPECT_GE(search(today, TDateTime(today.value + 1))->RecordCount(), 5);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    for (int64_t b : {toStoppedPartner, fromStoppedStore})
        EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(b)), 0);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID IN (" + std::to_string(toStoppedPartner) + ", " +
                  std::to_string(fromStoppedStore) + ")"),
              0);
}

// Four goods, one of each costing method, in the empty storehouse 10502 with
// negative stock off: biscuits (10306) by FIFO, the USB stick (10311) by LIFO,
// tissues (10308) at moving average, crisps (10305) by batch. Each bill has a
// line of each.
TEST(BillFigures, CostsAfterARedWordComeFromWhatIsHeldByEveryCostingMethod) {
    const int64_t kStore = 10502;
    const int64_t goods[] = {10306, 10311, 10308, 10305};
    const char* methods[] = {"FIFO", "LIFO", "moving average", "batch"};
    test::ServerRoot root;
    double stock1243 = 0;
    {
        File f(DbOf(root));
        f.Exec("UPDATE GOODS SET COSTECC = 1 WHERE BASEGOODSID = 10311");
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '0' WHERE NAME_ = 'CanNegtiveStock'");
        stock1243 = Balance(f, "1243");
    }
    auto lines = [&](double qty, double price, int inout) {
        std::vector<Line> out;
        for (int64_t g : goods) out.push_back({g, g, qty, price, inout});
        return out;
    };
    int64_t redWordOfA = 0, s2 = 0, s3 = 0, s4 = 0, change = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        auto bill = [&](const char* type, int64_t typeId, int64_t partner, double qty, double price, int inout) {
            const int64_t id = NewAndSave(a, type, {typeId, partner, kStore, 4 * qty * price, 0},
                                          lines(qty, price, inout), 0).id;
            EXPECT_EQ(Post(a, id, type), "") << type;
            return id;
        };
        // A: 10 at 2.00; 6 sold (from A); B: 5 at 3.00; C: 5 at 3.40. Held: 4 of A, B, C.
        const int64_t purchaseA = bill("Purchase", 41, 10401, 10, 2.0, 1);
        bill("Sale", 109, 10404, 6, 4.0, -1);
        const int64_t purchaseB = bill("Purchase", 41, 10401, 5, 3.0, 1);
        bill("Purchase", 41, 10401, 5, 3.4, 1);
        // A's 10 go again: the 4 A still holds at 2.00, the other 6 from what is held by
        // the method (FIFO and batch: B's 5 and 1 of C, 18.40; LIFO: C's 5 and 1 of B,
        // 20.00); at moving average the 20.00 booked, as 20.00 of the 40.00 stays above zero.
        ASSERT_EQ(Post(a, purchaseA, "Purchase", true), "");
        // D: 5 at 3.00; a sale of the 9 held costs what is held.
        bill("Purchase", 41, 10401, 5, 3.0, 1);
        s2 = bill("Sale", 109, 10404, 9, 5.0, -1);
        // Nothing is held now: B's red word is refused, at prepare and at post.
        EXPECT_EQ(Post(a, purchaseB, "Purchase", true), "NegativeStock");
        auto p = PostInfo(a, purchaseB, true);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), "红冲后商品“乐事薯片原味”的库存将小于零，不能红冲！");
        // E: 4 at 2.00 revalued to 2.30 (1.20 a goods), 1 sold at 2.30; the cost change's red
        // word takes back the share of what is still held (0.90), the 3 held cost 6.00 again.
        bill("Purchase", 41, 10401, 4, 2.0, 1);
        change = NewAndSave(a, "CostChange", {1620, 0, kStore, 0, 0}, lines(4, 2.3, 0), 0).id;
        ASSERT_EQ(Post(a, change, "CostChange"), "");
        s3 = bill("Sale", 109, 10404, 1, 5.0, -1);
        ASSERT_EQ(Post(a, change, "CostChange", true), "");
        s4 = bill("Sale", 109, 10404, 3, 5.0, -1);
        EXPECT_EQ(server.Stop(), 0);
        redWordOfA = purchaseA;
    }
    File f(DbOf(root));
    const double s2cost[] = {28.6, 27, 35, 28.6};
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(methods[m]);
        const std::string g = std::to_string(goods[m]), w = " WHERE GOODSID = " + g + " AND STOREHOUSE_ID = 10502";
        auto lineCost = [&](int64_t bill) {
            return f.N("SELECT SUM(COSTSUM) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill) +
                       " AND BASEGOODSID = " + g);
        };
        EXPECT_NEAR(lineCost(s2), s2cost[m], 1e-4);
        EXPECT_NEAR(lineCost(s3), 2.3, 1e-4);
        EXPECT_NEAR(lineCost(s4), 6, 1e-4);
        // nothing held carries nothing: the storehouse and every layer
        EXPECT_NEAR(f.N("SELECT COALESCE(SUM(QTY), 0) FROM STOCK" + w), 0, 1e-9);
        EXPECT_NEAR(f.N("SELECT COALESCE(SUM(COSTSUM), 0) FROM STOCK" + w), 0, 1e-4);
        EXPECT_EQ(f.N("SELECT COUNT(*) FROM STOCK_BATCH" + w + " AND (QTY < -0.000001 OR (ABS(QTY) < 0.000001 AND "
                      "COSTSUM <> 0))"),
                  0);
    }
    // what the stock gained or lost beyond the reversed vouchers went to 5401: A's red word
    // took 6.40 (FIFO), 8.00 (LIFO) and 6.40 (batch) more than A booked; of the cost
    // change's 1.20 a goods, 0.30 had been sold already
    const int64_t copyA = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(redWordOfA)).AsInt64Def(0);
    const int64_t copyChange = f.Q("SELECT ID_ FROM BILL WHERE SPECIAL_ID = " + std::to_string(change)).AsInt64Def(0);
    EXPECT_NEAR(Booked(f, copyA, "1243"), -80 - 20.8, 1e-4);
    EXPECT_NEAR(Booked(f, copyA, "5401"), 20.8, 1e-4);
    EXPECT_NEAR(Booked(f, change, "1243"), 4.8, 1e-4);
    EXPECT_NEAR(Booked(f, copyChange, "1243"), -3.6, 1e-4);
    EXPECT_NEAR(Booked(f, copyChange, "5401"), 3.6, 1e-4);
    for (int64_t b : {copyA, copyChange})
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + std::to_string(b)), 0, 1e-9);
    // the books hold what the storehouse holds
    EXPECT_NEAR(Balance(f, "1243"), stock1243, 1e-4);
}

TEST(BillFigures, ConsignmentSettlesAndReturnsOnlyWhatIsOnConsignmentAndItsMoneyClearsWithIt) {
    test::ServerRoot root;
    int64_t lastSettle = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        // 3 water consigned out to 10405 at 4.00 (12.00), leaving at the average 1.10 (3.30)
        const int64_t out = NewAndSave(a, "ANGENCYOUT", {1630, 10405, 1, 12, 0}, {{10303, 10303, 3, 4, -1}}, 0).id;
        ASSERT_EQ(Post(a, out, "ANGENCYOUT"), "");
        struct Case {
            const char* type;
            Head head;
            Line line;
            std::string text;
        } cases[] = {
            {"AngencyOutConfirm", {1688, 10405, 1, 25, 0}, {10303, 10303, 5, 5, -1},
             "商品“农夫山泉矿泉水”的代销数量不足（代销 3，结算 5），不能审核！"},
            {"AngencyOutConfirm", {1688, 10404, 1, 20, 0}, {10303, 10303, 4, 5, -1},
             "商品“农夫山泉矿泉水”的代销数量不足（代销 0，结算 4），不能审核！"},
            {"AngencyInConfirm", {1684, 10401, 1, 9, 0}, {10301, 10301, 3, 3, 1},
             "商品“可口可乐”的代销数量不足（代销 0，结算 3），不能审核！"},
            {"ANGENCYINRETURN", {1629, 10401, 1, 4, 0}, {10301, 10301, 2, 2, -1},
             "商品“可口可乐”的代销数量不足（代销 0，退货 2），不能审核！"},
            {"ANGENCYOUTRETURN", {1631, 10405, 1, 16, 0}, {10303, 10303, 4, 4, 1},
             "商品“农夫山泉矿泉水”的代销数量不足（代销 3，退货 4），不能审核！"},
        };
        for (const auto& c : cases) {
            const int64_t bill = NewAndSave(a, c.type, c.head, {c.line}, 0).id;
            EXPECT_EQ(Post(a, bill, c.type), c.text) << c.type;  // prepare's answer
            auto p = PostInfo(a, bill);
            EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&p); }), c.text) << c.type;
        }
        // 10 water consigned out to 10404 at 4.00 (40.00, cost 11.00); 3 settled at 5.00 take
        // 3/10 of the consigned money (12.00) and cost (3.30) with them
        const int64_t out2 = NewAndSave(a, "ANGENCYOUT", {1630, 10404, 1, 40, 0}, {{10303, 10303, 10, 4, -1}}, 0).id;
        ASSERT_EQ(Post(a, out2, "ANGENCYOUT"), "");
        const int64_t first = NewAndSave(a, "AngencyOutConfirm", {1688, 10404, 1, 15, 0}, {{10303, 10303, 3, 5, -1}}, 0).id;
        ASSERT_EQ(Post(a, first, "AngencyOutConfirm"), "");
        auto held = a.bill->GetAngencyGoodsInfo(1, 10404, 10303);
        ASSERT_TRUE(held);
        EXPECT_DOUBLE_EQ(held->Qty, 7);
        EXPECT_NEAR(held->CostSum.ToDouble(), 7.7, 1e-4);
        // the consignment report agrees with what is on consignment: 7 at 28.00, cost 7.70
        auto query = services::CoqxQueryService::Create(a.ch);
        auto report = [&](int64_t partner) {
            services::qxQueryParamList list;
            const TDateTime today(std::floor(Now().value));
            for (auto [name, value] : std::vector<std::pair<const char*, Variant>>{
                     {"STARTDATE", Variant(today)}, {"ENDDATE", Variant(TDateTime(today.value + 1))},
                     {"TREE_ID", Variant(int64_t(-1))}, {"PARTNER_ID", Variant(partner)},
                     {"GOODS_ID", Variant(int64_t(10303))}, {"ANGENCYTYPE", Variant(int32_t(1))},
                     {"LINEMODE", Variant(int32_t(1))}}) {
                auto* p = list.Add();
                p->ParamName = name;
                p->ParamValue = value;
            }
            auto t = data::DataStreamReader(query->ExecuteQueryBySP("P_R_ANGENCYSTOCK", &list)->data)
                         .ReadTable("P_R_ANGENCYSTOCK");
            EXPECT_TRUE(t->Locate("OBJECTID", Variant(int64_t(10303))));
            return std::vector<double>{t->Value("QTY").AsDoubleDef(-1), t->Value("TOTALMONEY").AsDoubleDef(-1),
                                       t->Value("COSTSUM").AsDoubleDef(-1)};
        };
        EXPECT_EQ(report(10404), (std::vector<double>{7, 28, 7.7}));
        // the consignment-out bill's red word would take back 10 of the 7 held
        const std::string short10 = "商品“农夫山泉矿泉水”的代销数量不足（代销 7，红冲 10），不能红冲！";
        EXPECT_EQ(Post(a, out2, "ANGENCYOUT", true), short10);
        auto red = PostInfo(a, out2, true);
        EXPECT_EQ(ServerMessage([&] { a.bill->PostBill(&red); }), short10);
        // the rest settled: nothing on consignment, no money, no cost
        lastSettle = NewAndSave(a, "AngencyOutConfirm", {1688, 10404, 1, 35, 0}, {{10303, 10303, 7, 5, -1}}, 0).id;
        ASSERT_EQ(Post(a, lastSettle, "AngencyOutConfirm"), "");
        EXPECT_EQ(report(10404), (std::vector<double>{0, 0, 0}));
        EXPECT_EQ(report(10405), (std::vector<double>{3, 12, 3.3}));
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    auto consigned = [&](int64_t partner, const char* column) {
        return f.N(std::string("SELECT ") + column + " FROM ANGENCYSTOCK WHERE GOODSID = 10303 AND ANGENCYTYPE = 1 "
                   "AND PARTNERID = " + std::to_string(partner));
    };
    EXPECT_NEAR(consigned(10404, "QTY"), 0, 1e-9);
    EXPECT_NEAR(consigned(10404, "TOTALMONEY"), 0, 1e-4);
    EXPECT_NEAR(consigned(10404, "COSTSUM"), 0, 1e-4);
    EXPECT_NEAR(f.N("SELECT COSTSUM FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(lastSettle)), 7.7, 1e-4);
    EXPECT_NEAR(Booked(f, lastSettle, "5401"), 7.7, 1e-4);
    EXPECT_NEAR(Booked(f, lastSettle, "1131"), 35, 1e-4);
    // nothing refused was booked
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM BILL WHERE BILLSTATUS = 1 AND BILLTYPE_ID IN (1629, 1631, 1684)"), 0);
    EXPECT_NEAR(consigned(10405, "QTY"), 3, 1e-9);
}
