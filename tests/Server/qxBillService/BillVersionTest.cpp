// Two clerks on one bill, through the real qxServer: every save names the
// version of the bill its clerk loaded (the header's old MD_, stamped anew by
// each save); a save of a bill stored since under another version is refused
// whole, and a bill's lines come back in the order they were entered.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qxBillTestClient.h"
#include "qxDataStream.h"
#include "qxDateTime.h"

using namespace qx;
using test::Client;
using test::File;
using test::ServerMessage;

namespace {

// A bill as one clerk holds it in his window: the tables GetBillData answered,
// changed and saved as the window saves them.
struct Clerk {
    Client& c;
    int64_t bill;
    std::unique_ptr<data::DataTable> head, lines;

    Clerk(Client& client, int64_t id) : c(client), bill(id) {
        auto data = c.bill->GetBillData(bill, nullptr);
        data::DataStreamReader r(data->data);
        head = r.ReadTable("Bill");
        lines = r.ReadTable("BillDetail");
    }
    // The quantity of the line of that goods, the line and the bill totals following it.
    void SetQty(int64_t goods, double qty) {
        ASSERT_TRUE(lines->Locate("GOODS_ID", Variant(goods)));
        const double price = lines->Value("PRICE").AsDouble();
        const double before = lines->Value("TOTALMONEY").AsDouble();
        lines->Edit();
        lines->SetValue("QTY", Variant(qty));
        lines->SetValue("TOTALMONEY", Variant(Currency::FromDouble(qty * price)));
        lines->Post();
        head->First();
        head->Edit();
        head->SetValue("TOTALMONEY",
                       Variant(Currency::FromDouble(head->Value("TOTALMONEY").AsDouble() - before + qty * price)));
        head->Post();
    }
    // Saves as the window does: the header's MD_ becomes the new version, a
    // millisecond later than the one loaded at least; the changes are kept
    // for the next save once it succeeded. A peer that keeps no version
    // (stamp false) sends MD_ as it loaded it.
    std::string Save(bool stamp = true) {
        head->First();
        if (!stamp) {
            data::DataStreamWriter w;
            w.WriteDelta(head->GetDelta());
            if (lines->HasDelta()) w.WriteDelta(lines->GetDelta());
            remoting::Binary deltas(w.Finish());
            const std::string answer = ServerMessage([&] { c.bill->SaveBillData(bill, &deltas, false); });
            if (answer == "(no error)") {
                head->ClearDelta();
                lines->ClearDelta();
            }
            return answer;
        }
        const double loaded = head->Value("MD_").AsDateTime().value * 86400000.0;
        head->Edit();
        head->SetValue("MD_", Variant(TDateTime(std::max(std::round(Now().value * 86400000.0), std::round(loaded) + 1) /
                                               86400000.0)));
        head->Post();
        data::DataStreamWriter w;
        w.WriteDelta(head->GetDelta());
        if (lines->HasDelta()) w.WriteDelta(lines->GetDelta());
        remoting::Binary deltas(w.Finish());
        const std::string answer = ServerMessage([&] { c.bill->SaveBillData(bill, &deltas, false); });
        if (answer == "(no error)") {
            head->ClearDelta();
            lines->ClearDelta();
        }
        return answer;
    }
};

}  // namespace

TEST(BillVersion, TheLaterOfTwoClerksIsRefusedWholeAndTheLinesKeepTheirOrder) {
    test::ServerRoot root;
    int64_t bill = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client a(server.Port()), b(server.Port());
        // 42.50 + 2 x 2.50 + 5 x 1.00 = 52.50, the lines entered in this order
        bill = test::NewAndSave(a, "Sale", {109, 10404, 1, 52.5, 0},
                                {{10307, 10307, 1, 42.5, -1}, {10301, 10301, 2, 2.5, -1}, {10303, 10303, 5, 1, -1}}, 0)
                   .id;
        Clerk one(a, bill), two(b, bill);

        // the second clerk's change is saved; the first clerk, not reloaded, is refused
        two.SetQty(10307, 2);
        EXPECT_EQ(two.Save(), "(no error)");
        one.SetQty(10303, 9);
        EXPECT_EQ(one.Save(), "单据已被其他用户修改，请重新打开");
        // again: still refused, nothing of it written
        EXPECT_EQ(one.Save(), "单据已被其他用户修改，请重新打开");
        // the second clerk goes on saving from his window
        two.SetQty(10301, 3);
        EXPECT_EQ(two.Save(), "(no error)");

        // reopened: the second clerk's bill, the lines in the order they were entered
        Clerk again(a, bill);
        std::vector<int64_t> order;
        std::vector<double> qty;
        for (again.lines->First(); !again.lines->Eof(); again.lines->Next()) {
            order.push_back(again.lines->Value("GOODS_ID").AsInt64());
            qty.push_back(again.lines->Value("QTY").AsDouble());
        }
        EXPECT_EQ(order, (std::vector<int64_t>{10307, 10301, 10303}));
        EXPECT_EQ(qty, (std::vector<double>{2, 3, 5}));
        again.head->First();
        EXPECT_DOUBLE_EQ(again.head->Value("TOTALMONEY").AsDouble(), 97.5);
        // reloaded, the first clerk saves his change
        Clerk reloaded(a, bill);
        reloaded.SetQty(10303, 9);
        EXPECT_EQ(reloaded.Save(), "(no error)");
        // a peer that keeps no version saves; a window that loaded before is refused all the same
        Clerk window(a, bill), peer(b, bill);
        peer.SetQty(10301, 4);
        EXPECT_EQ(peer.Save(false), "(no error)");
        window.SetQty(10307, 1);
        EXPECT_EQ(window.Save(), "单据已被其他用户修改，请重新打开");
        peer.SetQty(10301, 3);
        EXPECT_EQ(peer.Save(false), "(no error)");
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(test::DbOf(root));
    EXPECT_DOUBLE_EQ(f.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + std::to_string(bill)), 101.5);
    EXPECT_DOUBLE_EQ(f.N("SELECT SUM(TOTALMONEY) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill)), 101.5);
}

// A save sent again as it went (its answer was lost) books nothing twice: a new
// bill's first save and a later one are answered as they were, the code too, and
// the bill keeps its lines once; once another clerk saved the bill the same save is
// refused as one of a bill changed since; after a restart of the server, which no
// longer knows it, a save that finds the bill at its own version is refused in
// words, never applied again.
TEST(BillVersion, ASaveSentAgainAsItWentBooksNothingTwice) {
    test::ServerRoot root;
    int64_t bill = 0;
    test::ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    {
        Client a(server.Port()), b(server.Port());
        std::unique_ptr<services::BillInfo> info;
        auto names = test::Tables();
        auto tables = a.bill->NewBill("Sale", info, &names);
        ASSERT_TRUE(info && tables);
        bill = info->BillId;
        auto first = test::Deltas(*tables, bill, {109, 10404, 1, 47.5, 0},
                                  {{10307, 10307, 1, 42.5, -1}, {10301, 10301, 2, 2.5, -1}}, 0);
        const std::string code = a.bill->SaveBillData(bill, &first, true);
        EXPECT_FALSE(code.empty());
        std::string again;
        EXPECT_EQ(ServerMessage([&] { again = a.bill->SaveBillData(bill, &first, true); }), "(no error)");
        EXPECT_EQ(again, code);

        // a later save of one clerk, sent twice as it went
        Clerk one(a, bill);
        one.SetQty(10301, 3);
        one.head->First();
        one.head->Edit();
        one.head->SetValue("MD_", Variant(TDateTime(one.head->Value("MD_").AsDateTime().value + 1 / 86400.0)));
        one.head->Post();
        data::DataStreamWriter w;
        w.WriteDelta(one.head->GetDelta());
        w.WriteDelta(one.lines->GetDelta());
        remoting::Binary later(w.Finish());
        EXPECT_EQ(ServerMessage([&] { a.bill->SaveBillData(bill, &later, false); }), "(no error)");
        EXPECT_EQ(ServerMessage([&] { a.bill->SaveBillData(bill, &later, false); }), "(no error)");

        // the server restarted: the same save again finds the bill at its own version
        ASSERT_EQ(server.Stop(), 0);
        ASSERT_TRUE(server.Restart()) << root.Log();
        Client c(server.Port());
        EXPECT_EQ(ServerMessage([&] { c.bill->SaveBillData(bill, &later, false); }),
                  "单据已按这次保存的内容存在服务器上（上次保存的应答没有收到），请重新打开单据核对！");
        // another clerk saves; the first save again is one of a bill changed since
        Clerk two(c, bill);
        two.SetQty(10307, 2);
        EXPECT_EQ(two.Save(), "(no error)");
        EXPECT_EQ(ServerMessage([&] { c.bill->SaveBillData(bill, &first, true); }), "单据已被其他用户修改，请重新打开");
        (void)b;
    }
    ASSERT_EQ(server.Stop(), 0);
    File f(test::DbOf(root));
    const std::string lines = " FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(bill);
    EXPECT_DOUBLE_EQ(f.N("SELECT COUNT(*)" + lines), 2);
    EXPECT_DOUBLE_EQ(f.N("SELECT SUM(QTY)" + lines), 5);
    EXPECT_DOUBLE_EQ(f.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + std::to_string(bill)), 92.5);
}
