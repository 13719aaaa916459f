#include "qxFileChooser.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <vector>

namespace qx {

namespace {

TqxFileChooser& Chooser() {
    static TqxFileChooser c;
    return c;
}

TqxDocumentOpener& Opener() {
    static TqxDocumentOpener o;
    return o;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i)
        if (i == s.size() || s[i] == sep) {
            out.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

}  // namespace

std::string QtFileFilter(const std::string& filter) {
    const auto parts = Split(filter, '|');
    std::string out;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        for (auto& p : Split(parts[i + 1], ';')) {
            if (!patterns.empty()) patterns += ' ';
            patterns += p == "*.*" ? std::string("*") : p;
        }
        if (!out.empty()) out += ";;";
        out += parts[i];
        out += " (";
        out += patterns;
        out += ')';
    }
    return out;
}

std::string ChooseFile(const TqxFileRequest& request) {
    if (Chooser()) return Chooser()(request);
    QWidget* parent = QApplication::activeWindow();
    const QString title = QString::fromStdString(request.Title), filter = QString::fromStdString(QtFileFilter(request.Filter));
    QString path;
    if (request.kind == TqxFileRequest::Open) {
        path = QFileDialog::getOpenFileName(parent, title, {}, filter);
    } else {
        QFileDialog::Options o;
        if (!request.ConfirmOverwrite) o |= QFileDialog::DontConfirmOverwrite;
        path = QFileDialog::getSaveFileName(parent, title, QString::fromStdString(request.FileName), filter, nullptr, o);
    }
    return path.toStdString();
}

TqxFileChooser SetFileChooser(TqxFileChooser chooser) {
    TqxFileChooser old = std::move(Chooser());
    Chooser() = std::move(chooser);
    return old;
}

bool OpenDocument(const std::string& path) {
    if (Opener()) return Opener()(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

TqxDocumentOpener SetDocumentOpener(TqxDocumentOpener opener) {
    TqxDocumentOpener old = std::move(Opener());
    Opener() = std::move(opener);
    return old;
}

}  // namespace qx
