// The logistics and serial-number query windows of the real plug-ins against
// one real qxServer, on a demo copy with posted logistics and serial bills:
// the figures of the four logistics queries and their drill-downs, the serial
// tracking under both numbers of a change and the stock report's drill-down,
// and the company dialog's copy-and-new.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ClientTestSupport.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "fuQueryAction.h"
#include "fuSequenceFastInput.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxBaseInfoAction.h"
#include "qxQueryPrinter.h"
#include "qxRemoteDataAdapter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
// Prepare's SQL repeats several of these ids as plain text, such as 10801, 10303, 900703 and
// 900704. A constant changed here must be changed in those strings too.
constexpr int64_t kCompany = 10801, kCustomer = 10405, kWater = 10303;
constexpr int64_t kFirstSale = 900701, kSecondSale = 900702, kCollection = 900703, kPurchase = 900704,
                  kChange = 900705;

// Runs one statement in the caller's transaction and leaves the commit to the caller. No
// parameters are bound, so values must already be written into the text as SQL literals.
void Exec(fb::Transaction& tr, const std::string& sql) { fb::Statement(tr, sql).Execute(); }

// Posts one bill in a transaction of its own and answers the first result column, which Prepare
// takes as an error text: empty means posted. The bill must be committed beforehand, because this
// transaction cannot see another one's uncommitted rows.
std::string Post(fb::Attachment& att, int64_t bill) {
    fb::Transaction tr(att);
    fb::Statement st(tr, "EXECUTE PROCEDURE P_AUDITBILL_EX(:B, 0, '', 0, 1)");
    st.Set("B", Variant(bill));
    st.Execute();
    std::string e = st.GetString(0);
    tr.Commit();
    return e;
}

// Posted through the server's posting procedure before the server starts: two
// sales with logistics money 300 and 200, a collection of 450 with fee 10
// settling 300 and 160; SN001-SN003 bought in, SN002 changed to SN102.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    {
        fb::Transaction tr(att);
        // Inserts an unposted bill head with status 0. extra and values extend the column list and
        // the value list, so each starts with a comma and both must name the same number of items
        // in the same order. A partner of 0 is written as NULL. The code is 'T' plus the id, which
        // is how the second sale gets the T900702 expected later in the settlement window.
        auto bill = [&](int64_t id, int type, int64_t partner, double total, double cur, const std::string& extra,
                        const std::string& values) {
            Exec(tr, "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, PARTNER_ID, SRCSHOP_ID, "
                     "SRCSTOREHOUSE_ID, DESTSTOREHOUSE_ID, TOTALMONEY, CURMONEY" + extra + ") VALUES (" +
                         std::to_string(id) + ", 'T" + std::to_string(id) + "', CURRENT_TIMESTAMP, " +
                         std::to_string(type) + ", 0, " + (partner ? std::to_string(partner) : "NULL") +
                         ", 2, 1, 1, " + std::to_string(total) + ", " + std::to_string(cur) + values + ")");
        };
        // Inserts a bill line by selecting from GOODS, so the base goods and the rate come from
        // the goods row itself. If that row were absent, the statement would insert nothing and
        // raise no error. The line total is qty * price: 100 * 3 gives the 300 of the first sale,
        // 50 * 4 the 200 of the second.
        auto line = [&](int64_t id, int64_t bill, double qty, double price, int inout, const std::string& extra = "",
                        const std::string& values = "") {
            Exec(tr, "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
                     "INOUT, DESTSTOREHOUSE_ID, SRCSTOREHOUSE_ID" + extra + ") SELECT " + std::to_string(id) + ", " +
                         std::to_string(bill) + ", ID_, BASEGOODSID, RATE, " + std::to_string(qty) + ", " +
                         std::to_string(price) + ", " + std::to_string(qty * price) + ", " + std::to_string(inout) +
                         ", 1, 1" + values + " FROM GOODS WHERE ID_ = " + std::to_string(kWater));
        };
        // The opening 100 is the base of the later balances, and the limit of 5000 is what the
        // copied company must inherit.
        Exec(tr, "UPDATE MATERIALFLOWFINACIAL SET INIRECIEVE = 100, RECIEVE = 100, REMAIN = 100, INIREMAIN = 100, "
                 "MAXRECIEVE = 5000 WHERE MATERIALFLOWCOMPANY_ID = 10801");
        Exec(tr, "UPDATE MATERIALFLOWCOMPANY SET P6 = '冷链' WHERE ID_ = 10801");
        bill(kFirstSale, 109, kCustomer, 300, 0, ", MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY", ", 10801, 300");
        line(900801, kFirstSale, 100, 3, -1);
        bill(kSecondSale, 109, kCustomer, 200, 0, ", MATERIALFLOWCOMPANY_ID, MATERIALFLOWMONEY", ", 10801, 200");
        line(900802, kSecondSale, 50, 4, -1);
        // The 450 collected plus the fee of 10 covers 460, which the two assignments below split
        // into 300 and 160. The first sale is thereby settled in full and the second keeps 200 -
        // 160 = 40 open.
        bill(kCollection, 1674, kCustomer, 450, 450, ", MATERIALFLOWCOMPANY_ID, HANDLEFEE", ", 10801, 10");
        Exec(tr, "INSERT INTO BILLPAYMENT (ID_, BILL_ID, PAYMENTTYPE_ID, MONEY) VALUES (900803, 900703, 1, 450)");
        Exec(tr, "INSERT INTO MATERIALFLOWBILLASSIGN (ID_, BILLID, REFBILLID, MONEY) VALUES (900804, 900703, 900701, 300)");
        Exec(tr, "INSERT INTO MATERIALFLOWBILLASSIGN (ID_, BILLID, REFBILLID, MONEY) VALUES (900805, 900703, 900702, 160)");
        bill(kPurchase, 41, 10401, 6, 0, "", "");
        line(900806, kPurchase, 3, 2, 1);
        for (auto [id, code] : {std::pair{900807, "SN001"}, std::pair{900808, "SN002"}, std::pair{900809, "SN003"}})
            Exec(tr, "INSERT INTO SEQUENCEDETAIL (ID_, BILLID, BILLDETAILID, GOODSID, SEQUENCECODE) VALUES (" +
                         std::to_string(id) + ", 900704, 900806, 10303, '" + code + "')");
        // The change bill has no partner and no money. Its line carries the old and the new number
        // and has direction 0, as the piece neither enters nor leaves the storehouse.
        bill(kChange, 1635, 0, 0, 0, "", "");
        line(900810, kChange, 1, 0, 0, ", OLDSEQUENCECODE, NEWSEQUENCECODE", ", 'SN002', 'SN102'");
        // The rows have to be committed before the loop below, since Post works in separate
        // transactions on the same attachment.
        tr.Commit();
    }
    // The bills are posted in the order of the story: sales before the collection that settles
    // them, and the purchase before the change that renames one of its numbers. The first bill
    // that answers with a text ends Prepare and is named in the failure.
    for (int64_t b : {kFirstSale, kSecondSale, kCollection, kPurchase, kChange})
        ASSERT_EQ(Post(att, b), "") << b;
    att.Detach();
}

// Members are built in declaration order, so the server is running on the prepared data before the
// client is set up, and the client is torn down first. The plug-ins are copied in before the
// login. copy_file throws if the target already exists, so the client folder must not contain them
// yet.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    World() {
        fs::copy_file(QX_MATERIALFLOW_PLUGIN, c.client / "qxMaterialFlow.so");
        fs::copy_file(QX_SEQUENCE_PLUGIN, c.client / "qxSequence.so");
        c.LoginAsAdmin(env.server, kDemo);
    }
};

// One World serves the whole suite, so changes to the database carry over from test to test. The
// first test counts a single company while the last one adds a second, so that count relies on the
// tests running in the order they are written.
World* w = nullptr;

// Runs the scripted body instead of showing a dialog; answers its result.
using Script = test::ScriptedModals;

// Looks up the form of an action without executing it. The answer is null when the action is
// unknown, has no form or has a form of another type.
template <class T>
T* Form(const std::string& action) {
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(action);
    return d ? dynamic_cast<T*>(d->ActionForm()) : nullptr;
}

// Executes the action and then looks up its form. An EAbort is turned into one failure per
// recorded dialog text, so the log shows what the user would have read. The pointer can still be
// null afterwards, so callers assert it.
template <class T>
T* OpenForm(const std::string& action) {
    try {
        EXPECT_TRUE(ActionController().ExecuteAction(action));
    } catch (const EAbort&) {
        for (const auto& t : w->c.Texts()) ADD_FAILURE() << t;
    }
    return Form<T>(action);
}

void Close(const std::string& action) { ActionController().CloseAction(action, false); }

// findChild searches the whole subtree by object name and type. A missing child is reported by
// name before the null pointer goes back to the caller.
template <class T = QWidget>
T* Child(QWidget* f, const char* name) {
    T* c = f->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TkzBaseInfoEdit* Lookup(QWidget* f, const char* name) { return Child<TkzBaseInfoEdit>(f, name); }

QAction* Act(TfmQueryAction* f, const char* name) { return qobject_cast<QAction*>(f->FindAction(name)); }

// Searches the rows left by the current filter and focuses the first match; without one the focus
// stays where it was. Both sides are compared as text, so an integer id matches whatever numeric
// type the field has, and null compares equal to an empty string.
bool FocusRow(TfmQueryAction* f, const char* field, const Variant& value) {
    for (int r = 0; r < f->gdQuery->FilteredCount(); ++r)
        if (f->gdQuery->Model().Value(r, field).AsStringDef("") == value.AsStringDef("")) {
            f->gdQuery->FocusRow(r);
            return true;
        }
    return false;
}

// Rebuilds the parameter list from the adapter's data call, which shows the conditions as they
// went to the server and not as the input fields display them. The list is returned by value and
// stays valid after another query.
std::vector<TqxQueryParamRecord> Sent(TfmQueryAction* f) {
    return TqxQueryParamList{f->Handler()->QueryDataAdapter()->GetDataCall().Param("AParamList")}.Items();
}

class MaterialFlowQuery : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Drops the dialogs and the scripted answer left in the shared World by the previous test;
    // otherwise the checks for an empty Texts() could trip over old messages.
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    static bool Said(const std::string& text) { return w->c.Said(text); }
};

}  // namespace

// Walks two chains of windows over the same posted bills: the balance query opens the statement by
// double click, and the bill query opens the settlement detail through an action. Each window is
// closed by its action name once its figures are checked.
TEST_F(MaterialFlowQuery, BalancesStatementAndBillsShowThePostedFiguresAndDrillDown) {
    ASSERT_TRUE(ModuleManager().MaterialFlowLoaded());
    // 1: every company without a condition; the company's balance after posting
    auto* q1 = OpenForm<TfmQueryAction>("物流公司应收应付查询");
    ASSERT_NE(q1, nullptr);
    EXPECT_FALSE(Act(q1, "actCheckAccount")->isEnabled()) << "nothing queried yet";
    ASSERT_TRUE(q1->ExecuteAction(q1->actQuery));
    EXPECT_EQ(q1->cdsQuery.RecordCount(), 1) << "the demo's one company";
    // With no company chosen the condition is left out of the request altogether, not sent as null
    // or zero.
    for (const auto& r : Sent(q1)) EXPECT_NE(r.ParamName, "MATERIALFLOWCOMPANYID");
    ASSERT_TRUE(FocusRow(q1, "OBJECTID", Variant(kCompany)));
    // 100 opening + 300 + 200 - 450 collected = 150. The fee of 10 does not enter this balance.
    EXPECT_EQ(q1->gdQuery->FocusedValue("RECIEVE").AsDouble(), 150);
    EXPECT_EQ(q1->gdQuery->FocusedValue("PAY").AsDouble(), 0);
    EXPECT_EQ(q1->gdQuery->FocusedValue("REMAIN").AsDouble(), 150);
    EXPECT_EQ(Child<QLabel>(q1, "lbFooter")->text(), QString("共计:%1个条目").arg(q1->cdsQuery.RecordCount()));
    // the standard print style is there and prepares
    auto* printer = dynamic_cast<TqxQueryPrinter*>(q1->Handler()->Printer());
    ASSERT_NE(printer, nullptr);
    try { printer->PrepareReport(-1); } catch (...) { for (auto& t : w->c.Texts()) ADD_FAILURE() << t; }

    // a double click reconciles the company: 2 opens with it, this year, queried
    q1->cvQueryCellDblClick(Qt::LeftButton);
    // Form does not open anything, so a non-null result shows that the double click did.
    auto* q2 = Form<TfmQueryAction>("物流公司往来对账");
    ASSERT_NE(q2, nullptr);
    EXPECT_EQ(Lookup(q2, "edMaterialFlowCompany")->EditValue().AsInt64Def(0), kCompany);
    EXPECT_EQ(q2->edFastDate->currentIndex(), 6);
    ASSERT_TRUE(q2->cdsQuery.Active());
    // The rows are the two sales and the collection. The opening 100 is not a row of its own; it
    // appears in the two fields checked next.
    ASSERT_EQ(q2->cdsQuery.RecordCount(), 3);
    EXPECT_EQ(Child<QLineEdit>(q2, "edPreRecieveRemain")->text(), "100.00");
    EXPECT_EQ(Child<QLineEdit>(q2, "edPreRemain")->text(), "100.00");
    // running balances from the balance before the period: 400, 600, 150
    std::vector<double> running;
    for (q2->cdsQuery.First(); !q2->cdsQuery.Eof(); q2->cdsQuery.Next())
        running.push_back(q2->cdsQuery.Value("RECIEVEREMAIN").AsDouble());
    // 100 + 300 = 400, 400 + 200 = 600, 600 - 450 = 150. The last value has to agree with the
    // balance shown by the first query.
    EXPECT_EQ(running, (std::vector<double>{400, 600, 150}));
    // typed conditions only: the status list and the order, no text condition
    const auto sent = Sent(q2);
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const TqxQueryParamRecord& r) { return r.IsTextCondition; }));
    auto status = std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.ParamName == "A.BILLSTATUS"; });
    // Guards the dereference below, and by proving the list is not empty it also guards
    // sent.back().
    ASSERT_NE(status, sent.end());
    EXPECT_EQ(status->Condition, int32_t(pcIn));
    EXPECT_EQ(sent.back().ParamName, "Order By");

    // a reconciliation mark is written at once and comes back with the next query
    const int column = q2->gdQuery->ColumnByName("cvIsChecked");
    ASSERT_TRUE(FocusRow(q2, "ID_", Variant(kSecondSale)));
    const int row = q2->gdQuery->FocusedRow();
    // Setting the check state through the model takes the path a click on the check box would
    // take, including the write to the server.
    ASSERT_TRUE(q2->gdQuery->model()->setData(q2->gdQuery->model()->index(row, column), Qt::Checked, Qt::CheckStateRole));
    // The message after << is evaluated only when the check fails, which is when the list has an
    // entry, so front() is not called on an empty list.
    EXPECT_TRUE(w->c.Texts().empty()) << w->c.Texts().front();
    q2->ExecuteAction("actShowChecked");
    EXPECT_EQ(q2->gdQuery->FilteredCount(), 1);
    q2->ExecuteAction("actShowAll");
    ASSERT_TRUE(q2->ExecuteAction(q2->actQuery));
    // The data has just been queried again, so a mark found here was stored by the server and not
    // merely kept in the grid.
    ASSERT_TRUE(q2->cdsQuery.Locate("ID_", Variant(kSecondSale)));
    EXPECT_EQ(q2->cdsQuery.Value("ISCHECKED").AsInt64Def(0), 1);
    // without a company nothing is sent
    Lookup(q2, "edMaterialFlowCompany")->SetEditValue(Variant::Null());
    // The result is not asserted because the query is expected to be refused; the message checked
    // next is the evidence.
    q2->ExecuteAction(q2->actQuery);
    EXPECT_TRUE(Said("请选择物流公司"));
    Close("物流公司往来对账");
    Close("物流公司应收应付查询");

    // 3: the bills with their open logistics money; "全部" sends no type
    auto* q3 = OpenForm<TfmQueryAction>("物流单据结算查询");
    ASSERT_NE(q3, nullptr);
    Lookup(q3, "edMaterialFlowCompany")->SetEditValue(Variant(kCompany));
    q3->edFastDate->setCurrentIndex(6);
    ASSERT_TRUE(q3->ExecuteAction(q3->actQuery));
    ASSERT_EQ(q3->cdsQuery.RecordCount(), 2);
    const auto sent3 = Sent(q3);
    EXPECT_TRUE(std::none_of(sent3.begin(), sent3.end(), [](const auto& r) { return r.ParamName == "BILL.BILLTYPE_ID"; }));
    ASSERT_TRUE(q3->cdsQuery.Locate("BILLID", Variant(kFirstSale)));
    // The first sale is covered in full, 300 - 300 = 0, while the second keeps 200 - 160 = 40.
    // That makes the second the one row left by the unsettled filter below.
    EXPECT_EQ(q3->cdsQuery.Value("LEFTMONEY").AsDouble(), 0);
    ASSERT_TRUE(q3->cdsQuery.Locate("BILLID", Variant(kSecondSale)));
    EXPECT_EQ(q3->cdsQuery.Value("LEFTMONEY").AsDouble(), 40);
    q3->ExecuteAction("actShowUnSettled");
    ASSERT_EQ(q3->gdQuery->FilteredCount(), 1);
    EXPECT_EQ(q3->gdQuery->Model().Value(0, "BILLID").AsInt64(), kSecondSale);
    // a type without such bills
    q3->ExecuteAction("actShowAll");
    Child<QComboBox>(q3, "edBillType")->setCurrentIndex(1);
    ASSERT_TRUE(q3->ExecuteAction(q3->actQuery));
    EXPECT_EQ(q3->cdsQuery.RecordCount(), 0);
    Child<QComboBox>(q3, "edBillType")->setCurrentIndex(4 - 1);  // 销售出库单
    ASSERT_TRUE(q3->ExecuteAction(q3->actQuery));
    // Both sales were inserted with type 109, so choosing their type brings back the same two
    // bills as the query without a type.
    ASSERT_EQ(q3->cdsQuery.RecordCount(), 2);

    // 4 from 3: the settlement of the second sale, 200 falling to 40
    ASSERT_TRUE(FocusRow(q3, "BILLID", Variant(kSecondSale)));
    // The action works on the focused bill, so the row has to be focused first. The detail window
    // then shows that bill's code in a locked field.
    ASSERT_TRUE(q3->ExecuteAction(Act(q3, "actPaymentDetail")));
    auto* q4 = Form<TfmQueryAction>("物流单据结算明细查询");
    ASSERT_NE(q4, nullptr);
    EXPECT_EQ(Child<QLineEdit>(q4, "edBillCode")->text(), "T900702");
    EXPECT_FALSE(Child<QLineEdit>(q4, "edBillCode")->isEnabled());
    ASSERT_EQ(q4->cdsQuery.RecordCount(), 1);
    q4->cdsQuery.First();
    EXPECT_EQ(q4->cdsQuery.Value("MONEY").AsDouble(), 160);
    EXPECT_EQ(q4->cdsQuery.Value("LEFTMONEY").AsDouble(), 40);
    Close("物流单据结算明细查询");
    Close("物流单据结算查询");
}

// Goes from the stock report to the tracking window, then varies the number there. The stock
// window stays open meanwhile, because the end of the test uses it again for goods without serial
// stock.
TEST_F(MaterialFlowQuery, TrackingShowsBothNumbersOfAChangeAndTheStockReportOpensIt) {
    ASSERT_TRUE(ModuleManager().SequenceLoaded());
    auto* stock = OpenForm<TfmQueryAction>("序列号库存查询");
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(stock->plDateInput->isVisibleTo(stock));
    EXPECT_FALSE(stock->actSequence->isEnabled()) << "nothing to track before a query";
    Lookup(stock, "edGoods")->SetEditValue(Variant(kWater));
    // Storehouse 1 is the one Prepare writes on its bills and lines.
    Lookup(stock, "edStoreHouse")->SetEditValue(Variant(int64_t(1)));
    ASSERT_TRUE(stock->ExecuteAction(stock->actQuery));
    std::set<std::string> codes;
    for (stock->cdsQuery.First(); !stock->cdsQuery.Eof(); stock->cdsQuery.Next())
        codes.insert(stock->cdsQuery.Value("SEQUENCECODE").AsString());
    // After the posted change the piece is in stock under its new number and no longer under the
    // old one.
    EXPECT_TRUE(codes.count("SN102"));
    EXPECT_FALSE(codes.count("SN002"));
    ASSERT_TRUE(FocusRow(stock, "SEQUENCECODE", Variant(std::string("SN102"))));

    // a double click opens the tracking with the three conditions, this year, queried
    stock->cvQueryCellDblClick(Qt::LeftButton);
    auto* track = Form<TfmQueryAction>("序列号跟踪查询");
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(Child<QLineEdit>(track, "edSequenceCode")->text(), "SN102");
    EXPECT_EQ(Lookup(track, "edGoods")->EditValue().AsInt64Def(0), kWater);
    EXPECT_EQ(Lookup(track, "edStoreHouse")->EditValue().AsInt64Def(0), 1);
    EXPECT_EQ(track->edFastDate->currentIndex(), 6);
    ASSERT_TRUE(track->cdsQuery.Active());
    ASSERT_TRUE(track->cdsQuery.Locate("BILLID", Variant(kChange)));
    EXPECT_EQ(track->cdsQuery.Value("BILLTYPENAME").AsStringDef("").empty(), false);
    // the declared name has a trailing blank; the name sent is trimmed and found
    EXPECT_EQ(track->Handler()->QueryDataAdapter()->GetDataCall().Param("ADataSetName").ToVariant().AsString(),
              "P_REPORT_SEQUENCETRACK");

    // Enter in the number queries at once: the old number's purchase and change
    Child<QLineEdit>(track, "edSequenceCode")->setText("SN002");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key synchronously and does not take ownership, so the event can live
    // on the stack and the rows can be read straight afterwards.
    QCoreApplication::sendEvent(Child<QLineEdit>(track, "edSequenceCode"), &enter);
    std::set<int64_t> bills;
    for (track->cdsQuery.First(); !track->cdsQuery.Eof(); track->cdsQuery.Next())
        bills.insert(track->cdsQuery.Value("BILLID").AsInt64Def(0));
    // Collecting ids in a set makes the check independent of row order and of several rows for one
    // bill.
    EXPECT_EQ(bills, (std::set<int64_t>{kPurchase, kChange}));

    // every number of the goods: the change bill under both codes
    Child<QLineEdit>(track, "edSequenceCode")->clear();
    ASSERT_TRUE(track->ExecuteAction(track->actQuery));
    std::set<std::string> changed;
    // The change bill yields one row for each of its two numbers, with a remark that points to the
    // other: SN002 was changed to SN102, and SN102 came from SN002. Joining code and remark checks
    // that each remark sits on the right number.
    for (track->cdsQuery.First(); !track->cdsQuery.Eof(); track->cdsQuery.Next())
        if (track->cdsQuery.Value("BILLID").AsInt64Def(0) == kChange)
            changed.insert(track->cdsQuery.Value("SEQUENCECODE").AsString() + " " +
                           track->cdsQuery.Value("SEQUENCEREMARK").AsStringDef(""));
    EXPECT_EQ(changed, (std::set<std::string>{"SN002 调整为SN102", "SN102 由SN002调整而来"}));
    // a purchase whose serial rows carry no direction came into the storehouse
    ASSERT_TRUE(track->cdsQuery.Locate("SEQUENCECODE", Variant(std::string("SN001"))));
    EXPECT_EQ(track->cdsQuery.Value("BILLID").AsInt64Def(0), kPurchase);
    EXPECT_FALSE(track->cdsQuery.Value("INSTOREHOUSENAME").AsStringDef("").empty());
    EXPECT_TRUE(track->cdsQuery.Value("OUTSTOREHOUSENAME").AsStringDef("").empty());
    // hiding red-worded bills filters locally (all posted here)
    const int all = track->gdQuery->FilteredCount();
    Child<QCheckBox>(track, "ckShowUnRedWord")->setChecked(true);
    // The count stays the same because every bill here has been posted and so passes the
    // BILLSTATUS = 1 part of the filter. The filter text is compared exactly, trailing blank
    // included.
    EXPECT_EQ(track->gdQuery->FilteredCount(), all);
    EXPECT_EQ(track->cdsQuery.FilterText(), "BILLSTATUS = 1 or BillTypeId = 1667 ");
    Child<QCheckBox>(track, "ckShowUnRedWord")->setChecked(false);
    EXPECT_FALSE(track->cdsQuery.Filtered());
    Close("序列号跟踪查询");

    // the old numbers a change bill offers: the stock of the goods in the storehouse, by value
    data::DataTable serials("SerialsInStock");
    QuerySerialsInStock(kWater, 1, serials);
    std::set<std::string> offered;
    for (serials.First(); !serials.Eof(); serials.Next()) offered.insert(serials.Value("SEQUENCECODE").AsString());
    // Three numbers were bought in and SN002 became SN102. The comparison is exact, so any further
    // serial of these goods in storehouse 1 would fail it.
    EXPECT_EQ(offered, (std::set<std::string>{"SN001", "SN003", "SN102"}));

    // nothing in stock: nothing to track
    Lookup(stock, "edGoods")->SetEditValue(Variant(int64_t(10301)));
    ASSERT_TRUE(stock->ExecuteAction(stock->actQuery));
    EXPECT_EQ(stock->cdsQuery.RecordCount(), 0);
    // The action was enabled by the earlier result, so its state is refreshed for the empty one
    // before it is checked.
    stock->UpdateActions();
    EXPECT_FALSE(stock->actSequence->isEnabled());
    Close("序列号库存查询");
}

// Opens the prepared company for editing, turns it into a copy inside the dialog, and then checks
// the saved copy in the list, in its finance row and in the printed list.
TEST_F(MaterialFlowQuery, CompanyCopyAndNewKeepsContactsLimitsAndPropertiesButStartsAtZero) {
    ASSERT_TRUE(ActionController().ExecuteAction("物流公司信息"));
    auto* f = Form<TfmBaseInfoForm>("物流公司信息");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->cdsMain.Locate("ID_", Variant(kCompany)));
    // Set inside the dialog script and checked after it. It starts as false, so the test also
    // fails if the dialog never opens.
    bool grouped = false;
    {
        // The script lives in this block, so it is in force just for the aiModify call below. The
        // reference cast throws std::bad_cast should a dialog of another class arrive.
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            auto* ext = e.findChild<QGroupBox*>("gbExtProperty");
            grouped = ext && ext->findChild<QLabel*>("lbExp1") && ext->findChild<QLineEdit*>("edExp1") &&
                      ext->findChild<QLineEdit*>("edExp1")->text() == "冷链";
            e.ExecuteAction(e.actCopyAndNew);
            e.findChild<QLineEdit*>("edFullName")->setText("顺达物流二部");
            // QLineEdit emits textEdited for user input but not for setText, so the signal is sent
            // by hand to let the dialog notice the change as if it had been typed.
            emit e.findChild<QLineEdit*>("edFullName")->textEdited("顺达物流二部");
            e.findChild<QLineEdit*>("edCode")->setText("09");
            emit e.findChild<QLineEdit*>("edCode")->textEdited("09");
            // The company being copied has an opening receivable of 100, so a zero here shows that
            // the copy dropped it before saving.
            EXPECT_EQ(e.findChild<QLineEdit*>("edIniRecieve")->text(), "0.00");
            e.ExecuteAction(e.actSaveAndClose);
            return d.result();
        });
        f->ExecuteAction(f->aiModify);
    }
    EXPECT_TRUE(grouped);
    EXPECT_TRUE(w->c.Texts().empty()) << w->c.Texts().front();
    f->ExecuteAction(f->aiRefresh);
    // The copy is found by its new name because its id is assigned on saving and not known
    // beforehand.
    ASSERT_TRUE(f->cdsMain.Locate("NAME_", Variant(std::string("顺达物流二部"))));
    EXPECT_EQ(f->cdsMain.Value("P6").AsStringDef(""), "冷链");
    EXPECT_EQ(f->cdsMain.Value("LINKMAN").AsStringDef(""), "周强");
    const int64_t copy = f->cdsMain.Value("ID_").AsInt64();
    data::DataTable fin("MATERIALFLOWFINACIAL");
    // The finance row is fetched from the server by table name and the copy's id, so the checks
    // below read what was saved and not what the dialog held.
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetValidateBaseInfo");
    a.GetDataCall().SetParam("ATableName", Variant(std::string("MATERIALFLOWFINACIAL")));
    a.GetDataCall().SetParam("AObjectId", Variant(copy));
    a.Fill(fin);
    ASSERT_EQ(fin.RecordCount(), 1);
    fin.First();
    // The limit of 5000 is carried over, while the source company's opening 100 and its balance of
    // 150 are not.
    EXPECT_EQ(fin.Value("MAXRECIEVE").AsDoubleDef(0), 5000);
    EXPECT_EQ(fin.Value("RECIEVE").AsDoubleDef(0), 0);
    EXPECT_EQ(fin.Value("INIRECIEVE").AsDoubleDef(0), 0);

    // the list prints with its standard style, the balances under their captions
    TqxBaseInfoPrinter* printer = f->Handler()->GetPrinter();
    ASSERT_NE(printer, nullptr);
    try {
        printer->PrepareReport(-1);
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
        for (const auto& t : w->c.Texts()) ADD_FAILURE() << t;
    }
    // Read after PrepareReport, which has to have filled the report data for the caption to be
    // found.
    EXPECT_EQ(printer->ReportData.AliasOfField("RECIEVE"), "应收余额");
    // At least the prepared company and its copy must be among the printed rows.
    EXPECT_GE(printer->PrintData.RecordCount(), 2);
    ActionController().CloseAction("物流公司信息", false);
}
