/*
 * Gives the application a font that can show Chinese, and records beforehand whether the system
 * had one of its own.
 */
#include "qxRestoreFont.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace qx {

namespace {

constexpr const char* kFontFile = "wqy-microhei.ttc";
constexpr int kPixelSize = 12;

}  // namespace

std::filesystem::path ShippedFontFile(const std::filesystem::path& installRoot) {
    return installRoot / "lib" / "fonts" / kFontFile;
}

bool SystemHasChineseFont() {
    // This test comes before the static, so a call made too early answers false without fixing
    // that answer for later calls.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    static const bool has = !QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty();
    return has;
}

bool UseShippedFont(const std::filesystem::path& installRoot) {
    // Called only to fill its static now: after addApplicationFont the database would list the
    // shipped font's families too.
    SystemHasChineseFont();
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(ShippedFontFile(installRoot).string()));
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    QFont font(families.front());
    font.setPixelSize(kPixelSize);
    QGuiApplication::setFont(font);
    return true;
}

}  // namespace qx
