/*
 * Lets the logged-in user replace their own password and carries out the change. The OK handler
 * passes the three typed texts to ChangeOwnPassword, which compares the two new ones, proves the
 * old one by a trial login on a separate channel, and only then sends the new one through the
 * base-information service. A refusal comes back as text and leaves the dialog open; an empty text
 * means success and closes it. The main channel and the login information must exist by the time
 * OK is clicked.
 */
#include "qxChangePassword.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include "qxActions.h"
#include "qxClientClasses.h"
#include "qxClientLog.h"
#include "qxClientModuleManager.h"
#include "qxClientUtils.h"
#include "qxFramework.h"
#include "qxLogin.h"
#include "qxRemoteService.h"

namespace qx {

using remoting::NamedRequest;
using remoting::ScalarOf;

namespace {

// A login of its own (the server's check and its throttle), ended at once.
bool PasswordIsRight(const std::string& password) {
    auto& main = Framework().GetChannel();
    if (!main) throw Exception("远程通道没有初始化！");
    // The address comes from the main channel and the waits from the client settings; the other
    // options keep the defaults of ClientOptions.
    remoting::ClientOptions o;
    o.host = main->Host();
    o.port = main->Port();
    o.ackWait = std::chrono::milliseconds(ClientConfig().AckWaitTimeout);
    o.connectTimeout = std::chrono::milliseconds(ClientConfig().ConnectionWaitTimeout);
    auto channel = std::make_shared<remoting::RemoteChannel>(o);
    remoting::RemoteService login(channel, "LoginService", "qxLibrary");
    NamedRequest r(login, "ClientLogin");
    r.SetParam("AUserId", Variant(std::to_string(LoginInfo().UserId)));
    r.SetParam("APassword", Variant(password));
    r.SetParam("AConnectionName", Variant(LoginInfo().ProfileName));
    r.SetParam("AErrorMessage", Variant(std::string()));
    r.Execute();
    const bool ok = ScalarOf(r.Result()).AsBool();
    // The logout goes through the same service object, so it ends the trial login and not the
    // session on the main channel.
    if (ok) NamedRequest(login, "Logout").Execute();
    return ok;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(kMaxPasswordLength);
    return e;
}

QWidget* CreateForm(TqxActionHandler* owner) {
    auto* dlg = new TqxDialogActionForm(owner);
    dlg->setObjectName("fmChangePassword");
    dlg->resize(360, 200);
    auto* form = new QFormLayout(dlg->Body());
    auto* oldEdit = PasswordEdit(dlg->Body(), "edOldPassword");
    auto* newEdit = PasswordEdit(dlg->Body(), "edNewPassword");
    auto* againEdit = PasswordEdit(dlg->Body(), "edConfirmPassword");
    form->addRow(QString::fromUtf8("原密码："), oldEdit);
    form->addRow(QString::fromUtf8("新密码："), newEdit);
    form->addRow(QString::fromUtf8("确认新密码："), againEdit);
    // Removes the connections from the button to the dialog, so that the handler below alone
    // decides when a click closes the form. It has to come before the connect, whose own
    // connection would otherwise be dropped too.
    QObject::disconnect(dlg->OkButton(), nullptr, dlg, nullptr);
    QObject::connect(dlg->OkButton(), &QPushButton::clicked, dlg, [dlg, oldEdit, newEdit, againEdit] {
        const std::string refusal = ChangeOwnPassword(oldEdit->text().toStdString(), newEdit->text().toStdString(),
                                                      againEdit->text().toStdString());
        if (refusal.empty()) {
            // Done, not refused: the information picture.
            ShowDialog({"密码修改成功，下次登录请使用新密码！", "提示", pdtHint, {pbtOk}, pbtOk});
            dlg->accept();
            return;
        }
        // The field that gets the focus is picked by the wording: a refusal containing 原密码 leads
        // to the old password, another to the new one. The texts in ChangeOwnPassword must keep to
        // that.
        TqxClientUtils::ShowWarn(refusal);
        (refusal.find("原密码") != std::string::npos ? oldEdit : newEdit)->setFocus();
    });
    dlg->SetSaveCommand(dlg->OkButton());
    return dlg;
}

}  // namespace

void TqxChangePasswordAction::RegisterSelf() {
    ActionRepository().RegisterAction(kChangePasswordActionId, "修改密码", ActionClassOf<TqxChangePasswordAction>(),
                                      &CreateForm, atSystem);
}

std::string ChangeOwnPassword(const std::string& oldPassword, const std::string& newPassword,
                              const std::string& again) {
    // Compared before anything is sent, so a mistyped repeat costs no login attempt on the server.
    if (newPassword != again) return "两次输入的新密码不一致，请重新输入！";
    if (!PasswordIsRight(oldPassword)) return "原密码不正确，请重新输入！";
    const int64_t user = LoginInfo().UserId;
    auto service = Framework().GetROBaseInfoService();
    NamedRequest r(*service, "ChangePassword");
    r.SetParam("AEmployeeId", Variant(user));
    r.SetParam("ANewPassword", Variant(newPassword));
    r.Execute();
    ClientLog("用户修改密码：" + LoginInfo().UserCode);
    return {};
}

}  // namespace qx
