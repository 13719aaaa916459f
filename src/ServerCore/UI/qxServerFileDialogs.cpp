/*
 * Wraps Qt's open and save dialogs for callers that use std::string, leaving fileName untouched
 * when the user cancels.
 */
#include "qxServerFileDialogs.h"

#include <filesystem>

#include <QFileDialog>

#include "qxServerUtils.h"

namespace fs = std::filesystem;

namespace qx {

namespace {
// A null string for an empty or missing folder leaves the choice of the start folder to Qt. With
// the error code a failing check counts as missing instead of throwing.
QString Existing(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) ? QString::fromStdString(folder) : QString();
}
}  // namespace

bool qxGetOpenFileName(const std::string& filter, std::string& fileName, const std::string& initialFolder,
                       QWidget* owner) {
    QString f = QFileDialog::getOpenFileName(owner, "打开", Existing(initialFolder), QString::fromStdString(filter));
    if (f.isEmpty()) return false;
    fileName = f.toStdString();
    return true;
}

bool qxGetSaveFileName(const std::string& filter, std::string& fileName, const std::string& initialFolder,
                       QWidget* owner) {
    std::string start = initialFolder.empty() ? DefaultDataFolder() : initialFolder;
    QString f = QFileDialog::getSaveFileName(owner, "保存", Existing(start), QString::fromStdString(filter));
    if (f.isEmpty()) return false;
    fileName = f.toStdString();
    return true;
}

}  // namespace qx
