/*
 * Drives the setup, account-set and clipboard code with nobody at the screen: tests fill the
 * widgets, click the buttons and read the dialog's result. Messages and the folder choice go
 * through replaceable callbacks, so no modal window waits for an answer. The setup tests share one
 * server object, which is torn down after each of them, while the input rules are also checked as
 * plain functions without a dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "fuProfileDialogs.h"
#include "fuSetup.h"
#include "qxClipboard.h"
#include "qxServerUtils.h"
#include "qxTestSupport.h"

namespace fs = std::filesystem;
using namespace qx;

namespace {
// Qt allows one application object per process, so the first caller creates it and later calls get
// the same one. QApplication keeps a reference to argc and uses argv for its whole life, hence the
// statics.
QApplication& App() {
    static int argc = 1;
    static char name[] = "serverCoreUiTests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Tests keep their dialogs in locals, so each dialog is gone before TearDown destroys the server
// object it was built on.
struct SetupDialog : ::testing::Test {
    test::TempDir dir;
    QString shown;
    void SetUp() override {
        App();
        // Set before Make first asks for ServerObject(), so the settings belong to this test's
        // temporary folder.
        SetServerProgramFolder(dir.path().string());
        fs::create_directories(dir / "Data/自动备份");
    }
    void TearDown() override { TqxServerObject::DestroyInstance(); }
    // The two ports differ, so a test that leaves them alone passes the equal-ports check. The
    // message callback writes to the fixture's shown.
    std::unique_ptr<TfmSetup> Make() {
        auto dlg = std::make_unique<TfmSetup>(ServerObject());
        dlg->ShowMessage = [this](const QString& m) { shown = m; };
        dlg->edHTTPPort->setText("7798");
        dlg->edTCPPort->setText("7796");
        return dlg;
    }
};
}  // namespace

TEST_F(SetupDialog, EqualPortsAreRefused) {
    auto dlg = Make();
    // The blanks are deliberate: " 7798 " must still count as equal to the HTTP port 7798.
    dlg->edTCPPort->setText(" 7798 ");
    dlg->BitBtn1->click();
    EXPECT_EQ(shown, "TCP和HTTP监听端口不能设为一样的值！");
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(SetupDialog, WeeklyWithoutADayIsRefused) {
    auto dlg = Make();
    dlg->cbTimeType->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    emit dlg->cbTimeType->activated(1);
    EXPECT_EQ(dlg->cbDay->count(), 7);
    dlg->BitBtn1->click();
    EXPECT_EQ(shown, "请选择备份日期！");
    EXPECT_EQ(dlg->pages->currentIndex(), 1);
    // The refused dialog is still usable. Index 2 is stored as BackupWeek 2, with no shift to a
    // count from one.
    dlg->cbDay->setCurrentIndex(2);
    dlg->BitBtn1->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(ServerObject().BackupWeek, 2);
    EXPECT_EQ(ServerObject().BackupTimeType, 1);
}

TEST_F(SetupDialog, MissingBackupFolderIsRefused) {
    auto dlg = Make();
    dlg->edBackupPath->setText(QString::fromStdString((dir / "nowhere").string()));
    dlg->BitBtn1->click();
    EXPECT_EQ(shown, "您输入的备份文件路径不存在，请重新输入！");
    EXPECT_NE(dlg->result(), QDialog::Accepted);
}

TEST_F(SetupDialog, FolderChosenWithTheButtonIsKeptOnlyByOk) {
    const std::string before = ServerObject().GetBackupPath();
    const fs::path chosen = dir / "其它备份";
    fs::create_directories(chosen);
    {
        // The block destroys the cancelled dialog, so the second one can only show what the server
        // object holds.
        auto dlg = Make();
        dlg->ChooseFolder = [&](const QString& caption, const QString&) {
            EXPECT_EQ(caption, "选择备份文件存放位置");
            return QString::fromStdString(chosen.string());
        };
        dlg->btnBrowse->click();
        EXPECT_EQ(dlg->edBackupPath->text().toStdString(), chosen.string());
        dlg->BitBtn2->click();
        EXPECT_EQ(dlg->result(), QDialog::Rejected);
    }
    EXPECT_EQ(ServerObject().GetBackupPath(), before) << "cancelled: the folder stays as it was";
    auto dlg = Make();
    EXPECT_EQ(dlg->edBackupPath->text().toStdString(), before);
    dlg->ChooseFolder = [&](const QString&, const QString&) { return QString::fromStdString(chosen.string()); };
    dlg->btnBrowse->click();
    dlg->BitBtn1->click();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(ServerObject().BackupPath, chosen.string());
}

TEST(ProfileDialogRules, Table) {
    // Only one name is taken; the row with blanks around it shows that names are trimmed before
    // the lookup.
    auto exists = [](const std::string& n) { return n == "总店"; };
    // An empty want means the input is accepted. The create rows use the same missing file twice:
    // refused with false, accepted with true.
    struct Case {
        std::string got, want;
    } cases[] = {
        {CheckInputProfile("   ", exists), "请输入正确账套名称！"},
        {CheckInputProfile(" 总店 ", exists), "您输入的账套名已经存在，请重新输入！"},
        {CheckInputProfile("分店", exists), ""},
        {CheckAttachProfile(" ", "a.qdb", false, "", exists), "请输入账套名！"},
        {CheckAttachProfile("分店", " ", false, "", exists), "请输入数据库名！"},
        {CheckAttachProfile("分店", "a.qdb", true, " ", exists), "远程服务器账套请输入服务器名称！"},
        {CheckAttachProfile("分店", "a.qdb", false, "", exists), ""},
        {CheckAttachProfile("总店", "a.qdb", false, "", exists), "您输入的账套名已经存在，请重新输入！"},
        {CheckCreateProfile(false, "分店", "/no/such.qdb", "SYSDBA"), "指定的账套文件不存在！"},
        {CheckCreateProfile(true, "分店", "/no/such.qdb", " "), "请输入账套名，数据库名和登录名！"},
        {CheckCreateProfile(true, "分店", "/no/such.qdb", "SYSDBA"), ""},
        {BackupFileWithExtension("/tmp/b"), "/tmp/b.QBK"},
        {BackupFileWithExtension("/tmp/b.bak"), "/tmp/b.bak"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(ProfileDialogs, EmptyNamesAreRefusedOffscreen) {
    App();
    QString shown;
    // No name counts as taken here, so a refusal can only come from the blank text.
    TfmInputProfile input([](const std::string&) { return false; });
    input.ShowMessage = [&](const QString& m) { shown = m; };
    input.edProfileName->setText("  ");
    input.btnOk->click();
    EXPECT_EQ(shown, "请输入正确账套名称！");
    EXPECT_NE(input.result(), QDialog::Accepted);
    input.edProfileName->setText("分店");
    input.btnOk->click();
    EXPECT_EQ(input.result(), QDialog::Accepted);

    TfmAttachProfile attach([](const std::string&) { return false; });
    attach.ShowMessage = [&](const QString& m) { shown = m; };
    attach.edProfileName->setText("");
    attach.BitBtn1->click();
    EXPECT_EQ(shown, "请输入账套名！");
    attach.edProfileName->setText("分店");
    attach.edDBName->setText("/x/a.qdb");
    // Name and database are filled by now, so the missing server name is what gets refused.
    attach.rbRemote->setChecked(true);
    attach.BitBtn1->click();
    EXPECT_EQ(shown, "远程服务器账套请输入服务器名称！");
    EXPECT_NE(attach.result(), QDialog::Accepted);
}

TEST(Clipboard, TextGoesToTheClipboard) {
    App();
    WriteToClipBoard("总店 A");
    EXPECT_EQ(ReadFromClipBoard(), "总店 A");
}
