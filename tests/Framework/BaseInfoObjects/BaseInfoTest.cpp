// Base information on the client against one real qxServer (demo account set):
// the goods list of the goods module, its editor with the server's editing lock
// and the optimistic check, deletes the server refuses, the selector registry
// with its caches and windows, goods and batch selection, the lookup editor, the
// account window and the manual row order. A second session on its own channel
// plays the other user. Windows are driven headless through the modal runner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <filesystem>

#include "ClientTestSupport.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoEdit.h"
#include "fuAccountSelect.h"
#include "fuGoodsBatchSelect.h"
#include "fuGoodsSelect.h"
#include "fuGridCustomize.h"
#include "fuSelect.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxBaseInfoAction.h"
#include "qxBaseInfoEditor.h"
#include "qxBaseInfoSelector.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxDropDownTreeList.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormat.h"
#include "qxFramework.h"
#include "qxEditStyles.h"
#include "qxGoodsBatchSelector.h"
#include "qxGoodsSelector.h"
#include "qxLogin.h"
#include "qxPrinter.h"
#include "qxRemoteDataAdapter.h"
#include "qxRemoteService.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Both sessions log in under this connection name: the client in World's constructor and the
// second user in Other::Login. They therefore see each other's saved rows and editing locks, which
// several tests here depend on.
constexpr const char* kDemo = "演示账套";
constexpr int64_t kCola = 10301;      // 可口可乐, on a posted bill
constexpr int64_t kColaBox = 10302;   // its box unit
// Has to equal the ID_ literal in the first INSERT of Prepare, because the SQL text does not use
// the constant. Changing one without the other breaks the account window test.
constexpr int64_t kBankChild = 900201;

// Adds rows straight to the database file, and tests further down count on their exact values. The
// bank child turns account 1002 into a parent with one leaf. The two children of 5502 have
// POSINDEX 1 and 2, so 550201 comes before 550202 when the keyboard test steps down the tree. The
// update gives logistics company 10801 a balance that is not zero, and the pinyin FYKY of company
// 10802 does not contain the "SD" that is typed to narrow the list.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    fb::Statement(tr,
                  "INSERT INTO ACCOUNT (ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, ISSYSACCOUNT, "
                  "POSINDEX) VALUES (900201, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '工商银行', 'GSYH', '100201', 2, "
                  "1002, 1, 0, 3)")
        .Execute();
    // 管理费用 with two sub-accounts; two logistics companies, one owed something.
    for (const char* sql :
         {"INSERT INTO ACCOUNT (ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, ISSYSACCOUNT, POSINDEX) "
          "VALUES (550201, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '办公费', 'BGF', '550201', 2, 5502, 1, 0, 1)",
          "INSERT INTO ACCOUNT (ID_, CD_, MD_, NAME_, PY_, CODE_, SHOP_ID, PARENT_ID, DIRECTION, ISSYSACCOUNT, POSINDEX) "
          "VALUES (550202, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '差旅费', 'CLF', '550202', 2, 5502, 1, 0, 2)",
          "UPDATE MATERIALFLOWFINACIAL SET RECIEVE = 345.6, PAY = 1000 WHERE MATERIALFLOWCOMPANY_ID = 10801",
          "INSERT INTO MATERIALFLOWCOMPANY (ID_, CD_, MD_, PY_, NAME_, CODE_, STOPED, POSINDEX) VALUES (10802, "
          "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 'FYKY', '飞燕快运', '02', 0, 2)"})
        fb::Statement(tr, sql).Execute();
    // The inserts and the update share one transaction, so they appear together here. Without the
    // commit no other connection, the server's included, would see the rows.
    tr.Commit();
}

// The other user's session: its own channel, logged in as the administrator.
struct Other {
    std::shared_ptr<remoting::RemoteChannel> ch;
    // The constructor logs in at once, so a constructed Other is ready for calls. It needs the
    // port of a server that is already running, which is why World creates it last.
    explicit Other(int port) {
        remoting::ClientOptions o;
        o.port = static_cast<uint16_t>(port);
        ch = std::make_shared<remoting::RemoteChannel>(o);
        ch->SetTarget("127.0.0.1", static_cast<uint16_t>(port));
        Login();
    }
    void Login() {
        remoting::NamedRequest r(remoting::RemoteService(ch, "LoginService"), "ClientLogin");
        r.SetParam("AUserId", Variant(std::string("0")));
        r.SetParam("APassword", Variant(std::string()));
        r.SetParam("AConnectionName", Variant(std::string(kDemo)));
        r.Execute();
    }
    // Each service object is a thin handle over the same channel. Requests, row loads and saves
    // made through one Other therefore belong to one logged-in session, including the editing lock
    // that a test takes and gives back in two separate calls.
    remoting::RemoteService Service(const char* name) const { return remoting::RemoteService(ch, name); }
    remoting::NamedRequest Call(const char* service, const char* op) const { return remoting::NamedRequest(Service(service), op); }
    // One row of a base-information table, to change and save ("UpdateData").
    std::unique_ptr<data::DataTable> Row(const std::string& table, int64_t id) {
        auto t = std::make_unique<data::DataTable>(table);
        data::RemoteDataAdapter a(Service("qxBaseInfoService"));
        // The fetch call is named before its parameters are set, since GetDataCall() below is the
        // request that carries them. Fetching by id brings back one record in place of the table's
        // usual list.
        a.SetGetDataCall("GetBaseInfoById");
        a.GetDataCall().SetParam("ALogicalName", Variant(table));
        a.GetDataCall().SetParam("AObjectId", Variant(id));
        a.Fill(*t);
        // Puts the cursor on the record so that a caller can read it or call Edit straight away.
        // Where the record might be missing, callers test IsEmpty before they rely on it.
        t->First();
        return t;
    }
    // Sends the changes that the table has collected, so the caller must Post the row first.
    // Saving does not announce anything by itself: a test that wants the client to hear of the
    // change calls Notify afterwards.
    void Save(data::DataTable& t) { data::RemoteDataAdapter(Service("qxBaseInfoService")).ApplyUpdates(t); }
    // Announces a changed table to the other sessions. The default -1 stands for "nothing was
    // deleted"; after a delete the caller passes the id of the removed row, as the storehouse test
    // does with 905001.
    void Notify(const std::string& table, int64_t deleteId = -1) {
        auto r = Call("qxBaseInfoService", "NotifyBaseInfoChanged");
        r.SetParam("ATableName", Variant(table));
        r.SetParam("ADeleteId", Variant(deleteId));
        r.Execute();
    }
};

// The order of the members matters. The server is built first and members are destroyed in reverse
// order, so the printer, the second session and the client go before the server stops. The setup
// steps in the constructor also build on one another: module and configuration files are copied
// in, the printer is set, the client logs in, and the second session connects at the end.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::unique_ptr<Other> other;
    QPrinter pdf{QPrinter::HighResolution};
    World() {
        fs::copy_file(QX_BASEINFO_MODULE, c.client / "qxBaseInfo.so");
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        pdf.setOutputFormat(QPrinter::PdfFormat);
        // The lambda hands out the address of this object's own printer, so the World must stay
        // where it is while the provider is set. Print tests only change the output file name on
        // pdf and then run the normal print action.
        TqxPrinter::SetPrinterProvider([this] { return &pdf; });
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
        // List windows load when they show.
        c.window.show();
        other = std::make_unique<Other>(env.server.Port());
    }
    // The provider still refers to this object. The destructor body runs before the members are
    // destroyed, so the provider is cleared while pdf still exists.
    ~World() { TqxPrinter::SetPrinterProvider({}); }
};

// One World serves the whole suite, because starting a server and logging in is costly to repeat.
// Database rows, configuration flags, the singleton selectors and the open windows therefore carry
// over from test to test. A test that changes a flag or a filter puts it back, and saved goods
// such as T-0001 remain for the tests that follow.
World* w = nullptr;

// Runs the scripted body instead of showing a dialog; answers its result.
using Script = test::ScriptedModals;

class BaseInfo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // Drops the messages recorded by earlier tests. Said looks through the same record, so without
    // this a text shown by one test could satisfy a check in the next.
    void SetUp() override { w->c.dialogs.clear(); }
    static bool Said(const std::string& text) { return w->c.Said(text); }
};

}  // namespace

namespace {

// Gives null when no handler is registered under this caption or when the handler is of another
// class, since dynamic_cast passes null through.
TqxBaseInfoAction* GoodsAction() {
    return dynamic_cast<TqxBaseInfoAction*>(ActionRepository().GetActionHandler("商品信息"));
}

// The goods list: the shared list window the module configures.
TfmBaseInfoForm* GoodsList() {
    // A function that returns a value cannot use ASSERT, so a failed start is only recorded here
    // and the null result tells the caller. Callers assert on the pointer before they use the
    // form. The action has to run first, because the form is then taken from its handler.
    EXPECT_TRUE(ActionController().ExecuteAction("商品信息"));
    TqxBaseInfoAction* a = GoodsAction();
    return a ? dynamic_cast<TfmBaseInfoForm*>(a->GetActionForm()) : nullptr;
}

bool ListHas(TqxBaseInfoAction& a, const std::string& field, const std::string& value) {
    // Reads the rows by index and does not move the table's cursor, so a test can call this
    // between a Locate and the use of the located row. A null value compares as empty text.
    data::DataTable& t = *a.DataTable;
    for (int i = 0; i < t.RecordCount(); ++i)
        if (t.RowValues(i).at(static_cast<size_t>(t.FieldIndex(field))).AsStringDef("") == value) return true;
    return false;
}

// Types into a line edit of the dialog as the user does.
void Type(QDialog& d, const char* name, const char* text) {
    auto* e = d.findChild<QLineEdit*>(name);
    ASSERT_NE(e, nullptr) << name;
    // In Qt setText raises textChanged but not textEdited, which is kept for input by the user.
    // The signal is therefore emitted by hand, so that code listening for user edits runs as well.
    // A missing field ends this function only; the test that called it carries on with the failure
    // recorded.
    e->setText(QString::fromUtf8(text));
    emit e->textEdited(QString::fromUtf8(text));
}

void ClickSave(QDialog& d) {
    // The reference cast throws std::bad_cast when the dialog is not a base information editor, so
    // a wrong dialog shows up at once. The action is executed directly, without any need for focus
    // or a mouse position.
    auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
    e.ExecuteAction(e.actSaveAndClose);
}

// The stock column's figure of a list row.
double StockShown(TfmBaseInfoForm& f, int64_t goodsId) {
    // Finds the row by its key among the rows that pass the grid's filter, then asks the view's
    // model for the stock cell at the same row number. EditRole gives the figure as a number,
    // before it is formatted for display. If the goods is not listed, the failure is recorded and
    // -1 is returned so that the test can go on.
    ui::DBGridView* grid = f.GetBaseInfoGridView();
    for (int r = 0; r < grid->FilteredCount(); ++r)
        if (grid->Model().Value(r, "ID_").AsInt64Def(0) == goodsId)
            return grid->model()->index(r, grid->ColumnByField("STOCKQTY")).data(Qt::EditRole).toDouble();
    ADD_FAILURE() << "goods " << goodsId << " is not in the list";
    return -1;
}

}  // namespace

// The parts of this test build on each other. The search loads both units of the cola, the box row
// gets a pending edit, the card then adds T-0001, and the id of that new goods is used for the
// server and price checks and for the second visit to the card.
TEST_F(BaseInfo, GoodsListOpensWithItsTreeFindsByPinyinAndShowsANewGoodsSavedThroughTheEditor) {
    TfmBaseInfoForm* f = GoodsList();
    ASSERT_NE(f, nullptr) << "the shared list window";
    TqxBaseInfoAction* a = GoodsAction();
    ASSERT_NE(a->GetFormIntf(), nullptr);
    EXPECT_GT(ActionController().GetPageControl()->count(), 0);
    EXPECT_GT(f->ClassTree->topLevelItemCount(), 0) << "class tree of GoodsClass";

    // Page 1 holds the text search and page 0 the class tree. Emitting returnPressed starts the
    // search without giving the box the keyboard focus.
    f->pcIndexMode->setCurrentIndex(1);
    f->edQueryAny->setText("kkkl");
    emit f->edQueryAny->returnPressed();
    ASSERT_TRUE(a->DataTable->Active());
    ASSERT_GT(a->DataTable->RecordCount(), 0);
    for (int i = 0; i < a->DataTable->RecordCount(); ++i)
        EXPECT_EQ(a->DataTable->RowValues(i).at(static_cast<size_t>(a->DataTable->FieldIndex("NAME_"))).AsString(),
                  "可口可乐");
    // A barcode is searched too.
    f->edQueryAny->setText("6901234567063");
    emit f->edQueryAny->returnPressed();
    EXPECT_TRUE(ListHas(*a, "NAME_", "蓝月亮洗衣液"));
    f->edQueryAny->setText("kkkl");
    emit f->edQueryAny->returnPressed();

    // A pending grid edit of another row must survive the editor's save.
    a->DataTable->Locate("ID_", Variant(kColaBox));
    // Post moves the edit into the table's delta, and nothing is sent to the server. The row
    // chosen is not the one the card will save, so the checks after the card can tell whether its
    // save touched the pending changes of others.
    a->DataTable->Edit();
    a->DataTable->SetValue("SPECIAL", Variant(std::string("待保存的规格")));
    a->DataTable->Post();
    ASSERT_TRUE(a->DataTable->HasDelta());

    std::vector<std::string> kinds;
    bool classTree = false, classTabbed = false;
    std::string className;
    {
        // The body runs inside NewRecord below, in place of the dialog's own loop. It notes what
        // it sees in outer variables, which are checked after the dialog has closed.
        Script s([&](QDialog& d) {
            // The card as its modal loop shows it: the keys are its own.
            test::ShowActive(d);
            for (QLabel* l : d.findChild<QWidget*>("gbPrices")->findChildren<QLabel*>()) kinds.push_back(l->text().toStdString());
            Type(d, "edCode", "T-0001");
            Type(d, "edFullName", "测试新品");
            // 商品类别 from the class tree, by key: 饮料 under 食品饮料, found by its pinyin.
            if (auto* klass = d.findChild<TqxDropDownTreeEdit*>("cbGoodsClass"); klass) {
                // Tab reaches it from the field above it.
                auto* code = d.findChild<QLineEdit*>("edCode");
                classTabbed = code && code->nextInFocusChain() == klass;
                // F4 opens the drop-down, and its tree is then found by object name as a child of
                // the edit. The visibility test keeps the keys from going to a tree that never
                // opened; className would then stay without 饮料 and the later check would fail.
                QTest::keyClick(klass, Qt::Key_F4);
                auto* tree = klass->findChild<QTreeWidget*>("InnerTreeList");
                if (tree && tree->isVisible()) {
                    // Without the recursive flag findItems looks at top-level nodes only, so a
                    // match also shows that 食品饮料 stands at the root. value(0) gives null for an
                    // empty result, which the next line allows for.
                    QTreeWidgetItem* food = tree->findItems("食品饮料", Qt::MatchExactly).value(0);
                    classTree = food && food->childCount() == 2;
                    QTest::keyClicks(tree, "yl");
                    QTest::keyClick(tree, Qt::Key_Return);
                }
                className = klass->DisplayText().toStdString();
            }
            Type(d, "edUnit", "瓶");
            Type(d, "edRecentPrice", "12.5");
            Type(d, "edPrice1", "18");
            // The unfinished text must neither raise an error nor leave a value behind. The 20
            // typed after it is what the server has to report as the retail price further down.
            Type(d, "edPrice6", "2x");  // half typed: nothing yet
            Type(d, "edPrice6", "20");
            ClickSave(d);
            return d.result();
        });
        a->NewRecord();
        EXPECT_EQ(s.shown, 1);
    }
    // the purchase price and every price kind of the account set
    for (const char* k : {"进    价", "售价一", "售价四", "会员价", "零售价", "最低售价"})
        EXPECT_NE(std::find(kinds.begin(), kinds.end(), k), kinds.end()) << k << ::testing::PrintToString(kinds);
    EXPECT_TRUE(ListHas(*a, "CODE_", "T-0001")) << "the saved goods appears in the list";
    EXPECT_TRUE(a->DataTable->HasDelta()) << "the other row's edit stays pending";
    // Exactly one change means that the box row's edit survived and that the new goods entered the
    // list as loaded data, not as a second pending insert. The edit is then cancelled, because the
    // list is shared with the tests that follow.
    const data::Delta d = a->DataTable->GetDelta();
    ASSERT_EQ(d.changes.size(), 1u);
    a->CancelEditing();
    EXPECT_FALSE(a->DataTable->HasDelta());

    // On the server, with its pinyin and prices: a sale to 明珠超市 (price kind 售价一)
    // and a purchase take them.
    a->DataTable->Locate("CODE_", Variant(std::string("T-0001")));
    const int64_t id = a->DataTable->Value("ID_").AsInt64();
    auto row = w->other->Row("GoodsWithPhoto", id);
    ASSERT_FALSE(row->IsEmpty());
    EXPECT_EQ(row->Value("NAME_").AsString(), "测试新品");
    // Nobody typed a pinyin code into the card. The four initials come from the name: 测 C, 试 S, 新
    // X, 品 P.
    EXPECT_EQ(row->Value("PY_").AsString(), "CSXP");
    EXPECT_TRUE(classTree) << "食品饮料 with 饮料 and 休闲零食 under it";
    EXPECT_TRUE(classTabbed);
    EXPECT_EQ(className, "饮料");
    EXPECT_EQ(row->Value("GOODSCLASS_ID").AsInt64Def(0), 10202);
    // A goods entered on its own is its own base unit, so the field repeats its own id.
    EXPECT_EQ(row->Value("BASEGOODSID").AsInt64(), id);
    auto info = Framework().GetBaseInfoInterface().GetGoodsInfoList("~" + std::to_string(id) + "~", 10404, 1, Now(),
                                                                     Now(), 2, -1, true, true, true, true, false, 1);
    ASSERT_EQ(info->GetCount(), 1);
    // This ties the card's boxes to the prices the business calls use. The 18 from edPrice1 comes
    // back as the price for customer 10404, the 20 from edPrice6 as the retail price, and the 12.5
    // from edRecentPrice as the recent cost price.
    EXPECT_EQ(info->GetItem(0).PrePrice.AsDoubleDef(0), 18);
    EXPECT_EQ(info->GetItem(0).RetailPrice, 20);
    EXPECT_EQ(info->GetItem(0).RecentCostPrice, 12.5);

    // The card shows them again; an emptied price goes.
    {
        Script s([&](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("edPrice1")->text().toStdString(), "18.00");
            EXPECT_EQ(d.findChild<QLineEdit*>("edRecentPrice")->text().toStdString(), "12.50");
            Type(d, "edPrice1", "");
            ClickSave(d);
            return d.result();
        });
        a->EditRecord();
        EXPECT_EQ(s.shown, 1);
    }
    info = Framework().GetBaseInfoInterface().GetGoodsInfoList("~" + std::to_string(id) + "~", 10404, 1, Now(), Now(),
                                                                2, -1, true, true, true, true, false, 1);
    ASSERT_EQ(info->GetCount(), 1);
    // Emptying the box removes the price: the answer is an empty value, not 0, which would read as
    // a price of nothing. The retail price on the same card must stay as it was.
    EXPECT_TRUE(info->GetItem(0).PrePrice.IsEmptyOrNull());
    EXPECT_EQ(info->GetItem(0).RetailPrice, 20);
}

// A parent class lists its sub-classes' goods, and the stock column counts the
// storehouse chosen above the grid, or all of them.
TEST_F(BaseInfo, GoodsListShowsSubClassesAndTheStockOfTheStorehouseChosen) {
    TfmBaseInfoForm* f = GoodsList();
    ASSERT_NE(f, nullptr);
    TqxBaseInfoAction* a = GoodsAction();
    QTreeWidgetItem* food = f->FindNode(10201);  // 食品饮料: 饮料 and 休闲零食 below it
    ASSERT_NE(food, nullptr);
    // The click handler is called directly with the node. The checks below need a goods from each
    // of the two sub-classes, and the detergent as an example from outside the branch that must
    // not appear.
    f->ClassTreeClick(food);
    EXPECT_TRUE(ListHas(*a, "NAME_", "可口可乐"));
    EXPECT_TRUE(ListHas(*a, "NAME_", "乐事薯片原味"));
    EXPECT_FALSE(ListHas(*a, "NAME_", "蓝月亮洗衣液"));

    // Asks the business interface for the stock of one goods in one storehouse. This gives a
    // figure that does not come from the list being tested. A missing answer counts as 0, so
    // storehouses without the goods can simply be added up.
    auto stockIn = [](int64_t goods, int64_t store) {
        auto s = Framework().GetBaseInfoInterface().GetGoodsStockInfo(goods, store, Now(), 0, 1);
        return s ? s->Qty : 0.0;
    };
    auto* stores = f->findChild<QComboBox*>("cbStockStoreHouse");
    ASSERT_NE(stores, nullptr);
    // Entry 0 stands for all storehouses, so three entries mean at least two real ones. With a
    // single storehouse the chosen stock and the total would be equal, and the "less than" check
    // below could not hold.
    ASSERT_GE(stores->count(), 3);
    EXPECT_EQ(stores->itemText(0).toStdString(), "全部仓库");
    double all = 0;
    // Starts at 1 to leave out the entry for all storehouses, whose figure is the very sum being
    // worked out here.
    for (int i = 1; i < stores->count(); ++i) all += stockIn(kCola, stores->itemData(i).toLongLong());
    ASSERT_GT(all, 0);
    EXPECT_DOUBLE_EQ(StockShown(*f, kCola), all);
    // the box unit counts whole boxes of 24
    EXPECT_DOUBLE_EQ(StockShown(*f, kColaBox), all / 24);
    stores->setCurrentIndex(1);
    const int64_t first = stores->itemData(1).toLongLong();
    EXPECT_DOUBLE_EQ(StockShown(*f, kCola), stockIn(kCola, first));
    EXPECT_LT(StockShown(*f, kCola), all);
    // Goes back to all storehouses and closes the page, so that a later test does not open the
    // list with one storehouse still chosen.
    stores->setCurrentIndex(0);
    ActionController().CloseAction("商品信息", false);
}

// The list's print commands print what the list shows: its search or class, through
// the grid's filter, with the goods list's standard style.
TEST_F(BaseInfo, GoodsListPrintsItsSearchAndItsClassAsTheGridFiltersIt) {
    TfmBaseInfoForm* form = GoodsList();
    ASSERT_NE(form, nullptr);
    TqxBaseInfoAction* a = GoodsAction();
    // Prints through the form's own action into a PDF named after the step and gives back the text
    // that pdftotext reads from it. The file name is set before each print, so the two results
    // stay apart. If no file appears, the failure shows the last dialog text, which is where the
    // form would have given its reason.
    auto print = [&](const char* name) {
        const fs::path f = w->c.dir.path() / (std::string(name) + ".pdf");
        w->pdf.setOutputFileName(QString::fromStdString(f.string()));
        form->ExecuteAction(form->actPrint);
        EXPECT_TRUE(fs::exists(f)) << (w->c.dialogs.empty() ? "" : w->c.dialogs.back().Text);
        return test::Shell("pdftotext -layout " + f.string() + " -");
    };
    // Brings the enabled states up to date explicitly, so that the two checks below do not depend
    // on when the event loop would next refresh the actions.
    form->UpdateActions();
    EXPECT_TRUE(form->actPrintPreview->isEnabled());
    EXPECT_TRUE(form->actStyles->isEnabled());

    form->pcIndexMode->setCurrentIndex(1);
    form->edQueryAny->setText("kkkl");
    emit form->edQueryAny->returnPressed();
    std::string text = print("search");
    EXPECT_NE(text.find("可口可乐"), std::string::npos) << text;
    EXPECT_EQ(text.find("农夫山泉矿泉水"), std::string::npos) << text;

    // One class, the grid showing its water only.
    form->pcIndexMode->setCurrentIndex(0);
    QTreeWidgetItem* drinks = form->FindNode(10202);
    ASSERT_NE(drinks, nullptr);
    // The click handler is called without a real click, so the tree's current item has to be set
    // by hand. The refresh below is expected to reload the class that is current in the tree.
    form->ClassTree->setCurrentItem(drinks);
    form->ClassTreeClick(drinks);
    ASSERT_TRUE(ListHas(*a, "NAME_", "可口可乐"));
    // 刷新 reloads the class chosen in the tree, not the first one.
    form->ExecuteAction(form->aiRefresh);
    EXPECT_EQ(a->LoadedClassId, 10202);
    ASSERT_TRUE(ListHas(*a, "NAME_", "可口可乐"));
    ui::DBGridView* grid = a->GetBaseInfoGridView();
    // The criterion has no effect on the rows until the filter is switched on and the rows are
    // refreshed, so the three steps belong together. The cola is still loaded but filtered out,
    // which lets its absence from the print show that the filter was applied.
    grid->Model().FilterRoot().Items.push_back({"NAME_", ui::GridCriterion::Equal, Variant(std::string("农夫山泉矿泉水"))});
    grid->Model().SetFilterActive(true);
    grid->RefreshRows();
    const int shown = grid->FilteredCount();
    ASSERT_GT(shown, 0);
    text = print("class");
    EXPECT_NE(text.find("农夫山泉矿泉水"), std::string::npos) << text;
    EXPECT_EQ(text.find("可口可乐"), std::string::npos) << text;
    EXPECT_TRUE(grid->Model().FilterActive()) << "the grid keeps its filter";
    EXPECT_EQ(grid->FilteredCount(), shown);
    // Removes the criterion as well as switching the filter off. The grid belongs to the shared
    // list window, and a leftover filter would hide rows from later tests.
    grid->Model().FilterRoot().Clear();
    grid->Model().SetFilterActive(false);
    grid->RefreshRows();
}

// Three cards are opened in turn: one while the other session holds the lock, one that is editable
// but overtaken by a save of the other session, and one for the box unit. The lock only keeps a
// second editor out. The optimistic check at saving catches a change that was written without
// taking the lock.
TEST_F(BaseInfo, EditorOpensReadOnlyWhileAnotherSessionHoldsTheLockAndRefusesAStalePrice) {
    ASSERT_NE(GoodsList(), nullptr);
    TqxBaseInfoAction* a = GoodsAction();
    auto lock = w->other->Call("qxBaseInfoService", "LockBaseInfoEditing");
    lock.SetParam("ABaseInfoType", Variant(int32_t(bitGoods)));
    lock.SetParam("AObjectId", Variant(kCola));
    lock.SetParam("ALockedUser", Variant(std::string()));
    lock.Execute();
    // True means that the other session got the lock. Were it refused, the read-only checks below
    // would prove nothing, so the test stops here.
    ASSERT_TRUE(remoting::ScalarOf(lock.Result()).AsBool());
    {
        bool readOnly = false, pricesReadOnly = false;
        std::string user, status;
        Script s([&](QDialog& d) {
            d.show();
            auto* e = dynamic_cast<IqxBaseInfoEditForm*>(&d);
            readOnly = e->GetEditDataTable()->ReadOnly();
            pricesReadOnly = d.findChild<QLineEdit*>("edPrice6")->isReadOnly();
            status = d.findChild<QLabel*>("dbsStatus")->text().toStdString();
            // The state has been noted in the outer variables by now, so the card can be closed as
            // rejected without saving anything.
            return int(QDialog::Rejected);
        });
        auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitGoods, a);
        editor->Execute(kCola);
        EXPECT_TRUE(readOnly);
        EXPECT_TRUE(pricesReadOnly);
        EXPECT_TRUE(editor->IsReadOnly);
        EXPECT_FALSE(editor->LockedUser.empty());
        EXPECT_NE(status.find(editor->LockedUser), std::string::npos) << status;
    }
    // The other session has to give the lock back before the next card opens, or that card would
    // come up read-only too and its save could not be tried.
    w->other->Call("qxBaseInfoService", "UnlockBaseInfoEditing").Execute();

    // Editable now; the other session changes the recent price meanwhile.
    const std::string before = w->other->Row("GoodsWithPhoto", kCola)->Value("NAME_").AsString();
    {
        Script s([&](QDialog& d) {
            EXPECT_FALSE(dynamic_cast<IqxBaseInfoEditForm*>(&d)->GetEditDataTable()->ReadOnly());
            // the cola's own retail price, not its box's
            EXPECT_EQ(d.findChild<QLineEdit*>("edPrice6")->text().toStdString(), "3.00");
            auto row = w->other->Row("GoodsWithPhoto", kCola);
            row->Edit();
            // Changes a different field from the one the card edits. The refusal below therefore
            // covers the goods as a whole and not just two edits of the same field. Adding 0.5
            // makes sure the value really differs, even where no price was stored: that reads as 0
            // and becomes 0.5.
            row->SetValue("RECENTPRICE", Variant(row->Value("RECENTPRICE").AsDoubleDef(0) + 0.5));
            row->Post();
            w->other->Save(*row);
            Type(d, "edFullName", "可口可乐（改）");
            ClickSave(d);
            return d.result();
        });
        auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitGoods, a);
        // Execute answers whether something was saved. Here it must be false, with the message
        // shown to the user and the old name still on the server.
        EXPECT_FALSE(editor->Execute(kCola));
    }
    EXPECT_TRUE(Said("部份数据已发生修改，请刷新！"));
    EXPECT_EQ(w->other->Row("GoodsWithPhoto", kCola)->Value("NAME_").AsString(), before) << "nothing stored";
    // A unit row's card shows that unit's prices.
    {
        std::string retail;
        Script s([&](QDialog& d) {
            retail = d.findChild<QLineEdit*>("edPrice6")->text().toStdString();
            return int(QDialog::Rejected);
        });
        BaseInfoEditorFactory().CreateBaseInfoEditor(bitGoods, a)->Execute(kColaBox);
        // The box has its own retail price of 68.00 beside the 3.00 of the single cola seen above,
        // so a card that loaded the prices of the wrong unit would be noticed.
        EXPECT_EQ(retail, "68.00");
    }
}

// The refusal comes from the server, so the test looks at both ends: the list still has the row
// and no pending delete, and the second session can still load the goods.
TEST_F(BaseInfo, DeletingAGoodsOnAPostedBillShowsTheInUseTextAndKeepsTheRow) {
    ASSERT_TRUE(ActionController().ExecuteAction("商品信息"));
    TqxBaseInfoAction* a = GoodsAction();
    a->QueryStr = "KKKL";
    a->QueryAny();
    ASSERT_TRUE(a->DataTable->Locate("ID_", Variant(kCola)));
    const int rows = a->DataTable->RecordCount();
    // EAbort ends the operation after the user has already been told why; the text is checked on
    // the next line.
    EXPECT_THROW(a->DeleteCurrent(), EAbort);
    EXPECT_TRUE(Said("该信息已经在业务单据或其它基本信息中使用，不能删除！"));
    EXPECT_EQ(a->DataTable->RecordCount(), rows);
    EXPECT_TRUE(a->DataTable->Locate("ID_", Variant(kCola)));
    // A delete left in the delta would be sent again with the next save of this list.
    EXPECT_FALSE(a->DataTable->HasDelta());
    EXPECT_FALSE(w->other->Row("GoodsWithPhoto", kCola)->IsEmpty());
}

// The first search has one match and must be answered without a window; the second has none and
// must open one. The first three kinds have no selector of their own and answer null, so callers
// have to test for that.
TEST_F(BaseInfo, SelectorsAnswerAUniqueMatchWithoutAWindowAndSearchATypedQuoteAsText) {
    IqxBaseInfoSelectController* c = SelectController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetSelector(stVendor, false), nullptr);
    EXPECT_EQ(c->GetSelector(stCustomer, false), nullptr);
    EXPECT_EQ(c->GetSelector(stPOS, false), nullptr);
    IqxBaseInfoSelector* s = c->GetSelector(stStoreHouse, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s, c->GetSelector(stStoreHouse, false)) << "one selector per kind";
    {
        // This script would reject a window if one appeared. A true result with no window shown
        // can therefore only come from the unique match.
        Script script([](QDialog&) { return int(QDialog::Rejected); });
        ASSERT_TRUE(s->Select("mdck", "", 0));
        EXPECT_EQ(script.shown, 0);
        EXPECT_EQ(s->GetResultId(), 10501);
    }
    {
        int rows = -1;
        Script script([&](QDialog&) {
            // The count has to be read while the window is up, since it belongs to the view that
            // this search has just filled.
            rows = BaseInfoSelectController().Window()->GetActiveView()->FilteredCount();
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(s->Select("仓'库", "", 0));
        EXPECT_EQ(script.shown, 1);
        EXPECT_EQ(rows, 0) << "the quote is searched for, not spliced";
    }
    s->FreeObject();
    EXPECT_EQ(c->GetSelector(stStoreHouse, false), s) << "FreeObject keeps the registry's selector";
}

// An empty list of permitted storehouses must mean "none" and not "no restriction". The test takes
// the full count first, switches to a user without permits, and then returns to the administrator
// to see the same count again.
TEST_F(BaseInfo, StorehouseControlWithAnEmptyListOffersNoStorehouse) {
    auto* s = static_cast<TqxBaseInfoSelector*>(SelectController()->GetSelector(stStoreHouse, false));
    auto* view = BaseInfoSelectController().Window()->View(stStoreHouse);
    s->Search("");
    const int all = view->FilteredCount();
    ASSERT_GT(all, 1);
    ClientConfig().StorehouseControl = true;
    LoginInfo().UserId = 10001;  // no storehouse rows for him in this session's permit tables
    // The permits are loaded for the user id set just before. The assertion after it confirms the
    // starting point, because with some storehouse permitted the zero counts below would be wrong.
    UserPermit().Init(10001);
    ASSERT_TRUE(UserPermit().GetStorehoustList().empty());
    s->Search("");
    EXPECT_EQ(view->FilteredCount(), 0);
    s->Search("仓库");
    EXPECT_EQ(view->FilteredCount(), 0);
    // User, permits and flag all go back, as they are global to the client and later tests select
    // storehouses too. The last search shows that the restriction leaves nothing behind in the
    // list.
    LoginInfo().UserId = 0;
    UserPermit().Init(0);
    ClientConfig().StorehouseControl = false;
    s->Search("");
    EXPECT_EQ(view->FilteredCount(), all);
}

// The change travels from the other session's save, through its notification, into the client's
// lookup cache, and from there into the text of the edit. The second half checks how the goods
// cache answers single field lookups.
TEST_F(BaseInfo, LookupEditorShowsAPartnerRenamedByAnotherSessionAndGoodsNamesComeFromOneCall) {
    data::DataTable* partners = Framework().GetLookupInterface().GetPartnerAccountTable();
    ASSERT_TRUE(partners->Active());
    ASSERT_FALSE(partners->IsEmpty());
    const int64_t id = partners->RowValues(0).at(static_cast<size_t>(partners->FieldIndex("ID_"))).AsInt64();
    // The editor stands alone without a parent. With the selection type set it turns a key into a
    // name, so setting the value is enough to make the partner's name appear.
    TkzBaseInfoEdit edit;
    edit.Properties().SelectType = stPartner;
    edit.SetEditValue(Variant(id));
    const std::string old = edit.text().toStdString();
    ASSERT_FALSE(old.empty());

    auto row = w->other->Row("PARTNER", id);
    ASSERT_FALSE(row->IsEmpty());
    row->Edit();
    row->SetValue("NAME_", Variant(old + "（新）"));
    row->Post();
    w->other->Save(*row);
    w->other->Notify("PARTNER");
    // The notification arrives at some later moment, so the condition is polled. Setting the value
    // again on each try makes the edit look the name up afresh; otherwise it could go on showing
    // the text it already had.
    ASSERT_TRUE(test::WaitUntil([&] {
        edit.SetEditValue(Variant(id));
        return edit.text().toStdString() == old + "（新）";
    })) << edit.text().toStdString();

    // Emptying the text clears the key.
    edit.clear();
    // clear() changes only the text. ResetContents then brings the stored key into line with it,
    // and an empty text has to give an empty key and not the previous partner.
    edit.ResetContents();
    EXPECT_TRUE(edit.EditValue().IsEmptyOrNull());

    TqxBaseInfoCache& goods = *BaseInfoSelectController().FindSelectorSetup(stGoods)->Cache;
    const int before = goods.GoodsRequests;
    // The two lookups differ only in the letter case of the field name, yet together they may cost
    // one request. The first fetches the goods and the second is answered from what is already
    // there.
    EXPECT_EQ(SelectController()->GetFieldValueByKey(stGoods, Variant(kCola), "NAME_").AsString(), "可口可乐");
    EXPECT_EQ(SelectController()->GetFieldValueByKey(stGoods, Variant(kCola), "Name_").AsString(), "可口可乐");
    EXPECT_EQ(goods.GoodsRequests, before + 1);
    // An unknown key gives an empty value and does not throw, so callers can use the result
    // without checking first that the object exists.
    EXPECT_TRUE(SelectController()->GetFieldValueByKey(stPartner, Variant(int64_t(987654321)), "NAME_").IsEmptyOrNull());
}

// The selector is a shared object that keeps its settings between calls, which is why each part
// sets the options it depends on before Execute.
TEST_F(BaseInfo, GoodsSelectionKeepsChecksAcrossSearchesAndTakesAUniqueTextWithoutTheWindow) {
    TqxGoodsSelector& g = GoodsSelector();
    // "KKKL" fits both the single cola and its box. Restricting the search to base goods leaves
    // one match, which is what allows an answer without the window; the search without this
    // restriction finds two rows.
    g.OnlyBaseGoods = true;
    g.CanMultiSelect = false;
    g.PresetText = "KKKL";
    {
        Script s([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_TRUE(g.Execute());
        EXPECT_EQ(s.shown, 0);
    }
    EXPECT_EQ(g.GoodsInfo->id, kCola);

    g.OnlyBaseGoods = false;
    g.CanMultiSelect = true;
    std::vector<std::string> checkedAgain;
    {
        Script s([&](QDialog& d) {
            auto& f = static_cast<TfmGoodsSelect&>(d);
            f.Input()->setText("KKKL");
            {
                // Collects the progress titles shown while it is in scope, so just this one query
                // is recorded. The text must appear exactly once, and the progress window must be
                // gone when Query returns.
                test::ProgressTitles titles;
                f.Query();
                EXPECT_EQ(titles.seen, std::vector<std::string>{"正在从服务器上查找商品信息，请稍候..."});
                EXPECT_FALSE(SimpleProgressBarObject().Window()->isVisible()) << "closed when the goods are there";
            }
            auto& t = g.GoodsTable;
            EXPECT_EQ(t.RecordCount(), 2) << "both units";
            t.Locate("ID_", Variant(kColaBox));
            t.Edit();
            // In this table STOPED carries the check mark of a row: 1 means chosen. The same field
            // is read back after the searches to see whether the mark was kept.
            t.SetValue("STOPED", Variant(int32_t(1)));
            t.Post();
            EXPECT_EQ(f.StockSum(), [&] {
                double s = 0;
                t.Locate("ID_", Variant(kCola));
                s = t.Value("StockQty").AsDoubleDef(0);
                return s;
            }()) << "the box row counts 0";
            f.Input()->setText("农夫");
            f.Query();
            // Checks a row of a second search as well, so that the marks have to outlast a change
            // of the loaded goods. If that search finds nothing, the step is passed over, and the
            // later count therefore asks for at least one goods only.
            if (t.RecordCount() > 0) {
                t.First();
                t.Edit();
                t.SetValue("STOPED", Variant(int32_t(1)));
                t.Post();
            }
            f.Input()->setText("KKKL");
            f.Query();
            // The search has replaced the rows since the box was checked, so a mark found here was
            // put back from the selector's memory of earlier choices.
            t.Locate("ID_", Variant(kColaBox));
            checkedAgain.push_back(t.Value("STOPED").AsString());
            f.OkClicked();
            return d.result();
        });
        EXPECT_TRUE(g.Execute());
    }
    ASSERT_EQ(checkedAgain, std::vector<std::string>{"1"});
    int count = 0;
    const std::string marked = g.ResultAsDelimiterText(count, true);
    EXPECT_GE(count, 1);
    // The tildes around an id make the search exact: "~10302~" cannot be found inside a longer
    // number such as 110302.
    EXPECT_NE(marked.find("~" + std::to_string(kColaBox) + "~"), std::string::npos);
    // Sets the chosen ids by hand to check the text format alone. Two ids give "~101~;~102~" when
    // marked and "101;102" when plain, and the count comes back through the reference argument.
    g.ChosenIds = {"101", "102"};
    EXPECT_EQ(g.ResultAsDelimiterText(count, true), "~101~;~102~");
    EXPECT_EQ(g.ResultAsDelimiterText(count, false), "101;102");
    EXPECT_EQ(count, 2);

    // OK on an empty list says so and stays open.
    g.CanMultiSelect = false;
    {
        bool closed = true;
        Script s([&](QDialog& d) {
            auto& f = static_cast<TfmGoodsSelect&>(d);
            f.Input()->setText("没有这样的商品XYZ");
            f.Query();
            f.OkClicked();
            // The outcome is noted before the body returns Rejected, since that return value would
            // hide a window that had wrongly accepted.
            closed = d.result() == QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        EXPECT_FALSE(g.Execute());
        EXPECT_FALSE(closed);
    }
    EXPECT_TRUE(Said("没有商品可以选择！"));
    EXPECT_TRUE(Said("请选择一种商品！")) << "single mode asks for one";
    g.OnlyBaseGoods = false;
    // 1 shifted left by 33 is 8589934592, which does not fit in 32 bits. Cut down to 32 bits it
    // would become 0 and ask for a different class, so the call has to throw.
    EXPECT_THROW(g.GetGoodsByClass(int64_t(1) << 33), Exception) << "never truncated";
}

// Three batches go through one window. OLD-1 is expired and blocks the first OK, NEW-1 runs out
// today and is still allowed, and DUP-1 is entered twice to be refused the second time. The second
// OK then succeeds with NEW-1 as the result.
TEST_F(BaseInfo, BatchSelectionRefusesExpiredAndDuplicateBatchesAndListsSerials) {
    TqxGoodsInfo cola;
    cola.id = kCola;
    cola.name = "可口可乐";
    auto sel = CreateGoodsBatchSelector(10501, &cola, ClientNow(), true, 0, true);
    sel->CanAddBatch = true;
    ClientConfig().CanSaleOverDateGoods = false;
    std::vector<std::string> kinds;
    {
        Script s([&](QDialog& d) {
            auto& f = static_cast<TfmGoodsBatchSelect&>(d);
            auto& t = sel->Batches;
            EXPECT_TRUE(t.Active());
            // An expired batch and a fresh one, both chosen.
            f.BatchCode()->setText("OLD-1");
            f.AddBatch();
            t.Edit();
            // The dates agree with each other: made 33 days ago with 30 days of guarantee means
            // expired 3 days ago. AddBatch leaves the cursor on the row it added, so Edit works on
            // that row.
            t.SetValue("OVERDATE", Variant(TDateTime(ClientNow().value - 3)));
            t.SetValue("MADE_DATE", Variant(TDateTime(ClientNow().value - 33)));
            t.SetValue("GUARANTEEDAYS", Variant(int32_t(30)));
            t.Post();
            kinds.push_back(f.RowKind(t.RecNo()));
            f.BatchCode()->setText("NEW-1");
            f.AddBatch();
            t.Edit();
            // floor drops the time of day. Made at midnight 30 days ago with 30 days of guarantee,
            // the batch runs out today: 近效期 and not yet 过期. This is the boundary between the two
            // kinds.
            t.SetValue("MADE_DATE", Variant(TDateTime(std::floor(ClientNow().value) - 30)));
            t.SetValue("GUARANTEEDAYS", Variant(int32_t(30)));
            t.Post();
            kinds.push_back(f.RowKind(t.RecNo()));
            // With an expired batch among the chosen ones and CanSaleOverDateGoods off, OK must
            // keep the window open. OLD-1 is not unchecked by the test, yet the final result no
            // longer contains it.
            f.OkClicked();
            EXPECT_NE(d.result(), QDialog::Accepted);
            // The same batch twice: the second is refused.
            f.BatchCode()->setText("DUP-1");
            f.AddBatch();
            t.Edit();
            // Takes DUP-1 out of the choice, so that it serves the duplicate check without
            // appearing among the batches returned at the end.
            t.SetValue("SELECTED", Variant(int32_t(0)));
            t.Post();
            const int n = t.RecordCount();
            f.BatchCode()->setText("DUP-1");
            f.AddBatch();
            EXPECT_EQ(t.RecordCount(), n);
            f.LoadSerials();
            EXPECT_TRUE(f.Serials().Active());
            EXPECT_GE(f.Serials().FindField("SEQUENCECODE"), 0);
            f.OkClicked();
            return d.result();
        });
        EXPECT_TRUE(sel->Execute());
    }
    // Switches the sale of expired goods back on, since the flag belongs to the configuration
    // shared by the whole suite.
    ClientConfig().CanSaleOverDateGoods = true;
    EXPECT_EQ(kinds, (std::vector<std::string>{"过期", "近效期"})) << "guarantee ending today is near, not past";
    EXPECT_TRUE(Said("不能选择已过期的批次，请重新选择批次！"));
    EXPECT_TRUE(Said("增加批次失败：批次信息已存在！"));
    ASSERT_EQ(sel->BatchInfo.size(), 1u) << "only the fresh batch stays chosen";
    EXPECT_EQ(sel->BatchInfo[0].BatchCode, "NEW-1");
    EXPECT_EQ(sel->BatchInfo[0].Qty, 0);
}

// The batch window sums the stock and its cost under the grid, lets Enter press OK
// (but in the batch editors), offers 列配置 and draws its legend in its colours.
TEST_F(BaseInfo, BatchWindowSumsStockAndCostTakesEnterAsOkAndDrawsItsLegend) {
    TqxGoodsInfo cola;
    cola.id = kCola;
    cola.name = "可口可乐";
    auto sel = CreateGoodsBatchSelector(10501, &cola, ClientNow(), true, 0, false);
    sel->CanAddBatch = true;
    std::string footer, nearBox, overBox;
    double qty = 0, cost = 0;
    bool stayed = false, okByEnter = false;
    int customized = 0;
    {
        Script s([&](QDialog& d) {
            // The click on btnCustomize opens a second dialog while the first is still being
            // handled, and the same script is called for it. The type test tells the two apart;
            // the column dialog is merely counted and closed.
            if (!dynamic_cast<TfmGoodsBatchSelect*>(&d)) {
                ++customized;  // the column dialog
                return int(QDialog::Rejected);
            }
            auto& f = static_cast<TfmGoodsBatchSelect&>(d);
            d.show();
            auto& t = sel->Batches;
            // the cola's batches in stock, and two more
            for (int i = 0; i < t.RecordCount(); ++i) {
                qty += t.RowValues(i).at(static_cast<size_t>(t.FieldIndex("Qty"))).AsDoubleDef(0);
                cost += t.RowValues(i).at(static_cast<size_t>(t.FieldIndex("CostSum"))).AsDoubleDef(0);
            }
            // Adds 12.5 to the quantity (10 + 2.5) and 32.5 to the cost (25 + 7.5), in the
            // expected sums and in the table alike. The sums start from the batches already
            // loaded, so the footer is checked against old and new rows together.
            for (auto [code, q, c] : {std::tuple{"B-1", 10.0, 25.0}, std::tuple{"B-2", 2.5, 7.5}}) {
                qty += q;
                cost += c;
                f.BatchCode()->setText(code);
                f.AddBatch();
                t.Edit();
                t.SetValue("Qty", Variant(q));
                t.SetValue("CostSum", Variant(Currency::FromDouble(c)));
                t.Post();
            }
            // The values were written to the table directly, so the grid is refreshed before the
            // footer is read.
            f.Grid()->RefreshRows();
            footer = f.Footer()->text().toStdString();
            nearBox = d.findChild<QPushButton*>("edColorHint3")->styleSheet().toStdString();
            // The two numbers are in the order blue, green, red: 0xFF0000 has to turn up as
            // #0000ff in the style sheet. The default colour of the other box was read just
            // before, because this call replaces the colours.
            f.SetColors(0x00FF00, 0xFF0000);
            overBox = d.findChild<QPushButton*>("edColorHint4")->styleSheet().toStdString();
            d.findChild<QPushButton*>("btnCustomize")->click();
            // Enter in a batch editor moves on; elsewhere it presses OK.
            f.BatchCode()->setFocus();
            QKeyEvent inEditor(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            // The key goes to the dialog itself, which has to decide by the focused widget. From
            // the batch code editor Enter must not accept the window; from the grid, a few lines
            // on, the same key must.
            QApplication::sendEvent(&d, &inEditor);
            stayed = d.result() != QDialog::Accepted;
            f.Grid()->setFocus();
            QKeyEvent inGrid(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(&d, &inGrid);
            okByEnter = d.result() == QDialog::Accepted;
            return d.result();
        });
        EXPECT_TRUE(sel->Execute());
    }
    EXPECT_EQ(footer, "库存数量 合计:" + QString::number(qty, 'f', 2).toStdString() + "    金额 合计:" +
                          QString::number(cost, 'f', 2).toStdString());
    EXPECT_NE(nearBox.find("#ffb366"), std::string::npos) << nearBox;  // 近效期's default
    EXPECT_NE(overBox.find("#0000ff"), std::string::npos) << overBox;  // $FF0000 is blue
    EXPECT_EQ(customized, 1);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(okByEnter);
    EXPECT_GE(sel->BatchInfo.size(), 2u);
}

// The list of parent codes is passed as quoted text. With leaves only, neither kind of unsuitable
// account may be taken: 1002 has a child, while 1001 has none but is itself one of the parents
// named by the caller.
TEST_F(BaseInfo, AccountWindowOffersTheChildrenOfItsParentCodesAndLeavesOnly) {
    EXPECT_EQ(TfmAccountSelect::GetSelectedId("'1001','1002'", true, "gsyh"), kBankChild) << "unique leaf, no window";
    std::vector<std::string> codes;
    {
        Script s([&](QDialog& d) {
            auto& f = static_cast<TfmAccountSelect&>(d);
            // The iterator visits children as well as top-level nodes, whether or not they are
            // expanded; column 1 holds the code.
            for (QTreeWidgetItemIterator it(f.Tree()); *it; ++it) codes.push_back((*it)->text(1).toStdString());
            // The first attempt, on 1002, is refused because it has a sub-account, the second, on
            // 1001, because it is a parent code itself. The window stays open after both, so the
            // third can succeed in the same run.
            f.Locate(1002);
            f.OkClicked();
            EXPECT_NE(d.result(), QDialog::Accepted);
            f.Locate(1001);
            f.OkClicked();
            EXPECT_NE(d.result(), QDialog::Accepted);
            f.Locate(kBankChild);
            f.OkClicked();
            return d.result();
        });
        EXPECT_EQ(TfmAccountSelect::GetSelectedId("'1001','1002'", true, ""), kBankChild);
    }
    // Sorting makes the check independent of the order in the tree. Compared as text, "1002" is
    // the beginning of "100201" and so comes before it.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"1001", "1002", "100201"}));
    EXPECT_TRUE(Said("所选科目包含有子科目，不能选择!"));
    EXPECT_TRUE(Said("对不起，只能选择此科目下的子科目，如没有请在基本信息的会计科目里添加！"));
}

// The storehouse is added and announced first, so that the client's list has it when the window
// opens. The script then deletes it from the other session while the window is still up and waits
// for the row to vanish.
TEST_F(BaseInfo, AStorehouseDeletedByAnotherSessionLeavesTheOpenSelectionWindow) {
    // The other session adds a storehouse and announces it.
    auto row = std::make_unique<data::DataTable>("STOREHOUSE");
    {
        data::RemoteDataAdapter a(w->other->Service("qxBaseInfoService"));
        a.Fill(*row);
    }
    row->Append();
    row->SetValue("ID_", Variant(int64_t(905001)));
    row->SetValue("NAME_", Variant(std::string("临时仓库")));
    row->SetValue("CODE_", Variant(std::string("T9")));
    row->SetValue("PY_", Variant(std::string("LSCK")));
    row->Post();
    w->other->Save(*row);
    w->other->Notify("STOREHOUSE");
    data::DataTable* lookup = Framework().GetLookupInterface().GetStoreHouseLookupTable();
    // The client learns of the new row through the notification, which takes a moment. Opening the
    // selection window earlier could show a list without the storehouse.
    ASSERT_TRUE(test::WaitUntil([&] { return lookup->Locate("ID_", Variant(int64_t(905001))); }));

    IqxBaseInfoSelector* s = SelectController()->GetSelector(stStoreHouse, false);
    bool goneWhileOpen = false;
    Script script([&](QDialog&) {
        auto* view = BaseInfoSelectController().Window()->GetActiveView();
        auto shows = [&] {
            for (int r = 0; r < view->FilteredCount(); ++r)
                if (view->Model().Value(r, "ID_").AsInt64Def(0) == 905001) return true;
            return false;
        };
        EXPECT_TRUE(shows());
        // This is the same table object that saved the insert, so it still holds the row and can
        // delete it without loading anything again. Passing the id to Notify tells the clients
        // which row to drop.
        row->Locate("ID_", Variant(int64_t(905001)));
        row->Delete();
        w->other->Save(*row);
        w->other->Notify("STOREHOUSE", 905001);
        goneWhileOpen = test::WaitUntil([&] { return !shows(); });
        return int(QDialog::Rejected);
    });
    // An empty text opens the window with the full list. The answer is of no interest here, since
    // the script rejects the window.
    s->Select("", "", 0);
    EXPECT_TRUE(goneWhileOpen);
}

// The sorter writes positions through the same adapter that loads the table. The order shown after
// dragging is compared with the order after a fresh load, which depends on what the server has
// stored.
TEST_F(BaseInfo, ManualOrderKeepsTheShownOrderAfterReloadWhenPositionsAreAdjacent) {
    data::DataTable t("STOREHOUSE");
    data::RemoteDataAdapter adapter(*Framework().GetROBaseInfoService());
    auto load = [&] {
        adapter.SetGetDataCall("GetData");
        // The old rows are cleared before the fill, so that a reload shows the server's state and
        // not a mixture with local rows. The sort by POSINDEX then makes the position decide the
        // order in the view.
        t.Clear();
        adapter.Fill(t);
        t.SetSort("POSINDEX");
    };
    load();
    ASSERT_GE(t.RecordCount(), 3);
    // Adjacent positions 1, 2, 3 ...
    for (int i = 0; i < t.RecordCount(); ++i) {
        t.MoveTo(i);
        t.Edit();
        t.SetValue("POSINDEX", Variant(double(i + 1)));
        t.Post();
    }
    adapter.ApplyUpdates(t);
    load();
    // Declared after the table and before the sorter, so the sorter is destroyed first, then the
    // view, and the table they both use last.
    ui::DBGridView view;
    view.SetColumns({{"cvID", "ID", "ID_"}, {"cvPosIndex", "位置", "POSINDEX"}, {"", "名称", "NAME_"}});
    view.SetTable(&t);
    TqxGridSorter sorter(&view);
    sorter.DataAdapter = &adapter;
    sorter.LogicalName = "STOREHOUSE";
    sorter.BeginSort();
    auto shown = [&] {
        std::vector<int64_t> ids;
        for (int r = 0; r < view.FilteredCount(); ++r) ids.push_back(view.Model().Value(r, "ID_").AsInt64());
        return ids;
    };
    std::vector<int64_t> before = shown();
    // Drag the last-but-one row onto the second: it takes the second's place.
    const size_t from = before.size() - 2;
    // The sorter takes record numbers of the table, not row numbers of the view, hence the
    // conversion through RecNo. With five rows a b c d e, from is 3 and the drop on row 1 gives a
    // d b c e.
    sorter.BeginDrag(view.Model().RecNo(static_cast<int>(from)));
    sorter.DragDrop(view.Model().RecNo(1));
    std::vector<int64_t> expected = before;
    const int64_t moved = expected[from];
    expected.erase(expected.begin() + static_cast<long>(from));
    expected.insert(expected.begin() + 1, moved);
    EXPECT_EQ(shown(), expected);
    // Move the focused (dragged) row down one.
    view.FocusRow(1);
    // Acts on the focused row, which is why row 1 is focused first. In the example a d b c e
    // becomes a b d c e, and the swap of expected[1] and expected[2] says the same.
    sorter.MoveDown();
    std::swap(expected[1], expected[2]);
    EXPECT_EQ(shown(), expected);
    // Sorting mode is ended before the reload, so the comparison below is made with the stored
    // positions and not with those the sorter still held in the table.
    sorter.EndSort();
    load();
    view.RefreshRows();
    EXPECT_EQ(shown(), expected) << "the order after reload is the order shown";
    std::vector<double> pos;
    for (int i = 0; i < t.RecordCount(); ++i) pos.push_back(t.RowValues(i).at(static_cast<size_t>(t.FieldIndex("POSINDEX"))).AsDouble());
    // The table is sorted by position, so equal values would stand next to each other and
    // comparing neighbours is enough to find duplicates.
    EXPECT_EQ(std::adjacent_find(pos.begin(), pos.end()), pos.end()) << "positions stay distinct";
}

// The first Enter has to resolve "mdck" to storehouse 10501 and replace the text with its name.
// The second must leave the value alone, because the text now is that name. The script counts the
// windows over both presses and expects none.
TEST_F(BaseInfo, EnterInADialogResolvesATypedTextOnlyWhenItNoLongerNamesTheStoredObject) {
    TqxDialogActionForm dialog(nullptr);
    auto* edit = new TkzBaseInfoEdit(dialog.Body());
    edit->Properties().SelectType = stStoreHouse;
    // Gives the dialog a second field, so that Enter has somewhere to move the focus after the
    // first one.
    auto* next = new QLineEdit(dialog.Body());
    (void)next;
    dialog.show();
    Script script([](QDialog&) { return int(QDialog::Rejected); });
    edit->setFocus();
    edit->setText("mdck");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_EQ(edit->EditValue().AsInt64Def(0), 10501) << "a unique match, no window";
    EXPECT_EQ(edit->text().toStdString(), "门店仓库");
    // Puts the focus back on the edit, as the previous Enter may have moved it on to the next
    // field.
    edit->setFocus();
    QApplication::sendEvent(&dialog, &enter);
    EXPECT_EQ(script.shown, 0) << "the text still names the storehouse: no selection";
    EXPECT_EQ(edit->EditValue().AsInt64Def(0), 10501);
}

namespace {

// Formats a number with the client's own money style, so the expected texts follow the configured
// format and are not written out in the tests.
std::string Money(double v) { return FormatFloat(Framework().GetEditStyle("StyleMoney").DisplayFormat.toStdString(), v); }

// Finds a column by the caption the user sees. When it is missing, the failure is recorded and 0
// is returned, which keeps the index usable for the rest of the test.
int ColumnOf(ui::DBGridView& v, const std::string& caption) {
    for (int c = 0; c < v.Model().columnCount(); ++c)
        if (v.Model().Columns()[static_cast<size_t>(c)].Caption == caption) return c;
    ADD_FAILURE() << "no column " << caption;
    return 0;
}

// Gives the text as the view displays it, after formatting, in contrast to StockShown, which reads
// the bare number.
std::string Shown(QAbstractItemView& v, int row, int col) {
    return v.model()->index(row, col).data().toString().toStdString();
}

void ClickOn(QWidget* w, QPoint at = {}) {
    // Without a point the click goes to the middle of the widget. QPoint(0, 0) counts as null too,
    // so the top left corner cannot be asked for. For lists and trees the widget has to be the
    // viewport, since item rectangles are given in its coordinates.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at.isNull() ? w->rect().center() : at);
    QCoreApplication::processEvents();
}

QPushButton* ButtonOf(QWidget& d, const char* text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(text)) return b;
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

}  // namespace

// The balances of partners and logistics companies show as money with a "合计:"
// footer over the rows the typed text leaves; without the partners' figures they
// stay hidden however the user types.
TEST_F(BaseInfo, PartnerAndLogisticsSelectionShowBalancesAsMoneyWithTheirSums) {
    const bool financial = ClientConfig().DisplayPartnerFinancial;
    ClientConfig().DisplayPartnerFinancial = true;
    for (auto [type, typed] : {std::pair{stPartner, "G00"}, std::pair{stMaterialFlowCompany, "SD"}}) {
        SCOPED_TRACE(EnumName(type));
        IqxBaseInfoSelector* s = SelectController()->GetSelector(type, false);
        ASSERT_NE(s, nullptr);
        // The init-capture makes a copy of typed under its own name, because a structured binding
        // cannot be captured by plain reference in every language standard.
        Script script([&, typed = typed](QDialog& d) {
            auto& f = static_cast<TfmSelect&>(d);
            d.show();
            ui::DBGridView* v = f.GetActiveView();
            auto* footer = v->parentWidget()->findChild<ui::GridFooterRow*>();
            EXPECT_NE(footer, nullptr);
            if (!footer) return int(QDialog::Rejected);
            // Compares the displayed text of each balance cell with the formatted value and the
            // footer with the sum over the filtered rows. It is run before and after typing, so
            // the footer has to follow the filter. The total of absolute values keeps the check
            // from passing on rows that are all 0.
            auto check = [&] {
                EXPECT_TRUE(footer->isVisible());
                double any = 0;
                for (const char* caption : {"应收账款", "应付账款", "核销后余额"}) {
                    const int col = ColumnOf(*v, caption);
                    EXPECT_FALSE(v->isColumnHidden(col)) << caption;
                    double sum = 0;
                    for (int r = 0; r < v->FilteredCount(); ++r) {
                        const double value = v->Model().Value(r, v->Model().Columns()[static_cast<size_t>(col)].Field).AsDoubleDef(0);
                        sum += value;
                        any += std::abs(value);
                        EXPECT_EQ(Shown(*v, r, col), Money(value)) << caption << " row " << r;
                    }
                    EXPECT_EQ(footer->Texts()[static_cast<size_t>(col)].toStdString(), "合计:" + Money(sum)) << caption;
                }
                EXPECT_GT(any, 0) << "some balance to show";
            };
            const int all = v->FilteredCount();
            check();
            QTest::keyClicks(f.Input(), typed);
            EXPECT_GT(v->FilteredCount(), 0);
            EXPECT_LT(v->FilteredCount(), all) << typed;
            check();
            d.hide();
            return int(QDialog::Rejected);
        });
        s->Select("", "", 0);
        EXPECT_EQ(script.shown, 1);
    }

    ClientConfig().DisplayPartnerFinancial = false;
    IqxBaseInfoSelector* s = SelectController()->GetSelector(stPartner, false);
    std::vector<std::string> shown;
    Script script([&](QDialog& d) {
        auto& f = static_cast<TfmSelect&>(d);
        d.show();
        ui::DBGridView* v = f.GetActiveView();
        // Typing and deleting a letter filters the list twice. The columns must stay hidden
        // through both, and not just when the window opens.
        QTest::keyClicks(f.Input(), "G");
        QTest::keyClick(f.Input(), Qt::Key_Backspace);
        for (const char* caption : {"应收账款", "应付账款", "核销后余额"})
            if (!v->isColumnHidden(ColumnOf(*v, caption))) shown.push_back(caption);
        d.hide();
        return int(QDialog::Rejected);
    });
    s->Select("", "", 0);
    // The flag is put back before the result is checked, so a failed expectation does not leave
    // the partners' figures switched off for later tests.
    ClientConfig().DisplayPartnerFinancial = financial;
    EXPECT_EQ(shown, std::vector<std::string>{});
}

// The account tree's keys: Enter opens a parent that cannot be chosen, Left folds
// back to the parent, Right opens, Enter on a leaf (or on a parent where parents
// may be chosen) takes it. The balances show as money.
TEST_F(BaseInfo, AccountTreeTakesEnterRightAndLeftAndShowsBalancesAsMoney) {
    {
        Script s([&](QDialog& d) {
            auto& f = static_cast<TfmAccountSelect&>(d);
            d.show();
            ui::DBTreeList* t = f.Tree();
            t->setFocus();
            EXPECT_TRUE(f.Locate(5502));
            QTreeWidgetItem* parent = t->currentItem();
            data::DataTable& a = f.Accounts();
            // Moves the window's account table to the same account as the tree, so that the raw
            // balances can be compared with the formatted texts in columns 3 and 4.
            EXPECT_TRUE(a.Locate("ID_", Variant(int64_t(5502))));
            EXPECT_EQ(parent->text(3).toStdString(), Money(a.Value("INIREMAIN").AsDoubleDef(0)));
            EXPECT_EQ(parent->text(4).toStdString(), Money(a.Value("TOTALREMAIN").AsDoubleDef(0)));
            EXPECT_TRUE(parent->textAlignment(4) & Qt::AlignRight);
            QTest::keyClick(t, Qt::Key_Return);
            EXPECT_TRUE(parent->isExpanded());
            EXPECT_NE(d.result(), QDialog::Accepted) << "a parent is not taken in leaf mode";
            QTest::keyClick(t, Qt::Key_Down);
            EXPECT_EQ(f.GetResultId(), 550201);
            // One press does two things from a leaf: the selection goes up to 5502 and the parent
            // is folded. A plain Qt tree would only move to the parent on this first press.
            QTest::keyClick(t, Qt::Key_Left);
            EXPECT_EQ(f.GetResultId(), 5502);
            EXPECT_FALSE(parent->isExpanded());
            QTest::keyClick(t, Qt::Key_Right);
            EXPECT_TRUE(parent->isExpanded());
            // From the opened parent two steps down pass 550201 and reach 550202, the second child
            // by POSINDEX. Enter on this leaf accepts the window.
            QTest::keyClick(t, Qt::Key_Down);
            QTest::keyClick(t, Qt::Key_Down);
            EXPECT_EQ(f.GetResultId(), 550202);
            QTest::keyClick(t, Qt::Key_Return);
            return d.result();
        });
        EXPECT_EQ(TfmAccountSelect::GetSelectedId("'5502'", true, ""), 550202);
    }
    Script s([&](QDialog& d) {
        auto& f = static_cast<TfmAccountSelect&>(d);
        d.show();
        f.Tree()->setFocus();
        f.Locate(5502);
        QTest::keyClick(f.Tree(), Qt::Key_Return);
        return d.result();
    });
    // The second argument is the difference from the run above: with false a parent may be chosen,
    // so the same Enter that merely opened 5502 before now takes it.
    EXPECT_EQ(TfmAccountSelect::GetSelectedId("'5502'", false, ""), 5502) << "Enter as a double-click";
}

// 库存数量 shows as a quantity. With "DisplayStock" off the column dialog cannot show
// it; with it on, hiding it in the dialog lasts through the next search. After 进入编辑
// the same list comes back (the class clicked, not the text left in the box) on the
// row edited.
TEST_F(BaseInfo, GoodsSelectionStockFollowsDisplayStockAndAnEditReloadsTheSameList) {
    TqxGoodsSelector& g = GoodsSelector();
    g.OnlyBaseGoods = false;
    g.CanMultiSelect = false;
    const bool displayStock = ClientConfig().DisplayStock;
    ClientConfig().DisplayStock = true;
    const std::string qty = Framework().GetEditStyle("StyleQty").DisplayFormat.toStdString();
    // The column dialog: the boxes of these columns switched by Space, then OK.
    std::vector<const char*> toggled;
    // Looks up each caption in the first column of the dialog's table and presses Space on its box
    // in column 3. Space switches the state, so naming a caption again in a later call undoes the
    // earlier change.
    auto toggle = [&](TfmGridCustomize& c) {
        c.show();
        QTableWidget* grid = c.Grid();
        grid->setFocus();
        for (const char* caption : toggled)
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 0)->text() == QString::fromUtf8(caption)) {
                    grid->setCurrentCell(r, 3);
                    QTest::keyClick(grid, Qt::Key_Space);
                }
        ClickOn(c.OkButton());
        return c.result();
    };
    std::vector<int64_t> before, after;
    int64_t focused = 0;
    std::string special;
    int reloads = -1;
    // Three kinds of dialog come through this one script, since the column dialog and the editor
    // are opened from inside the selection window. The two inner ones are recognised by type and
    // handled first; what remains is the window itself.
    Script s([&](QDialog& d) -> int {
        if (auto* c = dynamic_cast<TfmGridCustomize*>(&d)) return toggle(*c);
        if (dynamic_cast<TfmBaseInfoEdit*>(&d)) {
            Type(d, "edSpecial", "330ml听装(新)");
            ClickSave(d);
            return d.result();
        }
        auto& f = static_cast<TfmGoodsSelect&>(d);
        d.show();
        ui::DBGridView* grid = f.Grid();
        const int stock = grid->ColumnByName("cvStockQty");
        auto search = [&](const char* text) {
            f.Input()->clear();
            QTest::keyClicks(f.Input(), QString::fromUtf8(text));
            QTest::keyClick(f.Input(), Qt::Key_Return);
        };
        search("KKKL");
        EXPECT_FALSE(grid->isColumnHidden(stock));
        for (int r = 0; r < grid->FilteredCount(); ++r)
            EXPECT_EQ(Shown(*grid, r, stock), FormatFloat(qty, grid->Model().Value(r, "StockQty").AsDoubleDef(0)));
        // Hidden in the dialog (拼音 too), for good.
        const int py = grid->ColumnByField("PY_");
        toggled = {"库存数量", "拼音"};
        ClickOn(ButtonOf(d, "列配置"));
        EXPECT_TRUE(grid->isColumnHidden(stock));
        EXPECT_TRUE(grid->isColumnHidden(py));
        search("KKKL");
        EXPECT_TRUE(grid->isColumnHidden(stock)) << "the layout outlasts a search";
        EXPECT_TRUE(grid->isColumnHidden(py)) << "the layout outlasts a search";
        // Without "DisplayStock" the dialog cannot show it.
        ClientConfig().DisplayStock = false;
        search("KKKL");
        // This second switch sets 库存数量 back to visible in the saved layout, although the column
        // stays hidden while DisplayStock is off. That is why it returns as soon as the flag is on
        // again, without another visit to the dialog.
        toggled = {"库存数量"};
        ClickOn(ButtonOf(d, "列配置"));
        EXPECT_TRUE(grid->isColumnHidden(stock));
        search("KKKL");
        EXPECT_TRUE(grid->isColumnHidden(stock));
        ClientConfig().DisplayStock = true;
        search("KKKL");
        EXPECT_FALSE(grid->isColumnHidden(stock)) << "shown again as the layout says";

        // A class clicked with a text left in the box; the cola edited.
        f.Input()->setText(QString::fromUtf8("农夫"));
        ui::DBTreeList* tree = f.Tree();
        QTreeWidgetItem* food = tree->NodeOfKey(Variant(int64_t(10201)));
        EXPECT_NE(food, nullptr);
        if (!food) return int(QDialog::Rejected);
        ClickOn(tree->viewport(), tree->visualItemRect(food).center());
        for (int r = 0; r < grid->FilteredCount(); ++r) {
            // Collects the ids in the order shown, so that the comparison after the edit covers
            // the order as well as the content. On the way the cola's row is clicked, which gives
            // it the focus the editor button works on.
            before.push_back(grid->Model().Value(r, "ID_").AsInt64());
            if (before.back() == kCola) ClickOn(grid->viewport(), grid->visualRect(grid->model()->index(r, 4)).center());
        }
        EXPECT_EQ(grid->FocusedValue("ID_").AsInt64Def(0), kCola);
        const int requests = g.Requests;
        // The click returns after the nested editor has saved and closed. The difference in the
        // request counter then shows how often the list was fetched again: once.
        ClickOn(f.EditButton());
        reloads = g.Requests - requests;
        for (int r = 0; r < grid->FilteredCount(); ++r) after.push_back(grid->Model().Value(r, "ID_").AsInt64());
        focused = grid->FocusedValue("ID_").AsInt64Def(0);
        special = grid->FocusedValue("Special").AsStringDef("");
        d.hide();
        return int(QDialog::Rejected);
    });
    g.Execute();
    ClientConfig().DisplayStock = displayStock;
    // Counts one selection window, two column dialogs and one editor. Another number would mean
    // that an unexpected dialog came up or that a click missed its button.
    EXPECT_EQ(s.shown, 4) << "the window, the column dialog twice, the editor";
    EXPECT_EQ(reloads, 1);
    EXPECT_GT(before.size(), 2u);
    EXPECT_EQ(after, before) << "the class's goods again";
    EXPECT_EQ(focused, kCola);
    EXPECT_EQ(special, "330ml听装(新)");
}

namespace {

using test::Key;
using test::Keys;

// The goods list with the keys in its grid, as after opening it.
TfmBaseInfoForm* GoodsListAtTheKeys() {
    TfmBaseInfoForm* f = GoodsList();
    if (!f) return nullptr;
    // Shortcuts and typed keys go to the active window and its focused widget. Handling the
    // pending events lets the activation and the focus take effect before the first key is sent.
    w->c.window.activateWindow();
    f->GetBaseInfoGridView()->setFocus();
    QCoreApplication::processEvents();
    return f;
}

}  // namespace

// 商品信息's card by key alone: Ctrl+N in the list opens it on 商品名称, and what is
// typed at once goes there; Tab goes round the fields and on to the tool bar
// (Shift+Tab from the first field to its last button, Enter presses it); F10
// lists the card's commands with their letters and the tips name the keys; a
// letter runs its command (保存: the card stays); Ctrl+S saves and closes; Esc
// closes an untouched card without a question.
TEST_F(BaseInfo, TheGoodsCardIsKeyedWithoutTheMouse) {
    TfmBaseInfoForm* f = GoodsListAtTheKeys();
    ASSERT_NE(f, nullptr);
    TqxBaseInfoAction* a = GoodsAction();
    // Keys are sent to the native window and not to a widget, so they pass through Qt's normal
    // shortcut and focus handling. A key that works here does so because the right widget has the
    // focus.
    QWindow* main = w->c.window.windowHandle();
    std::string focusAtStart, name, code, saveTip, saveCloseTip;
    test::CommandMenuSeen menu;
    bool savedByLetter = false, closedBySave = false;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            QWindow* card = test::ShowActive(e);
            focusAtStart = test::FocusName();
            Keys(card, "kbgoods");
            name = e.findChild<QLineEdit*>("edFullName")->text().toStdString();
            Key(card, Qt::Key_Tab);  // 拼音码
            Key(card, Qt::Key_Tab);  // 商品编码
            Keys(card, "kb-01");
            code = e.findChild<QLineEdit*>("edCode")->text().toStdString();
            // Opens the command menu and presses the letter that belongs to 保存. The next line
            // requires the card to be still visible and no longer modified, which tells saving
            // apart from saving and closing.
            menu = test::PressF10(card, "保存");
            savedByLetter = e.isVisible() && e.Editor() && !e.Editor()->GetModified();
            saveTip = e.actSave->toolTip().toStdString();
            saveCloseTip = e.actSaveAndClose->toolTip().toStdString();
            // a change, then Ctrl+S from the field it was typed into
            e.findChild<QLineEdit*>("edCode")->setFocus();
            // Adds to the code typed earlier, so "kb-01" becomes "kb-01x". Finding that code in
            // the list below shows that the second save by Ctrl+S took place.
            Keys(card, "x");
            Key(card, Qt::Key_S, Qt::ControlModifier);
            closedBySave = !e.isVisible();
            return d.result();
        });
        Key(main, Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(s.shown, 1) << "Ctrl+N opens the card";
    }
    EXPECT_EQ(focusAtStart, "edFullName (QLineEdit)");
    EXPECT_EQ(name, "kbgoods") << "typed at once into 商品名称";
    EXPECT_EQ(code, "kb-01");
    ASSERT_TRUE(menu.Shown) << "F10 opens the command menu";
    for (const char* c : {"新增", "保存", "保存并新增", "复制并新增", "保存并关闭", "关闭"})
        EXPECT_TRUE(menu.Letters.count(c)) << c << " has a letter in " << ::testing::PrintToString(menu.Captions);
    std::set<QChar> distinct;
    // insert reports false for a letter that is already in the set. Two commands with the same
    // letter would leave the menu unable to tell which one is meant.
    for (const auto& [caption, letter] : menu.Letters) EXPECT_TRUE(distinct.insert(letter).second) << caption;
    EXPECT_TRUE(savedByLetter) << "保存 by its letter saves, the card stays " << ::testing::PrintToString(w->c.Texts());
    // The expected letter is taken from the menu, not written out, so the tip has to agree with
    // what F10 really shows. 保存并关闭 has a shortcut of its own, and its tip names that one instead.
    EXPECT_EQ(saveTip, std::string("保存（快捷键 F10 后按 ") + menu.Letters["保存"].toLatin1() + "）");
    EXPECT_EQ(saveCloseTip, "保存并关闭（快捷键 Ctrl+S）");
    EXPECT_TRUE(closedBySave) << ::testing::PrintToString(w->c.Texts());
    ASSERT_TRUE(a->DataTable->Locate("CODE_", Variant(std::string("kb-01x")))) << "saved with the change";
    EXPECT_EQ(a->DataTable->Value("NAME_").AsStringDef(""), "kbgoods");

    // The tool bar takes Tab after the fields: Shift+Tab from the first field is
    // on its last button, 关闭, which Enter presses; Esc closes too.
    std::vector<std::string> pressed;
    std::vector<bool> open;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            QWindow* card = test::ShowActive(e);
            // The same script serves two cards. The first leaves its notes in pressed, so on the
            // second the list is no longer empty and Esc is tried instead.
            if (pressed.empty()) {
                Key(card, Qt::Key_Backtab, Qt::ShiftModifier);
                auto* b = qobject_cast<QToolButton*>(QApplication::focusWidget());
                pressed.push_back(b ? b->text().toStdString() : test::FocusName());
                Key(card, Qt::Key_Tab);
                pressed.push_back(test::FocusName());
                // The Tab before this went back to the first field to show that the ring closes.
                // The focus has to return to 关闭 before Enter can press it.
                Key(card, Qt::Key_Backtab, Qt::ShiftModifier);
                Key(card, Qt::Key_Return);
            } else {
                Key(card, Qt::Key_Escape);
            }
            open.push_back(e.isVisible());
            return d.result();
        });
        // Ctrl+N returns after its card has closed, so the two presses open two cards one after
        // the other and the script sees them in this order.
        Key(main, Qt::Key_N, Qt::ControlModifier);
        Key(main, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(s.shown, 2);
    }
    EXPECT_EQ(pressed, (std::vector<std::string>{"关闭", "edFullName (QLineEdit)"}));
    EXPECT_EQ(open, (std::vector<bool>{false, false})) << "Enter on 关闭, then Esc";
    EXPECT_FALSE(Said("基本信息数据已经被修改，要保存吗？")) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("商品信息", false);
}

// 商品类别 chosen by its pinyin and saved; Delete on it later clears it (a goods
// may stand in no class) and the save keeps the goods so.
TEST_F(BaseInfo, DeleteClearsTheGoodsClassOnTheCard) {
    TfmBaseInfoForm* f = GoodsListAtTheKeys();
    ASSERT_NE(f, nullptr);
    TqxBaseInfoAction* a = GoodsAction();
    QWindow* main = w->c.window.windowHandle();
    std::vector<std::string> shown;  // the class as the card shows it
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            QWindow* card = test::ShowActive(e);
            auto* klass = e.findChild<TqxDropDownTreeEdit*>("cbGoodsClass");
            EXPECT_NE(klass, nullptr);
            if (!klass) return int(QDialog::Rejected);
            // The first card is new and gets its class; the second is the same goods opened again
            // to lose it. Both branches then meet at the same save.
            if (e.Editor()->IsNew) {
                Keys(card, "nocls");
                Key(card, Qt::Key_Tab);
                Key(card, Qt::Key_Tab);
                Keys(card, "kb-02");
                Key(card, Qt::Key_Tab);
                EXPECT_EQ(QApplication::focusWidget(), klass) << test::FocusName();
                // The letters are typed with the focus on the edit and the list still closed,
                // unlike the first test, which opens it with F4 beforehand. Enter takes the match.
                Keys(card, "yl");  // 饮料, found by its pinyin
                Key(card, Qt::Key_Return);
            } else {
                klass->setFocus();
                Key(card, Qt::Key_Delete);
            }
            shown.push_back(klass->DisplayText().toStdString());
            Key(card, Qt::Key_S, Qt::ControlModifier);
            return d.result();
        });
        Key(main, Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(s.shown, 1);
        ASSERT_TRUE(a->DataTable->Locate("CODE_", Variant(std::string("kb-02"))));
        const int64_t id = a->DataTable->Value("ID_").AsInt64();
        auto row = w->other->Row("GoodsWithPhoto", id);
        ASSERT_FALSE(row->IsEmpty());
        EXPECT_EQ(row->Value("GOODSCLASS_ID").AsInt64Def(0), 10202);
        a->EditRecord();
        ASSERT_EQ(s.shown, 2);
        // The row is loaded again, because the earlier copy still holds the class from before the
        // edit. An empty value is expected here: a class id of 0 would count as a value and fail.
        row = w->other->Row("GoodsWithPhoto", id);
        ASSERT_FALSE(row->IsEmpty());
        EXPECT_TRUE(row->Value("GOODSCLASS_ID").IsEmptyOrNull()) << row->Value("GOODSCLASS_ID").AsStringDef("");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"饮料", ""}));
    // No message at all may have been recorded, so clearing the class led neither to a question
    // nor to a complaint on saving.
    EXPECT_TRUE(w->c.dialogs.empty()) << ::testing::PrintToString(w->c.Texts());
    ActionController().CloseAction("商品信息", false);
}
