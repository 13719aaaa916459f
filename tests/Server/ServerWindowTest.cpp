// The control window in process (headless), driven through its actions: every
// modal window an action opens is answered by the test in order. Each test has
// its own install root with a copy of the demo database.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <deque>
#include <functional>
#include <thread>

#include "fuProfileDialogs.h"
#include "fuSetup.h"
#include "qxBuildVersion.h"
#include "qxClient.h"
#include "qxDateTime.h"
#include "qxLibrary_Intf.h"
#include "qxProfileFile.h"
#include "qxServerAppInit.h"
#include "qxServerClasses.h"
#include "qxServerDataModule.h"
#include "qxServerForm.h"
#include "qxServerTestRoot.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxSessionObjects.h"

using namespace qx;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// QApplication keeps references to argc and argv for as long as it lives, so they are static like
// the application itself. The first call builds it and later calls return the same object, as a
// process can have only one.
QApplication& App() {
    static int argc = 1;
    static char name[] = "serverTests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Answers the modal windows an action opens, one handler per window in order
// (a dialog that stays open after a refusal counts again when it is on top again).
class Modals {
public:
    using Handler = std::function<void(QWidget*)>;
    // Returning *this lets the handlers be chained in the order in which the windows are expected.
    Modals& Then(Handler h) {
        handlers_.push_back(std::move(h));
        return *this;
    }
    // A message box: its text is kept, the button is pressed.
    Modals& Box(QMessageBox::StandardButton button = QMessageBox::Ok) {
        // The text is stored before the click, because the click ends the box. An ASSERT in here
        // leaves only this lambda: a wrong window then stays open until the time limit in Run
        // closes it.
        return Then([this, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box) << "not a message box: " << w->windowTitle().toStdString();
            texts.push_back(box->text().toStdString());
            box->button(button)->click();
        });
    }
    template <class D>
    Modals& Dialog(std::function<void(D*)> f) {
        return Then([f](QWidget* w) {
            auto* d = dynamic_cast<D*>(w);
            ASSERT_TRUE(d) << "unexpected window: " << w->windowTitle().toStdString();
            f(d);
        });
    }
    // Triggers the action and answers its windows; every handler must be used.
    void Run(QAction* action) {
        // A modal window blocks trigger() in its own event loop, so the answers must come from a
        // timer started beforehand, which keeps ticking inside that nested loop.
        QTimer poll;
        QPointer<QWidget> current;
        // One limit for the whole run, not for each window.
        const auto until = std::chrono::steady_clock::now() + 120s;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            // Tested before the comparison with current, so that it also catches a window that was
            // already answered but did not close.
            if (w && std::chrono::steady_clock::now() > until) {  // stuck: end it
                ADD_FAILURE() << "window left open: " << w->metaObject()->className() << " "
                              << w->windowTitle().toStdString();
                w->close();
                return;
            }
            // Each appearance is answered once. When a message box opens over a dialog and closes
            // again, current changes from dialog to box and back, possibly through null, so the
            // dialog takes a further handler.
            if (w == current) return;
            current = w;
            if (!w) return;
            if (handlers_.empty()) {
                ADD_FAILURE() << "unexpected window: " << w->windowTitle().toStdString();
                // With w as context the call is dropped if the window is destroyed first.
                QTimer::singleShot(0, w, [w] { w->close(); });
                return;
            }
            // Taken off the queue before it runs: its click may open the next window at once, and
            // the next tick must then find the next handler in front.
            Handler h = std::move(handlers_.front());
            handlers_.pop_front();
            QPointer<QWidget> target(w);
            // Run from a separate timer so that this callback returns first. Polling can then go
            // on while the handler is blocked in a window that its own click opened.
            QTimer::singleShot(0, w, [h, target] {
                if (target) h(target);
            });
        });
        poll.start(10);
        // Returns when the action is done, including the windows it ran modally.
        action->trigger();
        poll.stop();
        EXPECT_TRUE(handlers_.empty()) << handlers_.size() << " window(s) did not open";
        // Leftover handlers must not answer windows of a later Run on the same object.
        handlers_.clear();
    }
    // Texts of the message boxes in order of appearance. Run does not empty them, so a test that
    // reuses the object clears them itself.
    std::vector<std::string> texts;

private:
    std::deque<Handler> handlers_;
};

// Processes events until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& cond, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (cond()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(20ms);
    }
    return cond();
}

// Lists the .QBK files whose name starts with the prefix, in no particular order. A missing folder
// gives an empty list through the error code instead of an exception, so it can be polled before
// the first backup creates the folder.
std::vector<fs::path> BackupsIn(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0 && e.path().extension() == ".QBK") r.push_back(e.path());
    return r;
}

// Start is separate from SetUp so that a test can first prepare databases, templates and settings
// in its root. The server object, session list and program folder are shared by the whole process,
// so TearDown resets them for the next test.
class ServerWindow : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // Starts the data module and the window on the prepared root.
    void Start() {
        // Joining with an empty name makes the path end in a separator.
        SetServerProgramFolder((root.server / "").string());
        UpdateDemoProfileDefinition();
        InitAppVersion();
        TServerDataModule::Options o;
        o.address = "127.0.0.1";
        // Port 0 lets the system choose a free port; Channel asks the data module for the real
        // one.
        o.port = 0;
        o.assistPort = 0;
        dm = std::make_unique<TServerDataModule>(o);
        form = std::make_unique<TServerForm>(*dm);
        TServerForm* f = form.get();
        std::lock_guard l(ServerObject());
        // Only queues an event whose type is the message number, so nothing in the window changes
        // until events are processed. postEvent may be called from another thread and takes
        // ownership of the event, hence release().
        ServerObject().PostToMainForm = [f](int msg) {
            QCoreApplication::postEvent(f, std::make_unique<QEvent>(static_cast<QEvent::Type>(msg)).release());
        };
    }
    void TearDown() override {
        // Null in a test that never called Start.
        if (dm) {
            {
                // The hook holds a raw pointer to the window, so it is removed before the window
                // goes. The window in turn goes before the data module it was built on.
                std::lock_guard l(ServerObject());
                ServerObject().PostToMainForm = nullptr;
            }
            form.reset();
            dm->Deactivate();
            dm.reset();
        }
        SessionObjectList().ClearSessions(false);
        TqxServerObject::DestroyInstance();
        SetServerProgramFolder({});
    }
    // Refreshes the table first, then makes the row with this name current. An unknown name is not
    // reported: the selection stays as the refresh left it.
    void Select(const std::string& name) {
        form->RefreshProfileList({}, false);
        for (int r = 0; r < form->sgProfiles->rowCount(); ++r)
            if (form->sgProfiles->item(r, 0)->text().toStdString() == name) form->sgProfiles->setCurrentCell(r, 0);
    }
    // Each call makes a new channel. Needs Start, as the port comes from the running data module.
    std::shared_ptr<remoting::ClientChannel> Channel() {
        remoting::ClientOptions co;
        co.port = static_cast<uint16_t>(dm->Port());
        return std::make_shared<remoting::ClientChannel>(co);
    }
    // Logs in to the demo account set. A refusal returns the server's error text, so a failed
    // comparison with "OK" prints the reason.
    std::string Login(const std::shared_ptr<remoting::ClientChannel>& ch, const std::string& user,
                      const std::string& password) {
        std::string error;
        return services::CoLoginService::Create(ch)->ClientLogin(user, password, kDemoProfileName, error) ? "OK" : error;
    }

    // Declared first and so destroyed last, after the data module and window that work on its
    // files.
    test::ServerRoot root;
    std::unique_ptr<TServerDataModule> dm;
    std::unique_ptr<TServerForm> form;
};

}  // namespace

TEST_F(ServerWindow, WindowMessageEventsRefreshConnectionsAndShowTheWindow) {
    Start();
    EXPECT_TRUE(dm->Active());
    EXPECT_FALSE(form->isVisible());
    form->RefreshProfileList({}, true);
    ASSERT_EQ(form->sgProfiles->rowCount(), 1);
    EXPECT_EQ(form->sgProfiles->item(0, 0)->text().toStdString(), kDemoProfileName);
    EXPECT_EQ(form->sgProfiles->item(0, 4)->text().toStdString(), "正常");

    auto ch = Channel();
    ASSERT_EQ(Login(ch, "0", ""), "OK");
    QCoreApplication::processEvents();  // 1128 posted by the login
    EXPECT_EQ(form->sgUsers->item(0, 0)->text().toStdString(), "admin");
    EXPECT_EQ(form->sgUsers->item(0, 2)->text().toStdString(), kDemoProfileName);
    EXPECT_EQ(form->lbConnectedUserCount->text().toStdString(), "连接用户数：1");

    // Like the login above, this shows in the window only once the queued event has been
    // delivered.
    PostServerMessage(WM_SERVER_SHOWWINDOW);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ServerWindow, FirstShowingFitsEveryColumnAndTheSizeIsKept) {
    Start();
    form->ShowAtStart();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->isVisible()) << "no tray here: the window shows itself";
    EXPECT_EQ(form->sgProfiles->rowCount(), 1);
    int columns = 0;
    for (int i = 0; i < form->sgProfiles->columnCount(); ++i) columns += form->sgProfiles->columnWidth(i);
    // The columns together are no wider than the visible area, so no sideways scrolling is needed.
    EXPECT_GE(form->sgProfiles->viewport()->width(), columns);
    const QSize bigger = form->size() + QSize(120, 80);
    form->resize(bigger);
    QCoreApplication::processEvents();
    // The size has to outlive the old window: the new one must have it straight from its
    // constructor, before it is shown.
    form.reset();
    form = std::make_unique<TServerForm>(*dm);
    EXPECT_EQ(form->size(), bigger);
}

TEST_F(ServerWindow, MessageBoxesAndFileDialogsSpeakChinese) {
    ASSERT_TRUE(LoadChineseTranslations());
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), "确定");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "取消");
    // Only the start is compared, which leaves room for a keyboard shortcut after the word.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith("是"));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith("否"));
    EXPECT_TRUE(QCoreApplication::translate("QFileDialog", "Look in:").startsWith("查找范围"));
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QString::fromStdString(root.server.string()))), "文件夹");
}

TEST_F(ServerWindow, NewAccountSetOverAnExistingFileIsRefusedAndTheFileKept) {
    root.CopyTemplate();
    Start();
    const fs::path file = TqxProfileManager::NewProfileFileName("总店");
    test::WriteFile(file, "kept");  // e.g. left by a deleted account set
    Modals m;
    m.Dialog<TfmInputProfile>([](TfmInputProfile* d) {
         // The blanks around the name must be trimmed: the refusal depends on finding the file
         // made above for the name without them.
         d->edProfileName->setText(" 总店 ");
         d->btnOk->click();
     }).Box();
    // Two windows only: if the name dialog came back after the refusal, Run would report it as
    // unexpected.
    m.Run(form->actNew);
    EXPECT_EQ(m.texts, std::vector<std::string>{"您输入的账套已有对应的文件存在，请重新选择一个账套名!"});
    EXPECT_EQ(test::ReadFile(file), "kept");
    EXPECT_FALSE(ServerObject().GetProfileList().FindProfile("总店"));
}

TEST_F(ServerWindow, EditRefusesAnotherAccountSetsNameAndAFileThatDoesNotExist) {
    const fs::path branch = root.server / "Data/fd.qdb";
    fs::copy_file(root.server / "Data/Demo.QDB", branch);
    root.AddProfile("分店", branch);
    Start();
    // Read after Start, so that only changes made by the edit can make a difference.
    const std::string before = test::ReadFile(root.server / "Config/Profiles.xml");
    Select("分店");
    Modals m;
    // Five windows in turn: the dialog with a name already taken, the refusal, the same dialog
    // with a missing file, the second refusal, and the dialog once more to cancel it.
    m.Dialog<TfmCreateProfile>([](TfmCreateProfile* d) {
         EXPECT_EQ(d->windowTitle(), "编辑账套");
         d->edProfileName->setText("演示账套");
         d->BitBtn1->click();
     })
        .Box()
        .Dialog<TfmCreateProfile>([](TfmCreateProfile* d) {
            d->edProfileName->setText("分店");
            d->edDBName->setText("/没有/这个/文件.qdb");
            d->BitBtn1->click();
        })
        .Box()
        .Dialog<TfmCreateProfile>([](TfmCreateProfile* d) { d->BitBtn2->click(); });
    m.Run(form->actEdit);
    EXPECT_EQ(m.texts, (std::vector<std::string>{"您输入的账套名已经存在，请重新输入！", "指定的账套文件不存在！"}));
    EXPECT_EQ(ServerObject().GetProfileList().ProfileNames(), (std::vector<std::string>{"分店", kDemoProfileName}));
    auto branchProfile = ServerObject().GetProfileList().FindProfile("分店");
    ASSERT_TRUE(branchProfile);
    // The name was valid at the second attempt, but the refused file must leave the whole entry
    // unchanged, in the list and on disk.
    EXPECT_EQ(branchProfile->Database, branch.string());
    EXPECT_EQ(test::ReadFile(root.server / "Config/Profiles.xml"), before);
}

TEST_F(ServerWindow, BackupToTheDefaultPlaceRestoreOnlyWithoutUsersAndDeleteKeepsTheFile) {
    Start();
    auto& mgr = ServerObject().GetProfileManager();
    int second = 0;
    // The clock reads second by reference, so the loop below moves it: 0 gives a file name with
    // 10-00-00 and 1 gives 10-00-01. Both match the prefix ending in 10-00-0.
    mgr.SetClock([&second] { return EncodeDateTime(2024, 5, 3, 10, 0, second, 0); });
    const fs::path folder = root.server / "Data/自动备份";
    for (int i = 0; i < 2; ++i) {  // the second default backup goes beside the first
        second = i;
        Select(kDemoProfileName);
        Modals m;
        // Confirms the file name the dialog proposes, without typing anything.
        m.Dialog<TfmInputBackupFile>([](TfmInputBackupFile* d) { d->BitBtn1->click(); }).Box();
        m.Run(form->actBackup);
        EXPECT_EQ(m.texts, std::vector<std::string>{"账套<演示账套>备份成功完成！"});
    }
    ASSERT_TRUE(fs::is_directory(folder));
    auto files = BackupsIn(folder, "演示账套-2024-05-03_10-00-0");
    ASSERT_EQ(files.size(), 2u);

    // A folder typed in the dialog gets the dated file inside it.
    const fs::path other = root.dir / "其他备份";
    fs::create_directories(other);
    {
        Modals m;
        m.Dialog<TfmInputBackupFile>([&other](TfmInputBackupFile* d) {
             d->edFileName->setText(QString::fromStdString(other.string()));
             d->BitBtn1->click();
         }).Box();
        m.Run(form->actBackup);
    }
    EXPECT_EQ(BackupsIn(other, "演示账套-").size(), 1u);

    // Kept in a variable so that the connection stays open while both refusals are checked.
    auto ch = Channel();
    ASSERT_EQ(Login(ch, "10001", "123"), "OK");
    {
        Modals m;
        m.Box();
        m.Run(form->actRestore);
        EXPECT_EQ(m.texts, std::vector<std::string>{"有用户连接到当前账套，不能恢复账套！请通知相关用户退出程序，再恢复账套！"});
        m.texts.clear();
        m.Box();
        m.Run(form->actDelete);
        EXPECT_EQ(m.texts, std::vector<std::string>{"有用户正连接到此账套，不能删除！请先通知用户退出程序，再删除账套！"});
    }
    // Ends the sessions on the server side, so that the restore is no longer refused.
    SessionObjectList().ClearSessions(false);
    {
        Modals m;
        m.Dialog<QFileDialog>([&files](QFileDialog* d) {
             // Qt's own file dialog names its input field this way. accept() is protected in
             // QFileDialog, so it is called by name through the meta object.
             auto* name = d->findChild<QLineEdit*>("fileNameEdit");
             ASSERT_TRUE(name);
             name->setText(QString::fromStdString(files[0].string()));
             QMetaObject::invokeMethod(d, "accept");
         }).Box();
        m.Run(form->actRestore);
        EXPECT_EQ(m.texts, std::vector<std::string>{"账套<演示账套>还原成功完成！"});
    }
    // Shows that the restored database can be used again. The session is then cleared, as it would
    // block the deletion.
    EXPECT_EQ(Login(Channel(), "10001", "123"), "OK");
    SessionObjectList().ClearSessions(false);
    {
        Modals m;
        m.Box(QMessageBox::Yes);
        m.Run(form->actDelete);
        EXPECT_EQ(m.texts, std::vector<std::string>{"您确认删除账套<演示账套>吗？"});
    }
    // The account set is gone from the list and from the saved definitions, while its database
    // file stays.
    EXPECT_EQ(ServerObject().GetProfileList().GetProfileCount(), 0);
    EXPECT_TRUE(fs::exists(root.server / "Data/Demo.QDB"));
    EXPECT_EQ(LoadConnectionsFile((root.server / "Config/Profiles.xml").string()).size(), 0u);
}

TEST_F(ServerWindow, SettingsThatTurnTheAutomaticBackupOnTakeEffectAtOnce) {
    // The last backup is set to an earlier day, so that one is due as soon as the setting is
    // turned on.
    root.WriteConfig({{"AutoBackup", "False"},
                      {"BackupTimeType", "0"},
                      {"BackupTime", "1899-12-30"},
                      {"LastBackupTime", test::ConfigDay(-1)}});
    Start();
    const fs::path today = root.server / "Data/自动备份" / test::TodayFolderName();
    // The condition never holds, so this lets events run for the full two seconds, time in which
    // an unwanted backup could appear.
    WaitFor([] { return false; }, 2s);
    EXPECT_FALSE(fs::exists(today)) << "the automatic backup is off";
    Modals m;
    m.Dialog<TfmSetup>([](TfmSetup* d) {
        // A click toggles the box, so it is clicked only when it is off.
        if (!d->cbxAutoBackup->isChecked()) d->cbxAutoBackup->click();
        auto items = d->clbProfileList->findItems(kDemoProfileName, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        items[0]->setCheckState(Qt::Checked);
        d->BitBtn1->click();
    });
    m.Run(form->actSetup);
    // No restart in between: the running server must pick up the new settings by itself.
    EXPECT_TRUE(WaitFor([&] { return !BackupsIn(today, "演示账套-").empty(); }, 60s))
        << "no backup in " << today.string();
}

TEST_F(ServerWindow, VersionOfAnAccountSetThatWasNotReadIsReadWhenAsked) {
    const fs::path copy = root.server / "Data/copy.qdb";
    fs::copy_file(root.server / "Data/Demo.QDB", copy);
    Start();
    TqxProfile p;
    p.Name = "副本";
    p.Database = copy.string();
    p.UserID = "SYSDBA";
    // Added straight to the list of the running server, after its start. The request below then
    // has to read the version from the database, and since that is a copy of the demo one, both
    // versions must agree.
    ServerObject().GetProfileList().AddProfile(p);  // listed, its version not read yet
    auto info = services::CoqxService::Create(Channel())->GetServerVersionInfo("副本");
    EXPECT_FALSE(info->ProfileVersion.empty());
    EXPECT_EQ(info->ProfileVersion, ServerObject().GetProfileManager().GetProfileVersion(kDemoProfileName));
}

TEST_F(ServerWindow, UpgradeRefusedWhileUsedThenBacksUpAndUpgrades) {
    root.CopyTemplate();
    fs::copy_file(fs::path(QX_DB_OUT) / "Template" / "ClearDuplicateBillCode.sql",
                  root.server / "Template" / "ClearDuplicateBillCode.sql");
    const fs::path demo = root.server / "Data/Demo.QDB";
    {
        test::DatabaseFile f(demo);
        // The column is rebuilt with a definition of its own and filled, to show that the upgrade
        // keeps the values in it.
        f.Exec("ALTER TABLE PARTNER DROP LINKMAN");
        f.Exec("ALTER TABLE PARTNER ADD LINKMAN VARCHAR(10)");
        f.Exec("UPDATE PARTNER SET LINKMAN = '王五'");
        // the shop's own table with a row and a view on it
        f.Exec("CREATE TABLE SHOP_NOTE (ID INTEGER NOT NULL, NOTE VARCHAR(20), CONSTRAINT PK_SHOP_NOTE PRIMARY KEY (ID))");
        f.Exec("CREATE VIEW V_SHOP_NOTE AS SELECT NOTE FROM SHOP_NOTE");
        f.Exec("INSERT INTO SHOP_NOTE VALUES (1, '门店自用')");
        // A version the procedure-source key deciphers (the set comes enciphered).
        f.Exec("UPDATE SYSCONFIG SET CURVALUE = '5.0.0.220' WHERE NAME_ = 'ProfileVersion'");
    }
    Start();
    Select(kDemoProfileName);
    auto ch = Channel();
    ASSERT_EQ(Login(ch, "10001", "123"), "OK");
    {
        Modals m;
        m.Box();
        m.Run(form->actUpgrade);
        EXPECT_EQ(m.texts, std::vector<std::string>{"有用户连接到当前账套，不能升级！请先通知相关用户退出程序再进行升级！"});
    }
    SessionObjectList().ClearSessions(false);
    {
        Modals m;
        // The first box asks for confirmation, the second reports the result; only the second text
        // is compared.
        m.Box(QMessageBox::Yes).Box();
        m.Run(form->actUpgrade);
        ASSERT_EQ(m.texts.size(), 2u);
        // The table is kept because it holds a row and the template has no such table. The view
        // and the primary key stay because they depend on that table.
        EXPECT_EQ(m.texts[1], "账套<演示账套>升级成功完成！\n保留了表 SHOP_NOTE：它有 1 行数据，模板账套没有这个表。\n"
                              "保留了视图 V_SHOP_NOTE：它只读取保留的表 SHOP_NOTE。\n"
                              "保留了表 SHOP_NOTE 的主键 PK_SHOP_NOTE：它属于保留的表 SHOP_NOTE。");
    }
    // Exactly one backup: the refused attempt made none, the successful one made its own.
    EXPECT_EQ(BackupsIn(root.server / "Data/自动备份" / test::TodayFolderName(), "演示账套-").size(), 1u);
    test::DatabaseFile f(demo);
    EXPECT_EQ(f.S("SELECT CURVALUE FROM SYSCONFIG WHERE NAME_ = 'ProfileVersion'"), QX_VERSION_TEXT);
    // Every row was given the same value, so the minimum is enough to see that it survived.
    EXPECT_EQ(f.S("SELECT MIN(LINKMAN) FROM PARTNER"), "王五");
    EXPECT_EQ(f.S("SELECT NOTE FROM SHOP_NOTE"), "门店自用");
    {
        Modals m;
        // A single box without a question: the version written by the upgrade already counts as
        // the latest.
        m.Box();
        m.Run(form->actUpgrade);
        EXPECT_EQ(m.texts, std::vector<std::string>{"该账套是最新版本，无需升级!"});
    }
}
