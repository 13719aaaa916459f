// The commission module against one real qxServer: the built qxPushMoney.so
// loads through the module registry after a demo login (a copy with another
// version marker is refused); the plan editor, the plan list with its usage
// dialog and the report with its detail are driven offscreen through the
// library's own windows, found by their names.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QWindow>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "ClientTestSupport.h"
#include "fuActionForm.h"
#include "fuTreeQueryAction.h"
#include "qxDBGridView.h"
#include "qxQueryPrinter.h"
#include "qxReport.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxBaseInfoEditor.h"
#include "qxClientClasses.h"
#include "qxDateTime.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxFramework.h"
#include "qxRemoteDataAdapter.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

// Dates enter the SQL text as quoted literals, so both plan ranges and the bill date go through
// this one format.
std::string Day(const QDate& d) { return d.toString("yyyy-MM-dd").toStdString(); }

// Plans around this month: last month's, one ending in it, one running through it.
void Prepare(test::ServerRoot& root) {
    // Writes straight to the demo database file rather than through a server service. World hands
    // this function to RunningServer, so every test in the suite starts from the same rows.
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // First day of the current month: on the 17th this adds 1 - 17 = -16 days. The other dates
    // derive from it, so the fixture fits whatever month the tests run in.
    const QDate first = QDate::currentDate().addDays(1 - QDate::currentDate().day());
    const QDate lastMonth = first.addMonths(-1);
    // One plan head plus one tier of quantity 0-100 and money 0-100000, paying 1 with rate 0. The
    // tier id is the plan id times ten, so 770002 owns tier 7700020 and the ids cannot collide.
    auto plan = [&](int64_t id, const char* name, int type, const QDate& from, const QDate& to) {
        fb::Statement(tr, "INSERT INTO PUSHMONEYPLAN (ID_, NAME_, MAKERID, BEGINDATE, ENDDATE, \"TYPE\", SHOPID) VALUES (" +
                              std::to_string(id) + ", '" + name + "', 10001, '" + Day(from) + "', '" + Day(to) + "', " +
                              std::to_string(type) + ", 2)")
            .Execute();
        fb::Statement(tr, "INSERT INTO PUSHMONEYPLANDETAIL (ID_, PLANID, QTY1, QTY2, MONEY1, MONEY2, BASEQTY, PUSHMONEY, "
                          "PUSHRATE) VALUES (" + std::to_string(id * 10) + ", " + std::to_string(id) +
                              ", 0, 100, 0, 100000, 1, 1, 0)")
            .Execute();
    };
    // Run in March, the four ranges are 1 February to the end of February, 11 February to 10
    // March, 1 February to 1 May, and 1 to 21 March. The first must end the day before the month
    // starts, as the list test expects it to be left out.
    plan(770001, "上月方案", 0, lastMonth, first.addDays(-1));
    plan(770002, "月中结束方案", 0, lastMonth.addDays(10), first.addDays(9));
    plan(770003, "跨月方案", 2, lastMonth, first.addMonths(2));
    plan(770004, "待删除方案", 1, first, first.addDays(20));
    // These links decide what the tests see: goods 10301 is the single usage row of plan 770002
    // and the sold item, goods 10311 makes plan 770004 count as in use on deletion, and employee
    // 10001 earns through plan 770003.
    fb::Statement(tr, "INSERT INTO GOODSPUSHMONEYPLAN (ID_, GOODSID, PLANID) VALUES (771001, 10301, 770002)").Execute();
    fb::Statement(tr, "INSERT INTO GOODSPUSHMONEYPLAN (ID_, GOODSID, PLANID) VALUES (771003, 10311, 770004)").Execute();
    fb::Statement(tr, "INSERT INTO EMPLOYEEPUSHMONEYPLAN (ID_, EMPLOYEEID, PLANID) VALUES (771002, 10001, 770003)")
        .Execute();
    // A posted sale of 张三 this month: cola 5 (tier 0-100: 5 x 1) and 400 of money (plan 770003: 1)
    const std::string when = Day(first.addDays(std::min(5, QDate::currentDate().day() - 1))) + " 10:00:00";
    // The bill is dated from the 1st to the 6th and not after today: on the 3rd min(5, 2) gives
    // the 3rd, on the 20th it gives the 6th. That keeps it inside plan 770002, which ends on the
    // 10th.
    fb::Statement(tr, "INSERT INTO BILL (ID_, CODE_, BILLDATE, BILLTYPE_ID, BILLSTATUS, SRCSTOREHOUSE_ID, "
                      "DESTSTOREHOUSE_ID, SRCSHOP_ID, BILLMAKER_ID, OPERATOR_ID, PARTNER_ID, TOTALMONEY, CURMONEY) "
                      "VALUES (772001, 'XS-T1', '" + when + "', 109, 1, 1, 1, 2, 10001, 10001, 10404, 400, 0)")
        .Execute();
    // 5 pieces at 80 make the 400 that the bill head carries as its total. Keep the two in step,
    // since the report test expects 5 from the quantity and 1 from the money.
    fb::Statement(tr, "INSERT INTO BILLDETAIL (ID_, BILL_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, PRICE, TOTALMONEY, "
                      "TAX, INOUT) VALUES (772002, 772001, 10301, 10301, 1, 5, 80, 400, 0, -1)")
        .Execute();
    // The rows must be committed before the attachment is dropped, otherwise other connections
    // would not see them.
    tr.Commit();
    att.Detach();
}

// A copy of the library whose version marker names another version.
void CopyWithOtherVersion(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "QX-FILE-VERSION=";
    const size_t at = bytes.find(marker);
    // A fatal assertion leaves just this function: the copy is then not written, but the caller
    // carries on with the failure recorded.
    ASSERT_NE(at, std::string::npos);
    char& digit = bytes[at + marker.size()];
    // Any leading character changes: 9 becomes 8, everything else becomes 9. One byte is replaced
    // by one byte, so the library keeps its size and offsets and differs in the version text
    // alone.
    digit = digit == '9' ? '8' : '9';
    std::ofstream(to, std::ios::binary) << bytes;
}

// The server and the logged-in client shared by the whole suite. The server is declared first, so
// it is up before the client's setup is built and is destroyed after it.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    World() {
        // Both libraries and the configuration are put into the client directory before the login;
        // the modules are loaded later, in SetUpTestSuite.
        fs::copy_file(QX_PUSHMONEY_PLUGIN, c.client / "qxPushMoney.so");
        // The altered copy takes the file name of another module, so one load shows both outcomes:
        // qxPushMoney.so accepted and qxSequence.so refused.
        CopyWithOtherVersion(QX_PUSHMONEY_PLUGIN, c.client / "qxSequence.so");
        test::CopyClientConfig(c.client, QX_CLIENT_CONFIG);
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::ShowWindow);
    }
};

// Owned by the fixture: created in SetUpTestSuite, deleted and set back to null in
// TearDownTestSuite. Test bodies and helpers may rely on it in between.
World* w = nullptr;
// Kept apart from the recorded dialogs because SetUp clears those before the first test could look
// at them.
std::vector<std::string> loadTexts;  // the dialogs of loading the modules

using Script = test::ScriptedModals;

// The tests share one server, login and set of loaded modules, so what one test stores stays
// visible to the next. Each test therefore uses plan names of its own, and the recorded dialogs
// start empty.
class PushMoney : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        w = new World;
        // Loading needs the World first, whose constructor places the libraries and logs in. The
        // texts are copied right after, while they hold the refusals of this load.
        ModuleManager().LoadModules();
        loadTexts = w->c.Texts();
    }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    void SetUp() override {
        // With an empty record, Texts().back() and Texts().size() speak of the running test alone.
        w->c.dialogs.clear();
        // The delete test installs an answer of yes to every question; resetting it keeps that
        // from reaching a later test.
        w->c.answer = nullptr;
    }
    static std::vector<std::string> Texts() { return w->c.Texts(); }
    static bool Said(const std::string& text) {
        auto t = Texts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
};

void Trigger(QWidget& on, const char* action) {
    auto* a = on.findChild<QAction*>(action);
    // The assertion returns from this helper, not from the calling script, which goes on with its
    // next step after a missing action.
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

// Sets a tier cell by its column caption.
void SetTier(QDialog& d, int row, const std::string& caption, double value) {
    auto* grid = d.findChild<QTableView*>("gdPushMoney");
    ASSERT_NE(grid, nullptr);
    // The value goes in through the grid's model as text with the edit role, and the column is
    // found by its visible caption, so the order of the columns may change but a renamed caption
    // fails here.
    auto* m = grid->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() == caption) {
            ASSERT_TRUE(m->setData(m->index(row, c), QString::number(value), Qt::EditRole)) << caption;
            return;
        }
    // Reached when no caption matched, as the loop returns once it has set a cell. Without it a
    // misspelt caption would pass as an edit that did nothing.
    ADD_FAILURE() << "no column " << caption;
}

// With QX_SCREENSHOT_DIR set, the widget as a picture there.
void Shot(QWidget& w, const char* name) {
    const char* dir = std::getenv("QX_SCREENSHOT_DIR");
    if (!dir) return;
    // Narrow widgets are enlarged before the picture is taken; from a width of 900 on they keep
    // their size.
    if (w.width() < 900) w.resize(1000, 420);
    w.grab().save(QString::fromUtf8(dir) + "/" + name);
}

int Rows(QWidget& on, const char* grid) {
    auto* g = on.findChild<QTableView*>(grid);
    // -1 tells a grid that was not found from one that is there with 0 rows, which some tests
    // expect.
    return g ? g->model()->rowCount() : -1;
}

// The plan of that name as the server keeps it: its id and its tiers by lower
// quantity limit (id, amount).
struct StoredPlan {
    // Stays 0 when no plan has the name; Stored then returns early with no tiers.
    int64_t id = 0;
    // Keyed by the lower limit, so a test can ask for the tier from 10 as tiers.at(10), whatever
    // order the rows arrive in. Two rows with the same lower limit would share one entry, the
    // later one winning.
    std::map<double, std::pair<int64_t, double>> tiers;
    int64_t planIds = 0;  // tiers naming another plan
};
// Asks the server afresh in two steps: the plan query gives the id for the name, then
// GetPushMoneyPlan gives head and tiers for that id. The editor's own tables are not consulted, so
// the result shows what was really saved.
StoredPlan Stored(const std::string& name) {
    StoredPlan out;
    data::DataTable plans("PushMoneyPlan");
    data::RemoteDataAdapter a(*Framework().GetROQueryService());
    a.SetGetDataCall("ExecuteQuery");
    a.GetDataCall().SetParam("ADataSetName", Variant(std::string("PushMoneyPlan")));
    a.FillTable(plans);
    for (plans.First(); !plans.Eof(); plans.Next())
        if (plans.Value("NAME_").AsStringDef("") == name) out.id = plans.Value("ID_").AsInt64();
    if (out.id == 0) return out;
    data::DataTable head("PushMoneyPlan"), tiers("PushMoneyPlanDetail");
    data::RemoteDataAdapter sys(*Framework().GetROSystemService());
    sys.SetGetDataCall("GetPushMoneyPlan");
    sys.GetDataCall().SetParam("APlanId", Variant(out.id));
    // The order of the tables matters: the call's first result is the head, the second the tiers.
    sys.Fill({&head, &tiers});
    for (tiers.First(); !tiers.Eof(); tiers.Next()) {
        out.tiers[tiers.Value("QTY1").AsDouble()] = {tiers.Value("ID_").AsInt64(), tiers.Value("PUSHMONEY").AsDouble()};
        if (tiers.Value("PLANID").AsInt64() != out.id) ++out.planIds;
    }
    return out;
}

}  // namespace

TEST_F(PushMoney, LoadsAfterTheVersionCheckAndRegistersItsActionsAndPlanEditor) {
    // The list's size is printed on failure to tell a different message from no message at all.
    EXPECT_NE(std::find(loadTexts.begin(), loadTexts.end(),
                        "模块qxSequence.so不存在或版本不正确，不能加载, 该模块的功能将无法使用！"),
              loadTexts.end())
        << loadTexts.size();
    EXPECT_FALSE(ModuleManager().SequenceLoaded());
    ASSERT_TRUE(ModuleManager().PushMoneyLoaded());
    const std::vector<std::pair<std::string, TqxActionType>> actions = {
        {"提成方案管理", atPushMoney}, {"销售提成报表", atPushMoney}, {"提成明细查询", atStockReport}};
    for (const auto& [name, type] : actions) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->ModuleType, mtPushMoney) << name;
        EXPECT_EQ(d->ActionType, type) << name;
        EXPECT_EQ(d->Module(), "qxPushMoney.Library") << name;
    }
    EXPECT_NE(BaseInfoEditorFactory().FindEditorClass(bitPushMoneyPlan), nullptr);
}

// Drives one dialog through four refused saves and then three accepted ones. Messages are
// collected inside the script and compared after Execute returns; the stored plan is read after
// the first accepted save and again at the end.
TEST_F(PushMoney, PlanEditorRefusesBrokenTiersKeepsTheDialogOpenAndKeepsTierIdsAcrossSaves) {
    auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitPushMoneyPlan, nullptr);
    ASSERT_NE(editor, nullptr);
    int finished = 0;
    std::vector<std::string> afterSave;
    StoredPlan first;
    // The script runs while Execute is showing the dialog, so it works on the live window. It
    // returns the dialog's own result, which the last save has set by then.
    Script s([&](QDialog& d) {
        // Counts how often the dialog ends: it must be 0 after the refusals and exactly 1 after
        // the final save and close.
        QObject::connect(&d, &QDialog::finished, [&] { ++finished; });
        d.findChild<QLineEdit*>("edPlanName")->setText("测试方案");
        auto* maker = d.findChild<TkzBaseInfoEdit*>("edMakerId");
        // an empty maker is refused
        maker->SetEditValue(Variant());
        // The tier is valid before the first save, so the empty maker is the one thing left to
        // refuse.
        SetTier(d, 0, "销售数量上限", 10);
        SetTier(d, 0, "提成金额", 1);
        Trigger(d, "actSaveAndClose");
        // Guards against an empty record: if the first save gave no message, the later comparison
        // fails instead of back() being called on an empty vector.
        afterSave.push_back(Texts().empty() ? "" : Texts().back());
        maker->SetEditValue(Variant(int64_t(10001)));
        EXPECT_EQ(maker->text(), "张三") << "the lookup shows the employee's name";
        // 0-10 with 11-20, then with 9-20
        Trigger(d, "actNewRecord");
        // Neighbouring tiers have to share their border: after 0-10 a start at 11 leaves a gap and
        // a start at 9 overlaps. Both give the same message, and 10 is accepted further down.
        SetTier(d, 1, "销售数量下限", 11);
        SetTier(d, 1, "销售数量上限", 20);
        SetTier(d, 1, "提成金额", 2);
        Trigger(d, "actSaveAndClose");
        afterSave.push_back(Texts().back());
        SetTier(d, 1, "销售数量下限", 9);
        // Each refusal is tried through a different command, so the check is shown to cover save,
        // save and new, and save and close alike.
        Trigger(d, "actSaveAndNew");
        afterSave.push_back(Texts().back());
        // rate 5 with amount 3
        SetTier(d, 1, "销售数量下限", 10);
        SetTier(d, 1, "提成比率(%)", 5);
        SetTier(d, 1, "提成金额", 3);
        Trigger(d, "actSave");
        afterSave.push_back(Texts().back());
        EXPECT_EQ(finished, 0) << "a refused save keeps the dialog open";
        SetTier(d, 1, "提成比率(%)", 0);
        Shot(d, "pushmoney-plan-editor.png");
        // A successful save is recognised by silence: the number of messages must stay what it was
        // after the four refusals.
        const size_t said = Texts().size();
        Trigger(d, "actSave");
        EXPECT_EQ(Texts().size(), said) << Texts().back();
        // Taken between the saves, when the second tier still pays 3. It supplies the ids that the
        // later saves have to keep.
        first = Stored("测试方案");
        // the same tier edited and saved twice
        SetTier(d, 1, "提成金额", 4);
        Trigger(d, "actSave");
        SetTier(d, 1, "提成金额", 5);
        Trigger(d, "actSaveAndClose");
        EXPECT_EQ(Texts().size(), said);
        EXPECT_EQ(finished, 1);
        return d.result();
    });
    EXPECT_TRUE(editor->Execute(0));
    EXPECT_EQ(afterSave, (std::vector<std::string>{"请选择制定人！", "上下限区间不连续或出现交叉, 请检查!",
                                                   "上下限区间不连续或出现交叉, 请检查!",
                                                   "提成比率与提成金额不能同时大于0！"}));
    // What the server keeps: the two tiers with their first ids, the second at 5.
    const StoredPlan last = Stored("测试方案");
    ASSERT_GT(first.id, 0);
    EXPECT_EQ(last.id, first.id);
    ASSERT_EQ(last.tiers.size(), 2u);
    ASSERT_EQ(first.tiers.size(), 2u);
    // A tier deleted and inserted anew on saving would carry another id under the same lower
    // limit. Equal ids show the row was updated in place, while its amount went from 3 through 4
    // to 5.
    EXPECT_EQ(last.tiers.at(0).first, first.tiers.at(0).first);
    EXPECT_EQ(last.tiers.at(10).first, first.tiers.at(10).first);
    EXPECT_DOUBLE_EQ(first.tiers.at(10).second, 3);
    EXPECT_DOUBLE_EQ(last.tiers.at(10).second, 5);
    EXPECT_EQ(last.planIds, 0);
}

// 提成方案设置 keyed as the cards: it opens on 方案名称; Enter moves on to
// 制定人 and presses no button (增加明细 adds no tier); Shift+Tab from the
// first field is on the tool bar's last button, Tab back; F10 lists the tool
// bar's commands and the tier buttons with their letters; Ctrl+S saves and closes.
TEST_F(PushMoney, PlanEditorIsKeyedAsTheCards) {
    auto editor = BaseInfoEditorFactory().CreateBaseInfoEditor(bitPushMoneyPlan, nullptr);
    ASSERT_NE(editor, nullptr);
    std::string focusAtStart, afterEnter, backTab, tabbed;
    int tiers = -1;
    bool closed = false;
    test::CommandMenuSeen menu;
    // Observations go into the outer variables and are checked after Execute, so a wrong focus
    // does not stop the script before Ctrl+S closes the dialog.
    Script s([&](QDialog& d) {
        QWindow* win = test::ShowActive(d);
        focusAtStart = test::FocusName();
        test::Keys(win, "kbplan");
        test::Key(win, Qt::Key_Return);
        afterEnter = test::FocusName();
        tiers = Rows(d, "gdPushMoney");
        // Set directly, since the keys typed so far filled just the name; the editor refuses to
        // save without a maker.
        d.findChild<TkzBaseInfoEdit*>("edMakerId")->SetEditValue(Variant(int64_t(10001)));
        // Returns to the first field, so that one Shift+Tab goes from there to the tool bar.
        d.findChild<QLineEdit*>("edPlanName")->setFocus();
        test::Key(win, Qt::Key_Backtab, Qt::ShiftModifier);
        auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        // If the focus is not on a button, the widget's name is recorded instead, which makes the
        // failure readable.
        backTab = b ? b->text().toStdString() : test::FocusName();
        test::Key(win, Qt::Key_Tab);
        tabbed = test::FocusName();
        SetTier(d, 0, "销售数量上限", 10);
        SetTier(d, 0, "提成金额", 1);
        menu = test::PressF10(win);
        test::Key(win, Qt::Key_S, Qt::ControlModifier);
        // Read right after the key, while the dialog object still exists.
        closed = !d.isVisible();
        return d.result();
    });
    EXPECT_TRUE(editor->Execute(0)) << ::testing::PrintToString(Texts());
    EXPECT_EQ(focusAtStart, "edPlanName (QLineEdit)");
    EXPECT_EQ(afterEnter, "edMakerId (qx::TkzBaseInfoEdit)");
    // The one row is the tier the editor opens with; a pressed add button would have made it two.
    EXPECT_EQ(tiers, 1) << "Enter in a field adds no tier";
    EXPECT_EQ(backTab, "关闭");
    EXPECT_EQ(tabbed, "edPlanName (QLineEdit)");
    ASSERT_TRUE(menu.Shown);
    for (const char* c : {"新增", "保存", "保存并新增", "保存并关闭", "关闭", "增加明细", "删除明细"})
        EXPECT_TRUE(menu.Letters.count(c)) << c << " in " << ::testing::PrintToString(menu.Captions);
    EXPECT_TRUE(closed) << ::testing::PrintToString(Texts());
    EXPECT_GT(Stored("kbplan").id, 0);
}

// Works on the rows Prepare stored: it checks which plans the list shows, opens the usage dialog,
// edits one plan and deletes another, choosing the current row anew before each command.
TEST_F(PushMoney, PlanListShowsPlansOverlappingTheMonthAndDeletingAPlanInUseAsksTwice) {
    ASSERT_TRUE(ActionController().ExecuteAction("提成方案管理"));
    auto* f = dynamic_cast<TqxActionForm*>(ActionRepository().GetActionProperties("提成方案管理")->ActionForm());
    ASSERT_NE(f, nullptr);
    auto* grid = f->findChild<QTableView*>("gdQuery");
    ASSERT_NE(grid, nullptr);
    // Reads the first column afresh on each call, so the same lambda serves before and after the
    // deletion.
    auto names = [&] {
        std::set<std::string> out;
        auto* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) out.insert(m->index(r, 0).data().toString().toStdString());
        return out;
    };
    auto shown = names();
    ASSERT_GT(grid->model()->rowCount(), 0);
    // A date as yyyy-MM-dd has 10 characters; a time of day behind it would make the text longer.
    EXPECT_EQ(grid->model()->index(0, 2).data().toString().size(), 10) << "制定日期 shows the date alone";
    EXPECT_FALSE(shown.count("上月方案"));
    EXPECT_TRUE(shown.count("月中结束方案"));
    EXPECT_TRUE(shown.count("跨月方案"));

    // the usage of the goods plan
    auto* m = grid->model();
    int row = -1;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == "月中结束方案") row = r;
    ASSERT_GE(row, 0);
    grid->setCurrentIndex(m->index(row, 0));
    // Setting the current index does not emit clicked, so the signal is sent by hand to let the
    // form react as to a mouse click.
    grid->clicked(m->index(row, 0));
    int usedRows = -1;
    {
        // The script lives in its own block and is gone before the next dialog needs a different
        // one.
        Script s([&](QDialog& d) {
            usedRows = Rows(d, "gdUsed");
            return int(QDialog::Accepted);
        });
        ASSERT_TRUE(f->ExecuteAction("actViewUsedInfo"));
    }
    EXPECT_EQ(usedRows, 1);

    // after an edit the edited plan stays the current row
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == "跨月方案") row = r;
    grid->setCurrentIndex(m->index(row, 0));
    {
        Script s([&](QDialog& d) {
            d.findChild<QLineEdit*>("edRemark")->setText("改过");
            Trigger(d, "actSaveAndClose");
            return d.result();
        });
        ASSERT_TRUE(f->ExecuteAction("actEdit"));
    }
    ASSERT_TRUE(grid->currentIndex().isValid());
    // The row number is taken from the grid again instead of reusing the old one, because the plan
    // may stand in another row after the edit.
    EXPECT_EQ(m->index(grid->currentIndex().row(), 0).data().toString(), "跨月方案");
    EXPECT_TRUE(f->findChild<QLabel*>("lbFooter")->text().startsWith("总共"));

    // delete a goods plan in use: the list's question, then the editor's usage question
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data().toString() == "待删除方案") row = r;
    grid->setCurrentIndex(m->index(row, 0));
    grid->clicked(m->index(row, 0));
    // Both questions get yes; a no to either would be a reason not to delete, and the plan has to
    // disappear here.
    w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
    ASSERT_TRUE(f->ExecuteAction("actDelete"));
    auto t = Texts();
    ASSERT_GE(t.size(), 2u);
    // The last two messages are compared, so any earlier ones of this test do not shift the
    // positions.
    EXPECT_EQ(t[t.size() - 2], "您确认要删除此提成方案吗？");
    EXPECT_EQ(t.back(), "部分商品信息已使用了此方案，确认删除吗？");
    EXPECT_FALSE(names().count("待删除方案"));
    EXPECT_TRUE(names().count("月中结束方案"));
    ActionController().CloseAction("提成方案管理", false);
}

// Follows the one sale of Prepare through the report: summed on the department, split on the
// employee, printed, opened as detail, then in line mode. Each part relies on the row and dates
// the part before left behind.
TEST_F(PushMoney, ReportByDepartmentsAndLinesAndTheDetailOfAnEmployeeRow) {
    ASSERT_TRUE(ActionController().ExecuteAction("销售提成报表"));
    auto* f = dynamic_cast<TfmTreeQuery*>(ActionRepository().GetActionProperties("销售提成报表")->ActionForm());
    ASSERT_NE(f, nullptr);
    auto* grid = f->gdQuery;
    auto* m = grid->model();
    auto column = [&](const QString& caption) {
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == caption) return c;
        return -1;
    };
    auto rowOf = [&](const QString& name) {
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, column("经手人名称/部门名称")).data().toString() == name) return r;
        return -1;
    };
    // Takes the edit role to get the number itself rather than its formatted display text.
    auto value = [&](int row, const QString& caption) { return m->index(row, column(caption)).data(Qt::EditRole).toDouble(); };
    auto* showDetail = f->findChild<QAction*>("actShowDetail");
    ASSERT_NE(showDetail, nullptr);
    auto enabledOn = [&](int row) {
        grid->FocusRow(row);
        // The action's state is refreshed by hand after moving the focus, so isEnabled answers for
        // the row just chosen.
        f->UpdateActions();
        return showDetail->isEnabled();
    };

    // Tree mode from all departments: 销售部 sums 张三 (cola 5 at 1 each, and 1 once for 400 of sales).
    ASSERT_TRUE(f->ExecuteAction("actQuery"));
    const int sales = rowOf("销售部");
    ASSERT_GE(sales, 0);
    // 5 pieces at 1 each give 5, and the 400 of sales falls into the money tier 0-100000 that pays
    // 1 once, together 6.
    EXPECT_NEAR(value(sales, "提成总额"), 6, 0.005);
    EXPECT_FALSE(enabledOn(sales)) << "no detail on a department row";
    // The double click acts on the focused row, which the check above left on the department; the
    // tree therefore descends and 张三 gets a row of his own.
    f->cvQueryCellDblClick(Qt::LeftButton);
    Variant tree;
    ASSERT_TRUE(f->GetFocusedTreeId(tree));
    EXPECT_EQ(tree.AsInt64Def(0), 10101) << "a department row descends into it";
    const int zhang = rowOf("张三");
    ASSERT_GE(zhang, 0);
    EXPECT_NEAR(value(zhang, "商品类提成"), 5, 0.005);
    EXPECT_NEAR(value(zhang, "职员类提成"), 1, 0.005);
    EXPECT_NEAR(value(zhang, "提成总额"), 6, 0.005);
    EXPECT_TRUE(enabledOn(zhang));
    // The sums stand under their columns, as "合计:" and the sum.
    const auto footer = f->gdQueryFooter->Texts();
    // The footer texts are indexed like the grid's columns, so the caption's column number finds
    // the sum beneath it.
    EXPECT_EQ(footer.at(static_cast<size_t>(column("提成总额"))).toStdString(), "合计:6.00");
    for (const char* unsummed : {"回款金额", "销售均价", "折后均价", "成本均价"})
        EXPECT_TRUE(footer.at(static_cast<size_t>(column(QString::fromUtf8(unsummed)))).isEmpty()) << unsummed;
    Shot(*f, "pushmoney-report.png");

    // The standard style prints the rows shown with the dates and the sums.
    {
        auto* h = dynamic_cast<TqxQueryActionHandler*>(f->GetActionObject());
        ASSERT_NE(h, nullptr);
        // The order counts: the handler creates the printer, the printer prepares the report from
        // the form, and the report then lays out the pages read below.
        h->CreatePrinter(false);
        auto* p = dynamic_cast<TqxQueryPrinter*>(h->Printer());
        ASSERT_NE(p, nullptr);
        p->PrepareReport(-1);
        report::Report& r = p->GetReport();
        r.Prepare();
        ASSERT_GT(r.PageCount(), 0);
        std::string printed;
        // Joins the items of the first page into one text, so the wanted pieces are searched
        // without depending on their position.
        for (const auto& it : r.PreparedPages()[0].Items) printed += it.Text + "|";
        for (const std::string& want : std::vector<std::string>{"销售提成报表", "起始日期：" + f->edBeginDate->text().toStdString(), "张三", "6.00"})
            EXPECT_NE(printed.find(want), std::string::npos) << want << "\n" << printed;
    }

    // The detail takes the dates standing in the editors, also when changed after the query.
    const QDate begin = f->edBeginDate->date().addDays(-3);
    // The begin date moves back three days without a new query, so a detail using the dates of the
    // last query would show a different one.
    f->edBeginDate->setDate(begin);
    // The focus is still on 张三 from the check of the action, so this double click opens the detail
    // instead of descending.
    f->cvQueryCellDblClick(Qt::LeftButton);
    auto* d = dynamic_cast<TfmQueryAction*>(ActionRepository().GetActionProperties("提成明细查询")->ActionForm());
    ASSERT_NE(d, nullptr);
    auto* employee = d->findChild<TkzBaseInfoEdit*>("edEmployee");
    ASSERT_NE(employee, nullptr);
    EXPECT_EQ(employee->EditValue().AsInt64Def(-1), 10001);
    EXPECT_EQ(employee->text(), "张三");
    EXPECT_EQ(d->edBeginDate->date(), begin);
    EXPECT_EQ(d->edEndDate->date(), f->edEndDate->date());
    // The sale earns under two plans, 5 through the goods and 1 through the employee, and the sum
    // below is again 6.
    EXPECT_EQ(Rows(*d, "gdQuery"), 2);
    {
        const auto texts = d->gdQueryFooter->Texts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromUtf8("合计:6.00")), texts.end())
            << "实际提成金额 under its column";
    }

    // Another employee in the detail: nothing; line mode, and a running detail takes 张三 again.
    employee->SetEditValue(Variant(int64_t(10002)));
    ASSERT_TRUE(d->ExecuteAction("actQuery")) << (Texts().empty() ? "" : Texts().back());
    EXPECT_EQ(Rows(*d, "gdQuery"), 0);
    // The click alone has to refresh the grid, as no query is started here before the rows are
    // read.
    f->findChild<QAbstractButton*>("rbLineMode")->click();
    EXPECT_LT(rowOf("销售部"), 0) << "line mode lists employees only";
    const int line = rowOf("张三");
    ASSERT_GE(line, 0);
    EXPECT_NEAR(value(line, "提成总额"), 6, 0.005);
    grid->FocusRow(line);
    ASSERT_TRUE(f->ExecuteAction("actShowDetail"));
    // The same form object must be reused; the employee field found earlier belongs to it and is
    // read again next.
    EXPECT_EQ(ActionRepository().GetActionProperties("提成明细查询")->ActionForm(), d) << "the running detail";
    EXPECT_EQ(employee->EditValue().AsInt64Def(-1), 10001);
    EXPECT_EQ(Rows(*d, "gdQuery"), 2);
    // The detail is closed before the report that opened it, and neither form is touched
    // afterwards.
    ActionController().CloseAction("提成明细查询", false);
    ActionController().CloseAction("销售提成报表", false);
}
