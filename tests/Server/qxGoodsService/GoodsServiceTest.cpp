// The goods service and the goods selector on the real qxServer: a goods family
// added with units, prices and barcodes, found by pinyin, code and barcode,
// bought in cartons and then guarded against deletion; the commission-plan check
// of a save; prices and discounts of a goods; a class change.
#include "BusinessTestSupport.h"
#include "qxGoodsService_Impl.h"
#include "qxTypes.h"
#include "qxUtils.h"

using namespace qx;
using namespace qx::test;

namespace {

// Two units of one goods family: the bottle is the base goods and the carton holds 12 of it. Both
// rows carry the bottle's id in BASEGOODSID.
constexpr int64_t kBase = 30001, kCarton = 30002;
const std::string kName = "测试绿茶饮料";

// Builds a table for a delta and answers a plain pointer to it, while keep owns the table. The
// pointer stays valid as keep grows, because the vector moves its unique_ptrs and not the tables,
// but keep must outlive the Deltas call that reads them.
data::DataTable* Rows(std::vector<std::unique_ptr<data::DataTable>>& keep, const std::string& dataset,
                      const std::string& name, const std::vector<std::vector<std::pair<std::string, Variant>>>& rows) {
    keep.push_back(NewTable(GoodsServiceSchema(), dataset, name));
    for (const auto& r : rows) AddRow(*keep.back(), r);
    return keep.back().get();
}

// Base goods and further units share this row shape, name and pinyin, so a search by name finds
// both. They differ in id, code, unit, barcode and RATE, the number of base units in one of the
// unit.
std::vector<std::pair<std::string, Variant>> GoodsRow(int64_t id, const std::string& code, const std::string& unit,
                                                      double rate, const std::string& barcode) {
    return {{"ID_", Variant(id)},         {"NAME_", Variant(kName)},
            {"PY_", Variant(TqxUtils::GetPYCode(kName))},
            {"CODE_", Variant(code)},     {"UNIT", Variant(unit)},
            {"BASEGOODSID", Variant(kBase)}, {"RATE", Variant(rate)},
            {"BARCODE", Variant(barcode)}, {"GOODSCLASS_ID", Variant(int64_t(10202))},
            {"COSTECC", Variant(2)},      {"STOPED", Variant(0)}};
}

// A price of one unit in shop 2. Of the kinds used below, 6 comes back as a bill line's retail
// price and 7 as its minimum price.
std::vector<std::pair<std::string, Variant>> Price(int64_t id, int64_t goods, int64_t kind, double price) {
    return {{"ID_", Variant(id)}, {"GOODSID", Variant(goods)}, {"PRICEID", Variant(kind)},
            {"PRICE", Variant(Currency::FromDouble(price))}, {"SHOPID", Variant(int64_t(2))}};
}

// Searches the selector and answers the ids in the order of its rows. With base set, just base
// goods are found and the other units are left out. The stock quantities, if asked for, are
// appended in the same order, so stock[i] belongs to the i-th id as long as the caller passes an
// empty vector.
std::vector<int64_t> Found(Client& c, const std::string& text, bool base, bool barcodeFirst, int64_t store = 0,
                           std::vector<double>* stock = nullptr) {
    auto b = base ? c.lookup->GetBaseGoodsByName(text, barcodeFirst, store, 0, 0)
                  : c.lookup->GetGoodsByName(text, barcodeFirst, store, 0, 0);
    auto t = TableOf(*b, "P_GOODSSELECTOR");
    if (stock)
        for (int i = 0; i < t->RecordCount(); ++i) stock->push_back(t->RowValues(i)[t->FieldIndex("STOCKQTY")].AsDouble());
    return Ids(*t);
}

}  // namespace

// One family goes through its whole life: saved, found, bought, refused deletion and moved to
// another class. The steps build on each other: the deletion is refused for use because of the
// purchase, and the counts at the end cover what the refused calls must not have changed.
TEST(GoodsService, AddedFamilyIsFoundBoughtInCartonsAndThenKept) {
    ServerRoot root;
    // Counted before the server starts, so the end of the test can tell that exactly two goods
    // were added and none deleted.
    const double goodsBefore = File(root).N("SELECT COUNT(*) FROM GOODS");
    {
        ServerProcess server(root);
        ASSERT_TRUE(server.WaitListening()) << root.Log();
        // The second session is there to hold the editing lock while the first tries to delete.
        Client a(server.Port()), b(server.Port());

        std::vector<std::unique_ptr<data::DataTable>> keep;
        // The whole family travels in one delta stream: the bottle, the carton, five prices over
        // both units and an extra barcode for the bottle.
        auto save = Deltas({Rows(keep, "GOODS", "Goods", {GoodsRow(kBase, "T900", "瓶", 1, "6909000000011")}),
                            Rows(keep, "GOODSUNITS", "GoodsUnits", {GoodsRow(kCarton, "T900-12", "箱", 12, "6909000000028")}),
                            Rows(keep, "GOODSPRICES", "GoodsPrices",
                                 {Price(30011, kBase, 1, 3.5), Price(30012, kBase, 6, 4), Price(30013, kBase, 7, 3),
                                  Price(30014, kCarton, 6, 45), Price(30015, kCarton, 7, 36)}),
                            Rows(keep, "GOODSBARCODES", "GoodsBarCodes",
                                 {{{"ID_", Variant(int64_t(30021))}, {"GOODSID", Variant(kBase)},
                                   {"BARCODETYPEID", Variant(int64_t(2))}, {"BARCODE", Variant(std::string("880077"))}}})});
        a.goods->SaveGoodsInfo(kBase, &save);

        // pinyin initials in lower case, code, the extra barcode with barcode first
        const std::string py = TqxUtils::GetPYCode(kName);
        // Pins the initials first, so that a failing search below points to the selector and not
        // to the pinyin conversion.
        ASSERT_EQ(py, "CSLCYL");
        EXPECT_EQ(Found(a, "cslcyl", true, false), (std::vector<int64_t>{kBase}));
        EXPECT_EQ(Found(a, "cslcyl", false, false), (std::vector<int64_t>{kBase, kCarton}));
        // The carton's code T900-12 begins with T900, so the search by the bottle's code answers
        // both units.
        EXPECT_EQ(Found(a, "T900", false, false), (std::vector<int64_t>{kBase, kCarton}));
        // The extra barcode belongs to the bottle alone, so the carton is not found by it.
        EXPECT_EQ(Found(a, "880077", false, true), (std::vector<int64_t>{kBase}));

        // the family with its seven tables, in order
        auto info = a.goods->GetGoodsInfoById(kBase, nullptr);
        data::DataStreamReader r(info->data);
        // The order of the tables in the stream is part of what is checked, not just their
        // presence.
        EXPECT_EQ(r.TableNames(), (std::vector<std::string>{"GOODS", "GOODSPRICES", "GOODSDISCS", "GOODSUNITS",
                                                            "GOODSPUSHMONEYPLAN", "GOODSBARCODES", "QSREPORT"}));
        // The bottle is listed among the units too, although it was saved in the GOODS table and
        // not in GOODSUNITS.
        EXPECT_EQ(Ids(*r.ReadTable("GOODSUNITS")), (std::vector<int64_t>{kBase, kCarton}));
        EXPECT_EQ(r.ReadTable("GOODSPRICES")->RecordCount(), 5);
        // Just the extra barcode is listed; the one in the goods' own BARCODE column does not
        // appear here.
        EXPECT_EQ(Ids(*r.ReadTable("GOODSBARCODES")), (std::vector<int64_t>{30021}));

        // each unit's retail and minimum price reach the bill lines
        auto list = a.base->GetGoodsInfoList("30001;30002", 0, 1, Now(), Now(), 2, -1, false, false, false, false,
                                             false, false, 1);
        // An ASSERT, because the items are read by index right after it.
        ASSERT_EQ(list->Count(), 2);
        EXPECT_DOUBLE_EQ(list->GetItems(0)->RetailPrice, 4);
        EXPECT_DOUBLE_EQ(list->GetItems(0)->MinPrice, 3);
        EXPECT_DOUBLE_EQ(list->GetItems(1)->RetailPrice, 45);
        EXPECT_DOUBLE_EQ(list->GetItems(1)->MinPrice, 36);

        // 24 cartons bought: 24 cartons and 288 bottles in the selector
        SaveAndPost(a, {"Purchase", 41, 10401, 24 * 30.0, 0}, {{kCarton, kBase, 12, 24, 30, 1}});
        std::vector<double> stock;
        EXPECT_EQ(Found(a, "T900", false, false, 1, &stock), (std::vector<int64_t>{kBase, kCarton}));
        // Each unit shows the same stock in its own measure: 288 bottles, or 288 / 12 = 24
        // cartons.
        EXPECT_EQ(stock, (std::vector<double>{288, 24}));

        // not while another session edits it, nor once used; the family stays
        std::string holder;
        // With the lock held by the other session the refusal speaks of editing. Once it is
        // released, the same call gets as far as the check for use and is refused for that reason.
        ASSERT_TRUE(b.base->LockBaseInfoEditing(bitGoods, kBase, holder));
        EXPECT_EQ(ServerMessage([&] { a.goods->DeleteGoods(kBase); }), "此商品正在被编辑，不能删除！");
        b.base->UnlockBaseInfoEditing();
        EXPECT_EQ(ServerMessage([&] { a.goods->DeleteGoods(kBase); }), "商品“" + kName + "”已经在业务单据中使用，不能删除！");
        // IsGoodsUsed looks at the one goods it is given: the purchase line names the carton, so
        // the bottle counts as unused. Deleting the bottle is refused all the same, because the
        // deletion considers the whole family.
        EXPECT_TRUE(a.goods->IsGoodsUsed(kCarton));
        EXPECT_FALSE(a.goods->IsGoodsUsed(kBase));

        // search texts are plain text
        EXPECT_TRUE(Found(a, "'; DELETE FROM GOODS; --", false, false).empty());
        EXPECT_TRUE(Found(a, "O'Brien", false, true).empty());
        // 101 characters is the first length over the limit of 100.
        EXPECT_EQ(ServerMessage([&] { Found(a, std::string(101, 'x'), false, false); }), "查询内容不能超过100个字符！");

        // the family moves to another class; the id list is gone
        a.goods->ChangeGoodsClass("30001;10301", 10203);
        // An empty list is accepted and moves nothing.
        a.goods->ChangeGoodsClass("", 10203);
        EXPECT_EQ(server.Stop(), 0);
    }
    File f(root);
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM GOODS"), goodsBefore + 2);
    // Just the base ids were passed, yet the other units moved along: two goods of the new family
    // and two of the family of 10301 make 4.
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM GOODS WHERE GOODSCLASS_ID = 10203 AND BASEGOODSID IN (30001, 10301)"), 4);
    // The ids of the class change must not stay behind in this table after the call.
    EXPECT_EQ(f.N("SELECT COUNT(*) FROM SELECTEDIDS"), 0);
    EXPECT_EQ(f.Q("SELECT PY_ FROM GOODS WHERE ID_ = 30002").AsString(), "CSLCYL");
}

// First the saves that are refused and what they leave, then the reading calls of the service on
// the demo's goods and on rows put into the file before the server starts.
TEST(GoodsService, SaveRefusedByOverlappingPlansLeavesNothingAndPricesAnswerPerShop) {
    ServerRoot root;
    // The two plans overlap from 1 to 30 June 2026. Of the two batches, B1 has 5 in stock with an
    // area and a date, while B2 has none in stock and neither of them.
    File(root).Exec({
        "INSERT INTO PUSHMONEYPLAN (ID_, NAME_, BEGINDATE, ENDDATE, TYPE, SHOPID) "
        "VALUES (30701, '春季', '2026-01-01', '2026-06-30', 0, 2)",
        "INSERT INTO PUSHMONEYPLAN (ID_, NAME_, BEGINDATE, ENDDATE, TYPE, SHOPID) "
        "VALUES (30702, '夏季', '2026-06-01', '2026-09-30', 0, 2)",
        "INSERT INTO STOCK_BATCH (ID_, GOODSID, STOREHOUSE_ID, QTY, AREA, BATCH_CODE, MADE_DATE) "
        "VALUES (30801, 10306, 1, 5, '上海', 'B1', '2026-02-03')",
        "INSERT INTO STOCK_BATCH (ID_, GOODSID, STOREHOUSE_ID, QTY, AREA, BATCH_CODE, MADE_DATE) "
        "VALUES (30802, 10306, 1, 0, NULL, 'B2', NULL)",
    });
    ServerProcess server(root);
    ASSERT_TRUE(server.WaitListening()) << root.Log();
    Client a(server.Port(), 10001, "123");

    std::vector<std::unique_ptr<data::DataTable>> keep;
    auto plan = [](int64_t id, int64_t planId) {
        return std::vector<std::pair<std::string, Variant>>{
            {"ID_", Variant(id)}, {"GOODSID", Variant(int64_t(10307))}, {"PLANID", Variant(planId)}};
    };
    // A price that is fine by itself travels with the two overlapping plans, so the checks after
    // the refusal can tell that the save is all or nothing.
    auto refused = Deltas({Rows(keep, "GOODSPRICES", "GoodsPrices", {Price(30901, 10307, 2, 40)}),
                           Rows(keep, "GOODSPUSHMONEYPLAN", "GoodsPushMoneyPlan",
                                {plan(30902, 30701), plan(30903, 30702)})});
    EXPECT_EQ(ServerMessage([&] { a.goods->SaveGoodsInfo(10307, &refused); }), "商品所选的提成方案的起止日期有重叠!");
    auto info = a.goods->GetGoodsInfoById(10307, nullptr);
    EXPECT_EQ(TableOf(*info, "GOODSPUSHMONEYPLAN")->RecordCount(), 0);
    EXPECT_EQ(TableOf(*info, "GOODSPRICES")->RecordCount(), 3) << "the price of the refused save is not kept";
    // Bytes that are no data stream are refused with a message, and the valid save after it still
    // goes through in the same session.
    remoting::Binary junk(Bytes{'Q', 'X', 1, 2, 3});
    EXPECT_EQ(ServerMessage([&] { a.goods->SaveGoodsInfo(10307, &junk); }), "数据流格式错误：不是数据流");
    // One of the two plans alone overlaps nothing and is accepted.
    auto accepted = Deltas({Rows(keep, "GOODSPUSHMONEYPLAN", "GoodsPushMoneyPlan", {plan(30904, 30701)})});
    a.goods->SaveGoodsInfo(10307, &accepted);
    auto plans = TableOf(*a.goods->GetGoodsInfoById(10307, nullptr), "GOODSPUSHMONEYPLAN");
    ASSERT_EQ(plans->RecordCount(), 1);
    plans->First();
    EXPECT_EQ(plans->Value("NAME_").AsString(), "春季");

    // prices (kind 0) and discounts (kind 1) of a goods in a shop
    auto dict = TableOf(*a.goods->GetGoodsPriceInfo(10307, 2), "PRICEANDDISCOUNTDICT");
    std::vector<std::string> entries;
    for (int i = 0; i < dict->RecordCount(); ++i) {
        dict->MoveTo(i);
        entries.push_back(dict->Value("KIND").AsString() + ":" + dict->Value("ITEMNAME").AsString() + "=" +
                          dict->Value("VALUE").AsString());
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"0:售价一=42", "0:会员价=45", "0:零售价=49.9", "1:折扣一=95"}));
    // Prices belong to a shop: the same goods asked for in shop 3 has none.
    EXPECT_EQ(TableOf(*a.goods->GetGoodsPriceInfo(10307, 3), "PRICEANDDISCOUNTDICT")->RecordCount(), 0);

    // batches as three lists in one order, and the batch table
    std::string codes = "x", areas = "x", dates = "x";
    a.goods->GetGoodsBatchInfos(10306, 1, codes, areas, dates);
    EXPECT_EQ(codes, "B1;B2");
    // Each list is sorted by itself, and the empty value of B2 comes first. Positions therefore do
    // not pair up: B1 leads the codes, while its area and date stand second.
    EXPECT_EQ(areas, ";上海");
    EXPECT_EQ(dates, ";2026-02-03");
    a.goods->GetGoodsBatchInfos(10307, 1, codes, areas, dates);
    // Without batches all three lists come back empty instead of keeping the values of the call
    // before.
    EXPECT_EQ(codes + "|" + areas + "|" + dates, "||");
    // Storehouse 0 looks through all of them, and false leaves out batches with nothing in stock,
    // here B2. The next call asks for storehouse 1 alone with the empty ones included, so B2
    // appears and the demo's layer drops out.
    EXPECT_EQ(Ids(*TableOf(*a.goods->GetGoodsBatch(10306, 0, false), "STOCK_BATCH")).size(), 2u)
        << "the demo's layer and B1";
    EXPECT_EQ(Ids(*TableOf(*a.goods->GetGoodsBatch(10306, 1, true), "STOCK_BATCH")),
              (std::vector<int64_t>{30801, 30802}));

    std::string message;
    // where a goods is used, earlier prices for the user, the price list and its adjustment, barcodes, photos
    auto used = TableOf(*a.goods->GetGoodsUsedInfo(10301), "GOODSUSEDINFO");
    ASSERT_EQ(Ids(*used), (std::vector<int64_t>{10951}));
    used->First();
    EXPECT_EQ(used->Value("STATUSNAME").AsString(), "已审核");
    EXPECT_EQ(TableOf(*a.goods->GetPrePrices(10307), "P_GETPREPRICES")->RecordCount(), 7);
    EXPECT_EQ(TableOf(*a.goods->GetPreDiscs(10307), "P_GETPREDISCS")->RecordCount(), 3);
    // Taken before the adjustment, so that the one new price can be counted after it.
    const int listed = TableOf(*a.goods->GetAllGoodsPrices(), "GOODSALLPRICES")->RecordCount();
    auto adjusted = Deltas({Rows(keep, "GOODSALLPRICES", "GoodsPrices", {Price(30911, 10308, 2, 4.5)}),
                            Rows(keep, "GOODSAllBARCODES", "GoodsAllBarCodes",
                                 {{{"ID_", Variant(int64_t(30912))}, {"GOODSID", Variant(int64_t(10308))},
                                   {"BARCODE", Variant(std::string("880099"))}}})});
    // Both calls get the same stream, which holds a price and a barcode. The checks after them
    // find one more price and one barcode, so neither row is stored twice.
    a.goods->SaveAdjustedPrices(&adjusted);
    a.goods->SaveGoodsBarCodes(&adjusted);
    EXPECT_EQ(TableOf(*a.goods->GetAllGoodsPrices(), "GOODSALLPRICES")->RecordCount(), listed + 1);
    EXPECT_EQ(Ids(*TableOf(*a.goods->GetGoodsInfoById(10308, nullptr), "GOODSBARCODES")),
              (std::vector<int64_t>{30912}));
    EXPECT_EQ(TableOf(*a.goods->GetGoodsPhoto(10301), "GOODSPHOTO")->RecordCount(), 0);
    // B2 is not offered for selection, as it has nothing in stock.
    EXPECT_EQ(Ids(*TableOf(*a.goods->GetGoodsBatchForSelect(10306, 1, Now()), "P_BATCHSELECTOR")),
              (std::vector<int64_t>{30801}));
    EXPECT_FALSE(a.goods->CanChangeSequenceFlag(10301, true, message));
    EXPECT_EQ(message, "该商品已经发生业务，不能修改序列号管理方式！");
    // keeping the goods' flag as it is (cola has no serial numbers) changes nothing
    message = "x";
    EXPECT_TRUE(a.goods->CanChangeSequenceFlag(10301, false, message));
    EXPECT_EQ(message, "");

    // a serial number held by another goods answers nothing
    EXPECT_EQ(a.goods->GetGoodsInfoBySeqCode(10310, "860000000000001")->BaseGoodsId, 10310);
    EXPECT_EQ(a.goods->GetGoodsInfoBySeqCode(10311, "860000000000001"), nullptr);
    message = "x";
    EXPECT_FALSE(a.goods->CanChangeCostEcc(10301, message));
    EXPECT_EQ(message, "该商品已经发生业务，不能修改成本核算方式！");
}

namespace {

// A posted sale (or another state) to the partner on the day, its lines of goods
// by the expression of the line number J (0..lines-1) at the price expression,
// each line's time stamp the bill's day plus J seconds.
std::string SaleBill(int64_t id, int64_t partner, const std::string& day, int lines, const std::string& goodsOfJ,
                     const std::string& priceOfJ, int status = 1, const std::string& special = "NULL") {
    const std::string b = std::to_string(id);
    return "EXECUTE BLOCK AS DECLARE J INTEGER = 0; BEGIN "
           "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SPECIAL_ID, SRCSTOREHOUSE_ID, "
           "DESTSTOREHOUSE_ID, SRCSHOP_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, CURMONEY, LEFTMONEY) VALUES (" +
           b + ", 'TR-" + b + "', TIMESTAMP '" + day + " 10:00:00', 109, " + std::to_string(status) + ", " + special +
           ", 1, 1, 2, 10001, " + std::to_string(partner) +
           ", 0, 0, 0); "
           "WHILE (J < " + std::to_string(lines) + ") DO BEGIN "
           "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
           "DISCRATE, TOTALMONEY, INOUT, MD_) VALUES (" + b + " * 100000 + :J, " + b + ", 109, " + goodsOfJ + ", " +
           goodsOfJ + ", 1, 1, " + priceOfJ + ", 100, 1, -1, DATEADD(:J SECOND TO TIMESTAMP '" + day +
           " 10:00:00')); J = J + 1; END END";
}

}  // namespace

// The tracked price of a goods for a customer is the line of his newest posted
// bill (by bill date, then the line's time); other customers' bills, unposted
// and red-worded ones are passed over. Finding it reads a few lines, however
// many lines the customer's bills hold.
TEST(GoodsService, TrackedPriceIsTheCustomersNewestLineAndFindingItReadsAFewLines) {
    // Works on the database file directly without a server, because what counts is the procedure
    // P_GOODSINFO_LIST and the number of records it reads.
    ServerRoot root;
    File f(root);
    constexpr int64_t kGoods = 10301, kRegular = 10404, kOther = 10405;
    // Twenty posted bills of ten lines to the customer, the goods in each: more
    // lines of it than the look-up reads before walking the customer's bills.
    for (int i = 0; i < 20; ++i) {
        char day[16];
        std::snprintf(day, sizeof day, "2025-01-%02d", i + 1);
        f.Exec({SaleBill(40000 + i, kRegular, day, 10, "IIF(:J = 3, 10301, 10303)", std::to_string(5 + i) + ".25")});
    }
    // Answers the tracked price the procedure gives the regular customer, and on request the
    // records read for it, as the difference of the connection's read counter before and after the
    // call.
    auto tracked = [&](double* reads = nullptr) {
        // Index and sequential reads are added, so a full scan would show as well. Firebird keeps
        // monitoring figures fixed within a transaction; two samples taken in the same one would
        // always differ by zero.
        const char* const stats =
            "SELECT R.MON$RECORD_IDX_READS + R.MON$RECORD_SEQ_READS FROM MON$ATTACHMENTS A "
            "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION";
        // The procedure takes its goods from the rows of session 77. Those of the previous call
        // are removed first, as the lambda runs once per case.
        f.Exec({"DELETE FROM TMPGOODSIDS WHERE SESSIONID = 77",
                "INSERT INTO TMPGOODSIDS (SESSIONID, GOODSID, POSINDEX) VALUES (77, " + std::to_string(kGoods) + ", 1)"});
        const double before = f.N(stats);
        const Variant price = f.Q("SELECT TRACKEDPRICE FROM P_GOODSINFO_LIST(77, " + std::to_string(kRegular) +
                                  ", 2, -1, 1, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 0, 1, 0, 0, 0, 0, 1)");
        if (reads) *reads = f.N(stats) - before;
        // -1 stands for no price found, so a missing one cannot pass for a price of zero.
        return price.IsEmptyOrNull() ? -1.0 : price.AsDouble();
    };
    EXPECT_EQ(tracked(), 24.25) << "the newest of the ten-line bills";

    struct Case {
        const char* what;
        std::string sql;
        double price;
    };
    // The cases build on each other, since each bill stays in the file: a bill that must be passed
    // over repeats the price expected before it. In the same-day case both bills begin at
    // 10:00:00, and the later line decides: J = 999 is stamped 10:16:39, against 10:08:20 for J =
    // 500 of the large bill.
    const Case cases[] = {
        {"a newer posted bill of 10,000 lines, the goods once among them",
         SaleBill(41000, kRegular, "2025-03-01", 10000, "IIF(:J = 500, 10301, 10303 + 2 * MOD(:J, 3))", "7.77"), 7.77},
        {"a newer bill of another customer", SaleBill(41001, kOther, "2025-04-01", 10, "10301", "1.11"), 7.77},
        {"a newer bill not posted", SaleBill(41002, kRegular, "2025-04-02", 10, "10301", "2.22", 0), 7.77},
        {"a newer red-worded bill", SaleBill(41003, kRegular, "2025-04-03", 10, "10301", "3.33", 1, "41000"), 7.77},
        {"a bill of 1,000 lines on the same day, its line of the goods later",
         SaleBill(41004, kRegular, "2025-03-01", 1000, "IIF(:J = 999, 10301, 10303)", "8.88"), 8.88},
        {"a newer posted bill without the goods", SaleBill(41005, kRegular, "2025-05-01", 10, "10303", "4.44"), 8.88},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, which would otherwise point to the same lines for
        // all of them.
        SCOPED_TRACE(c.what);
        f.Exec({c.sql});
        double reads = 0;
        EXPECT_EQ(tracked(&reads), c.price);
        // The goods' own lines and the customer's newest bills by index, not their lines.
        EXPECT_LT(reads, 500) << "records read";
    }
}
