// The repair plug-in's storehouse bills, queries, board conditions and
// print-outs against one real qxServer: the transfer, loss and overflow bills
// are refused and posted through their windows (the stock checked by SQL once
// the server has stopped), the three queries run with their conditions (a
// quote in a serial number is searched as typed), the time-limit warning
// opened with parameters queries at once, and the board and fault list print.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTableView>
#include <QRegularExpression>

#include <filesystem>
#include <set>
#include <tuple>

#include "ClientTestSupport.h"
#include "RepairFaults.h"
#include "RepairManage.h"
#include "RepairReports.h"
#include "RepairStoreBills.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxPrinter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
// The SQL in Prepare spells out 10311, 10307, 10501 and 10003 as literals, so a change here has to
// be made there as well. Storehouse -1, the repair storehouse, has no constant and is written out
// wherever it is needed.
constexpr int64_t kUDisk = 10311, kDetergent = 10307, kShopStore = 10501, kOperator = 10003;

// The shop storehouse's stock of the U disk before the tests (quantity, cost).
std::pair<double, double> shopBefore;

// Repair storehouse stock of two goods, an audited intake of the demo customer
// with two serial numbers alike but for a quote, one task dispatched with a
// limit long past.
void Prepare(test::ServerRoot& root) {
    // Works on the database file directly through Firebird, not through the server or the client.
    // The bills below are plain rows: inserting them runs no posting, so the two STOCK rows at
    // storehouse -1 start at exactly 10 and 4.
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // The amounts are chosen to agree with each other. Parts 2 × 3 + 1 × 2 give 8, and the
    // handling fee of 15 makes the repair 23. The pick-up adds the sold U disk at 100 and takes
    // off the 30 in STOREDMONEY: 8 + 15 + 100 - 30 = 93. The dispatched task started 5 days ago
    // with LIMITDAYS 2, so it is about three days over. In SQL the doubled quote stands for one,
    // so the serial stored is SN'Q7.
    for (const char* sql : {
             "INSERT INTO STOCK (ID_, GOODSID, STOREHOUSE_ID, QTY, COSTPRICE, COSTSUM) VALUES (970001, 10311, -1, 10, "
             "20, 200)",
             "INSERT INTO STOCK (ID_, GOODSID, STOREHOUSE_ID, QTY, COSTPRICE, COSTSUM) VALUES (970002, 10307, -1, 4, "
             "30, 120)",
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID) VALUES "
             "(970101, 1676, 1, CURRENT_TIMESTAMP, 'WXJ-H1', 2, 10405)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
             "OLDSEQUENCECODE) VALUES (970111, 970101, 1676, 10310, 10310, 1, 1, 1, 'SN''Q7')",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
             "OLDSEQUENCECODE) VALUES (970112, 970101, 1676, 10311, 10311, 1, 1, 1, 'SNQ7')",
             "INSERT INTO REPAIRCONTROL (ID_, REPAIRINDETIALID, CONTROLTYPE, REPAIRMANID, COMPLETELIMIT, "
             "REPAIRSTARTDATE, LIMITDAYS, PREDAYS) VALUES (970121, 970111, 0, 10003, 1, CURRENT_TIMESTAMP - 5, 2, 1)",
             // a second intake of two items; the phone's audited repair used two parts, its pick-up sells the
             // lent U disk
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, OPERATOR_ID, "
             "CURMONEY) VALUES (970102, 1676, 1, CURRENT_TIMESTAMP, 'WXJ-P1', 2, 10405, 10003, 50)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
             "OLDSEQUENCECODE, ERRORDESC, TOTALMONEY3, REPAIRTYPE, WARRANTTYPE) VALUES (970113, 970102, 1676, 10310, "
             "10310, 1, 1, 1, 'SN-P1', '屏幕不亮', 30, 0, 1)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
             "OLDSEQUENCECODE, ERRORDESC, TOTALMONEY3, REPAIRTYPE, WARRANTTYPE) VALUES (970114, 970102, 1676, 10311, "
             "10311, 1, 1, 1, 'SN-P2', '无法识别', 20, 1, 0)",
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, OPERATOR_ID, "
             "REFORDERBILL_ID, TOTALMONEY1, HANDLEFEE, TOTALMONEY) VALUES (970301, 1677, 1, CURRENT_TIMESTAMP, "
             "'WX-P1', 2, 10405, 10003, 970113, 8, 15, 23)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
             "TOTALMONEY, INOUT, DESTSTOREHOUSE_ID) VALUES (970311, 970301, 1677, 10301, 10301, 1, 2, 3, 6, -1, 1)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, "
             "TOTALMONEY, INOUT, DESTSTOREHOUSE_ID) VALUES (970312, 970301, 1677, 10303, 10303, 1, 1, 2, 2, -1, 1)",
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, REFBILL_ID, "
             "REFORDERBILL_ID, TOTALMONEY1, HANDLEFEE, STOREDMONEY, TOTALMONEY) VALUES (970401, 1678, 0, "
             "CURRENT_TIMESTAMP, 'WXQ-P1', 2, 10405, 970301, 970113, 8, 15, 30, 93)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, QTY2, "
             "TOTALMONEY, INOUT, DESTSTOREHOUSE_ID) VALUES (970411, 970401, 1678, 10311, 10311, 1, 1, 1, 100, 1, "
             "10501)",
         })
        fb::Statement(tr, sql).Execute();
    // One transaction holds all the fixtures, so they become visible together. The shop's figures
    // are read afterwards in a transaction of their own.
    tr.Commit();
    fb::Transaction read(att);
    read.Start();
    // COALESCE turns the null sum of no rows into 0, so the last test can add to shopBefore even
    // if the demo data holds no such stock. The inserts above touch storehouse -1 and leave these
    // sums alone.
    const Variant q = fb::QueryValue(read, "SELECT COALESCE(SUM(QTY), 0) FROM STOCK WHERE GOODSID = 10311 AND "
                                           "STOREHOUSE_ID = 10501");
    const Variant c = fb::QueryValue(read, "SELECT COALESCE(SUM(COSTSUM), 0) FROM STOCK WHERE GOODSID = 10311 AND "
                                           "STOREHOUSE_ID = 10501");
    read.Commit();
    shopBefore = {q.AsDoubleDef(0), c.AsDoubleDef(0)};
}

// One world serves the whole suite, because the tests build on each other's data. Members are
// destroyed in reverse order: the printer first, then the client setup, and the server last, so
// the client never outlives its server.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    QPrinter pdf;
    World() {
        // The plug-in and the client configuration are copied into the client directory before the
        // login, and the actions the tests open by name are reached after it.
        fs::copy_file(QX_REPAIR_PLUGIN, c.client / "qxRepair.so");
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        c.LoginAsAdmin(env.server, kDemo);
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        ClientConfig().PromptWhenPrinting = false;
        // The tests read BillId after saving and the status after posting, so the form must still
        // hold the same bill and not a fresh one.
        ClientConfig().NewBillAfterPost = false;
        ClientConfig().NewBillAfterSave = false;
        pdf.setOutputFormat(QPrinter::PdfFormat);
        // Every print goes to this one PDF printer, so a test must set the output file name before
        // it prints, or it writes over the file of the test before.
        TqxPrinter::SetPrinterProvider([this] { return &pdf; });
    }
    // The provider captures this, so it is taken away before the pdf member is destroyed.
    ~World() { TqxPrinter::SetPrinterProvider({}); }
};

// Exists between SetUpTestSuite and TearDownTestSuite. The helpers below use it without a null
// check, so they must not be called from static initialisers or from another suite.
World* w = nullptr;

// The bills posted, by kind, for the checks after the server stopped.
std::map<std::string, int64_t> posted;

// Compares the whole text, not a part of it: the trailing space in the "no lines" refusals counts.
bool Said(const std::string& text) {
    auto t = w->c.Texts();
    return std::find(t.begin(), t.end(), text) != t.end();
}

std::string AllSaid() {
    std::string all;
    for (const auto& t : w->c.Texts()) all += t + "\n";
    return all;
}

template <class T>
T* Open(const std::string& action) {
    // A failed action is recorded here but does not stop the test. The result is null when the
    // action is unknown, has no form, or has a form of another class, so callers assert on it
    // before using it.
    EXPECT_TRUE(ActionController().ExecuteAction(action)) << action;
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(action);
    return d ? dynamic_cast<T*>(d->ActionForm()) : nullptr;
}

void Close(const std::string& action) { ActionController().CloseAction(action, false); }

// Saves through the handler; false when refused.
bool Save(TqxBillActionForm* f) {
    // Only EAbort counts as a refusal. Another exception passes through and fails the test, so a
    // crash in saving is not mistaken for a proper refusal.
    try {
        f->GetBillAction()->SaveBill();
        return true;
    } catch (const EAbort&) {
        return false;
    }
}

void Line(TqxBillActionForm* f, int64_t goods, double qty, const char* price) {
    // goods fill the current row: a new one first
    if (!f->cdsBillDetail.IsEmpty()) f->AppendDetailRow();
    // Goods ids go in as a list framed by tildes, here with one entry, such as "~10311~".
    f->AddDetailGoods("~" + std::to_string(goods) + "~", 1);
    data::DataTable& d = f->cdsBillDetail;
    // Moves to the row just filled before editing, so quantity and price land on the new goods and
    // not on an earlier line.
    d.Last();
    d.Edit();
    d.SetValue("QTY", Variant(qty));
    d.SetValue("PRICE", Variant(Currency::Parse(price)));
    d.Post();
}

class RepairStore : public ::testing::Test {
protected:
    // The suite-wide setup means that stock changes and posted bills carry over from test to test.
    // GoogleTest runs them in the order written unless told to shuffle, and this suite relies on
    // that order.
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        // Dialog texts gathered by an earlier test would otherwise satisfy Said in this one, and a
        // leftover answer function would go on answering its questions.
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
};

}  // namespace

TEST_F(RepairStore, StoreBillsRefuseWhatTheyMustAndPostTheirLines) {
    // One row per bill kind. The value of inOut also steers the test: 2 marks the transfer, which
    // takes the extra price checks; -1 is the loss and 1 the overflow.
    struct Case {
        const char* action;
        const char* caption;    // of the header storehouse
        bool startsInRepair;    // a new header holds storehouse -1
        const char* focus;      // control focused first
        const char* noStore;    // refusal without a storehouse
        const char* noRows;     // refusal without lines
        int64_t store;          // the storehouse it posts with
        int32_t inOut;
    };
    const Case cases[] = {
        {"维修品转库单", "转入仓库", false, "edStoreHouse", "请选择转入仓库！",
         "此维修品转库单没有录入商品信息，请先录入商品信息再保存！ ", kShopStore, 2},
        {"维修品报损单", "报损仓库：", true, "edOperator", "请选择报损仓库！",
         "此报损单没有录入商品信息，请先录入商品信息再保存！ ", -1, -1},
        {"维修品报溢单", "报溢仓库：", true, "edOperator", "请选择报溢仓库！",
         "此报溢单没有录入商品信息，请先录入商品信息再保存！ ", -1, 1},
    };
    // A failed ASSERT leaves the whole test, so the later kinds are not posted and the stock query
    // and the final stock check fail as a consequence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        auto* f = Open<TfmRepairStoreBill>(c.action);
        ASSERT_NE(f, nullptr);
        // Any question raised while the new bill is made gets a "no"; the answer is then removed
        // so that it cannot affect the saves below.
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        ASSERT_TRUE(f->GetBillAction()->NewBill());
        w->c.answer = nullptr;
        // the transfer prints its partner and extra data
        EXPECT_EQ(f->GetBillAction()->GetBillConfig()->WithPartnerInfo, c.inOut == 2);
        auto* o = f->GetBillDataObject();
        EXPECT_EQ(f->FindLayoutItemOf(f->GetFormControl("edStoreHouse"))->text().toStdString(), c.caption);
        EXPECT_EQ(f->GetFocusControl()->objectName().toStdString(), c.focus);
        // An empty storehouse is read as 0, so one comparison covers both the transfer, which
        // starts without one, and the other two, which start at -1.
        EXPECT_EQ(o->GetBillValue("DESTSTOREHOUSE_ID").IsEmptyOrNull() ? 0 : o->GetBillValue("DESTSTOREHOUSE_ID").AsInt64(),
                  c.startsInRepair ? -1 : 0);
        o->SetBillValue("OPERATOR_ID", Variant(kOperator));
        // Loss and overflow begin with storehouse -1 filled in, so it is blanked to reach the
        // refusal. The storehouse is checked before the lines: with both missing, the message is
        // about the storehouse, and the one about lines appears once the storehouse is set.
        o->SetBillValue("DESTSTOREHOUSE_ID", Variant::Null());
        w->c.dialogs.clear();
        EXPECT_FALSE(Save(f));
        EXPECT_TRUE(Said(c.noStore)) << AllSaid();
        o->SetBillValue("DESTSTOREHOUSE_ID", Variant(c.store));
        w->c.dialogs.clear();
        EXPECT_FALSE(Save(f));
        EXPECT_TRUE(Said(c.noRows)) << AllSaid();

        Line(f, kUDisk, 3, "12.50");
        // The price of 0 is deliberate. In the transfer it raises the price question; in the loss
        // and the overflow the save must go through with it.
        Line(f, kDetergent, 1, "0");
        data::DataTable& d = f->cdsBillDetail;
        // Row 0 is the U disk: 3 × 12.50 = 37.5 in the data and "37.50" in the grid. The column is
        // looked up by caption and by name, and both must lead to the same index, so the caption
        // is known to sit on the right column.
        if (c.inOut == 2) {
            d.First();
            EXPECT_EQ(d.Value("DETAILSUM").AsCurrency().ToString(), "37.5");
            // the line's sum shows under "小计"
            const int sum = f->GetGridColumnByCaption("小计");
            ASSERT_GE(sum, 0);
            EXPECT_EQ(sum, f->GetGridColumnByName("cvBillDetailTOTALMONEY"));
            auto* m = f->GetBillGrid()->model();
            EXPECT_EQ(m->headerData(sum, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "小计");
            EXPECT_EQ(m->data(m->index(0, sum), Qt::DisplayRole).toString().toStdString(), "37.50");
            // a price of 0 is asked about; no keeps the bill open
            w->c.dialogs.clear();
            w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
            EXPECT_FALSE(Save(f));
            w->c.answer = nullptr;
            EXPECT_TRUE(Said("[蓝月亮洗衣液] 的单价为“0”, 是否继续？")) << AllSaid();
            // The last row is the detergent. It becomes 3 at 12.50, which removes the cause of the
            // price question and brings the bill to 37.5 + 37.5 = 75. It also means the transfer
            // takes 3 detergents, while the loss and the overflow move 1 each.
            d.Last();
            d.Edit();
            d.SetValue("QTY", Variant(3.0));
            d.SetValue("PRICE", Variant(Currency::Parse("12.50")));
            d.Post();
        }
        // The repair storehouse is the source on a transfer's lines but the destination on those
        // of a loss or an overflow, even though a loss takes goods out; there INOUT -1 gives the
        // direction.
        for (d.First(); !d.Eof(); d.Next()) {
            EXPECT_EQ(d.Value("INOUT").AsInt64(), c.inOut);
            EXPECT_EQ(d.Value(c.inOut == 2 ? "SRCSTOREHOUSE_ID" : "DESTSTOREHOUSE_ID").AsInt64(), -1);
        }
        // the loss has a line without a cost price: posting does not ask for one
        w->c.dialogs.clear();
        ASSERT_TRUE(Save(f)) << AllSaid();
        // Loss and overflow keep a total of 0 although their U disk line carries a price of 12.50.
        EXPECT_EQ(o->GetBillValue("TOTALMONEY").AsCurrency().ToString(), c.inOut == 2 ? "75" : "0");
        // The id is kept so that the last test can find the bill in the database by itself, after
        // this form has been closed.
        const int64_t id = f->GetBillAction()->BillId;
        // Posting may ask for confirmation, and every question gets a "yes". The status check
        // after it shows whether the posting really took place.
        w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
        f->GetBillAction()->PostBill();
        w->c.answer = nullptr;
        EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
        posted[c.action] = id;
        Close(c.action);
    }
}

TEST_F(RepairStore, StockQueryShowsTheRepairStorehouseByGoodsAndHidesSerialsWithoutTheirModule) {
    auto* f = Open<TfmRepairStockReport>("维修品库存查询");
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->plDateInput->isVisibleTo(f));
    EXPECT_FALSE(f->edSequenceCode->isVisibleTo(f)) << "no serial-number module here";
    EXPECT_TRUE(f->gdQuery->isColumnHidden(f->gdQuery->ColumnByName("cvSequenceCode")));
    f->edGoods->SetEditValue(Variant(kUDisk));
    ASSERT_TRUE(f->ExecuteAction(f->actQuery)) << AllSaid();
    // Relies on the three bills of the first test having been posted; run by itself, this test
    // would find the 10 that Prepare put in.
    ASSERT_EQ(f->cdsQuery.RecordCount(), 1);
    // 10 less 3 transferred, 3 lost, 3 more overflowing
    EXPECT_DOUBLE_EQ(f->cdsQuery.Value("QTY").AsDouble(), 7);
    EXPECT_EQ(f->lblFooter->text().toStdString(), "共计:1条明细");
    f->edGoods->SetEditValue(Variant::Null());
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    // With the goods cleared, both stocked goods show. The detergent is still there with 4 - 3 - 1
    // + 1 = 1.
    EXPECT_EQ(f->cdsQuery.RecordCount(), 2);
    Close("维修品库存查询");
}

TEST_F(RepairStore, WarningOpenedWithParametersQueriesAtOnce) {
    // from the menu too: it has no conditions to fill in first
    auto* menu = Open<TfmRepairUncompleteReport>("维修时限报警");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->cdsQuery.Active());
    EXPECT_FALSE(menu->plDateInput->isVisibleTo(menu));
    Close("维修时限报警");

    TqxParams p;
    // Opens the same action as above, this time with a parameter. The form is then fetched from
    // the repository, since Open has no way to pass parameters.
    p.AddParam("RunQuery", Variant(true));
    ASSERT_TRUE(ActionController().ExecuteWithParams("维修时限报警", p));
    auto* d = ActionRepository().GetActionProperties(std::string("维修时限报警"));
    auto* f = d ? dynamic_cast<TfmRepairUncompleteReport*>(d->ActionForm()) : nullptr;
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->cdsQuery.Active()) << "no query command was needed";
    // Other tasks may be listed too, so the cursor is first moved to the one Prepare made overdue;
    // the status is read from that row.
    ASSERT_TRUE(f->cdsQuery.Locate("REPAIRINBILLCODE", Variant(std::string("WXJ-H1"))));
    EXPECT_EQ(f->cdsQuery.Value("STATUS").AsString(), "已超时");
    // intake dates show the day, dispatch and limit dates the minute
    auto& m = f->gdQuery->Model();
    for (auto [column, pattern] : {std::pair{"cvRepairInBillDate", "^\\d{4}-\\d{2}-\\d{2}$"},
                                   std::pair{"cvCompleteDate", "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"}}) {
        // Looks at the displayed text of the first grid row, whichever task that is, so the
        // pattern checks the format and not a particular date.
        const QString shown = m.data(m.index(0, f->gdQuery->ColumnByName(column)), Qt::DisplayRole).toString();
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(pattern)).match(shown).hasMatch()) << shown.toStdString();
    }
    EXPECT_EQ(f->lblFooter->text().toStdString(),
              "共计:" + std::to_string(f->cdsQuery.RecordCount()) + "条明细");
    Close("维修时限报警");
}

TEST_F(RepairStore, HistorySearchesASerialNumberWithAQuoteAsTyped) {
    auto* f = Open<TfmRepairHistoryReport>("维修记录查询");
    ASSERT_NE(f, nullptr);
    struct Case {
        const char* serial;
        int64_t partner, goods;
        std::set<std::string> found;  // of our two serial numbers
    };
    // The first two cases show that the quote tells the serials apart. The third is, as typed,
    // just a serial that no item has, so it must find nothing and raise no error. The last two
    // leave the serial empty and search by partner and goods: 10405 with the U disk gives SNQ7 and
    // not SN'Q7, which belongs to goods 10310.
    for (const Case& c : std::initializer_list<Case>{{"SN'Q7", 0, 0, {"SN'Q7"}},
                                                     {"SNQ7", 0, 0, {"SNQ7"}},
                                                     {"SN'Q7' OR ''='", 0, 0, {}},
                                                     {"", 10405, kUDisk, {"SNQ7"}},
                                                     {"", 10404, 0, {}}}) {
        SCOPED_TRACE(c.serial);
        f->edSequenceCode->setText(QString::fromUtf8(c.serial));
        f->edPartner->SetEditValue(c.partner ? Variant(c.partner) : Variant::Null());
        f->edGoods->SetEditValue(c.goods ? Variant(c.goods) : Variant::Null());
        ASSERT_TRUE(f->ExecuteAction(f->actQuery)) << AllSaid();
        std::set<std::string> found;
        for (f->cdsQuery.First(); !f->cdsQuery.Eof(); f->cdsQuery.Next()) {
            const std::string s = f->cdsQuery.Value("SEQUENCECODE").AsStringDef("");
            // Other rows are passed over: partner 10405 also has the U disk SN-P2 on the second
            // intake, and it fits the fourth case.
            if (s == "SN'Q7" || s == "SNQ7") found.insert(s);
        }
        EXPECT_EQ(found, c.found);
        // With a serial typed, the row count must match exactly. Without one, further items may
        // fit, so the count is left open.
        if (*c.serial) {
            EXPECT_EQ(f->cdsQuery.RecordCount(), static_cast<int>(c.found.size()));
        }
    }
    Close("维修记录查询");
}

TEST_F(RepairStore, BoardFiltersByGoodsAndPartnerAndPrintsTheTasksShown) {
    auto* f = Open<TfmRepairManage>("维修管理");
    ASSERT_NE(f, nullptr);
    // Collects the intake line ids the board holds at the moment. It leaves the cursor past the
    // last row.
    auto lines = [&] {
        std::set<int64_t> ids;
        for (f->cdsQuery.First(); !f->cdsQuery.Eof(); f->cdsQuery.Next())
            ids.insert(f->cdsQuery.Value("REPAIRINBILLDETAILID").AsInt64());
        return ids;
    };
    struct Case {
        int64_t goods, partner;
        bool has111, has112;
    };
    for (const Case& c : std::initializer_list<Case>{{kUDisk, 0, false, true},
                                                     {0, 10405, true, true},
                                                     {kUDisk, 10405, false, true},
                                                     {0, 10404, false, false}}) {
        f->edGoods->SetEditValue(c.goods ? Variant(c.goods) : Variant::Null());
        f->edPartner->SetEditValue(c.partner ? Variant(c.partner) : Variant::Null());
        f->Query();
        const auto ids = lines();
        EXPECT_EQ(ids.count(970111) == 1, c.has111) << c.goods << "/" << c.partner;
        EXPECT_EQ(ids.count(970112) == 1, c.has112) << c.goods << "/" << c.partner;
    }
    // the standard style prints the tasks the grid shows
    f->edGoods->SetEditValue(Variant::Null());
    // The goods condition is cleared again because the loop left its last values in the form; with
    // partner 10404 the board would show neither of the two lines.
    f->edPartner->SetEditValue(Variant(int64_t(10405)));
    f->Query();
    const std::string pdf = (w->c.dir / "board.pdf").string();
    w->pdf.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(f->ExecuteAction(f->actPrint)) << AllSaid();
    // pdftotext must be installed where the tests run; the final "-" sends the text to standard
    // output, where Shell picks it up.
    const std::string text = test::Shell("pdftotext -layout " + pdf + " -");
    for (const char* want : {"维修管理", "WXJ-H1", "金士顿U盘", "当前状态", "第1页"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    Close("维修管理");
}

TEST_F(RepairStore, FaultListPrintsThroughItsOwnPrintData) {
    auto* f = Open<TfmRepairFault>("维修故障");
    ASSERT_NE(f, nullptr);
    auto* a = dynamic_cast<TqxRepairFaultAction*>(f->GetActionObject());
    ASSERT_NE(a, nullptr);
    std::string filter = "(RepairFaultCLASS_ID = 1) or (RepairFaultCLASS_ID = 2)";
    // The filter is rewritten in place, and the class column must be renamed each time it occurs,
    // not just the first; that is why the filter names it twice.
    a->BeforeApplyPrintFilter(filter);
    EXPECT_EQ(filter, "(CLASSID = 1) or (CLASSID = 2)");
    EXPECT_EQ(a->GetPrinter()->PrintData.Name(), "PRINT_RepairFault");
    // Selects a class in the tree before printing, so that its faults are what the list has to
    // print.
    f->ClassTreeClick(f->FindNode(10241));
    const std::string pdf = (w->c.dir / "faults.pdf").string();
    w->pdf.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_TRUE(f->ExecuteAction(f->actPrint)) << AllSaid();
    const std::string text = test::Shell("pdftotext -layout " + pdf + " -");
    for (const char* want : {"维修故障", "故障全称", "手机故障"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    Close("维修故障");
}

// The bill's print-out through its standard style, as text.
std::string PrintedText(TqxBillActionForm* f, const std::string& file) {
    const std::string pdf = (w->c.dir / file).string();
    w->pdf.setOutputFileName(QString::fromStdString(pdf));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failed print the text searches in the caller fail as well.
    EXPECT_TRUE(f->ExecuteAction("actPrint")) << AllSaid();
    return test::Shell("pdftotext -layout " + pdf + " -");
}

TEST_F(RepairStore, RepairBillsPrintTheirItemsPartsAndItemUnderRepair) {
    struct Case {
        const char* action;
        int64_t bill;
        std::vector<const char*> want;
    };
    // The pick-up bill has a single line of its own, the sold U disk. The parts and the phone
    // under repair must come through its links: REFBILL_ID 970301 leads to the repair and
    // REFORDERBILL_ID 970113 to the intake line. The 6.00 is the first part, 2 × 3.
    for (const Case& c : std::initializer_list<Case>{
             {"维修接件单", 970102, {"WXJ-P1", "华为智能手机", "SN-P1", "屏幕不亮", "金士顿U盘", "SN-P2", "无法识别", "50.00"}},
             {"维修单", 970301, {"WX-P1", "WXJ-P1", "可口可乐", "农夫山泉矿泉水", "8.00", "23.00", "待修商品", "华为智能手机",
                                 "SN-P1", "屏幕不亮", "保外"}},
             {"维修取件单", 970401, {"WXQ-P1", "WXJ-P1", "金士顿U盘", "销售", "100.00", "华为智能手机", "SN-P1", "屏幕不亮",
                                     "配件信息", "可口可乐", "农夫山泉矿泉水", "6.00", "93.00"}}}) {
        SCOPED_TRACE(c.action);
        auto* f = Open<TqxBillActionForm>(c.action);
        ASSERT_NE(f, nullptr);
        f->GetBillAction()->OpenBill(c.bill, false);
        // Confirms that the form really holds this bill before printing; otherwise missing words
        // would point to the print style and not to the opening.
        ASSERT_EQ(f->GetBillAction()->BillId, c.bill) << AllSaid();
        const std::string text = PrintedText(f, std::to_string(c.bill) + ".pdf");
        for (const char* want : c.want) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        Close(c.action);
    }
}

// Last: the server stops and the database tells what the postings did.
TEST_F(RepairStore, ZZPostingsMovedTheRepairStorehouseStock) {
    // Needs the first test in the same run. It also guards posted[action] below, which for a
    // missing key would quietly insert id 0.
    ASSERT_EQ(posted.size(), 3u);
    // The database file is opened directly after this, so the server has to end first, with exit
    // code 0. No test that needs the server can come after this one.
    ASSERT_EQ(w->env.server.Stop(), 0);
    test::DatabaseFile db(w->env.root.server / "Data/Demo.QDB");
    auto stock = [&](int64_t goods, int64_t store, const char* field) {
        return db.N("SELECT COALESCE(SUM(" + std::string(field) + "), 0) FROM STOCK WHERE GOODSID = " +
                    std::to_string(goods) + " AND STOREHOUSE_ID = " + std::to_string(store));
    };
    // U disk: 10 - 3 transferred - 3 lost + 3 overflowing = 7. Detergent: 4 - 3 - 1 + 1 = 1.
    EXPECT_DOUBLE_EQ(stock(kUDisk, -1, "QTY"), 7);
    EXPECT_DOUBLE_EQ(stock(kDetergent, -1, "QTY"), 1);
    // into the shop's storehouse at the line price: 3 × 12.50 each
    EXPECT_DOUBLE_EQ(stock(kUDisk, kShopStore, "QTY"), shopBefore.first + 3);
    // 37.5 is the line price, not the repair storehouse's cost, which would have given 3 × 20 =
    // 60.
    EXPECT_DOUBLE_EQ(stock(kUDisk, kShopStore, "COSTSUM"), shopBefore.second + 37.5);
    // Each bill must be stored as audited with its total, and both its lines must carry the INOUT
    // of its kind. A line saved with another direction would make the count fall short of 2.
    for (const auto& [action, inOut, total] : std::initializer_list<std::tuple<const char*, int, double>>{
             {"维修品转库单", 2, 75}, {"维修品报损单", -1, 0}, {"维修品报溢单", 1, 0}}) {
        const std::string id = std::to_string(posted[action]);
        EXPECT_EQ(db.I("SELECT BILLSTATUS FROM BILL WHERE ID_ = " + id), 1) << action;
        EXPECT_DOUBLE_EQ(db.N("SELECT TOTALMONEY FROM BILL WHERE ID_ = " + id), total) << action;
        EXPECT_EQ(db.I("SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + id + " AND INOUT = " + std::to_string(inOut)),
                  2)
            << action;
    }
}
