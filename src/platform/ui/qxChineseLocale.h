// Chinese for every window of the system: the default locale (dates, month and
// day names, numbers) and Qt's own texts (context menus, standard dialogs) from
// the installed catalogue, plus the few file-dialog words it leaves in English.
// Header only: the restore tool uses it without linking the system's libraries.
#pragma once

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qx::ui {

class TFileTypeTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return {};
        if (qstrcmp(source, "Folder") == 0) return QStringLiteral("文件夹");
        if (qstrcmp(source, "File") == 0) return QStringLiteral("文件");
        if (qstrcmp(source, "Drive") == 0) return QStringLiteral("驱动器");
        if (qstrcmp(source, "%1 File") == 0) return QStringLiteral("%1 文件");
        return {};
    }
};

// False when there is no application object or the catalogue is not installed
// (qt6-translations-l10n); the locale is set in either case.
inline bool LoadChineseTranslations() {
    auto* app = QCoreApplication::instance();
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    if (!app) return false;
    if (app->property("qxChineseLoaded").toBool()) return true;
    QCoreApplication::installTranslator(new TFileTypeTranslator(app));
    auto* t = new QTranslator(app);
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    app->setProperty("qxChineseLoaded", true);
    return true;
}

}  // namespace qx::ui
