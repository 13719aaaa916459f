// What the restore tool does, run by root, between its judging of its folders and the
// start of Qt, beside what every root-run window does then (qxRootWindowStart.h): the
// shortcuts it writes are for the user who runs it, whatever home the environment names.
#pragma once
#include <string>
#include <vector>

namespace qx {

// The shortcuts are for the user who runs the tool, whatever environment root was started
// with (su without "-", sudo keeping HOME): HOME becomes the home the password database
// gives the real user; XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and XDG_STATE_HOME
// are kept only inside it, XDG_RUNTIME_DIR, XDG_CONFIG_DIRS and XDG_DATA_DIRS only where
// root alone may change every folder they name (UntrustedFolder). One report line for each
// variable changed or removed. problem gets why no home could be found ("" when one was):
// no shortcut is written then.
std::vector<std::string> UseOwnHome(std::string* problem);

}  // namespace qx
