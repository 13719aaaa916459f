// 权限设置 through the client program against one real qxServer (demo account
// set): the administrator opens it with 权限 on the employee list and grants
// 李四 (10002) a query, the rights window itself and a minimum discount; 李四,
// logged in afterwards, uses them, and his own save of a further right in the
// same window is refused by the server and changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ClientTestSupport.h"
#include "fMain.h"
#include "fuLogin.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxClientAppInit.h"
#include "qxDBGridView.h"
#include "qxLogin.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

QString U(const char* s) { return QString::fromUtf8(s); }

test::RunningServer& Server() {
    static test::RunningServer* s = new test::RunningServer(
        [](test::ServerRoot& root) { fs::copy_file(QX_MENUS_XML, root.server / "Menus.dat"); });
    return *s;
}

// A client folder with the system, bill, base-information and query modules,
// logging in as the user.
struct Session {
    test::ClientSetup c{test::ClientSetup::Both};
    explicit Session(int64_t user) {
        fs::copy_file(QX_BASEINFO_MODULE, c.client / "qxBaseInfo.so");
        fs::copy_file(QX_QUERIES_MODULE, c.client / "qxQueries.so");
        c.WriteConfig("127.0.0.1", Server().server.Port(), kDemo, Server().server.AssistPort(), user);
    }
};

// Logs in with the password at the login window.
struct LoginDriver {
    QTimer timer;
    explicit LoginDriver(const char* password) {
        QObject::connect(&timer, &QTimer::timeout, [this, password] {
            auto* dlg = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
            if (!dlg || dlg->property("answered").toBool()) return;
            dlg->setProperty("answered", true);
            dlg->edPassword->setText(U(password));
            dlg->btnLogin->click();
        });
        timer.start(30);
    }
};

// Runs script on the rights window once it is shown modal.
void WhenRightsShown(const std::function<void(QDialog&)>& script) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, script] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dlg || dlg->objectName() != "fmUserPermit") return;
        timer->stop();
        timer->deleteLater();
        script(*dlg);
    });
    timer->start(20);
}

// The kind item of a function in the rights tree.
QTreeWidgetItem* Kind(QDialog& dlg, const char* function, const char* kind) {
    auto* tree = dlg.findChild<QTreeWidget*>("tvFunctions");
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == U(function))
            for (int i = 0; i < (*it)->childCount(); ++i)
                if ((*it)->child(i)->text(0) == U(kind)) return (*it)->child(i);
    return nullptr;
}

// Opens 职员信息, focuses 李四 and presses 权限.
void PermitOfLiSi(TfmMain* fm) {
    fm->OpenAction(U("职员信息"));
    auto* list = fm->findChild<QWidget*>("fmBaseInfoEmployees");
    ASSERT_NE(list, nullptr);
    auto* grid = list->findChild<ui::DBGridView*>("cvList");
    ASSERT_NE(grid, nullptr);
    int row = -1;
    for (int r = 0; r < grid->FilteredCount() && row < 0; ++r)
        if (grid->Model().Value(r, "ID_").AsInt64Def(0) == 10002) row = r;
    ASSERT_GE(row, 0);
    grid->FocusRow(row);
    auto* permit = list->findChild<QAction*>("actPermit");
    ASSERT_NE(permit, nullptr);
    ASSERT_TRUE(permit->isVisible());
    auto* bar = list->findChild<QToolBar*>("ActionBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->actions().contains(permit)) << "on the window's tool bar";
    permit->trigger();
}

bool Said(const test::ClientSetup& c, const std::string& part) {
    for (const auto& t : c.Texts())
        if (t.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST(UserPermit, ARightTheAdministratorGrantsIsUsedAndTheEmployeeCannotRaiseHisOwn) {
    const char* query = "销售统计(按商品)";
    {
        Session s(10002);
        LoginDriver login("123");
        RunClient("qxClient", [&] {
            TfmMain* fm = MainForm();
            ASSERT_NE(fm, nullptr);
            ASSERT_EQ(LoginInfo().UserId, 10002);
            EXPECT_FALSE(PermitController().CanDoAction(query));
            fm->OpenAction(U(query));
            EXPECT_EQ(fm->pcMain->count(), 1) << "refused";
            EXPECT_TRUE(Said(s.c, "您无权限执行此功能")) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
            EXPECT_FALSE(PermitController().CanDoAction("权限设置"));
            ActionController().CloseAll();
            fm->close();
        });
    }
    {
        Session s(0);
        LoginDriver login("");
        RunClient("qxClient", [&] {
            TfmMain* fm = MainForm();
            ASSERT_NE(fm, nullptr);
            bool shown = false;
            WhenRightsShown([&](QDialog& dlg) {
                shown = true;
                EXPECT_EQ(dlg.windowTitle(), U("权限设置"));
                EXPECT_TRUE(dlg.findChild<QLabel*>("lbUser")->text().startsWith(U("职员：李四")));
                QTreeWidgetItem* use = Kind(dlg, query, "使用");
                ASSERT_NE(use, nullptr);
                EXPECT_EQ(use->checkState(0), Qt::Unchecked);
                use->setCheckState(0, Qt::Checked);
                QTreeWidgetItem* rights = Kind(dlg, "权限设置", "使用");
                ASSERT_NE(rights, nullptr) << "the functions no menu names";
                rights->setCheckState(0, Qt::Checked);
                // A bill function shows its kinds, granted as the demo grants them.
                QTreeWidgetItem* red = Kind(dlg, "销售单", "红冲");
                ASSERT_NE(red, nullptr);
                EXPECT_EQ(red->checkState(0), Qt::Checked);
                auto* named = dlg.findChild<QTableWidget*>("tbNamed");
                for (int r = 0; r < named->rowCount(); ++r)
                    if (named->item(r, 0)->text() == U("最低销售折扣权限"))
                        qobject_cast<QDoubleSpinBox*>(named->cellWidget(r, 1))->setValue(90);
                // QX_PERMIT_SHOT names a file for a picture of the window (documentation)
                if (const char* shot = std::getenv("QX_PERMIT_SHOT")) {
                    auto* tree = dlg.findChild<QTreeWidget*>("tvFunctions");
                    tree->expandItem(tree->topLevelItem(1));
                    tree->expandItem(Kind(dlg, "销售单", "红冲")->parent());
                    dlg.grab().save(QString::fromUtf8(shot));
                    auto* tabs = dlg.findChild<QTabWidget*>("pcPermit");
                    tabs->setCurrentIndex(1);
                    dlg.grab().save(QString::fromUtf8(shot).replace(".png", "-named.png"));
                    tabs->setCurrentIndex(2);
                    dlg.grab().save(QString::fromUtf8(shot).replace(".png", "-places.png"));
                }
                dlg.findChild<QPushButton*>("btnOk")->click();
            });
            PermitOfLiSi(fm);
            EXPECT_TRUE(shown);
            EXPECT_TRUE(Said(s.c, "权限已保存")) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
            ActionController().CloseAll();
            fm->close();
        });
    }
    {
        Session s(10002);
        LoginDriver login("123");
        RunClient("qxClient", [&] {
            TfmMain* fm = MainForm();
            ASSERT_NE(fm, nullptr);
            EXPECT_TRUE(PermitController().CanDoAction(query));
            fm->OpenAction(U(query));
            EXPECT_EQ(fm->pcMain->count(), 2) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
            EXPECT_DOUBLE_EQ(UserPermit().MinSaleDiscRate(), 90);
            ActionController().CloseAll();

            // His own save of a further right: the server refuses, the window stays.
            bool stayed = false;
            WhenRightsShown([&](QDialog& dlg) {
                QTreeWidgetItem* use = Kind(dlg, "损益表", "使用");
                ASSERT_NE(use, nullptr);
                use->setCheckState(0, Qt::Checked);
                dlg.findChild<QPushButton*>("btnOk")->click();
                stayed = dlg.isVisible();
                dlg.reject();
            });
            PermitOfLiSi(fm);
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(Said(s.c, "保存权限失败！") && Said(s.c, "只有系统管理员才能执行此操作！"))
                << (s.c.Texts().empty() ? "" : s.c.Texts().back());
            // Nothing of it was stored.
            bool unchanged = false;
            WhenRightsShown([&](QDialog& dlg) {
                QTreeWidgetItem* use = Kind(dlg, "损益表", "使用");
                unchanged = use && use->checkState(0) == Qt::Unchecked;
                dlg.reject();
            });
            PermitOfLiSi(fm);
            EXPECT_TRUE(unchanged);
            EXPECT_FALSE(PermitController().CanDoAction("损益表"));
            ActionController().CloseAll();
            fm->close();
        });
    }
}
