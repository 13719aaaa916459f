// Bill lines in the bill module's window against one real qxServer on a copy
// of the demo account set: goods typed and picked into lines, units switched,
// one goods picked twice, batches as lines; the recalculation of a line by
// every field a clerk types (exact to 1/10000); the refusals of saving and
// leaving; the minimum sale price; what the database holds after the server
// stopped. One server and one client for the whole program, in order.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QAction>
#include <QAbstractItemModel>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <set>

#include "ClientTestSupport.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoEditor.h"
#include "qxBillAction.h"
#include "qxBillRecalc.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxGoodsBatchSelector.h"
#include "qxGoodsSelector.h"
#include "qxGridUtils.h"
#include "fuGoodsSelect.h"
#include "qxLogin.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";
// Cola and its carton are separate goods ids, 10301 and 10302. Switching the unit of a line
// therefore changes its GOODS_ID.
constexpr int64_t kCola = 10301, kColaBox = 10302, kWater = 10303, kChips = 10305, kPartner = 10407;

// Reads the database file through an attachment of its own instead of asking the server. The final
// test uses it once the server has stopped.
Variant Query(const std::filesystem::path& db, const std::string& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    return fb::QueryValue(tr, sql);
}

// Before the server starts: employee 10001 may not sell below the minimum price.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // An existing row for this permission is deleted first, so that the '0' inserted next is the
    // one value the server can find for the employee.
    fb::Statement(tr, "DELETE FROM USERPERMIT WHERE USERID = 10001 AND NAME_ = '允许低于最低售价'").Execute();
    fb::Statement(tr, "INSERT INTO USERPERMIT (ID_, NAME_, \"VALUE\", USERID) VALUES (19101, '允许低于最低售价', '0', 10001)")
        .Execute();
    // Without the commit the server, which works through its own connection, would not see the
    // changed permission.
    tr.Commit();
}

// Holds the running server and the client that the tests share. The server member comes first
// because the client configuration needs its ports, and it is destroyed last, after the client
// setup.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    bool loggedIn = false;
    // The order counts: the configuration must be written before Init, and the login follows Init.
    // The result is kept in loggedIn, and SetUp stops each test when it is false.
    World() {
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        loggedIn = Login(0, "");
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    }
    // Static, so a test can change the user in mid-run, as the minimum price test does with
    // employee 10001. A failure is reported here with the server's text and also returned for the
    // caller to assert on.
    static bool Login(int64_t user, const std::string& password) {
        auto& login = LoginObject();
        login.LoginInfo().UserId = user;
        login.LoginInfo().Password = password;
        std::string error;
        const bool ok = login.TryLogin(error);
        EXPECT_TRUE(ok) << error;
        return ok;
    }
};

// Created in SetUpTestSuite and not as a static object, so the server starts when the suite runs
// and not while the program loads.
World* w = nullptr;
// The id of the bill saved by the recalculation test. The final test looks for this bill in the
// database and fails if it is still 0, so it cannot run alone.
int64_t g_saved = 0;

// The goods selector's window answers by checking one goods.
struct PickGoods : test::ScriptedModals {
    // Rejects any dialog other than the goods selector, and also rejects when the id is not in the
    // selector's table. A mistaken id thus ends as a cancelled pick and shows up in the test's own
    // checks.
    explicit PickGoods(int64_t id)
        : ScriptedModals([id](QDialog& d) {
            auto* f = dynamic_cast<TfmGoodsSelect*>(&d);
            if (!f) return int(QDialog::Rejected);
            auto& t = GoodsSelector().GoodsTable;
            if (!t.Locate("ID_", Variant(id))) return int(QDialog::Rejected);
            t.Edit();
            // In the selector's table the field STOPED carries the check mark, and 1 means picked.
            t.SetValue("STOPED", Variant(int32_t(1)));
            t.Post();
            // The window's own OK handling runs and its result is returned, so the pick passes
            // through the same code as a click.
            f->OkClicked();
            return f->result();
        }) {}
};

class BillLines : public ::testing::Test {
protected:
    // One World serves the whole suite. The tests run in the order they are written, and the last
    // one needs both the bill saved earlier and the server still running, so shuffling them breaks
    // it.
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Client settings are global and some tests change them, so they are set again here before
    // each test. The default tax rate of 17 is what later gives new lines their TAXRATE and the
    // factor 117/100 in the totals.
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        w->c.dialogs.clear();
        w->c.answer = nullptr;
        ClientConfig().CanPriceTrack = false;
        ClientConfig().CanDiscountTrack = false;
        ClientConfig().CanMultiInfo = true;
        ClientConfig().DefaultTaxRate = 17;
    }
    // An action that is already running is reused, so tests that open the same kind of bill share
    // one window and one handler. What a test changes on the handler or its grid stays for the
    // next one.
    static TqxBillActionHandler* Open(const std::string& caption) {
        if (!ActionRepository().IsRunning(caption)) {
            EXPECT_TRUE(ActionController().ExecuteAction(caption));
        }
        return dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(caption));
    }
    // A new bill with the partner, the storehouse and the operator set; no questions.
    static TqxBillActionHandler* NewBill(const std::string& caption) {
        TqxBillActionHandler* h = Open(caption);
        // The shared window may still hold a changed bill from an earlier test; answering no drops
        // it. The answer is removed right after, so that it does not reply to questions the test
        // itself is about.
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        EXPECT_TRUE(h->NewBill());
        w->c.answer = nullptr;
        SetHeader(h, "PARTNER_ID", Variant(kPartner));
        SetHeader(h, "DESTSTOREHOUSE_ID", Variant(int64_t(1)));
        SetHeader(h, "OPERATOR_ID", Variant(int64_t(10001)));
        // Tips raised while the header was filled are dropped, so LastTip reports what the test
        // causes.
        w->c.dialogs.clear();
        return h;
    }
    static void SetHeader(TqxBillActionHandler* h, const char* field, const Variant& v) {
        h->GetBillDataObject()->SetBillValue(field, v);
    }
    // Gives an empty string when no dialog was shown, so a comparison with an expected tip fails
    // normally.
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    static QAbstractItemModel* Model(TqxBillActionHandler* h) { return h->GetFormIntf()->GetBillGrid()->model(); }
    // What a clerk types into the current line's cell of the field (column by name when given).
    static bool Type(TqxBillActionHandler* h, const std::string& field, const QString& text,
                     const std::string& column = {}) {
        IqxBillForm* f = h->GetFormIntf();
        // Several columns may belong to one field, as the goods code and the unit both do with
        // GOODS_ID. The column name is then needed to say which one is typed into.
        const int col = column.empty() ? f->GetGridColumn(field) : f->GetGridColumnByName(column);
        EXPECT_GE(col, 0) << field;
        data::DataTable* d = h->GetDetailDataSet();
        // The text goes through setData with the edit role, the way a cell editor delivers it, so
        // checks and recalculation take part. A record number below 0 is raised to row 0. The
        // result tells whether the model took the text.
        return Model(h)->setData(Model(h)->index(std::max(0, d->RecNo()), col), text, Qt::EditRole);
    }
    static TqxBillRecalc* Recalc(TqxBillActionHandler* h) {
        return dynamic_cast<TqxBillRecalc*>(h->QueryInterface<IqxBillRecalc>());
    }
    // A line of cola with the given stored values, written without recalculation.
    static void Line(TqxBillActionHandler* h, std::vector<std::pair<const char*, Variant>> values) {
        data::DataTable* d = h->GetDetailDataSet();
        TqxBillRecalc* r = Recalc(h);
        // While suspended, setting a quantity or price does not recompute the other fields, so a
        // test gets exactly the stored values it asked for.
        r->SetSuspended(true);
        if (d->InEdit()) d->Post();
        d->Append();
        // Fields that a new line may already have filled are emptied first. Whatever the caller
        // does not pass is therefore null and not a default such as the tax rate.
        for (const char* f : {"TAX", "TOTALMONEY", "TAXPRICE", "DISCPRICE", "PRICE", "QTY", "TAXRATE", "DISCRATE"})
            d->SetValue(f, Variant::Null());
        d->SetValue("GOODS_ID", Variant(kCola));
        d->SetValue("BASEGOODSID", Variant(kCola));
        d->SetValue("GOODSRATE", Variant(1.0));
        for (auto& [f, v] : values) d->SetValue(f, v);
        d->Post();
        // Resumed only after the post, so the first recalculation of the line is the one caused by
        // the text the test types next.
        r->SetSuspended(false);
    }
    // Returns the value as exact text for comparison without tolerance: money with its own
    // decimals, other numbers through Exact, and the word null for an empty field. Trailing zeros
    // are dropped, so 9.0000 reads 9.
    static std::string Stored(TqxBillActionHandler* h, const char* field) {
        const Variant& v = h->GetDetailDataSet()->Value(field);
        if (v.IsEmptyOrNull()) return "null";
        if (auto* c = v.Get<Currency>()) return c->ToString();
        return Exact::FromDouble(v.AsDouble()).ToString();
    }
    // Returns the formatted text of the cell in the current record, in contrast to Stored, which
    // reads the value behind it.
    static std::string Shown(TqxBillActionHandler* h, const char* field) {
        const int col = h->GetFormIntf()->GetGridColumn(field);
        return Model(h)->index(h->GetDetailDataSet()->RecNo(), col).data().toString().toStdString();
    }
};

}  // namespace

TEST_F(BillLines, GoodsPickedAndTypedFillTheirLinesAndAUnitSwitchReprices) {
    TqxBillActionHandler* h = NewBill("采购单");
    data::DataTable* d = h->GetDetailDataSet();
    {
        // The scripted answer lives as long as this block, so it is gone before the checks and
        // before the next goods is picked.
        PickGoods pick(kCola);
        d->Append();
        Type(h, "GOODS_ID", "KKKL");
    }
    ASSERT_EQ(d->RecordCount(), 1) << LastTip();
    d->First();
    EXPECT_EQ(d->Value("GOODS_ID").AsInt64(), kCola);
    EXPECT_EQ(Stored(h, "GOODSRATE"), "1");
    EXPECT_EQ(d->Value("COSTECC").AsInt64Def(-1), 0);
    EXPECT_EQ(Stored(h, "DISCRATE"), "100");
    EXPECT_EQ(Stored(h, "TAXRATE"), "17");
    EXPECT_EQ(Stored(h, "QTY"), "1");
    // The line keeps the code of the goods that was picked, 0001, and not the typed KKKL.
    EXPECT_EQ(d->Value("GOODSINPUT").AsString(), "0001");
    EXPECT_EQ(Model(h)->index(0, h->GetFormIntf()->GetGridColumnByName("cvBillDetailGOODSCODE")).data().toString(),
              "0001");
    const std::string colaPrice = Stored(h, "PRICE");
    // With a price of 0 the check of the total would hold even if no tax were added.
    EXPECT_NE(colaPrice, "0");
    // Quantity is 1 and discount rate 100, so the total is simply the price times 117/100, rounded
    // to four decimals. A price of 10 would give 11.7.
    const Exact p = Exact::Parse(colaPrice);
    EXPECT_EQ(Stored(h, "TOTALMONEY"), (p * Exact(117) / Exact(100)).ToCurrency().ToString()) << "tax included";

    {
        PickGoods pick(kWater);
        d->Last();
        d->Append();
        Type(h, "GOODS_ID", "0002");
    }
    ASSERT_EQ(d->RecordCount(), 2) << LastTip();
    d->Last();
    EXPECT_EQ(d->Value("GOODS_ID").AsInt64(), kWater);
    // Water carries 2 here where cola has 0, so the value must come from the picked goods and
    // cannot be a constant.
    EXPECT_EQ(d->Value("COSTECC").AsInt64Def(-1), 2);
    EXPECT_EQ(d->Value("GOODSINPUT").AsString(), "0002");
    EXPECT_EQ(Stored(h, "QTY"), "1");

    // Cola switched to its carton.
    d->First();
    // The unit column also writes GOODS_ID: typing the unit's name replaces the goods by the one
    // that stands for the carton, with 24 as its rate to the base unit. The price must change with
    // it, and the total must follow the new price.
    ASSERT_TRUE(Type(h, "GOODS_ID", "箱", "cvBillDetailUNIT")) << LastTip();
    d->First();
    EXPECT_EQ(d->Value("GOODS_ID").AsInt64(), kColaBox);
    EXPECT_EQ(Stored(h, "GOODSRATE"), "24");
    EXPECT_NE(Stored(h, "PRICE"), colaPrice);
    const Exact box = Exact::Parse(Stored(h, "PRICE"));
    EXPECT_EQ(Stored(h, "TOTALMONEY"), (box * Exact(117) / Exact(100)).ToCurrency().ToString());
    EXPECT_EQ(Model(h)->index(0, h->GetFormIntf()->GetGridColumnByName("cvBillDetailUNIT")).data().toString(), "箱");
}

TEST_F(BillLines, OneGoodsPickedTwiceMakesOneLineAndTrackingNeedsAPartner) {
    // With this setting off, picking a goods that is already on the bill adds to its line: 1 + 1
    // gives 2.
    ClientConfig().CanMultiInfo = false;
    TqxBillActionHandler* h = NewBill("采购单");
    data::DataTable* d = h->GetDetailDataSet();
    h->GetFormIntf()->AddDetailGoods("~10303~", 1);
    d->Last();
    // The second pick starts from a new empty line. A record count of 1 afterwards shows that this
    // line was removed too and not left behind.
    d->Append();
    h->GetFormIntf()->AddDetailGoods("~10303~", 1);
    ASSERT_EQ(d->RecordCount(), 1);
    d->First();
    EXPECT_EQ(Stored(h, "QTY"), "2");

    ClientConfig().CanPriceTrack = true;
    SetHeader(h, "PARTNER_ID", Variant::Null());
    d->Append();
    // The partner was emptied and price tracking switched on just before, so the goods is refused
    // with false and a tip.
    EXPECT_FALSE(Type(h, "GOODS_ID", "0002"));
    EXPECT_EQ(LastTip(), "价格或折扣跟踪模式下请先选择往来单位！");
}

TEST_F(BillLines, BatchesOfAReturnBecomeLinesWithNewIds) {
    TqxBillActionHandler* h = NewBill("采购退货单");
    data::DataTable* d = h->GetDetailDataSet();
    int asked = 0;
    // Takes the place of the batch window: the callback puts the choices into BatchInfo and
    // returns true to confirm them. It refers to the local counter, and the handler outlives this
    // test, so it must be taken off again after use.
    h->RunBatchSelector = [&](TqxGoodsBatchSelector& s) {
        ++asked;
        EXPECT_EQ(s.GoodsInfo->id, kChips);
        for (int i = 1; i <= 3; ++i) {
            TqxBatchChoice b;
            b.BatchId = 20000 + i;
            b.BatchCode = "B-" + std::to_string(i);
            b.CostPrice = 4.5;
            b.Qty = 10;
            s.BatchInfo.push_back(b);
        }
        return true;
    };
    d->Append();
    h->GetFormIntf()->AddDetailGoods("~10305~", 1);
    h->RunBatchSelector = nullptr;
    // One goods was added, so the batches may be asked for once, not once per resulting line.
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(d->RecordCount(), 3);
    std::set<int64_t> ids;
    for (d->First(); !d->Eof(); d->Next()) {
        EXPECT_EQ(d->Value("GOODS_ID").AsInt64(), kChips);
        // RecNo counts from 0 and the batch codes from 1, so this also checks that the lines stand
        // in the order of the choices.
        EXPECT_EQ(d->Value("BATCH_CODE").AsString(), "B-" + std::to_string(d->RecNo() + 1));
        ids.insert(d->Value("ID_").AsInt64());
    }
    // A set drops duplicates, so a size of 3 means that no two lines share an id.
    EXPECT_EQ(ids.size(), 3u);
}

TEST_F(BillLines, RecalculationIsExactForEveryFieldAClerkTypes) {
    TqxBillActionHandler* h = NewBill("采购单");
    using Values = std::vector<std::pair<const char*, Variant>>;
    using Expect = std::vector<std::pair<const char*, const char*>>;
    // A case gives the values stored beforehand, the one field typed into, and the fields to
    // compare afterwards. In the first, 10 at 90 percent is 9, two pieces make 18, tax at 17
    // percent is 3.06, the total 21.06 and the price with tax 21.06 / 2 = 10.53.
    struct Case {
        Values line;
        const char* field;
        const char* typed;
        Expect after;
    } cases[] = {
        {{{"QTY", Variant(2.0)}, {"TAXRATE", Variant(17.0)}, {"DISCRATE", Variant(90.0)}},
         "PRICE",
         "10",
         {{"TAX", "3.06"}, {"TOTALMONEY", "21.06"}, {"TAXPRICE", "10.53"}, {"DISCPRICE", "9"}}},
        {{{"QTY", Variant(1.0)}, {"TAXRATE", Variant(17.0)}, {"PRICE", Variant(Currency())}},
         "TOTALMONEY",
         "117",
         {{"DISCPRICE", "100"}, {"DISCRATE", "100"}, {"PRICE", "100"}, {"TAXPRICE", "117"}, {"TAX", "17"}}},
        {{{"QTY", Variant(1.0)}, {"TAXRATE", Variant(0.0)}, {"DISCRATE", Variant(50.0)}},
         "PRICE",
         "1.2345",
         {{"TOTALMONEY", "0.6173"}, {"TAXPRICE", "0.6173"}, {"DISCPRICE", "0.6173"}}},
        {{{"QTY", Variant(3.0)}, {"PRICE", Variant(Currency::FromInt(5))}},
         "TAXRATE",
         "13",
         {{"TAX", "1.95"}, {"TOTALMONEY", "16.95"}, {"TAXPRICE", "5.65"}}},
        {{{"QTY", Variant(2.0)}, {"TAXRATE", Variant(17.0)}, {"PRICE", Variant(Currency())}},
         "DISCPRICE",
         "0",
         {{"PRICE", "0"}, {"DISCRATE", "100"}, {"TOTALMONEY", "0"}}},
        {{{"QTY", Variant(3.0)}, {"TAXRATE", Variant(13.0)}, {"PRICE", Variant(Currency::FromInt(10))}},
         "DISCPRICE",
         "8.5",
         {{"TAX", "3.315"}, {"TOTALMONEY", "28.815"}, {"TAXPRICE", "9.605"}, {"DISCRATE", "85"}}},
        {{{"QTY", Variant(3.0)}, {"TAXRATE", Variant(17.0)}, {"PRICE", Variant(Currency::FromInt(10))}},
         "TAXPRICE",
         "10",
         {{"DISCPRICE", "8.547"}, {"DISCRATE", "85.47"}, {"TAX", "4.359"}, {"TOTALMONEY", "30"}}},
        {{{"QTY", Variant(3.0)}, {"TAXRATE", Variant(17.0)}, {"PRICE", Variant(Currency::FromInt(10))}},
         "TOTALMONEY",
         "30",
         {{"DISCPRICE", "8.547"}, {"DISCRATE", "85.47008547008546"}, {"TAXPRICE", "10"}, {"TAX", "4.359"}}},
        // A tax rate of -100 divides by zero: refused as too large, the line as it was.
        {{{"QTY", Variant(3.0)}, {"TAXRATE", Variant(-100.0)}, {"PRICE", Variant(Currency::FromInt(10))}},
         "TAXPRICE",
         "10",
         {{"TAXPRICE", "null"}, {"DISCPRICE", "null"}, {"TOTALMONEY", "null"}}},
    };
    // Typing a tax price of 10 gives 10 / 1.17, stored as 8.547, and the discount rate is taken
    // from that rounded price: 85.47. Typing the total of 30 for the same line takes the rate from
    // the unrounded quotient: 85.47008547008546. Where the price is 0, it takes over the
    // discounted price and the rate becomes 100, since there is nothing to divide by.
    for (const auto& c : cases) {
        // Each case adds a line to a bill that starts empty, so the case at position 2 is also row
        // 2. The checks below count on that.
        Line(h, c.line);
        // Cleared for each case, so the tip checked after the loop can only come from the last
        // one, whose divisor 100 - 100 is zero.
        w->c.dialogs.clear();
        Type(h, c.field, QString::fromUtf8(c.typed));
        for (auto& [field, value] : c.after) EXPECT_EQ(Stored(h, field), value) << c.field << " " << c.typed << ": " << field;
    }
    EXPECT_EQ(LastTip(), "小计金额超出系统允许范围!");

    // The third line shows its total rounded to the fen.
    h->GetDetailDataSet()->MoveTo(2);
    EXPECT_EQ(Shown(h, "TOTALMONEY"), "0.62");

    // Only the quantity changes: tax and total, nothing else.
    Line(h, {{"QTY", Variant(2.0)}, {"TAXRATE", Variant(17.0)}, {"DISCRATE", Variant(90.0)}});
    Type(h, "PRICE", "10");
    // Four pieces at 9 make 36, the tax is 6.12 and the total 42.12. Divided by 4 that is again
    // 10.53, so the price with tax stays.
    Type(h, "QTY", "4");
    for (auto [f, v] : Expect{{"TAX", "6.12"}, {"TOTALMONEY", "42.12"}, {"TAXPRICE", "10.53"}, {"DISCPRICE", "9"},
                              {"PRICE", "10"}, {"DISCRATE", "90"}})
        EXPECT_EQ(Stored(h, f), v) << f;

    // Beyond 99999999999 either way: the line stays as it was.
    Line(h, {{"QTY", Variant(1.0)}, {"TAXRATE", Variant(0.0)}, {"DISCRATE", Variant(100.0)}});
    Type(h, "PRICE", "100000");
    // 100000 times 1000000 is 100000000000, just one above the limit; the negative quantity tests
    // the lower bound in the same way.
    for (const char* qty : {"1000000", "-1000000"}) {
        w->c.dialogs.clear();
        EXPECT_FALSE(Type(h, "QTY", qty));
        EXPECT_EQ(LastTip(), "小计金额超出系统允许范围!") << qty;
        EXPECT_EQ(Stored(h, "QTY"), "1");
        EXPECT_EQ(Stored(h, "TOTALMONEY"), "100000");
    }
    // A total without quantity keeps the old total.
    Line(h, {{"QTY", Variant(0.0)}, {"TOTALMONEY", Variant(Currency::FromInt(7))}});
    // A typed total is spread over the quantity to find the price, which is impossible with 0. The
    // old total of 7 must survive the refusal.
    EXPECT_FALSE(Type(h, "TOTALMONEY", "50"));
    EXPECT_EQ(LastTip(), "请先录入数量！");
    EXPECT_EQ(Stored(h, "TOTALMONEY"), "7");

    // The discount column hidden: a rate goes back to 100, nothing else changes.
    Line(h, {{"QTY", Variant(2.0)}, {"PRICE", Variant(Currency::FromInt(10))}, {"TOTALMONEY", Variant(Currency::FromInt(20))}});
    QTableView* grid = h->GetFormIntf()->GetBillGrid();
    const int discCol = h->GetFormIntf()->GetGridColumn("DISCRATE");
    // The grid belongs to the shared window, so the column is shown again right after the typing.
    grid->setColumnHidden(discCol, true);
    Type(h, "DISCRATE", "80");
    grid->setColumnHidden(discCol, false);
    EXPECT_EQ(Stored(h, "DISCRATE"), "100");
    EXPECT_EQ(Stored(h, "TOTALMONEY"), "20");
    // The line was written with TAX null, so a null here proves that no recalculation ran.
    EXPECT_EQ(Stored(h, "TAX"), "null");

    // Saved, reopened with its goods reloaded: the money as it was shown.
    h->GetDetailDataSet()->MoveTo(2);
    const std::string total = Stored(h, "TOTALMONEY");
    // Saving refuses a quantity of 0, so the line made for that check has to go first. The search
    // is repeated until no such line is found.
    for (data::DataTable* t = h->GetDetailDataSet(); t->Locate("QTY", Variant(0.0));) {
        t->Delete();
    }
    h->SaveBill();
    // Kept for the final test, which looks for the same bill in the database file.
    g_saved = h->BillId;
    h->OpenBill(g_saved, false);
    data::DataTable* d = h->GetDetailDataSet();
    // The line is found by its total and not by position. Its value comes from 1.2345 at 50
    // percent, which is 0.61725 and was rounded up to 0.6173.
    ASSERT_TRUE(d->Locate("TOTALMONEY", Variant(Currency::Parse("0.6173"))));
    EXPECT_EQ(Stored(h, "DISCPRICE"), "0.6173");
    EXPECT_EQ(Model(h)->index(d->RecNo(), h->GetFormIntf()->GetGridColumnByName("cvBillDetailGOODSCODE")).data().toString(),
              "0001");
    EXPECT_EQ(total, "0.6173");
}

// A hope date before the bill's date is refused under the caption the header shows.
TEST_F(BillLines, AnEarlyHopeDateIsRefusedUnderItsHeadersCaption) {
    // Both bills use the same field HOPEDATE, but the tip must name it 收款日期 on one and 付款日期 on the
    // other.
    for (const auto& [bill, tip] : {std::pair{"销售单", "收款日期不能小于制单日期"},
                                    std::pair{"销售订单", "付款日期不能小于制单日期"}}) {
        TqxBillActionHandler* h = NewBill(bill);
        // TDateTime counts in days, so subtracting 1 gives the day before the bill's date.
        SetHeader(h, "HOPEDATE", Variant(TDateTime(h->GetBillDataSet()->Value("BILLDATE").AsDateTime().value - 1)));
        w->c.dialogs.clear();
        EXPECT_THROW(h->SaveBill(), EAbort) << bill;
        EXPECT_EQ(LastTip(), tip) << bill;
    }
}

TEST_F(BillLines, SavingRefusesAnIncompleteBillAndFocusesTheField) {
    TqxBillActionHandler* h = NewBill("采购单");
    data::DataTable* d = h->GetDetailDataSet();
    // A refusal is a tip followed by EAbort. SaveBill stops at the first fault it meets, so the
    // steps below cure one fault before they cause the next.
    auto refused = [&](const std::string& tip) {
        w->c.dialogs.clear();
        EXPECT_THROW(h->SaveBill(), EAbort) << tip;
        EXPECT_EQ(LastTip(), tip);
    };
    SetHeader(h, "BILLMAKER_ID", Variant::Null());
    refused("请选择制单人！");
    // 0 is accepted as the bill maker, being the id of the user logged in here; only null counts
    // as missing.
    SetHeader(h, "BILLMAKER_ID", Variant(int64_t(0)));
    SetHeader(h, "OPERATOR_ID", Variant::Null());
    refused("请选择经手人！");
    SetHeader(h, "OPERATOR_ID", Variant(int64_t(10001)));

    const TDateTime begin = ClientConfig().PeromidBeginDate;
    // The period is moved to begin three days after the bill's date, and the old date is put back
    // before the next step because the setting is shared by the whole client.
    ClientConfig().PeromidBeginDate = TDateTime(h->GetBillDataSet()->Value("BILLDATE").AsDateTime().value + 3);
    refused("制单日期不能小于本期开始日期:\r\n“" + FormatDateTime("yyyy-mm-dd", ClientConfig().PeromidBeginDate) + "”!");
    ClientConfig().PeromidBeginDate = begin;

    SetHeader(h, "HOPEDATE", Variant(TDateTime(h->GetBillDataSet()->Value("BILLDATE").AsDateTime().value - 1)));
    refused("付款日期不能小于制单日期");
    // An empty hope date is not compared with the bill's date, so the following refusals can be
    // reached.
    SetHeader(h, "HOPEDATE", Variant::Null());

    d->Append();
    d->Post();
    refused("请选择商品!");
    EXPECT_EQ(d->RecordCount(), 1) << "the only line is not offered for deletion";

    // A goods line and two empty ones: each empty one is offered in turn.
    d->First();
    d->Delete();
    Line(h, {{"QTY", Variant(1.0)}, {"PRICE", Variant(Currency::FromInt(2))}});
    d->Append();
    d->Post();
    d->First();
    d->Append();
    d->Post();
    ASSERT_EQ(d->RecordCount(), 3);
    w->c.dialogs.clear();
    int asked = 0;
    w->c.answer = [&](const TqxDialogRequest& r) {
        // The first empty line is confirmed for deletion and the second is cancelled. Three lines
        // become two and the save is aborted, so a deletion already confirmed is not undone by the
        // cancel.
        if (r.Text == "单据明细中存在没有选择商品的行，是否删除此行信息？") return ++asked == 1 ? pdrOk : pdrCancel;
        return pdrOk;
    };
    EXPECT_THROW(h->SaveBill(), EAbort);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(d->RecordCount(), 2);
    w->c.answer = nullptr;
    d->First();
    d->Edit();
    d->SetValue("QTY", Variant(0.0));
    d->Post();
    refused("数量必须大于0,请重新输入！");

    // Freight: shares must make the header's freight exactly, and need a carrier.
    d->First();
    d->Edit();
    d->SetValue("QTY", Variant(1.0));
    d->SetValue("TOTALMONEY3", Variant(Currency::Parse("3.3333")));
    d->Post();
    // Together with the line edited above there are three shares of 3.3333, which make 9.9999 and
    // miss the freight of 10 by 1/10000.
    for (int i = 0; i < 2; ++i) Line(h, {{"QTY", Variant(1.0)}, {"TOTALMONEY3", Variant(Currency::Parse("3.3333"))}});
    SetHeader(h, "TOTALMONEY1", Variant(Currency::FromInt(10)));
    refused("运费分摊不正确，请检查!");
    // The three shares add up to exactly 178.6455. The next refusal is about the missing carrier,
    // which shows that the sum was accepted. The array needs one entry for each line of the bill.
    const char* shares[] = {"63.3257", "49.7082", "65.6116"};
    int i = 0;
    for (d->First(); !d->Eof(); d->Next(), ++i) {
        d->Edit();
        d->SetValue("TOTALMONEY3", Variant(Currency::FromDouble(std::stod(shares[i]))));
        d->Post();
    }
    SetHeader(h, "TOTALMONEY1", Variant(Currency::Parse("178.6455")));
    refused("请选择运输单位!");
    SetHeader(h, "VENDOR_ID", Variant(int64_t(10401)));

    // A price below zero is asked about before anything is sent; cancel keeps the bill unsaved.
    h->QueryInterface<IqxBillGoods>()->AddGoods(kCola);
    d->First();
    d->Edit();
    d->SetValue("PRICE", Variant(Currency::FromInt(-2)));
    d->Post();
    w->c.dialogs.clear();
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    EXPECT_THROW(h->SaveBill(), EAbort);
    w->c.answer = nullptr;
    // The tip names the goods by its cached name. Line stores only ids, which is why cola was
    // added to the cache above.
    EXPECT_EQ(LastTip(), "[可口可乐] 的单价小于“0”, 是否继续？");
    EXPECT_TRUE(h->Modified());
    d->First();
    d->Edit();
    d->SetValue("PRICE", Variant(Currency::FromInt(2)));
    d->Post();
    h->SaveBill();
    EXPECT_FALSE(h->Modified());

    // Printing a changed bill, then leaving it: cancel stays, no leaves, yes saves.
    SetHeader(h, "REMARK", Variant("改过"));
    w->c.dialogs.clear();
    h->Print();
    EXPECT_EQ(LastTip(), "请先保存数据再打印！");
    const int64_t id = h->BillId;
    // Cancel comes first and must leave the same bill open. The remark is then changed again, so
    // that reopening the bill after the yes can tell the newly saved text from the earlier one.
    for (auto answer : {pdrCancel, pdrYes}) {
        w->c.dialogs.clear();
        w->c.answer = [answer](const TqxDialogRequest&) { return answer; };
        const bool left = h->NewBill();
        w->c.answer = nullptr;
        ASSERT_FALSE(w->c.dialogs.empty());
        // The first dialog is compared and not the last, because saving after a yes could show
        // further ones.
        EXPECT_EQ(w->c.dialogs.front().Text, "单据内容已经改变，是否保存？");
        EXPECT_EQ(left, answer == pdrYes);
        EXPECT_EQ(h->BillId == id, answer == pdrCancel);
        if (answer == pdrCancel) SetHeader(h, "REMARK", Variant("改过两次"));
    }
    h->OpenBill(id, false);
    EXPECT_EQ(h->GetBillDataSet()->Value("REMARK").AsStringDef(""), "改过两次") << "saved on leaving";
    ASSERT_TRUE(h->NewBill());
    SetHeader(h, "REMARK", Variant("不要"));
    // The posted line and the remark make the bill a changed one, so leaving it raises the
    // question. Answering no must still move on to a bill with another id.
    h->AddDetail();
    h->GetDetailDataSet()->Post();
    const int64_t dropped = h->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(h->NewBill());
    w->c.answer = nullptr;
    EXPECT_NE(h->BillId, dropped);
}

TEST_F(BillLines, EditingStylesFormatCellsAndEditorsKeepStoredValues) {
    // Three decimals are set before the styles are refreshed, so the cells and editors below take
    // them up. They are set to two decimals again further down because the configuration is
    // shared.
    ClientConfig().SetQtyFormat("0.000");
    ClientConfig().SetPriceFormat("0.000");
    TqxBillActionHandler* h = NewBill("采购单");
    h->RefreshControlsEditingStyle();
    // Raw 12346 is 1.2346 and shows as 1.235, and 288872 is 28.8872 and shows as 28.89. The
    // discount rate has more decimals than its cell shows, which matters for the untouched editor
    // below.
    Line(h, {{"QTY", Variant(2.0)}, {"PRICE", Variant(Currency::FromRaw(12346))}, {"DISCRATE", Variant(85.470085)},
             {"TAXRATE", Variant(17.0)}, {"TOTALMONEY", Variant(Currency::FromRaw(288872))}});
    QTableView* grid = h->GetFormIntf()->GetBillGrid();
    data::DataTable* d = h->GetDetailDataSet();
    // Cells in their styles' display formats.
    for (auto [field, shown] : std::vector<std::pair<const char*, const char*>>{
             {"QTY", "2.000"}, {"PRICE", "1.235"}, {"DISCRATE", "85.47"}, {"TOTALMONEY", "28.89"}})
        EXPECT_EQ(Shown(h, field), shown) << field;
    // Editors: the calculator on the quantity, spin editors on the others.
    auto editorOf = [&](const char* field) {
        // Builds the editor the way the grid does: the column's delegate creates it and loads the
        // cell's value. The caller gets the delegate too, to write the value back, and must delete
        // the editor. The editor is null if it is not a spin box.
        const QModelIndex i = Model(h)->index(d->RecNo(), h->GetFormIntf()->GetGridColumn(field));
        QAbstractItemDelegate* del = grid->itemDelegateForColumn(i.column());
        EXPECT_NE(del, nullptr) << field;
        QWidget* e = del ? del->createEditor(grid->viewport(), QStyleOptionViewItem(), i) : nullptr;
        if (e) del->setEditorData(e, i);
        return std::make_pair(del, qobject_cast<QDoubleSpinBox*>(e));
    };
    auto [qtyDel, qty] = editorOf("QTY");
    auto* calc = qobject_cast<TqxCalcEdit*>(qty);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->Properties().MinValue, -9999999999999.0);
    EXPECT_EQ(calc->text(), "2.000");
    // Negative quantities stand for returns, so neither the editor's minimum nor the model may
    // stop them.
    calc->setValue(-3);
    qtyDel->setModelData(calc, Model(h), Model(h)->index(d->RecNo(), h->GetFormIntf()->GetGridColumn("QTY")));
    EXPECT_EQ(Stored(h, "QTY"), "-3") << "a return quantity below zero is taken";
    delete calc;
    // An editor left as opened writes nothing: the stored rate keeps its decimals.
    auto [rateDel, rate] = editorOf("DISCRATE");
    ASSERT_NE(rate, nullptr);
    const std::string money = Stored(h, "TOTALMONEY");
    // The editor shows 85.47 for a stored 85.470085. Writing the shown number back would cut the
    // rate and change the total, though the clerk only opened the cell and left it.
    rateDel->setModelData(rate, Model(h), Model(h)->index(d->RecNo(), h->GetFormIntf()->GetGridColumn("DISCRATE")));
    EXPECT_EQ(Stored(h, "DISCRATE"), "85.470085");
    EXPECT_EQ(Stored(h, "TOTALMONEY"), money);
    rate->setValue(50);
    rateDel->setModelData(rate, Model(h), Model(h)->index(d->RecNo(), h->GetFormIntf()->GetGridColumn("DISCRATE")));
    EXPECT_EQ(Stored(h, "DISCRATE"), "50");
    EXPECT_NE(Stored(h, "TOTALMONEY"), money) << "recalculated";
    delete rate;
    // The header: freight in the money style, the total following the lines.
    ASSERT_NE(qobject_cast<QLineEdit*>(h->GetFormIntf()->GetFormControl("edTotalOtherFee")), nullptr);
    // The bill has one line here, so the footer's total can be compared with the current line's.
    auto* total = dynamic_cast<QWidget*>(h->GetFormIntf())->findChild<QLabel*>("lbDetailFooter");
    ASSERT_NE(total, nullptr);
    EXPECT_NE(total->text().toStdString().find(FormatFloat("0.00", d->Value("TOTALMONEY").AsCurrency().ToDouble())),
              std::string::npos)
        << total->text().toStdString();
    ClientConfig().SetQtyFormat("0.00");
    ClientConfig().SetPriceFormat("0.00");

    // 增加明细 opens a new line's goods code for typing; 删除明细 removes the current line.
    auto* add = qobject_cast<QAction*>(h->GetFormIntf()->GetFormComponent("actNewRecord"));
    auto* remove = qobject_cast<QAction*>(h->GetFormIntf()->GetFormComponent("actDeleteRecord"));
    ASSERT_TRUE(add && remove);
    const int lines = d->RecordCount();
    add->trigger();
    EXPECT_EQ(d->RecordCount(), lines + 1);
    // Rows count from 0, so the number of lines before the insertion is the row of the new line.
    EXPECT_EQ(grid->currentIndex().row(), lines);
    EXPECT_EQ(grid->currentIndex().column(), h->GetFormIntf()->GetGridColumnByName("cvBillDetailGOODSCODE"));
    remove->trigger();
    EXPECT_EQ(d->RecordCount(), lines);
    // Makes the first row current, so that the action removes a line that was there before.
    grid->setCurrentIndex(Model(h)->index(0, 0));
    remove->trigger();
    // The last line gone, an empty one stands for the next goods.
    EXPECT_EQ(d->RecordCount(), std::max(1, lines - 1));
    if (lines == 1) {
        EXPECT_TRUE(d->IsNull("GOODS_ID"));
    }
}

TEST_F(BillLines, AnEmployeeCannotSellBelowTheMinimumPrice) {
    // Changes the user of the shared client to the employee who was denied the permission before
    // the server started. The client stays logged in as this user afterwards.
    ASSERT_TRUE(World::Login(10001, "123"));
    TqxBillActionHandler* h = NewBill("销售单");
    h->GetBillConfig()->CheckMinPrice = true;
    data::DataTable* d = h->GetDetailDataSet();
    d->Append();
    h->GetFormIntf()->AddDetailGoods("~10301~", 1);
    ASSERT_EQ(d->RecordCount(), 1);
    // 3 is above the minimum of 2.20 and is taken; 2 is below it and is refused, so the line must
    // still hold 3.
    Type(h, "PRICE", "3");
    w->c.dialogs.clear();
    EXPECT_FALSE(Type(h, "PRICE", "2"));
    EXPECT_EQ(LastTip(), "销售单价不能低于此商品的最低售价\"2.20\"");
    EXPECT_EQ(Stored(h, "PRICE"), "3");
}

TEST_F(BillLines, AfterTheServerStopsTheDatabaseHoldsTheMoneyAsShown) {
    ASSERT_GT(g_saved, 0);
    // The server is stopped first and must end with exit code 0, so the queries read what really
    // reached the file.
    ASSERT_EQ(w->env.server.Stop(), 0);
    const auto db = w->env.root.server / "Data/Demo.QDB";
    // Looks for the line typed with 1.2345 at 50 percent, now by the values in the table. A count
    // of 1 also rules out that it was written twice.
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(g_saved) +
                            " AND TOTALMONEY = 0.6173 AND TAXPRICE = 0.6173 AND DISCPRICE = 0.6173")
                  .AsInt64(),
              1);
    EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(g_saved) +
                            " AND TOTALMONEY = 28.815 AND TAX = 3.315 AND TAXPRICE = 9.605")
                  .AsInt64(),
              1);
    // Two lines share the total 30 and the price with tax 10 and differ in their rate: 85.47 from
    // the typed tax price, the long fraction from the typed total. The second is matched by a
    // narrow range, since a floating-point value should not be compared for equality.
    for (const char* rate : {"DISCRATE = 85.47", "DISCRATE > 85.470085470085 AND DISCRATE < 85.470085470086"})
        EXPECT_EQ(Query(db, "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(g_saved) +
                                " AND TOTALMONEY = 30 AND TAXPRICE = 10 AND " + rate)
                      .AsInt64(),
                  1)
            << rate;
}
