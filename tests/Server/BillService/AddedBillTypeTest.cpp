// A bill type added to one account set by its rows alone (docs/posting.md,
// "Adding a bill type"): a BILLTYPE row, a traits row and a menu entry make a
// 以旧换新 (trade-in) bill that a clerk holding its right saves, prepares,
// posts and red-words on the real qxServer, with no program change: the
// server, the posting and the reports read what it is from its traits.
#include <gtest/gtest.h>

#include "qxBillTestClient.h"
#include "qxFormat.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::NewAndSave;
using test::PostInfo;
using test::ServerMessage;

constexpr int64_t kTradeIn = 1700;
constexpr int64_t kClerk = 10002;
constexpr int64_t kCola = 10301;
constexpr int64_t kCustomer = 10404;

// The rows of the type, as the recipe writes them: a sale that takes old goods back.
void AddTradeIn(File& f) {
    f.Exec("INSERT INTO BILLTYPE (ID_, NAME_, CODE_, PREFIX, DATAFORMAT, NUMBERFORMAT, RESETMODE, DELIMITER1, "
           "DELIMITER2, CURNUMBER, SHOP_ID, INOUT) VALUES (1700, '以旧换新单', 'TradeIn', 'YJ', 'yyyymmdd', '0000', 1, "
           "'-', '-', 0, 2, -1)");
    f.Exec("INSERT INTO BILLTYPETRAIT (BILLTYPE_ID, CODE_, FAMILY, MONEYSIGN, LINEDIRECTION, TWOSTORES, COSTFROM, "
           "MOVESSTOCK, KEEPSCOST, RECOSTED, WRITESCOST, NEEDSCOST, COSTSEVERYLINE, SELLSATPRICE, PRICESIDE, "
           "REDWORDINPLACE, OPENINGSTOCK, OPENMONEY, OPENSIGN, OPENSIDE, FLOWSIDE, SETTLES, SETTLESFLOW, MONEYLINES, "
           "REPORTGROUP, LINEMONEY, ORDERBILL, REPAIRTASK, ALLOWSNEGATIVE, COUNTSSTOCK, CLIENTACTION, ACTIONNAME, "
           "NEWLINEDIRECTION, RIGHTID, RIGHTNAME, RIGHTGROUP) VALUES (1700, 'TRADEIN', 'SALE', 1, 2, 0, 'OUTCOST', 1, "
           "0, 1, 1, 1, 1, 1, -1, 0, 0, 'TRADE', 1, 1, 1, 0, 0, 0, 'SALE', 1, 0, 'NONE', 1, 0, 'SALE', '以旧换新单', -1, "
           "1700, '以旧换新单', 'BILLS')");
    f.Exec("INSERT INTO PERMIT (ID_, USER_ID, ACTIONID, PERMITFLAGS) VALUES (990001, 10002, 1700, 8191)");
}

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
        AddTradeIn(f);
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
        // Five colas sold at 3.00, two old ones taken back at 2.50: 10.00 owed, nothing paid.
        const auto saved = NewAndSave(clerk, "TradeIn", {kTradeIn, kCustomer, 1, 10, 0},
                                      {{kCola, kCola, 5, 3.0, -1}, {kCola, kCola, 2, 2.5, 1}}, 0);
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
