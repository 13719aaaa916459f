// What the restore tool does, run by root, between its judging of its folders and the
// start of Qt: nothing it then loads or reads may come from a folder
// another user may write or make. Qt takes its plug-ins only from the tool's own
// lib/plugins, and fontconfig reads fonts and font caches only from the system's
// folders that root alone may change.
#pragma once
#include <string>
#include <vector>

namespace qx {

// The environment variables that name other plug-in or font folders, or another font
// configuration, removed from the environment: one report line each.
std::vector<std::string> DropForeignFolderVariables();

// The shortcuts are for the user who runs the tool, whatever environment root was started
// with (su without "-", sudo keeping HOME): HOME becomes the home the password database
// gives the real user; XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME
// are kept only inside it, XDG_RUNTIME_DIR, XDG_CONFIG_DIRS and XDG_DATA_DIRS only where
// root alone may change every folder they name (UntrustedFolder). One report line for each
// variable changed or removed. problem gets why no home could be found ("" when one was):
// no shortcut is written then.
std::vector<std::string> UseOwnHome(std::string* problem);

// Gives fontconfig, before Qt asks it anything, a configuration of its
// own: the font folders and cache folders the system's configuration names (none of a
// home folder) that UntrustedTree accepts, no rescan. One report line for each folder
// left out. Run once, before QGuiApplication.
std::vector<std::string> UseTrustedFontFolders();

}  // namespace qx
