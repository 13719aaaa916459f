// What a program with a window does, run by root, before Qt starts (the restore tool's
// window, the server's control window): nothing Qt or fontconfig then loads or reads may
// come from a folder another user may write or make. Qt takes its plug-ins only from the
// folders the program judged, fontconfig reads fonts and font caches only from the
// system's folders that root alone may change. Not thread-safe: it changes the
// environment and fontconfig's current configuration; call it once, before Qt starts.
#pragma once
#include <string>
#include <vector>

namespace qx {

// The environment variables that name other plug-in or font folders, or another font
// configuration, removed from the environment: one report line each, saying why with
// pluginsFrom ("插件只从程序自带的 lib/plugins 载入") or that fonts come only from root's folders.
std::vector<std::string> DropForeignFolderVariables(const std::string& pluginsFrom);

// Gives fontconfig, before Qt asks it anything, a configuration of its own: the font
// folders and cache folders the system's configuration names (none of a home folder)
// that UntrustedTree accepts, no rescan. One report line for each folder left out; when
// no such configuration can be made, fontconfig gets one without any folder and the line
// says so with withoutFonts ("窗口只用程序自带的字体").
std::vector<std::string> UseTrustedFontFolders(const std::string& withoutFonts);

// Why root may not let Qt look for plug-ins where it looks ("" when it may): in its own
// plug-in folder qtPlugIns, judged whole as UntrustedTree judges it, and in the program's
// folder programFolder, where Qt reads qt.conf (it may name other folders), which must
// be a file of root's that no other user may write, and looks for a folder of each
// plug-in type (platforms/, styles/ ...): every folder there, with all below it, is
// judged as UntrustedTree judges it, but for the names in leftOut (the program's own
// data, where Qt looks for no plug-in).
std::string UntrustedQtPlugInFolders(const std::string& qtPlugIns, const std::string& programFolder,
                                     const std::vector<std::string>& leftOut);

}  // namespace qx
