// Posting, serial numbers and reference copying in the bill module's windows
// against one real qxServer on a copy of the demo account set, in order: the
// posting dialogue's calls and refusals, serial numbers entered, checked, posted
// and taken out again, an order copied into a purchase, and what the database
// holds after the server stopped.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QTableView>
#include <QTimer>

#include <fstream>
#include <map>

#include "ClientTestSupport.h"
#include "fuSequenceCode.h"
#include "qxActionController.h"
#include "qxBillAction.h"
#include "qxBillPoster.h"
#include "qxBillSequenceSupport.h"
#include "qxClientClasses.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxLogin.h"
#include "qxRefBillClasses.h"
#include "qxText.h"

using namespace qx;

namespace {

constexpr const char* kDemo = "演示账套";
constexpr int64_t kPhone = 10310, kCola = 10301, kOrder = 12001, kOrderLine = 12002, kTakenLine = 12003,
                  kDoneOrder = 12010;

// Runs the statements against the database file in one transaction, committed once at the end; the
// orders go in before their lines.
void Exec(const std::filesystem::path& db, const std::vector<std::string>& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const auto& s : sql) fb::Statement(tr, s).Execute();
    tr.Commit();
}

Variant Query(const std::filesystem::path& db, const std::string& sql) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = db.string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    return fb::QueryValue(tr, sql);
}

// The fixed numbers fit together: price 10 at 90% is 9, with 17% tax 10.53, and for 10 pieces the
// tax is 10 x 1.53 = 15.3 and the total 105.3. The copying test relies on this when it expects the
// same unit prices for a smaller quantity. The last argument goes to QTY2, the quantity that other
// bills have already taken.
std::string OrderLine(int64_t id, int64_t bill, double qty2) {
    return "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, GOODS_ID, "
           "BASEGOODSID, GOODSRATE, QTY, QTY2, PRICE, DISCRATE, DISCPRICE, TAXRATE, TAXPRICE, TAX, TOTALMONEY, INOUT, "
           "REMARK1) VALUES (" + std::to_string(id) + ", " + std::to_string(bill) + ", 106, 1, 1, 10301, 10301, 1, 10, " +
           std::to_string(qty2) + ", 10, 90, 9, 17, 10.53, 15.3, 105.3, 1, 'r1')";
}

// Before the server starts: a posted purchase order with a line 7 of 10 taken
// and one fully taken, a completed order, a vendor with a payable limit of 1,
// crisps without a purchase price.
void Prepare(test::ServerRoot& root) {
    // The total of 210.6 is that of two lines at 105.3. The second argument sets REFCOMPLETED,
    // which decides whether the whole order or just its remainder is copied.
    const auto order = [](int64_t id, int completed) {
        return "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, "
               "SRCSHOP_ID, BILLMAKER_ID, PARTNER_ID, TOTALMONEY, DISCRATE, REFCOMPLETED) VALUES (" +
               std::to_string(id) + ", 'CD-P-" + std::to_string(id) + "', '2026-01-04 10:00:00', 106, 1, 1, 1, 2, 0, "
               "10401, 210.6, 100, " + std::to_string(completed) + ")";
    };
    // Partner 10402 can owe no more than 1, so a single purchase of 60 is enough to go over the
    // limit. Goods 10305 lose their recent price, which leaves posting without a cost to fall back
    // on.
    Exec(root.server / "Data/Demo.QDB",
         {order(kOrder, 0), OrderLine(kOrderLine, kOrder, 7), OrderLine(kTakenLine, kOrder, 10), order(kDoneOrder, 1),
          OrderLine(kDoneOrder + 1, kDoneOrder, 7), "UPDATE PARTNERFINACIAL SET MAXPAY = 1 WHERE PARTNER_ID = 10402",
          "UPDATE GOODS SET RECENTPRICE = 0 WHERE BASEGOODSID = 10305"});
}

// The goods cache of a bill as far as these tests need it (the real one takes its place when present).
class TestGoods : public IqxBillGoods {
public:
    // The pointer leads into the map and stays good while other goods are added, since a std::map
    // does not move its entries. Nothing in this class erases one either. An id that was not added
    // gives null.
    TqxGoodsBaseInfo* FindGoods(int64_t id) override {
        auto at = goods_.find(id);
        return at == goods_.end() ? nullptr : &at->second;
    }
    TqxGoodsSaleInfo* FindGoodsSaleInfo(int64_t) override { return nullptr; }
    // Fills in an entry the first time and returns the same one on later calls, so adding goods
    // twice does no harm. An id outside the small table gives null. The flag marks the phone as
    // the one kept by serial numbers, and each entry is its own base unit.
    TqxGoodsBaseInfo* AddGoods(int64_t id) override {
        static const std::map<int64_t, std::pair<const char*, bool>> known = {{kPhone, {"华为智能手机", true}},
                                                                            {kCola, {"可口可乐", false}},
                                                                            {10312, {"goods", false}}};
        if (!FindGoods(id) && known.count(id)) {
            TqxGoodsBaseInfo& g = goods_[id];
            g.id = g.BaseGoodsId = id;
            g.name = known.at(id).first;
            g.SequenceManage = known.at(id).second;
        }
        return FindGoods(id);
    }
    void AddGoods(TqxGoodsInfo*) override {}
    TqxGoodsSaleInfo* AddGoodsSaleInfo(TqxGoodsInfo*, int, int) override { return nullptr; }
    void RemoveGoods(int64_t) override {}
    int GetCount() override { return static_cast<int>(goods_.size()); }
    void Load() override {}
    void Clear() override {}
    // Left empty, so goods get into this cache through AddGoods by id, as the fixture's AddLine
    // does after each line.
    void FromROArray(const TqxGoodsArray&) override {}

private:
    std::map<int64_t, TqxGoodsBaseInfo> goods_;
};

// A recalculator that only records whether prices were locked while it was asked.
class ProbeRecalc : public IqxBillRecalc {
public:
    bool locked = false, suspended = false, sawLocked = false;
    void ReCalc(const std::string&, data::DataTable*) override { sawLocked = sawLocked || locked; }
    // The empty change methods leave a line as the test wrote it: a quantity set to 3.5 does not
    // alter price or total.
    void QtyChanged(double, data::DataTable*) override {}
    void PriceChanged(double, data::DataTable*) override {}
    void DiscRateChanged(double, data::DataTable*) override {}
    void DiscPriceChanged(double, data::DataTable*) override {}
    void TaxRateChanged(double, data::DataTable*) override {}
    void TaxPriceChanged(double, data::DataTable*) override {}
    void TotalMoneyChanged(double, data::DataTable*) override {}
    void SetSuspended(bool v) override { suspended = v; }
    bool GetSuspended() override { return suspended; }
    void SetPricesLocked(bool v) override { locked = v; }
    bool GetPricesLocked() override { return locked; }
};

// The bill module, counting PreparePostBill.
class CountingSupport : public IqxBillSupport {
public:
    // Stands between the poster and the real module and passes calls on. Two questions are
    // answered here instead, so that no window opens for them: negative stock with yes and cost
    // input with no. The real module is held by reference and has to outlive this object.
    explicit CountingSupport(IqxBillSupport& s) : s_(s) {}
    int prepares = 0;
    data::RemoteDataAdapter* GetBillDataAdapter() override { return s_.GetBillDataAdapter(); }
    data::RemoteDataAdapter* GetBillAttachmentAdapter() override { return s_.GetBillAttachmentAdapter(); }
    data::DataTable* GetBillDataset(const std::string& n) override { return s_.GetBillDataset(n); }
    bool HintForNegativeStock(int64_t, IqxBillGoods*, bool) override { return true; }
    bool HintForLowCostPrice(int64_t b, IqxBillGoods* g) override { return s_.HintForLowCostPrice(b, g); }
    void ShowCredenceView(int64_t b) override { s_.ShowCredenceView(b); }
    bool BillCostInput(IqxBillActionHandler*) override { return false; }
    int64_t NextBillId(int64_t b, const std::string& c) override { return s_.NextBillId(b, c); }
    int64_t PrevBillId(int64_t b, const std::string& c) override { return s_.PrevBillId(b, c); }
    bool RefBill(const std::string& c, TqxRefBillObject* r) override { return s_.RefBill(c, r); }
    std::unique_ptr<TqxAuditedError> PreparePostBill(int64_t b, bool r, const std::string& c, bool n, bool t1, bool t2,
                                                     bool rc) override {
        // Counted before the call is passed on, so a call that ends in an exception is counted
        // too.
        ++prepares;
        return s_.PreparePostBill(b, r, c, n, t1, t2, rc);
    }
    void PostBill(const TqxBillPostInfo& i) override { s_.PostBill(i); }
    std::string SaveBillData(int64_t b, const Bytes& d, bool f) override { return s_.SaveBillData(b, d, f); }
    bool IsPostingBill() override { return s_.IsPostingBill(); }
    void SaveDiscardedBillData(int64_t b, const Bytes& d) override { s_.SaveDiscardedBillData(b, d); }
    std::unique_ptr<TqxBillInfo> GetBillInfo(int64_t b) override { return s_.GetBillInfo(b); }
    std::unique_ptr<TqxGoodsArray> GetBillGoodsInfo(int64_t b) override { return s_.GetBillGoodsInfo(b); }
    std::unique_ptr<TqxMultiUnitInfo> GetMultiInfo(int64_t g, double q) override { return s_.GetMultiInfo(g, q); }
    void AttachmentControl(int32_t t, int64_t a, int32_t p) override { s_.AttachmentControl(t, a, p); }

private:
    IqxBillSupport& s_;
};

// Swaps the bill module for the counting one by overriding BillSupport. Each poster starts with a
// count of 0, so a test makes a new one for each posting that it measures.
class CountingPoster : public TqxBillPoster {
public:
    // The base class is built before the member support, and a virtual call from its constructor
    // would not reach the override, so counting begins once the poster is complete.
    CountingPoster(TqxBillActionHandler* h) : TqxBillPoster(h), support(Framework().GetBillSupportInterface()) {}
    CountingSupport support;

protected:
    IqxBillSupport& BillSupport() override { return support; }
};

// The goods and the recalculator are kept here and not in a test, because the windows stay open
// from one test to the next and are handed the same two objects each time.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    TestGoods goods;
    ProbeRecalc probe;
    bool loggedIn = false;
    World() {
        // The server member is already running here, which is why its ports can be written into
        // the configuration before the client is set up.
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), 0);
        c.Init();
        auto& login = LoginObject();
        login.LoginInfo().UserId = 0;
        login.LoginInfo().Password = "";
        std::string error;
        // ASSERT cannot be used in a constructor; the result is kept, and SetUp stops each test if
        // the login failed.
        loggedIn = login.TryLogin(error);
        EXPECT_TRUE(loggedIn) << error;
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    }
    std::filesystem::path Db() const { return env.root.server / "Data/Demo.QDB"; }
};

// Shared by the tests of the suite, which run in the order they are written and hand on open
// windows, stock and serial numbers.
World* w = nullptr;
// The purchase with the four serial numbers and the purchase copied from the order; the last test
// looks both up in the database.
int64_t g_purchase = 0, g_orderCopy = 0;
// Bills posted, and bills the posting refused (checked once the server stopped).
std::vector<int64_t> g_posted, g_unposted;

// Runs step on the next modal dialog of its kind once it shows.
template <class D>
void OnModal(const std::function<void(D&)>& step) {
    // Has to be called before the code that opens the dialog, because that code does not return
    // until the dialog is closed. The timer fires inside the dialog's own event loop, looks every
    // 10 ms for a visible modal window of type D, and hands it to step. The step must close the
    // dialog, or the test hangs. Variables caught by reference in a step have to live until it has
    // run.
    auto* timer = new QTimer;
    // Counts the ticks without a dialog. After 1000 of them, about ten seconds, the failure is
    // reported and the timer gives up.
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, waited] {
        // A modal window of another class gives null and is waited out like no window at all.
        auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible()) {
            if (++*waited > 1000) {
                ADD_FAILURE() << "no dialog";
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        // Stopped before the step runs: the step may start another event loop or wait for a second
        // dialog, and a timer still running would call it again. deleteLater is used because the
        // timer is still sending its signal.
        timer->stop();
        timer->deleteLater();
        step(*d);
    });
    timer->start(10);
}

class BillPosting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(w->loggedIn);
        w->c.dialogs.clear();
        // A changed bill left for a new one is not saved; other dialogs take their first button.
        w->c.answer = [](const TqxDialogRequest& r) {
            // Matched by the whole text, so that leaving a changed bill does not save it by way of
            // the first button.
            if (r.Text == "单据内容已经改变，是否保存？") return pdrNo;
            switch (r.Buttons.empty() ? pbtOk : r.Buttons.front()) {
                case pbtYes: return pdrYes;
                case pbtNo: return pdrNo;
                case pbtCancel: return pdrCancel;
                default: return pdrOk;
            }
        };
        // The configuration is one object for the whole program and tests change it, so each
        // starts from the same settings: no questions on posting, negative stock allowed, no start
        // of a period.
        ClientConfig().TipWhenNegativeStock = false;
        ClientConfig().TipWhenBelowCostPrice = false;
        ClientConfig().NewBillAfterPost = false;
        ClientConfig().CanNegtiveStock = true;
        ClientConfig().PeromidBeginDate = EmptyDate();
    }
    // The window of the caption; with probe, its goods and recalculation are the tests' own.
    static TqxBillActionHandler* Open(const std::string& caption, bool probe = true) {
        // A running window is reused with whatever bill it last showed, so tests begin with
        // NewBill.
        if (!ActionRepository().IsRunning(caption)) {
            EXPECT_TRUE(ActionController().ExecuteAction(caption));
        }
        auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(caption));
        if (h && probe) {
            // Registered on each call, also for a window that was open before. A test that needs
            // the real recalculation has to close the window and open it again with probe false.
            h->RegisterInterface<IqxBillGoods>(&w->goods);
            h->RegisterInterface<IqxBillRecalc>(&w->probe);
        }
        return h;
    }
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    static void Header(TqxBillActionHandler* h, int64_t partner, int64_t store) {
        // The values are names and values in turn. Post ends the edit of the header row before
        // lines are added.
        h->GetBillDataObject()->SetBillValueBatch({Variant("PARTNER_ID"), Variant(partner), Variant("DESTSTOREHOUSE_ID"),
                                                   Variant(store), Variant("OPERATOR_ID"), Variant(int64_t(0))});
        h->GetBillDataSet()->Post();
    }
    static void AddLine(TqxBillActionHandler* h, int64_t goods, double qty, double price) {
        // The line's values as stored, not as typed: no recalculation.
        IqxBillRecalc* recalc = h->QueryInterface<IqxBillRecalc>();
        // With the real recalculator in the window, setting quantity and price would rework the
        // total. Suspended, the line keeps exactly qty x price, and later edits are recalculated
        // again. A window without a recalculator gives null, hence the check.
        if (recalc) recalc->SetSuspended(true);
        h->AddDetail();
        h->GetBillDataObject()->SetDetailValueBatch(
            {Variant("GOODS_ID"), Variant(goods), Variant("BASEGOODSID"), Variant(goods), Variant("GOODSRATE"),
             Variant(1.0), Variant("QTY"), Variant(qty), Variant("PRICE"), Variant(price), Variant("TOTALMONEY"),
             Variant(Currency::FromDouble(qty * price))});
        h->GetDetailDataSet()->Post();
        if (recalc) recalc->SetSuspended(false);
        // The cache knows nothing of a line added through the data object, so the goods are
        // entered by hand; without them the serial rules and the names in messages have nothing to
        // look at.
        h->QueryInterface<IqxBillGoods>()->AddGoods(goods);
    }
};

}  // namespace

TEST_F(BillPosting, PostingAsksOnceOrTwiceThenReopensOrStartsANewBill) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_NE(h, nullptr);
    // The first round runs with both settings off, the second with both on, so one loop covers the
    // two counts and the two ways a window can go on after posting.
    for (bool tip : {false, true}) {
        ASSERT_TRUE(h->NewBill());
        Header(h, 10401, 1);
        AddLine(h, 10312, 2, 30);
        h->SaveBill();
        const int64_t bill = h->BillId;
        // Changed after the save, so the settings act on the posting alone.
        ClientConfig().TipWhenNegativeStock = tip;
        ClientConfig().NewBillAfterPost = tip;
        CountingPoster poster(h);
        poster.Execute();
        // With the setting on, the server is asked to prepare the posting a second time.
        // CountingSupport answers the stock question itself, which is why no window has to be
        // handled here.
        EXPECT_EQ(poster.support.prepares, tip ? 2 : 1);
        EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
        // The id was taken before posting, because in the second round the handler already holds
        // another bill.
        g_posted.push_back(bill);
        if (tip) {
            EXPECT_NE(h->BillId, bill) << "a new bill after posting";
            EXPECT_EQ(h->GetBillStatus(), bsNormal);
        } else {
            EXPECT_EQ(h->BillId, bill) << "the posted bill is reopened";
            EXPECT_EQ(h->GetBillStatus(), bsAudited);
            EXPECT_TRUE(h->GetDetailDataSet()->ReadOnly());
            // The command checks the bill's state first: nothing is refilled and it stays disabled.
            auto* window = dynamic_cast<QWidget*>(h->GetFormIntf());
            auto* refBill = window->findChild<QAction*>("actRefBill");
            // The reference action is triggered while it may still be enabled; the check for an
            // empty list then shows that it neither asked nor complained.
            w->c.dialogs.clear();
            refBill->trigger();
            EXPECT_TRUE(w->c.dialogs.empty());
            EXPECT_FALSE(refBill->isEnabled()) << "a posted bill is not refilled";
        }
    }
}

TEST_F(BillPosting, RefusalsComeBeforeAnyServerCall) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    const TDateTime day = h->GetBillDataSet()->Value("BILLDATE").AsDateTime();
    // The whole part of a date is its day, so this is midnight of the day after the bill: 46026.6
    // becomes 46027. The bill lies before it at whatever hour it was made.
    const TDateTime begin(static_cast<double>(static_cast<int64_t>(day.value)) + 1);
    // The flag late moves the start of the period past the bill. The two status cases leave it
    // empty, so that the tip can come from the status alone.
    struct Case {
        TqxBillStatus status;
        bool late;
        std::string tip;
    } cases[] = {
        {bsAudited, false, "该单据已经审核，不能再次审核！"},
        {bsDiscarded, false, "该单据已经废弃，不能审核！"},
        {bsNormal, true, "制单日期不能小于本期开始日期'" + DateToStr(begin) + "'，请修改制单日期!"},
    };
    for (const auto& c : cases) {
        w->c.dialogs.clear();
        // Sets the status in the client alone; the new bill was not even saved.
        h->SetBillStatus(c.status);
        ClientConfig().PeromidBeginDate = c.late ? begin : EmptyDate();
        CountingPoster poster(h);
        EXPECT_THROW(poster.Execute(), EAbort);
        // A count of 0 proves that the refusal came from the client's own checks.
        EXPECT_EQ(poster.support.prepares, 0);
        EXPECT_EQ(LastTip(), c.tip);
    }
    // The loop ends with bsNormal as well, but this keeps the shared window usable when the cases
    // are changed.
    h->SetBillStatus(bsNormal);
}

TEST_F(BillPosting, ServerAnswersBecomeTheirQuestionsAndTips) {
    TqxBillActionHandler* h = Open("采购退货单");
    ASSERT_NE(h, nullptr);
    // A return beyond stock: the line's quantity cell.
    ClientConfig().CanNegtiveStock = false;
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    // Far more than the storehouse has; with negative stock forbidden the server has to refuse.
    AddLine(h, kCola, 100000, 1);
    h->SaveBill();
    const int64_t ret = h->BillId;
    h->PostBill();
    EXPECT_EQ(LastTip(), "“可口可乐”库存数量不够，请尝试用其它仓库出库！");
    auto* f = h->GetFormIntf();
    // The refusal also moves the cursor to the cell to be corrected, the quantity of the first
    // line.
    EXPECT_EQ(f->GetBillGrid()->currentIndex().column(), f->GetGridColumn("qty"));
    EXPECT_EQ(f->GetBillGrid()->currentIndex().row(), 0);
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    g_unposted.push_back(ret);

    // The list of goods short of stock speaks of goods and storehouses by name.
    std::vector<std::string> headers, cells;
    // Set up before the call below, which blocks until the list is closed. Headers and cells are
    // copied out and compared later, since the dialog is gone by then. Rejecting it makes the call
    // return false.
    OnModal<QDialog>([&](QDialog& d) {
        auto* grid = d.findChild<QTableView*>();
        for (int c = 0; grid && c < grid->model()->columnCount(); ++c) {
            headers.push_back(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            cells.push_back(grid->model()->index(0, c).data().toString().toStdString());
        }
        d.reject();
    });
    // No goods cache is passed, so the name in the list cannot come from the window's own goods.
    EXPECT_FALSE(Framework().GetBillSupportInterface().HintForNegativeStock(ret, nullptr, false));
    EXPECT_EQ(headers, (std::vector<std::string>{"商品编号", "商品名称", "仓库", "出库数量", "库存数量", "说明"}));
    // Fatal, because the lines after it index into the cells.
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_FALSE(cells[0].empty());
    EXPECT_EQ(cells[1], "可口可乐");
    EXPECT_EQ(cells[2], "总仓库");
    EXPECT_EQ(cells[3], "100000");

    // No cost price (none in the storehouse, no purchase price) and the cost input cancelled:
    // nothing posted, nothing said.
    ClientConfig().CanNegtiveStock = true;
    ASSERT_TRUE(h->NewBill());
    // Storehouse 10502 and goods 10305, whose recent price Prepare set to 0.
    Header(h, 10401, 10502);
    AddLine(h, 10305, 1, 1);
    h->SaveBill();
    w->c.dialogs.clear();
    bool asked = false;
    OnModal<QDialog>([&asked](QDialog& d) {
        asked = true;
        d.reject();
    });
    h->PostBill();
    // Without this flag the empty dialog list would also pass if the cost window had not come up
    // at all.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
    EXPECT_EQ(h->GetBillStatus(), bsNormal);
    g_unposted.push_back(h->BillId);

    // Over a vendor's payable limit: the question, and yes posts.
    TqxBillActionHandler* p = Open("采购单");
    ASSERT_TRUE(p->NewBill());
    // The vendor with the limit of 1; the bill comes to 2 x 30 = 60.
    Header(p, 10402, 1);
    AddLine(p, 10312, 2, 30);
    p->SaveBill();
    const int64_t over = p->BillId;
    w->c.dialogs.clear();
    p->PostBill();
    ASSERT_FALSE(w->c.dialogs.empty());
    // The first dialog is the one that matters here. The fixture's rule answers it with its first
    // button, which lets the posting go on.
    EXPECT_EQ(w->c.dialogs.front().Text, "此往来单位将会超出应付信用额度，是否继续？");
    EXPECT_EQ(p->GetBillStatus(), bsAudited) << "reopened after posting";
    g_posted.push_back(over);

    // A serial goods without its numbers: the client's save check refuses before the server is asked.
    ASSERT_TRUE(p->NewBill());
    Header(p, 10401, 1);
    // One phone and no serial number. The refusal comes while saving, so the bill gets no further
    // than the window and stays changed.
    AddLine(p, kPhone, 1, 2600);
    w->c.dialogs.clear();
    EXPECT_THROW(p->SaveBill(), EAbort);
    EXPECT_EQ(LastTip(), "序列号管理的商品数量与序列号明细不符，请核对！");
    EXPECT_TRUE(p->Modified());
    EXPECT_EQ(p->GetBillStatus(), bsNormal);
}

// A sale of 2 cola at 1.00 (they cost 1.80): with the setting on, posting asks
// first, naming the goods and their cost, and a no leaves the bill unposted; a yes
// posts it. With the setting off it posts without a question.
TEST_F(BillPosting, ASaleBelowCostAsksBeforeItPosts) {
    TqxBillActionHandler* h = Open("销售单");
    ASSERT_NE(h, nullptr);
    // Makes and saves the same sale each time and returns its id. It checks with EXPECT, because
    // ASSERT cannot be used where a value is returned.
    auto saved = [&] {
        EXPECT_TRUE(h->NewBill());
        Header(h, 10404, 1);
        AddLine(h, kCola, 2, 1);
        h->SaveBill();
        return h->BillId;
    };
    ClientConfig().TipWhenBelowCostPrice = true;
    const int64_t refused = saved();
    std::vector<std::string> headers, cells;
    OnModal<QDialog>([&](QDialog& d) {
        // The object name tells this list from the other modal windows that posting can open.
        EXPECT_EQ(d.objectName().toStdString(), "fmBelowCostPrice");
        auto* grid = d.findChild<QTableView*>();
        for (int c = 0; grid && c < grid->model()->columnCount(); ++c) {
            headers.push_back(grid->model()->headerData(c, Qt::Horizontal).toString().toStdString());
            cells.push_back(grid->model()->index(0, c).data().toString().toStdString());
        }
        d.reject();
    });
    {
        CountingPoster poster(h);
        poster.Execute();
        // Two calls although the answer is no, against one at the end of this test with the
        // setting off.
        EXPECT_EQ(poster.support.prepares, 2);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"商品编号", "商品名称", "单位", "数量", "折后单价", "成本价"}));
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[1], "可口可乐");
    EXPECT_EQ(cells[3], "2");
    // The price on the bill against the cost: 1.00 is below 1.80, which is what brings the
    // question up.
    EXPECT_EQ(cells[4], "1.00");
    EXPECT_EQ(cells[5], "1.80");
    EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
    EXPECT_EQ(h->GetBillStatus(), bsNormal) << "not posted";
    // Noted as unposted for the moment, so that the list is right even if the test stops before
    // the second attempt.
    g_unposted.push_back(refused);

    OnModal<QDialog>([](QDialog& d) { d.accept(); });
    h->PostBill();
    EXPECT_EQ(h->BillId, refused);
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << "posted after the yes";
    // Takes out the id noted above. It is still the last entry, as nothing was added in between;
    // another entry before this line would make it remove the wrong bill.
    g_unposted.pop_back();
    g_posted.push_back(refused);

    ClientConfig().TipWhenBelowCostPrice = false;
    const int64_t silent = saved();
    {
        CountingPoster poster(h);
        poster.Execute();
        EXPECT_EQ(poster.support.prepares, 1);
    }
    EXPECT_TRUE(w->c.dialogs.empty()) << LastTip();
    EXPECT_EQ(h->GetBillStatus(), bsAudited);
    g_posted.push_back(silent);
}

// Drives the model alone, without its window: numbers made from a range, refusals, renaming,
// import from text, and the choice of numbers for an outgoing line.
TEST_F(BillPosting, SerialWindowRulesAsAModel) {
    const std::unique_ptr<data::DataTable> table = test::SerialDetailTable();
    data::DataTable& serials = *table;
    TqxSequenceCodeModel m(stInput);
    m.SetDataSource(&serials);
    // Prefix, first, last and width: 8 to 11 padded to three digits gives SN008 to SN011, both
    // ends included.
    EXPECT_TRUE(m.AddRange("SN", 8, 11, 3, ""));
    std::vector<std::string> codes;
    for (int i = 0; i < m.Rows().RecordCount(); ++i) codes.push_back(m.Rows().RowValues(i)[0].AsString());
    EXPECT_EQ(codes, (std::vector<std::string>{"SN008", "SN009", "SN010", "SN011"}));
    EXPECT_EQ(m.FooterText(), "总共4个序列号");
    // Each step is kept as a function and run in the loop below, which checks three things for it:
    // the return value, the exact tip and the unchanged four rows. The cases show that a number is
    // trimmed before it is compared, that sn009 counts as SN009, that 1 to 100001 is one number
    // too many, and that a 101-character second line of a file keeps the good first line out as
    // well.
    struct Refused {
        std::function<bool()> step;
        std::string tip;
    } refused[] = {
        {[&] { return m.AddRange("X", 5, 4, 1, ""); }, "结束号不能小于起始号!"},
        {[&] { return m.AddRange("X", 1, 100001, 1, ""); }, "一次最多生成100000个序列号，请缩小开始号和结束号的范围!"},
        {[&] { return m.AddCode(" sn009 "); }, "序列号“sn009”已存在!"},
        {[&] { return m.AddCode("   "); }, "序列号不能为空!"},
        {[&] { return m.EditCode(0, " "); }, "序列号不能为空！\n(提示:按“ESC”键可恢复上次输入！)"},
        {[&] { return m.EditCode(0, "sn011"); }, "序列号“sn011”已存在!"},
        {[&] { return m.LoadFromText("A1\n" + std::string(101, 'x') + "\n"); },
         "文件第2行的序列号超过100个字符，没有导入任何序列号，请检查文件!"},
    };
    for (auto& r : refused) {
        w->c.dialogs.clear();
        EXPECT_FALSE(r.step());
        EXPECT_EQ(LastTip(), r.tip);
        EXPECT_EQ(m.Rows().RecordCount(), 4) << r.tip;
    }
    EXPECT_TRUE(m.EditCode(0, "SN007"));
    // Renaming to SN007 and back works because the first change frees the old number again.
    EXPECT_TRUE(m.EditCode(0, "SN008"));
    // A GBK file and a UTF-8 one; numbers already listed are skipped.
    EXPECT_TRUE(m.LoadFromText(text::Utf8ToGbk("甲001\r\nSN008\r\n\r\n")));
    EXPECT_TRUE(m.LoadFromText("乙002\n"));
    // The first file adds one number, as SN008 is listed already and the blank line does not
    // count, and the second adds one more: 4 + 1 + 1 = 6, in the order of import.
    EXPECT_EQ(m.Rows().RecordCount(), 6);
    EXPECT_EQ(m.Rows().RowValues(4)[0].AsString(), "甲001");
    EXPECT_EQ(m.Rows().RowValues(5)[0].AsString(), "乙002");
    // Nothing chosen: refused, the table untouched.
    serials.AppendRecord({Variant(int64_t(1)), Variant(), Variant(), Variant(), Variant(), Variant(), Variant(),
                          Variant(), Variant("OLD"), Variant(), Variant(int32_t(0))});
    // The outgoing kind offers numbers that exist and takes those selected; with its single row
    // switched off nothing is left to accept.
    TqxSequenceCodeModel out(stOutPut);
    out.SetDataSource(&serials);
    out.SetSelected(0, false);
    w->c.dialogs.clear();
    EXPECT_THROW(out.Accept(), EAbort);
    EXPECT_EQ(LastTip(), "请至少选择一个序列号");
    // The refusal comes before the old row is replaced, so a mistaken OK costs the line nothing.
    EXPECT_EQ(serials.RecordCount(), 1);
}

TEST_F(BillPosting, SerialNumbersAreCheckedPostedAndTakenOutAgain) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    // Entered with quantity 0, because for these goods the quantity follows from the numbers
    // picked.
    AddLine(h, kPhone, 0, 2600);
    TqxBillSequenceProcessor* p = h->GetSequenceProcessor();
    ASSERT_NE(p, nullptr);
    // The window: the quantity cell is entered through the serial numbers.
    IqxBillForm* form = h->GetFormIntf();
    const QModelIndex qty = form->GetBillGrid()->model()->index(0, form->GetGridColumn("QTY"));
    // Typing a quantity would let it drift away from the numbers, so the cell takes a double click
    // instead.
    EXPECT_FALSE(qty.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(qty.data(Qt::ToolTipRole).toString().toStdString(), "双击此处可录入序列号");
    // Accept on the model writes the numbers into the bill; accept on the dialog merely closes it.
    // Both are needed, in this order.
    OnModal<TfmSequenceCode>([](TfmSequenceCode& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "序列号生成");
        d.Model().AddRange("SN", 8, 11, 3, "");
        d.Model().Accept();
        d.accept();
    });
    // Stands for the user's double click and returns when the dialog is closed.
    emit form->GetBillGrid()->doubleClicked(qty);
    data::DataTable* detail = h->GetDetailDataSet();
    // Writing the quantity can leave the row in edit, and it has to be posted before it is read or
    // changed again.
    if (detail->InEdit()) detail->Post();
    EXPECT_EQ(detail->Value("QTY").AsDouble(), 4);
    // The exact quantity: 4.5 or 3.5 is not four numbers.
    for (auto [qty, ok] : std::vector<std::pair<double, bool>>{{3, false}, {4.5, false}, {3.5, false}, {4, true}}) {
        // The quantity is written straight into the table, past the locked cell, to reach the
        // check before saving. Rounding could turn 3.5 into 4 and cutting off the fraction 4.5
        // into 4, so both have to be refused against four numbers.
        detail->Edit();
        detail->SetValue("QTY", Variant(qty));
        detail->Post();
        w->c.dialogs.clear();
        if (ok) {
            EXPECT_NO_THROW(p->CheckSequenceBeforeSave()) << qty;
        } else {
            EXPECT_THROW(p->CheckSequenceBeforeSave(), EAbort) << qty;
            EXPECT_EQ(LastTip(), "序列号管理的商品数量与序列号明细不符，请核对！") << qty;
        }
    }
    // The same number on a second line.
    AddLine(h, kPhone, 0, 2600);
    // A table with the two columns for number and remark, passed to AddSequenceCodeFast, which
    // puts its rows on the current line, here the second one just added.
    data::DataTable codes("codes");
    codes.AddField("SEQUENCECODE", data::DataType::String, 100);
    codes.AddField("Remark", data::DataType::String, 100);
    codes.Open();
    codes.AppendRecord({Variant("SN009"), Variant()});
    p->AddSequenceCodeFast(codes);
    w->c.dialogs.clear();
    // SN009 is now on both phone lines. True means that a duplicate was found, and the tip names
    // the goods and the number.
    EXPECT_TRUE(p->CheckDuplicated());
    EXPECT_EQ(LastTip(), "商品“华为智能手机”的序列号“SN009”发生重复，请检查！");
    if (detail->InEdit()) detail->Post();
    // The second line deleted: its number goes with it.
    detail->Last();
    // Two steps: DeleteCurrentRecord deals with what belongs to the line, and Delete then removes
    // the row itself. Leaving out the second would keep an empty line in the bill.
    ASSERT_TRUE(h->DeleteCurrentRecord());
    detail->Delete();
    EXPECT_FALSE(p->CheckDuplicated());
    h->SaveBill();
    // Kept before posting for the last test, which counts this purchase's serial rows.
    g_purchase = h->BillId;
    h->PostBill();
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << LastTip();
    g_posted.push_back(g_purchase);

    // A return lists them and takes two.
    TqxBillActionHandler* r = Open("采购退货单");
    ASSERT_TRUE(r->NewBill());
    Header(r, 10401, 1);
    AddLine(r, kPhone, 0, 2600);
    TqxBillSequenceProcessor* rp = r->GetSequenceProcessor();
    std::vector<std::string> listed;
    // The stock may hold other phones, so the two wanted numbers are picked by their text and not
    // by position.
    OnModal<TfmSequenceCode>([&listed](TfmSequenceCode& d) {
        auto& rows = d.Model().Rows();
        for (int i = 0; i < rows.RecordCount(); ++i) {
            const std::string code = rows.RowValues(i)[0].AsString();
            listed.push_back(code);
            if (code == "SN008" || code == "SN009") d.Model().SetSelected(i, true);
        }
        d.Model().Accept();
        d.accept();
    });
    // The same entry as the double click on the cell, called directly on the processor.
    rp->OnQtyDblClick();
    for (const char* c : {"SN008", "SN009", "SN010", "SN011"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), c), listed.end()) << c;
    data::DataTable* rd = r->GetDetailDataSet();
    if (rd->InEdit()) rd->Post();
    // Two numbers taken, so the quantity is 2.
    EXPECT_EQ(rd->Value("QTY").AsDouble(), 2);
    // A second phone line is not offered the numbers the first one took.
    AddLine(r, kPhone, 0, 2600);
    std::vector<std::string> second;
    OnModal<TfmSequenceCode>([&second](TfmSequenceCode& d) {
        auto& rows = d.Model().Rows();
        for (int i = 0; i < rows.RecordCount(); ++i) second.push_back(rows.RowValues(i)[0].AsString());
        // Closed without a choice, so the second line stays without numbers and can be deleted
        // below.
        d.reject();
    });
    rp->OnQtyDblClick();
    for (const char* c : {"SN008", "SN009"})
        EXPECT_EQ(std::find(second.begin(), second.end(), c), second.end()) << c << " is on the first line";
    EXPECT_NE(std::find(second.begin(), second.end(), "SN010"), second.end());
    ASSERT_TRUE(r->DeleteCurrentRecord());
    rd->Delete();
    ASSERT_EQ(rd->RecordCount(), 1);
    rd->First();
    // The serial table shows the rows of one line at a time. After moving to the first line it has
    // to be filtered again before its rows are counted.
    rp->FilterSequenceDataSet();
    EXPECT_EQ(rp->GetSequenceDataSet()->RecordCount(), 2) << "the first line's numbers stay";
    // OK with none chosen keeps the line's numbers.
    OnModal<TfmSequenceCode>([](TfmSequenceCode& d) {
        for (int i = 0; i < d.Model().Rows().RecordCount(); ++i) d.Model().SetSelected(i, false);
        // The exception is caught inside the step, so the dialog can still be closed afterwards.
        EXPECT_THROW(d.Model().Accept(), EAbort);
        d.reject();
    });
    rp->OnQtyDblClick();
    EXPECT_EQ(rp->GetSequenceDataSet()->RecordCount(), 2);
    // Another storehouse clears them once; what is picked there stays.
    rd->Edit();
    // The numbers picked so far belong to the old storehouse, which is why they no longer fit the
    // line.
    rd->SetValue("DESTSTOREHOUSE_ID", Variant(int64_t(10502)));
    rd->Post();
    // Starts at -1 so that a dialog that did not open cannot be taken for one with no row ticked.
    // The steps set it to 0 and add one for each row whose fourth column is 1.
    int shown = -1;
    OnModal<TfmSequenceCode>([&shown](TfmSequenceCode& d) {
        shown = 0;
        for (int i = 0; i < d.Model().Rows().RecordCount(); ++i) shown += d.Model().Rows().RowValues(i)[3].AsInt() == 1;
        // This number is in no storehouse. The client takes it, so that the refusal has to come
        // from the server.
        d.Model().AddCode("X-1");
        d.Model().Accept();
        d.accept();
    });
    rp->OnQtyDblClick();
    EXPECT_EQ(shown, 0);
    OnModal<TfmSequenceCode>([&shown](TfmSequenceCode& d) {
        shown = 0;
        for (int i = 0; i < d.Model().Rows().RecordCount(); ++i) shown += d.Model().Rows().RowValues(i)[3].AsInt() == 1;
        d.reject();
    });
    rp->OnQtyDblClick();
    // The second opening finds X-1 still ticked: the change of storehouse clears once and not on
    // each opening.
    EXPECT_EQ(shown, 1) << "the new storehouse is recorded";
    // A number not in that storehouse is refused by the server.
    if (rd->InEdit()) rd->Post();
    r->SaveBill();
    w->c.dialogs.clear();
    r->PostBill();
    // The return fails, so none of the four purchased numbers has left the stock. The next
    // purchase builds on that.
    EXPECT_EQ(LastTip(), "单据审核失败：序列号“X-1”不在库存中！");
    // SN008 bought again.
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    AddLine(h, kPhone, 0, 2600);
    codes.Clear();
    // SN008 is still in stock from the first purchase, so buying it again has to be refused.
    codes.AppendRecord({Variant("SN008"), Variant()});
    h->GetSequenceProcessor()->AddSequenceCodeFast(codes);
    h->SaveBill();
    w->c.dialogs.clear();
    h->PostBill();
    EXPECT_EQ(LastTip(), "单据审核失败：序列号“SN008”已经在库存中！");
}

// Reads reference records from a plain table without a window or the server.
TEST_F(BillPosting, ReferenceRecordsTakeCheckedRowsAndPriceListsTheDefaultTaxRate) {
    data::DataTable t("lines");
    t.AddField("Checked", data::DataType::Integer);
    t.AddField("Id_", data::DataType::Int64);
    t.AddField("TaxRate", data::DataType::Double);
    t.AddField("DestStorehouse_Id", data::DataType::Int64);
    t.AddField("Made_Date", data::DataType::DateTime);
    t.Open();
    // The ticked row has neither storehouse nor date, to show what stands in for them. The second
    // row differs in not being ticked and must not be taken.
    t.AppendRecord({Variant(int32_t(1)), Variant(int64_t(1)), Variant(17.0), Variant(), Variant()});
    t.AppendRecord({Variant(int32_t(0)), Variant(int64_t(2)), Variant(17.0), Variant(int64_t(1)), Variant()});
    // Differs from the 17 in the rows, so the result shows where a rate came from: an order keeps
    // its own, a price list takes this one.
    ClientConfig().DefaultTaxRate = 13;
    for (auto [code, rate] : std::vector<std::pair<const char*, double>>{{"PurchaseOrder", 17}, {"PurchasePrice", 13}}) {
        TqxRefBillObject ref(code);
        ref.GetDetailList().FromDataSet(t);
        ASSERT_EQ(ref.GetDetailList().GetCount(), 1) << "unchecked rows stay";
        auto* line = ref.GetDetailList().GetObject(0);
        EXPECT_EQ(line->TaxRate, rate) << code;
        // A null storehouse becomes -1 and a null date 0. The table has no discount column at all,
        // and the rate then counts as 100, no discount.
        EXPECT_EQ(line->DestStorehouseId, -1);
        EXPECT_EQ(line->DiscRate, 100);
        EXPECT_EQ(line->MadeDate.value, 0);
    }
    // An index past the end gives null and does not throw.
    EXPECT_EQ(TqxRefBillObject("x").GetDetailList().GetObject(0), nullptr);
}

TEST_F(BillPosting, CopyingAnOrderTakesWhatIsLeftAndUnlocksPrices) {
    // A fresh window with the real line recalculation.
    ActionController().CloseAction("采购单", false);
    // Opened without the probe, because this test checks amounts that the real recalculation works
    // out. Just the goods cache is replaced, two lines below.
    TqxBillActionHandler* h = Open("采购单", false);
    ASSERT_NE(h, nullptr);
    IqxBillRecalc* recalc = h->QueryInterface<IqxBillRecalc>();
    // Makes sure that closing really got rid of the probe registered by earlier tests; with it,
    // none of the totals below would change.
    ASSERT_NE(recalc, &w->probe);
    h->RegisterInterface<IqxBillGoods>(&w->goods);
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    AddLine(h, 10312, 1, 1);
    // No: the bill stays as it was.
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    // Declining the question before the copy leaves the one line as it is.
    EXPECT_FALSE(h->RefBill("PurchaseOrder"));
    EXPECT_EQ(h->GetDetailDataSet()->RecordCount(), 1);
    EXPECT_EQ(h->GetDetailDataSet()->Value("GOODS_ID").AsInt64(), 10312);
    // Takes the answer of this test away again; SetUp sets the usual one for the next test.
    w->c.answer = nullptr;
    // The bill module's choice: the order's row, then its lines as they are ticked;
    // whether prices were locked is seen while the user chooses.
    int lockedWhileChoosing = -1;
    // Prepares the user's part of the copy and has to be called before RefBill. An id of 0
    // declines. Otherwise the row is found by the header ID_ and the text of the id, so neither
    // the order of the columns nor that of the rows matters.
    auto choose = [&](int64_t bill) {
        OnModal<QDialog>([bill, recalc, &lockedWhileChoosing](QDialog& d) {
            lockedWhileChoosing = recalc->GetPricesLocked() ? 1 : 0;
            if (bill == 0) {
                d.reject();
                return;
            }
            auto* grid = d.findChild<QTableView*>();
            QAbstractItemModel* m = grid->model();
            int idColumn = -1;
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->headerData(c, Qt::Horizontal).toString() == "ID_") idColumn = c;
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->index(r, idColumn).data().toString() == QString::number(bill))
                    grid->setCurrentIndex(m->index(r, idColumn));
            // Waits for the second window, the lines, and is set up before the first is accepted,
            // because that window opens right after.
            OnModal<QDialog>([](QDialog& lines) { lines.accept(); });
            d.accept();
        });
    };
    choose(kOrder);
    // With this switched on, the copy fills QTY2 with the stock of the goods. It is switched off
    // again so that the rest of the test runs as before.
    h->GetBillConfig()->ShowStock = true;
    ASSERT_TRUE(h->RefBill("PurchaseOrder"));
    h->GetBillConfig()->ShowStock = false;
    // The lock keeps the order's prices from being recalculated while they are written into the
    // line.
    EXPECT_EQ(lockedWhileChoosing, 1) << "an order's prices are locked while it is copied";
    EXPECT_FALSE(recalc->GetPricesLocked()) << "unlocked when the copy ends";
    data::DataTable* d = h->GetDetailDataSet();
    ASSERT_EQ(d->RecordCount(), 1) << "the line other bills took over whole is not taken again";
    ASSERT_TRUE(d->Locate("REFBILLDETAIL_ID", Variant(kOrderLine)));
    // 7 of 10 taken: 3 at the order's prices, the rest recalculated from the total.
    EXPECT_EQ(d->Value("QTY").AsDouble(), 3);
    // The raw value counts ten-thousandths: 315900 is 31.59, which is 3 x 10.53.
    EXPECT_EQ(d->Value("TOTALMONEY").AsCurrency(), Currency::FromRaw(315900));
    EXPECT_EQ(d->Value("TAXPRICE").AsCurrency(), Currency::FromRaw(105300));
    EXPECT_EQ(d->Value("TAXRATE").AsDouble(), 17);
    EXPECT_EQ(d->Value("DISCPRICE").AsCurrency(), Currency::FromInt(9));
    EXPECT_EQ(d->Value("DISCRATE").AsDouble(), 90);
    // 4.59 of tax, that is 31.59 less 3 x 9 = 27.
    EXPECT_EQ(d->Value("TAX").AsCurrency(), Currency::FromRaw(45900));
    EXPECT_EQ(d->Value("REFBILL_ID").AsInt64(), kOrder);
    EXPECT_EQ(d->Value("REMARK1").AsString(), "r1");
    EXPECT_TRUE(d->IsNull("BATCH_ID"));
    EXPECT_TRUE(d->IsNull("MADE_DATE"));
    auto stock = Framework().GetBaseInfoInterface().GetGoodsStockInfo(kCola, 1, h->GetStockCheckDate(), 0, 0);
    ASSERT_TRUE(stock);
    // The order line had 7 in QTY2, the quantity taken; in the copied line the field shows the
    // stock of storehouse 1 instead.
    EXPECT_EQ(d->Value("QTY2").AsDoubleDef(-1), stock->Qty) << "the stock shown after the copy";
    // Unlocked: a new quantity, then a new price, are recalculated.
    d->Edit();
    d->SetValue("QTY", Variant(5.0));
    d->Post();
    // 5 x 10.53 = 52.65, so the discount and the tax of the order still apply to the new quantity.
    EXPECT_EQ(d->Value("TOTALMONEY").AsCurrency(), Currency::FromRaw(526500));
    d->Edit();
    d->SetValue("PRICE", Variant(Currency::FromInt(20)));
    d->Post();
    EXPECT_EQ(d->Value("TOTALMONEY").AsCurrency(), Currency::FromRaw(1053000)) << "5 x 20 x 90% x 1.17";
    d->Edit();
    d->SetValue("PRICE", Variant(Currency::FromInt(10)));
    // Back to 3 pieces at price 10, so that the bill posted below takes exactly what the order has
    // left. The last test counts on 7 + 3.
    d->SetValue("QTY", Variant(3.0));
    d->Post();
    EXPECT_EQ(d->Value("TOTALMONEY").AsCurrency(), Currency::FromRaw(315900));
    EXPECT_FALSE(d->Locate("REFBILLDETAIL_ID", Variant(kTakenLine))) << "nothing is left of it, not a made-up 1";
    EXPECT_EQ(h->GetBillDataSet()->Value("REFBILL_ID").AsInt64(), kOrder);
    EXPECT_EQ(h->GetBillDataSet()->Value("REMARK").AsString(), "调用单据\"CD-P-12001");
    h->SaveBill();
    g_orderCopy = h->BillId;
    h->PostBill();
    EXPECT_EQ(h->GetBillStatus(), bsAudited) << LastTip();
    g_posted.push_back(g_orderCopy);

    // A completed order gives its whole quantity and is not referred to.
    ASSERT_TRUE(h->NewBill());
    AddLine(h, kCola, 1, 1);
    // The completed order is built by hand from two small tables, without the choosing windows,
    // and copied through the two handler methods directly.
    data::DataTable head("head"), lines("lines");
    head.AddField("Id_", data::DataType::Int64);
    head.AddField("RefCompleted", data::DataType::Integer);
    head.Open();
    head.AppendRecord({Variant(kDoneOrder), Variant(int32_t(1))});
    head.First();
    lines.AddField("Checked", data::DataType::Integer);
    for (const char* f : {"Qty", "Qty2"}) lines.AddField(f, data::DataType::Double);
    for (const char* f : {"Price", "TaxPrice"}) lines.AddField(f, data::DataType::Currency);
    lines.Open();
    // Ten ordered and 7 taken, as in the open order, so the different result comes from
    // RefCompleted alone.
    lines.AppendRecord({Variant(int32_t(1)), Variant(10.0), Variant(7.0), Variant(Currency::FromInt(10)),
                        Variant(Currency::FromRaw(105300))});
    TqxRefBillObject done("PurchaseOrder");
    done.GetBillObject().FromDataset(head);
    done.GetDetailList().FromDataSet(lines);
    // The header comes first, then the prices, which go into the current line, the one AddLine has
    // just made.
    h->DoRefCopyBillFields(&done, "PurchaseOrder");
    h->DoRefCopyDetailPrices(done.GetDetailList().GetObject(0), "PurchaseOrder");
    EXPECT_EQ(h->GetDetailDataSet()->Value("QTY").AsDouble(), 10);
    // 10 x 10.53 = 105.30, the whole quantity and not the 3 left over.
    EXPECT_EQ(h->GetDetailDataSet()->Value("TOTALMONEY").AsCurrency(), Currency::FromRaw(1053000));
    EXPECT_TRUE(h->GetBillDataSet()->IsNull("REFBILL_ID"));

    // The next new bill of the window recalculates too (the filled one is left unsaved).
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    // The changed bill is given up with the answer No, and the lock state must not be carried over
    // to the new one.
    ASSERT_TRUE(h->NewBill());
    w->c.answer = nullptr;
    AddLine(h, kCola, 2, 1);
    d = h->GetDetailDataSet();
    d->Edit();
    d->SetValue("TAXRATE", Variant(0.0));
    d->SetValue("DISCRATE", Variant(100.0));
    d->SetValue("PRICE", Variant(Currency::FromInt(4)));
    d->Post();
    // 2 x 4 with no discount and no tax. AddLine suspends the recalculation, so the total is
    // reworked by this later edit.
    EXPECT_EQ(d->Value("TOTALMONEY").AsCurrency(), Currency::FromInt(8));
    // A price list is copied with prices unlocked (the user declines here).
    lockedWhileChoosing = -1;
    choose(0);
    EXPECT_FALSE(h->RefBill("PurchasePrice"));
    // The value 0 also proves that the dialog came up, as it was set to -1 before.
    EXPECT_EQ(lockedWhileChoosing, 0);
    EXPECT_FALSE(recalc->GetPricesLocked());
}

TEST_F(BillPosting, SerialRowsOfAReferenceLineAreCopiedByName) {
    TqxBillActionHandler* h = Open("采购退货单");
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    AddLine(h, kPhone, 3, 2600);
    const int64_t line = h->GetDetailDataSet()->Value("ID_").AsInt64();
    h->DoRefCopySequenceDetail(10968, line);
    data::DataTable* s = h->GetSequenceProcessor()->GetSequenceDataSet();
    // The table may be narrowed to one line; without the filter, rows attached to a wrong line
    // would show up in the count.
    s->SetFiltered(false);
    ASSERT_EQ(s->RecordCount(), 3);
    for (int i = 0; i < 3; ++i) {
        s->MoveTo(i);
        // Line, bill, goods and storehouse must be those of the new bill, while the number itself
        // is taken over from the source.
        EXPECT_EQ(s->Value("BILLDETAILID").AsInt64(), line);
        EXPECT_EQ(s->Value("BILLID").AsInt64(), h->BillId);
        EXPECT_EQ(s->Value("GOODSID").AsInt64(), kPhone);
        EXPECT_EQ(s->Value("STOREHOUSEID").AsInt64(), 1);
        EXPECT_EQ(s->Value("SEQUENCECODE").AsString().rfind("86000000000000", 0), 0u);
    }
}

// The server stops right after it posted a purchase, so reopening the bill fails:
// the window says the bill was posted and what failed after, never that the post
// failed. The server is back for the tests after.
TEST_F(BillPosting, AFailureAfterThePostSaysTheBillWasPosted) {
    TqxBillActionHandler* h = Open("采购单");
    ASSERT_TRUE(h->NewBill());
    Header(h, 10401, 1);
    AddLine(h, 10312, 1, 30);
    h->SaveBill();
    const int64_t bill = h->BillId;
    // The real posting runs first and the server is stopped after it has returned. The bill is
    // then posted for good, and the next call to the server fails.
    struct StopAfterPost : CountingSupport {
        using CountingSupport::CountingSupport;
        bool stopped = false;
        void PostBill(const TqxBillPostInfo& i) override {
            CountingSupport::PostBill(i);
            stopped = w->env.server.Stop() == 0;
        }
    };
    // A poster of its own, because CountingPoster is tied to its member of type CountingSupport
    // and would not use the overridden PostBill.
    struct Poster : TqxBillPoster {
        explicit Poster(TqxBillActionHandler* h) : TqxBillPoster(h), support(Framework().GetBillSupportInterface()) {}
        StopAfterPost support;

    protected:
        IqxBillSupport& BillSupport() override { return support; }
    } poster(h);
    w->c.dialogs.clear();
    // Must not throw: what goes wrong after the posting is shown as a tip.
    poster.Execute();
    ASSERT_TRUE(poster.support.stopped);
    ASSERT_FALSE(w->c.dialogs.empty());
    EXPECT_EQ(w->c.dialogs.back().Text.rfind("单据已审核，但重新打开单据失败：", 0), 0u) << LastTip();
    // The whole list is searched, since an earlier dialog with the wrong message would be hidden
    // behind the last one.
    for (const auto& d : w->c.dialogs) EXPECT_EQ(d.Text.find("单据审核失败"), std::string::npos) << d.Text;
    g_posted.push_back(bill);
    // The last test stops the server itself and expects 0 from that, so it has to be running
    // again.
    ASSERT_TRUE(w->env.server.Restart());
}

TEST_F(BillPosting, AfterTheServerStopsTheDatabaseAgrees) {
    // The database file is read directly below, which waits until the server has closed.
    ASSERT_EQ(w->env.server.Stop(), 0);
    // A fifth row would mean that the number of the deleted second line had been saved with the
    // bill.
    EXPECT_EQ(Query(w->Db(), "SELECT COUNT(*) FROM SEQUENCEDETAIL WHERE BILLID = " + std::to_string(g_purchase))
                  .AsInt64(),
              4);
    // Still four, each of them once: the refused return took nothing out, and the refused second
    // purchase of SN008 put nothing in.
    EXPECT_EQ(Query(w->Db(), "SELECT COUNT(*) FROM SEQUENCESTOCK WHERE GOODSID = 10310 AND STOREHOUSEID = 1 AND "
                             "SEQUENCECODE IN ('SN008', 'SN009', 'SN010', 'SN011')")
                  .AsInt64(),
              4);
    // Status 1 is posted and 0 is not. The ids were gathered as the tests went on, so a failure
    // names the bill.
    for (int64_t bill : g_posted)
        EXPECT_EQ(Query(w->Db(), "SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(bill)).AsInt64(), 1) << bill;
    for (int64_t bill : g_unposted)
        EXPECT_EQ(Query(w->Db(), "SELECT BILLSTATUS FROM BILL WHERE ID_ = " + std::to_string(bill)).AsInt64(), 0) << bill;
    // 7 taken before the tests and 3 by the copied purchase, which makes the order line fully
    // taken.
    EXPECT_EQ(Query(w->Db(), "SELECT QTY2 FROM BILLDETAIL WHERE ID_ = 12002").AsDouble(), 10);
    // The copy is stored with its link to the order line and with the remark brought over from it.
    EXPECT_EQ(Query(w->Db(), "SELECT COUNT(*) FROM BILLDETAIL WHERE BILL_ID = " + std::to_string(g_orderCopy) +
                                 " AND REFBILLDETAIL_ID = 12002 AND REMARK1 = 'r1'")
                  .AsInt64(),
              1);
}
