// qxSysRestoreWindow (lib/ below the install root): the restore tool's window, with Qt
// and everything Qt loads. qxSysRestore starts it, with the install root as its one
// argument, once it has judged the folders everything here comes from; its own folder
// (where Qt also looks for plug-ins) is lib/, which it judged whole.
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "fuMain.h"
#include "qxChineseLocale.h"
#include "qxRestoreFont.h"
#include "qxRestoreStart.h"
#include "qxRestoreSysInfo.h"
#include "qxRootWindowStart.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "一键还原：请运行安装目录中的 qxSysRestore。\n");
        return 1;
    }
    const std::string root = argv[1];
    // The tool takes no arguments, and Qt's own options (-platformpluginpath, -plugin ...)
    // would load from elsewhere.
    argc = 1;
    std::vector<std::string> notes;
    if (::geteuid() == 0) {
        std::string noHome;
        notes = qx::UseOwnHome(&noHome);
        qx::TqxRestoreSysInfo::SetHomeProblem(noHome);
        const auto dropped = qx::DropForeignFolderVariables("插件只从程序自带的 lib/plugins 载入");
        notes.insert(notes.end(), dropped.begin(), dropped.end());
        const auto fonts = qx::UseTrustedFontFolders("窗口只用程序自带的字体");
        notes.insert(notes.end(), fonts.begin(), fonts.end());
    }
    for (const std::string& note : notes) std::fprintf(stderr, "一键还原：%s\n", note.c_str());
    qx::TqxRestoreSysInfo::SetStartNotes(notes);
    // Qt's plug-ins come from the libraries the tool ships with (lib/plugins), never from
    // the system's Qt, which may be gone or of another version.
    QCoreApplication::setLibraryPaths({QString::fromStdString(root + "/lib/plugins")});
    QApplication app(argc, argv);
    qx::ui::LoadChineseTranslations();
    // Its window and messages in the font it ships with, whatever fonts the system has.
    qx::UseShippedFont(root);
    try {
        qx::TfmMain fmMain(root);
        fmMain.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, "一键还原", QString::fromUtf8("系统还原失败！") + QString::fromUtf8(e.what()),
                        QMessageBox::Ok);
        box.button(QMessageBox::Ok)->setText("确定");
        box.exec();
        return 1;
    }
}
