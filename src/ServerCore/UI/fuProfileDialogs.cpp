/*
 * Builds four modal-style input dialogs and the rules that decide whether their OK button may
 * close them. In three of them a click handler passes the raw field texts to a Check function, and
 * the message it returns goes to refuseOrAccept: empty closes the dialog, anything else is shown
 * and leaves it open with the input intact. The backup dialog accepts without a check. The checks
 * trim their own copies, so the line edits still hold the text as typed, and code that reads them
 * after OK has to trim it itself.
 */
#include "fuProfileDialogs.h"

#include <filesystem>

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "qxText.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
std::string T(const QLineEdit* e) { return text::Trim(e->text().toStdString()); }

// Answers the folder of the given file if it exists, otherwise an empty string, which leaves the
// starting place to the file dialog. "/data/a.QDB" gives "/data"; a bare "a.QDB" has no parent
// path and gives the empty string. The error_code overload turns an unreadable path into "no
// folder" instead of an exception.
QString StartFolder(const std::string& file) {
    fs::path folder = fs::path(file).parent_path();
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) ? QString::fromStdString(folder.string()) : QString();
}

// The buttons are created without a parent and become children of the dialog through the layout,
// which then deletes them with it. Being the default, ok also answers the Enter key.
void AddButtons(QBoxLayout* layout, QPushButton* ok, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    ok->setDefault(true);
    layout->addLayout(row);
}
}  // namespace

// The callback gets the trimmed name and is not asked about an empty one, so " A " is looked up as
// "A". An empty callback skips the duplicate test.
std::string CheckInputProfile(const std::string& name, const ProfileExistsFn& exists) {
    std::string n = text::Trim(name);
    if (n.empty()) return "请输入正确账套名称！";
    if (exists && exists(n)) return "您输入的账套名已经存在，请重新输入！";
    return {};
}

// Reports the first problem found, in this order. The server name matters for a remote account set
// alone, and the lookup of existing names comes last, after the fields are known to be filled.
std::string CheckAttachProfile(const std::string& name, const std::string& dbName, bool remote,
                               const std::string& server, const ProfileExistsFn& exists) {
    std::string n = text::Trim(name);
    if (n.empty()) return "请输入账套名！";
    if (text::Trim(dbName).empty()) return "请输入数据库名！";
    if (remote && text::Trim(server).empty()) return "远程服务器账套请输入服务器名称！";
    if (exists && exists(n)) return "您输入的账套名已经存在，请重新输入！";
    return {};
}

// The file test comes first, so with skipFileCheck off an empty database name is reported as a
// missing file, not as a missing entry. With it on, the name just has to be non-empty. A path that
// cannot be examined counts as missing.
std::string CheckCreateProfile(bool skipFileCheck, const std::string& name, const std::string& dbName,
                               const std::string& userName) {
    std::string db = text::Trim(dbName);
    std::error_code ec;
    if (!skipFileCheck && !fs::is_regular_file(db, ec)) return "指定的账套文件不存在！";
    if (!text::Trim(name).empty() && !db.empty() && !text::Trim(userName).empty()) return {};
    return "请输入账套名，数据库名和登录名！";
}

// An empty name stays empty. "book" becomes "book.QBK" and "book.bak" is kept; whatever follows
// the last dot counts as an extension, so "book.2024" is kept as well.
std::string BackupFileWithExtension(const std::string& fileName) {
    if (fileName.empty() || fs::path(fileName).has_extension()) return fileName;
    return fileName + ".QBK";
}

// A replacement must be callable, since refuseOrAccept calls it without testing and an empty
// std::function throws.
TqxProfileDialog::TqxProfileDialog(QWidget* parent) : QDialog(parent) {
    ShowMessage = [this](const QString& m) { QMessageBox::information(this, "提示", m); };
}

void TqxProfileDialog::refuseOrAccept(const std::string& message) {
    if (message.empty())
        accept();
    else
        ShowMessage(QString::fromStdString(message));
}

TfmInputProfile::TfmInputProfile(ProfileExistsFn exists, QWidget* parent)
    : TqxProfileDialog(parent), exists_(std::move(exists)) {
    setWindowTitle("输入账套名称");
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("请输入账套名称："));
    edProfileName = new QLineEdit;
    box->addWidget(edProfileName);
    btnOk = new QPushButton("确定");
    btnCancel = new QPushButton("取消");
    AddButtons(box, btnOk, btnCancel);
    connect(btnOk, &QPushButton::clicked, this, &TfmInputProfile::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmInputProfile::btnOkClick() { refuseOrAccept(CheckInputProfile(edProfileName->text().toStdString(), exists_)); }

TfmAttachProfile::TfmAttachProfile(ProfileExistsFn exists, QWidget* parent)
    : TqxProfileDialog(parent), exists_(std::move(exists)) {
    setWindowTitle("附加账套");
    auto* box = new QVBoxLayout(this);
    auto* nameForm = new QFormLayout;
    edProfileName = new QLineEdit;
    nameForm->addRow("账套名：", edProfileName);
    box->addLayout(nameForm);
    auto* kind = new QGroupBox("数据库服务器类型");
    auto* kindRow = new QHBoxLayout(kind);
    rbLocal = new QRadioButton("本地");
    rbRemote = new QRadioButton("远程");
    kindRow->addWidget(rbLocal);
    kindRow->addWidget(rbRemote);
    box->addWidget(kind);
    auto* info = new QGroupBox("数据库信息");
    auto* form = new QFormLayout(info);
    edServer = new QLineEdit;
    edDBName = new QLineEdit;
    Button1 = new QPushButton("...");
    Button1->setToolTip("点击选择文件");
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(edDBName);
    dbRow->addWidget(Button1);
    edUserName = new QLineEdit("SYSDBA");
    edPassword = new QLineEdit;
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow("服务器名或IP地址：", edServer);
    form->addRow("账套文件名：", dbRow);
    form->addRow("登录名：", edUserName);
    form->addRow("密码：", edPassword);
    box->addWidget(info);
    BitBtn1 = new QPushButton("确定");
    BitBtn2 = new QPushButton("取消");
    AddButtons(box, BitBtn1, BitBtn2);
    // Switching the selection fires toggled on both buttons, once with false and once with true;
    // testing on lets the newly selected one decide. Selecting a kind from code fires it too, so
    // edServer follows without a click. Disabling the field keeps its text.
    connect(rbLocal, &QRadioButton::toggled, this, [this](bool on) {
        if (on) edServer->setEnabled(false);
    });
    connect(rbRemote, &QRadioButton::toggled, this, [this](bool on) {
        if (on) edServer->setEnabled(true);
    });
    // A cancelled selection returns an empty path, and the field then keeps what it had.
    connect(Button1, &QPushButton::clicked, this, [this] {
        QString f = QFileDialog::getOpenFileName(this, "打开", StartFolder(T(edDBName)), kDatabaseFilter);
        if (!f.isEmpty()) edDBName->setText(f);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TfmAttachProfile::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmAttachProfile::BitBtn1Click() {
    refuseOrAccept(CheckAttachProfile(edProfileName->text().toStdString(), edDBName->text().toStdString(),
                                      rbRemote->isChecked(), edServer->text().toStdString(), exists_));
}

// SkipFileCheck and NameTaken are read when OK is clicked, so they can be set after construction.
TfmCreateProfile::TfmCreateProfile(QWidget* parent) : TqxProfileDialog(parent) {
    setWindowTitle("创建账套");
    auto* box = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edProfileName = new QLineEdit;
    edDBName = new QLineEdit;
    Button1 = new QPushButton("...");
    auto* dbRow = new QHBoxLayout;
    dbRow->addWidget(edDBName);
    dbRow->addWidget(Button1);
    edUserName = new QLineEdit("SYSDBA");
    edPassword = new QLineEdit;
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow("账套名：", edProfileName);
    form->addRow("账套文件名：", dbRow);
    form->addRow("登录名：", edUserName);
    form->addRow("密码：", edPassword);
    box->addLayout(form);
    Button2 = new QPushButton("测试连接");
    box->addWidget(Button2);
    BitBtn1 = new QPushButton("确定");
    BitBtn2 = new QPushButton("取消");
    AddButtons(box, BitBtn1, BitBtn2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        QString f = QFileDialog::getOpenFileName(this, "打开", StartFolder(T(edDBName)), kDatabaseFilter);
        if (!f.isEmpty()) edDBName->setText(f);
    });
    connect(BitBtn1, &QPushButton::clicked, this, &TfmCreateProfile::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// NameTaken is asked after the field checks have passed, with the trimmed name; left unset, no
// name is refused as taken.
void TfmCreateProfile::BitBtn1Click() {
    std::string message = CheckCreateProfile(SkipFileCheck, edProfileName->text().toStdString(),
                                             edDBName->text().toStdString(), edUserName->text().toStdString());
    if (message.empty() && NameTaken && NameTaken(T(edProfileName))) message = "您输入的账套名已经存在，请重新输入！";
    refuseOrAccept(message);
}

// An empty field is valid here and stands for the default place, as the prompt says, so OK is
// bound directly to accept. A typed path is taken as it is; ".QBK" is added to a path picked
// through the browse button.
TfmInputBackupFile::TfmInputBackupFile(QWidget* parent) : TqxProfileDialog(parent) {
    setWindowTitle("备份文件位置");
    auto* box = new QVBoxLayout(this);
    box->addWidget(new QLabel("请输入您要存放账套备份文件的位置，如果为空，则系统使用默认位置。"));
    auto* row = new QHBoxLayout;
    edFileName = new QLineEdit;
    Button1 = new QPushButton("浏览");
    row->addWidget(edFileName);
    row->addWidget(Button1);
    box->addLayout(row);
    BitBtn1 = new QPushButton("确定");
    BitBtn2 = new QPushButton("取消");
    AddButtons(box, BitBtn1, BitBtn2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        QString start = StartFolder(T(edFileName));
        // With nothing typed, browsing starts at DefaultFile itself, so its name is proposed as
        // well as its folder. The folder is created beforehand so that the dialog can open in it:
        // "/bk/a.QBK" creates "/bk" and proposes "a.QBK". A failure to create it is ignored, and
        // browsing goes on.
        if (T(edFileName).empty() && !DefaultFile.empty()) {
            std::error_code ec;
            fs::create_directories(fs::path(DefaultFile).parent_path(), ec);
            start = QString::fromStdString(DefaultFile);
        }
        QString f = QFileDialog::getSaveFileName(this, "保存", start, kBackupFilter);
        if (!f.isEmpty()) edFileName->setText(QString::fromStdString(BackupFileWithExtension(f.toStdString())));
    });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace qx
