// The bill module's windows as their types' traits make them, without a window:
// the shipped functions, and a type added to the build by its rows (the
// 以旧换新单 of docs/posting.md's recipe, patterned on SALEANDRETURN), whose
// window takes the bill it is filled from, its payments, partner information and
// stock from its traits alone.
#include <gtest/gtest.h>

#include <optional>

#include "qxBillFunctions.h"
#include "qxTradeInType.h"

using namespace qx;

namespace {

struct Window {
    std::string refType;
    bool payment, partner, freight, stock, sourceStore;
    std::string accounts, headerAccount;
};

Window Configured(const TqxBillFunction& f, const billtypes::TqxBillTypeTraits& t) {
    TqxBillConfiguration c(nullptr);
    ConfigureBillWindow(c, f, t);
    return {c.RefBillTypeCode, c.HasPayment, c.WithPartnerInfo, c.ShowFreight, c.ShowStock, c.ShowSourceStorehouse,
            c.DetailAccountCodes, c.HeaderAccountCaption};
}

void PrintTo(const Window& w, std::ostream* os) {
    *os << "ref " << w.refType << " payment " << w.payment << " partner " << w.partner << " freight " << w.freight
        << " stock " << w.stock << " source " << w.sourceStore << " accounts " << w.accounts << " header "
        << w.headerAccount;
}

bool operator==(const Window& a, const Window& b) {
    return a.refType == b.refType && a.payment == b.payment && a.partner == b.partner && a.freight == b.freight &&
           a.stock == b.stock && a.sourceStore == b.sourceStore && a.accounts == b.accounts &&
           a.headerAccount == b.headerAccount;
}

TEST(BillWindowConfig, ShippedFunctionsTakeTheirWindowsFromTheirTypesTraits) {
    const std::vector<std::pair<const char*, Window>> cases = {
        {"Purchase", {"PurchaseOrder", true, true, true, true, false, "", ""}},
        {"PurchaseOrder", {"", false, true, true, true, false, "", ""}},
        {"PurchaseReturn", {"Purchase", true, true, true, true, false, "", ""}},
        {"SaleOrder", {"", false, true, false, false, false, "", ""}},
        {"Sale", {"SaleOrder", true, true, false, true, false, "", ""}},
        {"SaleReturn", {"Sale", true, true, false, false, false, "", ""}},
        {"MoveGoods", {"", false, false, false, true, true, "", ""}},
        {"Split", {"", false, false, false, true, false, "", ""}},
        {"OverFlow", {"", false, false, false, false, false, "", ""}},
        {"RECEIVE", {"", false, true, false, false, false, "1001,1002", ""}},
        {"ShiftMoney", {"", false, false, false, false, false, "1001,1002", "转出账户"}},
        {"CommonFee", {"", true, false, false, false, false, "5501,5502", ""}},
    };
    for (const auto& [code, want] : cases) {
        SCOPED_TRACE(code);
        const TqxBillFunction* f = BillFunctionOf(code);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(Configured(*f, billtypes::Of(code)), want);
    }
}

// The trade-in's traits as its row holds them once the server's tests added it.
billtypes::TqxBillTypeTraits TradeIn() {
    std::vector<std::optional<std::string>> row;
    for (const std::string& column : billtypes::TraitColumns()) {
        std::optional<std::string> v;
        if (column == "BILLTYPE_ID") v = std::to_string(test::kTradeIn);
        if (column == "CODE_") v = "TRADEIN";
        for (const auto& [c, sql] : test::TradeInTraits())
            if (c == column && sql != "NULL") v = sql.front() == '\'' ? sql.substr(1, sql.size() - 2) : sql;
        row.push_back(v);
    }
    return billtypes::TraitsFromRow(row);
}

TEST(BillWindowConfig, ATradeInAddedByItsRowsTakesItsWindowFromItsTraits) {
    const billtypes::TqxBillTypeTraits t = TradeIn();
    ASSERT_EQ(t.actionName, "以旧换新单");
    // Filled from a sale order (调用单据), paid at once, the partner's balances and the stock it sells from.
    const TqxBillFunction f{1700, "以旧换新单", "TradeIn", atSaleBill, true, -1};
    EXPECT_EQ(Configured(f, t), (Window{"SaleOrder", true, true, false, true, false, "", ""}));
}

}  // namespace
