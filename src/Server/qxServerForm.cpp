#include "qxServerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "fuSetup.h"
#include "qxBuildVersion.h"
#include "qxServerClasses.h"
#include "qxServerDataModule.h"
#include "qxServerFramework.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxSessionObjects.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxVersions.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Info(QWidget* w, const std::string& text) { QMessageBox::information(w, "提示", Q(text)); }

}  // namespace

TServerForm::TServerForm(TServerDataModule& dataModule) : dm_(dataModule) {
    setObjectName("TServerForm");
    const std::string title =
        AppVersion().GetProductName() + "--" + AppVersion().GetSeriesName() + QX_VERSION_TEXT + "服务器";
    QApplication::setApplicationName(Q(title));
    setWindowTitle(Q(title + "(" + QX_VERSION_TEXT + ")"));

    auto* fileMenu = menuBar()->addMenu("账套管理(&F)");
    auto* actRefresh = fileMenu->addAction("刷新", [this] { actRefreshExecute(); });
    auto* actDelete = fileMenu->addAction("删除账套", [this] { actDeleteExecute(); });
    fileMenu->addSeparator();
    auto* actBackup = fileMenu->addAction("备份账套", [this] { actBackupExecute(); });
    auto* actSetup = fileMenu->addAction("设置", [this] { actSetupExecute(); });
    fileMenu->addSeparator();
    fileMenu->addAction("退出", [this] { actExitExecute(); });
    auto* help = menuBar()->addMenu("帮助(&H)");
    help->addAction("关于(&A)", [this, title] { QMessageBox::about(this, "关于", Q(title)); });

    Pages = new QTabWidget;
    auto* profilesPage = new QWidget;
    auto* pl = new QVBoxLayout(profilesPage);
    auto* bar = new QToolBar;
    bar->addAction(actDelete);
    bar->addAction(actBackup);
    bar->addAction(actRefresh);
    pl->addWidget(bar);
    sgProfiles = new QTableWidget(0, 5);
    sgProfiles->setHorizontalHeaderLabels({"账套名称", "数据库文件", "服务器", "账套版本", "状态"});
    sgProfiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {135, 193, 112, 107, 69};
    for (int i = 0; i < 5; ++i) sgProfiles->setColumnWidth(i, widths[i]);
    pl->addWidget(sgProfiles);
    Pages->addTab(profilesPage, "账套管理");

    auto* connPage = new QWidget;
    auto* cl = new QVBoxLayout(connPage);
    lbDBVersion = new QLabel;
    lbDBClientVersion = new QLabel;
    lbConnectedUserCount = new QLabel;
    lbSessionCount = new QLabel;
    for (auto* l : {lbDBVersion, lbDBClientVersion, lbConnectedUserCount, lbSessionCount}) cl->addWidget(l);
    sgUsers = new QTableWidget(0, 3);
    sgUsers->setHorizontalHeaderLabels({"登录名", "IP地址", "登录账套"});
    sgUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int uw[] = {135, 263, 219};
    for (int i = 0; i < 3; ++i) sgUsers->setColumnWidth(i, uw[i]);
    cl->addWidget(sgUsers);
    Pages->addTab(connPage, "连接信息");
    setCentralWidget(Pages);

    StatusPort = new QLabel;
    StatusPort->setMinimumWidth(430);
    StatusIP = new QLabel;
    StatusIP->setMinimumWidth(90);
    statusBar()->addWidget(StatusPort);
    statusBar()->addWidget(StatusIP);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray_->setToolTip(Q(title));
        auto* menu = new QMenu(this);
        menu->addAction("显示主窗体", [this] {
            ShowFromTray();
        });
        menu->addAction(actSetup);
        menu->addSeparator();
        menu->addAction("退出", [this] { actExitExecute(); });
        tray_->setContextMenu(menu);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick) ShowFromTray();
        });
        tray_->show();
    }

    RefreshConnectionInfo();
    dm_.Activate();
    Pages->setCurrentIndex(0);
    StatusPort->setText(Q("服务器已启动，正在监听端口：" + std::to_string(dm_.Port())));
    TqxServerUtils::RefreshPublicIP([] { PostServerMessage(WM_SERVER_PUBLICIP); });
}

TServerForm::~TServerForm() = default;

void TServerForm::ShowFromTray() {
    showNormal();
    raise();
    activateWindow();
    if (dm_.Active()) {
        ServerObject().GetProfileList().RefreshProfileVersions(true);
        RefreshProfileList({}, false);
    }
}

void TServerForm::RefreshProfileList(const std::string& name, bool reReadVersions) {
    auto& list = ServerObject().GetProfileList();
    if (reReadVersions) list.RefreshProfileVersions(name);
    sgProfiles->setRowCount(0);
    for (const auto& p : list.GetInternalProfileList()) {
        if (IsReservedProfile(p.Name)) continue;
        const int row = sgProfiles->rowCount();
        sgProfiles->insertRow(row);
        std::string state = text::SameText(p.Version, QX_VERSION_TEXT) ? "正常"
                            : p.Version == "文件不存在"                   ? "文件不存在"
                                                                          : "需要升级";
        const std::string cells[] = {p.Name, p.Database, "本机", p.Version, state};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(Q(cells[c]));
            if (state == "需要升级") item->setForeground(Qt::red);
            sgProfiles->setItem(row, c, item);
        }
    }
    ServerFramework().DisConnectMainDB();
}

void TServerForm::RefreshConnectionInfo() {
    lbDBVersion->setText("数据库服务器：嵌入式 Firebird");
    lbDBClientVersion->setText("");
    std::lock_guard l(cs_);
    auto& sessions = SessionObjectList();
    std::vector<std::string> ids = sessions.GetAllSessions();
    lbConnectedUserCount->setText(Q("连接用户数：" + std::to_string(ids.size())));
    sgUsers->setRowCount(0);
    for (const auto& id : ids) {
        auto obj = sessions.GetSessionObject(std::string_view(id));
        if (!obj) continue;
        const int row = sgUsers->rowCount();
        sgUsers->insertRow(row);
        sgUsers->setItem(row, 0, new QTableWidgetItem(Q(obj->UserCode)));
        sgUsers->setItem(row, 1, new QTableWidgetItem(Q(obj->ClientAddress)));
        sgUsers->setItem(row, 2, new QTableWidgetItem(Q(obj->ConnectionName)));
    }
    if (sgUsers->rowCount() == 0) sgUsers->setRowCount(1);
    lbSessionCount->setText(Q("服务器会话对象数：" + std::to_string(dm_.Server().Sessions().Count())));
}

std::string TServerForm::GetSelectedProfileName() {
    if (sgProfiles->rowCount() == 0) {
        Info(this, "账套列表中没有可用的账套！");
        return {};
    }
    int row = sgProfiles->currentRow();
    if (row < 0) row = 0;
    return sgProfiles->item(row, 0)->text().toStdString();
}

void TServerForm::actRefreshExecute() {
    TqxServerUtils::RefreshPublicIP([] { PostServerMessage(WM_SERVER_PUBLICIP); });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RefreshProfileList({}, true);
    QApplication::restoreOverrideCursor();
}

void TServerForm::actDeleteExecute() {
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return;
    if (SessionObjectList().GetSessionCount(name) > 0) {
        Info(this, "有用户正连接到此账套，不能删除！请先通知用户退出程序，再删除账套！");
        return;
    }
    if (QMessageBox::question(this, "确认", Q("您确认删除账套<" + name + ">吗？")) == QMessageBox::No) return;
    auto& list = ServerObject().GetProfileList();
    list.RemoveProfile(name);
    list.Save();
    RefreshProfileList(name, true);
}

void TServerForm::actBackupExecute() {
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return;
    auto& mgr = ServerObject().GetProfileManager();
    if (!std::filesystem::exists(mgr.GetDBNameByProfile(name))) {
        Info(this, "该账套对应的数据库文件不存在，不能备份！");
        return;
    }
    const QString file = QFileDialog::getSaveFileName(this, "备份账套", Q(ServerObject().GetBackupPath()),
                                                      "账套备份文件(*.QBK);;所有文件(*.*)");
    if (file.isEmpty()) return;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        mgr.BackupProfile(name, false, file.toStdString());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        QMessageBox::critical(this, "错误", Q(std::string("备份账套发生错误！") + e.what()));
        return;
    }
    Info(this, "账套<" + name + ">备份成功完成！");
}

void TServerForm::actSetupExecute() {
    SetupServer(ServerObject(), this, [this](const QString& q) {
        return QMessageBox::question(this, "确认", q) == QMessageBox::Yes;
    });
}

void TServerForm::actExitExecute() {
    exiting_ = true;
    close();
}

void TServerForm::customEvent(QEvent* e) {
    switch (static_cast<int>(e->type())) {
        case WM_SERVER_REFRESHSESSIONS: RefreshConnectionInfo(); break;
        case WM_SERVER_REFRESHPROFILES: RefreshProfileList({}, false); break;
        case WM_SERVER_SHOWWINDOW: ShowFromTray(); break;
        case WM_SERVER_PUBLICIP: StatusIP->setText(Q("互联网IP地址：" + GlobPublicIP())); break;
        default: QMainWindow::customEvent(e);
    }
}

void TServerForm::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowStateChange && isMinimized() && tray_) hide();
    QMainWindow::changeEvent(e);
}

void TServerForm::StopBySignal() {
    stopping_ = true;
    QCoreApplication::exit(0);
}

void TServerForm::closeEvent(QCloseEvent* e) {
    if (stopping_) {
        e->accept();
        return;
    }
    if (!exiting_ && tray_) {  // the close box sends the window to the tray
        hide();
        e->ignore();
        return;
    }
    exiting_ = false;
    const int n = SessionObjectList().SessionCount();
    if (n > 0) {
        const auto answer = QMessageBox::question(
            this, "提示",
            Q("服务器检测到有" + std::to_string(n) + "位用户正在使用，关闭将会造成这些用户无法继续使用本系统，是否强行关闭?"),
            QMessageBox::Ok | QMessageBox::Cancel);
        if (answer != QMessageBox::Ok) {
            e->ignore();
            return;
        }
    }
    e->accept();
    QApplication::quit();
}

}  // namespace qx
