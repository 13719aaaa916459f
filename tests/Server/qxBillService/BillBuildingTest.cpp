// The bill service's look-ups and the bills it builds from other bills, on the
// real qxServer: a sale from a posted sale order, the repair and pick-up bills
// of a repair task, fee bills, merged stock checks, VIP score changes, the
// reference list, vouchers of a red-worded bill and the summary record; and
// clients building from one source at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "qxBillTestClient.h"
#include "qxFormat.h"

using namespace qx;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::ServerMessage;

// Posted bills and unposted stock checks written straight into the file.
void Fixture(File& f) {
    const char* sql[] = {
        // a posted sale order of 10 colas out of the desk's store, remark "急单", carried by 上海日化贸易公司
        "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, SRCSTOREHOUSE_ID, "
        "DESTSTOREHOUSE_ID, OPERATOR_ID, TOTALMONEY, REMARK, VENDOR_ID) VALUES (950001, 108, 1, CURRENT_TIMESTAMP, "
        "'XD-T1', 2, 10404, 10501, 10501, 10001, 30, '急单', 10402)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, QTY2, PRICE, "
        "DISCPRICE, TOTALMONEY, INOUT) VALUES (950011, 950001, 108, 10301, 10301, 1, 10, 0, 3, 3, 30, 0)",
        // a posted repair intake: a phone with a 50.00 estimate, 20.00 advance and a lent USB stick; a stopped task
        "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, SRCSTOREHOUSE_ID, "
        "LINKMAN, LINKTEL, CURMONEY, REPAIRTYPE) VALUES (950101, 1676, 1, CURRENT_TIMESTAMP, 'WXJ-T1', 2, 10405, "
        "10502, '冯老板', '13500000002', 20, 3)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, TOTALMONEY2, "
        "TOTALMONEY3, REPAIRTYPE, REPAIRMAN_ID, REPLACEGOODSID, DESTSTOREHOUSE_ID, PRICE2, INOUT) VALUES (950111, "
        "950101, 1676, 10310, 10310, 1, 1, 50, 20, 0, 10002, 10311, 10501, 49, 1)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, REPAIRTYPE) "
        "VALUES (950112, 950101, 1676, 10310, 10310, 1, 1, 1, 3)",
        "INSERT INTO REPAIRCONTROL (ID_, REPAIRINDETIALID, CONTROLTYPE, REPAIRMANID) VALUES (950121, 950111, 0, 10003)",
        "INSERT INTO REPAIRCONTROL (ID_, REPAIRINDETIALID, CONTROLTYPE, STOPED) VALUES (950122, 950112, 1, 1)",
        // two stock checks of the desk's store
        "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, DESTSTOREHOUSE_ID) VALUES "
        "(950201, 1623, 0, CURRENT_TIMESTAMP, 2, 10501)",
        "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, SRCSHOP_ID, DESTSTOREHOUSE_ID) VALUES "
        "(950202, 1623, 0, CURRENT_TIMESTAMP, 2, 10501)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY) VALUES (950211, 950201, 10301, "
        "10301, 1, 10)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY) VALUES (950212, 950201, 10305, "
        "10305, 1, 5)",
        "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY) VALUES (950213, 950202, 10301, "
        "10301, 1, 7)",
        // a bill whose id does not fit the summary record, and an attachment
        "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE) VALUES (3000000000, 41, 0, CURRENT_TIMESTAMP)",
        "INSERT INTO ATTACHMENT (ID_, BILLID, FILENAME, FILEOWNER, TOALL) VALUES (950301, 950001, 'a.txt', 0, 0)",
    };
    for (const char* s : sql) f.Exec(s);
}

std::unique_ptr<data::DataTable> Table(const std::unique_ptr<remoting::Binary>& b, const char* name) {
    return data::DataStreamReader(b->data).ReadTable(name);
}

int64_t NewId(Client& c, const char* type) {
    std::unique_ptr<services::BillInfo> info;
    c.bill->NewBill(type, info, nullptr);
    return info->BillId;
}

}  // namespace

TEST(BillBuilding, BillsBuiltFromBillsAndTheLookUps) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        Fixture(f);
    }
    const std::string today = FormatDateTime("yyyymmdd", Now());
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    auto post = [&](int64_t id, bool red = false) {
        auto p = test::PostInfo(a, id, red);
        return ServerMessage([&] { a.bill->PostBill(&p); });
    };
    auto refBills = [&](int completed, const std::string& remark, int64_t partner) {
        return Table(a.bill->GetRefBill("SaleOrder", Now() - 1, Now() + 1, 2, -1, -1, partner, completed, remark, 1),
                     "RefBill")
            ->RecordCount();
    };

    // a sale from the order's open lines, coded when saved; posting it completes the order
    EXPECT_EQ(refBills(0, "", -1), 1);
    const int64_t sale = NewId(a, "Sale");
    a.bill->BuildBillFromOrderBill(sale, 950001, 109, false, true, 0, true, 2);
    {
        auto data = a.bill->GetBillData(sale, nullptr);
        auto head = Table(data, "Bill");
        head->First();
        EXPECT_EQ(head->Value("CODE_").AsString(), "XS-" + today + "-0001");
        EXPECT_EQ(head->Value("REFBILL_ID").AsInt64(), 950001);
        EXPECT_EQ(head->Value("PARTNER_ID").AsInt64(), 10404);
        auto lines = Table(data, "BillDetail");
        ASSERT_EQ(lines->RecordCount(), 1);
        lines->First();
        EXPECT_EQ(lines->Value("REFBILLDETAIL_ID").AsInt64(), 950011);
        EXPECT_DOUBLE_EQ(lines->Value("QTY").AsDouble(), 10);
        EXPECT_EQ(lines->Value("INOUT").AsInt64(), -1);
    }
    EXPECT_EQ(ServerMessage([&] { a.bill->BuildBillFromOrderBill(NewId(a, "Sale"), 950001, 109, false, false, 0, true, 2); })
                  .rfind("生成单据数据发生错误!订单的商品已全部生成单据", 0),
              0u)
        << "the open lines are held by the unposted sale";
    EXPECT_EQ(post(sale), "(no error)");
    EXPECT_EQ(refBills(0, "", -1), 0);
    EXPECT_EQ(refBills(1, "", -1), 1);
    EXPECT_EQ(post(950001, true).rfind("BILL_REFED", 0), 0u);

    // the reference list's filters
    EXPECT_EQ(refBills(2, "%急%", -1), 1);
    EXPECT_EQ(refBills(2, "%慢%", -1), 0);
    EXPECT_EQ(refBills(2, "  ", -1), 1) << "a blank remark filters nothing";
    EXPECT_EQ(refBills(2, "", 10405), 0);

    // the repair bill of a task: built once, refused for a stopped task; the pick-up bill after it is posted
    const int64_t repair = a.bill->BuildDoRepairBill(950101, 950111, true);
    EXPECT_EQ(a.bill->BuildDoRepairBill(950101, 950111, true), repair);
    {
        auto head = Table(a.bill->GetBillData(repair, nullptr), "Bill");
        head->First();
        EXPECT_EQ(head->Value("CODE_").AsString(), "WX-" + today + "-0001");
        EXPECT_EQ(head->Value("OPERATOR_ID").AsInt64(), 10003) << "the dispatched repair man";
        EXPECT_EQ(head->Value("HANDLEFEE").AsCurrency(), Currency::FromDouble(50));
        EXPECT_EQ(head->Value("REFORDERBILL_ID").AsInt64(), 950111);
    }
    EXPECT_EQ(ServerMessage([&] { a.bill->BuildRepairOverBill(950101, 950111, false); }),
              "发生错误:维修单尚未审核，不能生成取件单！");
    EXPECT_EQ(post(repair), "(no error)");
    const int64_t over = a.bill->BuildRepairOverBill(950101, 950111, false);
    EXPECT_EQ(a.bill->BuildRepairOverBill(950101, 950111, false), over);
    {
        auto data = a.bill->GetBillData(over, nullptr);
        auto head = Table(data, "Bill");
        head->First();
        EXPECT_EQ(head->Value("BILLTYPE_ID").AsInt64(), 1678);
        EXPECT_EQ(head->Value("STOREDMONEY").AsCurrency(), Currency::FromDouble(20));
        EXPECT_EQ(head->Value("TOTALMONEY").AsCurrency(), Currency::FromDouble(30));
        EXPECT_EQ(head->Value("LINKMAN").AsString(), "冯老板");
        auto lines = Table(data, "BillDetail");
        ASSERT_EQ(lines->RecordCount(), 1);
        lines->First();
        EXPECT_EQ(lines->Value("GOODS_ID").AsInt64(), 10311) << "the lent replacement comes back";
    }

    // a fee bill is built anew only once the one there is red-worded
    const int64_t fee = a.bill->BuildCommonFeeBill(950101, false);
    EXPECT_NE(fee, repair) << "only fee bills count";
    EXPECT_EQ(a.bill->BuildCommonFeeBill(950101, false), fee);
    EXPECT_EQ(post(fee), "(no error)");
    EXPECT_EQ(post(fee, true), "(no error)");
    const int64_t fee2 = a.bill->BuildCommonFeeBill(950101, true);
    EXPECT_NE(fee2, fee);
    EXPECT_EQ(a.bill->BuildCommonFeeBill(950101, true), fee2);

    // two stock checks merged: counted quantities summed per goods
    const int64_t merged = NewId(a, "StockCheck");
    a.bill->MergeStockCheckBill("~950201~;~950202~", Now(), merged, true);
    {
        auto lines = Table(a.bill->GetBillData(merged, nullptr), "BillDetail");
        ASSERT_EQ(lines->RecordCount(), 2);
        ASSERT_TRUE(lines->Locate("GOODS_ID", Variant(int64_t(10301))));
        EXPECT_DOUBLE_EQ(lines->Value("QTY").AsDouble(), 17);
        EXPECT_DOUBLE_EQ(lines->Value("QTY2").AsDouble(), 38) << "the book stock after the sale";
        ASSERT_TRUE(lines->Locate("GOODS_ID", Variant(int64_t(10305))));
        EXPECT_DOUBLE_EQ(lines->Value("QTY").AsDouble(), 5);
    }

    // vouchers of a red-worded bill are its copy's
    auto bought = test::NewAndSave(a, "Purchase", {41, 10401, 1, 20, 0}, {{10301, 10301, 10, 2.0, 1}}, 0);
    EXPECT_EQ(post(bought.id), "(no error)");
    EXPECT_EQ(post(bought.id, true), "(no error)");
    {
        auto vouchers = Table(a.bill->GetBillCredence(bought.id), "Credence");
        ASSERT_GT(vouchers->RecordCount(), 0);
        for (vouchers->First(); !vouchers->Eof(); vouchers->Next())
            EXPECT_NE(vouchers->Value("BILL_ID").AsInt64(), bought.id);
    }

    // the summary record and small look-ups
    {
        auto info = a.bill->GetBillInfo(950001);
        EXPECT_EQ(info->BillTypeCode, "SaleOrder");
        EXPECT_EQ(info->PartnerId, 10404);
        EXPECT_EQ(info->PosId, -1);
        EXPECT_EQ(a.bill->GetBillInfo(123)->BillId, 0) << "an empty record for a missing bill";
        auto goods = a.bill->GetBillGoodsInfo(950001);
        ASSERT_NE(goods, nullptr);
        EXPECT_EQ(goods->Count(), 1);
        EXPECT_EQ(a.bill->GetBillGoodsInfo(123), nullptr);
        auto print = a.bill->GetBillPrintData(950001, nullptr);
        EXPECT_EQ(data::DataStreamReader(print->data).TableNames(),
                  (std::vector<std::string>{"BILL_PRINT", "BILLDETAIL_PRINT", "PARTNER", "BILLEXTRA_PRINT"}));
        // the partner and the carrier (运输单位) print under their own names
        auto printedHead = Table(print, "BILL_PRINT");
        EXPECT_EQ(printedHead->Value("PARTNERNAME").AsStringDef(""), "明珠超市");
        EXPECT_EQ(printedHead->Value("OTHERPARTNERNAME").AsStringDef(""), "上海日化贸易公司");
        EXPECT_TRUE(Table(a.bill->GetBillPrintData(950201, nullptr), "BILL_PRINT")->Value("OTHERPARTNERNAME").IsEmptyOrNull())
            << "a bill without a carrier prints none";
        EXPECT_EQ(a.bill->GetAngencyGoodsInfo(0, 10401, 10301), nullptr);
        // repair type 3 prints as the whole set replaced on the head, a new goods on the line
        auto repairPrint = a.bill->GetBillPrintData(950101, nullptr);
        auto head = Table(repairPrint, "BILL_PRINT");
        EXPECT_EQ(head->Value("REPAIRTYPENAME").AsStringDef(""), "整机更换");
        auto printed = Table(repairPrint, "BILLDETAIL_PRINT");
        ASSERT_TRUE(printed->Locate("ID_", Variant(int64_t(950112))));
        EXPECT_EQ(printed->Value("REPAIRTYPENAME").AsStringDef(""), "更换新商品");
        ASSERT_TRUE(printed->Locate("ID_", Variant(int64_t(950111))));
        EXPECT_EQ(printed->Value("REPAIRTYPENAME").AsStringDef(""), "自修");
    }
    a.bill->AttachmentControl(0, 950301, 1);
    EXPECT_EQ(Table(a.bill->GetBillAttachment(950301), "Attachment")->Value("TOALL").AsInt64(), 1);
    a.bill->AttachmentControl(1, 950301, 0);
    EXPECT_EQ(Table(a.bill->GetBillAttachment(950301), "Attachment")->RecordCount(), 0);
    EXPECT_EQ(a.bill->BillCodeToId("XD-T1"), 950001);
    EXPECT_EQ(a.bill->BillCodeToId("' OR 1=1 --"), -1);
    EXPECT_EQ(a.bill->BillIdToCode(123), "");
    EXPECT_EQ(a.bill->GetBillTypeIdByBillId(123), -1);

    // VIP score: down to exactly 0 passes, below 0 is refused
    a.bill->ModifyVIPScore(10711, -100, 0, "清零");

    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    } cases[] = {
        {"a stopped repair task", [&] { a.bill->BuildDoRepairBill(950101, 950112, false); },
         "维修任务已终止，无法生成和查看维修单，请刷新再执行"},
        {"a score below zero", [&] { a.bill->ModifyVIPScore(10711, -0.5, 0, ""); }, "错误:手工冲减积分出现负数!"},
        {"a deleted card", [&] { a.bill->ModifyVIPScore(999, 1, 0, ""); }, "错误:该VIP已被删除，请刷新重试！"},
        {"another operator", [&] { a.bill->ModifyVIPScore(10711, 1, 10001, ""); }, "错误:操作员必须是当前登录的用户！"},
        {"merging a bill that is no stock check",
         [&] { a.bill->MergeStockCheckBill("950201;950001", Now(), NewId(a, "StockCheck"), false); },
         "发生错误:单据“XD-T1”不是盘点单，不能合并！"},
        {"a merge list that is not ids",
         [&] { a.bill->MergeStockCheckBill("950201) OR (1=1", Now(), NewId(a, "StockCheck"), false); },
         "无效的编号：950201) OR (1=1"},
        {"an attachment action of no kind", [&] { a.bill->AttachmentControl(2, 950301, 0); }, "未知的附件操作类型：2"},
        {"an id beyond the summary record", [&] { a.bill->GetBillInfo(3000000000); },
         "单据编号3000000000超出了单据信息记录能容纳的范围（2147483647），不能读取单据信息！"},
        {"a missing order", [&] { a.bill->BuildBillFromOrderBill(NewId(a, "Sale"), 123, 109, false, false, 0, true, 2); },
         "生成单据数据发生错误!订单不存在，不能生成单据！"},
    };
    for (auto& c : cases) EXPECT_EQ(ServerMessage(c.call), c.message) << c.what;
    EXPECT_EQ(server.Stop(), 0);

    File f(DbOf(root));
    EXPECT_DOUBLE_EQ(f.N("SELECT QTY2 FROM BILLDETAIL WHERE ID_ = 950011"), 10);
    EXPECT_EQ(f.Q("SELECT REFCOMPLETED FROM BILL WHERE ID_ = 950001").AsInt64(), 1);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = 950001").AsInt64(), 1);
    EXPECT_NEAR(f.N("SELECT CURSCORE FROM VIPCARD WHERE ID_ = 10711"), 0, 1e-9);
    EXPECT_EQ(f.Q("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 1677").AsInt64(), 1);
}

TEST(BillBuilding, ClientsBuildingFromOneSourceAtOnceGetOneBill) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        Fixture(f);
    }
    constexpr int kClients = 4;
    std::vector<int64_t> repairs(kClients), fees(kClients);
    std::vector<std::string> cuts(kClients);
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        std::vector<std::unique_ptr<Client>> clients;  // logged in one after the other
        for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<Client>(server.Port()));
        std::vector<std::thread> threads;
        for (int i = 0; i < kClients; ++i)
            threads.emplace_back([&, i] {
                Client& c = *clients[static_cast<size_t>(i)];
                repairs[static_cast<size_t>(i)] = c.bill->BuildDoRepairBill(950101, 950111, true);
                fees[static_cast<size_t>(i)] = c.bill->BuildCommonFeeBill(950001, true);
                cuts[static_cast<size_t>(i)] = ServerMessage([&] { c.bill->ModifyVIPScore(10711, -60, 0, "兑换"); });
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(server.Stop(), 0);
    }
    for (int i = 1; i < kClients; ++i) {
        EXPECT_EQ(repairs[static_cast<size_t>(i)], repairs[0]);
        EXPECT_EQ(fees[static_cast<size_t>(i)], fees[0]);
    }
    EXPECT_EQ(std::count(cuts.begin(), cuts.end(), "(no error)"), 1) << "100 points pay for one cut of 60";
    File f(DbOf(root));
    EXPECT_EQ(f.Q("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 1677").AsInt64(), 1);
    EXPECT_EQ(f.Q("SELECT COUNT(*) FROM BILL WHERE BILLTYPE_ID = 118").AsInt64(), 1);
    EXPECT_NEAR(f.N("SELECT CURSCORE FROM VIPCARD WHERE ID_ = 10711"), 40, 1e-9);
}
