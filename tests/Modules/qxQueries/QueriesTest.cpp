// The query module on the client against one real qxServer (demo account set):
// every query of the menus runs for the demo year and its footer sums equal the
// server's dataset summed here; the bill search finds a purchase the test
// entered and opens it in the bill window; a customer's statement ends on the
// customer's balance; a summary row opens its detail; cost columns are masked
// without the cost right; the quick export writes the grid as it shows it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "ClientTestSupport.h"
#include "fuQueryAction.h"
#include "fuTreeQueryAction.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBillAction.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxEditStyles.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxQueryAction.h"
#include "qxRemoteDataAdapter.h"
#include "qxExportClasses.h"
#include "qxWorkbook.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
// Must equal the ID_ that Prepare writes as a literal in its INSERT, because the search test
// locates the bill by this constant. Change the two together.
constexpr int64_t kTestPurchase = 19901;
// A partner of the demo data whose balance and sales two different reports must agree on. It is
// not the partner of the purchase Prepare inserts, which is 10401.
constexpr int64_t kCustomer = 10408;

// Handed to RunningServer as a callback with the server's directory. It writes straight into the
// Firebird file, so the rows bypass the client's entry windows and the ids are fixed. The search
// test relies on the purchase's type 41, status 0, shop 2 and partner 10401, and the balance test
// on supplier 19951.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // A purchase entered but not posted, to be found by its code.
    fb::Statement(tr,
                  "INSERT INTO BILL (ID_, CD_, MD_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, "
                  "DESTSTOREHOUSE_ID, SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, CURMONEY, LEFTMONEY, "
                  "REMARK) VALUES (19901, '2026-03-02 09:00:00', '2026-03-02 09:00:00', 'CG-TEST-QUERY-01', "
                  "'2026-03-02 09:00:00', 41, 0, 1, 1, 2, 0, 10002, 10401, 88, 0, 88, '查询测试')")
        .Execute();
    // A supplier added with nothing owed (no balance row yet).
    fb::Statement(tr,
                  "INSERT INTO PARTNER (ID_, CD_, MD_, NAME_, PY_, CODE_, PARTNERCLASS_ID, PARTNERTYPE, STOPED, POSINDEX) "
                  "VALUES (19951, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '新来供应商', 'XLGYS', 'G951', 10211, 0, 0, 99)")
        .Execute();
    // Both inserts share one transaction, so until this commit no other connection, the server's
    // included, can see either row.
    tr.Commit();
}

// Member order matters: env is constructed before c and destroyed after it, so the client goes
// away while the server object still exists. The constructor body runs after both, puts the query
// module and the configuration into the client directory, and only then logs in with env's server.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    World() {
        fs::copy_file(QX_QUERIES_MODULE, c.client / "qxQueries.so");
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
    }
};

// A pointer rather than an object, so that the server and client are built when the suite starts
// and not during static initialisation, before main has run.
World* w = nullptr;

class Queries : public ::testing::Test {
protected:
    // One World serves the whole suite, so tests share the server, the login, the edit styles and
    // the file dialog hook. A test that changes one of these has to put it back, and it closes its
    // windows at the end for the same reason.
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Several tests assert that no dialog appeared or look for a certain text, so messages left by
    // the previous test must not be counted here.
    void SetUp() override { w->c.dialogs.clear(); }
};

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// Opens a query window by its menu caption and returns its form. A failure is recorded here and
// null returned, so callers follow with ASSERT_NE to stop before using the pointer. An exception
// becomes a test failure that quotes the last dialog, which usually names the cause better than
// the exception does.
TfmQueryAction* Open(const std::string& caption) {
    try {
        EXPECT_TRUE(ActionController().ExecuteAction(caption)) << caption;
    } catch (const std::exception& e) {
        // back() on an empty container is undefined, hence the check for a dialog before its text
        // is read.
        ADD_FAILURE() << caption << ": " << e.what() << " " << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
        return nullptr;
    }
    auto* h = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler(caption));
    EXPECT_NE(h, nullptr) << caption;
    // The cast gives null when the action's form is not a query form, so the caller's ASSERT_NE
    // covers that case as well as a missing handler.
    return h ? dynamic_cast<TfmQueryAction*>(h->GetActionForm()) : nullptr;
}

// Fills in the dates and runs the window's own query action, so the window builds its conditions
// itself. The last day is 31 December here, while Year hands the procedures 1 January 2027, the
// day after it.
void RunYear(TfmQueryAction& f) {
    f.edBeginDate->setDate(QDate(2026, 1, 1));
    f.edEndDate->setDate(QDate(2026, 12, 31));
    EXPECT_TRUE(f.ExecuteAction(f.actQuery));
}

QVariant Footer(TfmQueryAction& f, const char* field) {
    const int c = f.gdQuery->ColumnByField(field);
    if (c < 0) return QVariant();
    return f.gdQuery->Model().headerData(c, Qt::Horizontal, ui::GridFooterRole);
}

// The dataset straight from the query service.
std::unique_ptr<data::DataTable> Direct(const std::string& dataSet, bool bySP,
                                        const std::function<void(TqxQueryParamObject&)>& params) {
    // Fetches the dataset without a window, to have figures that the grid had no part in. Each
    // call uses its own table and adapter, so a result stays valid after the window it is compared
    // with has closed.
    auto t = std::make_unique<data::DataTable>(dataSet);
    data::RemoteDataAdapter a(*Framework().GetROQueryService());
    // The two server calls differ in how the dataset is produced, so bySP has to match the
    // dataset: the P_REPORT_ names in this suite go through the procedure call.
    a.SetGetDataCall(bySP ? "ExecuteQueryBySP" : "ExecuteQuery");
    TqxQueryParamObject p;
    // An empty std::function throws when called. The case of 往来账超期报警 passes {} for its conditions,
    // and this check lets it run without them.
    if (params) params(p);
    a.GetDataCall().SetParam("ADataSetName", Variant(dataSet));
    a.GetDataCall().SetParamValue("AParamList", p.BuildParamList().Value);
    a.Fill(*t);
    return t;
}

// Adds a field over the rows and skips nulls, so a null counts as 0. A field that is not found has
// a negative index, the loop then never starts and the result is 0; the footer's validity check is
// what catches a misspelt name.
double Sum(data::DataTable& t, const char* field) {
    const int f = t.FindField(field);
    double s = 0;
    for (int i = 0; f >= 0 && i < t.RecordCount(); ++i)
        if (const Variant& v = t.RowValues(i).at(static_cast<size_t>(f)); !v.IsEmptyOrNull()) s += v.AsDouble();
    return s;
}

using Params = std::function<void(TqxQueryParamObject&)>;

// Procedure reports of the year over the whole tree, as a list.
Params Year(std::vector<std::pair<const char*, int>> flags = {}) {
    // The closure keeps its own copy of flags because it runs long after Year has returned.
    // ENDDATE is the day after the period, so bills dated 31 December with a time of day still lie
    // before it.
    return [flags](TqxQueryParamObject& p) {
        p.AddParamMap("STARTDATE", pcEqual, Variant(Day(2026, 1, 1)));
        p.AddParamMap("ENDDATE", pcEqual, Variant(Day(2027, 1, 1)));
        p.AddParamMap("TREE_ID", pcEqual, Variant(int64_t(-1)));
        p.AddParamMap("LINEMODE", pcEqual, Variant(int32_t(1)));
        for (auto [name, value] : flags) p.AddParamMap(name, pcEqual, Variant(int32_t(value)));
    };
}

// Column conditions: the year on a date column, the shop, and more.
Params Columns(const char* date, const char* shop, std::vector<std::pair<const char*, Variant>> more = {}) {
    // Everything is captured by value, as the conditions are applied later by Direct. A null date
    // or shop leaves that condition out: Columns(nullptr, "H.SHOP_ID") yields the single condition
    // that H.SHOP_ID equals 2.
    return [=](TqxQueryParamObject& p) {
        if (date) p.AddBetweenMap(date, Day(2026, 1, 1), Day(2026, 12, 31));
        if (shop) p.AddParamMap(shop, pcEqual, Variant(int64_t(2)));
        for (const auto& [name, value] : more) p.AddParamMap(name, pcEqual, value);
    };
}

// Sales statistics take in returns as well as sales, both wholesale and retail. kPurchase differs
// in this: it switches the returns off, and they are covered by kPurchaseReturn alone.
const std::vector<std::pair<const char*, int>> kSale = {
    {"INCLUDESALEBILL", 1}, {"INCLUDESALERETURNBILL", 1}, {"INCLUDERETAILBILL", 1}, {"INCLUDERETAILRETURNBILL", 1}};
const std::vector<std::pair<const char*, int>> kSaleReturn = {
    {"INCLUDESALEBILL", 0}, {"INCLUDESALERETURNBILL", 1}, {"INCLUDERETAILBILL", 0}, {"INCLUDERETAILRETURNBILL", 1}};
const std::vector<std::pair<const char*, int>> kPurchase = {{"INCLUDEPURCHASEBILL", 1}, {"INCLUDEPURCHASERETURNBILL", 0}};
const std::vector<std::pair<const char*, int>> kPurchaseReturn = {{"INCLUDEPURCHASEBILL", 0},
                                                                  {"INCLUDEPURCHASERETURNBILL", 1}};

// The cost styles as a user without the cost right has them ("***"), or back.
void MaskCosts(bool mask) {
    // The map outlives the call, so the formats saved by MaskCosts(true) are there for the later
    // MaskCosts(false). Calls must alternate, masking first: a second true would save "***" as the
    // format to restore, and a false without a true before it would set an empty one.
    static std::map<std::string, QString> kept;
    for (const char* name : {"StyleCostPrice", "StyleCostSum", "StyleProfitRate"}) {
        auto* s = dynamic_cast<ui::SpinEditStyle*>(Framework().GetAppHost()->GetEditStyle(name));
        // A style that is missing or is not a spin edit style gives null here and is left as it
        // is.
        if (!s) continue;
        if (mask) kept[name] = s->DisplayFormat;
        s->DisplayFormat = mask ? QString("***") : kept[name];
    }
}

// One window and the dataset it should match. params must describe the same period and filters as
// the window's defaults plus RunYear, or the sums differ for no fault of the window. rows set to
// false means that the demo year need not have rows; it does not require the result to be empty,
// and the footer sums are compared all the same.
struct Case {
    const char* caption;
    const char* dataSet;
    bool bySP;
    Params params;
    std::vector<const char*> sums;
    bool rows;  // the demo year has rows
};

}  // namespace

// Each case opens its window, runs it, fetches the same dataset directly, compares the sums and
// closes the window. An ASSERT leaves the whole test, so the cases after it do not run, while an
// EXPECT lets the loop go on; SCOPED_TRACE names the case in either message.
TEST_F(Queries, EveryQueryRunsForTheDemoYearWithFooterSumsOfTheServersDataset) {
    const std::vector<Case> cases = {
        {"单据查询", "BillSearch", false, Columns("BILLDATE", "SRCSHOP_ID"), {"TOTALMONEY", "LEFTMONEY"}, true},
        {"库存数量查询", "P_REPORT_STOCK", true, Year(), {"QTY", "COSTSUM", "INQTY"}, true},
        {"库存分布查询", "P_REPORT_STOCK_DISTTRIBUTE", true, Year(), {"QTY", "COSTSUM", "OUTQTY"}, true},
        {"商品保质期查询", "P_REPORT_GOODSOVERDATE", true, Year(), {"QTY"}, false},
        {"商品库存上下限报警", "STOCKWARNINALLSTOREHOUSE", false, Columns(nullptr, "H.SHOP_ID"), {"QTY"}, false},
        {"单位应收应付查询", "P_REPORT_PARTNERACCOUNT", true, Year(), {"RECIEVE", "PAY", "DEBIT"}, true},
        {"往来单位信用额度报警", "PartnerAccountWarn", false, Columns(nullptr, "A.SHOP_ID"), {"REMAIN"}, false},
        {"往来账超期报警", "OverLimitDayWarn", true, {}, {"LEFTMONEY"}, false},
        {"单据结算查询", "BILLPAYMENT", false, Columns("BILL.BILLDATE", "BILL.SRCSHOP_ID"), {"TOTALMONEY", "LEFTMONEY"}, true},
        {"采购订单统计", "ORDERBILL", false, Columns("BILLDATE", "SRCSHOP_ID", {{"BILLTYPE_ID", Variant(int64_t(106))}}),
         {"TOTALMONEY", "LEFTQTY"}, false},
        {"销售订单统计", "ORDERBILL", false, Columns("BILLDATE", "SRCSHOP_ID", {{"BILLTYPE_ID", Variant(int64_t(108))}}),
         {"TOTALMONEY", "LEFTQTY"}, false},
        {"采购统计(按商品)", "P_REPORT_PURCHASE_GOODS", true, Year(kPurchase), {"QTY", "SUM_WITHTAX"}, true},
        {"采购统计(按供应商)", "P_REPORT_PURCHASE_VENDOR", true, Year(kPurchase), {"QTY", "TOTALMONEY"}, true},
        {"采购退货统计(按商品)", "P_REPORT_PURCHASERETURN_GOODS", true, Year(kPurchaseReturn), {"QTY", "SUM_WITHTAX"},
         true},
        {"采购退货统计(按供应商)", "P_REPORT_PURCHASERETURN_PARTNER", true, Year(kPurchaseReturn), {"TOTALMONEY"}, true},
        {"销售统计(按商品)", "P_REPORT_SALE_GOODS", true, Year(kSale), {"SALE_COUNT", "SUM_WITHTAX", "SUM_COST"}, true},
        {"销售统计(按客户)", "P_REPORT_SALE_CUSTOMER", true, Year(kSale), {"SUM_WITHDISCOUNT", "PROFIT"}, true},
        {"销售统计(按仓库)", "P_REPORT_SALE_STOREHOUSE", true, Year(kSale), {"SALE_COUNT", "SUM_SALE"}, true},
        {"销售统计(按单据)", "SALEREPORT_BILL", false, Columns("BILLDATE", "SRCSHOP_ID"), {"MONEY", "COSTSUM"}, true},
        {"销售退货统计(按商品)", "P_REPORT_SALERETURN_GOODS", true, Year(kSaleReturn), {"SALE_COUNT", "SUM_WITHTAX"},
         true},
        {"销售退货统计(按客户)", "P_REPORT_SALERETURN_PARTNER", true, Year(kSaleReturn), {"SUM_WITHTAX"}, true},
        {"现金银行余额表", "P_REPORT_CASHBANK", true, Year(), {"DEBIT", "CREDIT", "REMAIN"}, true},
        {"费用统计表", "P_REPORT_FEE", true, Year(), {"DEBIT"}, false},
        {"每日经营状况表", "P_REPORT_BUSINESSPERDAY", true, Year(), {"SALEMONEY", "PURCHASEMONEY"}, true},
        {"报损单统计", "P_REPORT_LOSS", true, Year(), {"QTY", "TOTALMONEY"}, true},
        {"报溢单统计", "P_REPORT_OVERFLOW", true, Year(), {"QTY", "TOTALMONEY"}, false},
        {"调拨单统计", "P_REPORT_MOVEGOODS", true, Year(), {"QTY", "TOTALMONEY"}, true},
        {"往来单位回款统计", "P_REPORT_BACKMONEYBYPARTNER", true, Year(), {"CREDIT"}, true},
        {"职员回款统计", "P_REPORT_BACKMONEYBYEMPLOYEE", true, Year(), {"CREDIT"}, true},
        {"职员创利统计", "P_REPORT_PROFIT_EMPLOYEE", true, Year(kSale), {"SUM_WITHTAX", "PROFIT"}, true},
        {"销售优惠统计(按客户)", "SALEGIVEUPBYPARTNER", false, Columns("BILLDATE", "SRCSHOP_ID"), {"GIVEUPMONEY"}, false},
        {"销售优惠统计(按职员)", "SALEGIVEUPBYEMPLOYEE", false, Columns("BILLDATE", "SRCSHOP_ID"), {"GIVEUPMONEY"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TfmQueryAction* f = Open(c.caption);
        ASSERT_NE(f, nullptr);
        // isVisibleTo(f) asks whether the date panel would show if the form were shown, so the
        // answer does not depend on the form being on screen. Windows without dates are queried as
        // they open.
        if (f->plDateInput->isVisibleTo(f)) RunYear(*f);
        else EXPECT_TRUE(f->ExecuteAction(f->actQuery));
        EXPECT_TRUE(w->c.dialogs.empty()) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
        // A message from one case has been reported by now; left in place, it would fail the
        // following cases too.
        w->c.dialogs.clear();
        ASSERT_TRUE(f->cdsQuery.Active());
        auto direct = Direct(c.dataSet, c.bySP, c.params);
        if (c.rows) {
            EXPECT_GT(direct->RecordCount(), 0);
            EXPECT_GT(f->gdQuery->FilteredCount(), 0);
        }
        for (const char* s : c.sums) {
            const QVariant shown = Footer(*f, s);
            ASSERT_TRUE(shown.isValid()) << s;
            // Both sides add doubles, possibly in a different order, so they are compared to
            // within half a cent and not for equality.
            EXPECT_NEAR(shown.toDouble(), Sum(*direct, s), 0.005) << s;
            // Under its column: "合计:" and the sum in the column's format.
            const QString text = f->gdQuery->FooterText(f->gdQuery->ColumnByField(s));
            EXPECT_TRUE(text.startsWith(QString::fromUtf8("合计:"))) << s << " " << text.toStdString();
        }
        // The label under the grid uses a full-width colon, while the sums under the columns use
        // an ASCII one. The two prefixes are not interchangeable.
        const auto* footer = f->findChild<QLabel*>("lbFooter");
        ASSERT_NE(footer, nullptr);
        EXPECT_TRUE(footer->text().startsWith(QString::fromUtf8("共计："))) << footer->text().toStdString();
        ActionController().CloseAction(c.caption, true);
    }
}

TEST_F(Queries, BillSearchFindsTheEnteredPurchaseByCodeTypeAndStatusAndOpensIt) {
    TfmQueryAction* f = Open("单据查询");
    ASSERT_NE(f, nullptr);
    // Typed in lower case and without its ends, the text still has to find CG-TEST-QUERY-01, so
    // the search must ignore case and match inside the code.
    f->findChild<QLineEdit*>("edBillCode")->setText("test-query");
    f->findChild<TkzBaseInfoEdit*>("edBillType")->SetEditValue(Variant(int64_t(41)));
    auto* status = f->findChild<QComboBox*>("edBillStatus");
    // Chosen by the status stored with the entry and not by its position in the list, so the test
    // does not depend on the order of the entries.
    status->setCurrentIndex(status->findData(0));
    RunYear(*f);
    ASSERT_EQ(f->cdsQuery.RecordCount(), 1);
    EXPECT_EQ(f->cdsQuery.Value("BILLID").AsInt64(), kTestPurchase);
    EXPECT_EQ(f->cdsQuery.Value("PARTNERNAME").AsString(), "北京饮料批发有限公司");
    // Another status or type finds nothing.
    status->setCurrentIndex(status->findData(1));
    RunYear(*f);
    EXPECT_EQ(f->cdsQuery.RecordCount(), 0);
    status->setCurrentIndex(status->findData(0));
    // The inserted bill has type 41, so with 109 and the other conditions unchanged the result
    // must be empty.
    f->findChild<TkzBaseInfoEdit*>("edBillType")->SetEditValue(Variant(int64_t(109)));
    RunYear(*f);
    EXPECT_EQ(f->cdsQuery.RecordCount(), 0);
    // A partner's bills of the year.
    f->findChild<TkzBaseInfoEdit*>("edBillType")->SetEditValue(Variant::Null());
    f->findChild<QLineEdit*>("edBillCode")->clear();
    // This 0 is a position, the first entry of the list, unlike findData(0) above, which looks for
    // the entry holding status 0.
    status->setCurrentIndex(0);
    f->findChild<TkzBaseInfoEdit*>("edPartner")->SetEditValue(Variant(int64_t(10401)));
    RunYear(*f);
    // Without a row the loop below would check nothing and still pass.
    ASSERT_GT(f->cdsQuery.RecordCount(), 0);
    for (int i = 0; i < f->cdsQuery.RecordCount(); ++i)
        EXPECT_EQ(f->cdsQuery.RowValues(i).at(static_cast<size_t>(f->cdsQuery.FieldIndex("PARTNER_ID"))).AsInt64(),
                  10401);
    ASSERT_TRUE(f->cdsQuery.Locate("BILLID", Variant(kTestPurchase)));
    // Locate moves the dataset's current record, but the grid has its own row order. The model
    // translates the record number into the grid row to focus.
    f->gdQuery->FocusRow(f->gdQuery->Model().RowOfRecNo(f->cdsQuery.RecNo()));

    // A double click opens it in the purchase window.
    f->show();
    // visualRect gives the cell's place in viewport coordinates, and only for an item in view, so
    // the form is shown first. The event goes to the viewport because that is the widget in which
    // a Qt item view receives the mouse.
    const QPoint at = f->gdQuery->visualRect(f->gdQuery->currentIndex()).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, f->gdQuery->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f->gdQuery->viewport(), &click);
    TqxActionDescriptor* purchase = ActionRepository().GetActionPropertiesByBillTypeCode("Purchase");
    ASSERT_NE(purchase, nullptr);
    auto* bill = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(purchase->ActionName));
    ASSERT_NE(bill, nullptr) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    EXPECT_EQ(bill->BillId, kTestPurchase);
    // bsNormal corresponds to the BILLSTATUS 0 that Prepare inserted; the posted purchase further
    // down is searched with status 1 and must open as bsAudited.
    EXPECT_EQ(bill->GetBillStatus(), bsNormal);
    ActionController().CloseAction(purchase->ActionName, true);

    // A posted purchase opens as posted.
    f->findChild<TkzBaseInfoEdit*>("edPartner")->SetEditValue(Variant::Null());
    // The type was already cleared above, so after the partner is cleared only the code, the
    // status and the year narrow the search, and exactly one bill is left.
    f->findChild<QLineEdit*>("edBillCode")->setText("CG-20260103-0001");
    status->setCurrentIndex(status->findData(1));
    RunYear(*f);
    ASSERT_EQ(f->cdsQuery.RecordCount(), 1);
    f->gdQuery->FocusRow(0);
    f->ShowRowBill();
    // The handler is looked up again because the purchase window was closed in between. The
    // earlier pointer must not be used any more.
    bill = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler(purchase->ActionName));
    ASSERT_NE(bill, nullptr) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    EXPECT_EQ(bill->BillId, f->cdsQuery.Value("BILLID").AsInt64());
    EXPECT_EQ(bill->GetBillStatus(), bsAudited);
    ActionController().CloseAction(purchase->ActionName, true);
    ActionController().CloseAction("单据查询", true);
}

TEST_F(Queries, StatementOfACustomerEndsOnTheCustomersBalance) {
    TfmQueryAction* f = Open("往来对账(按单据)");
    ASSERT_NE(f, nullptr);
    // Without a partner: a tip, no query.
    RunYear(*f);
    // RunYear also expects the action to return true, so the missing partner counts as handled by
    // the tip and not as a failed action.
    EXPECT_TRUE(w->c.Said("请先选择往来单位！"));
    f->findChild<TkzBaseInfoEdit*>("edPartner")->SetEditValue(Variant(kCustomer));
    RunYear(*f);
    ASSERT_GT(f->cdsQuery.RecordCount(), 0);
    // REMAIN is read from the last row, where the statement has taken in its final bill.
    f->cdsQuery.Last();
    const double remain = f->cdsQuery.Value("REMAIN").AsDouble();
    auto balance = Direct("P_REPORT_PARTNERACCOUNT", true, [](TqxQueryParamObject& p) {
        // Year() builds the closure and the second pair of parentheses runs it on p at once. The
        // partner is then added to the same list, which limits the balance report to this
        // customer.
        Year()(p);
        p.AddParamMap("PARTNER_ID", pcEqual, Variant(kCustomer));
    });
    ASSERT_TRUE(balance->Locate("OBJECTID", Variant(kCustomer)));
    EXPECT_NEAR(remain, balance->Value("REMAIN").AsDouble(), 0.005);
    EXPECT_NE(f->findChild<QLabel*>("lbPreRemain")->text().toStdString().find("此前余额"), std::string::npos);
    ActionController().CloseAction("往来对账(按单据)", true);
}

// 单位应收应付查询 as a list: every partner, a new one with nothing owed as
// much as an old one whose figures are all 0.
TEST_F(Queries, PartnerBalancesListEveryPartnerOldAndNew) {
    // Spelled out instead of using Year because the period starts in 2020.
    auto rows = Direct("P_REPORT_PARTNERACCOUNT", true, [](TqxQueryParamObject& p) {
        p.AddParamMap("STARTDATE", pcEqual, Variant(Day(2020, 1, 1)));
        p.AddParamMap("ENDDATE", pcEqual, Variant(Day(2027, 1, 1)));
        p.AddParamMap("TREE_ID", pcEqual, Variant(int64_t(-1)));
        p.AddParamMap("LINEMODE", pcEqual, Variant(int32_t(1)));
    });
    ASSERT_TRUE(rows->Locate("OBJECTID", Variant(int64_t(19951)))) << "the new supplier";
    // The default of -1 keeps a null from passing as 0: the new supplier's balance has to be a
    // real zero.
    EXPECT_EQ(rows->Value("REMAIN").AsDoubleDef(-1), 0);
    data::DataTable* partners = Framework().GetLookupInterface().FindLookupTable("PARTNER");
    ASSERT_NE(partners, nullptr);
    for (int i = 0; i < partners->RecordCount(); ++i) {
        const Variant id = partners->RowValues(i).at(static_cast<size_t>(partners->FieldIndex("ID_")));
        EXPECT_TRUE(rows->Locate("OBJECTID", id)) << id.AsString();
    }
}

TEST_F(Queries, ASummaryRowOpensTheLinesBehindItWhichAddUpToIt) {
    TfmQueryAction* f = Open("销售统计(按客户)");
    ASSERT_NE(f, nullptr);
    auto* tree = dynamic_cast<TfmTreeQuery*>(f);
    ASSERT_NE(tree, nullptr);
    // Button 1 is the list mode, the counterpart of LINEMODE 1 in Year. The customer is then
    // looked up among plain partner rows.
    tree->LineModeGroup->button(1)->setChecked(true);
    RunYear(*f);
    ASSERT_TRUE(f->cdsQuery.Locate("OBJECTID", Variant(kCustomer)));
    const double money = f->cdsQuery.Value("SUM_WITHTAX").AsDouble();
    f->gdQuery->FocusRow(f->gdQuery->Model().RowOfRecNo(f->cdsQuery.RecNo()));
    // Works on the focused row, so the dataset's record is carried over to the grid just before.
    // The sum of that row was read earlier, to be compared with the detail's footer.
    ASSERT_TRUE(f->RunShowDetail());
    TfmQueryAction* d = Open("销售明细(按客户)");
    ASSERT_NE(d, nullptr);
    // The detail is not queried by the test. Its dataset has to be active already, filled from the
    // conditions that the summary row passed on.
    ASSERT_TRUE(d->cdsQuery.Active());
    ASSERT_GT(d->cdsQuery.RecordCount(), 0);
    EXPECT_NEAR(Footer(*d, "TOTALMONEY").toDouble(), money, 0.005);
    // The action's own name has no full-width colon, so finding one shows that the caption carries
    // more than that name.
    EXPECT_NE(d->lbCaption->text().toStdString().find("："), std::string::npos);
    // A line opens its bill.
    d->cdsQuery.First();
    d->gdQuery->FocusRow(0);
    d->ShowRowBill();
    EXPECT_TRUE(w->c.dialogs.empty()) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    // The first line may come from a sale or from a return, so both types are tried and only a
    // window that is running is closed.
    for (const char* code : {"Sale", "SaleReturn"})
        if (TqxActionDescriptor* d = ActionRepository().GetActionPropertiesByBillTypeCode(code); d && d->IsRunning())
            ActionController().CloseAction(d->ActionName, true);
    ActionController().CloseAction("销售明细(按客户)", true);
    ActionController().CloseAction("销售统计(按客户)", true);
}

// A row of a statement by its name (the total rows have no account).
bool Row(TfmQueryAction& f, const char* name) { return f.cdsQuery.Locate("OBJECTNAME", Variant(std::string(name))); }

// 损益表 and 资产平衡表 of the demo year on the tree-query window over the chart
// of accounts, the start date typed as a clerk types it: the profit of the year
// is what 本年利润 gained, and the assets equal liabilities plus equity.
TEST_F(Queries, ProfitAndLossAndBalanceSheetOfTheDemoYearAgree) {
    auto* pl = dynamic_cast<TfmTreeQuery*>(Open("损益表"));
    ASSERT_NE(pl, nullptr);
    EXPECT_TRUE(pl->cdsTree.Locate("ID_", Variant(int64_t(-1)))) << "the chart's root node";
    // Only the end date is set by code. The start date goes through the editor's key handling
    // below.
    pl->edEndDate->setDate(QDate(2026, 12, 31));
    pl->edBeginDate->setFocus();
    pl->edBeginDate->selectAll();
    // Sends one key press per character, with the key code matching the text: '2' becomes
    // Qt::Key_0 + 2 and '-' becomes Qt::Key_Minus. The text was selected beforehand, so typing
    // replaces the old date.
    for (QChar ch : QString("2026-01-01")) {
        QKeyEvent k(QEvent::KeyPress, ch.isDigit() ? Qt::Key_0 + ch.digitValue() : Qt::Key_Minus, Qt::NoModifier,
                    QString(ch));
        QApplication::sendEvent(pl->edBeginDate, &k);
    }
    EXPECT_EQ(pl->edBeginDate->date(), QDate(2026, 1, 1)) << pl->edBeginDate->text().toStdString();
    // RunYear would overwrite the typed date through setDate, so the action is run directly.
    EXPECT_TRUE(pl->ExecuteAction(pl->actQuery));
    EXPECT_TRUE(w->c.dialogs.empty()) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    // Row moves the dataset's current record, and the Value calls that follow read that record.
    // Each figure must therefore be read before the next Row call.
    ASSERT_TRUE(Row(*pl, "主营业务收入"));
    const double sales = pl->cdsQuery.Value("AMOUNT").AsDouble();
    EXPECT_GT(sales, 0);
    ASSERT_TRUE(Row(*pl, "收入合计"));
    const double income = pl->cdsQuery.Value("AMOUNT").AsDouble();
    EXPECT_GE(income, sales);
    ASSERT_TRUE(Row(*pl, "成本费用合计"));
    const double costs = pl->cdsQuery.Value("AMOUNT").AsDouble();
    ASSERT_TRUE(Row(*pl, "利润总额"));
    const double profit = pl->cdsQuery.Value("AMOUNT").AsDouble();
    EXPECT_NEAR(profit, income - costs, 0.005);
    // The period runs from 1 January to 31 December, so the period's amount and the year's amount
    // must be the same figure.
    EXPECT_NEAR(pl->cdsQuery.Value("YEARAMOUNT").AsDouble(), profit, 0.005) << "the whole year";
    auto direct = Direct("P_REPORT_PROFITLOSS", true, Year());
    ASSERT_TRUE(direct->Locate("OBJECTNAME", Variant(std::string("利润总额"))));
    EXPECT_NEAR(direct->Value("AMOUNT").AsDouble(), profit, 0.005);
    ActionController().CloseAction("损益表", true);

    auto* bs = dynamic_cast<TfmTreeQuery*>(Open("资产平衡表"));
    ASSERT_NE(bs, nullptr);
    RunYear(*bs);
    EXPECT_TRUE(w->c.dialogs.empty()) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
    ASSERT_TRUE(Row(*bs, "资产合计"));
    // REMAIN is the balance at the end of the period and INIREMAIN the one at its start. Both are
    // kept, as the sheet has to balance on both dates.
    const double assets = bs->cdsQuery.Value("REMAIN").AsDouble(), assets0 = bs->cdsQuery.Value("INIREMAIN").AsDouble();
    ASSERT_TRUE(Row(*bs, "负债和所有者权益合计"));
    EXPECT_NEAR(bs->cdsQuery.Value("REMAIN").AsDouble(), assets, 0.005);
    EXPECT_NEAR(bs->cdsQuery.Value("INIREMAIN").AsDouble(), assets0, 0.005);
    EXPECT_GT(assets, 0);
    ASSERT_TRUE(Row(*bs, "本年利润"));
    EXPECT_NEAR(bs->cdsQuery.Value("REMAIN").AsDouble() - bs->cdsQuery.Value("INIREMAIN").AsDouble(), profit, 0.005);
    ASSERT_TRUE(Row(*bs, "库存商品"));
    EXPECT_EQ(bs->cdsQuery.Value("ITEMKIND").AsString(), "资产");
    ActionController().CloseAction("资产平衡表", true);
}

TEST_F(Queries, CostColumnsAndTheirSumsAreMaskedWithoutTheCostRight) {
    // The styles belong to the application host and not to this window, so they are masked before
    // it opens and restored once it is closed, for the tests that follow.
    MaskCosts(true);
    TfmQueryAction* f = Open("销售统计(按商品)");
    ASSERT_NE(f, nullptr);
    RunYear(*f);
    EXPECT_EQ(Footer(*f, "SUM_COST").toString().toStdString(), "***");
    EXPECT_EQ(Footer(*f, "PROFIT").toString().toStdString(), "***");
    const int cost = f->gdQuery->ColumnByField("SUM_COST");
    ASSERT_GT(f->gdQuery->FilteredCount(), 0);
    EXPECT_EQ(f->gdQuery->model()->index(0, cost).data().toString().toStdString(), "***");
    auto* h = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler("销售统计(按商品)"));
    std::vector<std::string> masked;
    h->GetCostPermitFields(masked);
    // The handler's list must name the cost field and leave out the sales amount, so that the mask
    // hides costs without touching figures the user may see.
    EXPECT_NE(std::find(masked.begin(), masked.end(), "SUM_COST"), masked.end());
    EXPECT_EQ(std::find(masked.begin(), masked.end(), "SUM_WITHTAX"), masked.end());
    EXPECT_NE(Footer(*f, "SUM_WITHTAX").toString().toStdString(), "***");
    ActionController().CloseAction("销售统计(按商品)", true);
    MaskCosts(false);
}

// 生成电子表格, clicked on the tool bar, offers an Excel 97-2003 file and writes
// one (an OLE compound file), says where it wrote, and writes a text as it reads
// (损益表's "收入" comes from the database padded to "收入  ").
TEST_F(Queries, QuickExportSaysWhereItWroteAndWritesTextsUnpadded) {
    TfmQueryAction* f = Open("损益表");
    ASSERT_NE(f, nullptr);
    f->edBeginDate->setDate(QDate(2026, 1, 1));
    f->edEndDate->setDate(QDate(2026, 12, 31));
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    // Given without an extension on purpose: the export has to add .xls itself, which is why the
    // file is looked for as profit.xls.
    const fs::path file = w->c.dir.path() / "profit";
    std::string filter, proposed;
    // Stands in for the file dialog, which would otherwise wait for a user. It captures locals by
    // reference, so it must be taken out again before this function ends.
    TqxFileDialogs::Save = [&](const std::string&, const std::string& fl, const std::string& p) {
        filter = fl;
        proposed = p;
        return file.string();
    };
    w->c.dialogs.clear();
    // Brings the actions' enabled state up to date after the query, as Qt does not turn mouse
    // events on a disabled button into a click.
    f->UpdateActions();
    QWidget* button = f->ActionBar()->widgetForAction(f->actQuickExport);
    ASSERT_NE(button, nullptr);
    // A tool button clicks when the mouse is released over it after a press, so both events are
    // sent with the same position. The release names the left button but has no button held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
    TqxFileDialogs::Save = nullptr;
    EXPECT_EQ(filter, "电子表格文件(*.xls)|*.xls|所有文件(*.*)|*.*");
    EXPECT_EQ(proposed, "损益表.xls");
    const fs::path written = w->c.dir.path() / "profit.xls";
    EXPECT_TRUE(w->c.Said("已导出到 " + written.string())) << ::testing::PrintToString(w->c.Texts());
    const std::string bytes = test::ReadFile(written);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) << "a BIFF8 workbook";
    const workbook::Workbook book = workbook::Workbook::LoadFromFile(written.string());
    const workbook::Sheet& s = book.GetSheet(0);
    int income = 0;
    for (int r = 0; r < s.RowCount(); ++r)
        for (int c = 0; c < s.ColCount(); ++c) {
            const std::string t = s.CellText(r, c);
            EXPECT_TRUE(t.empty() || t.back() != ' ') << "row " << r << " column " << c << ": \"" << t << "\"";
            // The comparison adds 1 for a cell that is exactly 收入. A padded text would not count,
            // so a total above 0 proves that the trimmed text was written.
            income += t == "收入";
        }
    EXPECT_GT(income, 0);
    ActionController().CloseAction("损益表", true);
}

TEST_F(Queries, QuickExportWritesTheResultAsTheGridShowsItWithItsSumsRounded) {
    MaskCosts(true);
    TfmQueryAction* f = Open("销售统计(按商品)");
    ASSERT_NE(f, nullptr);
    // The tree of classes: class rows carry the class mark, shown as a picture.
    dynamic_cast<TfmTreeQuery*>(f)->LineModeGroup->button(0)->setChecked(true);
    RunYear(*f);
    auto* h = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler("销售统计(按商品)"));
    ASSERT_NE(h, nullptr);
    const fs::path file = w->c.dir.path() / "sales.xls";
    // The hook stays in place for both exports of this test and always returns the same path, so
    // the second export replaces the first file. The first workbook has been loaded and checked by
    // then.
    TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string&) { return file.string(); };
    h->ExportToExcel();
    const workbook::Workbook book = workbook::Workbook::LoadFromFile(file.string());
    const workbook::Sheet& s = book.GetSheet(0);
    test::GridFileCheck check = test::CompareSheetWithGrid(*f->gdQuery, s);
    // Restored only after the comparison, since that reads the grid's texts and they must still be
    // masked as they were when the file was written.
    MaskCosts(false);
    EXPECT_EQ(check.Differences, "");
    // An empty list of differences would also result from comparing nothing, so numbers and texts
    // must both have been met.
    EXPECT_GT(check.Numbers, 0);
    EXPECT_GT(check.Texts, 0);
    // The class mark's column: the grid shows a picture and no text, nor does the file.
    const int mark = f->gdQuery->ColumnByField("ISTYPE");
    int classRows = 0;
    for (int r = 0; r < f->gdQuery->FilteredCount(); ++r)
        if (f->gdQuery->Model().Value(r, "ISTYPE").AsStringDef("") == "类") {
            ++classRows;
            EXPECT_EQ(f->gdQuery->model()->index(r, mark).data().toString(), QString());
        }
    EXPECT_GT(classRows, 0);
    // Costs masked, with no sum under them.
    const int last = s.RowCount() - 1;
    int costCol = -1;
    // The column is found by its title in row 0, so the test does not depend on the column order.
    // Row 1 is the first data row and the last row holds the sums.
    for (int c = 0; c < s.ColCount(); ++c)
        if (s.CellText(0, c) == "成本金额") costCol = c;
    ASSERT_GE(costCol, 0);
    EXPECT_EQ(s.CellText(1, costCol), "***");
    EXPECT_EQ(s.CellText(last, costCol), "***");
    ActionController().CloseAction("销售统计(按商品)", true);

    // A customer's statement: every figure of its sums row as the money format
    // shows it, not a double's last digits.
    f = Open("往来对账(按单据)");
    ASSERT_NE(f, nullptr);
    f->findChild<TkzBaseInfoEdit*>("edPartner")->SetEditValue(Variant(kCustomer));
    RunYear(*f);
    ASSERT_GT(f->cdsQuery.RecordCount(), 1);
    h = dynamic_cast<TqxQueryActionHandler*>(ActionRepository().GetActionHandler("往来对账(按单据)"));
    h->ExportToExcel();
    TqxFileDialogs::Save = nullptr;
    const workbook::Workbook statement = workbook::Workbook::LoadFromFile(file.string());
    const workbook::Sheet& t = statement.GetSheet(0);
    check = test::CompareSheetWithGrid(*f->gdQuery, t);
    EXPECT_EQ(check.Differences, "");
    int sums = 0;
    for (int c = 0; c < t.ColCount(); ++c)
        if (const Variant cell = t.Cell(t.RowCount() - 1, c); const double* v = cell.Get<double>()) {
            // Only cells that hold a number are counted; v points into cell, which the if
            // statement keeps alive for this block.
            ++sums;
            // A value already rounded to cents survives the round trip: 1234.5 becomes 123450 and
            // then 1234.5 again. An unrounded 0.30000000000000004 would come back as 0.3 and fail.
            EXPECT_EQ(*v, std::round(*v * 100) / 100) << t.CellText(0, c) << " " << workbook::detail::NumberText(*v);
        }
    EXPECT_GT(sums, 0);
    ActionController().CloseAction("往来对账(按单据)", true);
}
