/*
 * Shows the control window of the server, its tray icon and the commands on account sets. The
 * constructor builds the widgets and then activates the data module, so opening the window is what
 * starts the service. Commands take the selected name, check for connected users or missing files
 * where that matters, run the work on the main thread behind a progress window and rebuild the
 * table. Other threads do not touch the widgets: they post numbered messages that customEvent
 * handles. The flags exiting_ and stopping_ tell closeEvent whether a close means the tray, a
 * confirmed exit or an immediate end.
 */
#include "qxServerForm.h"

#include "qxChineseLocale.h"
#include "qxDBCompare.h"
#include "qxFileVersion.h"
#include "qxUtils.h"
#include "qxVersions.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QHideEvent>
#include <QIcon>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QTranslator>
#include <QLineEdit>
#include <QRadioButton>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "fuProfileDialogs.h"
#include "fuSetup.h"
#include "qxFbAttachment.h"
#include "qxProgressBar.h"
#include "qxSrvBaseInfo.h"
#include "qxBuildVersion.h"
#include "qxServerClasses.h"
#include "qxServerDataModule.h"
#include "qxServerFramework.h"
#include "qxServerUtils.h"
#include "qxServerWindow.h"
#include "qxService_Impl.h"
#include "qxSessionObjects.h"
#include "qxText.h"
#include "qxUtils.h"
#include "qxVersions.h"

namespace qx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

void Info(QWidget* w, const std::string& text) { QMessageBox::information(w, "提示", Q(text)); }

// The title-only progress window while a long step runs on the main thread.
struct Progress {
    // Tied to a scope, so the progress window also goes away when the step throws. In the commands
    // below it is gone before the catch block opens its error message.
    explicit Progress(const char* title) { SimpleProgressBarObject().StartWithTitle(QString::fromUtf8(title)); }
    ~Progress() { SimpleProgressBarObject().Stop(); }
};

// A table wide enough for all its columns.
void FitColumns(QTableWidget* t) {
    // Adds both frame edges, the row header and the scroll bar to the columns. The account-set
    // columns come to 135 + 193 + 112 + 107 + 69 = 616 pixels, those of the users to 617, so both
    // tables get nearly the same minimum width.
    int w = 2 * t->frameWidth() + t->verticalHeader()->sizeHint().width() + t->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < t->columnCount(); ++i) w += t->columnWidth(i);
    t->setMinimumWidth(w);
}

}  // namespace

// Draws the icon anew for each size instead of scaling one picture, so the small sizes stay sharp.
QIcon ServerIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) {
        QPixmap p(size, size);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setRenderHint(QPainter::Antialiasing);
        // All coordinates are given on a grid of 16 units; at 32 pixels one unit is 2 pixels wide.
        const qreal u = size / 16.0;
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(0x1F, 0x5F, 0xA8));
        g.drawRoundedRect(QRectF(0.5 * u, 0.5 * u, 15 * u, 15 * u), 3 * u, 3 * u);
        // three server units with their lamps
        for (int i = 0; i < 3; ++i) {
            // The units start at 2.5, 6.5 and 10.5 and are 3 high, which leaves a gap of 1 between
            // them; the last ends at 13.5, inside the plate that reaches to 15.5.
            const qreal y = (2.5 + i * 4) * u;
            g.setBrush(Qt::white);
            g.drawRoundedRect(QRectF(3 * u, y, 10 * u, 3 * u), 0.8 * u, 0.8 * u);
            g.setBrush(QColor(0x3C, 0xB3, 0x71));
            g.drawEllipse(QPointF(11 * u, y + 1.5 * u), 0.9 * u, 0.9 * u);
        }
        icon.addPixmap(p);
    }
    return icon;
}

// The ui:: function does the loading. A failure is logged only once an application object exists,
// so a call before that stays silent.
bool LoadChineseTranslations() {
    if (ui::LoadChineseTranslations()) return true;
    if (QCoreApplication::instance())
        LogIt("未找到 Qt 的中文翻译（qt6-translations-l10n），对话框按钮将显示英文。");
    return false;
}

std::string TServerForm::GeometryFileName() { return ServerProgramFolder() + "Config/qxServerWindow.ini"; }

// The order matters: the table widths must be set before the window is sized, the saved geometry
// then replaces the computed size, and the data module is activated when the labels that show its
// state exist. An exception from Activate leaves the constructor, and no form comes into being.
TServerForm::TServerForm(TServerDataModule& dataModule) : dm_(dataModule) {
    setObjectName("TServerForm");
    setWindowIcon(ServerIcon());
    const std::string title = AppVersion().GetClientCaption() + QX_VERSION_TEXT + "服务器";
    QApplication::setApplicationName(Q(title));
    setWindowTitle(Q(title + "(" + QX_VERSION_TEXT + ")"));

    auto* fileMenu = menuBar()->addMenu("账套管理(&F)");
    actNew = fileMenu->addAction("新建账套", [this] { actNewExecute(); });
    actEdit = fileMenu->addAction("编辑账套", [this] { actEditExecute(); });
    actDelete = fileMenu->addAction("删除账套", [this] { actDeleteExecute(); });
    fileMenu->addSeparator();
    actAttach = fileMenu->addAction("附加", [this] { actAttachExecute(); });
    fileMenu->addSeparator();
    actBackup = fileMenu->addAction("备份账套", [this] { actBackupExecute(); });
    actRestore = fileMenu->addAction("恢复账套", [this] { actRestoreExecute(); });
    actUpgrade = fileMenu->addAction("升级账套", [this] { actUpgradeExecute(); });
    // Made by hand rather than through the menu, since it appears on the toolbar alone; it
    // therefore needs its own parent and connection.
    actRefresh = new QAction("刷新", this);
    connect(actRefresh, &QAction::triggered, this, [this] { actRefreshExecute(); });
    actSetup = fileMenu->addAction("设置", [this] { actSetupExecute(); });
    fileMenu->addSeparator();
    actExit = fileMenu->addAction("退出", [this] { actExitExecute(); });
    auto* help = menuBar()->addMenu("帮助(&H)");
    // The title is captured by value, because the action outlives this constructor's local
    // variables.
    help->addAction("关于(&A)", [this, title] { QMessageBox::about(this, "关于", Q(title)); });

    Pages = new QTabWidget;
    auto* profilesPage = new QWidget;
    auto* pl = new QVBoxLayout(profilesPage);
    auto* bar = new QToolBar;
    for (auto* a : {actNew, actEdit, actDelete, actAttach, actBackup, actRestore, actUpgrade, actRefresh})
        bar->addAction(a);
    pl->addWidget(bar);
    sgProfiles = new QTableWidget(0, 5);
    sgProfiles->setHorizontalHeaderLabels({"账套名称", "数据库文件", "服务器", "账套版本", "状态"});
    sgProfiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(sgProfiles, &QTableWidget::cellDoubleClicked, this, [this] { actEditExecute(); });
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
    // Widths of the three user columns, in the order of the header labels; the loop below relies
    // on there being three.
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

    FitColumns(sgProfiles);
    FitColumns(sgUsers);
    // The default size: as small as the layout allows, but at least 420 high.
    resize(minimumSizeHint().expandedTo(QSize(0, 420)));
    {
        QSettings ini(Q(GeometryFileName()), QSettings::IniFormat);
        const QByteArray g = ini.value("Window/Geometry").toByteArray();
        // Without a saved value, as on a first start, the default size stays.
        if (!g.isEmpty()) restoreGeometry(g);
    }

    // tray_ remains null on a desktop without a tray. Minimizing, closing and the first showing
    // all test it, so that the window cannot vanish with no icon to bring it back.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(ServerIcon(), this);
        tray_->setToolTip(Q(title));
        auto* menu = new QMenu(this);
        menu->addAction("显示主窗体", [this] {
            ShowFromTray();
        });
        // The same action object as in the menu bar, so a change to it shows in both places.
        menu->addAction(actSetup);
        menu->addSeparator();
        menu->addAction("退出", [this] { actExitExecute(); });
        tray_->setContextMenu(menu);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::DoubleClick) ShowFromTray();
        });
        tray_->show();
    }

    // Filled before the server listens, so the labels have text from the start.
    RefreshConnectionInfo();
    dm_.Activate();
    Pages->setCurrentIndex(0);
    StatusPort->setText(Q("服务器已启动，正在监听端口：" + std::to_string(dm_.Port())));
    // The callback posts a message instead of setting the label; customEvent writes the address
    // when the message arrives.
    TqxServerUtils::RefreshPublicIP([] { PostServerMessage(WM_SERVER_PUBLICIP); });
}

// A hidden window has saved its place in hideEvent. This covers a window still visible at the end,
// as after StopBySignal; once this destructor has run, the base class no longer reaches the
// override of hideEvent.
TServerForm::~TServerForm() {
    if (isVisible()) saveGeometrySetting();
}

void TServerForm::saveGeometrySetting() {
    std::error_code ec;
    // The folder may not exist yet. An error here is ignored, as only the window position would be
    // lost.
    std::filesystem::create_directories(std::filesystem::path(GeometryFileName()).parent_path(), ec);
    QSettings ini(Q(GeometryFileName()), QSettings::IniFormat);
    ini.setValue("Window/Geometry", saveGeometry());
}

void TServerForm::hideEvent(QHideEvent* e) {
    saveGeometrySetting();
    QMainWindow::hideEvent(e);
}

// With a tray the window is shown minimized, which makes changeEvent hide it at once; without one
// it opens normally.
void TServerForm::ShowAtStart() {
    if (tray_) {
        showMinimized();  // into the tray (changeEvent)
        return;
    }
    ShowFromTray();
}

void TServerForm::ShowStartReport(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // Created on the heap and shown without waiting, so the start goes on while the message is
    // open; it deletes itself when closed.
    auto* box = new QMessageBox(QMessageBox::Warning, "提示", "服务器启动时发现上次中断的备份或恢复留下的文件：",
                                QMessageBox::Ok, this);
    box->setInformativeText(Q(all));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TServerForm::ShowFromTray() {
    showNormal();
    raise();
    activateWindow();
    // Before activation, or after it has ended, the window comes up without reading the account
    // sets.
    if (dm_.Active()) {
        ServerObject().GetProfileList().RefreshProfileVersions(true);
        // The versions were brought up to date by the line above, hence false: the table is
        // rebuilt without asking for them again.
        RefreshProfileList({}, false);
    }
}

// The name matters only for the version refresh; the table is rebuilt from the whole list each
// time. Setting the row count to 0 deletes the old items, which the table owns.
void TServerForm::RefreshProfileList(const std::string& name, bool reReadVersions) {
    auto& list = ServerObject().GetProfileList();
    if (reReadVersions) list.RefreshProfileVersions(name);
    sgProfiles->setRowCount(0);
    for (const auto& p : list.GetInternalProfileList()) {
        // Reserved entries are skipped, so a row number is not an index into the list. Callers
        // have to go by the name in the first column.
        if (IsReservedProfile(p.Name)) continue;
        const int row = sgProfiles->rowCount();
        sgProfiles->insertRow(row);
        // Three outcomes: the program's own version is normal, the text for a missing file is
        // passed on, and anything else, a newer version too, is shown in red as needing an
        // upgrade.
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
    // Each rebuild also ends the framework's main database connection.
    ServerFramework().DisConnectMainDB();
}

void TServerForm::RefreshConnectionInfo() {
    lbDBVersion->setText("数据库服务器：嵌入式 Firebird");
    lbDBClientVersion->setText(Q("数据库客户端版本：" + FirebirdClientVersion()));
    // Held until the table is complete, so the count and the rows come from one pass under the
    // lock.
    std::lock_guard l(cs_);
    auto& sessions = SessionObjectList();
    std::vector<std::string> ids = sessions.GetAllSessions();
    lbConnectedUserCount->setText(Q("连接用户数：" + std::to_string(ids.size())));
    sgUsers->setRowCount(0);
    for (const auto& id : ids) {
        auto obj = sessions.GetSessionObject(std::string_view(id));
        // A session may end between the listing and this lookup. It is left out of the table but
        // is still in the count above, so that number can exceed the rows.
        if (!obj) continue;
        const int row = sgUsers->rowCount();
        sgUsers->insertRow(row);
        sgUsers->setItem(row, 0, new QTableWidgetItem(Q(obj->UserCode)));
        sgUsers->setItem(row, 1, new QTableWidgetItem(Q(obj->ClientAddress)));
        sgUsers->setItem(row, 2, new QTableWidgetItem(Q(obj->ConnectionName)));
    }
    // An empty table keeps one blank row; it holds no items.
    if (sgUsers->rowCount() == 0) sgUsers->setRowCount(1);
    lbSessionCount->setText(Q("服务器会话对象数：" + std::to_string(dm_.Server().Sessions().Count())));
}

// An empty answer means that there is nothing to work on. The user has then been told already, so
// callers just return.
std::string TServerForm::GetSelectedProfileName() {
    if (sgProfiles->rowCount() == 0) {
        Info(this, "账套列表中没有可用的账套！");
        return {};
    }
    int row = sgProfiles->currentRow();
    // With nothing selected the first row counts as chosen, so a command can act on an account set
    // the user did not click.
    if (row < 0) row = 0;
    return sgProfiles->item(row, 0)->text().toStdString();
}

void TServerForm::actRefreshExecute() {
    TqxServerUtils::RefreshPublicIP([] { PostServerMessage(WM_SERVER_PUBLICIP); });
    Progress progress("正在刷新账套信息，请稍等...");
    RefreshProfileList({}, true);
}

void TServerForm::actNewExecute() {
    auto& mgr = ServerObject().GetProfileManager();
    // The dialog gets a test for names in use and can refuse a duplicate before it closes.
    TfmInputProfile dlg([&mgr](const std::string& n) { return mgr.IsProfileExists(n); }, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const std::string name = text::Trim(dlg.edProfileName->text().toStdString());
    const std::string file = TqxProfileManager::NewProfileFileName(name);
    std::error_code ec;
    // An empty file name skips this test and leaves the decision to CreateProfile.
    if (!file.empty() && std::filesystem::exists(file, ec)) {
        Info(this, "您输入的账套已有对应的文件存在，请重新选择一个账套名!");
        return;
    }
    try {
        Progress progress("正在创建账套数据文件，请稍等...");
        mgr.CreateProfile(name, false);  // never over an existing file
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "错误", Q(e.what()));
        return;
    }
    RefreshProfileList(name, true);
}

// Answers true only after the change is saved; connected users, an unknown name and a cancelled
// dialog give false, and then no refresh follows.
bool TServerForm::EditProfile(const std::string& name) {
    if (SessionObjectList().GetSessionCount(name) > 0) {
        Info(this, "有用户正连接到此账套，不能编辑！请通知相关用户退出程序，再进行编辑！");
        return false;
    }
    auto& list = ServerObject().GetProfileList();
    auto p = list.FindProfile(name);
    if (!p) return false;
    TfmCreateProfile dlg(this);
    dlg.setWindowTitle("编辑账套");
    // Another definition's name would make two entries of one name.
    dlg.NameTaken = [&list, name](const std::string& n) { return !text::SameText(n, name) && list.FindProfile(n); };
    dlg.edProfileName->setText(Q(p->Name));
    dlg.edDBName->setText(Q(p->Database));
    dlg.edUserName->setText(Q(p->UserID));
    dlg.edPassword->setText(Q(p->Password));
    if (dlg.exec() != QDialog::Accepted) return false;
    // Starts from a copy, so fields the dialog does not show keep their values.
    TqxProfile edited = *p;
    edited.Name = text::Trim(dlg.edProfileName->text().toStdString());
    edited.Database = text::Trim(dlg.edDBName->text().toStdString());
    edited.UserID = text::Trim(dlg.edUserName->text().toStdString());
    // Not trimmed like the other fields, since spaces may belong to a password.
    edited.Password = dlg.edPassword->text().toStdString();
    if (edited.Name != p->Name) ServerObject().AddBackupProfile(edited.Name);
    // Looked up by the old name, because the new one is not in the list before this call.
    list.UpdateProfile(name, edited);
    list.Save();
    // The cached base data came from the former database, so it is reloaded when the path changes.
    // A failure is only logged; the saved definition stands.
    if (edited.Database != p->Database) {
        try {
            ServerBaseInfoManager(edited.Name).Refresh();
        } catch (const std::exception& e) {
            LogIt(std::string("刷新基础资料缓存失败：") + e.what());
        }
    }
    return true;
}

void TServerForm::actEditExecute() {
    const std::string name = GetSelectedProfileName();
    if (!name.empty() && EditProfile(name)) RefreshProfileList(name, true);
}

void TServerForm::actAttachExecute() {
    auto& mgr = ServerObject().GetProfileManager();
    TfmAttachProfile dlg([&mgr](const std::string& n) { return mgr.IsProfileExists(n); }, this);
    if (dlg.exec() != QDialog::Accepted) return;
    const std::string name = text::Trim(dlg.edProfileName->text().toStdString());
    std::string db = text::Trim(dlg.edDBName->text().toStdString());
    const std::string server = text::Trim(dlg.edServer->text().toStdString());
    // Firebird's form for a remote database: server "srv" and path "/data/a.QDB" become
    // "srv:/data/a.QDB". With the server left empty the path is used as a local one.
    if (dlg.rbRemote->isChecked() && !server.empty()) db = server + ":" + db;
    try {
        mgr.AddProfile(name, db, "SYSDBA", fb::DefaultAdminPassword());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "错误", Q(e.what()));
        return;
    }
    RefreshProfileList(name, true);
}

// The definition, the file and the connected users are checked before a backup is chosen, so the
// user does not pick a file in vain.
void TServerForm::actRestoreExecute() {
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return;
    auto& mgr = ServerObject().GetProfileManager();
    auto p = ServerObject().GetProfileList().FindProfile(name);
    if (!p) {
        QMessageBox::critical(this, "错误", Q("找不到账套定义：" + name));
        return;
    }
    if (!std::filesystem::exists(p->Database)) {
        Info(this, "该账套对应的数据库文件不存在，不能恢复！");
        return;
    }
    if (SessionObjectList().GetSessionCount(name) > 0) {
        Info(this, "有用户连接到当前账套，不能恢复账套！请通知相关用户退出程序，再恢复账套！");
        return;
    }
    const QString file = QFileDialog::getOpenFileName(this, "恢复账套", Q(DefaultDataFolder()),
                                                      "账套备份文件(*.QBK);;所有文件(*.*)");
    if (file.isEmpty()) return;
    try {
        // Idle pooled connections would keep the database open while it is being replaced, so
        // those of this account set are closed first.
        dm_.ConnectionManager().ClearPool(name);
        Progress progress("正在还原账套数据，请稍等...");
        mgr.RestoreProfile(name, file.toStdString());
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "错误", Q(std::string("还原账套数据发生错误！") + e.what()));
        return;
    }
    RefreshProfileList(name, true);
    Info(this, "账套<" + name + ">还原成功完成！");
}

// The checks run from the installation to the account set: a template must exist, fit the
// program's series and have exactly its version; then the account set must be older than the
// program and without users. Nothing is changed until the question is answered with yes.
void TServerForm::actUpgradeExecute() {
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return;
    const std::string tpl = TqxProfileManager::TemplateDatabaseFile();
    if (!std::filesystem::exists(tpl)) {
        Info(this, "账套模板文件不存在，不能升级！");
        return;
    }
    const std::string app = TqxSysUtils::GetApplicationVersion();
    try {
        std::string version, series;
        ReadTemplateVersionInfo(tpl, version, series);
        if (text::Trim(series) != std::to_string(AppVersion().GetSeriesType())) {
            Info(this, "模板账套类型与程序类型不一致，不能升级！");
            return;
        }
        // Any difference stops the upgrade, in both directions: a newer template is refused just
        // like an older one.
        if (CompareVersions(app, version) != 0) {
            Info(this, "服务器程序和账套模板版本不一致，不能升级！               \r\n\r\n服务器程序版本：" + app +
                           "               \r\n账套模板版本：" + version + "               \r\n");
            return;
        }
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "错误", Q(std::string("升级账套失败！错误消息：") + e.what()));
        return;
    }
    auto& mgr = ServerObject().GetProfileManager();
    const std::string recorded = mgr.GetProfileVersion(name);
    if (CompareVersions(app, recorded) == 0) {
        Info(this, "该账套是最新版本，无需升级!");
        return;
    }
    // Equal versions have returned above, so a negative result leaves the case of an account set
    // newer than the program; past this point it is older.
    if (CompareVersions(app, recorded) < 0) {
        Info(this, "账套版本比服务器程序版本更新，不能升级！");
        return;
    }
    if (SessionObjectList().GetSessionCount(name) > 0) {
        Info(this, "有用户连接到当前账套，不能升级！请先通知相关用户退出程序再进行升级！");
        return;
    }
    if (QMessageBox::question(this, "确认",
                              Q("强烈建议在升级账套前先做好账套的备份工作，一旦升级失败可以恢复数据！继续升级吗？")) !=
        QMessageBox::Yes)
        return;
    std::string why;
    try {
        {
            // The inner block ends this progress window before the next one starts. When the
            // backup throws, the upgrade below is not reached.
            Progress progress("正在备份账套，请稍等...");
            mgr.BackupProfile(name, true);
        }
        // Comes after the backup and before the upgrade, so no pooled connection is left on the
        // database while its structure changes.
        dm_.ConnectionManager().ClearPool(name);
        Progress progress("正在升级账套，请稍等...");
        why = mgr.UpgradeProfile(name);
    } catch (const std::exception& e) {
        // Refreshed before the message, so the table behind it shows the version the account set
        // has after the failed attempt.
        RefreshProfileList(name, true);
        QMessageBox::critical(this, "错误", Q(std::string("升级账套失败！错误消息：") + e.what()));
        return;
    }
    RefreshProfileList(name, true);
    std::string done = "账套<" + name + ">升级成功完成！";
    for (const auto& line : mgr.LastUpgradeReport()) done += "\n" + line;
    // A text returned by UpgradeProfile takes the place of the success message and its report
    // lines.
    Info(this, why.empty() ? done : why);
}

void TServerForm::actDeleteExecute() {
    const std::string name = GetSelectedProfileName();
    if (name.empty()) return;
    if (SessionObjectList().GetSessionCount(name) > 0) {
        Info(this, "有用户正连接到此账套，不能删除！请先通知用户退出程序，再删除账套！");
        return;
    }
    // Escape counts as No in a question box with Yes and No, so closing it that way cancels as
    // well.
    if (QMessageBox::question(this, "确认", Q("您确认删除账套<" + name + ">吗？")) == QMessageBox::No) return;
    auto& list = ServerObject().GetProfileList();
    list.RemoveProfile(name);
    // The removal becomes permanent with this call; before it the entry is gone only from the list
    // in memory.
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
    TfmInputBackupFile dlg(this);
    dlg.DefaultFile = mgr.BackupFileIn(ServerObject().GetBackupPath(), name, false);
    if (dlg.exec() != QDialog::Accepted) return;
    // Empty, or a file in a folder that does not exist: the default place.
    std::string file = text::Trim(dlg.edFileName->text().toStdString());
    std::error_code ec;
    if (!file.empty()) {
        const std::filesystem::path f(file);
        // An existing folder such as "/bk" gets a generated file name inside it. A bare name like
        // "a.QBK", or one in a folder that does not exist, is dropped in favour of the default
        // place, and "/bk/a" is kept and passed on for its extension.
        if (std::filesystem::is_directory(f, ec))
            file = mgr.BackupFileIn(file, name, false);
        else if (!f.has_parent_path() || !std::filesystem::is_directory(f.parent_path(), ec))
            file.clear();
        else
            file = BackupFileWithExtension(file);
    }
    std::string written;
    try {
        Progress progress("正在备份账套数据，请稍等...");
        // Returns the file actually written, which may differ from the input, so the closing
        // message shows this one.
        written = mgr.BackupProfile(name, false, file);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, "错误", Q(std::string("备份账套发生错误！") + e.what()));
        return;
    }
    QMessageBox box(QMessageBox::Information, "提示", Q("账套<" + name + ">备份成功完成！"), QMessageBox::Ok, this);
    box.setInformativeText(Q("备份文件：" + written));
    box.exec();
}

void TServerForm::actSetupExecute() {
    auto& so = ServerObject();
    {
        // The default backup folder exists before the dialog checks it.
        std::error_code ec;
        const std::string path = so.GetBackupPath();
        // Created for the built-in default only; a folder chosen by the user is left for the
        // dialog to judge.
        if (path == DefaultDataFolder() + "/自动备份") std::filesystem::create_directories(path, ec);
    }
    const bool ok = SetupServer(so, this, [this](const QString& q) {
        return QMessageBox::question(this, "确认", q) == QMessageBox::Yes;
    });
    // The scheduler exists only while the server is active. It keeps its own view of the backup
    // settings, so it has to read them again after a change.
    if (ok && dm_.Scheduler()) dm_.Scheduler()->LoadBackupConfig();
}

void TServerForm::actExitExecute() {
    // Set before close(), which reaches closeEvent even for a window hidden in the tray; without
    // the flag the exit would just hide the window again.
    exiting_ = true;
    close();
}

// Receives what PostServerMessage sends from other threads. Qt delivers posted events on the
// window's own thread, so the widgets may be changed here. A new message number needs its own
// case, or it falls through to the base class.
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
    // Hiding from here also triggers hideEvent, which stores the geometry.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && tray_) hide();
    QMainWindow::changeEvent(e);
}

// Ends the event loop without a question; the flag makes a close event that arrives meanwhile pass
// at once.
void TServerForm::StopBySignal() {
    stopping_ = true;
    QCoreApplication::exit(0);
}

// Tests the three cases in order of urgency: a stop by signal is accepted unasked, the close box
// with a tray merely hides, and a real exit asks first while users are connected.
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
    // Taken back before the question, so that after a cancelled exit the close box leads to the
    // tray again.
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
