/*
 * Keeps an editable copy of the server's settings, checks it and writes it back on OK. The
 * constructor builds the widgets, Load copies the backup settings into the model and fromModel
 * shows them; toModel takes the widgets' state back before a change of period or an OK. Accept
 * refuses bad input with a message or saves the backup part. Ports and logging go another way:
 * SetupServer fills their fields before the dialog runs and stores them itself once it was
 * accepted.
 */
#include "fuSetup.h"

#include <cmath>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "qxFormat.h"
#include "qxText.h"

namespace fs = std::filesystem;

namespace qx {

std::vector<std::string> TSetupModel::WeekDays() {
    return {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
}

std::vector<std::string> TSetupModel::MonthDays() {
    std::vector<std::string> d;
    for (int i = 1; i <= 31; ++i) d.push_back(std::to_string(i) + "日");
    return d;
}

// Spaces around the number don't matter: " 8080 " gives 8080, while an empty field gives def.
int PortOrDefault(const std::string& text, int def) { return StrToIntDef(text::Trim(text), def); }

void TSetupModel::Load(TqxServerObject& server) {
    Profiles = server.GetProfileList().ProfileNames(false);
    Checked.assign(Profiles.size(), false);
    BackupPath = server.GetBackupPath();
    AutoBackup = server.AutoBackup;
    // A stored kind above 2 has no entry in the period list and falls back to 0, daily.
    TimeType = server.BackupTimeType <= 2 ? server.BackupTimeType : 0;
    DayVisible = false;
    DayItems.clear();
    DayIndex = -1;
    if (TimeType == 1) {
        DayItems = WeekDays();
        DayIndex = server.BackupWeek;
    } else if (TimeType == 2) {
        DayItems = MonthDays();
        DayIndex = server.BackupDay;
    }
    // A stored day past the list's end becomes "none chosen": week day 7, with entries 0 to 6,
    // gives -1, and Accept then asks for a day.
    if (DayIndex >= static_cast<int>(DayItems.size())) DayIndex = -1;
    // Keeps just the fraction, the time of day: 45000.75 becomes 0.75.
    Time = TDateTime(server.BackupTime.value - std::floor(server.BackupTime.value));
    DateParts now = DecodeDateTime(Now());
    LastBackupText = server.LastBackupTime > EncodeDate(now.year, 1, 1)
                         ? std::string("最后备份时间：") + FormatDateTime("yyyy-mm-dd hh:nn:ss", server.LastBackupTime)
                         : "最后备份时间：无";
    TStringList names;
    server.GetAutoBackupProfileList(names);
    // A stored name that is no longer among Profiles ticks nothing, so the next Accept drops it
    // from the saved list.
    for (size_t i = 0; i < Profiles.size(); ++i)
        for (size_t j = 0; j < names.Count(); ++j)
            if (names[j] == Profiles[i]) Checked[i] = true;
}

void TSetupModel::ChangeTimeType(int index) {
    TimeType = index;
    // An index into the old list means nothing in the new one, so the choice is cleared.
    DayIndex = -1;
    DayItems.clear();
    DayVisible = index == 1 || index == 2;
    if (index == 1) DayItems = WeekDays();
    if (index == 2) DayItems = MonthDays();
}

std::string TSetupModel::Accept(TqxServerObject& server, int* page) {
    // page is set ahead of each check, so a refusal leaves it at the tab concerned: 0 for the
    // ports, 1 for the backup.
    if (page) *page = 0;
    if (text::Trim(HTTPPort) == text::Trim(TCPPort)) return "TCP和HTTP监听端口不能设为一样的值！";
    if (page) *page = 1;
    if ((TimeType == 1 || TimeType == 2) && (DayIndex < 0 || DayIndex >= static_cast<int>(DayItems.size())))
        return "请选择备份日期！";
    std::string path = text::Trim(BackupPath);
    // With an error code is_directory doesn't throw; a path that can't be examined is refused like
    // a missing one.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return "您输入的备份文件路径不存在，请重新输入！";
    // The server object is changed from here on, after the last check, so a refused OK leaves it
    // as it was.
    server.BackupPath = path;
    server.AutoBackup = AutoBackup;
    server.BackupTimeType = static_cast<uint8_t>(TimeType);
    server.BackupTime = Time;
    // The field of a period not chosen goes back to 0. Monthly with "15日" selected has DayIndex 14
    // and stores BackupDay 14 and BackupWeek 0.
    server.BackupWeek = TimeType == 1 ? DayIndex : 0;
    server.BackupDay = TimeType == 2 ? DayIndex : 0;
    std::vector<std::string> chosen;
    for (size_t i = 0; i < Profiles.size(); ++i)
        if (Checked[i]) chosen.push_back(Profiles[i]);
    server.BackupProfiles = JoinProfileNames(chosen);
    server.SaveConfig();
    return {};
}

// --- TfmSetup -------------------------------------------------------------------

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

// server is held by reference and must outlive the dialog. ShowMessage and ChooseFolder get their
// defaults here, so replacements have to be set after construction.
TfmSetup::TfmSetup(TqxServerObject& server, QWidget* parent) : QDialog(parent), server_(server) {
    setWindowTitle("服务器参数设置");
    ShowMessage = [this](const QString& m) { QMessageBox::information(this, "提示", m); };
    auto* top = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    top->addWidget(pages);

    auto* net = new QWidget;
    auto* netForm = new QFormLayout(net);
    edHTTPPort = new QLineEdit;
    edTCPPort = new QLineEdit;
    cbxLog = new QCheckBox("记录日志");
    netForm->addRow("HTTP监听端口:", edHTTPPort);
    netForm->addRow("TCP监听端口:", edTCPPort);
    netForm->addRow(cbxLog);
    pages->addTab(net, "网络设置");

    auto* bak = new QWidget;
    auto* bakBox = new QVBoxLayout(bak);
    cbxAutoBackup = new QCheckBox("自动备份");
    bakBox->addWidget(cbxAutoBackup);
    bakBox->addWidget(new QLabel("需要备份的账套："));
    clbProfileList = new QListWidget;
    bakBox->addWidget(clbProfileList);
    lbLastBackupTime = new QLabel;
    bakBox->addWidget(lbLastBackupTime);
    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel("备份时间："));
    period->addWidget(new QLabel("每"));
    cbTimeType = new QComboBox;
    cbTimeType->addItems({"天", "周", "月"});
    cbDay = new QComboBox;
    dtTime = new QTimeEdit;
    dtTime->setDisplayFormat("HH:mm:ss");
    period->addWidget(cbTimeType);
    period->addWidget(cbDay);
    period->addWidget(dtTime);
    bakBox->addLayout(period);
    bakBox->addWidget(new QLabel("备份文件存放位置："));
    auto* pathRow = new QHBoxLayout;
    edBackupPath = new QLineEdit;
    btnBrowse = new QPushButton("...");
    pathRow->addWidget(edBackupPath);
    pathRow->addWidget(btnBrowse);
    bakBox->addLayout(pathRow);
    pages->addTab(bak, "备份设置");

    auto* buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton("确定");
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton("取消");
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    top->addLayout(buttons);

    // The widgets must exist before fromModel writes to them. The signals are connected
    // afterwards, so this first fill triggers none of the handlers below.
    model_.Load(server_);
    fromModel();
    pages->setCurrentIndex(0);

    connect(cbTimeType, &QComboBox::activated, this, [this](int i) {
        // fromModel rewrites the whole backup page, so toModel first saves unsaved edits such as
        // path, time and ticks. activated comes from user choices alone, so the setCurrentIndex in
        // fromModel doesn't call this handler again.
        toModel();
        model_.ChangeTimeType(i);
        fromModel();
    });
    connect(cbxAutoBackup, &QCheckBox::toggled, this, [this](bool on) { setControlEnable(on); });
    ChooseFolder = [this](const QString& caption, const QString& start) {
        return QFileDialog::getExistingDirectory(this, caption, start);
    };
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        std::string current = server_.GetBackupPath();
        // Creates the folder if needed so that the selection can start in it.
        fs::create_directories(current);
        const QString dir = ChooseFolder("选择备份文件存放位置", Q(current));
        // Only the field: the folder reaches the settings with 确定, never with 取消.
        if (!dir.isEmpty()) edBackupPath->setText(dir);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TfmSetup::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmSetup::setControlEnable(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{cbTimeType, cbDay, dtTime, clbProfileList})
        w->setEnabled(enabled);
}

void TfmSetup::fromModel() {
    edBackupPath->setText(Q(model_.BackupPath));
    cbxAutoBackup->setChecked(model_.AutoBackup);
    // setChecked signals only a change, and on the first fill nothing is connected yet, so the
    // enabled state is set directly.
    setControlEnable(model_.AutoBackup);
    cbTimeType->setCurrentIndex(model_.TimeType);
    cbDay->clear();
    for (const auto& d : model_.DayItems) cbDay->addItem(Q(d));
    // Adding the first entry to an empty combo box selects it; setting -1 here undoes that while
    // no day is chosen.
    cbDay->setCurrentIndex(model_.DayIndex);
    cbDay->setVisible(model_.DayVisible);
    DateParts t = DecodeDateTime(model_.Time);
    dtTime->setTime(QTime(t.hour, t.minute, t.second));
    lbLastBackupTime->setText(Q(model_.LastBackupText));
    clbProfileList->clear();
    for (size_t i = 0; i < model_.Profiles.size(); ++i) {
        auto* item = new QListWidgetItem(Q(model_.Profiles[i]), clbProfileList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(model_.Checked[i] ? Qt::Checked : Qt::Unchecked);
    }
}

void TfmSetup::toModel() {
    model_.HTTPPort = edHTTPPort->text().toStdString();
    model_.TCPPort = edTCPPort->text().toStdString();
    model_.LogIt = cbxLog->isChecked();
    model_.AutoBackup = cbxAutoBackup->isChecked();
    model_.TimeType = cbTimeType->currentIndex();
    model_.DayIndex = cbDay->currentIndex();
    QTime t = dtTime->time();
    model_.Time = EncodeTime(t.hour(), t.minute(), t.second(), 0);
    model_.BackupPath = edBackupPath->text().toStdString();
    // fromModel added the rows in the order of Profiles, so row i belongs to Checked[i]; sorting
    // the list widget would break this.
    for (int i = 0; i < clbProfileList->count(); ++i)
        model_.Checked[static_cast<size_t>(i)] = clbProfileList->item(i)->checkState() == Qt::Checked;
}

// An empty answer from Accept closes the dialog; with a message it stays open at the reported page
// and keeps what was typed.
void TfmSetup::BitBtn1Click() {
    toModel();
    int page = 0;
    std::string message = model_.Accept(server_, &page);
    if (message.empty()) {
        accept();
        return;
    }
    pages->setCurrentIndex(page);
    if (page == 1) edBackupPath->setFocus();
    ShowMessage(Q(message));
}

bool SetupServer(TqxServerObject& server, QWidget* parent, std::function<bool(const QString&)> askRestart) {
    TfmSetup dlg(server, parent);
    dlg.edHTTPPort->setText(QString::number(server.HTTPPort));
    dlg.edTCPPort->setText(QString::number(server.TCPPort));
    dlg.cbxLog->setChecked(server.LogIt);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The old ports are taken before they are overwritten, to see below whether a restart is due.
    int oldHttp = server.HTTPPort, oldTcp = server.TCPPort;
    server.HTTPPort = PortOrDefault(dlg.edHTTPPort->text().toStdString(), 7798);
    server.TCPPort = PortOrDefault(dlg.edTCPPort->text().toStdString(), 7796);
    server.LogIt = dlg.cbxLog->isChecked();
    server.SaveConfig();
    // The new ports are already saved, whatever the answer. quit only asks the event loop to end,
    // so the function still returns true.
    if (server.HTTPPort != oldHttp || server.TCPPort != oldTcp) {
        QString q = "服务器端口已经改变,必须重新启动服务器程序, \r已连接的用户将被断开,是否继续?";
        bool yes = askRestart ? askRestart(q)
                              : QMessageBox::question(parent, "确认", q, QMessageBox::Yes | QMessageBox::No) ==
                                    QMessageBox::Yes;
        if (yes) QCoreApplication::quit();
    }
    return true;
}

}  // namespace qx
