/*
 * Passes UTF-8 text to and from the desktop clipboard; both directions fetch the clipboard through
 * one helper, which turns a missing application or clipboard into an exception.
 */
#include "qxClipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "qxException.h"

namespace qx {

namespace {
QClipboard* Board() {
    QClipboard* cb = qGuiApp ? QGuiApplication::clipboard() : nullptr;
    if (!cb) throw Exception("Cannot open clipboard");
    return cb;
}
}  // namespace

void WriteToClipBoard(const std::string& text) {
    QClipboard* cb = Board();
    cb->clear();
    cb->setText(QString::fromStdString(text));
}

std::string ReadFromClipBoard() { return Board()->text().toStdString(); }

}  // namespace qx
