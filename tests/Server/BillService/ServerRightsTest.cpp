// Rights enforced by the real qxServer: a demo employee whose rights are cut
// (permission rows in the file, named rights through SetUserPermit during the
// run) is refused each call with nothing stored; the administrator does each.
#include <gtest/gtest.h>

#include <chrono>

#include "qxBillTestClient.h"
#include "qxConsts.h"
#include "qxDataStream.h"
#include "qxLibrary_Intf.h"

using namespace qx;
using namespace std::chrono_literals;

namespace {

using test::Client;
using test::DbOf;
using test::File;
using test::Head;
using test::Line;
using test::NewAndSave;
using test::PostInfo;
using test::ServerMessage;

constexpr int64_t kClerk = 10002;
constexpr int64_t kAll = 8191;
constexpr int64_t kGoodsList = 10000 + bitGoods;
constexpr int64_t kUnusedGoods = 10311;
constexpr const char* kRefused = "没有权限执行此操作：";

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::unique_ptr<data::DataTable> TableOf(const remoting::Binary& b, const std::string& name) {
    return data::DataStreamReader(b.data).ReadTable(name);
}

// The bill's head with one changed remark, as an update delta.
remoting::Binary RemarkChanged(Client& c, int64_t bill) {
    auto head = TableOf(*c.bill->GetBillData(bill, nullptr), "Bill");
    head->First();
    head->Edit();
    head->SetValue("REMARK", Variant(std::string("改过")));
    head->Post();
    data::DataStreamWriter w;
    w.WriteDelta(head->GetDelta());
    return remoting::Binary(w.Finish());
}

// A new repair fault row of the plug-in's table, through the generic save.
remoting::Binary NewRepairFault(Client& c, int64_t id) {
    services::StringArray names;
    names.Add("REPAIRFAULT");
    services::TDataAbstractService_Proxy base(c.ch, "qxBaseInfoService");
    auto t = TableOf(*base.GetData(&names, nullptr), "REPAIRFAULT");
    t->Append();
    t->SetValue("ID_", Variant(id));
    t->SetValue("NAME_", Variant(std::string("进水") + std::to_string(id)));
    t->SetValue("CODE_", Variant(std::to_string(id)));
    t->Post();
    data::DataStreamWriter w;
    w.WriteDelta(t->GetDelta());
    return remoting::Binary(w.Finish());
}

}  // namespace

TEST(ServerRights, RestrictedEmployeeIsRefusedWithNothingStoredAndTheAdministratorDoesEach) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        auto flags = [&](int64_t action, int64_t value) {
            f.Exec("UPDATE PERMIT SET PERMITFLAGS = " + std::to_string(value) + " WHERE USER_ID = " +
                   std::to_string(kClerk) + " AND ACTIONID = " + std::to_string(action));
        };
        flags(109, kAll & ~(int64_t{1} << ptAudit));        // sales: no posting
        flags(41, kAll & ~(int64_t{1} << ptRed));           // purchases: no red word
        flags(kGoodsList, kAll & ~(int64_t{1} << ptDelete));  // goods list: no deleting
        flags(0x53AC6E0F01785078, kAll & ~(int64_t{1} << ptNew));  // the repair plug-in's faults: no new rows
        f.Exec("DELETE FROM PERMIT_STOREHOUSE WHERE USER_ID = " + std::to_string(kClerk) + " AND STOREHOUSE_ID = 10501");
    }
    int64_t clerkSale = 0, adminSale = 0, discounted = 0, purchase = 0, draftOfAdmin = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client admin(server.Port()), clerk(server.Port(), kClerk, "123");
        auto adminGoods = services::CoqxGoodsService::Create(admin.ch);
        auto clerkGoods = services::CoqxGoodsService::Create(clerk.ch);
        auto system = services::CoqxSystemService::Create(admin.ch);

        const std::vector<Line> cola = {{10301, 10301, 2, 3.5, -1}};
        const Head sale{109, 10402, 1, 7, 0};
        // a purchase of the administrator, posted; costs and red word below
        purchase = NewAndSave(admin, "Purchase", {41, 10401, 1, 48, 0}, {{10301, 10301, 24, 2.0, 1}}, 0).id;
        auto post = PostInfo(admin, purchase);
        admin.bill->PostBill(&post);

        // posting without ptAudit of the bill type
        Head own = sale;
        own.maker = kClerk;
        clerkSale = NewAndSave(clerk, "Sale", own, cola, 0).id;
        auto clerkPost = PostInfo(clerk, clerkSale);
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->PostBill(&clerkPost); }), kRefused));
        EXPECT_TRUE(StartsWith(
            ServerMessage([&] { clerk.bill->PreparePostBill(clerkSale, false, "Sale", true, false, false, true); }),
            kRefused));
        adminSale = NewAndSave(admin, "Sale", sale, cola, 0).id;
        auto adminPost = PostInfo(admin, adminSale);
        EXPECT_EQ(ServerMessage([&] { admin.bill->PostBill(&adminPost); }), "(no error)");

        // red word without ptRed
        auto red = PostInfo(clerk, purchase, true);
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->PostBill(&red); }), kRefused));

        // costs leave the server only for a user who may see them
        auto costs = [&](Client& c) {
            auto lines = TableOf(*c.bill->GetBillData(purchase, nullptr), "BillDetail");
            lines->First();
            return lines->Value("COSTSUM");
        };
        EXPECT_FALSE(costs(clerk).IsEmptyOrNull()) << "the demo employee may see costs";
        system->SetUserPermit(kClerk, "查看成本", Variant(std::string("0")));
        EXPECT_TRUE(costs(clerk).IsEmptyOrNull()) << "read again after the change: emptied";
        EXPECT_FALSE(costs(admin).IsEmptyOrNull());

        // a sale below the minimum discount
        system->SetUserPermit(kClerk, "最低销售折扣权限", Variant(std::string("90")));
        std::vector<Line> cheap = {{10301, 10301, 2, 3.5, -1, 0, 80}};
        std::string message;
        {
            std::unique_ptr<services::BillInfo> info;
            auto names = test::Tables();
            auto tables = clerk.bill->NewBill("Sale", info, &names);
            discounted = info->BillId;
            auto d = test::Deltas(*tables, discounted, sale, cheap, 0);
            message = ServerMessage([&] { clerk.bill->SaveBillData(discounted, &d, true); });
        }
        EXPECT_TRUE(StartsWith(message, kRefused)) << message;
        EXPECT_EQ(ServerMessage([&] { NewAndSave(admin, "Sale", sale, cheap, 0); }), "(no error)");

        // another user's bill without "修改其它人单据"
        system->SetUserPermit(kClerk, "修改其它人单据", Variant(std::string("0")));
        auto changed = RemarkChanged(clerk, clerkSale);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->SaveBillData(clerkSale, &changed, false); }), "(no error)")
            << "his own bill";
        const int64_t draft = NewAndSave(admin, "Sale", sale, cola, 0).id;
        auto others = RemarkChanged(clerk, draft);
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->SaveBillData(draft, &others, false); }), kRefused));
        draftOfAdmin = draft;

        // a storehouse outside his list
        Head elsewhere = sale;
        elsewhere.store = 10501;
        EXPECT_EQ(ServerMessage([&] { NewAndSave(clerk, "Sale", elsewhere, cola, 0); }), "您没有权限使用此仓库！");
        EXPECT_EQ(ServerMessage([&] { NewAndSave(admin, "Sale", elsewhere, cola, 0); }), "(no error)");

        // deleting goods without ptDelete on the goods list
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkGoods->DeleteGoods(kUnusedGoods); }), kRefused));
        EXPECT_FALSE(StartsWith(ServerMessage([&] { adminGoods->DeleteGoods(kUnusedGoods); }), kRefused));

        // a plug-in table saved through UpdateData without its right
        auto fault = NewRepairFault(clerk, 9700001);
        services::TDataAbstractService_Proxy clerkBase(clerk.ch, "qxBaseInfoService");
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkBase.UpdateData(&fault); }), kRefused));
        auto adminFault = NewRepairFault(admin, 9700002);
        services::TDataAbstractService_Proxy adminBase(admin.ch, "qxBaseInfoService");
        EXPECT_EQ(ServerMessage([&] { adminBase.UpdateData(&adminFault); }), "(no error)");
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_NE(root.Log().find("拒绝: 用户"), std::string::npos) << "refusals are logged";
    }
    File f(DbOf(root));
    auto q = [&](const std::string& sql) { return f.Q(sql).AsInt64Def(-1); };
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(clerkSale)), 0);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(adminSale)), 1);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(purchase)), 1) << "not red-worded";
    EXPECT_EQ(q("SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(discounted)), 0);
    EXPECT_EQ(f.Q("SELECT COALESCE(REMARK, '') FROM BILL WHERE ID_ = " + std::to_string(draftOfAdmin)).AsStringDef(""), "");
    EXPECT_EQ(f.Q("SELECT REMARK FROM BILL WHERE ID_ = " + std::to_string(clerkSale)).AsStringDef(""), "改过");
    EXPECT_EQ(q("SELECT COUNT(*) FROM REPAIRFAULT WHERE ID_ = 9700001"), 0);
    EXPECT_EQ(q("SELECT COUNT(*) FROM REPAIRFAULT WHERE ID_ = 9700002"), 1);
}
