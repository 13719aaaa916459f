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

// The demo employee whose rights are cut. Every refusal in the first test is his, while the
// administrator's connection makes the matching call that must not be refused.
constexpr int64_t kClerk = 10002;
// 8191 is 2^13 - 1, the thirteen lowest bits set. The setup clears one bit of it at a time, so a
// refusal can be laid to that single right.
constexpr int64_t kAll = 8191;
constexpr int64_t kGoodsList = 10000 + bitGoods;
constexpr int64_t kUnusedGoods = 10311;
// Only the beginning of the message, up to the colon. What the server adds after it differs by
// call, so the tests compare with StartsWith instead of equality.
constexpr const char* kRefused = "没有权限执行此操作：";

// rfind with start position 0 can match only at the very beginning, so the rest of a long message
// is not searched.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Unpacks one named table from a server answer. The caller owns the table and can edit it locally;
// nothing reaches the server until a delta of it is sent.
std::unique_ptr<data::DataTable> TableOf(const remoting::Binary& b, const std::string& name) {
    return data::DataStreamReader(b.data).ReadTable(name);
}

// The bill's head with one changed remark, as an update delta.
remoting::Binary RemarkChanged(Client& c, int64_t bill) {
    // Read over the caller's own connection and outside ServerMessage, so the user must still be
    // allowed to see the bill. That holds for the clerk and the administrator's draft, since only
    // his right to change it is cut by then.
    auto head = TableOf(*c.bill->GetBillData(bill, nullptr), "Bill");
    head->First();
    head->Edit();
    head->SetValue("REMARK", Variant(std::string("改过")));
    // This Post closes the edit of the local row so that it enters the delta. It does not post the
    // bill.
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
    // The table is fetched for its structure; the delta then carries just the appended row.
    // Reading must work for the clerk too, as only new rows are denied to him.
    auto t = TableOf(*base.GetData(&names, nullptr), "REPAIRFAULT");
    t->Append();
    t->SetValue("ID_", Variant(id));
    // The id is part of name and code, so the clerk's row and the administrator's differ in every
    // field and cannot clash with each other.
    t->SetValue("NAME_", Variant(std::string("进水") + std::to_string(id)));
    t->SetValue("CODE_", Variant(std::to_string(id)));
    t->Post();
    data::DataStreamWriter w;
    w.WriteDelta(t->GetDelta());
    return remoting::Binary(w.Finish());
}

}  // namespace

// Permission rows are written before the server starts, named rights are changed while it runs,
// and the stored result is read after it stops. Rights withdrawn along the way are not given back,
// so each later step runs under all the earlier cuts; a new step has to be placed with that in
// mind.
TEST(ServerRights, RestrictedEmployeeIsRefusedWithNothingStoredAndTheAdministratorDoesEach) {
    test::ServerRoot root;
    {
        File f(DbOf(root));
        // An UPDATE changes existing rows only, so the demo data must already hold a PERMIT row of
        // the clerk for each action named below.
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
    // Declared outside the server's block because the checks on the database file at the end need
    // the ids after the server is gone.
    int64_t clerkSale = 0, adminSale = 0, discounted = 0, purchase = 0, draftOfAdmin = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client admin(server.Port()), clerk(server.Port(), kClerk, "123");
        auto adminGoods = services::CoqxGoodsService::Create(admin.ch);
        auto clerkGoods = services::CoqxGoodsService::Create(clerk.ch);
        auto system = services::CoqxSystemService::Create(admin.ch);

        // Two cola at 3.50 going out, which makes the 7 in the head below. The same lines serve
        // both users, so the data cannot explain a different answer.
        const std::vector<Line> cola = {{10301, 10301, 2, 3.5, -1}};
        const Head sale{109, 10402, 1, 7, 0};
        // a purchase of the administrator, posted; costs and red word below
        purchase = NewAndSave(admin, "Purchase", {41, 10401, 1, 48, 0}, {{10301, 10301, 24, 2.0, 1}}, 0).id;
        auto post = PostInfo(admin, purchase);
        // Called without ServerMessage, so an error here ends the test. The steps on red words and
        // on costs both need this purchase posted.
        admin.bill->PostBill(&post);

        // posting without ptAudit of the bill type
        Head own = sale;
        // Makes the clerk the maker of this sale. The later step on other users' bills depends on
        // it: this one he may still change.
        own.maker = kClerk;
        clerkSale = NewAndSave(clerk, "Sale", own, cola, 0).id;
        auto clerkPost = PostInfo(clerk, clerkSale);
        // Posting can be asked for in two ways, directly and through PreparePostBill, and both
        // have to check the right. The sale must still be a draft afterwards.
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->PostBill(&clerkPost); }), kRefused));
        EXPECT_TRUE(StartsWith(
            ServerMessage([&] { clerk.bill->PreparePostBill(clerkSale, false, "Sale", true, false, false, true); }),
            kRefused));
        adminSale = NewAndSave(admin, "Sale", sale, cola, 0).id;
        auto adminPost = PostInfo(admin, adminSale);
        EXPECT_EQ(ServerMessage([&] { admin.bill->PostBill(&adminPost); }), "(no error)");

        // red word without ptRed
        auto red = PostInfo(clerk, purchase, true);
        // The purchase is already posted and the clerk's other purchase rights are intact, so the
        // missing ptRed is what stops him.
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->PostBill(&red); }), kRefused));

        // costs leave the server only for a user who may see them
        auto costs = [&](Client& c) {
            // Fetches the bill anew on each call, so the answer reflects the rights at that moment
            // and not an earlier copy.
            auto lines = TableOf(*c.bill->GetBillData(purchase, nullptr), "BillDetail");
            lines->First();
            return lines->Value("COSTSUM");
        };
        // The baseline: without a cost seen here first, the empty value after the change would
        // prove nothing.
        EXPECT_FALSE(costs(clerk).IsEmptyOrNull()) << "the demo employee may see costs";
        // The clerk stays logged in on the same connection, so the change has to take effect
        // without a new login.
        system->SetUserPermit(kClerk, "查看成本", Variant(std::string("0")));
        EXPECT_TRUE(costs(clerk).IsEmptyOrNull()) << "read again after the change: emptied";
        EXPECT_FALSE(costs(admin).IsEmptyOrNull());

        // a sale below the minimum discount
        system->SetUserPermit(kClerk, "最低销售折扣权限", Variant(std::string("90")));
        // The last figure is the discount: 80 means 80 percent of 3.50, or 2.80 a piece. That is
        // below the 90 just set as the clerk's minimum.
        std::vector<Line> cheap = {{10301, 10301, 2, 3.5, -1, 0, 80}};
        std::string message;
        {
            // The steps are written out instead of using NewAndSave because the save is expected
            // to fail, and the id is still needed to show that no such bill was stored.
            std::unique_ptr<services::BillInfo> info;
            auto names = test::Tables();
            auto tables = clerk.bill->NewBill("Sale", info, &names);
            // Taken before the save is tried, as NewBill has already assigned the id.
            discounted = info->BillId;
            auto d = test::Deltas(*tables, discounted, sale, cheap, 0);
            message = ServerMessage([&] { clerk.bill->SaveBillData(discounted, &d, true); });
        }
        EXPECT_TRUE(StartsWith(message, kRefused)) << message;
        // The same discount passes for the administrator, so it is the clerk's limit that refuses
        // it and not the bill itself.
        EXPECT_EQ(ServerMessage([&] { NewAndSave(admin, "Sale", sale, cheap, 0); }), "(no error)");

        // another user's bill without "修改其它人单据"
        system->SetUserPermit(kClerk, "修改其它人单据", Variant(std::string("0")));
        // The clerk's own draft comes first: with the right withdrawn he must still be able to
        // change it, and the new remark is looked for in the file at the end.
        auto changed = RemarkChanged(clerk, clerkSale);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->SaveBillData(clerkSale, &changed, false); }), "(no error)")
            << "his own bill";
        const int64_t draft = NewAndSave(admin, "Sale", sale, cola, 0).id;
        auto others = RemarkChanged(clerk, draft);
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerk.bill->SaveBillData(draft, &others, false); }), kRefused));
        draftOfAdmin = draft;

        // a storehouse outside his list
        Head elsewhere = sale;
        // Storehouse 10501 is the one whose PERMIT_STOREHOUSE row was deleted for the clerk before
        // the start. This refusal has its own full text, without the common beginning.
        elsewhere.store = 10501;
        EXPECT_EQ(ServerMessage([&] { NewAndSave(clerk, "Sale", elsewhere, cola, 0); }), "您没有权限使用此仓库！");
        EXPECT_EQ(ServerMessage([&] { NewAndSave(admin, "Sale", elsewhere, cola, 0); }), "(no error)");

        // deleting goods without ptDelete on the goods list
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkGoods->DeleteGoods(kUnusedGoods); }), kRefused));
        // Asks only that the administrator is not stopped for lack of rights; any other answer to
        // the deletion is not judged here.
        EXPECT_FALSE(StartsWith(ServerMessage([&] { adminGoods->DeleteGoods(kUnusedGoods); }), kRefused));

        // a plug-in table saved through UpdateData without its right
        auto fault = NewRepairFault(clerk, 9700001);
        services::TDataAbstractService_Proxy clerkBase(clerk.ch, "qxBaseInfoService");
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkBase.UpdateData(&fault); }), kRefused));
        // A different id from the clerk's row, so the counts at the end can tell the refused row
        // from the stored one.
        auto adminFault = NewRepairFault(admin, 9700002);
        services::TDataAbstractService_Proxy adminBase(admin.ch, "qxBaseInfoService");
        EXPECT_EQ(ServerMessage([&] { adminBase.UpdateData(&adminFault); }), "(no error)");
        EXPECT_EQ(server.Stop(), 0);
        EXPECT_NE(root.Log().find("拒绝: 用户"), std::string::npos) << "refusals are logged";
    }
    File f(DbOf(root));
    // An answer that is no number becomes -1, so a missing bill cannot pass for a draft, whose
    // status is 0.
    auto q = [&](const std::string& sql) { return f.Q(sql).AsInt64Def(-1); };
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(clerkSale)), 0);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(adminSale)), 1);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(purchase)), 1) << "not red-worded";
    // Counts rows instead of reading a status, because the refused sale must not exist at all, not
    // even as a draft.
    EXPECT_EQ(q("SELECT COUNT(*) FROM BILL WHERE ID_ = " + std::to_string(discounted)), 0);
    EXPECT_EQ(f.Q("SELECT COALESCE(REMARK, '') FROM BILL WHERE ID_ = " + std::to_string(draftOfAdmin)).AsStringDef(""), "");
    EXPECT_EQ(f.Q("SELECT REMARK FROM BILL WHERE ID_ = " + std::to_string(clerkSale)).AsStringDef(""), "改过");
    EXPECT_EQ(q("SELECT COUNT(*) FROM REPAIRFAULT WHERE ID_ = 9700001"), 0);
    EXPECT_EQ(q("SELECT COUNT(*) FROM REPAIRFAULT WHERE ID_ = 9700002"), 1);
}

namespace {

// A delta of one table written by hand: the fields and one change.
remoting::Binary OneChange(const std::string& table, std::vector<std::pair<std::string, data::DataType>> fields,
                           data::ChangeKind kind, std::vector<Variant> oldValues, std::vector<Variant> newValues) {
    // Built without fetching a table first, so it can name tables and fields that the server would
    // not hand out for editing.
    data::Delta d;
    d.name = table;
    for (auto& [name, type] : fields) {
        data::FieldDef f;
        f.name = name;
        f.type = type;
        // Marks the key, which identifies the row that an update or a deletion is meant for.
        if (name == "ID_") f.flags = data::ffKey;
        d.fields.push_back(f);
    }
    data::DeltaChange c;
    c.kind = kind;
    // Both lists follow the order of the fields. An insert comes with no old values and a deletion
    // with no new ones.
    c.oldValues = std::move(oldValues);
    c.newValues = std::move(newValues);
    d.changes.push_back(std::move(c));
    data::DataStreamWriter w;
    w.WriteDelta(d);
    return remoting::Binary(w.Finish());
}

}  // namespace

// Employees 10001 and 10002 try what only their client used to stop: the
// administrator's row, a voucher's check mark, another's bill they may not see,
// and deltas of tables and fields no operation writes.
TEST(ServerRights, WhatOnlyTheClientStoppedIsRefusedByTheServerWithNothingStored) {
    // Three users take part: the administrator, the keeper (10001) and the clerk (10002). The
    // voucher and its missing right are set up in the file before the start; the right to see
    // others' bills is withdrawn only once the two bills exist.
    test::ServerRoot root;
    int64_t voucher = 0;
    {
        File f(DbOf(root));
        // Any existing account will do; the voucher row just needs a real one to refer to.
        const int64_t account = f.Q("SELECT FIRST 1 ID_ FROM ACCOUNT ORDER BY ID_").AsInt64Def(0);
        f.Exec("INSERT INTO CREDENCE (ID_, ACCOUNT_ID, ISCHECKED) VALUES (9800001, " + std::to_string(account) + ", 0)");
        voucher = 9800001;
        // the clerk may not touch vouchers
        f.Exec("UPDATE PERMIT SET PERMITFLAGS = 0 WHERE USER_ID = " + std::to_string(kClerk) + " AND ACTIONID = 1606");
    }
    const std::vector<Line> cola = {{10301, 10301, 2, 3.5, -1}};
    const Head sale{109, 10402, 1, 7, 0};
    int64_t draft = 0, posted = 0;
    {
        test::ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        Client admin(server.Port()), keeper(server.Port(), 10001, "123"), clerk(server.Port(), kClerk, "123");
        auto keeperBase = services::CoqxBaseInfoService::Create(keeper.ch);
        auto clerkQuery = services::CoqxQueryService::Create(clerk.ch);
        auto system = services::CoqxSystemService::Create(admin.ch);
        using data::DataType;
        using data::ChangeKind;

        // The administrator's row: login, stop, deletion.
        const std::vector<std::pair<std::string, DataType>> login = {{"ID_", DataType::Int64}, {"CANLOGIN", DataType::Integer}};
        // Row 0 is the administrator. This delta turns his CANLOGIN from 1 to 0, and the next one
        // deletes the row.
        auto noLogin = OneChange("Employees", login, ChangeKind::Update, {Variant(int64_t{0}), Variant(int32_t{1})},
                                 {Variant(int64_t{0}), Variant(int32_t{0})});
        auto gone = OneChange("Employees", login, ChangeKind::Delete, {Variant(int64_t{0}), Variant(int32_t{1})}, {});
        for (auto* d : {&noLogin, &gone})
            EXPECT_EQ(ServerMessage([&] { keeperBase->SaveEmployee(0, d); }), "只有系统管理员才能修改系统管理员的信息！");
        services::TDataAbstractService_Proxy keeperBaseData(keeper.ch, "qxBaseInfoService");
        // The same delta through the generic save: the rule has to hold on this path as well as in
        // SaveEmployee.
        EXPECT_EQ(ServerMessage([&] { keeperBaseData.UpdateData(&noLogin); }), "只有系统管理员才能修改系统管理员的信息！");
        EXPECT_EQ(test::LoginClient(server.Port()).Login("0", ""), "OK") << "the administrator still logs in";

        // A voucher's check mark needs the voucher window's right; unknown kinds are refused.
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkQuery->SetCheckedFlag(1, voucher, 2); }), kRefused));
        // The clerk lacks the voucher right here too, yet kind 7 gets its own message, so an
        // unknown kind is not reported as a missing right.
        EXPECT_TRUE(StartsWith(ServerMessage([&] { clerkQuery->SetCheckedFlag(1, voucher, 7); }), "设置对账错误!"));

        // Another's bill he may not see: no posting, red word or discarding.
        draft = NewAndSave(admin, "Sale", sale, cola, 0).id;
        posted = NewAndSave(admin, "Sale", sale, cola, 0).id;
        auto post = PostInfo(admin, posted);
        ASSERT_EQ(ServerMessage([&] { admin.bill->PostBill(&post); }), "(no error)");
        system->SetUserPermit(kClerk, "查看其它人单据", Variant(std::string("0")));
        auto clerkPost = PostInfo(clerk, draft), clerkRed = PostInfo(clerk, posted, true);
        const std::string unseen = "您无权查看其它人的单据！";
        EXPECT_EQ(ServerMessage([&] { clerk.bill->PostBill(&clerkPost); }), unseen);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->PreparePostBill(draft, false, "Sale", true, false, false, true); }),
                  unseen);
        EXPECT_EQ(ServerMessage([&] { clerk.bill->PostBill(&clerkRed); }), unseen);
        // A stream without any change, so the refusal can only come from the bill named in the
        // call.
        remoting::Binary none(data::DataStreamWriter().Finish());
        EXPECT_EQ(ServerMessage([&] { clerk.bill->SaveDiscardedBillData(draft, &none); }), unseen);

        // Tables and fields no operation writes.
        auto clerkBase = services::CoqxBaseInfoService::Create(clerk.ch);
        const std::vector<std::pair<std::string, DataType>> idName = {{"ID_", DataType::Int64}, {"NAME_", DataType::String}};
        auto nosuch = OneChange("NOSUCH", idName, ChangeKind::Insert, {}, {Variant(int64_t{9800002}), Variant("x")});
        // EMPLOYEES is a real table, but not one that saving a bill may write.
        auto employee = OneChange("EMPLOYEES", idName, ChangeKind::Insert, {}, {Variant(int64_t{9800003}), Variant("x")});
        auto sysconfig = OneChange("SYSCONFIG", idName, ChangeKind::Insert, {}, {Variant(int64_t{9800004}), Variant("x")});
        // Tries to turn USERID on the clerk's own row from 10002 into 0, the administrator's
        // number.
        auto userId = OneChange("EMPLOYEES", {{"ID_", DataType::Int64}, {"USERID", DataType::Int64}}, ChangeKind::Update,
                                {Variant(int64_t{10002}), Variant(int64_t{10002})},
                                {Variant(int64_t{10002}), Variant(int64_t{0})});
        services::TDataAbstractService_Proxy clerkBaseData(clerk.ch, "qxBaseInfoService");
        // Each call is paired with the name its message must end in. SaveBaseInfo gets a delta of
        // EMPLOYEES but must complain of NOSUCH, the table it was told. The clerk may not see the
        // draft, yet the unknown table is what he is told about. The administrator is refused as
        // well, so this is no matter of rights.
        const std::vector<std::pair<std::function<void()>, std::string>> unknown = {
            {[&] { clerkBase->SavePartner(&nosuch); }, "NOSUCH"},
            {[&] { clerkBase->SaveBaseInfo("NOSUCH", &employee); }, "NOSUCH"},
            {[&] { clerk.bill->SaveBillData(draft, &employee, false); }, "EMPLOYEES"},
            {[&] { clerk.bill->SaveBillData(draft, &sysconfig, false); }, "SYSCONFIG"},
            {[&] { admin.bill->SaveBillData(draft, &employee, false); }, "EMPLOYEES"},
            {[&] { clerkBaseData.UpdateData(&userId); }, "USERID"},
        };
        for (const auto& [call, name] : unknown) EXPECT_EQ(ServerMessage(call), "未知的表或字段：" + name);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(DbOf(root));
    auto q = [&](const std::string& sql) { return f.Q(sql).AsInt64Def(-1); };
    // One check for both deltas: a stopped login would give 0 and a deleted row -1.
    EXPECT_EQ(q("SELECT CANLOGIN FROM EMPLOYEES WHERE ID_ = 0"), 1);
    EXPECT_EQ(q("SELECT COALESCE(ISCHECKED, 0) FROM CREDENCE WHERE ID_ = 9800001"), 0);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(draft)), 0);
    EXPECT_EQ(q("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(posted)), 1) << "not red-worded";
    // 9800002 was sent for NOSUCH and 9800004 for SYSCONFIG; they are looked for here too, in case
    // a row landed in the wrong table.
    EXPECT_EQ(q("SELECT COUNT(*) FROM EMPLOYEES WHERE ID_ IN (9800002, 9800003, 9800004)"), 0);
    EXPECT_EQ(q("SELECT COUNT(*) FROM SYSCONFIG WHERE ID_ = 9800004"), 0);
}
