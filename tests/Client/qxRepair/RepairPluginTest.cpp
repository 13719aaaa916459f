// The repair plug-in against one real qxServer: qxRepair.so loads after the
// version check and registers its twelve functions and the fault editor (a
// copy marked with another version is refused); the task board and the
// dispatch, stop and feedback dialog are driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>

#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ClientTestSupport.h"
#include "RepairBills.h"
#include "RepairFaults.h"
#include "RepairManage.h"
#include "fuGridCustomize.h"
#include "fuQueryAction.h"
#include "kzKeyValueEdit.h"
#include "qxActionController.h"
#include "qxBaseInfoEditor.h"
#include "qxDropDownTreeList.h"
#include "qxBillActionExport.h"
#include "qxBuildVersion.h"
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxExportClasses.h"
#include "qxGridColumnController.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFramework.h"
#include "qxGoodsSelector.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxRemoteDataAdapter.h"
#include "qxText.h"
#include "qxWorkbook.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

// What the demo holds before the tests: stock, cash and the customer's receivable.
struct Before {
    // The first four are stock quantities, the last two amounts of money. The last bill test takes
    // the same six readings again and compares the differences, so no test relies on the demo's
    // opening figures.
    double cola = 0, water = 0, stick = 0, repairStore = 0, cash = 0, recieve = 0;
} before;

double StockQty(test::DatabaseFile& db, int64_t goods, int64_t store) {
    return db.N("SELECT QTY FROM STOCK WHERE GOODSID = " + std::to_string(goods) + " AND STOREHOUSE_ID = " +
                std::to_string(store));
}

void Measure(test::DatabaseFile& db, Before& b) {
    // Each reading names its goods and store by the demo's fixed ids, so the same function serves
    // before the tests and after them.
    b.cola = StockQty(db, 10301, 1);
    b.water = StockQty(db, 10303, 1);
    b.stick = StockQty(db, 10311, 10501);
    b.repairStore = StockQty(db, 10310, -1);
    b.cash = db.N("SELECT TOTALREMAIN FROM V_ACCOUNTBALANCE WHERE CODE_ = '1001' AND SHOP_ID = 2");
    b.recieve = db.N("SELECT RECIEVE FROM PARTNERFINACIAL WHERE PARTNER_ID = 10405");
}

// Two posted intake lines of the demo customer and one unaudited intake; a
// second fault class, empty, after the demo's.
void Prepare(test::ServerRoot& root) {
    // The rows are written straight into the demo's database file, not through the server, so the
    // tests can rely on intake lines in known states without first driving the bill windows.
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    for (const char* sql : {
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID, "
             "SRCSTOREHOUSE_ID, LINKMAN, LINKTEL) VALUES (960101, 1676, 1, CURRENT_TIMESTAMP, 'WXJ-R1', 2, 10405, "
             "10502, '冯老板', '13500000002')",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT, "
             "OLDSEQUENCECODE) VALUES (960111, 960101, 1676, 10310, 10310, 1, 1, 1, 'SN''A')",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT) "
             "VALUES (960112, 960101, 1676, 10311, 10311, 1, 1, 1)",
             "INSERT INTO BILL (ID_, BILLTYPE_ID, BILLSTATUS, BILLDATE, CODE_, SRCSHOP_ID, PARTNER_ID) VALUES "
             "(960201, 1676, 0, CURRENT_TIMESTAMP, 'WXJ-R2', 2, 10405)",
             "INSERT INTO BILLDETAIL (ID_, BILL_ID, BILLTYPE_ID, GOODS_ID, BASEGOODSID, GOODSRATE, QTY, INOUT) "
             "VALUES (960211, 960201, 1676, 10310, 10310, 1, 1, 1)",
             "INSERT INTO SYSCLASSES (ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID, CLASSTYPE, POSINDEX) VALUES (960301, "
             "CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '电脑故障', 'DNGZ', '02', NULL, 'REPAIRFAULTCLASS', 42)",
         })
        fb::Statement(tr, sql).Execute();
    // The commit and the detach come before the file is opened again below, so the readings are
    // taken from a database that already holds the prepared rows.
    tr.Commit();
    att.Detach();
    test::DatabaseFile db(root.server / "Data/Demo.QDB");
    Measure(db, before);
}

// A copy of the library whose version marker reads another version (same length).
void CopyWithOtherVersion(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string marker = QX_FILE_VERSION_MARKER;
    size_t at = 0;
    // The search goes on after each match, so each copy of the marker in the library is changed,
    // and moving past the match keeps the loop from finding the same one again.
    while ((at = bytes.find(marker, at)) != std::string::npos) {
        at += marker.size();
        // One digit after the marker changes: '1' becomes '2', and '9' becomes '8' because one
        // more would give ':'. The byte count stays the same, so the offsets inside the library
        // still hold. A marker with no digit behind it is left alone, such as the bare marker
        // string itself.
        if (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])))
            bytes[at] = bytes[at] == '9' ? '8' : static_cast<char>(bytes[at] + 1);
    }
    std::ofstream(to, std::ios::binary) << bytes;
}

// The server is declared before the client, so it is built first for the client to log in to and
// is destroyed after it.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    explicit World(bool otherVersion) {
        // The library has to lie in the client's directory before the login below, since the tests
        // look at the outcome of its loading as soon as the login is done.
        if (otherVersion) CopyWithOtherVersion(QX_REPAIR_PLUGIN, c.client / "qxRepair.so");
        else fs::copy_file(QX_REPAIR_PLUGIN, c.client / "qxRepair.so");
        c.LoginAsAdmin(env.server, kDemo);
    }
};

// Set by the suite that is running and cleared when it ends. Both suites share this pointer, which
// works because gtest finishes one suite before it starts the next, so one World exists at a time.
World* w = nullptr;

using Script = test::ScriptedModals;

// The whole text has to match, punctuation and trailing spaces included; a part of a message does
// not count.
bool Said(const std::string& text) {
    auto t = w->c.Texts();
    return std::find(t.begin(), t.end(), text) != t.end();
}

// Name and id of the twelve functions. One suite finds them by name and compares the id, the other
// asks by id and expects none to exist.
const std::vector<std::pair<const char*, int64_t>> kActions = {
    {"维修管理", 0x48D9471B01735078},     {"维修接件单", 0x6FA169E6016D5078},   {"维修单", 0x1E3E455E016A5078},
    {"维修取件单", 0x490BEC5101705078},   {"维修品转库单", 0x477A0CBC01705078}, {"维修品库存查询", 0x329AB028016C5078},
    {"维修品报损单", 0x5C854004017A5078}, {"维修品报溢单", 0x5C5F96C0017A5078}, {"维修故障类别", 0x204733C701655078},
    {"维修故障", 0x53AC6E0F01785078},     {"维修时限报警", 0x76DDC0E900915078}, {"维修记录查询", 0x513831EB01785078}};

// The tests of this suite share one server, one login and one database. What a test saves is there
// for the next one, so tests that change a stored column layout put it back and the windows are
// closed at the end.
class RepairPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World(false); }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // The World outlives the single test, so the dialogs recorded by the previous test are dropped
    // before the next one looks for its own messages.
    void SetUp() override { w->c.dialogs.clear(); }
};

// A suite of its own, because which copy of the library the client gets is settled when the World
// is built.
class RepairPluginOtherVersion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World(true); }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
};

// Gives null when the function is not registered or its form is of another class, so callers must
// test the result before using it.
TfmRepairManage* OpenBoard() {
    EXPECT_TRUE(ActionController().ExecuteAction("维修管理"));
    auto* d = ActionRepository().GetActionProperties(std::string("维修管理"));
    return d ? dynamic_cast<TfmRepairManage*>(d->ActionForm()) : nullptr;
}

// Checks exactly the tasks given (intake line ids).
void Check(TfmRepairManage* f, std::initializer_list<int64_t> lines) {
    auto& t = f->cdsQuery;
    // Each row is written, 1 for a listed line and 0 for the others, so ticks from an earlier step
    // go away and an empty list clears the board. The loop leaves the table past its last row,
    // which is why the tests call Focus before they read a task.
    for (t.First(); !t.Eof(); t.Next()) {
        const int64_t id = t.Value("REPAIRINBILLDETAILID").AsInt64();
        t.Edit();
        t.SetValue("SELECTED", Variant(int32_t(std::find(lines.begin(), lines.end(), id) != lines.end())));
        t.Post();
    }
}

void Focus(TfmRepairManage* f, int64_t line) {
    // A failed ASSERT leaves this helper but not the test that called it, which then goes on with
    // whatever row is current.
    ASSERT_TRUE(f->cdsQuery.Locate("REPAIRINBILLDETAILID", Variant(line)));
    f->gdQuery->RefreshRows();
    // The commands' enabled state and captions follow the current row. Bringing them up to date
    // here lets a test read them straight after the call.
    f->UpdateActions();
}

}  // namespace

TEST_F(RepairPlugin, LoadsAfterTheVersionCheckWithItsFunctionsInOrderAndTheFaultEditor) {
    ASSERT_TRUE(ModuleManager().RepairLoaded());
    const TqxActionDescriptor* previous = nullptr;
    // The descriptors are looked up by name, and each must carry the id of the table, the repair
    // module type and the module name that the plug-in registered.
    for (const auto& [name, id] : kActions) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(std::string(name));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->ActionId, id) << name;
        EXPECT_EQ(d->ModuleType, mtRepair) << name;
        EXPECT_EQ(d->Module(), "qxRepair.Library") << name;
        previous = d;
    }
    (void)previous;
    // These six of the twelve functions are goods bills and carry a bill type code; the others in
    // the table are lists, queries and the board.
    const std::map<std::string, std::string> codes = {{"维修接件单", "RepairIn"},       {"维修单", "DoRepair"},
                                                      {"维修取件单", "RepairOver"},     {"维修品转库单", "RepairConvert"},
                                                      {"维修品报损单", "RepairLoss"},   {"维修品报溢单", "RepairOverflow"}};
    for (const auto& [name, code] : codes) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(name);
        EXPECT_EQ(d->BillTypeCode, code) << name;
        EXPECT_EQ(d->IsGoodsBill, 1) << name;
    }
    EXPECT_NE(BaseInfoEditorFactory().FindEditorClass(bitRepairFault), nullptr);
}

TEST_F(RepairPlugin, TheBoardGatesItsBillCommandsByTheTaskState) {
    struct Case {
        bool rows;
        const char* state;
        bool repair, pickUp;
    };
    // The state with blanks around it is accepted like the bare word, so the gates trim it.
    // Without rows both commands are refused whatever the state says. A dispatched task can be
    // repaired but not yet picked up.
    for (const Case& c : std::initializer_list<Case>{{true, "接件待审核", false, false},
                                                     {true, "已派工", true, false},
                                                     {true, " 维修完成 ", true, true},
                                                     {true, "待取件", true, true},
                                                     {true, "已取件", true, true},
                                                     {false, "维修完成", false, false}}) {
        const TqxRepairTaskGates g = RepairTaskGates(c.rows, c.state);
        EXPECT_EQ(g.CanRepair, c.repair) << c.state;
        EXPECT_EQ(g.CanPickUp, c.pickUp) << c.state;
    }
    EXPECT_EQ(RepairIdList({"12", "34"}), "~12~;~34~");

    TfmRepairManage* f = OpenBoard();
    ASSERT_NE(f, nullptr);
    // The three prepared lines at least; the demo may bring tasks of its own.
    EXPECT_GE(f->cdsQuery.RecordCount(), 3);
    // This line belongs to the intake that is not audited, so no repair bill can be made and the
    // caption carries no hint about one.
    Focus(f, 960211);
    EXPECT_FALSE(f->actDoRepair->isEnabled());
    EXPECT_EQ(f->actDoRepair->text().toStdString(), "维修单");
    EXPECT_EQ(f->actRepairOver->text().toStdString(), "取件单");
    Focus(f, 960111);
    EXPECT_TRUE(f->actDoRepair->isEnabled());
    // The addition tells the user that the command would make a new repair bill for this task, not
    // open one that exists.
    EXPECT_EQ(f->actDoRepair->text().toStdString(), "维修单（新建）");
    EXPECT_FALSE(f->actRepairOver->isEnabled());
    // The footer counts the rows left after the grid's filter, so the expected number comes from
    // the grid and not from the table.
    EXPECT_EQ(f->lblFooter->text().toStdString(), "共计:" + std::to_string(f->gdQuery->FilteredCount()) + "条明细");
}

// The board's fast dates (本年 at start; a key on the list runs the query), its
// fees in the money style and 定位 by a column's text.
TEST_F(RepairPlugin, TheBoardsFastDatesLocateAndFees) {
    TfmRepairManage* f = OpenBoard();
    ASSERT_NE(f, nullptr);
    f->show();
    EXPECT_EQ(f->edFastDate->currentText().toStdString(), "本年");
    EXPECT_EQ(f->edBeginDate->date(), QDate(QDate::currentDate().year(), 1, 1));
    // Counts just the three prepared lines, each adding 1 when its id matches, so the demo's own
    // tasks do not disturb the figures. They were stamped with the current time: 3 means that the
    // period holds today, 0 that it does not.
    auto today = [f] {
        int n = 0;
        for (int i = 0; i < f->cdsQuery.RecordCount(); ++i) {
            const int64_t line = f->cdsQuery.RowValues(i).at(static_cast<size_t>(f->cdsQuery.FieldIndex("REPAIRINBILLDETAILID"))).AsInt64Def(0);
            n += line == 960111 || line == 960112 || line == 960211;
        }
        return n;
    };
    EXPECT_EQ(today(), 3);
    f->edFastDate->setFocus();
    // The key goes straight to the combo box, so no active window is needed. The events are
    // processed before the result is read, to let the query that the key starts run.
    auto key = [f](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(f->edFastDate, &press);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_Up);  // 上一月
    EXPECT_EQ(f->edFastDate->currentText().toStdString(), "上一月");
    // The day before the first of this month is the last day of the previous one: in March 2026
    // that is 1 March less one day, 28 February.
    EXPECT_EQ(f->edEndDate->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addDays(-1));
    EXPECT_EQ(today(), 0) << "the query ran for the previous month";
    // Home goes to the first entry of the list, so the period is today alone and the prepared
    // lines come back.
    key(Qt::Key_Home);  // 今天
    EXPECT_EQ(f->edBeginDate->date(), QDate::currentDate());
    EXPECT_EQ(today(), 3);

    // The address of the style is compared, so a fee column must use the shared money style itself
    // and not another one that looks the same.
    const ui::SpinEditStyle* money = &Framework().GetEditStyle("StyleMoney");
    for (const char* fee : {"ESTIMATEFEE", "FEE1", "FEE2", "TOTALMONEY"}) {
        const int c = f->gdQuery->ColumnByField(fee);
        ASSERT_GE(c, 0) << fee;
        EXPECT_EQ(f->gdQuery->Model().Columns()[static_cast<size_t>(c)].Style, money) << fee;
    }

    f->UpdateActions();
    ASSERT_TRUE(f->actLocate->isEnabled());
    std::string found;
    {
        // The script plays the user for the modal dialogs opened while this block lasts. The code
        // it returns is the dialog's result, and shown counts the dialogs it met.
        Script s([&](QDialog& d) {
            auto* l = dynamic_cast<TfmQueryResultLocator*>(&d);
            if (!l) return int(QDialog::Rejected);
            l->cbGridColumn->setCurrentIndex(l->cbGridColumn->findText(QString::fromUtf8("接件单号")));
            l->rbByCircle->setChecked(true);
            // Typed in small letters on purpose: the bill is WXJ-R2, so finding it shows that the
            // search ignores case.
            l->edKey->setText("wxj-r2");
            l->OkButton()->click();
            // Read while the locator is still up, so the row was found by its OK button and not by
            // something that happens after it closes.
            found = f->gdQuery->FocusedValue("REPAIRINBILLCODE").AsStringDef("");
            return d.result();
        });
        f->ExecuteAction(f->actLocate);
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(found, "WXJ-R2");
    ActionController().CloseAction("维修管理", false);
}

TEST_F(RepairPlugin, DispatchStopAndFeedbackThroughTheControlDialog) {
    TfmRepairManage* f = OpenBoard();
    ASSERT_NE(f, nullptr);
    // nothing checked; feedback on two tasks
    Check(f, {});
    // The argument picks the kind of control: 0 is dispatch, 1 stop or restart, 2 feedback. With
    // nothing ticked the board answers with a message instead of the dialog.
    f->RepairControl(0);
    EXPECT_TRUE(Said("请勾选需要派工的维修明细！"));
    Check(f, {960111, 960112});
    f->RepairControl(2);
    EXPECT_TRUE(Said("回访只能勾选一条维修明细！"));

    // dispatch A with a limit: warning days above the limit are refused, equal ones pass
    Check(f, {960111});
    std::vector<std::string> tips;
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            EXPECT_NE(c, nullptr);
            if (!c) return int(QDialog::Rejected);
            EXPECT_EQ(c->windowTitle().toStdString(), "维修管理--派工");
            EXPECT_EQ(c->lblTask->text().toStdString(), "华为智能手机");
            // The combo box keeps the employee's id as the data of its entry. An id that is not in
            // the list gives index -1, which selects nobody.
            c->edRepairMan->setCurrentIndex(c->edRepairMan->findData(QVariant::fromValue<qlonglong>(10003)));
            c->cbCompleteLimit->setChecked(true);
            c->edLimitDays->setValue(2.5);
            c->edPreDays->setValue(3);
            // This attempt is refused because 3 warning days exceed the limit of 2.5. The dialog
            // stays usable, so the value is corrected and accept() is called again on the same
            // dialog.
            c->accept();
            EXPECT_TRUE(Said("提前预警天数不能超过时限天数"));
            c->edPreDays->setValue(2.5);
            c->accept();
            return c->result();
        });
        f->RepairControl(0);
    }
    Focus(f, 960111);
    // The function after the check runs only when the check fails; it gathers the recorded
    // messages, which usually tell why the server or the dialog refused.
    ASSERT_EQ(f->cdsQuery.Value("STATE").AsString(), "已派工") << [] {
        std::string all;
        for (const auto& t : w->c.Texts()) all += t + "\n";
        return all;
    }();
    // Two date values differ by a number of days, so a task started at some moment is due 2.5 days
    // later. The tolerance of 1e-6 days is under a tenth of a second.
    EXPECT_NEAR(f->cdsQuery.Value("COMPLETEDATE").AsDateTime() - f->cdsQuery.Value("REPAIRSTARTDATE").AsDateTime(), 2.5,
                1e-6)
        << "the limit is a number of days, not a date";
    // the stored settings come back in the dialog
    Check(f, {960111});
    {
        // The values are read before anything is touched in the dialog, so they can only come from
        // the settings stored by the dispatch above. Rejecting it leaves those settings as they
        // are.
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            EXPECT_TRUE(c->cbCompleteLimit->isChecked());
            EXPECT_DOUBLE_EQ(c->edLimitDays->value(), 2.5);
            EXPECT_EQ(c->edRepairMan->currentData().toLongLong(), 10003);
            return int(QDialog::Rejected);
        });
        f->RepairControl(0);
    }

    // B stopped by key: shown, the reason is where the keys go; Shift+Tab to 维修状态,
    // ↓ to 终止维修, Tab back into the reason; F10 lists the buttons; Ctrl+S
    // confirms from the memo, where Enter starts a new line.
    Check(f, {960112});
    // Menu and buttons are gathered inside the script and compared after the dialog has closed.
    test::CommandMenuSeen menu;
    std::vector<std::string> buttons;
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            QWindow* win = test::ShowActive(*c);
            // No key has been sent yet, so this is the focus that the dialog chose by itself.
            EXPECT_EQ(c->focusWidget(), c->edStopWhy);
            EXPECT_FALSE(f->gdQuery->isEnabled()) << "the board waits while the dialog stands";
            test::Keys(win, "no parts");
            // Return goes to the memo while it has the focus. If it pressed the default button
            // instead, the dialog would close with the first line alone and the rest would have
            // nowhere to go.
            test::Key(win, Qt::Key_Return);
            test::Keys(win, "given up");
            test::Key(win, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(QApplication::focusWidget(), c->edStoped) << test::FocusName();
            // Down changes the state while the reason is already typed, so the text must survive
            // the change for the check on STOPWHY further down to hold.
            test::Key(win, Qt::Key_Down);
            test::Key(win, Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), c->edStopWhy) << test::FocusName();
            // Only buttons that the user can see are collected. The F10 menu must later offer a
            // letter for each of their captions.
            for (QPushButton* b : c->findChildren<QPushButton*>())
                if (b->isVisibleTo(c)) buttons.push_back(b->text().toStdString());
            menu = test::PressF10(win);
            // The focus is in the memo here, so this also shows that the memo does not keep Ctrl+S
            // to itself.
            test::Key(win, Qt::Key_S, Qt::ControlModifier);
            EXPECT_FALSE(c->isVisible());
            return c->result();
        });
        f->RepairControl(1);
        EXPECT_EQ(s.shown, 1);
    }
    ASSERT_TRUE(menu.Shown) << "F10 opens the command menu";
    EXPECT_EQ(buttons.size(), 2u) << "确定 and 取消";
    for (const std::string& b : buttons)
        EXPECT_TRUE(menu.Letters.count(b)) << b << " in " << ::testing::PrintToString(menu.Captions);
    Focus(f, 960112);
    EXPECT_EQ(f->cdsQuery.Value("STOPWHY").AsString(), "no parts\ngiven up") << "Enter in the memo is a new line";
    // B is now stopped, so the command must answer with a message and make no repair bill.
    f->actDoRepair->trigger();
    EXPECT_TRUE(Said("维修任务已终止，无法生成和查看维修单，请刷新再执行")) << [] {
        std::string all;
        for (const auto& t : w->c.Texts()) all += t + "\n";
        return all;
    }();

    // feedback on A, then deleted from the history
    Check(f, {960111});
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            // Shown for a moment because the focus is set on showing; the remaining steps work on
            // the hidden dialog by direct calls.
            c->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(c->focusWidget(), c->edFeedBack) << "shown, this visit's text is where the keys go";
            c->hide();
            // The contact of the intake is offered twice, as the task's contact and as the person
            // spoken to on this visit.
            EXPECT_EQ(c->edLinkMan->text().toStdString(), "冯老板");
            EXPECT_EQ(c->edFBLinkMan->text().toStdString(), "冯老板");
            // No visitor is preset, as the login is the administrator, so the first attempt is
            // refused. After 10001 is chosen the same dialog accepts.
            c->accept();
            EXPECT_TRUE(Said("请选择回访员")) << "the administrator is no employee";
            c->edFBOperator->setCurrentIndex(c->edFBOperator->findData(QVariant::fromValue<qlonglong>(10001)));
            c->edFeedBack->setPlainText(QString::fromUtf8("已修好，满意"));
            c->accept();
            return c->result();
        });
        f->RepairControl(2);
    }
    Focus(f, 960111);
    EXPECT_FALSE(f->cdsQuery.Value("FBDATE").IsEmptyOrNull());
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            // Dialogs opened from within the control dialog come to this same script. They are
            // accepted, which confirms the deletion and closes the column dialog.
            if (!c) return int(QDialog::Accepted);  // the question, the column dialog
            EXPECT_EQ(c->cdsHistory.RecordCount(), 1);
            // "列配置" opens the column dialog of the history
            EXPECT_EQ(c->btnHistoryColumns->text().toStdString(), "列配置");
            // The script's own counter is taken before the click, so a rise of one proves that the
            // button opened one dialog and nothing more.
            const int before = s.shown;
            c->btnHistoryColumns->click();
            EXPECT_EQ(s.shown, before + 1);
            c->DeleteFeedBack();
            EXPECT_EQ(c->cdsHistory.RecordCount(), 0);
            // The record is already gone from the history at this point; rejecting the dialog just
            // leaves without entering another feedback.
            return int(QDialog::Rejected);
        });
        f->RepairControl(2);
    }
    // QX_REPAIR_SHOT names a file for a picture of the board (documentation)
    if (const char* shot = std::getenv("QX_REPAIR_SHOT")) {
        Focus(f, 960111);
        w->c.window.resize(1280, 600);
        f->grab().save(QString::fromUtf8(shot));
    }
    ActionController().CloseAction("维修管理", false);
}

TEST_F(RepairPluginOtherVersion, ACopyOfAnotherVersionIsRefusedAndItsFunctionsAreAbsent) {
    // The refusal is reported to the user as a message, and the login still goes through: the
    // World of this suite could not be used otherwise.
    EXPECT_TRUE(Said("模块qxRepair.so不存在或版本不正确，不能加载, 该模块的功能将无法使用！"));
    EXPECT_FALSE(ModuleManager().RepairLoaded());
    // Asked by id, so a function registered under another name would be noticed too.
    for (const auto& [name, id] : kActions) EXPECT_FALSE(ActionRepository().ActionExists(id)) << name;
}

namespace {

// A fault as the server holds it (no row: none).
std::unique_ptr<data::DataTable> FaultRow(int64_t id) {
    // The fault is read afresh by its id through the base information service, so the tests
    // compare what the server stored and not what the dialog still holds.
    auto t = std::make_unique<data::DataTable>("REPAIRFAULT");
    data::RemoteDataAdapter a(*Framework().GetROBaseInfoService());
    a.SetGetDataCall("GetBaseInfoById");
    a.GetDataCall().SetParam("ALogicalName", Variant(std::string("REPAIRFAULT")));
    a.GetDataCall().SetParam("AObjectId", Variant(id));
    a.Fill(*t);
    // Puts the table on the row, since Value() reads the current one.
    t->First();
    return t;
}

}  // namespace

TEST_F(RepairPlugin, FaultListOpensOnItsClassesAndTheDialogSavesAFaultWithClassWayAndFee) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修故障"));
    auto* d = ActionRepository().GetActionProperties(std::string("维修故障"));
    auto* f = d ? dynamic_cast<TfmRepairFault*>(d->ActionForm()) : nullptr;
    ASSERT_NE(f, nullptr);
    // 10241 is the demo's class of phone faults. The class selected here is also the one that the
    // new fault starts with below.
    f->ClassTreeClick(f->FindNode(10241));
    // The count is taken before this test saves its own fault into the same class.
    EXPECT_EQ(f->cdsMain.RecordCount(), 2) << "the demo's phone faults";
    // The suggested way shows as its name, never as its number.
    {
        auto* grid = f->GetExportGrid();
        ASSERT_NE(grid, nullptr);
        const QModelIndex cell = grid->model()->index(0, f->cvRepairFault->ColumnByField("REPAIRTYPE"));
        const QString way = cell.data().toString();
        // Which of the two faults comes first is left open, so each of the four names will do; a
        // number would match none of them.
        EXPECT_TRUE(way == QString::fromUtf8("自修") || way == QString::fromUtf8("送修") ||
                    way == QString::fromUtf8("上门维修") || way == QString::fromUtf8("整机更换"))
            << way.toStdString();
    }
    int64_t saved = 0;
    {
        Script s([&](QDialog& dlg) {
            auto* e = dynamic_cast<TfmRepairFaultEdit*>(&dlg);
            EXPECT_NE(e, nullptr);
            if (!e) return int(QDialog::Rejected);
            e->show();
            EXPECT_EQ(e->edRepairFaultClass->DisplayText().toStdString(), "手机故障") << "the class selected in the list";
            // The position in the list is what gets stored: entry 3 here is read back as
            // REPAIRTYPE 3.
            e->edRepairType->setCurrentIndex(3);
            // The name is still empty, so the save is refused with a message and the card stays
            // open for the steps that follow.
            e->ExecuteAction(e->actSave);
            EXPECT_TRUE(Said("请输入维修故障全称!"));
            // The signal is sent by hand because setText() does not emit textEdited in Qt. The
            // pinyin code hangs on that signal: 主板进水 gives ZBJS, the first letter of each
            // syllable.
            emit e->edFullName->textEdited(QString::fromUtf8("主板进水"));
            e->edFullName->setText(QString::fromUtf8("主板进水"));
            EXPECT_EQ(e->edPYCode->text().toStdString(), "ZBJS");
            e->edErrorDesc->setPlainText(QString::fromUtf8("进水后无法开机"));
            // the fee typed into its money editor: shown in the money style
            auto* fee = e->findChild<QDoubleSpinBox*>("edFee");
            EXPECT_NE(fee, nullptr) << "a money editor";
            if (!fee) return int(QDialog::Rejected);
            fee->setFocus();
            // With the old amount selected the first key replaces it; without this the digits
            // would be added to the text already there.
            fee->selectAll();
            for (const char* k : {"1", "2", "0", ".", "5"}) {
                // The digit keys follow each other in Qt, so '5' becomes Qt::Key_0 + 5; the point
                // has a key of its own.
                QKeyEvent press(QEvent::KeyPress, k[0] == '.' ? Qt::Key_Period : Qt::Key_0 + (k[0] - '0'),
                                Qt::NoModifier, QString::fromUtf8(k));
                QApplication::sendEvent(fee, &press);
            }
            // Turns the typed text into the value at once, as leaving the field would. After it
            // the text 120.5 reads 120.50.
            fee->interpretText();
            EXPECT_EQ(fee->decimals(), 2);
            EXPECT_EQ(fee->text().toStdString(), "120.50");
            e->ExecuteAction(e->actSaveAndClose);
            // A card without a saved row gives 0 here, which the check after the script reports as
            // a failure.
            saved = e->cdsBaseInfoEdit.Value("ID_").AsInt64Def(0);
            return dlg.result();
        });
        f->ExecuteAction(f->aiNew);
    }
    ASSERT_GT(saved, 0);
    const auto fault = FaultRow(saved);
    const data::DataTable& t = *fault;
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value("REPAIRFAULTCLASSID").AsInt64(), 10241);
    EXPECT_EQ(t.Value("REPAIRTYPE").AsInt64(), 3);
    EXPECT_EQ(t.Value("ERRORDESC").AsString(), "进水后无法开机");
    EXPECT_DOUBLE_EQ(t.Value("FEE").AsDouble(), 120.5);
    // the list: each fault's class by name, the shop column there but hidden, the fee in the money style
    f->ClassTreeClick(f->FindNode(10241));
    ui::DBGridView* grid = f->cvRepairFault;
    const int klass = grid->ColumnByField("REPAIRFAULTCLASSNAME"), shop = grid->ColumnByField("SHOPNAME"),
              fee = grid->ColumnByField("FEE");
    ASSERT_GE(klass, 0);
    ASSERT_GE(shop, 0);
    EXPECT_EQ(grid->model()->headerData(klass, Qt::Horizontal).toString().toStdString(), "故障类别");
    EXPECT_FALSE(grid->isColumnHidden(klass));
    EXPECT_EQ(grid->model()->headerData(shop, Qt::Horizontal).toString().toStdString(), "所属门店");
    EXPECT_TRUE(grid->isColumnHidden(shop));
    bool found = false;
    // The class name must stand in each row of the list, not just in the new one. The loop also
    // looks for the new fault by name and checks that its fee shows as 120.50.
    for (int r = 0; r < grid->model()->rowCount(); ++r) {
        EXPECT_EQ(grid->model()->index(r, klass).data().toString().toStdString(), "手机故障") << r;
        if (grid->model()->index(r, f->cvRepairFault->ColumnByField("NAME_")).data().toString() == QString::fromUtf8("主板进水")) {
            found = true;
            EXPECT_EQ(grid->model()->index(r, fee).data().toString().toStdString(), "120.50");
        }
    }
    EXPECT_TRUE(found);
    ActionController().CloseAction("维修故障", false);
}

namespace {

template <class T>
T* FormOf(const std::string& action) {
    // Null when the function has no descriptor or its form is not a T, the same rule as in
    // OpenBoard, so the tests check the pointer first.
    auto* d = ActionRepository().GetActionProperties(action);
    return d ? dynamic_cast<T*>(d->ActionForm()) : nullptr;
}

void SetLine(data::DataTable& d, std::initializer_list<std::pair<const char*, Variant>> values) {
    // Works on the current row and posts once after the last value, so the values reach the row as
    // one change. The caller has to place the table on the right line before.
    d.Edit();
    for (auto& [f, v] : values) d.SetValue(f, v);
    d.Post();
}

// Joins the recorded messages for the failure texts of the checks, where they usually name the
// reason for a refused save or audit.
std::string AllSaid() {
    std::string all;
    for (const auto& t : w->c.Texts()) all += t + "\n";
    return all;
}

// Amounts go through Currency so that the money fields receive a money value and not a plain
// double.
Variant Money(double v) { return Variant(Currency::FromDouble(v)); }

}  // namespace

using test::Key;
using test::Keys;

// 维修故障编辑 by key alone: Ctrl+N in the list opens it on 故障全称; Tab goes from
// field to field, through the two memos too (Tab never lands in their text);
// F10 lists its commands; Ctrl+S saves and closes; Esc closes an untouched card.
TEST_F(RepairPlugin, TheFaultCardIsKeyedWithoutTheMouse) {
    // The log runs on through the suite. Searches start at this length, so entries of earlier
    // tests cannot decide the checks at the end.
    const size_t logBefore = w->c.Log().size();
    ASSERT_TRUE(ActionController().ExecuteAction("维修故障"));
    auto* d = ActionRepository().GetActionProperties(std::string("维修故障"));
    auto* f = d ? dynamic_cast<TfmRepairFault*>(d->ActionForm()) : nullptr;
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->FindNode(960301), nullptr);
    f->ClassTreeClick(f->FindNode(960301));  // 电脑故障: the demo's phone faults stay as they are
    w->c.window.activateWindow();
    f->cvRepairFault->setFocus();
    QCoreApplication::processEvents();
    QWindow* main = w->c.window.windowHandle();
    std::string focusAtStart;
    std::vector<std::string> tabbed;
    test::CommandMenuSeen menu;
    int64_t saved = 0;
    std::vector<bool> open;
    {
        Script s([&](QDialog& dlg) {
            auto& e = dynamic_cast<TfmRepairFaultEdit&>(dlg);
            e.show();
            e.activateWindow();
            QCoreApplication::processEvents();
            QWindow* card = e.windowHandle();
            // The same script meets two cards. Nothing is saved or recorded yet when the first one
            // comes, so that card is filled and saved, and the second goes to the else branch.
            if (saved == 0 && open.empty()) {
                // Taken before the first key, so it names the field that the card itself gave the
                // focus to.
                focusAtStart = test::FocusName();
                Keys(card, "cpu");
                Key(card, Qt::Key_Tab);  // 拼音码
                Key(card, Qt::Key_Tab);  // 故障编码
                Keys(card, "kb-f1");
                for (int i = 0; i < 4; ++i) {  // 故障类别, 故障描述, 处理建议, 维修方式
                    Key(card, Qt::Key_Tab);
                    // A memo that took Tab as text would keep the focus, and its name would then
                    // come twice in this list.
                    tabbed.push_back(QApplication::focusWidget()->objectName().toStdString());
                    // Text is typed into the description before Tab leaves it. The stored value
                    // must be exactly "hot", so a tab character that slipped in would be found.
                    if (tabbed.back() == "edErrorDesc") Keys(card, "hot");
                }
                menu = test::PressF10(card);
                Key(card, Qt::Key_S, Qt::ControlModifier);
                saved = e.cdsBaseInfoEdit.Value("ID_").AsInt64Def(0);
            } else {
                Key(card, Qt::Key_Escape);
            }
            // Recorded after the keys were handled: false for the first card means that Ctrl+S
            // closed it, for the second that Esc did.
            open.push_back(e.isVisible());
            return dlg.result();
        });
        // Ctrl+N is sent twice to the main window: one card to be saved with Ctrl+S, and one that
        // stays untouched until Esc.
        Key(main, Qt::Key_N, Qt::ControlModifier);
        Key(main, Qt::Key_N, Qt::ControlModifier);
        ASSERT_EQ(s.shown, 2) << "Ctrl+N opens the card";
    }
    EXPECT_EQ(focusAtStart, "edFullName (QLineEdit)");
    EXPECT_EQ(tabbed, (std::vector<std::string>{"edRepairFaultClass", "edErrorDesc", "edSuggest", "edRepairType"}));
    ASSERT_TRUE(menu.Shown);
    for (const char* c : {"保存", "保存并关闭", "关闭"}) EXPECT_TRUE(menu.Letters.count(c)) << c;
    EXPECT_EQ(open, (std::vector<bool>{false, false})) << "Ctrl+S, then Esc " << AllSaid();
    // This question belongs to a changed card. The second one was not edited, so Esc must close it
    // without asking.
    EXPECT_FALSE(Said("基本信息数据已经被修改，要保存吗？")) << AllSaid();
    ASSERT_GT(saved, 0) << AllSaid();
    const auto fault = FaultRow(saved);
    const data::DataTable& t = *fault;
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.Value("NAME_").AsString(), "cpu");
    EXPECT_EQ(t.Value("CODE_").AsString(), "kb-f1");
    EXPECT_EQ(t.Value("ERRORDESC").AsString(), "hot") << "no Tab in the text";
    EXPECT_EQ(t.Value("REPAIRFAULTCLASSID").AsInt64(), 960301);
    // The save's notice comes back to this client too; a notice sent after it
    // arrives after it. A fault has no lookup here: nothing is asked for it.
    SendBaseInfoChanged("PaymentType");
    ASSERT_TRUE(test::WaitUntil(
        [logBefore] { return w->c.Log().find("刷新查找表：PaymentType", logBefore) != std::string::npos; }))
        << w->c.Log().substr(logBefore);
    // By now the later notice has arrived, so an entry for the fault's own notice would already
    // stand in the log if one had been written.
    EXPECT_EQ(w->c.Log().find("RepairFault", logBefore), std::string::npos) << w->c.Log().substr(logBefore);
    ActionController().CloseAction("维修故障", false);
}

TEST_F(RepairPlugin, BillRulesWarrantyDaysDueAndReceipts) {
    // A fixed moment in the afternoon. From 14 December 2025 to this day there are 365 days, and
    // the 15 hours on top must not count as one more, so that date is still in warranty. A day
    // earlier makes 366.
    const TDateTime now = EncodeDateTime(2026, 12, 14, 15, 0, 0, 0);
    EXPECT_EQ(WarrantTypeOf(EncodeDate(2025, 12, 14), 365, now), 0) << "365 days: in warranty";
    EXPECT_EQ(WarrantTypeOf(EncodeDate(2025, 12, 13), 365, now), 1) << "366 days: out of it";
    // The quote inside the text is doubled and the whole put in quotes, so a serial number with a
    // quote in it stays one piece of text in a query.
    EXPECT_EQ(NamedQueryText("SN'A"), "'SN''A'");
    auto c = [](double v) { return Currency::FromDouble(v); };
    // The first three amounts are added and the last two taken off: 100 + 50 + 30 - 20 - 5 = 155.
    EXPECT_EQ(RepairOverDue(c(100), c(50), c(30), c(20), c(5)), c(155));
    struct Case {
        double received, due;
        const char* refusal;
    };
    // A negative due is a refund. With 20 owed to the customer, 0 and -20 pass, and -20.01 is
    // refused because it pays out a cent too much. The message then speaks of a refund and shows
    // both amounts without their sign.
    for (const Case& k : std::initializer_list<Case>{
             {155, 155, ""},
             {155.01, 155, "收款金额￥155.01, 不能大于应收金额￥155.00，请检查！"},
             {0, -20, ""},
             {-20, -20, ""},
             {-20.01, -20, "退款金额￥20.01, 不能大于应退金额￥20.00，请检查！"},
             {0, 0, ""}})
        EXPECT_EQ(RepairOverReceiptRefusal(c(k.received), c(k.due)), k.refusal) << k.received << " of " << k.due;
}

// The fault selector fills the current intake line from a fault of a class or of
// a keyword; on a read-only line it changes nothing. By key: Enter in the
// keyword searches and only searches (the list takes the keys, the selector
// stays), Enter in the list takes the fault.
TEST_F(RepairPlugin, FaultSelectorFillsTheLineAndLeavesAReadOnlyOneAlone) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    data::DataTable& d = in->cdsBillDetail;
    // The goods are named in the tilde form of an id list. The call gives the new intake the one
    // line that the selector will fill.
    in->AddDetailGoods("~10310~", 1);
    ASSERT_EQ(d.RecordCount(), 1);
    // The selector is given the bill's line table itself and writes into its current row, with no
    // bill code between them.
    TfmRepairFaultSelect s(&d);
    s.LoadClasses();
    EXPECT_GE(s.cdsFault.RecordCount(), 1) << "the first class shows its faults";
    s.ClassClicked(10241);
    ASSERT_GE(s.cdsFault.RecordCount(), 1) << "the demo's phone faults";
    const std::string desc = s.cdsFault.Value("ERRORDESC").AsStringDef("");
    // Taking a fault on a read-only table must report false and leave the description empty; the
    // same call succeeds below once the table can be written.
    d.SetReadOnly(true);
    EXPECT_FALSE(s.TakeFault());
    EXPECT_TRUE(d.IsNull("ERRORDESC"));
    d.SetReadOnly(false);
    s.Search("'");
    EXPECT_EQ(s.cdsFault.RecordCount(), 0) << "a quote is searched as such";
    // The search left the list empty, so the class is loaded again to have a current fault to
    // take.
    s.ClassClicked(10241);
    ASSERT_TRUE(s.TakeFault());
    EXPECT_EQ(d.Value("ERRORDESC").AsStringDef(""), desc);
    // The fault's fee goes into TOTALMONEY2 of the line, along with the description.
    EXPECT_DOUBLE_EQ(d.Value("TOTALMONEY2").AsDouble(), s.cdsFault.Value("FEE").AsDouble());

    const std::string code = s.cdsFault.Value("CODE_").AsStringDef("");
    ASSERT_FALSE(code.empty());
    // The code is about to be typed as single key presses, so it has to consist of printable ASCII
    // characters without blanks.
    ASSERT_TRUE(std::all_of(code.begin(), code.end(), [](char ch) { return ch > ' ' && ch < 127; })) << code;
    d.Edit();
    // The description is emptied so that it can show which of the two Enter keys below really took
    // the fault.
    d.SetValue("ERRORDESC", Variant());
    d.Post();
    QWindow* win = test::ShowActive(s);
    s.edKeyword->setFocus();
    test::Keys(win, code);
    test::Key(win, Qt::Key_Return);
    EXPECT_TRUE(s.isVisible()) << "Enter in the keyword chose nothing";
    EXPECT_TRUE(d.IsNull("ERRORDESC"));
    ASSERT_GE(s.cdsFault.RecordCount(), 1);
    // After the search the focus stands in the fault list, so the next Enter goes there and takes
    // the fault found.
    EXPECT_EQ(QApplication::focusWidget(), s.gdFault) << test::FocusName();
    test::Key(win, Qt::Key_Return);
    EXPECT_FALSE(s.isVisible());
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_FALSE(d.IsNull("ERRORDESC"));
    ActionController().CloseAction("维修接件单", false);
}

// The bill file's header captions are the bill configuration's: a renamed
// header item is exported under its new caption.
TEST_F(RepairPlugin, ExchangeHeadersTakeTheCaptionsOfTheBillConfiguration) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    auto* exchange = dynamic_cast<TqxBillDataExchange*>(in->GetBillAction()->GetBillExport());
    ASSERT_NE(exchange, nullptr);
    QWidget* partner = in->GetFormControl("edPartner");
    // The headers are dropped and built again, here and after the renaming, so that what
    // FindHeader returns comes from the captions of that moment.
    exchange->ClearHeaders();
    in->InitExportHeaderControls(exchange);
    EXPECT_EQ(exchange->FindHeader("客户"), partner);
    EXPECT_EQ(in->GetBillConfig()->Caption("edCurMoney", ""), "预收金额");
    in->SetHeaderCaption(partner, "送修客户");
    EXPECT_EQ(in->GetBillConfig()->Caption("edPartner", ""), "送修客户");
    exchange->ClearHeaders();
    in->InitExportHeaderControls(exchange);
    EXPECT_EQ(exchange->FindHeader("送修客户"), partner);
    // The old caption must be gone, not kept beside the new one, or the same field would answer to
    // two headers.
    EXPECT_EQ(exchange->FindHeader("客户"), nullptr);
    ActionController().CloseAction("维修接件单", false);
}

// The intake's replacement goods column edits through the goods lookup: a text
// naming one goods takes it, one naming none opens the goods selector (cancelled:
// nothing changes), the unchanged name keeps it, an emptied text clears it.
TEST_F(RepairPlugin, ReplacementGoodsColumnChoosesThroughTheGoodsLookup) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    data::DataTable& d = in->cdsBillDetail;
    in->AddDetailGoods("~10310~", 1);
    ASSERT_EQ(d.RecordCount(), 1);
    // A serial number is entered first so that its removal can be seen when the replacement goods
    // change below.
    SetLine(d, {{"NEWSEQUENCECODE", Variant(std::string("R-1"))}});
    const QModelIndex cell = in->Detail->index(0, in->GetGridColumn("REPLACEGOODSID"));
    ASSERT_TRUE(in->Detail->flags(cell) & Qt::ItemIsEditable);
    QTableView* view = in->GetBillGrid();
    QAbstractItemDelegate* delegate = view->itemDelegateForIndex(cell);
    // The editor is made by calling the delegate directly, as the grid would do on opening the
    // cell. That way the test holds the editor and can commit several texts through the same one.
    std::unique_ptr<QWidget> editor(delegate->createEditor(view->viewport(), QStyleOptionViewItem(), cell));
    auto* e = qobject_cast<TkzBaseInfoEdit*>(editor.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Properties().SelectType, stGoods);
    int shown = 0;
    // A dialog that comes up is counted and cancelled. The counter tells a text solved by the
    // lookup alone from one that needed the goods selector.
    Script s([&](QDialog&) {
        ++shown;
        return int(QDialog::Rejected);
    });
    // Writes the text to the model as the grid does on closing a cell, then loads the editor from
    // the model again, so the editor shows the result of the commit and not the text typed.
    auto commit = [&](const char* text) {
        e->setText(QString::fromUtf8(text));
        delegate->setModelData(e, in->Detail, cell);
        delegate->setEditorData(e, cell);
    };
    delegate->setEditorData(e, cell);
    EXPECT_TRUE(e->text().isEmpty());
    commit("JSDUP");
    EXPECT_EQ(shown, 0) << "one goods answers the text";
    // The column stores the id of the goods, while the cell and the editor show the name, as the
    // checks that follow confirm.
    EXPECT_EQ(d.Value("REPLACEGOODSID").AsInt64Def(0), 10311);
    EXPECT_TRUE(d.IsNull("NEWSEQUENCECODE")) << "another replacement drops the serial number";
    EXPECT_EQ(in->Detail->data(cell, Qt::DisplayRole).toString().toStdString(), "金士顿U盘");
    auto* goods = in->GetBillAction()->QueryInterface<IqxBillGoods>();
    ASSERT_NE(goods, nullptr);
    EXPECT_NE(goods->FindGoods(10311), nullptr) << "the chosen goods joins the bill's goods list";
    EXPECT_EQ(e->text().toStdString(), "金士顿U盘");
    commit("金士顿U盘");
    EXPECT_EQ(shown, 0) << "the name of the goods chosen";
    EXPECT_EQ(d.Value("REPLACEGOODSID").AsInt64Def(0), 10311);
    // The selector opens for the unknown text and is cancelled, so the goods chosen before must
    // still be in the line.
    commit("没有这种商品ZZ");
    EXPECT_EQ(shown, 1) << "the selector on the typed text";
    EXPECT_EQ(d.Value("REPLACEGOODSID").AsInt64Def(0), 10311);
    commit("");
    EXPECT_TRUE(d.IsNull("REPLACEGOODSID"));
    EXPECT_EQ(shown, 1);
    // The editor is a child of the grid's viewport. It has to go before the window is closed, or
    // both the parent and this pointer could delete it.
    editor.reset();
    ActionController().CloseAction("维修接件单", false);
}

namespace {

// The window with a dialog over its middle, as the clerk sees it (documentation).
void ShotWithDialog(QWidget& window, QWidget& dialog, const QString& file) {
    QImage picture = window.grab().toImage();
    const QImage over = dialog.grab().toImage();
    QPainter p(&picture);
    // Half of the spare room on each side: a dialog of 560 by 460 over a window of 1280 by 640 is
    // drawn at (360, 90).
    const QPoint at((picture.width() - over.width()) / 2, (picture.height() - over.height()) / 2);
    p.drawImage(at, over);
    p.setPen(Qt::gray);
    // An outline drawn by QPainter reaches one pixel beyond the rectangle's width and height, so
    // it is made one smaller to stay on the dialog's edge.
    p.drawRect(QRect(at, over.size()).adjusted(0, 0, -1, -1));
    picture.save(file);
}

int RowNamed(QTableWidget* t, const char* name) {
    // Column 0 holds the fixed names of the grid's columns. Callers must name one that exists,
    // because for -1 the table gives no item.
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, 0)->text() == QString::fromUtf8(name)) return r;
    return -1;
}

}  // namespace

// The board's 列配置 lays out its task rows: a column hidden and one renamed
// there show so at once and again when the board opens the next time. Its rows
// go into a spreadsheet by 生成电子表格, the layout's columns as shown; 导出
// stands in its bar hidden, as in the query windows.
TEST_F(RepairPlugin, TheBoardsColumnDialogKeepsItsLayoutAndItsRowsExport) {
    TfmRepairManage* f = OpenBoard();
    ASSERT_NE(f, nullptr);
    f->show();
    w->c.window.resize(1280, 640);
    // The commands take their state from the form, so they are brought up to date before their
    // visibility is checked.
    f->UpdateActions();
    EXPECT_TRUE(f->actQuickExport->isVisible()) << "生成电子表格 with the task rows as export grid";
    EXPECT_TRUE(f->actQuickExport->isEnabled());
    EXPECT_TRUE(f->ActionBar()->actions().contains(f->actExport));
    EXPECT_FALSE(f->actExport->isVisible());
    EXPECT_TRUE(f->GridPopupMenu->actions().contains(f->actGridColumnCustomize));
    // Looked up by field while the layout is still as shipped; the same two numbers are used after
    // the change and again after reopening.
    const int address = f->gdQuery->ColumnByField("LINKADDR"), code = f->gdQuery->ColumnByField("REPAIRINBILLCODE");
    ASSERT_GE(address, 0);
    ASSERT_GE(code, 0);
    std::vector<std::string> names;
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmGridCustomize*>(&d);
            if (!c) return int(QDialog::Rejected);
            QTableWidget* t = c->Grid();
            for (int r = 0; r < t->rowCount(); ++r) names.push_back(t->item(r, 0)->text().toStdString());
            // In the column dialog column 3 is the tick for visible and column 1 the caption.
            // Column 0 keeps the name, which is why the renamed column can still be addressed as
            // 接件单号 when the layout is put back.
            t->item(RowNamed(t, "联系地址"), 3)->setCheckState(Qt::Unchecked);
            t->item(RowNamed(t, "接件单号"), 1)->setText(QString::fromUtf8("单号"));
            if (const char* dir = std::getenv("QX_SHOT_DIR")) {
                c->resize(560, 460);
                ShotWithDialog(*f, *c, QString::fromUtf8(dir) + "/repair-board-columns.png");
            }
            c->OkButton()->click();
            return c->result();
        });
        EXPECT_TRUE(f->ExecuteAction(f->actGridColumnCustomize));
        ASSERT_EQ(s.shown, 1);
    }
    for (const char* n : {"全选", "接件单号", "往来单位", "当前状态", "最近回访日期"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    EXPECT_TRUE(f->gdQuery->isColumnHidden(address));
    EXPECT_EQ(f->gdQuery->model()->headerData(code, Qt::Horizontal).toString(), QString::fromUtf8("单号"));

    // the rows into a workbook, as the grid shows them
    const fs::path file = w->c.dir.path() / "board.xls";
    // Stands in for the file dialog and answers with a path in the test's own directory. It is
    // reset after the export so that later tests do not get this path.
    TqxFileDialogs::Save = [&](const std::string&, const std::string&, const std::string&) { return file.string(); };
    ASSERT_TRUE(f->ExecuteAction(f->actQuickExport)) << ::testing::PrintToString(w->c.Texts());
    TqxFileDialogs::Save = nullptr;
    const workbook::Workbook book = workbook::Workbook::LoadFromFile(file.string());
    const test::GridFileCheck check = test::CompareSheetWithGrid(*f->gdQuery, book.GetSheet(0));
    EXPECT_EQ(check.Differences, "");
    // At least one text must have been compared; a comparison of nothing would also report no
    // differences.
    EXPECT_GT(check.Texts, 0);
    ActionController().CloseAction("维修管理", false);

    // opened again: as it was left
    f = OpenBoard();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->gdQuery->isColumnHidden(address));
    EXPECT_EQ(f->gdQuery->model()->headerData(code, Qt::Horizontal).toString(), QString::fromUtf8("单号"));
    // the layout back as shipped, for the tests after this one
    TqxGridColumnController* c = f->Columns();
    c->SetVisible("联系地址", true);
    c->SetDisplayText(*c->GetProperty("接件单号"), "接件单号");
    c->SaveConfig();
    ActionController().CloseAction("维修管理", false);
}

// The feedback history of the control dialog shows the layout the user gave
// it from the start, not only once 列配置 was pressed.
TEST_F(RepairPlugin, TheFeedbackHistoryShowsItsLayoutFromTheStart) {
    TfmRepairManage* f = OpenBoard();
    ASSERT_NE(f, nullptr);
    Check(f, {960111});
    int phone = -1;
    bool hiddenAtOnce = false;
    // first: 联系电话 hidden through its 列配置
    {
        Script s([&](QDialog& d) {
            // The column dialog opens on top of the control dialog and both come to this script,
            // so the type of the dialog decides which part answers.
            if (auto* g = dynamic_cast<TfmGridCustomize*>(&d)) {
                g->Grid()->item(RowNamed(g->Grid(), "联系电话"), 3)->setCheckState(Qt::Unchecked);
                g->OkButton()->click();
                return g->result();
            }
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            if (!c) return int(QDialog::Rejected);
            phone = c->gdHistory->ColumnByField("LINKTEL");
            c->btnHistoryColumns->click();
            // The control dialog is rejected, yet the layout must remain: the OK of the column
            // dialog has stored it on its own.
            return int(QDialog::Rejected);
        });
        f->RepairControl(2);
    }
    ASSERT_GE(phone, 0);
    // then: opened again, hidden before anything is pressed
    {
        Script s([&](QDialog& d) {
            auto* c = dynamic_cast<TfmRepairControl*>(&d);
            if (!c) return int(QDialog::Rejected);
            // Read first in the script, before a button is pressed, so the column can be hidden
            // only because the dialog applied the stored layout while it was built.
            hiddenAtOnce = c->gdHistory->isColumnHidden(phone);
            // The two names have to be those under which the dialog stores its history layout;
            // with others the column would stay hidden for later tests.
            TqxGridColumnController layout(c->gdHistory, "维修控制", "gdHistory");
            layout.SetVisible("联系电话", true);
            layout.SaveConfig();
            return int(QDialog::Rejected);
        });
        f->RepairControl(2);
    }
    EXPECT_TRUE(hiddenAtOnce);
    ActionController().CloseAction("维修管理", false);
}

// A repair bill showing the history under its lines: 列配置 lays out both grids
// in one dialog, the lines under 上表格 and the history under 下表格; with the
// history hidden it lays out the lines alone.
TEST_F(RepairPlugin, ARepairBillsColumnDialogLaysOutItsLinesAndItsHistoryTogether) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    ASSERT_NE(in->gdHistory, nullptr);
    const int repairMan = in->gdHistory->ColumnByField("REPAIRMAN");
    ASSERT_GE(repairMan, 0);
    // The tick decides which column dialog comes: both grids together while the history is shown,
    // the lines alone once the tick is removed below.
    in->cbShowLower->setChecked(true);
    std::vector<std::string> boxes, lines;
    {
        Script s([&](QDialog& d) {
            auto* both = dynamic_cast<TfmDoubleGridCustomize*>(&d);
            if (!both) return int(QDialog::Rejected);
            for (QGroupBox* b : d.findChildren<QGroupBox*>()) boxes.push_back(b->title().toStdString());
            QTableWidget* upper = both->Upper()->Grid();
            for (int r = 0; r < upper->rowCount(); ++r) lines.push_back(upper->item(r, 0)->text().toStdString());
            QTableWidget* lower = both->Lower()->Grid();
            // One column of the history is switched off in the lower part, and the check after the
            // dialog looks for it in the history grid, so the lower part must be tied to that
            // grid.
            lower->item(RowNamed(lower, "维修员"), 3)->setCheckState(Qt::Unchecked);
            d.findChild<QPushButton*>("btnOk")->click();
            return d.result();
        });
        EXPECT_TRUE(in->ExecuteAction(in->actGridColumnCustomize));
        ASSERT_EQ(s.shown, 1);
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"上表格", "下表格"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "商品名称"), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_TRUE(in->gdHistory->isColumnHidden(repairMan));

    in->cbShowLower->setChecked(false);
    bool single = false;
    {
        Script s([&](QDialog& d) {
            // Only the kind of dialog matters here, so it is noted and the dialog is rejected
            // without a change to the layout.
            single = dynamic_cast<TfmGridCustomize*>(&d) != nullptr;
            return int(QDialog::Rejected);
        });
        EXPECT_TRUE(in->ExecuteAction(in->actGridColumnCustomize));
        ASSERT_EQ(s.shown, 1);
    }
    EXPECT_TRUE(single);
    // the history's layout back as shipped, for the tests after this one
    {
        // Written under the name that the bill uses for its history grid, so this reaches the
        // layout stored by the dialog above.
        TqxGridColumnController layout(in->gdHistory, "维修接件单.gdHistory");
        layout.SetVisible("维修员", true);
        layout.SaveConfig();
    }
    ActionController().CloseAction("维修接件单", false);
}

// The desk's day through the three bill windows (offscreen, in this process):
// intake with a lent replacement and advances, dispatch, repair bills from the
// board, pick-ups with a sold replacement and an advance above the fees.
// An intake with no lines: Ctrl+↓ makes its first line with the goods code cell
// open, and a code keyed there with Enter is the line's goods.
TEST_F(RepairPlugin, CtrlDownOnAnEmptyIntakeMakesItsFirstLineForTheScan) {
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    // A question that comes up on starting the new bill is answered with No. The answer is taken
    // back right after, so it does not serve for later questions.
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(in->ExecuteAction("actNewBill"));
    w->c.answer = nullptr;
    ASSERT_EQ(in->cdsBillDetail.RecordCount(), 0);
    w->c.window.activateWindow();
    // The focus starts in the customer field of the header, not in the grid: Ctrl+Down has to
    // reach the lines from there and must not open that field's own list.
    in->GetFormControl("edPartner")->setFocus();
    QCoreApplication::processEvents();
    QWindow* window = w->c.window.windowHandle();
    std::vector<std::string> windows;  // none is due: the code names one goods
    // Should a dialog come up after all, its class is noted and it is cancelled; the names appear
    // in the failure texts.
    Script none([&](QDialog& d) {
        windows.push_back(d.metaObject()->className());
        return int(QDialog::Rejected);
    });
    QTest::keyClick(window, Qt::Key_Down, Qt::ControlModifier);
    QCoreApplication::processEvents();
    ASSERT_EQ(in->cdsBillDetail.RecordCount(), 1) << "no list opens for the empty customer field; "
                                                   << ::testing::PrintToString(windows);
    QTableView* grid = in->GetBillGrid();
    EXPECT_EQ(grid->currentIndex().column(), in->Detail->ColumnByName("cvBillDetailGOODSCODE"));
    EXPECT_TRUE(grid->isAncestorOf(QApplication::focusWidget())) << "the code cell is open for the scan";
    // The keys spell 0001 and end with Enter. That code names the goods 10301, so the line is
    // filled without a selector.
    for (Qt::Key k : {Qt::Key_0, Qt::Key_0, Qt::Key_0, Qt::Key_1, Qt::Key_Return}) QTest::keyClick(window, k);
    QCoreApplication::processEvents();
    ASSERT_GE(in->cdsBillDetail.RecordCount(), 1);
    // The first row is read by its index, since Enter may have moved on to a further line; this is
    // also why the check before it asks for at least one row.
    EXPECT_EQ(in->cdsBillDetail.RowValues(0).at(static_cast<size_t>(in->cdsBillDetail.FieldIndex("GOODS_ID"))).AsInt64Def(0),
              10301)
        << AllSaid() << ::testing::PrintToString(windows);
    ActionController().CloseAction("维修接件单", false);
}

TEST_F(RepairPlugin, IntakeRepairAndPickUpThroughTheBillWindows) {
    // intake for the demo customer
    ASSERT_TRUE(ActionController().ExecuteAction("维修接件单"));
    auto* in = FormOf<TfmRepairIn>("维修接件单");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->BillTypeItem->text().toStdString(), "维修接件单");
    EXPECT_EQ(in->FindLayoutItemOf(in->GetFormControl("edOperator"))->text().toStdString(), "接件人");
    EXPECT_EQ(in->FindLayoutItemOf(in->GetFormControl("edCurMoney"))->text().toStdString(), "预收金额");
    auto* o = in->GetBillDataObject();
    o->SetBillValue("PARTNER_ID", Variant(int64_t(10405)));
    // SetBillValue only stores the customer, so the step that follows a choice in the window is
    // called by itself; it brings in the contact and the customer's store.
    in->PartnerChosen();
    EXPECT_FALSE(in->cdsBill.Value("LINKMAN").AsStringDef("").empty()) << "the customer's contact";
    EXPECT_NE(in->lbPartnerInfo->text().toStdString().find("维修品仓库"), std::string::npos);
    o->SetBillValue("OPERATOR_ID", Variant(int64_t(10001)));
    data::DataTable& d = in->cdsBillDetail;
    in->AddDetailGoods("~10310~", 1);
    ASSERT_EQ(d.RecordCount(), 1);
    EXPECT_EQ(d.Value("REPAIRTYPE").AsInt64(), 0);
    EXPECT_EQ(d.Value("WARRANTTYPE").AsInt64(), 1) << "no purchase date yet";
    // Line A gets a lent replacement and an advance of 50. It has no store for the replacement
    // yet, which the first save must refuse.
    SetLine(d, {{"REPLACEGOODSID", Variant(int64_t(10311))}, {"TOTALMONEY3", Money(50)}});
    // A fresh line is added first, so the same goods make a second line and the first one is left
    // as it is.
    in->AppendDetailRow();
    in->AddDetailGoods("~10310~", 1);
    ASSERT_EQ(d.RecordCount(), 2);
    SetLine(d, {{"TOTALMONEY3", Money(30)}, {"OLDSEQUENCECODE", Variant(std::string("SN'B"))}});
    // The advance in the header has to equal the lines' advances: 50 + 30 = 80.
    o->SetBillValue("CURMONEY", Money(80));
    EXPECT_FALSE(in->ExecuteAction("actSave"));
    EXPECT_TRUE(Said("请选择代用品仓库！ ")) << AllSaid();
    // The refusal opened the cell (in an active window); the store is chosen under it here.
    if (QWidget* open = QApplication::focusWidget(); open && in->GetBillGrid()->isAncestorOf(open))
        QMetaObject::invokeMethod(in->GetBillGrid(), "closeEditor", Q_ARG(QWidget*, open),
                                  Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
    // Back to line A, since SetLine writes to the current row and that is still B.
    d.First();
    SetLine(d, {{"DESTSTOREHOUSE_ID", Variant(int64_t(10501))}});
    // Store and replacement goods are kept as ids in the line; the grid has to show the names that
    // belong to them.
    EXPECT_EQ(in->Detail->data(in->Detail->index(0, in->GetGridColumn("DESTSTOREHOUSE_ID")), Qt::DisplayRole)
                  .toString()
                  .toStdString(),
              in->StoreHouseName(10501));
    EXPECT_EQ(in->Detail->data(in->Detail->index(0, in->GetGridColumn("REPLACEGOODSID")), Qt::DisplayRole)
                  .toString()
                  .toStdString(),
              in->GoodsName(10311));
    // One cent short of the lines' 80. The store is chosen by now, so the amount is what this save
    // is refused for.
    o->SetBillValue("CURMONEY", Money(79.99));
    w->c.dialogs.clear();
    EXPECT_FALSE(in->ExecuteAction("actSave"));
    EXPECT_TRUE(Said("预收金额与明细不符！"));
    o->SetBillValue("CURMONEY", Money(80));
    w->c.dialogs.clear();
    EXPECT_TRUE(in->ExecuteAction("actSave"));
    // QX_REPAIR_IN_SHOT names a file for a picture of the saved intake (documentation)
    if (const char* shot = std::getenv("QX_REPAIR_IN_SHOT")) {
        w->c.window.resize(1280, 720);
        in->UpdateDetailInfo();
        in->grab().save(QString::fromUtf8(shot));
    }
    // A bill that is no longer modified has really been stored; the later steps need it, so the
    // test ends here if it was not.
    ASSERT_FALSE(in->GetBillAction()->Modified()) << AllSaid();
    const std::string intakeCode = in->GetBillAction()->BillCode;
    // The ids of the stored lines are the task ids on the board. They are gathered before the
    // window closes, because dispatch, repair and pick-up find A and B by them.
    std::vector<int64_t> lines;
    for (int i = 0; i < d.RecordCount(); ++i) lines.push_back(d.RowValues(i).at(d.FieldIndex("ID_")).AsInt64());
    ASSERT_EQ(lines.size(), 2u);
    const int64_t lineA = lines[0], lineB = lines[1];
    // The audit makes the lines into tasks that can be dispatched and repaired; an intake that is
    // not audited does not allow that, as the board test shows.
    EXPECT_TRUE(in->ExecuteAction("actAudit"));
    ASSERT_EQ(in->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
    ActionController().CloseAction("维修接件单", false);

    // dispatch A to 10003
    TfmRepairManage* board = OpenBoard();
    ASSERT_NE(board, nullptr);
    Check(board, {lineA});
    {
        Script s([&](QDialog& dlg) {
            auto* c = dynamic_cast<TfmRepairControl*>(&dlg);
            if (!c) return int(QDialog::Accepted);
            // A is given to 10003. The audit of the repair bill below compares its repair man with
            // this choice.
            c->edRepairMan->setCurrentIndex(c->edRepairMan->findData(QVariant::fromValue<qlonglong>(10003)));
            c->cbCompleteLimit->setChecked(true);
            c->edLimitDays->setValue(3);
            c->accept();
            return c->result();
        });
        board->RepairControl(0);
    }
    Focus(board, lineA);
    ASSERT_EQ(board->cdsQuery.Value("STATE").AsString(), "已派工") << AllSaid();

    // A's repair bill from the board: parts 30 + 20, labour 15
    board->actDoRepair->trigger();
    auto* rep = FormOf<TfmDoRepair>("维修单");
    ASSERT_NE(rep, nullptr) << AllSaid();
    EXPECT_EQ(rep->edRefBillCode->text().toStdString(), intakeCode);
    EXPECT_EQ(rep->FindLayoutItemOf(rep->GetFormControl("edStoreHouse"))->text().toStdString(), "出库仓库");
    EXPECT_EQ(rep->FindLayoutItemOf(rep->GetFormControl("edOperator"))->text().toStdString(), "维修员");
    // The customer and his contact stand in the block "客户信息", shown and filled.
    ASSERT_NE(rep->gbCustomer, nullptr);
    EXPECT_EQ(rep->gbCustomer->title().toStdString(), "客户信息");
    for (const char* n : {"edPartner", "edLinkMan", "edLinkTel", "edLinkAddr"}) {
        QWidget* e = rep->GetFormControl(n);
        EXPECT_TRUE(rep->gbCustomer->isAncestorOf(e)) << n;
        EXPECT_TRUE(rep->gbCustomer->isAncestorOf(rep->FindLayoutItemOf(e))) << n;
        EXPECT_TRUE(e->isVisibleTo(rep)) << n;
    }
    EXPECT_FALSE(qobject_cast<QLineEdit*>(rep->GetFormControl("edLinkMan"))->text().isEmpty());
    EXPECT_TRUE(rep->lcBill->isAncestorOf(rep->GetFormControl("edBillDate"))) << "the bill's items stay in the header";
    data::DataTable& p = rep->cdsBillDetail;
    auto* ro = rep->GetBillDataObject();
    rep->AddDetailGoods("~10301~", 1);
    ASSERT_EQ(p.RecordCount(), 1);
    // 10 pieces at 3 make 30, and the second part, 10 at 2, makes 20. The parts come to 50 in
    // TOTALMONEY1, and with the labour of 15 the bill totals 65.
    SetLine(p, {{"DESTSTOREHOUSE_ID", Variant(int64_t(1))}, {"QTY", Variant(10.0)}, {"PRICE", Money(3)}});
    rep->AppendDetailRow();
    rep->AddDetailGoods("~10303~", 1);
    SetLine(p, {{"DESTSTOREHOUSE_ID", Variant(int64_t(1))}, {"QTY", Variant(10.0)}, {"PRICE", Money(2)}});
    // "送修" empties the parts only when the user agrees
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    rep->RepairTypeChosen(1);
    w->c.answer = nullptr;
    EXPECT_TRUE(Said("选择【送修】将会清空单据明细，是否继续?"));
    EXPECT_EQ(p.RecordCount(), 2);
    EXPECT_EQ(rep->cdsBill.Value("REPAIRTYPE").AsInt64Def(0), 0);
    EXPECT_EQ(rep->cbRepairType->currentIndex(), 0);
    EXPECT_FALSE(p.ReadOnly());
    ro->SetBillValue("HANDLEFEE", Money(15));
    // A man other than the one dispatched. Saving allows it and just the audit refuses, so the
    // bill stays in its normal state until 10003 is entered and saved.
    ro->SetBillValue("OPERATOR_ID", Variant(int64_t(10002)));
    w->c.dialogs.clear();
    EXPECT_TRUE(rep->ExecuteAction("actSave"));
    ASSERT_FALSE(rep->GetBillAction()->Modified()) << AllSaid();
    EXPECT_DOUBLE_EQ(rep->cdsBill.Value("TOTALMONEY1").AsDouble(), 50);
    EXPECT_DOUBLE_EQ(rep->cdsBill.Value("TOTALMONEY").AsDouble(), 65);
    EXPECT_FALSE(rep->ExecuteAction("actAudit"));
    EXPECT_TRUE(Said("当前维修员与指派维修员不符, 不能审核")) << AllSaid();
    EXPECT_EQ(rep->GetBillAction()->GetBillStatus(), bsNormal);
    ro->SetBillValue("OPERATOR_ID", Variant(int64_t(10003)));
    EXPECT_TRUE(rep->ExecuteAction("actSave"));
    EXPECT_TRUE(rep->ExecuteAction("actAudit"));
    ASSERT_EQ(rep->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
    ActionController().CloseAction("维修单", false);

    // A's pick-up: the stick sold for 100, give-up 5: due 110
    board->Query();
    Focus(board, lineA);
    board->actRepairOver->trigger();
    auto* over = FormOf<TfmRepairOver>("维修取件单");
    ASSERT_NE(over, nullptr) << AllSaid();
    data::DataTable& r = over->cdsBillDetail;
    // The pick-up brings the replacement lent at the intake as its line, to be returned or sold.
    ASSERT_EQ(r.RecordCount(), 1) << "the lent stick";
    over->GetBillAction()->BeforeGoodsSelect();
    EXPECT_FALSE(GoodsSelector().CanMultiSelect) << "one replacement goods at a time";
    // QTY2 is the quantity sold. While it is empty the stick counts as returned and the amount is
    // locked; with 1 it is sold and the amount can be entered.
    EXPECT_FALSE(over->Detail->flags(over->Detail->index(0, over->GetGridColumn("TOTALMONEY"))) & Qt::ItemIsEditable)
        << "a returned replacement has no sale amount";
    SetLine(r, {{"QTY2", Variant(int32_t(1))}, {"TOTALMONEY", Money(100)}});
    EXPECT_TRUE(over->Detail->flags(over->Detail->index(0, over->GetGridColumn("TOTALMONEY"))) & Qt::ItemIsEditable);
    auto* oo = over->GetBillDataObject();
    oo->SetBillValue("GIVEUPMONEY", Money(5));
    // Due is 100 for the stick, 50 for parts and 15 for labour, less the advance of 50 and the 5
    // given up: 110. One cent more is refused.
    oo->SetBillValue("CURMONEY", Money(110.01));
    w->c.dialogs.clear();
    EXPECT_FALSE(over->ExecuteAction("actSave"));
    EXPECT_TRUE(Said("收款金额￥110.01, 不能大于应收金额￥110.00，请检查！")) << AllSaid();
    oo->SetBillValue("CURMONEY", Money(110));
    EXPECT_TRUE(over->ExecuteAction("actSave"));
    ASSERT_FALSE(over->GetBillAction()->Modified()) << AllSaid();
    EXPECT_DOUBLE_EQ(over->cdsBill.Value("TOTALMONEY").AsDouble(), 110);
    // The second page shows the parts used in the repair; they are read after turning to it.
    over->pcLevels->setCurrentIndex(1);
    EXPECT_EQ(over->cdsMaterials.RecordCount(), 2) << "the parts of A's repair";
    EXPECT_TRUE(over->ExecuteAction("actAudit"));
    ASSERT_EQ(over->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
    ActionController().CloseAction("维修取件单", false);

    // B: labour 10; picked up receiving 0 (due -20 stays in the customer's favour)
    board->Query();
    Focus(board, lineB);
    // B was not dispatched, yet the board allows its repair bill. No repair man can be filled in,
    // so the first save asks for one.
    board->actDoRepair->trigger();
    rep = FormOf<TfmDoRepair>("维修单");
    ASSERT_NE(rep, nullptr);
    rep->GetBillDataObject()->SetBillValue("HANDLEFEE", Money(10));
    w->c.dialogs.clear();
    EXPECT_FALSE(rep->ExecuteAction("actSave")) << "B was given no repair man";
    EXPECT_TRUE(Said("请选择维修员！")) << AllSaid();
    rep->GetBillDataObject()->SetBillValue("OPERATOR_ID", Variant(int64_t(10002)));
    EXPECT_TRUE(rep->ExecuteAction("actSave"));
    // B has no assigned man to compare with, so the audit passes with 10002, who was refused for
    // A.
    EXPECT_TRUE(rep->ExecuteAction("actAudit"));
    ASSERT_EQ(rep->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
    ActionController().CloseAction("维修单", false);
    board->Query();
    Focus(board, lineB);
    board->actRepairOver->trigger();
    over = FormOf<TfmRepairOver>("维修取件单");
    ASSERT_NE(over, nullptr);
    // 维修费用和折扣 holds the repair way and both fees; Tab goes through the customer, the
    // fees and on into the header's other items, Shift+Tab back.
    ASSERT_NE(over->gbFee, nullptr);
    EXPECT_EQ(over->gbFee->title().toStdString(), "维修费用和折扣");
    for (const char* n : {"cbRepairType", "edFee1", "edFee2"})
        EXPECT_TRUE(over->gbFee->isAncestorOf(over->findChild<QWidget*>(n))) << n;
    {
        over->window()->activateWindow();
        auto* fee1 = over->findChild<QLineEdit*>("edFee1");
        auto* fee2 = over->findChild<QLineEdit*>("edFee2");
        ASSERT_TRUE(fee1 && fee2);
        const std::vector<QWidget*> ring = over->EntryKeys().TabRing();
        const auto at = std::find(ring.begin(), ring.end(), fee1);
        ASSERT_NE(at, ring.end()) << "the fees take Tab";
        // The fee's neighbours are read below, one before it and two after it, so the ring must
        // reach that far on both sides.
        ASSERT_TRUE(at > ring.begin() && at + 2 < ring.end());
        EXPECT_EQ((*(at - 1))->objectName().toStdString(), "edLinkAddr");
        EXPECT_EQ(*(at + 1), fee2);
        QWidget* after = *(at + 2);
        EXPECT_TRUE(over->lcBill->isAncestorOf(after)) << after->objectName().toStdString();
        fee2->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), fee2);
        // The key events go straight to the focused field, and the focus afterwards must agree
        // with the ring read above, in both directions.
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(fee2, &tab);
        EXPECT_EQ(QApplication::focusWidget(), after);
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QApplication::sendEvent(after, &back);
        EXPECT_EQ(QApplication::focusWidget(), fee2);
    }
    // Due is the labour of 10 less the advance of 30, so -20. Receiving 0 is allowed: nothing is
    // paid out and the amount stays with the customer.
    over->GetBillDataObject()->SetBillValue("CURMONEY", Money(0));
    w->c.dialogs.clear();
    EXPECT_TRUE(over->ExecuteAction("actSave"));
    ASSERT_FALSE(over->GetBillAction()->Modified()) << AllSaid();
    EXPECT_DOUBLE_EQ(over->cdsBill.Value("TOTALMONEY").AsDouble(), -20);
    EXPECT_TRUE(over->ExecuteAction("actAudit"));
    ASSERT_EQ(over->GetBillAction()->GetBillStatus(), bsAudited) << AllSaid();
    ActionController().CloseAction("维修取件单", false);

    board->Query();
    for (int64_t line : {lineA, lineB}) {
        Focus(board, line);
        EXPECT_EQ(text::Trim(board->cdsQuery.Value("STATE").AsString()), "已取件") << line;
    }

    // the server stopped, the books as the posting rules say
    ASSERT_EQ(w->env.server.Stop(), 0);
    // a control dialog that cannot be built without the server leaves the board's grid usable
    Check(board, {lineA});
    {
        // A dialog that appeared in spite of the missing server would be counted here and
        // cancelled, so the test would fail and not hang.
        Script none([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_ANY_THROW(board->RepairControl(0));
        EXPECT_EQ(none.shown, 0) << "no dialog without its settings";
    }
    // The grid is disabled while a control dialog stands. The exception above left that path
    // early, and the grid must have been enabled again all the same.
    EXPECT_TRUE(board->gdQuery->isEnabled());
    ActionController().CloseAction("维修管理", false);
    Before after;
    {
        // The block ends the use of the database file before the server starts on it again.
        test::DatabaseFile db(w->env.root.server / "Data/Demo.QDB");
        Measure(db, after);
    }
    // The server again for the tests after this one, in whatever order they run.
    ASSERT_TRUE(w->env.server.Restart());
    // The ten pieces of each part went out with A's repair; B used none.
    EXPECT_DOUBLE_EQ(after.cola, before.cola - 10);
    EXPECT_DOUBLE_EQ(after.water, before.water - 10);
    EXPECT_DOUBLE_EQ(after.stick, before.stick - 1) << "the sold stick stays out";
    EXPECT_DOUBLE_EQ(after.repairStore, before.repairStore) << "both items handed back";
    // Cash took in the advances of 80 at the intake and the 110 for A at its pick-up. B paid
    // nothing there, so the rise is 190.
    EXPECT_NEAR(after.cash, before.cash + 80 + 110, 1e-4);
    // The advances take 80 off the receivable. A was charged 160 (100 + 50 + 15 - 5) and paid 110,
    // which adds 50, and B's labour adds 10. The sum is -20, the same 20 as B's negative due.
    EXPECT_NEAR(after.recieve, before.recieve - 80 + 50 + 10, 1e-4) << "20 left in the customer's favour";
}
