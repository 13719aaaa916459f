/*
 * Fills the dialog from the saved server history and the selector's context, and writes the choice
 * back into that context on OK. The account sets are fetched as late as possible: opening their
 * list calls back into the dialog, which asks the server typed at that moment. A server that
 * answered is then saved in the client configuration for the next time. Errors of the fetch and of
 * OK are caught at the edge of the Qt call, shown as a tip, and leave the dialog open.
 */
#include "fuProfileSelect.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "qxClientClasses.h"
#include "qxClientUtils.h"
#include "qxFormat.h"
#include "qxLogin.h"
#include "qxStringList.h"
#include "qxText.h"

namespace qx {

namespace {

// Opens the list after its items were asked for.
class ProfileCombo : public QComboBox {
public:
    explicit ProfileCombo(TfmProfileSelect* owner) : QComboBox(owner), owner_(owner) {}
    void showPopup() override {
        try {
            // Runs before the base class opens the list, so the popup is sized and filled with the
            // new items. With no server typed this returns normally and the list opens with what
            // it already holds.
            owner_->cbProfilesPropertiesInitPopup();
        } catch (const std::exception& e) {
            EndWait();
            TqxClientUtils::ShowTip(e.what());
            return;
        }
        QComboBox::showPopup();
    }

private:
    TfmProfileSelect* owner_;
};

}  // namespace

TfmProfileSelect::TfmProfileSelect(TqxProfileSelector* selector, QWidget* parent)
    : TqxDialog(parent), selector_(selector) {
    setObjectName("fmProfileSelect");
    setWindowTitle(QString::fromUtf8("服务器账套选择"));
    auto* main = new QVBoxLayout(this);
    auto* hint = new QLabel(QString::fromUtf8("请在下面的输入框中输入服务器名称或地址，再选择您要登录的账套（如果服务器在本机，则可不输入服务器信息）"), this);
    hint->setWordWrap(true);
    main->addWidget(hint);
    auto* form = new QFormLayout;
    edServer = new QComboBox(this);
    edServer->setObjectName("edServer");
    edServer->setEditable(true);
    edPort = new QLineEdit(this);
    edPort->setObjectName("edPort");
    cbProfiles = new ProfileCombo(this);
    cbProfiles->setObjectName("cbProfiles");
    form->addRow(QString::fromUtf8("服务器名称或IP："), edServer);
    form->addRow(QString::fromUtf8("端口号："), edPort);
    form->addRow(QString::fromUtf8("请选择账套："), cbProfiles);
    main->addLayout(form);
    auto* buttons = new QHBoxLayout;
    btnOk = new QPushButton(QString::fromUtf8("确定"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("取消"), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    main->addLayout(buttons);

    TStringList history;
    history.SetCommaText(ClientConfig().ServerHistory);
    // The first item added to an empty combo box becomes current, so without a selector the edit
    // shows the oldest entry of the history; with one, the context's server replaces it below.
    for (size_t i = 0; i < history.Count(); ++i) edServer->addItem(QString::fromStdString(history[i]));
    edPort->setText("7796");
    if (selector_) {
        auto& c = selector_->Context();
        edServer->setEditText(QString::fromStdString(c.Server));
        edPort->setText(QString::number(c.Port));
        if (!c.ProfileName.empty()) {
            // The stored account set is put in as the only item, so OK works without asking the
            // server while the user keeps the earlier choice.
            cbProfiles->addItem(QString::fromStdString(c.ProfileName));
            cbProfiles->setCurrentIndex(0);
        }
    }
    connect(btnOk, &QPushButton::clicked, this, [this] {
        try {
            btnOkClick();
        } catch (const std::exception& e) {
            TqxClientUtils::ShowTip(e.what());
        }
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmProfileSelect::cbProfilesPropertiesInitPopup() {
    const std::string server = text::Trim(edServer->currentText().toStdString());
    if (server.empty()) {
        TqxClientUtils::ShowTip("请输入服务器域名或IP地址！");
        return;
    }
    BeginWait();
    const QString shown = cbProfiles->currentText();
    std::vector<std::string> names;
    try {
        // Until this call succeeds neither the list nor the history is touched, so a failing
        // server leaves the old items in place and is not remembered.
        names = TqxProfileSelector::GetProfileList(server);
    } catch (...) {
        EndWait();
        throw;
    }
    cbProfiles->clear();
    for (auto& n : names) cbProfiles->addItem(QString::fromStdString(n));
    // The first item added above became current by itself. This puts back the earlier choice, or
    // -1 when the new list lacks it, and then btnOkClick asks for a choice instead of taking the
    // first set.
    cbProfiles->setCurrentIndex(cbProfiles->findText(shown));
    if (edServer->findText(QString::fromStdString(server)) < 0) edServer->addItem(QString::fromStdString(server));
    TStringList history;
    for (int i = 0; i < edServer->count(); ++i) history.Add(edServer->itemText(i).toStdString());
    ClientConfig().ServerHistory = history.CommaText();
    ClientConfig().SaveXMLConfig();
    EndWait();
}

void TfmProfileSelect::btnOkClick() {
    if (cbProfiles->currentIndex() < 0 || cbProfiles->currentText().isEmpty()) throw Exception("请选择账套！");
    if (selector_) {
        auto& c = selector_->Context();
        c.Server = text::Trim(edServer->currentText().toStdString());
        c.Port = StrToInt(edPort->text().toStdString());
        c.SetProfileName(cbProfiles->currentText().toStdString());
    }
    accept();
}

}  // namespace qx
