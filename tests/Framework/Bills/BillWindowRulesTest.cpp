// The bill window's commands, status texts, red stock cell, batch cells,
// Enter's search and the industry series' columns on plain values, with
// neither a window nor a server; the rounding and "%f" texts they show.
#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "qxBillCommands.h"
#include "qxBillDetailColumns.h"
#include "qxBillGridRules.h"
#include "qxBillRules.h"
#include "qxClientUtils.h"
#include "qxException.h"
#include "qxExact.h"

using namespace qx;

// Each case starts from one bill that is allowed everything and changes only what it names, so a
// failing line points at a single condition. After the table, permissions are taken away one at a
// time, and then in the combinations a single removal cannot show.
TEST(BillCommands, CommandsFollowPermitsStatusOwnerAndChanges) {
    const std::set<TqxPermitType> all = {ptDo,  ptNew, ptEdit,   ptDelete,       ptPrint,  ptPrintPreview, ptAudit,
                                         ptRed, ptViewCost, ptExport, ptViewCredence, ptExcel, ptAttachment};
    // Builds a fresh state per call, so no case leaks into the next. The change runs last and can
    // therefore undo the setup, such as erasing a permit or clearing DetailHasRows. Fields not set
    // here keep the defaults of TqxBillCommandState, and the "saved normal bill" case relies on
    // them.
    auto state = [&](auto change) {
        TqxBillCommandState s;
        s.Permits = all;
        // Without rows a modified bill cannot be saved unless AllowEmptyDetail is set, so the
        // baseline needs rows or the other cases of actSave would fail for that reason.
        s.DetailHasRows = s.DetailWritable = true;
        change(s);
        return BillCommandRules(s);
    };
    struct Case {
        const char* what;
        std::function<void(TqxBillCommandState&)> change;
        // Holds just the commands the case is about; the state of a command left out is not
        // checked.
        std::map<std::string, bool> expected;
    };
    // The combined cases show which condition wins. Another user's bill has Modified set, yet
    // actSave stays off because Writable is false, while actNewBill stays on. Unsaved changes
    // block actAudit but leave actDiscard on, and a row still being typed counts as a change even
    // with Modified unset.
    const std::vector<Case> cases = {
        {"saved normal bill", [](auto&) {},
         {{"actSave", false}, {"actAudit", true}, {"actDiscard", true}, {"actRedWord", false}, {"actRefBill", true},
          {"actCredenceView", false}, {"ActAutoAssignOtherFee", true}}},
        {"unsaved changes", [](auto& s) { s.Modified = true; },
         {{"actSave", true}, {"actAudit", false}, {"actDiscard", true}}},
        {"a row being typed", [](auto& s) { s.DetailChanged = s.DetailInserting = true; },
         {{"actSave", true}, {"actAudit", false}}},
        {"another user's bill", [](auto& s) { s.Writable = false; s.Modified = true; },
         {{"actSave", false}, {"actAudit", false}, {"actDiscard", false}, {"actRefBill", false},
          {"actRefPriceBill", false}, {"actNewBill", true}}},
        {"another user's audited bill", [](auto& s) { s.Writable = false; s.Status = bsAudited; },
         {{"actRedWord", false}, {"actCredenceView", true}}},
        {"audited", [](auto& s) { s.Status = bsAudited; },
         {{"actAudit", false}, {"actRedWord", true}, {"actDiscard", false}, {"actCredenceView", true},
          {"actShowAssignDetail", true}, {"actRefBill", false}, {"ActAutoAssignOtherFee", false},
          {"actImportBill", false}}},
        {"the red-word copy of another bill", [](auto& s) { s.Status = bsAudited; s.RedWordCopy = true; },
         {{"actRedWord", false}, {"actCredenceView", true}}},
        {"red word", [](auto& s) { s.Status = bsRedWord; },
         {{"actRedWord", false}, {"actCredenceView", true}, {"actShowAssignDetail", true}}},
        {"discarded", [](auto& s) { s.Status = bsDiscarded; },
         {{"actAudit", false}, {"actRedWord", false}, {"actDiscard", false}, {"actCredenceView", false}}},
        {"hung up", [](auto& s) { s.Status = bsHangup; }, {{"actAudit", false}, {"actRefreshCostPrice", false}}},
        {"no new bill", [](auto& s) { s.Status = bsCanNotNew; s.Permits.erase(ptNew); },
         {{"actNewBill", false}, {"actAudit", false}, {"actPrevBill", true}, {"actRefresh", true}}},
        {"loading", [](auto& s) { s.Loading = true; }, {{"actAudit", false}, {"actDiscard", false}}},
        {"empty detail", [](auto& s) { s.Modified = true; s.DetailHasRows = false; },
         {{"actSave", false}, {"actDeleteRecord", false}, {"actExportBill", false}, {"actQuickExport", false}}},
        {"empty detail allowed", [](auto& s) { s.Modified = true; s.DetailHasRows = false; s.AllowEmptyDetail = true; },
         {{"actSave", true}}},
        {"incoming row", [](auto& s) { s.RowComesIn = true; }, {{"actSequenceFastInput", false}}},
        {"a type filled from no bill", [](auto& s) { s.CallsBills = false; },
         {{"actRefBill", false}, {"actRefPriceBill", true}}},
        {"a type without a price list", [](auto& s) { s.CallsPrices = false; },
         {{"actRefBill", true}, {"actRefPriceBill", false}}},
    };
    for (const auto& c : cases) {
        const auto r = state(c.change);
        for (auto& [name, on] : c.expected) EXPECT_EQ(r.at(name), on) << c.what << ": " << name;
    }
    // Each permission gates its own commands.
    const std::vector<std::pair<TqxPermitType, std::vector<std::string>>> gates = {
        {ptNew, {"actNewBill"}},        {ptAudit, {"actAudit"}},          {ptRed, {}},
        {ptDelete, {"actDiscard"}},     {ptPrintPreview, {"actPreview"}}, {ptAttachment, {"actAttachment"}},
        {ptExport, {"actExportBill", "actImportBill"}}, {ptExcel, {"actQuickExport"}}};
    // One permit is missing at a time, on the otherwise unchanged baseline. No command is listed
    // for ptRed because actRedWord is already off on an unaudited bill, so the check would pass
    // whatever the permit did.
    for (auto& [permit, names] : gates) {
        const auto r = state([&](auto& s) { s.Permits.erase(permit); });
        for (auto& n : names) EXPECT_FALSE(r.at(n)) << n;
    }
    // The bill must be audited here: with all permits that status turns actRedWord and
    // actCredenceView on, so only the missing permit can turn them off.
    EXPECT_FALSE(state([](auto& s) { s.Status = bsAudited; s.Permits.erase(ptRed); }).at("actRedWord"));
    EXPECT_FALSE(state([](auto& s) { s.Status = bsAudited; s.Permits.erase(ptViewCredence); }).at("actCredenceView"));
    // Saving needs one of edit, new and delete.
    EXPECT_FALSE(state([](auto& s) {
                     // An unmodified bill has actSave off anyway, so the change is needed for the
                     // permits to decide the result.
                     s.Modified = true;
                     for (auto p : {ptEdit, ptNew, ptDelete}) s.Permits.erase(p);
                 }).at("actSave"));
    // The counterpart: of the three permits only ptDelete is left, and it alone keeps saving
    // possible.
    EXPECT_TRUE(state([](auto& s) {
                    s.Modified = true;
                    for (auto p : {ptEdit, ptNew}) s.Permits.erase(p);
                }).at("actSave"));
}

TEST(BillWindowTexts, RoundingAndTexts) {
    // Rounding in the exact type whatever the grouping of the format.
    EXPECT_EQ(FormatDecimals("#,##0.00"), 2);
    // Optional places (#) count like fixed ones (0), and only one section counts: both sections
    // together would give 8, not 4.
    EXPECT_EQ(FormatDecimals("0.####;-0.####"), 4);
    // The comma groups thousands and is no decimal point, so a format without a point has 0
    // decimals.
    EXPECT_EQ(FormatDecimals("#,##0"), 0);
    // Halves go away from zero. Rounding to even would give 1234.50 here, and rounding halves
    // upwards would give -1234.50 for the negative figure below. The figures are parsed from text
    // because a double cannot hold 1234.505 exactly.
    EXPECT_EQ(RoundExact(Exact::Parse("1234.505"), 2), Exact::Parse("1234.51"));
    EXPECT_EQ(RoundExact(Exact::Parse("-1234.505"), 2), Exact::Parse("-1234.51"));
    // The carry runs through the point, 79.999 to 80.00, and the result equals the whole number
    // 80.
    EXPECT_EQ(RoundExact(Exact::Parse("79.999"), 2), Exact(80));
    EXPECT_EQ(RoundExact(Exact::Parse("123456789.5"), 0), Exact::Parse("123456790"));

    // A bare %f writes two decimals, not the six of printf, and arguments are taken from left to
    // right. Halves go away from zero here too: 2.25 under %.1f gives 2.3, where printf would
    // usually give 2.2. A doubled %% writes one percent sign and takes no argument.
    for (auto [text, args, expected] : std::vector<std::tuple<std::string, std::vector<Variant>, std::string>>{
             {"已超出该操作员的最高打折权限 ％%f !", {Variant(80.0)}, "已超出该操作员的最高打折权限 ％80.00 !"},
             {"应收款：%f 应付款：%f  核销后: %f", {Variant(1234.5), Variant(-0.005), Variant(1234.505)},
              "应收款：1234.50 应付款：-0.01  核销后: 1234.51"},
             {"找不到控件%s对应的LayoutItem！", {Variant(std::string("edX"))}, "找不到控件edX对应的LayoutItem！"},
             {"100%% %.1f", {Variant(2.25)}, "100% 2.3"}})
        EXPECT_EQ(FormatF(text, args), expected) << text;
    // A placeholder without an argument throws instead of leaving a gap in the text.
    EXPECT_THROW(FormatF("%f", {}), Exception);

    // Text is a C string, so its characters are compared; EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(BillStatusDisplay(bsHangup).Text, "(挂单)");
    EXPECT_EQ(BillStatusDisplay(bsHangup).Image, -1);
    EXPECT_EQ(BillStatusDisplay(bsRedWord).Color, QColor(Qt::red));
}

TEST(BillGridRules, StockCellBatchColumnsAndEnterSearch) {
    const Variant none;
    // A cell is red only when stock is shown, the bill is normal and the quantity exceeds the
    // stock: 5 against 4 is short, 4 against 4 is not.
    struct Stock {
        bool show;
        TqxBillStatus status;
        Variant qty, stock;
        bool helpShown;
        // The help pair is a second, separate comparison that counts only while its column is
        // shown. With 2 against 5 in the main pair and 3 against 1 in the help pair, the cell is
        // red when helpShown is set and plain when it is not.
        Variant help, helpStock;
        bool red;
    } stock[] = {
        {true, bsNormal, Variant(5.0), Variant(4.0), false, none, none, true},
        {true, bsNormal, Variant(4.0), Variant(4.0), false, none, none, false},
        {true, bsAudited, Variant(5.0), Variant(4.0), false, none, none, false},
        {false, bsNormal, Variant(5.0), Variant(4.0), false, none, none, false},
        {true, bsNormal, Variant(1.0), none, false, none, none, true},  // no stock figure is 0
        {true, bsNormal, none, none, false, none, none, false},
        {true, bsNormal, Variant(2.0), Variant(5.0), true, Variant(3.0), Variant(1.0), true},
        {true, bsNormal, Variant(2.0), Variant(5.0), false, Variant(3.0), Variant(1.0), false},
    };
    for (auto& s : stock) {
        TqxStockCellInput c;
        c.ShowStock = s.show;
        c.Status = s.status;
        c.Qty = s.qty;
        c.StockQty = s.stock;
        c.StockHelpQtyVisible = s.helpShown;
        c.HelpQty = s.help;
        c.StockHelpQty = s.helpStock;
        EXPECT_EQ(StockShort(c), s.red) << s.qty.AsDoubleDef(-1) << " " << s.stock.AsDoubleDef(-1) << " " << s.status;
    }

    // Without rows both answers are false. The costEcc values 3 and 0 make the column focusable, 2
    // and an empty one do not. A focusable column with inOut -1 is still read-only unless
    // purchaseOrder is set.
    struct Batch {
        bool rows;
        Variant costEcc;
        int64_t inOut;
        bool purchaseOrder, focusable, editable;
    } batch[] = {
        {true, Variant(int32_t(3)), 1, false, true, true},   {true, Variant(int32_t(3)), -1, false, true, false},
        {true, Variant(int32_t(3)), -1, true, true, true},   {true, Variant(int32_t(0)), 1, false, true, true},
        {true, Variant(int32_t(2)), 1, false, false, false}, {true, none, 1, false, false, false},
        {false, Variant(int32_t(3)), 1, false, false, false},
    };
    for (auto& b : batch) {
        // The input is filled by position, so the order must match the members of the parameter
        // type; two swapped flags would still compile.
        const TqxBatchColumnState s = BatchColumnState({b.rows, b.costEcc, b.inOut, b.purchaseOrder});
        EXPECT_EQ(s.Focusable, b.focusable) << b.costEcc.AsInt64Def(-1) << " " << b.inOut;
        EXPECT_EQ(s.Editable, b.editable) << b.costEcc.AsInt64Def(-1) << " " << b.inOut;
    }

    // Only a text typed is searched: Enter on an empty cell chooses nothing.
    for (auto [modified, text, search] : {std::tuple{false, "0001", false}, {false, "", false}, {false, "0", false},
                                          {true, "0001", true}, {true, "", false}})
        EXPECT_EQ(EnterRunsSearch(modified, text), search) << modified << " '" << text << "'";
}

TEST(BillDetailColumns, IndustrySeriesChooseTheFactoryAreaAndHelpUnitColumns) {
    struct Case {
        bool goods;
        int series;
        bool batch, area, factory, helpUnit, tagged;
    };
    // For goods, Batch is on in all five series, Factory replaces Area in series 4, and HelpUnit
    // appears in series 2 alone. Without goods these four are off, but BatchTagged still follows
    // the series: on for 2, off for 4.
    for (const Case& c : {Case{true, 1, true, true, false, false, true}, Case{true, 2, true, true, false, true, true},
                          Case{true, 3, true, true, false, false, true}, Case{true, 4, true, false, true, false, false},
                          Case{true, 5, true, true, false, false, true}, Case{false, 4, false, false, false, false, false},
                          Case{false, 2, false, false, false, false, true}}) {
        const TqxSeriesColumns s = SeriesColumns(c.goods, c.series);
        EXPECT_EQ(s.Batch, c.batch) << c.series;
        EXPECT_EQ(s.Area, c.area) << c.series;
        EXPECT_EQ(s.Factory, c.factory) << c.series;
        EXPECT_EQ(s.HelpUnit, c.helpUnit) << c.series;
        EXPECT_EQ(s.BatchTagged, c.tagged) << c.series;
    }
}
