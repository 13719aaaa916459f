// The one Chinese font the tool's window needs ships in its own tree (lib/fonts below
// the install root, copied from the build machine's fonts-wqy-microhei), so the window
// shows Chinese on a system that has no font at all. UI thread only; the font is added
// to the running application once and stays for its life.
#pragma once
#include <filesystem>

namespace qx {

// Where the tree keeps the font.
std::filesystem::path ShippedFontFile(const std::filesystem::path& installRoot);

// Notes whether the system has a Chinese font of its own (SystemHasChineseFont), then
// adds the shipped font to the application and makes it the application's font (12
// pixels). False when the file is missing or not a font; the application's font stays.
bool UseShippedFont(const std::filesystem::path& installRoot);

// Whether the system's own fonts cover Simplified Chinese: looked at once, before the
// shipped font was added (what the restore must install is the system's, for the other
// programs), and false without a running GUI application.
bool SystemHasChineseFont();

}  // namespace qx
