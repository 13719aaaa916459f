/*
 * Shows the login dialog and carries a login through from the typed input to loaded modules and
 * system data. The login object's helper supplies the current profile, the users and whether the
 * profile is valid; choosing another profile refills the list and the status line. The login
 * button passes user and password to the login context, calls TryLogin, then loads modules and
 * system data before accepting. An attempt that fails leaves by exception, and the button's
 * handler catches it, so the dialog stays open for another try.
 */
#include "fuLogin.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxText.h"
#include "qxVersions.h"

namespace qx {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TfmLogin::TfmLogin(TqxLoginObject& login, QWidget* parent) : TqxDialog(parent), login_(login) {
    setObjectName("fmLogin");
    setWindowTitle(QString::fromUtf8("系统登录"));
    auto* main = new QVBoxLayout(this);
    lbSeriesName = new QLabel(Q(AppVersion().GetSeriesName() + "V5.0 "), this);
    lbSeriesName->setObjectName("lbSeriesName");
    main->addWidget(lbSeriesName);
    auto* box = new QGroupBox(QString::fromUtf8("提示：超级用户初始密码为空，登录后请及时修改初始密码"), this);
    auto* form = new QVBoxLayout(box);
    auto row = [&](const char* caption, QWidget* w) {
        auto* h = new QHBoxLayout;
        h->addWidget(new QLabel(QString::fromUtf8(caption), box));
        h->addWidget(w, 1);
        form->addLayout(h);
    };
    cbUserList = new QComboBox(box);
    cbUserList->setObjectName("cbUserList");
    row("用户名：", cbUserList);
    edPassword = new QLineEdit(box);
    edPassword->setObjectName("edPassword");
    edPassword->setEchoMode(QLineEdit::Password);
    row("密  码：", edPassword);
    auto* h = new QHBoxLayout;
    ckStorePassWord = new QCheckBox(QString::fromUtf8("记住密码"), box);
    ckStorePassWord->setObjectName("ckStorePassWord");
    lbProfileLink = new QLabel(QString::fromUtf8("<a href=\"#\">账套选择>>></a>"), box);
    lbProfileLink->setObjectName("cxLabel1");
    lbProfileLink->setCursor(Qt::PointingHandCursor);
    h->addWidget(ckStorePassWord);
    h->addStretch();
    h->addWidget(lbProfileLink);
    form->addLayout(h);
    main->addWidget(box);
    auto* buttons = new QHBoxLayout;
    btnLogin = new QPushButton(QString::fromUtf8("登录"), this);
    btnLogin->setObjectName("btnLogin");
    btnLogin->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("取消"), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);
    auto* status = new QStatusBar(this);
    lbStatus = new QLabel(status);
    lbStatus->setMinimumWidth(260);
    pbLogin = new QProgressBar(status);
    pbLogin->setObjectName("pbLogin");
    pbLogin->setMaximum(39);
    // Hidden until the server has accepted the login; btnLoginClick shows it for the loading
    // phase.
    pbLogin->setVisible(false);
    status->addWidget(lbStatus, 1);
    status->addPermanentWidget(pbLogin);
    main->addWidget(status);

    connect(btnLogin, &QPushButton::clicked, this, [this] {
        try {
            btnLoginClick();
        } catch (const std::exception& e) {
            // Abort raises a silent exception after the user has seen a tip, so no second message
            // follows. Exceptions have to stop here, as Qt does not support them passing through
            // its event loop.
            if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Shared by the link and the action below, so mouse and keyboard take the same path with the
    // same error handling.
    auto chooseProfile = [this] {
        try {
            cxLabel1Click();
        } catch (const std::exception& e) {
            if (!IsSilentAbort(e)) TqxClientUtils::ShowWarn(TqxClientUtils::GetErrorMessage(e.what()));
        }
    };
    connect(lbProfileLink, &QLabel::linkActivated, this, chooseProfile);
    // The link by key: F10 lists it beside 登录 and 取消.
    auto* actProfile = new QAction(QString::fromUtf8("账套选择"), this);
    actProfile->setObjectName("actProfileSelect");
    connect(actProfile, &QAction::triggered, this, chooseProfile);
    AddCommands({actProfile});
    if (TqxFramework::HasInstance()) Framework().SetLoginWindow(this);
    // Last, because it fills the widgets made above.
    SetLoginObject();
}

TfmLogin::~TfmLogin() {
    // Takes back the registration if it is still this window's; a login window registered later
    // keeps its own.
    if (TqxFramework::HasInstance() && Framework().LoginWindow() == this) Framework().SetLoginWindow(nullptr);
}

void TfmLogin::SetLoginObject() {
    auto& helper = login_.Helper();
    if (helper.Valid()) {
        ckStorePassWord->setChecked(ClientConfig().StorePassword);
        if (ckStorePassWord->isChecked()) edPassword->setText(Q(ClientConfig().Password));
        // The user list is filled when the helper already has login data; otherwise it stays empty
        // until a profile is chosen.
        if (helper.HasLoginInfo() && helper.CanLogin()) FillLoginInfo();
    }
    UpdateStatus();
    if (!helper.Current().Server.empty()) edPassword->setFocus();
    else cbUserList->setFocus();
}

void TfmLogin::FillLoginInfo() {
    auto& helper = login_.Helper();
    cbUserList->clear();
    auto& users = helper.Users();
    for (size_t i = 0; i < users.GetCount(); ++i) {
        auto u = std::dynamic_pointer_cast<TqxUserObject>(users.GetItem(static_cast<std::ptrdiff_t>(i)));
        // Users who may not log in are left out. The id travels as item data, so btnLoginClick
        // does not have to look the user up by name.
        if (u && u->CanLogin) cbUserList->addItem(Q(u->ObjectName), QVariant(static_cast<qlonglong>(u->ObjectId)));
    }
    // findData gives -1 when the last user is not in the list. Nothing is then selected, and
    // btnLoginClick asks for a user.
    const int at = cbUserList->findData(QVariant(static_cast<qlonglong>(helper.Current().UserId)));
    cbUserList->setCurrentIndex(at);
    UpdateStatus();
}

void TfmLogin::UpdateStatus() {
    auto& helper = login_.Helper();
    const auto& c = helper.Current();
    // Without a server or profile there is nothing to report, so the line stays blank instead of
    // showing the warning.
    if (c.Server.empty() || c.ProfileName.empty()) {
        lbStatus->clear();
        return;
    }
    if (helper.Valid()) {
        // Removes the red that an earlier warning may have left on the label.
        lbStatus->setStyleSheet(QString());
        lbStatus->setText(Q("当前服务器：" + c.Server + "  当前账套：" + c.ProfileName));
    } else {
        lbStatus->setStyleSheet("color: red");
        lbStatus->setText(QString::fromUtf8("警告：当前账套无法登录请重新选择账套！"));
        // These users belong to a profile that cannot be logged in to; with the list empty, an
        // attempt ends at the user name check.
        cbUserList->clear();
    }
}

void TfmLogin::keyPressEvent(QKeyEvent* e) {
    // Enter in the password box logs in; elsewhere it moves to the next control.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == edPassword) {
        e->accept();
        // Goes through the button, so its error handling applies, and a disabled button ignores
        // the click while a login is running.
        btnLogin->click();
        return;
    }
    // On the two buttons Enter is left to the base class; moving the focus here would swallow the
    // key.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() != btnLogin &&
        focusWidget() != btnCancel) {
        focusNextChild();
        e->accept();
        return;
    }
    TqxDialog::keyPressEvent(e);
}

void TfmLogin::showEvent(QShowEvent* e) {
    TqxDialog::showEvent(e);
    // Runs after the constructor's choice of focus, so the password box has it when the window
    // appears.
    edPassword->setFocus();
}

bool TfmLogin::event(QEvent* e) {
    if (e->type() == static_cast<QEvent::Type>(WM_LOGINPROGRESS)) {
        // QProgressBar ignores values above its maximum, so steps beyond 39 leave the bar full.
        pbLogin->setValue(pbLogin->value() + 1);
        // Loading keeps the UI thread busy, and without this the bar would not repaint. It lets
        // user input in as well, so btnLogin must stay disabled meanwhile.
        QApplication::processEvents();
        return true;
    }
    return QDialog::event(e);
}

void TfmLogin::cxLabel1Click() {
    // When Setup returns false, the user list and status line stay as they are.
    if (login_.Setup()) FillLoginInfo();
}

// Returns true or leaves by exception; there is no false result.
bool TfmLogin::btnLoginClick() {
    auto& ctx = login_.LoginInfo();
    if (ctx.ProfileName.empty()) {
        TqxClientUtils::ShowTip("没有选择账套，不能登录系统！请先选择账套！");
        Abort();
    }
    // Invalid item data means that no listed user is selected, so there is no id to send.
    if (text::Trim(cbUserList->currentText().toStdString()).empty() || !cbUserList->currentData().isValid()) {
        TqxClientUtils::ShowTip("请选择登录系统的用户名！");
        Abort();
    }
    ctx.UserId = cbUserList->currentData().toLongLong();
    ctx.Password = edPassword->text().toStdString();
    btnLogin->setEnabled(false);
    BeginWait();
    // The destructor undoes the waiting state on every way out, including Abort and an exception
    // while modules load. Without it a failed attempt would leave the button disabled and
    // BeginWait without its EndWait.
    struct Restore {
        TfmLogin& f;
        ~Restore() {
            f.pbLogin->setValue(0);
            f.pbLogin->setVisible(false);
            EndWait();
            f.btnLogin->setEnabled(true);
        }
    } restore{*this};
    std::string error;
    if (!login_.TryLogin(error)) {
        TqxClientUtils::ShowTip("登录失败！" + error);
        // The cause is recognised by its text, so this wording must match the message TryLogin
        // gives, or the focus does not move to the password box.
        if (text::SameText(error, "登录密码不正确！")) edPassword->setFocus();
        Abort();
    }
    pbLogin->setVisible(true);
    Framework().Modules().LoadModules();
    TqxWindowMessage step(WM_LOGINPROGRESS, 0, 0);
    // sendEvent delivers before it returns, so the message can live on the stack.
    QCoreApplication::sendEvent(this, &step);
    ClientObject().InitSysData();
    // Kept as typed (blanks are part of a password).
    ClientConfig().Password = ckStorePassWord->isChecked() ? edPassword->text().toStdString() : std::string();
    // Set after a successful login, so a wrong password does not replace the remembered one; with
    // the box unticked an empty password is kept.
    ClientConfig().StorePassword = ckStorePassWord->isChecked();
    // Accepting comes last: if loading throws, the dialog is still open.
    accept();
    return true;
}

}  // namespace qx
