// Every operation a service serves declares the rights it needs: the
// registrations build (an undeclared operation is refused and named), and
// docs/rights.md is the table the declarations give.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qxLibrary_Intf.h"
#include "qxOperationRights.h"
#include "qxServerServices.h"
#include "qxSuperService.h"
#include "qxTestSupport.h"

using namespace qx;

// First: the later tests declare probes of their own.
TEST(OperationRights, DocumentIsTheDeclarationsTable) {
    // The result is dropped: the call is there so that the registrations are built before the
    // table is rendered below.
    TqxServiceFactories::Registrations();
    std::ifstream in(test::SourceDir() / "docs/rights.md");
    ASSERT_TRUE(in) << "docs/rights.md";
    std::stringstream text;
    text << in.rdbuf();
    // The whole text is compared, so even a differing blank or line end in the document fails the
    // test.
    EXPECT_EQ(text.str(), OperationRightsMarkdown()) << "regenerate with: qxServer --rights-table > docs/rights.md";
}

TEST(OperationRights, EveryServedOperationIsDeclared) {
    std::vector<std::string> names;
    try {
        for (const auto& reg : TqxServiceFactories::Registrations()) names.push_back(reg.name);
    } catch (const std::exception& e) {
        FAIL() << e.what();  // lists the undeclared operations
    }
    // Without a lower bound an empty list of registrations would pass unnoticed.
    EXPECT_GE(names.size(), 10u);
    for (const auto& s : services::qxLibraryServices()) {
        if (s.name == "DataAbstractService") continue;
        std::vector<std::string> ops;
        for (const auto& op : s.operations) ops.push_back(op.name);
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the names of the undeclared operations.
        EXPECT_EQ(UndeclaredOperations(s.name, ops), std::vector<std::string>{}) << s.name;
    }
}

TEST(OperationRights, AnUndeclaredOperationIsRefusedByName) {
    DeclareOperationRights("qxRightsProbe", {{"Known", Everyone()}});
    auto inner = std::make_shared<remoting::Invoker>();
    // Both operations get a handler, so the refusal below can come only from the missing
    // declaration of Unknown.
    for (const char* op : {"Known", "Unknown"})
        inner->Add(op, [](remoting::Service&, const remoting::Message&, remoting::Message&) {});
    try {
        SuperServiceRegistration("qxRightsProbe", [] { return std::make_unique<TqxSuperService>(); }, inner,
                                 {"Known", "Unknown"});
        FAIL() << "registered with an undeclared operation";
    } catch (const Exception& e) {
        // The message holds service and operation joined by a dot, and Known, which is declared,
        // does not appear in it.
        EXPECT_EQ(std::string(e.what()), "服务操作没有声明权限：qxRightsProbe.Unknown");
    }
    // The invoker still has a handler for Unknown; leaving it out of the list of served operations
    // is enough for the registration to pass.
    EXPECT_NO_THROW(SuperServiceRegistration("qxRightsProbe", [] { return std::make_unique<TqxSuperService>(); },
                                             inner, {"Known"}));
}

TEST(OperationRights, RightsOfAUser) {
    TqxServerRights clerk;
    clerk.UserId = 7;
    // Permits are a mask with one bit per pt value. New and Edit are set here, so the check for
    // Audit on the same action fails.
    clerk.SetPermit(109, (1 << ptNew) | (1 << ptEdit));
    EXPECT_TRUE(clerk.HasPermit(109, ptNew));
    EXPECT_FALSE(clerk.HasPermit(109, ptAudit));
    EXPECT_FALSE(clerk.HasPermit(41, ptNew)) << "no row: nothing";
    EXPECT_FALSE(clerk.Can(kRightViewCost)) << "default";
    EXPECT_TRUE(clerk.Can(kRightModifyOtherBill)) << "default";
    // With no value stored, an ordinary user gets 100 here, whereas user 0 gets 0 further down.
    EXPECT_EQ(clerk.Number(kRightMinSaleDiscRate), 100);
    clerk.SetValue(kRightViewCost, "1");
    clerk.SetValue(kRightModifyOtherBill, "True");  // only "1" is true, as the client reads it
    clerk.SetValue(kRightMinSaleDiscRate, "85.5");
    EXPECT_TRUE(clerk.Can(kRightViewCost));
    EXPECT_FALSE(clerk.Can(kRightModifyOtherBill));
    EXPECT_EQ(clerk.Number(kRightMinSaleDiscRate), 85.5);
    EXPECT_FALSE(clerk.CanAccessStoreHouse(1));

    TqxServerRights admin;
    // User 0 passes the checks below without a single permit or value being set.
    admin.UserId = 0;
    EXPECT_TRUE(admin.HasPermit(123456, ptRed));
    EXPECT_TRUE(admin.Can(kRightViewCost));
    // This right restricts its holder, so for user 0 it answers false where the granting rights
    // answer true.
    EXPECT_FALSE(admin.Can(kRightOnlyMyPartner)) << "binds only other users";
    EXPECT_EQ(admin.Number(kRightMinSaleDiscRate), 0);
    EXPECT_TRUE(admin.CanAccessShop(99));
}

TEST(OperationRights, ActionsOfBillTypesListsAndTables) {
    EXPECT_EQ(ActionIdOfBillType("sale"), 109);
    // A return bill type shares the action of its base type, and the lookup ignores case: "sale"
    // and "RepairIn" are both found.
    EXPECT_EQ(ActionIdOfBillType("RETAILRETURN"), ActionIdOfBillType("RETAIL"));
    EXPECT_EQ(ActionIdOfBillType("RepairIn"), 0x6FA169E6016D5078);
    EXPECT_EQ(ActionIdOfBillType("NoSuchType"), -1);
    EXPECT_EQ(ActionIdOfTable("goodsprices"), ActionIdOfBaseInfoType(bitGoods));
    // a plug-in declares its own table
    RegisterServerAction({0x7000000000000001, "测试插件", {"ProbeBill"}, std::nullopt, {"probe_table"}});
    // The names were registered as probe_table and ProbeBill; finding them in another case shows
    // that added actions are looked up like the built-in ones.
    EXPECT_EQ(ActionIdOfTable("PROBE_TABLE"), 0x7000000000000001);
    EXPECT_EQ(ActionIdOfBillType("probebill"), 0x7000000000000001);
}
