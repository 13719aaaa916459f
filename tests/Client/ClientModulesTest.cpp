// The client program with every module of the install against one real
// qxServer (demo account set). Every entry of the shipped menus and every
// picture and item of the navigator opens its window, or is one of the
// functions the README names as left out, which no menu shows and whose
// navigator entry says so. 权限设置: the administrator opens it with 权限 on the
// employee list and grants 李四 (10002) a query, the rights window itself and a
// minimum discount; 李四, logged in afterwards, uses them, and his own save of a
// further right in the same window is refused by the server and changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "ClientTestSupport.h"
#include "fMain.h"
#include "fuLogin.h"
#include "qxActionController.h"
#include "qxActionPermit.h"
#include "qxActions.h"
#include "qxClientAppInit.h"
#include "qxDBGridView.h"
#include "qxLogin.h"

using namespace qx;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDemo = "演示账套";

QString U(const char* s) { return QString::fromUtf8(s); }

test::RunningServer& Server() {
    return test::SharedServer([](test::ServerRoot& root) { fs::copy_file(QX_MENUS_XML, root.server / "Menus.dat"); });
}

// A client folder with every module of the install, logging in as the user.
struct Session {
    test::ClientSetup c{test::ClientSetup::Both};
    explicit Session(int64_t user) {
        std::stringstream modules(QX_MODULES);
        for (std::string m; std::getline(modules, m, ',');) fs::copy_file(m, c.client / fs::path(m).filename());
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
    // The departments are the list's classes: 李四 is in 采购部.
    auto* tree = list->findChild<QTreeWidget*>("ClassTree");
    ASSERT_NE(tree, nullptr);
    const auto found = tree->findItems(U("采购部"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    tree->setCurrentItem(found.front());
    emit tree->itemClicked(found.front(), 0);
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

// Rejects every modal dialog that opens while it lives (a function's dialog); counts them.
struct DialogCloser {
    QTimer timer;
    int closed = 0;
    DialogCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++closed;
                d->reject();
            }
        });
        timer.start(20);
    }
};

// The menu entries of the shipped definition: caption and function, in order.
std::vector<std::pair<std::string, std::string>> MenuEntries() {
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(QX_MENUS_XML));
    std::vector<std::pair<std::string, std::string>> r;
    std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node n) {
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element) continue;
            if (c.attribute("ActionName")) r.emplace_back(c.attribute("DisplayName").as_string(), c.attribute("ActionName").as_string());
            walk(c);
        }
    };
    walk(doc.document_element());
    return r;
}

// Opens a function as the menu or the navigator does; answers whether its window
// opened (a tab, or a dialog that was then closed).
bool Opens(TfmMain* fm, const std::function<void()>& open) {
    const int tabs = fm->pcMain->count();
    DialogCloser closer;
    open();
    QCoreApplication::processEvents();
    const bool opened = fm->pcMain->count() > tabs || closer.closed > 0;
    ActionController().CloseAll();
    return opened;
}

}  // namespace

// Left out, as the README says: the retail counter's module and two functions of
// the system module.
TEST(ClientModules, EveryEntryOfTheMenusAndTheNavigatorOpensOrIsLeftOutAsTheReadmeSays) {
    const std::map<std::string, std::string> leftOut = {
        {"零售单", "qxRetail"}, {"VIP管理", "qxRetail"}, {"系统配置", "系统配置"}, {"菜单构建", "菜单构建"}};
    std::ifstream readme(QX_README);
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    for (const auto& [entry, why] : leftOut) {
        EXPECT_NE(text.find("\"" + entry + "\""), std::string::npos) << "the README names " << entry;
        EXPECT_NE(text.find(why), std::string::npos) << why;
    }
    Session s(0);
    LoginDriver login("");
    RunClient("qxClient", [&] {
        TfmMain* fm = MainForm();
        ASSERT_NE(fm, nullptr);
        // Each menu of the bar its own Alt key.
        std::map<QChar, QString> keys;
        for (QAction* a : fm->bmMain->MainMenu()->actions()) {
            const qsizetype at = a->text().indexOf('&');
            if (!a->isVisible() || at < 0 || at + 1 >= a->text().size()) continue;
            const QChar key = a->text().at(at + 1).toUpper();
            EXPECT_EQ(keys.count(key), 0u) << a->text().toStdString() << " and " << keys[key].toStdString();
            keys[key] = a->text();
        }
        EXPECT_GT(keys.size(), 6u);
        int opened = 0;
        for (const auto& [caption, action] : MenuEntries()) {
            SCOPED_TRACE(caption);
            if (leftOut.count(action)) {
                EXPECT_EQ(ActionRepository().GetActionProperties(action), nullptr) << "no module offers it";
                continue;
            }
            ASSERT_NE(ActionRepository().GetActionProperties(action), nullptr);
            s.c.dialogs.clear();
            EXPECT_TRUE(Opens(fm, [&] { fm->OpenAction(U(action.c_str())); }))
                << (s.c.Texts().empty() ? "" : s.c.Texts().back());
            ++opened;
        }
        EXPECT_GT(opened, 60);
        // The navigator: the pictures of every page and the items of every group.
        std::vector<QString> seen;
        for (int p = 0; p < fm->pgNavigator->count(); ++p)
            for (QToolButton* b : fm->pgNavigator->widget(p)->findChildren<QToolButton*>()) {
                SCOPED_TRACE(b->text().toStdString());
                seen.push_back(b->text());
                s.c.dialogs.clear();
                const bool out = leftOut.count(b->text().toStdString()) > 0;
                EXPECT_EQ(Opens(fm, [b] { b->click(); }), !out) << (s.c.Texts().empty() ? "" : s.c.Texts().back());
                if (out) {
                    EXPECT_TRUE(s.c.Said("该功能(" + b->text().toStdString() + ")在此版本中不能使用！"));
                }
            }
        for (int g = 0; g < fm->nbNavigator->count(); ++g)
            if (auto* list = qobject_cast<QListWidget*>(fm->nbNavigator->widget(g)))
                for (int i = 0; i < list->count(); ++i) {
                    QListWidgetItem* item = list->item(i);
                    SCOPED_TRACE(item->text().toStdString());
                    seen.push_back(item->text());
                    s.c.dialogs.clear();
                    EXPECT_TRUE(Opens(fm, [list, item] { emit list->itemClicked(item); }))
                        << (s.c.Texts().empty() ? "" : s.c.Texts().back());
                }
        EXPECT_GT(seen.size(), 40u);
        fm->close();
    });
}

TEST(ClientModules, ARightTheAdministratorGrantsIsUsedAndTheEmployeeCannotRaiseHisOwn) {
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
