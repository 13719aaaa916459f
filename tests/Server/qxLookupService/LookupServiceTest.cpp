// The lookup service on the real qxServer: every list loads, price kinds follow
// the user's permissions, unknown names fail with the data-access message, and
// the partner refresh answers exactly the partners changed since a time.
#include <set>

#include "BusinessTestSupport.h"
#include "qxLookupService_Impl.h"

using namespace qx;
using namespace qx::test;

namespace {

// The caller owns the list. The calls below pass .get() of the temporary, which lives to the end
// of the full expression and so outlasts the service call.
std::unique_ptr<services::StringArray> Names(const std::vector<std::string>& names) {
    auto a = std::make_unique<services::StringArray>();
    for (const auto& n : names) a->Add(n);
    return a;
}

}  // namespace

TEST(LookupService, ListsFollowPermissionsAndPartnersRefreshByChangeTime) {
    ServerRoot root;
    // The blanket updates must come before the single ones, or they would overwrite them. Against
    // the cut of 10:00:00 used below, 10401 sits exactly on it, 10404 passes only through its
    // financial row at 10:00:01, and 10402 misses by one second.
    File(root).Exec({
        "DELETE FROM PRICEPERMIT WHERE USERID = 10001",
        "INSERT INTO PRICEPERMIT (ID_, USERID, PRICEID) VALUES (31001, 10001, 1)",
        "INSERT INTO PRICEPERMIT (ID_, USERID, PRICEID) VALUES (31002, 10001, 6)",
        "UPDATE PARTNER SET MD_ = '2025-01-01 00:00:00'",
        "UPDATE PARTNERFINACIAL SET MD_ = '2025-01-01 00:00:00'",
        "UPDATE PARTNER SET MD_ = '2026-02-01 10:00:00' WHERE ID_ = 10401",
        "UPDATE PARTNERFINACIAL SET MD_ = '2026-02-01 10:00:01' WHERE PARTNER_ID = 10404",
        "UPDATE PARTNER SET MD_ = '2026-02-01 09:59:59' WHERE ID_ = 10402",
    });
    ServerProcess server(root);
    // Stops here if the server is not up, since the clients below need its port; the server log
    // then explains the failure.
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client admin(server.Port()), user(server.Port(), 10001, "123");

    // every list of the schema loads, in the order asked
    std::vector<std::string> all;
    for (const char* n : {"FACTORYCLASS", "GOODSCLASS", "PARTNERCLASS", "STOREHOUSECLASS", "REPAIRFAULTCLASS",
                          "MaterialFlowCompany", "Partner", "GOODSWITHALLSTOCK", "GOODSWITHSTOCK", "GOODS", "BILLTYPE",
                          "EMPLOYEES", "DEPARTMENT", "STOREHOUSE", "POS", "SHOP", "ACCOUNT", "PAYMENTTYPE", "FACTORY",
                          "VENDOR", "CONSUMER", "VIPCARDCLASS", "PARTNERFINACIAL", "BASEINFOEXPPROPERTIES",
                          "PriceNames", "DiscNames"})
        all.push_back(n);
    // A dataset added to the schema but not to the array above fails here, so the array keeps
    // covering the whole schema.
    EXPECT_EQ(LookupServiceSchema().DatasetCount(), all.size() + 1) << "and the selector";
    auto lists = admin.lookup->GetLookups(Names(all).get(), nullptr);
    data::DataStreamReader r(lists->data);
    ASSERT_EQ(r.TableNames().size(), all.size());
    // Compares row counts only: the stock list has to be as long as the plain goods list.
    EXPECT_EQ(r.ReadTable("GOODSWITHALLSTOCK")->RecordCount(), r.ReadTable("GOODS")->RecordCount());
    auto withStock = r.ReadTable("GOODSWITHALLSTOCK");
    ASSERT_TRUE(withStock->Locate("ID_", Variant(int64_t(10302))));
    // Worked out: 480 + 48 = 528 cans, and 528 / 24 = 22 cartons.
    EXPECT_DOUBLE_EQ(withStock->Value("STOCKQTY").AsDouble(), 22) << "480 + 48 cans in cartons of 24";
    EXPECT_FALSE(r.ReadTable("STOREHOUSE")->Locate("ID_", Variant(int64_t(0))));

    // price kinds: the user's two, the administrator's seven
    auto kinds = [](const remoting::Binary& b) { return Ids(*TableOf(b, "PRICENAMES")); };
    auto mine = user.lookup->GetLookups(Names({"Partner", "PriceNames"}).get(), nullptr);
    // Asked for in mixed case, the tables come back under upper-case names and in the order of the
    // request.
    EXPECT_EQ(data::DataStreamReader(mine->data).TableNames(), (std::vector<std::string>{"PARTNER", "PRICENAMES"}));
    EXPECT_EQ(kinds(*mine), (std::vector<int64_t>{1, 6}));
    // The single-list call has to apply the same permission filter as the combined one.
    EXPECT_EQ(kinds(*user.lookup->GetLookupByLogicalName("PRICENAMES")), (std::vector<int64_t>{1, 6}));
    EXPECT_EQ(kinds(*admin.lookup->GetLookups(Names({"Partner", "PriceNames"}).get(), nullptr)),
              (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
    // A valid name comes first, so this also shows that one unknown name fails the whole call
    // instead of giving a partial answer.
    EXPECT_EQ(ServerMessage([&] { user.lookup->GetLookups(Names({"Partner", "NoSuchList"}).get(), nullptr); }),
              "找不到名为NoSuchList的数据集！");

    // partners whose own or financial row changed at or after the time
    const TDateTime t = EncodeDateTime(2026, 2, 1, 10, 0, 0, 0);
    std::set<int64_t> changed;
    // Collecting into a set leaves row order and repeated ids out of the comparison.
    for (auto id : Ids(*TableOf(*user.lookup->GetPartnerIncremental(t), "PARTNER"))) changed.insert(id);
    EXPECT_EQ(changed, (std::set<int64_t>{10401, 10404}));
    // The general refresh goes by the partner's own row, so 10404, whose PARTNER row still says
    // 2025, is absent here although GetPartnerIncremental reports it.
    EXPECT_EQ(Ids(*TableOf(*user.lookup->GetLookupIncremental("Partner", t), "PARTNER")),
              (std::vector<int64_t>{10401}));
    auto one = TableOf(*user.lookup->GetPartnerById(10404), "PARTNER");
    ASSERT_EQ(Ids(*one), (std::vector<int64_t>{10404}));
    one->First();
    EXPECT_DOUBLE_EQ(one->Value("RECIEVE").AsDouble(), 3000);
    // a list without a change time comes back whole
    EXPECT_EQ(TableOf(*user.lookup->GetLookupIncremental("P_GOODSSELECTOR", t), "P_GOODSSELECTOR")->RecordCount(), 15)
        << "the demo's 15 goods rows";
    // Comparing vectors fixes the row order as well as the ids.
    EXPECT_EQ(Ids(*TableOf(*user.lookup->GetBaseGoodsByClassId(10201, 0, 0, 0), "P_GOODSSELECTOR")),
              (std::vector<int64_t>{10301, 10303, 10305, 10306}))
        << "the base goods of the class and its sub-classes";
}
