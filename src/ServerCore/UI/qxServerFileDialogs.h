// File selection of the server's windows (the server utilities' dialogs). Main
// thread only.
#pragma once
#include <string>

class QWidget;

namespace qx {

// Open-file dialog titled "打开" (save: "保存") with the filter ("name(*.x);;..."),
// starting in initialFolder when it exists (save: DefaultDataFolder when empty).
// True with the chosen file in fileName when a file was chosen.
bool qxGetOpenFileName(const std::string& filter, std::string& fileName, const std::string& initialFolder = {},
                       QWidget* owner = nullptr);
bool qxGetSaveFileName(const std::string& filter, std::string& fileName, const std::string& initialFolder = {},
                       QWidget* owner = nullptr);

}  // namespace qx
