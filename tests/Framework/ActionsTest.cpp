// Actions through the real host against one real qxServer: test plug-ins load
// (or are refused), the administrator saves a menu, an employee with a few
// permission rows logs in and sees only what he may run; actions open as tabs or
// dialogs, refusals are told, and closing may be refused by a window.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>

#include "ClientTestSupport.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxEditStyles.h"
#include "qxFbAttachment.h"
#include "qxFbStatement.h"
#include "qxFormActions.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxMenuController.h"
#include "qxRemoteService.h"
#include "qxServerCoreLib_Intf.h"
#include "qxClient.h"
#include "qxText.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";
// The same id is used for the permission rows, the written configuration, the login and the action
// history, so they must change together.
constexpr int64_t kEmployee = 10001;

// The entries cover the cases of the menu builder: an item without NodeId gets tag 0, the item
// with an unregistered action gets no entry, and the second menu holds nothing but a forbidden
// action and is therefore hidden.
const char* kMenu = R"(<?xml version="1.0" encoding="UTF-8"?>
<Menus>
  <Menu DisplayName="基础资料">
    <Item DisplayName="测试表单" ActionName="测试表单" NodeId="101"/>
    <Item DisplayName="测试第二表单" ActionName="测试第二表单" NodeId="105"/>
    <Item DisplayName="测试对话框" ActionName="测试对话框" NodeId="102" BeginGroup="1"/>
    <Item DisplayName="测试命令" ActionName="测试命令"/>
    <Item DisplayName="未注册" ActionName="没有这个功能" NodeId="104"/>
  </Menu>
  <Menu DisplayName="禁用菜单">
    <Item DisplayName="测试禁用" ActionName="测试禁用" NodeId="201"/>
  </Menu>
</Menus>)";

// The employee's permission rows, placed in the server's copy of the demo database.
void GrantEmployee(test::ServerRoot& root) {
    // The rows go straight into the database file of the server's copy, not through a service.
    fb::Attachment att;
    fb::ConnectionParams p;
    p.database = (root.server / "Data/Demo.QDB").string();
    att.Attach(p);
    fb::Transaction tr(att);
    tr.Start();
    // only these rows: the demo gives its employees every right
    for (const char* sql : {"delete from PERMIT where USER_ID = :U", "delete from USERPERMIT where USERID = :U"}) {
        fb::Statement del(tr, sql);
        del.Set("U", Variant(kEmployee));
        del.Execute();
    }
    // The four rows take the ids 990001 to 990004.
    int64_t id = 990001;
    // Flags are bits in the order of the action's permit types. 5 is binary 101, so 910001 gets
    // ptDo and ptEdit but not ptNew; 1 gives ptDo alone. 910004 is left out on purpose, which
    // makes it the forbidden action.
    for (auto [action, flags] : {std::pair<int64_t, int64_t>{910001, 5}, {910002, 1}, {910003, 1}, {910005, 1}}) {
        fb::Statement st(tr,
                         "insert into PERMIT (ID_, USER_ID, ACTIONID, OWNER_TYPE, PERMITFLAGS) "
                         "values (:I, :U, :A, 0, :F)");
        st.Set("I", Variant(id++));
        st.Set("U", Variant(kEmployee));
        st.Set("A", Variant(action));
        st.Set("F", Variant(flags));
        st.Execute();
    }
    tr.Commit();
}

template <class F>
F Export(const char* path, const char* name) {
    // RTLD_NOLOAD finds a library only if it is already in the process, so the counters read are
    // those of the copy the host loaded. A plug-in that was never loaded gives null, which callers
    // must check.
    void* h = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    return h ? reinterpret_cast<F>(::dlsym(h, name)) : nullptr;
}

// Members are built in order and destroyed in reverse, so the server is up before the client setup
// and outlives it. The constructor's steps depend on each other: plug-ins load, the menu is saved,
// the employee logs in, and then the menu is built.
struct World {
    test::RunningServer env{GrantEmployee};
    test::ClientSetup c{test::ClientSetup::Both};
    ui::BarListItem* windows = nullptr;
    std::vector<std::string> loadErrors;
    World() {
        c.WriteConfig("127.0.0.1", env.server.Port(), kDemo, env.server.AssistPort(), kEmployee);
        c.Init();
        LoginObject();
        // The program's own first menu and first page, both fixed.
        QMenu* system = c.window.menuBar()->addMenu(QString::fromUtf8("系统"));
        system->menuAction()->setProperty("tag", 1);
        // This page takes index 0, so action tabs start at 1 and are always one ahead of their
        // position in the window list.
        c.pages->addTab(new QWidget, QString::fromUtf8("首页"));
        windows = new ui::BarListItem(system->addMenu(QString::fromUtf8("窗口列表")), &c.window);
        ActionController().SetWindowList(windows);
        // The good library must come before the duplicate one, or 910001 would belong to the wrong
        // action. The refusals are collected in this same order and later compared by position.
        for (const char* path : {QX_ACT_GOOD, QX_ACT_OTHER, QX_ACT_NOEXPORT, QX_ACT_DUPLICATE, QX_ACT_THROWS}) {
            try {
                c.host.LoadModule(path);
                loaded.push_back(path);
            } catch (const plugins::EPluginError& e) {
                loadErrors.push_back(e.what());
            }
        }
        // The administrator uses a channel of his own, so the menu is stored without touching the
        // login object that the employee uses next.
        remoting::ClientOptions o;
        o.port = env.server.Port();
        auto ch = std::make_shared<remoting::ClientChannel>(o);
        std::string error;
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("0", "", kDemo, error)) << error;
        services::CoqxService::Create(ch)->SaveMenuData("", "", kMenu);
        auto& login = LoginObject();
        login.LoginInfo().UserId = kEmployee;
        login.LoginInfo().Password = "123";
        loggedIn = login.TryLogin(error);
        EXPECT_TRUE(loggedIn) << error;
        // This comes last because entries depend on the registered actions, on the saved menu and
        // on the rights of the user who has logged in.
        MenuController().BuildUI();
    }
    // Although declared below the constructor, both members are initialised before its body runs,
    // so the body can fill them.
    std::vector<std::string> loaded;
    bool loggedIn = false;
};

// One world serves the whole suite, so open tabs, recorded dialogs and run counts carry over from
// test to test. Tests therefore measure against a count taken at their start or bring the state
// they need about themselves.
World* w = nullptr;

class Actions : public ::testing::Test {
protected:
    static void SetUpTestSuite() { w = new World; }
    static void TearDownTestSuite() {
        delete w;
        w = nullptr;
    }
    // With no dialog recorded the answer is empty, so a missing message fails the comparison
    // instead of calling back() on an empty list.
    static std::string LastTip() { return w->c.dialogs.empty() ? std::string() : w->c.dialogs.back().Text; }
    static QStringList WindowItems() { return w->windows->Items(); }
};

}  // namespace

TEST_F(Actions, PluginsLoadThroughTheHostAndBadOnesAreListed) {
    struct Case {
        const char* path;
        const char* error;  // part of the listed error; null: loads
    } cases[] = {
        {QX_ACT_GOOD, nullptr},
        {QX_ACT_OTHER, "版本4.9.0.1"},
        {QX_ACT_NOEXPORT, "不是有效的插件模块"},
        {QX_ACT_DUPLICATE, nullptr},
        {QX_ACT_THROWS, "测试模块不能启动"},
    };
    // This index moves on only for cases that expect an error. Of the five cases three do, so it
    // ends at 3.
    size_t error = 0;
    for (auto& c : cases) {
        if (c.error) {
            ASSERT_LT(error, w->loadErrors.size()) << c.path;
            EXPECT_NE(w->loadErrors[error].find(c.error), std::string::npos) << w->loadErrors[error];
            EXPECT_EQ(w->c.host.Errors()[error], w->loadErrors[error]) << "the host lists it";
            ++error;
        } else {
            EXPECT_NE(std::find(w->loaded.begin(), w->loaded.end(), c.path), w->loaded.end()) << c.path;
        }
    }
    // Equality here catches a library that was refused although its case expects it to load.
    EXPECT_EQ(w->loadErrors.size(), error);
    auto& r = ActionRepository();
    for (int64_t id : {910001, 910002, 910003, 910004, 910005, 910101}) {
        auto* d = r.GetActionProperties(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->ModuleType, mtRepair) << id;
        EXPECT_NE(d->ModuleController(), nullptr) << id;
    }
    // The duplicate id kept the first registration; its caption is unknown.
    EXPECT_EQ(r.GetActionName(910001), "测试表单");
    // A caption that is not registered answers -1.
    EXPECT_EQ(r.GetActionId("重复的功能"), -1);
    EXPECT_EQ(r.GetActionId("测试表单"), 910001) << "captions are found without regard to case";
    auto* form = r.GetActionProperties(910001);
    ASSERT_EQ(form->PermitTypes().GetTypeCount(), 3);
    EXPECT_EQ(form->PermitTypes().GetType(2), ptEdit);
    // TestCommand declares no permit types of its own, yet ptDo is there.
    EXPECT_TRUE(r.GetActionProperties(910003)->PermitTypes().FindType(ptDo));

    const fs::path list = w->c.dir / "actions.txt";
    r.ExportActionList(list.string());
    const std::string text = test::ReadFile(list);
    // The list is written in GBK with CRLF line ends, so the UTF-8 caption is converted before the
    // search.
    EXPECT_NE(text.find("910001=" + text::Utf8ToGbk("测试表单") + "\r\n"), std::string::npos);
    EXPECT_LT(text.find("910001="), text.find("910101="));
}

TEST_F(Actions, EmployeeSeesOnlyRegisteredActionsHeMayRun) {
    ASSERT_TRUE(w->loggedIn);
    // This matches the four rows GrantEmployee inserted, after the employee's earlier ones were
    // deleted.
    EXPECT_EQ(PermitController().GetPermitCount(), 4);
    const QList<QAction*> top = w->c.window.menuBar()->actions();
    // The fixed system menu stays in front of the two menus from kMenu. The hidden one is counted
    // too, since it is present but not visible.
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0]->text(), QString::fromUtf8("系统"));
    EXPECT_EQ(top[1]->text(), QString::fromUtf8("基础资料"));
    EXPECT_TRUE(top[1]->isVisible());
    EXPECT_FALSE(top[2]->isVisible()) << "a sub-menu whose actions are all forbidden is hidden";

    std::map<QString, QAction*> items;
    for (QAction* a : top[1]->menu()->actions())
        if (!a->isSeparator()) items[a->text()] = a;
    // The first menu has five items, and the one without a registered action is dropped.
    EXPECT_EQ(items.size(), 4u) << "an unregistered action has no entry";
    EXPECT_EQ(items[QString::fromUtf8("测试表单")]->property("tag").toLongLong(), 101);
    EXPECT_EQ(items[QString::fromUtf8("测试命令")]->property("tag").toLongLong(), 0);
    for (auto& [text, a] : items) EXPECT_TRUE(a->isVisible()) << text.toStdString();
    EXPECT_EQ(MenuController().GetTagByActionName("测试对话框"), 102);

    // Without "查看成本" the cost styles show stars; other rights take their defaults.
    EXPECT_EQ(Framework().GetEditStyle("StyleCostPrice").DisplayFormat.toStdString(), "***");
    EXPECT_FALSE(UserPermit().GetViewCost());
    EXPECT_TRUE(UserPermit().GetViewOtherBill());
    EXPECT_FALSE(UserPermit().GetOnlyMyPartner());
    auto& permit = PermitController().GetActionPermit(910001);
    EXPECT_TRUE(permit.HasPermit(ptDo));
    EXPECT_TRUE(permit.HasPermit(ptEdit));
    EXPECT_FALSE(permit.HasPermit(ptNew));
    EXPECT_FALSE(PermitController().CanDoAction("测试禁用"));
}

// Each refusal must do two things: record its message and throw EAbort to end the caller's work.
// The wording for a forbidden action depends on the entry point, as only ExecuteWithParams names
// the action.
TEST_F(Actions, RefusalsAreToldAndAbortSilently) {
    struct Case {
        std::function<void()> run;
        std::string tip;
    } cases[] = {
        {[] { ActionController().ExecuteAction("没有这个功能"); }, "该功能(没有这个功能)在此版本中不能使用！"},
        {[] { ActionController().ExecuteAction("测试禁用"); }, "您无权限执行此功能，请与管理员联系！"},
        {[] { ActionController().ExecuteWithParams("测试禁用", TqxParams()); }, "您无权执行此功能！<测试禁用>"},
        {[] { ActionController().ExecuteWithParams("没有这个功能", TqxParams()); },
         "该功能(没有这个功能)在此版本中不能使用！"},
    };
    const int pages = w->c.pages->count();
    for (auto& c : cases) {
        EXPECT_THROW(c.run(), EAbort) << c.tip;
        EXPECT_EQ(LastTip(), c.tip);
    }
    EXPECT_EQ(w->c.pages->count(), pages) << "a refusal opens nothing";
    EXPECT_FALSE(ActionRepository().IsRunning(910004));
}

TEST_F(Actions, FormActionOpensATabOnceAndTakesTheLook) {
    const int pages = w->c.pages->count();
    ASSERT_TRUE(ActionController().ExecuteAction("测试表单"));
    ASSERT_EQ(w->c.pages->count(), pages + 1);
    auto* d = ActionRepository().GetActionProperties(910001);
    ASSERT_TRUE(d->IsRunning());
    EXPECT_EQ(w->c.pages->tabText(pages), QString::fromUtf8("测试表单"));
    EXPECT_EQ(w->c.pages->currentIndex(), pages);
    EXPECT_EQ(ActionController().GetActiveActionName(), "测试表单");
    QWidget* form = d->ActionForm();
    ASSERT_NE(form, nullptr);
    // The look is applied from outside the form, as TestForm never sets this property itself.
    EXPECT_EQ(form->findChild<QObject*>("lblStyled")->property("lookAndFeel").toInt(), ClientConfig().LookAndFeel);
    EXPECT_FALSE(form->findChild<QObject*>("lblOwn")->property("lookAndFeel").isValid()) << "tag 1 keeps its look";

    TqxActionHandler* h = d->ActionHandler();
    // An empty list grants nothing, and one granted type is enough: ptNew is missing here, but
    // ptEdit makes the second call true.
    EXPECT_FALSE(h->HasPermits({}));
    EXPECT_TRUE(h->HasPermits({ptNew, ptEdit}));
    EXPECT_FALSE(h->HasPermit(ptNew));

    // Going back to the first page makes the later index check meaningful, since the tab would
    // otherwise still be in front from the first run.
    w->c.pages->setCurrentIndex(0);
    ASSERT_TRUE(ActionController().ExecuteAction("测试表单"));
    EXPECT_EQ(w->c.pages->count(), pages + 1) << "a second run switches to the tab";
    EXPECT_EQ(w->c.pages->currentIndex(), pages);
    // The same handler pointer shows that the running action was reused and not created again.
    EXPECT_EQ(d->ActionHandler(), h);
    EXPECT_EQ(WindowItems(), QStringList{QString::fromUtf8("测试表单")});
    // The first page is not in the window list, so the tab at index 1 is item 0.
    EXPECT_EQ(w->windows->ItemIndex(), pages - 1);
    // For a look at the window: QX_SCREENSHOT names the picture to write.
    if (const char* shot = std::getenv("QX_SCREENSHOT")) {
        w->c.window.resize(900, 600);
        w->c.window.show();
        QApplication::processEvents();
        w->c.window.grab().save(QString::fromUtf8(shot));
    }
}

TEST_F(Actions, DialogAndCommandActionsAreFreedAfterTheirRun) {
    auto alive = Export<int (*)()>(QX_ACT_GOOD, "qxTestDialogsAlive");
    auto runs = Export<int (*)()>(QX_ACT_GOOD, "qxTestCommandRuns");
    ASSERT_TRUE(alive && runs);
    for (bool accept : {true, false}) {
        // ExecuteAction blocks while the dialog is open, so the answer is queued beforehand and
        // runs inside the dialog's own event loop. Without it the test would hang.
        QTimer::singleShot(0, [accept] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8("测试对话框"));
            accept ? dlg->accept() : dlg->reject();
        });
        const int pages = w->c.pages->count();
        ActionController().ExecuteAction("测试对话框");
        EXPECT_EQ(alive(), 0) << "the dialog action went after closing";
        EXPECT_FALSE(ActionRepository().IsRunning(910002));
        EXPECT_EQ(w->c.pages->count(), pages);
    }
    // A history has to be installed before the command runs for its name to be recorded; it is
    // removed again at the end of the test.
    SetActionHistory(std::make_unique<TqxActionHistory>(nullptr, kEmployee));
    // The counter lives as long as the library, so only the difference counts.
    const int before = runs();
    EXPECT_TRUE(ActionController().ExecuteAction("测试命令"));
    EXPECT_EQ(runs(), before + 1);
    EXPECT_FALSE(ActionRepository().IsRunning(910003));
    ASSERT_FALSE(ActionHistory()->Names().empty());
    EXPECT_EQ(ActionHistory()->Names().back(), "测试命令");
    // A click on the history runs the action again; a forbidden one is refused quietly.
    TqxActionHistory::RunAction("测试命令");
    EXPECT_EQ(runs(), before + 2);
    // ExecuteAction throws EAbort for this action, but a click on the history must not let it out;
    // the message is still recorded.
    EXPECT_NO_THROW(TqxActionHistory::RunAction("测试禁用"));
    EXPECT_EQ(LastTip(), "您无权限执行此功能，请与管理员联系！");
    SetActionHistory(nullptr);
}

TEST_F(Actions, WindowListFollowsDraggedTabsAndCloseAllStopsAtARefusingWindow) {
    // This opens the tab or switches to one left by an earlier test, so the order below holds
    // either way.
    ASSERT_TRUE(ActionController().ExecuteAction("测试表单"));
    ASSERT_TRUE(ActionController().ExecuteAction("测试第二表单"));
    const QString first = QString::fromUtf8("测试表单"), second = QString::fromUtf8("测试第二表单");
    EXPECT_EQ(WindowItems(), (QStringList{first, second}));
    // The tabs go from first page, first, second to first page, second, first, and the window list
    // must follow without being rebuilt by the test.
    w->c.pages->tabBar()->moveTab(2, 1);
    EXPECT_EQ(WindowItems(), (QStringList{second, first}));
    // Item 1 is now the first form, whose tab has moved to index 2.
    w->windows->Click(1);
    EXPECT_EQ(w->c.pages->tabText(w->c.pages->currentIndex()), first);

    auto* d2 = ActionRepository().GetActionProperties(910005);
    // CloseQuery of TestForm reads this property, so the window refuses until it is set back.
    d2->ActionForm()->setProperty("refuse", true);
    // 910001 closes, then 910005 refuses and the call answers false. That leaves two of the three
    // pages: the first page and the refusing window.
    EXPECT_FALSE(ActionController().CloseAll());
    EXPECT_FALSE(ActionRepository().IsRunning(910001)) << "the lower id closed first";
    EXPECT_TRUE(ActionRepository().IsRunning(910005));
    EXPECT_EQ(w->c.pages->count(), 2);
    d2->ActionForm()->setProperty("refuse", false);
    EXPECT_TRUE(ActionController().CloseAll());
    EXPECT_EQ(w->c.pages->count(), 1);
    EXPECT_TRUE(WindowItems().isEmpty());
}
