// The client program's start-up, main window, logout and warning panel against
// one real qxServer, in order: a cancelled login, a working session ending with
// a logout that is cancelled, and a session whose server stops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QChart>
#include <QChartView>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QBarCategoryAxis>
#include <QValueAxis>

#include <array>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "ClientTestSupport.h"
#include "duMain.h"
#include "fMain.h"
#include "fuLogin.h"
#include "qxActionController.h"
#include "qxActions.h"
#include "qxApplicationErrors.h"
#include "qxBillAction.h"
#include "qxBillIntf.h"
#include "qxClientAppInit.h"
#include "qxClientClasses.h"
#include "qxClientPaths.h"
#include "qxDataTable.h"
#include "qxDateEdit.h"
#include "qxDateTime.h"
#include "qxDynamicRequest.h"
#include "qxFormActions.h"
#include "qxFormIntf.h"
#include "qxFramework.h"
#include "qxLibrary_Intf.h"
#include "qxLogin.h"
#include "qxMessageClasses.h"
#include "qxServerCoreLib_Intf.h"
#include "qxWarnAction.h"
#include "qxXml.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

// The name goes into the client's config file and into the direct ClientLogin calls, so the client
// and the helpers below work on the same account set. The status bar check spells it out again
// after "账套：", so a changed name has to be changed there too.
constexpr const char* kDemo = "演示账套";

QString U(const char* s) { return QString::fromUtf8(s); }

// Sessions and helper channels alike reach the server through this function, so what one test
// stores is still there for the next. That is why the password tests put the old password back,
// and why the test that stops the server comes after the others that need it.
test::RunningServer& Server() {
    return test::SharedServer([](test::ServerRoot& root) {
        // The menu captions expected further down come from this definition. copy_file without
        // options throws when the target exists, so the root must not already hold a Menus.dat.
        fs::copy_file(QX_MENUS_XML, root.server / "Menus.dat");
        // 钱七 (password "123" as the demo employees): the purchase and sale bills only.
        test::DatabaseFile db(root.server / "Data/Demo.QDB");
        // The row is a copy of employee 10001 except for the key, name, codes, flags and position.
        // The stored password is taken over as it is, which lets 10009 log in with the same one.
        db.Exec("INSERT INTO EMPLOYEES (ID_, CD_, MD_, NAME_, PY_, CODE_, DEPARTMENT_ID, SEX, PHONE1, PASSWD, CANLOGIN, "
                "STOPED, POSINDEX) SELECT 10009, CD_, MD_, '钱七', 'QQ', '009', DEPARTMENT_ID, SEX, PHONE1, PASSWD, 1, 0, "
                "9 FROM EMPLOYEES WHERE ID_ = 10001");
        db.Exec("INSERT INTO PERMIT_SHOP (ID_, CD_, MD_, USER_ID, SHOP_ID) VALUES (10109, CURRENT_TIMESTAMP, "
                "CURRENT_TIMESTAMP, 10009, 2)");
        // One row for each of the two action ids. GEN_ID with step 1 yields a new key per
        // statement, so the two rows cannot collide. 8191 is 2^13 - 1, which sets bits 0 to 12.
        for (const char* type : {"41", "109"})
            db.Exec(std::string("INSERT INTO PERMIT (ID_, CD_, MD_, USER_ID, ACTIONID, OWNER_TYPE, PERMITFLAGS) VALUES "
                                "(GEN_ID(GEN_VELLIFORM_ID, 1), CURRENT_TIMESTAMP, CURRENT_TIMESTAMP, 10009, ") +
                    type + ", 0, 8191)");
    });
}

// Adds nothing to its base. Both functions registered below create it, so opening one of them
// gives a tab to count, move and close without needing a module.
class GoodsForm : public TqxActionFormBase {
public:
    explicit GoodsForm(TqxActionHandler* owner) : TqxActionFormBase(owner) {}
};

class GoodsAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        // The caption is the key for the rest of the tests: LoginDriver asks for it before
        // registering, and OpenAction opens the function by it. The factory captures nothing and
        // makes a new form for the handler it is given.
        ActionRepository().RegisterAction(930001, "商品信息", ActionClassOf<GoodsAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new GoodsForm(h); },
                                          atBaseInfo);
    }
};

// A second function beside GoodsAction. Closing the other tabs and swapping two function tabs can
// only be checked with two of them open.
class StockAction : public TqxFormAction {
public:
    static void RegisterSelf() {
        ActionRepository().RegisterAction(930002, "库存数量查询", ActionClassOf<StockAction>(),
                                          [](TqxActionHandler* h) -> QWidget* { return new GoodsForm(h); },
                                          atStockReport);
    }
};

// Answers every login window: logs in with the password, or cancels (null).
// Records whether the splash window was gone and the main window there.
struct LoginDriver {
    // Read anew for each login window, so a test may change it between logins; the logout test
    // sets it to null before its last logout. Only the pointer is kept, so the text must outlive
    // the driver, as a literal does.
    const char* password;
    bool byEnter = false;  // Enter in the password box instead of the button
    // These are overwritten at every login window and so describe the latest one. Before the first
    // window they hold their defaults.
    bool splashGone = false, mainThere = false;
    // What the main window showed of the user behind the login window.
    QString userBehind;
    bool figuresBehind = false;
    // Counts the windows answered, not the timer's ticks. Tests wait on it to know that a further
    // login window has come up.
    int windows = 0;
    // Declared last, so it is destroyed first and cannot fire into members that are already gone.
    // Its callback holds this, so the driver has to stay in place while the timer runs.
    QTimer timer;
    explicit LoginDriver(const char* pw) : password(pw) {
        // The login window runs its own modal loop while RunClient is still busy, so test code
        // after that call could not reach it. A timer keeps firing inside that loop and finds the
        // window there.
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
            if (!dlg || dlg->property("answered").toBool()) return;
            // Marked before anything is pressed: logging in can let events through, and a further
            // tick would otherwise answer the same window twice. On a window not yet marked the
            // property is invalid and reads as false.
            dlg->setProperty("answered", true);
            ++windows;
            splashGone = Splash() == nullptr;
            mainThere = MainForm() != nullptr;
            // Taken before any input is made, while the login window still stands over the main
            // window. After a logout this is the moment when the former user's name and figures
            // must be gone.
            if (TfmMain* m = MainForm()) {
                userBehind = m->bsLoginUser->text();
                figuresBehind = m->lcTip->isVisible();
            }
            if (!password) {
                dlg->reject();
                return;
            }
            // The functions a module would register before the menus are built.
            if (!ActionRepository().GetActionProperties("商品信息")) {
                // The repository serves the whole process, while several sessions and logins run
                // in it. The check for the first caption keeps both functions from being
                // registered again at each login.
                GoodsAction::RegisterSelf();
                StockAction::RegisterSelf();
            }
            dlg->edPassword->setText(QString::fromUtf8(password));
            if (byEnter) {
                dlg->edPassword->setFocus();
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                // sendEvent delivers the key before it returns, so the event may live on the
                // stack. The return that follows keeps the button from being pressed as well, so
                // the login can only come from Enter.
                QApplication::sendEvent(dlg->edPassword, &enter);
                return;
            }
            dlg->btnLogin->click();
        });
        timer.start(30);
    }
};

// Compares whole texts, so a dialog that merely contains the words does not count.
bool AnyDialog(const test::ClientSetup& c, const std::string& text) {
    for (auto& t : c.Texts())
        if (t == text) return true;
    return false;
}

// One client folder with its configuration, user 0 and the help file. A test for another employee
// calls WriteConfig again before RunClient, since the constructor has already written user 0.
struct Session {
    test::ClientSetup c{test::ClientSetup::Both};
    Session() {
        Server();
        c.WriteConfig("127.0.0.1", Server().server.Port(), kDemo, Server().server.AssistPort(), 0);
        // copy_file does not create missing folders, so Help has to be made first. The help check
        // later looks for this copy through HelpFile.
        fs::create_directories(c.client / "Help");
        fs::copy_file(QX_HELP_FILE, c.client / "Help/qxClient.html");
    }
    // The controller is process-wide and would otherwise reach into the next test. The cancelled
    // login expects that none exists, which holds only if each session takes its own away.
    ~Session() { DestroyWarnController(); }
};

// Asks the server itself, over a separate channel logged in as 10001, instead of trusting what the
// client believes. Tests ask about user 0 and not about 10001, whose session this helper opens on
// its own.
bool IsUserLogin(int64_t user) {
    remoting::ClientOptions o;
    o.port = Server().server.Port();
    auto ch = std::make_shared<remoting::ClientChannel>(o);
    std::string error;
    EXPECT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("10001", "123", kDemo, error)) << error;
    return services::CoLoginService::Create(ch)->IsUserLogin(user);
}

// Tries the password on a fresh channel, so the answer shows what the server has stored and not
// what the client remembers. The error text is dropped; false says only that the login failed.
bool CanLogin(const std::string& user, const std::string& password) {
    remoting::ClientOptions o;
    o.port = Server().server.Port();
    auto ch = std::make_shared<remoting::ClientChannel>(o);
    std::string error;
    return services::CoLoginService::Create(ch)->ClientLogin(user, password, kDemo, error);
}

// Opens 修改密码 and fills it once per step (old, new, again), pressing OK each
// time; closes it when the steps are used up and it is still open.
void ChangePassword(TfmMain* fm, std::vector<std::array<const char*, 3>> steps) {
    // The callback refers to this function's locals. That holds because OpenAction stays in the
    // dialog's modal loop until it closes, and the timer ends with the function.
    QTimer timer;
    size_t next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<TqxDialogActionForm*>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != "fmChangePassword") return;
        // A refused step leaves the dialog open. Without this exit a refusal of the last step
        // would keep the modal loop, and with it OpenAction, from ever returning.
        if (next == steps.size()) {
            dlg->reject();
            return;
        }
        // The index moves on before OK is pressed. If the click lets another tick through, that
        // tick takes the following step and does not enter the same one again.
        const auto& st = steps[next++];
        dlg->findChild<QLineEdit*>("edOldPassword")->setText(U(st[0]));
        dlg->findChild<QLineEdit*>("edNewPassword")->setText(U(st[1]));
        dlg->findChild<QLineEdit*>("edConfirmPassword")->setText(U(st[2]));
        dlg->OkButton()->click();
    });
    timer.start(20);
    fm->OpenAction(U("修改密码"));
}

}  // namespace

// No script is passed, as a cancelled login leaves nothing to work with. The main window already
// exists behind the login window, so the test also checks that it is freed without asking whether
// to leave.
TEST(ClientProgram, CancelledLoginEndsWithoutTheExitQuestionOrAWarningQuery) {
    Session s;
    LoginDriver login(nullptr);
    EXPECT_EQ(RunClient("qxClient"), 0);
    EXPECT_EQ(login.windows, 1);
    EXPECT_TRUE(login.splashGone) << "the splash window is freed before the login window";
    EXPECT_TRUE(login.mainThere);
    EXPECT_EQ(MainForm(), nullptr) << "the main window is freed";
    EXPECT_TRUE(ClientTerminated());
    EXPECT_FALSE(AnyDialog(s.c, "确认退出本系统吗？"));
    EXPECT_FALSE(WarnControllerExists()) << "no warning was asked for";
    EXPECT_FALSE(ClientLoggedIn());
}

TEST(ClientProgram, MainWindowMenusMessagesTabsStyleAndLogoutThenCancelEndsTheClient) {
    Session s;
    LoginDriver login("");
    login.byEnter = true;
    // An ASSERT inside the script leaves only the script, and a client that ended early would
    // never run it. The flag, checked after RunClient, shows that the script was entered at all.
    bool looped = false;
    const int code = RunClient("qxClient", [&] {
        looped = true;
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        EXPECT_TRUE(ClientLoggedIn()) << "Enter in the password box logs in";

        // Chinese dates and Qt's own texts.
        EXPECT_EQ(QLocale().monthName(12), U("十二月"));
        {
            QCalendarWidget calendar;
            EXPECT_EQ(calendar.locale().language(), QLocale::Chinese);
            QLineEdit edit;
            // createStandardContextMenu hands the menu to the caller. Declared after the edit, the
            // pointer frees the menu first, while its parent is still alive.
            std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
            QStringList texts;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) texts << a->text();
            EXPECT_TRUE(texts.join(",").contains(U("复制"))) << texts.join(",").toStdString();
            EXPECT_FALSE(texts.join(",").contains("Copy")) << texts.join(",").toStdString();
        }
        // The menus of the shipped definition: only entries of registered functions.
        QStringList shown;
        for (QAction* a : fm->bmMain->MainMenu()->actions())
            if (a->isVisible()) shown << a->text();
        // Hidden menus are skipped, and 窗口 is the seventh one shown. The log line checked next
        // names only the six menus before it.
        EXPECT_EQ(shown, (QStringList{U("采购管理(&P)"), U("销售管理(&X)"), U("库存管理(&K)"), U("财务管理(&C)"),
                                      U("基本信息(&B)"), U("系统管理(&S)"), U("窗口(&W)")}))
            << shown.join(",").toStdString();
        EXPECT_NE(s.c.Log().find("菜单：采购管理(&P)、销售管理(&X)、库存管理(&K)、财务管理(&C)、基本信息(&B)、系统管理(&S)\n"),
                  std::string::npos)
            << s.c.Log();
        // Each shown menu opens by its access key, every time it is pressed (no
        // hidden menu shares its letter), also with a bill window in front.
        auto opensByKey = [fm](QAction* a) {
            // The letter after & gives the key: "采购管理(&P)" yields Alt+P. The key is taken from the
            // caption, so a changed letter in the definition is followed without touching the
            // test.
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
            for (int i = 0; i < 2 && !key.isEmpty(); ++i) {
                fm->activateWindow();
                QCoreApplication::processEvents();
                QTest::keyClick(fm->windowHandle(), key[0].key(), key[0].keyboardModifiers());
                QCoreApplication::processEvents();
                EXPECT_TRUE(a->menu()->isVisible()) << a->text().toStdString() << ", press " << i + 1;
                // An open popup takes the keyboard for itself, so the menu must be closed before
                // the next press or the next menu's key.
                a->menu()->close();
                QCoreApplication::processEvents();
            }
        };
        for (QAction* a : fm->bmMain->MainMenu()->actions())
            if (a->isVisible() && a->menu()) opensByKey(a);
        fm->OpenAction(U("销售单"));
        for (QAction* a : fm->bmMain->MainMenu()->actions())
            if (a->isVisible() && a->text() == U("系统管理(&S)")) opensByKey(a);
        // Alt+S keyed while a cell of the sale's lines is being typed in opens 系统管理.
        {
            QAction* system = nullptr;
            for (QAction* a : fm->bmMain->MainMenu()->actions())
                if (a->isVisible() && a->text() == U("系统管理(&S)")) system = a;
            ASSERT_NE(system, nullptr);
            EXPECT_EQ(QKeySequence::mnemonic(system->text()), QKeySequence(Qt::ALT | Qt::Key_S));
            auto* sale = fm->findChild<QTableView*>("BillDetailGrid");
            ASSERT_NE(sale, nullptr);
            fm->activateWindow();
            sale->setFocus();
            const QModelIndex cell = sale->model()->index(0, 0);
            // A bill without lines has no cell at 0, 0. In that case the key is tried with only
            // the grid focused, and with a row it is tried inside an open cell editor.
            if (cell.isValid()) {
                sale->setCurrentIndex(cell);
                sale->edit(cell);
            }
            QCoreApplication::processEvents();
            QTest::keyClick(fm->windowHandle(), Qt::Key_S, Qt::AltModifier);
            QCoreApplication::processEvents();
            EXPECT_TRUE(system->menu()->isVisible()) << "Alt+S";
            system->menu()->close();
            QCoreApplication::processEvents();
        }
        // Leaves the wizard page as the only tab. The tab counts that follow rely on this: one
        // function makes 2, two make 3.
        ASSERT_TRUE(ActionController().CloseAll());
        EXPECT_TRUE(fm->bsLoginUser->text().startsWith(U("登录人员：")));
        EXPECT_EQ(fm->bsProfileName->text(), U("账套：演示账套"));
        EXPECT_EQ(fm->dxbsServer->text(), U("服务器：127.0.0.1:%1(TCP)").arg(Server().server.Port()));
        EXPECT_FALSE(WarnController().Busy);
        EXPECT_TRUE(WarnController().LastFailures().empty());
        EXPECT_GT(WarnController().Calls(), 0);

        QApplication::sendEvent(fm, new TqxWindowMessage(1131, 3, 5));
        // The message carries 3 and 5 and must read 3.05, not 3.5: the second number fills two
        // decimal places.
        EXPECT_EQ(fm->actQueryTicketTime->text(), U("查询用时: 3.05 秒"));
        TqxWindowMessage on(1127, 1, 0), off(1127, 0, 0);
        QApplication::sendEvent(fm, &on);
        EXPECT_EQ(fm->bsNetStatus->text(), U("网络状态：已连接"));
        QApplication::sendEvent(fm, &off);
        EXPECT_EQ(fm->bsNetStatus->text(), U("网络状态：已断开"));

        // Close actions by the number of open functions.
        fm->UpdateActionStates();
        // With only the wizard page open there is nothing to close. One function enables closing
        // this one, and a second is needed before closing the others makes sense.
        EXPECT_FALSE(fm->actCloseThis->isEnabled());
        fm->OpenAction(U("商品信息"));
        ASSERT_EQ(fm->pcMain->count(), 2);
        fm->UpdateActionStates();
        EXPECT_TRUE(fm->actCloseThis->isEnabled());
        EXPECT_FALSE(fm->actCloseOther->isEnabled());
        EXPECT_FALSE(fm->actCloseAll->isEnabled());
        fm->OpenAction(U("库存数量查询"));
        ASSERT_EQ(fm->pcMain->count(), 3);
        fm->UpdateActionStates();
        EXPECT_TRUE(fm->actCloseOther->isEnabled());

        // A tab dropped on the wizard stays where it was; between functions it moves.
        fm->pcMain->setCurrentIndex(2);
        // The order is wizard, 商品信息, 库存数量查询, with the last one current. Position 0 belongs to the
        // wizard, so the drop is refused, and even a direct move on the tab bar must leave the
        // wizard in front.
        EXPECT_FALSE(fm->DropTabAt(0));
        fm->pcMain->tabBar()->moveTab(2, 0);
        EXPECT_EQ(fm->pcMain->widget(0), fm->cxTabSheet1);
        EXPECT_TRUE(fm->DropTabAt(1));
        // The current tab went from 2 to 1, giving wizard, 库存数量查询, 商品信息. The window list follows
        // the same order without the wizard.
        EXPECT_EQ(fm->pcMain->tabText(1), U("库存数量查询"));
        EXPECT_EQ(fm->biWindowList->Items(), (QStringList{U("库存数量查询"), U("商品信息")}));

        {
            // Another session's notice reaches this client.
            remoting::ClientOptions o;
            o.port = Server().server.Port();
            auto ch = std::make_shared<remoting::ClientChannel>(o);
            std::string error;
            ASSERT_TRUE(services::CoLoginService::Create(ch)->ClientLogin("10001", "123", kDemo, error)) << error;
            TqxBaseInfoMessageObject changed;
            changed.LogicalName = "PaymentType";
            changed.DeletedId = -1;
            // The notice carries the id of this second channel as its sender, so to the client
            // under test it comes from somebody else.
            changed.SetSender(ch->ClientId().ToString());
            CoqxMessageService::Create(ch)->SendMessage(ch->ClientId().ToString(), nullptr,
                                                        xml::ForWire(changed.ToXML()));
            // The notice arrives through the event loop some time after SendMessage has returned,
            // so the log is polled and not read once.
            EXPECT_TRUE(test::WaitUntil([&] { return s.c.Log().find("刷新查找表：PaymentType") != std::string::npos; }))
                << s.c.Log();
        }
        fm->biStyleClick(1);
        // The menu position and the stored number differ: entry 1 stores 3. The choice must also
        // be in the config file at once, not only when the client ends.
        EXPECT_EQ(ClientConfig().LookAndFeel, 3);
        EXPECT_EQ(fm->TabStyleName(), "Office11");
        EXPECT_NE(test::ReadFile(ClientConfig().GetConfigFileName()).find("<LookAndFeel>3</LookAndFeel>"),
                  std::string::npos);

        fm->Logout();
        // Both functions are still open here, so the logout has to be refused and the login kept.
        EXPECT_EQ(s.c.Texts().back(), "注销用户前，请先关闭所有已经打开的功能！");
        EXPECT_TRUE(LoginObject().LoggedIn());
        ASSERT_TRUE(ActionController().CloseAll());
        // Proves that the server counts user 0 as logged in at this point. Only with this does the
        // false answer after the final logout show a change.
        ASSERT_TRUE(IsUserLogin(0));

        // Four bills open, the second in front: Ctrl+L refuses while they are open
        // and says why; Ctrl+Q closes the bill in front each time until none is left.
        for (const char* bill : {"销售单", "采购单", "收款单", "调拨单"}) fm->OpenAction(U(bill));
        ASSERT_EQ(fm->pcMain->count(), 5);
        fm->pcMain->setCurrentIndex(2);
        fm->activateWindow();
        QCoreApplication::processEvents();
        // Number of messages so far. Ctrl+L must add exactly one, and the four Ctrl+Q presses
        // after it must add none, which the second comparison with said + 1 checks.
        const size_t said = s.c.Texts().size();
        QTest::keyClick(fm->windowHandle(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_EQ(s.c.Texts().size(), said + 1);
        EXPECT_EQ(s.c.Texts().back(), "注销用户前，请先关闭所有已经打开的功能！");
        EXPECT_TRUE(LoginObject().LoggedIn());
        std::vector<int> left;
        for (int i = 0; i < 4; ++i) {
            fm->activateWindow();
            QTest::keyClick(fm->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
            QCoreApplication::processEvents();
            // One is taken off for the wizard page, so 5 tabs are 4 bills and the first press
            // leaves 3.
            left.push_back(fm->pcMain->count() - 1);
        }
        EXPECT_EQ(left, (std::vector<int>{3, 2, 1, 0}));
        EXPECT_EQ(ActionController().GetActivedActionCount(), 0);
        EXPECT_EQ(s.c.Texts().size(), said + 1) << ::testing::PrintToString(s.c.Texts());

        // Ctrl+L logs out: the login window stands over a window without the
        // user's name and figures; logged in again, both are back.
        fm->activateWindow();
        QCoreApplication::processEvents();
        // The figures must be visible beforehand. Otherwise finding them hidden behind the login
        // window would prove nothing about the logout.
        ASSERT_TRUE(fm->lcTip->isVisible());
        QTest::keyClick(fm->windowHandle(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(test::WaitUntil([&] { return login.windows == 2; }));
        // Uses what the driver noted when the window came up. It logs in again right away, so
        // reading the label here could already give the new user's name.
        EXPECT_EQ(login.userBehind, U("登录人员："));
        EXPECT_FALSE(login.figuresBehind);
        ASSERT_TRUE(test::WaitUntil([] { return LoginObject().LoggedIn(); }));
        EXPECT_NE(fm->bsLoginUser->text(), U("登录人员："));
        EXPECT_TRUE(fm->lcTip->isVisible());

        // Logged out, the login window cancelled: nobody is logged in again.
        login.password = nullptr;
        fm->Logout();
        // The main window is freed on this path, so fm must not be used from here on.
        ASSERT_TRUE(test::WaitUntil([] { return MainForm() == nullptr; }));
        EXPECT_TRUE(ClientTerminated());
        EXPECT_FALSE(LoginObject().LoggedIn());
        EXPECT_FALSE(IsUserLogin(0));
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(looped);
    // One at the start, one after Ctrl+L and one cancelled after the last logout.
    EXPECT_EQ(login.windows, 3);
    EXPECT_FALSE(AnyDialog(s.c, "确认退出本系统吗？"));
}

TEST(ClientProgram, PasswordChangeWarningNumbersChartHelpAndANarrowScreen) {
    Session s;
    LoginDriver login("");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        const std::string admin = std::to_string(LoginInfo().UserId);

        // 修改密码: new twice, the old one checked by the server.
        ChangePassword(fm, {{"", "新密码1", "新密码2"}, {"错的", "新密码1", "新密码1"}, {"", "新密码1", "新密码1"}});
        const auto texts = s.c.Texts();
        // Guards the size() - 3 below, which would wrap around on a shorter list. The three steps
        // give one message each: new passwords that differ, a wrong old password, then success,
        // which closes the dialog.
        ASSERT_GE(texts.size(), 3u);
        EXPECT_EQ(texts[texts.size() - 3], "两次输入的新密码不一致，请重新输入！");
        EXPECT_EQ(texts[texts.size() - 2], "原密码不正确，请重新输入！");
        EXPECT_EQ(texts.back(), "密码修改成功，下次登录请使用新密码！");
        EXPECT_TRUE(CanLogin(admin, "新密码1"));
        EXPECT_FALSE(CanLogin(admin, ""));
        ChangePassword(fm, {{"新密码1", "", ""}});
        EXPECT_TRUE(CanLogin(admin, "")) << "back to the empty password of the other tests";

        // A bill's text editors take their fields' lengths; its dates refuse days that do not exist.
        fm->OpenAction(U("销售单"));  // the action of the menu entry 销售出库单
        {
            auto* remark = fm->findChild<QLineEdit*>("edRemark");
            ASSERT_NE(remark, nullptr) << (s.c.Texts().empty() ? std::string() : s.c.Texts().back());
            EXPECT_GT(remark->maxLength(), 0);
            EXPECT_LT(remark->maxLength(), 32767) << "the remark field's size (4,000), not the editor's default";
            // The bill date is typed; a day that does not exist is refused and the date stays.
            auto* date = fm->findChild<QLineEdit*>("edBillDate");
            ASSERT_NE(date, nullptr);
            const QString before = date->text();
            // setText alone does not emit editingFinished, so the signal is sent by hand to set
            // off the check that leaving the field would.
            date->setText("2026-13-45");
            emit date->editingFinished();
            EXPECT_EQ(s.c.Texts().empty() ? std::string() : s.c.Texts().back(), "“2026-13-45”不是正确的日期！");
            EXPECT_EQ(date->text(), before);
            auto* grid = fm->findChild<QTableView*>("BillDetailGrid");
            ASSERT_NE(grid, nullptr);
            int remarkColumn = -1;
            // Spaces are removed before comparing, so a caption padded between its characters is
            // still found.
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (grid->model()->headerData(c, Qt::Horizontal).toString().remove(' ') == U("备注")) remarkColumn = c;
            ASSERT_GE(remarkColumn, 0);
            if (grid->model()->rowCount() > 0) {
                EXPECT_GT(grid->model()->index(0, remarkColumn).data(Qt::UserRole + 40).toInt(), 0);
            }
        }
        ASSERT_TRUE(ActionController().CloseAll());

        // The unsettled bills show the server's numbers with 昨日回顾 folded.
        auto count = [](int32_t type) {
            // Puts the question to the server directly, past the panel, to have an independent
            // number to compare with. An answer that is no number becomes -1, which no correct
            // count can match.
            return ClientObject().DynamicRequest().CallFunc("qxQueryService", "GetTipBillCount", {Variant(type)})
                .AsVariant().AsInt64Def(-1);
        };
        ClientConfig().ShowTipPannel = ClientConfig().ShowTipGroup = ClientConfig().TipInOutBill = true;
        ClientConfig().ShowYesterdayGroup = false;
        // Overwrites what an earlier pass may have shown. If RefreshAll skipped these items, "-"
        // would remain and the comparison would fail.
        fm->TipItem("lcTipItem29")->SetCaption("-");
        fm->TipItem("lcTipItem32")->SetCaption("-");
        WarnController().RefreshAll();
        EXPECT_EQ(fm->TipItem("lcTipItem29")->Caption(), QString::number(count(6)));
        EXPECT_EQ(fm->TipItem("lcTipItem32")->Caption(), QString::number(count(7)));
        // Rules out that the two comparisons above agree merely because all numbers are 0.
        EXPECT_GT(count(6) + count(7), 0) << "the demo has unsettled bills";

        // One day of figures: its points are drawn and 13.5 keeps its half.
        data::DataTable day("BusinessPerDay");
        day.AddField("BILLDATE", data::DataType::DateTime);
        for (const char* f : {"SALEMONEY", "RETAILMONEY", "PAYMONEY", "PROFIT", "FEEOUTCOME"})
            day.AddField(f, data::DataType::Double);
        day.Open();
        // The values stand in the order in which the fields were added. Sales of 10 and retail of
        // 3.5 add up to 13.5, the value the axis must reach. Payments of 50 and fees of 4 differ
        // widely, so a mix-up would show in the fee check.
        day.AppendRecord({Variant(EncodeDate(2026, 12, 14)), Variant(10.0), Variant(3.5), Variant(50.0), Variant(2.5),
                          Variant(4.0)});
        fm->LoadChart(day);
        // 费用支出 is the day's fees, not its payments.
        ASSERT_EQ(fm->ChartRows().size(), 1u);
        EXPECT_EQ(fm->ChartRows()[0].fee, 4.0);
        QChart* chart = fm->ChartView()->chart();
        ASSERT_EQ(chart->series().size(), 3);
        for (QAbstractSeries* a : chart->series()) {
            auto* line = qobject_cast<QLineSeries*>(a);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->count(), 1);
            // A line with a single point has no segment to draw, so without visible points a
            // single day would leave the chart empty.
            EXPECT_TRUE(line->pointsVisible()) << line->name().toStdString();
        }
        auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        ASSERT_NE(axis, nullptr);
        // Applies the axis's own format to two values. 13.5 must not be rounded to a whole number,
        // and 1250000 must not turn into an exponent, as plain %g would write it (1.25e+06).
        EXPECT_EQ(QString::asprintf(axis->labelFormat().toLatin1().constData(), 13.5), "13.5");
        EXPECT_EQ(QString::asprintf(axis->labelFormat().toLatin1().constData(), 1250000.0), "1250000");
        EXPECT_GE(axis->max(), 13.5);

        // The help file shipped with the client, in Chinese, on the main flows.
        const QString help = TfmMain::HelpFile();
        ASSERT_FALSE(help.isEmpty()) << "no help file in " << ClientFolder();
        const std::string html = test::ReadFile(help.toStdString());
        for (const char* flow : {"登录", "审核", "红冲", "打印", "备份"})
            EXPECT_NE(html.find(flow), std::string::npos) << flow;

        // 800 pixels: the navigator narrows and the picture panels move 70 left, 50 up.
        auto margins = [fm] { return fm->pgNavigator->widget(0)->layout()->contentsMargins(); };
        // 801 is the first width above the limit and gives the wide layout as the reference; 800
        // already narrows it.
        fm->FitToScreenWidth(801);
        const QMargins wide = margins();
        EXPECT_EQ(fm->nbNavigator->width(), 200);
        fm->FitToScreenWidth(800);
        EXPECT_EQ(fm->nbNavigator->width(), 150);
        EXPECT_EQ(margins().left(), wide.left() - 70);
        EXPECT_EQ(margins().top(), wide.top() - 50);
        fm->FitToScreenWidth(1366);
        // The original margins must come back exactly, so each call has to work from the fixed
        // wide values and not add to the previous shift.
        EXPECT_EQ(margins(), wide);
        EXPECT_EQ(fm->nbNavigator->width(), 200);
    });
}

// An employee granted 修改密码 (as the demo employees are) changes his own password.
TEST(ClientProgram, EmployeeWithTheRightChangesHisOwnPassword) {
    Session s;
    s.c.WriteConfig("127.0.0.1", Server().server.Port(), kDemo, Server().server.AssistPort(), 10001);
    LoginDriver login("123");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        ASSERT_EQ(LoginInfo().UserId, 10001);
        ChangePassword(fm, {{"123", "张三的新密码", "张三的新密码"}});
        ASSERT_FALSE(s.c.Texts().empty());
        EXPECT_EQ(s.c.Texts().back(), "密码修改成功，下次登录请使用新密码！");
        EXPECT_TRUE(CanLogin("10001", "张三的新密码"));
        EXPECT_FALSE(CanLogin("10001", "123"));
        // Checks a second employee, so a change stored for more than the logged-in user would be
        // noticed.
        EXPECT_TRUE(CanLogin("10002", "123")) << "nobody else's password changed";
        ChangePassword(fm, {{"张三的新密码", "123", "123"}});
        EXPECT_TRUE(CanLogin("10001", "123")) << "back to the demo password of the other tests";
    });
}

// 钱七 may open the purchase and sale bills only: the guide offers no function
// he may not open, and the panel shows no figure of them (the pending purchases
// and sales, but no money reminders, no warnings and no trend with its profit).
TEST(ClientProgram, AClerkOfPurchasesAndSalesSeesOnlyTheirEntriesAndFigures) {
    Session s;
    s.c.WriteConfig("127.0.0.1", Server().server.Port(), kDemo, Server().server.AssistPort(), 10009);
    LoginDriver login("123");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        ASSERT_EQ(LoginInfo().UserId, 10009);
        auto picture = [fm](const char* name) {
            for (int p = 0; p < fm->pgNavigator->count(); ++p)
                if (auto* b = fm->pgNavigator->widget(p)->findChild<QToolButton*>(U(name))) return b;
            // The cast gives both returns the type QToolButton*, without which the lambda's return
            // type could not be deduced.
            return static_cast<QToolButton*>(nullptr);
        };
        // The first element spells out std::pair, which fixes the type for the plain braces after
        // it.
        for (auto [name, shown] : {std::pair{"采购入库单", true}, {"销售出库单", true}, {"付款单", false},
                                   {"收款单", false}, {"调拨单", false}, {"修改密码", false}}) {
            ASSERT_NE(picture(name), nullptr) << name;
            // isHidden tells whether the button itself was hidden. isVisible would also be false
            // for a button on a page that is not in front.
            EXPECT_EQ(!picture(name)->isHidden(), shown) << name;
        }
        std::vector<std::string> items;
        for (int g = 0; g < fm->nbNavigator->count(); ++g)
            if (auto* list = qobject_cast<QListWidget*>(fm->nbNavigator->widget(g)))
                for (int i = 0; i < list->count(); ++i)
                    if (!list->item(i)->isHidden()) items.push_back(list->item(i)->text().toStdString());
        EXPECT_TRUE(items.empty()) << ::testing::PrintToString(items) << " (损益表, 资产平衡表 ... are not his)";

        // Every display option is switched on, so a group or item that still stays hidden is
        // hidden by the employee's rights and not by the settings.
        auto& cfg = ClientConfig();
        cfg.ShowTipPannel = cfg.ShowTipGroup = cfg.TipInOutBill = cfg.TipAccount = cfg.ShowWarnGroup =
            cfg.CanStockWarn = cfg.ShowChartGroup = cfg.ShowYesterdayGroup = true;
        fm->RefreshTips();
        EXPECT_FALSE(fm->TipGroup(U("进销业务提醒"))->isHidden());
        EXPECT_FALSE(fm->TipItem("lcTipItem11")->parentWidget()->isHidden()) << "采购单待审";
        EXPECT_FALSE(fm->TipItem("lcTipItem14")->parentWidget()->isHidden()) << "销售单待审";
        EXPECT_TRUE(fm->TipItem("lcTipItem17")->parentWidget()->isHidden()) << "采购订单未完成";
        EXPECT_TRUE(fm->TipGroup(U("账款提醒"))->isHidden());
        EXPECT_TRUE(fm->TipGroup(U("库存"))->isHidden());
        EXPECT_TRUE(fm->TipGroup(U("经营数据走势"))->isHidden());
        EXPECT_FALSE(fm->TipGroup(U("昨日回顾"))->isHidden());
        // hidden figures are not asked for
        for (auto& p : WarnController().Processors) {
            if (p->Title() == "付款单待审核" || p->Title() == "经营数据走势" || p->Title() == "库存") {
                EXPECT_FALSE(p->Permitted()) << p->Title();
            }
        }
        fm->close();
    });
}

// The day's sales on the chart (0 without a point for today).
double TodaysSales(TfmMain* fm) {
    // Looks up today's MM-dd label among the categories and reads the 销售收入 line at the same index.
    // Labels and points must therefore run in step; a missing label gives -1 and so 0.
    QChart* chart = fm->ChartView()->chart();
    auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).front());
    const int at = axis ? axis->categories().indexOf(QDate::currentDate().toString("MM-dd")) : -1;
    for (QAbstractSeries* a : chart->series())
        if (auto* line = qobject_cast<QLineSeries*>(a); line && line->name() == U("销售收入"))
            return at >= 0 && at < line->count() ? line->at(at).y() : 0.0;
    return 0.0;
}

// A bill the user saves, then posts, is in the warning panel's counts and the
// chart at once; a failure of the application's error display goes to the
// client's message box.
TEST(ClientProgram, SavedAndPostedBillsShowInTheWarningPanelAndTheChart) {
    Session s;
    LoginDriver login("");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        HandleApplicationException(Exception("Cannot open clipboard"));
        ASSERT_FALSE(s.c.Texts().empty());
        EXPECT_EQ(s.c.Texts().back(), "Cannot open clipboard");

        auto& cfg = ClientConfig();
        cfg.ShowTipPannel = cfg.ShowTipGroup = cfg.TipInOutBill = cfg.ShowChartGroup = true;
        // Starting a new bill after saving or posting is turned off, so the handler still holds
        // this bill when its id and status are read below.
        cfg.TipWhenNegativeStock = cfg.NewBillAfterPost = cfg.NewBillAfterSave = false;
        cfg.CanNegtiveStock = true;
        WarnController().RefreshAll();
        auto waiting = [fm] { return fm->TipItem("lcTipItem14")->Caption().toInt(); };  // 销售单待审
        // Earlier tests and the demo data may leave bills waiting and sales for today, so the
        // checks below compare with these two starting values and not with fixed numbers.
        const int before = waiting();
        const double sold = TodaysSales(fm);

        fm->OpenAction(U("销售单"));
        auto* h = dynamic_cast<TqxBillActionHandler*>(ActionRepository().GetActionHandler("销售单"));
        ASSERT_NE(h, nullptr);
        auto* f = h->GetFormIntf();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(h->NewBill());
        data::DataTable* bill = h->GetBillDataSet();
        if (!bill->InEdit()) bill->Edit();
        bill->SetValue("PARTNER_ID", Variant(int64_t(10405)));
        bill->SetValue("DESTSTOREHOUSE_ID", Variant(int64_t(1)));
        bill->SetValue("OPERATOR_ID", Variant(int64_t(10001)));
        // This Post ends the editing of the header record only. Posting the bill itself is
        // PostBill, further down.
        bill->Post();
        h->AddDetail();
        auto type = [f](const char* column, const char* text) {
            // Goes through the grid's model with the edit role, the way a cell editor hands over
            // its text, and not straight into the data table. Row 0 is the line AddDetail has just
            // made.
            auto* m = f->GetBillGrid()->model();
            return m->setData(m->index(0, f->GetGridColumnByName(column)), U(text), Qt::EditRole);
        };
        ASSERT_TRUE(type("cvBillDetailGOODSCODE", "0005"));
        ASSERT_TRUE(type("cvBillDetailQTY", "1"));
        ASSERT_TRUE(type("cvBillDetailPRICE", "45"));
        auto run = [](const std::function<void()>& step) {
            try {
                step();
            } catch (const std::exception& e) {
                // A silent abort is let through here, since the checks after each step decide
                // whether it worked. Other standard exceptions fail the test with their text.
                if (!IsSilentAbort(e)) ADD_FAILURE() << e.what();
            }
        };
        run([h] { h->SaveBill(); });
        ASSERT_GT(h->BillId, 0) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
        // Saved but not yet posted, the bill adds one to the waiting count. The panel catches up
        // through the event loop, hence the waiting.
        EXPECT_TRUE(test::WaitUntil([&] { return waiting() == before + 1; })) << waiting() << " " << before;
        run([h] { h->PostBill(); });
        ASSERT_EQ(h->GetBillStatus(), bsAudited) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
        // Posted, the bill no longer waits, so the count is back at its start. Its one line is 1
        // at 45, so today's sales rise by more than the 40 asked for.
        EXPECT_TRUE(test::WaitUntil([&] { return waiting() == before && TodaysSales(fm) > sold + 40; }))
            << waiting() << " " << TodaysSales(fm) << " " << sold;
        // The panel's refresh picture asks the server again.
        const int calls = WarnController().Calls();
        auto* refresh = fm->findChild<QToolButton*>("imgRefreshTips");
        ASSERT_NE(refresh, nullptr);
        refresh->click();
        EXPECT_GT(WarnController().Calls(), calls);
        ActionController().CloseAll();
    });
}

// A server that stops answering (SIGSTOP) under a logged-in client: the screen's
// event loop keeps turning all the while (no gap over 0.5 s), the status bar says
// 已断开 within seconds, and once the server goes on it says 已连接 again and the
// client's calls are answered.
TEST(ClientProgram, AServerThatStopsAnsweringHoldsNoWindowAndTheClientRecovers) {
    Session s;
    LoginDriver login("");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        // Without the running tick nothing would probe the server, and the status bar could not
        // change by itself.
        ASSERT_TRUE(Framework().TickActive());
        auto status = [fm] { return fm->bsNetStatus->text().toStdString(); };
        ASSERT_TRUE(test::WaitUntil([&] { return status() == "网络状态：已连接"; })) << status();
        test::LoopTurns turns;  // the longest time the event loop did not turn, from the stop on
        const pid_t server = Server().server.Pid();
        // Wakes the server when the script is left by any path, also by a failed ASSERT. A server
        // left stopped would block the tests that follow. For a process already running again,
        // SIGCONT does no harm.
        struct GoesOn {
            pid_t pid;
            ~GoesOn() { ::kill(pid, SIGCONT); }
        } goesOn{server};
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        EXPECT_TRUE(test::WaitUntil([&] { return status() == "网络状态：已断开"; }, std::chrono::seconds(15)))
            << status();
        EXPECT_FALSE(Framework().Connected());
        // Two more rounds of the keep-alive with the server stopped.
        test::WaitUntil([] { return false; }, std::chrono::milliseconds(2 * TqxFramework::kTickMs));
        // The wait above has a condition that is never true, so it simply turns the event loop for
        // two tick periods. Any call blocking the screen's thread in that time would show up in
        // longest.
        EXPECT_LE(turns.longest, 500) << "ms the screen's event loop stood still";
        EXPECT_TRUE(fm->isVisible());

        ASSERT_EQ(::kill(server, SIGCONT), 0);
        EXPECT_TRUE(test::WaitUntil([&] { return status() == "网络状态：已连接"; }, std::chrono::seconds(20)))
            << status();
        EXPECT_TRUE(Framework().Connected());
        EXPECT_NO_THROW(Framework().GetFrameworkService().GetServerTime());
    });
}

// Stops the shared server for good, so it has to stay behind every test that logs in. The one
// after it calls only a static function.
TEST(ClientProgram, StoppedServerGivesOneWarningAndTheWindowStaysThenExitAsks) {
    Session s;
    LoginDriver login("");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        const QString before = fm->TipItem("lcTipItem11")->Caption();
        const size_t dialogs = s.c.dialogs.size();
        Server().server.Stop();
        WarnController().RefreshAll();
        ASSERT_EQ(s.c.dialogs.size(), dialogs + 1) << "one warning for the whole pass";
        // rfind with position 0 tests for a prefix: the message must begin this way, and the names
        // of further failed items may follow.
        EXPECT_EQ(s.c.dialogs.back().Text.rfind("以下提醒项目未能从服务器读取，显示的仍是上次的结果：采购单待审、", 0), 0u)
            << s.c.dialogs.back().Text;
        EXPECT_EQ(fm->TipItem("lcTipItem11")->Caption(), before);
        EXPECT_FALSE(WarnController().Busy);
        EXPECT_EQ(MainForm(), fm);

        const auto asked = [&] {
            const auto texts = s.c.Texts();
            return std::count(texts.begin(), texts.end(), std::string("确认退出本系统吗？"));
        };
        // Only the question whether to leave is answered with no; other dialogs still get OK, so
        // they cannot hold up the close. Setting answer back to null afterwards lets the second
        // close go through.
        s.c.answer = [](const TqxDialogRequest& r) { return r.Text == "确认退出本系统吗？" ? pdrNo : pdrOk; };
        EXPECT_FALSE(fm->close());
        EXPECT_EQ(asked(), 1);
        EXPECT_TRUE(fm->isVisible());
        s.c.answer = nullptr;
        EXPECT_TRUE(fm->close());
        EXPECT_EQ(asked(), 2);
    });
}

TEST(ClientProgram, ChannelTimeoutTextsBecomeHints) {
    const std::string exec = " 执行超时,请检查服务器状态和网络是否稳定，或者在客户端配置文件qxClient.xml中调大“AckWaitTimeout”(毫秒)！";
    const std::string conn = " 连接超时,请检查网络是否稳定！";
    // Two rules with different treatment of letter case: the full sentence must match exactly,
    // while the single word timeout matches in any case. Other texts come back unchanged, such as
    // the sentence with a small t or only its first two words.
    EXPECT_EQ(TdmMain::ROChannelFailure("Timeout waiting for response"), exec);
    EXPECT_EQ(TdmMain::ROChannelFailure("TIMEOUT"), conn);
    EXPECT_EQ(TdmMain::ROChannelFailure("timeout"), conn);
    EXPECT_EQ(TdmMain::ROChannelFailure("timeout waiting for response"), "timeout waiting for response");
    EXPECT_EQ(TdmMain::ROChannelFailure("Timeout waiting"), "Timeout waiting");
}
