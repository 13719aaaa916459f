// The finance service on the real qxServer: initial balances, then a posted
// sale, purchase and receipt of one partner; settlement candidates, money paid
// by other settlements and balances before a date are compared with sums over
// the database file after the server stopped. Then receipts settle sales when
// they are posted, give the money back when red-worded, and every reader of
// account figures answers live ones.
#include <map>
#include <set>

#include "BusinessTestSupport.h"
#include "qxFinanceService_Impl.h"

using namespace qx;
using namespace qx::test;

namespace {

// The 700 receivable and 70 payable expected of this partner hold because the demo's credences
// bring it no net movement on 1131 or 2121 of their own.
constexpr int64_t kPartner = 10406;

// Asks shop 2 for the bills that can still be settled on the account and keeps their ids in a set,
// so the order of the rows does not matter. The current argument is the settlement being edited, 0
// for a new one; a bill it already refers to stays on offer even when nothing of it is open.
std::set<int64_t> Offered(Client& c, const std::string& account, int64_t current, int64_t partner = kPartner) {
    std::set<int64_t> ids;
    for (auto id : Ids(*TableOf(*c.finance->GetBillForAssign(partner, 2, account, current), "BillForAssign"),
                       "REFBILLID"))
        ids.insert(id);
    return ids;
}

// Settlement rows of a bill (settled bill, money), saved the way the client does.
void SaveSettlement(Client& c, int64_t bill, const std::vector<std::pair<int64_t, double>>& rows) {
    // Static, so the ids run on from call to call: the first settlement of three rows takes 33100
    // to 33102 and the next starts at 33103 instead of colliding with them.
    static int64_t rowId = 33100;
    auto t = NewTable(FinanceServiceSchema(), "BILLASSIGN", "BILLASSIGN");
    // AUDITED goes in as 0: the rows are an intention, and they lower what a bill has left once
    // the receipt that owns them is posted.
    for (const auto& [ref, money] : rows)
        AddRow(*t, {{"ID_", Variant(rowId++)}, {"BILLID", Variant(bill)}, {"REFBILLID", Variant(ref)},
                    {"MONEY", Variant(Currency::FromDouble(money))}, {"AUDITED", Variant(0)},
                    {"ISREDWORD", Variant(0)}, {"SHOP_ID", Variant(int64_t(2))}});
    auto d = Deltas({t.get()});
    c.Data("qxFinanceService")->UpdateData(&d);
}

double Left(Client& c, int64_t bill) { return c.bill->GetBillInfo(bill)->LeftMoney.ToDouble(); }

// An account's remainder as the finance, lookup and base-information services answer it.
std::vector<double> Remainders(Client& c, const std::string& code) {
    // The finance service's answer opens the vector and the lookup and base-information answers
    // follow, so a caller can compare all three with std::vector<double>(3, x) at once.
    std::vector<double> r{c.finance->GetAccountFieldValue("TOTALREMAIN", code, 0, 2).ToDouble()};
    // The elements of an initializer list are const, and a unique_ptr could not be moved out of
    // one; hence the raw pointers, which the loop body takes back into ownership first thing.
    for (auto* b : {c.lookup->GetLookupByLogicalName("ACCOUNT").release(),
                    c.base->GetChildAccountsByParentCodeList(code, 0, 2, false).release()}) {
        std::unique_ptr<remoting::Binary> stream(b);
        auto t = TableOf(*stream, "ACCOUNT");
        // Locate puts the table on the account's row, which the Value call after it reads.
        EXPECT_TRUE(t->Locate("CODE_", Variant(code)));
        r.push_back(t->Value("TOTALREMAIN").AsDouble());
    }
    return r;
}

}  // namespace

// The service's answers are collected in variables while the server runs and compared with SQL
// sums over its file once it has stopped. The figures: 500 initial receivable plus a sale of 300
// less a receipt of 100 gives 700, and 20 initial payable plus a purchase of 50 gives 70.
TEST(FinanceService, SettlementCandidatesAndBalancesMatchTheBooks) {
    ServerRoot root;
    // A balance is taken before its date, so today's bills are missing from one asked for now and
    // enter one asked for tomorrow. The before and after figures rest on this difference.
    const TDateTime tomorrow = Now() + 1;
    int64_t sale = 0, purchase = 0, receipt = 0, account1131 = 0;
    double otherPaid = 0;
    services::PartnerAccountPreremain before, after, shop, employee;
    Currency preDebit, preCredit, iniDebit;
    int credences = 0;
    {
        ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        a.finance->SaveIniPartnerAccount(kPartner, 500, 20);
        // Nothing is paid on the spot (the last 0), so the whole 10 x 30 = 300 becomes receivable
        // on 1131; the purchase likewise leaves 50 on 2121.
        sale = SaveAndPost(a, {"Sale", 109, kPartner, 300, 0}, {{10301, 10301, 1, 10, 30, -1}});
        purchase = SaveAndPost(a, {"Purchase", 41, kPartner, 50, 0}, {{10303, 10303, 1, 10, 5, 1}});
        // Saved but not yet posted, because the settlement row has to be in place when the post
        // looks for it.
        receipt = SaveBill(a, {"RECEIVE", 1608, kPartner, 100, 100}, {});

        // the receipt settles 100 of the sale when posted, two other settlements the rest
        auto assign = NewTable(FinanceServiceSchema(), "BILLASSIGN", "BILLASSIGN");
        // The lambda holds assign by reference, so it fills whichever table assign owns at the
        // time of the call; the swap further down relies on that.
        auto row = [&](int64_t id, int64_t bill, double money, int audited) {
            AddRow(*assign, {{"ID_", Variant(id)}, {"BILLID", Variant(bill)}, {"REFBILLID", Variant(sale)},
                             {"MONEY", Variant(Currency::FromDouble(money))}, {"AUDITED", Variant(audited)},
                             {"ISREDWORD", Variant(0)}, {"SHOP_ID", Variant(int64_t(2))}});
        };
        row(32001, receipt, 100, 0);
        auto d = Deltas({assign.get()});
        a.Data("qxFinanceService")->UpdateData(&d);
        PostBill(a, receipt, "RECEIVE");
        EXPECT_EQ(Offered(a, "1131", 0), (std::set<int64_t>{sale})) << "never the purchase";
        EXPECT_EQ(Offered(a, "2121", 0), (std::set<int64_t>{purchase}));
        auto more = NewTable(FinanceServiceSchema(), "BILLASSIGN", "BILLASSIGN");
        // After the swap row() fills an empty table, and the row already sent stays behind in
        // more, so the second save does not carry 32001 again.
        assign.swap(more);
        // Written as audited from the start, as if bill 32999 had been posted: with the receipt's
        // 100 it brings the settled money to 300, the whole sale.
        row(32002, 32999, 200, 1);
        // Settles no money and is not audited. It exists so that the sale can be asked for with
        // 33000 as the current settlement.
        row(32003, 33000, 0, 0);
        auto d2 = Deltas({assign.get()});
        a.Data("qxFinanceService")->UpdateData(&d2);
        EXPECT_TRUE(Offered(a, "1131", 0).empty()) << "fully settled by others";
        EXPECT_EQ(Offered(a, "1131", 33000), (std::set<int64_t>{sale})) << "the current settlement refers to it";
        // Three rows now refer to the sale, but just 32001 belongs to the receipt.
        EXPECT_EQ(TableOf(*a.finance->GetAssignedBill(receipt), "BILLASSIGN")->RecordCount(), 1);

        // The receipt's own 100 is left out, so the answer is the 200 of bill 32999.
        otherPaid = a.finance->GetOtherBillPayMoney(sale, receipt);
        before = *a.finance->GetPartnerAccountPremain(Now(), kPartner, 0, 2);
        after = *a.finance->GetPartnerAccountPremain(tomorrow, kPartner, 0, 2);
        // Partner -1 with employee 0 takes in all the shop's partners; the next call narrows the
        // same question to the bills of one operator.
        shop = *a.finance->GetPartnerAccountPremain(tomorrow, -1, 0, 2);
        employee = *a.finance->GetPartnerAccountPremain(tomorrow, -1, 10001, 2);

        auto accounts = TableOf(*a.base->GetChildAccountsByParentCodeList("1131", 0, 2, false), "ACCOUNT");
        ASSERT_TRUE(accounts->Locate("CODE_", Variant(std::string("1131"))));
        // GetPreRemain and GetCredenceData are asked by the account's id and not its code, hence
        // this look-up.
        account1131 = accounts->Value("ID_").AsInt64();
        preDebit = a.finance->GetPreRemain(account1131, tomorrow, 1);
        preCredit = a.finance->GetPreRemain(account1131, tomorrow, -1);
        // Both ends are the present moment, yet the range is expected to cover the whole day: the
        // count is compared with the bills dated from CURRENT_DATE on.
        credences = TableOf(*a.finance->GetCredenceData(account1131, Now(), Now()), "Credences")->RecordCount();
        // The field name is accepted in lower case. A name that is no money field of the dataset
        // is refused with a message, as the next check shows.
        iniDebit = a.finance->GetAccountFieldValue("inidebit", "1131", 0, 2);
        EXPECT_EQ(ServerMessage([&] { a.finance->GetAccountFieldValue("NAME_ FROM ACCOUNT; --", "1131", 0, 2); }),
                  "数据集“ACCOUNT”没有金额字段“NAME_ FROM ACCOUNT; --”！");
        // Reading an unknown code answers zero, while saving initial amounts for one is an error.
        EXPECT_EQ(a.finance->GetAccountFieldValue("TOTALREMAIN", "no such code", 0, 2), Currency());
        EXPECT_EQ(ServerMessage([&] { a.finance->SaveIniAccount("9999", 1, 0); }),
                  "保存期初发生错误!科目“9999”不存在！");
        // the logistics side answers nothing yet
        EXPECT_EQ(TableOf(*a.finance->GetMaterialFlowBillForAssign(kPartner, 10801, 2, "1131", receipt),
                          "MaterialFlowBillForAssign")->RecordCount(), 0);
        EXPECT_EQ(TableOf(*a.finance->GetAssignedMaterialFlowBill(receipt), "MaterialFlowBillAssign")->RecordCount(), 0);
        EXPECT_EQ(a.finance->GetOtherMaterialFlowBillPayMoney(sale, receipt), 0);
        auto company = a.finance->GetMaterialFlowAccountPremain(tomorrow, 10801, 2);
        EXPECT_EQ(company->Recieve, Currency());
        EXPECT_EQ(company->Pay, Currency());
        EXPECT_EQ(a.finance->GetMonthBalanceInfo()->Count(), 0);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(root);
    const std::string p = std::to_string(kPartner), s = std::to_string(sale);
    // The expected sum mirrors the rule: audited settlements of the sale by bills other than the
    // receipt, plus what was paid on the sale itself, which is 0 here.
    EXPECT_DOUBLE_EQ(otherPaid, f.N("SELECT SUM(MONEY) FROM BILLASSIGN WHERE AUDITED = 1 AND REFBILLID = " + s +
                                    " AND BILLID <> " + std::to_string(receipt)) +
                                    f.N("SELECT CURMONEY FROM BILL WHERE ID_ = " + s));
    // The fixed figure guards against the SQL above and the service being wrong in the same way.
    EXPECT_DOUBLE_EQ(otherPaid, 200);

    // The text ends at the account code so that each use can add the code and a partner condition.
    // COALESCE makes an account without credences count as 0, since SUM over no rows is NULL.
    const std::string moves = "SELECT COALESCE(SUM(A.DELTASUM), 0) FROM CREDENCE A JOIN BILL B ON B.ID_ = A.BILL_ID "
                              "JOIN ACCOUNT C ON C.ID_ = A.ACCOUNT_ID WHERE A.SHOP_ID = 2 AND C.CODE_ = ";
    const double iniRecieve = f.N("SELECT INIRECIEVE FROM PARTNERFINACIAL WHERE SHOP_ID = 2 AND PARTNER_ID = " + p);
    const double iniPay = f.N("SELECT INIPAY FROM PARTNERFINACIAL WHERE SHOP_ID = 2 AND PARTNER_ID = " + p);
    EXPECT_EQ(before.Recieve.ToDouble(), iniRecieve);
    EXPECT_EQ(before.Pay.ToDouble(), iniPay);
    EXPECT_EQ(after.Recieve.ToDouble(), iniRecieve + f.N(moves + "'1131' AND A.PARTNER_ID = " + p));
    EXPECT_EQ(after.Pay.ToDouble(), iniPay + f.N(moves + "'2121' AND A.PARTNER_ID = " + p));
    EXPECT_EQ(after.Recieve, Currency::FromInt(700));
    EXPECT_EQ(after.Pay, Currency::FromInt(70));
    EXPECT_EQ(shop.Recieve.ToDouble(),
              f.N("SELECT SUM(INIRECIEVE) FROM PARTNERFINACIAL WHERE SHOP_ID = 2") + f.N(moves + "'1131'"));
    EXPECT_EQ(employee.Recieve, Currency()) << "no initial amounts, no bills of that operator";

    const std::string a = std::to_string(account1131);
    const double ini = f.N("SELECT INIREMAIN FROM ACCOUNT WHERE ID_ = " + a);
    const double move = f.N("SELECT SUM(C.DEBIT - C.CREDIT) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID "
                            "WHERE C.ACCOUNT_ID = " + a);
    // With 200 moved, direction 1 answers the initial remainder plus 200 and direction -1 the same
    // remainder less 200.
    EXPECT_EQ(preDebit.ToDouble(), ini + move);
    EXPECT_EQ(preCredit.ToDouble(), ini - move) << "direction -1 subtracts debits";
    EXPECT_EQ(move, 200) << "300 sold, 100 received";
    EXPECT_EQ(credences, f.N("SELECT COUNT(*) FROM CREDENCE C JOIN BILL B ON B.ID_ = C.BILL_ID WHERE C.ACCOUNT_ID = " +
                             a + " AND B.BILLDATE >= CURRENT_DATE"));
    EXPECT_EQ(iniDebit.ToDouble(), f.N("SELECT INIDEBIT FROM ACCOUNT WHERE SHOP_ID = 2 AND CODE_ = '1131'"));
}

// Two sales of 300 and 200 and a return of 50 are settled by a receipt of 250, then released by
// its red word; in between, a second receipt asks for too much and is refused. After each step the
// open money, the candidates on offer and the account remainders are read again.
TEST(FinanceService, PostedReceiptSettlesItsBillsAndItsRedWordGivesThemBack) {
    constexpr int64_t kCustomer = 10406;
    ServerRoot root;
    int64_t saleA = 0, saleB = 0, ret = 0, first = 0, second = 0;
    std::string over, changed, aCode;
    {
        ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port());
        saleA = SaveAndPost(a, {"Sale", 109, kCustomer, 300, 0}, {{10301, 10301, 1, 10, 30, -1}});
        saleB = SaveAndPost(a, {"Sale", 109, kCustomer, 200, 0}, {{10301, 10301, 1, 10, 20, -1}});
        ret = SaveAndPost(a, {"SaleReturn", 110, kCustomer, 50, 0}, {{10301, 10301, 1, 2, 25, 1}});
        // Kept for the refusal message, which names the sale by its code and is compared after the
        // server has stopped.
        aCode = a.bill->GetBillInfo(saleA)->BillCode;
        auto expectLeft = [&](const std::map<int64_t, double>& left, const char* when) {
            for (const auto& [bill, money] : left) EXPECT_EQ(Left(a, bill), money) << when;
        };
        expectLeft({{saleA, 300}, {saleB, 200}, {ret, -50}}, "posted: the money booked is open, a return's negative");
        const auto receivable = Remainders(a, "1131"), cash = Remainders(a, "1001");
        // 3800 is what the account held before, and 450 is 300 + 200 - 50.
        EXPECT_EQ(receivable, std::vector<double>(3, 3800 + 450)) << "live: the sales count at once";

        // a receipt of 250 settles 100 of A, all of B and the return
        first = SaveBill(a, {"RECEIVE", 1608, kCustomer, 250, 250}, {});
        // 100 + 200 - 50 = 250, the receipt's money; the return enters with a minus because its
        // open amount is negative.
        SaveSettlement(a, first, {{saleA, 100}, {saleB, 200}, {ret, -50}});
        // The rows are stored but unaudited, so all three bills are still on offer.
        EXPECT_EQ(Offered(a, "1131", 0, kCustomer), (std::set<int64_t>{saleA, saleB, ret})) << "saved only";
        PostBill(a, first, "RECEIVE");
        expectLeft({{saleA, 200}, {saleB, 0}, {ret, 0}}, "settled");
        EXPECT_EQ(Offered(a, "1131", 0, kCustomer), (std::set<int64_t>{saleA}));
        auto rows = TableOf(*a.finance->GetAssignedBill(first), "BILLASSIGN");
        ASSERT_EQ(rows->RecordCount(), 3);
        for (int i = 0; i < rows->RecordCount(); ++i) EXPECT_EQ(rows->RowValues(i)[rows->FieldIndex("AUDITED")].AsInt(), 1);
        EXPECT_EQ(Remainders(a, "1131"), std::vector<double>(3, receivable[0] - 250));
        EXPECT_EQ(Remainders(a, "1001"), std::vector<double>(3, cash[0] + 250));

        // a posted receipt's settled money stays as it was booked
        rows->First();
        rows->Edit();
        rows->SetValue("MONEY", Variant(Currency::FromInt(1)));
        rows->Post();
        auto d = Deltas({rows.get()});
        changed = ServerMessage([&] { a.Data("qxFinanceService")->UpdateData(&d); });

        // more than A has left is refused; a row settling nothing holds B for nobody
        second = SaveBill(a, {"RECEIVE", 1608, kCustomer, 300, 300}, {});
        // Sale A has 300 - 100 = 200 left, so 250 is 50 too much.
        SaveSettlement(a, second, {{saleA, 250}, {saleB, 0}});
        over = ServerMessage([&] { PostBill(a, second, "RECEIVE"); });
        // The refused post must leave the open amounts and the remainders exactly as the first
        // receipt made them.
        expectLeft({{saleA, 200}, {saleB, 0}}, "after the refusal");
        EXPECT_EQ(Remainders(a, "1131"), std::vector<double>(3, receivable[0] - 250));

        // the red word of the receipt gives everything back
        PostBill(a, first, "RECEIVE", true);
        expectLeft({{saleA, 300}, {saleB, 200}, {ret, -50}}, "red-worded");
        EXPECT_EQ(Offered(a, "1131", 0, kCustomer), (std::set<int64_t>{saleA, saleB, ret}));
        EXPECT_EQ(Remainders(a, "1131"), receivable);
        EXPECT_EQ(Remainders(a, "1001"), cash);
        // Sale B can be red-worded although the second receipt still holds a row for it, because
        // that row settles 0.
        PostBill(a, saleB, "Sale", true);
        // Only the first ten characters are compared, the length of BILL_REFED; whatever text
        // follows the code is not checked.
        EXPECT_EQ(ServerMessage([&] { PostBill(a, saleA, "Sale", true); }).substr(0, 10), "BILL_REFED")
            << "the unposted receipt still means to settle A";
        EXPECT_EQ(server.Stop(), 0);
    }
    EXPECT_EQ(changed, "单据“" + File(root).Q("SELECT CODE_ FROM BILL WHERE ID_ = " + std::to_string(first)).AsString() +
                           "”已经审核或红冲，不能修改它的结算金额！");
    EXPECT_EQ(over, "单据“" + aCode + "”的本次结算金额（250.0000）超出未结金额（200.0000），不能审核！");
    File f(root);
    const std::string r1 = std::to_string(first), r2 = std::to_string(second);
    EXPECT_EQ(f.N("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + r2), 0) << "nothing of the refused post";
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM CREDENCE WHERE BILL_ID = " + r2), 0);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM POSTEFFECT WHERE BILL_ID = " + r2), 0);
    // Covers five rows: the three of the red-worded receipt, whose mark was taken back, and the
    // two of the refused one, which were not marked.
    EXPECT_EQ(f.N("SELECT SUM(AUDITED) FROM BILLASSIGN WHERE BILLID IN (" + r1 + ", " + r2 + ")"), 0)
        << "neither red-worded nor refused settlements count";
    // The receipt's own effects stay in the books at 100 + 200 - 50 = 250. The red word is a bill
    // of its own, tied to the receipt by SPECIAL_ID, and carries the opposite -250.
    EXPECT_EQ(f.N("SELECT SUM(AMOUNT) FROM POSTEFFECT WHERE KIND = 'SETTLE' AND BILL_ID = " + r1), 250);
    EXPECT_EQ(f.N("SELECT SUM(E.AMOUNT) FROM POSTEFFECT E JOIN BILL B ON B.ID_ = E.BILL_ID WHERE E.KIND = 'SETTLE' "
                  "AND B.SPECIAL_ID = " + r1), -250);
}

// Logistics settlement rows are saved for one logistics collection or payment
// bill at a time.
TEST(FinanceService, LogisticsSettlementRowsBelongToOneLogisticsBill) {
    ServerRoot root;
    ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port());
    const int64_t collection = SaveBill(a, {"MaterialFlowReceive", 1674, kPartner, 100, 100}, {});
    const int64_t receipt = SaveBill(a, {"RECEIVE", 1608, kPartner, 100, 100}, {});
    // Sends one row per given bill in a single delta and answers the server's message, or "(no
    // error)" when the save went through.
    auto save = [&](const std::vector<int64_t>& bills) {
        static int64_t rowId = 34100;
        auto t = NewTable(FinanceServiceSchema(), "MaterialFlowBillAssign", "MaterialFlowBillAssign");
        // The settled bill 32999 is not saved by this test, yet the last save passes: the refusals
        // here concern the owning bill in BILLID.
        for (int64_t bill : bills)
            AddRow(*t, {{"ID_", Variant(rowId++)}, {"BILLID", Variant(bill)}, {"REFBILLID", Variant(int64_t(32999))},
                        {"MONEY", Variant(Currency::FromInt(10))}, {"AUDITED", Variant(0)},
                        {"SHOP_ID", Variant(int64_t(2))}});
        auto d = Deltas({t.get()});
        return ServerMessage([&] { a.Data("qxFinanceService")->UpdateData(&d); });
    };
    const std::string kOne = "物流结算明细只能属于一张物流代收（代付）款单！";
    EXPECT_EQ(save({receipt}), kOne) << "a receipt is no logistics bill";
    EXPECT_EQ(save({collection, receipt}), kOne);
    EXPECT_EQ(save({4242424}), "此单尚未保存，请先保存单据!");
    EXPECT_EQ(save({collection, collection}), "(no error)");
    // Exactly the two rows of the accepted save. The mixed save before it was refused as a whole,
    // or its row for the collection would make this 3.
    EXPECT_EQ(TableOf(*a.finance->GetAssignedMaterialFlowBill(collection), "MaterialFlowBillAssign")->RecordCount(), 2);
    EXPECT_EQ(server.Stop(), 0);
}
