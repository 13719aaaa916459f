// qxSysRestore: repairs an installation after the operating system was
// reinstalled. Run from the install root; takes no arguments.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <system_error>

#include "fuMain.h"
#include "qxChineseLocale.h"
#include "qxRestoreFont.h"

int main(int argc, char** argv) {
    // Installed, the tool loads Qt's plugins from the libraries it ships with (lib/ below
    // it), never from the system's Qt, which may be gone or of another version.
    {
        std::error_code ec;
        const auto plugins = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "lib" / "plugins";
        if (!ec && std::filesystem::is_directory(plugins, ec))
            QCoreApplication::setLibraryPaths({QString::fromStdString(plugins.string())});
    }
    QApplication app(argc, argv);
    qx::ui::LoadChineseTranslations();
    const std::string root = QCoreApplication::applicationDirPath().toStdString();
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
