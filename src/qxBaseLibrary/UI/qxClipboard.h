// Clipboard text for the windows of every deliverable. Main (GUI) thread only;
// needs a QGuiApplication.
#pragma once
#include <string>

namespace qx {

// Puts the UTF-8 text on the clipboard as plain text, replacing what was there.
// Throws qx::Exception "Cannot open clipboard" when there is no application
// object or no clipboard.
void WriteToClipBoard(const std::string& text);
// The clipboard's plain text (empty when none).
std::string ReadFromClipBoard();

}  // namespace qx
