// The shared plug-in forms against one real qxServer: test plug-ins built
// like the real ones load (or are refused) through the module registry after
// a demo login; a function window, a fault list with classes, the class tree,
// the edit dialog and the serial-number entry are driven offscreen.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <dlfcn.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "ClientTestSupport.h"
#include "fuActionForm.h"
#include "fuBillAction.h"
#include "kzKeyValueEdit.h"
#include "fuBaseInfo.h"
#include "fuBaseInfoClass.h"
#include "fuBaseInfoEdit.h"
#include "qxDropDownTreeList.h"
#include "fuQueryAction.h"
#include "fuTreeQueryAction.h"
#include "fuSequenceFastInput.h"
#include "fuAccountSelect.h"
#include "fuBillRows.h"
#include "fuGridCustomize.h"
#include "fuLogin.h"
#include "fuPrintStyle.h"
#include "fuProfileSelect.h"
#include "fuSequenceCode.h"
#include "qxBillFormWidgets.h"
#include "qxCommandMenu.h"
#include "qxGridColumnController.h"
#include "fuPaymentTypeEditor.h"
#include "qxPaymentBox.h"
#include <QDoubleSpinBox>
#include <QStandardItemModel>
#include <limits>
#include "qxActionController.h"
#include "qxFramework.h"
#include "qxGoodsBatchSelector.h"
#include <tuple>
#include "qxFormat.h"
#include <QSettings>
#include "qxClientClasses.h"
#include "qxDBGridView.h"
#include "qxDBTreeList.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxLogin.h"
#include "qxModules.h"
#include "qxPluginLibrary.h"
#include "qxRemoteDataAdapter.h"
#include "qxKeepAlive.h"
#include "qxBaseInfoEditor.h"
#include "qxRemoteService.h"
#include "qxFormat.h"
#include "qxText.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Both sessions name this account set: World logs the client into it and Other passes it as
// AConnectionName. They have to agree, because the tests change data through a form and then check
// the result through the other session.
constexpr const char* kDemo = "演示账套";
// Prepare inserts 900301 and 900302, so these two constants must match the literals in its SQL.
// 10241 is not inserted there and has to come with the demo database; 900302 is stored as its
// child.
constexpr int64_t kPhoneClass = 10241, kPcClass = 900301, kChildClass = 900302;
// The first test looks this id up after the second plug-in was refused. Finding it registered
// would mean that the plug-in's actions got in although its library was rejected.
constexpr int64_t kOldPluginAction = 0x7E57100000000001;

// RunningServer is constructed with this function. It writes straight into the demo database
// through its own attachment, without the server's services, so the rows come with fixed ids which
// the tests repeat as literals.
void Prepare(test::ServerRoot& root) {
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // All the rows go in through one transaction. The doubled quote in 'SN''Q1' is SQL escaping
    // and stores SN'Q1, next to a row SNQ1 which differs by the quote alone. The three TRIPLE
    // numbers belong to goods 10301, 10303 and 10303, all in storehouse 10501, the one FakeBill
    // answers. The period ends on 2025-12-31, which the query test later expects to be sent as an
    // end of '2026-01-01'.
    for (const char* sql : {
             "INSERT INTO SYSCLASSES (ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID, CLASSTYPE, POSINDEX) VALUES "
             "(900301, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '电脑故障', 'DNGZ', '02', NULL, 'REPAIRFAULTCLASS', 42)",
             "INSERT INTO SYSCLASSES (ID_, CD_, MD_, NAME_, PY_, CODE_, PARENTID, CLASSTYPE, POSINDEX) VALUES "
             "(900302, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, '屏幕故障', 'PMGZ', '0101', 10241, 'REPAIRFAULTCLASS', 43)",
             // Serial numbers in the shop's storehouse: one with a quote, three alike.
             "INSERT INTO SEQUENCESTOCK (ID_, STOREHOUSEID, GOODSID, SEQUENCECODE) VALUES (900401, 10501, 10301, 'SN''Q1')",
             "INSERT INTO SEQUENCESTOCK (ID_, STOREHOUSEID, GOODSID, SEQUENCECODE) VALUES (900402, 10501, 10301, 'SNQ1')",
             "INSERT INTO SEQUENCESTOCK (ID_, STOREHOUSEID, GOODSID, SEQUENCECODE) VALUES (900403, 10501, 10301, 'TRIPLE-1')",
             "INSERT INTO SEQUENCESTOCK (ID_, STOREHOUSEID, GOODSID, SEQUENCECODE) VALUES (900404, 10501, 10303, 'TRIPLE-2')",
             "INSERT INTO SEQUENCESTOCK (ID_, STOREHOUSEID, GOODSID, SEQUENCECODE) VALUES (900405, 10501, 10303, 'TRIPLE-3')",
             // One closed accounting period of the shop.
             "INSERT INTO MONTHBALANCEHISTORY (ID_, CD_, NAME_, MOTION, BEGINDATE, ENDDATE, SHOPID) VALUES "
             "(900501, CURRENT_TIMESTAMP, '2025年12月', 0, '2025-12-01', '2025-12-31', 2)",
         })
        fb::Statement(tr, sql).Execute();
    // Until the commit no other connection sees the rows, so without it the server would work on
    // the demo data alone.
    tr.Commit();
}

// A second session of the administrator on its own channel, kept alive between
// its calls as a client keeps its session (the server ends one silent for 5 s).
struct Other {
    // The channel is declared before the keep-alive built on it. Members are destroyed in reverse
    // order, so the keep-alive goes first and has no channel pulled away under it.
    std::shared_ptr<remoting::RemoteChannel> ch;
    std::unique_ptr<remoting::KeepAlive> alive;
    // The order matters: the channel gets its target, the login is executed on it, and only then
    // is the time request handed to the keep-alive, which starts last. Later calls use the same
    // channel and so run in the session this login opened.
    explicit Other(int port) {
        remoting::ClientOptions o;
        o.port = static_cast<uint16_t>(port);
        ch = std::make_shared<remoting::RemoteChannel>(o);
        ch->SetTarget("127.0.0.1", static_cast<uint16_t>(port));
        remoting::NamedRequest r(remoting::RemoteService(ch, "LoginService"), "ClientLogin");
        r.SetParam("AUserId", Variant(std::string("0")));
        r.SetParam("APassword", Variant(std::string()));
        r.SetParam("AConnectionName", Variant(std::string(kDemo)));
        r.Execute();
        const remoting::NamedRequest time(remoting::RemoteService(ch, "qxSystemService"), "GetServerTime");
        // The repeated request asks for the server's time, so keeping the session alive changes no
        // data the tests look at. A period of two seconds leaves room for a late call within the
        // five seconds of silence the server allows.
        alive = std::make_unique<remoting::KeepAlive>(ch->SharedChannel(), time.Request(), std::chrono::seconds(2),
                                                      std::chrono::seconds(2));
        alive->Start();
    }
    // Returns a request that has not been sent: the caller sets its parameters and calls Execute.
    // Since each request goes over the same channel, a record lock taken through one Call can be
    // given back through another.
    remoting::NamedRequest Call(const char* service, const char* op) const {
        return remoting::NamedRequest(remoting::RemoteService(ch, service), op);
    }
    // The faults of a class as the server has them.
    std::map<int64_t, int64_t> FaultClasses() {
        // A new table is filled from the server at each call, so the answer does not depend on
        // what a form has cached. The result maps fault id to class id, and a fault without a
        // class is entered as -1. A deleted fault is simply absent, so use count() where existence
        // matters, because operator[] would add it with class 0.
        data::DataTable t("REPAIRFAULT");
        data::RemoteDataAdapter a(remoting::RemoteService(ch, "qxBaseInfoService"));
        a.SetGetDataCall("GetData");
        a.Fill(t);
        std::map<int64_t, int64_t> r;
        for (t.First(); !t.Eof(); t.Next()) r[t.Value("ID_").AsInt64()] = t.Value("REPAIRFAULTCLASSID").AsInt64Def(-1);
        return r;
    }
    // Deletes the way a client does: it loads the one row by id, marks it deleted in the local
    // table and sends that change with ApplyUpdates. The fault must exist, as the row loaded is
    // the one deleted. The forms under test are not told, which is how a test gets a list that is
    // out of date.
    void DeleteFault(int64_t id) {
        data::DataTable t("REPAIRFAULT");
        data::RemoteDataAdapter a(remoting::RemoteService(ch, "qxBaseInfoService"));
        a.SetGetDataCall("GetBaseInfoById");
        a.GetDataCall().SetParam("ALogicalName", Variant(std::string("REPAIRFAULT")));
        a.GetDataCall().SetParam("AObjectId", Variant(id));
        a.Fill(t);
        // Delete works on the current row, so the table is first positioned on the single row just
        // loaded. The deletion stays local until ApplyUpdates sends it.
        t.First();
        t.Delete();
        a.ApplyUpdates(t);
    }
};

// One World serves a whole suite, so the tests share its database, its loaded modules and its open
// forms. The members are built in order, the server first, then the client, then the second
// session, and are destroyed in reverse, so both sessions end before the server does.
struct World {
    test::RunningServer env{Prepare};
    test::ClientSetup c{test::ClientSetup::Both};
    std::unique_ptr<Other> other;
    // The test plug-ins are copied into the client's folder under module file names the registry
    // looks for, before any test calls LoadModules. The second session needs the running server's
    // port. The main window is shown last, because the focus tests need a visible window that can
    // become active.
    World() {
        fs::copy_file(QX_TEST_PLUGIN, c.client / "qxRepair.so");
        fs::copy_file(QX_TEST_PLUGIN_OLD, c.client / "qxMaterialFlow.so");
        c.LoginAsAdmin(env.server, kDemo, test::ClientSetup::SystemOnly);
        other = std::make_unique<Other>(env.server.Port());
        c.window.show();
    }
};

// Created by SetUpTestSuite and deleted by TearDownTestSuite, so it is null outside a suite. The
// plain TEST cases in between, such as ParentCheck, must not use it.
World* w = nullptr;

// Runs the scripted body instead of showing a dialog; answers its result.
using Script = test::ScriptedModals;

// Runs an action by its caption and fetches the form from the action's descriptor. The result is
// null if the action is unknown, has no form, or has a form of another type than T, so callers
// check it with ASSERT_NE before use. A failed ExecuteAction is reported but does not stop the
// test by itself.
template <class T>
T* OpenForm(const std::string& action) {
    EXPECT_TRUE(ActionController().ExecuteAction(action));
    TqxActionDescriptor* d = ActionRepository().GetActionProperties(action);
    return d ? dynamic_cast<T*>(d->ActionForm()) : nullptr;
}

// Forms belong to actions in the World shared by the suite. A test closes what it opened, as the
// form with its data and its layout would otherwise still be running when the next test asks for
// the same action.
void Close(const std::string& action) { ActionController().CloseAction(action, false); }

// Sends the key straight to the widget, and the call returns once it has been handled. It carries
// no text and has no release, so it suits Enter, Esc and Backspace but cannot type characters. The
// shortcut handling of the window system is not involved; tests that need it use test::Key with a
// window or QTest.
void Key(QWidget* to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &press);
}

// The tests of this suite build on each other: the first one loads the plug-ins for those after
// it, and the edit dialog test finds the class with the single fault which the move test leaves
// behind. Keep the order in mind when one is moved, removed or run alone.
class SuperForms : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // The record of messages and the scripted answer outlive a test, so both are reset here. An
    // answer left over from a test that stopped at an ASSERT would reply to the next test's
    // questions, and may refer to local variables that no longer exist.
    void SetUp() override {
        w->c.dialogs.clear();
        w->c.answer = nullptr;
    }
    // Searches the messages recorded since the last clear. A test that wants to show that a
    // message comes from one particular step clears the dialogs just before that step.
    static bool Said(const std::string& text) { return w->c.Said(text); }
};

// ---- plug-in libraries ----

TEST_F(SuperForms, PluginOfTheProgramsVersionRegistersItsActionsOnceAndAnotherVersionIsRefused) {
    // Both copied plug-ins are in the folder when the registry goes through it, so one call shows
    // the accepted and the refused case. What it loads stays loaded for the rest of the suite.
    ModuleManager().LoadModules();
    EXPECT_TRUE(Said("模块qxMaterialFlow.so不存在或版本不正确，不能加载, 该模块的功能将无法使用！")) << w->c.Texts().size();
    EXPECT_FALSE(ActionRepository().ActionExists(kOldPluginAction));
    EXPECT_FALSE(ModuleManager().MaterialFlowLoaded());
    ASSERT_TRUE(ModuleManager().RepairLoaded());

    // The library sits in the folder as qxRepair.so, so its actions count as repair actions, while
    // Module() answers the name the library gives itself. The two are checked separately because
    // they differ here.
    for (const char* name : {"测试故障类别", "测试维修故障", "测试功能窗口", "测试维修单据"}) {
        TqxActionDescriptor* d = ActionRepository().GetActionProperties(std::string(name));
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->ModuleType, mtRepair) << name;
        EXPECT_EQ(d->Module(), "qxTestPlugin.Library") << name;
    }
    TqxActionDescriptor* bill = ActionRepository().GetActionProperties(std::string("测试维修单据"));
    EXPECT_EQ(bill->BillTypeCode, "TestRepairBill");
    EXPECT_EQ(bill->IsGoodsBill, 1);
    EXPECT_TRUE(ActionRepository().GetActionProperties(std::string("测试功能窗口"))->BillTypeCode.empty());
    EXPECT_NE(BaseInfoEditorFactory().FindEditorClass(bitRepairFault), nullptr);

    // The controller made at load and the two exports.
    plugins::LoadedModule* m = w->c.host.FindModule("qxRepair.so");
    ASSERT_NE(m, nullptr);
    auto* controller = dynamic_cast<TqxPluginController*>(m->controller);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->ModuleName(), "qxTestPlugin.Library");
    EXPECT_EQ(controller->MajorVersion(), 1);
    EXPECT_EQ(controller->MinorVersion(), 0);
    EXPECT_TRUE(controller->Description().empty() && controller->Text().empty());
    // RTLD_NOLOAD gives a handle only if the library is already loaded and does not map it anew.
    // The symbols therefore come from the very instance the host loaded, and its controller can be
    // compared by address. The dlclose at the end gives back the reference taken here and leaves
    // the host's own in place.
    void* h = ::dlopen(m->path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(h, nullptr);
    auto getController = reinterpret_cast<plugins::ModuleController* (*)()>(::dlsym(h, "HYGetModuleController"));
    auto getCross = reinterpret_cast<bool (*)(void**)>(::dlsym(h, "HYGetCrossPlatformModule"));
    ASSERT_TRUE(getController && getCross);
    EXPECT_EQ(getController(), m->controller);
    // The pointer starts as something other than null, so the check below shows that the export
    // really writes null and does not merely leave the argument as it was.
    void* cross = reinterpret_cast<void*>(0x1);
    EXPECT_FALSE(getCross(&cross));
    EXPECT_EQ(cross, nullptr);
    ::dlclose(h);

    // Loading again adds nothing: through the registry, and as a second library.
    const size_t count = ActionRepository().GetFullActionList().size();
    TqxActionClassRef first = ActionRepository().GetActionClass(std::string("测试故障类别"));
    ModuleManager().LoadModule(mtRepair);
    // A copy under a new name is another file to the dynamic loader, so its code is loaded as a
    // second library and its registrations run again. The count of actions and the class reference
    // taken before must still hold, which means the first registration wins over a repeated one.
    fs::copy_file(QX_TEST_PLUGIN, w->c.client / "qxRepairAgain.so");
    w->c.host.LoadModule((w->c.client / "qxRepairAgain.so").string());
    EXPECT_EQ(ActionRepository().GetFullActionList().size(), count);
    EXPECT_EQ(ActionRepository().GetActionClass(std::string("测试故障类别")), first);
}

// ---- action form ----

TEST_F(SuperForms, ActionFormShrinksUntaggedEditorsOnlyBelow1024PixelsAndHidesExportWithoutGrid) {
    // The two widths lie on either side of the limit: at 1023 the two plain editors shrink from
    // 200 to 150 pixels, at 1024 they keep 200, and the tagged editor keeps 200 in both rounds.
    // The width is set before the form is opened, and the form is closed at the end of each round
    // so that the next one is laid out anew.
    for (auto [width, expected] : {std::pair{1023, 150}, {1024, 200}}) {
        SetAssumedScreenWidth(width);
        auto* f = OpenForm<TqxActionForm>("测试功能窗口");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->findChild<QLineEdit*>("edFirst")->width(), expected) << width;
        EXPECT_EQ(f->findChild<QLineEdit*>("edSecond")->width(), expected) << width;
        EXPECT_EQ(f->findChild<QLineEdit*>("edTagged")->width(), 200) << width;
        EXPECT_FALSE(f->actQuickExport->isVisible());
        ASSERT_NE(f->ActionBar(), nullptr);
        EXPECT_TRUE(f->ActionBar()->actions().contains(f->actExit));
        EXPECT_EQ(f->actExit->shortcut(), QKeySequence("Ctrl+Q"));
        Close("测试功能窗口");
    }
    // The assumed width is a setting of the whole program, not of the form. It is set back to
    // zero, or the forms of later tests would be laid out for the last width used here.
    SetAssumedScreenWidth(0);
}

TEST_F(SuperForms, ActionFormEnterMovesOnOutsideGridsAndEscClosesEvenFromAGrid) {
    auto* f = OpenForm<TqxActionForm>("测试功能窗口");
    ASSERT_NE(f, nullptr);
    // A widget becomes the application's focus widget only in an active window, and activation
    // reaches the program through events. That is why each setFocus below is followed by WaitUntil
    // instead of being checked at once.
    w->c.window.activateWindow();
    auto* first = f->findChild<QLineEdit*>("edFirst");
    auto* grid = f->findChild<QTableView*>("gdTest");
    first->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() == first; }));
    // Three keys tell the rule: Enter in an editor moves the focus on, Enter in the grid leaves it
    // there so that the grid can use the key itself, and Esc closes the form even when it is sent
    // to the grid.
    Key(first, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), first);
    grid->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() == grid; }));
    Key(grid, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    Key(grid, Qt::Key_Escape);
    EXPECT_FALSE(ActionRepository().IsRunning(std::string("测试功能窗口")));
}

// The tool bar takes Tab after the window's controls, as on the cards:
// Shift+Tab from the first editor is on its last button, Tab from there back on
// the editor, the ring never leaves the window, and Enter on the button presses it.
TEST_F(SuperForms, ActionFormToolBarTakesTabAfterTheControlsAndEnterPressesAButton) {
    if (!ModuleManager().RepairLoaded()) ModuleManager().LoadModules();  // the test plug-in's window
    auto* f = OpenForm<TqxActionForm>("测试功能窗口");
    ASSERT_NE(f, nullptr);
    w->c.window.activateWindow();
    QWindow* main = w->c.window.windowHandle();
    auto* first = f->findChild<QLineEdit*>("edFirst");
    first->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() == first; }));
    // The key is sent to the window and not to a widget, so it takes the way of a real key press
    // to whatever has the focus. With Key(first, ...) the focus chain would be entered at a widget
    // the test had chosen.
    test::Key(main, Qt::Key_Backtab, Qt::ShiftModifier);
    auto* exit = qobject_cast<QToolButton*>(QApplication::focusWidget());
    ASSERT_TRUE(exit && f->ActionBar()->isAncestorOf(exit)) << test::FocusName();
    EXPECT_EQ(exit->defaultAction(), f->actExit);
    test::Key(main, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), first) << test::FocusName();
    std::vector<std::string> ring;
    // Going backwards from the first editor, five steps pass the button, the grid, edSecond and
    // edTagged and arrive at edFirst again. The fifth entry being the starting point shows that
    // the ring is closed and has five stops. The button has no object name, so its entry begins
    // with a blank.
    for (int i = 0; i < 5; ++i) {
        test::Key(main, Qt::Key_Backtab, Qt::ShiftModifier);
        ring.push_back(test::FocusName());
    }
    EXPECT_EQ(ring, (std::vector<std::string>{" (QToolButton)", "gdTest (QTableView)", "edSecond (QLineEdit)",
                                              "edTagged (QLineEdit)", "edFirst (QLineEdit)"}));
    // From edFirst one more step back lands on the same button, which carries actExit. Enter then
    // has to press it, seen by the action no longer running.
    test::Key(main, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), exit);
    test::Key(main, Qt::Key_Return);
    EXPECT_FALSE(ActionRepository().IsRunning(std::string("测试功能窗口")));
}

namespace {

// The captions F10 should list for the dialog's push buttons shown.
std::vector<std::string> ButtonCommands(QDialog& d) {
    // The temporary QAction is there because PlainCommandCaption takes an action: the button's
    // text goes through the same function and so can be compared with the menu's captions.
    // isVisibleTo asks whether the button would show with its dialog, so a hidden button is left
    // out and is not expected in the menu.
    std::vector<std::string> r;
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(&d)) continue;
        QAction a(b->text());
        r.push_back(PlainCommandCaption(&a).toStdString());
    }
    return r;
}

// One column-layout controller over a grid of three columns.
struct LaidOutGrid {
    // The declaration order is needed: the view uses the model and the controller holds a pointer
    // to the view, so in reverse order the controller is destroyed first and the model last.
    QStandardItemModel model{1, 3};
    QTableView view;
    std::unique_ptr<TqxGridColumnController> columns;
    explicit LaidOutGrid(const char* name) {
        model.setHorizontalHeaderLabels({QString::fromUtf8("编码"), QString::fromUtf8("名称"), QString::fromUtf8("数量")});
        view.setModel(&model);
        columns = std::make_unique<TqxGridColumnController>(&view, "键盘窗口", name);
    }
};

}  // namespace

// The dialogs are keyed alike, as the cards: the focus is on the first field as
// one shows, F10 lists every button shown (and the commands shown elsewhere)
// with a letter each, Ctrl+S saves and closes where the dialog saves, Enter is
// OK in an OK/Cancel dialog, a letter in F10 runs its command, and Esc closes.
TEST_F(SuperForms, DialogsAreKeyedAlikeFirstFieldF10CtrlSEnterAndEsc) {
    using test::Key;
    using test::Keys;
    // Each grid has a name of its own, because the controllers share one window name and could not
    // be told apart otherwise. Upper and lower go to the dialog for two grids, single to the
    // dialog for one.
    LaidOutGrid upper("上"), lower("下"), single("单");
    const std::unique_ptr<data::DataTable> serials = test::SerialDetailTable();
    TqxSequenceCodeModel serialModel(stInput);
    serialModel.SetDataSource(serials.get());
    // Builds a list with one row and hands the table over to the dialog. EnterCancels is why Enter
    // ends this dialog with Rejected in the table of cases below, where Enter accepts the two
    // dialogs with a text field.
    auto negativeStock = [] {
        auto rows = std::make_unique<data::DataTable>("NegativeStock");
        rows->AddField("GOODSNAME", data::DataType::String, 100);
        rows->Open();
        rows->AppendRecord({Variant(std::string("可口可乐"))});
        auto d = std::make_unique<TfmBillRows>(QString::fromUtf8("负库存提示"), QString(), std::move(rows), true);
        d->EnterCancels();  // as the question before posting
        return d;
    };
    auto menuLetter = [](QWindow* win, const char* command) { test::PressF10(win, command); };
    // make builds a new dialog each time it is called, because the loop needs two of them per
    // case. finish is a sequence of keys sent to the dialog's window, and result is what the
    // dialog must then answer.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
        std::string first;              // focused as it shows
        std::vector<std::string> more;  // listed by F10 besides the buttons
        std::function<void(QWindow*)> finish;
        int result;  // what the keys of finish end it with
    };
    const std::vector<Case> cases = {
        {"样式名称", [] { return std::make_unique<TfmStyleName>(); }, "edStyleName (QLineEdit)", {},
         [](QWindow* win) {
             Keys(win, "A1");
             Key(win, Qt::Key_Return);
         },
         QDialog::Accepted},
        {"修改标题", [] { return std::make_unique<TfmCaptionModifyer>(QString::fromUtf8("标题")); },
         "edCaption (QLineEdit)", {}, [](QWindow* win) { Key(win, Qt::Key_Return); }, QDialog::Accepted},
        {"负库存提示", negativeStock, "gdRows (QTableView)", {}, [](QWindow* win) { Key(win, Qt::Key_Return); },
         QDialog::Rejected},
        {"列配置（两个表格）",
         [&] { return std::make_unique<TfmDoubleGridCustomize>(*upper.columns, *lower.columns); },
         "grdCustomize (QTableWidget)", {}, [](QWindow* win) { Key(win, Qt::Key_S, Qt::ControlModifier); },
         QDialog::Accepted},
        {"列配置", [&] { return std::make_unique<TfmGridCustomize>(*single.columns); }, "grdCustomize (QTableWidget)",
         {}, [](QWindow* win) { Key(win, Qt::Key_S, Qt::ControlModifier); }, QDialog::Accepted},
        {"序列号生成",
         [&] { return std::make_unique<TfmSequenceCode>(serialModel, "诺基亚N95", "0008", "", ""); },
         "edManual (QLineEdit)", {"删除", "清空"},
         [](QWindow* win) {
             // Enter belongs to the field here: it takes the number typed and the dialog stays
             // open. Ctrl+S then saves and closes, which is why this case ends with Accepted
             // although Enter is pressed on the way.
             Keys(win, "SN1");
             Key(win, Qt::Key_Return);
             Key(win, Qt::Key_S, Qt::ControlModifier);
         },
         QDialog::Accepted},
        {"服务器账套选择", [] { return std::make_unique<TfmProfileSelect>(nullptr); }, "edServer (QComboBox)", {},
         [&](QWindow* win) { menuLetter(win, "取消"); }, QDialog::Rejected},
        {"会计科目选择", [] { return std::make_unique<TfmAccountSelect>(); }, "tlAccount (qx::ui::DBTreeList)", {},
         [&](QWindow* win) { menuLetter(win, "退 出"); }, QDialog::Rejected},
        {"系统登录", [] { return std::make_unique<TfmLogin>(LoginObject()); }, "edPassword (QLineEdit)", {"账套选择"},
         [](QWindow* win) { Key(win, Qt::Key_Escape); }, QDialog::Rejected},
    };
    // Each dialog is run twice. The first run checks the focus, the menu and the case's own keys;
    // the second one gets only Esc and must end as Rejected. The inner block destroys the first
    // dialog before the second is shown, so the keys cannot go to the wrong one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::unique_ptr<QDialog> d = c.make();
            QWindow* win = test::ShowActive(*d);
            EXPECT_EQ(test::FocusName(), c.first);
            const test::CommandMenuSeen menu = test::PressF10(win);
            ASSERT_TRUE(menu.Shown) << "F10 opens the command menu";
            // The menu must hold at least these captions. Further entries are allowed, so a dialog
            // may offer more in F10 than its buttons and the names listed in the case.
            std::vector<std::string> want = ButtonCommands(*d);
            want.insert(want.end(), c.more.begin(), c.more.end());
            for (const std::string& command : want)
                EXPECT_TRUE(menu.Letters.count(command)) << command << " in " << ::testing::PrintToString(menu.Captions);
            // insert answers false for a letter already in the set, so two commands sharing a
            // letter fail here and the message names the second one.
            std::set<QChar> distinct;
            for (const auto& [caption, letter] : menu.Letters) EXPECT_TRUE(distinct.insert(letter).second) << caption;
            c.finish(win);
            EXPECT_FALSE(d->isVisible()) << ::testing::PrintToString(w->c.Texts());
            EXPECT_EQ(d->result(), c.result);
        }
        std::unique_ptr<QDialog> d = c.make();
        QWindow* win = test::ShowActive(*d);
        Key(win, Qt::Key_Escape);
        EXPECT_FALSE(d->isVisible()) << "Esc closes";
        EXPECT_EQ(d->result(), QDialog::Rejected);
    }
    // The serial dialog ran twice over the same table: the first run typed SN1 and saved, the
    // second closed with Esc. One record means that the number was taken once and that Esc neither
    // removed it nor added another.
    EXPECT_EQ(serials->RecordCount(), 1) << "the number keyed in was taken";
}

// A serial number, its Enter and Ctrl+S typed at the window behind as the serial
// window is asked for: the number goes into it and Ctrl+S saves it, as typed there.
TEST_F(SuperForms, ACtrlSTypedAheadOfADialogSavesItOnceItShows) {
    const std::unique_ptr<data::DataTable> serials = test::SerialDetailTable();
    TqxSequenceCodeModel serialModel(stInput);
    serialModel.SetDataSource(serials.get());
    QWidget behind;
    behind.setObjectName("behind");
    auto* field = new QLineEdit(&behind);
    QWindow* behindWindow = test::ShowActive(behind);
    field->setFocus();
    ASSERT_EQ(QGuiApplication::focusWindow(), behindWindow);
    // The events are posted, not sent, so they wait in the queue and are delivered when the event
    // loop next runs, which is after the dialog was asked for. They name the window behind as
    // their receiver, as keys do that were pressed before the dialog existed.
    auto post = [behindWindow](Qt::Key key, Qt::KeyboardModifiers mods, const QString& text) {
        QCoreApplication::postEvent(behindWindow, new QKeyEvent(QEvent::KeyPress, key, mods, text));
        QCoreApplication::postEvent(behindWindow, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
    };
    post(Qt::Key_S, Qt::NoModifier, "S");
    post(Qt::Key_N, Qt::NoModifier, "N");
    post(Qt::Key_1, Qt::NoModifier, "1");
    post(Qt::Key_Return, Qt::NoModifier, "\r");
    // With Ctrl held, the text of the S key is the control character 0x13 and not a letter. A real
    // key event carries it, so the posted one does too.
    post(Qt::Key_S, Qt::ControlModifier, QString(QChar(0x13)));
    // Whether the dialog was active as each key reached it.
    struct KeysSeen : QObject {
        // The filter watches the whole application but counts only key presses whose widget lies
        // in the dialog, which is why the script fills this pointer in. It returns false for each
        // event, so watching changes nothing about the delivery.
        QDialog* dialog = nullptr;
        int keys = 0, whileActive = 0;
        bool eventFilter(QObject* watched, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(watched);
            // A QWindow fails the cast and is skipped. A key that a widget ignores climbs to its
            // parent and passes the filter again, so keys can be larger than the number typed. The
            // checks below rely on it being above zero and on whileActive being zero, not on an
            // exact count.
            if (e->type() == QEvent::KeyPress && w && w->window() == dialog && w->isWidgetType()) {
                ++keys;
                if (dialog->isActiveWindow()) ++whileActive;
            }
            return false;
        }
    } seen;
    // Installed before the dialog runs and removed right after it, since the filter is a local
    // object and the application outlives it.
    qApp->installEventFilter(&seen);
    bool shown = false, closedByKeys = false;
    test::ScriptedModals modal([&](QDialog& d) {
        // Shown, but not yet active when the keys come (a window manager slow to
        // make it so): no shortcut of the dialog sees them.
        seen.dialog = &d;
        // Modality is set before show, as Qt takes a change of it into account when the window is
        // next shown. Activating the window behind afterwards keeps the dialog inactive while the
        // keys arrive, so the result cannot come from an ordinary shortcut.
        d.setWindowModality(Qt::ApplicationModal);
        d.show();
        shown = d.isVisible();
        behind.activateWindow();
        // Runs the queue until the dialog closes, at most 200 rounds, so a dialog that stays open
        // ends in a failed check and not in a test that hangs.
        for (int i = 0; i < 200 && d.isVisible(); ++i) QCoreApplication::processEvents();
        // Has to be read before hide() below, which would make a dialog left open look like one
        // the keys had closed.
        closedByKeys = !d.isVisible();
        d.hide();
        return d.result();
    });
    TfmSequenceCode dialog(serialModel, "诺基亚N95", "0008", "", "");
    const int result = RunModal(dialog);
    qApp->removeEventFilter(&seen);
    ASSERT_TRUE(shown);
    EXPECT_GT(seen.keys, 0) << "no key reached the dialog";
    EXPECT_EQ(seen.whileActive, 0) << "the dialog was active before its keys came";
    EXPECT_TRUE(closedByKeys) << "the keys typed ahead left the window open";
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_EQ(serials->RecordCount(), 1);
    // The three letters, the Enter and Ctrl+S must arrive in the order typed. A save before the
    // Enter would leave the table empty, and a lost letter would store a shorter number.
    EXPECT_EQ(serials->RowValues(0).at(static_cast<size_t>(serials->FieldIndex("SequenceCode"))).AsString(), "SN1");
    EXPECT_TRUE(field->text().isEmpty()) << "nothing typed reached the window behind";
}

TEST_F(SuperForms, LayoutItemCountIsTheStoredCountMinusOne) {
    const fs::path ini = w->c.dir / "layout.ini";
    test::WriteFile(ini, "[lcBill]\nItemCount=7\n");
    // Seven stored gives six. Without a file the answer is -1, the same as for a stored count of
    // zero, so a caller can tell a missing layout from one with items.
    EXPECT_EQ(TqxActionForm::GetLayoutItemCount(ini.string()), 6);
    EXPECT_EQ(TqxActionForm::GetLayoutItemCount((w->c.dir / "none.ini").string()), -1);
}

// ---- list with classes ----

TEST_F(SuperForms, ListWithClassesLoadsTheFirstClassSearchesTrimmedUpperCaseAndStopsAtTheEnds) {
    auto* f = OpenForm<TfmBaseInfoForm>("测试维修故障");
    ASSERT_NE(f, nullptr);
    // The top classes are the demo's phone class and the computer class added by Prepare, which
    // has no parent. The screen class added there names 10241 as its parent and therefore shows up
    // one level down.
    EXPECT_EQ(f->ClassTree->topLevelItemCount(), 2);
    QTreeWidgetItem* phone = f->FindNode(kPhoneClass);
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->childCount(), 1);
    EXPECT_EQ(f->NodeId(phone->child(0)), kChildClass);
    // The first class is loaded when the function opens.
    EXPECT_EQ(f->cdsMain.RecordCount(), 2);
    EXPECT_TRUE(f->aiModify->isEnabled());
    EXPECT_FALSE(f->aiSave->isEnabled());
    for (QAction* a : {f->actMoveUp, f->actMoveDown, f->actAutoSort}) EXPECT_FALSE(a->isEnabled());
    EXPECT_NE(f->Sorter(), nullptr);

    ui::DBGridView* view = f->GetBaseInfoGridView();
    // The focus is put on the last of the two rows. Asking for the next one answers -1 and leaves
    // the focus alone; asking for the previous one answers that row's id and moves the focus to
    // it. The edit dialog pages through the list by record, so an end must not shift the row.
    view->FocusRow(1);
    EXPECT_EQ(f->GetNextRecordId(), -1);
    EXPECT_EQ(view->FocusedRow(), 1);
    EXPECT_GT(f->GetPrevRecordId(), 0);
    EXPECT_EQ(view->FocusedRow(), 0);

    f->pcIndexMode->setCurrentIndex(1);
    // The text has blanks around it and is in lower case. It reaches the query as PMSL, the
    // initials of 屏幕碎裂, so the one fault with that name is found.
    f->edQueryAny->setText("  pmsl ");
    ASSERT_TRUE(f->ExecuteAction(f->actQueryAny));
    EXPECT_EQ(f->Handler()->QueryStr, "PMSL");
    ASSERT_EQ(f->cdsMain.RecordCount(), 1);
    EXPECT_EQ(f->cdsMain.Value("NAME_").AsString(), "屏幕碎裂");
    f->pcIndexMode->setCurrentIndex(0);
    Close("测试维修故障");
}

TEST_F(SuperForms, MovingRowsToAnotherClassAsksAndARefusedMoveShowsTheServersClassesAgain) {
    auto* f = OpenForm<TfmBaseInfoForm>("测试维修故障");
    ASSERT_NE(f, nullptr);
    ui::DBGridView* view = f->GetBaseInfoGridView();
    ASSERT_EQ(view->FilteredCount(), 2);
    view->selectAll();
    // Cancel: nothing changes.
    w->c.answer = [](const TqxDialogRequest&) { return pdrCancel; };
    // The question names the target class by the caption passed in, while the move itself uses the
    // id. After Cancel the class is read through the second session, so a change made only in the
    // form's own table would not pass for a stored one.
    f->ChangeSelectedClass("电脑故障", kPcClass);
    EXPECT_EQ(w->other->FaultClasses()[10251], kPhoneClass);
    EXPECT_TRUE(Said("所选测试维修故障信息的类别将改为\"电脑故障\", 是否继续？"));
    // Dropped on the tree from anywhere else: nothing. From the grid, OK: both rows move.
    w->c.answer = nullptr;
    w->c.dialogs.clear();
    QTreeWidgetItem* pc = f->FindNode(kPcClass);
    ASSERT_NE(pc, nullptr);
    // DropRows takes a position in the tree, and the class under it is the target. The middle of
    // the node's rectangle is used so that the drop cannot fall between two nodes.
    const QPoint onPc = f->ClassTree->visualItemRect(pc).center();
    QMimeData foreign;
    foreign.setText("10251");
    // The text holds a valid fault id, yet the data does not come from the grid. It has to be
    // refused before the question is asked, hence the check that no dialog was recorded.
    EXPECT_FALSE(f->DropRows(&foreign, onPc));
    EXPECT_TRUE(w->c.dialogs.empty());
    std::unique_ptr<QMimeData> rows(f->RowsMimeData());
    ASSERT_TRUE(f->DropRows(rows.get(), onPc));
    EXPECT_EQ(w->other->FaultClasses()[10251], kPcClass);
    EXPECT_EQ(w->other->FaultClasses()[10252], kPcClass);
    // After the move the form has loaded the target class, so the same two rows are listed again.
    // If it had stayed on the old class, which both rows have left, the list would be empty.
    EXPECT_EQ(f->Handler()->LoadedClassId, kPcClass);
    ASSERT_EQ(f->cdsMain.RecordCount(), 2);

    // Another session deletes one of them; moving both back is refused as a whole.
    w->other->DeleteFault(10252);
    view->selectAll();
    // The form still lists both rows when it sends the move, but one of them no longer exists on
    // the server. The move is applied as a whole or not at all, so fault 10251 must stay in its
    // class too. Afterwards the form reads the list again and keeps no pending change, otherwise a
    // later save would send the refused move once more.
    EXPECT_THROW(f->ChangeSelectedClass("手机故障", kPhoneClass), std::exception);
    EXPECT_EQ(w->other->FaultClasses()[10251], kPcClass);
    // The list shows what the server holds: the remaining row, still in its class.
    ASSERT_EQ(f->cdsMain.RecordCount(), 1);
    EXPECT_EQ(f->cdsMain.Value("REPAIRFAULTCLASSID").AsInt64(), kPcClass);
    EXPECT_FALSE(f->cdsMain.HasDelta());
    Close("测试维修故障");
}

// ---- class tree ----

TEST(ParentCheck, DescendantsCyclesAndMissingParentsAnswerAtOnce) {
    // 1 <- 2 <- 3; 4 under a class missing from the table; 5 <-> 6 a stored cycle.
    const std::map<int64_t, int64_t> parents{{1, -1}, {2, 1}, {3, 2}, {4, 99}, {5, 6}, {6, 5}};
    // The parents are followed upward from the candidate. For 3 under 1 the walk is 3, 2, 1 and
    // meets the class itself, so it is refused; for 2 under 3 it is 2, 1 and ends at the top, so
    // it is allowed. From 4 it ends at the missing 99, which is allowed. From 5 it goes round
    // between 5 and 6 without meeting 1, and the repeated class is what must stop it and refuse.
    struct Case {
        int64_t candidate, own;
        bool allowed;
    } cases[] = {{1, 1, false}, {3, 1, false}, {2, 1, false}, {2, 3, true}, {4, 1, true},
                 {5, 1, false}, {-1, 1, true}, {99, 1, true}, {1, 4, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsParentAllowed(parents, c.candidate, c.own), c.allowed) << c.candidate << " for " << c.own;
}

TEST_F(SuperForms, ClassTreeAddsAChildRefusesItsDescendantAsParentAndKeepsClassesWithChildren) {
    auto* f = OpenForm<TfmBaseInfoClass>("测试故障类别");
    ASSERT_NE(f, nullptr);
    QTreeWidgetItem* phone = f->FindNode(kPhoneClass);
    ASSERT_NE(phone, nullptr);
    f->ClassTreeClick(phone);
    EXPECT_EQ(f->edFullName->text().toStdString(), "手机故障");
    // Called directly so that the enabled states match the node just clicked before they are
    // checked.
    f->UpdateActions();
    ASSERT_TRUE(f->actNewChild->isEnabled());

    // A new child of the phone class, pinyin from its name.
    ASSERT_TRUE(f->ExecuteAction(f->actNewChild));
    // While a new class is being entered, adding another child and refreshing are both off, since
    // either would replace the unsaved row in the editors.
    EXPECT_TRUE(f->IsNewClass);
    EXPECT_FALSE(f->actNewChild->isEnabled());
    EXPECT_FALSE(f->aiRefresh->isEnabled());
    f->edFullName->setText("电池故障");
    // setText does not emit textEdited, which Qt sends only for editing by the user, and the
    // pinyin follows that signal. The emit stands for the typing.
    emit f->edFullName->textEdited("电池故障");
    EXPECT_EQ(f->edPYCode->text().toStdString(), "DCGZ");
    // The id is taken while the class is still unsaved and is used to find the node after the
    // save. A new class thus has its final id from the start, and saving does not give it another
    // one.
    const int64_t newId = f->CurrentId();
    ASSERT_TRUE(f->ExecuteAction(f->aiSave));
    EXPECT_FALSE(f->IsNewClass);
    QTreeWidgetItem* added = f->FindNode(newId);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(f->NodeId(added->parent()), kPhoneClass);

    // The phone class under its own new child, picked by key in the parent's tree: refused,
    // nothing saved.
    f->ClassTreeClick(f->FindNode(kPhoneClass));
    EXPECT_TRUE(f->lbParentType->DisplayText().isEmpty()) << "a top class";
    f->lbParentType->setFocus();
    QTest::keyClick(f->lbParentType, Qt::Key_F4);
    auto* parents = f->lbParentType->findChild<QTreeWidget*>("InnerTreeList");
    ASSERT_NE(parents, nullptr);
    ASSERT_TRUE(parents->isVisible()) << "F4 drops the classes down";
    QTreeWidgetItem* phoneNode = parents->findItems("手机故障", Qt::MatchExactly).value(0);
    ASSERT_NE(phoneNode, nullptr);
    EXPECT_EQ(phoneNode->childCount(), 2) << "屏幕故障 and the new 电池故障 under it";
    // Typing in the open tree searches it by pinyin: dc are the first letters of DCGZ, so the
    // current node moves to 电池故障 without being clicked.
    QTest::keyClicks(parents, "dc");
    ASSERT_NE(parents->currentItem(), nullptr);
    EXPECT_EQ(parents->currentItem()->text(0).toStdString(), "电池故障");
    QTest::keyClick(parents, Qt::Key_Return);
    EXPECT_FALSE(parents->isVisible());
    EXPECT_EQ(f->lbParentType->DisplayText().toStdString(), "电池故障");
    // Enter has written the new class as parent of the phone class, which already is the parent of
    // that new class. Saving would close the circle, so the save is refused with a message and
    // Cancel puts the stored parent back.
    EXPECT_EQ(f->cdsMain.Value("PARENTID").AsInt64Def(0), newId);
    EXPECT_EQ(f->CurrentId(), kPhoneClass) << "the tree leaves the edited row current";
    EXPECT_FALSE(f->ExecuteAction(f->aiSave));
    EXPECT_TRUE(Said("上级类别设置错误！请重新选择上级类别"));
    ASSERT_TRUE(f->ExecuteAction(f->aiCancel));

    // Del in the parent's box makes the class a top one; the window's delete command keeps out.
    w->c.dialogs.clear();
    f->ClassTreeClick(f->FindNode(newId));
    EXPECT_EQ(f->lbParentType->DisplayText().toStdString(), "手机故障");
    // The delete command belongs to the window and its key is Del as well. The box must really
    // have the focus in an active window, otherwise the test would not show which of the two gets
    // the key.
    f->window()->activateWindow();
    f->lbParentType->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), f->lbParentType);
    QTest::keyClick(f->lbParentType, Qt::Key_Delete);
    EXPECT_TRUE(w->c.dialogs.empty()) << "no question to delete the class";
    EXPECT_TRUE(f->lbParentType->DisplayText().isEmpty());
    // Clearing the box empties PARENTID in the edited row. Cancel then undoes it, so the new class
    // is still a child of the phone class for the deletion steps below.
    EXPECT_TRUE(f->cdsMain.Value("PARENTID").IsEmptyOrNull());
    ASSERT_TRUE(f->ExecuteAction(f->aiCancel));
    ASSERT_NE(f->FindNode(newId), nullptr);

    // A class with children is kept; the new leaf goes and its sibling gets the focus.
    w->c.dialogs.clear();
    f->ClassTreeClick(f->FindNode(kPhoneClass));
    f->ExecuteAction(f->aiDelete);
    EXPECT_TRUE(Said("该类别下面有子类别，请先删除子类别!"));
    ASSERT_NE(f->FindNode(kPhoneClass), nullptr);
    f->ClassTreeClick(f->FindNode(newId));
    // The new class has no children, so it can go. Its remaining sibling under the phone class
    // becomes current, which leaves the editors on an existing row.
    ASSERT_TRUE(f->ExecuteAction(f->aiDelete));
    EXPECT_EQ(f->FindNode(newId), nullptr);
    EXPECT_EQ(f->CurrentId(), kChildClass);
    Close("测试故障类别");
}

// ---- edit dialog ----

TEST_F(SuperForms, EditDialogFillsPinyinAsksBeforeClosingAndNamesTheUserWhoLocksTheRecord) {
    auto* f = OpenForm<TfmBaseInfoForm>("测试维修故障");
    ASSERT_NE(f, nullptr);
    // This class holds fault 10251 alone, because the move test brought both faults here and then
    // deleted 10252. If that test has not run before, the count below does not hold.
    f->ClassTreeClick(f->FindNode(kPcClass));
    ASSERT_EQ(f->cdsMain.RecordCount(), 1);
    std::string status, py;
    bool prevVisible = false, stayed = false;
    {
        int closes = 0;
        // Script replaces the running of the modal dialog for as long as it lives and passes the
        // real dialog to the body. Casting to a reference throws if some other dialog comes up, so
        // a wrong window cannot go unnoticed.
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            status = e.StatusText().toStdString();
            prevVisible = e.actPrev->isVisible();
            auto* name = e.findChild<QLineEdit*>("edName");
            // The signal is emitted with the text as its argument and the name field itself stays
            // as loaded. The pinyin must follow the text passed with the signal: ZBSH for 主板损坏,
            // and empty for a name made of blanks.
            emit name->textEdited("主板损坏");
            py = e.findChild<QLineEdit*>("edPY")->text().toStdString();
            emit name->textEdited("  ");
            EXPECT_TRUE(e.findChild<QLineEdit*>("edPY")->text().isEmpty());
            // Close with changes: Cancel stays, No closes without saving.
            w->c.answer = [&](const TqxDialogRequest&) { return ++closes == 1 ? pdrCancel : pdrNo; };
            // The same close command is given twice. The counter lets the first question be
            // answered with Cancel, so the dialog stays, and the second with No, so it closes
            // without saving.
            e.ExecuteAction(e.actClose);
            stayed = e.isVisible();
            e.ExecuteAction(e.actClose);
            return d.result();
        });
        f->ExecuteAction(f->aiModify);
        EXPECT_EQ(s.shown, 1);
        // The answer refers to closes, which ends with this block, so it has to be taken out
        // before the block is left.
        w->c.answer = nullptr;
    }
    EXPECT_TRUE(status.empty()) << status;
    EXPECT_TRUE(prevVisible);
    EXPECT_EQ(py, "ZBSH");
    EXPECT_TRUE(stayed);
    EXPECT_EQ(w->other->FaultClasses().count(10251), 1u);

    // Another session holds the record: its user is named, saving stays off.
    auto lock = w->other->Call("qxBaseInfoService", "LockBaseInfoEditing");
    lock.SetParam("ABaseInfoType", Variant(int32_t(bitRepairFault)));
    lock.SetParam("AObjectId", Variant(int64_t(10251)));
    lock.SetParam("ALockedUser", Variant(std::string()));
    lock.Execute();
    // The lock must really be held by the second session before the dialog is opened. Without this
    // check a failed lock would show up further down as a missing status text.
    ASSERT_TRUE(remoting::ScalarOf(lock.Result()).AsBool());
    // Starts as true, so the check below fails if the dialog never opens and the body never runs.
    bool saveEnabled = true;
    {
        Script s([&](QDialog& d) {
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            e.show();
            status = e.StatusText().toStdString();
            saveEnabled = e.actSave->isEnabled() || e.actSaveAndClose->isEnabled();
            e.hide();
            return int(QDialog::Rejected);
        });
        f->ExecuteAction(f->aiModify);
    }
    EXPECT_NE(status.find("提示：【"), std::string::npos) << status;
    EXPECT_NE(status.find("】正在编辑此基本信息！当前信息无法编辑"), std::string::npos) << status;
    EXPECT_FALSE(saveEnabled);
    // Given back over the same channel that took it, as the lock belongs to that session.
    // Otherwise the fault would stay locked for the rest of the suite.
    w->other->Call("qxBaseInfoService", "UnlockBaseInfoEditing").Execute();
    Close("测试维修故障");

    // Opened without its list: no previous or next.
    TqxBaseInfoEditorClassRef cls = BaseInfoEditorFactory().FindEditorClass(bitRepairFault);
    ASSERT_NE(cls, nullptr);
    // Created without a form that lists records, so there is nothing to page through and the
    // dialog has to hide both commands. The list form was closed above and plays no part here.
    auto alone = cls->CreateAlone("REPAIRFAULT", bitRepairFault);
    bool navigable = true;
    {
        Script s([&](QDialog& d) {
            // isVisible of a QAction is the action's own flag and does not depend on a window
            // being shown, so the dialog need not appear for this check.
            auto& e = dynamic_cast<TfmBaseInfoEdit&>(d);
            navigable = e.actPrev->isVisible() || e.actNext->isVisible();
            return int(QDialog::Rejected);
        });
        alone->Execute(10251);
    }
    EXPECT_FALSE(navigable);
}

// ---- serial numbers ----

struct FakeBill : IqxSequenceInputTarget {
    // The storehouse the numbers are searched in. It is the one Prepare filled, and the test sets
    // it to zero to get the case where none has been chosen.
    int64_t store = 10501;
    // The bill's methods write what they were asked to do into this list in the order of the
    // calls, so a test can compare a whole sequence, not just its outcome.
    std::vector<std::string> calls;
    int GetSequenceStoreHouseIdCalls = 0;
    int64_t GetSequenceStoreHouseId() override { return store; }
    void SetSequenceAutoQty(bool on) override { calls.push_back(on ? "auto on" : "auto off"); }
    // Only taking the preset batch back is recorded. A call with a batch leaves no entry, so its
    // absence from the list does not mean that none was set.
    void SetPresetBatch(const TqxGoodsBatchItem* b) override {
        if (!b) calls.push_back("batch none");
    }
    void AppendDetailRow() override { calls.push_back("append"); }
    void EnterGoods(const std::string& text) override { calls.push_back("goods " + text); }
    // Joins the numbers handed over into one entry, each followed by a semicolon, so three numbers
    // in one call read differently from three calls. RowValues reads by index and leaves the
    // current row of the caller's table where it was.
    void AddSequenceCodeFast(data::DataTable& rows) override {
        std::string codes;
        for (int i = 0; i < rows.RecordCount(); ++i)
            codes += rows.RowValues(i).at(static_cast<size_t>(rows.FieldIndex("SequenceCode"))).AsString() + ";";
        calls.push_back("serials " + codes);
    }
    void FocusNewGoodsRow() override { calls.push_back("new row"); }
    long Count(const std::string& c) const { return std::count(calls.begin(), calls.end(), c); }
};

TEST_F(SuperForms, FastInputSearchesTheTypedNumberAsAValueAndEntersWhatMatched) {
    FakeBill bill;
    TfmSequenceFastInput dialog(bill);
    // A quote is part of the number searched for; one match needs no picker.
    dialog.edSequenceCode->setText("SN'Q1");
    {
        // The picker must not come up for a single match, which the count of zero shows. If it
        // did, it would be rejected at once and the test would go on to report the failure. The
        // quote must reach the search as part of the value: without it SNQ1 would be the number
        // found.
        Script s([](QDialog&) { return int(QDialog::Rejected); });
        dialog.actOkExecute();
        EXPECT_EQ(s.shown, 0);
    }
    // The sequence is the contract with the bill: the automatic quantity is switched off before
    // the goods are entered and back on after the numbers are in, so a number cannot change the
    // quantity halfway. A goods id is passed between two tildes, which marks it as an id and not
    // as text to search for.
    EXPECT_EQ(bill.calls, (std::vector<std::string>{"auto off", "goods ~10301~", "serials SN'Q1;", "new row",
                                                    "auto on", "batch none"}));

    // Three matches all ticked: three goods, the first in the current row.
    bill.calls.clear();
    dialog.edSequenceCode->setText("TRIPLE");
    {
        Script s([](QDialog& d) {
            auto& list = dynamic_cast<TfmSequenceList&>(d);
            EXPECT_EQ(list.cdsMain.RecordCount(), 3);
            // the footer counts, the header ticks every row; only the tick column takes the focus
            EXPECT_EQ(list.lblFooter->text().toStdString(), "总共3个序列号");
            auto* header = list.cvSequenceList->horizontalHeader();
            EXPECT_EQ(list.cvSequenceList->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "全选");
            // A click on the header of the tick column ticks all three rows, and the caption turns
            // from 全选 to 全不选, so the next click would clear them.
            emit header->sectionClicked(0);
            EXPECT_EQ(list.cvSequenceList->model()->headerData(0, Qt::Horizontal).toString().toStdString(), "全不选");
            EXPECT_FALSE(list.cvSequenceList->Model().Columns()[1].Focusing);
            EXPECT_EQ(list.btnGridCustomize->text().toStdString(), "列配置");
            list.actOkExecute();
            return d.result();
        });
        dialog.actOkExecute();
        EXPECT_EQ(s.shown, 1);
    }
    // Three numbers need three rows, but the current row takes the first, so two are appended.
    // 10301 is entered once and 10303 twice: each number gets its own goods entry even where the
    // goods repeat. The numbers themselves are handed over in a single call.
    EXPECT_EQ(bill.Count("append"), 2);
    EXPECT_EQ(bill.Count("goods ~10301~") + bill.Count("goods ~10303~"), 3);
    EXPECT_EQ(bill.Count("serials TRIPLE-1;TRIPLE-2;TRIPLE-3;"), 1);
    EXPECT_EQ(bill.Count("new row"), 1);

    // Nothing ticked: the focused row only. On the list the letters of 确 定[&Y]
    // and 关闭[&X] search it and press nothing; with Alt, Y is 确 定.
    bill.calls.clear();
    {
        Script s([](QDialog& d) {
            auto& list = dynamic_cast<TfmSequenceList&>(d);
            QWindow* window = test::ShowActive(list);
            // The search text is still TRIPLE, so the same three rows are listed. Down moves the
            // focus from the first to the second, TRIPLE-2, and that number alone must arrive in
            // the bill, without any row being appended.
            test::Key(window, Qt::Key_Down);
            for (Qt::Key letter : {Qt::Key_Y, Qt::Key_X}) test::Key(window, letter);
            EXPECT_TRUE(list.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), list.cvSequenceList);
            EXPECT_EQ(list.cvSequenceList->FocusedRow(), 1);
            // The plain letters before this must be used up by the list. With Alt the mnemonic of
            // the button applies, and the dialog is given time to close, since a button pressed by
            // key may act a little later.
            test::Key(window, Qt::Key_Y, Qt::AltModifier);
            EXPECT_TRUE(test::WaitUntil([&list] { return !list.isVisible(); }, std::chrono::seconds(2)));
            return d.result();
        });
        dialog.actOkExecute();
    }
    EXPECT_EQ(bill.Count("serials TRIPLE-2;"), 1);
    EXPECT_EQ(bill.Count("append"), 0);

    // No match: the picker opens empty and its OK adds nothing; no storehouse: the tip.
    bill.calls.clear();
    dialog.edSequenceCode->setText("NOSUCHNUMBER");
    {
        // The picker is shown even though nothing matched, and OK on its empty list must not start
        // a new goods row.
        Script s([](QDialog& d) {
            auto& list = dynamic_cast<TfmSequenceList&>(d);
            EXPECT_EQ(list.cdsMain.RecordCount(), 0);
            list.actOkExecute();
            return d.result();
        });
        dialog.actOkExecute();
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(bill.Count("new row"), 0);
    // With no storehouse the command stops at the message. The number of new rows, still zero
    // since the last clear, shows that nothing was entered.
    bill.store = 0;
    dialog.actOkExecute();
    EXPECT_TRUE(Said("在快速录入序列号前请先选择仓库!"));
    EXPECT_EQ(bill.Count("new row"), 0);
}

// ---- query form ----

TEST(QueryFormRules, FastDatesStartWeeksOnMondayAndCrossTheYear) {
    // The dates are chosen for the edges: 1 January 2024 is both a Monday and the first day of a
    // year, so yesterday, last week and last month all fall into 2023. 7 January is the Sunday
    // closing that week, and 31 March follows a February of 29 days.
    const QDate monday(2024, 1, 1), sunday(2024, 1, 7), leap(2024, 3, 31);
    ASSERT_EQ(monday.dayOfWeek(), 1);
    // A row names the day taken as today, the entry in the list and the range expected. From
    // Sunday 7 January, entry 2 gives 1 to 7 January, so the week began on Monday. From 31 March,
    // entry 5 gives 1 to 29 February: the whole month before, although that month has no 31st.
    struct Case {
        QDate today;
        int entry;
        QDate begin, end;
    } cases[] = {
        {monday, 0, monday, monday},
        {monday, 1, QDate(2023, 12, 31), QDate(2023, 12, 31)},
        {monday, 2, monday, monday},
        {monday, 3, QDate(2023, 12, 25), QDate(2023, 12, 31)},
        {monday, 4, monday, monday},
        {monday, 5, QDate(2023, 12, 1), QDate(2023, 12, 31)},
        {monday, 6, monday, monday},
        {monday, 7, QDate(1900, 1, 1), monday},
        {sunday, 2, monday, sunday},
        {sunday, 3, QDate(2023, 12, 25), QDate(2023, 12, 31)},
        {leap, 5, QDate(2024, 2, 1), QDate(2024, 2, 29)},
        {leap, 6, QDate(2024, 1, 1), leap},
    };
    for (const Case& c : cases) {
        auto r = FastDateRange(c.entry, c.today);
        ASSERT_TRUE(r) << c.entry;
        EXPECT_EQ(r->first, c.begin) << kFastDateEntries[c.entry] << " on " << c.today.toString().toStdString();
        EXPECT_EQ(r->second, c.end) << kFastDateEntries[c.entry] << " on " << c.today.toString().toStdString();
    }
    // Index 8 is past the eight fixed periods. In the form's list it is the separator line, so
    // having no range for it is what leaves the dates alone when it is chosen.
    EXPECT_FALSE(FastDateRange(8, monday));
}

TEST(QueryFormRules, LocateFoldsUnicodeCaseAndBackwardFromTheTopFindsNothing) {
    const std::vector<QString> rows = {"Apple", "ÄPFEL", "banana", "apple pie", "Straße"};
    auto text = [&](int r) { return rows.at(static_cast<size_t>(r)); };
    const int n = static_cast<int>(rows.size());
    using D = TqxLocateDirection;
    // Forward begins below the focused row: from row 0 apple is found at 3, not at 0. From -1 with
    // case respected, Apple at row 0 does not match, so the answer is 3 again. Backward from 0 has
    // nothing above it and gives -1. FromStart ignores the focus. STRASSE finds Straße because ß
    // folds to ss. Forward from the last row gives -1 even though that row contains an a, as the
    // search does not wrap round.
    struct Case {
        int focused;
        D direction;
        const char* key;
        bool caseSensitive;
        int found;
    } cases[] = {
        {0, D::Forward, "apple", false, 3},   {-1, D::Forward, "apple", true, 3},  {0, D::Backward, "apple", false, -1},
        {3, D::Backward, "APPLE", false, 0},  {4, D::FromStart, "äpfel", false, 1}, {4, D::FromStart, "äpfel", true, -1},
        {0, D::Forward, "STRASSE", false, 4}, {4, D::Forward, "a", false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocateRow(text, n, c.focused, c.direction, QString::fromUtf8(c.key), c.caseSensitive), c.found)
            << c.key << " from " << c.focused;
}

TEST(QueryFormRules, RowBillIdPrefersTheSpecialBill) {
    data::DataTable t("r");
    t.AddField("BILLID", data::DataType::Int64);
    t.AddField("SPECIAL_ID", data::DataType::Int64);
    t.Open();
    t.AppendRecord({Variant(int64_t(11)), Variant(int64_t(22))});
    t.AppendRecord({Variant(int64_t(33)), Variant::Null()});
    // A red-word row naming no bill of its own still opens its source.
    t.AppendRecord({Variant::Null(), Variant(int64_t(44))});
    // RowBillId reads the current row, so the table is moved before each check. With 11 and 22 the
    // special bill 22 wins, with 33 and null the answer is 33, and with null and 44 it is 44.
    t.First();
    EXPECT_EQ(RowBillId(t).AsInt64(), 22);
    t.Next();
    EXPECT_EQ(RowBillId(t).AsInt64(), 33);
    t.Next();
    EXPECT_EQ(RowBillId(t).AsInt64Def(0), 44);
    // A result with neither of the two columns gives an empty value and no error, so the function
    // can be asked about any query's rows.
    data::DataTable none("n");
    none.AddField("CODE_", data::DataType::String, 10);
    none.Open();
    none.AppendRecord({Variant(std::string("x"))});
    EXPECT_TRUE(RowBillId(none).IsEmptyOrNull());
}

TEST(QueryFormRules, HeaderFieldsTakeDelphiTypeNamesAndUnknownOnesAreText) {
    // The letters' case does not matter, the ft prefix does: Date without it counts as unknown.
    // Unknown names become text, so a misspelt type in the configuration still prints its value.
    struct Case {
        const char* name;
        data::DataType type;
    } cases[] = {{"ftString", data::DataType::String},   {"FTINTEGER", data::DataType::Integer},
                 {"ftFloat", data::DataType::Double},    {"ftCurrency", data::DataType::Currency},
                 {"ftDate", data::DataType::DateTime},   {"ftLargeint", data::DataType::Int64},
                 {"ftBoolean", data::DataType::Boolean}, {"Date", data::DataType::String},
                 {"ftNoSuchType", data::DataType::String}};
    for (const Case& c : cases) EXPECT_EQ(DelphiFieldType(c.name), c.type) << c.name;

    test::TempDir dir;
    const fs::path file = dir.path() / "qxQueryHeaderFooter.xml";
    // The wanted entry is second and its name is in other letters' case than the class asked for,
    // so the reader has to pass over the first entry and compare without regard to case. The three
    // fields cover a value asked for as text, one without that setting, and one whose type is
    // unknown.
    test::WriteFile(file,
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QueryHeaderFooters>"
                    "<QueryHeaderFooter name=\"TqxOther\"><Header><Field name=\"X\" ControlName=\"edX\"/></Header>"
                    "</QueryHeaderFooter>"
                    "<QueryHeaderFooter name=\"tqxsample\"><Header>"
                    "<Field name=\"BeginDate\" Caption=\"起始日期\" ControlName=\"edBeginDate\" DataType=\"ftDate\" "
                    "Size=\"0\" ValueProperties=\"Text\"/>"
                    "<Field name=\"Qty\" Caption=\"数量\" ControlName=\"edQty\" DataType=\"ftInteger\" Size=\"0\"/>"
                    "<Field name=\"Note\" Caption=\"备注\" ControlName=\"edNote\" DataType=\"ftMystery\" Size=\"30\" "
                    "ValueProperties=\"text\"/>"
                    "</Header></QueryHeaderFooter></QueryHeaderFooters>");
    // Records each question the reader puts to the form, with its flag. Begin date and note ask
    // for the text because their ValueProperties says so, in either case of letters, while the
    // quantity has no such setting and asks for the plain value.
    std::vector<std::pair<std::string, bool>> asked;
    // Stands in for the form: it gives the value of a control by name, and no value at all for a
    // control it does not know. The reader must treat that as an error and not as an empty field.
    auto value = [&](const std::string& control, bool asText) -> std::optional<Variant> {
        asked.emplace_back(control, asText);
        if (control == "edBeginDate") return Variant(std::string("2026-01-05"));
        if (control == "edQty") return Variant(int32_t(7));
        if (control == "edNote") return Variant(std::string("abc"));
        return std::nullopt;
    };
    TqxQueryPagerFields header;
    ReadHeaderFields(file.string(), "TqxSample", header, value);
    ASSERT_EQ(header.Items().size(), 3u);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, bool>>{{"edBeginDate", true}, {"edQty", false}, {"edNote", true}}));
    const TqxQueryPagerField& begin = header.Items()[0];
    EXPECT_EQ(begin.Caption, "起始日期");
    EXPECT_EQ(begin.FieldType, data::DataType::DateTime);
    // The control answered with text, and the field's type made a date of it. The formatted value
    // is compared, so a text merely passed through in some other form would be noticed.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", begin.Value.AsDateTime()), "2026-01-05");
    EXPECT_EQ(header.Items()[1].FieldType, data::DataType::Integer);
    EXPECT_EQ(header.Items()[1].Value.AsInt64(), 7);
    EXPECT_EQ(header.Items()[2].FieldType, data::DataType::String);
    EXPECT_EQ(header.Items()[2].Size, 30);

    // No file, or no entry of the class: nothing. A missing control: the message.
    TqxQueryPagerFields none;
    // Neither a missing file nor a class without an entry is an error: a query without configured
    // headers prints without them. An entry that names an unknown control is one, and the message
    // gives that control's name.
    ReadHeaderFields((dir.path() / "absent.xml").string(), "TqxSample", none, value);
    ReadHeaderFields(file.string(), "TqxUnlisted", none, value);
    EXPECT_TRUE(none.Items().empty());
    try {
        ReadHeaderFields(file.string(), "TqxOther", none, value);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "找不到控件<edX> ！");
    }
}

TEST_F(SuperForms, QueryFormOffersThePeriodsRefusesAReversedRangeAndSearchesTheChosenDates) {
    auto* f = OpenForm<TfmQueryAction>("测试单据查询");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lbCaption->text(), "测试单据查询");
    // The eight fast dates, the separator, the shop's period; "本月" chosen.
    ASSERT_EQ(f->edFastDate->count(), 10);
    EXPECT_EQ(f->edFastDate->itemText(8), "---会计期---");
    // The accounting period comes from the row Prepare put in for shop 2, and its text is the
    // period's stored name.
    EXPECT_EQ(f->edFastDate->itemText(9), "2025年12月");
    // Entry 4 runs from the first of the current month to today, so the dates checked below depend
    // on the day the test is run and are worked out from the current date.
    EXPECT_EQ(f->edFastDate->currentIndex(), 4);
    EXPECT_EQ(f->edBeginDate->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    EXPECT_EQ(f->edEndDate->date(), QDate::currentDate());
    f->edFastDate->setCurrentIndex(9);
    EXPECT_EQ(f->edBeginDate->date(), QDate(2025, 12, 1));
    EXPECT_EQ(f->edEndDate->date(), QDate(2025, 12, 31));
    f->edFastDate->setCurrentIndex(8);
    EXPECT_EQ(f->edBeginDate->date(), QDate(2025, 12, 1)) << "the separator changes nothing";

    // Begin after end: the tip, no query, the window not left busy.
    f->edBeginDate->setDate(QDate(2026, 2, 1));
    f->edEndDate->setDate(QDate(2026, 1, 1));
    // The range is checked before anything is sent. The refused query must also leave the form as
    // usable as before: not marked as querying and with the query button enabled, or the user
    // could not try again after correcting the dates.
    f->ExecuteAction(f->actQuery);
    EXPECT_TRUE(Said("查询起始日期不能大于结束日期！"));
    EXPECT_FALSE(f->cdsQuery.Active());
    EXPECT_FALSE(f->GetIsQuerying());
    EXPECT_TRUE(f->actQuery->isEnabled());
    // An empty begin date.
    f->edBeginDate->setDate(f->edBeginDate->minimumDate());
    // The date edit has no empty state of its own, so its minimum date stands for no date. The
    // message is therefore another one than for a reversed range.
    f->ExecuteAction(f->actQuery);
    EXPECT_TRUE(Said("查询起始日期不能为空，请输入！"));

    // January's bills, the range ending the day after.
    f->edBeginDate->setDate(QDate(2026, 1, 1));
    f->edEndDate->setDate(QDate(2026, 1, 31));
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    ASSERT_TRUE(f->cdsQuery.Active());
    EXPECT_GT(f->cdsQuery.RecordCount(), 0);
    // Reads back the parameters from the call the adapter sent, so the check is on what went to
    // the server and not on what the editors show.
    auto sent = TqxQueryParamList{f->Handler()->QueryDataAdapter()->GetDataCall().Param("AParamList")}.Items();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ParamValue.AsString(), "'2026-01-01'");
    // The end sent is the day after the one chosen and is meant as exclusive. With 31 January
    // chosen it is '2026-02-01', so a bill made late on the 31st still belongs to the range, which
    // a comparison with the 31st at midnight would miss.
    EXPECT_EQ(sent[0].ParamValue_2.AsString(), "'2026-02-01'");
    EXPECT_FALSE(f->GetIsQuerying());
    EXPECT_TRUE(f->actExit->isEnabled());
    // Confirms from the rows themselves that the day added to the end brings in no bill of 1
    // February.
    for (int i = 0; i < f->cdsQuery.RecordCount(); ++i) {
        f->cdsQuery.MoveTo(i);
        const QDate d = QDate::fromString(
            QString::fromStdString(FormatDateTime("yyyy-mm-dd", f->cdsQuery.Value("BILLDATE").AsDateTime())), Qt::ISODate);
        EXPECT_TRUE(d >= QDate(2026, 1, 1) && d <= QDate(2026, 1, 31)) << d.toString().toStdString();
    }
    // The period's dates are the ones sent.
    f->edFastDate->setCurrentIndex(9);
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    sent = TqxQueryParamList{f->Handler()->QueryDataAdapter()->GetDataCall().Param("AParamList")}.Items();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].ParamValue.AsString(), "'2025-12-01'");
    EXPECT_EQ(sent[0].ParamValue_2.AsString(), "'2026-01-01'");

    // The print header from the configuration folder, under the handler's class name.
    test::WriteFile(fs::path(ClientObject().GetConfigPath()) / "qxQueryHeaderFooter.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><QueryHeaderFooters>"
                    "<QueryHeaderFooter name=\"TqxTestPluginQueryAction\"><Header>"
                    "<Field name=\"BeginDate\" Caption=\"起始日期\" ControlName=\"edBeginDate\" DataType=\"ftDate\" "
                    "Size=\"0\" ValueProperties=\"Text\"/>"
                    "<Field name=\"EndDate\" Caption=\"结束日期\" ControlName=\"edEndDate\" DataType=\"ftDate\" Size=\"0\"/>"
                    "</Header></QueryHeaderFooter></QueryHeaderFooters>");
    TqxQueryPagerFields header, footer;
    // The values come from the form's date edits by control name, so the header shows the last day
    // as chosen, 31 December, not the day after it that was sent. The entry has no footer part,
    // which leaves the footer empty.
    f->FillHeaderFooter(header, footer);
    ASSERT_EQ(header.Items().size(), 2u);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", header.Items()[0].Value.AsDateTime()), "2025-12-01");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", header.Items()[1].Value.AsDateTime()), "2025-12-31");
    EXPECT_TRUE(footer.Items().empty());
    // The configuration folder belongs to the whole suite, so the file is taken away again and
    // later query forms work without a header.
    fs::remove(fs::path(ClientObject().GetConfigPath()) / "qxQueryHeaderFooter.xml");
    Close("测试单据查询");
}

TEST_F(SuperForms, LocatorFindsForwardAndBackwardFromTheTopKeepsTheFocus) {
    auto* f = OpenForm<TfmQueryAction>("测试单据查询");
    ASSERT_NE(f, nullptr);
    f->edBeginDate->setDate(QDate(2026, 1, 1));
    f->edEndDate->setDate(QDate(2026, 1, 31));
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    ASSERT_GT(f->gdQuery->FilteredCount(), 1);
    // The last row's bill code is the search key. Starting at the first row, a forward search has
    // to go through the whole list to reach it, and a backward one has nothing to look at.
    const std::string last =
        f->gdQuery->Model().Value(f->gdQuery->FilteredCount() - 1, "BILLCODE").AsString();
    // Neither a row number nor the -1 of a failed search, so a script that never ran cannot be
    // mistaken for a result.
    int found = -2, backward = -2;
    bool noColumnTip = false;
    {
        Script s([&](QDialog& d) {
            auto& l = dynamic_cast<TfmQueryResultLocator&>(d);
            // Only the visible columns, in their order.
            EXPECT_EQ(l.cbGridColumn->count(), 4);
            EXPECT_EQ(l.cbGridColumn->itemText(0), "单据编号");
            // No column has been chosen yet, so the search has to stop at the message. It is noted
            // here because the checks follow after the dialog has ended.
            l.Search();
            noColumnTip = Said("请选择要定位的列！");
            l.cbGridColumn->setCurrentIndex(0);
            // The key is put in lower case on purpose: it must still match the stored code, as the
            // dialog does not respect case unless asked to.
            l.edKey->setText(QString::fromStdString(last).toLower());
            f->gdQuery->FocusRow(0);
            l.rbByBackWard->setChecked(true);
            // From the first row there is nothing above. The search answers false and the focus
            // must stay on row 0 rather than jump to the end or be lost.
            EXPECT_FALSE(l.Search());
            backward = f->gdQuery->FocusedRow();
            l.rbByForward->setChecked(true);
            EXPECT_TRUE(l.Search());
            found = f->gdQuery->FocusedRow();
            l.actOkExecute();
            return d.result();
        });
        f->ExecuteAction(f->actLocate);
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_TRUE(noColumnTip);
    EXPECT_EQ(backward, 0);
    EXPECT_EQ(found, f->gdQuery->FilteredCount() - 1);
    Close("测试单据查询");
}

TEST_F(SuperForms, QueryFormsMoveTheirDatesLeftBelow1024Pixels) {
    struct Case {
        // The first number is the assumed screen width, the others what the forms make of it: the
        // distance of the date panel from the right edge, the width of the tree and the left edge
        // of its date panel. A left edge of -1 means that it is not checked for that width.
        int width;
        int rightOffset, treeWidth, treeDateLeft;
    } cases[] = {{1023, 225, 150, 375}, {1024, 8, 200, -1}};
    // The real window is made wide enough in both rounds, so the positions differ only because of
    // the assumed width.
    w->c.window.resize(1280, 800);
    for (const Case& c : cases) {
        SetAssumedScreenWidth(c.width);
        auto* q = OpenForm<TfmQueryAction>("测试单据查询");
        ASSERT_NE(q, nullptr);
        // A new form gets its final size when its layout is applied, which happens through events.
        // Positions read before that would belong to the initial size.
        ASSERT_TRUE(test::WaitUntil([&] { return q->gbQueryConditions->width() > 1000; }));
        EXPECT_EQ(q->DateInputRightOffset(), c.rightOffset) << c.width;
        // Left edge plus width plus distance must give the width of the group, so the panel really
        // stands 225 or 8 pixels from the right edge and the function does not merely say so.
        EXPECT_EQ(q->plDateInput->x() + q->plDateInput->width() + c.rightOffset, q->gbQueryConditions->width())
            << c.width;
        Close("测试单据查询");
        auto* t = OpenForm<TfmTreeQuery>("测试类别报表");
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(test::WaitUntil([&] { return t->Panel2->width() == c.treeWidth; })) << c.width << ": " << t->Panel2->width();
        if (c.treeDateLeft >= 0) {
            EXPECT_EQ(t->plDateInput->x(), c.treeDateLeft) << c.width;
        }
        Close("测试类别报表");
    }
}

// ---- bill form ----

class BillForm : public SuperForms {
protected:
    // A client of its own, which loads the test plug-in holding "测试进货单".
    static void SetUpTestSuite() {
        // This function hides the base class's one, which googletest would call otherwise, so it
        // is called by name to create the World. The modules are loaded here because the test that
        // loads them for the other suite does not run in this one. The tear-down is inherited and
        // deletes this suite's World.
        SuperForms::SetUpTestSuite();
        ModuleManager().LoadModules();
    }
    // The common start of the purchase tests: the bill module is loaded if it is not yet, the form
    // opened, a new bill begun, partner and storehouse written into it, and the messages up to
    // then forgotten. The result is null if the form did not open, so each test checks it.
    static TqxBillActionForm* Open() {
        if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
        auto* f = OpenForm<TqxBillActionForm>("测试进货单");
        if (!f) return nullptr;
        // Starting a new bill may ask questions, and each is answered with No. The answer is taken
        // out straight afterwards, so that it does not reply to questions the test itself is
        // about.
        w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
        EXPECT_TRUE(f->GetBillAction()->NewBill());
        w->c.answer = nullptr;
        auto* o = f->GetBillDataObject();
        // Written through the bill's data object and not through the header editors. A test that
        // is about the storehouse chooses its own afterwards.
        o->SetBillValue("PARTNER_ID", Variant(int64_t(10407)));
        o->SetBillValue("DESTSTOREHOUSE_ID", Variant(int64_t(1)));
        w->c.dialogs.clear();
        return f;
    }
};

TEST_F(BillForm, GoodsFillTheRowThenAppendWithIdsOfOneBlockAndDiscountsRoundBeforeTheLimit) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    // Goods are passed as ids between tildes, several of them separated by semicolons, together
    // with their number. The first of them goes into the current row, so one goods leaves one row.
    f->AddDetailGoods("~10301~", 1);
    ASSERT_EQ(d.RecordCount(), 1);
    EXPECT_EQ(d.Value("GOODS_ID").AsInt64(), 10301);

    // Three goods on the filled row: it takes the first, two rows follow.
    const int64_t before = Framework().GetId();
    f->AddDetailGoods("~10303~;~10305~;~10301~", 3);
    const int64_t after = Framework().GetId();
    ASSERT_EQ(d.RecordCount(), 3);
    std::vector<int64_t> goods, ids;
    for (int i = 0; i < 3; ++i) {
        d.MoveTo(i);
        goods.push_back(d.Value("GOODS_ID").AsInt64());
        ids.push_back(d.Value("ID_").AsInt64());
    }
    EXPECT_EQ(goods, (std::vector<int64_t>{10303, 10305, 10301}));
    // The new rows hold the ids of one block, whose last id the server answered:
    // the block was reserved right after `before`, so it ends at before + 3.
    EXPECT_EQ(ids[1], before + 2);
    EXPECT_EQ(ids[2], before + 3);
    EXPECT_LT(ids[2], after);

    // 79.999 rounds to 80.00, the limit, and is taken; 79.99 is refused.
    d.MoveTo(0);
    // Rounding comes before the comparison with the limit of 80: 79.999 becomes 80.00 and passes,
    // while 79.99 has no more than two decimals, stays below and is refused. The refusal keeps the
    // old rate and must not leave the row in edit.
    EXPECT_TRUE(f->SetDetailDiscount(Variant(79.999)));
    EXPECT_EQ(d.Value("DISCRATE").AsDouble(), 80.0);
    EXPECT_FALSE(f->SetDetailDiscount(Variant(79.99)));
    EXPECT_TRUE(Said("已超出该操作员的最高打折权限 ％80.00 !"));
    EXPECT_EQ(d.Value("DISCRATE").AsDouble(), 80.0);
    EXPECT_FALSE(d.InEdit());

    // A price typed with more decimals than the format keeps is rounded exactly.
    ClientConfig().PriceFormat = "#,##0.00";
    d.Edit();
    // The price is given as text, so no binary fraction lies between what was typed and what is
    // rounded: 1234.505 gives 1234.51. The format chosen has a thousands separator, which must not
    // find its way into the number.
    d.SetValue("PRICE", Variant(std::string("1234.505")));
    d.Post();
    EXPECT_EQ(Exact::FromCurrency(d.Value("PRICE").AsCurrency()), Exact::Parse("1234.51"));
    // The format belongs to the client's configuration and applies to all forms, so it is put back
    // for the tests that follow.
    ClientConfig().PriceFormat = "0.00";
    Close("测试进货单");
}

TEST_F(BillForm, FreightSharesAddUpAndZeroQuantitiesOnlyTip) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~;~10303~;~10305~", 3);
    ASSERT_EQ(d.RecordCount(), 3);
    // Equal quantities in units of rate 1 give the three rows equal weight, so the fee cannot be
    // divided evenly and the remainder shows.
    for (int i = 0; i < 3; ++i) {
        d.MoveTo(i);
        d.Edit();
        d.SetValue("GOODSRATE", Variant(1.0));
        d.SetValue("QTY", Variant(2.0));
        d.Post();
    }
    // Currency counts in ten-thousandths, so the raw value 100000 is 10.0000. A third of it is
    // 3.3333; two such shares leave 3.3334 for the last row, and the sum is 10 again. Rounding
    // each share by itself would lose 0.0001.
    f->GetBillDataObject()->SetBillValue("TOTALMONEY1", Variant(Currency::FromRaw(100000)));
    // The current row is set to the middle one so that the check below can show that going through
    // the rows did not move it.
    d.MoveTo(1);
    EXPECT_TRUE(f->ExecuteAction("ActAutoAssignOtherFee"));
    std::vector<std::string> shares;
    for (int i = 0; i < 3; ++i) shares.push_back(d.RowValues(i).at(d.FieldIndex("TOTALMONEY3")).AsString());
    EXPECT_EQ(shares, (std::vector<std::string>{"3.3333", "3.3333", "3.3334"}));
    EXPECT_EQ(d.RecNo(), 1);

    for (int i = 0; i < 3; ++i) {
        d.MoveTo(i);
        d.Edit();
        d.SetValue("QTY", Variant(0.0));
        d.Post();
    }
    w->c.dialogs.clear();
    // With a total quantity of zero there is nothing to divide by. The command counts as carried
    // out but shows its message, and the shares from before stay in the rows.
    EXPECT_TRUE(f->ExecuteAction("ActAutoAssignOtherFee"));
    EXPECT_TRUE(Said("明细数量合计为0，不能分摊运费！"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.RowValues(i).at(d.FieldIndex("TOTALMONEY3")).AsString(), shares[static_cast<size_t>(i)]);
    Close("测试进货单");
}

TEST_F(BillForm, StatusTextsCommandsOfANewBillAndTheFeeBillTip) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->StatusLabel()->text().toStdString(), "(未审核)");
    f->UpdateActions();
    EXPECT_TRUE(f->actNewBill->isEnabled());
    EXPECT_FALSE(f->actRedWord->isEnabled());
    // The status is set directly on the handler, without saving the bill, so the label is tested
    // by itself. A suspended bill has a text but no picture, which is what the index -1 says.
    f->GetBillAction()->SetBillStatus(bsHangup);
    EXPECT_EQ(f->StatusLabel()->text().toStdString(), "(挂单)");
    EXPECT_EQ(f->StatusLabel()->property("imageIndex").toInt(), -1);
    // Put back to normal, so the next command meets a bill that has not been audited and must
    // answer with its message.
    f->GetBillAction()->SetBillStatus(bsNormal);
    EXPECT_TRUE(f->ExecuteAction("actGoToBill"));
    EXPECT_TRUE(Said("请先审核单据！"));
    EXPECT_FALSE(f->actImportExternal->isVisible());
    // The other-fee editors show for a bill type with freight.
    EXPECT_FALSE(f->GetFormControl("edTotalOtherFee")->isHidden());
    EXPECT_FALSE(f->GetBillGrid()->isColumnHidden(f->GetGridColumn("TOTALMONEY3")));
    // The grid has no label in the header. Asking for one is a mistake of the caller and throws,
    // so no null label comes back unnoticed.
    EXPECT_THROW(f->FindLayoutItemOf(f->GetBillGrid()), Exception);
    Close("测试进货单");
}

TEST_F(BillForm, CaptionsEditedThroughTheDialogAreKeptOnlyForTheSameItemCount) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    const std::string file = f->GetLayoutFileName();
    EXPECT_NE(file.find("LayoutConfig/测试进货单.ini"), std::string::npos);
    QLabel* partner = f->FindLayoutItemOf(f->GetFormControl("edPartner"));
    {
        Script s([](QDialog& d) {
            EXPECT_EQ(d.windowTitle().toStdString(), "修改标题");
            auto* e = d.findChild<QLineEdit*>("edCaption");
            EXPECT_EQ(e->text().toStdString(), "往来单位");
            e->setText(QString::fromUtf8("供应商"));
            return int(QDialog::Accepted);
        });
        f->EditLayoutItemCaption(partner);
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(partner->text().toStdString(), "供应商");
    const int items = static_cast<int>(f->LayoutItems().size());
    // The file stores the number of items plus one and GetLayoutItemCount takes the one off again,
    // so after the dialog was accepted it must answer the number of items the form has.
    EXPECT_EQ(TqxActionForm::GetLayoutItemCount(file), items);
    {
        Script s([](QDialog&) { return int(QDialog::Rejected); });
        // With the dialog rejected the caption on the form must stay as it was last accepted.
        f->EditLayoutItemCaption(partner);
    }
    EXPECT_EQ(partner->text().toStdString(), "供应商");

    // The label is set back by hand before loading. Otherwise it would still hold the edited text,
    // and LoadLayout could do nothing and pass.
    partner->setText(QString::fromUtf8("往来单位"));
    f->LoadLayout();
    EXPECT_EQ(partner->text().toStdString(), "供应商");
    // Written for one item more: the design captions stay.
    {
        // The settings object lives in a block of its own, because its destructor writes the file.
        // LoadLayout opens the file anew and would otherwise read the old count.
        QSettings ini(QString::fromStdString(file), QSettings::IniFormat);
        // Storing items + 2 reads back as items + 1, one more than the form has. Captions are
        // stored for a certain set of items, so with another count the whole file is passed over.
        ini.setValue("lcBill/ItemCount", items + 2);
    }
    partner->setText(QString::fromUtf8("往来单位"));
    f->LoadLayout();
    EXPECT_EQ(partner->text().toStdString(), "往来单位");
    Close("测试进货单");
}

TEST_F(BillForm, HeaderEditorsShrinkBelow1024Pixels) {
    // Both sides of the limit again, 120 pixels at 1023 and 160 at 1024. The maximum width is
    // compared because the actual width depends on the room the header has.
    for (auto [width, expected] : {std::pair{1023, 120}, {1024, 160}}) {
        SetAssumedScreenWidth(width);
        auto* f = OpenForm<TqxBillActionForm>("测试进货单");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetFormControl("edPartner")->maximumWidth(), expected) << width;
        Close("测试进货单");
    }
    SetAssumedScreenWidth(0);
}

// ---- bill form detail grid ----

TEST_F(BillForm, UnitSwitchTakesTheOtherUnitsRateAndPriceAndUnitsAreCachedPerBaseGoods) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~", 1);
    ASSERT_EQ(d.RecordCount(), 1);
    const auto* units = f->GetUnitItems();
    ASSERT_NE(units, nullptr);
    std::map<int64_t, std::string> names;
    // Collected into a map, so the check does not depend on the order of the units. Each unit is a
    // goods record with an id of its own: 10301 is the can and 10302 the box.
    for (auto& u : *units) names[u.GoodsId] = u.UnitName;
    EXPECT_EQ(names, (std::map<int64_t, std::string>{{10301, "听"}, {10302, "箱"}}));
    // The second call gives the same pointer, so the units were kept and not read again. They are
    // kept under the id of the base goods, so a row switched to the box finds the same list.
    EXPECT_EQ(f->GetUnitItems(), units);
    EXPECT_EQ(f->Editor().Units.count("10301"), 1u);

    QTableView* view = f->GetBillGrid();
    QAbstractItemModel* m = view->model();
    const QModelIndex unit = m->index(0, f->GetGridColumnByName("cvBillDetailUNIT"));
    ASSERT_TRUE(m->flags(unit) & Qt::ItemIsEditable);
    // The cell's editor lists the units of the row's base goods.
    view->setCurrentIndex(unit);
    // Making the cell current may already open its editor, depending on the view's edit triggers.
    // edit() is called only when there is none yet.
    if (!view->findChild<QComboBox*>("cvBillDetailUNITEditor")) view->edit(unit);
    auto* box = view->findChild<QComboBox*>("cvBillDetailUNITEditor");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentData().toLongLong(), 10301);
    // The items carry the goods id as their data, and the entry is picked by that id rather than
    // by its place in the list.
    box->setCurrentIndex(box->findData(QVariant::fromValue<qlonglong>(10302)));
    QAbstractItemDelegate* delegate = view->itemDelegateForColumn(unit.column());
    // Emitting this signal is how a delegate asks the view to write the editor's value into the
    // model. It stands for the user leaving the cell.
    emit delegate->commitData(box);

    // A cell takes a unit either by its name or by its goods id. An invalid entry means that
    // nothing is written and the state left by the combo box is checked. 10303 belongs to other
    // goods, so it is refused and the row keeps the box with its 24 cans.
    struct Case {
        QVariant entry;
        bool ok;
        int64_t goods;
        double rate;
        const char* unitText;
    } cases[] = {
        {QVariant(), true, 10302, 24, "箱"},  // the combo box above
        {QVariant(QString::fromUtf8("听")), true, 10301, 1, "听"},
        {QVariant::fromValue<qlonglong>(10302), true, 10302, 24, "箱"},
        {QVariant::fromValue<qlonglong>(10303), false, 10302, 24, "箱"},  // another goods' unit
    };
    for (auto& c : cases) {
        w->c.dialogs.clear();
        if (c.entry.isValid()) {
            EXPECT_EQ(m->setData(unit, c.entry, Qt::EditRole), c.ok) << c.unitText;
        }
        EXPECT_EQ(d.Value("GOODS_ID").AsInt64(), c.goods);
        EXPECT_EQ(d.Value("GOODSRATE").AsDouble(), c.rate);
        EXPECT_EQ(m->data(unit, Qt::DisplayRole).toString().toStdString(), c.unitText);
        // Accepted or not, the entry must leave the row posted, or the next case would begin
        // within an unfinished edit.
        EXPECT_FALSE(d.InEdit());
    }
    EXPECT_TRUE(Said("“10303”不是这个商品的单位！"));
    // The box's price is the box's recent purchase price, not the can's.
    EXPECT_EQ(Exact::FromCurrency(d.Value("PRICE").AsCurrency()), Exact::Parse("43.2"));
    EXPECT_EQ(m->data(m->index(0, f->GetGridColumnByName("cvBillDetailGOODSCODE")), Qt::DisplayRole).toString(),
              QString("0001-24"));

    f->ClearUnitsProperties();
    EXPECT_TRUE(f->Editor().Units.empty());
    // Locking units turns the cell off altogether, where it was editable before. The setting is
    // taken back because it belongs to the configuration and not to this row.
    f->GetBillConfig()->LockUnit = true;
    EXPECT_FALSE(m->flags(unit) & Qt::ItemIsEnabled);
    f->GetBillConfig()->LockUnit = false;
    Close("测试进货单");
}

TEST_F(BillForm, BatchCellsFollowTheRowsCostMethodOfferTheStoredBatchesAndDoubleClickReselects) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->GetBillDataObject()->SetBillValue("DESTSTOREHOUSE_ID", Variant(int64_t(10501)));
    f->AddDetailGoods("~10305~;~10303~", 2);  // crisps by batch, water by moving average
    ASSERT_EQ(d.RecordCount(), 2);
    // Storehouse and direction are written into each row, since the batch cells depend on them
    // together with the cost method of the goods. Here both rows bring goods in, so only the cost
    // method tells them apart.
    for (int i = 0; i < 2; ++i) {
        d.MoveTo(i);
        d.Edit();
        d.SetValue("DESTSTOREHOUSE_ID", Variant(int64_t(10501)));
        d.SetValue("INOUT", Variant(int32_t(1)));
        d.Post();
    }
    QAbstractItemModel* m = f->GetBillGrid()->model();
    const int batchCol = f->GetGridColumnByName("cvBillDetailBatchCode");
    const int areaCol = f->GetGridColumnByName("cvBillDetailArea");
    // Hidden until the user shows them through the column configuration.
    EXPECT_TRUE(f->GetBillGrid()->isColumnHidden(batchCol));
    EXPECT_TRUE(f->GetBillGrid()->isColumnHidden(areaCol));
    // The first row keeps its cost by batch and offers the cell. The second is valued by moving
    // average and has no batch, so its batch and area cells are turned off.
    EXPECT_TRUE(m->flags(m->index(0, batchCol)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(1, batchCol)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(m->flags(m->index(1, areaCol)) & Qt::ItemIsEnabled);
    d.MoveTo(0);
    d.Edit();
    // With the direction turned round, goods leave the storehouse. The batch cell stays enabled
    // but is no longer typed into, because goods going out must come from a batch that exists.
    d.SetValue("INOUT", Variant(int32_t(-1)));
    d.Post();
    EXPECT_TRUE(m->flags(m->index(0, batchCol)) & Qt::ItemIsEnabled);
    EXPECT_FALSE(m->flags(m->index(0, batchCol)) & Qt::ItemIsEditable);

    // The drop-downs hold the storehouse's batches and areas of the goods, and what was typed.
    d.MoveTo(0);
    auto codes = f->BatchDropDown("BATCH_CODE");
    EXPECT_NE(std::find(codes.begin(), codes.end(), "P20260101"), codes.end());
    auto areas = f->BatchDropDown("AREA");
    EXPECT_NE(std::find(areas.begin(), areas.end(), "广州"), areas.end());
    // Written through the model as a typed value. 深圳 is not among the stored areas checked before,
    // so finding it in the list afterwards shows that typed values are offered again.
    EXPECT_TRUE(m->setData(m->index(0, areaCol), QString::fromUtf8("深圳"), Qt::EditRole));
    EXPECT_EQ(d.Value("AREA").AsString(), "深圳");
    areas = f->BatchDropDown("AREA");
    EXPECT_NE(std::find(areas.begin(), areas.end(), "深圳"), areas.end());
    // Shelf life and the day it runs out (crisps keep 270 days; the water has no made date).
    const int days = f->GetGridColumnByName("cvBillDetailGUARANTEEDAYS");
    const int over = f->GetGridColumnByName("cvBillDetailOverDate");
    // The day it runs out is worked out from the made date and the shelf life: 1 March 2026 plus
    // 270 days is 26 November 2026. The cell only shows that day and cannot be edited.
    EXPECT_TRUE(m->setData(m->index(0, f->GetGridColumnByName("cvBillDetailMadeDate")), QDate(2026, 3, 1), Qt::EditRole));
    EXPECT_EQ(m->data(m->index(0, days), Qt::DisplayRole).toString(), QString("270"));
    EXPECT_EQ(m->data(m->index(0, over), Qt::DisplayRole).toString().toStdString(),
              DateTimeToStr(EncodeDate(2026, 11, 26)));
    // The second row has a shelf life of 540 days but no made date, so the last day stays blank
    // instead of being counted from nothing.
    EXPECT_EQ(m->data(m->index(1, days), Qt::DisplayRole).toString(), QString("540"));
    EXPECT_EQ(m->data(m->index(1, over), Qt::DisplayRole).toString(), QString());
    EXPECT_FALSE(m->flags(m->index(0, over)) & Qt::ItemIsEditable);
    d.MoveTo(0);
    d.Edit();
    d.SetValue("FACTORYID", Variant(int64_t(10901)));
    d.Post();
    std::string factory;
    // The expected name is read from the client's lookup table and not written here, so the check
    // is that the cell shows what the lookup has for the id. An empty name would make the
    // comparison meaningless, hence the check that follows.
    if (data::DataTable* t = Framework().GetLookupInterface().FindLookupTable("tbl_FACTORY"))
        if (t->Locate("ID_", Variant(int64_t(10901)))) factory = t->Value("NAME_").AsString();
    EXPECT_FALSE(factory.empty());
    EXPECT_EQ(m->data(m->index(0, f->GetGridColumnByName("cvBillDetailFactory")), Qt::DisplayRole).toString().toStdString(),
              factory);

    TqxBillActionHandler* h = f->GetBillAction();
    int runs = 0;
    int64_t store = 0;
    // Replaces the batch selector's window: it notes which storehouse the selector was given, puts
    // in one choice and answers true as if OK had been pressed. It refers to local variables, so
    // it is removed before the test ends.
    h->RunBatchSelector = [&](TqxGoodsBatchSelector& s) {
        ++runs;
        store = s.StoreHouseId;
        TqxBatchChoice b;
        b.BatchCode = "B-7";
        b.BatchId = 4242;
        b.Area = "上海";
        s.BatchInfo.push_back(b);
        return true;
    };
    // runs is the total so far, not the number for the one click. The quantity cell and the
    // audited bill leave it at 0, then the batch cell makes it 1 and the made date 2, so both
    // batch columns open the selector on a normal bill.
    struct Case {
        const char* column;
        TqxBillStatus status;
        int runs;
    } cases[] = {{"cvBillDetailQTY", bsNormal, 0},
                 {"cvBillDetailArea", bsAudited, 0},
                 {"cvBillDetailBatchCode", bsNormal, 1},
                 {"cvBillDetailMadeDate", bsNormal, 2}};
    for (auto& c : cases) {
        h->SetBillStatus(c.status);
        emit f->GetBillGrid()->doubleClicked(m->index(0, f->GetGridColumnByName(c.column)));
        EXPECT_EQ(runs, c.runs) << c.column;
    }
    h->SetBillStatus(bsNormal);
    h->RunBatchSelector = nullptr;
    // The selector was asked for the shop's storehouse, and its choice was written into the row,
    // replacing the area typed earlier.
    EXPECT_EQ(store, 10501);
    EXPECT_EQ(d.Value("BATCH_CODE").AsString(), "B-7");
    EXPECT_EQ(d.Value("BATCH_ID").AsInt64(), 4242);
    EXPECT_EQ(d.Value("AREA").AsString(), "上海");
    Close("测试进货单");
}

TEST_F(BillForm, QuantityAboveTheStoredStockIsRedOnlyOnANormalBillShowingStock) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    TqxBillActionHandler* h = f->GetBillAction();
    f->AddDetailGoods("~10301~", 1);
    // 48 cans in the shop's storehouse.
    h->RefreshStockQty(false, 10501);
    // The stock is read into QTY2 and is the figure the colour is compared with. It is asserted
    // because the quantities 48 and 49 in the cases are chosen around it.
    ASSERT_EQ(d.Value("QTY2").AsDouble(), 48.0);
    QAbstractItemModel* m = f->GetBillGrid()->model();
    const QModelIndex qty = m->index(0, f->GetGridColumnByName("cvBillDetailQTY"));
    // Exactly the stock, 48, is not too much; 49 is. The colour also needs the stock to be shown
    // and the bill to be normal, so the last two cases each take away one of these conditions with
    // 49 still entered.
    struct Case {
        double qty;
        bool show;
        TqxBillStatus status;
        bool red;
    } cases[] = {{49, true, bsNormal, true},
                 {48, true, bsNormal, false},
                 {49, false, bsNormal, false},
                 {49, true, bsAudited, false}};
    for (auto& c : cases) {
        // The status goes back to normal before the row is edited, so the audited status of one
        // case has no influence on writing the quantity of the next. The case's own status is set
        // after the row is posted.
        h->SetBillStatus(bsNormal);
        d.Edit();
        d.SetValue("QTY", Variant(c.qty));
        d.Post();
        f->GetBillConfig()->ShowStock = c.show;
        h->SetBillStatus(c.status);
        // The role gives no value or another colour when the cell is not red, so it is compared as
        // a whole with red and the result with what the case expects.
        EXPECT_EQ(m->data(qty, Qt::ForegroundRole) == QVariant(QColor(Qt::red)), c.red) << c.qty << c.show << c.status;
    }
    h->SetBillStatus(bsNormal);
    f->GetBillConfig()->ShowStock = false;
    Close("测试进货单");
}

// The handler's column styles decide what a cost cell shows: "***" (a user
// without 查看成本) hides the figure in every role and locks the cell.
TEST_F(BillForm, CostCellsFollowTheHandlersColumnStyleAndHiddenCostNeverShows) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    TqxBillActionHandler* h = f->GetBillAction();
    f->AddDetailGoods("~10301~", 1);
    d.Edit();
    d.SetValue("COSTPRICE", Variant(3.5));
    d.Post();
    QAbstractItemModel* m = f->GetBillGrid()->model();
    const int column = f->GetGridColumnByName("cvBillDetailCOSTPRICE");
    ASSERT_GE(column, 0);
    const QModelIndex cost = m->index(0, column);
    // Looks the style up anew at each use instead of keeping the pointer, since
    // InitControlsEditingStyle may build the list again and a kept pointer could then lead
    // nowhere.
    auto styleOf = [&]() -> std::string* {
        for (auto& [name, style] : h->ColumnStyles)
            if (name == "cvBillDetailCOSTPRICE") return &style;
        return nullptr;
    };
    ASSERT_NE(styleOf(), nullptr) << "the administrator sees cost through its price style";
    EXPECT_EQ(*styleOf(), "StyleCostPrice");
    EXPECT_TRUE(m->data(cost, Qt::DisplayRole).toString().startsWith("3.5"));

    *styleOf() = "***";
    EXPECT_EQ(m->data(cost, Qt::DisplayRole).toString(), "***");
    // The edit role is empty as well, so the figure cannot be read through an editor or through
    // anything else that asks the model for the value behind the stars.
    EXPECT_EQ(m->data(cost, Qt::EditRole).toString(), "");
    EXPECT_FALSE(m->flags(cost) & Qt::ItemIsEditable);
    // Works the styles out again from the user's rights. The administrator may see the cost, so
    // the stars written by hand disappear and the cell can be edited again.
    h->InitControlsEditingStyle();
    EXPECT_EQ(*styleOf(), "StyleCostPrice");
    EXPECT_TRUE(m->flags(cost) & Qt::ItemIsEditable);
    Close("测试进货单");
}

// The tax is the line's own figure: typed keys never open the 税额 cell, so no
// figure shows that the server would not store.
TEST_F(BillForm, TheTaxCellIsNeverTypedOver) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~", 1);
    d.Edit();
    // The tax is written into the table directly. The rule under test is about the cell, so the
    // data itself still accepts a value from the program.
    d.SetValue("TAX", Variant(Currency::FromDouble(15.9)));
    d.Post();
    QTableView* view = f->GetBillGrid();
    QAbstractItemModel* m = view->model();
    const int tax = f->GetGridColumnByName("cvBillDetailTax");
    ASSERT_GE(tax, 0);
    // The column is shown for the test, because a hidden cell has no rectangle to double click and
    // could not open an editor for that reason alone.
    view->setColumnHidden(tax, false);
    const QModelIndex cell = m->index(0, tax);
    EXPECT_FALSE(m->flags(cell) & Qt::ItemIsEditable);
    // an editor of the grid is a visible child of its viewport
    auto editorOpen = [&] {
        // Looks at the widgets on the grid's surface and not at the focus, so an editor that
        // opened without taking the focus is found too.
        for (QWidget* w : view->viewport()->findChildren<QWidget*>())
            if (w->isVisible()) return true;
        return false;
    };
    f->window()->activateWindow();
    view->setFocus();
    view->setCurrentIndex(cell);
    QApplication::processEvents();
    // F2 is the key for editing a cell, and 5 stands for typing straight into it. Together with
    // the double click and the direct call of edit() below, these are the ways an editor could
    // open.
    for (int key : {int(Qt::Key_F2), int(Qt::Key_5)}) {
        QTest::keyClick(view, Qt::Key(key));
        QApplication::processEvents();
        EXPECT_FALSE(editorOpen()) << "key " << key;
    }
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
    QApplication::processEvents();
    EXPECT_FALSE(editorOpen()) << "double click";
    view->edit(cell);
    QApplication::processEvents();
    EXPECT_FALSE(editorOpen()) << "asked to edit";
    // the quantity opens as before
    const QModelIndex qty = m->index(0, f->GetGridColumnByName("cvBillDetailQTY"));
    view->setCurrentIndex(qty);
    view->edit(qty);
    QApplication::processEvents();
    // The counter-check: the same test for an open editor must answer true for a cell that may be
    // edited. Without it the checks above would also pass in a grid where no editor opens at all.
    EXPECT_TRUE(editorOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    // The model refuses the value too, so a caller that passes the view by cannot change the tax
    // either, and the 15.9 written at the start is still there.
    EXPECT_FALSE(m->setData(cell, "5.00", Qt::EditRole));
    d.MoveTo(0);
    EXPECT_EQ(d.Value("TAX").AsCurrency(), Currency::FromDouble(15.9));
    EXPECT_TRUE(m->data(cell, Qt::DisplayRole).toString().startsWith("15.9"));
    Close("测试进货单");
}

TEST_F(BillForm, HeaderDiscountGoesToEveryRowAndGiveUpMoneyOutsideTheRangeIsRefused) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~;~10303~;~10305~", 3);
    ASSERT_EQ(d.RecordCount(), 3);
    // Reads all rates by row index. The current row is not moved, which the test needs because it
    // checks that spreading the discount leaves that row alone.
    auto rates = [&] {
        std::vector<double> r;
        for (int i = 0; i < d.RecordCount(); ++i) r.push_back(d.RowValues(i).at(d.FieldIndex("DISCRATE")).AsDouble());
        return r;
    };
    d.MoveTo(1);
    // Typed into the header editor: the header and every row take it; the row stays.
    auto* rate = qobject_cast<QLineEdit*>(f->GetFormControl("edDiscRate"));
    ASSERT_NE(rate, nullptr);
    rate->setText("85");
    // setText clears the modified mark, and the form treats an unmodified editor as one that was
    // merely passed through. Setting the mark makes the text count as typed.
    rate->setModified(true);
    Key(rate, Qt::Key_Return);
    EXPECT_EQ(f->cdsBill.Value("DISCRATE").AsDouble(), 85.0);
    EXPECT_EQ(rates(), (std::vector<double>{85, 85, 85}));
    EXPECT_EQ(d.RecNo(), 1);
    // Below the operator's limit: refused, nothing written.
    const QString shown = rate->text();
    // 79 is below the limit of 80. The header is refused before any row is touched, so header,
    // rows and the text shown all stay at 85.
    rate->setText("79");
    rate->setModified(true);
    Key(rate, Qt::Key_Return);
    EXPECT_TRUE(Said("已超出该操作员的最高打折权限 ％80.00 !"));
    EXPECT_EQ(f->cdsBill.Value("DISCRATE").AsDouble(), 85.0);
    EXPECT_EQ(rate->text(), shown);
    EXPECT_EQ(rates(), (std::vector<double>{85, 85, 85}));
    // Back unchanged: the rows keep theirs.
    d.Edit();
    d.SetValue("DISCRATE", Variant(95.0));
    d.Post();
    // Enter again, but this time nothing was typed. The row whose rate was changed to 95 must keep
    // it; writing the header's 85 again would undo what was entered for that single row.
    Key(rate, Qt::Key_Return);
    EXPECT_EQ(rates(), (std::vector<double>{85, 95, 85}));
    // A header without a discount counts as 100, no reduction, and is written to the rows as such.
    // The 95 is replaced here because the function is called on purpose.
    f->GetBillDataObject()->SetBillValue("DISCRATE", Variant::Null());
    f->ApplyBillDiscRate();
    EXPECT_EQ(rates(), (std::vector<double>{100, 100, 100}));
    f->GetBillDataObject()->SetBillValue("DISCRATE", Variant(90.0));
    // With the rows locked against changes, the header's 90 is not spread and the rows keep 100.
    // The lock is lifted again before the rates are read.
    d.SetReadOnly(true);
    f->ApplyBillDiscRate();
    d.SetReadOnly(false);
    EXPECT_EQ(rates(), (std::vector<double>{100, 100, 100}));

    // The range is set directly to 0 to 50, so the limits in the expected messages are known.
    f->Editor().AllowanceRange = {Currency(), Currency::FromInt(50)};
    auto* giveUp = qobject_cast<QLineEdit*>(f->GetFormControl("edGiveUpMoney"));
    ASSERT_NE(giveUp, nullptr);
    // stored is what the bill holds after the entry. The refused 60 and -1 leave the 12.5 of the
    // first case, and the editor goes back to 12.50. An empty text is not an error but means zero.
    struct Case {
        const char* text;
        bool ok;
        const char* stored;
        const char* tip;
    } cases[] = {{"12.5", true, "12.5", nullptr},
                 {"60", false, "12.5", "输入金额错误，输入值应该在 0.00 和 50.00 之间!"},
                 {"-1", false, "12.5", "输入金额错误，输入值应该在 0.00 和 50.00 之间!"},
                 {"", true, "0", nullptr},
                 {"30", true, "30", nullptr}};
    for (auto& c : cases) {
        w->c.dialogs.clear();
        giveUp->setText(QString::fromUtf8(c.text));
        giveUp->setModified(true);
        emit giveUp->editingFinished();
        EXPECT_EQ(Exact::FromCurrency(f->cdsBill.Value("GIVEUPMONEY").AsCurrency()), Exact::Parse(c.stored)) << c.text;
        if (c.tip) {
            EXPECT_TRUE(Said(c.tip)) << c.text;
        }
        if (!c.ok) {
            EXPECT_EQ(giveUp->text().toStdString(), "12.50") << c.text;
        }
    }
    EXPECT_FALSE(f->SetGiveUpMoney("99"));
    Close("测试进货单");
}

TEST_F(BillForm, FocusIntoAnEmptyGridStartsARowAndLeavingDropsItWhileItHasNoGoods) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    ASSERT_TRUE(d.IsEmpty());
    QWidget* remark = f->GetFormControl("edRemark");
    QTableView* view = f->GetBillGrid();
    // Leaving the empty goods cell as it was opens no selector.
    Script selector([](QDialog&) { return int(QDialog::Rejected); });
    // Setting the focus has an effect only in the active window, and the grid reacts to focus
    // events. processEvents after each change lets the form act before the result is checked.
    f->window()->activateWindow();
    remark->setFocus();
    QApplication::processEvents();
    view->setFocus();
    QApplication::processEvents();
    // The grid or the editor of its current cell.
    ASSERT_TRUE(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
    // Entering the empty grid has begun a row. It has no goods yet, so leaving the grid takes it
    // away again and the bill does not collect empty rows from a user who only passes through.
    EXPECT_EQ(d.RecordCount(), 1);
    remark->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(selector.shown, 0);
    // A row with goods stays and is posted.
    view->setFocus();
    QApplication::processEvents();
    f->AddDetailGoods("~10301~", 1);
    // The row is left in edit on purpose. Moving to the remark must post it, so the quantity of 3
    // is kept and the row is not dropped.
    d.Edit();
    d.SetValue("QTY", Variant(3.0));
    remark->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(d.RecordCount(), 1);
    EXPECT_FALSE(d.InEdit());
    EXPECT_EQ(d.Value("QTY").AsDouble(), 3.0);
    Close("测试进货单");
}

// Enter with nothing typed searches nothing: on a line with goods it goes to the
// next line's code cell, on a line without goods to the line's next cell.
TEST_F(BillForm, EnterOnAGoodsCellWithNothingTypedChoosesNothingAndMovesOn) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~", 1);
    QTableView* view = f->GetBillGrid();
    const int code = f->GetGridColumnByName("cvBillDetailGOODSCODE");
    Script s([](QDialog&) { return int(QDialog::Rejected); });
    f->window()->activateWindow();
    view->setFocus();
    view->setCurrentIndex(view->model()->index(0, code));
    QApplication::processEvents();
    // Sent to whatever has the focus, which is either the grid or the editor already open in the
    // cell. The script would count a goods selector coming up and reject it.
    Key(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(s.shown, 0);
    ASSERT_EQ(d.RecordCount(), 2);
    EXPECT_EQ(view->currentIndex(), view->model()->index(1, code));
    // the new line's code cell is open for typing; Enter there chooses nothing
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && view->isAncestorOf(editor)) << (editor ? editor->metaObject()->className() : "none");
    Key(editor, Qt::Key_Return);
    EXPECT_EQ(s.shown, 0);
    // The new row has no goods, so the second Enter must not begin a third one. It stays in the
    // row and goes to a cell further on.
    EXPECT_EQ(d.RecordCount(), 2);
    EXPECT_TRUE(d.RowValues(1).at(static_cast<size_t>(d.FieldIndex("GOODS_ID"))).IsEmptyOrNull());
    EXPECT_EQ(view->currentIndex().row(), 1);
    // Compared by visual position, since columns can be moved by the user and the number of a
    // column does not tell where it stands.
    EXPECT_GT(view->horizontalHeader()->visualIndex(view->currentIndex().column()),
              view->horizontalHeader()->visualIndex(code));
    d.MoveTo(0);
    EXPECT_EQ(d.Value("GOODS_ID").AsInt64(), 10301);
    Close("测试进货单");
}

TEST_F(BillForm, TabMovesFromCellToCellWhileEditingAndEscDropsOnlyTheTypedValue) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10301~;~10303~", 2);
    ASSERT_EQ(d.RecordCount(), 2);
    QTableView* view = f->GetBillGrid();
    QAbstractItemModel* m = view->model();
    const int qty = f->GetGridColumnByName("cvBillDetailQTY");
    ASSERT_GE(qty, 0);
    // The cell Tab reaches: the next shown column that takes typing, passing the
    // figures a line shows (the stock, and the cost the purchase's post works out),
    // the row's end wraps to the next row.
    const int cost = f->GetGridColumnByName("cvBillDetailCOSTPRICE");
    // Works out from the grid itself where Tab should go, so the test does not depend on which
    // columns are shown. It steps by visual position, changes the row at either end, and skips
    // cells that are hidden or not editable. The cost column is left out by number because its
    // flags do allow editing. An editable cell must follow in the given direction, as the search
    // goes on until it finds one.
    auto shown = [&](int step, QModelIndex at) {
        auto* h = view->horizontalHeader();
        int row = at.row(), v = h->visualIndex(at.column());
        for (;;) {
            v += step;
            if (v < 0 || v >= h->count()) {
                row += step;
                v = step > 0 ? 0 : h->count() - 1;
            }
            const QModelIndex cell = m->index(row, h->logicalIndex(v));
            if (!view->isColumnHidden(h->logicalIndex(v)) && (cell.flags() & Qt::ItemIsEditable) && cell.column() != cost)
                return cell;
        }
    };
    auto inGrid = [&] { return view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()); };
    f->window()->activateWindow();
    view->setFocus();
    QApplication::processEvents();
    // A quantity typed into the open editor and Tab: written, the next cell is current and edited.
    view->setCurrentIndex(m->index(0, qty));
    view->edit(view->currentIndex());
    QApplication::processEvents();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && view->isAncestorOf(editor));
    // Selects the whole text first, so the 5 replaces the quantity in the editor and is not added
    // to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "5");
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    // Tab may have made another row current, so the table is put back on the first row before its
    // quantity is read.
    d.MoveTo(0);
    EXPECT_EQ(d.Value("QTY").AsDouble(), 5.0);
    const QModelIndex next = shown(1, m->index(0, qty));
    EXPECT_EQ(view->currentIndex(), next);
    EXPECT_TRUE(inGrid());
    // Shift+Tab from wherever the focus is back to the quantity.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QApplication::processEvents();
    // The key went to the editor of the cell Tab had reached, and the step back must end at the
    // quantity again, passing over the same columns as on the way forward.
    EXPECT_EQ(view->currentIndex(), m->index(0, qty));
    EXPECT_TRUE(inGrid());
    // Esc in an open editor drops the typed value; the window stays open.
    ASSERT_TRUE(view->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "7");
    // Esc closes the form when the grid has the focus, but here the open editor has to use the key
    // up. The typed 7 is dropped, 5 stays, and the form is still running without having asked
    // anything.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(ActionRepository().IsRunning(std::string("测试进货单")));
    EXPECT_TRUE(w->c.dialogs.empty());
    d.MoveTo(0);
    EXPECT_EQ(d.Value("QTY").AsDouble(), 5.0);
    // Tab on a cell not being edited moves on as well, past the row's end to the next row.
    const int last = view->horizontalHeader()->logicalIndex(view->horizontalHeader()->count() - 1);
    view->setFocus();
    // The rightmost column of the first row is made current without editing it. The next cell that
    // takes typing then lies in the second row, and no third row may appear.
    view->setCurrentIndex(m->index(0, last));
    QTest::keyClick(view, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(view->currentIndex(), shown(1, m->index(0, last)));
    EXPECT_TRUE(inGrid());
    EXPECT_EQ(d.RecordCount(), 2);
    Close("测试进货单");
}

// ---- bill form header ----

TEST_F(BillForm, PartnerTypedByCodeShowsItsNameBalancesAndPaymentDateUntilTheDraftIsDiscarded) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    auto* e = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edPartner"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(f->FindLayoutItemOf(f->edHopeDate)->text().toStdString(), "付款日期");
    EXPECT_FALSE(f->edHopeDate->isHidden());
    EXPECT_TRUE(f->lbAccountInfo->isHidden());

    // Code and Enter: the one match is taken, its name shown, its id stored, the focus moves on.
    w->c.window.activateWindow();
    e->setFocus();
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() == e; }));
    e->setText("G001");
    Key(e, Qt::Key_Return);
    EXPECT_EQ(f->cdsBill.Value("PARTNER_ID").AsInt64Def(0), 10401);
    EXPECT_EQ(e->text().toStdString(), "北京饮料批发有限公司");
    EXPECT_NE(QApplication::focusWidget(), e);

    // The balances as the server keeps them; the vendor pays in 30 days.
    auto r = w->other->Call("qxBaseInfoService", "GetPartnerFinanceInfo");
    // The second session asks the server for the same figures, so the text on the form is compared
    // with an independent reading and no amount is fixed here.
    r.SetParam("APartnerId", Variant(int64_t(10401)));
    r.SetParam("AShopId", Variant(int64_t(2)));
    r.Execute();
    const double receive = r.Param("AReceive").ToVariant().AsDouble(), pay = r.Param("APay").ToVariant().AsDouble();
    // A payable of zero would let a form showing default values pass, so the demo partner has to
    // owe something.
    EXPECT_NE(pay, 0.0);
    EXPECT_EQ(f->lbAccountInfo->text().toStdString(),
              FormatF("应收款：%f 应付款：%f  核销后: %f", {Variant(receive), Variant(pay), Variant(receive - pay)}));
    EXPECT_FALSE(f->lbAccountInfo->isHidden());
    const TDateTime billDate = f->cdsBill.Value("BILLDATE").AsDateTime();
    // A TDateTime counts in days, so adding 30 gives the date 30 days later.
    EXPECT_EQ(DateToStr(f->cdsBill.Value("HOPEDATE").AsDateTime()), DateToStr(billDate + 30));
    EXPECT_EQ(f->edHopeDate->date().toString("yyyy-MM-dd").toStdString(), FormatDateTime("yyyy-mm-dd", billDate + 30));

    // A later bill date moves the payment date with it.
    auto* date = qobject_cast<QLineEdit*>(f->GetFormControl("edBillDate"));
    // setText does not emit editingFinished, so the test does. The payment date is worked out anew
    // from the bill date: 1 March plus 30 days is 31 March.
    date->setText("2026-03-01");
    emit date->editingFinished();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", f->cdsBill.Value("HOPEDATE").AsDateTime()), "2026-03-31");
    date->setText("2026-13-45");
    emit date->editingFinished();
    // The text is no date and is answered with a message. The bill keeps 1 March, and the editor
    // shows the stored date again instead of the wrong text.
    EXPECT_TRUE(Said("“2026-13-45”不是正确的日期！"));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", f->cdsBill.Value("BILLDATE").AsDateTime()), "2026-03-01");
    EXPECT_EQ(date->text().toStdString(), DateToStr(f->cdsBill.Value("BILLDATE").AsDateTime()));

    // Backspace clears the date.
    Key(f->edHopeDate, Qt::Key_Backspace);
    EXPECT_TRUE(f->cdsBill.IsNull("HOPEDATE"));

    // A customer collects, the purchase pays: no payment days, no date.
    f->GetBillDataObject()->SetBillValue("HOPEDATE", Variant(billDate));
    // The payment date was filled again just above, so finding it empty afterwards is the work of
    // the new partner and not left over from the Backspace.
    e->setText("K001");
    e->DoButtonClick(1);
    EXPECT_EQ(f->cdsBill.Value("PARTNER_ID").AsInt64Def(0), 10404);
    EXPECT_TRUE(f->cdsBill.IsNull("HOPEDATE"));

    // A text that matches nothing opens the list; giving up keeps the partner.
    {
        Script s([](QDialog&) { return int(QDialog::Rejected); });
        e->setText("没有这个单位");
        // The text finds no partner, so the list opens, and rejecting it ends the entry with
        // EAbort. That exception stops what the caller was about to do, and the bill keeps the
        // partner it had.
        EXPECT_THROW(e->DoButtonClick(1), EAbort);
        EXPECT_EQ(s.shown, 1);
    }
    EXPECT_EQ(f->cdsBill.Value("PARTNER_ID").AsInt64Def(0), 10404);

    // The draft discarded: the emptied form shows no balances.
    ASSERT_FALSE(f->lbAccountInfo->isHidden());
    w->c.answer = [](const TqxDialogRequest&) { return pdrOk; };
    EXPECT_TRUE(f->ExecuteAction("actDiscard"));
    w->c.answer = nullptr;
    EXPECT_EQ(f->GetBillAction()->GetBillStatus(), bsDiscarded);
    // Discarding empties the form. The balances belong to a partner no longer shown, so the label
    // is both hidden and cleared; left with its text it could come back with old figures.
    EXPECT_TRUE(f->lbAccountInfo->isHidden());
    EXPECT_TRUE(f->lbAccountInfo->text().isEmpty());

    // A new bill hides the balances.
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    w->c.answer = nullptr;
    EXPECT_TRUE(f->lbAccountInfo->isHidden());
    EXPECT_TRUE(e->text().isEmpty());
    Close("测试进货单");
}

TEST_F(BillForm, StorehouseChosenInTheHeaderMovesTheRowsAndReadsTheirStock) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    data::DataTable& d = f->cdsBillDetail;
    f->AddDetailGoods("~10305~;~10301~", 2);
    ASSERT_EQ(d.RecordCount(), 2);
    auto* s = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edStoreHouse"));
    ASSERT_NE(s, nullptr);
    s->setText(QString::fromUtf8("门店仓库"));
    // Looks the typed text up and takes the match, as the Enter key does in the partner's field.
    s->DoButtonClick(1);
    EXPECT_EQ(s->text().toStdString(), "门店仓库");
    EXPECT_EQ(f->cdsBill.Value("DESTSTOREHOUSE_ID").AsInt64Def(0), 10501);
    // Both goods lie in the shop's storehouse only.
    for (int i = 0; i < 2; ++i) {
        d.MoveTo(i);
        // The header's storehouse was written into each row and the stock read for it. A stock
        // above zero shows the reading, since the goods lie in this storehouse and not in the one
        // the bill began with.
        EXPECT_EQ(d.Value("DESTSTOREHOUSE_ID").AsInt64Def(0), 10501) << i;
        EXPECT_GT(d.Value("QTY2").AsDoubleDef(0), 0.0) << i;
    }

    // Emptied: the rows keep no storehouse.
    s->clear();
    // clear() alone is a change by the program. The edit notices that the user has emptied it when
    // a key is released, so the release of Backspace is sent before the field is left.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(s, &release);
    emit s->editingFinished();
    EXPECT_TRUE(f->cdsBill.IsNull("DESTSTOREHOUSE_ID"));
    // The header becomes null while the rows get 0. A null in a row would read as -1 here, so the
    // two cannot be confused.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(d.RowValues(i).at(d.FieldIndex("DESTSTOREHOUSE_ID")).AsInt64Def(-1), 0) << i;
    Close("测试进货单");
}

TEST_F(BillForm, LogisticsCollectionEditorsFollowTheirCheckBox) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    auto* company = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edMaterialFlowCompany"));
    auto* money = qobject_cast<QLineEdit*>(f->GetFormControl("edMaterialFlowMoney"));
    ASSERT_TRUE(company && money);
    // Items hidden by the bill type (payment) leave no gap in the header; the discount
    // item follows the detail discount column, which this bill shows.
    auto* grid = qobject_cast<QGridLayout*>(f->lcBill->layout());
    f->UpdateBatchColumnStates();
    // The header places as many items a row as its width takes.
    int perRow = 1;
    // Items take two grid columns each, the label and the editor, so an item's place in its row is
    // the column divided by two: column 5 belongs to the third item. Entries spanning several
    // columns are passed over, as they do not tell how many items fit.
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, col = 0, rows = 0, cols = 0;
        grid->getItemPosition(i, &row, &col, &rows, &cols);
        if (cols == 1) perRow = std::max(perRow, col / 2 + 1);
    }
    // Numbers the places row by row. With three items a row, row 1 and column 3 give place 4.
    // Neighbours differ by one even when the second begins a new row, so a gap left by a hidden
    // item shows up whatever the width.
    auto slot = [&](const char* editor) {
        int row = 0, col = 0, rows = 0, cols = 0;
        grid->getItemPosition(grid->indexOf(f->GetFormControl(editor)), &row, &col, &rows, &cols);
        return row * perRow + col / 2;
    };
    ASSERT_FALSE(f->GetFormControl("edDiscRate")->isHidden());
    EXPECT_EQ(slot("edDiscRate"), slot("edTotalMoney") + 1);
    EXPECT_EQ(slot("edOtherFeePartner"), slot("edDiscRate") + 1);
    EXPECT_EQ(slot("edMaterialFlowMoney"), slot("edMaterialFlowCompany") + 1);
    EXPECT_FALSE(f->ckEnableMaterialFlow->isChecked());
    EXPECT_FALSE(company->isEnabled());
    EXPECT_FALSE(money->isEnabled());

    f->ckEnableMaterialFlow->setChecked(true);
    EXPECT_TRUE(company->isEnabled());
    EXPECT_TRUE(money->isEnabled());
    company->setText(QString::fromUtf8("顺达"));
    company->DoButtonClick(1);
    EXPECT_EQ(company->text().toStdString(), "顺达物流");
    money->setText("12.5");
    emit money->editingFinished();
    EXPECT_EQ(f->cdsBill.Value("MATERIALFLOWCOMPANY_ID").AsInt64Def(0), 10801);
    EXPECT_EQ(f->cdsBill.Value("MATERIALFLOWMONEY").AsString(), "12.5");

    // A bill that collects shows the box checked when it is filled.
    f->ckEnableMaterialFlow->blockSignals(true);
    // Signals are blocked so that unchecking does not run its handler, which would clear company
    // and money. The bill thus still collects while the box is wrong, and filling the form must
    // put the box right.
    f->ckEnableMaterialFlow->setChecked(false);
    f->ckEnableMaterialFlow->blockSignals(false);
    f->AfterFillBillData();
    EXPECT_TRUE(f->ckEnableMaterialFlow->isChecked());
    EXPECT_TRUE(company->isEnabled());

    // Unchecked: nothing is collected any more.
    f->ckEnableMaterialFlow->setChecked(false);
    EXPECT_FALSE(company->isEnabled());
    EXPECT_FALSE(money->isEnabled());
    // The company becomes null and the money zero, not just disabled, so a collection switched off
    // cannot be saved with the bill.
    EXPECT_TRUE(f->cdsBill.IsNull("MATERIALFLOWCOMPANY_ID"));
    EXPECT_EQ(f->cdsBill.Value("MATERIALFLOWMONEY").AsDouble(), 0.0);
    EXPECT_TRUE(company->text().isEmpty());

    // Saved with a collection, the bill opens again with the box checked.
    f->ckEnableMaterialFlow->setChecked(true);
    company->setText(QString::fromUtf8("顺达"));
    company->DoButtonClick(1);
    money->setText("30");
    emit money->editingFinished();
    f->AddDetailGoods("~10301~", 1);
    auto* op = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edOperator"));
    op->setText("LS");
    op->DoButtonClick(1);
    EXPECT_EQ(op->text().toStdString(), "李四");
    f->GetBillAction()->SaveBill();
    // The id is read before a new bill takes its place in the handler, since it is needed to open
    // the saved bill again.
    const int64_t id = f->GetBillAction()->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    // The new bill clears the box first, so the check mark seen after opening comes from the
    // stored bill.
    EXPECT_FALSE(f->ckEnableMaterialFlow->isChecked());
    f->GetBillAction()->OpenBill(id, false);
    w->c.answer = nullptr;
    EXPECT_TRUE(f->ckEnableMaterialFlow->isChecked());
    EXPECT_EQ(company->text().toStdString(), "顺达物流");
    EXPECT_EQ(money->text().toStdString(), "30.00");
    Close("测试进货单");
}

TEST_F(BillForm, FactoryIsALookupColumnOfTheFactorySelectorAndTheSecondRemarkIsKept) {
    auto* f = Open();
    ASSERT_NE(f, nullptr);
    auto* m = f->GetBillGrid()->model();
    // The general series: no factory, no help unit; batch and area start hidden (tag 1).
    const int factory = f->GetGridColumnByName("cvBillDetailFactory");
    const int area = f->GetGridColumnByName("cvBillDetailArea");
    const int helpUnit = f->GetGridColumnByName("cvBillDetailHelpUnit");
    ASSERT_GE(helpUnit, 0);
    EXPECT_TRUE(f->GetBillGrid()->isColumnHidden(factory));
    EXPECT_TRUE(f->GetBillGrid()->isColumnHidden(helpUnit));
    // The header's user role holds the column's tag. It is read through the model here, so
    // SetColumnTag can be seen to change it.
    EXPECT_EQ(m->headerData(area, Qt::Horizontal, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(m->headerData(factory, Qt::Horizontal, Qt::UserRole).toInt(), 1);
    f->SetColumnTag(area, 0);
    EXPECT_EQ(m->headerData(area, Qt::Horizontal, Qt::UserRole).toInt(), 0);

    // The factory column's editor is the factory lookup; the chosen id goes into FACTORYID.
    auto* lookup = qobject_cast<TkzBaseInfoColumnDelegate*>(f->GetBillGrid()->itemDelegateForColumn(factory));
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(lookup->Properties().SelectType, stFactory);
    EXPECT_EQ(lookup->Properties().DisplayField, "NAME_");
    f->AddDetailGoods("~10301~", 1);
    data::DataTable& d = f->cdsBillDetail;
    const QModelIndex cell = m->index(0, factory);
    // The row came with the goods' factory; the editor starts on it and clears it.
    QWidget* editor = lookup->createEditor(f->GetBillGrid()->viewport(), QStyleOptionViewItem(), cell);
    // The editor is created by calling the delegate directly, because the column is hidden and the
    // view would not open it. The test therefore owns the editor and deletes it after each use.
    auto* edit = qobject_cast<TkzBaseInfoEdit*>(editor);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->EditValue().AsInt64Def(0), 10901);
    // An empty value must arrive as null in FACTORYID, and the cell then shows nothing. The second
    // editor starts from that null and puts the id back, so both directions are covered.
    edit->SetEditValue(Variant());
    lookup->setModelData(editor, m, cell);
    delete editor;
    d.MoveTo(0);
    EXPECT_TRUE(d.IsNull("FACTORYID"));
    EXPECT_EQ(m->data(cell, Qt::DisplayRole).toString(), QString());
    editor = lookup->createEditor(f->GetBillGrid()->viewport(), QStyleOptionViewItem(), cell);
    EXPECT_TRUE(qobject_cast<TkzBaseInfoEdit*>(editor)->EditValue().IsEmptyOrNull());
    qobject_cast<TkzBaseInfoEdit*>(editor)->SetEditValue(Variant(int64_t(10901)));
    lookup->setModelData(editor, m, cell);
    delete editor;
    d.MoveTo(0);
    EXPECT_EQ(d.Value("FACTORYID").AsInt64Def(0), 10901);
    EXPECT_EQ(m->data(cell, Qt::DisplayRole).toString().toStdString(), "广州食品厂");
    // A window that puts its own model on the grid gets the plain editor in that column.
    QStandardItemModel own(1, factory + 1);
    // The lookup depends on the form's own model. With another model behind the index the delegate
    // has to fall back to an ordinary editor instead of offering a lookup.
    editor = lookup->createEditor(f->GetBillGrid()->viewport(), QStyleOptionViewItem(), own.index(0, factory));
    EXPECT_EQ(qobject_cast<TkzBaseInfoEdit*>(editor), nullptr);
    delete editor;
    // A text that is no id is refused; the factory stays.
    EXPECT_FALSE(m->setData(cell, QString::fromUtf8("广州"), Qt::EditRole));
    // The cell takes an id, not a name, even though it shows the name. The refused text leaves the
    // factory chosen before.
    EXPECT_TRUE(Said("“广州”不是有效的厂商！"));
    d.MoveTo(0);
    EXPECT_EQ(d.Value("FACTORYID").AsInt64Def(0), 10901);

    // "备注二": its hint follows its text, and the bill keeps it through save and open.
    auto* remark2 = qobject_cast<QLineEdit*>(f->GetFormControl("edRemark2"));
    ASSERT_NE(remark2, nullptr);
    EXPECT_EQ(f->FindLayoutItemOf(remark2)->text().toStdString(), "备注二");
    EXPECT_TRUE(remark2->isEnabled());
    remark2->setText(QString::fromUtf8("周五前送到后门"));
    // Leaving the field both stores the text and sets the hint, so a remark longer than the field
    // can be read in full.
    emit remark2->editingFinished();
    EXPECT_EQ(remark2->toolTip().toStdString(), "周五前送到后门");
    EXPECT_EQ(f->cdsBill.Value("REMARK2").AsString(), "周五前送到后门");
    auto* op = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edOperator"));
    op->setText("LS");
    op->DoButtonClick(1);
    f->GetBillAction()->SaveBill();
    const int64_t id = f->GetBillAction()->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    // The remark has to be gone in the new bill, so the text and hint seen after opening the saved
    // one come from the server.
    EXPECT_TRUE(remark2->text().isEmpty());
    f->GetBillAction()->OpenBill(id, false);
    w->c.answer = nullptr;
    EXPECT_EQ(remark2->text().toStdString(), "周五前送到后门");
    EXPECT_EQ(remark2->toolTip().toStdString(), "周五前送到后门");
    Close("测试进货单");
}

TEST_F(BillForm, PaymentBoxSplitsTheAmountWithIdsOfOneBlockTheHeaderFollowsAndLoadedAmountsAreNotClipped) {
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    auto* f = OpenForm<TqxBillActionForm>("测试销售单");
    ASSERT_NE(f, nullptr);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    ASSERT_TRUE(f->GetBillAction()->NewBill());
    w->c.answer = nullptr;
    TqxPaymentBox* box = f->edBillPayment;
    QDoubleSpinBox* fast = f->edBillPaymentFast;
    ASSERT_TRUE(box && fast);
    EXPECT_FALSE(box->isHidden());
    EXPECT_EQ(f->FindLayoutItemOf(box)->text().toStdString(), "支付方式");
    auto* curMoney = qobject_cast<QLineEdit*>(f->GetFormControl("edCurMoney"));
    ASSERT_NE(curMoney, nullptr);
    EXPECT_FALSE(curMoney->isHidden());
    data::DataTable& p = f->cdsBillPayment;
    ASSERT_TRUE(p.Active());
    auto money = [&](double v) { return FormatFloat(ClientConfig().MoneyFormat, v); };

    // Two of the three payment types in use: the rows take the first ids of one block of three.
    TfmPaymentTypeEditor::Presenter = [](TfmPaymentTypeEditor& e) {
        // The presenter replaces the payment window: it enters two amounts, presses OK and answers
        // true. It is a static member, so it has to be taken out again after the click or it would
        // serve other tests too.
        e.Model().SetTotal(1, 10);
        e.Model().SetTotal(2, 2.5);
        e.OkClick();
        return true;
    };
    // Three payment types are in use, so three ids are reserved at once: before + 1 to before + 3.
    // The two rows take the first two, the third goes unused, and the id drawn afterwards is
    // before + 4.
    const int64_t before = Framework().GetId();
    box->DoButtonClick();
    const int64_t after = Framework().GetId();
    TfmPaymentTypeEditor::Presenter = nullptr;
    ASSERT_EQ(p.RecordCount(), 2);
    std::vector<int64_t> ids;
    for (int i = 0; i < p.RecordCount(); ++i) ids.push_back(p.RowValues(i).at(static_cast<size_t>(p.FindField("ID_"))).AsInt64());
    // The order of the rows in the table is not what is being tested, so the ids are sorted before
    // they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int64_t>{before + 1, before + 2}));
    EXPECT_EQ(after, before + 4);
    // The header's amount is the sum of the split, 10 and 2.5, and the text field and the fast
    // edit both follow it.
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsDouble(), 12.5);
    EXPECT_EQ(curMoney->text().toStdString(), money(12.5));
    EXPECT_DOUBLE_EQ(fast->value(), 12.5);
    EXPECT_EQ(box->Hint(), "现金 ￥10.00\r银行转账 ￥2.50");

    // 100 typed into the fast edit: one row of the default type, from a new block.
    fast->setValue(100);
    // Typing an amount into the fast edit replaces the split of two rows with a single one. Its id
    // is larger than the one drawn above, so no id of the replaced rows is used again.
    box->DoFastEditValueChanged();
    ASSERT_EQ(p.RecordCount(), 1);
    p.First();
    EXPECT_EQ(p.Value("PAYMENTTYPE_ID").AsInt64(), 1);
    EXPECT_EQ(p.Value("MONEY").AsDouble(), 100.0);
    EXPECT_GT(p.Value("ID_").AsInt64(), after);
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsDouble(), 100.0);
    EXPECT_EQ(curMoney->text().toStdString(), money(100));

    // Saved and opened again: the split comes back with the bill.
    f->GetBillDataObject()->SetBillValue("PARTNER_ID", Variant(int64_t(10407)));
    f->GetBillDataObject()->SetBillValue("DESTSTOREHOUSE_ID", Variant(int64_t(1)));
    f->AddDetailGoods("~10301~", 1);
    auto* op = qobject_cast<TkzDBBaseInfoEdit*>(f->GetFormControl("edOperator"));
    op->setText("LS");
    op->DoButtonClick(1);
    // Noted before the save, so the row read back later can be recognised as the same one and not
    // as one created on opening.
    const int64_t rowId = p.Value("ID_").AsInt64();
    w->c.answer = [](const TqxDialogRequest&) { return pdrYes; };
    f->GetBillAction()->SaveBill();
    const int64_t billId = f->GetBillAction()->BillId;
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    // The new bill must empty the payments first, otherwise the old split could be taken for one
    // loaded with the bill.
    EXPECT_EQ(p.RecordCount(), 0);
    EXPECT_EQ(box->Text(), "");
    f->GetBillAction()->OpenBill(billId, false);
    w->c.answer = nullptr;
    ASSERT_EQ(p.RecordCount(), 1);
    p.First();
    EXPECT_EQ(p.Value("ID_").AsInt64(), rowId);
    EXPECT_EQ(box->Text(), "现金 ￥100.00");
    EXPECT_EQ(curMoney->text().toStdString(), money(100));

    // Filling lifts the fast edit's limits and puts them back; a stored amount
    // beyond them is shown as it is and stays in the header.
    fast->setRange(0, 1000);
    // While the form is filled the limits are as wide as a double allows, since a spin box cuts a
    // value to its limits and would then pass the changed amount on to the bill.
    f->BeforeFillBillData();
    EXPECT_EQ(fast->minimum(), -std::numeric_limits<double>::max());
    EXPECT_EQ(fast->maximum(), std::numeric_limits<double>::max());
    f->cdsBill.Edit();
    f->cdsBill.SetValue("CURMONEY", Variant(Currency::FromDouble(5000)));
    f->AfterFillBillData();
    EXPECT_EQ(fast->minimum(), 0.0);
    // Putting back a maximum of 1000 would normally cut 5000 down to it, so the value is read
    // after the limits have been handled.
    EXPECT_DOUBLE_EQ(fast->value(), 5000);
    // Leaving the field without typing must not write anything back: the header keeps 5000 and the
    // payments stay at one row.
    emit fast->editingFinished();
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsDouble(), 5000.0);
    EXPECT_EQ(p.RecordCount(), 1);
    // Without a fill before, the limits stay as they are.
    fast->setRange(0, 6000);
    // There are no limits put aside at this point. Restoring old ones anyway would bring back an
    // earlier maximum in place of the 6000 just set.
    f->AfterFillBillData();
    EXPECT_EQ(fast->maximum(), 6000.0);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    EXPECT_TRUE(f->GetBillAction()->NewBill());
    w->c.answer = nullptr;
    Close("测试销售单");
}

// ---- tree query form ----

// An amount of sixteen figures typed into the fast edit: the header and the
// payment row take it to the last cent, and the box lists it so.
TEST_F(BillForm, PaymentFastEditKeepsEveryFigureOfATypedAmount) {
    if (!Framework().Modules().ModuleLoaded(mtBill)) Framework().Modules().LoadModule(mtBill);
    auto* f = OpenForm<TqxBillActionForm>("测试销售单");
    ASSERT_NE(f, nullptr);
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    ASSERT_TRUE(f->GetBillAction()->NewBill());
    w->c.answer = nullptr;
    QDoubleSpinBox* fast = f->edBillPaymentFast;
    ASSERT_NE(fast, nullptr);
    fast->setFocus();
    fast->selectAll();
    for (QChar ch : QString("12345678901234.56")) {
        // For digits and the point the character code equals the Qt key code, so one loop can type
        // the whole text. The characters go in singly because the path from the keys to the stored
        // amount is what is tested.
        QKeyEvent press(QEvent::KeyPress, ch.unicode(), Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(fast, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(fast, &enter);
    QCoreApplication::processEvents();
    const std::string exact = "12345678901234.56";
    // Compared as text, so the check itself does no rounding. With sixteen figures an amount is at
    // the edge of what a double holds exactly, and each conversion on the way could change the
    // last cent.
    EXPECT_EQ(f->cdsBill.Value("CURMONEY").AsCurrency().ToString(), exact);
    data::DataTable& p = f->cdsBillPayment;
    ASSERT_EQ(p.RecordCount(), 1);
    EXPECT_EQ(p.RowValues(0).at(static_cast<size_t>(p.FindField("MONEY"))).AsCurrency().ToString(), exact);
    EXPECT_EQ(f->edBillPayment->Text(), "现金 ￥12345678901234.56");
    EXPECT_EQ(fast->text().toStdString(), "12345678901234.56");
    w->c.answer = [](const TqxDialogRequest&) { return pdrNo; };
    // The bill holds unsaved payments, so closing may ask about them. The No is therefore taken
    // out only after the close.
    Close("测试销售单");
    w->c.answer = nullptr;
}

TEST(TreeQueryRules, TopClassesOfParentZeroNullOrMinusOneHangUnderTheRoot) {
    data::DataTable t("cdsTree");
    t.AddField("ID_", data::DataType::Int64);
    t.AddField("PARENTID", data::DataType::Int64);
    t.AddField("NAME_", data::DataType::String, 20);
    t.Open();
    // Rows 10, 11 and 12 are the three ways a top class can be stored, with parent 0, null or -1.
    // Row 13 has a real parent and must stay under it. The root itself names a parent that is not
    // in the table and must not be hung under itself.
    for (auto [id, parent] : std::vector<std::pair<int64_t, Variant>>{{-1, Variant(int64_t(1))},
                                                                       {10, Variant(int64_t(0))},
                                                                       {11, Variant::Null()},
                                                                       {12, Variant(int64_t(-1))},
                                                                       {13, Variant(int64_t(10))}})
        t.AppendRecord({Variant(id), parent, Variant(std::string("c") + std::to_string(id))});
    // Appending has left changes in the table. They are cleared here, so a change found at the end
    // could only come from the function under test.
    t.ClearDelta();
    // Put on the fourth row so that the last checks can show that the function went through the
    // table and came back to the same place.
    t.MoveTo(3);
    HangTopClassesUnderRoot(t);
    ui::DBTreeList tree;
    tree.SetTable(&t);
    tree.RefreshNodes();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(tree.NodeOfKey(Variant(int64_t(-1))), root);
    for (int64_t id : {10, 11, 12}) EXPECT_EQ(tree.NodeOfKey(Variant(id))->parent(), root) << id;
    EXPECT_EQ(tree.NodeOfKey(Variant(int64_t(13)))->parent(), tree.NodeOfKey(Variant(int64_t(10))));
    EXPECT_EQ(t.RecNo(), 3);
    EXPECT_FALSE(t.HasDelta());
}

TEST_F(SuperForms, TreeQueryDescendsIntoAClassRowAndBackspaceClimbsBack) {
    auto* f = OpenForm<TfmTreeQuery>("测试类别报表");
    ASSERT_NE(f, nullptr);
    // The root stands for all classes; the top classes hang under it.
    ASSERT_EQ(f->TypeTree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = f->TypeTree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "所有类别");
    ASSERT_NE(f->TypeTree->NodeOfKey(Variant(int64_t(10206))), nullptr);
    EXPECT_EQ(f->TypeTree->NodeOfKey(Variant(int64_t(10206)))->parent(), root);
    ASSERT_TRUE(f->TypeTree->FocusKey(Variant(int64_t(10206))));
    // A node shows picture 12 when it is focused or expanded and 11 otherwise. 10206 is focused,
    // the root is expanded, and 10204 is neither.
    EXPECT_EQ(f->NodeImageIndex(f->TypeTree->NodeOfKey(Variant(int64_t(10206)))), 12);
    EXPECT_EQ(f->NodeImageIndex(root), 12) << "expanded";
    EXPECT_EQ(f->NodeImageIndex(f->TypeTree->NodeOfKey(Variant(int64_t(10204)))), 11);
    f->edBeginDate->setDate(QDate(2026, 1, 1));
    f->edEndDate->setDate(QDate(2026, 1, 31));
    // Gathers the parameters of the last query by name, so each step can check what it sent
    // without depending on their order.
    auto sent = [&] {
        std::map<std::string, Variant> m;
        for (const auto& p : TqxQueryParamList{f->Handler()->QueryDataAdapter()->GetDataCall().Param("AParamList")}.Items())
            m[p.ParamName] = p.ParamValue;
        return m;
    };

    // At the root: one bold class row, the class the demo's sales lie in.
    ASSERT_TRUE(f->TypeTree->FocusKey(Variant(int64_t(-1))));
    // The query takes its class from the focused node of the tree. At the root that is -1, and the
    // answer holds classes instead of goods. The keyword is sent as null because its page is not
    // the one shown.
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    ASSERT_EQ(f->cdsQuery.RecordCount(), 1);
    EXPECT_EQ(f->cdsQuery.Value("OBJECTID").AsInt64(), 10206);
    EXPECT_EQ(sent()["TREE_ID"].AsInt64(), -1);
    EXPECT_EQ(sent()["LineMode"].AsInt64(), 0);
    EXPECT_TRUE(sent()["QueryStr"].IsEmptyOrNull());
    EXPECT_TRUE(f->gdQuery->model()->index(0, 1).data(Qt::FontRole).value<QFont>().bold());

    // A right double click does nothing; a left one descends into the class.
    f->gdQuery->FocusRow(0);
    f->cvQueryCellDblClick(Qt::RightButton);
    EXPECT_EQ(f->TypeTree->FocusedKey().AsInt64(), -1);
    f->cvQueryCellDblClick(Qt::LeftButton);
    // Descending moves the focus in the tree and queries again at once, so the parameters sent
    // already carry the new class.
    EXPECT_EQ(f->TypeTree->FocusedKey().AsInt64(), 10206);
    EXPECT_EQ(sent()["TREE_ID"].AsInt64(), 10206);
    ASSERT_GT(f->cdsQuery.RecordCount(), 0);
    // A class row is recognised by a mark in ISTYPE. Inside this class the rows are goods, so the
    // mark is empty and none of them is bold.
    for (int r = 0; r < f->gdQuery->FilteredCount(); ++r) {
        EXPECT_TRUE(text::Trim(f->gdQuery->Model().Value(r, "ISTYPE").AsStringDef("")).empty());
        EXPECT_FALSE(f->gdQuery->model()->index(r, 1).data(Qt::FontRole).value<QFont>().bold());
    }

    // Backspace climbs to the root, the class just left selected; at the top nothing happens.
    f->gdQuery->FocusRow(f->gdQuery->FilteredCount() - 1);
    // The focus is on the last row beforehand, so landing on the row of class 10206 shows that the
    // form looks for the class it has just left and does not keep a row number.
    Key(f->gdQuery, Qt::Key_Backspace);
    EXPECT_EQ(f->TypeTree->FocusedKey().AsInt64(), -1);
    EXPECT_EQ(f->gdQuery->FocusedValue("OBJECTID").AsInt64(), 10206);
    EXPECT_EQ(sent()["TREE_ID"].AsInt64(), -1);
    // The result is closed first, so it would be active again if Backspace at the root had started
    // a query.
    f->cdsQuery.Close();
    f->gdQuery->RefreshRows();
    Key(f->gdQuery, Qt::Key_Backspace);
    EXPECT_FALSE(f->cdsQuery.Active()) << "no query at the top";
    EXPECT_EQ(f->TypeTree->FocusedKey().AsInt64(), -1);

    // Line mode queries at once; the keyword page sends its text.
    f->findChild<QRadioButton*>("rbLineMode")->click();
    // The result was still closed from the step before, so its being active shows that the click
    // on the mode queried without the query button.
    ASSERT_TRUE(f->cdsQuery.Active());
    EXPECT_EQ(sent()["LineMode"].AsInt64(), 1);
    f->pcType->setCurrentIndex(1);
    f->edQueryStr->setText("可乐");
    ASSERT_TRUE(f->ExecuteAction(f->actQuery));
    EXPECT_EQ(sent()["QueryStr"].AsString(), "可乐");
    f->pcType->setCurrentIndex(0);
    f->findChild<QRadioButton*>("rbTreeMode")->click();

    // A class row in a result without "ObjectId": the message names the result.
    f->cdsQuery.Close();
    // Builds a result that lacks the id column but has one row marked as a class. Such a row
    // cannot be descended into, and the error has to name the stored procedure, as that is where
    // the column is missing.
    f->cdsQuery.SetFields({});
    f->cdsQuery.AddField("ISTYPE", data::DataType::String, 4);
    f->cdsQuery.Open();
    f->cdsQuery.AppendRecord({Variant(std::string("类"))});
    f->gdQuery->RefreshRows();
    try {
        f->DescendIntoClass();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "存贮过程 \"P_REPORT_SALE_GOODS\" 中没有使用 \"ObjectId\" 参数作为每行的ID!");
    }
    Close("测试类别报表");
}


}  // namespace
