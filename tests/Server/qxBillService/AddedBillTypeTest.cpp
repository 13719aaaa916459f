// A bill type added to one account set by its rows alone (docs/posting.md,
// "Adding a bill type"): a BILLTYPE row, a traits row, its print captions and a
// menu entry make a 以旧换新 (trade-in) bill that a clerk holding its right
// saves, prepares, posts and red-words on the real qxServer, with no program
// change: the server, the posting, the warning panel's counts and the reports
// read what it is from its traits.
#include <gtest/gtest.h>

#include <map>

#include "qxBillTestClient.h"
#include "qxFormat.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::PostInfo;
using test::ServerMessage;

constexpr int64_t kClerk = 10002;

struct Figures {
    double cola, receivable;
};
Figures Read(File& f) {
    return {f.N("SELECT QTY FROM STOCK WHERE GOODSID = 10301 AND STOREHOUSE_ID = 1"),
            f.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10404")};
}

}  // namespace

TEST(AddedBillType, ATradeInAddedByItsRowsIsSavedPostedAndRedWorded) {
    test::ServerRoot root;
    Figures start;
    {
        File f(DbOf(root));
        for (const std::string& sql : test::TradeInRows()) f.Exec(sql);
        start = Read(f);
    }
    // The menu entry: the shipped menu with the new bill under 销售管理.
    std::string menu = test::ReadFile(test::SourceDir() / "db/menu/Menus.xml");
    const std::string entry = "<Item DisplayName=\"以旧换新单\" ActionName=\"以旧换新单\" NodeId=\"2020\" ImageIndex=\"5\"/>";
    menu.insert(menu.find("<Item DisplayName=\"收款单\""), entry + "\n    ");
    test::WriteFile(root.server / "Menus.dat", menu);

    int64_t bill = 0;
    std::string code;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client clerk(server.Port(), kClerk, "123");
        EXPECT_NE(services::CoqxService::Create(clerk.ch)->GetMenuData("", "").find(entry), std::string::npos);
        // The warning panel counts it where its traits place it: a sale to post, then an unsettled sale.
        auto query = services::CoqxQueryService::Create(clerk.ch);
        const int32_t toPost = query->GetTipBillCount(1), unsettled = query->GetTipBillCount(7);
        const auto saved = test::SaveTradeIn(clerk);
        EXPECT_EQ(query->GetTipBillCount(1), toPost + 1);
        bill = saved.id;
        code = saved.code;
        EXPECT_EQ(code, "YJ-" + FormatDateTime("yyyymmdd", Now()) + "-0001");
        // Its right is the one its traits name: an employee without it is refused.
        Client keeper(server.Port(), 10001, "123");
        EXPECT_EQ(ServerMessage([&] { keeper.bill->PreparePostBill(bill, false, "TradeIn", true, false, false, true); }),
                  "没有权限执行此操作：qxBillService.PreparePostBill（审核：1700）");
        auto refused = clerk.bill->PreparePostBill(bill, false, "TradeIn", true, false, false, true);
        EXPECT_EQ(refused, nullptr) << (refused ? refused->ErrorText : "");
        auto post = PostInfo(clerk, bill);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->PostBill(&post); }), "(no error)");
        EXPECT_EQ(query->GetTipBillCount(1), toPost);
        EXPECT_EQ(query->GetTipBillCount(7), unsettled + 1);
        // Its print captions: the rows of its function the recipe gave it.
        auto aliases = services::CoqxSystemService::Create(clerk.ch)->GetBillPrintAliases(test::kTradeIn, nullptr);
        auto head = data::DataStreamReader(aliases->data).ReadTable("BillAliases");
        std::map<std::string, std::string> captions;
        for (head->First(); !head->Eof(); head->Next())
            captions[head->Value("FIELDNAME").AsString()] = head->Value("CAPTION").AsString();
        EXPECT_EQ(captions["CODE_"], "单据编号");
        EXPECT_EQ(captions["PARTNERNAME"], "往来单位");
        EXPECT_EQ(server.Stop(), 0);
    }
    const std::string id = std::to_string(bill);
    {
        File f(DbOf(root));
        const Figures posted = Read(f);
        EXPECT_DOUBLE_EQ(posted.cola, start.cola - 3);
        EXPECT_NEAR(posted.receivable, start.receivable + 10, 1e-4);
        EXPECT_NEAR(f.N("SELECT LEFTMONEY FROM BILL WHERE ID_ = " + id), 10, 1e-4) << "open as a trade bill";
        EXPECT_NEAR(f.N("SELECT SUM(DEBIT) - SUM(CREDIT) FROM CREDENCE WHERE BILL_ID = " + id), 0, 1e-9);
        // The sales summary counts it by its report group: today 5 colas out less the 2 taken back.
        EXPECT_DOUBLE_EQ(f.N("SELECT SUM(SALE_COUNT) FROM P_REPORT_SALE_GOODS(NULL, CURRENT_DATE, NULL, NULL, 1, 1, 0, "
                             "0, 2, NULL, 0, 1, NULL, NULL, NULL) WHERE OBJECTID = 10301"),
                         3);
    }
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client clerk(server.Port(), kClerk, "123");
        auto refused = clerk.bill->PreparePostBill(bill, true, "TradeIn", true, false, false, true);
        EXPECT_EQ(refused, nullptr) << (refused ? refused->ErrorText : "");
        auto red = PostInfo(clerk, bill, true);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->PostBill(&red); }), "(no error)");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    const Figures back = Read(f);
    EXPECT_DOUBLE_EQ(back.cola, start.cola);
    EXPECT_NEAR(back.receivable, start.receivable, 1e-9);
    EXPECT_EQ(f.Q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id).AsInt64(), 2);
    EXPECT_EQ(f.Q("SELECT CODE_ FROM BILL WHERE SPECIAL_ID = " + id).AsString(), code + "-红冲");
}
